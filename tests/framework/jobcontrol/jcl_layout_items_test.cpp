/*
 * Checks the header lines of the layout and finishing items: booklets, folding, output face, pages
 * per sheet, tabs, interposer, image extension and tray switching. Lines builds a manager and a
 * job block from the options and a Job, creates one item and returns its text, and Attr builds the
 * line to compare it with. Most cases are table rows in which an empty value means no line. The
 * items do not share one rule on when to write: several are silent in PostScript or in fax and
 * form jobs, while others write there, so the tests check these limits separately.
 */
#include "framework/jobcontrol/header_items/jcl_layout_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// With a null job type the item stays unset in the block, and the items then write as for a normal
// print job. Job{kPdlGwl} is therefore a print job in that language.
struct Job {
    LONG kind = kPdlPclXl;
    const char* jobType = nullptr;
    DWORD pagesPerSheet = 0;  // item 8, 0 leaves it unset
};

// The manager and the block are declared before the item and so outlive it, as it works through
// pointers to both. A feature missing from the options is unreadable for the item.
template <typename Item>
std::string Lines(const Options& options, const Job& job = {}) {
    FakeManager manager;
    for (const auto& [feature, option] : options) manager.AddFeature(feature, {}, option);
    CJobInfoBlock block;
    if (job.jobType != nullptr) block.SetString(kJobItemJobType, job.jobType);
    if (job.pagesPerSheet != 0)
        block.SetInt16(kJobItemPagesPerSheet, static_cast<WORD>(job.pagesPerSheet));
    Item item(&manager, &block);
    return item.MakeLine(job.kind);
}

// The attribute line, "" when `value` is empty.
std::string Attr(const char* code, const std::string& value, LONG kind = kPdlPclXl) {
    // The tables use an empty value for no line, so it must give empty text here and not an
    // attribute without a value.
    if (value.empty()) return "";
    return "@PJL SET JOBATTR=\"@" + std::string(code) + "=" + value + "\"" +
           (kind == kPdlPostScript ? "\r\n" : "\n");
}

struct Case {
    const char* what;
    Options options;
    const char* expected;  // the value, "" for no line
};

}  // namespace

