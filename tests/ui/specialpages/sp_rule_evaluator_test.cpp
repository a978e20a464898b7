// The special-pages rule engine: the macro cache, the flag reset, the
// shared element tests and the custom-size macros.

#include "ui/specialpages/sp_rule_evaluator.h"

#include <gtest/gtest.h>

#include <set>

#include "sp_test_support.h"
#include "ui/specialpages/sp_element.h"

namespace {

using namespace Zqpf;

// Custom-size macros as the description writes them.
const char kCustomMacros[] = R"(*ConstraintMacro: CM_PaperSize_Custom_CanSelectWhen_Staple
{
    *Return: "SIZE^(100000,148000,297000,432000)-"
}
*ConstraintMacro: CM_Clauses
{
    *Return: "SIZE^(100000,148000,297000,432000)^>WIDTH(200000)^<=LENGTH(210000)-"
}
*ConstraintMacro: CM_WidthOnly
{
    *Return: "SIZE^(100000,148000,297000,432000)^>=WIDTH(200000)-"
}
*ConstraintMacro: CM_NoReturn
{
    *Other: 1
}
)";

// Takes width before length, while the element's constructor takes length before width. Swapping
// them there would test the wrong bound of each range.
CSP_ExceptionElement CustomPage(LONG width, LONG length) {
    CSP_ExceptionElement page("SpecifySize", "White", "Plain", "Millimeter", length, width, 0);
    page.SetExceptionDuplex("None");
    return page;
}

// The size of the list and the size of a set built from it are both checked: a name entered twice
// keeps the first count but lowers the second. Adding a flag or macro means changing these
// numbers, and the 247 in the reset test below.
TEST(RuleEngine, FlagAndMacroSetsAreComplete) {
    const auto& flags = CSPRuleEvaluator::RuleFlags();
    EXPECT_EQ(flags.size(), 247u);
    EXPECT_EQ(std::set<std::string>(flags.begin(), flags.end()).size(), 247u);
    const auto& macros = CSPRuleEvaluator::CachedMacros();
    EXPECT_EQ(macros.size(), 50u);
    EXPECT_EQ(std::set<std::string>(macros.begin(), macros.end()).size(), 50u);
}

TEST(RuleEngine, ConstructorEvaluatesEachMacroOnceForItsFeature) {
    sptest::DataFixture fixture;
    fixture.data.macros["@CM_PaperType_CanSelectWhen_Punch"] = {"Plain", "Recycled"};
    fixture.data.macros["@CM_PaperSize_Small"] = {"A5"};
    // The macros are evaluated during construction, so the fake's lists have to be filled before
    // this line. A list changed later does not belong to what this evaluator has read.
    CSPRuleEvaluator evaluator(&fixture.data);

    ASSERT_EQ(fixture.data.macroCalls.size(), 50u);
    for (const auto& [macro, feature] : fixture.data.macroCalls) {
        SCOPED_TRACE(macro);
        // rfind with position 0 is a starts-with test.
        // "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab" begins like a size macro but lists paper
        // types, so the second prefix sends it to "PaperType"; "@CM_PaperSize_Small" matches
        // neither prefix and goes to "PaperSize".
        const bool type = macro.rfind("@CM_PaperType_", 0) == 0 ||
                          macro.rfind("@CM_SPPaperSize_CanSelectBy_SPPaperType_", 0) == 0;
        EXPECT_EQ(feature, type ? "PaperType" : "PaperSize");
    }
    // Every macro has an entry, an empty one when the description lacks it.
    EXPECT_EQ(evaluator.GetMacroCache().Size(), 50u);
    // A present but empty entry differs from no entry: the list tests below treat every value as
    // excluded by the former, and answer false to both questions for the latter.
    ASSERT_NE(evaluator.GetMacroCache().Find("@CM_PaperSize_Big"), nullptr);
    EXPECT_TRUE(evaluator.GetMacroCache().Find("@CM_PaperSize_Big")->empty());
    // A flag reset reads nothing and writes every flag "False" in order.
    fixture.data.writes.clear();
    evaluator.ResetRuleFlags();
    // Stops here on a wrong count, because the loop indexes the writes up to 246.
    ASSERT_EQ(fixture.data.writes.size(), 247u);
    for (size_t i = 0; i < 247; ++i) {
        EXPECT_EQ(fixture.data.writes[i].feature, CSPRuleEvaluator::RuleFlags()[i]);
        EXPECT_EQ(fixture.data.writes[i].value, "False");
        EXPECT_FALSE(fixture.data.writes[i].checked);
    }
}

