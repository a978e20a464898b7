// The watermark painter: its layout steps on their own (font scaling, ring
// thickness and box sizes, colour, rotated extent, anchors, tiles, bitmap
// sizes), and whole drawings read back from what the screen back end drew
// on the device context.  The platform's stand-in glyphs make text sizes
// exact: a character is 6/10 of the font's height wide.

#include "ui/watermark/watermark_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/devmode.h"
#include "platform/machine.h"
#include "ui/watermark/mini_gdi_support.h"

namespace {

using namespace Zqpf;
using gditest::BmpLayout;
using gditest::MakeBmp;
using gditest::WriteCFile;

// The field is cleared first so that a shorter text leaves nothing of the one before it. The copy
// adds no terminator and checks no length: the text must be shorter than the field to end in a
// zero.
void SetText(WatermarkRecord& record, const std::u16string& text) {
    std::memset(record.text, 0, sizeof(record.text));
    std::copy(text.begin(), text.end(), record.text);
}

// Works as SetText does, with the same condition that the path is shorter than its field.
void SetBitmap(WatermarkRecord& record, const std::u16string& path) {
    std::memset(record.bitmap, 0, sizeof(record.bitmap));
    std::copy(path.begin(), path.end(), record.bitmap);
}

// Smallest x and y of an outline.
POINT TopLeft(const PfDrawnItem& item) {
    // The two minima may come from different points, so for a rotated outline the result is the
    // corner of its bounding box and not one of its points. An empty outline makes at(0) throw.
    POINT p = item.points.at(0);
    for (const POINT& q : item.points) {
        p.x = std::min(p.x, q.x);
        p.y = std::min(p.y, q.y);
    }
    return p;
}

// Draws on a memory device context through the screen back end and reads the result from the list
// of drawn items. The members build on each other in their order of declaration: the surface needs
// dc_ and manager_, the graphics object needs the surface, and the painter needs the graphics
// object.
class PainterTest : public ::testing::Test {
  protected:
    PainterTest()
        : dc_(CreateCompatibleDC(nullptr)),
          surface_(dc_, &manager_),
          graphics_(std::make_unique<CGraphics>(&surface_)) {
        painter_ = MakePainter(RECT{0, 0, 0, 0});
        // "ABCD" in 72 points: 228 by 96 layout units at 96 dots per inch.
        SetText(painter_->record, u"ABCD");
        // 72 points are 96 layout units, and 6/10 of that is 57.6; each character counts as 57
        // whole units, so four make 228.
        painter_->record.logFont.lfHeight = 72;
        painter_->record.logFont.lfWeight = 400;
        painter_->record.density = 100;
        painter_->record.color = RGB(255, 0, 0);
        painter_->record.scale = 100;
        painter_->record.position = kPositionLeftTop;
    }
    // The painter points to the graphics object, which draws on dc_. Members are destroyed only
    // after this body, so both are released by hand before the context is deleted.
    ~PainterTest() override {
        painter_.reset();
        graphics_.reset();
        DeleteDC(dc_);
    }
    // The page is given in layout units of 96 per inch with its origin at 0, 0. The margins are in
    // the order left, top, right, bottom.
    std::unique_ptr<CWatermarkPainter> MakePainter(const RECT& margins, SIZE page = {800, 1000}) {
        return std::make_unique<CWatermarkPainter>(graphics_.get(), dc_, page,
                                                   RECT{0, 0, page.cx, page.cy}, margins);
    }
    // A bitmap file of w by h pixels at 3780 pixels per metre.
    std::u16string Bitmap(int w, int h, const std::string& name = "wm.bmp") {
        // 3780 pixels per metre are 96 per inch (3780 * 0.0254 = 96.01), so at a scale of 100 one
        // pixel of the file is one layout unit.
        BmpLayout layout;
        layout.width = w;
        layout.height = h;
        layout.pixel = [](int, int) { return 0x336699U; };
        return WriteCFile(machine_, name, MakeBmp(layout));
    }
    // The items pile up on the context until PfClearDrawnItems is called, so a test that draws
    // twice clears them in between.
    std::vector<PfDrawnItem> Items() const { return PfGetDrawnItems(dc_); }

