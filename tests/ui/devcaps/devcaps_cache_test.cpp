// The store of capability answers: stored bytes checked before use, the
// freshness of short entries, the validity of per-user long copies and the
// forms time.

#include "ui/devcaps/devcaps_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "devcaps_test_support.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/sync.h"
#include "platform/system.h"

namespace {

using namespace Zqpf;
using dctest::ClockedCache;

// Runs the capability store against a newly installed printer in every printer-based test: entries
// go in through a CDevCapsCache, are sometimes altered through the registry or a second store
// object, and are then read or checked for validity. Per-user entries lie below the key that
// MakeUserKey makes, so tests that expect such a write to succeed call it first. A long copy is
// valid by agreement between its stamp and the printer-wide one, and paper copies also need a
// matching forms time. The order is therefore write, stamp, then check. The last two tests cover
// the time conversions beneath this and need no printer.
class DevCapsCacheTest : public dctest::PrinterFixture {};

TEST_F(DevCapsCacheTest, UserEntryRoundTripAndDamagedDataIsAMiss) {
    const std::u16string userKey = MakeUserKey();
    CDevCapsCache cache(printer_, true);
    const WORD list[3] = {9, 8, 1};
    ASSERT_TRUE(cache.WriteUserEntry(u"DC_PAPERS", reinterpret_cast<const BYTE*>(list), sizeof list,
                                     3, true));

    WORD out[3] = {};
    DWORD result = 0;
    // The third member of the buffer argument is the size of one element in bytes. Three WORD
    // elements of 2 bytes need 6, which is exactly sizeof out, so the list is copied.
    ASSERT_TRUE(cache.ReadUserEntry(u"DC_PAPERS", {out, sizeof out, 2}, &result));
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 1);

    // A buffer one element short gets the count alone.
    WORD small[2] = {0x7777, 0x7777};
    // Cleared so that the 3 below can only come from this call. The buffer has 4 bytes where 6 are
    // needed, and the 0x7777 filling shows that no partial list is copied into it.
    result = 0;
    ASSERT_TRUE(cache.ReadUserEntry(u"DC_PAPERS", {small, sizeof small, 2}, &result));
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(small[0], 0x7777);

    // "Result" no longer matching "Data": the entry is not used.
    CCurrentUserRegAccess entry(userKey + u"\\DriverSettings\\Capabilities\\DC_PAPERS");
    // Changes the count behind the store's back: 1000000 elements of 2 bytes would need 2000000
    // bytes, while "Data" still holds 6.
    ASSERT_TRUE(entry.WriteDword(u"Result", 1000000));
    // A marker value: a miss must leave the caller's result as it was, so 5 has to survive the
    // failed read.
    result = 5;
    EXPECT_FALSE(cache.ReadUserEntry(u"DC_PAPERS", {out, sizeof out, 2}, &result));
    EXPECT_EQ(result, 5u);
    // A count query reads "Result" only.
    EXPECT_TRUE(cache.ReadUserEntry(u"DC_PAPERS", {}, &result));
    EXPECT_EQ(result, 1000000u);
    // "Result" of another type is no entry.
    ASSERT_TRUE(entry.WriteBinary(u"Result", reinterpret_cast<const BYTE*>(list), 6));
    EXPECT_FALSE(cache.ReadUserEntry(u"DC_PAPERS", {}, &result));
}

TEST_F(DevCapsCacheTest, NoUserEntryIsWrittenWithoutTheUsersPrinterKey) {
    CDevCapsCache cache(printer_, true);
    std::u16string path;
    // MakeUserKey is deliberately not called here, so the store finds no key to put entries under
    // and must refuse the write instead of creating one.
    EXPECT_FALSE(cache.GetUserKeyPath(path));
    EXPECT_FALSE(cache.WriteUserEntry(u"DC_DUPLEX", nullptr, 0, 1, true));
    // This free function gives the path even though the key does not exist, which lets the test
    // look at the very place a wrong write would have created.
    ASSERT_TRUE(GetPrinterUserKeyPath(printer_, path));
    EXPECT_FALSE(CCurrentUserRegAccess(path).KeyExists());
}

