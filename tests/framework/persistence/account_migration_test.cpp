// The printer driver settings store: its package, the account information
// that other components read, and the carrying of values from the layout of
// an older description into the current one.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/account_info.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/printer_user_registry.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;
using persisttest::PrinterModel;

// AccountMode defaults to Administrator and SpecifyJobOwnerName_Admin to LoginName, and the
// expected mode and flags below count on both. The first "*DefaultOption: PCL" must stay the one
// of PDLKind, because a later test finds it by text and replaces it.
const char kAccountModel[] = R"(*Feature: PDLKind
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: PCL
    *Option: PS
    *Option: PCL
}
*Feature: AccountMode
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Administrator
    *Option: Administrator
    *Option: User
}
*Feature: AccountPopup_Admin
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: HideAccountID_Admin
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: SpecifyJobOwnerName_Admin
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: LoginName
    *Option: LoginName
    *Option: EnterName
}
*Feature: JobOwnerName_Admin
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(32)
    *DefaultOption: none
}
*Feature: JobOwnerNamePassword_Admin
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(16)
    *Security: Encrypt
    *DefaultOption: none
}
*Feature: Finisher
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 0
}
)";

// Turns a failed call and a null text into "(fails)", so a comparison reports a readable
// difference instead of building a string from a null pointer.
std::string Get(CPrinterDriverSettings& settings, const char* keyword) {
    const char* text = nullptr;
    if (settings.GetOption(nullptr, 0, keyword, &text) != S_OK || text == nullptr) return "(fails)";
    return text;
}

class AccountTest : public ::testing::Test {
  protected:
    // Gives a new settings object over the same printer, so a value set on one object can reach
    // another only by way of what was stored.
    std::unique_ptr<CPrinterDriverSettings> Fresh() {
        return std::make_unique<CPrinterDriverSettings>(model_.description(), model_.printer(),
                                                        nullptr);
    }
    std::vector<std::u16string> AccountInfo() {
        std::vector<std::u16string> list;
        GetPrinterDataMultiString(model_.printer(), u"", u"OEMJobAccountInfo", list);
        return list;
    }
    DWORD AccountMode() {
        // Starts at 99, neither of the two modes, so a read that leaves it untouched is not taken
        // for mode 0.
        DWORD mode = 99;
        GetPrinterDataDword(model_.printer(), u"", u"OEMJobAccountMode", mode);
        return mode;
    }

    PrinterModel model_{kAccountModel};
};

TEST_F(AccountTest, SavingThePrinterPropertiesWritesTheAccountInformation) {
    auto settings = Fresh();
    settings->Load(model_.printer(), kSourcePrinterProperties);
    settings->SetOption(nullptr, 0, "AccountPopup_Admin", "On");
    settings->SetOption(nullptr, 0, "HideAccountID_Admin", "True");
    // The name holds an equals sign on purpose: it is written unescaped as "UserId=a=b", so a
    // reader has to split an entry at its first "=" only.
    settings->SetOption(nullptr, 0, "JobOwnerName_Admin", "a=b");
    settings->SetOption(nullptr, 0, "JobOwnerNamePassword_Admin", "pw");
    settings->Save(model_.printer(), kSourcePrinterProperties);
    EXPECT_EQ(AccountMode(), 0u);
    const std::vector<std::u16string> info = AccountInfo();
    ASSERT_EQ(info.size(), 2u);
    // 18 is 16 + 2, one bit for each of the two features switched on above. The job owner setting
    // stays at LoginName and adds nothing.
    EXPECT_EQ(info[0], u"Flags=18");
    EXPECT_EQ(info[1], u"UserId=a=b");
    // The password is the user's own: not in the printer's data, which every
    // user of the printer reads, not even in its stored form.
    for (const std::u16string& item : info) EXPECT_EQ(item.find(u"Password"), std::u16string::npos);

    // The package carries every value into the next process's settings.
    auto reader = Fresh();
    reader->Load(model_.printer(), kSourcePrinterProperties);
    EXPECT_EQ(Get(*reader, "AccountPopup_Admin"), "On");
    EXPECT_EQ(Get(*reader, "JobOwnerName_Admin"), "a=b");
    EXPECT_EQ(Get(*reader, "JobOwnerNamePassword_Admin"), "pw");
    EXPECT_EQ(Get(*reader, "AccountMode"), "Administrator");
}

