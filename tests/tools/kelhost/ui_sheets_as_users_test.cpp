// The sheets of the sample printer as a user meets them, each step in its
// own kelhost process where the user's work spans two: a favourite saved in
// one sheet is offered and applied in the next, a loaded set of settings
// survives the sheet's OK, the stored-forms name box keeps what is typed, a
// watermark made on the Watermark/Form tab is the current one, and one
// copy under Sample Print is refused however it is written.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

// Saves the favourite "Trip" of landscape pages from the General tab.
const std::string kSaveTripLandscape =
    "click RBN_T013_Landscape\n"
    "click BTN_T013_SaveSetting\n"
    "expect DLG_D058_SaveSetting\n"
    "set CMB_D058_SaveSettingName \"Trip\"\n"
    "click 1\n"
    "ok\n";

class SheetsAsUsers : public SamplePrinterTest {
  protected:
    // The line of --show that names the control.
    static std::string Line(const std::string& shown, const std::string& control) {
        const size_t at = shown.find("[" + control + "]");
        if (at == std::string::npos) return {};
        const size_t start = shown.rfind('\n', at) + 1;
        return shown.substr(start, shown.find('\n', at) - start);
    }
    void ExpectSaved(const ProcessResult& r) {
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("settings saved"), std::string::npos) << Said(r);
    }
};

TEST_F(SheetsAsUsers, AFavouriteSavedInOneSheetIsOfferedAndAppliedInTheNext) {
    // The built-in favourite is there from the first sheet on.
    EXPECT_NE(Line(UiShow(), "CMB_T013_SelectFavoriteName").find("\"Standard\" (1 item"),
              std::string::npos);
    ExpectSaved(UiScript("save.txt", kSaveTripLandscape));
    ASSERT_EQ(RunKelhost(machine_.root(), {"set", kPrinter, "Orientation=Portrait"}).exitCode, 0);
    EXPECT_NE(Line(UiShow(), "CMB_T013_SelectFavoriteName").find("(2 items"), std::string::npos);
    ExpectSaved(UiScript("pick.txt",
                         "select CMB_T013_SelectFavoriteName \"Standard\"\n"
                         "select CMB_T013_SelectFavoriteName \"Trip\"\n"
                         "ok\n"));
    EXPECT_EQ(SettingOf("Orientation"), "Landscape");
}

TEST_F(SheetsAsUsers, TheNextSheetNamesTheFavouriteItsSettingsCameFromOrMarksThemChanged) {
    ExpectSaved(UiScript("save.txt", kSaveTripLandscape));
    ExpectSaved(UiScript("standard.txt", "select CMB_T013_SelectFavoriteName \"Standard\"\nok\n"));
    EXPECT_EQ(SettingOf("Orientation"), "Portrait");
    ExpectSaved(UiScript("trip.txt", "select CMB_T013_SelectFavoriteName \"Trip\"\nok\n"));
    const std::string combo = "[CMB_T013_SelectFavoriteName]";
    EXPECT_NE(Line(UiShow(), "CMB_T013_SelectFavoriteName")
                  .find(combo + " {CComboBox_SelectFavoriteName} \"Trip\""),
              std::string::npos)
        << UiShow();
    // A setting changed outside the sheet: the field says the settings
    // are no longer the favourite's, and says so no more once they are.
    ASSERT_EQ(Kelhost({"set", kPrinter, "Copies=3"}).exitCode, 0);
    EXPECT_NE(Line(UiShow(), "CMB_T013_SelectFavoriteName").find("\"(Changed) Trip\""),
              std::string::npos);
    ASSERT_EQ(Kelhost({"set", kPrinter, "Copies=1"}).exitCode, 0);
    EXPECT_NE(Line(UiShow(), "CMB_T013_SelectFavoriteName").find("} \"Trip\""), std::string::npos);
}

TEST_F(SheetsAsUsers, ALoadedSetOfSettingsIsWhatTheSheetsOkKeeps) {
    // A fresh printer takes its paper source from the form: its public
    // paper source field reads "FormSource" whatever the plug-in stores.
    const std::string source = SettingOf("DefaultSource");
    EXPECT_EQ(source, "FormSource");
    ExpectSaved(UiScript("save.txt",
                         "sheet-tab \"Paper\"\n"
                         "click BTN_T003_SaveSetting\n"
                         "expect DLG_D018_SaveSetting\n"
                         "set CMB_D018_SaveSettingName \"Mine\"\n"
                         "click 1\n"
                         "ok\n"));
    // Changed on the General page, then the stored set loaded on the
    // Paper page: the General page must not put its own values back, and
    // the set brings back the paper source the sheet held when it was
    // saved, which the next process reads as the sheet showed it.
    const ProcessResult loaded = UiScript("load.txt",
                                          "click RBN_T013_Landscape\n"
                                          "select CMB_T013_Duplex 0\n"
                                          "uncheck CHK_T013_Collate\n"
                                          "sheet-tab \"Paper\"\n"
                                          "click BTN_T003_LoadSetting\n"
                                          "expect DLG_D019_LoadSetting\n"
                                          "select CMB_D019_LoadSettingName \"Mine\"\n"
                                          "click 1\n"
                                          "ok\n");
    ExpectSaved(loaded);
    EXPECT_EQ(loaded.err.find("the settings hold"), std::string::npos) << Said(loaded);
    EXPECT_EQ(SettingOf("Orientation"), "Portrait");
    EXPECT_EQ(SettingOf("Duplex"), "DuplexLongEdge");
    EXPECT_EQ(SettingOf("Collate"), "On");
    EXPECT_EQ(SettingOf("DefaultSource"), source);
}

