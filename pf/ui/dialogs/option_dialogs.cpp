/*
 * Lets the model's rules see which page or dialog is open, and adds the checks and bookkeeping a
 * few dialogs need on OK. Each opening handler sets its flag feature to "True" before it calls the
 * base class, so that whatever the base evaluates while it starts up already finds the flag set.
 * The edge-erase page clears its flag when it is left; the dialogs clear nothing here. A null data
 * manager skips the model access.
 */
#include "ui/dialogs/option_dialogs.h"

#include <algorithm>
#include <vector>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/dialog.h"

namespace Zqpf {

INT_PTR CPropPageEdgeErase::OnSetActive(CMsgInfo& message) {
    if (m_data != nullptr) m_data->SetOptionString("IsOpenEdgeErasePropPage", "True");
    return CDspPropPage::OnSetActive(message);
}

INT_PTR CPropPageEdgeErase::OnKillActive(CMsgInfo& message) {
    // The base decides first: a non-zero answer means the page stays active, so the flag must not
    // be cleared before it.
    const INT_PTR refused = CDspPropPage::OnKillActive(message);
    if (refused != 0) return refused;
    if (m_data != nullptr) m_data->SetOptionString("IsOpenEdgeErasePropPage", "False");
    return 0;
}

INT_PTR CDlgAdvancedTraySelection::OnInitDialog(CMsgInfo& message) {
    if (m_data != nullptr) m_data->SetOptionString("IsOpenAdvancedTraySelection", "True");
    return CDspFlaggedDlg::OnInitDialog(message);
}

INT_PTR CDlgSeparatorsCovers::OnInitDialog(CMsgInfo& message) {
    if (m_data != nullptr) m_data->SetOptionString("IsOpenSeparatorsCoversDialog", "True");
    return CDspFlaggedDlg::OnInitDialog(message);
}

INT_PTR CDlgSeparatorsCovers::OnOK(CMsgInfo& message) {
    std::string insert;
    if (m_data != nullptr && m_data->GetOptionString("InsertSeparators", insert) == S_OK &&
        insert == "On") {
        std::u16string library;
        UINT id = 0;
        if (GetLayoutResourceId(m_data, "EDT_D008_SeparatorLocations", "Resource", library, id)) {
            HWND box = GetDlgItem(m_window, static_cast<int>(id));
            // Only the first character matters, so a long list cut by the buffer gives the same
            // result. A box that does not exist leaves the zeroed buffer empty and is refused too;
            // a layout without the control skips the check.
            char16_t text[256] = {};
            GetWindowTextW(box, text, 256);
            if (text[0] == u'\0') {
                std::u16string context;
                m_data->GetLayoutText("String", context);
                CCstMessage_68 refusal(m_data, context, m_window);
                refusal.Show();
                SetFocus(box);
                return 0;
            }
        }
    }
    return CDspFlaggedDlg::OnOK(message);
}

INT_PTR CDspOpenFlagDlg::OnInitDialog(CMsgInfo& message) {
    if (m_data != nullptr) m_data->SetOptionString(m_openFlag, "True");
    return CDspFlaggedDlg::OnInitDialog(message);
}

bool CDlgTransparencySeparators::IsToolTipEnabled() {
    std::string kind;
    if (m_data != nullptr && m_data->GetOptionString("PDLKind", kind) == S_OK && kind == "GWL")
        return true;
    return CDspOpenFlagDlg::IsToolTipEnabled();
}

INT_PTR CDlgTrimmerSquareFold::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    // The value of "StandardPaperSize" is itself the name of a feature, so the paper keyword takes
    // two reads.
    std::string trim, standard, paper;
    // A model that cannot say whether it trims still closes on OK.
    if (m_data != nullptr && m_data->GetOptionString("BookletTrim", trim) == S_OK && trim == "On" &&
        m_data->GetOptionString("StandardPaperSize", standard) == S_OK &&
        m_data->GetOptionString(standard, paper) == S_OK) {
        CPaperInfo info(m_data->GetDeviceModelMgr(), paper);
        if (info.width > 0 && info.length > 0) {
            // Rounds to the nearest hundred units, halves up: 2749 gives 27, 2750 gives 2800 / 100
            // = 28.
            const long long longEdge = std::max<long long>(info.width, info.length);
            m_data->SetOptionInt("TrimWidthLongEdgeSize", static_cast<LONG>((longEdge + 50) / 100));
        }
    }
    EndDialog(m_window, IDOK);
    return IDOK;
}

}  // namespace Zqpf
