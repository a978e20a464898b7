/*
 * Checks the PJL lines that hold a job (secure, sample, mailbox and delayed printing) and the user
 * name line that goes with some of them. Job type, passcode and user ID reach the items through
 * CJobInfoBlock, while mailbox values and the delayed time come from FakeManager features. Time
 * tests fix the zone through TimeZone and pass in the current time, directly or through
 * FixedClockHold, so expected dates do not depend on the day of the run. The last test runs
 * CJclMaker and checks the order in the whole header.
 */
#include "framework/jobcontrol/header_items/jcl_hold_items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/base/value_encoders.h"
#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// Seconds since the epoch of a UTC calendar time.
std::time_t Utc(int year, int month, int day, int hour, int minute) {
    // tm counts years from 1900 and months from 0, so December 2026 is tm_year 126 and tm_mon 11.
    // timegm reads the fields as UTC whatever TZ says; mktime would shift the result by the zone a
    // test has set.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// Sets the local time zone for one test and restores the old one after.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // The old value is copied first, because setenv may overwrite the storage that getenv
        // points to.
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string old_;
    // Tells an unset TZ from one set to an empty string. old_ is empty in both cases, but the
    // destructor must restore them differently.
    bool hadOld_ = false;
};

// Replaces the clock reading of CJclItem_HOLD with a fixed time, so that MakeLine gives a
// predictable date. With readable false it plays a failing clock; now is still filled in then, so
// the item has to go by the return value.
class FixedClockHold : public CJclItem_HOLD {
  public:
    FixedClockHold(IDeviceModelMgr* manager, CJobInfoBlock* block, std::time_t now, bool readable)
        : CJclItem_HOLD(manager, block), now_(now), readable_(readable) {}

  protected:
    bool ReadClock(std::time_t& now) override {
        now = now_;
        return readable_;
    }

  private:
    std::time_t now_;
    bool readable_;
};

// Ends in CR LF because the test that uses it runs the item as PostScript. The PCL XL and GWL
// expectations below end in a bare line feed.
std::string Pjl(const std::string& variable, const std::string& value) {
    return "@PJL SET " + variable + "=" + value + "\r\n";
}

}  // namespace

TEST(JclHoldItems, SecureSampleAndMailboxLines) {
    TestMachine machine;
    const std::string code = EncodeSecuredValue("4711");
    const std::string boxKey = EncodeSecuredValue("box-secret");
    ASSERT_FALSE(code.empty());
    // The private lines follow HOLD when the job type's own secret is not empty: the passcode for
    // SecurePrint, MailboxPassword for SaveToMailBox. SamplePrint has both set and still writes
    // PROOF alone. BOXNUMBER does not depend on the password, and an empty number drops just that
    // line.
    const struct {
        const char* what;
        const char* jobType;
        const char* passcode;  // item 19; nullptr: not set
        const char* password;  // "MailboxPassword"; nullptr: unreadable
        const char* number;    // "MailboxNumber"; nullptr: unreadable
        std::string lines;
    } cases[] = {
        {"secure with passcode", "SecurePrint", "4711", nullptr, nullptr,
         Pjl("HOLD", "STORE") + Pjl("HOLDTYPE", "PRIVATE") +
             Pjl("HOLDENCRYPTKEY", "\"" + code + "\"")},
        {"secure, empty passcode", "SecurePrint", "", nullptr, nullptr, Pjl("HOLD", "STORE")},
        {"secure, passcode not set", "SecurePrint", nullptr, nullptr, nullptr,
         Pjl("HOLD", "STORE")},
        {"sample", "SamplePrint", "4711", "box-secret", "12", Pjl("HOLD", "PROOF")},
        {"mailbox with both", "SaveToMailBox", "4711", "box-secret", "12",
         Pjl("HOLD", "BOXSTORE") + Pjl("HOLDTYPE", "PRIVATE") +
             Pjl("BOXENCRYPTKEY", "\"" + boxKey + "\"") + Pjl("BOXNUMBER", "12")},
        {"mailbox, empty password", "SaveToMailBox", nullptr, "", "12",
         Pjl("HOLD", "BOXSTORE") + Pjl("BOXNUMBER", "12")},
        {"mailbox, nothing readable", "SaveToMailBox", nullptr, nullptr, nullptr,
         Pjl("HOLD", "BOXSTORE")},
        {"mailbox, empty number", "SaveToMailBox", nullptr, "box-secret", "",
         Pjl("HOLD", "BOXSTORE") + Pjl("HOLDTYPE", "PRIVATE") +
             Pjl("BOXENCRYPTKEY", "\"" + boxKey + "\"")},
        {"normal", "NormalPrint", "4711", "box-secret", "12", ""},
        {"fax", "Fax", "4711", "box-secret", "12", ""},
        {"form", "Form", "4711", "box-secret", "12", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        // Null leaves the feature out, while an empty string adds it without text. The table
        // expects the same lines either way, so both paths are run.
        if (c.password != nullptr) manager.AddFeature("MailboxPassword", {}, c.password);
        if (c.number != nullptr) manager.AddFeature("MailboxNumber", {}, c.number);
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, c.jobType));
        if (c.passcode != nullptr) {
            ASSERT_TRUE(block.SetString(kJobItemSecurePasscode, c.passcode));
        }
        CJclItem_HOLD item(&manager, &block);
        const std::string text = item.MakeLine(kPdlPostScript);
        EXPECT_EQ(text, c.lines);
        // Secrets go out scrambled only.
        EXPECT_EQ(text.find("4711"), std::string::npos);
        EXPECT_EQ(text.find("box-secret"), std::string::npos);
    }
}

