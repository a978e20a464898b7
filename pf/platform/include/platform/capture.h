// Mouse capture, the cursor and leave tracking.
//  - SetCapture records the capturing window and answers the one before;
//    the window losing the capture gets WM_CAPTURECHANGED (lParam the new
//    one).  While a window holds the capture the automation driver's mouse
//    input goes to it.
//  - SetCursor records the cursor and answers the one before; LoadCursorW
//    answers built-in cursors (IDC_ARROW, IDC_HAND ...) without a module,
//    each a distinct handle that is never freed.
//  - TrackMouseEvent(TME_LEAVE) arms one WM_MOUSELEAVE, posted when the
//    driver's pointer leaves the window (or at once, if it is not over
//    it); TME_CANCEL disarms it.
#pragma once

#include "platform/window.h"

constexpr UINT WM_CAPTURECHANGED = 0x0215;
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

inline const char16_t* MakeCursorId(unsigned id) {
    return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(id));
}
inline const char16_t* const IDC_ARROW = MakeCursorId(32512);
inline const char16_t* const IDC_IBEAM = MakeCursorId(32513);
inline const char16_t* const IDC_WAIT = MakeCursorId(32514);
inline const char16_t* const IDC_SIZEWE = MakeCursorId(32644);
inline const char16_t* const IDC_HAND = MakeCursorId(32649);
// Null for a module cursor (none are built) or an unknown id.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
static_assert(sizeof(TRACKMOUSEEVENT) == 24);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL _TrackMouseEvent(TRACKMOUSEEVENT* track);

// The driver's pointer moved over `window` (null: over none): posts the
// WM_MOUSELEAVE of a window it left that is tracking.
void PfPointerOver(HWND window);
