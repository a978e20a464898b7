// A marked job through the whole print road: the sample printer with its
// render plug-in, the document's marking data handed over as the
// user-interface plug-in hands it (the private data block), and a stand-in
// for the security-marking library installed where the library would be.
// Each marked output becomes a job of its own; without the library the job
// prints unmarked.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/items/handover/render_data_block.h"
#include "framework/items/qsb_handler.h"
#include "marking_library_install.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/winddi.h"
#include "render/pagecontrol/marking_library.h"
#include "sample_road_fixture.h"
#include "support/pclxl_reader.h"

namespace fs = std::filesystem;
using namespace Zqpf;

namespace {

const std::u16string kPrinter = u"Larkfield LC-450";
using markingtest::kLibraryPath;

// What the stand-in library was told.
struct Told {
    std::string printer, model, pdl;
    int32_t number = 0;
    std::vector<BYTE> settings;
    std::vector<QsbDriverSetting> driverSettings;
    std::vector<BYTE> jobRecord;
    std::vector<int> marked;
    int released = 0;
};
Told g_told;
int32_t g_outputs = 2;
int g_handle = 0;

QsbHandle Create(const char* printer, const char* model, const char* pdl, int32_t number) {
    g_told.printer = printer;
    g_told.model = model;
    g_told.pdl = pdl;
    g_told.number = number;
    return &g_handle;
}
int32_t Release(QsbHandle) { return ++g_told.released, 0; }
int32_t SetSettings(QsbHandle, const BYTE* settings, int32_t size, const BYTE*, int32_t) {
    g_told.settings.assign(settings, settings + size);
    return 1;
}
int32_t Outputs(QsbHandle) { return g_outputs; }
// The library asks for the copy count (public code 12).
int32_t IdCount(QsbHandle) { return 1; }
int32_t IdList(QsbHandle, QsbDriverSetting* records) {
    records[0].functionNumber = 12;
    return 1;
}
int32_t Conflict(QsbHandle, QsbDriverSetting*, const BYTE*, int32_t, HWND) { return 1; }
int32_t SetDriverSettings(QsbHandle, QsbDriverSetting* records) {
    g_told.driverSettings.assign(records, records + 1);
    return 1;
}
int32_t SetJobInfo(QsbHandle, const BYTE* record) {
    g_told.jobRecord.assign(record, record + kMarkingJobRecordSize);
    return 1;
}

std::u16string Wide(const char* text) {
    std::u16string out;
    for (; *text != 0; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

// Each marked copy is a line naming the output, then the job as written.
int32_t AddMarking(QsbHandle, const char* input, const char* output, const BYTE*, int32_t n) {
    g_told.marked.push_back(n);
    const HANDLE in =
        CreateFileW(Wide(input).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 0;
    std::string bytes = "MARKED " + std::to_string(n) + "\n";
    char piece[4096];
    DWORD done = 0;
    while (ReadFile(in, piece, sizeof piece, &done, nullptr) && done > 0) bytes.append(piece, done);
    CloseHandle(in);
    const HANDLE out =
        CreateFileW(Wide(output).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 0;
    const BOOL written =
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(out);
    return written && done == bytes.size() ? 1 : 0;
}

template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

class MarkingRoad : public SampleRoadTest {
  protected:
    void SetUp() override {
        SampleRoadTest::SetUp();
        ResetQsbLoader();
        g_told = Told{};
        g_outputs = 2;
    }
    void TearDown() override {
        PfUnregisterStandInLibrary(kLibraryPath);
        ResetQsbLoader();
        SampleRoadTest::TearDown();
    }
    // The library's install path, its file, the model listed under
    // "PRINTERS" and the stand-in's entry points.
    void InstallLibrary(const std::u16string& listedModel,
                        const std::u16string& valueName = u"TYPE_1") {
        ASSERT_NO_FATAL_FAILURE(
            markingtest::InstallMarkingLibrary(machine_.root(), valueName, listedModel, true));
        PfRegisterStandInLibrary(kLibraryPath,
                                 {{"ZQQSB_CreateHandle", Export(&Create)},
                                  {"ZQQSB_ReleaseHandle", Export(&Release)},
                                  {"ZQQSB_SetQSBSettings", Export(&SetSettings)},
                                  {"ZQQSB_GetNumOfOutputs", Export(&Outputs)},
                                  {"ZQQSB_GetNumOfIDs", Export(&IdCount)},
                                  {"ZQQSB_GetIDList", Export(&IdList)},
                                  {"ZQQSB_CheckConflict", Export(&Conflict)},
                                  {"ZQQSB_SetDriverSettings", Export(&SetDriverSettings)},
                                  {"ZQQSB_SetJobInfo", Export(&SetJobInfo)},
                                  {"ZQQSB_AddSM", Export(&AddMarking)}});
    }

    // A document of two pages whose data block carries the marking settings
    // and the hand-over of `expected` outputs, as the user-interface plug-in
    // sends them; EndDoc's answer.  `jobs` receives the spool jobs that hold
    // bytes, in the order they were made.
    int PrintMarked(int32_t expected, std::vector<std::string>* jobs) {
        HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"marked", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &info), 0);
        const DWORD first = JobOf(dc);
        CRenderSendData data;
        const BYTE settings[] = {'Q', 'S', 'B', 1, 2, 3};
        const int32_t handOver[2] = {1, expected};
        data.AddItem(kItemQsbSettings, sizeof settings, settings);
        data.AddItem(kItemQsbHandOver, sizeof handOver, handOver);
        DWORD size = 0;
        const BYTE* block = nullptr;
        EXPECT_NE(data.GetBlock(&size, &block), 0u);
        EXPECT_GT(ExtEscape(dc, kEscapeDataBlock, static_cast<int>(size),
                            reinterpret_cast<LPCSTR>(block), 0, nullptr),
                  0);
        for (int page = 0; page < 2; ++page) {
            EXPECT_GT(StartPage(dc), 0);
            EXPECT_TRUE(Rectangle(dc, 100 + page, 100, 900, 700));
            EXPECT_GT(EndPage(dc), 0);
        }
        const int ended = EndDoc(dc);
        DeleteDC(dc);
        for (DWORD id = first; id < first + 6; ++id) {
            std::string bytes = JobBytes(id);
            if (!bytes.empty()) jobs->push_back(std::move(bytes));
        }
        return ended;
    }

    // The pages of a job's bytes (after the stand-in's line, when there is
    // one); -1 when the bytes do not decode.
    static int PageCount(const std::string& bytes) {
        const size_t start = bytes.rfind("MARKED ", 0) == 0 ? bytes.find('\n') + 1 : 0;
        pclxl_test::Job job;
        std::string error;
        if (!pclxl_test::DecodeJob(bytes.substr(start), &job, &error)) return -1;
        return static_cast<int>(pclxl_test::Pages(job.stream).size());
    }
};

// The model name the sample's items give (item 259).
const std::u16string kSampleModelItem = u"Larkfield LC-450 PCL6";

TEST_F(MarkingRoad, EachMarkingOutputIsAJobOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(InstallLibrary(kSampleModelItem));
    std::vector<std::string> jobs;
    EXPECT_GT(PrintMarked(2, &jobs), 0);
    EXPECT_EQ(g_told.marked, (std::vector<int>{1, 2}));
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].rfind("MARKED 1\n", 0), 0u);
    EXPECT_EQ(jobs[1].rfind("MARKED 2\n", 0), 0u);
    for (const std::string& job : jobs) {
        EXPECT_EQ(PageCount(job), 2);
        EXPECT_NE(job.find("@PJL EOJ"), std::string::npos);
    }
    // The library was made for the printer and model, for PCL XL and the
    // model's language number, and told the settings, the job's copy count
    // for the id it asked for, and who prints what.
    EXPECT_EQ(g_told.printer, "Larkfield LC-450");
    EXPECT_EQ(g_told.model, std::string(kSampleModelItem.begin(), kSampleModelItem.end()));
    EXPECT_EQ(g_told.pdl, "PCLXL");
    EXPECT_EQ(g_told.number, 1033);
    EXPECT_EQ(g_told.settings, (std::vector<BYTE>{'Q', 'S', 'B', 1, 2, 3}));
    ASSERT_EQ(g_told.driverSettings.size(), 1u);
    EXPECT_EQ(g_told.driverSettings[0].functionNumber, 12);
    EXPECT_EQ(g_told.driverSettings[0].value, 1);
    ASSERT_EQ(g_told.jobRecord.size(), kMarkingJobRecordSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_told.jobRecord.data() + kMarkingDocumentAt),
                 "marked");
    EXPECT_EQ(g_told.released, 1);
}

