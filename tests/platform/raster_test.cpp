// The pixels of memory contexts: blits through the ternary ROP, the mono
// conversions, brushes, transparency and device-independent bits, read
// back by probe pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/raster.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A memory context with a colour (or one-bit) bitmap of its own, filled.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Surface(int width, int height, bool mono, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = mono ? CreateBitmap(width, height, 1, 1, nullptr)
                      : CreateCompatibleBitmap(GetDC(nullptr), width, height);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

TEST(Raster, NewMemoryContextHoldsMonoBitmapSoCompatibleBitmapsAreMono) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(GetDC(nullptr), 4, 4);
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(mono, nullptr);
    // The first selection answers the 1 by 1 default, which selects back.
    HGDIOBJ original = SelectObject(dc, mono);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(original, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    ASSERT_EQ(GetObjectW(mono, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidthBytes, 2);
    ASSERT_EQ(GetObjectW(colour, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmBitsPixel, 24);
    // A bitmap made compatible with a context holding a mono bitmap is mono:
    // red drawn on it reads back as white or black only.
    SetPixel(dc, 1, 1, RGB(200, 200, 200));
    EXPECT_EQ(GetPixel(dc, 1, 1), kWhite);
    SetPixel(dc, 1, 1, RGB(90, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), kBlack);
    EXPECT_EQ(SelectObject(dc, original), mono);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // the default is never drawn on
    EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 4), nullptr);
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteDC(dc);
}

