// The watermark job generator: the drawing of a small A4 watermark read back
// from its PostScript text and its PCL XL bytes, every watermark kind, the
// ways it answers an empty drawing, buffer growth past the first block, the
// screen resolution it lays out in, and the generator behind the PostScript
// blocks of a page.

#include "ui/docevent/watermark_job_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "support/pclxl_reader.h"
#include "ui/docevent/ps_watermark_support.h"
#include "ui/docevent/watermark_ps_procedure.h"
#include "ui/watermark/mini_gdi.h"
#include "ui/watermark/mini_gdi_support.h"

namespace {

using namespace Zqpf;
using pswmtest::PsWatermark;

const SIZE kA4{210000, 297000};
const RECT kA4Area{4000, 4000, 206000, 293000};

// What a PostScript drawing holds: its path points' bounding box and how
// many fills of which kind it makes.
struct PsSummary {
    long minX = LONG_MAX;
    long minY = LONG_MAX;
    long maxX = LONG_MIN;
    long maxY = LONG_MIN;
    int points = 0;
    int fills = 0;
    int solidColours = 0;
    int patternColours = 0;
    int images = 0;
    bool numbersOk = true;  // every path operator had its numbers
};

PsSummary ReadPs(const std::string& ps) {
    PsSummary s;
    std::istringstream in(ps);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    auto take = [&](std::size_t at, int count) {
        if (at < static_cast<std::size_t>(count)) {
            s.numbersOk = false;
            return;
        }
        for (int k = count; k > 0; k -= 2) {
            char* endX = nullptr;
            char* endY = nullptr;
            const long x = std::strtol(tokens[at - k].c_str(), &endX, 10);
            const long y = std::strtol(tokens[at - k + 1].c_str(), &endY, 10);
            if (*endX != 0 || *endY != 0) s.numbersOk = false;
            s.minX = std::min(s.minX, x);
            s.minY = std::min(s.minY, y);
            s.maxX = std::max(s.maxX, x);
            s.maxY = std::max(s.maxY, y);
            ++s.points;
        }
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "moveto" || t == "lineto") take(i, 2);
        if (t == "curveto") take(i, 6);
        if (t == "fill") ++s.fills;
        if (t == "setcolor") {
            if (i > 0 && tokens[i - 1] == "specialpattern")
                ++s.patternColours;
            else
                ++s.solidColours;
        }
        if (t == "image") ++s.images;
    }
    return s;
}

// The screen resolution the generator lays out in.
std::unique_ptr<GDIInfo> Screen(int dpi) {
    auto info = std::make_unique<GDIInfo>();
    info->dpiX = dpi;
    info->dpiY = dpi;
    return info;
}

