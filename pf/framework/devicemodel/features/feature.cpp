/*
 * Serves reads and writes of one printer feature by asking the device models and laying the
 * maker's customisation over their answers. The public calls apply the pin and then hand over to a
 * virtual counterpart ending in Impl, which a derived class replaces to take the value from
 * elsewhere. The constructor loads the customisation into m_customize, and later calls read it
 * from there. Option lists come from the model of the feature's own kind, pass through a
 * constraint macro and are then cached. CCustomizeInfo asks the same customisation questions by
 * feature name, through the manager or the light access, without a feature object.
 */
#include "framework/devicemodel/features/feature.h"

#include <cstdlib>
#include <cstring>

#include "framework/base/value_encoders.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "framework/persistence/dm_lite_access.h"

namespace Zqpf {

namespace {

// The first model in this order that answers S_OK ends a read or write, so a plug-in value hides a
// core or public one for the same keyword.
constexpr LONG kKindOrder[] = {kModelPlugIn, kModelCore, kModelPublic};

// Two null pointers do not count as equal, so a null option never matches a pinned default.
bool Equal(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

// The answer need not be terminated: the bytes "On" with size 2 and "On" plus a zero with size 3
// both give "On".
std::string AttributeText(const BYTE* data, DWORD size) {
    if (data == nullptr || size == 0) return {};
    const char* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}

void ParseCustomizeFlag(CCustomizeState& state, const std::string& text) {
    if (text == "DefaultOption") {
        state.flags |= kCustomizeDefaultOption;
    } else if (text == "NotChange") {
        // A pin needs a value to be pinned to, so both bits are set together: a fresh word of 0
        // becomes 6, and LoadCustomization then goes on to read the default.
        state.flags |= kCustomizeDefaultOption | kCustomizeNotChange;
    } else if (text == "None") {
        // This assigns where the others add, so it clears bits 2 and 4. The word becomes 1 rather
        // than 0, which lets GetAttribute answer the stored flag text.
        state.flags = kCustomizeNone;
    }
}

CFeature::CFeature(IDeviceModelMgr* manager, CDeviceModelContainer* container, const char* keyword,
                   LONG kind, BYTE needOptionUpdate)
    : m_container(container),
      m_keyword(keyword),
      m_kind(kind),
      m_manager(manager),
      m_needOptionUpdate(needOptionUpdate) {
    // Runs in the base constructor: every virtual call below reaches the
    // base class's own operations, whatever the final class.
    LoadCustomization();
}

CFeature::~CFeature() = default;

// Null stands for a missing container as well as a missing model, so callers need a single test.
CDeviceModel* CFeature::Model(LONG kind) const {
    return m_container != nullptr ? m_container->GetModel(kind) : nullptr;
}

void CFeature::LoadCustomization() {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // The flags are still 0 here, so GetAttribute cannot answer from m_customize. It asks the
    // model, or gives "None" when the driver is not customized or there is no manager.
    if (FAILED(GetAttribute("*CustomizeFlag:", &type, &data, &size))) return;
    m_customize.flagText = AttributeText(data, size);
    ParseCustomizeFlag(m_customize.state, m_customize.flagText);
    if ((m_customize.state.flags & kCustomizeDefaultOption) == 0) return;

    type = size = 0;
    data = nullptr;
    // When the model has no "*CustomizedDefault:", GetAttribute falls back to the model's
    // "DefaultOption", so a feature flagged without a default of its own takes the ordinary one.
    if (FAILED(GetAttribute("*CustomizedDefault:", &type, &data, &size))) return;
    std::string text = AttributeText(data, size);
    m_customize.customizedDefaultType = static_cast<LONG>(type);
    m_customize.customizedDefaultSize = static_cast<LONG>(size);

    DWORD securityType = 0, securitySize = 0;
    const BYTE* security = nullptr;
    if (GetAttributeImpl("*Security:", &securityType, &security, &securitySize) == S_OK &&
        AttributeText(security, securitySize) == "Encrypt") {
        // A decoded text of four characters gives a size of 5, the terminator included.
        text = DecodeSecuredValue(text);
        // The size answered with the default must describe the decoded text,
        // or a reader would run past its end.
        m_customize.customizedDefaultSize = static_cast<LONG>(text.size() + 1);
    }
    m_customize.customizedDefault = std::move(text);
}

HRESULT CFeature::GetOptionList(const char* const** options, DWORD* count, DWORD) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    // Emptiness is the only mark of an unfilled cache, so a list that filters down to nothing is
    // fetched and filtered again on the next call.
    if (m_optionCache.empty()) {
        const char* const* raw = nullptr;
        DWORD rawCount = 0;
        if (EnumOptionsFromModel(&raw, &rawCount) != S_OK) return E_FAIL;
        // A "@CM_" macro may read this feature's own list while it is being
        // filtered: that inner read sees the model's options as they stand.
        if (m_filteringOptions) {
            *options = raw;
            *count = rawCount;
            return S_OK;
        }
        // The result is built aside and moved in only on success, so a failed filter leaves the
        // cache empty for another try.
        std::vector<const char*> filtered;
        m_filteringOptions = true;
        const HRESULT hr = FilterOptionsByMacro(raw, rawCount, filtered);
        // Cleared before the result is tested; otherwise a failure would leave later calls
        // answering the unfiltered list.
        m_filteringOptions = false;
        if (hr != S_OK) return E_FAIL;
        m_optionCache = std::move(filtered);
    }
    *count = static_cast<DWORD>(m_optionCache.size());
    *options = m_optionCache.empty() ? nullptr : m_optionCache.data();
    return S_OK;
}

// The customised default is kept as text, so it is not laid over a binary read.
HRESULT CFeature::GetOptionBinary(BYTE* buffer, DWORD* size) {
    return GetOptionBinaryImpl(buffer, size);
}

// The model is read first and its answer then replaced. The pointer handed out belongs to this
// feature object and is valid no longer than the object is.
HRESULT CFeature::PinnedAnswer(HRESULT hr, const char** option) {
    if (!IsPinned()) return hr;
    // A feature whose models cannot answer stays failed: the pin does not
    // invent a value.
    if (FAILED(hr)) return hr;
    *option = m_customize.customizedDefault.c_str();
    return S_OK;
}

HRESULT CFeature::GetOption(const char** option) {
    if (option == nullptr) return E_FAIL;
    return PinnedAnswer(GetOptionImpl(option), option);
}

HRESULT CFeature::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char** option) {
    if (option == nullptr) return E_FAIL;
    return PinnedAnswer(GetOptionFromDevmodeImpl(devmode, size, option), option);
}

HRESULT CFeature::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                             const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                             DWORD* result) {
    if (IsPinned()) {
        if (pairs == nullptr || count == 0) return E_FAIL;
        // S_FALSE passes a FAILED test, so a caller must compare with S_OK to learn whether the
        // value was written.
        if (!Equal(pairs[0].pszOption, m_customize.customizedDefault.c_str())) return S_FALSE;
    }
    return SetOptionsImpl(devmode, size, resolve, pairs, count, written, result);
}

