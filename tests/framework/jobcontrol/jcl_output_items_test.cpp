/*
 * Runs the header items for paper colour, finishing, trays, toner, punching, output bins, copies
 * and banner sheets through tables of cases. A row gives a label, the option values the item can
 * read, the exact text expected and, where it matters, the page language and job type. RunCases
 * applies the rows to the item class named as its template argument. An empty expected text means
 * that the item must stay out of the header, which is a different result from writing OFF or NONE.
 */
#include "framework/jobcontrol/header_items/jcl_output_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using jctest::Attr;
using jctest::RunCases;
using jctest::Set;
using jctest::Settings;

// The colour is not a SET command but a quoted word inside three comment lines, from QLVbegin to
// QLVend, so the item has to deliver all three together.
std::string ColourBlock(const std::string& word) {
    return "@PJL COMMENT QLVbegin\n@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"" + word +
           "\";\n@PJL COMMENT QLVend\n";
}

}  // namespace

TEST(JclOutputItems, PaperColour) {
    // Most words pass unchanged, but Custom03 loses its zero and becomes Custom3, and Auto becomes
    // Unspecified. Custom06 and the lower-case "white" match nothing and give no block. PostScript
    // and fax jobs get none even for a valid colour.
    RunCases<CJclItem_PAPERCOLOR>({
        {"same word", {{"PaperColor", "Goldenrod"}}, ColourBlock("Goldenrod")},
        {"other", {{"PaperColor", "Other"}}, ColourBlock("Other")},
        {"custom 3", {{"PaperColor", "Custom03"}}, ColourBlock("Custom3"), kPdlGwl},
        {"custom 5", {{"PaperColor", "Custom05"}}, ColourBlock("Custom5")},
        {"auto", {{"PaperColor", "Auto"}}, ColourBlock("Unspecified")},
        {"custom 6", {{"PaperColor", "Custom06"}}, ""},
        {"case-sensitive", {{"PaperColor", "white"}}, ""},
        {"unreadable", {}, ""},
        {"PostScript", {{"PaperColor", "White"}}, "", kPdlPostScript},
        {"fax", {{"PaperColor", "White"}}, "", kPdlPclXl, "Fax"},
    });
}

TEST(JclOutputItems, Finisher) {
    // The Finisher option is decided first: None gives NONE even with Staple1 set, and an
    // unreadable one gives no line. With a finisher installed, one active setting among staple,
    // punch, fold and z-fold is enough for ON. Sub-options that cannot be read count as off, so
    // the result is then NONE rather than silence.
    RunCases<CJclItem_FINISH>({
        {"no finisher", {{"Finisher", "None"}, {"StapleInMenu", "Staple1"}}, Set("FINISH", "NONE")},
        {"all sub-options off",
         {{"Finisher", "Installed"},
          {"StapleInMenu", "Off"},
          {"PunchHoleInMenu", "None"},
          {"FoldingType", "Off"},
          {"ZFoldHalfSheet", "Off"}},
         Set("FINISH", "NONE")},
        {"sub-options unreadable", {{"Finisher", "Installed"}}, Set("FINISH", "NONE")},
        {"staple", {{"Finisher", "Installed"}, {"StapleInMenu", "Staple1"}}, Set("FINISH", "ON")},
        {"punch", {{"Finisher", "Installed"}, {"PunchHoleInMenu", "2Hole"}}, Set("FINISH", "ON")},
        {"fold", {{"Finisher", "Installed"}, {"FoldingType", "BiFold"}}, Set("FINISH", "ON")},
        {"z-fold", {{"Finisher", "Installed"}, {"ZFoldHalfSheet", "On"}}, Set("FINISH", "ON")},
        {"unreadable finisher", {{"StapleInMenu", "Staple1"}}, ""},
        {"form", {{"Finisher", "None"}}, "", kPdlPclXl, "Form"},
    });
}

TEST(JclOutputItems, SkipBlankPages) {
    // Just On gives ON; another readable value such as Auto falls to OFF, while an unreadable
    // option gives no line. Fax jobs keep the line, forms and PostScript drop it.
    RunCases<CJclItem_SBKP>({
        {"on", {{"SkipBlankPages", "On"}}, Attr("SBKP", "ON")},
        {"off", {{"SkipBlankPages", "Off"}}, Attr("SBKP", "OFF")},
        {"other", {{"SkipBlankPages", "Auto"}}, Attr("SBKP", "OFF")},
        {"fax job still", {{"SkipBlankPages", "On"}}, Attr("SBKP", "ON"), kPdlGwl, "Fax"},
        {"unreadable", {}, ""},
        {"form", {{"SkipBlankPages", "On"}}, "", kPdlPclXl, "Form"},
        {"PostScript", {{"SkipBlankPages", "On"}}, "", kPdlPostScript},
    });
}

