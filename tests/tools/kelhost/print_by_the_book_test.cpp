// Jobs by the book: each setting that changes what the printer is told is
// printed through `kelhost print` on the sample, the job is read back with
// the strict reader (which holds every operator to the published tables),
// and the operators and values that carry the setting are checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/sample_printer_test.h"

namespace fs = std::filesystem;

namespace {

using pclxl_test::Job;
using pclxl_test::Operator;
using printjob::kPrinter;

void Put16(std::string* s, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) *s += static_cast<char>(v >> (8 * i));
}
void Put32(std::string* s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *s += static_cast<char>(v >> (8 * i));
}

// A bottom-up BMP of `bits` bits a pixel (1, 4, 8 with a palette of
// 2^bits gray entries, 24 or 32 direct), 16 by 8 pixels of stripes.
std::string Bmp(int bits) {
    const int w = 16, h = 8;
    const int entries = bits <= 8 ? 1 << bits : 0;
    const int stride = (w * bits + 31) / 32 * 4;
    std::string rows;
    for (int y = h - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < w; ++x) {
            const int v = (x + y) % (entries == 0 ? 256 : entries);
            if (bits == 1) {
                if (v != 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            } else if (bits == 4) {
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 == 0 ? v << 4 : v));
            } else if (bits == 8) {
                row[x] = static_cast<char>(v);
            } else {
                const int size = bits / 8;
                row[x * size] = static_cast<char>(x * 16);
                row[x * size + 1] = static_cast<char>(y * 32);
                row[x * size + 2] = static_cast<char>(0x80);
            }
        }
        rows += row;
    }
    std::string palette;
    for (int i = 0; i < entries; ++i) {
        const int g = entries == 1 ? 0 : i * 255 / (entries - 1);
        palette += std::string(3, static_cast<char>(g)) + '\0';
    }
    const std::uint32_t offset = 54 + static_cast<std::uint32_t>(palette.size());
    std::string s = "BM";
    Put32(&s, offset + static_cast<std::uint32_t>(rows.size()));
    Put32(&s, 0);
    Put32(&s, offset);
    Put32(&s, 40);
    Put32(&s, w);
    Put32(&s, h);
    Put16(&s, 1);
    Put16(&s, static_cast<std::uint32_t>(bits));
    Put32(&s, 0);
    Put32(&s, static_cast<std::uint32_t>(rows.size()));
    Put32(&s, 2835);
    Put32(&s, 2835);
    Put32(&s, static_cast<std::uint32_t>(entries));
    Put32(&s, 0);
    return s + palette + rows;
}

std::vector<const Operator*> All(const Job& job, const std::string& name) {
    std::vector<const Operator*> found;
    for (const Operator& op : job.stream.operators)
        if (op.Name() == name) found.push_back(&op);
    return found;
}

double Value(const Operator& op, unsigned id, size_t index = 0) {
    const pclxl_test::Attribute* a = op.Find(id);
    return a == nullptr || a->value.numbers.size() <= index ? -1 : a->value.numbers[index];
}

class PrintByTheBookTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        for (int bits : {1, 4, 8, 24, 32}) Document("b" + std::to_string(bits) + ".bmp", Bmp(bits));
    }
    std::string Doc(const std::string& name, const std::string& text) const {
        return Document(name, text);
    }
    void Print(const std::vector<std::string>& files, const std::vector<std::string>& sets,
               Job* job) {
        std::vector<std::string> args = {"print", kPrinter};
        args.insert(args.end(), files.begin(), files.end());
        for (const std::string& s : sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        args.push_back("--json");
        printjob::DecodePrintedJob(machine_.root(), RunKelhost(machine_.root(), args), job);
    }
};

const char kOnePage[] = "page\nrectangle 100 100 900 700\nellipse 1000 100 1600 700\n";