// An installed printer, the PostScript watermark's settings ("DRAFT" at the
// centre, 600 dots per inch) and a generator at 96 dots per inch.
class GeneratorTest : public ::testing::Test {
  protected:
    GeneratorTest() {
        name_ = machine_.InstallPrinter();
        EXPECT_TRUE(OpenPrinterW(name_.data(), &printer_, nullptr));
        w_.devmode.dmPrintQuality = 600;
        w_.context.printer = printer_;
        w_.context.generator = &generator_;
        w_.m.SetCurrent("WatermarkOptions", "Off");
        // 72 points: a size of its own in every screen resolution.
        SetFontPoints(72);
    }
    void SetFontPoints(LONG points) {
        LOGFONTW font{};
        font.lfHeight = points;
        font.lfWeight = 400;
        auto& bytes = w_.m.binaries["wmLogfont"];
        std::memcpy(bytes.data(), &font, sizeof(font));
    }
    ~GeneratorTest() override {
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    std::string Draw() {
        return generator_.GenerateDrawing(&w_.m, kA4, kA4Area, printer_, &w_.devmode);
    }
    // A bitmap file of 8 by 4 pixels at 3780 pixels per metre.
    std::u16string Bitmap() {
        gditest::BmpLayout layout;
        layout.width = 8;
        layout.height = 4;
        layout.pixel = [](int, int) { return 0x336699U; };
        return gditest::WriteCFile(machine_, "wm.bmp", gditest::MakeBmp(layout));
    }
    void UseBitmap(const std::u16string& path) {
        w_.m.SetCurrent("wmType", "Bitmap");
        std::string narrow;
        for (char16_t c : path) narrow += static_cast<char>(c);
        w_.m.SetCurrent("wmBitmap", narrow);
    }

    TestMachine machine_;
    std::u16string name_;
    HANDLE printer_ = nullptr;
    PsWatermark w_;
    CWMJobGenerator<pswmtest::PsManager> generator_{Screen(96)};
};

// ---- Geometry ---------------------------------------------------------------------

TEST(WatermarkScreenPixels, RoundsHalfUpAndNeverWraps) {
    struct Case {
        LONG micrometres;
        std::int32_t dpi;
        LONG pixels;
    };
    const Case cases[] = {
        {210000, 96, 794},   // 793.70
        {297000, 96, 1123},  // 1122.52
        {4000, 96, 15},      // 15.12
        {206000, 96, 779},   // 778.58
        {293000, 96, 1107},  // 1107.40
        {210000, 120, 992},  // 992.13
        {0, 96, 0},
        {210000, 0, 0},
        // 25.4 mm at 1200: exactly 1200, no rounding drift.
        {25400, 1200, 1200},
        // A product beyond 32 bits keeps its sign instead of wrapping.
        {3000000, 1200, 141732},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MicrometresToScreenPixels(c.micrometres, c.dpi), c.pixels)
            << c.micrometres << " at " << c.dpi;
    EXPECT_GT(MicrometresToScreenPixels(INT32_MAX, INT32_MAX), 0);
    EXPECT_LT(MicrometresToScreenPixels(INT32_MIN, INT32_MAX), 0);
}

// ---- Drawings read back -------------------------------------------------------------

TEST_F(GeneratorTest, TextIsFilledGlyphOutlinesAroundThePrintableAreaCentre) {
    const std::string ps = Draw();
    ASSERT_FALSE(ps.empty());
    const PsSummary s = ReadPs(ps);
    EXPECT_TRUE(s.numbersOk) << ps;
    EXPECT_GT(s.points, 0);
    EXPECT_EQ(s.fills, 1);
    EXPECT_EQ(s.solidColours, 1);
    EXPECT_EQ(s.patternColours, 0);
    EXPECT_EQ(s.images, 0);
    // Drawn in 600-dot pixels: the centre of the printable area (15..779 by
    // 15..1107 screen pixels) scaled by 600 / 96.
    const double cx = (s.minX + s.maxX) / 2.0;
    const double cy = (s.minY + s.maxY) / 2.0;
    EXPECT_NEAR(cx, (15 + 779) / 2.0 * 6.25, 30.0) << ps;
    EXPECT_NEAR(cy, (15 + 1107) / 2.0 * 6.25, 30.0) << ps;
    // No line end of its own at the end beyond the back end's.
    EXPECT_EQ(ps.substr(ps.size() - 10), "grestore\r\n");
}

TEST_F(GeneratorTest, TransparencyFillsWithTheHatchAndOnlyThatValue) {
    struct Case {
        const char* option;
        bool hatched;
    };
    for (const Case& c : {Case{"Transparency", true}, Case{"Off", false},
                          Case{"transparency", false}, Case{"Background", false}}) {
        w_.m.SetCurrent("WatermarkOptions", c.option);
        const PsSummary s = ReadPs(Draw());
        EXPECT_EQ(s.patternColours, c.hatched ? 1 : 0) << c.option;
        EXPECT_EQ(s.solidColours, c.hatched ? 0 : 1) << c.option;
    }
    // Unreadable counts as solid.
    w_.m.Forget("WatermarkOptions");
    EXPECT_EQ(ReadPs(Draw()).solidColours, 1);
}

TEST_F(GeneratorTest, EveryKindOfWatermark) {
    // A time stamp is text formatted now: glyphs, filled.
    w_.m.SetCurrent("wmType", "TimeStamp");
    PsSummary s = ReadPs(Draw());
    EXPECT_GT(s.points, 0);
    EXPECT_EQ(s.fills, 1);

    // A border ring is filled with the text.
    w_.m.SetCurrent("wmType", "Text");
    w_.m.SetCurrent("wmBorder", "Circle");
    const PsSummary ringed = ReadPs(Draw());
    EXPECT_GE(ringed.fills, 1);
    EXPECT_GT(ringed.points, ReadPs([&] {
                                 w_.m.SetCurrent("wmBorder", "Off");
                                 return Draw();
                             }())
                                 .points);

    // A bitmap is an image, no outlines.
    UseBitmap(Bitmap());
    const std::string image = Draw();
    s = ReadPs(image);
    EXPECT_EQ(s.images, 1) << image;
    EXPECT_EQ(s.fills, 0);
    EXPECT_NE(image.find("/imageWidth 8 def"), std::string::npos) << image;
}

TEST_F(GeneratorTest, BitmapThePainterRefusesDrawsNothing) {
    UseBitmap(u"C:\\missing.bmp");
    EXPECT_EQ(Draw(), "");
    // Not a bitmap file at all.
    UseBitmap(gditest::WriteCFile(machine_, "bad.bmp", "BMxx not a bitmap"));
    EXPECT_EQ(Draw(), "");
    // A loadable bitmap at scale 0 is refused by the painter too.
    UseBitmap(Bitmap());
    ASSERT_FALSE(Draw().empty());
    w_.m.SetCurrent("wmScale", "0");
    EXPECT_EQ(Draw(), "");
    w_.m.SetCurrent("wmScale", "100");
    // The block around it is still written.
    std::string text;
    UseBitmap(u"C:\\missing.bmp");
    AppendWatermarkBlock(w_.context, text);
    EXPECT_NE(text.find("gsave\r\n"), std::string::npos);
    EXPECT_NE(text.find("grestore\r\n"), std::string::npos);
}

TEST_F(GeneratorTest, UnreadableRecordDrawsNothing) {
    w_.m.Forget("wmText");
    EXPECT_EQ(Draw(), "");
    w_.m.SetCurrent("wmText", "DRAFT");
    w_.m.SetCurrent("wmPosition", "NoSuchPlace");
    EXPECT_EQ(Draw(), "");
}

TEST_F(GeneratorTest, PclXlBytesComeBackWholeWithTheirZeroBytes) {
    w_.m.SetCurrent("PDLKind", "PCL");
    w_.devmode.dmPrintQuality = 300;
    const std::string bytes = Draw();
    ASSERT_FALSE(bytes.empty());
    // PCL XL carries zero bytes; the drawing must not stop at the first one.
    EXPECT_NE(bytes.find('\0'), std::string::npos);
    pclxl_test::Stream stream;
    std::string error;
    ASSERT_TRUE(pclxl_test::Decode(bytes, &stream, &error)) << error;
    const std::vector<std::string> names = stream.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "SetColorSpace");
    EXPECT_EQ(names.back(), "PaintPath");
    EXPECT_EQ(std::count(names.begin(), names.end(), "PaintPath"), 1);
    EXPECT_GT(std::count(names.begin(), names.end(), "NewPath"), 0);

