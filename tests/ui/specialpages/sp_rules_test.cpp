// The special-pages rule catalogue run as one pass: which flags a list of
// special pages turns "True".  Every macro lists the papers of the baseline
// pages, so a baseline page fires only the presence rules; each case then
// makes one property odd and names every flag that must fire.

#include <gtest/gtest.h>

#include <set>

#include "sp_test_support.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/specialpages/sp_rule_evaluator.h"

namespace {

using namespace Zqpf;
using Flags = std::set<std::string>;

// Both macros carry the same range, 1000 to 2970 wide and 1480 to 4320 long in the page's tenths
// of a millimetre. A custom size outside the staple range is therefore outside the invert range as
// well.
const char kCustomStaple[] = R"(*ConstraintMacro: CM_PaperSize_Custom_CanSelectWhen_Staple
{
    *Return: "SIZE^(100000,148000,297000,432000)-"
}
*ConstraintMacro: CM_PaperSize_Custom_CanInvert
{
    *Return: "SIZE^(100000,148000,297000,432000)-"
}
)";

// Macros where a listed value is the clash; they list nothing by default.
const std::set<std::string> kListedClash = {
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab",
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP",
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType",
    "@CM_PaperSize_Cannot_Invert",
    "@CM_PaperType_Cannot_Invert",
    "@CM_PaperType_Tab",
    "@CM_PaperType_PrePrinted",
    "@CM_PaperType_Coated",
};

// The defaults make a page that breaks no paper rule: "A4" and "Plain" are in every list the
// fixture fills. The option defaults to "Both", which by itself turns on the 6618_COVER flag.
std::unique_ptr<CSPElement> Cover(SPElementKind kind, const std::string& printing,
                                  const std::string& tray8, const std::string& size = "A4",
                                  const std::string& type = "Plain",
                                  const std::string& option = "Both") {
    return std::make_unique<CSP_CoverElement>(option, size, "White", type, printing, tray8,
                                              "Millimeter", 0, 0, kind, 0);
}

// Pass only the property a case makes odd; the remaining defaults are in the fixture's lists and
// keep tray 8 out of use.
std::unique_ptr<CSPElement> Insert(const std::string& size = "A4",
                                   const std::string& type = "Plain",
                                   const std::string& tray8 = "Off") {
    return std::make_unique<CSP_InsertElement>("After", size, "White", type, tray8, "Millimeter", 1,
                                               3, 0, 0, 0);
}

// Width comes before length here but after it in the constructor call. Both matter only to a
// "SpecifySize" page; fixed sizes leave them at 0.
std::unique_ptr<CSPElement> Exception(const std::string& size = "A4",
                                      const std::string& type = "Plain",
                                      const std::string& duplex = "None", LONG width = 0,
                                      LONG length = 0) {
    auto e =
        std::make_unique<CSP_ExceptionElement>(size, "White", type, "Millimeter", length, width, 0);
    // "None" keeps the page from counting as two-sided, which the pre-printed rule depends on.
    e->SetExceptionDuplex(duplex);
    e->SetFirstPage(2);
    e->SetLastPage(4);
    return e;
}

// Plain joining: Family("6646", {"_2HOLES"}) gives SP_CNST_6646_2HOLES, and an empty family with
// "6589" gives SP_CNST_6589. The suffixes of a named family must bring their own underscore.
Flags Family(const std::string& family, std::initializer_list<const char*> suffixes) {
    Flags out;
    for (const char* s : suffixes) out.insert("SP_CNST_" + family + s);
    return out;
}
Flags Holes(const std::string& family) {
    return Family(family, {"_2HOLES", "_3HOLES", "_4HOLES", "_COIL"});
}
Flags Folds(const std::string& family) {
    return Family(family, {"_Z_FOLD", "_THREE_FOLD", "_TWO_FOLD", "_TWO_FOLD_MULTI"});
}
Flags Outputs(const std::string& family) {
    return Family(family, {"_FACEUP", "_TOP", "_LARGESTACK", "_HCSTACK", "_FACEDOWN", "_MAILBIN"});
}
// The six endings of Outputs plus "_NONE".
Flags ZFolds(const std::string& family) {
    return Family(family,
                  {"_NONE", "_TOP", "_LARGESTACK", "_FACEUP", "_FACEDOWN", "_HCSTACK", "_MAILBIN"});
}
// Joins the groups and adds single flags by the part after "SP_CNST_". Being a set, it drops
// duplicates: the seven of kAnyException with "7031" make eight expected flags.
Flags Of(std::initializer_list<Flags> parts, std::initializer_list<const char*> numbers = {}) {
    Flags out;
    for (const Flags& p : parts) out.insert(p.begin(), p.end());
    for (const char* n : numbers) out.insert(std::string("SP_CNST_") + n);
    return out;
}

