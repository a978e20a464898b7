// Files and folders of the machine's drives.  Paths keep the platform's form
// ("C:\Windows\Temp\x.tmp", backslashes or slashes); drive C: lives in
// "<root>/c".  Names compare without case: an existing file is found whatever
// the case of the name given, and a new file is created with the case given.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/types.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x00000001;
constexpr DWORD FILE_WRITE_DATA = 0x00000002;
// Without FILE_WRITE_DATA or GENERIC_WRITE, every write goes to the end of
// the file in one piece, whatever other handles and processes write.
constexpr DWORD FILE_APPEND_DATA = 0x00000004;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Share modes are accepted and not enforced: files of the host are always
// shared.  Writers that must not be seen half done write a new file and move
// it into place (MoveFileExW with MOVEFILE_REPLACE_EXISTING is atomic).
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime);
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
// Closes any handle of this layer (files; printers and find handles have their
// own close functions, as on the platform).
BOOL CloseHandle(HANDLE object);

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData);
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData);
BOOL FindClose(HANDLE findFile);

BOOL DeleteFileW(LPCWSTR fileName);
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL RemoveDirectoryW(LPCWSTR pathName);
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);

// OpenFile, of which the layer has the existence test only: with OF_EXIST
// a value other than HFILE_ERROR when the file (not a folder) exists.  The
// name is ANSI text shorter than OFS_MAXPATHNAME bytes (a longer one fails
// with ERROR_FILENAME_EXCED_RANGE); any other style fails with
// ERROR_INVALID_PARAMETER.  The record gets the name and, on failure, the
// error code.
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;
constexpr UINT OF_EXIST = 0x4000;
constexpr int OFS_MAXPATHNAME = 128;
struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
static_assert(sizeof(OFSTRUCT) == 136);
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* reOpenBuff, UINT style);

// The user's temporary folder, "C:\Users\<user>\AppData\Local\Temp\", with
// its trailing backslash; it exists after the call.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Makes "<path>\<prefix up to 3 chars><hex>.tmp"; with `unique` 0 it picks a
// number whose file does not exist and creates the file empty.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
// The process's current folder, with the convention of GetTempPathW
// (length, or the size needed with the terminator).  A process starts in the
// system folder, where a print host runs ("C:\Windows\System32", no
// trailing backslash), and so does every new machine root.
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
// Makes an existing folder (absolute, or relative to the current one; "."
// and ".." steps taken out, never above the drive) the current one.
// ERROR_FILE_NOT_FOUND for a missing folder, ERROR_DIRECTORY for a file,
// ERROR_FILENAME_EXCED_RANGE past MAX_PATH - 2 characters.
BOOL SetCurrentDirectoryW(LPCWSTR pathName);

// The layer's own: the host path of a platform path ("C:\x" -> "<root>/c/x"),
// resolving each existing component without case.  Empty when the path has no
// drive or the drive is unknown.  Drives A: to Z: map to "<root>/<letter>".
std::string PfHostPath(const std::u16string& platformPath);
// The same, with every existing link resolved, for the layer's own reads of
// files: empty (and ERROR_CANT_RESOLVE_FILENAME as the last error) when the
// path leads out of its drive through a link, as the file functions refuse.
std::string PfConfinedHostPath(const std::u16string& platformPath);
// The platform path of a host path inside the machine root or inside a
// folder mapped with PfMapDrive; empty otherwise.
std::u16string PfPlatformPath(const std::string& hostPath);
// Maps a drive letter to a host folder for this process only (not kept in the
// machine).  The host program uses it to let the driver read files that the
// user names on its command line; nothing else maps drives.
bool PfMapDrive(char16_t letter, const std::string& hostFolder);

// The layer's own reads of files from outside (a file a user names, picks or
// installs).  An existing regular file opened with open(2) `flags` relative
// to `folder` (AT_FDCWD for a path), without waiting on it, and checked on
// the descriptor: -1 with errno for a file that cannot be opened, and with
// `notRegular` set for a pipe, a device, a socket or a folder, which would
// hold a reader for ever or is no file to read.
int PfOpenRegularAt(int folder, const char* name, int flags, bool* notRegular);
// Reads such a host file whole, at most `maxBytes` (what it holds when
// opened and what it grows to while it is read); without `followLinks` a
// symbolic link in its place is refused.  False with `why` naming the file
// and the cause (no regular file, larger than the bound, a link, the
// system's error).
bool PfReadRegularHostFile(const std::string& hostFile, std::size_t maxBytes, bool followLinks,
                           std::string& bytes, std::string& why);
// A count of bytes as a bound is named: "64 MiB", "1 KiB", "100 bytes".
std::string PfSizeText(unsigned long long bytes);

// Makes the file of a platform path readable and writable by its owner alone
// (0600), or a folder usable by its owner alone (0700), whatever the umask
// made it, through no link: for files that carry what other users of the
// host must not read (logs of the driver).  False when it cannot.
bool PfKeepToOwner(const std::u16string& platformPath);

// The layer's own writes of host files and folders below the machine root
// (or a mapped drive's folder).  Links that exist in the path are resolved
// and must stay inside; then every folder is opened from the root down
// without following a link, so that a link put in place of a folder (the
// drive's folder, the spool folder, a profile folder) never turns a write
// outside.  The entry itself is never taken through a link.  Each answers
// -1 or false with errno set: ELOOP when a link stands in the way, EPERM for
// a path outside the root.
// A folder as an O_PATH descriptor for the *at calls; `make` creates it and
// every missing folder above it.
int PfOpenHostFolderForWrite(const std::string& hostFolder, bool make);
bool PfMakeHostFolders(const std::string& hostFolder);
// chmod(2) of an existing file or folder, through no link.
bool PfSetHostMode(const std::string& hostPath, mode_t mode);
// open(2) of a file with `flags` (O_NOFOLLOW and O_CLOEXEC are added);
// `makeFolders` creates its missing folders.
int PfOpenHostFileForWrite(const std::string& hostFile, int flags, mode_t mode, bool makeFolders);
// rename(2) of an entry (a link is renamed, not followed); without
// `replace` an existing target is refused (EEXIST).
bool PfRenameHostFile(const std::string& from, const std::string& to, bool replace);
// unlink(2) of an entry (a link is removed, not followed).
bool PfRemoveHostFile(const std::string& hostFile);