TEST(RuleEngine, MacroListTests) {
    sptest::DataFixture fixture;
    fixture.data.macros["@CM_PaperType_CanSelectWhen_Punch"] = {"Plain", "Recycled"};
    CSPRuleEvaluator evaluator(&fixture.data);
    struct Case {
        const char* macro;
        const char* value;
        bool excluded, listed;
    };
    // The two answers are not simply opposites. For a macro outside the cache both are false, so a
    // rule asking either question stays quiet, while an empty cached list excludes "Plain".
    const Case cases[] = {
        {"@CM_PaperType_CanSelectWhen_Punch", "Plain", false, true},
        {"@CM_PaperType_CanSelectWhen_Punch", "plain", true, false},  // exact match only
        {"@CM_PaperType_CanSelectWhen_Punch", "Thick", true, false},
        {"@CM_PaperType_CanSelectWhen_Staple", "Plain", true, false},  // empty list
        {"@CM_NotCached", "Plain", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.macro) + " " + c.value);
        EXPECT_EQ(evaluator.IsNotInMacroList(c.macro, c.value), c.excluded);
        EXPECT_EQ(evaluator.IsInMacroList(c.macro, c.value), c.listed);
    }
}

TEST(RuleEngine, CustomSizeReturnParsing) {
    struct Case {
        const char* value;
        SPCustomSizeLimits limits;
    };
    // The four numbers in brackets are minimum width, minimum length, maximum width and maximum
    // length. In the second row spaces and a plus sign are accepted, and the clauses ^>=WIDTH(50)
    // and ^<LENGTH(60) give a width limit of 50 with ">=" and a length limit of 60 with "<".
    const Case cases[] = {
        {"X^(1,2,3,4)-", {1, 2, 3, 4, 0, 0, "", ""}},
        {"X^( 1, +2,-3 ,4)^>=WIDTH(50)^<LENGTH(60)-", {1, 2, -3, 4, 50, 60, ">=", "<"}},
        // A later clause of the same dimension replaces the earlier one.
        {"X^(1,2,3,4)^>WIDTH(5)^<=WIDTH(6)-", {1, 2, 3, 4, 6, 0, "<=", ""}},
        // Clauses that start otherwise or name no dimension are skipped.
        {"X^(1,2,3,4)^=WIDTH(5)^>HEIGHT(6)^>LENGTH(7)-", {1, 2, 3, 4, 0, 7, "", ">"}},
        // Numbers without digits read as 0; reading stops at a non-digit.
        {"X^(a,2b,,4)-", {0, 2, 0, 4, 0, 0, "", ""}},
        // A clause without its ")" ends the reading.
        {"X^(1,2,3,4)^>WIDTH(5-", {1, 2, 3, 4, 0, 0, "", ""}},
        // Missing pieces leave the rest at zero.
        {"X^(1,2", {1, 2, 0, 0, 0, 0, "", ""}},
        {"no caret", {}},
        {"", {}},
        {"^", {}},
        // Numbers beyond 32 bits saturate.
        {"X^(99999999999,-99999999999,3,4)-", {INT32_MAX, INT32_MIN, 3, 4, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new object for each case, so numbers read from one text cannot stand in for pieces
        // missing from the next.
        SPCustomSizeLimits limits;
        CSPRuleEvaluator::ParseCustomSizeReturn(c.value, limits);
        EXPECT_EQ(limits.minWidth, c.limits.minWidth);
        EXPECT_EQ(limits.minLength, c.limits.minLength);
        EXPECT_EQ(limits.maxWidth, c.limits.maxWidth);
        EXPECT_EQ(limits.maxLength, c.limits.maxLength);
        EXPECT_EQ(limits.widthLimit, c.limits.widthLimit);
        EXPECT_EQ(limits.lengthLimit, c.limits.lengthLimit);
        EXPECT_EQ(limits.widthOperator, c.limits.widthOperator);
        EXPECT_EQ(limits.lengthOperator, c.limits.lengthOperator);
    }
}

TEST(RuleEngine, CompareLimitOperators) {
    struct Case {
        const char* op;
        int limit, value;
        bool holds;
    };
    // The value stands on the left of the operator: limit 5 and value 6 with ">" asks whether 6 >
    // 5. An empty operator or one such as "==" holds whatever the numbers are, as 5 and 9 show.
    const Case cases[] = {
        {">=", 5, 5, true}, {">=", 5, 4, false}, {">", 5, 5, false}, {">", 5, 6, true},
        {"<", 5, 5, false}, {"<", 5, 4, true},   {"", 5, 1, true},   {"==", 5, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + std::to_string(c.value));
        EXPECT_EQ(CSPRuleEvaluator::CompareLimit(c.op, c.limit, c.value), c.holds);
    }
}

TEST(RuleEngine, CustomSizeMacroDecidesThroughTheConstraintEngine) {
    sptest::DataFixture fixture(kCustomMacros);
    CSPRuleEvaluator evaluator(&fixture.data);
    struct Case {
        const char* macro;
        LONG width, length;  // tenths of a millimetre
        const char* result;  // "False" plain, "True" through the engine
    };
    // The macro's numbers are a hundred times the page's: 100000 stands for 1000 tenths, or 100
    // mm. For @CM_Clauses, 2001 x 2100 satisfies both >2000 and <=2100 and is refused; 2000 fails
    // the first clause and 2101 the second, so those sizes are accepted although all three lie
    // inside the range.
    const Case cases[] = {
        // The range alone: both bounds belong to it.
        {"@CM_PaperSize_Custom_CanSelectWhen_Staple", 1000, 1480, "False"},
        {"@CM_PaperSize_Custom_CanSelectWhen_Staple", 2970, 4320, "False"},
        {"@CM_PaperSize_Custom_CanSelectWhen_Staple", 999, 1480, "True"},
        {"@CM_PaperSize_Custom_CanSelectWhen_Staple", 1000, 4321, "True"},
        // Two clauses carve out a refused corner of the range.
        {"@CM_Clauses", 2001, 2100, "True"},
        {"@CM_Clauses", 2000, 2100, "False"},
        {"@CM_Clauses", 2001, 2101, "False"},
        // One clause never refuses.
        {"@CM_WidthOnly", 2500, 2000, "False"},
        // Without the macro's entry or its value the range is zero.
        {"@CM_Missing", 0, 0, "False"},
        {"@CM_Missing", 1000, 1480, "True"},
        {"@CM_NoReturn", 1, 0, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.macro) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.length));
        fixture.data.writes.clear();
        const CSP_ExceptionElement page = CustomPage(c.width, c.length);
        // Called directly, this writes once whatever the flag holds: the case after a "True" still
        // writes its own "True" or "False". The guard that stops a rule once its flag has fired is
        // not part of this method.
        evaluator.SetFlagByCustomSizeMacro(&page, "SP_CNST_6662", c.macro);
        ASSERT_EQ(fixture.data.writes.size(), 1u);
        EXPECT_EQ(fixture.data.writes[0].value, c.result);
        // Only turning the flag "True" goes through the constraint engine; "False" is a plain
        // write.
        EXPECT_EQ(fixture.data.writes[0].checked, std::string(c.result) == "True");
    }
    // No page: the macro is read, nothing written.
    fixture.data.writes.clear();
    // The macro name is a valid one, so the missing page alone is what prevents the write.
    evaluator.SetFlagByCustomSizeMacro(nullptr, "SP_CNST_6662", "@CM_Clauses");
    EXPECT_TRUE(fixture.data.writes.empty());
}

