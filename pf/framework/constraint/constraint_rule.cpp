/*
 * Turns the text of constraint entries into rules and groups of rules, then evaluates them against
 * the present options. Loading runs from a group entry to one rule per child entry, whose text is
 * cut into fields and then into trigger, action, solutions and message name. At check time a group
 * lets a rule speak only when the other conditional rules hold, and results go into the caller's
 * info objects, not into the return value. Option reads, feature slots, work counters and the
 * switch record all belong to the shared engine view, so a proposed option must be pending there
 * before a change is checked.
 */
#include "framework/constraint/constraint_rule.h"

#include <algorithm>

#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_macro.h"
#include "framework/constraint/cst_target.h"

namespace Zqpf {

namespace {

// The first of these characters in a trigger ends the feature name and begins the operand.
constexpr char kMarkers[] = ".#^$:&";
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kNotSameAsPaperSizeTrigger[] = "OutputPaperSize_NotSameAsPaperSize";
constexpr char kFactoryDefault[] = "*FactoryDefault:";

struct ActionWord {
    const char* word;
    LONG action;
};

// "DIMOUTNOTALLOW" is decided by the description's policy, below.
constexpr ActionWord kActionWords[] = {
    {"SILENTCHANGE", kCstActionSilentChange},
    {"SELECTIONCHANGE", kCstActionSelectionChange},
    {"CHANGE", kCstActionChange},
    {"SELECTION", kCstActionSelection},
    {"NOTALLOW", kCstActionNotAllow},
    {"SHOW", kCstActionShow},
    {"CHECKED", kCstActionChecked},
    {"DIMOUT", kCstActionDimout},
    {"HIDE", kCstActionHide},
};

// Operand-less rules only name a feature; ":" rules only trigger.  Neither
// is a condition on the rest of the group.
bool IsCondition(LONG kind) { return kind != kTargetNone && kind != kTargetColonOption; }

}  // namespace

// The operands cut their texts with the same walk.
long FindFieldEnd(const std::string& text, long start, const std::string& separators) {
    // A negative start is raised to 0 first, because the cast to size_t would turn it into a huge
    // position.
    return static_cast<long>(
        FindOperandFieldEnd(text, static_cast<size_t>(std::max(start, 0L)), separators));
}

// In "(A.B,HIDE,NONE,M)" the fields begin at 1, the separators stand at 4, 9 and 14, and the last
// field runs from 15 to the final ")" at 16, giving "A.B", "HIDE", "NONE", "M" and a count of 4.
// "(A.B,HIDE)" stops after two. Even an empty text counts one, empty, field.
ConstraintFields ParseConstraintFields(const std::string& text) {
    ConstraintFields fields;
    const long length = static_cast<long>(text.size());
    const size_t paren = text.find('(');
    const long begin = paren == std::string::npos ? 0 : static_cast<long>(paren) + 1;
    auto cut = [&](long from, long to) {
        if (from >= length || to <= from) return std::string();
        return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    // A field ends at a separator only strictly before the last character;
    // any other end is the end of the rule, so no further field follows.
    std::string* targets[] = {&fields.trigger, &fields.action, &fields.solutions, &fields.message};
    long from = begin;
    for (std::string* field : targets) {
        const long end = FindFieldEnd(text, from, ",");
        *field = cut(from, end);
        ++fields.count;
        // Tested after the count goes up, so the field that reaches the end of the text is still
        // counted.
        if (end >= length - 1) break;
        from = end + 1;
    }
    return fields;
}

// ---- CConstraint -------------------------------------------------------------

CConstraint::CConstraint(CCstDMM* view, CDXDAccess* access) : m_view(view), m_access(access) {}

// Defined here because the header only forward-declares CTarget, and the unique_ptr member needs
// the complete type to delete it.
CConstraint::~CConstraint() = default;

LONG CConstraint::GetAction() { return m_action; }

LONG CConstraint::GetKind() { return m_kind; }

const std::string& CConstraint::GetFeature() { return m_feature; }

// Only a real slot is remembered. While the view answers kNoFeatureSlot, or there is no view, the
// next call tries again.
uint32_t CConstraint::FeatureSlot() {
    if (m_slot == kNoFeatureSlot && m_view != nullptr) m_slot = m_view->FeatureSlot(m_feature);
    return m_slot;
}

// Rules of other operand kinds answer false here, so the caller must choose between this and Match
// by the rule's kind.
bool CConstraint::MatchText(const std::string& feature, const std::u16string& text) {
    return feature == m_feature && m_kind == kTargetString && m_operand != nullptr &&
           m_operand->MatchText(text);
}

// Rules with a ":" operand may match here although they are no condition, which is how they can
// trigger a change without being tested by the rest of their group.
bool CConstraint::Match(const std::string& feature, const std::string& option) {
    if (feature != m_feature || m_kind == kTargetNone || m_operand == nullptr) return false;
    if (m_notSameAsPaperSize && option == kSameAsPaperSize) return false;
    return m_operand->Match(option);
}

bool CConstraint::CollectOptions(CCstOptionsInfo* options) {
    if (m_operand == nullptr || options == nullptr) return true;
    OptionList list;
    m_operand->ApplyTo(list);
    // Keeps the collected list in step with Match, which refuses this option under the same flag.
    if (m_notSameAsPaperSize) std::erase(list, std::string(kSameAsPaperSize));
    for (const std::string& option : list) options->Add(option, m_action, m_messageName);
    return true;
}

bool CConstraint::AddCause(CWhyCstInfo* why) {
    if (why == nullptr) return true;
    std::string option;
    // An option that cannot be read is recorded as empty, so the cause still names its feature.
    if (m_view == nullptr || m_view->GetOptionString(m_feature, option) != S_OK) option.clear();
    why->AddCause(m_feature, option, m_action);
    return true;
}

bool CConstraint::CollectSolutions(CWhyCstInfo* why) {
    if (why == nullptr) return true;
    // The level only rises: a rule with action 2 that fires after one with action 5 leaves the
    // level at 5.
    if (why->GetLevel() < m_action) why->SetLevel(m_action);
    why->SetMessageName(m_messageName);
    for (const auto& pair : m_solutions) {
        std::string option = pair->option;
        // These words stay unresolved in the loaded pair and are looked up at each firing, through
        // the view, so a pending paper size counts. A solution whose option cannot be read is left
        // out, and the others are still added.
        if (option == "CURRENT_PAPERSIZE" || option == "CURRENT_OUTPUTPAPERSIZE") {
            const char* feature = option == "CURRENT_PAPERSIZE" ? "PaperSize" : "OutputPaperSize";
            if (m_view == nullptr || m_view->GetOptionString(feature, option) != S_OK) continue;
        } else if (!option.empty() && option[0] == '@') {
            // The operand lives only for this pass, and `macro` merely points into it. Of the
            // options the macro yields, the first becomes the solution; an operand that is no
            // macro, a failed evaluation or an empty list drops the pair.
            std::unique_ptr<CTarget> operand =
                CTarget::Create(pair->feature, option, m_access, m_view);
            auto* macro = dynamic_cast<CTarget_Macro*>(operand.get());
            OptionList list;
            if (macro == nullptr || !macro->Evaluate(list) || list.empty()) continue;
            option = list.front();
        }
        why->AddSolution(pair->feature, option, m_action);
    }
    return true;
}

bool CConstraint::AddSwitchCauses(CWhyCstInfo* why) {
    CMacroSwitchMap* map = m_view != nullptr ? m_view->GetSwitchMap() : nullptr;
    // Tested before `why`, so a caller without an info object can still learn whether there are
    // any entries.
    if (map == nullptr || map->GetMap().empty()) return false;
    if (why == nullptr) return true;
    for (const auto& [feature, value] : map->GetMap())
        why->AddSwitchCause(feature, value, m_action);
    return true;
}

void CConstraint::Load(const DxdEntryRef& value) {
    std::string text;
    // When the text cannot be read the rule keeps its defaults: no feature, no operand and action
    // 0.
    if (m_access != nullptr && m_access->GetValueText(&value, text)) Parse(text);
}

void CConstraint::Parse(const std::string& text) {
    const ConstraintFields fields = ParseConstraintFields(text);

    // "PaperSize.A4" splits at 9 into the feature "PaperSize" and the operand ".A4", which keeps
    // its marker. Without a marker, substr receives npos and the whole trigger is the feature.
    const size_t marker = fields.trigger.find_first_of(kMarkers);
    m_feature = fields.trigger.substr(0, marker);
    m_slot = kNoFeatureSlot;
    // This trigger name stands for a condition on OutputPaperSize. The real feature name is stored
    // and the flag carries the difference, so the operand must be created after this step.
    if (m_feature == kNotSameAsPaperSizeTrigger) {
        m_feature = "OutputPaperSize";
        m_notSameAsPaperSize = true;
    }
    if (marker == std::string::npos) {
        m_kind = kTargetNone;
    } else {
        m_operand = CTarget::Create(m_feature, fields.trigger.substr(marker), m_access, m_view);
        m_kind = m_operand->GetKind();
    }

    // "NORMAL" is not in the word table; SetAction would set the same action but report the word
    // as unknown.
    if (fields.action == "NORMAL") {
        m_action = kCstActionNormal;
    } else {
        SetAction(fields.action);
    }

    // A rule written with fewer than three fields has no solutions field at
    // all (rather than an empty one, which would name an empty pair).
    if (fields.count >= 3) {
        const std::string& solutions = fields.solutions;
        // "LIST(A.B,C.D)" opens at 4, so pieces end at 8 and 12 and give the pairs A/B and C/D;
        // the search then starts at 13, the text's size, and adds nothing more. The commas survive
        // field cutting because they lie inside parentheses. "LIST" without "(" adds no solution.
        const size_t list = solutions.find("LIST");
        if (list == std::string::npos) {
            AddSolution(solutions);
        } else if (const size_t open = solutions.find('(', list); open != std::string::npos) {
            // Every piece up to a "," or ")" is a pair, empty ones included;
            // text behind the last separator counts only when there is some.
            size_t from = open + 1;
            for (;;) {
                const size_t end = solutions.find_first_of(",)", from);
                if (end == std::string::npos) {
                    if (from < solutions.size()) AddSolution(solutions.substr(from));
                    break;
                }
                AddSolution(solutions.substr(from, end - from));
                from = end + 1;
            }
        }
    }
    m_messageName = fields.message;
}

bool CConstraint::SetAction(const std::string& word) {
    if (word == "DIMOUTNOTALLOW") {
        std::string policy;
        const bool read = m_view != nullptr && m_view->GetGlobalAttributeString(
                                                   "*DimoutNotAllowPolicy:", policy) == S_OK;
        // A policy that is missing or unreadable, or has another value, gives the dimout action.
        m_action = read && policy == "NOTALLOW" ? kCstActionNotAllow : kCstActionDimout;
        return true;
    }
    // Whole words are compared, so "SELECTION" never catches "SELECTIONCHANGE" and the order of
    // the table does not matter.
    for (const ActionWord& entry : kActionWords) {
        if (word == entry.word) {
            m_action = entry.action;
            return true;
        }
    }
    m_action = kCstActionNormal;
    return false;
}

// `option` is written only on success, so a caller's text survives a failed lookup.
bool CConstraint::FactoryDefault(const std::string& feature, std::string& option) {
    std::vector<std::string> values;
    if (m_view == nullptr ||
        m_view->GetFeatureDDAttribute(feature, kFactoryDefault, values) != S_OK || values.empty()) {
        return false;
    }
    option = values.front();
    return true;
}

// The first dot separates the pair, so "A.B.C" gives A and "B.C"; a text without a dot serves as
// both feature and option. The words resolved here are fixed at load time, and later option
// changes do not reach them. Other words, such as "CURRENT_PAPERSIZE", are stored as they are for
// CollectSolutions.
bool CConstraint::AddSolution(const std::string& text) {
    if (text == "NONE") return true;
    const size_t dot = text.find('.');
    std::string feature = dot == std::string::npos ? text : text.substr(0, dot);
    std::string option = dot == std::string::npos ? text : text.substr(dot + 1);
    if (option == "DEFAULT") {
        if (!FactoryDefault(feature, option)) return false;
    } else if (option == "CURRENT") {
        if (m_view == nullptr || m_view->GetModelOptionString(feature, option) != S_OK)
            return false;
    } else if (option == "DEFAULT_PAPERSIZE") {
        // The default comes from PaperSize whatever feature the pair names.
        if (!FactoryDefault("PaperSize", option)) return false;
    }
    m_solutions.push_back(
        std::make_unique<CFeatureOptionPair>(std::move(feature), std::move(option)));
    return true;
}

// ---- CConstraintsArray ---------------------------------------------------------

CConstraintsArray::CConstraintsArray(CDXDAccess* access, CCstDMM* view)
    : m_access(access), m_view(view) {}

CConstraintsArray::~CConstraintsArray() = default;

// A null `skip` tests every condition, and a group without conditions holds. The view is used
// without a test, so the group needs one before this is called.
bool CConstraintsArray::AreOtherConditionsMet(const CConstraint* skip) {
    CCstWork& work = m_view->Work();
    for (const auto& rule : m_rules) {
        ++work.rules;
        if (rule.get() == skip || !IsCondition(rule->GetKind())) continue;
        ++work.conditions;
        const std::string& feature = rule->GetFeature();
        const uint32_t slot = rule->FeatureSlot();
        bool holds = false;
        if (rule->GetKind() == kTargetString) {
            std::u16string text;
            if (m_view->GetOptionWAt(slot, text) != S_OK) {
                // A feature that is known but gives no text fails the group, while an unknown
                // feature is passed over as if its condition held.
                if (m_view->IsFeatureKnownAt(slot)) return false;
                continue;
            }
            holds = rule->MatchText(feature, text);
        } else {
            // One buffer for every condition of every group: a warm read
            // then copies the option without asking for memory.
            std::string& option = m_option;
            // The buffer is a member and is overwritten for each condition, so one group must not
            // be evaluated on two threads at once.
            if (m_view->GetOptionStringAt(slot, option) != S_OK) {
                if (m_view->IsFeatureKnownAt(slot)) return false;
                continue;
            }
            holds = rule->Match(feature, option);
        }
        if (!holds) return false;
    }
    return true;
}

// Take a group of "PaperSize.A4" with NOTALLOW and "Duplex.On" with NORMAL. Changing PaperSize to
// A4 while Duplex is On fires the first rule: Duplex/On becomes a cause and the level rises to 5.
// Changing Duplex instead fires nothing, since its rule has action 0.
bool CConstraintsArray::CheckChange(void*, DWORD, const std::string& feature,
                                    const std::string& option, CWhyCstInfo* why) {
    for (const auto& rule : m_rules) {
        // Emptied before each rule's test, so the switch causes added after a firing hold only
        // what was entered since that test began.
        if (CMacroSwitchMap* map = m_view->GetSwitchMap()) map->Clear();
        if (rule->GetAction() == kCstActionNormal || !rule->Match(feature, option) ||
            !AreOtherConditionsMet(rule.get())) {
            continue;
        }
        for (const auto& other : m_rules) {
            if (other != rule && IsCondition(other->GetKind())) other->AddCause(why);
        }
        rule->CollectSolutions(why);
        if (m_view->GetSwitchMap() != nullptr) AddSwitchCauses(why);
    }
    return true;
}

// Rules with action 0 are reported too, unlike in CollectOptions.
bool CConstraintsArray::CollectFeatures(void*, DWORD, CCstFeaturesInfo* features) {
    ++m_view->Work().groups;
    for (const auto& rule : m_rules) {
        if (rule->GetKind() != kTargetNone || !AreOtherConditionsMet(rule.get())) continue;
        if (features != nullptr) {
            features->AddAt(rule->FeatureSlot(), rule->GetFeature(), rule->GetAction());
        }
    }
    return true;
}

bool CConstraintsArray::CollectOptions(void*, DWORD, const std::string& feature,
                                       CCstOptionsInfo* options) {
    for (const auto& rule : m_rules) {
        // The rule's own operand is not tested against the present option: it tells which options
        // are constrained, whether or not one of them is chosen.
        if (rule->GetAction() == kCstActionNormal || !IsCondition(rule->GetKind()) ||
            rule->GetFeature() != feature || !AreOtherConditionsMet(rule.get())) {
            continue;
        }
        rule->CollectOptions(options);
    }
    return true;
}

// If "Staple" with HIDE shares a group with "PaperSize.A5", asking for Staple in state 9 while
// PaperSize is A5 adds PaperSize/A5.
void CConstraintsArray::CollectStateCauses(const std::string& feature, LONG state,
                                           std::vector<CFeatureOptionEntry>& causes) {
    for (const auto& rule : m_rules) {
        if (rule->GetKind() != kTargetNone || rule->GetFeature() != feature ||
            rule->GetAction() != state || !AreOtherConditionsMet(rule.get()))
            continue;
        for (const auto& other : m_rules) {
            if (other == rule || !IsCondition(other->GetKind())) continue;
            std::string option;
            // A feature the model lacks holds no setting to name.
            if (m_view->GetOptionString(other->GetFeature(), option) != S_OK) continue;
            const bool known = std::any_of(causes.begin(), causes.end(), [&](const auto& cause) {
                return cause.feature == other->GetFeature() && cause.option == option;
            });
            if (!known) causes.push_back({other->GetFeature(), option, other->GetAction()});
        }
    }
}

// The record belongs to the view, so each rule taking part adds the same entries, under its own
// action.
bool CConstraintsArray::AddSwitchCauses(CWhyCstInfo* why) {
    for (const auto& rule : m_rules) {
        if (rule->GetKind() != kTargetColonOption) rule->AddSwitchCauses(why);
    }
    return true;
}

// Rules are appended, so loading twice would keep both sets.
void CConstraintsArray::Load(const DxdEntryRef& group) {
    if (m_access == nullptr || m_access->GetDescription() == nullptr) return;
    // The parser keeps one entry per rule text, so the entries are the
    // group's values in order.
    std::vector<DxdEntryRef> refs;
    m_access->GetDescription()->FindAll(&group, "*Constraint:", refs);
    for (const DxdEntryRef& ref : refs) {
        auto rule = std::make_unique<CConstraint>(m_view, m_access);
        rule->Load(ref);
        m_rules.push_back(std::move(rule));
    }
}

// The group borrows both pointers and passes them to its rules, so access and view must outlive
// it.
std::unique_ptr<CConstraintsArray> CreateConstraintsArray(CDXDAccess* access, CCstDMM* view,
                                                          const DxdEntryRef& group) {
    auto array = std::make_unique<CConstraintsArray>(access, view);
    array->Load(group);
    return array;
}

}  // namespace Zqpf
