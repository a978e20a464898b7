/*
 * Checks the text helpers mostly with tables of inputs and expected results: access key marks,
 * decimal and hexadecimal numbers, hexadecimal dumps and encoding conversion. The strict parsers
 * report failure and must leave their output alone, so the tests preset it with a marker value;
 * the lenient reader has no failure result and always yields a number. The conversion and user
 * name tests create a TestMachine first because they go through the platform and, in part, depend
 * on its settings.
 */
#include "framework/base/text_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

// ---- Labels --------------------------------------------------------------------

TEST(RemoveMnemonicMarksTest, StripsAccessKeyMarks) {
    struct Case {
        std::u16string label;
        std::u16string expected;
    };
    // A mark in parentheses is removed with its whole group, but the space before the group stays.
    // A doubled mark stands for one literal "&", so in "&&&" the first two give "&" and the third
    // is dropped.
    const Case cases[] = {
        {u"Paper (&P)", u"Paper "},
        {u"&Paper", u"Paper"},
        {u"A && B", u"A & B"},
        {u"Size (&S", u"Size (S"},  // no closing parenthesis: only the mark goes
        {u"&&&", u"&"},
        {u"(&A)(&B)x", u"x"},  // adjacent groups: the search resumes where one was removed
        {u"Trailing&", u"Trailing"},
        {u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveMnemonicMarks(c.label), c.expected);
}

// ---- Numbers ----------------------------------------------------------------------

TEST(ParseUnsignedDecimalTest, AcceptsDigitsOnlyWithinRange) {
    struct Case {
        const char* text;
        std::optional<DWORD> expected;  // none: false
    };
    // The limit applies to the value and not to the number of digits: thirteen digits with leading
    // zeros pass, while 4294967296, one above the largest 32-bit value, fails. Null and empty text
    // count as 0 and succeed.
    const Case cases[] = {
        {nullptr, 0u},
        {"", 0u},
        {"0", 0u},
        {"4294967295", 4294967295u},
        {"0004294967295", 4294967295u},
        {"4294967296", {}},
        {"99999999999", {}},
        {"12a", {}},
        {" 1", {}},
        {"+1", {}},
        {"-1", {}},
    };
    for (const Case& c : cases) {
        // No case expects 77, so the value shows whether the parser wrote to the output.
        DWORD value = 77;
        const bool ok = ParseUnsignedDecimal(c.text, &value);
        EXPECT_EQ(ok, c.expected.has_value()) << (c.text ? c.text : "(null)");
        // A failed parse leaves the output as it was.
        EXPECT_EQ(value, c.expected.value_or(77)) << (c.text ? c.text : "(null)");
    }
}

TEST(ParseSignedDecimalTest, AcceptsOptionalMinusWithinRange) {
    struct Case {
        const char* text;
        std::optional<LONG> expected;
    };
    // The limit depends on the sign: 2147483648 is accepted only with a minus. The lowest value is
    // written as -2147483647 - 1 because 2147483648 alone does not fit an int. A minus without
    // digits reads as 0.
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"-", 0},
        {"-0", 0},
        {"-000012", -12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-0002147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"-1a", {}},
        {"--1", {}},
        {"+1", {}},
    };
    for (const Case& c : cases) {
        LONG value = 77;
        const bool ok = ParseSignedDecimal(c.text, &value);
        EXPECT_EQ(ok, c.expected.has_value()) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.expected.value_or(77)) << (c.text ? c.text : "(null)");
    }
}

TEST(ParseHexAndNumberTest, ReadHexadecimalAndDecimalForms) {
    struct Case {
        const char* text;
        std::optional<DWORD> hex8;    // ParseHex8
        std::optional<DWORD> number;  // ParseNumber
    };
    // Both parsers read the same text under different rules. ParseHex8 takes up to eight digits
    // without a prefix, so "010" is 16 and nine digits fail; ParseNumber reads decimal unless "0x"
    // leads, so "010" is 10 and "FFFFFFFF" fails.
    const Case cases[] = {
        {"", 0u, 0u},
        {"FFFFFFFF", 0xFFFFFFFFu, {}},
        {"00000001", 1u, 1u},
        {"123456789", {}, 123456789u},
        {"0g", {}, {}},
        {"0x1F", {}, 31u},
        {"0X1f", {}, 31u},
        {"0x", {}, {}},  // too short for the hexadecimal form; "x" is no digit
        {"010", 0x10u, 10u},
        {"0x123456789", {}, {}},
    };
    for (const Case& c : cases) {
        DWORD hex = 77, number = 77;
        EXPECT_EQ(ParseHex8(c.text, &hex), c.hex8.has_value()) << c.text;
        EXPECT_EQ(hex, c.hex8.value_or(77)) << c.text;
        EXPECT_EQ(ParseNumber(c.text, &number), c.number.has_value()) << c.text;
        EXPECT_EQ(number, c.number.value_or(77)) << c.text;
    }
    // A null output gives false. A null text fails in ParseHex8, whereas the decimal parsers above
    // read it as 0.
    EXPECT_FALSE(ParseNumber("1", nullptr));
    DWORD untouched = 5;
    EXPECT_FALSE(ParseHex8(nullptr, &untouched));
    EXPECT_EQ(untouched, 5u);
}

