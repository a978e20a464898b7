/*
 * Shows the options of one feature as list box rows, and turns nested layout nodes into the items
 * of a tree view. For the list box, a refresh reaches Update, which refills the rows and then sets
 * the selection; a user's pick comes back through OnCommand to OnSelChange, which hands the shown
 * position to the display information. Owner-drawn rows are painted from the option itself, so
 * filling, picking and painting must agree on how rows map to options. For the tree, Initialize
 * builds the node objects first and OnActivate later inserts them into the window, parents before
 * children. Each node owns its children, and one that fails to initialize is dropped with its
 * whole subtree.
 */
#include "ui/controls/ctrl_list.h"

#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/sysmetrics.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr int kSystemIconWarning = 32515;
constexpr UINT kTextVCenter = 0x0004;

std::u16string StringContext(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

}  // namespace

// ---- CListBox -----------------------------------------------------------------------

CListBox::~CListBox() = default;  // the warning icon is shared

bool CListBox::IsOwnerDrawn() const {
    if (m_window == nullptr) return false;
    // A box with the LBS_OWNERDRAWVARIABLE style does not count here, since SetItemHeights sets
    // one height for all rows.
    return (static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & LBS_OWNERDRAWFIXED) != 0;
}

// Hidden options take no row: with options 0 to 3 and option 1 hidden, row 1 shows option 2.
DWORD CListBox::RowOption(int row) const { return ShownRowOption(m_dspInfo.get(), row); }

int CListBox::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() != WM_COMMAND) return 0;
    // Windows sends LBN_SELCHANGE for a user's pick but not for LB_SETCURSEL, so UpdateValue can
    // set the selection without coming back here.
    if (HIWORD(message.GetWParam()) == LBN_SELCHANGE) return OnSelChange(message);
    return 0;
}

void CListBox::Update(BYTE flags, bool valueChanged) {
    if ((flags & 1) != 0) UpdateText(flags, valueChanged);
    // Bits 0 and 2 refill the rows; any other change keeps them and goes straight to UpdateValue.
    if (m_dspInfo && (flags & (1 | 4)) != 0) {
        // The reset also clears the selection, so UpdateValue has to run after the refill. It
        // does, because flags is not zero on this path.
        SendDlgItemMessageW(m_dialog, m_controlId, LB_RESETCONTENT, 0, 0);
        const DWORD count = m_dspInfo->GetOptionCount();
        for (DWORD i = 0; i < count; ++i) {
            // The row numbering rests on this skip and on rows being appended in option order; an
            // LBS_SORT style would break the match with RowOption.
            if (m_dspInfo->GetOptionState(i) == kOptStateHidden) continue;
            const std::u16string text = RowText(i);
            SendDlgItemMessageW(m_dialog, m_controlId, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (IsOwnerDrawn()) {
            HDC dc = GetDC(m_window);
            if (dc != nullptr) {
                SetItemHeights(dc);
                ReleaseDC(m_window, dc);
            }
        }
    }
    if (flags != 0 || valueChanged) UpdateValue();
}

void CListBox::UpdateValue() {
    if (m_dspInfo) {
        // With options 0 to 4, option 1 hidden and option 3 current, two shown options precede it,
        // so row 2 is selected. Without a shown current option the row is -1, which clears the
        // selection.
        const DWORD selection = m_dspInfo->GetSelection();
        // A current option that is hidden or missing selects no row rather
        // than its neighbour.
        const bool shown = selection < m_dspInfo->GetOptionCount() &&
                           m_dspInfo->GetOptionState(selection) != kOptStateHidden;
        const WPARAM row = shown ? m_dspInfo->CountShownBefore(selection) : static_cast<WPARAM>(-1);
        SendDlgItemMessageW(m_dialog, m_controlId, LB_SETCURSEL, row, 0);
    }
    ApplyState();
}

int CListBox::OnSelChange(CMsgInfo& message) {
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected; the range check also keeps
    // the cast to int from overflowing.
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, LB_GETCURSEL, 0, 0);
    // No row selected, or one past the options: nothing is chosen.
    if (m_dspInfo && row >= 0 && row <= 0x7fffffff &&
        RowOption(static_cast<int>(row)) < m_dspInfo->GetOptionCount()) {
        CCstMessageCreator creator(m_data, StringContext(m_data), m_dialog);
        // OnUserSelect takes the position among the shown options, not the option index. The index
        // from RowOption serves just as the bounds check above.
        m_dspInfo->OnUserSelect(&creator, static_cast<DWORD>(row));
    }
    // Posted whether or not the pick took effect: the box has already moved its own highlight,
    // while the constraint check may have kept the old option.
    message.PostRefresh();
    return 1;
}

int CListBox::OnDrawItem(LPARAM record) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(record);
    if (item == nullptr) return 0;
    // A pure focus change (ODA_FOCUS) paints nothing.
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) return 0;
    // Windows passes an item ID of -1 for an empty list box, which turns negative in this cast.
    if (static_cast<int>(item->itemID) < 0) return 0;
    // A row the list does not have draws nothing.
    if (!m_dspInfo || RowOption(static_cast<int>(item->itemID)) >= m_dspInfo->GetOptionCount())
        return 0;
    COLORREF text = 0;
    COLORREF background = 0;
    // The order matters: the background fill would cover an icon or text drawn before it. The two
    // colour steps report the old colours, which go back into the device context at the end.
    SetItemTextColour(item, text);
    FillItemBackground(item, background);
    DrawStateIcon(item);
    DrawItemText(item);
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, background);
    return 1;
}

