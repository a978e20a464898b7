// The tab, dialog and page factories.  Every window of the user interface
// is named by a layout element; `CDspCreator` turns the name into an object
// of the display class that implements it: a class of its own where one is
// listed, else the generic display for the element's layout type.  Names
// compare whole and exactly; a name absent from the layout makes the layout
// type query throw the layout handler's std::invalid_argument, which passes
// through.  The caller owns what it gets.
//
// Also here: the few display classes whose whole behaviour is their
// activation hooks or their open flag (the flag option is "True" while the
// dialog object lives, set back to "False" by its destructor).
#pragma once

#include <memory>
#include <string>

#include "ui/dialogs/secure_print.h"
#include "ui/entry/dsp_kinds.h"
#include "ui/tabs/main_tabs.h"

namespace Zqpf {

class CFavoriteDataCache;
class CForm;

// Layout types of the display elements.
constexpr LONG kLayoutTab = 1;
constexpr LONG kLayoutDialog = 2;
constexpr LONG kLayoutPropSheet = 3;
constexpr LONG kLayoutPropPage = 4;

class CDspCreator {
  public:
    CDspCreator() = default;
    virtual ~CDspCreator() = default;

    // A tab display or none.
    CDspTab* CreateTab(CSystemUIInfo* info, IDataMgr* data, bool permission,
                       const std::string& name);
    // A dialog display (a nested property sheet included) or none.
    CDspDlg* CreateDialog(CSystemUIInfo* info, IDataMgr* data, bool permission,
                          const std::string& name);
    // A page display or none.
    CDspPropPage* CreatePropPage(CSystemUIInfo* info, IDataMgr* data, bool permission,
                                 const std::string& name);
};

// The fax tab: "IsOpenFaxTab" is "True" exactly while it is the active page.
class CTabFax : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive(CMsgInfo& message) override;
    INT_PTR OnKillActive(CMsgInfo& message) override;
};

// The special-pages tab: the special-pages rules are brought up to date on
// activation and evaluated when the tab is left.
class CTabSepcialPage : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive(CMsgInfo& message) override;
    INT_PTR OnKillActive(CMsgInfo& message) override;
};

// A dialog whose open flag the destructor sets back to "False".
class CDspFlaggedDlg : public CDspDlg {
  public:
    CDspFlaggedDlg(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission,
                   const char* flag)
        : CDspDlg(info, data, name, permission), m_flag(flag) {}
    ~CDspFlaggedDlg() override;

  private:
    const char* m_flag;
};

// The booklet, folding, transparency-separator, trimmer and poster dialogs,
// which also raise their flag when they open, are in
// ui/dialogs/option_dialogs.h.

// The custom-form dialog keeps the process-wide custom-form manager of the
// data manager's device model.
class CDlgCustomForm : public CDspDlg {
  public:
    CDlgCustomForm(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    CForm* GetFormManager() const { return m_forms; }
    // Opening loads the form that "PaperSize" names (or a new form); OK
    // makes the selected form, or the entered size, the job's paper.
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;

  private:
    CForm* m_forms;
};

// The favourites editor works on a copy of the favourites: its display
// context, which every control of the dialog receives.
class CDlgEditSetting : public CDspDlg {
  public:
    CDlgEditSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDlgEditSetting() override;

    // OK marks the working copy for writing once every control accepts its
    // value; the window's destruction writes it then, so Cancel keeps the
    // store as it was (deletions aside, which are done at once).
    INT_PTR OnOK(CMsgInfo& message) override;
    INT_PTR OnDestroy(CMsgInfo& message) override;
    CFavoriteDataCache* GetCache() const { return m_cache.get(); }
    // Reads a favourite file into the list; a favourite whose name is free
    // is first fitted to this printer (its refused values and the changes
    // the constraints need are shown).  0 refused, 1 added, 2 added under a
    // name that is taken.
    int ImportFavoriteFile(const std::u16string& path);

  private:
    bool m_flag = false;
    std::unique_ptr<CFavoriteDataCache> m_cache;
};

// The favourites' save dialog: as the editor, OK marks the settings for
// saving once every control accepts its value, and the window's destruction
// saves them; Cancel saves nothing.
class CDlgFavoriteSaveSetting : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK(CMsgInfo& message) override;
    INT_PTR OnDestroy(CMsgInfo& message) override;

  private:
    bool m_flag = false;
};

}  // namespace Zqpf
