// The notification address on the shipped sample: it travels in a quoted
// job line (@PJL SET JOBATTR="@JCRQ=..."), which cannot hold a double
// quote, a blank or a line break, so such an address is refused where it is
// given (`set`, `check`, `print --set`, the e-mail dialog's box), naming
// the feature and the character, and nothing is kept; a plain address
// reaches the job.  Typed texts of other features refuse control
// characters the same way, as every entry box does.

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

class MailAddressTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine_.root()); }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    std::string Page() {
        const fs::path page = fs::path(machine_.root()) / "page.kds";
        std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
        return page.string();
    }
    size_t JobCount() { return ListedJobCount(machine_.root(), kPrinter); }

    TestMachine machine_;
};

TEST_F(MailAddressTest, WhatTheJobLineCannotCarryIsRefusedWhereverItIsGiven) {
    struct Case {
        std::string change;
        std::string message;
    } cases[] = {
        {"EMailAddress=a\"b@example.invalid",
         "feature EMailAddress: the character '\"' (U+0022) is forbidden by its "
         "\"*InhibitCharsSb:\", as its entry box refuses it"},
        {"EMailAddress=a@example.invalid\n@PJL SET HOLD=STORE",
         "feature EMailAddress: a line break (U+000A) cannot be kept"},
        {"EMailAddress=a b@example.invalid",
         "feature EMailAddress: a space lies outside the ranges of its \"*MinMaxSb:\""},
        {"EMailAddress=caf\xc3\xa9@example.invalid",
         "feature EMailAddress: the character '\xc3\xa9' (U+00E9)"},
        {"DocumentOwner=Ali\rce", "feature DocumentOwner: a line break (U+000D) cannot be kept"},
        // A secret is named by the place of its character only.
        {"SecurePrintPasscode=12\t34",
         "feature SecurePrintPasscode: character 3 of the text cannot be kept"},
    };
    const ProcessResult before = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(before.exitCode, 0) << Said(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"set", kPrinter, c.change},
              std::vector<std::string>{"check", kPrinter, c.change},
              std::vector<std::string>{"print", kPrinter, Page(), "--set", c.change}}) {
            const ProcessResult r = Kelhost(args);
            EXPECT_EQ(r.exitCode, 2) << args[0] << "\n" << Said(r);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << args[0] << "\n" << Said(r);
            EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << Said(r);
            EXPECT_EQ(r.out, "") << args[0] << "\n" << Said(r);
            EXPECT_EQ(r.err.find("12\t34"), std::string::npos) << Said(r);
        }
    }
    EXPECT_EQ(Kelhost({"settings", kPrinter, "--json"}).out, before.out);
    EXPECT_EQ(JobCount(), 0u);

    // A plain address is kept and asks the printer for its notice.
    ProcessResult r = Kelhost({"set", kPrinter, "EMailAddress=user.name+tag@example.invalid"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out, "EMailAddress = user.name+tag@example.invalid\n");
    const fs::path out = fs::path(machine_.root()) / "job.pxl";
    r = Kelhost({"print", kPrinter, Page(), "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::ifstream in(out, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(job.find("@PJL SET JOBATTR=\"@JCRQ=user.name+tag@example.invalid\"\n"),
              std::string::npos)
        << job.substr(0, 2000);
}

// The e-mail dialog's box refuses the quote when the focus leaves it: the
// script's step fails with the box's message, which names the character and
// the rule it breaks as `kelhost set` does, and nothing is saved.
TEST_F(MailAddressTest, TheDialogsBoxRefusesAQuote) {
    const fs::path script = WriteUiScript(machine_.root(), "sheet.txt",
                                          "sheet-tab \"Job\"\n"
                                          "click BTN_T004_EMailJobConfirmation\n"
                                          "expect DLG_D027_EMailJobConfirmation\n"
                                          "set EDT_D027_EMailAddress \"a\\\"b@example.invalid\"\n"
                                          "click BTN_D027_OK\n"
                                          "ok\n");
    const ProcessResult r = Kelhost({"ui", kPrinter, "document", "--script", script.string()});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("EDT_D027_EMailAddress] \"a\"b@example.invalid\" was refused when the "
                         "focus left the box"),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("  | feature EMailAddress: the character '\"' (U+0022) is forbidden by "
                         "its \"*InhibitCharsSb:\", as its entry box refuses it\n"),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "EMailAddress"), "");
}

}  // namespace
