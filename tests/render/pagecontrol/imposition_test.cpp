#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/imposition.h"

using namespace Zqpf;

namespace {

// A4 at 600 dpi with a 5 mm unprintable border, its own output paper.
PageLayout A4Layout() {
    PageLayout l;
    PaperHead p;
    p.id = 9;
    p.width = 2100;
    p.height = 2970;
    p.printableWidth = 2000;
    p.printableHeight = 2870;
    p.leftOffset = 50;
    p.topOffset = 50;
    p.marginLeft = 50;
    p.marginRight = 50;
    p.marginTop = 50;
    p.marginBottom = 50;
    l.paper = p;
    l.output = p;
    l.zoomPercent = 100;
    l.scaleX = 10000;
    l.scaleY = 10000;
    l.nupCount = 1;
    l.gridColumns = 1;
    l.gridRows = 1;
    l.resolutionX = 600;
    l.resolutionY = 600;
    return l;
}

// The layout of an N-up grid as the job set-up makes it.
PageLayout NupLayout(WORD count, DWORD order) {
    PageLayout l = A4Layout();
    l.nupCount = count;
    l.nupOrder = order;
    l.cellsTurned = (count == 2 || count == 8 || count == 32) ? 1 : 0;
    switch (count) {
        case 2:
            l.gridColumns = 1, l.gridRows = 2;
            break;
        case 4:
            l.gridColumns = 2, l.gridRows = 2;
            break;
        case 8:
            l.gridColumns = 2, l.gridRows = 4;
            break;
        case 9:
            l.gridColumns = 3, l.gridRows = 3;
            break;
        case 16:
            l.gridColumns = 4, l.gridRows = 4;
            break;
        case 32:
            l.gridColumns = 4, l.gridRows = 8;
            break;
        default:
            break;
    }
    l.sheetLandscape = l.documentLandscape ^ l.cellsTurned;
    return l;
}

struct Point {
    float x, y;
};

Point Map(const PageTransform& t, float x, float y) {
    return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

constexpr float kPx = 600.0f / 254.0f;  // device pixels per tenth of a millimetre
const float kOffset = 50 * kPx;
const float kPrintableW = 2000 * kPx;
const float kPrintableH = 2870 * kPx;
const float kSheetH = 2970 * kPx;

TEST(ImpositionTest, OneUpPutsTheSurfaceOriginOnThePrintableCorner) {
    const PageLayout l = A4Layout();
    ImpositionPageState state;
    PageTransform t;
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 0, 0), 0);
    const Point origin = Map(t, 0, 0);
    const Point far = Map(t, kPrintableW, kPrintableH);
    EXPECT_NEAR(origin.x, kOffset, 0.01);
    EXPECT_NEAR(origin.y, kOffset, 0.01);
    EXPECT_NEAR(far.x - origin.x, kPrintableW, 0.05);
    EXPECT_NEAR(far.y - origin.y, kPrintableH, 0.05);
}

TEST(ImpositionTest, IndexAndSideAreHeldToTheirRange) {
    const PageLayout l = NupLayout(32, 3);
    ImpositionPageState state;
    PageTransform t;
    EXPECT_EQ(ComputeImposition(&state, &t, &l, 31, 1), 0);
    PageTransform untouched;
    untouched.a = 7.0f;
    PageTransform kept = untouched;
    EXPECT_EQ(ComputeImposition(&state, &kept, &l, 32, 0), -1);
    EXPECT_EQ(ComputeImposition(&state, &kept, &l, 0, 2), -1);
    EXPECT_EQ(ComputeImposition(&state, &kept, &l, 0, -1), -1);
    EXPECT_EQ(ComputeImposition(&state, &kept, nullptr, 0, 0), -1);
    EXPECT_EQ(kept.a, 7.0f);
}

