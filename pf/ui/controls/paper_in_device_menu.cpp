/*
 * Fills a menu with the papers set in the device's trays and applies the line the user picks.
 * CollectTrays reads each tray's size, colour and type into m_entries, and BuildItem adds one menu
 * line for each entry in that order. OnMenuCommand relies on the same order to get from a command
 * id back to its entry, which SelectEntry then writes to the current options. The feature names
 * and the ambiguous size names must be ready before the trays are collected, as Build arranges,
 * because the filtering and the texts use them.
 */
#include "ui/controls/paper_in_device_menu.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/controls/tray_combo.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

constexpr UINT kSizeBrackets = 35091;
constexpr UINT kTypeBrackets = 35092;
constexpr UINT kLineMask = 0x13;  // state, id and type
constexpr char kUndefined[] = "*Undefined";
constexpr char kSizePrefix[] = "*Size:";

std::u16string Ascii(const char* text) {
    std::u16string out;
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // character.
    for (; *text != '\0'; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

// Reads the two numbers after the colon, parted by the comma: "*Size:210000,297000" gives a width
// of 210000 and a length of 297000, in micrometres. The length is not parsed when the width fails,
// so the outputs count only when the answer is true.
bool ParseCustomTraySize(const std::string& value, LONG& width, LONG& length) {
    const size_t colon = value.find(':');
    const size_t comma = value.find(',');
    if (colon == std::string::npos || comma == std::string::npos || comma < colon) return false;
    return ParseDecimalDigits(value.substr(colon + 1, comma - colon - 1), width) &&
           ParseDecimalDigits(value.substr(comma + 1), length);
}

CMenuItems_PaperInDevice::~CMenuItems_PaperInDevice() = default;

std::string CMenuItems_PaperInDevice::Read(const std::string& feature, bool& ok) {
    // Cleared first, so that an empty feature name is reported as a failed read and no earlier
    // result is left in `ok`.
    ok = false;
    return feature.empty() ? std::string() : CurrentOptionOrEmpty(m_data, feature, &ok);
}

// The tray lines need both conditions: the process is not marked as protected, and the feature
// that GetBidiCommFeatureName names is read successfully as "On".
bool CMenuItems_PaperInDevice::IsTrayInfoUsable() {
    bool ok = false;
    if (Read("IsIEProtectedProcess", ok) == "True") return false;
    std::string feature;
    if (m_data == nullptr || GetBidiCommFeatureName(m_data, feature) != S_OK || feature.empty())
        return false;
    return Read(feature, ok) == "On" && ok;
}

void CMenuItems_PaperInDevice::SetFeatureNames() {
    m_sizeFeature = "PaperSize";
    m_colourFeature = "PaperColor";
    m_typeFeature = "PaperType";
}

// When the tray information cannot be used, no line is added at all.
void CMenuItems_PaperInDevice::Build() {
    if (!IsTrayInfoUsable()) return;
    SetFeatureNames();
    BuildTrayDisplayList(m_ambiguousNames, m_data);
    CollectTrays();
    BuildItem();
}

void CMenuItems_PaperInDevice::GetConstrainedOptions(const std::string& feature,
                                                     std::vector<std::string>& list, LONG action) {
    CollectConstrainedOptions(m_data, feature, action, list);
}

bool CMenuItems_PaperInDevice::IsInList(const std::string& option,
                                        const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

// One constrained part is enough to rule out the entry. A custom size is looked up as
// "SpecifySize", which FillTrayEntry has put in place of its measurements.
bool CMenuItems_PaperInDevice::IsEntryConstrained(const CTrayEntry& entry,
                                                  const std::vector<std::string>& sizes,
                                                  const std::vector<std::string>& types,
                                                  const std::vector<std::string>& colours) {
    return IsInList(entry.size, sizes) || IsInList(entry.type, types) ||
           IsInList(entry.colour, colours);
}

bool CMenuItems_PaperInDevice::CollectTrays() {
    m_entries.clear();
    std::vector<std::string> bins;
    if (m_data != nullptr) {
        try {
            m_data->GetOptionNameList("InputBin", bins, 0);
        } catch (const std::invalid_argument&) {
            // A data manager that rejects the feature counts as having no bins, and the menu part
            // stays empty.
            bins.clear();
        }
    }
    std::vector<std::string> hiddenBins, hiddenSizes, hiddenTypes, hiddenColours;
    GetConstrainedOptions("InputBin", hiddenBins, kCstActionHide);
    GetConstrainedOptions(m_sizeFeature, hiddenSizes, kCstActionHide);
    GetConstrainedOptions(m_typeFeature, hiddenTypes, kCstActionHide);
    GetConstrainedOptions(m_colourFeature, hiddenColours, kCstActionHide);
    // Counts the bins that take up a tray position. The automatic and hidden bins do not advance
    // it, while "Bypass" does although it gets no line: for Auto, Tray1, Bypass, Tray2 the counter
    // is 1 at Tray1 and 3 at Tray2. MapTrayIndexForComposition turns it into the number used in
    // the feature names.
    DWORD counter = 1;
    for (const std::string& bin : bins) {
        if (bin == "Auto" || bin == "Auto_Type_Color" || IsInList(bin, hiddenBins)) continue;
        if (bin != "Bypass") {
            CTrayEntry entry;
            const DWORD tray = MapTrayIndexForComposition(m_data, counter);
            // Trays whose texts are equal share one line, and the first of them is kept. The text
            // is compared, so two entries that differ in their options but read the same also
            // become one.
            if (FillTrayEntry(tray, entry) &&
                !IsEntryConstrained(entry, hiddenSizes, hiddenTypes, hiddenColours) &&
                std::none_of(m_entries.begin(), m_entries.end(),
                             [&](const CTrayEntry& e) { return e.text == entry.text; }))
                m_entries.push_back(std::move(entry));
        }
        ++counter;
    }
    return true;
}

// Prefix "PaperSize_Tray" and tray 2 give "PaperSize_Tray2". The empty name for a number out of
// range makes Read fail, and so FillTrayEntry refuses the tray.
std::string CMenuItems_PaperInDevice::MakeTrayFeatureName(const std::string& prefix, DWORD tray) {
    // Trays are numbered 1 to 99; no feature names any other number.
    if (tray < 1 || tray > 99) return {};
    return prefix + std::to_string(tray);
}

// On false the entry may be half filled; CollectTrays then drops it. A tray needs all three
// values, none of them empty or "*Undefined".
bool CMenuItems_PaperInDevice::FillTrayEntry(DWORD tray, CTrayEntry& entry) {
    bool ok = false;
    entry.size = Read(MakeTrayFeatureName("PaperSize_Tray", tray), ok);
    if (!ok || entry.size.empty()) return false;
    entry.colour = Read(MakeTrayFeatureName("PaperColor_Tray", tray), ok);
    if (!ok || entry.colour.empty()) return false;
    entry.type = Read(MakeTrayFeatureName("PaperType_Tray", tray), ok);
    if (!ok || entry.type.empty()) return false;
    // The size of the array less its terminating zero is the prefix's length, 6. The measurements
    // move into width and length, so that afterwards the size is an option name like the others.
    if (entry.size.compare(0, sizeof(kSizePrefix) - 1, kSizePrefix) == 0) {
        if (!ParseCustomTraySize(entry.size, entry.width, entry.length)) return false;
        entry.size = "SpecifySize";
    }
    entry.text.clear();
    std::u16string part;
    // Joins the parts with commas, as in "A4, White, Plain", and leaves out a part that has no
    // text. The call in the argument runs before the lambda's body, so `part` already holds the
    // new text there.
    const auto add = [&](bool made) {
        if (!made) return;
        if (!entry.text.empty()) entry.text += u", ";
        entry.text += part;
    };
    add(GetSizeText(entry, part));
    add(GetColourText(entry.colour, part));
    add(GetTypeText(entry.type, part));
    return IsEntryDefined(entry);
}

bool CMenuItems_PaperInDevice::IsEntryDefined(const CTrayEntry& entry) {
    return entry.size != kUndefined && entry.colour != kUndefined && entry.type != kUndefined;
}

bool CMenuItems_PaperInDevice::GetSizeText(const CTrayEntry& entry, std::u16string& text) {
    text.clear();
    if (m_data == nullptr) return false;
    if (entry.size == "SpecifySize") {
        std::vector<std::string> units;
        // The unit comes from the feature's "*DefaultOption:" attribute. Without it the custom
        // size gets no text and the line shows just the other parts.
        if (m_data->GetFeatureDDAttribute("Units", "*DefaultOption:", units) != S_OK ||
            units.empty())
            return false;
        char buffer[64];
        if (units.front() == "Inches") {
            // Thousandths of an inch, then whole inches and one decimal.
            const long long width = static_cast<long long>(entry.width) * 10 / 254;
            const long long length = static_cast<long long>(entry.length) * 10 / 254;
            std::snprintf(buffer, sizeof buffer, "%lld.%lldx%lld.%lld\"", width / 1000,
                          (width % 1000) / 100, length / 1000, (length % 1000) / 100);
        } else {
            // Whole millimetres, cut: 210000 by 297000 shows as "210x297mm".
            std::snprintf(buffer, sizeof buffer, "%ldx%ldmm", static_cast<long>(entry.width / 1000),
                          static_cast<long>(entry.length / 1000));
        }
        text = Ascii(buffer);
        return true;
    }
    std::u16string full;
    if (!m_data->GetOptionDisplayNameStr(m_sizeFeature, entry.size, full) || full == u"unknown")
        return false;
    std::u16string shortName = full;
    RemoveBracketedText(shortName, kSizeBrackets, m_data);
    // A short name shared by several sizes would not tell them apart, so the full name stays. The
    // bars on both sides keep a name from matching inside a longer one: "|A4|" is not found in
    // "|A4 Extra|".
    text =
        m_ambiguousNames.find(u"|" + shortName + u"|") != std::u16string::npos ? full : shortName;
    return true;
}

bool CMenuItems_PaperInDevice::GetTypeText(const std::string& type, std::u16string& text) {
    text.clear();
    if (m_data == nullptr) return false;
    // Option names beginning with "Custom" are first asked for their custom name; if there is
    // none, or it is empty, the ordinary display name below is used.
    if (type.compare(0, 6, "Custom") == 0 && GetCustomOptionName(m_data, type, text) &&
        !text.empty())
        return true;
    if (!m_data->GetOptionDisplayNameStr(m_typeFeature, type, text) || text == u"unknown") {
        text.clear();
        return false;
    }
    RemoveBracketedText(text, kTypeBrackets, m_data);
    return true;
}

// Works like GetTypeText, but leaves bracketed text in the name.
bool CMenuItems_PaperInDevice::GetColourText(const std::string& colour, std::u16string& text) {
    text.clear();
    if (m_data == nullptr) return false;
    if (colour.compare(0, 6, "Custom") == 0 && GetCustomOptionName(m_data, colour, text) &&
        !text.empty())
        return true;
    if (!m_data->GetOptionDisplayNameStr(m_colourFeature, colour, text) || text == u"unknown") {
        text.clear();
        return false;
    }
    return true;
}

bool CMenuItems_PaperInDevice::IsEntryCurrent(const CTrayEntry& entry) {
    bool ok = false;
    // Read runs before `ok` is tested, so a failed read makes the entry not current even if the
    // texts happen to match.
    if (Read(m_sizeFeature, ok) != entry.size || !ok) return false;
    if (Read(m_typeFeature, ok) != entry.type || !ok) return false;
    if (Read(m_colourFeature, ok) != entry.colour || !ok) return false;
    if (entry.size != "SpecifySize") return true;
    LONG width = 0;
    LONG length = 0;
    if (m_data->GetOptionInt("CustomPageWidth", &width) != S_OK ||
        m_data->GetOptionInt("CustomPageLength", &length) != S_OK)
        return false;
    // The options hold tenths of a millimetre, the entry micrometres: 210000 matches 2100.
    // SelectEntry stores with the same division, so a size it has written is recognised here
    // again.
    return width == entry.width / 100 && length == entry.length / 100;
}

void CMenuItems_PaperInDevice::BuildItem() {
    std::vector<std::string> sizes, types, colours;
    GetConstrainedOptions(m_sizeFeature, sizes, kCstActionDimout);
    GetConstrainedOptions(m_typeFeature, types, kCstActionDimout);
    GetConstrainedOptions(m_colourFeature, colours, kCstActionDimout);
    for (CTrayEntry& entry : m_entries) {
        // Entries under a hide constraint were left out in CollectTrays; those under a dim-out
        // constraint keep their line and differ in state. An entry can be dimmed and current at
        // once, so the states are combined.
        UINT state = IsEntryConstrained(entry, sizes, types, colours) ? GetMenuState(6) : 0;
        if (IsEntryCurrent(entry)) state |= GetMenuState(5);
        AddItem(kLineMask, MFT_STRING, state, entry.text.data());
    }
}

// Takes the lines to have consecutive ids from m_firstId on: with a first id of 100, id 102 means
// the third entry. An id outside the range answers false and changes nothing.
bool CMenuItems_PaperInDevice::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    const size_t index = static_cast<size_t>(id - m_firstId);
    if (index >= m_entries.size()) return false;
    return SelectEntry(m_entries[index]);
}

bool CMenuItems_PaperInDevice::SetFeatureOption(const std::string& feature,
                                                const std::string& option) {
    if (m_data == nullptr) return false;
    // The change goes through the constraint handler, and its answer decides whether SelectEntry
    // goes on.
    return m_data->CheckOptionChange(feature, option, m_data->GetCstHandler());
}

bool CMenuItems_PaperInDevice::SelectEntry(const CTrayEntry& entry) {
    if (m_data == nullptr) return false;
    if (entry.size == "SpecifySize") {
        // The measurements are stored before the size is switched to "SpecifySize", so they are
        // already in place when that change is checked.
        m_data->SetOptionInt("CustomPageWidth", entry.width / 100);
        m_data->SetOptionInt("CustomPageLength", entry.length / 100);
    }
    // The chain stops at the first refused option: after a refused type the colour is not tried,
    // and the size already set stays.
    return SetFeatureOption(m_sizeFeature, entry.size) &&
           SetFeatureOption(m_typeFeature, entry.type) &&
           SetFeatureOption(m_colourFeature, entry.colour);
}

}  // namespace Zqpf