TEST_F(AccountTest, SavingPerUserWritesNothing) {
    auto settings = Fresh();
    settings->SetOption(nullptr, 0, "Finisher", "3");
    // The three sources are saved one after another and checked once at the end, since a write by
    // any of them would leave the mode or the package behind. The same call with
    // kSourcePrinterProperties writes both.
    for (LONG source : {kSourcePrintingPreferences, kSourceApplicationDocument, kSourcePrintTime})
        settings->Save(model_.printer(), source);
    EXPECT_TRUE(model_.PrinterValue(u"OEMJobAccountMode").empty());
    std::vector<BYTE> package;
    EXPECT_FALSE(GetPrinterDataBinary(model_.printer(), u"DriverSettings",
                                      u"PackageData_DriverSettings_Ex", package));
}

TEST(DevicePortal, ParsesTheAccountInformation) {
    PrinterModel model(kAccountModel);
    HANDLE printer = model.printer();
    struct Case {
        const char* name;
        DWORD mode;
        std::vector<std::u16string> info;
        std::map<std::u16string, std::u16string> expected;
    };
    // Flags 5 is 4 + 1, which gives EnterName and the display of previous settings; the other flag
    // keys are listed with their off values because their bits are clear. The entry without "="
    // and the one with an unknown key must not make the parse fail.
    const Case cases[] = {
        {"user mode, flags 5",
         1,
         {u"Flags=5", u"UserId=a=b", u"NoEquals", u"Unknown=1"},
         {{u"AccountMode", u"User"},
          {u"SpecifyJobOwnerName_Admin", u"EnterName"},
          {u"AccountPopup_Admin", u"Off"},
          {u"DisplayPreviousAccountSettings_Admin", u"True"},
          {u"HideJobOwnerName_Admin", u"False"},
          {u"HideAccountID_Admin", u"False"},
          {u"JobOwnerName_Admin", u"a=b"}}},
        // Any mode but 1 is the administrator's; no "Flags=" leaves the
        // flag keys as they were.
        {"mode 7, no flags",
         7,
         {u"ChargeUserId=c"},
         {{u"AccountMode", u"Administrator"},
          {u"SpecifyJobOwnerName_Admin", u"(unset)"},
          {u"BillingID_Admin", u"c"}}},
    };
    // The cases share one printer. Each replaces the mode and the whole list, so no "Flags=" entry
    // of the first case is left for the second, and each parses into a new portal, so no key is
    // left over either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetPrinterDataDword(printer, u"", u"OEMJobAccountMode", c.mode));
        ASSERT_TRUE(SetPrinterDataMultiString(printer, u"", u"OEMJobAccountInfo", c.info));
        CDevicePortal portal;
        EXPECT_TRUE(portal.ParseAccountInfo(printer));
        for (const auto& [key, value] : c.expected) {
            // GetValue is expected to leave its output alone for a key without a value, so this
            // text survives and can be compared with the "(unset)" of the table. That is why its
            // result is not looked at.
            std::u16string got = u"(unset)";
            portal.GetValue(key, got);
            EXPECT_EQ(WideToUtf8(got), WideToUtf8(value)) << WideToUtf8(key);
        }
    }
    CDevicePortal portal;
    // The portal takes account keys only: Finisher is a feature of the model but no part of the
    // account information, so setting it is refused.
    EXPECT_FALSE(portal.SetValue(u"Finisher", u"1"));
    EXPECT_TRUE(portal.SetValue(u"AccountMode", u"User"));
    ASSERT_TRUE(portal.FormatAccountInfo(printer));
    // The last case left mode 7 in the printer's data, so reading 1 here shows that
    // FormatAccountInfo wrote the mode, with "User" turned into its number.
    DWORD mode = 0;
    ASSERT_TRUE(GetPrinterDataDword(printer, u"", u"OEMJobAccountMode", mode));
    EXPECT_EQ(mode, 1u);
}

TEST(AccountPdl, WithPostScriptTheAccountKeysComeFromTheAccountInformation) {
    std::string text = kAccountModel;
    // 19 is the length of the text searched for, so exactly the default of PDLKind is exchanged
    // and the rest of the model stays as it is.
    text.replace(text.find("*DefaultOption: PCL"), 19, "*DefaultOption: PS");
    PrinterModel model(text);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        settings.Load(model.printer(), kSourcePrinterProperties);
        settings.SetOption(nullptr, 0, "AccountPopup_Admin", "On");
        settings.SetOption(nullptr, 0, "Finisher", "4");
        settings.Save(model.printer(), kSourcePrinterProperties);
    }
    // Another component changes the account information only.
    ASSERT_TRUE(
        SetPrinterDataMultiString(model.printer(), u"", u"OEMJobAccountInfo", {u"Flags=0"}));
    CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
    settings.Load(model.printer(), kSourcePrinterProperties);
    EXPECT_EQ(Get(settings, "Finisher"), "4");  // merged from the package
    // The store holds no loaded value for the account key although the package was saved with
    // "On". The answer below is therefore not the package's: Flags=0 reads as "Off".
    EXPECT_EQ(settings.QueryStore(1, "AccountPopup_Admin"), kValueNotLoaded);
    EXPECT_EQ(Get(settings, "AccountPopup_Admin"), "Off");
}

