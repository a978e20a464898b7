/*
 * Turns a registry entry into a loaded library and forwards calls to function pointers looked up
 * in it. DocMonInitializeEx checks the platform, reads the paths, loads the library for the first
 * connection and counts it; DocMonUninitialize lowers the count and unloads at zero. The calls in
 * between share one DocMonState under its lock and notice an unloaded library by its null
 * pointers. DocMonSetData also picks the record layout, rebuilding the record when the library has
 * only the older call. CDocMonLibraryClient offers these functions as an IDocMonClient.
 */
#include "framework/jobcontrol/doc_mon_client.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/base/byte_order.h"
#include "framework/base/critical_section.h"
#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

constexpr char kDocMonKey[] = "SOFTWARE\\Tallis\\Hollen\\Client\\DocMon";
constexpr size_t kCheckPathSize = 260;
constexpr size_t kLibraryPathSize = 128;
// Compared with the word at offset 8 of the job part; the older layout stores 2 for this value and
// 0 for others.
constexpr DWORD kRecordKindMonitored = 3;
constexpr DWORD kEntryTypeFaxWithLines = 6;

using CreateIdFn = int (*)(ULONG_PTR handle, char* buffer);
using UninitializeFn = DWORD (*)(ULONG_PTR handle);
using InitializeFn = ULONG_PTR (*)(int parameter);
using ExecFn = int (*)(ULONG_PTR handle);
using SetDataFn = int (*)(ULONG_PTR handle, const void* record);

// The library's entry points in the order they are resolved; the first
// fourteen must all be there, the last three may be missing.
enum Entry {
    kSetGroupStyle,
    kCreateJobId,
    kSetJobId,
    kUninitialize,
    kInitialize,
    kSetDestinationCount,
    kSetPortName,
    kSetFriendlyName,
    kSetParamStyle,
    kCreateClientId,
    kExec,
    kExecPreferences,
    kSetJobDestinations,
    kSetData,
    kExecWithStatus,
    kExecPreferencesWithStatus,
    kSetDataEx,
    kEntryCount
};
// kSetData is 13, so this is 14: indexes 0 to 13 are required, 14 to 16 optional. A new entry must
// be placed on the proper side of that border.
constexpr int kRequiredEntries = kSetData + 1;

// Indexed by Entry, so both lists must keep the same order. A swapped name would put one
// function's address in another's slot, and it would then be called with the wrong signature.
constexpr const char* kEntryNames[kEntryCount] = {
    "VdmSetGroupStyle",
    "VdmCreateJobId",
    "VdmSetJobId",
    "VdmUnInitializeDocMon",
    "VdmInitializeDocMon",
    "VdmSetDestinationCount",
    "VdmSetPortName",
    "VdmSetFriendlyName",
    "VdmSetParamStyle",
    "VdmCreateClientId",
    "VdmExecDocMon",
    "VdmExecDocMonPreferences",
    "VdmSetJobDestinations",
    "VdmSetVdmData",
    "VdmExecDocMonWithStatus",
    "VdmExecDocMonPreferencesWithStatus",
    "VdmSetVdmDataEx",
};

// The one copy of the bridge's state in the module.  The property sheets and
// the document events reach it from their own threads, so every use holds
// the lock, calls into the library included: a connection that is being
// ended must not free the library under a call of another thread.
struct DocMonState {
    CCriticalSection2 lock;
    char libraryPath[kLibraryPathSize] = {};
    char checkPath[kCheckPathSize] = {};
    HMODULE module = nullptr;
    // Goes up with each connection made and down with each one ended; the library is loaded at the
    // step from 0 and freed at the step back to 0.
    int loadCount = 0;
    // All null while no library is loaded, which the calls below use as their test.
    FARPROC entries[kEntryCount] = {};
    bool hasSetDataEx = false;
};

DocMonState& State() {
    // A function-local static is built on first use, and the language makes that safe when two
    // threads arrive together.
    static DocMonState state;
    return state;
}

// Nothing checks Fn against the entry, so the caller must name the matching signature. An
// unresolved entry comes back as a null pointer.
template <typename Fn>
Fn EntryOf(const DocMonState& state, Entry entry) {
    return reinterpret_cast<Fn>(state.entries[entry]);
}

