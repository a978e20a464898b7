// Favourite files are anyone's: imported through Edit Favorites on the
// sample printer, every name and value of a hostile file is checked before
// anything is stored, each refusal says what was wrong, and the next
// process finds the store as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";
const std::string kModel = "Larkfield LC-450 PCL6";

// A favourite file as an export writes it, with the parts a case changes.
std::string FavoriteFile(const std::string& name, const std::string& settings,
                         const std::string& model = kModel) {
    return "[Header]\r\nModel Name=" + model + "\r\nDRVVersion=1\r\nLang=1033\r\nSel Name=" + name +
           "\r\n[Sel Comment]\r\nString1=\r\n" + settings;
}

class FavoriteImport : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallSamplePrinter(machine.root());
        folder = fs::path(machine.root()) / "c/Users/Public/Documents/Larkfield";
        fs::create_directories(folder);
    }
    void Write(const std::string& file, const std::string& bytes) {
        std::ofstream(folder / file, std::ios::binary) << bytes;
    }
    // Imports the files in one Edit Favorites dialog and confirms it; a
    // refused file opens the file dialog again, which is then cancelled.
    ProcessResult Import(const std::vector<std::string>& files, bool refused) {
        std::string script =
            "click BTN_T013_EditSetting\n"
            "expect DLG_D048_EditSetting\n";
        for (const std::string& file : files)
            script += "answer file \"" + file + "\"\n" + (refused ? "answer file cancel\n" : "") +
                      "click BTN_D048_FavoriteFileRead\n";
        script += "click 1\nok\n";
        const auto path = WriteUiScript(machine.root(), "import.txt", script);
        return RunKelhost(machine.root(), {"--answer", "ok", "ui", kPrinter, "document", "--script",
                                           path.string()});
    }
    // The favourites the General tab offers, as --show counts them.
    std::string Offered() {
        const ProcessResult r = RunKelhost(machine.root(), {"ui", kPrinter, "document", "--show"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("[CMB_T013_SelectFavoriteName]");
        if (at == std::string::npos) return {};
        return r.out.substr(at, r.out.find('\n', at) - at);
    }

    TestMachine machine;
    fs::path folder;
};

TEST_F(FavoriteImport, AHostileFileIsRefusedWithWhatWasWrongAndNothingIsStored) {
    std::string manySections;
    for (int i = 0; i < 120; ++i)
        manySections +=
            "[Section" + std::string(20, 'S') + std::to_string(i) + "]\r\nKeyword=1\r\n";
    struct Case {
        const char* what;
        std::string file;
        const char* said;  // in the message the user sees
    };
    const std::vector<Case> cases = {
        {"an orientation no printer has",
         FavoriteFile("Good", "[Orientation]\r\nKeyword=Sideways\r\n"),
         "Orientation has no option Sideways"},
        {"copies beyond the range", FavoriteFile("Good", "[Copies]\r\nKeyword=99999999\r\n"),
         "is above its \"*MaxValue:"},
        {"an option the feature lacks",
         FavoriteFile("Good", "[Duplex]\r\nKeyword=NoSuchOption\r\n"),
         "Duplex has no option NoSuchOption"},
        {"a quote no job line can carry",
         FavoriteFile("Good", "[EMailAddress]\r\nKeyword=a\"b@example.com\r\n"),
         "EMailAddress: the character '\"' (U+0022)"},
        // Taken cut at the zero, the value would be another address.
        {"a zero inside a value",
         FavoriteFile("Good", std::string("[EMailAddress]\r\nKeyword=ab\0cd@example.com\r\n", 43)),
         "value of its setting \"EMailAddress\" holds a zero character (U+0000)"},
        {"a backslash in the name", FavoriteFile("Evil\\Name", "[Collate]\r\nKeyword=On\r\n"),
         "holds characters a name cannot hold"},
        {"a zero inside the name",
         FavoriteFile(std::string("Ev\0il", 5), "[Collate]\r\nKeyword=On\r\n"),
         "holds characters a name cannot hold"},
        {"a delete character in the name", FavoriteFile("Ev\x7Fil", "[Collate]\r\nKeyword=On\r\n"),
         "holds characters a name cannot hold"},
        {"a name of 100,000 characters",
         FavoriteFile(std::string(100000, 'N'), "[Collate]\r\nKeyword=On\r\n"),
         "name is longer than"},
        {"setting names past 2,048 characters", FavoriteFile("Good", manySections),
         "take more than 2048 characters"},
        {"a file past 256 KiB",
         FavoriteFile("Good", "[Collate]\r\nKeyword=On\r\n;" + std::string(256 << 10, 'p')),
         "is larger than 256 KiB"},
        {"a model name of 40 characters",
         FavoriteFile("Good", "[Collate]\r\nKeyword=On\r\n", std::string(40, 'M')),
         "model name is longer than 31 characters"},
        {"another model's file",
         FavoriteFile("Good", "[Collate]\r\nKeyword=On\r\n", "Other Printer PCL6"),
         "was saved for another printer model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("bad.kfv", c.file);
        const ProcessResult r = Import({"bad.kfv"}, true);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // The message quotes short pieces only.
        EXPECT_LT(r.out.size(), 4000u);
        EXPECT_NE(Offered().find("(1 item"), std::string::npos) << Offered();
    }
}

TEST_F(FavoriteImport, GoodFilesAreStoredEachInAPlaceOfItsOwn) {
    Write("one.kfv", FavoriteFile("One", "[Orientation]\r\nKeyword=Landscape\r\n"));
    Write("two.kfv", FavoriteFile("Two", "[Copies]\r\nKeyword=4\r\n"));
    const ProcessResult r = Import({"one.kfv", "two.kfv"}, false);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(Offered().find("(3 items"), std::string::npos) << Offered();
    // Each in its own place: chosen by its row, each applies its own value.
    const auto pick =
        WriteUiScript(machine.root(), "pick.txt", "select CMB_T013_SelectFavoriteName 2\nok\n");
    ASSERT_EQ(RunKelhost(machine.root(),
                         {"--answer", "ok", "ui", kPrinter, "document", "--script", pick.string()})
                  .exitCode,
              0);
    const ProcessResult settings = RunKelhost(machine.root(), {"settings", kPrinter});
    EXPECT_NE(settings.out.find("Copies                                4"), std::string::npos)
        << settings.out;
}

TEST_F(FavoriteImport, SettingsAFavouriteCannotKeepAreNamedNotDroppedSilently) {
    // A setting this printer does not have and a secret in the clear: the
    // favourite is imported with the rest, and the user is told which two
    // the store will not get.
    Write("mixed.kfv", FavoriteFile("Mixed",
                                    "[Copies]\r\nKeyword=5\r\n"
                                    "[NoSuchFeature]\r\nKeyword=x\r\n"
                                    "[SecurePrintPasscode]\r\nKeyword=24680\r\n"));
    const ProcessResult r = Import({"mixed.kfv"}, false);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("imported without these settings of the file"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("NoSuchFeature, SecurePrintPasscode"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("24680"), std::string::npos) << r.out;

    // The next process offers it and applies what it kept.
    EXPECT_NE(Offered().find("(2 items"), std::string::npos) << Offered();
    const auto pick = WriteUiScript(machine.root(), "pick.txt",
                                    "select CMB_T013_SelectFavoriteName \"Mixed\"\nok\n");
    ASSERT_EQ(RunKelhost(machine.root(),
                         {"--answer", "ok", "ui", kPrinter, "document", "--script", pick.string()})
                  .exitCode,
              0);
    const ProcessResult settings = RunKelhost(machine.root(), {"settings", kPrinter});
    EXPECT_NE(settings.out.find("Copies                                5"), std::string::npos)
        << settings.out;

    // A file that holds only what a favourite keeps says nothing more.
    Write("plain.kfv", FavoriteFile("Plain", "[Copies]\r\nKeyword=2\r\n"));
    const ProcessResult plain = Import({"plain.kfv"}, false);
    ASSERT_EQ(plain.exitCode, 0) << Said(plain);
    EXPECT_EQ(plain.out.find("imported without"), std::string::npos) << plain.out;
}

}  // namespace
