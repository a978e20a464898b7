/*
 * Checks constraint operands from their text to their effect: which CTarget class a text becomes,
 * which options it matches, and which it selects into a list. TargetTest puts a CCstDMM view over
 * a fake manager, and operands read the model through that view, where a pending option hides the
 * manager's until it is cleared. Make creates an operand and Apply runs its selection over a
 * starting list, so matching and selecting can be compared for the same text. The closing tests
 * cover the search for separators outside parentheses and the view itself.
 */
#include "framework/constraint/cst_target.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_macro.h"

namespace {

using Zqpf::CCstDMM;
using Zqpf::CDXDAccess;
using Zqpf::CTarget;
using Zqpf::OptionList;

// The view keeps the manager's address, so m_manager is declared before it. No description is
// given to m_access, which is enough here because macro operands are parsed but not evaluated.
class TargetTest : public ::testing::Test {
  protected:
    TargetTest() : m_view(&m_manager) {
        m_manager.AddFeature("Duplex", {"None", "Long", "Short"}, "None");
        m_manager.AddFeature("PaperSize", {"A4", "A3", "A5", "Letter", "User1"}, "A4");
        m_manager.AddFeature("OutputPaperSize", {"SameAsPaperSize", "A4", "A3", "A5"},
                             "SameAsPaperSize");
        // A list apart from the feature's full option list; it is the one that the word
        // USER_PAPERSIZE selects from.
        m_manager.SetOptionList("PaperSize", 28, {"User1"});
        // The second value shows that just the first counts: ".DEFAULT" must select A4 alone.
        m_manager.SetFeatureAttribute("PaperSize", "*FactoryDefault:", {"A4", "ignored"});
        const std::pair<const char*, const char*> sizes[] = {{"A4", "210 297"},
                                                             {"A3", "297 420"},
                                                             {"A5", "148 210"},
                                                             {"Letter", "216 279"},
                                                             // Longer side written first.
                                                             {"User1", "279 216"}};
        for (const auto& [size, dimension] : sizes) {
            m_manager.SetOptionAttribute("PaperSize", size, "PaperDimension", {dimension});
        }
        // Differs on purpose from the 210 by 297 of the same name under "PaperSize", so a width
        // test above 200 tells which feature's dimensions were read.
        m_manager.SetOptionAttribute("OutputPaperSize", "A4", "PaperDimension", {"100 100"});
    }

    std::unique_ptr<CTarget> Make(const std::string& feature, const std::string& text) {
        return CTarget::Create(feature, text, &m_access, &m_view);
    }
    // The list is taken by value: ApplyTo changes the copy, and the caller's starting list stays
    // as it was.
    OptionList Apply(const std::string& feature, const std::string& text, OptionList list = {}) {
        Make(feature, text)->ApplyTo(list);
        return list;
    }

