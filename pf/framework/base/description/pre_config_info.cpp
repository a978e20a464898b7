/*
 * Reads one section of an INI file into three tables (display, default, enforced) and renders them
 * as description text. The constructor does all the reading: ReadFile picks the section, expands
 * shortcut lines and hands the lines to ParseLine, which translates the file's names and words
 * into feature and option keywords. After that the tables are only read, by the lookups and by
 * MakeDescriptionText, whose text Load writes to a temporary file. Names, kinds and words are
 * compared without regard to ASCII case, and a line that does not translate is dropped silently.
 */
#include "framework/base/description/pre_config_info.h"

#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace Zqpf {

namespace {

// Used in two directions: kCommonValues maps a word of the file to number text, and the value
// tables map number text to an option keyword, as in duplex_long to 1 to DuplexLongEdge.
struct ValuePair {
    const char* key;
    const char* value;
};

// Shortcuts: one line of the file that stands for several.
struct Shortcut {
    const char* name;
    std::vector<const char*> lines;
};

const std::vector<Shortcut>& Shortcuts() {
    static const std::vector<Shortcut> table = {
        {"SECURE_PRINT",
         {"JobType.display=dimout", "JobType.enforced=secure_print",
          "Option_HardDisk.display=dimout", "Option_HardDisk.enforced=on"}},
        {"MONOCOLOR_PRINT", {"ColorMode.display=dimout", "ColorMode.enforced=gray"}},
        {"BANNER_PRINT", {"BannerSheet.display=dimout", "BannerSheet.enforced=1"}},
        {"DUPLEX_PRINT_LONG",
         {"Duplex.display=dimout", "Duplex.enforced=1", "Option_Duplex.display=dimout",
          "Option_Duplex.enforced=on"}},
        {"DUPLEX_PRINT_SHORT",
         {"Duplex.display=dimout", "Duplex.enforced=2", "Option_Duplex.display=dimout",
          "Option_Duplex.enforced=on"}},
    };
    return table;
}

// Words of the file that stand for the numbers of the feature tables.
const ValuePair kCommonValues[] = {
    {"on", "1"},
    {"off", "0"},
    {"true", "1"},
    {"false", "0"},
    {"auto_color", "0"},
    {"gray", "1"},
    {"color", "2"},
    {"hide", "0"},
    {"dimout", "1"},
    {"show", "2"},
    {"normal_print", "0"},
    {"secure_print", "1"},
    {"sample_print", "2"},
    {"box_print", "3"},
    {"delay_print", "4"},
    {"dfax_print", "5"},
    {"use_setting", "0"},
    {"start_page", "1"},
    {"none", "2"},
    {"none_duplex", "0"},
    {"duplex_long", "1"},
    {"duplex_short", "2"},
    {"ab13in_series", "0"},
    {"ab_series", "1"},
    {"ab8k16k_series", "2"},
    {"ab13in14in_series", "3"},
    {"inch_series", "4"},
    {"trad", "0"},
    {"simp", "1"},
    {"LightFinisher", "1"},
    {"FinisherA", "10"},
    {"FinisherB", "2"},
    {"FinisherC", "3"},
    {"FinisherD", "4"},
    {"FinisherC_Booklet", "5"},
    {"FinisherD_CZFold", "6"},
    {"FinisherSB", "7"},
    {"option0", "0"},
    {"option1", "1"},
    {"option2", "2"},
    {"option3", "3"},
    {"option4", "4"},
    {"option5", "5"},
    {"option6", "6"},
    {"option7", "7"},
    {"option8", "8"},
    {"option9", "9"},
    {"hole_none", "0"},
    {"hole2", "1"},
    {"hole2or4", "2"},
    {"hole3", "3"},
    {"hole2or3", "4"},
    {"tray1", "0"},
    {"tray2", "1"},
    {"tray3", "2"},
    {"tray4", "3"},
    {"tray4hc", "4"},
    {"hcf_none", "0"},
    {"hcf1", "1"},
    {"hcf2", "2"},
    {"hcf1a3", "3"},
    {"hcf2a3", "4"},
};

using ValueTable = std::vector<ValuePair>;

// The same numbers give False and True here but Off and On in kOffOn. The keyword goes unchanged
// into the generated text, so the two tables are not interchangeable.
const ValueTable kOnOff = {{"0", "False"}, {"1", "True"}};
const ValueTable kOffOn = {{"0", "Off"}, {"1", "On"}};

// A name of the file, the feature it sets and the feature's values.  The
// memory size has no value table (null): it takes a number of megabytes.
struct NameEntry {
    const char* fileName;
    // The key in the three tables and the name in the generated text. It can differ from fileName,
    // as OutputColor does from ColorMode, so lookups must use this one.
    const char* feature;
    const ValueTable* values;
};

// Built once, on the first call. The entries keep the addresses of the value tables, which
// therefore have to be static: plain locals would leave dangling pointers after the return.
const std::vector<NameEntry>& Names() {
    static const ValueTable jobType = {{"0", "NormalPrint"},  {"1", "SecurePrint"},
                                       {"2", "SamplePrint"},  {"3", "SaveToMailBox"},
                                       {"4", "DelayedPrint"}, {"5", "Fax"}};
    static const ValueTable bannerSheet = {{"0", "Printer"}, {"1", "StartPage"}, {"2", "None"}};
    static const ValueTable colorMode = {{"0", "Auto"}, {"1", "Gray"}, {"2", "Color"}};
    static const ValueTable duplex = {
        {"0", "None"}, {"1", "DuplexLongEdge"}, {"2", "DuplexShortEdge"}};
    static const ValueTable cover = {{"0", "Off"}, {"1", "PrintedCovers"}, {"2", "BlankCovers"}};
    static const ValueTable fontSubst = {{"0", "UseTrueTypeFontReplacePrinterFont"},
                                         {"1", "UseTrueTypeFont"},
                                         {"2", "UsePrinterFont"}};
    static const ValueTable account = {{"0", "Administrator"}, {"1", "User"}};
    static const ValueTable hcf = {
        {"0", "None"}, {"1", "HCF1"}, {"2", "HCF2"}, {"3", "HCF1A3"}, {"4", "HCF2A3"}};
    static const ValueTable punch = {
        {"0", "None"}, {"1", "2_Holes"}, {"2", "2_4_Holes"}, {"3", "3_Holes"}, {"4", "2_3_Holes"}};
    static const ValueTable paperSetting = {
        {"0", "Legal13"}, {"1", "Mm"}, {"2", "Kai"}, {"3", "Legal"}, {"4", "Inch"}};
    static const ValueTable switchPaper = {{"0", "Taiwan"}, {"1", "GCO"}};
    static const ValueTable intray = {
        {"0", "1Tray"}, {"1", "2Tray"}, {"2", "3Tray"}, {"3", "4Tray"}, {"4", "4TrayHC"}};
    static const ValueTable finisher = {
        {"0", "None"},      {"1", "Light"},     {"10", "AFinisher"},       {"2", "BFinisher"},
        {"3", "CFinisher"}, {"4", "DFinisher"}, {"5", "CFinisherBooklet"}, {"6", "DFinisherFold"},
        {"7", "SBFinisher"}};
    // Names are matched whole, so Banner and BannerSheet, or Duplex and Option_Duplex, cannot be
    // mistaken for each other whatever their order.
    static const std::vector<NameEntry> table = {
        {"JobType", "JobType", &jobType},
        {"Option_HardDisk", "HardDisk", &kOnOff},
        {"BannerSheet", "BannerSheet", &bannerSheet},
        {"ColorMode", "OutputColor", &colorMode},
        {"Option_Duplex", "DuplexOption", &kOnOff},
        {"Duplex", "Duplex", &duplex},
        {"Banner", "CoverType", &cover},
        {"Fonttype", "UseTrueTypeFontReplaceBitmapFont", &kOffOn},
        {"Font_subst", "TrueTypeFont", &fontSubst},
        {"AccountMode", "AccountMode", &account},
        {"Popup_admin", "AccountPopup_Admin", &kOffOn},
        {"Popup_user", "AccountPopup_User", &kOffOn},
        {"Option_HiCapacityTray", "HCFTray", &hcf},
        {"Option_SideTray", "SideOutputTray", &kOnOff},
        {"Option_FoldedPaperTray", "TriFoldOutputTray", &kOnOff},
        {"Option_BookletTray", "BookletTray", &kOnOff},
        {"Option_Interposer", "SeparatorsCoversTray", &kOnOff},
        {"Punch_Hole", "HolePunchingSettings", &punch},
        {"Option_OCT", "OffsetCatchTray", &kOnOff},
        {"Option_MemorySelect", "InstalledMemory", nullptr},
        {"Option_MailBox", "MailboxTray", &kOnOff},
        {"Option_FaxKit", "FaxKit2", &kOnOff},
        {"Paper_Setting", "RegionalPaperSetting", &paperSetting},
        {"Paper_Switch_8K16K", "SwitchPaperSize", &switchPaper},
        {"Option_Glossy", "SpeedModeSetting", &kOnOff},
        {"Option_Exit2", "InnerOutputTray", &kOnOff},
        {"Option_PBExp", "PhonebookExpansion", &kOnOff},
        {"Option_Intray", "TrayComposition", &intray},
        {"Option_Finisher", "Finisher", &finisher},
        {"Option_HCS", "Stacker", &kOnOff},
        {"Option_GBCPuncher", "CoilPunch", &kOnOff},
        {"Option_TrimmerSquareFold", "TrimmerSquareFold", &kOnOff},
        {"Option_EnvelopeTray", "EnvelopeTraySetting", &kOnOff},
        {"IndependentScaling", "IndependentScaling", &kOffOn},
        {"ImageableAreaSetting", "ImageableAreaSetting", &kOffOn},
    };
    return table;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return i == a.size() && b[i] == '\0';
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsDecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The lines of a section read by the wide INI function, as UTF-8.
std::vector<std::string> ReadSection(const std::u16string& section, DWORD chars,
                                     const std::u16string& path) {
    std::u16string buffer(chars, u'\0');
    const DWORD length =
        GetPrivateProfileSectionW(section.c_str(), buffer.data(), chars, path.c_str());
    std::vector<std::string> lines;
    size_t i = 0;
    // The buffer holds strings that each end in a null, and an empty string ends the list: A=1,
    // null, B=2, null, null gives two lines. The size tests keep the scan inside the buffer even
    // when the list fills it.
    while (i < length && i < buffer.size() && buffer[i] != 0) {
        const size_t start = i;
        while (i < buffer.size() && buffer[i] != 0) ++i;
        lines.push_back(WideToUtf8(buffer.substr(start, i - start)));
        ++i;
    }
    return lines;
}

}  // namespace

// m_printer must be set before ReadFile runs, which takes the section name from its driver. The
// handle is only kept, not closed here.
CPreConfigInfo::CPreConfigInfo(HANDLE printer, const std::u16string* path) : m_printer(printer) {
    ReadFile(path ? *path : GetDependentFilePath(printer, u".cfg"));
}

CPreConfigInfo::~CPreConfigInfo() = default;

void CPreConfigInfo::ReadFile(const std::u16string& path) {
    if (path.empty()) return;
    const DWORD size = GetFileSizeFromFind(path);
    if (size == 0) return;
    // Every character of the section comes from at least one byte of the
    // file; two more hold the list's terminators.
    const DWORD chars = size + 2;

    std::string name = WideToUtf8(GetDriverName(m_printer));
    // Turns the driver name into a section name: Model A/B-1 looks for Model_A_B_1. Going byte by
    // byte is sound in UTF-8, where these ASCII bytes never occur inside a longer character.
    for (char& c : name)
        if (c == ' ' || c == '/' || c == '-') c = '_';
    std::vector<std::string> lines;
    if (!name.empty()) lines = ReadSection(Utf8ToWide(name), chars, path);
    // DEFAULT serves only when the model's section yields no lines. The two are not merged, so a
    // model section must repeat whatever it wants from DEFAULT.
    if (lines.empty()) lines = ReadSection(u"DEFAULT", chars, path);

    // Shortcut lines stand for their expansions, which come first; the
    // other lines follow in file order.
    std::vector<std::string> expanded, others;
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        const std::string key = Trim(line.substr(0, equals));
        const Shortcut* shortcut = nullptr;
        for (const Shortcut& s : Shortcuts())
            if (EqualsNoCase(key, s.name)) shortcut = &s;
        if (shortcut == nullptr) {
            others.push_back(line);
            continue;
        }
        const std::string value =
            equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));
        // The word table is not consulted here, so only on and 1 switch a shortcut on; true has no
        // effect. Any other value, or a missing equals sign, drops the line altogether.
        if (EqualsNoCase(value, "on") || value == "1")
            expanded.insert(expanded.end(), shortcut->lines.begin(), shortcut->lines.end());
    }
    // ParseLine keeps the first line for a feature and kind, so going through the expansions first
    // lets a shortcut win over a direct line: with BANNER_PRINT=on, BannerSheet.enforced=0 is
    // ignored wherever it stands. Between DUPLEX_PRINT_LONG and DUPLEX_PRINT_SHORT, both on, the
    // earlier one in the file wins.
    for (const std::string& line : expanded) ParseLine(line);
    for (const std::string& line : others) ParseLine(line);
}

