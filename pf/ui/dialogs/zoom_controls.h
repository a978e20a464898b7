// The application-zoom pair of the basic tab: the check box that switches
// the application's zoom and the zoom value, read-only while the zoom
// cannot apply; a zoom value the user leaves is checked against the poster
// tiling.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

// The feature's current option is `option`; false when it cannot be read.
bool IsFeatureOption(CCtrlBase& control, const std::string& feature, const std::string& option);

class CEditBox_ApplicationZoom : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    // Read-only while "ApplicationZoom" is "Off" and either no multiple-up
    // or page layout is chosen, or the page layout is a poster.
    void Update(BYTE flags, bool valueChanged) override;
    int OnKillFocus(CMsgInfo& message) override;
    // Any text passes while the application's zoom is off.
    bool FilterNumericText(std::u16string& text) override;
};

class CCheckBox_ApplicationZoom : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    // Checking it puts the focus into the zoom value and sets it to 100.
    int OnCommand(CMsgInfo& message) override;
};

}  // namespace Zqpf
