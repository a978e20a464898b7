// The poster-and-booklet dialog of the page-description driver: the page
// layout buttons whose changes run the poster check, the maximum-sheets
// hint beside the centre margin, and the sheets-per-subset box that asks
// before it turns fold-and-staple finishing off.
//
// `CCstHandler_Poster` is the handler of every control whose change may
// break the poster tiling: after the change is made the poster check runs
// and warns when the zoomed document no longer fills the tiles, or would
// fill fewer.  The warning changes no setting.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/cst_action.h"
#include "framework/constraint/output_bin_rules.h"
#include "platform/window.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"

namespace Zqpf {

class IDataMgr;

class CCstHandler_Poster : public CCstHandler_Override {
  public:
    // `window` owns the warnings.
    CCstHandler_Poster(ICstHandler* wrapped, IDataMgr* data, HWND window)
        : CCstHandler_Override(wrapped), m_data(data), m_window(window) {}

    // Checks the change into `why` and makes the poster action of its level.
    std::unique_ptr<CConstraintAction> CreateAction(const std::string& feature,
                                                    const std::string& option,
                                                    CWhyCstInfo* why) override;
    // Runs the poster check for the change just made; false when the
    // settings it needs cannot be read (no check runs then).
    virtual bool CheckPoster(const std::string& feature, const std::string& option);

    HWND GetWindow() const { return m_window; }

  private:
    IDataMgr* m_data;
    HWND m_window;
};

// The change as its level makes it, then the poster check.  A change
// without causes or solutions is written directly.  The result tells
// whether the change was made; the check only warns.
class CConstraintAction_Poster : public CConstraintAction {
  public:
    CConstraintAction_Poster(LONG action, CCstHandler_Poster* poster)
        : CConstraintAction(action), m_poster(poster) {}
    bool Execute(const std::string& feature, const std::string& option, IDeviceModelMgr* manager,
                 CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) override;

  private:
    CCstHandler_Poster* m_poster;
};

// "CenterMarginInfo"'s display name with its first "%s" replaced by the
// display name of the current "MaxBookletNumber" option; empty when that
// cannot be read.
std::u16string CenterMarginInfoText(IDataMgr* data);

class CStaticText_CenterMarginInfo : public CStaticText {
  public:
    using CStaticText::CStaticText;
    int Refresh(CMsgInfo& message) override;
};

// The page layout of the page-description driver, checked for the poster.
class CRadioButtons_PageLayoutGWL : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    ~CRadioButtons_PageLayoutGWL() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_Poster> m_handler;
};

// A sheet count beyond the subset limit asks whether fold-and-staple
// finishing and folding go off; No puts the earlier count back.
class CSpinEditBox_SheetsPerSubsets : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    const std::u16string& GetTitleText() override;
    int OnKillFocus(CMsgInfo& message) override;

  protected:
    // The confirmation (message 08); true for Yes.
    virtual bool ConfirmFinishingOff(const std::u16string& typed);
};

}  // namespace Zqpf
