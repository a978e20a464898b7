/*
 * Supplies features from the plug-in model's description entries, from the core model and from the
 * running system. A plug-in feature whose entry names a core keyword is tied to it: options are
 * translated through m_keywordMap on the way to the core model and translated back when read. The
 * constructor loads that keyword and the map, and the option reads, writes and lists then branch
 * on whether m_mappedKeyword is empty. The system features refuse writes and pick their value from
 * fixed tables.
 */
#include "framework/devicemodel/features/feature_described.h"

#include <cstring>

#include "framework/base/system/system_info.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

// The size counts bytes, two to a character. For "unknown", fewer than 14 bytes cannot match, 14
// or 15 match on the text alone, and from 16 on the next character must be zero, so that a longer
// word starting the same way is refused.
bool IsWideText(const BYTE* data, DWORD size, const char16_t* text) {
    if (data == nullptr) return false;
    const size_t length = std::char_traits<char16_t>::length(text);
    if (size < length * 2) return false;
    if (std::memcmp(data, text, length * 2) != 0) return false;
    // Exactly the text: a terminator (or the end of the answer) follows.
    if (size < (length + 1) * 2) return true;
    char16_t next = 0;
    // Copied out bytewise because the answer is a byte pointer with no promise of alignment for a
    // 16-bit read.
    std::memcpy(&next, data + length * 2, 2);
    return next == 0;
}

}  // namespace

// ---- CFeature_PlugIn ------------------------------------------------------------

CFeature_PlugIn::CFeature_PlugIn(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 const char* keyword, const DxdEntryRef& entry,
                                 BYTE needOptionUpdate)
    : CFeature(manager, container, keyword, kModelPlugIn, needOptionUpdate), m_entry(entry) {
    // The base constructor has already loaded the customisation by keyword; from here on the
    // feature reads its attributes by entry. Without a plug-in model it stays untied.
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (plugIn->GetFeatureAttributeOfNode(m_entry, MapKeyword(), &type, &data, &size) == S_OK) {
        m_mappedKeyword = AttributeText(data, size);
    }
    // Only a tied feature translates options, so the map stays empty for the rest.
    if (!m_mappedKeyword.empty()) BuildKeywordMap(container);
}

CFeature_PlugIn::~CFeature_PlugIn() = default;

// Without a container the PPD keyword is used, the same as for a driver that is not Unidrv.
const char* CFeature_PlugIn::MapKeyword() const {
    return m_container != nullptr && m_container->IsUnidrv() ? "*GPDKeywordMap:"
                                                             : "*PPDKeywordMap:";
}

HRESULT CFeature_PlugIn::BuildKeywordMap(CDeviceModelContainer* container) {
    CDeviceModel* plugIn = container != nullptr ? container->GetModel(kModelPlugIn) : nullptr;
    if (plugIn == nullptr) return E_FAIL;
    const char* const* options = nullptr;
    DWORD count = 0;
    const HRESULT hr = plugIn->EnumOptionsOfNode(m_entry, &options, &count);
    if (hr != S_OK) return hr;
    for (DWORD i = 0; options != nullptr && i < count; ++i) {
        if (options[i] == nullptr) continue;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (plugIn->GetOptionAttributeOfNode(m_entry, options[i], MapKeyword(), &type, &data,
                                             &size) == S_OK) {
            // An option without the attribute gets no entry and later passes through MapOption
            // unchanged. Should an option be listed twice, its first mapping stays.
            m_keywordMap.try_emplace(options[i], AttributeText(data, size));
        }
    }
    return S_OK;
}

bool CFeature_PlugIn::MapOption(const std::string& option, std::string& out) {
    // Set before the lookup, so callers that ignore the result still hold a usable keyword. With
    // "Long" mapped to "VERTICAL", "Long" gives "VERTICAL", while an unmapped "Off" stays "Off".
    out = option;
    auto it = m_keywordMap.find(option);
    if (it == m_keywordMap.end()) return false;
    out = it->second;
    return true;
}

std::string CFeature_PlugIn::GetMappedKeyword() { return m_mappedKeyword; }

