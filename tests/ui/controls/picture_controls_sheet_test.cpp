// The picture controls on the sample's layout tab: the page-layout preview
// follows the settings, the picture button and the picture beside it step
// through the page layouts, the slider steps by its frequency within its
// range, and the time picker keeps a time of day as hour * 256 + minute.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/capture.h"
#include "platform/controls.h"
#include "platform/raster.h"
#include "platform/trackbar.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/previews/image_settings_preview.h"
#include "ui/featurecontrols/previews/nup_booklet_preview.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// Drives the layout tab's picture controls and two of its dialogs through window messages, then
// compares the options and pictures that result. Each test queues a step that works on the open
// sheet and ends by cancelling it; RunSheet comes after the queueing, and most expectations follow
// it. Values therefore travel out of the step through locals captured by reference. Inside a step
// the page's control objects give the picture ids, while the option strings show what a click or
// message stored.
constexpr int kLayoutTab = 4;

// Reaches past the window handles to the control objects behind the layout page, so tests can read
// picture ids that no window message reports. Its helpers look up the current sheet on every call,
// so they are used only inside queued steps, while the sheet is open.
class PictureSheet : public SheetFixture {
  protected:
    static HWND Page() { return pfui::SheetPage(pfui::CurrentSheet(), kLayoutTab); }
    // Walks the control list of the display object kept in the page's DWLP_USER slot. The first
    // control with the name decides: null comes back when there is no display, no such name, or
    // when that control is not a T, so a test's null check also checks the class.
    template <typename T>
    static T* ControlObject(const std::string& name) {
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(Page(), DWLP_USER));
        if (display == nullptr) return nullptr;
        for (const auto& control : display->GetControls())
            if (control && control->GetName() == name) return dynamic_cast<T*>(control.get());
        return nullptr;
    }
    // The assertion leaves only this helper when the option is refused; the calling step carries
    // on, with the failure recorded.
    void Set(const std::string& feature, const std::string& option) {
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString(feature, option), S_OK);
    }
    // Sent, not posted: the page has handled the refresh by the time this returns, so the next
    // line can read the controls.
    static void Refresh() { SendMessageW(Page(), kMsgRefresh, 0, 0); }
    // Delivers one raw message at client point (3, 3), which lets a test split a click into its
    // press, leave, move and release.
    static void Mouse(HWND window, UINT message) {
        SendMessageW(window, message, 0, MAKELPARAM(3, 3));
    }
};

