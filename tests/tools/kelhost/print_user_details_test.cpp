// kelhost print with accounting asking for the user's details at print
// time: the document events open the user-details dialog on the printing
// thread, a script answers it, and what was typed reaches the job's
// job-control header through the job information.  A cancelled dialog
// cancels the job; a billing-ID password below the minimum is refused; no
// password typed into the dialog is ever in clear in the output, the log,
// the spool file or any other file.
//
// The printer is a copy of the sample that asks for passwords of at least
// 8 digits; the sample's description names the job-control item of the
// account's owner.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

class PrintUserDetailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path model = fs::path(machine_.root()) / "model";
        fs::create_directories(model);
        fs::copy(BuiltSampleModel(), model,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string jobs = ReadAll(model / "lc450.dxds");
        Replace(jobs, "*DefaultOption: 0\n    *Option: 0", "*DefaultOption: 8\n    *Option: 0");
        std::ofstream(model / "lc450.dxds", std::ios::binary | std::ios::trunc) << jobs;

        ProcessResult r = Kelhost({"install", "--model", model.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"set", kPrinter, "AccountMode=User", "AccountPopup_User=On",
                     "SelectAccountingID=JobOwnerName"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    std::string Script(const std::string& text) {
        const fs::path file = fs::path(machine_.root()) / ("script" + std::to_string(++scripts_));
        std::ofstream(file) << text;
        return file.string();
    }
    ProcessResult Print(const std::string& script) {
        return Kelhost({"--answer", "ok", "print", kPrinter,
                        std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds", "--json",
                        "--script", script});
    }
    // The job-control lines at the head of the job that `r` printed.
    std::vector<std::string> Head(const ProcessResult& r) {
        const size_t at = r.out.find("\"job\": ");
        if (at == std::string::npos) return {};
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
        const std::string bytes =
            ReadAll(fs::path(machine_.root()) / "c/Windows/System32/spool/PRINTERS" / name);
        pclxl_test::Job job;
        std::string error;
        EXPECT_TRUE(pclxl_test::DecodeJob(bytes, &job, &error)) << error;
        std::vector<std::string> head;
        for (const auto& line : job.LeadingTextLines()) head.push_back(line.text);
        return head;
    }
    size_t JobCount() {
        ProcessResult r = Kelhost({"jobs", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '{')) - 1;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestMachine machine_;
    int scripts_ = 0;
};

TEST_F(PrintUserDetailsTest, TheJobOwnerTypedAtPrintTimeIsTheJobsOwner) {
    const ProcessResult r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "type EDT_D030_JobOwnerName_Popup \"carol\"\n"
                     // The button reads "OK", not the entry it waits for.
                     "click \"text:OK\"\n"));
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out.find("message box:"), std::string::npos) << Said(r);
    EXPECT_TRUE(Has(Head(r), "@PJL SET JOBATTR=\"@JOAU=carol\"")) << Said(r);
    EXPECT_EQ(JobCount(), 1u);
    // The confirmed details are kept for the next print.
    const ProcessResult settings = Kelhost({"settings", kPrinter});
    std::istringstream lines(settings.out);
    std::string line, kept;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string store, feature, value;
        if (words >> store >> feature >> value && feature == "JobOwnerName_Popup") kept = value;
    }
    EXPECT_EQ(kept, "carol") << settings.out;
}

// A job owner's name goes out in a quoted job line, which cannot carry a
// double quote: the dialog refuses it where it is typed, as `set` refuses
// it, and no job goes out without its owner.  A name the line carries goes
// out whole.
TEST_F(PrintUserDetailsTest, AnOwnerNameTheJobLineCannotCarryIsRefused) {
    ProcessResult r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "type EDT_D030_JobOwnerName_Popup \"ca\\\"rol\"\n"
                     "click \"text:OK\"\n"));
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("message box: Invalid Entry"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
    r = Kelhost({"set", kPrinter, "JobOwnerName_User=ca\"rol"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("'\"' (U+0022) is forbidden"), std::string::npos) << Said(r);

    r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "type EDT_D030_JobOwnerName_Popup \"carol o'neil\"\n"
                     "click \"text:OK\"\n"));
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_TRUE(Has(Head(r), "@PJL SET JOBATTR=\"@JOAU=carol o'neil\"")) << Said(r);
}

