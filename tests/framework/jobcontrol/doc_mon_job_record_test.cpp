/*
 * Checks how a document-monitor record is built from a job's information block and the printer
 * settings, and how it is handed to a client. Open starts a connection, obtains the identifiers
 * and fills the fixed-size fields; Submit adds the time and delay and passes on the job part,
 * which points at the destination part. Reset, a further Open and the destructor each end the
 * connection. A fake client stands at the far end and logs what it receives, so the tests compare
 * bytes at the record's own offsets.
 */
#include "framework/jobcontrol/doc_mon_job_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// A client that records its calls and hands out fixed identifiers.
class FakeDocMonClient : public IDocMonClient {
  public:
    // The connection given to the record; 0 stands for a refused one.
    ULONG_PTR handle = 7;
    std::string jobId = "J42";
    std::string clientId = "C9";
    bool failJobId = false;
    bool acceptData = true;
    int initialized = 0;
    std::vector<ULONG_PTR> uninitialized;
    // A copy of the job part as it was during SetData. The destination part is not copied, and is
    // reached through the pointer inside these bytes.
    std::vector<BYTE> handedOver;

    ULONG_PTR Initialize(DWORD) override {
        ++initialized;
        return handle;
    }
    BOOL CreateJobId(ULONG_PTR, char* buffer, size_t capacity) override {
        if (failJobId) return FALSE;
        return Write(jobId, buffer, capacity);
    }
    BOOL CreateClientId(ULONG_PTR, char* buffer, size_t capacity) override {
        return Write(clientId, buffer, capacity);
    }
    BOOL SetData(ULONG_PTR, const BYTE* jobPart) override {
        handedOver.assign(jobPart, jobPart + CDocMonJobRecord::kJobPartSize);
        return acceptData;
    }
    void Exec(ULONG_PTR) override {}
    BOOL Uninitialize(ULONG_PTR h) override {
        uninitialized.push_back(h);
        return TRUE;
    }

  private:
    // Writes at most `capacity` bytes: a text that fills them has no terminator.
    static BOOL Write(const std::string& text, char* buffer, size_t capacity) {
        // Clearing first gives shorter texts their terminator: "J42" in a 64-byte field is
        // followed by 61 zeros, while a text of 64 characters leaves none.
        std::memset(buffer, 0, capacity);
        std::memcpy(buffer, text.data(), std::min(text.size(), capacity));
        return TRUE;
    }
};

// Reads through a copy, so any offset with four bytes behind it will do, aligned or not.
DWORD Word(const std::vector<BYTE>& bytes, size_t at) {
    DWORD value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

// A local time of today at hh:mm:ss as seconds since 1970.
std::time_t TodayAt(int hour, int minute, int second) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1 mktime works out by itself whether daylight saving applies at the new hour; the flag
    // taken from the current time could be wrong for it and shift the result by an hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

TEST(DocMonJobRecord, ConstructedAndResetStateHoldsOnlyTheSizeAndHeaderWords) {
    FakeDocMonClient client;
    CDocMonJobRecord record(&client);
    std::vector<BYTE> expected(CDocMonJobRecord::kSize, 0);
    // These words open the job part, which begins at byte 8 of the record. It is 608 bytes long,
    // so the destination part follows at 616 with its own size, 812.
    const DWORD words[] = {608, 1, 3, 11};
    for (int i = 0; i < 4; ++i) std::memcpy(&expected[8 + 4 * i], &words[i], 4);
    const DWORD destSize = 812;
    std::memcpy(&expected[616], &destSize, 4);
    EXPECT_EQ(std::vector<BYTE>(record.Bytes(), record.Bytes() + CDocMonJobRecord::kSize),
              expected);

    CJobInfoBlock block;
    block.SetString(kJobItemDocumentName, "Doc");
    ASSERT_TRUE(record.Open(block, nullptr));
    // Submitting first fills the time and the pointer to the destination part too, so the
    // comparison after Reset also shows that these are wiped and the header words put back.
    record.Submit();
    record.Reset();
    EXPECT_EQ(record.GetHandle(), 0u);
    EXPECT_EQ(client.uninitialized, std::vector<ULONG_PTR>{7});
    EXPECT_EQ(std::vector<BYTE>(record.Bytes(), record.Bytes() + CDocMonJobRecord::kSize),
              expected);
}

TEST(DocMonJobRecord, OpenFillsFieldsFromTheBlockAndSettings) {
    FakeDocMonClient client;
    CJobInfoBlock block;
    block.SetString(kJobItemDocumentName, "Quarterly report");
    block.SetString(kJobItemPrinterName, "Office");
    block.SetString(kJobItemUserName, "alice");
    block.SetString(kJobItemPortName, "IP_10.0.0.5");
    block.SetString(kJobItemDestination, "Room 4");
    block.SetString(kJobItemJobType, "SecurePrint");
    FakeManager manager;
    manager.SetCurrent("StapleInMenu", "Off");
    // The setting is wider than the 16-bit time field: of 0x10815 the low word 0x0815 remains, as
    // the check below expects.
    manager.SetCurrent("DelayedPrintTime", std::to_string(0x10815));  // high bits dropped

    CDocMonJobRecord record(&client);
    ASSERT_TRUE(record.Open(block, &manager));
    EXPECT_EQ(record.GetHandle(), 7u);
    EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestDocument, 260), "Quarterly report");
    EXPECT_EQ(record.JobText(CDocMonJobRecord::kJobPrinter, 256), "Office");
    EXPECT_EQ(record.JobText(CDocMonJobRecord::kJobUser, 64), "alice");
    EXPECT_EQ(record.JobText(CDocMonJobRecord::kJobPort, 260), "IP_10.0.0.5");
    EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestPort, 260), "IP_10.0.0.5");
    EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestText, 80), "Room 4");
    EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestJobId, 64), "J42");
    EXPECT_EQ(record.DestWord(CDocMonJobRecord::kDestKind), 3u);
    EXPECT_EQ(record.DestWord(CDocMonJobRecord::kDestStaple), 0u);
    EXPECT_EQ(record.GetDelayedPrintTime(), 0x0815);
    EXPECT_EQ(block.GetString(kJobItemDocMonJobId), "C9.J42");

    // Settings that cannot be read: staple on, no delayed-print time.
    FakeManager empty;
    // Reading again on the open record must overwrite the earlier values, staple 0 and time
    // 0x0815, instead of keeping them when a setting is absent.
    record.ReadSettings(&empty);
    EXPECT_EQ(record.DestWord(CDocMonJobRecord::kDestStaple), 1u);
    EXPECT_EQ(record.GetDelayedPrintTime(), 0);
}

