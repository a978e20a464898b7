/*
 * Builds a three-level chain of windows with PfCreateWindow and checks parent links, the stored
 * instance value and destruction. Handles made at the start are reused after DestroyWindow to show
 * what a dead handle answers.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

HINSTANCE Instance(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

TEST(Window, ParentInstanceAndDestruction) {
    HWND top = PfCreateWindow(nullptr, Instance(0x400));
    HWND child = PfCreateWindow(top, Instance(0x500));
    HWND grandchild = PfCreateWindow(child, Instance(0x500));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_HINSTANCE), 0x500);
    // Zero is also what a destroyed window answers below, so the last error tells a bad index from
    // other failures.
    EXPECT_EQ(GetWindowLongPtrW(child, -99), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_TRUE(DestroyWindow(top));
    for (HWND gone : {top, child, grandchild}) {
        EXPECT_FALSE(IsWindow(gone)) << "destroying a window destroys those below it";
        EXPECT_EQ(GetWindowLongPtrW(gone, GWLP_HINSTANCE), 0);
    }
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(PfCreateWindow(top, nullptr), nullptr) << "no window below a destroyed one";

    // Made with the same arguments as top, so a recycled handle value would show here.
    HWND next = PfCreateWindow(nullptr, Instance(0x400));
    EXPECT_NE(next, top) << "handles are not given twice";
    DestroyWindow(next);
    EXPECT_FALSE(IsWindow(nullptr));
}

}  // namespace
