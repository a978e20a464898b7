/*
 * Keeps one list for each pair of catalogues in a lock-guarded map and passes every question or
 * change on to the predefined or the user catalogue. GetInstance finds the catalogues first and
 * then looks up or builds the list over them, and remembers it as the latest. Selecting resets the
 * edit settings and then lets a catalogue copy its values in, so the data manager carries the
 * current watermark and the list itself stores none. Both deletions end by selecting the empty
 * name.
 */
#include "ui/watermark/watermark_list.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

namespace {

// A function-local static is built on first use, so the lock is ready even when another file's
// static initialiser asks for a list.
std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}
// The map owns the lists. `latest` only points at one of them, so it must be nulled whenever the
// map is cleared.
struct ListInstances {
    std::map<std::pair<CWaterMarkPreDef*, CWaterMarkUserDef*>, std::unique_ptr<CWaterMarkList>>
        byCatalogues;
    CWaterMarkList* latest = nullptr;
};
// Does no locking itself: callers hold InstanceLock for as long as they use the result.
ListInstances& Instances() {
    // Destroyed with the process's other statics.
    static ListInstances instances;
    return instances;
}

// The edit dialog's "Defaults" command.  A data manager without a
// constraint engine (the settings-exchange session's) still gets its
// defaults: the option is written as it stands instead of being dropped.
class CResetWatermarkDisplay : public CUICmd_Default {
  public:
    CResetWatermarkDisplay(IDataMgr* data, const std::string& display)
        : CUICmd_Default(data, 1, display) {}
    // The flag can only be turned off here: true without a constraint handler becomes false, while
    // false stays false.
    void ResetOptionFeature(const std::string& feature, bool withConstraints) override {
        CUICmd_Default::ResetOptionFeature(feature,
                                           withConstraints && m_data->GetCstHandler() != nullptr);
    }
};

}  // namespace

CWaterMarkList::CWaterMarkList(CWaterMarkPreDef* predefined, CWaterMarkUserDef* user)
    : m_predefined(predefined), m_user(user) {}

