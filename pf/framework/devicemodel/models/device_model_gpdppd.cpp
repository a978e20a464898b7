/*
 * Forwards questions about the core driver's features to a borrowed helper interface and fails
 * with E_FAIL while none is set. Operations without a counterpart there are stubs that report
 * success and leave their outputs alone. Named settings are built on top: the features are listed
 * and filtered, then each one's option is written to or read from the user's registry values for
 * the printer. The PostScript model adds attribute reads through its own typed helper pointer,
 * while the Unidrv model refuses them, which also affects the filter.
 */
#include "framework/devicemodel/models/device_model_gpdppd.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/base/text_helpers.h"
#include "framework/persistence/printer_user_registry.h"

namespace Zqpf {

namespace {

// Calls into the core driver's option code run inside this guard: a
// memory-access fault there becomes E_FAIL, any other fault passes on.
template <typename Call>
HRESULT Guarded(Call&& call) {
    // Only faults that arrive as the C++ exception PfCoreDriverFault are seen here. The bare throw
    // passes on the same exception object, so a handler further up still gets its code.
    try {
        return call();
    } catch (const PfCoreDriverFault& fault) {
        if (fault.code == EXCEPTION_ACCESS_VIOLATION) return E_FAIL;
        throw;
    }
}

}  // namespace

CDeviceModel_GpdPpd::~CDeviceModel_GpdPpd() = default;

// S_OK from this stub and those below does not mean that an answer was written: the outputs stay
// as the caller set them, so they must be initialised before the call.
HRESULT CDeviceModel_GpdPpd::EnumFeatureNodes(std::vector<DxdEntryRef>&) { return S_OK; }
HRESULT CDeviceModel_GpdPpd::NotImplemented1() { return S_OK; }
HRESULT CDeviceModel_GpdPpd::NotImplemented2() { return S_OK; }
HRESULT CDeviceModel_GpdPpd::NotImplemented3() { return S_OK; }
HRESULT CDeviceModel_GpdPpd::EnumOptionsOfNode(const DxdEntryRef&, const char* const**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel_GpdPpd::GetOptionBinary(const char*, BYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel_GpdPpd::SetOptionBinary(const char*, const BYTE*, DWORD) { return S_OK; }
HRESULT CDeviceModel_GpdPpd::SetOptionInDevmode(DEVMODEW*, DWORD, const PRINT_FEATURE_OPTION&,
                                                DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel_GpdPpd::GetFeatureAttributeOfNode(const DxdEntryRef&, const char*, DWORD*,
                                                       const BYTE**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel_GpdPpd::GetOptionAttributeOfNode(const DxdEntryRef&, const char*, const char*,
                                                      DWORD*, const BYTE**, DWORD*) {
    return S_OK;
}
// Nothing is stored or loaded for either call, and the arguments are not looked at.
bool CDeviceModel_GpdPpd::SaveSettings(HANDLE, LONG) { return true; }
bool CDeviceModel_GpdPpd::LoadSettings(HANDLE, LONG) { return true; }
LONG CDeviceModel_GpdPpd::QueryStore(LONG, const char*) { return 3; }

HRESULT CDeviceModel_GpdPpd::EnumFeatures(const char* const** features, DWORD* count) {
    if (m_helper == nullptr) return E_FAIL;
    // The cast only drops a const level to fit the helper's signature; the helper writes straight
    // into the caller's pointer.
    return m_helper->EnumFeatures(const_cast<LPCSTR**>(features), count);
}

HRESULT CDeviceModel_GpdPpd::EnumOptions(const char* feature, const char* const** options,
                                         DWORD* count) {
    if (m_helper == nullptr) return E_FAIL;
    return m_helper->EnumOptions(feature, const_cast<LPCSTR**>(options), count);
}

HRESULT CDeviceModel_GpdPpd::GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) {
    if (m_helper == nullptr) return E_FAIL;
    return m_helper->GetFontSubstitution(trueTypeFont, deviceFont);
}

HRESULT CDeviceModel_GpdPpd::SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) {
    if (m_helper == nullptr) return E_FAIL;
    return m_helper->SetFontSubstitution(trueTypeFont, deviceFont);
}

HRESULT CDeviceModel_GpdPpd::GetOption(const char* feature, const char** option) {
    // Going through the devmode variant gives this call the same helper check and the same fault
    // guard.
    return GetOptionFromDevmode(nullptr, 0, feature, option);
}

HRESULT CDeviceModel_GpdPpd::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size,
                                                  const char* feature, const char** option) {
    if (m_helper == nullptr) return E_FAIL;
    return Guarded([&] { return m_helper->GetOption(devmode, size, feature, option); });
}

HRESULT CDeviceModel_GpdPpd::SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    if (m_helper == nullptr) return E_FAIL;
    // The helper's count of written pairs is dropped; the caller learns the outcome from the
    // return code and `result`.
    DWORD written = 0;
    return Guarded(
        [&] { return m_helper->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, result); });
}

