/*
 * Checks the conversions between narrow and UTF-16 text and the locale queries, with the exact
 * results, sizes and error codes that callers rely on. Whole conversions go through two helpers
 * that ask for the size first and then convert into a buffer of just that size. The error tests
 * call the platform directly and clear the last error first, so that an old value cannot pass for
 * a new one. Tests of the machine's code page and locale create a test machine and change its
 * settings between calls; the others name their code page and need none.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/machine.h"
#include "platform/nls.h"
#include "support/test_machine.h"

namespace {

// Whole conversions through the size query, as the framework's helpers do.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    // A null buffer with size 0 asks only for the length. The input length is explicit, so zero
    // characters inside the text are converted and no terminator is added.
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    // Empty input ends here too, because the platform treats a length of 0 as an error.
    if (n <= 0) return u"<error>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    // The second call must write exactly as many characters as the first one promised.
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  out.data(), n),
              n);
    return out;
}

std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                     const char* defaultChar = nullptr) {
    // The default character and the flag go into both calls, since a replacement can change the
    // length and the platform validates them each time.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, defaultChar, usedDefault);
    if (n <= 0) return "<error>";
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                  out.data(), n, defaultChar, usedDefault),
              n);
    return out;
}

// ---- UTF-8 ----------------------------------------------------------------

TEST(NlsUtf8, RoundTripsEveryPlane) {
    // One character for each UTF-8 length: the bytes come to 1+2+3+4+1 = 11. U+1F600 is a
    // surrogate pair in UTF-16, so the wide text has 6 units.
    const std::u16string text = u"A\u00e9\u65e5\U0001F600z";
    const std::string utf8 = "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z";
    EXPECT_EQ(ToNarrow(CP_UTF8, text), utf8);
    EXPECT_EQ(ToWide(CP_UTF8, utf8), text);
    EXPECT_EQ(ToWide(CP_UTF8, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// The number of replacement characters is fixed as well. A valid start that is cut short, E2 82,
// becomes one, while bytes that cannot belong to a sequence become one each: ED A0 80 gives three,
// because A0 may not follow ED.
TEST(NlsUtf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},                            // stray continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
        {"\xE2\x82", u"\uFFFD"},                            // cut short at the end
        {"\xE2\x82z", u"\uFFFDz"},                          // cut short before ASCII
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate half
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF\xFE", u"\uFFFD\uFFFD"},                      // bytes that never start one
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ToWide(CP_UTF8, k.bytes), k.wide) << k.bytes.size();
        // Large enough for each case, so the strict call below can fail only because of the
        // invalid bytes.
        WCHAR out[8];
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, k.bytes.data(),
                                      static_cast<int>(k.bytes.size()), out, 8),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(NlsUtf8, LoneSurrogatesAndItsFlags) {
    const std::u16string lone = u"a\xD800z\xDC00";
    // Each half without its partner becomes U+FFFD, which is EF BF BD in UTF-8; the strict flag
    // below turns the same input into an error.
    EXPECT_EQ(ToNarrow(CP_UTF8, lone), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
    char out[16];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(),
                                  static_cast<int>(lone.size()), out, 16, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    // UTF-8 has no default character.
    BOOL used = FALSE;
    // Passing a default character or a flag pointer is an error in itself, even though "a" would
    // need neither.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 16, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Sizes ----------------------------------------------------------------

TEST(NlsSizes, TerminatorsQueriesAndSmallBuffers) {
    // -1: zero terminated, the terminator converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    // Two bytes for the letter and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
    WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    // An explicit length converts no terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 4), 2);

    char narrow[2];
    struct Case {
        const char* what;
        // The calls are stored as functions so that the loop can clear the last error right before
        // each one runs.
        std::function<int()> call;
        DWORD error;
    };
    // Failures return 0, so only the last error tells a buffer that is too small, which a caller
    // can cure by retrying, from a wrong argument. In the first case "abc" and its terminator need
    // 4 units and get 3.
    const Case cases[] = {
        {"wide buffer one short",
         [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3); },
         ERROR_INSUFFICIENT_BUFFER},
        {"narrow buffer one short",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", 1, narrow, 1, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
        {"empty narrow input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"empty wide input",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 2, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"no input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"length below -1", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"size without buffer",
         [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"negative output size",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, -1, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"unknown code page", [&] { return MultiByteToWideChar(12345, 0, "abc", 3, wide, 4); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& k : cases) {
        SetLastError(0);
        EXPECT_EQ(k.call(), 0) << k.what;
        EXPECT_EQ(GetLastError(), k.error) << k.what;
    }
}

// ---- Legacy code pages ----------------------------------------------------

TEST(Nls1252, ConvertsBothWaysAndReplacesWhatItCannotHold) {
    EXPECT_EQ(ToNarrow(1252, u"\u20ac\u00fc"), "\x80\xFC");
    EXPECT_EQ(ToWide(1252, "\x80\xFC"), u"\u20ac\u00fc");

    // Starts as TRUE, so the FALSE below proves that the call writes the flag even when nothing
    // was replaced.
    BOOL used = TRUE;
    EXPECT_EQ(ToNarrow(1252, u"a\u00e9", &used), "a\xE9");
    EXPECT_FALSE(used);
    // Replacement characters, not an empty result.
    EXPECT_EQ(ToNarrow(1252, u"a\u65e5\u672cb", &used), "a??b");
    EXPECT_TRUE(used);
    // The surrogate pair counts as one character and the lone half as another, so two stars
    // replace three units.
    EXPECT_EQ(ToNarrow(1252, u"x\U0001F600\xD800", &used, "*"), "x**");
    EXPECT_TRUE(used);

    // The five undefined bytes map to the control characters of their number.
    EXPECT_EQ(ToWide(1252, "\x81\x8D\x8F\x90\x9D"), u"\u0081\u008d\u008f\u0090\u009d");
    // The flag is still TRUE from the call before, so this also shows that it is reset.
    EXPECT_EQ(ToNarrow(1252, u"\u0081\u009d", &used), "\x81\x9D");
    EXPECT_FALSE(used);
}

TEST(Nls932, JapaneseRoundTripAndLeadBytes) {
    const std::u16string text = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 A";
    // The eight Japanese characters take two bytes each, the space and the "A" one. Trail bytes
    // can fall in the ASCII range, such as 4C, the letter "L", so code must step through such text
    // by lead bytes and not search it byte by byte.
    const std::string bytes = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67 A";
    EXPECT_EQ(ToNarrow(932, text), bytes);
    EXPECT_EQ(ToWide(932, bytes), text);
    // A lead byte without its trail byte cannot be decoded.
    EXPECT_EQ(ToWide(932, "a\x93"), u"a\uFFFD");
    EXPECT_EQ(ToNarrow(936, u"\u4e2d\u6587"), "\xD6\xD0\xCE\xC4");

    struct Case {
        UINT codePage;
        BYTE byte;
        bool lead;
    };
    // The cases sit on both sides of the range limits. In code page 932 lead bytes run from 81 to
    // 9F and from E0 to FC, with single-byte characters between them. UTF-8 answers false even for
    // E3, which starts a three-byte sequence, because it is not a double-byte code page.
    const Case cases[] = {
        {932, 0x80, false}, {932, 0x81, true},   {932, 0x9F, true},      {932, 0xA0, false},
        {932, 0xDF, false}, {932, 0xE0, true},   {932, 0xFC, true},      {932, 0xFD, false},
        {936, 0x80, false}, {936, 0x81, true},   {949, 0xFE, true},      {950, 0xFF, false},
        {932, 0x41, false}, {1252, 0x81, false}, {CP_UTF8, 0xE3, false},
    };
    for (const Case& k : cases) {
        // The comparison with FALSE accepts any nonzero BOOL, and int makes the byte print as a
        // number.
        EXPECT_EQ(IsDBCSLeadByteEx(k.codePage, k.byte) != FALSE, k.lead)
            << k.codePage << " " << int{k.byte};
    }
}

// ---- The machine's code pages ---------------------------------------------

TEST(NlsMachine, AnsiCodePageFollowsTheMachineSetting) {
    TestMachine machine;
    // These are the defaults of a fresh machine, before any setting is made.
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    EXPECT_EQ(ToNarrow(CP_ACP, u"\u00fc"), "\xFC");

    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    EXPECT_EQ(GetACP(), 932u);
    // The OEM code page has no setting of its own here; it follows the ANSI one: 1252 goes with
    // 437, 932 with 932 and 1251 with 866.
    EXPECT_EQ(GetOEMCP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByteEx(CP_ACP, 0x81));
    EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"\u65e5");

    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"1251"));
    EXPECT_EQ(GetOEMCP(), 866u);
    EXPECT_EQ(ToWide(CP_ACP, "\xC0"), u"\u0410");

    // A setting naming no usable code page leaves the default.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"banana"));
    // The last usable setting was 1251, so 1252 shows a return to the default and not to the
    // previous value.
    EXPECT_EQ(GetACP(), 1252u);
    // A number alone is not enough: it must also name a code page that the platform can convert.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"99"));
    EXPECT_EQ(GetACP(), 1252u);
}

// ---- Locale information ------------------------------------------------------

TEST(NlsLocale, AnswersTheMachineSettingsAsTextOrNumber) {
    TestMachine machine;
    char16_t text[8] = {};
    // The result counts the terminator, so the single digit "9" answers 2 and "44" answers 3.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"9");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, 8), 3);
    EXPECT_EQ(std::u16string(text), u"44");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"0");

    ASSERT_TRUE(PfSetMachineSetting(u"LocalePaperSize", u"1"));
    ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", u"1"));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"1");

    DWORD number = 0;
    // In number form the buffer receives a DWORD, but its size is still given in 16-bit units: 2
    // units are the 4 bytes of the number.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 1u);
    // With several digits, a digit's character code or a first digit alone could not pass for the
    // number.
    ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", u"358"));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 358u);
}

TEST(NlsLocale, SizesAndErrors) {
    TestMachine machine;
    // Three digits and the terminator need 4 units, exactly the size of the buffer below.
    ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", u"358"));
    char16_t text[4] = {u'x', u'x', u'x', u'x'};
    // The size query counts the terminator and writes nothing.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 4);
    // The number form needs 2 units however many digits the text has.
    EXPECT_EQ(
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The call was told of 3 units, so the fourth must be left alone.
    EXPECT_EQ(text[3], u'x');
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 4), 4);
    EXPECT_EQ(std::u16string(text, 3), u"358");
    // One unit is half a DWORD, so the number is refused as too large for the buffer.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, text, 1),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    struct Case {
        LCID locale;
        LCTYPE type;
        bool withBuffer;
        int size;
        DWORD error;
    };
    // An unknown type is reported as a flags error, the rest as parameter errors. The second case
    // shows that a specific locale such as 0409 is refused; the calls that succeed use the two
    // default locales.
    const Case cases[] = {
        {LOCALE_USER_DEFAULT, 0x7777, true, 4, ERROR_INVALID_FLAGS},
        {0x0409, LOCALE_ICOUNTRY, true, 4, ERROR_INVALID_PARAMETER},
        {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, false, 4, ERROR_INVALID_PARAMETER},
        {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, true, -1, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, c.withBuffer ? text : nullptr, c.size), 0);
        EXPECT_EQ(GetLastError(), c.error) << c.type << " " << c.size;
    }

    // A stored value that is no number has no number form; its text stays.
    ASSERT_TRUE(PfSetMachineSetting(u"LocaleMeasure", u"x1"));
    DWORD number = 0;
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // "x1" and its terminator make 3.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, 4), 3);
}

}  // namespace
