/*
 * The tests cover the watermark path that draws through a canvas: loading a bitmap file into a
 * packed DIB, stamping bitmaps at a position or in tiles, and drawing text with its font, colour
 * and frame. Bmp builds file bytes, the fixture writes them to the test machine's drive C, and
 * LoadDibFile or the drawing functions read them back by path. RecordingCanvas keeps what was
 * drawn and StampRender keeps the escapes sent to the driver, so a test compares sizes, positions
 * and call counts instead of pixels. The return value matters as much as the drawing: some
 * failures end the page, others only leave the watermark off.
 */
#include "ui/docevent/watermark_unidrv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gdi_draw.h"
#include "stamp_support.h"
#include "support/test_machine.h"
#include "ui/docevent/ps_watermark_support.h"

using namespace Zqpf;
using stamptest::Page;
using stamptest::RecordingCanvas;
using stamptest::StampRender;

namespace {

using Bytes = std::vector<BYTE>;

// Adds the bytes of a value as they lie in memory, which matches the little-endian BMP format on a
// little-endian machine. The type decides the length: Append<WORD> writes 2 bytes, where a plain
// literal 1 would be an int and write 4. Only plain data without pointers makes sense here.
template <class T>
void Append(Bytes& b, T v) {
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}

// Describes a BMP file so that a test can spoil one field and keep the rest valid. The fields go
// into the file as they are, and Build does not check them against each other. The defaults give 4
// by 2 pixels of 8 bits at 3780 pixels per metre, about 96 dpi.
struct Bmp {
    LONG width = 4;
    LONG height = 2;
    WORD bits = 8;
    LONG ppm = 3780;
    // Zero stands for the full table the depth allows, 256 entries at 8 bits.
    DWORD clrUsed = 0;
    // Zero is allowed for uncompressed pixels and leaves the size to be computed from the rows.
    DWORD sizeImage = 0;
    bool core = false;             // the 12-byte header
    std::vector<RGBQUAD> colours;  // written as triples for a core header
    Bytes pixels;
    DWORD gap = 0;  // bytes between table and pixels
    // Stored low byte first, so the file begins with 'B' and then 'M'.
    WORD type = 0x4D42;

