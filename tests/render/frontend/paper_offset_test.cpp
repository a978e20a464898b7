// The paper offset: the placement of the sheet-sized page that moves the
// drawing which follows by the offset, in the page turn the logical page
// lies in, and the stamp of an imposed sheet placed on the sheet itself and
// clipped to its half-sheet box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pclxl/encoder_fixture.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/render_hooks.h"
#include "render/pagecontrol/imposition.h"
#include "render/pclxl/placement_cache.h"

namespace {

using namespace Zqpf;

// A paper record in tenths of a millimetre, printable area centred.
PaperHead Paper(WORD width, WORD height, WORD offset) {
    PaperHead p;
    p.width = width;
    p.height = height;
    p.leftOffset = p.topOffset = offset;
    p.printableWidth = static_cast<WORD>(width - 2 * offset);
    p.printableHeight = static_cast<WORD>(height - 2 * offset);
    p.marginLeft = p.marginRight = p.marginTop = p.marginBottom = static_cast<SHORT>(offset);
    return p;
}

void OneUpLayout(PageLayout* l) {
    l->paper = l->output = Paper(2100, 2970, 42);  // A4
    l->nupCount = 1;
    l->gridColumns = l->gridRows = 1;
    l->zoomPercent = 100;
    l->scaleX = l->scaleY = 10000;
    l->resolutionX = l->resolutionY = 600;
}

struct Point {
    double x, y;
};
Point Apply(const PageTransform& t, double x, double y) {
    return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

class PaperOffsetTest : public EncoderTest {
  protected:
    void SetUp() override {
        EncoderTest::SetUp();
        OneUpLayout(&pdev.pageLayout);
        pdev.page.pageState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen |
                              kPageStateLogicalPageOpen | kPageStateDrawingStarted;
        pdev.jobSettings.nupCount = 1;
    }
    PageTransform Offset(LONG dx, LONG dy, DWORD turned) {
        PageTransform t;
        EXPECT_EQ(ComputeOffsetPlacement(&pdev, &t, dx, dy, turned), 0);
        return t;
    }
};

TEST_F(PaperOffsetTest, TheOffsetMovesThePagesOriginWhereverThePageLies) {
    // Without an offset the page's (0, 0) is the printable area's corner:
    // 42 tenths of a millimetre at 600 dpi.
    const double corner = 42 * 600 / 254.0;
    const Point origin = Apply(Offset(0, 0, 0), 0, 0);
    EXPECT_NEAR(origin.x, corner, 1);
    EXPECT_NEAR(origin.y, corner, 1);
    struct Case {
        const char* what;
        DWORD turned;
        BYTE halfTurn;
        LONG dx, dy;
    } cases[] = {
        {"bottom middle", 0, 0, 2234, 6734},
        {"beyond the printable offsets", 0, 0, -3000, 9000},
        {"turned a quarter", 1, 0, 3300, 4600},
        {"turned a half", 0, 3, 2234, 6734},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdev.pageLayout.halfTurnKind = c.halfTurn;
        const PageTransform base = Offset(0, 0, c.turned);
        const PageTransform moved = Offset(c.dx, c.dy, c.turned);
        // The page's axes are those of the placement without the offset,
        // and its (0, 0) is where that placement puts the offset.
        EXPECT_EQ(moved.a, base.a);
        EXPECT_EQ(moved.b, base.b);
        EXPECT_EQ(moved.c, base.c);
        EXPECT_EQ(moved.d, base.d);
        const Point want = Apply(base, c.dx, c.dy);
        const Point got = Apply(moved, 0, 0);
        EXPECT_NEAR(got.x, want.x, 0.5);
        EXPECT_NEAR(got.y, want.y, 0.5);
    }
    // The bottom middle of the upright page is on the sheet, near its foot.
    pdev.pageLayout.halfTurnKind = 0;
    const Point foot = Apply(Offset(2234, 6734, 0), 0, 0);
    EXPECT_NEAR(foot.x, corner + 2234, 1);
    EXPECT_NEAR(foot.y, corner + 6734, 1);
}

TEST_F(PaperOffsetTest, TheStampOfAnImposedSheetIsPlacedOnTheSheetAndClippedToItsHalf) {
    PageLayout& l = pdev.pageLayout;
    l.output = Paper(2970, 4200, 42);  // A3 for two A4 pages
    l.nupCount = 2;
    l.impositionNeeded = 1;
    pdev.jobSettings.booklet = 1;
    pdev.jobSettings.stampA = 1;
    pdev.escapes.stampMode = 1;
    const int32_t offset[2] = {0, 0};
    ASSERT_EQ(HandleSetPaperOffset(&pdev, sizeof offset, offset, 0, nullptr), 1);
    EXPECT_EQ(pdev.page.paperOffsetPlacing, 0u);
    ImposeRect area;
    float size[2] = {};
    ASSERT_EQ(ComputeFitTransform(600, &l.output, 42, 42, 0, 0, &area, size), 0);
    const auto s = Decoded();
    std::vector<std::string> clips;
    for (const auto& op : s.operators) {
        if (op.Name() == "SetClipRectangle") {
            const auto& box = op.At(0x42).value.numbers;
            ASSERT_EQ(box.size(), 4u);
            EXPECT_EQ(box[0], 0);
            EXPECT_EQ(box[1], 0);
            EXPECT_EQ(box[2], static_cast<LONG>(size[0]));
            EXPECT_EQ(box[3], static_cast<LONG>(size[1]));
        }
        if (op.Name().find("Clip") != std::string::npos) clips.push_back(op.Name());
    }
    // The half-sheet box, then the bare clip to the page after the offset's
    // own placement.
    EXPECT_EQ(clips,
              (std::vector<std::string>{"SetClipToPage", "SetClipRectangle", "SetClipToPage"}));
}

}  // namespace
