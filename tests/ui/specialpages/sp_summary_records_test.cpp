// The records of the summary setting, read from outside bytes.

#include <gtest/gtest.h>

#include <vector>

#include "ui/specialpages/sp_list_view_display_info.h"

namespace {

using namespace Zqpf;

// Builds setting values byte by byte and checks which ones DecodeSummaryRecords accepts. A value
// is four bytes of count word, then the records back to back, then a zero type byte as terminator;
// padding up to a given size is zero too, so it also terminates, and a smaller size never
// truncates. One test follows the offsets of good records, the other expects damage to fail and
// leave the list empty.
std::vector<BYTE> Value(std::initializer_list<std::vector<BYTE>> records, size_t size = 0) {
    std::vector<BYTE> bytes(4, 0);
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    if (size > bytes.size()) bytes.resize(size, 0);
    return bytes;
}

// The size must be at least 2, and it is separate from the length byte so that the two can
// disagree.
std::vector<BYTE> Record(BYTE type, BYTE length, size_t size) {
    std::vector<BYTE> r(size, 0x11);
    r[0] = type;
    r[1] = length;
    return r;
}

TEST(SummaryRecords, DecodesUpToTheTerminator) {
    const std::vector<BYTE> bytes =
        Value({Record(1, 14, 14), Record(3, 17, 17), Record(4, 16, 16), Record(2, 14, 14), {0}},
              kSPSummarySize);
    std::vector<SPSummaryRecord> records;
    ASSERT_TRUE(DecodeSummaryRecords(bytes.data(), static_cast<DWORD>(bytes.size()), records));
    ASSERT_EQ(records.size(), 4u);
    // Each offset adds the previous record's length: 4 + 14 = 18, 18 + 17 = 35, 35 + 16 = 51.
    EXPECT_EQ(records[0].offset, 4u);
    EXPECT_EQ(records[1].offset, 18u);
    EXPECT_EQ(records[2].offset, 35u);
    EXPECT_EQ(records[3].offset, 51u);
    EXPECT_EQ(records[3].type, 2);
    // An all-zero value is an empty list; the count word is not read.
    std::vector<BYTE> empty(kSPSummarySize, 0);
    empty[0] = 0xFF;
    EXPECT_TRUE(DecodeSummaryRecords(empty.data(), kSPSummarySize, records));
    // The list still held four records from the first call, so decoding must replace its content.
    EXPECT_TRUE(records.empty());
}

TEST(SummaryRecords, DamagedValuesGiveNoRecords) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"unknown type", Value({Record(5, 14, 14), {0}})},
        {"cover cut short", Value({Record(1, 14, 13)})},
        {"insert cut short", Value({Record(3, 17, 16)})},
        {"exception cut short", Value({Record(4, 16, 15)})},
        {"terminator beyond the size", Value({Record(1, 14, 14)})},
        {"zero length byte", Value({Record(1, 0, 14), {0}})},
        {"length byte steps past the end", Value({Record(1, 200, 14), {0}})},
        // Length bytes of 1 would read fourteen overlapping covers.
        {"length byte shorter than its record",
         Value({std::vector<BYTE>(14, 1), std::vector<BYTE>(14, 0)})},
        {"length byte longer than its record", Value({Record(3, 18, 18), {0}})},
        {"only the count word", Value({})},
        {"shorter than the count word", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with one entry, so that a failed decode has to clear the list.
        std::vector<SPSummaryRecord> records{{1, 1}};
        // Exactly the bytes given: the sanitizer catches any read past them.
        std::vector<BYTE> exact(c.bytes);
        EXPECT_FALSE(DecodeSummaryRecords(exact.data(), static_cast<DWORD>(exact.size()), records));
        EXPECT_TRUE(records.empty());
    }
    std::vector<SPSummaryRecord> records;
    EXPECT_FALSE(DecodeSummaryRecords(nullptr, 100, records));
}

}  // namespace
