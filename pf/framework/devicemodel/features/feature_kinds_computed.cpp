// Feature kinds that compute or mirror their current option.

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "framework/base/description/pre_config_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "framework/devicemodel/paper_info.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/msgbox.h"
#include "platform/registry.h"

namespace Zqpf {

namespace {

// Derives a feature's current option from other state where a plain stored value would not do. The
// input bin keeps itself and the "InputSlot" feature in agreement through m_keywordMap: its
// setters push the mapped slot, and its getters repair a mismatch, so a read can write. The other
// kinds answer from the public DEVMODE, the per-user registry, other features' options, the chosen
// paper sizes or the pre-configuration. Where a kind's special condition does not hold, most of
// them hand the call on to CFeature_PlugIn. The small helpers above the classes treat a missing
// manager or a failed read as "no match".
constexpr const char* kInputSlot = "InputSlot";
constexpr const char* kHcfTrayMacro = "@CM_InputBin_CannotSelectWhen_HCFTray";

// A feature that cannot be read has no option, so it never equals `option`.
bool CurrentIs(IDeviceModelMgr* manager, const char* feature, const char* option) {
    std::string current;
    return manager != nullptr && manager->GetOptionString(feature, current) == S_OK &&
           current == option;
}

// Readable, and not the option that means "nothing chosen".
bool CurrentIsSetOtherThan(IDeviceModelMgr* manager, const char* feature, const char* unset) {
    std::string current;
    return manager != nullptr && manager->GetOptionString(feature, current) == S_OK &&
           current != unset;
}

// Reads the feature once and compares that one answer with each name, so all comparisons see the
// same value.
bool CurrentIsOneOf(IDeviceModelMgr* manager, const char* feature,
                    std::initializer_list<const char*> options) {
    std::string current;
    if (manager == nullptr || manager->GetOptionString(feature, current) != S_OK) return false;
    for (const char* option : options) {
        if (current == option) return true;
    }
    return false;
}

}  // namespace

// ---- CFeature_InputBin -------------------------------------------------------------

CFeature_InputBin::CFeature_InputBin(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                     const char* keyword, const DxdEntryRef& entry,
                                     BYTE needOptionUpdate)
    : CFeature_PlugIn(manager, container, keyword, entry, needOptionUpdate) {
    // The bins map to slots on their options; the feature entry itself
    // usually names no map, and then the base built none.
    BuildKeywordMap(container);
}

// Whatever is not Unidrv counts as PostScript. Without a container the answer is false, which
// turns the slot mirroring off in the getters and setters below and leaves the plain base
// behaviour.
bool CFeature_InputBin::IsPostScript() const {
    return m_container != nullptr && !m_container->IsUnidrv();
}

// Evaluates the constraint macro anew on each call instead of keeping the list, so the result can
// follow the options in force at that moment. Without a manager the list is empty and no bin is
// ruled out.
std::vector<std::string> CFeature_InputBin::ExcludedBins() {
    std::vector<std::string> bins;
    if (m_manager != nullptr) {
        EvaluateConstraintMacro(m_manager->GetDescription(), m_manager, kHcfTrayMacro, m_keyword,
                                bins);
    }
    return bins;
}

// Returns the first bin in map order that serves the slot and is not excluded. If two bins map to
// the slot and the first is excluded, the second is returned; if both are, the result is null. The
// pointer refers to the map's own key, so it is valid only as long as that entry of m_keywordMap
// is.
const char* CFeature_InputBin::FindBinForSlot(const std::string& slot) {
    const std::vector<std::string> excluded = ExcludedBins();
    for (const auto& [bin, mapped] : m_keywordMap) {
        if (mapped != slot) continue;
        bool ruledOut = false;
        for (const std::string& name : excluded) {
            if (name == bin) {
                ruledOut = true;
                break;
            }
        }
        if (!ruledOut) return bin.c_str();
    }
    return nullptr;
}

// Only a slot that was read and a bin that has a mapping can disagree. An unreadable slot, a null
// bin or an unmapped bin counts as consistent, so the getters leave those alone. A true result
// also tells the caller that MapOption works for this bin, which the repair branches rely on.
bool CFeature_InputBin::IsInconsistent(HRESULT slotRead, const std::string& slot, const char* bin) {
    if (slotRead != S_OK || bin == nullptr) return false;
    std::string mapped;
    return MapOption(bin, mapped) && mapped != slot;
}

// The base stores the bin first, and the slot follows only on exactly S_OK; another success code
// is returned as it is, without touching the slot.
HRESULT CFeature_InputBin::SetOptionImpl(const char* option, DWORD* result) {
    const HRESULT hr = CFeature_PlugIn::SetOptionImpl(option, result);
    if (!IsPostScript() || hr != S_OK) return hr;
    std::string mapped;
    // A bin without a mapping leaves the slot as it was. The outcome of the slot write is not
    // passed on: the bin itself has been stored by then.
    if (option != nullptr && m_manager != nullptr && MapOption(option, mapped)) {
        m_manager->SetOptionString(kInputSlot, mapped);
    }
    return S_OK;
}

// Does for a given DEVMODE what SetOptionImpl does for the current options. Only the first pair is
// taken as the bin; further pairs go to the base but do not affect the slot.
HRESULT CFeature_InputBin::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                          const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                          DWORD* written, DWORD* result) {
    const HRESULT hr =
        CFeature_PlugIn::SetOptionsImpl(devmode, size, resolve, pairs, count, written, result);
    if (!IsPostScript() || hr != S_OK) return hr;
    std::string mapped;
    if (pairs != nullptr && count > 0 && pairs[0].pszOption != nullptr && m_manager != nullptr &&
        MapOption(pairs[0].pszOption, mapped)) {
        // The slot goes into the same DEVMODE the base has just updated, so that the two values in
        // that buffer agree.
        m_manager->SetOptionInDevmode(devmode, size, kInputSlot, mapped.c_str());
    }
    return S_OK;
}

