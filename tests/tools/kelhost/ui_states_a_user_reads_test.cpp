// What the sheets show of a choice that cannot be taken, as a user meets it
// on the sample printer across kelhost processes: a setting that needs a
// unit follows the unit when it is taken away (the settings, the next
// sheet and the job agree), an option that cannot be chosen is drawn
// greyed, and a pick the sheet takes back says why.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"

namespace {

class StatesAUserReads : public SamplePrinterTest {
  protected:
    // The line of --show that names the control (or tree item).
    static std::string Line(const std::string& shown, const std::string& what) {
        const size_t at = shown.find(what);
        if (at == std::string::npos) return {};
        const size_t start = shown.rfind('\n', at) + 1;
        return shown.substr(start, shown.find('\n', at) - start);
    }
    // The job text of the sample document printed now.
    std::string Job() {
        const ProcessResult r =
            Kelhost({"print", kSamplePrinter,
                     std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds", "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("\"job\": ");
        if (at == std::string::npos) return {};
        std::ifstream in(SpoolFile(std::stoi(r.out.substr(at + 7))), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A unit taken away on the device sheet or by `set` takes its settings with
// it: the next process's settings, document sheet and job all say what the
// printer now does.
TEST_F(StatesAUserReads, ASettingFollowsTheUnitItNeedsWhenTheUnitIsTakenAway) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // `set` while the unit is there
        std::string device;               // the device-sheet script, or
        std::string removal;              // the `set` that takes the unit away
        const char* feature;
        const char* followed;
        const char* control;  // its line on the document sheet
        const char* shown;    // in that line
        const char* inJob;
    };
    const Case cases[] = {
        {"duplex unit",
         {"Duplex=DuplexLongEdge"},
         "select CMB_T001_DuplexOption \"Not Installed\"\nok\n",
         "",
         "Duplex",
         "None",
         "[CMB_T013_Duplex]",
         "\"1-Sided\" (3 items, row 0 selected) disabled",
         "@PJL SET DUPLEX=OFF"},
        {"hard disk",
         {"HardDisk=True", "JobType=SecurePrint", "SecurePrintUserID=ab",
          "SecurePrintPasscode=1234"},
         "",
         "HardDisk=False",
         "JobType",
         "NormalPrint",
         "[CMB_T013_JobType]",
         "\"Normal Print\" (5 items, row 0 selected) greyed: \"Secure Print\"",
         ""},
        {"finisher",
         {"Finisher=CFinisher", "StapleInMenu=Staple1"},
         "",
         "Finisher=None",
         "StapleInMenu",
         "Off",
         "[CMB_T016_Staple]",
         "\"Off\" (3 items, row 0 selected) greyed: \"1 Staple\", \"2 Staples\"",
         "@PJL SET STAPLE=NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> before = {"set", kSamplePrinter};
        before.insert(before.end(), c.before.begin(), c.before.end());
        ASSERT_EQ(Kelhost(before).exitCode, 0);
        ProcessResult r = c.device.empty() ? Kelhost({"set", kSamplePrinter, c.removal})
                                           : UiScript("device.txt", c.device, "ok", "device");
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(SettingOf(c.feature), c.followed);
        const std::string shown = UiShow();
        EXPECT_NE(Line(shown, c.control).find(c.shown), std::string::npos)
            << Line(shown, c.control);
        if (*c.inJob != 0) {
            EXPECT_NE(Job().find(c.inJob), std::string::npos);
        }
        // An untouched OK keeps it so: the sheet held what the settings hold.
        r = UiScript("ok.txt", "ok\n");
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(SettingOf(c.feature), c.followed);
    }
    // The Advanced tree says the same as the General tab.
    EXPECT_NE(UiShow().find("- \"  2-Sided Printing: 1-Sided\""), std::string::npos);
}

// A poster needs no duplex unit: taking the unit away leaves it a poster,
// in the settings and in the job (a 2 x 2 poster of a three-page document
// is twelve pages).
TEST_F(StatesAUserReads, APosterStaysAPosterWithoutTheDuplexUnit) {
    ASSERT_EQ(Kelhost({"set", kSamplePrinter, "PageLayout=Poster"}).exitCode, 0);
    ASSERT_EQ(Kelhost({"set", kSamplePrinter, "DuplexOption=False"}).exitCode, 0);
    EXPECT_EQ(SettingOf("PageLayout"), "Poster");
    const ProcessResult r =
        Kelhost({"print", kSamplePrinter,
                 std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("\"pages\": 12"), std::string::npos) << r.out;
}

// A favourite saved two-sided, applied once the unit is gone: the sheet
// says which of its settings the printer cannot use and what they become,
// and applies the rest; the next process holds them and names the
// favourite unchanged.
TEST_F(StatesAUserReads, AFavouriteKeptTwoSidedSaysWhatThePrinterCannotUse) {
    ASSERT_EQ(Kelhost({"set", kSamplePrinter, "Duplex=DuplexLongEdge", "Copies=2"}).exitCode, 0);
    ProcessResult r = UiScript("save.txt",
                               "click BTN_T013_SaveSetting\n"
                               "expect DLG_D058_SaveSetting\n"
                               "set CMB_D058_SaveSettingName \"Both\"\n"
                               "click 1\n"
                               "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_EQ(Kelhost({"set", kSamplePrinter, "DuplexOption=False", "Copies=1"}).exitCode, 0);
    r = UiScript("apply.txt", "select CMB_T013_SelectFavoriteName \"Both\"\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("| Favorite \"Both\" holds settings that this printer cannot use:\n"
                         "  |     2-Sided Printing: 1-Sided\n"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(SettingOf("Duplex"), "None");
    EXPECT_EQ(SettingOf("Copies"), "2");
    EXPECT_NE(Line(UiShow(), "[CMB_T013_SelectFavoriteName]").find("} \"Both\""),
              std::string::npos);
}

// A pick the sheet takes back names why, and nothing is saved: a greyed row
// says it is greyed, the switch the read-back turned off quotes what the
// page now says of it.
TEST_F(StatesAUserReads, APickTheSheetTakesBackSaysWhy) {
    struct Case {
        const char* what;
        const char* sheet;
        const char* script;
        const char* said;
    };
    const Case cases[] = {
        {"stapling without the finisher", "document",
         "sheet-tab \"Finishing\"\nselect CMB_T016_Staple \"1 Staple\"\nok\n",
         "row 1 \"1 Staple\" did not take: the row is greyed"},
        {"a secure job without the hard disk", "document",
         "select CMB_T013_JobType \"Secure Print\"\nok\n",
         "row 1 \"Secure Print\" did not take: the row is greyed"},
        {"printer communication without a printer", "device",
         "click RBN_D038_BiDirectionalCommunication_On\nok\n",
         "the choice did not take: sheet/page0/61013[EDT_D038_ADCResult] says \"The printer "
         "could not be reached"},
    };
    const std::string before = Kelhost({"settings", kSamplePrinter}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = UiScript("pick.txt", c.script, "ok", c.sheet);
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
        EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << Said(r);
    }
    EXPECT_EQ(Kelhost({"settings", kSamplePrinter}).out, before);
}

}  // namespace
