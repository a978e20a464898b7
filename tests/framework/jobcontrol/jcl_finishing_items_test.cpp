/*
 * Checks the PJL header text that the finishing items build from print settings. Most tests are
 * tables of settings and expected text that go through RunCases or RunItem, where an empty
 * expected string means that the item writes nothing. Tests that need a device description, an
 * option attribute or raw line ends fill a FakeManager first, then build the item on it and call
 * MakeLine. The last test runs CJclMaker and compares the positions of the lines in the whole
 * header.
 */
#include "framework/jobcontrol/header_items/jcl_finishing_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using jctest::Apply;
using jctest::Attr;
using jctest::Plain;
using jctest::RunCases;
using jctest::Set;
using jctest::Settings;

// Returns the item's text in the form that Set and Attr build, so a PostScript result can be
// compared with the same expectation as a PCL XL one. extra is handed on as a pointer, so each
// call works with the caller's current value.
template <typename Item>
std::string RunItem(const Settings& settings, LONG kind = kPdlPclXl, const char* jobType = nullptr,
                    LONG* extra = nullptr) {
    return jctest::Plain(jctest::ItemLines<Item>(settings, kind, jobType, extra));
}

}  // namespace

// The binding edge comes from Duplex, with ADJ added when EnableMixSizePrint is True. Two things
// override Duplex: the Booklet layout gives ON with SHORTEDGE, without ADJ even for mixed sizes,
// and a SaveToMailBox job under GWL gives OFF with LONGEDGE. An option that is unknown, missing or
// in the wrong case writes neither line instead of falling back to simplex.
TEST(JclFinishingItems, Duplex) {
    const std::string longEdge = Set("DUPLEX", "ON") + Set("BINDING", "LONGEDGE");
    // A row may end after the expected text and then runs as PCL XL. The fax and form rows spell
    // out kPdlPclXl just to reach the job type behind it.
    RunCases<CJclItem_DUPLEX>({
        {"simplex", {{"Duplex", "None"}}, Set("DUPLEX", "OFF") + Set("BINDING", "LONGEDGE")},
        {"long edge", {{"Duplex", "DuplexLongEdge"}}, longEdge},
        {"long edge, mixed sizes",
         {{"Duplex", "DuplexLongEdge"}, {"EnableMixSizePrint", "True"}},
         Set("DUPLEX", "ON") + Set("BINDING", "LONGEDGEADJ")},
        {"short edge, mixed sizes",
         {{"Duplex", "DuplexShortEdge"}, {"EnableMixSizePrint", "True"}},
         Set("DUPLEX", "ON") + Set("BINDING", "SHORTEDGEADJ")},
        {"mixed sizes not True",
         {{"Duplex", "DuplexLongEdge"}, {"EnableMixSizePrint", "False"}},
         longEdge},
        {"booklet whatever Duplex says",
         {{"PageLayout", "Booklet"}, {"Duplex", "None"}, {"EnableMixSizePrint", "True"}},
         Set("DUPLEX", "ON") + Set("BINDING", "SHORTEDGE")},
        {"mailbox reads nothing",
         {{"PageLayout", "Booklet"}, {"Duplex", "DuplexShortEdge"}},
         Set("DUPLEX", "OFF") + Set("BINDING", "LONGEDGE"),
         kPdlGwl,
         "SaveToMailBox"},
        {"unknown duplex option", {{"Duplex", "Tumble"}}, ""},
        {"unreadable duplex", {}, ""},
        {"case-sensitive", {{"Duplex", "none"}}, ""},
        {"PostScript", {{"Duplex", "None"}}, "", kPdlPostScript},
        {"fax", {{"Duplex", "None"}}, "", kPdlPclXl, "Fax"},
        {"form", {{"Duplex", "None"}}, "", kPdlPclXl, "Form"},
    });
}

