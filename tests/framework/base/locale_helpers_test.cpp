/*
 * Checks small helpers that turn machine state or raw numbers into text, folder names, flags and a
 * checksum. The fixture tests plant a country, measure, resolution, registry value or installed
 * printer in a TestMachine, call the helper and compare the result. The formatting tests supply
 * their templates either through a stub resource handler or through a real string library
 * installed with a printer. Much of the weight lies on edges: cut-off fractions, byte limits that
 * split a character, missing templates, and what an output string holds after a failure.
 */
#include "framework/base/locale_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxd_test_support.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/description/resource_handler.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// GoogleTest builds a new fixture object for each test, so each test gets a TestMachine of its own
// and sets up the state it needs.
class LocaleTest : public ::testing::Test {
  protected:
    TestMachine machine;
};

// The codes sit on the edges of the accepted sets: 499 is refused and 500 accepted, 592 accepted
// and 593 refused, 594 to 599 accepted and 600 refused. Text that is no number, and an empty
// setting, must answer false to both questions.
TEST_F(LocaleTest, CountriesByCountryCode) {
    struct Case {
        const char16_t* code;
        bool letter;
        bool bitmapText;
    } cases[] = {
        {u"1", true, false},    {u"2", true, false},   {u"3", false, false},
        {u"7", false, true},    {u"30", false, true},  {u"44", false, false},
        {u"49", false, false},  {u"50", true, false},  {u"52", true, false},
        {u"54", true, false},   {u"55", false, false}, {u"56", true, false},
        {u"59", true, false},   {u"60", false, false}, {u"359", false, true},
        {u"499", false, false}, {u"500", true, false}, {u"592", true, false},
        {u"593", false, false}, {u"594", true, false}, {u"599", true, false},
        {u"600", false, false}, {u"x", false, false},  {u"", false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", c.code));
        // Narrows the code one character at a time, which is enough for these ASCII values, so
        // that a failure can print it.
        const std::string code(c.code, c.code + std::char_traits<char16_t>::length(c.code));
        EXPECT_EQ(IsLetterPaperCountry(), c.letter) << code;
        EXPECT_EQ(IsCountry7Or30Or359(), c.bitmapText) << code;
    }
}

// A resource handler that answers one template for 50128 and counts loads.
class TenthsResources : public IResourceHandler {
  public:
    explicit TenthsResources(std::u16string pattern) : pattern_(std::move(pattern)) {}
    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    // Leaves the text untouched on failure. An empty pattern counts as a template that cannot be
    // loaded, which is how a test plays a missing string.
    bool LoadString(const std::u16string& dll, UINT id, std::u16string& text) override {
        // Counted before the checks, so a refused request shows up as well.
        ++loads;
        EXPECT_EQ(dll, u"strings.dll");
        if (id != 50128 || pattern_.empty()) return false;
        text = pattern_;
        return true;
    }
    int loads = 0;

  private:
    std::u16string pattern_;
};

// 2100 tenths are 210 with remainder 0, so the text is the bare whole number. The load count of 0
// proves that the template is not even asked for.
TEST(FormatTenths, WholeNumbersNeedNoTemplate) {
    TenthsResources resources(u"%1.%2");
    EXPECT_EQ(FormatTenthsText(resources, u"strings.dll", u",", 2100), u"210");
    EXPECT_EQ(FormatTenthsText(resources, u"strings.dll", u",", 0), u"0");
    EXPECT_EQ(resources.loads, 0);
}

// The value is split by ten: 1485 gives 148 for %1 and 5 for %2. The separator takes the place of
// the template's first full stop, so a template without one, such as "%1%2", shows no separator at
// all. If the template cannot be loaded the result is empty.
TEST(FormatTenths, TenthsThroughTheTemplateWithTheSeparator) {
    struct Case {
        const char16_t* pattern;
        const char16_t* separator;
        DWORD tenths;
        const char16_t* expected;
    } cases[] = {
        {u"%1.%2", u",", 85, u"8,5"},
        {u"%1.%2", u".", 1485, u"148.5"},
        {u"%1.%2 (in.)", u" point ", 3, u"0 point 3 (in.)"},  // only the first "."
        {u"%1%2", u",", 85, u"85"},
        {u"", u",", 85, u""},  // no template: nothing to format
    };
    for (const Case& c : cases) {
        TenthsResources resources(c.pattern);
        EXPECT_EQ(FormatTenthsText(resources, u"strings.dll", c.separator, c.tenths), c.expected);
    }
}

// Builds a string library in memory and returns its bytes as a std::string, so it can be installed
// like any other file of the driver. The range constructor keeps embedded zero bytes. Ids are
// narrowed to 16 bits and must fit in them.
std::string LibraryBytes(const std::vector<std::pair<int, std::u16string>>& strings) {
    pfres::ResourceContent content;
    for (const auto& [id, text] : strings)
        content.strings.push_back({static_cast<std::uint16_t>(id), 0, text});
    std::vector<std::uint8_t> bytes;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(pfres::WriteResourceFile(content, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// Leads from the default string DLL to a file name: "Strings" is an option of RESDLL, and its name
// is the library that SetUp installs. The two file names must stay the same.
const char kSizeModel[] = R"(*DefaultStringDLL: Strings
*Feature: RESDLL
{
    *Option: Strings
    {
        *Name: "sizes.dll"
    }
}
)";

// Installs a printer with a model and a string library and holds it open, so the templates are
// found by way of the printer handle. In the size templates %1 is the form name, %2 the width and
// %3 the height.
class FormSizeText : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::u16string name = machine.InstallPrinter(
            u"Sizes", u"Size Driver",
            {{u"m.dxd", dxdtest::Crlf(kSizeModel)},
             {u"sizes.dll",
              LibraryBytes(
                  {{50126, u"%1 (%2 x %3 mm)"}, {50127, u"%1 (%2 x %3 in)"}, {50128, u"%1.%2"}})}});
        // OpenPrinterW takes a pointer to non-const text, so it gets a writable copy.
        std::u16string copy = name;
        ASSERT_TRUE(OpenPrinterW(copy.data(), &printer, nullptr));
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
        // The machine is a member and so outlives this call.
        if (printer) ClosePrinter(printer);
    }
    TestMachine machine;
    HANDLE printer = nullptr;
};

// Sizes come in thousandths of a millimetre. Metric text divides by 1000 and drops the rest, so
// 210999 shows 210. Inch text counts tenths of an inch, 2540 units each: 215900 gives 85, shown as
// 8,5, and 279400 gives 110, shown as plain 11. For 4000000000 the count is 1574803; multiplying
// by ten before dividing would not fit in 32 bits.
TEST_F(FormSizeText, MetricAndInchSizes) {
    struct Case {
        const char16_t* measure;
        DWORD width, height;
        const char16_t* expected;
    } cases[] = {
        {u"0", 210000, 297000, u"F (210 x 297 mm)"},
        {u"0", 148500, 210999, u"F (148 x 210 mm)"},   // whole millimetres, cut off
        {u"1", 215900, 279400, u"F (8,5 x 11 in)"},    // Letter
        {u"1", 210000, 297000, u"F (8,2 x 11,6 in)"},  // A4: 82 and 116 tenths
        // Sizes of some metres do not overflow the inch arithmetic.
        {u"1", 4000000000u, 254000, u"F (157480,3 x 10 in)"},
    };
    for (const Case& c : cases) {
        // The printer stays open while the measure changes, so the setting has to be read at each
        // call.
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleMeasure", c.measure));
        EXPECT_EQ(FormatFormSizeText(printer, u"F", u",", c.width, c.height), c.expected);
    }
}

TEST_F(FormSizeText, NoDescriptionGivesNoText) {
    // One description serves a whole process: once an earlier test of the
    // same process has loaded one, every printer is served with it.
    CDeviceDescription_PlugIn* held = nullptr;
    // An exception here means that no description could be had, which is the very state this test
    // needs, so it is swallowed and the pointer stays null.
    try {
        held = CDXDSingleton::GetInstance().GetDescription(nullptr);
    } catch (const std::exception&) {
    }
    if (held != nullptr) GTEST_SKIP() << "this process already holds a description";
    EXPECT_EQ(FormatFormSizeText(nullptr, u"F", u",", 210000, 297000), u"");
}

// The text is a default followed by pairs of key line and body line, split at carriage returns.
// For K2 the search passes K1, remembers B1, then matches and returns B2. Without a match the
// remembered first body wins over the default, which is used only when there is no complete pair.
TEST(MessageVariant, ByKey) {
    const std::u16string variants = u"Default\rK1\rB1\rK2\rB2";
    struct Case {
        std::string key;
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {"K2", variants, u"B2"},
        {"K1", variants, u"B1"},
        {"other", variants, u"B1"},  // the first variant that did not match
        {"", variants, u"B1"},
        {"K1", u"No variants at all", u"No variants at all"},
        {"K1", u"", u""},
        // Keys compare as UTF-8, exactly.
        {"\xC3\xA9t\xC3\xA9", u"D\r\u00E9t\u00E9\r\u00E9t\u00E9 body\rk1\rx",
         u"\u00E9t\u00E9 body"},
        {"k1", u"D\rK1\rB1", u"B1"},  // no match: the remembered body
        // A text that ends in a carriage return, or a last key line without
        // a body, has no variant there.
        {"K1", u"Default\r", u"Default"},
        {"K2", u"Default\rK1\rB1\rK2", u"B1"},
        {"K1", u"Default\rK1\r", u""},  // an empty body is a body
    };
    for (const Case& c : cases) EXPECT_EQ(SelectMessageVariant(c.key, c.text), c.expected) << c.key;
}

// The limit counts bytes in the given code page, not characters. In code page 932 "a" takes one
// byte and each kana two, so a limit of 4 keeps three bytes: the second kana would end at byte 5.
// The return value tells whether anything was removed.
TEST_F(LocaleTest, TruncationToAByteLimit) {
    struct Case {
        std::u16string text;
        UINT codePage;
        DWORD limit;
        std::u16string expected;
        bool removed;
    } cases[] = {
        {u"abc", 932, 3, u"abc", false},
        {u"abc", 932, 10, u"abc", false},
        {u"abcd", 932, 3, u"abc", true},
        // "a" + two double-byte characters: the one that straddles the limit
        // goes whole.
        {u"a\u3042\u3044", 932, 4, u"a\u3042", true},
        {u"a\u3042\u3044", 932, 3, u"a\u3042", true},
        {u"a\u3042\u3044", 932, 2, u"a", true},
        {u"\u3042", 932, 1, u"", true},
        {u"\u00E9t\u00E9", CP_UTF8, 4, u"\u00E9t", true},
        // A surrogate pair is one character: no half of it stays behind.
        {u"a\U0001F600", CP_UTF8, 4, u"a", true},
        {u"", 932, 0, u"", false},
    };
    for (Case& c : cases) {
        // The text is shortened in place, so the call works on a copy.
        std::u16string text = c.text;
        EXPECT_EQ(TruncateToMbcsLength(text, c.codePage, c.limit), c.removed);
        EXPECT_EQ(text, c.expected);
    }
}

// The first argument ends at a space, or at the closing quote if it is quoted, and loses its
// folder. The host check ignores case and accepts a name without extension, yet "splwow64.exe.bak"
// does not pass, so a mere prefix is not enough.
TEST(ProcessName, FromTheFirstArgument) {
    struct Case {
        std::u16string commandLine;
        std::u16string image;
        bool printHost;
    } cases[] = {
        {u"C:\\Windows\\splwow64.exe 8192", u"splwow64.exe", true},
        {u"\"C:\\Program Files\\SPLWOW64.EXE\" x", u"SPLWOW64.EXE", true},
        {u"splwow64", u"splwow64", true},
        {u"C:\\Windows\\splwow64.exe.bak", u"splwow64.exe.bak", false},
        {u"C:\\Apps\\writer.exe C:\\doc.txt", u"writer.exe", false},
    };
    for (const Case& c : cases) {
        PfSetProcessCommandLine(c.commandLine);
        std::u16string image = u"unchanged";
        EXPECT_TRUE(GetProcessImageName(image));
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(IsSplwow64Process(), c.printHost);
    }
    // With an empty command line the call still succeeds. The name then depends on the test
    // program, so only the absence of a folder part and of the print host's name is checked.
    PfSetProcessCommandLine({});
    std::u16string image;
    ASSERT_TRUE(GetProcessImageName(image));
    EXPECT_EQ(image.find(u'/'), std::u16string::npos);
    EXPECT_FALSE(IsSplwow64Process());
}

const char16_t kWinlogon[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// Stores type and byte count just as given, which lets a test write malformed values. The data
// must hold at least that many bytes. A failed ASSERT leaves only this helper; the calling test
// runs on.
void WriteDefaultUser(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, u"DefaultUserName", 0, type, static_cast<const BYTE*>(data), size),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(LocaleTest, WinlogonDefaultUserName) {
    std::u16string name = u"unchanged";
    EXPECT_FALSE(GetWinlogonDefaultUserName(name));  // no key
    EXPECT_EQ(name, u"unchanged");

    // The sizeof counts the terminator too: nine characters, 18 bytes.
    WriteDefaultUser(REG_SZ, u"operator", sizeof(u"operator"));
    EXPECT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, u"operator");

    // 128 characters with the terminator are 256 bytes: the most accepted.
    const std::u16string longest(127, u'n');
    WriteDefaultUser(REG_SZ, longest.c_str(), 256);
    EXPECT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, longest);

    struct Bad {
        DWORD type;
        DWORD size;
    } bad[] = {{REG_SZ, 258}, {REG_SZ, 0}, {REG_DWORD, 4}};
    // 200 characters are more than the largest size stored below, so writing 258 bytes stays
    // inside the string. That size is one character over the limit.
    const std::u16string tooLong(200, u'x');
    for (const Bad& b : bad) {
        WriteDefaultUser(b.type, tooLong.c_str(), b.size);
        // Set anew for each case, to show that a refused value leaves the caller's string alone.
        name = u"unchanged";
        EXPECT_FALSE(GetWinlogonDefaultUserName(name)) << b.size;
        EXPECT_EQ(name, u"unchanged");
    }
}

