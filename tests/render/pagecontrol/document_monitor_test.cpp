// Registering a finished job with the document monitor: the two records as
// the client library receives them, the delay of delayed print, and every
// refusal, each of which leaves no connection open.

#include "render/pagecontrol/document_monitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/jobcontrol/doc_mon_client.h"

using namespace Zqpf;

namespace {

class FakeMonitor : public IDocMonClient {
  public:
    ULONG_PTR handle = 0x77;
    std::string clientId = "CL7";
    std::string jobId = "J42";
    bool setDataAnswers = true;
    int initialized = 0, uninitialized = 0;
    std::vector<BYTE> received;  // destination record, then the job record it points to

    ULONG_PTR Initialize(DWORD) override {
        ++initialized;
        return handle;
    }
    BOOL CreateJobId(ULONG_PTR, char* buffer, size_t capacity) override {
        return Copy(jobId, buffer, capacity);
    }
    BOOL CreateClientId(ULONG_PTR, char* buffer, size_t capacity) override {
        return Copy(clientId, buffer, capacity);
    }
    BOOL SetData(ULONG_PTR, const BYTE* dest) override {
        received.assign(dest, dest + kMonitorDestinationRecordSize);
        const BYTE* job = nullptr;
        std::memcpy(&job, dest + 600, sizeof job);
        if (job != nullptr) received.insert(received.end(), job, job + kMonitorJobRecordSize);
        return setDataAnswers ? TRUE : FALSE;
    }
    void Exec(ULONG_PTR) override {}
    BOOL Uninitialize(ULONG_PTR) override {
        ++uninitialized;
        return TRUE;
    }