    // The header and table are put together first, because the file header in front of them has to
    // state their length. For EightBit the pixel offset is 14 + 40 + 1024 = 1078 and the file size
    // is 1078 + 8 = 1086.
    Bytes Build() const {
        Bytes info;
        if (core) {
            Append<DWORD>(info, 12);
            // The core header has only 16 bits for each side, so larger values would be cut here.
            Append<WORD>(info, static_cast<WORD>(width));
            Append<WORD>(info, static_cast<WORD>(height));
            Append<WORD>(info, 1);
            Append<WORD>(info, bits);
            for (const RGBQUAD& q : colours) {
                info.push_back(q.rgbBlue);
                info.push_back(q.rgbGreen);
                info.push_back(q.rgbRed);
            }
        } else {
            BITMAPINFOHEADER h{40, width, height, 1, bits, 0, sizeImage, ppm, ppm, clrUsed, 0};
            Append(info, h);
            for (const RGBQUAD& q : colours) Append(info, q);
        }
        info.insert(info.end(), gap, 0xEE);
        Bytes out;
        Append<WORD>(out, type);
        Append<DWORD>(out, static_cast<DWORD>(14 + info.size() + pixels.size()));
        Append<WORD>(out, 0);
        Append<WORD>(out, 0);
        Append<DWORD>(out, static_cast<DWORD>(14 + info.size()));
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Each test gets its own fixture object and so its own machine_, whose folder "c" plays drive C.
// Files written by one test are found by the code under test through ordinary Windows paths.
class WatermarkUniTest : public ::testing::Test {
  protected:
    std::u16string Write(const Bytes& bytes, const char* name = "wm.bmp") {
        const std::filesystem::path dir = std::filesystem::path(machine_.root()) / "c";
        std::filesystem::create_directories(dir);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. Writing again under the same name replaces the old
        // content, which the tests with the default name rely on.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::string n = std::string("C:\\") + name;
        // Widening char by char is correct for ASCII names only.
        return std::u16string(n.begin(), n.end());
    }
    // The DIB is a plain byte buffer, so the header is copied out rather than read through a cast
    // pointer. The buffer must hold at least 40 bytes, which is why tests assert that it is not
    // empty first.
    static BITMAPINFOHEADER Header(const PackedDib& d) {
        BITMAPINFOHEADER h{};
        std::memcpy(&h, d.data(), sizeof(h));
        return h;
    }
    // Entry i sits behind the 40-byte header at 40 + 4 * i, so entry 1 starts at 44. With a full
    // table of 256 the pixels begin at 40 + 1024 = 1064.
    static RGBQUAD Colour(const PackedDib& d, size_t i) {
        RGBQUAD q{};
        std::memcpy(&q, d.data() + 40 + i * 4, 4);
        return q;
    }
    TestMachine machine_;
};

// All eight pixels use entry 1, the red one, so one table entry decides the picture. The reserved
// bytes are 9 and not 0, which lets a test see whether the loader clears them.
Bmp EightBit() {
    Bmp b;
    b.colours.assign(256, RGBQUAD{0, 0, 0, 9});
    b.colours[1] = RGBQUAD{0, 0, 255, 9};      // red
    b.colours[2] = RGBQUAD{128, 128, 128, 9};  // grey already
    b.pixels.assign(8, 1);
    return b;
}

}  // namespace

TEST_F(WatermarkUniTest, LoadsAnEightBitBitmapGreyAndLightened) {
    const std::u16string path = Write(EightBit().Build());
    PackedDib d = LoadDibFile(path, false, 100);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(Header(d).biClrUsed, 256u);
    EXPECT_EQ(Header(d).biSizeImage, 8u);  // computed: rows of 4 bytes
    EXPECT_EQ(d.size(), 40u + 1024 + 8);
    EXPECT_EQ(Colour(d, 1).rgbRed, 255);
    EXPECT_EQ(d[40 + 1024], 1);

    d = LoadDibFile(path, true, 100);
    ASSERT_FALSE(d.empty());
    // Pure red keeps its share of 85 in 256: 255 * 85 = 21675, and shifted right by 8 that is 84.
    const BYTE g = static_cast<BYTE>((255 * 85) >> 8);
    EXPECT_EQ(Colour(d, 1).rgbRed, g);
    EXPECT_EQ(Colour(d, 1).rgbBlue, g);
    EXPECT_EQ(Colour(d, 2).rgbGreen, 128);  // grey entries keep their value
    EXPECT_EQ(Colour(d, 2).rgbReserved, 0);

    d = LoadDibFile(path, false, 40);
    // Lightening to 40 percent moves a component towards white: 255 stays 255, and 0 becomes 255 -
    // 255 * 40 / 100 = 153.
    EXPECT_EQ(Colour(d, 1).rgbRed, 255);
    EXPECT_EQ(Colour(d, 1).rgbGreen, 153);
    EXPECT_EQ(Colour(d, 1).rgbBlue, 153);
}

TEST_F(WatermarkUniTest, CoreHeaderTableIsReadBehindItsHeader) {
    Bmp b = EightBit();
    b.core = true;
    // The last of the 3-byte entries shows a wrong step best. In the file it lies at 14 + 12 + 255
    // * 3 = 791; reading entries of 4 bytes, or starting behind a 40-byte header, would miss it.
    // The values are blue 1, green 2, red 3.
    b.colours[255] = RGBQUAD{1, 2, 3, 0};
    PackedDib d = LoadDibFile(Write(b.Build()), false, 100);
    ASSERT_FALSE(d.empty());
    const BITMAPINFOHEADER h = Header(d);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 4);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(Colour(d, 1).rgbRed, 255);
    EXPECT_EQ(Colour(d, 255).rgbBlue, 1);
    EXPECT_EQ(Colour(d, 255).rgbRed, 3);
    EXPECT_EQ(Colour(d, 255).rgbReserved, 0);
    EXPECT_EQ(d[40 + 1024], 1);  // pixels found through the file's offset
}

TEST_F(WatermarkUniTest, TrueColourPixelsAreTurnedRowByRow) {
    Bmp b;
    b.width = 2;
    b.height = 1;
    b.bits = 24;
    // Pixels are stored blue, green, red. Two of them take 6 bytes, and rows are filled up to a
    // multiple of 4, here 8.
    b.pixels = {0, 0, 255, 10, 10, 10, 0, 0};  // red, grey, 2 padding bytes
    PackedDib d = LoadDibFile(Write(b.Build()), true, 40);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(Header(d).biClrUsed, 0u);
    const BYTE* p = d.data() + 40;
    // Red lightened to 40 percent has the parts 255, 153 and 153. The weights add up to 256: (408
    // * 85 + 153 * 86) >> 8 = 47838 >> 8 = 186.
    const BYTE grey = static_cast<BYTE>(((153 + 255) * 85 + 153 * 86) >> 8);
    EXPECT_EQ(p[0], grey);
    EXPECT_EQ(p[2], grey);
    EXPECT_EQ(p[3], LightenComponent(10, 40));
    // A zero that had been lightened like a colour would read 153 here.
    EXPECT_EQ(p[6], 0);  // padding untouched
}

TEST_F(WatermarkUniTest, ShortPixelDataLeavesZerosAndWholeRows) {
    Bmp b = EightBit();
    b.sizeImage = 2;  // announces fewer bytes than its rows need
    b.pixels = {5};
    PackedDib d = LoadDibFile(Write(b.Build()), false, 100);
    ASSERT_FALSE(d.empty());
    // The buffer is sized from the rows, 4 bytes * 2 = 8, and not from the 2 bytes announced.
    // Otherwise drawing would read past its end.
    EXPECT_EQ(d.size(), 40u + 1024 + 8);  // room for every row the header gives
    EXPECT_EQ(d[40 + 1024], 5);           // what the file held
    EXPECT_EQ(d[40 + 1024 + 1], 0);       // the rest stays zero
}

TEST_F(WatermarkUniTest, MalformedFilesLoadNothing) {
    // Six copies of a good file, each spoiled in its own way, so that a file that loads by mistake
    // points at one check.
    std::vector<Bmp> bad(6, EightBit());
    bad[0].type = 0x4D43;
    bad[1].clrUsed = 100000;        // a table no pixel can index
    bad[2].sizeImage = 0xFFFFFFF0;  // pixel data beyond any page
    bad[3].width = 0x7FFFFFFF;      // rows beyond any page
    // The header still implies 256 entries, or 1024 bytes, but only 40 follow. The pixels go as
    // well, so that the file really ends inside the table. The core header case below does the
    // same with 9 bytes of 768.
    bad[4].colours.resize(10);      // table cut short
    bad[4].pixels.clear();
    bad[5].core = true;
    bad[5].colours.resize(3);
    bad[5].pixels.clear();
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(LoadDibFile(Write(bad[i].Build()), false, 100).empty());
    }
    Bytes odd = EightBit().Build();
    // Offset 14 is the first byte behind the file header, the low byte of the info header's size,
    // which changes from 40 to 64.
    odd[14] = 64;  // an info header of another size
    EXPECT_TRUE(LoadDibFile(Write(odd), false, 100).empty());
    // Three bytes carry the right mark but are shorter than the 14-byte file header.
    EXPECT_TRUE(LoadDibFile(Write(Bytes{'B', 'M', 1}), false, 100).empty());
    EXPECT_TRUE(LoadDibFile(u"C:\\missing.bmp", false, 100).empty());
}

