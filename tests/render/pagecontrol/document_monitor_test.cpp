// Registering a finished job with the document monitor: the two records as
// the client library receives them, the delay of delayed print, and every
// refusal, each of which leaves no connection open.

#include "render/pagecontrol/document_monitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <map>

#include "../frontend/fake_settings.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "item_tables.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/render_pdev.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// Stands in for the client library: it answers from its public fields, so a test sets up a failure
// by changing a field before registering. A fresh instance accepts a job. The two counters show
// whether each connection opened was also ended.
class FakeMonitor : public IDocMonClient {
  public:
    // Zero here plays a monitor that cannot be reached; registration then answers kMonitorFailed.
    ULONG_PTR handle = 0x77;
    std::string clientId = "CL7";
    std::string jobId = "J42";
    // When false, SetData still captures the records and only its answer changes, so the refusal
    // comes after the connection is open.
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
    // Flattens both records into one vector. The job record is reached through a pointer stored in
    // the destination record at offset 600; memcpy reads it because a byte buffer promises no
    // alignment. With 8-byte pointers it ends at 608, the record's full size. A null pointer
    // leaves only the destination record in `received`, which a check of its size would show.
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
    // Counts the terminating zero and leaves the buffer untouched on refusal. An id of 64 letters
    // needs 65 bytes, so a 64-byte buffer refuses it; the "no job id" case below relies on this.
    static BOOL Copy(const std::string& text, char* buffer, size_t capacity) {
        if (text.size() + 1 > capacity) return FALSE;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return TRUE;
    }
};

// Does no range check: the vector must already hold at least `at` + 4 bytes, so check that a
// registration succeeded before reading from its records.
DWORD Dword(const std::vector<BYTE>& bytes, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
// Stops at the end of the field, so a text that lost its terminating zero comes back at full width
// and fails the comparison instead of running into the next field.
std::string Text(const std::vector<BYTE>& bytes, size_t at, size_t field) {
    const char* p = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(p, strnlen(p, field));
}

// A description that registers as it stands; tests change one or two fields of it, so a refusal
// can be put down to that change. The texts are string literals and stay valid in every copy. A
// text put in their place must outlive the registration call, since the description holds bare
// pointers.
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

// Where the job record starts in FakeMonitor::received; offsets within that record are added to
// it.
constexpr size_t kJob = kMonitorDestinationRecordSize;

TEST(DocumentMonitorTest, PrintJobRecordsReachTheMonitor) {
    FakeMonitor monitor;
    DocumentMonitorJob job;
    std::string id;
    // The time passed here needs more than 32 bits on purpose, to show which part the record
    // keeps. The last argument is the present second of the day, which matters for delayed print.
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
    // The text fields lie end to end: 16 + 260 = 276, 276 + 256 = 532, 532 + 64 = 596. The four
    // bytes at 596 then bring the job pointer to offset 600.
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

// With the fax flag set, the two fax texts become required and the kind text may be null. PrintJob
// sets the staple flag to 1, so the 0 expected at offset 660 shows that a fax drops it.
TEST(DocumentMonitorTest, FaxJobCarriesItsTextsAndNoStaple) {
    FakeMonitor monitor;
    MonitorJobDescription d = PrintJob();
    d.faxFlag = 1;
    d.kindCode = 1;
    d.kindText = nullptr;
    d.faxText1 = "0123 456";
    // 31 letters and the zero just fill the 32-byte field; the refusal test below tries 32
    // letters. The string is a named local because the description keeps only its pointer.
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

// The delay is the target time minus the present second of the day, plus a day when that is not
// positive. At 10:00:00 (36000), 9:30 is 34200, so -1800 + 86400 = 84600. A target equal to the
// present gives a whole day, never 0, so results run from 1 to 86400.
TEST(DocumentMonitorTest, DelayedPrintCountsToTheNextTimeOfDay) {
    const long ten = 10 * 3600;
    EXPECT_EQ(MonitorDelaySeconds(ten, 9, 30), 84600u);
    EXPECT_EQ(MonitorDelaySeconds(ten, 10, 0), 86400u);
    EXPECT_EQ(MonitorDelaySeconds(ten, 10, 1), 60u);
    EXPECT_EQ(MonitorDelaySeconds(ten + 59, 10, 1), 1u);
    FakeMonitor monitor;
    MonitorJobDescription d = PrintJob();
    // The kind decides whether the delay field is filled: the print job of kind 3 above leaves it
    // 0.
    d.kindCode = kMonitorKindDelayed;
    d.delayHour = 9;
    d.delayMinute = 30;
    DocumentMonitorJob job;
    std::string id;
    ASSERT_EQ(RegisterDocumentMonitorJobAt(&job, &id, d, &monitor, 0, ten), kMonitorRegistered);
    EXPECT_EQ(Dword(monitor.received, kJob + 664), 84600u);
}

TEST(DocumentMonitorTest, RefusalsLeaveNoConnectionOpen) {
    // Each text is exactly as long as its field, so it is one byte too long once the terminating
    // zero is counted.
    const std::string user64(64, 'u'), text80(80, 't'), fax32(32, 'f'), port260(260, 'p');
    struct Case {
        const char* what;
        // A plain function pointer cannot carry captures, so the long text arrives as a parameter.
        // It lives in the Case, which outlasts the call that reads it.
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
             // The flag and the first text are set validly, so only the length of the second can
             // cause the refusal.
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
        // Preset so that any write to the id on a refused job shows.
        std::string id = "unchanged";
        EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, &id, d, &monitor, 0, 0), c.code) << c.what;
        // These refusals come from checking the description, before the monitor is contacted at
        // all.
        EXPECT_EQ(monitor.initialized, 0) << c.what;
        EXPECT_EQ(id, "unchanged") << c.what;
    }
    DocumentMonitorJob job;
    FakeMonitor monitor;
    EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, nullptr, PrintJob(), &monitor, 0, 0),
              kMonitorMissingArgument);

    // Failures once connected end the connection again.
    struct Connected {
        // The joined id counts its dot: 30 + 1 + 20 = 51 is refused, 30 + 1 + 16 = 47 is accepted.
        // The length can be judged only after the monitor has supplied both ids, so this refusal
        // has a connection to end.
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
        // A failure ends the connection exactly once; a success leaves it open for the owner of
        // the job, who needs the handle to end it.
        EXPECT_EQ(fake.uninitialized, c.code == kMonitorRegistered ? 0 : 1) << c.what;
        EXPECT_EQ(registered.handle, c.code == kMonitorRegistered ? fake.handle : 0u) << c.what;
    }
    FakeMonitor absent;
    absent.handle = 0;
    std::string id;
    EXPECT_EQ(RegisterDocumentMonitorJobAt(&job, &id, PrintJob(), &absent, 0, 0), kMonitorFailed);
}