// Searches by value, so where several own options map to one core option, the first in the map's
// order is answered. The new pointer refers to the map's key and depends on this object; without a
// match the core's keyword is left in place.
bool CFeature_PlugIn::UnmapOption(const char** option) {
    if (option == nullptr || *option == nullptr) return false;
    for (const auto& [key, value] : m_keywordMap) {
        if (value == *option) {
            *option = key.c_str();
            return true;
        }
    }
    return false;
}

HRESULT CFeature_PlugIn::GetAttributeValues(const char* keyword, CDDAttribute& values) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetNodeAttributeValues(m_entry, keyword, values);
}

HRESULT CFeature_PlugIn::GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                                            const BYTE** data, DWORD* size) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    const HRESULT hr = plugIn->GetOptionAttributeOfNode(m_entry, option, keyword, type, data, size);
    // The core model is asked only when the plug-in model did not answer S_OK and the feature is
    // tied. The core's result then replaces the first one.
    if (hr == S_OK || m_mappedKeyword.empty()) return hr;
    CDeviceModel* core = Model(kModelCore);
    if (core == nullptr) return hr;
    std::string mapped;
    // A null option becomes an empty text, since a std::string cannot be built from a null
    // pointer.
    MapOption(option != nullptr ? option : "", mapped);
    return core->GetOptionAttribute(m_mappedKeyword.c_str(), mapped.c_str(), keyword, type, data,
                                    size);
}

// Unlike GetOptionAttribute, this asks the plug-in model alone, even for a tied feature.
HRESULT CFeature_PlugIn::GetOptionAttributeValues(const char* option, const char* keyword,
                                                  CDDAttribute& values) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetOptionAttributeValuesOfNode(m_entry, option, keyword, values);
}

// A type that is missing or unrecognised counts as a document setting.
LONG CFeature_PlugIn::IsPrinterProperty() {
    const char* text = nullptr;
    if (GetAttributeText("*Featuretype:", &text) == S_OK && text != nullptr &&
        std::strcmp(text, "PRINTER_PROPERTY") == 0) {
        return 2;
    }
    return 1;
}

BYTE CFeature_PlugIn::GetInputType() {
    const char* text = nullptr;
    if (GetAttributeText("*InputType:", &text) == S_OK) {
        // An entry that has an input type counts as pick-one when its text is missing or
        // unrecognised; "*Action:" is not looked at in that case.
        if (text == nullptr) return 6;
        if (std::strcmp(text, "PickOne") == 0) return 6;
        if (std::strcmp(text, "Integer") == 0) return 2;
        if (std::strcmp(text, "Text") == 0) return 7;
        return 6;
    }
    const char* action = nullptr;
    // The mere presence of "*Action:" makes the feature an action, whatever its text says.
    return GetAttributeText("*Action:", &action) == S_OK ? 8 : 6;
}

HRESULT CFeature_PlugIn::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                          DWORD* size) {
    // Repeated from the base because this override replaces the base's test, and the flag lives in
    // the object rather than in the entry.
    if (keyword != nullptr && std::strcmp(keyword, "NeedOptionUpdate") == 0) {
        return GetNeedOptionUpdate(type, data, size);
    }
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    const HRESULT hr = plugIn->GetFeatureAttributeOfNode(m_entry, keyword, type, data, size);
    CDeviceModel* core = Model(kModelCore);
    // Failures of the plug-in model are returned as they are; the core model is consulted for the
    // display name only.
    if (m_mappedKeyword.empty() || core == nullptr) return hr;
    // The plug-in model answers a feature without a name of its own with
    // "unknown" and success; a tied feature then shows its core feature's
    // name instead.
    if (keyword != nullptr && std::strcmp(keyword, "DisplayName") == 0 && data != nullptr &&
        size != nullptr && IsWideText(*data, *size, u"unknown")) {
        return core->GetFeatureAttribute(m_mappedKeyword.c_str(), "DisplayName", type, data, size);
    }
    return hr;
}

HRESULT CFeature_PlugIn::GetOptionBinaryImpl(BYTE* buffer, DWORD* size) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    // Binary values are addressed by the feature's keyword, not by its entry.
    return plugIn->GetOptionBinary(m_keyword, buffer, size);
}

