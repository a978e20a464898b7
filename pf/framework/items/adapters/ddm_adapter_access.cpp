/*
 * Puts null checks and owned strings around the manager's option, item and attribute calls, so
 * that item adapters need not repeat them. ReadOption and WriteOption are short forms of the two
 * DEVMODE functions, while CurrentOption reads the manager's option without a DEVMODE. The
 * remaining helpers turn attribute texts or another item's value into numbers, or list a feature's
 * options.
 */
#include "framework/items/adapters/ddm_adapter_access.h"

#include "framework/base/text_helpers.h"

namespace Zqpf::ddm {

HRESULT ReadDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                          std::string& option) {
    option.clear();
    if (owner == nullptr) return E_FAIL;
    const char* text = nullptr;
    const HRESULT hr = owner->GetOptionFromDevmode(dm, size, feature, &text);
    // A success code other than S_OK, such as S_FALSE, becomes E_FAIL, so a caller that tests with
    // FAILED does not take an empty option for a real one.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (text == nullptr) return E_FAIL;
    option = text;
    return S_OK;
}

HRESULT WriteDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                           const char* option) {
    if (owner == nullptr || option == nullptr) return E_FAIL;
    return owner->SetOptionInDevmode(dm, size, feature, option);
}

HRESULT ReadOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                      LONG* value) {
    if (owner == nullptr) return E_FAIL;
    return owner->GetItemInt(dm, size, itemId, value);
}

HRESULT WriteOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                       LONG value) {
    if (owner == nullptr) return E_FAIL;
    return owner->SetItemInt(dm, size, itemId, value);
}

bool ReadOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                std::string& option) {
    return ReadDevmodeOption(owner, dm, size, feature, option) == S_OK;
}

bool CurrentOption(CDeviceModelMgrDdm* owner, const char* feature, std::string& option) {
    option.clear();
    const char* text = nullptr;
    if (owner == nullptr || owner->GetOption(feature, &text) != S_OK || text == nullptr)
        return false;
    option = text;
    return true;
}

HRESULT WriteOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                    const std::string& option) {
    return WriteDevmodeOption(owner, dm, size, feature, option.c_str());
}

WORD ModelClassFromItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size) {
    LONG model = 0;
    // The value is set to 0 again because the failed call may have written to it.
    if (owner == nullptr || owner->GetItemInt(dm, size, 5137, &model) != S_OK) model = 0;
    // The mask drops the lowest hexadecimal digit, so 0x07B4 and 0x07BF both give class 0x07B0;
    // bits above the sixteenth are lost as well.
    return static_cast<WORD>(static_cast<DWORD>(model) & 0xFFF0);
}

bool ModelClassFromDescription(CDeviceModelMgrDdm* owner, WORD* modelClass) {
    std::string text;
    // On failure the caller's class is left as it was, so it must be set beforehand or the result
    // tested.
    if (owner == nullptr || owner->GetGlobalAttributeString("*ModelID:", text) != S_OK)
        return false;
    *modelClass = static_cast<WORD>(StringToUInt(text) & 0xFFF0);
    return true;
}

bool DdmMapNumber(CDeviceModelMgrDdm* owner, const std::string& feature, const std::string& option,
                  LONG* number) {
    std::vector<std::string> values;
    // The null test has to stay first, as the call beside it uses the manager. The number is
    // written only when a value was found.
    if (owner == nullptr ||
        owner->GetOptionDDAttribute(feature, option, "*DdmMap:", values) != S_OK || values.empty())
        return false;
    *number = static_cast<LONG>(StringToUInt(values.front()));
    return true;
}

bool OptionList(CDeviceModelMgrDdm* owner, const std::string& feature,
                std::vector<std::string>& options) {
    return owner != nullptr && owner->GetOptionNameList(feature, options, 0) == S_OK;
}

}  // namespace Zqpf::ddm
