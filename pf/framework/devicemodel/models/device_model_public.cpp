/*
 * Serves keyword-based settings calls from a DEVMODE by looking each keyword up in one static
 * table, kFeatures, whose row gives the field's offset, size and conversion. GetOption and
 * SetOption pass a null DEVMODE to their longer counterparts, which then use the borrowed
 * m_devmode; a field is checked to lie inside the structure before it is touched. Texts handed out
 * live in the static tables, in m_values or in m_keptTexts, so callers never free them, but a text
 * in m_values changes when the same feature is read again. Named sets are saved and loaded through
 * the same GetOption and SetOption calls, one registry string per row.
 */
#include "framework/devicemodel/models/device_model_public.h"

#include <cstdlib>
#include <cstring>
#include <cuchar>
#include <string>
#include <string_view>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/devmode/devmode_fields.h"
#include "framework/persistence/printer_user_registry.h"

namespace {

using Zqpf::ReadDevmodeField;
using Zqpf::WriteDevmodeField;

// Selects the conversion between field and text. The two number kinds are signed. An Enumerated
// field may be 2 or 4 bytes wide, so its row's size has to be consulted as well.
enum class ValueKind { Number16, Number32, Text, Enumerated };

struct PublicOption {
    const char* text;
    LONG value;
};

// One row ties a keyword to a DEVMODEW field. For Enumerated rows optionTexts and optionValues run
// in parallel: the text at index i stands for the value at index i.
struct PublicFeature {
    const char* keyword;
    size_t offset;
    size_t size;  // bytes; the text row counts wide characters
    ValueKind kind;
    // Handed out only as the "DefaultOption" attribute; no code here writes it into a DEVMODE.
    const char* defaultOption;
    const char* const* optionTexts;  // null-terminated, or null
    // Has no terminator of its own. Its length must match the texts, because loops over it are
    // bounded by OptionCount.
    const LONG* optionValues;
};

constexpr const char* kColorTexts[] = {"Mono", "Color", nullptr};
constexpr LONG kColorValues[] = {1, 2};
constexpr const char* kTTTexts[] = {"Bitmap", "SubDev", "Download", "DownloadOutline", nullptr};
// The values do not follow the order of the texts: "SubDev" at index 1 is 3 (DMTT_SUBDEV) and
// "Download" at index 2 is 2 (DMTT_DOWNLOAD). Reordering one array without the other would
// silently change what is written.
constexpr LONG kTTValues[] = {1, 3, 2, 4};
constexpr const char* kICMMethodTexts[] = {"None", "System", "Driver", "Device", nullptr};
constexpr LONG kICMMethodValues[] = {1, 2, 3, 4};
constexpr const char* kICMIntentTexts[] = {"Saturate", "Contrast", "ColorIMetric",
                                           "AbsColorIMetric", nullptr};
constexpr LONG kICMIntentValues[] = {1, 2, 3, 4};
constexpr const char* kOrientationTexts[] = {"Portrait", "Landscape", nullptr};
constexpr LONG kOrientationValues[] = {1, 2};
constexpr const char* kDuplexTexts[] = {"None", "DuplexLongEdge", "DuplexShortEdge", nullptr};
// A long-edge flip is DMDUP_VERTICAL (2) and a short-edge flip DMDUP_HORIZONTAL (3).
constexpr LONG kDuplexValues[] = {1, 2, 3};
constexpr const char* kCollateTexts[] = {"On", "Off", nullptr};
// "On" comes first but is 1, and "Off" is 0, so an option's index must not be taken for its value.
constexpr LONG kCollateValues[] = {1, 0};

#define PUBLIC_FIELD(field) offsetof(DEVMODEW, field)

// The defaults are texts as the table has always given them, numeric fields
// with non-numeric defaults included; callers rely on them as they stand.
const PublicFeature kFeatures[18] = {
    {"DMFields", PUBLIC_FIELD(dmFields), 4, ValueKind::Number32, "0", nullptr, nullptr},
    {"dmPaperSize", PUBLIC_FIELD(dmPaperSize), 2, ValueKind::Number16, "A4", nullptr, nullptr},
    {"PaperLength", PUBLIC_FIELD(dmPaperLength), 2, ValueKind::Number16, "210", nullptr, nullptr},
    {"PaperWidth", PUBLIC_FIELD(dmPaperWidth), 2, ValueKind::Number16, "297", nullptr, nullptr},
    {"dmFormName", PUBLIC_FIELD(dmFormName), CCHFORMNAME, ValueKind::Text, "A4", nullptr, nullptr},
    {"InputBin", PUBLIC_FIELD(dmDefaultSource), 2, ValueKind::Number16, "Auto", nullptr, nullptr},
    {"AppZoomValue", PUBLIC_FIELD(dmScale), 2, ValueKind::Number16, "100", nullptr, nullptr},
    {"Copies", PUBLIC_FIELD(dmCopies), 2, ValueKind::Number16, "1", nullptr, nullptr},
    {"ColorMode", PUBLIC_FIELD(dmColor), 2, ValueKind::Enumerated, "Color", kColorTexts,
     kColorValues},
    {"TTOption", PUBLIC_FIELD(dmTTOption), 2, ValueKind::Enumerated, "SubDev", kTTTexts, kTTValues},
    {"ICMMethod", PUBLIC_FIELD(dmICMMethod), 4, ValueKind::Enumerated, "None", kICMMethodTexts,
     kICMMethodValues},
    {"ICMIntent", PUBLIC_FIELD(dmICMIntent), 4, ValueKind::Enumerated, "Contrast", kICMIntentTexts,
     kICMIntentValues},
    {"Orientation", PUBLIC_FIELD(dmOrientation), 2, ValueKind::Enumerated, "Portrait",
     kOrientationTexts, kOrientationValues},
    {"Duplex", PUBLIC_FIELD(dmDuplex), 2, ValueKind::Enumerated, "None", kDuplexTexts,
     kDuplexValues},
    {"Collate", PUBLIC_FIELD(dmCollate), 2, ValueKind::Enumerated, "On", kCollateTexts,
     kCollateValues},
    {"PaperType", PUBLIC_FIELD(dmMediaType), 2, ValueKind::Number16, "None", nullptr, nullptr},
    {"PrintQuality", PUBLIC_FIELD(dmPrintQuality), 2, ValueKind::Number16, "600", nullptr, nullptr},
    {"YResolution", PUBLIC_FIELD(dmYResolution), 2, ValueKind::Number16, "600", nullptr, nullptr},
};

// The match is exact and case-sensitive: "dmPaperSize" is found, "PaperSize" is not. The row
// returned is static, so pointers to its texts stay valid after the call. Null and unknown
// keywords both give null.
const PublicFeature* FindFeature(const char* keyword) {
    if (keyword == nullptr) return nullptr;
    for (const PublicFeature& feature : kFeatures)
        if (std::strcmp(feature.keyword, keyword) == 0) return &feature;
    return nullptr;
}

// Counts up to the terminator without including it, so Collate gives 2. A row without option texts
// gives 0, which makes the loops over options skip it.
DWORD OptionCount(const PublicFeature& feature) {
    DWORD count = 0;
    if (feature.optionTexts)
        while (feature.optionTexts[count] != nullptr) ++count;
    return count;
}

// Returns -1 for a null option, an unknown text and a row without options alike; callers must test
// for it before indexing optionValues.
int OptionIndex(const PublicFeature& feature, const char* option) {
    if (option == nullptr) return -1;
    const DWORD count = OptionCount(feature);
    for (DWORD i = 0; i < count; ++i)
        if (std::strcmp(feature.optionTexts[i], option) == 0) return static_cast<int>(i);
    return -1;
}

// Turns the row's size into bytes for the bounds check: the form name's 32 characters become 64
// bytes, while the other rows already hold bytes.
size_t FieldBytes(const PublicFeature& feature) {
    return feature.kind == ValueKind::Text ? feature.size * sizeof(WCHAR) : feature.size;
}

// Counts bytes of the converted text, not characters.
constexpr size_t kMaxValueText = 255;

// Wide text to narrow text with the C library's locale-dependent conversion.
bool WideToLocale(const std::u16string& wide, std::string& out) {
    // The state carries a surrogate pair across two calls: the first unit yields 0 bytes, and the
    // second yields the bytes of the whole character. A fresh state for each unit would break such
    // characters.
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    out.clear();
    for (char16_t unit : wide) {
        const size_t n = std::c16rtomb(buffer, unit, &state);
        // A unit the conversion cannot express fails the whole text. By then out may hold the part
        // already converted, so the caller must not use it.
        if (n == static_cast<size_t>(-1)) return false;
        out.append(buffer, n);
    }
    if (out.size() > kMaxValueText) out.resize(kMaxValueText);
    return true;
}

// The reverse of WideToLocale, used for the form name. The text must not be null;
// SetOptionInDevmode replaces a null option by an empty one first.
bool LocaleToWide(const char* text, std::u16string& out) {
    std::mbstate_t state{};
    out.clear();
    const char* p = text;
    const char* end = text + std::strlen(text);
    char16_t unit = 0;
    while (p < end) {
        const size_t n = std::mbrtoc16(&unit, p, static_cast<size_t>(end - p), &state);
        // -1 is an invalid sequence and -2 one that breaks off at the end of the text; both refuse
        // the text, leaving out partly filled.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
        out.push_back(unit);
        // -3: the second unit of a pair, taking no input.
        if (n != static_cast<size_t>(-3)) p += (n == 0 ? 1 : n);
    }
    // A pair's second unit may still be pending after the last character.
    if (std::mbrtoc16(&unit, "", 1, &state) == static_cast<size_t>(-3)) out.push_back(unit);
    return true;
}

}  // namespace

