/*
 * Checks message formatting, local memory, command-line splitting, environment expansion, screen
 * metrics and ordinal comparison against fixed expected results. Most tests run a table of cases
 * through a small helper that makes the call, copies the result into a string and frees the
 * platform's block. Failures show up as a marker text or an empty list, and the test then reads
 * the last error, so nothing may overwrite it in between. The environment and screen tests share a
 * fixture holding a test machine, whose registry and settings supply the values that the calls
 * answer with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "support/test_machine.h"

namespace {

// Formats with an allocated buffer, as the driver's messages do; "<fail>"
// (the last error says why) when the platform refuses.
std::u16string Formatted(const char16_t* source, const std::vector<const char16_t*>& args,
                         DWORD extraFlags = 0) {
    // The array holds bare pointers to the caller's texts, which must stay alive until the call
    // returns.
    std::vector<DWORD_PTR> array;
    for (const char16_t* a : args) array.push_back(reinterpret_cast<DWORD_PTR>(a));
    LPWSTR out = reinterpret_cast<LPWSTR>(0x1);  // must be reset to null on failure
    // With an allocated buffer the fifth argument is really the address of the pointer to fill,
    // hence the cast. The last argument gives the number of inserts, so an insert number beyond it
    // can be refused.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | extraFlags,
                       source, 0, 0, reinterpret_cast<LPWSTR>(&out), 0,
                       array.empty() ? nullptr : array.data(), static_cast<DWORD>(array.size()));
    if (n == 0) {
        EXPECT_EQ(out, nullptr);
        return u"<fail>";
    }
    // Built from the returned count, not from the terminator, so a wrong count shows up in the
    // comparison.
    std::u16string text(out, n);
    EXPECT_EQ(LocalFree(out), nullptr);
    return text;
}

// A percent sign before a number takes an argument, and %n, %t and %r give a line break, a tab and
// a carriage return. %0 ends the text at once, so "stop%0 here" gives "stop". Before another
// character the percent sign is dropped, as "%q" gives "q", but a lone one at the very end stays.
TEST(FormatMessage, InsertsAndEscapes) {
    struct Case {
        const char16_t* source;
        std::vector<const char16_t*> args;
        const char16_t* expected;
    } cases[] = {
        {u"%1 is %2.", {u"Duplex", u"On"}, u"Duplex is On."},
        {u"%2, %1, %2", {u"a", u"b"}, u"b, a, b"},
        {u"%1!s! and %1!ls!", {u"x"}, u"x and x"},
        {u"100%% %n%1", {u"x"}, u"100% \r\nx"},
        {u"a%.b%!c% d%tz%re", {}, u"a.b!c d\tz\re"},
        {u"stop%0 here", {}, u"stop"},
        {u"%12",
         {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
         u"12"},
        // Two digits at most: %123 is insert 12 and a "3".
        {u"%123",
         {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
         u"123"},
        {u"line\r\nnext", {}, u"line\r\nnext"},
        {u"a %1 b", {u""}, u"a  b"},
        {u"%q%", {}, u"q%"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Formatted(cases[i].source, cases[i].args), cases[i].expected) << "case " << i;
}

TEST(FormatMessage, InsertBeyondTheArgumentsFails) {
    // The platform would read past the array; here the insert is refused.
    struct Case {
        const char16_t* source;
        std::vector<const char16_t*> args;
    } cases[] = {
        {u"%1 and %2", {u"one"}},
        {u"needs %1", {}},
        {u"%1!q!", {u"x"}},  // a form not known
        {u"%1!s", {u"x"}},   // a form not closed
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Formatted(cases[i].source, cases[i].args), u"<fail>") << "case " << i;
        // The error is still the one from FormatMessageW, because Formatted makes no further
        // platform call on its failure path.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "case " << i;
    }
}

TEST(FormatMessage, EmptyOutputFails) {
    // An empty text with arguments formats to nothing, which the platform
    // reports as a failure; the message composer leaves such a part out.
    for (const char16_t* source : {u"", u"%0tail"}) {
        // "%0tail" ends before its first character, so it is as empty as the empty source.
        // ERROR_NO_DATA sets this apart from a malformed insert, which gives
        // ERROR_INVALID_PARAMETER.
        EXPECT_EQ(Formatted(source, {u"x"}), u"<fail>");
        EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    }
}

TEST(FormatMessage, IgnoreInsertsKeepsThemAndNumbersFormat) {
    // With this flag even %0 and %% come through as written, so a text can be fetched before its
    // arguments are known.
    EXPECT_EQ(Formatted(u"%1 %% %n %0", {}, FORMAT_MESSAGE_IGNORE_INSERTS), u"%1 %% %n %0");
    // The cast through DWORD leaves the upper half of a 64-bit slot zero, so %1!d! must read the
    // low 32 bits as signed to print -5. The 255 is used twice, as hexadecimal "ff" and as
    // decimal, and 65 prints as the character "A".
    std::vector<DWORD_PTR> numbers{static_cast<DWORD_PTR>(static_cast<DWORD>(-5)), 255, 65};
    LPWSTR out = nullptr;
    ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             u"%1!d! %2!x! %2!u! %3!c!", 0, 0, reinterpret_cast<LPWSTR>(&out), 0,
                             numbers.data(), 3),
              0u);
    EXPECT_EQ(std::u16string(out), u"-5 ff 255 A");
    LocalFree(out);
}

TEST(FormatMessage, CallerBufferAndWidthFlags) {
    // A single argument needs no array: its address with a count of 1 serves as one.
    const DWORD_PTR arg = reinterpret_cast<DWORD_PTR>(u"abc");
    WCHAR buffer[8];
    // The result counts the five characters without the terminator, which also needs room in the
    // buffer.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"<%1>", 0, 0, buffer, 8, &arg, 1), 5u);
    EXPECT_EQ(std::u16string(buffer), u"<abc>");
    // Five characters and the terminator do not fit in five.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"<%1>", 0, 0, buffer, 5, &arg, 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // With the full width mask, a line break in the source turns into a space, while %n remains a
    // real break. The result is "a", space, "b", CR, LF, "c": six characters.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             u"a\r\nb%nc", 0, 0, buffer, 8, nullptr, 0),
              6u);
    EXPECT_EQ(std::u16string(buffer), u"a b\r\nc");
    // A width in columns, here 40, is refused; the full mask above is accepted.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | 40, u"a", 0, 0, buffer, 8, nullptr, 0),
              0u);
    // System message numbers have no texts here, so callers must bring their own source string.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, 8, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(FormatMessage, AllocatedBufferHoldsAtLeastTheMinimum) {
    LPWSTR out = nullptr;
    // For an allocated buffer the size argument is a minimum in characters, while the result still
    // counts the two that were written.
    ASSERT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"ab", 0,
                             0, reinterpret_cast<LPWSTR>(&out), 64, nullptr, 0),
              2u);
    out[63] = u'x';  // the block holds the 64 characters asked for
    LocalFree(out);
}

TEST(FormatMessage, OutputAboveTheLimitFails) {
    const std::u16string big(40000, u'x');
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(big.c_str())};
    LPWSTR out = nullptr;
    // The 40000 characters inserted twice make 80000, which is over the output limit. The pointer
    // stays null, so there is nothing to free.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"%1%1",
                             0, 0, reinterpret_cast<LPWSTR>(&out), 0, args, 1),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(out, nullptr);
}

TEST(LocalHeap, AllocZeroesAndFreesNull) {
    // LPTR asks for fixed, zeroed memory, so the result can be used directly as a pointer.
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0);
    // LocalFree answers null for success, and freeing null counts as success too.
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(LocalAlloc(0x0002 /* movable */, 4), nullptr);
}

