// The TreeView: items by handle (never reused within a tree), each with
// its parent and its children in order, the caret (the selection), the
// expanded flags, and the notifications of a selection and of clicks.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui_internal.h"

namespace {

// Row height in pixels, shared by hit testing, item rectangles and scrolling, which must agree for
// a computed click to land on its item.
constexpr int kItemHeight = 17;
// Bounds the recursive walks and the climbs to the root. Insertion refuses a parent already at
// depth 64, so items exist at depths 0 to 64, exactly those the walks accept.
constexpr int kMaxDepth = 64;

// Links are handles looked up in TreeState::nodes, not pointers, so a stale link is found as a
// failed lookup. childrenFlag is the caller's claim that there are children; TVM_GETITEMW reports
// it while the children list is empty.
struct Node {
    HTREEITEM parent = nullptr;  // null for a root item
    std::vector<HTREEITEM> children;
    std::u16string text;
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0;
};

// nodes owns the items; roots, the children lists, caret and firstVisible merely refer to them by
// handle. Removing an item therefore means unlinking it from its sibling list and clearing caret
// and firstVisible where they name it.
struct TreeState : pfwin::ControlState {
    std::map<HTREEITEM, Node> nodes;
    std::vector<HTREEITEM> roots;
    HTREEITEM caret = nullptr;
    HTREEITEM firstVisible = nullptr;
    // Raised by 0x10 before each use, so the first handle is 0x110. It is not reset when the tree
    // is emptied, which keeps old handles from naming new items.
    std::uintptr_t next = 0x100;
};

// The result must be fetched again after sending a message or moving the focus, since the code
// that runs then may destroy the tree and its state.
TreeState* TreeOf(HWND tree) { return pfwin::StateAs<TreeState>(tree); }

// Null for an unknown or null handle. The pointer stays good while other items are added, because
// std::map does not move its elements, and ends when this item is erased.
Node* NodeOf(TreeState& s, HTREEITEM item) {
    auto it = s.nodes.find(item);
    return it == s.nodes.end() ? nullptr : &it->second;
}

// A null parent means the root level. Any other parent must already exist, since operator[] would
// quietly create an empty node for an unknown handle.
std::vector<HTREEITEM>& Siblings(TreeState& s, HTREEITEM parent) {
    if (parent == nullptr) return s.roots;
    return s.nodes[parent].children;
}

// Counts the steps up to a root: 0 for a root item, 1 for its child. An unknown handle also gives
// 0, so callers check existence first.
int Depth(TreeState& s, HTREEITEM item) {
    int depth = 0;
    for (Node* n = NodeOf(s, item); n != nullptr && n->parent != nullptr && depth <= kMaxDepth;
         n = NodeOf(s, n->parent))
        ++depth;
    return depth;
}

// The visible items in order: roots and the children of expanded items.
void Visible(TreeState& s, const std::vector<HTREEITEM>& items, int depth,
             std::vector<HTREEITEM>& out) {
    if (depth > kMaxDepth) return;
    for (HTREEITEM h : items) {
        out.push_back(h);
        Node* n = NodeOf(s, h);
        // The item itself is listed whether or not it is expanded; the flag governs its children.
        // An expanded item under a collapsed parent is not reached, so it adds nothing.
        if (n != nullptr && (n->state & TVIS_EXPANDED) != 0)
            Visible(s, n->children, depth + 1, out);
    }
}

// Builds a new list on each call by walking the expanded part of the tree. Visible here means not
// hidden under a collapsed parent; the item may still lie outside the client area.
std::vector<HTREEITEM> VisibleItems(TreeState& s) {
    std::vector<HTREEITEM> out;
    Visible(s, s.roots, 0, out);
    return out;
}

// Erases the children first, then the item, and clears the caret and the first visible item if
// they go with it, without notifying the parent window. It does not touch the list that holds the
// item, so the caller unlinks it there first.
void EraseTree(TreeState& s, HTREEITEM item, int depth) {
    Node* n = NodeOf(s, item);
    if (n == nullptr || depth > kMaxDepth) return;
    const std::vector<HTREEITEM> children = n->children;
    for (HTREEITEM c : children) EraseTree(s, c, depth + 1);
    if (s.caret == item) s.caret = nullptr;
    if (s.firstVisible == item) s.firstVisible = nullptr;
    s.nodes.erase(item);
}

// Fills in the header and sends WM_NOTIFY. A header inside a larger structure must be its first
// member, because the receiver casts the address back to that structure. Without a parent the
// answer is 0, which Select takes as consent.
LRESULT Notify(HWND tree, NMHDR& header, UINT code) {
    HWND parent = GetParent(tree);
    if (parent == nullptr) return 0;
    header.hwndFrom = tree;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
    header.code = code;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Fills in the handle, state and param but no text, as the mask says. For a null item state and
// lParam keep what they held, which is zero in the fresh structure that Select passes.
void Describe(TreeState& s, HTREEITEM item, TVITEMW& out) {
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = item;
    if (Node* n = NodeOf(s, item)) {
        out.state = n->state;
        out.lParam = n->param;
    }
}

// Moves the caret, with TVN_SELCHANGINGW (nonzero refuses) and
// TVN_SELCHANGEDW.  False when refused or unchanged.
bool Select(HWND tree, HTREEITEM item, UINT action) {
    TreeState* s = TreeOf(tree);
    // A null item is allowed and clears the caret; an unknown handle is refused before the parent
    // hears anything.
    if (s == nullptr || (item != nullptr && NodeOf(*s, item) == nullptr) || s->caret == item)
        return false;
    NMTREEVIEWW nm{};
    nm.action = action;
    Describe(*s, s->caret, nm.itemOld);
    Describe(*s, item, nm.itemNew);
    if (Notify(tree, nm.hdr, TVN_SELCHANGINGW) != 0) return false;
    // The parent's handler may have destroyed the tree or deleted the item while it was being
    // asked, so both are looked up again before anything changes.
    if ((s = TreeOf(tree)) == nullptr) return false;
    if (item != nullptr && NodeOf(*s, item) == nullptr) return false;
    // Uses the caret as it stands now, not the one described in itemOld, because the handler may
    // have moved or deleted it. Exactly this pair of steps keeps TVIS_SELECTED in line with the
    // caret.
    if (Node* old = NodeOf(*s, s->caret)) old->state &= ~TVIS_SELECTED;
    s->caret = item;
    if (Node* n = NodeOf(*s, item)) n->state |= TVIS_SELECTED;
    // Described again so that the second notification shows the new item with TVIS_SELECTED set.
    // itemOld keeps the state it had before the change.
    Describe(*s, s->caret, nm.itemNew);
    Notify(tree, nm.hdr, TVN_SELCHANGEDW);
    return true;
}

HTREEITEM ItemAt(HWND tree, TreeState& s, int y) {
    // Division truncates toward zero, so without this check a y of -5 would count as row 0.
    if (y < 0) return nullptr;
    const std::vector<HTREEITEM> visible = VisibleItems(s);
    auto first = std::find(visible.begin(), visible.end(), s.firstVisible);
    // A first visible item that is null, or hidden by a collapsed parent, counts as the top of the
    // list.
    const size_t start = first == visible.end() ? 0 : static_cast<size_t>(first - visible.begin());
    // With the first visible item at index 3, y = 40 is slot 40 / 17 = 2, so the item is at index
    // 5.
    const size_t row = start + static_cast<size_t>(y / kItemHeight);
    RECT client{};
    GetClientRect(tree, &client);
    if (y >= client.bottom || row >= visible.size()) return nullptr;
    return visible[row];
}

// max counts the terminator: "root" with max 3 is cut to "ro", and max 1 gives an empty string.
// The output is terminated whenever there is room for one character.
void CopyText(const std::u16string& text, LPWSTR out, int max) {
    if (out == nullptr || max <= 0) return;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(max) - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

LRESULT TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    TreeState* s = TreeOf(tree);
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(tree, std::make_unique<TreeState>());
            return DefWindowProcW(tree, message, wParam, lParam);
        case WM_SETFONT:
            pfwin::SetFontOf(tree, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(tree));
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != tree) SetFocus(tree);
            // SetFocus can run other handlers, so the state is read again before the hit test.
            if ((s = TreeOf(tree)) == nullptr) return 0;
            HTREEITEM item = ItemAt(tree, *s, GET_Y_LPARAM(lParam));
            NMHDR nm{};
            if (message == WM_LBUTTONDOWN) {
                // The result is ignored: NM_CLICK follows even when the parent refuses the change
                // or the item is already the caret. A click below the last item leaves the caret
                // alone but is still reported.
                if (item != nullptr) Select(tree, item, TVC_BYMOUSE);
                // The selection notifications may have led to the tree being destroyed, so it is
                // checked before the click is reported.
                if (IsWindow(tree)) Notify(tree, nm, NM_CLICK);
            } else {
                // A double click is reported without changing the caret.
                Notify(tree, nm, NM_DBLCLK);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            return 0;
        case TVM_INSERTITEMW: {
            const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
            if (s == nullptr || insert == nullptr) return 0;
            // TVI_ROOT is a marker value, not an item, so it is turned into the null that the
            // nodes use for the root level.
            HTREEITEM parent = insert->hParent == TVI_ROOT ? nullptr : insert->hParent;
            if (parent != nullptr && NodeOf(*s, parent) == nullptr) return 0;
            // Keeps the new item within the depth that the recursive walks cover; a deeper one
            // would be stored but never listed.
            if (parent != nullptr && Depth(*s, parent) >= kMaxDepth) return 0;
            Node node;
            node.parent = parent;
            const TVITEMW& item = insert->item;
            // LPSTR_TEXTCALLBACKW is a marker rather than a readable pointer, so it must be ruled
            // out before the text is copied; the text then stays empty.
            if ((item.mask & TVIF_TEXT) != 0 && item.pszText != nullptr &&
                item.pszText != LPSTR_TEXTCALLBACKW)
                node.text = item.pszText;
            if ((item.mask & TVIF_PARAM) != 0) node.param = item.lParam;
            if ((item.mask & TVIF_STATE) != 0)
                node.state = item.state & item.stateMask & ~TVIS_SELECTED;
            if ((item.mask & TVIF_IMAGE) != 0) node.image = item.iImage;
            if ((item.mask & TVIF_SELECTEDIMAGE) != 0) node.selectedImage = item.iSelectedImage;
            if ((item.mask & TVIF_CHILDREN) != 0) node.childrenFlag = item.cChildren;
            s->next += 0x10;
            HTREEITEM handle = reinterpret_cast<HTREEITEM>(s->next);
            std::vector<HTREEITEM>& siblings = Siblings(*s, parent);
            // The end is the default place. TVI_LAST, a null hInsertAfter and a handle that is not
            // among these siblings all leave it there.
            auto at = siblings.end();
            if (insert->hInsertAfter == TVI_FIRST) {
                at = siblings.begin();
            } else if (insert->hInsertAfter == TVI_SORT) {
                // Finds the first sibling whose text is greater, so an equal text goes after those
                // present: "b" added to a, b, c lands before c. The comparison is by code unit and
                // thus case-sensitive, and it gives sorted order only if the siblings are sorted
                // already.
                at = std::find_if(siblings.begin(), siblings.end(), [&](HTREEITEM h) {
                    Node* n = NodeOf(*s, h);
                    return n != nullptr && node.text < n->text;
                });
            } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
                auto after = std::find(siblings.begin(), siblings.end(), insert->hInsertAfter);
                if (after != siblings.end()) at = std::next(after);
            }
            siblings.insert(at, handle);
            // Moved into the map last, since the TVI_SORT search above still reads node.text.
            s->nodes[handle] = std::move(node);
            return reinterpret_cast<LRESULT>(handle);
        }
        case TVM_DELETEITEM: {
            if (s == nullptr) return FALSE;
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            // A null handle is treated like TVI_ROOT and empties the whole tree, so a caller
            // passing a failed lookup deletes everything.
            if (item == TVI_ROOT || item == nullptr) {
                s->nodes.clear();
                s->roots.clear();
                s->caret = nullptr;
                s->firstVisible = nullptr;
                return TRUE;
            }
            Node* n = NodeOf(*s, item);
            if (n == nullptr) return FALSE;
            std::vector<HTREEITEM>& siblings =
                n->parent == nullptr ? s->roots : s->nodes[n->parent].children;
            // Unlinked before EraseTree, while the node that names the parent still exists.
            // Otherwise the sibling list would keep a handle with no node behind it.
            siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
            EraseTree(*s, item, 0);
            return TRUE;
        }
        case TVM_GETCOUNT:
            return s != nullptr ? static_cast<LRESULT>(s->nodes.size()) : 0;
        case TVM_EXPAND: {
            if (s == nullptr) return FALSE;
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            Node* n = NodeOf(*s, item);
            if (n == nullptr) return FALSE;
            // The low two bits hold the collapse, expand or toggle action; flags above them are
            // dropped.
            const UINT action = static_cast<UINT>(wParam) & 0x3;
            const bool expanded = (n->state & TVIS_EXPANDED) != 0;
            const bool want = action == TVE_TOGGLE ? !expanded : action == TVE_EXPAND;
            // FALSE also when the item is already in the wanted state. An item without children
            // can be marked expanded, which takes effect once it gets some.
            if (action == 0 || want == expanded) return FALSE;
            if (want)
                n->state |= TVIS_EXPANDED;
            else
                n->state &= ~TVIS_EXPANDED;
            return TRUE;
        }
        case TVM_GETNEXTITEM: {
            if (s == nullptr) return 0;
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            switch (static_cast<UINT>(wParam)) {
                case TVGN_ROOT:
                    return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                case TVGN_CARET:
                    return reinterpret_cast<LRESULT>(s->caret);
                case TVGN_FIRSTVISIBLE: {
                    // With no first visible item set, the first root stands in, matching the row
                    // that ItemAt puts at the top.
                    if (s->firstVisible != nullptr)
                        return reinterpret_cast<LRESULT>(s->firstVisible);
                    return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                }
                case TVGN_CHILD: {
                    Node* n = NodeOf(*s, item);
                    // TVI_ROOT and null have no node of their own, so this test comes before n is
                    // used.
                    if (item == TVI_ROOT || item == nullptr)
                        return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                    return n == nullptr || n->children.empty()
                               ? 0
                               : reinterpret_cast<LRESULT>(n->children.front());
                }
                case TVGN_PARENT: {
                    Node* n = NodeOf(*s, item);
                    // A root item has a null parent, so its answer is 0, the same as for an
                    // unknown handle.
                    return n == nullptr ? 0 : reinterpret_cast<LRESULT>(n->parent);
                }
                case TVGN_NEXT:
                case TVGN_PREVIOUS: {
                    Node* n = NodeOf(*s, item);
                    if (n == nullptr) return 0;
                    const std::vector<HTREEITEM>& siblings =
                        n->parent == nullptr ? s->roots : s->nodes[n->parent].children;
                    auto it = std::find(siblings.begin(), siblings.end(), item);
                    if (it == siblings.end()) return 0;
                    if (wParam == TVGN_NEXT)
                        return std::next(it) == siblings.end()
                                   ? 0
                                   : reinterpret_cast<LRESULT>(*std::next(it));
                    return it == siblings.begin() ? 0 : reinterpret_cast<LRESULT>(*std::prev(it));
                }
                case TVGN_NEXTVISIBLE:
                case TVGN_PREVIOUSVISIBLE:
                case TVGN_LASTVISIBLE: {
                    // Rebuilt for each query, so stepping through a large tree with
                    // TVGN_NEXTVISIBLE walks the list again at every step.
                    const std::vector<HTREEITEM> visible = VisibleItems(*s);
                    if (wParam == TVGN_LASTVISIBLE)
                        return visible.empty() ? 0 : reinterpret_cast<LRESULT>(visible.back());
                    auto it = std::find(visible.begin(), visible.end(), item);
                    // An item hidden under a collapsed parent has no visible neighbours and
                    // answers 0.
                    if (it == visible.end()) return 0;
                    if (wParam == TVGN_NEXTVISIBLE)
                        return std::next(it) == visible.end()
                                   ? 0
                                   : reinterpret_cast<LRESULT>(*std::next(it));
                    return it == visible.begin() ? 0 : reinterpret_cast<LRESULT>(*std::prev(it));
                }
                default:
                    return 0;
            }
        }
        case TVM_SELECTITEM: {
            if (s == nullptr) return FALSE;
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            if (item != nullptr && NodeOf(*s, item) == nullptr) return FALSE;
            if (wParam == TVGN_CARET) {
                // The reply is TRUE even if the parent refused or the item was already the caret;
                // TVGN_CARET tells what is selected now.
                Select(tree, item, TVC_UNKNOWN);
                return TRUE;
            }
            if (wParam == TVGN_FIRSTVISIBLE) {
                // Stored as given. Null, or an item that is not in the visible list, makes the
                // rows start from the top.
                s->firstVisible = item;
                return TRUE;
            }
            // Accepted, but no drop highlight is stored.
            if (wParam == TVGN_DROPHILITE) return TRUE;
            return FALSE;
        }
        case TVM_ENSUREVISIBLE: {
            if (s == nullptr) return FALSE;
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            Node* n = NodeOf(*s, item);
            if (n == nullptr) return FALSE;
            int depth = 0;
            // Expands the ancestors but not the item itself, and leaves firstVisible alone.
            // Bringing the row into the client area is done in TreeViewPick.
            for (HTREEITEM p = n->parent; p != nullptr && depth <= kMaxDepth; ++depth) {
                Node* pn = NodeOf(*s, p);
                if (pn == nullptr) break;
                pn->state |= TVIS_EXPANDED;
                p = pn->parent;
            }
            return TRUE;
        }
        case TVM_GETITEMW:
        case TVM_SETITEMW: {
            auto* item = reinterpret_cast<TVITEMW*>(lParam);
            if (s == nullptr || item == nullptr) return FALSE;
            Node* n = NodeOf(*s, item->hItem);
            if (n == nullptr) return FALSE;
            if (message == TVM_GETITEMW) {
                if ((item->mask & TVIF_TEXT) != 0)
                    CopyText(n->text, item->pszText, item->cchTextMax);
                if ((item->mask & TVIF_PARAM) != 0) item->lParam = n->param;
                // The bits outside stateMask come back as 0, so a caller has to set the mask to
                // see any state.
                if ((item->mask & TVIF_STATE) != 0) item->state = n->state & item->stateMask;
                if ((item->mask & TVIF_IMAGE) != 0) item->iImage = n->image;
                if ((item->mask & TVIF_SELECTEDIMAGE) != 0) item->iSelectedImage = n->selectedImage;
                if ((item->mask & TVIF_CHILDREN) != 0)
                    item->cChildren = n->children.empty() ? n->childrenFlag : 1;
                return TRUE;
            }
            if ((item->mask & TVIF_TEXT) != 0 && item->pszText != nullptr &&
                item->pszText != LPSTR_TEXTCALLBACKW)
                n->text = item->pszText;
            if ((item->mask & TVIF_PARAM) != 0) n->param = item->lParam;
            if ((item->mask & TVIF_STATE) != 0) {
                // Without TVIS_SELECTED in the mask, a caller cannot make the selected bit
                // disagree with the caret.
                const UINT mask = item->stateMask & ~TVIS_SELECTED;
                // Changes the masked bits alone: with state 0x20, mask 0x30 and new bits 0x10 the
                // result is 0x10, and bits outside the mask stay.
                n->state = (n->state & ~mask) | (item->state & mask);
            }
            if ((item->mask & TVIF_IMAGE) != 0) n->image = item->iImage;
            if ((item->mask & TVIF_SELECTEDIMAGE) != 0) n->selectedImage = item->iSelectedImage;
            if ((item->mask & TVIF_CHILDREN) != 0) n->childrenFlag = item->cChildren;
            return TRUE;
        }
        case TVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (s == nullptr || rect == nullptr) return FALSE;
            // In: the item's handle in the rectangle's first bytes.
            HTREEITEM item = *reinterpret_cast<HTREEITEM*>(rect);
            // The handle has been copied out by now, which matters because the result overwrites
            // the same memory.
            const std::vector<HTREEITEM> visible = VisibleItems(*s);
            auto it = std::find(visible.begin(), visible.end(), item);
            if (it == visible.end()) return FALSE;
            auto first = std::find(visible.begin(), visible.end(), s->firstVisible);
            const long start =
                first == visible.end() ? 0 : static_cast<long>(first - visible.begin());
            // Signed, since an item above the first visible one gets a negative row: index 1 with
            // a start of 3 is row -2, whose top is -34.
            const LONG row = static_cast<LONG>(static_cast<long>(it - visible.begin()) - start);
            RECT client{};
            GetClientRect(tree, &client);
            // A nonzero wParam asks for the text part, which starts 19 pixels further right per
            // level: 57 for an item at depth 2. Otherwise the rectangle begins at the left edge.
            const int indent = wParam != 0 ? 19 * (Depth(*s, item) + 1) : 0;
            *rect = RECT{indent, row * kItemHeight, client.right, (row + 1) * kItemHeight};
            return TRUE;
        }
        case TVM_HITTEST: {
            auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
            if (s == nullptr || info == nullptr) return 0;
            info->hItem = ItemAt(tree, *s, info->pt.y);
            // The horizontal position is not looked at, so any point in an item's row counts as
            // its label.
            info->flags = info->hItem != nullptr ? TVHT_ONITEMLABEL : TVHT_NOWHERE;
            return reinterpret_cast<LRESULT>(info->hItem);
        }
        case TVM_SETIMAGELIST:
            return 0;
        default:
            // Control messages without a case above answer 0 instead of going to DefWindowProcW.
            if (message >= WM_USER && message < WM_APP) return 0;
            if (message >= TV_FIRST && message < TV_FIRST + 0x100) return 0;
            return DefWindowProcW(tree, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC TreeViewWindowProc() { return TreeProc; }

// A click on a visible item (the tree scrolled so it shows), or false.
bool TreeViewPick(HWND tree, HTREEITEM item, bool doubleClick) {
    TreeState* s = TreeOf(tree);
    if (s == nullptr || NodeOf(*s, item) == nullptr) return false;
    // Expands the ancestors first; an item under a collapsed parent would be missing from the
    // visible list searched below.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    if ((s = TreeOf(tree)) == nullptr) return false;
    const std::vector<HTREEITEM> visible = VisibleItems(*s);
    auto it = std::find(visible.begin(), visible.end(), item);
    if (it == visible.end()) return false;
    RECT client{};
    GetClientRect(tree, &client);
    // Counts whole rows, so a partly shown last row does not qualify: 100 pixels hold 5. At least
    // 1 keeps the scroll sum valid for a tiny window.
    const int rows = std::max(1, static_cast<int>(client.bottom) / kItemHeight);
    auto first = std::find(visible.begin(), visible.end(), s->firstVisible);
    long start = first == visible.end() ? 0 : static_cast<long>(first - visible.begin());
    const long at = static_cast<long>(it - visible.begin());
    if (at < start || at >= start + rows) {
        // Puts the item in the last whole row, or nearer the top when there are too few items
        // above it. With 5 rows, index 10 gives a start of 6 and index 2 gives 0. The start never
        // exceeds at, so the lookup below stays in range.
        start = std::max<long>(0, at - rows + 1);
        s->firstVisible = visible[static_cast<size_t>(start)];
    }
    // Aims at the middle of the row, undoing the division in ItemAt: the fifth slot gives 4 * 17 +
    // 8 = 76.
    const int y = static_cast<int>(at - start) * kItemHeight + kItemHeight / 2;
    const LPARAM point = MAKELPARAM(20, static_cast<WORD>(y));
    SendMessageW(tree, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, point);
    // The press may have made the parent destroy the tree, so the release is sent only if the
    // window still exists.
    if (IsWindow(tree)) SendMessageW(tree, WM_LBUTTONUP, 0, point);
    // Reports that the click was sent, not that the parent accepted the selection.
    return true;
}

// The items as text, depth-first, two spaces of indent per level.
std::vector<std::u16string> TreeViewLines(HWND tree) {
    std::vector<std::u16string> out;
    TreeState* s = TreeOf(tree);
    if (s == nullptr) return out;
    // A local type, because the walk has to call itself. Unlike Visible it ignores TVIS_EXPANDED,
    // so items under collapsed parents are listed too.
    struct Walk {
        TreeState& s;
        std::vector<std::u16string>& out;
        void Run(const std::vector<HTREEITEM>& items, int depth) {
            if (depth > kMaxDepth) return;
            for (HTREEITEM h : items) {
                Node* n = NodeOf(s, h);
                if (n == nullptr) continue;
                // An item at depth 2 gets four spaces before its text.
                out.push_back(std::u16string(static_cast<size_t>(depth) * 2, u' ') + n->text);
                Run(n->children, depth + 1);
            }
        }
    };
    Walk{*s, out}.Run(s->roots, 0);
    return out;
}

// Needs an exact match, and finds items under collapsed parents as well. The map runs in handle
// order and handles grow with each insertion, so among equal texts the earliest inserted wins,
// wherever it sits in the tree.
HTREEITEM TreeViewFind(HWND tree, const std::u16string& text) {
    TreeState* s = TreeOf(tree);
    if (s == nullptr) return nullptr;
    for (const auto& [handle, node] : s->nodes)
        if (node.text == text) return handle;
    return nullptr;
}

}  // namespace pfwin
