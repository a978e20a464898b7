// The tree-view tabs.  A tree tab shows settings as the item tree of the
// common property-sheet UI's standard tree page rather than as dialog
// controls: it builds an OPTITEM array from the "*Tree:" element of its tab
// in the layout, hands it to the common UI with the page, and answers every
// user action through one callback.  A change goes at once into the data
// manager (through the constraint engine, with its messages) and the whole
// tree is refreshed from the data manager afterwards; nothing is kept in
// the tab.  Saving is the property sheet's apply.
//
// The page's windows belong to the common UI; the tab subclasses the tree
// view (help, context menu) and the push button (a longer text, widened to
// fit) when the page becomes active, and a derived tab subclasses the page
// itself.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/compstui.h"
#include "ui/controls/ctrl_base.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

class CContextMenu;
class ICstHandler;

// Layout types of the tree elements.
constexpr LONG kLayoutTypeTreeElement = 29;
constexpr LONG kLayoutTypeNodeElement = 30;
constexpr LONG kLayoutTypeSubNodeElement = 31;

// What one OPTITEM stands for; owned by its item through UserData.
struct CTreeItemData {
    std::string feature;  // empty for a group node
    std::u16string displayName;
    std::vector<std::string> options;
    std::string subFeature;  // the "*SubNode:" feature, or empty
    std::u16string subDisplayName;
};

// The tree view: F1 opens the tab's help topic, a right click shows the
// context menu (and leaves the selection alone).
class CTreeViewSubClass : public CSubClassBase {
  public:
    CTreeViewSubClass() = default;
    ~CTreeViewSubClass() override;

    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetHelpPath(const std::u16string& path) { m_helpPath = path; }
    const std::u16string& GetHelpPath() const { return m_helpPath; }
    // Takes the menu over; the previous one is deleted.
    void SetContextMenu(CContextMenu* menu);
    CContextMenu* GetContextMenu() const { return m_menu; }

  private:
    CContextMenu* m_menu = nullptr;
    std::u16string m_helpPath;
};

// The page's push button: shows the text given to it instead of the one the
// common UI sets, and grows to fit that text when it is shown.
class CButtonSubClass : public CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetText(const std::u16string& text) { m_text = text; }
    const std::u16string& GetText() const { return m_text; }

  private:
    std::u16string m_text;
};

