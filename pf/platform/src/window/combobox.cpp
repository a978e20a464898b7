// The ComboBox: a field (a drop-down list's selection, or an "Edit" child),
// a list that drops below it in a "ComboLBox" popup, and the notification
// orders of a pick, a dismissal, a key and typing (controls.h).  The list's
// items live in the combo; the popup is a view of them.
#include <algorithm>
#include <memory>
#include <string>

#include "list_model.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "ui_internal.h"

namespace {

// FieldRect and ButtonRect both subtract this width, so the field and the button keep their places
// side by side when it changes. A simple combo has no button and gives the width to its field.
constexpr int kButtonWidth = 17;
// A cap rather than a minimum: VisibleRows shows fewer rows when the list holds fewer items.
constexpr int kDefaultMinVisible = 30;
constexpr UINT kVkPrior = 0x21;
constexpr UINT kVkNext = 0x22;
constexpr UINT kVkF4 = 0x73;

// The combo's whole state, attached to the window in WM_NCCREATE and reached through ComboOf. A
// notification to the parent is a synchronous send, and its handler may destroy the combo or
// change the list. Code that goes on using the state after such a send must fetch the pointer
// again and stop if it is null.
struct ComboState : pfwin::ControlState {
    pfwin::ListModel list;
    // Null in a drop-down list, and also in the other kinds until WM_CREATE has made the child.
    // Code that finds it null treats the selected item as the combo's text.
    HWND edit = nullptr;
    // Made by Popup on first need and then kept: closing the list only hides the window, and
    // WM_DESTROY destroys it.
    HWND popup = nullptr;
    // Stays false in a simple combo, because Drop refuses that kind.
    bool dropped = false;
    // Covers the combo and its edit as one, so that focus passing between the two is not reported
    // to the parent.
    bool focused = false;
    // Set while the combo itself writes its edit's text, whose EN_UPDATE
    // and EN_CHANGE are then not the user's typing.
    bool writingEdit = false;
    // The field's height without its frame. CB_SETITEMHEIGHT changes it when the index is -1, and
    // the button and the top of the dropped list follow from it.
    int fieldHeight = 16;
    int minVisible = kDefaultMinVisible;
    // A lower bound in pixels. Zero leaves the dropped list as wide as the combo.
    int droppedWidth = 0;
    bool extendedUi = false;
    // The keyboard moves it too, and Enter picks it.
    int hover = -1;  // the row under the pointer while dropped
};

ComboState* ComboOf(HWND combo) { return pfwin::StateAs<ComboState>(combo); }

// The low two bits hold a number, not flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST
// 3. They must be compared as a whole, since a drop-down list has the bits of both other kinds
// set.
DWORD Kind(HWND combo) { return pfwin::StyleOf(combo) & 0x3; }
bool HasEdit(HWND combo) { return Kind(combo) == CBS_DROPDOWN || Kind(combo) == CBS_SIMPLE; }
bool OwnerDrawn(HWND combo) {
    return (pfwin::StyleOf(combo) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}
// Owner-drawn combos without CBS_HASSTRINGS keep item data only.
bool KeepsText(HWND combo) {
    return !OwnerDrawn(combo) || (pfwin::StyleOf(combo) & CBS_HASSTRINGS) != 0;
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. It returns
// only after the parent has handled it, so the combo may be gone by then. A combo that is not a
// child window notifies nobody.
void Notify(HWND combo, WORD code) {
    HWND parent = GetParent(combo);
    if (parent == nullptr || (pfwin::StyleOf(combo) & WS_CHILD) == 0) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(combo)), code),
                 reinterpret_cast<LPARAM>(combo));
}

// Sends the codes in order while the combo lives.
void NotifyAll(HWND combo, std::initializer_list<WORD> codes) {
    for (WORD code : codes) {
        // Tested before each code, because the handler of the code before it may have destroyed
        // the combo.
        if (!IsWindow(combo)) return;
        Notify(combo, code);
    }
}

// The rows the dropped list shows, at least one even when it is empty. With minVisible at 30, 5
// items give 5 rows, 100 items give 30 and no items give 1.
int VisibleRows(const ComboState& s) {
    return std::max(1, std::min(s.minVisible, std::max(1, s.list.Count())));
}

// The field in client coordinates, 3 pixels in from the edges. A client width of 120 puts its
// right side at 120 - 3 - 17 = 100, or at 117 in a simple combo. The lower bound of 3 keeps a very
// narrow combo from getting a negative width.
RECT FieldRect(HWND combo, const ComboState& s) {
    RECT client{};
    GetClientRect(combo, &client);
    const int right =
        std::max<int>(3, client.right - 3 - (Kind(combo) == CBS_SIMPLE ? 0 : kButtonWidth));
    return RECT{3, 3, right, 3 + s.fieldHeight};
}

RECT ButtonRect(HWND combo, const ComboState& s) {
    RECT client{};
    GetClientRect(combo, &client);
    // An empty rectangle contains no point, so a hit test against it fails for a simple combo.
    if (Kind(combo) == CBS_SIMPLE) return RECT{0, 0, 0, 0};
    // With a client width of 120 and a field height of 16 the button spans 101 to 118 across and 2
    // to 20 down, just right of the field that ends at 100.
    return RECT{std::max<int>(0, client.right - 2 - kButtonWidth), 2,
                std::max<int>(0, client.right - 2), 4 + s.fieldHeight};
}

