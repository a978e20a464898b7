// Symbolic links inside the machine root: a link that stays inside is
// followed; one that leads out of the root (or to nothing, through which a
// create would write outside) is refused for reads and writes alike, with
// ERROR_CANT_RESOLVE_FILENAME, and the file outside is left untouched.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileLinksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        outside_ = fs::path(machine_.root() + "-outside");
        fs::create_directories(outside_);
        std::ofstream(outside_ / "victim") << "original";
        temp_ = fs::path(machine_.root()) / "c" / "Windows" / "Temp";
        fs::create_directories(temp_);
    }
    void TearDown() override { fs::remove_all(outside_); }

    TestMachine machine_;
    fs::path outside_;
    fs::path temp_;
};

TEST_F(FileLinksTest, ALinkOutOfTheRootIsRefusedForReadsAndWrites) {
    fs::create_symlink(outside_ / "victim", temp_ / "log.txt");
    fs::create_symlink(outside_ / "fresh", temp_ / "dangling.txt");
    fs::create_directory_symlink(outside_, fs::path(machine_.root()) / "c" / "Out");
    struct Case {
        const char16_t* path;
        DWORD access;
        DWORD disposition;
    } cases[] = {
        {u"C:\\Windows\\Temp\\log.txt", FILE_APPEND_DATA, OPEN_ALWAYS},      // the debug log
        {u"C:\\Windows\\Temp\\log.txt", GENERIC_WRITE, CREATE_ALWAYS},       // a replace
        {u"C:\\Windows\\Temp\\LOG.TXT", GENERIC_READ, OPEN_EXISTING},        // a read
        {u"C:\\Windows\\Temp\\dangling.txt", GENERIC_WRITE, CREATE_ALWAYS},  // a create
        {u"C:\\Out\\victim", GENERIC_WRITE, TRUNCATE_EXISTING},              // a folder link
        {u"C:\\Out\\new.txt", GENERIC_WRITE, CREATE_NEW},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HANDLE h = CreateFileW(c.path, c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << std::string(c.path, c.path + 20);
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    EXPECT_FALSE(WritePrivateProfileStringW(u"Log", u"Log", u"1", u"C:\\Windows\\Temp\\log.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\Out\\victim"));
    // The layer's own reads (resource libraries, model files) are held to
    // the same rule.
    EXPECT_EQ(PfConfinedHostPath(u"C:\\Windows\\Temp\\log.txt"), "");
    EXPECT_EQ(PfConfinedHostPath(u"C:\\Out\\victim"), "");
    EXPECT_EQ(LoadLibraryExW(u"C:\\Out\\victim", nullptr, 0), nullptr);

    EXPECT_EQ(Slurp(outside_ / "victim"), "original");
    EXPECT_FALSE(fs::exists(outside_ / "fresh"));
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
}

TEST_F(FileLinksTest, ALinkInsideTheRootIsFollowed) {
    std::ofstream(temp_ / "real.txt") << "inside";
    fs::create_symlink(temp_ / "real.txt", temp_ / "alias.txt");
    HANDLE h = CreateFileW(u"C:\\Windows\\Temp\\alias.txt", FILE_APPEND_DATA, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "+", 1, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(Slurp(temp_ / "real.txt"), "inside+");
    EXPECT_TRUE(fs::is_symlink(temp_ / "alias.txt"));
}

}  // namespace
