// The graphics engine stand-in on its own: engine bitmaps and what the
// fallbacks draw on them, clip and path enumeration, and bad input.
#include <gtest/gtest.h>

#include <vector>

#include "engine_internal.h"
#include "platform/gdi_print.h"
#include "platform/winddi.h"

namespace {

// An engine bitmap, locked for the test's life.
struct Bitmap {
    // Owned by this object. The surface pointer below is the locked view of the same bitmap and is
    // valid only between the lock and the unlock.
    HBITMAP handle = nullptr;
    SURFOBJ* so = nullptr;
    // A scan line length of 0 leaves the engine to work out the padded length, and the null
    // pointer makes it allocate the pixels. Without BMF_TOPDOWN the rows are stored bottom-up.
    Bitmap(LONG w, LONG h, ULONG format = BMF_24BPP, FLONG flags = 0) {
        handle = EngCreateBitmap(SIZEL{w, h}, 0, format, flags, nullptr);
        so = EngLockSurface(reinterpret_cast<HSURF>(handle));
    }
    // Undoes the constructor in reverse order: the lock is given back before the surface it
    // belongs to is deleted.
    ~Bitmap() {
        EngUnlockSurface(so);
        EngDeleteSurface(reinterpret_cast<HSURF>(handle));
    }
    // Right and bottom are exclusive, so this rectangle covers exactly the whole bitmap. The value
    // is a raw pixel in the bitmap's own format.
    void Fill(ULONG v) {
        RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
        EngEraseSurface(so, &all, v);
    }
    ULONG At(LONG x, LONG y) const { return pfeng::ReadPixel(so, x, y); }
    void Set(LONG x, LONG y, ULONG v) { pfeng::WritePixel(so, x, y, v); }
};

TEST(EngineBitmaps, RowsRunBottomUpUnlessTopDownAndEraseStaysInside) {
    Bitmap up(3, 2);
    EXPECT_EQ(up.so->iType, STYPE_BITMAP);
    // The step from one row to the next is negative because the next row down lies earlier in
    // memory.
    EXPECT_EQ(up.so->lDelta, -12);  // 9 bytes padded to 12
    // The top row comes last in memory: with two rows of 12 bytes it starts 12 bytes in.
    EXPECT_EQ(static_cast<BYTE*>(up.so->pvScan0), static_cast<BYTE*>(up.so->pvBits) + 12);
    Bitmap down(3, 2, BMF_24BPP, BMF_TOPDOWN);
    EXPECT_EQ(down.so->lDelta, 12);
    EXPECT_EQ(down.so->pvScan0, down.so->pvBits);
    // An erase beyond the bitmap is cut to it.
    RECTL wide{-5, 1, 50, 9};
    // The rectangle is cut to columns 0 to 2 of row 1. Row 0 therefore keeps the zero that a new
    // bitmap starts with.
    ASSERT_TRUE(EngEraseSurface(down.so, &wide, 0x123456));
    EXPECT_EQ(down.At(0, 0), 0u);
    EXPECT_EQ(down.At(2, 1), 0x123456u);
}

// One raster operation and the colour it must leave in the low 24 bits of a pixel inside the
// target.
struct RopCase {
    ROP4 rop;
    ULONG expected;
};

TEST(EngineBitmaps, BitBltAppliesTheRop4ToSourcePatternAndDestination) {
    // Destination 0x00F0F0F0, source 0x00FF0000, pattern 0x000000FF.
    const RopCase cases[] = {
        {0xCCCC, 0x00FF0000},  // source copy
        {0x6666, 0x000FF0F0},  // source xor destination
        {0x8888, 0x00F00000},  // source and destination
        {0xF0F0, 0x000000FF},  // pattern copy
        {0x5555, 0x000F0F0F},  // destination inverted
        {0x5A5A, 0x00F0F00F},  // pattern xor destination
        {0x0000, 0x00000000},  // blackness
    };
    // The low byte of a ROP4 applies to the foreground and the high byte to the background. Both
    // are equal in these cases, so each is a plain three-operand operation. For 0x6666 the top
    // colour byte is FF xor F0, which is 0F, and the other two keep F0 because the source is 0
    // there.
    for (const RopCase& c : cases) {
        // New bitmaps for each case, so that no result becomes the destination of the next one.
        Bitmap dst(4, 4), src(4, 4);
        dst.Fill(0x00F0F0F0);
        src.Fill(0x00FF0000);
        BRUSHOBJ brush{};
        brush.iSolidColor = 0x000000FF;
        // Covers the pixels 1 and 2 in both directions. The corners (0, 0) and (3, 3) lie just
        // outside it, one on each side.
        RECTL target{1, 1, 3, 3};
        POINTL from{0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &target, &from, nullptr,
                              &brush, nullptr, c.rop));
        EXPECT_EQ(dst.At(1, 1) & 0x00FFFFFF, c.expected) << std::hex << c.rop;
        EXPECT_EQ(dst.At(0, 0), 0x00F0F0F0u) << "outside the target stays";
        EXPECT_EQ(dst.At(3, 3), 0x00F0F0F0u);
    }
}

