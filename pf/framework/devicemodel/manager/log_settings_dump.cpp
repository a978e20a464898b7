// The log's dump of the private settings, read through the device model or
// its manager; the rest of the log lives with the framework's base.
#include "framework/devicemodel/manager/log_settings_dump.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model.h"

namespace Zqpf {

namespace {

// The dump follows this order. "BypassPaperType" is also compared by name in WritePrivateDump, so
// renaming it here alone would drop its condition.
constexpr const char* kPrivateDumpFeatures[] = {"OutputBin", "OutputMethod", "OutputColor",
                                                "BypassPaperType"};

// The one shape of both private dumps; `option` answers a feature's current
// option, `defaultOf` a feature's "DefaultOption", `secret` whether the
// description marks the feature's values as secret.
template <typename Option, typename DefaultOf, typename Secret>
void WritePrivateDump(std::ostream& out, Option option, DefaultOf defaultOf, Secret secret) {
    out << "<PrivateDevmode>" << std::endl;
    std::string pdl;
    // Read once before the loop. Whether the default could be read is kept apart from its text,
    // because an unreadable default must not suppress a feature.
    const bool pdlKnown = defaultOf("PDLKind", pdl);
    for (const char* feature : kPrivateDumpFeatures) {
        // A default of "PS" or an unreadable one lets the feature through; any other text, the
        // empty one included, skips it without even a failure line.
        if (std::strcmp(feature, "BypassPaperType") == 0 && pdlKnown && pdl != "PS") continue;
        std::string value;
        // Secrecy is asked only for a value that was read, and the mask then takes the place of
        // the whole value.
        if (option(feature, value))
            CLog::WriteDumpLine(out, feature, secret(feature) ? CLog::Mask() : value);
        else
            out << "Failed to get the setting of " << feature << std::endl;
    }
}

}  // namespace

// The overloads differ only in pointer type, so a bare nullptr argument would be ambiguous; a
// typed null pointer writes nothing.
void DumpPrivateDevmode(std::ostream& out, CDeviceModel* model) {
    if (model == nullptr) return;
    // Turns the model's data and size answer into text, for both the default and the secrecy
    // lookup below. On failure the text is left as it was.
    auto attribute = [model](const char* feature, const char* keyword, std::string& text) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (model->GetFeatureAttribute(feature, keyword, &type, &data, &size) != S_OK) return false;
        text = AttributeText(data, size);
        return true;
    };
    WritePrivateDump(
        out,
        [model](const char* feature, std::string& value) {
            const char* option = nullptr;
            // S_OK with a null option counts as a failure, since assigning a null pointer to a
            // std::string is undefined.
            if (model->GetOption(feature, &option) != S_OK || option == nullptr) return false;
            value = option;
            return true;
        },
        [&](const char* feature, std::string& value) {
            return attribute(feature, "DefaultOption", value);
        },
        [&](const char* feature) {
            std::string security;
            return attribute(feature, "*Security:", security) && security == "Encrypt";
        });
}

// Writes the same dump through the manager. Secrecy is judged by the first of the "*Security:"
// values here, while the model overload compares the whole attribute text.
void DumpPrivateDevmode(std::ostream& out, IDeviceModelMgr* manager) {
    if (manager == nullptr) return;
    WritePrivateDump(
        out,
        [manager](const char* feature, std::string& value) {
            const char* option = nullptr;
            if (manager->GetOption(feature, &option) != S_OK || option == nullptr) return false;
            value = option;
            return true;
        },
        [manager](const char* feature, std::string& value) {
            DWORD type = 0, size = 0;
            const BYTE* data = nullptr;
            if (manager->GetFeatureAttribute(feature, "DefaultOption", &type, &data, &size) != S_OK)
                return false;
            value = AttributeText(data, size);
            return true;
        },
        [manager](const char* feature) {
            std::vector<std::string> values;
            return manager->GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
                   !values.empty() && values.front() == "Encrypt";
        });
}

CLog::PrivateSettingsDump PrivateSettingsOf(IDeviceModelMgr* manager) {
    if (manager == nullptr) return {};
    // The callback holds the bare manager pointer and reads the options when it runs, not when it
    // is made, so the manager must outlive it.
    return [manager](std::ostream& out) { DumpPrivateDevmode(out, manager); };
}

}  // namespace Zqpf
