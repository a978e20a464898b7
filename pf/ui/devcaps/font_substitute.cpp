/*
 * Lists a printer's TrueType and device fonts and keeps the table that says which device font
 * replaces which TrueType font. Create picks the PostScript or the Unidrv variant and gathers the
 * fonts before it hands the object out; the base holds the screen context and the sorted TrueType
 * list for both. The PostScript variant passes each change on to the data manager. The Unidrv
 * variant edits a table in memory by display name, and Save and Load translate it to and from XFM
 * names in the printer's data, so its edits last only once Save has run.
 */
#include "ui/devcaps/font_substitute.h"

#include <algorithm>
#include <list>
#include <new>

#include "framework/base/system/driver_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// Feature whose display name is the entry for no substitution. It is looked up by exactly this
// spelling.
constexpr char kNoSubstitute[] = "DontSubstiture";

// A wide text of at most `limit` characters, up to its first zero.
std::u16string Bounded(const WCHAR* text, size_t limit) {
    // The limit is tested before the character is read, so a field that is full and has no
    // terminator is not read past its end.
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return std::u16string(text, n);
}

// Holds for the pointers that a font family enumeration hands to its callbacks, where the LOGFONTW
// is the first member of a larger record that also carries the full name.
const ENUMLOGFONTW* AsEnumLogFont(const LOGFONTW* font) {
    return reinterpret_cast<const ENUMLOGFONTW*>(font);
}

// A wide attribute value of `size` bytes, up to its first zero.
std::u16string WideValue(const BYTE* data, DWORD size) {
    std::u16string text;
    // Null data gives an empty text, and an odd last byte is dropped.
    for (DWORD i = 0; data != nullptr && i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::string NarrowValue(const BYTE* data, DWORD size) {
    if (data == nullptr) return {};
    // The search is bounded by the size, so the value needs no terminator.
    const BYTE* end = std::find(data, data + size, BYTE{0});
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
}

bool DeviceFontAttribute(IDataMgr* dataMgr, const std::string& font, const char* name,
                         const BYTE** data, DWORD* size) {
    DWORD type = 0;
    *data = nullptr;
    *size = 0;
    // Success promises non-null data, so callers can read up to size bytes without another test.
    return dataMgr->GetDeviceFontAttribute(font.c_str(), name, &type, data, size) == S_OK &&
           *data != nullptr;
}

bool DeviceFontDisplayName(IDataMgr* dataMgr, const std::string& font, std::u16string& name) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!DeviceFontAttribute(dataMgr, font, "DisplayName", &data, &size)) return false;
    name = WideValue(data, size);
    return true;
}

// Writes each character low byte first and closes with a zero character, the form TakeText reads
// back: the text A becomes 41 00 00 00.
void PutText(std::vector<BYTE>& out, const std::u16string& text) {
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// The text at `at`, moving past its terminator; false when the bytes end
// before one.
bool TakeText(const std::vector<BYTE>& bytes, size_t& at, std::u16string& text) {
    // An empty text is a success with nothing in it, which DecodeTable uses as its end mark. After
    // a false the text may hold an unfinished piece and must not be used.
    text.clear();
    while (at + 1 < bytes.size()) {
        const char16_t c = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        if (c == 0) return true;
        text.push_back(c);
    }
    return false;
}

int AddTrueTypeFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    if ((type & TRUETYPE_FONTTYPE) != 0) {
        reinterpret_cast<CFontSubstitute*>(data)->AddTrueTypeFont(
            Bounded(font->lfFaceName, LF_FACESIZE));
    }
    // A non-zero return keeps the enumeration going; zero would stop it at this font.
    return 1;
}

int AddTrueTypeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    if ((type & TRUETYPE_FONTTYPE) != 0) {
        // Takes the full name, which includes the style, so the faces of one family become
        // separate entries.
        reinterpret_cast<CFontSubstitute*>(data)->AddTrueTypeFont(
            Bounded(AsEnumLogFont(font)->elfFullName, LF_FULLFACESIZE));
    }
    return 1;
}

