/*
 * Checks the helpers that store and read typed values in a printer's driver data, using a printer
 * installed on a test machine for each test. Most tests write through one helper and read through
 * another; malformed values are written straight through the spooler call instead. Later tests
 * inject spooler errors, race a second handle against the reader, and cover the printer id and the
 * feature data cache, which are built on the same stored values. The fixture owns the main handle,
 * and a test closes each further handle it opens.
 */
#include "framework/base/system/printer_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

class PrinterDataTest : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, but TearDown still runs, which is why TearDown
    // checks the handle for null.
    void SetUp() override {
        name_ = machine_.InstallPrinter(u"Data Printer", u"Data Driver");
        ASSERT_FALSE(name_.empty());
        printer_ = Open(PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        // Faults are cleared first, so that one left by a test that stopped early cannot reach the
        // closing call or the next test.
        PfClearFaults();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    // Returns nullptr when the printer cannot be opened with the requested rights. The caller must
    // close the handle.
    HANDLE Open(ACCESS_MASK access) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE handle = nullptr;
        return OpenPrinterW(name_.data(), &handle, &defaults) ? handle : nullptr;
    }

    // Writes a value with exactly these bytes and type, below the sub key.
    void WriteRaw(const std::u16string& subKey, const std::u16string& name, DWORD type,
                  std::vector<BYTE> bytes) {
        // The sub key is joined by a backslash, so "Sub" becomes PrinterDriverData\Sub, and an
        // empty one means the key itself.
        std::u16string key = u"PrinterDriverData";
        if (!subKey.empty()) key += u"\\" + subKey;
        // The data pointer of an empty vector may be null, so a zero-length value is written from
        // this byte to pass a valid address. A failed assertion in this helper leaves only the
        // helper, and the calling test goes on.
        BYTE none = 0;
        ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), name.c_str(), type,
                                    bytes.empty() ? &none : bytes.data(),
                                    static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    // Declared first and so destroyed last; the handle is already closed in TearDown by then.
    TestMachine machine_;
    std::u16string name_;
    HANDLE printer_ = nullptr;
};

TEST_F(PrinterDataTest, TypedValuesRoundTrip) {
    // The same round trip runs for the key itself and for a sub key, since both are reached
    // through the same parameter.
    for (const std::u16string subKey : {u"", u"DriverSettings"}) {
        ASSERT_TRUE(SetPrinterDataString(printer_, subKey, u"Text", u"h\u00e9llo"));
        ASSERT_TRUE(SetPrinterDataMultiString(printer_, subKey, u"List", {u"a", u"bc", u"d"}));
        ASSERT_TRUE(SetPrinterDataDword(printer_, subKey, u"Word", 0x12345678));
        ASSERT_TRUE(SetPrinterDataBinaryVector(printer_, subKey, u"Bytes", {1, 2, 3}));
        const BYTE raw[] = {9, 8};
        ASSERT_TRUE(SetPrinterDataBinary(printer_, subKey, u"Raw", raw, 2));

        std::u16string text;
        EXPECT_TRUE(GetPrinterDataString(printer_, subKey, u"TEXT", text));  // names ignore case
        EXPECT_EQ(text, u"h\u00e9llo");
        // The outputs start with old contents to show that a read replaces them and does not
        // append.
        std::vector<std::u16string> list{u"stale"};
        EXPECT_TRUE(GetPrinterDataMultiString(printer_, subKey, u"List", list));
        EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"bc", u"d"}));
        DWORD word = 0;
        EXPECT_TRUE(GetPrinterDataDword(printer_, subKey, u"Word", word));
        EXPECT_EQ(word, 0x12345678u);
        std::vector<BYTE> bytes{7};
        EXPECT_TRUE(GetPrinterDataBinary(printer_, subKey, u"Bytes", bytes));
        EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));
        EXPECT_TRUE(GetPrinterDataBinary(printer_, subKey, u"Raw", bytes));
        EXPECT_EQ(bytes, (std::vector<BYTE>{9, 8}));
    }
    // The sub key's values are not those of the key itself.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"Other", u"Only", u"x"));
    std::u16string text;
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Only", text));
}

