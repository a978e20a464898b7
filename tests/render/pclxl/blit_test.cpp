// Blits and raster images on a hand-made device context whose record
// writes into a file: the ROP dispatch, the fills, the image rows of every
// source format read back from the decoded stream and compared with the
// source pixels, the row encoders, images at the limits, and the rebuilt
// TransparentBlt and AlphaBlend.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw_fixture.h"
#include "image_decode.h"
#include "platform/machine.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_plugin.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/placement_cache.h"
#include "render/pclxl/raster_image.h"

using namespace Zqpf;

namespace {

// ---- Fills and the ROP dispatch ------------------------------------------------------

TEST_F(BlitTest, BlacknessAndWhitenessAreOneGrayRectangle) {
    // Neither call has a source or a brush, so the colour must come from the ROP alone: 0x0000
    // gives gray 0 and 0xFFFF gives gray 255.
    ASSERT_TRUE(Blit(nullptr, nullptr, RECTL{10, 20, 110, 220}, 0x0000));
    ASSERT_TRUE(Blit(nullptr, nullptr, RECTL{10, 20, 110, 220}, 0xFFFF));
    const auto s = Decoded();
    std::vector<double> grays;
    int rectangles = 0;
    for (const auto& op : s.operators) {
        if (op.Name() == "SetBrushSource") grays.push_back(op.At(0x09).value.numbers[0]);
        if (op.Name() == "Rectangle") {
            ++rectangles;
            EXPECT_EQ(op.At(0x42).value.numbers, (std::vector<double>{10, 20, 110, 220}));
        }
    }
    // The grays are in stream order, so this also pins the first fill to black and the second to
    // white.
    EXPECT_EQ(grays, (std::vector<double>{0, 255}));
    EXPECT_EQ(rectangles, 2);
}

TEST_F(BlitTest, AFillUnderAClipRectangleIsCutWithoutAClip) {
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    // Worked intersection: x runs from max(10, 50) to min(110, 80) and y from max(20, 0) to
    // min(220, 100), which gives the rectangle 50, 20, 80, 100 expected below.
    clip.rclBounds = RECTL{50, 0, 80, 100};
    ASSERT_TRUE(Blit(nullptr, nullptr, RECTL{10, 20, 110, 220}, 0x0000, nullptr, &clip));
    const auto s = Decoded();
    for (const auto& op : s.operators) {
        EXPECT_NE(op.Name(), "SetClipRectangle");
        if (op.Name() == "Rectangle") {
            EXPECT_EQ(op.At(0x42).value.numbers, (std::vector<double>{50, 20, 80, 100}));
        }
    }
    // A clip that leaves nothing draws nothing and is no failure.
    clip.rclBounds = RECTL{500, 500, 600, 600};
    // The whole stream is compared, not just its rectangles, so a brush or ROP written before the
    // empty intersection was noticed would fail too.
    const std::string before = Bytes();
    EXPECT_TRUE(Blit(nullptr, nullptr, RECTL{10, 20, 110, 220}, 0x0000, nullptr, &clip));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(BlitTest, RopsThatDrawNothing) {
    BRUSHOBJ brush{};
    brush.iSolidColor = 0x0000FF;
    // 0xAAAA leaves the destination; 0xCCAA with a brush and no mask too.
    EXPECT_TRUE(Blit(nullptr, nullptr, RECTL{0, 0, 10, 10}, 0xAAAA));
    // The low byte of a ROP4 is the foreground ROP3, the one in force where there is no mask. Here
    // it is 0xAA, so the 0xCC in the high byte must not make the call ask for the source it was
    // not given.
    EXPECT_TRUE(Blit(nullptr, nullptr, RECTL{0, 0, 10, 10}, 0xCCAA, &brush));
    EXPECT_TRUE(Bytes().empty());
}

TEST_F(BlitTest, APatternFillSetsTheBrushAndOneRectangle) {
    BRUSHOBJ brush{};
    brush.iSolidColor = 0x00FF0000;  // red in the device's order
    ASSERT_TRUE(Blit(nullptr, nullptr, RECTL{0, 0, 300, 300}, 0xF0F0, &brush));
    const auto s = Decoded();
    bool red = false;
    int rectangles = 0;
    for (const auto& op : s.operators) {
        // A brush source can carry something other than an RGB colour, so attribute 0x0B is looked
        // up before it is read. Each RGB source overwrites the flag, which leaves the last one to
        // decide.
        if (op.Name() == "SetBrushSource" && op.Find(0x0B) != nullptr)
            red = op.At(0x0B).value.numbers == std::vector<double>{255, 0, 0};
        if (op.Name() == "SetROP") {
            EXPECT_EQ(op.At(0x2C).value.numbers[0], 0xF0);
        }
        rectangles += op.Name() == "Rectangle";
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(rectangles, 1);
}

TEST_F(BlitTest, PatternRopsSetUpTheBrushOthersDoNot) {
    TestBitmap bmp(4, 4, BMF_24BPP);
    BRUSHOBJ brush{};
    brush.iSolidColor = 0x00FF0000;
    // A ROP3 depends on the pattern when its two hex digits differ. 0x66 has equal digits and
    // combines only source and destination, while 0x5A has different ones and needs the brush. Of
    // the two blits, then, just the second may send an RGB brush source, hence the count of 1
    // below.
    for (ROP4 rop : {0x6666, 0x5A5A}) {
        SCOPED_TRACE(rop);
        ASSERT_TRUE(Blit(&bmp.so, nullptr, RECTL{0, 0, 4, 4}, rop, &brush));
    }
    const auto s = Decoded();
    int brushes = 0;
    for (const auto& op : s.operators)
        brushes += op.Name() == "SetBrushSource" && op.Find(0x0B) != nullptr;
    EXPECT_EQ(brushes, 1);
}

// ---- Images: every source format, read back pixel by pixel -----------------------------

struct FormatCase {
    const char* what;
    ULONG format;
    // Passed to the bitmap when it is built. It changes only how the rows lie in memory: the
    // expected pixels are still indexed from the top.
    bool bottomUp;
    // Requested by swapping the left and right edges of the destination, as mirrorY does with top
    // and bottom.
    bool mirrorX;
    bool mirrorY;
    WORD band;
};

class ImageFormats : public BlitTest, public ::testing::WithParamInterface<FormatCase> {};

// Writes a computed value into every source pixel, keeps the colour it must turn into, blits at
// twice the size and looks up each decoded pixel in that table. The same formulas serve all
// depths; only the packing differs.
TEST_P(ImageFormats, RowsMatchTheSourcePixels) {
    const FormatCase& k = GetParam();
    UseBandKind(k.band);
    // Odd sizes on purpose for the packing: 13 pixels end inside a byte at 1 and 4 bits, and at 24
    // bits a row is 39 bytes, which needs one byte of padding to reach a multiple of four.
    const LONG w = 13, h = 7;
    TestBitmap bmp(w, h, k.format, k.bottomUp);
    const DWORD bits = PfBitsPerPixel(k.format);
    std::vector<ULONG> palette;
    // The multipliers are odd, so each channel takes a different value for every index up to 255
    // and a wrong index shows up as a wrong colour. Entry 2, for example, is 74, 182, 26, or
    // 0x4AB61A. Above 8 bits the palette stays empty and the trivial translation is used instead.
    for (ULONG i = 0; i < (bits <= 8 ? (1u << bits) : 0); ++i)
        palette.push_back((i * 37 & 0xFF) << 16 | (i * 91 & 0xFF) << 8 | (i * 13 & 0xFF));
    TableTranslation table(palette);
    XLATEOBJ trivial{};
    trivial.flXlate = XO_TRIVIAL;
    XLATEOBJ* xlo = bits <= 8 ? &table.xo : &trivial;
    // The expected colour (0xRRGGBB) of every source pixel.
    std::vector<std::vector<ULONG>> expected(h, std::vector<ULONG>(w));
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            BYTE* row = bmp.Row(y);
            // At most 7 * 12 + 3 * 6 + 1 = 103, so the value fits an 8-bit index without wrapping;
            // the shallower depths keep only its low bits.
            const ULONG v = static_cast<ULONG>(x * 7 + y * 3 + 1);
            if (bits == 1) {
                // The leftmost pixel is the highest bit of its byte. The bits are ORed in, which
                // relies on the bitmap starting out as zeros.
                if (v & 1) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                expected[y][x] = palette[v & 1];
            } else if (bits == 4) {
                // An even column goes into the high half of the byte and an odd one into the low
                // half.
                row[x / 2] |= static_cast<BYTE>((x % 2 == 0) ? (v & 15) << 4 : (v & 15));
                expected[y][x] = palette[v & 15];
            } else if (bits == 8) {
                row[x] = static_cast<BYTE>(v);
                expected[y][x] = palette[v & 255];
            } else {
                const BYTE b = static_cast<BYTE>(v * 5), g = static_cast<BYTE>(v * 11),
                           r = static_cast<BYTE>(v * 17);
                const size_t step = bits / 8;
                // Memory order is blue, green, red, while the expected value is 0xRRGGBB. At 32
                // bits the step is 4 and the fourth byte of the pixel is left as it was.
                row[x * step] = b;
                row[x * step + 1] = g;
                row[x * step + 2] = r;
                expected[y][x] = ULONG{r} << 16 | ULONG{g} << 8 | b;
            }
        }
    RECTL dest{100, 200, 100 + 2 * w, 200 + 2 * h};
    if (k.mirrorX) std::swap(dest.left, dest.right);
    if (k.mirrorY) std::swap(dest.top, dest.bottom);
    RECTL src{0, 0, w, h};
    // Called directly, since this test needs its own source rectangle, swapped destination edges
    // and the kBlitStretch flag. The ROP 0xCCCC is a plain copy, so no brush is involved.
    ASSERT_TRUE(RenderBitBlt(&surface, &bmp.so, nullptr, nullptr, xlo, &dest, &src, nullptr,
                             nullptr, nullptr, nullptr, nullptr, 0, 0xCCCC, kBlitStretch));
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    const auto& image = images[0];
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    // The rows are sent at source size and the doubling is left to the destination size. Swapped
    // edges must not leak into the placement: position and size are the same with or without
    // mirroring.
    EXPECT_EQ(image.destWidth, 2 * w);
    EXPECT_EQ(image.destHeight, 2 * h);
    EXPECT_EQ(image.x, 100);
    EXPECT_EQ(image.y, 200);
    // Sources of up to 8 bits go out as indexed pixels with a palette; 24 and 32 bits go out as
    // direct colour.
    EXPECT_EQ(image.mapping, bits <= 8 ? 1 : 0);
    ASSERT_EQ(image.rows.size(), static_cast<size_t>(h));
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            // Mirroring has to be in the sent pixels themselves, so with mirrorX output column 0
            // holds source column 12, and with mirrorY output row 0 holds source row 6.
            const LONG sx = k.mirrorX ? w - 1 - x : x;
            const LONG sy = k.mirrorY ? h - 1 - y : y;
            ASSERT_EQ(image.Rgb(x, y), expected[sy][sx]) << "pixel " << x << "," << y;
        }
}

// Except for 24 bits, which runs twice with kBandKindRaster, each depth runs once with that band
// kind and once with kBandKindNone. A new format should get both.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, ImageFormats,
    ::testing::Values(
        FormatCase{"1 bit", BMF_1BPP, false, false, false, kBandKindNone},
        FormatCase{"1 bit mirrored", BMF_1BPP, false, true, false, kBandKindRaster},
        FormatCase{"4 bit", BMF_4BPP, true, false, false, kBandKindRaster},
        FormatCase{"4 bit mirrored", BMF_4BPP, false, true, true, kBandKindNone},
        FormatCase{"8 bit", BMF_8BPP, false, false, false, kBandKindRaster},
        FormatCase{"8 bit bottom-up", BMF_8BPP, true, false, true, kBandKindNone},
        FormatCase{"24 bit", BMF_24BPP, false, false, false, kBandKindRaster},
        FormatCase{"24 bit bottom-up mirrored", BMF_24BPP, true, true, true, kBandKindRaster},
        FormatCase{"32 bit", BMF_32BPP, false, false, false, kBandKindNone},
        FormatCase{"32 bit bottom-up", BMF_32BPP, true, false, false, kBandKindRaster}));