// A bitmap of no columns or no rows is refused from its header: a zero row
// size once let every one of two thousand million empty rows be walked.
TEST_F(WatermarkUniTest, EmptyBitmapsAreRefusedFromTheHeader) {
    // Besides zero sides the list holds the lowest 32-bit value, written as -2147483647 - 1
    // because 2147483648 does not fit an int. It has no positive counterpart, so a loader that
    // negates a top-down height without checking would overflow.
    const struct {
        LONG width, height;
        WORD bits;
    } cases[] = {{0, -2147483647, 24},
                 {0, 2147483647, 24},
                 {4, 0, 8},
                 {4, -2147483647 - 1, 8},
                 {-2147483647 - 1, 2, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        Bmp b;
        b.width = c.width;
        b.height = c.height;
        b.bits = c.bits;
        // With the full table in place, an 8-bit case can only be refused for its sides and not
        // for a table cut short.
        if (c.bits == 8) b.colours.assign(256, RGBQUAD{});
        b.pixels = {1};
        EXPECT_TRUE(LoadDibFile(Write(b.Build()), false, 50).empty());
    }
}

// A 65 MB 1-bit bitmap is held as its own bits, once: never expanded.
TEST_F(WatermarkUniTest, LargeOneBitBitmapIsHeldOnce) {
    Bmp b;
    b.width = 32768;
    b.height = 16000;
    b.bits = 1;
    b.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    const std::u16string path = Write(b.Build(), "big.bmp");
    // One row takes 32768 / 8 = 4096 bytes and needs no padding, so the pixels come to 65,536,000
    // bytes. The file is written without them and then stretched to this length, which saves the
    // test from building them in memory.
    const DWORD pixels = 32768 / 8 * 16000;
    std::filesystem::resize_file(std::filesystem::path(machine_.root()) / "c" / "big.bmp",
                                 14 + 40 + 8 + pixels);
    const PackedDib d = LoadDibFile(path, false, 100);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.size(), 40u + 8 + pixels);

    // A file that lacks most of its rows is refused, not filled with zeros.
    std::filesystem::resize_file(std::filesystem::path(machine_.root()) / "c" / "big.bmp",
                                 14 + 40 + 8 + pixels / 2);
    // Half the pixels, 32,768,000 bytes, are gone. The short file in
    // ShortPixelDataLeavesZerosAndWholeRows lacks only 7 bytes and still loads, with zeros in
    // their place.
    EXPECT_TRUE(LoadDibFile(path, false, 100).empty());

    // A file past the limit is not read at all.
    std::filesystem::resize_file(std::filesystem::path(machine_.root()) / "c" / "big.bmp",
                                 std::uint64_t{kMaxDibFileSize} + 1);
    EXPECT_TRUE(LoadDibFile(path, false, 100).empty());
}