// Reads the bin, then checks it against the slot. On a mismatch the slot wins if some permitted
// bin serves it; otherwise the bin wins and the slot is rewritten.
HRESULT CFeature_InputBin::GetOptionImpl(const char** option) {
    const HRESULT hr = CFeature_PlugIn::GetOptionImpl(option);
    // With m_resynchronising set, a nested call gets the base's answer and starts no second
    // repair.
    if (!IsPostScript() || hr != S_OK || option == nullptr || m_manager == nullptr ||
        m_resynchronising) {
        return hr;
    }
    std::string slot;
    // For example, if the bin maps to slot A while "InputSlot" reads B, the two are inconsistent
    // and the repair below looks for a bin that maps to B.
    if (!IsInconsistent(m_manager->GetOptionString(kInputSlot, slot), slot, *option)) return S_OK;

    // Must be set before the calls below, since reading or writing options through the manager may
    // come back to this getter. Without the flag such a call would find the same mismatch and
    // recurse.
    m_resynchronising = true;
    // The repair goes by this second read, made with the flag already set. If it fails, neither
    // bin nor slot is changed and the bin read above is the answer.
    if (m_manager->GetOptionString(kInputSlot, slot) == S_OK) {
        if (const char* bin = FindBinForSlot(slot)) {
            *option = bin;
            DWORD result = 0;
            // Calls this class's own override, which stores the bin and then writes the slot that
            // the bin maps to. FindBinForSlot matched on that very slot, so the slot keeps its
            // value.
            SetOptionImpl(bin, &result);
        } else {
            // No bin serves the slot: the bin stays and the slot follows it.
            std::string mapped;
            MapOption(*option, mapped);
            m_manager->SetOptionString(kInputSlot, mapped);
        }
    }
    // No path between setting and clearing the flag returns early. A return added there would have
    // to clear it, or later reads would no longer be repaired.
    m_resynchronising = false;
    return S_OK;
}

// The same repair as in GetOptionImpl, but bin and slot are both read from and written to the
// given DEVMODE.
HRESULT CFeature_InputBin::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                    const char** option) {
    const HRESULT hr = CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
    if (!IsPostScript() || hr != S_OK || option == nullptr || m_manager == nullptr ||
        m_resynchronising) {
        return hr;
    }
    const char* slotText = nullptr;
    HRESULT slotRead = m_manager->GetOptionFromDevmode(devmode, size, kInputSlot, &slotText);
    // A null text becomes an empty slot name, because std::string cannot be built from a null
    // pointer. Whether the read succeeded is judged by slotRead, not by the text.
    std::string slot = slotText != nullptr ? slotText : "";
    if (!IsInconsistent(slotRead, slot, *option)) return S_OK;

    m_resynchronising = true;
    slotText = nullptr;
    slotRead = m_manager->GetOptionFromDevmode(devmode, size, kInputSlot, &slotText);
    if (slotRead == S_OK) {
        slot = slotText != nullptr ? slotText : "";
        if (const char* bin = FindBinForSlot(slot)) {
            // The pair borrows m_keyword and the map's key without copying; both outlive the call
            // below.
            const PRINT_FEATURE_OPTION pair{m_keyword, bin};
            DWORD written = 0, result = 0;
            // Goes through the override above, so the mapped slot is written to this DEVMODE
            // together with the bin.
            SetOptionsImpl(devmode, size, FALSE, &pair, 1, &written, &result);
            // The DEVMODE now holds this bin; answering the bin read before
            // the change would contradict it.
            *option = bin;
        } else {
            std::string mapped;
            MapOption(*option, mapped);
            m_manager->SetOptionInDevmode(devmode, size, kInputSlot, mapped.c_str());
        }
    }
    m_resynchronising = false;
    return S_OK;
}

