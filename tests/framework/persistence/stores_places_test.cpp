// The places of the single-value stores: "NonDev" printer-wide and per user,
// the special-pages summary, named settings, "UserInfo", the temporary store,
// the document-property file and the scrambled binary values.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/docprop_file.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/printer_user_registry.h"
#include "framework/persistence/private_devmode.h"
#include "persistence_test_support.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {

using namespace Zqpf;
using persisttest::PrinterModel;

// The description loaded through StoresTest::model_. The OEMDataType of a feature decides its
// place in these tests: OEMDM_MUST features sit in the DEVMODE block, OEMDM ones in "NonDev",
// EXTERNAL ones in "UserInfo", and TEMPORARY ones are not kept at all. The defaults differ from
// the values the tests store, so a default read back means that no stored value was found. The
// text "0x0803" must stay spelled this way, because the MailNotify test searches for it.
const char kModel[] = R"(*ModelID: 0x0803
*Feature: DocPropFileName
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(128)
    *DefaultOption: none
}
*Feature: PrinterPreference
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(8)
    *DefaultOption: False
}
*Feature: Copies
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Staple
{
    *OEMDataType: OEMDM
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Duplex
{
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: Long
}
*Feature: SpecialPagesSummary
{
    *OEMDataType: OEMDM
    *DataType: BYTE(4)
    *DefaultOption: 00000000
}
*Feature: Passcode
{
    *OEMDataType: OEMDM
    *DataType: STR(16)
    *Security: Encrypt
    *DefaultOption: none
}
*Feature: MailNotify
{
    *OEMDataType: EXTERNAL
    *DataType: STR(8)
    *DefaultOption: Off
}
*Feature: UserName
{
    *OEMDataType: EXTERNAL
    *DataType: STR(16)
    *DefaultOption: nobody
}
*Feature: Banner
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *DataType: STR(8)
    *DefaultOption: none
}
*Feature: SettingName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: none
}
*Feature: Scratch
{
    *OEMDataType: TEMPORARY
    *DataType: WORD
    *DefaultOption: 9
}
)";

// A failing call and a null text both give "(fails)", so a comparison reports readable text
// instead of building a std::string from a null pointer.
std::string Get(CPrinterDriverSettings& settings, const char* keyword) {
    const char* text = nullptr;
    if (settings.GetOption(nullptr, 0, keyword, &text) != S_OK || text == nullptr) return "(fails)";
    return text;
}

// gtest builds a new fixture for each test. Within one test, the settings objects share model_, so
// what one of them saves in the printer's data is what the next one can load.
class StoresTest : public ::testing::Test {
  protected:
    // Each call gives a separate settings object. A test that saves with one and loads with
    // another therefore shows that the value went through storage and not through memory.
    std::unique_ptr<CPrinterDriverSettings> Fresh() {
        return std::make_unique<CPrinterDriverSettings>(model_.description(), model_.printer(),
                                                        nullptr);
    }
    // The "(missing)" text tells an absent value from a stored empty one. With UserString below, a
    // test can tell which of the two places a save has reached.
    std::u16string PrinterString(const std::u16string& section, const std::u16string& name) {
        std::u16string text;
        if (!GetPrinterDataString(model_.printer(), section, name, text)) return u"(missing)";
        return text;
    }
    std::u16string UserString(const std::u16string& section, const std::u16string& name) {
        std::u16string text;
        if (!ReadPrinterUserString(model_.printer(), section, name, text)) return u"(missing)";
        return text;
    }

    // Redescribe changes what the settings objects made afterwards see, so the tests call it
    // before their next Fresh().
    PrinterModel model_{kModel};
};

