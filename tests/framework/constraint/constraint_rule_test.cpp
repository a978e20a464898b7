// Constraint rules and rule groups: the rule text's fields, actions and
// solutions, and the group semantics that decide when a rule fires.

#include "framework/constraint/constraint_rule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"

namespace {

using namespace Zqpf;

TEST(ConstraintRuleText, FieldEnd) {
    struct Case {
        const char* text;
        long start;
        const char* separators;
        long end;
    } cases[] = {
        {"A,B", 0, ",", 1},
        {"(A,B),C", 0, ",", 5},    // a comma inside parentheses belongs to the field
        {"LIST(A,B)", 0, ",", 8},  // no separator: the last character
        {",A", 0, ",", 0},         // a separator at the start ends an empty field
        {"AB,", 0, ",", 2},        // the last character is never a separator
        {"", 0, ",", 0},           // empty text: the start
        {"AB", 5, ",", 5},         // a start behind the end stays
        {"(X)(Y)", 0, ")", 2},     // the ")" that closes the first "("
        {"(X,(Y))", 0, ")", 6},    // nested: the matching ")" is the last
        {"A),B", 0, ",", 2},       // more ")" than "(" still ends at the separator
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFieldEnd(c.text, c.start, c.separators), c.end)
            << c.text << " from " << c.start;
    }
}

TEST(ConstraintRuleText, Fields) {
    struct Case {
        const char* text;
        const char* trigger;
        const char* action;
        const char* solutions;
        const char* message;
        int count;
    } cases[] = {
        {"(Duplex.Long,NOTALLOW,NONE,WARNING_99)", "Duplex.Long", "NOTALLOW", "NONE", "WARNING_99",
         4},
        {"(Duplex.Long,NOTALLOW,NONE)", "Duplex.Long", "NOTALLOW", "NONE", "", 3},
        {"(PaperSize.LIST(A4,A5),CHANGE,LIST(Tray.T1,Bin.B2),W)", "PaperSize.LIST(A4,A5)", "CHANGE",
         "LIST(Tray.T1,Bin.B2)", "W", 4},
        // Blanks stay, and a value without "(" is cut from its start (its
        // final character still closes the last field).
        {"( A.X , CHANGE ,NONE)", " A.X ", " CHANGE ", "NONE", "", 3},
        {"A.X,CHANGE,NONE,W1)", "A.X", "CHANGE", "NONE", "W1", 4},
        // Fewer than three fields: what is missing is empty, never read
        // from behind the end.
        {"(A.X,NOTALLOW)", "A.X", "NOTALLOW", "", "", 2},
        {"(A.X)", "A.X", "", "", "", 1},
        {"", "", "", "", "", 1},
        {"(", "", "", "", "", 1},
    };
    for (const Case& c : cases) {
        const ConstraintFields f = ParseConstraintFields(c.text);
        EXPECT_EQ(f.trigger, c.trigger) << c.text;
        EXPECT_EQ(f.action, c.action) << c.text;
        EXPECT_EQ(f.solutions, c.solutions) << c.text;
        EXPECT_EQ(f.message, c.message) << c.text;
        EXPECT_EQ(f.count, c.count) << c.text;
    }
}

// A rule over a fake manager without a description.
class RuleTest : public ::testing::Test {
  protected:
    RuleTest() {
        manager_.AddFeature("Tray", {"Auto", "T1", "T2"}, "T1");
        manager_.AddFeature("PaperSize", {"A4", "A5"}, "A5");
        manager_.SetFeatureAttribute("Tray", "*FactoryDefault:", {"Auto", "T2"});
        manager_.SetFeatureAttribute("PaperSize", "*FactoryDefault:", {"A4"});
        manager_.SetFeatureAttribute("Empty", "*FactoryDefault:", {});
    }
    std::unique_ptr<CConstraint> Rule(const std::string& text) {
        auto rule = std::make_unique<CConstraint>(&view_, &access_);
        rule->Parse(text);
        return rule;
    }
    static std::vector<std::string> Pairs(const CConstraint& rule) {
        std::vector<std::string> out;
        for (const auto& pair : rule.GetSolutions())
            out.push_back(pair->feature + "|" + pair->option);
        return out;
    }

    csttest::FakeManager manager_;
    CCstDMM view_{&manager_};
    CDXDAccess access_;
};

