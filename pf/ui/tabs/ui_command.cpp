/*
 * Opens a dialog or nested property sheet between a snapshot of the options and a possible
 * rollback. Execute takes the snapshot first, opens the window, restores when it ends with
 * IDCANCEL and then drops the snapshot, so with any other closing code the changes made meanwhile
 * stay in the data manager. The dialog variants hook in through AfterCancel, which runs after the
 * restore and so judges the restored values, not those entered in the cancelled dialog.
 */
#include "ui/tabs/ui_command.h"

#include <vector>

#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/msgbox.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

CUICmd_SettingsBackup::~CUICmd_SettingsBackup() = default;

LONG CUICmd_SettingsBackup::Execute() {
    // Without a data manager the snapshot is left empty; Restore then answers 0 and changes
    // nothing.
    m_snapshot.reset(m_data != nullptr ? m_data->SaveCurrentOptions() : nullptr);
    return 1;
}

LONG CUICmd_SettingsBackup::Restore() {
    if (m_data == nullptr || !m_snapshot) return 0;
    m_data->RestoreOptions(*m_snapshot);
    return 1;
}

void CUICmd_SettingsBackup::Free() { m_snapshot.reset(); }

void ApplyConfirmedChange(IDataMgr* data, const std::string& feature, const std::string& option,
                          bool always) {
    if (data == nullptr) return;
    CFinalSolutionsInfo solutions;
    const bool accepted = data->CstCheckAndConfirm(nullptr, 0, feature, option, &solutions);
    if (!accepted && !always) return;
    // A copy: setting an option may run code that reads the record again.
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs) data->SetOptionString(pair.feature, pair.option);
}

LONG CUICmd_OpenDlg::Execute() {
    if (m_pDlg == nullptr) return 0;
    m_backup.Execute();
    const LONG result = m_pDlg->Open();
    if (result == IDCANCEL) {
        m_backup.Restore();
        AfterCancel();
    }
    m_backup.Free();
    return result;
}

void CUICmd_OpenDlg_JobType::AfterCancel() {
    std::u16string text;
    bool read = false;
    if (m_name == "DLG_D047_CreateBackgroundForm") {
        read = m_data->GetOptionW("FormName", text) == S_OK;
    } else if (m_name == "DLG_D002_SecurePrint" || m_name == "DLG_D003_SamplePrint") {
        read = m_data->GetOptionW("SecurePrintUserID", text) == S_OK;
    }
    // For a dialog name matched by neither branch read stays false, so its cancel ends in
    // NormalPrint as well.
    if (!read || text.empty()) m_data->SetOptionString("JobType", "NormalPrint");
}

void CUICmd_OpenDlg_CustomPaperSize::AfterCancel() {
    std::string option;
    if (m_data->GetOptionString("PaperSize", option) == S_OK)
        m_data->ChangeOptionWithMessages("PaperSize", option, m_data->GetCstHandler(), m_owner);
    // The flag is only pulsed: raised through the constraint engine, then written back directly,
    // before the output size is re-applied.
    m_data->ChangeOptionWithMessages("IsCustomDlgReadyToClose", "True", m_data->GetCstHandler(),
                                     m_owner);
    m_data->SetOptionString("IsCustomDlgReadyToClose", "False");
    if (m_data->GetOptionString("OutputPaperSize", option) == S_OK)
        m_data->ChangeOptionWithMessages("OutputPaperSize", option, m_data->GetCstHandler(),
                                         m_owner);
}

void CUICmd_OpenDlg_EmailJobConfirmation::AfterCancel() {
    std::u16string address;
    // A failed read counts as no address, so the notice is switched off then too.
    if (m_data->GetOptionW("EMailAddress", address) != S_OK) address.clear();
    if (address.empty()) ApplyConfirmedChange(m_data, "MailNotify", "Off", false);
}

LONG CUICmd_OpenPropSheet::Execute() {
    if (m_pDlg == nullptr) return 0;
    m_backup.Execute();
    std::vector<std::string> action;
    // Start page action[2] is read only from exactly three values; otherwise the sheet's start
    // page is left alone.
    if (m_data != nullptr && m_data->GetFeatureDDAttribute(m_feature, "*Action:", action) == S_OK &&
        action.size() == 3) {
        m_pDlg->SetStartPage(action[2]);
    }
    const LONG result = m_pDlg->Open();
    if (result == IDCANCEL) m_backup.Restore();
    m_backup.Free();
    return result;
}

}  // namespace Zqpf