// Collects into a plain list instead of the object, because these families are just the input for
// a second enumeration.
int CollectTrueTypeFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    if ((type & TRUETYPE_FONTTYPE) != 0) {
        reinterpret_cast<FontNameList*>(data)->push_back(Bounded(font->lfFaceName, LF_FACESIZE));
    }
    return 1;
}

int AddPrinterDeviceFont(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                         LPARAM data) {
    const auto* extended = reinterpret_cast<const NEWTEXTMETRICW*>(metrics);
    // The type is a set of bits, so a font can be marked as both device and TrueType; such a font
    // is passed over, as is one flagged as PostScript OpenType.
    if ((type & DEVICE_FONTTYPE) != 0 && (type & TRUETYPE_FONTTYPE) == 0 &&
        (extended->ntmFlags & NTM_PS_OPENTYPE) == 0) {
        reinterpret_cast<CFontSubstitute*>(data)->AddDeviceFont(
            Bounded(AsEnumLogFont(font)->elfFullName, LF_FULLFACESIZE));
    }
    return 1;
}

}  // namespace

// ---- Base --------------------------------------------------------------------

CFontSubstitute* CFontSubstitute::Create(IDataMgr* dataMgr, HANDLE printer) {
    std::string pluginType;
    // A missing data manager or an unreadable PluginType leads to the Unidrv variant.
    const bool postScript = dataMgr != nullptr &&
                            dataMgr->GetOptionString("PluginType", pluginType) == S_OK &&
                            pluginType == "PScript";
    CFontSubstitute* object =
        postScript
            ? static_cast<CFontSubstitute*>(new (std::nothrow) CFontSubstitutePS(dataMgr, printer))
            : new (std::nothrow) CFontSubstituteUni(dataMgr, printer);
    // EnumerateFonts is virtual and must run after construction: called from the base constructor
    // it would reach the base version and gather nothing. The returned object belongs to the
    // caller and is null when memory ran out.
    if (object != nullptr) object->EnumerateFonts();
    return object;
}

CFontSubstitute::CFontSubstitute(IDataMgr* dataMgr, HANDLE printer)
    : m_dataMgr(dataMgr), m_printer(printer), m_screen(GetDC(nullptr)) {}

CFontSubstitute::~CFontSubstitute() {
    // The context came from GetDC, so it is released, not deleted, and with the same null window.
    if (m_screen != nullptr) ReleaseDC(nullptr, m_screen);
}

void CFontSubstitute::SortUnique(FontNameList& list) {
    // Sorting must come first, because unique drops equal neighbours only: B, A, B becomes A, B.
    // Names are compared by character value, so spellings that differ in case both stay.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool CFontSubstitute::GetNoSubstituteName(std::u16string& name) {
    return m_dataMgr != nullptr && m_dataMgr->GetFeatureDisplayNameStr(kNoSubstitute, name);
}

HRESULT CFontSubstitute::GetDeviceFontChoices(FontNameList&) { return S_OK; }

HRESULT CFontSubstitute::GetTrueTypeFonts(FontNameList& list) {
    // An empty list is reported as a failure and leaves the caller's list alone. Otherwise the
    // fonts are appended, so entries the caller already has are kept.
    if (m_trueTypeFonts.empty()) return E_FAIL;
    list.insert(list.end(), m_trueTypeFonts.begin(), m_trueTypeFonts.end());
    return S_OK;
}

HRESULT CFontSubstitute::GetSubstitute(const std::u16string&, std::u16string&) { return S_OK; }

HRESULT CFontSubstitute::SetSubstitute(const std::u16string&, const std::u16string&) {
    return S_OK;
}

void CFontSubstitute::Save() {}
void CFontSubstitute::Load() {}
void CFontSubstitute::SetDefaults() {}
void CFontSubstitute::GetTable(FontSubstitutionMap&) {}

// Leaves the caller's map empty although the base keeps no table, just as the Unidrv version does,
// so callers can count on the map being used up.
void CFontSubstitute::SetTable(FontSubstitutionMap& table) { FontSubstitutionMap().swap(table); }

void CFontSubstitute::AddTrueTypeFont(const std::u16string& name) {
    m_trueTypeFonts.push_back(name);
}

void CFontSubstitute::EnumerateFonts() { SortUnique(m_trueTypeFonts); }

