// Pop-up menus built from the layout at the time they open: one object per
// menu entry, each a control bound to one feature.  An entry owns the
// command numbers from its first to its next; numbers run on through the
// whole top-level menu in layout order, so the chosen number finds its
// entry.  Option lines change their feature through the constraint check,
// action lines run the feature's action, submenus hold entries of their
// own.  A button's menu never shows a leading, doubled or trailing
// separator; a context menu only never doubles one.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "ui/controls/ctrl_base.h"

namespace Zqpf {

class CMenuEntry : public CCtrlBase {
  public:
    CMenuEntry(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
               WORD firstId);
    ~CMenuEntry() override;

    int Refresh(CMsgInfo&) override { return 0; }

    virtual void Build() {}
    virtual WORD GetNextCommandID() const { return m_nextId; }
    virtual bool InsertItems(HMENU menu);
    virtual bool OnMenuCommand(WORD id) { return id >= m_firstId && id < m_nextId; }
    virtual void AddItem(UINT mask, UINT type, UINT state, char16_t* text);
    virtual UINT GetMenuState(LONG displayState);
    virtual bool PadToWidth(HWND window, int width);
    virtual void BuildItem() = 0;

    WORD GetFirstCommandID() const { return m_firstId; }
    const std::vector<std::unique_ptr<MENUITEMINFOW>>& GetItems() const { return m_items; }

  protected:
    // The display state of the entry's feature; a menu or separator without
    // a feature is shown as it is.
    LONG EntryState();

    WORD m_firstId;
    WORD m_nextId;
    std::vector<std::unique_ptr<MENUITEMINFOW>> m_items;
    std::u16string m_padded;
};

class CMenu : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;
    ~CMenu() override;

    void Build() override;
    bool InsertItems(HMENU menu) override;
    bool OnMenuCommand(WORD id) override;
    void BuildItem() override;

    virtual bool TrackAndDispatch(POINT point);
    virtual bool ShowBelow(HWND window);
    virtual void CreateEntries();
    virtual void DeleteEntries();
    virtual std::u16string GetMenuText();
    virtual const std::vector<std::unique_ptr<CMenuEntry>>& GetEntries() const { return m_entries; }
    virtual void AddEntry(CMenuEntry* entry);

  protected:
    std::vector<std::unique_ptr<CMenuEntry>> m_entries;
    std::u16string m_menuText;
};

class CContextMenu : public CMenu {
  public:
    CContextMenu(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                 const std::string& helpTopic)
        : CMenu(info, data, dialog, name, 1), m_helpTopic(helpTopic) {}

    void Build() override { CreateEntries(); }
    void CreateEntries() override;

  protected:
    std::string m_helpTopic;
};

class CMenuItems : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;

    void Build() override { BuildItem(); }
    bool OnMenuCommand(WORD id) override;
    void BuildItem() override;

    virtual std::u16string GetItemText(DWORD index);
    virtual bool HasSeparatorAfter(DWORD) { return false; }
    virtual DWORD GetDisplayIndex(WORD id) { return static_cast<DWORD>(id - m_firstId); }

  protected:
    std::deque<std::u16string> m_texts;
};

class CMenuAction : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;

    void Build() override { BuildItem(); }
    bool OnMenuCommand(WORD id) override;
    void BuildItem() override;

    virtual std::u16string GetItemText() { return GetTitleText(); }
    virtual UINT GetItemState() { return GetMenuState(GetDisplayState()); }

  protected:
    std::u16string m_itemText;
};

class CMenuActionHelp : public CMenuAction {
  public:
    CMenuActionHelp(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                    WORD firstId, const std::string& helpTopic)
        : CMenuAction(info, data, dialog, name, firstId), m_helpTopic(helpTopic) {}

    bool OnMenuCommand(WORD id) override;

  protected:
    std::string m_helpTopic;
};

class CMenuAction_OpenVersions : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    // The versions line names the dialog without the "opens" suffix.
    const std::u16string& GetTitleText() override;
};

class CMenuSeparator : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;

    void Build() override { BuildItem(); }
    void BuildItem() override;
};

}  // namespace Zqpf