CWaterMarkList* CWaterMarkList::GetInstance(IDataMgr* dataMgr) {
    if (dataMgr == nullptr) {
        std::lock_guard<std::mutex> lock(InstanceLock());
        return Instances().latest;
    }
    // The model's catalogues, found (or built) before the list's lock.
    CWaterMarkPreDef* predefined = CWaterMarkPreDef::GetInstance(dataMgr);
    CWaterMarkUserDef* user = CWaterMarkUserDef::GetInstance(dataMgr);
    // Returns before the map is touched, so a missing catalogue leaves neither an empty slot nor a
    // changed `latest`.
    if (predefined == nullptr || user == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(InstanceLock());
    ListInstances& instances = Instances();
    // For a new pair the lookup inserts an empty slot, which the next line fills. Data managers
    // that yield the same two catalogues share one list.
    std::unique_ptr<CWaterMarkList>& slot = instances.byCatalogues[{predefined, user}];
    if (!slot) slot = std::make_unique<CWaterMarkList>(predefined, user);
    instances.latest = slot.get();
    return slot.get();
}

void CWaterMarkList::ResetInstanceForTests() {
    {
        // The lists borrow the catalogues, so they go first. The scope ends before the catalogues
        // are destroyed, which keeps catalogue calls outside this lock, as in GetInstance.
        std::lock_guard<std::mutex> lock(InstanceLock());
        Instances().byCatalogues.clear();
        Instances().latest = nullptr;
    }
    CWaterMarkPreDef::DestroyInstanceForTests();
    CWaterMarkUserDef::DestroyInstanceForTests();
}

bool CWaterMarkList::IsPredefined(const std::u16string& name) {
    return m_predefined->Contains(name);
}

bool CWaterMarkList::IsUserDefined(const std::u16string& name) { return m_user->Contains(name); }

bool CWaterMarkList::Contains(const std::u16string& name) {
    return IsUserDefined(name) || IsPredefined(name);
}

bool CWaterMarkList::NamesUserWatermark(IDataMgr* dataMgr) {
    std::u16string name;
    // A name that cannot be read counts as no user watermark, so IsModified then gives false and
    // Sync fails.
    return dataMgr != nullptr && dataMgr->GetOptionW("wmName", name) == S_OK && IsUserDefined(name);
}

bool CWaterMarkList::IsModified(IDataMgr* dataMgr) {
    return NamesUserWatermark(dataMgr) && m_user->IsModified(dataMgr);
}

HRESULT CWaterMarkList::Sync(IDataMgr* dataMgr, bool reload) {
    if (!NamesUserWatermark(dataMgr)) return E_FAIL;
    return m_user->Sync(dataMgr, reload);
}

HRESULT CWaterMarkList::Select(IDataMgr* dataMgr, const std::u16string& name) {
    if (dataMgr == nullptr) return E_FAIL;
    // Runs before the name is looked up, so values of the previous selection do not mix with the
    // new ones.
    ResetToDefaults(dataMgr);
    if (name.empty()) return S_OK;
    // Any failure here, not just an unknown name, passes the name on to the user catalogue.
    if (SUCCEEDED(m_predefined->Apply(dataMgr, name))) return S_OK;
    return SUCCEEDED(m_user->Apply(dataMgr, name)) ? S_OK : E_FAIL;
}

HRESULT CWaterMarkList::Delete(IDataMgr* dataMgr, const std::u16string& name) {
    if (name.empty() || !IsUserDefined(name)) return E_FAIL;
    // The stored watermark goes first: if that fails, the current selection stays untouched. The
    // result of Select is ignored, so a null data manager still allows the deletion.
    if (FAILED(m_user->Delete(name))) return E_FAIL;
    Select(dataMgr, std::u16string());
    return S_OK;
}

HRESULT CWaterMarkList::DeleteAll(IDataMgr* dataMgr) {
    if (FAILED(m_user->DeleteAll())) return E_FAIL;
    Select(dataMgr, std::u16string());
    return S_OK;
}

HRESULT CWaterMarkList::Add(IDataMgr* dataMgr, const std::u16string& name) {
    // Select tries the predefined catalogue first, so a user watermark under a predefined name
    // would be hidden by it.
    if (name.empty() || IsPredefined(name)) return E_FAIL;
    return m_user->Save(dataMgr, name);
}

DWORD CWaterMarkList::GetMaxCount(IDataMgr* dataMgr) {
    return m_predefined->GetMaxCount() + m_user->GetMaxCount(dataMgr);
}

DWORD CWaterMarkList::GetUserMaxCount(IDataMgr* dataMgr) { return m_user->GetMaxCount(dataMgr); }

DWORD CWaterMarkList::GetCount() { return m_predefined->GetCount() + m_user->GetCount(); }

HRESULT CWaterMarkList::GetNames(std::vector<std::u16string>& names) {
    names.clear();
    if (FAILED(m_user->EnumNames(names))) return E_FAIL;
    const std::vector<std::u16string>& predefined = m_predefined->GetNames();
    // Inserting at the front puts the predefined names first: user names {X, Y} and predefined {A,
    // B} give {A, B, X, Y}.
    names.insert(names.begin(), predefined.begin(), predefined.end());
    return S_OK;
}

void CWaterMarkList::ResetToDefaults(IDataMgr* dataMgr) {
    if (dataMgr == nullptr) return;
    // Watermarks are document settings: the document sheet's reset.
    static const std::string display = kEditWatermarkDisplay;
    CResetWatermarkDisplay(dataMgr, display).Execute();
}

void InitWatermarkPreviewSettings(IDataMgr* dataMgr) {
    if (dataMgr == nullptr) return;
    std::vector<std::string> defaults;
    // Takes the first default listed. Without one, the preview keeps the colour mode it has.
    if (dataMgr->GetFeatureDDAttribute("wmPreviewInColor", "DefaultOption", defaults) == S_OK &&
        !defaults.empty()) {
        dataMgr->SetOptionString("wmPreviewInColor", defaults.front());
    }
    // Each copy depends on its own read, so a missing paper size does not stop the orientation
    // from being copied.
    std::string option;
    if (dataMgr->GetOptionString("PaperSize", option) == S_OK)
        dataMgr->SetOptionString("wmPreviewPaperSize", option);
    if (dataMgr->GetOptionString("Orientation", option) == S_OK)
        dataMgr->SetOptionString("wmPreviewOrientation", option);
}

}  // namespace Zqpf
