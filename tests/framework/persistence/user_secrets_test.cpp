// The user's own store of secrets: its file alone gives nothing back, an
// entry that was changed or moved does not read (the others do), and the
// older XOR-scrambled form is read once and sealed again.

#include "framework/persistence/user_secrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "support/opened_printer.h"
#include "support/test_machine.h"

namespace {

using Zqpf::CUserSecrets;
using Zqpf::SecretField;

// Writes known secrets through a CUserSecrets store on a test printer, then goes around the store
// to the profile file behind it. The helpers spell one text as padded bytes, UTF-16, Base64 and
// the scrambled form, either to search the file for it or to plant it as an entry. The fixture
// maps the store's path to a host path for raw reading and edits single entries through the
// profile calls. The tests rely on the entry names: a section for each place, and in it "At" with
// the decimal offset.
const std::string kSecret = "Zebra7Quill";
constexpr DWORD kArea = 128;

// The copy has no bound of its own, so text must not be longer than size. Padded("x", 4) gives 78
// 00 00 00.
std::vector<BYTE> Padded(const std::string& text, size_t size) {
    std::vector<BYTE> bytes(size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// Puts a zero high byte after each character, which is little-endian UTF-16 for ASCII text only:
// "Pw1" becomes 50 00 77 00 31 00.
std::string Utf16(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

std::string Base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, and one spare: the 11 bytes of
    // kSecret need four groups, so 17 places.
    std::vector<char> text(4 * ((bytes.size() + 2) / 3) + 1);
    int n = 0;
    Zqpf::Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()),
                       text.data(), &n, static_cast<int>(text.size()));
    // Cut to the reported length; a spare zero left at the end would make every later search of
    // the file miss.
    return std::string(text.data(), static_cast<size_t>(n));
}

// The older stored form: XOR with the machine's scrambler key, then Base64.
std::string OlderForm(const std::string& bytes) {
    // XOR keeps the length, so the output needs exactly as much room as the input.
    std::vector<BYTE> scrambled(bytes.size());
    int n = 0;
    Zqpf::ScrambleBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()),
                        scrambled.data(), &n, static_cast<int>(scrambled.size()));
    return Base64(std::string(scrambled.begin(), scrambled.end()));
}

class UserSecretsTest : public ::testing::Test {
  protected:
    UserSecretsTest() : name_(machine_.InstallPrinter()), printer_(name_) {}

    // The host path of the store's file.
    std::filesystem::path HostFile(const CUserSecrets& store) const {
        // Skips the two characters of the drive, so that C:\a\b becomes <root>/c/a/b. Each
        // character is narrowed to one byte, which holds for ASCII paths.
        std::string path = machine_.root() + "/c";
        const std::u16string file = store.File();
        for (size_t i = 2; i < file.size(); ++i)
            path += file[i] == u'\\' ? '/' : static_cast<char>(file[i]);
        return path;
    }
    // A file that does not open gives an empty string, in which no form is ever found; check for
    // that before trusting a search that finds nothing.
    std::string Slurp(const CUserSecrets& store) const {
        std::ifstream in(HostFile(store), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives the entry as stored, still sealed or scrambled. A missing key reads as empty text.
    std::u16string Value(const CUserSecrets& store, const char16_t* section, const char16_t* key) {
        char16_t buffer[4096] = {};
        GetPrivateProfileStringW(section, key, u"", buffer, 4096, store.File().c_str());
        return buffer;
    }
    void Put(const CUserSecrets& store, const char16_t* section, const char16_t* key,
             const std::u16string& value) {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value.c_str(), store.File().c_str()));
    }

    // Members are built in this order and destroyed in reverse: the printer is installed on a
    // machine that exists, and its handle goes before the machine does.
    TestMachine machine_;
    std::u16string name_;
    OpenedPrinter printer_;
};

TEST_F(UserSecretsTest, TheFileHoldsTheSecretInNoFormAndTheStoreGivesItBack) {
    CUserSecrets store(printer_.h);
    ASSERT_FALSE(store.File().empty());
    // A short secret in a wide field: zero padding once showed the key.
    const std::vector<BYTE> narrow = Padded(kSecret, 32);
    const std::vector<BYTE> wide = Padded(Utf16(kSecret), 32);
    // The fields lie side by side, bytes 4 to 35 and 36 to 67, well inside the 128 of the area.
    ASSERT_TRUE(store.Keep(u"place", kArea, {{4, narrow}, {36, wide}}));
    ASSERT_TRUE(store.KeepText(u"account", u"Password", u"Zebra7Quill"));

    const std::string file = Slurp(store);
    ASSERT_FALSE(file.empty());
    const std::string plain(narrow.begin(), narrow.end());
    for (const std::string& form :
         {kSecret, Utf16(kSecret), Base64(plain), Base64(Utf16(kSecret)), OlderForm(plain),
          OlderForm(std::string(wide.begin(), wide.end())), OlderForm(kSecret)})
        EXPECT_EQ(file.find(form), std::string::npos) << form;
    EXPECT_EQ(Utf16(file).find(Utf16(kSecret)), std::string::npos);

    // A new store object on the same printer, so the values have to come from the file and not
    // from anything the first object holds.
    const std::vector<SecretField> back = CUserSecrets(printer_.h).Read(u"place", kArea);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].bytes, narrow);
    EXPECT_EQ(back[1].bytes, wide);
    std::u16string text;
    ASSERT_TRUE(CUserSecrets(printer_.h).ReadText(u"account", u"Password", text));
    EXPECT_EQ(text, u"Zebra7Quill");
    // Another area size is another layout: nothing of it reads.
    EXPECT_TRUE(store.Read(u"place", kArea + 1).empty());
}