void CListBox::SetItemTextColour(DRAWITEMSTRUCT* item, COLORREF& previous) {
    SetOwnerDrawTextColour(item, previous);
}

void CListBox::FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& previous) {
    FillOwnerDrawBackground(item, previous);
}

void CListBox::DrawStateIcon(DRAWITEMSTRUCT* item) {
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (!m_dspInfo || option >= m_dspInfo->GetOptionCount()) return;
    if (m_dspInfo->GetOptionState(option) != kOptStateNotAllowed) return;
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    // Loaded when first needed and kept for later rows. After a failed load the member stays null,
    // so the next marked row tries again.
    if (m_warningIcon == nullptr)
        m_warningIcon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(kSystemIconWarning),
                                                      IMAGE_ICON, width, height, LR_SHARED));
    if (m_warningIcon == nullptr) return;
    // With a 16-pixel icon in a row starting at 0, the icon covers pixels 1 to 16 and DrawItemText
    // starts at 17.
    DrawIconEx(item->hDC, item->rcItem.left + 1, item->rcItem.top, m_warningIcon, width, height, 0,
               nullptr, DI_NORMAL);
}

void CListBox::DrawItemText(DRAWITEMSTRUCT* item) {
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (!m_dspInfo || option >= m_dspInfo->GetOptionCount()) return;
    // Keeps the text from painting its own background over what FillItemBackground has drawn.
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text = RowText(option);
    RECT rect = item->rcItem;
    // Every row's text starts right of the icon column, with or without icon.
    rect.left = GetSystemMetrics(SM_CXSMICON) + 1;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter);
}

std::u16string CListBox::RowText(DWORD option) {
    return m_dspInfo ? TranslateText(m_dspInfo->GetOptionDisplayName(option)) : std::u16string();
}

void CListBox::SetItemHeights(HDC dc) {
    if (dc == nullptr) return;
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) return;
    // The font height less 3 is scaled from 96 dpi to the device: a height of 19 at 120 dpi gives
    // 16 * 120 / 96 = 20.
    const int height = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
    SendDlgItemMessageW(m_dialog, m_controlId, LB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    // A fixed owner-drawn box has one height for all rows, set through index 0.
    SendDlgItemMessageW(m_dialog, m_controlId, LB_SETITEMHEIGHT, 0, height);
}

// ---- CNodeItem ----------------------------------------------------------------------

CNodeItem::~CNodeItem() { DeleteChildren(); }

bool CNodeItem::Initialize(CToolTip*) {
    m_nodeText = GetNodeText();
    const std::string feature = LayoutFeature();
    // A node without a feature is a folder and survives just through its children. If a feature is
    // unavailable, the children are not even created, so the whole branch goes.
    if (feature.empty() || IsFeatureAvailable()) {
        CreateChildren();
        return !feature.empty() || !m_children.empty();
    }
    return false;
}