TEST_F(DevCapsCacheTest, PrinterEntryWithoutDataAnswersOnlyAnEmptyList) {
    CDevCapsCache cache(printer_, true);
    LONG out[4] = {};
    DWORD result = 0;
    // No bytes and a count of 0 agree with each other (0 * 8 = 0), so this is a complete entry for
    // an empty list.
    ASSERT_TRUE(cache.WritePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", nullptr, 0, 0));
    EXPECT_TRUE(
        cache.ReadPrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", {out, sizeof out, 8}, &result));
    EXPECT_EQ(result, 0u);
    // A count of two with no "Data" would leave the caller's buffer unfilled.
    ASSERT_TRUE(cache.WritePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", nullptr, 0, 2));
    // A count of 2 with 8 bytes per element calls for 16 bytes, and none are stored.
    EXPECT_FALSE(
        cache.ReadPrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", {out, sizeof out, 8}, &result));
    // The count is in pairs, not in LONG values: 16 bytes at 8 per element make 2. That puts the
    // second pair at out[2] and out[3].
    const LONG pairs[4] = {300, 300, 600, 600};
    ASSERT_TRUE(cache.WritePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME",
                                        reinterpret_cast<const BYTE*>(pairs), sizeof pairs, 2));
    ASSERT_TRUE(
        cache.ReadPrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", {out, sizeof out, 8}, &result));
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(out[2], 600);
}

TEST_F(DevCapsCacheTest, StoredDataLargerThanItsCountIsAMiss) {
    // More bytes than the count says is a damaged or stale entry as much as
    // fewer: its count no longer tells what the list holds.
    MakeUserKey();
    CDevCapsCache cache(printer_, true);
    const LONG pairs[4] = {300, 300, 600, 600};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pairs);
    LONG out[4] = {};
    DWORD result = 7;
    // Stores 16 bytes under a count of 1, which accounts for 8. The write itself does not compare
    // the two; the mismatch is found when the entry is read.
    ASSERT_TRUE(cache.WritePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", bytes, sizeof pairs, 1));
    EXPECT_FALSE(
        cache.ReadPrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", {out, sizeof out, 8}, &result));
    ASSERT_TRUE(cache.WriteUserEntry(u"DC_ENUMRESOLUTIONS", bytes, sizeof pairs, 1, true));
    EXPECT_FALSE(cache.ReadUserEntry(u"DC_ENUMRESOLUTIONS", {out, sizeof out, 8}, &result));
    // Both the printer-wide and the per-user miss must leave the marker 7 and the zeroed buffer
    // alone.
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(out[0], 0);
}

TEST_F(DevCapsCacheTest, ShortEntryIsFreshForTenSecondsOfTheSameHour) {
    MakeUserKey();
    ClockedCache cache(printer_, true);
    cache.useClock = true;
    // The fields run year, month, day of week, day, hour, minute, second, millisecond, so the
    // entry is stamped on the 17th at 13:20:30. The day of week stays 0 throughout.
    cache.now = {2024, 5, 0, 17, 13, 20, 30, 0};
    ASSERT_TRUE(cache.WriteUserEntry(u"DC_BINS", nullptr, 0, 2, true));
    struct Case {
        WORD day, hour, minute, second;
        bool fresh;
    };
    // Against the stamp 13:20:30, second 40 is 10 seconds old and still fresh, while 41 is 11 and
    // stale. The rows with hour 14 and day 18 are one second on by minute and second alone, so
    // they fail unless hour and day are compared too. Second 29 lies before the stamp, as after a
    // clock set back, and 13:21:00 is 30 seconds old across a minute change.
    const Case cases[] = {
        {17, 13, 20, 35, true},  {17, 13, 20, 40, true},  {17, 13, 20, 41, false},
        {17, 14, 20, 31, false}, {18, 13, 20, 31, false}, {17, 13, 20, 29, false},
        {17, 13, 21, 0, false},
    };
    for (const Case& c : cases) {
        cache.now = {2024, 5, 0, c.day, c.hour, c.minute, c.second, 0};
        EXPECT_EQ(cache.IsUserEntryFresh(u"DC_BINS"), c.fresh)
            << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
    // An entry written without a stamp is never fresh.
    EXPECT_TRUE(cache.WriteUserEntry(u"DC_BINNAMES", nullptr, 0, 2, false));
    EXPECT_FALSE(cache.IsUserEntryFresh(u"DC_BINNAMES"));
}

TEST_F(DevCapsCacheTest, UserCopyIsValidWhileItCarriesThePrinterStamp) {
    const std::u16string userKey = MakeUserKey();
    CDevCapsCache writer(printer_, true);
    ASSERT_TRUE(writer.WritePrinterEntry(u"DC_DUPLEX_LONGTIME", nullptr, 0, 1));
    ASSERT_TRUE(writer.StampPrinterEntry(u"DC_DUPLEX_LONGTIME"));

    // A second object, so the printer stamp it works with has to come from the stored entry and
    // not from what the writer remembers.
    CDevCapsCache reader(printer_, true);
    // The first check finds no user copy, but keeps the printer stamp.
    EXPECT_FALSE(reader.IsUserEntryValid(userKey, u"DC_DUPLEX_LONGTIME", false));
    ASSERT_TRUE(reader.WriteUserEntry(u"DC_DUPLEX_LONGTIME", nullptr, 0, 1, false));
    // Uses the printer stamp kept by the check above, so IsUserEntryValid must run on the same
    // object before this call.
    ASSERT_TRUE(reader.StampUserEntry(u"DC_DUPLEX_LONGTIME"));
    EXPECT_TRUE(reader.IsUserEntryValid(userKey, u"DC_DUPLEX_LONGTIME", false));

    // A refresh that does not stamp keeps the copy valid; one that stamps
    // makes it stale.
    CDevCapsCache quiet(printer_, false);
    // The stored count changes from 1 to 0 and yet the user copy stays valid below: validity
    // compares stamps, not contents.
    ASSERT_TRUE(quiet.WritePrinterEntry(u"DC_DUPLEX_LONGTIME", nullptr, 0, 0));
    ASSERT_TRUE(quiet.StampPrinterEntry(u"DC_DUPLEX_LONGTIME"));
    EXPECT_TRUE(reader.IsUserEntryValid(userKey, u"DC_DUPLEX_LONGTIME", false));
    // Lets the clock move on so that the new stamp differs from the old one. With equal stamps the
    // outdated copy would still pass as valid.
    Sleep(2);
    CDevCapsCache loud(printer_, true);
    ASSERT_TRUE(loud.StampPrinterEntry(u"DC_DUPLEX_LONGTIME"));
    EXPECT_FALSE(reader.IsUserEntryValid(userKey, u"DC_DUPLEX_LONGTIME", false));
}

TEST_F(DevCapsCacheTest, PaperCopiesFollowTheFormsTime) {
    const std::u16string userKey = MakeUserKey();
    // Adding a form writes the forms key, which gives the store a forms time to record.
    AddForm(u"Label 1", 50000, 30000);
    CDevCapsCache writer(printer_, true);
    ASSERT_TRUE(writer.WritePrinterEntry(u"DC_PAPERS_LONGTIME", nullptr, 0, 0));
    ASSERT_TRUE(writer.StampPrinterEntry(u"DC_PAPERS_LONGTIME"));
    ASSERT_TRUE(writer.StorePrinterFormTime());
    EXPECT_TRUE(writer.IsPrinterFormTimeCurrent());

    CDevCapsCache reader(printer_, true);
    // The answer is ignored. The call is made because it notes the printer stamp that
    // StampUserEntry writes below.
    reader.IsUserEntryValid(userKey, u"DC_PAPERS_LONGTIME", true);
    ASSERT_TRUE(reader.WriteUserEntry(u"DC_PAPERS_LONGTIME", nullptr, 0, 0, false));
    ASSERT_TRUE(reader.StampUserEntry(u"DC_PAPERS_LONGTIME"));
    // Stamps agree, but the user has no forms time yet: stale, and the
    // forms time is noted for the next store.
    EXPECT_FALSE(reader.IsUserEntryValid(userKey, u"DC_PAPERS_LONGTIME", true));
    // Writes the forms time noted by the failed check just above, so the order of these two calls
    // matters.
    ASSERT_TRUE(reader.StoreUserFormTime());
    EXPECT_TRUE(reader.IsUserEntryValid(userKey, u"DC_PAPERS_LONGTIME", true));
    EXPECT_FALSE(reader.IsFormTimeUnsettled());

    Sleep(2);
    AddForm(u"Label 2", 60000, 30000);
    // The two stamps still agree at this point; the newer forms time alone makes the copy stale.
    EXPECT_FALSE(reader.IsUserEntryValid(userKey, u"DC_PAPERS_LONGTIME", true));
    EXPECT_FALSE(reader.IsPrinterFormTimeCurrent());
}

// Reports a forms time ahead of the clock for storing and for checking alike, since both ask
// QueryFormsTime. One step of the high half is 2^32 ticks of 100 ns, about 429 seconds.
class FutureFormsCache : public CDevCapsCache {
  public:
    using CDevCapsCache::CDevCapsCache;

  protected:
    bool QueryFormsTime(FILETIME& formsTime) override {
        GetSystemTimeAsFileTime(&formsTime);
        formsTime.dwHighDateTime += 1;  // about seven minutes ahead
        return true;
    }
};

TEST_F(DevCapsCacheTest, FormsTimeInTheFutureIsUnsettled) {
    FutureFormsCache cache(printer_, true);
    // Storing succeeds even for a time that lies ahead; it is the later check that refuses to call
    // it current and marks it unsettled.
    ASSERT_TRUE(cache.StorePrinterFormTime());
    EXPECT_FALSE(cache.IsPrinterFormTimeCurrent());
    EXPECT_TRUE(cache.IsFormTimeUnsettled());
}

TEST_F(DevCapsCacheTest, NeedsUpdateOnAnyFlagOrStaleFormsTime) {
    // With every flag off, the first positive answer can only come from the missing forms time.
    for (const char* flag : kDevCapsChangeFlags) model_.values[flag] = "Off";
    // No printer-wide forms time was ever stored.
    EXPECT_TRUE(CDevCapsCache::NeedsUpdate(printer_, &model_));
    AddForm(u"Label 1", 50000, 30000);
    CDevCapsCache store(printer_, true);
    ASSERT_TRUE(store.StorePrinterFormTime());
    EXPECT_FALSE(CDevCapsCache::NeedsUpdate(printer_, &model_));
    model_.values["CapsExtentChanged"] = "On";
    EXPECT_TRUE(CDevCapsCache::NeedsUpdate(printer_, &model_));
    // Switched back so that the last check depends on the new form alone.
    model_.values["CapsExtentChanged"] = "Off";
    Sleep(2);
    AddForm(u"Label 2", 50000, 30000);
    EXPECT_TRUE(CDevCapsCache::NeedsUpdate(printer_, &model_));
}

TEST(DevCapsTimeCodec, StampsOfAnotherSizeAreRefused) {
    FILETIME ft{0x11223344, 0x55667788};
    // The low half comes first and its lowest byte leads, so 0x11223344 starts with 0x44. Stored
    // stamps rely on this layout.
    std::vector<BYTE> bytes = EncodeFileTime(ft);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 0x44);
    FILETIME back{};
    EXPECT_TRUE(DecodeFileTime(bytes, back));
    EXPECT_EQ(back.dwHighDateTime, 0x55667788u);
    bytes.push_back(0);
    EXPECT_FALSE(DecodeFileTime(bytes, back));
    SYSTEMTIME st{};
    // A SYSTEMTIME is eight WORD fields, 16 bytes, so 15 is one byte short.
    EXPECT_FALSE(DecodeSystemTime(std::vector<BYTE>(15), st));
    EXPECT_TRUE(DecodeSystemTime(EncodeSystemTime({2024, 1, 2, 3, 4, 5, 6, 7}), st));
    EXPECT_EQ(st.wMilliseconds, 7);
}

TEST(DevCapsPlatformTime, SystemTimeToFileTimeAndCompare) {
    SYSTEMTIME epoch{1970, 1, 4, 1, 0, 0, 0, 0};
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    const unsigned long long ticks =
        (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns ticks from the start of 1601. The 11644473600 seconds up to 1970
    // times 10000000 give this number.
    EXPECT_EQ(ticks, 116444736000000000ull);
    SYSTEMTIME leap{2024, 2, 0, 29, 23, 59, 59, 999};
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // 2023 is no leap year, so 29 February must be refused, while the same day of 2024 above is
    // accepted.
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    FILETIME later = now;
    // The low halves stay equal, so the order is decided by the high half.
    later.dwHighDateTime += 1;
    EXPECT_EQ(CompareFileTime(&now, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &now), 1);
    EXPECT_EQ(CompareFileTime(&now, &now), 0);
}

}  // namespace