HRESULT CDeviceModel_GpdPpd::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* written, DWORD* result) {
    if (m_helper == nullptr) return E_FAIL;
    return Guarded([&] {
        return m_helper->SetOptions(devmode, size, resolve, pairs, count, written, result);
    });
}

// Answers "DisplayName" for a feature whose keyword starts with "%", using `text` as the name: the
// feature's own keyword or an option's. The size counts bytes with the terminator, so "Letter"
// gives (6 + 1) * 2 = 14. On false, also after a failed allocation, no output has been written and
// the caller goes on to ask the helper.
bool CDeviceModel_GpdPpd::AnswerPercentName(const char* feature, const char* text,
                                            const char* attribute, DWORD* type, const BYTE** data,
                                            DWORD* size) {
    if (feature == nullptr || feature[0] != '%' || text == nullptr || attribute == nullptr ||
        std::strcmp(attribute, "DisplayName") != 0 || data == nullptr || size == nullptr)
        return false;
    const size_t length = std::strlen(text);
    std::unique_ptr<char16_t[]> name(new (std::nothrow) char16_t[length + 1]());
    if (!name) return false;
    // The core driver's keywords are plain ASCII: one character each.
    for (size_t i = 0; i < length; ++i) name[i] = static_cast<unsigned char>(text[i]);
    *data = reinterpret_cast<const BYTE*>(name.get());
    *size = static_cast<DWORD>((length + 1) * sizeof(char16_t));
    if (type) *type = kADT_UNICODE;
    // Moving the pointer into the list leaves the buffer at its address, so the data handed out
    // above stays valid while the model lives.
    m_convertedNames.push_back(std::move(name));
    return true;
}

bool CDeviceModel_GpdPpd::GetNamedSettingFeatures(std::vector<std::string>& features) {
    features.clear();
    const char* const* list = nullptr;
    DWORD count = 0;
    // Stricter than a FAILED test: a success code other than S_OK also counts as no list.
    if (EnumFeatures(&list, &count) != S_OK) return false;
    // Stops at a null entry even when the count promises more. The names are copied, so the later
    // helper calls cannot disturb them.
    for (DWORD i = 0; i < count && list != nullptr && list[i] != nullptr; ++i)
        features.emplace_back(list[i]);
    for (const char* publicFeature : kPublicDevmodeFeatures) {
        // Removes one occurrence per public feature; one that the driver does not list is passed
        // over.
        auto it = std::find(features.begin(), features.end(), publicFeature);
        if (it != features.end()) features.erase(it);
    }
    std::vector<std::string> kept;
    for (const std::string& feature : features) {
        DWORD type = 0;
        const BYTE* data = nullptr;
        DWORD size = 0;
        // The call is virtual. The Unidrv model answers E_FAIL, so there no feature is dropped by
        // this test. The strnlen bound makes the text compare equal with or without a terminator:
        // "InstallableOptions" matches at size 18 as well as 19.
        if (GetFeatureAttribute(feature.c_str(), "OpenGroupType", &type, &data, &size) == S_OK &&
            data != nullptr && size > 0 &&
            std::string(reinterpret_cast<const char*>(data),
                        strnlen(reinterpret_cast<const char*>(data), size)) == "InstallableOptions")
            continue;
        kept.push_back(feature);
    }
    features.swap(kept);
    return true;
}

