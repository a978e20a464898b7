#include "framework/devicemodel/layout/layout_handler.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "framework/base/description/device_description.h"
#include "framework/base/text_helpers.h"

namespace Zqpf {
namespace {

// Most names CollectDescendants answers.  The hierarchies refer to
// displays by name, so a display listed several times under displays that
// are themselves listed several times multiplies its subtree; a crafted
// description could make the list grow beyond any memory.
constexpr size_t kMaxDescendants = 65536;

}  // namespace

CLayoutInfo::~CLayoutInfo() = default;

CLayoutHandler::CLayoutHandler() = default;

CLayoutHandler::~CLayoutHandler() = default;

bool CLayoutHandler::Initialize(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager) {
    m_access = std::make_unique<CDXDLayoutAccess>(description);
    m_root = std::make_unique<CRootInterpreter>(m_access.get(), manager);
    m_dialog = std::make_unique<CDlgInterpreter>(m_access.get(), manager);
    m_control = std::make_unique<CCtrlInterpreter>(m_access.get(), manager);
    // A second initialisation starts afresh: elements of an earlier
    // description must not mix with the new one's.
    m_elements.clear();
    m_shadowed.clear();
    m_hierarchy.clear();
    BuildElementMap();
    AddHierarchies();
    return true;
}

void CLayoutHandler::BuildElementMap() {
    // The rows of each level and their keywords, in table order.
    struct LevelRows {
        std::vector<const LayoutElementRow*> rows;
        std::vector<const char*> keywords;
    };
    static const std::array<LevelRows, 4> kLevels = [] {
        std::array<LevelRows, 4> levels;
        for (const LayoutElementRow& row : kLayoutElementTable) {
            if (row.level < 0 || row.level >= static_cast<LONG>(levels.size())) continue;
            levels[static_cast<size_t>(row.level)].rows.push_back(&row);
            levels[static_cast<size_t>(row.level)].keywords.push_back(row.keyword);
        }
        return levels;
    }();
    std::vector<std::unique_ptr<CLayoutInfo>> list;
    std::vector<std::vector<DxdEntryRef>> found;
    auto collect = [this, &list, &found](const CLayoutInfo* parent, LONG level) {
        const DxdEntryRef* levelRef = parent != nullptr ? &parent->GetEntry() : nullptr;
        const LevelRows& rows = kLevels[static_cast<size_t>(level)];
        // Grouped by row in table order, each row's entries in description
        // order, from one walk of the level.
        found.clear();
        m_access->GetDescription()->FindAllOf(levelRef, rows.keywords, found);
        for (size_t r = 0; r < rows.rows.size() && r < found.size(); ++r) {
            for (const DxdEntryRef& ref : found[r]) {
                std::string name;
                m_access->GetValueText(&ref, name);
                list.push_back(
                    std::make_unique<CLayoutInfo>(ref, parent, rows.rows[r], std::move(name)));
            }
        }
    };
    if (m_access->GetDescription() == nullptr) return;
    collect(nullptr, 1);
    // The end moves as records are appended, so nested menus and trees are
    // reached at any depth; the description is a tree, so the walk ends.
    for (size_t i = 0; i < list.size(); ++i) collect(list[i].get(), 2);
    for (size_t i = 0; i < list.size(); ++i) collect(list[i].get(), 3);
    // The first element of a name wins: displays are collected first, so a
    // display always wins over a control of its name.  A losing record may
    // be the parent of records that did enter the map (the items of a
    // second group of one name), so it is kept, out of the map, for as long
    // as they are: their parent chains must stay valid.
    for (std::unique_ptr<CLayoutInfo>& info : list) {
        auto [it, added] = m_elements.try_emplace(info->GetName());
        if (added)
            it->second = std::move(info);
        else
            m_shadowed.push_back(std::move(info));
    }
}

void CLayoutHandler::AddHierarchies() {
    if (!m_hierarchy.empty()) return;
    AddHierarchy("DOCPROP", kHierarchyDocProp);
    AddHierarchy("DEVPROP", kHierarchyDevProp);
}

void CLayoutHandler::AddHierarchy(const char* value, LONG kind) {
    DxdEntryRef root;
    if (!m_access->FindNamedNode(nullptr, "*LayoutHierarchy:", value, root)) return;
    AddHierarchyLevel(root, "Root", kind, 0);
}

void CLayoutHandler::AddHierarchyLevel(const DxdEntryRef& entry, const std::string& parent,
                                       LONG kind, int depth) {
    if (depth > kMaxLayoutNesting) return;
    std::vector<DxdEntryRef> children;
    m_access->CountLayoutEntries(&entry, 1, children, false);
    for (const DxdEntryRef& child : children) {
        std::string name;
        m_access->GetValueText(&child, name);
        m_hierarchy.push_back({name, parent, kind});
        AddHierarchyLevel(child, name, kind, depth + 1);
    }
}

const CLayoutInfo* CLayoutHandler::FindElement(const std::string& name) const {
    const auto it = m_elements.find(name);
    return it != m_elements.end() ? it->second.get() : nullptr;
}

CDXDInterpreter& CLayoutHandler::GetInterpreter(const std::string& name,
                                                const CLayoutInfo*& element) {
    element = FindElement(name);
    if (element == nullptr || !m_root)
        throw std::invalid_argument("CLayoutHandler::GetInterpreter()");
    if (m_root->Accepts(*element)) return *m_root;
    if (m_dialog->Accepts(*element)) return *m_dialog;
    if (m_control->Accepts(*element)) return *m_control;
    // Every row of the table is served by one of the three.
    throw std::invalid_argument("CLayoutHandler::GetInterpreter()");
}

// ---- The layout as a whole -----------------------------------------------------

bool CLayoutHandler::EnumResourceDlls(std::vector<std::string>& names) {
    return m_root && m_root->EnumResourceDlls(names);
}

bool CLayoutHandler::GetResourceDllList(const std::string& kind, std::u16string& list) {
    return m_root && m_root->GetResourceDllList(kind, list);
}

bool CLayoutHandler::EnumTopLevels(const std::string& hierarchy, std::vector<std::string>& names) {
    if (!m_root) return false;
    return m_root->EnumTopLevels(hierarchy, names);
}

void CLayoutHandler::EnumTabs(const std::string& hierarchy, std::vector<std::string>& tabs) {
    if (m_root) m_root->EnumTabs(hierarchy, tabs);
}

// ---- Displays and elements -------------------------------------------------------

void CLayoutHandler::EnumDescendants(const std::string& name, std::vector<std::string>& names,
                                     bool unique) {
    CollectDescendants(name, names);
    if (unique) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
}

bool CLayoutHandler::CollectDescendants(const std::string& name, std::vector<std::string>& names) {
    std::vector<std::string> path{name};
    Collect(name, names, path);
    return true;
}

void CLayoutHandler::Collect(const std::string& name, std::vector<std::string>& names,
                             std::vector<std::string>& path) {
    if (path.size() > static_cast<size_t>(kMaxLayoutNesting)) return;
    for (const CLayoutHierarchyItem& item : m_hierarchy) {
        if (item.parent != name) continue;
        if (names.size() >= kMaxDescendants) return;
        names.push_back(item.name);
        // A display nested below a display of its own name (directly or
        // further up) would be followed for ever.
        if (std::find(path.begin(), path.end(), item.name) != path.end()) continue;
        path.push_back(item.name);
        Collect(item.name, names, path);
        path.pop_back();
    }
}

void CLayoutHandler::EnumLayout(const std::string& name, std::vector<std::string>& children,
                                bool inDescriptionOrder) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    interpreter.EnumChildren(*element, children, inDescriptionOrder);
}

