// kelhost log: the driver's log word in the printer's ".cfg" file, switched
// from the command line and read back by the framework's log.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "platform/profile.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

// Runs the log command against a machine set up afresh for each test and checks the outcome from
// several sides: the command's own output and exit code, the word read through the profile API,
// and the raw text of the config file. One test then lets the framework's log write a line in this
// process, with the config file as the only link to the command that switched it on. The refusals
// come last, with proof that they left the file without a word.
const std::string kPrinter = "Log Printer";
const char16_t kConfig[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\model.cfg";

class KelhostLogTest : public ::testing::Test {
  protected:
    // Log Printer's config file starts with a foreign section and no [Log], so tests can tell a
    // word never written from one switched off. Plain Printer has no such file at all, which is
    // the one case that ends in exit code 1.
    void SetUp() override {
        ASSERT_FALSE(machine_
                         .InstallPrinter(u"Log Printer", u"Log Driver",
                                         {{u"model.cfg", "[Other]\r\nKey=Value\r\n"}, u"model.dxd"})
                         .empty());
        ASSERT_FALSE(machine_.InstallPrinter(u"Plain Printer", u"Plain Driver").empty());
    }
    // Leaves the exit code unchecked, since some callers expect a refusal.
    ProcessResult Log(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"log"};
        all.insert(all.end(), args.begin(), args.end());
        return RunKelhost(machine_.root(), all);
    }
    // The default "(none)" marks a missing key; "off" leaves a real "0".
    static std::u16string Word() {
        char16_t value[64] = {};
        GetPrivateProfileStringW(u"Log", u"Log", u"(none)", value, 64, kConfig);
        return value;
    }
    // Binary mode keeps each "\r\n", so a rewrite that changed line ends would show.
    std::string ConfigText() const {
        std::ifstream in(machine_.driverFolder() + "model.cfg", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestMachine machine_;
};

TEST_F(KelhostLogTest, SwitchesTheWordAndShowsIt) {
    ProcessResult r = Log({kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("Log   0x00000000 (not set: logging off)"), std::string::npos) << r.out;

    // The cases share one file and run in order, each overwriting the last word. Decimal input is
    // stored as eight hex digits: 268435456 is 2^28, hence 0x10000000. "off" must stay last, as
    // the check after the loop relies on it.
    struct Case {
        std::vector<std::string> args;
        std::u16string written;
    } const cases[] = {
        {{kPrinter, "on"}, u"0x17370007"},
        {{kPrinter, "on", "268435456"}, u"0x10000000"},
        {{kPrinter, "on", "0x3"}, u"0x00000003"},
        {{kPrinter, "off"}, u"0"},
    };
    for (const Case& c : cases) {
        r = Log(c.args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(Word(), c.written) << c.args.back();
    }
    r = Log({kPrinter});
    EXPECT_NE(r.out.find("Log   0x00000000 (logging off)\n"), std::string::npos) << r.out;
    // The rest of the file is the driver's own: it stays as it was.
    EXPECT_NE(ConfigText().find("[Other]\r\nKey=Value\r\n"), std::string::npos) << ConfigText();

    // 0x10000003 is 0x10000000 + 0x2 + 0x1, so exactly three group lines follow.
    r = Log({kPrinter, "on", "0x10000003"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Log({kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out,
              "file  C:\\Windows\\System32\\spool\\drivers\\x64\\3\\model.cfg\n"
              "Log   0x10000003\n"
              "  0x00000001  public DEVMODE dump\n"
              "  0x00000002  dmFields dump\n"
              "  0x10000000  user-interface plug-in: method trace\n");

    // A word written by hand in decimal is shown as the plug-ins read it.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", u"16", kConfig));
    r = Log({kPrinter});
    // Decimal 16 is bit 0x10, which no group claims; it is still listed, beside the text as
    // written.
    EXPECT_NE(r.out.find("Log   0x00000010 (written \"16\")\n  0x00000010  (bits of no group)"),
              std::string::npos)
        << r.out;
}

TEST_F(KelhostLogTest, TheDriverLogsWhatTheWordSays) {
    ProcessResult r = Log({kPrinter, "on", "1"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The log's settings are static, so they are reset before and after to keep this test apart
    // from others in the process.
    Zqpf::CLog::ResetProcessState();
    Zqpf::CLog::SetConfigPath(kConfig);
    { Zqpf::CLog() << "switched on by kelhost" << std::endl; }
    Zqpf::CLog::ResetProcessState();
    std::ifstream in(machine_.root() + "/c/DEBUG_LOG/DEBUG_LOG.txt", std::ios::binary);
    std::string line;
    // This also fails when no log file was created.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "switched on by kelhost");
}

TEST_F(KelhostLogTest, BadArgumentsAreNamed) {
    // 0x100000000 and 4294967296 are both 2^32, one past the largest 32-bit word. An empty FLAGS
    // is refused, not taken as left out.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } const cases[] = {
        {{}, 2, "PRINTER is required"},
        {{"No Printer", "on"}, 2, "PRINTER No Printer: unknown printer"},
        {{kPrinter, "maybe"}, 2, "unknown command maybe"},
        {{kPrinter, "on", "12x"}, 2, "FLAGS 12x:"},
        {{kPrinter, "on", "0x100000000"}, 2, "FLAGS 0x100000000:"},
        {{kPrinter, "on", "4294967296"}, 2, "FLAGS 4294967296:"},
        {{kPrinter, "on", ""}, 2, "FLAGS :"},
        {{kPrinter, "on", "0"}, 2, "FLAGS 0: switches nothing on"},
        {{kPrinter, "on", "1", "2"}, 2, "unexpected argument 2"},
        {{kPrinter, "off", "1"}, 2, "unexpected argument 1"},
        {{kPrinter, "--json"}, 2, "unknown option --json"},
        {{"Plain Printer", "on"}, 1, "PRINTER Plain Printer: its driver has no \".cfg\""},
    };
    for (const Case& c : cases) {
        ProcessResult r = Log(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written by the refused commands.
    EXPECT_EQ(Word(), u"(none)");

    // Help needs no printer and succeeds on standard output, whereas a bare "log" is an error.
    ProcessResult help = Log({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: kelhost log PRINTER"), std::string::npos) << help.out;
}

}  // namespace
