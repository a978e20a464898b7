// kelhost ui on the sample's printer properties: the accounting dialog of
// the configuration tab refuses OK while its job-owner name is empty
// (message 75) and keeps the billing ID it was given, whose password is in
// clear nowhere afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

TEST(UiAccounting, OkNeedsTheJobOwnerAndTheBillingIdIsKept) {
    TestMachine machine;
    // A fatal assertion inside a helper only returns from that helper, so the wrapper is what
    // stops the test when the printer could not be installed.
    ASSERT_NO_FATAL_FAILURE(InstallSamplePrinter(machine.root()));
    // The first "click 1" comes while the job owner is still empty, and the "expect" after it
    // holds only if the dialog stayed open. The second comes once all three boxes are filled, and
    // the last "ok" is for the sheet itself.
    const fs::path script = WriteUiScript(machine.root(), "accounting.txt",
                                          "click BTN_T001_Accounting\n"
                                          "expect DLG_D001_Accounting\n"
                                          "click 1\n"
                                          "expect DLG_D001_Accounting\n"
                                          "type EDT_D001_JobOwnerName \"erin\"\n"
                                          "type EDT_D001_BillingID \"B9\"\n"
                                          "type EDT_D001_BillingIDPassword \"Zq4417\"\n"
                                          "click 1\n"
                                          "ok\n");
    ProcessResult r = RunKelhost(
        machine.root(), {"--answer", "ok", "ui", kPrinter, "device", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("message box: Accounting\n  | Enter a job owner name or an account ID "
                         "before printing.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;

    // A new process lists the settings, so the ID has to come from what was stored, not from the
    // dialog's memory.
    r = RunKelhost(machine.root(), {"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::istringstream lines(r.out);
    std::string line, billing;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string store, feature, value;
        // A line with fewer than three words is passed over. If the feature is never listed,
        // billing stays empty and the comparison with B9 fails.
        if (words >> store >> feature >> value && feature == "BillingID_Admin") billing = value;
    }
    EXPECT_EQ(billing, "B9") << r.out;
    for (const auto& entry : fs::recursive_directory_iterator(machine.root())) {
        // The script holds the password as typed text, so searching it would always fail.
        if (!entry.is_regular_file() || entry.path() == script) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("Zq4417"), std::string::npos) << entry.path();
    }
}

}  // namespace