// Writes one value per feature, named after the feature, under the key made from the setting's
// name. A feature whose option cannot be read is skipped, and a value stored for it earlier stays.
void CDeviceModel_GpdPpd::SaveNamedSettings(HANDLE printer, const std::u16string& name) {
    if (printer == nullptr || name.empty() || m_helper == nullptr) return;
    std::vector<std::string> features;
    if (!GetNamedSettingFeatures(features)) return;
    const std::u16string subKey = MakeFavoriteKeyName(name);
    for (const std::string& feature : features) {
        const char* option = nullptr;
        if (FAILED(GetOption(feature.c_str(), &option)) || option == nullptr) continue;
        WritePrinterUserString(printer, subKey, Utf8ToWide(feature), Utf8ToWide(option));
    }
}

// Sets the stored options one by one in the driver's feature order. A feature without a stored
// value keeps its current option, and a refused option does not stop the rest.
void CDeviceModel_GpdPpd::LoadNamedSettings(HANDLE printer, const std::u16string& name) {
    if (printer == nullptr || name.empty() || m_helper == nullptr) return;
    std::vector<std::string> features;
    if (!GetNamedSettingFeatures(features)) return;
    const std::u16string subKey = MakeFavoriteKeyName(name);
    for (const std::string& feature : features) {
        std::u16string value;
        if (!ReadPrinterUserString(printer, subKey, Utf8ToWide(feature), value)) continue;
        const std::string option = WideToUtf8(value);
        // The pair only borrows the two texts, so both strings must outlive the SetOption call.
        const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        SetOption(pair, &result);
    }
}

// ---- PostScript -----------------------------------------------------------------

void CDeviceModel_Ppd::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    // Both pointers must change together: the shared methods of the base use m_helper, the
    // attribute reads below use m_helperPS.
    m_helperPS = helper;
    m_helper = helper;
}

HRESULT CDeviceModel_Ppd::GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    if (m_helperPS == nullptr) return E_FAIL;
    if (AnswerPercentName(feature, feature, keyword, type, data, size)) return S_OK;
    // The helper wants a non-const pointer, hence the local. It is copied out whatever the return
    // code, so after a failure the caller may find null in `data`.
    PBYTE bytes = nullptr;
    HRESULT hr = m_helperPS->GetFeatureAttribute(feature, keyword, type, &bytes, size);
    if (data) *data = bytes;
    return hr;
}

HRESULT CDeviceModel_Ppd::GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    if (m_helperPS == nullptr) return E_FAIL;
    PBYTE bytes = nullptr;
    HRESULT hr = m_helperPS->GetGlobalAttribute(keyword, type, &bytes, size);
    if (data) *data = bytes;
    return hr;
}

HRESULT CDeviceModel_Ppd::GetOptionAttribute(const char* feature, const char* option,
                                             const char* keyword, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    if (m_helperPS == nullptr) return E_FAIL;
    // The feature's "%" decides whether the model answers by itself, but the text returned is the
    // option's keyword.
    if (AnswerPercentName(feature, option, keyword, type, data, size)) return S_OK;
    PBYTE bytes = nullptr;
    HRESULT hr = m_helperPS->GetOptionAttribute(feature, option, keyword, type, &bytes, size);
    if (data) *data = bytes;
    return hr;
}

// ---- Unidrv ----------------------------------------------------------------------

void CDeviceModel_Gpd::SetCoreHelperUni(IPrintCoreHelperUni* helper) { m_helper = helper; }

// All three attribute reads of this model fail without touching the outputs, whether or not a
// helper is set.
HRESULT CDeviceModel_Gpd::GetFeatureAttribute(const char*, const char*, DWORD*, const BYTE**,
                                              DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel_Gpd::GetGlobalAttribute(const char*, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel_Gpd::GetOptionAttribute(const char*, const char*, const char*, DWORD*,
                                             const BYTE**, DWORD*) {
    return E_FAIL;
}

}  // namespace Zqpf
