/*
 * Turns a printing device's answers about itself into setting names and values.
 * MapInstalledOptions fills a map of pending settings from the model's list of installable
 * options, and ReadTrayInformation describes the paper in each tray. The tray step prefers the
 * tray composition found in the pending map, so the mapping should run first. Both work through
 * two interfaces, one for the device's answers and one for the model, which the classes at the end
 * implement over the device library and the data manager. Results go into the maps; custom media
 * names alone are written straight to the model.
 */
#include "ui/tabs/adc_answer_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <stdexcept>
#include <utility>

#include "framework/base/system/adc_library_loader.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// Sizes and tolerances of the device's answers.
constexpr int32_t kSizeTolerance = 1000;
// The offsets fit together: the type text fills bytes 424 to 487 and the colour text bytes 488 to
// 551, which ends the plain record at 552. The extended record adds four bytes, read as the size
// code.
constexpr size_t kTrayRecordSize = 552;
constexpr size_t kTrayRecordExSize = 556;
constexpr size_t kMediaTypeOffset = 424;
constexpr size_t kMediaColourOffset = 488;
constexpr size_t kMediaFieldSize = 64;
// A longer limit text is not parsed at all, and RomLimit returns 0 for it.
constexpr size_t kRomLimitTextMax = 31;

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Signed decimal text as the description writes dimensions.
bool ParseSigned(const std::string& text, LONG& value) {
    if (text.empty()) return false;
    // The sign is taken off because the digits are parsed without it: "-25" is read as 25 and then
    // negated.
    const bool negative = text[0] == '-';
    if (!ParseDecimalDigits(negative ? text.substr(1) : text, value)) return false;
    if (negative) value = -value;
    return true;
}

// The runs of one read-back's installable options.
class CInstalledOptions {
  public:
    // Keeps references to all three arguments, so they have to outlive the object.
    // MapInstalledOptions creates it for the length of one call.
    CInstalledOptions(IAdcDeviceAnswers& device, IAdcModelAccess& model, AdcSettingMap& pending)
        : m_device(device), m_model(model), m_pending(pending) {}

    void Map(const std::string& name);
    void DualColour();
    void Diffusion();

  private:
    bool Boolean(const char* name, bool& value) { return m_device.ReadBoolean(name, value); }
    // Treats a question without an answer like a "no". It suits options where a part counts as
    // present only if the device says so; use Boolean where the two cases must stay apart.
    bool BooleanOrFalse(const char* name) {
        bool value = false;
        return Boolean(name, value) && value;
    }
    bool Integer(const char* name, int32_t& value) { return m_device.ReadInteger(name, value); }
    // Overwrites an earlier value for the same key, so the later of two writers wins.
    void Put(const std::string& key, const std::string& value) { m_pending[key] = value; }
    // Writes nothing when the model has no default either, so the key may still be missing
    // afterwards.
    void PutDefault(const std::string& key) {
        std::string value;
        if (m_model.FeatureDefault(key, value)) Put(key, value);
    }

    void RomVersion();
    void InstalledMemory();
    void TrayComposition();
    void Finisher();
    void HolePunching();
    void Creep(const std::string& key, const char* deviceName);

    IAdcDeviceAnswers& m_device;
    IAdcModelAccess& m_model;
    AdcSettingMap& m_pending;
};

struct BooleanRow {
    const char* option;
    const char* device;
};
// Map searches this table first, so an option listed here never reaches the named cases below it.
const BooleanRow kBooleanRows[] = {
    {"HardDisk", "HardDisk"},
    {"RamDisk", "RamDisk"},
    {"DuplexOption", "DuplexModule"},
    {"SeparatorsCoversTray", "FinisherInterposer"},
    {"SideOutputTray", "OutTraySide"},
    {"BookletTray", "FinisherBooklet"},
    {"TriFoldOutputTray", "FinisherFolder"},
    {"TrimmerSquareFold", "TrimmerSquareFold"},
    {"CoilPunch", "GBCPuncher"},
    {"InnerOutputTray", "OutTrayCenter2"},
    {"MailboxTray", "OutTrayMailBox"},
    {"FaxModule", "FAXUnit"},
    {"Stacker", "OutTrayHCS"},
};

// "True" when the device integer equals `equal` (or, with `equal` < 0, is
// at least -equal; with 0, is not 0).
struct IntegerRow {
    const char* option;
    const char* device;
    // Selects how the answer is compared, with the value field as the operand; kNotZero does not
    // read that field.
    enum { kEquals, kNotZero, kAtLeast } test;
    int32_t value;
};
// For example, PhonebookExpansion is "True" for an answer of 999 or more and "False" for 998,
// while FaxKit2 is "True" for exactly 2.
const IntegerRow kIntegerRows[] = {
    {"EnvelopeTraySetting", "EnvelopeTraySetting", IntegerRow::kEquals, 1},
    {"EnvelopeFuser", "UseEnvelopeAsPaperType", IntegerRow::kEquals, 1},
    {"SmallSizeFeederSetting", "SmallTraySetting", IntegerRow::kEquals, 1},
    {"FaxKit2", "FAXType", IntegerRow::kEquals, 2},
    {"UseSpecialPaper", "LongSizePrintDetection", IntegerRow::kEquals, 1},
    {"PhonebookExpansion", "FAXMaxSpeedDial", IntegerRow::kAtLeast, 999},
    {"CancelGlossLimitation", "PrintLimitedOffCoating1", IntegerRow::kNotZero, 0},
    {"SpeedModeSetting", "SpeedModeSetting", IntegerRow::kNotZero, 0},
};