// ---- Command line, environment and screen --------------------------------

std::vector<std::u16string> Split(const char16_t* line) {
    int count = -1;
    LPWSTR* args = CommandLineToArgvW(line, &count);
    std::vector<std::u16string> out;
    // An empty list means the call failed, since a line that is split yields at least the program.
    if (args == nullptr) return out;
    for (int i = 0; i < count; ++i) out.push_back(args[i]);
    // The array ends with a null entry after the last argument, as argv does.
    EXPECT_EQ(args[count], nullptr);
    // The strings were copied out above because this one call releases the array together with the
    // texts it points to.
    LocalFree(args);
    return out;
}

// Backslashes matter only in front of a quote, where each pair gives one. In a\\"b c" the pair
// gives one backslash and the quote opens a quoted part, so the argument is a\b c. In a\\\"b the
// odd backslash makes the quote literal, giving a\"b. The first word, the program, follows simpler
// rules, as its case shows.
TEST(CommandLine, SplitsByThePlatformRules) {
    using V = std::vector<std::u16string>;
    struct Case {
        const char16_t* line;
        V args;
    } cases[] = {
        {u"prog a b", V{u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\p.exe\" x", V{u"C:\\Program Files\\p.exe", u"x"}},
        // The program takes no escapes: its backslashes stand.
        {u"C:\\dir\\ \"a b\"  c", V{u"C:\\dir\\", u"a b", u"c"}},
        {u"p a\\\\\"b c\"", V{u"p", u"a\\b c"}},  // 2n backslashes + quote
        {u"p a\\\\\\\"b", V{u"p", u"a\\\"b"}},    // 2n+1 backslashes + quote
        {u"p a\\\\b", V{u"p", u"a\\\\b"}},        // no quote: all stand
        {u"p \"a\"\"b\"", V{u"p", u"a\"b"}},      // "" inside quotes
        {u"p \"\"", V{u"p", u""}},                // an empty argument
        {u"p\t  a\t", V{u"p", u"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.args);

    int count = 0;
    EXPECT_EQ(CommandLineToArgvW(u"p", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An empty line yields the path of the running program as the only argument. It depends on the
    // host, so the test asks only that it is not empty.
    LPWSTR* self = CommandLineToArgvW(u"", &count);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_NE(std::u16string(self[0]), u"");
    LocalFree(self);
}

TEST(CommandLine, HostLineRoundTripsAndCanBeReplaced) {
    // The host's own line splits back into the program and the test
    // program's arguments.
    const std::u16string host = GetCommandLineW();
    const auto args = Split(host.c_str());
    ASSERT_FALSE(args.empty());
    // The program's path must come with backslashes, even where the host separates folders with
    // "/".
    EXPECT_EQ(args[0].find(u'/'), std::u16string::npos);

    LPCWSTR before = GetCommandLineW();
    PfSetProcessCommandLine(u"C:\\Windows\\splwow64.exe 1234");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"C:\\Windows\\splwow64.exe 1234");
    EXPECT_EQ(std::u16string(before), host);  // an earlier answer stays valid
    // An empty line ends the replacement and brings the host's own line back.
    PfSetProcessCommandLine({});
    EXPECT_EQ(std::u16string(GetCommandLineW()), host);
}

// Each test gets a fresh fixture, so variables and settings from one test do not reach the next.
// SetVariable writes to the user's Environment key and Expand then reads the result through the
// platform call.
class EnvironmentTest : public ::testing::Test {
  protected:
    // The size counts the terminator and is also the exact length of the buffer, so a small size
    // tests the limit. On success the padding after the terminator is cut off.
    std::u16string Expand(const char16_t* text, DWORD size = MAX_PATH) {
        std::u16string out(size, u'\0');
        if (!ExpandEnvironmentStringsForUserW(nullptr, text, out.data(), size)) return u"<fail>";
        out.resize(std::char_traits<char16_t>::length(out.c_str()));
        return out;
    }
    // The value is stored with its terminator, so an empty text still takes two bytes.
    void SetVariable(const char16_t* name, DWORD type, const std::u16string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Environment", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    TestMachine machine;
};

TEST_F(EnvironmentTest, MachineUsersVariables) {
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"ann"));
    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::u16string tempFolder(temp);
    // GetTempPathW ends its path with a backslash, but the TMP and TEMP variables have none.
    tempFolder.pop_back();
    EXPECT_EQ(Expand(u"%TMP%|%temp%"), tempFolder + u"|" + tempFolder);
    EXPECT_EQ(Expand(u"%windir%;%SystemDrive%;%USERNAME%"), u"C:\\Windows;C:;ann");
    EXPECT_EQ(Expand(u"%USERPROFILE%"), u"C:\\Users\\ann");
    // Unknown names and lone percent signs stay; the second "%" of an
    // unknown name may open the next one.
    EXPECT_EQ(Expand(u"%NOPE%x%OS%|50%|%%"), u"%NOPE%xWindows_NT|50%|%%");
    // NOPE is unknown, so "%NOPE" stays as text and the next percent sign is free to open %OS%.
    EXPECT_EQ(Expand(u"%NOPE%OS%"), u"%NOPEWindows_NT");
}

TEST_F(EnvironmentTest, UserVariablesOverrideAndRemove) {
    // The stored value has a reference of its own, which is expanded as well: %SystemDrive%\Tools
    // becomes C:\Tools.
    SetVariable(u"Tools", REG_EXPAND_SZ, u"%SystemDrive%\\Tools");
    SetVariable(u"TEMP", REG_SZ, u"D:\\Scratch");
    // An empty value removes the machine's variable, so %windir% is left standing like an unknown
    // name.
    SetVariable(u"windir", REG_SZ, u"");
    EXPECT_EQ(Expand(u"%TOOLS%|%Temp%|%windir%"), u"C:\\Tools|D:\\Scratch|%windir%");
}

TEST_F(EnvironmentTest, BufferLimitsAndTokens) {
    // "Windows_NT" has 10 characters, so 11 is the smallest size that works and 10 fails.
    EXPECT_EQ(Expand(u"%OS%", 11), u"Windows_NT");
    EXPECT_EQ(Expand(u"%OS%", 10), u"<fail>");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    WCHAR out[8];
    // The address of a local variable stands for a token that the platform never handed out; null
    // is what the other calls pass.
    int token = 0;
    EXPECT_FALSE(ExpandEnvironmentStringsForUserW(&token, u"x", out, 8));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ExpandEnvironmentStringsForUserW(nullptr, nullptr, out, 8));
}

TEST_F(EnvironmentTest, ScreenResolutionIsAMachineSetting) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
    // The context was taken before the change, so the setting is read at each query and not kept
    // in the context.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"144"));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
    // A setting that is no number falls back to 96, not to the 144 set before it.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"lots"));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, 12345), 0);
    // An address that is no device context answers 0, the same as an unknown index.
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(&screen), LOGPIXELSX), 0);
    // Memory contexts made for the screen answer as the screen does, also
    // when made from one another.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"120"));
    HDC memory = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(memory);
    HDC third = CreateCompatibleDC(screen);
    for (HDC dc : {memory, second, third}) {
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
        EXPECT_TRUE(DeleteDC(dc));
    }
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace

// Without folding, code units decide: "C" is 43 hex and "c" is 63 hex, so "Card" sorts first.
// Folding reaches beyond ASCII, to accented Latin and Cyrillic letters, and a text that is a
// prefix of the other sorts before it.
TEST(CompareStringOrdinal, FoldsCaseOnlyWhenAsked) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        BOOL ignoreCase;
        int expected;
    };
    const Case cases[] = {
        {u"Card", u"card", TRUE, CSTR_EQUAL},
        {u"Card", u"card", FALSE, CSTR_LESS_THAN},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", TRUE, CSTR_EQUAL},
        {u"\u0444\u043e\u0440\u043c\u0430", u"\u0424\u041e\u0420\u041c\u0410", TRUE, CSTR_EQUAL},
        {u"Card", u"Cards", TRUE, CSTR_LESS_THAN},
        {u"b", u"A", TRUE, CSTR_GREATER_THAN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStringOrdinal(c.a, -1, c.b, -1, c.ignoreCase), c.expected)
            << static_cast<int>(&c - cases);
    }
    // The length 4 cuts the "x" off the first text, while -1 measures the second up to its
    // terminator.
    EXPECT_EQ(CompareStringOrdinal(u"Cardx", 4, u"CARD", -1, TRUE), CSTR_EQUAL);
    // Zero means failure; it differs from all three comparison results, CSTR_EQUAL included.
    EXPECT_EQ(CompareStringOrdinal(nullptr, -1, u"a", -1, TRUE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