TEST_F(WatermarkUniTest, BitmapOutputSizeAtThePrinterResolution) {
    StampRender render;
    // A file without a resolution must come out at the same size as one with 3780 pixels per
    // metre.
    for (LONG ppm : {3780, 0}) {
        SCOPED_TRACE(ppm);
        Bmp b = EightBit();
        b.width = 300;
        b.height = 150;
        b.ppm = ppm;
        b.pixels.assign(300 * 150, 0);
        const std::u16string path = Write(b.Build());
        RecordingCanvas canvas(render.dc());
        EXPECT_TRUE(DrawBitmapStamp(StampContext{}, canvas, Page(4800, 6600, 1, 1), 600, 0x0101,
                                    path, false, 100, true, false, 100));
        ASSERT_EQ(canvas.items.size(), 1u);
        // 300 pixels at 3780 per metre are 79.37 mm, or 1874.8 pixels at 600 dpi, and the fraction
        // is dropped. The height follows in the same way: 937.4 becomes 937.
        EXPECT_EQ(canvas.items[0].cx, 1874);
        EXPECT_EQ(canvas.items[0].cy, 937);
        EXPECT_EQ(canvas.items[0].rop, SRCCOPY);
        EXPECT_EQ(canvas.items[0].x, 0);
        // One entry means that the saved state was put back exactly once.
        EXPECT_EQ(canvas.restored, std::vector<int>{7});
    }
    EXPECT_TRUE(render.calls.empty());
}

