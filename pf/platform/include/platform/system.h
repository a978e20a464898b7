// System information: the version of the platform, the processor, the
// performance counter, the shell's known folders, folder creation with
// parents and the user's preferred interface languages.
//
// The machine decides what it reports, through machine settings
// (PfSetMachineSetting):
//   "OSVersion"              "major.minor.build" (default "10.0.19045")
//   "ProcessorArchitecture"  PROCESSOR_ARCHITECTURE_* number (default "9", AMD64)
//   "UILanguage"             preferred interface languages, ";"-separated
//                            language names (default "en-US")
// Each call reads them again, so a test can change the machine in between.
#pragma once

#include <string>

#include "platform/library.h"
#include "platform/types.h"

struct SECURITY_ATTRIBUTES;
struct HWND__;
using HWND = HWND__*;

constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;

// ---- Version ---------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

// Type bits of VerifyVersionInfoW and VerSetConditionMask.
constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_PLATFORMID = 0x0000008;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr DWORD VER_SUITENAME = 0x0000040;
constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;

// Conditions.
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr BYTE VER_AND = 6;
constexpr BYTE VER_OR = 7;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// The record is an OSVERSIONINFOW or OSVERSIONINFOEXW as its size field
// says; any other size fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExW(OSVERSIONINFOW* versionInformation);
BOOL GetVersionExA(OSVERSIONINFOA* versionInformation);

// Sets the condition of every type bit of `typeMask` in `conditionMask`.
ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// True when the machine's version meets every condition.  Major, minor and
// service-pack numbers are compared together, most significant first, under
// the condition of the most significant one given (so 10.0 is at least 6.1).
// Otherwise FALSE with ERROR_OLD_WIN_VERSION, or ERROR_BAD_ARGUMENTS for a
// type without a condition.
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* versionInformation, DWORD typeMask,
                        DWORDLONG conditionMask);

// ---- Processor ---------------------------------------------------------------
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

void GetSystemInfo(LPSYSTEM_INFO systemInfo);
void GetNativeSystemInfo(LPSYSTEM_INFO systemInfo);

// ---- Performance counter -------------------------------------------------
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

// A monotonic counter of 100-nanosecond ticks (frequency 10,000,000).
BOOL QueryPerformanceCounter(LARGE_INTEGER* performanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The host's local date and time.
void GetLocalTime(SYSTEMTIME* systemTime);

// ---- Coordinated universal time ------------------------------------------
// The current UTC date and time.
void GetSystemTime(SYSTEMTIME* systemTime);
// The current UTC time in 100-nanosecond ticks since 1 January 1601.
void GetSystemTimeAsFileTime(FILETIME* fileTime);
// FALSE with ERROR_INVALID_PARAMETER for a null pointer or a field out of
// range (year 1601 to 30827, month, day of that month, hour, minute, second,
// milliseconds); the day of the week is not used.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the
// second.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// ---- Known folders -------------------------------------------------------
constexpr int CSIDL_PERSONAL = 5;           // C:\Users\<user>\Documents
constexpr int CSIDL_APPDATA = 26;           // C:\Users\<user>\AppData\Roaming
constexpr int CSIDL_LOCAL_APPDATA = 28;     // C:\Users\<user>\AppData\Local
constexpr int CSIDL_COMMON_APPDATA = 35;    // C:\ProgramData
constexpr int CSIDL_WINDOWS = 36;           // the Windows directory
constexpr int CSIDL_SYSTEM = 37;            // the system directory
constexpr int CSIDL_PROFILE = 40;           // C:\Users\<user>
constexpr int CSIDL_COMMON_DOCUMENTS = 46;  // C:\Users\Public\Documents
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder (at most MAX_PATH characters with the terminator) into
// `path`.  The known folders belong to every installed machine, so a folder
// that is missing under the machine root is made on the way.  E_INVALIDARG
// for an unknown folder number or a null `path`; E_FAIL when the folder
// cannot be made.  The window and the token are not used.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Makes a folder and every missing folder above it.  Answers (and sets as the
// last error) ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the folder exists;
// ERROR_FILE_EXISTS when a file has its name; ERROR_BAD_PATHNAME for a
// relative path; ERROR_FILENAME_EXCED_RANGE for 248 characters or more;
// otherwise the error of the folder that could not be made.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* securityAttributes);

// ---- Interface languages -------------------------------------------------
constexpr DWORD MUI_LANGUAGE_ID = 0x4;
constexpr DWORD MUI_LANGUAGE_NAME = 0x8;

// The user's preferred interface languages as a list of names, each ended by
// a zero and the list by one more ("en-US\0\0").  With `languagesBuffer`
// null, `*bufferSize` receives the characters needed.  Only language names
// are answered (MUI_LANGUAGE_NAME, or 0); other flags fail with
// ERROR_INVALID_PARAMETER.  A buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserPreferredUILanguages(DWORD flags, ULONG* numLanguages, WCHAR* languagesBuffer,
                                 ULONG* bufferSize);

