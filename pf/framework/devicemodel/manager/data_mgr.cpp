/*
 * Forwards calls to the device-model manager, the layout, constraint and resource handlers, and
 * steps in for the few that need more work. Writes to the memory feature leave the manager's path
 * and go to the core driver as a packed list. Guarded changes ask the caller's handler for an
 * action and let that action change the manager. Bitmap and icon attributes are read from the
 * manager, split into name and value, and macro values are resolved through the stored constraint
 * handler. The service pointers are shared by these paths, so they must be set first and outlive
 * their use.
 */
#include "framework/devicemodel/manager/data_mgr.h"

#include <cstring>

#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_action.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_message.h"

namespace Zqpf {

namespace {

// The feature whose writes go to the core driver's "%PSMemory" instead of a
// device model.
constexpr const char* kUsedPSMemory = "UsedPSMemory";

// Takes a raw pointer because the names come from C records, where a null name is possible and
// simply does not match. The comparison is exact, case included.
bool IsUsedPSMemory(const char* feature) {
    return feature != nullptr && std::strcmp(feature, kUsedPSMemory) == 0;
}

}  // namespace

// ---- Services ----------------------------------------------------------------

void CDataMgr::SetCoreUI(IPrintCoreUI2* coreUI, POEMUIOBJ uiObject) {
    // Both values are kept for SetPSMemory, which needs them together on each call to the core
    // driver.
    m_coreUI = coreUI;
    m_uiObject = uiObject;
}

// ---- Options -------------------------------------------------------------------

HRESULT CDataMgr::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                             const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                             DWORD* result) {
    // A list led by "UsedPSMemory" is the memory setting alone: the other
    // records go nowhere.
    if (pairs != nullptr && count > 0 && IsUsedPSMemory(pairs[0].pszFeature)) {
        // A null option becomes the empty string, because a std::string must not be built from a
        // null pointer.
        return SetPSMemory(pairs[0].pszOption != nullptr ? pairs[0].pszOption : "", result);
    }
    // Only the first record decides. A list that is null or empty, or that names the memory
    // feature later on, goes to the manager whole.
    return m_manager->SetOptions(devmode, size, resolve, pairs, count, written, result);
}

HRESULT CDataMgr::SetOptionString(const std::string& feature, const std::string& option) {
    if (feature == kUsedPSMemory) {
        // This form has no result parameter, so the core driver's result word is dropped and only
        // the HRESULT reaches the caller.
        DWORD result = 0;
        return SetPSMemory(option, &result);
    }
    return m_manager->SetOptionString(feature, option);
}

HRESULT CDataMgr::SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    if (IsUsedPSMemory(pair.pszFeature)) {
        return SetPSMemory(pair.pszOption != nullptr ? pair.pszOption : "", result);
    }
    return m_manager->SetOptionPair(pair, result);
}

HRESULT CDataMgr::SetOption(const char* feature, const char* option, DWORD* result) {
    if (IsUsedPSMemory(feature)) return SetPSMemory(option != nullptr ? option : "", result);
    return m_manager->SetOption(feature, option, result);
}

HRESULT CDataMgr::SetPSMemory(const std::string& value, DWORD* result) {
    // The core driver takes a feature/option list: "%PSMemory", zero, the
    // value, zero, zero, in a buffer of fixed size.  A longer value would not
    // fit with its terminators; it is refused rather than cut, since a cut
    // number is another memory size.
    static constexpr char kFeature[] = "%PSMemory";
    // With the numbers put in: 10 bytes for the name and its zero, 52 for the longest value, 2
    // closing zeros, 64 in all. Changing the name or either constant alone stops the build here.
    static_assert(sizeof(kFeature) + kPSMemoryMaxValue + 2 == kPSMemoryListSize);
    // This must come before the copy, since the length test is what keeps memcpy inside the
    // buffer. An embedded zero is refused too, because the list is separated by zeros and the
    // value would end early.
    if (value.size() > kPSMemoryMaxValue || value.find('\0') != std::string::npos) {
        return E_INVALIDARG;
    }
    // Zero filling supplies the two closing zeros, so nothing has to be written after the value.
    char list[kPSMemoryListSize] = {};
    // sizeof counts the terminating zero, so the value lands right behind it at offset 10.
    std::memcpy(list, kFeature, sizeof(kFeature));
    std::memcpy(list + sizeof(kFeature), value.data(), value.size());
    // The 12 is the name with its zero (10) plus the two closing zeros. The value "512" gives 15
    // bytes, an empty value 12, and the longest value the full 64.
    const DWORD size = static_cast<DWORD>(value.size() + 12);
    return m_coreUI->SetOptions(m_uiObject, SETOPTIONS_FLAG_KEEP_CONFLICT, list, size, result);
}

