// Narrow module loading and the debugger output.
#include "platform/ansi_loader.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/nls.h"

namespace {

// Erases the signature so that differently typed functions fit one table; a caller must cast back
// to the exact type before calling.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

// Read or assign the returned reference only while holding SinkLock().
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Length -1 makes the count include the terminator: "a.dll" needs 6 units, and an empty name
    // still needs 1, so 0 can only mean failure.
    const int needed = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    if (needed <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, wide.data(), needed) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(wide.c_str(), file, flags);
}

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    std::function<void(const std::string&)> sink;
    {
        // Copies the sink under the lock and calls it after release, so a sink may itself call
        // OutputDebugStringA or PfSetDebugOutputSink without deadlock. A sink just replaced can
        // therefore still receive a text already under way.
        std::lock_guard<std::mutex> guard(SinkLock());
        sink = Sink();
    }
    if (sink) {
        sink(text);
        return;
    }
    std::fputs(text, stderr);
}

// An empty function sends later output back to stderr.
void PfSetDebugOutputSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(SinkLock());
    Sink() = std::move(sink);
}

PfBuiltinExports PfKernel32AnsiLoaderExports() {
    return {
        {"LoadLibraryExA", Export(&LoadLibraryExA)},
        {"FreeLibrary", Export(&FreeLibrary)},
        {"GetProcAddress", Export(&GetProcAddress)},
        {"OutputDebugStringA", Export(&OutputDebugStringA)},
    };
}
