// The one place where device-model code asks for a constraint macro ("@CM_"
// names, "@" references in attribute values).  Until the constraint engine
// evaluates macros, every macro answers "no such macro" (false), so option
// lists stay unfiltered and macro references stay as written.
#pragma once

#include <string>
#include <vector>

namespace Zqpf {

class CDeviceDescription_PlugIn;
class IDeviceModelMgr;

// True when the macro exists and evaluates; its options are then appended to
// `options`.
bool EvaluateConstraintMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                             const std::string& macro, const std::string& feature,
                             std::vector<std::string>& options);

}  // namespace Zqpf
