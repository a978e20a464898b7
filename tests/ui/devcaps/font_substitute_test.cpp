// The TrueType font substitution table of both core drivers: the font
// lists, the choices, and the Unidrv table's stored form.

#include "ui/devcaps/font_substitute.h"

#include <gtest/gtest.h>

#include <memory>

#include "devcaps_test_support.h"
#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/machine.h"

namespace {

using namespace Zqpf;

// Fakes everything the substitution code reads: two machine settings for the installed and the
// printer's fonts, and a device model with one display text and three device fonts. Make builds
// the object under test over them, so a test changes settings or model fonts before calling it.
class FontSubstituteTest : public dctest::PrinterFixture {
  protected:
    // Entries are parted by semicolons and fields by bars: family, face and, where present, a kind
    // such as "opentype". Arial|Arial is listed twice, so a list that kept duplicates would show
    // it.
    FontSubstituteTest() {
        PfSetMachineSetting(u"TrueTypeFonts",
                            u"Arial|Arial;Arial|Arial Bold;Times|Times;Arial|Arial;Mono|Mono");
        PfSetMachineSetting(u"PrinterDeviceFonts",
                            u"Courier|Courier;Helvetica|Helvetica Narrow;Pro|Pro OT|opentype");
        dataMgr_.SetDeviceModelMgr(&model_);
        model_.featureDisplay["DontSubstiture"] = u"Send as outline";
        // The second field is the shown name, which the choice lists and the in-memory table use;
        // the last names the TrueType fonts this device font is a default for. "Missing" is not
        // among the installed fonts.
        model_.deviceFonts = {{"Courier12", u"Courier", "Courier12", {"Mono", "Missing"}},
                              {"LinePrinter", u"Line Printer", "", {"Times"}},
                              {"Sans", u"Sans", "Sans.xfm", {"Arial", "Times"}}};
    }

    // The plug-in type stays in model_ for later calls: null leaves it as it is and does not clear
    // it. The caller owns the object, which works on the fixture's data manager and printer.
    std::unique_ptr<CFontSubstitute> Make(const char* pluginType) {
        if (pluginType != nullptr) model_.values["PluginType"] = pluginType;
        return std::unique_ptr<CFontSubstitute>(CFontSubstitute::Create(&dataMgr_, printer_));
    }

    // The result of the read is not checked, so a value that was never written comes back as an
    // empty vector. A saved empty table is two zero bytes, so the two cases can be told apart.
    std::vector<BYTE> Stored() {
        std::vector<BYTE> bytes;
        GetPrinterDataBinary(printer_, u"", kFontSubTable, bytes);
        return bytes;
    }