void CPreConfigInfo::ParseLine(const std::string& line) {
    const size_t dot = line.find('.');
    const size_t equals = line.find('=');
    // The first dot must stand before the first equals sign, so a dot inside the value does not
    // count: Duplex=1.5 has no kind and is dropped.
    if (dot == std::string::npos || equals == std::string::npos || equals < dot) return;
    const std::string name = Trim(line.substr(0, dot));
    const std::string kind = Trim(line.substr(dot + 1, equals - dot - 1));
    std::string value = Trim(line.substr(equals + 1));

    // A word has one number whatever the feature. Hence none is 2, which BannerSheet reads as
    // None, while Duplex has its own word none_duplex for 0. Text that is no known word, such as a
    // plain number, passes unchanged.
    for (const ValuePair& common : kCommonValues) {
        if (EqualsNoCase(value, common.key)) {
            value = common.value;
            break;
        }
    }
    const NameEntry* entry = nullptr;
    for (const NameEntry& n : Names()) {
        if (EqualsNoCase(name, n.fileName)) {
            entry = &n;
            break;
        }
    }
    if (entry == nullptr) return;

    std::map<std::string, std::string>* table = nullptr;
    // Empty marks a value not found yet, which works because no value table holds an empty option.
    std::string translated;
    if (EqualsNoCase(kind, "display")) {
        static const char* const kDisplay[] = {"HIDE", "DIMOUT", "SHOW"};
        // Bounds the index into kDisplay; the word dimout has become 1 by now and gives DIMOUT.
        if (value.size() != 1 || value[0] < '0' || value[0] > '2') return;
        translated = kDisplay[value[0] - '0'];
        table = &m_display;
    } else if (EqualsNoCase(kind, "enforced") || EqualsNoCase(kind, "default")) {
        table = EqualsNoCase(kind, "enforced") ? &m_enforced : &m_default;
        if (entry->values == nullptr) {
            // The value is pasted into description text: only a number of
            // megabytes is taken, so no line can add blanks, braces, quotes
            // or comments to the generated description.
            if (!IsDecimal(value)) return;
            translated = value + "MB";
        } else {
            // The keys are numbers compared as whole texts, so 10 is not taken for 1. An option
            // keyword such as DuplexLongEdge written in the file itself matches no key, and the
            // line is dropped.
            for (const ValuePair& option : *entry->values) {
                if (EqualsNoCase(value, option.key)) {
                    translated = option.value;
                    break;
                }
            }
            if (translated.empty()) return;
        }
    } else {
        return;
    }
    table->emplace(entry->feature, translated);  // the first accepted line counts
}

