// The watermark record read from and written to the "wm" settings, and the
// keeper that puts the current watermark back.

#include "ui/watermark/watermark_info.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "framework/base/text_helpers.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;
using wmtest::Units;

// Each test starts from its own fake settings: it changes them through m and hands the same
// manager to the object under test, so what that object writes shows up in m as well.
class WatermarkInfoTest : public ::testing::Test {
  protected:
    // Picks values that reveal how each one is converted. The angle is stored as 65581, whose low
    // 16 bits are 45, while 70000 does not fit 16 bits and would come back as 4464 if the vertical
    // offset were cut the same way.
    void SetAll() {
        m.SetCurrent("wmType", "Text");
        m.SetCurrent("wmText", "Draft");
        m.SetCurrent("wmBitmap", "C:\\img\\logo.bmp");
        m.SetCurrent("wmColor", "255");
        m.SetCurrent("wmAngle", std::to_string(65536 + 45));
        m.SetCurrent("wmScale", "-2");
        m.SetCurrent("wmDensity", "40");
        m.SetCurrent("wmPosition", "Top");
        m.SetCurrent("wmHorizontal", "-120");
        m.SetCurrent("wmVertical", "70000");
        m.SetCurrent("wmBorder", "Square");
        m.SetCurrent("wmRepeatOnWholePage", "True");
        // The font is patched as raw bytes: five 4-byte numbers and eight single bytes come before
        // the face name, so it starts at 5 * 4 + 8 = 28. Only the low byte of each value is set,
        // which relies on little-endian order and on the bytes above it being zero.
        m.binaries["wmLogfont"][0] = 24;    // lfHeight
        m.binaries["wmLogfont"][28] = 'A';  // lfFaceName
    }

    wmtest::WmSettings s;
    // Refers into s, so it must stay declared after it.
    wmtest::WmManager& m = s.m;
};

TEST_F(WatermarkInfoTest, ReadFillsEveryFieldWithItsConversion) {
    SetAll();
    CWatermarkInfo info(&m);
    WatermarkRecord out{};
    ASSERT_TRUE(info.GetRecord(out));
    EXPECT_EQ(out.type, kWatermarkText);
    EXPECT_EQ(out.timeFormat, 0);
    EXPECT_EQ(Units(out.text, kWatermarkTextUnits), u"Draft");
    EXPECT_EQ(Units(out.bitmap, kWatermarkBitmapUnits), u"C:\\img\\logo.bmp");
    EXPECT_EQ(out.logFont.lfHeight, 24);
    EXPECT_EQ(out.logFont.lfFaceName[0], u'A');
    EXPECT_EQ(out.color, 255u);  // red in the low byte
    EXPECT_EQ(out.angle, 45);    // the low 16 bits
    EXPECT_EQ(out.scale, -2);
    EXPECT_EQ(out.density, 40);
    EXPECT_EQ(out.position, kPositionTop);
    EXPECT_EQ(out.horizontal, -120);
    EXPECT_EQ(out.vertical, 70000);
    EXPECT_EQ(out.border, kBorderSquare);
    EXPECT_EQ(out.repeatOnWholePage, 1);
    // Compares whole objects, including the units behind the end of each string and any padding,
    // so the caller's copy must match the holder's record byte for byte.
    EXPECT_EQ(std::memcmp(&out, &info.m_record, sizeof out), 0);
}

