// The manager's start-up, feature registry, settings loading and saving and
// the defaults applied after a load.  The option road is in
// device_model_mgr_options.cpp.
#include "framework/devicemodel/manager/device_model_mgr.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/output_bin_rules.h"
#include "framework/devicemodel/features/feature_described.h"
#include "framework/devicemodel/features/feature_factory.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/dme_table.h"
#include "framework/persistence/printer_user_registry.h"

namespace Zqpf {

bool IsCurrentOption(IFeatureSettings* settings, const std::string& feature, const char* option) {
    // Only S_OK counts as a read; another success code such as S_FALSE makes the answer false.
    // Unlike CurrentOptionOrEmpty, this lets an exception from the read pass to the caller.
    std::string current;
    return settings != nullptr && settings->GetOptionString(feature, current) == S_OK &&
           current == option;
}

std::string CurrentOptionOrEmpty(IFeatureSettings* settings, const std::string& feature, bool* ok) {
    std::string value;
    bool read = false;
    if (settings != nullptr) {
        // An std::invalid_argument from the read is turned into an ordinary "not read" answer;
        // exceptions of other types still reach the caller.
        try {
            read = settings->GetOptionString(feature, value) == S_OK;
        } catch (const std::invalid_argument&) {
            read = false;
        }
    }
    // A failed read may have left partial text behind, so it is dropped to keep the promise of an
    // empty result.
    if (!read) value.clear();
    if (ok != nullptr) *ok = read;
    return value;
}

LONG OptionIntOrZero(IFeatureSettings* settings, const std::string& feature) {
    LONG value = 0;
    // A stored 0 and a failed read give the same answer, so a caller that must tell them apart has
    // to call GetOptionInt itself.
    if (settings == nullptr || settings->GetOptionInt(feature, &value) != S_OK) return 0;
    return value;
}

namespace {

struct StoreDependentRow {
    const char* feature;
    // Handed to the plug-in model's QueryStore on an upgrade load; a kLoadStoreDefaults load
    // resets the rows without looking at it.
    LONG storageKind;
};

// Reset after loads of type 7 and 8, in this order.
constexpr StoreDependentRow kStoreDependentFeatures[] = {
    {"AccountingSystem", 1},     {"wmLogfont", 5},       {"FormFolder", 5},
    {"RegionalPaperSetting", 7}, {"SwitchPaperSize", 7},
};

// Reset after loads of type 1, 2 and 3, or when the caller asks for it.
constexpr const char* kPaperFeatures[] = {"SPPaperSize", "SPPaperSize2nd", "wmPreviewPaperSize",
                                          "Units"};

}  // namespace

// The holder owns the table, and its copy operations are deleted so that the table is released by
// one holder only.
DmeTableHolder::~DmeTableHolder() { FreeDmeTable(&table); }

CDeviceModelMgr::CDeviceModelMgr() = default;

CDeviceModelMgr::~CDeviceModelMgr() {
    // Features borrow the models, so they go first; the container (a member
    // declared before them) is destroyed last.
    m_registry.Clear();
    // The registry had to be emptied first: its keys view the keyword texts inside these objects
    // and its values are bare pointers to them.
    m_features.clear();
    m_cstHandler.reset();
    m_qsbInfo.reset();
    m_dmeTable.reset();
}

// The setters only store borrowed pointers. The models receive the helpers and DEVMODE parts at
// the next Initialize or Reinitialize, so a change made here does not reach them before that.
void CDeviceModelMgr::SetCoreHelperPS(IPrintCoreHelperPS* helper) { m_helperPS = helper; }
void CDeviceModelMgr::SetCoreHelperUni(IPrintCoreHelperUni* helper) { m_helperUni = helper; }
void CDeviceModelMgr::SetDescription(CDeviceDescription_PlugIn* description) {
    m_description = description;
}
void CDeviceModelMgr::SetPublicModelSource(DEVMODEW* devmode) { m_publicDevmode = devmode; }
void CDeviceModelMgr::SetDevmode(BYTE* privateBlock) { m_privateDevmode = privateBlock; }

void CDeviceModelMgr::SetPrinterHandle(HANDLE printer) {
    if (printer != m_printer) m_printer = printer;
}

// The returned object stays owned by m_features; null means that the keyword has no feature
// object.
CFeature* CDeviceModelMgr::FindFeature(const char* keyword) const {
    if (keyword == nullptr) return nullptr;
    return m_registry.Find(std::string_view(keyword));
}

// Takes ownership. A feature without a keyword, or with one already registered, is destroyed on
// return, so callers must not keep a pointer to what they passed in. The argument itself must not
// be null.
void CDeviceModelMgr::Register(std::unique_ptr<CFeature> feature) {
    const char* keyword = feature->GetKeyword();
    if (keyword == nullptr) return;
    if (!m_registry.Insert(std::string_view(keyword), feature.get())) return;
    // The registry's key and pointer stay valid when this vector grows, because growth moves the
    // unique_ptrs and not the features they own.
    m_features.push_back(std::move(feature));
}

// Refreshes the pointers inside the existing models without replacing the models, so features that
// borrow them stay valid. A null helper is skipped and the model keeps the one it has, while the
// two DEVMODE pointers are handed over even when null. The description is not handed over here.
void CDeviceModelMgr::Rebind() {
    if (m_helperPS != nullptr) m_container.RebindPpd(m_helperPS);
    if (m_helperUni != nullptr) m_container.RebindGpd(m_helperUni);
    m_container.RebindPublic(m_publicDevmode);
    m_container.RebindDevmode(m_privateDevmode);
}

HRESULT CDeviceModelMgr::Initialize(BYTE mode) {
    // Cleared first, so that every failing return leaves the manager marked as not initialised.
    m_initialized = 0;
    m_initMode = mode;
    // Features made before (even when none of them is listed) borrow the
    // models and their texts: binding anew would delete what they point to.
    if (WasInitializedBefore()) {
        Rebind();
        m_initialized = 1;
        return S_OK;
    }
    m_container.ClearModels();
    if (m_publicDevmode != nullptr) m_container.BindPublic(m_publicDevmode);
    if (m_helperPS != nullptr) {
        m_container.BindPpd(m_helperPS);
        // The process-wide flag of the hosting core driver.
        SetCoreDriverKind(kCoreDriverPostScript);
    }
    // When both helpers are set this branch runs second, so the process-wide kind ends up as
    // kCoreDriverUnidrv.
    if (m_helperUni != nullptr) {
        m_container.BindGpd(m_helperUni);
        SetCoreDriverKind(kCoreDriverUnidrv);
    }
    if (m_description != nullptr) {
        m_container.BindPlugIn(m_description, m_privateDevmode, m_printer);
    }
    // Runs after the models are bound, since the callback reads global attributes through this
    // manager.
    CDriverCustomizeInfo customize(
        [this](const char* keyword, std::string& text) {
            return GetGlobalAttributeString(keyword, text);
        },
        m_printer);
    m_customizedDriver = customize.IsCustomized() ? 1 : 0;

    // CreateFeatures fails only before it has recorded a keyword or a feature.
    // WasInitializedBefore therefore stays false after a failure, and a later Initialize binds
    // everything from the start again.
    if (!CreateFeatures()) return E_FAIL;
    if (!m_qsbInfo) m_qsbInfo = std::make_unique<CQsbInfo>(this);
    if (!m_dmeTable) {
        const std::u16string path = GetDependentFilePath(m_printer, u".cfg");
        m_dmeTable = std::make_unique<DmeTableHolder>();
        // If the load yields no table, the holder stays with a null pointer, which
        // IsDevmodeEmulationOn reads as emulation being off.
        m_dmeTable->table = DmeTable::Load(path.c_str(), 1);
    }
    m_initialized = 1;
    return S_OK;
}

HRESULT CDeviceModelMgr::Reinitialize(BYTE mode) {
    m_initialized = 0;
    m_initMode = mode;
    // There is nothing to rebind before a first successful Initialize. The manager then stays
    // uninitialised, though the new mode has already been stored.
    if (!WasInitializedBefore()) return E_FAIL;
    Rebind();
    m_initialized = 1;
    return S_OK;
}

// The order of creation decides who owns a keyword, because the first object registered wins:
// plug-in description entries, then core driver keywords, then public DEVMODE keywords, then the
// three built-in features. The same order is later walked by the resets after a load.
bool CDeviceModelMgr::CreateFeatures() {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    CDeviceModel* core = Model(kModelCore);
    if (plugIn == nullptr || core == nullptr) return false;
    std::vector<DxdEntryRef> entries;
    if (plugIn->EnumFeatureNodes(entries) != S_OK) return false;
    const char* const* coreKeywords = nullptr;
    DWORD coreCount = 0;
    if (core->EnumFeatures(&coreKeywords, &coreCount) != S_OK) return false;
    // A missing list is treated as an empty one, so the loops below never index a null array.
    if (coreKeywords == nullptr) coreCount = 0;

    std::vector<std::string> mapped;
    ReadKeywordMaps(entries, coreKeywords, coreCount, mapped);
    CollectGpdPpdFeatures(coreKeywords, coreCount, mapped);
    CreatePlugInFeatures(entries);
    CreateGpdPpdFeatures();
    AddPublicFeatures();
    Register(std::make_unique<CFeature_OSType>(this, &m_container));
    Register(std::make_unique<CFeature_CPUType>(this, &m_container));
    Register(std::make_unique<CFeature_PluginType>(this, &m_container));
    return true;
}

// Drops the entries that do not apply to this printer and collects the core keywords that the
// remaining ones stand for. If an entry's map names "Duplex" and the core driver lists "Duplex",
// the entry is kept and "Duplex" goes into `mapped`; if the core driver does not list it, the
// entry is dropped. An entry without a map is kept.
void CDeviceModelMgr::ReadKeywordMaps(std::vector<DxdEntryRef>& entries,
                                      const char* const* coreKeywords, DWORD coreCount,
                                      std::vector<std::string>& mapped) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    const char* mapKeyword = m_container.IsUnidrv() ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
    std::vector<DxdEntryRef> kept;
    for (const DxdEntryRef& entry : entries) {
        // Without a description no entry has a keyword, so all of them are dropped and the list
        // comes back empty.
        const char* keyword = m_description != nullptr ? m_description->GetValue(entry) : nullptr;
        if (keyword == nullptr) continue;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        std::string target;
        if (plugIn->GetFeatureAttributeOfNode(entry, mapKeyword, &type, &data, &size) == S_OK) {
            target = AttributeText(data, size);
        }
        if (!target.empty()) {
            bool found = false;
            for (DWORD i = 0; i < coreCount && !found; ++i) {
                found = coreKeywords[i] != nullptr && target == coreKeywords[i];
            }
            // Tied to a core feature this printer does not have: the feature
            // does not exist here.
            if (!found) continue;
            // CollectGpdPpdFeatures leaves out the keywords gathered here, so that one setting
            // does not get both a plug-in feature and a core feature.
            mapped.push_back(target);
        }
        // Stores the pointer and not a copy, so the text returned by the description must live as
        // long as this list is used.
        m_featureKeywords.push_back(keyword);
        kept.push_back(entry);
    }
    entries = std::move(kept);
}

