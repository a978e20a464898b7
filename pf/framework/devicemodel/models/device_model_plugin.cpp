/*
 * Answers questions about the plug-in's features, options and device fonts from its description,
 * and passes option values on to a settings object. A name is first resolved to a description
 * entry, then the keyword picks the route: plain text straight from the description, a string
 * loaded from a resource DLL, a composed name or a fixed paper constant. Loaded and composed
 * answers are kept in a cache shared by all routes. Callers get borrowed pointers, into the
 * description, the cache, the kept texts or static constants, and must not free them.
 */
#include "framework/devicemodel/models/device_model_plugin.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "framework/base/description/dd_attribute.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/printer_driver_settings.h"

namespace Zqpf {

namespace {

// A value that contains this text anywhere is taken as a reference to a DLL string, not as the
// text itself.
constexpr char kResourceMarker[] = "RESDLL.StringRes.";
constexpr char16_t kUnknown[] = u"unknown";
// The two bytes need static storage because GetBoolAttribute hands out their addresses.
constexpr BYTE kFalseByte = 0;
constexpr BYTE kTrueByte = 1;

// Demands the type pointer too, although Hand and Cached can do without it; the public attribute
// reads apply this stricter check.
bool Present(const void* a, const void* b, const void* c) {
    return a != nullptr && b != nullptr && c != nullptr;
}

// A new buffer holding the wide text with its terminator.
void AnswerWide(const std::u16string& text, AttributeAnswer& answer) {
    // The size is in bytes and includes the terminator: "A4" gives (2 + 1) * 2 = 6. The buffer
    // starts zeroed, so copying just the characters leaves it terminated. After a failed
    // allocation `owned` is empty, which is what the callers test.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    answer.owned.reset(new (std::nothrow) BYTE[bytes]());
    if (!answer.owned) return;
    std::memcpy(answer.owned.get(), text.data(), text.size() * sizeof(char16_t));
    answer.type = kADT_UNICODE;
    answer.data = answer.owned.get();
    answer.size = static_cast<DWORD>(bytes);
}

// A new buffer holding the narrow text with its terminator.
void AnswerNarrow(const std::string& text, AttributeAnswer& answer) {
    answer.owned.reset(new (std::nothrow) BYTE[text.size() + 1]());
    if (!answer.owned) return;
    std::memcpy(answer.owned.get(), text.data(), text.size());
    answer.type = kADT_ASCII;
    answer.data = answer.owned.get();
    answer.size = static_cast<DWORD>(text.size() + 1);
}

// Drops any buffer left by an earlier attempt and points at the static text. With `owned` empty,
// Cached makes no entry, so the name is looked up again on the next call. The size is (7 + 1) * 2
// = 16 bytes.
void AnswerUnknown(AttributeAnswer& answer) {
    answer.owned.reset();
    answer.type = kADT_UNICODE;
    answer.data = reinterpret_cast<const BYTE*>(kUnknown);
    answer.size = sizeof(kUnknown);
}

// Only the type is optional; `data` and `size` must have been checked by the caller.
void Hand(const AttributeAnswer& answer, DWORD* type, const BYTE** data, DWORD* size) {
    if (type) *type = answer.type;
    *data = answer.data;
    *size = answer.size;
}

}  // namespace

CDeviceModel_PlugIn::CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description, BYTE* privateBlock,
                                         HANDLE printer)
    : m_description(description) {
    // Must come before the two lines below, which both use the description.
    if (description == nullptr) throw std::invalid_argument("CDeviceModel_PlugIn");
    m_settings = std::make_unique<CPrinterDriverSettings>(description, printer, privateBlock);
    m_resources = std::make_unique<CResourceHandler>(description->GetBaseFolder());
}

CDeviceModel_PlugIn::~CDeviceModel_PlugIn() = default;

// ---- Lookups ------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::FindFeature(const char* feature, DxdEntryRef* ref) {
    // A failed search and an empty result both become E_FAIL, so callers cannot tell a missing
    // feature from a search error.
    if (feature == nullptr) return E_FAIL;
    if (FAILED(m_description->FindEntry(nullptr, ref, "*Feature:", feature)) || ref->IsNone())
        return E_FAIL;
    return S_OK;
}

// Looks only below the given feature, so two features may have options of the same name. Unlike
// FindFeature it passes on the search's own error code; a missing option is E_FAIL.
HRESULT CDeviceModel_PlugIn::FindOption(const DxdEntryRef& feature, const char* option,
                                        DxdEntryRef* ref) {
    if (option == nullptr) return E_FAIL;
    HRESULT hr = m_description->FindEntry(&feature, ref, "*Option:", option);
    if (FAILED(hr)) return hr;
    return ref->IsNone() ? E_FAIL : S_OK;
}

