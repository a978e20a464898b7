// kelhost ui scripts on the sample printer: `show` lists the sheet and the
// dialogs open at that point, and an answer the script queued for a window
// that never came fails the run, named by its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class UiScriptShow : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine.root()); }
    ProcessResult Script(const std::string& text, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--answer",
                                         "ok",
                                         "ui",
                                         kPrinter,
                                         "document",
                                         "--script",
                                         WriteUiScript(machine.root(), "s.txt", text).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunKelhost(machine.root(), args);
    }

    TestMachine machine;
};

TEST_F(UiScriptShow, ShowListsTheDialogsOpenAtThatPoint) {
    const ProcessResult r = Script(
        "sheet-tab \"Job\"\n"
        "click BTN_T004_EMailJobConfirmation\n"
        "show\n"
        "cancel\n"
        "show\n"
        "cancel\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Once over the sheet, with the dialog's controls below it ...
    const size_t dialog =
        r.out.find("dialog [DLG_D027_EMailJobConfirmation] \"E-mail Confirmation\"");
    ASSERT_NE(dialog, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[EDT_D027_EMailAddress]", dialog), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("sheet \"OEM UI Page\""), dialog) << r.out;
    // ... and gone once it is closed.
    EXPECT_EQ(r.out.find("dialog [", dialog + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sheet \"OEM UI Page\"", dialog), std::string::npos) << r.out;
    // --show at the start lists the sheet through the same listing.
    const ProcessResult shown = Script("cancel\n", {"--show"});
    ASSERT_EQ(shown.exitCode, 0) << Said(shown);
    EXPECT_NE(shown.out.find("page 4 \"Job\" [TAB_T004_Job]"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("dialog ["), std::string::npos) << shown.out;
    const ProcessResult help = RunKelhost(machine.root(), {"ui", "--help"});
    EXPECT_NE(help.out.find("show (prints the sheet and every dialog open"), std::string::npos)
        << help.out;
}

TEST_F(UiScriptShow, AnAnswerNoWindowAskedForFailsTheRunNamingItsLine) {
    const ProcessResult r = Script(
        "answer msgbox yes\n"
        "# a comment keeps the line numbers honest\n"
        "answer file cancel\n"
        "answer menu dismiss\n"
        "answer color 1 2 3\n"
        "answer font \"Arial\" 12\n"
        "cancel\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    for (const char* line : {
             "s.txt:1: \"answer msgbox yes\" was never used: no message box asked for it",
             "s.txt:3: \"answer file cancel\" was never used: no file dialog asked for it",
             "s.txt:4: \"answer menu dismiss\" was never used: no menu asked for it",
             "s.txt:5: \"answer color 1 2 3\" was never used: no colour dialog asked for it",
             "s.txt:6: \"answer font \"Arial\" 12\" was never used: no font dialog asked for it",
         })
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << Said(r);
    EXPECT_NE(r.out.find("closed without OK, nothing saved"), std::string::npos) << Said(r);
}

TEST_F(UiScriptShow, AnswersTheWindowsTookAreNotReported) {
    // The second of two queued answers is the one left: the first went to
    // the one box that came (a copy count the printer refuses).
    const ProcessResult used = Script(
        "answer msgbox ok\n"
        "set SPN_T013_Copies \"0\"\n"
        "tab-away\n"
        "cancel\n");
    EXPECT_EQ(used.exitCode, 0) << Said(used);
    EXPECT_EQ(used.err.find("never used"), std::string::npos) << Said(used);
    const ProcessResult left = Script(
        "answer msgbox ok\n"
        "answer msgbox ok\n"
        "set SPN_T013_Copies \"0\"\n"
        "tab-away\n"
        "cancel\n");
    EXPECT_EQ(left.exitCode, 1) << Said(left);
    EXPECT_NE(left.err.find("s.txt:2: \"answer msgbox ok\" was never used"), std::string::npos)
        << Said(left);
    EXPECT_EQ(left.err.find("s.txt:1:"), std::string::npos) << Said(left);
}

}  // namespace
