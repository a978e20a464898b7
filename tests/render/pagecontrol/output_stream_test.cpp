/*
 * Drives the output stream from opening to closing and checks which bytes reach the printer's
 * spool file and the disk file, and when. Writes collect in a buffer of 2048 bytes, while larger
 * ones first push out what is buffered and then go directly to the sinks chosen by the stream's
 * mode. The tests read the sinks before and after a flush to tell the two paths apart. Injected
 * faults show what a failed write or close leaves behind. The later tests go through the
 * document-level calls, which open the stream on a printer or move it to a raw job.
 */
#include <gtest/gtest.h>

#include "render/pagecontrol/output_stream.h"
#include "stream_fixture.h"

using namespace Zqpf;

namespace {

constexpr const char16_t* kOut = u"C:\\out.bin";

class OutputTest : public StreamTest {
  protected:
    // ASSERT_EQ needs a void function and leaves just this helper when it fails; the calling test
    // runs on.
    void OpenFile() { ASSERT_EQ(OutputOpenFile(stream(), kOut), 0); }
};

TEST_F(OutputTest, BufferBoundaryAndDirectWrites) {
    struct Case {
        size_t first, second;
        size_t onDiskAfter;  // before any flush
    };
    // Sizes are counted against the 2048-byte buffer. In the last row 5000 bytes cannot be
    // buffered, so the single waiting byte is written first and the file holds 1 + 5000 = 5001
    // bytes before any flush.
    const Case cases[] = {
        {2048, 0, 0},     // fills the buffer exactly: still buffered
        {2049, 0, 2049},  // never copied: straight to the sink
        {2047, 1, 0},     // 2048 in all: buffered
        {2047, 2, 2049},  // the buffer goes first, then the two bytes
        {1, 5000, 5001},
    };
    for (const Case& c : cases) {
        // gtest has run SetUp once already. Running it again per row gives the row a newly
        // prepared stream.
        SetUp();
        OpenFile();
        const std::string a = Pattern(c.first, 1), b = Pattern(c.second, 2);
        ASSERT_EQ(OutputWrite(stream(), static_cast<DWORD>(a.size()), a.data()),
                  static_cast<LONG>(a.size()));
        if (!b.empty()) {
            ASSERT_EQ(OutputWrite(stream(), static_cast<DWORD>(b.size()), b.data()),
                      static_cast<LONG>(b.size()));
        }
        // The size before the flush tells buffered from direct writes; the content after it proves
        // that the order of the two writes was kept.
        EXPECT_EQ(ReadFile(kOut).size(), c.onDiskAfter) << c.first << "+" << c.second;
        ASSERT_EQ(OutputFlush(stream()), 0);
        EXPECT_EQ(ReadFile(kOut), a + b) << c.first << "+" << c.second;
        ASSERT_EQ(OutputCloseFile(stream()), 0);
    }
}

TEST_F(OutputTest, EmptyAndMissingWrites) {
    // A count of zero succeeds even on a closed stream and with null data, so it is answered
    // before the mode and the pointer are looked at.
    EXPECT_EQ(OutputWrite(stream(), 0, nullptr), 0);
    EXPECT_EQ(OutputWrite(stream(), 1, "x"), -1);  // closed
    OpenFile();
    EXPECT_EQ(OutputWrite(stream(), 0, nullptr), 0);
    EXPECT_EQ(OutputWrite(stream(), 3, nullptr), -1);
    EXPECT_EQ(OutputWrite(nullptr, 1, "x"), -1);
}

TEST_F(OutputTest, ModeChanges) {
    // A mode outside the known ones is refused and the current mode stays.
    EXPECT_EQ(OutputSetMode(stream(), 9), -1);
    EXPECT_EQ(stream()->mode, kOutputClosed);
    // An unknown current mode blocks the change too, even when the requested mode is valid.
    stream()->mode = 7;
    EXPECT_EQ(OutputSetMode(stream(), kOutputPrinter), -1);
    EXPECT_EQ(stream()->mode, 7);
    stream()->mode = kOutputClosed;

    EXPECT_EQ(OutputCloseFile(stream()), -1);  // no file
    OpenFile();
    EXPECT_EQ(stream()->mode, kOutputFile);
    ASSERT_EQ(OutputWrite(stream(), 4, "data"), 4);
    ASSERT_EQ(OutputCloseFile(stream()), 0);
    // Closing the file falls back to printer mode rather than to closed, although no printer was
    // opened here.
    EXPECT_EQ(stream()->mode, kOutputPrinter);
    EXPECT_EQ(stream()->fileSink, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadFile(kOut), "data");

    // No printer sink: the close fails and the mode stays.
    EXPECT_EQ(OutputClose(stream()), -1);
    EXPECT_EQ(stream()->mode, kOutputPrinter);
}

TEST_F(OutputTest, OpeningAFileFlushesWhatTheOldSinkWasOwed) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    pdev.printer = printer;
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    // Three bytes stay in the buffer, so opening the file has to flush them to the printer first.
    // Otherwise "prn" would end up in the file.
    ASSERT_EQ(OutputWrite(stream(), 3, "prn"), 3);
    OpenFile();
    ASSERT_EQ(OutputWrite(stream(), 4, "file"), 4);
    ASSERT_EQ(OutputClose(stream()), 0);
    EXPECT_EQ(stream()->mode, kOutputClosed);
    EXPECT_EQ(stream()->printerSink, nullptr);
    EXPECT_EQ(ReadFile(kOut), "file");
    EXPECT_EQ(SpoolFile(job), "prn");
    ClosePrinter(printer);
}

