// The constraint handler: the engine's front over one device-model manager.
// It holds the model's rule groups and answers which features and options
// are constrained now, whether a proposed change conflicts and why, and
// which further changes resolve it.
//
// Contract of the solve (CheckAndSolve):
// - it never writes the device model: the changes to make come back in the
//   final record, the proposed change included, and the caller applies them;
// - it tries solutions depth first, each one tentatively recorded in the
//   engine view so that later checks see it, and gives up below
//   kMaxSolveDepth levels: two rules that keep changing each other end
//   there with the result false instead of recursing without bound;
// - it is false when any step is refused or the proposed change did not
//   survive (a solution changed it back, or a forced rule refused it);
// - no pending option is left behind, whatever the result.
//
// No lock: one handler serves one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_target.h"
#include "platform/types.h"

namespace Zqpf {

class CConstraintAction;
class CCstDMM;
class CDXDAccess;
class CDeviceDescription_PlugIn;
class IDeviceModelMgr;
struct CCstRefreshState;

// The deepest level of a solution chain: depth 0 is the proposed change,
// a step below depth 19 fails.
constexpr LONG kMaxSolveDepth = 19;

// The collecting and checking operations take two reserved leading
// arguments (a pointer and a number) that are passed down unchanged and
// never used; the framework passes null and 0.
class ICstHandler {
  public:
    virtual ~ICstHandler() = default;

    virtual bool CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                            CCstFeaturesInfo* features) = 0;
    virtual bool CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                           const std::string& feature,
                                           CCstOptionsInfo* options) = 0;
    // Fills the why-record for the proposed change: the forced groups
    // first, the ordinary ones only when no forced rule fired.  With
    // `resetPending` no pending option is left.
    virtual bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CWhyCstInfo* why, bool resetPending) = 0;
    // As Check over both kinds of groups, also recording the macro switches
    // that the fired rules consulted.
    virtual bool CheckWithSwitchTrace(void* reserved, DWORD reservedValue,
                                      const std::string& feature, const std::string& option,
                                      CWhyCstInfo* why) = 0;
    virtual bool CheckAndReset(void* reserved, DWORD reservedValue, const std::string& feature,
                               const std::string& option, CWhyCstInfo* why) {
        return Check(reserved, reservedValue, feature, option, why, true);
    }
    virtual bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                               const std::string& option, CFinalSolutionsInfo* finalSolutions) = 0;
    virtual bool RefreshFeatureStates() = 0;
    // The state the last refresh found; 0 for a feature without one.
    virtual LONG GetFeatureState(const std::string& feature) = 0;
    // A macro evaluated for the feature, pending options seen.
    virtual bool EvaluateMacro(const std::string& macro, const std::string& feature,
                               OptionList& options) = 0;
    // The action for a change: the change is checked and reset
    // (CheckAndReset) into `why`, and the action of the level found is made.
    // Owned by the caller.
    virtual std::unique_ptr<CConstraintAction> CreateAction(const std::string& feature,
                                                            const std::string& option,
                                                            CWhyCstInfo* why);
    virtual CCstDMM* GetCstDMM() = 0;
    virtual bool IsChangeAllowed(LONG action) = 0;
    // Which settings give the feature its state `state` (DIMOUT, HIDE) now:
    // the present options of the conditions of every rule group, ordinary
    // then forced, whose state rule for the feature holds, each feature and
    // option once, in the groups' order.  Empty when no group names any (a
    // handler without rule groups of its own answers none).
    virtual std::vector<CFeatureOptionEntry> GetFeatureStateCauses(const std::string& feature,
                                                                   LONG state);
};

class CCstHandler : public ICstHandler {
  public:
    // Loads the description's rule groups once; they never change.
    CCstHandler(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager);
    CCstHandler(const CCstHandler&) = delete;
    CCstHandler& operator=(const CCstHandler&) = delete;
    ~CCstHandler() override;