// ---- Constraint-guarded changes -------------------------------------------------

bool CDataMgr::ChangeOption(const std::string& feature, const std::string& option,
                            ICstHandler* handler, CCstMessageCreator* creator) {
    // Without a handler no rule can be asked, so nothing may change.
    if (handler == nullptr) return false;
    CWhyCstInfo why;
    // The handler passed in chooses the action, not the one stored by SetCstHandler. The same
    // record goes to CreateAction and then to Execute, so whatever the first notes about the
    // conflict is there for the second. No action means no change.
    std::unique_ptr<CConstraintAction> action = handler->CreateAction(feature, option, &why);
    if (!action) return false;
    return action->Execute(feature, option, m_manager, &why, handler, creator);
}

// Despite its name this can change the model: the action solves and applies. It differs from
// ChangeOption in that no message creator is involved and the conflict record is not handed on.
bool CDataMgr::CheckOptionChange(const std::string& feature, const std::string& option,
                                 ICstHandler* handler) {
    if (handler == nullptr) return false;
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action = handler->CreateAction(feature, option, &why);
    if (!action) return false;
    return action->SolveAndApply(feature, option, m_manager, handler);
}

bool CDataMgr::ChangeOptionWithMessages(const std::string& feature, const std::string& option,
                                        ICstHandler* handler, HWND parent) {
    // Without a layout this stays empty and the change still goes ahead, as the result of the
    // lookup is not examined.
    std::u16string stringLibrary;
    GetLayoutText("String", stringLibrary);
    // The creator lives on the stack, so the action may use it only until ChangeOption returns.
    CCstMessageCreator creator(this, stringLibrary, parent);
    return ChangeOption(feature, option, handler, &creator);
}

bool CDataMgr::ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                               CCstMessageCreator* creator) {
    // The number is turned into text so that it follows the same path as any named option.
    return ChangeOption(feature, IntToString(value), handler, creator);
}

bool CDataMgr::ChangeOptionIntWithMessages(const std::string& feature, LONG value,
                                           ICstHandler* handler, HWND parent) {
    std::u16string stringLibrary;
    GetLayoutText("String", stringLibrary);
    CCstMessageCreator creator(this, stringLibrary, parent);
    // Goes through ChangeOptionInt, which keeps the conversion to text in one place for both
    // integer forms.
    return ChangeOptionInt(feature, value, handler, &creator);
}

// ---- Features, options and attributes ---------------------------------------------

HRESULT CDataMgr::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                        std::vector<std::string>& values) {
    // The names are matched exactly, with asterisk and colon. On a feature, "*Icon:" is not
    // intercepted and comes back from the manager unresolved.
    if (name == "*Bitmap:" || name == "*Bitmap2:") return GetFeatureBitmap(feature, name, values);
    return m_manager->GetFeatureDDAttribute(feature, name, values);
}

HRESULT CDataMgr::GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                       const std::string& name, std::vector<std::string>& values) {
    if (name == "*Bitmap:" || name == "*Bitmap2:" || name == "*Icon:") {
        return GetOptionBitmap(feature, option, name, values);
    }
    return m_manager->GetOptionDDAttribute(feature, option, name, values);
}

// ---- Bitmaps -------------------------------------------------------------------------

void CDataMgr::ResolveBitmapMacro(std::string& value) {
    // Plain values return here, so the constraint handler is touched only for a value that starts
    // with "@".
    if (value.empty() || value[0] != '@') return;
    std::vector<std::string> options;
    // A macro that does not evaluate, or selects nothing, leaves the
    // reference as written: there is no option to take its place.
    if (m_cstHandler->EvaluateMacro(value, std::string(), options) && !options.empty()) {
        value = options.front();
    }
}

