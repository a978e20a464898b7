// Painting and timers: update rectangles, WM_PAINT and WM_TIMER in the
// queue's order, and timers on the driver's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "support/test_machine.h"

namespace {

std::vector<std::string>* gLog = nullptr;
bool gEraseAnswer = true;  // what WM_ERASEBKGND answers

std::string Label(HWND window) { return std::to_string(GetDlgCtrlID(window)); }

LRESULT PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gLog != nullptr) {
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT ps{};
                BeginPaint(window, &ps);
                const RECT& r = ps.rcPaint;
                gLog->push_back(Label(window) + " paint " + std::to_string(r.left) + "," +
                                std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                                std::to_string(r.bottom) + (ps.fErase ? " erase" : ""));
                EndPaint(window, &ps);
                return 0;
            }
            case WM_ERASEBKGND:
                gLog->push_back(Label(window) + " erasebkgnd");
                return gEraseAnswer ? 1 : 0;
            case WM_TIMER:
                gLog->push_back(Label(window) + " timer " + std::to_string(wParam));
                return 0;
            case WM_APP:
                gLog->push_back(Label(window) + " posted");
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND Painting(HWND parent, int id) {
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = PaintingProc;
        cls.lpszClassName = u"TestPainting";
        return RegisterClassExW(&cls);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, u"TestPainting", u"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0,
                           0, 100, 40, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           nullptr, nullptr);
}

class PaintTimer : public ::testing::Test {
  protected:
    void SetUp() override {
        gLog = &log_;
        gEraseAnswer = true;
        top_ = Painting(nullptr, 0);
        child_ = Painting(top_, 7);
        ASSERT_NE(child_, nullptr);
        PfRunUntilIdle();
        log_.clear();
    }
    void TearDown() override {
        DestroyWindow(top_);
        PfRunUntilIdle();
        gLog = nullptr;
    }
    TestMachine machine_;
    std::vector<std::string> log_;
    HWND top_ = nullptr;
    HWND child_ = nullptr;
};

TEST_F(PaintTimer, PaintsComeAfterPostedMessagesWithTheUnionOfWhatWasInvalidated) {
    RECT a{10, 5, 20, 10};
    RECT b{30, 0, 40, 8};
    EXPECT_TRUE(InvalidateRect(top_, &a, FALSE));
    EXPECT_TRUE(InvalidateRect(top_, &b, TRUE));
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(top_, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.right, 40);
    PostMessageW(top_, WM_APP, 0, 0);
    PfRunUntilIdle();
    // One paint, after the posted message, erasing first.
    EXPECT_EQ(log_, (std::vector<std::string>{"0 posted", "0 erasebkgnd", "0 paint 10,0,40,10"}));
    EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
    // An erase answered 0 leaves the erasing to the painter; an invalidation
    // beyond the client area is cut to it.
    log_.clear();
    gEraseAnswer = false;
    RECT wide{-5, -5, 500, 20};
    InvalidateRect(top_, &wide, TRUE);
    PfRunUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"0 erasebkgnd", "0 paint 0,0,100,20 erase"}));
    EXPECT_FALSE(InvalidateRect(reinterpret_cast<HWND>(0x1), nullptr, FALSE));
}

TEST_F(PaintTimer, ValidateUpdateWindowAndRedrawWindow) {
    InvalidateRect(top_, nullptr, FALSE);
    RECT band{0, 0, 100, 30};
    ValidateRect(top_, &band);  // a full-width band shrinks the update
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(top_, &update, FALSE));
    EXPECT_EQ(update.top, 30);
    EXPECT_EQ(update.bottom, 40);
    ValidateRect(top_, nullptr);
    EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
    PfRunUntilIdle();
    EXPECT_TRUE(log_.empty());
    // UpdateWindow paints at once, the window before its children.
    InvalidateRect(child_, nullptr, FALSE);
    InvalidateRect(top_, nullptr, FALSE);
    EXPECT_TRUE(UpdateWindow(top_));
    EXPECT_EQ(log_, (std::vector<std::string>{"0 paint 0,0,100,40", "7 paint 0,0,100,40"}));
    // The sheet's flag sets: invalidate, erase and all children, painted now.
    log_.clear();
    EXPECT_TRUE(RedrawWindow(top_, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW));
    EXPECT_EQ(log_, (std::vector<std::string>{"0 erasebkgnd", "0 paint 0,0,100,40", "7 erasebkgnd",
                                              "7 paint 0,0,100,40"}));
    // Without RDW_ALLCHILDREN the child stays valid; RDW_INTERNALPAINT
    // paints an empty update.
    log_.clear();
    RedrawWindow(top_, nullptr, nullptr, RDW_INTERNALPAINT);
    PfRunUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"0 paint 0,0,0,0"}));
    // A window that does not paint still gets validated by the default.
    log_.clear();
    gLog = nullptr;
    InvalidateRect(top_, nullptr, FALSE);
    PfRunUntilIdle();
    EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
}

std::vector<std::string> gProcCalls;
void TimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
    gProcCalls.push_back(std::to_string(message) + ":" + std::to_string(id));
}

TEST_F(PaintTimer, TimersFireOnlyWhenTheDriverMovesTheClock) {
    EXPECT_EQ(SetTimer(top_, 1, 5000, nullptr), 1u);
    PfRunUntilIdle();
    pfui::Advance(4999);
    EXPECT_TRUE(log_.empty());
    pfui::Advance(1);
    EXPECT_EQ(log_, (std::vector<std::string>{"0 timer 1"}));
    // However long the wait, one WM_TIMER; then the interval starts again.
    log_.clear();
    pfui::Advance(60000);
    pfui::Advance(4000);
    EXPECT_EQ(log_, (std::vector<std::string>{"0 timer 1"}));
    // Setting it again restarts the interval; killing it stops it.
    log_.clear();
    pfui::Advance(500);
    SetTimer(top_, 1, 5000, nullptr);
    pfui::Advance(4800);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(KillTimer(top_, 1));
    EXPECT_FALSE(KillTimer(top_, 1));
    pfui::Advance(10000);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x1), 1, 10, nullptr), 0u);
}

TEST_F(PaintTimer, QueueOrderIsPostedThenPaintThenTimerAndProceduresReplaceTheWindow) {
    SetTimer(top_, 2, 100, nullptr);
    gProcCalls.clear();
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 100, TimerProc);
    EXPECT_NE(threadTimer, 0u);
    SetTimer(child_, 3, 0, TimerProc);  // below the minimum: 10 ms
    // Move the clock without running the queue, then queue a post and a paint.
    {
        MSG msg{};
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
    PostMessageW(top_, WM_APP, 0, 0);
    InvalidateRect(top_, nullptr, FALSE);
    pfui::Advance(100);
    ASSERT_GE(log_.size(), 3u);
    EXPECT_EQ(log_[0], "0 posted");
    EXPECT_EQ(log_[1], "0 paint 0,0,100,40");
    EXPECT_EQ(log_[2], "0 timer 2");
    EXPECT_EQ(log_.size(), 3u) << "a timer with a procedure does not reach the window";
    EXPECT_EQ(gProcCalls.size(), 2u);
    KillTimer(nullptr, threadTimer);
    // Timers die with their window.
    DestroyWindow(child_);
    gProcCalls.clear();
    pfui::Advance(100);
    EXPECT_TRUE(gProcCalls.empty());
}

}  // namespace