TEST(DocMonJobRecord, LongTextsAreCutToTheirFieldWithoutTerminator) {
    FakeDocMonClient client;
    CJobInfoBlock block;
    const std::string destination(80, 'd');
    ASSERT_TRUE(block.SetString(kJobItemDestination, destination.c_str()));
    CDocMonJobRecord record(&client);
    ASSERT_TRUE(record.Open(block, nullptr));
    // The 80 bytes fill the field; the next field (none here) starts at its end.
    EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestText, 80), destination);
    // The last of the 80 bytes still holds a letter, so readers of this field have to limit
    // themselves by its size and not look for a zero.
    EXPECT_EQ(record.Bytes()[CDocMonJobRecord::kDestPart + CDocMonJobRecord::kDestText + 79], 'd');
}

TEST(DocMonJobRecord, JoinedIdentifierIsStoredOnlyWhenItFits) {
    // Two identifiers of 63 characters join to 63 + 1 + 63 = 127 and are stored; two of 64 would
    // make 129 and leave the old text untouched, not cut. An empty client identifier still gives
    // ".J", but when both are empty nothing is written.
    struct Case {
        std::string clientId, jobId, before, after;
    } cases[] = {
        {"C", "J", "old", "C.J"},
        {"", "J", "old", ".J"},
        {"", "", "old", "old"},                                      // nothing to join
        {std::string(64, 'c'), std::string(64, 'j'), "old", "old"},  // both fill their field
        {std::string(63, 'c'), std::string(63, 'j'), "old",
         std::string(63, 'c') + "." + std::string(63, 'j')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientId.size());
        FakeDocMonClient client;
        client.clientId = c.clientId;
        client.jobId = c.jobId;
        CJobInfoBlock block;
        block.SetString(kJobItemDocMonJobId, c.before.c_str());
        CDocMonJobRecord record(&client);
        ASSERT_TRUE(record.Open(block, nullptr));
        EXPECT_EQ(block.GetString(kJobItemDocMonJobId), c.after);
    }
}

TEST(DocMonJobRecord, JobKindFromJobTypeAndFaxText) {
    // A job type without a kind of its own gives 0. Fax gives 1, or 6 when some line of the fax
    // text starts with the @DESE attribute; neither the end of that line nor a value is required,
    // but leading blanks prevent the match.
    struct Case {
        const char* type;
        const char* faxText;
        DWORD kind;
    } cases[] = {
        {"NormalPrint", "", 0},
        {"Anything", "", 0},
        {"SamplePrint", "", 4},
        {"DelayedPrint", "", 5},
        {"SaveToMailBox", "", 9},
        {"Form", "", 8},
        {"Fax", "", 1},
        {"Fax", "@PJL SET JOBATTR=\"@FAXN=1\"\r\n@PJL SET JOBATTR=\"@DESE=0123\"\r\n", 6},
        {"Fax", "@PJL SET JOBATTR=\"@FAXN=1\"\n@PJL SET JOBATTR=\"@DESE", 6},  // no final line end
        {"Fax", "  @PJL SET JOBATTR=\"@DESE=1\"\n", 1},  // must begin the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.faxText);
        FakeDocMonClient client;
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.type);
        // An empty text leaves the item unset, so the plain Fax case covers a block that has no
        // fax text at all.
        if (*c.faxText != 0) block.SetString(kJobItemFaxJclText, c.faxText);
        block.SetString(kJobItemFaxLine1, "Line one");
        CDocMonJobRecord record(&client);
        ASSERT_TRUE(record.Open(block, nullptr));
        EXPECT_EQ(record.DestWord(CDocMonJobRecord::kDestKind), c.kind);
        // The fax line is put in the block for every case, yet it may reach the record for the Fax
        // type alone.
        EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestFax1, 32),
                  std::string(c.type) == "Fax" ? "Line one" : "");
    }
}

