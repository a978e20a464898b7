/*
 * Answers questions about the paper, its size, form name and margins from the options and
 * description attributes that the device model manager holds. The free functions at the end take a
 * plugin, fetch its manager, and pass on a name or build a short-lived CMKPaperUtility for the
 * lookup, turning the outcome into 1 or 0 or a paper code. The class keeps no results between
 * calls: its methods read option strings and attributes afresh and parse them with the helpers at
 * the top. Most lookups go from an option name to an attribute of that option under the
 * "PaperSize" feature, which also serves output papers.
 */
#include "render/frontend/paper/paper_utility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "render/frontend/pdev_owner.h"

namespace Zqpf {

namespace {

// A decimal number, or a hexadecimal one after "0x"; false for anything
// else.
bool ParsePaperCode(const std::string& text, long* value) {
    if (text.empty()) return false;
    // The prefix counts only with something after it: a bare "0x" is parsed as decimal, stops at
    // the "x" and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* start = text.c_str() + (hex ? 2 : 0);
    // strtol would accept a sign or a leading blank, so these are turned away first. An empty rest
    // is refused here too.
    if (*start == 0 || *start == '-' || *start == '+' || *start == ' ') return false;
    char* end = nullptr;
    const long number = std::strtol(start, &end, hex ? 16 : 10);
    // The whole text must be used up, so "9 mm" is no code, although ParseLeadingLong would read 9
    // from it. Decimal is forced for unprefixed text, so "010" is 10 and not octal 8.
    if (end == start || *end != 0) return false;
    *value = number;
    return true;
}

// The leading decimal number of a value ("210" of "210 mm"); false without
// digits.
bool ParseLeadingLong(const std::string& text, LONG* value) {
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    char* end = nullptr;
    const long number = std::strtol(start, &end, 10);
    // Whatever follows the digits is ignored, so "210.9" gives 210, cut off rather than rounded.
    if (end == start) return false;
    *value = static_cast<LONG>(number);
    return true;
}

IDeviceModelMgr* ManagerOf(IRenderPdevOwner* plugin) {
    return plugin != nullptr ? plugin->GetDeviceModelMgr() : nullptr;
}

// The size counts the terminator, so a text of size - 1 characters is the longest that fits. A
// longer one is not shortened, because a cut option name would match no option; the buffer becomes
// empty and the result is 0. The size must be at least 1, since the buffer's first byte is written
// even then.
int CopyName(const std::string& text, DWORD size, char* buffer) {
    if (text.size() >= size) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// The row is the entry number and row 0 holds the general margins, which belong to no particular
// paper and so have a null paper name. The columns after the name run left, right, top, bottom;
// ReadMarginEntry relies on that order when it fills the record.
const char* const kMarginNames[][5] = {
    {nullptr, "Margins_Left", "Margins_Right", "Margins_Top", "Margins_Bottom"},
    {"MarginsEntry1_PaperSize", "MarginsEntry1_Left", "MarginsEntry1_Right", "MarginsEntry1_Top",
     "MarginsEntry1_Bottom"},
    {"MarginsEntry2_PaperSize", "MarginsEntry2_Left", "MarginsEntry2_Right", "MarginsEntry2_Top",
     "MarginsEntry2_Bottom"},
    {"MarginsEntry3_PaperSize", "MarginsEntry3_Left", "MarginsEntry3_Right", "MarginsEntry3_Top",
     "MarginsEntry3_Bottom"},
    {"MarginsEntry4_PaperSize", "MarginsEntry4_Left", "MarginsEntry4_Right", "MarginsEntry4_Top",
     "MarginsEntry4_Bottom"},
    {"MarginsEntry5_PaperSize", "MarginsEntry5_Left", "MarginsEntry5_Right", "MarginsEntry5_Top",
     "MarginsEntry5_Bottom"},
    {"MarginsEntry6_PaperSize", "MarginsEntry6_Left", "MarginsEntry6_Right", "MarginsEntry6_Top",
     "MarginsEntry6_Bottom"},
};

}  // namespace

// ---- CMKPaperUtility ----------------------------------------------------------------

bool CMKPaperUtility::IsSpecifyMarginsOn() const {
    std::string value;
    return m_manager != nullptr && m_manager->GetOptionString("SpecifyMargins", value) == S_OK &&
           value == "On";
}

// Tells two failures apart: an option without a "*DdmMap:" value counts as a user size, while a
// value that does not parse gives no code. The manager is not checked here, so callers must have
// done it.
WORD CMKPaperUtility::CodeOfOption(const std::string& option) const {
    std::vector<std::string> values;
    if (m_manager->GetOptionDDAttribute("PaperSize", option, "*DdmMap:", values) != S_OK ||
        values.empty())
        return kPaperCodeUserSize;
    long code = 0;
    if (!ParsePaperCode(values.front(), &code)) return kPaperCodeNone;
    return static_cast<WORD>(code);
}

WORD CMKPaperUtility::GetPaperSizeCode() const {
    std::string option;
    if (m_manager == nullptr || m_manager->GetOptionString("PaperSize", option) != S_OK)
        return kPaperCodeNone;
    // The custom size is settled by its name, before any lookup in the description.
    if (option == "SpecifySize") return kPaperCodeUserSize;
    return CodeOfOption(option);
}

WORD CMKPaperUtility::GetOutputPaperSizeCode() const {
    std::string option;
    if (m_manager == nullptr || m_manager->GetOptionString("OutputPaperSize", option) != S_OK)
        return kPaperCodeNone;
    if (option == "INITIAL") return kPaperCodeSameAsPaper;
    if (option == "SpecifySize") return kPaperCodeUserSize;
    // Output papers get their code from the "PaperSize" map as well, so an output option needs an
    // entry of the same name there to yield its own code.
    return CodeOfOption(option);
}

// Takes the first option in list order that is near enough, not the nearest one. Width and height
// must both differ by less than 1000 in the unit of "PaperDimension": for an option of 210000 x
// 297000, a request of 210900 x 296500 matches (900 and 500 off), while 211000 x 297000 does not
// (exactly 1000 off).
WORD CMKPaperUtility::FindPaperCodeByDimension(LONG width, LONG height) const {
    if (m_manager == nullptr) return kPaperCodeNone;
    std::vector<std::string> options;
    if (m_manager->GetOptionNameList("PaperSize", options, 0) != S_OK) return kPaperCodeNone;
    for (const std::string& option : options) {
        LONG size[2] = {};
        if (!ReadNumbers("PaperSize", option, "PaperDimension", 2, size)) continue;
        if (std::labs(static_cast<long>(size[0]) - width) >= 1000 ||
            std::labs(static_cast<long>(size[1]) - height) >= 1000)
            continue;
        std::vector<std::string> values;
        long code = 0;
        if (m_manager->GetOptionDDAttribute("PaperSize", option, "*DdmMap:", values) != S_OK ||
            values.empty() || !ParsePaperCode(values.front(), &code))
            continue;
        // A match whose code is 0 or the user size names no fixed paper, so the search goes on to
        // later options.
        if (code != 0 && code != kPaperCodeUserSize) return static_cast<WORD>(code);
    }
    return kPaperCodeNone;
}

// Either output may be null if the caller does not want it, and both stay untouched on failure.
// The default option must have a map value to count as found.
bool CMKPaperUtility::GetDefaultPaper(WORD* code, std::string* option) const {
    if (m_manager == nullptr) return false;
    std::vector<std::string> defaults;
    if (m_manager->GetFeatureDDAttribute("PaperSize", "*DefaultOption:", defaults) != S_OK ||
        defaults.empty())
        return false;
    std::vector<std::string> map;
    if (m_manager->GetOptionDDAttribute("PaperSize", defaults.front(), "*DdmMap:", map) != S_OK ||
        map.empty())
        return false;
    LONG number = 0;
    // A map value without leading digits does not fail the call; the code is then 0 and the option
    // name is still delivered.
    if (!ParseLeadingLong(map.front(), &number)) number = 0;
    if (code != nullptr) *code = static_cast<WORD>(number);
    if (option != nullptr) *option = defaults.front();
    return true;
}

// An empty result stands for every failure, so callers test for emptiness. The form type is read
// first, and only kinds 0 and 1 go on to the name.
std::u16string CMKPaperUtility::GetFormName(const std::string& option) const {
    if (m_manager == nullptr) return {};
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    if (m_manager->GetOptionAttribute("PaperSize", option.c_str(), "FormType", &type, &data,
                                      &size) != S_OK ||
        data == nullptr || size < sizeof(LONG))
        return {};
    LONG kind = 0;
    // Copied out bytewise because the attribute data is a plain byte pointer with no promise of
    // alignment for a LONG.
    std::memcpy(&kind, data, sizeof kind);
    if (kind != 0 && kind != 1) return {};
    if (m_manager->GetOptionAttribute("PaperSize", option.c_str(), "FormName", &type, &data,
                                      &size) != S_OK ||
        data == nullptr)
        return {};
    // The text is read within the size the manager gave, terminator or not.
    std::u16string name;
    // Characters are put together from two bytes, low byte first. The bound i + 1 < size drops an
    // odd last byte: with 5 bytes, the pairs at 0 and 2 are read and byte 4 is left alone.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// Clears the record before anything else can fail, and stores margins only after all four were
// read, so a failed call leaves an empty record and never a mix. The two codes are merely passed
// through into the record.
bool CMKPaperUtility::ReadMarginEntry(WORD paperCode, WORD sizeCode, int entry,
                                      MarginRecord* record) const {
    if (record == nullptr) return false;
    *record = MarginRecord{};
    if (m_manager == nullptr || entry < 0 || entry > 6) return false;
    LONG values[4] = {};
    for (int i = 0; i < 4; ++i)
        if (m_manager->GetOptionInt(kMarginNames[entry][i + 1], &values[i]) != S_OK) return false;
    record->paperCode = static_cast<SHORT>(paperCode);
    record->sizeCode = static_cast<SHORT>(sizeCode);
    record->left = static_cast<SHORT>(values[0]);
    record->right = static_cast<SHORT>(values[1]);
    record->top = static_cast<SHORT>(values[2]);
    record->bottom = static_cast<SHORT>(values[3]);
    return true;
}

// A paper's own margin entry goes before the general margins, but only while
// "SpecifyMarginsPaperSize" is "On".
bool CMKPaperUtility::GetMarginsForPaper(WORD paperCode, WORD sizeCode, const std::string& option,
                                         MarginRecord* record) const {
    if (m_manager == nullptr) return false;
    std::string perPaper;
    if (m_manager->GetOptionString("SpecifyMarginsPaperSize", perPaper) == S_OK &&
        perPaper == "On") {
        for (int entry = 1; entry <= 6; ++entry) {
            std::string paper;
            if (m_manager->GetOptionString(kMarginNames[entry][0], paper) != S_OK ||
                paper == "NotDefined" || paper != option)
                continue;
            // The first entry naming this paper decides. If its margins cannot be read the call
            // fails, without trying later entries or the general margins.
            return ReadMarginEntry(paperCode, sizeCode, entry, record);
        }
    }
    // General margins are marked with the user size code instead of the caller's size code, so the
    // record shows which of the two sources it came from.
    return ReadMarginEntry(paperCode, kPaperCodeUserSize, kGeneralMargins, record);
}

bool CMKPaperUtility::GetCurrentMargins(MarginRecord* record) const {
    if (m_manager == nullptr || record == nullptr) return false;
    LONG paper = 0;
    // A missing "dmPaperSize" is tolerated and recorded as 0, whereas a missing "PaperSize" option
    // below fails the call, since the margin entries are matched by that name.
    if (m_manager->GetOptionInt("dmPaperSize", &paper) != S_OK) paper = 0;
    const WORD sizeCode = GetPaperSizeCode();
    std::string option;
    if (m_manager->GetOptionString("PaperSize", option) != S_OK) {
        *record = MarginRecord{};
        return false;
    }
    return GetMarginsForPaper(static_cast<WORD>(paper), sizeCode, option, record);
}

// Splits the attribute's texts at blanks, tabs and commas into one run of parts, so {"2100",
// "2970"} and {"2100, 2970"} both give 2100 and 2970. Parts beyond the count are ignored. The
// values may be partly written when a later part fails to parse, which is why callers pass a local
// array and copy it out only on success. The manager must not be null.
bool CMKPaperUtility::ReadNumbers(const std::string& feature, const std::string& option,
                                  const std::string& attribute, size_t count, LONG* values) const {
    std::vector<std::string> texts;
    if (m_manager->GetOptionDDAttribute(feature, option, attribute, texts) != S_OK) return false;
    // The values come as a list or as one text of numbers apart.
    std::vector<std::string> parts;
    for (const std::string& text : texts) {
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
            if (i > start) parts.push_back(text.substr(start, i - start));
        }
    }
    if (parts.size() < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!ParseLeadingLong(parts[i], &values[i])) return false;
    return true;
}

bool CMKPaperUtility::GetPaperDimension(const std::string& option, LONG* width,
                                        LONG* height) const {
    if (m_manager == nullptr || width == nullptr || height == nullptr) return false;
    LONG size[2] = {};
    if (!ReadNumbers("PaperSize", option, "PaperDimension", 2, size)) return false;
    *width = size[0];
    *height = size[1];
    return true;
}

// The four numbers are handed out in a different order from the one they are stored in: an
// attribute of "10 20 200 280" gives first 280, second 10, third 200 and fourth 20. Callers depend
// on this order, so it must not be straightened here alone.
bool CMKPaperUtility::GetImageableArea(const std::string& option, LONG* first, LONG* second,
                                       LONG* third, LONG* fourth) const {
    if (m_manager == nullptr || !first || !second || !third || !fourth) return false;
    LONG area[4] = {};
    if (!ReadNumbers("PaperSize", option, "ImageableArea", 4, area)) return false;
    *first = area[3];
    *second = area[0];
    *third = area[2];
    *fourth = area[1];
    return true;
}

bool CMKPaperUtility::GetOutputPaperDimension(const std::string& option, LONG* width,
                                              LONG* height) const {
    if (m_manager == nullptr || width == nullptr || height == nullptr) return false;
    LONG size[2] = {};
    if (ReadNumbers("OutputPaperSize", option, "PaperDimension", 2, size)) {
        *width = size[0];
        *height = size[1];
        return true;
    }
    // An output option without a usable dimension of its own borrows that of the paper option with
    // the same name.
    return GetPaperDimension(option, width, height);
}

// ---- Engine doors ----------------------------------------------------------------------

int GetPaperSizeName(IRenderPdevOwner* plugin, char buffer[kPaperNameBytes]) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || buffer == nullptr) return 0;
    std::string option;
    if (manager->GetOptionString("PaperSize", option) != S_OK) return 0;
    return CopyName(option, kPaperNameBytes, buffer);
}

