// kelhost ui with a scripted printer (--device): the printer tab shows what
// the read-back filled in, a script that cannot be read is refused, and the
// community name the printer answers with reaches no log, output, kept
// DEVMODE or store of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/secret_scan.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";
const char kCommunity[] = "Zq7devicecommunity";

class UiDeviceTest : public SamplePrinterTest {
  protected:
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        ProcessResult r = RunKelhost(machine_.root(), args);
        outputs_ += r.out + r.err;
        return r;
    }
    // Files outside the machine root, so the search of the root below does
    // not find the script's own text.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path file = scratch_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string Device() {
        return Write("device", std::string("string _ZQZADC_NetworkAddress 192.0.2.45\n") +
                                   "string _ZQZADC_CommunityName " + kCommunity + "\n" +
                                   "bool DuplexModule 1\nbool HardDisk 1\n");
    }

    TestMachine scratchMachine_;
    fs::path scratch_ = fs::path(scratchMachine_.root());
    std::string outputs_;
};

TEST_F(UiDeviceTest, ShowListsWhatTheReadBackFilledIn) {
    const std::string device = Device();
    // Clicking the switch on reads the printer at once; OK keeps the switch.
    const std::string turnOn = Write("on", "click RBN_D038_BiDirectionalCommunication_On\nok\n");
    ProcessResult on = Kelhost({"ui", kPrinter, "device", "--device", device, "--script", turnOn});
    ASSERT_EQ(on.exitCode, 0) << Said(on);
    ASSERT_EQ(Kelhost({"set", kPrinter, "DuplexOption=False", "HardDisk=False"}).exitCode, 0);
    // With the switch on, every sheet reads the printer as it opens.
    ProcessResult shown = Kelhost({"ui", kPrinter, "device", "--device", device, "--show"});
    ASSERT_EQ(shown.exitCode, 0) << Said(shown);
    for (const char* text :
         {"[CMB_T001_DuplexOption] \"Installed\"", "[CMB_T001_HardDisk] \"Installed\"",
          "[RBN_D038_BiDirectionalCommunication_On] \"On\" checked",
          "[BTN_D038_GetPrinterInfomation]", "[EDT_D038_ADCResult]"})
        EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
    // The document sheet reads it too, and OK keeps what it read.
    const std::string ok = Write("ok", "ok\n");
    ASSERT_EQ(Kelhost({"ui", kPrinter, "document", "--device", device, "--script", ok}).exitCode,
              0);
    ProcessResult settings = Kelhost({"settings", kPrinter});
    // The listing's columns widen with the model's longest feature name.
    EXPECT_TRUE(std::regex_search(settings.out, std::regex("\\n(plugin  )?DuplexOption +True\\n")))
        << settings.out;
    // Without the device the printer answers nothing, and the sheet opens
    // as it was saved.
    ASSERT_EQ(Kelhost({"set", kPrinter, "DuplexOption=False"}).exitCode, 0);
    ProcessResult silent = Kelhost({"ui", kPrinter, "device", "--show"});
    ASSERT_EQ(silent.exitCode, 0) << Said(silent);
    EXPECT_NE(silent.out.find("[CMB_T001_DuplexOption] \"Not Installed\""), std::string::npos)
        << silent.out;
}

TEST_F(UiDeviceTest, ABrokenDeviceScriptIsRefused) {
    ProcessResult r =
        Kelhost({"ui", kPrinter, "device", "--device", Write("bad", "bool HardDisk 2\n")});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    ProcessResult missing = Kelhost({"ui", kPrinter, "device", "--device"});
    EXPECT_EQ(missing.exitCode, 2) << Said(missing);
}