void CDeviceModelMgr::CollectGpdPpdFeatures(const char* const* coreKeywords, DWORD coreCount,
                                            const std::vector<std::string>& mapped) {
    // The index at which the core driver's keywords begin in m_featureKeywords: with 12 plug-in
    // keywords kept, m_coreStart is 12 and the first core keyword lands at index 12.
    m_coreStart = static_cast<LONG>(m_featureKeywords.size());
    // m_featureKeywords points into these strings once the loop at the end has run, so they may be
    // cleared only while it holds no core keywords yet. Initialize ensures this by coming here
    // only when that list was empty.
    m_keptCoreKeywords.clear();
    for (DWORD i = 0; i < coreCount; ++i) {
        const char* keyword = coreKeywords[i];
        if (keyword == nullptr || keyword[0] == '%' || std::strcmp(keyword, "RESDLL") == 0) {
            continue;
        }
        bool isMapped = false;
        for (const std::string& target : mapped) isMapped = isMapped || target == keyword;
        if (!isMapped) m_keptCoreKeywords.emplace_back(keyword);
    }
    // The pointers are taken from the strings in the list and not from `coreKeywords`. A std::list
    // does not move its elements, so each c_str() stays valid while the list is left unchanged.
    for (const std::string& keyword : m_keptCoreKeywords) {
        m_featureKeywords.push_back(keyword.c_str());
    }
}