// BKLT names the kind of division, BKDN the number of sheets and BKSG the binding side. A missing
// PageLayout counts as a booklet, but Normal, or BookletFinishing Off, makes BKLT write OFF and
// silences the other two. With AutoSubsets the number is the part after the last underscore, so
// Max_Sheets_25 gives 25; with CustomSubsets it is SheetsPerSubsets. A number that cannot be used
// costs the BKDN line and leaves the other two as they are.
TEST(JclLayoutItems, BookletItems) {
    TestMachine machine;
    const struct {
        const char* what;
        Options options;
        const char* bklt;
        const char* bkdn;
        const char* bksg;
    } cases[] = {
        {"no layout feature is a booklet",
         {{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "MaxSheets_10"}, {"BindEdge", "LeftTop"}},
         "AUTODIVIDE",
         "10",
         "LEFT"},
        {"normal layout",
         {{"PageLayout", "Normal"},
          {"Divide", "AutoSubsets"},
          {"MaxBookletNumber", "Max_10"},
          {"BindEdge", "LeftTop"}},
         "OFF",
         "",
         ""},
        {"finishing off",
         {{"PageLayout", "Booklet"},
          {"BookletFinishing", "Off"},
          {"Divide", "NoSubsets"},
          {"BindEdge", "LeftTop"}},
         "OFF",
         "",
         ""},
        {"no subsets",
         {{"PageLayout", "Booklet"},
          {"BookletFinishing", "On"},
          {"Divide", "NoSubsets"},
          {"BindEdge", "RightBottom"}},
         "NONEDIVIDE",
         "",
         "RIGHT"},
        {"last underscore counts",
         {{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Max_Sheets_25"}},
         "AUTODIVIDE",
         "25",
         ""},
        {"keyword without underscore",
         {{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Ten"}},
         "AUTODIVIDE",
         "",
         ""},
        {"no number", {{"Divide", "AutoSubsets"}}, "AUTODIVIDE", "", ""},
        // A line break in the keyword would start a command of its own.
        {"line break in the keyword",
         {{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Max_1\n@PJL RESET"}},
         "AUTODIVIDE",
         "",
         ""},
        {"custom subsets",
         {{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "15"}, {"BindEdge", "Center"}},
         "MANUALDIVIDE",
         "15",
         ""},
        {"custom, two digits at most",
         {{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "99"}},
         "MANUALDIVIDE",
         "99",
         ""},
        // The device field holds two digits: a cut "10" for 100 would
        // name another size, so no line is written.
        {"custom, three digits",
         {{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "100"}},
         "MANUALDIVIDE",
         "",
         ""},
        {"custom, negative",
         {{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "-1"}},
         "MANUALDIVIDE",
         "",
         ""},
        {"custom, no number", {{"Divide", "CustomSubsets"}}, "MANUALDIVIDE", "", ""},
        {"unknown divide", {{"Divide", "Halves"}, {"BindEdge", "LeftTop"}}, "", "", "LEFT"},
        {"no divide", {{"BindEdge", "LeftTop"}}, "", "", "LEFT"},
    };
    // The three items run on the same options but are built separately, so a row shows that they
    // agree on whether the job is a booklet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_BKLT>(c.options), Attr("BKLT", c.bklt));
        EXPECT_EQ(Lines<CJclItem_BKDN>(c.options), Attr("BKDN", c.bkdn));
        EXPECT_EQ(Lines<CJclItem_BKSG>(c.options), Attr("BKSG", c.bksg));
    }
}

// The three jobs are shut out for different reasons: the first by its language, the other two by
// their job type. The secure print job at the end uses the same options and gets a line from each
// item, so the options are not what keeps the lines out.
TEST(JclLayoutItems, PrintJobItemsStayOffOtherJobs) {
    TestMachine machine;
    const Options options = {{"PageLayout", "Normal"},
                             {"FoldingType", "Off"},
                             {"InterposerPaperType", "Others"},
                             {"InputBin", "Auto"}};
    for (const Job& job : {Job{kPdlPostScript}, Job{kPdlGwl, "Fax"}, Job{kPdlPclXl, "Form"}}) {
        // The kind is enough to name the failing job, since the three jobs use three different
        // kinds.
        SCOPED_TRACE(job.kind);
        EXPECT_EQ(Lines<CJclItem_BKLT>(options, job), "");
        EXPECT_EQ(Lines<CJclItem_FOLD>(options, job), "");
        EXPECT_EQ(Lines<CJclItem_TABD>(options, job), "");
        EXPECT_EQ(Lines<CJclItem_TRCH>(options, job), "");
    }
    const Job secure{kPdlGwl, "SecurePrint"};
    EXPECT_EQ(Lines<CJclItem_BKLT>(options, secure), Attr("BKLT", "OFF"));
    EXPECT_EQ(Lines<CJclItem_FOLD>(options, secure), Attr("FOLD", "OFF"));
    EXPECT_EQ(Lines<CJclItem_TABD>(options, secure), Attr("TABD", "OFF"));
    EXPECT_EQ(Lines<CJclItem_TRCH>(options, secure), Attr("TRCH", "ON"));
}

// The half-sheet z-fold is tried first and wins over FoldingType when it is On with LeftBind or
// RightBind. With another orientation or none, the item falls through to FoldingType, so TopBind
// with CTriFoldSingleInside gives LETTERCFOLDINSIDE. Keywords are matched letter by letter:
// BiFoldMutiple gives a line and BiFoldMultiple gives none. Different keywords can share a value,
// as BiFoldMutiple and BiFoldAndStapleMultiple do.
TEST(JclLayoutItems, Folding) {
    TestMachine machine;
    const Case cases[] = {
        {"z-fold left",
         {{"ZFoldHalfSheet", "On"},
          {"ZFoldHalfSheetOrientation", "LeftBind"},
          {"FoldingType", "Off"}},
         "ZFOLDLEFT"},
        {"z-fold right",
         {{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "RightBind"}},
         "ZFOLDRIGHT"},
        {"z-fold, other orientation falls through",
         {{"ZFoldHalfSheet", "On"},
          {"ZFoldHalfSheetOrientation", "TopBind"},
          {"FoldingType", "CTriFoldSingleInside"}},
         "LETTERCFOLDINSIDE"},
        {"z-fold off",
         {{"ZFoldHalfSheet", "Off"},
          {"ZFoldHalfSheetOrientation", "LeftBind"},
          {"FoldingType", "BiFoldSingleInside"}},
         "BIFOLDINSIDE"},
        {"z-fold without orientation",
         {{"ZFoldHalfSheet", "On"}, {"FoldingType", "BiFoldSingleOutside"}},
         "BIFOLDOUTSIDE"},
        {"bi-fold multiple", {{"FoldingType", "BiFoldMutiple"}}, "BIFOLDMULTIOUTSIDE"},
        {"bi-fold and staple", {{"FoldingType", "BiFoldAndStapleMultiple"}}, "BIFOLDMULTIOUTSIDE"},
        {"c outside", {{"FoldingType", "CTriFoldSingleOutside"}}, "LETTERCFOLDOUTSIDE"},
        {"z inside", {{"FoldingType", "ZTriFoldSingleInside"}}, "LETTERZFOLDINSIDE"},
        {"z outside", {{"FoldingType", "ZTriFoldSingleOutside"}}, "LETTERZFOLDOUTSIDE"},
        {"unknown", {{"FoldingType", "BiFoldMultiple"}}, ""},
        {"unreadable", {{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "TopBind"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_FOLD>(c.options), Attr("FOLD", c.expected));
    }
}

// A named face is translated directly. Auto gives OFF unless coil punching meets tab or coated
// paper, which gives UP: CoilPunch with Tab2 is UP, with Plain it is OFF. A paper type can also
// count as tab or coated through an SP_CNST_PaperType option set to True, so Plain becomes UP with
// the coated one, and the tab one works even without a paper type.
TEST(JclLayoutItems, OutputFace) {
    TestMachine machine;
    const struct {
        const char* what;
        Options options;
        LONG kind;
        const char* expected;
    } cases[] = {
        {"face up", {{"OutputOption", "FaceUp"}}, kPdlPclXl, "UP"},
        {"face down", {{"OutputOption", "FaceDown"}}, kPdlPostScript, "DOWN"},
        {"up reverse", {{"OutputOption", "FaceUpReverse"}}, kPdlGwl, "UP_REVERSE"},
        {"down reverse", {{"OutputOption", "FaceDownReverse"}}, kPdlGwl, "DOWN_REVERSE"},
        {"unknown", {{"OutputOption", "Sideways"}}, kPdlGwl, ""},
        {"unreadable", {}, kPdlGwl, ""},
        {"auto without punching",
         {{"OutputOption", "Auto"}, {"PaperType", "Tab2"}},
         kPdlGwl,
         "OFF"},
        {"auto, other punching",
         {{"OutputOption", "Auto"}, {"PunchHoleInMenu", "2Holes"}, {"PaperType", "Tab2"}},
         kPdlGwl,
         "OFF"},
        {"auto, coil on tab stock, PostScript",
         {{"OutputOption", "Auto"}, {"PunchHoleInMenu", "CoilPunch"}, {"PaperType", "Tab2"}},
         kPdlPostScript,
         "UP"},
        {"auto, coil tab on coated",
         {{"OutputOption", "Auto"}, {"PunchHoleInMenu", "CoilPunchTab"}, {"PaperType", "Coated1B"}},
         kPdlPclXl,
         "UP"},
        {"auto, coil on plain",
         {{"OutputOption", "Auto"}, {"PunchHoleInMenu", "CoilPunch"}, {"PaperType", "Plain"}},
         kPdlPclXl,
         "OFF"},
        {"auto, coil, plain coated rule",
         {{"OutputOption", "Auto"},
          {"PunchHoleInMenu", "CoilPunch"},
          {"PaperType", "Plain"},
          {"SP_CNST_PaperType_Coated", "True"}},
         kPdlPclXl,
         "UP"},
        {"auto, coil, tab rule",
         {{"OutputOption", "Auto"},
          {"PunchHoleInMenu", "CoilPunch"},
          {"SP_CNST_PaperType_Tab", "True"}},
         kPdlGwl,
         "UP"},
        {"auto, bypass tab",
         {{"OutputOption", "Auto"},
          {"PunchHoleInMenu", "CoilPunch"},
          {"InputBin", "Bypass"},
          {"BypassPaperType", "Tab4"},
          {"PaperType", "Plain"}},
         kPdlGwl,
         "UP"},
        // From the bypass tray only tab stock counts, not the job's coated paper.
        {"auto, bypass coated",
         {{"OutputOption", "Auto"},
          {"PunchHoleInMenu", "CoilPunch"},
          {"InputBin", "Bypass"},
          {"BypassPaperType", "Coated1"},
          {"PaperType", "Tab1"}},
         kPdlGwl,
         "OFF"},
        // PostScript reads the job paper type even from the bypass tray.
        {"auto, bypass on PostScript",
         {{"OutputOption", "Auto"},
          {"PunchHoleInMenu", "CoilPunch"},
          {"InputBin", "Bypass"},
          {"BypassPaperType", "Plain"},
          {"PaperType", "Coated1A"}},
         kPdlPostScript,
         "UP"},
    };
    // This item writes in the three languages, so the kind goes to Attr as well, because
    // PostScript lines end in CR LF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_FACE>(c.options, Job{c.kind}), Attr("FACE", c.expected, c.kind));
    }
    // Fax and form jobs get no face line in either language tried, while a job saved to a mailbox
    // is treated as a print job.
    const Options up = {{"OutputOption", "FaceUp"}};
    EXPECT_EQ(Lines<CJclItem_FACE>(up, Job{kPdlPclXl, "Fax"}), "");
    EXPECT_EQ(Lines<CJclItem_FACE>(up, Job{kPdlPostScript, "Form"}), "");
    EXPECT_EQ(Lines<CJclItem_FACE>(up, Job{kPdlPclXl, "SaveToMailBox"}), Attr("FACE", "UP"));
}

// The page count comes from the job block: unset or 1 gives a plain 1, and 4 gives N4. A poster
// replaces it with the number of pieces, so 3x3 gives P9, and both 1x4 and 2x2 give P4. When the
// pieces are unknown or unreadable there is no line, even with a page count of 4, because the item
// does not fall back to it. PostScript ignores the poster and counts pages. Fax and form jobs get
// the line too.
TEST(JclLayoutItems, PagesPerSheetAndPoster) {
    TestMachine machine;
    const struct {
        const char* what;
        Options options;
        Job job;
        const char* expected;
    } cases[] = {
        {"never set", {}, {}, "1"},
        {"one page", {}, {kPdlPclXl, nullptr, 1}, "1"},
        {"four pages", {}, {kPdlPclXl, nullptr, 4}, "N4"},
        {"sixteen pages", {{"PageLayout", "Normal"}}, {kPdlGwl, nullptr, 16}, "N16"},
        {"fax job too", {}, {kPdlGwl, "Fax", 2}, "N2"},
        {"form job too", {}, {kPdlGwl, "Form"}, "1"},
        {"poster 1x2",
         {{"PageLayout", "Poster"}, {"PosterMode", "1x2"}},
         {kPdlPclXl, nullptr, 4},
         "P2"},
        {"poster 1x3", {{"PageLayout", "Poster"}, {"PosterMode", "1x3"}}, {}, "P3"},
        {"poster 1x4", {{"PageLayout", "Poster"}, {"PosterMode", "1x4"}}, {}, "P4"},
        {"poster 2x2", {{"PageLayout", "Poster"}, {"PosterMode", "2x2"}}, {}, "P4"},
        {"poster 3x3", {{"PageLayout", "Poster"}, {"PosterMode", "3x3"}}, {}, "P9"},
        {"poster 4x4", {{"PageLayout", "Poster"}, {"PosterMode", "4x4"}}, {kPdlGwl}, "P16"},
        {"poster, unknown pieces",
         {{"PageLayout", "Poster"}, {"PosterMode", "5x5"}},
         {kPdlPclXl, nullptr, 4},
         ""},
        {"poster, no pieces", {{"PageLayout", "Poster"}}, {kPdlPclXl, nullptr, 4}, ""},
        {"poster on PostScript counts pages",
         {{"PageLayout", "Poster"}, {"PosterMode", "2x2"}},
         {kPdlPostScript, nullptr, 6},
         "N6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_NLPP>(c.options, c.job), Attr("NLPP", c.expected, c.job.kind));
    }
}

// NoShift gives OFF without needing a value. For Shift the number at the start of the value is
// taken: 12mm gives 12, mm12 has no leading number and gives 0, and a number too large for an int
// becomes 2147483647. A missing value gives no line, which keeps it apart from a shift of 0.
TEST(JclLayoutItems, TabsAndInterposer) {
    TestMachine machine;
    const Case tabs[] = {
        {"no shift", {{"TabMarginShift", "NoShift"}, {"TabMarginShiftValue", "12mm"}}, "OFF"},
        {"leading number", {{"TabMarginShift", "Shift"}, {"TabMarginShiftValue", "12mm"}}, "12"},
        {"no number", {{"TabMarginShift", "Shift"}, {"TabMarginShiftValue", "mm12"}}, "0"},
        {"beyond the int range",
         {{"TabMarginShift", "Shift"}, {"TabMarginShiftValue", "99999999999999999999"}},
         "2147483647"},
        {"no value", {{"TabMarginShift", "Shift"}}, ""},
        {"unreadable", {{"TabMarginShiftValue", "12"}}, ""},
    };
    for (const auto& c : tabs) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_TABS>(c.options, Job{kPdlPostScript}),
                  Attr("TABS", c.expected, kPdlPostScript));
    }
    // NoShift gives OFF in the PostScript print job above, so the job type alone keeps the line
    // out here.
    const Options shift = {{"TabMarginShift", "NoShift"}};
    EXPECT_EQ(Lines<CJclItem_TABS>(shift, Job{kPdlGwl, "Fax"}), "");
    EXPECT_EQ(Lines<CJclItem_TABS>(shift, Job{kPdlGwl, "Form"}), "");

    // The interposer item knows two paper types and has no default, so Plain gives no line rather
    // than OFF.
    const Case stock[] = {
        {"others", {{"InterposerPaperType", "Others"}}, "OFF"},
        {"tab stock", {{"InterposerPaperType", "TabStock"}}, "LEFT"},
        {"unknown", {{"InterposerPaperType", "Plain"}}, ""},
        {"unreadable", {}, ""},
    };
    for (const auto& c : stock) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_TABD>(c.options), Attr("TABD", c.expected));
    }
}

// Margins decides whenever it can be read: Wide is unknown and gives no line, although
// TabMarginShift NoShift would give STANDARD. TabMarginShift is consulted when Margins is
// unreadable, and there Shift gives EXTEND.
TEST(JclLayoutItems, ImageExtensionAndTraySwitch) {
    TestMachine machine;
    const Case extension[] = {
        {"standard", {{"Margins", "Standard"}, {"TabMarginShift", "Shift"}}, "STANDARD"},
        {"none extends", {{"Margins", "None"}}, "EXTEND"},
        {"other margins, no fallback", {{"Margins", "Wide"}, {"TabMarginShift", "NoShift"}}, ""},
        {"no margins, no shift", {{"TabMarginShift", "NoShift"}}, "STANDARD"},
        {"no margins, shift", {{"TabMarginShift", "Shift"}}, "EXTEND"},
        {"unreadable", {}, ""},
    };
    for (const auto& c : extension) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_IEXT>(c.options), Attr("IEXT", c.expected));
    }
    // Unlike the print items above, this one also writes in a fax job. A form job and PostScript
    // still keep it out.
    const Options none = {{"Margins", "None"}};
    EXPECT_EQ(Lines<CJclItem_IEXT>(none, Job{kPdlPclXl, "Fax"}), Attr("IEXT", "EXTEND"));
    EXPECT_EQ(Lines<CJclItem_IEXT>(none, Job{kPdlPclXl, "Form"}), "");
    EXPECT_EQ(Lines<CJclItem_IEXT>(none, Job{kPdlPostScript}), "");

    // The tray switch is ON for the automatic tray and OFF for a named one such as Tray1. An
    // unreadable tray gives no line, so it is not taken for OFF.
    EXPECT_EQ(Lines<CJclItem_TRCH>({{"InputBin", "Auto"}}), Attr("TRCH", "ON"));
    EXPECT_EQ(Lines<CJclItem_TRCH>({{"InputBin", "Tray1"}}), Attr("TRCH", "OFF"));
    EXPECT_EQ(Lines<CJclItem_TRCH>({}), "");
}
