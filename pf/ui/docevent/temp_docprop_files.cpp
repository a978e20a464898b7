#include "ui/docevent/temp_docprop_files.h"

#include <cstring>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/system/zqfile.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

constexpr char16_t kPrefix[] = u"zq";
// The longest value name read back, in characters, with its terminator.
constexpr DWORD kNameBuffer = 260;
// Parent chains are short; a longer one can only be a loop.
constexpr int kMaxParentSteps = 256;

std::u16string TempFolder() { return GetUserTempFolder(); }

// The file's find data; a name with wildcards is never taken for a file,
// since the search would answer some other file.
bool FindFile(const std::u16string& path, WIN32_FIND_DATAW& data) {
    if (path.empty() || path.find_first_of(u"*?") != std::u16string::npos) return false;
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

}  // namespace

CDocPropFile::CDocPropFile(HANDLE printer)
    : m_keyPath(GetUserSettingsRegistryKey(printer) + u"\\TempFile") {}

bool CDocPropFile::IsOwnTempFileName(const std::u16string& path, const std::u16string& tempFolder) {
    return IsDocPropTempFileName(path, tempFolder);
}

std::u16string CDocPropFile::CreateTempFile(std::u16string& path, HWND window) {
    path.clear();
    const std::u16string folder = TempFolder();
    if (folder.empty()) return path;
    WCHAR name[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), kPrefix, 0, name) == 0) return path;
    name[MAX_PATH - 1] = 0;
    path = name;
    if (!path.empty() && !RegisterTempFile(path, window)) {
        // An unrecorded file would never be cleaned up.
        DeleteFileW(path.c_str());
        path.clear();
    }
    return path;
}

bool CDocPropFile::RegisterTempFile(const std::u16string& path, HWND window) {
    if (path.empty() || path.size() >= kNameBuffer) return false;
    HWND top = window;
    for (int step = 0; top != nullptr && step < kMaxParentSteps; ++step) {
        HWND parent = GetParent(top);
        if (parent == nullptr) break;
        top = parent;
    }
    const TempFileOwner owner{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(top)),
                              static_cast<std::uint64_t>(GetWindowLongPtrW(top, GWLP_HINSTANCE))};
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    BYTE data[sizeof(TempFileOwner)];
    std::memcpy(data, &owner, sizeof(data));
    const LONG status = RegSetValueExW(key, path.c_str(), 0, REG_BINARY, data, sizeof(data));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool CDocPropFile::DeleteRegisteredValue(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    const LONG status = RegDeleteValueW(key, path.c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool CDocPropFile::ReadRegisteredFiles(std::map<std::u16string, TempFileOwner>& files) {
    files.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // All names first: deleting while enumerating would shift the indexes.
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kNameBuffer] = {};
        DWORD length = kNameBuffer;
        const LONG status =
            RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer is none of ours; it must not hide
        // the values behind it from the clean-up.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        if (length == 0 || length >= kNameBuffer) continue;
        std::u16string text(name, length);
        if (text.find(u'\0') != std::u16string::npos) continue;
        names.push_back(std::move(text));
    }
    for (const std::u16string& name : names) {
        WIN32_FIND_DATAW found{};
        if (!FindFile(name, found)) {
            DeleteRegisteredValue(name);
            continue;
        }
        DWORD type = 0;
        BYTE data[sizeof(TempFileOwner)] = {};
        DWORD size = sizeof(data);
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS ||
            size != sizeof(data))
            continue;
        TempFileOwner owner{};
        std::memcpy(&owner, data, sizeof(owner));
        files[name] = owner;
    }
    RegCloseKey(key);
    return !files.empty();
}

bool CDocPropFile::RemoveStaleFiles() {
    std::map<std::u16string, TempFileOwner> files;
    if (!ReadRegisteredFiles(files)) return false;
    const std::u16string tempFolder = TempFolder();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    for (const auto& [path, owner] : files) {
        HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner.window));
        // A window handle that now belongs to another module is someone
        // else's window: the document's window is gone all the same.
        const bool ownerGone = !IsWindow(window) || static_cast<std::uint64_t>(GetWindowLongPtrW(
                                                        window, GWLP_HINSTANCE)) != owner.instance;
        if (!ownerGone) continue;
        WIN32_FIND_DATAW found{};
        if (!FindFile(path, found)) continue;
        const DWORD written = found.ftLastWriteTime.dwHighDateTime;
        const bool stale =
            now.dwHighDateTime >= written && now.dwHighDateTime - written > kStaleHighUnits;
        if (!stale) continue;
        if (IsOwnTempFileName(path, tempFolder)) DeleteFileW(path.c_str());
        DeleteRegisteredValue(path);
    }
    return true;
}

}  // namespace Zqpf