TEST_F(BlitTest, ASourceWindowBeforeTheSurfaceIsCut) {
    // With the source origin at -10, the window covers source columns -10 to 89. The first ten do
    // not exist, so 90 of the 100 columns remain.
    TestBitmap bmp(100, 2, BMF_24BPP);
    ASSERT_TRUE(
        Blit(&bmp.so, nullptr, RECTL{0, 0, 100, 2}, 0xCCCC, nullptr, nullptr, POINTL{-10, 0}));
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 90);
}

TEST_F(BlitTest, CroppingToTheClipSendsOnlyTheVisiblePart) {
    // The cropping checked here is asked for through this setting, so it has to be in place before
    // the blit.
    pdev.jobSettings.item29253 = 1;
    TestBitmap bmp(100, 100, BMF_24BPP);
    // The blue byte of every pixel holds its column number. After ten columns are cropped on the
    // left, the first pixel sent must therefore have blue 10, which tells a real crop from an
    // image that is merely narrower.
    for (LONG y = 0; y < 100; ++y)
        for (LONG x = 0; x < 100; ++x) bmp.Row(y)[3 * x] = static_cast<BYTE>(x);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{10, 0, 100, 100};
    ASSERT_TRUE(Blit(&bmp.so, nullptr, RECTL{0, 0, 100, 100}, 0xCCCC, nullptr, &clip));
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 90);
    EXPECT_EQ(images[0].destWidth, 90);
    EXPECT_EQ(images[0].x, 10);
    EXPECT_EQ(images[0].Rgb(0, 0) & 0xFF, 10u);
}

