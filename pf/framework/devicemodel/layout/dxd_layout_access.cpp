/*
 * Walks one fixed table of keywords to find the layout children of a description entry, as entry
 * references or as value texts. Both queries let RowSelected pick the rows, so table order decides
 * the order of the results unless description order is asked for. They append to the caller's
 * vector and leave what it already holds in front.
 */
#include "framework/devicemodel/layout/dxd_layout_access.h"

#include <set>

namespace Zqpf {

// The initialiser must list exactly kLayoutElementRows rows: a missing one would be zero-filled,
// giving a level 0 row with a null keyword. Type IDs do not follow row position (6 stands after
// 16), so an ID cannot serve as an index.
const std::array<LayoutElementRow, kLayoutElementRows> kLayoutElementTable = {{
    {0, 0, "Root"},
    {1, 1, "*Tab:"},
    {2, 1, "*Dialog:"},
    {3, 1, "*PropSheet:"},
    {4, 1, "*PropPage:"},
    {26, 1, "*Menu:"},
    {29, 1, "*Tree:"},
    {26, 2, "*Menu:"},
    {27, 2, "*MenuItem:"},
    {28, 2, "*MenuSeparator:"},
    {29, 2, "*Tree:"},
    {30, 2, "*Node:"},
    {15, 2, "*RadioButtons:"},
    {16, 2, "*RadioButtonsWithGroup:"},
    {6, 2, "*StaticTextWithGroup:"},
    {5, 3, "*StaticText:"},
    {7, 3, "*StaticTextTitle:"},
    {8, 3, "*StaticTextDescription:"},
    {9, 3, "*ComboBox:"},
    {10, 3, "*IconicComboBox:"},
    {11, 3, "*ListBox:"},
    {12, 3, "*EditBox:"},
    {13, 3, "*EditComboBox:"},
    {14, 3, "*PushButton:"},
    {17, 3, "*RadioButton:"},
    {18, 3, "*CheckBox:"},
    {19, 3, "*SpinEditBox:"},
    {20, 3, "*Bitmap:"},
    {21, 3, "*ClickBitmap:"},
    {22, 3, "*Icon:"},
    {23, 3, "*ClickIcon:"},
    {24, 3, "*DateTime:"},
    {25, 3, "*Slider:"},
    {31, 3, "*SubNode:"},
    {32, 3, "*StaticControl:"},
}};

CDXDLayoutAccess::~CDXDLayoutAccess() = default;

DWORD CDXDLayoutAccess::CountLayoutEntries(DxdLevel parent, LONG level,
                                           std::vector<DxdEntryRef>& refs, bool orDeeper) {
    CDeviceDescription_PlugIn* description = GetDescription();
    if (description == nullptr) return 0;
    const size_t before = refs.size();
    for (const LayoutElementRow& row : kLayoutElementTable) {
        if (!RowSelected(row, level, orDeeper)) continue;
        // Every entry of the keyword, each with its own reference: two
        // entries of one name are two places in the layout.
        description->FindAll(parent, row.keyword, refs);
    }
    return static_cast<DWORD>(refs.size() - before);
}

bool CDXDLayoutAccess::EnumLayoutNames(DxdLevel parent, LONG level, std::vector<std::string>& names,
                                       bool orDeeper, bool inDescriptionOrder) {
    std::vector<std::string> grouped;
    for (const LayoutElementRow& row : kLayoutElementTable) {
        // A level 1 query with `orDeeper` selects both "*Menu:" rows, so one menu entry lands here
        // twice.
        if (RowSelected(row, level, orDeeper)) GetValueTexts(parent, row.keyword, grouped);
    }
    if (!inDescriptionOrder) {
        names.insert(names.end(), grouped.begin(), grouped.end());
        return true;
    }
    // The values of all child entries in description order, kept where they
    // name one of the layout children.
    std::vector<std::string> all;
    GetValueTexts(parent, "*", all, true);
    // The set serves only as a filter: with A and B grouped and the values B, X, A, the result is
    // B, A.
    const std::set<std::string> known(grouped.begin(), grouped.end());
    for (const std::string& value : all) {
        if (known.count(value) != 0) names.push_back(value);
    }
    return true;
}

}  // namespace Zqpf
