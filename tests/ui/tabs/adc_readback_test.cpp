// The device read-back on the sample printer's properties, against the
// scripted stand-in of the communication library: what a device that
// answers fills in, what a device that answers nothing, garbage or too much
// leaves alone, the silent read at the sheet's first display, the address
// read for the web page, and the community name kept out of the trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/system/adc_library_loader.h"
#include "platform/adc_standin.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/adc_info_control.h"

namespace {

using sheettest::SheetFixture;

// InstallStandIn and RemoveStandIn are both given this path, so TearDown takes away exactly the
// file that Device put there.
const std::u16string kLibrary = sheettest::kDriverFolder + u"lc450adc.dll";
// An unusual word, so a hit in the trace or the call list can hardly be chance. kDevice hands it
// out as the community name, and the first test also checks that the CommunityName option equals
// it. Its absence from the trace therefore means it was read and withheld, not that it was
// missing.
const char kCommunity[] = "Zq7community";

// A printer that answers everything the sample asks.
const std::string kDevice = std::string() +
                            "string _ZQZADC_NetworkAddress 192.0.2.45\n"
                            "string _ZQZADC_CommunityName " +
                            kCommunity +
                            "\n"
                            "bool DuplexModule 1\n"
                            "bool HardDisk 1\n"
                            "bool InTrayEx2HCF 1\n"
                            "int FinisherType 4\n"
                            "bool OutTrayHCS 1\n"
                            "bool OffsetCatch 1\n"
                            "bool Finisher 0\n"
                            "int PrinterRomVersionMajor 2\n"
                            "int PrinterRomVersionMinor 0\n"
                            "int PrinterRomVersionRevision 1\n"
                            "int MinPasswordLength 4\n"
                            "trays ex\n"
                            "tray 210000 297000 0 stationery white\n"
                            "tray 297000 210000 0 heavyWeight yellow\n";

// Matches whole lines only: "SetAttribute _ZQZADC_Mode 1" is not found in a line that merely
// starts that way. Checks that a word appears nowhere use find on each line instead.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AdcReadBackTest : public SheetFixture {
  protected:
    // The loader is reset here and again in TearDown, so no loader state passes from one scripted
    // device to the next test's device.
    void SetUp() override {
        SheetFixture::SetUp();
        Zqpf::ResetAdcLoader();
    }
    void TearDown() override {
        pfadc::RemoveStandIn(kLibrary);
        Zqpf::ResetAdcLoader();
        SheetFixture::TearDown();
    }
    // The assertion is fatal only to this helper: a failed install returns from Device, and the
    // calling test runs on with the failure recorded. The script has to be in place before a read
    // starts, so tests call this before the click or before Run.
    void Device(const std::string& script) {
        std::string error;
        ASSERT_TRUE(pfadc::InstallStandIn(kLibrary, script, error)) << error;
    }
    // Plays the printer's properties: `before` runs at the first display,
    // `after` once the refresh that follows it has run.
    void PlayDeviceSheet(const std::function<void()>& before, const std::function<void()>& after,
                         bool document = false) {
        // The queued steps hold `before` and `after` by reference. That holds because RunSheet, at
        // the end of this method, plays them while the arguments are still alive.
        pfui::Queue("before", [&] { before(); });
        // An empty step on purpose. It gives the refresh that `before` set off a turn of its own,
        // so that `after` looks at controls which already show the new settings.
        pfui::Queue("refresh", [] {});
        pfui::Queue("after", [&] {
            after();
            // Closes the sheet from within the last step, which lets RunSheet return. Without it
            // the sheet would stay open with no step left to end it.
            pfui::SheetCancel();
        });
        if (document) {
            RunSheet();
        } else {
            RunSheet(false, u"Larkfield LC-450 Properties");
        }
    }
    // The same settings the open sheet works on. Tests that build a CADCInfomationControl
    // themselves pass this object, so what the control applies can be read back through Option.
    Zqpf::IDataMgr& Data() { return Object()->GetDataMgr(); }
    void Set(const std::string& feature, const std::string& option) {
        ASSERT_EQ(Data().SetOptionString(feature, option), S_OK) << feature;
    }
    std::u16string Wide(const std::string& feature) {
        std::u16string text;
        Data().GetOptionW(feature, text);
        return text;
    }
    // Takes the expected wording from the driver's own description by its id, so the tests compare
    // messages without repeating their text.
    std::u16string Message(UINT id) {
        std::u16string text;
        Data().LoadDescriptionString(id, text);
        return text;
    }
};

