// A device-independent section hands out its live pixels: what the caller
// writes through the pointer is what the memory context draws on, and the
// other way round; layouts the bitmaps do not keep are refused.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/raster.h"

namespace {

BITMAPINFO Header(LONG width, LONG height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST(DibSection, PointerAndContextShareThePixels) {
    const BITMAPINFO info = Header(5, 3, 24);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBits, bits);
    EXPECT_EQ(bm.bmWidthBytes, 16);  // 15 bytes padded to 4
    EXPECT_EQ(bm.bmBitsPixel, 24);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The first stored row is the bottom one, blue first.
    auto* bytes = static_cast<BYTE*>(bits);
    bytes[0] = 0x10, bytes[1] = 0x20, bytes[2] = 0x30;
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    // Drawing shows through the pointer: the top row is the last stored one.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    RECT top{0, 0, 5, 1};
    FillRect(dc, &top, brush);
    DeleteObject(brush);
    const BYTE* last = bytes + 2 * 16;
    EXPECT_EQ(last[4 * 3], 3);
    EXPECT_EQ(last[4 * 3 + 1], 2);
    EXPECT_EQ(last[4 * 3 + 2], 1);
    EXPECT_EQ(bytes[3], 0);  // the bottom row's second pixel is untouched
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(DibSection, OtherLayoutsAreRefused) {
    struct Case {
        const char* what;
        BITMAPINFO info;
        UINT usage;
        bool section;
    };
    BITMAPINFO rle = Header(4, 4, 8);
    rle.bmiHeader.biCompression = 1;
    const Case cases[] = {
        {"32 bits", Header(4, 4, 32), DIB_RGB_COLORS, false},
        {"8 bits", Header(4, 4, 8), DIB_RGB_COLORS, false},
        {"top-down rows", Header(4, -4, 24), DIB_RGB_COLORS, false},
        {"compressed", rle, DIB_RGB_COLORS, false},
        {"palette indices", Header(4, 4, 24), 1, false},
        {"a file mapping", Header(4, 4, 24), DIB_RGB_COLORS, true},
        {"no width", Header(0, 4, 24), DIB_RGB_COLORS, false},
        {"too large", Header(20000, 4, 24), DIB_RGB_COLORS, false},
    };
    for (const Case& c : cases) {
        void* bits = reinterpret_cast<void*>(1);
        HANDLE section = c.section ? reinterpret_cast<HANDLE>(8) : nullptr;
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, c.usage, &bits, section, 0), nullptr)
            << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
    }
    const BITMAPINFO good = Header(4, 4, 24);
    EXPECT_EQ(CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

}  // namespace
