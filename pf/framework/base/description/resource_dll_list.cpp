// The description's resource libraries: the feature "RESDLL", whose options
// each name a library list in their "*Name:" entry, and the top-level
// "*DefaultStringDLL:" and "*DefaultLayoutDLL:" entries that name the option
// serving for strings and for layouts.
#include "framework/base/description/dxd_access.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"

namespace Zqpf {
namespace {

// The first "*Name:" of the "RESDLL" option `option`: `found` tells whether
// the option exists, the result whether it has a name.
bool ReadOptionList(CDXDAccess& access, const std::string& option, bool& found,
                    std::u16string& list) {
    found = false;
    DxdEntryRef feature, entry;
    // "*Feature:" is looked up through the feature index, from any level.
    if (!access.FindNamedNode(nullptr, "*Feature:", "RESDLL", feature)) return false;
    if (!access.FindNamedNode(&feature, "*Option:", option, entry)) return false;
    found = true;
    std::string name;
    if (!access.GetNthValueText(&entry, "*Name:", 0, name)) return false;
    list = Utf8ToWide(name);
    return true;
}

}  // namespace

bool ReadResourceDllName(CDXDAccess& access, const std::string& keyword, std::u16string& list) {
    std::string option;
    if (!access.GetNthValueText(nullptr, keyword, 0, option)) return false;
    bool found = false;
    return ReadOptionList(access, option, found, list);
}

bool GetResourceDllList(CDXDAccess& access, const std::string& kind, std::u16string& list) {
    return CResourceDllLists::Process().Get(
        kind,
        [&access](const std::string& keyword, std::u16string& read) {
            return ReadResourceDllName(access, keyword, read);
        },
        list);
}

bool GetResourceDllListOfDescription(CDeviceDescription_PlugIn* description,
                                     const std::string& kind, std::u16string& list) {
    if (description == nullptr) return false;
    CDXDAccess access(description);
    return GetResourceDllList(access, kind, list);
}

bool ParseResourceReference(CDeviceDescription_PlugIn* description, const std::string& value,
                            std::u16string& dllList, DWORD& number) {
    std::string option, numberText;
    if (description == nullptr || !SplitResourceReference(value, option, numberText)) return false;
    CDXDAccess access(description);
    bool found = false;
    std::u16string list;
    // Without a "*Name:" the caller's list stays as it was.
    const bool named = ReadOptionList(access, option, found, list);
    if (!found) return false;
    // A number text that is no decimal number names no string: answering
    // the reference with whatever number the caller held would load an
    // unrelated string.  Empty text reads as 0.
    DWORD parsed = 0;
    if (!ParseUnsignedDecimal(numberText.c_str(), &parsed)) return false;
    if (named) dllList = list;
    number = parsed;
    return true;
}

}  // namespace Zqpf
