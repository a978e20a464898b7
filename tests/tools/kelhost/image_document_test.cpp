// kelhost print of image files: a PNG, a JPEG and a BMP are each one page,
// the image fitted to the printable area with its aspect ratio kept, its
// pixels reaching the job; damaged and oversized images stop the command
// before anything is printed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/pclxl/image_decode.h"
#include "support/pclxl_reader.h"
#include "support/png_chunks.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

using pngtest::Be32;
using pngtest::Chunk;
using pngtest::Crc32;

// A PNG file of the given header fields and unfiltered rows, its image data
// in stored (uncompressed) deflate blocks, with `extra` chunks before it.
std::string PngFile(std::uint32_t w, std::uint32_t h, int depth, int type, const std::string& raw,
                    const std::string& extra = "") {
    std::string z = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += Be32(b << 16 | a);
    std::string header = Be32(w) + Be32(h);
    header += static_cast<char>(depth);
    header += static_cast<char>(type);
    header += std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + extra + Chunk("IDAT", z) +
           Chunk("IEND", "");
}

// An RGB PNG of w x h with `pixel(x, y)` = 0xRRGGBB.  `claimedWidth` lies in
// the header when given.
template <typename Pixel>
std::string Png(int w, int h, Pixel pixel, std::uint32_t claimedWidth = 0) {
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y);
            raw += static_cast<char>(c >> 16);
            raw += static_cast<char>(c >> 8);
            raw += static_cast<char>(c);
        }
    }
    return PngFile(claimedWidth != 0 ? claimedWidth : static_cast<std::uint32_t>(w),
                   static_cast<std::uint32_t>(h), 8, 2, raw);
}

// The same RGB image as Png(), stored interlaced (Adam7: seven passes, each
// a sub-image of its own rows).
template <typename Pixel>
std::string InterlacedPng(int w, int h, Pixel pixel) {
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string raw;
    for (const auto& pass : kPass) {
        for (int y = pass[1]; y < h; y += pass[3]) {
            std::string row;
            for (int x = pass[0]; x < w; x += pass[2]) {
                const std::uint32_t c = pixel(x, y);
                row += static_cast<char>(c >> 16);
                row += static_cast<char>(c >> 8);
                row += static_cast<char>(c);
            }
            if (!row.empty()) raw += '\0' + row;
        }
    }
    std::string file =
        PngFile(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 8, 2, raw);
    // The interlace method is the last byte of the header (offset 8 + 8 + 12).
    file[28] = 1;
    const std::string header = file.substr(12, 4 + 13);
    const std::uint32_t crc = Crc32(header);
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return file;
}

// An 8-bit palette PNG of w x h with `index(x, y)` and the given 0xRRGGBB
// colours.
template <typename Index>
std::string PalettePng(int w, int h, Index index, const std::vector<std::uint32_t>& colours) {
    std::string raw, plte;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) raw += static_cast<char>(index(x, y));
    }
    for (std::uint32_t c : colours) {
        plte += static_cast<char>(c >> 16);
        plte += static_cast<char>(c >> 8);
        plte += static_cast<char>(c);
    }
    return PngFile(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 8, 3, raw,
                   Chunk("PLTE", plte));
}

// An 8-bit bottom-up BMP of w x h with `index(x, y)` and a colour table of
// `colours` entries (gray levels).
template <typename Index>
std::string IndexedBmp(int w, int h, Index index, int colours) {
    const int stride = (w + 3) / 4 * 4;
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const std::uint32_t offBits = 14 + 40 + 4 * static_cast<std::uint32_t>(colours);
    std::string file =
        "BM" + le32(offBits + static_cast<std::uint32_t>(stride * h)) + le32(0) + le32(offBits);
    file += le32(40) + le32(static_cast<std::uint32_t>(w)) + le32(static_cast<std::uint32_t>(h));
    file += std::string("\x01\x00\x08\x00", 4) + le32(0) + le32(0) + le32(2835) + le32(2835) +
            le32(static_cast<std::uint32_t>(colours)) + le32(0);
    for (int i = 0; i < colours; ++i) {
        const char v = static_cast<char>(i * 255 / std::max(1, colours - 1));
        file += std::string{v, v, v, '\0'};
    }
    for (int y = h - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = static_cast<char>(index(x, y));
        file += row;
    }
    return file;
}

