// The track bar, the date-time picker, capture, cursor and leave tracking,
// driven as a user would through the automation driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/capture.h"
#include "platform/trackbar.h"
#include "platform/window.h"
#include "support/test_machine.h"

namespace {

std::vector<std::string>* gLog = nullptr;

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gLog != nullptr) {
        if (message == WM_HSCROLL || message == WM_VSCROLL) {
            const char* kCodes[] = {"LINEUP",     "LINEDOWN", "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                    "THUMBTRACK", "TOP",      "BOTTOM", "ENDTRACK"};
            const WORD code = LOWORD(wParam);
            std::string line =
                std::string(message == WM_HSCROLL ? "h " : "v ") + (code < 9 ? kCodes[code] : "?");
            if (code == TB_THUMBTRACK || code == TB_THUMBPOSITION)
                line += " " + std::to_string(HIWORD(wParam));
            line += " pos=" +
                    std::to_string(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
            gLog->push_back(line);
            return 0;
        }
        if (message == WM_NOTIFY) {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (hdr->code == static_cast<UINT>(DTN_DATETIMECHANGE)) {
                const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
                gLog->push_back("datetimechange " + std::to_string(hdr->idFrom) + " " +
                                std::to_string(change->st.wYear) + "-" +
                                std::to_string(change->st.wMonth) + "-" +
                                std::to_string(change->st.wDay) + " dow " +
                                std::to_string(change->st.wDayOfWeek));
            }
            return 0;
        }
        if (message == WM_MOUSELEAVE) gLog->push_back("mouseleave");
        if (message == WM_CAPTURECHANGED) gLog->push_back("capturechanged");
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class PickerControls : public ::testing::Test {
  protected:
    void SetUp() override {
        static const ATOM atom = [] {
            WNDCLASSEXW cls{};
            cls.cbSize = sizeof(cls);
            cls.lpfnWndProc = ParentProc;
            cls.lpszClassName = u"TestControlsParent";
            return RegisterClassExW(&cls);
        }();
        ASSERT_NE(atom, 0);
        gLog = &log_;
        parent_ = CreateWindowExW(0, u"TestControlsParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        gLog = nullptr;
        pfui::TakeFailures();
    }
    HWND Child(const char16_t* cls, DWORD style, int id, int width, int height) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height,
                               parent_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                               nullptr);
    }
    TestMachine machine_;
    std::vector<std::string> log_;
    HWND parent_ = nullptr;
};

TEST_F(PickerControls, TrackBarRangePageAndSilentSetPos) {
    HWND bar = Child(TRACKBAR_CLASSW, 0, 5, 101, 20);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 20);  // a fifth of the range
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, -10);
    SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 10);
    EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 5), 4);
    SendMessageW(bar, TBM_SETPOS, TRUE, 50);  // clamped and silent
    EXPECT_EQ(pfui::TrackPos(bar), 10);
    SendMessageW(bar, TBM_SETPOS, TRUE, -50);
    EXPECT_EQ(pfui::TrackPos(bar), -10);
    SendMessageW(bar, TBM_SETRANGEMIN, TRUE, 0);  // the position follows the range
    EXPECT_EQ(pfui::TrackPos(bar), 0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(PickerControls, TrackBarDragPageClickAndKeysNotifyInOrder) {
    HWND bar = Child(TRACKBAR_CLASSW, 0, 5, 101, 20);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    // Drag: the thumb takes the capture and gives it back on release.
    ASSERT_TRUE(pfui::Drag(bar, 40));
    EXPECT_EQ(log_, (std::vector<std::string>{"h THUMBTRACK 40 pos=40", "h THUMBPOSITION 40 pos=40",
                                              "h ENDTRACK pos=40"}));
    EXPECT_EQ(GetCapture(), nullptr);
    // A click beside the thumb pages: towards the minimum on its left.
    log_.clear();
    ASSERT_TRUE(pfui::Click(bar));  // the middle (50) is right of the thumb at 40
    EXPECT_EQ(log_, (std::vector<std::string>{"h PAGEDOWN pos=50", "h ENDTRACK pos=50"}));
    // Keys go to the focus window, which the press gave the bar.
    log_.clear();
    ASSERT_TRUE(pfui::Key(VK_HOME));
    ASSERT_TRUE(pfui::Key(VK_RIGHT));
    EXPECT_EQ(log_, (std::vector<std::string>{"h TOP pos=0", "h ENDTRACK pos=0", "h LINEDOWN pos=1",
                                              "h ENDTRACK pos=1"}));
    // A position outside the range is refused without a message.
    log_.clear();
    EXPECT_FALSE(pfui::Drag(bar, 101));
    EXPECT_EQ(pfui::TakeFailures().size(), 1u);
    EXPECT_TRUE(log_.empty());
    // A vertical bar reports through WM_VSCROLL.
    HWND vertical = Child(TRACKBAR_CLASSW, TBS_VERT, 6, 20, 101);
    ASSERT_TRUE(pfui::Drag(vertical, 100));
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), "v ENDTRACK pos=100");
}

