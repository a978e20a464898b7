// The ListBox: one selection over the shared list model, rows of one
// height, owner-drawn rows asked of the parent, and the owner-draw and
// scroll-bar services the combo box shares.
#include <algorithm>
#include <memory>
#include <string>

#include "list_model.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "ui_internal.h"

namespace {

// Serves the list box window class from a per-window state whose model holds the items, the
// selection, the top row and the row height. A click or key is turned into a row and goes through
// SelectByUser, which tells the parent, while the LB_ messages change the model directly and send
// no notification. Notifying and owner drawing run the parent's code in the middle of a call, and
// that code may destroy the list, so a state pointer taken before such a call must not be used
// after it. Painting and picking a row are started from outside through the functions at the end,
// which also keep the vertical scroll bar's flag as a window property.
struct ListBoxState : pfwin::ControlState {
    // The selection in it is a row number, or -1 for none; top is the first row shown.
    pfwin::ListModel list;
};

// The result is null until WM_NCCREATE has stored the state, so each caller tests it before use.
ListBoxState* ListOf(HWND list) { return pfwin::StateAs<ListBoxState>(list); }

bool OwnerDrawn(HWND list) {
    return (pfwin::StyleOf(list) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list without LBS_HASSTRINGS holds no texts: the lParam of an added row is then
// its item data and must not be read as a string.
bool KeepsText(HWND list) {
    return !OwnerDrawn(list) || (pfwin::StyleOf(list) & LBS_HASSTRINGS) != 0;
}

// Counts whole rows only: a client height of 100 with rows of 16 gives 6. The result is at least
// 1, so that scrolling always has a page to work with, and the inner max keeps the division from
// meeting a zero height.
int Rows(HWND list, const ListBoxState& s) {
    RECT client{};
    GetClientRect(list, &client);
    return std::max(1, static_cast<int>(client.bottom) / std::max(1, s.list.itemHeight));
}

// The parent hears nothing without LBS_NOTIFY. The WS_CHILD test is needed because GetParent
// answers the owner for a popup window. The parent's handler has run to its end when this returns.
void Notify(HWND list, WORD code) {
    if ((pfwin::StyleOf(list) & LBS_NOTIFY) == 0) return;
    HWND parent = GetParent(list);
    if (parent == nullptr || (pfwin::StyleOf(list) & WS_CHILD) == 0) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list)), code),
                 reinterpret_cast<LPARAM>(list));
}

// The user's selection of a row: LBN_SELCHANGE when it changed.
void SelectByUser(HWND list, int row) {
    ListBoxState* s = ListOf(list);
    if (s == nullptr || !s->list.Valid(row) || (pfwin::StyleOf(list) & LBS_NOSEL) != 0) return;
    // The row is scrolled into view before the comparison, so choosing the selected row again
    // still reveals it but sends nothing.
    s->list.Reveal(row, Rows(list, *s));
    if (s->list.selection == row) return;
    // Stored before the parent is told, so that a handler asking LB_GETCURSEL gets the new row.
    // The state is not touched after the notification.
    s->list.selection = row;
    Notify(list, LBN_SELCHANGE);
}

// Turns a client point into a row, or -1 outside the client area or below the last item. Only y
// counts: with top 3 and rows of 16, y 40 gives 3 + 40 / 16 = 5.
int RowAt(HWND list, const ListBoxState& s, LPARAM point) {
    const int y = GET_Y_LPARAM(point);
    RECT client{};
    GetClientRect(list, &client);
    if (y < 0 || y >= client.bottom || s.list.itemHeight <= 0) return -1;
    const int row = s.list.top + y / s.list.itemHeight;
    return s.list.Valid(row) ? row : -1;
}

