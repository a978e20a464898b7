// kelhost ui on the printing preferences: a setting the preferences keep
// for the user (not in the DEVMODE) is read back by the next process's
// preferences, and the printer's own defaults keep their value; a new
// printer's first sheet starts at the description's defaults.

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

ProcessResult Kelhost(const TestMachine& machine, const std::vector<std::string>& args) {
    return RunKelhost(machine.root(), args);
}

// The line of --show that names the control.
std::string ShownLine(const std::string& out, const std::string& control) {
    const size_t at = out.find("[" + control + "]");
    if (at == std::string::npos) return {};
    const size_t start = out.rfind('\n', at) + 1;
    return out.substr(start, out.find('\n', at) - start);
}

TEST(UiPreferences, AUserSettingComesBackInTheNextPreferencesOnly) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "web-page.txt";
    std::ofstream(script) << "sheet-tab 3\n"
                             "select CMB_T004_LaunchWebBrowser \"On\"\n"
                             "expect DLG_D075_EnterURL\n"
                             "type EDT_D075_SpecifyURL \"http://printer.example/\"\n"
                             "ok\n"
                             "ok\n";
    r = Kelhost(machine, {"ui", kPrinter, "document", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NE(r.out.find("settings saved"), std::string::npos) << r.out;

    const ProcessResult again = Kelhost(machine, {"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(again.exitCode, 0) << Said(again);
    EXPECT_NE(ShownLine(again.out, "CMB_T004_LaunchWebBrowser").find("\"On\""), std::string::npos)
        << again.out;

    // The printer's defaults are the printer's, not this user's.
    const ProcessResult defaults =
        Kelhost(machine, {"ui", kPrinter, "document", "--from", "defaults", "--show"});
    ASSERT_EQ(defaults.exitCode, 0) << Said(defaults);
    EXPECT_NE(ShownLine(defaults.out, "CMB_T004_LaunchWebBrowser").find("\"Off\""),
              std::string::npos)
        << defaults.out;
}

// A printer's first sheet starts at the description's defaults, so that
// confirming it unchanged keeps them.
TEST(UiPreferences, TheFirstSheetOfANewPrinterKeepsTheDescriptionsDefaults) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "ok.txt";
    std::ofstream(script) << "ok\n";
    r = Kelhost(machine, {"ui", kPrinter, "document", "--show", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(ShownLine(r.out, "CHK_T013_Collate").find(" checked"), std::string::npos) << r.out;
    r = Kelhost(machine, {"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const size_t collate = r.out.find(" Collate ");
    ASSERT_NE(collate, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(collate, r.out.find('\n', collate) - collate).find(" Off"),
              std::string::npos)
        << r.out;
}

}  // namespace