// ---- The job's description from its settings ---------------------------------

std::map<WORD, LONG> g_items;
// Globals because the query hook is a plain function without a context of its own. Their contents
// outlive a test, so the fixture clears them in SetUp.
std::map<WORD, std::u16string> g_texts;

DWORD FakeQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    return itemtest::AnswerItem(g_items, &g_texts, id, type, length, slot);
}

// Runs BuildMonitorJobRecord on device items taken from g_items and g_texts, with the fake monitor
// receiving the result. A test fills the maps, calls Build, then reads the records through JobWord
// and JobText, which need a successful Build first.
class MonitorRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_items.clear();
        g_texts.clear();
        SetQueryDeviceItemFunction(&FakeQuery);
        // The settings are reached through a chain of bare pointers, pdev_ to owner_ to settings_.
        // All three are fixture members, so they live equally long.
        owner_.manager = &settings_;
        pdev_.owner = &owner_;
        document_ = {u"Office LC", u"IP_10.0.0.5", u"Minutes", u"bob"};
    }
    // The query function is shared by the whole process; without putting the real one back, later
    // tests in the same program would read these maps.
    void TearDown() override { SetQueryDeviceItemFunction(&QueryDeviceItem); }
    bool Build() { return BuildMonitorJobRecord(document_, &pdev_, &job_, &id_, &monitor_); }
    DWORD JobWord(size_t at) const { return Dword(monitor_.received, kJob + at); }
    std::string JobText(size_t at, size_t field) const {
        return Text(monitor_.received, kJob + at, field);
    }

    TestMachine machine_;
    rendertest::FakeSettings settings_;
    rendertest::FakeOwner owner_;
    RenderPDEV pdev_;
    MonitorDocumentInfo document_;
    FakeMonitor monitor_;
    DocumentMonitorJob job_;
    std::string id_;
};

