// The special-pages dialogs.  The three add dialogs (covers, inserts,
// exceptions) never edit a special page directly: their controls edit
// ordinary settings, loaded from the selected elements when they are edited
// and reset to the defaults when new ones are added, and only their OK
// turns those settings into elements of the working list and writes the
// binary setting "SpecialPagesSummary".  Also here: the special-pages
// dialog (the list and its buttons, whose rules run again on OK), the
// custom paper-size dialogs, and the defaults command the special-page
// dialogs share.
#pragma once

#include <string>
#include <vector>

#include "ui/entry/dsp_kinds.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

class CSP_ListViewDisplayInfo;
class CSPElement;

// Titles of the add dialogs when they edit, and the refused-list message.
constexpr UINT kSPStrModifyCovers = 54103;
constexpr UINT kSPStrModifyInserts = 54122;
constexpr UINT kSPStrModifyExceptions = 54144;
constexpr UINT kSPMsgListFullCaption = 4049;
constexpr UINT kSPMsgListFullText = 4050;

// "Defaults" of a special-page dialog: the advanced-selection flags stay,
// and while several elements are edited together so do their page lists.
class CUICmd_Default_SP : public CUICmd_Default {
  public:
    CUICmd_Default_SP(IDataMgr* data, LONG sheetKind, const std::string& display)
        : CUICmd_Default(data, sheetKind, display), m_name(display) {}
    void CollectFeatures(std::vector<std::string>& features) override;

  private:
    std::string m_name;
};

// What the three add dialogs share: the open flag, the checked writes, the
// title when editing, and the notice to the list's page.
class CSPAddDialog : public CDspDlg {
  public:
    CSPAddDialog(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission,
                 const char* openFlag)
        : CDspDlg(info, data, name, permission), m_flag(openFlag) {}

    INT_PTR OnCancel(CMsgInfo& message) override;

    // Writes every setting the constraint engine answers for the change.
    virtual void SetOptionChecked(const std::string& feature, const std::string& option);
    virtual void SetOptionIntChecked(const std::string& feature, LONG value);
    // The dialog edits the selected elements.
    virtual bool IsModifyAction();
    virtual bool HasElementsToLoad() = 0;
    virtual void LoadElements() = 0;
    virtual void SetTitleString(UINT id);

  protected:
    CSP_ListViewDisplayInfo* List() const;
    // The selected elements in list order.
    std::vector<const CSPElement*> SelectedElements() const;
    // The "DocProp" / "OPEN" pass of the constraint engine.
    void RunOpenPass();
    // Defaults of the dialog and the paper no-change flags off.
    void ResetForNewElements(bool withDuplex);
    void PostRefreshToParent();
    // The base opening, keeping "Units" as the loaded elements left it.
    INT_PTR InitKeepingUnits(CMsgInfo& message);
    // The first value of the feature's "DefaultOption", else `fallback`.
    std::string DefaultOr(const std::string& feature, const std::string& fallback);
    void CloseFlag();
    void ReopenFlag();

    const char* m_flag;
    bool m_loaded = false;
};

class CDlgAddCovers : public CSPAddDialog {
  public:
    CDlgAddCovers(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
        : CSPAddDialog(info, data, name, permission, "IsOpenAddCoversDialog") {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
    bool HasElementsToLoad() override;
    void LoadElements() override;

  private:
    void LoadPaper(const CSPElement& element, bool second);
};

class CDlgAddInserts : public CSPAddDialog {
  public:
    CDlgAddInserts(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
        : CSPAddDialog(info, data, name, permission, "IsOpenAddInsertsDialog") {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
    bool HasElementsToLoad() override;
    void LoadElements() override;
};

class CDlgAddExceptions : public CSPAddDialog {
  public:
    CDlgAddExceptions(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
        : CSPAddDialog(info, data, name, permission, "IsOpenAddExceptionsDialog") {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
    bool HasElementsToLoad() override;
    void LoadElements() override;
};

// The special-pages dialog: the list reloads from the setting when it
// opens; OK runs the special-pages rules.
class CDlgSepcialPage : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
};

// The custom paper-size dialogs: a width above the length is exchanged with
// it (the user is told); with one paper for both covers, the other cover
// takes the same size.
class CDlgSpecifyPaperSize : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK(CMsgInfo& message) override;
};

class CDlgSPSpecifyPaperSize : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK(CMsgInfo& message) override;
};

class CDlgSPSpecifyPaperSize2nd : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK(CMsgInfo& message) override;
};

// Exchanges width and length when the length is the shorter (message 87
// over `parent`); true when they were exchanged.
bool OrderCustomSize(IDataMgr* data, HWND parent, const char* width, const char* length);

}  // namespace Zqpf
