// The per-user device settings store: a printer-wide and a per-user copy of
// the package, the newer one winning on load, the printer copy written only
// where the situation and the user's rights allow, and tray renumbering.

#include "framework/persistence/user_device_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/printer_user_registry.h"
#include "persistence_test_support.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;
using persisttest::PrinterModel;

// All features here belong to the per-user device settings store. Tray is saved in the package
// under DriverSettings\\DeviceOptions, while DEVICE_COMMUNICATION sends Community to a package in
// a section of its own. The last two features serve the tray renumbering test.
const char kModel[] = R"(*ModelID: 0x0801
*Feature: Tray
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Community
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *FeatureProperty: DEVICE_COMMUNICATION
    *DataType: STR(16)
    *Security: Encrypt
    *DefaultOption: public
}
*Feature: TrayComposition
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: STR(16)
    *DefaultOption: Standard
}
*Feature: PaperSize_Tray3
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: STR(16)
    *DefaultOption: A4
}
)";

// Both copies use this section name, the printer-wide one in the printer's data and the per-user
// one in the user's key, so the tests read the same value names from two places.
const std::u16string kOptions = u"DriverSettings\\DeviceOptions";

std::string Get(CPrinterDriverSettings& settings, const char* keyword) {
    const char* text = nullptr;
    if (settings.GetOption(nullptr, 0, keyword, &text) != S_OK || text == nullptr) return "(fails)";
    return text;
}

// Counts the printer-wide package writes.
class CountingStore : public CPreservation_UserDriverSettings {
  public:
    using CPreservation_UserDriverSettings::CPreservation_UserDriverSettings;
    // Counts before forwarding, so an attempt that the printer refuses is counted too. The retry
    // test depends on that.
    bool WriteScrambledPrinterBlob(const std::u16string& section, const std::u16string& name,
                                   const BYTE* bytes, DWORD size) override {
        ++printerWrites;
        return CPreservation_UserDriverSettings::WriteScrambledPrinterBlob(section, name, bytes,
                                                                           size);
    }
    int printerWrites = 0;
};

// The tests work with two handles to one printer: model_.printer() may write the printer's data,
// while user_ may not. Who saves therefore decides which copies can change.
class UserDeviceSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char16_t name[] = u"Test Printer";
        ASSERT_TRUE(OpenPrinterW(name, &user_, nullptr));  // read and print only
        // The printer's identity names the per-user key; the installer makes it.
        ASSERT_TRUE(GetPrinterId(model_.printer(), nullptr));
    }
    void TearDown() override { ClosePrinter(user_); }

    std::unique_ptr<CPrinterDriverSettings> Fresh(HANDLE printer) {
        return std::make_unique<CPrinterDriverSettings>(model_.description(), printer, nullptr);
    }
    // Writes Tray in one settings object and saves it.
    void SaveTray(HANDLE printer, const char* value, LONG source) {
        auto settings = Fresh(printer);
        // Loading first makes the save start from the stored values, so that only Tray is changed.
        settings->Load(printer, source);
        // A failing ASSERT leaves this helper only. The calling test goes on, without the save.
        ASSERT_EQ(settings->SetOption(nullptr, 0, "Tray", value), S_OK);
        settings->Save(printer, source);
    }
    // Loads through the handle without write rights, because choosing the newer copy needs reading
    // only.
    std::string LoadTray(LONG source = kSourcePrinterProperties) {
        auto settings = Fresh(user_);
        settings->Load(user_, source);
        return Get(*settings, "Tray");
    }
    // An empty result means that no time is stored. A stored one has 16 bytes, the size of a
    // SYSTEMTIME with its eight 16-bit fields.
    std::vector<BYTE> PrinterTime() {
        std::vector<BYTE> bytes;
        GetPrinterDataBinary(model_.printer(), kOptions, u"UpdateTime", bytes);
        return bytes;
    }
    std::vector<BYTE> UserTime() {
        std::vector<BYTE> bytes;
        ReadPrinterUserBlob(model_.printer(), kOptions, u"UpdateTime", bytes);
        return bytes;
    }

    PrinterModel model_{kModel, 0x77};
    HANDLE user_ = nullptr;
};

