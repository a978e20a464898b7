#include "framework/constraint/cst_macro.h"

#include <algorithm>

#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"

namespace Zqpf {

namespace {

// Macro evaluations nest when a result or a case names a macro, and also
// when the manager filters an option list through a macro while a macro is
// being evaluated.  The objects of each level are made afresh, so the depth
// is counted per thread.
// Every chain cut at the limit is counted, so that each level of the
// chain can tell that its result is incomplete and fail too.
// Static thread-local storage: the plug-ins that link this code are loaded
// with dlopen, and their dynamic thread-local blocks trip the leak checker.
thread_local int t_macroDepth __attribute__((tls_model("initial-exec"))) = 0;
thread_local unsigned t_macroCuts __attribute__((tls_model("initial-exec"))) = 0;

class MacroDepthGuard {
  public:
    MacroDepthGuard() : m_cutsBefore(t_macroCuts) { ++t_macroDepth; }
    ~MacroDepthGuard() { --t_macroDepth; }
    MacroDepthGuard(const MacroDepthGuard&) = delete;
    MacroDepthGuard& operator=(const MacroDepthGuard&) = delete;
    // True (and counted as a cut) when this level lies beyond the limit.
    bool TooDeep() const {
        if (t_macroDepth <= kMaxMacroDepth) return false;
        ++t_macroCuts;
        return true;
    }
    // A chain below this level was cut.
    bool ChainCut() const { return t_macroCuts != m_cutsBefore; }

  private:
    unsigned m_cutsBefore;
};

}  // namespace

CMacroEvaluationScope::CMacroEvaluationScope() : m_savedCuts(t_macroCuts) {}

CMacroEvaluationScope::~CMacroEvaluationScope() { t_macroCuts = m_savedCuts; }

void CMacroSwitchMap::Set(const std::string& feature, const std::string& value) {
    m_map[feature] = value;
}

bool CTarget_Macro::Match(const std::string& option) {
    MacroDepthGuard guard;
    if (guard.TooDeep()) return false;
    std::string result;
    // A macro that does not evaluate matches nothing, negated or not.
    if (!EvaluateResult(result)) return false;
    const std::unique_ptr<CTarget> operand = Create(m_feature, result, m_access, m_dmm);
    const bool matches = operand->Match(option);
    if (guard.ChainCut()) return false;
    return matches != m_negated;
}

bool CTarget_Macro::FindSwitch(std::string& feature, std::string& value) {
    MacroDepthGuard guard;
    if (guard.TooDeep()) return false;
    DxdEntryRef node, switchRef;
    return FindMacro(node) && m_access != nullptr &&
           m_access->GetValueAt(&node, "*Switch:", 0, switchRef) &&
           GetSwitchValue(switchRef, feature, value) && !guard.ChainCut();
}

bool CTarget_Macro::GetOwnOptions(OptionList& list) { return Evaluate(list); }

bool CTarget_Macro::Evaluate(OptionList& list) {
    MacroDepthGuard guard;
    if (guard.TooDeep()) return false;
    std::string result;
    if (!EvaluateResult(result)) return false;
    // Worked on a copy: a chain cut below leaves the list as it was.
    OptionList combined = list;
    Create(m_feature, result, m_access, m_dmm)->ApplyTo(combined);
    AddSameAsPaperSize(combined);
    if (guard.ChainCut()) return false;
    list = std::move(combined);
    return true;
}

bool CTarget_Macro::FindMacro(DxdEntryRef& node) {
    if (m_access == nullptr || m_text.empty()) return false;
    const std::string name = m_text.substr(1);
    return m_access->FindNamedNode(nullptr, "*ConstraintMacro:", name, node) ||
           m_access->FindNamedNode(nullptr, "*Macro:", name, node);
}

bool CTarget_Macro::EvaluateBlock(const DxdEntryRef& node, DxdEntryRef& value) {
    if (m_access == nullptr) return false;
    DxdEntryRef switchRef;
    for (DWORD i = 0; m_access->GetValueAt(&node, "*Switch:", i, switchRef); ++i) {
        if (m_dmm != nullptr && m_dmm->GetSwitchMap() != nullptr) {
            std::string feature, switchValue;
            if (!GetSwitchValue(switchRef, feature, switchValue)) {
                feature.clear();
                switchValue.clear();
            }
            m_dmm->GetSwitchMap()->Set(feature, switchValue);
        }
        // A case whose block yields nothing lets the search go on with the
        // next switch of this block, not with the next case.
        DxdEntryRef caseRef;
        if (FindCase(switchRef, caseRef) && EvaluateBlock(caseRef, value)) return true;
    }
    return m_access->GetValueAt(&node, "*Return:", 0, value);
}

bool CTarget_Macro::FindCase(const DxdEntryRef& switchRef, DxdEntryRef& caseRef) {
    std::string feature, value;
    if (m_access == nullptr || !GetSwitchValue(switchRef, feature, value)) return false;
    DxdEntryRef candidate;
    for (DWORD i = 0; m_access->GetValueAt(&switchRef, "*Case:", i, candidate); ++i) {
        std::string text;
        if (!m_access->GetValueText(&candidate, text)) continue;
        OptionList options;
        Create(feature, text, m_access, m_dmm)->ApplyTo(options);
        if (std::find(options.begin(), options.end(), value) != options.end()) {
            caseRef = candidate;
            return true;
        }
    }
    return false;
}

bool CTarget_Macro::GetSwitchValue(const DxdEntryRef& switchRef, std::string& feature,
                                   std::string& value) {
    if (m_access == nullptr || !m_access->GetValueText(&switchRef, feature)) return false;
    if (m_dmm != nullptr && m_dmm->GetOptionString(feature, value) == S_OK) return true;
    if (!feature.empty() && feature.front() == '$') {
        return m_dmm != nullptr &&
               m_dmm->GetGlobalAttributeString("*" + feature.substr(1) + ":", value) == S_OK;
    }
    // A feature the model lacks: cases can test for this value.
    value = "E_FAIL";
    return true;
}

bool CTarget_Macro::EvaluateResult(std::string& result) {
    DxdEntryRef node, value;
    return FindMacro(node) && EvaluateBlock(node, value) && m_access->GetValueText(&value, result);
}

}  // namespace Zqpf
