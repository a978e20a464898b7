// The sample's graphics tab and the image-options dialog of the paper tab:
// the print-position summary, the zoom slider's scale labels follow the
// slider, the colour-correction list shows only in the expert graphics mode,
// and the colour Defaults forget the profile files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/dialog.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class ImageOptions : public SheetFixture {
  protected:
    void InDialog(std::function<void(HWND)> inside) {
        pfui::Queue("paper tab", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            pfui::ExpectModal("DLG_D090_ImageOptions", [inside] {
                HWND dialog = pfui::Modal();
                inside(dialog);
                pfui::Click(pfui::Find(dialog, "2"));
            });
            pfui::Click(Control("BTN_T003_ImageOptions"));
            pfui::SheetCancel();
        });
        RunSheet();
    }
    // Runs `inside` on the graphics tab, the sheet's last page.
    void OnGraphicsTab(std::function<void()> inside) {
        pfui::Queue("graphics tab", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 7);
            inside();
            pfui::SheetCancel();
        });
        RunSheet();
    }
};

TEST_F(ImageOptions, TheSummaryShowsBothShifts) {
    std::u16string summary;
    // The sample ships without a shift: 1.5 mm across and -2 mm up and
    // down, set before the graphics tab is first shown.
    pfui::Queue("shift", [this] {
        auto& data = Object()->GetDataMgr();
        for (const auto& [feature, option] : std::vector<std::pair<const char*, const char*>>{
                 {"PrintPosition", "Adjust"}, {"LeftRightShift", "15"}, {"UpDownShift", "-20"}})
            ASSERT_EQ(data.SetOptionString(feature, option), S_OK) << feature;
    });
    OnGraphicsTab([&] { summary = pfui::Text(Control("EDT_T005_ImageShiftSummary")); });
    EXPECT_EQ(Utf8(summary), "Print Position: Specified\r\nShift: X:1.5mm, Y:-2.0mm");
}

TEST_F(ImageOptions, TheZoomScaleLabelsFollowTheSlider) {
    // Without the right to change settings the slider is disabled, and so
    // are its five scale labels.
    param_.dwFlags |= DM_NOPERMISSION;
    bool sliderEnabled = true;
    int labelsEnabled = 0, labelsShown = 0;
    OnGraphicsTab([&] {
        HWND slider = Control("SLD_T005_AppZoomValue");
        sliderEnabled = pfui::Enabled(slider);
        for (int label = 10533; label <= 10537; ++label) {
            labelsEnabled += pfui::Enabled(GetDlgItem(GetParent(slider), label)) ? 1 : 0;
            labelsShown += pfui::Visible(GetDlgItem(GetParent(slider), label)) ? 1 : 0;
        }
    });
    EXPECT_FALSE(sliderEnabled);
    EXPECT_EQ(labelsEnabled, 0);
    EXPECT_EQ(labelsShown, 5);
}

TEST_F(ImageOptions, ColourCorrectionOnlyInTheExpertMode) {
    bool generalShown = true, expertShown = false, titleInExpert = false;
    InDialog([&](HWND dialog) {
        HWND list = pfui::Find(dialog, "LST_T009_RGBColorCorrection");
        ASSERT_NE(list, nullptr);
        generalShown = pfui::Visible(list);
        ASSERT_TRUE(pfui::Select(pfui::Find(dialog, "CMB_D090_GraphicsMode"), 1));
        expertShown = pfui::Visible(list);
        titleInExpert = pfui::Visible(GetDlgItem(dialog, 41570));
    });
    EXPECT_FALSE(generalShown);
    EXPECT_TRUE(expertShown);
    EXPECT_TRUE(titleInExpert);
}

TEST_F(ImageOptions, ColourDefaultsForgetTheProfileFiles) {
    std::u16string monitor = u"x", input = u"x";
    std::string mode;
    InDialog([&](HWND dialog) {
        auto& data = Object()->GetDataMgr();
        data.SetOptionW("MonitorICCSetting", u"C:\\Profiles\\a.icm");
        data.SetOptionW("InputImageICCSetting", u"C:\\Profiles\\b.icm");
        ASSERT_TRUE(pfui::Select(pfui::Find(dialog, "CMB_D090_GraphicsMode"), 1));
        pfui::Click(pfui::Find(dialog, "BTN_T011_Defaults"));
        data.GetOptionW("MonitorICCSetting", monitor);
        data.GetOptionW("InputImageICCSetting", input);
        mode = Option("GraphicsMode");
    });
    EXPECT_EQ(monitor, u"");
    EXPECT_EQ(input, u"");
    // The dialog's own settings went back to their defaults as well.
    EXPECT_EQ(mode, "General");
}

}  // namespace
