#include "render/pagecontrol/spool_temp_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

namespace {

constexpr const WCHAR* kDefaultRegistryBase = u"Software\\Norvale\\ZQ GWL Printer Driver\\";
constexpr const WCHAR* kTempFileKey = u"TempFile\\";

constexpr const char16_t* kRetryWriteDefaultText =
    u"Unable to write to print file. \nCheck that you have sufficient disk space on %c drive. "
    u"\n\nClick \"OK\" to try again or \n\"Cancel\" to stop printing.";

// A failed write is offered for another try at most this many times in a
// row while no byte gets written: a full disk is seldom cured by pressing OK
// at once, and a box answered without a user must not be retried for ever.
constexpr int kMaxRetriesWithoutProgress = 3;

// The base path is shared by every record of the process.
std::mutex& BaseLock() {
    static std::mutex lock;
    return lock;
}
std::u16string& BaseStorage() {
    static std::u16string base = kDefaultRegistryBase;
    return base;
}

bool IsOpen(const SpoolTempFile* record) {
    return record != nullptr && record->usable != 0 &&
           (record->file != INVALID_HANDLE_VALUE || record->memory != nullptr);
}

void Reset(SpoolTempFile* record, HINSTANCE resourceLibrary) {
    record->resourceLibrary = resourceLibrary;
    record->file = INVALID_HANDLE_VALUE;
    record->name.clear();
    record->size = 0;
    record->position = 0;
    record->usable = 0;
    record->memory.reset();
    record->memoryLimit = 0;
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The clean-up deletes files named in a registry key that every process
// printing through the driver can write to, so it deletes only what this
// engine can have created: "ZQP....tmp" names and the last-resort name.
bool IsOwnTempFileName(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string_view file =
        std::u16string_view(path).substr(slash == std::u16string::npos ? 0 : slash + 1);
    if (EqualsNoCase(file, u"zqgwl.tmp")) return true;
    return file.size() > 7 && EqualsNoCase(file.substr(0, 3), u"ZQP") &&
           EqualsNoCase(file.substr(file.size() - 4), u".tmp");
}

std::u16string Widen(const char* text) {
    std::u16string out;
    for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

// Moves the file pointer to the recorded position after a failed write.
bool RestorePosition(SpoolTempFile* record) {
    return SetFilePointer(record->file, static_cast<LONG>(record->position), nullptr, FILE_BEGIN) !=
           INVALID_SET_FILE_POINTER;
}

}  // namespace

std::u16string GetTempFileRegistryBase() {
    std::lock_guard<std::mutex> hold(BaseLock());
    return BaseStorage();
}

void SetTempFileRegistryBase(const std::u16string& base) {
    std::lock_guard<std::mutex> hold(BaseLock());
    BaseStorage() = base;
}

std::u16string TempFileRegistryKey(const std::u16string& path) {
    std::u16string flat = path;
    std::replace(flat.begin(), flat.end(), u'\\', u'/');
    return GetTempFileRegistryBase() + kTempFileKey + flat;
}

int TempFileInit(SpoolTempFile* record, int cleanStaleFiles, HINSTANCE resourceLibrary) {
    if (record == nullptr) return -1;
    if (cleanStaleFiles) CleanStaleTempFiles();
    Reset(record, resourceLibrary);
    return 0;
}

bool TempFileHeld(const SpoolTempFile& record) {
    return record.file != INVALID_HANDLE_VALUE || !record.name.empty() || record.memory != nullptr;
}

int TempFileCreateInMemory(SpoolTempFile* record, DWORD limit) {
    if (record == nullptr) return -1;
    if (TempFileHeld(*record)) TempFileDelete(record);
    record->memory = std::make_shared<std::vector<BYTE>>();
    record->memoryLimit = std::min(limit, kTempFileMaxSize);
    record->size = 0;
    record->position = 0;
    record->usable = 1;
    return 0;
}

int TempFileCreate(SpoolTempFile* record) {
    if (record == nullptr) return -1;
    if (TempFileHeld(*record)) TempFileDelete(record);
    WCHAR name[MAX_PATH] = {};
    CreateSpoolTempFile(name);
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        record->name.clear();
        return -1;
    }
    record->file = file;
    record->name = name;
    // Without a record the file is only not cleaned up after a crash.
    RegisterTempFile(record->name);
    record->size = 0;
    record->position = 0;
    record->usable = 1;
    return 0;
}

int TempFileDelete(SpoolTempFile* record) {
    if (record == nullptr) return -1;
    int result = 0;
    if (record->file != INVALID_HANDLE_VALUE && !CloseHandle(record->file)) result = -1;
    record->file = INVALID_HANDLE_VALUE;
    if (!record->name.empty()) {
        if (DeleteFileW(record->name.c_str())) {
            UnregisterTempFile(record->name);
        } else {
            // The record stays for the clean-up at a later job start.
            result = -1;
        }
    }
    Reset(record, record->resourceLibrary);
    return result;
}

namespace {

// Moves a store kept in memory into a file of its own, at the same size and
// position.
bool MoveIntoFile(SpoolTempFile* record) {
    const std::shared_ptr<std::vector<BYTE>> bytes = std::move(record->memory);
    const DWORD size = record->size;
    const DWORD position = record->position;
    SpoolTempFile file;
    file.resourceLibrary = record->resourceLibrary;
    if (TempFileCreate(&file) != 0 ||
        (size > 0 && TempFileWrite(&file, bytes->data(), size) != static_cast<LONG>(size)) ||
        TempFileSeek(&file, static_cast<LONG>(position)) < 0) {
        TempFileDelete(&file);
        record->memory = bytes;
        return false;
    }
    *record = std::move(file);
    return true;
}

}  // namespace

LONG TempFileWrite(SpoolTempFile* record, const void* bytes, DWORD count) {
    if (!IsOpen(record)) return -1;
    if (count == 0) return 0;
    if (bytes == nullptr) return -1;
    if (count > kTempFileMaxSize - record->position) return -1;
    if (record->memory != nullptr) {
        if (count <= record->memoryLimit - std::min(record->position, record->memoryLimit)) {
            std::vector<BYTE>& memory = *record->memory;
            if (memory.size() < record->position + count) memory.resize(record->position + count);
            std::memcpy(memory.data() + record->position, bytes, count);
            record->position += count;
            record->size = std::max(record->size, record->position);
            return static_cast<LONG>(count);
        }
        if (!MoveIntoFile(record)) return -1;
    }
    const auto* data = static_cast<const BYTE*>(bytes);
    DWORD remaining = count;
    DWORD total = 0;
    int retries = 0;
    for (;;) {
        DWORD written = 0;
        const BOOL ok = WriteFile(record->file, data, remaining, &written, nullptr);
        written = std::min(written, remaining);
        record->position += written;
        record->size = std::max(record->size, record->position);
        total += written;
        data += written;
        remaining -= written;
        if (ok && remaining == 0) return static_cast<LONG>(total);
        retries = written > 0 ? 0 : retries + 1;
        if (retries > kMaxRetriesWithoutProgress || AskRetryWrite(record) != IDOK) {
            record->usable = 0;
            return -1;
        }
        if (!RestorePosition(record)) return -1;
    }
}

LONG TempFileWriteAt(SpoolTempFile* record, DWORD offset, const void* bytes, DWORD count) {
    if (!IsOpen(record)) return -1;
    if (offset > record->size || count > record->size - offset) return -1;
    if (TempFileSeek(record, static_cast<LONG>(offset)) < 0) return -1;
    return TempFileWrite(record, bytes, count);
}

LONG TempFileRead(SpoolTempFile* record, void* buffer, DWORD count) {
    if (!IsOpen(record)) return -1;
    if (count == 0) return 0;
    if (buffer == nullptr) return -1;
    if (count > record->size - record->position) return -1;
    if (record->memory != nullptr) {
        std::memcpy(buffer, record->memory->data() + record->position, count);
        record->position += count;
        return static_cast<LONG>(count);
    }
    DWORD read = 0;
    if (!ReadFile(record->file, buffer, count, &read, nullptr)) return -1;
    record->position += read;
    return static_cast<LONG>(read);
}

LONG TempFileSeek(SpoolTempFile* record, LONG offset) {
    if (!IsOpen(record)) return -1;
    if (offset < 0 || static_cast<DWORD>(offset) > record->size) return -1;
    if (record->memory == nullptr &&
        SetFilePointer(record->file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return -1;
    record->position = static_cast<DWORD>(offset);
    return offset;
}

LONG TempFileSeekEnd(SpoolTempFile* record) {
    if (!IsOpen(record)) return -1;
    return TempFileSeek(record, static_cast<LONG>(record->size));
}

LONG TempFileSize(SpoolTempFile* record) {
    if (!IsOpen(record)) return -1;
    return static_cast<LONG>(record->size);
}

int TempFileFlush(SpoolTempFile* record) { return IsOpen(record) ? 0 : -1; }

int AskRetryWrite(SpoolTempFile* record) {
    if (record == nullptr) return IDCANCEL;
    char16_t drive = u' ';
    if (record->name.size() >= 2 && record->name[1] == u':') {
        drive = record->name[0];
        if (drive >= u'a' && drive <= u'z') drive = static_cast<char16_t>(drive - u'a' + u'A');
    }
    WCHAR caption[256] = {};
    WCHAR text[256] = {};
    int textLength = 0;
    if (record->resourceLibrary != nullptr) {
        LoadStringW(record->resourceLibrary, kRetryWriteCaptionId, caption, 256);
        textLength = LoadStringW(record->resourceLibrary, kRetryWriteTextId, text, 256);
    }
    const std::u16string pattern = textLength > 0 ? std::u16string(text) : kRetryWriteDefaultText;
    // Only the drive letter goes in; the text is never used as a format.
    std::u16string message;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'c') {
            message += drive;
            ++i;
        } else {
            message += pattern[i];
        }
    }
    // Cancel is the default: a box answered with its default (no user to
    // ask) stops the job rather than trying the same write again.
    return MessageBoxW(GetActiveWindow(), message.c_str(), caption,
                       MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OKCANCEL | MB_DEFBUTTON2);
}

int DeleteOrRegisterTempFile(const std::u16string& path) {
    if (path.empty()) return -1;
    if (DeleteFileW(path.c_str())) return 0;
    return RegisterTempFile(path) == 0 ? 1 : -1;
}

int RegisterTempFile(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, TempFileRegistryKey(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != static_cast<LONG>(ERROR_SUCCESS))
        return -1;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::u16string value = Widen(stamp);
    const LONG rc =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == static_cast<LONG>(ERROR_SUCCESS) ? 0 : -1;
}

int UnregisterTempFile(const std::u16string& path) {
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, TempFileRegistryKey(path).c_str()) ==
                   static_cast<LONG>(ERROR_SUCCESS)
               ? 0
               : -1;
}

