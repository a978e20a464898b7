/*
 * Puts features back to the DefaultOption of their description, for one display or for the whole
 * device. CUICmd_Default gathers features from the layout of its display and the displays below
 * it, CUICmd_DefaultAll from the data manager's name list; both thin the list with the shared
 * attribute filters and hand it to ResetFeatures, which chooses the reset by the kind of feature.
 * The first command resets options through the constraint engine in up to two passes. The second
 * writes most values directly and, for sheet kind 1, consults the engine once at the end.
 */
#include "ui/tabs/ui_command_default.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace Zqpf {

namespace {

// The features that stay keep their order, so the resets run in the order of collection.
template <typename Pred>
void RemoveWhere(std::vector<std::string>& features, Pred pred) {
    features.erase(std::remove_if(features.begin(), features.end(), pred), features.end());
}

// "STR(64)" -> {"STR", "64"}; empty parts are dropped.
std::vector<std::string> SplitTypeArguments(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        // Each bracket or comma closes the part before it: "BYTE(16, 4)" gives "BYTE", "16" and
        // "4". Blanks are skipped wherever they stand, so they neither split a part nor end up in
        // one.
        if (c == '(' || c == ',' || c == ')') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else if (c != ' ' && c != '\t') {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

const std::vector<std::string>& HeaderFooterFeatures() {
    static const std::vector<std::string> kFeatures = {"HFUserNameToPrint",
                                                       "HFUserIDToPrint",
                                                       "HFDocNameToPrint",
                                                       "HFPageNumberToPrint",
                                                       "HFDateToPrint",
                                                       "HFTimeToPrint",
                                                       "HFUserNamePosition",
                                                       "HFUserIDPosition",
                                                       "HFDocNamePosition",
                                                       "HFPageNumberPosition",
                                                       "HFDatePosition",
                                                       "HFTimePosition",
                                                       "HFFont",
                                                       "HFFontSize",
                                                       "HFFontBold",
                                                       "HFFontItalic",
                                                       "HFFontColor"};
    return kFeatures;
}

// A failed read and an empty attribute differ: the first answers false and leaves value alone, the
// second answers true with an empty string. The callers that test for a value other than a given
// one depend on this, since an "*OEMDataType:" without values still passes them.
bool CUICmd_DefaultBase::FirstAttribute(const std::string& feature, const std::string& name,
                                        std::string& value) {
    if (m_data == nullptr) return false;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(feature, name, values) != S_OK) return false;
    value = values.empty() ? std::string() : values.front();
    return true;
}

// Either keyword map is enough by being present; its content is not looked at. Without one,
// "*OEMDataType:" must exist and be something other than TEMPORARY.
bool CUICmd_DefaultBase::IsPersistentFeature(const std::string& feature) {
    std::string value;
    if (FirstAttribute(feature, "*GPDKeywordMap:", value)) return true;
    if (FirstAttribute(feature, "*PPDKeywordMap:", value)) return true;
    return FirstAttribute(feature, "*OEMDataType:", value) && value != "TEMPORARY";
}

// Differs from IsPersistentFeature only in the value it refuses. With no keyword map, a TEMPORARY
// feature has stored data here but is not persistent there, and a NODATA feature is the reverse,
// so the two tests cannot replace each other.
bool CUICmd_DefaultBase::HasStoredData(const std::string& feature) {
    std::string value;
    if (FirstAttribute(feature, "*GPDKeywordMap:", value)) return true;
    if (FirstAttribute(feature, "*PPDKeywordMap:", value)) return true;
    return FirstAttribute(feature, "*OEMDataType:", value) && value != "NODATA";
}

bool CUICmd_DefaultBase::IsInvocationFeature(const std::string& feature) {
    std::string value;
    return FirstAttribute(feature, "*InvocationFeature:", value) && value == "True";
}

// The type must carry an argument: "STR(64)" splits into two parts and matches "STR", while a bare
// "STR" gives one part and does not match. ResetFeatures then treats such a feature as an option.
bool CUICmd_DefaultBase::DataTypeIs(const std::string& feature, const char* kind) {
    std::string value;
    if (!FirstAttribute(feature, "*DataType:", value)) return false;
    const std::vector<std::string> parts = SplitTypeArguments(value);
    return parts.size() >= 2 && parts.front() == kind;
}

bool CUICmd_DefaultBase::IsStringFeature(const std::string& feature) {
    return DataTypeIs(feature, "STR");
}

bool CUICmd_DefaultBase::IsByteArrayFeature(const std::string& feature) {
    return DataTypeIs(feature, "BYTE");
}

void CUICmd_DefaultBase::RemoveInvocationFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return IsInvocationFeature(f); });
}

