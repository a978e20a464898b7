// The web address opened after printing.
//
// The address dialog's OK follows the typed text while the user types and
// the stored address at every refresh; cancelled without an address, the
// browser launch is switched off when the rules accept it.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/dialogs/booklet/booklet_options.h"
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

}  // namespace Zqpf