void CNodeItem::CreateChildren() {
    if (m_data == nullptr) return;
    std::vector<std::string> children;
    try {
        m_data->EnumLayout(m_name, children, true);
    } catch (const std::invalid_argument&) {
        // A layout name that cannot be enumerated counts as having no children.
        return;
    }
    for (const std::string& child : children) {
        LONG kind = 0;
        try {
            kind = m_data->GetLayoutTypeID(child);
        } catch (const std::invalid_argument&) {
            continue;
        }
        if (kind != kKindNode) continue;
        auto node = std::make_unique<CNodeItem>(m_info, m_data, m_dialog, child, kTitleSuffixColon);
        // Must come before Initialize, which creates the grandchildren at once and passes this
        // window on to them.
        node->SetTreeWindow(m_treeWindow);
        // A node that returns false is destroyed at the end of this pass, along with any children
        // it built.
        if (node->Initialize(nullptr)) m_children.push_back(std::move(node));
    }
}

std::u16string CNodeItem::GetNodeText() {
    if (m_data == nullptr) return {};
    std::u16string text;
    const std::string feature = LayoutFeature();
    if (!feature.empty()) {
        try {
            // A failed lookup gives an empty title; Initialize does not look at the text, so the
            // node can still appear.
            if (!m_data->GetFeatureDisplayNameStr(feature, text)) return {};
        } catch (const std::invalid_argument&) {
            return {};
        }
    } else {
        std::u16string library;
        UINT id = 0;
        if (!GetLayoutResourceId(m_data, m_name, "Name", library, id) ||
            !m_data->LoadResourceString(library, id, text))
            return {};
    }
    // Marks are removed after translation, so those in the translated text go too.
    return RemoveMnemonicMarks(TranslateText(text));
}

void CNodeItem::InsertTreeItem(HTREEITEM parent) {
    if (m_treeWindow != nullptr) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        // Appending keeps the siblings in layout order.
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = m_nodeText.data();
        insert.item.cchTextMax = static_cast<int>(m_nodeText.size());
        // The parent goes in first because its children need this handle.
        m_treeItem = reinterpret_cast<HTREEITEM>(
            SendMessageW(m_treeWindow, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // Children of an item that could not be inserted go under the root
    // rather than under a handle that names nothing.
    for (const auto& child : m_children)
        child->InsertTreeItem(m_treeItem != nullptr ? m_treeItem : TVI_ROOT);
}

// ---- CTreeView ----------------------------------------------------------------------

bool CTreeView::Initialize(CToolTip* toolTip) {
    // The tree is the root of its own nodes; CreateChildren copies this window into each of them,
    // so it has to be set first.
    m_treeWindow = m_window;
    if (!LayoutFeature().empty() && toolTip != nullptr && m_window != nullptr)
        toolTip->AddTool(m_window);
    CreateChildren();
    if (!m_children.empty()) return true;
    ShowState(kShowHidden, nullptr);
    return false;
}

int CTreeView::OnActivate(CMsgInfo&) {
    // A page shown a second time would list every node twice: the control
    // is emptied before the nodes go in again.
    if (m_treeWindow != nullptr)
        SendMessageW(m_treeWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The tree object has no item of its own: its direct children go under the root, and each
    // inserts its own children in turn.
    for (const auto& child : m_children) child->InsertTreeItem(TVI_ROOT);
    return 1;
}

int CTreeView::Refresh(CMsgInfo& message) {
    // GetChangeFlags returns 0 in this class, so the rebuild below runs just for a derived class
    // that overrides it.
    if (GetChangeFlags() == 0) return 0;
    DeleteChildren();
    SendDlgItemMessageW(m_dialog, m_controlId, TVM_DELETEITEM, 0,
                        reinterpret_cast<LPARAM>(TVI_ROOT));
    CreateChildren();
    if (m_children.empty()) ShowState(kShowHidden, nullptr);
    // Inserts the new nodes; it empties the control once more, which is harmless here.
    OnActivate(message);
    return 0;
}

}  // namespace Zqpf
