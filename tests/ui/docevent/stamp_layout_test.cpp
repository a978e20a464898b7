/*
 * Checks where stamps land on a page, first as pure geometry and then through the drawing code.
 * The layout tests turn an area, a box, an angle and a position code into a StampLayout, then ask
 * GetStampPoint where points of a given copy fall. The watermark tests add an offset scaled from
 * printer settings, which header and footer items ignore. The TextStampTest cases draw on a
 * recording canvas with a recording render side, and compare the paper offsets sent with the
 * coordinates drawn. A layout must be filled by LayoutStamp before points or frame shapes are
 * taken from it.
 */
#include "ui/docevent/stamp_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "stamp_support.h"
#include "ui/docevent/ps_watermark_support.h"

using namespace Zqpf;
using stamptest::Page;
using stamptest::RecordingCanvas;
using stamptest::StampRender;

namespace {

// A4 with the margins the offsets are scaled from: horizontal extent
// (206000 - 2 * 4000) / 100 = 1980, vertical (293000 - 2 * 4000) / 100 = 2850.
class OffsetSettings {
  public:
    // Supplies every value that the offset calculation needs, so a test can remove a single one
    // and know what caused the failure.
    OffsetSettings() {
        m.devmodeOptions["PaperSize"] = "A4";
        m.devmodeOptions["Orientation"] = "Portrait";
        // The first value gives the vertical extent and the third the horizontal one: 293000 leads
        // to 2850 and 206000 to 1980.
        m.SetOptionAttribute("PaperSize", "A4", "ImageableArea",
                             {"293000", "4000", "206000", "4000"});
        m.AddFeature("wmHorizontal", {}, "99");
        m.AddFeature("wmVertical", {}, "285");
        // Both sizes matter: the settings lookup is expected to be given their sum as the length
        // of the devmode.
        devmode.dmSize = sizeof(DEVMODEW);
        devmode.dmDriverExtra = 12;
    }
    // The context points into this object, so it must not outlive it.
    StampContext Watermark() { return StampContext{&m, &devmode, false}; }
    pswmtest::PsManager m;
    DEVMODEW devmode{};
};

// Finds the upright bounds of the turned W by H box by mapping its four corners through copy 0.
// ASSERT_EQ needs a void function and leaves only this helper, which is why the results come back
// through references.
void Corners(const StampLayout& l, float W, float H, float& minX, float& minY, float& maxX,
             float& maxY) {
    minX = minY = 1e9f;
    maxX = maxY = -1e9f;
    for (StampPoint p : {StampPoint{0, 0}, StampPoint{W, 0}, StampPoint{W, H}, StampPoint{0, H}}) {
        StampPoint out;
        ASSERT_EQ(GetStampPoint(l, p, 0, out), 0);
        minX = std::min(minX, out.x);
        minY = std::min(minY, out.y);
        maxX = std::max(maxX, out.x);
        maxY = std::max(maxY, out.y);
    }
}

}  // namespace

TEST(StampLayoutTest, HeaderFooterAtBottomCentre) {
    StampLayout l;
    const StampContext hf{nullptr, nullptr, true};
    // 0x0203 means centred across and at the bottom: (4800 - 400) / 2 = 2200 and 6600 - 50 = 6550.
    // Columns and rows stay 0 for a positioned stamp, although one copy is reported.
    EXPECT_EQ(LayoutStamp(hf, {4800, 6600}, {400, 50}, 0, kStampFrameNone, 0x0203, l), 1u);
    EXPECT_FLOAT_EQ(l.originX, 2200);
    EXPECT_FLOAT_EQ(l.originY, 6550);
    EXPECT_EQ(l.columns, 0);
    EXPECT_EQ(l.rows, 0);
}