// Each paper of the sample goes out with its published MediaSize; the
// user-defined size as a custom size in millimetres.
TEST_F(PrintByTheBookTest, EveryPaperGoesOutWithItsPublishedSize) {
    const std::string doc = Doc("one.kds", kOnePage);
    const struct {
        std::vector<std::string> sets;
        double mediaSize;  // -1: custom
        double width, height;
    } kCases[] = {
        {{"PaperSize=A4"}, 2, 0, 0},
        {{"PaperSize=A5"}, 16, 0, 0},
        {{"PaperSize=A3"}, 5, 0, 0},
        {{"PaperSize=B4"}, 10, 0, 0},
        {{"PaperSize=B5"}, 11, 0, 0},
        {{"PaperSize=Letter"}, 0, 0, 0},
        {{"PaperSize=Legal"}, 1, 0, 0},
        {{"PaperSize=Executive"}, 3, 0, 0},
        {{"Duplex=None", "PaperSize=EnvelopeDL"}, 9, 0, 0},
        {{"Duplex=None", "PaperSize=EnvelopeC5"}, 8, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sets.back());
        Job job;
        ASSERT_NO_FATAL_FAILURE(Print({doc}, c.sets, &job));
        const auto pages = All(job, "BeginPage");
        ASSERT_EQ(pages.size(), 1u);
        if (c.mediaSize >= 0) {
            EXPECT_EQ(Value(*pages[0], 0x25), c.mediaSize);
            EXPECT_EQ(pages[0]->Find(0x2F), nullptr);
        } else {
            EXPECT_EQ(pages[0]->Find(0x25), nullptr);
            EXPECT_EQ(Value(*pages[0], 0x2F, 0), c.width);
            EXPECT_EQ(Value(*pages[0], 0x2F, 1), c.height);
            EXPECT_EQ(Value(*pages[0], 0x30), 1);  // millimetres
        }
    }
}

