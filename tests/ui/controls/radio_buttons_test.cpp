// Radio buttons on the sample's sheet: the group shows and changes its
// feature, answers tool tips with the option's text, and a unit group
// starts at the description's default unit.

#include <gtest/gtest.h>

#include <string>

#include "platform/compstui.h"
#include "platform/controls.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

TEST_F(SheetFixture, OrientationButtonsShowAndChangeTheFeature) {
    std::u16string tip;
    bool found = false;
    pfui::Queue("orientation", [&] {
        HWND portrait = Control("RBN_T013_Portrait");
        HWND landscape = Control("RBN_T013_Landscape");
        ASSERT_NE(portrait, nullptr);
        ASSERT_NE(landscape, nullptr);
        EXPECT_EQ(Option("Orientation"), "Portrait");
        EXPECT_TRUE(pfui::Checked(portrait));
        EXPECT_FALSE(pfui::Checked(landscape));
        pfui::Click(landscape);
        EXPECT_EQ(Option("Orientation"), "Landscape");
        EXPECT_TRUE(pfui::Checked(landscape));
        EXPECT_FALSE(pfui::Checked(portrait));
        // The refresh follows the feature when something else changes it.
        Object()->GetDataMgr().SetOptionString("Orientation", "Portrait");
        PostMessageW(pfui::SheetPage(pfui::CurrentSheet(), 0), kMsgRefresh, 0, 0);
    });
    pfui::Queue("after the refresh", [&] {
        HWND portrait = Control("RBN_T013_Portrait");
        HWND landscape = Control("RBN_T013_Landscape");
        EXPECT_TRUE(pfui::Checked(portrait));
        EXPECT_FALSE(pfui::Checked(landscape));

        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_NE(display, nullptr);
        tip = PfToolTipText(display->GetToolTip().GetWindow(), page,
                            reinterpret_cast<UINT_PTR>(landscape), &found);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(found);
    EXPECT_FALSE(tip.empty());
    EXPECT_EQ(tip.find(u'&'), std::u16string::npos);
    EXPECT_NE(tip[0], u' ');
}

// The orientation has three options and two buttons: each button is named
// by its option (not by its template's text), and the third option, which
// has no button, names none.
TEST_F(SheetFixture, EachButtonIsNamedByItsOption) {
    std::u16string portraitText;
    std::u16string landscapeText;
    pfui::Queue("orientation", [&] {
        portraitText = pfui::Text(Control("RBN_T013_Portrait"));
        landscapeText = pfui::Text(Control("RBN_T013_Landscape"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(portraitText, u"Portrait");
    EXPECT_EQ(landscapeText, u"Landscape");
}

// Without the right to change the settings every button of the group is
// greyed, the checked one too, and stays where the feature is.
TEST_F(SheetFixture, RadioButtonsAreGreyedWithoutTheRightToChange) {
    param_.dwFlags |= DM_NOPERMISSION;
    bool portraitEnabled = true;
    bool landscapeEnabled = true;
    bool portraitChecked = false;
    pfui::Queue("orientation", [&] {
        HWND portrait = Control("RBN_T013_Portrait");
        HWND landscape = Control("RBN_T013_Landscape");
        ASSERT_NE(portrait, nullptr);
        ASSERT_NE(landscape, nullptr);
        portraitEnabled = pfui::Enabled(portrait);
        landscapeEnabled = pfui::Enabled(landscape);
        portraitChecked = pfui::Checked(portrait);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_FALSE(portraitEnabled);
    EXPECT_FALSE(landscapeEnabled);
    EXPECT_TRUE(portraitChecked);
}

TEST_F(SheetFixture, AUnitGroupStartsAtTheDefaultUnit) {
    std::string atOpen;
    bool millimetres = false;
    pfui::Queue("units", [&] {
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString("Units", "Inches"), S_OK);
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D034_SpecifyPaperSize", [&] {
            HWND dialog = pfui::Modal();
            atOpen = Option("Units");
            millimetres = pfui::Checked(pfui::Find(dialog, "RBN_D034_Millimeter"));
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T003_SpecifyPaperSize"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(atOpen, "Millimeter");
    EXPECT_TRUE(millimetres);
}

}  // namespace
