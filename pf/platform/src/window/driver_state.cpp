// The automation driver's state that every part of the window manager
// reports to: the mode, the failures, the trace ring, the driver's clock, the
// modal stack and the Shift key.  It calls nothing of the window manager, so
// the window core, the dialogs, menus, sheets and timers all stand above it,
// and the driver's actions above them.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/automation.h"
#include "ui_internal.h"

namespace {

constexpr size_t kTraceCapacity = 20000;

struct DriverState {
    std::mutex lock;
    pfui::Mode mode = pfui::Mode::Strict;
    std::function<void(const std::string&)> failureHandler;
    std::vector<std::string> failures;
    std::vector<HWND> modalStack;
    std::uint64_t modalsOpened = 0;
    // The trace ring: `first` is the number of the oldest line kept.
    std::deque<std::string> trace;
    pfui::Mark first = 0;
    DWORD clock = 0;
    bool shift = false;
};

DriverState& D() {
    static DriverState* state = new DriverState();
    return *state;
}

}  // namespace

namespace pfwin {

bool ShiftDown() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().shift;
}

void SetShiftDown(bool down) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().shift = down;
}

void PushModal(HWND window) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().modalStack.push_back(window);
    ++D().modalsOpened;
}

std::uint64_t ModalsOpened() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().modalsOpened;
}

void PopModal(HWND window) {
    std::lock_guard<std::mutex> guard(D().lock);
    auto& stack = D().modalStack;
    auto it = std::find(stack.rbegin(), stack.rend(), window);
    if (it != stack.rend()) stack.erase(std::next(it).base());
}

std::vector<HWND> ModalStack() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().modalStack;
}

void AdvanceClock(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().clock += milliseconds;
}

void ResetDriverState() {
    std::lock_guard<std::mutex> guard(D().lock);
    D().failures.clear();
    D().first += D().trace.size();
    D().trace.clear();
    D().mode = pfui::Mode::Strict;
    D().shift = false;
}

}  // namespace pfwin

namespace pfui {

void SetMode(Mode mode) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().mode = mode;
}

Mode GetMode() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().mode;
}

void SetFailureHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().failureHandler = std::move(handler);
}

std::vector<std::string> TakeFailures() {
    std::lock_guard<std::mutex> guard(D().lock);
    std::vector<std::string> out;
    out.swap(D().failures);
    return out;
}

void Fail(const std::string& message) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> guard(D().lock);
        if (D().failures.size() < 1000) D().failures.push_back(message);
        handler = D().failureHandler;
    }
    Trace("FAIL " + message);
    if (handler) handler(message);
}

DWORD Now() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().clock;
}

Mark TraceMark() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().first + D().trace.size();
}

std::vector<std::string> TraceSince(Mark mark, const std::string& filter) {
    std::lock_guard<std::mutex> guard(D().lock);
    std::vector<std::string> out;
    const Mark start = std::max(mark, D().first);
    for (Mark i = start; i < D().first + D().trace.size(); ++i) {
        const std::string& line = D().trace[static_cast<size_t>(i - D().first)];
        if (filter.empty() || line.find(filter) != std::string::npos) out.push_back(line);
    }
    return out;
}

void Trace(const std::string& line) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().trace.push_back(line);
    while (D().trace.size() > kTraceCapacity) {
        D().trace.pop_front();
        ++D().first;
    }
}

}  // namespace pfui