// Custom sizes print at their own size: the user-defined size and custom
// forms of the user and of the machine go out as CustomMediaSize in
// millimetres; a form of exactly A4's size goes out as A4.
TEST_F(PrintByTheBookTest, CustomSizesAndFormsPrintAtTheirSize) {
    const std::string doc = Doc("one.kds", kOnePage);
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{"My Form", "200", "250"},
          std::vector<std::string>{"Shared Small", "150", "200", "--shared"},
          std::vector<std::string>{"Shared A4", "210", "297", "--shared"}}) {
        std::vector<std::string> args = {"forms", kPrinter, "add"};
        args.insert(args.end(), add.begin(), add.end());
        ProcessResult r = RunKelhost(machine_.root(), args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult listed = RunKelhost(machine_.root(), {"forms", kPrinter, "list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << Said(listed);
    auto keyword = [&](const std::string& name) {
        const size_t at = listed.out.find("\"name\": \"" + name + "\"");
        const size_t key = listed.out.rfind("\"keyword\": \"", at);
        const size_t start = key + 12;
        return listed.out.substr(start, listed.out.find('"', start) - start);
    };
    const struct {
        std::vector<std::string> sets;
        double mediaSize;  // -1: custom
        double width, height;
    } kCases[] = {
        {{"PaperSize=SpecifySize", "CustomPageWidth=1200", "CustomPageLength=2500"}, -1, 120, 250},
        {{"PaperSize=" + keyword("My Form")}, -1, 200, 250},
        {{"PaperSize=" + keyword("Shared Small")}, -1, 150, 200},
        {{"PaperSize=" + keyword("Shared A4")}, 2, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sets[0]);
        Job job;
        ASSERT_NO_FATAL_FAILURE(Print({doc}, c.sets, &job));
        const auto pages = All(job, "BeginPage");
        ASSERT_EQ(pages.size(), 1u);
        if (c.mediaSize >= 0) {
            EXPECT_EQ(Value(*pages[0], 0x25), c.mediaSize);
            continue;
        }
        EXPECT_EQ(pages[0]->Find(0x25), nullptr);
        EXPECT_EQ(Value(*pages[0], 0x2F, 0), c.width);
        EXPECT_EQ(Value(*pages[0], 0x2F, 1), c.height);
        EXPECT_EQ(Value(*pages[0], 0x30), 1);  // millimetres
        // Drawing reached the page.
        EXPECT_FALSE(All(job, "Rectangle").empty());
    }
}

// The sheet's turn: a landscape page is drawn turned a quarter on the
// portrait sheet, a portrait page upright.
TEST_F(PrintByTheBookTest, ALandscapePageIsTurnedOnTheSheet) {
    const std::string doc = Doc("one.kds", kOnePage);
    std::vector<double> angles[2];
    for (int landscape = 0; landscape < 2; ++landscape) {
        Job job;
        ASSERT_NO_FATAL_FAILURE(
            Print({doc}, {landscape ? "Orientation=Landscape" : "Orientation=Portrait"}, &job));
        ASSERT_EQ(All(job, "BeginPage").size(), 1u);
        EXPECT_EQ(Value(*All(job, "BeginPage")[0], 0x28), 0);
        for (const Operator* op : All(job, "SetPageRotation"))
            angles[landscape].push_back(Value(*op, 0x29));
    }
    for (double a : angles[0]) EXPECT_EQ(a, 0);
    bool turned = false;
    for (double a : angles[1]) turned = turned || std::fabs(a) == 90 || std::fabs(a) == 270;
    EXPECT_TRUE(turned) << "no quarter turn on the landscape page";
}

// Images of every depth and brushes of every pattern kind: the palette is
// of depth e8Bit and as long as the pixels' depth needs (the strict reader
// checks both), and the depth and mapping say what the pixels are (pattern
// bitmaps reach the driver realised as direct colour).
TEST_F(PrintByTheBookTest, ImagesAndBrushesOfEveryDepth) {
    const struct {
        std::string script;
        const char* begin;  // BeginImage or BeginRastPattern
        double mapping, depth;
    } kCases[] = {
        {"bitmap b1.bmp 100 100 320 160", "BeginImage", 1, 0},
        {"bitmap b4.bmp 100 100 320 160", "BeginImage", 1, 1},
        {"bitmap b8.bmp 100 100 320 160", "BeginImage", 1, 2},
        {"bitmap b24.bmp 100 100 320 160", "BeginImage", 0, 2},
        {"bitmap b32.bmp 100 100 320 160", "BeginImage", 0, 2},
        {"brush pattern b1.bmp\nrectangle 100 100 900 700", "BeginRastPattern", 0, 2},
        {"brush pattern b4.bmp\nrectangle 100 100 900 700", "BeginRastPattern", 0, 2},
        {"brush pattern b8.bmp\nrectangle 100 100 900 700", "BeginRastPattern", 0, 2},
        {"brush pattern b24.bmp\nrectangle 100 100 900 700", "BeginRastPattern", 0, 2},
        {"brush hatch cross #FF0000\nrectangle 100 100 900 700", "BeginRastPattern", 1, 0},
    };
    for (const char* color : {"OutputColor=Color", "OutputColor=Gray"}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(color) + ": " + c.script);
            Job job;
            ASSERT_NO_FATAL_FAILURE(
                Print({Doc("image.kds", "page\n" + c.script + "\n")}, {color}, &job));
            const auto begins = All(job, c.begin);
            ASSERT_FALSE(begins.empty());
            // Gray pages may send the pixels otherwise; the reader has held
            // them to the tables all the same.
            if (std::string(color) == "OutputColor=Color") {
                EXPECT_EQ(Value(*begins[0], 0x64), c.mapping);
                EXPECT_EQ(Value(*begins[0], 0x62), c.depth);
            }
            for (const Operator* op : All(job, "SetColorSpace")) {
                if (op->Find(0x02) != nullptr) {
                    EXPECT_EQ(Value(*op, 0x02), 2);  // e8Bit
                }
            }
        }
    }
}

// N-up: every logical page lands on the one sheet, scaled into its cell;
// the grids of 2 and 8 turn the page a quarter in its cell (the sample
// offers no 32-up).
TEST_F(PrintByTheBookTest, EveryGridPutsItsPagesOnOneSheet) {
    const struct {
        const char* option;
        int cells;
        bool turned;
    } kCases[] = {{"2Up", 2, true},  {"4Up", 4, false},   {"8Up", 8, true},
                  {"9Up", 9, false}, {"16Up", 16, false}, {"32Up", 32, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.option);
        std::string text;
        for (int i = 0; i < c.cells; ++i) text += kOnePage;
        Job job;
        ASSERT_NO_FATAL_FAILURE(
            Print({Doc("pages.kds", text)}, {std::string("MultipleUp=") + c.option}, &job));
        ASSERT_EQ(All(job, "BeginPage").size(), 1u);
        const auto scales = All(job, "SetPageScale");
        const auto origins = All(job, "SetPageOrigin");
        ASSERT_GE(scales.size(), static_cast<size_t>(c.cells));
        for (const Operator* s : scales) EXPECT_LT(Value(*s, 0x2B), 1.0);
        std::vector<std::pair<double, double>> seen;
        for (const Operator* o : origins) seen.emplace_back(Value(*o, 0x2A, 0), Value(*o, 0x2A, 1));
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_GE(seen.size(), static_cast<size_t>(c.cells)) << "cells share an origin";
        bool quarter = false;
        for (const Operator* op : All(job, "SetPageRotation"))
            quarter =
                quarter || std::fabs(Value(*op, 0x29)) == 90 || std::fabs(Value(*op, 0x29)) == 270;
        EXPECT_EQ(quarter, c.turned);
    }
}

// The turned 8-up and 32-up grids in each fill order: seen as the printer turns the
// portrait sheet for it (a quarter turn, its left edge at the bottom), the
// regular orders start at the top left and the converse ones at the top
// right, going across (Horz) or down (Vert).  In sheet coordinates "across"
// runs along y and "down" along x.
TEST_F(PrintByTheBookTest, TheTurnedGridsFillInTheirOrder) {
    // Enough pages to fill the first column of the grid and start the next.
    std::string three, nine;
    for (int i = 0; i < 9; ++i) (i < 3 ? three : nine) += kOnePage;
    const std::string threePages = Doc("three.kds", three);
    const std::string ninePages = Doc("nine.kds", three + nine);
    const struct {
        const char* order;
        int dx, dy;      // the sign of the step from the first cell to the second
        bool startsLow;  // the first cell lies at the sheet's bottom (largest y)
    } kCases[] = {{"Regular_Horz", 0, -1, true},
                  {"Regular_Vert", 1, 0, true},
                  {"Converse_Horz", 0, 1, false},
                  {"Converse_Vert", 1, 0, false}};
    for (const char* grid : {"8Up", "32Up"})
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(grid) + " " + c.order);
            Job job;
            const std::string& doc = std::string(grid) == "8Up" ? threePages : ninePages;
            ASSERT_NO_FATAL_FAILURE(Print(
                {doc}, {std::string("MultipleUp=") + grid, std::string("ImageOrder=") + c.order},
                &job));
            const auto origins = All(job, "SetPageOrigin");
            ASSERT_GE(origins.size(), 3u);
            const double x0 = Value(*origins[0], 0x2A, 0), y0 = Value(*origins[0], 0x2A, 1);
            const double x1 = Value(*origins[1], 0x2A, 0), y1 = Value(*origins[1], 0x2A, 1);
            auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
            EXPECT_EQ(sign(x1 - x0), c.dx);
            EXPECT_EQ(sign(y1 - y0), c.dy);
            double lowest = 0, highest = 1e9;
            for (const Operator* o : origins) {
                lowest = std::max(lowest, Value(*o, 0x2A, 1));
                highest = std::min(highest, Value(*o, 0x2A, 1));
            }
            if (c.startsLow) {
                EXPECT_GT(y0, highest);
            } else {
                EXPECT_LT(y0, lowest);
            }
        }
}