    // A bitmap has no PCL XL form here: nothing, not a broken stream.
    UseBitmap(Bitmap());
    EXPECT_EQ(Draw(), "");
}

TEST_F(GeneratorTest, NoBackEndForOtherPageDescriptionLanguages) {
    w_.m.SetCurrent("PDLKind", "PDF");
    EXPECT_EQ(Draw(), "");
    w_.m.Forget("PDLKind");
    EXPECT_EQ(Draw(), "");
}

// ---- Empty drawings without anything drawn ------------------------------------------

TEST_F(GeneratorTest, RefusedCallsAnswerEmptyAndLeaveTheModuleStopped) {
    // The driver's generator takes the device model's settings class only.
    CWMJobGenerator<CDeviceModelMgr> driverGenerator{Screen(96)};
    EXPECT_EQ(driverGenerator.GenerateDrawing(&w_.m, kA4, kA4Area, printer_, &w_.devmode), "");
    EXPECT_EQ(generator_.GenerateDrawing(nullptr, kA4, kA4Area, printer_, &w_.devmode), "");
    EXPECT_EQ(generator_.GenerateDrawing(&w_.m, kA4, kA4Area, nullptr, &w_.devmode), "");
    // No job DEVMODE, or one too short to hold its resolution.
    EXPECT_EQ(generator_.GenerateDrawing(&w_.m, kA4, kA4Area, printer_, nullptr), "");
    w_.devmode.dmSize = 20;
    EXPECT_EQ(Draw(), "");
    w_.devmode.dmSize = sizeof(DEVMODEW);
    // A resolution that is not a positive number of dots per inch would give
    // a vanished or mirrored drawing.
    for (short quality : {0, -1, -4}) {
        w_.devmode.dmPrintQuality = quality;
        EXPECT_EQ(Draw(), "") << quality;
    }
    w_.devmode.dmPrintQuality = 600;
    // A printer handle the spooler does not know: no information, no context.
    HANDLE closed = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &closed, nullptr));
    ClosePrinter(closed);
    EXPECT_EQ(generator_.GenerateDrawing(&w_.m, kA4, kA4Area, closed, &w_.devmode), "");
    // The printer's context is had only for a printer of that name.
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr), nullptr);
    HDC printerDC = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, nullptr);
    EXPECT_NE(printerDC, nullptr);
    EXPECT_TRUE(DeleteDC(printerDC));
    EXPECT_EQ(CGSToken::GetInstance().state, 1);
    // And the generator still draws afterwards.
    EXPECT_FALSE(Draw().empty());
    EXPECT_EQ(CGSToken::GetInstance().state, 1);
    EXPECT_EQ(CGSToken::GetInstance().surface, nullptr);
}

