/*
 * Builds the list of setting keywords in two passes over one manager, then pairs them with their
 * current options. The first pass takes the manager's own enumeration, the second adds
 * public-model keywords not yet listed. ListedOptions reads through ListedFeatures, so both give
 * the same features in the same order.
 */
#include "framework/devicemodel/manager/listed_features.h"

#include <set>
#include <string_view>

#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"

namespace Zqpf {
namespace {

// The feature that names the model's resource libraries.
constexpr std::string_view kResourceFeature = "RESDLL";

bool KnownModel(LONG kind) {
    return kind == kModelPlugIn || kind == kModelCore || kind == kModelPublic;
}

}  // namespace

std::vector<std::string> ListedFeatures(CDeviceModelMgr& manager) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const char* keyword, bool publicOnly) {
        // Comparing with a string_view compares the characters, not the pointers; null has to be
        // ruled out first.
        if (keyword == nullptr || keyword == kResourceFeature) return;
        CFeature* feature = manager.FindFeature(keyword);
        if (feature == nullptr || !KnownModel(feature->GetKind())) return;
        if (publicOnly && feature->GetKind() != kModelPublic) return;
        // The set only detects repeats; the vector keeps the order of first appearance.
        if (seen.insert(keyword).second) out.emplace_back(keyword);
    };
    const char* const* keywords = nullptr;
    DWORD count = 0;
    if (manager.EnumFeatures(&keywords, &count) == S_OK && keywords != nullptr) {
        for (DWORD i = 0; i < count; ++i) add(keywords[i], false);
    }
    if (CDeviceModel* pub = manager.GetContainer().GetModel(kModelPublic)) {
        // Cleared so that nothing from the first enumeration is read as the public model's answer.
        keywords = nullptr;
        count = 0;
        if (pub->EnumFeatures(&keywords, &count) == S_OK && keywords != nullptr) {
            for (DWORD i = 0; i < count; ++i) add(keywords[i], true);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::optional<std::string>>> ListedOptions(
    CDeviceModelMgr& manager) {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (std::string& keyword : ListedFeatures(manager)) {
        std::string option;
        // The option is read before the keyword is moved out of the temporary list, which lives
        // until the loop ends.
        if (manager.GetOptionString(keyword, option) == S_OK)
            out.emplace_back(std::move(keyword), std::move(option));
        else
            out.emplace_back(std::move(keyword), std::nullopt);
    }
    return out;
}

}  // namespace Zqpf