void CFontSubstitute::AddDeviceFont(const std::u16string&) {}

// ---- PostScript --------------------------------------------------------------

CFontSubstitutePS::CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer)
    : CFontSubstitute(dataMgr, printer) {
    // The printer is known here by its handle, but CreateICW wants a name, which the level 4
    // information supplies. The name lies in the buffer of info and must be used while info lives.
    PrinterInfoBuffer info(printer, 4);
    const PRINTER_INFO_4W* level4 = info.Load() ? info.As<PRINTER_INFO_4W>() : nullptr;
    if (level4 != nullptr && level4->pPrinterName != nullptr) {
        // An information context is enough to enumerate fonts. If it cannot be made,
        // m_printerContext stays null and the device font list stays empty.
        m_printerContext = CreateICW(nullptr, level4->pPrinterName, nullptr, nullptr);
        if (m_printerContext != nullptr) SetGraphicsMode(m_printerContext, GM_ADVANCED);
    }
}

CFontSubstitutePS::~CFontSubstitutePS() {
    // This context was created, not borrowed, so it is deleted, unlike the screen context in the
    // base.
    if (m_printerContext != nullptr) DeleteDC(m_printerContext);
}

// TrueType fonts come from the screen by family name and device fonts from the printer's own
// context by full name. Each source may be missing without affecting the other.
void CFontSubstitutePS::EnumerateFonts() {
    if (m_screen != nullptr) {
        EnumFontFamiliesW(m_screen, nullptr, AddTrueTypeFamily, reinterpret_cast<LPARAM>(this));
    }
    SortUnique(m_trueTypeFonts);
    if (m_printerContext != nullptr) {
        EnumFontFamiliesW(m_printerContext, nullptr, AddPrinterDeviceFont,
                          reinterpret_cast<LPARAM>(this));
    }
    SortUnique(m_deviceFonts);
}

void CFontSubstitutePS::AddDeviceFont(const std::u16string& name) { m_deviceFonts.push_back(name); }

HRESULT CFontSubstitutePS::GetDeviceFontChoices(FontNameList& list) {
    list.clear();
    std::u16string none;
    GetNoSubstituteName(none);
    // Added even when the name could not be read, so that the first choice stands for no
    // substitution and the device fonts start at the second.
    list.push_back(none);
    list.insert(list.end(), m_deviceFonts.begin(), m_deviceFonts.end());
    return S_OK;
}

HRESULT CFontSubstitutePS::GetSubstitute(const std::u16string& trueTypeFont,
                                         std::u16string& deviceFont) {
    deviceFont.clear();
    LPCWSTR found = nullptr;
    const HRESULT hr = m_dataMgr->GetFontSubstitution(trueTypeFont.c_str(), &found);
    if (hr != S_OK) return hr;
    // Success with a null name leaves deviceFont empty, which here means no substitute. The Unidrv
    // variant answers that case with the display name of the no-substitute entry instead.
    if (found != nullptr) deviceFont = found;
    return S_OK;
}

HRESULT CFontSubstitutePS::SetSubstitute(const std::u16string& trueTypeFont,
                                         const std::u16string& deviceFont) {
    std::u16string none;
    GetNoSubstituteName(none);
    // An empty name and the no-substitute entry mean the same and are both passed on as null, so
    // the entry's display text does not end up as a font name.
    if (!deviceFont.empty() && deviceFont != none) {
        return m_dataMgr->SetFontSubstitution(trueTypeFont.c_str(), deviceFont.c_str());
    }
    return m_dataMgr->SetFontSubstitution(trueTypeFont.c_str(), nullptr);
}

void CFontSubstitutePS::Save() {
    // The core driver keeps the table with the printer's settings: writing
    // back one printer property of its own commits them.
    std::list<std::string> features;
    if (m_dataMgr->GetFeatureNameVector(features) != S_OK) return;
    for (const std::string& feature : features) {
        std::vector<std::string> keywords;
        // The first feature that passes these tests is enough: its current value is written back
        // unchanged and the search ends, even if that value could not be read.
        if (m_dataMgr->IsPrinterPropertyStr(feature) != 2 ||
            m_dataMgr->GetFeatureDDAttribute(feature, "*PPDKeywordMap:", keywords) != S_OK ||
            keywords.empty()) {
            continue;
        }
        std::string option;
        if (m_dataMgr->GetOptionString(feature, option) == S_OK) {
            m_dataMgr->SetOptionString(feature, option);
        }
        return;
    }
}

