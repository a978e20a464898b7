// A secure job set to be confirmed at print time, on the shipped sample:
// the box of the secure-print dialog, ticked on the sheet, is kept for the
// next process; `kelhost print` of a secure job then opens the secure-print
// dialog before the job starts, a script answers it, and what the user
// confirms or types there is the job's user ID, while the kept settings stay
// as they were.  Cancel cancels the job; nothing answering the dialog fails
// the print.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

class PrintSecureConfirmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallSamplePrinter(machine_.root());
        ASSERT_FALSE(HasFatalFailure());
        const ProcessResult r = Kelhost({"set", kPrinter, "HardDisk=True"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // The secure job chosen on the Job tab, its dialog filled in and OK.
    void ChooseOnTheSheet(bool confirm) {
        const fs::path script =
            WriteUiScript(machine_.root(), "sheet.txt",
                          std::string("sheet-tab \"Job\"\n"
                                      "select CMB_T004_JobType \"Secure Print\"\n"
                                      "click BTN_T004_SecurePrint\n"
                                      "expect DLG_D002_SecurePrint\n"
                                      "set EDT_D002_SecurePrintUserID \"u7\"\n"
                                      "set EDT_D002_SecurePrintPasscode \"2468\"\n") +
                              (confirm ? "check" : "uncheck") +
                              " CHK_D002_ConfirmAtPrint\n"
                              "click 1\n"
                              "ok\n");
        const ProcessResult r =
            Kelhost({"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // Prints one page, answering the print-time dialogs with `script` (none
    // when empty); the job's header lands in `header`.
    ProcessResult Print(const std::string& script, std::string* header = nullptr) {
        const fs::path page = fs::path(machine_.root()) / "page.kds";
        const fs::path out = fs::path(machine_.root()) / "job.pxl";
        std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
        fs::remove(out);
        std::vector<std::string> args = {"--answer",    "ok", "print",     kPrinter,
                                         page.string(), "-o", out.string()};
        if (!script.empty()) {
            args.push_back("--script");
            args.push_back(WriteUiScript(machine_.root(), "print.txt", script).string());
        }
        const ProcessResult r = Kelhost(args);
        if (header != nullptr) {
            std::ifstream in(out, std::ios::binary);
            const std::string job((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            *header = job.substr(0, job.find("@PJL ENTER LANGUAGE"));
        }
        return r;
    }
    size_t JobCount() { return ListedJobCount(machine_.root(), kPrinter); }

    TestMachine machine_;
};

TEST_F(PrintSecureConfirmTest, TheBoxTickedOnTheSheetAsksAtPrintTimeAndTheJobTakesTheAnswer) {
    ChooseOnTheSheet(true);
    // Kept for the next process, and shown ticked when the dialog opens
    // again from the next sheet.
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "ConfirmAtPrint"), "On");
    const fs::path again = WriteUiScript(machine_.root(), "again.txt",
                                         "sheet-tab \"Job\"\n"
                                         "click BTN_T004_SecurePrint\n"
                                         "expect DLG_D002_SecurePrint\n"
                                         "show\n"
                                         "click 2\n"
                                         "cancel\n");
    ProcessResult r = Kelhost({"ui", kPrinter, "document", "--script", again.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("[CHK_D002_ConfirmAtPrint] \"Confirm settings at print time\" checked"),
              std::string::npos)
        << Said(r);

    // The dialog opens with the kept user ID; the one typed there is the
    // job's.
    std::string header;
    r = Print(
        "expect DLG_D002_SecurePrint\n"
        "set EDT_D002_SecurePrintUserID \"u8\"\n"
        "click 1\n",
        &header);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(header.find("@PJL SET HOLD=STORE"), std::string::npos) << header;
    EXPECT_NE(header.find("@PJL SET USERNAME=\"u8\""), std::string::npos) << header;
    EXPECT_NE(header.find("@PJL SET HOLDENCRYPTKEY=\""), std::string::npos) << header;
    EXPECT_EQ(JobCount(), 1u);
    // What was typed at print time was that job's: the settings still hold
    // the user ID of the sheet, and the next job asks again.
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "SecurePrintUserID"), "u7");
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "ConfirmAtPrint"), "On");
    r = Print("expect DLG_D002_SecurePrint\nclick 1\n", &header);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(header.find("@PJL SET USERNAME=\"u7\""), std::string::npos) << header;
    EXPECT_EQ(JobCount(), 2u);
}

TEST_F(PrintSecureConfirmTest, ACancelOrNoAnswerCancelsTheJob) {
    ChooseOnTheSheet(true);
    ProcessResult r = Print("expect DLG_D002_SecurePrint\nclick 2\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
    r = Print("");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("modal window DLG_D002 left open"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
    // An empty user ID confirmed there is refused by the job's own check.
    r = Print(
        "expect DLG_D002_SecurePrint\n"
        "set EDT_D002_SecurePrintUserID \"\"\n"
        "click 1\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("message box:"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

// Only a secure job with the box ticked asks: unticked, or another job
// type, the job prints without a dialog (a script would be left unused).
TEST_F(PrintSecureConfirmTest, WithoutTheBoxOrForAnotherJobNothingIsAsked) {
    ChooseOnTheSheet(false);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "ConfirmAtPrint"), "Off");
    std::string header;
    ProcessResult r = Print("", &header);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(header.find("@PJL SET USERNAME=\"u7\""), std::string::npos) << header;

    r = Kelhost({"set", kPrinter, "ConfirmAtPrint=On", "JobType=NormalPrint"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Print("", &header);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(header.find("@PJL SET HOLD="), std::string::npos) << header;
}

}  // namespace
