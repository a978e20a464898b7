// The mixed-size settings dialog on the sample's paper tab: its open flag,
// the partner paper's name and the explanation that follows the settings.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

class MixedSizeDialog : public SheetFixture {
  protected:
    void Run(std::function<void(HWND)> inside, std::function<void()> after) {
        pfui::Queue("mixed sizes", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            pfui::ExpectModal("DLG_D010_MixedSizeSettings", [inside] { inside(pfui::Modal()); });
            pfui::Click(Control("BTN_T003_MixedSizeSettings"));
            after();
            pfui::SheetCancel();
        });
        RunSheet();
    }
};

constexpr char16_t kTextA[] = u"The pages of the other size are printed as they are.";
constexpr char16_t kTextB[] = u"The pages of the other size are turned to fit the paper.";

TEST_F(MixedSizeDialog, FlagPartnerAndExplanationFollowTheSettings) {
    std::string flagAfter;
    Run(
        [&](HWND dialog) {
            EXPECT_EQ(Option("IsOpenMixSizeDialog"), "True");
            HWND partner = pfui::Find(dialog, "TXT_D010_MixPageSize");
            HWND info = pfui::Find(dialog, "TXT_D010_MixSizeInfo");
            ASSERT_NE(partner, nullptr);
            ASSERT_NE(info, nullptr);
            // A4, the default paper, pairs with A3.
            EXPECT_EQ(pfui::Text(partner), u"A3");
            EXPECT_EQ(pfui::Text(info), kTextA);
            pfui::Check(pfui::Find(dialog, "CHK_D010_EnableMixSizePrint"), true);
            EXPECT_EQ(Option("EnableMixSizePrint"), "True");
            // Portrait document, landscape pages of the other size: the
            // smaller paper turns unless the rotation follows the orientation.
            pfui::Click(pfui::Find(dialog, "RBN_D010_MixPageLandscape"));
            EXPECT_EQ(Option("MixPageOrientation"), "Landscape");
            EXPECT_EQ(pfui::Text(info), kTextB);
            pfui::Select(pfui::Find(dialog, "CMB_D010_ImageRotation"), 1);
            EXPECT_EQ(Option("ImageRotation"), "Portrait");
            EXPECT_EQ(pfui::Text(info), kTextA);
            pfui::Click(pfui::Find(dialog, "1"));
        },
        [&] { flagAfter = Option("IsOpenMixSizeDialog"); });
    EXPECT_EQ(flagAfter, "False");
}

TEST_F(MixedSizeDialog, CancelClearsTheFlag) {
    std::string flagAfter;
    Run([&](HWND dialog) { pfui::Click(pfui::Find(dialog, "2")); },
        [&] { flagAfter = Option("IsOpenMixSizeDialog"); });
    EXPECT_EQ(flagAfter, "False");
}

}  // namespace
