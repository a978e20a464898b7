// kelhost print with the job's own settings on the sample printer: copies,
// collation, two-sided printing, pages per sheet and print order reach the
// render plug-in through the job's DEVMODE and its numbered setting items.
// Each job is read back from the decoded stream: which document page lands
// on which sheet side, and that the job-control header, the job-information
// lines of the trailer and the stream agree with each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

using printjob::Keywords;
using printjob::kPrinter;
using printjob::PageInfoLines;
constexpr int kPages = 5;

// A document of five pages; page i draws one rectangle whose left edge,
// 100 * (i + 1), tells the page wherever it is placed.
std::string FivePages() {
    std::string text = "document Five pages\n";
    for (int i = 0; i < kPages; ++i)
        text += "page\nrectangle " + std::to_string(100 * (i + 1)) + " 1000 2000 2000\n";
    return text;
}

using Side = std::vector<int>;
using SideList = std::vector<Side>;

// The document pages on each sheet side, in stream order; an empty side is
// a blank one.
SideList Sides(const pclxl_test::Stream& stream) {
    SideList sides;
    bool open = false;
    for (const auto& op : stream.operators) {
        const std::string name = op.Name();
        if (name == "BeginPage") {
            EXPECT_FALSE(open) << "a side begun inside another";
            sides.emplace_back();
            open = true;
        } else if (name == "EndPage") {
            EXPECT_TRUE(open) << "a side ended that was not begun";
            open = false;
        } else if (name == "Rectangle") {
            EXPECT_TRUE(open) << "drawing outside a side";
            const auto* box = op.Find(0x42);
            if (!sides.empty() && box != nullptr)
                sides.back().push_back(static_cast<int>(box->value.numbers[0]) / 100 - 1);
        }
    }
    EXPECT_FALSE(open) << "the last side is not closed";
    return sides;
}

// The origins of the logical pages placed on each side.
std::vector<std::vector<std::pair<double, double>>> Origins(const pclxl_test::Stream& stream) {
    std::vector<std::vector<std::pair<double, double>>> sides;
    for (const auto& op : stream.operators) {
        const std::string name = op.Name();
        if (name == "BeginPage") {
            sides.emplace_back();
        } else if (name == "SetPageOrigin" && !sides.empty()) {
            const auto& v = op.At(0x2A).value.numbers;
            sides.back().emplace_back(v[0], v[1]);
        }
    }
    return sides;
}

class PrintSettingsTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(machine_.root() + "/docs");
        document_ = machine_.root() + "/docs/five.kds";
        std::ofstream(document_, std::ios::binary) << FivePages();
    }

    // Prints the document with `options` and decodes the job; `err` gets
    // what kelhost said on its error stream.
    void Print(const std::vector<std::string>& options, pclxl_test::Job* job,
               std::string* err = nullptr) {
        std::vector<std::string> args = {"print", kPrinter, document_, "--json"};
        args.insert(args.end(), options.begin(), options.end());
        ProcessResult r = RunKelhost(machine_.root(), args);
        if (err != nullptr) *err = r.err;
        printjob::DecodePrintedJob(machine_.root(), r, job);
    }

    struct Case {
        const char* name;
        std::vector<std::string> options;
        SideList sides;
        const char* duplex;      // header DUPLEX
        const char* binding;     // header BINDING
        const char* duplexType;  // trailer DUPLEXTYPE, and each page entry
        const char* jobCopies;
        const char* pageCopies;
        const char* nup;
        const char* pageOrder;
    };
    // Prints with the case's options: the sides and the job-control lines
    // agree with it.
    void ExpectSides(const Case& c) {
        SCOPED_TRACE(c.name);
        pclxl_test::Job job;
        std::string err;
        ASSERT_NO_FATAL_FAILURE(Print(c.options, &job, &err));
        EXPECT_EQ(Sides(job.stream), c.sides);

        const auto header = Keywords(job.LeadingLines(), "@PJL SET ");
        const auto trailer = Keywords(job.TrailingLines(), "@PJL COMMENT ZQJOBINFO ");
        EXPECT_EQ(header.count("DUPLEX") ? header.at("DUPLEX") : "", c.duplex);
        EXPECT_EQ(header.count("BINDING") ? header.at("BINDING") : "", c.binding);
        EXPECT_EQ(trailer.count("DUPLEXTYPE") ? trailer.at("DUPLEXTYPE") : "", c.duplexType);
        EXPECT_EQ(trailer.count("JOBCOPIES") ? trailer.at("JOBCOPIES") : "", c.jobCopies);
        EXPECT_EQ(trailer.count("PAGECOPIES") ? trailer.at("PAGECOPIES") : "", c.pageCopies);
        EXPECT_EQ(trailer.count("NUP") ? trailer.at("NUP") : "", c.nup);
        EXPECT_EQ(trailer.count("PAGEORDER") ? trailer.at("PAGEORDER") : "", c.pageOrder);
        EXPECT_EQ(trailer.count("LOGICALPAGES") ? trailer.at("LOGICALPAGES") : "",
                  std::to_string(kPages));
        // One page entry for each printed side, each naming the job's
        // two-sidedness.
        const std::vector<std::string> entries = PageInfoLines(job);
        size_t printed = 0, drawn = 0;
        for (const Side& side : c.sides) printed += side.empty() ? 0 : 1;
        for (const std::string& entry : entries) {
            drawn += entry.find(":MODE[EMPTY]") == std::string::npos ? 1 : 0;
            EXPECT_NE(entry.find(std::string(":DUPLEX[") + c.duplexType + "]"), std::string::npos)
                << entry;
        }
        EXPECT_EQ(drawn, printed);
        // Whatever makes the copies, kelhost finds them in the job.
        EXPECT_EQ(err.find("note:"), std::string::npos) << err;
    }

    std::string document_;
};

