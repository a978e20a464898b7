// Jobs from start to end through the page and sheet state machine, written
// into a spooler job and read back with the PCL XL job decoder: the
// job-control header, the stream header line, the session, the pages with
// their comments, the session end, the universal exit, the job-information
// lines and the end of the job.

#include "job_fixture.h"
#include "render/frontend/doc_info.h"

namespace {

TEST_F(JobControlTest, ThreePageJobIsFramedInOrder) {
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();

    // The job-control header, then the stream header line.
    const auto leading = job.LeadingLines();
    ASSERT_FALSE(leading.empty());
    EXPECT_EQ(bytes_.rfind("\x1B%-12345X@PJL JOB\n", 0), 0u);
    EXPECT_EQ(leading.back(), "@PJL ENTER LANGUAGE=PCLXL");
    EXPECT_EQ(job.stream.header,
              ") HP-PCL XL;2;1;ZQRVN2-1.0.0,WINNT-" +
                  job.stream.header.substr(job.stream.header.find("WINNT-") + 6));
    EXPECT_NE(job.stream.header.find(",RVN2DRV-6.6.7.1"), std::string::npos);

    const std::vector<std::string> outline = Outline(job.stream);
    std::vector<std::string> expected = {"BeginSession", "OpenDataSource"};
    // Each page is placed anew: the printer starts every page with its
    // default state.
    for (int i = 0; i < 3; ++i)
        for (const char* name : {"ZQPC=03", "ZQDD=01", "BeginPage", "SetPageRotation",
                                 "SetPageDefaultCTM", "SetPageOrigin", "SetPageScale",
                                 "SetPageRotation", "ZQSR=00", "Rectangle", "EndPage"})
            expected.push_back(name);
    expected.push_back("CloseDataSource");
    expected.push_back("EndSession");
    EXPECT_EQ(outline, expected);

    const auto comments = Comments(job.stream);
    EXPECT_EQ(Count(comments, "ms]StartPage\""), 3u);
    EXPECT_EQ(Count(comments, "ms]EndPage of Logical\""), 3u);
    EXPECT_EQ(Count(comments, "ms]EndPage of Physical\""), 3u);
    EXPECT_EQ(Count(comments, "ms][PF06060701][DRV-x64]\""), 1u);
    EXPECT_EQ(Count(comments, "ms]EndJob\""), 1u);
    EXPECT_EQ(Count(comments, "ZQPT=01"), 0u);

    // After the universal exit: the job-information lines, then the end.
    EXPECT_EQ(job.trailingText.rfind("\x1B%-12345X@PJL COMMENT ZQJOBINFO VERSION=1.3.0\n", 0), 0u);
    const auto trailing = job.TrailingLines();
    ASSERT_FALSE(trailing.empty());
    EXPECT_EQ(trailing.back(), "@PJL EOJ");
    EXPECT_EQ(bytes_.substr(bytes_.size() - 9), "@PJL EOJ\n");
    const std::string info = job.trailingText;
    for (const char* line :
         {"ZQJOBINFO BEGIN\n", "PDLTYPE=PDL[PCLXL]:VERSION[1.0.0]\n", "JOBTYPE=PRINT\n",
          "JOBCOPIES=1\n", "PAGECOPIES=1\n", "DUPLEXTYPE=SIMPLEX\n", "COLORMODE=COLOR\n", "NUP=1\n",
          "PHYSICALPAGES=3\n", "LOGICALPAGES=3\n", "ESTIMATEDSHEETS=3\n", "PASSTHROUGH=OFF\n",
          "PAGEINFOBEGIN\n", "PAGEINFOEND\n", "ZQJOBINFO END\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line;
    EXPECT_EQ(Count(trailing,
                    "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[32768]:"
                    "DUPLEX[SIMPLEX]"),
              3u);
}

// Two-colour print announces its colour (and saturation mode, 0x40) right
// after every page begin; without it no such comment is written.
struct TwoColourCase {
    const char* print;
    const char* colour;
    const char* mode;
    const char* comment;  // empty: none
};
class TwoColourTest : public JobControlTest, public ::testing::WithParamInterface<TwoColourCase> {};

TEST_P(TwoColourTest, ColourIsAnnouncedAfterEveryPageBegin) {
    const TwoColourCase& c = GetParam();
    settings_.options["DualColorPrint"] = c.print;
    settings_.options["OutputColor"] = c.colour;
    settings_.options["DualColorMode"] = c.mode;
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    size_t pages = 0, announced = 0;
    const auto& ops = job.stream.operators;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].Name() != "BeginPage") continue;
        ++pages;
        const auto* data =
            i + 1 < ops.size() && ops[i + 1].Name() == "Comment" ? ops[i + 1].Find(0x81) : nullptr;
        if (data != nullptr && data->value.Text().rfind("EJ", 0) == 0) {
            ++announced;
            EXPECT_EQ(data->value.Text(), c.comment);
        }
    }
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(announced, c.comment[0] == 0 ? 0u : 2u);
    EXPECT_EQ(Count(Comments(job.stream), "EJ\x02"), announced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoColourTest,
    ::testing::Values(TwoColourCase{"On", "DualColorRed", "Normal", "EJ\x02\x01"},
                      TwoColourCase{"On", "DualColorGreen", "Saturation", "EJ\x02\x42"},
                      TwoColourCase{"On", "DualColorBlue", "Normal", "EJ\x02\x04"},
                      TwoColourCase{"On", "DualColorYellow", "Saturation", "EJ\x02\x60"},
                      // On without a two-colour colour, and off.
                      TwoColourCase{"On", "Color", "Normal", ""},
                      TwoColourCase{"Off", "DualColorRed", "Normal", ""}));

TEST_F(JobControlTest, DocumentWithoutPagesWritesNoJob) {
    ASSERT_EQ(StartDoc(), 0);
    // A page start and end with nothing drawn still makes its page, a
    // document without any page makes no job at all.
    ASSERT_EQ(EndDoc(), -1);
    EXPECT_EQ(Spooled().streamOffset, std::string::npos);
    EXPECT_TRUE(bytes_.empty());
}

TEST_F(JobControlTest, PageEndWithoutDrawingStillMakesItsPage) {
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(false), 0);
    ASSERT_EQ(EndDoc(), 0);
    const auto outline = Outline(Spooled().stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 1);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "EndPage"), 1);
}