TEST_F(RuleTest, TriggerActionSolutionsAndMessage) {
    struct Case {
        const char* text;
        const char* feature;
        LONG kind;
        LONG action;
        std::vector<std::string> pairs;
        const char* message;
    } cases[] = {
        {"(Duplex.Long,NOTALLOW,NONE,WARNING_99)", "Duplex", 1, 5, {}, "WARNING_99"},
        {"(Duplex,DIMOUT,NONE)", "Duplex", 0, 8, {}, ""},
        {"(Copies#>10,CHANGE,Collate.On)", "Copies", 4, 2, {"Collate|On"}, ""},
        {"(Owner$>=8,HIDE,NONE)", "Owner", 3, 9, {}, ""},
        {"(PaperSize^>=WIDTH(100),SILENTCHANGE,LIST(Tray.T1,Bin.B2))",
         "PaperSize",
         5,
         1,
         {"Tray|T1", "Bin|B2"},
         ""},
        {"(Media:Thick,SELECTION,LIST())", "Media", 6, 4, {"|"}, ""},
        {"(Media&Thick,SELECTIONCHANGE,Finish)", "Media", 2, 3, {"Finish|Finish"}, ""},
        {"(A.X,SHOW,NONE)", "A", 1, 6, {}, ""},
        {"(A.X,CHECKED,NONE)", "A", 1, 7, {}, ""},
        {"(A.X,NORMAL,NONE)", "A", 1, 0, {}, ""},
        // An unknown word leaves a rule that never fires.
        {"(A.X,NOTALOW,NONE)", "A", 1, 0, {}, ""},
        {"(A.X,notallow,NONE)", "A", 1, 0, {}, ""},
        // A pair is cut at its first "."; "LIST(" pieces are cut at every
        // "," and ")" whatever the parentheses.
        {"(A.X,CHANGE,B.C.D)", "A", 1, 2, {"B|C.D"}, ""},
        {"(A.X,CHANGE,LIST(B.Y, C.Z))", "A", 1, 2, {"B|Y", " C|Z"}, ""},
        {"(A.X,CHANGE,LIST(B.Y,,C.Z))", "A", 1, 2, {"B|Y", "|", "C|Z"}, ""},
        // Too few fields: no solutions at all.
        {"(A.X,NOTALLOW)", "A", 1, 5, {}, ""},
    };
    for (const Case& c : cases) {
        auto rule = Rule(c.text);
        EXPECT_EQ(rule->GetFeature(), c.feature) << c.text;
        EXPECT_EQ(rule->GetKind(), c.kind) << c.text;
        EXPECT_EQ(rule->GetAction(), c.action) << c.text;
        EXPECT_EQ(Pairs(*rule), c.pairs) << c.text;
        EXPECT_EQ(rule->GetMessageName(), c.message) << c.text;
        EXPECT_EQ(rule->GetOperand() == nullptr, c.kind == 0) << c.text;
    }
}

TEST_F(RuleTest, LoadTimeOptionWords) {
    // CURRENT reads the device model; DEFAULT and DEFAULT_PAPERSIZE the
    // first "*FactoryDefault:" value; a failed lookup drops the pair only.
    auto rule = Rule(
        "(A.X,CHANGE,LIST(Tray.DEFAULT,Tray.CURRENT,Bin.DEFAULT_PAPERSIZE,Bin.DEFAULT,"
        "Empty.DEFAULT,Gone.CURRENT,PaperSize.CURRENT_PAPERSIZE))");
    EXPECT_EQ(Pairs(*rule), (std::vector<std::string>{"Tray|Auto", "Tray|T1", "Bin|A4",
                                                      "PaperSize|CURRENT_PAPERSIZE"}));
    EXPECT_EQ(rule->GetAction(), 2);

    CConstraint single(&view_, &access_);
    EXPECT_TRUE(single.AddSolution("NONE"));
    EXPECT_FALSE(single.AddSolution("Gone.DEFAULT"));
    EXPECT_TRUE(single.GetSolutions().empty());
}

TEST_F(RuleTest, DimoutNotAllowFollowsThePolicy) {
    struct Case {
        const char* policy;  // null: no attribute
        LONG action;
    } cases[] = {{nullptr, 8}, {"NOTALLOW", 5}, {"DIMOUT", 8}, {"NOTALLOW ", 8}};
    for (const Case& c : cases) {
        csttest::FakeManager manager;
        if (c.policy != nullptr) manager.SetGlobal("*DimoutNotAllowPolicy:", c.policy);
        CCstDMM view(&manager);
        CConstraint rule(&view, &access_);
        rule.Parse("(A.X,DIMOUTNOTALLOW,NONE)");
        EXPECT_EQ(rule.GetAction(), c.action) << (c.policy ? c.policy : "(none)");
    }
}

