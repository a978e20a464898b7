// The Up-down control: a position in a 32-bit range, a buddy window whose
// text may carry the position, and one step per press on an arrow (the
// upper half of the control is the up arrow, the lower half the down
// arrow; left and right halves with UDS_HORZ).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui_internal.h"

namespace {

// The ends may be stored in reverse (low greater than high), so comparisons use the smaller and
// larger of the two rather than low and high directly. The buddy is only a handle and may name a
// window that is gone; reads and writes of its text test it with IsWindow first.
struct UpDownState : pfwin::ControlState {
    int low = 0;
    int high = 100;
    int pos = 0;
    HWND buddy = nullptr;
    int base = 10;
};

UpDownState* UpDownOf(HWND updown) { return pfwin::StateAs<UpDownState>(updown); }

// Takes 64 bits so that a sum such as position plus delta can be tested before it is narrowed to
// int.
bool InRange(const UpDownState& s, long long v) {
    return v >= std::min(s.low, s.high) && v <= std::max(s.low, s.high);
}

// std::clamp needs its lower bound first, hence the min and max: with low 10 and high 0, the value
// 15 becomes 10.
int Clamp(const UpDownState& s, long long v) {
    return static_cast<int>(
        std::clamp<long long>(v, std::min(s.low, s.high), std::max(s.low, s.high)));
}

// The buddy's text as a number: "," separators are skipped, a leading "-"
// is a sign; false for anything else (or an empty text, or an overflow).
bool ParseBuddy(const std::u16string& text, long long& value) {
    // Adds up in 64 bits and stops as soon as the value passes 0xFFFFFFFF, so the multiplication
    // by ten cannot overflow. The result can still lie outside an int, which is why callers test
    // InRange before they narrow it. "1,234" gives 1234 and "12-3" fails, as a minus counts only
    // at index 0.
    long long v = 0;
    bool negative = false;
    bool digits = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (i == 0 && c == u'-') {
            negative = true;
            continue;
        }
        if (c == u',') continue;
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
        if (v > 0xFFFFFFFFLL) return false;
        digits = true;
    }
    // A text of only "-" or "," ends here, and the caller's value stays untouched.
    if (!digits) return false;
    value = negative ? -v : v;
    return true;
}

// Base 16 gives at least four digits, so 255 becomes "0x00FF"; the thousands flag matters only for
// the decimal form.
std::u16string Format(int value, bool thousands, int base) {
    if (base == 16) {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "0x%04X", static_cast<unsigned>(value));
        return pfwin::Utf16(buffer);
    }
    // Widened before the negation, because the smallest int has no positive counterpart in 32
    // bits.
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 has 6 left at
        // i = 1 and 3 left at i = 4, giving "1,234,567". The test for i > 0 keeps 123 from
        // starting with a comma.
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return pfwin::Utf16((value < 0 ? "-" : "") + out);
}

bool SetsBuddyInt(HWND updown) { return (pfwin::StyleOf(updown) & UDS_SETBUDDYINT) != 0; }

void WriteBuddy(HWND updown) {
    UpDownState* s = UpDownOf(updown);
    // Setting the text sends WM_SETTEXT, so other code runs in there and may destroy this control;
    // the state pointer must be looked up again afterwards.
    if (s == nullptr || s->buddy == nullptr || !IsWindow(s->buddy) || !SetsBuddyInt(updown)) return;
    const std::u16string text =
        Format(s->pos, (pfwin::StyleOf(updown) & UDS_NOTHOUSANDS) == 0, s->base);
    SetWindowTextW(s->buddy, text.c_str());
}

// Takes the position from the buddy's text, when it holds a number in range.
void ReadBuddy(HWND updown) {
    UpDownState* s = UpDownOf(updown);
    if (s == nullptr || s->buddy == nullptr || !IsWindow(s->buddy) || !SetsBuddyInt(updown)) return;
    long long v = 0;
    if (ParseBuddy(pfwin::RawText(s->buddy), v) && InRange(*s, v)) s->pos = static_cast<int>(v);
}