TEST_F(PrinterDataTest, WrongTypeOrMissingCountsAsMissing) {
    ASSERT_TRUE(SetPrinterDataMultiString(printer_, u"", u"Multi", {u"a"}));
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Text", u"abc"));
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"Word", 5));

    // On failure a string output keeps its old text, unlike the list and byte outputs below, which
    // are emptied. Callers can therefore preset a default only for the string.
    std::u16string text = u"keep";
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Multi", text));
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Missing", text));
    EXPECT_FALSE(GetPrinterDataString(printer_, u"NoSuchKey", u"Text", text));
    EXPECT_EQ(text, u"keep");

    std::vector<std::u16string> list{u"stale"};
    EXPECT_FALSE(GetPrinterDataMultiString(printer_, u"", u"Text", list));
    EXPECT_TRUE(list.empty());  // emptied before the read

    std::vector<BYTE> bytes{1};
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Word", bytes));
    EXPECT_TRUE(bytes.empty());
    // A binary value of length zero has the right type but still reads as missing.
    WriteRaw(u"", u"EmptyBinary", REG_BINARY, {});
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"EmptyBinary", bytes));

    DWORD size = 0;
    EXPECT_EQ(GetPrinterDataBlob(printer_, u"Missing", size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(PrinterDataTest, StringValuesWithoutTerminatorOrOfOddLength) {
    // "ab" stored without its terminator, then "ab" plus a stray odd byte.
    WriteRaw(u"", u"Bare", REG_SZ, {'a', 0, 'b', 0});
    // Characters are two bytes each, low byte first. The five bytes hold two whole characters,
    // "ab", and the left-over 'c' is dropped.
    WriteRaw(u"", u"Odd", REG_SZ, {'a', 0, 'b', 0, 'c'});
    // Text ends at the first NUL character, so the stored 'b' behind it is not returned.
    WriteRaw(u"", u"Early", REG_SZ, {'a', 0, 0, 0, 'b', 0});
    std::u16string text;
    EXPECT_TRUE(GetPrinterDataString(printer_, u"", u"Bare", text));
    EXPECT_EQ(text, u"ab");
    EXPECT_TRUE(GetPrinterDataString(printer_, u"", u"Odd", text));
    EXPECT_EQ(text, u"ab");
    EXPECT_TRUE(GetPrinterDataString(printer_, u"", u"Early", text));
    EXPECT_EQ(text, u"a");

    // A multi-string without its closing terminators keeps its last text.
    WriteRaw(u"", u"BareList", REG_MULTI_SZ, {'x', 0, 0, 0, 'y', 0});
    std::vector<std::u16string> list;
    EXPECT_TRUE(GetPrinterDataMultiString(printer_, u"", u"BareList", list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"x", u"y"}));
    // An empty list is a valid stored value: the read succeeds and gives no entries, where an
    // empty binary value fails.
    ASSERT_TRUE(SetPrinterDataMultiString(printer_, u"", u"EmptyList", {}));
    EXPECT_TRUE(GetPrinterDataMultiString(printer_, u"", u"EmptyList", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(PrinterDataTest, DwordReadsTheFirstFourBytesOfAnyType) {
    // The low byte comes first, so 78 56 34 12 reads as 0x12345678 and the two FF bytes behind are
    // ignored. The type is not checked, unlike in the string and binary reads.
    WriteRaw(u"", u"Long", REG_BINARY, {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF});
    WriteRaw(u"", u"Short", REG_BINARY, {0x01, 0x02});
    DWORD value = 99;
    EXPECT_TRUE(GetPrinterDataDword(printer_, u"", u"Long", value));
    EXPECT_EQ(value, 0x12345678u);
    // Too short to hold a 32-bit value: not read beyond its size.
    value = 99;
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"Short", value));
    EXPECT_EQ(value, 99u);
}

TEST_F(PrinterDataTest, BinaryBufferReportsSize) {
    ASSERT_TRUE(SetPrinterDataBinaryVector(printer_, u"Sub", u"Blob", {1, 2, 3, 4, 5}));
    BYTE buffer[8] = {};
    // The size is both input and output: it goes in as the room in the buffer and comes out as the
    // size of the value. Zero room therefore works as a size query, reporting 5 while returning
    // false.
    DWORD size = 0;
    EXPECT_FALSE(GetPrinterDataBinaryBuffer(printer_, u"Sub", u"Blob", size, buffer));
    EXPECT_EQ(size, 5u);
    // Without a buffer the claimed room does not count, and the call again only reports the size.
    size = 100;
    EXPECT_FALSE(GetPrinterDataBinaryBuffer(printer_, u"Sub", u"Blob", size, nullptr));
    EXPECT_EQ(size, 5u);
    size = 4;
    EXPECT_FALSE(GetPrinterDataBinaryBuffer(printer_, u"Sub", u"Blob", size, buffer));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 0);  // not written when too small

    size = sizeof(buffer);
    EXPECT_TRUE(GetPrinterDataBinaryBuffer(printer_, u"Sub", u"Blob", size, buffer));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 5), (std::vector<BYTE>{1, 2, 3, 4, 5}));

    // When the value does not exist there is no size to report, so the caller's number stays as it
    // was.
    size = 7;
    EXPECT_FALSE(GetPrinterDataBinaryBuffer(printer_, u"Sub", u"Missing", size, buffer));
    EXPECT_EQ(size, 7u);
}