// Simulated italic (a face without an italic) shears the characters; a
// dashed pen goes out as a dash style.
TEST_F(PrintByTheBookTest, SimulatedItalicAndDashedLines) {
    Job job;
    ASSERT_NO_FATAL_FAILURE(Print({Doc("text.kds",
                                       "page\n"
                                       "font 200 italic DejaVu Math TeX Gyre\n"
                                       "text 100 100 Slanted\n"
                                       "pen 1 #000000 dash\n"
                                       "line 100 600 2000 600\n")},
                                  {}, &job));
    const auto shears = All(job, "SetCharShear");
    ASSERT_FALSE(shears.empty());
    EXPECT_NEAR(Value(*shears[0], 0xA5), 0.3162, 1e-4);
    const auto dashes = All(job, "SetLineDash");
    ASSERT_FALSE(dashes.empty());
    EXPECT_NE(dashes[0]->Find(0x4A), nullptr);
}

// A user style, and the same lengths read as starting in a gap: the printer
// gets the dash first (the last length moved to the front) and an offset
// that skips it, so the line opens with the gap.  Cosmetic and geometric.
TEST_F(PrintByTheBookTest, ADashThatStartsInAGap) {
    for (const char* kind : {"", " geometric"}) {
        SCOPED_TRACE(kind[0] == 0 ? "cosmetic" : "geometric");
        const std::string pen = std::string("pen 1 #000000 ");
        Job job;
        ASSERT_NO_FATAL_FAILURE(Print(
            {Doc("dash.kds", "page\n" + pen + "user 3,2" + kind + "\nline 100 600 2000 600\n" +
                                 pen + "startgap 3,2" + kind + "\nline 100 900 2000 900\n")},
            {}, &job));
        const auto dashes = All(job, "SetLineDash");
        ASSERT_EQ(dashes.size(), 2u);
        const pclxl_test::Attribute* plain = dashes[0]->Find(0x4A);
        const pclxl_test::Attribute* gap = dashes[1]->Find(0x4A);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(gap, nullptr);
        ASSERT_EQ(plain->value.numbers.size(), 2u);
        EXPECT_GT(plain->value.numbers[0], plain->value.numbers[1]);  // dash 3, gap 2
        EXPECT_EQ(dashes[0]->Find(0x43), nullptr);                    // no offset
        EXPECT_EQ(gap->value.numbers,
                  (std::vector<double>{plain->value.numbers[1], plain->value.numbers[0]}));
        EXPECT_EQ(Value(*dashes[1], 0x43), plain->value.numbers[1]);
    }
}