// The dropped list's rectangle in screen coordinates.
RECT DroppedRect(HWND combo, const ComboState& s) {
    RECT window{};
    GetWindowRect(combo, &window);
    // The list may be wider than the combo but not narrower: a droppedWidth of 200 over a combo
    // 120 wide gives 200, and one of 80 gives 120.
    const int width = std::max<int>(s.droppedWidth, window.right - window.left);
    const int top = window.top + s.fieldHeight + 6;
    return RECT{window.left, top, window.left + width,
                top + VisibleRows(s) * s.list.itemHeight + 2};
}

LRESULT ComboLBoxProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);

// Returns the list's window, making it if there is none yet. The size given here is provisional,
// since Drop places the window before showing it. The combo is its owner, not its parent, so the
// popup can extend past the combo's edges.
HWND Popup(HWND combo) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return nullptr;
    if (s->popup != nullptr && IsWindow(s->popup)) return s->popup;
    HWND popup = CreateWindowExW(0, u"ComboLBox", nullptr, WS_POPUP | WS_BORDER | WS_VSCROLL, 0, 0,
                                 10, 10, combo, nullptr, nullptr, nullptr);
    // Creating a window runs window procedures, so the combo is looked up again. If it has gone,
    // no state is left to hold the new popup, which is destroyed here instead of being leaked.
    s = ComboOf(combo);
    if (s == nullptr) {
        if (popup != nullptr) DestroyWindow(popup);
        return nullptr;
    }
    s->popup = popup;
    if (popup != nullptr)
        SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(combo));
    return popup;
}

// The selection's text into the edit, without the user's notifications.
void WriteEdit(HWND combo) {
    // With no valid selection the edit is emptied. In a drop-down list there is no edit and
    // nothing happens, so callers need not ask for the kind first.
    ComboState* s = ComboOf(combo);
    if (s == nullptr || s->edit == nullptr || !IsWindow(s->edit)) return;
    const std::u16string text = s->list.Valid(s->list.selection)
                                    ? s->list.items[static_cast<size_t>(s->list.selection)].text
                                    : std::u16string();
    HWND edit = s->edit;
    // SetWindowTextW makes the edit send EN_UPDATE and EN_CHANGE before it returns. The WM_COMMAND
    // case sees the flag and does not pass them on as CBN_EDITUPDATE and CBN_EDITCHANGE.
    s->writingEdit = true;
    SetWindowTextW(edit, text.c_str());
    // The flag is cleared through a fresh pointer, as the combo may have been destroyed while the
    // text was set.
    if ((s = ComboOf(combo)) != nullptr) s->writingEdit = false;
}

void DrawRows(HWND combo);

// Drops the list: CBN_DROPDOWN first (the parent may fill the list then),
// then the popup is placed and shown and its rows drawn.
void Drop(HWND combo) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || s->dropped || Kind(combo) == CBS_SIMPLE) return;
    // Must come before the list is measured: the count, the selection and so the popup's height
    // are read only after the parent has had its chance to fill the list.
    Notify(combo, CBN_DROPDOWN);
    if ((s = ComboOf(combo)) == nullptr) return;
    HWND popup = Popup(combo);
    if ((s = ComboOf(combo)) == nullptr) return;
    s->dropped = true;
    // The highlight starts on the selection, so Enter pressed at once picks the same item again
    // and sends no CBN_SELCHANGE.
    s->hover = s->list.selection;
    s->list.Reveal(s->list.selection, VisibleRows(*s));
    if (popup != nullptr) {
        const RECT r = DroppedRect(combo, *s);
        MoveWindow(popup, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        // Shown without being activated, so the focus stays with the combo or its edit. Losing it
        // would make FocusOut dismiss the list that is just opening.
        ShowWindow(popup, SW_SHOWNA);
    }
    pfui::Trace("combo " + pfui::Name(combo) + " dropped");
    DrawRows(combo);
}

// Closes the list, with `codes` sent before CBN_CLOSEUP.
void CloseUp(HWND combo, std::initializer_list<WORD> codes) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || !s->dropped) return;
    // Cleared before anything is sent. A handler that moves the focus or asks to close again then
    // finds the list closed, and the closing notifications are not sent twice.
    s->dropped = false;
    s->hover = -1;
    if (s->popup != nullptr && IsWindow(s->popup)) ShowWindow(s->popup, SW_HIDE);
    NotifyAll(combo, codes);
    NotifyAll(combo, {CBN_CLOSEUP});
}

// The selection as the user makes it: the edit follows; notifies only
// when it changes.
bool SelectByUser(HWND combo, int index) {
    // Sends nothing to the parent itself. It returns true when the selection changed, and the
    // caller then owes a CBN_SELCHANGE. An index outside the list changes nothing and returns
    // false.
    ComboState* s = ComboOf(combo);
    if (s == nullptr || !s->list.Valid(index)) return false;
    const bool changed = s->list.selection != index;
    s->list.selection = index;
    s->list.Reveal(index, VisibleRows(*s));
    if (changed) WriteEdit(combo);
    return changed;
}

