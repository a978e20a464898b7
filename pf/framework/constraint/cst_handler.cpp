#include "framework/constraint/cst_handler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_action.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_macro.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

// ---- ICstHandler ---------------------------------------------------------------

std::unique_ptr<CConstraintAction> ICstHandler::CreateAction(const std::string& feature,
                                                             const std::string& option,
                                                             CWhyCstInfo* why) {
    // Without a record the level is still needed: a local one stands in.
    CWhyCstInfo local;
    CWhyCstInfo* record = why != nullptr ? why : &local;
    CheckAndReset(nullptr, 0, feature, option, record);
    return CConstraintAction::Create(record->GetLevel());
}

std::vector<CFeatureOptionEntry> ICstHandler::GetFeatureStateCauses(const std::string&, LONG) {
    return {};
}

// ---- The refresh's record -------------------------------------------------------

// A group's states are a function of the option reads it makes (the rule
// texts and the description never change), so a group whose reads all
// answer as before contributes the same again.  Groups that made any other
// read are evaluated on every refresh.
struct CCstRefreshState {
    // A state as a group adds it, its feature numbered.
    struct Added {
        uint32_t feature;
        LONG action;
        bool operator==(const Added&) const = default;
    };

    bool valid = false;
    // One entry per distinct read (kind and feature), as it answered when
    // the groups depending on it were last evaluated.
    std::vector<CCstReadLog::Read> reads;
    // Feature slot (of the engine view) -> the read of each kind, kNoRead
    // where none was made.
    static constexpr uint32_t kNoRead = UINT32_MAX;
    std::vector<std::array<uint32_t, 4>> readIds;
    // The reads in feature order, which visits the device model's features
    // in its own order rather than jumping between them.
    std::vector<uint32_t> rereadOrder;
    // Read -> the groups whose last evaluation made it, and back.
    std::vector<std::vector<uint32_t>> dependents;
    std::vector<std::vector<uint32_t>> groupReads;
    // Which evaluation last linked a read to its group (no link twice).
    std::vector<uint64_t> stamp;
    uint64_t evaluations = 0;
    // Group -> the states it added, in order, as CollectFeatures adds them.
    std::vector<std::vector<Added>> added;
    std::vector<char> otherReads;
    // The reads of the group being evaluated.
    CCstReadLog log;
    // The folded states the feature states were last built from.
    std::vector<Added> folded;

    // Empties the record for a refresh that evaluates all `groups` groups,
    // keeping the room its lists took: a full refresh then fills them again
    // without giving back and asking for memory list by list.  Lists of
    // reads past the ones known are kept as spare room.
    void StartAfresh(size_t groups) {
        valid = false;
        reads.clear();
        for (std::array<uint32_t, 4>& ids : readIds) ids.fill(kNoRead);
        rereadOrder.clear();
        for (std::vector<uint32_t>& list : dependents) list.clear();
        groupReads.resize(groups);
        for (std::vector<uint32_t>& list : groupReads) list.clear();
        added.resize(groups);
        for (std::vector<Added>& list : added) list.clear();
        otherReads.assign(groups, 0);
        folded.clear();
    }
    // The lists of a read just numbered `id`, spare ones reused.
    void AddReadLists(uint32_t id) {
        if (dependents.size() > id) {
            dependents[id].clear();
            stamp[id] = 0;
        } else {
            dependents.emplace_back();
            stamp.push_back(0);
        }
    }

    // The read of `kind` on the feature in `slot`, numbered when new.
    uint32_t& ReadId(uint32_t slot, CCstReadLog::Kind kind) {
        if (readIds.size() <= slot) {
            std::array<uint32_t, 4> none;
            none.fill(kNoRead);
            readIds.resize(slot + 1, none);
        }
        return readIds[slot][kind];
    }
};

namespace {

// The groups of a refresh read the device model and write nothing: while
// they are evaluated, the engine view asks the manager once per feature.
class SteadyModel {
  public:
    explicit SteadyModel(CCstDMM& view) : m_view(view) { m_view.SetSteadyModel(true); }
    ~SteadyModel() { m_view.SetSteadyModel(false); }
    SteadyModel(const SteadyModel&) = delete;
    SteadyModel& operator=(const SteadyModel&) = delete;

