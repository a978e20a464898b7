// The document-monitor bridge over a stand-in for the monitor's library:
// finding it through the registry, the load count, the entry-point table and
// the conversion to the older record layout.
#include "framework/jobcontrol/doc_mon_client.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/jobcontrol/doc_mon_job_record.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

namespace fs = std::filesystem;

// The path is also the name under which the fake library is registered and looked up, so the
// registry value, the registration and GetModuleHandleW must all use this same text.
const std::u16string kLibraryPath = u"C:\\Monitor\\vdmapi.dll";
const std::u16string kCheckPath = u"C:\\Monitor\\docmon.exe";
const char16_t kKey[] = u"SOFTWARE\\Tallis\\Hollen\\Client\\DocMon";

// What the stand-in library saw.
struct LibraryLog {
    // Initialize returns this value as the connection. Setting it to 0 makes the library refuse,
    // and changing it between two connections lets a test tell them apart in the uninitialized
    // list.
    ULONG_PTR nextHandle = 0x51;
    int initialized = 0;
    std::vector<ULONG_PTR> uninitialized;
    int executed = 0;
    std::vector<BYTE> oldBlock;
    // Stays -1 until SetData has run, a distance no real hand-over could produce.
    std::ptrdiff_t oldEntryOffset = -1;
    const void* exRecord = nullptr;
};
// Global because the library's entry points are plain functions without a context argument; SetUp
// replaces it so that no counts carry over between tests.
LibraryLog g_log;

ULONG_PTR Initialize(int) {
    ++g_log.initialized;
    return g_log.nextHandle;
}
DWORD Uninitialize(ULONG_PTR handle) {
    g_log.uninitialized.push_back(handle);
    return 1;
}
int CreateJobId(ULONG_PTR, char* buffer) {
    std::strcpy(buffer, "JOB1");
    return 1;
}
int CreateClientId(ULONG_PTR, char* buffer) {
    std::strcpy(buffer, "CLI1");
    return 1;
}
int Exec(ULONG_PTR) {
    ++g_log.executed;
    return 1;
}
// Copies the old-layout block during the call, since the tests inspect it afterwards. The first
// word is the entry count, which fixes the length: with one entry, 536 + 660 = 1196 bytes. The
// block has to be contiguous for this copy to work.
int SetData(ULONG_PTR, const void* block) {
    const BYTE* bytes = static_cast<const BYTE*>(block);
    DWORD count = 0;
    std::memcpy(&count, bytes, 4);
    g_log.oldBlock.assign(bytes, bytes + kDocMonOldJobPartSize + kDocMonOldEntrySize * count);
    const BYTE* firstEntry = nullptr;
    // The job part ends with a pointer to the first entry, at bytes 528 to 535 of 536. Its
    // distance from the block's start is stored instead of the pointer, because the block itself
    // may be gone when the test looks.
    std::memcpy(&firstEntry, bytes + 528, sizeof(firstEntry));
    g_log.oldEntryOffset = firstEntry - bytes;
    return 1;
}
int SetDataEx(ULONG_PTR, const void* record) {
    // Keeps the address without copying, so tests may compare it but should not read through it
    // later.
    g_log.exRecord = record;
    return 1;
}
// Fills the slots of entry points that these tests do not call; for them just the presence of the
// name in the table matters.
int Unused() { return 0; }