void CUICmd_DefaultBase::RemoveFeaturesWithoutData(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return !HasStoredData(f); });
}

void CUICmd_DefaultBase::RemoveTemporaryFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return !IsPersistentFeature(f); });
}

// Sheet kind 1 loses the printer properties and every other kind keeps nothing else. A feature
// without "*Featuretype:" counts as no printer property, so it stays for kind 1 and goes for the
// others.
void CUICmd_DefaultBase::FilterPrinterProperties(std::vector<std::string>& features) {
    const bool documentSheet = m_sheetKind == 1;
    RemoveWhere(features, [&](const std::string& f) {
        std::string value;
        const bool printerProperty =
            FirstAttribute(f, "*Featuretype:", value) && value == "PRINTER_PROPERTY";
        return documentSheet ? printerProperty : !printerProperty;
    });
}

// An EXTERNAL feature passes RemoveFeaturesWithoutData, which refuses only NODATA, so it needs a
// filter of its own.
void CUICmd_DefaultBase::DropExternalFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) {
        std::string value;
        return FirstAttribute(f, "*OEMDataType:", value) && value == "EXTERNAL";
    });
}

// Acts only while IsEnableChangeHF reads "True"; with a failed read or another value the header
// and footer features stay in the list and are reset with the rest. One erase per name is enough
// for lists built with AppendOnce, which hold no duplicates.
void CUICmd_DefaultBase::RemoveHeaderFooterFeatures(std::vector<std::string>& features) {
    if (m_data == nullptr) return;
    std::string option;
    if (m_data->GetOptionString("IsEnableChangeHF", option) != S_OK || option != "True") return;
    for (const std::string& name : HeaderFooterFeatures()) {
        auto it = std::find(features.begin(), features.end(), name);
        if (it != features.end()) features.erase(it);
    }
}

}  // namespace Zqpf

// ---- Resets and the two restore-defaults commands ----------------------------------