// One step up (+1) or down (-1).
void Step(HWND updown, int direction) {
    UpDownState* s = UpDownOf(updown);
    if (s == nullptr) return;
    // A number typed into the buddy counts before the step: with position 5 and the text "8", one
    // step up leads to 9.
    ReadBuddy(updown);
    // In a reversed range the up arrow still moves toward the high end: with low 100 and high 0,
    // up becomes a delta of -1.
    const int delta = s->low > s->high ? -direction : direction;
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = updown;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(updown));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = s->pos;
    nm.iDelta = delta;
    HWND parent = GetParent(updown);
    // The parent is asked before the position or the buddy's text changes, so a nonzero answer
    // needs nothing undone.
    if (parent != nullptr &&
        SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0)
        return;  // the parent refused the step
    // The parent's handler may have destroyed the control and its state with it, so the earlier
    // pointer is not used any more.
    s = UpDownOf(updown);
    if (s == nullptr) return;
    // The parent may have rewritten the record: read it back.
    long long next = static_cast<long long>(nm.iPos) + nm.iDelta;
    // In a range of 0 to 100, the value 101 wraps to 0 and -1 wraps to 100; without UDS_WRAP both
    // stop at the nearer end.
    if (!InRange(*s, next)) {
        if ((pfwin::StyleOf(updown) & UDS_WRAP) != 0)
            next = next > std::max(s->low, s->high) ? std::min(s->low, s->high)
                                                    : std::max(s->low, s->high);
        else
            next = Clamp(*s, next);
    }
    s->pos = static_cast<int>(next);
    WriteBuddy(updown);
    // Writing the buddy's text ran foreign code again, so the window and its state are checked
    // once more.
    if (!IsWindow(updown) || parent == nullptr) return;
    s = UpDownOf(updown);
    if (s == nullptr) return;
    const UINT scroll = (pfwin::StyleOf(updown) & UDS_HORZ) != 0 ? WM_HSCROLL : WM_VSCROLL;
    // Sent last, so a handler that reads the position or the buddy finds the new value. The
    // message has only 16 bits for the position: 70000 arrives as 4464, and UDM_GETPOS32 gives the
    // whole number.
    SendMessageW(parent, scroll,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(static_cast<short>(s->pos))),
                 reinterpret_cast<LPARAM>(updown));
}

// Children are listed in the order of creation, so this is the sibling created just before the
// window. It works during WM_CREATE because a window joins its parent's list before its first
// message. A first child has none.
HWND PreviousSibling(HWND window) {
    const std::vector<HWND> kids = pfwin::ChildrenOf(GetParent(window));
    auto it = std::find(kids.begin(), kids.end(), window);
    if (it == kids.end() || it == kids.begin()) return nullptr;
    return *std::prev(it);
}

bool IsEdit(HWND window) { return pfwin::ToLower(pfwin::ClassNameOf(window)) == u"edit"; }