// ---- Unidrv ------------------------------------------------------------------

void CFontSubstituteUni::EnumerateFonts() {
    // Two passes are needed, because an enumeration without a family name reports one font for
    // each family. The first pass collects the families, and the second asks for each by name to
    // get all its faces.
    if (m_screen != nullptr) {
        FontNameList families;
        EnumFontFamiliesW(m_screen, nullptr, CollectTrueTypeFamily,
                          reinterpret_cast<LPARAM>(&families));
        for (const std::u16string& family : families) {
            EnumFontFamiliesW(m_screen, family.c_str(), AddTrueTypeFace,
                              reinterpret_cast<LPARAM>(this));
        }
    }
    SortUnique(m_trueTypeFonts);
}

// Builds the map in either direction: Save goes from display name to XFM name, Load the other way.
// A font without a display name fails the whole call and leaves the map with the fonts read so
// far, while one without an XFM name is just skipped. If two fonts share a key, the later one
// wins.
HRESULT CFontSubstituteUni::BuildDeviceNameMap(FontSubstitutionMap& map, bool xfmToDisplay) {
    map.clear();
    std::vector<std::string> fonts;
    if (m_dataMgr->GetDeviceFontNames(fonts) != S_OK) return E_FAIL;
    for (const std::string& font : fonts) {
        std::u16string display;
        if (!DeviceFontDisplayName(m_dataMgr, font, display)) return E_FAIL;
        const BYTE* data = nullptr;
        DWORD size = 0;
        if (!DeviceFontAttribute(m_dataMgr, font, "*XFMName:", &data, &size)) continue;
        const std::u16string xfm = Utf8ToWide(NarrowValue(data, size));
        if (xfmToDisplay) {
            map[xfm] = display;
        } else {
            map[display] = xfm;
        }
    }
    return S_OK;
}

HRESULT CFontSubstituteUni::GetDeviceFontChoices(FontNameList& list) {
    list.clear();
    std::u16string none;
    GetNoSubstituteName(none);
    list.push_back(none);
    std::vector<std::string> fonts;
    if (m_dataMgr->GetDeviceFontNames(fonts) != S_OK) return E_FAIL;
    for (const std::string& font : fonts) {
        std::u16string display;
        // A failure part way leaves the choices gathered so far in the list, so the caller must go
        // by the result.
        if (!DeviceFontDisplayName(m_dataMgr, font, display)) return E_FAIL;
        list.push_back(display);
    }
    return S_OK;
}

HRESULT CFontSubstituteUni::GetSubstitute(const std::u16string& trueTypeFont,
                                          std::u16string& deviceFont) {
    auto it = m_table.find(trueTypeFont);
    if (it != m_table.end()) {
        deviceFont = it->second;
        return S_OK;
    }
    // A font that is not in the table has no substitute and is answered with the no-substitute
    // entry, so the result matches an item of the choices list. It fails when that name cannot be
    // read.
    return GetNoSubstituteName(deviceFont) ? S_OK : E_FAIL;
}

HRESULT CFontSubstituteUni::SetSubstitute(const std::u16string& trueTypeFont,
                                          const std::u16string& deviceFont) {
    std::u16string none;
    const bool haveNone = GetNoSubstituteName(none);
    if (haveNone && deviceFont == none) {
        // Choosing no substitute removes the entry instead of storing its display name, so the
        // absence of a font from the table is what marks it as not replaced.
        m_table.erase(trueTypeFont);
    } else {
        m_table[trueTypeFont] = deviceFont;
    }
    return S_OK;
}

