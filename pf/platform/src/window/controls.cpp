/*
 * Implements the window procedures for buttons, statics, tool tips and tabs, and registers them
 * together with control classes whose procedures come from elsewhere. Those four procedures first
 * offer a message to a shared font handler, then fetch the state attached to the window in
 * WM_NCCREATE; before that message the state is null, so cases that need it test for it. Clicks
 * and focus changes are reported to the parent through Notify as WM_COMMAND. No case draws
 * anything: the state is kept so that messages, and the Pf functions at the end, can read it back.
 */
#include "platform/controls.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "platform/automation.h"
#include "platform/dialog.h"
#include "platform/library.h"
#include "ui_internal.h"

namespace {

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. For a
// popup window GetParent returns the owner, so WS_CHILD is tested as well: an owner must not
// receive control notifications. The send is synchronous, so the parent's handler may have
// destroyed the control by the time it returns.
void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == nullptr || (pfwin::StyleOf(control) & WS_CHILD) == 0) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

// Callers must look at the handled flag and not at the result, because 0 is also the proper answer
// to WM_SETFONT.
LRESULT FontMessages(HWND window, UINT message, WPARAM wParam, bool& handled) {
    handled = true;
    if (message == WM_SETFONT) {
        pfwin::SetFontOf(window, reinterpret_cast<HFONT>(wParam));
        return 0;
    }
    if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(pfwin::FontOf(window));
    handled = false;
    return 0;
}

