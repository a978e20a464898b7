/*
 * Answers false for each macro query and leaves the caller's option list as it was.
 */
#include "framework/devicemodel/constraint_macro_seam.h"

namespace Zqpf {

bool EvaluateConstraintMacro(CDeviceDescription_PlugIn*, IDeviceModelMgr*, const std::string&,
                             const std::string&, std::vector<std::string>&) {
    return false;
}

}  // namespace Zqpf
