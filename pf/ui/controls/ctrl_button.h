// The generic buttons, check boxes and static texts.  A push button runs the
// action its feature's "*Action:" gives: it opens a menu, a dialog or a
// nested property sheet, restores defaults, or shows help.  A check box maps
// its check mark to the "On"/"True" or "Off"/"False" option of its feature.
// Static texts show a feature's title, the description of its current
// option, or the unit in use.
#pragma once

#include <string>

#include "ui/controls/ctrl_base.h"

namespace Zqpf {

class CButton : public CCtrlBase {
  public:
    // `display` is the tab, dialog or page whose settings the button acts on.
    CButton(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
            const std::string& display);
    ~CButton() override;

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnCommand(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;
    int GetTitleID() const override { return GetControlID(); }
    const std::u16string& GetTitleText() override;
    void SetTitleFont() override {}
    LONG LimitStateByAccess(LONG state) override;

    virtual const std::string& GetDisplayName() const { return m_display; }
    virtual void OpenMenu(const std::string& menu);
    virtual void OpenDialogAction(const std::string& dialog);
    virtual int RunDefault();
    virtual int RunDefaultFuncID1646();
    virtual int RunDefaultAll();
    virtual void ShowHelp();
    virtual HWND GetItemWindow() const { return GetWindow(); }
    virtual void Subclass();
    virtual LRESULT WindowProc(CMsgInfo& message);

    int GetPostponedControlID() const { return m_postponedId; }

  protected:
    // The caption of a button that always opens a further window (a file,
    // colour or font dialog, a dialog of its own): its feature's text and
    // the mark of such buttons, whatever its "*Action:" says.
    const std::u16string& OpenerTitleText();

  private:
    static LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool IsCancelKind();

    std::string m_display;
    WNDPROC m_previous = nullptr;
    int m_postponedId = 0;
};

class CButtonSummary : public CButton {
  public:
    CButtonSummary(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                   const std::string& page, const std::string& summary)
        : CButton(info, data, dialog, name, page), m_summary(summary) {}

    // The summary button's icon (3045 of the layout library), then Refresh.
    int OnActivate(CMsgInfo& message) override;

  protected:
    std::string m_summary;
};

class CCheckBox : public CCtrlBase {
  public:
    CCheckBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CCtrlBase(info, data, dialog, name, 0) {}

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnCommand(CMsgInfo& message) override;
    void UpdateValue() override;
    int GetTitleID() const override { return GetControlID(); }
    void SetTitleFont() override {}
    virtual HWND GetItemWindow() const { return GetWindow(); }

    // The index of the first "On"/"True" (checked) or "Off"/"False" option.
    DWORD FindOptionIndex(bool checked) const;
};

class CStaticText : public CCtrlBase {
  public:
    CStaticText(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                const std::string& display, LONG titleSuffixId)
        : CCtrlBase(info, data, dialog, name, titleSuffixId), m_display(display) {}

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int Refresh(CMsgInfo& message) override;
    int GetTitleID() const override { return GetControlID(); }
    void SetTitleFont() override {}
    virtual HWND GetItemWindow() const { return GetWindow(); }

  protected:
    std::string m_display;
};

// Titles in the bold title font.
class CStaticTextTitle : public CStaticText {
  public:
    using CStaticText::CStaticText;
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
};
class CStaticTextWithGroup : public CStaticText {
  public:
    using CStaticText::CStaticText;
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
};

// The name of the length unit in use ("Units").
class CStaticText_Units : public CStaticText {
  public:
    using CStaticText::CStaticText;
    int Refresh(CMsgInfo& message) override;
};

// The description of the feature's current option.
class CStaticTextDescription : public CStaticText {
  public:
    using CStaticText::CStaticText;
    BYTE GetChangeFlags() override;
    const std::u16string& GetTitleText() override { return GetText(); }
};

// A control whose item text the layout never writes: only its state.
class CStaticControl : public CCtrlBase {
  public:
    CStaticControl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int Refresh(CMsgInfo& message) override;
    int OnContextMenu(CMsgInfo&) override { return 0; }
    virtual HWND GetItemWindow() const { return nullptr; }
};

}  // namespace Zqpf