HRESULT CFeature::SetOptionBinary(const BYTE* data, DWORD size) {
    // Bytes cannot be compared with the textual default, so a pinned feature refuses them
    // outright.
    if (IsPinned()) return E_FAIL;
    return SetOptionBinaryImpl(data, size);
}

HRESULT CFeature::SetOption(const char* option, DWORD* result) {
    // A feature pinned to "On" still passes "On" to the models, while "Off" answers S_FALSE
    // without reaching one.
    if (IsPinned() && !Equal(option, m_customize.customizedDefault.c_str())) return S_FALSE;
    return SetOptionImpl(option, result);
}

HRESULT CFeature::GetAttribute(const char* keyword, DWORD* type, const BYTE** data, DWORD* size) {
    if (keyword == nullptr || type == nullptr || data == nullptr || size == nullptr) return E_FAIL;
    const WORD flags = m_customize.state.flags;
    // With bit 2 set, the customised default stands in for the model's. "*FactoryDefault:" below
    // is the way to reach the model's own value.
    if ((flags & kCustomizeDefaultOption) != 0 && std::strcmp(keyword, "DefaultOption") == 0) {
        *type = static_cast<DWORD>(m_customize.customizedDefaultType);
        *data = reinterpret_cast<const BYTE*>(m_customize.customizedDefault.c_str());
        *size = static_cast<DWORD>(m_customize.customizedDefaultSize);
        return S_OK;
    }
    if (std::strcmp(keyword, "*CustomizeFlag:") == 0) {
        if (flags != 0) {
            *type = kADT_ASCII;
            *data = reinterpret_cast<const BYTE*>(m_customize.flagText.c_str());
            *size = static_cast<DWORD>(m_customize.flagText.size() + 1);
            return S_OK;
        }
        // Without customisation the flag reads as "None" and not as a failure. On a customized
        // driver with no flag loaded, the question goes on to the model.
        if (m_manager == nullptr || !m_manager->IsCustomizedDriver()) {
            *type = kADT_ASCII;
            *data = reinterpret_cast<const BYTE*>(m_noneText.c_str());
            *size = static_cast<DWORD>(m_noneText.size() + 1);
            return S_OK;
        }
    }
    // The renamed keyword goes straight to GetAttributeImpl, past the stored default tested above,
    // so it yields the model's "DefaultOption" even on a pinned feature.
    const char* asked = std::strcmp(keyword, "*FactoryDefault:") == 0 ? "DefaultOption" : keyword;
    HRESULT hr = GetAttributeImpl(asked, type, data, size);
    if (FAILED(hr) && std::strcmp(keyword, "*CustomizedDefault:") == 0) {
        hr = GetAttributeImpl("DefaultOption", type, data, size);
    }
    return hr;
}

