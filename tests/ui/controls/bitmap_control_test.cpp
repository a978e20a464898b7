// Bitmap controls drawing pictures of a resource library: magenta pixels
// show the window's face through, a picture is stretched by the screen
// scale, bars fill their control, and a picture that is missing, truncated
// or of another depth is not drawn (and never crashes).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/raster.h"
#include "resfile.h"
#include "support/test_machine.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/previews/image_settings_preview.h"

namespace {

using namespace Zqpf;

// SetUp stores pictures.dll through WriteDriverFile by its bare name and then loads it from this
// folder, so the two have to agree.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// A packed bitmap (header, colour table, rows) of `bits` per pixel whose
// pixels `colour` gives (x, y from the top).
std::vector<std::uint8_t> Picture(int bits, int width, int height,
                                  COLORREF (*colour)(int x, int y)) {
    // The fields left at zero mean an uncompressed bitmap without a colour table, and the positive
    // height means that the rows are stored bottom first.
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    // Rows are padded to whole 32-bit words. For 8 pixels of 24 bits that is 192 bits, so 24
    // bytes, and the 8 by 4 picture takes 40 + 4 * 24 = 136 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    std::vector<std::uint8_t> bytes(sizeof h + stride * height, 0);
    std::memcpy(bytes.data(), &h, sizeof h);
    // Pixels are written for 24 bits alone; another depth keeps its rows at zero and never calls
    // `colour`.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width && bits == 24; ++x) {
            const COLORREF c = colour(x, y);
            // The top row goes last: in a picture 4 high, y = 0 lands at 40 + 24 * 3 = 112. Each
            // pixel is stored blue, green, red.
            std::uint8_t* p = bytes.data() + sizeof h + stride * (height - 1 - y) + x * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return bytes;
}

// Left half magenta, right half dark blue.
COLORREF HalfMagenta(int x, int) { return x < 4 ? RGB(255, 0, 255) : RGB(0, 0, 128); }

// A bitmap control whose picture is the given bitmap of the test library.
class TestPicture : public CBitmapCtrl {
  public:
    // With `window` false the control keeps no window, for checking how it answers without one.
    // Otherwise the window is 16 by 8, the size of the fixture's target surface.
    TestPicture(HMODULE module, LONG id, bool window = true)
        : CBitmapCtrl(nullptr, nullptr, nullptr, "BMP_Test") {
        module_ = module;
        id_ = id;
        if (window)
            m_window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 16, 8,
                                       nullptr, nullptr, nullptr, nullptr);
    }
    ~TestPicture() override {
        // The window goes here and the handle is cleared, so the base destructor, which runs next,
        // does not see a destroyed window.
        if (m_window != nullptr) DestroyWindow(m_window);
        m_window = nullptr;
    }
    LONG GetBitmapID() override { return id_; }
    HMODULE FindBitmapModule(LONG) override { return module_; }
    HMODULE module_;
    LONG id_;
};

class BitmapControlTest : public ::testing::Test {
  protected:
    // Builds the library in memory, stores it on the machine, loads it back and prepares a white
    // surface to draw on. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        pfres::ResourceContent content;
        auto add = [&](std::uint16_t id, std::vector<std::uint8_t> data) {
            pfres::ResourceItem item;
            // 2 is the standard resource type number for bitmaps, the type LoadImageW looks under
            // for IMAGE_BITMAP.
            item.type.number = 2;
            item.name.number = id;
            item.data = std::move(data);
            content.resources.push_back(item);
        };
        add(10, Picture(24, 8, 4, HalfMagenta));
        std::vector<std::uint8_t> cut = Picture(24, 8, 4, HalfMagenta);
        // Leaves 129 of the 136 bytes: the header is whole and still promises four rows, but the
        // last stored row is incomplete.
        cut.resize(cut.size() - 7);
        add(11, cut);
        std::vector<std::uint8_t> sixteen = Picture(24, 8, 4, HalfMagenta);
        // Offset 14 is the low byte of biBitCount in the header. At 16 bits the rows would need 64
        // bytes and 96 are there, so the depth is the reason for refusal, not the length.
        sixteen[14] = 16;  // a depth the loader does not take
        add(12, sixteen);
        add(13, std::vector<std::uint8_t>(20, 0));  // shorter than a header
        std::vector<std::uint8_t> file;
        ASSERT_TRUE(pfres::WriteResourceFile(content, file));
        ASSERT_TRUE(
            machine_.WriteDriverFile(u"pictures.dll", std::string(file.begin(), file.end())));
        module_ = LoadLibraryExW((kDriverFolder + u"pictures.dll").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
        target_ = CreateCompatibleDC(nullptr);
        // The bitmap is made to match the screen DC, because a new memory DC holds a monochrome
        // bitmap and one matched to it would lose the colours.
        surface_ = CreateCompatibleBitmap(GetDC(nullptr), 16, 8);
        SelectObject(target_, surface_);
        RECT all{0, 0, 16, 8};
        // White differs from both the dark blue of the pictures and the button face, so an
        // untouched pixel can be told from a drawn one.
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(target_, &all, white);
        DeleteObject(white);
    }
    void TearDown() override {
        // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
        DeleteDC(target_);
        DeleteObject(surface_);
        if (module_ != nullptr) FreeLibrary(module_);
    }

