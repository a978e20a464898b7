// kelhost print with plain-text documents: UTF-8 text laid out on the
// sample printer's paper in the machine's fonts, the job's fonts decoded
// back, and bad text or font options refused before anything is printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

using printjob::kPrinter;
using printjob::WriteFile;

class PrintTextTest : public SamplePrinterTest {
  protected:
    std::string Text(const std::string& name, const std::string& bytes) const {
        return Document(name, bytes);
    }
    void PrintAndDecode(const std::vector<std::string>& extra, pclxl_test::Job* job,
                        pclxl_test::FontTraffic* fonts) {
        std::vector<std::string> args = {"print", kPrinter};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--json");
        ASSERT_NO_FATAL_FAILURE(
            printjob::DecodePrintedJob(machine_.root(), RunKelhost(machine_.root(), args), job));
        std::string error;
        ASSERT_TRUE(pclxl_test::DecodeFonts(job->stream, fonts, &error)) << error;
    }
    size_t JobCount() const { return ListedJobCount(machine_.root(), kPrinter); }
};

TEST_F(PrintTextTest, TextIsPaginatedWrappedAndCarriedByOneFont) {
    // 100 short lines, one line far too long for the paper, a form feed.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + " of the text\n";
    for (int i = 0; i < 60; ++i) text += "wrapped ";
    text += "\n\fafter the form feed: d\xC3\xA9j\xC3\xA0 vu\n";
    const std::string file = Text("doc.txt", text);
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    PrintAndDecode({file}, &job, &fonts);
    // 10 points at 6 lines an inch on a letter or A4 page: about 60 lines a page.
    const size_t pages = pclxl_test::Pages(job.stream).size();
    EXPECT_EQ(pages, 3u);
    ASSERT_EQ(fonts.downloads.size(), 1u);
    EXPECT_EQ(fonts.downloads[0].name, "Liberation Mono:OL");
    // Every line one Text; the long line wrapped into several.
    EXPECT_GT(fonts.textOperators, 100u + 2u + 1u);
    EXPECT_LT(fonts.textOperators, 100u + 10u);

    pclxl_test::Job other;
    pclxl_test::FontTraffic proportional;
    // Faces are named without regard to case, as the font mapper finds them.
    PrintAndDecode({file, "--font", "dejavu sans,12"}, &other, &proportional);
    ASSERT_EQ(proportional.downloads.size(), 1u);
    EXPECT_EQ(proportional.downloads[0].name, "DejaVu Sans:OL");
    // Proportional: positions, not an increment, so the X spacing varies.
    bool varied = false;
    for (const auto& op : other.stream.operators) {
        if (op.Name() != "Text") continue;
        const auto* x = op.Find(0xAF);
        if (x == nullptr || x->value.numbers.size() < 3) continue;
        varied = varied || x->value.numbers[0] != x->value.numbers[1];
    }
    EXPECT_TRUE(varied);

    // A face the printer's context lists without a font file of its name
    // (one the font mapper stands in for) prints in the face it stands for.
    pclxl_test::Job mapped;
    pclxl_test::FontTraffic standIn;
    PrintAndDecode({file, "--font", "Arial,10"}, &mapped, &standIn);
    EXPECT_EQ(standIn.downloads.size(), 1u);
}

