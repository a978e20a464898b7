// Invalidation, redrawing and the WM_PAINT the queue makes (platform/paint.h),
// over the update rectangles of update_region.cpp; BeginPaint and EndPaint,
// which the default window procedure uses too, are the window core's.
#include "platform/paint.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/system.h"
#include "ui_internal.h"

namespace {

// Clips the rectangle to the client area and records it; null means the whole area. In a client of
// 100 by 50, {80, 40, 200, 90} becomes {80, 40, 100, 50}. Fails only when the client area cannot
// be read.
bool Invalidate(HWND window, const RECT* rect, bool erase, bool internal) {
    RECT client{};
    if (!GetClientRect(window, &client)) return false;
    RECT r = client;
    if (rect != nullptr) {
        r.left = std::max(client.left, rect->left);
        r.top = std::max(client.top, rect->top);
        r.right = std::min(client.right, rect->right);
        r.bottom = std::min(client.bottom, rect->bottom);
        // A rectangle wholly outside becomes empty rather than inverted, and still goes on with
        // its flags.
        if (r.right <= r.left || r.bottom <= r.top) r = RECT{};
    }
    pfwin::AddUpdate(window, r, erase, internal);
    return true;
}

// Sends WM_PAINT directly, parent before children, without waiting for the queue.
void PaintNow(HWND window, bool children) {
    if (pfwin::UpdatePending(window)) SendMessageW(window, WM_PAINT, 0, 0);
    if (!children) return;
    for (HWND child : pfwin::ChildrenOf(window))
        if (IsWindow(child)) PaintNow(child, true);
}

// The rectangle is in the first window's coordinates, so children get null, their whole client
// area.
void ForEach(HWND window, bool children, void (*apply)(HWND, const RECT*, UINT), const RECT* rect,
             UINT flags) {
    apply(window, rect, flags);
    if (!children) return;
    for (HWND child : pfwin::ChildrenOf(window)) ForEach(child, true, apply, nullptr, flags);
}

void ApplyRedraw(HWND window, const RECT* rect, UINT flags) {
    const bool internal = (flags & RDW_INTERNALPAINT) != 0;
    if ((flags & RDW_INVALIDATE) != 0)
        Invalidate(window, rect, (flags & RDW_ERASE) != 0 && (flags & RDW_NOERASE) == 0, internal);
    else if (internal && IsWindow(window))
        pfwin::AddUpdate(window, RECT{}, false, true);
    if ((flags & RDW_VALIDATE) != 0) pfwin::RemoveUpdate(window, rect);
    if ((flags & RDW_NOERASE) != 0) pfwin::ClearUpdateErase(window);
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
        // Without a window every top-level window is invalidated whole; the rectangle has no
        // window to be relative to and is ignored.
        for (HWND top : pfwin::TopLevels()) Invalidate(top, nullptr, erase != FALSE, false);
        return TRUE;
    }
    if (!Invalidate(window, rect, erase != FALSE, false)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    pfwin::RemoveUpdate(window, rect);
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    if (!IsWindow(window)) return FALSE;
    return pfwin::UpdateRectOf(window, rect) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PaintNow(window, true);
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT box{};
    // A rectangle takes precedence over a region, and a region counts only as its bounding box.
    if (rect == nullptr && region != nullptr) {
        if (GetRgnBox(region, &box) == RGN_ERROR) return FALSE;
        rect = &box;
    }
    const bool children = (flags & RDW_ALLCHILDREN) != 0;
    ForEach(window, children, ApplyRedraw, rect, flags);
    if ((flags & RDW_ERASENOW) != 0 || (flags & RDW_UPDATENOW) != 0) PaintNow(window, children);
    return TRUE;
}

namespace pfwin {

// Makes a WM_PAINT for the first pending window that fits. The update is left in place, so the
// message is made again until painting or validation removes it.
bool TakePaint(MSG* msg, HWND filter) {
    const std::vector<HWND> candidates = PendingUpdates();
    const auto self = std::this_thread::get_id();
    for (HWND window : candidates) {
        if (!IsWindow(window)) {
            DropUpdate(window);  // died with its update
            continue;
        }
        // A window is painted by the thread it belongs to; others are left for theirs.
        if (ThreadOf(window) != self) continue;
        // The filter lets through the window itself and its descendants.
        if (filter != nullptr && window != filter && !IsChild(filter, window)) continue;
        if (msg != nullptr) *msg = MSG{window, WM_PAINT, 0, 0, 0, POINT{0, 0}};
        return true;
    }
    return false;
}

}  // namespace pfwin
