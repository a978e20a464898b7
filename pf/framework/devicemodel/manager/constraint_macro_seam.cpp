/*
 * Turns a macro text into a constraint operand over the description and the device model, and
 * evaluates it only if it proves to be a macro.
 */
#include "framework/devicemodel/manager/constraint_macro_seam.h"

#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_macro.h"

namespace Zqpf {

bool EvaluateConstraintMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                             const std::string& macro, const std::string& feature,
                             std::vector<std::string>& options) {
    CMacroEvaluationScope scope;
    CDXDAccess access(description);
    CCstDMM view(manager);
    // The operand gets pointers to the two locals above; declared after them, it is destroyed
    // first.
    const std::unique_ptr<CTarget> operand = CTarget::Create(feature, macro, &access, &view);
    auto* macroOperand = dynamic_cast<CTarget_Macro*>(operand.get());
    return macroOperand != nullptr && macroOperand->Evaluate(options);
}

}  // namespace Zqpf