TEST(EngineBitmaps, AMaskPicksTheForegroundOrBackgroundRop) {
    Bitmap dst(2, 1), src(2, 1), mask(2, 1, BMF_1BPP);
    dst.Fill(0x111111);
    src.Fill(0x222222);
    // A set mask bit selects the foreground operation and a clear one the background operation, so
    // the two pixels take different paths through one call. In 0xAACC the foreground is CC, a
    // source copy, and the background is AA, which keeps the destination.
    mask.Set(0, 0, 1);
    mask.Set(1, 0, 0);
    RECTL target{0, 0, 2, 1};
    POINTL from{0, 0}, maskAt{0, 0};
    // Foreground source copy, background leave the destination.
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &target, &from, &maskAt,
                          nullptr, nullptr, 0xAACC));
    EXPECT_EQ(dst.At(0, 0), 0x222222u);
    EXPECT_EQ(dst.At(1, 0), 0x111111u);
}

TEST(EngineBitmaps, StretchReplicatesAndMirrorsAndAlphaBlends) {
    Bitmap src(2, 2, BMF_24BPP, BMF_TOPDOWN);
    // Four different values, so that each destination pixel tells which source pixel it came from.
    src.Set(0, 0, 0x10);
    src.Set(1, 0, 0x20);
    src.Set(0, 1, 0x30);
    src.Set(1, 1, 0x40);
    Bitmap dst(4, 4, BMF_24BPP, BMF_TOPDOWN);
    RECTL to{0, 0, 4, 4}, from{0, 0, 2, 2};
    // Doubling the size turns each source pixel into a 2 by 2 block: (1, 1) still comes from
    // source (0, 0), while (2, 0) comes from source (1, 0).
    ASSERT_TRUE(EngStretchBltROP(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                                 &from, nullptr, COLORONCOLOR, nullptr, 0xCCCC));
    EXPECT_EQ(dst.At(0, 0), 0x10u);
    EXPECT_EQ(dst.At(1, 1), 0x10u);
    EXPECT_EQ(dst.At(2, 0), 0x20u);
    EXPECT_EQ(dst.At(3, 3), 0x40u);
    // A reversed destination mirrors.
    RECTL mirrored{4, 0, 0, 4};
    // Left is 4 and right is 0, so the columns run backwards: column 0 shows the right source
    // column, 0x20, and column 3 the left one, 0x10.
    ASSERT_TRUE(EngStretchBltROP(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &mirrored, &from, nullptr, COLORONCOLOR, nullptr, 0xCCCC));
    EXPECT_EQ(dst.At(0, 0), 0x20u);
    EXPECT_EQ(dst.At(3, 0), 0x10u);

    Bitmap black(2, 2), white(2, 2);
    white.Fill(0xFFFFFF);
    // A constant alpha of 128 out of 255 over black gives 255 * 128 / 255 = 128, or 0x80 in each
    // channel.
    BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
    RECTL all{0, 0, 2, 2};
    ASSERT_TRUE(EngAlphaBlend(black.so, white.so, nullptr, nullptr, &all, &all, &half));
    EXPECT_EQ(black.At(1, 1), 0x808080u);
    // Per-pixel alpha needs 32-bit sources.
    BLENDOBJ perPixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    // Cleared first so that the error checked below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(EngAlphaBlend(black.so, white.so, nullptr, nullptr, &all, &all, &perPixel));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(EngineBitmaps, TransparentBltSkipsTheKeyColourAndClipsCount) {
    Bitmap dst(3, 1), src(3, 1);
    dst.Fill(0x000001);
    src.Fill(0x00ABCD);
    // Only the middle pixel has the key colour, so the three pixels cover the three outcomes:
    // drawn, skipped for its colour and cut off by the clip.
    src.Set(1, 0, 0x00FF00);
    RECTL all{0, 0, 3, 1};
    CLIPOBJ* clip = EngCreateClip();
    // The region covers the columns 0 and 1, which leaves out pixel 2 although the target
    // rectangle includes it.
    pfeng::SetClip(*pfeng::ClipOf(clip), false, all, pfeng::Rects{RECTL{0, 0, 2, 1}}, nullptr);
    ASSERT_TRUE(EngTransparentBlt(dst.so, src.so, clip, nullptr, &all, &all, 0x00FF00, 0));
    EngDeleteClip(clip);
    EXPECT_EQ(dst.At(0, 0), 0x00ABCDu);
    EXPECT_EQ(dst.At(1, 0), 0x000001u) << "the key colour is not drawn";
    EXPECT_EQ(dst.At(2, 0), 0x000001u) << "outside the clip";
}

