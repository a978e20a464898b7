/*
 * Checks the platform file calls against real files on the host. The fixture gives a test its own
 * machine, whose root folder holds one folder per drive, so C:\dir is root/c/dir. Tests prepare or
 * inspect files through the host helpers, which go round the platform layer, and drive the layer
 * through CreateFileW, FindFirstFileW and the other calls. A result is thus judged from the side
 * that did not produce it. Error codes count as much as return values, so GetLastError is read
 * before another platform call can replace it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Narrows by plain cast, so a character above 0x7F would come out wrong. It serves failure
// messages, not comparisons.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);  // ASCII only in these tests
    return out;
}

// Creates missing parent folders first, so a test can name a deep path at once. The stream is a
// temporary: it is flushed and closed at the end of the statement, before the platform layer looks
// at the file. An existing file is replaced.
void WriteHost(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty one. Where that difference matters,
// the test must also check that the file exists or that the open succeeded.
std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names of the entries of the host folder, as the host spells them.
std::set<std::string> HostNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Shares for reading and passes no security attributes or template. It leaves the last error as
// CreateFileW set it, so callers can check it straight after.
HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
}

std::string ReadAll(HANDLE h) {
    std::string out;
    // The buffer is deliberately smaller than the contents of several tests, so reading has to
    // continue over calls: ten bytes arrive as 7, then 3, then a successful read of 0 that ends
    // the loop.
    char buffer[7];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    return out;
}

// A short write counts as failure too. When WriteFile itself fails, nothing runs after it here, so
// its error code is still there for the caller.
bool Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Runs a whole search and returns the names in the order found; with data given, the full entries
// are appended in the same order, so data[i] belongs to names[i]. A search that finds nothing
// returns an empty list, before the checks on how the search ended.
std::vector<std::u16string> FindAll(const std::u16string& pattern,
                                    std::vector<WIN32_FIND_DATAW>* data = nullptr) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(entry.cFileName);
        if (data) data->push_back(entry);
    } while (FindNextFileW(find, &entry));
    // Must come before FindClose, which could change the last error. It tells a search that ran
    // out of entries from one that broke off. These are EXPECTs because the ASSERT macros return
    // void and cannot be used in a function with a result.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return names;
}

// googletest builds a new fixture object for each test, so files, mapped drives and settings are
// made afresh in a test's own body.
class FilesTest : public ::testing::Test {
  protected:
    TestMachine machine;
    // Host folder behind C:\, without a trailing slash; the tests append "/name" to it.
    std::string c() const { return machine.root() + "/c"; }
};

// ---- Path mapping ---------------------------------------------------------

TEST_F(FilesTest, MapsPlatformPathsIntoTheDriveFolders) {
    struct Case {
        std::u16string platform;
        std::string host;  // relative to the root; "" for no mapping
    };
    const Case cases[] = {
        {u"C:\\dir\\file.txt", "/c/dir/file.txt"},
        {u"c:/dir/file.txt", "/c/dir/file.txt"},
        {u"C:\\\\dir//\\file.txt", "/c/dir/file.txt"},
        {u"C:\\dir\\.\\sub\\..\\file.txt", "/c/dir/file.txt"},
        {u"C:\\", "/c"},
        {u"C:", "/c"},
        {u"D:\\x", "/d/x"},
        {u"z:\\x", "/z/x"},
        {u"\\\\?\\C:\\dir\\file.txt", "/c/dir/file.txt"},
        // ".." stops at the drive: no path climbs out of the machine.
        {u"C:\\..\\..\\etc\\passwd", "/c/etc/passwd"},
        {u"C:\\dir\\..\\..\\..\\x", "/c/x"},
        {u"dir\\file.txt", ""},
        {u"\\dir\\file.txt", ""},
        {u"\\\\server\\share\\file.txt", ""},
        {u"1:\\x", ""},
        {u"", ""},
    };
    for (const Case& k : cases) {
        // The root is put in front only for paths that map. Adding it to the unmapped cases would
        // make them expect the machine's root folder instead of an empty answer.
        const std::string expected = k.host.empty() ? "" : machine.root() + k.host;
        EXPECT_EQ(PfHostPath(k.platform), expected) << Utf8(k.platform);
    }
}

TEST_F(FilesTest, ResolvesExistingComponentsWithoutCase) {
    WriteHost(c() + "/dir/file.txt", "hello");
    // Matching goes component by component: DIR finds the existing "dir", then File.TXT finds
    // "file.txt" inside it. The answer carries the host's spelling, which a case-sensitive host
    // file system needs to open the file.
    EXPECT_EQ(PfHostPath(u"C:\\DIR\\File.TXT"), c() + "/dir/file.txt");
    // Missing components keep the case given, below the resolved ones.
    EXPECT_EQ(PfHostPath(u"C:\\Dir\\New\\Name.Txt"), c() + "/dir/New/Name.Txt");

    HANDLE h = Open(u"C:\\DIR\\File.TXT", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(h), "hello");
    EXPECT_TRUE(CloseHandle(h));
    h = Open(u"\\\\?\\C:\\dir\\FILE.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));

    h = Open(u"C:\\dir\\NewFile.Txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    // A new file keeps the case its creator gave, while the old name beside it is untouched.
    EXPECT_EQ(HostNames(c() + "/dir"), (std::set<std::string>{"NewFile.Txt", "file.txt"}));
    // Created again under another case, it is the same file.
    h = Open(u"C:\\DIR\\newfile.txt", GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds either way; the last error alone says that the file was already there.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(h));
    // Still two names: a third would mean that newfile.txt had been created beside NewFile.Txt,
    // which the host would allow.
    EXPECT_EQ(HostNames(c() + "/dir").size(), 2u);
}

TEST_F(FilesTest, DotDotCannotReachFilesOutsideTheDrive) {
    WriteHost(machine.root() + "/secret.txt", "outside");
    // The ".." is dropped at the drive's top, so this names root/c/secret.txt, which does not
    // exist, and not the file just written one level higher.
    const std::u16string path = u"C:\\..\\secret.txt";
    EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // Deleting goes through the same mapping as opening. The host check that follows proves that
    // the outside file survived, not just that the call reported failure.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_TRUE(fs::exists(machine.root() + "/secret.txt"));
}

TEST_F(FilesTest, PathsWithoutDriveFail) {
    for (const char16_t* path : {u"relative.txt", u"\\\\server\\share\\x.txt"}) {
        EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        // The path itself is at fault, so the error is path-not-found rather than file-not-found.
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    }
    // A wildcard is no legal file name. Even a disposition that would create the file must refuse
    // it, or a host file with a literal "*" would appear.
    EXPECT_EQ(Open(u"C:\\a*.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(FilesTest, PlatformPathOfHostPaths) {
    EXPECT_EQ(PfPlatformPath(c() + "/dir/file.txt"), u"C:\\dir\\file.txt");
    // Dots are resolved before the drive is looked up: d/x/../y becomes d/y and so D:\y.
    EXPECT_EQ(PfPlatformPath(machine.root() + "/d/x/../y"), u"D:\\y");
    EXPECT_EQ(PfPlatformPath(c()), u"C:\\");
    // The root and the files lying directly in it, beside the drive folders, belong to no drive
    // and have no platform path.
    EXPECT_EQ(PfPlatformPath(machine.root()), u"");
    EXPECT_EQ(PfPlatformPath(machine.root() + "/registry.db"), u"");
    EXPECT_EQ(PfPlatformPath("/definitely/not/in/the/machine"), u"");
}

TEST_F(FilesTest, MappedDriveServesAHostFolder) {
    // The folder lies under the root but in none of its drive folders, so without the mapping it
    // could not be reached by a platform path.
    const std::string folder = machine.root() + "/outside-drives";
    WriteHost(folder + "/Doc.txt", "mapped");
    ASSERT_TRUE(PfMapDrive(u'q', folder));
    // A drive needs a letter, and its host folder must exist; both refusals leave the letter
    // unmapped.
    EXPECT_FALSE(PfMapDrive(u'1', folder));
    EXPECT_FALSE(PfMapDrive(u'R', folder + "/missing"));

    EXPECT_EQ(PfHostPath(u"Q:\\doc.TXT"), folder + "/Doc.txt");
    HANDLE h = Open(u"Q:\\doc.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(h), "mapped");
    CloseHandle(h);
    EXPECT_EQ(PfPlatformPath(folder + "/Doc.txt"), u"Q:\\Doc.txt");
    // A mapped drive is closed at its top just like a root drive: surplus ".." stays in the mapped
    // folder.
    EXPECT_EQ(PfHostPath(u"Q:\\..\\..\\x"), folder + "/x");

    // A mapped folder inside a root drive answers as the root drive.
    fs::create_directories(c() + "/data");
    ASSERT_TRUE(PfMapDrive(u'P', c() + "/data"));
    EXPECT_EQ(PfPlatformPath(c() + "/data/x"), u"C:\\data\\x");

    EXPECT_TRUE(PfMapDrive(u'Q', ""));
    EXPECT_TRUE(PfMapDrive(u'P', ""));
    // With the mappings gone, Q: falls back to the machine's own q folder, where nothing exists,
    // so the component keeps the case given. The former folder has no platform path any more.
    EXPECT_EQ(PfHostPath(u"Q:\\doc.txt"), machine.root() + "/q/doc.txt");
    EXPECT_EQ(PfPlatformPath(folder + "/Doc.txt"), u"");
}

// ---- Opening ----------------------------------------------------------------

TEST_F(FilesTest, DispositionsAndTheirErrors) {
    WriteHost(c() + "/dir/old.txt", "old content");
    struct Case {
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        bool opens;
        // Expected last error after the call, for successful opens too: CREATE_ALWAYS over old.txt
        // opens it and still reports ERROR_ALREADY_EXISTS.
        DWORD error;
        const char* contentAfter;  // of the host file, or null to skip
    };
    // The cases share one folder and run in order, and only old.txt is restored between them. A
    // name that must be new, such as new.txt or other.txt, can therefore serve only one creating
    // case, and missing.txt must never be created by any.
    const Case cases[] = {
        {u"C:\\dir\\old.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS, "old content"},
        {u"C:\\dir\\missing.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {u"C:\\nodir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {u"C:\\nodir\\x.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
        {u"C:\\dir\\old.txt", GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old content"},
        {u"C:\\dir\\new.txt", GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {u"C:\\dir\\old.txt", GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {u"C:\\dir\\other.txt", GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {u"C:\\dir\\missing.txt", GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {u"C:\\dir\\old.txt", GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER,
         nullptr},
        {u"C:\\dir\\old.txt", GENERIC_READ, 9, false, ERROR_INVALID_PARAMETER, nullptr},
        {u"C:\\dir", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},
        {u"C:\\dir", GENERIC_WRITE, OPEN_ALWAYS, false, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const Case& k : cases) {
        // Every case starts from the same old file.
        WriteHost(c() + "/dir/old.txt", "old content");
        // A value that no case expects. Opens that should report ERROR_SUCCESS have to set it
        // themselves; an untouched last error would show up as 0xDEAD.
        SetLastError(0xDEAD);
        HANDLE h = Open(k.path, k.access, k.disposition);
        // Taken at once, because the path mapping and the trace text below may run calls that
        // change it.
        const DWORD error = GetLastError();
        SCOPED_TRACE(Utf8(k.path) + " disposition " + std::to_string(k.disposition));
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.opens);
        EXPECT_EQ(error, k.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (k.contentAfter) {
            // Read after the handle is closed. An expected empty content also matches a missing
            // file, so for those cases the check on the open is what proves that the file was
            // made.
            EXPECT_EQ(ReadHost(PfHostPath(k.path)), k.contentAfter);
        }
    }
}

TEST_F(FilesTest, ReadAndWriteFollowTheHandlesAccess) {
    HANDLE w = Open(u"C:\\f.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(w, "0123456789"));
    char byte = 0;
    // Starts at a wrong value to show that a refused read sets the count to 0 instead of leaving
    // it alone.
    DWORD got = 99;
    EXPECT_FALSE(ReadFile(w, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(w));

    // The sequential-scan flag is accepted as a hint and changes neither access nor contents.
    HANDLE r = Open(u"C:\\F.BIN", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(r, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    // The refused write has neither changed the file nor moved the position, so reading starts at
    // the first byte.
    EXPECT_EQ(ReadAll(r), "0123456789");
    // At the end, reading succeeds with nothing read.
    got = 99;
    EXPECT_TRUE(ReadFile(r, &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // Moving the end of the file counts as writing, so a read handle may not do it.
    EXPECT_FALSE(SetEndOfFile(r));
    EXPECT_TRUE(CloseHandle(r));
    // A closed handle is no handle.
    EXPECT_FALSE(ReadFile(r, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // No handle was opened since r was closed, so its value cannot have been given out again and
    // the second close must fail.
    EXPECT_FALSE(CloseHandle(r));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(FilesTest, AppendAccessWritesAtTheEndWhateverThePosition) {
    HANDLE a = Open(u"C:\\log.txt", FILE_APPEND_DATA, OPEN_ALWAYS);
    // Two append handles on one file are open together, although Open asks to share for reading
    // only. The second open is expected to succeed, so the share mode does not keep another writer
    // out here.
    HANDLE b = Open(u"C:\\log.txt", FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(a, "one\n"));
    EXPECT_TRUE(Write(b, "two\n"));
    // A position set on an append handle does not move where it writes.
    EXPECT_EQ(SetFilePointer(a, 0, nullptr, FILE_BEGIN), 0u);
    // Writing at the position just set would put "three\n" over the first six bytes and leave
    // "three\no\n" of the two earlier lines.
    EXPECT_TRUE(Write(a, "three\n"));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    // Append access alone cannot truncate.
    EXPECT_EQ(Open(u"C:\\log.txt", FILE_APPEND_DATA, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    HANDLE r = Open(u"C:\\log.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(r), "one\ntwo\nthree\n");
    EXPECT_TRUE(CloseHandle(r));
}

TEST_F(FilesTest, FilePointerSizeAndEndOfFile) {
    HANDLE h = Open(u"C:\\p.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(h, "abcdefghij"));
    // Preset so that the call must store the high half, here 0, and not merely leave it.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    // 2 + 3 gives 5 from the current position, and 10 - 1 gives 9 from the end. The result is the
    // new absolute position.
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    // Before the start: refused, the position stays.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // 9 - 20 would be -11. Moving by 0 from the current position asks where the pointer is without
    // changing it.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 9u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // With the high part: a 64-bit distance, answered in two parts.
    LONG moveHigh = 0;
    EXPECT_EQ(SetFilePointer(h, 4, &moveHigh, FILE_BEGIN), 4u);
    EXPECT_EQ(moveHigh, 0);
    // With a high part given, both halves form one signed distance: -1 above and -6 below make -6.
    // From the end of ten bytes that is position 4, whose high half comes back as 0.
    moveHigh = -1;  // -6 as a 64-bit value
    EXPECT_EQ(SetFilePointer(h, -6, &moveHigh, FILE_END), 4u);
    EXPECT_EQ(moveHigh, 0);
    moveHigh = 1;  // 4 GiB + 2: beyond the file is allowed, reading there gives nothing
    EXPECT_EQ(SetFilePointer(h, 2, &moveHigh, FILE_BEGIN), 2u);
    EXPECT_EQ(moveHigh, 1);

    // Reads and writes start at the pointer and move it on.
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    // The bytes at 2 and 3 change, giving "abXYefghij", and the pointer goes on to 4. The read of
    // three then takes "efg" and leaves it at 7.
    EXPECT_TRUE(Write(h, "XY"));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);
    char got[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, got, 3, &read, nullptr));
    EXPECT_EQ(std::string(got, read), "efg");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u);
    // 8 is two before the end, so the file is still ten bytes long: seeking past 4 GiB earlier did
    // not extend it, as nothing was written there.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    EXPECT_TRUE(ReadFile(h, got, 4, &read, nullptr));  // short at the end
    EXPECT_EQ(std::string(got, read), "ij");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);

    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    // Cuts the file at the current position, 4, so "abXY" is what remains on the host.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadHost(c() + "/p.bin"), "abXY");
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWriting) {
    HANDLE h = Open(u"C:\\ro.txt", GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(h, "kept"));  // the creating handle may still write
    CloseHandle(h);

    EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    // Each disposition that could open the file for writing is refused, including the two that
    // would first empty it. The contents read further down show that none of them truncated it on
    // the way.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open(u"C:\\RO.txt", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << disposition;
    }
    // The attribute protects against deletion as well as against writing.
    EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    h = Open(u"C:\\ro.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(h), "kept");
    CloseHandle(h);

    // Setting the normal attribute clears the read-only one, after which deletion goes through.
    EXPECT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(DeleteFileW(u"C:\\ro.txt"));
    EXPECT_FALSE(fs::exists(c() + "/ro.txt"));
}

TEST_F(FilesTest, DeleteOnCloseRemovesTheFile) {
    HANDLE h = Open(u"C:\\scratch.tmp", GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file is really on the host while the handle is open; it goes with the close.
    EXPECT_TRUE(fs::exists(c() + "/scratch.tmp"));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(c() + "/scratch.tmp"));
}

TEST_F(FilesTest, FaultsMakeTheNamedCallFailOnce) {
    PfInjectFault("CreateFileW", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(u"C:\\x.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The very same call succeeds now: the first one used the fault up.
    HANDLE h = Open(u"C:\\x.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    // The fault reaches WriteFile inside the Write helper, which passes the error on unchanged.
    EXPECT_FALSE(Write(h, "x"));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    CloseHandle(h);
    // Leaves no pending fault behind for a later test, should a call above not have used its own.
    PfClearFaults();
}

// ---- Times and searches -----------------------------------------------------

TEST_F(FilesTest, LastWriteTimeRoundTripsThroughSetFileTime) {
    // 2021-06-01 14:54:56.1234567 UTC, with 100-ns precision.
    const ULONGLONG ticks = 132670328961234567ULL;
    // FILETIME splits the 64-bit count into halves; the cast keeps the low 32 bits and the shift
    // gives the high ones.
    const FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE h = Open(u"C:\\t.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(h, "abc"));
    // Set after the write, which would otherwise replace the time with the current one.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    FILETIME written{};
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);

    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(u"C:\\T.BIN", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(std::u16string(data.cFileName), u"t.bin");
    // The host sees the same instant.
    struct stat st {};
    ASSERT_EQ(::stat((c() + "/t.bin").c_str(), &st), 0);
    // The FILETIME count starts in 1601, 11644473600 seconds before the Unix epoch. 13267032896 -
    // 11644473600 is 1622559296, and the remaining 1234567 ticks of 100 ns are 123456700 ns.
    EXPECT_EQ(st.st_mtim.tv_sec, 1622559296);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);

    // A read handle may not change times.
    h = Open(u"C:\\t.bin", GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &when));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FilesTest, FindWithWildcardsMatchesWithoutCase) {
    WriteHost(c() + "/dir/a.txt", "1");
    WriteHost(c() + "/dir/B.TXT", "22");
    WriteHost(c() + "/dir/c.dat", "333");
    WriteHost(c() + "/dir/noext", "");
    fs::create_directories(c() + "/dir/Sub");

    // Names come back in caseless order, so "a.txt" stands before "B.TXT"; plain code order would
    // put the capital first.
    EXPECT_EQ(FindAll(u"C:\\DIR\\*.txt"), (std::vector<std::u16string>{u"a.txt", u"B.TXT"}));
    EXPECT_EQ(FindAll(u"C:\\dir\\?.DAT"), (std::vector<std::u16string>{u"c.dat"}));
    // A trailing ".*" also matches a name without any extension.
    EXPECT_EQ(FindAll(u"C:\\dir\\noext.*"), (std::vector<std::u16string>{u"noext"}));
    std::vector<WIN32_FIND_DATAW> data;
    // The exact list shows that "." and ".." are not reported.
    EXPECT_EQ(FindAll(u"C:\\dir\\*", &data),
              (std::vector<std::u16string>{u"a.txt", u"B.TXT", u"c.dat", u"noext", u"Sub"}));
    // Must be an ASSERT: the checks below index up to data[4].
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(data[1].nFileSizeLow, 2u);
    EXPECT_EQ(data[1].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(data[4].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // "*.*" means everything, names without a dot included.
    EXPECT_EQ(FindAll(u"C:\\dir\\*.*").size(), 5u);

    WIN32_FIND_DATAW entry{};
    EXPECT_EQ(FindFirstFileW(u"C:\\dir\\*.xyz", &entry), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A pattern without wildcards looks for one name and fails with the same error as a wildcard
    // without matches. A missing folder gives path-not-found instead.
    EXPECT_EQ(FindFirstFileW(u"C:\\dir\\nothing.txt", &entry), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"C:\\nodir\\*", &entry), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A search handle is closed by FindClose only.
    HANDLE find = FindFirstFileW(u"C:\\dir\\*", &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The refused CloseHandle must leave the search open, since FindClose succeeds on it
    // afterwards.
    EXPECT_FALSE(CloseHandle(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
}

// ---- Whole files and folders ------------------------------------------------

TEST_F(FilesTest, MoveReplacesOnlyWhenAsked) {
    WriteHost(c() + "/a.txt", "new");
    WriteHost(c() + "/b.txt", "old");
    EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\B.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"C:\\A.TXT", u"C:\\B.TXT", MOVEFILE_REPLACE_EXISTING));
    // The host file is still "b.txt" although the target was given as B.TXT: replacing goes to the
    // existing file found without case.
    EXPECT_EQ(ReadHost(c() + "/b.txt"), "new");
    EXPECT_FALSE(fs::exists(c() + "/a.txt"));
    EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\c.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Renaming to another case changes the host name.
    EXPECT_TRUE(MoveFileExW(u"C:\\b.txt", u"C:\\Big.txt", 0));
    // The target resolves to the source itself. It must not count as an existing file in the way,
    // even though no replacing was asked for.
    EXPECT_TRUE(MoveFileExW(u"C:\\big.txt", u"C:\\BIG.TXT", 0));
    EXPECT_EQ(HostNames(c()).count("BIG.TXT"), 1u);
}

TEST_F(FilesTest, CopyKeepsBytesAndTimesAndHonoursFailIfExists) {
    fs::create_directories(c() + "/copy");
    HANDLE h = Open(u"C:\\copy\\src.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The length is given because the first byte is zero; built from the literal alone, the string
    // would be empty.
    Write(h, std::string("\0\1\2", 3));
    const FILETIME when{0x12345670u, 0x01D00000u};
    SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);

    EXPECT_TRUE(CopyFileW(u"C:\\copy\\SRC.bin", u"C:\\copy\\dst.bin", TRUE));
    EXPECT_EQ(ReadHost(c() + "/copy/dst.bin"), std::string("\0\1\2", 3));
    WIN32_FIND_DATAW data{};
    // The call fills data before its handle goes to FindClose, so the entry can be read
    // afterwards.
    FindClose(FindFirstFileW(u"C:\\copy\\dst.bin", &data));
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);

    WriteHost(c() + "/copy/dst.bin", "other");
    EXPECT_FALSE(CopyFileW(u"C:\\copy\\src.bin", u"C:\\copy\\dst.bin", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadHost(c() + "/copy/dst.bin"), "other");
    // DST.bin finds the existing dst.bin, whose bytes are replaced under the old spelling.
    EXPECT_TRUE(CopyFileW(u"C:\\copy\\src.bin", u"C:\\copy\\DST.bin", FALSE));
    EXPECT_EQ(ReadHost(c() + "/copy/dst.bin"), std::string("\0\1\2", 3));
    EXPECT_FALSE(CopyFileW(u"C:\\copy\\none.bin", u"C:\\copy\\x.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Two names left: the copy to DST.bin added no second spelling, and the failed copy left no
    // x.bin behind.
    EXPECT_EQ(HostNames(c() + "/copy"), (std::set<std::string>{"dst.bin", "src.bin"}));
}

TEST_F(FilesTest, FoldersAreCreatedAndRemoved) {
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Folder", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\FOLDER", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(u"C:\\missing\\child", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Compared whole, not by mask: a plain folder carries the directory attribute and no other,
    // and the file below the archive one alone.
    EXPECT_EQ(GetFileAttributesW(u"C:\\folder"), FILE_ATTRIBUTE_DIRECTORY);

    WriteHost(c() + "/Folder/f.txt", "x");
    EXPECT_EQ(GetFileAttributesW(u"C:\\folder\\F.TXT"), FILE_ATTRIBUTE_ARCHIVE);
    // The refusals come while the folder holds a file: each call rejects the wrong kind of target
    // with its own error. Deleting the file is what lets the last RemoveDirectoryW succeed.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\folder"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\folder\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(u"C:\\folder"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileW(u"C:\\folder\\f.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\folder\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\FOLDER"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\folder"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// ---- Well-known folders -----------------------------------------------------

TEST_F(FilesTest, TempPathIsTheUsersAndExists) {
    // Must come before GetTempPathW, which builds the path from this user name.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
    const std::u16string expected = u"C:\\Users\\alice\\AppData\\Local\\Temp\\";
    WCHAR buffer[8192];
    // On success the length is returned without the terminator, here 34; when the buffer is too
    // small the answer counts it, 35. A caller tells the two apart by comparing with the size
    // passed in.
    EXPECT_EQ(GetTempPathW(8192, buffer), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
    EXPECT_TRUE(fs::is_directory(PfHostPath(expected)));
    // The profile holding it is the user's alone.
    EXPECT_EQ(fs::status(PfHostPath(u"C:\\Users\\alice")).permissions() & fs::perms::all,
              fs::perms::owner_all);
    // Too small, even by the terminator alone: the size needed, terminator included.
    EXPECT_EQ(GetTempPathW(static_cast<DWORD>(expected.size()), buffer), expected.size() + 1);
    EXPECT_EQ(GetTempPathW(0, nullptr), expected.size() + 1);
}

TEST_F(FilesTest, TempFileNamesAreNewFiles) {
    WCHAR folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    WCHAR first[MAX_PATH];
    WCHAR second[MAX_PATH];
    // Only the first three characters of the prefix are used, so both calls ask for "DXD" names in
    // the same folder.
    const UINT a = GetTempFileNameW(folder, u"DXDlong", 0, first);
    const UINT b = GetTempFileNameW(folder, u"DXD", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // With 0 passed, the call picks a number and creates the file, so the next call must pick
    // another.
    EXPECT_NE(a, b);
    const std::u16string name(first);
    const std::u16string prefix = std::u16string(folder) + u"DXD";
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(name.substr(name.size() - 4), u".tmp");
    EXPECT_TRUE(fs::is_regular_file(PfHostPath(name)));
    EXPECT_EQ(fs::file_size(PfHostPath(name)), 0u);

    // A number given only makes the name; a folder without separator gets one.
    WCHAR named[MAX_PATH];
    // The number appears in the name as hexadecimal, and nothing is created, so it does not matter
    // that C:\x is missing. With 0, as in the call on C:\missing, a file has to be made and the
    // missing folder is an error.
    EXPECT_EQ(GetTempFileNameW(u"C:\\x", u"ab", 0x1A2B, named), 0x1A2Bu);
    EXPECT_EQ(std::u16string(named), u"C:\\x\\ab1A2B.tmp");
    EXPECT_FALSE(fs::exists(c() + "/x"));
    EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"ab", 0, named), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FilesTest, WindowsFolders) {
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
    EXPECT_EQ(GetSystemWindowsDirectoryW(buffer, MAX_PATH), 10u);
    EXPECT_EQ(GetSystemDirectoryW(buffer, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
    // The 19 characters do not fit in 5, so the needed size is returned: 20 with the terminator.
    EXPECT_EQ(GetSystemDirectoryW(buffer, 5), 20u);
}

}  // namespace