// ---- Row encoders --------------------------------------------------------------------

TEST(RowEncoders, DeltaRowOffsetsAndRepeats) {
    // Each row differs from its seed in one byte, at `at`. The two count bytes, low byte first,
    // leave themselves out. The command byte holds the offset in its low five bits; 31 there means
    // that more offset bytes follow, and 255 that yet another follows. So 31 is sent as 31 + 0 and
    // 286 as 31 + 255 + 0, and the replaced byte 9 comes last.
    struct Case {
        size_t at;
        std::vector<int> head;  // count bytes, command bytes
    } cases[] = {
        {0, {2, 0, 0}},
        {31, {3, 0, 31, 0}},
        {286, {4, 0, 31, 255, 0}},
    };
    for (const Case& k : cases) {
        std::vector<BYTE> row(300, 0), seed(300, 0), out;
        row[k.at] = 9;
        DeltaRowEncode(row.data(), seed.data(), row.size(), &out);
        ASSERT_GE(out.size(), k.head.size());
        for (size_t i = 0; i < k.head.size(); ++i) EXPECT_EQ(out[i], k.head[i]) << k.at;
        EXPECT_EQ(out.back(), 9);
        // The seed took the row: the same row again is the two bytes 0, 0.
        out.clear();
        DeltaRowEncode(row.data(), seed.data(), row.size(), &out);
        EXPECT_EQ(out, (std::vector<BYTE>{0, 0}));
    }
}