TEST(EngineBitmaps, FillPathAndLinesDrawThePixelsTheyCover) {
    Bitmap dst(8, 8, BMF_24BPP, BMF_TOPDOWN);
    PATHOBJ* path = EngCreatePath();
    // Path coordinates are fixed point with 16 units to a pixel, so 2 * 16 stands for pixel 2.
    ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{2 * 16, 2 * 16}));
    // Three corners are enough, since closing the figure draws the fourth side back to the start.
    // The box runs from 2 to 6 and fills the pixels 2 to 5.
    POINTFIX box[3] = {{6 * 16, 2 * 16}, {6 * 16, 6 * 16}, {2 * 16, 6 * 16}};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, box, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
    BRUSHOBJ red{};
    red.iSolidColor = 0xFF0000;
    // The mix holds the foreground operation in its low byte and the background operation in the
    // next one. Both are a plain copy of the brush colour.
    ASSERT_TRUE(EngFillPath(dst.so, path, nullptr, &red, nullptr, R2_COPYPEN | (R2_COPYPEN << 8),
                            FP_ALTERNATEMODE));
    EngDeletePath(path);
    EXPECT_EQ(dst.At(2, 2), 0xFF0000u);
    EXPECT_EQ(dst.At(5, 5), 0xFF0000u);
    EXPECT_EQ(dst.At(6, 6), 0u) << "right and bottom edges are outside";
    EXPECT_EQ(dst.At(1, 2), 0u);

    BRUSHOBJ blue{};
    blue.iSolidColor = 0x0000FF;
    // Unlike path points, these coordinates are whole pixels. From 0 to 4 the line draws the
    // pixels 0 to 3, on a row the box does not touch.
    ASSERT_TRUE(EngLineTo(dst.so, nullptr, &blue, 0, 7, 4, 7, nullptr, R2_COPYPEN));
    EXPECT_EQ(dst.At(0, 7), 0x0000FFu);
    EXPECT_EQ(dst.At(3, 7), 0x0000FFu);
    EXPECT_EQ(dst.At(4, 7), 0u) << "the last point is not drawn";
}

