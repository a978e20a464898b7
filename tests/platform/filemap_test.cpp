#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/filemap.h"
#include "platform/files.h"
#include "support/test_machine.h"

namespace {

class FileMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(machine.root() + "/c/data");
        // Each byte is the digit of its own offset, so a view's text shows where it starts.
        std::ofstream(machine.root() + "/c/data/a.bin", std::ios::binary) << "0123456789";
        std::ofstream(machine.root() + "/c/data/empty.bin", std::ios::binary);
    }
    HANDLE Open(const char16_t* path, DWORD access = GENERIC_READ) {
        return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    TestMachine machine;
};

TEST_F(FileMapTest, ViewShowsTheFileAndOutlivesMappingAndFile) {
    HANDLE file = Open(u"C:\\data\\a.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char first = 0;
    DWORD got = 0;
    // Moves the read position to 1, so the later read gives '1' only if creating the mapping left
    // the position alone.
    ASSERT_TRUE(ReadFile(file, &first, 1, &got, nullptr));
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The read position is where the caller left it.
    char second = 0;
    ASSERT_TRUE(ReadFile(file, &second, 1, &got, nullptr));
    EXPECT_EQ(second, '1');

    auto* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    // Offset 7 plus 3 bytes ends exactly at the file's 10 bytes. The offset need not be a multiple
    // of the allocation granularity here, as Windows itself demands.
    auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 7, 3));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(std::string(whole, 10), "0123456789");
    EXPECT_EQ(std::string(tail, 3), "789");
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    // The first unmapping ended this view, so its address no longer names one.
    EXPECT_FALSE(UnmapViewOfFile(tail));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(FileMapTest, RefusesWhatItCannotMap) {
    HANDLE file = Open(u"C:\\data\\a.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Case {
        DWORD protect, sizeLow;
        const char16_t* name;
        DWORD error;
    };
    // Size 11 is one byte more than the file holds; a read-only mapping cannot extend it.
    const Case cases[] = {
        {PAGE_READWRITE, 0, nullptr, ERROR_INVALID_PARAMETER},
        {PAGE_READONLY, 0, u"Named", ERROR_INVALID_PARAMETER},
        {PAGE_READONLY, 11, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFileMappingW(file, nullptr, c.protect, 0, c.sizeLow, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(CreateFileMappingW(nullptr, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 4, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Offset 2 plus 3 bytes ends at 5, past the mapping's 4, though the file itself has 10.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2, 3), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A file handle is valid but is not a mapping.
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_FALSE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));

    HANDLE empty = Open(u"C:\\data\\empty.bin");
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    // Size 0 asks for the file's whole length, which here leaves nothing to map.
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    EXPECT_TRUE(CloseHandle(empty));
}

}  // namespace