TEST(RowEncoders, RedAndBlueSwapInEveryPixelOfAnyLength) {
    // Lengths around the five-pixel steps of the wide way, with a partial
    // pixel at the end, at an odd start.
    for (size_t count = 0; count <= 70; ++count) {
        // One byte more than the count, since the swap starts at index 1. Byte 0 lies in front of
        // the range and must come out unchanged.
        std::vector<BYTE> bytes(count + 1), expected;
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
        expected = bytes;
        // The bound leaves a partial pixel alone. With count 5 only bytes 1 and 3 change places,
        // because a second pixel from byte 4 would need byte 6, which is past the end.
        for (size_t i = 1; i + 3 <= count + 1; i += 3) std::swap(expected[i], expected[i + 2]);
        SwapRedBlue(bytes.data() + 1, count);
        EXPECT_EQ(bytes, expected) << count;
    }
}

// A row turned end for end, at every depth the printer takes; the bits
// past the last pixel of a byte stay clear.
TEST(RowEncoders, MirroredRows) {
    // Reversing the bits of the bytes is not enough when the width does not fill the last one. For
    // 3 pixels, 0x80 has to become 0x20, pixel 2, and not 0x01. For 10 pixels, 0, 1 and 9 move to
    // 9, 8 and 0, giving 0x80 and then 0xC0.
    struct Case {
        DWORD bits, width;
        std::vector<BYTE> row, mirrored;
    } const cases[] = {
        {1, 10, {0xC0, 0x40}, {0x80, 0xC0}},  // pixels 0, 1, 9
        {1, 8, {0x81}, {0x81}},               // pixels 0, 7
        {1, 3, {0x80}, {0x20}},               // pixel 0 of 3
        {4, 3, {0x12, 0x30}, {0x32, 0x10}},   // 1 2 3
        {8, 3, {1, 2, 3}, {3, 2, 1}},
        {24, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> row = c.row;
        MirrorRow(c.bits, c.width, row.data());
        EXPECT_EQ(row, c.mirrored) << c.bits << " bits, " << c.width << " pixels";
    }
}

TEST(RowEncoders, PackBitsRunsAndLiterals) {
    std::vector<BYTE> out;
    const BYTE one[] = {7};
    EXPECT_EQ(RleEncodeRow(one, 1, &out), 2u);
    EXPECT_EQ(out, (std::vector<BYTE>{0, 7}));
    out.clear();
    const BYTE mixed[] = {1, 1, 1, 2, 3, 4, 4};
    RleEncodeRow(mixed, sizeof mixed, &out);
    // A count byte of 0x80 or more is read as negative: 0xFE is -2, a run of three ones, and 0xFF
    // is -1, a run of two fours. Between them 1 announces two literal bytes, 2 and 3.
    EXPECT_EQ(out, (std::vector<BYTE>{0xFE, 1, 1, 2, 3, 0xFF, 4}));
    std::vector<BYTE> same(300, 5);
    out.clear();
    RleEncodeRow(same.data(), same.size(), &out);
    EXPECT_EQ(out, (std::vector<BYTE>{0x82, 5, 0x82, 5, 0xD3, 5}));  // 127 + 127 + 46
    // Bytes without an equal neighbour, ending in a pair: literal runs of
    // at most 128 bytes (a count byte of 0x80 is no literal), which the
    // published decoding turns back into the row.
    std::vector<BYTE> distinct(300);
    // The values wrap after 255, but neighbours still differ. The next line makes the last two
    // equal, so the row ends in a pair straight after a long literal stretch.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<BYTE>(i);
    distinct[299] = distinct[298];
    out.clear();
    const size_t size = RleEncodeRow(distinct.data(), distinct.size(), &out);
    EXPECT_EQ(size, out.size());
    // 298 literals need three runs, 128 + 128 + 42, so three count bytes; the closing pair adds
    // two bytes: 298 + 3 + 2 = 303.
    EXPECT_LE(out.size(), 303u);
    std::vector<BYTE> decoded;
    for (size_t i = 0; i < out.size();) {
        // The signed count n selects the case: n of 0 or more copies the next n + 1 bytes, a
        // negative n repeats the next byte 1 - n times, and -128 takes no data byte. The
        // assertions stop the test before a bad count can read past the end of the output.
        const int n = static_cast<signed char>(out[i++]);
        if (n >= 0) {
            ASSERT_LE(i + static_cast<size_t>(n) + 1, out.size());
            decoded.insert(decoded.end(), out.begin() + static_cast<long>(i),
                           out.begin() + static_cast<long>(i) + n + 1);
            i += static_cast<size_t>(n) + 1;
        } else if (n != -128) {
            ASSERT_LT(i, out.size());
            decoded.insert(decoded.end(), static_cast<size_t>(1 - n), out[i++]);
        }
    }
    EXPECT_EQ(decoded, distinct);
}

TEST_F(BlitTest, ABlockThatDoesNotShrinkGoesRawThroughout) {
    // Noise does not compress: every block of the image is sent raw, as
    // the rows with their zero padding, whether the rows need padding (and
    // go through a block of their own) or not (and go from the pixels).
    const DWORD rows = 300;
    // Padded to a multiple of four these rows take 3000, 3000 and 3004 bytes, that is 0, 1 and 3
    // bytes of padding, so both the direct path and the padding one are taken.
    const DWORD widths[] = {3000, 2999, 3001};
    std::vector<std::vector<BYTE>> images;
    for (DWORD rowBytes : widths) {
        std::vector<BYTE> pixels(size_t{rowBytes} * rows);
        unsigned seed = rowBytes;
        // A fixed generator seeded with the row size, so each run sees the same noise while the
        // three images differ. The shift takes the byte from the middle of the state, since the
        // low bits of such a generator repeat quickly.
        for (auto& p : pixels) p = static_cast<BYTE>((seed = seed * 1103515245 + 12345) >> 16);
        ASSERT_EQ(PxlBeginImage(&pdev, kPxlDirectPixel, kPxlDepth8, 1000, rows, 1000, rows), 0);
        // Delta row compression is what the call asks for; the mode checked further down is 0,
        // raw, because the result would not be smaller.
        ASSERT_EQ(CompressRasterBand(&pdev, rowBytes, rows, kPxlCompressDeltaRow, pixels.data()),
                  1);
        ASSERT_EQ(PxlEndImage(&pdev), 0);
        images.push_back(std::move(pixels));
    }
    const auto s = Decoded();
    int image = -1, blocks = 0;
    DWORD row = 0;
    // Checks the image that has just ended. It runs at each BeginImage and once more after the
    // loop, as no later image closes the last one. Before the first image the index is -1 and
    // there is nothing to check.
    const auto imageDone = [&] {
        if (image < 0) return;
        EXPECT_EQ(blocks, 3) << widths[image];  // 116 rows of 3000 bytes a block
        EXPECT_EQ(row, rows) << widths[image];
    };
    for (const auto& op : s.operators) {
        if (op.Name() == "BeginImage") {
            imageDone();
            ++image;
            blocks = 0;
            row = 0;
        }
        if (op.Name() != "ReadImage") continue;
        ASSERT_GE(image, 0);
        const DWORD rowBytes = widths[image], padded = (rowBytes + 3) / 4 * 4;
        ++blocks;
        EXPECT_EQ(op.At(0x65).value.numbers[0], 0);
        EXPECT_LE(op.data->size(), kImageBlockBytes);
        ASSERT_EQ(op.data->size() % padded, 0u);
        // The row counter runs on from block to block and restarts only with a new image, so a row
        // lost or sent twice at a block boundary shifts every later comparison. The stream
        // advances by padded rows, the original pixels by unpadded ones.
        for (size_t at = 0; at < op.data->size(); at += padded, ++row) {
            const auto* sent = reinterpret_cast<const BYTE*>(op.data->data()) + at;
            ASSERT_EQ(std::memcmp(sent, images[image].data() + size_t{row} * rowBytes, rowBytes), 0)
                << rowBytes << ": row " << row;
            for (DWORD k = rowBytes; k < padded; ++k) ASSERT_EQ(sent[k], 0) << "row " << row;
        }
    }
    imageDone();
    EXPECT_EQ(image, 2);
}

// ---- Limits ---------------------------------------------------------------------------

TEST_F(BlitTest, ImagesAtTheLimits) {
    UseBandKind(kBandKindRaster);
    // 1 x 1.
    TestBitmap dot(1, 1, BMF_24BPP);
    // Byte 2 of a pixel is red, hence 0xFF0000 when it is read back.
    dot.Row(0)[2] = 0xFF;
    ASSERT_TRUE(Blit(&dot.so, nullptr, RECTL{0, 0, 1, 1}));
    // 65,535 pixels wide, one bit deep.
    TestBitmap wide(65535, 2, BMF_1BPP);
    TableTranslation bw({0x000000, 0xFFFFFF});
    ASSERT_TRUE(Blit(&wide.so, &bw.xo, RECTL{0, 0, 65535, 2}));
    // A palette with more entries than the bits index: the extra ones are
    // not sent.
    TestBitmap four(2, 2, BMF_4BPP);
    std::vector<ULONG> many(300, 0x123456);
    TableTranslation big(many);
    ASSERT_TRUE(Blit(&four.so, &big.xo, RECTL{0, 0, 2, 2}));
    const auto images = Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].Rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(images[1].width, 65535);
    // Four bits index 16 entries of three bytes each, so 48 bytes are sent out of a table of 300.
    EXPECT_EQ(images[2].palette.size(), 16u * 3);
    // Wider than the stream can say: refused, nothing written.
    TestBitmap wider(65536, 1, BMF_1BPP);
    const std::string before = Bytes();
    EXPECT_FALSE(Blit(&wider.so, &bw.xo, RECTL{0, 0, 65536, 1}));
    EXPECT_EQ(Bytes(), before);
    // A palette source without a translation cannot be read, nor one whose
    // translation holds no colour table (a table pointer left behind is not
    // one) or an empty table: nothing is written.
    XLATEOBJ noTable = big.xo;
    noTable.flXlate = XO_TRIVIAL;
    XLATEOBJ emptyTable = big.xo;
    emptyTable.cEntries = 0;
    const std::string beforeIndexed = Bytes();
    // The null pointer needs the cast because all elements of a braced list in a range loop must
    // have the same type.
    for (XLATEOBJ* translation : {static_cast<XLATEOBJ*>(nullptr), &noTable, &emptyTable})
        EXPECT_FALSE(Blit(&four.so, translation, RECTL{0, 0, 2, 2}));
    EXPECT_EQ(Bytes(), beforeIndexed);
}

