/*
 * Connects three controls of the printer's properties to the read-back from the device. The button
 * and the switch's "On" choice both end in RunDeviceReadBack, which returns nothing: its outcome
 * reaches the controls through the shared settings. Both command handlers do their own work first
 * and then hand the message to the base class.
 */
#include "ui/tabs/device_comm_controls.h"

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/adc_info_control.h"

namespace Zqpf {

void RunDeviceReadBack(HWND dialog, IDataMgr* data) {
    CADCInfomationControl control(dialog, data);
    std::string address;
    control.RunAndReport(address);
}

int CButton_GetprinterInfomation::OnCommand(CMsgInfo& message) {
    if (HIWORD(message.GetWParam()) == BN_CLICKED) RunDeviceReadBack(m_dialog, m_data);
    const int result = CButton::OnCommand(message);
    // Posted because the read-back can change settings that other controls show.
    message.PostRefresh();
    return result;
}

bool CRadioButtons_BiDirectionalCommunication::IsButtonChecked(const std::string& layoutName) {
    const int id = ChildItemId(layoutName);
    return id != 0 && IsDlgButtonChecked(m_dialog, id) == BST_CHECKED;
}

void CRadioButtons_BiDirectionalCommunication::RunReadBack() {
    RunDeviceReadBack(m_dialog, m_data);
}

int CRadioButtons_BiDirectionalCommunication::OnCommand(CMsgInfo& message) {
    // Each message type carries the control's id in a different place. Other messages, and a
    // notification without a header, keep -1, which matches no button, so they go straight to the
    // base class.
    int id = -1;
    switch (message.GetMessage()) {
        case WM_DRAWITEM:
            id = static_cast<int>(message.GetWParam());
            break;
        case WM_NOTIFY:
            if (const auto* header = reinterpret_cast<const NMHDR*>(message.GetLParam()))
                id = static_cast<int>(header->idFrom);
            break;
        case WM_COMMAND:
            id = LOWORD(message.GetWParam());
            break;
        default:
            break;
    }
    if (id == kBidiSwitchOnId && IsButtonChecked("RBN_D038_BiDirectionalCommunication_On")) {
        RunReadBack();
        // The read-back may have turned the switch off: the buttons show
        // what the setting now holds before the choice is taken from them.
        if (m_dspInfo) m_dspInfo->Update(GetFeatureName());
        UpdateValue();
    }
    return CRadioButtons::OnCommand(message);
}

int CEdit_ADCResult::OnActivate(CMsgInfo& message) {
    // Emptied before Refresh, so the box does not go on showing the result of an earlier
    // read-back.
    if (m_data != nullptr) m_data->SetOptionW("ADCResult", u"");
    m_leaving = false;
    return Refresh(message);
}

}  // namespace Zqpf
