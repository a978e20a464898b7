// Window subclassing through the shared procedure: the object sees the
// window's messages until WM_DESTROY, then the procedure it replaced is put
// back and the property goes.

#include <gtest/gtest.h>

#include <vector>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "support/test_machine.h"
#include "ui/controls/ctrl_base.h"

namespace {

using namespace Zqpf;

class Recorder : public CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        return CSubClassBase::WindowProc(window, message, wParam, lParam);
    }
    std::vector<UINT> seen;
};

bool Saw(const std::vector<UINT>& seen, UINT message) {
    for (UINT m : seen)
        if (m == message) return true;
    return false;
}

TEST(SubClass, ObjectSeesMessagesUntilDestroyThenTheOldProcedureIsBack) {
    TestMachine machine;
    pfui::Reset();
    HWND parent = PfCreateWindow(nullptr, nullptr);
    HWND button = CreateWindowExW(0, WC_BUTTONW, u"B", WS_CHILD | WS_VISIBLE, 0, 0, 50, 14, parent,
                                  reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    const LONG_PTR original = GetWindowLongPtrW(button, GWLP_WNDPROC);

    EXPECT_FALSE(Recorder().Attach(nullptr));
    Recorder first;
    ASSERT_TRUE(first.Attach(button));
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&CSubClassBase::SubClassWindowProc));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(first.GetPreviousProc()), original);
    // A second object on a window that runs the shared procedure replaces
    // the first in the property and keeps no procedure of its own.
    Recorder second;
    ASSERT_TRUE(second.Attach(button));
    EXPECT_EQ(second.GetPreviousProc(), nullptr);
    SendMessageW(button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x"));
    EXPECT_TRUE(Saw(second.seen, WM_SETTEXT));
    EXPECT_FALSE(Saw(first.seen, WM_SETTEXT));

    // With the first object back in the property, destroying restores the
    // button's own procedure before WM_NCDESTROY.
    ASSERT_TRUE(first.Attach(button));
    DestroyWindow(parent);
    EXPECT_TRUE(Saw(first.seen, WM_DESTROY));
    EXPECT_FALSE(Saw(first.seen, WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(button));
}

}  // namespace