  private:
    static BOOL Copy(const std::string& text, char* buffer, size_t capacity) {
        if (text.size() + 1 > capacity) return FALSE;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return TRUE;
    }
};

DWORD Dword(const std::vector<BYTE>& bytes, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
std::string Text(const std::vector<BYTE>& bytes, size_t at, size_t field) {
    const char* p = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(p, strnlen(p, field));
}

MonitorJobDescription PrintJob() {
    MonitorJobDescription d;
    d.stapleFlag = 1;
    d.kindCode = 3;
    d.portName = "IP_10.0.0.5";
    d.documentName = "Quarterly report";
    d.kindText = "Tray 1";
    d.printerName = "Office LC";
    d.userName = "alice";
    d.spare = "";
    return d;
}

constexpr size_t kJob = kMonitorDestinationRecordSize;

TEST(DocumentMonitorTest, PrintJobRecordsReachTheMonitor) {
    FakeMonitor monitor;
    DocumentMonitorJob job;
    std::string id;
    ASSERT_EQ(RegisterDocumentMonitorJobAt(&job, &id, PrintJob(), &monitor, 0x123456789LL, 0),
              kMonitorRegistered);
    EXPECT_EQ(id, "CL7.J42");
    EXPECT_EQ(job.handle, 0x77u);
    EXPECT_EQ(monitor.uninitialized, 0);  // the owner ends it after spooling
    const auto& r = monitor.received;
    ASSERT_EQ(r.size(), kMonitorDestinationRecordSize + kMonitorJobRecordSize);
    // Destination record.
    EXPECT_EQ(Dword(r, 0), 608u);
    EXPECT_EQ(Dword(r, 4), 1u);
    EXPECT_EQ(Dword(r, 8), 3u);
    EXPECT_EQ(Dword(r, 12), 11u);
    EXPECT_EQ(Text(r, 16, 260), "IP_10.0.0.5");
    EXPECT_EQ(Text(r, 276, 256), "Office LC");
    EXPECT_EQ(Text(r, 532, 64), "alice");
    EXPECT_EQ(Dword(r, 596), 0u);
    // Job record.
    EXPECT_EQ(Dword(r, kJob), 812u);
    EXPECT_EQ(Dword(r, kJob + 4), 3u);
    EXPECT_EQ(Dword(r, kJob + 8), 0x23456789u);  // low 32 bits of the time
    EXPECT_EQ(Text(r, kJob + 12, 260), "IP_10.0.0.5");
    EXPECT_EQ(Text(r, kJob + 272, 64), "J42");
    EXPECT_EQ(Text(r, kJob + 336, 260), "Quarterly report");
    EXPECT_EQ(Text(r, kJob + 596, 32), "");
    EXPECT_EQ(Dword(r, kJob + 660), 1u);
    EXPECT_EQ(Dword(r, kJob + 664), 0u);  // not delayed print
    EXPECT_EQ(Text(r, kJob + 732, 80), "Tray 1");
    // The records stay with the registered job.
    EXPECT_EQ(job.records, r);
}

TEST(DocumentMonitorTest, FaxJobCarriesItsTextsAndNoStaple) {
    FakeMonitor monitor;
    MonitorJobDescription d = PrintJob();
    d.faxFlag = 1;
    d.kindCode = 1;
    d.kindText = nullptr;
    d.faxText1 = "0123 456";
    const std::string second(31, 'x');
    d.faxText2 = second.c_str();
    DocumentMonitorJob job;
    std::string id;
    ASSERT_EQ(RegisterDocumentMonitorJobAt(&job, &id, d, &monitor, 5, 0), kMonitorRegistered);
    const auto& r = monitor.received;
    EXPECT_EQ(Text(r, kJob + 596, 32), "0123 456");
    EXPECT_EQ(Text(r, kJob + 628, 32), second);
    EXPECT_EQ(Dword(r, kJob + 660), 0u);
    EXPECT_EQ(Text(r, kJob + 732, 80), "");
}

TEST(DocumentMonitorTest, DelayedPrintCountsToTheNextTimeOfDay) {
    const long ten = 10 * 3600;
    EXPECT_EQ(MonitorDelaySeconds(ten, 9, 30), 84600u);
    EXPECT_EQ(MonitorDelaySeconds(ten, 10, 0), 86400u);
    EXPECT_EQ(MonitorDelaySeconds(ten, 10, 1), 60u);
    EXPECT_EQ(MonitorDelaySeconds(ten + 59, 10, 1), 1u);
    FakeMonitor monitor;
    MonitorJobDescription d = PrintJob();
    d.kindCode = kMonitorKindDelayed;
    d.delayHour = 9;
    d.delayMinute = 30;
    DocumentMonitorJob job;
    std::string id;
    ASSERT_EQ(RegisterDocumentMonitorJobAt(&job, &id, d, &monitor, 0, ten), kMonitorRegistered);
    EXPECT_EQ(Dword(monitor.received, kJob + 664), 84600u);
}

TEST(DocumentMonitorTest, RefusalsLeaveNoConnectionOpen) {
    const std::string user64(64, 'u'), text80(80, 't'), fax32(32, 'f'), port260(260, 'p');
    struct Case {
        const char* what;
        void (*change)(MonitorJobDescription*, const std::string&);
        std::string text;
        WORD code;
    } cases[] = {
        {"no port", [](MonitorJobDescription* d, const std::string&) { d->portName = nullptr; }, "",
         kMonitorMissingArgument},
        {"no kind text",
         [](MonitorJobDescription* d, const std::string&) { d->kindText = nullptr; }, "",
         kMonitorMissingArgument},
        {"fax without texts", [](MonitorJobDescription* d, const std::string&) { d->faxFlag = 1; },
         "", kMonitorMissingArgument},
        {"fax flag 2", [](MonitorJobDescription* d, const std::string&) { d->faxFlag = 2; }, "",
         kMonitorBadFaxFlag},
        {"user of 64",
         [](MonitorJobDescription* d, const std::string& t) { d->userName = t.c_str(); }, user64,
         kMonitorTextTooLong},
        {"kind text of 80",
         [](MonitorJobDescription* d, const std::string& t) { d->kindText = t.c_str(); }, text80,
         kMonitorTextTooLong},
        {"port of 260",
         [](MonitorJobDescription* d, const std::string& t) { d->portName = t.c_str(); }, port260,
         kMonitorTextTooLong},
        {"fax text of 32",
         [](MonitorJobDescription* d, const std::string& t) {
             d->faxFlag = 1;
             d->faxText1 = "a";
             d->faxText2 = t.c_str();
         },
         fax32, kMonitorTextTooLong},
    };
    for (const Case& c : cases) {
        FakeMonitor monitor;
        MonitorJobDescription d = PrintJob();
        c.change(&d, c.text);
        DocumentMonitorJob job;
        std::string id = "unchanged";
        EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, &id, d, &monitor, 0, 0), c.code) << c.what;
        EXPECT_EQ(monitor.initialized, 0) << c.what;
        EXPECT_EQ(id, "unchanged") << c.what;
    }
    DocumentMonitorJob job;
    FakeMonitor monitor;
    EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, nullptr, PrintJob(), &monitor, 0, 0),
              kMonitorMissingArgument);

    // Failures once connected end the connection again.
    struct Connected {
        const char* what;
        std::string clientId, jobId;
        bool setData;
        WORD code;
    } connected[] = {
        {"ids of 51 together", std::string(30, 'c'), std::string(20, 'j'), true,
         kMonitorTextTooLong},
        {"ids of 47 together", std::string(30, 'c'), std::string(16, 'j'), true,
         kMonitorRegistered},
        {"no job id", "CL", std::string(64, 'j'), true, kMonitorFailed},
        {"set data refused", "CL", "J", false, kMonitorFailed},
    };
    for (const Connected& c : connected) {
        FakeMonitor fake;
        fake.clientId = c.clientId;
        fake.jobId = c.jobId;
        fake.setDataAnswers = c.setData;
        DocumentMonitorJob registered;
        std::string id;
        EXPECT_EQ(RegisterDocumentMonitorJobAt(&registered, &id, PrintJob(), &fake, 0, 0), c.code)
            << c.what;
        EXPECT_EQ(fake.uninitialized, c.code == kMonitorRegistered ? 0 : 1) << c.what;
        EXPECT_EQ(registered.handle, c.code == kMonitorRegistered ? fake.handle : 0u) << c.what;
    }
    FakeMonitor absent;
    absent.handle = 0;
    std::string id;
    EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, &id, PrintJob(), &absent, 0, 0), kMonitorFailed);
}

}  // namespace