// A pick of a row of the dropped list (the mouse's release on it).
void Pick(HWND combo, int index) {
    // A new row in a dropped list gives CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP; the row already
    // selected gives only the last two. An index outside the list, such as -1, counts as a
    // dismissal: CBN_SELENDCANCEL, then CBN_CLOSEUP.
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return;
    if (!s->list.Valid(index)) {
        CloseUp(combo, {CBN_SELENDCANCEL});
        return;
    }
    const bool changed = SelectByUser(combo, index);
    if (changed) NotifyAll(combo, {CBN_SELCHANGE});
    if ((s = ComboOf(combo)) == nullptr) return;
    // The CBN_SELCHANGE handler may have closed the list already. CloseUp would then do nothing,
    // so CBN_SELENDOK is sent directly and still reaches the parent.
    if (s->dropped) {
        CloseUp(combo, {CBN_SELENDOK});
    } else {
        NotifyAll(combo, {CBN_SELENDOK});
    }
}

// Only an owner-drawn combo with its list dropped has rows to send to the parent; otherwise this
// returns without drawing.
void DrawRows(HWND combo) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || !OwnerDrawn(combo) || !s->dropped) return;
    const int first = s->list.top;
    const int last = std::min(s->list.Count(), first + VisibleRows(*s));
    const int height = s->list.itemHeight;
    for (int i = first; i < last; ++i) {
        // Each drawing request runs the parent's code, so the state is fetched anew for each row,
        // and the drawing ends if the list was closed or has become shorter.
        s = ComboOf(combo);
        if (s == nullptr || !s->dropped || i >= s->list.Count()) return;
        RECT popup{};
        if (s->popup != nullptr) GetClientRect(s->popup, &popup);
        // In the popup's client coordinates, counted from the top row. With top at 10 and rows 16
        // high, item 12 spans 32 to 48.
        const RECT row{0, (i - s->list.top) * height, popup.right, (i - s->list.top + 1) * height};
        UINT state = i == s->hover ? ODS_SELECTED : 0;
        if (!IsWindowEnabled(combo)) state |= ODS_DISABLED;
        if (!pfwin::SendDrawItem(combo, ODT_COMBOBOX, i, ODA_DRAWENTIRE, state, row,
                                 s->list.items[static_cast<size_t>(i)].data))
            return;
    }
}

// A key to the combo (or its edit).  True when the combo used it.
bool OnKey(HWND combo, UINT key, bool alt = false) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return false;
    // These keys toggle the list. Closing it this way accepts the selection, since the arrow keys
    // have already moved it while the list was open.
    if (key == kVkF4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (s->dropped)
            CloseUp(combo, {CBN_SELENDOK});
        else
            Drop(combo);
        return true;
    }
    if (s->dropped) {
        if (key == VK_RETURN) {
            // The arrow keys set the selection and the highlight together, so CBN_SELCHANGE goes
            // out here only when the mouse has moved the highlight to another row.
            Pick(combo, s->hover);
            return true;
        }
        if (key == VK_ESCAPE) {
            CloseUp(combo, {CBN_SELENDCANCEL});
            return true;
        }
    }
    // Home and End belong to an edit.
    if (HasEdit(combo) && (key == VK_HOME || key == VK_END)) return false;
    // Without an edit there is no caret to move, so left and right step through the items like up
    // and down.
    if (key == VK_LEFT && !HasEdit(combo)) key = VK_UP;
    if (key == VK_RIGHT && !HasEdit(combo)) key = VK_DOWN;
    const int target = s->list.KeyTarget(key, VisibleRows(*s));
    // Up and down count as used even when there is nowhere to go. Other keys without a target are
    // handed back to the caller for their usual handling.
    if (target < 0) return key == VK_DOWN || key == VK_UP;
    if (s->dropped) s->hover = target;
    // The key led to the item already selected: it is used up, but there is no change to report.
    if (!SelectByUser(combo, target)) return true;
    NotifyAll(combo, {CBN_SELCHANGE});
    // With the list closed each step is a finished choice, so CBN_SELENDOK follows at once. With
    // the list dropped it waits until the list closes.
    if ((s = ComboOf(combo)) != nullptr && !s->dropped) NotifyAll(combo, {CBN_SELENDOK});
    return true;
}

// A letter on a drop-down list: the next item starting with it.
void OnChar(HWND combo, char16_t c) {
    ComboState* s = ComboOf(combo);
    // Codes below the space are control characters, such as those Enter, Esc and Backspace
    // produce, and must not start a search.
    if (s == nullptr || HasEdit(combo) || c < u' ') return;
    // The last argument asks for a match at the start of the text instead of the whole text, as
    // CB_FINDSTRING does.
    const int target = s->list.Find(s->list.selection, std::u16string(1, c), false);
    if (target < 0) return;
    // Moved with the selection, so that a following Enter picks the item just found and not the
    // row highlighted before.
    if (s->dropped) s->hover = target;
    if (!SelectByUser(combo, target)) return;
    NotifyAll(combo, {CBN_SELCHANGE});
    if ((s = ComboOf(combo)) != nullptr && !s->dropped) NotifyAll(combo, {CBN_SELENDOK});
}

// The focus entered the combo (itself or its edit).
void FocusIn(HWND combo) {
    ComboState* s = ComboOf(combo);
    // Focus handed from the combo to its edit can come through here more than once; the flag lets
    // a single CBN_SETFOCUS out.
    if (s == nullptr || s->focused) return;
    s->focused = true;
    Notify(combo, CBN_SETFOCUS);
}