TEST_F(JobControlTest, SkipBlankPagesDropsEmptyPages) {
    g_items[1334] = 1;
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(Page(false), 0);
    ASSERT_EQ(EndDoc(), 0);
    EXPECT_EQ(pdev.jobRun.logicalPageCount, 1u);
    const auto outline = Outline(Spooled().stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 1);
}

TEST_F(JobControlTest, AbortedDocumentWritesNoJobEnd) {
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    Abort();
    EXPECT_EQ(Page(), -1);
    EXPECT_EQ(EndDoc(), -1);
    const kelpxl::Job job = Spooled(true);
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "EndSession"), 0);
    EXPECT_TRUE(job.trailingText.empty());
    EXPECT_EQ(bytes_.find("@PJL EOJ"), std::string::npos);
}

TEST_F(JobControlTest, FailedJobStartOpensNoSessionAndFailsLaterPages) {
    g_headerFails = true;
    ASSERT_EQ(StartDoc(), 0);
    EXPECT_EQ(Page(), -1);
    EXPECT_NE(pdev.page.pageState & kPageStateAborted, 0u);
    EXPECT_EQ(Page(), -1);
    EXPECT_EQ(StartLogicalPage(&pdev), -1);
    Spooled();
    EXPECT_EQ(bytes_.find("HP-PCL XL"), std::string::npos);
}

TEST_F(JobControlTest, SpoolerWriteErrorEndsTheJobWithoutCrash) {
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    OutputFlush(pdev.output.get());
    const size_t written = SpoolFile(job_).size();
    // Every write to the spooler fails from now on: the pages still run
    // (their bytes wait in the buffer), the job's end reports the failure.
    PfInjectFault("WritePrinter", ERROR_PRINT_CANCELLED, 1000);
    for (int i = 0; i < 40; ++i) Page();
    EXPECT_EQ(EndDoc(), -1);
    PfClearFaults();
    // A printer sink fails silently; the message is for file outputs.
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    EndPagePrinter(printer_);
    EndDocPrinter(printer_);
    EXPECT_LT(SpoolFile(job_).size(), written + 2048 * 40);
    EXPECT_EQ(pdev.jobInfo, nullptr);
}

