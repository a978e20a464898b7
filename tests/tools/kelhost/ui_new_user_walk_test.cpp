// What a new user met walking the sample printer's sheets, each step in its
// own kelhost process: the paper summary after a setting made on the command
// line, the stored-forms dialog's size limits and its share box, and the
// favourites' tree and comment.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class NewUserWalk : public SamplePrinterTest {
  protected:
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(NewUserWalk, ThePaperSummaryReadsThePaperTypeTheComboAndTheJobHold) {
    const ProcessResult set = RunKelhost(machine_.root(), {"set", kPrinter, "MediaType=Heavy"});
    ASSERT_EQ(set.exitCode, 0) << Said(set);
    const std::string shown = UiShow();
    EXPECT_NE(shown.find("[CMB_T003_MediaType] \"Heavy\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nPaper Type: Heavy\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Paper Type: Plain"), std::string::npos) << shown;
    // One item of the Advanced tree is the paper type; the ticket's keyword
    // table is told apart by its name.
    EXPECT_EQ(Count(shown, "\"  Paper Type: "), 1u) << shown;
}

// The special-pages dialogs show the job's paper as the job holds it, and
// every summary line whole.
TEST_F(NewUserWalk, TheSpecialPagesDialogsReadTheJobsPaperTypeAndShowEachLineWhole) {
    const ProcessResult set = Kelhost({"set", kPrinter, "MediaType=Heavy"});
    ASSERT_EQ(set.exitCode, 0) << Said(set);
    for (const char* button : {"BTN_T010_AddCovers", "BTN_T010_AddInserts"}) {
        SCOPED_TRACE(button);
        const ProcessResult r =
            UiScript("special.txt", std::string("sheet-tab \"Layout\"\nclick ") + button +
                                        "\nshow\ncancel\ncancel\n");
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const size_t job = r.out.find("JobSettingReferenceSummary]");
        ASSERT_NE(job, std::string::npos) << r.out;
        const std::string summary = r.out.substr(job, r.out.find("\n  ", job) - job);
        EXPECT_NE(summary.find("Paper Type: Heavy"), std::string::npos) << summary;
        EXPECT_EQ(summary.find("Plain"), std::string::npos) << summary;
    }
    const ProcessResult covers = UiScript(
        "covers.txt", "sheet-tab \"Layout\"\nclick BTN_T010_AddCovers\nshow\ncancel\ncancel\n");
    EXPECT_NE(covers.out.find("Paper Type (back cover): Plain"), std::string::npos) << covers.out;
}