HRESULT CFeature_PlugIn::GetOptionImpl(const char** option) {
    // An untied feature tries the models in kind order. A tied one has its value in the core model
    // alone, so neither the plug-in nor the public model is asked.
    if (m_mappedKeyword.empty()) return CFeature::GetOptionImpl(option);
    CDeviceModel* core = Model(kModelCore);
    if (core == nullptr) return E_FAIL;
    const HRESULT hr = core->GetOption(m_mappedKeyword.c_str(), option);
    // The core answers in its own keywords, which callers of this feature would not find in its
    // option list. The result of the translation is ignored because an unmapped keyword is passed
    // on as it is.
    if (hr == S_OK) UnmapOption(option);
    return hr;
}

HRESULT CFeature_PlugIn::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                  const char** option) {
    if (m_mappedKeyword.empty()) return CFeature::GetOptionFromDevmodeImpl(devmode, size, option);
    CDeviceModel* core = Model(kModelCore);
    if (core == nullptr) return E_FAIL;
    const HRESULT hr = core->GetOptionFromDevmode(devmode, size, m_mappedKeyword.c_str(), option);
    // Translated back as in GetOptionImpl, so that both reads name an option alike.
    if (hr == S_OK) UnmapOption(option);
    return hr;
}

// Shared by both write forms: devmodeForm selects SetOptions on the given devmode, otherwise
// SetOption is called and the devmode arguments and written go unused.
HRESULT CFeature_PlugIn::WriteTied(DEVMODEW* devmode, DWORD size, BOOL resolve, bool devmodeForm,
                                   const char* option, DWORD* written, DWORD* result) {
    CDeviceModel* core = Model(kModelCore);
    if (core == nullptr) return E_FAIL;
    std::string mapped;
    MapOption(option != nullptr ? option : "", mapped);
    // The pair borrows the text of the local string, which therefore has to outlive the call to
    // the core model.
    const PRINT_FEATURE_OPTION pair{m_mappedKeyword.c_str(), mapped.c_str()};
    if (devmodeForm) return core->SetOptions(devmode, size, resolve, &pair, 1, written, result);
    return core->SetOption(pair, result);
}

HRESULT CFeature_PlugIn::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* written, DWORD* result) {
    HRESULT hr = E_FAIL;
    const bool tied = !m_mappedKeyword.empty();
    if (tied) {
        const char* option = pairs != nullptr && count > 0 ? pairs[0].pszOption : nullptr;
        hr = WriteTied(devmode, size, resolve, true, option, written, result);
    }
    const bool unidrv = m_container != nullptr && m_container->IsUnidrv();
    // Away from Unidrv the core's answer is final, failure included. On Unidrv a failed tied write
    // goes on to the ordinary one, which passes the caller's pairs untranslated to the models in
    // kind order.
    if (tied && !unidrv) return hr;
    if (tied && hr == S_OK) return S_OK;
    return CFeature::SetOptionsImpl(devmode, size, resolve, pairs, count, written, result);
}

HRESULT CFeature_PlugIn::SetOptionBinaryImpl(const BYTE* data, DWORD size) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->SetOptionBinary(m_keyword, data, size);
}

HRESULT CFeature_PlugIn::SetOptionImpl(const char* option, DWORD* result) {
    HRESULT hr = E_FAIL;
    const bool tied = !m_mappedKeyword.empty();
    if (tied) hr = WriteTied(nullptr, 0, FALSE, false, option, nullptr, result);
    const bool unidrv = m_container != nullptr && m_container->IsUnidrv();
    // The same rule as in SetOptionsImpl: only on Unidrv does a failed tied write fall through to
    // the ordinary path, with the option under its own name.
    if (tied && !unidrv) return hr;
    if (tied && hr == S_OK) return S_OK;
    return CFeature::SetOptionImpl(option, result);
}

// Both ways fill the same m_ownOptions. They do not mix, because the constructor settles whether
// the feature is tied before a list can be asked for.
HRESULT CFeature_PlugIn::EnumOptionsFromModel(const char* const** options, DWORD* count) {
    return m_mappedKeyword.empty() ? EnumOwnOptions(options, count)
                                   : EnumMappedOptions(options, count);
}