TEST_F(UserDeviceSettingsTest, TheNewerCopyWinsAndEqualTimesGoToThePrinter) {
    SaveTray(model_.printer(), "3", kSourcePrinterProperties);
    ASSERT_EQ(PrinterTime().size(), 16u);
    // A save with full rights gives both copies the same time, so neither is newer and the
    // printer's is used.
    EXPECT_EQ(PrinterTime(), UserTime());
    EXPECT_EQ(LoadTray(), "3");

    // The user's own save (printing preferences) writes only the per-user
    // copy, later than the printer's.
    std::vector<BYTE> printerTime = PrinterTime();
    SaveTray(user_, "5", kSourcePrintingPreferences);
    EXPECT_EQ(PrinterTime(), printerTime);
    EXPECT_EQ(LoadTray(), "5");

    // Equal times: the printer copy.
    std::vector<BYTE> same = printerTime;
    // Puts the printer's older time on the per-user copy while its package still holds 5. Reading
    // 3 then shows that the times decide and that a tie goes to the printer.
    ASSERT_TRUE(WritePrinterUserBlob(model_.printer(), kOptions, u"UpdateTime", same));
    EXPECT_EQ(LoadTray(), "3");

    // No printer time: the per-user copy.
    ASSERT_TRUE(DeletePrinterDataValue(model_.printer(), kOptions, u"UpdateTime"));
    EXPECT_EQ(LoadTray(), "5");
}

TEST_F(UserDeviceSettingsTest, PrintTimeSavesOnlyThePerUserCopy) {
    // Saved through the handle that may write, so the missing printer copy is due to the source
    // and not to the rights.
    SaveTray(model_.printer(), "4", kSourcePrintTime);
    std::vector<BYTE> package;
    EXPECT_FALSE(
        GetPrinterDataBinary(model_.printer(), kOptions, u"PackageData_DeviceOptions_Ex", package));
    EXPECT_TRUE(
        ReadPrinterUserBlob(model_.printer(), kOptions, u"PackageData_DeviceOptions_Ex", package));
    EXPECT_TRUE(PrinterTime().empty());
    EXPECT_EQ(LoadTray(kSourcePrintingPreferences), "4");
    // The per-user copy carries the printer's layout identity with it.
    std::vector<BYTE> id;
    EXPECT_TRUE(ReadPrinterUserBlob(model_.printer(), kOptions, u"FeatureDataCache_ID", id));
}

TEST_F(UserDeviceSettingsTest, ARefusedPrinterWriteIsNotRetriedOnTheSameHandle) {
    CountingStore* counting = nullptr;
    // The factory builds a store for each kind. Kind 7 is replaced by the counting one and the
    // other kinds keep their standard store. The settings object owns the store, so the raw
    // pointer is valid only as long as that object lives.
    CPrinterDriverSettings settings(model_.description(), user_, nullptr, [&](int kind) {
        std::unique_ptr<CPreservation> store = MakeStandardStore(kind);
        if (kind == 7) {
            auto made = std::make_unique<CountingStore>(true);
            counting = made.get();
            store = std::move(made);
        }
        return store;
    });
    ASSERT_NE(counting, nullptr);
    settings.Load(user_, kSourcePrinterProperties);
    settings.SetOption(nullptr, 0, "Tray", "2");
    settings.Save(user_, kSourcePrinterProperties);
    // The first save was refused on this handle, so the second must not try the printer again and
    // the count stays at 1.
    settings.Save(user_, kSourcePrinterProperties);
    EXPECT_EQ(counting->printerWrites, 1);
    // The user's values survive in the per-user copy, and win next time.
    EXPECT_TRUE(PrinterTime().empty());
    EXPECT_EQ(UserTime().size(), 16u);
    EXPECT_EQ(LoadTray(), "2");
    // Another handle tries again.
    settings.Save(model_.printer(), kSourcePrinterProperties);
    EXPECT_EQ(counting->printerWrites, 2);
}