// The line goes out for SecurePrint and SamplePrint and not for the other job types listed. A user
// ID holding a line feed, an escape character or a double quote loses the whole line; it is
// neither shortened nor escaped.
TEST(JclHoldItems, UserName) {
    TestMachine machine;
    const struct {
        const char* jobType;
        const char* user;  // item 18; nullptr: not set
        std::string lines;
    } cases[] = {
        {"SecurePrint", "alice", "@PJL SET USERNAME=\"alice\"\n"},
        {"SamplePrint", "alice", "@PJL SET USERNAME=\"alice\"\n"},
        {"SecurePrint", "", ""},
        {"SecurePrint", nullptr, ""},
        {"DelayedPrint", "alice", ""},
        {"SaveToMailBox", "alice", ""},
        {"Fax", "alice", ""},
        {"Form", "alice", ""},
        // A line break would let the user ID start a command of its own.
        {"SecurePrint", "alice\n@PJL SET HOLD=OFF", ""},
        {"SecurePrint", "alice\x1B%-12345X", ""},
        {"SecurePrint", "al\"ice", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.jobType) + " " + (c.user ? c.user : "(not set)"));
        FakeManager manager;
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, c.jobType));
        if (c.user != nullptr) {
            ASSERT_TRUE(block.SetString(kJobItemSecureUserId, c.user));
        }
        CJclItem_USERNAME item(&manager, &block);
        EXPECT_EQ(item.MakeLine(kPdlGwl), c.lines);
    }
}

