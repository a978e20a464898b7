// The controls of the device-communication group of the printer's
// properties: the button that fetches the installed options from the
// printer, the switch that turns talking to the printer on (and fetches them
// at once), and the box that shows how the last fetch went.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_radio.h"

namespace Zqpf {

// The dialog item of the switch's "On" button.
constexpr int kBidiSwitchOnId = 30096;

// Runs a mode-1 read-back over the sheet's settings, reported in
// "ADCResult" and the switch.
void RunDeviceReadBack(HWND dialog, IDataMgr* data);

// The read-back button and its result box stay usable whatever the user's
// access rights.
class CButton_GetprinterInfomation : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
    LONG LimitStateByAccess(LONG state) override { return state; }
};

class CRadioButtons_BiDirectionalCommunication : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    int OnCommand(CMsgInfo& message) override;
    virtual bool IsButtonChecked(const std::string& layoutName);
    virtual void RunReadBack();
};

class CEdit_ADCResult : public CEditBox {
  public:
    using CEditBox::CEditBox;
    int OnActivate(CMsgInfo& message) override;
    LONG LimitStateByAccess(LONG state) override { return state; }
};

}  // namespace Zqpf
