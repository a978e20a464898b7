/*
 * Carries out what a fired constraint demands when a feature is to take an option. An action
 * number selects an action object, whose Execute usually solves the constraints, informs or asks
 * the user, and writes the resulting list through the device model manager. SolveAndApply is the
 * path without messages. The solve's result object matters after a refusal as well, because it can
 * carry a replaced paper size or a warning. A false result means that the requested change was not
 * made, though other options may have been written.
 */
#include "framework/constraint/cst_action.h"

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

// Messages of the kinds that the actions ask the creator for.
constexpr LONG kMessageChange = 2;
// The message numbers 2 to 5 equal the action numbers in Create that ask for them.
constexpr LONG kMessageSelectionChange = 3;
constexpr LONG kMessageSelection = 4;
constexpr LONG kMessageNotAllow = 5;

// `final` must be looked at after a false result too: callers read the substituted paper size and
// the warning state from it.
bool Solve(ICstHandler* handler, const std::string& feature, const std::string& option,
           CFinalSolutionsInfo& final) {
    return CheckAndSolveConstraints(handler, nullptr, 0, feature, option, &final);
}

}  // namespace

// Never returns null. The numbers are the rule actions of the constraint rules; 6 to 9 and any
// number outside the table share one class, which is given the number.
std::unique_ptr<CConstraintAction> CConstraintAction::Create(LONG action) {
    switch (action) {
        case 0:
            return std::make_unique<CConstraintAction_Normal>();
        case 1:
            return std::make_unique<CConstraintAction_SilentChange>();
        case 2:
            return std::make_unique<CConstraintAction_Change>();
        case 3:
            return std::make_unique<CConstraintAction_SelectionChange>();
        case 4:
            return std::make_unique<CConstraintAction_Selection>();
        case 5:
            return std::make_unique<CConstraintAction_NotAllow>();
        default:
            return std::make_unique<CConstraintAction_NoSolution>(action);
    }
}

std::unique_ptr<CConstraintAction> CreateConstraintAction(ICstHandler& handler,
                                                          const std::string& feature,
                                                          const std::string& option,
                                                          CWhyCstInfo& why) {
    // The handler makes the choice, since it may build the action from the collected causes and
    // level; this function only passes the reference on as a pointer.
    return handler.CreateAction(feature, option, &why);
}

// The result is true even for an empty list or a refused write, so callers cannot read from it
// whether an option was really set.
bool CConstraintAction::ApplySolutions(IDeviceModelMgr* manager,
                                       const std::vector<CFeatureOptionEntry>& entries) {
    // Each write stands alone: a feature that refuses its option does not
    // keep the others from theirs.
    for (const CFeatureOptionEntry& entry : entries) {
        manager->SetOptionString(entry.feature, entry.option);
    }
    return true;
}

// Has no message creator, so a refusal is reported through the result alone. Normal, NotAllow and
// NoSolution bring their own versions.
bool CConstraintAction::SolveAndApply(const std::string& feature, const std::string& option,
                                      IDeviceModelMgr* manager, ICstHandler* handler) {
    CFinalSolutionsInfo final;
    if (Solve(handler, feature, option, final)) return ApplySolutions(manager, final.GetList());
    // The solve was refused, yet a replaced paper size still has to reach the model; the result
    // stays false because the requested change was not made.
    if (final.PaperSizeSubstituted) ApplySolutions(manager, final.GetList());
    return false;
}

// Used by the Execute methods that solve. The replacement is written before the warning is shown,
// so the model is already up to date while the message is open.
void CConstraintAction::HandleFailedSolve(IDeviceModelMgr* manager, CFinalSolutionsInfo& final,
                                          CCstMessageCreator* creator) {
    // A paper size that can no longer stay is replaced even though the
    // change itself is refused.
    if (final.PaperSizeSubstituted) ApplySolutions(manager, final.GetList());
    if (final.IsWarning()) {
        // The creator is needed only for a warning, and the name depends on whether the refusal
        // concerns an installable option.
        std::unique_ptr<CCstMessage> message = creator->CreateMessageByName(
            final.IsInstallableOption() ? "WARNING_115" : "WARNING_113");
        message->Show();
    }
}

// ---- The actions --------------------------------------------------------------------

bool CConstraintAction_Normal::Execute(const std::string& feature, const std::string& option,
                                       IDeviceModelMgr* manager, CWhyCstInfo*, ICstHandler* handler,
                                       CCstMessageCreator*) {
    // Ends in this class's own SolveAndApply, so an action without constraints writes the option
    // directly and runs no solve.
    return SolveAndApply(feature, option, manager, handler);
}

bool CConstraintAction_Normal::SolveAndApply(const std::string& feature, const std::string& option,
                                             IDeviceModelMgr* manager, ICstHandler*) {
    // Here the result does depend on the write, in contrast to ApplySolutions.
    return manager->SetOptionString(feature, option) == S_OK;
}

