// The rules that turn a printer's answers into settings, over a scripted
// device and a small model: every installable option the rules know, the
// dual colour and diffusion values, the paper-size lookup, the media names
// and the tray records with their numbering.

#include "ui/tabs/adc_answer_map.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Zqpf;

// Scripts a printer's answers and a small printer model in maps, runs the mapping rules over them
// and compares the settings that come out. A name missing from a device map makes that read fail,
// which keeps "no answer" apart from false or 0. The installable options go through
// MapInstalledOptions, mostly one at a time by way of MapOne, and land in a pending map. Paper
// sizes and media names are first tested alone and then as parts of ReadTrayInformation. Custom
// media names bypass the returned settings and are written straight to the model, so the tests
// look for them in its wide map.
class FakeDevice : public IAdcDeviceAnswers {
  public:
    bool ReadBoolean(const std::string& name, bool& value) override {
        const auto found = booleans.find(name);
        if (found == booleans.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadInteger(const std::string& name, int32_t& value) override {
        const auto found = integers.find(name);
        if (found == integers.end()) return false;
        value = found->second;
        return true;
    }
    // Each form of the count has its own switch, but both report the same trayCount. With both
    // switches off, the device has no tray count at all.
    bool ReadTrayCount(bool extended, WORD& count) override {
        if (extended ? !exCount : !plainCount) return false;
        count = trayCount;
        return true;
    }
    bool ReadTray(bool extended, WORD index, AdcTrayRecord& record) override {
        // Recorded before the failure check, so a refused index shows up as well and a test can
        // prove that a tray was never asked for.
        readTrays.push_back(index);
        lastExtended = extended;
        // The default failingTray of -1 matches no index, because a WORD is never negative.
        if (index >= trays.size() || index == failingTray) return false;
        record = trays[index];
        return true;
    }

    std::map<std::string, bool> booleans;
    std::map<std::string, int32_t> integers;
    bool exCount = false;
    bool plainCount = false;
    WORD trayCount = 0;
    std::vector<AdcTrayRecord> trays;
    int failingTray = -1;
    std::vector<WORD> readTrays;
    bool lastExtended = false;
};

class FakeModel : public IAdcModelAccess {
  public:
    // A feature without an entry has no options, which to the rules looks the same as an empty
    // list.
    std::vector<std::string> Options(const std::string& feature) override {
        const auto found = options.find(feature);
        return found == options.end() ? std::vector<std::string>() : found->second;
    }
    bool OptionAttribute(const std::string& feature, const std::string& option,
                         const std::string& attribute, std::vector<std::string>& values) override {
        // The key joins the three names with slashes, as in "PaperSize/A4/PaperDimension", so an
        // attribute that ends in a colon keeps it in the key. An entry with an empty list counts
        // as a failed read.
        const auto found = attributes.find(feature + "/" + option + "/" + attribute);
        if (found == attributes.end()) return false;
        values = found->second;
        return !values.empty();
    }
    bool FeatureDefault(const std::string& feature, std::string& value) override {
        const auto found = defaults.find(feature);
        if (found == defaults.end()) return false;
        value = found->second;
        return true;
    }
    bool Current(const std::string& feature, std::string& value) override {
        const auto found = current.find(feature);
        if (found == current.end()) return false;
        value = found->second;
        return true;
    }
    std::vector<std::string> HiddenOptions(const std::string& feature) override {
        return hidden[feature];
    }
    // 65001 is UTF-8, so the narrow names a device sends are expected to be decoded as UTF-8
    // bytes.
    UINT CodePage() override { return 65001; }
    void SetOption(const std::string& feature, const std::string& option) override {
        current[feature] = option;
    }
    // Custom media names arrive here, under keys such as "Custom02_CustomName".
    void SetWide(const std::string& feature, const std::u16string& text) override {
        wide[feature] = text;
    }

    std::map<std::string, std::vector<std::string>> options;
    std::map<std::string, std::vector<std::string>> attributes;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> current;
    std::map<std::string, std::vector<std::string>> hidden;
    std::map<std::string, std::u16string> wide;
};

// The pending value of one installable option, none when it was left out.
std::optional<std::string> MapOne(const std::string& option, FakeDevice& device, FakeModel& model) {
    // Replaces the option list in the caller's model, and the change stays after the call. The
    // pending map is new each time, so nothing from an earlier call can pass for a result.
    model.options["InstallableOptionList"] = {option};
    AdcSettingMap pending;
    MapInstalledOptions(device, model, pending);
    const auto found = pending.find(option);
    // A missing entry and an entry with empty text are different results: the first gives nullopt,
    // the second an empty string.
    if (found == pending.end()) return std::nullopt;
    return found->second;
}

struct OptionCase {
    const char* option;
    std::map<std::string, bool> booleans;
    std::map<std::string, int32_t> integers;
    // nullopt means that the rule must write no entry, which is not the same as writing "None" or
    // "False".
    std::optional<std::string> expected;
};

TEST(AdcAnswerMapTest, EveryInstallableOptionMapsItsAnswer) {
    // The integer rules do not share one test for true: EnvelopeTraySetting is true for 1 but not
    // for 2, while CancelGlossLimitation is true for 7. PhonebookExpansion turns true between 998
    // and 999. Where several answers are true, the order of the rule decides: InTrayHCFA3 beats
    // InTrayHCF3_1. Mailbox n is tied to bit n - 1, so 5 (binary 101) takes away mailboxes 1 and
    // 3, and 512 (bit 9) takes away mailbox 10.
    const OptionCase cases[] = {
        // Booleans straight through; a failed read leaves the entry out.
        {"HardDisk", {{"HardDisk", true}}, {}, "True"},
        {"HardDisk", {}, {}, std::nullopt},
        {"RamDisk", {{"RamDisk", false}}, {}, "False"},
        {"DuplexOption", {{"DuplexModule", true}}, {}, "True"},
        {"SeparatorsCoversTray", {{"FinisherInterposer", true}}, {}, "True"},
        {"SideOutputTray", {{"OutTraySide", false}}, {}, "False"},
        {"BookletTray", {{"FinisherBooklet", true}}, {}, "True"},
        {"TriFoldOutputTray", {{"FinisherFolder", true}}, {}, "True"},
        {"TrimmerSquareFold", {{"TrimmerSquareFold", true}}, {}, "True"},
        {"CoilPunch", {{"GBCPuncher", true}}, {}, "True"},
        {"InnerOutputTray", {{"OutTrayCenter2", true}}, {}, "True"},
        {"MailboxTray", {{"OutTrayMailBox", false}}, {}, "False"},
        {"FaxModule", {{"FAXUnit", true}}, {}, "True"},
        {"Stacker", {{"OutTrayHCS", true}}, {}, "True"},
        // Integers against their value.
        {"EnvelopeTraySetting", {}, {{"EnvelopeTraySetting", 1}}, "True"},
        {"EnvelopeTraySetting", {}, {{"EnvelopeTraySetting", 2}}, "False"},
        {"EnvelopeFuser", {}, {{"UseEnvelopeAsPaperType", 1}}, "True"},
        {"SmallSizeFeederSetting", {}, {{"SmallTraySetting", 0}}, "False"},
        {"FaxKit2", {}, {{"FAXType", 2}}, "True"},
        {"FaxKit2", {}, {{"FAXType", 1}}, "False"},
        {"PhonebookExpansion", {}, {{"FAXMaxSpeedDial", 998}}, "False"},
        {"PhonebookExpansion", {}, {{"FAXMaxSpeedDial", 999}}, "True"},
        {"CancelGlossLimitation", {}, {{"PrintLimitedOffCoating1", 7}}, "True"},
        {"SpeedModeSetting", {}, {{"SpeedModeSetting", 0}}, "False"},
        {"UseSpecialPaper", {}, {{"LongSizePrintDetection", 1}}, "True"},
        {"UseSpecialPaper", {}, {}, std::nullopt},
        // Offset catch tray: always written, true only without a finisher.
        {"OffsetCatchTray", {{"OffsetCatch", true}, {"Finisher", false}}, {}, "True"},
        {"OffsetCatchTray", {{"OffsetCatch", true}, {"Finisher", true}}, {}, "False"},
        {"OffsetCatchTray", {{"OffsetCatch", true}}, {}, "False"},
        {"OffsetCatchTray", {}, {}, "False"},
        // High-capacity feeders: the first that reads true.
        {"HCFTray",
         {{"InTrayHCF", false}, {"InTrayHCFA3", true}, {"InTrayHCF3_1", true}},
         {},
         "HCF1A3"},
        {"HCFTray", {{"InTrayHCF2", true}}, {}, "HCF2"},
        {"HCFTray", {{"InTrayHCF3_1", true}}, {}, "HCF1A3_31"},
        {"HCFTray", {}, {}, "None"},
        // Hole punching; failed reads count as false.
        {"HolePunchingSettings",
         {{"FinisherPunchHole2_4", true}, {"FinisherPunchHole2", true}},
         {},
         "2_4_Holes"},
        {"HolePunchingSettings", {{"FinisherPunchHole2_3", true}}, {}, "2_3_Holes"},
        {"HolePunchingSettings",
         {{"FinisherPunchHole2", true}, {"FinisherPunchHole3", true}},
         {},
         "2_3_Holes"},
        {"HolePunchingSettings",
         {{"FinisherPunchHole2", true}, {"FinisherPunchHole4", true}},
         {},
         "2_4_Holes"},
        {"HolePunchingSettings", {{"FinisherPunchHole2", true}}, {}, "2_Holes"},
        {"HolePunchingSettings",
         {{"FinisherPunchHole3", true}, {"FinisherPunchHole4", true}},
         {},
         "3_4Holes"},
        {"HolePunchingSettings", {{"FinisherPunchHole3", true}}, {}, "3_Holes"},
        {"HolePunchingSettings", {{"FinisherPunchHole4", true}}, {}, "4_Holes"},
        {"HolePunchingSettings", {}, {}, "None"},
        // Numbers into text, within their widths.
        {"MaxBookletNumber", {}, {{"FinisherBookletImpression", 25}}, "MaxBookletNum_25"},
        {"MaxBookletNumber", {}, {{"FinisherBookletImpression", 1000}}, std::nullopt},
        {"MinDigitPasscode", {}, {{"MinPasswordLength", 8}}, "8"},
        {"MinDigitPasscode", {}, {{"MinPasswordLength", 100}}, std::nullopt},
        {"MinDigitPasscode", {}, {{"MinPasswordLength", -3}}, std::nullopt},
        // Mailbox permissions: a set bit takes the mailbox away (5: 1 and 3).
        {"PermissionMailbox1", {}, {{"MonopolyMailboxBin", 5}}, "False"},
        {"PermissionMailbox2", {}, {{"MonopolyMailboxBin", 5}}, "True"},
        {"PermissionMailbox3", {}, {{"MonopolyMailboxBin", 5}}, "False"},
        {"PermissionMailbox10", {}, {{"MonopolyMailboxBin", 512}}, "False"},
        {"PermissionMailbox11", {}, {{"MonopolyMailboxBin", 0}}, std::nullopt},
        // Coded integers.
        {"RegionalPaperSetting", {}, {{"PaperSizeGroupSetting", 1}}, "Mm"},
        {"RegionalPaperSetting", {}, {{"PaperSizeGroupSetting", 3}}, "Legal13"},
        {"RegionalPaperSetting", {}, {{"PaperSizeGroupSetting", 5}}, "Legal"},
        {"RegionalPaperSetting", {}, {{"PaperSizeGroupSetting", 0}}, std::nullopt},
        {"RegionalPaperSetting", {}, {{"PaperSizeGroupSetting", 6}}, std::nullopt},
        {"SwitchPaperSize", {}, {{"PaperSize8KSetting", 1}}, "Taiwan"},
        {"SwitchPaperSize", {}, {{"PaperSize8KSetting", 0}}, "GCO"},
        {"SelectAccountingID", {}, {{"UserPromptSetting", 0}}, "None"},
        {"SelectAccountingID", {}, {{"UserPromptSetting", 1}}, "UserID"},
        {"SelectAccountingID", {}, {{"UserPromptSetting", 2}}, "AccountID"},
        {"SelectAccountingID", {}, {{"UserPromptSetting", 9}}, "Both"},
        // Finisher types; with "DFinisherFold" listed (below) the folder is
        // read too.
        {"Finisher", {}, {{"FinisherType", 2}}, "BFinisher"},
        {"Finisher", {}, {{"FinisherType", 4}}, "CFinisher"},
        {"Finisher", {}, {{"FinisherType", 5}}, "DFinisher"},
        {"Finisher", {{"FinisherFolder", true}}, {{"FinisherType", 5}}, "DFinisherFold"},
        {"Finisher", {}, {{"FinisherType", 6}}, "AFinisher"},
        {"Finisher", {}, {{"FinisherType", 8}}, "AFinisher"},
        {"Finisher", {}, {{"FinisherType", 7}}, "SBFinisher"},
        {"Finisher", {}, {{"FinisherType", 3}}, "None"},
        {"Finisher", {{"FinisherFolder", true}}, {}, std::nullopt},
        // A name the rules do not know maps nothing.
        {"Unknown", {{"Unknown", true}}, {}, std::nullopt},
    };
    for (const OptionCase& c : cases) {
        // A new device and model for each row keep the answers of one row from reaching the next.
        FakeDevice device;
        device.booleans = c.booleans;
        device.integers = c.integers;
        FakeModel model;
        // Every row gets this list, but only the finisher rows depend on it. Type 5 without a
        // folder answer still gives "DFinisher", so a failed folder read counts as no folder.
        model.options["Finisher"] = {"None", "DFinisher", "DFinisherFold"};
        // Several rows share an option name, so the message alone does not tell them apart; the
        // expected value printed with it helps to find the row.
        EXPECT_EQ(MapOne(c.option, device, model), c.expected) << c.option;
    }
}

TEST(AdcAnswerMapTest, FinisherFolderAlsoSetsTheTriFoldTray) {
    FakeDevice device;
    device.integers = {{"FinisherType", 5}};
    device.booleans = {{"FinisherFolder", false}};
    FakeModel model;
    model.options["InstallableOptionList"] = {"Finisher"};
    // "DFinisher" is left out of the list on purpose or not, yet it is the expected result below:
    // the rule writes its name without asking whether the model lists it.
    model.options["Finisher"] = {"None", "DFinisherFold"};
    AdcSettingMap pending;
    MapInstalledOptions(device, model, pending);
    EXPECT_EQ(pending["Finisher"], "DFinisher");
    EXPECT_EQ(pending["TriFoldOutputTray"], "False");
    // Without the folding finisher among the options the folder is not read.
    model.options["Finisher"] = {"None", "DFinisher"};
    MapInstalledOptions(device, model, pending);
    // The same pending map was used for both calls and held "False" for this tray after the first,
    // so MapInstalledOptions must drop old entries before it maps.
    EXPECT_EQ(pending.count("TriFoldOutputTray"), 0u);
}

// The options are tried in list order, and the first whose limit is greater than the device's
// version wins. A limit is exclusive: 1.4.255 is below 1.5 and gives "Old", while 1.5.0 equals it
// and moves on to "Mid". In the same way 2.0.2 gives "Mid" and 2.0.3 gives "New", the last option,
// which takes whatever is left.
TEST(AdcAnswerMapTest, RomVersionPicksTheFirstLimitAboveTheDevice) {
    FakeModel model;
    model.options["ROMVersion"] = {"Old", "Mid", "New"};
    model.attributes["ROMVersion/Old/*Caravel_ROMLimit:"] = {"1.5"};
    model.attributes["ROMVersion/Mid/*Caravel_ROMLimit:"] = {"2.0.3"};
    // The last option's limit is never read.
    model.attributes["ROMVersion/New/*Caravel_ROMLimit:"] = {"garbage"};
    struct Case {
        int32_t major, minor, revision;
        std::optional<std::string> expected;
    };
    // A version of 0.0.0 is below every limit, yet it gives no entry instead of "Old". Packed one
    // byte to a part, 1.256.0 would carry into the major number and read as 2.0.0, which would
    // wrongly give "Mid".
    const Case cases[] =
        {
            {1, 4, 255, "Old"},        {1, 5, 0, "Mid"}, {2, 0, 2, "Mid"},
            {2, 0, 3, "New"},          {9, 9, 9, "New"}, {0, 0, 0, std::nullopt},
            {1, 256, 0, std::nullopt},  // a part beyond a byte would spill into the next
        };
    for (const Case& c : cases) {
        FakeDevice device;
        device.integers = {{"PrinterRomVersionMajor", c.major},
                           {"PrinterRomVersionMinor", c.minor},
                           {"PrinterRomVersionRevision", c.revision}};
        EXPECT_EQ(MapOne("ROMVersion", device, model), c.expected)
            << c.major << "." << c.minor << "." << c.revision;
    }
    // A limit that cannot be read, or is 0, ends the rule without an entry.
    FakeDevice device;
    // Version 3.0.0 is above the limit of "Old", so the search is sure to reach the limit of
    // "Mid", which the next two checks spoil in turn.
    device.integers = {{"PrinterRomVersionMajor", 3},
                       {"PrinterRomVersionMinor", 0},
                       {"PrinterRomVersionRevision", 0}};
    model.attributes["ROMVersion/Mid/*Caravel_ROMLimit:"] = {"0.0.0"};
    EXPECT_EQ(MapOne("ROMVersion", device, model), std::nullopt);
    model.attributes.erase("ROMVersion/Mid/*Caravel_ROMLimit:");
    EXPECT_EQ(MapOne("ROMVersion", device, model), std::nullopt);
    // One missing part of the device's version ends it too.
    device.integers.erase("PrinterRomVersionMinor");
    // A single option is also the last one, so its limit is not read. Only the missing minor
    // number can stop the rule here.
    model.options["ROMVersion"] = {"Only"};
    EXPECT_EQ(MapOne("ROMVersion", device, model), std::nullopt);
}

TEST(AdcAnswerMapTest, MemoryTrayCompositionAndCreep) {
    FakeModel model;
    // The memory size must equal an option's mapped number: 512 gives "M512", but 1024 gives no
    // entry and is not rounded down to the largest option. The text "x512" is not a number and
    // must not stop or satisfy the search.
    model.options["InstalledMemory"] = {"M256", "M512", "Bad"};
    model.attributes["InstalledMemory/M256/*DdmMap:"] = {"256"};
    model.attributes["InstalledMemory/Bad/*DdmMap:"] = {"x512"};
    model.attributes["InstalledMemory/M512/*DdmMap:"] = {"512"};
    FakeDevice device;
    device.integers = {{"MemorySizeInMByte", 512}};
    EXPECT_EQ(MapOne("InstalledMemory", device, model), "M512");
    device.integers = {{"MemorySizeInMByte", 1024}};
    EXPECT_EQ(MapOne("InstalledMemory", device, model), std::nullopt);

    model.options["TrayComposition"] = {"1Tray", "2Tray", "3Tray", "4Tray", "4TrayHC"};
    // The default stands in when no tray unit reads true, as the last row below shows.
    model.defaults["TrayComposition"] = "1Tray";
    struct Case {
        std::map<std::string, bool> booleans;
        std::string expected;
    };
    // The largest unit that reads true decides, whatever the smaller ones say: InTrayEx3HCF with
    // InTrayEx1 gives "4TrayHC", not "2Tray".
    const Case cases[] = {
        {{{"InTrayEx3HCF", true}, {"InTrayEx1", true}}, "4TrayHC"},
        {{{"InTrayEx3", true}, {"InTrayEx2", true}}, "4Tray"},
        {{{"InTrayEx2", true}}, "3Tray"},
        {{{"InTrayEx1", true}}, "2Tray"},
        {{{"InTrayEx1", false}}, "1Tray"},
    };
    for (const Case& c : cases) {
        FakeDevice trays;
        trays.booleans = c.booleans;
        EXPECT_EQ(MapOne("TrayComposition", trays, model), c.expected);
    }
    // A three-tray composition the rules hide reads as four trays.
    model.hidden["TrayComposition"] = {"3Tray"};
    FakeDevice three;
    three.booleans = {{"InTrayEx2", true}};
    EXPECT_EQ(MapOne("TrayComposition", three, model), "4Tray");

    // Creep values come from the device only with the square-fold trimmer.
    model.defaults["NormalPaperCreepSize"] = "0";
    FakeDevice creep;
    creep.integers = {{"TrimmingShiftValueStationaryPaper", 12}};
    // The trimmer is not in the one-entry option list, so nothing is pending for it and the rule
    // has to take its state from the model's current settings.
    model.current["TrimmerSquareFold"] = "False";
    EXPECT_EQ(MapOne("NormalPaperCreepSize", creep, model), "0");
    model.current["TrimmerSquareFold"] = "True";
    EXPECT_EQ(MapOne("NormalPaperCreepSize", creep, model), "12");
    creep.integers.clear();
    // The trimmer is still "True" here; without a device answer the default is used again.
    EXPECT_EQ(MapOne("NormalPaperCreepSize", creep, model), "0");
    // The entry is written even though there is no default, so the result is empty text and not
    // nullopt.
    EXPECT_EQ(MapOne("ThickPaperCreepSize", creep, model), "") << "no default: empty text";
}

// The model has no InstallableOptionList here, so these rules must run whatever options are
// listed. A negative diffusion value becomes "0", 42 passes unchanged, and 100 has one digit too
// many and is dropped.
TEST(AdcAnswerMapTest, DualColourAndDiffusionValuesAlwaysRun) {
    FakeModel model;
    model.defaults["DualColorPrint"] = "Off";
    FakeDevice device;
    device.integers = {{"PrintLimitedColorSetting", 0x0102},
                       {"DiffusionValueOfInitialLightK", -1},
                       {"DiffusionValueOfInitialNormalC", 42},
                       {"DiffusionValueOfInitialDarkM", 100}};
    AdcSettingMap pending;
    MapInstalledOptions(device, model, pending);
    // 0x0102 and the 0x0100 used further down differ only in the low byte, so that byte decides
    // between "On" and "Off" and the high byte must be ignored. The default is "Off" here, so "On"
    // can only come from the device.
    EXPECT_EQ(pending["DualColorPrint"], "On");
    EXPECT_EQ(pending["Config_DiffusionValue_BlackLow"], "0");
    EXPECT_EQ(pending["Config_DiffusionValue_CyanMid"], "42");
    EXPECT_EQ(pending.count("Config_DiffusionValue_MagentaHigh"), 0u) << "too wide: left out";
    // CyanLow was not scripted, and unlike DualColorPrint a diffusion value has no fallback to a
    // default.
    EXPECT_EQ(pending.count("Config_DiffusionValue_CyanLow"), 0u) << "not read: left out";
    device.integers = {{"PrintLimitedColorSetting", 0x0100}};
    MapInstalledOptions(device, model, pending);
    EXPECT_EQ(pending["DualColorPrint"], "Off");
    device.integers.clear();
    // The default changes to "On" so that the result differs from the "Off" the previous call left
    // in the pending map.
    model.defaults["DualColorPrint"] = "On";
    MapInstalledOptions(device, model, pending);
    EXPECT_EQ(pending["DualColorPrint"], "On") << "the default when the device cannot tell";
}

// Sizes are in thousandths of a millimetre, so 210000 is 210 mm. SpecifySize comes first and has
// the same dimensions as A4, so a lookup that did not pass over it would return it for every A4
// sheet. A4Hidden shares those dimensions too, but can be told apart by its own size code of 5.
FakeModel PaperModel() {
    FakeModel model;
    model.options["PaperSize"] = {"SpecifySize", "A4", "A4Hidden", "Letter"};
    model.attributes["PaperSize/SpecifySize/PaperDimension"] = {"210000", "297000"};
    model.attributes["PaperSize/A4/PaperDimension"] = {"210000", "297000"};
    model.attributes["PaperSize/A4Hidden/PaperDimension"] = {"210000", "297000"};
    model.attributes["PaperSize/Letter/PaperDimension"] = {"215900", "279400"};
    model.attributes["PaperSize/A4/*pfvMediumSize:"] = {"9"};
    model.attributes["PaperSize/Letter/*pfvMediumSize:"] = {"1"};
    model.attributes["PaperSize/A4Hidden/*pfvMediumSize:"] = {"5"};
    model.hidden["PaperSize"] = {"A4Hidden"};
    return model;
}

// Code 0 means that the lookup goes by dimensions; another code is compared with the options' size
// codes instead.
TEST(AdcAnswerMapTest, PaperSizeLookUp) {
    FakeModel model = PaperModel();
    struct Case {
        int32_t width, length, code;
        std::string expected;
    };
    // The tolerance is 1000 on each side, inclusive: 211000 is 1000 away from 210000 and still A4,
    // 211001 is not. When a code finds no visible option, the dimensions are not tried as a second
    // chance: 210000 x 297000 with code 5 or -1 becomes a custom size although A4 would fit. A
    // width of 0 gives "*Undefined" and not a custom size.
    const Case cases[] = {
        {297000, 210000, 0, "A4"},  // either orientation
        {211000, 296000, 0, "A4"},  // within the tolerance
        {211001, 297000, 0, "*Size:211001,297000"},
        {100, 100, 1, "Letter"},                     // the size code wins over the size
        {210000, 297000, 5, "*Size:210000,297000"},  // hidden: the search goes on
        {210000, 297000, -1, "*Size:210000,297000"},
        {0, 297000, 0, "*Undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpPaperSize(model, c.width, c.length, c.code), c.expected)
            << c.width << "x" << c.length << " code " << c.code;
    FakeModel empty;
    // With no paper sizes in the model, even valid dimensions give "*Undefined" and no "*Size:"
    // text.
    EXPECT_EQ(LookUpPaperSize(empty, 210000, 297000, 0), "*Undefined");
}

// The flag picks between separate sets of names for colours and for paper types, so the same text
// can map to two results: "xxxxx" is "Glossy" as a type and "Auto" as a colour. Custom numbers are
// padded to two digits, so "custom5" becomes "Custom05".
TEST(AdcAnswerMapTest, MediaNames) {
    FakeModel model;
    model.options["PaperType"] = {"Plain", "Special"};
    model.attributes["PaperType/Special/*CaravelName:"] = {"glossyFilm"};
    struct Case {
        std::string text;
        bool colour;
        std::string expected;
    };
    const Case cases[] = {
        {"", false, "None"},
        {"stationery", false, "Plain"},
        {"fineQuality(reverse)", false, "BondBackside"},
        {"heavyWeight2D(reverse)", false, "Thick2DBackside"},
        {"postCard", false, "Hagaki"},
        {"xxxxx", false, "Glossy"},
        {"other", false, "Other"},
        {"glossyFilm", false, "Special"},  // the description's own device name
        {"unheardOf", false, "*Undefined"},
        {"transparent", true, "Clear"},
        {"custom5", true, "Custom05"},
        {"xxxxx", true, "Auto"},
        {"White", true, "*Undefined"},  // names compare exactly
    };
    for (const Case& c : cases) EXPECT_EQ(MapMediaName(model, c.text, c.colour), c.expected);
    // None of the names above carries a custom name in parentheses, not even "custom5", and
    // "(reverse)" is part of a fixed name, so nothing may have been written to the model.
    EXPECT_TRUE(model.wide.empty());

    // A custom medium brings its name, inside the outer parentheses.
    EXPECT_EQ(MapMediaName(model, "customPaper3(Blue (cover) stock)", false), "Custom_PaperType03");
    // The name runs from the first "(" to the last ")", which keeps the inner pair around "cover".
    EXPECT_EQ(model.wide["Custom_PaperType03_CustomName"], u"Blue (cover) stock");
    EXPECT_EQ(MapMediaName(model, "custom2(Gr\xC3\xBCn", true), "Custom02");
    EXPECT_EQ(model.wide["Custom02_CustomName"], u"Gr\u00FCn") << "to the end without ')'";
    // The name's prefix must be the custom one for the parentheses to count.
    EXPECT_EQ(MapMediaName(model, "stationery(x)", false), "*Undefined");
}

// Seven device records fill trays 1 to 4, 7 and 8. Indexes 0 to 3 become trays 1 to 4, index 4 is
// skipped, and indexes 5 and 6 become trays 7 and 8. The composition "Standard" leaves this
// numbering unchanged.
TEST(AdcAnswerMapTest, TraysAreNumberedAndFilled) {
    FakeModel model = PaperModel();
    model.current["TrayComposition"] = "Standard";
    // Left here so that the test can see it emptied: tray 2 reports colour "custom3" without a
    // name, so the old text must not survive as if the printer had sent it.
    model.wide["Custom03_CustomName"] = u"left over";
    FakeDevice device;
    device.exCount = true;
    device.trayCount = 7;
    device.trays = {
        {210000, 297000, "stationery", "white", 0},             // tray 1
        {297000, 210000, "customPaper3(Cover)", "custom3", 0},  // tray 2
        {100000, 100500, "", "", 0},                            // tray 3
        {215900, 279400, "recycled", "blue", 1},                // tray 4
        {0, 0, "", "", 0},                                      // never read
        {210000, 297000, "coated", "ivory", 9},                 // tray 7
        {150000, 100000, "labels", "other", 0},                 // tray 8
    };
    AdcSettingMap trays;
    ASSERT_TRUE(ReadTrayInformation(device, model, {}, trays));
    EXPECT_TRUE(device.lastExtended);
    // Index 4 is missing because it was never requested, which is stronger than reading the record
    // and ignoring it.
    EXPECT_EQ(device.readTrays, (std::vector<WORD>{0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(trays["PaperSize_Tray1"], "A4");
    // For a named size the direction follows the reported sides: 210000 x 297000 is narrower than
    // it is long and gives "LEF", while tray 2 reports the same sheet as 297000 x 210000 and gives
    // "SEF".
    EXPECT_EQ(trays["PaperDirection_Tray1"], "LEF");
    EXPECT_EQ(trays["PaperType_Tray1"], "Plain");
    EXPECT_EQ(trays["PaperColor_Tray1"], "White");
    EXPECT_EQ(trays["PaperWidth_Tray1"], "210000");
    EXPECT_EQ(trays["PaperLength_Tray1"], "297000");
    EXPECT_EQ(trays["PaperDirection_Tray2"], "SEF");
    EXPECT_EQ(trays["PaperType_Tray2"], "Custom_PaperType03");
    EXPECT_EQ(model.wide["Custom_PaperType03_CustomName"], u"Cover");
    EXPECT_EQ(model.wide["Custom03_CustomName"], u"") << "custom names start empty";
    // A near-square custom size is fed short edge first; a named size by its sides.
    EXPECT_EQ(trays["PaperSize_Tray3"], "*Size:100000,100500");
    EXPECT_EQ(trays["PaperDirection_Tray3"], "SEF");
    EXPECT_EQ(trays["PaperType_Tray3"], "None");
    EXPECT_EQ(trays["PaperSize_Tray4"], "Letter");
    EXPECT_EQ(trays["PaperDirection_Tray4"], "LEF");
    EXPECT_EQ(trays["PaperSize_Tray7"], "A4");
    // The record says 150000 x 100000, but the custom size text puts the shorter side first.
    EXPECT_EQ(trays["PaperSize_Tray8"], "*Size:100000,150000");
    EXPECT_EQ(trays["PaperDirection_Tray8"], "SEF");
    EXPECT_EQ(trays.count("PaperSize_Tray5"), 0u);
    EXPECT_EQ(trays.count("PaperSize_Tray6"), 0u);

    // With four trays and the high-capacity feeder (pending beats current)
    // the third and fourth device trays are trays 5 and 6.
    FakeDevice hc;
    // Only the plain count answers here, and the trays must then be read in the plain form as
    // well, which lastExtended checks.
    hc.plainCount = true;
    hc.trayCount = 4;
    hc.trays = device.trays;
    ASSERT_TRUE(ReadTrayInformation(hc, model, {{"TrayComposition", "4TrayHC"}}, trays));
    EXPECT_FALSE(hc.lastExtended);
    // The map still held trays 3 and 4 from the first read, so a new read must remove old entries;
    // otherwise trays the device no longer reports would remain.
    EXPECT_EQ(trays.count("PaperSize_Tray4"), 0u);
    EXPECT_EQ(trays.count("PaperSize_Tray3"), 0u);
    EXPECT_EQ(trays["PaperSize_Tray5"], "*Size:100000,100500");
    // A plain record carries no size code: the size alone finds the paper.
    EXPECT_EQ(trays["PaperSize_Tray6"], "Letter");
}

TEST(AdcAnswerMapTest, AFailedTrayReadDropsEveryTray) {
    FakeModel model = PaperModel();
    FakeDevice device;
    device.exCount = true;
    device.trayCount = 3;
    device.trays = {{210000, 297000, "stationery", "white", 0},
                    {210000, 297000, "stationery", "white", 0},
                    {210000, 297000, "stationery", "white", 0}};
    // The first two trays read well and only the last fails, so an empty result shows that trays
    // already mapped are discarded and no partial set is returned.
    device.failingTray = 2;
    AdcSettingMap trays;
    EXPECT_FALSE(ReadTrayInformation(device, model, {}, trays));
    EXPECT_TRUE(trays.empty());
    // No count at all fails; a count of 0 is an empty success.
    FakeDevice none;
    EXPECT_FALSE(ReadTrayInformation(none, model, {}, trays));
    none.plainCount = true;
    EXPECT_TRUE(ReadTrayInformation(none, model, {}, trays));
    EXPECT_TRUE(trays.empty());
}

}  // namespace
