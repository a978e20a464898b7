/*
 * Lists the predefined watermarks of each printer model and copies a chosen one into the watermark
 * settings. GetInstance finds the model, then builds or reuses its CWaterMarkPreDef under one
 * process-wide lock. The constructor reads only the option names; other attributes are read
 * through the caller's data manager when they are asked for. Apply turns a name into an option
 * keyword, reads its attributes as text, wide text, number or font record, and hands them to the
 * settings. Attributes with a row in kDefaultRows fall back to the description's default, the font
 * words to zero or empty.
 */
#include "ui/watermark/watermark_predef.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"

namespace Zqpf {

namespace {

// The GDI font constants by name, with the values the graphics engine gives
// them.  One table serves every font word.
struct GdiConstant {
    const char* name;
    int value;
};
constexpr GdiConstant kGdiConstants[] = {
    {"FW_DONTCARE", 0},
    {"FW_THIN", 100},
    {"FW_EXTRALIGHT", 200},
    {"FW_ULTRALIGHT", 200},
    {"FW_LIGHT", 300},
    {"FW_NORMAL", 400},
    {"FW_REGULAR", 400},
    {"FW_MEDIUM", 500},
    {"FW_SEMIBOLD", 600},
    {"FW_DEMIBOLD", 600},
    {"FW_BOLD", 700},
    {"FW_EXTRABOLD", 800},
    {"FW_ULTRABOLD", 800},
    {"FW_HEAVY", 900},
    {"FW_BLACK", 900},
    {"ANSI_CHARSET", 0},
    {"BALTIC_CHARSET", 186},
    {"CHINESEBIG5_CHARSET", 136},
    {"DEFAULT_CHARSET", 1},
    {"EASTEUROPE_CHARSET", 238},
    {"GB2312_CHARSET", 134},
    {"GREEK_CHARSET", 161},
    {"HANGUL_CHARSET", 129},
    {"MAC_CHARSET", 77},
    {"OEM_CHARSET", 255},
    {"RUSSIAN_CHARSET", 204},
    {"SHIFTJIS_CHARSET", 128},
    {"SYMBOL_CHARSET", 2},
    {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163},
    {"JOHAB_CHARSET", 130},
    {"ARABIC_CHARSET", 178},
    {"HEBREW_CHARSET", 177},
    {"THAI_CHARSET", 222},
    {"OUT_CHARACTER_PRECIS", 2},
    {"OUT_DEFAULT_PRECIS", 0},
    {"OUT_DEVICE_PRECIS", 5},
    {"OUT_OUTLINE_PRECIS", 8},
    {"OUT_PS_ONLY_PRECIS", 10},
    {"OUT_RASTER_PRECIS", 6},
    {"OUT_STRING_PRECIS", 1},
    {"OUT_STROKE_PRECIS", 3},
    {"OUT_TT_ONLY_PRECIS", 7},
    {"OUT_TT_PRECIS", 4},
    {"CLIP_CHARACTER_PRECIS", 1},
    {"CLIP_DEFAULT_PRECIS", 0},
    {"CLIP_DFA_DISABLE", 64},
    {"CLIP_EMBEDDED", 128},
    {"CLIP_LH_ANGLES", 16},
    {"CLIP_MASK", 15},
    {"CLIP_DFA_OVERRIDE", 64},
    {"CLIP_STROKE_PRECIS", 2},
    {"CLIP_TT_ALWAYS", 32},
    {"ANTIALIASED_QUALITY", 4},
    {"CLEARTYPE_QUALITY", 5},
    {"DEFAULT_QUALITY", 0},
    {"DRAFT_QUALITY", 1},
    {"NONANTIALIASED_QUALITY", 3},
    {"PROOF_QUALITY", 2},
    {"DEFAULT_PITCH", 0},
    {"FIXED_PITCH", 1},
    {"VARIABLE_PITCH", 2},
    {"FF_DECORATIVE", 80},
    {"FF_DONTCARE", 0},
    {"FF_MODERN", 48},
    {"FF_ROMAN", 16},
    {"FF_SCRIPT", 64},
    {"FF_SWISS", 32},
};
static_assert(std::size(kGdiConstants) == 68);

const std::unordered_map<std::string, int>& GdiConstantTable() {
    // Built once, on first use; a function-local static is built under the
    // runtime's own lock.
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        for (const GdiConstant& c : kGdiConstants) t.emplace(c.name, c.value);
        return t;
    }();
    return table;
}

// The leading decimal number (optional sign, blanks before it skipped as a
// C run-time conversion does); 0 without digits, clamped to int.
int LeadingNumber(const std::string& text) {
    // Reading stops at the first character that is not a digit, so " -12pt" gives -12. Only one
    // sign is taken: "+-5" gives 0.
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Holding the value at 2147483648, one past the largest int, keeps a text of any length
        // from overflowing the long long. The extra one lets "-2147483648" be negated exactly,
        // while the same digits without the sign are clamped to 2147483647.
        if (value > std::numeric_limits<int>::max()) {
            value = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
        }
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// Left the attribute keyword of an option, right the setting whose description default replaces
// it. The font words have no row, so DefaultSettingOf answers null for them.
constexpr const char* kDefaultRows[][2] = {
    {"*Name:", "wmName"},
    {"*Type:", "wmType"},
    {"*Text:", "wmText"},
    {"*Bitmap:", "wmBitmap"},
    {"*TimeFormat:", "wmTimeFormat"},
    {"*Color:", "wmColor"},
    {"*Angle:", "wmAngle"},
    {"*Density:", "wmDensity"},
    {"*Scale:", "wmScale"},
    {"*Position:", "wmPosition"},
    {"*Horizontal:", "wmHorizontal"},
    {"*Vertical:", "wmVertical"},
    {"*IsRepeatOnWholePage:", "wmRepeatOnWholePage"},
    {"*Border:", "wmBorder"},
};

// Guards all that Instances returns. The mutex is not recursive, so code that runs while it is
// held must not call GetInstance.
std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}
// One catalogue per description.  Descriptions live as long as the process
// that loaded them, so the address names the model for the whole process.
struct PreDefInstances {
    // Owns the catalogues. The key may be null: data managers for which no description was found
    // share the one catalogue under it.
    std::map<const CDeviceDescription_PlugIn*, std::unique_ptr<CWaterMarkPreDef>> byModel;
    // Points into byModel without owning, so it must be reset whenever that map is emptied.
    CWaterMarkPreDef* latest = nullptr;
};
PreDefInstances& Instances() {
    // Destroyed with the process's other statics.
    static PreDefInstances instances;
    return instances;
}

}  // namespace