TEST_F(WatermarkUniTest, TopDownBitmapIsDrawnAsTallAsItsRowsAndTransparencyAnds) {
    StampRender render;
    Bmp b = EightBit();
    b.height = -2;
    RecordingCanvas canvas(render.dc());
    EXPECT_TRUE(DrawBitmapStamp(StampContext{}, canvas, Page(4800, 6600, 1, 1), 600, 0x0101,
                                Write(b.Build()), true, 100, true, false, 100));
    ASSERT_EQ(canvas.items.size(), 1u);
    // 4 x 2 pixels at 3780 a metre, 600 dpi: the same box as bottom-up rows.
    EXPECT_EQ(canvas.items[0].cx, 24);
    EXPECT_EQ(canvas.items[0].cy, 12);
    EXPECT_EQ(canvas.items[0].header.biHeight, -2) << "the rows keep their order";

    // On a device context the whole image is the source: two rows, not
    // minus two.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    PlatformStampCanvas platform(dc);
    EXPECT_TRUE(DrawBitmapStamp(StampContext{}, platform, Page(4800, 6600, 1, 1), 600, 0x0101,
                                Write(b.Build()), false, 100, true, false, 100));
    const auto drawn = PfGetDrawnItems(dc);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].srcHeight, 2);
    EXPECT_EQ(drawn[0].dest.bottom - drawn[0].dest.top, 12);
    DeleteDC(dc);

    RecordingCanvas second(render.dc());
    EXPECT_TRUE(DrawBitmapStamp(StampContext{}, second, Page(4800, 6600, 1, 1), 600, 0x0101,
                                Write(EightBit().Build()), true, 100, true, false, 100));
    ASSERT_EQ(second.items.size(), 1u);
    // This is GDI's SRCAND: white parts of the bitmap leave the page as it is, and dark parts
    // darken it. The flag behind the path selects it, and with false the test above gets SRCCOPY.
    EXPECT_EQ(second.items[0].rop, 0x008800C6u);
    // Missing file: nothing drawn, still done; no DC or no saved state: false.
    RecordingCanvas third(render.dc());
    EXPECT_TRUE(DrawBitmapStamp(StampContext{}, third, Page(1, 1, 1, 1), 600, 0x0101,
                                u"C:\\none.bmp", false, 100, true, false, 100));
    // Even with nothing to draw, the state is saved and restored as a pair.
    EXPECT_EQ(third.restored.size(), 1u);
    RecordingCanvas noDc(nullptr);
    EXPECT_FALSE(DrawBitmapStamp(StampContext{}, noDc, Page(1, 1, 1, 1), 600, 0x0101,
                                 u"C:\\none.bmp", false, 100, true, false, 100));
    RecordingCanvas noSave(render.dc());
    noSave.saveFails = true;
    EXPECT_FALSE(DrawBitmapStamp(StampContext{}, noSave, Page(1, 1, 1, 1), 600, 0x0101,
                                 u"C:\\none.bmp", false, 100, true, false, 100));
}