void CDeviceModelMgr::CreatePlugInFeatures(const std::vector<DxdEntryRef>& entries) {
    for (const DxdEntryRef& entry : entries) {
        // m_description needs no check here: ReadKeywordMaps leaves no entries when it is null.
        const char* keyword = m_description->GetValue(entry);
        if (keyword == nullptr || FindFeature(keyword) != nullptr) continue;
        Register(CreatePlugInFeature(this, &m_container, keyword, entry));
    }
}

void CDeviceModelMgr::CreateGpdPpdFeatures() {
    for (const std::string& keyword : m_keptCoreKeywords) {
        // A plug-in entry may bear the same keyword as a core feature without having a map; its
        // object is already registered and stands for both.
        if (FindFeature(keyword.c_str()) != nullptr) continue;
        Register(
            std::make_unique<CFeature_GpdPpd>(this, &m_container, keyword.c_str(), kModelCore, 0));
    }
}

// The public model is optional. When it is absent or cannot list its keywords, feature creation
// still succeeds, just without these objects.
void CDeviceModelMgr::AddPublicFeatures() {
    CDeviceModel* pub = Model(kModelPublic);
    if (pub == nullptr) return;
    const char* const* keywords = nullptr;
    DWORD count = 0;
    if (pub->EnumFeatures(&keywords, &count) != S_OK || keywords == nullptr) return;
    for (DWORD i = 0; i < count; ++i) {
        if (keywords[i] == nullptr || FindFeature(keywords[i]) != nullptr) continue;
        Register(std::make_unique<CFeature>(this, &m_container, keywords[i], kModelPublic, 0));
    }
}

