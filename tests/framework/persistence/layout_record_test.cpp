// The field table kept with a layout of the private block is read back
// whole or not at all: every cut, a byte too many, an empty keyword or
// another version is refused.

#include "framework/persistence/layout_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zqpf {
namespace {

std::vector<LayoutField> Sample() {
    LayoutField size{"HFFontSize", 4, 1, 2, 8, {}};
    LayoutField layout{"PageLayout", 2, 1, 1, 7 | 0x80, {{1, "None"}, {3, "Booklet"}, {-2, "Odd"}}};
    return {size, layout};
}

TEST(LayoutRecord, ReadsBackWhatItKeeps) {
    const std::vector<BYTE> bytes = SerializeLayoutRecord(Sample());
    ASSERT_FALSE(bytes.empty());
    std::vector<LayoutField> read;
    ASSERT_TRUE(ParseLayoutRecord(bytes.data(), static_cast<DWORD>(bytes.size()), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "HFFontSize");
    EXPECT_EQ(read[0].offset, 4);
    EXPECT_EQ(read[0].ByteSize(), 2u);
    EXPECT_EQ(read[1].typeByte, 0x87);
    ASSERT_EQ(read[1].options.size(), 3u);
    EXPECT_EQ(read[1].options[1].first, 3);
    EXPECT_EQ(read[1].options[1].second, "Booklet");
    EXPECT_EQ(read[1].options[2].first, -2);
    EXPECT_EQ(LayoutRecordValueName(0x8A3F), u"PrivateLayout_8A3F");
}

TEST(LayoutRecord, RefusesWhatIsNotWhole) {
    const std::vector<BYTE> bytes = SerializeLayoutRecord(Sample());
    std::vector<LayoutField> read;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ParseLayoutRecord(bytes.data(), static_cast<DWORD>(cut), read));
        EXPECT_TRUE(read.empty());
    }
    std::vector<BYTE> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ParseLayoutRecord(longer.data(), static_cast<DWORD>(longer.size()), read));
    std::vector<BYTE> version = bytes;
    version[0] = 2;
    EXPECT_FALSE(ParseLayoutRecord(version.data(), static_cast<DWORD>(version.size()), read));
    // A keyword of length 0 in place of "HFFontSize".
    std::vector<BYTE> empty = {1, 0, 1, 0, 0, 4, 0, 1, 0, 2, 8, 0, 0};
    EXPECT_FALSE(ParseLayoutRecord(empty.data(), static_cast<DWORD>(empty.size()), read));
    EXPECT_FALSE(ParseLayoutRecord(nullptr, 0, read));

    // What cannot be kept whole is not kept.
    std::vector<LayoutField> unnamed = Sample();
    unnamed[0].name.clear();
    EXPECT_TRUE(SerializeLayoutRecord(unnamed).empty());
    std::vector<LayoutField> tooLong = Sample();
    tooLong[1].options[0].second = std::string(256, 'x');
    EXPECT_TRUE(SerializeLayoutRecord(tooLong).empty());
}

}  // namespace
}  // namespace Zqpf