TEST_F(PrinterDataTest, BlobReadsAnyTypeDirectlyUnderTheKey) {
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Text", u"ab"));
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> blob = GetPrinterDataBlob(printer_, u"Text", size);
    ASSERT_NE(blob, nullptr);
    // Two characters and the terminator at two bytes each make 6; the blob is the stored bytes as
    // they are, terminator included.
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(std::vector<BYTE>(blob.get(), blob.get() + 6),
              (std::vector<BYTE>{'a', 0, 'b', 0, 0, 0}));
}

TEST_F(PrinterDataTest, WritesAndDeletesRefuseMissingArguments) {
    const BYTE bytes[] = {1};
    EXPECT_FALSE(SetPrinterDataBinary(printer_, u"", u"", bytes, 1));
    EXPECT_FALSE(SetPrinterDataBinary(printer_, u"", u"B", nullptr, 1));
    EXPECT_FALSE(SetPrinterDataBinary(printer_, u"", u"B", bytes, 0));
    // The raw variant takes no sub key. It writes directly under the key, which is why the value
    // is read back below with an empty sub key.
    EXPECT_FALSE(SetPrinterDataBinaryRaw(printer_, u"", bytes, 1));
    EXPECT_FALSE(SetPrinterDataBinaryRaw(printer_, u"B", nullptr, 1));
    EXPECT_FALSE(SetPrinterDataBinaryRaw(printer_, u"B", bytes, 0));
    EXPECT_FALSE(DeletePrinterDataValue(printer_, u"", u""));

    ASSERT_TRUE(SetPrinterDataBinaryRaw(printer_, u"B", bytes, 1));
    std::vector<BYTE> read;
    EXPECT_TRUE(GetPrinterDataBinary(printer_, u"", u"B", read));
    EXPECT_TRUE(DeletePrinterDataValue(printer_, u"", u"B"));
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"B", read));
    // The first delete removed the value, so a second one reports failure.
    EXPECT_FALSE(DeletePrinterDataValue(printer_, u"", u"B"));
}

TEST_F(PrinterDataTest, WritesFailWithoutTheRightToChange) {
    // This access right allows using the printer but not administering it, and changing printer
    // data needs the latter.
    HANDLE user = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(SetPrinterDataString(user, u"", u"Text", u"x"));
    EXPECT_FALSE(SetPrinterDataDword(user, u"", u"Word", 1));
    ClosePrinter(user);
}