TEST(JclOutputItems, InputTrayForPaperType) {
    // The line is meant for a device of type Printer, so the rows share this setting; the MFP row
    // spells out its own settings to show that the same tray then gives nothing.
    const Settings printer = {{"pfsst_DeviceType", "Printer"}};
    auto with = [&](Settings more) {
        // The row's list arrives as a copy, so putting the shared setting in front of it leaves
        // the common list unchanged for the next row.
        more.insert(more.begin(), printer.begin(), printer.end());
        return more;
    };
    // The tray name is cut down to its number, so Tray6A3HCF35 becomes INTRAY6. Tray5 and Auto
    // have no counterpart and give no line. Paper type None suppresses the line, but a paper type
    // that cannot be read does not.
    RunCases<CJclItem_INPT>({
        {"tray 2", with({{"PaperType", "Plain"}, {"InputBin", "Tray2"}}), Attr("INPT", "INTRAY2")},
        {"paper type None", with({{"PaperType", "None"}, {"InputBin", "Tray2"}}), ""},
        {"paper type unreadable", with({{"InputBin", "Tray2"}}), Attr("INPT", "INTRAY2")},
        {"tray 3HC", with({{"InputBin", "Tray3HC"}}), Attr("INPT", "INTRAY3")},
        {"tray 4HC", with({{"InputBin", "Tray4HC"}}), Attr("INPT", "INTRAY4")},
        {"tray 6A3HCF35", with({{"InputBin", "Tray6A3HCF35"}}), Attr("INPT", "INTRAY6")},
        {"tray 7A3", with({{"InputBin", "Tray7A3"}}), Attr("INPT", "INTRAY7")},
        {"tray 1", with({{"InputBin", "Tray1"}}), Attr("INPT", "INTRAY1")},
        {"tray 5", with({{"InputBin", "Tray5"}}), ""},
        {"auto", with({{"InputBin", "Auto"}}), ""},
        {"unreadable bin", printer, ""},
        {"multi-function device", {{"pfsst_DeviceType", "MFP"}, {"InputBin", "Tray2"}}, ""},
        {"PostScript", with({{"InputBin", "Tray2"}}), "", kPdlPostScript},
    });
}

TEST(JclOutputItems, TonerSave) {
    // The three lighter grades map to MODE1 to MODE3 in rising order of lightness. An unknown word
    // gives no line here, whereas the blank-page item above turns it into OFF.
    RunCases<CJclItem_ECONOMODE>({
        {"on", {{"TonerSave", "On"}}, Set("ECONOMODE", "ON")},
        {"off", {{"TonerSave", "Off"}}, Set("ECONOMODE", "OFF")},
        {"light", {{"TonerSave", "Light"}}, Set("ECONOMODE", "MODE1")},
        {"lighter", {{"TonerSave", "Lighter"}}, Set("ECONOMODE", "MODE2")},
        {"lightest", {{"TonerSave", "Lightest"}}, Set("ECONOMODE", "MODE3")},
        {"other", {{"TonerSave", "Dark"}}, ""},
        {"unreadable", {}, ""},
    });
}