namespace Zqpf {

namespace {

// The element types whose children CollectElementFeatures follows. 29 and 30 must stay equal to
// kLayoutTypeTreeElement and kLayoutTypeNodeElement of the tree tab.
constexpr LONG kLayoutMenu = 26;
constexpr LONG kLayoutTree = 29;
constexpr LONG kLayoutNode = 30;
// Nesting of menus, trees and nodes that a reset follows; deeper elements
// are left out rather than walked without end.
constexpr int kMaxElementDepth = 16;

std::vector<std::string>& TabNameList() {
    static std::vector<std::string> names;
    return names;
}

void AppendOnce(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// The extra features of a display that its elements do not name.
void AppendExtraFeatures(const std::string& display, std::vector<std::string>& features) {
    if (display == "DLG_D008_SeparatorsCovers") {
        for (int i = 1; i <= 20; ++i) {
            char name[32];
            // The two-digit padding gives SeparatorLocation01 to SeparatorLocation20, 19
            // characters and the terminator, which fits the buffer.
            std::snprintf(name, sizeof name, "SeparatorLocation%02d", i);
            AppendOnce(features, name);
        }
    } else if (display == "DLG_D026_EditWatermark") {
        AppendOnce(features, "wmLogfont");
        AppendOnce(features, "wmColor");
    } else if (display == "TAB_T014_WatermarkForm") {
        AppendOnce(features, "wmName");
    }
}

}  // namespace

// An empty list means not filled yet, so a call without a data manager returns it empty and a
// later call can still fill it. Once filled, it is returned unchanged whatever data manager is
// passed, until ResetSheetTabNames clears it. The reference is to the shared list itself, so a
// caller holding it sees that clearing.
const std::vector<std::string>& SheetTabNames(IDataMgr* data) {
    std::vector<std::string>& names = TabNameList();
    if (names.empty() && data != nullptr) {
        std::vector<std::string> tabs;
        data->EnumTabs("DOCPROP", tabs);
        names = tabs;
        tabs.clear();
        data->EnumTabs("DEVPROP", tabs);
        names.insert(names.end(), tabs.begin(), tabs.end());
    }
    return names;
}

void ResetSheetTabNames() { TabNameList().clear(); }

// A string feature without a DefaultOption is set to the empty text, whereas ResetOptionFeature
// leaves a feature without one untouched.
void CUICmd_DefaultBase::ResetStringFeature(const std::string& feature) {
    if (m_data == nullptr) return;
    std::string value;
    std::u16string text;
    if (FirstAttribute(feature, "DefaultOption", value)) text = Utf8ToWide(value);
    m_data->SetOptionW(feature, text);
}

void CUICmd_DefaultBase::ResetOptionFeature(const std::string& feature, bool withConstraints) {
    if (m_data == nullptr) return;
    std::string fallback;
    if (!FirstAttribute(feature, "DefaultOption", fallback)) return;
    std::string current;
    // A failed read counts as an empty current value, so the reset goes ahead unless the default
    // is empty too.
    if (m_data->GetOptionString(feature, current) != S_OK) current.clear();
    if (current == fallback) return;
    if (withConstraints) {
        m_data->CheckOptionChange(feature, fallback, m_data->GetCstHandler());
    } else {
        m_data->SetOptionString(feature, fallback);
    }
}

void CUICmd_DefaultBase::ResetFeatures(const std::vector<std::string>& features,
                                       bool withConstraints) {
    for (const std::string& feature : features) {
        if (feature == "SpecialPagesSummary") {
            CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
            if (list == nullptr || m_data == nullptr) continue;
            // The list may not have been loaded yet, so it is filled from the data manager before
            // it is judged empty. If it is still empty there is nothing to delete, and the stored
            // summary is not rewritten.
            if (!list->HasElements()) list->LoadSummary(m_data);
            if (!list->HasElements()) continue;
            list->DeleteAll();
            list->SetCurrentAction(6);
            DWORD size = 0;
            const BYTE* bytes = list->BuildSummary(&size);
            if (bytes != nullptr) m_data->SetOptionBinary("SpecialPagesSummary", bytes, size);
        } else if (IsStringFeature(feature)) {
            ResetStringFeature(feature);
        } else {
            ResetOptionFeature(feature, withConstraints);
        }
    }
}

// The display itself always comes first. With PDLKind "GWL" it stays the only one; otherwise a
// sheet tab brings in its descendants, and the two special-page dialogs bring in the paper
// selection dialog.
void CUICmd_Default::CollectDisplays(const std::string& display,
                                     std::vector<std::string>& displays) {
    displays.push_back(display);
    if (m_data == nullptr) return;
    std::string pdl;
    if (m_data->GetOptionString("PDLKind", pdl) == S_OK && pdl == "GWL") return;
    const std::vector<std::string>& tabs = SheetTabNames(m_data);
    if (std::find(tabs.begin(), tabs.end(), display) != tabs.end()) {
        std::vector<std::string> below;
        m_data->EnumDescendants(display, below, false);
        displays.insert(displays.end(), below.begin(), below.end());
    }
    if (display == "DLG_D036_AddInserts" || display == "DLG_D037_AddExceptions")
        displays.push_back("DLG_D039_SPAdvancedPaperSelection");
}

// Walks depth first, so the features of nested elements come before those their container names
// itself. An element the layout rejects with invalid_argument adds nothing, and the walk goes on
// with its siblings.
void CUICmd_Default::CollectElementFeatures(const std::string& element,
                                            std::vector<std::string>& features, int depth) {
    std::vector<std::string> children;
    try {
        m_data->EnumLayout(element, children, false);
    } catch (const std::invalid_argument&) {
        return;
    }
    for (const std::string& child : children) {
        LONG kind = 0;
        try {
            kind = m_data->GetLayoutTypeID(child);
        } catch (const std::invalid_argument&) {
            continue;
        }
        // At the depth limit a container is no longer entered, but the features it names itself
        // are still collected below.
        if ((kind == kLayoutMenu || kind == kLayoutTree || kind == kLayoutNode) &&
            depth < kMaxElementDepth) {
            CollectElementFeatures(child, features, depth + 1);
        }
        std::vector<std::string> named;
        m_data->GetLayoutFeatureList(child, named);
        for (const std::string& feature : named) AppendOnce(features, feature);
    }
}

void CUICmd_Default::CollectDisplayFeatures(const std::string& display,
                                            std::vector<std::string>& features) {
    if (m_data == nullptr) return;
    CollectElementFeatures(display, features, 0);
    AppendExtraFeatures(display, features);
}

// Lists only features that have a default, can be read and differ from it. A string feature
// without a DefaultOption therefore never reaches ResetStringFeature from CUICmd_Default, though
// the full reset does empty it.
LONG CUICmd_Default::CollectChangedFeatures(const std::vector<std::string>& features,
                                            std::vector<std::string>& changed) {
    LONG count = 0;
    if (m_data == nullptr) return 0;
    for (const std::string& feature : features) {
        std::string fallback;
        if (!FirstAttribute(feature, "DefaultOption", fallback)) continue;
        std::string current;
        if (m_data->GetOptionString(feature, current) != S_OK) continue;
        if (current == fallback) continue;
        changed.push_back(feature);
        ++count;
    }
    return count;
}

void CUICmd_Default::CollectFeatures(std::vector<std::string>& features) {
    std::vector<std::string> displays;
    CollectDisplays(m_display, displays);
    // All displays append to the same list, so a feature named by several of them still appears
    // once.
    for (const std::string& display : displays) CollectDisplayFeatures(display, features);
    FilterPrinterProperties(features);
    RemoveFeaturesWithoutData(features);
    RemoveHeaderFooterFeatures(features);
}

LONG CUICmd_Default::Execute() {
    std::vector<std::string> features;
    CollectFeatures(features);
    // Resetting one feature through the constraint engine can move another, so the differences are
    // measured again. If A and B differ and resetting B shifts A, the second pass handles A alone;
    // if nothing differs, the loop ends early. The limit of two keeps defaults that exclude each
    // other from being reset in turn without end.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> changed;
        if (CollectChangedFeatures(features, changed) == 0) break;
        ResetFeatures(changed, true);
    }
    return 1;
}

void CUICmd_DefaultAll::CollectAllFeatures(std::vector<std::string>& features) {
    if (m_data == nullptr) return;
    m_data->GetFeatureNameList(features);
    RemoveInvocationFeatures(features);
    RemoveFeaturesWithoutData(features);
    FilterPrinterProperties(features);
    DropExternalFeatures(features);
    // These keep their current values through a full reset. Among them is IsEnableChangeHF, the
    // switch that decides below whether the header and footer features are spared.
    static const char* const kKept[] = {"DecimalComma",         "IsEnableChangeHF",
                                        "IsIEProtectedProcess", "CapsPapersChanged",
                                        "CapsInputBinsChanged", "CapsExtentChanged",
                                        "CapsOtherChanged",     "CapsbilitiesNotDefault"};
    for (const char* name : kKept)
        RemoveWhere(features, [name](const std::string& f) { return f == name; });
    RemoveHeaderFooterFeatures(features);
}

// The full reset wrote its values without constraints, so for sheet kind 1 the engine is asked
// about DocProp = OPEN and its pairs are set. The verdict is not looked at: the pairs are applied
// even if the change was refused, like ApplyConfirmedChange with always.
void CUICmd_DefaultAll::AfterReset() {
    if (m_sheetKind != 1 || m_data == nullptr) return;
    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs)
        m_data->SetOptionString(pair.feature, pair.option);
}

LONG CUICmd_DefaultAll::Execute() {
    // These three go first and through the engine, while the other settings still hold their old
    // values. The direct pass that follows skips options already at their default.
    ResetFeatures({"PaperTraySelectionMethod", "MetafileSpool", "DisplayOversizedPaper"}, true);
    std::vector<std::string> features;
    CollectAllFeatures(features);
    ResetFeatures(features, false);
    AfterReset();
    return 1;
}

}  // namespace Zqpf
