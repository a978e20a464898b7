// The constraint actions: what happens to a change of a setting once the
// constraint handler has found the highest action number of the rules that
// fired.  The action solves the change, talks to the user through the
// numbered conflict messages as its number demands, and writes the
// resulting options into the device-model manager in the order of the final
// record.  The classes differ only in how much they ask the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "platform/types.h"

namespace Zqpf {

class CCstMessageCreator;
class ICstHandler;
class IDeviceModelMgr;

class CConstraintAction {
  public:
    explicit CConstraintAction(LONG action) : m_action(action) {}
    CConstraintAction(const CConstraintAction&) = delete;
    CConstraintAction& operator=(const CConstraintAction&) = delete;
    virtual ~CConstraintAction() = default;

    // The action of a number: 0 to 5 their own classes, any other number an
    // action that never changes anything (keeping the number).
    static std::unique_ptr<CConstraintAction> Create(LONG action);

    // Makes the change of `feature` to `option`, asking through the messages
    // that `creator` makes; true when the change was made.
    virtual bool Execute(const std::string& feature, const std::string& option,
                         IDeviceModelMgr* manager, CWhyCstInfo* why, ICstHandler* handler,
                         CCstMessageCreator* creator) = 0;
    // Solves and applies the change without any message.
    virtual bool SolveAndApply(const std::string& feature, const std::string& option,
                               IDeviceModelMgr* manager, ICstHandler* handler);
    // Writes every entry in order; a failing write does not stop the others.
    virtual bool ApplySolutions(IDeviceModelMgr* manager,
                                const std::vector<CFeatureOptionEntry>& entries);

    LONG GetAction() const { return m_action; }

  protected:
    // The refused solve: applies a substitute paper size when the solve
    // offered one and shows the locked-feature warning when it is flagged.
    void HandleFailedSolve(IDeviceModelMgr* manager, CFinalSolutionsInfo& final,
                           CCstMessageCreator* creator);

  private:
    LONG m_action;
};

class CConstraintAction_Normal : public CConstraintAction {
  public:
    CConstraintAction_Normal() : CConstraintAction(0) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
    // Nothing constrains the change: it is set directly, with no solve.
    bool SolveAndApply(const std::string& feature, const std::string& option,
                       IDeviceModelMgr* manager, ICstHandler* handler) override;
};

class CConstraintAction_SilentChange : public CConstraintAction {
  public:
    CConstraintAction_SilentChange() : CConstraintAction(1) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
};

class CConstraintAction_Change : public CConstraintAction {
  public:
    CConstraintAction_Change() : CConstraintAction(2) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
};

class CConstraintAction_SelectionChange : public CConstraintAction {
  public:
    CConstraintAction_SelectionChange() : CConstraintAction(3) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
};

class CConstraintAction_Selection : public CConstraintAction {
  public:
    CConstraintAction_Selection() : CConstraintAction(4) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
};

class CConstraintAction_NotAllow : public CConstraintAction {
  public:
    CConstraintAction_NotAllow() : CConstraintAction(5) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
    bool SolveAndApply(const std::string& feature, const std::string& option,
                       IDeviceModelMgr* manager, ICstHandler* handler) override;
};

class CConstraintAction_NoSolution : public CConstraintAction {
  public:
    explicit CConstraintAction_NoSolution(LONG action) : CConstraintAction(action) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;
    bool SolveAndApply(const std::string& feature, const std::string& option,
                       IDeviceModelMgr* manager, ICstHandler* handler) override;
};

// The handler's choice of action for a change (ICstHandler::CreateAction):
// the change is checked (the forced groups first, pending options reset
// afterwards) into `why`, and the action of its level is made.  Owned by the
// caller.
std::unique_ptr<CConstraintAction> CreateConstraintAction(ICstHandler& handler,
                                                          const std::string& feature,
                                                          const std::string& option,
                                                          CWhyCstInfo& why);

}  // namespace Zqpf