TEST_F(UiDeviceTest, TheCommunityNameReachesNoFileOrOutput) {
    ASSERT_EQ(Kelhost({"log", kPrinter, "on"}).exitCode, 0);
    const std::string device = Device();
    const std::string script = Write("read",
                                     "click RBN_D038_BiDirectionalCommunication_On\n"
                                     "click BTN_D038_GetPrinterInfomation\nok\n");
    ProcessResult r =
        Kelhost({"ui", kPrinter, "device", "--device", device, "--script", script, "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    Kelhost({"ui", kPrinter, "document", "--device", device, "--show"});
    Kelhost({"settings", kPrinter});
    EXPECT_EQ(outputs_.find(kCommunity), std::string::npos) << outputs_;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(kCommunity), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 0u);
    ASSERT_TRUE(fs::exists(fs::path(machine_.root()) / "c" / "DEBUG_LOG"));
    // Kept for the next process, sealed: in no form in any file or database
    // value of the machine, the device script the test wrote aside.
    r = Kelhost({"get-raw", kPrinter, "CommunityName", "--expect", kCommunity});
    EXPECT_EQ(r.out, "matches\n") << Said(r);
    EXPECT_THAT(FindSecretInMachine(machine_.root(), kCommunity, {device}), ::testing::IsEmpty());
    EXPECT_THAT(FindSecretInText(outputs_, kCommunity, "output"), ::testing::IsEmpty());
}

// On a driver whose administrator fixed an installed option, a printer that
// reports something else for it is not taken over at all.
TEST_F(UiDeviceTest, AFixedOptionTheDeviceWouldChangeRefusesTheWholeReadBack) {
    const fs::path folder = fs::path(machine_.root()) / "c" / "Windows" / "System32" / "spool" /
                            "drivers" / "x64" / "3";
    // Adds a line after the first line at or after `anchor` that holds `mark`,
    // in the file's own line ends.
    const auto edit = [&](const char* file, const std::string& anchor, const std::string& mark,
                          const std::string& added) {
        std::ifstream in(folder / file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos) << file;
        const size_t end = text.find('\n', text.find(mark, at));
        ASSERT_NE(end, std::string::npos) << file;
        const bool crlf = text.find("\r\n") != std::string::npos;
        text.insert(end + 1, added + (crlf ? "\r\n" : "\n"));
        std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << text;
    };
    edit("lc450.dxd", "*ModelID:", "*ModelID:", "*CustomizedDriver: True");
    edit("lc450.dxdt", "*Feature: DuplexOption", "{", "    *CustomizeFlag: NotChange");
    ASSERT_EQ(Kelhost({"set", kPrinter, "DuplexOption=True", "HardDisk=False"}).exitCode, 0);
    const std::string turnOn = Write("on", "click RBN_D038_BiDirectionalCommunication_On\nok\n");
    const std::string absent =
        Write("absent",
              "string _ZQZADC_NetworkAddress 192.0.2.45\nstring _ZQZADC_CommunityName pub\nbool "
              "DuplexModule 0\nbool HardDisk 1\n");
    ProcessResult r = Kelhost(
        {"--answer", "ok", "ui", kPrinter, "device", "--device", absent, "--script", turnOn});
    // The sheet turns the communication back off: the click did not take.
    ASSERT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("fixed by the administrator"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the choice did not take"), std::string::npos) << r.err;
    ProcessResult settings = Kelhost({"settings", kPrinter});
    EXPECT_TRUE(std::regex_search(settings.out, std::regex("\\n(plugin  )?DuplexOption +True\\n")))
        << settings.out;
    EXPECT_TRUE(std::regex_search(settings.out, std::regex("\\n(plugin  )?HardDisk +False\\n")))
        << "nothing of the read-back is written\n"
        << settings.out;
    // The printer reporting the fixed value itself is taken over.
    const std::string present =
        Write("present",
              "string _ZQZADC_NetworkAddress 192.0.2.45\nstring _ZQZADC_CommunityName pub\nbool "
              "DuplexModule 1\nbool HardDisk 1\n");
    ProcessResult same = Kelhost(
        {"--answer", "ok", "ui", kPrinter, "device", "--device", present, "--script", turnOn});
    ASSERT_EQ(same.exitCode, 0) << Said(same);
    EXPECT_EQ(same.out.find("fixed by the administrator"), std::string::npos) << same.out;
    settings = Kelhost({"settings", kPrinter});
    EXPECT_TRUE(std::regex_search(settings.out, std::regex("\\n(plugin  )?HardDisk +True\\n")))
        << settings.out;
}

}  // namespace