TEST(DocMonJobRecord, FailedConnectionOrIdentifierLeavesTheRecordReset) {
    FakeDocMonClient client;
    client.handle = 0;
    CJobInfoBlock block;
    CDocMonJobRecord none(&client);
    EXPECT_FALSE(none.Open(block, nullptr));
    EXPECT_EQ(none.GetHandle(), 0u);
    // Without a connection there is nothing to end. In the next case the connection 7 exists when
    // the identifier fails, so Open has to end it before returning.
    EXPECT_TRUE(client.uninitialized.empty());

    FakeDocMonClient failing;
    failing.failJobId = true;
    CDocMonJobRecord record(&failing);
    EXPECT_FALSE(record.Open(block, nullptr));
    EXPECT_EQ(record.GetHandle(), 0u);
    EXPECT_EQ(failing.uninitialized, std::vector<ULONG_PTR>{7});

    // No client installed at all.
    CDocMonJobRecord absent;
    EXPECT_FALSE(absent.Open(block, nullptr));
}

TEST(DocMonJobRecord, OpenTwiceAndDestroyEachEndTheConnection) {
    FakeDocMonClient client;
    CJobInfoBlock block;
    {
        CDocMonJobRecord record(&client);
        ASSERT_TRUE(record.Open(block, nullptr));
        // The second Open must end the first connection before it replaces the handle, or that one
        // would be lost. The destructor then ends the second, which makes two of each.
        ASSERT_TRUE(record.Open(block, nullptr));
        EXPECT_EQ(client.uninitialized.size(), 1u);
    }
    EXPECT_EQ(client.initialized, 2);
    EXPECT_EQ(client.uninitialized.size(), 2u);
}

TEST(DocMonJobRecord, SubmitStampsTimeDelayAndHandsOver) {
    // The chosen time holds the hour in its high byte and the minute in its low byte: 0x081E is
    // 08:30. At 09:00 that has passed, so it means tomorrow, 23.5 hours or 84600 seconds ahead.
    // 0x0900 at 09:00:59 still counts as today and gives -59. Other job types get 0 even when a
    // time is set.
    struct Case {
        const char* type;
        int nowHour, nowMinute, nowSecond;
        WORD chosen;
        long minDelay, maxDelay;
    } cases[] = {
        // 08:30 chosen at 09:00: the next day (an hour's DST shift allowed).
        {"DelayedPrint", 9, 0, 0, 0x081E, 84600 - 3600, 84600 + 3600},
        // The current minute: today, up to 59 seconds ago.
        {"DelayedPrint", 9, 0, 59, 0x0900, -59, -59},
        {"DelayedPrint", 9, 0, 0, 0x0A00, 3600, 3600},
        {"NormalPrint", 9, 0, 0, 0x0A00, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        FakeDocMonClient client;
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.type);
        FakeManager manager;
        manager.SetCurrent("DelayedPrintTime", std::to_string(c.chosen));
        CDocMonJobRecord record(&client);
        ASSERT_TRUE(record.Open(block, &manager));
        const std::time_t now = TodayAt(c.nowHour, c.nowMinute, c.nowSecond);
        // The time is passed in, so the expected delays do not depend on when the test runs.
        record.SubmitAt(now);
        // The field is an unsigned word, but a delay can be negative: -59 is stored as 4294967237
        // and has to be read back as signed.
        const LONG delay = static_cast<LONG>(record.DestWord(CDocMonJobRecord::kDestDelay));
        EXPECT_GE(delay, c.minDelay);
        EXPECT_LE(delay, c.maxDelay);
        EXPECT_EQ(record.DestWord(CDocMonJobRecord::kDestTime), static_cast<DWORD>(now));
        EXPECT_TRUE(record.IsHandedOver());

        // The client got the job part, pointing at the destination part.
        ASSERT_EQ(client.handedOver.size(), 608u);
        EXPECT_EQ(Word(client.handedOver, 0), 608u);
        // The pointer takes the last 8 of the job part's 608 bytes. It refers into the record
        // itself, so the record must not move or go away while the client follows it.
        const BYTE* dest = nullptr;
        std::memcpy(&dest, &client.handedOver[600], sizeof(dest));
        EXPECT_EQ(dest, record.Bytes() + CDocMonJobRecord::kDestPart);
    }
}

TEST(DocMonJobRecord, RefusedHandOverLeavesTheFlagClear) {
    FakeDocMonClient client;
    client.acceptData = false;
    CJobInfoBlock block;
    CDocMonJobRecord record(&client);
    ASSERT_TRUE(record.Open(block, nullptr));
    // Submit reports nothing here; a caller learns from IsHandedOver whether the client took the
    // data.
    record.Submit();
    EXPECT_FALSE(record.IsHandedOver());
}
