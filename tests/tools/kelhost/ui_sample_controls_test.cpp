// Controls of the family that the sample lays out, reached through `kelhost
// ui` as a user reaches them, each set in one process and seen kept in the
// next (and in the next job where the setting travels with it): the General
// tab's scaling text, paper, page-order, booklet and two-colour combos; the
// graphics tab with its print-position and tab-margin dialogs; the folding
// and poster dialogs of a printer with the booklet trimmer.

#include <gtest/gtest.h>

#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class SampleControls : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine.root()); }
    std::string Shown(const std::string& control) {
        const ProcessResult r = RunKelhost(machine.root(), {"ui", kPrinter, "document", "--show"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("[" + control + "]");
        if (at == std::string::npos) return {};
        // A text of several lines goes on up to the next control's line.
        return r.out.substr(at, r.out.find("\n    ", at) - at);
    }
    ProcessResult Script(const std::string& text) {
        const auto path = WriteUiScript(machine.root(), "s.txt", text);
        return RunKelhost(machine.root(), {"--answer", "ok", "ui", kPrinter, "document", "--script",
                                           path.string()});
    }
    // Two pages on each sheet, chosen in the advanced tree.
    void TwoUp() {
        const ProcessResult r = Script(
            "sheet-tab \"Advanced\"\n"
            "select TreeView \"Pages per Sheet: 1 Page\"\n"
            "select TreeCombo \"2 Pages\"\n"
            "ok\n");
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }

    // The sample ships without a print-position shift: a shift of 1.5 mm
    // across and -2 mm up and down, set as a user would.
    void ShiftPrintPosition() {
        const ProcessResult r = RunKelhost(
            machine.root(),
            {"set", kPrinter, "PrintPosition=Adjust", "LeftRightShift=15", "UpDownShift=-20"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }

    std::string JobHeader() { return PrintedJobHeader(machine.root(), kPrinter); }
    std::string Setting(const std::string& feature) {
        return ListedSetting(machine.root(), kPrinter, feature);
    }

    TestMachine machine;
};

TEST_F(SampleControls, TheZoomTextSaysHowTheDocumentIsScaled) {
    EXPECT_NE(Shown("TXT_T013_PaperSizeZoomInfo").find("\"100%\""), std::string::npos);
    TwoUp();
    EXPECT_NE(Shown("TXT_T013_PaperSizeZoomInfo").find("\"Several pages on each sheet\""),
              std::string::npos);
}

TEST_F(SampleControls, ThePaperAndPageOrderCombosOfTheGeneralTabChangeTheirSettings) {
    EXPECT_NE(Shown("CMB_T013_PaperSize").find("\"A4\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_ImageOrder").find("(4 items"), std::string::npos);
    TwoUp();
    const ProcessResult r = Script(
        "select CMB_T013_PaperSize \"A5\"\n"
        "select CMB_T013_ImageOrder 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The next sheet, in its own process, shows what this one kept, on the
    // paper tab as on the General tab.
    EXPECT_NE(Shown("CMB_T013_PaperSize").find("\"A5\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T003_PaperSize").find("\"A5\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_ImageOrder").find("row 1 selected"), std::string::npos);
}

TEST_F(SampleControls, TheBookletAndTwoColourCombosOfTheGeneralTabKeepTheirChoice) {
    // The finisher a folded booklet needs.
    ASSERT_EQ(RunKelhost(machine.root(), {"set", kPrinter, "Finisher=CFinisher"}).exitCode, 0);
    EXPECT_NE(Shown("CMB_T013_Booklet").find("\"Off\" (4 items"), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_DualColorHue").find("\"Red and black\" (3 items"), std::string::npos);
    const ProcessResult r = Script(
        "select CMB_T013_Booklet \"Booklet, folded and stapled\"\n"
        "select CMB_T013_DualColorHue \"Blue and black\"\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(Shown("CMB_T013_Booklet").find("\"Booklet, folded and stapled\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_DualColorHue").find("\"Blue and black\""), std::string::npos);
    EXPECT_EQ(Setting("Booklet"), "OnFoldAndStaple");
    EXPECT_EQ(Setting("DualColorHue"), "Blue");
}

// The graphics tab: toner save chosen in its combo prints in economy mode,
// the print position set in its dialog shows in the tab's summary, and the
// tab margin shift reaches the job from a template or as a custom width.
TEST_F(SampleControls, TheGraphicsTabAndItsShiftDialogsKeepTheirSettingsForTheJob) {
    ShiftPrintPosition();
    EXPECT_NE(Shown("EDT_T005_ImageShiftSummary").find("X:1.5mm, Y:-2.0mm"), std::string::npos);
    ProcessResult r = Script(
        "sheet-tab \"Graphics\"\n"
        "select CMB_T005_TonerSave \"On\"\n"
        "click BTN_T005_PrintPosition\n"
        "expect DLG_D024_PrintPosition\n"
        "set SPN_D024_LeftRightShift \"3.0\"\n"
        "set SPN_D024_UpDownShift \"-1.5\"\n"
        "tab\n"
        "click 1\n"
        "click BTN_T005_TabMarginShift\n"
        "expect DLG_D046_TabMarginShift\n"
        "select CMB_D046_TabMarginShift \"A4 tab template\"\n"
        "click 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(Shown("EDT_T005_ImageShiftSummary").find("X:3.0mm, Y:-1.5mm"), std::string::npos);
    EXPECT_NE(Shown("CMB_T005_TonerSave").find("\"On\""), std::string::npos);
    EXPECT_NE(Shown("CHK_T013_TonerSave").find("checked"), std::string::npos);
    std::string header = JobHeader();
    EXPECT_NE(header.find("@PJL SET ECONOMODE=ON"), std::string::npos) << header;
    EXPECT_NE(header.find("@TABS=127\""), std::string::npos) << header;

    // A custom width, typed in the dialog's own unit (millimetres).
    r = Script(
        "sheet-tab \"Graphics\"\n"
        "click BTN_T005_TabMarginShift\n"
        "expect DLG_D046_TabMarginShift\n"
        "select CMB_D046_TabMarginShift \"Custom\"\n"
        "set SPN_D046_TabMarginShiftValue \"5.0\"\n"
        "tab\n"
        "click 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("TabMarginShift"), "Custom");
    header = JobHeader();
    EXPECT_NE(header.find("@TABS=50\""), std::string::npos) << header;
}

// With the booklet trimmer installed, the folding and poster dialogs open in
// their trimmer variants, and the trim width set there reaches the job.
TEST_F(SampleControls, WithTheTrimmerTheFoldingAndPosterDialogsSetTheTrimWidth) {
    // The finisher installed too: folding is its.
    ProcessResult r =
        RunKelhost(machine.root(), {"set", kPrinter, "Trimmer=Installed", "Finisher=CFinisher"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string trimOn =
        "sheet-tab \"Finishing\"\n"
        "click BTN_T016_Trimmer\n"
        "expect DLG_D059_TrimmerSquareFold\n"
        "check CHK_D059_BookletTrim\n"
        "click 1\n";
    r = Script(trimOn +
               "click BTN_T016_Folding\n"
               "expect DLG_D014_FoldingWithTrimmer\n"
               "click RBN_D014_BiFoldSingleInside\n"
               "set SPN_D014_TrimWidth \"130.0\"\n"
               "tab\n"
               "click 1\n"
               "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string header = JobHeader();
    EXPECT_NE(header.find("@TRMR=1300\""), std::string::npos) << header;
    EXPECT_NE(header.find("@FOLD=BIFOLDINSIDE\""), std::string::npos) << header;

    r = Script(
        "click BTN_T013_OpenPosterBooklet\n"
        "expect DLG_D061_PosterBookletWithTrimmer_Creep\n"
        "click RBN_D061_PageLayoutBooklet\n"
        "set SPN_D061_TrimWidth \"135.0\"\n"
        "tab\n"
        "click 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    header = JobHeader();
    EXPECT_NE(header.find("@TRMR=1350\""), std::string::npos) << header;

    // Without the trimmer the plain dialogs open again.
    r = RunKelhost(machine.root(), {"set", kPrinter, "Trimmer=None"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Script(
        "sheet-tab \"Finishing\"\n"
        "click BTN_T016_Folding\n"
        "expect DLG_D014_Folding\n"
        "click 2\n"
        "sheet-tab \"General\"\n"
        "click BTN_T013_OpenPosterBooklet\n"
        "expect DLG_D061_PosterBooklet_Creep\n"
        "click 2\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
}

// A summary box hands the focus on at once and only shows its settings: the
// focus passing through the graphics tab's print-position summary, or the
// paper tab's paper summary, changes nothing.
TEST_F(SampleControls, TheFocusPassingThroughASummaryChangesNothing) {
    ShiftPrintPosition();
    const ProcessResult r = Script(
        "sheet-tab \"Graphics\"\n"
        "focus EDT_T005_ImageShiftSummary\n"
        "focus CMB_T005_TonerSave\n"
        "sheet-tab \"Paper\"\n"
        "answer menu dismiss\n"
        "focus EDT_T003_PaperSummary\n"
        "focus CMB_T003_PaperSize\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("PrintPosition"), "Adjust");
    EXPECT_EQ(Setting("PaperSize"), "A4");
    EXPECT_NE(Shown("EDT_T005_ImageShiftSummary").find("X:1.5mm, Y:-2.0mm"), std::string::npos);
}

}  // namespace
