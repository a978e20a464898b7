/*
 * Checks the Windows private profile calls, which read and write INI files, against real files on
 * the host. A test typically writes exact bytes into a fresh emulated C: drive, calls the API with
 * the Windows path of that same file, then compares the returned text, the count, the last error
 * or the bytes now on disk. Raw bytes matter because line endings, byte order marks and untouched
 * lines are part of the expected behaviour, and a read through the API alone would hide them.
 * Lists come back as zero-separated strings and are split into items before comparison.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/test_machine.h"

namespace {

// Gives a test two views of one profile: the Windows path passed to the API and the host path used
// for raw bytes. The two must keep naming the same file, so a change to one needs the same change
// in the other.
class ProfileTest : public ::testing::Test {
  protected:
    // The profile lives at C:\conf\test.ini.
    const char16_t* file = u"C:\\conf\\test.ini";

    // The folder has to exist before WriteRaw, whose stream creates a file but no directories. The
    // profile itself is not created here, so a test starts without one.
    void SetUp() override { std::filesystem::create_directories(HostFolder()); }

    std::string HostFolder() const { return machine.root() + "/c/conf"; }
    std::string HostFile() const { return HostFolder() + "/test.ini"; }

    // Binary mode keeps \n and \r\n exactly as given, and truncation lets one test replace the
    // profile several times.
    void WriteRaw(const std::string& bytes) const {
        std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadRaw() const {
        std::ifstream in(HostFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::u16string Get(const char16_t* section, const char16_t* key,
                       const char16_t* def = u"<none>") {
        WCHAR buffer[256] = {};
        const DWORD n = GetPrivateProfileStringW(section, key, def, buffer, 256, file);
        return std::u16string(buffer, n);
    }

    // GoogleTest builds a new fixture for each test, so this machine and its drive are not shared
    // between tests. It is constructed before SetUp runs, which already needs its root.
    TestMachine machine;
};

// A multi-string as its items.
std::vector<std::u16string> Items(const WCHAR* list) {
    std::vector<std::u16string> items;
    // Each step skips an item and its zero; the loop ends at an empty item, which is the second of
    // the two closing zeros. A list without that double zero would be read past its end.
    for (const WCHAR* p = list; *p; p += std::char_traits<char16_t>::length(p) + 1)
        items.emplace_back(p);
    return items;
}

// Builds the bytes of a UTF-16 little-endian file: the mark FF FE, then the low byte of each unit
// before the high one. U+65E5 becomes E5 65.
std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST_F(ProfileTest, MissingFileSectionOrKeyAnswersTheDefault) {
    WCHAR buffer[32];
    EXPECT_EQ(
        GetPrivateProfileStringW(u"S", u"k", u"fallback  ", buffer, 32, u"C:\\conf\\none.ini"), 8u);
    EXPECT_EQ(std::u16string(buffer), u"fallback");  // trailing blanks go
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A null default acts as an empty string, and the buffer is still terminated.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", nullptr, buffer, 32, u"C:\\conf\\none.ini"), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 77, u"C:\\conf\\none.ini"), 77u);
    EXPECT_EQ(GetPrivateProfileSectionW(u"S", buffer, 32, u"C:\\conf\\none.ini"), 0u);
    EXPECT_EQ(buffer[0], 0);

    WriteRaw("[S]\r\nk=v\r\n");
    EXPECT_EQ(Get(u"Other", u"k"), u"<none>");
    EXPECT_EQ(Get(u"S", u"other"), u"<none>");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(u"S", u"k"), u"v");
    // A successful read resets the last error, which lets a caller tell a stored value from a
    // default with the same text.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// Covers the parsing rules in one file: the first of two equal keys wins, a repeated section is
// searched as a continuation of the first, and quotes are removed only as a matching pair, so
// "open with a single quote keeps it. Blanks inside quotes survive while those outside are
// trimmed.
TEST_F(ProfileTest, ReadsNamesWithoutCaseBlanksAndQuotes) {
    WriteRaw(
        "; leading comment\n"
        "orphan=before any section\n"
        "[General]\r\n"
        "  Name = Office Printer  \r\n"
        "Quoted=\"  two blanks  \"\n"
        "Single='x'\n"
        "Half=\"open\n"
        ";Name=commented out\n"
        "Empty=\n"
        "Name=second one is ignored\n"
        "  [ Spaced ]  trailing text\n"
        "key=spaced section\n"
        "[GENERAL]\n"
        "Late=from the repeated section\n");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    } cases[] = {
        {u"general", u"NAME", u"Office Printer"},
        {u"General", u"Quoted", u"  two blanks  "},
        {u"General", u"Single", u"x"},
        {u"General", u"Half", u"\"open"},
        {u"General", u"Empty", u""},
        {u"General", u"Late", u"from the repeated section"},
        {u"Spaced", u"key", u"spaced section"},
        {u"General", u";Name", u"<none>"},
        {u"General", u"orphan", u"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        EXPECT_EQ(Get(c.section, c.key), c.expected);
    }
}

// The three lists treat the same lines differently. Section names and key names drop repeats that
// differ only in case, while the section's lines keep K1=dup. Comments are left out of both keys
// and lines, and a line without an equals sign counts as a key.
TEST_F(ProfileTest, ListsSectionsKeysAndLines) {
    WriteRaw("[A]\nk1=1\n; note\nk2 = two\nbare line\n[b]\nx=y\n[a]\nK1=dup\nk3=3\n");
    WCHAR buffer[128];

    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 128, file);
    EXPECT_EQ(Items(buffer), (std::vector<std::u16string>{u"A", u"b"}));
    EXPECT_EQ(n, 4u);  // "A\0b\0" without the final zero
    n = GetPrivateProfileSectionNamesW(buffer, 128, file);
    EXPECT_EQ(Items(buffer), (std::vector<std::u16string>{u"A", u"b"}));

    GetPrivateProfileStringW(u"a", nullptr, nullptr, buffer, 128, file);
    EXPECT_EQ(Items(buffer), (std::vector<std::u16string>{u"k1", u"k2", u"bare line", u"k3"}));
    // With a null key the default is not used: a section that does not exist gives an empty list,
    // not "x".
    EXPECT_EQ(GetPrivateProfileStringW(u"none", nullptr, u"x", buffer, 128, file), 0u);

    n = GetPrivateProfileSectionW(u"A", buffer, 128, file);
    EXPECT_EQ(Items(buffer),
              (std::vector<std::u16string>{u"k1=1", u"k2=two", u"bare line", u"K1=dup", u"k3=3"}));
    // The count includes the zero after each item but not the final one: 5 + 7 + 10 + 7 + 5 = 34.
    EXPECT_EQ(n, 34u);
}

TEST_F(ProfileTest, CutsValuesAndListsThatDoNotFit) {
    WriteRaw("[S]\nlong=abcdefgh\n[T1]\n[T2]\n");
    WCHAR buffer[8];
    // A single value reserves one place for its terminator, so size 5 leaves 4 characters. A size
    // of 1 therefore holds only the zero.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"long", nullptr, buffer, 5, file), 4u);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"long", nullptr, buffer, 1, file), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"long", nullptr, nullptr, 5, file), 0u);

    // "S\0T1\0T2\0\0" needs 10; 6 gives "S\0T1" and two zeros.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 6, file), 4u);
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"S\0T1\0\0", 6));
    // Lists reserve two places, so size 6 leaves 4 characters and the line long=abcdefgh is cut to
    // "long".
    EXPECT_EQ(GetPrivateProfileSectionW(u"S", buffer, 6, file), 4u);
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"long\0\0", 6));
}

TEST_F(ProfileTest, ReadsNumbers) {
    WriteRaw("[N]\na=42\nb= -5\nc=0x1F\nd=12abc\ne=abc\nf=+7\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"a", 0, file), 42u);
    // The call returns an unsigned number, so a negative value arrives wrapped and has to be cast
    // back.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"N", u"b", 0, file)), -5);
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"c", 0, file), 31u);
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"d", 0, file), 12u);
    // The default 9 is for a missing key only. A key that exists but has no leading digits gives
    // 0.
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"e", 9, file), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"f", 0, file), 7u);
    EXPECT_EQ(GetPrivateProfileIntW(u"N", u"missing", 9, file), 9u);
}

// A replaced key keeps its place and its spelling in the file, Name rather than NAME. A new key
// goes after the last filled line of its section, before the blank line that separates it from the
// next, and a new section goes to the end.
TEST_F(ProfileTest, WritesChangeOnlyTheirLines) {
    WriteRaw("; settings\r\n[A]\r\nkeep=1\r\nName=old ; not a comment\r\n\r\n[B]\r\nb=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"NAME", u"new", file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"added", u"3", file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"C", u"c", u"4", file));
    EXPECT_EQ(
        ReadRaw(),
        "; settings\r\n[A]\r\nkeep=1\r\nName=new\r\nadded=3\r\n\r\n[B]\r\nb=2\r\n[C]\r\nc=4\r\n");
    EXPECT_EQ(Get(u"A", u"name"), u"new");

    // No temporary file is left next to the profile.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(HostFolder()))
        ++files;
    // The one entry expected is test.ini itself.
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
    WriteRaw("[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=again\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, file));
    EXPECT_EQ(Get(u"A", u"x"), u"<none>");
    EXPECT_EQ(Get(u"A", u"y"), u"2");
    ASSERT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, file));
    // The key is gone from the repeated section as well, or the earlier read would have found
    // x=again there. The header [a] stays although it is now empty, and the rewritten lines end in
    // \r\n although the input used \n.
    EXPECT_EQ(ReadRaw(), "[A]\r\ny=2\r\n[a]\r\n");

    // Deleting from a file that is not there succeeds and makes nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, u"C:\\conf\\new.ini"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, u"C:\\conf\\new.ini"));
    EXPECT_FALSE(std::filesystem::exists(HostFolder() + "/new.ini"));
}

// A line break in a value, key or section name would be read back as extra lines, so the whole
// call is refused instead of storing a part.
TEST_F(ProfileTest, RefusesWritesThatWouldInjectLines) {
    WriteRaw("[A]\nx=1\n");
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1\r\n[Evil]\r\ny=2", file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k\nz", u"1", file));
    EXPECT_FALSE(WritePrivateProfileStringW(u"A]\n[B", u"k", u"1", file));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"1", file));
    // The bare \n endings show that the file was not rewritten at all, since a rewrite turns them
    // into \r\n.
    EXPECT_EQ(ReadRaw(), "[A]\nx=1\n");
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, file));
}

TEST_F(ProfileTest, NewFileIsAnsiAndAFolderMustExist) {
    ASSERT_TRUE(
        WritePrivateProfileStringW(u"S", u"caf\u00e9", u"\u00e9t\u00e9", u"C:\\conf\\new.ini"));
    std::ifstream in(HostFolder() + "/new.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[S]\r\ncaf\xE9=\xE9t\xE9\r\n");

    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\missing\\x.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(ProfileTest, KeepsUnicodeFilesAndKeepsCharactersTheAnsiPageLacks) {
    WriteRaw(Utf16Bytes(u"[S]\r\nname=\u65e5\u672c\r\n"));
    EXPECT_EQ(Get(u"S", u"name"), u"\u65e5\u672c");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"\u00e9", file));
    EXPECT_EQ(ReadRaw(), Utf16Bytes(u"[S]\r\nname=\u65e5\u672c\r\nmore=\u00e9\r\n"));

    // An ANSI file that must take a character of no ANSI page becomes
    // Unicode instead of losing it.
    WriteRaw("[S]\r\na=\xE9\r\n");
    EXPECT_EQ(Get(u"S", u"a"), u"\u00e9");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"b", u"\u65e5", file));
    EXPECT_EQ(ReadRaw(), Utf16Bytes(u"[S]\r\na=\u00e9\r\nb=\u65e5\r\n"));

    // A UTF-8 byte order mark is recognised too; E6 97 A5 is U+65E5 in that encoding.
    WriteRaw("\xEF\xBB\xBF[S]\nu=\xE6\x97\xA5\n");
    EXPECT_EQ(Get(u"S", u"u"), u"\u65e5");
}

TEST_F(ProfileTest, StructsCarryAChecksum) {
    const BYTE block[] = {0x01, 0xAB, 0xFF, 0x00};
    ASSERT_TRUE(WritePrivateProfileStructW(u"QSBInfo", u"blk", block, sizeof(block), file));
    // Two hexadecimal digits per byte, then the low byte of the sum: 01 + AB + FF + 00 = 1AB,
    // stored as AB.
    EXPECT_EQ(Get(u"QSBInfo", u"blk"), u"01ABFF00AB");  // sum 0x1AB -> AB

    BYTE read[4] = {};
    ASSERT_TRUE(GetPrivateProfileStructW(u"QSBInfo", u"blk", read, sizeof(read), file));
    EXPECT_EQ(std::vector<BYTE>(read, read + 4), std::vector<BYTE>(block, block + 4));

    struct Case {
        const char* value;
        UINT size;
    } bad[] = {
        {"01ABFF00AC", 4},                     // checksum
        {"01ABFF00AB", 3},                     // size
        {"01ABFF00AB", 5}, {"01ABFG00AB", 4},  // not hexadecimal
        {"", 0},
    };
    // A block of size bytes needs 2 * size + 2 digits, so the 10 digits here match size 4 only.
    // Filling the output with 0x55 beforehand makes a partial write visible.
    for (const Case& c : bad) {
        SCOPED_TRACE(c.value);
        WriteRaw(std::string("[QSBInfo]\nblk=") + c.value + "\n");
        BYTE out[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
        EXPECT_FALSE(GetPrivateProfileStructW(u"QSBInfo", u"blk", out, c.size, file));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
        EXPECT_EQ(out[0], 0x55);  // nothing written on failure
    }
    EXPECT_FALSE(GetPrivateProfileStructW(u"QSBInfo", u"none", read, 4, file));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A null block deletes the key, as a null string does in the string call.
    ASSERT_TRUE(WritePrivateProfileStructW(u"QSBInfo", u"blk", nullptr, 0, file));
    EXPECT_EQ(Get(u"QSBInfo", u"blk"), u"<none>");
}

TEST_F(ProfileTest, WritesWholeSections) {
    WriteRaw("[A]\nold=1\n\n[B]\nb=1\n[a]\nold=2\n");
    ASSERT_TRUE(WritePrivateProfileSectionW(u"A", u"x=1\0y=2\0", file));
    // The first [A] takes the new lines and keeps its trailing blank line, while the repeated [a]
    // disappears with its contents, so old=2 cannot show through.
    EXPECT_EQ(ReadRaw(), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nb=1\r\n");
    ASSERT_TRUE(WritePrivateProfileSectionW(u"New", u"n=1\0", file));
    EXPECT_EQ(Get(u"New", u"n"), u"1");
    ASSERT_TRUE(WritePrivateProfileSectionW(u"B", nullptr, file));
    EXPECT_EQ(Get(u"B", u"b"), u"<none>");
}

TEST_F(ProfileTest, NarrowFormsUseTheAnsiPage) {
    WriteRaw("[Test Driver]\nJobType.enforced=secure_print\nName=caf\xE9\n");
    char buffer[64];
    const DWORD n = GetPrivateProfileSectionA("test driver", buffer, 64, "C:\\conf\\test.ini");
    EXPECT_EQ(std::string(buffer, n),
              std::string("JobType.enforced=secure_print\0Name=caf\xE9\0", 40));
    EXPECT_EQ(GetPrivateProfileSectionA("DEFAULT", buffer, 64, "C:\\conf\\test.ini"), 0u);

    ASSERT_TRUE(
        WritePrivateProfileStringA("Test Driver", "Name", "\xE9t\xE9", "C:\\conf\\test.ini"));
    EXPECT_EQ(GetPrivateProfileStringA("Test Driver", "name", "", buffer, 64, "C:\\conf\\test.ini"),
              3u);
    EXPECT_EQ(std::string(buffer), "\xE9t\xE9");
}

// Four threads write 25 distinct keys each into one file. A write based on an outdated copy of the
// file would drop another thread's key, so fewer than 100 keys at the end reveals it. The threads
// are joined first so that the list is read after the last write.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                const std::u16string wide(key.begin(), key.end());
                WritePrivateProfileStringW(u"S", wide.c_str(), u"1", file);
            }
        });
    for (auto& w : writers) w.join();
    WCHAR buffer[2048];
    GetPrivateProfileStringW(u"S", nullptr, nullptr, buffer, 2048, file);
    EXPECT_EQ(Items(buffer).size(), 100u);
}

TEST_F(ProfileTest, AFileNameAloneLivesInTheWindowsFolder) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"plain.ini"));
    EXPECT_TRUE(std::filesystem::exists(PfHostPath(u"C:\\Windows\\plain.ini")));
    WCHAR buffer[8];
    // Reading by full path and in other letter case must reach the file written under its bare
    // name.
    GetPrivateProfileStringW(u"S", u"k", u"", buffer, 8, u"C:\\Windows\\PLAIN.INI");
    EXPECT_EQ(std::u16string(buffer), u"v");
}

}  // namespace
