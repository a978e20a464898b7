// Controls of the graphics tab and of the colour and image pages: the
// read-only print-position summary, the application-zoom slider and box,
// the toner-save check box and combo box that share one title text, the
// colour-correction lists (hidden in the general graphics mode), the
// image-type preview picture and the colour pages' Defaults buttons, which
// forget the chosen profile files before restoring the page.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/controls/ctrl_list.h"

namespace Zqpf {

// The print-position summary: the chosen position and, when it is
// adjusted, both shifts in the user's unit.
class CEditBox_ImageShiftSummary : public CEditBox_Summary {
  public:
    CEditBox_ImageShiftSummary(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                               const std::string& name)
        : CEditBox_Summary(info, data, dialog, name) {}

    int Refresh(CMsgInfo& message) override;

    // Inches when the "Units" default says so, millimetres otherwise.
    bool IsInches();
    // Tenths of a millimetre to what the box shows: unchanged in
    // millimetres, hundredths of an inch (rounded half up) in inches.
    static LONG ToDisplayUnits(LONG value, bool inches);
    // A display value as text: one decimal in millimetres, two in inches.
    std::u16string FormatValue(LONG value, bool inches) const;
    // The whole summary, built from the current settings.
    std::u16string BuildSummary();

  private:
    WORD m_decimals = 1;
};

// The zoom slider: its five scale labels follow its state.
class CSliderCtrl_AppZoomValue : public CSliderCtrl {
  public:
    using CSliderCtrl::CSliderCtrl;
    void ApplyState() override;
};

// The zoom box: checked and stored only while the graphics tab is shown.
class CEditBox_AppZoomValue : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    bool Validate() override;
};

// The title text "TXT_T005_TonerSave" follows whichever of the two
// controls the layout gives it to.
class CCheckBox_TonerSave : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    void ApplyState() override;
};
class CComboBox_TonerSave : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void ApplyState() override;
};

// Hides the colour-correction lists in the general graphics mode; in the
// expert mode the rules decide.
class CCstHandler_GraphicsMode : public CCstHandler_Override {
  public:
    CCstHandler_GraphicsMode(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    IDataMgr* m_data;
};

class CListBox_GraphicsMode : public CListBox {
  public:
    using CListBox::CListBox;
    ~CListBox_GraphicsMode() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_GraphicsMode> m_handler;
};

// The picture of the chosen image type, quality and colour handling.
class CBitmapCtrl_ImageTypePreview : public CBitmapCtrl {
  public:
    CBitmapCtrl_ImageTypePreview(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name);

    // Redrawn at every refresh of the page.
    bool NeedsRedraw(bool, bool) override { return true; }
    LONG GetBitmapID() override;

    // The code of an option keyword; a keyword the table does not list is 0.
    DWORD OptionCode(const std::string& keyword);
    // The preview key of the current settings; -1 for a page-description
    // kind without a preview.
    LONG PreviewKey();
    // The picture of a key; 0 for a key without one.
    DWORD BitmapOf(DWORD key);

  private:
    void InitBitmapMap();
    void InitOptionMap();
    DWORD Code(const std::string& feature);

    std::map<std::string, DWORD> m_options;
    std::map<DWORD, DWORD> m_bitmaps;
};

// Defaults of the colour pages: the chosen profile files are forgotten
// first, then the page's defaults are restored.
class CButton_DefaultColor : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};
class CButton_DefaultProFile : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

// The empty profile paths the colour pages' Defaults buttons write first.
void ForgetProfileFiles(IDataMgr* data);

}  // namespace Zqpf