bool WideAttributeText(DWORD type, const BYTE* data, DWORD size, std::u16string& text) {
    if (type != kADT_UNICODE || data == nullptr) return false;
    text.clear();
    // Units are copied one by one: the answer need not be aligned.
    for (DWORD at = 0; at + 1 < size; at += 2) {
        // With a size of 5 the units at bytes 0 and 2 are read and the odd last byte is left out.
        // The bound is at + 1 < size because size - 1 would wrap round for a size of 0.
        char16_t unit = 0;
        std::memcpy(&unit, data + at, sizeof unit);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return true;
}

CWaterMarkPreDef::CWaterMarkPreDef(IDataMgr* dataMgr) {
    // Filled before the early return below, so defaults can be looked up even in a catalogue that
    // lists no names.
    for (const auto& row : kDefaultRows) m_defaultMap.emplace(row[0], row[1]);
    std::vector<std::string> options;
    if (dataMgr == nullptr || FAILED(dataMgr->GetOptionNameList(m_feature, options, 0))) return;
    for (const std::string& option : options) {
        DWORD type = 0;
        const BYTE* data = nullptr;
        DWORD size = 0;
        std::u16string name;
        // An option whose name cannot be read, or is empty, is not listed: the
        // empty name stands for no watermark at all.
        if (FAILED(dataMgr->GetOptionAttribute(m_feature.c_str(), option.c_str(), "*Name:", &type,
                                               &data, &size)) ||
            !WideAttributeText(type, data, size, name) || name.empty()) {
            continue;
        }
        // emplace refuses a name it already holds, so m_names gets each name once and GetCount
        // stays in step with Contains.
        if (m_nameMap.emplace(name, option).second) m_names.push_back(name);
    }
}

CDeviceDescription_PlugIn* WatermarkDescriptionOf(IDataMgr* dataMgr) {
    if (dataMgr == nullptr) return nullptr;
    // The device model's own description is preferred; the printer handle is tried only when the
    // model or its description is null.
    if (IDeviceModelMgr* model = dataMgr->GetDeviceModelMgr())
        if (CDeviceDescription_PlugIn* description = model->GetDescription()) return description;
    HANDLE printer = dataMgr->GetPrinterHandle();
    if (printer == nullptr) return nullptr;
    try {
        return CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (const std::exception&) {
        // A description that cannot be loaded names no model.
        return nullptr;
    }
}

CWaterMarkPreDef* CWaterMarkPreDef::GetInstance(IDataMgr* dataMgr) {
    // The description is found before the lock: loading it may take a while
    // and takes locks of its own.
    const CDeviceDescription_PlugIn* model = WatermarkDescriptionOf(dataMgr);
    std::lock_guard<std::mutex> lock(InstanceLock());
    PreDefInstances& instances = Instances();
    // Tested before the map is touched, since the null model would otherwise fetch or build the
    // catalogue under the null key.
    if (dataMgr == nullptr) return instances.latest;
    std::unique_ptr<CWaterMarkPreDef>& slot = instances.byModel[model];
    // If the constructor throws, the slot stays empty and the next call builds again. The
    // constructor calls into the data manager with the lock held, so none of those calls may come
    // back to GetInstance.
    if (!slot) slot = std::make_unique<CWaterMarkPreDef>(dataMgr);
    instances.latest = slot.get();
    return slot.get();
}

void CWaterMarkPreDef::DestroyInstanceForTests() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    Instances().byModel.clear();
    // A later call without a data manager must get null and not a pointer to a destroyed
    // catalogue.
    Instances().latest = nullptr;
}

bool CWaterMarkPreDef::Contains(const std::u16string& name) const {
    return m_nameMap.find(name) != m_nameMap.end();
}

std::string CWaterMarkPreDef::OptionOf(const std::u16string& name) const {
    const auto it = m_nameMap.find(name);
    return it != m_nameMap.end() ? it->second : std::string();
}

DWORD CWaterMarkPreDef::GetCount() const { return static_cast<DWORD>(m_names.size()); }
DWORD CWaterMarkPreDef::GetMaxCount() const { return GetCount(); }
const std::vector<std::u16string>& CWaterMarkPreDef::GetNames() const { return m_names; }

const char* CWaterMarkPreDef::DefaultSettingOf(const std::string& attribute) const {
    const auto it = m_defaultMap.find(attribute);
    // The pointer leads into m_defaultMap, which is not changed after construction, so it stays
    // valid as long as the catalogue.
    return it != m_defaultMap.end() ? it->second.c_str() : nullptr;
}

std::string CWaterMarkPreDef::DefaultOf(IDataMgr* dataMgr, const std::string& attribute) const {
    // The attribute gives the setting, and the setting's "DefaultOption" gives the value:
    // "*Angle:" leads to the default of "wmAngle". An attribute without a row yields the empty
    // text and does not touch the data manager.
    const char* setting = DefaultSettingOf(attribute);
    std::vector<std::string> values;
    if (setting != nullptr &&
        dataMgr->GetFeatureDDAttribute(setting, "DefaultOption", values) == S_OK &&
        !values.empty()) {
        return values.front();
    }
    return {};
}

std::string CWaterMarkPreDef::GetAttributeString(IDataMgr* dataMgr, const std::string& option,
                                                 const std::string& attribute) {
    std::vector<std::string> values;
    // Only S_OK with at least one value counts as an answer. A first value that is itself empty is
    // returned as it is and does not bring in the default.
    if (dataMgr->GetOptionDDAttribute(m_feature, option, attribute, values) == S_OK &&
        !values.empty()) {
        return values.front();
    }
    return DefaultOf(dataMgr, attribute);
}

std::u16string CWaterMarkPreDef::GetAttributeWide(IDataMgr* dataMgr, const std::string& option,
                                                  const std::string& attribute) {
    DWORD type = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    std::u16string text;
    // Wide text that is present but empty is returned as empty. The default is used when the call
    // fails, the answer is of another type or its data is null.
    if (SUCCEEDED(dataMgr->GetOptionAttribute(m_feature.c_str(), option.c_str(), attribute.c_str(),
                                              &type, &data, &size)) &&
        WideAttributeText(type, data, size, text)) {
        return text;
    }
    return Utf8ToWide(DefaultOf(dataMgr, attribute));
}

bool CWaterMarkPreDef::GetAttributeBool(IDataMgr* dataMgr, const std::string& option,
                                        const std::string& attribute) {
    return GetAttributeString(dataMgr, option, attribute) == "True";
}

int CWaterMarkPreDef::GetAttributeInt(IDataMgr* dataMgr, const std::string& option,
                                      const std::string& attribute) {
    return LeadingNumber(GetAttributeString(dataMgr, option, attribute));
}

int CWaterMarkPreDef::ParseConstant(const std::string& text) {
    const auto& table = GdiConstantTable();
    // The whole text must match, case included. "FW_BOLD" and "700" both give 700, but "fw_bold"
    // is neither a name nor a number and gives 0.
    const auto it = table.find(text);
    return it != table.end() ? it->second : LeadingNumber(text);
}

int CWaterMarkPreDef::ParseFlags(const std::string& text) {
    int value = 0;
    size_t start = 0;
    // The test is <= so that an empty text, or one ending in a bar, gets a last pass over an empty
    // part. The last part sets start to one past the size, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        // "VARIABLE_PITCH|FF_SWISS" gives 2 | 32 = 34. With blanks round the bar neither part
        // matches a name or holds a leading number, so the result is 0.
        if (end > start) value |= ParseConstant(text.substr(start, end - start));
        start = end + 1;
    }
    return value;
}