    csttest::FakeManager m_manager;
    CDXDAccess m_access;
    CCstDMM m_view;
};

// The marker sets the kind: 1 for "." or none, 2 for "&", 3 for "$", 4 for "#", 5 for "^" and 6
// for ":". A leading "-" gives operator 1, "*" gives 2, and "+" or none gives 0. The body is what
// remains once operator, marker, negation and one enclosing pair of parentheses are gone, so
// "+#!(3)" leaves "3". In ".(A)(B)" the first parenthesis does not close at the end, so nothing is
// stripped.
TEST_F(TargetTest, FactoryChoosesTheClassAndParses) {
    const struct {
        const char* text;
        // A reference because type_info objects cannot be copied; those that typeid yields live
        // until the program ends.
        const std::type_info& type;
        LONG kind;
        LONG op;
        bool negated;
        const char* body;
    } cases[] = {
        {".A", typeid(Zqpf::CTarget_Option), 1, 0, false, "A"},
        {"A", typeid(Zqpf::CTarget_Option), 1, 0, false, "A"},
        {":A", typeid(Zqpf::CTarget_Option), 6, 0, false, "A"},
        {"&A", typeid(Zqpf::CTarget_PreOption), 2, 0, false, "A"},
        {"$>=8", typeid(Zqpf::CTarget_String), 3, 0, false, ">=8"},
        // A "-" before a digit is a sign, not an operator.
        {"#>-5", typeid(Zqpf::CTarget_Value), 4, 0, false, ">-5"},
        {"^>WIDTH(100)", typeid(Zqpf::CTarget_PairValue), 5, 0, false, ">WIDTH(100)"},
        // A hyphen followed by a letter makes an expression.
        {".Long-Edge", typeid(Zqpf::CTarget_Logic), 1, 0, false, "Long-Edge"},
        {".@CM_X", typeid(Zqpf::CTarget_Macro), 1, 0, false, "@CM_X"},
        {"-.A", typeid(Zqpf::CTarget_Option), 1, 1, false, "A"},
        {"*.A", typeid(Zqpf::CTarget_Option), 1, 2, false, "A"},
        {"+#!(3)", typeid(Zqpf::CTarget_Value), 4, 0, true, "3"},
        {".!A", typeid(Zqpf::CTarget_Option), 1, 0, true, "A"},
        // "!" before the marker: the marker stays in the word.
        {"!.A", typeid(Zqpf::CTarget_Option), 1, 0, true, ".A"},
        {".(A)", typeid(Zqpf::CTarget_Option), 1, 0, false, "A"},
        {".(A)(B)", typeid(Zqpf::CTarget_Option), 1, 0, false, "(A)(B)"},
        {".!(.A+.B)", typeid(Zqpf::CTarget_Logic), 1, 0, true, ".A+.B"},
        {"", typeid(Zqpf::CTarget_Option), 1, 0, false, ""},
    };
    for (const auto& c : cases) {
        auto target = Make("Duplex", c.text);
        // Ends the test on null, since the checks below dereference the target.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(typeid(*target), c.type) << c.text;
        EXPECT_EQ(target->GetKind(), c.kind) << c.text;
        EXPECT_EQ(target->GetOperator(), c.op) << c.text;
        EXPECT_EQ(target->IsNegated(), c.negated) << c.text;
        EXPECT_EQ(target->GetText(), c.body) << c.text;
    }
}

// Adding skips what the list already has: X with LIST(X,Z) becomes X, Z. Removing takes out one
// occurrence, so X, X, Y loses just its first X. Intersecting keeps the order of the list, not
// that of the operand, which is why Y, X stays Y, X.
TEST_F(TargetTest, ApplyToCombinesByOperator) {
    const struct {
        OptionList before;
        const char* text;
        OptionList after;
    } cases[] = {
        {{"X", "Y"}, "*.X", {"X"}},
        {{"X", "Y"}, "-.X", {"Y"}},
        {{}, ".X", {"X"}},
        {{"X"}, ".LIST(X,Z)", {"X", "Z"}},
        {{"X", "X", "Y"}, "-.X", {"X", "Y"}},
        {{"Y", "X"}, "*.LIST(X,Y)", {"Y", "X"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply("Duplex", c.text, c.before), c.after) << c.text;
}

// List items are taken as written, so the blank in " B" stays, but an empty item is dropped.
// DEFAULT and CURRENT follow the operand's own feature, and Duplex has no factory default, hence
// the empty result. The words ending in PAPERSIZE read the paper features whatever feature the
// operand was made for. Such words also work as items of a list.
TEST_F(TargetTest, OptionWords) {
    m_manager.SetCurrent("Duplex", "Long");
    m_manager.SetCurrent("OutputPaperSize", "A5");
    // Pending options do not change what "CURRENT" means.
    m_view.SetOption("Duplex", "Short");
    m_view.SetOption("PaperSize", "Letter");
    const struct {
        const char* feature;
        const char* text;
        OptionList selected;
    } cases[] = {
        {"Duplex", ".LIST(A, B)", {"A", " B"}},
        {"Duplex", ".LIST(A,,B)", {"A", "B"}},
        {"Duplex", ".!Long", {"None", "Short"}},
        // The marker left in the word: nothing of the model is excluded.
        {"Duplex", "!.Long", {"None", "Long", "Short"}},
        {"Duplex", ".DEFAULT", {}},
        {"PaperSize", ".DEFAULT", {"A4"}},
        {"Duplex", ".CURRENT", {"Long"}},
        {"Duplex", ".DEFAULT_PAPERSIZE", {"A4"}},
        {"Duplex", ".CURRENT_PAPERSIZE", {"A4"}},
        {"Duplex", ".CURRENT_OUTPUTPAPERSIZE", {"A5"}},
        {"Duplex", ".USER_PAPERSIZE", {"User1"}},
        {"Duplex", ".LIST(CURRENT,None)", {"Long", "None"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c.feature, c.text), c.selected) << c.text;

    // The negation covers the list as a whole: None is refused although it differs from the other
    // item, Short.
    auto negated = Make("Duplex", ".!LIST(None,Short)");
    EXPECT_TRUE(negated->Match("Long"));
    EXPECT_FALSE(negated->Match("None"));
}

// While A4 is the present paper size, "SameAsPaperSize" means A4 too, so selecting A4 appends it.
// With A5 pending, the list A4, A3 no longer holds the present size and nothing is added.
TEST_F(TargetTest, OutputPaperSizeSelectsSameAsPaperSizeWithThePresentSize) {
    EXPECT_EQ(Apply("OutputPaperSize", ".LIST(A4,A3)"),
              (OptionList{"A4", "A3", "SameAsPaperSize"}));
    // The link works one way: naming "SameAsPaperSize" does not bring in A4.
    EXPECT_EQ(Apply("OutputPaperSize", ".SameAsPaperSize"), OptionList{"SameAsPaperSize"});
    // Only for this feature, and the present size is the pending one.
    EXPECT_EQ(Apply("Duplex", ".LIST(A4)"), OptionList{"A4"});
    m_view.SetOption("PaperSize", "A5");
    EXPECT_EQ(Apply("OutputPaperSize", ".LIST(A4,A3)"), (OptionList{"A4", "A3"}));
}

// The option passed to Match plays no part. The manager's Long decides, not the pending None, so
// "&Long" holds even when asked about None and "&Short" fails even when asked about Short.
TEST_F(TargetTest, PreOptionTestsTheOptionBeforeTheChange) {
    m_manager.SetCurrent("Duplex", "Long");
    m_view.SetOption("Duplex", "None");
    EXPECT_TRUE(Make("Duplex", "&Long")->Match("None"));
    EXPECT_FALSE(Make("Duplex", "&!Long")->Match("Long"));
    EXPECT_FALSE(Make("Duplex", "&Short")->Match("Short"));
}

// The option under test is the argument of Match, so "Copies" need not exist in the manager. Text
// that is no number counts as 0, which is why "abc" is below 3. Both ends of a range belong to it:
// 1 and 5 match RANGE(1,5), 6 does not.
TEST_F(TargetTest, NumberComparisons) {
    const struct {
        const char* text;
        const char* option;
        bool matches;
    } cases[] = {
        {"#>-5", "-4", true},
        {"#>-5", "-5", false},
        {"#>=3", "3", true},
        {"#<3", "abc", true},
        {"#<=2.5", "2.5", true},
        {"#RANGE(1,5)", "1", true},
        {"#RANGE(1,5)", "5", true},
        {"#RANGE(1,5)", "6", false},
        // Neither comparison nor "RANGE": never holds, its negation always.
        {"#5", "5", false},
        {"#!5", "5", true},
        {"#!>3", "4", false},
        {"#RANGE(", "0", true},  // a damaged range reads as 0..0
    };
    for (const auto& c : cases) {
        auto target = Make("Copies", c.text);
        EXPECT_EQ(target->Match(c.option), c.matches) << c.text << " " << c.option;
        // The comparison parsed on first use is kept.
        EXPECT_EQ(target->Match(c.option), c.matches) << c.text << " again";
        // A comparison has no options of its own to name, yet GetOwnOptions reports success; an
        // empty list must not be read as a failure.
        OptionList none;
        EXPECT_TRUE(target->GetOwnOptions(none));
        EXPECT_TRUE(none.empty());
    }
}

// The length counts characters, not bytes: the two umlauts satisfy "<=2" although UTF-8 needs four
// bytes for them. Since negation is ignored, "$!>=8" tests 1 >= 8 for a single character and
// fails.
TEST_F(TargetTest, TextLengthComparisons) {
    const struct {
        const char* text;
        const char16_t* value;
        bool holds;
    } cases[] = {
        {"$>=8", u"12345678", true},
        {"$>=8", u"1234567", false},
        {"$>8", u"12345678", false},
        {"$<3", u"ab", true},
        {"$<=2", u"\u00e4\u00f6", true},
        // An unrecognised comparison always holds; negation plays no part.
        {"$8", u"", true},
        {"$!>=8", u"1", false},
        // The limit is compared unsigned: -1 is the largest length.
        {"$<-1", u"abc", true},
    };
    for (const auto& c : cases) {
        auto target = Make("JobName", c.text);
        EXPECT_EQ(target->MatchText(c.value), c.holds) << c.text;
        // A length operand answers through MatchText alone; Match refuses any option.
        EXPECT_FALSE(target->Match("anything"));
    }
    // The reverse also holds: an option operand fails MatchText even when the text equals its
    // option.
    EXPECT_FALSE(Make("JobName", ".A")->MatchText(u"A"));
}

// WIDTH is the shorter side and LENGTH the longer, so User1, stored as "279 216", has width 216
// and length 279. A pair must hold for both sides: A5 fails ">=(210,297)". RANGE takes both lower
// limits first, then both upper ones: A4 fits with 210 in 200..220 and 297 in 290..300, while
// Letter fails because 279 is below 290.
TEST_F(TargetTest, PaperDimensionComparisons) {
    const struct {
        const char* feature;
        const char* text;
        const char* option;
        bool matches;
    } cases[] = {
        {"PaperSize", "^>WIDTH(215)", "A4", false},
        {"PaperSize", "^>WIDTH(215)", "Letter", true},
        // The shorter side, whatever order the value lists them in.
        {"PaperSize", "^>WIDTH(215)", "User1", true},
        {"PaperSize", "^<=WIDTH(216)", "User1", true},
        {"PaperSize", "^<=LENGTH(297)", "A4", true},
        {"PaperSize", "^<=LENGTH(297)", "A3", false},
        {"PaperSize", "^>LENGTH(280)", "User1", false},
        {"PaperSize", "^>=(210,297)", "A4", true},
        {"PaperSize", "^>=(210,297)", "A5", false},
        {"PaperSize", "^<(211,298)", "A4", true},
        {"PaperSize", "^RANGE(200,290,220,300)", "A4", true},
        {"PaperSize", "^RANGE(200,290,220,300)", "Letter", false},
        {"PaperSize", "^(1,2)", "A4", false},
        {"PaperSize", "^!(1,2)", "A4", true},
        // Without a "PaperDimension" the test fails, negated or not.
        {"PaperSize", "^>WIDTH(1)", "Nope", false},
        {"PaperSize", "^!>WIDTH(1)", "Nope", false},
        // "OutputPaperSize" reads its own sizes; every other feature those
        // of "PaperSize".
        {"OutputPaperSize", "^>WIDTH(200)", "A4", false},
        {"MediaType", "^>WIDTH(200)", "A4", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.feature, c.text)->Match(c.option), c.matches)
            << c.feature << " " << c.text << " " << c.option;
    }
}

// The widths are 210 for A4, 297 for A3, 148 for A5 and 216 for Letter and User1, so above 215
// leaves the last three in model order and the negation gives the other two.
TEST_F(TargetTest, PaperDimensionSelectionAgreesWithMatch) {
    EXPECT_EQ(Apply("PaperSize", "^>WIDTH(215)"), (OptionList{"A3", "Letter", "User1"}));
    // Negated, it selects exactly the sizes its Match accepts.
    EXPECT_EQ(Apply("PaperSize", "^!>WIDTH(215)"), (OptionList{"A4", "A5"}));
    auto negated = Make("PaperSize", "^!>WIDTH(215)");
    EXPECT_TRUE(negated->Match("A4"));
    EXPECT_FALSE(negated->Match("A3"));
    // Two numbers answered as two values are read as well.
    m_manager.SetOptionAttribute("PaperSize", "A5", "PaperDimension", {"148", "210"});
    EXPECT_TRUE(Make("PaperSize", "^<WIDTH(149)")->Match("A5"));
    EXPECT_TRUE(Make("PaperSize", "^>LENGTH(209)")->Match("A5"));
}

// Pieces are joined by set operations: LIST(Long,Short) less Short leaves Long. An option name
// with a hyphen is cut there, so ".Long-Edge" means Long less Edge and does not match the option
// "Long-Edge".
TEST_F(TargetTest, Expressions) {
    const struct {
        const char* text;
        const char* option;
        bool matches;
    } cases[] = {
        {".Long+.Short", "Long", true},
        {".Long+.Short", "None", false},
        {".LIST(Long,Short)-.Short", "Short", false},
        {".LIST(Long,Short)-.Short", "Long", true},
        {".LIST(None,Long)*.Long", "Long", true},
        {".LIST(None,Long)*.Long", "None", false},
        {".!(.Long+.Short)", "None", true},
        {".!(.Long+.Short)", "Long", false},
        {"(.Long+.Short)-.Short", "Long", true},
        {"(.Long+.Short)-.Short", "Short", false},
        {".Long-Edge", "Long-Edge", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make("Duplex", c.text)->Match(c.option), c.matches) << c.text << " " << c.option;
    }
    EXPECT_EQ(Apply("Duplex", "(.Long+.Short)-.Short"), OptionList{"Long"});
    EXPECT_EQ(Apply("Duplex", ".!(.Long+.Short)"), OptionList{"None"});
    // Shows how "*" binds: it applies to the Long before it, giving None plus Long. Taken from
    // left to right, the sum would be intersected with Long and None would be lost.
    EXPECT_EQ(Apply("Duplex", ".None+.Long*.Long"), (OptionList{"None", "Long"}));
}

// What counts is that parsing comes to an end and that no damaged text matches Long.
TEST_F(TargetTest, DamagedExpressionsEnd) {
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += '(';
    deep += ".Long+.Short";
    for (int i = 0; i < 500; ++i) deep += ')';
    std::string shallow = "((((.Long+.Short))))";
    // Texts that parsing cannot shorten and that have no operator outside
    // parentheses, and a nesting deeper than any description needs.
    for (const std::string& text :
         {std::string(" (.Long+.Short)"), std::string("(.Long+.Short)(.None)"),
          std::string("(.Long)*"), std::string("+-*"), deep}) {
        auto target = Make("Duplex", text);
        EXPECT_FALSE(target->Match("Long")) << text.substr(0, 30);
        OptionList list;
        target->ApplyTo(list);
        // For "+-*" the selection may leave something in the list; the other texts must select
        // nothing.
        EXPECT_TRUE(list.empty() || text == "+-*") << text.substr(0, 30);
    }
    // The same expression in four pairs of parentheses still works, so it is the depth of the long
    // text that is refused, not nesting as such.
    EXPECT_TRUE(Make("Duplex", shallow)->Match("Long"));
}

// Without a separator the result is the last index, not the length: "ABC" gives 2, as "AB," would,
// so a caller must look at the character found there. A start past the end comes back unchanged. A
// closing parenthesis can itself be the separator, and it counts once it brings the nesting back
// to zero: "((A)B)" stops at 5, not at 3.
TEST(OperandFieldEnd, StopsAtSeparatorsOutsideParentheses) {
    const struct {
        const char* text;
        size_t start;
        const char* separators;
        size_t end;
    } cases[] = {
        {"", 0, ",", 0},       {"A,B", 0, ",", 1},    {"(A,B),C", 0, ",", 5},
        {"ABC", 0, ",", 2},    {"AB", 5, ",", 5},     {"(A)", 0, ")", 2},
        {"(A)(B)", 0, ")", 2}, {"((A)B)", 0, ")", 5}, {"A+B-C", 2, "+-", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zqpf::FindOperandFieldEnd(c.text, c.start, c.separators), c.end)
            << c.text << " from " << c.start;
    }
}

// A second SetOption replaces the first, and GetModelOptionString looks past pending options to
// the manager. MediaType and Copies are not in this model: an option can be pending for any name,
// and is then readable.
TEST_F(TargetTest, EngineViewSeesPendingOptionsFirst) {
    std::string option;
    m_view.SetOption("Duplex", "Long");
    m_view.SetOption("Duplex", "Short");
    EXPECT_EQ(m_view.GetOptionString("Duplex", option), S_OK);
    EXPECT_EQ(option, "Short");
    EXPECT_EQ(m_view.GetModelOptionString("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    std::u16string wide;
    EXPECT_EQ(m_view.SetOptionW("MediaType", u"Gr\u00f6\u00dfe"), S_OK);
    EXPECT_EQ(m_view.GetOptionW("MediaType", wide), S_OK);
    EXPECT_EQ(wide, u"Gr\u00f6\u00dfe");
    EXPECT_EQ(m_view.GetOptionW("PaperSize", wide), S_OK);
    EXPECT_EQ(wide, u"A4");
    EXPECT_EQ(m_view.SetOptionInt("Copies", -12), S_OK);
    EXPECT_EQ(m_view.GetPendingOptions().at("Copies"), "-12");
    // A feature the model lacks fails unless it is pending.
    EXPECT_NE(m_view.GetOptionString("Unknown", option), S_OK);

    // Clearing drops the pending value, and the manager's None shows again.
    m_view.ClearOption("Duplex");
    EXPECT_EQ(m_view.GetOptionString("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    m_view.ClearOptions();
    EXPECT_TRUE(m_view.GetPendingOptions().empty());

    csttest::FakeManager other;
    m_view.SetOption("Duplex", "Long");
    // A new manager makes the pending options meaningless, so Reset discards them together with
    // the old pointer.
    m_view.Reset(&other);
    EXPECT_EQ(m_view.GetDeviceModelMgr(), &other);
    EXPECT_TRUE(m_view.GetPendingOptions().empty());
}

// PageOrder is not among the fixture's features, yet even a view without a manager knows it, so
// that answer comes from the view itself. Other names are looked up in the manager with case
// respected.
TEST_F(TargetTest, EngineViewKnowsTheManagersFeatures) {
    EXPECT_TRUE(m_view.IsFeatureKnown("PageOrder"));
    EXPECT_TRUE(m_view.IsFeatureKnown("Duplex"));
    EXPECT_FALSE(m_view.IsFeatureKnown("duplex"));
    EXPECT_FALSE(m_view.IsFeatureKnown("Staple"));
    // A null manager is allowed: reading an option then fails with an error code.
    CCstDMM empty(nullptr);
    std::string option;
    EXPECT_FALSE(empty.IsFeatureKnown("Duplex"));
    EXPECT_NE(empty.GetOptionString("Duplex", option), S_OK);
    EXPECT_TRUE(empty.IsFeatureKnown("PageOrder"));
}

}  // namespace
