#include "framework/base/system/adc_library_loader.h"

#include <cstring>
#include <map>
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
    // The library module each open device holds, from its open to its close.
    // The handle the open answers belongs to the loaded library; freeing the
    // library between calls would leave later calls with a handle into code
    // and data that are gone.
    std::map<ULONG_PTR, HMODULE> held;
};

AdcState& State() {
    static AdcState state;
    return state;
}

struct Loader {
    std::string path;
    LoadLibraryExAFn loadLibrary;
    FreeLibraryFn freeLibrary;
    GetProcAddressFn getProcAddress;
};

bool CurrentLoader(Loader& loader) {
    if (AdcResolveKernelFunctions() == 0) return false;
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
    loader = Loader{state.path, state.loadLibrary, state.freeLibrary, state.getProcAddress};
    return true;
}

// Loads the library for one call, calls its entry and frees it again.  The
// module itself stays loaded while an open device holds it.
template <typename Result, typename... Args>
Result CallEntry(const char* entry, Result missing, Args... args) {
    Loader loader{};
    if (!CurrentLoader(loader)) return missing;
    HMODULE module =
        loader.loadLibrary(loader.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return missing;
    Result result = missing;
    if (FARPROC address = loader.getProcAddress(module, entry))
        result = reinterpret_cast<Result (*)(Args...)>(address)(args...);
    loader.freeLibrary(module);
    return result;
}

// Lets go of the reference an opened device held.
void ReleaseLibrary(ULONG_PTR device) {
    HMODULE module = nullptr;
    FreeLibraryFn freeLibrary = nullptr;
    {
        AdcState& state = State();
        CCriticalSectionLock guard(state.lock);
        auto it = state.held.find(device);
        if (it == state.held.end()) return;
        module = it->second;
        freeLibrary = state.freeLibrary;
        state.held.erase(it);
    }
    if (freeLibrary != nullptr) freeLibrary(module);
}

}  // namespace

int AdcSetLibraryPath(const char* path) {
    if (path == nullptr) return 0;
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.pathKept) return std::strcmp(state.path, path) == 0 ? 1 : 0;
    // A longer path is refused rather than cut: a cut one names another file.
    const size_t length = strnlen(path, kAdcLibraryPathLimit + 1);
    if (length > kAdcLibraryPathLimit) return 0;
    std::memcpy(state.path, path, length);
    state.path[length] = '\0';
    state.pathKept = true;
    return 1;
}

int AdcResolveKernelFunctions() {
    AdcState& state = State();
    CCriticalSectionLock guard(state.lock);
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
    if (state.freeLibrary != nullptr)
        for (const auto& [device, module] : state.held) state.freeLibrary(module);
    state.held.clear();
    state.pathKept = false;
    std::memset(state.path, 0, sizeof(state.path));
    state.kernel = nullptr;
    state.loadLibrary = nullptr;
    state.freeLibrary = nullptr;
    state.getProcAddress = nullptr;
}

ULONG_PTR AdcOpenDevice(const char* resourceLibrary, const char* deviceLibrary, ULONG_PTR value) {
    Loader loader{};
    if (!CurrentLoader(loader)) return 0;
    HMODULE module =
        loader.loadLibrary(loader.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return 0;
    ULONG_PTR device = 0;
    if (FARPROC address = loader.getProcAddress(module, "ZQZADC_OpenDevice"))
        device = reinterpret_cast<ULONG_PTR (*)(const char*, const char*, ULONG_PTR)>(address)(
            resourceLibrary, deviceLibrary, value);
    // The device's handle lives in the library: the reference of this load
    // is kept until the device is closed.
    if (device != 0) {
        AdcState& state = State();
        CCriticalSectionLock guard(state.lock);
        // A handle the library gave twice already holds it.
        if (state.held.emplace(device, module).second) return device;
    }
    loader.freeLibrary(module);
    return device;
}

DWORD AdcCloseDevice(ULONG_PTR device) {
    const DWORD result = CallEntry<DWORD>("ZQZADC_CloseDevice", kAdcUnavailable, device);
    ReleaseLibrary(device);
    return result;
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