TEST_F(PickerControls, DatePickerSetsSilentlyAndNotifiesUserChanges) {
    HWND picker = Child(DATETIMEPICK_CLASSW, DTS_UPDOWN, 9, 120, 20);
    // The up-down is the picker's last child.
    HWND updown = FindWindowExW(picker, nullptr, UPDOWN_CLASSW, nullptr);
    EXPECT_NE(updown, nullptr);
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    EXPECT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
    SYSTEMTIME back{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&back)),
              static_cast<LRESULT>(GDT_VALID));
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    EXPECT_TRUE(log_.empty());
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"dd'.'MM'.'yyyy"));
    EXPECT_EQ(PfDateTimeText(picker), u"29.02.2024");
    // Refused: a day the month does not have, no record, "none" without the style.
    SYSTEMTIME bad = t;
    bad.wYear = 2023;
    EXPECT_FALSE(
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, 0));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), static_cast<LRESULT>(GDT_ERROR));
    // The user's change, through a script line as kelhost would run it.
    pfui::Step step;
    std::string error;
    ASSERT_TRUE(pfui::ParseStep("date 9 2026-12-27", step, error)) << error;
    EXPECT_FALSE(pfui::ParseStep("date 9 27.12.2026", step, error));
    // A time picker's time of day follows the date.
    EXPECT_TRUE(pfui::ParseStep("date 9 2026-12-27 14:45", step, error)) << error;
    for (const char* bad : {"date 9 2026-12-27 24:00", "date 9 2026-12-27 9:5",
                            "date 9 2026-12-27 14:60", "date 9 2026-12-27 14:45 x"})
        EXPECT_FALSE(pfui::ParseStep(bad, step, error)) << bad;
    EXPECT_FALSE(pfui::ParseStep("drag 5 far", step, error));
    SYSTEMTIME when{};
    when.wYear = 2026;
    when.wMonth = 12;
    when.wDay = 27;
    ASSERT_TRUE(pfui::SetDate(picker, when));
    ASSERT_TRUE(pfui::SetDate(picker, when));  // the same date again says nothing
    EXPECT_EQ(log_, (std::vector<std::string>{"datetimechange 9 2026-12-27 dow 0"}));
    when.wMonth = 13;
    EXPECT_FALSE(pfui::SetDate(picker, when));
    EXPECT_EQ(pfui::TakeFailures().size(), 1u);
}

TEST_F(PickerControls, CaptureCursorAndLeaveTracking) {
    HWND a = Child(u"Static", 0, 1, 20, 20);
    HWND b = Child(u"Static", 0, 2, 20, 20);
    EXPECT_EQ(SetCapture(parent_), nullptr);
    EXPECT_EQ(SetCapture(a), parent_);
    EXPECT_EQ(log_, (std::vector<std::string>{"capturechanged"}));  // the parent lost it
    EXPECT_EQ(GetCapture(), a);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Built-in cursors are distinct and stay; SetCursor answers the one before.
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(hand, nullptr);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), hand);
    EXPECT_EQ(LoadCursorW(nullptr, MakeCursorId(1)), nullptr);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    // One WM_MOUSELEAVE when the pointer leaves a tracking window.
    log_.clear();
    PfPointerOver(parent_);
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, parent_, 0};
    EXPECT_TRUE(_TrackMouseEvent(&track));
    PfPointerOver(parent_);
    PfRunUntilIdle();
    EXPECT_TRUE(log_.empty());
    PfPointerOver(b);
    PfPointerOver(a);
    PfRunUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"mouseleave"}));
    TRACKMOUSEEVENT wrong{sizeof(track) - 1, TME_LEAVE, parent_, 0};
    EXPECT_FALSE(TrackMouseEvent(&wrong));
}

}  // namespace