HRESULT CFeature::GetAttributeValues(const char*, CDDAttribute&) { return E_FAIL; }

HRESULT CFeature::GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                                     const BYTE** data, DWORD* size) {
    // Only the model of the feature's own kind is asked; the kind order applies to option values,
    // not to attributes.
    CDeviceModel* model = Model(m_kind);
    if (model == nullptr) return E_FAIL;
    return model->GetOptionAttribute(m_keyword, option, keyword, type, data, size);
}

HRESULT CFeature::GetOptionAttributeValues(const char*, const char*, CDDAttribute&) {
    return E_FAIL;
}

LONG CFeature::IsPrinterProperty() { return 0; }

BYTE CFeature::GetInputType() { return 11; }

const char* CFeature::GetKeyword() { return m_keyword; }

HRESULT CFeature::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                   DWORD* size) {
    // Answered from the object itself, so it works without a container or model.
    if (keyword != nullptr && std::strcmp(keyword, "NeedOptionUpdate") == 0) {
        return GetNeedOptionUpdate(type, data, size);
    }
    CDeviceModel* model = Model(m_kind);
    if (model == nullptr) return E_FAIL;
    return model->GetFeatureAttribute(m_keyword, keyword, type, data, size);
}

HRESULT CFeature::GetOptionBinaryImpl(BYTE*, DWORD*) { return E_FAIL; }

// Anything but S_OK moves on to the next model. If none gives S_OK, the result is that of the last
// model asked, or E_FAIL when there is no model at all.
HRESULT CFeature::GetOptionImpl(const char** option) {
    HRESULT hr = E_FAIL;
    for (LONG kind : kKindOrder) {
        CDeviceModel* model = Model(kind);
        if (model == nullptr) continue;
        hr = model->GetOption(m_keyword, option);
        if (hr == S_OK) return S_OK;
    }
    return hr;
}

HRESULT CFeature::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) {
    HRESULT hr = E_FAIL;
    for (LONG kind : kKindOrder) {
        CDeviceModel* model = Model(kind);
        if (model == nullptr) continue;
        hr = model->GetOptionFromDevmode(devmode, size, m_keyword, option);
        if (hr == S_OK) return S_OK;
    }
    return hr;
}

HRESULT CFeature::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                 const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                 DWORD* result) {
    // The write stops at the first model that accepts it, so models later in the order are not
    // told of the new value.
    HRESULT hr = E_FAIL;
    for (LONG kind : kKindOrder) {
        CDeviceModel* model = Model(kind);
        if (model == nullptr) continue;
        hr = model->SetOptions(devmode, size, resolve, pairs, count, written, result);
        if (hr == S_OK) return S_OK;
    }
    return hr;
}

HRESULT CFeature::SetOptionBinaryImpl(const BYTE*, DWORD) { return E_FAIL; }

HRESULT CFeature::SetOptionImpl(const char* option, DWORD* result) {
    // The pair only borrows both pointers, which have to stay valid for the length of the call.
    const PRINT_FEATURE_OPTION pair{m_keyword, option};
    HRESULT hr = E_FAIL;
    for (LONG kind : kKindOrder) {
        CDeviceModel* model = Model(kind);
        if (model == nullptr) continue;
        hr = model->SetOption(pair, result);
        if (hr == S_OK) return S_OK;
    }
    return hr;
}

HRESULT CFeature::GetNeedOptionUpdate(DWORD* type, const BYTE** data, DWORD* size) {
    if (type == nullptr || data == nullptr || size == nullptr) return E_FAIL;
    *type = kADT_BOOL;
    *data = &m_needOptionUpdate;
    *size = 1;
    return S_OK;
}

// Reads through GetAttributeImpl, so customisation is not applied. The text is assigned on failure
// too and is null if no pointer was delivered, so callers test both the result and the pointer.
HRESULT CFeature::GetAttributeText(const char* keyword, const char** text) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetAttributeImpl(keyword, &type, &data, &size);
    if (text != nullptr) *text = reinterpret_cast<const char*>(data);
    return hr;
}

HRESULT CFeature::EnumOptionsFromModel(const char* const** options, DWORD* count) {
    CDeviceModel* model = Model(m_kind);
    if (model == nullptr) return E_FAIL;
    return model->EnumOptions(m_keyword, options, count);
}

bool CFeature::EvaluateMacro(const std::string& macro, std::vector<std::string>& options) {
    return EvaluateConstraintMacro(m_manager != nullptr ? m_manager->GetDescription() : nullptr,
                                   m_manager, macro, std::string(), options);
}