TEST_F(OutputTest, DocumentOutputToThePrinter) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    pdev.printer = printer;
    // Leftovers of an earlier document, set so that the checks below can see the opening clear
    // them.
    pdev.page.storeControl = 0x8001;
    pdev.page.colorCollection.active = 1;
    pdev.page.colorCollection.colors[3] = 0x123456;

    EXPECT_EQ(OpenDocumentOutput(&pdev, nullptr), -1);
    EXPECT_EQ(stream()->mode, kOutputClosed);
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    EXPECT_EQ(stream()->mode, kOutputPrinter);
    EXPECT_EQ(pdev.page.storeControl, 0u);
    EXPECT_EQ(pdev.page.colorCollection.active, 0u);
    EXPECT_EQ(pdev.page.colorCollection.colors[3], kColorSetUnusedSlot);

    // Job bytes wait for the job to be set up at its first page.
    EXPECT_EQ(WriteJobBytes(&pdev, 3, "abc"), -1);
    pdev.page.pageState |= kPageStateInitialised;
    ASSERT_EQ(WriteJobBytes(&pdev, 3, "abc"), 0);
    // 3000 bytes exceed the buffer, so the waiting "abc" must leave before them; the spool file
    // confirms the order.
    const std::string big = Pattern(3000);
    ASSERT_EQ(WriteJobBytes(&pdev, static_cast<DWORD>(big.size()), big.data()), 0);
    ASSERT_EQ(ClosePrinterOutput(&pdev), 0);
    EXPECT_EQ(stream()->mode, kOutputClosed);
    EXPECT_EQ(SpoolFile(job), "abc" + big);
    ClosePrinter(printer);
}

TEST_F(OutputTest, PrinterWriteFailuresAreSilent) {
    HANDLE printer = nullptr;
    StartJob(&printer);
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    ASSERT_EQ(OutputWrite(stream(), 5, "bytes"), 5);
    PfInjectFault("WritePrinter", ERROR_PRINT_CANCELLED);
    EXPECT_EQ(OutputFlush(stream()), -1);
    // The failed bytes are dropped, not kept for another try.
    EXPECT_EQ(stream()->bufferedCount, 0u);
    const std::string big = Pattern(4000);
    PfInjectFault("WritePrinter", ERROR_PRINT_CANCELLED);
    EXPECT_EQ(OutputWrite(stream(), static_cast<DWORD>(big.size()), big.data()), -1);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    // Without a sink a small write still succeeds, because it just fills the buffer. The loss
    // shows at the flush.
    stream()->printerSink = nullptr;
    ASSERT_EQ(OutputWrite(stream(), 1, "x"), 1);
    EXPECT_EQ(OutputFlush(stream()), -1);
    ClosePrinter(printer);
}