// Writes a variable to the user's environment key. The size covers the terminator: an empty value
// is stored as two bytes, not as nothing.
void SetUserVariable(const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Environment", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Each step disables one source and watches the next take over. A folder without a closing
// backslash gets one, as "D:\\Scratch" shows.
TEST_F(LocaleTest, TempFolderFromTheFirstVariableThatExpands) {
    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::u16string folder;
    EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
    EXPECT_EQ(folder, std::u16string(temp));

    SetUserVariable(u"TMP", u"");
    SetUserVariable(u"TEMP", u"D:\\Scratch");
    EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
    EXPECT_EQ(folder, u"D:\\Scratch\\");

    // With both temporary variables empty, the Windows folder is the last resort.
    SetUserVariable(u"TEMP", u"");
    EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
    EXPECT_EQ(folder, u"C:\\Windows\\");

    SetUserVariable(u"windir", u"");
    // The string has been overwritten although the call fails, so callers must go by the return
    // value, not by the text.
    EXPECT_FALSE(GetTempFolderFromEnvironment(folder));
    EXPECT_EQ(folder, u"%windir%\\");  // the last expansion tried

    // An expansion too long for a folder is passed over.
    SetUserVariable(u"TMP", std::u16string(300, u'x'));
    SetUserVariable(u"TEMP", u"E:\\T");
    EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
    EXPECT_EQ(folder, u"E:\\T\\");
}

// The value is multiplied by the resolution and divided by 96, then cut toward zero: 7 at 144 dpi
// is 1008 / 96 = 10.5, which gives 10, and -7 gives -10. Without a setting the screen counts as 96
// dpi, so 100 stays 100.
TEST_F(LocaleTest, ScaleByScreenResolution) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(ScaleByScreenDpi(screen, 100, LOGPIXELSX), 100);
    // The device context obtained earlier stays in use, so the new resolution must show through
    // it.
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"144"));
    EXPECT_EQ(ScaleByScreenDpi(screen, 100, LOGPIXELSX), 150);
    EXPECT_EQ(ScaleByScreenDpi(screen, 7, LOGPIXELSY), 10);  // 10.5 cut
    EXPECT_EQ(ScaleByScreenDpi(screen, -7, 12), -10);        // any index: Y; toward zero
    ASSERT_TRUE(PfSetMachineSetting(u"ScreenDpi", u"120"));
    EXPECT_EQ(ScaleByScreenDpi(screen, 3, LOGPIXELSX), 3);    // 3.75 cut
    EXPECT_EQ(ScaleByScreenDpi(nullptr, 50, LOGPIXELSX), 0);  // no device
    ReleaseDC(nullptr, screen);
}