// Zero sizes, zero resolutions and zero scales give no transform at all
// rather than an infinite or empty one.
TEST(ImpositionTest, DegenerateLayoutsAreRefused) {
    ImpositionPageState state;
    struct Case {
        const char* name;
        void (*spoil)(PageLayout&);
    } cases[] = {
        {"zero printable page",
         [](PageLayout& l) { l.paper.printableWidth = l.paper.printableHeight = 0; }},
        {"zero resolution", [](PageLayout& l) { l.resolutionX = l.resolutionY = 0; }},
        {"zoom 0 %",
         [](PageLayout& l) {
             l.zoomOn = 1;
             l.zoomPercent = 0;
         }},
        {"fixed scale 0",
         [](PageLayout& l) {
             l.fixedScale = 1;
             l.scaleX = 0;
         }},
    };
    for (const auto& c : cases) {
        PageLayout l = NupLayout(4, 3);
        c.spoil(l);
        PageTransform t;
        t.tx = 3.0f;
        EXPECT_EQ(ComputeImposition(&state, &t, &l, 1, 0), -1) << c.name;
        EXPECT_EQ(t.tx, 3.0f) << c.name;
    }
    // A zero grid is read as one cell, not divided by.
    PageLayout l = A4Layout();
    l.gridColumns = l.gridRows = 0;
    l.nupCount = 0;
    PageTransform t;
    EXPECT_EQ(ComputeImposition(&state, &t, &l, 0, 0), 0);
    EXPECT_TRUE(IsFiniteTransform(t));
}

TEST(ImpositionTest, FourUpOrderThreeFillsRowsFromTheTopLeft) {
    const PageLayout l = NupLayout(4, 3);
    ImpositionPageState state;
    const float halfW = kPrintableW / 2;
    const float halfH = kPrintableH / 2;
    const Point expected[4] = {{kOffset, kOffset},
                               {kOffset + halfW, kOffset},
                               {kOffset, kOffset + halfH},
                               {kOffset + halfW, kOffset + halfH}};
    for (WORD i = 0; i < 4; ++i) {
        PageTransform t;
        ASSERT_EQ(ComputeImposition(&state, &t, &l, i, 0), 0);
        const Point o = Map(t, 0, 0);
        EXPECT_NEAR(o.x, expected[i].x, 0.05) << i;
        EXPECT_NEAR(o.y, expected[i].y, 0.05) << i;
        // Half size both ways: the page fits the cell exactly.
        EXPECT_NEAR(t.a, 0.5f, 1e-6) << i;
        EXPECT_NEAR(t.d, 0.5f, 1e-6) << i;
        EXPECT_EQ(t.b, 0.0f);
        EXPECT_EQ(t.c, 0.0f);

        LONG cell[4] = {};
        ASSERT_EQ(ComputeCellRectangle(cell, &state, &l, i, 0), 0);
        EXPECT_NEAR(cell[0], expected[i].x, 1.0) << i;
        EXPECT_NEAR(cell[1], expected[i].y, 1.0) << i;
        EXPECT_NEAR(cell[2] - cell[0], halfW, 1.0) << i;
        EXPECT_NEAR(cell[3] - cell[1], halfH, 1.0) << i;
    }
}

TEST(ImpositionTest, FourUpColumnOrderFillsDownFirst) {
    const PageLayout l = NupLayout(4, 4);
    ImpositionPageState state;
    PageTransform t;
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 1, 0), 0);
    const Point o = Map(t, 0, 0);
    EXPECT_NEAR(o.x, kOffset, 0.05);
    EXPECT_NEAR(o.y, kOffset + kPrintableH / 2, 0.05);
}

TEST(ImpositionTest, TwoUpTurnsThePageAQuarterIntoHalfCells) {
    const PageLayout l = NupLayout(2, 0);
    ImpositionPageState state;
    PageTransform first, second;
    ASSERT_EQ(ComputeImposition(&state, &first, &l, 0, 0), 0);
    ASSERT_EQ(ComputeImposition(&state, &second, &l, 1, 0), 0);
    // A quarter turn: no axis-aligned part.
    EXPECT_EQ(first.a, 0.0f);
    EXPECT_EQ(first.d, 0.0f);
    // Scaled by the cell fit: the long side of the page into the sheet's
    // width, the short side into half its height.
    const float f = std::fmin(kPrintableW / kPrintableH, (kPrintableH / 2) / kPrintableW);
    EXPECT_NEAR(std::fabs(first.b), f, 1e-5);
    EXPECT_NEAR(std::fabs(first.c), f, 1e-5);
    // The whole page lies inside one half of the sheet, the two pages in
    // different halves.
    for (const PageTransform* t : {&first, &second}) {
        const Point a = Map(*t, 0, 0);
        const Point b = Map(*t, kPrintableW, kPrintableH);
        const float top = std::fmin(a.y, b.y);
        const float bottom = std::fmax(a.y, b.y);
        const bool upper = t == &first;
        const float mid = kOffset + kPrintableH / 2;
        if (upper) {
            EXPECT_GE(top, kOffset - 0.1f);
            EXPECT_LE(bottom, mid + 0.1f);
        } else {
            EXPECT_GE(top, mid - 0.1f);
            EXPECT_LE(bottom, kOffset + kPrintableH + 0.1f);
        }
        EXPECT_GE(std::fmin(a.x, b.x), kOffset - 0.1f);
        EXPECT_LE(std::fmax(a.x, b.x), kOffset + kPrintableW + 0.1f);
    }
}

