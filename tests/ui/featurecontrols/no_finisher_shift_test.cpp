// The paper tab's pictures, text and buttons below the finisher summary
// move up once on a model without finisher, and hide when the model lacks
// their feature.

#include "ui/featurecontrols/no_finisher_shift.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "map_data.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "support/test_machine.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;

// A model of plain tables whose layout puts every control on item 40 and
// binds it to "OutputColor" when the model has that feature.
class ShiftData : public maptest::MapData {
  public:
    std::list<std::string> features{"OutputColor"};
    HRESULT GetLayoutResource(const std::string&, const std::string& attribute, LONG,
                              std::vector<std::string>& values) override {
        if (attribute != "Resource") return E_FAIL;
        values = {"lay.dll", "40"};
        return S_OK;
    }
    bool GetLayoutFeature(const std::string&, std::string& feature) override {
        feature = "OutputColor";
        return true;
    }
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override {
        names = features;
        return S_OK;
    }
    HRESULT GetOptionNameList(const std::string&, std::vector<std::string>& names, DWORD) override {
        names.clear();
        return E_FAIL;
    }
};

class NoFinisherShift : public ::testing::Test {
  protected:
    void SetUp() override {
        pfui::Reset();
        dialog_ = PfCreateWindow(nullptr, nullptr);
        item_ = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE, 20, 100, 40, 20, dialog_,
                                reinterpret_cast<HMENU>(40), nullptr, nullptr);
        ASSERT_NE(item_, nullptr);
        data_.options = {{"PDLKind", "PCL"},
                         {"Finisher", "None"},
                         {"CoilPunch", "False"},
                         {"pfsst_FeatureSet", "ZN"}};
        data_.strings = {{352501, u"10"}};
    }
    int Top() const {
        RECT rect{};
        GetWindowRect(item_, &rect);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
        return rect.top;
    }

    TestMachine machine_;
    ShiftData data_;
    HWND dialog_ = nullptr;
    HWND item_ = nullptr;
};

TEST_F(NoFinisherShift, ControlsMoveUpOnceWithoutFinisher) {
    const int start = Top();
    CBitmapCtrl_OutputColor picture(nullptr, &data_, dialog_, "BMP_T003_OutputColor");
    ASSERT_EQ(picture.GetWindow(), item_);
    EXPECT_TRUE(picture.Initialize(nullptr));
    const int moved = Top();
    EXPECT_LT(moved, start);
    // A second initialisation keeps the place.
    EXPECT_TRUE(picture.Initialize(nullptr));
    EXPECT_EQ(Top(), moved);

    // The favourites' button moves the same way; with a finisher nothing moves.
    CButton_OpenSaveSetting button(nullptr, &data_, dialog_, "BTN_T003_SaveSetting", "");
    EXPECT_TRUE(button.Initialize(nullptr));
    EXPECT_EQ(start - moved, moved - Top());
    const int before = Top();
    data_.options["Finisher"] = "BFinisher";
    CBitmapCtrl_Favorites favorites(nullptr, &data_, dialog_, "BMP_T003_Favorites");
    EXPECT_TRUE(favorites.Initialize(nullptr));
    EXPECT_EQ(Top(), before);
}

TEST_F(NoFinisherShift, ControlWithoutItsFeatureIsHidden) {
    data_.features.clear();
    CStaticText_Favorites text(nullptr, &data_, dialog_, "TXT_T003_Favorites", "", 0);
    EXPECT_FALSE(text.Initialize(nullptr));
    EXPECT_FALSE(IsWindowVisible(item_));
    EXPECT_FALSE(IsWindowEnabled(item_));
}

}  // namespace