namespace {

// Files of ours left in the temporary folder with no record (a job killed
// before its record was made, a disk too full to make it, the files of a
// marked job that are listed nowhere) are deleted once they have not been
// written for this long and no handle holds them: one of a job still
// running is held open, or is being made this instant.
constexpr std::int64_t kUnlistedStaleAfter = 60LL * 10000000;  // FILETIME ticks

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

void CleanUnlistedTempFiles() {
    WCHAR folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return;
    const std::u16string base(folder, length);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((base + u"ZQP*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::u16string> stale;
    do {
        const std::u16string path = base + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsOwnTempFileName(path) &&
            Ticks(now) - Ticks(found.ftLastWriteTime) > kUnlistedStaleAfter)
            stale.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // One held by a handle is not deleted (it belongs to a job running).
    for (const std::u16string& path : stale) DeleteFileW(path.c_str());
}

}  // namespace

int CleanStaleTempFiles() {
    CleanUnlistedTempFiles();
    HKEY key = nullptr;
    const std::u16string keyPath = GetTempFileRegistryBase() + kTempFileKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0,
                      KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE,
                      &key) != static_cast<LONG>(ERROR_SUCCESS))
        return -1;
    int result = 0;
    DWORD index = 0;
    for (;;) {
        WCHAR name[512];
        DWORD length = 512;
        const LONG rc =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
        if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
            result = -1;
            break;
        }
        std::u16string path(name, length);
        std::replace(path.begin(), path.end(), u'/', u'\\');
        bool drop = false;
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            drop = true;
        } else {
            CloseHandle(file);
            // A name that is not one of ours loses its record but keeps its file.
            drop = !IsOwnTempFileName(path) || DeleteFileW(path.c_str());
        }
        if (!drop) {
            ++index;
            continue;
        }
        if (RegDeleteKeyW(key, name) != static_cast<LONG>(ERROR_SUCCESS)) {
            result = -1;
            break;
        }
        index = 0;
    }
    RegCloseKey(key);
    return result;
}

}  // namespace Zqpf