// Handles one installable option: first the two tables, then the options that need logic of their
// own. A name that matches nothing is ignored.
void CInstalledOptions::Map(const std::string& name) {
    for (const BooleanRow& row : kBooleanRows) {
        if (name != row.option) continue;
        bool value = false;
        // Without an answer the key is left out of the map. That is different from writing
        // "False", which would claim that the part is absent.
        if (Boolean(row.device, value)) Put(name, TrueFalse(value));
        return;
    }
    for (const IntegerRow& row : kIntegerRows) {
        if (name != row.option) continue;
        int32_t value = 0;
        if (!Integer(row.device, value)) return;
        bool on = false;
        switch (row.test) {
            case IntegerRow::kEquals:
                on = value == row.value;
                break;
            case IntegerRow::kNotZero:
                on = value != 0;
                break;
            case IntegerRow::kAtLeast:
                on = value >= row.value;
                break;
        }
        Put(name, TrueFalse(on));
        return;
    }
    int32_t value = 0;
    if (name == "ROMVersion") {
        RomVersion();
    } else if (name == "InstalledMemory") {
        InstalledMemory();
    } else if (name == "TrayComposition") {
        TrayComposition();
    } else if (name == "OffsetCatchTray") {
        // Always written: an offset catch tray counts only without a finisher.
        bool offset = false, finisher = false;
        const bool hasOffset = Boolean("OffsetCatch", offset) && offset;
        // The finisher question must be answered with a clear "no". If it fails, a finisher is
        // assumed and the option becomes "False".
        const bool noFinisher = Boolean("Finisher", finisher) && !finisher;
        Put(name, TrueFalse(hasOffset && noFinisher));
    } else if (name == "HCFTray") {
        // The order is the priority: the first feeder reported wins. With both InTrayHCF and
        // InTrayHCFA3 present the result is "HCF1". If none is reported, "None" is written.
        static const std::pair<const char*, const char*> kFeeders[] = {
            {"InTrayHCF", "HCF1"},
            {"InTrayHCF2", "HCF2"},
            {"InTrayHCFA3", "HCF1A3"},
            {"InTrayHCFA3_2", "HCF2A3"},
            {"InTrayHCF3_1", "HCF1A3_31"}};
        std::string chosen = "None";
        for (const auto& [device, option] : kFeeders) {
            if (BooleanOrFalse(device)) {
                chosen = option;
                break;
            }
        }
        Put(name, chosen);
    } else if (name == "Finisher") {
        Finisher();
    } else if (name == "HolePunchingSettings") {
        HolePunching();
    } else if (name == "MaxBookletNumber") {
        // An answer of 50 gives "MaxBookletNum_50". Answers outside 0 to 999 are dropped and write
        // nothing.
        if (Integer("FinisherBookletImpression", value) && value >= 0 && value <= 999)
            Put(name, "MaxBookletNum_" + std::to_string(value));
    } else if (name.rfind("PermissionMailbox", 0) == 0) {
        LONG k = 0;
        // The prefix is 17 characters long and what follows must be 1 to 10. Comparing with the
        // number written out again rejects other spellings such as "01".
        if (!ParseDecimalDigits(name.substr(17), k) || k < 1 || k > 10 ||
            name.substr(17) != std::to_string(k))
            return;
        // Bit k-1 belongs to mailbox k, and a set bit gives "False". With an answer of 5 (binary
        // 101), mailboxes 1 and 3 are "False" and mailbox 2 is "True".
        if (Integer("MonopolyMailboxBin", value))
            Put(name, TrueFalse((static_cast<uint32_t>(value) & (1u << (k - 1))) == 0));
    } else if (name == "RegionalPaperSetting") {
        static const char* const kGroups[] = {"Mm", "Inch", "Legal13", "Kai", "Legal"};
        // The device counts from 1 and the table from 0, so 3 gives "Legal13". The range check
        // also keeps the index inside the table.
        if (Integer("PaperSizeGroupSetting", value) && value >= 1 && value <= 5)
            Put(name, kGroups[value - 1]);
    } else if (name == "SwitchPaperSize") {
        // An answer of 1 gives "Taiwan"; every other answer gives "GCO".
        if (Integer("PaperSize8KSetting", value)) Put(name, value == 1 ? "Taiwan" : "GCO");
    } else if (name == "MinDigitPasscode") {
        if (Integer("MinPasswordLength", value) && value >= 0 && value <= 99)
            Put(name, std::to_string(value));
    } else if (name == "SelectAccountingID") {
        static const char* const kPrompts[] = {"None", "UserID", "AccountID"};
        // Any answer outside 0 to 2, a negative one included, becomes "Both".
        if (Integer("UserPromptSetting", value))
            Put(name, value >= 0 && value <= 2 ? kPrompts[value] : "Both");
    } else if (name == "NormalPaperCreepSize") {
        Creep(name, "TrimmingShiftValueStationaryPaper");
    } else if (name == "ThickPaperCreepSize") {
        Creep(name, "TrimmingShiftValueThickPaper");
    }
}