TEST(EngineBitmaps, ParallelogramsAndGradientsLandOnTheirPixels) {
    // A 2 x 1 source turned a quarter: its left pixel on top.
    Bitmap src(2, 1, BMF_24BPP, BMF_TOPDOWN);
    src.Set(0, 0, 0xAA);
    src.Set(1, 0, 0xBB);
    Bitmap dst(4, 4, BMF_24BPP, BMF_TOPDOWN);
    // The corners say where the source's top left, top right and bottom left go. Its top edge runs
    // down from (2, 0) to (2, 2) and its left edge runs left to (1, 0), so the image fills column
    // 1 in the rows 0 and 1.
    POINTFIX corners[3] = {{2 * 16, 0}, {2 * 16, 2 * 16}, {1 * 16, 0}};
    RECTL from{0, 0, 2, 1};
    ASSERT_TRUE(EngPlgBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, corners,
                          &from, nullptr, COLORONCOLOR));
    EXPECT_EQ(dst.At(1, 0), 0xAAu);
    EXPECT_EQ(dst.At(1, 1), 0xBBu);
    EXPECT_EQ(dst.At(2, 0), 0u) << "outside the parallelogram";

    Bitmap ramp(4, 1, BMF_24BPP, BMF_TOPDOWN);
    // Vertex colours have 16 bits a channel, so 0xFF00 is a full 0xFF in an 8-bit pixel. Only red
    // differs between the two corners.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0, 0, 0}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(EngGradientFill(ramp.so, nullptr, nullptr, v, 2, &mesh, 1, nullptr, nullptr,
                                GRADIENT_FILL_RECT_H));
    EXPECT_LT(ramp.At(0, 0), ramp.At(3, 0));
    EXPECT_EQ(ramp.At(0, 0) & 0xFFFF, 0u) << "only red grows";
    // Red is the top byte of the 24-bit pixel. The last pixel must come close to the full colour
    // without having to reach it.
    EXPECT_GT(ramp.At(3, 0) >> 16, 0xC0u);
}

TEST(EnginePaths, EnumerateSubpathsWithTheirFlagsAndBounds) {
    PATHOBJ* path = EngCreatePath();
    ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{0, 0}));
    POINTFIX line[2] = {{160, 0}, {160, 160}};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, line, 2));
    POINTFIX curve[3] = {{100, 200}, {50, 200}, {8, 168}};
    // A Bezier starts at the current point, here (160, 160), so three more points make one curve.
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, curve, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
    ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{-32, -48}));
    POINTFIX tail{-16, -48};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, &tail, 1));
    // Two lines, one curve and the line of the second subpath make four. The line that closes the
    // first figure is not counted.
    EXPECT_EQ(path->cCurves, 4u);
    EXPECT_TRUE(path->fl & PO_BEZIERS);

    PATHOBJ_vEnumStart(path);
    PATHDATA data{};
    EXPECT_TRUE(PATHOBJ_bEnum(path, &data));
    // Lines and curves come in separate records, so the first subpath takes two: this one only
    // begins it and the next one ends and closes it.
    EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_RESETSTYLE);
    // The starting point of the move counts too: (0, 0), (160, 0) and (160, 160).
    ASSERT_EQ(data.count, 3u);
    EXPECT_EQ(data.pptfx[2].y, 160);
    EXPECT_TRUE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.flags, PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    // Just the three points given. The curve's start is the last point of the record before.
    EXPECT_EQ(data.count, 3u);
    // FALSE means that nothing follows, not that the call failed. The record handed out with it is
    // still good and has to be used.
    EXPECT_FALSE(PATHOBJ_bEnum(path, &data)) << "the last record";
    EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH);
    EXPECT_EQ(data.count, 2u);

    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    EXPECT_EQ(bounds.xLeft, -32);
    EXPECT_EQ(bounds.yTop, -48);
    EXPECT_EQ(bounds.xRight, 160);
    // The bounds take in the control points: the curve's own ends are at 160 and 168 and it does
    // not reach 200 itself.
    EXPECT_EQ(bounds.yBottom, 200);
    EngDeletePath(path);
}