TEST_F(RuleTest, NotSameAsPaperSize) {
    auto rule = Rule("(OutputPaperSize_NotSameAsPaperSize.LIST(A4,SameAsPaperSize),HIDE,NONE)");
    EXPECT_EQ(rule->GetFeature(), "OutputPaperSize");
    EXPECT_TRUE(rule->IsNotSameAsPaperSize());
    EXPECT_TRUE(rule->Match("OutputPaperSize", "A4"));
    EXPECT_FALSE(rule->Match("OutputPaperSize", "SameAsPaperSize"));
    EXPECT_FALSE(rule->Match("PaperSize", "A4"));
    CCstOptionsInfo options;
    rule->CollectOptions(&options);
    ASSERT_EQ(options.GetList().size(), 1u);
    EXPECT_EQ(options.GetList()[0].option, "A4");
    EXPECT_EQ(options.GetList()[0].action, 9);
}

// ---- Group semantics over a small description ----------------------------------

const char kGroups[] = R"(*ConstraintsArray: ColonAndDot
{
    *Constraint: (Finisher:Inner,NOTALLOW,NONE,W_COLON)
    *Constraint: (Media.Thick)
}
*ConstraintsArray: NormalBlocks
{
    *Constraint: (Staple.On,CHANGE,Punch.Off,W_STAPLE)
    *Constraint: (Color.Mono,NORMAL,NONE)
}
*ConstraintsArray: LaterMessageWins
{
    *Constraint: (Quality.Fine,CHANGE,Toner.Save,W_FIRST)
    *Constraint: (Quality.Fine,NOTALLOW,NONE,W_SECOND)
    *Constraint: (Quality.Fine,SILENTCHANGE,NONE,W_THIRD)
}
*ConstraintsArray: OptionalFeature
{
    *Constraint: (Bind.Left,NOTALLOW,NONE)
    *Constraint: (Gone.Here)
}
*ConstraintsArray: TextLength
{
    *Constraint: (Secure.On,NOTALLOW,NONE)
    *Constraint: (Pin$<4)
}
*ConstraintsArray: States
{
    *Constraint: (Punch,DIMOUT,NONE)
    *Constraint: (Media.Thick)
}
)";

class GroupTest : public ::testing::Test {
  protected:
    GroupTest() : fixture_(kGroups) {
        manager_.AddFeature("Finisher", {"None", "Inner"}, "None");
        manager_.AddFeature("Media", {"Plain", "Thick"}, "Thick");
        manager_.AddFeature("Staple", {"Off", "On"}, "Off");
        manager_.AddFeature("Punch", {"Off", "On"}, "On");
        manager_.AddFeature("Color", {"Color", "Mono"}, "Color");
        manager_.AddFeature("Quality", {"Normal", "Fine"}, "Normal");
        manager_.AddFeature("Toner", {"Normal", "Save"}, "Normal");
        manager_.AddFeature("Bind", {"None", "Left"}, "None");
        manager_.AddFeature("Secure", {"Off", "On"}, "Off");
        manager_.AddFeature("Pin", {}, "12345");
        handler_ = std::make_unique<CCstHandler>(fixture_.description(), &manager_);
    }
    // The why-record of a check of the ordinary groups.
    CWhyCstInfo Why(const std::string& feature, const std::string& option) {
        CWhyCstInfo why;
        handler_->CheckAndReset(nullptr, 0, feature, option, &why);
        EXPECT_TRUE(handler_->GetCstDMM()->GetPendingOptions().empty());
        return why;
    }

    csttest::DescriptionFixture fixture_;
    csttest::FakeManager manager_;
    std::unique_ptr<CCstHandler> handler_;
};

TEST_F(GroupTest, LoadsGroupsAndRulesInOrder) {
    ASSERT_EQ(handler_->GetGroups().size(), 6u);
    EXPECT_TRUE(handler_->GetForcedGroups().empty());
    const auto& rules = handler_->GetGroups()[2]->GetRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]->GetMessageName(), "W_FIRST");
    EXPECT_EQ(rules[2]->GetMessageName(), "W_THIRD");
}

