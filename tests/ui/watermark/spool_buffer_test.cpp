// The growable spool buffer: growth steps, the NUL behind the data, and
// appends that cannot be done.

#include "ui/watermark/spool_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Zqpf;

TEST(SpoolBufferTest, GrowsInKilobyteStepsAndKeepsTheNul) {
    struct Step {
        std::uint32_t length;
        std::uint32_t capacity;  // after the append
    };
    // 1023 fits the free room of 1024; one more byte leaves no free room, so
    // it grows; 3000 bytes on a new buffer grow by 2048 + 1024.
    const std::vector<std::vector<Step>> runs = {
        {{1023, 1024}, {1, 2048}},
        {{3000, 4096}},
        {{1024, 3072}},
        {{0, 1024}},
    };
    for (const auto& run : runs) {
        SpoolBuffer* buffer = nullptr;
        ASSERT_TRUE(SpoolBufferCreate(&buffer));
        EXPECT_EQ(buffer->used, 0U);
        EXPECT_EQ(buffer->capacity, 1024U);
        EXPECT_EQ(buffer->Data()[0], '\0');
        std::string expected;
        for (const Step& step : run) {
            const std::string bytes(step.length, static_cast<char>('a' + expected.size() % 26));
            EXPECT_TRUE(SpoolBufferAppend(&buffer, bytes.data(), step.length));
            expected += bytes;
            EXPECT_EQ(buffer->capacity, step.capacity) << step.length;
            ASSERT_EQ(buffer->used, expected.size());
            EXPECT_EQ(std::string(buffer->Data(), buffer->used), expected);
            EXPECT_EQ(buffer->Data()[buffer->used], '\0');
        }
        SpoolBufferFree(&buffer);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST(SpoolBufferTest, CreateLeavesAnExistingBufferAlone) {
    SpoolBuffer* buffer = nullptr;
    ASSERT_TRUE(SpoolBufferCreate(&buffer));
    ASSERT_TRUE(SpoolBufferAppend(&buffer, "abc", 3));
    SpoolBuffer* before = buffer;
    EXPECT_TRUE(SpoolBufferCreate(&buffer));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(buffer->used, 3U);
    SpoolBufferFree(&buffer);
    SpoolBufferFree(&buffer);  // a second free is harmless
}

TEST(SpoolBufferTest, AppendThatWouldOverflowTheCapacityIsRefused) {
    SpoolBuffer* buffer = nullptr;
    ASSERT_TRUE(SpoolBufferCreate(&buffer));
    ASSERT_TRUE(SpoolBufferAppend(&buffer, "xy", 2));
    // The grown capacity would pass 32 bits; nothing is read from the bytes.
    const char byte = 'q';
    EXPECT_FALSE(SpoolBufferAppend(&buffer, &byte, 0xFFFFFF00U));
    EXPECT_EQ(buffer->used, 2U);
    EXPECT_EQ(buffer->capacity, 1024U);
    EXPECT_EQ(std::string(buffer->Data()), "xy");
    EXPECT_FALSE(SpoolBufferAppend(nullptr, "a", 1));
    SpoolBuffer* none = nullptr;
    EXPECT_FALSE(SpoolBufferAppend(&none, "a", 1));
    SpoolBufferFree(&buffer);
}

TEST(SpoolBufferTest, SpoolerFreesItsBuffer) {
    auto* spooler = new CXSpooler();
    ASSERT_TRUE(SpoolBufferCreate(&spooler->buffer));
    ASSERT_TRUE(SpoolBufferAppend(&spooler->buffer, "data", 4));
    delete spooler;  // the sanitizer reports a leak otherwise
}

}  // namespace
