// The driver-settings object: staging, the installed driver's settings,
// applying, and the model options read from a scripted printer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "mgmt/kisyu2wj_device.h"
#include "mgmt/kisyu2wj_option.h"
#include "mgmt/product_table.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

// Drives the settings object of a device against a scripted printer and the test machine's
// spooler. Values take two roads: set_option stages them as pending, while set_driver_info changes
// settings opened by load_driver_info, which save_driver_info then stores in the printer's data.
// refresh_model_options reads the printer's options through the device's mib(), and
// apply_to_printer_driver saves the staged values, with the options added once the device is
// marked known. The applying tests read the outcome through a new CHNWDeviceInfoPCL, so they see
// what was saved and not what an object remembers.
constexpr char kSettingsId[] = "8efe57fc-385f-45a3-953d-343e38e74912";
constexpr char kPrinter[] = "Test Printer";

// Lets unique_ptr end the device through destroy() in place of delete; DestroyOption does the same
// for the option.
struct DestroyDevice {
    void operator()(CKisyu2WJDevice* device) const { device->destroy(); }
};
struct DestroyOption {
    void operator()(CKisyu2WJOption* option) const { option->destroy(); }
};

// A printer of the family with a finisher (137), punch units (122, 128), the
// second tray module (112) and the other options the model reads.
void ScriptFullPrinter(CQNSMMibAccess& mib) {
    // Finisher, punch and tray module follow from which indexes are present: with this set they
    // come out as 10, 4 and 2. Tests swap single indexes to reach the other results.
    mib.device_indexes = {137, 122, 128, 112, 11, 107, 124, 113, 104};
    // The booklet limit is parsed out of this text.
    mib.detail_strings["124.6.1"] = "Max Impression = 50";
    mib.detail_integers = {{"1.1.1", 2}, {"1.1.2", 2}, {"1.1.4", 3},
                           {"1.1.5", 4}, {"1.1.6", 0}, {"1.1.23", 1}};
    // Together with tray module 2 this makes tray 11 available, staged as 13.
    mib.tray_configuration = 4;
    HNWMibTrayRecord plain;
    plain.paper_size = 4;
    plain.paper_text = "Plain";
    plain.color_text = "White";
    HNWMibTrayRecord custom;
    // 10000 is the user-defined paper code; the custom width and height go with it.
    custom.paper_size = 10000;
    // In hundredths, and picked so that cutting differs from rounding: 21099 becomes 210 and not
    // 211, and -150 below becomes -1 and not -2.
    custom.custom_width = 21099;
    custom.custom_height = -150;
    custom.paper_text = "Custom";
    mib.trays = {plain, custom};
}

// Gives each test an installed printer, a device for table row 6 and that device's option object.
// The device starts out unknown and nothing is read from the printer, so a test that needs model
// options has to refresh first.
class OptionTest : public ::testing::Test {
  protected:
    OptionTest() {
        printerW_ = machine_.InstallPrinter(u"Test Printer");
        device_.reset(new CKisyu2WJDevice(kelmgmt::kProductIds[6], kelmgmt::kModelNames[6]));
        // Applying to a known device saves this address as NetworkAddressIPv6.
        device_->initialize(CPmdNetworkAddress("fd00::45"));
        void* object = nullptr;
        EXPECT_EQ(device_->create_interface(kSettingsId, &object), 0);
        // Two casts on purpose: the void* holds the address of the IHNWOption base, so it has to
        // become that type again before the step down to the class. A direct cast could give a
        // wrong address.
        option_.reset(static_cast<CKisyu2WJOption*>(static_cast<IHNWOption*>(object)));
    }

    // Reads the model from the scripted printer and marks the device known.
    void RefreshFrom(void (*script)(CQNSMMibAccess&)) {
        // The script only fills in the printer's answers; the option object sees them at the
        // refresh on the next line.
        script(device_->mib());
        ASSERT_EQ(option_->refresh_model_options(), 0);
        // Refreshing does not mark the device as known. Without this step duplex and tray are
        // refused, and applying leaves out the model options.
        option_->set_known_device(true);
    }

    // The settings as saved for the printer, read by a new driver information.
    std::unique_ptr<CHNWDeviceInfoPCL> Saved() {
        // A separate object that loads from the printer's data, so a value appears here only if it
        // was really saved.
        auto info = std::make_unique<CHNWDeviceInfoPCL>(kPrinter);
        EXPECT_EQ(info->SetDdmFileName("zqzddmif.dll"), 0);
        EXPECT_EQ(info->Load(true, 2, 0), 0);
        return info;
    }

    // The raw entries the store keeps in the printer's data; false when none.
    bool StoredEntries(std::vector<std::u16string>& entries) {
        // Null defaults ask for the default access, which is enough for reading. The handle is
        // closed before returning, whether or not entries were found.
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(printerW_.data(), &printer, nullptr));
        const bool found =
            Zqpf::GetPrinterDataMultiString(printer, u"", u"ManagementDeviceInfo", entries);
        ClosePrinter(printer);
        return found;
    }

    // The order counts: option_ is declared after device_ and so destroyed before it, and the
    // machine that carries the printer goes last.
    TestMachine machine_;
    std::u16string printerW_;
    std::unique_ptr<CKisyu2WJDevice, DestroyDevice> device_;
    std::unique_ptr<CKisyu2WJOption, DestroyOption> option_;
};

// ---- Staging ------------------------------------------------------------------------