TEST(ImpositionTest, AlignmentCentresAndMirrorsOnBackSides) {
    // A2: the page is smaller than its cell (zoom 50 % on one-up).
    PageLayout l = A4Layout();
    l.zoomOn = 1;
    l.zoomPercent = 50;
    l.alignment = 4;
    ImpositionPageState state;
    PageTransform t;
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 0, 0), 0);
    const Point o = Map(t, 0, 0);
    EXPECT_NEAR(o.x, kOffset + kPrintableW / 4, 0.05);
    EXPECT_NEAR(o.y, kOffset + kPrintableH / 4, 0.05);

    // Alignment 1 pushes the page to the right on the front; on the back of
    // a two-sided sheet of kind 2 it becomes alignment 0 (left).
    l.alignment = 1;
    l.duplexKind = 2;
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 0, 0), 0);
    EXPECT_NEAR(Map(t, 0, 0).x, kOffset + kPrintableW / 2, 0.05);
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 0, 1), 0);
    EXPECT_NEAR(Map(t, 0, 0).x, kOffset, 0.05);
    EXPECT_EQ(AlignmentForSheetSide(1, 0, 1), 0u);
    EXPECT_EQ(AlignmentForSheetSide(1, 1, 0), 3u);
    EXPECT_EQ(AlignmentForSheetSide(2, 0, 9), 4u);
}

TEST(ImpositionTest, BindingMarginShiftsTheAreaAndMirrorsOnTheBack) {
    PageLayout l = A4Layout();
    l.zoomOn = 1;  // keep the page at its size
    l.bindingEdge = 1;
    l.duplexKind = 2;
    l.frontBindingMargin = 250;
    l.backBindingMargin = 250;
    ImpositionPageState state;
    PageTransform front, back;
    ASSERT_EQ(ComputeImposition(&state, &front, &l, 0, 0), 0);
    ASSERT_EQ(ComputeImposition(&state, &back, &l, 0, 1), 0);
    EXPECT_NEAR(Map(front, 0, 0).x, 250 * kPx, 0.05);
    // On the back the margin lies on the right edge: the area moves left.
    EXPECT_NEAR(Map(back, kPrintableW, 0).x, (2100 - 250) * kPx, 0.05);
}

TEST(ImpositionTest, HalfTurnTurnsThePageAboutItsCentre) {
    PageLayout l = A4Layout();
    l.halfTurnKind = 3;
    ImpositionPageState state;
    PageTransform t;
    ASSERT_EQ(ComputeImposition(&state, &t, &l, 0, 0), 0);
    EXPECT_NEAR(t.a, -1.0f, 1e-6);
    EXPECT_NEAR(t.d, -1.0f, 1e-6);
    const Point o = Map(t, 0, 0);
    EXPECT_NEAR(o.x, kOffset + kPrintableW, 0.05);
    EXPECT_NEAR(o.y, kOffset + kPrintableH, 0.05);
}

TEST(ImpositionTest, ResolutionZeroLeavesConvertedLengthsAsTheyWere) {
    PageLayout l = A4Layout();
    float v = 12.5f;
    ASSERT_EQ(ScaleToDeviceUnits(&l, &v, 254, 1), 0);
    EXPECT_FLOAT_EQ(v, 600.0f);
    l.resolutionX = 0;
    v = 12.5f;
    EXPECT_EQ(ScaleToDeviceUnits(&l, &v, 254, 1), 0);
    EXPECT_FLOAT_EQ(v, 12.5f);
    EXPECT_EQ(ScaleToDeviceUnitsInt(&l, 254, 2), 600);
    EXPECT_EQ(ScaleToDeviceUnitsInt(nullptr, 254, 2), 0);
}

