// The track bar (platform/trackbar.h).
#include <algorithm>
#include <memory>

#include "platform/capture.h"
#include "platform/trackbar.h"
#include "ui_internal.h"

namespace {

// One bar's data, attached to its window at WM_NCCREATE and read back through TrackOf. The
// handlers keep pos inside low..high by passing each new position through Clamp or PosAt, and by
// clamping again whenever the range changes. A press on the thumb sets dragging and a press beside
// it sets paging; button-up reads the two to decide which notifications end the gesture.
struct TrackState : pfwin::ControlState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int page = -1;  // a fifth of the range until set
    int line = 1;
    int ticFreq = 1;
    bool dragging = false;
    bool paging = false;
};

TrackState* TrackOf(HWND bar) { return pfwin::StateAs<TrackState>(bar); }

// The style is read afresh on each call, so the axis is not cached in TrackState.
bool Vertical(HWND bar) { return (pfwin::StyleOf(bar) & TBS_VERT) != 0; }

// Takes a long long so that a caller can add a step to a position near the int limits without
// overflow. When high is below low the upper bound becomes low, because std::clamp needs ordered
// bounds; the result is then low.
int Clamp(const TrackState& s, long long v) {
    return static_cast<int>(std::clamp<long long>(v, s.low, std::max(s.low, s.high)));
}

// An explicit page size wins, even 0. Otherwise it follows the current range: 0 to 100 gives 20,
// while 0 to 3 divides to 0 and is raised to 1 so that paging still moves.
int PageOf(const TrackState& s) {
    if (s.page >= 0) return s.page;
    return std::max(1, (s.high - s.low) / 5);
}

// At least 1, so that Extent - 1, the last pixel along the axis, is never negative.
LONG Extent(HWND bar) {
    RECT r{};
    GetClientRect(bar, &r);
    return std::max<LONG>(1, Vertical(bar) ? r.bottom : r.right);
}

// Maps low to pixel 0 and high to the last pixel, rounding down. With range 0 to 100, a 201 pixel
// bar and pos 25, the result is 25 * 200 / 100 = 50. The early return avoids dividing by zero on
// an empty range.
LONG ThumbAt(HWND bar, const TrackState& s) {
    if (s.high <= s.low) return 0;
    return static_cast<LONG>(static_cast<long long>(s.pos - s.low) * (Extent(bar) - 1) /
                             (s.high - s.low));
}

// The inverse of ThumbAt. Pixels outside the bar count as its ends, so a drag past an edge stops
// at low or high.
int PosAt(HWND bar, const TrackState& s, LONG at) {
    const LONG extent = Extent(bar);
    if (s.high <= s.low || extent <= 1) return s.low;
    const long long clamped = std::clamp<long long>(at, 0, extent - 1);
    // Rounded to the nearest position.
    const long long span = static_cast<long long>(s.high) - s.low;
    // Adding half the divisor rounds to nearest: on a 201 pixel bar with range 0 to 100, pixel 51
    // gives (5100 + 100) / 200 = 26. The early return above keeps the divisor from being zero.
    return Clamp(s, s.low + (clamped * span + (extent - 1) / 2) / (extent - 1));
}

// The macros sign-extend, so a captured mouse left of or above the bar gives a negative
// coordinate, which PosAt clamps.
LONG Along(HWND bar, LPARAM lParam) {
    return Vertical(bar) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
}

// Sends the scroll message with the bar's handle in lParam. The position travels in the high word,
// as 16 bits, for the two thumb codes; for other codes that word is 0 and the parent has to ask
// with TBM_GETPOS.
void Notify(HWND bar, WORD code, int pos) {
    HWND parent = GetParent(bar);
    if (parent == nullptr) return;
    const bool withPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    SendMessageW(parent, Vertical(bar) ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, withPos ? static_cast<WORD>(pos) : 0),
                 reinterpret_cast<LPARAM>(bar));
}

// Moves by a code and tells the parent.
void Move(HWND bar, WORD code) {
    TrackState* s = TrackOf(bar);
    if (s == nullptr) return;
    long long target = s->pos;
    switch (code) {
        case TB_LINEUP:
            target -= s->line;
            break;
        case TB_LINEDOWN:
            target += s->line;
            break;
        case TB_PAGEUP:
            target -= PageOf(*s);
            break;
        case TB_PAGEDOWN:
            target += PageOf(*s);
            break;
        case TB_TOP:
            target = s->low;
            break;
        case TB_BOTTOM:
            target = s->high;
            break;
        default:
            break;
    }
    // Stored before the parent is told, so a TBM_GETPOS from its handler sees the new position.
    // The message goes out even when the clamp left the position unchanged, as for TB_LINEDOWN at
    // the top of the range.
    s->pos = Clamp(*s, target);
    Notify(bar, code, s->pos);
}