TEST(StampLayoutTest, TurnedBoxLiesInItsBoundingBoxAtEveryQuadrant) {
    const float W = 400, H = 50;
    const StampContext hf{nullptr, nullptr, true};
    // One or more angles per quadrant, the exact quarter turns, and two values outside 0 to 359
    // that must be accepted as well.
    for (int angle : {0, 30, 45, 90, 120, 180, 200, 270, 300, 359, -45, 405}) {
        SCOPED_TRACE(angle);
        StampLayout placed;
        StampLayout tiled;
        // The same box is laid out twice: placed at the top left, its bounds must start at 0, and
        // tiled, its step must equal the width and height of those bounds.
        LayoutStamp(hf, {4800, 6600}, {W, H}, angle, kStampFrameNone, 0x0101, placed);
        LayoutStamp(hf, {4800, 6600}, {W, H}, angle, kStampFrameNone, kStampTiled, tiled);
        float minX, minY, maxX, maxY;
        Corners(placed, W, H, minX, minY, maxX, maxY);
        EXPECT_NEAR(minX, 0, 0.05);
        EXPECT_NEAR(minY, 0, 0.05);
        EXPECT_NEAR(maxX, tiled.stepX, 0.05);
        EXPECT_NEAR(maxY, tiled.stepY, 0.05);
    }
    StampLayout l;
    LayoutStamp(hf, {4800, 6600}, {W, H}, 45, kStampFrameNone, kStampTiled, l);
    // At 45 degrees both sides of the bounds are (400 + 50) * 0.7071 = 318.2. The text rises to
    // the right, so its origin lies 400 * 0.7071 = 282.8 below the top.
    EXPECT_NEAR(l.stepX, (W + H) * 0.7071, 0.1);
    EXPECT_NEAR(l.stepY, (W + H) * 0.7071, 0.1);
    EXPECT_NEAR(l.originX, 0, 1e-3);
    EXPECT_NEAR(l.originY, W * 0.7071, 0.05);
}

TEST(StampLayoutTest, CircleTurnsAboutItsCentreAndKeepsItsSize) {
    const StampContext hf{nullptr, nullptr, true};
    for (int angle : {0, 33, 90, 210, 330}) {
        SCOPED_TRACE(angle);
        StampLayout l;
        LayoutStamp(hf, {1000, 1000}, {300, 300}, angle, kStampFrameCircle, kStampTiled, l);
        // A circle covers the same space at every angle, so the step stays 300. A square box
        // turned by 33 degrees would need about 415.
        EXPECT_FLOAT_EQ(l.stepX, 300);
        EXPECT_FLOAT_EQ(l.stepY, 300);
        StampPoint centre;
        ASSERT_EQ(GetStampPoint(l, {150, 150}, 0, centre), 0);
        EXPECT_NEAR(centre.x, 150, 1e-2);
        EXPECT_NEAR(centre.y, 150, 1e-2);
    }
}

TEST(StampLayoutTest, TiledCounts) {
    const StampContext hf{nullptr, nullptr, true};
    // Counts are rounded up so that the area is covered: 4800 / 1000 gives 5 columns and 6600 /
    // 1000 gives 7 rows, 35 copies. The last case shows that columns and rows stop at 0xFFFF each,
    // and that the number of copies has its own limit.
    struct Case {
        StampSize area, box;
        uint16_t columns, rows;
        DWORD copies;
    } cases[] = {
        {{4800, 6600}, {1000, 1000}, 5, 7, 35},
        {{4000, 6000}, {1000, 1000}, 4, 6, 24},  // whole boxes only
        {{500, 500}, {1000, 2000}, 1, 1, 1},     // larger than the area
        {{4800, 6600}, {0, 1000}, 1, 7, 7},      // a box of no width: one column
        {{0, 0}, {0, 0}, 0, 0, 0},               // nothing to cover
        {{1e9f, 1e9f}, {0.001f, 0.001f}, 0xFFFF, 0xFFFF, kMaxStampCopies},
    };
    for (const Case& c : cases) {
        StampLayout l;
        EXPECT_EQ(LayoutStamp(hf, c.area, c.box, 0, kStampFrameNone, kStampTiled, l), c.copies);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
    }
}

TEST(StampLayoutTest, TiledCopiesRunRowByRowAndEndAtTheLast) {
    StampLayout l;
    const StampContext hf{nullptr, nullptr, true};
    // 2500 / 1000 rounds up to 3 columns and 1500 / 1000 to 2 rows, so the valid copies are 0 to
    // 5.
    ASSERT_EQ(LayoutStamp(hf, {2500, 1500}, {1000, 1000}, 0, kStampFrameNone, kStampTiled, l), 6u);
    StampPoint p;
    ASSERT_EQ(GetStampPoint(l, {10, 20}, 1, p), 0);
    EXPECT_FLOAT_EQ(p.x, 1010);
    EXPECT_FLOAT_EQ(p.y, 20);
    // Copy 3 is the first of the second row: 3 % 3 = 0 columns across and 3 / 3 = 1 row down.
    ASSERT_EQ(GetStampPoint(l, {10, 20}, 3, p), 0);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 1020);
    // Copy 6 is one past the end; the marker shows that a refused request writes no point.
    StampPoint untouched{-7, -7};
    EXPECT_EQ(GetStampPoint(l, {10, 20}, 6, untouched), -1);
    EXPECT_FLOAT_EQ(untouched.x, -7);
}

