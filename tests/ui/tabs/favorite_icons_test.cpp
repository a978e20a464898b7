// The favourites combo draws each favourite's icon beside its name: a
// built-in favourite's own picture, else the list's common one; the larger
// rows of the other tab design place it, the text and the row height by the
// screen's resolution.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "favorite_test_support.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/sysmetrics.h"
#include "tab_test_support.h"
#include "ui/tabs/favorite_combo.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;

// "Standard" has pictures of its own; "Two-sided" takes the list's.
const char kIconModel[] = R"(*Feature: Pictures
{
    *Option: Layout
    {
        *Name: "pictures.dll"
    }
}
*Feature: FavoriteDefaultList
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *Bitmap: Pictures.Layout.20510
    *Bitmap2: Pictures.Layout.20520
    *DefaultOption: Standard
    *Option: Standard
    {
        *Name: "Standard"
        *Bitmap: Pictures.Layout.20511
        *Bitmap2: Pictures.Layout.20521
    }
    *Option: TwoSidedSet
    {
        *Name: "Two-sided"
    }
}
*Feature: Stapling
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
)";

class FavoriteIconsTest : public ::testing::Test {
  protected:
    FavoriteIconsTest() {
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(&layout_);
    }
    ~FavoriteIconsTest() override {
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(nullptr);
    }
    favtest::FavoriteFixture fixture_{"", kIconModel};
    tabtest::TitleLayout layout_;
};

TEST_F(FavoriteIconsTest, ABuiltInFavouriteHasItsOwnPictureElseTheListsOne) {
    CComboBox_SelectFavoriteName plain(nullptr, fixture_.data(), nullptr, "CMB");
    CComboBox_SelectFavoriteName_Marten large(nullptr, fixture_.data(), nullptr, "CMB");
    const struct {
        const char16_t* name;
        UINT plain;
        UINT large;
    } cases[] = {
        {u"Standard", 20511, 20521},
        {u"Two-sided", 20510, 20520},
        // A stored favourite of the user's: the list's picture.
        {u"My settings", 20510, 20520},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain.GetFavoriteIconID(c.name), c.plain);
        EXPECT_EQ(large.GetFavoriteIconID(c.name), c.large);
    }
    // Without the layout's picture library there is nothing to load.
    EXPECT_EQ(plain.LoadFavoriteIcon(20511), nullptr);
}

TEST(FavoriteIconsPlain, NoAttributeNoIcon) {
    favtest::FavoriteFixture fixture;
    tabtest::TitleLayout layout;
    fixture.data()->SetLayoutHandler(&layout);
    CComboBox_SelectFavoriteName combo(nullptr, fixture.data(), nullptr, "CMB");
    EXPECT_EQ(combo.GetFavoriteIconID(u"Standard"), 0u);
    fixture.data()->SetLayoutHandler(nullptr);
    ResetSavableFeatureList();
}

// Where each kind puts the icon of a row at (10, 20)-(200, 46).
TEST_F(FavoriteIconsTest, TheIconIsDrawnWhereEachRowKindPutsIt) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    auto draw = [&](CComboBox_SelectFavoriteName& combo) {
        PfClearDrawnItems(dc);
        DRAWITEMSTRUCT item{};
        item.hDC = dc;
        item.rcItem = RECT{10, 20, 200, 46};
        auto icon =
            static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32516), IMAGE_ICON, 24, 24, 0));
        EXPECT_NE(icon, nullptr);
        combo.DrawFavoriteIcon(&item, icon);
        const std::vector<PfDrawnItem> drawn = PfGetDrawnItems(dc);
        EXPECT_EQ(drawn.size(), 1u);
        return drawn.empty() ? RECT{} : drawn[0].dest;
    };
    CComboBox_SelectFavoriteName plain(nullptr, fixture_.data(), nullptr, "CMB");
    const RECT small = draw(plain);
    EXPECT_EQ(small.left, 10);
    EXPECT_EQ(small.top, 19);
    EXPECT_EQ(small.right - small.left, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(small.bottom - small.top, GetSystemMetrics(SM_CYSMICON));

    CComboBox_SelectFavoriteName_Marten large(nullptr, fixture_.data(), nullptr, "CMB");
    const RECT own = draw(large);
    EXPECT_EQ(own.left, 4 * dpi / 96);
    EXPECT_EQ(own.top, 20 + dpi / 96);
    EXPECT_EQ(own.right - own.left, 24);  // the icon's own size
    EXPECT_EQ(large.GetItemHeight(screen), 26 * dpi / 96);
    RECT text{10, 20, 200, 46};
    large.SetTextLeft(text);
    EXPECT_EQ(text.left, 31 * dpiX / 96);
    ReleaseDC(nullptr, screen);
    DeleteDC(dc);
}

}  // namespace