// Follows one click on the button from the device's answers to the options, the page's controls
// and the library calls. The checks inside `after` need the live sheet; those on the recorded
// calls come once it has closed.
TEST_F(AdcReadBackTest, GetPrinterInformationFillsTheSettingsAndReports) {
    Device(kDevice);
    pfui::Mark mark = 0;
    PlayDeviceSheet(
        [&] {
            // Taken just before the click, so TraceSince(mark) covers the whole read-back. The
            // variable lives outside both lambdas because one step sets it and a later one uses
            // it.
            mark = pfui::TraceMark();
            // Starts from the opposite of what the device reports, so "True" afterwards can only
            // have come from the read.
            Set("DuplexOption", "False");
            HWND button = Control("BTN_D038_GetPrinterInfomation");
            ASSERT_NE(button, nullptr);
            pfui::Click(button);
        },
        [&] {
            // Traced from kDevice: FinisherType 4 gives "CFinisher" although the plain Finisher
            // flag is 0, and ROM 2.0.1 falls into "Middle". Both trays measure A4; 210000 by
            // 297000 becomes "LEF", while the swapped 297000 by 210000 becomes "SEF" with a width
            // of 297000. The four Caps...Changed options turn "On" only with a full read like this
            // one.
            const struct {
                const char* feature;
                const char* option;
            } expected[] = {
                {"DuplexOption", "True"},
                {"HardDisk", "True"},
                {"TrayComposition", "4TrayHC"},
                {"Finisher", "CFinisher"},
                {"Stacker", "True"},
                {"OffsetCatchTray", "True"},
                {"ROMVersion", "Middle"},
                {"MinDigitPasscode", "4"},
                {"NetworkAddress", "192.0.2.45"},
                {"CommunityName", kCommunity},
                {"GetTrayInfomation", "On"},
                {"CapsOtherChanged", "On"},
                {"CapsPapersChanged", "On"},
                {"CapsInputBinsChanged", "On"},
                {"CapsExtentChanged", "On"},
                {"PaperSize_Tray1", "A4"},
                {"PaperDirection_Tray1", "LEF"},
                {"PaperType_Tray1", "Plain"},
                {"PaperColor_Tray1", "White"},
                {"PaperSize_Tray2", "A4"},
                {"PaperDirection_Tray2", "SEF"},
                {"PaperColor_Tray2", "Yellow"},
                {"PaperWidth_Tray2", "297000"},
            };
            for (const auto& e : expected) EXPECT_EQ(Option(e.feature), e.option) << e.feature;
            EXPECT_EQ(Wide("ADCResult"), Message(Zqpf::kAdcResultSuccess));
            EXPECT_EQ(pfui::Text(Control("EDT_D038_ADCResult")), Message(Zqpf::kAdcResultSuccess));
            // The option holds "True" while the combo box shows its display text, so this proves
            // the page was redrawn and not just the settings changed.
            EXPECT_EQ(pfui::Text(Control("CMB_T001_HardDisk")), u"Installed");
            // The trace never carries the community name.
            for (const std::string& line : pfui::TraceSince(mark))
                EXPECT_EQ(line.find(kCommunity), std::string::npos) << line;
        });
    // Read after the sheet has closed, so the list covers its whole life. A single CloseDevice
    // therefore means that one session was held and that it was ended.
    const std::vector<std::string> calls = pfadc::Calls();
    EXPECT_TRUE(Has(calls, "SetAttribute _ZQZADC_LangId 1033"));
    EXPECT_TRUE(Has(calls, "SetAttribute _ZQZADC_Mode 1"));
    EXPECT_TRUE(Has(calls, "SelectDevice KELPORT: Larkfield LC-450 PCL6 1.3.6.1.4.1.0.450"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseDevice"), 1);
    for (const std::string& line : calls) {
        EXPECT_EQ(line.find("EWSTryAddress"), std::string::npos) << "mode 1 sends no address";
        EXPECT_EQ(line.find(kCommunity), std::string::npos) << line;
    }
}

// Devices whose answers cannot be used: nothing is applied, the switch goes
// off and the result says the printer could not be used.  Only a device
// that cannot be reached at all clears the stored address, so the next read
// looks for it afresh.
struct UnusableCase {
    // Serves as the test's suffix, so it must be unique and made of letters, digits and
    // underscores. The test also compares it with "not_opened" to pick the expected number of
    // closes, so renaming that case means changing the comparison too.
    const char* name;
    std::string script;
    const char* address;  // NetworkAddress afterwards
    // Expected GetTrayInfomation, the option behind the switch. It is "On" only for
    // partial_success, where the device did answer.
    const char* bidiSwitch;
    // Expected CommunityName. It stays empty unless the answer was good enough to keep, as in
    // partial_success.
    const char* community;
};

// Usable answers that follow the faulty line of a case. Because a duplex unit is on offer,
// DuplexOption staying "False" shows that the read was refused and not that there was nothing to
// apply. It holds no address, so by itself it is the no_address case. It must stay above
// kUnusable, whose entries copy it during start-up in order of definition.
const std::string kGoodRest =
    "bool DuplexModule 1\n"
    "string _ZQZADC_CommunityName public\n";

const UnusableCase kUnusable[] = {
    {"unreachable", "select 5\n" + kGoodRest, "", "Off", ""},
    {"not_opened", "open fail\n" + kGoodRest, "", "Off", ""},
    {"no_address", kGoodRest, "198.51.100.7", "Off", ""},
    {"address_read_fails", "fail _ZQZADC_NetworkAddress 7\n" + kGoodRest, "198.51.100.7", "Off",
     ""},
    // A refused attribute ends the session before the device is selected.
    {"mode_refused", "fail _ZQZADC_Mode 9\n" + kGoodRest, "", "Off", ""},
    {"garbage_address", "string _ZQZADC_NetworkAddress http://x/ y\\x01\n" + kGoodRest,
     "198.51.100.7", "Off", ""},
    {"address_too_long",
     "string _ZQZADC_NetworkAddress " + std::string(600, 'a') + "\n" + kGoodRest, "198.51.100.7",
     "Off", ""},
    {"community_too_long",
     "string _ZQZADC_NetworkAddress 192.0.2.45\nbool DuplexModule 1\n"
     "string _ZQZADC_CommunityName " +
         std::string(45, 'c') + "\n",
     "198.51.100.7", "Off", ""},
    {"partial_success", "result 8\nstring _ZQZADC_NetworkAddress 192.0.2.45\n" + kGoodRest,
     "192.0.2.45", "On", "public"},
};

class AdcUnusableTest : public AdcReadBackTest,
                        public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(AdcUnusableTest, LeavesTheSettingsAsTheyWere) {
    const UnusableCase& c = GetParam();
    Device(c.script);
    PlayDeviceSheet(
        [&] {
            Set("NetworkAddress", "198.51.100.7");
            Set("DuplexOption", "False");
            pfui::Click(Control("BTN_D038_GetPrinterInfomation"));
        },
        [&] {
            EXPECT_EQ(Option("DuplexOption"), "False");
            EXPECT_EQ(Option("NetworkAddress"), c.address);
            EXPECT_EQ(Option("GetTrayInfomation"), c.bidiSwitch);
            // Holds for partial_success too: a stored address and community name do not count as
            // changed capabilities.
            EXPECT_EQ(Option("CapsOtherChanged"), "Off");
            EXPECT_EQ(Option("CommunityName"), c.community);
            EXPECT_EQ(Wide("ADCResult"), Message(Zqpf::kAdcResultFailure));
        });
    // The open attempt is recorded even when it fails, so the OpenDevice line is expected in
    // not_opened as well; only the matching close is missing there.
    const std::vector<std::string> calls = pfadc::Calls();
    EXPECT_TRUE(Has(calls, "OpenDevice lc450str.dll lc450dev.dll"));
    // Every device that was opened is closed once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseDevice"),
              std::string(c.name) == "not_opened" ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, AdcUnusableTest, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) {
                             return std::string(info.param.name);
                         });

// The second tray's stationery name is 70 characters long and cannot be taken. The first tray is
// sound but is dropped with it, since trays are applied together or not at all. The options read
// before them stay, and the result still counts as a success.
TEST_F(AdcReadBackTest, AnUnreadableTrayKeepsTheOptionsButNoTrays) {
    Device(
        "string _ZQZADC_NetworkAddress 192.0.2.45\n"
        "string _ZQZADC_CommunityName public\n"
        "bool DuplexModule 1\n"
        "trays ex\n"
        "tray 210000 297000 0 stationery white\n"
        "tray 210000 297000 0 " +
        std::string(70, 's') + " white\n");
    PlayDeviceSheet([&] { pfui::Click(Control("BTN_D038_GetPrinterInfomation")); },
                    [&] {
                        EXPECT_EQ(Option("DuplexOption"), "True");
                        EXPECT_EQ(Option("PaperSize_Tray1"), "");
                        EXPECT_EQ(Option("PaperType_Tray2"), "");
                        EXPECT_EQ(Wide("ADCResult"), Message(Zqpf::kAdcResultSuccess));
                    });
}

TEST_F(AdcReadBackTest, TheSwitchReadsAtOnceAndShowsWhatTheReadLeft) {
    Device("select 5\n");
    PlayDeviceSheet(
        [&] {
            // Only the switch is clicked here, not the button, so the mode 1 session found at the
            // end must have been started by the switch itself.
            HWND on = Control("RBN_D038_BiDirectionalCommunication_On");
            ASSERT_NE(on, nullptr);
            // The click runs the read-back before the choice is taken; the
            // printer does not answer, so it does not take.
            EXPECT_TRUE(DidNotTake(FailuresOf([&] { pfui::Click(on); })));
        },
        [&] {
            // An unreachable printer turns the switch back off.
            EXPECT_EQ(Option("GetTrayInfomation"), "Off");
            // Asks the radio button itself: the option may already say "Off" while the page still
            // shows the user's click.
            EXPECT_EQ(
                SendMessageW(Control("RBN_D038_BiDirectionalCommunication_Off"), BM_GETCHECK, 0, 0),
                BST_CHECKED);
            EXPECT_EQ(Wide("ADCResult"), Message(Zqpf::kAdcResultFailure));
        });
    EXPECT_TRUE(Has(pfadc::Calls(), "SetAttribute _ZQZADC_Mode 1"));
}

// The silent read of a sheet's first display (the sheets' own wiring is
// played by kelhost's tests): options and trays applied, no address, no
// community name, no message.
TEST_F(AdcReadBackTest, TheSilentReadAppliesOptionsOnly) {
    Device(kDevice);
    PlayDeviceSheet(
        [&] {
            Set("DuplexOption", "False");
            Set("NetworkAddress", "198.51.100.7");
            Zqpf::CADCInfomationControl control(nullptr, &Data());
            // A marker value: the silent mode must leave the caller's string as it is, not even
            // empty it.
            std::string address = "untouched";
            // Run returns 0 for success and has applied its result by then, so the options are
            // checked at once, without waiting for a refresh.
            EXPECT_EQ(control.Run(Zqpf::kAdcModeSilent, address), 0u);
            EXPECT_EQ(address, "untouched");
            EXPECT_EQ(Option("DuplexOption"), "True");
            EXPECT_EQ(Option("PaperType_Tray1"), "Plain");
            EXPECT_EQ(Option("NetworkAddress"), "198.51.100.7");
            EXPECT_EQ(Option("CommunityName"), "");
            EXPECT_EQ(Option("CapsOtherChanged"), "Off");
        },
        [] {});
    const std::vector<std::string> calls = pfadc::Calls();
    EXPECT_TRUE(Has(calls, "SetAttribute _ZQZADC_Mode 3"));
    // The stored address is handed to the library as the one to try. The button's read in mode 1
    // sends no such line.
    EXPECT_TRUE(Has(calls, "SetAttribute _ZQZADC_EWSTryAddress 198.51.100.7"));
    // kDevice would answer both strings if asked, so this shows that they are not requested at
    // all, rather than read and thrown away.
    for (const std::string& line : calls)
        EXPECT_EQ(line.find("GetValueString"), std::string::npos) << line;
}

TEST_F(AdcReadBackTest, TheWebPageAddressIsReadWithoutApplyingAnything) {
    PlayDeviceSheet(
        [&] {
            Set("DuplexOption", "False");
            Set("NetworkAddress", "198.51.100.7");
            std::string address;
            {
                Device("result 8\nstring _ZQZADC_NetworkAddress 192.0.2.45\n");
                Zqpf::CADCInfomationControl control(nullptr, &Data());
                EXPECT_NE(control.Run(Zqpf::kAdcModeAddress, address), 0u);
                EXPECT_EQ(address, "");
            }
            Device(kDevice);
            Zqpf::CADCInfomationControl control(nullptr, &Data());
            EXPECT_EQ(control.Run(Zqpf::kAdcModeAddress, address), 0u);
            EXPECT_EQ(address, "192.0.2.45");
            EXPECT_TRUE(Has(pfadc::Calls(), "SetAttribute _ZQZADC_EWSTryAddress 198.51.100.7"));
            // The device reports a duplex unit and another address; neither reaches the settings,
            // because this mode only fills the caller's string.
            EXPECT_EQ(Option("DuplexOption"), "False");
            EXPECT_EQ(Option("NetworkAddress"), "198.51.100.7");
        },
        [] {});
}

// The paper summary names the paper the printer reported in the chosen
// tray, while talking to the printer is on.
TEST_F(AdcReadBackTest, ThePaperSummaryNamesTheTraysPaper) {
    Device(
        "string _ZQZADC_NetworkAddress 192.0.2.45\n"
        "trays plain\n"
        "tray 210000 297000 0 stationery white\n");
    // Filled in by the steps and compared after RunSheet has returned, so they have to outlive the
    // sheet.
    std::u16string before, after, off;
    const auto summary = [] { return pfui::Text(Control("EDT_T003_PaperSummary")); };
    // The summary box is on the page with index 1, which has to be shown before its text is read.
    // From here each step changes something and posts a refresh, and the next step reads the
    // result.
    pfui::Queue("tab", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("read", [&] {
        Set("InputBin", "Tray1");
        Set("GetTrayInfomation", "On");
        PostMessageW(pfui::SheetPage(pfui::CurrentSheet(), 1), Zqpf::kMsgRefresh, 0, 0);
    });
    pfui::Queue("before", [&] {
        before = summary();
        Zqpf::CADCInfomationControl control(nullptr, &Data());
        std::string address;
        EXPECT_EQ(control.Run(Zqpf::kAdcModeSilent, address), 0u);
        // Posted rather than sent, so the step returns first and the page refreshes before "after"
        // reads the box.
        PostMessageW(pfui::SheetPage(pfui::CurrentSheet(), 1), Zqpf::kMsgRefresh, 0, 0);
    });
    pfui::Queue("after", [&] {
        after = summary();
        // Only the switch changes; the tray data stays in the settings.
        Set("GetTrayInfomation", "Off");
        PostMessageW(pfui::SheetPage(pfui::CurrentSheet(), 1), Zqpf::kMsgRefresh, 0, 0);
    });
    pfui::Queue("off", [&] {
        off = summary();
        pfui::SheetCancel();
    });
    RunSheet();
    // Tray 1 still holds its A4 after the switch went off, so the paper missing from `off` is due
    // to the switch and not to lost data.
    EXPECT_EQ(Option("PaperSize_Tray1"), "A4");
    ASSERT_EQ(before.find(u"White"), std::u16string::npos);
    // Takes everything from "Paper tray: " to the end of the text, so the tray must be the
    // summary's last entry. If `before` ends in "Paper tray: X", then `after` must contain "Paper
    // tray: X (A4, White, Plain)". Were the label absent, substr would throw.
    const std::u16string tray = before.substr(before.find(u"Paper tray: "));
    EXPECT_NE(after.find(tray + u" (A4, White, Plain)"), std::u16string::npos)
        << std::string(after.begin(), after.end());
    EXPECT_EQ(off.find(u"White"), std::u16string::npos) << "only while the switch is on";
}

// An empty address is accepted. Brackets, colons and the percent sign have to pass for IPv6
// addresses with a port or a zone, while slashes, question marks, quotes, blanks and control
// characters are refused.
TEST(AdcAddressTest, OnlyHostNamesAndAddressesAreTaken) {
    for (const char* good :
         {"", "192.0.2.1", "printer-3.example.org", "[2001:db8::1]:8080", "fe80::1%eth0"})
        EXPECT_TRUE(Zqpf::IsPlausibleDeviceAddress(good)) << good;
    for (const char* bad : {"http://x", "a b", "x/y", "x?y", "x\"y", "\x7f"})
        EXPECT_FALSE(Zqpf::IsPlausibleDeviceAddress(bad)) << bad;
    // The letters are all allowed ones, so it is the length of 256 alone that is refused.
    EXPECT_FALSE(Zqpf::IsPlausibleDeviceAddress(std::string(256, 'a')));
}

}  // namespace