TEST(EngineClips, EnumerateInBatchesAndAsAPath) {
    CLIPOBJ* clip = EngCreateClip();
    EXPECT_EQ(clip->iDComplexity, DC_TRIVIAL);
    pfeng::Rects region{RECTL{0, 0, 10, 10}, RECTL{20, 0, 30, 10}, RECTL{0, 20, 10, 30}};
    // The bounds passed in are empty, so the right edge of 30 checked below must have been worked
    // out from the three rectangles.
    pfeng::SetClip(*pfeng::ClipOf(clip), false, RECTL{}, region, nullptr);
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    EXPECT_EQ(clip->iFComplexity, FC_RECT4);
    EXPECT_EQ(clip->rclBounds.right, 30);
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 2), DDI_ERROR)
        << "more rectangles than the limit";
    // A limit of 0 means no limit, so the full count is returned. This call also sets the order
    // for the enumeration that follows: bottom to top, and left to right within a row.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTUP, 0), 3u);
    // The layout that CLIPOBJ_bEnum fills: a count followed by the rectangles. The size passed in
    // decides how many fit, here two, so three rectangles need two calls.
    struct {
        ULONG c;
        RECTL arcl[2];
    } batch{};
    EXPECT_TRUE(CLIPOBJ_bEnum(clip, sizeof(batch), reinterpret_cast<ULONG*>(&batch)));
    ASSERT_EQ(batch.c, 2u);
    EXPECT_EQ(batch.arcl[0].top, 20) << "bottom first";
    EXPECT_EQ(batch.arcl[1].left, 0);
    // The last batch arrives together with FALSE, and its one rectangle is the right-hand one of
    // the upper row.
    EXPECT_FALSE(CLIPOBJ_bEnum(clip, sizeof(batch), reinterpret_cast<ULONG*>(&batch)));
    EXPECT_EQ(batch.c, 1u);
    EXPECT_EQ(batch.arcl[0].left, 20);

    // The path is a separate object that the test has to delete itself, apart from the clip.
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    ASSERT_NE(path, nullptr);
    PATHOBJ_vEnumStart(path);
    PATHDATA data{};
    int subpaths = 0;
    BOOL more = TRUE;
    // The flag is tested only after the record has been used, because the last record comes with
    // FALSE. A loop on the call itself would count two subpaths instead of three.
    while (more) {
        more = PATHOBJ_bEnum(path, &data);
        // A rectangle is given by its four corners, and the close flag stands for the side back to
        // the first one.
        EXPECT_EQ(data.count, 4u);
        EXPECT_TRUE(data.flags & PD_CLOSEFIGURE);
        ++subpaths;
    }
    EXPECT_EQ(subpaths, 3);
    EngDeletePath(path);
    EngDeleteClip(clip);
}

TEST(EngineObjects, TransformsBrushesAndTranslations) {
    pfeng::XformRec* scale = pfeng::NewXform(XFORML{2, 0, 0, 3, 0, 0});
    XFORML m{};
    EXPECT_EQ(XFORMOBJ_iGetXform(&scale->xo, &m), GX_SCALE);
    POINTL in{5, 7};
    POINTFIX out{};
    // Converts whole logical points to fixed-point device points: x is 5 * 2 * 16 = 160 and y is 7
    // * 3 * 16 = 336.
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&scale->xo, XF_LTOFX, 1, &in, &out));
    EXPECT_EQ(out.x, 160);
    EXPECT_EQ(out.y, 336);
    pfeng::DeleteXform(scale);

    // A driver's own brush record still gets realisation memory.
    BRUSHOBJ own{};
    // This value marks a brush that has no solid colour, the kind that a driver has to realise.
    own.iSolidColor = 0xFFFFFFFF;
    void* memory = BRUSHOBJ_pvAllocRbrush(&own, 64);
    ASSERT_NE(memory, nullptr);
    // The last of the 64 bytes is read, so the block must be usable to its end and hold zero
    // there.
    EXPECT_EQ(static_cast<BYTE*>(memory)[63], 0);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&own), nullptr) << "the driver hangs it on the brush";

    ULONG table[2] = {0x111111, 0x222222};
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 2;
    xlate.pulXlate = table;
    EXPECT_EQ(XLATEOBJ_iXlate(&xlate, 1), 0x222222u);
    EXPECT_EQ(XLATEOBJ_iXlate(&xlate, 7), 0u) << "an index beyond the table";
    EXPECT_EQ(XLATEOBJ_piVector(&xlate), table);
    // Without a translation object the colour passes through unchanged.
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u);
}

