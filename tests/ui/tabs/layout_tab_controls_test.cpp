// The page-layout controls of the layout tab: the image-order names while
// the sheet is two-up, and the page-layout choices, which never offer the
// booklet and store it whenever the booklet switch is on.

#include "ui/tabs/layout_tab_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace {

using namespace Zqpf;

// "T<number>" for every string of the model's library.
class LayoutData : public CDataMgr {
  public:
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        const std::string digits = std::to_string(id);
        text = u"T" + std::u16string(digits.begin(), digits.end());
        return true;
    }
};

class LayoutTabControls : public ::testing::Test {
  protected:
    LayoutTabControls() {
        m.AddFeature("MultipleUp", {"None", "2Up", "4Up"}, "2Up");
        m.AddFeature("ImageOrder",
                     {"Regular_Horz", "Regular_Vert", "Converse_Horz", "Converse_Vert"},
                     "Regular_Horz");
        m.AddFeature("PageLayout", {"None", "Booklet", "Poster"}, "None");
        m.AddFeature("BookletLayout", {"Off", "On"}, "Off");
        data.SetDeviceModelMgr(&m);
    }
    std::string Current(const std::string& feature) {
        std::string value;
        m.GetOptionString(feature, value);
        return value;
    }
    std::vector<std::u16string> Names(CDspInfo& info) {
        std::vector<std::u16string> out;
        for (DWORD i = 0; i < info.GetOptionCount(); ++i)
            out.push_back(info.GetOptionDisplayName(i));
        return out;
    }

    csttest::FakeManager m;
    LayoutData data;
};

TEST_F(LayoutTabControls, TwoUpNamesTheHorizontalOrdersWithItsOwnTexts) {
    std::unique_ptr<CDspInfo_ImageOrder> info = MakeImageOrderInfo(&data);
    ASSERT_TRUE(info->SetFeature("ImageOrder"));
    EXPECT_EQ(Names(*info), (std::vector<std::u16string>{u"T13423", u"Regular_Vert", u"T13424",
                                                         u"Converse_Vert"}));
    m.SetCurrent("MultipleUp", "4Up");
    EXPECT_EQ(Names(*info), (std::vector<std::u16string>{u"Regular_Horz", u"Regular_Vert",
                                                         u"Converse_Horz", u"Converse_Vert"}));
}

TEST_F(LayoutTabControls, PageLayoutLeavesOutTheBookletAndTheSwitchStoresIt) {
    CDspInfo_PageLayout info(&data);
    ASSERT_TRUE(info.SetFeature("PageLayout"));
    EXPECT_EQ(Names(info), (std::vector<std::u16string>{u"None", u"Poster"}));

    // The current "Booklet" is not listed: the first entry is selected.
    m.SetCurrent("PageLayout", "Booklet");
    info.UpdateValue();
    EXPECT_EQ(info.GetSelection(), 0u);
    m.SetCurrent("PageLayout", "Poster");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 1u);
    EXPECT_FALSE(info.UpdateValue());

    // Nothing to write while the selection is current; a new one is written.
    EXPECT_FALSE(info.CommitValue());
    info.SetSelection(0);
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(Current("PageLayout"), "None");

    // With the booklet switch on, whatever is selected, "Booklet" is stored.
    m.SetCurrent("BookletLayout", "On");
    info.SetSelection(1);
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(Current("PageLayout"), "Booklet");
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(Current("PageLayout"), "Booklet");
}

}  // namespace