void CWaterMarkPreDef::ReadLogFont(IDataMgr* dataMgr, const std::string& option, LOGFONTW& font) {
    // Clears the face name too: the copy at the end writes no terminator and relies on the zeros
    // behind it.
    std::memset(&font, 0, sizeof font);
    const auto text = [&](const char* attribute) {
        return GetAttributeString(dataMgr, option, attribute);
    };
    font.lfHeight = GetAttributeInt(dataMgr, option, "*FontHeight:");
    font.lfWidth = GetAttributeInt(dataMgr, option, "*FontWidth:");
    font.lfEscapement = GetAttributeInt(dataMgr, option, "*FontEscapement:");
    font.lfOrientation = GetAttributeInt(dataMgr, option, "*FontOrientation:");
    font.lfWeight = ParseConstant(text("*FontWeight:"));
    font.lfItalic = GetAttributeBool(dataMgr, option, "*FontItalic:") ? 1 : 0;
    font.lfUnderline = GetAttributeBool(dataMgr, option, "*FontUnderline:") ? 1 : 0;
    font.lfStrikeOut = GetAttributeBool(dataMgr, option, "*FontStrikeOut:") ? 1 : 0;
    font.lfCharSet = static_cast<BYTE>(ParseConstant(text("*FontCharSet:")));
    font.lfOutPrecision = static_cast<BYTE>(ParseConstant(text("*FontOutPrecision:")));
    // This field and the pitch with family are sets of bits that may join several names, hence
    // ParseFlags. "FIXED_PITCH|FF_MODERN" gives 1 | 48 = 49.
    font.lfClipPrecision = static_cast<BYTE>(ParseFlags(text("*FontClipPrecision:")));
    font.lfQuality = static_cast<BYTE>(ParseConstant(text("*FontQuality:")));
    font.lfPitchAndFamily = static_cast<BYTE>(ParseFlags(text("*FontPitchAndFamily:")));
    // A longer face name is cut: the record holds 31 characters and the
    // terminator.
    const std::u16string face = GetAttributeWide(dataMgr, option, "*FontFaceName:");
    const size_t units = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(font.lfFaceName, face.data(), units * sizeof(WCHAR));
}

