// Painting and timers of the window manager.
//
// Painting: each window keeps an update rectangle (the bounds of what was
// invalidated, in client coordinates) and whether it needs erasing.  While
// a window has one, the queue of its thread hands out WM_PAINT for it after
// every posted message; WM_PAINT stays until BeginPaint (or ValidateRect)
// empties the rectangle.  DefWindowProcW answers WM_PAINT with
// BeginPaint/EndPaint.  Nothing is invalidated by the layer itself (showing
// or sizing a window does not), so only the callers' invalidations paint.
//
// Timers run on the automation driver's clock (pfui::Advance): a timer is
// due once its interval has passed since it was set or last fired, and the
// queue hands out WM_TIMER after posted messages and WM_PAINT.  A timer
// fires at most once per retrieval however much time passed.  WM_TIMER with
// a timer procedure in lParam calls the procedure instead of the window's.
#pragma once

#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/window.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
static_assert(sizeof(PAINTSTRUCT) == 72);

// The client area when `rect` is null; `erase` asks for WM_ERASEBKGND in
// BeginPaint.  A null window invalidates every top-level window.  FALSE for
// a window that is none.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Removes the rectangle (the whole update when null) from the update: the
// update's bounds shrink only where the rectangle covers a full band of it.
BOOL ValidateRect(HWND window, const RECT* rect);
// Whether the window has an update; fills its bounds when asked.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_ERASEBKGND first when an erase is pending (fErase is then TRUE
// only if that answered 0), fills rcPaint with the update, validates the
// window and answers the window's context; null for a window that is none.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Sends WM_PAINT now to the window, then to its children, where an update
// is pending.
BOOL UpdateWindow(HWND window);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
// Invalidates (RDW_INVALIDATE, with RDW_ERASE; RDW_INTERNALPAINT paints
// even an empty update) or validates (RDW_VALIDATE) the rectangle, the
// region's bounds or the client area, on the children too with
// RDW_ALLCHILDREN (their whole client areas); then with RDW_UPDATENOW paints
// as UpdateWindow does.  The frame flags change nothing: there is no
// non-client painting.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
// Sets or resets the timer `id` of the window; with no window a new id is
// chosen and answered (for a window the answer is 1).  The interval is kept within the minimum and
// maximum.  0 for a window that is none.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
// FALSE when the window has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);