TEST_F(GeneratorTest, AnOpenDrawingContextIsLeftAlone) {
    HDC dc = CreateCompatibleDC(nullptr);
    csttest::FakeManager manager;
    {
        CPaintDC surface(dc, &manager);
        CGraphics preview(&surface);
        EXPECT_EQ(Draw(), "");
        // The preview's module state is still its own.
        EXPECT_EQ(CGSToken::GetInstance().state, 0);
        EXPECT_EQ(CGSToken::GetInstance().surface, &surface);
    }
    DeleteDC(dc);
    EXPECT_FALSE(Draw().empty());
}

// ---- Growth of the buffer ---------------------------------------------------------------

TEST_F(GeneratorTest, WholePageRepetitionGrowsTheBufferAndKeepsEveryByte) {
    const std::string single = Draw();
    w_.m.SetCurrent("wmRepeatOnWholePage", "On");
    w_.m.SetCurrent("wmText", "CONFIDENTIAL COPY");
    SetFontPoints(12);
    const std::string ps = Draw();
    // Several times the buffer's first block, still whole: every path
    // operator has its numbers and the last fill is closed.
    ASSERT_GT(ps.size(), 4 * kSpoolBufferInitialCapacity);
    const PsSummary s = ReadPs(ps);
    EXPECT_TRUE(s.numbersOk);
    EXPECT_GT(s.fills, 10);
    EXPECT_EQ(ps.find('\0'), std::string::npos);
    EXPECT_EQ(ps.substr(ps.size() - 10), "grestore\r\n");
    // Tiles cover the page in device pixels (A4 at 600: 4961 by 7016).
    EXPECT_GT(s.maxX, 4000);
    EXPECT_GT(s.maxY, 6000);
    // Every call is independent: the next single drawing is as before.
    w_.m.SetCurrent("wmRepeatOnWholePage", "Off");
    w_.m.SetCurrent("wmText", "DRAFT");
    SetFontPoints(72);
    EXPECT_EQ(Draw(), single);
    SetFontPoints(12);

    // The same in PCL XL: binary data across the growth decodes whole.
    w_.m.SetCurrent("PDLKind", "PCL");
    w_.m.SetCurrent("wmRepeatOnWholePage", "On");
    const std::string bytes = Draw();
    ASSERT_GT(bytes.size(), 4 * kSpoolBufferInitialCapacity);
    pclxl_test::Stream stream;
    std::string error;
    ASSERT_TRUE(pclxl_test::Decode(bytes, &stream, &error)) << error;
    const std::vector<std::string> names = stream.Names();
    EXPECT_GT(std::count(names.begin(), names.end(), "PaintPath"), 10);
}

// ---- Screen resolution ----------------------------------------------------------------

TEST_F(GeneratorTest, LayoutInScreenPixelsGivesTheSameSheetAtAnyScreenResolution) {
    const PsSummary at96 = ReadPs(Draw());
    for (int dpi : {120, 144, 192}) {
        CWMJobGenerator<pswmtest::PsManager> other{Screen(dpi)};
        const PsSummary s =
            ReadPs(other.GenerateDrawing(&w_.m, kA4, kA4Area, printer_, &w_.devmode));
        ASSERT_GT(s.points, 0) << dpi;
        // Same place and size on the 600-dot page, up to rounding in the
        // screen layout.
        EXPECT_NEAR(s.minX, at96.minX, 12) << dpi;
        EXPECT_NEAR(s.maxX, at96.maxX, 12) << dpi;
        EXPECT_NEAR(s.minY, at96.minY, 12) << dpi;
        EXPECT_NEAR(s.maxY, at96.maxY, 12) << dpi;
    }
    // A screen resolution that is not positive gives nothing to divide by.
    CWMJobGenerator<pswmtest::PsManager> broken{Screen(0)};
    EXPECT_EQ(broken.GenerateDrawing(&w_.m, kA4, kA4Area, printer_, &w_.devmode), "");
    // No resolution given: the screen's own.
    CWMJobGenerator<pswmtest::PsManager> screen{nullptr};
    ASSERT_NE(screen.screenResolution, nullptr);
    EXPECT_EQ(screen.screenResolution->dpiX, 96);
}

// ---- Behind the PostScript blocks ---------------------------------------------------------