LRESULT TrackProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    TrackState* s = TrackOf(bar);
    switch (message) {
        // s was read before the state existed, so this case must not use it. Messages that arrive
        // earlier find a null s, hence the checks in the other cases.
        case WM_NCCREATE:
            pfwin::SetState(bar, std::make_unique<TrackState>());
            return DefWindowProcW(bar, message, wParam, lParam);
        case TBM_GETPOS:
            return s != nullptr ? s->pos : 0;
        case TBM_GETRANGEMIN:
            return s != nullptr ? s->low : 0;
        case TBM_GETRANGEMAX:
            return s != nullptr ? s->high : 0;
        // A position set by message is clamped but not reported to the parent; the notifications
        // come from mouse and key handling.
        case TBM_SETPOS:
            if (s != nullptr) s->pos = Clamp(*s, static_cast<int>(lParam));
            return 0;
        case TBM_SETRANGE:
            if (s != nullptr) {
                // Each half is sign-extended through SHORT, so a low word of 0xFFF6 means -10.
                s->low = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
                s->high = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam) >> 16));
                s->pos = Clamp(*s, s->pos);
            }
            return 0;
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            if (s != nullptr) {
                (message == TBM_SETRANGEMIN ? s->low : s->high) = static_cast<int>(lParam);
                // The two ends may arrive one at a time. Raising the minimum of 0 to 100 to 150
                // leaves high below low for the moment, and the position becomes 150.
                s->pos = Clamp(*s, s->pos);
            }
            return 0;
        case TBM_SETTICFREQ:
            if (s != nullptr) s->ticFreq = static_cast<int>(wParam);
            return 0;
        case TBM_SETPAGESIZE:
        case TBM_SETLINESIZE: {
            if (s == nullptr) return 0;
            const bool page = message == TBM_SETPAGESIZE;
            // Read through PageOf, so the reply is the page size in effect: 20 for an untouched
            // bar, not the -1 marker.
            const int old = page ? PageOf(*s) : s->line;
            (page ? s->page : s->line) = std::max(0, static_cast<int>(lParam));
            return old;
        }
        case TBM_GETPAGESIZE:
            return s != nullptr ? PageOf(*s) : 0;
        case TBM_GETLINESIZE:
            return s != nullptr ? s->line : 0;
        case WM_LBUTTONDOWN: {
            if (s == nullptr) return 0;
            SetFocus(bar);
            const LONG at = Along(bar, lParam);
            const LONG thumb = ThumbAt(bar, *s);
            // The thumb is 5 pixels either side of its centre.
            if (at >= thumb - 5 && at <= thumb + 5) {
                s->dragging = true;
                SetCapture(bar);
                return 0;
            }
            s->paging = true;
            // One press moves one page. With the thumb at 50, pixels 45 to 55 drag, 44 pages up
            // and 56 pages down.
            Move(bar, at < thumb ? TB_PAGEUP : TB_PAGEDOWN);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (s == nullptr || !s->dragging) return 0;
            const int pos = PosAt(bar, *s, Along(bar, lParam));
            // Several pixels can map to one position, so the parent hears of a drag when the
            // position changes, not on each mouse move.
            if (pos != s->pos) {
                s->pos = pos;
                Notify(bar, TB_THUMBTRACK, pos);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (s == nullptr) return 0;
            if (s->dragging) {
                // Cleared before ReleaseCapture, because that raises WM_CAPTURECHANGED, whose
                // handler would otherwise send the same two closing notifications again.
                s->dragging = false;
                if (GetCapture() == bar) ReleaseCapture();
                Notify(bar, TB_THUMBPOSITION, s->pos);
                Notify(bar, TB_ENDTRACK, s->pos);
            } else if (s->paging) {
                s->paging = false;
                Notify(bar, TB_ENDTRACK, s->pos);
            }
            return 0;
        }
        case WM_KEYDOWN: {
            WORD code = 0xFFFF;
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                    code = TB_LINEUP;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    code = TB_LINEDOWN;
                    break;
                case VK_PRIOR:
                    code = TB_PAGEUP;
                    break;
                case VK_NEXT:
                    code = TB_PAGEDOWN;
                    break;
                case VK_HOME:
                    code = TB_TOP;
                    break;
                case VK_END:
                    code = TB_BOTTOM;
                    break;
                default:
                    // Other keys must leave here, before Move is called with the 0xFFFF
                    // placeholder.
                    return DefWindowProcW(bar, message, wParam, lParam);
            }
            Move(bar, code);
            return 0;
        }
        // Closes what WM_KEYDOWN began: held keys repeat the move, and the release sends a single
        // TB_ENDTRACK.
        case WM_KEYUP:
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    if (s != nullptr) Notify(bar, TB_ENDTRACK, s->pos);
                    return 0;
                default:
                    return 0;
            }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_CAPTURECHANGED:
            // Capture taken by another window ends the drag where it stands, with the same two
            // notifications as a button release. After a normal release dragging is already false
            // and nothing is sent.
            if (s != nullptr && s->dragging && reinterpret_cast<HWND>(lParam) != bar) {
                s->dragging = false;
                Notify(bar, TB_THUMBPOSITION, s->pos);
                Notify(bar, TB_ENDTRACK, s->pos);
            }
            return 0;
        default:
            // Control messages without a case above answer 0 and do not reach DefWindowProcW.
            if (message >= WM_USER && message < WM_APP) return 0;
            return DefWindowProcW(bar, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC TrackBarWindowProc() { return TrackProc; }

// Where the thumb of `pos` sits, in client coordinates (the middle of the
// other axis).
POINT TrackBarPoint(HWND bar, int pos) {
    TrackState* s = TrackOf(bar);
    RECT r{};
    GetClientRect(bar, &r);
    if (s == nullptr) return POINT{r.right / 2, r.bottom / 2};
    // A copy carries the requested position, so asking where a thumb would sit does not move the
    // real one.
    TrackState probe = *s;
    probe.pos = Clamp(*s, pos);
    const LONG at = ThumbAt(bar, probe);
    return Vertical(bar) ? POINT{r.right / 2, at} : POINT{at, r.bottom / 2};
}

// A window without track bar state also answers 0, the same as a bar standing at 0.
int TrackBarPos(HWND bar) {
    TrackState* s = TrackOf(bar);
    return s != nullptr ? s->pos : 0;
}

}  // namespace pfwin