// ---- migration -------------------------------------------------------------------------

const char kOldModel[] = R"(*Feature: Finisher
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 0
}
*Feature: Retired
{
    *OEMDataType: PRINTERDATA
    *DataType: DWORD
    *DefaultOption: 0
}
*Feature: Secret
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(8)
    *Security: Encrypt
    *DefaultOption: none
}
*Feature: Tray
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: WORD
    *DefaultOption: 1
}
)";

// Retired is gone, Added is new, and the order of the others changed.
const char kNewModel[] = R"(*Feature: Added
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 42
}
*Feature: Secret
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(8)
    *Security: Encrypt
    *DefaultOption: none
}
*Feature: Finisher
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 0
}
*Feature: Tray
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: BYTE
    *DefaultOption: 1
}
*Feature: Bin
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: WORD
    *DefaultOption: 7
}
)";

// Saves values under the old description, exchanges the description while the printer's data
// stays, and lets Load do the carrying. The test calls no Save after Redescribe, so whatever is
// found in the new form afterwards was written by the migration itself.
TEST(Migration, ANewDescriptionCarriesTheOldValuesAndDropsTheRetiredOnes) {
    // The number identifies the layout. It differs from the one given to Redescribe below, and the
    // per-user copy is later checked for the new one.
    PrinterModel model(kOldModel, 0x1111);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        settings.Load(model.printer(), kSourcePrinterProperties);
        settings.SetOption(nullptr, 0, "Finisher", "5");
        settings.SetOption(nullptr, 0, "Retired", "9");
        settings.SetOption(nullptr, 0, "Secret", "s3");
        settings.SetOption(nullptr, 0, "Tray", "3");
        settings.Save(model.printer(), kSourcePrinterProperties);
    }
    // Values of a format before the current one, to be deleted.
    const BYTE old[2] = {1, 2};
    // The content of these old values does not matter, two bytes will do: the test asks only
    // whether they are gone after the load.
    ASSERT_TRUE(SetPrinterDataBinary(model.printer(), u"DriverSettings",
                                     u"PackageData_DriverSettings", old, 2));
    ASSERT_TRUE(
        SetPrinterDataBinary(model.printer(), u"", u"FeatureDataCache_PrinterData", old, 2));
    ASSERT_TRUE(SetPrinterDataMultiString(model.printer(), u"",
                                          u"DriverSettingsFeatureKeywordCache", {u"x"}));

    model.Redescribe(kNewModel, 0x2222);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        settings.Load(model.printer(), kSourcePrinterProperties);
        // Finisher is the first feature of the old model and the third of the new one, so its
        // value has to be matched by keyword; taking it by position would give it to Added.
        EXPECT_EQ(Get(settings, "Finisher"), "5");
        EXPECT_EQ(Get(settings, "Secret"), "s3");
        // Added has no old value to carry and so keeps its default of 42, as Bin below keeps its
        // 7.
        EXPECT_EQ(Get(settings, "Added"), "42");
        EXPECT_EQ(Get(settings, "Tray"), "3");  // WORD to BYTE, same value
        EXPECT_EQ(Get(settings, "Bin"), "7");
    }
    EXPECT_TRUE(model.PrinterValue(u"FeatureDataCache_PrinterData").empty());
    std::vector<BYTE> bytes;
    EXPECT_FALSE(GetPrinterDataBinary(model.printer(), u"DriverSettings",
                                      u"PackageData_DriverSettings", bytes));
    std::vector<std::u16string> list;
    EXPECT_FALSE(GetPrinterDataMultiString(model.printer(), u"",
                                           u"DriverSettingsFeatureKeywordCache", list));
    // The new keyword cache names the new layout, scrambled.
    ASSERT_TRUE(GetPrinterDataMultiString(model.printer(), u"",
                                          u"DriverSettingsFeatureKeywordCache_Ex", list));
    // Three entries for five features: Added, Secret and Finisher are PRINTERDATA, while Tray and
    // Bin are EXTERNAL_PRINTERDATA and are not named in this cache. The entries follow the order
    // of the new description, hence Added first.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(DecodeSecuredValue(WideToUtf8(list[0])), "Added");

    // The per-user copy of the device options was carried too, and now
    // names the new layout.
    std::vector<BYTE> userId;
    ASSERT_TRUE(ReadPrinterUserBlob(model.printer(), u"DriverSettings\\DeviceOptions",
                                    u"FeatureDataCache_ID", userId));
    // The layout number 0x2222 as a DWORD, low byte first.
    EXPECT_EQ(userId, (std::vector<BYTE>{0x22, 0x22, 0, 0}));

    // The carried values were saved: a later process reads them directly.
    CPrinterDriverSettings again(model.description(), model.printer(), nullptr);
    again.Load(model.printer(), kSourcePrinterProperties);
    EXPECT_EQ(Get(again, "Finisher"), "5");
    EXPECT_EQ(Get(again, "Tray"), "3");
}