TEST_F(SheetsAsUsers, TheStoredFormsNameBoxKeepsWhatIsTypedAndAddingNeverReplaces) {
    const std::string open =
        "sheet-tab \"Paper\"\n"
        "click BTN_T003_CustomForm\n"
        "expect DLG_D052_CustomForm\n";
    // Typed key by key after the box was emptied, and set as a whole.
    const ProcessResult typed =
        UiScript("typed.txt", open +
                                  "set EDT_D052_CustomFormName \"\"\n"
                                  "type EDT_D052_CustomFormName \"Postcard R\"\n"
                                  "tab\n"
                                  "click BTN_D052_SaveCustomForm\n"
                                  "cancel\n"
                                  "cancel\n");
    EXPECT_EQ(typed.exitCode, 0) << Said(typed);
    const ProcessResult set = UiScript("set.txt", open +
                                                      "set EDT_D052_CustomFormName \"Envelope W\"\n"
                                                      "click BTN_D052_SaveCustomForm\n"
                                                      "cancel\n"
                                                      "cancel\n");
    EXPECT_EQ(set.exitCode, 0) << Said(set);
    // "Add as a new form" with a name in use: refused, the form unchanged.
    const ProcessResult added = UiScript("add.txt",
                                         open +
                                             "check CHK_D052_AddCustomForm\n"
                                             "set EDT_D052_CustomFormName \"Postcard R\"\n"
                                             "set SPN_D052_CustomFormWidth \"100\"\n"
                                             "tab\n"
                                             "click BTN_D052_SaveCustomForm\n"
                                             "cancel\n"
                                             "cancel\n",
                                         "yes");
    EXPECT_EQ(added.exitCode, 0) << Said(added);
    EXPECT_NE(added.out.find("\"Postcard R\" cannot be saved"), std::string::npos) << added.out;

    const ProcessResult forms = RunKelhost(machine_.root(), {"forms", kPrinter, "list"});
    ASSERT_EQ(forms.exitCode, 0) << Said(forms);
    EXPECT_NE(forms.out.find("Postcard R                            210  297"), std::string::npos)
        << forms.out;
    EXPECT_NE(forms.out.find("Envelope W "), std::string::npos) << forms.out;
    EXPECT_EQ(forms.out.find("Custom form"), std::string::npos) << forms.out;
}

TEST_F(SheetsAsUsers, AWatermarkMadeOnTheWatermarkFormTabIsTheCurrentOne) {
    ExpectSaved(UiScript("new.txt",
                         "sheet-tab \"Watermark/Form\"\n"
                         "click BTN_T014_NewWatermark\n"
                         "expect DLG_D026_EditWatermark\n"
                         "set EDT_D026_wmName \"Mark\"\n"
                         "set EDT_D026_wmText \"SECRET DRAFT\"\n"
                         "click 1\n"
                         "ok\n"));
    const std::string shown = UiShow();
    EXPECT_NE(Line(shown, "EDT_T006_Watermark").find("\"Mark\""), std::string::npos) << shown;
    EXPECT_NE(Line(shown, "LST_T014_Watermark").find("row 3 selected"), std::string::npos) << shown;
}

// "01" is one copy, which a sample print refuses: the box goes back to 3
// and the set that typed it fails there, quoting the refusal, so the run
// stops and nothing is saved.
TEST_F(SheetsAsUsers, OneSampleCopyWrittenWithALeadingZeroFailsItsStep) {
    // A sample job is kept on the printer's hard disk.
    ASSERT_EQ(
        RunKelhost(machine_.root(), {"set", kPrinter, "HardDisk=True", "Copies=3"}).exitCode, 0);
    const ProcessResult r = UiScript("sample.txt",
                                     "select CMB_T013_JobType \"Sample Print\"\n"
                                     "set SPN_T013_Copies \"01\"\n"
                                     "ok\n"
                                     "set EDT_D003_SecurePrintUserID \"jo\"\n"
                                     "click 1\n"
                                     "ok\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("[SPN_T013_Copies] \"01\" was refused when the focus left the box: "
                         "\"Setting Not Available\": \"Copies: 1\" cannot be selected"),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << r.out;
    EXPECT_EQ(SettingOf("Copies"), "3");
}

TEST_F(SheetsAsUsers, TheJobTabsBoxIsLabelledForTheOwnerItHoldsAndNotMasked) {
    const std::string shown = UiShow();
    EXPECT_NE(shown.find("Static 1802 \"Document &Owner:\""), std::string::npos) << shown;
    const std::string box = Line(shown, "EDT_T004_JobDetail");
    ASSERT_FALSE(box.empty()) << shown;
    EXPECT_EQ(box.find("***"), std::string::npos) << box;
}

TEST_F(SheetsAsUsers, EachFontSubstitutionRowNamesItsChoice) {
    const ProcessResult r = RunKelhost(machine_.root(), {"ui", kPrinter, "device", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("\"  Arial: Download as soft font\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"  Arial: \""), std::string::npos) << r.out;
}

}  // namespace