HRESULT CDataMgr::GetFeatureBitmap(const std::string& feature, const std::string& name,
                                   std::vector<std::string>& out) {
    std::vector<std::string> values;
    // Asks the manager directly. Calling this class's own GetFeatureDDAttribute would lead
    // straight back here without end. The local vector keeps `out` unchanged on failure.
    const HRESULT hr = m_manager->GetFeatureDDAttribute(feature, name, values);
    if (hr != S_OK) return hr;
    // The manager splits a bitmap reference at its "=" into name and value.
    std::string bitmapName = values.size() > 0 ? values[0] : std::string();
    // A missing part becomes an empty string, so on success exactly two entries are appended, name
    // first.
    std::string bitmapValue = values.size() > 1 ? values[1] : std::string();
    ResolveBitmapMacro(bitmapValue);
    out.push_back(bitmapName);
    out.push_back(bitmapValue);
    return S_OK;
}

HRESULT CDataMgr::GetOptionBitmap(const std::string& feature, const std::string& option,
                                  const std::string& name, std::vector<std::string>& out) {
    std::vector<std::string> values;
    // Goes to the manager for the same reason as GetFeatureBitmap: the override in this class
    // would call back into this method.
    const HRESULT hr = m_manager->GetOptionDDAttribute(feature, option, name, values);
    if (hr != S_OK) return hr;
    if (values.size() != 1) return E_FAIL;
    const std::string& text = values.front();
    // Unlike the feature form, the reference arrives here unsplit. The first "=" divides it, so
    // "A=B=C" gives the name "A" and the value "B=C".
    const size_t equals = text.find('=');
    std::string bitmapName = equals == std::string::npos ? text : text.substr(0, equals);
    // Without "=" the whole text serves as both name and value.
    std::string bitmapValue = equals == std::string::npos ? text : text.substr(equals + 1);
    ResolveBitmapMacro(bitmapValue);
    out.push_back(bitmapName);
    out.push_back(bitmapValue);
    return S_OK;
}

// ---- Layout ------------------------------------------------------------------------

std::u16string MessageContextOf(IDataMgr* data) {
    std::u16string context;
    // Clearing on failure keeps the promise of an empty context even if a failed lookup left
    // something in the string.
    if (data == nullptr || !data->GetLayoutText("String", context)) context.clear();
    return context;
}

void CDataMgr::GetLayoutValue(std::vector<std::string>& names) { m_layout->GetLayoutValue(names); }

bool CDataMgr::GetLayoutText(const std::string& name, std::u16string& text) {
    // A manager made for a prompt without a description has no layout.
    return m_layout != nullptr && m_layout->GetLayoutText(name, text);
}

// Like the other plain layout calls here, this uses the layout handler without a null test; only
// GetLayoutText works without one.
void CDataMgr::EnumTopLevels(std::vector<std::string>& elements, bool sorted) {
    m_layout->EnumTopLevels(elements, sorted);
}

void CDataMgr::EnumTabs(const std::string& topLevel, std::vector<std::string>& tabs) {
    m_layout->EnumTabs(topLevel, tabs);
}

void CDataMgr::EnumDescendants(const std::string& element, std::vector<std::string>& elements,
                               bool unique) {
    m_layout->EnumDescendants(element, elements, unique);
}

void CDataMgr::EnumLayout(const std::string& element, std::vector<std::string>& children,
                          bool flag) {
    m_layout->EnumLayout(element, children, flag);
}

HRESULT CDataMgr::GetLayoutResource(const std::string& element, const std::string& attribute,
                                    LONG index, std::vector<std::string>& values) {
    return m_layout->GetResource(element, attribute, index, values);
}

bool CDataMgr::GetLayoutFeature(const std::string& element, std::string& feature) {
    return m_layout->GetFeature(element, feature);
}

void CDataMgr::GetLayoutFeatureList(const std::string& element,
                                    std::vector<std::string>& features) {
    m_layout->GetFeatureList(element, features);
}