// "a.b.c" with missing parts 0; 0 for anything that is not such a text.
uint32_t RomLimit(const std::string& text) {
    if (text.empty() || text.size() > kRomLimitTextMax) return 0;
    uint32_t parts[3] = {0, 0, 0};
    size_t start = 0;
    // Each round takes the text up to the next dot. "1.2" fills the first two parts and leaves the
    // third at 0, which gives 65536 + 512 = 66048.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        const size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        LONG value = 0;
        // Each part has to fit in its own byte. A larger one would spill into the part above it
        // and spoil the comparison of versions.
        if (!ParseDecimalDigits(part, value) || value > 255) return 0;
        parts[i] = static_cast<uint32_t>(value);
        if (dot == std::string::npos) break;
        start = dot + 1;
        if (i == 2) return 0;  // a fourth part
    }
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}

// Picks the first option whose limit lies above the device's version, so the model has to list its
// options with rising limits. Either all three numbers are read and in range, or nothing is
// written.
void CInstalledOptions::RomVersion() {
    int32_t major = 0, minor = 0, revision = 0;
    if (!Integer("PrinterRomVersionMajor", major) || !Integer("PrinterRomVersionMinor", minor) ||
        !Integer("PrinterRomVersionRevision", revision))
        return;
    // The same range as in RomLimit, so that version and limit are packed alike and can be
    // compared as plain numbers.
    const auto inRange = [](int32_t v) { return v >= 0 && v <= 255; };
    if (!inRange(major) || !inRange(minor) || !inRange(revision)) return;
    const uint32_t version = (static_cast<uint32_t>(major) << 16) |
                             (static_cast<uint32_t>(minor) << 8) | static_cast<uint32_t>(revision);
    if (version == 0) return;
    const std::vector<std::string> options = m_model.Options("ROMVersion");
    for (size_t i = 0; i < options.size(); ++i) {
        // The last option has no upper limit and takes every version that the earlier ones did
        // not. A model with a single option therefore gets that option.
        if (i + 1 == options.size()) {
            Put("ROMVersion", options[i]);
            return;
        }
        std::vector<std::string> values;
        // Taking front() relies on OptionAttribute returning true only when there is at least one
        // value. An implementation of the model interface has to keep to that.
        const uint32_t limit =
            m_model.OptionAttribute("ROMVersion", options[i], "*Caravel_ROMLimit:", values)
                ? RomLimit(values.front())
                : 0;
        // Without a readable limit the options that follow cannot be placed either, so the search
        // ends with nothing written.
        if (limit == 0) return;
        // The limit itself is excluded: with a limit of 1.2.5, version 1.2.4 takes this option and
        // version 1.2.5 moves on to the next.
        if (version < limit) {
            Put("ROMVersion", options[i]);
            return;
        }
    }
}

// Looks for the option whose mapped number equals the reported size exactly. There is no rounding
// to a near size, and without a match the setting is left out.
void CInstalledOptions::InstalledMemory() {
    int32_t size = 0;
    if (!Integer("MemorySizeInMByte", size)) return;
    for (const std::string& option : m_model.Options("InstalledMemory")) {
        std::vector<std::string> values;
        LONG mapped = 0;
        if (m_model.OptionAttribute("InstalledMemory", option, "*DdmMap:", values) &&
            ParseDecimalDigits(values.front(), mapped) && mapped == size) {
            Put("InstalledMemory", option);
            return;
        }
    }
}

// Derives the tray set from five yes-or-no answers, checked from the largest set down, because a
// device with upper trays may report the lower ones too.
void CInstalledOptions::TrayComposition() {
    std::vector<std::string> candidates = m_model.Options("TrayComposition");
    const std::vector<std::string> hidden = m_model.HiddenOptions("TrayComposition");
    // Options that the constraints hide at the moment are removed first, so that the test for
    // "3Tray" below sees what can really be chosen.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::string& option) {
                                        return std::find(hidden.begin(), hidden.end(), option) !=
                                               hidden.end();
                                    }),
                     candidates.end());
    const auto candidate = [&](const char* option) {
        return std::find(candidates.begin(), candidates.end(), option) != candidates.end();
    };
    const bool ex1 = BooleanOrFalse("InTrayEx1");
    const bool ex2 = BooleanOrFalse("InTrayEx2");
    const bool ex2Hcf = BooleanOrFalse("InTrayEx2HCF");
    const bool ex3 = BooleanOrFalse("InTrayEx3");
    const bool ex3Hcf = BooleanOrFalse("InTrayEx3HCF");
    // Either high capacity answer decides the result alone, whatever the other trays report.
    if (ex2Hcf || ex3Hcf) {
        Put("TrayComposition", "4TrayHC");
    } else if (ex3) {
        Put("TrayComposition", "4Tray");
    } else if (ex2) {
        // A model where "3Tray" is missing or hidden gets "4Tray" for the same answer.
        Put("TrayComposition", candidate("3Tray") ? "3Tray" : "4Tray");
    } else if (ex1) {
        Put("TrayComposition", "2Tray");
    } else {
        // With no extra tray reported, or no question answered, the model's default is used
        // instead of a fixed value.
        PutDefault("TrayComposition");
    }
}