TEST_F(UserSecretsTest, AChangedOrMovedEntryDoesNotReadAndTheOthersStay) {
    CUserSecrets store(printer_.h);
    ASSERT_TRUE(store.Keep(
        u"place", kArea,
        {{0, Padded("first", 16)}, {16, Padded("second", 16)}, {32, Padded("third", 16)}}));
    ASSERT_TRUE(store.Keep(u"other", kArea, {{0, Padded("elsewhere", 16)}}));
    // Changed in one character; and an entry copied under another offset,
    // and from another place.
    std::u16string first = Value(store, u"place", u"At0");
    // Makes the middle character at least the sixth, past a short marker such as "k2:" and into
    // the body of the entry.
    ASSERT_GT(first.size(), 10u);
    // Picks a letter that differs from the present one; writing A over A would leave the entry
    // intact.
    first[first.size() / 2] = first[first.size() / 2] == u'A' ? u'B' : u'A';
    Put(store, u"place", u"At0", first);
    // This replaces the third field's own entry, so of the original three only the one at 16 is
    // still in its place.
    Put(store, u"place", u"At32", Value(store, u"place", u"At16"));
    Put(store, u"place", u"At48", Value(store, u"other", u"At0"));

    const std::vector<SecretField> back = store.Read(u"place", kArea);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].offset, 16u);
    EXPECT_EQ(back[0].bytes, Padded("second", 16));
}

TEST_F(UserSecretsTest, TheOlderFormIsReadOnceAndSealedAgainEntryByEntry) {
    CUserSecrets store(printer_.h);
    ASSERT_TRUE(store.Keep(u"place", kArea, {{0, Padded("x", 4)}}));  // makes the file
    // The zeros are added by count, because a literal converted to std::string ends at its first
    // zero byte. The value is 16 bytes long and must come back with its zeros.
    const std::string good = std::string("48151623") + std::string(8, '\0');
    const std::string goodOlder = OlderForm(good);
    Put(store, u"place", u"At0", std::u16string(goodOlder.begin(), goodOlder.end()));
    const std::string older = OlderForm("Okapi9Lantern");
    Put(store, u"place", u"At16", std::u16string(older.begin(), older.end()));
    // Entries that do not read: no Base64 text, and bytes running past the
    // area.
    Put(store, u"place", u"At32", u"\u00e9t\u00e9");
    // Sixteen bytes at offset 120 would end at 136, beyond the area of 128.
    const std::string past = OlderForm(std::string(16, 'p'));
    Put(store, u"place", u"At120", std::u16string(past.begin(), past.end()));
    // A text entry scrambles its UTF-16 bytes, while the fields above scramble their bytes as they
    // are.
    const std::string password = OlderForm(Utf16("Pw1"));
    Put(store, u"account", u"Password", std::u16string(password.begin(), password.end()));

    const std::vector<SecretField> back = store.Read(u"place", kArea);
    ASSERT_EQ(back.size(), 2u) << "one bad entry costs only itself";
    EXPECT_EQ(back[0].bytes, std::vector<BYTE>(good.begin(), good.end()));
    EXPECT_EQ(std::string(back[1].bytes.begin(), back[1].bytes.end()), "Okapi9Lantern");
    std::u16string text;
    ASSERT_TRUE(store.ReadText(u"account", u"Password", text));
    EXPECT_EQ(text, u"Pw1");

    // Sealed again at once: the older forms are gone from the file, and the
    // values still read.
    const std::string file = Slurp(store);
    EXPECT_EQ(file.find(goodOlder), std::string::npos);
    EXPECT_EQ(file.find(older), std::string::npos);
    EXPECT_EQ(file.find(password), std::string::npos);
    // rfind from position 0 matches only at the very start, so this asks whether the entry begins
    // with the sealed form's marker.
    EXPECT_EQ(Value(store, u"place", u"At16").rfind(u"k2:", 0), 0u);
    // This second reading goes through the sealed entries; the two bad ones still add nothing.
    EXPECT_EQ(store.Read(u"place", kArea).size(), 2u);
    ASSERT_TRUE(store.ReadText(u"account", u"Password", text));
    EXPECT_EQ(text, u"Pw1");
}

}  // namespace
