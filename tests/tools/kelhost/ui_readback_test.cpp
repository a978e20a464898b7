// kelhost ui reports an OK's settings saved only when the next process finds
// them: what the sheet held at OK is read back as a new process reads the
// printer, and a value that did not take is named, with exit 1 and no
// "settings saved".  A sheet's working state is no setting to read back;
// a secret is compared but never shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_model_copy.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// In `file` of the model copy at `folder`, the feature's store line
// replaced by `kind` (its "*OEMDataType:" and what goes with it).
void MoveFeatureStore(const fs::path& folder, const std::string& file, const std::string& feature,
                      const std::string& from, const std::string& kind) {
    std::string text = ReadFile(folder / file);
    const size_t at = text.find("*Feature: " + feature + "\n");
    ASSERT_NE(at, std::string::npos) << feature;
    const std::string line = "    *OEMDataType: " + from + "\n";
    const size_t store = text.find(line, at);
    ASSERT_NE(store, std::string::npos) << feature;
    ASSERT_LT(store, text.find('}', at)) << feature;
    text.replace(store, line.size(), kind);
    std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << text;
}

TEST(UiReadBack, AKeptChangePassesAndTheNextProcessShowsIt) {
    TestMachine machine;
    InstallSamplePrinter(machine.root());
    // Every sheet and launch, confirmed as it opens: nothing it held is lost.
    const fs::path untouched = WriteUiScript(machine.root(), "ok.txt", "ok\n");
    for (const std::vector<std::string>& sheet : {std::vector<std::string>{"document"},
                                                  {"document", "--from", "defaults"},
                                                  {"document", "--from", "application"},
                                                  {"device"},
                                                  {"document", "--ps"}}) {
        std::vector<std::string> args{"ui", kPrinter};
        args.insert(args.end(), sheet.begin(), sheet.end());
        args.insert(args.end(), {"--script", untouched.string()});
        const ProcessResult r = RunKelhost(machine.root(), args);
        EXPECT_EQ(r.exitCode, 0) << sheet.back() << "\n" << Said(r);
        EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    }
    const fs::path copies =
        WriteUiScript(machine.root(), "copies.txt", "set SPN_T013_Copies \"3\"\nok\n");
    const ProcessResult r =
        RunKelhost(machine.root(), {"ui", kPrinter, "document", "--script", copies.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("1 page(s) applied, settings saved"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListedSetting(machine.root(), kPrinter, "Copies"), "3");
}

// Settings moved, in a copy of the sample, to the print-time pop-up's store,
// which a sheet's OK does not save: each is named with what the sheet held
// and what the settings hold, the secret without its value, and the OK is
// no success.
TEST(UiReadBack, ASettingTheOkDoesNotSaveIsNamed) {
    TestMachine machine;
    const fs::path model = CopySampleModel(machine.root(), "popup-model", "lc450p.dxd", "");
    const std::string popup = "    *OEMDataType: EXTERNAL\n    *Featuretype: POPUP\n";
    MoveFeatureStore(model, "lc450p.dxd", "TonerSave", "OEMDM_MUST", popup);
    MoveFeatureStore(model, "lc450.dxds", "MailboxPassword", "OEMDM_MUST", popup);
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", model.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    const fs::path script = WriteUiScript(machine.root(), "lost.txt",
                                          "check CHK_T013_TonerSave\n"
                                          "set SPN_T013_Copies \"2\"\n"
                                          "sheet-tab 3\n"
                                          "click BTN_T004_SaveToMailbox\n"
                                          "type EDT_D005_MailboxPassword \"Mb8426\"\n"
                                          "tab\n"
                                          "ok\n"
                                          "ok\n");
    r = RunKelhost(machine.root(), {"ui", kPrinter, "document", "--script", script.string()});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_EQ(r.out.find("settings saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 setting(s) not kept"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("TonerSave: the sheet set \"On\", the settings hold \"Off\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("MailboxPassword: the sheet set a secret value, the settings hold "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Copies"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Mb8426"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Mb8426"), std::string::npos) << r.err;
    // What was kept stays kept; what was named is not there.
    EXPECT_EQ(ListedSetting(machine.root(), kPrinter, "Copies"), "2");
    EXPECT_EQ(ListedSetting(machine.root(), kPrinter, "TonerSave"), "Off");
}

}  // namespace