// The focus moved to `to`: when it left the combo, a dropped list is
// dismissed and the parent told.
void FocusOut(HWND combo, HWND to) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || !s->focused) return;
    // Moving between the combo and its own edit is not leaving it. Without this test a click on
    // the button of a combo being typed in would count as losing the focus.
    if (to == combo || (to != nullptr && to == s->edit)) return;
    // Cleared before the notifications, so a focus change made by one of their handlers does not
    // report the loss again. The parent gets CBN_SELENDCANCEL and CBN_CLOSEUP if the list was
    // dropped, then CBN_KILLFOCUS.
    s->focused = false;
    if (s->dropped) CloseUp(combo, {CBN_SELENDCANCEL});
    if (IsWindow(combo)) Notify(combo, CBN_KILLFOCUS);
}

// The edit child's procedure before the combo's own comes in: the up and
// down keys, F4, and the focus belong to the combo.
LRESULT ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(edit);
    if (message == WM_KEYDOWN && combo != nullptr) {
        const UINT key = static_cast<UINT>(wParam);
        // Enter and Esc are taken only while the list is dropped; otherwise they go to the edit's
        // own procedure. So does any of these keys that OnKey does not use.
        if (key == VK_UP || key == VK_DOWN || key == kVkPrior || key == kVkNext || key == kVkF4 ||
            (key == VK_RETURN && ComboOf(combo) != nullptr && ComboOf(combo)->dropped) ||
            (key == VK_ESCAPE && ComboOf(combo) != nullptr && ComboOf(combo)->dropped)) {
            if (OnKey(combo, key)) return 0;
        }
    }
    // DLGC_WANTMESSAGE keeps a dialog from turning Enter into its default button or Esc into
    // Cancel, so the keys arrive here and act on the dropped list.
    if (message == WM_GETDLGCODE && combo != nullptr && ComboOf(combo) != nullptr &&
        ComboOf(combo)->dropped)
        return CallWindowProcW(pfwin::EditWindowProc(), edit, message, wParam, lParam) |
               DLGC_WANTMESSAGE;
    // A key pressed with Alt held arrives as WM_SYSKEYDOWN, hence the true passed for alt.
    if (message == WM_SYSKEYDOWN && combo != nullptr && (wParam == VK_DOWN || wParam == VK_UP) &&
        OnKey(combo, static_cast<UINT>(wParam), true))
        return 0;
    return CallWindowProcW(pfwin::EditWindowProc(), edit, message, wParam, lParam);
}

// Serves both the combo's and the list's message; CB_ERR and LB_ERR are both -1. An item whose
// data is itself -1 cannot be told from an error by the result.
LRESULT ItemData(const ComboState* s, WPARAM wParam) {
    const auto index = static_cast<long long>(static_cast<int>(wParam));
    if (s == nullptr || !s->list.Valid(index)) return CB_ERR;
    return static_cast<LRESULT>(s->list.items[static_cast<size_t>(index)].data);
}