HRESULT CFeature_PlugIn::EnumOwnOptions(const char* const** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_FAIL;
    if (m_ownOptions.empty()) {
        CDeviceModel* plugIn = Model(kModelPlugIn);
        if (plugIn == nullptr) return E_FAIL;
        const char* const* list = nullptr;
        DWORD listCount = 0;
        if (plugIn->EnumOptionsOfNode(m_entry, &list, &listCount) != S_OK) return E_FAIL;
        for (DWORD i = 0; list != nullptr && i < listCount; ++i) {
            // Only the pointers are collected; the texts remain the model's. Null entries are
            // dropped, so the count may be smaller than the model's.
            if (list[i] != nullptr) m_ownOptions.push_back(list[i]);
        }
    }
    *count = static_cast<DWORD>(m_ownOptions.size());
    *options = m_ownOptions.empty() ? nullptr : m_ownOptions.data();
    return S_OK;
}

HRESULT CFeature_PlugIn::EnumMappedOptions(const char* const** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_FAIL;
    if (m_ownOptions.empty()) {
        CDeviceModel* plugIn = Model(kModelPlugIn);
        CDeviceModel* core = Model(kModelCore);
        if (plugIn == nullptr || core == nullptr) return E_FAIL;
        const char* const* coreList = nullptr;
        DWORD coreCount = 0;
        // The core's list decides what a tied feature can offer, so without it the call fails even
        // if the entry lists options of its own.
        if (core->EnumOptions(m_mappedKeyword.c_str(), &coreList, &coreCount) != S_OK) {
            return E_FAIL;
        }
        const char* const* ownList = nullptr;
        DWORD ownCount = 0;
        if (plugIn->EnumOptionsOfNode(m_entry, &ownList, &ownCount) != S_OK || ownCount == 0 ||
            ownList == nullptr) {
            // An entry that lists no options of its own offers the core's options under the core's
            // names.
            for (DWORD i = 0; coreList != nullptr && i < coreCount; ++i) {
                if (coreList[i] != nullptr) m_ownOptions.push_back(coreList[i]);
            }
        } else {
            for (DWORD i = 0; i < ownCount; ++i) {
                if (ownList[i] == nullptr) continue;
                DWORD type = 0, size = 0;
                const BYTE* data = nullptr;
                // An own option without a mapping is compared with the core's list under its own
                // name.
                std::string mapped = ownList[i];
                if (GetOptionAttribute(ownList[i], MapKeyword(), &type, &data, &size) == S_OK) {
                    mapped = AttributeText(data, size);
                }
                // An own option is kept only if the core has its counterpart. With "A" mapped to
                // "X" and "B" to "Y", a core list holding just "X" leaves "A". The entry's order
                // and names are kept.
                for (DWORD j = 0; coreList != nullptr && j < coreCount; ++j) {
                    if (coreList[j] != nullptr && mapped == coreList[j]) {
                        m_ownOptions.push_back(ownList[i]);
                        // Without this, a keyword that the core lists twice would list the own
                        // option twice.
                        break;
                    }
                }
            }
        }
    }
    *count = static_cast<DWORD>(m_ownOptions.size());
    *options = m_ownOptions.empty() ? nullptr : m_ownOptions.data();
    return S_OK;
}

// ---- CFeature_GpdPpd ------------------------------------------------------------

CFeature_GpdPpd::CFeature_GpdPpd(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 const char* keyword, LONG kind, BYTE needOptionUpdate)
    : CFeature(manager, container, keyword, kind, needOptionUpdate) {}

// Features in the "InstallableOptions" group are printer properties; a missing or different group
// gives a document setting.
LONG CFeature_GpdPpd::IsPrinterProperty() {
    const char* text = nullptr;
    if (GetAttributeText("OpenGroupType", &text) == S_OK && text != nullptr &&
        std::strcmp(text, "InstallableOptions") == 0) {
        return 2;
    }
    return 1;
}

// ---- System features ------------------------------------------------------------

CFeature_System::CFeature_System(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 const char* keyword)
    : CFeature(manager, container, keyword, kModelPlugIn, 0) {}