TEST(StampLayoutTest, FrameShapes) {
    StampLayout l;
    const StampContext hf{nullptr, nullptr, true};
    LayoutStamp(hf, {1000, 1000}, {200, 100}, 0, kStampFrameRectangle, 0x0101, l);
    StampFrameShape s;
    // A pen of width 4 is centred on its line, so the shape is drawn in by 2 on each side to keep
    // the stroke inside the 200 by 100 box.
    ASSERT_TRUE(GetFrameShape(l, kStampFrameRectangle, {200, 100}, 4, 0, s));
    EXPECT_EQ(s.corners[0].x, 2);
    EXPECT_EQ(s.corners[0].y, 2);
    EXPECT_EQ(s.corners[2].x, 198);
    EXPECT_EQ(s.corners[2].y, 98);
    ASSERT_TRUE(GetFrameShape(l, kStampFrameCircle, {200, 100}, 4, 0, s));
    EXPECT_EQ(s.ellipse.left, 2);
    EXPECT_EQ(s.ellipse.top, 2);
    EXPECT_EQ(s.ellipse.right, 198);
    EXPECT_EQ(s.ellipse.bottom, 98);
    EXPECT_FALSE(GetFrameShape(l, kStampFrameNone, {200, 100}, 4, 0, s));
}

// A turned text stays inside its circle frame: both ends of a 45-degree
// text, and its corners, lie within the upright ellipse drawn around it.
TEST(StampLayoutTest, ACircleFrameHoldsItsTurnedText) {
    const StampContext hf{nullptr, nullptr, true};
    for (int angle : {0, 30, 45, 90, 135, 300}) {
        SCOPED_TRACE(angle);
        StampLayout l;
        LayoutStamp(hf, {1000, 1000}, {600, 60}, angle, kStampFrameCircle, 0x0101, l);
        StampFrameShape s;
        // Pen width 0 takes nothing off the ellipse, so its bounds can be compared with the text
        // directly.
        ASSERT_TRUE(GetFrameShape(l, kStampFrameCircle, {600, 60}, 0, 0, s));
        const double cx = (s.ellipse.left + s.ellipse.right) / 2.0;
        const double cy = (s.ellipse.top + s.ellipse.bottom) / 2.0;
        const double rx = (s.ellipse.right - s.ellipse.left) / 2.0;
        const double ry = (s.ellipse.bottom - s.ellipse.top) / 2.0;
        // These are the middles of the four sides of the text box; the first two are the ends of
        // the text line.
        for (const StampPoint corner :
             {StampPoint{0, 30}, StampPoint{600, 30}, StampPoint{300, 0}, StampPoint{300, 60}}) {
            StampPoint p;
            ASSERT_EQ(GetStampPoint(l, corner, 0, p), 0);
            // Distances are divided by the radii, so a point is inside the ellipse when the
            // squares add up to at most 1. The extra 0.02 allows for the ellipse having
            // whole-number bounds.
            const double dx = (p.x - cx) / rx, dy = (p.y - cy) / ry;
            EXPECT_LE(dx * dx + dy * dy, 1.02) << corner.x << "," << corner.y;
        }
    }
}

TEST(StampLayoutTest, StampAreaOfSurfaceOrPaper) {
    // The surface and paper sizes differ so that the result shows which rectangle the flag
    // selected: true takes the surface, false the paper.
    PageInfoRecord p = Page(4800, 6600, 5000, 7000);
    p.surfaceRect[0] = 100;  // a surface given right to left still has its width
    StampSize a;
    EXPECT_TRUE(GetStampArea(p, true, a));
    EXPECT_FLOAT_EQ(a.cx, 4700);
    EXPECT_TRUE(GetStampArea(p, false, a));
    EXPECT_FLOAT_EQ(a.cx, 5000);
    EXPECT_FLOAT_EQ(a.cy, 7000);
}

