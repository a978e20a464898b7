/*
 * Checks how temporary files are recorded in the registry with their owner window and cleaned up
 * later. A record is a value named after the file's path, holding a window and an instance;
 * reading collects the usable records, and stale removal then judges owner, age and file name. The
 * fixture writes files and records directly, which lets tests build states that CreateTempFile
 * would not produce. Every test starts from a fresh fixture, whose TestMachine is set up before
 * the object under test.
 */
#include "ui/docevent/temp_docprop_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// Turns a plain number into a module handle; it is only compared, never loaded from.
HINSTANCE Instance(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

class DocPropFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WCHAR folder[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
        // GetTempPathW ends its result with a backslash, so tests append file names directly.
        temp_ = folder;
    }

    static bool Exists(const std::u16string& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Makes a file and dates its last write `highUnitsAgo` units of the high
    // word before now (negative: in the future).
    static void MakeFile(const std::u16string& path, long long highUnitsAgo) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // One unit of the high word is 2^32 steps of 100 ns, about seven minutes, so the limit of
        // 1000 units is close to five days. The low word is kept, so the whole difference lies in
        // the high word.
        FILETIME written{now.dwLowDateTime, static_cast<DWORD>(now.dwHighDateTime - highUnitsAgo)};
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }
    void Record(const std::u16string& path, const BYTE* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, files_.GetKeyPath().c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The full path is the value name. Data and size are passed through unchecked so that
        // tests can store malformed records.
        ASSERT_EQ(RegSetValueExW(key, path.c_str(), 0, REG_BINARY, data, size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void RecordOwner(const std::u16string& path, HWND window, std::uintptr_t instance) {
        const TempFileOwner owner{reinterpret_cast<std::uintptr_t>(window), instance};
        // Two 8-byte numbers, window first and then instance, stored as raw bytes.
        BYTE data[16];
        std::memcpy(data, &owner, sizeof(data));
        Record(path, data, sizeof(data));
    }
    bool Recorded(const std::u16string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, files_.GetKeyPath().c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // Asks for the size only, which is enough to tell whether the value exists.
        const LONG status = RegQueryValueExW(key, path.c_str(), nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

    // Declared before files_, so it is built first and destroyed last.
    TestMachine machine_;
    // Null means that no printer is given, which decides the key path checked in the first test.
    CDocPropFile files_{nullptr};
    std::u16string temp_;
};

}  // namespace

TEST_F(DocPropFileTest, RecordsUnderTheUserSettingsKey) {
    // Without a printer the key is that of the process's latest description:
    // the default sub-key until a test of this program loaded the sample's.
    const std::u16string key = files_.GetKeyPath();
    EXPECT_TRUE(key == u"Software\\Undefined\\Print Driver Data\\TempFile" ||
                key == u"Software\\Larkfield\\LC-450\\Print Driver Data\\TempFile")
        << std::string(key.begin(), key.end());
}

TEST_F(DocPropFileTest, CreatedFileIsRecordedForTheTopLevelWindow) {
    HWND top = PfCreateWindow(nullptr, Instance(0x4000));
    // The child has another instance, so finding 0x4000 in the record shows that both values were
    // taken from the top-level window.
    HWND child = PfCreateWindow(top, Instance(0x5000));
    std::u16string path;
    EXPECT_EQ(files_.CreateTempFile(path, child), path);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(CDocPropFile::IsOwnTempFileName(path, temp_))
        << "a zq<hex>.tmp file in the temporary folder";

    std::map<std::u16string, TempFileOwner> read;
    ASSERT_TRUE(files_.ReadRegisteredFiles(read));
    ASSERT_EQ(read.count(path), 1u);
    EXPECT_EQ(read[path].window, reinterpret_cast<std::uintptr_t>(top));
    EXPECT_EQ(read[path].instance, 0x4000u);
    DestroyWindow(top);
}

// The owner is gone unless the window exists with the recorded instance;
// only the high words of the times are compared, with a limit of 1000.
TEST_F(DocPropFileTest, RemovesOnlyOldFilesOfVanishedOwners) {
    HWND alive = PfCreateWindow(nullptr, Instance(0x4000));
    HWND gone = PfCreateWindow(nullptr, Instance(0x4000));
    DestroyWindow(gone);
    // The cases differ in one condition at a time. Ages 1000 and 1001 sit on either side of the
    // limit, and the age of -5 would become a huge number if the difference were taken as
    // unsigned. The last case has a live window, but the recorded instance does not match it.
    struct Case {
        const char16_t* name;
        HWND window;
        std::uintptr_t instance;
        long long age;
        bool removed;
    } cases[] = {
        {u"zq1.tmp", alive, 0x4000, 100000, false},  // owner still there, however old
        {u"zq2.tmp", gone, 0x4000, 1000, false},     // exactly at the limit
        {u"zq3.tmp", gone, 0x4000, 1001, true},
        {u"zq4.tmp", gone, 0x4000, -5, false},     // written in the future
        {u"zqA5.tmp", alive, 0x9999, 2000, true},  // handle now another module's
    };
    // All files exist before the single cleanup, so one run has to tell them apart.
    for (const Case& c : cases) {
        MakeFile(temp_ + c.name, c.age);
        RecordOwner(temp_ + c.name, c.window, c.instance);
    }
    EXPECT_TRUE(files_.RemoveStaleFiles());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(Exists(temp_ + c.name), !c.removed);
        // File and record must go together: a kept file keeps its record for a later cleanup.
        EXPECT_EQ(Recorded(temp_ + c.name), !c.removed);
    }
    DestroyWindow(alive);
}

TEST_F(DocPropFileTest, ReadingDropsVanishedFilesAndKeepsOddValues) {
    HWND alive = PfCreateWindow(nullptr, Instance(0x4000));
    const std::u16string vanished = temp_ + u"zq10.tmp";
    const std::u16string odd = temp_ + u"zq11.tmp";
    // The owner is alive but no file is made, so the record can only be dropped because the file
    // is missing.
    RecordOwner(vanished, alive, 0x4000);
    MakeFile(odd, 5000);
    // One byte more than the 16 of an owner record, so no owner can be read from it.
    const BYTE seventeen[17] = {};
    Record(odd, seventeen, sizeof(seventeen));

    std::map<std::u16string, TempFileOwner> read;
    // One record was dropped and the other is unreadable, so there is nothing to report and the
    // result is false.
    EXPECT_FALSE(files_.ReadRegisteredFiles(read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(Recorded(vanished)) << "whatever its window";
    EXPECT_TRUE(Recorded(odd));
    EXPECT_FALSE(files_.RemoveStaleFiles());
    // At 5000 units the file is well past the limit, yet without a readable owner it is not
    // removed.
    EXPECT_TRUE(Exists(odd));
    DestroyWindow(alive);
}

// Records are outside input: a stale record of a file this class does not
// make loses its record, never the file.
TEST_F(DocPropFileTest, StaleRecordsOfForeignFilesDeleteNoFile) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
    // In order: a fitting name in another folder, an unrelated name, a name without hex digits,
    // and one with a character that is not a hex digit.
    const std::u16string foreign[] = {u"C:\\Work\\zq1.tmp", temp_ + u"report.doc",
                                      temp_ + u"zq.tmp", temp_ + u"zqx1.tmp"};
    for (const std::u16string& path : foreign) {
        MakeFile(path, 5000);
        // No window and an age of 5000 make each record stale, so only the name check stands
        // between the file and its deletion.
        RecordOwner(path, nullptr, 0);
    }
    EXPECT_TRUE(files_.RemoveStaleFiles());
    for (const std::u16string& path : foreign) {
        EXPECT_TRUE(Exists(path));
        EXPECT_FALSE(Recorded(path));
    }
}

TEST_F(DocPropFileTest, OverlongNameDoesNotStopTheReading) {
    HWND alive = PfCreateWindow(nullptr, Instance(0x4000));
    // Well beyond MAX_PATH, which is 260 characters.
    const std::u16string overlong = temp_ + std::u16string(300, u'a');
    RecordOwner(overlong, alive, 0x4000);
    const std::u16string vanished = temp_ + u"zq30.tmp";
    RecordOwner(vanished, alive, 0x4000);
    std::map<std::u16string, TempFileOwner> read;
    EXPECT_FALSE(files_.ReadRegisteredFiles(read));
    // The vanished file's record is still dropped, which shows that the overlong name did not end
    // the loop over the values.
    EXPECT_FALSE(Recorded(vanished));
    EXPECT_TRUE(Recorded(overlong)) << "left alone";
    DestroyWindow(alive);
}

TEST_F(DocPropFileTest, WildcardRecordMatchesNoFile) {
    const std::u16string real = temp_ + u"zq20.tmp";
    MakeFile(real, 5000);
    // A search by pattern would find zq20.tmp and take the record for an existing file; it must
    // count as missing instead.
    RecordOwner(temp_ + u"zq*.tmp", nullptr, 0);
    std::map<std::u16string, TempFileOwner> read;
    EXPECT_FALSE(files_.ReadRegisteredFiles(read));
    EXPECT_FALSE(Recorded(temp_ + u"zq*.tmp"));
    // Dropping the wildcard record must not touch files that the pattern would match.
    EXPECT_TRUE(Exists(real));
}

TEST(DocPropFileName, OwnNamesOnly) {
    const std::u16string temp = u"C:\\Users\\u\\AppData\\Local\\Temp\\";
    EXPECT_TRUE(CDocPropFile::IsOwnTempFileName(temp + u"zq1F.tmp", temp));
    // Folder, prefix, digits and extension are all compared without regard to case, as Windows
    // file names are.
    EXPECT_TRUE(
        CDocPropFile::IsOwnTempFileName(u"c:\\users\\U\\appdata\\local\\temp\\ZQ1f.TMP", temp));
    // A name must be prefix, digits and extension with nothing after them, directly in the folder:
    // a subfolder or a step up with .. is refused even though the path begins with the folder.
    for (const std::u16string& path :
         {temp + u"zq.tmp", temp + u"zq1.tmp.bak", temp + u"sub\\zq1.tmp", temp + u"..\\zq1.tmp",
          std::u16string(u"C:\\zq1.tmp"), temp + u"ab1.tmp"})
        EXPECT_FALSE(CDocPropFile::IsOwnTempFileName(path, temp));
    EXPECT_FALSE(CDocPropFile::IsOwnTempFileName(temp + u"zq1.tmp", u""));
}
