// Small questions about the current settings and the described model: the
// code page of the model's texts, the model class, and whether a watermark,
// a header/footer item or the conflict warning is on; and the application of
// a buffer of feature and option names.  They read through the device-model
// manager or the description, hold no state and take no locks.  Keywords
// compare exactly.  A missing manager or description gives the answer of a
// failed read.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class IDataMgr;
class IDeviceModelMgr;

// The "*CodePage:" of the current "pfsst_FeatureSet" option (its first
// value's leading digits; none gives 0), else the ANSI code page.
UINT GetFeatureSetCodePage(IDeviceModelMgr* manager);

// The feature that carries the bidirectional-communication switch of the
// feature set ("ZQ" and "TKV": "GetTrayInfomation", "ZN":
// "BiDirectionalCommunication"); E_FAIL with `feature` unchanged for any
// other feature set or when it cannot be read.
HRESULT GetBidiCommFeatureName(IDataMgr* dataMgr, std::string& feature);

// The description's "*ModelID:" (decimal or "0x" hexadecimal) with its low
// four bits cleared; 0 when the entry or its text is missing.
WORD GetModelIdClass(CDeviceDescription_PlugIn* description);
// The model classes whose numbered settings use the other value convention.
bool IsSpecialModelClass(WORD modelClass);

// "wmName" can be read and is not empty.
bool IsWatermarkSelected(IDeviceModelMgr* manager);
// Any of the six "HF...ToPrint" items is "On".
bool IsAnyHeaderFooterItemOn(IDeviceModelMgr* manager);
// "WarningDisplaying" can be read and is "Show".
bool IsWarningDisplayOn(IDeviceModelMgr* manager);

// The data manager's current option of the feature can be read and is
// `option`.
bool IsFeatureOptionEqual(IDataMgr* dataMgr, const std::string& feature, const std::string& option);

// Whether the feature may be set to the option on this driver: always on a
// driver that is not customized; otherwise not when the feature is locked to
// another option, nor when a refusing conflict is caused by, or a required
// solution would change, a setting that customisation fixes.  Nothing is
// written to the settings.
bool IsChangeAllowedOnCustomizedDriver(IDataMgr* dataMgr, const std::string& feature,
                                       const std::string& option);

// Sets the pairs of zero-terminated feature and option keywords in the first
// `byteCount` bytes of `buffer` (results ignored), up to an empty feature
// keyword.  Nothing is read at or beyond `byteCount`: a keyword that the
// count cuts off, or that lacks its terminator there, ends the work.
void ApplyOptionPairs(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* buffer);

}  // namespace Zqpf
