/*
 * Lets the user pick a form file, registers it and, once the result is confirmed, makes it the
 * form overlay setting. The button browses first, then runs the register command with the chosen
 * path and the sheet's window as owner. During the command, the overrides here fetch accounting
 * data from the tool's client or show the user-details prompt. The file dialog's OK label is set
 * by one of two routes, the item dialog's own call or a hook on the classic dialog, and both read
 * it from the data manager's string library.
 */
#include "ui/dialogs/forms/form_register.h"

#include <cstring>

#include "framework/base/system/system_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "ui/controls/file_dialogs.h"
#include "ui/dialogs/accounting_dialogs.h"
#include "ui/docevent/accounting_client.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/tab_controls.h"

namespace Zqpf {

namespace {

// Copies a terminated text of at most `chars` units (terminator included);
// an unterminated one leaves the field empty.
void CopyField(WCHAR* to, const WCHAR* from, size_t chars) {
    size_t length = 0;
    while (length < chars && from[length] != 0) ++length;
    // With `chars` 4, "abc" stops at 3 and is copied whole, while four units without a terminator
    // reach 4 and become the empty text. The terminator therefore lands at index `chars` - 1 at
    // the latest.
    if (length == chars) length = 0;
    std::memcpy(to, from, length * sizeof(WCHAR));
    to[length] = 0;
}

// The writes go through a volatile pointer because the compiler could otherwise drop the clearing
// of memory that is not read again.
void Wipe(void* bytes, size_t size) {
    volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
    while (size-- > 0) *at++ = 0;
}

std::u16string DisplayText(IDataMgr* data, const std::string& feature) {
    std::u16string text;
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, text)) text.clear();
    return text;
}

constexpr UINT kFormFilterString = 20413;
constexpr UINT kFormOkLabelString = 23083;
constexpr DWORD kFormOpenFlags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

}  // namespace

// ---- The accounting step -------------------------------------------------------------------

bool CUICmd_RegisterForm_Sheet::AcquireAccountInfo(ILayoutHandler*, WCHAR* userId, WCHAR* password,
                                                   WCHAR* accountId) {
    // Checked before COM is initialised, so this return leaves no initialisation to balance.
    if (userId == nullptr || password == nullptr || accountId == nullptr) return false;
    // The client ends with a CoUninitialize of its own; this call is the one
    // it balances, the caller's stays the caller's.
    if (FAILED(CoInitialize(nullptr))) return false;
    ToolAccountRecord record{};
    CAccountingToolClient client;
    // The job's record encodes the password itself: the tool's answer is
    // taken as typed, so that it is encoded once.
    client.scramblePassword = false;
    // The client works on this local record through the pointer, so the record is declared first
    // and outlives it.
    client.account = &record;
    bool cancelled = false;
    const bool filled = client.AcquireAccountInfo(m_owner, &cancelled);
    // The targets are written only on success. Each must have room for the tool's full field size,
    // as CopyField cannot see how large they are.
    if (filled) {
        CopyField(userId, record.userId, kToolUserIdChars);
        CopyField(password, record.password, kToolPasswordChars);
        CopyField(accountId, record.accountId, kToolAccountIdChars);
    }
    // Done whether or not the call succeeded, because the record can hold the password as typed.
    Wipe(&record, sizeof record);
    return filled;
}

bool CUICmd_RegisterForm_Sheet::IsEnterUserDetailsNeeded(IDeviceModelMgr* manager,
                                                         const std::string& jobType) {
    // The qualification is needed: the bare name would find this member again and recurse without
    // end.
    return Zqpf::IsEnterUserDetailsNeeded(manager, jobType);
}

int CUICmd_RegisterForm_Sheet::ShowEnterUserDetailsDialog(IDataMgr* dataMgr, ILayoutHandler*) {
    return Zqpf::ShowEnterUserDetailsDialog(dataMgr, m_owner);
}

// ---- The file dialog -------------------------------------------------------------------------

std::u16string CCommOpenFileDlg_SubmitForm::OkLabel() {
    std::u16string label;
    if (m_data == nullptr || !m_data->LoadDescriptionString(kFormOkLabelString, label))
        label.clear();
    return label;
}

