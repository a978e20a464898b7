// The stamp layer on the hand-made device context: a solid colour drawn
// while the layer is active with a target becomes the quarter-coverage
// screen, punched black in the first pass and filled in the second; pattern
// fills are drawn twice; the red-text dot screens are set up at 300 dpi.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_fixture.h"
#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/pclxl/brush_render.h"
#include "render/pclxl/text_output.h"

namespace {

using Numbers = std::vector<double>;

// Shares one red brush and the switches of the stamp layer among the tests. Tests change the
// device context in place and then inspect the decoded output, which grows with each drawing call;
// they therefore look at the last operator of a kind or subtract a count taken earlier.
class StampLayerTest : public BlitTest {
  protected:
    void SetUp() override {
        BlitTest::SetUp();
        // The red part sits in the high byte, 0xRRGGBB, which is why the tests expect {255, 0, 0}.
        red.iSolidColor = 0xFF0000;
    }
    // A per-sheet stamp in stamp mode; `target` is the stamp target.
    void StampLayer(DWORD target) {
        // Sets all three switches on each call, so a test may call it again in a loop. A target of
        // 0 leaves stamp mode on but gives the layer nothing to act for.
        pdev.jobSettings.stampA = 1;
        pdev.jobSettings.stampFlag1287 = target;
        pdev.escapes.stampMode = 1;
    }
    // The pointers lead into the stream's own operators, so the stream must outlive them. Callers
    // keep it in a local, or use only the size of the result.
    static std::vector<const pclxl_test::Operator*> All(const pclxl_test::Stream& s,
                                                        const std::string& name) {
        std::vector<const pclxl_test::Operator*> found;
        for (const auto& op : s.operators)
            if (op.Name() == name) found.push_back(&op);
        return found;
    }
    // Pattern rows are 8 one-bit pixels padded to 4 bytes, so the first byte of each group of four
    // is the whole row: 32 data bytes give 8 characters. A null operator or one without data gives
    // an empty string, which then fails the comparison.
    static std::string RowBytes(const pclxl_test::Operator* rows) {
        std::string first;
        if (rows == nullptr || !rows->data) return first;
        for (size_t r = 0; r + 4 <= rows->data->size(); r += 4) first += (*rows->data)[r];
        return first;
    }
    BRUSHOBJ red{};
};

TEST_F(StampLayerTest, ASolidColourIsPunchedBlackThenFilledThroughTheScreen) {
    StampLayer(1);
    const WORD copy = 0xF0F0;
    // The sign of the role picks the pass. 160 is 0xA0, pattern AND destination: black entries
    // clear, white ones leave the page alone. 250 is 0xFA, pattern OR destination: red lands on
    // the cleared dots and black changes nothing. Palette entry 0 belongs to cleared pixels, so
    // both passes touch the same dots.
    struct Pass {
        int role;
        double rop;
        Numbers palette;
    } passes[] = {{kRoleBrush, 160, {0, 0, 0, 255, 255, 255}},
                  {-kRoleBrush, 250, {255, 0, 0, 0, 0, 0}},
                  {-kRolePen, 250, {255, 0, 0, 0, 0, 0}}};
    // The pattern is 8 pixels wide, each PatternScale/1200 inch. With 600 for item 20 and a scale
    // of 4, the side is 8 x 600 x 4 / 1200 = 16.
    const double side = 8.0 * GetDeviceItemShort(&pdev, 20) * PatternScale(&pdev, true) / 1200;
    size_t seen = 0;
    for (const Pass& p : passes) {
        SCOPED_TRACE("role " + std::to_string(p.role));
        ASSERT_EQ(SetupBrush(&pdev, p.role, nullptr, &red, &copy), 1);
        const auto s = Decoded();
        const auto rops = All(s, "SetROP");
        ASSERT_FALSE(rops.empty());
        EXPECT_EQ(rops.back()->At(0x2C).value.numbers, Numbers{p.rop});
        const auto begins = All(s, "BeginRastPattern");
        // The decoded stream holds the earlier passes too, so the total must rise by exactly one
        // pattern a pass, and back() is the one just set up.
        ASSERT_EQ(begins.size(), ++seen);
        EXPECT_EQ(begins.back()->At(0x6C).value.numbers, Numbers{8});
        EXPECT_EQ(begins.back()->At(0x67).value.numbers, (Numbers{side, side}));
        EXPECT_EQ(All(s, "SetColorSpace").back()->At(0x06).value.numbers, p.palette);
        // Two cleared pixels a row: a quarter of the area.
        EXPECT_EQ(RowBytes(All(s, "ReadRastPattern").back()), "\xBB\xBB\xEE\xEE\xBB\xBB\xEE\xEE");
        // The pattern is opaque.
        EXPECT_EQ(All(s, "SetPaintTxMode").back()->At(0x2D).value.numbers, Numbers{0});
        const auto sources = All(s, p.role == -kRolePen ? "SetPenSource" : "SetBrushSource");
        ASSERT_FALSE(sources.empty());
        EXPECT_EQ(sources.back()->Find(0x0B), nullptr);  // no solid colour
    }
}

TEST_F(StampLayerTest, WithoutATargetOrOutsideStampModeTheColourStaysSolid) {
    const WORD copy = 0xF0F0;
    // Each variant takes away one of the two conditions, which shows that neither is enough alone.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "no target" : "stamp mode off");
        StampLayer(variant == 0 ? 0 : 1);
        // Has to follow StampLayer, which turns stamp mode on again.
        if (variant == 1) pdev.escapes.stampMode = 0;
        ASSERT_EQ(SetupBrush(&pdev, -kRoleBrush, nullptr, &red, &copy), 1);
        const auto s = Decoded();
        EXPECT_TRUE(All(s, "BeginRastPattern").empty());
        EXPECT_EQ(All(s, "SetBrushSource").back()->At(0x0B).value.numbers, (Numbers{255, 0, 0}));
    }
}