// `bytes` with the byte at `at` replaced, or with `insert` put in at `at`.
std::string WithByte(std::string bytes, size_t at, char value) {
    bytes.at(at) = value;
    return bytes;
}
std::string Spliced(const std::string& bytes, size_t at, const std::string& insert) {
    return bytes.substr(0, at) + insert + bytes.substr(at);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageDocumentTest : public SamplePrinterTest {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        return Document(name, bytes);
    }
    ProcessResult Print(const std::vector<std::string>& files) {
        std::vector<std::string> args = {"print", kPrinter};
        args.insert(args.end(), files.begin(), files.end());
        args.push_back("--json");
        return RunKelhost(machine_.root(), args);
    }
    std::string SpooledJob(const ProcessResult& r) {
        const size_t at = r.out.find("\"job\": ");
        if (at == std::string::npos) return {};
        return ReadFile(SpoolFile(std::stoi(r.out.substr(at + 7))));
    }
    size_t JobCount() const { return ListedJobCount(machine_.root(), kPrinter); }
};

TEST_F(ImageDocumentTest, EachImageIsAPageFittedWithItsAspectRatio) {
    auto pixel = [](int x, int y) {
        return static_cast<std::uint32_t>(x * 8) << 16 | static_cast<std::uint32_t>(y * 20) << 8 |
               0x40;
    };
    const std::string wide = Write("wide.PNG", Png(30, 10, pixel));
    const std::string jpeg = std::string(KEL_FIXTURES_DIR) + "/images/small.jpg";
    const std::string bmp = std::string(KEL_SOURCE_DIR) + "/samples/documents/checker.bmp";
    ProcessResult r = Print({wide, jpeg, bmp});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(SpooledJob(r), &job, &error)) << error;
    EXPECT_EQ(pclxl_test::Pages(job.stream).size(), 3u);
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(images.size(), 3u);
    // The wide image fills the width; 3:1 is kept (to the pixel).
    const auto& a = images[0];
    EXPECT_EQ(a.width, 30);
    EXPECT_NEAR(a.destWidth, 3.0 * a.destHeight, 3.0);
    EXPECT_GT(a.destWidth, 4000);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(a.Rgb(x, y), pixel(x, y)) << x << "," << y;
    // The JPEG's 3:2 is kept too.
    EXPECT_EQ(images[1].width, 24);
    EXPECT_EQ(images[1].height, 16);
    EXPECT_NEAR(images[1].destWidth * 2.0, images[1].destHeight * 3.0, 3.0);
}

TEST_F(ImageDocumentTest, BadImagesStopBeforeAnythingIsPrinted) {
    const std::string good = Png(4, 4, [](int, int) { return 0u; });
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"not a PNG", "text.png", "hello", "not a readable PNG file"},
        {"cut short", "short.png", good.substr(0, good.size() - 20), "damaged"},
        {"too large", "huge.png",
         Png(
             4, 4, [](int, int) { return 0u; }, 100000),
         "pixels are printed"},
        {"header checksum wrong", "crc.png", WithByte(good, 29, '\x55'), "IHDR: CRC error"},
        {"a critical chunk of an unknown kind", "kind.png", Spliced(good, 33, Chunk("QUUX", "abc")),
         "QUUX chunk is of an unknown kind"},
        {"no end chunk", "noend.png", good.substr(0, good.size() - 12), "before its end chunk"},
        {"no image data", "nodata.png", good.substr(0, 33) + Chunk("IEND", ""), "no image data"},
        {"a palette image without its palette", "nopal.png",
         PngFile(2, 2, 8, 3, std::string("\0\0\0\0\0\0", 6)), "palette is missing"},
        {"not a JPEG", "text.jpg", "hello", "JPEG file is damaged"},
        {"JPEG cut short", "short.jpeg",
         ReadFile(std::string(KEL_FIXTURES_DIR) + "/images/small.jpg").substr(0, 200), "JPEG"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        ProcessResult r = Print({path});
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find(c.name), std::string::npos) << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << Said(r);
        // Refused by the check, before a job was made.
        EXPECT_EQ(r.err.find("the job was removed"), std::string::npos)
            << c.what << ": " << Said(r);
    }
    EXPECT_EQ(JobCount(), 0u);
}

