// Feature and item reads and writes of the hand-written finishing, identity
// and job adapters, all on the DEVMODE in hand through the owning item
// manager.
#pragma once

#include <string>

#include "framework/items/device_model_mgr_ddm.h"
#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf::itemio {

// The feature's option in the DEVMODE, copied; the read's own failure code,
// E_FAIL without a manager or when the read gives no text.
inline HRESULT ReadDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size,
                                 const char* feature, std::string& option) {
    option.clear();
    if (owner == nullptr) return E_FAIL;
    const char* text = nullptr;
    const HRESULT hr = owner->GetOptionFromDevmode(dm, size, feature, &text);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (text == nullptr) return E_FAIL;
    option = text;
    return S_OK;
}

inline HRESULT WriteDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size,
                                  const char* feature, const char* option) {
    if (owner == nullptr || option == nullptr) return E_FAIL;
    return owner->SetOptionInDevmode(dm, size, feature, option);
}

// Another item, through whichever adapter serves it.
inline HRESULT ReadOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                             LONG* value) {
    if (owner == nullptr) return E_FAIL;
    return owner->GetItemInt(dm, size, itemId, value);
}

inline HRESULT WriteOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                              LONG value) {
    if (owner == nullptr) return E_FAIL;
    return owner->SetItemInt(dm, size, itemId, value);
}

}  // namespace Zqpf::itemio
