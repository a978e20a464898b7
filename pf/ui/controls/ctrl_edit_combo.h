// The combo box with an edit field: the list offers the feature's options,
// the edit shows and takes the feature's free text.  The base checks no
// text: it routes the edit's notifications, keeps the page's hot keys
// working inside the edit (its last child, subclassed at the first
// refresh), and tells subclasses when a check on focus loss must be
// skipped (the focus went to Cancel, the page was left, or the subclass's
// own message is open).  The favourite-name kind adds the rules of a
// setting's name: the feature's character rules, and length limits counted
// in characters and in bytes of the feature set's code page.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ui/controls/ctrl_combo.h"

namespace Zqpf {

class CCheckStringCode;

// Check flags of an editable combo box.
constexpr BYTE kEditComboCheckOpen = 0x01;  // a subclass's own message is open
constexpr BYTE kEditComboPageLeft = 0x02;   // the page was left

class CEditComboBox : public CComboBox {
  public:
    CEditComboBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CComboBox(info, data, dialog, name) {}
    // Gives the edit field its own procedure back.
    ~CEditComboBox() override;

    int OnDeactivate(CMsgInfo& message) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    int OnCommand(CMsgInfo& message) override;
    void UpdateValue() override;
    void Update(BYTE flags, bool valueChanged) override;

    virtual void GetEditText(std::u16string& text);
    virtual int OnEditUpdate(CMsgInfo&) { return 1; }
    virtual int OnKillFocus(CMsgInfo&) { return 1; }
    virtual bool ShouldCheckOnKillFocus(CMsgInfo* message);
    virtual void SubclassEdit();
    virtual LRESULT OnEditMessage(CMsgInfo& message);

    // Puts the text into the edit with the caret at its end.
    void SetTextAndSelect(const std::u16string& text);
    // Takes `text` as the box's value: shown with the caret at its end and
    // committed, with a refresh posted when the value changed.
    void CommitShownText(const std::u16string& text, CMsgInfo& message);

    BYTE GetCheckFlags() const { return m_checkFlags; }
    void SetCheckFlags(BYTE flags) { m_checkFlags = flags; }
    HWND GetEditWindow() const { return m_editWindow; }

  protected:
    BYTE m_checkFlags = 0;
    WNDPROC m_previousEditProc = nullptr;
    HWND m_editWindow = nullptr;

  private:
    static LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

class CEditComboBox_Favorite : public CEditComboBox {
  public:
    CEditComboBox_Favorite(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name);
    ~CEditComboBox_Favorite() override;

    int OnCommand(CMsgInfo& message) override;

    virtual int OnCloseUp(CMsgInfo& message);
    virtual bool IsNameValid(const std::u16string& text, bool refuseBlank);
    virtual bool CheckCharacters(const std::u16string& text);
    // The longest name: characters, and bytes in the feature set's code page.
    virtual DWORD GetMaxLength() = 0;
    virtual DWORD GetMinLength() = 0;

    // The feature's limits and character rules for the edit.
    void ApplyNameLimits(const std::string& feature);
    // Cuts the text to the byte limit; true when it cut.
    bool TruncateToLimit(std::u16string& text);

    bool IsJustSelected() const { return m_justSelected; }

  protected:
    UINT CodePage();

    std::unique_ptr<CCheckStringCode> m_checker;
    bool m_justSelected = false;
};

}  // namespace Zqpf