// Registry values are outside input: each must fit its buffer with its
// terminator.
bool GetLibraryPath(DocMonState& state) {
    HKEY key = nullptr;
    // KEY_WOW64_32KEY selects the 32-bit registry view, so 32-bit and 64-bit processes read the
    // same key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDocMonKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    bool found = false;
    char check[kCheckPathSize] = {};
    LONG checkSize = static_cast<LONG>(sizeof(check));
    // The null name asks for the key's default value. The search for a terminator covers only the
    // bytes the query reported, because the zero-filled rest of the buffer would otherwise hide an
    // unterminated value.
    if (RegQueryValueA(key, nullptr, check, &checkSize) == ERROR_SUCCESS && checkSize > 0 &&
        std::memchr(check, '\0', static_cast<size_t>(checkSize)) != nullptr) {
        OFSTRUCT file{};
        // OF_EXIST opens the file and closes it again, so there is no handle to release here.
        if (OpenFile(check, &file, OF_EXIST) != HFILE_ERROR) {
            char library[kLibraryPathSize] = {};
            DWORD librarySize = static_cast<DWORD>(sizeof(library));
            if (RegQueryValueExA(key, "VdmApi", nullptr, nullptr, reinterpret_cast<BYTE*>(library),
                                 &librarySize) == ERROR_SUCCESS &&
                librarySize > 0 && std::memchr(library, '\0', librarySize) != nullptr) {
                // Both paths are stored only after every check has passed; a failed lookup leaves
                // the earlier ones in place.
                std::memcpy(state.checkPath, check, sizeof(check));
                std::memcpy(state.libraryPath, library, sizeof(library));
                found = true;
            }
        }
    }
    RegCloseKey(key);
    return found;
}

// The caller must hold the lock. Clearing the pointers together with the module keeps later calls
// from jumping into unmapped code. loadCount is left to the caller.
void FreeLibraryLocked(DocMonState& state) {
    if (state.module != nullptr) FreeLibrary(state.module);
    state.module = nullptr;
    for (FARPROC& entry : state.entries) entry = nullptr;
    state.hasSetDataEx = false;
}

bool LoadLibraryLocked(DocMonState& state, int* error) {
    HMODULE module = LoadLibraryA(state.libraryPath);
    if (module == nullptr) {
        if (error != nullptr) *error = 0;
        return false;
    }
    // Stored before the entries are resolved, so that FreeLibraryLocked can undo a partial load.
    state.module = module;
    for (int i = 0; i < kRequiredEntries; ++i) {
        state.entries[i] = GetProcAddress(module, kEntryNames[i]);
        if (state.entries[i] == nullptr) {
            FreeLibraryLocked(state);
            if (error != nullptr) *error = kDocMonMissingEntryPoint;
            return false;
        }
    }
    // A null result is accepted here; only kSetDataEx has an effect, through hasSetDataEx.
    for (int i = kRequiredEntries; i < kEntryCount; ++i)
        state.entries[i] = GetProcAddress(module, kEntryNames[i]);
    state.hasSetDataEx = state.entries[kSetDataEx] != nullptr;
    if (error != nullptr) *error = 0;
    return true;
}

// The count of entries that the record claims, when the record holds them.
bool RecordEntryCount(const BYTE* record, size_t recordSize, size_t* count) {
    if (record == nullptr || recordSize < kDocMonJobPartSize) return false;
    const size_t claimed = ReadLe32(record + 4);
    // Dividing the remaining bytes avoids the overflow that multiplying a large claimed count
    // could cause. With 1420 bytes, (1420 - 608) / 812 is 1, so a count of 1 passes and 2 is
    // refused.
    if (claimed > (recordSize - kDocMonJobPartSize) / kDocMonEntrySize) return false;
    *count = claimed;
    return true;
}

void CopyField(BYTE* to, const BYTE* from, size_t size) { std::memcpy(to, from, size); }

// The record in the older layout, for libraries without "VdmSetVdmDataEx".
int SetDataOldLayout(SetDataFn setData, ULONG_PTR handle, const BYTE* record, size_t count) {
    // One entry needs 536 + 660 = 1196 bytes. RecordEntryCount has already bounded the count by
    // the real record size, so this sum stays below that size.
    const size_t size = kDocMonOldJobPartSize + kDocMonOldEntrySize * count;
    // The trailing parentheses zero the block, so bytes that no copy reaches do not carry stray
    // memory to the library.
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]());
    if (block == nullptr) return 0;
    BYTE* out = block.get();
    WriteLe32(out, static_cast<DWORD>(count));
    WriteLe32(out + 4, ReadLe32(record + 8) == kRecordKindMonitored ? 2 : 0);
    CopyField(out + 8, record + 12, 4);
    CopyField(out + 12, record + 16, 260);
    CopyField(out + 272, record + 276, 256);
    BYTE* firstEntry = out + kDocMonOldJobPartSize;
    // The older job part ends with the address of its first entry, which points into this same
    // block. The address is therefore valid only until this function returns.
    std::memcpy(out + 528, &firstEntry, sizeof(firstEntry));
    for (size_t i = 0; i < count; ++i) {
        const BYTE* from = record + kDocMonJobPartSize + kDocMonEntrySize * i;
        BYTE* to = firstEntry + kDocMonOldEntrySize * i;
        // Offsets 8 to 659 match in both entry layouts; the newer entry's bytes from 660 on have
        // no place here and are dropped.
        WriteLe32(to, static_cast<DWORD>(kDocMonOldEntrySize));
        WriteLe32(to + 4, ReadLe32(from + 4) == kEntryTypeFaxWithLines ? 1 : 0);
        CopyField(to + 8, from + 8, 4);
        CopyField(to + 12, from + 12, 260);
        CopyField(to + 272, from + 272, 64);
        CopyField(to + 336, from + 336, 260);
        CopyField(to + 596, from + 596, 32);
        CopyField(to + 628, from + 628, 32);
    }
    return setData(handle, out);
}

}  // namespace

