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
};

const Group kGroups[] = {
    {"General and Job tabs",
     "select CMB_T013_Duplex \"1-Sided\"\n"
     "uncheck CHK_T013_Collate\n"
     "sheet-tab \"Job\"\n"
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
