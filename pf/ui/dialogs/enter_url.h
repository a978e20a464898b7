// The web address opened after printing, the creep settings of the creep
// and poster/booklet dialogs (and, in enter_url.cpp, the fax tab's
// phone-book button of ui/tabs/tab_controls.h).
//
// The address dialog's OK follows the typed text while the user types and
// the stored address at every refresh; cancelled without an address, the
// browser launch is switched off when the rules accept it.  The creep size
// follows the creep paper type; the creep unit buttons dim while creep is
// off.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/dialogs/booklet_options.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

// ---- The address ------------------------------------------------------------------------

class CEditBox_URL : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    int OnUpdate(CMsgInfo& message) override;
};

// Dimmed while the stored "SpecifyURL" is empty or cannot be read.
class CCstHandler_URLOk : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};

class CButton_URLOk : public CButton {
  public:
    using CButton::CButton;
    ~CButton_URLOk() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_URLOk> m_handler;
};

// The address dialog's opening: Cancel restores the settings and, without
// an address, turns "LaunchWebBrowser" off as the rules answer it.
class CUICmd_OpenDlg_SpecifyURL : public CUICmd_OpenDlg {
  public:
    using CUICmd_OpenDlg::CUICmd_OpenDlg;

  protected:
    void AfterCancel() override;
};

// Turns "LaunchWebBrowser" off, with the changes the rules ask for, when
// no address is stored.
void SwitchBrowserOffWithoutURL(IDataMgr* data);

// ---- Creep ---------------------------------------------------------------------------

// Dimmed while "Creep" is "Off".
class CCstHandler_CreepSettingUnits : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};

class CRadioButtons_CreepSettingUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_CreepSettingUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// "CreepSize" takes the normal or thick paper's creep size of the chosen
// paper type, at every refresh and after every choice; a size that cannot
// be read is never applied.
class CComboBox_CreepPaperType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    int OnSelEndOk(CMsgInfo& message) override;
    void ApplyCreepSize();

  private:
    LONG m_normal = 0;
    LONG m_thick = 0;
    bool m_normalRead = false;
    bool m_thickRead = false;
};

// A limit moved outward to the next half step of the shown places: with
// `scale` the box's display divisor and `places` its shown decimals.
LONG RoundLimitOutward(LONG limit, LONG scale, int places);

class CSpinEditBox_CreepMarginSize : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CreepMarginSize(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name)
        : CSpinEditBox_Decimal(info, data, dialog, name, 0, 10, true) {}
    void GetRange(LONG& maximum, LONG& minimum) override;
};

}  // namespace Zqpf