ULONG_PTR DocMonInitialize(int parameter) { return DocMonInitializeEx(parameter, nullptr); }

ULONG_PTR DocMonInitializeEx(int parameter, int* error) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version)) return 0;
    if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS &&
        version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    // Runs for every connection, also when the library is already loaded, so a removed key or
    // check file stops new connections while existing ones go on.
    if (!GetLibraryPath(state)) return 0;
    // The count test comes first: with a connection open, the library is not loaded again and
    // `error` is not touched.
    if (state.loadCount == 0 && !LoadLibraryLocked(state, error)) return 0;
    ++state.loadCount;
    const ULONG_PTR handle = EntryOf<InitializeFn>(state, kInitialize)(parameter);
    if (handle != 0) return handle;
    // Takes back the hold of the failed connection. A first attempt goes 0, 1, 0 and unloads; with
    // one other connection it goes 1, 2, 1 and the library stays.
    if (--state.loadCount == 0) FreeLibraryLocked(state);
    return 0;
}

DWORD DocMonUninitialize(ULONG_PTR handle) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    const auto uninitialize = EntryOf<UninitializeFn>(state, kUninitialize);
    if (handle == 0 || uninitialize == nullptr) return 0;
    const DWORD result = uninitialize(handle);
    // The hold is released whatever the library answered, so call this once per handle: a second
    // call would drop another connection's hold.
    if (state.loadCount > 0 && --state.loadCount == 0) FreeLibraryLocked(state);
    return result;
}

int DocMonCreateJobId(ULONG_PTR handle, char* buffer) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    const auto create = EntryOf<CreateIdFn>(state, kCreateJobId);
    if (create == nullptr || buffer == nullptr) return 0;
    return create(handle, buffer);
}

int DocMonCreateClientId(ULONG_PTR handle, char* buffer) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    const auto create = EntryOf<CreateIdFn>(state, kCreateClientId);
    if (create == nullptr || buffer == nullptr) return 0;
    return create(handle, buffer);
}

int DocMonSetData(ULONG_PTR handle, const BYTE* record, size_t recordSize) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    size_t count = 0;
    if (!RecordEntryCount(record, recordSize, &count)) return 0;
    // The newer call takes the caller's record as it stands, without a copy.
    if (state.hasSetDataEx) {
        const auto setDataEx = EntryOf<SetDataFn>(state, kSetDataEx);
        return setDataEx != nullptr ? setDataEx(handle, record) : 0;
    }
    const auto setData = EntryOf<SetDataFn>(state, kSetData);
    if (setData == nullptr) return 0;
    return SetDataOldLayout(setData, handle, record, count);
}

void DocMonExec(ULONG_PTR handle) {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    const auto exec = EntryOf<ExecFn>(state, kExec);
    if (exec != nullptr) exec(handle);
}

int DocMonLoadCount() {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.loadCount;
}

// Handles still open are not ended first, and they must not be used afterwards.
void ResetDocMonClient() {
    DocMonState& state = State();
    CCriticalSectionLock guard(state.lock);
    FreeLibraryLocked(state);
    state.loadCount = 0;
    std::memset(state.libraryPath, 0, sizeof(state.libraryPath));
    std::memset(state.checkPath, 0, sizeof(state.checkPath));
}

ULONG_PTR CDocMonLibraryClient::Initialize(DWORD flags) {
    return DocMonInitialize(static_cast<int>(flags));
}

BOOL CDocMonLibraryClient::CreateJobId(ULONG_PTR handle, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity < kDocMonIdSize) return FALSE;
    return DocMonCreateJobId(handle, buffer) != 0 ? TRUE : FALSE;
}

BOOL CDocMonLibraryClient::CreateClientId(ULONG_PTR handle, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity < kDocMonIdSize) return FALSE;
    return DocMonCreateClientId(handle, buffer) != 0 ? TRUE : FALSE;
}

BOOL CDocMonLibraryClient::SetData(ULONG_PTR handle, const BYTE* jobPart) {
    // The size is assumed, not measured: `jobPart` must have 608 + 812 = 1420 readable bytes, and
    // a record that counts more than one entry is refused.
    return DocMonSetData(handle, jobPart, kDocMonJobPartSize + kDocMonEntrySize) != 0 ? TRUE
                                                                                      : FALSE;
}

void CDocMonLibraryClient::Exec(ULONG_PTR handle) { DocMonExec(handle); }

BOOL CDocMonLibraryClient::Uninitialize(ULONG_PTR handle) {
    return DocMonUninitialize(handle) != 0 ? TRUE : FALSE;
}

}  // namespace Zqpf