TEST_F(WatermarkUniTest, TiledBitmapRunsColumnByColumnAndStopsOnARefusedOffset) {
    Bmp b = EightBit();
    b.width = 100;
    b.height = 100;
    b.ppm = 1000;
    b.pixels.assign(100 * 100, 0);
    const std::u16string path = Write(b.Build());
    StampRender render;
    RecordingCanvas canvas(render.dc());
    // 100 pixels at 1000 per metre, 254 dpi: 1000 device pixels.
    EXPECT_TRUE(DrawBitmapStamp(StampContext{}, canvas, Page(1, 1, 4800, 6600), 254, kStampTiled,
                                path, false, 100, false, false, 100));
    // Tiles of 1000 cover 4800 by 6600 in 5 columns of 7 rows, the last ones running over the
    // edge: 5 * 7 = 35. Tile n lies in column n / 7 and row n % 7, so tile 34 has the offset 4 *
    // 1000, 6 * 1000.
    ASSERT_EQ(canvas.items.size(), 35u);
    EXPECT_EQ(canvas.items[0].cx, 1000);
    const auto offsets = render.Of(GWLESC_SETPAPEROFFSET);
    ASSERT_EQ(offsets.size(), 35u);
    EXPECT_EQ(offsets[1].First(), 0);
    EXPECT_EQ(offsets[1].Second(), 1000);
    EXPECT_EQ(offsets[7].First(), 1000);
    EXPECT_EQ(offsets[7].Second(), 0);
    EXPECT_EQ(offsets[34].First(), 4000);
    EXPECT_EQ(offsets[34].Second(), 6000);
    // The paper offset moves each tile, so the canvas position stays 0. Adding the tile's place
    // here too would shift it twice.
    for (const auto& d : canvas.items) EXPECT_EQ(d.x, 0);

    StampRender refusing;
    // The third offset is refused. The offset is sent before its tile is drawn, so three calls
    // leave two tiles, and the saved state is still restored.
    refusing.answer = [](int, size_t n) { return n == 3 ? -1 : 1; };
    RecordingCanvas stopped(refusing.dc());
    EXPECT_FALSE(DrawBitmapStamp(StampContext{}, stopped, Page(1, 1, 4800, 6600), 254, kStampTiled,
                                 path, false, 100, false, false, 100));
    EXPECT_EQ(stopped.items.size(), 2u);
    EXPECT_EQ(refusing.calls.size(), 3u);
    EXPECT_EQ(stopped.restored.size(), 1u);
}

TEST_F(WatermarkUniTest, CentredBitmapInTheSurface) {
    pswmtest::PsWatermark wm;
    wm.m.devmodeOptions["Orientation"] = "Portrait";
    Bmp b = EightBit();
    b.width = 100;
    b.height = 100;
    b.ppm = 1000;
    b.pixels.assign(100 * 100, 0);
    StampRender render;
    RecordingCanvas canvas(render.dc());
    const StampContext stamp{&wm.m, &wm.devmode, false};
    EXPECT_TRUE(DrawBitmapStamp(stamp, canvas, Page(4800, 6600, 9999, 9999), 254, 0x0202,
                                Write(b.Build()), false, 100, true, false, 100));
    ASSERT_EQ(canvas.items.size(), 1u);
    // The free space is halved: (4800 - 1000) / 2 = 1900 and (6600 - 1000) / 2 = 2800. The second
    // pair given to Page is 9999 so that centring in the wrong area would give 4499 instead.
    EXPECT_EQ(canvas.items[0].x, 1900);
    EXPECT_EQ(canvas.items[0].y, 2800);
}