LRESULT ListBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBoxState* s = ListOf(list);
    // The low 32 bits of wParam are read as signed, so that a caller's -1 arrives as -1 and not as
    // a huge row number.
    const auto index = static_cast<long long>(static_cast<int>(wParam));
    switch (message) {
        case WM_NCCREATE:
            // The state is attached here, ahead of the default handling, so that later messages of
            // the creation already find it.
            pfwin::SetState(list, std::make_unique<ListBoxState>());
            return DefWindowProcW(list, message, wParam, lParam);
        case WM_SETFONT:
            pfwin::SetFontOf(list, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(list));
        case WM_GETDLGCODE:
            // Inside a dialog this brings the arrow keys and characters to the list instead of
            // letting them move the focus.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            Notify(list, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Notify(list, LBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != list) SetFocus(list);
            // SetFocus has sent LBN_SETFOCUS to the parent through WM_SETFOCUS, so the state is
            // fetched anew before the hit test.
            if ((s = ListOf(list)) == nullptr) return 0;
            const int row = RowAt(list, *s, lParam);
            if (row >= 0) SelectByUser(list, row);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            if (s == nullptr) return 0;
            const int row = RowAt(list, *s, lParam);
            if (row >= 0) {
                SelectByUser(list, row);
                // The selection may have sent LBN_SELCHANGE, whose handler can close the window,
                // so the list must still exist before the double click is reported.
                if (IsWindow(list)) Notify(list, LBN_DBLCLK);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            return 0;
        case WM_KEYDOWN: {
            if (s == nullptr) return 0;
            const int target = s->list.KeyTarget(static_cast<UINT>(wParam), Rows(list, *s));
            // A negative target means the key moves nothing, and it goes on to the default
            // handling.
            if (target < 0) return DefWindowProcW(list, message, wParam, lParam);
            SelectByUser(list, target);
            return 0;
        }
        case LB_ADDSTRING: {
            if (s == nullptr) return LB_ERR;
            const bool text = KeepsText(list);
            const auto* p = reinterpret_cast<LPCWSTR>(lParam);
            // With texts, lParam is the string (null counts as empty) and the item data starts at
            // 0. Without texts, lParam itself becomes the data and LBS_SORT is ignored, as there
            // is nothing to sort by.
            const int at = s->list.Add(text && p != nullptr ? std::u16string(p) : std::u16string(),
                                       text ? 0 : static_cast<ULONG_PTR>(lParam),
                                       text && (pfwin::StyleOf(list) & LBS_SORT) != 0);
            return at < 0 ? LB_ERR : at;
        }
        case LB_INSERTSTRING: {
            if (s == nullptr) return LB_ERR;
            const bool text = KeepsText(list);
            const auto* p = reinterpret_cast<LPCWSTR>(lParam);
            // LBS_SORT is not looked at here: the caller's position decides, even in a sorted
            // list.
            const int at = s->list.Insert(index, text && p != nullptr ? std::u16string(p) : u"",
                                          text ? 0 : static_cast<ULONG_PTR>(lParam));
            return at < 0 ? LB_ERR : at;
        }
        case LB_DELETESTRING: {
            if (s == nullptr) return LB_ERR;
            const int left = s->list.Delete(index);
            return left < 0 ? LB_ERR : left;
        }
        case LB_RESETCONTENT:
            if (s != nullptr) s->list.Reset();
            return 0;
        case LB_GETCOUNT:
            return s != nullptr ? s->list.Count() : 0;
        case LB_GETCURSEL:
            return s != nullptr ? s->list.selection : LB_ERR;
        case LB_SETCURSEL:
            if (s == nullptr) return LB_ERR;
            // Any index out of range, -1 included, clears the selection and answers LB_ERR, so a
            // caller who clears on purpose gets LB_ERR too.
            if (!s->list.Valid(index)) {
                s->list.selection = -1;
                return LB_ERR;
            }
            s->list.selection = static_cast<int>(index);
            s->list.Reveal(s->list.selection, Rows(list, *s));
            return index;
        case LB_GETSEL:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            return s->list.selection == index ? 1 : 0;
        case LB_GETTEXT:
            if (s == nullptr || !s->list.Valid(index) || lParam == 0) return LB_ERR;
            // Without texts the caller's buffer receives the item data, so it must have room for a
            // ULONG_PTR, and the answer is that size in bytes.
            if (!KeepsText(list)) {
                *reinterpret_cast<ULONG_PTR*>(lParam) =
                    s->list.items[static_cast<size_t>(index)].data;
                return sizeof(ULONG_PTR);
            }
            return pfwin::CopyItemText(s->list.items[static_cast<size_t>(index)], lParam);
        case LB_GETTEXTLEN:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            // The length is in UTF-16 units without the closing zero; without texts it is the byte
            // size that LB_GETTEXT writes.
            return KeepsText(list)
                       ? static_cast<LRESULT>(s->list.items[static_cast<size_t>(index)].text.size())
                       : static_cast<LRESULT>(sizeof(ULONG_PTR));
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: {
            if (s == nullptr) return LB_ERR;
            // Without texts the item data is looked for.
            const int found = !KeepsText(list)
                                  ? s->list.FindData(index, static_cast<ULONG_PTR>(lParam))
                              : lParam == 0 ? -1
                                            : s->list.Find(index, reinterpret_cast<LPCWSTR>(lParam),
                                                           message == LB_FINDSTRINGEXACT);
            if (found < 0) return LB_ERR;
            // The three messages share the search, and only LB_SELECTSTRING also moves the
            // selection and scrolls to it. Its match is the same inexact one as LB_FINDSTRING's.
            if (message == LB_SELECTSTRING) {
                s->list.selection = found;
                s->list.Reveal(found, Rows(list, *s));
            }
            return found;
        }
        case LB_GETITEMDATA:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            return static_cast<LRESULT>(s->list.items[static_cast<size_t>(index)].data);
        case LB_SETITEMDATA:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            s->list.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
            return TRUE;
        case LB_SETITEMHEIGHT: {
            const int height = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            // Heights of 1 to 255 are taken. The row number in wParam is not read, since one
            // height holds for all rows.
            if (s == nullptr || height <= 0 || height > 255) return LB_ERR;
            s->list.itemHeight = height;
            return 0;
        }
        case LB_GETITEMHEIGHT:
            return s != nullptr ? s->list.itemHeight : LB_ERR;
        case LB_GETTOPINDEX:
            return s != nullptr ? s->list.top : LB_ERR;
        case LB_SETTOPINDEX:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            // The last page stays full: with 20 items and 6 rows the greatest top is 14, so asking
            // for 18 gives 14. A list shorter than its page stays at 0.
            s->list.top = std::clamp(static_cast<int>(index), 0,
                                     std::max(0, s->list.Count() - Rows(list, *s)));
            return 0;
        case LB_GETITEMRECT: {
            auto* out = reinterpret_cast<RECT*>(lParam);
            if (s == nullptr || out == nullptr || !s->list.Valid(index)) return LB_ERR;
            RECT client{};
            GetClientRect(list, &client);
            // Rows scrolled off the top get a negative y: row 1 with top 3 and rows of 16 starts
            // at -32.
            const int y = (static_cast<int>(index) - s->list.top) * s->list.itemHeight;
            *out = RECT{0, y, client.right, y + s->list.itemHeight};
            return 1;
        }
        case LB_ITEMFROMPOINT: {
            // An empty list answers row 0 with the outside flag set, as there is no row to clamp
            // to.
            if (s == nullptr || s->list.Count() == 0) return MAKELPARAM(0, 1);
            const int y = GET_Y_LPARAM(lParam);
            RECT client{};
            GetClientRect(list, &client);
            const bool outside = y < 0 || y >= client.bottom;
            // The nearest row is always answered: a point above the client gives the top row and
            // one below the last item gives the last row. The high word tells only whether y lay
            // outside the client area, so blank space under the last item still counts as inside.
            const int row =
                std::clamp(s->list.top + std::max(y, 0) / std::max(1, s->list.itemHeight), 0,
                           s->list.Count() - 1);
            return MAKELPARAM(static_cast<WORD>(row), outside ? 1 : 0);
        }
        case LB_GETLISTBOXINFO:
            return s != nullptr ? Rows(list, *s) : 0;
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            // List box messages without a case above fail here instead of reaching the default
            // window procedure.
            if (message >= LB_ADDSTRING && message <= LB_GETLISTBOXINFO) return LB_ERR;
            return DefWindowProcW(list, message, wParam, lParam);
    }
}