// The checksum bit by bit, written independently of the table: each
// (reversed) byte enters the low end of the register after eight zero bits
// have gone through it.
WORD BitwiseCrc(const std::string& bytes) {
    unsigned crc = 0;
    for (unsigned char byte : bytes) {
        // One step shifts left and, if the bit pushed out was set, folds in the polynomial 0x1021.
        // The mask keeps 16 bits, as unsigned is wider.
        for (int i = 0; i < 8; ++i) crc = ((crc << 1) ^ ((crc & 0x8000) ? 0x1021 : 0)) & 0xFFFF;
        // Mirrors the byte: bit i moves to position 7 - i, so 0x41 becomes 0x82.
        unsigned reversed = 0;
        for (int i = 0; i < 8; ++i)
            if (byte & (1u << i)) reversed |= 0x80u >> i;
        // The byte joins after the shifting, so the last byte lands in the low eight bits and is
        // never shifted itself.
        crc ^= reversed;
    }
    return static_cast<WORD>(crc);
}

// For two bytes of 0x80 the first leaves 0x0001, eight steps move it to 0x0100 without reaching
// the top bit, and the second makes it 0x0101. No bytes give 0, with or without a pointer.
TEST(FormNameCrc, MatchesTheBitwiseChecksum) {
    EXPECT_EQ(CalcFormNameCrc16(nullptr, 0), 0);
    EXPECT_EQ(CalcFormNameCrc16(reinterpret_cast<const BYTE*>("x"), 0), 0);
    // One byte 0x80 reverses to 0x01, which enters a zero register.
    EXPECT_EQ(CalcFormNameCrc16(reinterpret_cast<const BYTE*>("\x80"), 1), 0x0001);
    // Two bytes: 0x01 after eight steps of the polynomial, then 0x01 again.
    EXPECT_EQ(CalcFormNameCrc16(reinterpret_cast<const BYTE*>("\x80\x80"), 2), 0x0101 ^ 0);
    // Holds each byte value once, including zero and those from 0x80 up, which are negative where
    // char is signed.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The explicit length keeps the zero inside "A\0B", so the checksum must go by the length and
    // not stop at a terminator.
    for (const std::string& name : {std::string("A4"), std::string("Letter"),
                                    std::string("My form 1"), all, std::string("A\0B", 3)}) {
        EXPECT_EQ(CalcFormNameCrc16(reinterpret_cast<const BYTE*>(name.data()),
                                    static_cast<DWORD>(name.size())),
                  BitwiseCrc(name))
            << name.size();
    }
}

}  // namespace