// ---- Settings ---------------------------------------------------------------------

HRESULT CDeviceModelMgr::SaveSettings(HANDLE printer, LONG sourceType) {
    // A named set is written by the public and core models under the name held in the
    // "SettingName" option. Their results are not looked at; the returned value reflects the
    // plug-in model alone.
    if (sourceType == kLoadNamedSet) {
        std::u16string name;
        if (GetOptionW("SettingName", name) == S_OK) {
            if (CDeviceModel* pub = Model(kModelPublic)) pub->SaveNamedSettings(printer, name);
            if (CDeviceModel* core = Model(kModelCore)) core->SaveNamedSettings(printer, name);
        }
    }
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->SaveSettings(printer, sourceType) ? S_OK : E_FAIL;
}

// The order matters: the models read their stores first, a named set's public values are then
// copied to the features, and the defaults come last so that stored values cannot overwrite them.
// The models' results are not checked, so S_OK does not show that anything was stored.
HRESULT CDeviceModelMgr::LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                                      bool paperDefaults) {
    if (sourceType == kLoadNamedSet) {
        std::u16string name;
        if (GetOptionW("SettingName", name) == S_OK) {
            if (CDeviceModel* pub = Model(kModelPublic)) pub->LoadNamedSettings(printer, name);
            if (CDeviceModel* core = Model(kModelCore)) core->LoadNamedSettings(printer, name);
        }
    }
    if (CDeviceModel* plugIn = Model(kModelPlugIn)) plugIn->LoadSettings(printer, sourceType);
    if (sourceType == kLoadNamedSet) {
        // The public DEVMODE's settings of a named set reach the public
        // model only; where a feature of the description stands for one
        // of them (the orientation and duplex the core driver holds), it
        // takes the stored value too, or the set would not load them.
        std::u16string name;
        // The name is read again because the plug-in model has loaded its own settings since the
        // first read.
        if (GetOptionW("SettingName", name) == S_OK && !name.empty() && printer != nullptr) {
            const std::u16string key = MakeFavoriteKeyName(name);
            for (const char* keyword : kPublicDevmodeFeatures) {
                if (FindFeature(keyword) == nullptr) continue;
                std::u16string stored;
                // A value that is not in the store leaves the feature's current option alone.
                if (!ReadPrinterUserString(printer, key, Utf8ToWide(keyword), stored)) continue;
                const std::string option = WideToUtf8(stored);
                std::string current;
                // An option that already matches is not set again, which avoids a needless write
                // through the option operations.
                if (GetOptionString(keyword, current) == S_OK && current == option) continue;
                SetOptionString(keyword, option);
            }
        }
    }
    ApplyDefaultsAfterLoad(sourceType, paperDefaults);
    // The flag is only ever raised here; passing false leaves an earlier loaded state as it was.
    if (markLoaded) m_settingsLoaded = 1;
    SetLastLoadSource(sourceType);
    return S_OK;
}

// The general resets run for every driver, the flag-based ones only for a customised driver. For
// such a driver, type 7 or 8 considers every feature, while type 4 considers only those marked
// TEMPORARY.
void CDeviceModelMgr::ApplyDefaultsAfterLoad(LONG sourceType, bool paperDefaults) {
    ResetAfterLoad(sourceType, paperDefaults);
    if (!IsCustomizedDriver()) return;
    if (sourceType == kLoadStoreDefaults || sourceType == kLoadUpgrade) {
        ResetDefaultOptionFeatures();
    } else {
        ResetTemporaryFeatures();
    }
}