TEST(Migration, AKeywordCacheThatDoesNotMatchItsLayoutCapturesNothing) {
    PrinterModel model(kOldModel, 0x1111);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        settings.Load(model.printer(), kSourcePrinterProperties);
        settings.SetOption(nullptr, 0, "Finisher", "5");
        settings.Save(model.printer(), kSourcePrinterProperties);
    }
    // The stored layout has three PRINTERDATA features, Finisher, Retired and Secret, but the
    // cache now names one. The name is right for the first of them, yet with differing counts no
    // keyword can be relied on to belong to its row, so nothing is carried and Finisher shows its
    // default 0 instead of 5.
    ASSERT_TRUE(SetPrinterDataMultiString(model.printer(), u"",
                                          u"DriverSettingsFeatureKeywordCache_Ex",
                                          {Utf8ToWide(EncodeSecuredValue("Finisher"))}));
    model.Redescribe(kNewModel, 0x2222);
    CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
    settings.Load(model.printer(), kSourcePrinterProperties);
    EXPECT_EQ(Get(settings, "Finisher"), "0");
}

TEST(Migration, OlderRowFormLayoutsAreRead) {
    PrinterModel model(kNewModel);
    CPreservation_PrinterData_PS store;
    store.InitLayout(model.description(), model.printer(), StorageKindTable()[1].words, false);
    // Two rows of 32 bytes: Finisher WORD at 0, Secret STR(4) scrambled at 2.
    std::vector<BYTE> rows(64, 0);
    // Writes a DWORD into the rows at a byte offset, low byte first.
    auto put = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) rows[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    // Within a row, offset 12 holds the type, 16 the size of one element, 20 the number of
    // elements and 24 the place in the data. Finisher thus takes 2 * 1 bytes at 0, and Secret 2 *
    // 4 bytes at 2.
    put(12, kTypeWord), put(16, 2), put(20, 1), put(24, 0);
    put(32 + 12, kTypeStr), put(32 + 16, 2), put(32 + 20, 4), put(32 + 24, 2);
    // Byte 29 of a row marks the value as scrambled; it stays 0 for Finisher.
    rows[32 + 29] = 1;
    const std::vector<std::u16string> keywords = {Utf8ToWide(EncodeSecuredValue("Finisher")),
                                                  Utf8ToWide(EncodeSecuredValue("Secret"))};
    ASSERT_TRUE(store.BuildForeignLayout(model.description(), keywords, rows.data(), 64));
    // The size is where the last value ends: Secret starts at 2 and takes 8 bytes.
    EXPECT_EQ(store.GetForeignDataSize(), 10u);
    // Laid out as the rows say: Finisher is 6 in the first two bytes, and the four two-byte
    // elements of Secret follow. CaptureForeignValues is given no length, so the buffer must have
    // all the bytes that GetForeignDataSize reports.
    BYTE old[10] = {6, 0, 'a', 0, 'b', 0, 0, 0, 0, 0};
    store.CaptureForeignValues(old);
    ASSERT_TRUE(store.HasCapturedValues());
    // Rows that cannot be read soundly are refused: a size that the type
    // does not have, or a keyword count that differs.
    put(16, 3);
    ASSERT_TRUE(store.BuildForeignLayout(model.description(), keywords, rows.data(), 64));
    // An unreadable row does not fail the whole layout. Secret's row is intact and still ends at 2
    // + 8, so the size stays 10.
    EXPECT_EQ(store.GetForeignDataSize(), 10u);
    // 64 bytes are two rows, but one keyword is given. Here the whole layout is refused, because
    // the names can no longer be assigned to the rows.
    EXPECT_FALSE(store.BuildForeignLayout(model.description(), {keywords[0]}, rows.data(), 64));
}

}  // namespace
