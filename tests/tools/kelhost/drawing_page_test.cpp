// One page through the whole road with an image, a pattern-filled clipped
// ellipse, a stroked bezier path and rectangles filled by raster
// operations: the decoded stream holds the operators, attributes and image
// rows of each, in the order drawn.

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

void Put32(std::string* s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *s += static_cast<char>(v >> (8 * i));
}

// A bottom-up 24-bit BMP with pixel (x, y) = pixel(x, y) as 0xRRGGBB.
template <typename Pixel>
std::string Bmp(int w, int h, Pixel pixel) {
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string rows;
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y);
            row += static_cast<char>(c);
            row += static_cast<char>(c >> 8);
            row += static_cast<char>(c >> 16);
        }
        row.resize(static_cast<size_t>(stride), '\0');
        rows += row;
    }
    std::string s = "BM";
    Put32(&s, static_cast<std::uint32_t>(54 + rows.size()));
    Put32(&s, 0);
    Put32(&s, 54);
    Put32(&s, 40);
    Put32(&s, static_cast<std::uint32_t>(w));
    Put32(&s, static_cast<std::uint32_t>(h));
    s += std::string("\x01\x00\x18\x00", 4);
    Put32(&s, 0);
    Put32(&s, static_cast<std::uint32_t>(rows.size()));
    Put32(&s, 2835);
    Put32(&s, 2835);
    Put32(&s, 0);
    Put32(&s, 0);
    return s + rows;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DrawingPage, ImageClippedPatternEllipseBezierAndRopFills) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string dir = machine.root() + "/docs";
    fs::create_directories(dir);
    auto photo = [](int x, int y) {
        return static_cast<std::uint32_t>(x * 16) << 16 | static_cast<std::uint32_t>(y * 16) << 8 |
               0x80;
    };
    auto checks = [](int x, int y) { return ((x / 4 + y / 4) % 2) != 0 ? 0xFF0000u : 0x0000FFu; };
    std::ofstream(dir + "/photo.bmp", std::ios::binary) << Bmp(16, 12, photo);
    std::ofstream(dir + "/checks.bmp", std::ios::binary) << Bmp(8, 8, checks);
    std::ofstream(dir + "/page.kds") << "page\n"
                                        "bitmap photo.bmp 600 100 32 24\n"
                                        "brush pattern checks.bmp\n"
                                        "save\n"
                                        "cliprect 100 100 400 300\n"
                                        "ellipse 50 50 450 350\n"
                                        "restore\n"
                                        "pen 3 #0000FF\n"
                                        "bezier 100 500 200 400 300 600 400 500\n"
                                        "brush solid #FF0000\n"
                                        "patblt 600 400 100 50 patcopy\n"
                                        "patblt 800 400 100 50 blackness\n";
    r = RunKelhost(machine.root(), {"print", kPrinter, dir + "/page.kds", "-o", dir + "/out.pxl"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(ReadFile(dir + "/out.pxl"), &job, &error)) << error;
    const auto& ops = job.stream.operators;
    auto find = [&](const std::string& name, size_t from) {
        for (size_t i = from; i < ops.size(); ++i)
            if (ops[i].Name() == name) return i;
        return ops.size();
    };
    // The image, its rows the bitmap's pixels.
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].x, 600);
    EXPECT_EQ(images[0].destWidth, 32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(images[0].Rgb(x, y), photo(x, y)) << x << "," << y;
    const size_t image = find("EndImage", 0);
    // The ellipse: clipped, filled with a raster pattern of the brush.
    const size_t clip = find("SetClipRectangle", image);
    const size_t pattern = find("BeginRastPattern", image);
    const size_t ellipse = find("Ellipse", image);
    ASSERT_LT(ellipse, ops.size());
    EXPECT_LT(clip, ellipse);
    EXPECT_LT(pattern, ellipse);
    // The box is the call's: its right and bottom edges lie just past the
    // last pixel the ellipse covers, so the printer draws it at full size.
    EXPECT_EQ(ops[ellipse].At(0x42).value.numbers, (std::vector<double>{50, 50, 450, 350}));
    // The bezier: stroked by a blue pen of width 3, after the clip is gone.
    const size_t bezier = std::min(find("BezierPath", ellipse), find("BezierRelPath", ellipse));
    ASSERT_LT(bezier, ops.size());
    EXPECT_LT(find("SetClipToPage", ellipse), bezier);
    EXPECT_LT(bezier, find("PaintPath", bezier));
    bool bluePen = false;
    for (size_t i = ellipse; i < bezier; ++i)
        if (ops[i].Name() == "SetPenSource" && ops[i].Find(0x0B) != nullptr)
            bluePen = ops[i].At(0x0B).value.numbers == std::vector<double>{0, 0, 255};
    EXPECT_TRUE(bluePen);
    // The fills: one red rectangle, one black.
    const size_t red = find("Rectangle", bezier);
    const size_t black = find("Rectangle", red + 1);
    ASSERT_LT(black, ops.size());
    EXPECT_EQ(ops[red].At(0x42).value.numbers, (std::vector<double>{600, 400, 700, 450}));
    bool gray0 = false;
    for (size_t i = red; i < black; ++i)
        if (ops[i].Name() == "SetBrushSource" && ops[i].Find(0x09) != nullptr)
            gray0 = ops[i].At(0x09).value.numbers == std::vector<double>{0};
    EXPECT_TRUE(gray0);
}

}  // namespace

