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
    // The finisher the folding and the booklet's stapling need.
    ASSERT_EQ(Kelhost({"set", kPrinter, "Finisher=CFinisher"}).exitCode, 0);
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

namespace {

// A script over the printing preferences (the user's settings, which
// `kelhost settings` lists) in a process of its own; its output.
ProcessResult PreferencesScript(const std::string& root, const std::string& text) {
    const fs::path script = WriteUiScript(root, "units.txt", text);
    return RunKelhost(root,
                      {"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
}

}  // namespace

// Switching the unit a dialog shows changes no kept value: 150 x 200 mm
// shown as 5.91 x 7.87 in and confirmed stays 1500 x 2000 tenths (read back
// from those inches it would be 1501 x 1999); a size typed in inches is
// kept as its exact length.  A value refused when the focus leaves its box
// (the message answered) leaves the kept value as it was, in inches too:
// the trimmer keeps its width and the creep margin its size, where the box
// put back a shorter or rounded text that was then read as a new value.  A
// creep size entered is not replaced by the paper type's when the dialog
// opens again.
TEST_F(UiOptionDialogs, AUnitSwitchOrARefusalKeepsTheKeptValue) {
    const std::string root = machine_.root();
    ProcessResult r;
    // The trimmer on A4: finished widths 128.5 to 148.5 mm, 5.06 to 5.85 in.
    const std::string trimmer =
        "sheet-tab \"Finishing\"\nclick BTN_T016_Trimmer\ncheck CHK_D059_BookletTrim\n"
        "click RBN_D059_Inches\n";
    struct Width {
        const char* typed;
        const char* header;
    };
    for (const Width& w : {Width{"0.5", "@TRMR=1485\""}, Width{"5.50", "@TRMR=1397\""},
                           Width{"9.99", "@TRMR=1397\""}}) {
        SCOPED_TRACE(w.typed);
        r = PreferencesScript(root, trimmer + "answer msgbox ok\nset SPN_D059_TrimWidth \"" +
                                        w.typed + "\"\ntab\nclick 1\nok\n");
        EXPECT_NE(r.out.find("settings saved"), std::string::npos) << Said(r);
        const std::string header = PrintedJobHeader(root, kPrinter);
        EXPECT_NE(header.find(w.header), std::string::npos) << header;
    }

    // The creep margin (whole millimetres, 0 to 30 mm; tenths of an inch).
    // 10 mm shows as 0.4 in, rounded from 0.39.
    const std::string creep =
        "sheet-tab \"Layout\"\nclick BTN_T006_CreepSettings\ncheck CHK_D078_Creep\n";
    struct Margin {
        const char* unit;
        const char* typed;
        const char* kept;
    };
    for (const Margin& m : {Margin{"Millimeter", "10", "100"}, Margin{"Inches", "11", "100"},
                            Margin{"Inches", "0.5", "127"}}) {
        SCOPED_TRACE(m.typed);
        r = PreferencesScript(root, creep + "click RBN_D078_" + m.unit +
                                        "\nanswer msgbox ok\nset SPN_D078_CreepMarginSize \"" +
                                        m.typed + "\"\ntab\nclick 1\nok\n");
        EXPECT_NE(r.out.find("settings saved"), std::string::npos) << Said(r);
        EXPECT_EQ(ListedSetting(root, kPrinter, "CreepMarginSize"), m.kept);
    }

    // A creep size entered stays when the dialog opens again (the paper type
    // puts its own size back there): it is the size of the paper type.
    r = PreferencesScript(root, creep +
                                    "click RBN_D078_Millimeter\nset SPN_D078_CreepSize \"0.50\"\n"
                                    "tab\nclick 1\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = PreferencesScript(root,
                          "sheet-tab \"Layout\"\nclick BTN_T006_CreepSettings\nclick 1\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(root, kPrinter, "CreepSize"), "50");
    EXPECT_EQ(ListedSetting(root, kPrinter, "NormalPaperCreepSize"), "50");

    const std::string open = "sheet-tab \"Paper\"\nclick BTN_T003_SpecifyPaperSize\n";
    r = PreferencesScript(root, open +
                                    "set SPN_D034_CustomPageWidth \"150.0\"\n"
                                    "set SPN_D034_CustomPageLength \"200.0\"\n"
                                    "tab\nclick 1\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = PreferencesScript(root, open + "click RBN_D034_Inches\nclick 1\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(root, kPrinter, "CustomPageWidth"), "1500");
    EXPECT_EQ(ListedSetting(root, kPrinter, "CustomPageLength"), "2000");
    r = PreferencesScript(root, open +
                                    "click RBN_D034_Inches\n"
                                    "set SPN_D034_CustomPageWidth \"5.00\"\n"
                                    "tab\nclick 1\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(root, kPrinter, "CustomPageWidth"), "1270");
    EXPECT_EQ(ListedSetting(root, kPrinter, "CustomPageLength"), "2000");
}