// ---- CFeature_DefaultSource -----------------------------------------------------------

namespace {

// A DEVMODE whose size is given must reach past the field.
bool TakesSourceFromForm(const DEVMODEW* devmode, DWORD size) {
    // The end of the field, not its start, is the limit, so that a buffer ending in the middle of
    // it is refused. In the usual Windows layout the field starts at byte 88 and takes 2, which
    // makes 90: a size of 89 is too short, 90 is enough. A size of 0 means the length is not known
    // and skips the check.
    constexpr DWORD kFieldEnd =
        static_cast<DWORD>(offsetof(DEVMODEW, dmDefaultSource) + sizeof(SHORT));
    if (devmode == nullptr || (size != 0 && size < kFieldEnd)) return false;
    return devmode->dmDefaultSource == kDefaultSourceFormSource;
}

}  // namespace

// A public DEVMODE that asks for the source by form overrides the stored option. With any other
// source, or without a public DEVMODE, the stored option is the answer.
HRESULT CFeature_DefaultSource::GetOptionImpl(const char** option) {
    DEVMODEW* publicDevmode = m_manager != nullptr ? m_manager->GetPublicModelSource() : nullptr;
    if (option != nullptr && TakesSourceFromForm(publicDevmode, 0)) {
        *option = m_formSource;
        return S_OK;
    }
    return CFeature_PlugIn::GetOptionImpl(option);
}

HRESULT CFeature_DefaultSource::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                         const char** option) {
    const bool given = devmode != nullptr;
    // Without a DEVMODE from the caller the public one is examined instead. The size passed on is
    // then 0, since the caller's size does not describe that buffer.
    DEVMODEW* looked =
        given ? devmode : (m_manager != nullptr ? m_manager->GetPublicModelSource() : nullptr);
    if (option != nullptr && TakesSourceFromForm(looked, given ? size : 0)) {
        *option = m_formSource;
        return S_OK;
    }
    // The base receives the caller's own pointer, even when it is null; the public DEVMODE serves
    // only for the check above.
    return CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
}

// ---- CFeature_WarningDisplaying ---------------------------------------------------

namespace {

// Each printer has two values under kPfDontShowAgainKey: one named by its id, whose presence means
// "do not show", and one named by the id plus this suffix, which records that the feature has
// written its choice.
constexpr const char16_t* kInitializedSuffix = u"IsInitialized";

// Any type counts, as it does for the message box itself.
bool DontShowValueExists(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        // A key that cannot be opened holds no suppressed box, so the caller answers "Show".
        return false;
    }
    DWORD type = 0, size = 0;
    // With a null data pointer RegQueryValueExW reports only type and size and still succeeds, so
    // no buffer is needed however long the value is.
    const bool exists =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

}  // namespace

// An empty id is refused because it would make an empty value name, which in the registry means
// the key's default value and belongs to no particular printer.
bool CFeature_WarningDisplaying::PrinterIdentifier(std::u16string& id) {
    if (m_manager == nullptr) return false;
    return GetPrinterId(m_manager->GetPrinterHandle(), &id) && !id.empty();
}

// Once the marker exists the registry decides, and the choice found there is also stored as the
// option. The marker's text is not examined here; that it can be read as a string is enough.
HRESULT CFeature_WarningDisplaying::GetOptionImpl(const char** option) {
    if (option == nullptr) return E_INVALIDARG;
    std::u16string id;
    if (!PrinterIdentifier(id)) return E_FAIL;

    CCurrentUserRegAccess choices(kPfDontShowAgainKey);
    std::u16string marker;
    if (choices.ReadString(id + kInitializedSuffix, marker)) {
        const char* choice = DontShowValueExists(id) ? "NotShow" : "Show";
        DWORD result = 0;
        // Calls CFeature's version by name. This class's own override would write the choice
        // straight back to the registry it was just read from.
        CFeature::SetOptionImpl(choice, &result);
        *option = choice;
        return S_OK;
    }
    // Never written by this feature: the message boxes' state is not ours to
    // report yet, so the description's default stands.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (SUCCEEDED(GetAttribute("DefaultOption", &type, &data, &size)) && data != nullptr) {
        *option = reinterpret_cast<const char*>(data);
    }
    return S_OK;
}

