// With the driver's log switched on, the settings roads leave a readable log
// that holds no secret, and the host's DEVMODE dump is the log's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/secret_scan.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";
// Values of the sample's two "*Security: Encrypt" features kept outside the
// DEVMODE.
const char* const kSecrets[] = {"Zq7secret", "Zq7public"};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class LogSecretsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(Run({"install", "--model", BuiltSampleModel()}).exitCode, 0);
        ASSERT_EQ(Run({"log", kPrinter, "on"}).exitCode, 0);
    }
    ProcessResult Run(const std::vector<std::string>& args) {
        ProcessResult r = RunKelhost(machine_.root(), args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r;
    }
    std::string File(const std::string& name) const {
        return (fs::path(machine_.root()) / name).string();
    }
    fs::path LogFolder() const { return fs::path(machine_.root()) / "c" / "DEBUG_LOG"; }

    TestMachine machine_;
};

TEST_F(LogSecretsTest, SetAndMergeLeaveAReadableLogWithoutSecrets) {
    Run({"set-raw", kPrinter, "JobOwnerNamePassword_Admin", kSecrets[0]});
    Run({"set-raw", kPrinter, "SnmpCommunity", kSecrets[1]});
    for (bool ps : {false, true}) {
        std::vector<std::string> set = {"set",
                                        kPrinter,
                                        "ConfirmAtPrint=On",
                                        "AccountMode=User",
                                        "CoverPage=Front",
                                        "Orientation=Landscape"};
        std::vector<std::string> merge = {"devmode",          kPrinter, "merge",
                                          File("default.dm"), "-o",     File("merged.dm")};
        std::vector<std::string> convert = {"devmode",          kPrinter, "convert",
                                            File("default.dm"), "-o",     File("converted.dm")};
        std::vector<std::string> make = {"devmode", kPrinter, "default", "-o", File("default.dm")};
        for (auto* args : {&set, &merge, &convert, &make})
            if (ps) args->push_back("--ps");
        Run(set);
        Run(make);
        Run(merge);
        Run(convert);
    }

    const std::string log = ReadAll(LogFolder() / "DEBUG_LOG.txt");
    for (const char* expected :
         {"<IOemUI::DevMode OEMDM_MERGE> out\n<PublicDevmode>\n",
          // kelhost set keeps its DEVMODE as the property sheets give it back.
          "<IOemUI::DocumentPropertySheets> out\n<PublicDevmode>\n",
          "<IOemUI::DevMode OEMDM_CONVERT> in\n<PublicDevmode>\n", "<dmFields>\n",
          "<PrivateDevmode>\n", "dmDeviceName             =  Larkfield LC-450\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    // Readable: text lines only.
    for (char c : log) ASSERT_TRUE(c == '\n' || c == '\r' || c == '\t' || (c >= ' ' && c < 127));
    // No secret in any log file.
    for (const auto& entry : fs::recursive_directory_iterator(LogFolder())) {
        if (!entry.is_regular_file()) continue;
        const std::string text = ReadAll(entry.path());
        for (const char* secret : kSecrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
}

// The sample's secret kept in the private DEVMODE block travels inside every
// DEVMODE; the dumps and the log show it only as the mask.
TEST_F(LogSecretsTest, ASecretOfThePrivateBlockIsMaskedInDumpsAndLogs) {
    const std::string passcode = "Zq7pass1";
    const std::string mask = "********";
    auto holdsPasscode = [&passcode](const std::string& text) {
        return text.find(passcode) != std::string::npos;
    };
    // The user interface's road: the host's kept DEVMODE carries the block,
    // so the change is made, and the answer names only the mask.
    ProcessResult set =
        RunKelhost(machine_.root(), {"set", kPrinter, "SecurePrintPasscode=" + passcode});
    EXPECT_EQ(set.exitCode, 0) << Said(set);
    EXPECT_FALSE(holdsPasscode(set.out) || holdsPasscode(set.err)) << "passcode in kelhost set";
    EXPECT_NE(set.out.find("SecurePrintPasscode = " + mask), std::string::npos) << Said(set);
    // Set in the printer's stored default block: the shared block leaves it
    // out, and this user's store puts it back into every new DEVMODE of
    // this user.
    ProcessResult raw = Run({"set-raw", kPrinter, "SecurePrintPasscode", passcode});
    EXPECT_EQ(raw.out, "SecurePrintPasscode=" + mask + "\n");
    EXPECT_EQ(Run({"get-raw", kPrinter, "SecurePrintPasscode", "--expect", passcode}).out,
              "matches\n");

    for (bool ps : {false, true}) {
        std::vector<std::string> make = {"devmode", kPrinter, "default", "-o", File("default.dm")};
        std::vector<std::string> merge = {"devmode",          kPrinter, "merge",
                                          File("default.dm"), "-o",     File("merged.dm")};
        std::vector<std::string> dump = {"devmode", kPrinter, "dump", File("merged.dm")};
        for (auto* args : {&make, &merge, &dump})
            if (ps) args->push_back("--ps");
        Run(make);
        Run(merge);
        // A DEVMODE file leaves the user's hands: neither the default nor
        // the merged one carries the passcode in any form.
        for (const char* name : {"default.dm", "merged.dm"})
            EXPECT_THAT(FindSecretInText(ReadAll(File(name)), passcode, name), ::testing::IsEmpty())
                << (ps ? " (PostScript)" : "");

        const ProcessResult shown = Run(dump);
        EXPECT_FALSE(holdsPasscode(shown.out) || holdsPasscode(shown.err))
            << "passcode in the dump" << (ps ? " (PostScript)" : "");
        const size_t features = shown.out.find("<PrivateDevmodeFeatures>\n");
        ASSERT_NE(features, std::string::npos);
        EXPECT_NE(shown.out.find("SecurePrintPasscode      =  " + mask + "\n", features),
                  std::string::npos)
            << shown.out.substr(features);
    }
    for (const auto& entry : fs::recursive_directory_iterator(LogFolder())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_FALSE(holdsPasscode(ReadAll(entry.path()))) << "passcode in " << entry.path();
    }
    // Nor anywhere else in the machine, in any form.
    EXPECT_THAT(FindSecretInMachine(machine_.root(), passcode), ::testing::IsEmpty());
}

TEST_F(LogSecretsTest, TheHostsDumpIsTheLogsDump) {
    Run({"devmode", kPrinter, "default", "-o", File("default.dm")});
    Run({"devmode", kPrinter, "merge", File("default.dm"), "-o", File("merged.dm")});
    const std::string log = ReadAll(LogFolder() / "DEBUG_LOG.txt");
    const std::string title = "<IOemUI::DevMode OEMDM_MERGE> out\n";
    ASSERT_EQ(log.rfind(title, 0), 0u) << log;

    const ProcessResult dump = Run({"devmode", kPrinter, "dump", File("merged.dm")});
    const size_t blockPart = dump.out.find("<PrivateDevmodeBlock>\n");
    ASSERT_NE(blockPart, std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.substr(0, blockPart), log.substr(title.size()));
}

}  // namespace