// Looks up the translated feature keyword, with case respected: OutputColor, not ColorMode. On a
// miss option keeps the caller's value.
bool CPreConfigInfo::GetEnforcedValue(const std::string& feature, std::string& option) const {
    auto it = m_enforced.find(feature);
    if (it == m_enforced.end()) return false;
    option = it->second;
    return true;
}

bool CPreConfigInfo::GetDefaultValue(const std::string& feature, std::string& option) const {
    auto it = m_default.find(feature);
    if (it == m_default.end()) return false;
    option = it->second;
    return true;
}

bool CPreConfigInfo::IsShown(const std::string& feature) const {
    auto it = m_display.find(feature);
    return it != m_display.end() && it->second == "SHOW";
}

// Each map holds a feature once, and the words display, enforced and dimout in the group names
// keep the groups of one feature apart. A feature with both a default and an enforced option gets
// two *Feature blocks, the enforced one last.
std::string CPreConfigInfo::MakeDescriptionText() const {
    std::string text;
    auto line = [&text](const std::string& s) {
        text += s;
        text += '\n';
    };
    for (const auto& [feature, display] : m_display) {
        line("*ForcedConstraintsArray: PreConfig_" + feature + "_display_" + display);
        line("{");
        line("*Constraint: LIST(" + feature + ", " + display + ", NONE)");
        line("}");
    }
    for (const auto& [feature, option] : m_default) {
        line("*Feature: " + feature);
        line("{");
        line("*DefaultOption: " + option);
        line("}");
    }
    for (const auto& [feature, option] : m_enforced) {
        // For Duplex and DuplexLongEdge the target is Duplex.DuplexLongEdge, and the first rule
        // below reads LIST(Duplex.!DuplexLongEdge, SILENTCHANGE, Duplex.DuplexLongEdge).
        const std::string target = feature + "." + option;
        line("*Feature: " + feature);
        line("{");
        line("*DefaultOption: " + option);
        line("}");
        line("*ForcedConstraintsArray: PreConfig_" + feature + "_enforced_" + option);
        line("{");
        line("*Constraint: LIST(" + feature + ".!" + option + ", SILENTCHANGE, " + target + ")");
        line("*Constraint: LIST(AllProp:OPEN, SILENTCHANGE, " + target + ")");
        line("*Constraint: LIST(Printing:START, SILENTCHANGE, " + target + ")");
        line("}");
        line("*ConstraintsArray: PreConfig_" + feature + "_dimout_" + option);
        line("{");
        line("*Constraint: LIST(" + feature + ".!" + option + ", DIMOUT, NONE)");
        line("}");
    }
    return text;
}

