/*
 * Checks CZqFile and the file-lookup helpers against real paths in a folder that the fixture
 * creates before each test. Two helpers, one writing and one reading, use a local CZqFile per call
 * and make no explicit Close, so a file's use ends with the object's scope. The tests build on
 * them to pin down position, truncation, reopening and the answers of a closed object.
 */
#include "framework/base/system/zqfile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

class ZqFileTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body. CreateDirectoryW also fails on an
    // existing folder, so each test has to start without one.
    void SetUp() override { ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)); }

    std::u16string PathOf(const std::u16string& name) const { return folder_ + u"\\" + name; }

    // A short write counts as failure: the returned count must equal the whole length.
    bool WriteFile(const std::u16string& path, const std::string& bytes) {
        CZqFile file;
        if (!file.Open(path, CZqFile::kWrite)) return false;
        return file.Write(bytes.data(), static_cast<DWORD>(bytes.size())) == bytes.size();
    }

    // The marker text keeps a failed open distinct from an empty file, which comes back as "".
    std::string ReadAll(const std::u16string& path) {
        CZqFile file;
        if (!file.Open(path, CZqFile::kRead)) return "<cannot open>";
        std::string bytes(file.GetSize(), '\0');
        // Cutting the buffer to the count really read keeps a short read from leaving trailing
        // NULs.
        bytes.resize(file.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
        return bytes;
    }

    TestMachine machine_;
    std::u16string folder_ = u"C:\\ZqFileTest";
};

TEST_F(ZqFileTest, WritesAndReadsBack) {
    const std::u16string path = PathOf(u"data.bin");
    // The length is explicit because the text starts with a NUL. The literal is split because
    // "abc" would otherwise be read as more hex digits of \xff.
    ASSERT_TRUE(WriteFile(path, std::string("\x00\xff"
                                            "abc",
                                            5)));

    CZqFile file;
    ASSERT_TRUE(file.Open(path, CZqFile::kRead));
    EXPECT_EQ(file.GetSize(), 5u);
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), 0x00);
    EXPECT_EQ(file.ReadByte(), 0xFF);  // bytes come back unsigned
    // Neither size nor end test moves the position.
    EXPECT_EQ(file.GetSize(), 5u);
    EXPECT_FALSE(file.IsAtEnd());
    char rest[8] = {};
    // Eight bytes are asked for but only three remain, so the count is short rather than an error.
    EXPECT_EQ(file.Read(rest, sizeof(rest)), 3u);
    EXPECT_EQ(std::string(rest, 3), "abc");
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), -1);
    EXPECT_EQ(file.Read(rest, sizeof(rest)), 0u);
}

TEST_F(ZqFileTest, WriteModeReplacesAnExistingFile) {
    const std::u16string path = PathOf(u"replace.txt");
    ASSERT_TRUE(WriteFile(path, "a long first content"));
    {
        // Nothing is written in this scope, so the empty result below comes from the open alone.
        CZqFile file;
        ASSERT_TRUE(file.Open(path, CZqFile::kWrite));
        EXPECT_EQ(file.GetSize(), 0u);  // emptied on open
    }
    EXPECT_EQ(ReadAll(path), "");
    ASSERT_TRUE(WriteFile(path, "new"));
    EXPECT_EQ(ReadAll(path), "new");
}

TEST_F(ZqFileTest, ClosedFileAnswersNothing) {
    CZqFile file;
    char byte = 'x';
    EXPECT_EQ(file.ReadByte(), -1);
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.Write(&byte, 1), 0u);
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.GetSize(), 0u);

    // A failed open leaves the object answering as if it had never been opened.
    EXPECT_FALSE(file.Open(PathOf(u"missing.txt"), CZqFile::kRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadByte(), -1);
}

TEST_F(ZqFileTest, ReopeningClosesTheFirstFile) {
    const std::u16string first = PathOf(u"first.txt");
    const std::u16string second = PathOf(u"second.txt");
    ASSERT_TRUE(WriteFile(first, "1"));
    ASSERT_TRUE(WriteFile(second, "22"));

    CZqFile file;
    ASSERT_TRUE(file.Open(first, CZqFile::kRead));
    ASSERT_TRUE(file.Open(second, CZqFile::kRead));
    // Size 2, not 1, shows that the object now refers to the second file.
    EXPECT_EQ(file.GetSize(), 2u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Reading a file that a writer holds open is allowed.
    CZqFile writer;
    ASSERT_TRUE(writer.Open(first, CZqFile::kWrite));
    EXPECT_EQ(writer.Write("abc", 3), 3u);
    ASSERT_TRUE(file.Open(first, CZqFile::kRead));
    // The writer is still open, so its three bytes are visible to readers before it closes.
    EXPECT_EQ(file.GetSize(), 3u);
}

TEST_F(ZqFileTest, FindFileDataAndSize) {
    const std::u16string path = PathOf(u"Sized.bin");
    ASSERT_TRUE(WriteFile(path, std::string(1234, 'z')));

    WIN32_FIND_DATAW data{};
    ASSERT_TRUE(FindFileData(PathOf(u"SIZED.BIN"), data));  // names compare without case
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileSizeFromFind(path), 1234u);

    ASSERT_TRUE(FindFileData(folder_, data));
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    EXPECT_FALSE(FindFileData(PathOf(u"none.bin"), data));
    // A missing file also gives 0, so the size alone cannot tell it from an empty one.
    EXPECT_EQ(GetFileSizeFromFind(PathOf(u"none.bin")), 0u);
}

}  // namespace
}  // namespace Zqpf
