// The layout part of the description: the table of the keywords that open a
// layout element, and the reader that collects an entry's child elements by
// the table.
//
// The table's row order is part of the layout's meaning: child elements are
// enumerated row by row, so displays create their controls grouped by kind
// in this order (groups before single items).  "*Menu:" and "*Tree:" stand
// twice, as top-level displays (level 1) and nested in other elements
// (level 2), with one type ID.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "framework/base/description/dxd_access.h"
#include "platform/types.h"

namespace Zqpf {

// One row of the layout element table.
struct LayoutElementRow {
    LONG typeId;
    // 0 the root, 1 displays and top-level menus and trees, 2 groups and
    // nested menus and trees, 3 single dialog items.
    LONG level;
    const char* keyword;
};

constexpr LONG kLayoutTypeRoot = 0;
constexpr LONG kLayoutTypeTab = 1;
constexpr LONG kLayoutTypeDialog = 2;
constexpr LONG kLayoutTypePropSheet = 3;
constexpr LONG kLayoutTypePropPage = 4;
constexpr LONG kLayoutTypeMenu = 26;
constexpr LONG kLayoutTypeTree = 29;

constexpr size_t kLayoutElementRows = 35;
extern const std::array<LayoutElementRow, kLayoutElementRows> kLayoutElementTable;

// Deepest nesting of layout blocks that the layout code follows.  The
// description parser puts no bound on nesting; every walk over nested
// blocks ("*Switch:" in "*Case:", displays in displays) stops here rather
// than exhaust the stack on a damaged or hostile description.
constexpr int kMaxLayoutNesting = 64;

class CDXDLayoutAccess : public CDXDAccess {
  public:
    explicit CDXDLayoutAccess(CDeviceDescription_PlugIn* description) : CDXDAccess(description) {}
    ~CDXDLayoutAccess() override;

    // For every table row (in row order) whose level equals `level`, or with
    // `orDeeper` is above it, appends the references of all child entries
    // of `parent` carrying the row's keyword, in description order; answers
    // how many were appended.  A keyword of two rows of one level is asked
    // once per row.
    virtual DWORD CountLayoutEntries(DxdLevel parent, LONG level, std::vector<DxdEntryRef>& refs,
                                     bool orDeeper);
    // The element names (values) of the parent's child entries of the
    // selected rows: grouped by keyword in table order, each keyword in
    // description order; with `inDescriptionOrder`, the same names in the
    // order they stand in the description.  Always true.
    virtual bool EnumLayoutNames(DxdLevel parent, LONG level, std::vector<std::string>& names,
                                 bool orDeeper, bool inDescriptionOrder);

    // Whether a row takes part in a query for `level` / `orDeeper`.
    static bool RowSelected(const LayoutElementRow& row, LONG level, bool orDeeper) {
        return row.level == level || (orDeeper && row.level > level);
    }
};

}  // namespace Zqpf
