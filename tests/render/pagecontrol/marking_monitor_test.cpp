// The further outputs of a marked job and the document monitor: each output
// after the first is registered as a monitored job of its own, the marking
// library receives that job's id in the output's record, and the monitor is
// told to watch the job once it went out whole, and let go in every case.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/jobcontrol/doc_mon_client.h"
#include "job_fixture.h"
#include "platform/files.h"
#include "render/pagecontrol/security_marking.h"

namespace {

class CountingMonitor : public IDocMonClient {
  public:
    int initialized = 0, executed = 0, uninitialized = 0;
    ULONG_PTR Initialize(DWORD) override { return ++initialized, 0x51; }
    BOOL CreateJobId(ULONG_PTR, char* buffer, size_t capacity) override {
        return Copy("J" + std::to_string(initialized), buffer, capacity);
    }
    BOOL CreateClientId(ULONG_PTR, char* buffer, size_t capacity) override {
        return Copy("CL7", buffer, capacity);
    }
    BOOL SetData(ULONG_PTR, const BYTE*) override { return TRUE; }
    void Exec(ULONG_PTR) override { ++executed; }
    BOOL Uninitialize(ULONG_PTR) override { return ++uninitialized, TRUE; }

  private:
    static BOOL Copy(const std::string& text, char* buffer, size_t capacity) {
        if (text.size() + 1 > capacity) return FALSE;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return TRUE;
    }
};

// What each output's record said: empty for none, else its size and id.
std::vector<std::string> g_records;
int g_failAt = 0;

void* Handle(RenderPDEV*, const char*) {
    static int handle;
    return &handle;
}
int Outputs(void*) { return 3; }
int NoConflict(void*) { return 1; }
int Release(void*) { return 0; }
int Mark(void*, const char* input, const char* output, const BYTE* record, int number) {
    std::string said;
    if (record != nullptr) {
        DWORD size = 0;
        std::memcpy(&size, record, 4);
        said = std::to_string(size) + ":" + reinterpret_cast<const char*>(record + 4);
    }
    g_records.push_back(said);
    if (number == g_failAt) return 0;
    std::u16string in, out;
    for (const char* c = input; *c; ++c) in += static_cast<char16_t>(*c);
    for (const char* c = output; *c; ++c) out += static_cast<char16_t>(*c);
    return CopyFileW(in.c_str(), out.c_str(), FALSE) ? 1 : 0;
}

bool Marking(RenderPDEV*, JobMarkingData* data) {
    data->settings = {7, 7};
    data->outputCount = 3;
    return true;
}

class MarkingMonitorTest : public JobControlTest {
  protected:
    void SetUp() override {
        JobControlTest::SetUp();
        g_records.clear();
        g_failAt = 0;
        SecurityMarkingLibrary library;
        library.createHandle = &Handle;
        library.getNumOfOutputs = &Outputs;
        library.checkConflict = &NoConflict;
        library.addMarkedOutput = &Mark;
        library.releaseHandle = &Release;
        SetSecurityMarkingLibrary(library);
        SetMarkingMonitorClient(&monitor_);
    }
    void TearDown() override {
        SetMarkingMonitorClient(nullptr);
        ResetSecurityMarkingLibrary();
        JobControlTest::TearDown();
    }
    // A marked job of one page, the settings block alone switching the
    // marking on; EndDoc's answer.
    int PrintMarked() {
        JobControlServices job;
        job.getPaperGeometry = &Paper;
        job.getOutputPaperGeometry = &Paper;
        job.createColorContext = &NoColorContext;
        job.getMarkingData = &Marking;
        SetJobControlServices(job);
        pdev.printer = printer_;
        owner_.printer = printer_;
        if (StartDoc() != 0 || FirstPage() != 0 || Page(true, 0) != 0) return -2;
        EXPECT_EQ(pdev.jobSettings.secureMarking, 1u);
        return EndDoc();
    }
    size_t SpoolFiles() {
        size_t n = 0;
        for (DWORD id = 1; id < 20; ++id) n += SpoolFile(id).empty() ? 0 : 1;
        return n;
    }
    CountingMonitor monitor_;
};

TEST_F(MarkingMonitorTest, EachFurtherOutputIsAMonitoredJobOfItsOwn) {
    g_items[kItemMarkingMonitorOutputs] = 1;
    g_items[kItemMarkingMonitorRecords] = 1;
    ASSERT_EQ(PrintMarked(), 0);
    // The first output is the document's own job, registered elsewhere.
    EXPECT_EQ(g_records, (std::vector<std::string>{"", "68:CL7.J1", "68:CL7.J2"}));
    EXPECT_EQ(SpoolFiles(), 3u);
    EXPECT_EQ(monitor_.initialized, 2);
    EXPECT_EQ(monitor_.executed, 2);
    EXPECT_EQ(monitor_.uninitialized, 2);
}

TEST_F(MarkingMonitorTest, WithoutTheMonitorItemsNoOutputIsRegistered) {
    // Item 8201 on, item 1321 not set.
    g_items[kItemMarkingMonitorOutputs] = 1;
    ASSERT_EQ(PrintMarked(), 0);
    EXPECT_EQ(g_records, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(SpoolFiles(), 3u);
    EXPECT_EQ(monitor_.initialized, 0);
}

// An output the library cannot mark fails the job; its monitored job is let
// go without being watched, and the outputs already sent stay sent.
TEST_F(MarkingMonitorTest, AFailedOutputLetsItsMonitoredJobGo) {
    g_items[kItemMarkingMonitorOutputs] = 1;
    g_items[kItemMarkingMonitorRecords] = 1;
    g_failAt = 2;
    EXPECT_NE(PrintMarked(), 0);
    EXPECT_EQ(g_records.size(), 2u);
    EXPECT_EQ(monitor_.initialized, 1);
    EXPECT_EQ(monitor_.executed, 0);
    EXPECT_EQ(monitor_.uninitialized, 1);
}

}  // namespace