TEST_F(JobControlTest, DuplexReverseOrderOddPageCountGetsBlankBack) {
    g_items[16] = 2;    // two-sided, long edge
    g_items[1312] = 1;  // reverse order
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 4);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "EndPage"), 4);
    // The engine's blank side is the last sheet's back, so in reverse order
    // it is the first side out.
    const auto blank = std::find(outline.begin(), outline.end(), "ZQCC=00");
    ASSERT_NE(blank, outline.end());
    EXPECT_EQ(*(blank + 1), "EndPage");
    EXPECT_EQ(std::count(outline.begin(), blank, "BeginPage"), 1);
    EXPECT_EQ(std::count(outline.begin(), blank, "Rectangle"), 0);
    EXPECT_EQ(Count(Comments(job.stream), "skip backface of duplex"), 1u);
    // The blank side's page begin tells colour kind 3 for a colour job, and
    // it is counted as an empty page.
    EXPECT_NE(job.trailingText.find("PHYSICALPAGES=3\n"), std::string::npos);
    EXPECT_NE(job.trailingText.find("MODE[EMPTY]"), std::string::npos);
    EXPECT_NE(job.trailingText.find("DUPLEXTYPE=DUPLEX\n"), std::string::npos);
    EXPECT_NE(job.trailingText.find("PAGEORDER=NTO1\n"), std::string::npos);
    EXPECT_EQ(pdev.jobRun.sheetNumber, 2u);
}

TEST_F(JobControlTest, DuplexInOrderOddPageCountLeavesBackAlone) {
    g_items[16] = 2;
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const auto outline = Outline(Spooled().stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 3);
    EXPECT_EQ(std::find(outline.begin(), outline.end(), "ZQCC=00"), outline.end());
}

TEST_F(JobControlTest, CollatedCopiesStoreEverySide) {
    g_items[12] = 2;  // copies
    g_items[18] = 1;  // collate
    SetPageJobServices([] {
        PageJobServices services;
        services.buildJobHeader = &FakeHeader;
        services.startPageStore = &StartStore;
        services.beginStoredPage = &BeginStored;
        services.endStoredPage = &EndStored;
        return services;
    }());
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Page(), 0);
    EXPECT_EQ(g_storeCalls,
              (std::vector<std::string>{"start 0 80", "begin 0 6", "end 0", "begin 1 6", "end 1"}));
    EXPECT_EQ(pdev.output->pageCount, 2);
    // Both sides went into the store, not to the printer.
    OutputFlush(pdev.output.get());
    const auto outline = Outline(Spooled(true).stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "OpenDataSource"), 1);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 0);
    // The engine makes the copies itself: the printer is told one of each.
    pdev.jobRun.sheetNumber = 2;
    FillJobInfoRecord(&pdev);
    EXPECT_EQ(pdev.jobInfo->jobCopies, 1u);
    EXPECT_EQ(pdev.jobInfo->pageCopies, 1u);
    EXPECT_EQ(pdev.jobInfo->estimatedSheets, 4u);
    Abort();
}

TEST_F(JobControlTest, PageSettingsOfTheJobReachTheComments) {
    g_items[1293] = 1;  // PCL XL 2.0 feature A
    g_items[1294] = 1;  // and B
    g_items[1358] = 1;  // pass-through
    g_items[270] = 1;   // black and white
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "ZQSR=05"), 1);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "ZQPC=01"), 1);
    // "ZQPT=01" comes last in the job start, before the first page.
    const auto pt = std::find(outline.begin(), outline.end(), "ZQPT=01");
    ASSERT_NE(pt, outline.end());
    EXPECT_EQ(pt - outline.begin(), 2);
    EXPECT_NE(job.trailingText.find("PASSTHROUGH=ON\n"), std::string::npos);
    EXPECT_NE(job.trailingText.find("COLORMODE=GRAYSCALE\n"), std::string::npos);
}

TEST_F(JobControlTest, TrayChangeOnBackSideStartsAFrontSide) {
    g_items[16] = 2;
    g_items[13] = 1;  // tray 1
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    // The second page comes from another tray: its sheet's back is passed
    // over (no blank side in page order) and it prints on a new front.
    g_items[13] = 3;
    ASSERT_EQ(Page(), 0);
    EXPECT_EQ(pdev.jobRun.sheetNumber, 1u);
    EXPECT_EQ(pdev.jobRun.side, 1u);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(Count(Comments(job.stream), "skip backface of duplex"), 1u);
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 2);
    EXPECT_NE(job.trailingText.find("INTRAY[1]"), std::string::npos);
    EXPECT_NE(job.trailingText.find("INTRAY[2]"), std::string::npos);
}

