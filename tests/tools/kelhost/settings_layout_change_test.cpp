// The settings a user keeps in the private block of the DEVMODE when the
// printer's description gains a setting ahead of them (same version and
// model): set in one process, the description changed, read back in the
// next and printed in a third.  A block of the old layout is never read in
// the new one's places: each setting the new layout still has is carried
// over by name (a PickOne setting by its option's keyword, wherever the
// option's number moved), from the field table kept with the old layout;
// without that table the settings start again from the defaults.  The user
// is told either way.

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
        // An option ahead of the booklet: its number moves by one.
        const std::string booklet = "    *Option: Booklet\n";
        const size_t option = text.find(booklet, text.find("*Feature: PageLayout\n"));
        ASSERT_NE(option, std::string::npos);
        text.insert(option, "    *Option: Leaflet\n");
        printjob::WriteFile(path, text);
    }
};

TEST_F(SettingsLayoutChangeTest, TheSettingsOfTheOldLayoutAreCarriedOverByName) {
    ProcessResult r = Kelhost({"set", kPrinter, "HFFontSize=20", "PageLayout=Booklet"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The same description: the block is taken as it is.
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "HFFontSize"), "20");
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "PageLayout"), "Booklet");

    ASSERT_NO_FATAL_FAILURE(GainASettingAhead());
    r = Kelhost({"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("ZQAheadOfAll                          Off"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("HFFontSize                            20\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PageLayout                            Booklet\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("kelhost settings: note: the settings kept in this DEVMODE were made "
                         "for another layout of the printer's description (a setting was added "
                         "or removed); "),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.err.find(" were carried over by name"), std::string::npos) << Said(r);

    // The carried settings print.
    const std::string script = machine_.root() + "/layout.kds";
    printjob::WriteFile(script, "page\nrectangle 10 10 500 500\n");
    const std::string out = machine_.root() + "/layout.prn";
    r = Kelhost({"print", kPrinter, script, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const ProcessResult dump = Kelhost({"pxl", "dump", out});
    EXPECT_EQ(dump.exitCode, 0) << Said(dump);
    EXPECT_NE(dump.out.find("ZQJOBINFO BOOKLETTYPE=TYPE[NONEDIVIDE]"), std::string::npos)
        << dump.out;

    // Settings made in the new layout are kept in it.
    r = Kelhost({"set", kPrinter, "HFFontSize=30"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"settings", kPrinter});
    EXPECT_NE(r.out.find("HFFontSize                            30\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PageLayout                            Booklet\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << Said(r);
}

// A block whose layout's table is not kept (made before the tables were, or
// on a printer whose data could not be written) is never read by place.
TEST_F(SettingsLayoutChangeTest, ABlockOfAnUnknownLayoutFallsToTheDefaultsWithANote) {
    ProcessResult r = Kelhost({"set", kPrinter, "HFFontSize=20", "PageLayout=Booklet"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"printer-data", kPrinter, "list"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    size_t at = r.out.find("PrivateLayout_");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string name = r.out.substr(at, std::string("PrivateLayout_").size() + 4);
    r = Kelhost({"printer-data", kPrinter, "delete", name});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    ASSERT_NO_FATAL_FAILURE(GainASettingAhead());
    r = Kelhost({"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("HFFontSize                            10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PageLayout                            None\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("(a setting was added or removed); that layout is not known here, so "
                         "they start again from the defaults"),
              std::string::npos)
        << Said(r);
}

}  // namespace
