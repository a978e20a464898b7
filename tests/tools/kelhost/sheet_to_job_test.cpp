// On the shipped sample, what a user chooses on the sheets reaches the job,
// across three processes: the first sets it through `kelhost ui --script`
// and OK, the second finds it in `kelhost settings` and the next
// `kelhost ui --show`, the third prints and finds it in the job.  One row a
// feature, grouped by the script that sets it; a row whose feature has no
// effect on the job says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/settings_table.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

struct Row {
    const char* tab;
    const char* feature;
    const char* option;    // as `kelhost settings` shows it
    const char* shown;     // a piece of the next sheet's --show; "" when none
    const char* inJob;     // a piece of the job's dump; "" when none
    const char* noEffect;  // why the job shows nothing, when inJob is ""
};

struct Group {
    const char* name;
    const char* script;
    const char* document;
    std::vector<Row> rows;
    // The device options `kelhost set` installs before the sheet.
    std::vector<std::string> before = {};
};

const Group kGroups[] = {
    {"General and Job tabs",
     "select CMB_T013_Duplex \"1-Sided\"\n"
     "uncheck CHK_T013_Collate\n"
     "sheet-tab \"Job\"\n"
     "set EDT_T004_JobDetail \"Alice\"\n"
     "click BTN_T004_HeaderFooter\n"
     "expect DLG_D056_HeaderFooter\n"
     "check CHK_D056_HFFontBold\n"
     "click 1\n"
     "sheet-tab \"Advanced\"\n"
     "select TreeView \"Pages per Sheet: 1 Page\"\n"
     "select TreeCombo 1\n"
     "ok\n",
     "letter.txt",
     {
         {"General", "Duplex", "None", "[CMB_T013_Duplex] \"1-Sided\"", "@PJL SET DUPLEX=OFF", ""},
         {"General", "Collate", "Off", "[CHK_T013_Collate] \"Collate\" unchecked", "",
          "one copy is printed: there is nothing to collate"},
         // Kept for the user with the document's settings.
         {"Job", "DocumentOwner", "Alice", "[EDT_T004_JobDetail] \"Alice\"", "",
          "the job's owner comes from the accounting settings and the login; no job item "
          "takes the document owner"},
         {"Job (header and footer dialog)", "HFFontBold", "On", "", "",
          "no header or footer item is printed, so no text is drawn in the font; the dialog "
          "is no page of the sheet"},
         {"Advanced", "MultipleUp", "2Up", "- \"  Pages per Sheet: 2 Pages\"", "@NLPP=N2", ""},
     }},
    {"Layout (booklet)",
     "click BTN_T013_OpenPosterBooklet\n"
     "expect DLG_D061_PosterBooklet_Creep\n"
     "click RBN_D061_PageLayoutBooklet\n"
     "click 1\n"
     "sheet-tab \"Layout\"\n"
     "click BTN_T006_OpenBookletFinishing\n"
     "expect DLG_D025_BookletFinishing\n"
     "click RBN_D025_Fold\n"
     "click 1\n"
     "ok\n",
     "letter.txt",
     {
         // The booklet is imposed two-sided whatever the duplex setting.
         {"General (poster and booklet dialog)", "PageLayout", "Booklet", "", "@PJL SET DUPLEX=ON",
          ""},
         {"Layout (booklet finishing dialog)", "BookletFinishing", "Fold",
          "\"  Booklet Finishing: Fold\"", "@BKLT=NONEDIVIDE", ""},
     },
     {"DuplexOption=True", "Finisher=CFinisher"}},
    {"Job (header and footer)",
     "sheet-tab \"Job\"\n"
     "click BTN_T004_HeaderFooter\n"
     "expect DLG_D056_HeaderFooter\n"
     "double-click LST_D056_HFPrintedItems \"Page number\"\n"
     "double-click LST_D056_HFPrintedItems \"User name\"\n"
     "set CMB_D056_HFFontSize \"20\"\n"
     "check CHK_D056_HFFontBold\n"
     "click 1\n"
     "ok\n",
     "letter.txt",
     {
         // Both items print top left, joined, in the bold face of 20 points
         // at 600 dots an inch; the dialog is no page of the sheet.
         {"Job (header and footer dialog)", "HFPageNumberToPrint", "On", "",
          "Bold:OL:B\" CharSize=167", ""},
         {"Job (header and footer dialog)", "HFUserNameToPrint", "On", "",
          "Bold:OL:B\" CharSize=167", ""},
         {"Job (header and footer dialog)", "HFFontSize", "20", "", "CharSize=167", ""},
     }},
    {"Watermark/Form (watermark)",
     "sheet-tab \"Watermark/Form\"\n"
     "click BTN_T014_NewWatermark\n"
     "expect DLG_D026_EditWatermark\n"
     "set EDT_D026_wmName \"Mark\"\n"
     "set EDT_D026_wmText \"SECRET DRAFT\"\n"
     "click 1\n"
     "ok\n",
     "letter.txt",
     {
         {"Watermark/Form (edit watermark dialog)", "wmName", "Mark",
          "[EDT_T006_Watermark] {CEditBox_WatermarkSummary} \"Mark\"", "CharSize=600", ""},
         // The watermark's own font comes first, so its characters are the
         // font's first: S E C R E T, space, D R A F T.
         {"Watermark/Form (edit watermark dialog)", "wmText", "SECRET DRAFT", "",
          "Text TextData=[0 1 2 3 1 4 5 6 3 7 8 4]", ""},
     }},
    {"General (poster)",
     "click BTN_T013_OpenPosterBooklet\n"
     "expect DLG_D061_PosterBooklet_Creep\n"
     "click RBN_D061_PageLayoutPoster\n"
     "select CMB_D061_PosterMode \"3 x 3 Sheets\"\n"
     "click 1\n"
     "ok\n",
     "letter.txt",
     {
         // Each page of two is printed on nine sheets, enlarged three times.
         {"General (poster and booklet dialog)", "PageLayout", "Poster", "",
          "@PJL COMMENT ZQJOBINFO PHYSICALPAGES=18", ""},
         {"General (poster and booklet dialog)", "PosterMode", "3x3", "",
          "@PJL COMMENT ZQJOBINFO POSTER=9", ""},
     }},
    {"Layout (special pages)",
     "sheet-tab \"Layout\"\n"
     "click BTN_T010_AddCovers\n"
     "expect DLG_D035_AddCovers\n"
     "select CMB_D035_CoverOptions \"Front cover\"\n"
     "select CMB_D035_CoverPrintingOptions \"Printed on the front\"\n"
     "click 1\n"
     "click BTN_T010_AddInserts\n"
     "expect DLG_D036_AddInserts\n"
     "set EDT_D036_InsertPages \"1\"\n"
     "click BTN_D036_OK\n"
     "ok\n",
     "letter.txt",
     {
         // The list's two entries: a front cover (A4, white, plain, printed
         // on the front) and one sheet after page 1, in the job ticket.
         {"Layout (covers and inserts dialogs)", "SpecialPagesSummary",
          "02000000010e01090001010100009a0b... (8283 bytes)",
          "[LST_T010_SpecialPagesSummary] {CListView_SP_Summary} \"\" (2 items",
          "<cover-front syntax=\"collection\">", ""},
         {"Layout (covers dialog)", "SpecialPagesSummary",
          "02000000010e01090001010100009a0b... (8283 bytes)", "",
          "<cover-type syntax=\"keyword\">print-front</cover-type>", ""},
         {"Layout (inserts dialog)", "SpecialPagesSummary",
          "02000000010e01090001010100009a0b... (8283 bytes)", "",
          "<insert-after-page-number syntax=\"integer\">1</insert-after-page-number>", ""},
     }},
};