// Reports the description's default paper, not the current "PaperSize" option. Without a manager
// or a default, it falls back to A4 in both name and code, so there is always a code to return.
WORD GetSelectedPaperSize(IRenderPdevOwner* plugin, char* buffer, DWORD size) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr) {
        // The 3 bytes are the two letters and the terminator; a smaller buffer is left as it was.
        if (buffer != nullptr && size >= 3) std::memcpy(buffer, "A4", 3);
        return kPaperCodeA4;
    }
    WORD code = 0;
    std::string option;
    const bool found = CMKPaperUtility(manager).GetDefaultPaper(&code, &option);
    if (!found) option = "A4";
    // A name that does not fit is skipped and leaves the buffer unchanged, yet the code is still
    // returned, so the code alone does not prove that the buffer was filled.
    if (buffer != nullptr && option.size() < size)
        std::memcpy(buffer, option.c_str(), option.size() + 1);
    return found ? code : kPaperCodeA4;
}

// Returns 0 with the record untouched when "SpecifyMargins" is not "On"; once it is on, a failed
// read can leave the record cleared.
int GetSpecifiedMargins(IRenderPdevOwner* plugin, MarginRecord* record) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || record == nullptr) return 0;
    const CMKPaperUtility paper(manager);
    if (!paper.IsSpecifyMarginsOn()) return 0;
    return paper.GetCurrentMargins(record) ? 1 : 0;
}