// The presence flags of each kind of page. They fire because such a page is in the list, whatever
// its paper, so every exact expectation for that kind starts from one of these sets.
const Flags kAnyException = Family("", {"6589", "6586", "6595", "6598", "6601", "6604", "7019"});
const Flags kAnyInsert = Family("", {"6558", "6566", "6569", "6574", "6577", "6580", "6972"});
const Flags kAnyCover = Family("", {"6551", "6548", "6553", "7017"});

// Holds the fake data for one test. The macro lists are meant to be changed between runs: RunList
// builds a new evaluator each time, and so reads them as they then stand.
class RulesTest : public ::testing::Test {
  protected:
    RulesTest() : fixture_(kCustomStaple) {
        for (const char* macro : CSPRuleEvaluator::CachedMacros()) {
            // One list serves size and type macros alike, since a lookup only asks whether a value
            // is present. "B5", "B4" and "Odd" are left out, which is what makes them odd. "thin"
            // and "Coated1" are included so that tests using them do not also set off the ordinary
            // list rules.
            if (kListedClash.count(macro) == 0)
                data().macros[macro] = {"A4", "A3", "Plain", "Thin", "thin", "Coated1"};
        }
    }
    sptest::FakeData& data() { return fixture_.data; }

    // Runs a full pass and reads the result back from the data instead of from the evaluator. A
    // flag that is not in RuleFlags cannot appear in the returned set, however it was written.
    Flags RunList(const std::vector<std::unique_ptr<CSPElement>>& pages) {
        CSPRuleEvaluator evaluator(&data());
        std::vector<const CSPElement*> list;
        for (const auto& p : pages) list.push_back(p.get());
        evaluator.EvaluatePages(list);
        Flags fired;
        for (const char* flag : CSPRuleEvaluator::RuleFlags()) {
            const std::string value = data().Get(flag);
            // Any other text, such as that of a flag never set, is reported with the flag's name
            // instead of quietly counting as not fired.
            EXPECT_TRUE(value == "True" || value == "False") << flag << " " << value;
            if (value == "True") fired.insert(flag);
        }
        return fired;
    }
    // Takes the pages as separate arguments because an initializer list cannot give up unique_ptr
    // elements. The fold appends them left to right, so the argument order is the page order,
    // which some tests rely on.
    template <typename... P>
    Flags Run(P&&... pages) {
        std::vector<std::unique_ptr<CSPElement>> list;
        (list.push_back(std::forward<P>(pages)), ...);
        return RunList(list);
    }

    sptest::DataFixture fixture_;
};

// The two writes expected for the tray-8 flag are the reset and the rule's own answer, which it
// gives without a page to look at.
TEST_F(RulesTest, EmptyListLeavesEveryFlagFalse) {
    EXPECT_EQ(RunList({}), Flags{});
    // The list-wide tray-8 flag is written even so.
    EXPECT_EQ(data().WritesOf("SP_CNST_7645").size(), 2u);
}

TEST_F(RulesTest, BaselinePagesFireOnlyThePresenceRules) {
    // 7031 belongs to every run that has a page, whatever its kind, and stays "False" for an empty
    // list.
    EXPECT_EQ(Run(Exception()), Of({kAnyException}, {"7031"}));
    EXPECT_EQ(Run(Insert()), Of({kAnyInsert}, {"7031"}));
    // A cover option other than "None" fires the duplex-cover rule.
    EXPECT_EQ(Run(Cover(kSPFrontCover, "Blank", "Off")), Of({kAnyCover}, {"6618_COVER", "7031"}));
}

