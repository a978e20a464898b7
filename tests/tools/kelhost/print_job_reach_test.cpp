// What a user chooses on the shipped sample reaches the job, across three
// processes: the first sets it (`kelhost set`, or the sheet through `kelhost
// ui --script`), the second finds it in `kelhost settings`, the third prints
// and the job is read back twice, by `kelhost pxl dump` and by the strict
// reader of the tests: poster tilings, copies the engine makes itself and the
// job information that announces their sides, the special pages' colours,
// types and custom sizes in the job ticket, raster operations that take no
// brush, TrueType text as bitmaps, the number of punch holes and the name a
// held job is kept under.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "print_job_support.h"
#include "support/kelhost_ui_script.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"

namespace fs = std::filesystem;

namespace {

using printjob::Keywords;
using printjob::kPrinter;
using printjob::PageInfoLines;

// A job as the third process left it: decoded by the strict reader, and the
// dump `kelhost pxl dump` makes of the same spool file.
struct PrintedJob {
    pclxl_test::Job job;
    std::string dump;
    std::string err;  // what `kelhost print` said on its error stream
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The document pages on each sheet side, in stream order (an empty side is
// a blank one): page i of the test documents draws a rectangle whose left
// edge is 100 * (i + 1).
std::vector<std::vector<int>> SidesOf(const pclxl_test::Stream& stream) {
    std::vector<std::vector<int>> sides;
    for (const auto& op : stream.operators) {
        const std::string name = op.Name();
        if (name == "BeginPage") {
            sides.emplace_back();
        } else if (name == "Rectangle" && !sides.empty()) {
            const auto* box = op.Find(0x42);
            if (box != nullptr)
                sides.back().push_back(static_cast<int>(box->value.numbers[0]) / 100 - 1);
        }
    }
    return sides;
}

class PrintJobReachTest : public SamplePrinterTest {
  protected:
    // Process 1: the settings, kept under the printer's rules.
    void Set(const std::vector<std::string>& settings) {
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), settings.begin(), settings.end());
        const ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }

    // Process 2: what `kelhost settings` lists.
    std::string Listed(const std::string& feature) { return SettingOf(feature); }

