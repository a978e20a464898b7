/*
 * Gathers the features reachable from a display's layout, compares each current option with the
 * feature's default, and writes the defaults back through the setter that suits the feature.
 * CollectDisplayFeatures walks the layout tree and adds the table of extra features;
 * ResetDisplayToDefaults works from its list. Without a data manager or layout handler that list
 * is empty, which is what keeps the reset from touching a null manager.
 */
#include "ui/watermark/display_defaults.h"

#include <algorithm>

#include "framework/base/text_helpers.h"

namespace Zqpf {

namespace {

// Layout element kinds whose own children carry features.
constexpr LONG kLayoutMenu = 26;
constexpr LONG kLayoutTree = 29;
constexpr LONG kLayoutNode = 30;

// Features a display shows without a layout element of their own.
struct ExtraFeature {
    const char* display;
    const char* feature;
};
constexpr ExtraFeature kExtraFeatures[] = {
    {"DLG_D026_EditWatermark", "wmLogfont"},
    {"DLG_D026_EditWatermark", "wmColor"},
    {"TAB_T014_WatermarkForm", "wmName"},
};

void AddOnce(std::vector<std::string>& list, const std::string& feature) {
    if (std::find(list.begin(), list.end(), feature) == list.end()) list.push_back(feature);
}

// Bounded: a layout that names an element inside itself is not followed
// for ever.
void CollectElements(IDataMgr* dataMgr, const std::string& element,
                     std::vector<std::string>& features, int depth) {
    // The display itself is depth 0, so elements down to depth 16 are expanded and deeper ones add
    // nothing.
    if (depth > 16) return;
    std::vector<std::string> children;
    dataMgr->EnumLayout(element, children, false);
    for (const std::string& child : children) {
        const LONG kind = dataMgr->GetLayoutTypeID(child);
        // A container is descended into before its own features are read, so nested features come
        // ahead of the container's in the list.
        if (kind == kLayoutMenu || kind == kLayoutTree || kind == kLayoutNode)
            CollectElements(dataMgr, child, features, depth + 1);
        std::vector<std::string> own;
        dataMgr->GetLayoutFeatureList(child, own);
        for (const std::string& feature : own) AddOnce(features, feature);
    }
}

bool DefaultOf(IDataMgr* dataMgr, const std::string& feature, std::string& option) {
    std::vector<std::string> values;
    // Only the first value counts, and the caller's string is left alone when false is returned.
    if (dataMgr->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK || values.empty())
        return false;
    option = values.front();
    return true;
}

// A counted text feature such as STR(64) holds free text, not an option.
bool IsStringFeature(IDataMgr* dataMgr, const std::string& feature) {
    std::vector<std::string> values;
    return dataMgr->GetFeatureDDAttribute(feature, "*DataType:", values) == S_OK &&
           !values.empty() && values.front().rfind("STR(", 0) == 0;
}

}  // namespace

std::vector<std::string> CollectDisplayFeatures(IDataMgr* dataMgr, const std::string& display) {
    std::vector<std::string> features;
    if (dataMgr == nullptr || dataMgr->GetLayoutHandler() == nullptr) return features;
    CollectElements(dataMgr, display, features, 0);
    for (const ExtraFeature& extra : kExtraFeatures) {
        if (display == extra.display) AddOnce(features, extra.feature);
    }
    return features;
}

int ResetDisplayToDefaults(IDataMgr* dataMgr, const std::string& display) {
    const std::vector<std::string> features = CollectDisplayFeatures(dataMgr, display);
    for (int pass = 0; pass < 2; ++pass) {
        // Differences are gathered before anything is written, so a change made for one feature
        // cannot hide or add another within the same pass; the second pass looks again.
        std::vector<std::pair<std::string, std::string>> changed;
        for (const std::string& feature : features) {
            std::string option, current;
            if (DefaultOf(dataMgr, feature, option) &&
                dataMgr->GetOptionString(feature, current) == S_OK && current != option) {
                changed.emplace_back(feature, option);
            }
        }
        if (changed.empty()) break;
        for (const auto& [feature, option] : changed) {
            // Text skips the constraint engine and is stored in wide form. Other options go
            // through the engine when there is a handler, and are set directly when there is none.
            if (IsStringFeature(dataMgr, feature)) {
                dataMgr->SetOptionW(feature, Utf8ToWide(option));
            } else if (ICstHandler* handler = dataMgr->GetCstHandler(); handler != nullptr) {
                dataMgr->CheckOptionChange(feature, option, handler);
            } else {
                dataMgr->SetOptionString(feature, option);
            }
        }
    }
    return 1;
}

}  // namespace Zqpf