// Builds the export table without the names in missing, which imitates an older or incomplete
// library. A name misspelled in missing removes nothing, so such a test would run against the full
// table.
PfBuiltinExports Exports(const std::set<std::string>& missing) {
    const std::pair<const char*, FARPROC> all[] = {
        {"VdmSetGroupStyle", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmCreateJobId", reinterpret_cast<FARPROC>(&CreateJobId)},
        {"VdmSetJobId", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmUnInitializeDocMon", reinterpret_cast<FARPROC>(&Uninitialize)},
        {"VdmInitializeDocMon", reinterpret_cast<FARPROC>(&Initialize)},
        {"VdmSetDestinationCount", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetPortName", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetFriendlyName", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetParamStyle", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmCreateClientId", reinterpret_cast<FARPROC>(&CreateClientId)},
        {"VdmExecDocMon", reinterpret_cast<FARPROC>(&Exec)},
        {"VdmExecDocMonPreferences", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetJobDestinations", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetVdmData", reinterpret_cast<FARPROC>(&SetData)},
        {"VdmExecDocMonWithStatus", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmExecDocMonPreferencesWithStatus", reinterpret_cast<FARPROC>(&Unused)},
        {"VdmSetVdmDataEx", reinterpret_cast<FARPROC>(&SetDataEx)},
    };
    PfBuiltinExports exports;
    for (const auto& [name, function] : all)
        if (missing.count(name) == 0) exports.emplace_back(name, function);
    return exports;
}

class DocMonClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log = LibraryLog{};
        ResetDocMonClient();
    }
    // The client is reset before the library is unregistered, so that it drops its hold while the
    // library is still known, even when a test stopped early on a failed assertion.
    void TearDown() override {
        ResetDocMonClient();
        PfUnregisterStandInLibrary(kLibraryPath);
    }

    void WriteFile(const std::string& relative) {
        const fs::path path = fs::path(machine_.root()) / "c" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "stand-in";
    }
    // An empty name writes the key's default value. The byte count includes the terminating zero,
    // so "ab" is written as 6 bytes. Creating a key that exists opens it, which lets successive
    // calls add values to one key.
    void SetValue(const char16_t* name, const std::u16string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    // The registry entries, the check file and the library's stand-in.
    void Install(const std::set<std::string>& missing = {}) {
        // The default value names the check file and VdmApi names the library. Both files are
        // written as well, because the registry entries alone do not make the monitor available. A
        // test may call Install again to exchange the export table.
        SetValue(u"", kCheckPath);
        SetValue(u"VdmApi", kLibraryPath);
        WriteFile("Monitor/docmon.exe");
        WriteFile("Monitor/vdmapi.dll");
        PfRegisterStandInLibrary(kLibraryPath, Exports(missing));
    }
    // GetModuleHandleW neither loads the library nor adds a reference, so asking does not disturb
    // the load count under test.
    bool LibraryLoaded() const { return GetModuleHandleW(kLibraryPath.c_str()) != nullptr; }

    TestMachine machine_;
};

// A record of one entry as the job record lays it out.
std::vector<BYTE> OneEntryRecord(DWORD entryType) {
    // The job part starts with its own size 608, the entry count 1, the record kind 3 and the word
    // 11. One entry of 812 bytes follows directly, so the whole record has 1420 bytes. All bytes
    // not set here are zero and terminate the short texts.
    std::vector<BYTE> record(kDocMonJobPartSize + kDocMonEntrySize, 0);
    const DWORD words[] = {608, 1, 3, 11};
    std::memcpy(record.data(), words, sizeof(words));
    std::memcpy(&record[16], "IP_1", 4);
    std::memcpy(&record[276], "Office", 6);
    std::memcpy(&record[532], "alice", 5);
    BYTE* entry = &record[kDocMonJobPartSize];
    const DWORD entryWords[] = {812, entryType, 1700000000};
    std::memcpy(entry, entryWords, sizeof(entryWords));
    std::memcpy(entry + 272, "JOB1", 4);
    std::memcpy(entry + 336, "Report", 6);
    // Bytes 596 to 627 are full and the next text begins at 628, so there is no terminator between
    // them. A conversion that copied up to a zero would run on into "line2".
    std::memset(entry + 596, 'f', 32);  // a field filled to its end
    std::memcpy(entry + 628, "line2", 5);
    const DWORD staple = 1;
    // The staple word lies at offset 660, exactly where an entry of the old 660-byte layout ends,
    // so it has no place in the converted record.
    std::memcpy(entry + 660, &staple, 4);
    return record;
}

// Copies the bytes out, so the offset need not be aligned; at least four bytes must remain from
// there on.
DWORD Word(const std::vector<BYTE>& bytes, size_t at) {
    DWORD value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

}  // namespace

TEST_F(DocMonClientTest, LibraryStaysLoadedUntilTheLastConnectionEnds) {
    Install();
    // A marker value: the first connection loads the library and overwrites it with 0, while the
    // second finds the library loaded and leaves it at 123.
    int error = 123;
    const ULONG_PTR first = DocMonInitializeEx(0, &error);
    EXPECT_EQ(first, 0x51u);
    EXPECT_EQ(error, 0);
    g_log.nextHandle = 0x52;
    error = 123;
    const ULONG_PTR second = DocMonInitializeEx(0, &error);
    EXPECT_EQ(error, 123) << "a loaded library leaves the error alone";
    EXPECT_EQ(DocMonLoadCount(), 2);

    // Ending the first connection lowers the count from 2 to 1, so the library has to remain for
    // the second, which the identifier and Exec calls below confirm.
    EXPECT_EQ(DocMonUninitialize(first), 1u);
    EXPECT_TRUE(LibraryLoaded());
    char id[kDocMonIdSize] = {};
    EXPECT_NE(DocMonCreateJobId(second, id), 0);
    EXPECT_STREQ(id, "JOB1");
    DocMonExec(second);
    EXPECT_EQ(g_log.executed, 1);

    EXPECT_EQ(DocMonUninitialize(second), 1u);
    EXPECT_EQ(DocMonLoadCount(), 0);
    EXPECT_FALSE(LibraryLoaded());
    // The handle is stale and the library unloaded, so the bridge must answer by itself: Exec does
    // nothing, the identifier call returns 0 and the uninitialize call returns 0 without reaching
    // the library's log.
    DocMonExec(second);
    EXPECT_EQ(g_log.executed, 1);
    EXPECT_EQ(DocMonCreateClientId(second, id), 0);
    EXPECT_EQ(DocMonUninitialize(second), 0u);
    EXPECT_EQ(g_log.uninitialized, (std::vector<ULONG_PTR>{0x51, 0x52}));
}

TEST_F(DocMonClientTest, MonitorIsUnavailableWithoutItsRegistryEntriesOrFiles) {
    struct Case {
        const char* what;
        bool key;
        bool checkFile;
        std::u16string library;
    } cases[] = {
        {"no key", false, true, kLibraryPath},
        {"check file missing", true, false, kLibraryPath},
        {"library path of 128 characters", true, true,
         u"C:\\Monitor\\" + std::u16string(128 - 11 - 4, u'v') + u".dll"},
        {"library not installed", true, true, u"C:\\Monitor\\other.dll"},
    };
    // Each pass clears the key and the folder and builds them anew, so that a case differs from a
    // working setup just in what its row says. The long path consists of 11 characters of folder,
    // 113 of name and 4 of extension, 128 in all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        const fs::path folder = fs::path(machine_.root()) / "c" / "Monitor";
        fs::remove_all(folder);
        if (c.key) {
            SetValue(u"", kCheckPath);
            SetValue(u"VdmApi", c.library);
        }
        fs::create_directories(folder);
        if (c.checkFile) std::ofstream(folder / "docmon.exe") << "x";
        std::ofstream(folder / "vdmapi.dll") << "x";
        // The usual library is registered in every pass, so in the first two cases the refusal
        // must come from the missing key or check file and not from an absent library.
        PfRegisterStandInLibrary(kLibraryPath, Exports({}));

        // The availability test of the callers.
        const ULONG_PTR handle = DocMonInitialize(0);
        // Callers probe by pairing the two calls without testing the handle. Ending handle 0 must
        // therefore leave the load count at 0 rather than take it below.
        DocMonUninitialize(handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(DocMonLoadCount(), 0);
        EXPECT_EQ(g_log.initialized, 0);
        EXPECT_EQ(GetModuleHandleW(kLibraryPath.c_str()), nullptr);
    }
}

TEST_F(DocMonClientTest, LibraryWithoutARequiredEntryPointIsNotUsed) {
    // With one required name absent the library is loaded, found incomplete and freed again before
    // its Initialize is called, which is why the log still counts no connection.
    Install({"VdmSetJobDestinations"});
    int error = 0;
    EXPECT_EQ(DocMonInitializeEx(0, &error), 0u);
    EXPECT_EQ(error, kDocMonMissingEntryPoint);
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(g_log.initialized, 0);

    // The optional ones may all be missing.
    Install({"VdmExecDocMonWithStatus", "VdmExecDocMonPreferencesWithStatus", "VdmSetVdmDataEx"});
    // The variable still carries the result of the failed attempt; a fresh load that succeeds sets
    // it back to 0.
    const ULONG_PTR handle = DocMonInitializeEx(0, &error);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(error, 0);
    DocMonUninitialize(handle);
}

TEST_F(DocMonClientTest, RefusedConnectionFreesTheLibraryAgain) {
    Install();
    // A library that loads but returns no connection must not keep its place in the count,
    // otherwise nobody would hold a handle with which to release it.
    g_log.nextHandle = 0;
    EXPECT_EQ(DocMonInitialize(0), 0u);
    EXPECT_EQ(g_log.initialized, 1);
    EXPECT_EQ(DocMonLoadCount(), 0);
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(DocMonClientTest, NewerLibraryReceivesTheRecordAsItStands) {
    Install();
    const ULONG_PTR handle = DocMonInitialize(0);
    const std::vector<BYTE> record = OneEntryRecord(5);
    EXPECT_NE(DocMonSetData(handle, record.data(), record.size()), 0);
    // The same address arrives, so the record is passed on without conversion or copy and has to
    // stay alive during the call. The empty oldBlock shows that the older entry point was not used
    // as well.
    EXPECT_EQ(g_log.exRecord, record.data());
    EXPECT_TRUE(g_log.oldBlock.empty());
    DocMonUninitialize(handle);
}

TEST_F(DocMonClientTest, OlderLibraryReceivesTheConvertedLayout) {
    Install({"VdmSetVdmDataEx"});
    const ULONG_PTR handle = DocMonInitialize(0);
    // Leaving out VdmSetVdmDataEx forces the conversion. The old job part has no size word, so its
    // texts sit 4 bytes earlier: the printer moves from 276 to 272. Record kind 3 becomes 2, and
    // entry type 6 becomes 1 while 1 and 3 become 0.
    for (DWORD type : {6u, 1u, 3u}) {
        SCOPED_TRACE(type);
        const std::vector<BYTE> record = OneEntryRecord(type);
        ASSERT_NE(DocMonSetData(handle, record.data(), record.size()), 0);
        const std::vector<BYTE>& block = g_log.oldBlock;
        ASSERT_EQ(block.size(), 1196u);
        EXPECT_EQ(Word(block, 0), 1u);
        EXPECT_EQ(Word(block, 4), 2u) << "record kind 3";
        EXPECT_EQ(Word(block, 8), 11u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[12])), "IP_1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[272])), "Office");
        EXPECT_EQ(g_log.oldEntryOffset, 536) << "the first entry follows the job part";
        const size_t e = 536;
        EXPECT_EQ(Word(block, e), 660u);
        EXPECT_EQ(Word(block, e + 4), type == 6 ? 1u : 0u);
        EXPECT_EQ(Word(block, e + 8), 1700000000u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[e + 272])), "JOB1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[e + 336])), "Report");
        // The length is given because this field is full and has no terminator of its own.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[e + 596]), 32),
                  std::string(32, 'f'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[e + 628])), "line2");
    }
    DocMonUninitialize(handle);
}