  private:
    CCstDMM& m_view;
};

// Keeps every state a group adds, in order, instead of folding them, each
// feature by its slot in the engine view.
class CRecordedFeatures : public CCstFeaturesInfo {
  public:
    CRecordedFeatures(CCstDMM& view, std::vector<CCstRefreshState::Added>& calls)
        : m_view(view), m_calls(calls) {}
    void Add(const std::string& feature, LONG action) override {
        m_calls.push_back({m_view.FeatureSlot(feature), action});
    }
    void AddAt(uint32_t slot, const std::string&, LONG action) override {
        m_calls.push_back({slot, action});
    }

  private:
    CCstDMM& m_view;
    std::vector<CCstRefreshState::Added>& m_calls;
};

// The states of a run of groups as CCstFeaturesInfo::Add folds them: the
// highest action per feature, in order of first appearance.  `position`
// (one slot per feature number, -1 for none) is left marking the result.
void FoldAdded(const std::vector<std::vector<CCstRefreshState::Added>>& added, size_t from,
               size_t to, std::vector<int64_t>& position,
               std::vector<CCstRefreshState::Added>& out) {
    for (size_t g = from; g < to; ++g) {
        for (const CCstRefreshState::Added& entry : added[g]) {
            int64_t& at = position[entry.feature];
            if (at < 0) {
                at = static_cast<int64_t>(out.size());
                out.push_back(entry);
            } else if (out[static_cast<size_t>(at)].action < entry.action) {
                out[static_cast<size_t>(at)].action = entry.action;
            }
        }
    }
}

}  // namespace

// ---- CCstHandler ---------------------------------------------------------------

CCstHandler::CCstHandler(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager)
    : m_description(description) {
    Initialize(manager);
}

// The groups borrow the engine view and the access, so they go first; the
// members are declared in the order that makes this the default.
CCstHandler::~CCstHandler() = default;

void CCstHandler::Initialize(IDeviceModelMgr* manager) {
    ForgetFeatureStates();
    m_access = std::make_unique<CDXDAccess>(m_description);
    m_view = std::make_unique<CCstDMM>(manager);
    LoadConstraintsArrays();
    LoadForcedConstraintsArrays();
}

void CCstHandler::LoadGroups(const char* keyword,
                             std::vector<std::unique_ptr<CConstraintsArray>>& groups) {
    if (m_description == nullptr) return;
    // The parser keeps one entry per group name, so the entries are the
    // keyword's values in description order.
    std::vector<DxdEntryRef> refs;
    m_description->FindAll(nullptr, keyword, refs);
    for (const DxdEntryRef& ref : refs) {
        groups.push_back(CreateConstraintsArray(m_access.get(), m_view.get(), ref));
    }
}

void CCstHandler::LoadConstraintsArrays() { LoadGroups("*ConstraintsArray:", m_groups); }

void CCstHandler::LoadForcedConstraintsArrays() {
    LoadGroups("*ForcedConstraintsArray:", m_forcedGroups);
}

void CCstHandler::SetDeviceModelMgr(IDeviceModelMgr* manager) {
    m_view->Reset(manager);
    ForgetFeatureStates();
}

bool CCstHandler::IsChangeAllowed(LONG action) {
    return action != kCstActionNotAllow && action != kCstActionDimout && action != kCstActionHide;
}

bool CCstHandler::IsSolutionAction(LONG action) {
    return action >= kCstActionSilentChange && action <= kCstActionSelection;
}

bool CCstHandler::CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                             CCstFeaturesInfo* features) {
    if (features == nullptr) return true;
    for (const auto& group : m_groups) group->CollectFeatures(reserved, reservedValue, features);
    CCstFeaturesInfo forced;
    for (const auto& group : m_forcedGroups) {
        group->CollectFeatures(reserved, reservedValue, &forced);
    }
    features->Merge(forced);
    return true;
}

bool CCstHandler::CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                            const std::string& feature, CCstOptionsInfo* options) {
    if (options == nullptr) return true;
    for (const auto& group : m_groups) {
        group->CollectOptions(reserved, reservedValue, feature, options);
    }
    CCstOptionsInfo forced;
    for (const auto& group : m_forcedGroups) {
        group->CollectOptions(reserved, reservedValue, feature, &forced);
    }
    options->Merge(forced);
    return true;
}

