// kelhost ui on the sample's print margins: margins stored for a paper that
// they no longer fit are put back to their defaults when the document sheet
// opens, and message 50 says so; margins that fit open the sheet without a
// word.  In the margins dialog a pair that reaches the paper is refused with
// message 50 when its box is left and when OK is pressed.  Picking a row of
// the dialog's entry list makes the paper combo and the margin boxes edit
// that entry, and the job of the entry's paper is placed inside its margins.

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

TEST(UiOpenMargins, MarginsBeyondTheirPaperAreResetWithMessage50) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "ok.txt";
    std::ofstream(script) << "ok\n";
    struct Case {
        const char* left;
        const char* right;
        bool message;
    };
    // A4 is 210 mm wide: 100.0 + 109.9 mm fit, 100.0 + 110.0 mm do not.
    for (const Case& c : {Case{"1000", "1099", false}, Case{"1000", "1100", true}}) {
        r = RunKelhost(machine.root(), {"set", kPrinter, "MarginsEntry1_PaperSize=A4",
                                        std::string("MarginsEntry1_Left=") + c.left,
                                        std::string("MarginsEntry1_Right=") + c.right});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = RunKelhost(machine.root(),
                       {"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const bool shown = r.out.find(
                               "message box: Margins\n"
                               "  | The margins are larger than the paper.\n") != std::string::npos;
        EXPECT_EQ(shown, c.message) << c.right << "\n" << r.out;
    }
}

TEST(UiOpenMargins, TheMarginsDialogRefusesAPairThatReachesThePaper) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = RunKelhost(machine.root(),
                   {"set", kPrinter, "MarginsEntry1_PaperSize=A4", "SpecifyMargins=On"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "margins.txt";
    // A4 is 210 mm wide: with 110.0 mm on the right, 100.0 mm on the left
    // is refused when the box is left and when Enter presses OK without
    // leaving it; 99.9 mm goes.
    std::ofstream(script) << "sheet-tab 1\n"
                             "click BTN_T003_PrintMargins\n"
                             "expect DLG_D071_PrintMargins\n"
                             "focus SPN_D071_MarginsEntry_Right\n"
                             "set SPN_D071_MarginsEntry_Right \"110.0\"\n"
                             "focus SPN_D071_MarginsEntry_Left\n"
                             "set SPN_D071_MarginsEntry_Left \"100.0\"\n"
                             "answer msgbox ok\n"
                             "tab\n"
                             "expect DLG_D071_PrintMargins\n"
                             "set SPN_D071_MarginsEntry_Left \"100.0\"\n"
                             "answer msgbox ok\n"
                             "key enter\n"
                             "expect DLG_D071_PrintMargins\n"
                             "set SPN_D071_MarginsEntry_Left \"99.9\"\n"
                             "click 1\n"
                             "ok\n";
    r = RunKelhost(machine.root(),
                   {"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
    // The script waits for both refusals: an answer line no box took would
    // fail the run, and a refusal no answer waited for would fail its set.
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.err, "") << Said(r);
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
}

TEST(UiOpenMargins, EachEntryOfTheListIsEditedAndReachesTheJobOfItsPaper) {
    TestMachine machine;
    auto kelhost = [&machine](const std::vector<std::string>& args) {
        return RunKelhost(machine.root(), args);
    };
    ProcessResult r = kelhost({"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Process 1: entry 2 gets A5 and its margins, the row now reads "A5";
    // the other-sizes row edits the margins of every other paper.  Rows
    // are picked by the text they show.
    const fs::path script = fs::path(machine.root()) / "entries.txt";
    std::ofstream(script) << "sheet-tab 1\n"
                             "click BTN_T003_PrintMargins\n"
                             "expect DLG_D071_PrintMargins\n"
                             "check CHK_D071_SpecifyMargins\n"
                             "select LST_D071_MarginsEntryList 1\n"
                             "select CMB_D071_MarginsPaperSize \"A5\"\n"
                             "set SPN_D071_MarginsEntry_Left \"20.0\"\n"
                             "set SPN_D071_MarginsEntry_Right \"25.0\"\n"
                             "set SPN_D071_MarginsEntry_Top \"30.0\"\n"
                             "set SPN_D071_MarginsEntry_Bottom \"35.0\"\n"
                             "tab-away\n"
                             "select LST_D071_MarginsEntryList \"Other sizes\"\n"
                             "set SPN_D071_MarginsEntry_Left \"10.0\"\n"
                             "set SPN_D071_MarginsEntry_Right \"11.0\"\n"
                             "set SPN_D071_MarginsEntry_Top \"12.0\"\n"
                             "set SPN_D071_MarginsEntry_Bottom \"13.0\"\n"
                             "tab-away\n"
                             "select LST_D071_MarginsEntryList \"A5\"\n"
                             "show\n"
                             "click 1\n"
                             "ok\n";
    r = kelhost({"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Back on entry 2, the combo and the boxes show what was typed there.
    for (const char* shown :
         {"[CMB_D071_MarginsPaperSize] {CComboBox_MarginsPaperSize} \"A5\"",
          "[SPN_D071_MarginsEntry_Left] {CSpinEditBox_MarginLeft} \"20.0\"",
          "[SPN_D071_MarginsEntry_Bottom] {CSpinEditBox_MarginBottom} \"35.0\"", "settings saved"})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;

    // Process 2: entry 2 and the other sizes are kept; entry 1 is untouched.
    const ProcessResult settings = kelhost({"settings", kPrinter});
    ASSERT_EQ(settings.exitCode, 0) << Said(settings);
    const std::pair<const char*, const char*> kept[] = {
        {"MarginsEntry2_PaperSize", "A5"}, {"MarginsEntry2_Left", "200"},
        {"MarginsEntry2_Right", "250"},    {"MarginsEntry2_Top", "300"},
        {"MarginsEntry2_Bottom", "350"},   {"Margins_Left", "100"},
        {"Margins_Right", "110"},          {"Margins_Top", "120"},
        {"Margins_Bottom", "130"},         {"MarginsEntry1_PaperSize", "NotDefined"},
        {"MarginsEntry1_Left", "42"}};
    for (const auto& [feature, option] : kept)
        EXPECT_EQ(TableOption(settings.out, feature), option) << feature;

    // Process 3: the page's corner sits at the left and top margins of the
    // entry naming the job's paper (600 dots an inch), and the page is
    // clipped to what the four leave: A5 by entry 2, A4 by the other sizes.
    struct Job {
        const char* paper;
        const char* origin;
        const char* clip;
    };
    for (const Job& job :
         {Job{"A5", "SetPageOrigin PageOrigin=(472,708)", "BoundingBox=(0,0,2433,3425)"},
          Job{"A4", "SetPageOrigin PageOrigin=(236,283)", "BoundingBox=(0,0,4465,6425)"}}) {
        SCOPED_TRACE(job.paper);
        const fs::path out = fs::path(machine.root()) / (std::string(job.paper) + ".pxl");
        r = kelhost({"print", kPrinter,
                     (fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "shapes.kds").string(),
                     "--set", std::string("PaperSize=") + job.paper, "-o", out.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const ProcessResult dump = kelhost({"pxl", "dump", out.string()});
        ASSERT_EQ(dump.exitCode, 0) << Said(dump);
        EXPECT_NE(dump.out.find(job.origin), std::string::npos) << dump.out.substr(0, 3000);
        EXPECT_NE(dump.out.find(job.clip), std::string::npos) << dump.out.substr(0, 3000);
    }
}

}  // namespace
