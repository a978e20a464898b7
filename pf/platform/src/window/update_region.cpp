// The update rectangles of the windows (what WM_PAINT is still owed), kept
// in the order windows were first invalidated.  Data alone: it calls nothing
// of the window manager, so the window core (BeginPaint) and the paint calls
// above it both keep their rectangles here.
#include <algorithm>
#include <mutex>
#include <vector>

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

}  // namespace

namespace pfwin {

void AddUpdate(HWND window, const RECT& rect, bool erase, bool internal) {
    Add(window, rect, erase, internal);
}

void RemoveUpdate(HWND window, const RECT* rect) { Remove(window, rect); }

bool TakeUpdate(HWND window, RECT* rect) {
    std::lock_guard<std::mutex> guard(Lock());
    Update taken{};
    if (const Update* u = Find(window)) taken = *u;
    Drop(window);
    if (rect != nullptr) *rect = taken.rect;
    return taken.erase;
}

void DropUpdate(HWND window) {
    std::lock_guard<std::mutex> guard(Lock());
    Drop(window);
}

bool UpdatePending(HWND window) {
    std::lock_guard<std::mutex> guard(Lock());
    const Update* u = Find(window);
    return u != nullptr && Pending(*u);
}

bool UpdateRectOf(HWND window, RECT* rect) {
    std::lock_guard<std::mutex> guard(Lock());
    const Update* u = Find(window);
    if (rect != nullptr) *rect = u != nullptr ? u->rect : RECT{};
    return u != nullptr && !Empty(u->rect);
}

void ClearUpdateErase(HWND window) {
    std::lock_guard<std::mutex> guard(Lock());
    if (Update* u = Find(window)) u->erase = false;
}

std::vector<HWND> PendingUpdates() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<HWND> windows;
    for (const Update& u : Updates())
        if (Pending(u)) windows.push_back(u.window);
    return windows;
}

}  // namespace pfwin