TEST_F(JobControlTest, DeferredJobStartWritesNothingAtTheFirstPage) {
    ASSERT_EQ(StartDoc(), 0);
    pdev.page.pageState |= kPageStateInitialised;
    ASSERT_EQ(InitJobState(&pdev), 0);
    pdev.jobSettings.deferJobStart = 1;
    ASSERT_EQ(StartJobPages(&pdev), 0);
    EXPECT_EQ(pdev.output->bufferedCount, 0u);
    Abort();
}

// The fax cover sheet that the user-interface side hands over is a page of
// its own: it follows the session's opening, its paper names the page entry
// of the job information, and it counts as one more sheet.  A record whose
// used count overruns its bytes is not written.
class ExtraPageTest : public JobControlTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExtraPageTest, TheRecordIsWrittenAfterTheSessionOpens) {
    const bool whole = GetParam();
    // Orientation, MediaSize A4, MediaSource, BeginPage, PushGS, PopGS, EndPage.
    const std::vector<BYTE> page = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25,
                                    0xC0, 0x01, 0xF8, 0x26, 0x43, 0x61, 0x60, 0x44};
    std::vector<BYTE> record(8);
    const DWORD used = whole ? static_cast<DWORD>(page.size()) : 200;
    const DWORD capacity = static_cast<DWORD>(page.size());
    std::memcpy(record.data(), &used, 4);
    std::memcpy(record.data() + 4, &capacity, 4);
    record.insert(record.end(), page.begin(), page.end());
    record.insert(record.end(), 4, 0);
    ASSERT_TRUE(jobInfo_.SetSideBuffer(kSideFaxCoverSheet, static_cast<DWORD>(record.size()),
                                       record.data()));
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    ASSERT_GE(outline.size(), 3u);
    EXPECT_EQ(outline[1], "OpenDataSource");
    EXPECT_EQ(outline[2] == "BeginPage", whole);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), whole ? 2 : 1);
    const std::string info = job.trailingText;
    EXPECT_EQ(info.find("ESTIMATEDSHEETS=2\n") != std::string::npos, whole) << info;
    EXPECT_EQ(info.find("PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]") != std::string::npos, whole)
        << info;
}

INSTANTIATE_TEST_SUITE_P(WholeAndOverrun, ExtraPageTest, ::testing::Bool());

TEST_F(JobControlTest, OverlayRegistrationWritesOnlyTheStreamHeader) {
    g_items[336] = 1;
    SetPageJobServices([] {
        PageJobServices services;
        services.buildJobHeader = &FakeHeader;
        services.startPageStore = &StartStore;
        services.beginStoredPage = &BeginStored;
        services.endStoredPage = &EndStored;
        return services;
    }());
    ASSERT_EQ(StartDoc(), 0);
    // The first page start writes nothing: the page goes into the store.
    ASSERT_EQ(FirstPage(), 0);
    EXPECT_EQ(pdev.jobSettings.storeForCopies, 1u);
    EXPECT_EQ(pdev.output->bufferedCount, 0u);
    ASSERT_EQ(WriteJobStart(&pdev, 0), 0);
    ASSERT_EQ(WriteJobEnd(&pdev), 0);
    OutputFlush(pdev.output.get());
    const kelpxl::Job job = Spooled();
    EXPECT_TRUE(job.leadingText.empty());
    EXPECT_NE(job.streamOffset, std::string::npos);
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginSession"), 0);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "EndSession"), 0);
    EXPECT_EQ(bytes_.find("@PJL"), std::string::npos);
}

