// The file dialogs of the sample's sheets, answered from a script: an answer
// that would write into the driver's or the spooler's folders, step out of
// the dialog's folder, or name one of the platform's devices is refused with
// its reason, and nothing is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UiFileDialogs, EditFavoritesExportKeepsOutOfTheDriversFolderAndOffDevices) {
    TestMachine machine;
    ASSERT_EQ(RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()}).exitCode, 0);
    const fs::path c = fs::path(machine.root()) / "c";
    const fs::path description = c / "Windows/System32/spool/drivers/x64/3/lc450.dxd";
    const std::string before = Slurp(description);
    ASSERT_FALSE(before.empty());
    const fs::path folder = c / "Users/Public/Documents/Larkfield";

    struct Case {
        const char* answer;
        const char* reason;
    } cases[] = {
        {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\lc450.dxd",
         "a file in the printer driver's or the spooler's folders"},
        {"c:\\windows\\system32\\SPOOL\\PRINTERS\\x.kfv",
         "a file in the printer driver's or the spooler's folders"},
        {"..", "a path that steps out of its folder"},
        {"C:\\Users\\Public\\Documents\\Larkfield\\..\\Documents",
         "a path that steps out of its folder"},
        {"CON", "a name the platform keeps for a device"},
        {"nul.kfv", "a name the platform keeps for a device"},
        {"Lpt3.txt", "a name the platform keeps for a device"},
        {"C:\\Users\\Public\\Documents\\Larkfield\\com1", "a name the platform keeps for a device"},
    };
    std::string script =
        "click RBN_T013_Landscape\n"
        "click BTN_T013_SaveSetting\n"
        "expect DLG_D058_SaveSetting\n"
        "focus CMB_D058_SaveSettingName\n"
        "set CMB_D058_SaveSettingName \"Trip\"\n"
        "click 1\n"
        "click BTN_T013_EditSetting\n"
        "expect DLG_D048_EditSetting\n"
        "select LST_D048_FavoriteList \"Trip\"\n";
    // A script's quoted text takes backslash escapes.
    for (const Case& k : cases) {
        std::string quoted;
        for (const char* c = k.answer; *c; ++c)
            quoted += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        script += "answer file \"" + quoted + "\"\n";
    }
    // The answers a user may give still go through.
    script +=
        "answer file \"trip\"\n"
        "click BTN_D048_FavoriteFileSave\n"
        "click 1\n"
        "ok\n";
    const fs::path file = fs::path(machine.root()) / "export.txt";
    std::ofstream(file) << script;
    ProcessResult r = RunKelhost(
        machine.root(), {"--answer", "yes", "ui", kPrinter, "document", "--script", file.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const Case& k : cases) {
        const std::string line =
            std::string("the file dialog refused \"") + k.answer + "\": " + k.reason;
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << Said(r);
    }
    EXPECT_EQ(Slurp(description), before);
    EXPECT_TRUE(fs::exists(folder / "trip.kfv"));
    EXPECT_FALSE(fs::exists(c / "Users/Public/Documents/Documents.kfv"));
    EXPECT_FALSE(fs::exists(c / "Users/Public/Documents.kfv"));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "trip.kfv");
    EXPECT_FALSE(fs::exists(c / "Windows/System32/spool/PRINTERS/x.kfv"));
    // The printer's description is whole: it still describes and prints.
    r = RunKelhost(machine.root(), {"describe", kPrinter});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

}  // namespace
