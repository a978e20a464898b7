// kelhost ui over two printers of the sample model: a favourite saved and
// renamed on the first and exported there is imported on the second and
// applied to its settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Drives kelhost one run at a time against a single machine root, so what one run leaves for the
// next has to be kept under that root. A scripted session on the first printer writes journey.kfv,
// the test reads that file itself, and a session on the second printer loads it. Setting picks one
// value out of the settings listing before and after the import, which is how the effect is seen.
const std::string kFirst = "Larkfield LC-450";
const std::string kSecond = "Second LC-450";

// Splits a line into store, feature and value, so "x Orientation Landscape" gives Landscape. Lines
// with fewer than three words are skipped, the first match wins whatever its store, and a value
// with spaces is cut to its first word. An absent feature gives an empty string.
std::string Setting(const std::string& listing, const std::string& wanted) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string store, feature, value;
        if (words >> store >> feature >> value && feature == wanted) return value;
    }
    return {};
}

TEST(FavoritesHost, SavedRenamedExportedThenImportedAndAppliedOnAnotherPrinter) {
    TestMachine machine;
    for (const char* name : {"", "Second LC-450"}) {
        std::vector<std::string> args = {"install", "--model", BuiltSampleModel()};
        if (*name != '\0') args.insert(args.end(), {"--name", name});
        ProcessResult r = RunKelhost(machine.root(), args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    const fs::path first = fs::path(machine.root()) / "first.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before kelhost is started on it. Landscape is clicked before the save so that the
    // favourite carries it.
    std::ofstream(first) << "click RBN_T013_Landscape\n"
                            "click BTN_T013_SaveSetting\n"
                            "expect DLG_D058_SaveSetting\n"
                            "focus CMB_D058_SaveSettingName\n"
                            "set CMB_D058_SaveSettingName \"Trip\"\n"
                            "click 1\n"
                            "click BTN_T013_EditSetting\n"
                            "expect DLG_D048_EditSetting\n"
                            "select LST_D048_FavoriteList \"Trip\"\n"
                            "focus EDT_D048_FavoriteNameEdit\n"
                            "set EDT_D048_FavoriteNameEdit \"Journey\"\n"
                            "focus LST_D048_FavoriteList\n"
                            "answer file \"journey.kfv\"\n"
                            "click BTN_D048_FavoriteFileSave\n"
                            "click 1\n"
                            "ok\n";
    ProcessResult r = RunKelhost(
        machine.root(), {"--answer", "ok", "ui", kFirst, "document", "--script", first.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::ifstream in(fs::path(machine.root()) / "c/Users/Public/Documents/Larkfield/journey.kfv",
                     std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("Sel Name=Journey"), std::string::npos) << file;

    r = RunKelhost(machine.root(), {"settings", kSecond});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The second printer has to start at Portrait, otherwise finding Landscape at the end would
    // prove nothing about the import.
    ASSERT_EQ(Setting(r.out, "Orientation"), "Portrait") << r.out;
    const fs::path second = fs::path(machine.root()) / "second.txt";
    std::ofstream(second) << "click BTN_T013_EditSetting\n"
                             "expect DLG_D048_EditSetting\n"
                             "answer file \"journey.kfv\"\n"
                             "click BTN_D048_FavoriteFileRead\n"
                             "click 1\n"
                             "select CMB_T013_SelectFavoriteName \"Journey\"\n"
                             "ok\n";
    r = RunKelhost(machine.root(),
                   {"--answer", "ok", "ui", kSecond, "document", "--script", second.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = RunKelhost(machine.root(), {"settings", kSecond});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting(r.out, "Orientation"), "Landscape") << r.out;
}

}  // namespace
