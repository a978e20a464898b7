// The favourites editor's read-only tree of the selected favourite's
// settings.  It mirrors the document sheet: a branch per tab, below it the
// tab's controls that carry a setting a favourite holds, and the controls of
// the dialogs and menus those open.  A leaf reads "title : value"; a value
// that differs from the setting's default starts with "*", and exactly the
// branches leading to such values are expanded.  The tree is built while
// the sheet's settings hold the favourite's values (so that availability
// answers for the favourite), and the settings are put back afterwards.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "ui/controls/ctrl_list.h"

namespace Zqpf {

class CFavoriteDataCache;
class CPreConfigInfo;
class CSPElement;

// One layout element considered for the tree.
struct FavoriteElementRecord {
    LONG kind = 0;
    std::string element;
    std::string feature;
    // The element the node stands for (a tab, a dialog or menu it opens).
    std::string target;
};

// What a node is made for beyond its record: the component of a colour or
// font child (1 to 3; 0 for the parent), or the special-page element of a
// special-pages child (null for the top node).
struct FavoriteNodeExtra {
    LONG component = 0;
    const CSPElement* element = nullptr;
};

class CNodeItem_Favorite : public CNodeItem {
  public:
    CNodeItem_Favorite(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                       HWND tree, CFavoriteDataCache* cache);
    ~CNodeItem_Favorite() override;

    void InsertTreeItem(HTREEITEM parent) override;
    void CreateChildren() override;
    std::u16string GetNodeText() override;

    virtual bool IsChanged() const { return m_changed; }
    virtual void SetChanged(bool changed) { m_changed = changed; }
    virtual void CollectChildElements(std::vector<FavoriteElementRecord>& records);

  protected:
    // The element's "FavoriteName" text, else the feature's display name;
    // empty when neither exists.
    std::u16string Title();
    // "*" for a value that is not the default (the node is then changed).
    std::u16string Marker(bool isDefault);
    // The favourite's value of the node's feature, or of `feature`.
    bool Value(std::u16string& value, bool& isDefault);
    bool ValueOf(const std::string& feature, std::string& value);
    std::u16string Clean(const std::u16string& text);

    CFavoriteDataCache* m_cache;
    bool m_changed = false;
    std::unique_ptr<CPreConfigInfo> m_preConfig;
};

class CNodeItem_Favorite_PickOne : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
};

class CNodeItem_Favorite_Text : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
};

class CNodeItem_Favorite_Number : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
    // The number as the tree shows it for `feature`.
    std::u16string FormatNumber(const std::string& feature, LONG number);
};

class CNodeItem_Favorite_DelayedPrintTime : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
};

class CNodeItem_Favorite_SeparatorLocations : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
};

// One of the user's margin entries: shown only while the favourite uses
// its own margins by paper size and the entry names a paper.
class CNodeItem_Favorite_MarginsEntry : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    bool Initialize(CToolTip* toolTip) override;
    std::u16string GetNodeText() override;
};

// The margins for the other paper sizes: shown while the favourite uses its
// own margins.
class CNodeItem_Favorite_MarginsEntryOtherSize : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    bool Initialize(CToolTip* toolTip) override;
    std::u16string GetNodeText() override;
};

// The partner paper of the favourite's mixed-size paper.
class CNodeItem_Favorite_MixPageSize : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string GetNodeText() override;
};

// A colour profile: while the favourite names a profile file, the file
// name setting stands in for the choice.
class CNodeItem_Favorite_ProfileName : public CNodeItem_Favorite_PickOne {
  public:
    using CNodeItem_Favorite_PickOne::CNodeItem_Favorite_PickOne;
    std::u16string GetNodeText() override;
};

// The page order, named after the two-up arrangement while it applies.
class CNodeItem_Favorite_ImageOrder : public CNodeItem_Favorite_PickOne {
  public:
    using CNodeItem_Favorite_PickOne::CNodeItem_Favorite_PickOne;
    std::u16string GetNodeText() override;
};

// The header and footer font: an empty value is the default font.
class CNodeItem_Favorite_HFFont : public CNodeItem_Favorite_Text {
  public:
    using CNodeItem_Favorite_Text::CNodeItem_Favorite_Text;
    std::u16string GetNodeText() override;
};