// Common path of the composed answers: return the stored answer for the key, or let `read` make
// one, hand it out and store it. `read` must fill type, data and size whenever it succeeds.
// Failures are not stored, so the next call reads again.
template <typename Read>
HRESULT CDeviceModel_PlugIn::Cached(const std::string& key, Read&& read, DWORD* type,
                                    const BYTE** data, DWORD* size) {
    if (data == nullptr || size == nullptr) return E_FAIL;
    DWORD storedType = 0;
    DWORD storedSize = 0;
    const BYTE* stored = nullptr;
    if (m_cache.Find(key, &storedType, &stored, &storedSize)) {
        if (type) *type = storedType;
        *data = stored;
        *size = storedSize;
        return S_OK;
    }
    AttributeAnswer answer;
    HRESULT hr = read(answer);
    if (FAILED(hr)) return hr;
    // The address is handed out before the buffer moves into the cache. Moving the unique_ptr does
    // not move the bytes, so the caller's pointer holds as long as the cache keeps the buffer.
    Hand(answer, type, data, size);
    // Constant and kept answers need no cache entry: they live as long as
    // the model already.
    if (answer.owned) m_cache.Store(key, answer.type, std::move(answer.owned), answer.size);
    return S_OK;
}

// ---- Enumerations and options -------------------------------------------------

HRESULT CDeviceModel_PlugIn::EnumFeatureNodes(std::vector<DxdEntryRef>& nodes) {
    return m_description->FindAll(nullptr, "*Feature:", nodes);
}

HRESULT CDeviceModel_PlugIn::EnumFeatures(const char* const** features, DWORD* count) {
    // Null outputs give E_INVALIDARG here, while the option list below answers E_FAIL for the same
    // mistake.
    if (features == nullptr || count == nullptr) return E_INVALIDARG;
    if (FAILED(m_description->GetValueArrayCached(nullptr, features, count, "*Feature:", false)))
        return E_FAIL;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::EnumOptionsOfNode(const DxdEntryRef& feature,
                                               const char* const** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_FAIL;
    return m_description->GetValueArrayCached(&feature, options, count, "*Option:", false);
}

// An unknown feature gives E_FAIL; any later error code comes from the option list itself.
HRESULT CDeviceModel_PlugIn::EnumOptions(const char* feature, const char* const** options,
                                         DWORD* count) {
    DxdEntryRef ref;
    if (FAILED(FindFeature(feature, &ref))) return E_FAIL;
    return EnumOptionsOfNode(ref, options, count);
}

HRESULT CDeviceModel_PlugIn::GetOptionBinary(const char* feature, BYTE* buffer, DWORD* size) {
    return m_settings->GetOptionBinary(feature, buffer, size);
}

HRESULT CDeviceModel_PlugIn::GetOption(const char* feature, const char** option) {
    // Passes no devmode and size 0 to the same settings call that GetOptionFromDevmode makes with
    // the caller's block.
    return m_settings->GetOption(nullptr, 0, feature, option);
}

HRESULT CDeviceModel_PlugIn::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size,
                                                  const char* feature, const char** option) {
    return m_settings->GetOption(devmode, size, feature, option);
}

HRESULT CDeviceModel_PlugIn::SetOptionBinary(const char* feature, const BYTE* bytes, DWORD size) {
    return m_settings->SetOptionBinary(feature, bytes, size);
}

HRESULT CDeviceModel_PlugIn::SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    return SetOptionInDevmode(nullptr, 0, pair, result);
}

HRESULT CDeviceModel_PlugIn::SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                                const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    HRESULT hr = m_settings->SetOption(devmode, size, pair.pszFeature, pair.pszOption);
    // The settings call has no result word, so success is reported as 0. On failure `result` keeps
    // its old value.
    if (SUCCEEDED(hr) && result != nullptr) *result = 0;
    return hr;
}

// Sets one pair per call. With `resolve` a count other than 1 is refused; without it only the
// first pair is set. For a count of 3 without `resolve`, pairs[0] is set and `written` becomes 1,
// so a caller with more pairs must look at `written`.
HRESULT CDeviceModel_PlugIn::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* written, DWORD* result) {
    if (resolve && count != 1) return E_FAIL;
    // Without a pair there is nothing to read; the first pair is never read
    // beyond the caller's array.
    if (pairs == nullptr || count == 0) return E_FAIL;
    HRESULT hr = SetOptionInDevmode(devmode, size, pairs[0], result);
    if (SUCCEEDED(hr)) {
        if (written) *written = 1;
        if (result) *result = 0;
    }
    return hr;
}

