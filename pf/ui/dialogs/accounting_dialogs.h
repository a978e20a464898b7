// Who prints and on which account: the accounting dialog with its job-owner
// and billing-ID boxes, and the user-details dialog the document events show
// at print time when the account pop-up is switched on.  The dialog asks for
// the job-owner name or the billing ID (with their passwords) and the
// account ID; its OK button stays dimmed until the entry the account needs
// is typed, and OK refuses a billing-ID password shorter than the printer's
// minimum.  Boxes the site wants hidden show their text as "*".
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "platform/types.h"
#include "platform/window.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

class IDataMgr;
class IDeviceModelMgr;

// ---- The job-owner and billing-ID boxes -----------------------------------------------

// The typed name goes to the display text at once, cut to the feature's
// byte limit in the feature set's code page; a blank-only name is refused.
class CEditBox_JobOwnerName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnUpdate(CMsgInfo& message) override;
    bool IsInRange(const std::u16string& text) override;
};

// Single-byte characters within the feature's length limits; empty is valid.
class CEditBox_JobOwnerNamePassword : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool IsInRange(const std::u16string& text) override;
};

// The billing ID enables its password box (and the box's title) exactly
// while it is not empty.
class CEditBox_BillingID : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnUpdate(CMsgInfo& message) override;
    bool IsInRange(const std::u16string& text) override;

  protected:
    // Enables the named password control and its title by the billing ID.
    void EnablePassword(const char* control, bool enable);
};

// An enabled password box shorter than the minimum number of digits is
// refused with message 55; the last good text comes back.
class CEditBox_BillingIDPassword : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool Validate() override;
    // Disabled while its billing ID box is empty.
    int Refresh(CMsgInfo& message) override;
    void ShowInputError() override;
};

// ---- The print-time user-details dialog ----------------------------------------------

class CDlgEnterUserDetails : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    // Starts from the defaults when the previous details are not to be
    // shown, and decides whether the account is given by job owner or by
    // billing ID.
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
};

class CEditBox_JobOwnerName_Popup : public CEditBox_JobOwnerName {
  public:
    using CEditBox_JobOwnerName::CEditBox_JobOwnerName;
    // Masks the text when the site hides the job-owner name.
    int OnActivate(CMsgInfo& message) override;
    // Enables OK by the typed name when the account is the job owner's.
    int OnUpdate(CMsgInfo& message) override;
};

class CEditBox_BillingID_Popup : public CEditBox_BillingID {
  public:
    using CEditBox_BillingID::CEditBox_BillingID;
    // The job-owner switch masks the billing ID too.
    int OnActivate(CMsgInfo& message) override;
    int OnUpdate(CMsgInfo& message) override;
};

class CEditBox_AccountID_Popup : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    int OnActivate(CMsgInfo& message) override;
};

// Dims OK while the entry the account needs is empty.
class CCstHandler_EnterUserDetailsOk : public CCstHandler_Override {
  public:
    CCstHandler_EnterUserDetailsOk(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    IDataMgr* m_data;
};

class CButton_EnterUserDetailsOk : public CButton {
  public:
    using CButton::CButton;
    ~CButton_EnterUserDetailsOk() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_EnterUserDetailsOk> m_handler;
};

// ---- The prompt of the document events -------------------------------------------------

// Whether the user-details prompt is due for a job of `jobType`.
bool IsEnterUserDetailsNeeded(IDeviceModelMgr* view, const std::string& jobType);

// Shows "DLG_D030_EnterUserDetails" over `data` (which must carry a
// constraint handler) owned by `owner`; the settings are restored on
// Cancel and saved for the printer on OK.  1 when the user confirmed, 2
// when the user cancelled or the dialog could not be made (then message 76
// says that the details are missing).
int ShowEnterUserDetailsDialog(IDataMgr* data, HWND owner);

// Runs the dialog `name` of the layout at print time over `data` (which
// must carry a constraint handler), owned by `owner`: the open-dialog
// command backs the settings up and restores them unless the user
// confirms.  The dialog's answer; IDCANCEL when it cannot be made.
LONG RunPrintTimeDialog(IDataMgr* data, HWND owner, const char* name);

}  // namespace Zqpf

namespace Zqpf {

// ---- The accounting dialog ---------------------------------------------------------------

// OK needs a job-owner name while its box is enabled, valid controls, and a
// billing-ID password of at least the printer's minimum.
class CDlgAccounting : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK(CMsgInfo& message) override;
};

// Hides "UseTool" where the accounting tool is not available.
class CCstHandler_AccountingSystem : public CCstHandler_Override {
  public:
    CCstHandler_AccountingSystem(ICstHandler* wrapped, bool toolAvailable)
        : CCstHandler_Override(wrapped), m_toolAvailable(toolAvailable) {}
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;

  private:
    bool m_toolAvailable;
};

// Without the tool, a stored "UseTool" becomes "None" and is not offered.
class CComboBox_AccountingSystem : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_AccountingSystem() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_AccountingSystem> m_handler;
};

// A change of the job-owner-name choice raises no conflict message and
// clears the job-owner password of the current account mode.
class CCstHandler_SpecifyJobOwnerName_ComboBox : public CCstHandler_Override {
  public:
    CCstHandler_SpecifyJobOwnerName_ComboBox(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;

  private:
    IDataMgr* m_data;
};

class CComboBox_SpecifyJobOwnerName : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_SpecifyJobOwnerName() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_SpecifyJobOwnerName_ComboBox> m_handler;
};

// The job-owner box of the accounting dialog: bound to the login name it
// shows the user's login name, cut to the feature's byte limit, read-only.
class CEditBox_JobOwnerName_Init : public CEditBox_JobOwnerName {
  public:
    using CEditBox_JobOwnerName::CEditBox_JobOwnerName;
    bool Validate() override;
    int Refresh(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;

    const std::u16string& GetLoginName() const { return m_loginName; }

  private:
    bool BoundToLoginName() const;

    std::u16string m_loginName;
};

// The longest start of `name` that fits `maximum` bytes in the ANSI code
// page, a double-byte character counting 2 and never split.
std::u16string CutLoginName(const std::u16string& name, DWORD maximum);

// In "User" mode the defaults button works without permission and resets
// only the user's own account set.
class CButton_DefaultAccounting : public CButton {
  public:
    using CButton::CButton;
    LONG LimitStateByAccess(LONG state) override;
    int RunDefault() override;
};

}  // namespace Zqpf