// With a null DEVMODE the model still lists features and gives attributes, but GetOption and
// SetOption return E_INVALIDARG until SetPublicModelSource supplies one.
CDeviceModel_public::CDeviceModel_public(DEVMODEW* publicDevmode) : m_devmode(publicDevmode) {}

CDeviceModel_public::~CDeviceModel_public() = default;

HRESULT CDeviceModel_public::EnumFeatures(const char* const** features, DWORD* count) {
    if (features) *features = Zqpf::kPublicDevmodeFeatures;
    // Has to stay equal to the number of rows in kFeatures and of names in kPublicDevmodeFeatures
    // when a feature is added.
    if (count) *count = 18;
    return S_OK;
}

// Only Enumerated features have a list to give. For a number, the form name or an unknown keyword
// the outputs are cleared and E_FAIL is returned, so a caller never keeps a stale list.
HRESULT CDeviceModel_public::EnumOptions(const char* feature, const char* const** options,
                                         DWORD* count) {
    const PublicFeature* row = FindFeature(feature);
    if (row == nullptr || row->kind != ValueKind::Enumerated) {
        if (options) *options = nullptr;
        if (count) *count = 0;
        return E_FAIL;
    }
    if (options) *options = row->optionTexts;
    if (count) *count = OptionCount(*row);
    return S_OK;
}

