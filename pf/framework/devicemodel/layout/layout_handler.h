// The layout handler of the user-interface plug-in: the named elements of
// the description's layout part (property-sheet tabs, dialogs, nested
// sheets and pages, menus, trees and every dialog item), the displays of
// the document-properties ("DOCPROP") and printer-properties ("DEVPROP")
// sheets, and the dispatch of every question about one element to the
// interpreter that serves its kind.
//
// The element map and the hierarchies are built once by Initialize and
// never change afterwards; what depends on the settings (conditional
// blocks) the interpreters work out at each call.  An element name that the
// map does not hold makes the element operations throw
// std::invalid_argument naming the method ("CLayoutHandler::
// GetInterpreter()", or "CLayoutHandler::GetLayoutTypeID()").  One thread
// at a time.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/layout/dxd_interpreter.h"
#include "framework/devicemodel/layout/dxd_layout_access.h"
#include "framework/devicemodel/layout/ilayout_handler.h"
#include "platform/types.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class IDeviceModelMgr;

// One layout element.
class CLayoutInfo {
  public:
    CLayoutInfo(DxdEntryRef entry, const CLayoutInfo* parent, const LayoutElementRow* row,
                std::string name)
        : m_entry(entry), m_parent(parent), m_row(row), m_name(std::move(name)) {}
    virtual ~CLayoutInfo();

    virtual const LayoutElementRow* GetTypeEntry() const { return m_row; }
    virtual const std::string& GetName() const { return m_name; }

    const DxdEntryRef& GetEntry() const { return m_entry; }
    // None for a level-1 element.
    const CLayoutInfo* GetParent() const { return m_parent; }

  private:
    DxdEntryRef m_entry;
    const CLayoutInfo* m_parent;
    const LayoutElementRow* m_row;
    std::string m_name;
};

// Hierarchy kinds.
constexpr LONG kHierarchyDocProp = 1;
constexpr LONG kHierarchyDevProp = 2;

// One display in a display hierarchy.
struct CLayoutHierarchyItem {
    std::string name;
    // "Root" for the hierarchy's first level.
    std::string parent;
    LONG kind;
};

class CLayoutHandler : public ILayoutHandler {
  public:
    CLayoutHandler();
    CLayoutHandler(const CLayoutHandler&) = delete;
    CLayoutHandler& operator=(const CLayoutHandler&) = delete;
    ~CLayoutHandler() override;

    // Builds the element map and the hierarchies over the plug-in's
    // description; neither argument is owned.  True.
    virtual bool Initialize(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager);

    // ---- The layout as a whole (root interpreter) ------------------------
    bool EnumResourceDlls(std::vector<std::string>& names);
    bool GetResourceDllList(const std::string& kind, std::u16string& list);
    // Throw std::invalid_argument for a hierarchy other than "DOCPROP" and
    // "DEVPROP".
    bool EnumTopLevels(const std::string& hierarchy, std::vector<std::string>& names);
    void EnumTabs(const std::string& hierarchy, std::vector<std::string>& tabs) override;

    // ---- Displays and elements -------------------------------------------
    // The displays below `name` in both hierarchies (pre-order); with
    // `unique` sorted and without duplicates.
    void EnumDescendants(const std::string& name, std::vector<std::string>& names,
                         bool unique) override;
    // The element's child elements: grouped by kind in table order, or with
    // `inDescriptionOrder` in description order.
    void EnumLayout(const std::string& name, std::vector<std::string>& children,
                    bool inDescriptionOrder) override;
    bool GetResource(const std::string& name, const std::string& attribute, std::u16string& library,
                     DWORD& id);
    bool GetFeature(const std::string& name, std::string& feature) override;
    void GetFeatureList(const std::string& name, std::vector<std::string>& features) override;
    // The type ID of the element's table row.
    LONG GetLayoutTypeID(const std::string& name) override;
    // The element's attribute `keyword` read through its conditional blocks;
    // empty when it has none.
    std::string GetLayoutAttrID(const std::string& keyword, const std::string& name);
    LONG GetLayoutLevel(const std::string& name) override;
    // Depth-first pre-order list of the displays below `name`, over both
    // hierarchies.  A display that the hierarchies nest below itself is not
    // followed into again.  True.
    virtual bool CollectDescendants(const std::string& name, std::vector<std::string>& names);

    // ---- The facade's forms of the same operations ------------------------
    // The resource library names (EnumResourceDlls).
    void GetLayoutValue(std::vector<std::string>& names) override;
    // GetResourceDllList.
    bool GetLayoutText(const std::string& name, std::u16string& text) override;
    // The displays of both sheets, "DOCPROP" first; with `sorted` sorted and
    // without duplicates.
    void EnumTopLevels(std::vector<std::string>& elements, bool sorted) override;
    // S_OK with the library name (UTF-8) and the resource number in decimal
    // appended to `values`; E_FAIL when the reference does not resolve.
    // `index` is not used.
    HRESULT GetResource(const std::string& name, const std::string& attribute, LONG index,
                        std::vector<std::string>& values) override;
    // The attribute's value appended to `result` when the element has it.
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result,
                                              const std::string& keyword,
                                              const std::string& name) override;

    // The element of that name; none when the map does not hold it.
    const CLayoutInfo* FindElement(const std::string& name) const;
    const std::list<CLayoutHierarchyItem>& GetHierarchies() const { return m_hierarchy; }

  private:
    // The element and its interpreter; throws for an unknown name.
    CDXDInterpreter& GetInterpreter(const std::string& name, const CLayoutInfo*& element);
    void BuildElementMap();
    void AddHierarchies();
    void AddHierarchy(const char* value, LONG kind);
    void AddHierarchyLevel(const DxdEntryRef& entry, const std::string& parent, LONG kind,
                           int depth);
    void Collect(const std::string& name, std::vector<std::string>& names,
                 std::vector<std::string>& path);

    std::unique_ptr<CDXDLayoutAccess> m_access;
    std::unique_ptr<CRootInterpreter> m_root;
    std::unique_ptr<CDlgInterpreter> m_dialog;
    std::unique_ptr<CCtrlInterpreter> m_control;
    std::map<std::string, std::unique_ptr<CLayoutInfo>> m_elements;
    // Elements whose name an earlier element took: out of the map, kept
    // because elements in the map may have them as parent.
    std::vector<std::unique_ptr<CLayoutInfo>> m_shadowed;
    std::list<CLayoutHierarchyItem> m_hierarchy;
};

}  // namespace Zqpf