TEST_F(WatermarkUniTest, TextWatermarkColourFontAndFrame) {
    pswmtest::PsWatermark wm;
    wm.m.SetCurrent("wmBorder", "Circle");
    wm.m.SetCurrent("wmAngle", "30");
    StampRender render;
    RecordingCanvas canvas(render.dc());
    WatermarkRecord r{};
    r.color = RGB(255, 0, 0);
    r.density = 40;
    r.logFont.lfHeight = 36;
    r.logFont.lfWidth = 12;
    // Five letters and the closing zero, 2 bytes each, make 12 bytes.
    std::memcpy(r.text, u"DRAFT", 12);
    // The context holds plain pointers, so the settings, the devmode and the canvas must outlive
    // it.
    WatermarkUniContext ctx{&wm.m, &wm.devmode, render.dc(), &canvas};
    const StampContext stamp{&wm.m, &wm.devmode, false};
    EXPECT_TRUE(DrawTextWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0202, true));
    EXPECT_EQ(canvas.textColour, RGB(255, 153, 153));
    // Points become pixels at 600 dpi: 36 * 600 / 72 = 300. The minus sign tells GDI that this is
    // the height of the characters and not of the whole cell.
    EXPECT_EQ(canvas.font.lfHeight, -300);
    EXPECT_EQ(canvas.font.lfWidth, -100);
    // GDI counts angles in tenths of a degree, so 30 becomes 300.
    EXPECT_EQ(canvas.font.lfEscapement, 300);
    EXPECT_EQ(canvas.font.lfOrientation, 300);
    ASSERT_EQ(canvas.items.size(), 2u);
    // The text is drawn first and the frame second. "Circle" gives an ellipse as the frame.
    EXPECT_EQ(canvas.items[0].text, u"DRAFT");
    EXPECT_EQ(canvas.items[1].what, "ellipse");

    EXPECT_EQ(ReadWatermarkFrame(wm.m), kStampFrameCircle);
    wm.m.SetCurrent("wmBorder", "Square");
    EXPECT_EQ(ReadWatermarkFrame(wm.m), kStampFrameRectangle);
    LOGFONTW f{};
    wm.m.SetCurrent("wmAngle", "-45");
    BuildWatermarkFont(wm.m, 600, r.logFont, f);
    // A negative angle is turned into its positive equal: (360 - 45) * 10 = 3150. Without any
    // angle the text stays level.
    EXPECT_EQ(f.lfEscapement, 3150);
    wm.m.Forget("wmAngle");
    BuildWatermarkFont(wm.m, 600, r.logFont, f);
    EXPECT_EQ(f.lfEscapement, 0);
}

TEST_F(WatermarkUniTest, WithoutWatermarkOptionsThePageGoesOnWithoutTheWatermark) {
    // A failed page fails the whole job: a watermark whose options cannot be
    // read is left off instead.
    for (WORD type : {WORD{0}, WORD{1}}) {
        SCOPED_TRACE(type);
        pswmtest::PsWatermark wm;
        wm.devmode.dmPrintQuality = 600;
        // The colour mode, the path and the file below are all in order, so the missing
        // WatermarkOptions is the one reason left for an empty canvas.
        wm.m.devmodeOptions["ColorMode"] = "Color";
        wm.m.SetCurrent("wmBitmap", "C:\\wm.bmp");
        Write(EightBit().Build());
        wm.m.Forget("WatermarkOptions");
        StampRender render;
        RecordingCanvas canvas(render.dc());
        const WatermarkUniContext ctx{&wm.m, &wm.devmode, render.dc(), &canvas};
        const StampContext stamp{&wm.m, &wm.devmode, false};
        WatermarkRecord r{};
        r.type = type;
        r.density = 100;
        std::memcpy(r.text, u"DRAFT", 12);
        // Type 1 is the bitmap watermark and type 0 the text. Both must report success here with
        // nothing drawn.
        const bool drawn =
            type == 1
                ? DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true)
                : DrawTextWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0202, true);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(canvas.items.empty());
    }
}

TEST_F(WatermarkUniTest, PositionCodes) {
    pswmtest::PsWatermark wm;
    // The high byte is the column and the low byte the row, each counted from 1 to 3: "Left" is
    // column 1 in the middle row 2, hence 0x0102. Names are compared with their case, so "center"
    // is unknown, and unknown names give 0, as does a missing setting.
    const std::pair<const char*, StampPosition> cases[] = {
        {"LeftTop", 0x0101}, {"Center", 0x0202}, {"RightBottom", 0x0303},
        {"Left", 0x0102},    {"center", 0},      {"Middle", 0}};
    for (const auto& c : cases) {
        wm.m.SetCurrent("wmPosition", c.first);
        EXPECT_EQ(ReadWatermarkPositionCode(wm.m), c.second) << c.first;
    }
    wm.m.Forget("wmPosition");
    EXPECT_EQ(ReadWatermarkPositionCode(wm.m), 0);
}

