// The background-form dialog on the sample's paper tab: the browse stores
// the chosen file's folder and its name without the extension.

#include <gtest/gtest.h>

#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/files.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

TEST_F(SheetFixture, TheBackgroundFormBrowseStoresFolderAndName) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Forms", nullptr));
    // The name holds two dots: only the part after the last one is the extension, so "letter.head"
    // must remain.
    HANDLE f = CreateFileW(u"C:\\Forms\\letter.head.kdf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // Answers left over from another test would be taken by the browse; the same call at the end
    // leaves none behind.
    PfForgetFileDialogAnswers();
    std::u16string folder, name;
    pfui::Queue("background form", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D047_CreateBackgroundForm", [&] {
            HWND dialog = pfui::Modal();
            // The answer must be waiting before the click, because the browse asks for a file at
            // once.
            PfAnswerFileDialog(u"C:\\Forms\\letter.head.kdf");
            pfui::Click(pfui::Find(dialog, "BTN_D047_Browse"));
            IDataMgr& data = Object()->GetDataMgr();
            // Read while the dialog is still open, since it is closed with Cancel (control "2")
            // afterwards.
            data.GetOptionW("FormFolder", folder);
            data.GetOptionW("FormName", name);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T003_CreateBackgroundForm"));
        pfui::SheetCancel();
    });
    RunSheet();
    PfForgetFileDialogAnswers();
    // The stored folder keeps its trailing backslash.
    EXPECT_EQ(folder, u"C:\\Forms\\");
    EXPECT_EQ(name, u"letter.head");
}

}  // namespace