bool CConstraintAction_SilentChange::Execute(const std::string& feature, const std::string& option,
                                             IDeviceModelMgr* manager, CWhyCstInfo*,
                                             ICstHandler* handler, CCstMessageCreator* creator) {
    CFinalSolutionsInfo final;
    // Silent for a solved change only: a refused solve may still show a warning through
    // HandleFailedSolve.
    if (Solve(handler, feature, option, final)) return ApplySolutions(manager, final.GetList());
    HandleFailedSolve(manager, final, creator);
    return false;
}

bool CConstraintAction_Change::Execute(const std::string& feature, const std::string& option,
                                       IDeviceModelMgr* manager, CWhyCstInfo* why,
                                       ICstHandler* handler, CCstMessageCreator* creator) {
    CFinalSolutionsInfo final;
    // Refusal is dealt with before the notice, so the user is never told of changes that will not
    // be made.
    if (!Solve(handler, feature, option, final)) {
        HandleFailedSolve(manager, final, creator);
        return false;
    }
    // With warnings switched off the same list is written without a notice; the setting affects
    // only the display.
    if (IsWarningDisplayOn(manager)) {
        // A notice only: the changes are made whatever the user answers.
        std::unique_ptr<CCstMessage> message =
            creator->CreateMessage(kMessageChange, why->GetMessageName());
        message->ShowConflict(feature, option, final.GetList());
    }
    return ApplySolutions(manager, final.GetList());
}

bool CConstraintAction_SelectionChange::Execute(const std::string& feature,
                                                const std::string& option, IDeviceModelMgr* manager,
                                                CWhyCstInfo* why, ICstHandler* handler,
                                                CCstMessageCreator* creator) {
    CFinalSolutionsInfo final;
    const bool solved = Solve(handler, feature, option, final);
    // Three ways lead on from here: a solved change, a refusal with a warning, which ends at once,
    // and a refusal without one, whose remaining entries are still offered. In the last two a
    // substituted paper size has already been written, and declining below does not take it back.
    if (!solved) {
        HandleFailedSolve(manager, final, creator);
        // A locked feature ends it; any other refusal still lets the user
        // take what the solve left.
        if (final.IsWarning()) return false;
    }
    // With warnings off nobody is asked, and the list is applied as if it had been confirmed.
    if (IsWarningDisplayOn(manager)) {
        std::unique_ptr<CCstMessage> message =
            creator->CreateMessage(kMessageSelectionChange, why->GetMessageName());
        auto* confirmation = dynamic_cast<CCstMessage_08*>(message.get());
        // Without a confirmation to ask, the change is not made on the
        // user's behalf.
        if (confirmation == nullptr) return false;
        // The user sees both the causes and the proposed entries; declining writes nothing from
        // this list.
        if (!confirmation->ShowEx(feature, option, why->GetCauses(), final.GetList())) {
            return false;
        }
    }
    // ApplySolutions returns true in any case, so after a refusal the answer rests on the list. If
    // PaperSize A5 was asked for and the list holds PaperSize A4, A4 is written and the result is
    // false.
    const bool applied = ApplySolutions(manager, final.GetList());
    // After a refused solve the entries are what could be kept; the change
    // itself was made only when they hold it.
    return solved ? applied : applied && final.Contains(feature, option);
}

bool CConstraintAction_Selection::Execute(const std::string& feature, const std::string& option,
                                          IDeviceModelMgr* manager, CWhyCstInfo* why,
                                          ICstHandler* handler, CCstMessageCreator* creator) {
    CFinalSolutionsInfo final;
    if (!Solve(handler, feature, option, final)) {
        HandleFailedSolve(manager, final, creator);
        return false;
    }
    // Asked whether warnings are shown or not: a dialog's own creator may
    // put a real question here.
    std::unique_ptr<CCstMessage> message =
        creator->CreateMessage(kMessageSelection, why->GetMessageName());
    // Nothing has been written up to this point, so a negative answer leaves the model as it was.
    if (!message->ShowConflict(feature, option, final.GetList())) return false;
    return ApplySolutions(manager, final.GetList());
}

bool CConstraintAction_NotAllow::Execute(const std::string& feature, const std::string& option,
                                         IDeviceModelMgr*, CWhyCstInfo* why, ICstHandler*,
                                         CCstMessageCreator* creator) {
    // No solve is run, since no solution could make the change acceptable; the message therefore
    // lists the causes from `why` where the other actions list solutions.
    std::unique_ptr<CCstMessage> message =
        creator->CreateMessage(kMessageNotAllow, why->GetMessageName());
    message->ShowConflict(feature, option, why->GetCauses());
    return false;
}

bool CConstraintAction_NotAllow::SolveAndApply(const std::string&, const std::string&,
                                               IDeviceModelMgr*, ICstHandler*) {
    // The path without messages refuses just as Execute does, and the caller has to tell the user
    // if that is wanted.
    return false;
}

bool CConstraintAction_NoSolution::Execute(const std::string&, const std::string&, IDeviceModelMgr*,
                                           CWhyCstInfo*, ICstHandler*, CCstMessageCreator*) {
    // Neither the model nor the user is touched: the refusal shows only in the result, whichever
    // action number the object was created with.
    return false;
}

bool CConstraintAction_NoSolution::SolveAndApply(const std::string&, const std::string&,
                                                 IDeviceModelMgr*, ICstHandler*) {
    return false;
}

}  // namespace Zqpf
