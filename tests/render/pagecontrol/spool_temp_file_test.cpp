/*
 * Exercises a temporary store for spool data that lives either in a file or in memory, on a
 * simulated machine where faults can be injected and message box answers queued. A test creates
 * the store, writes, seeks or reads through it, then compares three views of the same state: the
 * record's own fields, the registry key that lists the file, and the bytes found on disk. The key
 * exists so that a file which could not be deleted can be found and removed by a later clean-up
 * pass. The registry base is shared outside the record, so a test that changes it has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/registry.h"
#include "render/pagecontrol/spool_temp_file.h"
#include "stream_fixture.h"

using namespace Zqpf;

namespace {

class TempFileTest : public StreamTest {
  protected:
    // The store is deleted before the base class tears down its own part. The result is ignored
    // because a test may already have deleted the file or left the record empty.
    void TearDown() override {
        TempFileDelete(&file);
        StreamTest::TearDown();
    }

    // Opens the key for reading and closes it at once, so the probe leaves no handle behind. Any
    // failure to open counts as absent, not just a key that was not found.
    static bool KeyExists(const std::u16string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TempFileRegistryKey(path).c_str(), 0, KEY_READ,
                          &key) != static_cast<LONG>(ERROR_SUCCESS))
            return false;
        RegCloseKey(key);
        return true;
    }

    // Narrows each UTF-16 unit to one char, so only ASCII text comes through intact. That is
    // enough for failure messages and for matching the time stamp.
    static std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

    SpoolTempFile file;
};

TEST_F(TempFileTest, CreateRegistersAndDeleteRemoves) {
    ASSERT_EQ(TempFileInit(&file, 0, nullptr), 0);
    EXPECT_EQ(TempFileSize(&file), -1);  // nothing open yet
    ASSERT_EQ(TempFileCreate(&file), 0);
    // Copied because deleting empties the record's name, and the checks after the delete still
    // need the path.
    const std::u16string name = file.name;
    EXPECT_NE(name.find(u"\\Temp\\ZQP"), std::u16string::npos) << Utf8(name);
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(file.usable, 1u);
    EXPECT_EQ(TempFileSize(&file), 0);

    // The record's key carries the whole path as one name and the time.
    EXPECT_NE(TempFileRegistryKey(name).find(u"TempFile\\C:/Users/"), std::u16string::npos);
    WCHAR value[64] = {};
    // The size is in bytes, not characters: 128 here, room for 63 characters and the terminator.
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, TempFileRegistryKey(name).c_str(), nullptr,
                           RRF_RT_REG_SZ, nullptr, value, &size),
              static_cast<LONG>(ERROR_SUCCESS));
    // Only the shape is checked, since the time differs on each run: a four-digit group, two
    // two-digit groups split by a slash, then a clock time, all in square brackets.
    EXPECT_TRUE(std::regex_match(Utf8(value), std::regex(R"(\[\d{4},\d\d/\d\d,\d\d:\d\d:\d\d\])")))
        << Utf8(value);

    ASSERT_EQ(TempFileDelete(&file), 0);
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(KeyExists(name));
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(file.file, INVALID_HANDLE_VALUE);
}

TEST_F(TempFileTest, CreatingAgainReplacesThePreviousFile) {
    ASSERT_EQ(TempFileCreate(&file), 0);
    const std::u16string first = file.name;
    // The record can name one file at a time. If the second create did not first delete the old
    // file and its key, nothing in the record would lead back to them.
    ASSERT_EQ(TempFileCreate(&file), 0);
    EXPECT_NE(file.name, first);
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(KeyExists(first));
}

TEST_F(TempFileTest, CreateFailureClearsTheName) {
    // No folder gives a name, and the last-resort name cannot be created.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\zqgwl.tmp", nullptr));
    // Four failures in a row use up the attempts to get a name from a folder. The directory made
    // above then occupies the fallback path, and a file cannot be created over a directory.
    PfInjectFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 4);
    EXPECT_EQ(TempFileCreate(&file), -1);
    EXPECT_TRUE(file.name.empty());
    // After a failed create the record must refuse work rather than write to some earlier handle.
    EXPECT_EQ(TempFileWrite(&file, "x", 1), -1);
}

// The same bounds for a store in a file and one kept in memory.
TEST_F(TempFileTest, ReadsAndSeeksStayInsideTheRecordedSize) {
    // One record serves both passes, so the delete at the end of the first is also the starting
    // point of the second. The limit of 1000 is far above the 10 bytes written, which keeps the
    // second pass in memory throughout.
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "in a file");
        ASSERT_EQ(inMemory ? TempFileCreateInMemory(&file, 1000) : TempFileCreate(&file), 0);
        ASSERT_EQ(TempFileWrite(&file, "0123456789", 10), 10);
        // A null buffer is accepted for a length of zero, where nothing is read from it, and
        // refused for any byte more.
        EXPECT_EQ(TempFileWrite(&file, nullptr, 0), 0);
        EXPECT_EQ(TempFileWrite(&file, nullptr, 1), -1);
        EXPECT_EQ(TempFileSize(&file), 10);
        // Valid positions run from 0 to the size inclusive: 10 is the end, where the next write
        // appends, and 11 is outside.
        EXPECT_EQ(TempFileSeek(&file, 10), 10);
        EXPECT_EQ(TempFileSeek(&file, 11), -1);
        EXPECT_EQ(TempFileSeek(&file, -1), -1);
        EXPECT_EQ(TempFileSeek(&file, 4), 4);
        char buffer[8] = {};
        // From position 4, seven bytes would end at 11. The read is refused whole instead of being
        // cut to six, and the position does not move, so the next read still starts at 4.
        EXPECT_EQ(TempFileRead(&file, buffer, 7), -1);  // one past the size
        EXPECT_EQ(file.position, 4u);
        EXPECT_EQ(TempFileRead(&file, buffer, 6), 6);
        EXPECT_EQ(std::string(buffer, 6), "456789");
        EXPECT_EQ(TempFileSeekEnd(&file), 10);
        // Overwrites bytes 2 and 3 in place. The call after it would cover bytes 9 and 10 and is
        // refused whole, so byte 9 keeps its old value, as the contents read from disk below
        // confirm.
        EXPECT_EQ(TempFileWriteAt(&file, 2, "ab", 2), 2);
        EXPECT_EQ(TempFileWriteAt(&file, 9, "ab", 2), -1);  // would grow the file
        EXPECT_EQ(TempFileSize(&file), 10);
        EXPECT_EQ(TempFileFlush(&file), 0);
        ASSERT_EQ(TempFileSeek(&file, 0), 0);
        ASSERT_EQ(TempFileRead(&file, buffer, 8), 8);
        EXPECT_EQ(std::string(buffer, 8), "01ab4567");
        if (!inMemory) {
            EXPECT_EQ(ReadFile(file.name), "01ab456789");
        }
        EXPECT_TRUE(TempFileHeld(file));
        ASSERT_EQ(TempFileDelete(&file), 0);
        EXPECT_FALSE(TempFileHeld(file));
        EXPECT_EQ(TempFileSize(&file), -1);
    }
}

// A store kept in memory makes no file until a write would take it past its
// limit; then its bytes move into a registered file, its place is kept, and
// it goes on as a file, read back whole.
TEST_F(TempFileTest, AStoreInMemoryMovesIntoAFilePastItsLimit) {
    // The limit is 16 bytes, and a store that holds exactly 16 is still within it.
    ASSERT_EQ(TempFileCreateInMemory(&file, 16), 0);
    ASSERT_EQ(TempFileWrite(&file, "0123456789abcdef", 16), 16);  // exactly the limit
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(file.file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(TempFileSeek(&file, 4), 4);
    // Bytes 4 and 5 are overwritten, so the size stays 16. What counts is where a write ends, not
    // how much has been written in total.
    ASSERT_EQ(TempFileWrite(&file, "xy", 2), 2);  // inside: stays in memory
    EXPECT_TRUE(file.name.empty());
    ASSERT_EQ(TempFileSeekEnd(&file), 16);
    ASSERT_EQ(TempFileWrite(&file, "!", 1), 1);  // one past the limit
    ASSERT_FALSE(file.name.empty());
    EXPECT_EQ(file.memory, nullptr);
    EXPECT_TRUE(KeyExists(file.name));
    EXPECT_EQ(file.position, 17u);
    EXPECT_EQ(TempFileSize(&file), 17);
    // The earlier overwrite has to survive the move: "xy" stands at 4 and 5, and the byte that
    // caused the move follows the 16 old ones.
    EXPECT_EQ(ReadFile(file.name), "0123xy6789abcdef!");
    ASSERT_EQ(TempFileSeek(&file, 3), 3);
    char buffer[4] = {};
    ASSERT_EQ(TempFileRead(&file, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3xy6");
    const std::u16string name = file.name;
    ASSERT_EQ(TempFileDelete(&file), 0);
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(KeyExists(name));
}

TEST_F(TempFileTest, FailedWriteRetriedAfterOkLandsOnce) {
    ASSERT_EQ(TempFileCreate(&file), 0);
    ASSERT_EQ(TempFileWrite(&file, "head", 4), 4);
    // Without a count, one call fails. The retry after OK therefore succeeds, and the text must
    // follow "head" exactly once.
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(TempFileWrite(&file, "tail", 4), 4);
    EXPECT_EQ(ReadFile(file.name), "headtail");
    EXPECT_EQ(TempFileSize(&file), 8);
    // Taking the boxes also empties the list, so later counts in a test start from zero.
    const auto boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The second button is Cancel, so an answer by default gives up instead of retrying.
    EXPECT_EQ(boxes[0].type, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OKCANCEL | MB_DEFBUTTON2);
    EXPECT_EQ(boxes[0].caption, u"");
    EXPECT_NE(boxes[0].text.find(u"disk space on C drive"), std::u16string::npos);
}

// A disk that stays full ends the write: answered by its default the box
// cancels, and a user who keeps pressing OK is asked three times, then the
// write fails as if cancelled.  A retry that gets bytes written asks anew.
TEST_F(TempFileTest, RetriesOfAWriteThatGetsNowhereAreBounded) {
    ASSERT_EQ(TempFileCreate(&file), 0);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    EXPECT_EQ(TempFileWrite(&file, "data", 4), -1);  // no answer queued: the default
    EXPECT_EQ(file.usable, 0u);
    ASSERT_EQ(PfTakeShownMessageBoxes().size(), 1u);

    ASSERT_EQ(TempFileCreate(&file), 0);
    // Four failures meet the first attempt and three retries. A box follows each of the first
    // three; the fourth failure ends the write without asking, so one of the four queued answers
    // is left over.
    PfInjectFault("WriteFile", ERROR_DISK_FULL, 4);
    for (int i = 0; i < 4; ++i) PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(TempFileWrite(&file, "data", 4), -1);
    EXPECT_EQ(file.usable, 0u);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 3u);
    EXPECT_EQ(PfPendingMessageBoxAnswers(), 1u);
    // Drops the unused OK, so that the next case runs on exactly the three answers it queues.
    PfResetMessageBoxes();

    ASSERT_EQ(TempFileCreate(&file), 0);
    // With three failures the retry after the third OK is the fourth attempt, and it succeeds.
    // This shows that the last answer is still acted on.
    PfInjectFault("WriteFile", ERROR_DISK_FULL, 3);
    for (int i = 0; i < 3; ++i) PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(TempFileWrite(&file, "data", 4), 4);
    EXPECT_EQ(ReadFile(file.name), "data");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 3u);
}

TEST_F(TempFileTest, CancelMakesTheFileUnusable) {
    ASSERT_EQ(TempFileCreate(&file), 0);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(TempFileWrite(&file, "data", 4), -1);
    // Once the user cancels, the record stays unusable, and size, seek and flush all refuse.
    // Deleting must still work, or the file would stay behind.
    EXPECT_EQ(file.usable, 0u);
    EXPECT_EQ(TempFileSize(&file), -1);
    EXPECT_EQ(TempFileSeek(&file, 0), -1);
    EXPECT_EQ(TempFileFlush(&file), -1);
    // The file itself is still there and goes with the record.
    const std::u16string name = file.name;
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(TempFileDelete(&file), 0);
    EXPECT_FALSE(FileExists(name));
}

TEST_F(TempFileTest, RetryMessageDriveLetterAndTexts) {
    EXPECT_EQ(AskRetryWrite(nullptr), IDCANCEL);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // The letter comes from the start of the name, in upper case. A name without a drive gets a
    // blank in its place, which is why three spaces stand in the last text.
    const std::pair<std::u16string, std::u16string> drives[] = {
        {u"c:\\x.tmp", u"on C drive"}, {u"D:\\x.tmp", u"on D drive"}, {u"x.tmp", u"on   drive"}};
    for (const auto& [name, expected] : drives) {
        file.name = name;
        AskRetryWrite(&file);
        const auto boxes = PfTakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(expected), std::u16string::npos) << Utf8(boxes[0].text);
    }

    // String 4123 gives the caption and 4124 the text. Only %c is filled in; "(%d)" has to come
    // out unchanged, since no number goes with it.
    file.resourceLibrary = StringLibrary({{4123, u"Disk full"}, {4124, u"No room on %c: (%d)"}});
    file.name = u"e:\\x.tmp";
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(AskRetryWrite(&file), IDCANCEL);
    const auto boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Disk full");
    EXPECT_EQ(boxes[0].text, u"No room on E: (%d)");
    // Empties the record so that the delete in TearDown is not handed a path that was never
    // created.
    file.name.clear();
    file.resourceLibrary = nullptr;
}

TEST_F(TempFileTest, CleanUpRemovesStaleRecordsOnly) {
    EXPECT_EQ(CleanStaleTempFiles(), -1);  // no key yet: nothing to clean

    // Gone, deletable, in use (read-only here), and a name that is not ours.
    const std::u16string gone = u"C:\\Temp\\ZQP1.tmp";
    const std::u16string stale = u"C:\\ZQPA.tmp";
    const std::u16string held = u"C:\\ZQPB.tmp";
    const std::u16string foreign = u"C:\\precious.doc";
    for (const auto& path : {stale, held, foreign}) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Share mode 0 lets nobody else open the file, so a handle left open here would also keep
        // the clean-up from deleting it.
        CloseHandle(h);
    }
    // Windows refuses to delete a read-only file, which gives the same outcome as a file still in
    // use.
    ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const auto& path : {gone, stale, held, foreign}) ASSERT_EQ(RegisterTempFile(path), 0);

    EXPECT_EQ(CleanStaleTempFiles(), 0);
    EXPECT_FALSE(KeyExists(gone));
    EXPECT_FALSE(KeyExists(stale));
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(KeyExists(held));
    EXPECT_TRUE(FileExists(held));
    // A record whose name does not fit loses its key, but the file it points to is left alone. A
    // wrong entry can thus never cost a user's document.
    EXPECT_FALSE(KeyExists(foreign));
    EXPECT_TRUE(FileExists(foreign));

    // With the attribute lifted, the key kept by the first pass is what lets this one find the
    // file and remove both.
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(TempFileInit(&file, 1, nullptr), 0);  // init with clean-up
    EXPECT_FALSE(KeyExists(held));
    EXPECT_FALSE(FileExists(held));
}

// A job's file that cannot be deleted at its end is left to the clean-up,
// not forgotten; one that can is gone with no record.
TEST_F(TempFileTest, AFileThatCannotBeDeletedIsRegistered) {
    const std::u16string deletable = u"C:\\ZQPC.tmp";
    const std::u16string held = u"C:\\ZQPD.tmp";
    for (const auto& path : {deletable, held}) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
    // The result tells the outcomes apart: 0 for deleted, 1 for kept and registered, -1 for an
    // empty path.
    EXPECT_EQ(DeleteOrRegisterTempFile(deletable), 0);
    EXPECT_FALSE(FileExists(deletable));
    EXPECT_FALSE(KeyExists(deletable));
    EXPECT_EQ(DeleteOrRegisterTempFile(held), 1);
    EXPECT_TRUE(KeyExists(held));
    EXPECT_EQ(DeleteOrRegisterTempFile(u""), -1);
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(CleanStaleTempFiles(), 0);
    EXPECT_FALSE(FileExists(held));
}

TEST_F(TempFileTest, RegistryBaseFollowsTheJob) {
    // The base does not belong to the record, so TearDown would not restore it. The checks are
    // EXPECT, not ASSERT, so a failure still reaches the line that puts it back.
    const std::u16string before = GetTempFileRegistryBase();
    EXPECT_EQ(before, u"Software\\Norvale\\ZQ GWL Printer Driver\\");
    SetTempFileRegistryBase(u"Software\\Model\\Print Driver Data\\");
    // Backslashes separate key levels, so those in the path become slashes and the whole path
    // stays one key name. The base must end in a backslash, as "TempFile" is joined straight to
    // it.
    EXPECT_EQ(TempFileRegistryKey(u"C:\\a\\b.tmp"),
              u"Software\\Model\\Print Driver Data\\TempFile\\C:/a/b.tmp");
    SetTempFileRegistryBase(before);
}

}  // namespace