// Lays the pairs out as zero-terminated texts, TrueType name first, with one more zero character
// as the end mark. The single pair A, B takes 10 bytes: 41 00 00 00 42 00 00 00 00 00. An empty
// table is the 2-byte end mark alone.
std::vector<BYTE> CFontSubstituteUni::EncodeTable(const FontSubstitutionMap& xfmTable) {
    std::vector<BYTE> bytes;
    for (const auto& [trueType, xfm] : xfmTable) {
        PutText(bytes, trueType);
        PutText(bytes, xfm);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<std::pair<std::u16string, std::u16string>> CFontSubstituteUni::DecodeTable(
    const std::vector<BYTE>& bytes) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    size_t at = 0;
    std::u16string trueType;
    std::u16string device;
    // The order of the tests matters: an empty TrueType name ends the table before a device name
    // is read. An empty device name is kept as part of its pair, and a pair cut off by the end of
    // the bytes is dropped.
    while (TakeText(bytes, at, trueType) && !trueType.empty() && TakeText(bytes, at, device)) {
        pairs.emplace_back(trueType, device);
    }
    return pairs;
}

void CFontSubstituteUni::Save() {
    FontSubstitutionMap displayToXfm;
    BuildDeviceNameMap(displayToXfm, false);
    FontSubstitutionMap stored;
    for (const auto& [trueType, display] : m_table) {
        auto it = displayToXfm.find(display);
        // A display name with no XFM name is stored with an empty device name, so the TrueType
        // font keeps its place in the stored table.
        stored[trueType] = it != displayToXfm.end() ? it->second : std::u16string();
    }
    const std::vector<BYTE> bytes = EncodeTable(stored);
    // The size is written after the table and only if that succeeded, so a failed table write does
    // not change the stored size.
    if (SetPrinterDataBinaryVector(m_printer, u"", kFontSubTable, bytes)) {
        SetPrinterDataDword(m_printer, u"", kFontSubTableSize, static_cast<DWORD>(bytes.size()));
    }
}

void CFontSubstituteUni::Load() {
    std::vector<BYTE> bytes;
    // Without stored data the table in memory stays as it is.
    if (!GetPrinterDataBinary(m_printer, u"", kFontSubTable, bytes)) return;
    FontSubstitutionMap xfmToDisplay;
    BuildDeviceNameMap(xfmToDisplay, true);
    for (const auto& [trueType, xfm] : DecodeTable(bytes)) {
        auto it = xfmToDisplay.find(xfm);
        // Adds to the table without replacing: an entry already in memory wins over the stored
        // one. An XFM name the printer no longer offers gives an empty device name.
        m_table.emplace(trueType, it != xfmToDisplay.end() ? it->second : std::u16string());
    }
}

// Rebuilds the table from the substitutes that each device font names for itself, limited to
// installed TrueType fonts. The names must match exactly, and the installed ones are full face
// names. If two device fonts claim the same TrueType font, the later one wins.
void CFontSubstituteUni::SetDefaults() {
    FontNameList installed;
    GetTrueTypeFonts(installed);
    std::vector<std::string> fonts;
    m_dataMgr->GetDeviceFontNames(fonts);
    m_table.clear();
    for (const std::string& font : fonts) {
        std::u16string display;
        if (!DeviceFontDisplayName(m_dataMgr, font, display)) continue;
        std::vector<std::string> replaced;
        if (m_dataMgr->GetDeviceFontSubstitutes(font, replaced) != S_OK) continue;
        for (const std::string& name : replaced) {
            const std::u16string trueType = Utf8ToWide(name);
            if (std::find(installed.begin(), installed.end(), trueType) != installed.end()) {
                m_table[trueType] = display;
            }
        }
    }
    // With no defaults found nothing is written, so the table in memory is empty while the stored
    // one stays as it was.
    if (!m_table.empty()) Save();
}

// Hands out a copy, so changes to it take effect only through SetTable.
void CFontSubstituteUni::GetTable(FontSubstitutionMap& table) { table = m_table; }

void CFontSubstituteUni::SetTable(FontSubstitutionMap& table) {
    // Clearing first makes this a replacement: insert does not overwrite, so old entries would
    // otherwise win over the new ones. The caller's map is emptied afterwards, and the printer's
    // data changes only when Save is called.
    m_table.clear();
    m_table.insert(table.begin(), table.end());
    FontSubstitutionMap().swap(table);
}

}  // namespace Zqpf