// "B5" is in no list, so the size rules for inserts fire, while the type rules stay quiet because
// "Plain" is listed. The set is compared whole: an additional flag fails the test as much as a
// missing one.
TEST_F(RulesTest, OddInsertSize) {
    EXPECT_EQ(Run(Insert("B5")),
              Of({kAnyInsert, Holes("6646"), Holes("7110"), Holes("6648"), Holes("7111"),
                  Holes("6651"), Folds("6657"), Outputs("6652")},
                 {"6621", "6629", "6634", "6627", "6628", "6630", "6631", "6632", "6633", "6851",
                  "6852", "7068", "7074", "7096", "7097", "7098", "7099", "7100", "7101", "7031"}));
}

// The counterpart of the size test: "A4" is listed and "Odd" is not, so the flags here are those
// decided by paper type.
TEST_F(RulesTest, OddInsertType) {
    EXPECT_EQ(Run(Insert("A4", "Odd")),
              Of({kAnyInsert, Folds("6659"), Outputs("6654"), ZFolds("7185")},
                 {"6623", "6644", "7070", "7072", "8905", "7031"}));
}

TEST_F(RulesTest, InsertFromTray8SkipsTheTray8ConditionedRules) {
    // Punch rules with a tray condition stay quiet; the edge-less punch and
    // the staple rules still look at it.
    const Flags fired = Run(Insert("B5", "Odd", "On"));
    // These checks look at chosen flags only, unlike the whole-set comparisons around them; a
    // change in another flag goes unnoticed here.
    for (const std::string& flag :
         Of({Holes("6646"), Holes("6648"), Holes("7110"), Holes("7111")}, {"6644", "8905"}))
        EXPECT_EQ(fired.count(flag), 0u) << flag;
    // 6868 and 7645 are absent when the same kind of insert has tray 8 "Off": the first comes from
    // the page rule, the second from the list-wide one.
    for (const std::string& flag : Of({Holes("6651")}, {"6623", "6621", "6627", "6868", "7645"}))
        EXPECT_EQ(fired.count(flag), 1u) << flag;
}

TEST_F(RulesTest, OddExceptionSize) {
    // 6851 and 6852 also fire for an insert and for a cover of this size, so a change to either
    // rule affects all three kinds of page.
    EXPECT_EQ(Run(Exception("B5")),
              Of({kAnyException, Folds("6693"), Holes("6683"), Holes("7112"), Holes("6685"),
                  Holes("7113"), Holes("6688"), Outputs("6689")},
                 {"6661", "6662", "6663", "6665", "6666", "6667", "6668", "6669", "6670", "7102",
                  "7103", "7104", "7105", "7106", "7107", "6851", "6852", "7081", "7087", "7031"}));
}

TEST_F(RulesTest, OddExceptionType) {
    // 8906 is the exception's counterpart of 8905 for inserts and 8904 for covers.
    EXPECT_EQ(Run(Exception("A4", "Odd")),
              Of({kAnyException, Folds("6695"), Outputs("6691"), ZFolds("7183")},
                 {"6664", "6681", "7083", "7085", "8906", "7031"}));
}

// The cover is blank, so its punch and output rules apply. 6618_COVER comes from the default
// option "Both" and has nothing to do with the size.
TEST_F(RulesTest, OddBlankCoverSize) {
    EXPECT_EQ(Run(Cover(kSPFrontCover, "Blank", "Off", "B5")),
              Of({kAnyCover, Holes("6700"), Folds("6729"), Holes("6626"), Holes("7108"),
                  Holes("6697"), Holes("7109"), Outputs("6724")},
                 {"6618_COVER", "6701", "6705", "7092", "7093", "6702", "6710",
                  "7091",       "7095", "6707", "6709", "7090", "7094", "6703",
                  "6706",       "6708", "6851", "6852", "6721", "7076", "7031"}));
}

TEST_F(RulesTest, BlankCoverFromTray8) {
    // Compared with the same cover with tray 8 "Off", the punch and output families are gone,
    // while the 6729 folds and 6703, 6706 and 6708 remain. 6868 and 7645 are added by the tray
    // itself.
    EXPECT_EQ(Run(Cover(kSPFrontCover, "Blank", "On", "B5")),
              Of({kAnyCover, Folds("6729")},
                 {"6618_COVER", "6868", "6703", "6706", "6708", "6851", "6852", "7645", "7031"}));
    // While the rules hide the tray-8 setting its page rule stays quiet;
    // the list-wide use of tray 8 is reported all the same.
    data().levels["SPTray8Inserter"] = 9;
    // The size is back to "A4", so the paper rules cannot blur what the hidden setting changes.
    const Flags hidden = Run(Cover(kSPFrontCover, "Blank", "On"));
    EXPECT_EQ(hidden.count("SP_CNST_6868"), 0u);
    EXPECT_EQ(hidden.count("SP_CNST_7645"), 1u);
}

