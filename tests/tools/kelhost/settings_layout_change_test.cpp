// The settings a user keeps in the private block of the DEVMODE when the
// printer's description gains a setting ahead of them (same version and
// model): set in one process, the description changed, read back in the
// next and printed in a third.  A block of the old layout is never read in
// the new one's places: its settings start again from the defaults, and
// the user is told.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "print_job_support.h"
#include "support/kelhost_ui_script.h"
#include "support/sample_printer_test.h"

namespace {

using printjob::kPrinter;

class SettingsLayoutChangeTest : public SamplePrinterTest {
  protected:
    // The installed driver's main description gains a setting kept in the
    // private block, ahead of every other setting there.
    void GainASettingAhead() {
        const std::string path = machine_.driverFolder() + "lc450.dxd";
        std::string text = printjob::ReadFile(path);
        const std::string anchor = "*ModelID: 0x4C50\n";
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + anchor.size(), R"(*Feature: ZQAheadOfAll
{
    *Name: "A new setting"
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
)");
        printjob::WriteFile(path, text);
    }
};

TEST_F(SettingsLayoutChangeTest, ABlockOfTheOldLayoutFallsToTheDefaultsWithANote) {
    ProcessResult r = Kelhost({"set", kPrinter, "HFFontSize=20", "PageLayout=Booklet"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The same description: the block is taken as it is.
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "HFFontSize"), "20");
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "PageLayout"), "Booklet");

    ASSERT_NO_FATAL_FAILURE(GainASettingAhead());
    r = Kelhost({"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("ZQAheadOfAll                          Off"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("HFFontSize                            10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PageLayout                            None\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("kelhost settings: note: the settings kept in this DEVMODE were made "
                         "for another layout of the printer's description"),
              std::string::npos)
        << Said(r);

    // Settings made in the new layout are kept in it, and print.
    r = Kelhost({"set", kPrinter, "HFFontSize=30", "PageLayout=Booklet"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"settings", kPrinter});
    EXPECT_NE(r.out.find("HFFontSize                            30\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << Said(r);
    const std::string script = machine_.root() + "/layout.kds";
    printjob::WriteFile(script, "page\nrectangle 10 10 500 500\n");
    const std::string out = machine_.root() + "/layout.prn";
    r = Kelhost({"print", kPrinter, script, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const ProcessResult dump = Kelhost({"pxl", "dump", out});
    EXPECT_NE(dump.out.find("ZQJOBINFO BOOKLETTYPE=TYPE[NONEDIVIDE]"), std::string::npos)
        << dump.out;
}

}  // namespace