// Load Settings names the choice still to make, and OK without one says so
// rather than blaming a name no one typed; nothing is loaded or saved.
TEST_F(NewUserWalk, LoadSettingsAsksForAStoredSettingNotForAName) {
    const ProcessResult r = UiScript("load.txt",
                                     "sheet-tab \"Paper\"\n"
                                     "click BTN_T003_LoadSetting\n"
                                     "show\n"
                                     "ok\n"
                                     "cancel\n"
                                     "cancel\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("[CMB_D019_LoadSettingName] \"(Choose a stored setting)\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("(New setting)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Choose the stored setting to load from the list."), std::string::npos)
        << Said(r);
    EXPECT_EQ(r.out.find("accepts 1 to 20 characters"), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("nothing saved"), std::string::npos) << Said(r);
}

// A watermark name emptied is asked for, not called too long.
TEST_F(NewUserWalk, AnEmptiedWatermarkNameIsAskedForNotCalledTooLong) {
    const ProcessResult r = UiScript("wm.txt",
                                     "sheet-tab \"Watermark/Form\"\n"
                                     "click BTN_T014_NewWatermark\n"
                                     "set EDT_D026_wmName \"\"\n"
                                     "ok\n");
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("Watermark Name cannot be empty: it takes 1 to 63 characters."),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(r.out.find("Too Long"), std::string::npos) << Said(r);
}

// OK on a sheet no one touched changes no setting of a fresh printer: the
// form of its first paper is recorded with its first settings, not by the
// first OK.  (The preferences' own mark that they were applied, and an
// application's document-property file name, are what those sheets keep.)
TEST_F(NewUserWalk, AnUntouchedOkOnAFreshPrinterChangesNoSetting) {
    const ProcessResult before = Kelhost({"settings", kPrinter});
    ASSERT_EQ(before.exitCode, 0) << Said(before);
    EXPECT_NE(before.out.find("SelectedFormName                      A4"), std::string::npos)
        << before.out;
    for (const char* from : {"defaults", "preferences", "application"}) {
        SCOPED_TRACE(from);
        const ProcessResult r = UiScript("ok.txt", "ok\n", "ok", "document", from);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const ProcessResult after = Kelhost({"settings", kPrinter});
        std::istringstream was(before.out), is(after.out);
        for (std::string a, b; std::getline(was, a) && std::getline(is, b);) {
            if (a.find("PrinterPreference") != std::string::npos ||
                a.find("DocPropFileName") != std::string::npos)
                continue;
            EXPECT_EQ(a, b);
        }
    }
    const ProcessResult device = UiScript("ok.txt", "ok\n", "ok", "device");
    ASSERT_EQ(device.exitCode, 0) << Said(device);
    EXPECT_EQ(SettingOf("SelectedFormName"), "A4");
}

TEST_F(NewUserWalk, TheStoredFormsDialogRefusesASizeNoPaperListWouldOffer) {
    // 310 x 450 mm lies outside the custom-size limits: the box refuses
    // it, naming the limits, and nothing is stored.
    for (const auto& [box, value, limits] :
         {std::tuple{"SPN_D052_CustomFormWidth", "310", "between 90.0 and 297.0"},
          std::tuple{"SPN_D052_CustomFormLength", "450", "between 148.0 and 420.0"}}) {
        const ProcessResult r =
            UiScript("wide.txt", std::string("sheet-tab \"Paper\"\n"
                                             "click BTN_T003_CustomForm\n"
                                             "set EDT_D052_CustomFormName \"Wide\"\n"
                                             "tab-away\n"
                                             "set ") +
                                     box + " \"" + value +
                                     "\"\n"
                                     "tab-away\n"
                                     "click BTN_D052_SaveCustomForm\n"
                                     "click BTN_D052_OK\n"
                                     "ok\n");
        EXPECT_NE(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.err.find(limits), std::string::npos) << Said(r);
    }
    const ProcessResult listed = RunKelhost(machine_.root(), {"forms", kPrinter, "list"});
    EXPECT_EQ(listed.out.find("Wide"), std::string::npos) << Said(listed);
    // The dialog names the same limits as the paper list's custom size.
    EXPECT_NE(UiScript("show.txt", "sheet-tab \"Paper\"\nclick BTN_T003_CustomForm\nshow\n")
                  .out.find("\"Width 90.0 to 297.0 mm, length 148.0 to 420.0 mm\""),
              std::string::npos);
}

TEST_F(NewUserWalk, AFormSavedWithShareUntickedStaysTheUsersAfterADelete) {
    ASSERT_EQ(UiScript("first.txt",
                       "sheet-tab \"Paper\"\n"
                       "click BTN_T003_CustomForm\n"
                       "uncheck CHK_D052_ShareCustomForm\n"
                       "set EDT_D052_CustomFormName \"First\"\n"
                       "tab-away\n"
                       "click BTN_D052_SaveCustomForm\n"
                       "click BTN_D052_OK\n"
                       "ok\n")
                  .exitCode,
              0);
    // Deleting the selected form must not tick the share box again: the
    // next form goes where the box says.
    const ProcessResult r = UiScript("second.txt",
                                     "sheet-tab \"Paper\"\n"
                                     "click BTN_T003_CustomForm\n"
                                     "select LST_D052_CustomFormListView 0\n"
                                     "click BTN_D052_DeleteCustomForm\n"
                                     "set EDT_D052_CustomFormName \"Second\"\n"
                                     "tab-away\n"
                                     "show\n"
                                     "click BTN_D052_SaveCustomForm\n"
                                     "click BTN_D052_OK\n"
                                     "ok\n",
                                     "yes");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("\"Share the form\" unchecked"), std::string::npos) << r.out;
    const ProcessResult listed = RunKelhost(machine_.root(), {"forms", kPrinter, "list"});
    EXPECT_NE(listed.out.find("user    ZQL_1     Second"), std::string::npos) << Said(listed);
    EXPECT_EQ(listed.out.find("shared"), std::string::npos) << Said(listed);
    EXPECT_EQ(listed.out.find("First"), std::string::npos) << Said(listed);
}

TEST_F(NewUserWalk, AFavouriteShowsDisplayNamesAndKeepsAnEmptyComment) {
    ASSERT_EQ(RunKelhost(machine_.root(), {"set", kPrinter, "Duplex=DuplexLongEdge"}).exitCode, 0);
    // Saved with no comment while the built-in favourite is the current one.
    ASSERT_EQ(UiScript("save.txt",
                       "click BTN_T013_SaveSetting\n"
                       "expect DLG_D058_SaveSetting\n"
                       "set CMB_D058_SaveSettingName \"Trip\"\n"
                       "click 1\n"
                       "ok\n")
                  .exitCode,
              0);
    const ProcessResult r = UiScript("look.txt",
                                     "click BTN_T013_EditSetting\n"
                                     "expect DLG_D048_EditSetting\n"
                                     "select LST_D048_FavoriteList \"Trip\"\n"
                                     "show\n"
                                     "cancel\n"
                                     "cancel\n");
    EXPECT_NE(r.out.find("[EDT_D048_FavoriteCommentEdit] \"\"\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Factory settings\"\n  Button 42540"), std::string::npos) << r.out;
    // The tree names each value as the sheet's combos do.
    EXPECT_NE(r.out.find("\"  2-Sided Printing : 2-Sided (Long Edge)\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"  Print Quality : 600 dpi (Standard)\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": DuplexLongEdge"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": 600dpi\""), std::string::npos) << r.out;
}

}  // namespace