TEST_F(OptionTest, NupNumberDependsOnThePendingNupType) {
    // With types 0 and 2 the number plays no part: even 99 is accepted and 0 is kept. Types 4 and
    // 6 keep a fitting number, 8 and 32 here. Type 3 with 7, and a number with type -1, are
    // refused and leave 0.
    struct Case {
        int32_t type;
        int32_t number;
        HNWRESULT result;
        int32_t stored;
    } cases[] = {
        {2, 8, 0, 0},   {0, 99, 0, 0},    {4, 8, 0, 8},
        {6, 32, 0, 32}, {3, 7, -9204, 0}, {-1, 8, -9204, 0},
    };
    for (const Case& c : cases) {
        // Without this a number from an earlier case, such as 32, could still stand when a refused
        // case expects 0.
        option_->clear_pending_options();
        // The type goes first because the number is judged by the type already pending. The two
        // calls name driver types 3 and 5, which share one set of pending values.
        ASSERT_EQ(option_->set_option(3, "Driver_NupType", c.type, 0), 0);
        EXPECT_EQ(option_->set_option(5, "Driver_NupNumber", c.number, 0), c.result) << c.type;
        EXPECT_EQ(option_->pending_options().nup_number, c.stored) << c.type;
    }
    // The accepted types end at -1 and 6; these are the nearest values outside.
    EXPECT_EQ(option_->set_option(3, "Driver_NupType", 7, 0), -9204);
    EXPECT_EQ(option_->set_option(3, "Driver_NupType", -2, 0), -9204);
}

TEST_F(OptionTest, DuplexAndInputTrayWaitForTheDeviceToBeKnown) {
    // -9206 says that the device is not known yet, whatever the value. Once it is known, a bad
    // value gives -9204 instead.
    EXPECT_EQ(option_->set_option(3, "Driver_DuplexPrint", 1, 0), -9206);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 1, 0), -9206);
    // A refused call must leave nothing pending, or a later applying would write it.
    EXPECT_FALSE(option_->has_pending_options());
    option_->set_known_device(true);
    EXPECT_EQ(option_->set_option(3, "Driver_DuplexPrint", 0, 0), -9204);
    EXPECT_EQ(option_->set_option(3, "Driver_DuplexPrint", 2, 0), 0);
    EXPECT_EQ(option_->pending_options().duplex_print, 2);
    EXPECT_TRUE(option_->has_pending_options());
}

TEST_F(OptionTest, InputTrayElevenFollowsTheTrayModuleAndConfiguration) {
    // Module 2, configuration 4: tray 11 is staged as 13.
    RefreshFrom(ScriptFullPrinter);
    // With this module trays 11 and 3 both come out as 13, and 12 comes out as 14. The outcomes 13
    // and 14 are internal numbers: passing 14 in is refused.
    ASSERT_EQ(option_->option_tray_module(), 2);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 11, 0), 0);
    EXPECT_EQ(option_->pending_options().input_tray, 13);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 3, 0), 0);
    EXPECT_EQ(option_->pending_options().input_tray, 13);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 12, 0), 0);
    EXPECT_EQ(option_->pending_options().input_tray, 14);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 14, 0), -9204);
    // -9202 is for a tray this printer's equipment does not offer, as opposed to -9204 for a value
    // that is not taken.
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 7, 0), -9202);

    // Module 1: tray 11 becomes 16, which needs configuration 3 or 5.
    device_->mib().device_indexes.erase(112);
    device_->mib().device_indexes.insert(111);
    // Staging goes by what the last refresh read, so a change in the printer's answers counts only
    // after another one.
    ASSERT_EQ(option_->refresh_model_options(), 0);
    ASSERT_EQ(option_->option_tray_module(), 1);
    // The configuration is still 4, so tray 16 is not there and the call fails. Under module 1
    // tray 3 keeps its own number.
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 11, 0), -9202);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 3, 0), 0);
    EXPECT_EQ(option_->pending_options().input_tray, 3);
    device_->mib().tray_configuration = 3;
    ASSERT_EQ(option_->refresh_model_options(), 0);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 11, 0), 0);
    EXPECT_EQ(option_->pending_options().input_tray, 16);
    EXPECT_EQ(option_->set_option(3, "Driver_InputTray", 4, 0), -9202);
}

TEST_F(OptionTest, TextStagingTakesOnlyAShortHeaderFontName) {
    // 31 characters is the longest name taken. One more is refused as a whole, not cut, and the
    // name staged before stays.
    const std::string name31(31, 'F');
    EXPECT_EQ(option_->set_option(3, "Driver_HeaderFontName", name31.c_str(), 0), 0);
    EXPECT_EQ(std::string(option_->pending_options().header_font_name), name31);
    EXPECT_EQ(option_->set_option(3, "Driver_HeaderFontName", (name31 + "G").c_str(), 0), -9204);
    EXPECT_EQ(std::string(option_->pending_options().header_font_name), name31);
    EXPECT_EQ(option_->set_option(5, "Driver_JobOwnerName", "owner", 0), -9204);
    // -9205 means that the name is not a text setting here, while the job owner's name above is
    // known but refused with -9204.
    EXPECT_EQ(option_->set_option(5, "Driver_Copies", "2", 0), -9205);
    EXPECT_EQ(option_->set_option(3, nullptr, "x", 0), -9204);
    EXPECT_EQ(option_->set_option(3, "Driver_HeaderFontName", nullptr, 0), -9204);
    // An unsupported driver type gives -5, even with a valid name and text.
    EXPECT_EQ(option_->set_option(6, "Driver_HeaderFontName", "x", 0), -5);
}