class CDspTreeTab : public CDspBase {
  public:
    CDspTreeTab(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDspTreeTab() override;

    LONG_PTR CreatePage() override;

    virtual CButtonSubClass* GetButtonSubclass() { return &m_buttonSubclass; }
    virtual CSubClassBase* GetPageSubclass() { return m_pageSubclass.get(); }
    virtual LONG OnCallback(CPSUICBPARAM* param);
    virtual LONG OnApply(CPSUICBPARAM* param);
    virtual LONG OnSelectOption(CPSUICBPARAM* param);
    virtual LONG OnExtCheckBoxChanged(CPSUICBPARAM* param);
    virtual LONG OnOpenDialogItem(CPSUICBPARAM* param);
    virtual LONG OnButtonPressed(CPSUICBPARAM* param);
    virtual LONG OnSetActive(CPSUICBPARAM* param);
    virtual LONG OnItemFocus(CPSUICBPARAM* param);
    virtual bool InitTree();
    virtual void BuildTree();
    virtual OPTTYPE* CreateOptType(const std::string& feature);
    virtual OPTTYPE* CreateListOptType(const std::string& feature);
    virtual OPTTYPE* CreateRangeParam(const std::string& feature);
    virtual OPTTYPE* CreatePushButtonOptType(const std::string& feature);
    virtual void FindTreeElement();
    virtual bool AddNodeItem(const std::string& element, bool forced);
    virtual void CollectUnplacedFeatures(std::vector<std::string>& features);
    virtual void CollectElementFeatures(const std::string& element,
                                        std::vector<std::string>& features);
    virtual void AddDetailItems(const std::vector<std::string>& features);
    virtual bool RefreshItems();
    virtual bool ResetToDefaults();
    virtual bool UpdateItemState(OPTITEM& item);
    virtual bool UpdateExtensionState(OPTITEM& item);
    virtual bool UpdateOptionStates(OPTITEM& item);
    virtual void SetOptionIcon(OPTPARAM& param);
    virtual const std::string& GetTreeElementName() const { return m_treeElement; }
    virtual void SetTreeElementName(const std::string& name) { m_treeElement = name; }
    virtual void AddOptItem(const OPTITEM& item);
    virtual std::vector<OPTITEM>& GetOptItems() { return m_items; }
    virtual CTreeItemData* CreateItemData(const std::string& element);
    virtual EXTCHKBOX* CreateExtCheckBox(CTreeItemData& record);
    virtual EXTPUSH* CreateExtPush(CTreeItemData& record);
    virtual void SetOptItemName(std::u16string name) { m_optItemName = std::move(name); }
    virtual LONG OpenDialogItem(const std::string& dialog, HWND window);
    virtual void SetCstHandler(ICstHandler* handler) { m_cstHandler = handler; }
    virtual CTreeViewSubClass* GetTreeViewSubclass() { return &m_treeSubclass; }
    virtual void SetupTreeView(HWND tree);
    virtual DWORD GetReadOnlyItemFlags(const std::string& feature, LONG action, BYTE type);
    virtual bool UpdateSelection(OPTITEM& item);
    virtual void SetPageSubclass(std::unique_ptr<CSubClassBase> subclass) {
        m_pageSubclass = std::move(subclass);
    }
    virtual void CreatePageSubclass(HWND page) = 0;
    // Stretches the tree view over its page, keeping its left and top
    // margins on the right and at the bottom too.
    virtual void PlaceTreeView(HWND tree);

    // The common callback the common UI calls: the record's UserData is the
    // tab; without one it answers 0.
    static LONG CommonCallback(CPSUICBPARAM* param);

    // A copy of the text that an option parameter may own (freed with the
    // item).
    static LPWSTR CopyItemText(const std::u16string& text);

    ICstHandler* GetCstHandler() const { return m_cstHandler; }
    const std::u16string& GetTabTitle() const { return m_tabTitle; }
    const std::u16string& GetOptItemName() const { return m_optItemName; }
    static CTreeItemData* RecordOf(const OPTITEM& item) {
        return reinterpret_cast<CTreeItemData*>(item.UserData);
    }

  protected:
    // The first value of a feature's or option's attribute.
    bool FeatureAttribute(const std::string& feature, const std::string& name,
                          std::vector<std::string>& values);
    // The feature's "*Action:" opens a dialog: its name in `dialog`.
    bool OpenDialogAction(const std::string& feature, std::string& dialog);
    // The tab element's "*HelpTopic:" (empty without one).
    std::string HelpTopic();
    // The text of an element's "Name" resource; empty when it does not load.
    std::u16string ElementName(const std::string& element);
    void MarkPageChanged(HWND page);
    static void FreeItem(OPTITEM& item);
    // The feature is a sheet's working state or a button's action, which
    // no store keeps: not a setting to list.
    bool IsWorkingState(const std::string& feature);
    // Whether the description names the feature (the tree lists no nameless one).
    bool HasDisplayName(const std::string& feature);

    std::vector<OPTITEM> m_items;
    std::string m_treeElement;
    std::u16string m_tabTitle;
    std::u16string m_callerName;
    std::u16string m_optItemName;
    ICstHandler* m_cstHandler = nullptr;
    CButtonSubClass m_buttonSubclass;
    CTreeViewSubClass m_treeSubclass;
    std::unique_ptr<CSubClassBase> m_pageSubclass;
    DLGPAGE m_dlgPage{};
    COMPROPSHEETUI m_record{};
    bool m_settingsInitialised = false;
};

}  // namespace Zqpf
