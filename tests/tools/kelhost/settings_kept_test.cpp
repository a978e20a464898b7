// On the shipped sample: a change is answered as made only when a later
// process finds it.  Each kind of feature (kept in the private DEVMODE block,
// for the printer and its users, or a sheet's working state that nothing
// keeps) goes through `set`, `check` and `print --set`; `set` reads every
// change back and names what did not take.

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

class SettingsKeptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = Kelhost({"install", "--model", Model()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    static std::string Model() {
        return (fs::path(KEL_KELHOST_PATH).parent_path().parent_path().parent_path() / "samples" /
                "models" / "lc450")
            .string();
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // The option `kelhost settings` shows for the feature, or "" when it
    // lists none.
    std::string Shown(const std::string& feature, bool ps = false) {
        std::vector<std::string> args = {"settings", kPrinter, "--json"};
        if (ps) args.push_back("--ps");
        const ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const std::string key = "{\"keyword\": \"" + feature + "\", ";
        const size_t at = r.out.find(key);
        if (at == std::string::npos) return "";
        const size_t option = r.out.find("\"option\": \"", at);
        if (option == std::string::npos) return "";
        const size_t start = option + 11;
        return r.out.substr(start, r.out.find('"', start) - start);
    }

    TestMachine machine_;
};

// Settings of each store a user can change: each is kept, shown by the next
// process and listed by its next `set` as it was given.
TEST_F(SettingsKeptTest, EachStoreKeepsWhatSetGives) {
    struct Case {
        const char* feature;
        const char* option;
    } cases[] = {
        // The private DEVMODE block: the settings that travel with a job.
        {"PageLayout", "Booklet"},
        {"HFUserNameToPrint", "On"},
        {"HFFontSize", "12"},
        {"PosterOverlap", "5"},
        {"EdgeEraseWidth", "4"},
        {"InsertSeparators", "On"},
        {"LowDensity_Cyan", "2"},
        {"EnableMixSizePrint", "True"},
        // The printer's and its users' stores.
        {"AccountMode", "User"},
        {"MinDigitPasscode", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        const std::string change = std::string(c.feature) + "=" + c.option;
        ProcessResult r = Kelhost({"set", kPrinter, change});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find(std::string(c.feature) + " = " + c.option), std::string::npos)
            << Said(r);
        EXPECT_EQ(Shown(c.feature), c.option);
    }
}

// What no store keeps is refused by every command, with the reason and where
// it can be used; nothing is answered as made.
TEST_F(SettingsKeptTest, WorkingStateIsRefusedEverywhere) {
    const std::string before = Shown("IsOpenBookletCreationDialog");
    const std::vector<std::vector<std::string>> commands = {
        {"set", kPrinter, "IsOpenBookletCreationDialog=True"},
        {"check", kPrinter, "IsOpenBookletCreationDialog=True"},
        {"set", kPrinter, "IsDeltaPosActive=True", "--ps"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find("working state"), std::string::npos) << Said(r);
        EXPECT_NE(r.err.find("kelhost ui"), std::string::npos) << Said(r);
        EXPECT_EQ(r.out.find(" = "), std::string::npos) << Said(r);
    }
    const fs::path doc = fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "shapes.kds";
    const ProcessResult r = Kelhost({"print", kPrinter, doc.string(), "-o",
                                     (fs::path(machine_.root()) / "out.pxl").string(), "--set",
                                     "IsOpenBookletCreationDialog=True"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("working state"), std::string::npos) << Said(r);
    EXPECT_EQ(Shown("IsOpenBookletCreationDialog"), before);
}

// Min and max hold for every feature that declares them, text features
// included, and `check` answers as `set` does.
TEST_F(SettingsKeptTest, DeclaredRangesHoldForTextFeatures) {
    struct Case {
        const char* change;
        int exitCode;
        const char* said;
    } cases[] = {
        {"HFFontSize=5", 2, "below its \"*MinValue: 6\""},
        {"HFFontSize=73", 2, "above its \"*MaxValue: 72\""},
        {"HFFontSize=ab", 2, "takes numbers"},
        {"InsertPages=1,3-10000", 2, "above its \"*MaxValue: 9999\""},
        {"HFFontSize=6", 0, ""},
    };
    for (const Case& c : cases) {
        for (const char* command : {"check", "set"}) {
            SCOPED_TRACE(std::string(command) + " " + c.change);
            const ProcessResult r = Kelhost({command, kPrinter, c.change});
            // InsertPages is a dialog's entry field, refused for that reason
            // once its numbers are in range.
            EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
            EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
        }
    }
    EXPECT_EQ(Shown("HFFontSize"), "6");
}

// The custom paper size can be set from the command line under either core
// driver, as `check` says it can.
TEST_F(SettingsKeptTest, CustomPaperSizeIsSettable) {
    for (bool ps : {false, true}) {
        SCOPED_TRACE(ps ? "PostScript" : "Unidrv");
        for (const char* change : {"PaperSize=SpecifySize", "CustomPageWidth=1300"}) {
            std::vector<std::string> check = {"check", kPrinter, change};
            std::vector<std::string> set = {"set", kPrinter, change};
            if (ps) check.push_back("--ps"), set.push_back("--ps");
            ProcessResult r = Kelhost(check);
            ASSERT_EQ(r.exitCode, 0) << Said(r);
            const bool made = r.out.find("made") != std::string::npos;
            r = Kelhost(set);
            EXPECT_EQ(r.exitCode == 0, made) << Said(r);
            EXPECT_EQ(r.exitCode, 0) << Said(r);
        }
        EXPECT_EQ(Shown("PaperSize", ps), "SpecifySize");
        EXPECT_EQ(Shown("CustomPageWidth", ps), "1300");
    }
}

// A change the printer's settings do not hold afterwards is no change: the
// zoom, which the scaling rules hold at 100 while the application's zoom is
// off, is either refused or kept, never answered "= 300" and lost.
TEST_F(SettingsKeptTest, AChangeThatDoesNotTakeIsNamed) {
    ProcessResult r = Kelhost({"set", kPrinter, "ApplicationZoom=Off"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"set", kPrinter, "SpecifyZoomValue=300"});
    if (r.exitCode == 0) {
        EXPECT_EQ(Shown("SpecifyZoomValue"), "300");
    } else {
        EXPECT_NE(r.err.find("SpecifyZoomValue"), std::string::npos) << Said(r);
        EXPECT_EQ(r.out.find("SpecifyZoomValue = 300"), std::string::npos) << Said(r);
    }
}

// A change to one setting leaves every other: for each pair, the first is
// set, then the second through another command or store, and the first
// still holds.  The pairs cross the stores (private DEVMODE block, the
// printer's and its users' stores, the core driver's).
TEST_F(SettingsKeptTest, AChangeLeavesTheOtherSettings) {
    struct Pair {
        const char* first;
        const char* firstOption;
        const char* second;
    } pairs[] = {
        {"Watermark", "User01", "AccountMode=User"},
        {"PageLayout", "Booklet", "AccountMode=User"},
        {"AccountMode", "User", "PageLayout=Booklet"},
        {"HFUserNameToPrint", "On", "MultipleUp=2Up"},
        {"MultipleUp", "2Up", "Duplex=None"},
        {"Duplex", "None", "HFFontSize=12"},
        {"MinDigitPasscode", "4", "CustomPageWidth=1300"},
        {"EdgeEraseWidth", "4", "MinDigitPasscode=8"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.first) + " then " + p.second);
        ProcessResult r = Kelhost({"set", kPrinter, std::string(p.first) + "=" + p.firstOption});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"set", kPrinter, p.second});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(Shown(p.first), p.firstOption);
    }
    // A job's own settings change nothing kept.
    const fs::path doc = fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "shapes.kds";
    const ProcessResult r = Kelhost({"print", kPrinter, doc.string(), "-o",
                                     (fs::path(machine_.root()) / "out.pxl").string(), "--set",
                                     "PageLayout=None", "--set", "MultipleUp=4Up"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Shown("PageLayout"), "Booklet");
    EXPECT_EQ(Shown("MultipleUp"), "2Up");
    EXPECT_EQ(Shown("Watermark"), "User01");
}

// OK on a sheet where nothing was touched changes nothing: neither a
// setting made by `set` nor what a new printer starts with.
TEST_F(SettingsKeptTest, AnUntouchedOkChangesNothing) {
    const fs::path ok = fs::path(machine_.root()) / "ok.txt";
    std::ofstream(ok) << "ok\n";
    // The public fields a sheet works out from the plug-in's settings.
    const std::vector<std::string> watched = {"Duplex",  "ICMMethod",  "ICMIntent",
                                              "Collate", "PageLayout", "HFFontSize"};
    auto snapshot = [&] {
        std::vector<std::string> values;
        for (const std::string& f : watched) values.push_back(Shown(f));
        return values;
    };
    for (const char* from : {"defaults", "preferences"}) {
        SCOPED_TRACE(from);
        const std::vector<std::string> fresh = snapshot();
        ProcessResult r =
            Kelhost({"ui", kPrinter, "document", "--from", from, "--script", ok.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(snapshot(), fresh);
    }
    ProcessResult r = Kelhost({"set", kPrinter, "Duplex=None", "HFFontSize=12"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* from : {"defaults", "preferences"}) {
        SCOPED_TRACE(from);
        r = Kelhost({"ui", kPrinter, "document", "--from", from, "--script", ok.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(Shown("Duplex"), "None");
        EXPECT_EQ(Shown("HFFontSize"), "12");
    }
}

}  // namespace
