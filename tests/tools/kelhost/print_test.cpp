// kelhost print, jobs and pxl dump on the sample printer: documents go the
// whole road (drawing script, device context, graphics engine, rendering
// core driver, render plug-in, spooler) and the job is read back with the
// PCL XL reader, part by part and operator by operator.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t Count(const pclxl_test::Stream& stream, const std::string& name, size_t from = 0,
             size_t to = std::string::npos) {
    size_t n = 0;
    for (size_t i = from; i < stream.operators.size() && i <= to; ++i)
        if (stream.operators[i].Name() == name) ++n;
    return n;
}

class PrintCommandTest : public SamplePrinterTest {
  protected:
    std::string Script(const std::string& name, const std::string& text) const {
        return Document(name, text);
    }
    // Prints and decodes the only job; fails the test on any error.
    void PrintAndDecode(const std::vector<std::string>& files, pclxl_test::Job* job,
                        const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"print", kPrinter};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--json");
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("\"job\": ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const int id = std::stoi(r.out.substr(at + 7));
        const std::string bytes = ReadFile(SpoolFile(id));
        ASSERT_FALSE(bytes.empty());
        std::string error;
        ASSERT_TRUE(pclxl_test::DecodeJob(bytes, job, &error)) << error;
    }
    size_t JobCount() const { return ListedJobCount(machine_.root(), kPrinter); }
};

TEST_F(PrintCommandTest, SampleDocumentMakesAWholeJobInOrder) {
    const std::string sample = std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds";
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(PrintAndDecode({sample}, &job));

    // Job-control header of the framework's maker, ending in the language
    // switch.
    const std::vector<pclxl_test::Job::TextLine> head = job.LeadingTextLines();
    ASSERT_FALSE(head.empty());
    EXPECT_TRUE(head.front().universalExit);
    EXPECT_EQ(head.front().text.rfind("@PJL", 0), 0u);
    EXPECT_EQ(head.back().text, "@PJL ENTER LANGUAGE=PCLXL");
    // The stream header line.
    EXPECT_EQ(job.stream.header.rfind(") HP-PCL XL;2;1;ZQRVN2-", 0), 0u) << job.stream.header;

    // Session, pages, session end.
    const auto& ops = job.stream.operators;
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[0].Name(), "BeginSession");
    EXPECT_EQ(ops[1].Name(), "OpenDataSource");
    EXPECT_EQ(ops[ops.size() - 2].Name(), "CloseDataSource");
    EXPECT_EQ(ops.back().Name(), "EndSession");
    const std::vector<pclxl_test::PageSpan> pages = pclxl_test::Pages(job.stream);
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) {
        ASSERT_NE(page.end, std::string::npos) << "a page is never closed";
        // The page comments go right before each page begin.
        ASSERT_GE(page.begin, 2u);
        EXPECT_EQ(ops[page.begin - 2].At(0x81).value.Text().rfind("ZQPC=", 0), 0u);
        EXPECT_EQ(ops[page.begin - 1].At(0x81).value.Text().rfind("ZQDD=", 0), 0u);
        EXPECT_GT(Count(job.stream, "PaintPath", page.begin, page.end) +
                      Count(job.stream, "Rectangle", page.begin, page.end),
                  0u);
    }
    EXPECT_EQ(Count(job.stream, "BeginPage"), Count(job.stream, "EndPage"));
    // The clipped drawing of page 2 and the pattern of page 3.
    EXPECT_GT(Count(job.stream, "SetClipRectangle", pages[1].begin, pages[1].end), 0u);
    EXPECT_GT(Count(job.stream, "SetClipReplace", pages[1].begin, pages[1].end), 0u);
    EXPECT_GT(Count(job.stream, "BeginRastPattern", pages[2].begin, pages[2].end), 0u);

    // Universal exit, job-information lines, job end.
    const std::vector<pclxl_test::Job::TextLine> tail = job.TrailingTextLines();
    ASSERT_GE(tail.size(), 2u);
    EXPECT_TRUE(tail.front().universalExit);
    size_t info = 0;
    for (const auto& line : tail)
        if (line.text.rfind("@PJL COMMENT ZQJOBINFO ", 0) == 0) ++info;
    EXPECT_GT(info, 0u);
    EXPECT_EQ(tail.back().text, "@PJL EOJ");
    EXPECT_EQ(JobCount(), 1u);
}