TEST(EngineInput, BadArgumentsFailWithInvalidParameter) {
    // A sound bitmap, rectangle and point for the calls below, so that a call fails for the one
    // argument its case is about.
    Bitmap ok(4, 4);
    RECTL r{0, 0, 4, 4};
    POINTL p{0, 0};
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 4, 0xFF00, 0, 0, 0}};
    GRADIENT_RECT badMesh{0, 5};
    POINTFIX two[2] = {{0, 0}, {16, 16}};
    struct Case {
        const char* what;
        bool failed;
    };
    PATHOBJ* path = EngCreatePath();
    // The calls run while this array is being built, and failed is true when a call refused its
    // input. Sizes are chosen to reach separate limits: 60000 by 60000 at 4 bytes a pixel is 14.4
    // billion bytes, and a scan line of 3 bytes cannot hold 8 pixels of 3 bytes each. The path has
    // had no move yet, which the case of a line before a move depends on.
    const Case cases[] = {
        {"huge bitmap",
         EngCreateBitmap(SIZEL{100000, 100000}, 0, BMF_24BPP, 0, nullptr) == nullptr},
        {"too many bytes",
         EngCreateBitmap(SIZEL{60000, 60000}, 0, BMF_32BPP, 0, nullptr) == nullptr},
        {"negative width", EngCreateBitmap(SIZEL{-1, 4}, 0, BMF_24BPP, 0, nullptr) == nullptr},
        {"short scan line", EngCreateBitmap(SIZEL{8, 8}, 3, BMF_24BPP, 0, nullptr) == nullptr},
        {"unknown format", EngCreateBitmap(SIZEL{8, 8}, 0, 99, 0, nullptr) == nullptr},
        {"device surface size", EngCreateDeviceSurface(nullptr, SIZEL{0, 5}, BMF_24BPP) == nullptr},
        {"null target", !EngBitBlt(nullptr, ok.so, nullptr, nullptr, nullptr, &r, &p, nullptr,
                                   nullptr, nullptr, 0xCCCC)},
        {"source rop without source", !EngBitBlt(ok.so, nullptr, nullptr, nullptr, nullptr, &r,
                                                 nullptr, nullptr, nullptr, nullptr, 0xCCCC)},
        {"pattern rop without brush", !EngBitBlt(ok.so, nullptr, nullptr, nullptr, nullptr, &r,
                                                 nullptr, nullptr, nullptr, nullptr, 0xF0F0)},
        {"null blend", !EngAlphaBlend(ok.so, ok.so, nullptr, nullptr, &r, &r, nullptr)},
        {"gradient mesh beyond vertices",
         !EngGradientFill(ok.so, nullptr, nullptr, v, 2, &badMesh, 1, nullptr, nullptr,
                          GRADIENT_FILL_RECT_H)},
        {"clip enumeration without record", !CLIPOBJ_bEnum(nullptr, 100, nullptr)},
        {"path enumeration of a foreign record",
         !PATHOBJ_bEnum(reinterpret_cast<PATHOBJ*>(&r), nullptr)},
        {"curve of two points", !PATHOBJ_bPolyBezierTo(path, two, 2)},
        {"line before a move", !PATHOBJ_bPolyLineTo(path, two, 2)},
        {"empty realisation", BRUSHOBJ_pvAllocRbrush(nullptr, 16) == nullptr},
        {"transform without record", XFORMOBJ_iGetXform(nullptr, nullptr) == DDI_ERROR},
        {"lock of a stale handle", EngLockSurface(reinterpret_cast<HSURF>(&r)) == nullptr},
        {"write without printer", !EngWritePrinter(nullptr, nullptr, 0, nullptr)},
        {"erase without rectangle", !EngEraseSurface(ok.so, nullptr, 0)},
    };
    // The results are already stored as booleans, so the path can go before they are checked.
    EngDeletePath(path);
    for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.what;
    SetLastError(0);
    // At one bit a pixel this bitmap would need just 12500 bytes, so it is the width itself that
    // is refused and not the amount of memory.
    EXPECT_EQ(EngCreateBitmap(SIZEL{100000, 1}, 0, BMF_1BPP, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // The address of a local rectangle was not handed out by the engine as a surface, so the call
    // must refuse it and not treat the memory as one.
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(&r)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