TEST_F(StoresTest, NonDevPerUserValuesCountOnlyAfterPrintingPreferences) {
    // Printer-wide by the printing defaults, per user by the preferences.
    auto settings = Fresh();
    settings->SetOption(nullptr, 0, "Staple", "2");
    settings->Save(model_.printer(), kSourcePrintingDefaults);
    EXPECT_EQ(PrinterString(u"NonDev", u"Staple"), u"2");
    // The second save uses the same object but another source. The printer-wide "2" must survive
    // it, so that both places hold different values for the cases below.
    settings->SetOption(nullptr, 0, "Staple", "5");
    settings->Save(model_.printer(), kSourcePrintingPreferences);
    EXPECT_EQ(UserString(u"NonDev", u"Staple"), u"5");
    EXPECT_EQ(PrinterString(u"NonDev", u"Staple"), u"2");

    // "PrinterPreference" comes from the DEVMODE's store: only "True" lets
    // the user's value count.
    struct Case {
        const char* preference;
        const char* expected;
    };
    // The lower-case "true" still gives the printer-wide "2", so the comparison is exact in case.
    for (const Case& c : {Case{"False", "2"}, Case{"true", "2"}, Case{"True", "5"}}) {
        SCOPED_TRACE(c.preference);
        auto reader = Fresh();
        // The block is the private header plus the data size that store 0 reports. Its first four
        // bytes must hold the total size before the block is handed to SetDevmode.
        std::vector<BYTE> block(kPrivateDevmodeHeaderSize + reader->GetStore(0)->GetDataSize());
        const DWORD size = static_cast<DWORD>(block.size());
        std::memcpy(block.data(), &size, 4);
        reader->SetDevmode(block.data());
        // This must come after SetDevmode, because the feature lives in that block, and before
        // Load, which needs the preference to choose between the two stored values.
        ASSERT_EQ(reader->SetOption(nullptr, 0, "PrinterPreference", c.preference), S_OK);
        reader->Load(model_.printer(), kSourcePrintingPreferences);
        EXPECT_EQ(Get(*reader, "Staple"), c.expected);
    }
}

// The option is text, eight hexadecimal digits for BYTE(4), but the printer-wide place holds four
// raw bytes under the name with "_Ex". The value under the plain name must stay absent.
TEST_F(StoresTest, SpecialPagesSummaryIsKeptPrinterWideAsBinary) {
    auto settings = Fresh();
    ASSERT_EQ(settings->SetOption(nullptr, 0, "SpecialPagesSummary", "0a0b0c0d"), S_OK);
    settings->Save(model_.printer(), kSourcePrintingDefaults);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(
        GetPrinterDataBinary(model_.printer(), u"NonDev", u"SpecialPagesSummary_Ex", bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x0a, 0x0b, 0x0c, 0x0d}));
    EXPECT_EQ(PrinterString(u"NonDev", u"SpecialPagesSummary"), u"(missing)");

    auto reader = Fresh();
    reader->Load(model_.printer(), kSourcePrintingDefaults);
    EXPECT_EQ(Get(*reader, "SpecialPagesSummary"), "0a0b0c0d");

    // A text that is not hexadecimal pairs is not written printer-wide.
    CPreservation_NonDev* store = static_cast<CPreservation_NonDev*>(reader->GetStore(5));
    EXPECT_FALSE(store->WritePrinterValue(u"NonDev", u"SpecialPagesSummary", u"zz"));
    // Cleared so that the size checked below comes from this read and not from the earlier one.
    // The refused write leaves the four bytes stored before it.
    bytes.clear();
    GetPrinterDataBinary(model_.printer(), u"NonDev", u"SpecialPagesSummary_Ex", bytes);
    EXPECT_EQ(bytes.size(), 4u);
}