void CDeviceModelMgr::ResetAfterLoad(LONG sourceType, bool paperDefaults) {
    if (sourceType == kLoadStoreDefaults) {
        for (const StoreDependentRow& row : kStoreDependentFeatures) ResetToDefault(row.feature);
        return;
    }
    if (sourceType == kLoadUpgrade) {
        CDeviceModel* plugIn = Model(kModelPlugIn);
        for (const StoreDependentRow& row : kStoreDependentFeatures) {
            // Without a plug-in model the state is taken as 3, so the row is reset as well.
            const LONG state =
                plugIn != nullptr ? plugIn->QueryStore(row.storageKind, row.feature) : 3;
            if (state == 0 || state == 3) ResetToDefault(row.feature);
        }
        // Types 7 and 8 return before the paper step, so `paperDefaults` has no effect on them.
        return;
    }
    // Type 5 with `paperDefaults` false resets nothing here; with it true, the four paper features
    // are reset. Types 1, 2 and 3 reset them either way.
    if (paperDefaults || sourceType == 1 || sourceType == 2 || sourceType == 3) {
        for (const char* feature : kPaperFeatures) ResetToDefault(feature);
    }
}

void CDeviceModelMgr::ResetDefaultOptionFeatures() {
    // Walking by index with the size read afresh stays valid even if a reset were to add a feature
    // to the vector, where an iterator might not.
    for (size_t i = 0; i < m_features.size(); ++i) {
        ResetIfDefaultOptionFlag(m_features[i]->GetKeyword());
    }
}

void CDeviceModelMgr::ResetTemporaryFeatures() {
    for (size_t i = 0; i < m_features.size(); ++i) {
        // The keyword cannot be null, since Register refuses features without one.
        const std::string keyword = m_features[i]->GetKeyword();
        std::vector<std::string> values;
        // Only the first value of the attribute is compared, and the match is exact, case
        // included.
        if (GetFeatureDDAttribute(keyword, "*OEMDataType:", values) == S_OK && !values.empty() &&
            values.front() == "TEMPORARY") {
            ResetIfDefaultOptionFlag(keyword);
        }
    }
}

// True means that the feature carries the flag and a reset was tried, not that the option has
// changed: ResetToDefault reports nothing back.
bool CDeviceModelMgr::ResetIfDefaultOptionFlag(const std::string& feature) {
    CCustomizeInfo info(this);
    if (!info.IsDefaultOptionFlag(feature)) return false;
    ResetToDefault(feature);
    return true;
}

// Does nothing when the feature has no object or no "DefaultOption" attribute, which is why the
// fixed reset tables may name features that a given printer lacks.
void CDeviceModelMgr::ResetToDefault(const std::string& feature) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (object->GetAttribute("DefaultOption", &type, &data, &size) != S_OK) return;
    // A record default (a font, a summary) is bytes, not text: as text it
    // would stop at its first zero byte and leave the old record in place.
    if (type == kADT_BINARY) {
        SetOptionBinary(feature, data, size);
        return;
    }
    SetOptionString(feature, AttributeText(data, size));
}

// ---- Printing and the constraint handler ------------------------------------------

bool CDeviceModelMgr::PrepareForPrinting() {
    // Being type 4, this load also resets the flagged temporary features of a customised driver,
    // before the constraints are resolved against the settings. It leaves the loaded flag as it
    // was.
    LoadSettings(m_printer, kLoadBeforePrinting, false, false);
    // A subclass can override this to stop here. The false result then means that nothing was
    // resolved or applied, though the settings have been loaded.
    if (IsStartupResolutionSkipped() != 0) return false;
    CFinalSolutionsInfo finalSolutions;
    if (!ResolveAllConstraints(&finalSolutions)) return false;
    return ApplyFinalSolutions(finalSolutions);
}

