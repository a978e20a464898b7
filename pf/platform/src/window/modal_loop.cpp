// The driver's queue of steps and the modal loop that runs them: each modal
// window's loop takes the next step whenever the queue of messages is empty,
// and closes a window no step answers.  Below the dialogs and sheets that run
// it and above the message loop it turns, so the driver's actions, which open
// and answer those windows, stand above all of them.
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/automation.h"
#include "platform/window.h"
#include "ui_internal.h"

namespace {

struct StepQueue {
    std::mutex lock;
    std::deque<std::pair<std::string, pfui::Step>> steps;
    std::uint64_t stepsRun = 0;
};

StepQueue& D() {
    static StepQueue* queue = new StepQueue();
    return *queue;
}

void Idle() { PfRunUntilIdle(); }

}  // namespace

namespace pfwin {

std::uint64_t StepsRun() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().stepsRun;
}

}  // namespace pfwin

namespace pfui {

void Queue(const std::string& what, Step step) {
    std::lock_guard<std::mutex> guard(D().lock);
    D().steps.emplace_back(what, std::move(step));
}

std::size_t DropSteps() {
    std::lock_guard<std::mutex> guard(D().lock);
    const std::size_t dropped = D().steps.size();
    D().steps.clear();
    return dropped;
}

std::size_t PendingSteps() {
    std::lock_guard<std::mutex> guard(D().lock);
    return D().steps.size();
}

bool RunNextStep() {
    std::pair<std::string, Step> next;
    {
        std::lock_guard<std::mutex> guard(D().lock);
        if (D().steps.empty()) return false;
        next = std::move(D().steps.front());
        D().steps.pop_front();
        ++D().stepsRun;
    }
    Trace("step " + next.first);
    if (next.second) next.second();
    Idle();
    return true;
}

void RunModalLoop(HWND modal, const std::function<bool()>& done,
                  const std::function<void()>& closeAsCancel,
                  const std::function<void()>& closeAsDefault) {
    const std::string name = Name(modal);
    pfwin::PushModal(modal);
    Trace("modal begin " + name);
    int closings = 0;
    while (!done()) {
        Idle();
        if (done()) break;
        if (RunNextStep()) continue;
        // Nothing queued and nothing posted: no one will ever answer.
        if (GetMode() == Mode::Strict) {
            Fail("modal window " + name + " left open");
            if (closeAsCancel) closeAsCancel();
        } else if (closeAsDefault) {
            closeAsDefault();
        }
        Idle();
        if (!done() && ++closings >= 2) {
            Fail("modal window " + name + " refused to close");
            break;
        }
    }
    pfwin::PopModal(modal);
    Trace("modal end " + name);
}

}  // namespace pfui
