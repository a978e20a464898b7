/*
 * Ties the address dialog's OK button and the browser launch to whether a web address is present.
 * The edit box switches OK directly from its window text, while the button's own constraint
 * handler judges the stored "SpecifyURL"; cancelling runs the same stored-address test.
 */
#include "ui/dialogs/enter_url.h"

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr LONG kActionDimOut = 8;

// An address that cannot be read counts as none, just like an empty one.
bool HasURL(IDataMgr* data) {
    std::u16string address;
    return data != nullptr && data->GetOptionW("SpecifyURL", address) == S_OK && !address.empty();
}

}  // namespace

// ---- The address ------------------------------------------------------------------------

int CEditBox_URL::OnUpdate(CMsgInfo& message) {
    CEditBox::OnUpdate(message);
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, "BTN_D075_OK", "Resource", library, id)) return 1;
    HWND ok = GetDlgItem(m_dialog, static_cast<int>(id));
    if (ok == nullptr) return 1;
    // Uses the window's text, since the stored address may still lag behind the typing.
    EnableWindow(ok, GetWindowText().empty() ? FALSE : TRUE);
    return 1;
}

LONG CCstHandler_URLOk::GetFeatureState(const std::string& feature) {
    if (!HasURL(m_data)) return kActionDimOut;
    return CCstHandler_Override::GetFeatureState(feature);
}

CButton_URLOk::~CButton_URLOk() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_URLOk::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler = std::make_unique<CCstHandler_URLOk>(m_data->GetCstHandler(), m_data);
    // The handler passed here is borrowed from m_handler, which therefore has to exist before this
    // call.
    return InitializeOverHandler(m_handler.get(), toolTip);
}

void SwitchBrowserOffWithoutURL(IDataMgr* data) {
    if (data == nullptr || HasURL(data)) return;
    ApplyConfirmedChange(data, "LaunchWebBrowser", "Off", false);
}

void CUICmd_OpenDlg_SpecifyURL::AfterCancel() { SwitchBrowserOffWithoutURL(m_data); }

}  // namespace Zqpf
