// The single-line Edit control: its text, the selection (the caret is the
// selection's end), one undo step, the input limit, read-only and password
// styles.  Every change of the text, WM_SETTEXT included, sends EN_UPDATE
// and then EN_CHANGE to the parent; focus changes send EN_SETFOCUS and
// EN_KILLFOCUS.  Input that would pass the limit is refused whole (a typed
// character) or cut (a paste), never splitting a surrogate pair, and sends
// EN_MAXTEXT.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "ui_internal.h"

namespace {

// The platform's default limit of a single-line edit, and the largest one
// EM_LIMITTEXT 0 gives.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kLargestLimit = 0x7FFFFFFE;

// The state of one edit, attached to its window during WM_NCCREATE. The text is not kept here: it
// stays with the window and is read through RawText, so the offsets below are clamped to the
// current length before they are used to cut it.
struct EditState : pfwin::ControlState {
    // Counted in UTF-16 units. It bounds typed and inserted text, but WM_SETTEXT and an undo store
    // their text without looking at it, so the text can be longer than the limit.
    size_t limit = kDefaultLimit;
    // The anchor may lie after the caret, as after EM_SETSEL with 5 and 2; SelStart and SelEnd put
    // the two in order. Equal values mean that nothing is selected.
    size_t anchor = 0;  // selection start as set
    size_t caret = 0;   // selection end (the caret)
    bool canUndo = false;
    // The whole text before the last undoable change, not a difference. It means something only
    // while canUndo is set.
    std::u16string undoText;
    size_t undoCaret = 0;
    bool modified = false;
    char16_t passwordChar = 0;
    RECT formatRect{};
};

EditState* EditOf(HWND edit) { return pfwin::StateAs<EditState>(edit); }

// Reports to the parent through WM_COMMAND, with the control id in the low word and the code in
// the high word. The send is synchronous, so the parent's handler may change or destroy the edit
// before this returns; callers that go on using the window test IsWindow first. A window without
// WS_CHILD sends nothing.
void Notify(HWND edit, WORD code) {
    HWND parent = GetParent(edit);
    if (parent == nullptr || (pfwin::StyleOf(edit) & WS_CHILD) == 0) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(edit)), code),
                 reinterpret_cast<LPARAM>(edit));
}

size_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Stores the new text (without a message), the caret, the undo step, and
// sends EN_UPDATE then EN_CHANGE.
void Commit(HWND edit, const std::u16string& text, size_t caret, bool keepUndo) {
    EditState* s = EditOf(edit);
    if (s == nullptr) return;
    if (keepUndo) {
        // The old text and caret have to be saved before the lines below overwrite them.
        s->undoText = pfwin::RawText(edit);
        s->undoCaret = s->caret;
        s->canUndo = true;
    }
    s->anchor = s->caret = std::min(caret, text.size());
    s->modified = true;
    // The text goes straight to DefWindowProcW because EditProc's own WM_SETTEXT would put the
    // caret at 0, drop the undo step just saved and send the notifications a second time.
    DefWindowProcW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Notify(edit, EN_UPDATE);
    // The EN_UPDATE handler may have destroyed the edit. The state pointer is not used again after
    // the first notification for the same reason.
    if (IsWindow(edit)) Notify(edit, EN_CHANGE);
}

// Replaces the selection with `insert` (cut to the limit); false when
// nothing could change.
bool ReplaceSelection(HWND edit, std::u16string insert, bool keepUndo) {
    EditState* s = EditOf(edit);
    if (s == nullptr) return false;
    const std::u16string text = pfwin::RawText(edit);
    const size_t start = std::min(SelStart(*s), text.size());
    const size_t end = std::min(SelEnd(*s), text.size());
    // What remains once the selection is gone decides the room. With limit 10, 8 units of text and
    // 3 selected, 5 are kept and 5 may be inserted, so a paste of 7 is cut to 5. When the kept
    // text already reaches the limit the room is 0, which also avoids an unsigned underflow.
    const size_t kept = text.size() - (end - start);
    const size_t room = s->limit > kept ? s->limit - kept : 0;
    bool cut = false;
    if (insert.size() > room) {
        size_t n = room;
        // Reading insert[n] is within bounds, since this branch runs only when the insert is
        // longer than the room.
        if (n > 0 && IsHigh(insert[n - 1]) && IsLow(insert[n])) --n;  // keep a pair whole
        insert.resize(n);
        cut = true;
    }
    if (cut) Notify(edit, EN_MAXTEXT);
    if (!IsWindow(edit)) return false;
    // An empty insert over a selection still goes on, because it deletes the selection; without
    // one there is nothing to commit or report.
    if (insert.empty() && start == end) return false;
    std::u16string next = text.substr(0, start) + insert + text.substr(end);
    Commit(edit, next, start + insert.size(), keepUndo);
    return true;
}