HRESULT CWaterMarkPreDef::Apply(IDataMgr* dataMgr, const std::u16string& name) {
    // Nothing is written for an unknown name, so the settings keep their former values.
    if (dataMgr == nullptr || !Contains(name)) return E_FAIL;
    const std::string option = OptionOf(name);
    LOGFONTW font;
    ReadLogFont(dataMgr, option, font);
    const auto text = [&](const char* attribute) {
        return GetAttributeString(dataMgr, option, attribute);
    };
    const auto number = [&](const char* attribute) {
        return static_cast<LONG>(GetAttributeInt(dataMgr, option, attribute));
    };
    // Each setting is offered its value whatever the others answered.
    dataMgr->SetOptionW("wmName", GetAttributeWide(dataMgr, option, "*Name:"));
    dataMgr->SetOptionString("wmType", text("*Type:"));
    dataMgr->SetOptionW("wmText", GetAttributeWide(dataMgr, option, "*Text:"));
    dataMgr->SetOptionW("wmBitmap", GetAttributeWide(dataMgr, option, "*Bitmap:"));
    dataMgr->SetOptionString("wmTimeFormat", text("*TimeFormat:"));
    // The font is handed over as the raw bytes of the LOGFONTW record, so a reader of this setting
    // must expect that layout and size.
    dataMgr->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&font), sizeof font);
    // Numbers are read as decimal: "255" arrives as 255, while "0xFF" would arrive as 0.
    dataMgr->SetOptionInt("wmColor", number("*Color:"));
    dataMgr->SetOptionInt("wmAngle", number("*Angle:"));
    dataMgr->SetOptionInt("wmDensity", number("*Density:"));
    dataMgr->SetOptionInt("wmScale", number("*Scale:"));
    dataMgr->SetOptionString("wmPosition", text("*Position:"));
    dataMgr->SetOptionInt("wmHorizontal", number("*Horizontal:"));
    dataMgr->SetOptionInt("wmVertical", number("*Vertical:"));
    dataMgr->SetOptionString("wmRepeatOnWholePage", text("*IsRepeatOnWholePage:"));
    dataMgr->SetOptionString("wmBorder", text("*Border:"));
    return S_OK;
}

}  // namespace Zqpf
