// Narrow module loading and the debugger output.
#include "platform/ansi_loader.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "machine/utf8.h"
#include "platform/nls.h"

namespace {

// Gives narrow-string callers module loading and debug output by converting text and handing it
// on. Module names go from the ANSI code page to UTF-16 and then to the wide loader calls. Debug
// text goes the other way, to UTF-8, and ends in one process-wide sink or, with none set, on
// stderr. The sink is shared state, read and replaced only under its mutex.
template <typename F>
FARPROC Export(F* function) {
    // The cast drops the signature, so a caller must cast back to the exact function type before
    // calling.
    return reinterpret_cast<FARPROC>(function);
}

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& Sink() {
    // Built on first use, so code running during another file's static initialisation can already
    // set or use it.
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Length -1 makes the count include the terminator: "a.dll" needs 6 units, so zero or less
    // means failure.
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

HMODULE LoadLibraryA(LPCSTR fileName) { return LoadLibraryExA(fileName, nullptr, 0); }

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // Null is a valid request here, for the program's own module, unlike in LoadLibraryExA.
    if (moduleName == nullptr) return GetModuleHandleW(nullptr);
    const int needed = MultiByteToWideChar(CP_ACP, 0, moduleName, -1, nullptr, 0);
    std::u16string wide(needed > 0 ? static_cast<size_t>(needed) : 0, u'\0');
    if (needed <= 0 || MultiByteToWideChar(CP_ACP, 0, moduleName, -1, wide.data(), needed) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return GetModuleHandleW(wide.c_str());
}

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> guard(SinkLock());
        // Copied so the call runs unlocked: a sink that itself writes debug output or replaces the
        // sink would otherwise deadlock. A replaced sink may therefore still get a late call.
        sink = Sink();
    }
    if (sink) {
        sink(text);
        return;
    }
    std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text == nullptr) return;
    std::u16string_view wide(text);
    std::string narrow;
    for (size_t i = 0; i < wide.size(); ++i)
        pf_utf8::AppendUtf8(narrow, pf_utf8::NextCodePoint(wide, wide.size(), i));
    OutputDebugStringA(narrow.c_str());
}

// An empty function brings back the stderr output.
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
        {"OutputDebugStringW", Export(&OutputDebugStringW)},
    };
}