bool CLayoutHandler::GetResource(const std::string& name, const std::string& attribute,
                                 std::u16string& library, DWORD& id) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    return interpreter.GetResource(*element, attribute, library, id);
}

bool CLayoutHandler::GetFeature(const std::string& name, std::string& feature) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    return interpreter.GetFeature(*element, feature);
}

void CLayoutHandler::GetFeatureList(const std::string& name, std::vector<std::string>& features) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    interpreter.GetFeatureList(*element, features);
}

LONG CLayoutHandler::GetLayoutTypeID(const std::string& name) {
    const CLayoutInfo* element = FindElement(name);
    if (element == nullptr) throw std::invalid_argument("CLayoutHandler::GetLayoutTypeID()");
    return element->GetTypeEntry()->typeId;
}

std::string CLayoutHandler::GetLayoutAttrID(const std::string& keyword, const std::string& name) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    return interpreter.GetAttribute(keyword, *element);
}

LONG CLayoutHandler::GetLayoutLevel(const std::string& name) {
    const CLayoutInfo* element = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(name, element);
    return interpreter.GetLayoutLevel(*element);
}

// ---- The facade's forms ------------------------------------------------------------

void CLayoutHandler::GetLayoutValue(std::vector<std::string>& names) { EnumResourceDlls(names); }

bool CLayoutHandler::GetLayoutText(const std::string& name, std::u16string& text) {
    return GetResourceDllList(name, text);
}

void CLayoutHandler::EnumTopLevels(std::vector<std::string>& elements, bool sorted) {
    EnumTopLevels("DOCPROP", elements);
    EnumTopLevels("DEVPROP", elements);
    if (sorted) {
        std::sort(elements.begin(), elements.end());
        elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    }
}

HRESULT CLayoutHandler::GetResource(const std::string& name, const std::string& attribute, LONG,
                                    std::vector<std::string>& values) {
    std::u16string library;
    DWORD id = 0;
    if (!GetResource(name, attribute, library, id)) return E_FAIL;
    values.push_back(WideToUtf8(library));
    values.push_back(std::to_string(id));
    return S_OK;
}

std::vector<std::string>& CLayoutHandler::GetLayoutAttrID(std::vector<std::string>& result,
                                                          const std::string& keyword,
                                                          const std::string& name) {
    std::string value = GetLayoutAttrID(keyword, name);
    if (!value.empty()) result.push_back(std::move(value));
    return result;
}

}  // namespace Zqpf