HRESULT CDeviceModel_public::GetOption(const char* feature, const char** option) {
    return GetOptionFromDevmode(nullptr, 0, feature, option);
}

// An Enumerated answer points into the static tables; other answers point into m_values and hold
// until the same feature is read again, even from another DEVMODE. S_OK does not promise an
// answer: an empty form name, or a value with no matching option, leaves *option untouched, so
// callers should set it to null beforehand.
HRESULT CDeviceModel_public::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size,
                                                  const char* feature, const char** option) {
    DEVMODEW* dm = devmode != nullptr ? devmode : m_devmode;
    if (dm == nullptr) return E_INVALIDARG;
    const PublicFeature* row = FindFeature(feature);
    if (row == nullptr) return E_FAIL;
    // The results of the reads below are not tested, because this check has already established
    // that the whole field is present.
    if (!Zqpf::DevmodeHasField(dm, row->offset, FieldBytes(*row), size)) return E_INVALIDARG;
    std::string text;
    switch (row->kind) {
        case ValueKind::Number16: {
            // Read as signed, so the device-independent print qualities keep their sign:
            // DMRES_HIGH comes out as "-4".
            SHORT value = 0;
            ReadDevmodeField(dm, row->offset, 2, &value, size);
            text = std::to_string(value);
            break;
        }
        case ValueKind::Number32: {
            LONG value = 0;
            ReadDevmodeField(dm, row->offset, 4, &value, size);
            text = std::to_string(value);
            break;
        }
        case ValueKind::Text: {
            WCHAR field[CCHFORMNAME] = {};
            ReadDevmodeField(dm, row->offset, sizeof(field), field, size);
            // The length is bounded by the array because a form name that fills all 32 characters
            // has no terminator.
            size_t length = 0;
            while (length < CCHFORMNAME && field[length] != 0) ++length;
            if (!WideToLocale(std::u16string(field, length), text)) return E_FAIL;
            break;
        }
        case ValueKind::Enumerated: {
            LONG value = 0;
            // A 2-byte field is read into a SHORT and then widened, so that the comparison with
            // the LONG table values works for both widths.
            if (row->size == 2) {
                SHORT small = 0;
                ReadDevmodeField(dm, row->offset, 2, &small, size);
                value = small;
            } else {
                ReadDevmodeField(dm, row->offset, 4, &value, size);
            }
            const DWORD count = OptionCount(*row);
            for (DWORD i = 0; i < count; ++i) {
                // For TTOption a stored 3 matches index 1 and answers "SubDev".
                if (row->optionValues[i] == value) {
                    if (option) *option = row->optionTexts[i];
                    return S_OK;
                }
            }
            break;
        }
    }
    if (text.empty()) return S_OK;
    // Map entries do not move when others are added, so answers given earlier for other features
    // remain valid.
    std::string& kept = m_values[row->keyword];
    kept = text;
    if (option) *option = kept.c_str();
    return S_OK;
}