TEST(SheetToJob, WhatTheSheetsSetReachesTheJob) {
    for (const Group& group : kGroups) {
        SCOPED_TRACE(group.name);
        TestMachine machine;
        auto kelhost = [&machine](const std::vector<std::string>& args) {
            return RunKelhost(machine.root(), args);
        };
        ProcessResult r = kelhost({"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        if (!group.before.empty()) {
            std::vector<std::string> args = {"set", kPrinter};
            args.insert(args.end(), group.before.begin(), group.before.end());
            r = kelhost(args);
            ASSERT_EQ(r.exitCode, 0) << Said(r);
        }

        // Process 1: the sheet, driven and confirmed.
        const fs::path script = fs::path(machine.root()) / "sheet.txt";
        std::ofstream(script) << group.script;
        r = kelhost({"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);

        // Process 2: the settings and the next sheet.
        const ProcessResult settings = kelhost({"settings", kPrinter});
        ASSERT_EQ(settings.exitCode, 0) << Said(settings);
        const ProcessResult shown = kelhost({"ui", kPrinter, "document", "--show"});
        ASSERT_EQ(shown.exitCode, 0) << Said(shown);

        // Process 3: the job.
        const fs::path out = fs::path(machine.root()) / "job.pxl";
        r = kelhost({"print", kPrinter,
                     (fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / group.document).string(),
                     "-o", out.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const ProcessResult dump = kelhost({"pxl", "dump", out.string()});
        ASSERT_EQ(dump.exitCode, 0) << Said(dump);

        for (const Row& row : group.rows) {
            SCOPED_TRACE(std::string(row.tab) + ": " + row.feature);
            EXPECT_EQ(TableOption(settings.out, row.feature), row.option);
            if (*row.shown != 0) {
                EXPECT_NE(shown.out.find(row.shown), std::string::npos) << shown.out;
            }
            if (*row.inJob != 0) {
                EXPECT_NE(dump.out.find(row.inJob), std::string::npos) << dump.out.substr(0, 3000);
            } else {
                EXPECT_NE(*row.noEffect, 0) << "a row without effect on the job says why";
            }
        }
    }
}

}  // namespace
