// The output-tray rules built into the engine, and the decorator pattern of
// constraint handlers.
//
// A decorator wraps a handler, forwards every operation to it and overrides
// single ones; the user-interface pages derive their feature-specific
// handlers from CCstHandler_Override.  CCstHandler_OutputBin is the
// decorator whose solve proposes the "OutputBin" option that fits the present
// finisher, stacker, stapling, punching, folding and cover settings; the
// start of printing runs it before the description's own rules.
//
// Decorators own nothing: the wrapped handler and the manager outlive them.
#pragma once

#include <string>

#include "framework/constraint/cst_handler.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

class CCstHandler_Override : public ICstHandler {
  public:
    explicit CCstHandler_Override(ICstHandler* wrapped) : m_wrapped(wrapped) {}
    CCstHandler_Override(const CCstHandler_Override&) = delete;
    CCstHandler_Override& operator=(const CCstHandler_Override&) = delete;
    ~CCstHandler_Override() override = default;

    bool CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                    CCstFeaturesInfo* features) override;
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckWithSwitchTrace(void* reserved, DWORD reservedValue, const std::string& feature,
                              const std::string& option, CWhyCstInfo* why) override;
    // The locked-feature check runs for the wrapped handler.
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;
    bool RefreshFeatureStates() override;
    LONG GetFeatureState(const std::string& feature) override;
    bool EvaluateMacro(const std::string& macro, const std::string& feature,
                       OptionList& options) override;
    // The stored handler's view, whatever GetWrapped answers.
    CCstDMM* GetCstDMM() override;
    bool IsChangeAllowed(LONG action) override;
    std::vector<CFeatureOptionEntry> GetFeatureStateCauses(const std::string& feature,
                                                           LONG state) override;

    // Every forwarded operation but GetCstDMM goes to this handler.
    virtual ICstHandler* GetWrapped() { return m_wrapped; }

  private:
    ICstHandler* m_wrapped;
};

// The options the output-tray choice depends on.
struct FinisherState {
    // "None" 0, "Light" 1, "BFinisher" 2, "CFinisher" 3, "DFinisher" 4,
    // "CFinisherBooklet" 5, "DFinisherFold" 6, "SBFinisher" 7, "AFinisher"
    // 10, anything else 15.
    BYTE finisher = 0;
    bool stacker = false;
    // "None" 0, "LargeStack" 1, "FaceUp" 2, "MailBin1" to "MailBin10" 3 to
    // 12, "FaceDown" 13, "Top" 14, "HCStack" 18.  Any other text (and a
    // model without the feature) is 0: the finisher decides.
    BYTE outputMethod = 0;
    bool offsetCatchTray = false;
    bool offsetStacking = false;
    // GetStapleModeCode; 0 none, 11 bi-fold and staple.
    WORD stapleCode = 0;
    // "PageLayout": "None" 0, "Poster" 1, anything else 2.
    BYTE pageLayout = 0;
    bool foldAndStaple = false;
    // GetPunchModeCode; 0 none.
    WORD punchCode = 0;
    // GetFoldModeCode.
    WORD foldCode = 0;
    bool innerOutputTray = false;
    // A cover or separator comes from the interposer.
    bool interposer = false;
    bool coilPunch = false;
};

FinisherState ReadFinisherState(IDeviceModelMgr* manager);

// The output bin the present settings call for.  `handler` evaluates the
// finisher's paper-size macro.
std::string ChooseOutputBin(const FinisherState& state, IDeviceModelMgr* manager,
                            ICstHandler* handler);

class CCstHandler_OutputBin : public CCstHandler_Override {
  public:
    CCstHandler_OutputBin(ICstHandler* wrapped, IDeviceModelMgr* manager)
        : CCstHandler_Override(wrapped), m_manager(manager) {}

    // Ignores the feature and option and does not solve through the wrapped
    // handler: proposes "OutputBin" in the final record when the choice
    // differs from the present bin.  Always true.
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;

  private:
    IDeviceModelMgr* m_manager;
};

// The output-tray pass of the start of printing over a decorator's proposal
// (`pass` solves with empty feature and option): a single entry is set
// through the manager; more than one is refused (false, nothing set).
bool ApplyOutputBinProposal(ICstHandler& pass, IDeviceModelMgr* manager);
// The pass with a CCstHandler_OutputBin over `handler`.
bool RunOutputBinPass(ICstHandler* handler, IDeviceModelMgr* manager);

}  // namespace Zqpf