void CInstalledOptions::Finisher() {
    int32_t type = 0;
    // No answer leaves the setting out, whereas an answered type without a case below is written
    // as "None".
    if (!Integer("FinisherType", type)) return;
    const std::vector<std::string> options = m_model.Options("Finisher");
    // Two variables keep "the device answered" apart from "there is a folder". The question is put
    // only if the model offers "DFinisherFold".
    bool folderRead = false, folder = false;
    if (std::find(options.begin(), options.end(), "DFinisherFold") != options.end())
        folderRead = Boolean("FinisherFolder", folder);
    const char* value = "None";
    switch (type) {
        case 2:
            value = "BFinisher";
            break;
        case 4:
            value = "CFinisher";
            break;
        case 5:
            value = folderRead && folder ? "DFinisherFold" : "DFinisher";
            break;
        case 6:
        case 8:
            value = "AFinisher";
            break;
        case 7:
            value = "SBFinisher";
            break;
        default:
            break;
    }
    Put("Finisher", value);
    // Written for every finisher type once the folder question was answered. Map can write the
    // same key through kBooleanRows, but that row asks the same device question.
    if (folderRead) Put("TriFoldOutputTray", TrueFalse(folder));
}

// Combines five answers into one value, which is always written; with no punch reported it is
// "None".
void CInstalledOptions::HolePunching() {
    const bool p2 = BooleanOrFalse("FinisherPunchHole2");
    const bool p3 = BooleanOrFalse("FinisherPunchHole3");
    const bool p4 = BooleanOrFalse("FinisherPunchHole4");
    const bool p24 = BooleanOrFalse("FinisherPunchHole2_4");
    const bool p23 = BooleanOrFalse("FinisherPunchHole2_3");
    const char* value = "None";
    // The combined answers come before the single ones. When holes 2, 3 and 4 are reported singly,
    // 3 is tested before 4 and the result is "2_3_Holes".
    if (p24) {
        value = "2_4_Holes";
    } else if (p23) {
        value = "2_3_Holes";
    } else if (p2) {
        value = p3 ? "2_3_Holes" : p4 ? "2_4_Holes" : "2_Holes";
    } else if (p3) {
        value = p4 ? "3_4Holes" : "3_Holes";
    } else if (p4) {
        value = "4_Holes";
    }
    Put("HolePunchingSettings", value);
}

void CInstalledOptions::Creep(const std::string& key, const char* deviceName) {
    std::string trimmer;
    int32_t value = 0;
    // The trimmer state comes from the model's current settings, not from the pending map. The
    // device is asked only when that state is "True".
    if (m_model.Current("TrimmerSquareFold", trimmer) && trimmer == "True" &&
        Integer(deviceName, value)) {
        Put(key, std::to_string(value));
        return;
    }
    std::string fallback;
    // Without a default an empty text is written, so the key is present in the map in every case.
    if (!m_model.FeatureDefault(key, fallback)) fallback.clear();
    Put(key, fallback);
}

void CInstalledOptions::DualColour() {
    int32_t value = 0;
    if (Integer("PrintLimitedColorSetting", value)) {
        // Only the bit with value 2 counts: answers 2, 3 and 6 give "On", while 1 and 4 give
        // "Off".
        Put("DualColorPrint", (value & 0x02) != 0 ? "On" : "Off");
    } else {
        PutDefault("DualColorPrint");
    }
}

void CInstalledOptions::Diffusion() {
    static const std::pair<const char*, const char*> kRows[] = {
        {"DiffusionValueOfInitialLightK", "Config_DiffusionValue_BlackLow"},
        {"DiffusionValueOfInitialLightC", "Config_DiffusionValue_CyanLow"},
        {"DiffusionValueOfInitialLightM", "Config_DiffusionValue_MagentaLow"},
        {"DiffusionValueOfInitialNormalK", "Config_DiffusionValue_BlackMid"},
        {"DiffusionValueOfInitialNormalC", "Config_DiffusionValue_CyanMid"},
        {"DiffusionValueOfInitialNormalM", "Config_DiffusionValue_MagentaMid"},
        {"DiffusionValueOfInitialDarkK", "Config_DiffusionValue_BlackHigh"},
        {"DiffusionValueOfInitialDarkC", "Config_DiffusionValue_CyanHigh"},
        {"DiffusionValueOfInitialDarkM", "Config_DiffusionValue_MagentaHigh"}};
    for (const auto& [device, setting] : kRows) {
        int32_t value = 0;
        if (!Integer(device, value)) continue;
        // This must come before the range check, which would otherwise drop -1 instead of writing
        // it as 0. Other values outside 0 to 99 are skipped without stopping the remaining rows.
        if (value == -1) value = 0;
        if (value < 0 || value > 99) continue;
        Put(setting, std::to_string(value));
    }
}

