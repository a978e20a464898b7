// The one place where device-model code asks for a constraint macro ("@CM_"
// names, "@" references in attribute values).  The macro is evaluated over
// the device model's present options (no pending option of a check).
#pragma once

#include <string>
#include <vector>

namespace Zqpf {

class CDeviceDescription_PlugIn;
class IDeviceModelMgr;

// True when `macro` is a macro operand that evaluates; the options it
// selects for `feature` are then appended to `options`.  Any other text (no
// "@", or an expression) answers false and leaves `options` alone.
bool EvaluateConstraintMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                             const std::string& macro, const std::string& feature,
                             std::vector<std::string>& options);

}  // namespace Zqpf