TEST_F(WatermarkInfoTest, AnUnknownNameOrUnreadableSettingFailsAndCopiesNothing) {
    struct Case {
        const char* feature;
        const char* value;  // null: the setting is missing
    };
    // The names differ from valid ones only in case or by a trailing blank, so matching has to be
    // exact.
    const Case cases[] = {
        {"wmType", "text"},           {"wmPosition", "top"},   {"wmBorder", "Circle "},
        {"wmRepeatOnWholePage", "1"}, {"wmColor", nullptr},    {"wmText", nullptr},
        {"wmLogfont", nullptr},       {"wmVertical", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        // Settings are built anew for each case, so one bad value cannot make a later case fail.
        wmtest::WmSettings fresh(c.value == nullptr ? c.feature : "");
        if (c.value != nullptr) fresh.m.SetCurrent(c.feature, c.value);
        CWatermarkInfo info(&fresh.m);
        WatermarkRecord out{};
        // A marker value: a failed read must leave the caller's record as it was.
        out.angle = 77;
        EXPECT_FALSE(info.GetRecord(out));
        EXPECT_EQ(out.angle, 77);
    }
}

TEST_F(WatermarkInfoTest, TextOfSixtyFourFitsAndLongerIsCutInsideTheField) {
    CWatermarkInfo info(&m);
    // Index 64 is the place of the terminator behind 64 full units, so the field needs room for
    // 65.
    info.m_record.text[64] = u'x';  // cleared by the read
    m.SetCurrent("wmText", std::string(64, 'W'));
    ASSERT_TRUE(info.ReadSettings());
    EXPECT_EQ(Units(info.m_record.text, kWatermarkTextUnits), std::u16string(64, u'W'));
    EXPECT_EQ(info.m_record.text[64], 0);

    // A pair that would straddle the end is dropped whole.
    m.SetOptionW("wmText", std::u16string(63, u'a') + u"\U0001F600" + u"tail");
    // Leaves no zero in the field beforehand, so the terminator checked at index 260 must come
    // from the read itself.
    std::memset(info.m_record.bitmap, 0x55, sizeof info.m_record.bitmap);
    m.SetCurrent("wmBitmap", std::string(300, 'b'));
    ASSERT_TRUE(info.ReadSettings());
    // The pair takes units 63 and 64, and only its first half would fit in 64 units, so 63 letters
    // remain.
    EXPECT_EQ(Units(info.m_record.text, kWatermarkTextUnits), std::u16string(63, u'a'));
    EXPECT_EQ(Units(info.m_record.bitmap, kWatermarkBitmapUnits), std::u16string(260, u'b'));
    EXPECT_EQ(info.m_record.bitmap[260], 0);
}

TEST_F(WatermarkInfoTest, TimeStampFormatsTheTimeAndLeavesTheProcessLocale) {
    // A user locale other than the process's, so that a switch would show.
    setenv("LC_ALL", "C.UTF-8", 1);
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    m.SetCurrent("wmType", "TimeStamp");
    m.SetCurrent("wmTimeFormat", "WeekdayAndDate");
    // Must not show up in the time stamp; the Text read at the end of this test picks it up.
    m.SetCurrent("wmText", "not used");
    CWatermarkInfo info(&m);
    ASSERT_TRUE(info.ReadSettings());
    EXPECT_EQ(info.m_record.type, kWatermarkTimeStamp);
    EXPECT_EQ(info.m_record.timeFormat, kTimeWeekdayAndDate);
    const std::string text = WideToUtf8(Units(info.m_record.text, kWatermarkTextUnits));
    // Two runs without blanks, one space between them: the weekday and the date.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S+ \S+)"))) << text;
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    char number[16];
    // Number formatting follows the process locale too; one with a decimal comma left in force
    // would print "0,12".
    std::snprintf(number, sizeof number, "%.2f", 0.12);
    EXPECT_STREQ(number, "0.12");

    // An unknown format fails the read; a later Text read keeps the format.
    m.SetCurrent("wmTimeFormat", "Weekday");
    EXPECT_FALSE(info.ReadSettings());
    m.SetCurrent("wmType", "Text");
    ASSERT_TRUE(info.ReadSettings());
    // The setting still holds the unknown "Weekday", yet the read succeeds: a Text watermark does
    // not look at the format, and the value from the first read survives the failed one.
    EXPECT_EQ(info.m_record.timeFormat, kTimeWeekdayAndDate);
    EXPECT_EQ(Units(info.m_record.text, kWatermarkTextUnits), u"not used");
}

TEST(WatermarkTime, PatternsAndBounds) {
    // 2001-09-09 is a Sunday in every time zone at 12:00 UTC.
    const long long when = 1000036800;
    EXPECT_TRUE(std::regex_match(WideToUtf8(FormatWatermarkTime(kTimeDate, when, 64)),
                                 std::regex(R"([0-9./-]+)")));
    EXPECT_TRUE(std::regex_match(WideToUtf8(FormatWatermarkTime(kTimeTimeAndTimeZone, when, 64)),
                                 std::regex(R"([0-9:]+.* \S+)")));
    // The last argument limits the length in units; a longer text is cut to exactly that many.
    EXPECT_EQ(FormatWatermarkTime(kTimeWeekdayDateTimeAndTimeZone, when, 3).size(), 3u);
    // Numbers that are no format give an empty text.
    EXPECT_EQ(FormatWatermarkTime(8, when, 64), u"");
    EXPECT_EQ(FormatWatermarkTime(-1, when, 64), u"");
}

TEST_F(WatermarkInfoTest, WriteRoundTripsAndNamesTheFreshHoldersFormat) {
    SetAll();
    CWatermarkInfo reader(&m);
    ASSERT_TRUE(reader.ReadSettings());
    wmtest::WmSettings other;
    CWatermarkInfo writer(&other.m);
    // Only the record is carried over, so everything written below comes from it and not from the
    // first settings.
    writer.m_record = reader.m_record;
    ASSERT_TRUE(writer.WriteSettings());
    for (const char* f : {"wmType", "wmText", "wmBitmap", "wmColor", "wmAngle", "wmScale",
                          "wmDensity", "wmPosition", "wmHorizontal", "wmVertical", "wmBorder"}) {
        SCOPED_TRACE(f);
        // The angle is the exception: the source still holds "65581", but the record kept only its
        // low 16 bits.
        EXPECT_EQ(other.m.Get(f), f == std::string("wmAngle") ? "45" : m.Get(f));
    }
    // The record holds just 1, not the spelling it was read from.
    EXPECT_EQ(other.m.Get("wmRepeatOnWholePage"), "On");    // read as "True"
    EXPECT_EQ(other.m.Get("wmTimeFormat"), "DateAndTime");  // the fresh holder's 0
    EXPECT_EQ(other.m.binaries["wmLogfont"], m.binaries["wmLogfont"]);
}

// Numbers without a name are skipped field by field, leaving those settings alone, while the
// remaining fields are still written.
TEST_F(WatermarkInfoTest, WriteGoesOnPastABadFieldAndReportsAnySuccess) {
    CWatermarkInfo info(&m);
    info.m_record.type = 7;
    info.m_record.timeFormat = 8;
    info.m_record.position = 9;
    info.m_record.border = -1;
    info.m_record.angle = -30;
    m.SetCurrent("wmType", "Bitmap");
    m.SetCurrent("wmPosition", "Left");
    m.SetCurrent("wmBorder", "Circle");
    EXPECT_TRUE(info.WriteSettings());
    EXPECT_EQ(m.Get("wmType"), "Bitmap");  // untouched
    EXPECT_EQ(m.Get("wmPosition"), "Left");
    EXPECT_EQ(m.Get("wmBorder"), "Circle");
    EXPECT_EQ(m.Get("wmTimeFormat"), "");
    // Widened without its sign, the 16-bit value would be written as 65506.
    EXPECT_EQ(m.Get("wmAngle"), "-30");  // sign-extended

    // Nothing accepted: false.
    csttest::FakeManager empty;
    // This manager has no features at all, so no write can succeed.
    CWatermarkInfo none(&empty);
    EXPECT_FALSE(none.WriteSettings());
}

// The name is remembered apart from the record, so it can be restored even when the record cannot.
TEST_F(WatermarkInfoTest, KeeperPutsBackOnlyWhatItRemembered) {
    SetAll();
    m.SetCurrent("wmName", "Mine");
    WatermarkSettingsKeeper keeper(&m);
    keeper.Remember();
    ASSERT_TRUE(keeper.HasRecord());
    m.SetCurrent("wmName", "Other");
    m.SetCurrent("wmText", "Changed");
    m.SetCurrent("wmAngle", "10");
    EXPECT_TRUE(keeper.Restore());
    EXPECT_EQ(m.Get("wmName"), "Mine");
    EXPECT_EQ(m.Get("wmText"), "Draft");
    // Not the original "65581": the value went through the record, which keeps 16 bits.
    EXPECT_EQ(m.Get("wmAngle"), "45");

    // A record that could not be read is not written over the settings.
    m.SetCurrent("wmType", "Unknown");
    WatermarkSettingsKeeper broken(&m);
    broken.Remember();
    EXPECT_FALSE(broken.HasRecord());
    m.SetCurrent("wmText", "Kept");
    m.SetCurrent("wmName", "Else");
    // Succeeds without a record because the name is still put back; "Mine" was current again when
    // this keeper remembered it.
    EXPECT_TRUE(broken.Restore());
    EXPECT_EQ(m.Get("wmText"), "Kept");
    EXPECT_EQ(m.Get("wmType"), "Unknown");
    EXPECT_EQ(m.Get("wmName"), "Mine");
}

}  // namespace