TEST_F(BlitTest, JpegBandsAndTheirFailures) {
    UseBandKind(kBandKindJpeg);
    TestBitmap photo(64, 64, BMF_24BPP);
    // A smooth ramp whose largest value is 191 + 63 = 254, so it never wraps into a hard edge. The
    // image has 12,288 bytes of pixels, well over the JPEG minimum; the 10 by 10 one has 300.
    for (LONG y = 0; y < 64; ++y)
        for (LONG x = 0; x < 64 * 3; ++x) photo.Row(y)[x] = static_cast<BYTE>(x + y);
    ASSERT_TRUE(Blit(&photo.so, nullptr, RECTL{0, 0, 64, 64}));
    // An image under 1,024 bytes is never JPEG.
    TestBitmap small(10, 10, BMF_24BPP);
    ASSERT_TRUE(Blit(&small.so, nullptr, RECTL{0, 0, 10, 10}));
    // A JPEG stream that cannot be read back from the band file: the image
    // goes the raster way, whole, instead of being dropped.
    PfInjectFault("ReadFile", ERROR_READ_FAULT);
    ASSERT_TRUE(Blit(&photo.so, nullptr, RECTL{0, 0, 64, 64}));
    // Cleared before the stream is decoded, so that the fault covers the third blit alone.
    PfClearFaults();
    const auto images = Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_TRUE(images[0].jpeg);
    EXPECT_FALSE(images[1].jpeg);
    EXPECT_FALSE(images[2].jpeg);
    // The small one goes as the standard choice sends it (delta row), not
    // raw.
    ASSERT_FALSE(images[1].modes.empty());
    for (int mode : images[1].modes) EXPECT_EQ(mode, 3);
    ASSERT_EQ(images[2].rows.size(), 64u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const BYTE* p = photo.Row(y) + 3 * x;
            ASSERT_EQ(images[2].Rgb(x, y), ULONG{p[2]} << 16 | ULONG{p[1]} << 8 | p[0]);
        }
}