HRESULT CFeature_System::GetAttributeValues(const char*, CDDAttribute&) { return E_FAIL; }
HRESULT CFeature_System::GetOptionAttribute(const char*, const char*, DWORD*, const BYTE**,
                                            DWORD*) {
    return E_FAIL;
}
HRESULT CFeature_System::GetOptionAttributeValues(const char*, const char*, CDDAttribute&) {
    return E_FAIL;
}
// Takes effect only once the object is built: during the base constructor the base version runs,
// so the customisation is still looked up in the plug-in model. Afterwards GetAttribute can answer
// only from what was loaded then.
HRESULT CFeature_System::GetAttributeImpl(const char*, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CFeature_System::GetOptionBinaryImpl(BYTE*, DWORD*) { return E_FAIL; }
HRESULT CFeature_System::GetOptionImpl(const char** option) {
    // The value does not depend on a devmode, so both reads share one path and derived classes
    // replace only the devmode form.
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}
HRESULT CFeature_System::SetOptionsImpl(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD,
                                        DWORD*, DWORD*) {
    return E_FAIL;
}
HRESULT CFeature_System::SetOptionBinaryImpl(const BYTE*, DWORD) { return E_FAIL; }
HRESULT CFeature_System::SetOptionImpl(const char*, DWORD*) { return E_FAIL; }

namespace {
// Indexed by the version class less one, so the order has to follow the classes: class 2 gives
// "WindowsXP".
const char* const kOSOptions[] = {"Windows2000", "WindowsXP", "Windows2003", "WindowsVista",
                                  "Windows10OrLater"};
const char* const kCPUOptions[] = {"Intelx86", "AMD64"};
const char* const kPluginOptions[] = {"PScript", "UniDrv"};
constexpr WORD kArchitectureIntel = 0;
constexpr WORD kArchitectureAmd64 = 9;
}  // namespace

CFeature_OSType::CFeature_OSType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "OSType") {}

HRESULT CFeature_OSType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, const char** option) {
    const int versionClass = GetOSVersionClass();
    // Keeps the index inside the table; a version class outside the range has no option name and
    // fails the read.
    if (versionClass < kOSVersion50 || versionClass > kOSVersion10OrLater) return E_FAIL;
    *option = kOSOptions[versionClass - 1];
    return S_OK;
}

// The count has to follow the length of the table. The list still passes through the macro filter
// of the base GetOptionList.
HRESULT CFeature_OSType::EnumOptionsFromModel(const char* const** options, DWORD* count) {
    *options = kOSOptions;
    *count = 5;
    return S_OK;
}

CFeature_CPUType::CFeature_CPUType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "CPUType") {}

HRESULT CFeature_CPUType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, const char** option) {
    SYSTEM_INFO info{};
    // The native form reports the machine's processor even to a 32-bit process on 64-bit Windows,
    // where GetSystemInfo would describe the emulated one.
    GetNativeSystemInfo(&info);
    if (info.wProcessorArchitecture == kArchitectureIntel) {
        *option = kCPUOptions[0];
    } else if (info.wProcessorArchitecture == kArchitectureAmd64) {
        *option = kCPUOptions[1];
    } else {
        // Other architectures, ARM64 among them, have no entry in the table and fail the read.
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFeature_CPUType::EnumOptionsFromModel(const char* const** options, DWORD* count) {
    *options = kCPUOptions;
    *count = 2;
    return S_OK;
}

CFeature_PluginType::CFeature_PluginType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "PluginType") {}

// Replaces the list call itself rather than the model enumeration, so neither the constraint macro
// nor the cache is involved.
HRESULT CFeature_PluginType::GetOptionList(const char* const** options, DWORD* count, DWORD) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    *options = kPluginOptions;
    *count = 2;
    return S_OK;
}

HRESULT CFeature_PluginType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, const char** option) {
    // A missing container counts as not Unidrv and so gives "PScript".
    const bool unidrv = m_container != nullptr && m_container->IsUnidrv();
    *option = kPluginOptions[unidrv ? 1 : 0];
    return S_OK;
}

}  // namespace Zqpf