TEST_F(PrinterDataTest, ReadRetriesWhileTheSpoolerReportsMoreData) {
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Text", u"stable"));
    std::u16string text;
    // A transient "more data" (the value changed between the size query and
    // the read) is retried.
    PfInjectFault("GetPrinterDataExW", ERROR_MORE_DATA, 1);
    // One injected failure is used up by the first attempt, and a later attempt returns the real
    // value.
    EXPECT_TRUE(GetPrinterDataString(printer_, u"", u"Text", text));
    EXPECT_EQ(text, u"stable");
    // A value that never settles fails after a bounded number of tries.
    PfInjectFault("GetPrinterDataExW", ERROR_MORE_DATA, 1000);
    // The text still holds "stable" from the read above. Emptying it lets the check below show
    // that the failed read stored nothing.
    text.clear();
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Text", text));
    EXPECT_EQ(text, u"");
    // The read gave up long before using 1000 faults, so the rest must be removed.
    PfClearFaults();
}

TEST_F(PrinterDataTest, ConcurrentWriterNeverOverflowsAReader) {
    // Another handle keeps changing the value between a short and a long form
    // while this one reads: every read is one of the two, or fails.
    HANDLE writer = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(writer, nullptr);
    // The two forms differ greatly in size, 4 bytes against 6002 with their terminators. A reader
    // that sized its buffer for the short form would overflow on the long one if it ignored the
    // change.
    const std::u16string shortText = u"s";
    const std::u16string longText(3000, u'L');
    // A value exists before the thread starts, so even the first read has something to find.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Racy", shortText));
    std::atomic<bool> stop{false};
    std::thread thread([&] {
        // Even rounds write the long text and odd rounds the short one. The limit ends the loop
        // even if the flag is never set.
        for (int i = 0; !stop && i < 2000; ++i)
            SetPrinterDataString(writer, u"", u"Racy", i % 2 ? shortText : longText);
    });
    for (int i = 0; i < 200; ++i) {
        std::u16string text;
        if (GetPrinterDataString(printer_, u"", u"Racy", text)) {
            EXPECT_TRUE(text == shortText || text == longText) << text.size();
        }
    }
    // The flag is set before joining so that the thread need not finish its 2000 writes, and the
    // handle is closed only after the join because the thread uses it until then.
    stop = true;
    thread.join();
    ClosePrinter(writer);
}

TEST_F(PrinterDataTest, PrinterIdIsMadeOnceAndKept) {
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, &id));
    // The standard regex classes have no support for char16_t, so the id is narrowed character by
    // character; this loses nothing as long as the id is plain ASCII.
    const std::string narrow(id.begin(), id.end());
    EXPECT_TRUE(std::regex_match(
        narrow, std::regex("Data Driver:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                           "[0-9a-f]{12}")))
        << narrow;

    // The id is an ordinary string value directly under the key, and later calls return this
    // stored text. That keeps it the same although a new one would differ.
    std::u16string stored;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"PRNID", stored));
    EXPECT_EQ(stored, id);
    std::u16string again;
    ASSERT_TRUE(GetPrinterId(printer_, &again));
    EXPECT_EQ(again, id);
    // The output may be null, for a caller that only wants the id to exist.
    EXPECT_TRUE(GetPrinterId(printer_, nullptr));

    // A given id replaces the made one and need not have its form.
    ASSERT_TRUE(SetPrinterId(printer_, u"Given:1"));
    ASSERT_TRUE(GetPrinterId(printer_, &again));
    EXPECT_EQ(again, u"Given:1");
}

TEST_F(PrinterDataTest, PrinterIdFailsWhenItCannotBeStored) {
    HANDLE user = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    std::u16string id = u"unchanged";
    // With no id stored yet, the call has to write one, which this handle may not do. An id that
    // could not be stored is not handed out, because the next call would give another.
    EXPECT_FALSE(GetPrinterId(user, &id));
    EXPECT_EQ(id, u"unchanged");
    // Once an administrator's handle made it, a user's handle reads it.
    ASSERT_TRUE(GetPrinterId(printer_, nullptr));
    EXPECT_TRUE(GetPrinterId(user, &id));
    ClosePrinter(user);
}