TEST_F(RulesTest, OddPrintedBackCoverType) {
    // SC16251 fires for the printed back covers of these tests, and not for a front cover or a
    // blank back cover.
    EXPECT_EQ(Run(Cover(kSPBackCover, "Both", "Off", "A4", "Odd", "BothDifferent")),
              Of({kAnyCover, Family("", {"6614", "6615", "6616"}), Folds("6731"), Outputs("6726"),
                  ZFolds("7181")},
                 {"6618_COVER", "6618_PAPERTYPE", "6624", "6704", "7078", "7079", "8904", "SC16251",
                  "7031"}));
}

TEST_F(RulesTest, CoverPrintingOptions) {
    struct Case {
        SPElementKind kind;
        const char* printing;
        const char* option;
        Flags extra;
    };
    // Size and type stay at the baseline, so kind, printing and option alone make the difference.
    // 6614 to 6616 follow the option: they fire here for "None" and "BackOnly" but not for "Both".
    // Option "None" also replaces 6618_COVER with 6618_OPTION, and 7915 marks printing on one
    // side, "Front" or "Back".
    const Case cases[] = {
        {kSPFrontCover, "Printed", "None", Family("", {"6618_OPTION", "6614", "6615", "6616"})},
        {kSPFrontCover, "Front", "Both", Family("", {"6618_COVER", "7915"})},
        {kSPBackCover, "Back", "Both", Family("", {"6618_COVER", "7915", "SC16251"})},
        {kSPBackCover, "Blank", "BackOnly", Family("", {"6618_COVER", "6614", "6615", "6616"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printing);
        EXPECT_EQ(Run(Cover(c.kind, c.printing, "Off", "A4", "Plain", c.option)),
                  Of({kAnyCover, c.extra}, {"7031"}));
    }
}

// For the macros in kListedClash a match is the clash, the reverse of the other lists. They are
// empty by default, so the test has to enter its paper types itself.
TEST_F(RulesTest, ListedPaperPropertiesAreQuietChanges) {
    data().macros["@CM_PaperType_Tab"] = {"Tab1"};
    data().macros["@CM_PaperType_Coated"] = {"Coated1"};
    data().macros["@CM_PaperType_PrePrinted"] = {"Coated1"};
    data().macros["@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP"] = {"Coated1"};
    // "Tab1" is not in the fixture's lists. Adding it to the others makes it an accepted type
    // there, so it counts only for the tab rule.
    for (const char* macro : CSPRuleEvaluator::CachedMacros()) {
        if (kListedClash.count(macro) == 0) data().macros[macro].push_back("Tab1");
    }
    // The insert supplies the tab type. The duplex exception and the printed cover both carry
    // "Coated1", which is listed as coated, pre-printed and OHP at once.
    const Flags fired = Run(Insert("A4", "Tab1"), Exception("A4", "Coated1", "Duplex"),
                            Cover(kSPFrontCover, "Printed", "Off", "A4", "Coated1"));
    for (const char* flag :
         {"SP_CNST_PaperType_Tab", "SP_CNST_PaperType_Coated", "SP_CNST_PaperType_PrePrinted"}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(fired.count(flag), 1u);
        const auto writes = data().WritesOf(flag);
        ASSERT_FALSE(writes.empty());
        EXPECT_TRUE(writes.back().checked);
    }
    // Unlike the three flags above, this one turns "True" by a plain write, without the constraint
    // engine.
    EXPECT_EQ(fired.count("SP_CNST_7965_7966_7967_7968_OHPSHEET"), 1u);
    EXPECT_FALSE(data().WritesOf("SP_CNST_7965_7966_7967_7968_OHPSHEET").back().checked);

    // A two-sided page is needed for the pre-printed rule; inserts never
    // count, nor an exception without a duplex choice.
    const Flags oneSided = Run(Insert("A4", "Coated1"), Exception("A4", "Coated1", "None"),
                               Cover(kSPFrontCover, "Front", "Off", "A4", "Coated1"));
    EXPECT_EQ(oneSided.count("SP_CNST_PaperType_PrePrinted"), 0u);
    // Tab, OHP... are clashes on printed covers only.
    EXPECT_EQ(Run(Cover(kSPFrontCover, "Blank", "Off", "A4", "Coated1"))
                  .count("SP_CNST_7965_7966_7967_7968_OHPSHEET"),
              0u);
}

TEST_F(RulesTest, ThinPaperComparesExactly) {
    // "Thin" and "thin" are both in the fixture's lists, so neither is an odd type and the answers
    // differ because of the spelling rule alone.
    EXPECT_EQ(Run(Insert("A4", "Thin")).count("SP_CNST_6624_6644_6681_THIN_PAPER"), 1u);
    EXPECT_EQ(Run(Exception("A4", "thin")).count("SP_CNST_6624_6644_6681_THIN_PAPER"), 0u);
}

TEST_F(RulesTest, CannotInvertSizeStaysTrueAfterACustomSizeInsideTheRange) {
    data().macros["@CM_PaperSize_Cannot_Invert"] = {"A3"};
    // The order matters: "A3" is listed and turns the flag on, then the custom page, at the lowest
    // corner of the invert range, must not turn it off again.
    const Flags fired = Run(Exception("A3"), Exception("SpecifySize", "Plain", "None", 1000, 1480));
    EXPECT_EQ(fired.count("SP_CNST_PaperSize_CannotInvert"), 1u);
    // A custom size alone is decided by the invert range.
    EXPECT_EQ(Run(Exception("SpecifySize", "Plain", "None", 1000, 1480))
                  .count("SP_CNST_PaperSize_CannotInvert"),
              0u);
    // The range starts at 1000 tenths, so a width of 900 is refused even though the length is
    // allowed.
    EXPECT_EQ(Run(Exception("SpecifySize", "Plain", "None", 900, 1480))
                  .count("SP_CNST_PaperSize_CannotInvert"),
              1u);
}

// Two runs with one size on each side of the range: 1000 x 1480 is its lowest corner and accepted,
// while a width of 3000 exceeds the maximum of 2970.
TEST_F(RulesTest, CustomSizeExceptionAgainstTheStapleRange) {
    data().macros["@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2"].push_back("SpecifySize");
    data().macros["@CM_PaperSize_Can_SEF_Rear_Staple"].push_back("SpecifySize");
    data().macros["@CM_PaperSize_Can_LEF_Rear_Staple"].push_back("SpecifySize");
    // With the keyword in all these lists a plain lookup finds nothing to refuse. Whatever fires
    // for the custom size therefore comes from measuring it against a range.
    for (const char* macro : CSPRuleEvaluator::CachedMacros())
        if (kListedClash.count(macro) == 0) data().macros[macro].push_back("SpecifySize");
    // Inside the range the staple rules write "False" and nothing fires.
    Flags fired = Run(Exception("SpecifySize", "Plain", "None", 1000, 1480));
    EXPECT_EQ(fired, Of({kAnyException}, {"7031"}));
    const auto inside = data().WritesOf("SP_CNST_6662");
    ASSERT_EQ(inside.size(), 2u);  // the reset and the test
    EXPECT_EQ(inside[1].value, "False");
    EXPECT_FALSE(inside[1].checked);
    // Outside, every staple rule on exceptions fires through the engine;
    // the rear-staple rules look the keyword up and stay quiet.
    fired = Run(Exception("SpecifySize", "Plain", "None", 3000, 1480));
    // The invert range refuses the same size.
    EXPECT_EQ(fired,
              Of({kAnyException}, {"6662", "6663", "6666", "6667", "6668", "6669", "6670", "7102",
                                   "7103", "7106", "7107", "PaperSize_CannotInvert", "7031"}));
    // The log still holds the writes of the first run, so the last entry is the one that belongs
    // to the size outside the range.
    EXPECT_TRUE(data().WritesOf("SP_CNST_6662").back().checked);
}

TEST_F(RulesTest, GuardedRuleExaminesOnlyUntilItFires) {
    // Both pages break the rule; the second is not looked at.
    Run(Exception("B5"), Exception("B4"));
    // The reset writes "False" and the first page "True". A third write would mean that "B4" was
    // examined although the flag had already fired.
    const auto writes = data().WritesOf("SP_CNST_6662");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].value, "True");
    EXPECT_EQ(data().WritesOf("SP_CNST_6589").size(), 2u);  // the group stops too
}

