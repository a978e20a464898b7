// kelhost ui scripts on the sample printer: a script runs all or nothing
// (its first failing step ends the run with its line, later lines do not
// run, nothing is kept), the verbs reach a control by its layout name as by
// its id, and scripts and device files are bounded before they are read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class UiScriptRules : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine.root()); }
    ProcessResult Run(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--answer", "ok", "ui", kPrinter, "document"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunKelhost(machine.root(), args);
    }
    ProcessResult Script(const std::string& text) {
        return Run({"--script", WriteUiScript(machine.root(), "s.txt", text).string()});
    }
    std::string Setting(const std::string& feature) {
        return ListedSetting(machine.root(), kPrinter, feature);
    }

    TestMachine machine;
};

TEST_F(UiScriptRules, TheFirstFailingStepEndsTheRunAndNothingIsKept) {
    struct Case {
        const char* failing;  // the second line of the script
        const char* said;     // what the error names
    };
    const Case cases[] = {
        {"click CHK_T013_NoSuchControl", "no control \"CHK_T013_NoSuchControl\""},
        {"select CMB_T013_Duplex \"No such row\"", "no row \"No such row\""},
        {"sheet-tab 99", "no page 99"},
        {"expect DLG_D052_CustomForm", "expected modal window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        const ProcessResult r = Script(std::string("click RBN_T013_Landscape\n") + c.failing +
                                       "\n"
                                       "uncheck CHK_T013_Collate\n"
                                       "ok\n");
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("s.txt:2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // One failure is reported: the windows it left open close quietly.
        EXPECT_EQ(r.err.find("left open"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("settings saved"), std::string::npos) << r.out;
        EXPECT_EQ(Setting("Orientation"), "Portrait");
        EXPECT_EQ(Setting("Collate"), "On");
    }
}

// A step the printer's rules or the sheet do not let take is a failing
// step too: it names the control and the rule's message, and the script
// stops before its OK saves anything.
TEST_F(UiScriptRules, AStepThatDoesNotTakeEndsTheRun) {
    // The finisher installed, so that stapling is refused for the paper.
    ASSERT_EQ(RunKelhost(machine.root(), {"set", kPrinter, "Finisher=CFinisher"}).exitCode, 0);
    struct Case {
        const char* script;  // its line 3 does not take
        const char* said;
        const char* feature;  // left as it was
        const char* kept;
    };
    const Case cases[] = {
        // No hard disk, so no held job: the row is taken back silently.
        {"sheet-tab \"Paper\"\n"
         "sheet-tab \"Job\"\n"
         "select CMB_T004_JobType \"Secure Print\"\n",
         "[CMB_T004_JobType]: row 1 \"Secure Print\" did not take", "JobType", "NormalPrint"},
        // The stapler refuses envelopes: the rule's message is quoted.
        {"select CMB_T013_PaperSize \"Envelope DL\"\n"
         "sheet-tab \"Finishing\"\n"
         "select CMB_T016_Staple 1\n",
         "[CMB_T016_Staple]: row 1 \"1 Staple\" did not take: \"Setting Not Available\": "
         "\"Stapling: 1 Staple\" cannot be selected together with the following settings: "
         "Paper Size: Envelope DL",
         "StapleInMenu", "Off"},
        // With the application's zoom off the zoom box only shows the fit.
        {"uncheck CHK_T013_ApplicationZoom\n"
         "tab-away\n"
         "type EDT_T013_SpecifyZoomValue \"80\"\n",
         "[EDT_T013_SpecifyZoomValue]: the box is read-only", "ApplicationZoom", "On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ProcessResult r = Script(std::string(c.script) + "ok\n");
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("s.txt:3: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("settings saved"), std::string::npos) << r.out;
        EXPECT_EQ(Setting(c.feature), c.kept);
    }
}

TEST_F(UiScriptRules, VerbsReachControlsByLayoutNameAndWhatIsSetIsKept) {
    // A spin box by its edit's layout name; the tree's edit set without a
    // focus step; an editable combo box's edit through the combo's name.
    ProcessResult r = Script(
        "spin SPN_T013_Copies 2\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("Copies"), "3");
    r = Script(
        "sheet-tab \"Advanced\"\n"
        "select TreeView \"Copies: 3 copy(ies)\"\n"
        "set TreeEdit \"5\"\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("Copies"), "5");
    r = Script(
        "set SPN_T013_Copies \"7\"\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("Copies"), "7");
}

TEST_F(UiScriptRules, AfterARefusedEntryTheNextSpinClickOnlyRearms) {
    const ProcessResult r = Script(
        "set SPN_T013_Copies \"7\"\n"
        "tab-away\n"
        "set SPN_T013_Copies \"0\"\n"
        // The refusal is expected: the script waits for its message.
        "answer msgbox ok\n"
        "tab-away\n"
        "spin SPN_T013_Copies 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("Copies"), "7");
}

TEST_F(UiScriptRules, EveryVerbTheScriptsUseIsInTheHelp) {
    const ProcessResult r = RunKelhost(machine.root(), {"ui", "--help"});
    for (const char* verb : {"tab-away", "spin SEL N", "answer file", "expect SEL", "date SEL",
                             "drag SEL N", "right-click SEL", "double-click SEL", "sheet-tab",
                             "answer color R G B", "answer font \"FACE\" POINTS"})
        EXPECT_NE(r.out.find(verb), std::string::npos) << verb << "\n" << r.out;
}

TEST_F(UiScriptRules, ScriptsAndDeviceFilesAreBoundedBeforeTheyAreRead) {
    const fs::path root = machine.root();
    const fs::path folder = root / "a-folder";
    fs::create_directories(folder);
    const std::string longLine = "click " + std::string(20000, 'X') + "\n";
    const fs::path lineFile = WriteUiScript(machine.root(), "long-line.txt", longLine);
    std::string many;
    for (int i = 0; i < 10001; ++i) many += "tab\n";
    const fs::path manyFile = WriteUiScript(machine.root(), "many.txt", many);
    const fs::path bigFile = root / "big.txt";
    {
        std::ofstream out(bigFile);
        const std::string comment = "# " + std::string(1000, 'c') + "\n";
        for (int i = 0; i < 1100; ++i) out << comment;
    }
    const fs::path badDevice =
        WriteUiScript(machine.root(), "device.txt", std::string(3000, 'Q') + " 1\n");
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"--script", folder.string()}, "is not a regular file"},
        {{"--script", "/dev/zero"}, "is not a regular file"},
        {{"--script", lineFile.string()}, "long-line.txt:1: the line is longer than 4096 bytes"},
        {{"--script", manyFile.string()}, "has more than 10000 lines"},
        {{"--script", bigFile.string()}, "is larger than 1 MiB"},
        {{"--device", folder.string()}, "is not a regular file"},
        {{"--device", "/dev/zero"}, "is not a regular file"},
        {{"--device", badDevice.string()}, "unknown statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // A message quotes at most a short piece of the line.
        EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 400);
    }
    // kelhost print reads its scripts under the same bounds.
    const ProcessResult print =
        RunKelhost(machine.root(), {"print", kPrinter, "--script", folder.string()});
    EXPECT_NE(print.exitCode, 0) << Said(print);
    EXPECT_NE(print.err.find("is not a regular file"), std::string::npos) << print.err;
}

}  // namespace
