// Constraint rules and rule groups.  A rule is the value of one
// "*Constraint:" entry: "(" trigger "," action "," solutions "," message ")".
// A group ("*ConstraintsArray:" or "*ForcedConstraintsArray:") holds rules
// that decide together: a rule with an action fires for a change its trigger
// matches only while every other conditional rule of its group holds for the
// present options.  All option reads go through the engine view, which sees
// the options a check has tentatively chosen before the device model's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/constraint/cst_dmm.h"
#include "platform/types.h"

namespace Zqpf {

class CCstDMM;
class CDXDAccess;
class CTarget;
class CWhyCstInfo;
class CCstFeaturesInfo;
class CCstOptionsInfo;
struct CFeatureOptionEntry;

// Rule action numbers.  When several rules fire for one change the highest
// number decides: 1 to 4 carry solutions, 5, 8 and 9 refuse the change,
// 0, 6 and 7 accept it as it is.
constexpr LONG kCstActionNormal = 0;
constexpr LONG kCstActionSilentChange = 1;
constexpr LONG kCstActionChange = 2;
constexpr LONG kCstActionSelectionChange = 3;
constexpr LONG kCstActionSelection = 4;
constexpr LONG kCstActionNotAllow = 5;
constexpr LONG kCstActionShow = 6;
constexpr LONG kCstActionChecked = 7;
constexpr LONG kCstActionDimout = 8;
constexpr LONG kCstActionHide = 9;

// The end of a field that begins at `start`: the first separator behind the
// start at which at least as many ")" as "(" have been seen since the start,
// so separators inside parentheses belong to the field.  Without one, the
// position of the text's last character (never examined), or `start` when
// it already lies at or behind it.
long FindFieldEnd(const std::string& text, long start, const std::string& separators);

// The four fields of a rule text, cut behind its first "(" (at the start
// when it has none); the last field ends before the final character.
// `count` is how many fields the text holds (1 to 4); missing fields are
// empty.
struct ConstraintFields {
    std::string trigger;
    std::string action;
    std::string solutions;
    std::string message;
    int count = 0;
};
ConstraintFields ParseConstraintFields(const std::string& text);

class CFeatureOptionPair {
  public:
    CFeatureOptionPair() = default;
    CFeatureOptionPair(std::string f, std::string o)
        : feature(std::move(f)), option(std::move(o)) {}
    virtual ~CFeatureOptionPair() = default;

    std::string feature;
    std::string option;
};

class CConstraint {
  public:
    CConstraint(CCstDMM* view, CDXDAccess* access);
    CConstraint(const CConstraint&) = delete;
    CConstraint& operator=(const CConstraint&) = delete;
    virtual ~CConstraint();

    virtual LONG GetAction();
    virtual LONG GetKind();
    virtual const std::string& GetFeature();
    // The trigger feature's slot in the engine view, asked for once.
    uint32_t FeatureSlot();
    // The text-length test of a "$" rule on its trigger feature.
    virtual bool MatchText(const std::string& feature, const std::u16string& text);
    // The trigger feature, an operand, not "SameAsPaperSize" under the
    // not-same-as-paper-size flag, and the operand matches the option.
    virtual bool Match(const std::string& feature, const std::string& option);
    // The options the operand selects, each with this rule's action and
    // message name.
    virtual bool CollectOptions(CCstOptionsInfo* options);
    // The present option of the trigger feature as a cause.
    virtual bool AddCause(CWhyCstInfo* why);
    // Raises the level to the action, names the message and adds the
    // solutions, resolving the option words that follow the present options.
    virtual bool CollectSolutions(CWhyCstInfo* why);
    // The engine view's switch record, in key order, as switch causes; false
    // without a record or without entries.
    virtual bool AddSwitchCauses(CWhyCstInfo* why);
    // Reads and parses the entry's value.
    virtual void Load(const DxdEntryRef& value);

    void Parse(const std::string& text);
    // False for a word outside the action table; the action is then 0, so
    // the rule never fires and only serves as a condition.
    bool SetAction(const std::string& word);
    // "NONE" adds nothing; false when a load-time option word cannot be
    // resolved (the pair is dropped).
    bool AddSolution(const std::string& text);

    const std::vector<std::unique_ptr<CFeatureOptionPair>>& GetSolutions() const {
        return m_solutions;
    }
    const std::string& GetMessageName() const { return m_messageName; }
    bool IsNotSameAsPaperSize() const { return m_notSameAsPaperSize; }
    CTarget* GetOperand() const { return m_operand.get(); }

  private:
    // The first value of the feature's "*FactoryDefault:".
    bool FactoryDefault(const std::string& feature, std::string& option);

    CCstDMM* m_view;
    CDXDAccess* m_access;
    LONG m_action = kCstActionNormal;
    LONG m_kind = 0;  // no operand
    std::string m_feature;
    std::unique_ptr<CTarget> m_operand;
    std::vector<std::unique_ptr<CFeatureOptionPair>> m_solutions;
    std::string m_messageName;
    bool m_notSameAsPaperSize = false;
    uint32_t m_slot = kNoFeatureSlot;
};

class CConstraintsArray {
  public:
    CConstraintsArray(CDXDAccess* access, CCstDMM* view);
    CConstraintsArray(const CConstraintsArray&) = delete;
    CConstraintsArray& operator=(const CConstraintsArray&) = delete;
    virtual ~CConstraintsArray();

    // The state of every operand-less rule whose group conditions hold.
    virtual bool CollectFeatures(void* reserved, DWORD reservedValue, CCstFeaturesInfo* features);
    // The options of `feature` that the group's firing rules constrain.
    virtual bool CollectOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                CCstOptionsInfo* options);
    // Fires every rule that the change matches while the rest of the group
    // holds; the proposed option must already be pending in the engine view.
    virtual bool CheckChange(void* reserved, DWORD reservedValue, const std::string& feature,
                             const std::string& option, CWhyCstInfo* why);
    virtual void Load(const DxdEntryRef& group);
    // Every conditional rule but `skip` holds for its feature's present
    // option; features the model lacks are skipped.
    virtual bool AreOtherConditionsMet(const CConstraint* skip);
    virtual bool AddSwitchCauses(CWhyCstInfo* why);
    // When the group gives `feature` the state `state` now (an operand-less
    // rule of that action whose conditions hold), adds the present options
    // of its conditions to `causes`, each feature and option once.
    virtual void CollectStateCauses(const std::string& feature, LONG state,
                                    std::vector<CFeatureOptionEntry>& causes);

    const std::vector<std::unique_ptr<CConstraint>>& GetRules() const { return m_rules; }

  private:
    CDXDAccess* m_access;
    CCstDMM* m_view;
    std::vector<std::unique_ptr<CConstraint>> m_rules;
    std::string m_option;  // the present option of the condition being tested
};

// A new group over the two shared objects, loaded from the group entry.
std::unique_ptr<CConstraintsArray> CreateConstraintsArray(CDXDAccess* access, CCstDMM* view,
                                                          const DxdEntryRef& group);

}  // namespace Zqpf