// ---- Media names -------------------------------------------------------------

const std::pair<const char*, const char*> kMediaTypes[] = {
    {"", "None"},
    {"fineQuality", "Bond"},
    {"fineQuality(reverse)", "BondBackside"},
    {"fineQuality(heavyWeight2)", "FineThick2"},
    {"stationery", "Plain"},
    {"stationeryS1", "PlainS1"},
    {"reverse", "PlainBackside"},
    {"stationeryS1(reverse)", "PlainBacksideS1"},
    {"recycled", "Recycled"},
    {"recycledS1", "RecycledS1"},
    {"recycled(reverse)", "RecycledBackside"},
    {"lightWeight", "Thin"},
    {"heavyWeight", "Thick1"},
    {"heavyWeight(reverse)", "Thick1Backside"},
    {"heavyWeightS1", "Thick1S1"},
    {"heavyWeightA", "Thick1A"},
    {"heavyWeightA(reverse)", "Thick1ABackside"},
    {"heavyWeightB", "Thick1B"},
    {"heavyWeightB(reverse)", "Thick1BBackside"},
    {"heavyWeightC", "Thick1C"},
    {"heavyWeightC(reverse)", "Thick1CBackside"},
    {"heavyWeightS", "Thick1S"},
    {"heavyWeightS(reverse)", "Thick1SBackside"},
    {"heavyWeight2", "Thick2"},
    {"heavyWeight2(reverse)", "Thick2Backside"},
    {"heavyWeight2S1", "Thick2S1"},
    {"heavyWeight2A", "Thick2A"},
    {"heavyWeight2A(reverse)", "Thick2ABackside"},
    {"heavyWeight2B", "Thick2B"},
    {"heavyWeight2B(reverse)", "Thick2BBackside"},
    {"heavyWeight2C", "Thick2C"},
    {"heavyWeight2C(reverse)", "Thick2CBackside"},
    {"heavyWeight2D", "Thick2D"},
    {"heavyWeight2D(reverse)", "Thick2DBackside"},
    {"heavyWeight2S", "Thick2S"},
    {"heavyWeight2S(reverse)", "Thick2SBackside"},
    {"heavyWeight3", "Thick3"},
    {"heavyWeight3(reverse)", "Thick3Backside"},
    {"heavyWeight1F", "Thick_F"},
    {"heavyWeightFA", "Thick_FA"},
    {"heavyWeightFB", "Thick_FB"},
    {"heavyWeightFC", "Thick_FC"},
    {"heavyWeightFS", "Thick_FS"},
    {"transparency", "OHP"},
    {"pre-punched", "Punched"},
    {"letterhead", "LetterHead"},
    {"preprinted", "PrePrinted"},
    {"labels", "Label"},
    {"labels1", "Label1"},
    {"labels2", "Label2"},
    {"labels3", "Label3"},
    {"tabHeavyWeight1", "Tab1"},
    {"tabHeavyWeight2", "Tab2"},
    {"coated", "Coated1"},
    {"coated(reverse)", "Coated1Backside"},
    {"coatedA", "Coated1A"},
    {"coatedB", "Coated1B"},
    {"coated2", "Coated2"},
    {"coated2(reverse)", "Coated2Backside"},
    {"coated3", "Coated3"},
    {"coated3(reverse)", "Coated3Backside"},
    {"coated1F", "Coated_F"},
    {"tackFilm", "TackFilm"},
    {"envelope", "Envelope"},
    {"postCard", "Hagaki"},
    {"postCard(reverse)", "HagakiBackside"},
    {"xxxxx", "Glossy"},
    {"customPaper", "Custom_PaperType01"},
    {"customPaper2", "Custom_PaperType02"},
    {"customPaper3", "Custom_PaperType03"},
    {"customPaper4", "Custom_PaperType04"},
    {"customPaper5", "Custom_PaperType05"},
    {"preprintedS1", "PlainS1_PrePrinted"},
    {"preprintedLightWeight", "Thin_PrePrinted"},
    {"preprintedHeavyWeight1", "Thick1_PrePrinted"},
    {"preprintedHeavyWeight2", "Thick2_PrePrinted"},
    {"preprintedHeavyWeight1S1", "Thick1S1_PrePrinted"},
    {"preprintedHeavyWeight2S1", "Thick2S1_PrePrinted"},
    {"other", "Other"},
};

