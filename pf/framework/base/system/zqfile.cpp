/*
 * Wraps one file handle for reading or writing, and decides whether a path names one of the
 * driver's own temporary files. Open must succeed before reads, writes or size queries do
 * anything; on a closed object they return -1, 0 or, for IsAtEnd, true. The path checks first
 * compare the text of the name with the user's temporary folder and only then ask the disk whether
 * the entry is a link.
 */
#include "framework/base/system/zqfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace Zqpf {

CZqFile::~CZqFile() { Close(); }

bool CZqFile::Open(const std::u16string& path, int mode) {
    Close();
    if (mode == kWrite) {
        handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    // IsOpen compares with INVALID_HANDLE_VALUE alone, so a null handle is turned into that value.
    if (handle_ == nullptr) handle_ = INVALID_HANDLE_VALUE;
    return IsOpen();
}

void CZqFile::Close() {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

int CZqFile::ReadByte() {
    if (!IsOpen()) return -1;
    BYTE byte = 0;
    DWORD read = 0;
    if (!ReadFile(handle_, &byte, 1, &read, nullptr) || read != 1) return -1;
    return byte;
}

DWORD CZqFile::Read(void* buffer, DWORD count) {
    if (!IsOpen() || buffer == nullptr || count == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, count, &read, nullptr)) return 0;
    return read;
}

DWORD CZqFile::Write(const void* buffer, DWORD count) {
    if (!IsOpen() || buffer == nullptr || count == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(handle_, buffer, count, &written, nullptr)) return written;
    return written;
}

bool CZqFile::IsAtEnd() {
    if (!IsOpen()) return true;
    // Moving by 0 from the current place returns the position without changing it. An empty file
    // is at its end at once, as 0 >= 0.
    const DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
    const DWORD size = GetFileSize(handle_, nullptr);
    // A position or size that cannot be read ends the reader's loop.
    if (position == INVALID_SET_FILE_POINTER || size == INVALID_FILE_SIZE) return true;
    return position >= size;
}

DWORD CZqFile::GetSize() {
    if (!IsOpen()) return 0;
    const DWORD size = GetFileSize(handle_, nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

bool FindFileData(const std::u16string& path, WIN32_FIND_DATAW& data) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE || search == nullptr) return false;
    FindClose(search);
    // The caller's structure is written only on success, so its earlier content survives a failed
    // search.
    data = found;
    return true;
}

DWORD GetFileSizeFromFind(const std::u16string& path) {
    WIN32_FIND_DATAW data{};
    return FindFileData(path, data) ? data.nFileSizeLow : 0;
}

namespace {

// Folds A to Z only, whatever the locale; other letters must match exactly.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool IsTempFileNameWithPrefix(const std::u16string& path, const std::u16string& tempFolder,
                              const std::u16string& prefix) {
    if (tempFolder.empty() || path.size() <= tempFolder.size()) return false;
    if (!EqualNoCase(path.substr(0, tempFolder.size()), tempFolder)) return false;
    const std::u16string name = path.substr(tempFolder.size());
    const std::u16string suffix = u".tmp";
    // At least one digit must stand between prefix and suffix, which also keeps the two from
    // overlapping. For "zq1A.tmp" the 8 characters exceed 2 + 4, and "1A" is left for the loop
    // below.
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (!EqualNoCase(name.substr(0, prefix.size()), prefix)) return false;
    if (!EqualNoCase(name.substr(name.size() - suffix.size()), suffix)) return false;
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
        const char16_t c = LowerAscii(name[i]);
        // A backslash or dot is no hexadecimal digit, so a name leading into a sub folder or up
        // through ".." fails here.
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

// True unless the entry at `path` is a plain file of one name or does not
// exist: a symbolic link, a file with a second name elsewhere, a folder or
// anything else the host cannot tell.
bool IsLinkedEntry(const std::u16string& path) {
    const std::string host = PfHostPath(path);
    if (host.empty()) return true;
    struct stat st {};
    // lstat describes the entry itself, so a symbolic link does not show as a regular file, where
    // stat would report its target. Only ENOENT gives false on failure, which lets a file yet to
    // be created pass.
    if (::lstat(host.c_str(), &st) != 0) return errno != ENOENT;
    return !S_ISREG(st.st_mode) || st.st_nlink > 1;
}

}  // namespace

bool IsDocPropTempFileName(const std::u16string& path, const std::u16string& tempFolder) {
    return IsTempFileNameWithPrefix(path, tempFolder, u"zq");
}

std::u16string GetUserTempFolder() {
    WCHAR folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::u16string(folder, length);
}

bool IsDriverDocPropFile(const std::u16string& path) {
    // An empty temporary folder makes both name tests false, so the disk is not asked.
    const std::u16string folder = GetUserTempFolder();
    if (!IsTempFileNameWithPrefix(path, folder, u"zq") &&
        !IsTempFileNameWithPrefix(path, folder, u"ddm"))
        return false;
    return !IsLinkedEntry(path);
}

}  // namespace Zqpf
