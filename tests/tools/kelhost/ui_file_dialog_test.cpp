// The file dialogs of the sample's sheets, answered from a script: an answer
// that would write into the driver's or the spooler's folders, step out of
// the dialog's folder, or name one of the platform's devices is refused with
// its reason, ending the run, and nothing is written.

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
    auto run = [&](const std::string& name, const std::string& script) {
        const fs::path file = fs::path(machine.root()) / name;
        std::ofstream(file) << script;
        return RunKelhost(machine.root(), {"--answer", "yes", "ui", kPrinter, "document",
                                           "--script", file.string()});
    };
    ProcessResult r = run("save.txt",
                          "click RBN_T013_Landscape\n"
                          "click BTN_T013_SaveSetting\n"
                          "expect DLG_D058_SaveSetting\n"
                          "focus CMB_D058_SaveSettingName\n"
                          "set CMB_D058_SaveSettingName \"Trip\"\n"
                          "click 1\n"
                          "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string open =
        "click BTN_T013_EditSetting\n"
        "expect DLG_D048_EditSetting\n"
        "select LST_D048_FavoriteList \"Trip\"\n";
    const std::string close =
        "click BTN_D048_FavoriteFileSave\n"
        "click 1\n"
        "ok\n";
    // A script answers for its user: each refused answer ends its run,
    // named with its reason, and nothing is written or saved.
    for (const Case& k : cases) {
        // A script's quoted text takes backslash escapes.
        std::string quoted;
        for (const char* c = k.answer; *c; ++c)
            quoted += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        r = run("refused.txt", open + "answer file \"" + quoted + "\"\n" + close);
        EXPECT_EQ(r.exitCode, 1) << k.answer << "\n" << Said(r);
        const std::string line =
            std::string("the file dialog refused \"") + k.answer + "\": " + k.reason;
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << Said(r);
        EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << Said(r);
    }
    // The answers a user may give still go through.
    r = run("export.txt", open + "answer file \"trip\"\n" + close);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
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