// Asks the parent to draw the whole rows in view and returns how many it asked for; a list that is
// not owner-drawn gives 0.
int DrawListItems(HWND list) {
    ListBoxState* s = ListOf(list);
    if (s == nullptr || !OwnerDrawn(list)) return 0;
    const int first = s->list.top;
    const int last = std::min(s->list.Count(), first + Rows(list, *s));
    const bool focused = GetFocus() == list;
    RECT client{};
    GetClientRect(list, &client);
    int drawn = 0;
    for (int i = first; i < last; ++i) {
        // The parent's drawing code may have removed rows or the window since the last pass, so
        // state and count are checked anew for each row.
        s = ListOf(list);
        if (s == nullptr || i >= s->list.Count()) break;
        const int y = (i - s->list.top) * s->list.itemHeight;
        const RECT row{0, y, client.right, y + s->list.itemHeight};
        UINT state = 0;
        // Only the selected row can show the focus, and only while the list has it.
        if (i == s->list.selection) state |= ODS_SELECTED | (focused ? ODS_FOCUS : 0);
        if (!IsWindowEnabled(list)) state |= ODS_DISABLED;
        ++drawn;
        // A false answer means that the list went away during the drawing; that row is already
        // counted.
        if (!pfwin::SendDrawItem(list, ODT_LISTBOX, i, ODA_DRAWENTIRE, state, row,
                                 s->list.items[static_cast<size_t>(i)].data))
            break;
    }
    return drawn;
}