TEST_F(JobControlTest, TraceCommentTextAndClock) {
    ASSERT_EQ(StartDoc(), 0);
    pdev.page.jobTimerStart = GetTickCount() - 12;
    pdev.jobRun = JobRunState{};
    pdev.page.pageState |= kPageStateInitialised;
    ASSERT_EQ(WriteTraceComment(&pdev, "StartPage", kTraceElapsed), 0);
    ASSERT_EQ(WriteTraceComment(&pdev, nullptr, kTraceElapsed), 0);
    const std::string long_(400, 'a');
    ASSERT_EQ(WriteTraceComment(&pdev, long_.c_str(), kTraceStampAndNames), 0);
    OutputFlush(pdev.output.get());
    kelpxl::Stream stream;
    std::string error;
    Spooled();
    ASSERT_TRUE(kelpxl::Decode(bytes_, &stream, &error)) << error;
    const auto comments = Comments(stream);
    ASSERT_EQ(comments.size(), 2u);
    // The clock may have ticked once more between the two calls.
    EXPECT_TRUE(comments[0] == "\"[12ms]StartPage\"" || comments[0] == "\"[13ms]StartPage\"")
        << comments[0];
    EXPECT_EQ(comments[1].size(), kTraceCommentBytes - 1);
    EXPECT_EQ(comments[1].front(), '"');
    EXPECT_EQ(comments[1].back(), '"');
    EXPECT_EQ(comments[1].find("[doc]"), std::string::npos);  // no document name was set
    EXPECT_EQ(comments[1][1], '[');
}

TEST_F(JobControlTest, StreamHeaderClampsTheVersion) {
    for (const auto& [item, digits] :
         std::vector<std::pair<LONG, std::string>>{{0x2000000, "0.0.0"}, {0x3000000, "1.0.0"}}) {
        g_items[8205] = item;
        pdev.output = std::make_unique<OutputStream>();
        OutputStreamInit(pdev.output.get(), nullptr);
        ASSERT_EQ(OpenDocumentOutput(&pdev, printer_), 0);
        ASSERT_EQ(WriteStreamHeader(&pdev), 0);
        EXPECT_NE(std::string(reinterpret_cast<const char*>(pdev.output->buffer),
                              pdev.output->bufferedCount)
                      .find("ZQRVN2-" + digits + ",WINNT-"),
                  std::string::npos);
        EXPECT_EQ(pdev.output->buffer[pdev.output->bufferedCount - 1], '\n');
    }
}

TEST_F(JobControlTest, CountersStopAtTheirLimit) {
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    pdev.jobRun.physicalPage = 0xFFFF;
    pdev.jobRun.logicalPageCount = 0xFFFF;
    ASSERT_EQ(Page(), 0);
    EXPECT_EQ(pdev.jobRun.physicalPage, 0xFFFFu);
    EXPECT_EQ(pdev.jobRun.logicalPageCount, 0xFFFFu);
    EXPECT_EQ(pdev.jobRun.logicalPageCountValid, 0u);
    ASSERT_EQ(EndDoc(), 0);
    Spooled();
    EXPECT_EQ(bytes_.find("LOGICALPAGES="), std::string::npos);
}

TEST_F(JobControlTest, PageEndWhileNotCountingSharesTheCell) {
    g_items[295] = 2;  // 2-up
    ASSERT_EQ(StartDoc(), 0);
    pdev.escapes.doNotCount = 1;
    ASSERT_EQ(Page(), 0);
    EXPECT_EQ(pdev.jobRun.cellIndex, 0u);
    EXPECT_EQ(pdev.jobRun.logicalPageCount, 0u);
    pdev.escapes.doNotCount = 0;
    ASSERT_EQ(Page(), 0);
    EXPECT_EQ(pdev.jobRun.cellIndex, 1u);
    ASSERT_EQ(Page(), 0);
    EXPECT_EQ(pdev.jobRun.cellIndex, 0u);  // the side was full
    EXPECT_EQ(pdev.jobRun.physicalPage, 1u);
    Abort();
}

TEST_F(JobControlTest, UnfilledNupSideIsEndedAtTheDocumentEnd) {
    g_items[295] = 4;
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 2);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "Rectangle"), 6);
    EXPECT_EQ(Count(Comments(job.stream), "EndJob with left Nup"), 1u);
    EXPECT_NE(job.trailingText.find("NUP=4\n"), std::string::npos);
    EXPECT_NE(job.trailingText.find("LOGICALPAGES=6\n"), std::string::npos);
    EXPECT_NE(job.trailingText.find("PHYSICALPAGES=2\n"), std::string::npos);
}