HRESULT CDeviceModel_public::SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    return SetOptionInDevmode(nullptr, 0, pair, result);
}

// A null option counts as an empty text: it writes 0 to a number, clears the form name and matches
// no Enumerated option. *result is set to 0 on success and on a failed text conversion; the
// earlier error returns leave it alone.
HRESULT CDeviceModel_public::SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                                const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    DEVMODEW* dm = devmode != nullptr ? devmode : m_devmode;
    if (dm == nullptr) return E_INVALIDARG;
    const PublicFeature* row = FindFeature(pair.pszFeature);
    if (row == nullptr) return E_FAIL;
    if (!Zqpf::DevmodeHasField(dm, row->offset, FieldBytes(*row), size)) return E_INVALIDARG;
    const char* option = pair.pszOption != nullptr ? pair.pszOption : "";
    switch (row->kind) {
        case ValueKind::Number16:
        case ValueKind::Number32: {
            // Leading blanks and a sign are allowed; the digits end the
            // number and anything after them is ignored.
            const long long value = std::strtoll(option, nullptr, 10);
            // The option " 297mm" arrives here as 297. The row's size, not its kind, decides the
            // width written.
            if (row->size == 2) {
                const SHORT small = static_cast<SHORT>(value);
                WriteDevmodeField(dm, row->offset, 2, &small, size);
            } else {
                const LONG wide = static_cast<LONG>(value);
                WriteDevmodeField(dm, row->offset, 4, &wide, size);
            }
            break;
        }
        case ValueKind::Text: {
            if (result) *result = 0;
            std::u16string wide;
            if (!LocaleToWide(option, wide)) return E_FAIL;
            // The field holds 31 characters and the terminator: a longer
            // name is cut, never written past the field, and a pair is never
            // split.
            if (wide.size() > CCHFORMNAME - 1) {
                wide.resize(CCHFORMNAME - 1);
                // If the 31st unit is the first half of a pair, such as 0xD83D, it is dropped and
                // 30 units remain.
                if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
            }
            // The array starts zeroed and is written whole, which supplies the terminator and
            // wipes the tail of a longer earlier name.
            WCHAR field[CCHFORMNAME] = {};
            std::memcpy(field, wide.data(), wide.size() * sizeof(WCHAR));
            WriteDevmodeField(dm, row->offset, sizeof(field), field, size);
            break;
        }
        case ValueKind::Enumerated: {
            const int index = OptionIndex(*row, option);
            // An unknown option leaves the field as it was, and the call still returns S_OK.
            if (index < 0) break;
            const LONG value = row->optionValues[index];
            if (row->size == 2) {
                const SHORT small = static_cast<SHORT>(value);
                WriteDevmodeField(dm, row->offset, 2, &small, size);
            } else {
                WriteDevmodeField(dm, row->offset, 4, &value, size);
            }
            break;
        }
    }
    if (result) *result = 0;
    return S_OK;
}

