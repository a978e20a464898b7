// The header/footer dialog's controls: the list of printed items (each row
// shows the item, whether it is printed and where; a double click moves it
// to its next usable choice), the font face chosen from the printer's fonts,
// the font size typed or picked (digits within the feature's range), bold
// and italic check boxes captioned in their own style, and the colours,
// each drawn with a square of its colour.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit_combo.h"
#include "ui/controls/ctrl_list.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class CListBox_HFPrintedItems : public CListBox {
  public:
    using CListBox::CListBox;

    int Refresh(CMsgInfo& message) override;
    int OnDrawItem(LPARAM record) override;
    int OnCommand(CMsgInfo& message) override;
    virtual int ToggleItem(CMsgInfo& message);

    // The position text of an item's position option; empty when unknown.
    std::u16string PositionText(const std::string& position);
};

// The font names of the printer: its TrueType fonts, then its device fonts.
class CDspInfo_HFFont : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;

    // The font list is built when the feature is bound, not at every refresh.
    bool SetFeature(const std::string& feature) override;
    bool UpdateValue() override;
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;
    bool LoadOptions(OptionList& options) override;

    // The stored face name; an empty one becomes the model's default face.
    std::u16string CurrentFontName();
};

class CComboBox_HFFont : public CComboBox {
  public:
    using CComboBox::CComboBox;

    bool Initialize(CToolTip* toolTip) override;
    void GetCurrentOptionText(std::u16string& text) override;
};

class CEditComboBox_HFFontSize : public CEditComboBox {
  public:
    using CEditComboBox::CEditComboBox;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    int OnKillFocus(CMsgInfo& message) override;

    bool IsValidFontSize(const std::u16string& text);
    LONG GetMinimumSize() const { return m_minimum; }
    LONG GetMaximumSize() const { return m_maximum; }

  protected:
    void ShowRangeMessage();
    // The last stored text back in the edit, selected, with the focus.
    void Restore();

    LONG m_minimum = 0;
    LONG m_maximum = 0;
};

class CCheckBox_HFFontBoldItalic : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    ~CCheckBox_HFFontBoldItalic() override;

    int OnActivate(CMsgInfo& message) override;
    HFONT GetCaptionFont() const { return m_font; }

  private:
    HFONT m_font = nullptr;
};

class CComboBox_HFFontColor : public CComboBox {
  public:
    using CComboBox::CComboBox;

    void DrawIcons(DRAWITEMSTRUCT* item) override;
    // The colour an option keyword names; black for any other.
    static COLORREF OptionColour(const std::string& keyword);
};

}  // namespace Zqpf