TEST_F(GroupTest, ColonRuleTriggersOnlyAndDotRuleConditions) {
    // Finisher:Inner fires while Media holds Thick ...
    CWhyCstInfo why = Why("Finisher", "Inner");
    EXPECT_EQ(why.GetLevel(), 5);
    EXPECT_EQ(why.GetMessageName(), "W_COLON");
    ASSERT_EQ(why.GetCauses().size(), 1u);
    EXPECT_EQ(why.GetCauses()[0].feature, "Media");
    EXPECT_EQ(why.GetCauses()[0].option, "Thick");
    // ... and not once Media is Plain.
    manager_.SetCurrent("Media", "Plain");
    EXPECT_EQ(Why("Finisher", "Inner").GetLevel(), 0);
    // The Media rule has no action, and the ":" rule is no condition, so a
    // change of Media never fires, whatever Finisher holds.
    manager_.SetCurrent("Finisher", "Inner");
    EXPECT_EQ(Why("Media", "Thick").GetLevel(), 0);
}

TEST_F(GroupTest, NormalRuleNeverFiresButBlocksWhileItFails) {
    EXPECT_EQ(Why("Color", "Mono").GetLevel(), 0);
    // Color is not Mono: the NORMAL condition fails.
    EXPECT_EQ(Why("Staple", "On").GetLevel(), 0);
    manager_.SetCurrent("Color", "Mono");
    CWhyCstInfo why = Why("Staple", "On");
    EXPECT_EQ(why.GetLevel(), 2);
    ASSERT_EQ(why.GetSolutions().size(), 1u);
    EXPECT_EQ(why.GetSolutions()[0].feature, "Punch");
    EXPECT_EQ(why.GetSolutions()[0].option, "Off");
    EXPECT_EQ(why.GetSolutions()[0].action, 2);
}

TEST_F(GroupTest, HighestActionAndLastMessageWin) {
    // Three rules fire for one change: the level is the highest (5), the
    // message that of the last rule in the scan, and every solution stays.
    CWhyCstInfo why = Why("Quality", "Fine");
    EXPECT_EQ(why.GetLevel(), 5);
    EXPECT_EQ(why.GetMessageName(), "W_THIRD");
    ASSERT_EQ(why.GetSolutions().size(), 1u);
    EXPECT_EQ(why.GetSolutions()[0].feature, "Toner");
}

TEST_F(GroupTest, ConditionsOnMissingFeaturesAreSkipped) {
    EXPECT_EQ(Why("Bind", "Left").GetLevel(), 5);
}

TEST_F(GroupTest, TextLengthCondition) {
    EXPECT_EQ(Why("Secure", "On").GetLevel(), 0);  // five characters: not below 4
    manager_.SetCurrent("Pin", "123");
    EXPECT_EQ(Why("Secure", "On").GetLevel(), 5);
}

TEST_F(GroupTest, FeatureAndOptionStates) {
    ASSERT_TRUE(handler_->RefreshFeatureStates());
    EXPECT_EQ(handler_->GetFeatureState("Punch"), 8);
    EXPECT_EQ(handler_->GetFeatureState("Staple"), 0);
    manager_.SetCurrent("Media", "Plain");
    // Nothing changes until the next refresh.
    EXPECT_EQ(handler_->GetFeatureState("Punch"), 8);
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetFeatureState("Punch"), 0);

    // The options a firing rule constrains, with its action and message,
    // while the rest of its group holds; ":" and NORMAL rules report none.
    CCstOptionsInfo staple;
    handler_->CollectConstrainedOptions(nullptr, 0, "Staple", &staple);
    EXPECT_TRUE(staple.GetList().empty());
    manager_.SetCurrent("Color", "Mono");
    handler_->CollectConstrainedOptions(nullptr, 0, "Staple", &staple);
    ASSERT_EQ(staple.GetList().size(), 1u);
    EXPECT_EQ(staple.GetList()[0].option, "On");
    EXPECT_EQ(staple.GetList()[0].action, 2);
    EXPECT_EQ(staple.GetList()[0].messageName, "W_STAPLE");
    manager_.SetCurrent("Media", "Thick");
    for (const char* feature : {"Finisher", "Color"}) {
        CCstOptionsInfo none;
        handler_->CollectConstrainedOptions(nullptr, 0, feature, &none);
        EXPECT_TRUE(none.GetList().empty()) << feature;
    }
}

}  // namespace