// ---- TransparentBlt and AlphaBlend ------------------------------------------------------

std::vector<double> Rops(const pclxl_test::Stream& s) {
    // Collects the ROPs of the whole stream so far, in order. A test that draws twice therefore
    // sees the ROPs of the first call again in front of the second's.
    std::vector<double> rops;
    for (const auto& op : s.operators)
        if (op.Name() == "SetROP") rops.push_back(op.At(0x2C).value.numbers[0]);
    return rops;
}

TEST_F(BlitTest, TransparentBltWithAndWithoutWhite) {
    pdev.jobSettings.transparencyMethod = kTransparencyTransparentBlt;
    TestBitmap bmp(4, 4, BMF_8BPP);
    bmp.Row(1)[1] = 3;  // the transparent index
    RECTL dest{0, 0, 4, 4}, src{0, 0, 4, 4};
    TableTranslation withWhite({0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000});
    ASSERT_TRUE(RenderTransparentBlt(&surface, &bmp.so, nullptr, &withWhite.xo, &dest, &src, 3, 0));
    // With white in the table two passes do: 0xEE ORs the mask, turning the destination white
    // where the source draws, and 0x88 ANDs the copy. White AND source gives the source, and where
    // the copy is white the destination is kept.
    EXPECT_EQ(Rops(Decoded()), (std::vector<double>{0xEE, 0x88}));
    auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    // The mask is white where the source draws and black where it is
    // transparent; the copy is white there.
    EXPECT_EQ(images[0].Rgb(1, 1), 0x000000u);
    EXPECT_EQ(images[0].Rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(images[1].Rgb(1, 1), 0xFFFFFFu);
    TableTranslation noWhite({0x000000, 0x0000FF, 0x00FF00, 0xFF0000});
    ASSERT_TRUE(RenderTransparentBlt(&surface, &bmp.so, nullptr, &noWhite.xo, &dest, &src, 3, 0));
    // Without white the copy is XORed in, 0x22 clears the destination where the mask is white, and
    // the copy is XORed again. Where it was cleared, 0 XOR source is the source; elsewhere the two
    // XORs cancel out. The first two values are left from the call above.
    EXPECT_EQ(Rops(Decoded()), (std::vector<double>{0xEE, 0x88, 0x66, 0x22, 0x66}));
}

TEST_F(BlitTest, ConstantAlphaGoesOutAsAScreen) {
    pdev.jobSettings.transparencyMethod = kTransparencyAlphaBlend;
    TestBitmap bmp(8, 8, BMF_24BPP);
    RECTL dest{0, 0, 8, 8}, src{0, 0, 8, 8};
    // The third field is the constant alpha, 128 of 255. The last one is 0, so the source has no
    // alpha of its own.
    BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
    ASSERT_TRUE(RenderAlphaBlend(&surface, &bmp.so, nullptr, nullptr, &dest, &src, &half));
    const auto s = Decoded();
    const auto rops = Rops(s);
    ASSERT_GE(rops.size(), 2u);
    // ROP 0xCA takes the source where the pattern is 1 and the destination where it is 0, so a
    // pattern with about half its dots set stands in for half opacity.
    EXPECT_EQ(rops.front(), 0xCA);
    bool screen = false;
    for (const auto& op : s.operators)
        if (op.Name() == "BeginRastPattern") screen = true;
    EXPECT_TRUE(screen);
    EXPECT_EQ(Images().size(), 1u);
    // Alpha 0 draws nothing but the ROP.
    const size_t before = Images().size();
    BLENDOBJ none{{AC_SRC_OVER, 0, 0, 0}};
    ASSERT_TRUE(RenderAlphaBlend(&surface, &bmp.so, nullptr, nullptr, &dest, &src, &none));
    EXPECT_EQ(Images().size(), before);
    EXPECT_EQ(Rops(Decoded()).back(), 0xAA);
}

}  // namespace

