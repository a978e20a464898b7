// The security-marking library's job record and the entries that take it
// and the marked outputs, through a stand-in for the library installed as
// the marking library is.

#include "render/pagecontrol/marking_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/items/qsb_handler.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/render_pdev.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;
using namespace Zqpf;

namespace {

const std::u16string kLibraryPath = u"C:\\Program Files\\Sealwise\\qsbif.dll";

std::vector<BYTE> g_record;
std::vector<std::string> g_added;
// Only its address is used, as a non-null handle the tests can recognise.
int g_handle = 0;

QsbHandle StandInCreate(const char*, const char*, const char*, int32_t) { return &g_handle; }
int32_t StandInRelease(QsbHandle) { return 0; }
int32_t StandInSetJobInfo(QsbHandle, const BYTE* record) {
    // Copies the bytes so a test can look at them after the call has returned; the caller has to
    // pass a full kMarkingJobRecordSize bytes.
    g_record.assign(record, record + kMarkingJobRecordSize);
    return 1;
}
int32_t StandInAddSM(QsbHandle, const char* input, const char* output, const BYTE*,
                     int32_t number) {
    g_added.push_back(std::string(input) + ">" + output + "#" + std::to_string(number));
    return 1;
}

// The marking ids the stand-in asks for, and the items the job answers.
std::vector<uint16_t> g_ids;
// Kept apart from g_ids so that the count can disagree with the list, as with -1 or 0x7FFFFFFF
// over an empty one. SetUp does not reset g_ids, g_idCount or g_items, so a test sets them before
// use.
int32_t g_idCount = -2;  // -2: the size of g_ids
std::map<WORD, LONG> g_items;

int32_t StandInNumOfIDs(QsbHandle) {
    return g_idCount == -2 ? static_cast<int32_t>(g_ids.size()) : g_idCount;
}
int32_t StandInIDList(QsbHandle, QsbDriverSetting* records) {
    for (size_t i = 0; i < g_ids.size(); ++i) records[i].functionNumber = g_ids[i];
    return 1;
}
DWORD ItemQuery(WORD id, RenderPDEV*, WORD*, DWORD* length, void* slot) {
    const auto it = g_items.find(id);
    if (it == g_items.end()) return kDeviceItemNotAvailable;
    // Four bytes is the size of a LONG. The incoming length is not read, so the slot must have
    // room for them.
    std::memcpy(slot, &it->second, 4);
    *length = 4;
    return kDeviceItemOk;
}

template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Reads up to the first zero byte, so the field at this offset must be terminated inside the
// record.
std::string Field(const std::vector<BYTE>& record, size_t at) {
    return std::string(reinterpret_cast<const char*>(record.data() + at));
}

class MarkingLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetQsbLoader();
        g_record.clear();
        g_added.clear();
    }
    void TearDown() override {
        PfUnregisterStandInLibrary(kLibraryPath);
        ResetQsbLoader();
    }
    // The library's registry value, its file and a stand-in with `exports`.
    void Install(const PfBuiltinExports& exports) {
        HKEY key = nullptr;
        // A failed ASSERT leaves only Install, not the test, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQsbRegistryKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and counts the terminator: 35 characters give (35 + 1) * 2 = 72.
        RegSetValueExW(key, kQsbInstallPathValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(kLibraryPath.c_str()),
                       static_cast<DWORD>((kLibraryPath.size() + 1) * 2));
        RegCloseKey(key);
        const fs::path file =
            fs::path(machine_.root()) / "c" / "Program Files" / "Sealwise" / "qsbif.dll";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "stand-in";
        PfRegisterStandInLibrary(kLibraryPath, exports);
    }
    // Built anew for each test before SetUp and destroyed after TearDown, so its root is there
    // throughout both.
    TestMachine machine_;
};

TEST_F(MarkingLibraryTest, TheJobRecordHoldsItsFieldsInPlace) {
    MarkingIdentity who{u"10.1.2.3", u"mkestrel", u"DESK-7", u"Quarterly report"};
    std::vector<BYTE> record;
    // The time needs 33 bits, so a value cut to 32 would read back as 0x23456789 and fail.
    ASSERT_TRUE(BuildMarkingJobRecord(who, 0x123456789LL, &record));
    ASSERT_EQ(record.size(), 808u);
    DWORD size = 0;
    LONGLONG time = 0;
    std::memcpy(&size, record.data(), 4);
    std::memcpy(&time, record.data() + 8, 8);
    EXPECT_EQ(size, 808u);
    EXPECT_EQ(time, 0x123456789LL);
    EXPECT_EQ(Field(record, 16), "10.1.2.3");
    EXPECT_EQ(Field(record, 32), "mkestrel");
    EXPECT_EQ(Field(record, 288), "DESK-7");
    EXPECT_EQ(Field(record, 548), "Quarterly report");
    // A host address longer than its field keeps 15 bytes and the zero.
    who.hostAddress = u"fe80::1234:5678:9abc:def0";
    // The same vector is passed again, so the builder has to replace the earlier contents.
    ASSERT_TRUE(BuildMarkingJobRecord(who, 0, &record));
    EXPECT_EQ(Field(record, 16), "fe80::1234:5678");
}

TEST_F(MarkingLibraryTest, CutTextsNeverSplitATwoByteCharacter) {
    // Must come before the record is built: under code page 932 the character U+3042 takes two
    // bytes.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    // "ab" then 130 two-byte characters: 262 bytes for a field of 260.
    MarkingIdentity who;
    who.documentName = u"ab" + std::u16string(130, u'\u3042');
    std::vector<BYTE> record;
    ASSERT_TRUE(BuildMarkingJobRecord(who, 0, &record));
    // 2 + 2 * 128 = 258 bytes fit whole; the 129th character would need
    // bytes 258 and 259, and 259 is the terminator's.
    EXPECT_EQ(Field(record, 548).size(), 258u);
    EXPECT_EQ(record[548 + 258], 0);
    // Every lead byte kept has its trail byte.
    const std::string kept = Field(record, 548);
    // Starts past "ab" and steps by two, so each of the 128 checks lands where a lead byte
    // belongs.
    for (size_t i = 2; i < kept.size(); i += 2)
        EXPECT_TRUE(IsDBCSLeadByteEx(932, static_cast<BYTE>(kept[i]))) << i;
}