TEST(StampLayoutTest, WatermarkOffsetScalesToTheArea) {
    OffsetSettings s;
    StampPoint o;
    ASSERT_TRUE(GetWatermarkOffset(s.Watermark(), {4800, 6600}, o));
    EXPECT_FLOAT_EQ(o.x, 240);  // 99 * 4800 / 1980
    EXPECT_FLOAT_EQ(o.y, 660);  // 285 * 6600 / 2850
    EXPECT_EQ(s.m.lastDevmodeSize, sizeof(DEVMODEW) + 12);
    // Landscape takes the vertical extent across.
    s.m.devmodeOptions["Orientation"] = "Landscape";
    // The paper size is unchanged and only the extents swap: x becomes 99 * 4800 / 2850 = 166.7
    // and y becomes 285 * 6600 / 1980 = 950.
    ASSERT_TRUE(GetWatermarkOffset(s.Watermark(), {4800, 6600}, o));
    EXPECT_NEAR(o.x, 99 * 4800 / 2850.0, 1e-3);
    EXPECT_NEAR(o.y, 285 * 6600 / 1980.0, 1e-3);

    // Positioned: right of centre by the offset, up by the vertical one.
    StampLayout l;
    s.m.devmodeOptions["Orientation"] = "Portrait";
    // 0x0202 centres both ways, at 2200 and 3275. The vertical offset is subtracted because y
    // grows downwards on the page.
    LayoutStamp(s.Watermark(), {4800, 6600}, {400, 50}, 0, kStampFrameNone, 0x0202, l);
    EXPECT_FLOAT_EQ(l.originX, 2200 + 240);
    EXPECT_FLOAT_EQ(l.originY, 3275 - 660);
    // Header/footer items never take it.
    StampContext hf = s.Watermark();
    // Only this flag changes, so the settings are still present and would give an offset if they
    // were asked for.
    hf.headerFooter = true;
    LayoutStamp(hf, {4800, 6600}, {400, 50}, 0, kStampFrameNone, 0x0202, l);
    EXPECT_FLOAT_EQ(l.originX, 2200);
    EXPECT_FLOAT_EQ(l.originY, 3275);
}

TEST(StampLayoutTest, WatermarkOffsetFailsOnEveryMissingValue) {
    // Each entry spoils one thing in otherwise complete settings.
    const std::vector<std::function<void(OffsetSettings&)>> breaks = {
        [](OffsetSettings& s) { s.m.devmodeOptions.erase("PaperSize"); },
        [](OffsetSettings& s) { s.m.devmodeOptions["PaperSize"] = ""; },
        [](OffsetSettings& s) { s.m.devmodeOptions["PaperSize"] = "A5"; },
        [](OffsetSettings& s) {
            // Three values instead of the four that the area needs.
            s.m.SetOptionAttribute("PaperSize", "A4", "ImageableArea", {"1", "2", "3"});
        },
        [](OffsetSettings& s) { s.m.devmodeOptions.erase("Orientation"); },
        [](OffsetSettings& s) { s.m.Forget("wmHorizontal"); },
        [](OffsetSettings& s) { s.m.Forget("wmVertical"); },
        // Margins as wide as the paper: no extent to scale by.
        [](OffsetSettings& s) {
            // 8000 - 2 * 4000 = 0, and this extent would be the divisor of the scaling.
            s.m.SetOptionAttribute("PaperSize", "A4", "ImageableArea",
                                   {"8000", "4000", "8000", "4000"});
        },
    };
    for (size_t i = 0; i < breaks.size(); ++i) {
        SCOPED_TRACE(i);
        // Built anew for each entry, so no earlier damage carries over.
        OffsetSettings s;
        breaks[i](s);
        // Starting from 5 shows that a failure sets the offset to zero instead of leaving the
        // caller's values.
        StampPoint o{5, 5};
        EXPECT_FALSE(GetWatermarkOffset(s.Watermark(), {4800, 6600}, o));
        EXPECT_FLOAT_EQ(o.x, 0);
        EXPECT_FLOAT_EQ(o.y, 0);
        StampLayout l;
        // A missing offset does not stop the stamp: it is still laid out, at the plain centre.
        LayoutStamp(s.Watermark(), {4800, 6600}, {400, 50}, 0, kStampFrameNone, 0x0202, l);
        EXPECT_FLOAT_EQ(l.originX, 2200);
    }
}