namespace {

// ---- Resolution reduction ---------------------------------------------------------------

TEST(ImageReductionTest, MapsWeighTheSharedPixel) {
    // Each output pixel covers 1.5 source pixels and a whole one weighs 256. Output 0 takes all of
    // pixel 0 and half of pixel 1, output 1 the other half and all of pixel 2, so both sets of
    // weights add up to 384.
    const auto map = BuildReductionMap(3, 2);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, 0u);
    EXPECT_EQ(map[0].firstWeight, 256);
    EXPECT_EQ(map[0].last, 1u);
    EXPECT_EQ(map[0].lastWeight, 128);
    EXPECT_EQ(map[1].first, 1u);
    EXPECT_EQ(map[1].firstWeight, 128);
    EXPECT_EQ(map[1].last, 2u);
    EXPECT_EQ(map[1].lastWeight, 256);
}

TEST(ImageReductionTest, SizesAreClampedToFourteenToOne) {
    ImageReduction r;
    r.xResolution = r.yResolution = 600;
    r.target = 200;
    DWORD w = 0, h = 0;
    // 300 device pixels at 200 of 600 dpi: 100 pixels, but 3000 / 100 is
    // more than 14: 3000 / 14 + 1.
    ASSERT_TRUE(ComputeReducedSize(r, 3000, 50, 300, 300, &w, &h));
    // 3000 / 14 is 214 in whole numbers; the added 1 keeps the ratio below the limit, as 3000 /
    // 215 is about 13.95.
    EXPECT_EQ(w, 215u);
    EXPECT_EQ(h, 50u);  // never more than the source
    EXPECT_FALSE(ComputeReducedSize(ImageReduction{}, 3000, 50, 300, 300, &w, &h));
    EXPECT_EQ(BeginImageReduction(&r, 3000, 50, 100, 50), 0);  // 30:1
}