// Applies pairs[0] and reports 1 in *written; further pairs are not applied, so a caller passing
// several has to look at that count. With resolve set, exactly one pair is accepted.
HRESULT CDeviceModel_public::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* written, DWORD* result) {
    if (resolve && count != 1) return E_FAIL;
    if (pairs == nullptr || count == 0) return E_FAIL;
    HRESULT hr = SetOptionInDevmode(devmode, size, pairs[0], result);
    if (FAILED(hr)) return hr;
    if (result) *result = 0;
    if (written) *written = 1;
    return hr;
}

// The texts sit in a list because its elements never move; in a vector, growth could relocate
// short strings and invalidate pointers already given out. Each call adds an entry that stays
// until the model is destroyed.
const char16_t* CDeviceModel_public::KeepWide(const std::string& text) {
    m_keptTexts.push_back(Zqpf::Utf8ToWide(text));
    return m_keptTexts.back().c_str();
}

// Only data is required; type and size may be null. Sizes are in bytes and include the terminator:
// the display name "Copies" gives (6 + 1) * 2 = 14, and the default "600" gives 4.
HRESULT CDeviceModel_public::GetFeatureAttribute(const char* feature, const char* keyword,
                                                 DWORD* type, const BYTE** data, DWORD* size) {
    static const char kEmpty[2] = {0, 0};
    const PublicFeature* row = FindFeature(feature);
    if (row == nullptr || keyword == nullptr || data == nullptr) return E_INVALIDARG;
    const std::string_view name = keyword;
    if (name == "DisplayName") {
        const char16_t* text = KeepWide(row->keyword);
        *data = reinterpret_cast<const BYTE*>(text);
        if (type) *type = kADT_UNICODE;
        if (size) *size = static_cast<DWORD>((m_keptTexts.back().size() + 1) * 2);
        return S_OK;
    }
    if (name == "DefaultOption") {
        *data = reinterpret_cast<const BYTE*>(row->defaultOption);
        if (type) *type = kADT_ASCII;
        if (size) *size = static_cast<DWORD>(std::strlen(row->defaultOption) + 1);
        return S_OK;
    }
    if (name == "OpenGroupType") {
        *data = reinterpret_cast<const BYTE*>(kEmpty);
        if (type) *type = kADT_ASCII;
        if (size) *size = sizeof(kEmpty);
        return S_OK;
    }
    return E_FAIL;
}

