// Timers on the automation driver's clock (platform/paint.h).
#include <mutex>
#include <vector>

#include "platform/automation.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "ui_internal.h"

namespace {

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    DWORD started = 0;  // when it was set or last fired
    TIMERPROC proc = nullptr;
    std::thread::id thread;
};

// Callers never hold this lock while they call the window manager.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<Timer>& Timers() {
    static std::vector<Timer>* timers = new std::vector<Timer>();
    return *timers;
}

// Ids of timers without a window; counted down from the top so they do not
// meet the small ids callers choose for their windows.
UINT_PTR& NextThreadId() {
    static UINT_PTR next = 0x7FFF;
    return next;
}

}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (window != nullptr && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const UINT interval = elapse < USER_TIMER_MINIMUM   ? USER_TIMER_MINIMUM
                          : elapse > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                        : elapse;
    const std::thread::id thread =
        window != nullptr ? pfwin::ThreadOf(window) : std::this_thread::get_id();
    const DWORD now = pfui::Now();
    std::lock_guard<std::mutex> guard(Lock());
    if (window == nullptr) {
        // A new id each time, unless the caller names one of its own timers.
        bool known = false;
        for (const Timer& t : Timers()) known = known || (t.window == nullptr && t.id == id);
        if (id == 0 || !known) {
            do {
                id = NextThreadId()--;
                if (NextThreadId() == 0) NextThreadId() = 0x7FFF;
                known = false;
                for (const Timer& t : Timers())
                    known = known || (t.window == nullptr && t.id == id);
            } while (known);
        }
    }
    for (Timer& t : Timers()) {
        if (t.window == window && t.id == id) {
            t.interval = interval;
            t.started = now;
            t.proc = proc;
            return window != nullptr ? 1 : id;
        }
    }
    Timers().push_back(Timer{window, id, interval, now, proc, thread});
    return window != nullptr ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> guard(Lock());
    auto& all = Timers();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->window == window && it->id == id) {
            all.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

namespace pfwin {

bool TakeTimer(MSG* msg, HWND filter, bool remove) {
    const DWORD now = pfui::Now();
    const auto self = std::this_thread::get_id();
    std::vector<Timer> due;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (const Timer& t : Timers())
            if (t.thread == self && now - t.started >= t.interval) due.push_back(t);
    }
    for (const Timer& t : due) {
        if (t.window != nullptr && !IsWindow(t.window)) {
            KillTimer(t.window, t.id);  // died with its window
            continue;
        }
        if (filter != nullptr && t.window != filter && !IsChild(filter, t.window)) continue;
        if (msg != nullptr)
            *msg =
                MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, POINT{0, 0}};
        if (remove) {
            std::lock_guard<std::mutex> guard(Lock());
            for (Timer& live : Timers())
                if (live.window == t.window && live.id == t.id) live.started = now;
        }
        return true;
    }
    return false;
}

}  // namespace pfwin