    TestMachine machine_;
    HDC dc_;
    csttest::FakeManager manager_;
    CPaintDC surface_;
    std::unique_ptr<CGraphics> graphics_;
    std::unique_ptr<CWatermarkPainter> painter_;
};

// ---- Layout steps ----------------------------------------------------------------

TEST_F(PainterTest, FontPointsBecomeLayoutPixelsAndSetTheRingThickness) {
    CWatermarkPainter& p = *painter_;
    // The height is negative, which GDI takes as the character height without the internal
    // leading: 72 * 96 / 72 = 96.
    EXPECT_EQ(p.GetScaledLogFont().lfHeight, -96);
    EXPECT_EQ(p.GetScaledLogFont().lfWidth, 0);
    // The ring is 6 percent of the font's height at normal weight, 96 * 0.06 = 5.76, and 7 percent
    // in bold, 96 * 0.07 = 6.72. The draw scale then multiplies it: 6.72 / 3 = 2.24.
    EXPECT_FLOAT_EQ(p.GetBorderThickness(), 5.76F);
    p.record.logFont.lfWeight = 700;
    EXPECT_FLOAT_EQ(p.GetBorderThickness(), 6.72F);
    p.drawScale = 1.0F / 3.0F;
    EXPECT_NEAR(p.GetBorderThickness(), 2.24F, 1e-5);
    p.drawScale = 1.0F;
    // The font scale changes the font itself and works on the points: 36 points become 48 units.
    // The width of 10 goes to 5, and 5 * 96 / 72 = 6.67 is rounded to 7.
    p.fontScale = 0.5F;
    p.record.logFont.lfWidth = 10;
    EXPECT_EQ(p.GetScaledLogFont().lfHeight, -48);
    EXPECT_EQ(p.GetScaledLogFont().lfWidth, -7);  // trunc(5.5) * 96 / 72 rounded
    p.record.type = kWatermarkTimeStamp;
    EXPECT_GT(p.GetBorderThickness(), 0.0F);
    // Only text and time stamps have a ring; for a bitmap the thickness is 0, whatever the font
    // says.
    p.record.type = kWatermarkBitmap;
    EXPECT_EQ(p.GetBorderThickness(), 0.0F);
}

TEST_F(PainterTest, BoxSizeWithBorderRing) {
    // Sizes are cut off, not rounded: 273.6 + 5.76 = 279.36 gives 279 and 115.2 + 5.76 = 120.96
    // gives 120. The circle needs the diagonal, 247.39 + 5.76 = 253.15, for both sides. The
    // slanted text is 228 + 25 = 253 wide, equal to the circle's width only by chance.
    const struct {
        std::int32_t border;
        BYTE italic;
        LONG width;
        LONG height;
    } cases[] = {
        {kBorderOff, 0, 228, 96},
        {kBorderSquare, 0, 279, 120},  // 228 * 1.2 + 5.76, 96 * 1.2 + 5.76
        {kBorderCircle, 0, 253, 253},  // sqrt(228^2 + 96^2) + 5.76
        {7, 0, 253, 253},              // anything else is a circle too
        {kBorderOff, 1, 253, 96},      // the slant adds trunc(96 * tan 15)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.border * 10 + c.italic);
        painter_->record.border = c.border;
        painter_->record.logFont.lfItalic = c.italic;
        // The nines show that GetSize writes all four members, left and top included.
        RECT size{9, 9, 9, 9};
        ASSERT_TRUE(painter_->GetSize(&size));
        EXPECT_EQ(size.left, 0);
        EXPECT_EQ(size.top, 0);
        EXPECT_EQ(size.right, c.width);
        EXPECT_EQ(size.bottom, c.height);
    }
    EXPECT_FALSE(painter_->GetSize(nullptr));
}

TEST_F(PainterTest, TextColourIsMixedWithWhiteAndMayBeGrey) {
    // Each channel becomes c * d / 100 + 255 * (100 - d) / 100, cut off: 100 at density 50 gives
    // 50 + 127.5, so 177. The density itself is not limited, only the resulting channel: at 300, a
    // red of 200 gives 600 - 510 = 90 while 0 gives -510 and ends at 0; at -100, the red gives 310
    // and ends at 255.
    const struct {
        COLORREF color;
        std::int16_t density;
        bool inColor;
        COLORREF expected;
    } cases[] = {
        {RGB(255, 0, 0), 0, true, RGB(255, 255, 255)},
        {RGB(0, 0, 0), 0, false, RGB(255, 255, 255)},
        {RGB(255, 0, 0), 100, false, RGB(76, 76, 76)},
        {RGB(0, 100, 255), 50, true, RGB(127, 177, 255)},
        {RGB(10, 20, 30), 100, true, RGB(10, 20, 30)},
        // Out-of-range densities stay within a byte.
        {RGB(200, 0, 0), -100, true, RGB(255, 255, 255)},
        {RGB(200, 0, 0), 300, true, RGB(90, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        painter_->record.color = c.color;
        painter_->record.density = c.density;
        painter_->inColor = c.inColor;
        EXPECT_EQ(painter_->GetTextColor(), c.expected);
    }
}

TEST_F(PainterTest, RotatedExtentFoldsTheAngle) {
    // The extent is the upright box around the turned one: width * cos + height * sin across,
    // width * sin + height * cos down. At 45 degrees both are 250 * 0.7071 = 176.8, cut off to
    // 176.
    const auto extent = [&](int angle) {
        painter_->record.angle = static_cast<std::int16_t>(angle);
        std::int32_t w = 0;
        std::int32_t h = 0;
        painter_->GetRotatedExtent(200, 50, w, h);
        return std::pair<std::int32_t, std::int32_t>(w, h);
    };
    EXPECT_EQ(extent(0), std::make_pair(200, 50));
    // A right angle is compared with a tolerance of 1, because the cosine of 90 degrees does not
    // come out as exactly 0 and the result is cut off.
    EXPECT_NEAR(extent(90).first, 50, 1);
    EXPECT_NEAR(extent(90).second, 200, 1);
    EXPECT_EQ(extent(45), std::make_pair(176, 176));
    // Angles from other quadrants, negative ones and those above a full turn must fold to the
    // matching angle between 0 and 90; without that, a negative sine or cosine would shrink the
    // box.
    EXPECT_EQ(extent(135), extent(45));
    EXPECT_EQ(extent(225), extent(45));
    EXPECT_EQ(extent(315), extent(45));
    EXPECT_EQ(extent(-45), extent(45));
    EXPECT_EQ(extent(405), extent(45));
    EXPECT_EQ(extent(300), extent(60));
}

TEST_F(PainterTest, AnchorsMarginsAndOffsets) {
    CWatermarkPainter& p = *painter_;
    p.record.type = kWatermarkBitmap;  // no ring
    float x = 0.0F;
    float y = 0.0F;
    // The result is the centre of the box, measured from the centre of the page with y upwards:
    // -400 + 200 / 2 = -300 and 500 - 50 / 2 = 475.
    p.PlaceOnPage(200, 50, x, y);
    EXPECT_FLOAT_EQ(x, -300.0F);
    EXPECT_FLOAT_EQ(y, 475.0F);
    p.record.position = kPositionRightBottom;
    p.PlaceOnPage(200, 50, x, y);
    EXPECT_FLOAT_EQ(x, 300.0F);
    EXPECT_FLOAT_EQ(y, -475.0F);
    // Outside the nine anchors only the offsets count.
    p.record.position = 9;
    // Offsets are in tenths of a millimetre: 100 is 10 mm, and 10 / 25.4 * 96 = 37.795 units.
    p.record.horizontal = 100;  // 10 mm to the right
    p.record.vertical = 100;    // and up
    p.PlaceOnPage(200, 50, x, y);
    EXPECT_NEAR(x, 37.795F, 1e-3);
    EXPECT_NEAR(y, 37.795F, 1e-3);

    // The centre moves by the whole margin difference.
    auto margined = MakePainter(RECT{40, 10, 0, 0});
    margined->record = p.record;
    margined->record.position = kPositionCenter;
    margined->record.horizontal = 0;
    margined->record.vertical = 0;
    margined->PlaceOnPage(200, 50, x, y);
    EXPECT_FLOAT_EQ(x, 40.0F);
    EXPECT_FLOAT_EQ(y, -10.0F);
    margined->record.position = kPositionLeftTop;
    margined->PlaceOnPage(200, 50, x, y);
    EXPECT_FLOAT_EQ(x, -260.0F);
    EXPECT_FLOAT_EQ(y, 465.0F);

    // A text box keeps half its ring thickness further in, ring or not.
    p.record.type = kWatermarkText;
    p.record.position = kPositionLeftTop;
    p.record.horizontal = 0;
    p.record.vertical = 0;
    p.PlaceOnPage(200, 50, x, y);
    EXPECT_NEAR(x, -300.0F + 2.88F, 1e-3);
    EXPECT_NEAR(y, 475.0F - 2.88F, 1e-3);
}

TEST_F(PainterTest, TilesRunDownEachColumnFirst) {
    // Columns and rows are rounded up so that the page is covered to its edges: 800 / 245 = 3.3
    // gives 4 and 1000 / 65 = 15.4 gives 16. The last tile starts at 735, 975 and runs over the
    // edge.
    const auto tiles = painter_->GetTilePositions(245, 65);
    ASSERT_EQ(tiles.size(), 4U * 16U);
    EXPECT_EQ(tiles[0], std::make_pair(0, 0));
    EXPECT_EQ(tiles[1], std::make_pair(0, 65));
    EXPECT_EQ(tiles[15], std::make_pair(0, 975));
    EXPECT_EQ(tiles[16], std::make_pair(245, 0));
    EXPECT_EQ(tiles.back(), std::make_pair(735, 975));
    // A step of zero or less would never get across the page, so it gives no tiles at all.
    EXPECT_TRUE(painter_->GetTilePositions(0, 65).empty());
    EXPECT_TRUE(painter_->GetTilePositions(245, -1).empty());
}

TEST_F(PainterTest, BitmapSizeIsItsPhysicalSizeAtTheScale) {
    CBitmap bitmap(Bitmap(100, 100));
    ASSERT_TRUE(bitmap.LoadFile());
    std::int32_t w = 0;
    std::int32_t h = 0;
    painter_->GetBitmapSize(bitmap, 100, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    painter_->GetBitmapSize(bitmap, 50, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
}

// ---- Drawing text ------------------------------------------------------------------

TEST_F(PainterTest, TextAtItsAnchorInsetByHalfTheRing) {
    ASSERT_TRUE(painter_->DrawText());
    const std::vector<PfDrawnItem> items = Items();
    ASSERT_EQ(items.size(), 1U);  // no ring: only the text
    EXPECT_EQ(items[0].kind, PfDrawKind::Fill);
    EXPECT_EQ(items[0].brushColour, RGB(255, 0, 0));
    // Each glyph is a box of four points, so point 4 * n is the start of glyph n.
    ASSERT_EQ(items[0].points.size(), 16U);  // four glyph boxes
    // 2.88 in from the page's top-left corner.
    EXPECT_EQ(items[0].points[0].x, 3);
    EXPECT_EQ(items[0].points[0].y, 3);
    EXPECT_EQ(items[0].points[2].x, 3 + 45);
    EXPECT_EQ(items[0].points[2].y, 3 + 96);
}

TEST_F(PainterTest, SquareRingIsFilledFirstAsTwoOppositeOutlines) {
    painter_->record.border = kBorderSquare;
    painter_->record.position = kPositionCenter;
    ASSERT_TRUE(painter_->DrawText());
    const std::vector<PfDrawnItem> items = Items();
    ASSERT_EQ(items.size(), 2U);
    const PfDrawnItem& ring = items[0];
    ASSERT_EQ(ring.points.size(), 8U);
    EXPECT_EQ(ring.types[0], PT_MOVETO);
    EXPECT_EQ(ring.types[4], PT_MOVETO);
    // Box 279 by 120 centred on the page (400, 500); the outer edge lies
    // half the thickness outside it, the inner one half inside.
    EXPECT_EQ(TopLeft(ring).x, 400 - 139 - 2);
    EXPECT_EQ(TopLeft(ring).y, 500 - 60 - 2);
    // The outer outline runs one way, the inner the other.
    const auto area = [&](std::size_t from) {
        // The cross products add up to twice the signed area, whose sign tells the direction of
        // the outline. Opposite directions keep the inside of the ring empty when both outlines
        // are filled as one path. The sum is long long because the product of the two areas below,
        // about 71,000 * 62,000, does not fit in 32 bits.
        long long twice = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const POINT& a = ring.points[from + i];
            const POINT& b = ring.points[from + (i + 1) % 4];
            twice += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
        }
        return twice;
    };
    EXPECT_LT(area(0) * area(4), 0);
    EXPECT_EQ(items[1].points.size(), 16U);
}

TEST_F(PainterTest, RotationTurnsTheTextCounterClockwise) {
    painter_->record.position = kPositionCenter;
    painter_->record.angle = 90;
    ASSERT_TRUE(painter_->DrawText());
    const std::vector<PfDrawnItem> items = Items();
    ASSERT_EQ(items.size(), 1U);
    // The line now runs upwards: the first glyph is at the bottom.
    const POINT first = items[0].points[0];
    // Point 12 is the start of the fourth glyph. Device y grows downwards, so the larger y of the
    // first glyph means that it lies lower.
    const POINT last = items[0].points[12];
    EXPECT_NEAR(first.x, last.x, 1);
    EXPECT_GT(first.y, last.y);
}

TEST_F(PainterTest, TransparentTextIsFilledWithAHatchOnPrinters) {
    gditest::SetPdlKind(manager_, "PS");
    DEVMODEW devmode{};
    devmode.dmPrintQuality = 600;
    CPrintDC printer(dc_, &manager_, &devmode);
    CXSpooler spooler;
    ASSERT_TRUE(SpoolBufferCreate(&spooler.buffer));
    printer.spooler = &spooler;
    // The painter keeps a pointer to the graphics object, so it has to go before that object is
    // replaced.
    painter_.reset();
    graphics_.reset();  // closing a context stops the module: close the old one first
    graphics_ = std::make_unique<CGraphics>(&printer);
    auto painter = MakePainter(RECT{0, 0, 0, 0});
    SetText(painter->record, u"A");
    painter->record.logFont.lfHeight = 72;
    painter->record.density = 100;
    painter->record.position = kPositionLeftTop;
    painter->transparent = true;
    ASSERT_TRUE(painter->DrawText());
    // The spool buffer is taken with its count of used bytes, so the string does not depend on a
    // terminating zero.
    const std::string ps(spooler.buffer->Data(), spooler.buffer->used);
    EXPECT_NE(ps.find("AA 55 AA 55"), std::string::npos);
    EXPECT_NE(ps.find("specialpattern setcolor"), std::string::npos);
    // Layout units become 600 dots per inch: 2.88 * 6.25 = 18.
    EXPECT_NE(ps.find("newpath\r\n18 18 moveto"), std::string::npos) << ps;
    // The graphics object belongs to the fixture but draws on the local printer, so it must be
    // released before the printer goes out of scope.
    graphics_.reset();
}

TEST_F(PainterTest, RepeatedTextBuildsThePathsOnceAndFillsEveryTile) {
    painter_->record.repeatOnWholePage = 1;
    ASSERT_TRUE(painter_->DrawText());
    const std::vector<PfDrawnItem> items = Items();
    // Step 228 by 96 on 800 by 1000: 4 columns of 11.
    ASSERT_EQ(items.size(), 44U);
    EXPECT_EQ(items[0].points[0].x, 3);
    EXPECT_EQ(items[0].points[0].y, 3);
    EXPECT_EQ(items[1].points[0].x, 3);
    EXPECT_EQ(items[1].points[0].y, 3 + 96);
    // Item 11 is the first tile of the second column, since one column holds 11 tiles: 1000 / 96 =
    // 10.4, rounded up.
    EXPECT_EQ(items[11].points[0].x, 3 + 228);
    EXPECT_EQ(items[11].points[0].y, 3);
}

TEST_F(PainterTest, EmptyTextDrawsNothing) {
    SetText(painter_->record, u"");
    EXPECT_TRUE(painter_->DrawText());
    // DrawSample refuses a draw scale of 1, so a smaller one is needed to reach the case of the
    // empty text, which counts as success.
    painter_->drawScale = 0.5F;
    EXPECT_TRUE(painter_->DrawSample());
    EXPECT_TRUE(Items().empty());
}

TEST_F(PainterTest, UnterminatedTextIsReadWithinItsField) {
    // Every unit of the field is filled, so no zero ends the text; reading must stop at the end of
    // the field, which gives four points for each of its units.
    for (auto& c : painter_->record.text) c = u'A';
    painter_->record.repeatOnWholePage = 0;
    ASSERT_TRUE(painter_->DrawText());
    ASSERT_EQ(Items().size(), 1U);
    EXPECT_EQ(Items()[0].points.size(), 4U * kWatermarkTextUnits);
}

// ---- Drawing bitmaps ----------------------------------------------------------------

TEST_F(PainterTest, BitmapAtItsAnchorIsNeverRotated) {
    painter_->record.type = kWatermarkBitmap;
    SetBitmap(painter_->record, Bitmap(200, 50));
    // Both angles have to give the same upright rectangle, so the angle of the record has no
    // effect on a bitmap.
    for (std::int16_t angle : {0, 45}) {
        SCOPED_TRACE(angle);
        PfClearDrawnItems(dc_);
        painter_->record.angle = angle;
        ASSERT_TRUE(painter_->DrawBitmap());
        const std::vector<PfDrawnItem> items = Items();
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items[0].kind, PfDrawKind::Image);
        EXPECT_EQ(items[0].dest.left, 0);
        EXPECT_EQ(items[0].dest.right, 200);
        // Rows run bottom-up on the page after the y flips.
        EXPECT_EQ(std::min(items[0].dest.top, items[0].dest.bottom), 0);
        EXPECT_EQ(std::max(items[0].dest.top, items[0].dest.bottom), 50);
        EXPECT_EQ(items[0].srcWidth, 200);
    }
    // At twice the screen's resolution everything doubles.
    PfClearDrawnItems(dc_);
    painter_->record.position = kPositionRightBottom;
    // The angle is still 45 here. At 192 dots per inch the page is 1600 by 2000 pixels and the
    // bitmap 400 wide, so at the right bottom it runs from 1200 to 1600 and ends at 2000.
    graphics_->resolution[0] = 192;
    graphics_->resolution[1] = 192;
    ASSERT_TRUE(painter_->DrawBitmap());
    ASSERT_EQ(Items().size(), 1U);
    EXPECT_EQ(Items()[0].dest.left, 1200);
    EXPECT_EQ(Items()[0].dest.right, 1600);
    EXPECT_EQ(std::max(Items()[0].dest.top, Items()[0].dest.bottom), 2000);
}

TEST_F(PainterTest, BitmapFailures) {
    painter_->record.type = kWatermarkBitmap;
    SetBitmap(painter_->record, u"");
    EXPECT_TRUE(painter_->DrawBitmap());  // nothing to draw
    // The size of a bitmap comes from its file, so with the file missing the size, the bounds and
    // the sample fail along with the drawing.
    SetBitmap(painter_->record, u"C:\\missing.bmp");
    EXPECT_FALSE(painter_->DrawBitmap());
    RECT rect{};
    EXPECT_FALSE(painter_->GetSize(&rect));
    // GetBounds also returns false for a watermark at its anchor; the offset rules that reason
    // out, so the missing file is what fails here. The draw scale below does the same for
    // DrawSample.
    painter_->record.horizontal = 10;
    EXPECT_FALSE(painter_->GetBounds(&rect));
    painter_->drawScale = 0.5F;
    EXPECT_FALSE(painter_->DrawSample());
    SetBitmap(painter_->record, Bitmap(10, 10));
    // A scale of 0 is a valid size of 0 by 0 for GetSize, but drawing it is reported as a failure
    // and adds no item.
    painter_->record.scale = 0;
    EXPECT_FALSE(painter_->DrawBitmap());
    ASSERT_TRUE(painter_->GetSize(&rect));
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_TRUE(Items().empty());
}

TEST_F(PainterTest, RepeatedBitmapIsReducedToTheBudget) {
    painter_->record.type = kWatermarkBitmap;
    painter_->record.repeatOnWholePage = 1;
    // 1000 by 1000 pixels, 1000 layout units: 4 by 5 tiles on 4000 by 5000.
    auto big = MakePainter(RECT{0, 0, 0, 0}, SIZE{4000, 5000});
    big->record = painter_->record;
    SetBitmap(big->record, Bitmap(1000, 1000, "big.bmp"));
    ASSERT_TRUE(big->DrawBitmap());
    std::vector<PfDrawnItem> items = Items();
    ASSERT_EQ(items.size(), 20U);
    // All copies together may have 13791008 pixels; 20 copies of a million pixels exceed that. The
    // factor is sqrt(0.68955) = 0.8304, so the source shrinks to 830 pixels while each copy still
    // covers 1000 units on the page.
    EXPECT_EQ(items[0].srcWidth, 830);  // sqrt(13791008 / (1000 * 1000 * 20))
    EXPECT_EQ(items[0].dest.left, 0);
    EXPECT_EQ(items[0].dest.right, 1000);
    EXPECT_EQ(items[1].dest.left, 0);
    EXPECT_EQ(std::min(items[1].dest.top, items[1].dest.bottom), 1000);
    EXPECT_EQ(items[5].dest.left, 1000);

    // Few small copies stay as they are.
    PfClearDrawnItems(dc_);
    // Two copies of 100 by 100 are 20,000 pixels, far within the budget, so the source keeps its
    // full width.
    auto small = MakePainter(RECT{0, 0, 0, 0}, SIZE{200, 100});
    small->record = painter_->record;
    SetBitmap(small->record, Bitmap(100, 100, "small.bmp"));
    ASSERT_TRUE(small->DrawBitmap());
    items = Items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].srcWidth, 100);
}

// ---- Bounds and the preview's sample ------------------------------------------------

TEST_F(PainterTest, BoundsOfAMovedWatermark) {
    RECT rect{};
    // Without offsets there are no bounds to report; the call returns false although the watermark
    // itself is valid.
    EXPECT_FALSE(painter_->GetBounds(&rect));  // at its anchor
    painter_->record.type = kWatermarkBitmap;
    painter_->record.position = kPositionCenter;
    painter_->record.horizontal = 100;
    SetBitmap(painter_->record, Bitmap(100, 100));
    EXPECT_FALSE(painter_->GetBounds(nullptr));
    ASSERT_TRUE(painter_->GetBounds(&rect));
    // Centre at 400 + 37.8, 500 on the page.
    EXPECT_EQ(rect.left, 387);
    EXPECT_EQ(rect.top, 450);
    EXPECT_EQ(rect.right, 487);
    EXPECT_EQ(rect.bottom, 550);
    // A repeated watermark has no single place on the page, so it has no bounds even when it is
    // moved.
    painter_->record.repeatOnWholePage = 1;
    EXPECT_FALSE(painter_->GetBounds(&rect));

    // Text: the ring's half thickness, rounded, widens every side.
    painter_->record.repeatOnWholePage = 0;
    painter_->record.type = kWatermarkText;
    painter_->record.horizontal = 0;
    // A positive vertical offset goes up, so -100 adds 37.795 to the page's y: 500 + 37.795 - 48 -
    // 3 = 486.795, cut off to 486.
    painter_->record.vertical = -100;  // down
    ASSERT_TRUE(painter_->GetBounds(&rect));
    EXPECT_EQ(rect.left, 400 - 114 - 3);
    EXPECT_EQ(rect.right, 400 + 114 + 3);
    EXPECT_EQ(rect.top, static_cast<LONG>(500 + 37.795F - 48 - 3));
}

TEST_F(PainterTest, SampleIsAShadowAndABlueTextWithAStrokedFrame) {
    painter_->record.border = kBorderSquare;
    painter_->record.position = kPositionLeftTop;  // ignored by the sample
    painter_->record.horizontal = 500;
    // The sample is meant for reduced drawing only: at the initial draw scale of 1 it fails and
    // draws nothing.
    EXPECT_FALSE(painter_->DrawSample());  // full scale
    painter_->drawScale = 1.0F / 3.0F;
    ASSERT_TRUE(painter_->DrawSample());
    const std::vector<PfDrawnItem> items = Items();
    // The order is shadow frame, shadow text, blue frame, blue text; the shadow has to come first
    // so that the blue copy lies over it.
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[0].kind, PfDrawKind::Stroke);
    EXPECT_EQ(items[0].penColour, RGB(200, 200, 200));
    EXPECT_EQ(items[0].penWidth, 2);  // 5.76 / 3, rounded
    EXPECT_EQ(items[1].kind, PfDrawKind::Fill);
    EXPECT_EQ(items[1].brushColour, RGB(200, 200, 200));
    EXPECT_EQ(items[2].penColour, RGB(0, 0, 255));
    EXPECT_EQ(items[3].brushColour, RGB(0, 0, 255));
    // DrawSample leaves its blue in the record (a COLORREF keeps blue in the high byte), so a
    // caller that needs the former colour has to save it before the call.
    EXPECT_EQ(painter_->record.color, 0xFF0000U);
    // The frame is a third of the box, centred on the page; the shadow is
    // offset by the unscaled thickness to the right and down.
    // Box 275 by 117 (ring of 1.92): its third is 91.67 by 39.
    const POINT frame = TopLeft(items[2]);
    // Half of 91.67 is 45.83 and half of 39 is 19.5, so the corner lies at 354.17, 480.5 and is
    // rounded to 354, 481.
    EXPECT_EQ(frame.x, 354);
    EXPECT_EQ(frame.y, 481);
    EXPECT_NEAR(TopLeft(items[0]).x, frame.x + 5.76, 1.0);
    EXPECT_NEAR(TopLeft(items[0]).y, frame.y + 5.76, 1.0);
}

TEST_F(PainterTest, PclBackEndLeavesImagesOutWithoutFailing) {
    gditest::SetPdlKind(manager_, "PCL");
    DEVMODEW devmode{};
    devmode.dmPrintQuality = 300;
    CPrintDC printer(dc_, &manager_, &devmode);
    CXSpooler spooler;
    ASSERT_TRUE(SpoolBufferCreate(&spooler.buffer));
    printer.spooler = &spooler;
    // The record lives inside the painter, so it is copied before the painter is released.
    const WatermarkRecord record = painter_->record;
    painter_.reset();
    graphics_.reset();  // closing a context stops the module: close the old one first
    graphics_ = std::make_unique<CGraphics>(&printer);
    auto painter = MakePainter(RECT{0, 0, 0, 0});
    painter->record = record;
    painter->record.type = kWatermarkBitmap;
    SetBitmap(painter->record, Bitmap(4, 4));
    EXPECT_TRUE(painter->DrawBitmap());
    // DrawBitmap reports success although not a single byte was spooled: leaving an image out is
    // no failure for this back end.
    EXPECT_EQ(spooler.buffer->used, 0U);
    // The local printer is destroyed before the fixture, so the graphics object that uses it is
    // released here.
    graphics_.reset();
}

}  // namespace