TEST_F(JobControlTest, InsertFromTheInterposerComesOnceBeforeItsSheet) {
    g_items[406] = 1;   // inserts from the interposer
    g_items[409] = 7;   // from tray 7
    g_items[1836] = 3;  // before the third sheet
    settings_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "True";
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const auto outline = Outline(Spooled().stream);
    const auto blank = std::find(outline.begin(), outline.end(), "ZQCC=00");
    ASSERT_NE(blank, outline.end());
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "ZQCC=00"), 1);
    // Two document pages went before it.
    EXPECT_EQ(std::count(outline.begin(), blank, "Rectangle"), 2);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 5);
}

}  // namespace

namespace {

class RealHeaderTest : public JobControlTest {
  protected:
    PageJobServices Services() override { return PageJobServices{}; }
};

TEST_F(RealHeaderTest, HeaderComesFromTheFrameworksMaker) {
    settings_.options["PDLKind"] = "PCL";
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(bytes_.rfind("\x1B%-12345X", 0), 0u);
    const auto leading = job.LeadingLines();
    ASSERT_FALSE(leading.empty());
    for (const auto& line : leading) EXPECT_NE(line.find("@PJL "), std::string::npos) << line;
    EXPECT_NE(job.leadingText.find("@PJL COMMENT DATE="), std::string::npos);
    EXPECT_EQ(leading.back(), "@PJL ENTER LANGUAGE=PCLXL");
}

TEST_F(RealHeaderTest, NoHeaderWithoutALanguageFailsTheJobStart) {
    ASSERT_EQ(StartDoc(), 0);
    EXPECT_EQ(Page(), -1);
    Spooled();
    EXPECT_TRUE(bytes_.empty());
}

TEST_F(JobControlTest, CoversFromTheInterposer) {
    g_items[332] = 2;  // blank covers added from the interposer
    g_items[333] = 2;  // its tray
    g_items[405] = 1;  // a back cover too
    g_items[408] = 2;
    settings_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "True";
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const auto outline = Outline(Spooled().stream);
    std::vector<std::string> sides;
    for (const auto& name : outline)
        if (name == "ZQCC=00" || name == "Rectangle") sides.push_back(name);
    EXPECT_EQ(sides, (std::vector<std::string>{"ZQCC=00", "Rectangle", "ZQCC=00"}));
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 3);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "EndPage"), 3);
}

TEST_F(JobControlTest, BoxPrintFramesTheCellsOfTheSide) {
    g_items[295] = 4;
    g_items[1337] = 1;
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const auto outline = Outline(Spooled().stream);
    // Four lines a cell, on the one side, before its EndPage.
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "LinePath"), 12);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "PaintPath"), 12);
    const auto last = std::find(outline.rbegin(), outline.rend(), "PaintPath");
    ASSERT_NE(last, outline.rend());
    EXPECT_EQ(*(last - 1), "EndPage");
}

}  // namespace

namespace {

TEST_F(JobControlTest, PosterTilesCarryTheirCuttingMarks) {
    g_items[321] = 1;  // poster
    g_items[296] = 0x0202;
    g_items[1285] = 1;  // with marks
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    // Eight corner lines and four edge middles, with a dashed pen, on each
    // of the four tiles.
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "LinePath"), 4 * 12);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "SetLineDash"), 4);
    for (const auto& op : job.stream.operators)
        if (op.Name() == "SetLineDash") {
            const auto* dash = op.Find(0x4A);  // LineDashStyle
            ASSERT_NE(dash, nullptr);
            EXPECT_EQ(dash->value.numbers, (std::vector<double>{40, 10}));
        }
}

}  // namespace

namespace {

TEST_F(JobControlTest, ReleaseLeavesNothingOfTheJobForTheNext) {
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(), 0);
    pdev.overlayDefined = 1;
    pdev.overlayHasData = 1;
    pdev.pendingSessionBytes = {1, 2, 3};
    pdev.jobRun.markingData = {9, 9};
    ASSERT_EQ(EndDoc(), 0);
    EXPECT_EQ(pdev.jobInfo, nullptr);
    EXPECT_EQ(pdev.overlayDefined, 0u);
    EXPECT_EQ(pdev.overlayHasData, 0u);
    EXPECT_TRUE(pdev.pendingSessionBytes.empty());
    EXPECT_TRUE(pdev.jobRun.markingData.empty());
    EXPECT_EQ(pdev.placement.haveLast, 0u);
}

}  // namespace
