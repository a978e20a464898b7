// The application-zoom pair of the basic tab: checking the box puts the
// focus into the zoom value and starts it at 100; a typed zoom is stored
// when the box is left (no poster check on this driver).

#include "ui/dialogs/zoom_controls.h"

#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

TEST_F(SheetFixture, CheckingApplicationZoomFocusesTheZoomAtOneHundred) {
    pfui::Queue("zoom", [&] {
        HWND check = Control("CHK_T013_ApplicationZoom");
        HWND zoom = Control("EDT_T013_SpecifyZoomValue");
        ASSERT_NE(check, nullptr);
        ASSERT_NE(zoom, nullptr);
        EXPECT_TRUE(pfui::Checked(check));  // "On" by default
        pfui::Focus(zoom);
        SendMessageW(zoom, EM_SETSEL, 0, -1);
        pfui::Type(zoom, u"150");
        pfui::Tab();
        EXPECT_EQ(Option("SpecifyZoomValue"), "150");
        pfui::Check(check, false);
        EXPECT_EQ(Option("ApplicationZoom"), "Off");
        pfui::Check(check, true);
        EXPECT_EQ(Option("ApplicationZoom"), "On");
        // The stored 150 is replaced.
        EXPECT_EQ(Option("SpecifyZoomValue"), "100");
        EXPECT_EQ(GetFocus(), zoom);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

}  // namespace
