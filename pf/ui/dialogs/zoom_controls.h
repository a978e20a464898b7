// The zoom, paper-size and dual-colour controls of the basic tab: the check
// box that switches the application's zoom and the zoom value, read-only
// while the zoom cannot apply; a zoom value the user leaves, and a paper
// size or poster mode the user picks, are checked against the poster
// tiling.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/dialogs/booklet/booklet_options.h"
#include "ui/dialogs/booklet/poster_booklet.h"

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

// A paper-size list of the basic tab whose changes run the poster check.
// Choosing the custom size opens its dialog at once when the rules let it
// through without a question; otherwise the ordinary change asks.
class CComboBox_PaperSizeGWL : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_PaperSizeGWL() override;
    bool Initialize(CToolTip* toolTip) override;
    int OnSelEndOk(CMsgInfo& message) override;

  private:
    std::unique_ptr<CCstHandler_Poster> m_handler;
};

// The poster modes, checked for the tiling like the paper size.
class CIconicComboBox_PosterMode : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    ~CIconicComboBox_PosterMode() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_Poster> m_handler;
};

// The hue icons stand 13 pixels in and 3 up; the row's text moves as in any
// iconic list.
class CIconicComboBox_DualColorHue : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    void OffsetItemIcon(RECT& rect) override;
};

// The offsets of the hue icon at the given screen resolution.
void OffsetDualColorHueIcon(RECT& rect, int dpiX, int dpiY);

}  // namespace Zqpf