TEST_F(MarkingRoad, WithoutTheLibraryTheJobPrintsUnmarked) {
    std::vector<std::string> jobs;
    EXPECT_GT(PrintMarked(2, &jobs), 0);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].rfind("MARKED", 0), std::string::npos);
    EXPECT_EQ(PageCount(jobs[0]), 2);
}

// A marking that cannot be done as the user asked is not sent unmarked: the
// document fails and no job carries it.
TEST_F(MarkingRoad, AMarkingThatFailsSendsNothingAndSaysSo) {
    const struct {
        const char* what;
        std::u16string listed;
        std::u16string valueName;
        int32_t outputs;
    } cases[] = {
        {"the library makes three outputs of a job that expects two", kSampleModelItem, u"TYPE_1",
         3},
        {"the library does not list the model", u"Another Model", u"TYPE_1", 2},
        {"the model is listed under a name without its digit", kSampleModelItem, u"TYPE_A", 2},
    };
    for (const auto& c : cases) {
        g_told = Told{};
        g_outputs = c.outputs;
        ASSERT_NO_FATAL_FAILURE(InstallLibrary(c.listed, c.valueName));
        std::vector<std::string> jobs;
        EXPECT_LE(PrintMarked(2, &jobs), 0) << c.what;
        EXPECT_TRUE(g_told.marked.empty()) << c.what;
        EXPECT_TRUE(jobs.empty()) << c.what;
        PfUnregisterStandInLibrary(kLibraryPath);
        ResetQsbLoader();
    }
}

}  // namespace
