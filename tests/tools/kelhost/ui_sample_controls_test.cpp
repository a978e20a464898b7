// Controls of the family that the sample's General tab lays out, reached
// through `kelhost ui` as a user reaches them: the scaling text beside the
// zoom, the paper combo and the page-order combo.

#include <gtest/gtest.h>

#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class SampleControls : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine.root()); }
    std::string Shown(const std::string& control) {
        const ProcessResult r = RunKelhost(
            machine.root(), {"ui", kPrinter, "document", "--from", "defaults", "--show"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("[" + control + "]");
        if (at == std::string::npos) return {};
        return r.out.substr(at, r.out.find('\n', at) - at);
    }
    ProcessResult Script(const std::string& text) {
        const auto path = WriteUiScript(machine.root(), "s.txt", text);
        return RunKelhost(machine.root(), {"--answer", "ok", "ui", kPrinter, "document", "--from",
                                           "defaults", "--script", path.string()});
    }
    // Two pages on each sheet, chosen in the advanced tree.
    void TwoUp() {
        const ProcessResult r = Script(
            "sheet-tab \"Advanced\"\n"
            "select TreeView \"Pages per Sheet: 1 Page\"\n"
            "select TreeCombo \"2 Pages\"\n"
            "ok\n");
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }

    TestMachine machine;
};

TEST_F(SampleControls, TheZoomTextSaysHowTheDocumentIsScaled) {
    EXPECT_NE(Shown("TXT_T013_PaperSizeZoomInfo").find("\"100%\""), std::string::npos);
    TwoUp();
    EXPECT_NE(Shown("TXT_T013_PaperSizeZoomInfo").find("\"Several pages on each sheet\""),
              std::string::npos);
}

TEST_F(SampleControls, ThePaperAndPageOrderCombosOfTheGeneralTabChangeTheirSettings) {
    EXPECT_NE(Shown("CMB_T013_PaperSize").find("\"A4\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_ImageOrder").find("(4 items"), std::string::npos);
    TwoUp();
    const ProcessResult r = Script(
        "select CMB_T013_PaperSize \"A5\"\n"
        "select CMB_T013_ImageOrder 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The next sheet, in its own process, shows what this one kept, on the
    // paper tab as on the General tab.
    EXPECT_NE(Shown("CMB_T013_PaperSize").find("\"A5\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T003_PaperSize").find("\"A5\""), std::string::npos);
    EXPECT_NE(Shown("CMB_T013_ImageOrder").find("row 1 selected"), std::string::npos);
}

}  // namespace
