// The four window kinds a layout can define, each a `CDspBasic`:
//  - `CDspTab`, a page of the core driver's property sheet, added through
//    the common property-sheet callback;
//  - `CDspDlg`, a modal dialog opened from a control or command;
//  - `CDspPropSheet`, a modal property sheet of its own, whose pages are
//  - `CDspPropPage`, a tab that fills a page record for its sheet.
// They differ in how the window is made, which messages and property-sheet
// notifications they handle and what happens when the window becomes
// active, is applied, left or closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

// The common property-sheet UI's functions used here.
constexpr UINT kCpsFuncAddPropSheetPageW = 1;
constexpr UINT kCpsFuncSetResult = 9;
constexpr LPARAM kCpsuiOk = 1;

class CDspTab : public CDspBasic {
  public:
    CDspTab(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDspTab() override;

    LONG_PTR CreatePage() override;
    INT_PTR OnMessage(CMsgInfo& message) override;
    INT_PTR OnInitDialog(CMsgInfo& message) override;

    virtual INT_PTR OnRefreshRequest(CMsgInfo& message);
    virtual INT_PTR OnSetActive(CMsgInfo& message);
    virtual INT_PTR OnApply(CMsgInfo& message);
    virtual INT_PTR OnKillActive(CMsgInfo& message);
    virtual INT_PTR OnReset(CMsgInfo& message);
    virtual INT_PTR OnQueryCancel(CMsgInfo& message);
    virtual INT_PTR OnPostInit(CMsgInfo& message);

    // The page record as the tab gives it to the core driver's sheet.
    const PROPSHEETPAGEW& GetPageRecord() const { return m_page; }

  protected:
    // Sets the notification's answer (DWLP_MSGRESULT).
    void SetResult(LONG_PTR value);
    // Reads the controls back from the settings unless this page is the one
    // the sheet shows.
    void RefreshIfNotCurrent(CMsgInfo& message);

    HANDLE m_actCtx;
    PROPSHEETPAGEW m_page{};
};

class CDspDlg : public CDspBasic {
  public:
    CDspDlg(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);

    LONG_PTR CreatePage() override { return 0; }
    INT_PTR OnMessage(CMsgInfo& message) override;
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnCommand(CMsgInfo& message) override;

    // Shows the window modally; the closing code (IDOK, IDCANCEL, or -1
    // when the template cannot be shown).
    virtual LONG Open();
    virtual INT_PTR OnOK(CMsgInfo& message);
    virtual INT_PTR OnCancel(CMsgInfo& message);
};

class CDspPropPage;

class CDspPropSheet : public CDspDlg {
  public:
    // The dialog factory builds its pages (CreatePages) after construction.
    CDspPropSheet(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDspPropSheet() override;

    LONG Open() override;
    virtual void SetStartPage(const std::string& page);
    virtual void CreatePages();

    const std::vector<std::unique_ptr<CDspPropPage>>& GetPages() const { return m_pages; }
    UINT GetStartPage() const { return m_startPage; }

  protected:
    std::vector<std::unique_ptr<CDspPropPage>> m_pages;
    UINT m_startPage = 0;
};

class CDspPropPage : public CDspTab {
  public:
    using CDspTab::CDspTab;

    INT_PTR OnRefreshRequest(CMsgInfo& message) override;
    INT_PTR OnApply(CMsgInfo& message) override;
    // Fills a page record for its sheet; true.
    virtual bool FillPage(PROPSHEETPAGEW& page);
};

// The dialog procedures handed to the platform.
INT_PTR TabDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Zqpf