TEST_F(DocMonClientTest, RecordShorterThanItsCountIsRefused) {
    Install({"VdmSetVdmDataEx"});
    const ULONG_PTR handle = DocMonInitialize(0);
    std::vector<BYTE> record = OneEntryRecord(0);
    const DWORD count = 2;
    // Two entries would need 608 + 2 * 812 = 2232 bytes, but 1420 are passed. The other two calls
    // cover a length below the job part's 608 bytes and a null record with a plausible length.
    // Each must be refused before the library sees any data.
    std::memcpy(&record[4], &count, 4);
    EXPECT_EQ(DocMonSetData(handle, record.data(), record.size()), 0);
    EXPECT_EQ(DocMonSetData(handle, record.data(), 100), 0);
    EXPECT_EQ(DocMonSetData(handle, nullptr, 2000), 0);
    EXPECT_TRUE(g_log.oldBlock.empty());
    DocMonUninitialize(handle);
}

TEST_F(DocMonClientTest, JobRecordUsesTheInstalledLibraryByDefault) {
    Install();
    {
        // Constructed without a client, the record goes through the bridge to the installed
        // library. The inner scope matters: the destructor ends the connection, and the checks
        // after it depend on that having happened.
        CDocMonJobRecord record;
        CJobInfoBlock block;
        block.SetString(kJobItemDocumentName, "Report");
        ASSERT_TRUE(record.Open(block, nullptr));
        EXPECT_EQ(record.GetHandle(), 0x51u);
        EXPECT_EQ(record.DestText(CDocMonJobRecord::kDestJobId, kDocMonIdSize), "JOB1");
        // The client identifier comes first, then a dot and the job identifier; Open writes the
        // joined text back into the caller's block.
        EXPECT_EQ(block.GetString(kJobItemDocMonJobId), "CLI1.JOB1");
        record.Submit();
        EXPECT_TRUE(record.IsHandedOver());
        EXPECT_EQ(g_log.exRecord, record.Bytes() + CDocMonJobRecord::kJobPart);
    }
    EXPECT_EQ(g_log.uninitialized, std::vector<ULONG_PTR>{0x51});
    EXPECT_FALSE(LibraryLoaded());
}
