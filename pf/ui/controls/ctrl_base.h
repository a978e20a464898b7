// The control base: every dialog item a layout names on a tab, dialog or
// page is driven by one object derived from `CCtrlBase`.  The object binds
// the item (and the static text that titles it) to one feature through a
// display-information object, shows the feature's title, value and display
// state, reacts to the messages its display forwards, and sends every user
// change to the data manager, where the constraint engine checks it.  After
// any change the whole display refreshes (one WM_APP+1 per message).
//
// `CSubClassBase` is the window subclassing through one shared procedure and
// the window property "ZqpfSubClassInfo".
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class CDspInfo;
class CMsgInfo;
class ICstHandler;
class CSystemUIInfo;
class CToolTip;
class IDataMgr;

// Display states as ShowState applies them.
constexpr LONG kShowNormal = 0;
constexpr LONG kShowMarked = 5;
constexpr LONG kShowDisabled = 6;
constexpr LONG kShowHidden = 7;

// Title-suffix strings of the string library.
constexpr LONG kTitleSuffixColon = 3;
constexpr LONG kTitleSuffixOpens = 4;

class CCtrlBase {
  public:
    CCtrlBase(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
              LONG titleSuffixId);
    virtual ~CCtrlBase();
    CCtrlBase(const CCtrlBase&) = delete;
    CCtrlBase& operator=(const CCtrlBase&) = delete;

    virtual bool Initialize(CToolTip* toolTip);
    virtual void ShowState(LONG state, HWND window);
    virtual void ApplyState();
    virtual void ApplyStateTo(HWND window);
    virtual bool IsControlID(int id) const;
    virtual bool IsControlWindow(HWND window) const;
    virtual bool IsTitleWindow(HWND window) const;
    virtual bool Validate() { return true; }
    virtual bool CheckInput() { return Validate(); }
    virtual int OnDeactivate(CMsgInfo&) { return 0; }
    virtual int OnActivate(CMsgInfo&) { return 0; }
    virtual int Refresh(CMsgInfo& message);
    virtual int OnCommand(CMsgInfo&) { return 0; }
    virtual int OnHScroll(CMsgInfo&) { return 0; }
    virtual int OnToolTipText(CMsgInfo& message);
    virtual int OnDateTimeChange(CMsgInfo&) { return 0; }
    virtual int OnDeltaPos(CMsgInfo&) { return 0; }
    virtual int OnDrawItem(LPARAM) { return 0; }
    virtual INT_PTR OnCtlColorStatic(CMsgInfo&) { return 0; }
    virtual int OnClick(CMsgInfo&) { return 0; }
    virtual int OnDoubleClick(CMsgInfo&) { return 0; }
    virtual int OnItemChanged(CMsgInfo&) { return 0; }
    virtual int OnListKeyDown(CMsgInfo&) { return 0; }
    virtual int OnContextMenu(CMsgInfo& message);
    virtual int OnHelp(CMsgInfo& message);
    virtual bool IsToolTipEnabled();
    virtual std::string GetAccessKeys();
    virtual BYTE GetChangeFlags();
    virtual void UpdateText(BYTE flags, bool valueChanged);
    virtual void UpdateValue();
    virtual void Update(BYTE flags, bool valueChanged);
    virtual bool IsDisplayChanged();
    virtual bool IsTextFitting(HWND window);
    virtual bool HasDspInfo() const { return m_dspInfo != nullptr; }
    virtual void UpdateTitle();
    virtual bool GetAction(std::string& action);
    virtual bool HasOpenAction();
    virtual CSystemUIInfo* GetSystemUIInfo() const { return m_info; }
    virtual IDataMgr* GetDataMgr() const { return m_data; }
    virtual const std::string& GetName() const { return m_name; }
    virtual CDspInfo* GetDspInfo() const { return m_dspInfo.get(); }
    virtual void SetDspInfo(std::unique_ptr<CDspInfo> info);
    virtual HWND GetDlgWindow() const { return m_dialog; }
    virtual HWND GetWindow() const { return m_window; }
    virtual HWND GetTitleWindow() const { return m_titleWindow; }
    virtual int GetControlID() const { return m_controlId; }
    virtual int GetTitleID() const { return m_titleId; }
    virtual std::string GetFeatureName() const;
    virtual LONG GetFeatureState() const;
    virtual std::u16string GetFeatureText() const;
    virtual void SetTitleSuffixID(LONG id) { m_titleSuffixId = id; }
    virtual LONG GetTitleSuffixID() const { return m_titleSuffixId; }
    virtual void SetText(const std::u16string& text) { m_text = text; }
    virtual const std::u16string& GetText() const { return m_text; }
    virtual const std::u16string& GetTitleText();
    virtual bool IsFeatureAvailable();
    virtual std::u16string TranslateText(const std::u16string& text);
    virtual void OffsetWindow(int dx, int dy, HWND window);
    virtual std::string GetHelpTopic(CMsgInfo& message);
    virtual int OnOptionSelected(DWORD index);
    virtual LONG OpenDialog(const std::string& dialog);
    virtual void SetTitleFont();
    virtual bool IsTitleBold();
    virtual LONG LimitStateByAccess(LONG state);
    virtual LONG GetDisplayState();

    // Living control objects of the process; the shared bold title font.
    static LONG GetInstanceCount();
    static HFONT GetBoldTitleFont();

  protected:
    // The layout's feature of the control; empty without one.
    std::string LayoutFeature();
    // Initialize for a control that keeps a rule handler of its own: the
    // display information asks `handler` (which must outlive it) instead of
    // the sheet's.
    bool InitializeOverHandler(ICstHandler* handler, CToolTip* toolTip);
    // The first value of a description attribute of the control's feature.
    bool FeatureAttribute(const std::string& keyword, std::string& value);
    // Shows `path` of the help file, "::" and the topic.
    void ShowHelpTopic(const std::string& topic);

    CSystemUIInfo* m_info;
    IDataMgr* m_data;
    HWND m_dialog;
    HWND m_titleWindow = nullptr;
    int m_titleId = 0;
    HWND m_window = nullptr;
    int m_controlId = 0;
    std::string m_name;
    std::unique_ptr<CDspInfo> m_dspInfo;
    std::u16string m_text;
    LONG m_titleSuffixId;
};

class CSubClassBase {
  public:
    CSubClassBase() = default;
    // Detaches: the window never calls into a gone object.
    virtual ~CSubClassBase();
    CSubClassBase(const CSubClassBase&) = delete;
    CSubClassBase& operator=(const CSubClassBase&) = delete;

    // Installs the shared procedure on `window` (unless it runs already) and
    // keeps the procedure it replaced; false for no window.
    bool Attach(HWND window);
    // Gives the window back its procedure when the shared one is on top;
    // otherwise the shared one passes every message on to that procedure.
    void Detach();
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetSubclassedWindow() const { return m_window; }
    WNDPROC GetPreviousProc() const { return m_previous; }

    static LRESULT SubClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    HWND m_window = nullptr;
    WNDPROC m_previous = nullptr;
};

// The property that holds the subclass object, and the one that keeps the
// procedure it replaced.
inline constexpr char16_t kSubClassProperty[] = u"ZqpfSubClassInfo";
inline constexpr char16_t kSubClassPreviousProperty[] = u"ZqpfSubClassPrevious";

// The window help requests are made for: the desktop.
HWND HelpCaller();

// The user's own name of a "Custom..." option ("<option>_CustomName").
bool GetCustomOptionName(IDataMgr* data, const std::string& option, std::u16string& name);

}  // namespace Zqpf
