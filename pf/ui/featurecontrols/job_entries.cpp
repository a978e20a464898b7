/*
 * Adapts stock edit, button and constraint handler classes to two job dialogs. The OK button is
 * driven from two sides: the address box switches it from the text in its window, while the
 * button's own display information asks a handler that looks at the stored address. That handler
 * wraps the data manager's handler and is owned by the button, so it has to outlive the display
 * information.
 */
#include "ui/featurecontrols/job_entries.h"

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {
// The constraint action that dims a control out.
constexpr LONG kActionDimOut = 8;
}  // namespace

// ---- Mailbox number ----------------------------------------------------------------

void CEditBox_MailBoxNumber::SetTextAndSelect(const std::u16string& text) {
    CEditBox::SetTextAndSelect(text == u"0" ? std::u16string() : text);
}

// True means the text is refused, for a character other than a digit or a value out of range.
bool CEditBox_MailBoxNumber::FilterNumericText(std::u16string& text) {
    if (text.empty()) return false;
    long long number = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return true;
        // Growth stops at twelve digits, so a very long entry cannot overflow and still counts as
        // a huge number.
        if (number < 100000000000LL) number = number * 10 + (c - u'0');
    }
    // The limits are in stored units: with a scale of 10, a typed 25 is compared as 250.
    const long long stored = static_cast<long long>(GetScale()) * number;
    return stored < GetStoredMin() || stored > GetStoredMax();
}

// ---- E-mail address ----------------------------------------------------------------

int CEditBox_EmailAddress::OnUpdate(CMsgInfo& message) {
    CEditBox::OnUpdate(message);
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, "BTN_D027_OK", "Resource", library, id)) return 1;
    HWND ok = GetDlgItem(m_dialog, static_cast<int>(id));
    if (ok == nullptr) return 1;
    EnableWindow(ok, GetWindowText().empty() ? FALSE : TRUE);
    return 1;
}

bool CEditBox_EmailAddress::IsCancelPressed() {
    HWND focus = GetFocus();
    if (focus != nullptr && focus == GetDlgItem(m_dialog, 3604)) return true;
    return CEditBox::IsCancelPressed();
}

// The feature name plays no part while the address is missing or unreadable; otherwise the wrapped
// handler decides.
LONG CCstHandler_EmailAddressOk::GetFeatureState(const std::string& feature) {
    std::u16string address;
    if (m_data == nullptr || m_data->GetOptionW("EMailAddress", address) != S_OK ||
        address.empty()) {
        return kActionDimOut;
    }
    return CCstHandler_Override::GetFeatureState(feature);
}

CButton_EmailAddressOk::~CButton_EmailAddressOk() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_EmailAddressOk::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    // The display information works on this raw pointer, so the handler is created first and kept
    // in m_handler.
    m_handler = std::make_unique<CCstHandler_EmailAddressOk>(m_data->GetCstHandler(), m_data);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

}  // namespace Zqpf