TEST_F(StampLayerTest, APatternFillIsDrawnAgainInTheStampPass) {
    const RECTL box{10, 20, 110, 220};
    // Runs without a target first, on the same device context; the red brush then gives one
    // rectangle, and two once a target is set.
    for (DWORD target : {0u, 1u}) {
        SCOPED_TRACE("target " + std::to_string(target));
        StampLayer(target);
        // Counts what earlier rounds drew, so the checks below see only the rectangles of this
        // call.
        const size_t before = All(Decoded(), "Rectangle").size();
        ASSERT_TRUE(Blit(nullptr, nullptr, box, 0xF0F0, &red));
        const auto s = Decoded();
        const auto rectangles = All(s, "Rectangle");
        ASSERT_EQ(rectangles.size() - before, target != 0 ? 2u : 1u);
        for (size_t i = before; i < rectangles.size(); ++i)
            EXPECT_EQ(rectangles[i]->At(0x42).value.numbers, (Numbers{10, 20, 110, 220}));
        const auto rops = All(s, "SetROP");
        // The last ROP tells the passes apart: 250 is the filling pass, 240 (0xF0) a plain pattern
        // copy.
        EXPECT_EQ(rops.back()->At(0x2C).value.numbers, Numbers{target != 0 ? 250.0 : 240.0});
    }
}

TEST_F(StampLayerTest, ATextBackgroundAndItsBarsAreScreenedInBothPasses) {
    FONTOBJ* font = PfRealiseDeviceFont(1, 1000, 100, 0);
    ASSERT_NE(font, nullptr);
    GLYPHPOS none[1] = {};
    WCHAR text[] = u"";
    // No glyphs, so the rectangles that appear come from the background and the bar alone.
    STROBJ s{0, SO_HORIZONTAL, 0, RECTL{10, 0, 70, 100}, none, text};
    RECTL opaque{10, 0, 70, 100};
    // An empty rectangle ends the list of bars; there is no count.
    RECTL bars[2] = {RECTL{10, 90, 70, 95}, RECTL{0, 0, 0, 0}};
    BRUSHOBJ white{};
    white.iSolidColor = 0xFFFFFF;
    POINTL origin{0, 0};
    for (DWORD target : {0u, 1u}) {
        SCOPED_TRACE("target " + std::to_string(target));
        StampLayer(target);
        const auto before = Decoded();
        const size_t rectanglesBefore = All(before, "Rectangle").size();
        const size_t patternsBefore = All(before, "BeginRastPattern").size();
        ASSERT_TRUE(RenderTextOut(&surface, &s, font, nullptr, bars, &opaque, &red, &white, &origin,
                                  0x0D0D));
        const auto after = Decoded();
        // ROP and rectangle of each fill, in order.
        std::vector<double> rops;
        // A value no ROP can have, so a rectangle drawn before any SetROP would show up in the
        // comparison.
        double rop = -1;
        size_t seen = 0;
        // Walks the stream from its start, because a fill may rely on a ROP set before this call.
        // The name is tested before the counter is raised, so seen counts rectangles only; with 2
        // earlier ones, the third is the first recorded.
        for (const auto& op : after.operators) {
            if (op.Name() == "SetROP") rop = op.At(0x2C).value.numbers[0];
            if (op.Name() == "Rectangle" && ++seen > rectanglesBefore) rops.push_back(rop);
        }
        if (target != 0) {
            // Each fill finishes both passes before the next starts, background first and then the
            // bar, and each pass sets up a pattern of its own: 2 fills x 2 passes = 4.
            EXPECT_EQ(rops, (std::vector<double>{160, 250, 160, 250}));
            EXPECT_EQ(All(after, "BeginRastPattern").size() - patternsBefore, 4u);
        } else {
            EXPECT_EQ(rops, (std::vector<double>{240, 240}));
            EXPECT_EQ(All(after, "BeginRastPattern").size(), patternsBefore);
        }
    }
    PfReleaseDeviceFont(font);
}