// A single-line edit keeps the first line of what is pasted into it.
std::u16string FirstLine(const std::u16string& text) {
    // Text that starts with a line break gives an empty string, which then only deletes the
    // selection.
    const size_t stop = text.find_first_of(u"\r\n");
    return stop == std::u16string::npos ? text : text.substr(0, stop);
}

// Changes ASCII letters only, whose two cases lie 32 apart: 'a' is 97 and 'A' is 65. Other letters
// pass through unchanged, and the length stays the same.
std::u16string CaseOf(HWND edit, std::u16string text) {
    const DWORD style = pfwin::StyleOf(edit);
    for (char16_t& c : text) {
        if ((style & ES_UPPERCASE) != 0 && c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        if ((style & ES_LOWERCASE) != 0 && c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return text;
}

bool ReadOnly(HWND edit) { return (pfwin::StyleOf(edit) & ES_READONLY) != 0; }

void Undo(HWND edit) {
    EditState* s = EditOf(edit);
    if (s == nullptr || !s->canUndo) return;
    // This must be a copy: Commit takes its text by reference and overwrites undoText with the
    // current text before it stores the new one.
    const std::u16string back = s->undoText;
    const size_t caret = s->undoCaret;
    // The step undone becomes the undo step, so a second undo redoes it.
    Commit(edit, back, caret, true);
}

// Handles a character from WM_CHAR. Select-all comes before the read-only test so that it also
// works in a read-only edit, while undo makes that test itself.
LRESULT OnChar(HWND edit, char16_t c) {
    EditState* s = EditOf(edit);
    if (s == nullptr) return 0;
    if (c == 0x1A) {  // Ctrl+Z
        if (!ReadOnly(edit)) Undo(edit);
        return 0;
    }
    if (c == 0x01) {  // Ctrl+A
        s->anchor = 0;
        s->caret = pfwin::RawText(edit).size();
        return 0;
    }
    if (ReadOnly(edit)) return 0;
    if (c == 0x08) {
        const std::u16string text = pfwin::RawText(edit);
        size_t start = std::min(SelStart(*s), text.size());
        const size_t end = std::min(SelEnd(*s), text.size());
        if (start == end) {
            if (start == 0) return 0;
            --start;
            // Backspace removes a surrogate pair as one character. With the caret at 4 behind a
            // pair at 2 and 3, start first becomes 3, finds the low half there and moves to 2, so
            // both units go.
            if (start > 0 && IsLow(text[start]) && IsHigh(text[start - 1])) --start;
        }
        Commit(edit, text.substr(0, start) + text.substr(end), start, true);
        return 0;
    }
    // Other control characters (Enter, Esc, Tab) are not text here.
    if (c < 0x20 || c == 0x7F) return 0;
    // This filter covers typed characters only; EM_REPLACESEL and WM_SETTEXT do not pass through
    // it.
    if ((pfwin::StyleOf(edit) & ES_NUMBER) != 0 && (c < u'0' || c > u'9')) return 0;
    // A typed character is refused whole when the text is full.
    const std::u16string text = pfwin::RawText(edit);
    const size_t selected = SelEnd(*s) - SelStart(*s);
    // The selection counts as free space, since the character replaces it. At limit 5 with 5 units
    // of text, typing is refused when nothing is selected (6 > 5) and accepted when 2 are selected
    // (4 <= 5).
    if (text.size() - std::min(selected, text.size()) + 1 > s->limit) {
        Notify(edit, EN_MAXTEXT);
        return 0;
    }
    ReplaceSelection(edit, CaseOf(edit, std::u16string(1, c)), true);
    return 0;
}

// The caret and delete keys; false for a key the edit leaves to the default
// (F1 becomes help there).
bool OnKeyDown(HWND edit, UINT vk) {
    // Each caret key sets the anchor to the caret and so drops the selection. Returning true means
    // the key is consumed even when nothing moved, as for VK_LEFT at the start.
    EditState* s = EditOf(edit);
    if (s == nullptr) return false;
    const size_t size = pfwin::RawText(edit).size();
    switch (vk) {
        case VK_LEFT:
            if (s->caret > 0) --s->caret;
            s->anchor = s->caret;
            return true;
        case VK_RIGHT:
            if (s->caret < size) ++s->caret;
            s->anchor = s->caret;
            return true;
        case VK_UP:
        case VK_DOWN:
            // The buddy of an up-down with UDS_ARROWKEYS steps it.
            return pfwin::SpinFromBuddy(edit, vk == VK_UP ? 1 : -1);
        case VK_HOME:
            s->anchor = s->caret = 0;
            return true;
        case VK_END:
            s->anchor = s->caret = size;
            return true;
        case VK_DELETE: {
            // Consumed without effect, so the key does not reach the default handling.
            if (ReadOnly(edit)) return true;
            const std::u16string text = pfwin::RawText(edit);
            const size_t start = std::min(SelStart(*s), text.size());
            size_t end = std::min(SelEnd(*s), text.size());
            if (start == end) {
                if (end >= text.size()) return true;
                ++end;
                // After the step over one unit, end - 1 is the deleted unit; if it is a high half
                // followed by its low half, both are deleted.
                if (end < text.size() && IsHigh(text[end - 1]) && IsLow(text[end])) ++end;
            }
            Commit(edit, text.substr(0, start) + text.substr(end), start, true);
            return true;
        }
        default:
            return false;
    }
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // No state is attached before WM_NCCREATE has run, so the cases below test this pointer before
    // using it.
    EditState* s = EditOf(edit);
    switch (message) {
        case WM_NCCREATE: {
            auto state = std::make_unique<EditState>();
            if ((pfwin::StyleOf(edit) & ES_PASSWORD) != 0) state->passwordChar = u'*';
            pfwin::SetState(edit, std::move(state));
            return DefWindowProcW(edit, message, wParam, lParam);
        }
        case WM_SETFONT:
            pfwin::SetFontOf(edit, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(edit));
        case WM_SETTEXT: {
            const LRESULT r = DefWindowProcW(edit, message, wParam, lParam);
            if (s != nullptr) {
                // Text set from outside is a fresh start: caret at the beginning, nothing to undo,
                // not modified. The state is reset before the notifications, so a parent that
                // queries the edit from its handler sees the new values.
                s->anchor = s->caret = 0;
                s->canUndo = false;
                s->undoText.clear();
                s->modified = false;
            }
            Notify(edit, EN_UPDATE);
            if (IsWindow(edit)) Notify(edit, EN_CHANGE);
            return r;
        }
        case WM_CHAR:
            return OnChar(edit, static_cast<char16_t>(wParam));
        case WM_KEYDOWN:
            if (OnKeyDown(edit, static_cast<UINT>(wParam))) return 0;
            return DefWindowProcW(edit, message, wParam, lParam);
        case WM_SETFOCUS:
            Notify(edit, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Notify(edit, EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            // Asks the dialog manager to leave characters and arrow keys to the edit, and to
            // select its text when the focus reaches it by keyboard.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
            SetFocus(edit);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            if (s == nullptr || !s->canUndo) return FALSE;
            Undo(edit);
            return TRUE;
        case EM_CANUNDO:
            return s != nullptr && s->canUndo ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            if (s != nullptr) {
                s->canUndo = false;
                s->undoText.clear();
            }
            return 0;
        case EM_GETSEL: {
            if (s == nullptr) return 0;
            const size_t size = pfwin::RawText(edit).size();
            const DWORD start = static_cast<DWORD>(std::min(SelStart(*s), size));
            const DWORD end = static_cast<DWORD>(std::min(SelEnd(*s), size));
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = start;
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = end;
            // The two pointers receive full 32-bit offsets, but the result has only 16 bits for
            // each, so a larger offset answers -1. A selection from 3 to 7 answers 0x00070003.
            if (start > 0xFFFF || end > 0xFFFF) return -1;
            return static_cast<LRESULT>(
                MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)));
        }
        case EM_SETSEL: {
            if (s == nullptr) return 0;
            const size_t size = pfwin::RawText(edit).size();
            // The casts through int bring back the sign of a -1 that was passed in an unsigned or
            // wider parameter. Start 0 with end -1 thus selects the whole text and leaves the
            // caret at its end.
            const auto start = static_cast<long long>(static_cast<int>(wParam));
            const auto end = static_cast<long long>(static_cast<int>(lParam));
            if (start < 0) {  // -1: no selection, the caret stays
                s->anchor = s->caret;
                return 0;
            }
            s->anchor = std::min(static_cast<size_t>(start), size);
            s->caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
            return 0;
        }
        case EM_REPLACESEL: {
            if (s == nullptr || lParam == 0) return 0;
            // The read-only style is not consulted here, so a program can still insert into an
            // edit the user cannot type in. The line is cut first, so text after a line break
            // never counts against the limit.
            ReplaceSelection(edit, CaseOf(edit, FirstLine(reinterpret_cast<LPCWSTR>(lParam))),
                             wParam != 0);
            return 0;
        }
        case EM_LIMITTEXT:
            // A lower limit does not shorten text that is already there; it only stops further
            // input.
            if (s != nullptr) s->limit = wParam == 0 ? kLargestLimit : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return s != nullptr ? static_cast<LRESULT>(s->limit) : 0;
        case EM_SETREADONLY: {
            const DWORD style = pfwin::StyleOf(edit);
            SetWindowLongPtrW(
                edit, GWL_STYLE,
                static_cast<LONG_PTR>(wParam != 0 ? style | ES_READONLY : style & ~ES_READONLY));
            return TRUE;
        }
        case EM_SETPASSWORDCHAR: {
            if (s == nullptr) return 0;
            s->passwordChar = static_cast<char16_t>(wParam);
            const DWORD style = pfwin::StyleOf(edit);
            // The style bit follows the character, because EditShownText decides by the bit
            // whether to mask. Character 0 therefore shows the plain text again.
            SetWindowLongPtrW(
                edit, GWL_STYLE,
                static_cast<LONG_PTR>(wParam != 0 ? style | ES_PASSWORD : style & ~ES_PASSWORD));
            return 0;
        }
        case EM_GETPASSWORDCHAR:
            return s != nullptr ? s->passwordChar : 0;
        case EM_GETMODIFY:
            return s != nullptr && s->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            if (s != nullptr) s->modified = wParam != 0;
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (s != nullptr && lParam != 0) s->formatRect = *reinterpret_cast<const RECT*>(lParam);
            return 0;
        case EM_GETRECT:
            if (s != nullptr && lParam != 0) {
                RECT r = s->formatRect;
                // No usable rectangle has been set, so the client area stands in for it.
                if (r.right <= r.left) GetClientRect(edit, &r);
                *reinterpret_cast<RECT*>(lParam) = r;
            }
            return 0;
        case EM_GETLINECOUNT:
            return 1;
        case EM_LINELENGTH:
            return static_cast<LRESULT>(pfwin::RawText(edit).size());
        case EM_SCROLLCARET:
        case EM_SETMARGINS:
            return 0;
        default:
            // Edit messages in this range that have no case above answer 0 instead of going to the
            // default procedure.
            if (message >= EM_GETSEL && message <= EM_GETLIMITTEXT) return 0;
            return DefWindowProcW(edit, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC EditWindowProc() { return EditProc; }

std::u16string EditShownText(HWND edit) {
    EditState* s = EditOf(edit);
    const std::u16string text = RawText(edit);
    if (s == nullptr || (StyleOf(edit) & ES_PASSWORD) == 0) return text;
    // The style can be set while no character is stored, so an asterisk fills in. The mask has one
    // character per UTF-16 unit, so a surrogate pair shows as two.
    const char16_t shown = s->passwordChar != 0 ? s->passwordChar : u'*';
    return std::u16string(text.size(), shown);
}

}  // namespace pfwin

std::u16string PfEditShownText(HWND edit) { return pfwin::EditShownText(edit); }

// Asks the parent for a control's colours as painting would, by sending it the colour message with
// a scratch memory context and reading back what the handler set there. Without a parent the
// result keeps its defaults.
PfControlColours PfAskControlColours(HWND control) {
    PfControlColours c;
    HWND parent = GetParent(control);
    if (!IsWindow(control) || parent == nullptr) return c;
    const bool isEdit = pfwin::ToLower(pfwin::ClassNameOf(control)) == u"edit";
    // Read-only and disabled edits ask with the static message, as Windows does. ReadOnly is
    // evaluated only for edits, since that style bit has other meanings in other classes.
    const bool asStatic = !isEdit || ReadOnly(control) || !IsWindowEnabled(control);
    c.message = asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HDC dc = CreateCompatibleDC(nullptr);
    c.brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, c.message, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(control)));
    // The colours must be read before the context is deleted. The brush stays the parent's and is
    // not freed here.
    c.text = GetTextColor(dc);
    c.background = GetBkColor(dc);
    DeleteDC(dc);
    return c;
}