// The custom rows yield the name stems "Custom01" to "Custom05". MapMediaName stores a custom name
// under the stem plus "_CustomName", the same keys that ReadTrayInformation clears, so the
// spellings have to stay in step.
const std::pair<const char*, const char*> kMediaColours[] = {
    {"white", "White"},         {"blue", "Blue"},        {"yellow", "Yellow"},
    {"green", "Green"},         {"pink", "Pink"},        {"transparent", "Clear"},
    {"ivory", "Ivory"},         {"gray", "Gray"},        {"buff", "Buff"},
    {"goldenrod", "Goldenrod"}, {"red", "Red"},          {"orange", "Orange"},
    {"custom1", "Custom01"},    {"custom2", "Custom02"}, {"custom3", "Custom03"},
    {"custom4", "Custom04"},    {"custom5", "Custom05"}, {"other", "Other"},
    {"xxxxx", "Auto"},
};

// A text of a fixed field of the record; false when it is not terminated
// inside the field.
bool FieldText(const BYTE* record, size_t offset, std::string& text) {
    // The search stops at the field's 64 bytes, so a text without a terminator cannot run on into
    // the next field. The output is left untouched in that case.
    const void* end = std::memchr(record + offset, 0, kMediaFieldSize);
    if (end == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(record + offset),
                static_cast<const BYTE*>(end) - (record + offset));
    return true;
}

