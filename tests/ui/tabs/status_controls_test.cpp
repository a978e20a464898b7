// The link picture polls the status program's "BidiLink" value every five
// seconds of the clock while bidirectional communication is on; the
// load-settings button is greyed while no favourite is stored.

#include "ui/tabs/status_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "favorite_test_support.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/automation.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "tab_test_support.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;
using favtest::FavoriteFixture;

const char kLinkFeatures[] = R"(*Feature: BiDirectionalCommunication
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
)";

// The picture over a window of its own (the layout of the fixture has no
// dialog item for it).
class LinkPicture : public CActionBitmap_BidiLink {
  public:
    LinkPicture(IDataMgr* data, HWND window)
        : CActionBitmap_BidiLink(nullptr, data, nullptr, "BMP_T003_BidiLink") {
        m_window = window;
    }
};

class StatusControlsTest : public ::testing::Test {
  protected:
    StatusControlsTest() {
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(&layout_);
        window_ = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 16, 16, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    ~StatusControlsTest() override {
        ResetSavableFeatureList();
        DestroyWindow(window_);
        fixture_.data()->SetLayoutHandler(nullptr);
    }
    void Link(DWORD value) {
        ASSERT_TRUE(WritePrinterUserDword(fixture_.printer(), u"Printer Bidi", u"BidiLink", value));
    }
    bool Shown(LinkPicture& picture) {
        CMsgInfo refresh(0, 0, 0, nullptr);
        picture.Refresh(refresh);
        return pfui::Visible(window_) && pfui::Enabled(window_);
    }

    FavoriteFixture fixture_{kLinkFeatures};
    tabtest::TitleLayout layout_;
    HWND window_ = nullptr;
};

TEST_F(StatusControlsTest, LinkPictureFollowsTheValueAfterFiveSeconds) {
    ASSERT_NE(window_, nullptr);
    fixture_.data()->SetOptionString("BiDirectionalCommunication", "On");
    Link(1);
    LinkPicture picture(fixture_.data(), window_);
    picture.Initialize(nullptr);
    ASSERT_TRUE(picture.IsWatching());
    // Hidden until the first poll.
    EXPECT_FALSE(Shown(picture));
    pfui::Advance(4999);
    EXPECT_FALSE(Shown(picture));
    pfui::Advance(1);
    EXPECT_EQ(picture.GetLinkState(), 1u);
    EXPECT_TRUE(Shown(picture));
    // Any other value, or none, hides it again at the next poll.
    for (bool remove : {false, true}) {
        if (remove) {
            Link(1);
            pfui::Advance(5000);
            ASSERT_TRUE(Shown(picture));
            ASSERT_TRUE(DeletePrinterUserValue(fixture_.printer(), u"Printer Bidi", u"BidiLink"));
        } else {
            Link(2);
        }
        pfui::Advance(5000);
        EXPECT_FALSE(Shown(picture)) << (remove ? "removed" : "value 2");
    }
}

TEST_F(StatusControlsTest, WithoutBidirectionalCommunicationItNeverPolls) {
    Link(1);
    LinkPicture picture(fixture_.data(), window_);
    picture.Initialize(nullptr);
    EXPECT_FALSE(picture.IsWatching());
    pfui::Advance(10000);
    EXPECT_EQ(picture.GetLinkState(), 0u);
    EXPECT_FALSE(Shown(picture));
}

TEST_F(StatusControlsTest, LoadSettingsIsGreyedWhileNoFavouriteIsStored) {
    struct Engine : CCstHandler_Override {
        Engine() : CCstHandler_Override(nullptr) {}
        LONG GetFeatureState(const std::string&) override { return 0; }
    } engine;
    CCstHandler_OpenLoadSetting handler(fixture_.data(), &engine);
    EXPECT_EQ(handler.GetFeatureState("Stapling"), kCstActionDimout);
    // The store exists once the favourites command first runs.
    CUICmd_Favorite store(fixture_.data());
    EXPECT_EQ(handler.GetFeatureState("Stapling"), 0);
}

// The output combos hide with their title on a model without their feature.
TEST_F(StatusControlsTest, OutputCombosHideWithoutTheirFeature) {
    struct Bound : tabtest::TitleLayout {
        bool GetFeature(const std::string& element, std::string& feature) override {
            if (element != "CMB_T003_OutputColor") return false;
            feature = "BiDirectionalCommunication";
            return true;
        }
    } layout;
    fixture_.data()->SetLayoutHandler(&layout);
    struct Combo : CComboBox_OutputColor {
        Combo(IDataMgr* data, const char* name, HWND window)
            : CComboBox_OutputColor(nullptr, data, nullptr, name) {
            m_window = window;
        }
    };
    Combo shown(fixture_.data(), "CMB_T003_OutputColor", window_);
    EXPECT_TRUE(shown.Initialize(nullptr));
    EXPECT_TRUE(pfui::Visible(window_));
    Combo missing(fixture_.data(), "CMB_T003_OutputMethod", window_);
    EXPECT_FALSE(missing.Initialize(nullptr));
    EXPECT_FALSE(pfui::Visible(window_));
    EXPECT_FALSE(pfui::Enabled(window_));
    fixture_.data()->SetLayoutHandler(&layout_);
}

// The picture stops the timer it started, and only that one.
TEST_F(StatusControlsTest, DestructionStopsOnlyItsOwnTimer) {
    fixture_.data()->SetOptionString("BiDirectionalCommunication", "On");
    {
        LinkPicture picture(fixture_.data(), window_);
        picture.Initialize(nullptr);
        ASSERT_TRUE(picture.IsWatching());
    }
    EXPECT_FALSE(KillTimer(window_, CActionBitmap_BidiLink::kTimerId));
    // Never watching: a timer 1 of someone else's stays.
    fixture_.data()->SetOptionString("BiDirectionalCommunication", "Off");
    ASSERT_NE(SetTimer(window_, CActionBitmap_BidiLink::kTimerId, 100, nullptr), 0u);
    {
        LinkPicture picture(fixture_.data(), window_);
        picture.Initialize(nullptr);
        ASSERT_FALSE(picture.IsWatching());
    }
    EXPECT_TRUE(KillTimer(window_, CActionBitmap_BidiLink::kTimerId));
}

}  // namespace