// A toner density: the title up to its first line feed.
class CNodeItem_Favorite_Density : public CNodeItem_Favorite_Number {
  public:
    using CNodeItem_Favorite_Number::CNodeItem_Favorite_Number;
    std::u16string GetNodeText() override;
};

// A setting shown as a parent with one child per component of its value
// (component 0 is the parent).
class CNodeItem_Favorite_Components : public CNodeItem_Favorite {
  public:
    CNodeItem_Favorite_Components(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                  const std::string& name, HWND tree, CFavoriteDataCache* cache,
                                  LONG component)
        : CNodeItem_Favorite(info, data, dialog, name, tree, cache), m_component(component) {}

  protected:
    // Makes the children of the parent, in the order given.
    void CreateComponentChildren(std::initializer_list<LONG> components);
    // The parent's text: the setting's display name.
    std::u16string ParentText();

    LONG m_component;
};

// A colour: the parent shows the setting's name, its children (components
// 1 to 3) the red, green and blue bytes of the favourite's number.
class CNodeItem_Favorite_Color : public CNodeItem_Favorite_Components {
  public:
    using CNodeItem_Favorite_Components::CNodeItem_Favorite_Components;
    void CreateChildren() override;
    std::u16string GetNodeText() override;
};

// A font record: the parent shows the setting's name, its children the face
// (component 1), the style (3) and the height (2) of the favourite's font.
class CNodeItem_Favorite_Font : public CNodeItem_Favorite_Components {
  public:
    using CNodeItem_Favorite_Components::CNodeItem_Favorite_Components;
    void CreateChildren() override;
    std::u16string GetNodeText() override;
};

// The special pages: the top node holds one child per element of the
// favourite's special-pages list (the favourites view of the list); every
// child counts as changed.
class CNodeItem_Favorite_SpecialPages : public CNodeItem_Favorite {
  public:
    CNodeItem_Favorite_SpecialPages(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                    const std::string& name, HWND tree, CFavoriteDataCache* cache,
                                    const CSPElement* element)
        : CNodeItem_Favorite(info, data, dialog, name, tree, cache),
          m_top(element == nullptr),
          m_element(element) {}
    bool Initialize(CToolTip* toolTip) override;
    void CreateChildren() override;
    std::u16string GetNodeText() override;

  private:
    bool m_top;
    const CSPElement* m_element;
};

// Makes the node for one element record; none where the tree shows nothing.
class CFavNodeCreator {
  public:
    CFavNodeCreator(CSystemUIInfo* info, IDataMgr* data, CFavoriteDataCache* cache)
        : m_info(info), m_data(data), m_cache(cache) {}
    virtual ~CFavNodeCreator() = default;

    virtual std::unique_ptr<CNodeItem_Favorite> CreateNode(HWND dialog,
                                                           const FavoriteElementRecord& record,
                                                           HWND tree, FavoriteNodeExtra extra = {});
    virtual std::unique_ptr<CNodeItem_Favorite> CreateSpecialNode(
        HWND dialog, const FavoriteElementRecord& record, HWND tree, FavoriteNodeExtra extra);
    virtual std::unique_ptr<CNodeItem_Favorite> CreateNodeByInputType(
        HWND dialog, const FavoriteElementRecord& record, HWND tree);

  private:
    CSystemUIInfo* m_info;
    IDataMgr* m_data;
    CFavoriteDataCache* m_cache;
};

class CTreeView_Favorite : public CTreeView {
  public:
    CTreeView_Favorite(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                       CFavoriteDataCache* cache)
        : CTreeView(info, data, dialog, name), m_cache(cache) {}

    bool Initialize(CToolTip* toolTip) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    // Nonzero when another favourite (by its stored name) is current.
    BYTE GetChangeFlags() override;
    const std::u16string& GetTitleText() override;
    // One branch per tab of the document sheet.
    void CreateChildren() override;

  private:
    void Rebuild();

    CFavoriteDataCache* m_cache;
    std::u16string m_builtFor;
    bool m_built = false;
};

}  // namespace Zqpf
