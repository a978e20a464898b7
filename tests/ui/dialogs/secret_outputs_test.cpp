// A passcode typed into the secure-print dialog of a `kelhost ui` session
// is in clear nowhere the user or an administrator can read afterwards: not
// in the session's output or `--show` tree, the settings listing, or the
// dump of any kept DEVMODE file (whose private block carries it to the
// printer, and which is therefore not grepped as bytes).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

TEST(SecretOutputs, ATypedPasscodeIsMaskedInSettingsAndDevmodeDumps) {
    TestMachine machine;
    const std::string printer = "Larkfield LC-450";
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "script-passcode";
    std::ofstream(script) << "sheet-tab 3\n"
                             "click BTN_T004_SecurePrint\n"
                             "type EDT_D002_SecurePrintUserID \"u7\"\n"
                             "type EDT_D002_SecurePrintPasscode \"Wq5820\"\n"
                             "tab\n"
                             "ok\n"
                             "ok\n";
    r = RunKelhost(machine.root(),
                   {"ui", printer, "document", "--show", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    const std::string secret = "Wq5820";
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;

    r = RunKelhost(machine.root(), {"settings", printer});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("SecurePrintPasscode"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;

    size_t dumps = 0;
    for (const auto& entry : fs::recursive_directory_iterator(machine.root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".devmode") continue;
        r = RunKelhost(machine.root(), {"devmode", printer, "dump", entry.path().string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        ++dumps;
        EXPECT_NE(r.out.find("SecurePrintPasscode"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(secret), std::string::npos) << entry.path() << "\n" << r.out;
    }
    EXPECT_GT(dumps, 0u);
}

}  // namespace