TEST(ImageReductionTest, RowsAreAveragedAcrossAndDown) {
    ImageReduction r;
    ASSERT_EQ(BeginImageReduction(&r, 3, 3, 2, 2), 1);
    // Channel 0 of pixel (x, y) is 30 * y + 10 * x; the others 0.
    std::vector<std::vector<BYTE>> out;
    for (int y = 0; y < 3; ++y) {
        BYTE row[9] = {};
        for (int x = 0; x < 3; ++x) row[3 * x] = static_cast<BYTE>(30 * y + 10 * x);
        // A positive result means that an output row is ready in r.output, 0 that more input is
        // needed, and a negative one is a failure. The row is copied out at once, before the next
        // input row is added.
        const int got = AddReductionRow(&r, row);
        ASSERT_GE(got, 0);
        if (got > 0) out.push_back(r.output);
    }
    ASSERT_EQ(out.size(), 2u);
    // Across: (256 a + 128 b) / 384; down likewise.
    auto across = [](int a, int b) { return (256 * a + 128 * b + 192) / 384; };
    // The rounding happens twice, first across and then down, and the expected value has to do the
    // same: across gives 3 and 33, and down (256 * 3 + 128 * 33 + 192) / 384 = 13. The 192 is half
    // the divisor.
    EXPECT_EQ(out[0][0], across(across(0, 10), across(30, 40)));
    // Index 3 is channel 0 of the second output pixel, where the weights are the other way round.
    // Across gives 47 and 77, and down gives 67.
    EXPECT_EQ(out[1][3], (128 * ((128 * 40 + 256 * 50 + 192) / 384) +
                          256 * ((128 * 70 + 256 * 80 + 192) / 384) + 192) /
                             384);
    // A fourth row has no output row to go to.
    BYTE row[9] = {};
    EXPECT_EQ(AddReductionRow(&r, row), -1);
}

}  // namespace

namespace {

TEST_F(BlitTest, FeedRotationTurnsLargeImages) {
    pdev.jobRun.feedRotation = 1;
    // The sizes sit on both sides of the limit: 65 by 66 is turned, while a width of 64 keeps the
    // second image upright although it is 200 high.
    TestBitmap big(65, 66, BMF_24BPP), tall(64, 200, BMF_24BPP);
    big.Row(0)[2] = 0xFF;  // red top-left pixel
    ASSERT_TRUE(Blit(&big.so, nullptr, RECTL{100, 200, 165, 266}));
    ASSERT_TRUE(Blit(&tall.so, nullptr, RECTL{0, 0, 64, 200}));
    const auto s = Decoded();
    std::vector<double> turns;
    for (const auto& op : s.operators)
        if (op.Name() == "SetPageRotation") turns.push_back(op.At(0x29).value.numbers[0]);
    // The page is turned by 90 for the image and by 270 afterwards, which adds up to a full turn,
    // so what follows is drawn upright. A single pair shows that the second image caused no turn.
    EXPECT_EQ(turns, (std::vector<double>{90, 270}));
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 66);
    EXPECT_EQ(images[0].height, 65);
    // On the turned page the old bottom edge, 200 + 66 = 266, becomes the left edge at -266, and
    // the old left edge, 100, becomes the top. Width and height change places as well.
    EXPECT_EQ(images[0].x, -(200 + 66));
    EXPECT_EQ(images[0].y, 100);
    // Source (0, 0) is output row 0, column height - 1.
    EXPECT_EQ(images[0].Rgb(65, 0), 0xFF0000u);
    EXPECT_EQ(images[1].width, 64);
}

}  // namespace

namespace {

TEST(PlacementCacheTest, LogicalPageTurnFollowsCellsNupAndBooklet) {
    // With several pages on a sheet the result is cellsTurned exclusive-or documentLandscape, so
    // the two cancel out in the 2-up landscape case. With one page it follows orientation and
    // ignores documentLandscape. The booklet row with both imposition and header set gives 0
    // despite orientation 1.
    struct Case {
        const char* what;
        DWORD cellsTurned, documentLandscape, orientation, booklet, imposition, header;
        WORD nup;
        int turned;
    } cases[] = {
        {"2-up portrait", 1, 0, 0, 0, 0, 0, 2, 1},
        {"2-up landscape", 1, 1, 0, 0, 0, 0, 2, 0},
        {"4-up landscape", 0, 1, 0, 0, 0, 0, 4, 1},
        {"1-up by the paper", 0, 1, 0, 0, 0, 0, 1, 0},
        {"1-up landscape paper", 0, 0, 1, 0, 0, 0, 1, 1},
        {"booklet portrait", 0, 0, 1, 1, 0, 0, 1, 1},
        {"booklet with a header on the sheet", 0, 0, 1, 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that no setting carries over from the row before.
        RenderPDEV pdev;
        InitRenderPDEV(&pdev);
        pdev.pageLayout.cellsTurned = c.cellsTurned;
        pdev.pageLayout.documentLandscape = c.documentLandscape;
        pdev.pageLayout.orientation = c.orientation;
        pdev.pageLayout.nupCount = c.nup;
        pdev.pageLayout.impositionNeeded = c.imposition;
        pdev.jobSettings.booklet = c.booklet;
        pdev.escapes.headerMode = c.header;
        EXPECT_EQ(IsLogicalPageRotated(&pdev), c.turned) << c.what;
    }
    // A null record is answered with 1, turned, so callers cannot tell it from a page that really
    // is turned.
    EXPECT_EQ(IsLogicalPageRotated(nullptr), 1);
}

}  // namespace
