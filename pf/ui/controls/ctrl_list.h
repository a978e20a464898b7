// The list-like generic controls.  A list box shows the visible options of
// one pick-one feature, one row each (row n is the n-th option that is not
// hidden), and a pick changes the feature through the constraint check.
// Owner-drawn list boxes mark an option a change would break with the
// warning icon and start every row's text right of the icon column.  The
// list view is the base of the report-style lists.  The tree view builds a
// tree from the layout: every "*Node:" under a "*Tree:" becomes an item,
// titled with its feature's name or its own "Name" string; a node whose
// feature the model lacks disappears with its children, and a folder
// without surviving children disappears too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "ui/controls/ctrl_base.h"

struct DRAWITEMSTRUCT;

namespace Zqpf {

// The layout kind of a tree's nodes.
constexpr LONG kKindTree = 29;
constexpr LONG kKindNode = 30;

class CListBox : public CCtrlBase {
  public:
    CListBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}
    ~CListBox() override;

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnCommand(CMsgInfo& message) override;
    int OnDrawItem(LPARAM record) override;
    void UpdateValue() override;
    void Update(BYTE flags, bool valueChanged) override;

    virtual int OnSelChange(CMsgInfo& message);
    virtual void SetItemTextColour(DRAWITEMSTRUCT* item, COLORREF& previous);
    virtual void FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& previous);
    virtual void DrawStateIcon(DRAWITEMSTRUCT* item);
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeights(HDC dc);

  protected:
    // The text of the row showing option `option`: its display name.  The
    // list's strings and an owner-drawn row both show it.
    virtual std::u16string RowText(DWORD option);
    // The option row `row` shows; the option count for a row past them.
    DWORD RowOption(int row) const;
    bool IsOwnerDrawn() const;

    HICON m_warningIcon = nullptr;
};

class CListView : public CCtrlBase {
  public:
    CListView(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnClick(CMsgInfo&) override { return 1; }
    int OnDoubleClick(CMsgInfo&) override { return 1; }
    int OnItemChanged(CMsgInfo&) override { return 1; }
    // Only feature (bit 0) and state (bit 1) changes: a list view keeps
    // its own rows.
    BYTE GetChangeFlags() override { return CCtrlBase::GetChangeFlags() & 3; }
};

class CNodeItem : public CCtrlBase {
  public:
    CNodeItem(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
              LONG titleSuffixId = kTitleSuffixColon)
        : CCtrlBase(info, data, dialog, name, titleSuffixId) {}
    ~CNodeItem() override;

    // No display information for a node: true when it has a feature the
    // model offers or keeps at least one child.
    bool Initialize(CToolTip* toolTip) override;

    virtual void InsertTreeItem(HTREEITEM parent);
    virtual void CreateChildren();
    virtual std::u16string GetNodeText();
    virtual void SetNodeText(const std::u16string& text) { m_nodeText = text; }
    virtual HWND GetTreeWindow() const { return m_treeWindow; }
    virtual void SetTreeWindow(HWND window) { m_treeWindow = window; }
    virtual const std::vector<std::unique_ptr<CNodeItem>>& GetChildren() const {
        return m_children;
    }
    virtual void DeleteChildren() { m_children.clear(); }
    virtual HTREEITEM GetTreeItem() const { return m_treeItem; }

  protected:
    HTREEITEM m_treeItem = nullptr;
    HWND m_treeWindow = nullptr;
    std::u16string m_nodeText;
    std::vector<std::unique_ptr<CNodeItem>> m_children;
};

class CTreeView : public CNodeItem {
  public:
    CTreeView(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CNodeItem(info, data, dialog, name, kTitleSuffixColon) {}

    bool Initialize(CToolTip* toolTip) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    // A plain tree is built once.
    BYTE GetChangeFlags() override { return 0; }
};

}  // namespace Zqpf