LRESULT ComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboState* s = ComboOf(combo);
    // Narrowed to int first so that a 32-bit -1 is recognised in a 64-bit wParam: 0xFFFFFFFF
    // becomes -1 and not 4294967295.
    const auto index = static_cast<long long>(static_cast<int>(wParam));
    switch (message) {
        case WM_NCCREATE:
            // The state is attached here because WM_NCCREATE comes before WM_CREATE, which already
            // needs it. The pointer fetched above predates it.
            pfwin::SetState(combo, std::make_unique<ComboState>());
            return DefWindowProcW(combo, message, wParam, lParam);
        case WM_CREATE: {
            if (s == nullptr || !HasEdit(combo)) return 0;
            const RECT field = FieldRect(combo, *s);
            DWORD style = WS_CHILD | WS_VISIBLE | ES_LEFT;
            // The combo's styles and the edit's are different bits, so they are translated one by
            // one.
            if ((pfwin::StyleOf(combo) & CBS_AUTOHSCROLL) != 0) style |= ES_AUTOHSCROLL;
            if ((pfwin::StyleOf(combo) & CBS_UPPERCASE) != 0) style |= ES_UPPERCASE;
            if ((pfwin::StyleOf(combo) & CBS_LOWERCASE) != 0) style |= ES_LOWERCASE;
            HWND edit = CreateWindowExW(0, u"Edit", nullptr, style, field.left, field.top,
                                        field.right - field.left, field.bottom - field.top, combo,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboEditId)),
                                        nullptr, nullptr);
            // Answering -1 to WM_CREATE makes the creation of the combo itself fail, so a combo of
            // these kinds does not exist without its edit.
            if (edit == nullptr) return -1;
            if ((s = ComboOf(combo)) == nullptr) return -1;
            s->edit = edit;
            // From here on the edit's messages go to ComboEditProc first, which forwards what it
            // does not use to pfwin::EditWindowProc.
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
            return 0;
        }
        case WM_DESTROY:
            if (s != nullptr && s->popup != nullptr && IsWindow(s->popup)) {
                HWND popup = s->popup;
                // Forgotten before it is destroyed, so code that runs during the destruction does
                // not find a handle to a dying window.
                s->popup = nullptr;
                DestroyWindow(popup);
            }
            return 0;
        case WM_SETFONT:
            pfwin::SetFontOf(combo, reinterpret_cast<HFONT>(wParam));
            if (s != nullptr && s->edit != nullptr && IsWindow(s->edit))
                SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(combo));
        case WM_SETTEXT: {
            if (s == nullptr) return CB_ERR;
            const std::u16string text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
            if (s->edit != nullptr && IsWindow(s->edit)) {
                HWND edit = s->edit;
                // Text set by the program is not typing either, so the edit's notifications are
                // held back as in WriteEdit.
                s->writingEdit = true;
                SetWindowTextW(edit, text.c_str());
                if ((s = ComboOf(combo)) != nullptr) s->writingEdit = false;
                return TRUE;
            }
            // A drop-down list shows only its items.
            const int found = s->list.Find(-1, text, true);
            // Only text equal to an item's is accepted; it selects that item without notifying the
            // parent. Other text leaves the selection as it was.
            if (found < 0) return CB_ERR;
            s->list.selection = found;
            return TRUE;
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            if (s == nullptr) return 0;
            if (s->edit != nullptr && IsWindow(s->edit))
                return SendMessageW(s->edit, message, wParam, lParam);
            const std::u16string text =
                s->list.Valid(s->list.selection) && KeepsText(combo)
                    ? s->list.items[static_cast<size_t>(s->list.selection)].text
                    : std::u16string();
            if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
            auto* out = reinterpret_cast<char16_t*>(lParam);
            // Besides refusing a missing buffer, this keeps wParam - 1 below from wrapping round
            // to a huge count.
            if (out == nullptr || wParam == 0) return 0;
            // The buffer size includes the terminator: "Apple" with wParam 4 copies "App", adds
            // the zero and returns 3.
            const size_t n = std::min<size_t>(text.size(), wParam - 1);
            std::copy_n(text.data(), n, out);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_COMMAND: {
            // The edit child's notifications.
            if (s == nullptr || s->edit == nullptr || reinterpret_cast<HWND>(lParam) != s->edit)
                return 0;
            switch (HIWORD(wParam)) {
                case EN_SETFOCUS:
                    FocusIn(combo);
                    break;
                case EN_KILLFOCUS:
                    // EN_KILLFOCUS does not say where the focus goes, so the current focus window
                    // is asked for.
                    FocusOut(combo, GetFocus());
                    break;
                case EN_UPDATE:
                    if (!s->writingEdit) Notify(combo, CBN_EDITUPDATE);
                    break;
                case EN_CHANGE:
                    if (!s->writingEdit) Notify(combo, CBN_EDITCHANGE);
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_SETFOCUS:
            if (s != nullptr && s->edit != nullptr && IsWindow(s->edit)) {
                // A combo with an edit passes the focus on at once. The edit's EN_SETFOCUS then
                // brings FocusIn about, so it is not called here.
                SetFocus(s->edit);
                return 0;
            }
            FocusIn(combo);
            return 0;
        case WM_KILLFOCUS:
            FocusOut(combo, reinterpret_cast<HWND>(wParam));
            return 0;
        case WM_GETDLGCODE:
            // While the list is dropped Enter and Esc are the combo's.
            return DLGC_WANTARROWS | DLGC_WANTCHARS |
                   (s != nullptr && s->dropped ? DLGC_WANTMESSAGE : 0);
        case WM_KEYDOWN:
            if (OnKey(combo, static_cast<UINT>(wParam))) return 0;
            return DefWindowProcW(combo, message, wParam, lParam);
        case WM_SYSKEYDOWN:
            if ((wParam == VK_DOWN || wParam == VK_UP) &&
                OnKey(combo, static_cast<UINT>(wParam), true))
                return 0;
            return DefWindowProcW(combo, message, wParam, lParam);
        case WM_CHAR:
            OnChar(combo, static_cast<char16_t>(wParam));
            return 0;
        case WM_LBUTTONDOWN: {
            if (s == nullptr) return 0;
            HWND focus = GetFocus();
            if (focus != combo && (s->edit == nullptr || focus != s->edit)) SetFocus(combo);
            // Taking the focus sends notifications, whose handlers may have destroyed the combo.
            if ((s = ComboOf(combo)) == nullptr) return 0;
            if (s->dropped) {
                // A press on the combo while its list is open closes it without a pick, instead of
                // opening it again.
                CloseUp(combo, {CBN_SELENDCANCEL});
                return 0;
            }
            // A drop-down combo drops from its button only; a drop-down list
            // from anywhere in its field.
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT button = ButtonRect(combo, *s);
            if (Kind(combo) == CBS_DROPDOWNLIST || PtInRect(&button, p)) Drop(combo);
            return 0;
        }
        case WM_LBUTTONUP:
            return 0;
        // ---- The list ----
        case CB_ADDSTRING: {
            if (s == nullptr) return CB_ERR;
            const bool text = KeepsText(combo);
            const auto* p = reinterpret_cast<LPCWSTR>(lParam);
            // Depending on the style, lParam is either a text to copy or the item's data value.
            // Sorting needs texts, so CBS_SORT has no effect on a combo that keeps data only.
            const int at = s->list.Add(text && p != nullptr ? std::u16string(p) : std::u16string(),
                                       text ? 0 : static_cast<ULONG_PTR>(lParam),
                                       text && (pfwin::StyleOf(combo) & CBS_SORT) != 0);
            return at < 0 ? CB_ERR : at;
        }
        case CB_INSERTSTRING: {
            if (s == nullptr) return CB_ERR;
            const bool text = KeepsText(combo);
            const auto* p = reinterpret_cast<LPCWSTR>(lParam);
            // The item goes where the caller asks, even in a combo with CBS_SORT.
            const int at = s->list.Insert(index, text && p != nullptr ? std::u16string(p) : u"",
                                          text ? 0 : static_cast<ULONG_PTR>(lParam));
            return at < 0 ? CB_ERR : at;
        }
        case CB_DELETESTRING: {
            if (s == nullptr) return CB_ERR;
            const int left = s->list.Delete(index);
            return left < 0 ? CB_ERR : left;
        }
        case CB_RESETCONTENT:
            if (s != nullptr) s->list.Reset();
            return CB_OKAY;
        case CB_GETCOUNT:
            return s != nullptr ? s->list.Count() : 0;
        case CB_GETCURSEL:
            return s != nullptr ? s->list.selection : CB_ERR;
        case CB_SETCURSEL: {
            // A selection made by message updates the edit but sends the parent no CBN_SELCHANGE;
            // that is kept for the user's own changes.
            if (s == nullptr) return CB_ERR;
            if (!s->list.Valid(index)) {
                // -1 (or any index outside) empties the selection.
                s->list.selection = -1;
                WriteEdit(combo);
                return CB_ERR;
            }
            s->list.selection = static_cast<int>(index);
            s->list.Reveal(s->list.selection, VisibleRows(*s));
            if (s->dropped) s->hover = s->list.selection;
            WriteEdit(combo);
            return index;
        }
        case CB_GETLBTEXT:
            if (s == nullptr || !s->list.Valid(index) || lParam == 0) return CB_ERR;
            // Without texts the buffer receives the item's data value, and the result is its size
            // in bytes. CB_GETLBTEXTLEN reports the same size, so a caller can prepare the buffer
            // for either kind.
            if (!KeepsText(combo)) {
                *reinterpret_cast<ULONG_PTR*>(lParam) =
                    s->list.items[static_cast<size_t>(index)].data;
                return sizeof(ULONG_PTR);
            }
            return pfwin::CopyItemText(s->list.items[static_cast<size_t>(index)], lParam);
        case CB_GETLBTEXTLEN:
            if (s == nullptr || !s->list.Valid(index)) return CB_ERR;
            return KeepsText(combo)
                       ? static_cast<LRESULT>(s->list.items[static_cast<size_t>(index)].text.size())
                       : static_cast<LRESULT>(sizeof(ULONG_PTR));
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: {
            if (s == nullptr) return CB_ERR;
            // Without texts the item data is looked for.
            const int found = !KeepsText(combo)
                                  ? s->list.FindData(index, static_cast<ULONG_PTR>(lParam))
                              : lParam == 0 ? -1
                                            : s->list.Find(index, reinterpret_cast<LPCWSTR>(lParam),
                                                           message == CB_FINDSTRINGEXACT);
            if (found < 0) return CB_ERR;
            if (message == CB_SELECTSTRING) {
                // Like CB_SETCURSEL, this selects without notifying the parent.
                s->list.selection = found;
                WriteEdit(combo);
            }
            return found;
        }
        case CB_GETITEMDATA:
            return ItemData(s, wParam);
        case CB_SETITEMDATA:
            if (s == nullptr || !s->list.Valid(index)) return CB_ERR;
            s->list.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
            return TRUE;
        case CB_SETITEMHEIGHT: {
            const int height = static_cast<int>(lParam);
            if (s == nullptr || height <= 0 || height > 255) return CB_ERR;
            // Index -1 means the field. Any other index sets the one height shared by all rows,
            // not that of a single item.
            if (index == -1)
                s->fieldHeight = height;
            else
                s->list.itemHeight = height;
            return 0;
        }
        case CB_GETITEMHEIGHT:
            if (s == nullptr) return CB_ERR;
            return index == -1 ? s->fieldHeight : s->list.itemHeight;
        case CB_SETMINVISIBLE:
            if (s == nullptr || static_cast<int>(wParam) <= 0) return FALSE;
            s->minVisible = static_cast<int>(wParam);
            return TRUE;
        case CB_GETMINVISIBLE:
            return s != nullptr ? s->minVisible : 0;
        case CB_SETDROPPEDWIDTH:
            if (s == nullptr || static_cast<int>(wParam) < 0) return CB_ERR;
            s->droppedWidth = static_cast<int>(wParam);
            return s->droppedWidth;
        case CB_GETDROPPEDWIDTH: {
            if (s == nullptr) return CB_ERR;
            RECT r{};
            GetWindowRect(combo, &r);
            return std::max<LRESULT>(s->droppedWidth, r.right - r.left);
        }
        case CB_GETDROPPEDCONTROLRECT: {
            auto* out = reinterpret_cast<RECT*>(lParam);
            if (s == nullptr || out == nullptr) return CB_ERR;
            *out = DroppedRect(combo, *s);
            return TRUE;
        }
        case CB_GETDROPPEDSTATE:
            return s != nullptr && s->dropped ? TRUE : FALSE;
        case CB_SHOWDROPDOWN:
            if (s == nullptr) return TRUE;
            if (wParam != 0 && !s->dropped) {
                Drop(combo);
            } else if (wParam == 0 && s->dropped) {
                // Closed by the program, not by a choice of the user: CBN_CLOSEUP is sent without
                // CBN_SELENDOK or CBN_SELENDCANCEL before it.
                s->dropped = false;
                if (s->popup != nullptr && IsWindow(s->popup)) ShowWindow(s->popup, SW_HIDE);
                Notify(combo, CBN_CLOSEUP);
            }
            return TRUE;
        case CB_SETEXTENDEDUI:
            if (s != nullptr) s->extendedUi = wParam != 0;
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return s != nullptr && s->extendedUi ? TRUE : FALSE;
        case CB_GETTOPINDEX:
            return s != nullptr ? s->list.top : CB_ERR;
        case CB_SETTOPINDEX:
            if (s == nullptr || !s->list.Valid(index)) return CB_ERR;
            s->list.top = static_cast<int>(index);
            return CB_OKAY;
        // ---- The edit ----
        case CB_LIMITTEXT:
            if (s != nullptr && s->edit != nullptr && IsWindow(s->edit))
                SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0);
            return TRUE;
        case CB_SETEDITSEL:
            if (s == nullptr || s->edit == nullptr || !IsWindow(s->edit)) return CB_ERR;
            // lParam packs the start in its low word and the end in its high word. The casts to
            // SHORT keep the sign, so 0xFFFF becomes the -1 that EM_SETSEL treats specially:
            // 0xFFFF0000 gives start 0 and end -1, which selects all the text.
            SendMessageW(s->edit, EM_SETSEL,
                         static_cast<WPARAM>(
                             static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)))),
                         static_cast<LPARAM>(
                             static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))));
            return TRUE;
        case CB_GETEDITSEL:
            if (s == nullptr || s->edit == nullptr || !IsWindow(s->edit)) return CB_ERR;
            return SendMessageW(s->edit, EM_GETSEL, wParam, lParam);
        case CB_GETCOMBOBOXINFO:
            return GetComboBoxInfo(combo, reinterpret_cast<PCOMBOBOXINFO>(lParam));
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            // Combo messages without a case above answer with an error here and do not reach
            // DefWindowProcW.
            if (message >= CB_GETEDITSEL && message <= CB_GETCOMBOBOXINFO) return CB_ERR;
            return DefWindowProcW(combo, message, wParam, lParam);
    }
}