TEST(ImpositionTest, TransformArithmetic) {
    PageTransform x;
    x.a = 2, x.tx = 3;
    PageTransform y;
    y.b = 1, y.c = -1, y.a = 0, y.d = 0, y.ty = 5;
    PageTransform xy;
    ASSERT_EQ(MultiplyPlacementTransforms(&xy, &x, &y), 0);
    // (1, 0) -> x -> (5, 0) -> y -> (0, 10)
    const Point p = Map(xy, 1, 0);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    PageTransform m;
    ASSERT_EQ(PreTranslateTransform(&m, 0, 100), 0);
    ASSERT_EQ(PreMirrorTransformY(&m), 0);
    EXPECT_FLOAT_EQ(Map(m, 0, 30).y, 70.0f);
    PageLayout l = A4Layout();
    PageTransform turned;
    ASSERT_EQ(TurnPlacementInBox(&l, nullptr, &turned, &m, 254, 254), 0);
    EXPECT_FLOAT_EQ(Map(turned, 0, 100).x, 600.0f);
}

TEST(ImpositionTest, FitTransformRefusesAPaperWithoutArea) {
    PaperHead p;
    ImposeRect area;
    float size[2] = {};
    EXPECT_EQ(ComputeFitTransform(600, &p, 0, 0, 0, 0, &area, size), -1);
    p.printableWidth = 2000;
    p.printableHeight = 2870;
    EXPECT_EQ(ComputeFitTransform(0, &p, 0, 0, 0, 0, &area, size), -1);
    ASSERT_EQ(ComputeFitTransform(254, &p, 0, 0, 0, 0, &area, size), 0);
    // Half the sheet, the page's long side along the sheet's short side.
    EXPECT_NEAR(area.x1 - area.x0, 1435.0f / std::fmin(2000.0f / 2870.0f, 1435.0f / 2000.0f), 0.5);
}

// N-up inside a booklet: the cells lie in half of the output sheet and the
// placement is the geometric part alone (the replay frames it).
TEST(ImpositionTest, NupInsideABookletFillsHalfTheSheet) {
    PageLayout l = NupLayout(2, 0);
    l.impositionNeeded = 1;
    ImpositionPageState state;
    LayoutDescription d;
    ASSERT_EQ(DescribePageLayout(&state, &d, &l), 0);
    // The area has the shape of half the sheet (turned), in the scale of
    // the page.
    EXPECT_NEAR((d.sheet.x1 - d.sheet.x0) / (d.sheet.y1 - d.sheet.y0),
                (kPrintableH / 2) / kPrintableW, 1e-4);
    PageTransform first, second;
    ASSERT_EQ(ComputeImposition(&state, &first, &l, 0, 0), 0);
    ASSERT_EQ(ComputeImposition(&state, &second, &l, 1, 0), 0);
    EXPECT_TRUE(IsFiniteTransform(first));
    EXPECT_FALSE(first.tx == second.tx && first.ty == second.ty);
    // The alignment of a booklet side follows the pages already ended.
    l.alignment = 1;
    state.logicalPagesEnded = 2;  // one side of two pages done: an odd side
    ASSERT_EQ(DescribePageLayout(&state, &d, &l), 0);
    EXPECT_EQ(d.alignment, AlignmentForSheetSide(1, l.sheetLandscape, 1));
}

// ---- Booklet order ----------------------------------------------------------

TEST(BookletOrderTest, SectionsSplitTheSheetsEvenly) {
    EXPECT_EQ(SplitBookletSections(10, 0, 2, nullptr, 0), 2);
    BookletSection s[2];
    ASSERT_EQ(SplitBookletSections(10, 0, 2, s, 2), 2);
    EXPECT_EQ(s[0].first, 0);
    EXPECT_EQ(s[0].last, 7);
    EXPECT_EQ(s[1].first, 8);
    EXPECT_EQ(s[1].last, 9);
    ASSERT_EQ(SplitBookletSections(10, 1, 2, s, 2), 2);
    EXPECT_EQ(s[0].first, 8);
    EXPECT_EQ(s[1].last, 7);
    // Nothing to divide by, an array too small, more pages than 16 bits.
    EXPECT_EQ(SplitBookletSections(0, 0, 2, s, 2), 0);
    EXPECT_EQ(SplitBookletSections(10, 0, 0, s, 2), 0);
    EXPECT_EQ(SplitBookletSections(100, 0, 1, s, 2), -1);
    EXPECT_EQ(SplitBookletSections(70000, 0, 1, nullptr, 0), -1);
    EXPECT_EQ(SplitBookletSections(65536, 0, 1000000, nullptr, 0), 1);
}

