/*
 * Checks that a type text gives its size in bytes, element size times count, with 0 for unknown
 * names and 0xFFFFFFFF where the product exceeds 32 bits.
 */
#include "framework/base/description/data_type_size.h"

#include <gtest/gtest.h>

#include <string>

namespace Zqpf {
namespace {

TEST(GetDataTypeSize, TypesCountsAndUnknownTexts) {
    // Without a complete "(n)" one element counts, so "DWORD(" is 4 and "STR)3(" is 2. Names match
    // as a prefix ("WORDS" is a WORD) and in upper case only.
    struct Case {
        const char* text;
        DWORD size;
    } cases[] = {
        {"STR(32)", 64}, {"DWORD", 4}, {"DWORD(", 4},     {"DWORD(4)", 16}, {"INT", 0},
        {"WORDS", 2},    {"BOOL", 1},  {"BYTE(3)", 3},    {"CHAR(10)", 10}, {"SHORT", 2},
        {"LONG(2)", 8},  {"FLOAT", 4}, {"DOUBLE(2)", 16}, {"STR", 2},       {"STR)3(", 2},
        {"BYTE(0)", 0},  {"", 0},      {"dword", 0},      {"BYTE(x)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetDataTypeSize(c.text), c.size) << c.text;
}

TEST(GetDataTypeSize, OverlongTextAndHugeCountsDoNotWrap) {
    EXPECT_EQ(GetDataTypeSize("BYTE(" + std::string(58, '1') + ")"), 0u);  // 64 characters
    EXPECT_NE(GetDataTypeSize("BYTE(" + std::string(57, '1') + ")"), 0u);  // 63 characters
    // 0x80000000 two-byte characters would wrap to 0 in 32 bits.
    EXPECT_EQ(GetDataTypeSize("STR(2147483648)"), 0xFFFFFFFFu);
    EXPECT_EQ(GetDataTypeSize("DWORD(99999999999)"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace Zqpf