TEST_F(MonitorRecordTest, PrintTypesGiveTheirKindsTextsAndUser) {
    // Item 334 selects the kind: 1 gives 3, 2 gives 4, and a missing or unknown value gives 0.
    // Item 336 turns type 1 into kind 8 with the text of item 338. Item 5127 selects the user: 4
    // takes text 5121, 6 takes text 5150, and without it the document's own user stays.
    struct Case {
        const char* what;
        std::map<WORD, LONG> items;
        std::map<WORD, std::u16string> texts;
        DWORD kind;
        std::string text, user;
        DWORD staple;
    } cases[] = {
        {"normal", {}, {}, 0, "", "bob", 0},
        {"secure, stapled, login user",
         {{334, 1}, {326, 2}, {5127, 4}},
         {{5121, u"login"}},
         3,
         "",
         "login",
         1},
        {"sample, card user", {{334, 2}, {5127, 6}}, {{5150, u"card"}}, 4, "", "card", 0},
        {"overlay form", {{334, 1}, {336, 1}}, {{338, u"Letterhead"}}, 8, "Letterhead", "bob", 0},
        {"unknown print type", {{334, 7}}, {}, 0, "", "bob", 0},
    };
    for (const Case& c : cases) {
        g_items = c.items;
        g_texts = c.texts;
        // A new monitor for each case, so no record or count carries over from the case before.
        monitor_ = FakeMonitor{};
        ASSERT_TRUE(Build()) << c.what;
        EXPECT_EQ(JobWord(4), c.kind) << c.what;
        EXPECT_EQ(JobText(732, 80), c.text) << c.what;
        EXPECT_EQ(JobWord(660), c.staple) << c.what;
        EXPECT_EQ(Text(monitor_.received, 532, 64), c.user) << c.what;
        EXPECT_EQ(Text(monitor_.received, 276, 256), "Office LC") << c.what;
        EXPECT_EQ(JobText(336, 260), "Minutes") << c.what;
        EXPECT_EQ(id_, "CL7.J42") << c.what;
    }
}

TEST_F(MonitorRecordTest, DelayedPrintCarriesTheDelayToItsTime) {
    // Items 451 and 452 give the hour and minute. Build takes no clock argument, so the delay
    // depends on when the test runs and only its range can be checked.
    g_items = {{334, 4}, {451, 9}, {452, 30}};
    ASSERT_TRUE(Build());
    EXPECT_EQ(JobWord(4), 5u);
    EXPECT_GE(JobWord(664), 1u);
    EXPECT_LE(JobWord(664), 86400u);
}

TEST_F(MonitorRecordTest, FaxReadsItsHandOverFileOnce) {
    namespace fs = std::filesystem;
    // The item text names the file without its extension, and drive C: maps to the folder "c"
    // under the test machine's root.
    const fs::path path = fs::path(machine_.root()) / "c" / "Fax" / "job1.mk";
    fs::create_directories(path.parent_path());
    // Two 32-byte fields: the first is padded with zeros, the second is filled to its last byte
    // and so comes out as 31 letters.
    std::string bytes(64, '\0');
    bytes.replace(0, 8, "555-0100");
    bytes.replace(32, 32, std::string(32, 'n'));  // no zero: cut to its field
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before Build reads them.
    std::ofstream(path, std::ios::binary) << bytes;
    g_items = {{334, 5}, {1800, 1}};
    g_texts = {{1799, u"C:\\Fax\\job1"}};
    ASSERT_TRUE(Build());
    EXPECT_EQ(JobWord(4), 6u);
    EXPECT_EQ(JobText(596, 32), "555-0100");
    EXPECT_EQ(JobText(628, 32), std::string(31, 'n'));
    EXPECT_EQ(JobText(732, 80), "");
    // Build removes the file once it has read it.
    EXPECT_FALSE(fs::exists(path));

    // Read once: a second job finds no file and is not registered.
    monitor_ = FakeMonitor{};
    EXPECT_FALSE(Build());
    EXPECT_EQ(monitor_.initialized, 0);
}

TEST_F(MonitorRecordTest, UnregisteredJobsLeaveNothingOpen) {
    // A short hand-over file, a mailbox job, and a monitor that refuses.
    namespace fs = std::filesystem;
    const fs::path path = fs::path(machine_.root()) / "c" / "Fax" / "short.mk";
    fs::create_directories(path.parent_path());
    // Nine bytes, short of the 64 that the two fields take.
    std::ofstream(path, std::ios::binary) << "too short";
    g_items = {{334, 5}};
    g_texts = {{1799, u"C:\\Fax\\short"}};
    EXPECT_FALSE(Build());
    // Print type 3 is refused without reaching the monitor, although the other types tried here do
    // have a kind.
    g_items = {{334, 3}};
    EXPECT_FALSE(Build());
    EXPECT_EQ(monitor_.initialized, 0);
    g_items.clear();
    monitor_.setDataAnswers = false;
    EXPECT_FALSE(Build());
    // The same monitor served all three builds, so a count of 1 also confirms that only the last
    // one connected.
    EXPECT_EQ(monitor_.initialized, 1);
    EXPECT_EQ(monitor_.uninitialized, 1);
    EXPECT_EQ(job_.handle, 0u);
}

}  // namespace
