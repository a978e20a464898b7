/*
 * Checks how a print job's submission time, user name and machine name become a file name. SetJob
 * packs them into a fixed record of 83 bytes: 9 for the time, 42 for the user from byte 9, and 32
 * for the machine from byte 51. GetFileName spells the record as hexadecimal digits and adds an
 * extension; it fails until SetJob has been called. The tests look at both the record and the
 * finished name.
 */
#include "framework/items/handover/job_info_file_name.h"

#include <gtest/gtest.h>

namespace {

using Zqpf::CJobInfoFileName;

JOB_INFO_1W Job(const char16_t* user, const char16_t* machine) {
    JOB_INFO_1W job{};
    job.pUserName = const_cast<LPWSTR>(user);
    job.pMachineName = const_cast<LPWSTR>(machine);
    job.Submitted = {2024, 3, 2 /* day of week: not stored */, 5, 8, 9, 10, 123};
    return job;
}

std::u16string NameOf(const JOB_INFO_1W& job) {
    CJobInfoFileName name;
    EXPECT_EQ(name.SetJob(job), S_OK);
    std::u16string out;
    EXPECT_EQ(name.GetFileName(out), S_OK);
    return out;
}

// The user field as text, read back from the record.
std::u16string UnitsAt(const CJobInfoFileName& name, size_t offset, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(name.Record()[offset + 2 * i] |
                                                 (name.Record()[offset + 2 * i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

TEST(JobInfoFileName, NotSetFailsAndLeavesOutputAlone) {
    CJobInfoFileName name;
    std::u16string out = u"keep";
    EXPECT_EQ(name.GetFileName(out), E_FAIL);
    EXPECT_EQ(out, u"keep");
}

TEST(JobInfoFileName, SpellsTimeAndNamesInUpperCaseHex) {
    // Two digits for each of the 83 bytes and four characters of extension make 170.
    const std::u16string out = NameOf(Job(u"\u00AF\u000A", u"PC"));
    ASSERT_EQ(out.size(), 170u);
    // Numbers are little-endian: 2024 is 0x07E8 and gives E807, and 123 milliseconds give 7B00.
    EXPECT_EQ(out.substr(0, 18), u"E807030508090A7B00");
    // user "\xAF\n" as little-endian units, then the zero terminator
    EXPECT_EQ(out.substr(18, 12), u"AF000A000000");
    // machine "PC" at byte 51
    EXPECT_EQ(out.substr(102, 8), u"50004300");
    EXPECT_EQ(out.substr(166), u".vjf");
    for (size_t i = 0; i < 166; ++i) {
        const char16_t c = out[i];
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << i;
    }
}

TEST(JobInfoFileName, NamesAreCutToTheirFields) {
    struct Case {
        const char16_t* user;
        const char16_t* machine;
        const char16_t* userKept;
        const char16_t* machineKept;
    };
    // A long user name keeps its last 20 characters, a long machine name its first 15. Null names
    // are stored as empty.
    const Case cases[] = {
        {u"abcdefghijklmnopqrstuvwxy", u"MACHINE-NAME-016", u"fghijklmnopqrstuvwxy",
         u"MACHINE-NAME-01"},
        {u"abcdefghijklmnopqrst", u"MACHINE-NAME-15", u"abcdefghijklmnopqrst", u"MACHINE-NAME-15"},
        {nullptr, nullptr, u"", u""},
    };
    for (const Case& c : cases) {
        CJobInfoFileName name;
        name.SetJob(Job(c.user, c.machine));
        EXPECT_EQ(UnitsAt(name, 9, 21), c.userKept);
        EXPECT_EQ(UnitsAt(name, 51, 16), c.machineKept);
        // the terminating zeros stay inside their fields
        EXPECT_EQ(name.Record()[9 + 40] | name.Record()[9 + 41], 0);
        EXPECT_EQ(name.Record()[51 + 30] | name.Record()[51 + 31], 0);
    }
}

TEST(JobInfoFileName, UserNamesDifferingOnlyBeforeTheKeptTailAgree) {
    // These names have 21 characters, so the first one is dropped and both jobs get the same file
    // name.
    EXPECT_EQ(NameOf(Job(u"Xbcdefghijklmnopqrstu", u"PC")),
              NameOf(Job(u"Ybcdefghijklmnopqrstu", u"PC")));
    EXPECT_NE(NameOf(Job(u"abcdefghijklmnopqrstX", u"PC")),
              NameOf(Job(u"abcdefghijklmnopqrstY", u"PC")));
}

TEST(JobInfoFileName, SecondJobReplacesTheRecord) {
    CJobInfoFileName name;
    name.SetJob(Job(u"a-long-user-name-here", u"LONGMACHINENAME"));
    name.SetJob(Job(u"b", u"c"));
    EXPECT_EQ(UnitsAt(name, 9, 21), u"b");
    EXPECT_EQ(UnitsAt(name, 51, 16), u"c");
    std::u16string out;
    EXPECT_EQ(name.GetFileName(out), S_OK);
    // UnitsAt stops at the first zero, so only this comparison of whole names would show remains
    // of the longer first names.
    EXPECT_EQ(out, NameOf(Job(u"b", u"c")));
}

}  // namespace
