// Update rectangles, WM_PAINT and the paint calls (platform/paint.h).
#include "platform/paint.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/system.h"
#include "ui_internal.h"

namespace {

struct Update {
    HWND window = nullptr;
    RECT rect{};
    bool erase = false;
    bool internal = false;  // paints even when the rectangle is empty
};

// Kept in the order windows were first invalidated.  Callers never hold
// this lock while they call the window manager.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<Update>& Updates() {
    static std::vector<Update>* updates = new std::vector<Update>();
    return *updates;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

Update* Find(HWND window) {
    for (Update& u : Updates())
        if (u.window == window) return &u;
    return nullptr;
}

void Drop(HWND window) {
    auto& all = Updates();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [window](const Update& u) { return u.window == window; }),
              all.end());
}

bool Pending(const Update& u) { return !Empty(u.rect) || u.internal; }

// Adds a rectangle (client coordinates, already clipped) to the update.
void Add(HWND window, const RECT& rect, bool erase, bool internal) {
    std::lock_guard<std::mutex> guard(Lock());
    Update* u = Find(window);
    if (u == nullptr) {
        Updates().push_back(Update{window, RECT{}, false, false});
        u = &Updates().back();
    }
    if (!Empty(rect)) {
        if (Empty(u->rect)) {
            u->rect = rect;
        } else {
            u->rect.left = std::min(u->rect.left, rect.left);
            u->rect.top = std::min(u->rect.top, rect.top);
            u->rect.right = std::max(u->rect.right, rect.right);
            u->rect.bottom = std::max(u->rect.bottom, rect.bottom);
        }
    }
    u->erase = u->erase || erase;
    u->internal = u->internal || internal;
    if (!Pending(*u)) Drop(window);
}

// Takes the rectangle (or everything) out of the update.
void Remove(HWND window, const RECT* rect) {
    std::lock_guard<std::mutex> guard(Lock());
    Update* u = Find(window);
    if (u == nullptr) return;
    if (rect == nullptr) {
        Drop(window);
        return;
    }
    RECT& r = u->rect;
    const bool fullWidth = rect->left <= r.left && rect->right >= r.right;
    const bool fullHeight = rect->top <= r.top && rect->bottom >= r.bottom;
    if (fullWidth && fullHeight) {
        r = RECT{};
    } else if (fullWidth) {
        if (rect->top <= r.top && rect->bottom > r.top) r.top = rect->bottom;
        if (rect->bottom >= r.bottom && rect->top < r.bottom) r.bottom = rect->top;
    } else if (fullHeight) {
        if (rect->left <= r.left && rect->right > r.left) r.left = rect->right;
        if (rect->right >= r.right && rect->left < r.right) r.right = rect->left;
    }
    if (Empty(r)) {
        r = RECT{};
        u->internal = false;
    }
    if (!Pending(*u)) Drop(window);
}

bool Invalidate(HWND window, const RECT* rect, bool erase, bool internal) {
    RECT client{};
    if (!GetClientRect(window, &client)) return false;
    RECT r = client;
    if (rect != nullptr) {
        r.left = std::max(client.left, rect->left);
        r.top = std::max(client.top, rect->top);
        r.right = std::min(client.right, rect->right);
        r.bottom = std::min(client.bottom, rect->bottom);
        if (Empty(r)) r = RECT{};
    }
    Add(window, r, erase, internal);
    return true;
}

void PaintNow(HWND window, bool children) {
    bool pending = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        const Update* u = Find(window);
        pending = u != nullptr && Pending(*u);
    }
    if (pending) SendMessageW(window, WM_PAINT, 0, 0);
    if (!children) return;
    for (HWND child : pfwin::ChildrenOf(window))
        if (IsWindow(child)) PaintNow(child, true);
}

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
        Add(window, RECT{}, false, true);
    if ((flags & RDW_VALIDATE) != 0) Remove(window, rect);
    if ((flags & RDW_NOERASE) != 0) {
        std::lock_guard<std::mutex> guard(Lock());
        if (Update* u = Find(window)) u->erase = false;
    }
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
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
    Remove(window, rect);
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    if (!IsWindow(window)) return FALSE;
    std::lock_guard<std::mutex> guard(Lock());
    const Update* u = Find(window);
    if (rect != nullptr) *rect = u != nullptr ? u->rect : RECT{};
    return u != nullptr && !Empty(u->rect) ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Update taken{};
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (const Update* u = Find(window)) taken = *u;
        Drop(window);
    }
    *paint = PAINTSTRUCT{};
    paint->hdc = GetDC(window);
    paint->rcPaint = taken.rect;
    if (taken.erase)
        paint->fErase =
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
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

bool TakePaint(MSG* msg, HWND filter) {
    std::vector<HWND> candidates;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (const Update& u : Updates())
            if (Pending(u)) candidates.push_back(u.window);
    }
    const auto self = std::this_thread::get_id();
    for (HWND window : candidates) {
        if (!IsWindow(window)) {
            std::lock_guard<std::mutex> guard(Lock());
            Drop(window);  // died with its update
            continue;
        }
        if (ThreadOf(window) != self) continue;
        if (filter != nullptr && window != filter && !IsChild(filter, window)) continue;
        if (msg != nullptr) *msg = MSG{window, WM_PAINT, 0, 0, 0, POINT{0, 0}};
        return true;
    }
    return false;
}

}  // namespace pfwin