TEST_F(StampLayerTest, TheClipExemptionFollowsTheHeaderModeAndTheStampKind) {
    // In stamp mode the stamp kind decides; in header mode it does not, and the booklet switch
    // takes the exemption away. With both modes off there is none, even for a per-sheet stamp.
    struct Case {
        const char* what;
        DWORD stampMode, headerMode, stampA, switched;
        bool exempt;
    } cases[] = {
        {"per-sheet stamp", 1, 0, 1, 0, true},   {"per-page stamp", 1, 0, 0, 0, false},
        {"header of a sheet", 0, 1, 0, 0, true}, {"switched booklet header", 0, 1, 0, 1, false},
        {"no stamp drawing", 0, 0, 1, 0, false},
    };
    // Every switch is written for every case, so no case inherits a value from the one before.
    for (const Case& c : cases) {
        pdev.escapes.stampMode = c.stampMode;
        pdev.escapes.headerMode = c.headerMode;
        pdev.jobSettings.stampA = c.stampA;
        pdev.jobSettings.stampB = c.stampA == 0 ? 1 : 0;
        pdev.jobSettings.bookletHeaderFooterSwitched = c.switched;
        EXPECT_EQ(StampClipExempt(&pdev), c.exempt) << c.what;
    }
}

TEST_F(StampLayerTest, RedTextDotScreensAreTransparentAtThreeHundredDpi) {
    LOGFONTW lf{};
    // A negative height asks for the character height, not the cell height.
    lf.lfHeight = -100;
    const std::u16string face = u"DejaVu Sans";
    // Copies no terminator; the zeroed LOGFONTW already provides it.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    PfRealisedFont* font = PfRealiseFont(lf, identity);
    ASSERT_NE(font, nullptr);
    GLYPHPOS glyphs[1] = {{1, nullptr, {10, 90}}};
    WCHAR text[] = u"a";
    STROBJ s{1, SO_HORIZONTAL, 0, RECTL{10, 0, 70, 101}, glyphs, text};
    ASSERT_EQ(DrawRedTextMarking(&pdev, 1, 0xFF0000, &s, PfFontObject(font)), 0);
    PfReleaseFont(font);
    const auto stream = Decoded();
    const auto begins = All(stream, "BeginRastPattern");
    ASSERT_EQ(begins.size(), 1u);
    // 8 pattern pixels of 4/1200 inch.
    const double side = 8.0 * GetDeviceItemShort(&pdev, 20) * 4 / 1200;
    EXPECT_EQ(begins[0]->At(0x67).value.numbers, (Numbers{side, side}));
    // Bytes 0x77 and 0xDD clear two pixels each and 0xFF none, so 8 of 64 pixels are dots, an
    // eighth of the area.
    EXPECT_EQ(RowBytes(All(stream, "ReadRastPattern").back()), "\x77\xFF\xDD\xFF\x77\xFF\xDD\xFF");
    EXPECT_EQ(All(stream, "SetColorSpace").back()->At(0x06).value.numbers,
              (Numbers{255, 0, 0, 255, 255, 255}));
    // Transparent, unlike the stamp screen: the white pixels of the pattern leave the page under
    // them visible.
    EXPECT_EQ(All(stream, "SetPaintTxMode").back()->At(0x2D).value.numbers, Numbers{1});
    // The screen fills the background rectangle of the string, not the outline of the glyph.
    EXPECT_EQ(All(stream, "Rectangle").back()->At(0x42).value.numbers, (Numbers{10, 0, 70, 101}));
}

}  // namespace
