// The paper menus of the special-pages add dialogs: the paper options of
// the first or second paper (with a leading no-change entry while several
// elements are edited together), the entry that keeps every element's own
// paper, and the tray-8 inserter entry.
#pragma once

#include <string>

#include "ui/controls/ctrl_menu.h"
#include "ui/controls/paper_in_device_menu.h"

namespace Zqpf {

class CMenuItems_SPPaper : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    // The display information is made anew at every opening: the no-change
    // entry depends on the selection the dialog edits.
    void Build() override;
    bool OnMenuCommand(WORD id) override;
    bool HasSeparatorAfter(DWORD index) override;
    virtual void CreateDspInfo();
    virtual bool IsMultiEdit();
};

class CMenuAction_SPNoChange : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    bool OnMenuCommand(WORD id) override;
    void BuildItem() override;
    std::u16string GetItemText() override;
    UINT GetItemState() override;
    // None of the three paper flags reads "Off".
    virtual bool AreAllNoChange();
    virtual void SetAllNoChange();
};

class CMenuAction_SPTray8Inserter : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    bool OnMenuCommand(WORD id) override;
    std::u16string GetItemText() override;
    UINT GetItemState() override;
};

// The papers loaded in the trays, for the first or the second special-page
// paper.  While several elements keep their own papers no tray line is the
// current one; picking a tray ends that, and with one paper for both covers
// both papers take the tray's paper.
class CMenuItems_SPPaperInDevice : public CMenuItems_PaperInDevice {
  public:
    using CMenuItems_PaperInDevice::CMenuItems_PaperInDevice;
    void SetFeatureNames() override;
    bool IsEntryCurrent(const CTrayEntry& entry) override;
    // False, with only the flags changed, when "CoverOptions" cannot be read.
    bool SelectEntry(const CTrayEntry& entry) override;

  private:
    bool IsSecond() const { return m_name == "MI_SPPaperInDevice2nd"; }
    // The entry on one paper: its custom size into that paper's own
    // custom-size settings, then size, type and colour.
    bool ApplyTo(const CTrayEntry& entry, bool second);
};

// The popup of the four special-pages paper buttons; it is a plain menu, kept
// as a class of its own so the menus can be told apart by type.
class CMenu_SPSelectPaper : public CMenu {
  public:
    using CMenu::CMenu;
};

// The special-pages paper popup for the layout name, or none.
CMenuEntry* CreateSpecialPagesMenu(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name, WORD firstId);

// The special-pages menu entry for the layout name, or none.
CMenuEntry* CreateSpecialPagesMenuItem(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                       const std::string& name, WORD firstId);

}  // namespace Zqpf
