// Icons of a resource library carry their pixels: DrawIconEx lays them on
// a memory context's bitmap through their mask, at their size or
// stretched; a damaged image leaves an icon that draws nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/raster.h"
#include "platform/sysmetrics.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

// Icon groups and images are built byte by byte, packed into a resource file, loaded from the
// driver folder as data and drawn on a bitmap whose pixels are then read back. IconImage and Group
// supply the bytes, the fixture turns them into a module, and Surface is the drawing target.
// Surface starts out red, a colour that the test icons do not contain, so a red pixel after a draw
// means that nothing was painted there.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Appends little-endian: 0x1234 becomes 34 12, and bits above the low 16 are dropped.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 24-bit icon image of side n: blue, with a green top row; the left
// column is transparent (mask set, image magenta).
std::vector<std::uint8_t> IconImage(int n) {
    std::vector<std::uint8_t> b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(n));
    // The height counts the colour rows and the mask rows together, hence twice n. It occupies
    // bytes 8 to 11 of the image, after the header size and the width.
    Put32(b, static_cast<std::uint32_t>(2 * n));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // Rows are padded to whole 32-bit words: for n = 16, 384 bits make 12 words or 48 bytes.
    const size_t stride = ((static_cast<size_t>(n) * 24 + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {  // bottom-up
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < n; ++x) {
            std::uint8_t* p = row.data() + x * 3;
            // The left column is tested before the top row, so the corner pixel is transparent and
            // not green. Bytes are in blue, green, red order.
            if (x == 0) {
                p[0] = 255, p[1] = 0, p[2] = 255;
            } else if (y == 0) {
                p[1] = 255;
            } else {
                p[0] = 255;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    // The mask has one bit per pixel and the same padding, so a row takes 4 bytes for both 16 and
    // 32.
    const size_t maskStride = ((static_cast<size_t>(n) + 31) / 32) * 4;
    for (int y = 0; y < n; ++y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        // The highest bit of the first byte is the leftmost pixel. All mask rows are equal, so
        // their order does not matter here.
        row[0] = 0x80;
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// Builds a group directory: a 6-byte header with the image count, then 14 bytes per image. The
// last field is the number of the icon resource that holds the pixels, so it must match an Item of
// type 3.
std::vector<std::uint8_t> Group(std::initializer_list<std::pair<int, int>> images) {
    std::vector<std::uint8_t> g;
    Put16(g, 0);
    Put16(g, 1);
    Put16(g, static_cast<unsigned>(images.size()));
    for (const auto& [side, id] : images) {
        g.push_back(static_cast<std::uint8_t>(side));
        g.push_back(static_cast<std::uint8_t>(side));
        g.push_back(0);
        g.push_back(0);
        Put16(g, 1);
        Put16(g, 24);
        // The image's byte size stays 0, so the loader has to take the length from the icon
        // resource itself.
        Put32(g, 0);
        Put16(g, static_cast<unsigned>(id));
    }
    return g;
}

struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    explicit Surface(int side) {
        // The bitmap is made for the screen's context because a new memory context holds a
        // monochrome bitmap, and a bitmap compatible with that would have no colours.
        bitmap = CreateCompatibleBitmap(GetDC(nullptr), side, side);
        old = SelectObject(dc, bitmap);
        HBRUSH red = CreateSolidBrush(kRed);
        RECT all{0, 0, side, side};
        FillRect(dc, &all, red);
        DeleteObject(red);
    }
    ~Surface() {
        // The bitmap has to be selected out before it is deleted, since GDI does not delete a
        // bitmap that a context still holds.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

class IconPixels : public ::testing::Test {
  protected:
    HMODULE Library(const std::vector<pfres::ResourceItem>& items) {
        pfres::ResourceContent content;
        content.resources = items;
        std::vector<std::uint8_t> file;
        // ASSERT macros need a function returning void, so failures are only recorded here and
        // callers check the module for null.
        EXPECT_TRUE(pfres::WriteResourceFile(content, file));
        EXPECT_TRUE(machine_.WriteDriverFile(u"icons.dll", std::string(file.begin(), file.end())));
        return LoadLibraryExW((kDriverFolder + u"icons.dll").c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE);
    }
    static pfres::ResourceItem Item(std::uint16_t type, std::uint16_t name,
                                    std::vector<std::uint8_t> data) {
        pfres::ResourceItem item;
        item.type.number = type;
        item.name.number = name;
        item.data = std::move(data);
        return item;
    }
    TestMachine machine_;
};

TEST_F(IconPixels, DrawIconExLaysTheImageThroughItsMask) {
    // Two images: 16 and 32; a 32 request takes the 32 one.
    HMODULE module = Library({Item(14, 5, Group({{16, 1}, {32, 2}})), Item(3, 1, IconImage(16)),
                              Item(3, 2, IconImage(32))});
    ASSERT_NE(module, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(5), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    {
        Surface s(40);
        // Width and height 0 without DI_DEFAULTSIZE keep the icon's own size: 32 pixels from 4
        // cover 4 to 35 in both directions.
        ASSERT_TRUE(DrawIconEx(s.dc, 4, 4, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(s.dc, 4, 10), kRed);    // transparent column
        EXPECT_EQ(GetPixel(s.dc, 10, 4), kGreen);  // top row
        EXPECT_EQ(GetPixel(s.dc, 35, 35), kBlue);  // last pixel of the icon
        EXPECT_EQ(GetPixel(s.dc, 36, 36), kRed);   // beyond it
        EXPECT_EQ(GetPixel(s.dc, 2, 2), kRed);
    }
    {
        // Stretched to 64: the transparent column is two pixels wide.
        Surface s(70);
        // Each icon pixel becomes a 2 by 2 block, so row 0 covers y = 0 and 1, and the icon ends
        // at 63.
        ASSERT_TRUE(DrawIconEx(s.dc, 0, 0, icon, 64, 64, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(s.dc, 1, 30), kRed);
        EXPECT_EQ(GetPixel(s.dc, 2, 30), kBlue);
        EXPECT_EQ(GetPixel(s.dc, 30, 1), kGreen);
        EXPECT_EQ(GetPixel(s.dc, 30, 2), kBlue);
        EXPECT_EQ(GetPixel(s.dc, 65, 30), kRed);
        // The image alone copies everything, the transparent pixels black.
        ASSERT_TRUE(DrawIconEx(s.dc, 30, 30, icon, 0, 0, 0, nullptr, DI_IMAGE));
        // This is column 0, row 15 of the icon. The stretched draw had left blue here and the
        // image stores magenta, so black shows both that the pixel was copied and that the masked
        // colour was cleared.
        EXPECT_EQ(GetPixel(s.dc, 30, 45), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(s.dc, 45, 45), kBlue);
    }
    DestroyIcon(icon);
    FreeLibrary(module);
}

TEST_F(IconPixels, DamagedImagesGiveAnIconThatDrawsNothing) {
    std::vector<std::uint8_t> truncated = IconImage(16);
    // The full image is 40 + 16 * 48 + 16 * 4 = 872 bytes; cutting 20 removes five mask rows.
    truncated.resize(truncated.size() - 20);  // the mask's last rows are missing
    std::vector<std::uint8_t> odd = IconImage(16);
    odd[8] = 15;  // an odd height: no colour/mask pair
    HMODULE module = Library({Item(14, 5, Group({{16, 1}})), Item(3, 1, truncated),
                              Item(14, 6, Group({{16, 2}})), Item(3, 2, odd),
                              Item(14, 7, Group({{16, 9}})),      // an image that does not exist
                              Item(14, 8, {0, 0, 1, 0, 9, 0})});  // entries past the end
    ASSERT_NE(module, nullptr);
    // Loading still has to give a handle and drawing still has to succeed; the damage shows only
    // in the pixels.
    for (unsigned name : {5u, 6u, 7u, 8u}) {
        HICON icon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(name), IMAGE_ICON, 16, 16, 0));
        ASSERT_NE(icon, nullptr) << name;
        Surface s(20);
        EXPECT_TRUE(DrawIconEx(s.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL)) << name;
        // An intact icon would be blue here, away from the transparent column and the green row.
        EXPECT_EQ(GetPixel(s.dc, 8, 8), kRed) << name;
        DestroyIcon(icon);
    }
    FreeLibrary(module);
}

}  // namespace
