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
#include "support/run_process.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// An RGB PNG of w x h with `pixel(x, y)` = 0xRRGGBB, its image data in
// stored (uncompressed) deflate blocks.  `claimedWidth` lies in the header
// when given.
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
    std::string header = Be32(claimedWidth != 0 ? claimedWidth : static_cast<std::uint32_t>(w)) +
                         Be32(static_cast<std::uint32_t>(h)) + std::string("\x08\x02\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", z) +
           Chunk("IEND", "");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        dir_ = machine_.root() + "/docs";
        fs::create_directories(dir_);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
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
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
        return ReadFile(machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name);
    }
    size_t JobCount() {
        ProcessResult r = RunKelhost(machine_.root(), {"jobs", kPrinter, "--json"});
        return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '{')) - 1;
    }

    TestMachine machine_;
    std::string dir_;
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
    }
    EXPECT_EQ(JobCount(), 0u);
}

}  // namespace
