// The controls of the installable-options dialog of the printer's
// properties: the list of the options the printer may have, each row naming
// the option and what is installed (a double click moves to the next choice),
// the printer's driver name, the settings combo box and the defaults button.
// Whatever changes the installed options by hand forgets the printer's
// address, so that the next read-back looks for the device afresh.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_list.h"

namespace Zqpf {

// Empties "NetworkAddress".
void ForgetDeviceAddress(IDataMgr* data);

class CListBox_OptionList : public CListBox {
  public:
    using CListBox::CListBox;
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    virtual int OnItemDoubleClick(CMsgInfo& message);
    // The two texts of a display row: the option's name and what the
    // feature it names holds now.  False past the rows.
    bool GetRowTexts(int row, std::u16string& left, std::u16string& right);

  protected:
    // The feature the option of display row `row` names; empty past the rows.
    std::string RowFeature(int row) const;

    int m_rowHeight = 0;
};

class CStaticText_ProductName : public CStaticText {
  public:
    using CStaticText::CStaticText;
    int Refresh(CMsgInfo& message) override;
};

class CComboBox_SettingsToChange : public CComboBox {
  public:
    using CComboBox::CComboBox;
    int OnCommand(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;
};

class CButton_DefaultOptions : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

}  // namespace Zqpf
