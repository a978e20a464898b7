/*
 * Looks up attributes of layout elements in the device description. Where an attribute is
 * conditional, the search descends from the element's entry into switch blocks: ReadAttribute
 * follows the block that fits the present option values, while CollectFeatures visits them all.
 * GetFeature and GetAttribute rest on the first, GetFeatureList on the second, and GetResource
 * uses neither. The root interpreter starts from named nodes of the description instead, to list
 * libraries, displays and tabs.
 */
#include "framework/devicemodel/layout/dxd_interpreter.h"

#include <algorithm>
#include <stdexcept>

#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/layout/layout_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {
namespace {

void SortUnique(std::vector<std::string>& names) {
    // Sorting comes first because std::unique removes only neighbouring duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The description keyword of a resource attribute name; null for a name
// that is none.  "Name" is the element's display name ("*rcNameID:"), not
// a library's "*Name:".
const char* ResourceKeyword(const std::string& attribute) {
    static const struct {
        const char* attribute;
        const char* keyword;
    } kMap[] = {{"Resource", "*Resource:"},
                {"Title", "*Title:"},
                {"Name", "*rcNameID:"},
                {"SubResource", "*SubResource:"},
                {"FavoriteName", "*FavoriteName:"}};
    for (const auto& entry : kMap)
        if (attribute == entry.attribute) return entry.keyword;
    return nullptr;
}

// Throws before any lookup, so a wrong name is told apart from a valid hierarchy the description
// lacks, for which the callers return false.
void CheckHierarchyName(const std::string& hierarchy, const char* method) {
    if (hierarchy != "DOCPROP" && hierarchy != "DEVPROP") throw std::invalid_argument(method);
}

}  // namespace

CDXDInterpreter::~CDXDInterpreter() = default;

bool CDXDInterpreter::EnumChildren(const CLayoutInfo& element, std::vector<std::string>& names,
                                   bool inDescriptionOrder) {
    return m_access->EnumLayoutNames(&element.GetEntry(), 2, names, true, inDescriptionOrder);
}

bool CDXDInterpreter::GetResource(const CLayoutInfo& element, const std::string& attribute,
                                  std::u16string& library, DWORD& id) {
    const char* keyword = ResourceKeyword(attribute);
    if (keyword == nullptr) throw std::invalid_argument("CDXDInterpreter::GetResource");
    // Cleared after the attribute check and before the reads: a throw leaves the caller's number
    // alone, while a later failure returns with 0.
    id = 0;
    // Resources are read from the element itself, never through
    // conditional blocks.
    std::string value;
    if (!m_access->GetNthValueText(&element.GetEntry(), keyword, 0, value)) return false;
    DWORD number = 0;
    // Resolves "...RESDLL.<option>.<number>" against the feature "RESDLL";
    // a number text that is no decimal number resolves nothing, and the
    // library stays as it was when the option names none.
    if (!ParseResourceReference(m_access->GetDescription(), value, library, number)) return false;
    id = number;
    return true;
}

bool CDXDInterpreter::GetFeature(const CLayoutInfo& element, std::string& feature) {
    return ReadAttribute(element.GetEntry(), "*Feature:", feature, 0);
}

bool CDXDInterpreter::GetFeatureList(const CLayoutInfo& element,
                                     std::vector<std::string>& features) {
    // Gathered apart so that sorting and removing duplicates do not touch names the caller's list
    // already holds. Finding none still returns true.
    std::vector<std::string> collected;
    CollectFeatures(element.GetEntry(), collected, 0);
    SortUnique(collected);
    features.insert(features.end(), collected.begin(), collected.end());
    return true;
}

std::string CDXDInterpreter::GetAttribute(const std::string& keyword, const CLayoutInfo& element) {
    std::string value;
    if (!ReadAttribute(element.GetEntry(), keyword, value, 0)) value.clear();
    return value;
}

LONG CDXDInterpreter::GetLayoutLevel(const CLayoutInfo& element) {
    LONG level = 0;
    // Counts the element itself, so one without a parent is at level 1 and its child at level 2.
    for (const CLayoutInfo* e = &element; e != nullptr; e = e->GetParent()) ++level;
    return level;
}

bool CDXDInterpreter::ReadAttribute(const DxdEntryRef& entry, const std::string& keyword,
                                    std::string& value, int depth) {
    // The element is depth 0 and each nested block adds one; past the limit the branch counts as
    // having no value.
    if (depth > kMaxLayoutNesting) return false;
    // A value standing directly in the entry wins, and the entry's switches are then not looked
    // at.
    if (m_access->GetNthValueText(&entry, keyword, 0, value)) return true;
    CDeviceDescription_PlugIn* description = m_access->GetDescription();
    if (description == nullptr) return false;
    std::vector<DxdEntryRef> switches;
    description->FindAll(&entry, "*Switch:", switches);
    for (const DxdEntryRef& sw : switches) {
        std::string feature, option;
        if (!m_access->GetValueText(&sw, feature)) continue;
        // A switch on a feature the device model does not know yields
        // nothing, not even its "*Default:".
        if (m_manager == nullptr || m_manager->GetOptionString(feature, option) != S_OK) continue;
        DxdEntryRef chosen;
        // The default is sought only when no case fits. A fitting case that lacks the keyword does
        // not fall back to the default; the search moves on to the entry's next switch.
        if (!m_access->FindNamedNode(&sw, "*Case:", option, chosen) &&
            !m_access->GetValueAt(&sw, "*Default:", 0, chosen))
            continue;
        if (ReadAttribute(chosen, keyword, value, depth + 1)) return true;
    }
    return false;
}

void CDXDInterpreter::CollectFeatures(const DxdEntryRef& entry, std::vector<std::string>& features,
                                      int depth) {
    if (depth > kMaxLayoutNesting) return;
    // A grown list is the sign that the entry names features directly; its switches are then
    // skipped, just as a direct value hides them in ReadAttribute.
    const size_t before = features.size();
    m_access->GetValueTexts(&entry, "*Feature:", features);
    if (features.size() != before) return;
    CDeviceDescription_PlugIn* description = m_access->GetDescription();
    if (description == nullptr) return;
    std::vector<DxdEntryRef> switches;
    description->FindAll(&entry, "*Switch:", switches);
    for (const DxdEntryRef& sw : switches) {
        // Cases and default are walked alike, without asking for the present option. A feature
        // named in several blocks is collected repeatedly until GetFeatureList removes the
        // duplicates.
        std::vector<DxdEntryRef> blocks;
        description->FindAll(&sw, "*Case:", blocks);
        description->FindAll(&sw, "*Default:", blocks);
        for (const DxdEntryRef& block : blocks) CollectFeatures(block, features, depth + 1);
    }
}

// ---- CRootInterpreter --------------------------------------------------------

bool CRootInterpreter::Accepts(const CLayoutInfo& element) const {
    return element.GetTypeEntry()->typeId == kLayoutTypeRoot;
}

bool CRootInterpreter::EnumResourceDlls(std::vector<std::string>& names) {
    DxdEntryRef feature;
    if (!Access()->FindNamedNode(nullptr, "*Feature:", "RESDLL", feature)) return false;
    std::vector<std::string> options, files;
    Access()->GetValueTexts(&feature, "*Option:", options);
    for (const std::string& option : options) {
        DxdEntryRef entry;
        std::string file;
        // An option without a "*Name:" is passed over and does not fail the call.
        if (Access()->FindNamedNode(&feature, "*Option:", option, entry) &&
            Access()->GetNthValueText(&entry, "*Name:", 0, file))
            files.push_back(file);
    }
    SortUnique(files);
    names.insert(names.end(), files.begin(), files.end());
    return true;
}

bool CRootInterpreter::GetResourceDllList(const std::string& kind, std::u16string& list) {
    // The qualifier is needed: the plain name would find this member function, which hides the one
    // in the namespace.
    return Zqpf::GetResourceDllList(*Access(), kind, list);
}

bool CRootInterpreter::EnumTopLevels(const std::string& hierarchy,
                                     std::vector<std::string>& names) {
    CheckHierarchyName(hierarchy, "CRootInterpreter::EnumTopLevels");
    DxdEntryRef root;
    if (!Access()->FindNamedNode(nullptr, "*LayoutHierarchy:", hierarchy, root)) return false;
    // Breadth first over the nested displays.  The description is a tree,
    // so every entry is met once and the walk ends.
    std::vector<DxdEntryRef> work;
    Access()->CountLayoutEntries(&root, 1, work, false);
    std::vector<std::string> found;
    for (size_t i = 0; i < work.size(); ++i) {
        // A copy, because the next call appends children to the same vector and may move its
        // elements. The loop reads the size anew each turn, so those children are visited too.
        const DxdEntryRef entry = work[i];
        Access()->CountLayoutEntries(&entry, 1, work, false);
        std::string value;
        if (Access()->GetValueText(&entry, value)) found.push_back(value);
    }
    SortUnique(found);
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

bool CRootInterpreter::EnumTabs(const std::string& hierarchy, std::vector<std::string>& names) {
    CheckHierarchyName(hierarchy, "CRootInterpreter::EnumTabs");
    DxdEntryRef root;
    if (!Access()->FindNamedNode(nullptr, "*LayoutHierarchy:", hierarchy, root)) return false;
    Access()->GetValueTexts(&root, "*Tab:", names);
    return true;
}

bool CDlgInterpreter::Accepts(const CLayoutInfo& element) const {
    const LONG type = element.GetTypeEntry()->typeId;
    // Relies on the type numbers of the displays lying next to each other; a type numbered between
    // these two bounds would be accepted as well.
    return type >= kLayoutTypeTab && type <= kLayoutTypePropPage;
}

bool CCtrlInterpreter::Accepts(const CLayoutInfo& element) const {
    const LayoutElementRow* row = element.GetTypeEntry();
    // Menus and trees are accepted by type whatever their level; anything else must lie deeper
    // than level 1.
    return row->typeId == kLayoutTypeMenu || row->typeId == kLayoutTypeTree || row->level > 1;
}

}  // namespace Zqpf