TEST_F(PictureSheet, PreviewFollowsTheLayoutSettings) {
    std::vector<LONG> ids;
    pfui::Queue("preview", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        auto* preview = ControlObject<CBitmapCtrl_NupBooklet>("BMP_T006_BookletFinishingBitmap");
        ASSERT_NE(preview, nullptr);
        ids.push_back(preview->GetBitmapID());
        Set("MultipleUp", "4Up");
        // Read straight after the option changes, without a refresh: the id has to come from the
        // current settings and not from the last drawing.
        ids.push_back(preview->GetBitmapID());
        Set("Orientation", "Landscape");
        Set("OutputColor", "Gray");
        ids.push_back(preview->GetBitmapID());
        // The picture is found in the layout library and drawn at its size.
        RECT size{};
        EXPECT_TRUE(preview->GetBitmapSize(size));
        EXPECT_EQ(size.right, 52);
        EXPECT_EQ(size.bottom, 40);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(ids, (std::vector<LONG>{40300, 40320, 40532 + 16}));
}

TEST_F(PictureSheet, PictureButtonStepsThroughTheLayoutsOnlyOnAReleaseAfterAPress) {
    std::vector<std::string> seen;
    std::vector<LONG> backgrounds;
    pfui::Queue("button", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        // A booklet needs the duplex unit.
        Set("DuplexOption", "True");
        Refresh();
        HWND button = Control("CLI_T006_PageLayout");
        auto* icon = ControlObject<CClickIconCtrl>("CLI_T006_PageLayout");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetIconID(), 28310);
        EXPECT_EQ(icon->GetBackgroundIconID(), kIconBackgroundNormal);
        // A press, a leave, a return and a release select nothing.
        Mouse(button, WM_LBUTTONDOWN);
        backgrounds.push_back(icon->GetBackgroundIconID());
        EXPECT_EQ(icon->GetIconPosition(), (CIconCtrl::Pair{9, 9}));
        // The leave has to cancel the press. Coming back then shows the hover background, not the
        // pressed one, and the release that follows finds no press to complete, so PageLayout is
        // still None.
        Mouse(button, WM_MOUSELEAVE);
        Mouse(button, WM_MOUSEMOVE);
        backgrounds.push_back(icon->GetBackgroundIconID());
        Mouse(button, WM_LBUTTONUP);
        seen.push_back(Option("PageLayout"));
        // Clicks cycle through the options and wrap; the icon and the tip
        // follow the option.
        pfui::Click(button);
        seen.push_back(Option("PageLayout"));
        Refresh();
        EXPECT_EQ(icon->GetIconID(), 28311);
        EXPECT_NE(icon->GetToolTipText().find(u"Booklet"), std::u16string::npos);
        EXPECT_EQ(icon->GetToolTipText().find(u'&'), std::u16string::npos);
        // Two more clicks go from Booklet to Poster and then wrap to None, which makes four
        // entries in seen with the cancelled press first.
        for (int i = 0; i < 2; ++i) {
            pfui::Click(button);
            seen.push_back(Option("PageLayout"));
        }
        // The button is a hand; double clicks are single clicks.
        EXPECT_EQ(GetClassLongPtrW(button, GCL_STYLE) & CS_DBLCLKS, 0u);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(backgrounds, (std::vector<LONG>{kIconBackgroundPressed, kIconBackgroundHover}));
    EXPECT_EQ(seen, (std::vector<std::string>{"None", "Booklet", "Poster", "None"}));
}

TEST_F(PictureSheet, PictureBesideTheButtonSelectsTheNextLayout) {
    std::vector<std::string> seen;
    LONG picture = 0;
    pfui::Queue("picture", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        // A booklet needs the duplex unit.
        Set("DuplexOption", "True");
        Refresh();
        auto* bitmap = ControlObject<CSelectOptionBitmap>("BMP_T006_PageLayout");
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetBitmapID(), 28320);
        HWND window = Control("BMP_T006_PageLayout");
        for (int i = 0; i < 3; ++i) {
            // Unlike the button, the picture acts on the press alone; no release is sent. Three
            // presses pass through all three layouts, so the picture ends on the id it began with.
            Mouse(window, WM_LBUTTONDOWN);
            seen.push_back(Option("PageLayout"));
        }
        picture = bitmap->GetBitmapID();
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(seen, (std::vector<std::string>{"Booklet", "Poster", "None"}));
    EXPECT_EQ(picture, 28320);
}

TEST_F(PictureSheet, SliderStepsByItsFrequencyWithinItsRange) {
    std::vector<std::string> values;
    int ticks = 0;
    pfui::Queue("slider", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        HWND bar = Control("SLD_T006_PosterOverlap");
        EXPECT_EQ(pfui::TrackPos(bar), 20);
        EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
        ticks = static_cast<int>(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0));
        // Sends the page the message a trackbar sends its parent, with the bar's handle in lParam,
        // so the step is taken by the page's own handler.
        auto page = [&](WORD code) {
            SendMessageW(Page(), WM_HSCROLL, code, reinterpret_cast<LPARAM>(bar));
            values.push_back(Option("PosterOverlap"));
        };
        page(TB_PAGEDOWN);
        // Both ends are approached from less than one step away: 95 + 10 would be 105 and is held
        // at 100, and 4 - 10 would be -6 and is held at 0.
        Set("PosterOverlap", "95");
        Refresh();
        page(TB_PAGEDOWN);
        Set("PosterOverlap", "4");
        Refresh();
        page(TB_PAGEUP);
        // Dragging is not tied to the step of 10: 64 is stored as it is.
        pfui::Drag(bar, 64);
        values.push_back(Option("PosterOverlap"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(values, (std::vector<std::string>{"30", "100", "0", "64"}));
}

TEST_F(PictureSheet, TimePickerShowsAndKeepsTheTimeOfDay) {
    SYSTEMTIME shown{};
    std::string stored;
    pfui::Queue("time", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        HWND picker = Control("DTP_T006_PrintTime");
        SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
        // Copying the shown time keeps the picker's own date fields, so only the hour and minute
        // differ.
        SYSTEMTIME later = shown;
        later.wHour = 7;
        later.wMinute = 45;
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&later));
        // The change notification is delivered by hand, carrying the same time the picker was just
        // given, so a handler that reads either one gets 7:45.
        NMDATETIMECHANGE change{};
        change.nmhdr.hwndFrom = picker;
        change.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(picker));
        change.nmhdr.code = static_cast<UINT>(DTN_DATETIMECHANGE);
        change.st = later;
        SendMessageW(Page(), WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
        stored = Option("DelayedPrintTime");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(shown.wHour, 13);
    EXPECT_EQ(shown.wMinute, 5);
    // 7 * 256 + 45 = 1837: the hour sits above the low byte and the minute within it.
    EXPECT_EQ(stored, std::to_string(7 * 256 + 45));
}

TEST_F(PictureSheet, DensityIndicatorShowsTheLevelsOfTheChosenToner) {
    std::vector<COLORREF> cyan, magenta;
    bool located = false;
    pfui::Queue("indicator", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString("LowDensity_Cyan", "-2"), S_OK);
        // Registered before the click that opens the dialog, because a modal dialog holds that
        // click until it closes.
        pfui::ExpectModal("DLG_D023_ColorBalance", [&] {
            HWND dialog = pfui::Modal();
            auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(dialog, DWLP_USER));
            ASSERT_NE(display, nullptr);
            CBitmapCtrl_Indicator* indicator = nullptr;
            for (const auto& control : display->GetControls())
                if (control && control->GetName() == "BMP_D023_INDICATOR")
                    indicator = dynamic_cast<CBitmapCtrl_Indicator*>(control.get());
            ASSERT_NE(indicator, nullptr);
            // Reads one row of the indicator as colours, sampling the middle of each cell to stay
            // clear of its edges. Cells are numbered row by row, so row 1 starts at
            // kIndicatorColumns.
            auto row = [&](int r) {
                std::vector<COLORREF> colours;
                for (int j = 0; j < kIndicatorColumns; ++j) {
                    const RECT& cell = indicator->GetCell(r * kIndicatorColumns + j);
                    colours.push_back(GetPixel(indicator->GetPictureDC(),
                                               (cell.left + cell.right) / 2,
                                               (cell.top + cell.bottom) / 2));
                }
                return colours;
            };
            located = indicator->GetCell(20).right > indicator->GetCell(0).right;
            cyan = row(0);
            ASSERT_EQ(Object()->GetDataMgr().SetOptionString("TargetColor", "Magenta"), S_OK);
            ASSERT_EQ(Object()->GetDataMgr().SetOptionString("MiddleDensity_Magenta", "3"), S_OK);
            // The new toner and level reach the indicator's picture through this refresh, which is
            // complete before the row is read.
            SendMessageW(dialog, kMsgRefresh, 0, 0);
            magenta = row(1);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T006_ColorBalance"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(located);
    // COLORREF keeps red in the lowest byte, so 0xF9F9A4 is red A4, green F9, blue F9: a light
    // cyan.
    const COLORREF w = RGB(255, 255, 255), c = 0xF9F9A4, m = 0xFF00FF;
    // A level of -2 fills two of the seven cells and the rest stay white; the level 3 set for
    // magenta fills all seven.
    EXPECT_EQ(cyan, (std::vector<COLORREF>{c, c, w, w, w, w, w}));
    EXPECT_EQ(magenta, (std::vector<COLORREF>{m, m, m, m, m, m, m}));
}

TEST_F(PictureSheet, ImageSettingsPreviewIsRecolouredAndTheBarFillsItsControl) {
    COLORREF plain = 0, lighter = 0;
    // The starting values differ on purpose to the comparison below: if the step never ran, -1
    // would not equal 0.
    int barWidth = -1, clientWidth = 0;
    pfui::Queue("image settings", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        pfui::ExpectModal("DLG_D049_ImageSettings", [&] {
            HWND dialog = pfui::Modal();
            auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(dialog, DWLP_USER));
            ASSERT_NE(display, nullptr);
            CBitmapCtrl_ImageSettingsPreview* preview = nullptr;
            CBitmapCtrl_Lightness* bar = nullptr;
            for (const auto& control : display->GetControls()) {
                if (!control) continue;
                if (control->GetName() == "BMP_D049_ImageSettingsPreview")
                    preview = dynamic_cast<CBitmapCtrl_ImageSettingsPreview*>(control.get());
                if (control->GetName() == "BMP_D049_Contrast")
                    bar = dynamic_cast<CBitmapCtrl_Lightness*>(control.get());
            }
            ASSERT_NE(preview, nullptr);
            ASSERT_NE(bar, nullptr);
            // Loads the preview's bitmap anew on each call, so the colour reflects the settings of
            // that moment. The bitmap is deselected before it is deleted, since GDI does not
            // delete a bitmap still selected into a DC.
            auto pixel = [&] {
                const LONG id = preview->GetBitmapID();
                HBITMAP bitmap = preview->LoadBitmapResource(preview->FindBitmapModule(id), id);
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(dc, bitmap);
                const COLORREF colour = GetPixel(dc, 10, 10);
                SelectObject(dc, old);
                DeleteDC(dc);
                DeleteObject(bitmap);
                return colour;
            };
            plain = pixel();
            ASSERT_EQ(Object()->GetDataMgr().SetOptionString("LightnessAll", "100"), S_OK);
            lighter = pixel();
            RECT client{};
            GetClientRect(bar->GetWindow(), &client);
            clientWidth = client.right;
            barWidth = bar->ScaleWidth(64);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T006_ImageSettings"));
        pfui::SheetCancel();
    });
    RunSheet();
    // Lightness 100 adds 50 to each channel and stops at 255: 100 becomes 150, 230 becomes 255.
    auto up = [](int v) { return std::min(255, v + 50); };
    // Needed beside the channel checks: a white pixel would meet them all without any recolouring.
    EXPECT_NE(plain, lighter);
    EXPECT_EQ(GetRValue(lighter), up(GetRValue(plain)));
    EXPECT_EQ(GetGValue(lighter), up(GetGValue(plain)));
    EXPECT_EQ(GetBValue(lighter), up(GetBValue(plain)));
    // A control wider than 64 makes the next check meaningful, as a width returned unscaled would
    // then fail it.
    EXPECT_GT(clientWidth, 64);
    EXPECT_EQ(barWidth, clientWidth);
}

TEST_F(PictureSheet, OutputBinTextLetsTheRulesCorrectTheTray) {
    std::string before, after;
    pfui::Queue("output bin", [&] {
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString("OutputBin", "MainBin4"), S_OK);
        before = Option("OutputBin");
        // The correction is tied to showing this page: the option still read MainBin4 just before,
        // and nothing else happens in between.
        pfui::SheetTab(pfui::CurrentSheet(), 2);
        after = Option("OutputBin");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(before, "MainBin4");
    // The rules put the job back on the tray the present settings call for.
    EXPECT_EQ(after, "CenterTray");
}

}  // namespace
