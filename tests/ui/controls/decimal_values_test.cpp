// The decimal texts, lengths and the shared text helpers of the edit boxes:
// tables of the examples the boxes must show and read back.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_spin.h"

namespace {

using namespace Zqpf;

struct ParseCase {
    std::u16string text;
    LONG divisor;
    int places;
    std::u16string separator;
    bool ok;
    LONG value;
};

TEST(DecimalText, ParsesSeparatorsSignsAndPlaces) {
    const ParseCase cases[] = {
        {u"25.4", 10, 1, u".", true, 254},
        {u"25", 10, 1, u".", true, 250},
        {u"25.45", 10, 1, u".", false, 0},   // more decimals than shown: refused, not rounded
        {u"0.5", 100, 2, u".", true, 50},    // fewer decimals are filled with zeros
        {u"1,00", 100, 2, u",", true, 100},  // the user's separator
        {u",5", 10, 1, u",", false, 0},      // a leading separator
        {u"1,2,3", 10, 1, u",", false, 0},   // two separators
        {u"1.5", 10, 1, u",", true, 10},     // a foreign separator is no separator
        {u"-,5", 10, 1, u",", true, -5},     // minus, separator, digits: below 1
        {u"-2,5", 10, 1, u",", true, -25},
        {u"72", 1, 0, u".", true, 72},
        {u"99999999999", 10, 1, u".", true, 0x7FFFFFFF},  // saturates, never wraps
    };
    for (const ParseCase& c : cases) {
        LONG value = 0;
        const bool ok = ParseDecimalText(c.text, value, c.divisor, c.places, c.separator, false);
        EXPECT_EQ(ok, c.ok) << std::string(c.text.begin(), c.text.end());
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
        }
    }
    LONG value = 0;
    EXPECT_TRUE(ParseDecimalText(u"25.45", value, 10, 1, u".", true));
    EXPECT_EQ(value, 254);  // allowed, and cut without rounding
}

TEST(DecimalText, FormatsWithTheSeparatorAndSign) {
    struct Case {
        LONG value;
        LONG divisor;
        int places;
        bool omitZero;
        std::u16string text;
    } const cases[] = {
        {254, 10, 1, false, u"25,4"}, {-5, 10, 1, false, u"-0,5"},      {250, 10, 1, true, u"25"},
        {250, 10, 1, false, u"25,0"}, {100, 100, 2, false, u"1,00"},    {72, 1, 0, false, u"72"},
        {-7, 1, 0, false, u"-7"},     {1234, 1000, 3, false, u"1,234"}, {260, 10, 0, false, u"26"},
        {0, 10, 1, false, u"0,0"},  // no sign on nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimalValue(c.value, c.divisor, c.places, u",", c.omitZero), c.text);
    // The lowest number does not overflow.
    EXPECT_EQ(FormatDecimalValue(-2147483647 - 1, 10, 1, u".", false), u"-214748364.8");
}

// A box of whole shown units over tenths rounds half away from zero, but
// never rounds past either end of its range.
TEST(DecimalText, ClampRoundsWithinTheRange) {
    CEditBox_Decimal box(nullptr, nullptr, nullptr, "EDT_Length", 0, 10, false);
    struct Case {
        LONG value;
        int places;
        LONG clamped;
    } const cases[] = {
        {255, 0, 260},   {254, 0, 259}, {296, 0, 296},   {-255, 0, -260},
        {-296, 0, -296}, {400, 0, 300}, {-400, 0, -300}, {255, 1, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.ClampValue(c.value, 300, -300, 10, c.places), c.clamped) << c.value;
}

TEST(DecimalText, LengthsInUnits) {
    LengthValue length;
    length.separator = '.';
    length.micrometres = 25400;
    length.inchUnits = 100000;
    length.round = true;
    EXPECT_EQ(GetLengthInUnit(length, 1, 1), 25450u);
    char buffer[64];
    ASSERT_TRUE(FormatLengthInUnit(length, buffer, 1, 1));
    EXPECT_STREQ(buffer, "25.4");
    ASSERT_TRUE(FormatLengthInUnit(length, buffer, 2, 2));
    EXPECT_STREQ(buffer, "1.00");
    ASSERT_TRUE(FormatLengthInUnit(length, buffer, 0, 3));
    EXPECT_STREQ(buffer, "72");
    EXPECT_EQ(GetLengthInUnit(length, 3, 0), 25400u);  // micrometres are never rounded
    EXPECT_THROW(GetLengthInUnit(length, 1, 4), std::invalid_argument);
}

TEST(EditHelpers, BlankTextsLineBreaksAndLeadingNumbers) {
    EXPECT_FALSE(IsBlankText(u""));
    EXPECT_TRUE(IsBlankText(u"  "));
    EXPECT_FALSE(IsBlankText(u" a"));
    EXPECT_EQ(InsertLineBreaks(u"a\nb"), u"a\r\nb");
    EXPECT_EQ(InsertLineBreaks(u"a\n"), u"a\r\n");
    EXPECT_EQ(InsertLineBreaks(u"ab"), u"ab");
    EXPECT_EQ(ParseSignedDecimal(u"-12x"), -12);
    EXPECT_EQ(ParseSignedDecimal(u"x"), 0);
    EXPECT_EQ(ParseSignedDecimal(u"99999999999"), 0x7FFFFFFF);
    EXPECT_EQ(ParseSignedDecimal(u"-99999999999"), -2147483647 - 1);
}

}  // namespace
