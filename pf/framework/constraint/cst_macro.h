// Constraint macros: named decision tables of the description.  Depending on
// the present options of other features (or on global attributes) a macro
// yields an operand text, which is then read like any operand.
//
//   *ConstraintMacro: NAME      (or *Macro: NAME, used only when no
//   {                            *ConstraintMacro: of that name exists)
//       *Switch: FEATURE         (or "$" and a global attribute name)
//       {
//           *Case: OPERAND       (selects options of FEATURE)
//           {
//               ... nested *Switch: entries, *Return: OPERAND
//           }
//       }
//       *Return: OPERAND         (when no switch decides)
//   }
//
// Macros hold no state: each evaluation reads the description and the
// present options afresh.  A macro's result (or a case) may name a macro in
// turn; such chains are cut at kMaxMacroDepth nested evaluations, and a
// chain cut there does not evaluate at any of its levels, so macros that
// name each other in a cycle end, without a result, instead of recursing
// without bound.
#pragma once

#include <map>
#include <string>

#include "framework/base/description/device_description.h"
#include "framework/constraint/cst_target.h"

namespace Zqpf {

// How many macro evaluations may be nested (in one thread) before the
// innermost fails.
constexpr int kMaxMacroDepth = 16;

// The switch record of a traced check: every switch value that macro
// evaluation reads, keyed by switch feature.  Its owner destroys it
// directly (no virtual destructor), hence final.
class CMacroSwitchMap final {
  public:
    // Inserts or replaces.
    virtual void Set(const std::string& feature, const std::string& value);
    virtual const std::map<std::string, std::string>& GetMap() const { return m_map; }
    virtual void Clear() { m_map.clear(); }

  private:
    std::map<std::string, std::string> m_map;
};

// One evaluation that stands on its own, as a caller outside the rules asks
// for it (the device model filtering an option list).  Such an evaluation
// may start while another one runs, when the manager filters a list that a
// macro reads; a chain cut inside the nested one makes only the nested one
// fail.  The nesting depth still counts across both.
class CMacroEvaluationScope {
  public:
    CMacroEvaluationScope();
    ~CMacroEvaluationScope();
    CMacroEvaluationScope(const CMacroEvaluationScope&) = delete;
    CMacroEvaluationScope& operator=(const CMacroEvaluationScope&) = delete;

  private:
    unsigned m_savedCuts;
};

// A macro operand: "@" and the macro's name.
class CTarget_Macro : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool FindSwitch(std::string& feature, std::string& value) override;
    // Same as Evaluate.
    bool GetOwnOptions(OptionList& list) override;

    // Appends the options of the macro's result for the operand's feature;
    // false when the macro is missing or yields nothing.
    virtual bool Evaluate(OptionList& list);
    // The macro's entry ("*ConstraintMacro:", else "*Macro:").
    virtual bool FindMacro(DxdEntryRef& node);
    // The "*Return:" entry that decides the block: the first switch whose
    // matching case yields one, else the block's own first "*Return:".
    virtual bool EvaluateBlock(const DxdEntryRef& node, DxdEntryRef& value);
    // The first case of the switch whose options hold the switch's value.
    virtual bool FindCase(const DxdEntryRef& switchRef, DxdEntryRef& caseRef);
    // The switch's feature text and its present value ("E_FAIL" for a
    // feature the model lacks).
    virtual bool GetSwitchValue(const DxdEntryRef& switchRef, std::string& feature,
                                std::string& value);

  private:
    // The result text of the macro; false when it does not evaluate.
    bool EvaluateResult(std::string& result);
};

}  // namespace Zqpf
