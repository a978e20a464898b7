// Symbolic links inside the machine root: a link that stays inside is
// followed; one that leads out of the root (or to nothing, through which a
// create would write outside) is refused for reads and writes alike, with
// ERROR_CANT_RESOLVE_FILENAME, and the file outside is left untouched.  A
// link in place of any folder of a write's path, the drive's own folder
// included, is held to the same rule.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/winddi_font.h"
#include "support/opened_printer.h"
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

// Everything below a folder, with each file's bytes.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) line += "=" + Slurp(entry.path());
        out.insert(line);
    }
    return out;
}

bool Refused(BOOL ok) { return !ok && GetLastError() == ERROR_CANT_RESOLVE_FILENAME; }

bool RefusedHandle(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_CANT_RESOLVE_FILENAME;
    CloseHandle(h);
    return false;
}

HANDLE Create(const char16_t* path, DWORD disposition) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A process reads a file, then another puts a link to a folder outside in
// place of the file's folder, or of a folder above it: the next read in the
// same process is refused, as in a fresh one; a write through the link too.
TEST_F(FileLinksTest, AFolderReplacedByALinkAfterAReadIsRefused) {
    const fs::path windows = fs::path(machine_.root()) / "c" / "Windows";
    for (const fs::path& replaced : {temp_, windows}) {
        SCOPED_TRACE(replaced.string());
        std::ofstream(temp_ / "note.txt") << "inside";
        EXPECT_NE(PfConfinedHostPath(u"C:\\Windows\\Temp\\note.txt"), "");
        HANDLE h = CreateFileW(u"C:\\Windows\\Temp\\note.txt", GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(h);

        // The same names outside, so that a read that followed the link
        // would find a file.
        const fs::path moved = outside_ / "moved";
        fs::rename(replaced, moved);
        fs::create_directories(outside_ / "Windows" / "Temp");
        std::ofstream(outside_ / "note.txt") << "outside";
        std::ofstream(outside_ / "Windows" / "Temp" / "note.txt") << "outside";
        fs::create_directory_symlink(replaced == temp_ ? outside_ : outside_ / "Windows", replaced);

        SetLastError(0);
        EXPECT_TRUE(
            RefusedHandle(CreateFileW(u"C:\\Windows\\Temp\\note.txt", GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        EXPECT_EQ(PfConfinedHostPath(u"C:\\Windows\\Temp\\note.txt"), "");
        EXPECT_TRUE(RefusedHandle(Create(u"C:\\Windows\\Temp\\note.txt", CREATE_ALWAYS)));
        EXPECT_EQ(Slurp(outside_ / "note.txt"), "outside");
        EXPECT_EQ(Slurp(outside_ / "Windows" / "Temp" / "note.txt"), "outside");

        fs::remove(replaced);
        fs::rename(moved, replaced);
        fs::remove_all(outside_ / "Windows");
        fs::remove(outside_ / "note.txt");
        fs::create_directories(temp_);
    }
}

// Each case moves one folder of the machine out of the root and leaves a link
// to it in its place, so that a write which followed the link would succeed
// outside; it must be refused instead, and the folder outside stay as it was.
TEST_F(FileLinksTest, ALinkInPlaceOfAnyFolderTurnsNoWriteOutside) {
    const fs::path c = fs::path(machine_.root()) / "c";
    fs::create_directories(c / "ProgramData");
    std::ofstream(c / "ProgramData" / "a.txt") << "a";
    std::ofstream(temp_ / "victim") << "victim";
    ASSERT_NE(GetTempPathW(0, nullptr), 0u);  // the user's profile is there
    const std::string spool = "c/Windows/System32/spool/PRINTERS";
    struct Case {
        const char* folder;  // below the root, replaced by a link
        const char* what;
        std::function<bool()> write;  // true when refused as a link
    } cases[] = {
        {"c/Windows/Temp", "create",
         [] { return RefusedHandle(Create(u"C:\\Windows\\Temp\\n", CREATE_NEW)); }},
        {"c/Windows", "create two levels down",
         [] { return RefusedHandle(Create(u"C:\\Windows\\Temp\\n", CREATE_ALWAYS)); }},
        {"c", "create in the drive's folder",
         [] { return RefusedHandle(Create(u"C:\\Windows\\Temp\\n", OPEN_ALWAYS)); }},
        {"c", "truncate",
         [] { return RefusedHandle(Create(u"C:\\Windows\\Temp\\victim", TRUNCATE_EXISTING)); }},
        {"c/Windows", "folder",
         [] { return Refused(CreateDirectoryW(u"C:\\Windows\\Temp\\d", nullptr)); }},
        {"c/Windows", "delete", [] { return Refused(DeleteFileW(u"C:\\Windows\\Temp\\victim")); }},
        {"c/Windows", "remove folder",
         [] { return Refused(RemoveDirectoryW(u"C:\\Windows\\Temp")); }},
        {"c/Windows/Temp", "move in",
         [] {
             return Refused(MoveFileExW(u"C:\\ProgramData\\a.txt", u"C:\\Windows\\Temp\\b", 0));
         }},
        {"c/Windows/Temp", "move out",
         [] {
             return Refused(MoveFileExW(u"C:\\Windows\\Temp\\victim", u"C:\\ProgramData\\v", 0));
         }},
        {"c/Windows", "copy",
         [] {
             return Refused(CopyFileW(u"C:\\ProgramData\\a.txt", u"C:\\Windows\\Temp\\b", FALSE));
         }},
        {"c/Windows", "attributes",
         [] {
             return Refused(
                 SetFileAttributesW(u"C:\\Windows\\Temp\\victim", FILE_ATTRIBUTE_READONLY));
         }},
        {"c/Users", "temporary folder", [] { return GetTempPathW(0, nullptr) == 0; }},
        {"c", "profile string",
         [] { return !WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\Windows\\Temp\\p.ini"); }},
        // The layer's host-side writes: the spool folder, the host's own
        // folders in the root.
        {spool.c_str(), "spool file",
         [this, spool] {
             const int fd = PfOpenHostFileForWrite(machine_.root() + "/" + spool + "/00001.SPL",
                                                   O_WRONLY | O_CREAT, 0600, true);
             if (fd >= 0) ::close(fd);
             return fd < 0 && errno == ELOOP;
         }},
        {"c/Windows", "folders made",
         [this] {
             return !PfMakeHostFolders(machine_.root() + "/c/Windows/Temp/a/b") && errno == ELOOP;
         }},
        {"c/Windows/Temp", "rename",
         [this] {
             const std::string t = machine_.root() + "/c/Windows/Temp/";
             return !PfRenameHostFile(t + "victim", t + "other", true) && errno == ELOOP;
         }},
        {"c/Windows/Temp", "remove",
         [this] {
             return !PfRemoveHostFile(machine_.root() + "/c/Windows/Temp/victim") && errno == ELOOP;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.folder) + ": " + k.what);
        const fs::path folder = fs::path(machine_.root()) / k.folder;
        const fs::path moved = outside_ / "moved";
        fs::rename(folder, moved);
        fs::create_directory_symlink(moved, folder);
        const std::set<std::string> before = Listing(moved);
        SetLastError(0);
        errno = 0;
        EXPECT_TRUE(k.write());
        EXPECT_EQ(Listing(moved), before);
        fs::remove(folder);
        fs::rename(moved, folder);
    }
}

// The reads keep to the root as well when the link stands in place of the
// drive's own folder.
TEST_F(FileLinksTest, ALinkInPlaceOfTheDrivesFolderIsRefusedForReads) {
    const fs::path c = fs::path(machine_.root()) / "c";
    std::ofstream(temp_ / "log.txt") << "x";
    fs::rename(c, outside_ / "c");
    fs::create_directory_symlink(outside_ / "c", c);
    SetLastError(0);
    EXPECT_TRUE(RefusedHandle(CreateFileW(u"C:\\Windows\\Temp\\log.txt", GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    EXPECT_EQ(PfConfinedHostPath(u"C:\\Windows\\Temp\\log.txt"), "");
    fs::remove(c);
    fs::rename(outside_ / "c", c);
}

// A link to a folder inside the root is followed by writes too: the file is
// made where the link leads.
TEST_F(FileLinksTest, AFolderLinkInsideTheRootIsFollowedForWrites) {
    fs::create_directories(temp_ / "real");
    fs::create_directory_symlink(temp_ / "real", temp_ / "alias");
    HANDLE h = Create(u"C:\\Windows\\Temp\\alias\\new.txt", CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(temp_ / "real" / "new.txt"));
    EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\Temp\\alias\\new.txt"));
    EXPECT_FALSE(fs::exists(temp_ / "real" / "new.txt"));
}

// The spooler: a link in place of its folder makes no job outside, and a link
// at the next spool file's name is named as what stood in the way.
TEST_F(FileLinksTest, TheSpoolerWritesNoJobThroughALink) {
    const std::u16string name = machine_.InstallPrinter();
    const fs::path spool = fs::path(machine_.root()) / "c/Windows/System32/spool/PRINTERS";
    OpenedPrinter printer(name, PRINTER_ACCESS_USE);
    std::u16string docName = u"Report";
    DOC_INFO_1W doc{docName.data(), nullptr, nullptr};

    fs::rename(spool, outside_ / "PRINTERS");
    fs::create_directory_symlink(outside_ / "PRINTERS", spool);
    SetLastError(0);
    EXPECT_EQ(StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_TRUE(fs::is_empty(outside_ / "PRINTERS"));
    fs::remove(spool);
    fs::rename(outside_ / "PRINTERS", spool);

    // The next job is number 1 again: the refused one was never kept.
    fs::create_symlink(outside_ / "victim", spool / "00001.SPL");
    SetLastError(0);
    EXPECT_EQ(StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(Slurp(outside_ / "victim"), "original");
    DWORD needed = 0, returned = 0;
    EnumJobsW(printer.h, 0, 10, 1, nullptr, 0, &needed, &returned);
    EXPECT_EQ(needed, 0u);
}

// A machine without fonts gets the host's; a link in place of its Fonts
// folder gets none made outside.
TEST_F(FileLinksTest, NoFontIsLinkedThroughALinkInPlaceOfTheFontsFolder) {
    const fs::path fonts = fs::path(machine_.root()) / "c/Windows/Fonts";
    fs::remove_all(fonts);
    fs::create_directories(outside_ / "Fonts");
    fs::create_directory_symlink(outside_ / "Fonts", fonts);
    PfListFontFaces();
    EXPECT_TRUE(fs::is_empty(outside_ / "Fonts"));
}

}  // namespace