TEST(Raster, FillRectCoversRightAndBottomExclusiveAndClips) {
    Surface s(8, 8, false, kWhite);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{2, 2, 5, 4};
    FillRect(s.dc, &r, red);
    EXPECT_EQ(GetPixel(s.dc, 2, 2), kRed);
    EXPECT_EQ(GetPixel(s.dc, 4, 3), kRed);
    EXPECT_EQ(GetPixel(s.dc, 5, 3), kWhite);
    EXPECT_EQ(GetPixel(s.dc, 4, 4), kWhite);
    EXPECT_EQ(GetPixel(s.dc, 8, 0), CLR_INVALID);
    // A rectangle partly off the bitmap draws what falls on it; the clip holds.
    RECT off{-3, 6, 20, 20};
    FillRect(s.dc, &off, red);
    EXPECT_EQ(GetPixel(s.dc, 0, 7), kRed);
    HRGN clip = CreateRectRgn(0, 0, 1, 1);
    SelectClipRgn(s.dc, clip);
    RECT all{0, 0, 8, 8};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(s.dc, &all, blue);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), kWhite);
    SelectClipRgn(s.dc, nullptr);
    DeleteObject(clip);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Raster, RopsCombineSourceAndDestination) {
    struct Case {
        DWORD rop;
        COLORREF expected;  // source 0x00F0F0 (as RGB) onto destination 0x0F0F00 (as RGB)
    };
    const COLORREF src = RGB(0x00, 0xF0, 0xF0);
    const COLORREF dst = RGB(0x0F, 0x0F, 0x00);
    const Case cases[] = {
        {SRCCOPY, src},
        {SRCAND, RGB(0x00, 0x00, 0x00)},
        {SRCPAINT, RGB(0x0F, 0xFF, 0xF0)},
        {SRCINVERT, RGB(0x0F, 0xFF, 0xF0)},
        {NOTSRCCOPY, RGB(0xFF, 0x0F, 0x0F)},
        {MERGEPAINT, RGB(0xFF, 0x0F, 0x0F)},  // ~S | D
        {DSTINVERT, RGB(0xF0, 0xF0, 0xFF)},
        {BLACKNESS, kBlack},
        {WHITENESS, kWhite},
    };
    Surface from(2, 2, false, src);
    for (const Case& c : cases) {
        Surface to(2, 2, false, dst);
        ASSERT_TRUE(BitBlt(to.dc, 0, 0, 2, 2, from.dc, 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(GetPixel(to.dc, 1, 1), c.expected) << std::hex << c.rop;
    }
}

TEST(Raster, MonoConversionsFollowTheContextColours) {
    // Colour to mono: white where the source equals the source's background.
    Surface colour(2, 1, false, kRed);
    SetPixel(colour.dc, 1, 0, kMagenta);
    SetBkColor(colour.dc, kMagenta);
    Surface mask(2, 1, true, kBlack);
    BitBlt(mask.dc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mask.dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(mask.dc, 1, 0), kWhite);
    // Mono to colour: 1 becomes the destination's background, 0 its text colour.
    Surface out(2, 1, false, kWhite);
    SetBkColor(out.dc, kBlue);
    SetTextColor(out.dc, kRed);
    BitBlt(out.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(out.dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(out.dc, 1, 0), kBlue);
}

TEST(Raster, MaskedTransparencyAndTransparentBltKeepTheBackground) {
    // The picture: magenta around a red centre pixel.
    Surface picture(3, 3, false, kMagenta);
    SetPixel(picture.dc, 1, 1, kRed);
    // The two-pass mask route: mask of the key, then AND and PAINT.
    Surface background(3, 3, false, kBlue);
    SetBkColor(picture.dc, kMagenta);
    Surface mask(3, 3, true, kBlack);
    BitBlt(mask.dc, 0, 0, 3, 3, picture.dc, 0, 0, SRCCOPY);
    Surface cutout(3, 3, false, kBlack);
    BitBlt(cutout.dc, 0, 0, 3, 3, picture.dc, 0, 0, SRCCOPY);
    SetBkColor(cutout.dc, kBlack);
    SetTextColor(cutout.dc, kWhite);
    BitBlt(cutout.dc, 0, 0, 3, 3, mask.dc, 0, 0, SRCAND);  // the key becomes black
    SetBkColor(background.dc, kWhite);
    SetTextColor(background.dc, kBlack);
    BitBlt(background.dc, 0, 0, 3, 3, mask.dc, 0, 0, SRCAND);
    BitBlt(background.dc, 0, 0, 3, 3, cutout.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(GetPixel(background.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(background.dc, 1, 1), kRed);
    // The one-call route, stretched to twice the size.
    Surface other(6, 6, false, kBlue);
    ASSERT_TRUE(TransparentBlt(other.dc, 0, 0, 6, 6, picture.dc, 0, 0, 3, 3, kMagenta));
    EXPECT_EQ(GetPixel(other.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(other.dc, 2, 2), kRed);
    EXPECT_EQ(GetPixel(other.dc, 3, 3), kRed);
    EXPECT_EQ(GetPixel(other.dc, 4, 4), kBlue);
    EXPECT_FALSE(TransparentBlt(other.dc, 0, 0, 6, 6, nullptr, 0, 0, 3, 3, kMagenta));
}

TEST(Raster, StretchBltShrinksGrowsAndMirrors) {
    Surface from(2, 1, false, kRed);
    SetPixel(from.dc, 1, 0, kBlue);
    Surface to(4, 2, false, kWhite);
    ASSERT_TRUE(StretchBlt(to.dc, 0, 0, 4, 2, from.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(to.dc, 1, 1), kRed);
    EXPECT_EQ(GetPixel(to.dc, 2, 0), kBlue);
    // A negative destination width mirrors.
    ASSERT_TRUE(StretchBlt(to.dc, 3, 0, -4, 1, from.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(to.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(to.dc, 3, 0), kRed);
    // A source rectangle beyond the bitmap leaves those pixels alone.
    Surface wide(4, 1, false, kWhite);
    ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 4, 1, from.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(wide.dc, 1, 0), kBlue);
    EXPECT_EQ(GetPixel(wide.dc, 2, 0), kWhite);
    // Onto itself, overlapping.
    ASSERT_TRUE(BitBlt(wide.dc, 1, 0, 3, 1, wide.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(wide.dc, 1, 0), kRed);
    EXPECT_EQ(GetPixel(wide.dc, 2, 0), kBlue);
}

TEST(Raster, PatternBrushesTileFromTheBrushOrigin) {
    // A one-bit 2 by 1 pattern: 1 then 0 (rows padded to 2 bytes).
    const BYTE bits[2] = {0x80, 0x00};
    HBITMAP pattern = CreateBitmap(2, 1, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    ASSERT_NE(brush, nullptr);
    Surface s(4, 1, false, kWhite);
    SetBkColor(s.dc, kBlue);
    SetTextColor(s.dc, kRed);
    RECT all{0, 0, 4, 1};
    FillRect(s.dc, &all, brush);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), kRed);
    EXPECT_EQ(GetPixel(s.dc, 2, 0), kBlue);
    SetBrushOrgEx(s.dc, 1, 0, nullptr);
    FillRect(s.dc, &all, brush);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), kBlue);
    // PATINVERT through a selected solid brush.
    HBRUSH white = CreateSolidBrush(kWhite);
    SelectObject(s.dc, white);
    PatBlt(s.dc, 0, 0, 1, 1, PATINVERT);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(0, 255, 255));
    DeleteObject(brush);
    DeleteObject(pattern);
    DeleteObject(white);
}

TEST(Raster, SetDIBitsWritesThroughTheColourTable) {
    // A bottom-up 8-bit image 2 by 2 with a colour table of two entries:
    // the bottom row is index 0, the top row index 1.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 2;
    info.header.biHeight = 2;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed = 2;                // the table holds only these
    info.colours[0] = RGBQUAD{0, 0, 255, 0};  // red
    info.colours[1] = RGBQUAD{255, 0, 0, 0};  // blue
    const BYTE rows[8] = {0, 0, 0, 0, 1, 1, 0, 0};
    Surface s(2, 2, false, kWhite);
    EXPECT_EQ(
        SetDIBits(s.dc, s.bitmap, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
        2);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(s.dc, 1, 1), kRed);
    // A recolouring of the table is a second SetDIBits.
    info.colours[1] = RGBQUAD{0, 255, 0, 0};
    SetDIBits(s.dc, s.bitmap, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(0, 255, 0));
    // Refused: no header, a compressed one, the default bitmap.
    EXPECT_EQ(SetDIBits(s.dc, s.bitmap, 0, 2, rows, nullptr, DIB_RGB_COLORS), 0);
    info.header.biCompression = 1;
    EXPECT_EQ(
        SetDIBits(s.dc, s.bitmap, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
        0);
}

}  // namespace