TEST_F(WatermarkUniTest, CurrentWatermarkOnThePage) {
    pswmtest::PsWatermark wm;
    wm.devmode.dmPrintQuality = 600;
    StampRender render;
    RecordingCanvas canvas(render.dc());
    const WatermarkUniContext ctx{&wm.m, &wm.devmode, render.dc(), &canvas};
    EXPECT_TRUE(DrawWatermarkUni(ctx, Page(4800, 6600, 5000, 7000)));
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].text, u"DRAFT");
    EXPECT_TRUE(render.calls.empty());  // positioned: sheet mode, no offset

    wm.m.SetCurrent("wmRepeatOnWholePage", "On");
    RecordingCanvas tiled(render.dc());
    const WatermarkUniContext tiledCtx{&wm.m, &wm.devmode, render.dc(), &tiled};
    EXPECT_TRUE(DrawWatermarkUni(tiledCtx, Page(4800, 6600, 5000, 7000)));
    EXPECT_GT(tiled.items.size(), 1u);
    // Each tile sends one offset. The counts can match only because the positioned watermark
    // above, drawn with the same render, sent none.
    EXPECT_EQ(render.Of(GWLESC_SETPAPEROFFSET).size(), tiled.items.size());

    // A watermark that cannot be read draws nothing.
    wm.m.SetCurrent("wmType", "Hologram");
    RecordingCanvas none(render.dc());
    const WatermarkUniContext noneCtx{&wm.m, &wm.devmode, render.dc(), &none};
    // An unknown type reports failure, unlike the missing options above, where the page goes on
    // and the result is true.
    EXPECT_FALSE(DrawWatermarkUni(noneCtx, Page(4800, 6600, 5000, 7000)));
    EXPECT_TRUE(none.items.empty());
}

TEST_F(WatermarkUniTest, BitmapWatermarkOptions) {
    pswmtest::PsWatermark wm;
    wm.m.devmodeOptions["ColorMode"] = "Mono";
    StampRender render;
    RecordingCanvas canvas(render.dc());
    const WatermarkUniContext ctx{&wm.m, &wm.devmode, render.dc(), &canvas};
    const StampContext stamp{&wm.m, &wm.devmode, false};
    WatermarkRecord r{};
    r.type = 1;
    r.density = 100;
    // An empty path draws nothing and is done.
    EXPECT_TRUE(DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true));
    wm.m.SetCurrent("wmBitmap", "C:\\wm.bmp");
    Write(EightBit().Build());
    EXPECT_TRUE(DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true));
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].rop, 0x008800C6u);  // "Transparency"
    const BYTE g = static_cast<BYTE>((255 * 85) >> 8);
    // Entries are stored blue, green, red, reserved, so this is the red byte of entry 1. It holds
    // 84, the grey of pure red, because "Mono" turns the table grey while loading.
    EXPECT_EQ(canvas.items[0].colours[1 * 4 + 2], g);  // "Mono": grey table
    // A colour mode that cannot be read, or is empty: false.
    wm.m.devmodeOptions["ColorMode"] = "";
    // An empty colour mode counts as unreadable and is not taken for colour or grey.
    EXPECT_FALSE(DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true));
    wm.m.devmodeOptions.erase("ColorMode");
    EXPECT_FALSE(DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true));
    wm.m.Forget("wmScale");
    EXPECT_FALSE(DrawBitmapWatermarkUni(ctx, stamp, Page(4800, 6600, 1, 1), 600, r, 0x0101, true));
}