TEST(JclOutputItems, PunchPosition) {
    // Both values are needed to reach the mixed-size rules: without mixed sizes the page size is
    // ignored, and without punching the answer is NONE before any side is worked out.
    const Settings mixed = {{"EnableMixSizePrint", "True"}, {"PunchHoleInMenu", "2Hole"}};
    auto with = [&](Settings more) {
        more.insert(more.begin(), mixed.begin(), mixed.end());
        return more;
    };
    // Without mixed sizes the letter after "P_" in 2Staple picks the side, so P_R_L_B gives RIGHT
    // and P_X gives no line. With mixed sizes B4 and 8KAI_GCO always punch LEFT; the B4 row would
    // give TOP by its orientation or its edge. For A4, portrait gives TOP and landscape BOTTOM,
    // but landscape with the second pattern and FitToOrientation On gives TOP. If the page size or
    // the orientation is missing, the choice falls back to the edge letter.
    RunCases<CJclItem_PUNCH>({
        {"edge left", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_L_L_T"}}, Set("PUNCH", "LEFT")},
        {"edge top", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_T_L_R"}}, Set("PUNCH", "TOP")},
        {"edge bottom",
         {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_B_L_L"}},
         Set("PUNCH", "BOTTOM")},
        {"edge right",
         {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_R_L_B"}},
         Set("PUNCH", "RIGHT")},
        {"other edge", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_X"}}, ""},
        {"no edge", {{"PunchHoleInMenu", "2Hole"}}, ""},
        {"no punch", {{"PunchHoleInMenu", "None"}, {"2Staple", "P_L_L_T"}}, Set("PUNCH", "NONE")},
        {"unreadable punch", {{"2Staple", "P_L_L_T"}}, ""},
        {"mixed, no punch",
         {{"EnableMixSizePrint", "True"}, {"PunchHoleInMenu", "None"}},
         Set("PUNCH", "NONE")},
        {"mixed, B4 whatever the orientation",
         with({{"MixPageSize_RM", "B4"}, {"Orientation", "Portrait"}, {"2Staple", "P_T_L_R"}}),
         Set("PUNCH", "LEFT")},
        {"mixed, 8KAI_GCO", with({{"MixPageSize_RM", "8KAI_GCO"}}), Set("PUNCH", "LEFT")},
        {"mixed, second pattern fitted",
         with({{"MixPageSize_RM", "A4"},
               {"pfsst_MixSizeSettingPattern", "Second"},
               {"FitToOrientation", "On"},
               {"Orientation", "Landscape"}}),
         Set("PUNCH", "TOP")},
        {"mixed, landscape",
         with({{"MixPageSize_RM", "A4"},
               {"pfsst_MixSizeSettingPattern", "Second"},
               {"FitToOrientation", "Off"},
               {"Orientation", "Landscape"}}),
         Set("PUNCH", "BOTTOM")},
        {"mixed, portrait", with({{"MixPageSize_RM", "A4"}, {"Orientation", "Portrait"}}),
         Set("PUNCH", "TOP")},
        {"mixed, no orientation falls to the edge",
         with({{"MixPageSize_RM", "A4"}, {"2Staple", "P_R_L_B"}}), Set("PUNCH", "RIGHT")},
        {"mixed, no page size falls to the edge", with({{"2Staple", "P_B_L_L"}}),
         Set("PUNCH", "BOTTOM")},
        {"not mixed ignores the page size",
         {{"EnableMixSizePrint", "False"},
          {"PunchHoleInMenu", "2Hole"},
          {"MixPageSize_RM", "B4"},
          {"2Staple", "P_T_L_R"}},
         Set("PUNCH", "TOP")},
        {"PostScript", {{"PunchHoleInMenu", "None"}}, "", kPdlPostScript},
    });
}

TEST(JclOutputItems, PunchHoles) {
    // Both coil variants share the word COIL. For None the item is silent, while the punch
    // position item above writes NONE for the same option value.
    RunCases<CJclItem_PNHN>({
        {"two", {{"PunchHoleInMenu", "2Hole"}}, Attr("PNHN", "TWO")},
        {"three", {{"PunchHoleInMenu", "3Hole"}}, Attr("PNHN", "THREE")},
        {"four", {{"PunchHoleInMenu", "4Hole"}}, Attr("PNHN", "FOUR")},
        {"coil", {{"PunchHoleInMenu", "CoilPunch"}}, Attr("PNHN", "COIL")},
        {"coil tab", {{"PunchHoleInMenu", "CoilPunchTab"}}, Attr("PNHN", "COIL")},
        {"none", {{"PunchHoleInMenu", "None"}}, ""},
        {"unreadable", {}, ""},
    });
}

TEST(JclOutputItems, OutputBinAndPageOrder) {
    // One item writes two lines, the bin and the page order, and an unknown bin drops both.
    // INVERSE needs SIDETRAY together with BackToFront: the same order on MAINTRAY stays NORMAL,
    // and so does a side tray without a readable order. Bin names are matched whole, so OUTBIN10
    // and OUTBIN104 pass while OUTBIN11 and OUTBIN102 do not.
    RunCases<CJclItem_OUTBIN>({
        {"main tray",
         {{"PJLOutputBin", "MAINTRAY"}, {"PageOrder", "BackToFront"}},
         Set("OUTBIN", "MAINTRAY") + Attr("PODR", "NORMAL")},
        {"booklet tray",
         {{"PJLOutputBin", "BOOKLETTRAY"}},
         Set("OUTBIN", "BOOKLETTRAY") + Attr("PODR", "NORMAL")},
        {"bin 10",
         {{"PJLOutputBin", "OUTBIN10"}},
         Set("OUTBIN", "OUTBIN10") + Attr("PODR", "NORMAL")},
        {"bin 104",
         {{"PJLOutputBin", "OUTBIN104"}},
         Set("OUTBIN", "OUTBIN104") + Attr("PODR", "NORMAL")},
        {"bin 11", {{"PJLOutputBin", "OUTBIN11"}}, ""},
        {"bin 102", {{"PJLOutputBin", "OUTBIN102"}}, ""},
        {"side tray, back to front",
         {{"PJLOutputBin", "SIDETRAY"}, {"PageOrder", "BackToFront"}},
         Set("OUTBIN", "SIDETRAY") + Attr("PODR", "INVERSE")},
        {"side tray, front to back",
         {{"PJLOutputBin", "SIDETRAY"}, {"PageOrder", "FrontToBack"}},
         Set("OUTBIN", "SIDETRAY") + Attr("PODR", "NORMAL")},
        {"side tray, no order",
         {{"PJLOutputBin", "SIDETRAY"}},
         Set("OUTBIN", "SIDETRAY") + Attr("PODR", "NORMAL")},
        {"case-sensitive", {{"PJLOutputBin", "maintray"}}, ""},
        {"unreadable", {}, ""},
    });
}

TEST(JclOutputItems, CopiesAndCollation) {
    // The count goes to COPIES when PJLCollate is Off and to QTY when the device collates, and the
    // other line holds 1. Three copies thus give 3 and 1, or 1 and 3; with DeviceCollate False
    // both are 1. DeviceCollate is needed just when PJLCollate is On, so its absence matters there
    // and not in the first row. A count with a line break loses its own COPIES line, but QTY is
    // still written.
    RunCases<CJclItem_COPIES>({
        {"host collates",
         {{"Copies", "3"}, {"PJLCollate", "Off"}},
         Set("COPIES", "3") + Set("QTY", "1")},
        {"device collates",
         {{"Copies", "3"}, {"PJLCollate", "On"}, {"DeviceCollate", "True"}},
         Set("COPIES", "1") + Set("QTY", "3")},
        {"device does not collate",
         {{"Copies", "3"}, {"PJLCollate", "On"}, {"DeviceCollate", "False"}},
         Set("COPIES", "1") + Set("QTY", "1")},
        {"device collation unreadable", {{"Copies", "3"}, {"PJLCollate", "On"}}, ""},
        {"copies unreadable", {{"PJLCollate", "Off"}}, ""},
        {"collate unreadable", {{"Copies", "3"}}, ""},
        {"fax job still",
         {{"Copies", "2"}, {"PJLCollate", "Off"}},
         Set("COPIES", "2") + Set("QTY", "1"),
         kPdlGwl,
         "Fax"},
        {"form", {{"Copies", "2"}, {"PJLCollate", "Off"}}, "", kPdlPclXl, "Form"},
        {"PostScript", {{"Copies", "2"}, {"PJLCollate", "Off"}}, "", kPdlPostScript},
        // A count carrying a line break must not start a command of its own.
        {"line break in the count",
         {{"Copies", "3\n@PJL ENTER"}, {"PJLCollate", "Off"}},
         Set("QTY", "1")},
    });
}

TEST(JclOutputItems, BannerSheet) {
    // The job type is looked at before the option. Secure, delayed and mailbox jobs force OFF,
    // even where the option says Printer or cannot be read, and fax and form jobs get no line.
    // Other jobs translate the option: Printer becomes DEVICE, StartPage becomes START, None
    // becomes OFF, and EndPage has no counterpart. Unlike the copies and punch position items,
    // this one also writes for PostScript.
    RunCases<CJclItem_BANR>({
        {"secure print on PostScript",
         {{"BannerSheet", "Printer"}},
         Attr("BANR", "OFF"),
         kPdlPostScript,
         "SecurePrint"},
        {"delayed", {{"BannerSheet", "Printer"}}, Attr("BANR", "OFF"), kPdlPclXl, "DelayedPrint"},
        {"mailbox, option unreadable", {}, Attr("BANR", "OFF"), kPdlPclXl, "SaveToMailBox"},
        {"fax", {{"BannerSheet", "Printer"}}, "", kPdlPclXl, "Fax"},
        {"form", {{"BannerSheet", "Printer"}}, "", kPdlPclXl, "Form"},
        {"printer", {{"BannerSheet", "Printer"}}, Attr("BANR", "DEVICE"), kPdlPostScript},
        {"start page",
         {{"BannerSheet", "StartPage"}},
         Attr("BANR", "START"),
         kPdlPclXl,
         "SamplePrint"},
        {"none", {{"BannerSheet", "None"}}, Attr("BANR", "OFF")},
        {"other", {{"BannerSheet", "EndPage"}}, ""},
        {"unreadable", {}, ""},
    });
}
