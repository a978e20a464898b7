/*
 * Calls the PCL XL state setters on a test pdev, decodes the bytes they produced and compares the
 * operators found with the calls made. The link between the two sides is pdev.stateCache: a setter
 * whose value matches the cache returns 0 and writes nothing, so a suppressed call shows up only
 * as a missing operator. The tests therefore repeat calls on purpose and depend on their order.
 * They also pin what makes the cache forget (a reset, a new colour space, a moved page origin) and
 * that refused or failed calls leave it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "encoder_fixture.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"

using namespace Zqpf;
using pclxl_test::Stream;

// Every enumerated setter takes its attribute's own type: a bare number, or
// the value of another attribute, does not compile.
static_assert(!std::is_invocable_v<decltype(&PxlSetFillMode), RenderPDEV*, int>);
static_assert(!std::is_invocable_v<decltype(&PxlSetFillMode), RenderPDEV*, PxlClipMode>);
static_assert(!std::is_invocable_v<decltype(&PxlSetLineCap), RenderPDEV*, int>);
static_assert(!std::is_invocable_v<decltype(&PxlSetLineCap), RenderPDEV*, PxlLineJoin>);
static_assert(!std::is_invocable_v<decltype(&PxlSetLineJoin), RenderPDEV*, int>);
static_assert(!std::is_invocable_v<decltype(&PxlSetPaintTxMode), RenderPDEV*, int>);
static_assert(!std::is_invocable_v<decltype(&PxlSetSourceTxMode), RenderPDEV*, DWORD>);
static_assert(!std::is_invocable_v<decltype(&PxlSetRop), RenderPDEV*, int>);
static_assert(!std::is_invocable_v<decltype(&PxlSetRop), RenderPDEV*, PxlTxMode>);
// is_invocable_v is false for a wrong argument count too, so this list has to follow the
// function's signature for the check to keep its meaning.
static_assert(
    !std::is_invocable_v<decltype(&PxlBeginPage), RenderPDEV*, int, WORD, WORD, float, float>);

namespace {

// Gives each test a cache that has just been reset, so the first call for a piece of state has
// nothing to match and has to be written.
class GraphicsStateTest : public EncoderTest {
  protected:
    void SetUp() override {
        EncoderTest::SetUp();
        // Comes after the base set-up, so that nothing done there is left in the cache when a test
        // starts.
        ResetPclXlStateCache(&pdev);
    }

    // Decoding covers the whole output since the start of the test, not just what was added since
    // the last call.
    std::vector<std::string> Names() { return Decoded().Names(); }

    // An operator that was not sent has no entry at all, rather than a zero, so a caller that may
    // meet one must use find instead of at.
    static std::map<std::string, int> Count(const Stream& s) {
        std::map<std::string, int> counts;
        for (const auto& name : s.Names()) ++counts[name];
        return counts;
    }
};

// Nine calls leave five operators. Pen and brush are cached apart: the null pen does not touch the
// gray brush, and the null brush after it is still sent.
TEST_F(GraphicsStateTest, SourcesAfterResetAreSentOnceThenSuppressed) {
    // The cached RGB is 0, 0, 0 after a reset, but the kind is unknown.
    ASSERT_EQ(PxlSetBrushRgb(&pdev, 0, 0, 0), 0);
    ASSERT_EQ(PxlSetBrushRgb(&pdev, 0, 0, 0), 0);
    ASSERT_EQ(PxlSetBrushGray(&pdev, 128), 0);
    ASSERT_EQ(PxlSetBrushGray(&pdev, 128), 0);
    ASSERT_EQ(PxlSetPenNull(&pdev), 0);
    ASSERT_EQ(PxlSetPenNull(&pdev), 0);
    ASSERT_EQ(PxlSetBrushNull(&pdev), 0);
    // Only the low 8 bits of a level count.
    ASSERT_EQ(PxlSetPenGray(&pdev, 0x180), 0);
    // 0x180 is 384, whose low byte is 0x80, or 128, so this call matches the level just cached.
    ASSERT_EQ(PxlSetPenGray(&pdev, 0x80), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(),
              (std::vector<std::string>{"SetBrushSource", "SetBrushSource", "SetPenSource",
                                        "SetBrushSource", "SetPenSource"}));
    // The ids follow the calls made: 0x0B holds the three RGB levels and 0x09 the gray level,
    // while 0x05 and 0x04 mark the null pen and null brush by being present.
    EXPECT_EQ(s.operators[0].At(0x0B).value.numbers, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(s.operators[1].At(0x09).value.numbers, (std::vector<double>{128}));
    EXPECT_NE(s.operators[2].Find(0x05), nullptr);
    EXPECT_NE(s.operators[3].Find(0x04), nullptr);
    EXPECT_EQ(s.operators[4].At(0x09).value.numbers, (std::vector<double>{128}));
}

// The per-page reset forgets every line and drawing state: the second page
// sends each again, or it would print with the printer's own (hairlines).
TEST_F(GraphicsStateTest, EveryStateIsSentAgainAfterTheReset) {
    const WORD dash[] = {4, 2};
    // A failing ASSERT inside the lambda leaves only the lambda, so the test goes on and the
    // counts below then fail as well.
    auto page = [&] {
        ASSERT_EQ(PxlSetPenWidth(&pdev, 5), 0);
        ASSERT_EQ(PxlSetLineCap(&pdev, PxlLineCap::Butt), 0);
        ASSERT_EQ(PxlSetLineJoin(&pdev, PxlLineJoin::Miter), 0);
        ASSERT_EQ(PxlSetMiterLimit(&pdev, 10), 0);
        ASSERT_EQ(PxlSetFillMode(&pdev, PxlFillMode::NonZeroWinding), 0);
        ASSERT_EQ(PxlSetLineDash(&pdev, 2, dash, 0), 0);
        ASSERT_EQ(PxlSetPaintTxMode(&pdev, PxlTxMode::Opaque), 0);
        ASSERT_EQ(PxlSetSourceTxMode(&pdev, PxlTxMode::Opaque), 0);
        ASSERT_EQ(PxlSetRop(&pdev, PxlRop3{0xF0}), 0);
    };
    page();
    page();  // the same again: all cached
    ResetPclXlStateCache(&pdev);
    page();
    // Two of each are expected: one from the first page, none from its repeat and one after the
    // reset.
    const auto counts = Count(Decoded());
    for (const char* name :
         {"SetPenWidth", "SetLineCap", "SetLineJoin", "SetMiterLimit", "SetFillMode", "SetLineDash",
          "SetPaintTxMode", "SetSourceTxMode", "SetROP"}) {
        const auto it = counts.find(name);
        // Using find reports a missing operator as 0 with its name, where at would throw and hide
        // the remaining names.
        EXPECT_EQ(it == counts.end() ? 0 : it->second, 2) << name;
    }
}

TEST_F(GraphicsStateTest, ColourSpaceChangeForgetsPenAndBrush) {
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
    ASSERT_EQ(PxlSetBrushRgb(&pdev, 10, 20, 30), 0);
    // Setting the space already in force is no change, so the brush stays cached and the next call
    // is suppressed too.
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
    ASSERT_EQ(PxlSetBrushRgb(&pdev, 10, 20, 30), 0);
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceGray), 0);
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
    // The colour equals the last one sent, so only the two space changes before it can cause this
    // brush to be written again.
    ASSERT_EQ(PxlSetBrushRgb(&pdev, 10, 20, 30), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SetColorSpace", "SetBrushSource", "SetColorSpace",
                                                 "SetColorSpace", "SetBrushSource"}));
}

TEST_F(GraphicsStateTest, PalettesArePaddedToTheirTableAndCached) {
    const BYTE gray[3] = {0, 128, 255};
    // Six bytes are two RGB colours, while in gray each byte is an entry of its own.
    std::vector<BYTE> rgb(6, 7);
    // One byte over 256 RGB entries, as 256 * 3 = 768. Its first 257 bytes serve below as a gray
    // palette that is one entry too long.
    std::vector<BYTE> tooLong(769, 1);
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceGray, kPxlPalette8, 3, gray), 0);
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceGray, kPxlPalette8, 3, gray), 0);
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceRgb, kPxlPalette8, 6, rgb.data()), 0);
    // Refused before anything is written; the cache keeps the RGB palette.
    EXPECT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceRgb, kPxlPalette8, 769, tooLong.data()),
              -1);
    EXPECT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceGray, kPxlPalette8, 257, tooLong.data()),
              -1);
    // Matches the RGB palette sent before the two refusals, so nothing is written. A refusal that
    // had touched the cache would add a seventh operator.
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceRgb, kPxlPalette8, 6, rgb.data()), 0);
    // A plain colour space after a palette is sent: the palette must go.
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
    // An empty palette goes out padded and is never taken as cached.
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceRgb, kPxlPalette8, 0, nullptr), 0);
    ASSERT_EQ(PxlSetColorSpacePalette(&pdev, kPxlColorSpaceRgb, kPxlPalette8, 0, nullptr), 0);
    ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
    const Stream s = Decoded();
    // The six are the gray palette, the RGB palette, the plain space, the two empty palettes and
    // the plain space again.
    ASSERT_EQ(s.Names(), std::vector<std::string>(6, "SetColorSpace"));
    // The padded length depends on the space and the input: the empty RGB palette grows to 6
    // bytes, the 6 RGB bytes stay as they are and the 3 gray bytes grow to 16.
    EXPECT_EQ(s.operators[3].At(0x06).value.numbers.size(), 6u);
    EXPECT_EQ(s.operators[5].Find(0x06), nullptr);
    const auto& grayData = s.operators[0].At(0x06).value.numbers;
    ASSERT_EQ(grayData.size(), 16u);
    EXPECT_EQ(grayData[1], 128);
    // The padding after the three given bytes is zero, so the added entries have a fixed value
    // instead of stray memory.
    EXPECT_TRUE(std::all_of(grayData.begin() + 3, grayData.end(), [](double v) { return v == 0; }));
    EXPECT_EQ(s.operators[0].At(0x02).value.numbers, (std::vector<double>{2}));  // e8Bit
    EXPECT_EQ(s.operators[1].At(0x06).value.numbers.size(), 6u);
    EXPECT_EQ(s.operators[2].Find(0x06), nullptr);
}

TEST_F(GraphicsStateTest, DashesUpToTwentyEntriesAreCached) {
    std::vector<WORD> twenty(20, 3), twentyOne(21, 3);
    // More than the printer takes: refused, nothing written.
    EXPECT_EQ(PxlSetLineDash(&pdev, 21, twentyOne.data(), 0), -1);
    ASSERT_EQ(PxlSetLineDash(&pdev, 20, twenty.data(), 0), 0);
    ASSERT_EQ(PxlSetLineDash(&pdev, 20, twenty.data(), 0), 0);
    // The same dashes with another offset are a different state, so the offset has to be part of
    // the comparison.
    ASSERT_EQ(PxlSetLineDash(&pdev, 20, twenty.data(), 5), 0);
    ASSERT_EQ(PxlSetLineSolid(&pdev), 0);
    ASSERT_EQ(PxlSetLineSolid(&pdev), 0);
    // A dash needs at least one entry. A solid line has a call of its own, which goes out as
    // SetLineDash with attribute 0x4E.
    EXPECT_EQ(PxlSetLineDash(&pdev, 0, twenty.data(), 0), -1);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(), std::vector<std::string>(3, "SetLineDash"));
    EXPECT_EQ(s.operators[0].At(0x4A).value.numbers.size(), 20u);
    // An offset of zero is left out of the operator; the offset of 5 in the next one is written as
    // attribute 0x43.
    EXPECT_EQ(s.operators[0].Find(0x43), nullptr);
    EXPECT_EQ(s.operators[1].At(0x43).value.numbers, (std::vector<double>{5}));
    EXPECT_NE(s.operators[2].Find(0x4E), nullptr);
}

TEST_F(GraphicsStateTest, ClipFollowsTheCacheAndPageTransforms) {
    ASSERT_EQ(PxlSetClipToPage(&pdev), 0);  // kind unknown after a reset
    ASSERT_EQ(PxlSetClipToPage(&pdev), 0);
    ASSERT_EQ(PxlSetClipRectangle(&pdev, 10, 20, 300, 400), 0);
    ASSERT_EQ(PxlSetClipRectangle(&pdev, 10, 20, 300, 400), 0);
    // The cached rectangle was in the coordinates of the old transform.
    ASSERT_EQ(PxlSetPageOrigin(&pdev, 5, 5), 0);
    // The same numbers now mean another area of the page, so a cache hit here would leave the clip
    // in the wrong place.
    ASSERT_EQ(PxlSetClipRectangle(&pdev, 10, 20, 300, 400), 0);
    ASSERT_EQ(PxlSetClipReplace(&pdev), 0);
    // Sent both times: this clip comes from the current path, which may have changed although the
    // call looks the same.
    ASSERT_EQ(PxlSetClipReplace(&pdev), 0);
    ASSERT_EQ(PxlSetClipModeEvenOdd(&pdev), 0);
    // The clip mode is a plain value, so its repeat is suppressed, unlike the replace above.
    ASSERT_EQ(PxlSetClipModeEvenOdd(&pdev), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(),
              (std::vector<std::string>{"SetClipToPage", "SetClipRectangle", "SetPageOrigin",
                                        "SetClipRectangle", "SetClipReplace", "SetClipReplace",
                                        "SetClipMode"}));
    EXPECT_EQ(s.operators[1].At(0x42).value.numbers, (std::vector<double>{10, 20, 300, 400}));
    EXPECT_EQ(s.operators[1].At(0x53).value.numbers, (std::vector<double>{0}));
}

TEST_F(GraphicsStateTest, WideClipRectangleGoesOutInsideAPointFrame) {
    // Both x values lie outside the signed 16-bit range of -32768 to 32767, and the width of 80000
    // exceeds even an unsigned 16-bit number.
    ASSERT_EQ(PxlSetClipRectangle(&pdev, -40000, 0, 40000, 10), 0);
    const Stream s = Decoded();
    // A local copy, so that the begin and end iterators below belong to the same vector.
    const auto names = s.Names();
    ASSERT_NE(std::find(names.begin(), names.end(), "SetClipRectangle"), names.end());
    // The origin operators at both ends show the frame being opened and then undone, so that later
    // drawing uses the page's own coordinates again.
    EXPECT_EQ(names.front(), "SetPageOrigin");
    EXPECT_EQ(names.back(), "SetPageOrigin");
    // The frame's page operators do not disturb the rectangle just recorded.
    EXPECT_EQ(pdev.stateCache.clipKind, kClipKindRectangle);
    ASSERT_EQ(PxlSetClipRectangle(&pdev, -40000, 0, 40000, 10), 0);
    // Decoding starts from the beginning again, so an equal operator count means the repeated wide
    // rectangle was taken from the cache.
    EXPECT_EQ(Decoded().operators.size(), s.operators.size());
}

TEST_F(GraphicsStateTest, PatternsAreComparedByColourSpacePaletteAndData) {
    // Direct 8-bit gray takes one byte a pixel, so 24 x 8 pixels fill exactly 192 bytes, and a pad
    // multiple of 1 adds nothing to the rows.
    std::vector<BYTE> data(192, 0x55);
    PxlRasterPattern p;
    p.colorSpace = kPxlColorSpaceGray;
    p.colorMapping = kPxlDirectPixel;
    p.colorDepth = kPxlDepth8;
    p.sourceWidth = 24;
    p.sourceHeight = 8;
    p.destinationWidth = 8;
    p.destinationHeight = 8;
    p.dataLength = 192;
    p.data = data.data();
    p.padMultiple = 1;
    // This origin reaches the stream with the first brush, which is how the last check tells that
    // it was the first call that was written.
    p.originX = 3;
    ASSERT_EQ(PxlSetBrushPattern(&pdev, p), 0);
    p.originX = 0;  // not compared
    ASSERT_EQ(PxlSetBrushPattern(&pdev, p), 0);
    // The pen's pattern is its own.
    ASSERT_EQ(PxlSetPenPattern(&pdev, p), 0);
    // 192 bytes are still matched on a repeat, but 193 are not: the two equal calls below are both
    // sent. The sizes become 1 x 193 to keep agreeing with the length.
    std::vector<BYTE> longData(193, 0x55);
    p.data = longData.data();
    p.dataLength = 193;
    p.sourceWidth = 1;
    p.sourceHeight = 193;
    ASSERT_EQ(PxlSetBrushPattern(&pdev, p), 0);
    ASSERT_EQ(PxlSetBrushPattern(&pdev, p), 0);
    const Stream s = Decoded();
    const auto counts = Count(s);
    // One for the first brush, one for the pen and two for the long pattern. The colour space is
    // sent once, since the four patterns share it.
    EXPECT_EQ(counts.at("BeginRastPattern"), 4);
    EXPECT_EQ(counts.at("SetBrushSource"), 3);
    EXPECT_EQ(counts.at("SetPenSource"), 1);
    EXPECT_EQ(counts.at("SetColorSpace"), 1);
    ASSERT_GE(s.operators.size(), 5u);
    const auto& read = s.operators[2];
    ASSERT_EQ(read.Name(), "ReadRastPattern");
    ASSERT_TRUE(read.data.has_value());
    EXPECT_EQ(read.data->size(), 192u);
    EXPECT_EQ(read.At(0x6E).value.numbers, (std::vector<double>{1}));
    EXPECT_EQ(s.operators[4].At(0x0C).value.numbers, (std::vector<double>{3, 0}));
}

TEST_F(GraphicsStateTest, ByteAndWordValuesCompareTheirLowBits) {
    ASSERT_EQ(PxlSetRop(&pdev, PxlRop3::PatternCopy), 0);
    ASSERT_EQ(PxlSetRop(&pdev, PxlRop3::PatternCopy), 0);
    // 0x10005 keeps only its low 16 bits, which are 5, so the next call with 5 is already cached.
    ASSERT_EQ(PxlSetPenWidth(&pdev, 0x10005), 0);
    ASSERT_EQ(PxlSetPenWidth(&pdev, 5), 0);
    ASSERT_EQ(PxlSetMiterLimit(&pdev, 10), 0);
    ASSERT_EQ(PxlSetMiterLimit(&pdev, 10), 0);
    ASSERT_EQ(PxlSetFillMode(&pdev, PxlFillMode::EvenOdd), 0);
    ASSERT_EQ(PxlSetPaintTxMode(&pdev, PxlTxMode::Opaque), 0);
    ASSERT_EQ(PxlSetSourceTxMode(&pdev, PxlTxMode::Opaque), 0);
    // Paint and source modes are cached separately: setting the source mode in between must not
    // make the paint mode go out again.
    ASSERT_EQ(PxlSetPaintTxMode(&pdev, PxlTxMode::Opaque), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(),
              (std::vector<std::string>{"SetROP", "SetPenWidth", "SetMiterLimit", "SetFillMode",
                                        "SetPaintTxMode", "SetSourceTxMode"}));
    EXPECT_EQ(s.operators[0].At(0x2C).value.numbers, (std::vector<double>{0xF0}));
    EXPECT_EQ(s.operators[1].At(0x4B).value.numbers, (std::vector<double>{5}));
}

TEST_F(GraphicsStateTest, FontIsSentUntilTheCharacterStateIsKnown) {
    const BYTE name[] = "Courier         ";
    ASSERT_EQ(PxlSetFont(&pdev, 16, name, 12.0f, 277), 0);
    // Sent although nothing changed, because the character state is still unknown after the reset.
    ASSERT_EQ(PxlSetFont(&pdev, 16, name, 12.0f, 277), 0);
    pdev.stateCache.charStateUnknown = 0;  // a Text went out completely
    ASSERT_EQ(PxlSetFont(&pdev, 16, name, 12.0f, 277), 0);
    // A new size alone is enough to send the font. With the two calls before the flag was cleared,
    // that makes three.
    ASSERT_EQ(PxlSetFont(&pdev, 16, name, 14.0f, 277), 0);
    std::vector<BYTE> longName(98, 'A');
    // A name of 98 bytes is refused with nothing written, so the count below stays at three.
    EXPECT_EQ(PxlSetFont(&pdev, 98, longName.data(), 14.0f, 277), -1);
    EXPECT_EQ(Names(), std::vector<std::string>(3, "SetFont"));
}

TEST_F(GraphicsStateTest, AFailedWriteLeavesTheCacheAsItWas) {
    // With the output closed the write fails. The cache may be updated only after a successful
    // write, or a later call would be suppressed for a state the printer never received.
    pdev.output->mode = kOutputClosed;
    EXPECT_EQ(PxlSetBrushGray(&pdev, 9), -1);
    EXPECT_EQ(PxlSetLineCap(&pdev, PxlLineCap::Round), -1);
    EXPECT_EQ(pdev.stateCache.brush.kind, kSourceKindUnknown);
    EXPECT_EQ(pdev.stateCache.lineCap, kPxlUnknownByte);
    EXPECT_EQ(PxlSetBrushGray(nullptr, 9), -1);
}

// A page of many shapes drawn with the same pen and brush sets each piece
// of state once.
TEST_F(GraphicsStateTest, ManyShapesWithOnePenAndBrushSetTheStateOnce) {
    constexpr int kShapes = 50;
    for (int i = 0; i < kShapes; ++i) {
        ASSERT_EQ(PxlSetColorSpace(&pdev, kPxlColorSpaceRgb), 0);
        ASSERT_EQ(PxlSetRop(&pdev, PxlRopOf(0xFC)), 0);
        ASSERT_EQ(PxlSetPaintTxMode(&pdev, PxlTxMode::Opaque), 0);
        ASSERT_EQ(PxlSetSourceTxMode(&pdev, PxlTxMode::Opaque), 0);
        ASSERT_EQ(PxlSetClipToPage(&pdev), 0);
        ASSERT_EQ(PxlSetPenRgb(&pdev, 0, 0, 255), 0);
        ASSERT_EQ(PxlSetPenWidth(&pdev, 4), 0);
        ASSERT_EQ(PxlSetLineCap(&pdev, PxlLineCap::Round), 0);
        ASSERT_EQ(PxlSetLineJoin(&pdev, PxlLineJoin::Round), 0);
        ASSERT_EQ(PxlSetMiterLimit(&pdev, 10), 0);
        // Goes out as SetLineDash, the name under which it is counted below.
        ASSERT_EQ(PxlSetLineSolid(&pdev), 0);
        ASSERT_EQ(PxlSetBrushRgb(&pdev, 255, 0, 0), 0);
        ASSERT_EQ(PxlSetFillMode(&pdev, PxlFillMode::EvenOdd), 0);
        // Only the position changes, from x 0 to 8 for the first shape to 490 to 498 for the last,
        // so no shape gives a reason to resend state.
        ASSERT_EQ(PxlRectangle(&pdev, POINTL{10 * i, 10}, POINTL{10 * i + 8, 90}), 0);
    }
    const auto counts = Count(Decoded());
    EXPECT_EQ(counts.at("Rectangle"), kShapes);
    for (const char* op :
         {"SetColorSpace", "SetROP", "SetPaintTxMode", "SetSourceTxMode", "SetClipToPage",
          "SetPenSource", "SetPenWidth", "SetLineCap", "SetLineJoin", "SetMiterLimit",
          "SetLineDash", "SetBrushSource", "SetFillMode"})
        EXPECT_EQ(counts.at(op), 1) << op;
    int total = 0;
    for (const auto& [name, n] : counts) total += n;
    // 50 rectangles and 13 state operators make 63. The total also catches operators not named
    // above, such as an extra path or cursor operator per shape.
    EXPECT_EQ(total, kShapes + 13);
}

}  // namespace
