// Two entry rules of the job dialogs: the mailbox number of the
// save-to-mailbox dialog (digits only; the value 0 shows as an empty box)
// and the e-mail address of the e-mail confirmation dialog, whose OK button
// follows the typed text while the user types and the stored address at
// every refresh.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

class CEditBox_MailBoxNumber : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    void SetTextAndSelect(const std::u16string& text) override;
    // The empty text is 0; no sign is allowed.
    bool FilterNumericText(std::u16string& text) override;
};

class CEditBox_EmailAddress : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    int OnUpdate(CMsgInfo& message) override;
    bool IsCancelPressed() override;
};

// Dims the OK button while the stored "EMailAddress" is empty.
class CCstHandler_EmailAddressOk : public CCstHandler_Override {
  public:
    CCstHandler_EmailAddressOk(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    IDataMgr* m_data;
};

class CButton_EmailAddressOk : public CButton {
  public:
    using CButton::CButton;
    ~CButton_EmailAddressOk() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_EmailAddressOk> m_handler;
};

}  // namespace Zqpf