// The comparison works in whole local minutes: at 10:15:59 a release at 10:15 still falls today,
// while 10:14 moves to the next date. Hour 24 and minute 60 are refused, and the text passed in
// then stays as it was.
TEST(JclHoldItems, ReleaseTimeTodayOrTomorrow) {
    TimeZone zone("UTC0");
    const struct {
        const char* what;
        std::time_t now;
        int hour, minute;
        const char* text;  // nullptr: no time
    } cases[] = {
        {"the current minute is today", Utc(2026, 12, 21, 10, 15), 10, 15, "2026:12:21:10:15"},
        {"later today", Utc(2026, 12, 21, 10, 15), 23, 59, "2026:12:21:23:59"},
        {"a minute ago is tomorrow", Utc(2026, 12, 21, 10, 15), 10, 14, "2026:12:22:10:14"},
        {"seconds do not count", Utc(2026, 12, 21, 10, 15) + 59, 10, 15, "2026:12:21:10:15"},
        {"across a month end", Utc(2026, 4, 30, 8, 0), 7, 0, "2026:05:01:07:00"},
        {"across a year end", Utc(2026, 12, 31, 23, 30), 0, 5, "2027:01:01:00:05"},
        {"across a leap day", Utc(2028, 2, 28, 12, 0), 6, 0, "2028:02:29:06:00"},
        {"hour out of range", Utc(2026, 12, 21, 10, 15), 24, 0, nullptr},
        {"minute out of range", Utc(2026, 12, 21, 10, 15), 10, 60, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "unchanged";
        EXPECT_EQ(CJclItem_HOLD::ReleaseTime(c.now, c.hour, c.minute, text), c.text != nullptr);
        EXPECT_EQ(text, c.text != nullptr ? c.text : "unchanged");
    }
}

TEST(JclHoldItems, ReleaseTimeTomorrowOnTheLongDayOfAClockChange) {
    // 00:30 local on the day the clock goes back an hour: 86400 seconds on
    // is 23:30 of the same day, yet the release at 00:10 is tomorrow's.
    TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    std::string text;
    ASSERT_TRUE(CJclItem_HOLD::ReleaseTime(Utc(2026, 11, 1, 4, 30), 0, 10, text));
    EXPECT_EQ(text, "2026:11:02:00:10");
    // 23:30 local the evening before the clock goes forward: 86400 seconds
    // on is already 00:30 of the day after tomorrow.
    ASSERT_TRUE(CJclItem_HOLD::ReleaseTime(Utc(2026, 3, 8, 4, 30), 23, 0, text));
    EXPECT_EQ(text, "2026:03:08:23:00");
    // 04:30 UTC on 8 March is 23:30 local on the 7th, so 23:45 is still ahead and keeps the local
    // date, not the UTC one.
    ASSERT_TRUE(CJclItem_HOLD::ReleaseTime(Utc(2026, 3, 8, 4, 30), 23, 45, text));
    EXPECT_EQ(text, "2026:03:07:23:45");
}

// DelayedPrintTime is a decimal number with the minute in its lowest byte and the hour in the
// next: 5165 = 20 * 256 + 45 is 20:45. 70701 is 65536 more and gives the same time. An hour of 25,
// an unreadable option or a failing clock leaves the line out altogether.
TEST(JclHoldItems, DelayedJobLine) {
    TestMachine machine;
    TimeZone zone("UTC0");
    const std::time_t now = Utc(2026, 12, 21, 10, 15);
    const struct {
        const char* what;
        const char* option;  // "DelayedPrintTime"; nullptr: unreadable
        bool clock;
        std::string lines;
    } cases[] = {
        {"later today", "5165" /* 0x142D: 20:45 */, true,
         "@PJL SET JOBATTR=\"@PRTM=2026:12:21:20:45\"\n"},
        {"earlier: tomorrow", "2564" /* 0x0A04: 10:04 */, true,
         "@PJL SET JOBATTR=\"@PRTM=2026:12:22:10:04\"\n"},
        {"high bits ignored", "70701" /* 0x1142D */, true,
         "@PJL SET JOBATTR=\"@PRTM=2026:12:21:20:45\"\n"},
        {"unreadable option", nullptr, true, ""},
        {"unreadable clock", "5165", false, ""},
        {"no time of day", "6400" /* 0x1900: 25:00 */, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        if (c.option != nullptr) manager.AddFeature("DelayedPrintTime", {}, c.option);
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, "DelayedPrint"));
        FixedClockHold item(&manager, &block, now, c.clock);
        EXPECT_EQ(item.MakeLine(kPdlPclXl), c.lines);
    }
}

TEST(JclHoldItems, PlacedInBothSequences) {
    TestMachine machine;
    for (const char* kind : {"PS", "PCL", "GWL"}) {
        SCOPED_TRACE(kind);
        FakeManager manager;
        manager.AddFeature("PDLKind", {}, kind);
        manager.AddFeature("OutputColor", {}, "Auto");
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, "SecurePrint"));
        ASSERT_TRUE(block.SetString(kJobItemSecureUserId, "alice"));
        ASSERT_TRUE(block.SetString(kJobItemSecurePasscode, "4711"));
        CJclMaker maker(&manager, &block);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        const size_t hold = out.find("@PJL SET HOLD=STORE");
        const size_t key = out.find("@PJL SET HOLDENCRYPTKEY=");
        const size_t user = out.find("@PJL SET USERNAME=\"alice\"");
        const size_t language = out.find("@PJL ENTER LANGUAGE=");
        // HOLD is checked for presence first. A missing key or user name would be npos, the
        // largest size_t, and so fail the comparison that follows it.
        ASSERT_NE(hold, std::string::npos) << out;
        EXPECT_LT(hold, key);
        EXPECT_LT(key, user);
        EXPECT_LT(user, language);
        EXPECT_EQ(out.find("4711"), std::string::npos);
    }
}