// Works the opposite way to FilterOptionsByMacro: the options the macro names are dropped. If it
// names "A5", the list "A4", "A5", "Letter" becomes "A4", "Letter"; a macro that cannot be
// evaluated leaves the list as it is.
HRESULT CFeature::RemoveMacroOptions(const char* keyword, std::vector<std::string>& options) {
    std::vector<std::string> named;
    if (!EvaluateMacro(std::string("@CM_") + (keyword != nullptr ? keyword : ""), named)) {
        return S_OK;
    }
    std::erase_if(options, [&](const std::string& option) {
        for (const std::string& text : named) {
            if (text == option) return true;
        }
        return false;
    });
    return S_OK;
}

HRESULT CFeature::FilterOptionsByMacro(const char* const* options, DWORD count,
                                       std::vector<const char*>& out) {
    out.clear();
    std::vector<std::string> named;
    // A macro that evaluates acts as a list of permitted options, so naming none empties the
    // result. One that does not evaluate lets the whole list through.
    const bool evaluates = EvaluateMacro(std::string("@CM_") + m_keyword, named);
    if (options == nullptr) return S_OK;
    for (DWORD i = 0; i < count; ++i) {
        if (options[i] == nullptr) continue;
        if (!evaluates) {
            out.push_back(options[i]);
            continue;
        }
        for (const std::string& text : named) {
            if (text == options[i]) {
                out.push_back(options[i]);
                // Leaving at the first match keeps an option that the macro names twice from being
                // listed twice. The model's order is kept.
                break;
            }
        }
    }
    return S_OK;
}

bool CFeature::IsDevmodeFieldSet(DEVMODEW* devmode, DWORD size, DWORD mask) {
    CDeviceModel* model = Model(kModelPublic);
    if (model == nullptr) return false;
    const char* text = nullptr;
    if (model->GetOptionFromDevmode(devmode, size, "DMFields", &text) != S_OK || text == nullptr) {
        return false;
    }
    // The field word arrives as decimal text: "3" with mask 2 gives true and with mask 4 false.
    // Text without leading digits counts as 0.
    const unsigned long fields = std::strtoul(text, nullptr, 10);
    return (fields & mask) != 0;
}

// ---- CCustomizeInfo -----------------------------------------------------------

HRESULT CCustomizeInfo::ReadCustomizeAttribute(const std::string& feature,
                                               const std::string& keyword,
                                               std::vector<std::string>& values) {
    if (m_manager != nullptr) return m_manager->GetFeatureDDAttribute(feature, keyword, values);
    if (m_access == nullptr) return E_FAIL;
    // The light access names the default by its description keyword; on a
    // customized driver it answers "*CustomizedDefault:" for it first.
    return m_access->GetFeatureAttribute(
        feature, keyword == "DefaultOption" ? std::string("*DefaultOption:") : keyword, values);
}

bool CCustomizeInfo::GetCustomizeFlag(const std::string& feature, CCustomizeState& state) {
    std::vector<std::string> values;
    if (FAILED(ReadCustomizeAttribute(feature, "*CustomizeFlag:", values))) return false;
    // Flags are added to what the state already holds, so callers pass a fresh one. An empty value
    // list still counts as a successful read and leaves the state unchanged.
    ParseCustomizeFlag(state, values.empty() ? std::string() : values.front());
    return true;
}

bool CCustomizeInfo::IsNotChange(const std::string& feature) {
    CCustomizeState state;
    return GetCustomizeFlag(feature, state) && (state.flags & kCustomizeNotChange) != 0;
}

// Also true under "NotChange", which sets the default bit along with its own.
bool CCustomizeInfo::IsDefaultOptionFlag(const std::string& feature) {
    CCustomizeState state;
    return GetCustomizeFlag(feature, state) && (state.flags & kCustomizeDefaultOption) != 0;
}

// Takes the first value; on failure or an empty list the caller's option is left untouched.
bool CCustomizeInfo::GetDefaultOption(const std::string& feature, std::string& option) {
    std::vector<std::string> values;
    if (FAILED(ReadCustomizeAttribute(feature, "DefaultOption", values)) || values.empty()) {
        return false;
    }
    option = values.front();
    return true;
}

bool CCustomizeInfo::IsFixedTo(const std::string& feature, const std::string& option) {
    std::string fixed;
    return IsNotChange(feature) && GetDefaultOption(feature, fixed) && fixed == option;
}

bool CCustomizeInfo::IsCurrentAndDefault(const std::string& feature, const std::string& option) {
    if (m_manager == nullptr) return false;
    std::string current;
    m_manager->GetOptionString(feature, current);
    std::string defaultOption;
    // Both comparisons must hold: with default "On" and current "Off", the answer is false for
    // either option.
    return GetDefaultOption(feature, defaultOption) && defaultOption == option && current == option;
}

}  // namespace Zqpf
