// The edit boxes: a single-line edit item bound to one feature whose value
// is free text or an integer.  What the user types is checked when the box
// loses the focus and when its page or dialog is left; only text that passes
// reaches the feature.  A refused entry is answered with a numbered message,
// the previous text or value comes back and the focus returns to the box.
//
//  - `CEditBox`: free text within the display information's length limits;
//    a refused entry silently takes back the last edit.
//  - `CEditBoxSBCS`, `CEditBoxMBCS`: free text under the feature's
//    character rules, without or with double-byte characters.
//  - `CEditBox_Value`: an integer in the display information's range.
//  - `CEditBox_Summary`: the read-only summary boxes; they never keep the
//    focus and open their menu instead.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_base.h"

namespace Zqpf {

class CCheckStringCode;

// The application message a cancel-kind button takes the identifier of an
// edit box with (the box's check is postponed until the click is decided).
constexpr UINT kMsgPostponeCheck = 0x8003;

class CEditBox : public CCtrlBase {
  public:
    CEditBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    ~CEditBox() override;

    int OnDeactivate(CMsgInfo& message) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    int OnCommand(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;

    virtual int OnUpdate(CMsgInfo& message);
    virtual int OnKillFocus(CMsgInfo& message);
    // The text's length lies within the display information's limits (a
    // maximum of 0 means none) and its characters are allowed.
    virtual bool IsInRange(const std::u16string& text);
    // Base: no control characters and no half of a surrogate pair, which
    // could not be stored as the feature's UTF-8 text.
    virtual bool IsTextAllowed(const std::u16string& text);
    // The item's text, at most 1024 characters.
    virtual std::u16string GetWindowText();
    // Sets the text and puts the caret after its last character.
    virtual void SetTextAndSelect(const std::u16string& text);
    // True when the text is not an acceptable number (the integer kinds may
    // rewrite it into its canonical form).
    virtual bool FilterNumericText(std::u16string&) { return false; }
    virtual void ShowInputError() {}
    virtual bool ShouldValidate(CMsgInfo* message);
    // Every message of the subclassed edit window passes here.
    virtual LRESULT HandleHotKey(CMsgInfo& message);
    virtual void SubclassWindow();
    virtual bool IsCancelPressed();

    bool IsClosing() const { return m_closing; }
    bool IsLeaving() const { return m_leaving; }

  protected:
    // The layout text "String": where the messages' texts come from.
    std::u16string MessageContext();
    // "IsDeltaPosActive" to "False": the next spin click only re-arms.
    void DisarmSpin();
    // Gives the window back the procedure SubclassWindow replaced.
    void RestoreWindowProc();

    std::unique_ptr<CCheckStringCode> m_checker;
    bool m_closing = false;
    bool m_leaving = false;
    WNDPROC m_previous = nullptr;

  private:
    static LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The related control of the layout has the focus.
    bool IsRelatedControlFocused();
};

// Free text of single-byte characters only (`CEditBoxSBCS`) or with
// double-byte characters (`CEditBoxMBCS`); a refused entry shows the
// message and the last accepted text again.
class CEditBoxSBCS : public CEditBox {
  public:
    using CEditBox::CEditBox;
    ~CEditBoxSBCS() override;

    bool Validate() override;
    int OnActivate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    bool IsTextAllowed(const std::u16string& text) override;
    void ShowInputError() override;

    const std::u16string& GetLastAccepted() const { return m_lastAccepted; }

  protected:
    virtual bool SingleByteOnly() const { return true; }

    std::u16string m_lastAccepted;
};

class CEditBoxMBCS : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    void ShowInputError() override;
    // Drops last characters while the text in the feature set's code page
    // is longer than the maximum length in bytes; true when any went.
    virtual bool TruncateToByteLimit(std::u16string& text);

  protected:
    bool SingleByteOnly() const override { return false; }
};

class CEditBox_Value : public CEditBox {
  public:
    CEditBox_Value(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CEditBox(info, data, dialog, name) {}

    bool Validate() override;
    int OnDeactivate(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;
    void Update(BYTE flags, bool valueChanged) override;
    int OnUpdate(CMsgInfo&) override { return 1; }
    int OnKillFocus(CMsgInfo& message) override;
    bool FilterNumericText(std::u16string& text) override;
    void ShowInputError() override;

    virtual LONG ToInternal(LONG shown) { return shown * m_scale; }
    virtual LONG ToDisplay(LONG stored) { return m_scale != 0 ? stored / m_scale : stored; }
    virtual void SetDisplayValue(LONG shown);
    virtual void SetScale(LONG scale) { m_scale = scale; }
    virtual LONG GetScale() const { return m_scale; }
    // The display information's range in shown numbers.
    virtual void GetRange(LONG& maximum, LONG& minimum);
    virtual std::u16string FormatValue(LONG shown);
    virtual LONG GetStoredMin();
    virtual LONG GetStoredMax();

  protected:
    // The number of an accepted text (after FilterNumericText).
    LONG ParsedNumber(const std::u16string& text);
    // The title of the range message: the display name without access keys,
    // cut at its first "%s", trailing blanks removed.
    std::u16string RangeMessageTitle();

    LONG m_scale = 1;
};

class CEditBox_Summary;

// Swallows the right button and the context menu: a summary box has none.
class CSubClass_Summary : public CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CEditBox_Summary : public CEditBox {
  public:
    using CEditBox::CEditBox;
    // The edit procedure goes first, then the summary's own.
    ~CEditBox_Summary() override;

    int OnActivate(CMsgInfo& message) override;
    int OnCommand(CMsgInfo& message) override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;

    // Opens the named menu below the box; false for no name or no menu.
    virtual bool ShowMenu(const std::string& menu);
    // The menu a click into the box opens; empty for none.
    virtual std::string GetMenuName() { return {}; }

  protected:
    CSubClass_Summary m_summarySubclass;
};

// Shared helpers.
// No C0 control character, DEL, or unpaired surrogate.
bool IsStorableText(const std::u16string& text);
// The leading decimal number of a text ("_wtoi"): blanks and one sign, then
// digits; 0 without digits; saturated at the 32-bit limits.
LONG ParseSignedDecimal(const std::u16string& text);
// At least one character, and every one white space.
bool IsBlankText(const std::u16string& text);
// Every line feed becomes carriage return and line feed.
std::u16string InsertLineBreaks(const std::u16string& text);
// The refusal of a user or billing identifier: message 5 with the display
// text on a multifunction device ("pfsst_DeviceType" "MF"), else message 24.
void ShowInputErrorByDeviceType(CEditBox& box);

}  // namespace Zqpf