// Takes client coordinates packed in an lParam. The macros keep the sign, so a drag past the left
// edge gives a negative x. PtInRect leaves out the right and bottom edges: in a client area 80
// wide, x = 79 is inside and x = 80 is outside.
bool InsideClient(HWND window, LPARAM point) {
    RECT client{};
    GetClientRect(window, &client);
    const POINT p{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    return PtInRect(&client, p) != FALSE;
}

// ---- Button -------------------------------------------------------------------

struct ButtonState : pfwin::ControlState {
    // Holds 0, 1 or 2 (unchecked, checked, indeterminate). BM_SETCHECK normalises what it stores,
    // and the three-state cycle in Clicked relies on that range.
    UINT check = BST_UNCHECKED;
    // True between a press and its release, by mouse or space bar, or as set by BM_SETSTATE.
    // Losing the focus clears it, and a release that finds it false does not click.
    bool pushed = false;
    // Handles lent by the caller through BM_SETIMAGE; the state does not free them.
    HANDLE bitmap = nullptr;
    HANDLE icon = nullptr;
};

DWORD ButtonType(HWND button) { return pfwin::StyleOf(button) & BS_TYPEMASK; }

// The types that can hold a check mark. Others, such as push buttons and group boxes, ignore
// BM_SETCHECK and report BST_UNCHECKED.
bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_3STATE || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// An auto radio button checks itself and unchecks the other auto radios of
// its group: the siblings from the WS_GROUP window before it to the next one.
void CheckInGroup(HWND button) {
    HWND parent = GetParent(button);
    std::vector<HWND> kids = pfwin::ChildrenOf(parent);
    auto it = std::find(kids.begin(), kids.end(), button);
    if (it == kids.end()) return;
    // Walks back to the nearest WS_GROUP window, or to the first sibling if there is none, then
    // forward to the next one. With siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C
    // gives start 0 and end 3, so A and B are considered and D is left alone.
    size_t start = static_cast<size_t>(it - kids.begin());
    while (start > 0 && (pfwin::StyleOf(kids[start]) & WS_GROUP) == 0) --start;
    size_t end = start + 1;
    while (end < kids.size() && (pfwin::StyleOf(kids[end]) & WS_GROUP) == 0) ++end;
    for (size_t i = start; i < end; ++i) {
        if (kids[i] == button) continue;
        // A group can hold controls of other classes, whose low style bits mean something else, so
        // the class is tested before the button type.
        if (pfwin::ToLower(pfwin::ClassNameOf(kids[i])) != u"button") continue;
        if (ButtonType(kids[i]) == BS_AUTORADIOBUTTON)
            SendMessageW(kids[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Comes last, after the other auto radios are cleared, so this function never leaves two of
    // them checked at the same moment.
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
}

// Makes the check change that the auto types do by themselves and then tells the parent. The order
// matters: a BN_CLICKED handler that asks BM_GETCHECK must see the new value. The change is sent
// as a message and not written into the state, so a subclassed window procedure gets to see it
// too. Types without auto behaviour only notify.
void Clicked(HWND button) {
    auto* s = pfwin::StateAs<ButtonState>(button);
    if (s == nullptr) return;
    switch (ButtonType(button)) {
        case BS_AUTOCHECKBOX:
            SendMessageW(button, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                         0);
            break;
        case BS_AUTO3STATE:
            // Cycles through 0, 1, 2 and back to 0.
            SendMessageW(button, BM_SETCHECK, (s->check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            CheckInGroup(button);
            break;
        default:
            break;
    }
    // The messages above can run code that destroys the button, so the handle is tested again
    // before it is used.
    if (IsWindow(button)) Notify(button, BN_CLICKED);
}

// Turns presses, keys and BM_ messages into changes of ButtonState. The type is read from the
// window style on each message, so a change made with BM_SETSTYLE applies from the next message
// on.
LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT font = FontMessages(button, message, wParam, handled);
    if (handled) return font;
    auto* s = pfwin::StateAs<ButtonState>(button);
    const DWORD type = ButtonType(button);
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(button, std::make_unique<ButtonState>());
            return DefWindowProcW(button, message, wParam, lParam);
        case BM_GETCHECK:
            return s != nullptr && IsCheckType(type) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (s != nullptr && IsCheckType(type)) {
                UINT check = static_cast<UINT>(wParam);
                // Values above BST_INDETERMINATE become BST_CHECKED, and so does BST_INDETERMINATE
                // on a type with only two states: wParam 2 sent to a BS_AUTOCHECKBOX stores 1.
                if (check > BST_INDETERMINATE) check = BST_CHECKED;
                if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                    check = BST_CHECKED;
                s->check = check;
            }
            return 0;
        case BM_GETSTATE:
            if (s == nullptr) return 0;
            // The check value and the pressed bit come from the state, while the focus is asked
            // for afresh, so it cannot go stale.
            return static_cast<LRESULT>(s->check | (s->pushed ? BST_PUSHED : 0) |
                                        (GetFocus() == button ? BST_FOCUS : 0));
        case BM_SETSTATE:
            if (s != nullptr) s->pushed = wParam != 0;
            return 0;
        case BM_SETSTYLE:
            // Replaces only the low word, which holds the class's own styles; the WS_ bits in the
            // high word stay. For example, 0x50010000 with wParam 1 becomes 0x50010001.
            SetWindowLongPtrW(button, GWL_STYLE,
                              static_cast<LONG_PTR>((pfwin::StyleOf(button) & ~0xFFFFu) |
                                                    (static_cast<DWORD>(wParam) & 0xFFFFu)));
            return 0;
        case BM_CLICK:
            if (IsWindowEnabled(button)) {
                // Replays a press and a release, so a programmed click takes the same path as a
                // real one, focus change included. The lParam 0 is the point (0, 0), which passes
                // the release test whenever the client area is not empty.
                SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
                SendMessageW(button, WM_LBUTTONUP, 0, 0);
            }
            return 0;
        case BM_SETIMAGE: {
            if (s == nullptr) return 0;
            // Icons have their own slot and any other image type goes to the bitmap slot. The old
            // handle is returned, so the caller can still free it.
            HANDLE& slot = wParam == IMAGE_ICON ? s->icon : s->bitmap;
            HANDLE old = slot;
            slot = reinterpret_cast<HANDLE>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE:
            if (s == nullptr) return 0;
            return reinterpret_cast<LRESULT>(wParam == IMAGE_ICON ? s->icon : s->bitmap);
        case WM_GETDLGCODE:
            // The dialog keyboard code asks for these flags to learn what it is dealing with; a
            // group box answers like a static because it takes no input.
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case WM_NCHITTEST:
            // A group box surrounds other controls, so it lets the mouse through to the windows
            // beneath it.
            return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (type == BS_GROUPBOX || s == nullptr) return 0;
            // A press whose focus change opened a modal window (a message
            // box of the box left, which refused its entry) lost the mouse
            // to it: no click follows, and what the box refused is not
            // acted on behind the user's back.
            const std::uint64_t modals = pfwin::ModalsOpened();
            SetFocus(button);
            // The focus change may also have destroyed the button and the state behind s, so
            // IsWindow must be tested before s is written.
            if (IsWindow(button) && pfwin::ModalsOpened() == modals) s->pushed = true;
            return 0;
        }
        case WM_LBUTTONUP:
            // Without a recorded press there is nothing to finish, for example when the press
            // began in another window or the focus left in between.
            if (s == nullptr || !s->pushed) return 0;
            // Cleared before Clicked runs, because a handler may destroy the button or send it
            // further messages.
            s->pushed = false;
            // A press released outside the button cancels the click.
            if (InsideClient(button, lParam)) Clicked(button);
            return 0;
        case WM_KEYDOWN:
            // The space bar only arms the button here; the click follows when the key is released.
            if (wParam == VK_SPACE && s != nullptr && type != BS_GROUPBOX) s->pushed = true;
            return DefWindowProcW(button, message, wParam, lParam);
        case WM_KEYUP:
            if (wParam == VK_SPACE && s != nullptr && s->pushed) {
                s->pushed = false;
                Clicked(button);
            }
            return 0;
        case WM_SETFOCUS:
            // Focus reports need BS_NOTIFY, whereas BN_CLICKED is sent without it.
            if ((pfwin::StyleOf(button) & BS_NOTIFY) != 0) Notify(button, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Drops a press in progress: if the focus moves away while the space bar is held, the
            // later key-up finds pushed false and does not click.
            if (s != nullptr) s->pushed = false;
            if ((pfwin::StyleOf(button) & BS_NOTIFY) != 0) Notify(button, BN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcW(button, message, wParam, lParam);
    }
}

// ---- Static -------------------------------------------------------------------

struct StaticState : pfwin::ControlState {
    // One slot for icons and bitmaps alike, so setting either replaces the other. The static does
    // not free the handle.
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

// SS_NOTIFY decides whether a static takes part in mouse input: with it, hit tests answer HTCLIENT
// and clicks reach the parent; without it, the mouse passes through to what lies beneath.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT font = FontMessages(window, message, wParam, handled);
    if (handled) return font;
    auto* s = pfwin::StateAs<StaticState>(window);
    const bool notify = (pfwin::StyleOf(window) & SS_NOTIFY) != 0;
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(window, std::make_unique<StaticState>());
            return DefWindowProcW(window, message, wParam, lParam);
        case STM_SETIMAGE:
        case STM_SETICON: {
            if (s == nullptr) return 0;
            HANDLE old = s->image;
            // STM_SETICON carries the handle in wParam, whereas STM_SETIMAGE carries the type in
            // wParam and the handle in lParam. Swapping the two would store an image type as a
            // handle.
            s->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
            s->imageType = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON:
            return s != nullptr ? reinterpret_cast<LRESULT>(s->image) : 0;
        case WM_NCHITTEST:
            return notify ? HTCLIENT : HTTRANSPARENT;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONUP:
            if (notify) Notify(window, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (notify) Notify(window, STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (notify) Notify(window, wParam ? STN_ENABLE : STN_DISABLE);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The classes not built yet: they keep their text and font and answer 0.
LRESULT PlainControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT font = FontMessages(window, message, wParam, handled);
    if (handled) return font;
    if (message == WM_LBUTTONDOWN) {
        SetFocus(window);
        return 0;
    }
    // Class-specific messages lie in this range; they must not reach DefWindowProcW, which knows
    // nothing of their meaning.
    if (message >= WM_USER && message < WM_APP) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- Tool tip -----------------------------------------------------------------

struct Tool {
    UINT flags = 0;
    HWND window = nullptr;
    // Forms the key of a tool together with window; FindTool compares both.
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    // Used only when callback is false and stringId is 0. ReadTool resets all three before it
    // picks one source.
    std::u16string text;
    bool callback = false;
    UINT stringId = 0;
    LPARAM lParam = 0;
};

struct ToolTipState : pfwin::ControlState {
    std::vector<Tool> tools;
    // Stays -1 until TTM_SETMAXTIPWIDTH is sent; it is stored and reported back, but no text is
    // wrapped by it here.
    LRESULT maxWidth = -1;
    bool active = true;
};

// The smallest cbSize accepted: every field before lParam must be present. Shorter TOOLINFOW
// layouts that end there still work.
constexpr UINT kToolInfoMinimum = offsetof(TOOLINFOW, lParam);

// Copies the caller's structure, including the characters of the text, so the caller's buffer need
// not outlive the message. A null or too short structure gives false and leaves the tool
// untouched.
bool ReadTool(const TOOLINFOW* info, Tool& tool) {
    if (info == nullptr || info->cbSize < kToolInfoMinimum) return false;
    tool.flags = info->uFlags;
    tool.window = info->hwnd;
    tool.id = info->uId;
    tool.rect = info->rect;
    tool.instance = info->hinst;
    // Read only when cbSize covers the field; otherwise this would read past the end of the
    // caller's structure.
    tool.lParam = info->cbSize >= TTTOOLINFOW_V2_SIZE ? info->lParam : 0;
    tool.callback = false;
    tool.stringId = 0;
    tool.text.clear();
    // LPSTR_TEXTCALLBACKW is a marker and not an address, so it must be ruled out before anything
    // is read through lpszText. Small values are string resource ids, and null leaves the text
    // empty.
    if (info->lpszText == LPSTR_TEXTCALLBACKW) {
        tool.callback = true;
    } else if (info->lpszText != nullptr && IS_INTRESOURCE(info->lpszText)) {
        tool.stringId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info->lpszText));
    } else if (info->lpszText != nullptr) {
        tool.text = info->lpszText;
    }
    return true;
}

// Returns a pointer into the vector, or null. Adding or deleting a tool can invalidate it, so it
// must not be kept.
Tool* FindTool(ToolTipState& s, HWND window, UINT_PTR id) {
    for (Tool& t : s.tools)
        if (t.window == window && t.id == id) return &t;
    return nullptr;
}

// With a buffer size of 0, LoadStringW stores a pointer to the resource itself and returns the
// length. Resource strings are not zero-terminated, so the copy has to use that length. A missing
// string gives an empty text.
std::u16string StringOf(HINSTANCE instance, UINT id) {
    LPCWSTR text = nullptr;
    const int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text != nullptr ? std::u16string(text, static_cast<size_t>(n))
                                    : std::u16string();
}

// Takes the text from the stored source or, for a callback tool, asks the tool's window with
// TTN_GETDISPINFOW. The handler can fill szText, point lpszText at a string of its own, or give a
// resource id along with hinst; the checks after the send tell these answers apart.
std::u16string ResolveText(HWND tip, const Tool& tool) {
    if (!tool.callback)
        return tool.stringId != 0 ? StringOf(tool.instance, tool.stringId) : tool.text;
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = tip;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOW;
    info.lpszText = info.szText;
    info.hinst = nullptr;
    info.uFlags = static_cast<int>(tool.flags);
    info.lParam = tool.lParam;
    SendMessageW(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    if (info.lpszText == nullptr) return std::u16string();
    if (IS_INTRESOURCE(info.lpszText))
        return StringOf(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)));
    if (info.lpszText == info.szText) {
        // The handler may fill all 80 characters and leave no room for a terminator, so the scan
        // is bounded.
        size_t n = 0;
        while (n < 80 && info.szText[n] != 0) ++n;
        return std::u16string(info.szText, n);
    }
    return std::u16string(info.lpszText);
}

LRESULT ToolTipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT font = FontMessages(tip, message, wParam, handled);
    if (handled) return font;
    auto* s = pfwin::StateAs<ToolTipState>(tip);
    const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(tip, std::make_unique<ToolTipState>());
            return DefWindowProcW(tip, message, wParam, lParam);
        case TTM_ADDTOOLW: {
            Tool tool;
            if (s == nullptr || !ReadTool(info, tool)) return FALSE;
            // A tool whose window and id are already known is replaced, so the list never holds
            // the same key twice.
            if (Tool* existing = FindTool(*s, tool.window, tool.id))
                *existing = tool;
            else
                s->tools.push_back(tool);
            return TRUE;
        }
        case TTM_SETTOOLINFOW: {
            Tool tool;
            if (s == nullptr || !ReadTool(info, tool)) return 0;
            // Unlike TTM_ADDTOOLW, an unknown tool is not added.
            if (Tool* existing = FindTool(*s, tool.window, tool.id)) *existing = tool;
            return 0;
        }
        case TTM_DELTOOLW:
            if (s != nullptr && info != nullptr && info->cbSize >= kToolInfoMinimum)
                s->tools.erase(
                    std::remove_if(
                        s->tools.begin(), s->tools.end(),
                        [&](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; }),
                    s->tools.end());
            return 0;
        case TTM_NEWTOOLRECTW:
            if (s != nullptr && info != nullptr && info->cbSize >= kToolInfoMinimum)
                if (Tool* t = FindTool(*s, info->hwnd, info->uId)) t->rect = info->rect;
            return 0;
        case TTM_UPDATETIPTEXTW:
            if (s != nullptr && info != nullptr && info->cbSize >= kToolInfoMinimum)
                if (Tool* t = FindTool(*s, info->hwnd, info->uId)) {
                    // Only the text source is taken from the message; the flags, rectangle and
                    // lParam of the stored tool stay as they were. The instance goes with it
                    // because a string id means nothing without its module.
                    Tool updated = *t;
                    Tool read;
                    ReadTool(info, read);
                    updated.text = read.text;
                    updated.callback = read.callback;
                    updated.stringId = read.stringId;
                    updated.instance = read.instance;
                    *t = updated;
                }
            return 0;
        case TTM_GETTOOLCOUNT:
            return s != nullptr ? static_cast<LRESULT>(s->tools.size()) : 0;
        case TTM_SETMAXTIPWIDTH: {
            if (s == nullptr) return -1;
            const LRESULT old = s->maxWidth;
            s->maxWidth = lParam;
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return s != nullptr ? s->maxWidth : -1;
        case TTM_ACTIVATE:
            if (s != nullptr) s->active = wParam != 0;
            return 0;
        case TTM_GETTEXTW: {
            auto* out = reinterpret_cast<TOOLINFOW*>(lParam);
            if (s == nullptr || out == nullptr || out->cbSize < kToolInfoMinimum ||
                out->lpszText == nullptr || IS_INTRESOURCE(out->lpszText))
                return 0;
            Tool* t = FindTool(*s, out->hwnd, out->uId);
            const std::u16string text = t != nullptr ? ResolveText(tip, *t) : std::u16string();
            // wParam counts the buffer with its terminator, and 0 stands for a buffer of 80. A
            // text of 9 characters with wParam 5 is cut to 4, and 4 is returned. An unknown tool
            // gives an empty string.
            const size_t limit = wParam > 0 ? static_cast<size_t>(wParam) - 1 : 79;
            const size_t n = std::min(text.size(), limit);
            std::copy_n(text.data(), n, out->lpszText);
            out->lpszText[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case TTM_UPDATE:
        case TTM_POP:
        case TTM_SETDELAYTIME:
            return 0;
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            return DefWindowProcW(tip, message, wParam, lParam);
    }
}

// ---- Tab control ----------------------------------------------------------------

struct TabState : pfwin::ControlState {
    std::vector<std::pair<std::u16string, LPARAM>> items;
    // Index of the selected tab, or -1 while there are no tabs.
    int current = -1;
};

LRESULT TabProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT font = FontMessages(tab, message, wParam, handled);
    if (handled) return font;
    auto* s = pfwin::StateAs<TabState>(tab);
    const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(tab, std::make_unique<TabState>());
            return DefWindowProcW(tab, message, wParam, lParam);
        case TCM_INSERTITEMW: {
            if (s == nullptr || item == nullptr) return -1;
            // An index past the end appends. A negative one arrives as a huge unsigned value and
            // so appends as well.
            const size_t at = std::min<size_t>(wParam, s->items.size());
            std::u16string text;
            if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr) text = item->pszText;
            s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at),
                            {text, (item->mask & TCIF_PARAM) != 0 ? item->lParam : 0});
            // The first tab becomes the selected one. After that, an insertion at or before the
            // selection shifts it, so the same tab stays selected: with current 1, inserting at 0
            // makes it 2, while inserting at 2 leaves it at 1.
            if (s->current < 0)
                s->current = 0;
            else if (static_cast<size_t>(s->current) >= at && s->items.size() > 1)
                ++s->current;
            return static_cast<LRESULT>(at);
        }
        case TCM_GETITEMCOUNT:
            return s != nullptr ? static_cast<LRESULT>(s->items.size()) : 0;
        case TCM_GETCURSEL:
            return s != nullptr ? s->current : -1;
        case TCM_SETCURSEL: {
            // An index out of range, -1 included, changes nothing, so the selection cannot be
            // cleared this way. The parent is not notified of a change made here.
            if (s == nullptr || wParam >= s->items.size()) return -1;
            const int old = s->current;
            s->current = static_cast<int>(wParam);
            return old;
        }
        case TCM_DELETEALLITEMS:
            if (s == nullptr) return FALSE;
            s->items.clear();
            s->current = -1;
            return TRUE;
        case TCM_GETITEMW: {
            auto* out = reinterpret_cast<TCITEMW*>(lParam);
            if (s == nullptr || out == nullptr || wParam >= s->items.size()) return FALSE;
            const auto& [text, param] = s->items[wParam];
            // cchTextMax includes the terminator, so one character less is copied at most: a limit
            // of 4 turns General into Gen.
            if ((out->mask & TCIF_TEXT) != 0 && out->pszText != nullptr && out->cchTextMax > 0) {
                const size_t n =
                    std::min<size_t>(text.size(), static_cast<size_t>(out->cchTextMax) - 1);
                std::copy_n(text.data(), n, out->pszText);
                out->pszText[n] = 0;
            }
            if ((out->mask & TCIF_PARAM) != 0) out->lParam = param;
            return TRUE;
        }
        case TCM_SETITEMW:
            if (s == nullptr || item == nullptr || wParam >= s->items.size()) return FALSE;
            if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr)
                s->items[wParam].first = item->pszText;
            if ((item->mask & TCIF_PARAM) != 0) s->items[wParam].second = item->lParam;
            return TRUE;
        default:
            if (message >= TCM_FIRST && message < TCM_FIRST + 0x100) return 0;
            return DefWindowProcW(tab, message, wParam, lParam);
    }
}

// CS_GLOBALCLASS lets windows of the class be created whichever module instance the creator
// passes.
void Register(const char16_t* name, WNDPROC proc, UINT style = CS_GLOBALCLASS) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = style;
    cls.lpfnWndProc = proc;
    cls.lpszClassName = name;
    RegisterClassExW(&cls);
}

}  // namespace