// The presence of the property is what counts; its value only has to be nonzero.
constexpr const char16_t* kScrollBarProperty = u"PfVerticalScrollBar";

}  // namespace

namespace pfwin {

WNDPROC ListBoxWindowProc() { return ListBoxProc; }

// The answer is whether the control still exists afterwards, not whether anything was drawn:
// without a parent nothing is sent and a live control still gives true. Callers stop drawing on
// false.
bool SendDrawItem(HWND control, UINT ctlType, int itemId, UINT action, UINT state, const RECT& rect,
                  ULONG_PTR data) {
    HWND parent = GetParent(control);
    if (parent == nullptr) return IsWindow(control) != FALSE;
    DRAWITEMSTRUCT item{};
    item.CtlType = ctlType;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    item.itemID = static_cast<UINT>(itemId);
    item.itemAction = action;
    item.itemState = state;
    item.hwndItem = control;
    // The DC is lent to the parent for this one message and released right after it.
    item.hDC = GetDC(control);
    item.rcItem = rect;
    item.itemData = data;
    SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID),
                 reinterpret_cast<LPARAM>(&item));
    ReleaseDC(control, item.hDC);
    return IsWindow(control) != FALSE;
}

// Plays the mouse messages of a click on the row, so focus, selection and notifications follow the
// same path as for a user. True means the index was valid and the click was sent, even if a
// handler refused or closed something on the way.
bool ListPick(HWND list, int index, bool doubleClick) {
    ListBoxState* s = ListOf(list);
    if (s == nullptr || !s->list.Valid(index)) return false;
    s->list.Reveal(index, Rows(list, *s));
    // The middle of the row, after Reveal has settled top: index 5 with top 3 and rows of 16 gives
    // 2 * 16 + 8 = 40, which RowAt turns back into row 5.
    const int y = (index - s->list.top) * s->list.itemHeight + s->list.itemHeight / 2;
    const LPARAM point = MAKELPARAM(4, static_cast<WORD>(y));
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    if (IsWindow(list)) SendMessageW(list, WM_LBUTTONUP, 0, point);
    // A double click follows a full single click, so the parent sees LBN_SELCHANGE, if any, before
    // LBN_DBLCLK.
    if (doubleClick && IsWindow(list)) {
        SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
        if (IsWindow(list)) SendMessageW(list, WM_LBUTTONUP, 0, point);
    }
    return true;
}

// Gives copies of the texts, one per item; rows of a list without texts come out as empty strings,
// so the count still matches.
std::vector<std::u16string> ListItems(HWND list) {
    std::vector<std::u16string> out;
    ListBoxState* s = ListOf(list);
    if (s == nullptr) return out;
    for (const ListItem& item : s->list.items) out.push_back(item.text);
    return out;
}

}  // namespace pfwin

// The kind of state attached to the window decides who draws: one that is not a list box's goes to
// the combo box code.
int PfDrawOwnerItems(HWND control) {
    if (pfwin::StateAs<ListBoxState>(control) != nullptr) return DrawListItems(control);
    return pfwin::DrawComboItems(control);
}

DWORD GetListBoxInfo(HWND list) {
    if (!IsWindow(list)) return 0;
    return static_cast<DWORD>(SendMessageW(list, LB_GETLISTBOXINFO, 0, 0));
}

// Records only the vertical bar's visibility, for PfScrollBarShown to read back. SB_HORZ also
// answers TRUE but leaves no record.
BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    if (!IsWindow(window) || bar < SB_HORZ || bar > SB_BOTH) return FALSE;
    if (bar == SB_VERT || bar == SB_BOTH) {
        if (show)
            SetPropW(window, kScrollBarProperty, reinterpret_cast<HANDLE>(1));
        else
            RemovePropW(window, kScrollBarProperty);
    }
    return TRUE;
}

bool PfScrollBarShown(HWND window) { return GetPropW(window, kScrollBarProperty) != nullptr; }