// The dropped list: a release on a row picks it; the list's own messages
// answer over the combo's items.
LRESULT ComboLBoxProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
    // Empty until Popup has stored the combo, so messages sent during the popup's creation find no
    // state. The cases below must therefore cope with a null s.
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrW(popup, GWLP_USERDATA));
    ComboState* s = combo != nullptr ? ComboOf(combo) : nullptr;
    const auto index = static_cast<long long>(static_cast<int>(wParam));
    switch (message) {
        case WM_MOUSEMOVE:
            if (s != nullptr && s->list.itemHeight > 0) {
                // With top at 10 and rows 16 high, y = 40 gives 10 + 40 / 16 = row 12. Below the
                // last item the highlight stays on the row it had.
                const int row = s->list.top + GET_Y_LPARAM(lParam) / s->list.itemHeight;
                if (s->list.Valid(row)) s->hover = row;
            }
            return 0;
        case WM_LBUTTONDOWN:
            return 0;
        case WM_LBUTTONUP: {
            if (s == nullptr || s->list.itemHeight <= 0) return 0;
            const int y = GET_Y_LPARAM(lParam);
            RECT client{};
            GetClientRect(popup, &client);
            // A negative y is sorted out first because integer division rounds toward zero: -5 /
            // 16 is 0 and would pick the top row. A release outside the rows becomes -1, which
            // Pick treats as a dismissal.
            const int row = y < 0 || y >= client.bottom ? -1 : s->list.top + y / s->list.itemHeight;
            Pick(combo, s->list.Valid(row) ? row : -1);
            return 0;
        }
        case LB_GETCOUNT:
            return s != nullptr ? s->list.Count() : 0;
        case LB_GETCURSEL:
            // While the list is dropped this is the highlighted row, which the mouse can move away
            // from the combo's selection before anything is picked.
            return s != nullptr ? (s->dropped ? s->hover : s->list.selection) : LB_ERR;
        case LB_GETTOPINDEX:
            return s != nullptr ? s->list.top : LB_ERR;
        case LB_SETTOPINDEX:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            s->list.top = static_cast<int>(index);
            return LB_OKAY;
        case LB_GETITEMHEIGHT:
            return s != nullptr ? s->list.itemHeight : LB_ERR;
        case LB_GETTEXTLEN:
            if (s == nullptr || !s->list.Valid(index)) return LB_ERR;
            return static_cast<LRESULT>(s->list.items[static_cast<size_t>(index)].text.size());
        case LB_GETTEXT:
            if (s == nullptr || !s->list.Valid(index) || lParam == 0) return LB_ERR;
            return pfwin::CopyItemText(s->list.items[static_cast<size_t>(index)], lParam);
        case LB_GETITEMDATA:
            return ItemData(s, wParam);
        case LB_GETLISTBOXINFO:
            return s != nullptr ? VisibleRows(*s) : 0;
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            // The popup owns no items, so list messages that would change them, such as
            // LB_ADDSTRING, are refused.
            if (message >= LB_ADDSTRING && message <= LB_GETLISTBOXINFO) return LB_ERR;
            return DefWindowProcW(popup, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC ComboBoxWindowProc() { return ComboProc; }
WNDPROC ComboLBoxWindowProc() { return ComboLBoxProc; }

// Draws an owner-drawn combo's field, then the rows of a dropped list, and returns the number of
// items it set out to draw. The result is 0 for a combo that is not owner-drawn.
int DrawComboItems(HWND combo) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || !OwnerDrawn(combo)) return 0;
    int drawn = 0;
    UINT state = ODS_COMBOBOXEDIT;
    if (s->focused) state |= ODS_FOCUS | ODS_SELECTED;
    if (!IsWindowEnabled(combo)) state |= ODS_DISABLED;
    const int selection = s->list.selection;
    const ULONG_PTR data =
        s->list.Valid(selection) ? s->list.items[static_cast<size_t>(selection)].data : 0;
    // The field is sent for drawing even with nothing selected, with index -1 and data 0.
    if (!SendDrawItem(combo, ODT_COMBOBOX, selection, ODA_DRAWENTIRE, state, FieldRect(combo, *s),
                      data))
        return 1;
    ++drawn;
    s = ComboOf(combo);
    if (s == nullptr || !s->dropped) return drawn;
    const int before = s->list.top;
    // Counted before drawing, since the combo may not survive DrawRows. With 40 items, top at 20
    // and 30 visible rows, 20 rows are left, and the result is 21 with the field.
    const int rows = std::min(s->list.Count() - before, VisibleRows(*s));
    DrawRows(combo);
    return drawn + std::max(rows, 0);
}