LONG CDataMgr::GetLayoutTypeID(const std::string& element) {
    return m_layout->GetLayoutTypeID(element);
}

std::vector<std::string>& CDataMgr::GetLayoutAttrID(std::vector<std::string>& result,
                                                    const std::string& attribute,
                                                    const std::string& element) {
    return m_layout->GetLayoutAttrID(result, attribute, element);
}

LONG CDataMgr::GetLayoutLevel(const std::string& element) {
    return m_layout->GetLayoutLevel(element);
}

// ---- Constraint handler -----------------------------------------------------------

bool CDataMgr::CstCollectConstrained(void* reserved1, DWORD reserved2, CCstFeaturesInfo* features) {
    // The calls in this group use the stored constraint handler, whereas the ChangeOption family
    // takes its handler as an argument.
    return m_cstHandler->CollectConstrainedFeatures(reserved1, reserved2, features);
}

bool CDataMgr::CstCollectConstrainedFor(void* reserved1, DWORD reserved2,
                                        const std::string& feature, CCstOptionsInfo* options) {
    return m_cstHandler->CollectConstrainedOptions(reserved1, reserved2, feature, options);
}

bool CDataMgr::CstResolveQuiet(void* reserved1, DWORD reserved2, const std::string& feature,
                               const std::string& option, CWhyCstInfo* why) {
    return m_cstHandler->CheckAndReset(reserved1, reserved2, feature, option, why);
}

bool CDataMgr::CstResolve(void* reserved1, DWORD reserved2, const std::string& feature,
                          const std::string& option, CWhyCstInfo* why) {
    return m_cstHandler->CheckWithSwitchTrace(reserved1, reserved2, feature, option, why);
}

bool CDataMgr::CstCheckAndConfirm(void* reserved1, DWORD reserved2, const std::string& feature,
                                  const std::string& option, CFinalSolutionsInfo* final) {
    // The solving is done by a free function that receives the handler, not by a method of the
    // handler.
    return CheckAndSolveConstraints(m_cstHandler, reserved1, reserved2, feature, option, final);
}

bool CDataMgr::CstRefresh() { return m_cstHandler->RefreshFeatureStates(); }

LONG CDataMgr::CstGetValueByName(const std::string& feature) {
    // The number is the handler's state for the feature, not the feature's selected option.
    return m_cstHandler->GetFeatureState(feature);
}

bool CDataMgr::CstEvaluateMacro(const std::string& macro, const std::string& feature,
                                std::vector<std::string>& options) {
    return m_cstHandler->EvaluateMacro(macro, feature, options);
}

// ---- Resources ---------------------------------------------------------------------
// Until a resource handler is set (a data manager made before its sheet or
// job opened) nothing can be found or loaded: each call says so instead of
// calling through a null handler.

HMODULE CDataMgr::FindResourceModule(const std::u16string& dllList, UINT id, LPCWSTR type) {
    // Null means either that no handler is set or that the handler gave no module; the caller
    // cannot tell the two apart.
    return m_resources != nullptr ? m_resources->FindModule(dllList, id, type) : nullptr;
}

void CDataMgr::SetResourceFolder(const std::u16string& folder) {
    // A folder given before the handler is set is not remembered, so the resource handler has to
    // be set first.
    if (m_resources != nullptr) m_resources->SetFolder(folder);
}

bool CDataMgr::LoadDescriptionString(UINT id, std::u16string& text) {
    // The null test comes first, so the manager is asked for its description only when there is a
    // resource handler to use it. Without one, `text` is left as it was.
    return m_resources != nullptr &&
           m_resources->LoadStringFromStringDll(m_manager->GetDescription(), id, text);
}

bool CDataMgr::LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                       std::u16string& text) {
    return m_resources != nullptr && m_resources->LoadStringFromStringDll(description, id, text);
}

bool CDataMgr::LoadResourceString(const std::u16string& dllList, UINT id, std::u16string& text) {
    return m_resources != nullptr && m_resources->LoadString(dllList, id, text);
}

}  // namespace Zqpf