LRESULT UpDownProc(HWND updown, UINT message, WPARAM wParam, LPARAM lParam) {
    UpDownState* s = UpDownOf(updown);
    switch (message) {
        case WM_NCCREATE:
            // The state has to exist from WM_NCCREATE on, since WM_CREATE already stores the buddy
            // in it.
            pfwin::SetState(updown, std::make_unique<UpDownState>());
            return DefWindowProcW(updown, message, wParam, lParam);
        case WM_CREATE:
            if (s != nullptr && (pfwin::StyleOf(updown) & UDS_AUTOBUDDY) != 0)
                s->buddy = PreviousSibling(updown);
            return 0;
        case WM_SETFONT:
            pfwin::SetFontOf(updown, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(updown));
        case WM_LBUTTONDOWN: {
            if (s == nullptr) return 0;
            RECT client{};
            GetClientRect(updown, &client);
            const bool horizontal = (pfwin::StyleOf(updown) & UDS_HORZ) != 0;
            // The middle belongs to the second half: in a control 20 high, y = 9 steps up and y =
            // 10 steps down.
            const int up = horizontal ? (GET_X_LPARAM(lParam) >= client.right / 2 ? 1 : -1)
                                      : (GET_Y_LPARAM(lParam) < client.bottom / 2 ? 1 : -1);
            HWND buddy = s->buddy;
            // Moving the focus sends messages whose handlers may destroy or disable the control,
            // hence the test before the step.
            if (buddy != nullptr && IsWindow(buddy) && IsEdit(buddy)) SetFocus(buddy);
            if (IsWindow(updown) && IsWindowEnabled(updown)) Step(updown, up);
            return 0;
        }
        case WM_LBUTTONUP:
            return 0;
        case UDM_SETRANGE:
            if (s != nullptr) {
                // The upper end is in the low word and the lower end in the high word. The casts
                // to short keep the sign, so 0xFFFF is -1.
                s->high = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
                s->low = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
                // The position is brought into the new range, but the buddy's text is left as it
                // is.
                s->pos = Clamp(*s, s->pos);
            }
            return 0;
        case UDM_GETRANGE:
            if (s == nullptr) return 0;
            // Ends set through UDM_SETRANGE32 are cut to 16 bits in this answer.
            return static_cast<LRESULT>(
                MAKELPARAM(static_cast<WORD>(s->high), static_cast<WORD>(s->low)));
        case UDM_SETRANGE32:
            if (s != nullptr) {
                s->low = static_cast<int>(wParam);
                s->high = static_cast<int>(lParam);
                s->pos = Clamp(*s, s->pos);
            }
            return 0;
        case UDM_GETRANGE32:
            if (s != nullptr) {
                if (wParam != 0) *reinterpret_cast<int*>(wParam) = s->low;
                if (lParam != 0) *reinterpret_cast<int*>(lParam) = s->high;
            }
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            if (s == nullptr) return 0;
            const int old = s->pos;
            // UDM_SETPOS reads a signed 16-bit value and UDM_SETPOS32 the full int. A value
            // outside the range is clamped, and the answer is the stored position from before.
            const long long wanted =
                message == UDM_SETPOS
                    ? static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)))
                    : static_cast<int>(lParam);
            s->pos = Clamp(*s, wanted);
            WriteBuddy(updown);
            return old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            if (s == nullptr) return 0;
            // The position follows the buddy's text; an unreadable text is
            // an error (the last position is answered).
            bool error = false;
            if (s->buddy != nullptr && IsWindow(s->buddy) && SetsBuddyInt(updown)) {
                long long v = 0;
                if (ParseBuddy(pfwin::RawText(s->buddy), v) && InRange(*s, v))
                    s->pos = static_cast<int>(v);
                else
                    error = true;
            }
            // The two messages report the error differently: through the pointer in lParam, or as
            // 1 in the high word beside the position.
            if (message == UDM_GETPOS32) {
                if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
                return s->pos;
            }
            return static_cast<LRESULT>(
                MAKELPARAM(static_cast<WORD>(s->pos), static_cast<WORD>(error ? 1 : 0)));
        }
        case UDM_SETBUDDY: {
            if (s == nullptr) return 0;
            HWND old = s->buddy;
            // Only the handle changes here; the new buddy gets its text at the next WriteBuddy.
            s->buddy = reinterpret_cast<HWND>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return s != nullptr ? reinterpret_cast<LRESULT>(s->buddy) : 0;
        case UDM_SETBASE: {
            // Bases other than 10 and 16 are refused with 0. An accepted one shows in the buddy at
            // the next write.
            if (s == nullptr || (wParam != 10 && wParam != 16)) return 0;
            const int old = s->base;
            s->base = static_cast<int>(wParam);
            return old;
        }
        case UDM_GETBASE:
            return s != nullptr ? s->base : 10;
        case WM_GETDLGCODE:
            return 0;
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            return DefWindowProcW(updown, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC UpDownWindowProc() { return UpDownProc; }

// Steps the first enabled sibling up-down that has UDS_ARROWKEYS and this window as its buddy.
// True means such a control was found, even if the parent refused the step or the position was
// already at its end.
bool SpinFromBuddy(HWND buddy, int direction) {
    HWND parent = GetParent(buddy);
    if (parent == nullptr) return false;
    for (HWND sibling : ChildrenOf(parent)) {
        if (ToLower(ClassNameOf(sibling)) != u"msctls_updown32") continue;
        if ((StyleOf(sibling) & UDS_ARROWKEYS) == 0 || !IsWindowEnabled(sibling)) continue;
        UpDownState* s = UpDownOf(sibling);
        if (s == nullptr || s->buddy != buddy) continue;
        Step(sibling, direction);
        return true;
    }
    return false;
}

}  // namespace pfwin
