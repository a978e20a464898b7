// kelhost print of an image with the sample printer's raster compression
// setting: "JPEG" sends a colour image that compresses well as one baseline
// JPEG stream (CompressMode 2); the default sends it row by row with delta
// row compression and never as JPEG.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
// Pixel doubles a coordinate into an 8-bit channel, so the side may not exceed 128. At 96 the
// largest channel value is 190.
constexpr int kSide = 96;

using pngtest::Be32;
using pngtest::Chunk;
using pngtest::Crc32;

// Packs the colour as 0xRRGGBB: red grows with x, green with y, and blue stays 0x60. Pixel(10, 20)
// is 0x142860. The tests compare decoded pixels with this same function, so the picture and its
// expected values cannot drift apart.
std::uint32_t Pixel(int x, int y) {
    return static_cast<std::uint32_t>(x * 2) << 16 | static_cast<std::uint32_t>(y * 2) << 8 | 0x60;
}

// A smooth RGB gradient PNG (stored deflate blocks): raw it is 27 KB, as JPEG
// a small fraction of that.
std::string GradientPng() {
    std::string raw;
    for (int y = 0; y < kSide; ++y) {
        // PNG wants a filter type byte ahead of each row; 0 means the row is stored unfiltered.
        raw += '\0';
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t c = Pixel(x, y);
            raw += static_cast<char>(c >> 16);
            raw += static_cast<char>(c >> 8);
            raw += static_cast<char>(c);
        }
    }
    std::string z = "\x78\x01";
    // A stored deflate block carries its length in 16 bits, hence the limit of 65535. The 96 rows
    // of 1 + 288 bytes make 27744, so one block is enough at this size.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The block header byte: bit 0 marks the last block, and the zero type bits above it mean
        // stored.
        z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        // The length goes low byte first, followed by its ones' complement. For 27744 (0x6C60) the
        // four bytes are 60 6C 9F 93.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    // Adler-32 over the uncompressed bytes, filter bytes included; zlib puts it after the blocks,
    // high byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += Be32(b << 16 | a);
    // Bit depth 8 and colour type 2 (RGB), then zero for compression, filter and interlace. The
    // explicit length keeps the NUL bytes, at which a plain literal would end.
    const std::string header = Be32(kSide) + Be32(kSide) + std::string("\x08\x02\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", z) +
           Chunk("IEND", "");
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The height, width and component count of a baseline JPEG's frame header,
// or all zero when the stream is not a whole baseline JPEG.
struct JpegFrame {
    int height = 0, width = 0, components = 0;
};
// Walks the segments from the start marker until it meets the baseline frame header, 0xC0. A
// progressive frame header (0xC2) is stepped over like any other segment, so it does not supply
// the dimensions.
JpegFrame ReadFrame(const std::string& s) {
    JpegFrame f;
    auto u = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // The size test comes first, so the indexes counted back from the end cannot wrap around.
    if (s.size() < 4 || u(0) != 0xFF || u(1) != 0xD8 || u(s.size() - 2) != 0xFF ||
        u(s.size() - 1) != 0xD9)
        return f;
    size_t at = 2;
    while (at + 4 <= s.size() && u(at) == 0xFF) {
        const int marker = u(at + 1);
        const size_t length = static_cast<size_t>(u(at + 2)) << 8 | u(at + 3);
        if (marker == 0xC0) {
            // The fields after the length are precision (1 byte), height (2), width (2) and
            // component count (1), so the last byte read is at + 9.
            if (at + 10 > s.size()) return f;
            f.height = u(at + 5) << 8 | u(at + 6);
            f.width = u(at + 7) << 8 | u(at + 8);
            f.components = u(at + 9);
            return f;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        at += 2 + length;
    }
    return f;
}

class RasterCompressionTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked for here.
        if (HasFatalFailure()) return;
        fs::create_directories(machine_.root() + "/docs");
        image_ = machine_.root() + "/docs/gradient.png";
        std::ofstream out(image_, std::ios::binary | std::ios::trunc);
        const std::string png = GradientPng();
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    // The decoded job of the image printed with `settings`.
    bool PrintImage(const std::vector<std::string>& settings, pclxl_test::Job* job) {
        std::vector<std::string> args = {"print", kPrinter, image_, "--json"};
        for (const auto& s : settings) {
            args.push_back("--set");
            args.push_back(s);
        }
        ProcessResult r = RunKelhost(machine_.root(), args);
        // The ASSERT macros return without a value, which a bool function cannot do; failures are
        // recorded here and the callers assert on the result.
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        // The searched text is 7 characters long, so the number starts at + 7; job 3 is read from
        // 00003.SPL.
        const size_t at = r.out.find("\"job\": ");
        if (at == std::string::npos) return false;
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
        std::string error;
        const bool ok = pclxl_test::DecodeJob(
            ReadFile(machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name), job, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    // The picture PrintImage sends; a test may point it at another file before printing.
    std::string image_;
};

// The ReadImage blocks with their compression modes and data.
std::vector<const pclxl_test::Operator*> ReadImages(const pclxl_test::Stream& stream) {
    // The pointers refer into the stream's own operators, so the job must outlive the returned
    // list.
    std::vector<const pclxl_test::Operator*> blocks;
    for (const auto& op : stream.operators)
        if (op.Name() == "ReadImage") blocks.push_back(&op);
    return blocks;
}

TEST_F(RasterCompressionTest, JpegSettingSendsTheImageAsOneJpegStream) {
    pclxl_test::Job job;
    ASSERT_TRUE(PrintImage({"RasterCompression=JPEG"}, &job));
    const auto blocks = ReadImages(job.stream);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& block = *blocks[0];
    EXPECT_EQ(block.At(0x65).value.numbers[0], 2) << "CompressMode";
    // A single block as high as the picture means the JPEG was not cut into bands.
    EXPECT_EQ(block.At(0x63).value.numbers[0], kSide) << "BlockHeight";
    ASSERT_TRUE(block.data);
    const std::string& stream = *block.data;
    // The bound is the raw pixel size, 27648 bytes.
    EXPECT_LT(stream.size(), static_cast<size_t>(kSide * kSide * 3));
    const JpegFrame frame = ReadFrame(stream);
    EXPECT_EQ(frame.width, kSide);
    EXPECT_EQ(frame.height, kSide);
    EXPECT_EQ(frame.components, 3);
    // The image itself is announced as direct 8-bit colour of the source size.
    std::string error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_EQ(images.size(), 1u) << error;
    EXPECT_TRUE(images[0].jpeg);
    EXPECT_EQ(images[0].width, kSide);
    EXPECT_EQ(images[0].height, kSide);
}

TEST_F(RasterCompressionTest, DefaultAndStandardNeverSendJpeg) {
    for (const std::vector<std::string>& settings :
         {std::vector<std::string>{}, std::vector<std::string>{"RasterCompression=Standard"}}) {
        pclxl_test::Job job;
        ASSERT_TRUE(PrintImage(settings, &job));
        std::string error;
        const auto images = image_test::Images(job.stream, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_FALSE(images[0].jpeg);
        for (int mode : images[0].modes) EXPECT_EQ(mode, 3) << "delta row";
        // The pixels arrive unchanged.
        ASSERT_EQ(images[0].rows.size(), static_cast<size_t>(kSide));
        // Steps of 7 and 5 sample 280 pixels across the whole picture; the match must be exact, as
        // these rows are compressed without loss.
        for (int y = 0; y < kSide; y += 7)
            for (int x = 0; x < kSide; x += 5) ASSERT_EQ(images[0].Rgb(x, y), Pixel(x, y));
    }
}

// The sample's small palette picture cannot go as JPEG: with JPEG chosen it
// is sent exactly as the default sends it (compressed rows), not raw.
TEST_F(RasterCompressionTest, JpegFallsBackToTheStandardCompression) {
    fs::copy_file(fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "checker.bmp",
                  machine_.root() + "/docs/checker.bmp");
    image_ = machine_.root() + "/docs/checker.bmp";
    // Slot 0 collects the blocks sent with Standard, slot 1 those sent with JPEG.
    std::string blocks[2];
    int index = 0;
    for (const char* choice : {"RasterCompression=Standard", "RasterCompression=JPEG"}) {
        pclxl_test::Job job;
        ASSERT_TRUE(PrintImage({choice}, &job));
        std::string error;
        const auto images = image_test::Images(job.stream, &error);
        ASSERT_EQ(images.size(), 1u) << error;
        EXPECT_FALSE(images[0].jpeg) << choice;
        ASSERT_FALSE(images[0].modes.empty());
        for (int mode : images[0].modes) EXPECT_NE(mode, 0) << choice;
        // Joins each block's mode and bytes in order, so the final comparison covers the division
        // into blocks as well as the data.
        for (const auto* block : ReadImages(job.stream))
            blocks[index] += std::to_string(block->At(0x65).value.numbers[0]) + ":" +
                             (block->data ? *block->data : std::string()) + ";";
        ++index;
    }
    EXPECT_EQ(blocks[1], blocks[0]);
}

TEST_F(RasterCompressionTest, NoneSendsTheRowsUncompressed) {
    pclxl_test::Job job;
    ASSERT_TRUE(PrintImage({"RasterCompression=None"}, &job));
    std::string error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_EQ(images.size(), 1u) << error;
    ASSERT_FALSE(images[0].modes.empty());
    // Mode 0 is uncompressed data.
    for (int mode : images[0].modes) EXPECT_EQ(mode, 0);
    EXPECT_EQ(images[0].Rgb(10, 20), Pixel(10, 20));
}

}  // namespace
