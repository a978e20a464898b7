// Small accessors the hand-written item adapters share: feature options of
// the DEVMODE in hand copied into owned text, other items through the
// manager, the model class, and the paper numbers of "*DdmMap:".
#pragma once

#include <string>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf::ddm {

// The feature's option in the DEVMODE in hand, copied so that a later read
// cannot invalidate it; the read's own failure code, E_FAIL without a
// manager or when the read gives no text (`option` empty then).
HRESULT ReadDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                          std::string& option);
HRESULT WriteDevmodeOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                           const char* option);

// Another item, through whichever adapter serves it.
HRESULT ReadOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                      LONG* value);
HRESULT WriteOtherItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, WORD itemId,
                       LONG value);

// ReadDevmodeOption as a yes or no.
bool ReadOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                std::string& option);

// The model's current option without a DEVMODE; false (empty) when it cannot
// be read.
bool CurrentOption(CDeviceModelMgrDdm* owner, const char* feature, std::string& option);

HRESULT WriteOption(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature,
                    const std::string& option);

// The model number of item 5137 (0 when it cannot be read), masked to its
// class.
WORD ModelClassFromItem(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size);

// The class of the description's "*ModelID:"; false when it cannot be read.
bool ModelClassFromDescription(CDeviceModelMgrDdm* owner, WORD* modelClass);

// The first "*DdmMap:" value of the option on the feature as a number;
// false when the option has none.
bool DdmMapNumber(CDeviceModelMgrDdm* owner, const std::string& feature, const std::string& option,
                  LONG* number);

// The feature's options; false when they cannot be listed.
bool OptionList(CDeviceModelMgrDdm* owner, const std::string& feature,
                std::vector<std::string>& options);

}  // namespace Zqpf::ddm
