// The print road inside one process: the built render plug-in loaded by the
// rendering core driver, an application's device context on the sample
// printer, and what reaches the job when the document is aborted, when the
// spooler refuses a write, and when the settings are reset between pages.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../pclxl/image_decode.h"
#include "platform/coredriver_render.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "sample_road_fixture.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::u16string kPrinter = u"Larkfield LC-450";

struct PrinterHandleForTest {
    explicit PrinterHandleForTest(const std::u16string& name) {
        std::u16string copy = name;
        OpenPrinterW(copy.data(), &handle, nullptr);
    }
    ~PrinterHandleForTest() {
        if (handle != nullptr) ClosePrinter(handle);
    }
    HANDLE get() const { return handle; }
    HANDLE handle = nullptr;
};

class PrintRoad : public SampleRoadTest {
  protected:
    // Whether the spooler still lists the job.
    bool SpoolerHasJob(DWORD jobId) {
        PrinterHandleForTest printer(kPrinter);
        BYTE buffer[4096];
        DWORD needed = 0;
        return GetJobW(printer.get(), jobId, 1, buffer, sizeof buffer, &needed) != FALSE;
    }
    HDC Open() {
        HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        return dc;
    }
    static bool Draw(HDC dc, int page) {
        return Rectangle(dc, 100 + page, 100, 900, 700) && MoveToEx(dc, 0, 0, nullptr) &&
               LineTo(dc, 1000, 1000 + page);
    }
    static int Start(HDC dc) {
        DOCINFOW info{sizeof(DOCINFOW), u"road", nullptr, nullptr, 0};
        return StartDocW(dc, &info);
    }
};

TEST_F(PrintRoad, AWholeDocumentInProcess) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_TRUE(Draw(dc, page));
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    const auto pages = pclxl_test::Pages(job.stream);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) EXPECT_NE(p.end, std::string::npos);
    EXPECT_EQ(job.stream.operators.back().Name(), "EndSession");
    EXPECT_NE(job.trailingText.find("@PJL EOJ"), std::string::npos);
}

TEST_F(PrintRoad, AnAbortedDocumentWritesNoJobEnd) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Draw(dc, 0));
    // The job start was written at the first drawing; the abort ends
    // nothing: the bytes written so far carry no session end and no
    // trailer, and the spooler drops the job.
    const std::string before = JobBytes(jobId);
    EXPECT_EQ(before.find("@PJL EOJ"), std::string::npos);
    EXPECT_GT(AbortDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_TRUE(JobBytes(jobId).empty());
    EXPECT_FALSE(SpoolerHasJob(jobId));
}

TEST_F(PrintRoad, AWriteErrorEndsTheJobWithoutACrash) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    // The spooler refuses every write from now on: the job start at the
    // first drawing cannot be written.
    PfInjectFault("WritePrinter", ERROR_DISK_FULL, 1000);
    // The output is buffered: some drawing goes into the buffer before the
    // first write reaches the spooler and fails.
    bool drawn = true;
    for (int i = 0; i < 200 && drawn; ++i) drawn = Draw(dc, i) != FALSE;
    EXPECT_FALSE(drawn);
    // Once the job failed, later drawing and pages fail too.
    EXPECT_FALSE(Draw(dc, 1));
    EndPage(dc);
    EXPECT_LE(StartPage(dc), 0);
    EndDoc(dc);
    DeleteDC(dc);
    PfClearFaults();
    // The job that lost bytes is not left in the spooler as if printed.
    EXPECT_FALSE(SpoolerHasJob(jobId));
}

TEST_F(PrintRoad, AResetBetweenPagesKeepsTheJob) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(Draw(dc, 0));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(ResetDCW(dc, nullptr), dc);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(Draw(dc, 1));
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    // One job: one header, one session, both pages in it.
    EXPECT_EQ(job.leadingText.find("@PJL ENTER LANGUAGE"),
              job.leadingText.rfind("@PJL ENTER LANGUAGE"));
    EXPECT_EQ(pclxl_test::Pages(job.stream).size(), 2u);
    size_t sessions = 0;
    for (const auto& op : job.stream.operators) sessions += op.Name() == "BeginSession";
    EXPECT_EQ(sessions, 1u);
}

