/*
 * Answers HtmlHelpW without starting a viewer: a display command is traced, queued as a request
 * and shown to an observer, and a hidden popup window serves as the viewer's handle. The queue,
 * the window and the observer share one record behind one mutex. That mutex is not recursive, so
 * the observer and the calls that create, retitle or destroy the window run after it is released.
 * PfTakeHelpRequests empties the queue.
 */
#include "platform/htmlhelp.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/automation.h"
#include "platform/library.h"
#include "ui_internal.h"

namespace {

struct Help {
    std::mutex lock;
    std::deque<PfHelpRequest> requests;
    HWND window = nullptr;
    std::function<void(const PfHelpRequest&)> observer;
};

// The record is never freed, so it stays usable while other static objects are being destroyed at
// exit.
Help& Hh() {
    static Help* help = new Help();
    return *help;
}

LRESULT HelpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterHelpClass() {
    static std::once_flag once;
    // Registration happens once per process, however many threads ask for help.
    std::call_once(once, [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = HelpWindowProc;
        cls.lpszClassName = u"HH Parent";
        RegisterClassExW(&cls);
    });
}

}  // namespace

HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
    if (command == HH_GET_WIN_HANDLE) {
        std::lock_guard<std::mutex> guard(Hh().lock);
        // The stored handle may be stale if the window was destroyed by other means, so it is
        // tested before it is handed out.
        return IsWindow(Hh().window) ? Hh().window : nullptr;
    }
    if (command == HH_CLOSE_ALL) {
        HWND window = nullptr;
        {
            std::lock_guard<std::mutex> guard(Hh().lock);
            // The handle is taken and cleared under the lock, then destroyed outside it, because
            // DestroyWindow runs window procedures that could call back into this function.
            window = Hh().window;
            Hh().window = nullptr;
        }
        pfui::Trace("help close all");
        if (IsWindow(window)) DestroyWindow(window);
        return nullptr;
    }
    if (command != HH_DISPLAY_TOPIC && command != HH_DISPLAY_TOC && command != HH_DISPLAY_INDEX &&
        command != HH_DISPLAY_SEARCH && command != HH_HELP_CONTEXT)
        return nullptr;
    // A display command without a file name leaves no trace line and no request.
    if (file == nullptr || file[0] == 0) return nullptr;
    PfHelpRequest request;
    request.caller = caller;
    request.file = file;
    request.command = command;
    // The data is kept as a number only for a context id; for the other commands it is dropped.
    request.number = command == HH_HELP_CONTEXT ? data : 0;
    pfui::Trace("help " + pfwin::Utf8(request.file) + " command=" + std::to_string(command) +
                (command == HH_HELP_CONTEXT ? " context=" + std::to_string(data) : std::string()));
    HWND window = nullptr;
    std::function<void(const PfHelpRequest&)> observer;
    {
        std::lock_guard<std::mutex> guard(Hh().lock);
        // Queued before the observer runs, so an observer that takes the requests finds this one
        // among them. Beyond 1000 the oldest are lost.
        Hh().requests.push_back(request);
        while (Hh().requests.size() > 1000) Hh().requests.pop_front();
        window = Hh().window;
        observer = Hh().observer;
    }
    if (observer) observer(request);
    // Nothing is started: a pseudo window stands for the viewer.
    RegisterHelpClass();
    // Tested only now, since the observer may have closed the window after the handle was copied.
    if (!IsWindow(window)) {
        window = CreateWindowExW(0, u"HH Parent", file, WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
        std::lock_guard<std::mutex> guard(Hh().lock);
        Hh().window = window;
    } else {
        SetWindowTextW(window, file);
    }
    return window;
}

std::vector<PfHelpRequest> PfTakeHelpRequests() {
    std::lock_guard<std::mutex> guard(Hh().lock);
    std::vector<PfHelpRequest> out(Hh().requests.begin(), Hh().requests.end());
    Hh().requests.clear();
    return out;
}

void PfSetHelpObserver(std::function<void(const PfHelpRequest&)> observer) {
    std::lock_guard<std::mutex> guard(Hh().lock);
    Hh().observer = std::move(observer);
}

void PfRegisterHtmlHelpModule() {
    PfRegisterBuiltinModule(u"hhctrl.ocx", {{"HtmlHelpW", reinterpret_cast<FARPROC>(&HtmlHelpW)}});
}