// Tabs stop every 8 columns, also through a line wrapped many times: a text
// with tabs prints exactly as the same text with the blanks written out.  A
// piece of a wrapped line that holds only blanks takes its line and draws
// nothing.
TEST_F(PrintTextTest, TabsStopEveryEightColumnsAndBlankPiecesAreNotDrawn) {
    const std::string tabbed =
        "a\tbc\td\n\tx" + std::string(1999, '\t') + "y\n" + std::string(3000, '\t') + "\nend\n";
    std::string blanks;
    size_t column = 0;
    for (char c : tabbed) {
        if (c == '\t') {
            blanks.append(8 - column % 8, ' ');
            column += 8 - column % 8;
        } else {
            blanks += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    auto texts = [](const pclxl_test::Job& job) {
        std::vector<std::vector<double>> out;
        for (const auto& op : job.stream.operators) {
            if (op.Name() != "Text" && op.Name() != "SetCursor") continue;
            for (const auto& a : op.attributes) out.push_back(a.value.numbers);
        }
        return out;
    };
    pclxl_test::Job withTabs, withBlanks;
    pclxl_test::FontTraffic tabFonts, blankFonts;
    PrintAndDecode({Text("tabs.txt", tabbed)}, &withTabs, &tabFonts);
    PrintAndDecode({Text("blanks.txt", blanks)}, &withBlanks, &blankFonts);
    // 24,000 columns of blanks wrap into some 300 lines on 5 pages.
    EXPECT_GE(pclxl_test::Pages(withTabs.stream).size(), 5u);
    EXPECT_EQ(pclxl_test::Pages(withTabs.stream).size(),
              pclxl_test::Pages(withBlanks.stream).size());
    EXPECT_EQ(texts(withTabs), texts(withBlanks));
    // "a bc d", the piece with "x", the one with "y", and "end".
    EXPECT_EQ(tabFonts.textOperators, 4u);
}

TEST_F(PrintTextTest, APrintersDeviceFontCarriesTheTextWithoutADownload) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "line " + std::to_string(i) + "\n";
    for (int i = 0; i < 40; ++i) text += "wrapped ";
    text += "\n";
    const std::string file = Text("mono.txt", text);
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    PrintAndDecode({file, "--font", "Kestrel Mono,10"}, &job, &fonts);
    EXPECT_TRUE(fonts.downloads.empty());
    EXPECT_EQ(pclxl_test::Pages(job.stream).size(), 2u);
    size_t setFonts = 0;
    for (const auto& op : job.stream.operators) {
        if (op.Name() != "SetFont") continue;
        ++setFonts;
        EXPECT_EQ(op.At(0xA8).value.Text().rfind("Kestrel", 0), 0u);
    }
    EXPECT_GE(setFonts, 1u);
    // The long line wrapped at the margin: every line one Text.
    EXPECT_GT(fonts.textOperators, 70u + 1u);
    EXPECT_LT(fonts.textOperators, 70u + 6u);
}

TEST_F(PrintTextTest, BadTextAndFontOptionsPrintNothing) {
    const std::string good = Text("good.txt", "fine\n");
    const std::string bad = Text("bad.txt",
                                 "one\ntwo\nthr\xC3\x28"
                                 "ee\n");
    const std::string cut = Text("cut.txt", "ends in \xE2\x82");
    const std::string surrogate = Text("surrogate.txt", "\xED\xA0\x80\n");
    const std::string huge = docs_ + "/huge.txt";
    WriteFile(huge, "x");
    fs::resize_file(huge, 17u << 20);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{bad}, "bad.txt: line 3: a bad UTF-8 sequence"},
        {{cut}, "line 1: a UTF-8 sequence cut short"},
        {{surrogate}, "line 1: a bad UTF-8 sequence"},
        {{huge}, "larger than 16 MiB"},
        {{good, "--font", "DejaVu Sans"}, "expected FACE,POINTS"},
        {{good, "--font", "DejaVu Sans,200"}, "4 to 144 points"},
        {{good, "--font", ",10"}, "expected FACE,POINTS"},
        {{good, "--font"}, "--font needs FACE,POINTS"},
        // A face neither the printer nor the machine has is refused, naming
        // the faces there are, rather than printed in another one.
        {{good, "--font", "Nofont,10"},
         "--font: neither the printer nor the machine has the face \"Nofont\" (the text would "
         "print in another face); the printer's faces are "},
        {{good, "--font", "Nofont,10"}, "Kestrel Mono"},
        {{good, "--font", "Nofont,10"}, "; the machine's are "},
        {{good, "--font", "Nofont,10"}, "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"print", kPrinter};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunKelhost(machine_.root(), args);
        EXPECT_EQ(r.exitCode, 2) << c.said << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    EXPECT_EQ(JobCount(), 0u);
}

// Characters the font draws with no width (missing from it, combining
// marks) fill no width: a line of 65,536 of them still prints, on one line,
// in text calls the engine takes.
TEST_F(PrintTextTest, LinesOfCharactersWithoutWidthPrint) {
    std::string cjk, marks = "a", astral;
    for (int i = 0; i < 65536; ++i) cjk += "\xE4\xB8\x80";         // U+4E00
    for (int i = 0; i < 65535; ++i) marks += "\xCC\x81";           // U+0301
    for (int i = 0; i < 40000; ++i) astral += "\xF0\x9F\x98\x80";  // U+1F600
    const struct {
        const char* name;
        std::string text;
        size_t characters;
    } cases[] = {
        {"cjk.txt", cjk + "\n", 65536},
        {"marks.txt", marks + "\n", 65536},
        {"astral.txt", astral + "\n", 80000},
    };
    for (const auto& c : cases) {
        pclxl_test::Job job;
        pclxl_test::FontTraffic fonts;
        PrintAndDecode({Text(c.name, c.text)}, &job, &fonts);
        EXPECT_EQ(pclxl_test::Pages(job.stream).size(), 1u) << c.name;
        EXPECT_EQ(fonts.textCharacters, c.characters) << c.name;
        EXPECT_GE(fonts.textOperators, c.characters / 4096) << c.name;
    }
}

TEST_F(PrintTextTest, DrawingScriptsCarryTextCalls) {
    const std::string script = Text("text.kds",
                                    "page\n"
                                    "font 100 bold DejaVu Sans\n"
                                    "textcolor #FF0000\n"
                                    "text 300 300   Hello,  world\n"
                                    "font 80 angle 90 Liberation Serif\n"
                                    "text 300 3000 upwards\n");
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    PrintAndDecode({script}, &job, &fonts);
    ASSERT_EQ(fonts.downloads.size(), 2u);
    EXPECT_EQ(fonts.downloads[0].name, "DejaVu Sans Bold:OL:B");
    EXPECT_EQ(fonts.downloads[1].name, "Liberation Serif:OL");
    EXPECT_EQ(fonts.textOperators, 2u);
    // The text keeps its inner blanks: "Hello,  world" is 13 characters.
    EXPECT_EQ(fonts.textCharacters, 13u + 7u);
    bool red = false, turned = false;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "SetBrushSource" && op.Find(0x0B) != nullptr)
            red = red || op.At(0x0B).value.numbers == std::vector<double>{255, 0, 0};
        if (op.Name() == "SetCharAngle") turned = turned || op.At(0xA1).value.numbers[0] == 90;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(turned);

    struct Case {
        std::string script, said;
    } cases[] = {
        {"font 0 Arial\n", "line 1: font takes HEIGHT"},
        {"font 10 bold\n", "line 1: font takes a face name"},
        {"font 10 angle x Arial\n", "line 1: angle takes degrees"},
        {"text 10 10\n", "line 1: text takes X Y TEXT"},
        {"page\ntext 10 10 bad \xFF byte\n", "line 2: text: a byte that is not UTF-8"},
        {"textcolor red\n", "line 1: textcolor takes #RRGGBB"},
    };
    for (const Case& c : cases) {
        ProcessResult r =
            RunKelhost(machine_.root(), {"print", kPrinter, Text("bad.kds", c.script)});
        EXPECT_EQ(r.exitCode, 2) << c.said << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    EXPECT_EQ(JobCount(), 1u);
}

TEST_F(PrintTextTest, AFormFeedEndsItsPageAndAFinalOneStartsNone) {
    struct Case {
        const char* text;
        size_t pages;
    } cases[] = {
        {"one\f", 1},     {"one\ftwo\f", 2}, {"one\f\fthree", 3},  {"\f", 1},
        {"one\f\n\n", 1}, {"one\n\n\n", 1},  {"\n\none\n\f\f", 2}, {"one\r\n\ftwo", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = Text("ff" + std::to_string(n++) + ".txt", c.text);
        ProcessResult r = RunKelhost(machine_.root(), {"print", kPrinter, file, "--json"});
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(printjob::DecodePrintedJob(machine_.root(), r, &job));
        EXPECT_EQ(pclxl_test::Pages(job.stream).size(), c.pages) << "\"" << c.text << "\"";
        EXPECT_NE(r.out.find("\"pages\": " + std::to_string(c.pages)), std::string::npos) << r.out;
    }
}

TEST_F(PrintTextTest, DocumentsWithNothingToPrintOrTooManyPagesSpoolNothing) {
    struct Case {
        std::string name, bytes, said;
    } cases[] = {
        {"empty.txt", "", "the text is empty: there is nothing to print"},
        {"mark.txt", "\xEF\xBB\xBF", "the text is empty"},
        {"blank.txt", "\n\r\n\n", "the text is empty"},
        {"empty.kds", "", "the script draws nothing"},
        {"named.kds", "# a comment\ndocument A name\n", "the script draws nothing"},
        // Counted on the printer before the job starts, not after 10000
        // pages were drawn.
        {"feeds.txt", std::string(10001, '\f'), "the document has more than 10000 pages"},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunKelhost(machine_.root(), {"print", kPrinter, Text(c.name, c.bytes)});
        EXPECT_EQ(r.exitCode, 2) << c.name << ": " << Said(r);
        EXPECT_NE(r.err.find(c.name + ": " + c.said.substr(0, 10)), std::string::npos) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    EXPECT_EQ(JobCount(), 0u);
    // 10000 pages is the limit itself (counted, not printed, here: a second
    // document puts it over).
    ProcessResult r = RunKelhost(
        machine_.root(), {"print", kPrinter, Text("limit.txt", std::string(9999, '\f') + "x"),
                          Text("one.txt", "y")});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("one.txt: the document has more than 10000 pages"), std::string::npos)
        << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

}  // namespace