// This model has no global attributes, so each query fails with its outputs untouched.
HRESULT CDeviceModel_public::GetGlobalAttribute(const char*, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

// Answers only "DisplayName", and only for options of Enumerated features; anything else is
// E_INVALIDARG, whereas GetFeatureAttribute returns E_FAIL for an unknown attribute keyword. The
// name is the option text itself, widened.
HRESULT CDeviceModel_public::GetOptionAttribute(const char* feature, const char* option,
                                                const char* keyword, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    const PublicFeature* row = FindFeature(feature);
    if (row == nullptr || keyword == nullptr || data == nullptr ||
        std::strcmp(keyword, "DisplayName") != 0 || row->kind != ValueKind::Enumerated)
        return E_INVALIDARG;
    const int index = OptionIndex(*row, option);
    if (index < 0) return E_INVALIDARG;
    const char16_t* text = KeepWide(row->optionTexts[index]);
    *data = reinterpret_cast<const BYTE*>(text);
    if (type) *type = kADT_UNICODE;
    if (size) *size = static_cast<DWORD>((m_keptTexts.back().size() + 1) * 2);
    return S_OK;
}

// Replaces the borrowed pointer without freeing the old one. The caller must keep the new DEVMODE
// alive while the model uses it.
void CDeviceModel_public::SetPublicModelSource(DEVMODEW* devmode) { m_devmode = devmode; }

namespace {

// The paper source field is kept under its field's name: "InputBin" in the
// same set is the plug-in's own tray setting, which is saved after this
// model and would replace the bin number by an option name.
constexpr char kSourceValueName[] = "dmDefaultSource";

// Saving and loading must both name values through this function, or the paper source would be
// written under one name and looked up under another.
const char* NamedSetValueName(const PublicFeature& row) {
    return row.offset == PUBLIC_FIELD(dmDefaultSource) ? kSourceValueName : row.keyword;
}

// Stricter than the strtoll in SetOptionInDevmode: after leading blanks and one optional sign,
// digits must run to the end. " -12" passes; "Auto", "12mm", "-" and an empty text do not.
bool IsWholeNumber(const std::string& text) {
    size_t at = text.find_first_not_of(' ');
    if (at != std::string::npos && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == std::string::npos || at >= text.size()) return false;
    return text.find_first_not_of("0123456789", at) == std::string::npos;
}

}  // namespace

void CDeviceModel_public::SaveNamedSettings(HANDLE printer, const std::u16string& name) {
    if (printer == nullptr || name.empty()) return;
    const std::u16string key = Zqpf::MakeFavoriteKeyName(name);
    for (const PublicFeature& row : kFeatures) {
        // Reset for each row because GetOption can succeed without setting it; otherwise the
        // previous row's text would be saved under this row's name.
        const char* value = nullptr;
        if (FAILED(GetOption(row.keyword, &value)) || value == nullptr) continue;
        Zqpf::WritePrinterUserString(printer, key, Zqpf::Utf8ToWide(NamedSetValueName(row)),
                                     Zqpf::Utf8ToWide(value));
    }
}

// Restores whatever the set contains: a row with no stored value leaves its field unchanged.
// Values go through SetOption, so the bounds checks and conversions there apply to them too.
void CDeviceModel_public::LoadNamedSettings(HANDLE printer, const std::u16string& name) {
    if (printer == nullptr || name.empty()) return;
    const std::u16string key = Zqpf::MakeFavoriteKeyName(name);
    for (const PublicFeature& row : kFeatures) {
        std::u16string value;
        // A set saved before the paper source had a name of its own holds
        // it, if at all, under the keyword.
        if (!Zqpf::ReadPrinterUserString(printer, key, Zqpf::Utf8ToWide(NamedSetValueName(row)),
                                         value) &&
            !Zqpf::ReadPrinterUserString(printer, key, Zqpf::Utf8ToWide(row.keyword), value))
            continue;
        const std::string option = Zqpf::WideToUtf8(value);
        // A numeric field given a name (another model's setting of the same
        // keyword) is left as it is: read as a number it would be 0, no
        // valid value of any of these fields.
        if ((row.kind == ValueKind::Number16 || row.kind == ValueKind::Number32) &&
            !IsWholeNumber(option))
            continue;
        // Neither the result nor the return value is examined, so one refused field does not keep
        // the remaining rows from loading.
        DWORD result = 0;
        SetOption({row.keyword, option.c_str()}, &result);
    }
}