bool CCommOpenFileDlg_SubmitForm::PrepareItemDialog(IFileOpenDialog* dialog) {
    if (!CCommOpenFileDlg::PrepareItemDialog(dialog)) return false;
    const std::u16string label = OkLabel();
    // An empty label skips the call and leaves the system's own button text. After the release the
    // caller must not use the dialog pointer again.
    if (!label.empty() && FAILED(dialog->SetOkButtonLabel(label.c_str()))) {
        dialog->Release();
        return false;
    }
    return true;
}

bool CCommOpenFileDlg_SubmitForm::FillOpenFileName(WorkArea& area) {
    if (!CCommOpenFileDlg::FillOpenFileName(area)) return false;
    // The explorer style has to go with the hook: without it a hooked dialog takes the old style
    // and sends no CDN_INITDONE.
    area.ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
    area.ofn.lpfnHook = reinterpret_cast<void*>(&SubmitFormDialogHook);
    // The hook gets a bare pointer, so this object must live until the dialog has closed.
    // BrowseFormFile keeps it on its stack across Show.
    area.ofn.lCustData = reinterpret_cast<LPARAM>(this);
    return true;
}

UINT_PTR SubmitFormDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        if (ofn != nullptr) SetWindowLongPtrW(dialog, GWLP_USERDATA, ofn->lCustData);
        return 0;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notify == nullptr || notify->hdr.code != CDN_INITDONE) return 0;
    auto* self =
        reinterpret_cast<CCommOpenFileDlg_SubmitForm*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    // Stays null until WM_INITDIALOG has stored the object, so an earlier notification changes
    // nothing.
    if (self == nullptr) return 0;
    const std::u16string label = self->OkLabel();
    // The hook's window is a child of the real file dialog, so the OK button has to be looked up
    // in the parent.
    if (!label.empty()) SetDlgItemTextW(GetParent(dialog), IDOK, label.c_str());
    return 0;
}

// ---- The button ------------------------------------------------------------------------------

int CButton_OpenRegisterForm::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() != WM_COMMAND || HIWORD(message.GetWParam()) != BN_CLICKED) return 0;
    return OnClicked(message);
}

bool CButton_OpenRegisterForm::BrowseFormFile(std::u16string& path, std::u16string& fileName) {
    if (m_data == nullptr) return false;
    CCommOpenFileDlg_SubmitForm dialog(m_window, m_data);
    const std::u16string pattern = DisplayText(m_data, "FormBrowseFilter");
    std::u16string filter;
    if (!m_data->LoadDescriptionString(kFormFilterString, filter)) filter.clear();
    // A filter text of "Forms (%s)" with the pattern "*.abc" becomes "Forms (*.abc)". A text
    // without the mark is used as it stands.
    const size_t at = filter.find(u"%s");
    if (at != std::u16string::npos) filter.replace(at, 2, pattern);
    dialog.AddFilter(filter, pattern);
    std::u16string folder;
    if (m_data->GetOptionW("FormFolder", folder) != S_OK) folder.clear();
    dialog.SetInitialFolder(folder);
    dialog.SetTitle(DisplayText(m_data, "FormBrowseTitle"));
    dialog.SetFlags(IsOSVersion6OrLater() ? kFormOpenFlags : kFormOpenFlags | OFN_HIDEREADONLY);
    std::u16string chosenFolder;
    std::u16string name;
    if (!dialog.Show(chosenFolder, name) || name.empty()) return false;
    // The two parts are joined as they are, so the folder must bring its own trailing separator.
    path = chosenFolder + name;
    fileName = name;
    return true;
}

int CButton_OpenRegisterForm::OnClicked(CMsgInfo& message) {
    std::u16string path;
    std::u16string fileName;
    if (BrowseFormFile(path, fileName) && m_data != nullptr) {
        CUICmd_RegisterForm_Sheet command(m_data, m_data->GetLayoutHandler(), path, m_dialog);
        if (command.Execute()) {
            std::u16string context;
            m_data->GetLayoutText("String", context);
            CCstMessage_Completed completed(m_data, context, m_dialog);
            // The overlay setting changes only when the completion message is closed with OK. The
            // refresh is posted after the setting, so that controls read the new name.
            if (completed.Show(fileName) == IDOK) {
                m_data->SetOptionW("FormOverlayName", FormOverlayNameOf(fileName));
                message.PostRefresh();
            }
        }
    }
    // Reached after a cancel or a failure too, so the focus returns to the button in each case.
    if (m_window != nullptr) SetFocus(m_window);
    return 0;
}

}  // namespace Zqpf
