// kelhost ui on the sample's print margins: margins stored for a paper that
// they no longer fit are put back to their defaults when the document sheet
// opens, and message 50 says so; margins that fit open the sheet without a
// word.  In the margins dialog a pair that reaches the paper is refused with
// message 50 when its box is left and when OK is pressed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"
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

}  // namespace