TEST_F(OptionTest, IntegerStagingRoutesToTheHostOrRefuses) {
    // These two settings are accepted but not staged; they are passed to the host, which records
    // each call.
    EXPECT_EQ(option_->set_option(3, "Driver_HeaderDate", 1, 0), 0);
    EXPECT_EQ(option_->set_option(3, "Driver_TTFontType", 1, 0), 0);
    // For driver type 4 both integers and texts go to the PostScript call of the host. The record
    // of the password says "(text)" and not its value, so the log holds no secret.
    EXPECT_EQ(option_->set_option(4, "Driver_NupType", 2, 0), 0);
    EXPECT_EQ(option_->set_option(4, "Driver_UserIDPassword", "secret-1", 0), 0);
    const std::vector<std::string> expected = {
        "set_option_header_info Driver_HeaderDate=1", "set_option_ttfont_type_PCL2 1",
        "set_option_for_PS_DMP Driver_NupType=2",
        "set_option_for_PS_DMP Driver_UserIDPassword (text)"};
    // The whole list is compared, so the order counts and an extra call fails too.
    EXPECT_EQ(option_->host_calls(), expected);
    // The PostScript road stages nothing here.
    EXPECT_EQ(option_->pending_options().nup_type, -1);
    // The refusals differ: -9204 for a setting or value not allowed, -9205 for a name not taken,
    // -5 for a driver type. Names are case-sensitive, as "driver_nuptype" shows.
    EXPECT_EQ(option_->set_option(3, "Driver_JobOwnerNameType", 1, 0), -9204);
    EXPECT_EQ(option_->set_option(3, "Driver_OutputTray", 1, 0), -9205);
    EXPECT_EQ(option_->set_option(3, "driver_nuptype", 1, 0), -9205);
    EXPECT_EQ(option_->set_option(2, "Driver_NupType", 1, 0), -5);
    EXPECT_EQ(option_->set_option(3, "Driver_ColorMode", 2, 0), -9204);
}

TEST_F(OptionTest, OptionAreaOnlyForThePclTypes) {
    HNW_OPTION_AREA* area = nullptr;
    EXPECT_EQ(option_->get_option_area(3, 0, nullptr), -2);
    // Type 4 is a supported driver type, as checked below, but has no option area; the out pointer
    // stays null.
    EXPECT_EQ(option_->get_option_area(4, 0, &area), -5);
    EXPECT_EQ(area, nullptr);
    RefreshFrom(ScriptFullPrinter);
    ASSERT_EQ(option_->get_option_area(5, 0, &area), 0);
    ASSERT_NE(area, nullptr);
    // An exact comparison, so any bit beyond these four fails as well.
    EXPECT_EQ(area->option_bits, 0x4u | 0x800u | 0x2000000u | 0x10000000u);
    EXPECT_FALSE(option_->is_supported_driver_type(2));
    EXPECT_TRUE(option_->is_supported_driver_type(4));
    EXPECT_FALSE(option_->is_supported_driver_type(6));
    EXPECT_EQ(option_->not_supported_operation(0), -5);
}

// ---- Installed driver settings ------------------------------------------------------------

TEST_F(OptionTest, NothingOpenedAnswersNoDriverInfo) {
    int32_t value = 0;
    EXPECT_EQ(option_->save_driver_info(), -9231);
    EXPECT_EQ(option_->get_driver_info("Driver_Copies", &value, 0), -9231);
    EXPECT_EQ(option_->set_driver_info("Driver_Copies", 2, 0), -9231);
    // A null name gives -2 and an unknown printer -9240. Neither leaves a half-opened object
    // behind, so saving afterwards still answers -9231, nothing opened.
    EXPECT_EQ(option_->load_driver_info(nullptr, 0, 0), -2);
    EXPECT_EQ(option_->load_driver_info("No Such Printer", 0, 0), -9240);
    EXPECT_EQ(option_->held_driver_info(), nullptr);
    EXPECT_EQ(option_->save_driver_info(), -9231);
}

TEST_F(OptionTest, AFailedOpeningKeepsTheHeldSettings) {
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    // The pointer is kept to show that the failed opening leaves the very same object in place,
    // not an equal new one.
    CHNWDeviceInfoPCL* held = option_->held_driver_info();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->ddm_file_name(), "zqzddmif.dll");
    EXPECT_EQ(option_->load_driver_info("No Such Printer", 2, 0, HNW_READ_ONLY), -9240);
    EXPECT_EQ(option_->held_driver_info(), held);
    // The failed call asked for reading only. Its mode must not stick to the settings still held,
    // which have to stay writable.
    EXPECT_FALSE(option_->driver_info_read_only());
    EXPECT_EQ(option_->set_driver_info("Driver_Copies", 3, 0), 0);
}

TEST_F(OptionTest, ReadOnlySettingsCanBeReadButNotWritten) {
    // Saves a known value first, so the read-only opening below has something to find.
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    ASSERT_EQ(option_->set_driver_info("Driver_DuplexPrint", 2, 0), 0);
    ASSERT_EQ(option_->save_driver_info(), 0);

    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0, HNW_READ_ONLY), 0);
    EXPECT_TRUE(option_->driver_info_read_only());
    // Both setters and the saving give -9242 on a read-only opening. The value read afterwards is
    // the saved 2, not the refused 3.
    EXPECT_EQ(option_->set_driver_info("Driver_DuplexPrint", 3, 0), -9242);
    EXPECT_EQ(option_->set_driver_info("Driver_HeaderFontName", "Sans", 0), -9242);
    EXPECT_EQ(option_->save_driver_info(), -9242);
    int32_t value = 0;
    EXPECT_EQ(option_->get_driver_info("Driver_DuplexPrint", &value, 0), 0);
    EXPECT_EQ(value, 2);
}

TEST_F(OptionTest, WithoutAdministerRightsTheOpeningIsForReading) {
    // Takes the administrator's rights away on the test machine, which changes how the next
    // opening is granted.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
    // -9243 is not a plain failure: the settings are held, but for reading only. Callers must not
    // take the negative result to mean that nothing was opened.
    EXPECT_EQ(option_->load_driver_info(kPrinter, 2, 0), -9243);
    EXPECT_NE(option_->held_driver_info(), nullptr);
    int32_t value = 0;
    EXPECT_EQ(option_->get_driver_info("Driver_DuplexModule", &value, 0), 0);
    EXPECT_EQ(option_->save_driver_info(), -9242);
    EXPECT_EQ(option_->apply_to_printer_driver(kPrinter, 3), -9243);
}

