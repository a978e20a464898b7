// kelhost ui on the sample's special-pages list: a script adds covers and
// inserts through their dialogs, a refused page list is answered with its
// message and leaves the box empty, and the deletions ask before they act;
// every click of the script would fail on a disabled button if the list
// did not follow.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

TEST(SpecialPagesKelhost, ListEditedThroughTheDialogsWithQuestionsAndUndo) {
    TestMachine machine;
    ASSERT_NO_FATAL_FAILURE(InstallSamplePrinter(machine.root()));
    const fs::path script =
        WriteUiScript(machine.root(), "special-pages.txt",
                      "sheet-tab 4\n"
                      "click BTN_T010_AddCovers\n"
                      "expect DLG_D035_AddCovers\n"
                      "select CMB_D035_CoverOptions \"Front cover\"\n"
                      "ok\n"
                      "click BTN_T010_AddInserts\n"
                      "expect DLG_D036_AddInserts\n"
                      // A range that runs backwards is refused on leaving the box.
                      "type EDT_D036_InsertPages \"12-3\"\n"
                      "tab\n"
                      "type EDT_D036_InsertPages \"3, 8\"\n"
                      "ok\n"
                      "click BTN_T010_AddExceptions\n"
                      "expect DLG_D037_AddExceptions\n"
                      "type EDT_D037_ExceptionPages \"5-6\"\n"
                      "ok\n"
                      "select LST_T010_SpecialPagesSummary 1\n"
                      "click BTN_T010_SpecialPagesDelete\n"
                      "click BTN_T010_SpecialPagesDeleteAll\n"
                      "click BTN_T010_SpecialPagesUndo\n"
                      // The deletion selected the row behind it, the exception.
                      "click BTN_T010_SpecialPagesEdit\n"
                      "expect DLG_D037_AddExceptions\n"
                      "cancel\n"
                      "ok\n");
    ProcessResult r = RunKelhost(machine.root(), {"--answer", "yes", "ui", kPrinter, "document",
                                                  "--script", script.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    const size_t refused = r.out.find("message box: Page Numbers\n");
    const size_t one = r.out.find(
        "message box: Delete\n"
        "  | Do you want to delete the selected page setting?\n");
    const size_t all = r.out.find("message box: Delete All\n");
    ASSERT_NE(refused, std::string::npos) << r.out;
    ASSERT_NE(one, std::string::npos) << r.out;
    ASSERT_NE(all, std::string::npos) << r.out;
    EXPECT_LT(refused, one);
    EXPECT_LT(one, all);
    EXPECT_NE(r.out.find("sheet: OK"), std::string::npos) << r.out;
}

}  // namespace