TEST_F(StoresTest, OlderSummaryTextMovesToItsBinaryValueWhenTheLayoutChanges) {
    ASSERT_TRUE(
        SetPrinterDataString(model_.printer(), u"NonDev", u"SpecialPagesSummary", u"01020304"));
    // The description text is the same and only the number differs. The move happens while the
    // next settings object is built, since no Load or Save follows: the text 01020304 becomes the
    // bytes 1, 2, 3, 4 and the text value is removed.
    model_.Redescribe(kModel, 0x1234);
    auto settings = Fresh();
    std::vector<BYTE> bytes;
    ASSERT_TRUE(
        GetPrinterDataBinary(model_.printer(), u"NonDev", u"SpecialPagesSummary_Ex", bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(PrinterString(u"NonDev", u"SpecialPagesSummary"), u"(missing)");
}

// One save gathers values from different stores under one per-user key: Copies from the DEVMODE
// block and Staple, which otherwise goes to "NonDev".
TEST_F(StoresTest, NamedSettingsGoToTheFavouriteKey) {
    auto settings = Fresh();
    std::vector<BYTE> block(kPrivateDevmodeHeaderSize + settings->GetStore(0)->GetDataSize());
    const DWORD size = static_cast<DWORD>(block.size());
    std::memcpy(block.data(), &size, 4);
    settings->SetDevmode(block.data());
    // The setting's name is itself a temporary feature. It has to be set before the save, which
    // builds the key from it.
    settings->SetOption(nullptr, 0, "SettingName", "Fav");
    settings->SetOption(nullptr, 0, "Copies", "4");
    settings->SetOption(nullptr, 0, "DocPropFileName", "C:\\x.ini");
    settings->SetOption(nullptr, 0, "Staple", "3");
    settings->Save(model_.printer(), kSourceNamedSetting);
    const std::u16string key = MakeFavoriteKeyName(u"Fav");
    EXPECT_EQ(UserString(key, u"Copies"), u"4");
    EXPECT_EQ(UserString(key, u"Staple"), u"3");
    // The file name and the preference flag belong to the document, not to
    // the named setting.
    EXPECT_EQ(UserString(key, u"DocPropFileName"), u"(missing)");
    EXPECT_EQ(UserString(key, u"PrinterPreference"), u"(missing)");
}

TEST_F(StoresTest, UserInfoAndTheOlderMailNotifyPlace) {
    auto settings = Fresh();
    settings->SetOption(nullptr, 0, "UserName", "ann");
    settings->SetOption(nullptr, 0, "Banner", "B1");
    settings->Save(model_.printer(), kSourcePrinterProperties);
    // Kind 3 saves per user with the printer properties; kind 2 not at all.
    EXPECT_EQ(UserString(u"UserInfo", u"Banner"), u"B1");
    // UserName was set to "ann" above, so its absence shows that this save skips it. Only Banner
    // is marked PRINTER_PROPERTY in the model.
    EXPECT_EQ(UserString(u"UserInfo", u"UserName"), u"(missing)");

    // Model class 0x0800 (2048) keeps finding a value an older version left
    // in "NonDev".
    ASSERT_TRUE(SetPrinterDataString(model_.printer(), u"NonDev", u"MailNotify", u"On"));
    auto reader = Fresh();
    reader->Load(model_.printer(), kSourcePrintingDefaults);
    EXPECT_EQ(Get(*reader, "MailNotify"), "On");

    std::string other = kModel;
    // The replacement has the same length, six characters. If the model text no longer held
    // "0x0803", find would return npos and replace would throw std::out_of_range.
    other.replace(other.find("0x0803"), 6, "0x0903");
    model_.Redescribe(other, 0);
    // The planted "On" is still in "NonDev", but 0x0903 lies outside the class, so the default
    // "Off" comes back.
    auto elsewhere = Fresh();
    elsewhere->Load(model_.printer(), kSourcePrintingDefaults);
    EXPECT_EQ(Get(*elsewhere, "MailNotify"), "Off");
}

TEST_F(StoresTest, TemporaryValuesNeverOutliveTheirSettingsObject) {
    auto settings = Fresh();
    settings->SetOption(nullptr, 0, "Scratch", "3");
    // Goes through the source numbers 0 to 8, so that none of these saves may leave the value
    // behind. The next object must show the default 9 and not 3.
    for (LONG source = 0; source <= 8; ++source) settings->Save(model_.printer(), source);
    auto next = Fresh();
    next->Load(model_.printer(), kSourcePrintingPreferences);
    EXPECT_EQ(Get(*next, "Scratch"), "9");
}

TEST_F(StoresTest, ScrambledFeaturesAreStoredEncodedAndTheirDefaultsSurvive) {
    auto settings = Fresh();
    settings->Load(model_.printer(), kSourcePrintingDefaults);
    // Nothing stored yet: the default, not the default taken for a
    // scrambled text.
    EXPECT_EQ(Get(*settings, "Passcode"), "none");
    settings->SetOption(nullptr, 0, "Passcode", "1234");
    settings->Save(model_.printer(), kSourcePrintingDefaults);
    const std::u16string stored = PrinterString(u"NonDev", u"Passcode");
    EXPECT_NE(stored, u"1234");
    // Decoding the stored text must give the passcode back, so the inequality above cannot be met
    // by a damaged or missing value.
    EXPECT_EQ(DecodeSecuredValue(WideToUtf8(stored)), "1234");
    auto reader = Fresh();
    reader->Load(model_.printer(), kSourcePrintingDefaults);
    EXPECT_EQ(Get(*reader, "Passcode"), "1234");
}

// ---- the document-property file -------------------------------------------------------

class DocPropTest : public StoresTest {
  protected:
    void SetUp() override {
        settings_ = Fresh();
        // Zero-filled, so the block holds no option values until SetOption writes them.
        block_.assign(kPrivateDevmodeHeaderSize + settings_->GetStore(0)->GetDataSize(), 0);
        const DWORD size = static_cast<DWORD>(block_.size());
        std::memcpy(block_.data(), &size, 4);
        settings_->SetDevmode(block_.data());
        // A name the sheets make for an application's document.
        file_ = GetUserTempFolder() + u"zq5D.tmp";
        // The file's name is kept in the DEVMODE block, so SetDevmode has to run first. Load and
        // Save for an application's document then find the file through this option.
        ASSERT_EQ(settings_->SetOption(nullptr, 0, "DocPropFileName", WideToUtf8(file_).c_str()),
                  S_OK);
    }
    // Turns a Windows-style path into the host's path, which the standard streams, std::filesystem
    // and stat need.
    std::string Host(const std::string& path) const { return PfHostPath(Utf8ToWide(path)); }
    std::string Host(const std::u16string& path) const { return PfHostPath(path); }
    std::string FileText() const { return TextOf(Host(file_)); }
    // A file that cannot be opened gives an empty string, so a comparison with expected content
    // also fails when the file has gone.
    static std::string TextOf(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads the raw value through the profile functions without decoding it, so the tests see the
    // hexadecimal text as it stands in the file. The buffer holds at most 255 characters and the
    // terminator.
    std::u16string Key(const std::u16string& key) {
        char16_t buffer[256] = {};
        GetPrivateProfileStringW(u"NonDev", key.c_str(), u"(missing)", buffer, 256, file_.c_str());
        return buffer;
    }

    std::unique_ptr<CPrinterDriverSettings> settings_;
    // Shared by settings_ and the readers the tests make. A reader given this block finds the file
    // name that settings_ wrote into it.
    std::vector<BYTE> block_;
    std::u16string file_;
};

TEST_F(DocPropTest, KeysAndValuesAreHexadecimalUtf16AndByteArraysKeepTheirText) {
    settings_->SetOption(nullptr, 0, "Duplex", "Long");
    settings_->SetOption(nullptr, 0, "SpecialPagesSummary", "01ff0000");
    settings_->Save(model_.printer(), kSourceApplicationDocument);
    // The key is "Duplex" with four hexadecimal digits for each UTF-16 unit: 0044 is D, 0075 is u.
    // Spelling it out checks the format without relying on WideToHexText.
    EXPECT_EQ(Key(u"004400750070006c00650078"), WideToHexText(u"Long"));
    // A byte array is hexadecimal text already, so only its key is converted. Converting the value
    // as well would encode it twice.
    EXPECT_EQ(Key(WideToHexText(u"SpecialPagesSummary")), u"01ff0000");
    // One save, one file, readable by its user only.
    struct stat st {};
    ASSERT_EQ(::stat(Host(file_).c_str(), &st), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No entry may start with the file's name and a further dot, so the save leaves no such extra
    // file beside the real one. The last dot keeps zq5D.tmp itself from matching, and rfind from
    // position 0 tests the start of the name only.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(Host(file_)).parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("zq5D.tmp.", 0), std::string::npos)
            << entry.path();

    auto reader = Fresh();
    reader->SetDevmode(block_.data());
    reader->Load(model_.printer(), kSourceApplicationDocument);
    EXPECT_EQ(Get(*reader, "Duplex"), "Long");
    EXPECT_EQ(Get(*reader, "SpecialPagesSummary"), "01ff0000");
}

TEST_F(DocPropTest, NoDataOrAnEmptyFileFallsBackToTheUsersValue) {
    // Three different values show where the result comes from: 6 is the user's, 4 is the printer's
    // and 1 is the default. With the preference at "True", the fallback has to give 6.
    ASSERT_TRUE(WritePrinterUserString(model_.printer(), u"NonDev", u"Staple", u"6"));
    ASSERT_TRUE(SetPrinterDataString(model_.printer(), u"NonDev", u"Staple", u"4"));
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "PrinterPreference", "True"), S_OK);
    struct Case {
        const char* name;
        std::string content;
    };
    // The last case has a filled "NonDev" section, but its only key is 0041, the letter A, so the
    // lookup of Staple finds nothing there.
    const Case cases[] = {
        {"NoData", "[NonDev]\r\n" + WideToUtf8(WideToHexText(u"Staple")) + "=NoData\r\n"},
        {"empty file", ""},
        {"key missing", "[NonDev]\r\n0041=0042\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of the statement, so the content is in
        // the file before Load reads it. Truncation removes the previous case's lines.
        std::ofstream(Host(file_), std::ios::binary | std::ios::trunc) << c.content;
        auto reader = Fresh();
        reader->SetDevmode(block_.data());
        reader->Load(model_.printer(), kSourceApplicationDocument);
        EXPECT_EQ(Get(*reader, "Staple"), "6");
    }
}

TEST_F(DocPropTest, AWriteKeepsTheFilesOtherLinesAndFailsWithoutAFolder) {
    std::ofstream(Host(file_), std::ios::binary) << "; a comment\r\n[Other]\r\nk=v\r\n";
    // Entries are section, key and value and are written as given. The caller has to convert them
    // to hexadecimal first, which is why 0041=0042 appears literally in the file.
    ASSERT_TRUE(WriteDocPropEntries(file_, {{u"NonDev", u"0041", u"0042"}}));
    const std::string text = FileText();
    EXPECT_NE(text.find("; a comment"), std::string::npos) << text;
    EXPECT_NE(text.find("k=v"), std::string::npos) << text;
    EXPECT_NE(text.find("0041=0042"), std::string::npos) << text;
    EXPECT_FALSE(WriteDocPropEntries(u"C:\\nofolder\\props.ini", {{u"NonDev", u"0041", u"1"}}));
    // A bare name is the profile functions' file in the Windows directory.
    ASSERT_TRUE(WriteDocPropEntries(u"bare.ini", {{u"NonDev", u"0041", u"0043"}}));
    char16_t value[16] = {};
    GetPrivateProfileStringW(u"NonDev", u"0041", u"", value, 16, u"bare.ini");
    EXPECT_TRUE(std::u16string(value) == u"0043");
    // The failed write must not have created the folder either.
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\nofolder")));
}

// The file's name comes with the DEVMODE an application hands in: any path
// but one of the driver's own temporary files is neither read nor written,
// whatever it is (another folder, a ".." step, a link of a proper name, a
// bare name); the settings-exchange escape's own name is one of them.
TEST_F(DocPropTest, OnlyTheDriversOwnTemporaryFilesAreReadOrWritten) {
    ASSERT_TRUE(WritePrinterUserString(model_.printer(), u"NonDev", u"Staple", u"6"));
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "PrinterPreference", "True"), S_OK);
    const std::u16string temp = GetUserTempFolder();
    // The planted content is well formed and would give Staple the value 9 if it were read. The
    // user's own value is 6, so the two outcomes cannot be confused.
    const std::string planted = "[NonDev]\r\n" + WideToUtf8(WideToHexText(u"Staple")) + "=" +
                                WideToUtf8(WideToHexText(u"9")) + "\r\n";
    std::filesystem::create_directories(Host("C:\\doc"));
    // The file has a name of the proper form, zq1.tmp, but lies in another folder, so the name
    // alone must not be enough.
    const std::string outside = Host("C:\\doc\\zq1.tmp");
    std::ofstream(outside, std::ios::binary) << planted;
    // This link and the hard link below have proper names in the proper folder, yet both lead to
    // the outside file.
    std::filesystem::create_symlink(outside, Host(temp + u"zq2.tmp"));
    std::filesystem::create_hard_link(outside, Host(temp + u"zq3.tmp"));
    std::ofstream(Host("C:\\Windows\\zq4.tmp"), std::ios::binary) << planted;

    for (const std::u16string& name :
         {std::u16string(u"C:\\doc\\zq1.tmp"), temp + u"..\\..\\..\\..\\..\\doc\\zq1.tmp",
          temp + u"zq2.tmp", temp + u"zq3.tmp", std::u16string(u"zq4.tmp")}) {
        SCOPED_TRACE(WideToUtf8(name));
        auto reader = Fresh();
        reader->SetDevmode(block_.data());
        // This overwrites the name in the shared block_, so each round sets its own and the part
        // after the loop sets the name again.
        ASSERT_EQ(reader->SetOption(nullptr, 0, "DocPropFileName", WideToUtf8(name).c_str()), S_OK);
        reader->Load(model_.printer(), kSourceApplicationDocument);
        EXPECT_EQ(Get(*reader, "Staple"), "6");  // the user's value, not the planted one
        // The second half checks writing: the save of 3 must leave both planted files as they
        // were, byte for byte.
        reader->SetOption(nullptr, 0, "Staple", "3");
        reader->Save(model_.printer(), kSourceApplicationDocument);
        EXPECT_EQ(TextOf(outside), planted);
        EXPECT_EQ(TextOf(Host("C:\\Windows\\zq4.tmp")), planted);
    }
    // The save must not have replaced the link with a regular file either, which the comparison of
    // the outside file would not show.
    EXPECT_TRUE(std::filesystem::is_symlink(Host(temp + u"zq2.tmp")));

    // The escape's file is the driver's own.
    const std::u16string escape = temp + u"ddm1C.tmp";
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "DocPropFileName", WideToUtf8(escape).c_str()),
              S_OK);
    settings_->SetOption(nullptr, 0, "Staple", "5");
    settings_->Save(model_.printer(), kSourceApplicationDocument);
    auto reader = Fresh();
    reader->SetDevmode(block_.data());
    reader->Load(model_.printer(), kSourceApplicationDocument);
    // The user's value is still 6, so 5 can only have come through the escape's file.
    EXPECT_EQ(Get(*reader, "Staple"), "5");
}

