#include "ui/dialogs/zoom_controls.h"

#include "framework/devicemodel/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/dialogs/poster_check.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

bool IsFeatureOption(CCtrlBase& control, const std::string& feature, const std::string& option) {
    IDataMgr* data = control.GetDataMgr();
    std::string current;
    if (data == nullptr || data->GetOptionString(feature, current) != S_OK) return false;
    return current == option;
}

void CEditBox_ApplicationZoom::Update(BYTE flags, bool valueChanged) {
    const bool readOnly = IsFeatureOption(*this, "ApplicationZoom", "Off") &&
                          ((IsFeatureOption(*this, "MultipleUp", "None") &&
                            IsFeatureOption(*this, "PageLayout", "None")) ||
                           IsFeatureOption(*this, "PageLayout", "Poster"));
    SendMessageW(m_window, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    CEditBox_Value::Update(flags, valueChanged);
}

bool CEditBox_ApplicationZoom::FilterNumericText(std::u16string& text) {
    if (IsFeatureOption(*this, "ApplicationZoom", "Off")) return false;
    return CEditBox_Value::FilterNumericText(text);
}

int CEditBox_ApplicationZoom::OnKillFocus(CMsgInfo& message) {
    const int result = CEditBox_Value::OnKillFocus(message);
    if (result == 0 || m_data == nullptr) return result;
    if (!ShouldValidate(&message)) return result;
    std::string zoom;
    if (m_data->GetOptionString("SpecifyZoomValue", zoom) != S_OK) return result;
    CCstPosterChecker checker(m_data, m_window);
    if (!checker.Init("SpecifyZoomValue", zoom)) return result;
    // The warning takes the focus: no second check while it is up.
    m_closing = true;
    checker.Check("SpecifyZoomValue", zoom);
    m_closing = false;
    return result;
}

int CCheckBox_ApplicationZoom::OnCommand(CMsgInfo& message) {
    const int result = CCheckBox::OnCommand(message);
    if (IsDlgButtonChecked(m_dialog, GetControlID()) != BST_CHECKED) return result;
    std::u16string library;
    UINT id = 0;
    if (m_data != nullptr &&
        GetLayoutResourceId(m_data, "EDT_T013_SpecifyZoomValue", "Resource", library, id)) {
        HWND zoom = GetDlgItem(m_dialog, static_cast<int>(id));
        if (zoom != nullptr) SetFocus(zoom);
    }
    if (m_data != nullptr) m_data->SetOptionString("SpecifyZoomValue", "100");
    return result;
}

}  // namespace Zqpf
