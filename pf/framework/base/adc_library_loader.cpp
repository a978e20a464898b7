/*
 * Forwards device queries to entry points of a separate library, which is loaded for each call and
 * released straight after it. The library path is given once through AdcSetLibraryPath. The thin
 * wrappers at the end go through CallEntry, which has the KERNEL32 functions looked up, copies
 * path and pointers out of the one shared state under its lock, and then calls the entry without
 * holding that lock. When the library or the entry cannot be found, the wrapper returns a fixed
 * fallback value.
 */
#include "framework/base/adc_library_loader.h"

#include <cstring>
#include <string>

#include "framework/base/critical_section.h"
#include "platform/ansi_loader.h"
#include "platform/library.h"

namespace Zqpf {

namespace {

using LoadLibraryExAFn = HMODULE (*)(LPCSTR fileName, HANDLE file, DWORD flags);
using FreeLibraryFn = BOOL (*)(HMODULE module);
using GetProcAddressFn = FARPROC (*)(HMODULE module, LPCSTR procName);

// The kept path and the resolved loader functions, one copy per process.
// They are written once; the lock keeps a second thread from seeing them
// half written.
struct AdcState {
    CCriticalSection2 lock;
    bool pathKept = false;
    char path[kAdcLibraryPathLimit + 1] = {};
    HMODULE kernel = nullptr;
    LoadLibraryExAFn loadLibrary = nullptr;
    FreeLibraryFn freeLibrary = nullptr;
    GetProcAddressFn getProcAddress = nullptr;
};

// Built on first use, which C++ makes thread-safe, so the order in which other statics are
// constructed does not matter.
AdcState& State() {
    static AdcState state;
    return state;
}

// One call's private copy of the shared state, so that the lock is not held while the library's
// code runs.
struct Loader {
    std::string path;
    LoadLibraryExAFn loadLibrary;
    FreeLibraryFn freeLibrary;
    GetProcAddressFn getProcAddress;
};

// Loads the library for one call, calls its entry and frees it again.
template <typename Result, typename... Args>
Result CallEntry(const char* entry, Result missing, Args... args) {
    // Runs before the guard below because it takes the same lock itself, and it fills the pointers
    // that are copied there.
    if (AdcResolveKernelFunctions() == 0) return missing;
    Loader loader{};
    {
        AdcState& state = State();
        CCriticalSectionLock guard(state.lock);
        loader = Loader{state.path, state.loadLibrary, state.freeLibrary, state.getProcAddress};
    }
    HMODULE module =
        loader.loadLibrary(loader.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return missing;
    Result result = missing;
    // The signature called is built from the argument types the wrapper passes, so a wrapper's
    // parameter types must match the entry's own. A missing entry leaves the fallback as the
    // result and still reaches the release below.
    if (FARPROC address = loader.getProcAddress(module, entry))
        result = reinterpret_cast<Result (*)(Args...)>(address)(args...);
    loader.freeLibrary(module);
    return result;
}

}  // namespace

int AdcSetLibraryPath(const char* path) {
    if (path == nullptr) return 0;
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
    // The first path wins: giving it again returns 1, giving a different one returns 0 until
    // ResetAdcLoader runs.
    if (state.pathKept) return std::strcmp(state.path, path) == 0 ? 1 : 0;
    // A longer path is refused rather than cut: a cut one names another file.
    const size_t length = strnlen(path, kAdcLibraryPathLimit + 1);
    // The scan stops one byte past the limit, enough to recognise a longer path. A path of exactly
    // the limit fits, with the array's last byte left for the terminator.
    if (length > kAdcLibraryPathLimit) return 0;
    std::memcpy(state.path, path, length);
    state.path[length] = '\0';
    state.pathKept = true;
    return 1;
}

int AdcResolveKernelFunctions() {
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
    // The module handle doubles as the "done" mark, so it is written last, after all three
    // functions are known.
    if (state.kernel != nullptr) return 1;
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (kernel == nullptr) return 0;
    state.loadLibrary =
        reinterpret_cast<LoadLibraryExAFn>(GetProcAddress(kernel, "LoadLibraryExA"));
    state.freeLibrary = reinterpret_cast<FreeLibraryFn>(GetProcAddress(kernel, "FreeLibrary"));
    state.getProcAddress =
        reinterpret_cast<GetProcAddressFn>(GetProcAddress(kernel, "GetProcAddress"));
    if (state.loadLibrary == nullptr || state.freeLibrary == nullptr ||
        state.getProcAddress == nullptr) {
        // A partial result is wiped, so a later call starts the lookup afresh.
        state.loadLibrary = nullptr;
        state.freeLibrary = nullptr;
        state.getProcAddress = nullptr;
        return 0;
    }
    state.kernel = kernel;
    return 1;
}

void ResetAdcLoader() {
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.pathKept = false;
    std::memset(state.path, 0, sizeof(state.path));
    state.kernel = nullptr;
    state.loadLibrary = nullptr;
    state.freeLibrary = nullptr;
    state.getProcAddress = nullptr;
}

ULONG_PTR AdcOpenDevice(const char* resourceLibrary, const char* deviceLibrary, ULONG_PTR value) {
    // A 0 returned by the entry itself looks the same as a library that could not be loaded.
    return CallEntry<ULONG_PTR>("ZQZADC_OpenDevice", 0, resourceLibrary, deviceLibrary, value);
}

DWORD AdcCloseDevice(ULONG_PTR device) {
    return CallEntry<DWORD>("ZQZADC_CloseDevice", kAdcUnavailable, device);
}

DWORD AdcSelectDevice(ULONG_PTR device, ULONG_PTR value, const char* portName,
                      const char* driverName, const char* sysObjectId) {
    return CallEntry<DWORD>("ZQZADC_SelectDevice", kAdcUnavailable, device, value, portName,
                            driverName, sysObjectId);
}

DWORD AdcSetAttribute(ULONG_PTR device, const char* name, const void* value) {
    return CallEntry<DWORD>("ZQZADC_SetAttribute", kAdcUnavailable, device, name, value);
}

DWORD AdcGetValueBoolean(ULONG_PTR device, const char* name, WORD index, void* result) {
    // On the fallback value nothing has been written through the result pointer, so callers check
    // the status before reading it.
    return CallEntry<DWORD>("ZQZADC_GetValueBoolean", kAdcUnavailable, device, name, index, result);
}

DWORD AdcGetValueInteger(ULONG_PTR device, const char* name, WORD index, void* result) {
    return CallEntry<DWORD>("ZQZADC_GetValueInteger", kAdcUnavailable, device, name, index, result);
}

DWORD AdcGetValueString(ULONG_PTR device, const char* name, WORD index, char* result) {
    return CallEntry<DWORD>("ZQZADC_GetValueString", kAdcUnavailable, device, name, index, result);
}

DWORD AdcGetNumberOfInputTrayInfo(ULONG_PTR device, WORD* count) {
    return CallEntry<DWORD>("ZQZADC_GetNumberOfInputTrayInfo", kAdcUnavailable, device, count);
}

DWORD AdcGetInputTrayInfo(ULONG_PTR device, WORD index, void* record) {
    return CallEntry<DWORD>("ZQZADC_GetInputTrayInfo", kAdcUnavailable, device, index, record);
}

DWORD AdcGetNumberOfInputTrayInfoEx(ULONG_PTR device, WORD* count) {
    return CallEntry<DWORD>("ZQZADC_GetNumberOfInputTrayInfoEx", kAdcUnavailable, device, count);
}

DWORD AdcGetInputTrayInfoEx(ULONG_PTR device, WORD index, void* record) {
    return CallEntry<DWORD>("ZQZADC_GetInputTrayInfoEx", kAdcUnavailable, device, index, record);
}

}  // namespace Zqpf