// ---- Attributes ---------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetFeatureAttributeOfNode(const DxdEntryRef& feature,
                                                       const char* keyword, DWORD* type,
                                                       const BYTE** data, DWORD* size) {
    // The keyword picks the route. "DisplayName" and "DefaultOption" are names the model works out
    // itself and are matched without "*" and ":"; other keywords are searched for exactly as
    // given, so they need the description's own form such as "*InputType:".
    if (keyword == nullptr || !Present(type, data, size)) return E_FAIL;
    if (std::strcmp(keyword, "DisplayName") == 0)
        return GetFeatureDisplayName(feature, type, data, size);
    if (std::strcmp(keyword, "DefaultOption") == 0)
        return GetDefaultOption(feature, type, data, size);
    if (std::strcmp(keyword, "*Bitmap:") == 0 || std::strcmp(keyword, "*Bitmap2:") == 0)
        return GetFeatureBitmap(feature, keyword, type, data, size);
    return GetAttributeWithResource(&feature, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetFeatureAttribute(const char* feature, const char* keyword,
                                                 DWORD* type, const BYTE** data, DWORD* size) {
    DxdEntryRef ref;
    if (FAILED(FindFeature(feature, &ref))) return E_FAIL;
    return GetFeatureAttributeOfNode(ref, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    if (keyword == nullptr || !Present(type, data, size)) return E_FAIL;
    // The plain name is turned into the description's form, "*ColorDevice:", and the text found
    // there into a single byte. The temporary string lives until the call returns, so its c_str()
    // may be passed on.
    if (std::strcmp(keyword, "ColorDevice") == 0)
        return GetBoolAttribute(nullptr, MakeKeyword("ColorDevice").c_str(), type, data, size);
    // Same text as a plain read would give, but typed as binary and without its terminator in the
    // size.
    if (std::strcmp(keyword, "Product") == 0)
        return GetBinaryTextAttribute(nullptr, MakeKeyword("Product").c_str(), type, data, size);
    return GetAttributeWithResource(nullptr, keyword, type, data, size);
}

// The order of the tests matters: the watermark list first, then display names, then the PageSize
// constants or the bitmap and register names, and last a plain read of the option's entry.
HRESULT CDeviceModel_PlugIn::GetOptionAttributeOfNode(const DxdEntryRef& feature,
                                                      const char* option, const char* keyword,
                                                      DWORD* type, const BYTE** data, DWORD* size) {
    if (option == nullptr || keyword == nullptr || !Present(type, data, size)) return E_FAIL;
    const char* featureKeyword = m_description->GetValue(feature);
    // A feature entry without a value gets an empty name, so it matches neither special feature
    // and takes the general route.
    const std::string name = featureKeyword != nullptr ? featureKeyword : "";
    const std::string key = keyword;
    // Tested before "DisplayName", so for this feature's options even that keyword is read as an
    // attribute and no name is composed.
    if (name == "WaterMarkDefaultList")
        return GetOptionTextCached(feature, option, keyword, type, data, size);
    if (key == "DisplayName") return GetOptionDisplayName(feature, option, type, data, size);
    if (name == "PageSize") {
        // The custom size and the regular sizes have different sets of constants. A keyword from
        // the other set, such as "HWMargins" for CustomPageSize, falls through to the description.
        if (std::strcmp(option, "CustomPageSize") == 0) {
            if (key == "ImageableArea")
                return GetCustomImageableArea(name.c_str(), option, type, data, size);
            if (key == "PaperDimension")
                return GetCustomPaperDimension(name.c_str(), option, type, data, size);
        } else {
            if (key == "HWMargins") return GetHWMargins(name.c_str(), option, type, data, size);
            if (key == "MaxMediaHeight")
                return GetMaxMediaHeight(name.c_str(), option, type, data, size);
            if (key == "MaxMediaWidth")
                return GetMaxMediaWidth(name.c_str(), option, type, data, size);
        }
    } else {
        // Not reached for PageSize: a "*Bitmap:" of a page size is returned as the description has
        // it, without resolving the reference.
        if (key == "*Bitmap:" || key == "*Bitmap2:" || key == "*Icon:")
            return GetOptionBitmap(feature, option, keyword, type, data, size);
        if (key == "*rcRegisterNameID:")
            return GetOptionRegisterName(feature, option, type, data, size);
    }
    // Only this last route needs the option to exist here; the paper constants above were answered
    // without looking it up.
    DxdEntryRef optionRef;
    HRESULT hr = FindOption(feature, option, &optionRef);
    if (FAILED(hr)) return hr;
    return GetAttributeWithResource(&optionRef, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionAttribute(const char* feature, const char* option,
                                                const char* keyword, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    DxdEntryRef ref;
    if (FAILED(FindFeature(feature, &ref))) return E_FAIL;
    return GetOptionAttributeOfNode(ref, option, keyword, type, data, size);
}

// This method and the ones below fill a CDDAttribute instead of handing out bytes. They differ
// only in how they find the entry to start from: none, a given node, or a feature or option looked
// up by name.
HRESULT CDeviceModel_PlugIn::GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) {
    return GetAttributeValues(nullptr, keyword, values);
}

HRESULT CDeviceModel_PlugIn::GetNodeAttributeValues(const DxdEntryRef& entry, const char* keyword,
                                                    CDDAttribute& values) {
    return GetAttributeValues(&entry, keyword, values);
}

HRESULT CDeviceModel_PlugIn::GetFeatureAttributeValues(const char* feature, const char* keyword,
                                                       CDDAttribute& values) {
    DxdEntryRef ref;
    HRESULT hr = FindFeature(feature, &ref);
    if (FAILED(hr)) return hr;
    return GetAttributeValues(&ref, keyword, values);
}

HRESULT CDeviceModel_PlugIn::GetOptionAttributeValuesOfNode(const DxdEntryRef& feature,
                                                            const char* option, const char* keyword,
                                                            CDDAttribute& values) {
    DxdEntryRef optionRef;
    HRESULT hr = FindOption(feature, option, &optionRef);
    if (FAILED(hr)) return hr;
    return GetAttributeValues(&optionRef, keyword, values);
}

// Resolves the feature by name, then leaves the option and the keyword to the node variant. Each
// step returns its own error code.
HRESULT CDeviceModel_PlugIn::GetOptionAttributeValues(const char* feature, const char* option,
                                                      const char* keyword, CDDAttribute& values) {
    DxdEntryRef ref;
    HRESULT hr = FindFeature(feature, &ref);
    if (FAILED(hr)) return hr;
    return GetOptionAttributeValuesOfNode(ref, option, keyword, values);
}

bool CDeviceModel_PlugIn::SaveSettings(HANDLE printer, LONG sourceType) {
    return m_settings->Save(printer, sourceType);
}

bool CDeviceModel_PlugIn::LoadSettings(HANDLE printer, LONG sourceType) {
    return m_settings->Load(printer, sourceType);
}

// Changes only where the settings work. The cached answers come from the description, the
// resources and constants, not from the private block, so they stay valid.
void CDeviceModel_PlugIn::SetDevmode(BYTE* privateBlock) { m_settings->SetDevmode(privateBlock); }

LONG CDeviceModel_PlugIn::QueryStore(LONG kind, const char* keyword) {
    return m_settings->QueryStore(kind, keyword);
}

// ---- Device fonts ---------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::EnumDeviceFonts(const char* const** fonts, DWORD* count) {
    if (fonts == nullptr || count == nullptr) return E_INVALIDARG;
    if (FAILED(m_description->GetValueArrayCached(nullptr, fonts, count, "*DeviceFont:", false)))
        return E_FAIL;
    return S_OK;
}

// Font entries are searched at the top level, like features. "DisplayName" is answered before the
// font is looked up, so an unknown font gets "unknown" there but E_FAIL for other keywords.
HRESULT CDeviceModel_PlugIn::GetDeviceFontAttribute(const char* font, const char* keyword,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    if (font == nullptr || keyword == nullptr || !Present(type, data, size)) return E_FAIL;
    if (std::strcmp(keyword, "DisplayName") == 0)
        return GetDeviceFontDisplayName(font, type, data, size);
    DxdEntryRef ref;
    HRESULT hr = m_description->FindEntry(nullptr, &ref, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    if (ref.IsNone()) return E_FAIL;
    return GetAttributeWithResource(&ref, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontAttributeValues(const char* font, const char* keyword,
                                                          CDDAttribute& values) {
    if (font == nullptr) return E_FAIL;
    DxdEntryRef ref;
    HRESULT hr = m_description->FindEntry(nullptr, &ref, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    if (ref.IsNone()) return E_FAIL;
    return GetAttributeValues(&ref, keyword, values);
}

// Wide-text read behind the font's display name; it fails for a missing font as well as a missing
// keyword, which lets the caller try its next source.
HRESULT CDeviceModel_PlugIn::GetDeviceFontTextWide(const char* font, const char* keyword,
                                                   AttributeAnswer& answer) {
    if (font == nullptr) return E_FAIL;
    DxdEntryRef ref;
    HRESULT hr = m_description->FindEntry(nullptr, &ref, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    if (ref.IsNone()) return E_FAIL;
    return GetAttributeWide(&ref, keyword, answer);
}

// Tries the resource name, then the plain name, then settles for "unknown". It does not fail, so
// the caller gets some name to show.
HRESULT CDeviceModel_PlugIn::ReadDeviceFontDisplayName(const char* font, AttributeAnswer& answer) {
    if (SUCCEEDED(GetDeviceFontTextWide(font, "*rcNameID:", answer))) return S_OK;
    if (SUCCEEDED(GetDeviceFontTextWide(font, "*Name:", answer))) return S_OK;
    AnswerUnknown(answer);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontDisplayName(const char* font, DWORD* type,
                                                      const BYTE** data, DWORD* size) {
    return Cached(
        MakeCacheKey(font, nullptr, "DisplayName"),
        [&](AttributeAnswer& a) { return ReadDeviceFontDisplayName(font, a); }, type, data, size);
}

// ---- Texts ------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetAttributeWithResource(DxdLevel entry, const char* keyword,
                                                      DWORD* type, const BYTE** data, DWORD* size) {
    // The type is optional, which lets internal callers that need just the text pass null. An
    // empty keyword is told apart from a null one: E_INVALIDARG instead of E_FAIL.
    if (keyword == nullptr || data == nullptr || size == nullptr) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    DxdEntryRef ref;
    // Index 0 takes the first matching entry; GetDefaultOption relies on this for its fallback.
    HRESULT hr = m_description->FindNth(entry, &ref, keyword, 0);
    if (FAILED(hr)) return hr;
    if (ref.IsNone()) return E_FAIL;
    const char* text = nullptr;
    DWORD length = 0;
    hr = m_description->GetValueWithLength(&ref, &text, &length);
    if (FAILED(hr)) return hr;
    // An empty value counts as missing here. GetAttributeWide checks only the pointer and accepts
    // it.
    if (text == nullptr || length == 0) return E_FAIL;
    if (type) *type = kADT_ASCII;
    // Plain text goes out in place, without a copy or a cache entry, together with the length the
    // description reports.
    if (std::strstr(text, kResourceMarker) == nullptr) {
        *data = reinterpret_cast<const BYTE*>(text);
        *size = length;
        return S_OK;
    }
    DWORD storedType = 0;
    DWORD storedSize = 0;
    const BYTE* stored = nullptr;
    // The raw reference text is the key, so entries that refer to the same string share one loaded
    // copy. The stored type is not needed: these entries are stored as kADT_ASCII, which was set
    // above.
    if (m_cache.Find(text, &storedType, &stored, &storedSize)) {
        *data = stored;
        *size = storedSize;
        return S_OK;
    }
    std::u16string dllList;
    DWORD number = 0;
    std::u16string loaded;
    // A reference that cannot be parsed or loaded is an error; its raw text is not handed out.
    // Nothing is cached, so the next call tries again.
    if (!ParseResourceReference(text, dllList, number) ||
        !m_resources->LoadString(dllList, number, loaded))
        return E_FAIL;
    AttributeAnswer answer;
    // The loaded string is converted to UTF-8, and its size includes the terminator: "ABC" gives
    // 4.
    AnswerNarrow(WideToUtf8(loaded), answer);
    if (!answer.owned) return E_FAIL;
    *data = answer.data;
    *size = answer.size;
    m_cache.Store(text, kADT_ASCII, std::move(answer.owned), answer.size);
    return S_OK;
}

// Follows the same search as the narrow read but puts a new wide copy in `answer.owned`. It does
// not use the cache itself; callers wrap it in Cached under their own key.
HRESULT CDeviceModel_PlugIn::GetAttributeWide(DxdLevel entry, const char* keyword,
                                              AttributeAnswer& answer) {
    if (keyword == nullptr) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    DxdEntryRef ref;
    HRESULT hr = m_description->FindNth(entry, &ref, keyword, 0);
    if (FAILED(hr)) return hr;
    if (ref.IsNone()) return E_FAIL;
    const char* text = nullptr;
    DWORD length = 0;
    hr = m_description->GetValueWithLength(&ref, &text, &length);
    if (FAILED(hr)) return hr;
    if (text == nullptr) return E_FAIL;
    std::u16string wide;
    // A reference is replaced by the string it names, which is already wide; other text is
    // converted from UTF-8.
    if (std::strstr(text, kResourceMarker) != nullptr) {
        std::u16string dllList;
        DWORD number = 0;
        if (!ParseResourceReference(text, dllList, number) ||
            !m_resources->LoadString(dllList, number, wide))
            return E_FAIL;
    } else {
        wide = Utf8ToWide(text);
    }
    // An empty value is still a valid answer here: just the terminator, 2 bytes.
    AnswerWide(wide, answer);
    return answer.owned ? S_OK : E_FAIL;
}

HRESULT CDeviceModel_PlugIn::GetAttributeValues(DxdLevel entry, const char* keyword,
                                                CDDAttribute& values) {
    if (keyword == nullptr) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    DxdEntryRef ref;
    HRESULT hr = m_description->FindNth(entry, &ref, keyword, 0);
    // An empty reference is not turned into a failure, unlike in the text reads, so `values` may
    // be set up with no entry behind it. On a failed search `values` is left as it was.
    if (SUCCEEDED(hr)) values.Init(m_description, ref);
    return hr;
}

HRESULT CDeviceModel_PlugIn::GetGlobalText(const char* keyword, DWORD* type, const BYTE** data,
                                           DWORD* size) {
    return GetAttributeWithResource(nullptr, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeTextWide(const DxdEntryRef& entry, const char* keyword,
                                             AttributeAnswer& answer) {
    return GetAttributeWide(&entry, keyword, answer);
}

HRESULT CDeviceModel_PlugIn::GetNodeText(const DxdEntryRef& entry, const char* keyword, DWORD* type,
                                         const BYTE** data, DWORD* size) {
    return GetAttributeWithResource(&entry, keyword, type, data, size);
}

// An error from the option lookup leaves `answer` untouched, so the display-name readers can go on
// to their next source.
HRESULT CDeviceModel_PlugIn::GetOptionNodeTextWide(const DxdEntryRef& feature, const char* option,
                                                   const char* keyword, AttributeAnswer& answer) {
    DxdEntryRef ref;
    HRESULT hr = FindOption(feature, option, &ref);
    if (FAILED(hr)) return hr;
    return GetAttributeWide(&ref, keyword, answer);
}

HRESULT CDeviceModel_PlugIn::GetOptionNodeText(const DxdEntryRef& feature, const char* option,
                                               const char* keyword, DWORD* type, const BYTE** data,
                                               DWORD* size) {
    DxdEntryRef ref;
    HRESULT hr = FindOption(feature, option, &ref);
    if (FAILED(hr)) return hr;
    return GetAttributeWithResource(&ref, keyword, type, data, size);
}

// Takes the feature by name because a bitmap reference can point to an option of a different
// feature from the one being asked about.
HRESULT CDeviceModel_PlugIn::GetOptionText(const char* feature, const char* option,
                                           const char* keyword, DWORD* type, const BYTE** data,
                                           DWORD* size) {
    DxdEntryRef ref;
    if (FAILED(FindFeature(feature, &ref))) return E_FAIL;
    return GetOptionNodeText(ref, option, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetBoolAttribute(DxdLevel entry, const char* keyword, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    const BYTE* text = nullptr;
    DWORD length = 0;
    // The caller's type pointer is held back, as the text read would report ASCII. A missing entry
    // stays an error and does not turn into false.
    HRESULT hr = GetAttributeWithResource(entry, keyword, nullptr, &text, &length);
    if (FAILED(hr)) return hr;
    const char* value = reinterpret_cast<const char*>(text);
    // Just these two spellings are false. Other text counts as true, including "false" and "0".
    const bool isFalse = std::strcmp(value, "FALSE") == 0 || std::strcmp(value, "False") == 0;
    *data = isFalse ? &kFalseByte : &kTrueByte;
    *size = 1;
    if (type) *type = kADT_BOOL;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetBinaryTextAttribute(DxdLevel entry, const char* keyword,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    HRESULT hr = GetAttributeWithResource(entry, keyword, type, data, size);
    if (FAILED(hr)) return hr;
    // The size counts the terminator, which is not part of a binary value: a loaded "ABC" comes
    // back as 4 and leaves as 3. The bytes themselves are not changed, and the guard keeps a size
    // of 0 from wrapping round.
    if (*size > 0) --*size;
    if (type) *type = kADT_BINARY;
    return hr;
}

// ---- Display names and register names --------------------------------------------

HRESULT CDeviceModel_PlugIn::ReadFeatureDisplayName(const DxdEntryRef& feature,
                                                    AttributeAnswer& answer) {
    // The resource name comes first, so a string from the DLL wins over the plain "*Name:" text
    // when both are there.
    if (SUCCEEDED(GetNodeTextWide(feature, "*rcNameID:", answer))) return S_OK;
    if (SUCCEEDED(GetNodeTextWide(feature, "*Name:", answer))) return S_OK;
    AnswerUnknown(answer);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetFeatureDisplayName(const DxdEntryRef& feature, DWORD* type,
                                                   const BYTE** data, DWORD* size) {
    // The feature's own value is the first part of the key. A null value is allowed, since
    // MakeCacheKey leaves such a part empty.
    return Cached(
        MakeCacheKey(m_description->GetValue(feature), nullptr, "DisplayName"),
        [&](AttributeAnswer& a) { return ReadFeatureDisplayName(feature, a); }, type, data, size);
}

HRESULT CDeviceModel_PlugIn::ReadOptionDisplayName(const DxdEntryRef& feature, const char* option,
                                                   AttributeAnswer& answer) {
    if (SUCCEEDED(GetOptionNodeTextWide(feature, option, "*rcNameID:", answer))) return S_OK;
    if (SUCCEEDED(GetOptionNodeTextWide(feature, option, "*Name:", answer))) return S_OK;
    // Options of an integer feature are numbers, shown as they are.
    DWORD type = 0;
    const BYTE* text = nullptr;
    DWORD length = 0;
    // The option is checked for null before it is converted below. An option without a name entry
    // gets here even if the description does not list it, which is how a typed-in number gets a
    // name.
    if (option != nullptr &&
        SUCCEEDED(GetFeatureAttributeOfNode(feature, "*InputType:", &type, &text, &length)) &&
        std::strcmp(reinterpret_cast<const char*>(text), "Integer") == 0) {
        // The model keeps this text itself, so `owned` stays empty and Cached makes no entry; a
        // repeated number finds the same kept text again.
        const char16_t* kept = KeepWideText(option);
        answer.owned.reset();
        answer.type = kADT_UNICODE;
        answer.data = reinterpret_cast<const BYTE*>(kept);
        // Bytes with the terminator: "100" gives (3 + 1) * 2 = 8.
        answer.size = static_cast<DWORD>((std::char_traits<char16_t>::length(kept) + 1) * 2);
        return S_OK;
    }
    AnswerUnknown(answer);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetOptionDisplayName(const DxdEntryRef& feature, const char* option,
                                                  DWORD* type, const BYTE** data, DWORD* size) {
    return Cached(
        MakeCacheKey(m_description->GetValue(feature), option, "DisplayName"),
        [&](AttributeAnswer& a) { return ReadOptionDisplayName(feature, option, a); }, type, data,
        size);
}

HRESULT CDeviceModel_PlugIn::ReadOptionRegisterName(const DxdEntryRef& feature, const char* option,
                                                    AttributeAnswer& answer) {
    // There is no fallback to "*Name:" here: an option without a register name reads "unknown".
    if (SUCCEEDED(GetOptionNodeTextWide(feature, option, "*rcRegisterNameID:", answer)))
        return S_OK;
    AnswerUnknown(answer);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetOptionRegisterName(const DxdEntryRef& feature, const char* option,
                                                   DWORD* type, const BYTE** data, DWORD* size) {
    return Cached(
        MakeCacheKey(m_description->GetValue(feature), option, "*rcRegisterNameID:"),
        [&](AttributeAnswer& a) { return ReadOptionRegisterName(feature, option, a); }, type, data,
        size);
}

HRESULT CDeviceModel_PlugIn::GetDefaultOption(const DxdEntryRef& feature, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    // Without a stated default the first "*Option:" entry of the feature stands in. The call fails
    // only if neither can be read.
    HRESULT hr = GetAttributeWithResource(&feature, "*DefaultOption:", type, data, size);
    if (SUCCEEDED(hr)) return hr;
    return GetAttributeWithResource(&feature, "*Option:", type, data, size);
}

// ---- Bitmaps ----------------------------------------------------------------------

namespace {

// "A.B.C": the "*Name:" of option B of feature A, "=", then C.
HRESULT SplitBitmapReference(const BYTE* value, std::string& feature, std::string& option,
                             std::string& rest) {
    // Cuts at the first two dots only, so the last part may hold dots itself. In
    // "Paper.Tray1.x.bmp" the dots are at 5 and 11: the feature is "Paper", the option has 11 - 5
    // - 1 = 5 characters, "Tray1", and the rest is "x.bmp". Fewer than two dots is an error and
    // leaves the outputs alone.
    const std::string text(reinterpret_cast<const char*>(value));
    const size_t first = text.find('.');
    if (first == std::string::npos) return E_FAIL;
    const size_t second = text.find('.', first + 1);
    if (second == std::string::npos) return E_FAIL;
    feature = text.substr(0, first);
    option = text.substr(first + 1, second - first - 1);
    rest = text.substr(second + 1);
    return S_OK;
}

}  // namespace

// Turns the feature's reference into "name=rest". If the value is "Paper.Tray1.x.bmp" and option
// Tray1 of Paper has the "*Name:" text "icons", the answer is "icons=x.bmp". An unreadable value,
// a malformed reference and a missing name all give E_FAIL, which Cached does not store.
HRESULT CDeviceModel_PlugIn::ReadFeatureBitmap(const DxdEntryRef& feature, const char* keyword,
                                               AttributeAnswer& answer) {
    const BYTE* value = nullptr;
    DWORD length = 0;
    if (FAILED(GetNodeText(feature, keyword, nullptr, &value, &length))) return E_FAIL;
    std::string a, b, c;
    if (FAILED(SplitBitmapReference(value, a, b, c))) return E_FAIL;
    const BYTE* name = nullptr;
    if (FAILED(GetOptionText(a.c_str(), b.c_str(), "*Name:", nullptr, &name, &length)))
        return E_FAIL;
    AnswerNarrow(std::string(reinterpret_cast<const char*>(name)) + "=" + c, answer);
    return answer.owned ? S_OK : E_FAIL;
}

// Same composition as for a feature, but the reference is read from the option's entry, and the
// keyword may also be "*Icon:".
HRESULT CDeviceModel_PlugIn::ReadOptionBitmap(const DxdEntryRef& feature, const char* option,
                                              const char* keyword, AttributeAnswer& answer) {
    const BYTE* value = nullptr;
    DWORD length = 0;
    if (FAILED(GetOptionNodeText(feature, option, keyword, nullptr, &value, &length)))
        return E_FAIL;
    std::string a, b, c;
    if (FAILED(SplitBitmapReference(value, a, b, c))) return E_FAIL;
    const BYTE* name = nullptr;
    if (FAILED(GetOptionText(a.c_str(), b.c_str(), "*Name:", nullptr, &name, &length)))
        return E_FAIL;
    AnswerNarrow(std::string(reinterpret_cast<const char*>(name)) + "=" + c, answer);
    return answer.owned ? S_OK : E_FAIL;
}

HRESULT CDeviceModel_PlugIn::GetFeatureBitmap(const DxdEntryRef& feature, const char* keyword,
                                              DWORD* type, const BYTE** data, DWORD* size) {
    // The keyword is part of the key, so "*Bitmap:" and "*Bitmap2:" of one feature are kept apart.
    return Cached(
        MakeCacheKey(m_description->GetValue(feature), nullptr, keyword),
        [&](AttributeAnswer& a) { return ReadFeatureBitmap(feature, keyword, a); }, type, data,
        size);
}

HRESULT CDeviceModel_PlugIn::GetOptionBitmap(const DxdEntryRef& feature, const char* option,
                                             const char* keyword, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    return Cached(
        MakeCacheKey(m_description->GetValue(feature), option, keyword),
        [&](AttributeAnswer& a) { return ReadOptionBitmap(feature, option, keyword, a); }, type,
        data, size);
}

// ---- Watermark texts ----------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetOptionTextCached(const DxdEntryRef& feature, const char* option,
                                                 const char* keyword, DWORD* type,
                                                 const BYTE** data, DWORD* size) {
    if (option == nullptr || keyword == nullptr || !Present(type, data, size)) return E_FAIL;
    // The option is looked up before the cache is asked, so an unknown option fails with the
    // lookup's code and the lambda below has a valid entry to read.
    DxdEntryRef optionRef;
    HRESULT hr = FindOption(feature, option, &optionRef);
    if (FAILED(hr)) return hr;
    const std::string key = keyword;
    // These four are answered as wide text, the rest as narrow text, so callers must go by the
    // returned type. "*Bitmap:" is taken as it stands here and not split into a feature and option
    // reference.
    if (key == "*Name:" || key == "*Text:" || key == "*Bitmap:" || key == "*FontFaceName:") {
        return Cached(
            MakeCacheKey(m_description->GetValue(feature), option, keyword),
            [&](AttributeAnswer& a) { return GetAttributeWide(&optionRef, keyword, a); }, type,
            data, size);
    }
    return GetAttributeWithResource(&optionRef, keyword, type, data, size);
}

// ---- Paper constants ----------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::Constant(const char* feature, const char* option, const char* keyword,
                                      DWORD type, const void* value, DWORD bytes, DWORD* outType,
                                      const BYTE** data, DWORD* size) {
    // Copies the value into a buffer of its own so that it is stored like the composed answers.
    // Feature and option are in the key, so each page size gets its own copy.
    return Cached(
        MakeCacheKey(feature, option, keyword),
        [&](AttributeAnswer& a) {
            // No zero fill is needed, since the copy below overwrites the whole buffer.
            a.owned.reset(new (std::nothrow) BYTE[bytes]);
            if (!a.owned) return E_FAIL;
            std::memcpy(a.owned.get(), value, bytes);
            a.type = type;
            a.data = a.owned.get();
            a.size = bytes;
            return S_OK;
        },
        outType, data, size);
}

namespace {
// A4 in micrometres: the custom size's stand-in and the margins' rectangle.
constexpr LONG kA4Rect[4] = {0, 0, 210000, 297000};
// Width before height, the same values as the last two of the rectangle above; 210000 micrometres
// are 210 mm.
constexpr LONG kA4Size[2] = {210000, 297000};
// The two limits are answered for PageSize options other than CustomPageSize; the description is
// not asked.
constexpr DWORD kMaxMediaHeight = 1116000;
constexpr DWORD kMaxMediaWidth = 840000;
}  // namespace

HRESULT CDeviceModel_PlugIn::GetCustomImageableArea(const char* feature, const char* option,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    return Constant(feature, option, "ImageableArea", kADT_RECT, kA4Rect, sizeof(kA4Rect), type,
                    data, size);
}

HRESULT CDeviceModel_PlugIn::GetCustomPaperDimension(const char* feature, const char* option,
                                                     DWORD* type, const BYTE** data, DWORD* size) {
    return Constant(feature, option, "PaperDimension", kADT_SIZE, kA4Size, sizeof(kA4Size), type,
                    data, size);
}

// Answers with a rectangle, not four margin widths, and the same one for each regular page size.
HRESULT CDeviceModel_PlugIn::GetHWMargins(const char* feature, const char* option, DWORD* type,
                                          const BYTE** data, DWORD* size) {
    return Constant(feature, option, "HWMargins", kADT_RECT, kA4Rect, sizeof(kA4Rect), type, data,
                    size);
}

HRESULT CDeviceModel_PlugIn::GetMaxMediaHeight(const char* feature, const char* option, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    return Constant(feature, option, "MaxMediaHeight", kADT_DWORD, &kMaxMediaHeight,
                    sizeof(kMaxMediaHeight), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetMaxMediaWidth(const char* feature, const char* option, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    return Constant(feature, option, "MaxMediaWidth", kADT_DWORD, &kMaxMediaWidth,
                    sizeof(kMaxMediaWidth), type, data, size);
}

// ---- Small helpers --------------------------------------------------------------------

std::string CDeviceModel_PlugIn::MakeKeyword(const char* name) {
    // "Product" becomes "*Product:". A null name gives an empty keyword, which the text reads
    // refuse with E_INVALIDARG.
    if (name == nullptr) return std::string();
    return std::string("*") + name + ":";
}

std::string CDeviceModel_PlugIn::MakeCacheKey(const char* part1, const char* part2,
                                              const char* part3) {
    // Separators stand around every part, also an empty one, so the positions stay distinct.
    // PageSize, A4 and DisplayName give "*%*PageSize*%*A4*%*DisplayName*%*"; without an option it
    // is "*%*PageSize*%**%*DisplayName*%*". A null part and an empty one give the same key.
    static const char kSeparator[] = "*%*";
    std::string key = kSeparator;
    if (part1) key += part1;
    key += kSeparator;
    if (part2) key += part2;
    key += kSeparator;
    if (part3) key += part3;
    key += kSeparator;
    return key;
}

bool CDeviceModel_PlugIn::ParseResourceReference(const std::string& value, std::u16string& dllList,
                                                 DWORD& number) {
    // The namespace must be spelled out: inside the class the bare name would find this member and
    // not the free function, which also takes the description.
    return Zqpf::ParseResourceReference(m_description, value, dllList, number);
}

// Returns a wide copy that the model keeps, reusing an equal one so that repeated questions do not
// make the list grow.
const char16_t* CDeviceModel_PlugIn::KeepWideText(const std::string& text) {
    const std::u16string wide = Utf8ToWide(text);
    for (const std::u16string& kept : m_keptTexts)
        if (kept == wide) return kept.c_str();
    m_keptTexts.push_back(wide);
    // Earlier answers still point into the kept strings, so m_keptTexts must be a container that
    // leaves its elements in place when one is added at the end. A short string may hold its
    // characters inside the object, and moving it would break those pointers.
    return m_keptTexts.back().c_str();
}

}  // namespace Zqpf