bool CDeviceModelMgr::MakeCstHandler() {
    // A handler taken over through AdoptCstHandler counts too and is not replaced.
    if (m_cstHandler != nullptr) return true;
    // The description singleton throws when the description files cannot be
    // read or parsed; that only means no handler can be made.
    try {
        // The handler works on the process-wide description for the printer handle, not on
        // m_description, so it does not depend on SetDescription.
        CDeviceDescription_PlugIn* description =
            CDXDSingleton::GetInstance().GetDescription(m_printer);
        if (description == nullptr) return false;
        m_cstHandler = std::make_unique<CCstHandler>(description, this);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool CDeviceModelMgr::EnsureCstHandler() {
    if (!MakeCstHandler()) return false;
    // Refreshes on every call and not only when the handler is new, so callers use this after
    // changing options to get current states.
    m_cstHandler->RefreshFeatureStates();
    return true;
}

bool CDeviceModelMgr::IsFeatureSelectable(const char* feature) {
    // A handler made here is refreshed once as part of that; an existing one answers from its last
    // refresh.
    if (m_cstHandler == nullptr && !EnsureCstHandler()) return true;
    return m_cstHandler->GetFeatureState(feature != nullptr ? feature : "") < kCstActionDimout;
}

// False means that there is no handler or that the output-tray pass refused, and
// PrepareForPrinting then applies nothing.
bool CDeviceModelMgr::ResolveAllConstraints(CFinalSolutionsInfo* finalSolutions) {
    if (!MakeCstHandler()) return false;
    // The output-tray pass: the decorator proposes the "OutputBin" that fits
    // the finishing settings; one proposal is applied, more than one refuses
    // the start of printing.
    if (!RunOutputBinPass(m_cstHandler.get(), this)) return false;
    // The start-of-printing pass.  Its result is not the answer: a refusal
    // by the ordinary rules leaves the record empty, while a refusal by the
    // forced rules leaves what the pass had gathered, and the caller applies
    // whatever the record holds.
    m_cstHandler->CheckAndSolve(nullptr, 0, "Printing", "START", finalSolutions);
    return true;
}

bool CDeviceModelMgr::ApplyFinalSolutions(const CFinalSolutionsInfo& finalSolutions) {
    // The result of each set is ignored, so one entry that is refused does not stop those after
    // it.
    for (const CFeatureOptionEntry& entry : finalSolutions.GetList()) {
        SetOptionString(entry.feature, entry.option);
    }
    return true;
}

void CDeviceModelMgr::SetDmeValues(WORD paperSize, LONG paperSizeField) {
    m_emulatedPaperSize = paperSize;
    m_emulatedPaperSizeField = paperSizeField;
}

// Either pointer may be null, for a caller that needs only the returned field number.
LONG CDeviceModelMgr::GetDmeValues(WORD* paperSize, LONG* paperSizeField) {
    if (paperSize != nullptr) *paperSize = m_emulatedPaperSize;
    if (paperSizeField != nullptr) *paperSizeField = m_emulatedPaperSizeField;
    return m_emulatedPaperSizeField;
}

bool CDeviceModelMgr::IsDevmodeEmulationOn() {
    std::string option;
    // The result is not checked because only an explicit "Off" matters; if the text stays empty,
    // the table decides.
    GetOptionString("DevmodeEmulation", option);
    if (option == "Off") return false;
    if (!m_dmeTable || m_dmeTable->table == nullptr) return false;
    // Only the low byte counts: a formdbMode of 0x0101 masks to 1 and turns emulation on, while
    // 0x0100 masks to 0 and leaves it off.
    return (m_dmeTable->table->formdbMode & 0xFF) == 1;
}

// ---- Numbered-item operations: answered by the subclass that keeps items --------

HRESULT CDeviceModelMgr::SetItemInt(DEVMODEW*, DWORD, WORD, LONG) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetItemInt(DEVMODEW*, DWORD, WORD, LONG*) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetItemTextA(DEVMODEW*, DWORD, WORD, const char*, DWORD) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetItemTextWPointer(DEVMODEW*, DWORD, WORD, const WCHAR**) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::GetItemTextA(DEVMODEW*, DWORD, WORD, char*, DWORD*) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetItemFontW(WORD, LOGFONTW) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetItemFontA(WORD, LOGFONTA) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetItemFontW(WORD, LOGFONTW*) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetItemFontA(WORD, LOGFONTA*) { return E_FAIL; }
// With no items to report, this and the next two leave the caller's list, kind and values
// untouched.
void CDeviceModelMgr::GetItemIds(std::vector<WORD>&) {}
DWORD CDeviceModelMgr::GetItemValueSize(WORD, LONG*) { return 0; }
bool CDeviceModelMgr::GetItemValueList(WORD, std::vector<LONG>&) { return false; }

// Leaves this manager without a handler, so MakeCstHandler builds a new one if it is needed again.
std::unique_ptr<ICstHandler> CDeviceModelMgr::ReleaseCstHandler() {
    return std::move(m_cstHandler);
}

// A handler already held is destroyed. Adopting null is the same as having none, and the next use
// makes one.
void CDeviceModelMgr::AdoptCstHandler(std::unique_ptr<ICstHandler> handler) {
    m_cstHandler = std::move(handler);
}

}  // namespace Zqpf