TEST(StringToUIntTest, ReadsLeniently) {
    struct Case {
        std::string text;
        DWORD expected;
    };
    // Reading stops at the first unfit character and keeps what came before it. Values that are
    // too large stop at 4294967295, which is also the result for "-1", so a caller cannot tell the
    // two apart.
    const Case cases[] = {
        {"0x10", 16u},
        {"0XfF", 255u},
        {"10", 10u},
        {"abc", 0u},
        {"12abc", 12u},
        {"", 0u},
        {"  \t42", 42u},
        {"+7", 7u},
        {"-1", 4294967295u},  // negated modulo 2^32
        {"-2", 4294967294u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},  // beyond 32 bits
        {"99999999999999999999999", 4294967295u},
        {"0x100000000", 4294967295u},
        {"0x", 0u},
        {"0xg", 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToUInt(c.text), c.expected) << c.text;
}

// The lowest value is included because its positive counterpart does not fit in 32 bits; a
// conversion that simply negated it would overflow.
TEST(IntToStringTest, WritesDecimal) {
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
}

TEST(ToUpperAsciiTest, ChangesOnlyAsciiLetters) {
    // The length is passed because the literal holds a zero that would otherwise end the string.
    // "{" and "`" are the direct neighbours of "z" and "a" in ASCII and guard the ends of the
    // range.
    const std::string text("ab\0z\xc3\xa4{`", 8);  // embedded zero, UTF-8 "ä"
    EXPECT_EQ(ToUpperAscii(text), std::string("AB\0Z\xc3\xa4{`", 8));
}

// ---- Hexadecimal text --------------------------------------------------------------

TEST(HexTextTest, WideTextRoundTrips) {
    EXPECT_EQ(WideToHexText(u"A"), u"0041");
    EXPECT_EQ(WideToHexText(u""), u"");
    // Each UTF-16 unit becomes four lower-case digits. The last character lies outside the basic
    // plane and takes two units, d83d and de00, so these eight units give 32 digits.
    const std::u16string text = u"Fav \u00e4\u65e5\U0001F600";
    const std::u16string hex = WideToHexText(text);
    EXPECT_EQ(hex, u"004600610076002000e465e5d83dde00");
    EXPECT_EQ(HexTextToWide(hex), text);
}

TEST(HexTextTest, HexTextToWideStopsAtBadInput) {
    struct Case {
        std::u16string hex;
        std::u16string expected;
    };
    // The length is checked before anything is decoded, so "004100" does not even yield "A". With
    // a valid length, a bad group ends the text but the groups before it are kept. A zero group is
    // skipped, and decoding goes on after it.
    const Case cases[] = {
        {u"004100", u""},                               // length not a multiple of 4
        {u"00410042zz43", u"AB"}, {u"00410000", u"A"},  // a zero group adds nothing
        {u"00000042", u"B"},      {u"004A004b", u"JK"},
        {u"\uff10041", u""},  // a non-ASCII unit is no digit
    };
    for (const Case& c : cases) EXPECT_EQ(HexTextToWide(c.hex), c.expected);
}

TEST(HexTextTest, BytesToHexText) {
    // The count argument decides how many bytes are written out, so 2 leaves the third byte
    // unread. A null pointer gives empty text even with a count of 5.
    const BYTE bytes[] = {0x00, 0xFF, 0x1a};
    EXPECT_EQ(BytesToHexText(bytes, 2), "00ff");
    EXPECT_EQ(BytesToHexText(bytes, 3), "00ff1a");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
    EXPECT_EQ(BytesToHexText(nullptr, 5), "");
}

TEST(HexTextTest, HexTextToBytesDecodes) {
    struct Case {
        std::string text;
        HRESULT result;
        std::vector<BYTE> bytes;  // on success
    };
    // The text is read in pieces of two characters, each of which needs at least one digit. "a 01"
    // splits into "a " and "01"; in "0a+" the last piece has none, so the whole call fails.
    const Case cases[] = {
        {"0a0B", S_OK, {0x0A, 0x0B}},
        {"abc", S_OK, {0xAB, 0x0C}},  // a last odd digit is read alone
        {"", S_OK, {}},
        {"-1", S_OK, {0xFF}},  // signed read, low byte kept
        {" a", S_OK, {0x0A}},
        {"a 01", S_OK, {0x0A, 0x01}},  // reading a piece stops at its first non-digit
        {"zz", E_FAIL, {}},
        {"0a+", E_FAIL, {}},
        {"- ", E_FAIL, {}},
    };
    for (const Case& c : cases) {
        // The filler reveals stray writes: bytes behind the result must keep it, and after a
        // failure the whole buffer must, even when the first piece was valid.
        BYTE buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        DWORD size = sizeof(buffer);
        EXPECT_EQ(HexTextToBytes(c.text, buffer, &size), c.result) << c.text;
        EXPECT_EQ(size, sizeof(buffer)) << c.text;  // unchanged on success and E_FAIL
        const size_t written = c.result == S_OK ? c.bytes.size() : 0;
        for (size_t i = 0; i < written; ++i) EXPECT_EQ(buffer[i], c.bytes[i]) << c.text;
        for (size_t i = written; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], 0xEE) << c.text;
    }
}