bool CCstHandler::CheckGroups(void* reserved, DWORD reservedValue, const std::string& feature,
                              const std::string& option, CWhyCstInfo* why, bool forced,
                              bool resetPending) {
    std::string before;
    if (m_view->GetOptionString(feature, before) != S_OK) before.clear();
    m_view->SetOption(feature, option);
    for (const auto& group : forced ? m_forcedGroups : m_groups) {
        group->CheckChange(reserved, reservedValue, feature, option, why);
    }
    m_view->SetOption(feature, before);
    if (resetPending) m_view->ClearOptions();
    return true;
}

bool CCstHandler::Check(void* reserved, DWORD reservedValue, const std::string& feature,
                        const std::string& option, CWhyCstInfo* why, bool resetPending) {
    CheckGroups(reserved, reservedValue, feature, option, why, true, resetPending);
    if (why != nullptr && why->GetLevel() != kCstActionNormal) return true;
    CheckGroups(reserved, reservedValue, feature, option, why, false, resetPending);
    return true;
}

bool CCstHandler::CheckWithSwitchTrace(void* reserved, DWORD reservedValue,
                                       const std::string& feature, const std::string& option,
                                       CWhyCstInfo* why) {
    CMacroSwitchMap switches;
    m_view->SetSwitchMap(&switches);
    CheckGroups(reserved, reservedValue, feature, option, why, true, true);
    CheckGroups(reserved, reservedValue, feature, option, why, false, true);
    m_view->SetSwitchMap(nullptr);
    return true;
}

