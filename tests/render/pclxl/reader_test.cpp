// The test reader must refuse malformed streams, or the encoder tests that
// rely on it would pass on garbage.
#include <gtest/gtest.h>

#include "support/pclxl_reader.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST(PclXlReader, DecodesHeaderOperatorsAndData) {
    const std::string bytes =
        ") BINDING;1;0\n" + B({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86,
                               0x41, 0xBF, 0xFB, 0x02, 'h', 'i', 0x42});
    pclxl_test::Stream s;
    std::string error;
    ASSERT_TRUE(pclxl_test::Decode(bytes, &s, &error, true)) << error;
    EXPECT_EQ(s.header, ") BINDING;1;0");
    ASSERT_EQ(s.Names(), (std::vector<std::string>{"BeginSession", "PassThrough", "EndSession"}));
    EXPECT_EQ(s.operators[0].Find(0x89)->value.numbers, (std::vector<double>{600, 600}));
    EXPECT_EQ(pclxl_test::AttributeName(s.operators[0].attributes[1].id), "Measure");
    EXPECT_EQ(s.operators[1].data, "hi");
    EXPECT_EQ(s.operators[1].dataTag, 0xFB);
    EXPECT_FALSE(s.operators[2].data.has_value());
}

TEST(PclXlReader, RefusesMalformedBytes) {
    const std::pair<std::string, const char*> cases[] = {
        {B({0xC0, 0x01, 0x47}), "datum without an attribute id"},
        {B({0xF8, 0x81, 0x47}), "attribute id without a value"},
        {B({0xC8, 0xC3, 0x01, 0x00}), "array count is not a ubyte or uint16 datum"},
        {B({0xC8, 0xC0, 0x05, 'a'}), "array elements cut short"},
        {B({0xC1, 0x01}), "datum cut short"},
        {B({0x47, 0xFA, 0x10, 0x00, 0x00, 0x00, 'a'}), "embedded data cut short"},
        {B({0xFB, 0x00}), "embedded data not after an operator"},
        {B({0xC6, 0x00}), "unknown data type"},
        {B({0x45}), "unknown operator"},
        {B({0x20}), "unknown byte"},
        {B({0xC0, 0x00, 0xF8, 0x28}), "stream ends with attributes"},
        {B({0xC0, 0x00}), "stream ends with a datum"},
    };
    for (const auto& [bytes, reason] : cases) {
        pclxl_test::Stream s;
        std::string error;
        EXPECT_FALSE(pclxl_test::Decode(bytes, &s, &error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    pclxl_test::Stream s;
    std::string error;
    EXPECT_FALSE(pclxl_test::Decode(B({0x41}), &s, &error, true));
}

}  // namespace