TEST(BookletOrderTest, SidesAndSlots) {
    EXPECT_EQ(CountBookletSides(0, 7, 0), 4);
    EXPECT_EQ(CountBookletSides(0, 7, 1), 5);
    EXPECT_EQ(CountBookletSides(8, 9, 0), 2);
    EXPECT_EQ(CountBookletSides(9, 8, 0), 0);
    const int outsideIn[4][2] = {{0, 7}, {6, 1}, {2, 5}, {4, 3}};
    const int insideOut[4][2] = {{4, 3}, {2, 5}, {6, 1}, {0, 7}};
    for (int side = 0; side < 4; ++side) {
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(BookletPageAt(0, 7, side, 2, slot, 1, 0), outsideIn[side][slot]);
            EXPECT_EQ(BookletPageAt(0, 7, side, 2, slot, 0, 0), insideOut[side][slot]);
        }
    }
    // Six pages on two sheets: two slots stay blank.
    int blanks = 0;
    for (int side = 0; side < 4; ++side)
        for (int slot = 0; slot < 2; ++slot)
            blanks += BookletPageAt(0, 5, side, 2, slot, 1, 0) == kBookletBlankSlot;
    EXPECT_EQ(blanks, 2);
    EXPECT_EQ(BookletPageAt(0, 7, 9, 2, 0, 1, 0), kBookletBlankSlot);
}

TEST(BookletOrderTest, HalfTransformsPlaceBothHalvesOnTheSheet) {
    BookletHalfGeometry g;
    // An A4 page on each half of an A3 sheet (device units, 1:1).
    g.pageWidth = 2100;
    g.pageHeight = 2970;
    g.page = ImposeRect{50, 2920, 2050, 50};
    g.sheetWidth = 2970;
    g.sheetHeight = 4200;
    g.sheet = ImposeRect{50, 4150, 2920, 50};
    g.sectionCount = 1;
    PageTransform left, right;
    g.half = 0;
    ASSERT_EQ(ComputeBookletHalfTransform(&left, &g), 0);
    g.half = 1;
    ASSERT_EQ(ComputeBookletHalfTransform(&right, &g), 0);
    EXPECT_TRUE(IsFiniteTransform(left));
    EXPECT_TRUE(IsFiniteTransform(right));
    EXPECT_FALSE(left.tx == right.tx && left.ty == right.ty);
    // A sheet without area is refused for a sectioned booklet.
    g.sectionCount = 2;
    g.centreMarginFit = 1;
    g.sheet = ImposeRect{};
    EXPECT_EQ(ComputeBookletHalfTransform(&left, &g), -1);
}

// ---- Special placements -------------------------------------------------------

TEST(SpecialPlacementTest, WholeSheetAndOffsetPlacementsOnTheRecord) {
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    pdev.pageLayout = NupLayout(4, 3);
    PageTransform t;
    ASSERT_EQ(ComputeWholeSheetPlacement(&pdev, &t), 0);
    EXPECT_TRUE(IsFiniteTransform(t));
    ASSERT_EQ(ComputeOutputPaperPlacement(&pdev, &t, 0), 0);
    EXPECT_TRUE(IsFiniteTransform(t));
    ASSERT_EQ(ComputeOffsetPlacement(&pdev, &t, 600, 0, 0), 0);
    EXPECT_TRUE(IsFiniteTransform(t));
    // Offsets far beyond the paper are held to the 16-bit offsets.
    ASSERT_EQ(ComputeOffsetPlacement(&pdev, &t, 0x7FFFFFFF, -0x7FFFFFFF, 0), 0);
    EXPECT_TRUE(IsFiniteTransform(t));
    pdev.pageLayout.resolutionX = 0;
    EXPECT_EQ(ComputeOffsetPlacement(&pdev, &t, 600, 0, 0), -1);
    EXPECT_EQ(ComputeWholeSheetPlacement(nullptr, &t), -1);
}

}  // namespace
