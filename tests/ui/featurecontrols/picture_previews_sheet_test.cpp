// The finishing preview on the sample's general tab and the mixed-size
// preview in its dialog: the picture is laid over the pattern with magenta
// transparent, follows the settings, and the mixed-size picture follows
// the dialog's check box.

#include <gtest/gtest.h>

#include <string>

#include "platform/automation.h"
#include "platform/raster.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/previews/finishing_preview.h"
#include "ui/featurecontrols/previews/mix_size_preview.h"
#include "ui/tabs/main_tabs.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

template <typename T>
T* ControlOf(HWND window, const std::string& name) {
    auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
    if (display == nullptr) return nullptr;
    for (const auto& control : display->GetControls())
        if (control && control->GetName() == name) return dynamic_cast<T*>(control.get());
    return nullptr;
}

// The picture as the control paints it, read back from a screen-like bitmap.
struct Painted {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Painted(CBitmapCtrl& control, int width, int height) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        control.ClearLayers();
        control.CollectLayers();
        control.DrawLayers(dc, control.GetLayers());
    }
    ~Painted() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

bool IsPattern(COLORREF c) { return c == RGB(200, 200, 200) || c == RGB(245, 245, 245); }

class PreviewSheet : public SheetFixture {};

TEST_F(PreviewSheet, FinishingPreviewLaysItsLayersOverThePattern) {
    COLORREF outside = 0, sheetEdge = 0, underPage = 0, text = 0;
    bool portraitSheet = false, landscapeSheet = false;
    std::u16string cls;
    LONG edge = 0;
    pfui::Queue("preview", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        auto* preview = ControlOf<CFinishingBitmap>(page, "BMP_T013_FinishingBitmap");
        ASSERT_NE(preview, nullptr);
        cls = GetDisplayClassName(preview->GetWindow());
        edge = static_cast<LONG>(GetWindowLongPtrW(preview->GetWindow(), GWL_EXSTYLE));
        ASSERT_NE(preview->GetState(), nullptr);
        RECT client{};
        GetClientRect(preview->GetWindow(), &client);
        ASSERT_GT(client.right, 110);
        ASSERT_GT(client.bottom, 60);
        {
            Painted picture(*preview, client.right, client.bottom);
            for (const auto& layer : preview->GetLayers())
                if (layer->bitmapId == 23301) portraitSheet = true;
            outside = picture.At(80, 50);     // beside the icons, left of the sheet
            sheetEdge = picture.At(95, 15);   // the sheet's frame
            underPage = picture.At(104, 24);  // a magenta pixel of the page shows the sheet
            text = picture.At(108, 28);       // a line of the page's text
        }
        // A change of orientation reaches the state at the next refresh.
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString("Orientation", "Landscape"), S_OK);
        SendMessageW(page, kMsgRefresh, 0, 0);
        EXPECT_EQ(preview->GetState()->orientation, 2);
        Painted again(*preview, client.right, client.bottom);
        for (const auto& layer : preview->GetLayers())
            if (layer->bitmapId == 23302) landscapeSheet = true;
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(cls, u"CFinishingBitmap");
    EXPECT_NE(edge & static_cast<LONG>(WS_EX_CLIENTEDGE), 0);
    EXPECT_TRUE(portraitSheet);
    EXPECT_TRUE(landscapeSheet);
    EXPECT_TRUE(IsPattern(outside)) << std::hex << outside;
    EXPECT_EQ(sheetEdge, RGB(64, 64, 64));
    EXPECT_EQ(underPage, RGB(255, 255, 255));
    EXPECT_TRUE(text == RGB(40, 80, 200) || text == RGB(128, 128, 128)) << std::hex << text;
}

TEST_F(PreviewSheet, MixedSizePictureFollowsTheCheckBoxOnScreen) {
    LONG unchecked = 0, checked = 0;
    RECT size{};
    std::u16string cls;
    pfui::Queue("mixed sizes", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D010_MixedSizeSettings", [&] {
            HWND dialog = pfui::Modal();
            auto* picture = ControlOf<CBitmapCtrl_MixBitmap>(dialog, "BMP_D010_MixBitmap");
            ASSERT_NE(picture, nullptr);
            cls = GetDisplayClassName(picture->GetWindow());
            unchecked = picture->GetBitmapID();
            pfui::Check(pfui::Find(dialog, "CHK_D010_EnableMixSizePrint"), true);
            checked = picture->GetBitmapID();
            picture->GetBitmapSize(size);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T003_MixedSizeSettings"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(cls, u"CBitmapCtrl_MixBitmap");
    EXPECT_EQ(unchecked, kMixPictureSinglePortrait);
    // A4 portrait, nothing else: code 1024, the first picture.
    EXPECT_EQ(checked, 55800);
    EXPECT_EQ(size.right, 154);
    EXPECT_EQ(size.bottom, 143);
}

}  // namespace