TEST_F(PrinterDataTest, CacheIdentity) {
    // Neither value: id 0 is current and the pair consistent.
    EXPECT_TRUE(IsFeatureDataCacheIdCurrent(printer_, 0));
    // A missing id counts as 0, so any other number is out of date.
    EXPECT_FALSE(IsFeatureDataCacheIdCurrent(printer_, 5));
    EXPECT_TRUE(IsFeatureDataCacheIdConsistent(printer_));

    // Only the id: consistent only while it is 0.
    WriteRaw(u"", u"FeatureDataCache_ID", REG_BINARY, {5, 0, 0, 0});
    EXPECT_TRUE(IsFeatureDataCacheIdCurrent(printer_, 5));
    EXPECT_FALSE(IsFeatureDataCacheIdCurrent(printer_, 0));
    // The id is 5 and the missing check value counts as 0, so the two disagree.
    EXPECT_FALSE(IsFeatureDataCacheIdConsistent(printer_));

    // Only the first four bytes are compared: both values read as 5, and the trailing 0xAA plays
    // no part.
    WriteRaw(u"", u"FeatureDataCache_ID_Check", REG_BINARY, {5, 0, 0, 0, 0xAA});
    EXPECT_TRUE(IsFeatureDataCacheIdConsistent(printer_));
    WriteRaw(u"", u"FeatureDataCache_ID_Check", REG_BINARY, {6, 0, 0, 0});
    EXPECT_FALSE(IsFeatureDataCacheIdConsistent(printer_));

    // Only the check value: it must be 0 to agree with a missing id.
    ASSERT_TRUE(DeletePrinterDataValue(printer_, u"", u"FeatureDataCache_ID"));
    WriteRaw(u"", u"FeatureDataCache_ID_Check", REG_BINARY, {0, 0, 0, 0});
    EXPECT_TRUE(IsFeatureDataCacheIdConsistent(printer_));

    // An id too short to hold a word counts as missing.
    WriteRaw(u"", u"FeatureDataCache_ID", REG_BINARY, {5, 0});
    // Two bytes cannot give a 32-bit number, so the id falls back to 0 and the stored 5 is not
    // seen.
    EXPECT_TRUE(IsFeatureDataCacheIdCurrent(printer_, 0));
    EXPECT_FALSE(IsFeatureDataCacheIdCurrent(printer_, 5));
}

TEST_F(PrinterDataTest, CacheValuesCarryTheirHeaderAndFollowTheId) {
    const BYTE data[] = {0xDE, 0xAD, 0xBE};
    ASSERT_TRUE(WriteFeatureDataCacheValue(printer_, u"FeatureDataCache_Devmode", data, 3));
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"FeatureDataCache_Devmode", stored));
    // The write puts eight bytes in front of the three given, so 11 are stored.
    EXPECT_EQ(stored, (std::vector<BYTE>{0, 0, 0, 0, 1, 0, 8, 0, 0xDE, 0xAD, 0xBE}));

    DWORD size = 0;
    // No id stored: only id 0 is current.
    EXPECT_EQ(ReadFeatureDataCacheValue(printer_, u"FeatureDataCache_Devmode", size, 7), nullptr);
    EXPECT_EQ(size, 0u);
    // The id is written after the value, and the value then becomes readable without being
    // rewritten. Currency is judged against the id stored at the time of the read.
    WriteRaw(u"", u"FeatureDataCache_ID", REG_BINARY, {7, 0, 0, 0});
    // The result still contains the eight leading bytes, as the comparison with the stored value
    // shows; a caller must skip them to reach its data.
    const std::unique_ptr<BYTE[]> value =
        ReadFeatureDataCacheValue(printer_, u"FeatureDataCache_Devmode", size, 7);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::vector<BYTE>(value.get(), value.get() + size), stored);
    EXPECT_EQ(ReadFeatureDataCacheValue(printer_, u"", size, 7), nullptr);
    // The value exists, but the stored id is 7 and the caller expects 8, so nothing is returned.
    EXPECT_EQ(ReadFeatureDataCacheValue(printer_, u"FeatureDataCache_Devmode", size, 8), nullptr);

    EXPECT_FALSE(WriteFeatureDataCacheValue(printer_, u"", data, 3));
    EXPECT_FALSE(WriteFeatureDataCacheValue(printer_, u"X", nullptr, 3));
}

}  // namespace
}  // namespace Zqpf
