// Choosing and naming a form file: the browse button of the background-form
// and form-overlay dialogs, which runs a file dialog and checks the chosen
// folder and name against the features' rules; the two name boxes with
// their own messages; and the font-size rules of the font set-up box,
// which takes sizes in half points and shows them with the user's decimal
// separator.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_edit_combo.h"

namespace Zqpf {

class CButton_BrowseForm : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
    // The display text followed by the "opens a window" suffix.
    const std::u16string& GetTitleText() override;
    // "FormName" for "BTN_D047_Browse", "FormOverlayName" for
    // "BTN_D053_Browse", none for any other.
    std::string GetNameFeature() const;
    // Asks until a folder and name are accepted or the dialog is cancelled;
    // writes "FormFolder" and the name feature unless both are empty.
    virtual void Browse();
    virtual bool CheckSelection(const std::u16string& folder, const std::u16string& name);
};

// The chosen file's name without its extension (everything from the last
// ".").
std::u16string RemoveExtension(const std::u16string& name);

class CEditBox_FormName : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    // An empty name is accepted.
    bool IsInRange(const std::u16string& text) override;
    void ShowInputError() override;
};

// Stores any text when left; the length is checked only when the dialog is
// confirmed.
class CEditBox_FormOverlayName : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    int OnKillFocus(CMsgInfo& message) override;
    void ShowInputError() override;
    LRESULT HandleHotKey(CMsgInfo& message) override;
};

// The font-size rules of "CMB_D054_FontSetupNotAppFontSize", in tenths of a
// point: digits and the separator only, a length within [minLength,
// maxLength] (0 for no maximum), one decimal, and a size within [minimum,
// maximum] whole points.
struct FontSizeRules {
    std::u16string separator = u".";
    DWORD minLength = 0;
    DWORD maxLength = 0;
    LONG minimum = 0;
    LONG maximum = 0;
};
bool IsValidFontSize(const std::u16string& text, const FontSizeRules& rules);
// The size rounded down to a whole or half point and shown without a zero
// decimal: 10.7 becomes 10.5, 10.3 becomes 10; false for an invalid text.
bool NormalizeFontSize(const std::u16string& text, const FontSizeRules& rules,
                       std::u16string& shown);
// "." replaced by the separator, unless it is ".".
std::u16string TranslateFontSizeText(const std::u16string& text, const std::u16string& separator);

// The font set-up dialog's editable size box: sizes in half points, shown
// with the user's decimal separator, refused outside the feature's range
// with the range message and the previous text.
class CEditComboBox_FontSize : public CEditComboBox {
  public:
    using CEditComboBox::CEditComboBox;

    // The size is kept as its text, whatever range the description gives
    // it (the generic display information would make a ranged feature a
    // number).
    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    // The entries are not put through the per-control substitution: only
    // "." becomes the user's separator.
    std::u16string TranslateText(const std::u16string& text) override;
    int OnKillFocus(CMsgInfo& message) override;

    bool IsValidFontSize(const std::u16string& text);
    // The rules in force: the separator, the display information's lengths
    // and the feature's range in whole points.
    FontSizeRules Rules();
    const std::u16string& GetSeparator() const { return m_separator; }

  protected:
    void ShowRangeMessage();
    void ReadSeparator();

    std::u16string m_separator;
    LONG m_minimum = 0;
    LONG m_maximum = 0;
};

}  // namespace Zqpf
