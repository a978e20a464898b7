// The display base classes.  A display is one window of the user interface
// that the layout description defines: a property-sheet tab, a modal dialog,
// a nested property sheet or one of its pages.  `CDspBase` holds what every
// display shares (sheet context, data manager, layout name, permission,
// parent window, page handle and the objects the first-display set-up
// queues); `CDspBasic` adds the controls of the window and the plumbing all
// these windows share: creating the controls from the layout through the
// control factory, routing messages to the control they concern, the
// tool-tip window, the hot-key table, help, validation and the refresh of
// every control after any change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/layout/layout_check.h"
#include "platform/library.h"
#include "platform/types.h"
#include "platform/window.h"
#include "ui/controls/tool_tip.h"

namespace Zqpf {

class CCtrlBase;
class CFinalSolutionsInfo;
struct CFeatureOptionEntry;
class CSystemUIInfo;
class IDataMgr;

// Private window messages of the user interface.
constexpr UINT kMsgRefresh = 0x8001;      // WM_APP+1: refresh every control
constexpr UINT kMsgPostInit = 0x8002;     // WM_APP+2: show the queued messages
constexpr UINT kMsgPostponed = 0x8003;    // WM_APP+3: an edit box's postponed check
constexpr UINT kMsgHotKeyTable = 0x8004;  // WM_APP+4: rebuild the hot-key table

// One window message as a display and its controls see it.
class CMsgInfo {
  public:
    CMsgInfo(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
        : m_message(message), m_wParam(wParam), m_lParam(lParam), m_window(window) {}
    virtual ~CMsgInfo() = default;

    UINT GetMessage() const { return m_message; }
    WPARAM GetWParam() const { return m_wParam; }
    LPARAM GetLParam() const { return m_lParam; }
    HWND GetWindow() const { return m_window; }
    bool IsRefreshPosted() const { return m_refreshPosted; }

    // The control window the message is about, or none.
    HWND GetTargetWindow() const;
    // Posts one refresh request to the message's window, at most once per
    // message however many controls change while it is handled.
    void PostRefresh();

  private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    HWND m_window;
    bool m_refreshPosted = false;
};

// A queued object of the first-display set-up: performing it shows its
// message.
class CDspOwnedObject {
  public:
    virtual ~CDspOwnedObject() = default;
    virtual void Perform() = 0;
};

class CDspBase {
  public:
    CDspBase(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    virtual ~CDspBase();
    CDspBase(const CDspBase&) = delete;
    CDspBase& operator=(const CDspBase&) = delete;

    // The tab classes add their page to the core driver's sheet; 0 here.
    virtual LONG_PTR CreatePage() = 0;
    virtual void SetParentWindow(HWND window) { m_parent = window; }
    virtual const std::string& GetName() const { return m_name; }
    virtual CSystemUIInfo* GetSystemUIInfo() const { return m_info; }
    virtual IDataMgr* GetDataMgr() const { return m_data; }
    virtual HWND GetParentWindow() const { return m_parent; }
    virtual bool HasPermission() const { return m_permission; }
    virtual LONG_PTR GetPageHandle() const { return m_pageHandle; }
    virtual void SetPageHandle(LONG_PTR handle) { m_pageHandle = handle; }
    // The settings hand-over at the first display of a sheet.
    virtual void InitSettings(bool onlyOnce, HWND window);
    // "pfsst_UseToolTip" is not "Off".
    virtual bool IsToolTipEnabled();
    virtual void DeleteOwnedObjects();

    // Queues an object for the post-initialisation message.
    void AddOwnedObject(std::unique_ptr<CDspOwnedObject> object);
    size_t GetOwnedObjectCount() const { return m_owned.size(); }

  protected:
    // The steps of the first-display set-up.
    void RunOpenChecks(HWND window);
    void CheckApplicationDevmode();
    // The option the administrator's side prescribes for the feature.
    bool GetAdministratorOption(const std::string& feature, std::string& option);
    void QueueJobTypeNotice();
    // True when the list names a printer-property feature other than the
    // internal ones ("pfsst_" features, "PDLKind").
    bool HasPrinterPropertyFeature(const std::vector<CFeatureOptionEntry>& list);
    // A feature of the refused answer is fixed by customisation and its
    // conflict involves a printer-property feature.
    bool LockedFeatureMeetsPrinterProperty(const CFinalSolutionsInfo& solutions);
    void CheckSecurePasscode();
    // Margins stored beyond their paper go back to their defaults (message
    // 50 says so), then the poster tiling is checked against the document.
    void CheckMarginEntries();
    void CheckPosterAtOpen();
    void CheckOutputPaperSize();
    void CheckTraySelection();
    void CheckHeaderFooterLimit();
    void SetDecimalSeparator();

    CSystemUIInfo* m_info;
    IDataMgr* m_data;
    std::string m_name;
    bool m_permission;
    HWND m_parent = nullptr;
    LONG_PTR m_pageHandle = 0;
    std::vector<std::unique_ptr<CDspOwnedObject>> m_owned;
};

class CDspBasic : public CDspBase {
  public:
    CDspBasic(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDspBasic() override;

    virtual void SetFocusControl(const std::string& name) { m_focusControl = name; }
    virtual HWND GetWindow() const { return m_window; }
    virtual UINT GetResourceID() const { return m_resourceId; }
    virtual const std::u16string& GetTitle() const { return m_title; }
    virtual void* GetDisplayContext() const { return m_context; }
    virtual void SetDisplayContext(void* context) { m_context = context; }
    virtual void AddControl(std::unique_ptr<CCtrlBase> control);
    virtual void AttachWindow(HWND window);
    // The window-message dispatcher; its value is the dialog procedure's.
    virtual INT_PTR OnMessage(CMsgInfo& message);
    virtual INT_PTR RefreshControls(CMsgInfo& message);
    virtual INT_PTR RegisterHotKeys();
    virtual INT_PTR OnInitDialog(CMsgInfo& message);
    virtual INT_PTR OnNotify(CMsgInfo& message);
    virtual INT_PTR OnDrawItem(CMsgInfo& message);
    virtual INT_PTR OnCommand(CMsgInfo& message);
    virtual INT_PTR OnHScroll(CMsgInfo& message);
    virtual INT_PTR OnDateTimeChange(CMsgInfo& message);
    virtual INT_PTR OnDeltaPos(CMsgInfo& message);
    virtual bool IsDeltaPosActive();
    virtual INT_PTR OnClick(CMsgInfo& message);
    virtual INT_PTR OnDoubleClick(CMsgInfo& message);
    virtual INT_PTR OnItemChanged(CMsgInfo& message);
    virtual INT_PTR OnListKeyDown(CMsgInfo& message);
    virtual INT_PTR OnToolTipText(CMsgInfo& message);
    virtual INT_PTR OnCtlColorStatic(CMsgInfo& message);
    virtual INT_PTR InitControls(CMsgInfo& message);
    virtual INT_PTR OnDestroy(CMsgInfo& message);
    virtual INT_PTR OnContextMenu(CMsgInfo& message);
    virtual INT_PTR OnHelp(CMsgInfo& message);
    virtual bool ValidateControls();
    virtual bool Validate(CMsgInfo& message);
    virtual bool DeactivateControls(CMsgInfo& message);
    virtual CCtrlBase* FindControl(CMsgInfo& message);
    virtual CCtrlBase* FindControlByTitle(CMsgInfo& message);
    virtual void CreateControls();

    const std::vector<std::unique_ptr<CCtrlBase>>& GetControls() const { return m_controls; }
    CToolTip& GetToolTip() { return m_toolTip; }

  protected:
    // "Units" back to its "DefaultOption" when it differs.
    void ResetUnits();
    // The library list and template number of the display's "Resource".
    bool GetTemplate(std::u16string& library, UINT& id);
    // The module of the library list that holds the dialog template.
    HMODULE FindTemplateModule();

    UINT m_resourceId = 0;
    HWND m_window = nullptr;
    std::string m_helpTopic;
    std::u16string m_title;
    CToolTip m_toolTip;
    std::vector<std::unique_ptr<CCtrlBase>> m_controls;
    void* m_context = nullptr;
    std::string m_focusControl;
};

}  // namespace Zqpf
