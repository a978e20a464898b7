// Capture, cursor and leave tracking (platform/capture.h).
#include "platform/capture.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system.h"

// Keeps one process-wide record of the capturing window, the current cursor, the window under the
// pointer and the windows waiting for a leave message. TrackMouseEvent arms a window, and
// PfPointerOver, told which window the pointer is over, disarms and notifies those it has left.
// One mutex guards all of this, and messages go out only after it is released.
struct HICON__;

namespace {

struct InputState {
    std::mutex lock;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    HWND over = nullptr;
    std::vector<HWND> tracking;  // armed for one WM_MOUSELEAVE
};

InputState& I() {
    // Allocated once and never deleted, so calls made during static destruction still find a live
    // mutex.
    static InputState* state = new InputState();
    return *state;
}

// Built-in cursors: distinct addresses, never freed.
struct CursorSlot {
    unsigned id;
};

}  // namespace

HWND SetCapture(HWND window) {
    // Null is accepted and clears the capture; a dead handle leaves the current capture unchanged.
    if (window != nullptr && !IsWindow(window)) return nullptr;
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(I().lock);
        previous = I().capture;
        if (previous != nullptr && !IsWindow(previous)) previous = nullptr;
        I().capture = window;
    }
    // Sent outside the lock because a handler may call back into these functions and the mutex is
    // not recursive. Capturing the same window again sends nothing.
    if (previous != nullptr && previous != window)
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(I().lock);
        previous = I().capture;
        I().capture = nullptr;
    }
    if (previous != nullptr && IsWindow(previous)) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    HWND capture = nullptr;
    {
        std::lock_guard<std::mutex> guard(I().lock);
        capture = I().capture;
    }
    // A destroyed window is reported as null, though its handle stays stored until the next set or
    // release.
    return capture != nullptr && IsWindow(capture) ? capture : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    // Only integer ids from 1 to 0xFFFF passed in the pointer are accepted, so name is never
    // dereferenced as a string.
    if (instance != nullptr || id == 0 || id > 0xFFFF) return nullptr;
    static const unsigned kKnown[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                      32644, 32645, 32646, 32648, 32649, 32650, 32651};
    static std::map<unsigned, std::unique_ptr<CursorSlot>>* slots =
        new std::map<unsigned, std::unique_ptr<CursorSlot>>();
    std::lock_guard<std::mutex> guard(I().lock);
    for (unsigned known : kKnown) {
        if (known != id) continue;
        auto& slot = (*slots)[known];
        // Created on first request; later loads of the same id return the same handle, so handles
        // can be compared.
        if (!slot) slot = std::make_unique<CursorSlot>(CursorSlot{known});
        return reinterpret_cast<HCURSOR>(slot.get());
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> guard(I().lock);
    HCURSOR previous = I().cursor;
    I().cursor = cursor;
    return previous;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> guard(I().lock);
    return I().cursor;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) ||
        !IsWindow(track->hwndTrack)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((track->dwFlags & TME_LEAVE) == 0) return TRUE;
    bool leaveNow = false;
    {
        std::lock_guard<std::mutex> guard(I().lock);
        auto& list = I().tracking;
        // Removing first keeps at most one entry per window when it arms again, and also does the
        // work of TME_CANCEL.
        std::erase(list, track->hwndTrack);
        if ((track->dwFlags & TME_CANCEL) != 0) return TRUE;
        // If the pointer is over A and B asks for tracking, B gets its leave message at once and
        // is not armed.
        leaveNow = I().over != track->hwndTrack;
        if (!leaveNow) list.push_back(track->hwndTrack);
    }
    if (leaveNow) PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* track) { return TrackMouseEvent(track); }

void PfPointerOver(HWND window) {
    std::vector<HWND> left;
    {
        std::lock_guard<std::mutex> guard(I().lock);
        I().over = window;
        auto& list = I().tracking;
        for (auto it = list.begin(); it != list.end();) {
            // With A and B armed and the pointer now over B, A moves to left and B stays armed. A
            // null window disarms all.
            if (*it != window) {
                left.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HWND w : left)
        if (IsWindow(w)) PostMessageW(w, WM_MOUSELEAVE, 0, 0);
}