// A style that starts in a gap takes its lengths in pairs; the script says
// which line is wrong and nothing is printed.
TEST_F(PrintByTheBookTest, AStartGapStyleOfAnOddCountIsRefused) {
    ProcessResult r = RunKelhost(machine_.root(), {"print", kPrinter,
                                                   Doc("odd.kds",
                                                       "page\npen 1 #000000 startgap 3,2,1\n"
                                                       "line 100 600 2000 600\n")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(Said(r).find("pairs"), std::string::npos) << Said(r);
}

// Every sample document, every image kind and a text file print into jobs
// the strict reader reads whole.
TEST_F(PrintByTheBookTest, EverySampleDocumentAndImageKindReadsWhole) {
    std::vector<std::string> files;
    for (const auto& entry :
         fs::directory_iterator(std::string(KEL_SOURCE_DIR) + "/samples/documents"))
        if (entry.path().extension() == ".kds" || entry.path().extension() == ".txt")
            files.push_back(entry.path().string());
    for (int bits : {1, 4, 8, 24, 32})
        files.push_back(docs_ + "/b" + std::to_string(bits) + ".bmp");
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (const char* color : {"OutputColor=Color", "OutputColor=Gray"}) {
            Job job;
            ASSERT_NO_FATAL_FAILURE(Print({file}, {color}, &job));
            EXPECT_FALSE(All(job, "BeginPage").empty());
            EXPECT_EQ(All(job, "BeginPage").size(), All(job, "EndPage").size());
        }
    }
}

// The dump holds a job to the same tables: a value no printer takes stops
// it with the offset, the operator and the attribute; --to-fault lists what
// came before.
TEST_F(PrintByTheBookTest, TheDumpNamesABreachAndListsUpToIt) {
    ProcessResult r = RunKelhost(
        machine_.root(), {"print", kPrinter, Doc("one.kds", kOnePage), "-o", docs_ + "/job.spl"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string bytes = printjob::ReadFile(docs_ + "/job.spl");
    const std::string orientation("\xC0\x00\xF8\x28", 4);
    const size_t at = bytes.find(orientation);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 7;
    printjob::WriteFile(docs_ + "/bad.spl", bytes);
    ProcessResult dump = RunKelhost(machine_.root(), {"pxl", "dump", docs_ + "/bad.spl"});
    EXPECT_EQ(dump.exitCode, 2);
    EXPECT_NE(dump.err.find("offset " + std::to_string(at) +
                            ": BeginPage: Orientation: value 7 is not one of"),
              std::string::npos)
        << dump.err;
    EXPECT_EQ(dump.out.find("BeginSession"), std::string::npos);
    ProcessResult upTo =
        RunKelhost(machine_.root(), {"pxl", "dump", docs_ + "/bad.spl", "--to-fault"});
    EXPECT_EQ(upTo.exitCode, 2);
    EXPECT_NE(upTo.out.find("BeginSession"), std::string::npos) << upTo.out;
    EXPECT_EQ(upTo.out.find("BeginPage"), std::string::npos) << upTo.out;
}

}  // namespace
