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

}  // namespace Zqpf
