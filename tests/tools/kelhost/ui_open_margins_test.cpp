// kelhost ui on the sample: margins stored for a paper that they no longer
// fit are put back to their defaults when the document sheet opens, and
// message 50 says so; margins that fit open the sheet without a word.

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

}  // namespace