// The press on the combo gives it the focus, unless it (or its edit) has it.
void TakeFocus(HWND combo) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return;
    HWND focus = GetFocus();
    if (focus != combo && (s->edit == nullptr || focus != s->edit)) SetFocus(combo);
}

// Picks an item the way a user does: focus, drop, pointer onto the row, release. The parent
// therefore sees the same notifications in the same order as for a real pick.
bool ComboPick(HWND combo, int index) {
    TakeFocus(combo);
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return false;
    if (!s->dropped) Drop(combo);
    if ((s = ComboOf(combo)) == nullptr) return false;
    if (!s->dropped) {
        // A simple combo has its list always shown: a pick is a selection.
        if (SelectByUser(combo, index)) NotifyAll(combo, {CBN_SELCHANGE});
        NotifyAll(combo, {CBN_SELENDOK});
        return true;
    }
    HWND popup = s->popup;
    if (popup == nullptr || !s->list.Valid(index)) {
        // Nothing can be picked, so the list that was opened is closed again as a dismissal.
        Pick(combo, -1);
        return false;
    }
    // The row is brought into view, then released on, as the user would.
    s->list.Reveal(index, VisibleRows(*s));
    // The middle of the row, which ComboLBoxProc divides back to the same index: item 12 with top
    // 10 and height 16 gives y = 40, and 10 + 40 / 16 is 12.
    const int y = (index - s->list.top) * s->list.itemHeight + s->list.itemHeight / 2;
    SendMessageW(popup, WM_MOUSEMOVE, 0, MAKELPARAM(4, static_cast<WORD>(y)));
    // The release reaches Pick, which selects, notifies and closes the list.
    if (IsWindow(popup)) SendMessageW(popup, WM_LBUTTONUP, 0, MAKELPARAM(4, static_cast<WORD>(y)));
    return true;
}