// ---- scrambled binary values -------------------------------------------------------------

TEST_F(StoresTest, ScrambledBlobsAreReadOnlyAtTheirExactSize) {
    CPreservation store;
    store.SetPrinterHandle(model_.printer());
    const BYTE data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(store.WriteScrambledPrinterBlob(u"S", u"Blob", data, 4));
    // A size of zero is refused even though the data pointer is valid.
    EXPECT_FALSE(store.WriteScrambledPrinterBlob(u"S", u"Empty", data, 0));
    std::vector<BYTE> raw;
    ASSERT_TRUE(GetPrinterDataBinary(model_.printer(), u"S", u"Blob", raw));
    // The stored bytes differ from the input: the first one is the data byte 1 combined with the
    // key by exclusive or.
    EXPECT_EQ(raw[0], 1 ^ kPackageScrambleKey);
    BYTE out[8] = {};
    // One byte less and one byte more than the four stored. Both must fail, so a shorter request
    // is not answered with a part of the value. The buffer has room for eight bytes, more than
    // either size.
    for (DWORD size : {3u, 5u}) {
        // The call gets its own copy, so the failure message shows the size that was asked for
        // even if the call changes its argument.
        DWORD s = size;
        EXPECT_FALSE(store.ReadScrambledPrinterBlob(u"S", u"Blob", s, out)) << size;
    }
    DWORD size = 4;
    ASSERT_TRUE(store.ReadScrambledPrinterBlob(u"S", u"Blob", size, out));
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(data, data + 4));
}

}  // namespace