TEST_F(PrintCommandTest, EverySampleDocumentPrintsAndDecodes) {
    for (const auto& entry :
         fs::directory_iterator(std::string(KEL_SOURCE_DIR) + "/samples/documents")) {
        if (entry.path().extension() != ".kds") continue;
        SCOPED_TRACE(entry.path().filename().string());
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(PrintAndDecode({entry.path().string()}, &job));
        const auto pages = pclxl_test::Pages(job.stream);
        EXPECT_FALSE(pages.empty());
        for (const auto& page : pages) EXPECT_NE(page.end, std::string::npos);
    }
}

TEST_F(PrintCommandTest, AGeometricPenFollowsTheWorldTransform) {
    const std::string file = Script("geo.kds",
                                    "page\ntransform 2 0 0 2 0 0\npen 10 #000000 geometric\n"
                                    "polyline 100 100 800 400 1500 100\n");
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(PrintAndDecode({file}, &job));
    const auto& ops = job.stream.operators;
    size_t paint = 0;
    for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].Name() == "PaintPath") paint = i;
    ASSERT_GT(paint, 0u);
    // The placement is scaled by the world just for the paint, and put back.
    auto scaleBefore = [&](size_t at) -> double {
        for (size_t i = at; i-- > 0;)
            if (ops[i].Name() == "SetPageScale") return ops[i].attributes[0].value.numbers[0];
        return 0;
    };
    EXPECT_EQ(scaleBefore(paint), 2.0);
    size_t after = paint + 1;
    while (after < ops.size() && ops[after].Name() != "SetPageScale") ++after;
    ASSERT_LT(after, ops.size());
    EXPECT_EQ(ops[after].attributes[0].value.numbers[0], 1.0);
}

TEST_F(PrintCommandTest, SamePenAndBrushGoOutOnce) {
    // Both colours in one colour space: a change of colour space makes the
    // printer take pen and brush again.
    std::string text = "pen 5 #102030\nbrush solid #C0A080\n";
    for (int i = 0; i < 40; ++i) {
        const int x = 100 + 100 * (i % 10), y = 100 + 300 * (i / 10);
        text += "rectangle " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(x + 80) + " " + std::to_string(y + 200) + "\n";
    }
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(PrintAndDecode({Script("many.kds", text)}, &job));
    const auto pages = pclxl_test::Pages(job.stream);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Count(job.stream, "Rectangle", pages[0].begin, pages[0].end), 40u);
    EXPECT_EQ(Count(job.stream, "SetPenSource", pages[0].begin, pages[0].end), 1u);
    EXPECT_EQ(Count(job.stream, "SetBrushSource", pages[0].begin, pages[0].end), 1u);
    EXPECT_EQ(Count(job.stream, "SetPenWidth", pages[0].begin, pages[0].end), 1u);
}

