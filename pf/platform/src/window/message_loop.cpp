// The message loop: posted messages first, then the messages the queue makes
// (paints, then timers), and the run until nothing is left.  It stands above
// the window core, the paint calls and the timers that it draws from.
#include "platform/automation.h"
#include "platform/paint.h"
#include "platform/window.h"

#include "ui_internal.h"

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    if (pfwin::TakePosted(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0))
        return TRUE;
    // Then the messages the queue makes: paints, then timers.
    auto wants = [&](UINT message) {
        return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
    };
    if (wants(WM_PAINT) && pfwin::TakePaint(msg, window)) return TRUE;
    if (wants(WM_TIMER) && pfwin::TakeTimer(msg, window, (remove & PM_REMOVE) != 0)) return TRUE;
    return FALSE;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!PeekMessageW(msg, window, filterMin, filterMax, PM_REMOVE)) return -1;
    return msg->message == 0x0012 ? FALSE : TRUE;
}

int PfRunUntilIdle() {
    int count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (++count > 100000) {
            pfui::Fail("message storm: more than 100000 messages without a driver step");
            return count;
        }
        // Thread messages have no window to go to, but timers may have a procedure.
        if (msg.hwnd == nullptr && !(msg.message == WM_TIMER && msg.lParam != 0)) continue;
        DispatchMessageW(&msg);
    }
    return count;
}