// The device model's settings class over the test's settings view, so that
// the driver's own generator accepts it.
class ModelSettings : public CDeviceModelMgr {
  public:
    explicit ModelSettings(IDeviceModelMgr* target) : target_(target) {}
    HRESULT GetOptionBinary(const std::string& f, BYTE* b, DWORD* s) override {
        return target_->GetOptionBinary(f, b, s);
    }
    HRESULT GetOptionW(const std::string& f, std::u16string& o) override {
        return target_->GetOptionW(f, o);
    }
    HRESULT GetOptionInt(const std::string& f, LONG* v) override {
        return target_->GetOptionInt(f, v);
    }
    HRESULT GetOptionString(const std::string& f, std::string& o) override {
        return target_->GetOptionString(f, o);
    }
    HRESULT GetOption(const char* f, const char** o) override { return target_->GetOption(f, o); }
    HRESULT GetOptionFromDevmode(DEVMODEW* d, DWORD s, const char* f, const char** o) override {
        return target_->GetOptionFromDevmode(d, s, f, o);
    }
    HRESULT GetGlobalAttributeString(const std::string& k, std::string& t) override {
        return target_->GetGlobalAttributeString(k, t);
    }
    HRESULT GetFeatureDDAttribute(const std::string& f, const std::string& n,
                                  std::vector<std::string>& v) override {
        return target_->GetFeatureDDAttribute(f, n, v);
    }
    HRESULT GetFeatureAttribute(const char* f, const char* n, DWORD* t, const BYTE** d,
                                DWORD* s) override {
        return target_->GetFeatureAttribute(f, n, t, d, s);
    }
    HRESULT GetOptionDDAttribute(const std::string& f, const std::string& o, const std::string& n,
                                 std::vector<std::string>& v) override {
        return target_->GetOptionDDAttribute(f, o, n, v);
    }
    HRESULT GetOptionAttribute(const char* f, const char* o, const char* n, DWORD* t,
                               const BYTE** d, DWORD* s) override {
        return target_->GetOptionAttribute(f, o, n, t, d, s);
    }
    HRESULT GetOptionNameList(const std::string& f, std::vector<std::string>& n,
                              DWORD selector) override {
        return target_->GetOptionNameList(f, n, selector);
    }

  private:
    IDeviceModelMgr* target_;
};

TEST_F(GeneratorTest, DriverGeneratorDrawsInsideThePageBlocks) {
    ModelSettings settings(&w_.m);
    CWMJobGenerator<CDeviceModelMgr> driverGenerator{Screen(96)};
    w_.context.settings = &settings;
    w_.context.generator = &driverGenerator;
    const std::string drawing =
        driverGenerator.GenerateDrawing(&settings, kA4, kA4Area, printer_, &w_.devmode);
    ASSERT_FALSE(drawing.empty());
    EXPECT_EQ(drawing, Draw());

    // A text watermark the same on every page: the first page's procedure
    // holds the drawing, the foreground block calls it.
    std::string procedure;
    BuildWatermarkProcedureText(w_.context, procedure);
    EXPECT_NE(procedure.find(drawing), std::string::npos) << procedure;
    EXPECT_NE(procedure.find("DrawWatermark"), std::string::npos);
    std::string foreground;
    BuildForegroundWatermarkText(w_.context, foreground);
    EXPECT_EQ(foreground.find(drawing), std::string::npos);
    EXPECT_NE(foreground.find("DrawWatermark\r\n"), std::string::npos) << foreground;

    // Repeated on the whole page the block draws in place, and the drawing
    // is followed by the block's own line end.
    w_.m.SetCurrent("wmRepeatOnWholePage", "On");
    std::string repeated;
    BuildForegroundWatermarkText(w_.context, repeated);
    const std::string tiles =
        driverGenerator.GenerateDrawing(&settings, kA4, kA4Area, printer_, &w_.devmode);
    ASSERT_FALSE(tiles.empty());
    const std::size_t at = repeated.find(tiles);
    ASSERT_NE(at, std::string::npos) << repeated;
    EXPECT_NE(repeated.find("grestore\r\n", at + tiles.size()), std::string::npos);

    // A bitmap that cannot be loaded: the block's lines without a drawing.
    UseBitmap(u"C:\\missing.bmp");
    std::string empty;
    BuildForegroundWatermarkText(w_.context, empty);
    EXPECT_NE(empty.find("gsave\r\n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("grestore\r\n"), std::string::npos);
    EXPECT_EQ(empty.find("fill"), std::string::npos);
    EXPECT_EQ(empty.find("image"), std::string::npos);
}

}  // namespace
