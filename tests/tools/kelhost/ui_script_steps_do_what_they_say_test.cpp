// Every step of a sheet script on the sample printer does what it says or
// fails naming why, each run a kelhost process of its own: a text the box
// cut is not a success, a refused file-dialog answer ends the run with
// nothing saved or written, help asked for by F1 or a Help button is shown,
// and the Advanced tab's Versions button opens the about box.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_process.h"
#include "support/sample_printer_test.h"

namespace fs = std::filesystem;

namespace {

class ScriptSteps : public SamplePrinterTest {
  protected:
    static bool Has(const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    }
};

TEST_F(ScriptSteps, ATextTheBoxCutIsAFailureNamingTheCutAndNothingIsKept) {
    ASSERT_EQ(Kelhost({"set", kSamplePrinter, "HardDisk=True"}).exitCode, 0);
    const std::string open =
        "sheet-tab \"Job\"\n"
        "select CMB_T004_JobType \"Secure Print\"\n"
        "click BTN_T004_SecurePrint\n"
        "expect DLG_D002_SecurePrint\n";
    const std::string rest =
        "set EDT_D002_SecurePrintPasscode \"2468\"\n"
        "click 1\n"
        "ok\n";
    // The user ID box holds 8 characters: 8 are set, 9 are cut.
    const ProcessResult full =
        UiScript("full.txt", open + "set EDT_D002_SecurePrintUserID \"abcdefgh\"\n" + rest);
    EXPECT_EQ(full.exitCode, 0) << Said(full);
    EXPECT_EQ(SettingOf("SecurePrintUserID"), "abcdefgh");
    const ProcessResult cut =
        UiScript("cut.txt", open + "set EDT_D002_SecurePrintUserID \"ijklmnopqrs\"\n" + rest);
    EXPECT_EQ(cut.exitCode, 1) << Said(cut);
    EXPECT_TRUE(Has(cut.err, "cut.txt:5: set") &&
                Has(cut.err, "\"ijklmnopqrs\": the box kept 8 of its 11 characters, \"ijklmnop\""))
        << Said(cut);
    EXPECT_TRUE(Has(cut.out, "nothing saved")) << Said(cut);
    EXPECT_EQ(SettingOf("SecurePrintUserID"), "abcdefgh");
}

TEST_F(ScriptSteps, ARefusedFileDialogAnswerEndsTheRunAndNothingIsSavedOrWritten) {
    const fs::path folder = fs::path(machine_.root()) / "c/Users/Public/Documents/Larkfield";
    const std::string save =
        "click BTN_T013_SaveSetting\n"
        "expect DLG_D058_SaveSetting\n"
        "set CMB_D058_SaveSettingName \"Trip\"\n"
        "click 1\n";
    const std::string exportTrip =
        "click BTN_T013_EditSetting\n"
        "expect DLG_D048_EditSetting\n"
        "select LST_D048_FavoriteList \"Trip\"\n"
        "answer file \"CON\"\n"
        "answer file \"trip\"\n"
        "click BTN_D048_FavoriteFileSave\n"
        "click 1\n";
    // A setting changed before the refusal, a favourite saved before it:
    // neither is kept, and the good answer after it is never taken.
    const ProcessResult r =
        UiScript("export.txt", "click RBN_T013_Landscape\n" + save + exportTrip + "ok\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_TRUE(Has(r.err,
                    "export.txt:11: the file dialog refused \"CON\": a name the platform keeps for "
                    "a device"))
        << Said(r);
    EXPECT_TRUE(Has(r.out, "the script stopped at its first failure, nothing saved")) << Said(r);
    EXPECT_FALSE(fs::exists(folder / "trip.kfv"));
    EXPECT_EQ(SettingOf("Orientation"), "Portrait");
}

TEST_F(ScriptSteps, HelpAskedForIsShownWithItsFileAndTopic) {
    const std::string file = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kelui.chm";
    struct Case {
        const char* how;
        const char* script;
        const char* topic;
    } cases[] = {
        {"F1 on a control with a topic", "focus CMB_T013_Resolution\nkey f1\ncancel\n", "1010"},
        {"the Advanced tab's Help button", "sheet-tab \"Advanced\"\nclick 1010\ncancel\n", "7000"},
    };
    for (const Case& k : cases) {
        const ProcessResult r = UiScript("help.txt", k.script);
        EXPECT_EQ(r.exitCode, 0) << k.how << "\n" << Said(r);
        EXPECT_TRUE(Has(r.out, "help: " + file + " " + k.topic + "\n")) << k.how << "\n" << Said(r);
    }
}

TEST_F(ScriptSteps, TheAdvancedTabsVersionsButtonOpensTheAboutBox) {
    const ProcessResult r = UiScript("versions.txt",
                                     "sheet-tab \"Advanced\"\n"
                                     "click 1008\n"
                                     "expect DLG_D029_About\n"
                                     "show\n"
                                     "click 1\n"
                                     "cancel\n");
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_TRUE(
        Has(r.out, "[TXT_D029_AboutModelName] {CStaticText_VersionInfo} \"Larkfield LC-450\""))
        << Said(r);
    EXPECT_TRUE(Has(r.out, "Version 1.")) << Said(r);
}

}  // namespace