TEST(StampLayoutTest, ImageableAreaAsOneText) {
    OffsetSettings s;
    // One string with four numbers separated by spaces must give the same offset as four separate
    // strings.
    s.m.SetOptionAttribute("PaperSize", "A4", "ImageableArea", {"293000 4000 206000 4000"});
    StampPoint o;
    ASSERT_TRUE(GetWatermarkOffset(s.Watermark(), {4800, 6600}, o));
    EXPECT_FLOAT_EQ(o.x, 240);
}

TEST(TextStampTest, PositionedItemIsMovedByThePaperOffset) {
    StampRender render;
    RecordingCanvas canvas(render.dc());
    LOGFONTW font{};
    font.lfHeight = -50;
    const StampContext hf{nullptr, nullptr, true};
    // The surface is only 100 by 100, so 2200 and 6550 can come only from the paper size of 4800
    // by 6600. The canvas measures the text as 400 by 50.
    ASSERT_TRUE(DrawTextStamp(hf, canvas, Page(100, 100, 4800, 6600), 0x0203, font, u"Page 3",
                              RGB(1, 2, 3), kStampFrameNone, false));
    ASSERT_EQ(render.calls.size(), 1u);
    const stamptest::Sent& sent = render.calls[0];
    EXPECT_EQ(sent.code, GWLESC_SETPAPEROFFSET);
    // Two 32-bit integers, x and then y.
    EXPECT_EQ(sent.input.size(), 8u);
    EXPECT_EQ(sent.outputSize, 0);
    EXPECT_EQ(sent.First(), 2200);
    EXPECT_EQ(sent.Second(), 6550);
    ASSERT_EQ(canvas.items.size(), 1u);
    // The render side moves the page by the offset, so the text itself is drawn at the origin;
    // adding the position here too would shift it twice.
    EXPECT_EQ(canvas.items[0].x, 0);
    EXPECT_EQ(canvas.items[0].y, 0);
    EXPECT_EQ(canvas.items[0].text, u"Page 3");
    EXPECT_EQ(canvas.measured, u"Page 3");
    EXPECT_EQ(canvas.textColour, RGB(1, 2, 3));
    // The created font is put back and deleted, the state restored.
    EXPECT_EQ(canvas.deleted, 1);
    // 7 is the value that the canvas returned from SaveState.
    EXPECT_EQ(canvas.restored, std::vector<int>{7});
}

TEST(TextStampTest, SheetModeSendsNothingAndDrawsInPlace) {
    StampRender render;
    RecordingCanvas canvas(render.dc());
    // In sheet mode no offset is sent, so the drawing coordinates carry the position and also the
    // window origin: 2200 - 30 and 6550 - 40.
    canvas.windowOrigin = POINT{-30, -40};
    LOGFONTW font{};
    const StampContext hf{nullptr, nullptr, true};
    // The paper is 1 by 1 here, so the result must come from the surface size.
    DrawTextStamp(hf, canvas, Page(4800, 6600, 1, 1), 0x0203, font, u"x", 0, kStampFrameNone, true);
    EXPECT_TRUE(render.calls.empty());
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].x, 2200 - 30);
    EXPECT_EQ(canvas.items[0].y, 6550 - 40);
}

TEST(TextStampTest, ItalicWidensTheBox) {
    StampRender render;
    RecordingCanvas canvas(render.dc());
    // The slant adds height times the tangent of 15 degrees: 400 + 26.8 = 426.8, and a
    // right-aligned box then starts at 4373.2.
    canvas.textSize = SIZE{400, 100};
    LOGFONTW font{};
    font.lfItalic = 1;
    const StampContext hf{nullptr, nullptr, true};
    DrawTextStamp(hf, canvas, Page(4800, 6600, 1, 1), 0x0301, font, u"x", 0, kStampFrameNone, true);
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].x, 4373);  // 4800 - (400 + 100 * 0.2679492), cut
}