// A PNG's data is inflated only while its page is drawn: data that proves
// damaged there (a chunk's checksum, the compressed stream, rows missing)
// stops the print, the job is removed, and the file is refused by name.
TEST_F(ImageDocumentTest, APngDamagedInItsDataIsRefusedAndItsJobRemoved) {
    const auto grey = [](int x, int y) {
        return static_cast<std::uint32_t>(x * 40 + y) * 0x010101u;
    };
    const std::string good = Png(6, 4, grey);
    // The image data chunk follows the signature (8) and the header (25);
    // its checksum and the end chunk (12) close the file.
    std::string stream = good.substr(33 + 8, good.size() - 33 - 8 - 4 - 12);
    stream[2] = '\x07';  // a deflate block of the reserved kind, checksummed
    const std::string badStream = good.substr(0, 33) + Chunk("IDAT", stream) + Chunk("IEND", "");
    std::string rows;
    for (int y = 0; y < 2; ++y) rows += std::string(1 + 6 * 3, '\0');
    struct Case {
        const char* what;
        std::string name, bytes;
    } const cases[] = {
        {"data checksum wrong", "datacrc.png", WithByte(good, good.size() - 16, '\x11')},
        {"compressed stream broken", "stream.png", badStream},
        {"rows missing", "rows.png", PngFile(6, 4, 8, 2, rows)},
    };
    for (const Case& c : cases) {
        ProcessResult r = Print({Write(c.name, c.bytes)});
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find(c.name + ": the PNG file is damaged"), std::string::npos)
            << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find("the job was removed"), std::string::npos)
            << c.what << ": " << Said(r);
    }
    EXPECT_EQ(JobCount(), 0u);
    // The same image whole prints.
    ProcessResult r = Print({Write("whole.png", good)});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

// A JPEG whose header is sound but whose image data is cut short is read
// whole only while its page is drawn: the print stops there, the job is
// removed, and the file is refused as for any damaged image.
TEST_F(ImageDocumentTest, AJpegDamagedInItsDataIsRefusedAndItsJobRemoved) {
    const std::string whole = ReadFile(std::string(KEL_FIXTURES_DIR) + "/images/small.jpg");
    // The scan's data begins at byte 623 of the fixture.
    ASSERT_GT(whole.size(), 680u);
    const std::string path = Write("cut.jpg", whole.substr(0, 660));
    ProcessResult r = Print({path});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("cut.jpg: the JPEG file is damaged"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("the job was removed"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

TEST_F(ImageDocumentTest, ColourIndexesPastTheirTableAreRefused) {
    // Index 1 of a two-colour table is fine; 5 of a PNG's two colours and
    // 255 of a BMP's two colours have no colour at all.
    const std::vector<std::uint32_t> two = {0x000000, 0xFF8000};
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"PNG index past the palette", "pal.png",
         PalettePng(
             4, 3, [](int x, int y) { return x == 2 && y == 1 ? 5 : 1; }, two),
         "pixel at column 2, row 1 uses palette index 5, but the palette has 2 colours"},
        {"BMP index past the table", "pal.bmp",
         IndexedBmp(
             4, 3, [](int x, int y) { return x == 3 && y == 0 ? 255 : 0; }, 2),
         "pixel at column 3, row 0 uses colour index 255, but the colour table has 2 colours"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Print({Write(c.name, c.bytes)});
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find(c.name + ": the " + c.said), std::string::npos) << Said(r);
    }
    EXPECT_EQ(JobCount(), 0u);

    // Within the palette the indexes print as their colours.
    ProcessResult r = Print({Write("ok.png", PalettePng(
                                                 3, 2, [](int x, int) { return x % 2; }, two))});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(SpooledJob(r), &job, &error)) << error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Rgb(0, 0), 0x000000u);
    EXPECT_EQ(images[0].Rgb(1, 1), 0xFF8000u);
}