// The value is the number behind the maker's pointer, as the -7 shows; the settings decide whether
// the line appears. It takes one of the two multiple-fold options. PageLayout Standard or Divide
// Off blocks the line, while leaving those two unset does not.
TEST(JclFinishingItems, BookletSubsetsWriteTheMakersCount) {
    const Settings multiple = {{"FoldingType", "BiFoldMutiple"}};
    LONG count = -7;
    EXPECT_EQ(RunItem<CJclItem_BKTP>(multiple, kPdlPclXl, nullptr, &count), Attr("BKTP", "-7"));
    count = 12;
    const struct {
        const char* what;
        Settings settings;
        bool writes;
    } cases[] = {
        {"staple and fold", {{"FoldingType", "BiFoldAndStapleMultiple"}}, true},
        {"booklet, auto subsets",
         {{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"FoldingType", "BiFoldMutiple"}},
         true},
        {"not a booklet", {{"PageLayout", "Standard"}, {"FoldingType", "BiFoldMutiple"}}, false},
        {"manual subsets", {{"Divide", "Off"}, {"FoldingType", "BiFoldMutiple"}}, false},
        {"other folding", {{"FoldingType", "BiFold"}}, false},
        {"no folding", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunItem<CJclItem_BKTP>(c.settings, kPdlGwl, nullptr, &count),
                  c.writes ? Attr("BKTP", "12") : "");
    }
    // Without a count from the maker there is nothing to write.
    EXPECT_EQ(RunItem<CJclItem_BKTP>(multiple, kPdlPclXl), "");
    EXPECT_EQ(RunItem<CJclItem_BKTP>(multiple, kPdlPostScript, nullptr, &count), "");
}

TEST(JclFinishingItems, OffsetStacking) {
    const std::string off = Set("JOBOFFSET", "OFF") + Attr("OCSN", "0");
    // Conditions that rule offset out win over OffsetStacking: the side tray, booklet finishing or
    // a folding option give the off pair, and the side tray does so on PostScript too. Otherwise
    // PostScript writes the page mode but nothing for None or OffsetPerJob. PAGES takes its count
    // from PageOffset and COPIES from CollateOffset; if PageOffset cannot be read, the OCSN line
    // still goes out with an empty value.
    RunCases<CJclItem_JOBOFFSET>({
        {"per page",
         {{"OffsetStacking", "OffsetPerPage"}, {"PageOffset", "5"}},
         Set("JOBOFFSET", "PAGES") + Attr("OCSN", "5")},
        {"per collated set",
         {{"OffsetStacking", "OffsetPerCollate"}, {"CollateOffset", "2"}},
         Set("JOBOFFSET", "COPIES") + Attr("OCSN", "2")},
        {"per page, count unreadable",
         {{"OffsetStacking", "OffsetPerPage"}},
         Set("JOBOFFSET", "PAGES") + Attr("OCSN", "")},
        {"per page on PostScript",
         {{"OffsetStacking", "OffsetPerPage"}, {"PageOffset", "5"}},
         Set("JOBOFFSET", "PAGES") + Attr("OCSN", "5"),
         kPdlPostScript},
        {"none", {{"OffsetStacking", "None"}}, off},
        {"per set", {{"OffsetStacking", "OffsetPerSet"}}, Set("JOBOFFSET", "SET")},
        {"per job", {{"OffsetStacking", "OffsetPerJob"}}, Set("JOBOFFSET", "ON"), kPdlGwl},
        {"per job on PostScript", {{"OffsetStacking", "OffsetPerJob"}}, "", kPdlPostScript},
        {"none on PostScript", {{"OffsetStacking", "None"}}, "", kPdlPostScript},
        {"unreadable", {}, ""},
        {"side tray", {{"OutputBin", "SideTray"}, {"OffsetStacking", "OffsetPerJob"}}, off},
        {"side tray on PostScript",
         {{"OutputBin", "SideTray"}, {"OffsetStacking", "OffsetPerPage"}},
         off,
         kPdlPostScript},
        {"booklet finishing",
         {{"BookletFinishing", "On"}, {"OffsetStacking", "OffsetPerJob"}},
         off},
        {"folding", {{"FoldingType", "BiFold"}, {"OffsetStacking", "OffsetPerJob"}}, off},
        {"finishing off",
         {{"BookletFinishing", "Off"}, {"FoldingType", "Off"}, {"OffsetStacking", "OffsetPerJob"}},
         Set("JOBOFFSET", "ON")},
        {"mailbox job",
         {{"OffsetStacking", "OffsetPerJob"}},
         Set("JOBOFFSET", "ON"),
         kPdlPclXl,
         "SaveToMailBox"},
        {"no description: the macros do not refuse",
         {{"InputBin", "Tray1"},
          {"PaperType", "Label"},
          {"OutputPaperSize", "A3"},
          {"OffsetStacking", "OffsetPerJob"}},
         Set("JOBOFFSET", "ON")},
        {"fax", {{"OffsetStacking", "None"}}, "", kPdlPclXl, "Fax"},
        {"form", {{"OutputBin", "SideTray"}}, "", kPdlPostScript, "Form"},
    });
}

