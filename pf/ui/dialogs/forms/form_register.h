// The form registration as the sheet runs it: the form job's accounting
// step asks the accounting tool (through its client) or shows the
// user-details prompt, on the sheet's thread and owned by its window.  The
// button that starts it is `CButton_OpenRegisterForm` (ui/tabs).
#pragma once

#include <string>

#include "framework/jobcontrol/form_registration.h"
#include "platform/window.h"
#include "ui/controls/file_dialogs.h"

namespace Zqpf {

// The form file dialog: its OK button says what it does (string 23083 of
// the string library), in the item dialog through the dialog's own call and
// in the classic one through a hook that relabels the button once the
// dialog has started.
class CCommOpenFileDlg_SubmitForm : public CCommOpenFileDlg {
  public:
    using CCommOpenFileDlg::CCommOpenFileDlg;
    ~CCommOpenFileDlg_SubmitForm() override = default;

    // The base preparation, then the label; a label the dialog refuses
    // fails the dialog (it is released, as the base does on failure).
    bool PrepareItemDialog(IFileOpenDialog* dialog) override;
    // The base filling, then the explorer style and the hook, with this
    // object as the hook's data.
    bool FillOpenFileName(WorkArea& area) override;
    // The OK label, or empty when the string library has none.
    std::u16string OkLabel();
};

// The classic dialog's hook: keeps the dialog object with its window at
// WM_INITDIALOG and relabels the frame's OK button at CDN_INITDONE.
UINT_PTR SubmitFormDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class CUICmd_RegisterForm_Sheet : public CUICmd_RegisterForm {
  public:
    CUICmd_RegisterForm_Sheet(IDataMgr* dataMgr, ILayoutHandler* layout, std::u16string formPath,
                              HWND owner)
        : CUICmd_RegisterForm(dataMgr, layout, std::move(formPath)), m_owner(owner) {}

  protected:
    // The tool's user ID, password (as typed: the job's record encodes it,
    // once) and account ID; false when the tool is missing, fails or the
    // user cancels in it.
    bool AcquireAccountInfo(ILayoutHandler* layout, WCHAR* userId, WCHAR* password,
                            WCHAR* accountId) override;
    bool IsEnterUserDetailsNeeded(IDeviceModelMgr* manager, const std::string& jobType) override;
    int ShowEnterUserDetailsDialog(IDataMgr* dataMgr, ILayoutHandler* layout) override;

  private:
    HWND m_owner;
};

}  // namespace Zqpf
