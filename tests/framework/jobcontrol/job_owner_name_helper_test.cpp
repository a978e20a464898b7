#include "framework/jobcontrol/job_owner_name_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobcontrol_test_support.h"
#include "platform/library.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

const std::u16string kLibrary = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\dhlib.dll";

// What the stand-in library was given.
struct Calls {
    int fromUser = 0;
    int fromInput = 0;
    WORD kind = 0;
    WORD form = 0;
    WORD capacity = 0;
    // Starts at something other than the 0 that the login test expects, so a call that was not
    // made cannot pass for one that handed over 0.
    WORD value = 0xFFFF;
    std::u16string name;
};
Calls g_calls;

int FromUserHost(WORD kind, WORD form, int, char* buffer, WORD* capacity, WORD* value) {
    ++g_calls.fromUser;
    g_calls.kind = kind;
    g_calls.form = form;
    g_calls.capacity = *capacity;
    g_calls.value = *value;
    std::memset(buffer, 'u', *capacity);  // all of it, no terminator
    *capacity = 0xFFFF;                   // an answer that is not believed
    return 1;
}
int FromInput(WORD kind, const WCHAR* name, WORD form, int, char* buffer, WORD* capacity,
              WORD* value) {
    ++g_calls.fromInput;
    g_calls.kind = kind;
    g_calls.form = form;
    g_calls.capacity = *capacity;
    g_calls.value = *value;
    g_calls.name = name;
    std::strcpy(buffer, "@JOAU=typed");
    return 1;
}

class JobOwnerNameHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls = Calls{};
        ASSERT_TRUE(machine_.WriteDriverFile(u"dhlib.dll", "stand-in"));
        PfRegisterStandInLibrary(kLibrary, {{"DHGetKJOLStringOfJobOwnerStringFromUserHostName",
                                             reinterpret_cast<FARPROC>(&FromUserHost)},
                                            {"DHGetKJOLStringOfJobOwnerFromInputW",
                                             reinterpret_cast<FARPROC>(&FromInput)}});
        manager_.SetGlobal("*DHDLL:", "dhlib.dll");
    }
    void TearDown() override { PfUnregisterStandInLibrary(kLibrary); }

    TestMachine machine_;
    FakeManager manager_;
};

}  // namespace

TEST_F(JobOwnerNameHelperTest, LoginNameAsksTheLibraryWithinTheCapacity) {
    manager_.AddFeature("SpecifyJobOwnerName_Admin", {"LoginName", "EnterName"}, "LoginName");
    manager_.AddFeature("SpecifyJobOwnerName_User", {"LoginName", "EnterName"}, "EnterName");
    CJobOwnerNameHelper helper(&manager_);
    char buffer[256] = {};
    // The limit passed is 64 although the buffer has 256 zeroed bytes. The library fills all 64,
    // so the helper must put the terminator into the last one: 63 characters remain, and a missing
    // terminator would show as 64.
    EXPECT_TRUE(helper.GetJobOwnerJobString(buffer, 64));
    EXPECT_EQ(g_calls.fromUser, 1) << "the administrator's setting decides";
    EXPECT_EQ(g_calls.kind, 5);
    EXPECT_EQ(g_calls.form, 1);
    EXPECT_EQ(g_calls.capacity, 64);
    EXPECT_EQ(g_calls.value, 0);
    EXPECT_EQ(std::string(buffer), std::string(63, 'u'));
    EXPECT_TRUE(helper.IsLoaded());
    EXPECT_FALSE(helper.GetHostAddressJobString(buffer, 64)) << "the library lacks the entry";
    helper.Free();
    EXPECT_EQ(GetModuleHandleW(kLibrary.c_str()), nullptr);
}

TEST_F(JobOwnerNameHelperTest, EnterNameNeedsTheTypedName) {
    manager_.AddFeature("SpecifyJobOwnerName_User", {"LoginName", "EnterName"}, "EnterName");
    {
        CJobOwnerNameHelper helper(&manager_);
        char buffer[64] = "old";
        EXPECT_FALSE(helper.GetJobOwnerJobString(buffer, sizeof(buffer)));
        EXPECT_FALSE(helper.IsLoaded()) << "no name, no library";
    }
    manager_.AddFeature("JobOwnerName_User", {}, "erin");
    CJobOwnerNameHelper helper(&manager_);
    char buffer[64] = {};
    EXPECT_TRUE(helper.GetJobOwnerJobString(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "@JOAU=typed");
    EXPECT_EQ(g_calls.name, u"erin");
}

TEST_F(JobOwnerNameHelperTest, OtherSettingsEmptyTheText) {
    // "None" is a present option that asks for no name, while the empty string stands for a
    // manager without the feature at all. The buffer starts as "old", so an empty result shows
    // that the helper cleared it.
    for (const char* mode : {"None", ""}) {
        SCOPED_TRACE(mode);
        FakeManager manager;
        manager.SetGlobal("*DHDLL:", "dhlib.dll");
        if (*mode != 0) manager.AddFeature("SpecifyJobOwnerName_User", {mode}, mode);
        CJobOwnerNameHelper helper(&manager);
        char buffer[16] = "old";
        EXPECT_FALSE(helper.GetJobOwnerJobString(buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, "");
        EXPECT_FALSE(helper.IsLoaded());
    }
}

// A bare file name is accepted and anything with a folder part is refused, even the absolute path
// that names the registered library itself.
TEST_F(JobOwnerNameHelperTest, LibraryIsOnlyTakenFromThePluginFolder) {
    struct Case {
        const char* value;
        bool loads;
    } cases[] = {
        {"dhlib.dll", true},
        {"", false},
        {"..\\dhlib.dll", false},
        {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\dhlib.dll", false},
        {"sub/dhlib.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FakeManager manager;
        manager.SetGlobal("*DHDLL:", c.value);
        CJobOwnerNameHelper helper(&manager);
        EXPECT_EQ(helper.Load(), c.loads);
    }
    FakeManager manager;
    // The name has 234 characters and the driver folder with its last backslash 40, which makes
    // 274.
    manager.SetGlobal("*DHDLL:", std::string(230, 'd') + ".dll");
    CJobOwnerNameHelper helper(&manager);
    EXPECT_FALSE(helper.Load()) << "a path longer than 260 characters";
}