TEST_F(MarkingLibraryTest, TheEntriesReachTheLibraryOrAnswerForAMissingOne) {
    MarkingIdentity who{u"10.1.2.3", u"mkestrel", u"DESK-7", u"report"};
    // No library loaded: both entries answer as missing.
    EXPECT_EQ(QsbSetJobInfo(nullptr, who), -101);
    EXPECT_EQ(ZQQSB_AddSM(nullptr, "in", "out", nullptr, 1), 0);
    ASSERT_NO_FATAL_FAILURE(Install({{"ZQQSB_CreateHandle", Export(&StandInCreate)},
                                     {"ZQQSB_ReleaseHandle", Export(&StandInRelease)},
                                     {"ZQQSB_SetJobInfo", Export(&StandInSetJobInfo)},
                                     {"ZQQSB_AddSM", Export(&StandInAddSM)}}));
    // Works without a ResetQsbLoader after Install, so the calls made earlier without a library
    // must not block a later load.
    QsbHandle handle = ZQQSB_CreateHandle("LC-450", "Larkfield LC-450 PCL6", "PCLXL", 1);
    ASSERT_EQ(handle, &g_handle);
    EXPECT_EQ(QsbSetJobInfo(handle, who), 1);
    ASSERT_EQ(g_record.size(), 808u);
    EXPECT_EQ(Field(g_record, 32), "mkestrel");
    EXPECT_EQ(ZQQSB_AddSM(handle, "C:\\job.tmp", "C:\\out1.tmp", nullptr, 1), 1);
    EXPECT_EQ(g_added, (std::vector<std::string>{"C:\\job.tmp>C:\\out1.tmp#1"}));
    ZQQSB_ReleaseHandle(handle);
}

TEST_F(MarkingLibraryTest, DriverSettingsAreAnsweredFromTheItemsTheirIdsStandFor) {
    ASSERT_NO_FATAL_FAILURE(Install({{"ZQQSB_CreateHandle", Export(&StandInCreate)},
                                     {"ZQQSB_ReleaseHandle", Export(&StandInRelease)},
                                     {"ZQQSB_GetNumOfIDs", Export(&StandInNumOfIDs)},
                                     {"ZQQSB_GetIDList", Export(&StandInIDList)}}));
    QsbHandle handle = ZQQSB_CreateHandle("LC-450", "Larkfield LC-450 PCL6", "PCLXL", 1);
    ASSERT_EQ(handle, &g_handle);
    SetQueryDeviceItemFunction(&ItemQuery);
    RenderPDEV pdev;
    // Keyed by item id, not marking id. The -2 shows that a negative value keeps its sign.
    g_items = {{12, 3}, {1832, 7}, {1829, 9}, {29201, -2}, {4129, 5}};
    // Same numbers, runs that move (289 -> 1832, 337 -> 1829, 9473 -> 29201)
    // and the id whose item lies outside its own range (463 -> 4129).
    g_ids = {12, 289, 337, 9473, 463};
    g_idCount = -2;
    std::vector<QsbDriverSetting> list;
    ASSERT_EQ(QsbPrepareOutputs(handle, &pdev, &list), kQsbPrepared);
    ASSERT_EQ(list.size(), 5u);
    // In the order of g_ids, each through its item: 289 leads to item 1832 and so to 7, 463 to
    // item 4129 and so to 5.
    const int32_t values[] = {3, 7, 9, -2, 5};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].size, 12u) << i;
        EXPECT_EQ(list[i].functionNumber, g_ids[i]) << i;
        EXPECT_EQ(list[i].value, values[i]) << i;
    }

    // A count of -2 reports the true size of ids. Where 12 comes first, a good id precedes the
    // failing one, so the error arises partway through the list.
    struct Case {
        const char* what;
        std::vector<uint16_t> ids;
        int32_t count;
        int result;
    } cases[] = {
        {"570 lies in a range but not in its list", {12, 570}, -2, kQsbUnknownId},
        {"26 lies in no range", {26}, -2, kQsbUnknownId},
        {"item 13 cannot be read", {12, 13}, -2, kQsbUnreadableItem},
        {"no ids", {}, -2, kQsbEmptyIdList},
        {"the count fails", {}, -1, kQsbLibraryFailed},
        {"a count that cannot be real", {}, 0x7FFFFFFF, kQsbLibraryFailed},
    };
    for (const Case& c : cases) {
        g_ids = c.ids;
        g_idCount = c.count;
        // Starts with one element because an empty list could not show whether a failed call had
        // cleared it.
        std::vector<QsbDriverSetting> untouched(1);
        EXPECT_EQ(QsbPrepareOutputs(handle, &pdev, &untouched), c.result) << c.what;
        EXPECT_EQ(untouched.size(), 1u) << c.what;
    }
    // g_idCount still holds 0x7FFFFFFF from the last case, so this result also shows that the null
    // device is reported ahead of the bad count.
    EXPECT_EQ(QsbPrepareOutputs(handle, nullptr, &list), kQsbMissingArgument);
    // TearDown does not restore the query function, so the test puts the regular one back itself.
    SetQueryDeviceItemFunction(&QueryDeviceItem);
    ZQQSB_ReleaseHandle(handle);
}

}  // namespace
