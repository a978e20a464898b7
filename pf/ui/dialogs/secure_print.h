// The held-job dialogs: secure print (user ID, passcode, document name) and
// sample print (user ID, document name).  The user ID is needed on OK only
// for the page-description driver; the passcode is disabled and emptied
// while there is no user ID, and must have at least the printer's minimum
// number of digits.
#pragma once

#include <string>

#include "ui/controls/ctrl_edit.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

class IDeviceModelMgr;

class CDlgSecurePrint : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
    INT_PTR OnCancel(CMsgInfo& message) override;

  protected:
    // The user ID the dialog opened with: it decides the Cancel notice.
    std::u16string m_savedUserID;
};

class CDlgSamplePrint : public CDlgSecurePrint {
  public:
    using CDlgSecurePrint::CDlgSecurePrint;
    INT_PTR OnOK(CMsgInfo& message) override;
    INT_PTR OnCancel(CMsgInfo& message) override;
};

// Common to both dialogs: OK ends the dialog when every control is valid
// and either the user ID box holds text or the driver is not the
// page-description one; else the missing-ID message for `jobType`.
INT_PTR EndHeldJobDialog(CDspDlg& dialog, IDataMgr* data, HWND window, CMsgInfo& message,
                         const std::string& userIdControl, const std::string& jobType);

class CEditBox_SecurePrintUserID : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnUpdate(CMsgInfo& message) override;
    // Not blank only; the byte length in the feature set's code page within
    // the maximum, the character count not below the minimum unless empty.
    bool IsInRange(const std::u16string& text) override;
    // The refusal of an identifier (message 5 on a multifunction device,
    // else 24).
    void ShowInputError() override;
};

class CEditBox_SecurePrintPasscode : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool Validate() override;
    int OnUpdate(CMsgInfo& message) override;
    // The framework's length and character rules, and at least the minimum
    // number of digits unless empty: a short passcode is refused when the
    // box is left too, so that the last good passcode is the one restored.
    bool IsInRange(const std::u16string& text) override;
    // Message 55 with the minimum number of digits.
    void ShowInputError() override;
};

class CEditBoxMBCS_DocName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnUpdate(CMsgInfo& message) override;
    void ShowInputError() override;
};

// ---- The confirmation at print time ---------------------------------------------------

// Whether a job of `jobType` asks the user to confirm its secure-print
// settings before it starts: a secure job whose "ConfirmAtPrint" is "On".
bool IsSecurePrintConfirmationDue(IDeviceModelMgr* view, const std::string& jobType);

// Shows "DLG_D002_SecurePrint" over `data` (which must carry a constraint
// handler) owned by `owner`, so that the user sees the job's user ID and
// passcode and may type others.  What OK leaves is this job's: nothing is
// saved, the next job asks again.  Cancel, or a dialog that cannot be made,
// restores the settings.  1 when the user confirmed, 2 otherwise.
int ShowSecurePrintConfirmation(IDataMgr* data, HWND owner);

}  // namespace Zqpf