TEST_F(OutputTest, FileWriteErrorShowsTheMessage) {
    // The caption has more than 31 characters on purpose: the flush below shows it in full, the
    // direct write cuts it to 31.
    stream()->resourceLibrary =
        StringLibrary({{4121, u"A caption that is longer than thirty-one characters"},
                       {4122, u"Overlay file could not be written"}});
    OpenFile();
    ASSERT_EQ(OutputWrite(stream(), 5, "bytes"), 5);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    EXPECT_EQ(OutputFlush(stream()), -1);
    EXPECT_EQ(stream()->bufferedCount, 0u);
    auto boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"");  // text id 0
    EXPECT_EQ(boxes[0].caption, u"A caption that is longer than thirty-one characters");
    EXPECT_EQ(boxes[0].type, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK);

    // A direct write shows the caption cut short.
    stream()->messageTextId = kWriteErrorOverlayTextId;
    const std::string big = Pattern(2100);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    EXPECT_EQ(OutputWrite(stream(), static_cast<DWORD>(big.size()), big.data()), -1);
    boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Overlay file could not be written");
    EXPECT_EQ(boxes[0].caption, u"A caption that is longer than t");
    EXPECT_EQ(boxes[0].caption.size(), 31u);
    EXPECT_EQ(ReadFile(kOut), "");  // the failed bytes are dropped

    // A file mode without a file loses bytes just the same.
    ASSERT_EQ(OutputCloseFile(stream()), 0);
    // Set by hand, since closing the file left the stream in printer mode.
    stream()->mode = kOutputFileOnly;
    ASSERT_EQ(OutputWrite(stream(), 2, "xy"), 2);
    EXPECT_EQ(OutputFlush(stream()), -1);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

TEST_F(OutputTest, PrinterAndFileModeFeedsBoth) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    OpenFile();
    ASSERT_EQ(OutputSetMode(stream(), kOutputPrinterAndFile), 0);
    // The 2500 bytes take the direct path between two buffered writes, so both sinks must receive
    // 2 + 2500 + 2 bytes in the same order.
    const std::string big = Pattern(2500);
    ASSERT_EQ(OutputWrite(stream(), 2, "ab"), 2);
    ASSERT_EQ(OutputWrite(stream(), static_cast<DWORD>(big.size()), big.data()), 2500);
    ASSERT_EQ(OutputWrite(stream(), 2, "cd"), 2);
    ASSERT_EQ(OutputClose(stream()), 0);
    EXPECT_EQ(stream()->fileSink, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadFile(kOut), "ab" + big + "cd");
    EXPECT_EQ(SpoolFile(job), "ab" + big + "cd");
    ClosePrinter(printer);
}

TEST_F(OutputTest, RawJobOfTheEnginesOwn) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    pdev.printer = printer;
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);

    // A failed switch does not return to the document's printer: the stream ends up closed and
    // without a sink.
    EXPECT_EQ(SwitchOutputToRawJob(&pdev, nullptr, u"none"), -1);
    EXPECT_EQ(stream()->mode, kOutputClosed);
    EXPECT_EQ(stream()->printerSink, nullptr);

    ASSERT_EQ(SwitchOutputToRawJob(&pdev, printer, u"own job"), 0);
    EXPECT_EQ(stream()->mode, kOutputPrinter);
    // The raw job runs on a printer handle of its own, so the document's handle stays untouched.
    ASSERT_NE(stream()->printerSink, printer);
    ASSERT_EQ(OutputWrite(stream(), 3, "own"), 3);
    ASSERT_EQ(ClosePrinterOutput(&pdev), 0);
    EXPECT_EQ(stream()->mode, kOutputClosed);

    // The new job is a document of its own, completed by the close.
    EXPECT_EQ(SpoolFile(job + 1), "own");
    EXPECT_EQ(SpoolFile(job), "");
    DWORD needed = 0;
    // Called without a buffer, GetJobW just reports the size it needs; the second call fills the
    // buffer.
    GetJobW(printer, job + 1, 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetJobW(printer, job + 1, 1, info.data(), needed, &needed));
    const auto* jobInfo = reinterpret_cast<const JOB_INFO_1W*>(info.data());
    EXPECT_EQ(std::u16string(jobInfo->pDocument), u"own job");
    EXPECT_NE(jobInfo->Status & JOB_STATUS_COMPLETE, 0u);
    ClosePrinter(printer);
}

TEST_F(OutputTest, ClosingAForeignJobThatFailsKeepsItsSink) {
    HANDLE printer = nullptr;
    StartJob(&printer);
    pdev.printer = printer;
    ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    ASSERT_EQ(SwitchOutputToRawJob(&pdev, printer, u"own"), 0);
    const HANDLE own = stream()->printerSink;
    // The job cannot be ended, so the stream keeps the handle instead of losing track of an open
    // job.
    PfInjectFault("EndDocPrinter", ERROR_GEN_FAILURE);
    EXPECT_EQ(ClosePrinterOutput(&pdev), -1);
    EXPECT_EQ(stream()->printerSink, own);
    EXPECT_EQ(ClosePrinterOutput(&pdev), -1);  // the page was ended already
    // The stream still holds this handle after both failures, so the test ends the job and closes
    // it itself.
    EndDocPrinter(own);
    ClosePrinter(own);
    ClosePrinter(printer);
}

}  // namespace