TEST_F(RulesTest, MirrorsFollowTheirSources) {
    // Without an insert the insert punch mirrors stay "False"; a blank
    // cover's punch flags are mirrored whatever page follows.
    const Flags fired = Run(Cover(kSPFrontCover, "Blank", "Off", "B5"), Exception());
    for (const std::string& flag : Of({Holes("7110"), Holes("7111"), Holes("7112")}))
        EXPECT_EQ(fired.count(flag), 0u) << flag;
    for (const std::string& flag : Holes("7108")) EXPECT_EQ(fired.count(flag), 1u) << flag;
    // The cover mirror is rewritten for the exception page too.
    const auto mirror = data().WritesOf("SP_CNST_7108_2HOLES");
    // The reset, the cover and the exception each write once. The last write is "True" although
    // the exception's own paper is accepted, because the mirror copies the cover's punch flag,
    // which is still set.
    ASSERT_EQ(mirror.size(), 3u);
    EXPECT_EQ(mirror[2].value, "True");
}

TEST_F(RulesTest, MissingMacroFiresEveryExaminedPage) {
    // The evaluator built by the next run caches an empty list for this macro. No type is in an
    // empty list, so even "Plain" breaks the rule and 6681 joins the baseline flags.
    data().macros.erase("@CM_PaperType_CanSelectWhen_Punch");
    const Flags fired = Run(Exception());
    EXPECT_EQ(fired, Of({kAnyException}, {"6681", "7031"}));
}