TEST(RuleEngine, StapleSizeTestsUseTheStapleRangeForCustomSizes) {
    sptest::DataFixture fixture(kCustomMacros);
    fixture.data.macros["@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2"] = {"A4"};
    fixture.data.macros["@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2"] = {"A3"};
    CSPRuleEvaluator evaluator(&fixture.data);
    const char* lef = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2";
    const char* sef = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2";
    struct Case {
        const char* size;
        LONG width;
        const char* single;  // SetFlagByStapleSize with the LEF list
        const char* edges;   // SetFlagByStapleSizeEdges
    };
    // "A3" is only in the SEF list, so the single-list test fires and the two-list test does not;
    // "B5" is in neither and fires both. "SpecifySize" is in neither list too, yet 1000 x 1480
    // gives "False" because the staple range decides it, and a width of 500 is below the minimum
    // of 1000.
    const Case cases[] = {
        {"A4", 0, "<none>", "<none>"},
        {"A3", 0, "True", "<none>"},
        {"B5", 0, "True", "True"},
        {"SpecifySize", 1000, "False", "False"},
        {"SpecifySize", 500, "True", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The fixed length of 1480 is the lowest the staple range allows, so for the custom size
        // the width alone decides.
        CSP_ExceptionElement page(c.size, "White", "Plain", "Millimeter", 1480, c.width, 0);
        fixture.data.writes.clear();
        evaluator.SetFlagByStapleSize(&page, "F1", lef);
        evaluator.SetFlagByStapleSizeEdges(&page, "F2", lef, sef);
        const auto one = fixture.data.WritesOf("F1");
        const auto two = fixture.data.WritesOf("F2");
        EXPECT_EQ(one.empty() ? "<none>" : one.back().value, c.single);
        EXPECT_EQ(two.empty() ? "<none>" : two.back().value, c.edges);
    }
}

TEST(RuleEngine, RealDataManagerEvaluatesTheDescriptionsMacros) {
    csttest::DescriptionFixture description(R"(*ConstraintMacro: CM_PaperType_CanSelectWhen_Punch
{
    *Return: .LIST(Plain,Recycled)
}
)");
    csttest::FakeManager manager;
    manager.SetDescriptionForTest(description.description());
    // "Thick" is an option of the feature but not of the macro, so the evaluated list can be told
    // apart from the feature's full option list.
    manager.AddFeature("PaperType", {"Plain", "Recycled", "Thick"}, "Plain");
    manager.AddFeature("SP_CNST_6624", {"True", "False"}, "True");
    CCstHandler handler(description.description(), &manager);
    CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetCstHandler(&handler);

    CSPRuleEvaluator evaluator(&data);
    const auto* list = evaluator.GetMacroCache().Find("@CM_PaperType_CanSelectWhen_Punch");
    // The pointer is dereferenced next, so a missing entry has to end the test here.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (std::vector<std::string>{"Plain", "Recycled"}));

    // A flag the model lacks is skipped by its rule; a known one fires.
    CSP_CoverElement cover("Both", "A4", "White", "Thick", "Blank", "Off", "Millimeter", 0, 0,
                           kSPFrontCover, 0);
    evaluator.EvaluatePages({&cover});
    std::string value;
    data.GetOptionString("SP_CNST_6624", value);
    EXPECT_EQ(value, "True");
}

}  // namespace