    // Process 3: the print, then both readings of its job.
    void Print(const std::string& document, PrintedJob* out) {
        const ProcessResult r = Kelhost({"--answer", "ok", "print", kPrinter, document, "--json"});
        out->err = r.err;
        ASSERT_NO_FATAL_FAILURE(printjob::DecodePrintedJob(machine_.root(), r, &out->job));
        const size_t at = r.out.find("\"job\": ");
        const ProcessResult dump =
            Kelhost({"pxl", "dump", SpoolFile(std::stoi(r.out.substr(at + 7)))});
        ASSERT_EQ(dump.exitCode, 0) << Said(dump);
        out->dump = dump.out;
    }
};

const char* const kOnePage = "document Doc\npage\nrectangle 100 100 2000 2000\n";
const char* const kThreePages =
    "document Three\n"
    "page\nrectangle 100 100 200 200\n"
    "page\nrectangle 200 100 300 200\n"
    "page\nrectangle 300 100 400 200\n";

TEST_F(PrintJobReachTest, EachPosterTilingPrintsItsTilesAndSaysSo) {
    const std::string document = Document("one.kds", kOnePage);
    struct Case {
        const char* mode;
        int side;  // tiles across and down
    } cases[] = {{"2x2", 2}, {"3x3", 3}, {"4x4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_NO_FATAL_FAILURE(Set({"PageLayout=Poster", std::string("PosterMode=") + c.mode}));
        EXPECT_EQ(Listed("PosterMode"), c.mode);
        PrintedJob printed;
        ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
        const int tiles = c.side * c.side;
        // One sheet a tile, each showing another part of the page enlarged
        // by the tiling.
        std::set<std::pair<double, double>> origins;
        int pages = 0;
        for (const auto& op : printed.job.stream.operators) {
            const std::string name = op.Name();
            if (name == "BeginPage") ++pages;
            if (name == "SetPageOrigin") {
                const auto& v = op.Find(0x2A)->value.numbers;
                origins.insert({v[0], v[1]});
            }
            if (name == "SetPageScale") {
                const auto& v = op.Find(0x2B)->value.numbers;
                EXPECT_NEAR(v[0], c.side, 0.01);
                EXPECT_NEAR(v[1], c.side, 0.01);
            }
        }
        EXPECT_EQ(pages, tiles);
        EXPECT_EQ(origins.size(), static_cast<size_t>(tiles));
        const std::string count = std::to_string(tiles);
        EXPECT_NE(printed.dump.find("@PJL SET JOBATTR=\"@NLPP=P" + count + "\""),
                  std::string::npos);
        const auto info = Keywords(printed.job.TrailingLines(), "@PJL COMMENT ZQJOBINFO ");
        EXPECT_EQ(info.count("POSTER") ? info.at("POSTER") : "", count);
        EXPECT_EQ(info.count("PHYSICALPAGES") ? info.at("PHYSICALPAGES") : "", count);
    }
}

// Copies the engine makes itself (they are stored because they come last
// page first, or collated) are in the stream, and the job information
// announces one entry for every side, the blank ones where they are.
TEST_F(PrintJobReachTest, StoredCopiesAreAllPrintedAndEachSideIsAnnounced) {
    const std::string document = Document("three.kds", kThreePages);
    using Sides = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        Sides sides;
        const char* jobCopies;
        const char* pageCopies;
    } cases[] = {
        // Each page three times, the last one first.
        {"uncollated, last page first, one-sided",
         {"Copies=3", "Collate=Off", "PageOrder=BackToFront", "Duplex=None"},
         {{2}, {2}, {2}, {1}, {1}, {1}, {0}, {0}, {0}},
         "1",
         "1"},
        // Each sheet three times: the last sheet's blank back comes first,
        // as the sheet has it when printed last page first.
        {"uncollated, last page first, two-sided",
         {"Copies=3", "Collate=Off", "PageOrder=BackToFront", "Duplex=DuplexLongEdge"},
         {{}, {2}, {}, {2}, {}, {2}, {1}, {0}, {1}, {0}, {1}, {0}},
         "1",
         "1"},
        // Each copy ends with the blank back of its odd last page.
        {"collated, two-sided",
         {"Copies=3", "Collate=On", "PageOrder=FrontToBack", "Duplex=DuplexLongEdge"},
         {{0}, {1}, {2}, {}, {0}, {1}, {2}, {}, {0}, {1}, {2}, {}},
         "1",
         "1"},
        // Without storing, the printer makes the copies of each page.
        {"uncollated, first page first",
         {"Copies=3", "Collate=Off", "PageOrder=FrontToBack", "Duplex=None"},
         {{0}, {1}, {2}},
         "1",
         "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Set(c.settings));
        EXPECT_EQ(Listed("Copies"), "3");
        EXPECT_EQ(Listed("Collate"), c.settings[1].substr(8));
        PrintedJob printed;
        ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
        EXPECT_EQ(SidesOf(printed.job.stream), c.sides);
        const auto info = Keywords(printed.job.TrailingLines(), "@PJL COMMENT ZQJOBINFO ");
        EXPECT_EQ(info.count("JOBCOPIES") ? info.at("JOBCOPIES") : "", c.jobCopies);
        EXPECT_EQ(info.count("PAGECOPIES") ? info.at("PAGECOPIES") : "", c.pageCopies);
        // The physical pages are the drawn sides; the blank backs are not
        // counted.
        const auto drawn =
            std::count_if(c.sides.begin(), c.sides.end(),
                          [](const std::vector<int>& side) { return !side.empty(); });
        EXPECT_EQ(info.count("PHYSICALPAGES") ? info.at("PHYSICALPAGES") : "",
                  std::to_string(drawn));
        const std::vector<std::string> entries = PageInfoLines(printed.job);
        EXPECT_EQ(entries.size(), c.sides.size());
        for (size_t i = 0; i < entries.size() && i < c.sides.size(); ++i)
            EXPECT_EQ(entries[i].find(":MODE[EMPTY]") != std::string::npos, c.sides[i].empty())
                << "side " << i << ": " << entries[i];
        // kelhost finds every copy asked for in the job.
        EXPECT_EQ(printed.err.find("note:"), std::string::npos) << printed.err;
    }
}

TEST_F(PrintJobReachTest, SpecialPagesKeepTheirColourTypeAndCustomSizeInTheTicket) {
    // A front cover on the custom size the menu offers, blue and recycled,
    // and a yellow sheet after page 1.
    const ProcessResult sheet =
        RunKelhost(machine_.root(),
                   {"--answer", "ok", "ui", kPrinter, "document", "--script",
                    WriteUiScript(machine_.root(), "covers.txt",
                                  "sheet-tab \"Layout\"\n"
                                  "click BTN_T010_AddCovers\n"
                                  "expect DLG_D035_AddCovers\n"
                                  "select CMB_D035_CoverOptions \"Front cover\"\n"
                                  "select CMB_D035_CoverPrintingOptions \"Printed on the front\"\n"
                                  "answer menu \"Custom 210 x 297 mm\"\n"
                                  "click BTN_D035_CoverSelectPaper\n"
                                  "answer menu \"Blue\"\n"
                                  "click BTN_D035_CoverSelectPaper\n"
                                  "answer menu \"Recycled\"\n"
                                  "click BTN_D035_CoverSelectPaper\n"
                                  "show\n"
                                  "click 1\n"
                                  "click BTN_T010_AddInserts\n"
                                  "expect DLG_D036_AddInserts\n"
                                  "set EDT_D036_InsertPages \"1\"\n"
                                  "answer menu \"Yellow\"\n"
                                  "click BTN_D036_InsertSelectPaper\n"
                                  "click BTN_D036_OK\n"
                                  "ok\n")
                        .string()});
    ASSERT_EQ(sheet.exitCode, 0) << Said(sheet);
    // The cover's paper summary names the size it was given.
    EXPECT_NE(sheet.out.find("Paper Size: Custom 210 x 297 mm"), std::string::npos) << sheet.out;
    // The cover's record keeps the custom size's number (256), blue (3) and
    // recycled (3).
    EXPECT_EQ(Listed("SpecialPagesSummary").rfind("02000000010e0100010303", 0), 0u)
        << Listed("SpecialPagesSummary");

    PrintedJob printed;
    ASSERT_NO_FATAL_FAILURE(Print(Document("one.kds", kOnePage), &printed));
    const std::string ticket = Joined(printed.job.LeadingLines());
    const size_t cover = ticket.find("<cover-front syntax=\"collection\">");
    const size_t coverEnd = ticket.find("</cover-front>");
    const size_t insert = ticket.find("<insert-sheet syntax=\"1setOf\">");
    ASSERT_NE(cover, std::string::npos) << ticket;
    ASSERT_NE(coverEnd, std::string::npos) << ticket;
    ASSERT_NE(insert, std::string::npos) << ticket;
    const std::string coverText = ticket.substr(cover, coverEnd - cover);
    for (const char* piece : {"<media-type syntax=\"keyword\">stationery-recycled</media-type>",
                              "<media-color syntax=\"keyword\">blue</media-color>",
                              "<x-dimension syntax=\"integer\">21000</x-dimension>",
                              "<y-dimension syntax=\"integer\">29700</y-dimension>"})
        EXPECT_NE(coverText.find(piece), std::string::npos) << piece << "\n" << coverText;
    EXPECT_NE(ticket.find("<media-color syntax=\"keyword\">yellow</media-color>", insert),
              std::string::npos)
        << ticket;
}

// A fill whose raster operation reads no brush (here the destination
// inverted) still paints: the printer paints no area with a null brush.
TEST_F(PrintJobReachTest, RasterOperationsWithoutABrushStillPaint) {
    const std::string document = Document("rops.kds",
                                          "document Rops\npage\n"
                                          "brush solid #C00000\nrectangle 100 100 2000 2000\n"
                                          "patblt 200 200 500 500 dstinvert\n"
                                          // After a shape drawn without a fill the printer holds a
                                          // null brush.
                                          "brush null\nrectangle 1000 1000 1500 1500\n"
                                          "patblt 1100 1100 300 300 dstinvert\n");
    PrintedJob printed;
    ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
    bool nullBrush = false;
    int rop = 252;
    int inverted = 0;
    for (const auto& op : printed.job.stream.operators) {
        const std::string name = op.Name();
        if (name == "SetBrushSource")
            nullBrush = pclxl_test::FormatOperator(op).find("NullBrush") != std::string::npos;
        if (name == "SetROP") rop = static_cast<int>(op.Find(0x2C)->value.numbers[0]);
        if (name == "Rectangle" && rop == 85) {
            ++inverted;
            EXPECT_FALSE(nullBrush)
                << "the inverted rectangle " << inverted << " goes out with a null brush";
        }
    }
    EXPECT_EQ(inverted, 2);
    EXPECT_NE(printed.dump.find("SetROP ROP3=85"), std::string::npos);
}

// TrueType text goes to the printer as bitmap glyphs when the printer's
// TrueType setting asks for them, and as downloaded outlines otherwise.  The
// job's option ("TTOption") is the public copy of "TrueTypeFont": setting
// either keeps both in step, so that what is listed is what prints.
TEST_F(PrintJobReachTest, TrueTypeTextGoesAsBitmapsWhenChosen) {
    const std::string document = Document("letter.txt", "Dear reader,\nhello.\n");
    struct Case {
        const char* setting;
        const char* font;    // "TrueTypeFont" as listed after it
        const char* listed;  // the job's option that follows it
        int technology;      // 254 bitmap, 1 TrueType
    } cases[] = {
        {"TrueTypeFont=UseTrueTypeFont", "UseTrueTypeFont", "Bitmap", 254},
        {"TrueTypeFont=UseTrueTypeFontReplacePrinterFont", "UseTrueTypeFontReplacePrinterFont",
         "SubDev", 1},
        {"TTOption=Bitmap", "UseTrueTypeFont", "Bitmap", 254},
        {"TTOption=SubDev", "UseTrueTypeFontReplacePrinterFont", "SubDev", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_NO_FATAL_FAILURE(Set({c.setting}));
        EXPECT_EQ(Listed("TrueTypeFont"), c.font);
        EXPECT_EQ(Listed("TTOption"), c.listed);
        PrintedJob printed;
        ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
        pclxl_test::FontTraffic fonts;
        std::string error;
        ASSERT_TRUE(pclxl_test::DecodeFonts(printed.job.stream, &fonts, &error)) << error;
        ASSERT_FALSE(fonts.downloads.empty());
        for (const auto& font : fonts.downloads) {
            EXPECT_EQ(font.technology, c.technology) << font.name;
            EXPECT_FALSE(font.chars.empty()) << font.name;
        }
        EXPECT_GT(fonts.textOperators, 0u);
    }
    // Downloaded outlines cannot be kept apart from "TrueTypeFont": the
    // change is refused, naming what it would print, and nothing is saved.
    const ProcessResult r = Kelhost({"set", kPrinter, "TTOption=Download"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("TTOption=Download not made: the job's TrueType option follows "
                         "TrueTypeFont, which it would set to UseTrueTypeFont, and that prints "
                         "TrueType text as Bitmap; nothing was saved"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(Listed("TTOption"), "SubDev");
    EXPECT_EQ(Listed("TrueTypeFont"), "UseTrueTypeFontReplacePrinterFont");
}

TEST_F(PrintJobReachTest, PunchHolesAreCountedInTheJob) {
    const std::string document = Document("one.kds", kOnePage);
    struct Case {
        const char* option;
        const char* holes;  // the job attribute
    } cases[] = {{"2Hole", "TWO"}, {"3Hole", "THREE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(
            Set({"Finisher=CFinisher", std::string("PunchHoleInMenu=") + c.option}));
        EXPECT_EQ(Listed("PunchHoleInMenu"), c.option);
        PrintedJob printed;
        ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
        const std::string header = Joined(printed.job.LeadingLines());
        EXPECT_NE(header.find("@PJL SET PUNCH=LEFT\n"), std::string::npos) << header;
        EXPECT_NE(header.find(std::string("@PJL SET JOBATTR=\"@PNHN=") + c.holes + "\"\n"),
                  std::string::npos)
            << header;
    }
}

// A job kept on the printer's hard disk is kept under the document's name;
// a job printed at once carries none.
TEST_F(PrintJobReachTest, HeldJobsCarryTheDocumentName) {
    const std::string document = Document("one.kds", kOnePage);
    struct Case {
        std::vector<std::string> settings;
        const char* hold;  // a line of the held job's header
    } cases[] = {
        {{"JobType=SecurePrint", "SecurePrintUserID=u7", "SecurePrintPasscode=2468"},
         "@PJL SET HOLDTYPE=PRIVATE"},
        {{"JobType=SamplePrint"}, "@PJL SET HOLD=PROOF"},
        {{"JobType=SaveToMailBox", "MailboxNumber=12", "MailboxPassword=4321"},
         "@PJL SET HOLD=BOXSTORE"},
        {{"JobType=NormalPrint"}, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Set({"HardDisk=True"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0]);
        ASSERT_NO_FATAL_FAILURE(Set(c.settings));
        EXPECT_EQ(Listed("JobType"), c.settings[0].substr(8));
        PrintedJob printed;
        ASSERT_NO_FATAL_FAILURE(Print(document, &printed));
        const std::string header = Joined(printed.job.LeadingLines());
        const bool held = *c.hold != '\0';
        if (held) {
            EXPECT_NE(header.find(std::string(c.hold) + "\n"), std::string::npos) << header;
        }
        EXPECT_EQ(header.find("@PJL SET JOBNAME=\"Doc\"\n") != std::string::npos, held) << header;
        EXPECT_EQ(printed.dump.find("JOBNAME=") != std::string::npos, held);
    }
}

}  // namespace