TEST_F(PrintCommandTest, DocumentWithoutPagesWritesNothing) {
    // No page would be started: the document is refused before any job is
    // made, rather than spooled as a job of nothing listed as printed.
    ProcessResult r = Kelhost({"print", kPrinter, Script("empty.kds", "# nothing\n"), "--json"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("empty.kds: the script draws nothing"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

TEST_F(PrintCommandTest, PagesOfSeveralFilesFormOneDocument) {
    const std::string a = Script("a.kds", "page\nline 0 0 100 100\npage\n");
    const std::string b = Script("b.kds", "ellipse 10 10 200 300\n");
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(PrintAndDecode({a, b}, &job));
    const auto pages = pclxl_test::Pages(job.stream);
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) EXPECT_NE(page.end, std::string::npos);
}

TEST_F(PrintCommandTest, BadInputNamesTheLineAndLeavesNoJob) {
    const std::string lying = docs_ + "/lying.bmp";
    {
        // A header that promises 64 by 64 pixels of 24 bits over 10 bytes.
        std::string bmp = "BM";
        bmp.resize(64, '\0');
        auto put32 = [&](size_t at, unsigned v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put32(10, 54);
        put32(14, 40);
        put32(18, 64);
        put32(22, 64);
        bmp[26] = 1;
        bmp[28] = 24;
        WriteFile(lying, bmp);
    }
    {
        // 8192 by 8192 pixels of one bit, 64 Mi pixels a draw.
        std::string bmp = "BM";
        bmp.resize(62, '\0');
        auto put32 = [&](size_t at, unsigned v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put32(10, 62);
        put32(14, 40);
        put32(18, 8192);
        put32(22, 8192);
        bmp[26] = 1;
        bmp[28] = 1;
        put32(46, 2);
        bmp.resize(62 + 1024 * 8192, '\0');
        WriteFile(docs_ + "/wide.bmp", bmp);
    }
    const std::string huge = docs_ + "/huge.kds";
    {
        std::ofstream out(huge, std::ios::binary);
        out << "page\n";
    }
    fs::resize_file(huge, 100u << 20);
    struct Case {
        std::string what;
        std::string file;  // a path, or script text when `text`
        bool text;
        std::string said;
        int exit;
    } cases[] = {
        {"missing file", docs_ + "/nowhere.kds", false, "cannot open the script", 2},
        {"unknown call", "page\nline 0 0 10 10\nspiral 1 2\n", true, "line 3: unknown drawing call",
         2},
        {"coordinate out of range", "rectangle 0 0 100001 5\n", true,
         "line 1: \"100001\" is not a coordinate", 2},
        {"not a number", "line 0 0 ten 5\n", true, "line 1: \"ten\"", 2},
        {"pen too wide", "pen 5000 #000000\n", true, "line 1: \"5000\" is not a pen width", 2},
        {"bad colour", "brush hatch cross #12345\n", true, "line 1: \"#12345\" is not a colour", 2},
        {"odd point list", "polyline 0 0 10 10 20\n", true, "line 1: polyline takes X Y pairs", 2},
        {"path never ended", "beginpath\nmoveto 0 0\nlineto 5 5\n", true,
         "line 3: the script "
         "ends inside a path",
         2},
        {"restore without save", "restore\n", true, "line 1: restore without save", 2},
        {"huge script", huge, false, "larger than 8 MiB", 2},
        {"lying bitmap", "page\nbitmap lying.bmp 0 0\n", true,
         "line 2: lying.bmp: bitmap header promises more bytes", 2},
        // A colour profile is none of the kinds print takes, and is said to
        // be so; a text file of any other name is read as a script.
        {"no document", std::string(KEL_SOURCE_DIR) + "/samples/documents/linear.icm", false,
         "is no document kelhost print takes: it prints drawing scripts (.kds), text documents "
         "(.txt) and images (.png, .jpg, .jpeg, .bmp)",
         2},
        {"script of another name", Script("page.draw", "page\nspiral 1\n"), false,
         "page.draw: line 2: unknown drawing call", 2},
        // Every draw sends the bitmap again: the third passes the sum.
        {"bitmaps past their sum",
         "page\nbitmap wide.bmp 0 0 10 10\nbitmap wide.bmp 0 0 10 10\nbitmap wide.bmp 0 0 10 10\n",
         true, "line 4: the bitmaps drawn come to more than 128 Mi pixels in all", 2},
    };
    for (const Case& c : cases) {
        const std::string file = c.text ? Script("case.kds", c.file) : c.file;
        ProcessResult r = Kelhost({"print", kPrinter, file});
        EXPECT_EQ(r.exitCode, c.exit) << c.what << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << Said(r);
        EXPECT_EQ(JobCount(), 0u) << c.what;
    }
}

TEST_F(PrintCommandTest, CallThePrinterRefusesAbortsTheJob) {
    // A bitmap stretched wider than an image of the job can be is refused
    // by the plug-in: the call fails, and the job that had begun leaves the
    // spooler.
    const std::string sample = std::string(KEL_SOURCE_DIR) + "/samples/documents/checker.bmp";
    fs::copy_file(sample, docs_ + "/checker.bmp");
    const std::string file =
        Script("bitmap.kds", "page\nline 0 0 50 50\nbitmap checker.bmp 10 10 65536 20\n");
    ProcessResult r = Kelhost({"print", kPrinter, file});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("line 3: bitmap failed"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("the job was removed"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

TEST_F(PrintCommandTest, SettingsForOneJobOnly) {
    const std::string file = Script("set.kds", "page\nline 0 0 50 50\n");
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(PrintAndDecode({file}, &job, {"--set", "Duplex=DuplexShortEdge"}));
    // The job's header carries the setting ...
    EXPECT_NE(job.leadingText.find("@PJL SET DUPLEX=ON"), std::string::npos) << job.leadingText;
    // ... and the printer's kept settings do not.
    ProcessResult settings = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(settings.exitCode, 0) << Said(settings);
    EXPECT_NE(settings.out.find("\"keyword\": \"Duplex\", \"model\": \"plugin\", \"option\": "
                                "\"DuplexLongEdge\""),
              std::string::npos);
    // A setting the printer does not have, or a bad copy count, prints
    // nothing.
    EXPECT_EQ(Kelhost({"print", kPrinter, file, "--set", "NoSuch=Thing"}).exitCode, 2);
    EXPECT_EQ(Kelhost({"print", kPrinter, file, "--copies", "0"}).exitCode, 2);
    EXPECT_EQ(JobCount(), 1u);
}

TEST_F(PrintCommandTest, JobsListsThePrintedJobs) {
    const std::string file = Script("one.kds", "page\nline 0 0 50 50\n");
    ASSERT_EQ(Kelhost({"print", kPrinter, file}).exitCode, 0);
    ASSERT_EQ(Kelhost({"print", kPrinter, file}).exitCode, 0);
    ProcessResult r = Kelhost({"jobs", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("00001.SPL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("00002.SPL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("printed"), std::string::npos) << r.out;
    EXPECT_EQ(Kelhost({"jobs", "No Such Printer"}).exitCode, 1);
}

TEST_F(PrintCommandTest, DumpListsOperatorsAndRefusesDamage) {
    const std::string file = Script("dump.kds", "page\nrectangle 10 10 500 500\npage\n");
    const std::string out = docs_ + "/job.prn";
    ProcessResult printed = Kelhost({"print", kPrinter, file, "-o", out});
    ASSERT_EQ(printed.exitCode, 0) << Said(printed);

    ProcessResult all = Kelhost({"pxl", "dump", out});
    ASSERT_EQ(all.exitCode, 0) << Said(all);
    EXPECT_NE(all.out.find("text: <ESC>%-12345X@PJL"), std::string::npos);
    EXPECT_NE(all.out.find("stream: ) HP-PCL XL"), std::string::npos);
    EXPECT_NE(all.out.find(" BeginSession "), std::string::npos);
    EXPECT_NE(all.out.find(" Rectangle BoundingBox=(10,10,"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("text: @PJL EOJ"), std::string::npos);

    ProcessResult first = Kelhost({"pxl", "dump", out, "--page", "1"});
    ASSERT_EQ(first.exitCode, 0) << Said(first);
    EXPECT_NE(first.out.find(" BeginPage "), std::string::npos);
    EXPECT_EQ(first.out.find("BeginSession"), std::string::npos);
    EXPECT_NE(first.out.rfind(" EndPage"), std::string::npos);
    EXPECT_EQ(Kelhost({"pxl", "dump", out, "--page", "3"}).exitCode, 1);

    // A stream cut inside an operator's data, and one with a foreign byte.
    const std::string bytes = ReadFile(out);
    const size_t stream = bytes.find(") HP-PCL XL");
    ASSERT_NE(stream, std::string::npos);
    const size_t line = bytes.find('\n', stream);
    const std::string cut = docs_ + "/cut.prn";
    WriteFile(cut, bytes.substr(0, line + 3));
    ProcessResult damaged = Kelhost({"pxl", "dump", cut});
    EXPECT_EQ(damaged.exitCode, 2) << Said(damaged);
    EXPECT_NE(damaged.err.find("offset "), std::string::npos) << Said(damaged);
    std::string foreign = bytes;
    foreign[line + 1] = '\x03';
    WriteFile(cut, foreign);
    damaged = Kelhost({"pxl", "dump", cut});
    EXPECT_EQ(damaged.exitCode, 2) << Said(damaged);
    EXPECT_NE(damaged.err.find("offset " + std::to_string(line + 1) + ": unknown byte"),
              std::string::npos)
        << Said(damaged);
    EXPECT_EQ(Kelhost({"pxl", "dump", docs_ + "/none.prn"}).exitCode, 2);

    // The wrong file (the drawing script instead of its job) is no job, and
    // nothing is listed as if it were; a job of job-control text alone is.
    damaged = Kelhost({"pxl", "dump", file});
    EXPECT_EQ(damaged.exitCode, 2) << Said(damaged);
    EXPECT_EQ(damaged.out, "") << Said(damaged);
    EXPECT_NE(damaged.err.find(file + " is no print job: it holds neither a universal exit"),
              std::string::npos)
        << Said(damaged);
    WriteFile(cut, bytes.substr(0, stream));
    ProcessResult text = Kelhost({"pxl", "dump", cut});
    EXPECT_EQ(text.exitCode, 0) << Said(text);
    EXPECT_NE(text.out.find("text: <ESC>%-12345X@PJL"), std::string::npos) << Said(text);
}

}  // namespace
