// The option pages and dialogs that record that they are open: the
// edge-erase page (while it is active, and still after a refused leave)
// and the advanced tray selection (from its opening until the dialog object
// goes).

#include "ui/dialogs/option_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/msgbox.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// The factories return base pointers, so the dynamic_cast to each derived class proves which one
// was built; a plain base object would give null and fail.
TEST_F(SheetFixture, TheFactoriesBuildTheFlaggedDisplays) {
    pfui::Queue("factories", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CDspCreator creator;
        // The unique_ptr owns the display. It is declared after info and creator, so it is
        // destroyed before the info object it was given.
        std::unique_ptr<CDspPropPage> page(
            creator.CreatePropPage(&info, data, true, "CTAB_C004_EdgeErase"));
        EXPECT_NE(dynamic_cast<CPropPageEdgeErase*>(page.get()), nullptr);
        std::unique_ptr<CDspDlg> tray(
            creator.CreateDialog(&info, data, true, "DLG_D066_AdvancedTraySelection"));
        EXPECT_NE(dynamic_cast<CDlgAdvancedTraySelection*>(tray.get()), nullptr);
        std::unique_ptr<CDspDlg> separators(
            creator.CreateDialog(&info, data, true, "DLG_D008_SeparatorsCovers"));
        EXPECT_NE(dynamic_cast<CDlgSeparatorsCovers*>(separators.get()), nullptr);
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, TheTraySelectionFlagStaysUntilTheDialogGoes) {
    std::string inside, afterClose, afterDestroy;
    pfui::Queue("tray selection", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        EXPECT_EQ(Option("IsOpenAdvancedTraySelection"), "False");
        {
            // The inner braces bound the dialog object's life: its destructor runs at the closing
            // brace, so the last read sees the flag after the object has gone.
            CDspCreator creator;
            std::unique_ptr<CDspDlg> tray(
                creator.CreateDialog(&info, data, true, "DLG_D066_AdvancedTraySelection"));
            ASSERT_NE(tray, nullptr);
            tray->SetParentWindow(pfui::CurrentSheet());
            // The modal step is registered before Open, which returns only once the dialog has
            // been closed. Control "2" is IDCANCEL.
            pfui::ExpectModal("DLG_D066_AdvancedTraySelection", [&] {
                inside = Option("IsOpenAdvancedTraySelection");
                pfui::Click(pfui::Find(pfui::Modal(), "2"));
            });
            tray->Open();
            // The window is closed by now but the object still lives, so the flag must still be
            // "True" here.
            afterClose = Option("IsOpenAdvancedTraySelection");
        }
        afterDestroy = Option("IsOpenAdvancedTraySelection");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(inside, "True");
    EXPECT_EQ(afterClose, "True");
    EXPECT_EQ(afterDestroy, "False");
}

TEST_F(SheetFixture, TheEdgeErasePageStaysOpenWhileItRefusesToBeLeft) {
    std::string active, refused, closed;
    pfui::Queue("edge erase", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("sheet", [&] {
            HWND sheet = pfui::Modal();
            active = Option("IsOpenEdgeErasePropPage");
            HWND width = pfui::Find(sheet, "EDT_C004_EdgeEraseWidth");
            ASSERT_NE(width, nullptr);
            // A width out of range, set while the focus is elsewhere: OK
            // finds it when the page is left, refuses, and the page stays.
            pfui::Focus(GetDlgItem(sheet, IDCANCEL));
            pfui::SetText(width, u"99");
            pfui::SheetOk(sheet);
            refused = Option("IsOpenEdgeErasePropPage");
            EXPECT_EQ(pfui::Modal(), sheet);
            EXPECT_EQ(GetFocus(), width);
            pfui::SetText(width, u"10");
            // With 10 in the box the second OK is accepted and closes the inner sheet, which lets
            // the Click that opened it return and the flag be read again.
            pfui::SheetOk(sheet);
        });
        pfui::Click(Control("BTN_T003_EdgeErase"));
        closed = Option("IsOpenEdgeErasePropPage");
        EXPECT_EQ(Option("EdgeEraseWidth"), "10");
        pfui::SheetCancel();
    });
    // The answer is queued before the sheet runs because the refusal shows its message from inside
    // the modal loop. One answer serves the one refusal, and the count of shown boxes at the end
    // confirms that the second OK raised none.
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(active, "True");
    EXPECT_EQ(refused, "True");
    EXPECT_EQ(closed, "False");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

}  // namespace
