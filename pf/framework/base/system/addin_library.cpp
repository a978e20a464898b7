/*
 * Loads the printer add-in library on demand and writes the diagnostic log, both from one
 * process-wide state behind a lock. LoadAddinLibrary joins the folder and a base name from the
 * string resources, loads the module and looks up its entry. A failed load goes to CoreLogWrite,
 * which filters by level, composes one bounded line and hands it to CoreLogAppendLine for the
 * file. The resource module and folder must be set before the load that should use them; after a
 * successful load they change nothing until a reset.
 */
#include "framework/base/system/addin_library.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "framework/base/critical_section.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

constexpr size_t kLogLineSize = 256;
constexpr size_t kAddinNameLimit = 263;
constexpr int kStringCapacity = 256;
constexpr DWORD kTempPathLimit = 259;

// Indexed by CoreLogLevel, so the order must follow that enum.
const char* const kLevelNames[] = {"NONE", "INFO", "NOTICE", "WARN", "ERROR", "ASSERT"};

// The settings and the loaded add-in, one copy per process.  The platform
// lets several threads reach them, so each use holds the lock.
struct CoreState {
    CCriticalSection2 lock;
    HMODULE resourceModule = nullptr;
    std::u16string addinFolder;
    int logThreshold = 0;
    std::u16string logFileName;
    HMODULE addin = nullptr;
    // Points into addin, so the two change together. Null beside a set addin means the library
    // loaded but lacks the export.
    FARPROC oupmFunction = nullptr;
};

CoreState& State() {
    static CoreState state;
    return state;
}

std::string ToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    const int units = static_cast<int>(text.size());
    // The explicit length keeps the terminating NUL out of the count, so the string gets exactly
    // the converted bytes.
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), units, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

}  // namespace

void SetCoreResourceModule(HMODULE module) {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.resourceModule = module;
}

void SetAddinFolder(const std::u16string& folder) {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.addinFolder = folder.substr(0, MAX_PATH);
}

void SetCoreLogThreshold(int threshold) {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.logThreshold = threshold;
}

void SetCoreLogFileName(const std::u16string& name) {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.logFileName = name;
}

void ResetCoreSettings() {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.resourceModule = nullptr;
    state.addinFolder.clear();
    state.logThreshold = 0;
    state.logFileName.clear();
    state.addin = nullptr;
    state.oupmFunction = nullptr;
}

bool BuildAddinLibraryName(std::u16string& output, const std::u16string& folder,
                           const std::u16string& baseName) {
    // No separator is inserted, so a folder must bring its own trailing one: "C:\x\" and "abc"
    // give "C:\x\abc.qjf".
    output = folder + baseName + u".qjf";
    return true;
}

HMODULE GetAddinLibrary() {
    CoreState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.addin;
}

bool LoadAddinLibrary() {
    CoreState& state = State();
    std::u16string name;
    DWORD error = 0;
    {
        CCriticalSectionLock guard(state.lock);
        // Both must be present: a module kept without its entry goes on to the retry below.
        if (state.addin != nullptr && state.oupmFunction != nullptr) return true;
        WCHAR baseName[kStringCapacity] = {};
        HMODULE resources =
            state.resourceModule != nullptr ? state.resourceModule : GetModuleHandleW(nullptr);
        if (LoadStringW(resources, kAddinLibraryNameString, baseName, kStringCapacity) <= 0)
            return false;
        BuildAddinLibraryName(name, state.addinFolder, baseName);
        if (name.size() > kAddinNameLimit) return false;
        if (state.addin != nullptr) {
            // Loaded before without its entry: try the library afresh.
            FreeLibrary(state.addin);
            state.addin = nullptr;
            state.oupmFunction = nullptr;
        }
        HMODULE module = LoadLibraryW(name.c_str());
        if (module != nullptr) {
            state.addin = module;
            state.oupmFunction = GetProcAddress(module, "OupmFunction");
            // A missing export returns false without a log line, and the module stays held, so
            // GetAddinLibrary still answers it.
            return state.oupmFunction != nullptr;
        }
        // Read at once, before another system call can replace the thread's last error.
        error = GetLastError();
    }
    // Outside the locked block, since CoreLogWrite takes the same lock. With the log on, the line
    // starts "ZQPS[ERROR]: coremain(609): ".
    CoreLogWrite(kCoreLogError, "coremain", 609, nullptr,
                 "Cannot load the Printer DLL [name = %s, err = %d].", ToAnsi(name).c_str(),
                 static_cast<int>(error));
    return false;
}

int CoreLogWrite(int level, const char* sourcePath, int line, const char* function,
                 const char* format, ...) {
    if (format == nullptr) return -1;
    {
        CoreState& state = State();
        CCriticalSectionLock guard(state.lock);
        // With threshold 3, levels 3 to 5 pass and level 2 is dropped; a dropped line also answers
        // 0.
        if (state.logThreshold == 0 || level < state.logThreshold) return 0;
    }
    char text[kLogLineSize] = {};
    const char* levelName =
        level >= 0 && level < static_cast<int>(std::size(kLevelNames)) ? kLevelNames[level] : "";
    size_t used = 0;
    // Appends one formatted part; false when the part cannot be composed.
    // A part that does not fit is cut, and what follows it is dropped.
    auto append = [&](const char* partFormat, auto... args) {
        // A full buffer counts as success, so a cut line is still written.
        if (used + 1 >= sizeof(text)) return true;
        const int written = std::snprintf(text + used, sizeof(text) - used, partFormat, args...);
        if (written < 0) return false;
        // snprintf answers the length it wanted, not what it stored. With 250 bytes used, a part
        // of 20 stores 5 and a NUL, and the clamp gives 255 instead of 270.
        used = std::min(sizeof(text) - 1, used + static_cast<size_t>(written));
        return true;
    };
    if (!append("ZQPS[%s]: ", levelName)) return 1;
    if (sourcePath != nullptr) {
        const char* slash = std::strrchr(sourcePath, '\\');
        if (!append("%s(%d): ", slash != nullptr ? slash + 1 : sourcePath, line)) return 1;
    }
    if (function != nullptr && !append("%s: ", function)) return 1;
    if (used + 1 < sizeof(text)) {
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(text + used, sizeof(text) - used, format, args);
        va_end(args);
        if (written < 0) return 1;
    }
    CoreLogAppendLine(text);
    return 0;
}

void CoreLogAppendLine(const char* text) {
    if (text == nullptr) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64] = {};
    std::snprintf(stamp, sizeof(stamp), "%04d/%02d/%02d %02d:%02d:%02d ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);

    WCHAR folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // When the buffer is too small GetTempPathW answers the size it needs, which is above this
    // limit, and the folder is then not usable.
    if (length == 0 || length > kTempPathLimit) return;
    // The temp path ends in a backslash, so the file name can follow directly.
    std::u16string path(folder, length);
    {
        CoreState& state = State();
        // Held just to copy the name; the file work below runs without the lock.
        CCriticalSectionLock guard(state.lock);
        path += state.logFileName;
    }
    path += u".log";

    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // An existing file opens at its start, so without this move the new line would overwrite the
    // oldest ones.
    SetFilePointer(file, 0, nullptr, FILE_END);
    // A line that brings its own line feed ends with our CR LF instead.
    size_t size = std::strlen(text);
    if (size > 0 && text[size - 1] == '\n') --size;
    DWORD written = 0;
    WriteFile(file, stamp, static_cast<DWORD>(std::strlen(stamp)), &written, nullptr);
    WriteFile(file, text, static_cast<DWORD>(size), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}

}  // namespace Zqpf
