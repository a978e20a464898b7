// A summary box never keeps the focus, has no context menu and looks like
// an ordinary edit box although it is read-only.

#include <gtest/gtest.h>

#include <string>

#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

class TestSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    std::string GetMenuName() override {
        ++asked;
        return "MN_SelectPaper";
    }
    int asked = 0;
};

TEST_F(SheetFixture, SummaryBoxPassesTheFocusOnAndSwallowsTheRightButton) {
    pfui::Queue("summary", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 3);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        // The page's own edit control of the box steps aside (a window has
        // one control): the box gets its class's procedure back.
        HWND own = GetDlgItem(page, 1702);
        SetWindowLongPtrW(own, GWLP_WNDPROC,
                          static_cast<LONG_PTR>(GetClassLongPtrW(own, GCLP_WNDPROC)));
        SetWindowLongPtrW(own, GWLP_USERDATA, 0);
        TestSummary box(&info, &Object()->GetDataMgr(), page, "EDT_T004_JobDetail");
        HWND edit = box.GetWindow();
        ASSERT_NE(edit, nullptr);
        CMsgInfo activate(0, 0, 0, page);
        box.OnActivate(activate);
        // The focus goes on to the next tab stop; the box's menu is asked for.
        SetFocus(edit);
        pfui::DismissMenu();
        CMsgInfo focus(WM_COMMAND, MAKEWPARAM(1702, EN_SETFOCUS), reinterpret_cast<LPARAM>(edit),
                       page);
        EXPECT_EQ(box.OnCommand(focus), 1);
        EXPECT_EQ(GetFocus(), Control("BTN_T004_SecurePrint"));
        EXPECT_EQ(box.asked, 1);
        // The menu opened (and was dismissed): the page refreshes after it.
        EXPECT_EQ(pfui::LastMenu().empty(), false);
        EXPECT_TRUE(focus.IsRefreshPosted());
        // The right button and the context menu stop at the box.
        EXPECT_EQ(SendMessageW(edit, WM_RBUTTONDOWN, 0, 0), 1);
        EXPECT_EQ(SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), 0), 1);
        // Read-only, it is painted in the window colours.
        HDC dc = GetDC(edit);
        CMsgInfo colour(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(edit), page);
        EXPECT_EQ(box.OnCtlColorStatic(colour),
                  reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW)));
        ReleaseDC(edit, dc);
        pfui::SheetCancel();
    });
    RunSheet();
}

}  // namespace
