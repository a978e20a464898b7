/*
 * Strips application prefixes from a document name, driven by the printer settings. The switch is
 * read first; only when it is "On" is the prefix list built from the option descriptions and tried
 * against the name.
 */
#include "framework/devicemodel/devmode/document_name_helpers.h"

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

void LoadExePrefixList(IDeviceModelMgr* manager, std::vector<std::u16string>& prefixes) {
    if (manager == nullptr) return;
    std::vector<std::string> options;
    manager->GetOptionNameList("ExePrefixInfo", options, 0);
    for (const std::string& option : options) {
        std::vector<std::string> values;
        if (manager->GetOptionDDAttribute("ExePrefixInfo", option, "*Description:", values) !=
                S_OK ||
            values.empty())
            continue;
        prefixes.push_back(Utf8ToWide(values.front()));
    }
}

void RemoveAppNameFromDocName(IDeviceModelMgr* manager, std::u16string& documentName) {
    if (manager == nullptr) return;
    std::string remove;
    if (manager->GetOptionString("RemoveAppNamefromDocName", remove) != S_OK || remove != "On")
        return;
    std::vector<std::u16string> prefixes;
    LoadExePrefixList(manager, prefixes);
    for (const std::u16string& prefix : prefixes) {
        // Each prefix is tested against the name as already shortened: with prefixes "A-" and "B-"
        // in that order, "A-B-x" becomes "x", but "B-A-x" becomes "A-x".
        if (!prefix.empty() && documentName.compare(0, prefix.size(), prefix) == 0)
            documentName.erase(0, prefix.size());
    }
}

}  // namespace Zqpf