// Compares the raw text, without Plain, because the CR LF after each line is what is checked here.
// SideTray forces the off pair, so one call covers both a SET line and a JOBATTR line.
TEST(JclFinishingItems, OffsetStackingPostScriptLineEnds) {
    FakeManager manager;
    manager.AddFeature("OutputBin", {}, "SideTray");
    CJobInfoBlock block;
    CJclItem_JOBOFFSET item(&manager, &block);
    EXPECT_EQ(item.MakeLine(kPdlPostScript),
              "@PJL SET JOBOFFSET=OFF\r\n@PJL SET JOBATTR=\"@OCSN=0\"\r\n");
}

namespace {

// Which paper types and sizes the device can offset.
const char* const kOffsetMacros = R"(
*ConstraintMacro: CM_PaperType_CanOffset_OutputMethod
{
    *Switch: OutputBin
    {
        *Case: .Finisher
        {
            *Return: .LIST(Plain,Recycled)
        }
        *Case: .Nothing
        {
            *Return: .None
        }
    }
}
*ConstraintMacro: CM_PaperSize_CanOffset_OutputMethod
{
    *Return: .LIST(A4,Letter)
}
)";

}  // namespace

// The type macro picks its list by OutputBin: Finisher accepts Plain and Recycled, Nothing returns
// .None, and another bin matches no case. The size macro accepts A4 and Letter whatever the bin. A
// refusal by either one writes the off pair, so offset is switched off explicitly instead of being
// left out.
TEST(JclFinishingItems, OffsetStackingAsksTheDevicesMacros) {
    csttest::DescriptionFixture fixture(kOffsetMacros);
    const std::string off = Set("JOBOFFSET", "OFF") + Attr("OCSN", "0");
    const std::string on = Set("JOBOFFSET", "ON");
    // With InputBin Bypass the type is read from BypassPaperType, so Label there is refused
    // although PaperType says Plain. SameAsPaperSize sends the size lookup on to PaperSize, where
    // Letter passes and A3 is refused. A value that cannot be read skips its check rather than
    // failing it.
    const struct {
        const char* what;
        Settings settings;
        std::string expected;
    } cases[] = {
        {"listed type and size",
         {{"InputBin", "Tray1"}, {"PaperType", "Plain"}, {"OutputPaperSize", "A4"}},
         on},
        {"type outside the list",
         {{"InputBin", "Tray1"}, {"PaperType", "Label"}, {"OutputPaperSize", "A4"}},
         off},
        {"bypass reads the bypass type",
         {{"InputBin", "Bypass"}, {"PaperType", "Plain"}, {"BypassPaperType", "Label"}},
         off},
        {"bypass type listed",
         {{"InputBin", "Bypass"}, {"PaperType", "Label"}, {"BypassPaperType", "Recycled"}},
         on},
        {"no input bin: type unchecked", {{"PaperType", "Label"}}, on},
        {"bypass type unreadable", {{"InputBin", "Bypass"}, {"PaperType", "Label"}}, on},
        {"size outside the list", {{"OutputPaperSize", "A3"}}, off},
        {"same as paper size, listed",
         {{"OutputPaperSize", "SameAsPaperSize"}, {"PaperSize", "Letter"}},
         on},
        {"same as paper size, not listed",
         {{"OutputPaperSize", "SameAsPaperSize"}, {"PaperSize", "A3"}},
         off},
        {"same as paper size, unreadable", {{"OutputPaperSize", "SameAsPaperSize"}}, on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        manager.SetDescriptionForTest(fixture.description());
        // Finisher selects the macro case that has a list. With a bin that matches no case the
        // type would go unchecked, and the rows that expect a refused Label would fail.
        manager.AddFeature("OutputBin", {}, "Finisher");
        manager.AddFeature("OffsetStacking", {}, "OffsetPerJob");
        Apply(manager, c.settings);
        CJobInfoBlock block;
        CJclItem_JOBOFFSET item(&manager, &block);
        EXPECT_EQ(item.MakeLine(kPdlPclXl), c.expected);
    }
    // A macro that gives no list refuses every type; one that does not
    // evaluate leaves the type unchecked.
    for (const auto& [bin, expected] : {std::pair{"Nothing", off}, std::pair{"Elsewhere", on}}) {
        SCOPED_TRACE(bin);
        FakeManager manager;
        manager.SetDescriptionForTest(fixture.description());
        // Plain is on the Finisher list, so the result here depends on the bin alone. No
        // OutputPaperSize is set, which keeps the size macro out of it.
        Apply(manager, {{"OutputBin", bin},
                        {"OffsetStacking", "OffsetPerJob"},
                        {"InputBin", "Tray1"},
                        {"PaperType", "Plain"}});
        CJobInfoBlock block;
        CJclItem_JOBOFFSET item(&manager, &block);
        EXPECT_EQ(item.MakeLine(kPdlPclXl), expected);
    }
}

// The trim is half the longer side, divided by 100 and rounded, less TrimWidth: 42000 / 200 = 210,
// and 210 - 10 = 200. A side of 41950 gives 209.75, which becomes 210. A result of 0 or below,
// such as 210 - 300 = -90, writes nothing, and neither does a missing or malformed input. Off
// writes an explicit 0, although the paper and width in that row would give 200.
TEST(JclFinishingItems, BookletTrim) {
    const struct {
        const char* what;
        const char* trim;  // "BookletTrim"; null: unreadable
        const char* trimWidth;
        std::vector<std::string> dimension;  // of PaperSize "A3"
        std::string expected;
    } cases[] = {
        {"longer side 42000, trim width 10", "On", "10", {"29700 42000"}, Attr("TRMR", "200")},
        {"dimension as two values", "On", "10", {"42000", "29700"}, Attr("TRMR", "200")},
        {"rounded to whole units", "On", "0", {"29700 41950"}, Attr("TRMR", "210")},
        {"trim of exactly 0", "On", "210", {"29700 42000"}, ""},
        {"trim below 0", "On", "300", {"29700 42000"}, ""},
        {"no trim width", "On", nullptr, {"29700 42000"}, ""},
        {"no dimension", "On", "10", {}, ""},
        {"one number only", "On", "10", {"42000"}, ""},
        {"not a number", "On", "10", {"29700 wide"}, ""},
        // Beyond what a dimension can hold: unreadable, not a wrapped trim.
        {"dimension out of range", "On", "0", {"1 99999999999"}, ""},
        {"Off", "Off", "10", {"29700 42000"}, Attr("TRMR", "0")},
        {"unreadable BookletTrim", nullptr, "10", {"29700 42000"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        // The standard size is read from the feature its option names.
        Apply(manager, {{"StandardPaperSize", "BookletSize"}, {"BookletSize", "A3"}});
        // A null pointer leaves the feature out of the manager, which is how a row stands for a
        // setting that cannot be read.
        if (c.trim != nullptr) manager.AddFeature("BookletTrim", {}, c.trim);
        if (c.trimWidth != nullptr) manager.AddFeature("TrimWidth", {}, c.trimWidth);
        // The lookup goes from StandardPaperSize to BookletSize, from there to the option A3, and
        // ends at the PaperDimension of A3 under PaperSize. Both numbers may sit in one string or
        // in two, and the longer side may come first or last.
        if (!c.dimension.empty())
            manager.SetOptionAttribute("PaperSize", "A3", "PaperDimension", c.dimension);
        CJobInfoBlock block;
        CJclItem_TRMR item(&manager, &block);
        EXPECT_EQ(Plain(item.MakeLine(kPdlPostScript)), c.expected);
    }
}

// Weaker to Stronger map to LEVEL1 to LEVEL5 and count when SquareFold is On; Off writes OFF even
// with Strong set. On with a missing or unlisted strength writes nothing, so no default level is
// assumed. Unlike duplex, this item also writes on PostScript.
TEST(JclFinishingItems, SquareFold) {
    RunCases<CJclItem_SQFD>({
        {"off", {{"SquareFold", "Off"}, {"Strength", "Strong"}}, Attr("SQFD", "OFF")},
        {"stronger", {{"SquareFold", "On"}, {"Strength", "Stronger"}}, Attr("SQFD", "LEVEL5")},
        {"strong", {{"SquareFold", "On"}, {"Strength", "Strong"}}, Attr("SQFD", "LEVEL4")},
        {"normal", {{"SquareFold", "On"}, {"Strength", "Normal"}}, Attr("SQFD", "LEVEL3")},
        {"weak", {{"SquareFold", "On"}, {"Strength", "Weak"}}, Attr("SQFD", "LEVEL2")},
        {"weaker on PostScript",
         {{"SquareFold", "On"}, {"Strength", "Weaker"}},
         Attr("SQFD", "LEVEL1"),
         kPdlPostScript},
        {"other strength", {{"SquareFold", "On"}, {"Strength", "Medium"}}, ""},
        {"no strength", {{"SquareFold", "On"}}, ""},
        {"unreadable", {{"Strength", "Strong"}}, ""},
        {"form", {{"SquareFold", "Off"}}, "", kPdlPclXl, "Form"},
    });
}

// Portrait without a feed direction gives LEF, and landscape under RL gives SEF. TB swaps the two,
// so portrait becomes SEF and landscape LEF. The orientation is required: without it nothing is
// written, even when pfsst_FeedDirection is set.
TEST(JclFinishingItems, BypassFeedDirection) {
    RunCases<CJclItem_PAPERDIRECTION>({
        {"default direction, portrait",
         {{"BypassFeedOrientation", "Portrait"}},
         Set("PAPERDIRECTION", "LEF")},
        {"RL, landscape",
         {{"pfsst_FeedDirection", "RL"}, {"BypassFeedOrientation", "Landscape"}},
         Set("PAPERDIRECTION", "SEF")},
        {"TB, portrait",
         {{"pfsst_FeedDirection", "TB"}, {"BypassFeedOrientation", "Portrait"}},
         Set("PAPERDIRECTION", "SEF")},
        {"TB, landscape",
         {{"pfsst_FeedDirection", "TB"}, {"BypassFeedOrientation", "Landscape"}},
         Set("PAPERDIRECTION", "LEF")},
        {"other orientation", {{"BypassFeedOrientation", "Auto"}}, ""},
        {"unreadable orientation", {{"pfsst_FeedDirection", "LR"}}, ""},
        {"PostScript", {{"BypassFeedOrientation", "Portrait"}}, "", kPdlPostScript},
    });
}

// TabMarginShift is decided before SubstituteTray: Shift gives SMH where Printer alone would give
// AUTO, and NoShift lets SubstituteTray decide. EqualNearest and Larger have no value of their own
// and write no line rather than borrowing NEAR2 or BIG1.
TEST(JclFinishingItems, TraySubstitution) {
    RunCases<CJclItem_SPSE>({
        {"tab margin shift wins",
         {{"TabMarginShift", "Shift"}, {"SubstituteTray", "Printer"}},
         Attr("SPSE", "SMH")},
        {"no shift, printer",
         {{"TabMarginShift", "NoShift"}, {"SubstituteTray", "Printer"}},
         Attr("SPSE", "AUTO")},
        {"display", {{"SubstituteTray", "Display"}}, Attr("SPSE", "OFF")},
        {"bypass", {{"SubstituteTray", "BypassTray"}}, Attr("SPSE", "SMH")},
        {"nearest", {{"SubstituteTray", "Nearest"}}, Attr("SPSE", "NEAR2")},
        {"equal or larger", {{"SubstituteTray", "EqualLarger"}}, Attr("SPSE", "BIG1")},
        {"equal or nearest", {{"SubstituteTray", "EqualNearest"}}, ""},
        {"larger", {{"SubstituteTray", "Larger"}}, ""},
        {"unreadable", {}, ""},
    });
}

// The language picks the settings that count. GWL goes by OHPInsertEnabled and OHPInsertPrint and
// ignores SeparatorOptions, which is what PCL XL goes by; both take the feeder from OHPPaperTray.
// Under GWL, three copies switch slip sheets off even with a blank insert enabled.
TEST(JclFinishingItems, SlipSheets) {
    const std::string blank = Set("SLIPSHEET", "BLANK");
    // The feeder is a second line that can be absent on its own. Tray5, or no OHPPaperTray at all,
    // still leaves SLIPSHEET=BLANK in place.
    RunCases<CJclItem_SLIPSHEET>({
        {"three copies",
         {{"Copies", "3"}, {"OHPInsertEnabled", "On"}, {"OHPInsertPrint", "Blank"}},
         Set("SLIPSHEET", "OFF"),
         kPdlGwl},
        {"GWL off",
         {{"Copies", "1"}, {"OHPInsertEnabled", "Off"}},
         Set("SLIPSHEET", "OFF"),
         kPdlGwl},
        {"GWL blank from tray 3HC",
         {{"OHPInsertEnabled", "On"}, {"OHPInsertPrint", "Blank"}, {"OHPPaperTray", "Tray3HC"}},
         blank + Set("SLIPSHEETFEEDER", "TRAY3"),
         kPdlGwl},
        {"GWL printed from bypass",
         {{"OHPInsertEnabled", "On"}, {"OHPInsertPrint", "Printed"}, {"OHPPaperTray", "Bypass"}},
         Set("SLIPSHEET", "COPY") + Set("SLIPSHEETFEEDER", "SMH"),
         kPdlGwl},
        {"GWL other print", {{"OHPInsertEnabled", "On"}, {"OHPInsertPrint", "Other"}}, "", kPdlGwl},
        {"GWL unreadable print", {{"OHPInsertEnabled", "On"}}, "", kPdlGwl},
        {"GWL other enabled", {{"OHPInsertEnabled", "Auto"}}, "", kPdlGwl},
        {"GWL ignores PCL XL setting", {{"SeparatorOptions", "None"}}, "", kPdlGwl},
        {"PCL XL none", {{"SeparatorOptions", "None"}}, Set("SLIPSHEET", "OFF")},
        {"PCL XL blank, tray without feeder value",
         {{"SeparatorOptions", "Blank"}, {"OHPPaperTray", "Tray5"}},
         blank},
        {"PCL XL printed, tray 6A3HCF31",
         {{"SeparatorOptions", "Printed"}, {"OHPPaperTray", "Tray6A3HCF31"}},
         Set("SLIPSHEET", "COPY") + Set("SLIPSHEETFEEDER", "TRAY6")},
        {"PCL XL blank, auto",
         {{"SeparatorOptions", "Blank"}, {"OHPPaperTray", "Auto"}},
         blank + Set("SLIPSHEETFEEDER", "AUTO")},
        {"PCL XL blank, no tray", {{"SeparatorOptions", "Blank"}}, blank},
        {"PCL XL unreadable", {}, ""},
        {"PostScript", {{"Copies", "3"}}, "", kPdlPostScript},
    });
}

// Several option names share one feeder value: Tray4HC gives TRAY4 just as Tray4 does. A null
// value means that no feeder line is expected; tray1 gets none because the names are compared with
// case.
TEST(JclFinishingItems, SlipSheetFeederTrays) {
    const std::pair<const char*, const char*> trays[] = {
        {"Tray1", "TRAY1"},        {"Tray2", "TRAY2"}, {"Tray3", "TRAY3"},   {"Tray4", "TRAY4"},
        {"Tray4HC", "TRAY4"},      {"Tray6", "TRAY6"}, {"Tray6A3", "TRAY6"}, {"Tray6HCF2", "TRAY6"},
        {"Tray6A3HCF35", "TRAY6"}, {"Tray7", "TRAY7"}, {"Tray7A3", "TRAY7"}, {"tray1", nullptr},
    };
    for (const auto& [tray, value] : trays) {
        SCOPED_TRACE(tray);
        EXPECT_EQ(
            RunItem<CJclItem_SLIPSHEET>({{"SeparatorOptions", "Blank"}, {"OHPPaperTray", tray}}),
            Set("SLIPSHEET", "BLANK") + (value ? Set("SLIPSHEETFEEDER", value) : ""));
    }
}

// The mapping differs from the slip sheet feeder: Tray5 has a value here, while Bypass has none
// although it feeds slip sheets as SMH. NoSeparators writes an explicit NONE, whereas an unknown
// or unset option writes no line.
TEST(JclFinishingItems, SeparatorSheets) {
    const std::pair<const char*, const char*> separators[] = {
        {"NoSeparators", "NONE"},    {"Tray1", "INTRAY1"},     {"Tray2", "INTRAY2"},
        {"Tray3", "INTRAY3"},        {"Tray3HC", "INTRAY3"},   {"Tray4", "INTRAY4"},
        {"Tray4HC", "INTRAY4"},      {"Tray5", "INTRAY5"},     {"Tray6", "INTRAY6"},
        {"Tray6A3", "INTRAY6"},      {"Tray6HCF2", "INTRAY6"}, {"Tray6A3HCF35", "INTRAY6"},
        {"Tray6A3HCF31", "INTRAY6"}, {"Tray7", "INTRAY7"},     {"Tray7A3", "INTRAY7"},
        {"Tray8", "INTRAY8"},        {"Bypass", nullptr},      {"Tray9", nullptr},
    };
    for (const auto& [option, value] : separators) {
        SCOPED_TRACE(option);
        EXPECT_EQ(RunItem<CJclItem_SPRT>({{"Separators", option}}),
                  value ? Attr("SPRT", value) : "");
    }
    EXPECT_EQ(RunItem<CJclItem_SPRT>({}), "");
    EXPECT_EQ(RunItem<CJclItem_SPRT>({{"Separators", "Tray1"}}, kPdlPostScript), "");
}

TEST(JclFinishingItems, TheMakerPlacesTheItemsInItsOrder) {
    TestMachine machine;
    const struct {
        const char* kind;
        std::vector<std::string> lines;  // in header order
    } cases[] = {
        {"PCL",
         {"@PJL SET DUPLEX=OFF\n", "@PJL SET JOBATTR=\"@SPSE=AUTO\"\n",
          "@PJL SET JOBATTR=\"@BANR=OFF\"\n", "@PJL SET JOBATTR=\"@BKTP=4\"\n",
          "@PJL SET JOBATTR=\"@SPRT=INTRAY2\"\n", "@PJL SET COPIES=2\n", "@PJL SET QTY=1\n",
          "@PJL SET JOBATTR=\"@SQFD=OFF\"\n", "@PJL SET JOBOFFSET=OFF\n",
          "@PJL SET SLIPSHEET=OFF\n"}},
        {"PS",
         {"@PJL SET JOBATTR=\"@BANR=OFF\"\r\n", "@PJL SET JOBOFFSET=OFF\r\n",
          "@PJL SET JOBATTR=\"@OCSN=0\"\r\n", "@PJL SET JOBATTR=\"@SQFD=OFF\"\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeManager manager;
        // Both kinds get the same settings, so differences between the two headers come from the
        // maker's sequence and the items' own language rules. OffsetStacking is not set, yet
        // JOBOFFSET=OFF is expected, because the folding option forces offset off. In the PCL
        // header the same option also brings in BKTP, with the 4 held in extra.
        Apply(manager, {{"PDLKind", c.kind},
                        {"Duplex", "None"},
                        {"SubstituteTray", "Printer"},
                        {"FoldingType", "BiFoldMutiple"},
                        {"Separators", "Tray2"},
                        {"Copies", "2"},
                        {"PJLCollate", "Off"},
                        {"BannerSheet", "None"},
                        {"SquareFold", "Off"}});
        CJobInfoBlock block;
        block.SetString(kJobItemUserName, "");
        LONG extra = 4;
        CJclMaker maker(&manager, &block, &extra);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        // Starting at 0 lets the first line stand anywhere. After that a line must not come before
        // the one listed ahead of it, though other lines may stand between them.
        size_t previous = 0;
        for (const std::string& line : c.lines) {
            const size_t at = out.find(line);
            ASSERT_NE(at, std::string::npos) << line << " in\n" << out;
            EXPECT_GE(at, previous) << line << " in\n" << out;
            previous = at;
        }
        // Duplex belongs to the PCL XL and GWL sequence only.
        if (std::string(c.kind) == "PS") {
            EXPECT_EQ(out.find("@PJL SET DUPLEX"), std::string::npos);
        }
    }
}