TEST_F(OptionTest, TextSettingsKeepJobOwnerAndPasswordsOut) {
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    char buffer[64] = {};
    // The size goes in as the room in the buffer and comes out as the size used or needed, so it
    // is set again before later readings.
    uint32_t size = sizeof buffer;
    // Job owner settings exist but are closed to this interface, hence -9233 and not the -9232 of
    // an unknown name.
    EXPECT_EQ(option_->get_driver_info("Driver_JobOwnerName", buffer, &size, 0), -9233);
    EXPECT_EQ(option_->set_driver_info("Driver_JobOwnerPassword", "pw", 0), -9233);
    EXPECT_EQ(option_->set_driver_info("Driver_UserID", "u-0042", 0), 0);
    EXPECT_EQ(option_->set_driver_info("Driver_UserIDPassword", "s3cret-pass", 0), 0);
    EXPECT_EQ(option_->get_driver_info("Driver_UserID", nullptr, &size, 0), -2);
    EXPECT_EQ(option_->get_driver_info("Driver_UserID", buffer, nullptr, 0), -2);
    ASSERT_EQ(option_->save_driver_info(), 0);

    // The value comes back through a new opening; a short buffer learns the
    // size it needs and is not written.
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(option_->get_driver_info("Driver_UserID", small, &size, 0), -9236);
    // The six characters of "u-0042" and the terminator. A caller can allocate this much and ask
    // again.
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(small[0], 'x');
    size = sizeof buffer;
    ASSERT_EQ(option_->get_driver_info("Driver_UserID", buffer, &size, 0), 0);
    EXPECT_STREQ(buffer, "u-0042");

    // The secret never reached the shared printer data.
    std::vector<std::u16string> entries;
    // Asserted, because with no entries the loop below would check nothing and pass.
    ASSERT_TRUE(StoredEntries(entries));
    for (const std::u16string& entry : entries) {
        EXPECT_EQ(entry.find(u"s3cret"), std::u16string::npos);
    }
    size = sizeof buffer;
    // The setter accepted the password, but saving left it out, so after the new opening there is
    // no value and the getter answers -9235.
    EXPECT_EQ(option_->get_driver_info("Driver_UserIDPassword", buffer, &size, 0), -9235);
}

TEST_F(OptionTest, IntegerSettingsFollowTheDriverRules) {
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    // The cases run in order on one opening, and a refused value must leave the one before it.
    // Duplex goes to -1, refuses 0 and then takes 3, so 3 is what the checks below find.
    struct Case {
        const char* name;
        int32_t value;
        HNWRESULT result;
    } cases[] = {
        {"Driver_DuplexPrint", -1, 0},
        {"Driver_DuplexPrint", 0, -9234},
        {"Driver_DuplexPrint", 3, 0},
        {"Driver_DuplexModule", 1, 0},
        {"Driver_DuplexModule", 0, -9234},
        {"Driver_JobOwnerNameType", 1, -9233},
        {"Driver_UserIDType", 2, -9234},
        {"Driver_UserIDType", 1, 0},
        {"Driver_DispBeforeSetting", 2, -9234},
        {"Driver_TTFontType", -1, 0},
        {"Driver_TTFontType", 2, 0},
        {"Driver_DualColorPrint", 1, 0},
        {"Driver_Copies", 5, 0},
        {"NotADriverSetting", 1, -9232},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(option_->set_driver_info(c.name, c.value, 0), c.result) << c.name << c.value;
    }
    CHNWDeviceInfoPCL* info = option_->held_driver_info();
    int32_t value = 0;
    // HasInteger shows the value as the driver keeps it, while get_driver_info below shows it as
    // reported to the caller. For some settings the two differ.
    EXPECT_TRUE(info->HasInteger("Driver_DuplexPrint", &value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(info->HasInteger("Driver_TTFontType", &value));
    EXPECT_EQ(value, 2);
    // Still 1, because the later attempt to set 0 was refused.
    EXPECT_EQ(option_->get_driver_info("Driver_DuplexModule", &value, 0), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(option_->get_driver_info("Driver_UserIDType", &value, 0), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(option_->get_driver_info("Driver_Copies", &value, 0), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(option_->get_driver_info("Driver_JobOwnerNameType", &value, 0), -9233);
    // Once marked unavailable, a setting that has just been read as 5 answers like an unknown
    // name.
    option_->set_driver_info_unavailable("Driver_Copies");
    EXPECT_EQ(option_->get_driver_info("Driver_Copies", &value, 0), -9232);
}

TEST_F(OptionTest, DisplayFlagsAreWrittenAsTrueAndReadBackTheDriversWay) {
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    CHNWDeviceInfoPCL* info = option_->held_driver_info();
    const char* names[] = {"Driver_DispBeforeSetting", "Driver_DispUserIDAsterisk",
                           "Driver_DispAccountIDAsterisk"};
    for (const char* name : names) {
        // Both start at -1, which is neither on nor off, so a value that was never filled in fails
        // the check.
        int32_t stored = -1;
        int32_t reported = -1;
        ASSERT_EQ(option_->set_driver_info(name, 1, 0), 0) << name;
        // On is kept as 0 by the driver, so the getter's 0 reads back as 1.
        ASSERT_TRUE(info->HasInteger(name, &stored));
        EXPECT_EQ(stored, 0) << name;
        EXPECT_EQ(option_->get_driver_info(name, &reported, 0), 0);
        EXPECT_EQ(reported, 1) << name;
        // The other way round: off is kept as 1 and reported as 0. Code that reads the stored
        // value directly has to allow for the inversion.
        ASSERT_EQ(option_->set_driver_info(name, 0, 0), 0);
        ASSERT_TRUE(info->HasInteger(name, &stored));
        EXPECT_EQ(stored, 1) << name;
        EXPECT_EQ(option_->get_driver_info(name, &reported, 0), 0);
        EXPECT_EQ(reported, 0) << name;
    }
}

TEST_F(OptionTest, InputTraySettingFollowsModuleAndHighCapacityFeeder) {
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    CHNWDeviceInfoPCL* info = option_->held_driver_info();
    int32_t value = 0;
    // The module and the feeder are set on the held settings directly, since this road goes by
    // what the driver has stored and not by the scripted printer.
    ASSERT_EQ(info->SetOptionTrayModule(2), 0);
    ASSERT_EQ(info->SetHCFType(1), 0);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 11, 0), 0);
    EXPECT_EQ(option_->get_driver_info("Driver_InputTray", &value, 0), 0);
    EXPECT_EQ(value, 13);
    // On module 2, tray 3 is turned into 13, just as 11 was.
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 3, 0), 0);
    EXPECT_TRUE(info->HasInteger("Driver_InputTray", &value));
    EXPECT_EQ(value, 13);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 13, 0), 0);  // 16: the feeder
    EXPECT_TRUE(info->HasInteger("Driver_InputTray", &value));
    EXPECT_EQ(value, 16);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 12, 0), 0);  // 14: module tray
    EXPECT_TRUE(info->HasInteger("Driver_InputTray", &value));
    EXPECT_EQ(value, 14);
    // 5 is refused even with module and feeder present, while -1 is accepted next.
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 5, 0), -9234);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", -1, 0), 0);
    // Without the feeder 13 has no tray to become, so it is refused; with the feeder it was kept
    // as 16.
    ASSERT_EQ(info->SetHCFType(0), 0);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 13, 0), -9234);
    ASSERT_EQ(info->SetOptionTrayModule(1), 0);
    // Module 1 has no tray 14 to offer, while plain tray 4 is taken.
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 14, 0), -9234);
    EXPECT_EQ(option_->set_driver_info("Driver_InputTray", 4, 0), 0);

    // Bin 11 reads as 13 only when the driver's own value is 11 on module 2.
    ASSERT_EQ(info->set_driver_info("Driver_InputTray", 11, 0), 0);
    // The 11 was written on the driver information itself, past the option object's translation,
    // and module 1 leaves it as it is.
    EXPECT_EQ(option_->get_driver_info("Driver_InputTray", &value, 0), 0);
    EXPECT_EQ(value, 11);
    ASSERT_EQ(info->SetOptionTrayModule(2), 0);
    EXPECT_EQ(option_->get_driver_info("Driver_InputTray", &value, 0), 0);
    EXPECT_EQ(value, 13);
    // The driver's own bin value is an entry beside the tray. With 12 in it, the stored 11 is no
    // longer turned into 13, although the module is still 2.
    ASSERT_EQ(info->set_driver_info("InputBinDriverValue", 12, 0), 0);
    EXPECT_EQ(option_->get_driver_info("Driver_InputTray", &value, 0), 0);
    EXPECT_EQ(value, 11);
}