    CDataMgr dataMgr_;
};

TEST_F(FontSubstituteTest, KindAndFontListsFollowThePluginType) {
    auto uni = Make(nullptr);
    ASSERT_NE(dynamic_cast<CFontSubstituteUni*>(uni.get()), nullptr);
    FontNameList fonts;
    ASSERT_EQ(uni->GetTrueTypeFonts(fonts), S_OK);
    // Faces of every TrueType family, sorted, each once.
    EXPECT_EQ(fonts, (FontNameList{u"Arial", u"Arial Bold", u"Mono", u"Times"}));
    FontNameList choices;
    EXPECT_EQ(uni->GetDeviceFontChoices(choices), S_OK);
    EXPECT_EQ(choices, (FontNameList{u"Send as outline", u"Courier", u"Line Printer", u"Sans"}));

    auto other = Make("Unidrv");
    EXPECT_NE(dynamic_cast<CFontSubstituteUni*>(other.get()), nullptr);

    auto ps = Make("PScript");
    ASSERT_NE(dynamic_cast<CFontSubstitutePS*>(ps.get()), nullptr);
    // Emptied by hand here, whereas choices goes into its second call still holding the Unidrv
    // list and must come back with the PostScript one alone.
    fonts.clear();
    ASSERT_EQ(ps->GetTrueTypeFonts(fonts), S_OK);
    EXPECT_EQ(fonts, (FontNameList{u"Arial", u"Mono", u"Times"}));
    EXPECT_EQ(ps->GetDeviceFontChoices(choices), S_OK);
    // The printer's device fonts, without the OpenType ones.
    EXPECT_EQ(choices, (FontNameList{u"Send as outline", u"Courier", u"Helvetica Narrow"}));
}

TEST_F(FontSubstituteTest, NoTrueTypeFontsIsAFailure) {
    PfSetMachineSetting(u"TrueTypeFonts", u"|");
    auto uni = Make(nullptr);
    // The entry put in beforehand shows that a failed call leaves the caller's list as it was.
    FontNameList fonts{u"kept"};
    EXPECT_EQ(uni->GetTrueTypeFonts(fonts), E_FAIL);
    EXPECT_EQ(fonts, FontNameList{u"kept"});
}

TEST_F(FontSubstituteTest, UnidrvTableIsStoredWithXfmNames) {
    auto uni = Make(nullptr);
    ASSERT_EQ(uni->SetSubstitute(u"Arial", u"Courier"), S_OK);
    uni->Save();
    // "Arial" and its terminator (12 bytes), "Courier12" and its terminator
    // (20 bytes), the final empty text (2 bytes).
    const std::vector<BYTE> bytes = Stored();
    EXPECT_EQ(bytes.size(), 34u);
    // The byte count is stored as a value of its own beside the table and has to agree with it.
    DWORD size = 0;
    ASSERT_TRUE(GetPrinterDataDword(printer_, u"", kFontSubTableSize, size));
    EXPECT_EQ(size, 34u);
    // Decoding yields the names as stored, "Courier12", not the shown name "Courier" that was set.
    EXPECT_EQ(CFontSubstituteUni::DecodeTable(bytes),
              (std::vector<std::pair<std::u16string, std::u16string>>{{u"Arial", u"Courier12"}}));

    std::u16string device;
    // A font without an entry is no error: the answer is the "no substitute" text.
    EXPECT_EQ(uni->GetSubstitute(u"Times", device), S_OK);
    EXPECT_EQ(device, u"Send as outline");
    // The "no substitute" choice removes the entry.
    uni->SetSubstitute(u"Arial", u"Send as outline");
    uni->Save();
    // An empty table is still written, as the final empty text alone: one two-byte terminator.
    EXPECT_EQ(Stored(), (std::vector<BYTE>{0, 0}));
}

TEST_F(FontSubstituteTest, LoadKeepsEntriesAndReadsOnlyWholePairs) {
    FontSubstitutionMap xfm = {
        {u"Arial", u"Sans.xfm"}, {u"Mono", u"Gone.xfm"}, {u"Times", u"Courier12"}};
    // The six bytes cut off below are the final empty text, the terminator of "Courier12" and its
    // "2", two bytes each. "Times" is then left with an unterminated device name, so its pair is
    // dropped.
    std::vector<BYTE> bytes = CFontSubstituteUni::EncodeTable(xfm);
    // Cut inside the last pair's device name, terminators lost.
    bytes.resize(bytes.size() - 6);
    ASSERT_TRUE(SetPrinterDataBinaryVector(printer_, u"", kFontSubTable, bytes));

    auto uni = Make(nullptr);
    uni->SetSubstitute(u"Arial", u"Line Printer");
    uni->Load();
    FontSubstitutionMap table;
    uni->GetTable(table);
    // The entry set before Load wins over the stored "Sans.xfm". "Gone.xfm" matches no device
    // font, so "Mono" stays in the table with an empty name.
    EXPECT_EQ(table, (FontSubstitutionMap{{u"Arial", u"Line Printer"}, {u"Mono", u""}}));

    // Odd sizes and an empty value never read past the bytes.
    for (std::vector<BYTE> damaged : {std::vector<BYTE>{0x41}, std::vector<BYTE>{0x41, 0, 0x42}}) {
        // One byte is less than a UTF-16 unit; three bytes hold an "A" without terminator and half
        // a unit.
        EXPECT_TRUE(CFontSubstituteUni::DecodeTable(damaged).empty());
    }
}

TEST_F(FontSubstituteTest, DefaultsTakeOnlyInstalledTrueTypeFonts) {
    auto uni = Make(nullptr);
    uni->SetDefaults();
    FontSubstitutionMap table;
    uni->GetTable(table);
    // "Times" is replaced by the later device font.
    EXPECT_EQ(table, (FontSubstitutionMap{
                         {u"Arial", u"Sans"}, {u"Mono", u"Courier"}, {u"Times", u"Sans"}}));
    // No Save was called: SetDefaults stores the table itself.
    EXPECT_FALSE(Stored().empty());

    // After a defaults run, Load keeps the default entries it shares.
    FontSubstitutionMap other = {{u"Arial", u"Courier12"}, {u"Zed", u"Courier12"}};
    ASSERT_TRUE(SetPrinterDataBinaryVector(printer_, u"", kFontSubTable,
                                           CFontSubstituteUni::EncodeTable(other)));
    uni->Load();
    uni->GetTable(table);
    EXPECT_EQ(table[u"Arial"], u"Sans");
    // "Zed" is not an installed font, yet Load takes it over and turns the stored name into the
    // shown one.
    EXPECT_EQ(table[u"Zed"], u"Courier");
}

TEST_F(FontSubstituteTest, DefaultsWithNoneInstalledWriteNothing) {
    model_.deviceFonts = {{"Courier12", u"Courier", "Courier12", {"Missing"}}};
    auto uni = Make(nullptr);
    uni->SetDefaults();
    FontSubstitutionMap table{{u"x", u"y"}};
    uni->GetTable(table);
    EXPECT_TRUE(table.empty());
    // With no default found nothing is written at all, unlike Save, which writes an empty table.
    EXPECT_TRUE(Stored().empty());
}

TEST_F(FontSubstituteTest, SetTableTakesTheEntries) {
    auto uni = Make(nullptr);
    FontSubstitutionMap given{{u"Arial", u"Sans"}};
    uni->SetTable(given);
    // SetTable empties the caller's map, so a caller that still needs the entries must copy them
    // first.
    EXPECT_TRUE(given.empty());
    std::u16string device;
    uni->GetSubstitute(u"Arial", device);
    EXPECT_EQ(device, u"Sans");
}

TEST_F(FontSubstituteTest, PostScriptTableIsTheCoreDriversAndSaveCommitsAPrinterProperty) {
    auto ps = Make("PScript");
    EXPECT_EQ(ps->SetSubstitute(u"Arial", u"Courier"), S_OK);
    // The core driver's table changes at once, without Save, and holds the shown name.
    EXPECT_EQ(model_.coreTable[u"Arial"], u"Courier");
    std::u16string device = u"stale";
    EXPECT_EQ(ps->GetSubstitute(u"Times", device), S_OK);
    // Here a font without an entry gives an empty text, not the "no substitute" text of the Unidrv
    // table.
    EXPECT_TRUE(device.empty());
    ps->SetSubstitute(u"Arial", u"Send as outline");
    EXPECT_TRUE(model_.coreTable.empty());

    model_.featureOrder = {"Quality", "Memory", "Tray"};
    model_.printerProperty = {{"Quality", 1}, {"Memory", 2}, {"Tray", 2}};
    model_.featureAttributes["Memory/*PPDKeywordMap:"] = {"InstalledMemory"};
    model_.featureAttributes["Tray/*PPDKeywordMap:"] = {"OptionalTray"};
    model_.values["Memory"] = "M64";
    model_.setCalls.clear();
    ps->Save();
    // "Quality" has another property value, and of the two features with value 2 only "Memory" is
    // set. It gets its current option "M64" again, so the commit changes no setting.
    EXPECT_EQ(model_.setCalls, std::vector<std::string>{"Memory"});
    EXPECT_EQ(model_.values["Memory"], "M64");
}

}  // namespace