// Calls single rules without a pass, so no reset puts the flags to "False" first. A rule acts only
// on a flag that reads exactly "False"; the "B5" page would break this one otherwise.
TEST_F(RulesTest, FlagThatDoesNotReadFalseKeepsItsRuleQuiet) {
    CSPRuleEvaluator evaluator(&data());
    const auto page = Exception("B5");
    data().settings.erase("SP_CNST_6662");  // a flag the description lacks
    evaluator.EvalExceptionStaple(page.get(), "SP_CNST_6662",
                                  "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2");
    EXPECT_EQ(data().Get("SP_CNST_6662"), "<unset>");
    // Lower case is enough to keep the rule from acting, since the text is compared exactly. The
    // value must come back unchanged.
    data().settings["SP_CNST_6662"] = "false";
    evaluator.EvalExceptionStaple(page.get(), "SP_CNST_6662",
                                  "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2");
    EXPECT_EQ(data().Get("SP_CNST_6662"), "false");
    // No page: nothing at all.
    data().writes.clear();
    // One call for each shape of rule: a punch group, a general page rule and the blank-cover
    // punch. Each has to return before it writes, mirrors included.
    evaluator.EvalExceptionPunch(nullptr, 0, true);
    evaluator.EvalPageRule(nullptr, "SP_CNST_7081", SPPageCondition::Exception, true,
                           "@CM_PaperSize_CanSelectWhen_FoldingType_BiFold");
    evaluator.EvalBlankCoverPunch(nullptr);
    EXPECT_TRUE(data().writes.empty());
}

TEST_F(RulesTest, PassOverTheWorkingList) {
    // The same list comes back for the same key, so its pages outlive this function. It is emptied
    // before use and again below, which keeps pages from passing between tests.
    CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0));
    list->ClearElements();
    list->AppendElement(Insert("A4", "Plain", "On"));
    CSPRuleEvaluator evaluator(&data());
    evaluator.EvaluateAll();
    EXPECT_EQ(data().Get("SP_CNST_7031"), "True");
    EXPECT_EQ(data().Get("SP_CNST_7645"), "True");
    // The pass did cover the list, but an insert must leave the cover's presence flag "False".
    EXPECT_EQ(data().Get("SP_CNST_6551"), "False");
    list->ClearElements();
    // The same evaluator runs again: the flags that were "True" have to return to "False", so each
    // pass starts from a reset and not from the previous result.
    evaluator.EvaluateAll();
    EXPECT_EQ(data().Get("SP_CNST_7031"), "False");
    EXPECT_EQ(data().Get("SP_CNST_7645"), "False");
}

}  // namespace