TEST_F(PrintRoad, TheApplicationsAccountTextsReachTheJob) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    const char gate[8] = {8, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(ExtEscape(dc, 4209, sizeof gate, gate, 0, nullptr), 1);
    // The login name the application gives for this job.
    const char login[] = "mkestrel";
    ASSERT_GT(ExtEscape(dc, 4229, sizeof login, login, 0, nullptr), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(Draw(dc, 0));
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The job set-up took the owner's fields into the job information,
    // which the job-control header writes.
    const std::string bytes = JobBytes(jobId);
    EXPECT_NE(bytes.find("@LUNA=mkestrel"), std::string::npos) << bytes.substr(0, 800);
}

// A DIB of `bits` bits a pixel with a palette of `colors` (0xRRGGBB) for
// the indexed depths, rows bottom-up unless `topDown`.
struct Dib {
    Dib(int w, int h, int bits, bool topDown, const std::vector<unsigned>& colors = {})
        : width(w), height(h), stride((w * bits + 31) / 32 * 4) {
        info.resize(sizeof(BITMAPINFOHEADER) + 4 * colors.size());
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = w;
        header->biHeight = topDown ? -h : h;
        header->biPlanes = 1;
        header->biBitCount = static_cast<WORD>(bits);
        header->biClrUsed = static_cast<DWORD>(colors.size());
        auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
        for (size_t i = 0; i < colors.size(); ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(colors[i]), static_cast<BYTE>(colors[i] >> 8),
                               static_cast<BYTE>(colors[i] >> 16), 0};
        bits_.assign(static_cast<size_t>(stride) * h, 0);
        this->topDown = topDown;
    }
    // Row y counted from the top of the image.
    BYTE* Row(int y) {
        return bits_.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    int width, height, stride;
    bool topDown = false;
    std::vector<BYTE> info;
    std::vector<BYTE> bits_;
};

TEST_F(PrintRoad, ImagesReachTheJobPixelForPixel) {
    HDC dc = Open();
    ASSERT_GT(Start(dc), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    // An 8-bit bottom-up image with a palette of grays and colours, and a
    // 24-bit top-down one, each stretched to twice its size.
    std::vector<unsigned> palette;
    for (unsigned i = 0; i < 256; ++i)
        palette.push_back((i * 7 & 255) << 16 | (i * 3 & 255) << 8 | i);
    Dib indexed(31, 9, 8, false, palette);
    Dib direct(17, 5, 24, true);
    for (int y = 0; y < indexed.height; ++y)
        for (int x = 0; x < indexed.width; ++x) indexed.Row(y)[x] = static_cast<BYTE>(x * 8 + y);
    for (int y = 0; y < direct.height; ++y)
        for (int x = 0; x < direct.width; ++x) {
            BYTE* p = direct.Row(y) + 3 * x;
            p[0] = static_cast<BYTE>(x * 15);  // blue
            p[1] = static_cast<BYTE>(y * 50);  // green
            p[2] = static_cast<BYTE>(200);     // red
        }
    ASSERT_GT(StretchDIBits(dc, 100, 100, 62, 18, 0, 0, 31, 9, indexed.bits_.data(), indexed.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    ASSERT_GT(StretchDIBits(dc, 300, 400, 34, 10, 0, 0, 17, 5, direct.bits_.data(), direct.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    const auto images = image_test::Images(job.stream, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(images.size(), 2u);
    const auto& a = images[0];
    EXPECT_EQ(a.mapping, 1);
    EXPECT_EQ(a.width, 31);
    EXPECT_EQ(a.destWidth, 62);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ(a.Rgb(x, y), palette[(x * 8 + y) & 255]) << x << "," << y;
    const auto& b = images[1];
    EXPECT_EQ(b.mapping, 0);
    EXPECT_EQ(b.x, 300);
    EXPECT_EQ(b.y, 400);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(b.Rgb(x, y), 200u << 16 | static_cast<unsigned>(y * 50) << 8 |
                                       static_cast<unsigned>(x * 15))
                << x << "," << y;
}

}  // namespace