TEST_F(ImageDocumentTest, ALargeImageGoesOutInBandsThatTileItsPlace) {
    // 1200 pixels a row: a band of about a megabyte holds some 290 rows, so
    // 900 rows make several bands, each drawn into its share of the page.
    auto pixel = [](int x, int y) {
        return static_cast<std::uint32_t>((x * 7 + y) & 0xFF) << 16 |
               static_cast<std::uint32_t>(y & 0xFF) << 8 | 0x20;
    };
    ProcessResult r = Print({Write("large.png", Png(1200, 900, pixel))});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(SpooledJob(r), &job, &error)) << error;
    EXPECT_EQ(pclxl_test::Pages(job.stream).size(), 1u);
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GE(images.size(), 3u);
    int rows = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const auto& band = images[i];
        EXPECT_EQ(band.width, 1200);
        EXPECT_EQ(band.x, images[0].x);
        EXPECT_EQ(band.destWidth, images[0].destWidth);
        // Each band starts where the one above it ends.
        if (i > 0) {
            EXPECT_EQ(band.y, images[i - 1].y + images[i - 1].destHeight) << i;
        }
        for (int y = 0; y < band.height; y += 97)
            for (int x = 0; x < 1200; x += 101)
                ASSERT_EQ(band.Rgb(x, y), pixel(x, rows + y)) << x << "," << rows + y;
        rows += band.height;
    }
    EXPECT_EQ(rows, 900);
    // The whole image keeps its aspect ratio (4:3).
    const auto& last = images.back();
    const double height = last.y + last.destHeight - images[0].y;
    EXPECT_NEAR(images[0].destWidth * 3.0, height * 4.0, 8.0);
}

// A drawing script's bitmap larger than a band takes the same road: bands
// of rows, top first, tiling the place the script gave it, each with its
// own rows of the bottom-up file.
TEST_F(ImageDocumentTest, AScriptsLargeBitmapGoesOutInBandsThatTileItsPlace) {
    auto index = [](int x, int y) { return (x * 3 + y * 5) & 0xFF; };
    Write("gray.bmp", IndexedBmp(2000, 1500, index, 256));
    ProcessResult r = Print({Write("draw.kds", "page\nbitmap gray.bmp 300 400 2000 1500\n")});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(SpooledJob(r), &job, &error)) << error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GE(images.size(), 3u);
    int rows = 0;
    for (const auto& band : images) {
        EXPECT_EQ(band.width, 2000);
        EXPECT_EQ(band.x, 300);
        EXPECT_EQ(band.destWidth, 2000);
        EXPECT_EQ(band.y, 400 + rows);
        EXPECT_EQ(band.destHeight, band.height);
        for (int y = 0; y < band.height; y += 89)
            for (int x = 0; x < 2000; x += 131) {
                const std::uint32_t v = static_cast<std::uint32_t>(index(x, rows + y));
                ASSERT_EQ(band.Rgb(x, y), v << 16 | v << 8 | v) << x << "," << rows + y;
            }
        rows += band.height;
    }
    EXPECT_EQ(rows, 1500);
}

TEST_F(ImageDocumentTest, AnInterlacedImagePrintsItsPixels) {
    auto pixel = [](int x, int y) {
        return static_cast<std::uint32_t>(x * 9) << 16 | static_cast<std::uint32_t>(y * 5) << 8 |
               static_cast<std::uint32_t>((x + y) & 0xFF);
    };
    ProcessResult r = Print({Write("interlaced.png", InterlacedPng(27, 13, pixel))});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(SpooledJob(r), &job, &error)) << error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].width, 27);
    ASSERT_EQ(images[0].height, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 27; ++x) ASSERT_EQ(images[0].Rgb(x, y), pixel(x, y)) << x << "," << y;
}

}  // namespace