TEST_F(UserDeviceSettingsTest, SecretsTravelScrambledInThePackage) {
    auto settings = Fresh(model_.printer());
    settings->Load(model_.printer(), kSourcePrinterProperties);
    ASSERT_EQ(settings->SetOption(nullptr, 0, "Community", "hush"), S_OK);
    settings->Save(model_.printer(), kSourcePrinterProperties);
    std::vector<BYTE> package;
    ASSERT_TRUE(GetPrinterDataBinary(model_.printer(), u"DriverSettings\\DeviceCommunication",
                                     u"PackageData_DeviceCommunication_Ex", package));
    const std::string bytes(package.begin(), package.end());
    // The secret "hush" contains an h, so finding no such byte in the whole package shows that it
    // is not stored as plain text.
    EXPECT_EQ(bytes.find('h'), std::string::npos);
    auto reader = Fresh(user_);
    reader->Load(user_, kSourcePrinterProperties);
    EXPECT_EQ(Get(*reader, "Community"), "hush");
}

TEST_F(UserDeviceSettingsTest, TrayKeywordsAreRenumberedForTheOlderSection) {
    ASSERT_TRUE(
        SetPrinterDataString(model_.printer(), u"DriverSettings", u"PaperSize_Tray5", u"B5"));
    ASSERT_TRUE(
        SetPrinterDataString(model_.printer(), u"DriverSettings", u"TrayComposition", u"4TrayHC"));
    auto settings = Fresh(model_.printer());
    settings->Load(model_.printer(), kSourcePrinterProperties);
    // With "4TrayHC" stored, the lookup of PaperSize_Tray3 goes to PaperSize_Tray5 in the older
    // section and finds "B5" instead of the default A4.
    EXPECT_EQ(Get(*settings, "PaperSize_Tray3"), "B5");

    auto* store = static_cast<CPreservation_UserDriverSettings*>(settings->GetStore(7));
    struct Case {
        const char16_t* keyword;
        const char16_t* mapped;
    };
    // Trays 4 and 5 both map to 6 and tray 0 becomes 1, while tray 2 and a keyword without a tray
    // number stay as they are.
    for (const Case& c : {Case{u"PaperSize_Tray0", u"PaperSize_Tray1"},
                          Case{u"PaperSize_Tray2", u"PaperSize_Tray2"},
                          Case{u"PaperSize_Tray4", u"PaperSize_Tray6"},
                          Case{u"PaperSize_Tray5", u"PaperSize_Tray6"},
                          Case{u"PaperSize_TrayX", u"PaperSize_TrayX"}})
        EXPECT_TRUE(store->MapTrayKeyword(c.keyword) == c.mapped);
    ASSERT_TRUE(
        SetPrinterDataString(model_.printer(), u"DriverSettings", u"TrayComposition", u"Standard"));
    // No new load has happened, so the composition is looked up at the time of the call. With
    // "Standard", tray 3 keeps its number, while tray 5 still becomes 6.
    EXPECT_TRUE(store->MapTrayKeyword(u"PaperSize_Tray3") == u"PaperSize_Tray3");
    EXPECT_TRUE(store->MapTrayKeyword(u"PaperSize_Tray5") == u"PaperSize_Tray6");
}

TEST(SystemTimes, CompareAsPointsInTime) {
    // The fields are year, month, weekday, day, hour, minute, second and millisecond, so this is 2
    // January 2026, 10:00:00.005.
    SYSTEMTIME a{2026, 1, 3, 2, 10, 0, 0, 5};
    SYSTEMTIME b = a;
    // The weekday follows from the date and must not count in the comparison, though it stands
    // before the day in the structure.
    b.wDayOfWeek = 6;
    EXPECT_EQ(CompareSystemTimes(a, b), 0);
    b.wMilliseconds = 6;
    EXPECT_EQ(CompareSystemTimes(a, b), -1);
    b = a;
    // December 2025 is earlier than January 2026 although its month number is larger, so the year
    // has to be compared first.
    b.wYear = 2025;
    b.wMonth = 12;
    EXPECT_EQ(CompareSystemTimes(a, b), 1);
}

}  // namespace