bool CCstHandler::SolveStep(void* reserved, DWORD reservedValue, const std::string& feature,
                            const std::string& option, bool forced, LONG depth) {
    if (depth > kMaxSolveDepth) return false;
    std::string present;
    if (m_view->GetOptionString(feature, present) != S_OK) present.clear();
    if (depth != 0 && present == option) return true;

    CWhyCstInfo why;
    CheckGroups(reserved, reservedValue, feature, option, &why, forced, false);
    if (!IsChangeAllowed(why.GetLevel())) return false;
    m_view->SetOption(feature, option);
    if (IsSolutionAction(why.GetLevel())) {
        for (const CFeatureOptionEntry& solution : why.GetSolutions()) {
            if (!SolveStep(reserved, reservedValue, solution.feature, solution.option, forced,
                           depth + 1)) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// The pending options, in ascending byte order of the feature keyword (the
// order of the pending table), into the final record.
void PutPending(CCstDMM& view, CFinalSolutionsInfo& finalSolutions) {
    for (const auto& [feature, option] : view.GetPendingOptions()) {
        finalSolutions.SetSolution(feature, option);
    }
}

}  // namespace

bool CCstHandler::CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                                const std::string& option, CFinalSolutionsInfo* finalSolutions) {
    m_view->ClearOptions();
    bool survived = false;
    if (finalSolutions != nullptr &&
        SolveStep(reserved, reservedValue, feature, option, false, 0)) {
        PutPending(*m_view, *finalSolutions);
        survived = finalSolutions->Contains(feature, option);
        if (survived) {
            // The forced groups run on every change of the final set.  A
            // forced refusal of the proposed change leaves its former option
            // pending, which then replaces it in the record.
            m_view->ClearOption(feature);
            const std::vector<CFeatureOptionEntry> entries = finalSolutions->GetList();
            for (const CFeatureOptionEntry& entry : entries) {
                SolveStep(reserved, reservedValue, entry.feature, entry.option, true, 0);
            }
            PutPending(*m_view, *finalSolutions);
            survived = finalSolutions->Contains(feature, option);
        }
    }
    m_view->ClearOptions();
    return survived;
}

void CCstHandler::ForgetFeatureStates() {
    if (m_refresh != nullptr) m_refresh->valid = false;
}

CConstraintsArray& CCstHandler::GroupAt(size_t index) {
    return index < m_groups.size() ? *m_groups[index] : *m_forcedGroups[index - m_groups.size()];
}

void CCstHandler::EvaluateGroup(size_t index) {
    CCstRefreshState& state = *m_refresh;
    const auto group = static_cast<uint32_t>(index);
    for (uint32_t read : state.groupReads[index]) {
        std::vector<uint32_t>& dependents = state.dependents[read];
        const auto it = std::find(dependents.begin(), dependents.end(), group);
        if (it != dependents.end()) {
            *it = dependents.back();
            dependents.pop_back();
        }
    }
    state.groupReads[index].clear();

    // One log serves every evaluation, so that its room is not made anew
    // for each group.
    CCstReadLog& log = state.log;
    log.reads.clear();
    log.otherReads = false;
    std::vector<CCstRefreshState::Added>& added = state.added[index];
    added.clear();
    CRecordedFeatures recorder(*m_view, added);
    m_view->SetReadLog(&log);
    GroupAt(index).CollectFeatures(nullptr, 0, &recorder);
    m_view->SetReadLog(nullptr);

    // A read already known was made again at the start of this refresh, so
    // its stored answer is the present one.
    const uint64_t evaluation = ++state.evaluations;
    for (CCstReadLog::Read& read : log.reads) {
        uint32_t& slot = state.ReadId(read.slot, read.kind);
        if (slot == CCstRefreshState::kNoRead) {
            slot = static_cast<uint32_t>(state.reads.size());
            state.reads.push_back(std::move(read));
            state.AddReadLists(slot);
        }
        const uint32_t id = slot;
        if (state.stamp[id] == evaluation) continue;
        state.stamp[id] = evaluation;
        state.dependents[id].push_back(group);
        state.groupReads[index].push_back(id);
    }
    state.otherReads[index] = log.otherReads ? 1 : 0;
}

// The same folding as CollectConstrainedFeatures, from the recorded states:
// the ordinary groups' states, then the forced groups' folded apart and
// merged in (CCstFeaturesInfo::Merge).  The feature states are built anew
// only when the result differs from the last one.
void CCstHandler::RebuildFeatureStates(bool always) {
    CCstRefreshState& state = *m_refresh;
    const size_t features = m_view->SlotCount();
    std::vector<int64_t> position(features, -1);
    std::vector<CCstRefreshState::Added> folded;
    FoldAdded(state.added, 0, m_groups.size(), position, folded);
    std::vector<int64_t> forcedPosition(features, -1);
    std::vector<CCstRefreshState::Added> forced;
    FoldAdded(state.added, m_groups.size(), state.added.size(), forcedPosition, forced);
    for (const CCstRefreshState::Added& incoming : forced) {
        const int64_t at = position[incoming.feature];
        if (at < 0) {
            folded.push_back(incoming);
            continue;
        }
        CCstRefreshState::Added& stored = folded[static_cast<size_t>(at)];
        if (incoming.action >= kFirstRefusingAction || stored.action < kFirstRefusingAction) {
            stored.action = incoming.action;
        }
    }
    if (!always && folded == state.folded) return;
    m_featureStates.Clear();
    m_view->Work().lookups += folded.size();  // one keyed entry per feature state
    for (const CCstRefreshState::Added& entry : folded) {
        m_featureStates.Add(m_view->SlotFeature(entry.feature), entry.action);
    }
    state.folded = std::move(folded);
}

bool CCstHandler::RefreshFeatureStates() {
    const CCstWork before = m_view->Work();
    const bool result = Refresh();
    const CCstWork& after = m_view->Work();
    m_refreshWork.groups = after.groups - before.groups;
    m_refreshWork.rules = after.rules - before.rules;
    m_refreshWork.conditions = after.conditions - before.conditions;
    m_refreshWork.reads = after.reads - before.reads;
    m_refreshWork.managerReads = after.managerReads - before.managerReads;
    m_refreshWork.lookups = after.lookups - before.lookups;
    return result;
}

bool CCstHandler::Refresh() {
    if (m_refresh == nullptr) m_refresh = std::make_unique<CCstRefreshState>();
    CCstRefreshState& state = *m_refresh;
    const size_t count = m_groups.size() + m_forcedGroups.size();
    if (!state.valid || state.added.size() != count) {
        state.StartAfresh(count);
        // About as many distinct reads as groups in a large model: room for
        // them at once rather than by doubling.
        state.reads.reserve(count);
        state.dependents.reserve(count);
        state.stamp.reserve(count);
        {
            SteadyModel steady(*m_view);
            for (size_t i = 0; i < count; ++i) EvaluateGroup(i);
        }
        state.valid = true;
        RebuildFeatureStates(true);
        return true;
    }

    if (state.rereadOrder.size() != state.reads.size()) {
        state.rereadOrder.resize(state.reads.size());
        for (size_t i = 0; i < state.rereadOrder.size(); ++i)
            state.rereadOrder[i] = static_cast<uint32_t>(i);
        std::sort(state.rereadOrder.begin(), state.rereadOrder.end(), [&](uint32_t a, uint32_t b) {
            const CCstReadLog::Read& x = state.reads[a];
            const CCstReadLog::Read& y = state.reads[b];
            const std::string& xf = m_view->SlotFeature(x.slot);
            const std::string& yf = m_view->SlotFeature(y.slot);
            return xf != yf ? xf < yf : x.kind < y.kind;
        });
    }
    std::vector<char> dirty(state.otherReads);
    bool anyDirty = false;
    for (uint32_t id : state.rereadOrder) {
        if (!m_view->Reread(state.reads[id])) continue;
        for (uint32_t group : state.dependents[id]) dirty[group] = 1;
        anyDirty = anyDirty || !state.dependents[id].empty();
    }
    for (char other : state.otherReads) anyDirty = anyDirty || other != 0;
    if (!anyDirty) return true;
    bool changed = false;
    std::vector<CCstRefreshState::Added> before;
    SteadyModel steady(*m_view);
    for (size_t i = 0; i < count; ++i) {
        if (dirty[i] == 0) continue;
        before = std::move(state.added[i]);
        EvaluateGroup(i);
        if (before != state.added[i]) changed = true;
    }
    if (changed) RebuildFeatureStates(false);
    return true;
}

LONG CCstHandler::GetFeatureState(const std::string& feature) {
    const CFeatureEntry* entry = m_featureStates.Find(feature);
    return entry != nullptr ? entry->action : 0;
}

std::vector<CFeatureOptionEntry> CCstHandler::GetFeatureStateCauses(const std::string& feature,
                                                                    LONG state) {
    std::vector<CFeatureOptionEntry> causes;
    for (const auto* groups : {&m_groups, &m_forcedGroups}) {
        for (const auto& group : *groups) group->CollectStateCauses(feature, state, causes);
    }
    return causes;
}

bool CCstHandler::EvaluateMacro(const std::string& macro, const std::string& feature,
                                OptionList& options) {
    std::unique_ptr<CTarget> operand =
        CTarget::Create(feature, macro, m_access.get(), m_view.get());
    auto* target = dynamic_cast<CTarget_Macro*>(operand.get());
    return target != nullptr && target->Evaluate(options);
}

// ---- The locked-feature check of a customised driver --------------------------------

namespace {

// No rule lists the option for the feature, or the first rule that does
// lets the change through.
bool IsOptionAllowed(ICstHandler& handler, const std::string& feature, const std::string& option) {
    CCstOptionsInfo options;
    handler.CollectConstrainedOptions(nullptr, 0, feature, &options);
    for (const COptionEntry& entry : options.GetList()) {
        if (entry.option == option) return handler.IsChangeAllowed(entry.action);
    }
    return true;
}

// The option is allowed and so are the present options of every feature
// whose rules it would make fire.
bool IsChangeFree(ICstHandler& handler, const std::string& feature, const std::string& option,
                  bool resetPending) {
    if (!IsOptionAllowed(handler, feature, option)) return false;
    CWhyCstInfo why;
    handler.Check(nullptr, 0, feature, option, &why, resetPending);
    for (const CFeatureOptionEntry& cause : why.GetCauses()) {
        if (!IsOptionAllowed(handler, cause.feature, cause.option)) return false;
    }
    return true;
}

// Whether the final entries without the locked features form a consistent
// change of their own, the locked features keeping their present options.
bool TrySolutionsWithoutLocked(ICstHandler& handler,
                               const std::vector<CFeatureOptionEntry>& remaining,
                               const std::vector<std::string>& locked) {
    CCstDMM& view = *handler.GetCstDMM();
    view.ClearOptions();
    for (const CFeatureOptionEntry& entry : remaining) view.SetOption(entry.feature, entry.option);
    bool ok = true;
    for (const CFeatureOptionEntry& entry : remaining) {
        if (!IsChangeFree(handler, entry.feature, entry.option, false)) {
            ok = false;
            break;
        }
    }
    for (size_t i = 0; ok && i < locked.size(); ++i) {
        std::string present;
        if (view.GetOptionString(locked[i], present) != S_OK) present.clear();
        CWhyCstInfo why;
        handler.Check(nullptr, 0, locked[i], present, &why, false);
        for (const CFeatureOptionEntry& solution : why.GetSolutions()) {
            for (const CFeatureOptionEntry& entry : remaining) {
                if (solution.feature == entry.feature && solution.option != entry.option)
                    ok = false;
            }
        }
        if (ok) ok = IsChangeFree(handler, locked[i], present, false);
    }
    view.ClearOptions();
    return ok;
}

// A paper size that can be used in place of the refused one; empty for
// none.
std::string FindUsablePaperSize(ICstHandler& handler) {
    CCstDMM& view = *handler.GetCstDMM();
    std::string current;
    if (view.GetModelOptionString("PaperSize", current) == S_OK &&
        IsChangeFree(handler, "PaperSize", current, true)) {
        return {};
    }
    std::vector<std::string> defaults;
    if (view.GetFeatureDDAttribute("PaperSize", "DefaultOption", defaults) != S_OK) return {};
    if (!defaults.empty() && IsChangeFree(handler, "PaperSize", defaults.front(), true)) {
        return defaults.front();
    }
    std::vector<std::string> sizes;
    if (view.GetOptionNameList("PaperSize", sizes, 0) != S_OK) return {};
    for (const std::string& size : sizes) {
        if (IsChangeFree(handler, "PaperSize", size, true)) return size;
    }
    return {};
}

}  // namespace

bool CheckLockedSolutions(ICstHandler* handler, const std::string& feature,
                          CFinalSolutionsInfo* finalSolutions) {
    if (handler == nullptr || finalSolutions == nullptr || handler->GetCstDMM() == nullptr) {
        return true;
    }
    const std::vector<CFeatureOptionEntry>& entries = finalSolutions->GetList();
    if (feature == "Orientation" &&
        std::any_of(entries.begin(), entries.end(), [](const CFeatureOptionEntry& e) {
            return e.feature == "MarginShiftPosition";
        })) {
        return true;
    }

    CCstDMM& view = *handler->GetCstDMM();
    CCustomizeInfo customize(view.GetDeviceModelMgr());
    std::vector<CFeatureOptionEntry> remaining;
    std::vector<std::string> locked;
    for (const CFeatureOptionEntry& entry : entries) {
        if (customize.IsNotChange(entry.feature)) {
            locked.push_back(entry.feature);
        } else {
            remaining.push_back(entry);
        }
    }
    if (locked.empty()) return true;

    if (feature == "MultipleUp" &&
        std::find(locked.begin(), locked.end(), "ImageOrder") != locked.end() &&
        TrySolutionsWithoutLocked(*handler, remaining, locked)) {
        finalSolutions->Clear();
        for (const CFeatureOptionEntry& entry : remaining) {
            finalSolutions->SetSolution(entry.feature, entry.option);
        }
        return true;
    }

    finalSolutions->SetWarning(true);
    std::vector<std::string> installable;
    if (view.GetOptionNameList("InstallableOptionList", installable, 0) == S_OK) {
        for (const std::string& name : locked) {
            if (std::find(installable.begin(), installable.end(), name) != installable.end()) {
                finalSolutions->SetInstallableOption(true);
                break;
            }
        }
    }

    if (feature == "PaperSize") {
        const std::string substitute = FindUsablePaperSize(*handler);
        if (!substitute.empty()) {
            finalSolutions->Clear();
            finalSolutions->SetSolution("PaperSize", substitute);
            finalSolutions->PaperSizeSubstituted = true;
        }
    } else {
        finalSolutions->PaperSizeSubstituted = false;
    }
    return false;
}

bool CheckAndSolveConstraints(ICstHandler* handler, void* reserved, DWORD reservedValue,
                              const std::string& feature, const std::string& option,
                              CFinalSolutionsInfo* finalSolutions) {
    if (handler == nullptr ||
        !handler->CheckAndSolve(reserved, reservedValue, feature, option, finalSolutions)) {
        return false;
    }
    CCstDMM* view = handler->GetCstDMM();
    IDeviceModelMgr* manager = view != nullptr ? view->GetDeviceModelMgr() : nullptr;
    if (manager == nullptr || !manager->IsCustomizedDriver()) return true;
    return CheckLockedSolutions(handler, feature, finalSolutions);
}

}  // namespace Zqpf