TEST_F(OptionTest, ADamagedStoreKeepsOnlyItsReadableEntries) {
    HANDLE printer = nullptr;
    // Writing printer data needs administer access; the default access used by StoredEntries
    // serves only for reading.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterW(printerW_.data(), &printer, &defaults));
    // Three entries hold: Copies, AccountID and DuplexPrint. The others fail one by one: a number
    // beyond 32 bits, a letter after the digits, an unknown kind, an empty name, no name at all, a
    // text of 300 characters, and a password, which is not taken from this store even when well
    // formed.
    const std::vector<std::u16string> entries = {
        u"i:Driver_Copies=7",
        u"i:Driver_NupType=99999999999",
        u"i:Driver_ColorMode=1x",
        u"x:Driver_Odd=1",
        u"i:=3",
        u"i",
        u"s:Driver_UserID=" + std::u16string(300, u'u'),
        u"s:Driver_AccountID=acc=1",
        u"i:Driver_DuplexPrint=-1",
        u"s:Driver_UserIDPassword=leaked",
    };
    ASSERT_TRUE(Zqpf::SetPrinterDataMultiString(printer, u"", u"ManagementDeviceInfo", entries));
    ClosePrinter(printer);

    // Damage does not fail the opening; bad entries are dropped and the result is still 0.
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    const CHNWDeviceInfoPCL* info = option_->held_driver_info();
    int32_t value = 0;
    std::string text;
    EXPECT_TRUE(info->HasInteger("Driver_Copies", &value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(info->HasInteger("Driver_DuplexPrint", &value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(info->HasText("Driver_AccountID", &text));
    // The name ends at the first "=", so a value may contain the sign itself.
    EXPECT_EQ(text, "acc=1");
    EXPECT_FALSE(info->HasInteger("Driver_NupType"));
    EXPECT_FALSE(info->HasInteger("Driver_ColorMode"));
    EXPECT_FALSE(info->HasInteger("Driver_Odd"));
    EXPECT_FALSE(info->HasText("Driver_UserID"));
    EXPECT_FALSE(info->HasText("Driver_UserIDPassword"));
}

// ---- The printer's model options --------------------------------------------------------------

TEST_F(OptionTest, RefreshReadsTheModelOptionsFromThePrinter) {
    // Reads every model option once from the full script; the second half replaces the script and
    // refreshes the same object, so values left over from here would show.
    RefreshFrom(ScriptFullPrinter);
    EXPECT_EQ(option_->finisher_type(), 10);
    EXPECT_EQ(option_->punch_hole_select(), 4);
    EXPECT_EQ(option_->option_tray_module(), 2);
    EXPECT_EQ(option_->hcf_type(), 1);
    EXPECT_TRUE(option_->has_hcf());
    EXPECT_EQ(option_->booklet_max(), 50);
    EXPECT_EQ(option_->paper_size_group(), 4);
    EXPECT_EQ(option_->paper_8k16k(), 1);
    EXPECT_EQ(option_->two_color_print(), 1);
    EXPECT_EQ(option_->password_min(), 4);
    // The printer's answer under "1.1.6" is 0 and comes out as 3. The bare printer below answers 3
    // and gives 0.
    EXPECT_EQ(option_->custom_user_prompt(), 3);
    EXPECT_EQ(option_->long_size_print_detection(), 1);

    // A bare printer: no options, and the prompt values 3 and 0 exchanged.
    CQNSMMibAccess& mib = device_->mib();
    mib.device_indexes = {168};
    // Assigning a new map removes the answer for "1.1.23" as well, which has to reset the long
    // size detection to 0 and not leave the earlier 1.
    mib.detail_integers = {{"1.1.1", 7}, {"1.1.2", 1}, {"1.1.4", 1}, {"1.1.5", 0}, {"1.1.6", 3}};
    ASSERT_EQ(option_->refresh_model_options(), 0);
    EXPECT_EQ(option_->finisher_type(), 0);
    EXPECT_EQ(option_->punch_hole_select(), 0);
    // Module 1 is also the result when none of the module indexes is present.
    EXPECT_EQ(option_->option_tray_module(), 1);
    EXPECT_EQ(option_->hcf_type(), 0);
    // The text with 50 is still scripted, but without the full printer's indexes the limit falls
    // back to 15.
    EXPECT_EQ(option_->booklet_max(), 15);
    EXPECT_EQ(option_->paper_size_group(), 1);
    EXPECT_EQ(option_->paper_8k16k(), 0);
    EXPECT_EQ(option_->two_color_print(), 0);
    EXPECT_EQ(option_->custom_user_prompt(), 0);
    EXPECT_EQ(option_->long_size_print_detection(), 0);  // "1.1.23" not answered
    EXPECT_EQ(option_->get_options(), 0x20000000u);
}

TEST_F(OptionTest, RefreshChoosesFinisherPunchAndModuleByPriority) {
    // 134 wins over 162, giving finisher 3 and not 7. 110 wins over 111, giving module 0, and 111
    // over 112, giving 1. 122 counts as punch 1 alone and as 2 beside 129, while 129 alone gives
    // no punch.
    struct Case {
        std::set<int32_t> indexes;
        int32_t finisher, punch, module;
    } cases[] = {
        {{134, 162, 122, 129}, 3, 2, 1},
        {{162, 128, 129, 110, 111}, 7, 3, 0},
        {{122, 111, 112}, 0, 1, 1},
        {{129}, 0, 0, 1},
    };
    // Scripted once; the loop changes only the indexes, so any difference in the results comes
    // from them.
    ScriptFullPrinter(device_->mib());
    for (const Case& c : cases) {
        device_->mib().device_indexes = c.indexes;
        ASSERT_EQ(option_->refresh_model_options(), 0);
        EXPECT_EQ(option_->finisher_type(), c.finisher);
        EXPECT_EQ(option_->punch_hole_select(), c.punch);
        EXPECT_EQ(option_->option_tray_module(), c.module);
    }
}

TEST_F(OptionTest, BookletLimitIsTakenOnlyFromAWellFormedCount) {
    // Both words, the "=" and a positive number are needed; spacing is free and text may follow
    // the number. Anything else gives 15, including a number too large for 32 bits, which is
    // neither wrapped nor capped. The 255 letters are a long text that still fits the buffer.
    struct Case {
        std::string text;
        int32_t limit;
    } cases[] = {
        {"Max Impression = 50", 50},
        {"Max  Impression=7 sheets", 7},
        {"Max Impression = 99999999999", 15},
        {"Max Impression = -3", 15},
        {"Impression = 20", 15},
        {"Max = 20", 15},
        {"Max Impression = ", 15},
        {std::string(255, 'M'), 15},
    };
    ScriptFullPrinter(device_->mib());
    for (const Case& c : cases) {
        device_->mib().detail_strings["124.6.1"] = c.text;
        ASSERT_EQ(option_->refresh_model_options(), 0) << c.text;
        EXPECT_EQ(option_->booklet_max(), c.limit) << c.text;
    }
    // A text the buffer cannot hold is the printer's failure, returned.
    device_->mib().detail_strings["124.6.1"] = std::string(300, '9');
    // An ill-formed text falls back to 15 with result 0, but one that cannot be fetched fails the
    // whole refresh.
    EXPECT_EQ(option_->refresh_model_options(), HNW_E_BUFFER_TOO_SMALL);
}

TEST_F(OptionTest, RefreshReturnsThePrintersFailures) {
    ScriptFullPrinter(device_->mib());
    device_->mib().input_table_result = -7001;
    EXPECT_EQ(option_->refresh_model_options(), -7001);
    // Each failure is cleared before the next is set, so the result can come only from the one
    // under test.
    device_->mib().input_table_result = 0;
    device_->mib().detail_failures["1.1.5"] = -7002;
    EXPECT_EQ(option_->refresh_model_options(), -7002);
    // Assigning the map also removes the failure of "1.1.5". A failure of "1.1.23" is tolerated:
    // the refresh goes on and returns 0.
    device_->mib().detail_failures = {{"1.1.23", -7003}};
    EXPECT_EQ(option_->refresh_model_options(), 0);
    device_->mib().proprietary_input_result = -7004;
    EXPECT_EQ(option_->refresh_model_options(), -7004);
}

TEST_F(OptionTest, UnlistedTrayPaperBecomesUserDefined) {
    ScriptFullPrinter(device_->mib());
    // The same unlisted size appears in two records that differ in their kind. The plain one
    // becomes 10000, while the one of kind 5 is exempt and keeps 12345. The third has a listed
    // size and passes unchanged.
    HNWMibTrayRecord odd;
    odd.paper_size = 12345;
    HNWMibTrayRecord envelope;
    envelope.kind = 5;
    envelope.paper_size = 12345;
    HNWMibTrayRecord listed;
    listed.paper_size = 77;
    device_->mib().trays = {odd, envelope, listed};
    ASSERT_EQ(option_->refresh_model_options(), 0);
    const HNW_INPUT_TRAY_TABLE& table = option_->input_tray_table();
    EXPECT_EQ(table.records[0].paper_size, 10000);
    EXPECT_EQ(table.records[1].paper_size, 12345);
    EXPECT_EQ(table.records[2].paper_size, 77);
    // The printer's 19 tray paper codes are kept; their neighbours and the
    // user-defined code are not among them.
    for (const int32_t code :
         {4, 5, 6, 32, 33, 44, 57, 45, 39, 46, 70, 54, 58, 43, 83, 50, 78, 49, 77})
        EXPECT_TRUE(CKisyu2WJOption::is_known_tray_paper_size(code)) << code;
    for (const int32_t code : {0, 3, 7, 31, 34, 47, 84, 10000})
        EXPECT_FALSE(CKisyu2WJOption::is_known_tray_paper_size(code)) << code;
}

TEST_F(OptionTest, ATrayCountBeyondTheRecordsIsBounded) {
    ScriptFullPrinter(device_->mib());
    // The printer claims far more trays than the two it has records for, and below a negative
    // number. Either way the refresh has to succeed and keep within its table.
    device_->mib().claimed_tray_count = 1000;
    ASSERT_EQ(option_->refresh_model_options(), 0);
    device_->mib().claimed_tray_count = -4;
    ASSERT_EQ(option_->refresh_model_options(), 0);
    option_->set_known_device(true);
    // Applying walks the table kept from the refresh before, so it has to cope with the negative
    // claim too.
    EXPECT_EQ(option_->apply_to_printer_driver(kPrinter, 3), 0);
}

// ---- Applying -----------------------------------------------------------------------------

TEST_F(OptionTest, ApplyRefusesOtherTypesAndWritesNothingForPostScript) {
    RefreshFrom(ScriptFullPrinter);
    // Types 2 and 6 are unknown. Type 4 is supported for staging, but applying it is refused with
    // the same -5.
    EXPECT_EQ(option_->apply_to_printer_driver(kPrinter, 2), -5);
    EXPECT_EQ(option_->apply_to_printer_driver(kPrinter, 6), -5);
    EXPECT_EQ(option_->apply_to_printer_driver(kPrinter, 4), -5);
    EXPECT_EQ(option_->apply_to_printer_driver(nullptr, 3), -2);
    EXPECT_EQ(option_->apply_to_printer_driver("No Such Printer", 3), -9240);
    std::vector<std::u16string> entries;
    // One check at the end covers all the refused calls: none of them left an entry in the
    // printer's data.
    EXPECT_FALSE(StoredEntries(entries));
}

TEST_F(OptionTest, ApplyWritesModelOptionsTraysAndStagedValues) {
    RefreshFrom(ScriptFullPrinter);
    // Staged as 13 on this printer, and that is the number expected in the saved settings.
    ASSERT_EQ(option_->set_option(3, "Driver_InputTray", 11, 0), 0);
    ASSERT_EQ(option_->set_option(3, "Driver_HeaderFontName", "Mono", 0), 0);
    ASSERT_EQ(option_->load_driver_info(kPrinter, 2, 0), 0);
    CHNWDeviceInfoPCL* held = option_->held_driver_info();
    // The values were staged under type 3 and are applied for type 5, as both use the same pending
    // set.
    ASSERT_EQ(option_->apply_to_printer_driver(kPrinter, 5), 0);
    // The held settings are left alone.
    EXPECT_EQ(option_->held_driver_info(), held);
    // Applying works on settings of its own, so the held copy does not learn the new values. It
    // has to be opened again to see them.
    EXPECT_FALSE(held->HasInteger("FinisherType"));

    auto saved = Saved();
    int32_t value = 0;
    std::string text;
    const std::pair<const char*, int32_t> expected[] = {
        {"DDMOption771", 1},
        {"DDMOption780", 1},
        {"DDMOption794", 1},
        {"DDMOption798", 0},
        {"DDMOption797", 1},
        {"HCFType", 1},
        {"FinisherType", 10},
        {"BookletMaxNumber", 50},
        {"PunchHoleSelect", 4},
        {"PaperSizeGroup", 4},
        {"8K16KPaperSize", 1},
        {"Driver_DualColorPrint", 1},
        {"PasswordMinLength", 4},
        {"CustomUserPrompt", 3},
        {"OptionTrayModule", 2},
        {"LongSizePrintDetection", 1},
        {"Driver_InputTray", 13},
        // Trays 0 and 1 of the two records the printer filled; hundredths cut
        // toward zero.
        {"InputTray0.PaperSize", 4},
        {"InputTray1.PaperSize", 10000},
        {"InputTray0.FeedDirection", 1},
        {"InputTray1.CustomWidth", 210},
        {"InputTray1.CustomHeight", -1},
    };
    for (const auto& [name, number] : expected) {
        ASSERT_TRUE(saved->HasInteger(name, &value)) << name;
        EXPECT_EQ(value, number) << name;
    }
    // A tray gets custom measures only with the user-defined paper code, and tray 0 has code 4.
    EXPECT_FALSE(saved->HasInteger("InputTray0.CustomWidth"));
    // The printer gave two records, so trays 2 and 4 must not appear, not even with zero values.
    EXPECT_FALSE(saved->HasInteger("InputTray4.PaperSize"));
    EXPECT_FALSE(saved->HasInteger("InputTray2.PaperSize"));
    ASSERT_TRUE(saved->HasText("InputTray0.PaperText", &text));
    EXPECT_EQ(text, "Plain");
    ASSERT_TRUE(saved->HasText("InputTray0.UserColorName", &text));
    EXPECT_EQ(text, "White");
    ASSERT_TRUE(saved->HasText("NetworkAddressIPv6", &text));
    EXPECT_EQ(text, "fd00::45");
    ASSERT_TRUE(saved->HasText("Driver_HeaderFontName", &text));
    EXPECT_EQ(text, "Mono");
}

// Of six tray records, one the printer marks as no tray and the fifth, for
// which the driver has no place, are left out; the others reach their trays.
TEST_F(OptionTest, ApplyLeavesOutRecordsThatAreNoTrayOfTheDriver) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // RefreshFrom takes.
    RefreshFrom([](CQNSMMibAccess& mib) {
        ScriptFullPrinter(mib);
        HNWMibTrayRecord thick;
        thick.paper_size = 5;
        thick.paper_text = "Thick";
        // Copied from the thick record, so only the kind sets it apart and its paper size alone
        // would have been valid.
        HNWMibTrayRecord none = thick;
        none.kind = 5;
        // The new list is complete before it is assigned, so it can still read the two old
        // records. The third stands for tray 4, the fourth reaches tray 5 and the sixth tray 6.
        mib.trays = {mib.trays[0], mib.trays[1], none, thick, thick, thick};
    });
    ASSERT_EQ(option_->apply_to_printer_driver(kPrinter, 5), 0);
    auto saved = Saved();
    int32_t value = 0;
    EXPECT_FALSE(saved->HasInteger("InputTray4.PaperSize"));  // no tray
    // The name that would appear if "no place" were used as a tray number.
    EXPECT_FALSE(saved->HasInteger("InputTray-1.PaperSize"));
    for (const char* tray : {"InputTray5.PaperSize", "InputTray6.PaperSize"}) {
        ASSERT_TRUE(saved->HasInteger(tray, &value)) << tray;
        EXPECT_EQ(value, 5) << tray;
    }
}

TEST_F(OptionTest, ApplyPassesFullDeviceTextsWithoutReadingPastThem) {
    ScriptFullPrinter(device_->mib());
    // One text of exactly 64 characters and one longer: the first leaves no room for a terminator
    // in a field of 64, the second overflows it. Both must come out as 63 characters.
    device_->mib().trays[0].paper_text = std::string(64, 'P');
    device_->mib().trays[0].color_text = std::string(80, 'C');
    // The empty script keeps the long texts set above; passing ScriptFullPrinter here would
    // overwrite them.
    RefreshFrom([](CQNSMMibAccess&) {});
    ASSERT_EQ(option_->apply_to_printer_driver(kPrinter, 3), 0);
    std::string text;
    auto saved = Saved();
    ASSERT_TRUE(saved->HasText("InputTray0.PaperText", &text));
    EXPECT_EQ(text, std::string(63, 'P'));
    ASSERT_TRUE(saved->HasText("InputTray0.ColorText", &text));
    EXPECT_EQ(text, std::string(63, 'C'));
}

TEST_F(OptionTest, ApplyForAnUnknownDeviceWritesOnlyTheStagedValues) {
    ScriptFullPrinter(device_->mib());
    // Refreshed directly and not through RefreshFrom, so the options are read but the device stays
    // unknown.
    ASSERT_EQ(option_->refresh_model_options(), 0);
    // The N-up type can be staged for an unknown device, unlike duplex and input tray.
    ASSERT_EQ(option_->set_option(3, "Driver_NupType", 4, 0), 0);
    ASSERT_EQ(option_->apply_to_printer_driver(kPrinter, 3), 0);
    auto saved = Saved();
    int32_t value = 0;
    EXPECT_TRUE(saved->HasInteger("Driver_NupType", &value));
    EXPECT_EQ(value, 4);
    // The finisher was read from the printer, so its absence here comes from the known flag alone.
    EXPECT_FALSE(saved->HasInteger("FinisherType"));
    EXPECT_FALSE(saved->HasInteger("InputTray0.PaperSize"));
}

TEST_F(OptionTest, LongSizeDetectionNeedsARecentDriver) {
    {
        // Saves settings that carry an older structure version before anything is applied. The
        // block ends this object's life before the option opens the same printer.
        CHNWDeviceInfoPCL seed(kPrinter);
        ASSERT_EQ(seed.SetDdmFileName("zqzddmif.dll"), 0);
        ASSERT_EQ(seed.Load(false, 0, 0), 0);
        ASSERT_EQ(seed.set_driver_info("StructVersion", 0x617F, 0), 0);
        ASSERT_EQ(seed.Save(), 0);
    }
    // The full printer answers 1 for the detection, so if the entry is missing below, the stored
    // version is the reason and not the printer.
    RefreshFrom(ScriptFullPrinter);
    ASSERT_EQ(option_->apply_to_printer_driver(kPrinter, 3), 0);
    EXPECT_FALSE(Saved()->HasInteger("LongSizePrintDetection"));
}

// ---- The PostScript driver's name ------------------------------------------------------------

TEST_F(OptionTest, PostScriptDriverNameCarriesTheModel) {
    // The result is the length without the terminator: 3 for "ZQ ", 6 for the model and 3 for "
    // PS". refresh_driver_name builds the same name but answers 0 for success.
    EXPECT_EQ(option_->build_ps_driver_name(0), 12);
    EXPECT_STREQ(option_->get_ps_driver_name(), "ZQ LC-450 PS");
    EXPECT_EQ(option_->refresh_driver_name(), 0);

    const std::string longModel(300, 'M');
    std::unique_ptr<CKisyu2WJDevice, DestroyDevice> device(
        new CKisyu2WJDevice(kelmgmt::kProductIds[0], longModel.c_str()));
    // Declared after its device and so destroyed before it, as in the fixture.
    CKisyu2WJOption option(device.get());
    // The name is cut at 255 characters: "ZQ " and 252 of the 300 letters remain, and the closing
    // " PS" is lost.
    EXPECT_EQ(option.build_ps_driver_name(0), 255);
    EXPECT_EQ(std::string(option.get_ps_driver_name()), ("ZQ " + longModel).substr(0, 255));
}

}  // namespace