int GetOutputPaperSizeName(IRenderPdevOwner* plugin, char buffer[kPaperNameBytes]) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || buffer == nullptr) return 0;
    std::string option;
    if (manager->GetOptionString("OutputPaperSize", option) != S_OK) return 0;
    // "INITIAL" means the output follows the paper, so the caller receives the paper's real option
    // name and never this marker.
    if (option == "INITIAL") return GetPaperSizeName(plugin, buffer);
    return CopyName(option, kPaperNameBytes, buffer);
}

int GetPaperFormName(IRenderPdevOwner* plugin, const char* option, WCHAR buffer[kFormNameChars]) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || option == nullptr || buffer == nullptr) return 0;
    const std::u16string name = CMKPaperUtility(manager).GetFormName(option);
    if (name.empty()) return 0;
    // Unlike option names, a long form name is shortened to leave room for the terminator.
    const size_t count = std::min<size_t>(name.size(), kFormNameChars - 1);
    // Copied element by element, which converts from char16_t to WCHAR without assuming they are
    // the same type.
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    buffer[count] = 0;
    return 1;
}

// Only the option is checked here, because it becomes a std::string and must not be null; null
// outputs are refused by the method it calls. The same holds for the two functions below.
int GetPaperDimensionOf(IRenderPdevOwner* plugin, const char* option, LONG* width, LONG* height) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || option == nullptr) return 0;
    return CMKPaperUtility(manager).GetPaperDimension(option, width, height) ? 1 : 0;
}

int GetImageableAreaOf(IRenderPdevOwner* plugin, const char* option, LONG* first, LONG* second,
                       LONG* third, LONG* fourth) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || option == nullptr) return 0;
    return CMKPaperUtility(manager).GetImageableArea(option, first, second, third, fourth) ? 1 : 0;
}

int GetOutputPaperDimension(IRenderPdevOwner* plugin, const char* option, LONG* width,
                            LONG* height) {
    IDeviceModelMgr* manager = ManagerOf(plugin);
    if (manager == nullptr || option == nullptr) return 0;
    return CMKPaperUtility(manager).GetOutputPaperDimension(option, width, height) ? 1 : 0;
}

}  // namespace Zqpf