    // Constructed before SetUp and destroyed after TearDown, so the library and the drawing
    // handles are released while the machine still exists.
    TestMachine machine_;
    HMODULE module_ = nullptr;
    HDC target_ = nullptr;
    HBITMAP surface_ = nullptr;
};

TEST_F(BitmapControlTest, BitmapResourcesLoadAndBadOnesGiveNone) {
    auto good =
        static_cast<HGDIOBJ>(LoadImageW(module_, MAKEINTRESOURCEW(10), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(good, nullptr);
    BITMAP info{};
    // GetObjectW returns the number of bytes it filled in, so a full BITMAP means the handle
    // really is a bitmap.
    ASSERT_EQ(GetObjectW(good, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 4);
    DeleteObject(good);
    // 11 to 13 are the damaged entries from SetUp; 99 is not in the library at all.
    for (int id : {11, 12, 13, 99})
        EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0), nullptr) << id;
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(10), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST_F(BitmapControlTest, MagentaShowsTheFaceThroughAndTheRestIsThePicture) {
    TestPicture picture(module_, 10);
    // The probes at x = 1 and x = 6 fall on either side of the colour change at x = 4.
    TransparentBitmap loaded;
    ASSERT_TRUE(picture.LoadTransparentBitmap(module_, 10, loaded));
    // The mask is black where the picture was magenta; the image white there.
    EXPECT_EQ(GetPixel(loaded.maskDc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(loaded.maskDc, 6, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(loaded.imageDc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(loaded.imageDc, 6, 1), RGB(0, 0, 128));
    picture.FreeTransparentBitmap(loaded);

    picture.AddLayerAndPaint(10, 0, 0);  // paints on the screen, which keeps no pixels
    // The layer recorded by the call above is drawn again, this time on a surface whose pixels can
    // be read back.
    picture.DrawLayers(target_, picture.GetLayers());
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(GetPixel(target_, 0, 0), face);
    // Columns 3 and 4 are the last magenta and the first blue one, so a mask shifted by one pixel
    // would show here.
    EXPECT_EQ(GetPixel(target_, 3, 3), face);
    EXPECT_EQ(GetPixel(target_, 4, 0), RGB(0, 0, 128));
    EXPECT_EQ(GetPixel(target_, 7, 3), RGB(0, 0, 128));
    // Outside the picture the target keeps its pixels.
    EXPECT_EQ(GetPixel(target_, 12, 2), RGB(255, 255, 255));
    EXPECT_EQ(picture.GetDrawnWidth(), 8);
    EXPECT_EQ(picture.GetDrawnHeight(), 4);
}

TEST_F(BitmapControlTest, MissingTruncatedOrOddPicturesAreNotDrawn) {
    for (LONG id : {11, 12, 13, 99, 0}) {
        TestPicture picture(module_, id);
        TransparentBitmap loaded;
        EXPECT_FALSE(picture.LoadTransparentBitmap(module_, id, loaded)) << id;
        // Freeing has to work after a failed load too, when the structure was never filled.
        picture.FreeTransparentBitmap(loaded);
        // Starts at ones, so the zero below shows that a failed size query resets the rectangle
        // rather than leaving it alone.
        RECT size{1, 1, 1, 1};
        EXPECT_FALSE(picture.GetBitmapSize(size)) << id;
        EXPECT_EQ(size.right, 0);
        picture.AddLayerAndPaint(id, 0, 0);
        picture.DrawLayers(target_, picture.GetLayers());
        // The pixel stays white, not face-coloured: without a picture even the background is left
        // undrawn.
        EXPECT_EQ(GetPixel(target_, 1, 1), RGB(255, 255, 255)) << id;
    }
    // A layer whose picture is missing is skipped; the others are drawn.
    TestPicture picture(module_, 10);
    // The missing picture comes first on purpose. If drawing stopped at the first failure, the
    // pixel checked below would still be white.
    picture.GetLayersForTest().push_back(std::make_unique<BitmapLayer>(BitmapLayer{99, 0, 0, 1}));
    picture.GetLayersForTest().push_back(std::make_unique<BitmapLayer>(BitmapLayer{10, 0, 0, 1}));
    picture.DrawLayers(target_, picture.GetLayers());
    EXPECT_EQ(GetPixel(target_, 5, 1), RGB(0, 0, 128));
}

TEST_F(BitmapControlTest, APictureWithoutWindowOrModuleAnswersQuietly) {
    TestPicture picture(nullptr, 10, false);
    EXPECT_EQ(picture.GetBitmapID(), 10);
    EXPECT_EQ(picture.LoadBitmapResource(nullptr, 10), nullptr);
    // Without a window, and with no ScreenDpi set, lengths come back unscaled.
    EXPECT_EQ(picture.ScaleX(100), 100);
    EXPECT_EQ(picture.ScaleY(50), 50);
    RECT rect{5, 5, 5, 5};
    picture.GetRect(rect);
    EXPECT_EQ(rect.right, 0);
    // Without a window there is no background to capture: nothing is drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(picture.CaptureBackground(dc, 4, 4));
    // An empty area has nothing to capture and counts as success even without a window.
    EXPECT_TRUE(picture.CaptureBackground(dc, 0, 4));
    DeleteDC(dc);
}

TEST_F(BitmapControlTest, PicturesAndIconsScaleWithTheScreenResolution) {
    // 144 dots per inch against the usual 96 is a factor of 1.5: 100 becomes 150, and the 8 by 4
    // picture is drawn 12 by 6. Its magenta half then ends at x = 6.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"144"));
    TestPicture picture(module_, 10);
    EXPECT_EQ(picture.ScaleX(100), 150);
    EXPECT_EQ(picture.ScaleY(50), 75);
    picture.AddLayerAndPaint(10, 0, 0);
    picture.DrawLayers(target_, picture.GetLayers());
    EXPECT_EQ(picture.GetDrawnWidth(), 12);
    EXPECT_EQ(picture.GetDrawnHeight(), 6);
    EXPECT_EQ(GetPixel(target_, 11, 5), RGB(0, 0, 128));
    EXPECT_EQ(GetPixel(target_, 2, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetPixel(target_, 13, 2), RGB(255, 255, 255));
    // The window grows to the drawn picture, keeping its corner.
    RECT rect{};
    picture.GetRect(rect);
    EXPECT_GE(rect.right - rect.left, 12);

    // 120 against 96 is 1.25, so 8 becomes 10 and 32 becomes 40. The icon control has no window
    // here; the scale comes from the device context passed in.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"120"));
    CIconCtrl icon(nullptr, nullptr, nullptr, "ICO_Test");
    EXPECT_EQ(icon.ScaleToDevice(GetDC(nullptr), {8, 8}), (CIconCtrl::Pair{10, 10}));
    EXPECT_EQ(icon.ScaleToDevice(GetDC(nullptr), {32, 32}), (CIconCtrl::Pair{40, 40}));
}

// A bar over the test picture in a window 14 pixels wide.
class TestBar : public CBitmapCtrl_Lightness {
  public:
    explicit TestBar(HMODULE module)
        : CBitmapCtrl_Lightness(nullptr, nullptr, nullptr, "BMP_T017_Lightness"), module_(module) {
        m_window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 14, 4, nullptr,
                                   nullptr, nullptr, nullptr);
    }
    ~TestBar() override { DestroyWindow(m_window); }
    LONG GetBitmapID() override { return 10; }
    HMODULE FindBitmapModule(LONG) override { return module_; }
    HMODULE module_;
};

TEST_F(BitmapControlTest, BarPictureFillsItsControlWidth) {
    CBitmapCtrl_Lightness alone(nullptr, nullptr, nullptr, "BMP_T017_Lightness");
    EXPECT_EQ(alone.ScaleWidth(8), 0);  // no window yet
    TestBar bar(module_);
    // The requested width does not matter: a picture narrower or wider than the control gets the
    // control's 14 pixels.
    EXPECT_EQ(bar.ScaleWidth(8), 14);
    EXPECT_EQ(bar.ScaleWidth(500), 14);
    bar.AddLayerAndPaint(10, 0, 0);
    bar.DrawLayers(target_, bar.GetLayers());
    EXPECT_EQ(bar.GetDrawnWidth(), 14);
    EXPECT_EQ(bar.GetDrawnHeight(), 4);
    // Column 13 is the last one of the bar and 14 the first beyond it, so the stretch neither
    // falls short nor spills over.
    EXPECT_EQ(GetPixel(target_, 13, 1), RGB(0, 0, 128));
    EXPECT_EQ(GetPixel(target_, 14, 1), RGB(255, 255, 255));
}

// An indicator in a window of 30 by 12 pixels.
class TestIndicator : public CBitmapCtrl_Indicator {
  public:
    // The off-screen picture has the size of this window, which puts its bottom right pixel at
    // (29, 11).
    TestIndicator() : CBitmapCtrl_Indicator(nullptr, nullptr, nullptr, "BMP_D023_INDICATOR") {
        m_window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 30, 12, nullptr,
                                   nullptr, nullptr, nullptr);
    }
    ~TestIndicator() override { DestroyWindow(m_window); }
};

TEST_F(BitmapControlTest, IndicatorDrawsFramedCellsOffScreenOnce) {
    TestIndicator indicator;
    CMsgInfo message(0, 0, 0, nullptr);
    // Activation creates the off-screen picture, so it has to come before GetPictureDC and
    // FillCell.
    EXPECT_EQ(indicator.OnActivate(message), 1);
    HDC picture = indicator.GetPictureDC();
    ASSERT_NE(picture, nullptr);
    // The whole picture starts white in a black frame.
    EXPECT_EQ(GetPixel(picture, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(picture, 29, 11), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(picture, 15, 6), RGB(255, 255, 255));
    // The right and bottom edges are exclusive: the cell covers 2 to 7, with its black frame on
    // pixels 2 and 7 and the colour inside. The value is used as a COLORREF, blue in the high
    // byte, so it is cyan and not yellow.
    indicator.FillCell(RECT{2, 2, 8, 8}, 0xFFFF00);
    EXPECT_EQ(GetPixel(picture, 2, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(picture, 7, 7), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(picture, 4, 4), static_cast<COLORREF>(0xFFFF00));
    EXPECT_EQ(GetPixel(picture, 9, 4), RGB(255, 255, 255));
    // A second activation keeps the picture.
    EXPECT_EQ(indicator.OnActivate(message), 1);
    // The same handle alone would not prove that the drawing survived, so the filled cell is read
    // again as well.
    EXPECT_EQ(indicator.GetPictureDC(), picture);
    EXPECT_EQ(GetPixel(picture, 4, 4), static_cast<COLORREF>(0xFFFF00));
}

// ---- Mixed pictures -------------------------------------------------------------------

// The description attributes of one feature "Marks".
class PictureData : public CDataMgr {
  public:
    // Values by attribute name. The lookups ignore the feature name they are given, since there is
    // just one feature.
    std::map<std::string, std::vector<std::string>> feature;
    // Keyed by option keyword and attribute name. An absent pair fails with E_FAIL and leaves the
    // caller's values as they were.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> option;
    // No layout behind it: the control has no dialog item.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetLayoutFeature(const std::string&, std::string&) override { return false; }
    bool GetLayoutText(const std::string&, std::u16string&) override { return false; }
    HRESULT GetFeatureDDAttribute(const std::string&, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = feature.find(name);
        if (it == feature.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string&, const std::string& opt,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        const auto it = option.find({opt, name});
        if (it == option.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
};

// Options and the states the rules gave them.
class MarksInfo : public CDspInfo {
  public:
    MarksInfo(IDataMgr* data, std::vector<std::pair<std::string, LONG>> options)
        : CDspInfo(data), options_(std::move(options)) {}
    const std::string& GetFeatureName() const override { return name_; }
    DWORD GetOptionCount() const override { return static_cast<DWORD>(options_.size()); }
    // The index is not checked, so callers have to stay below GetOptionCount. The returned
    // reference points into options_ and lasts as long as this object.
    const std::string& GetOptionKeyword(DWORD index) const override {
        return options_[index].first;
    }
    LONG GetOptionState(DWORD index) const override { return options_[index].second; }

  private:
    std::string name_ = "Marks";
    std::vector<std::pair<std::string, LONG>> options_;
};

class TestMixed : public CBitmapCtrl {
  public:
    // Unlike TestPicture this class does not override GetBitmapID: the pictures come from the
    // layers collected out of `data`. FindBitmapModule hands out the test library whatever the id.
    TestMixed(IDataMgr* data, HMODULE module)
        : CBitmapCtrl(nullptr, data, nullptr, "BMP_Marks"), module_(module) {
        m_window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 16, 8, nullptr,
                                   nullptr, nullptr, nullptr);
    }
    ~TestMixed() override { DestroyWindow(m_window); }
    HMODULE FindBitmapModule(LONG) override { return module_; }
    HMODULE module_;
};

TEST_F(BitmapControlTest, MixedPictureDrawsTheOptionsTheRulesSetToSevenInOrder) {
    // Declared before the control, which keeps using it through a pointer, so it is destroyed
    // after the control.
    PictureData data;
    data.feature["*ImageMixed:"] = {"True"};
    // The bitmap attribute needs two values, library and id; each offset is a single number given
    // as text.
    auto place = [&](const std::string& opt, const char* id, const char* x, const char* y) {
        data.option[{opt, "*Bitmap:"}] = {"pictures.dll", id};
        data.option[{opt, "*XOffset:"}] = {x};
        data.option[{opt, "*YOffset:"}] = {y};
    };
    place("A", "10", "0", "0");
    place("B", "10", "8", "0");
    place("C", "10", "8", "4");
    data.option[{"D", "*Bitmap:"}] = {"10"};  // one value: no bitmap, still a layer
    TestMixed picture(&data, module_);
    // B has a picture but state 0, so it must be left out. A, C and D remain in option order,
    // which makes C layers[1] and D layers[2].
    picture.SetDspInfo(std::make_unique<MarksInfo>(
        &data, std::vector<std::pair<std::string, LONG>>{{"A", 7}, {"B", 0}, {"C", 7}, {"D", 7}}));
    ASSERT_TRUE(picture.IsImageMixed());
    ASSERT_TRUE(picture.CollectLayers());
    const auto& layers = picture.GetLayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->bitmapId, 10);
    EXPECT_EQ(layers[1]->x, 8);
    EXPECT_EQ(layers[1]->y, 4);
    EXPECT_EQ(layers[2]->bitmapId, 0);
    int w = 0, h = 0;
    EXPECT_EQ(picture.GetImageSize(w, h), 1);
    // 16 by 8 is the size of the window and also the far corner of layer C, 8 + 8 by 4 + 4.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);

    picture.DrawLayers(target_, layers);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(GetPixel(target_, 5, 1), RGB(0, 0, 128));   // A
    // B's picture would put its blue half here, since 13 - 8 = 5. The pixel is face-coloured and
    // not white because the captured background is laid down before the layers.
    EXPECT_EQ(GetPixel(target_, 13, 1), face);            // B is not drawn
    EXPECT_EQ(GetPixel(target_, 13, 5), RGB(0, 0, 128));  // C
    EXPECT_EQ(GetPixel(target_, 9, 5), face);             // C's magenta half
    EXPECT_EQ(picture.GetDrawnWidth(), 0);                // a mixed picture keeps its size

    // With no option in state 7 only the captured background shows.
    picture.ClearLayers();
    // C has state 6 to show that 7 has to match exactly. Collecting nothing still counts as
    // success.
    picture.SetDspInfo(std::make_unique<MarksInfo>(
        &data, std::vector<std::pair<std::string, LONG>>{{"A", 0}, {"C", 6}}));
    ASSERT_TRUE(picture.CollectLayers());
    EXPECT_TRUE(picture.GetLayers().empty());
    picture.DrawLayers(target_, picture.GetLayers());
    // Layer A made this pixel blue above; the background drawn now covers it.
    EXPECT_EQ(GetPixel(target_, 5, 1), face);
}

}  // namespace