TEST(TextStampTest, TiledFramedStampSendsEachCopysOffset) {
    StampRender render;
    RecordingCanvas canvas(render.dc());
    canvas.textSize = SIZE{1000, 500};
    LOGFONTW font{};
    font.lfHeight = -100;
    font.lfWeight = 700;
    const StampContext wm{nullptr, nullptr, false};
    // Pen 100 * 0.07 + 0.5 = 7; box (1000 * 1.2 + 7, 500 * 1.2 + 7) = (1207, 607).
    DrawTextStamp(wm, canvas, Page(1, 1, 2500, 1300), kStampTiled, font, u"DRAFT", RGB(9, 9, 9),
                  kStampFrameRectangle, false);
    EXPECT_EQ(canvas.penWidth, 7);
    EXPECT_EQ(canvas.penColour, RGB(9, 9, 9));
    const auto offsets = render.Of(GWLESC_SETPAPEROFFSET);
    // 2500 / 1207 and 1300 / 607 both lie just above 2 and round up to 3.
    ASSERT_EQ(offsets.size(), 9u);  // 3 columns, 3 rows
    EXPECT_EQ(offsets[0].First(), 0);
    EXPECT_EQ(offsets[1].First(), 1207);
    EXPECT_EQ(offsets[1].Second(), 0);
    // Copy 4 is the middle one: second row, second column, one step each way.
    EXPECT_EQ(offsets[4].First(), 1207);
    EXPECT_EQ(offsets[4].Second(), 607);
    // Every copy is drawn where the first one is; the render side moves it.
    std::vector<stamptest::Drawn> texts, frames;
    // Texts and frames share one list, so they are split by kind to compare the copies with each
    // other.
    for (const auto& d : canvas.items) (d.what == "text" ? texts : frames).push_back(d);
    ASSERT_EQ(texts.size(), 9u);
    ASSERT_EQ(frames.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(texts[i].x, texts[0].x);
        EXPECT_EQ(texts[i].y, texts[0].y);
        EXPECT_EQ(frames[i].points[0].x, frames[0].points[0].x);
    }
    EXPECT_EQ(texts[0].x, 103);  // (1207 - 1000) / 2, cut
    // (607 - 500) / 2 = 53.5, cut to 53.
    EXPECT_EQ(texts[0].y, 53);
    EXPECT_EQ(frames[0].what, "polygon");
    // Half the pen width, 3.5, is taken off each side and the results are cut: 3.5 gives 3 and
    // 1207 - 3.5 gives 1203.
    EXPECT_EQ(frames[0].points[0].x, 3);
    EXPECT_EQ(frames[0].points[2].x, 1203);
    // Three for nine copies, so the drawing objects are shared by all copies and released once.
    EXPECT_EQ(canvas.deleted, 3);
}

TEST(TextStampTest, PositionedCircleFrameFollowsItsText) {
    StampRender render;
    RecordingCanvas canvas(render.dc());
    canvas.textSize = SIZE{300, 400};
    LOGFONTW font{};
    font.lfHeight = -100;
    const StampContext hf{nullptr, nullptr, true};
    DrawTextStamp(hf, canvas, Page(1, 1, 5000, 5000), 0x0101, font, u"x", 0, kStampFrameCircle,
                  false);
    // d = 500 + 2 * 6; text at (56, 6); the offset moves both text and frame.
    ASSERT_EQ(render.calls.size(), 1u);
    // The circle is 500 + 12 = 512 across, which centres the text at (512 - 300) / 2 = 106 and
    // (512 - 400) / 2 = 56.
    EXPECT_EQ(render.calls[0].First(), 106);
    EXPECT_EQ(render.calls[0].Second(), 56);
    ASSERT_EQ(canvas.items.size(), 2u);
    EXPECT_EQ(canvas.items[0].x, 0);
    EXPECT_EQ(canvas.items[1].what, "ellipse");
    // The offset will move the frame by 106 as well, so that amount is taken off beforehand: -103
    // and 403 end up at 3 and 509.
    EXPECT_EQ(canvas.items[1].points[0].x, 3 - 106);
    EXPECT_EQ(canvas.items[1].points[1].x, 509 - 106);
}

TEST(TextStampTest, PlatformDeviceContextDrawsTheText) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTW font{};
    font.lfHeight = -20;
    const StampContext hf{nullptr, nullptr, true};
    // Sheet mode needs no paper offset, so a plain memory device context without a receiver is
    // enough.
    EXPECT_TRUE(DrawTextStamp(hf, dc, Page(1000, 1000, 1000, 1000), 0x0101, font, u"AB", 0,
                              kStampFrameRectangle, true));
    const auto drawn = PfGetDrawnItems(dc);
    EXPECT_GE(drawn.size(), 2u);  // the text and its frame
    DeleteDC(dc);
}