// ---- Command line and environment ------------------------------------------
// The process's command line.  It starts as the host process's own: the
// program as a platform path when it lies in the machine (else its host path
// with "\" for "/"), then the arguments, each quoted when it holds blanks or
// quotes.  PfSetProcessCommandLine replaces it (an empty text goes back to
// the host's), so tests and the host program can play another process.  The
// answer stays valid for the life of the process.
LPWSTR GetCommandLineW();
void PfSetProcessCommandLine(const std::u16string& commandLine);

// Splits a command line by the platform's rules: the program (the first
// argument) ends at the first blank outside quotes and takes no escapes;
// in the arguments, 2n backslashes before a quote give n backslashes and
// the quote opens or closes a quoted part, 2n+1 give n backslashes and a
// literal quote, other backslashes stand as they are, and "" inside a quoted
// part is a literal quote.  An empty command line gives the program's path
// alone.  The answer is one block (the array of pointers and the texts)
// freed with LocalFree; null with ERROR_INVALID_PARAMETER without
// `numArgs`.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs);

// Expands "%NAME%" (names compare without case; unknown names stay as they
// are) from the machine user's environment: SystemDrive, SystemRoot, windir,
// USERNAME, COMPUTERNAME, USERPROFILE, HOMEDRIVE, HOMEPATH, APPDATA,
// LOCALAPPDATA, ProgramData, ALLUSERSPROFILE, PUBLIC, OS, and TEMP and TMP
// (the user's temporary folder without its trailing backslash), overlaid by
// the string values of HKEY_CURRENT_USER "Environment" (expanded once
// against the others; an empty value removes the variable).  `size` counts
// characters with the terminator; FALSE with ERROR_INSUFFICIENT_BUFFER when
// the expansion does not fit.  Only the current user is known: a token
// other than null fails with ERROR_INVALID_HANDLE.
BOOL ExpandEnvironmentStringsForUserW(HANDLE token, LPCWSTR source, LPWSTR destination, DWORD size);

// The layer's own: the entry points of the system library "Kernel32" that
// this file provides, for callers that look them up by name
// (GetNativeSystemInfo, GetUserPreferredUILanguages and the rest above), and
// the registration of "Kernel32" with them.  The module loader merges them
// with the other "Kernel32" entry points of the layer.
PfBuiltinExports PfSystemKernel32Exports();
// Registers "Kernel32" and runs every registrar added below.  The module
// loader calls it once, at its first call; tests call it again after they
// took a module away.
void PfRegisterSystemModules();
// A higher area of the layer (the window manager) provides built-in modules
// of its own: it adds their registrar at start, and the registrar runs with
// the system's modules (at once when they are registered already), so that
// no lower area names a higher one and no link order matters.  Adding the
// same registrar twice adds it once.  Thread-safe.
using PfBuiltinModuleRegistrar = void (*)();
void PfAddBuiltinModuleRegistrar(PfBuiltinModuleRegistrar registrar);