namespace {

// The operators of a job's stream with their attribute values, leaving out
// the comments (they carry the time of printing).
std::vector<std::string> Drawn(const std::string& jobBytes, std::string* error) {
    pclxl_test::Job job;
    std::vector<std::string> out;
    if (!pclxl_test::DecodeJob(jobBytes, &job, error)) return out;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "Comment") continue;
        std::string line = op.Name();
        for (const auto& a : op.attributes) {
            line += " " + std::to_string(a.id) + "=";
            for (double n : a.value.numbers) line += std::to_string(n) + ",";
        }
        out.push_back(line);
    }
    return out;
}

// A script's words may be apart by any blanks (tabs, several spaces, a
// vertical tab or form feed) and its lines may end in CR LF: each way draws
// what single spaces draw.
TEST(DrawingPage, WordsApartByAnyBlanksDrawTheSame) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string dir = machine.root() + "/docs";
    fs::create_directories(dir);
    std::ofstream(dir + "/plain.kds") << "document Blanks apart\n"
                                         "page\n"
                                         "pen 4 #102030 dash\n"
                                         "brush solid #C08040\n"
                                         "rectangle 100 100 900 600\n"
                                         "# a note\n"
                                         "polygon 100 900 500 700 900 900\n"
                                         "line 50 50 1000 1200\n";
    std::ofstream(dir + "/blanks.kds", std::ios::binary)
        << "  document \t Blanks   apart\r\n"
           "page\t\r\n"
           "\tpen 4\t#102030  dash \r\n"
           "brush\vsolid\f#C08040\r\n"
           "rectangle   100 100\t\t900 600\r\n"
           "   # a note\r\n"
           "\r\n"
           "polygon 100\t900 500 700 900 900   \r\n"
           "line 50 50 1000 1200";
    std::vector<std::string> drawn[2];
    const char* names[2] = {"plain", "blanks"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir + "/" + names[i] + ".pxl";
        r = RunKelhost(machine.root(),
                       {"print", kPrinter, dir + "/" + names[i] + ".kds", "-o", out});
        ASSERT_EQ(r.exitCode, 0) << names[i] << ": " << Said(r);
        std::string error;
        drawn[i] = Drawn(ReadFile(out), &error);
        ASSERT_TRUE(error.empty()) << names[i] << ": " << error;
    }
    ASSERT_GT(drawn[0].size(), 10u);
    EXPECT_EQ(drawn[0], drawn[1]);
}

}  // namespace