bool CPreConfigInfo::Load(std::u16string& path) {
    const std::string text = MakeDescriptionText();
    // Empty tables end here, before a temporary file is created.
    if (text.empty()) return false;

    std::u16string folder(MAX_PATH, u'\0');
    const DWORD length = GetTempPathW(MAX_PATH, folder.data());
    // GetTempPathW answers 0 on failure and the size it needs when the buffer is too small, so a
    // length of MAX_PATH or more means that no usable path was written.
    if (length == 0 || length >= MAX_PATH) return false;
    folder.resize(length);
    std::u16string name(MAX_PATH, u'\0');
    // With 0 as the number the system picks an unused name and also creates the empty file, so a
    // failure after this point has to delete it.
    if (GetTempFileNameW(folder.c_str(), u"DXD", 0, name.data()) == 0) return false;
    // The string is still MAX_PATH long; cutting it at the first null keeps the padding out of the
    // path handed to the caller.
    name.resize(name.find(u'\0'));

    bool written = false;
    {
        // The block destroys file before the delete below, since Windows refuses to delete a file
        // that is still open without delete sharing.
        CZqFile file;
        if (file.Open(name, CZqFile::kWrite))
            written = file.Write(text.data(), static_cast<DWORD>(text.size())) == text.size();
    }
    if (!written) {
        DeleteFileW(name.c_str());
        return false;
    }
    path = name;
    return true;
}

}  // namespace Zqpf