TEST(HexTextTest, HexTextToBytesReportsNeededSize) {
    BYTE buffer[2] = {0xEE, 0xEE};
    // Three bytes are needed but two fit, so the size is raised to 3 for a second call with a
    // larger buffer.
    DWORD size = 2;
    EXPECT_EQ(HexTextToBytes("010203", buffer, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buffer[0], 0xEE);  // nothing copied

    // The size query form: no buffer.
    size = 0;
    // Without a buffer the result is E_OUTOFMEMORY even when the given size would suffice, as with
    // 10 below. A caller asking for the size has to take this code as the answer.
    EXPECT_EQ(HexTextToBytes("0102", nullptr, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 2u);
    size = 10;
    EXPECT_EQ(HexTextToBytes("0102", nullptr, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 2u);
    // A bad piece is reported before the size.
    size = 0;
    EXPECT_EQ(HexTextToBytes("01zz", nullptr, &size), E_FAIL);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(HexTextToBytes("01", buffer, nullptr), E_POINTER);
}

// ---- Encoding conversion (through the platform) ----------------------------------------

TEST(ConversionTest, Utf8AndWideRoundTrip) {
    TestMachine machine;
    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow; joined, the "e" would become part of \x9f.
    const std::string utf8 =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5 \xf0\x9f\x98\x80";
    const std::u16string wide = u"Gr\u00fc\u00dfe \u65e5 \U0001F600";
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(MultiByteToWideString(utf8, CP_UTF8), wide);
    EXPECT_EQ(WideToMultiByteString(wide, CP_UTF8), utf8);
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(WideToUtf8(u""), "");
}

TEST(ConversionTest, StopsAtEmbeddedZero) {
    TestMachine machine;
    // The string objects carry all five characters, but conversion treats the input as
    // zero-terminated text and drops "cd".
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(WideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
}

TEST(ConversionTest, AnsiCodePage) {
    TestMachine machine;
    // The Ansi functions follow the machine's code page, so it is fixed before the first
    // conversion.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"1252"));
    // 0x80 is the euro sign in code page 1252.
    EXPECT_EQ(AnsiToWide("a\x80"), u"a\u20ac");
    EXPECT_EQ(WideToAnsi(u"a\u20ac"), "a\x80");
    EXPECT_EQ(Utf8ToAnsi("\xe2\x82\xac"), "\x80");
    EXPECT_EQ(AnsiToUtf8("\x80"), "\xe2\x82\xac");
    // Characters the code page lacks become replacement characters, not an
    // empty result.
    const std::string replaced = WideToAnsi(u"x\u65e5\u672cy");
    EXPECT_EQ(replaced.size(), 4u);
    EXPECT_EQ(replaced.front(), 'x');
    EXPECT_EQ(replaced.back(), 'y');
}

TEST(ConversionTest, MultiByteToWideAlloc) {
    TestMachine machine;
    // The buffer is allocated by the function and belongs to the caller, who gives it back through
    // FreeWideAlloc.
    WCHAR* buffer = nullptr;
    EXPECT_EQ(MultiByteToWideAlloc("ab\xc3\xa4", CP_UTF8, &buffer), 4);  // terminator counted
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"ab\u00e4");
    FreeWideAlloc(buffer);

    // The address serves only as a non-null start value and is not read through. The failing call
    // has to set it to null, so that a caller does not free a stale pointer.
    buffer = reinterpret_cast<WCHAR*>(&machine);  // must be reset
    EXPECT_EQ(MultiByteToWideAlloc(nullptr, CP_UTF8, &buffer), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(MultiByteToWideAlloc("x", CP_UTF8, nullptr), 0);

    // Empty text is a success: one unit is allocated for the terminator and must be freed, unlike
    // null text, which allocates nothing.
    EXPECT_EQ(MultiByteToWideAlloc("", CP_UTF8, &buffer), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], u'\0');
    FreeWideAlloc(buffer);
}

TEST(GetCurrentUserNameTest, ReadsTheMachineUser) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"J\u00f6rg"));
    // The old content shows that the name is replaced and not appended to.
    std::u16string name = u"old";
    ASSERT_TRUE(GetCurrentUserName(name));
    EXPECT_EQ(name, u"J\u00f6rg");
}

}  // namespace
}  // namespace Zqpf
