/*
 * Keeps a process-wide table of windows that records just a parent and an instance for each
 * handle. Functions take the table's lock for their whole run, so a check and the change that
 * follows it are one step. Apart from IsWindow, they report an unknown handle through
 * SetLastError.
 */
#include "platform/window.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct WindowRecord {
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
};

struct WindowTable {
    std::mutex lock;
    std::map<HWND, WindowRecord> windows;
    // Handles count up and are never given twice, so a stale handle never
    // names a newer window by accident.
    std::uintptr_t next = 0x10010;
};

WindowTable& Table() {
    // Built on first use, so it is ready even for calls made during static initialization.
    static WindowTable table;
    return table;
}

}  // namespace

HWND PfCreateWindow(HWND parent, HINSTANCE instance) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // A null parent makes a top-level window; any other must still exist.
    if (parent != nullptr && table.windows.count(parent) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND window = reinterpret_cast<HWND>(table.next);
    // The first handles are 0x10010, 0x10014 and 0x10018.
    table.next += 4;
    table.windows[window] = WindowRecord{parent, instance};
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (window == nullptr || table.windows.count(window) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Grows while it is walked, so children, then grandchildren, are found. It is indexed because
    // push_back can invalidate iterators, and erasing waits until the search of the map is over.
    std::vector<HWND> doomed{window};
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const auto& [handle, record] : table.windows)
            if (record.parent == doomed[i]) doomed.push_back(handle);
    for (HWND handle : doomed) table.windows.erase(handle);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return window != nullptr && table.windows.count(window) != 0 ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.windows.find(window);
    if (it == table.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return it->second.parent;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.windows.find(window);
    if (it == table.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GWLP_HINSTANCE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return reinterpret_cast<LONG_PTR>(it->second.instance);
}
