// The job fixture of the page-control tests: a printer with a running
// spooler job, device items of the test's own, the document and page doors
// as the graphics hooks drive them, and the spooled job read back with the
// PCL XL job decoder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../frontend/fake_settings.h"
#include "framework/jobcontrol/job_info_block.h"
#include "item_tables.h"
#include "pclxl/pclxl_job.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/page_state.h"
#include "render/pclxl/pclxl_encoder.h"
#include "stream_fixture.h"

using namespace Zqpf;

namespace {

std::map<WORD, LONG> g_items;
JobPaperGeometry g_paper;
bool g_headerFails = false;
std::vector<std::string> g_storeCalls;

DWORD FakeQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    return itemtest::AnswerItem(g_items, nullptr, id, type, length, slot);
}

int Paper(RenderPDEV*, JobPaperGeometry* paper) {
    *paper = g_paper;
    return 0;
}
int NoColorContext(RenderPDEV*) { return 0; }

// A4 has its own media code; every tray is a tray record whose media
// source is its number.
bool PaperRecord(RenderPDEV*, WORD, JobPaperRecordInfo* info) {
    info->media = 2;
    return true;
}
bool MediaRecord(RenderPDEV*, WORD resource, WORD id, JobMediaRecordInfo* info) {
    if (resource != 32770) return false;
    info->kind = 5;
    info->mediaSource = static_cast<BYTE>(id);
    return true;
}

bool FakeHeader(RenderPDEV*, int header, LONG*, std::vector<BYTE>* bytes) {
    if (g_headerFails) return false;
    const std::string text = header != 0 ? std::string(
                                               "\x1B%-12345X@PJL JOB\n@PJL SET COPIES=1\n"
                                               "@PJL ENTER LANGUAGE=PCLXL\n")
                                         : std::string();
    bytes->assign(text.begin(), text.end());
    return !text.empty();
}

// A store that records the sides into the page store, as the replay's
// own store does.
[[maybe_unused]] int StartStore(RenderPDEV* pdev, WORD first, WORD capacity) {
    if (PageStoreCreate(pdev->output.get(), first, kPageRecordSize, capacity) != 0) return -1;
    pdev->page.storeControl = 0x8000;
    g_storeCalls.push_back("start " + std::to_string(first) + " " + std::to_string(capacity));
    return 0;
}
[[maybe_unused]] int BeginStored(RenderPDEV* pdev, WORD page, DWORD, DWORD bits) {
    pdev->page.storeControl = 0x8001 | bits;
    if (PageStoreBeginPage(pdev->output.get(), page) != 0) return -1;
    g_storeCalls.push_back("begin " + std::to_string(page) + " " + std::to_string(bits));
    return 0;
}
[[maybe_unused]] int EndStored(RenderPDEV* pdev, WORD page) {
    pdev->page.storeControl = 0x8000;
    g_storeCalls.push_back("end " + std::to_string(page));
    if (PageStoreEndPage(pdev->output.get()) != 0) return -1;
    return 0;
}

LONG Units(LONG tenths) { return tenths * 18432 / 254; }

class JobControlTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        g_items = {{16, 1}, {295, 1},  {7, 1},        {270, 2},
                   {12, 1}, {20, 600}, {296, 0x0202}, {8205, 0x2010000}};
        g_paper = {9, Units(2100), Units(2970), Units(2000), Units(2870), false};
        g_headerFails = false;
        g_storeCalls.clear();
        SetQueryDeviceItemFunction(&FakeQuery);
        JobControlServices job;
        job.getPaperGeometry = &Paper;
        job.getOutputPaperGeometry = &Paper;
        job.createColorContext = &NoColorContext;
        SetJobControlServices(job);
        JobRecordReaders readers;
        readers.paper = &PaperRecord;
        readers.media = &MediaRecord;
        SetJobRecordReaders(readers);
        SetPageJobServices(Services());

        owner_.manager = &settings_;
        owner_.jobInfo = &jobInfo_;
        pdev.owner = &owner_;
        job_ = StartJob(&printer_);
    }
    void TearDown() override {
        ResetPageJobServices();
        ResetJobControlServices();
        SetJobRecordReaders(JobRecordReaders{});
        SetQueryDeviceItemFunction(&QueryDeviceItem);
        if (printer_ != nullptr) ClosePrinter(printer_);
        StreamTest::TearDown();
    }

    virtual PageJobServices Services() {
        PageJobServices services;
        services.buildJobHeader = &FakeHeader;
        return services;
    }

    // The document and page doors as the graphics hooks drive them.
    int StartDoc() {
        pdev.jobSettings = JobSettings{};
        pdev.pageLayout = PageLayout{};
        pdev.page.pageState = kPageStateStarted;
        pdev.page.storeControl = 0;
        WriteTraceComment(&pdev, nullptr, kTraceStartTimer);
        if (InitJobInfoRecord(&pdev) != 0) return -1;
        return OpenDocumentOutput(&pdev, printer_);
    }
    void Abort() {
        pdev.page.pageState |= kPageStateAborted;
        OutputClose(pdev.output.get());
        ReleaseJobResources(&pdev);
        pdev.page.pageState &= ~(kPageStateStarted | kPageStateInitialised);
    }
    int FirstPage() {
        pdev.page.pageState |= kPageStateInitialised;
        int r = InitJobState(&pdev);
        if (r == 0) r = ResetGraphicsStateForPage(&pdev, 1);
        if (r == 0) r = StartJobPages(&pdev);
        if (r != 0) Abort();
        return r;
    }
    // One page: begun at its first drawing call, which draws a rectangle.
    // `tag` moves the rectangle, so that the page can be told in the stream.
    int Page(bool draw = true, int tag = 0) {
        if ((pdev.page.pageState & kPageStateAborted) != 0) return -1;
        if ((pdev.page.pageState & kPageStateInitialised) == 0 && FirstPage() != 0) return -1;
        if (draw) {
            if (StartLogicalPage(&pdev) != 0) {
                Abort();
                return -1;
            }
            pdev.page.pageState |= kPageStateDrawingStarted;
            PxlWriteBox(&pdev, static_cast<SHORT>(10 + tag), 10, 100, 100);
            PxlWriteAttribute(&pdev, 0x42);  // BoundingBox
            PxlWriteByte(&pdev, 0xA0);       // Rectangle
        }
        return EndLogicalPage(&pdev);
    }
    int EndDoc() {
        if ((pdev.page.pageState & (kPageStateStarted | kPageStateInitialised)) !=
                (kPageStateStarted | kPageStateInitialised) ||
            (pdev.page.pageState & kPageStateAborted) != 0)
            return -1;
        int r = EndDocumentPages(&pdev);
        if (pdev.jobRun.logicalPageCount > 0) r |= EndJobPages(&pdev);
        r |= OutputClose(pdev.output.get());
        r |= ReleaseJobResources(&pdev);
        pdev.page.pageState &= ~(kPageStateStarted | kPageStateInitialised);
        return r;
    }

    // The spooled job, decoded; `soFar` for a job aborted or still open,
    // whose stream stops early.
    kelpxl::Job Spooled(bool soFar = false) {
        EndPagePrinter(printer_);
        EndDocPrinter(printer_);
        kelpxl::Job decoded;
        std::string error;
        bytes_ = SpoolFile(job_);
        EXPECT_TRUE(soFar ? kelpxl::DecodeJobSoFar(bytes_, &decoded, &error)
                          : kelpxl::DecodeJob(bytes_, &decoded, &error))
            << error;
        return decoded;
    }

    static std::vector<std::string> Comments(const kelpxl::Stream& stream) {
        std::vector<std::string> comments;
        for (const auto& op : stream.operators)
            if (op.Name() == "Comment")
                if (const auto* data = op.Find(0x81)) comments.push_back(data->value.Text());
        return comments;
    }
    static size_t Count(const std::vector<std::string>& list, const std::string& text) {
        return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const auto& s) {
            return s.find(text) != std::string::npos;
        }));
    }
    // The operator names with the comments' texts folded in.
    static std::vector<std::string> Outline(const kelpxl::Stream& stream) {
        std::vector<std::string> names;
        for (const auto& op : stream.operators) {
            if (op.Name() != "Comment") {
                names.push_back(op.Name());
                continue;
            }
            const auto* data = op.Find(0x81);
            const std::string text = data != nullptr ? data->value.Text() : "";
            if (text.rfind("ZQ", 0) == 0) names.push_back(text);
        }
        return names;
    }

    rendertest::FakeSettings settings_;
    rendertest::FakeOwner owner_;
    CJobInfoBlock jobInfo_;
    HANDLE printer_ = nullptr;
    DWORD job_ = 0;
    std::string bytes_;
};

}  // namespace
