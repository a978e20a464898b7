// kelhost ui on the sample's option dialogs: the sheet lists the buttons
// and the list that open them, and a script opens each dialog from its tab,
// answers it and ends the sheet with OK.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class UiOptionDialogs : public SamplePrinterTest {
  protected:
    ProcessResult Ui(const std::string& script) {
        const fs::path file = fs::path(machine_.root()) / "dialogs.txt";
        std::ofstream(file) << script;
        return RunKelhost(machine_.root(), {"--answer", "ok", "ui", kPrinter, "document",
                                            "--script", file.string()});
    }
};

TEST_F(UiOptionDialogs, TheTabsShowTheOpeningControls) {
    ProcessResult r = RunKelhost(machine_.root(), {"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* text :
         {"[BTN_T006_OpenBookletFinishing] {CButton_OpenBookletFinishing} \"Booklet finishing...\"",
          "[BTN_T006_CreepSettings] \"Creep...\"",
          "[BTN_T013_OpenPosterBooklet] \"Poster and booklet...\"",
          "[BTN_T016_Folding] \"Folding...\"", "[BTN_T016_Trimmer] \"Trimmer...\"",
          "[CMB_T004_LaunchWebBrowser] \"Off\" (2 items, row 0 selected)"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST_F(UiOptionDialogs, AScriptOpensEachDialogFromItsTab) {
    ProcessResult r =
        Ui("sheet-tab \"Layout\"\n"
           "click BTN_T006_OpenBookletFinishing\n"
           "expect DLG_D025_BookletFinishing\n"
           "click RBN_D025_FoldAndStaple\n"
           "click 1\n"
           "click BTN_T006_CreepSettings\n"
           "expect DLG_D078_CreepSettings\n"
           "check CHK_D078_Creep\n"
           "select CMB_D078_CreepPaperType \"Thick Paper\"\n"
           "click 1\n"
           "sheet-tab \"General\"\n"
           "click BTN_T013_OpenPosterBooklet\n"
           "expect DLG_D061_PosterBooklet_Creep\n"
           "click RBN_D061_PageLayoutPoster\n"
           "select CMB_D061_PosterMode 1\n"
           "click 1\n"
           "sheet-tab \"Finishing\"\n"
           "click BTN_T016_Folding\n"
           "expect DLG_D014_Folding\n"
           "click RBN_D014_ZTriFoldSingleOutside\n"
           "click 1\n"
           "answer menu \"Transparency separators...\"\n"
           "click BTN_T003_SelectFinishing\n"
           "expect DLG_D009_TransparencySeparators\n"
           "select CMB_D009_OHPPaperTray 2\n"
           "click 1\n"
           "sheet-tab \"Job\"\n"
           "select CMB_T004_LaunchWebBrowser \"On\"\n"
           "expect DLG_D075_EnterURL\n"
           "type EDT_D075_SpecifyURL \"https://example.invalid/\"\n"
           "click 1\n"
           "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The trimmer opened from the finishing tab of the printing defaults: with
// trimming ticked and a finished width of 140.0 mm, the next job's header
// carries that width; a cancelled trimmer leaves the header at trimming off.
TEST_F(UiOptionDialogs, TheTrimmerSetsTheJobsTrimWidth) {
    struct Case {
        const char* endDialog;
        const char* header;
    };
    for (const Case& c : {Case{"click 2\n", "@PJL SET JOBATTR=\"@TRMR=0\""},
                          Case{"click 1\n", "@PJL SET JOBATTR=\"@TRMR=1400\""}}) {
        SCOPED_TRACE(c.endDialog);
        const fs::path script = fs::path(machine_.root()) / "trimmer.txt";
        std::ofstream(script) << "sheet-tab \"Finishing\"\n"
                                 "click BTN_T016_Trimmer\n"
                                 "expect DLG_D059_TrimmerSquareFold\n"
                                 "check CHK_D059_BookletTrim\n"
                                 "set SPN_D059_TrimWidth \"140.0\"\n"
                                 "tab\n"
                              << c.endDialog << "ok\n";
        ProcessResult r =
            RunKelhost(machine_.root(), {"--answer", "ok", "ui", kPrinter, "document", "--from",
                                         "defaults", "--script", script.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::string header = PrintedJobHeader(machine_.root(), kPrinter);
        EXPECT_NE(header.find(c.header), std::string::npos) << header;
        EXPECT_EQ(header.find("@TRMR="), header.rfind("@TRMR=")) << header;
    }
}

// A width the trimmer refuses when the focus leaves its box ("Value Out of
// Range", the box put back) fails the set step that typed it, naming the box
// and quoting the message: the run stops there and nothing is saved, even
// though the dialog's OK and the sheet's OK would have followed.  A width
// the box only writes anew ("140" shown "140.0") is no refusal.
TEST_F(UiOptionDialogs, AWidthTheTrimmerRefusesFailsItsStep) {
    const fs::path script = fs::path(machine_.root()) / "trimmer.txt";
    auto run = [&](const std::string& width) {
        std::ofstream(script) << "sheet-tab \"Finishing\"\n"
                                 "click BTN_T016_Trimmer\n"
                                 "expect DLG_D059_TrimmerSquareFold\n"
                                 "check CHK_D059_BookletTrim\n"
                                 "set SPN_D059_TrimWidth \""
                              << width
                              << "\"\n"
                                 "tab\n"
                                 "click 1\n"
                                 "ok\n";
        return RunKelhost(machine_.root(), {"--answer", "ok", "ui", kPrinter, "document", "--from",
                                            "defaults", "--script", script.string()});
    };
    ProcessResult r = run("9999.0");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("[SPN_D059_TrimWidth] \"9999.0\" was refused when the focus left "
                         "the box: \"Value Out of Range\": "),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("the script stopped at its first failure, nothing saved"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(r.out.find("settings saved"), std::string::npos) << Said(r);
    EXPECT_NE(PrintedJobHeader(machine_.root(), kPrinter).find("@PJL SET JOBATTR=\"@TRMR=0\""),
              std::string::npos);

    r = run("140");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(PrintedJobHeader(machine_.root(), kPrinter).find("@PJL SET JOBATTR=\"@TRMR=1400\""),
              std::string::npos);
}

}  // namespace