namespace pfwin {

// With CS_DBLCLKS the second press of a quick pair arrives as WM_LBUTTONDBLCLK. The up-down, tool
// tip and tab classes go without it, so they get another WM_LBUTTONDOWN instead.
void RegisterBuiltinControls() {
    Register(u"Button", ButtonProc, CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"Static", StaticProc, CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"Edit", EditWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(UPDOWN_CLASSW, UpDownWindowProc());
    Register(TOOLTIPS_CLASSW, ToolTipProc);
    Register(WC_TABCONTROLW, TabProc);
    Register(u"ComboBox", ComboBoxWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"ComboLBox", ComboLBoxWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"ListBox", ListBoxWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(WC_LISTVIEWW, ListViewWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(WC_TREEVIEWW, TreeViewWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"msctls_trackbar32", TrackBarWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    Register(u"SysDateTimePick32", DateTimeWindowProc(), CS_GLOBALCLASS | CS_DBLCLKS);
    for (const char16_t* name : {u"SysHeader32", u"ScrollBar"})
        Register(name, PlainControlProc, CS_GLOBALCLASS | CS_DBLCLKS);
}

}  // namespace pfwin

// Demands the exact structure size. The class flags in the structure are not consulted: all the
// built-in classes are made available together.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    pfwin::ClassExists(u"Button");  // registers the built-in classes
    return TRUE;
}

// Gives the text a tool would show, which for a callback tool sends a message to its window. The
// found flag tells a tool with an empty text from one that does not exist.
std::u16string PfToolTipText(HWND toolTip, HWND toolWindow, UINT_PTR toolId, bool* found) {
    if (found != nullptr) *found = false;
    auto* s = pfwin::StateAs<ToolTipState>(toolTip);
    if (s == nullptr) return std::u16string();
    Tool* t = FindTool(*s, toolWindow, toolId);
    if (t == nullptr) return std::u16string();
    if (found != nullptr) *found = true;
    // A callback handler can add or delete tools while ResolveText waits for it, which would move
    // or destroy the element in the vector, so a copy is passed.
    const Tool copy = *t;
    return ResolveText(toolTip, copy);
}

int PfToolTipToolCount(HWND toolTip) {
    auto* s = pfwin::StateAs<ToolTipState>(toolTip);
    return s != nullptr ? static_cast<int>(s->tools.size()) : 0;
}