// The choice belongs to the user and the printer, not to a DEVMODE, so buffer and size are
// ignored.
HRESULT CFeature_WarningDisplaying::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD,
                                                             const char** option) {
    return GetOptionImpl(option);
}

// Registry values are written only when the printer's user key exists. Otherwise the option is
// still stored through CFeature, but the message boxes' state stays untouched.
HRESULT CFeature_WarningDisplaying::SetOptionImpl(const char* option, DWORD* result) {
    if (option == nullptr) return E_INVALIDARG;
    std::u16string id;
    if (!PrinterIdentifier(id)) return E_FAIL;

    std::u16string userKey;
    if (GetPrinterUserKeyPath(m_manager->GetPrinterHandle(), userKey) &&
        CCurrentUserRegAccess(userKey).KeyExists()) {
        CCurrentUserRegAccess choices(kPfDontShowAgainKey);
        // "Show" is expressed by the absence of the value, so it is deleted; any other option
        // creates it. GetOptionImpl tests only for presence and does not look at the text "no".
        if (std::strcmp(option, "Show") == 0) {
            choices.DeleteValue(id);
        } else {
            choices.WriteString(id, u"no");
        }
        const std::u16string markerName = id + kInitializedSuffix;
        std::u16string marker;
        // The marker is written after the choice, and only if it does not already read "On", which
        // spares a registry write on repeated calls.
        if (!choices.ReadString(markerName, marker) || marker != u"On") {
            choices.WriteString(markerName, u"On");
        }
    }
    return CFeature::SetOptionImpl(option, result);
}

HRESULT CFeature_WarningDisplaying::SetOptionsImpl(DEVMODEW*, DWORD, BOOL,
                                                   const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                   DWORD*, DWORD* result) {
    // Only the first pair is used. A null option in it is rejected by SetOptionImpl.
    if (pairs == nullptr || count == 0) return E_INVALIDARG;
    return SetOptionImpl(pairs[0].pszOption, result);
}

// ---- CFeature_FunctionSettings -------------------------------------------------------

const char* ComputeFunctionSettings(IDeviceModelMgr* manager) {
    // The order of the tests is the ranking: the first match is the answer and later ones are not
    // looked at. With punching and stapling both chosen, the result is "FS_Punch". The results are
    // string literals, so the caller may keep the pointer.
    const bool offset = CurrentIsSetOtherThan(manager, "OffsetStacking", "None");
    const bool punch = CurrentIsSetOtherThan(manager, "PunchHoleInMenu", "None");
    // The combination has to be tested before its parts, or offset alone would answer and the
    // punching would be lost.
    if (offset && punch) return "FS_Punch_Offset";
    if (offset) return "FS_Offset";
    if (punch) return "FS_Punch";
    if (CurrentIsSetOtherThan(manager, "StapleInMenu", "Off")) return "FS_Staple";
    // "FoldingType" has one value at a time, so the folding tests exclude one another; what
    // matters is that they come after stapling and before the interposer.
    if (CurrentIs(manager, "FoldingType", "BiFoldAndStapleMultiple")) return "FS_SaddleStaple";
    if (CurrentIsOneOf(manager, "FoldingType",
                       {"BiFoldSingleInside", "BiFoldSingleOutside", "BiFoldMutiple"})) {
        return "FS_BiFold";
    }
    if (CurrentIsOneOf(manager, "FoldingType", {"CTriFoldSingleInside", "CTriFoldSingleOutside"})) {
        return "FS_CFold";
    }
    if (CurrentIsOneOf(manager, "FoldingType", {"ZTriFoldSingleInside", "ZTriFoldSingleOutside"})) {
        return "FS_ZFold";
    }
    // A tray counts only while the sheet it feeds is switched on. With "FrontCoverTray" at
    // "Interposer" but "AddFrontCover" off, the front cover adds nothing to the result.
    const bool interposer = (CurrentIs(manager, "AddFrontCover", "On") &&
                             CurrentIs(manager, "FrontCoverTray", "Interposer")) ||
                            (CurrentIs(manager, "AddBackCover", "On") &&
                             CurrentIs(manager, "BackCoverTray", "Interposer")) ||
                            (CurrentIs(manager, "InsertSeparators", "True") &&
                             CurrentIs(manager, "SeparatorTray", "Interposer"));
    if (interposer) return "FS_Interposer";
    if (CurrentIsSetOtherThan(manager, "Stacker", "False")) return "FS_HCStacker";
    return "FS_Default";
}