bool ComboDismiss(HWND combo) {
    TakeFocus(combo);
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return false;
    // A closed list is opened first, so the parent gets CBN_DROPDOWN before CBN_SELENDCANCEL and
    // CBN_CLOSEUP. In a simple combo neither call does anything, and the result is still true.
    if (!s->dropped) Drop(combo);
    CloseUp(combo, {CBN_SELENDCANCEL});
    return true;
}

std::vector<std::u16string> ComboItems(HWND combo) {
    std::vector<std::u16string> out;
    ComboState* s = ComboOf(combo);
    if (s == nullptr) return out;
    // The texts are copied, so the result stays valid when the combo changes. Items added to a
    // combo that keeps data only give empty strings.
    for (const ListItem& item : s->list.items) out.push_back(item.text);
    return out;
}

}  // namespace pfwin

// The caller must set cbSize beforehand; another size is refused and the structure is left
// untouched. Asking creates the popup if needed, so hwndList can be used before the list has ever
// been dropped. A simple combo reports no list window.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
    ComboState* s = ComboOf(combo);
    if (s == nullptr || info == nullptr || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
    // The list exists once it is asked for.
    HWND popup = Kind(combo) == CBS_SIMPLE ? nullptr : Popup(combo);
    if ((s = ComboOf(combo)) == nullptr) return FALSE;
    info->rcItem = FieldRect(combo, *s);
    info->rcButton = ButtonRect(combo, *s);
    info->stateButton = Kind(combo) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE
                                                  : (s->dropped ? STATE_SYSTEM_PRESSED : 0);
    info->hwndCombo = combo;
    // Without an edit the combo itself serves as the field.
    info->hwndItem = s->edit != nullptr ? s->edit : combo;
    info->hwndList = popup;
    return TRUE;
}
