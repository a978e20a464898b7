// What the sheets' entry boxes keep, as a user meets it on the sample
// printer, each step a kelhost process of its own: a size typed in inches
// is stored within the limits the millimetres give, a spin box stepped past
// its end stays there, a refused entry of the Stored Forms dialog saves
// nothing, a shared form made on a new printer reads back as kept, a
// top-down bitmap can be chosen for a watermark, and a favourite's name
// obeys the one rule its import obeys.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class EntriesKept : public SamplePrinterTest {
  protected:
    ProcessResult Script(const std::string& text) {
        const fs::path path = WriteUiScript(machine_.root(), "script.txt", text);
        return Kelhost({"--answer", "ok", "ui", kPrinter, "document", "--script", path.string()});
    }
    std::string Setting(const std::string& feature) {
        return ListedSetting(machine_.root(), kPrinter, feature);
    }
    // The page description of a one-page job printed now.
    std::string Job() {
        const fs::path page = fs::path(machine_.root()) / "page.kds";
        const fs::path out = fs::path(machine_.root()) / "job.pxl";
        std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
        ProcessResult r = Kelhost({"print", kPrinter, page.string(), "-o", out.string()});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"pxl", "dump", out.string()});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }
};

// 90.0 mm is 3.54 in shown, 3.543 in exactly: 3.54 converts to 89.9 mm,
// which the box holds to 90.0 whether Enter or Tab leaves it; 16.54 in is
// 420.1 mm, held to 420.0.
TEST_F(EntriesKept, ASizeTypedInInchesIsStoredWithinItsLimits) {
    struct Case {
        const char* box;
        const char* typed;
        const char* leave;
        const char* feature;
        const char* stored;
        const char* inJob;
    } cases[] = {
        {"Width", "3.54", "key enter\n", "CustomPageWidth", "900", "CustomMediaSize=(90,297)"},
        {"Length", "16.54", "key enter\n", "CustomPageLength", "4200", "CustomMediaSize=(210,420)"},
        {"Width", "3.54", "tab-away\nclick 1\n", "CustomPageWidth", "900",
         "CustomMediaSize=(90,297)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed + " " + c.leave);
        ASSERT_EQ(
            Kelhost({"set", kPrinter, "CustomPageWidth=2100", "CustomPageLength=2970"}).exitCode,
            0);
        const ProcessResult r = Script(std::string("sheet-tab \"Paper\"\n"
                                                   "click BTN_T003_SpecifyPaperSize\n"
                                                   "expect DLG_D034_SpecifyPaperSize\n"
                                                   "click RBN_D034_Inches\n"
                                                   "set SPN_D034_CustomPage") +
                                       c.box + " \"" + c.typed + "\"\n" + c.leave + "ok\n");
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(Setting(c.feature), c.stored);
        EXPECT_EQ(Setting("PaperSize"), "SpecifySize");
        const std::string job = Job();
        EXPECT_NE(job.find(c.inJob), std::string::npos) << job.substr(0, 4000);
    }
}

// The copies' arrows stepped past 999 stay at 999, in the box and kept.
TEST_F(EntriesKept, ASpinBoxSteppedPastItsMaximumStaysThere) {
    const ProcessResult r = Script(
        "set SPN_T013_Copies \"998\"\n"
        "tab-away\n"
        "spin SPN_T013_Copies 5\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("Copies"), "999");
    const ProcessResult shown = Kelhost({"ui", kPrinter, "document", "--show"});
    EXPECT_NE(shown.out.find("[SPN_T013_Copies] {CSpinEditBox_Copies} \"999\""), std::string::npos)
        << shown.out;
}

// A Save clicked while the box left refuses its entry is not clicked: the
// message box took the mouse.  Nothing is stored, and the run says so.
TEST_F(EntriesKept, ARefusedStoredFormEntrySavesNothing) {
    for (const char* entry : {"set EDT_D052_CustomFormName \" Lead\"\n",
                              "set EDT_D052_CustomFormName \"Wide\"\ntab-away\n"
                              "set SPN_D052_CustomFormWidth \"310\"\n"}) {
        SCOPED_TRACE(entry);
        const ProcessResult r = Script(std::string("sheet-tab \"Paper\"\n"
                                                   "click BTN_T003_CustomForm\n") +
                                       entry +
                                       "click BTN_D052_SaveCustomForm\n"
                                       "click BTN_D052_OK\n"
                                       "ok\n");
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << Said(r);
        const ProcessResult listed = Kelhost({"forms", kPrinter, "list"});
        EXPECT_NE(listed.out.find("no custom forms"), std::string::npos) << Said(listed);
    }
}

// On a printer no command has read yet, a shared form made and picked in the
// sheet reads back as kept, as the next process finds it and prints it.
TEST_F(EntriesKept, ASharedFormMadeOnANewPrinterReadsBackAsKept) {
    const ProcessResult r = Script(
        "sheet-tab \"Paper\"\n"
        "click BTN_T003_CustomForm\n"
        "set EDT_D052_CustomFormName \"Tall\"\n"
        "tab-away\n"
        "set SPN_D052_CustomFormWidth \"100\"\n"
        "tab-away\n"
        "click BTN_D052_SaveCustomForm\n"
        "click BTN_D052_OK\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << Said(r);
    EXPECT_EQ(r.err.find("not kept"), std::string::npos) << Said(r);
    const ProcessResult listed = Kelhost({"forms", kPrinter, "list"});
    EXPECT_NE(listed.out.find("shared  ZQC_119   Tall"), std::string::npos) << Said(listed);
    EXPECT_EQ(Setting("PaperSize"), "ZQC_119");
    const std::string job = Job();
    EXPECT_NE(job.find("CustomMediaSize=(100,297)"), std::string::npos) << job.substr(0, 4000);
}

// A bitmap whose rows are stored top-down (a negative height) is chosen in
// the Edit Watermark dialog and drawn on the page, as the print draws it
// when `kelhost set` names it.
TEST_F(EntriesKept, ATopDownBitmapIsChosenForAWatermark) {
    std::ifstream in(fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "checker.bmp",
                     std::ios::binary);
    std::string bmp{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bmp.size(), 26u);
    std::int32_t height = 0;
    std::memcpy(&height, bmp.data() + 22, sizeof height);
    ASSERT_GT(height, 0);
    height = -height;
    std::memcpy(bmp.data() + 22, &height, sizeof height);
    const fs::path folder = fs::path(machine_.root()) / "c" / "Users" / "Public";
    fs::create_directories(folder);
    std::ofstream(folder / "topdown.bmp", std::ios::binary) << bmp;

    const ProcessResult r = Script(
        "sheet-tab \"Watermark/Form\"\n"
        "click BTN_T014_NewWatermark\n"
        "expect DLG_D026_EditWatermark\n"
        "set EDT_D026_wmName \"Logo\"\n"
        "click RBN_D026_wmTypeBitmap\n"
        "answer file \"C:\\\\Users\\\\Public\\\\topdown.bmp\"\n"
        "click BTN_D026_wmOpenSelectBitmap\n"
        "click 1\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out.find("Choose the bitmap file"), std::string::npos) << Said(r);
    EXPECT_EQ(Setting("wmBitmap"), "C:\\Users\\Public\\topdown.bmp");
    const std::string job = Job();
    EXPECT_NE(job.find("BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=8 SourceHeight=8"),
              std::string::npos)
        << job.substr(0, 4000);
}

// A favourite's name with a backslash is refused where it is typed, saved
// or renamed, as its import refuses it: no favourite is saved under a name
// that its own export could not bring back.
TEST_F(EntriesKept, AFavouriteNameObeysTheRuleItsImportObeys) {
    ProcessResult r = Script(
        "click BTN_T013_SaveSetting\n"
        "expect DLG_D058_SaveSetting\n"
        "set CMB_D058_SaveSettingName \"Trip\\\\A\"\n"
        "click 1\n"
        "ok\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("\"Trip\\A\" was refused"), std::string::npos) << Said(r);
    r = Script(
        "click BTN_T013_SaveSetting\n"
        "expect DLG_D058_SaveSetting\n"
        "set CMB_D058_SaveSettingName \"Trip\"\n"
        "click 1\n"
        "click BTN_T013_EditSetting\n"
        "expect DLG_D048_EditSetting\n"
        "select LST_D048_FavoriteList \"Trip\"\n"
        "set EDT_D048_FavoriteNameEdit \"Tr\\\\ip\"\n"
        "tab-away\n"
        "click 1\n"
        "ok\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("\"Tr\\ip\" was refused"), std::string::npos) << Said(r);
    // Nothing was kept: the first sheet's favourite list is as it was.
    const ProcessResult shown = Kelhost({"ui", kPrinter, "document", "--show"});
    EXPECT_EQ(shown.out.find("Trip"), std::string::npos) << shown.out;
}

}  // namespace