TEST_F(PrintSettingsTest, JobSettingsGiveTheSidesAndTheJobControlLinesAgree) {
    // The sample site prints on both sides unless told otherwise.
    const Case cases[] = {
        {"site default: two-sided, long edge",
         {},
         {{0}, {1}, {2}, {3}, {4}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "1",
         "1",
         "1TON"},
        {"one-sided",
         {"--set", "Duplex=None"},
         {{0}, {1}, {2}, {3}, {4}},
         "OFF",
         "LONGEDGE",
         "SIMPLEX",
         "1",
         "1",
         "1",
         "1TON"},
        {"short edge",
         {"--set", "Duplex=DuplexShortEdge"},
         {{0}, {1}, {2}, {3}, {4}},
         "ON",
         "SHORTEDGE",
         "TUMBLE",
         "1",
         "1",
         "1",
         "1TON"},
        // The driver makes collated copies itself; with an odd page count
        // each copy ends with a blank back, so the next starts on a sheet of
        // its own.
        {"collated copies, two-sided",
         {"--copies", "2"},
         {{0}, {1}, {2}, {3}, {4}, {}, {0}, {1}, {2}, {3}, {4}, {}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "1",
         "1",
         "1TON"},
        // A third copy too starts on a sheet of its own.
        {"three collated copies, two-sided",
         {"--copies", "3"},
         {{0}, {1}, {2}, {3}, {4}, {}, {0}, {1}, {2}, {3}, {4}, {}, {0}, {1}, {2}, {3}, {4}, {}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "1",
         "1",
         "1TON"},
        {"collated copies, one-sided",
         {"--copies", "2", "--set", "Duplex=None"},
         {{0}, {1}, {2}, {3}, {4}, {0}, {1}, {2}, {3}, {4}},
         "OFF",
         "LONGEDGE",
         "SIMPLEX",
         "1",
         "1",
         "1",
         "1TON"},
        // Without collation the printer makes the copies of each page.
        {"uncollated copies",
         {"--copies", "3", "--set", "Collate=Off"},
         {{0}, {1}, {2}, {3}, {4}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "3",
         "1",
         "1TON"},
        {"2 pages per sheet",
         {"--set", "Duplex=None", "--set", "MultipleUp=2Up"},
         {{0, 1}, {2, 3}, {4}},
         "OFF",
         "LONGEDGE",
         "SIMPLEX",
         "1",
         "1",
         "2",
         "1TON"},
        {"4 pages per sheet, two-sided",
         {"--set", "MultipleUp=4Up"},
         {{0, 1, 2, 3}, {4}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "1",
         "4",
         "1TON"},
        {"last page first, one-sided",
         {"--set", "Duplex=None", "--set", "PageOrder=BackToFront"},
         {{4}, {3}, {2}, {1}, {0}},
         "OFF",
         "LONGEDGE",
         "SIMPLEX",
         "1",
         "1",
         "1",
         "NTO1"},
        // The last sheet's blank back comes out first: each sheet keeps the
        // two pages it has when printed first page first.
        {"last page first, two-sided",
         {"--set", "PageOrder=BackToFront"},
         {{}, {4}, {3}, {2}, {1}, {0}},
         "ON",
         "LONGEDGE",
         "DUPLEX",
         "1",
         "1",
         "1",
         "NTO1"},
    };
    for (const Case& c : cases) ExpectSides(c);
}

TEST_F(PrintSettingsTest, PageOrderOnTheSheetFollowsImageOrder) {
    // Four pages per sheet: across the rows from the left, or from the
    // right.
    for (const char* order : {"Regular_Horz", "Converse_Horz"}) {
        SCOPED_TRACE(order);
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print({"--set", "Duplex=None", "--set", "MultipleUp=4Up", "--set",
                                       std::string("ImageOrder=") + order},
                                      &job));
        const auto origins = Origins(job.stream);
        ASSERT_EQ(origins.size(), 2u);
        ASSERT_EQ(origins[0].size(), 4u);
        const auto& first = origins[0];
        // Pages 0 and 1 share a row, as do pages 2 and 3, below them.
        EXPECT_NEAR(first[0].second, first[1].second, 1.0);
        EXPECT_NEAR(first[2].second, first[3].second, 1.0);
        EXPECT_LT(first[0].second, first[2].second);
        if (std::string(order) == "Regular_Horz")
            EXPECT_LT(first[0].first, first[1].first);
        else
            EXPECT_GT(first[0].first, first[1].first);
    }
}

TEST_F(PrintSettingsTest, ColourModeReachesTheHeaderTheTrailerAndEachPage) {
    // A black page, then a red one.
    document_ = machine_.root() + "/docs/colours.kds";
    std::ofstream(document_, std::ios::binary)
        << "document Colours\npage\nrectangle 100 1000 2000 2000\n"
           "page\nbrush solid #C00000\nrectangle 200 1000 2000 2000\n";
    struct Case {
        const char* option;
        const char* renderMode;  // header RENDERMODE
        const char* colorMode;   // trailer COLORMODE
        std::vector<std::string> pageComments;
    } cases[] = {
        // Automatic: each page is announced by what it holds.
        {"OutputColor=Auto", "COLOR", "COLOR", {"ZQPC=01", "ZQPC=03"}},
        {"OutputColor=Gray", "GRAYSCALE", "GRAYSCALE", {"ZQPC=01", "ZQPC=01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print({"--set", c.option}, &job));
        const auto header = Keywords(job.LeadingLines(), "@PJL SET ");
        const auto trailer = Keywords(job.TrailingLines(), "@PJL COMMENT ZQJOBINFO ");
        EXPECT_EQ(header.count("RENDERMODE") ? header.at("RENDERMODE") : "", c.renderMode);
        EXPECT_EQ(trailer.count("COLORMODE") ? trailer.at("COLORMODE") : "", c.colorMode);
        std::vector<std::string> comments;
        for (const auto& op : job.stream.operators) {
            const auto* data = op.Name() == "Comment" ? op.Find(0x81) : nullptr;
            if (data != nullptr && data->value.Text().rfind("ZQPC=", 0) == 0)
                comments.push_back(data->value.Text());
        }
        EXPECT_EQ(comments, c.pageComments);
    }
}

// A setting changed by another process between two prints reaches the
// next print at once, and changed back, the one after it: nothing a print
// reads of the machine is served from what an earlier process saw.
TEST_F(PrintSettingsTest, ASettingChangedBetweenPrintsByAnotherProcessReachesTheNextJob) {
    for (const auto& [option, renderMode] :
         {std::pair{"OutputColor=Gray", "GRAYSCALE"}, std::pair{"OutputColor=Auto", "COLOR"},
          std::pair{"OutputColor=Gray", "GRAYSCALE"}}) {
        SCOPED_TRACE(option);
        const ProcessResult set = RunKelhost(machine_.root(), {"set", kPrinter, option});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print({}, &job));
        const auto header = Keywords(job.LeadingLines(), "@PJL SET ");
        EXPECT_EQ(header.count("RENDERMODE") ? header.at("RENDERMODE") : "", renderMode);
    }
}

// The first page's origin on its sheet and the clip the page is drawn in
// (the last one sent; none when the page needed none).
struct Placed {
    std::pair<double, double> origin{-1e9, -1e9};
    std::vector<double> clip;
};
Placed FirstPagePlaced(const pclxl_test::Stream& stream) {
    Placed placed;
    bool origin = false;
    for (const auto& op : stream.operators) {
        const std::string name = op.Name();
        if (name == "EndPage") break;
        if (name == "SetPageOrigin" && !origin) {
            const auto& v = op.At(0x2A).value.numbers;
            placed.origin = {v[0], v[1]};
            origin = true;
        } else if (name == "SetClipRectangle" && op.Find(0x42) != nullptr) {
            placed.clip = op.At(0x42).value.numbers;
        }
    }
    return placed;
}

TEST_F(PrintSettingsTest, ThePrintPositionShiftMovesThePageUpForAPositiveUpDownShift) {
    // 10 mm to the right and 5 mm up or down at 600 dots an inch: 236 and
    // 118 dots from where the page lies unshifted.  A positive shift moves
    // the page up, towards its own top edge, in either orientation: on a
    // landscape page, whose top lies along the sheet's left edge, up is to
    // the sheet's left and right is up the sheet.
    const struct {
        const char* orientation;
        const char* upDown;
        double dx, dy;  // in the stream's sheet coordinates (y downwards)
    } cases[] = {
        {"Portrait", "50", 236, -118},
        {"Portrait", "-50", 236, 118},
        {"Landscape", "50", -118, -236},
        {"Landscape", "-50", 118, -236},
    };
    std::map<std::string, std::pair<double, double>> unshifted;
    for (const char* orientation : {"Portrait", "Landscape"}) {
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print({"--set", std::string("Orientation=") + orientation}, &job));
        unshifted[orientation] = FirstPagePlaced(job.stream).origin;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + c.upDown);
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print(
            {"--set", std::string("Orientation=") + c.orientation, "--set", "PrintPosition=Adjust",
             "--set", "LeftRightShift=100", "--set", std::string("UpDownShift=") + c.upDown},
            &job));
        const auto origin = FirstPagePlaced(job.stream).origin;
        const auto base = unshifted[c.orientation];
        EXPECT_NEAR(origin.first - base.first, c.dx, 1.0);
        EXPECT_NEAR(origin.second - base.second, c.dy, 1.0);
    }
}

TEST_F(PrintSettingsTest, UserMarginsPlaceThePageInsideThemAndClipIt) {
    // A page drawn past every edge of the area it is given.
    document_ = machine_.root() + "/docs/wide.kds";
    std::ofstream(document_, std::ios::binary) << "page\nrectangle 100 100 9000 12000\n";
    // Entry 1 names A4: 20 mm left, 30 right, 40 top, 50 bottom; other
    // sizes get 10 mm all round.  Dots at 600 an inch.  The margins are
    // kept for the printer's user, not in the job's DEVMODE.
    auto setMargins = [this](const char* specify) {
        const ProcessResult r = RunKelhost(
            machine_.root(),
            {"set", kPrinter, specify, "MarginsEntry1_PaperSize=A4", "MarginsEntry1_Left=200",
             "MarginsEntry1_Right=300", "MarginsEntry1_Top=400", "MarginsEntry1_Bottom=500",
             "Margins_Left=100", "Margins_Right=100", "Margins_Top=100", "Margins_Bottom=100"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    };
    // Switched off, the margins leave the page where the paper's own
    // margins put it on a printer that never had any.
    pclxl_test::Job plain, off;
    ASSERT_NO_FATAL_FAILURE(Print({"--set", "PaperSize=A4"}, &plain));
    ASSERT_NO_FATAL_FAILURE(setMargins("SpecifyMargins=Off"));
    ASSERT_NO_FATAL_FAILURE(Print({"--set", "PaperSize=A4"}, &off));
    ASSERT_NO_FATAL_FAILURE(setMargins("SpecifyMargins=On"));
    const struct {
        std::vector<std::string> options;
        double x, y;           // the page's corner on the sheet
        double width, height;  // the clip: the area inside the margins
    } cases[] = {
        // A4 portrait: its entry's margins; 160 by 207 mm are left.
        {{"--set", "PaperSize=A4"}, 472, 944, 3780, 4890},
        // A4 landscape: the margins stay on the paper's edges, so the
        // page's corner, at the sheet's lower left, lies 20 mm from its
        // left edge and 50 mm from its bottom, and the page is 207 mm wide.
        {{"--set", "PaperSize=A4", "--set", "Orientation=Landscape"}, 472, 7016 - 1181, 4890, 3780},
        // A5 has no entry: the margins of other sizes, 128 by 190 mm left.
        {{"--set", "PaperSize=A5"}, 236, 236, 3024, 4488},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        pclxl_test::Job job;
        ASSERT_NO_FATAL_FAILURE(Print(c.options, &job));
        const Placed placed = FirstPagePlaced(job.stream);
        EXPECT_NEAR(placed.origin.first, c.x, 2.0);
        EXPECT_NEAR(placed.origin.second, c.y, 2.0);
        ASSERT_EQ(placed.clip.size(), 4u);
        EXPECT_NEAR(placed.clip[2] - placed.clip[0], c.width, 2.0);
        EXPECT_NEAR(placed.clip[3] - placed.clip[1], c.height, 2.0);
    }
    EXPECT_EQ(FirstPagePlaced(off.stream).origin, FirstPagePlaced(plain.stream).origin);
    EXPECT_EQ(FirstPagePlaced(off.stream).clip, FirstPagePlaced(plain.stream).clip);
    // Margins that leave no page (400 mm across an A4 sheet) are not the
    // job's: the page and the area the application is given stay the
    // paper's own, never an empty area or one the page does not match.
    const ProcessResult r = RunKelhost(
        machine_.root(), {"set", kPrinter, "MarginsEntry1_Left=2000", "MarginsEntry1_Right=2000"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job tooWide;
    ASSERT_NO_FATAL_FAILURE(Print({"--set", "PaperSize=A4"}, &tooWide));
    EXPECT_EQ(FirstPagePlaced(tooWide.stream).origin, FirstPagePlaced(plain.stream).origin);
    EXPECT_EQ(FirstPagePlaced(tooWide.stream).clip, FirstPagePlaced(plain.stream).clip);
}

TEST_F(PrintSettingsTest, SettingsTheJobCannotTakeAreRefusedAndNothingPrints) {
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        // The cover page is kept per user of the printer: one job cannot
        // have its own, and dropping it silently would print something else.
        {{"--set", "CoverPage=Front"}, "CoverPage is kept outside the job's DEVMODE"},
        // The copies keep the printer's own limit.
        {{"--copies", "1000"}, "\"1000\" is above its \"*MaxValue: 999\""},
        // An installable option describes the printer: one job saying the
        // duplex unit is missing would go one-sided.
        {{"--set", "DuplexOption=False"},
         "DuplexOption is a property of the printer (an installable option, kept for the "
         "printer, not in the job's DEVMODE), so it cannot be set for one job; change it with "
         "kelhost set; nothing was printed"},
        {{"--set", "DocumentOwner=bob"}, "DocumentOwner is kept outside the job's DEVMODE"},
        {{"--set", "Copies=2", "--set", "Copies=3"},
         "feature Copies is named twice on the command line; give each feature once; nothing "
         "was printed"},
        {{"--set", "MediaType=Thick"}, "has no option Thick; its options are Plain, Recycled"},
        // The copy's place is checked before a job is made.
        {{"-o", "/tmp"}, "-o /tmp: is a folder, not a file; nothing was printed"},
        {{"-o", "/nonexistent-folder/job.pxl"},
         "its folder /nonexistent-folder does not exist; nothing was printed"},
        // A face the machine does not have would print in another one.
        {{"--font", "Nofont,10"}, "neither the printer nor the machine has the face \"Nofont\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"print", kPrinter, document_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = RunKelhost(machine_.root(), args);
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
        ProcessResult jobs = RunKelhost(machine_.root(), {"jobs", kPrinter, "--json"});
        ASSERT_EQ(jobs.exitCode, 0) << Said(jobs);
        EXPECT_EQ(std::count(jobs.out.begin(), jobs.out.end(), '{'), 1) << "a job was left";
    }
}

// A copy that fails once the job is made (a full disk) says so, and that
// the job stays in the spooler, where it is.
TEST_F(PrintSettingsTest, ACopyThatFailsLaterSaysTheJobStaysSpooled) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ProcessResult r =
        RunKelhost(machine_.root(), {"print", kPrinter, document_, "-o", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("cannot write /dev/full: "), std::string::npos) << Said(r);
    EXPECT_NE(
        r.err.find("; the job stays spooled as job 1 (C:\\Windows\\System32\\spool\\PRINTERS\\"),
        std::string::npos)
        << Said(r);
    ProcessResult jobs = RunKelhost(machine_.root(), {"jobs", kPrinter, "--json"});
    ASSERT_EQ(jobs.exitCode, 0) << Said(jobs);
    EXPECT_NE(jobs.out.find("\"id\": 1, \"status\": \"printed\""), std::string::npos) << Said(jobs);
}

}  // namespace
