// Every road of the host that types or sets a secret, on the shipped sample
// and across processes: the secret is echoed only as the mask, is kept (the
// next process's job carries it), and afterwards no file of the machine root
// and no value of its database holds it in any form (text, UTF-16, hex,
// Base64).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "framework/base/value_encoders.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/secret_scan.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

const std::string kPrinter = "Larkfield LC-450";
const std::string kMask = "********";

class SecretsRoadsTest : public SamplePrinterTest {
  protected:
    std::string Script(const std::string& name, const std::string& text) const {
        const fs::path file = fs::path(machine_.root()) / name;
        std::ofstream(file) << text;
        return file.string();
    }
    // Nothing the commands said and nothing in the machine root holds the
    // secret; the scripts the test wrote are left out.
    void ExpectNowhere(const std::string& secret) const {
        EXPECT_THAT(FindSecretInText(said_, secret, "output"), IsEmpty());
        EXPECT_THAT(FindSecretInMachine(machine_.root(), secret, {".script"}), IsEmpty());
    }
    // The passcode the printed job asks the printer to hold it under.
    std::string PrintedHoldKey() {
        const fs::path out = fs::path(machine_.root()).parent_path() /
                             (fs::path(machine_.root()).filename().string() + ".prn");
        ProcessResult r = Kelhost({"print", kPrinter, Script("page.txt", "hello\n"), "-o", out});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        std::ifstream in(out, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fs::remove(out);
        std::smatch m;
        if (!std::regex_search(bytes, m, std::regex("HOLDENCRYPTKEY=\"([^\"]*)\""))) return "";
        return Zqpf::DecodeSecuredValue(m[1]);
    }
};

// The secure-print dialog: the typed passcode is kept with the host's
// DEVMODE (sealed, not in its file), a favourite saved with it leaves it
// out, and the next process's job carries it.
TEST_F(SecretsRoadsTest, APasscodeTypedInTheDialogIsKeptSealedAndLeftOutOfAFavourite) {
    const std::string passcode = "55512345";
    ASSERT_EQ(Kelhost({"set", kPrinter, "HardDisk=True"}).exitCode, 0) << said_;
    ASSERT_EQ(Kelhost({"set", kPrinter, "JobType=SecurePrint", "SecurePrintUserID=alice"}).exitCode,
              0)
        << said_;
    const std::string script = Script("ui.script",
                                      "sheet-tab 3\n"
                                      "click BTN_T004_SecurePrint\n"
                                      "type EDT_D002_SecurePrintPasscode \"" +
                                          passcode +
                                          "\"\n"
                                          "tab\n"
                                          "ok\n"
                                          "sheet-tab 0\n"
                                          "click BTN_T013_SaveSetting\n"
                                          "expect DLG_D058_SaveSetting\n"
                                          "focus CMB_D058_SaveSettingName\n"
                                          "set CMB_D058_SaveSettingName \"Trip\"\n"
                                          "click 1\n"
                                          "ok\n");
    ProcessResult r = Kelhost({"--answer", "ok", "ui", kPrinter, "document", "--script", script});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    ExpectNowhere(passcode);
    EXPECT_EQ(PrintedHoldKey(), passcode);
    ExpectNowhere(passcode);
}

// kelhost set: every secret is echoed as the mask, kept, and found nowhere.
TEST_F(SecretsRoadsTest, SetMasksAndKeepsEverySecret) {
    struct Case {
        std::vector<std::string> sets;  // the last one is the secret
        std::string secret;
    };
    const Case cases[] = {
        {{"HardDisk=True", "JobType=SecurePrint", "SecurePrintUserID=alice",
          "SecurePrintPasscode=73519264"},
         "73519264"},
        {{"CommunityName=Okapi9Lantern"}, "Okapi9Lantern"},
        {{"MailboxPassword=Mb842677"}, "Mb842677"},
        {{"SnmpCommunity=Quokka4Ember"}, "Quokka4Ember"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"set", kPrinter};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::string feature = c.sets.back().substr(0, c.sets.back().find('='));
        EXPECT_NE(r.out.find(feature + " = " + kMask), std::string::npos) << r.out;
        r = Kelhost({"check", kPrinter, c.sets.back()});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
    }
    // Read back by later processes: the printer's job, the feature's store.
    EXPECT_EQ(PrintedHoldKey(), "73519264");
    for (const char* community : {"CommunityName=Okapi9Lantern", "SnmpCommunity=Quokka4Ember"}) {
        const std::string text = community;
        const size_t eq = text.find('=');
        ProcessResult r =
            Kelhost({"get-raw", kPrinter, text.substr(0, eq), "--expect", text.substr(eq + 1)});
        EXPECT_EQ(r.out, "matches\n") << Said(r);
    }
    for (const char* json : {"--json", ""}) {
        std::vector<std::string> args{"settings", kPrinter};
        if (*json) args.push_back(json);
        Kelhost(args);
    }
    Kelhost({"printer-data", kPrinter, "list"});
    for (const Case& c : cases) ExpectNowhere(c.secret);
}

// set-raw and every DEVMODE file the host writes: the secret stays in the
// user's sealed store and reaches no export.
TEST_F(SecretsRoadsTest, SetRawAndDevmodeFilesLeaveNoSecret) {
    const std::string passcode = "48151623", mailbox = "Zq7pass1";
    ASSERT_EQ(Kelhost({"set-raw", kPrinter, "SecurePrintPasscode", passcode}).exitCode, 0);
    ASSERT_EQ(Kelhost({"set-raw", kPrinter, "MailboxPassword", mailbox}).exitCode, 0);
    EXPECT_EQ(Kelhost({"get-raw", kPrinter, "SecurePrintPasscode", "--expect", passcode}).out,
              "matches\n");
    for (bool ps : {false, true}) {
        const std::string dm = (fs::path(machine_.root()) / "default.dm").string();
        const std::string merged = (fs::path(machine_.root()) / "merged.dm").string();
        std::vector<std::vector<std::string>> steps = {
            {"devmode", kPrinter, "default", "-o", dm},
            {"devmode", kPrinter, "merge", dm, "-o", merged},
            {"devmode", kPrinter, "convert", dm, "-o", merged},
            {"devmode", kPrinter, "dump", merged}};
        for (std::vector<std::string>& step : steps) {
            if (ps) step.push_back("--ps");
            ProcessResult r = Kelhost(step);
            EXPECT_EQ(r.exitCode, 0) << Said(r);
        }
    }
    ExpectNowhere(passcode);
    ExpectNowhere(mailbox);
}

}  // namespace
