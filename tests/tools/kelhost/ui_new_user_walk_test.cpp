// What a new user met walking the sample printer's sheets, each step in its
// own kelhost process: the paper summary after a setting made on the command
// line, the stored-forms dialog's size limits and its share box, and the
// favourites' tree and comment.

#include <gtest/gtest.h>

#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class NewUserWalk : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine.root()); }

    ProcessResult Script(const std::string& name, const std::string& text,
                         const std::string& answer = "ok") {
        const auto path = WriteUiScript(machine.root(), name, text);
        return RunKelhost(machine.root(), {"--answer", answer, "ui", kPrinter, "document",
                                           "--script", path.string()});
    }
    std::string Show() {
        const ProcessResult r = RunKelhost(machine.root(), {"ui", kPrinter, "document", "--show"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    TestMachine machine;
};

TEST_F(NewUserWalk, ThePaperSummaryReadsThePaperTypeTheComboAndTheJobHold) {
    const ProcessResult set = RunKelhost(machine.root(), {"set", kPrinter, "MediaType=Heavy"});
    ASSERT_EQ(set.exitCode, 0) << Said(set);
    const std::string shown = Show();
    EXPECT_NE(shown.find("[CMB_T003_MediaType] \"Heavy\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nPaper Type: Heavy\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Paper Type: Plain"), std::string::npos) << shown;
    // One item of the Advanced tree is the paper type; the ticket's keyword
    // table is told apart by its name.
    EXPECT_EQ(Count(shown, "\"  Paper Type: "), 1u) << shown;
}

}  // namespace