int32_t ReadInt32(const BYTE* record, size_t offset) {
    int32_t value = 0;
    // Copying the bytes avoids any demand on alignment and keeps to the aliasing rules. The number
    // is taken in the byte order of the host.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

void MapInstalledOptions(IAdcDeviceAnswers& device, IAdcModelAccess& model,
                         AdcSettingMap& pending) {
    // Whatever an earlier read left is dropped, so a key missing afterwards means that this read
    // gave no value for it.
    pending.clear();
    CInstalledOptions options(device, model, pending);
    // The model's list sets the order of the questions. Dual colour and diffusion follow
    // separately and are written whether or not the list names them.
    for (const std::string& name : model.Options("InstallableOptionList")) options.Map(name);
    options.DualColour();
    options.Diffusion();
}

// Returns an option name, "*Size:" with both sides when nothing fits, or "*Undefined" when there
// is no usable width or no size list. A positive code is matched by number, code 0 by dimensions,
// and a negative code skips the search.
std::string LookUpPaperSize(IAdcModelAccess& model, int32_t width, int32_t length, int32_t code) {
    const std::vector<std::string> options = model.Options("PaperSize");
    if (width < 1 || options.empty()) return "*Undefined";
    // Sorting the sides makes the lookup independent of how the paper lies in the tray; the caller
    // works out the direction separately. The 64-bit type keeps the differences below from
    // overflowing.
    const int64_t shortSide = std::min(width, length);
    const int64_t longSide = std::max(width, length);
    if (code >= 0) {
        const std::vector<std::string> hidden = model.HiddenOptions("PaperSize");
        for (const std::string& option : options) {
            // "SpecifySize" stands for a custom size and must not be returned as a match for a
            // fixed one.
            if (option == "SpecifySize") continue;
            std::vector<std::string> values;
            bool matches = false;
            if (code == 0) {
                LONG first = 0, second = 0;
                // The option's first dimension is compared with the short side and the second with
                // the long side, each within 1000 inclusive. A listed 210000 matches 210900 but
                // not 211001.
                matches = model.OptionAttribute("PaperSize", option, "PaperDimension", values) &&
                          values.size() >= 2 && ParseSigned(values[0], first) &&
                          ParseSigned(values[1], second) &&
                          std::llabs(first - shortSide) <= kSizeTolerance &&
                          std::llabs(second - longSide) <= kSizeTolerance;
            } else {
                LONG mapped = 0;
                matches = model.OptionAttribute("PaperSize", option, "*pfvMediumSize:", values) &&
                          ParseDecimalDigits(values.front(), mapped) && mapped == code;
            }
            if (!matches) continue;
            // A hidden match does not end the search, since a later visible option may fit as
            // well.
            if (std::find(hidden.begin(), hidden.end(), option) != hidden.end()) continue;
            return option;
        }
    }
    // Width 297000 and length 210000 give "*Size:210000,297000". ReadTrayInformation recognises
    // this case by the prefix.
    return "*Size:" + std::to_string(shortSide) + "," + std::to_string(longSide);
}

// Translates a device text into an option name in two steps: the fixed table first, then the
// "*CaravelName:" attribute of the model's options. It has a side effect, as a custom name found
// in the text is stored in the model.
std::string MapMediaName(IAdcModelAccess& model, const std::string& deviceText, bool colour) {
    const std::string prefix = colour ? "custom" : "customPaper";
    const std::string feature = colour ? "PaperColor" : "PaperType";
    std::string text = deviceText;
    std::string customName;
    bool custom = false;
    const size_t open = text.find('(');
    // Only custom texts are split at the parenthesis. Others such as "recycled(reverse)" are whole
    // keys in the table and would lose their meaning if cut.
    if (text.rfind(prefix, 0) == 0 && open != std::string::npos) {
        // Taking the last closing parenthesis keeps those inside the name. "customPaper2(Card
        // (red))" gives the name "Card (red)" and the key "customPaper2". If none closes, the rest
        // of the text is the name.
        const size_t close = text.rfind(')');
        customName = close != std::string::npos && close > open
                         ? text.substr(open + 1, close - open - 1)
                         : text.substr(open + 1);
        text.resize(open);
        custom = true;
    }
    const auto begin = colour ? std::begin(kMediaColours) : std::begin(kMediaTypes);
    const auto end = colour ? std::end(kMediaColours) : std::end(kMediaTypes);
    for (auto row = begin; row != end; ++row) {
        if (text != row->first) continue;
        const std::string value = row->second;
        // The name is stored only when the key has a row in the table. It is converted with the
        // model's code page because the device text is in bytes.
        if (custom)
            model.SetWide(value + "_CustomName",
                          MultiByteToWideString(customName, model.CodePage()));
        return value;
    }
    // The comparison uses the text after the cut, so a custom text without a table row is searched
    // for without its name.
    for (const std::string& option : model.Options(feature)) {
        std::vector<std::string> values;
        if (model.OptionAttribute(feature, option, "*CaravelName:", values) &&
            values.front() == text)
            return option;
    }
    return "*Undefined";
}

// Returns false when the tray count or any tray cannot be read, and true with an empty map when
// the device reports no trays. A caller can thus tell a failure from a device without trays.
bool ReadTrayInformation(IAdcDeviceAnswers& device, IAdcModelAccess& model,
                         const AdcSettingMap& pending, AdcSettingMap& trays) {
    trays.clear();
    // Clears the names of all five custom colours and types before reading, so a name from an
    // earlier read does not outlive its paper. This happens even when the read then fails.
    for (int i = 1; i <= 5; ++i) {
        const std::string number = "0" + std::to_string(i);
        model.SetWide("Custom" + number + "_CustomName", u"");
        model.SetWide("Custom_PaperType" + number + "_CustomName", u"");
    }
    std::string composition;
    // The value just read from the device comes before the model's current one, which may still
    // describe the old set of trays.
    const auto planned = pending.find("TrayComposition");
    if (planned != pending.end() && !planned->second.empty()) {
        composition = planned->second;
    } else if (!model.Current("TrayComposition", composition)) {
        composition.clear();
    }
    const bool highCapacity = composition == "4TrayHC";
    WORD count = 0;
    // The extended form is tried first. Whichever form answers is used for every tray, because the
    // two records differ in length.
    bool extended = device.ReadTrayCount(true, count);
    if (!extended && !device.ReadTrayCount(false, count)) return false;
    if (count < 1) return true;
    for (WORD index = 0; index < count; ++index) {
        // The entry at index 4 is left out of the result; the numbering below allows for the gap.
        if (index == 4) continue;
        AdcTrayRecord record;
        if (!device.ReadTray(extended, index, record)) {
            // One unreadable tray discards those already gathered, so the caller does not get a
            // partial set.
            trays.clear();
            return false;
        }
        // The plain record carries no size code; 0 makes LookUpPaperSize go by the dimensions.
        if (!extended) record.mediumSizeCode = 0;
        const std::string size =
            LookUpPaperSize(model, record.width, record.length, record.mediumSizeCode);
        std::string direction = record.width < record.length ? "LEF" : "SEF";
        // For a size not in the list, sides within 1000 of each other count as square and are
        // given as "SEF". Width 209500 and length 210000 would otherwise be "LEF".
        if (size.rfind("*Size:", 0) == 0 &&
            std::llabs(static_cast<int64_t>(record.width) - record.length) <= kSizeTolerance)
            direction = "SEF";
        const std::string type = MapMediaName(model, record.mediaType, false);
        const std::string colour = MapMediaName(model, record.mediaColour, true);
        int tray = index + 1;
        // Indexes 0 and 1 become trays 1 and 2. Indexes 2 and 3 become 3 and 4, or 5 and 6 with
        // the high capacity set. From index 5 on, two are added, so 5 becomes tray 7.
        if (index == 2 && highCapacity) tray = 5;
        if (index == 3) tray = highCapacity ? 6 : 4;
        if (index >= 5) tray = index + 2;
        const std::string n = std::to_string(tray);
        trays["PaperSize_Tray" + n] = size;
        trays["PaperDirection_Tray" + n] = direction;
        trays["PaperType_Tray" + n] = type;
        trays["PaperColor_Tray" + n] = colour;
        // Width and length are stored as the device gave them, not sorted as in the "*Size:" text.
        trays["PaperWidth_Tray" + n] = std::to_string(record.width);
        trays["PaperLength_Tray" + n] = std::to_string(record.length);
    }
    return true;
}

// ---- Over the data manager -------------------------------------------------------

std::vector<std::string> CAdcModelAccess::Options(const std::string& feature) {
    std::list<std::string> names;
    if (m_data == nullptr) return {};
    // A feature unknown to the data manager may be reported by an exception or by a result code.
    // Both end as an empty list, so callers need to handle only that.
    try {
        if (m_data->GetOptionNameVector(feature, names, 0) != S_OK) names.clear();
    } catch (const std::invalid_argument&) {
        names.clear();
    }
    return {names.begin(), names.end()};
}

bool CAdcModelAccess::OptionAttribute(const std::string& feature, const std::string& option,
                                      const std::string& attribute,
                                      std::vector<std::string>& values) {
    values.clear();
    if (m_data == nullptr) return false;
    try {
        // Success without values counts as failure. This is the promise that lets the mapping code
        // take front() without a check of its own.
        return m_data->GetOptionDDAttribute(feature, option, attribute, values) == S_OK &&
               !values.empty();
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool CAdcModelAccess::FeatureDefault(const std::string& feature, std::string& value) {
    std::vector<std::string> values;
    if (m_data == nullptr) return false;
    try {
        if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK ||
            values.empty())
            return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    // The output is set only on success; on each failure path the caller's text stays as it was.
    value = values.front();
    return true;
}

bool CAdcModelAccess::Current(const std::string& feature, std::string& value) {
    return m_data != nullptr && m_data->GetOptionString(feature, value) == S_OK;
}

std::vector<std::string> CAdcModelAccess::HiddenOptions(const std::string& feature) {
    std::vector<std::string> hidden;
    if (m_data == nullptr) return hidden;
    CCstOptionsInfo info;
    m_data->CstCollectConstrainedFor(nullptr, 0, feature, &info);
    // Only entries whose action is to hide are collected; options constrained in another way still
    // count as available.
    for (const COptionEntry& entry : info.GetList())
        if (entry.action == kCstActionHide) hidden.push_back(entry.option);
    return hidden;
}

UINT CAdcModelAccess::CodePage() {
    return GetFeatureSetCodePage(m_data != nullptr ? m_data->GetDeviceModelMgr() : nullptr);
}

void CAdcModelAccess::SetOption(const std::string& feature, const std::string& option) {
    if (m_data != nullptr) m_data->SetOptionString(feature, option);
}

void CAdcModelAccess::SetWide(const std::string& feature, const std::u16string& text) {
    if (m_data != nullptr) m_data->SetOptionW(feature, text);
}

// ---- Over the library ---------------------------------------------------------------

bool CAdcDeviceAnswers::ReadBoolean(const std::string& name, bool& value) {
    WORD answer = 0;
    // The output is written only after a successful call, so a caller's starting value survives a
    // failure. Any answer other than 0 counts as true.
    if (!AdcSucceeded(AdcGetValueBoolean(m_device, name.c_str(), 0, &answer))) return false;
    value = answer != 0;
    return true;
}

bool CAdcDeviceAnswers::ReadInteger(const std::string& name, int32_t& value) {
    LONG answer = 0;
    if (!AdcSucceeded(AdcGetValueInteger(m_device, name.c_str(), 0, &answer))) return false;
    value = static_cast<int32_t>(answer);
    return true;
}

bool CAdcDeviceAnswers::ReadTrayCount(bool extended, WORD& count) {
    WORD answer = 0;
    // The caller has to pass the same extended value to ReadTray, since the count and the record
    // come from a matching pair of calls.
    const DWORD result = extended ? AdcGetNumberOfInputTrayInfoEx(m_device, &answer)
                                  : AdcGetNumberOfInputTrayInfo(m_device, &answer);
    if (!AdcSucceeded(result)) return false;
    count = answer;
    return true;
}

bool CAdcDeviceAnswers::ReadTray(bool extended, WORD index, AdcTrayRecord& record) {
    // Room beyond the record, zeroed, so a library that writes a larger
    // record than the one read here overwrites nothing of ours.
    std::vector<BYTE> buffer(2 * kTrayRecordExSize, 0);
    const DWORD result = extended ? AdcGetInputTrayInfoEx(m_device, index, buffer.data())
                                  : AdcGetInputTrayInfo(m_device, index, buffer.data());
    if (!AdcSucceeded(result)) return false;
    // Holds both text fields inside the plain record, which lets the same offsets serve both
    // forms: 488 + 64 is exactly 552.
    static_assert(kMediaColourOffset + kMediaFieldSize <= kTrayRecordSize);
    record.width = ReadInt32(buffer.data(), 8);
    record.length = ReadInt32(buffer.data(), 12);
    // A text without its terminator makes the whole tray unreadable. Width and length are already
    // set in the record by then, so it must not be used after a false return.
    if (!FieldText(buffer.data(), kMediaTypeOffset, record.mediaType) ||
        !FieldText(buffer.data(), kMediaColourOffset, record.mediaColour))
        return false;
    // The code sits directly behind the plain record, in the four bytes that only the extended
    // form has.
    record.mediumSizeCode = extended ? ReadInt32(buffer.data(), kTrayRecordSize) : 0;
    return true;
}

}  // namespace Zqpf