    bool CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                    CCstFeaturesInfo* features) override;
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckWithSwitchTrace(void* reserved, DWORD reservedValue, const std::string& feature,
                              const std::string& option, CWhyCstInfo* why) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;
    bool RefreshFeatureStates() override;
    LONG GetFeatureState(const std::string& feature) override;
    bool EvaluateMacro(const std::string& macro, const std::string& feature,
                       OptionList& options) override;
    CCstDMM* GetCstDMM() override { return m_view.get(); }
    bool IsChangeAllowed(LONG action) override;
    std::vector<CFeatureOptionEntry> GetFeatureStateCauses(const std::string& feature,
                                                           LONG state) override;

    // Binds the handler to another manager; pending options are dropped.
    virtual void SetDeviceModelMgr(IDeviceModelMgr* manager);
    // One pass over the forced or the ordinary groups with the proposed
    // option pending; afterwards the feature's pending entry holds the
    // option it had before.
    virtual bool CheckGroups(void* reserved, DWORD reservedValue, const std::string& feature,
                             const std::string& option, CWhyCstInfo* why, bool forced,
                             bool resetPending);
    virtual void Initialize(IDeviceModelMgr* manager);
    virtual void LoadConstraintsArrays();
    virtual void LoadForcedConstraintsArrays();
    // One level of the depth-first solve; false when the change or one of
    // the solutions below it is refused, or the chain grows too deep.
    virtual bool SolveStep(void* reserved, DWORD reservedValue, const std::string& feature,
                           const std::string& option, bool forced, LONG depth);
    virtual bool IsSolutionAction(LONG action);

    const std::vector<std::unique_ptr<CConstraintsArray>>& GetGroups() const { return m_groups; }
    const std::vector<std::unique_ptr<CConstraintsArray>>& GetForcedGroups() const {
        return m_forcedGroups;
    }
    const CCstFeaturesInfo& GetFeatureStates() const { return m_featureStates; }
    // The next refresh evaluates every group again, as the first one does.
    void ForgetFeatureStates();
    // What the last RefreshFeatureStates did, counted.
    const CCstWork& GetRefreshWork() const { return m_refreshWork; }

  private:
    void LoadGroups(const char* keyword, std::vector<std::unique_ptr<CConstraintsArray>>& groups);
    // Group `index` of both lists, the ordinary ones first.
    CConstraintsArray& GroupAt(size_t index);
    void EvaluateGroup(size_t index);
    void RebuildFeatureStates(bool always);
    bool Refresh();

    CDeviceDescription_PlugIn* m_description;
    std::unique_ptr<CCstDMM> m_view;
    std::unique_ptr<CDXDAccess> m_access;
    std::vector<std::unique_ptr<CConstraintsArray>> m_groups;
    std::vector<std::unique_ptr<CConstraintsArray>> m_forcedGroups;
    CCstFeaturesInfo m_featureStates;
    // What each group contributed to the feature states and which option
    // reads it depends on, so that a refresh evaluates only the groups whose
    // reads answer differently now.
    std::unique_ptr<CCstRefreshState> m_refresh;
    CCstWork m_refreshWork;
};

// The handler's CheckAndSolve and, for a customised driver, the check that
// no required change touches a feature that customisation locks.  The
// callers that apply changes use this rather than CheckAndSolve.
bool CheckAndSolveConstraints(ICstHandler* handler, void* reserved, DWORD reservedValue,
                              const std::string& feature, const std::string& option,
                              CFinalSolutionsInfo* finalSolutions);

// The locked-feature check of a customised driver over a solved final
// record: true when the record may be applied as it stands (possibly
// reduced); false with the warning flags set, and for "PaperSize" possibly a
// substitute paper size in place of the entries.
bool CheckLockedSolutions(ICstHandler* handler, const std::string& feature,
                          CFinalSolutionsInfo* finalSolutions);

}  // namespace Zqpf