// Computed on every call and never stored, so it follows the finishing options at once. With a
// null manager every test fails and the answer is "FS_Default".
HRESULT CFeature_FunctionSettings::GetOptionImpl(const char** option) {
    if (option == nullptr) return E_INVALIDARG;
    *option = ComputeFunctionSettings(m_manager);
    return S_OK;
}

// ---- CFeature_SpecifyZoomValue -------------------------------------------------------

bool CFeature_SpecifyZoomValue::IsComputed() {
    // An unreadable "ApplicationZoom" is not "Off".
    return CurrentIs(m_manager, "ApplicationZoom", "Off");
}

// Call only after IsComputed() has returned true: that proves m_manager is not null, which is not
// checked again here.
HRESULT CFeature_SpecifyZoomValue::ComputedAnswer(const char** option) {
    if (option == nullptr) return E_INVALIDARG;
    std::string paper, output;
    if (m_manager->GetOptionString("PaperSize", paper) != S_OK ||
        m_manager->GetOptionString("OutputPaperSize", output) != S_OK) {
        return E_FAIL;
    }
    // The text is kept in the member m_percent because the caller receives a pointer; the next
    // computed answer overwrites it. The largest value, 4294967295, takes ten digits and a
    // terminator.
    const DWORD percent = CPaperInfo::GetScalePercent(m_manager, paper, output);
    // The buffer holds every 32-bit value, so a percentage of five digits or
    // more is answered whole rather than cut.
    std::snprintf(m_percent, sizeof(m_percent), "%u", static_cast<unsigned>(percent));
    *option = m_percent;
    return S_OK;
}

HRESULT CFeature_SpecifyZoomValue::GetOptionImpl(const char** option) {
    if (IsComputed()) return ComputedAnswer(option);
    return CFeature_PlugIn::GetOptionImpl(option);
}

HRESULT CFeature_SpecifyZoomValue::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                            const char** option) {
    // The computed answer uses the manager's current paper sizes, not those in the DEVMODE passed
    // in.
    if (IsComputed()) return ComputedAnswer(option);
    return CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
}

// ---- CFeature_IndependentScaling -----------------------------------------------------

HRESULT CFeature_IndependentScaling::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                              const char** option) {
    if (option == nullptr) return E_INVALIDARG;
    const CPreConfigInfo preConfig(m_manager != nullptr ? m_manager->GetPrinterHandle() : nullptr);
    // When the pre-configuration does not show the feature, "Off" is answered whatever is stored,
    // so a setting the user cannot see has no effect through this getter.
    if (preConfig.IsShown(m_keyword)) {
        return CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
    }
    *option = "Off";
    return S_OK;
}

// Uses the DEVMODE getter with no buffer, so the visibility rule stands in one place.
HRESULT CFeature_IndependentScaling::GetOptionImpl(const char** option) {
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}

// ---- CFeature_MarginShiftPosition ----------------------------------------------------

HRESULT CFeature_MarginShiftPosition::GetOption(const char** option) {
    // A null pointer gives E_FAIL here, where the other getters that check for it return
    // E_INVALIDARG.
    if (option == nullptr) return E_FAIL;
    return GetOptionImpl(option);
}

HRESULT CFeature_MarginShiftPosition::SetOption(const char* option, DWORD* result) {
    return SetOptionImpl(option, result);
}

// ---- The accounting tool ---------------------------------------------------------------

bool IsAccountingToolInstalled() {
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and still
    // needs its own CoUninitialize. After a failure there must be none, hence the early return.
    if (FAILED(CoInitialize(nullptr))) return false;
    IUnknown* tool = nullptr;
    // Creating the object is the test: a tool that is registered but cannot be loaded counts as
    // not installed.
    const HRESULT hr = CoCreateInstance(kAccountingToolClsid, nullptr, CLSCTX_INPROC_SERVER,
                                        kAccountingToolIid, reinterpret_cast<LPVOID*>(&tool));
    const bool created = SUCCEEDED(hr) && tool != nullptr;
    // The object has to be released before CoUninitialize, which may unload the server that holds
    // its code.
    if (tool != nullptr) tool->Release();
    CoUninitialize();
    return created;
}

}  // namespace Zqpf