TEST_F(PrintUserDetailsTest, ACancelledDialogCancelsTheJob) {
    const ProcessResult r = Print(Script("expect DLG_D030_EnterUserDetails\nclick 2\n"));
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("message box: User Details Missing"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("the driver stopped the job"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

// Without a script nothing answers the dialog: it is cancelled, and so is
// the job, and the command says which window was left open.
TEST_F(PrintUserDetailsTest, ADialogNoScriptAnswersFailsThePrint) {
    const ProcessResult r =
        Kelhost({"--answer", "ok", "print", kPrinter,
                 std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("modal window DLG_D030 left open"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

// The billing ID with a password below the minimum of 8: OK refuses it
// with message 55; a long enough one goes.  Neither is anywhere in clear.
TEST_F(PrintUserDetailsTest, ABillingPasswordBelowTheMinimumIsRefusedAndNoPasswordLeaks) {
    const fs::path cfg = fs::path(machine_.driverFolder()) / "lc450.cfg";
    std::string config = ReadAll(cfg);
    Replace(config, "Log=0", "Log=0xFFFF");
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << config;
    ProcessResult r = Kelhost({"set", kPrinter, "AccountIDSelection=BillingID"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "type EDT_D030_BillingID_Popup \"B42\"\n"
                     "type EDT_D030_BillingIDPassword_Popup \"Zq71\"\n"
                     "click BTN_D030_OK\n"
                     "expect DLG_D030_EnterUserDetails\n"
                     "set EDT_D030_BillingIDPassword_Popup \"Zq7315ab\"\n"
                     "click BTN_D030_OK\n"));
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("message box: Too Few Digits"), std::string::npos) << Said(r);
    const std::vector<std::string> head = Head(r);
    EXPECT_TRUE(Has(head, "@PJL SET JOBATTR=\"@ACID=B42\"")) << Said(r);

    const std::vector<std::string> secrets = {"Zq71", "Zq7315ab"};
    for (const std::string& secret : secrets) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << "\n" << r.err;
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        if (!entry.is_regular_file()) continue;
        if (entry.path().filename().string().rfind("script", 0) == 0) continue;
        ++files;
        const std::string bytes = ReadAll(entry.path());
        for (const std::string& secret : secrets) {
            const std::u16string wide(secret.begin(), secret.end());
            const std::string wideBytes(reinterpret_cast<const char*>(wide.data()),
                                        wide.size() * sizeof(char16_t));
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(wideBytes), std::string::npos) << entry.path();
        }
    }
    EXPECT_GT(files, 0u);
    // Nor in the settings listing or the dump of a kept DEVMODE.
    std::vector<std::string> listings = {Kelhost({"settings", kPrinter}).out};
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root()))
        if (entry.is_regular_file() && entry.path().extension() == ".devmode")
            listings.push_back(Kelhost({"devmode", kPrinter, "dump", entry.path().string()}).out);
    EXPECT_NE(listings.front().find("BillingIDPassword_Popup"), std::string::npos);
    for (const std::string& listing : listings)
        for (const std::string& secret : secrets)
            EXPECT_EQ(listing.find(secret), std::string::npos) << secret << "\n" << listing;
}

// The print-time script runs as `kelhost ui --script` runs: `show` lists
// the dialog open at that point, an answer no box took fails the run (the
// job is removed), a failing step ends the script at its line, and `print
// --help` lists the verbs.
TEST_F(PrintUserDetailsTest, ThePrintScriptShowsAndRefusesAnswersNoBoxTook) {
    ProcessResult r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "show\n"
                     "type EDT_D030_JobOwnerName_Popup \"carol\"\n"
                     "click \"text:OK\"\n"));
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const size_t dialog = r.out.find("dialog [DLG_D030_EnterUserDetails] \"Enter User Details\"");
    ASSERT_NE(dialog, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[EDT_D030_BillingIDPassword_Popup]", dialog), std::string::npos) << r.out;
    EXPECT_EQ(JobCount(), 1u);

    r =
        Print(Script("answer msgbox ok\n"
                     "expect DLG_D030_EnterUserDetails\n"
                     "click \"text:OK\"\n"));
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("script" + std::to_string(scripts_) +
                         ":1: \"answer msgbox ok\" was never used: no message box asked for it"),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.err.find("the job was removed"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 1u);

    // The first failing step is the one named; the lines after it do not
    // run (the OK would have printed the job).
    r =
        Print(Script("expect DLG_D030_EnterUserDetails\n"
                     "type EDT_D030_NoSuchBox \"x\"\n"
                     "click \"text:OK\"\n"));
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find(":2: no control \"EDT_D030_NoSuchBox\""), std::string::npos) << Said(r);
    EXPECT_EQ(r.err.find(":3:"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 1u);

    const ProcessResult help = Kelhost({"print", "--help"});
    for (const char* verb : {"show (prints the sheet and every dialog open", "answer msgbox",
                             "expect SEL", "type SEL \"text\""})
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb << "\n" << help.out;
}

}  // namespace
