/*
 * Answers Windows system queries on a Linux host: version, processor, clocks, calendar time,
 * special folders and UI languages, and registers the built-in Kernel32 module. Version,
 * architecture and languages are read through PfGetMachineSetting on each call, with defaults for
 * text that cannot be used. GetVersionExW, GetVersionExA and VerifyVersionInfoW share one version
 * reader, so they agree. SHGetFolderPathW composes a path and has SHCreateDirectoryExW make it.
 * Registrars wait in a list under a mutex: PfRegisterSystemModules registers Kernel32 and then
 * runs them, and one added after that runs at once.
 */
#include "platform/system.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace {

struct MachineVersion {
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
};

// Parses "major[.minor[.build]]"; anything else keeps the default version.
MachineVersion ReadMachineVersion() {
    const std::u16string text = PfGetMachineSetting(u"OSVersion", u"10.0.19045");
    DWORD parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        // Each part needs at least one digit, so empty text and "10." both give the default
        // version.
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return {};
        unsigned long long value = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + static_cast<unsigned>(text[i] - u'0');
            // Testing after every digit keeps the 64-bit value far from overflow, however long the
            // digit run is.
            if (value > 0xFFFFFFFFull) return {};
            ++i;
        }
        parts[count++] = static_cast<DWORD>(value);
        if (i == text.size()) break;
        if (text[i] != u'.') return {};
        ++i;
    }
    // A fourth part, as in "10.0.19045.1", leaves text unread here and gives the default.
    if (i != text.size()) return {};
    // Parts left out are zero and not the default's: "11" gives 11.0.0.
    return MachineVersion{parts[0], parts[1], parts[2]};
}

// Fills every field except the size, which GetVersionInto has already matched to one of the two
// layouts.
template <typename Info>
void FillVersion(Info* info, DWORD size, DWORD basicSize, DWORD extendedSize) {
    const MachineVersion v = ReadMachineVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    if (size == extendedSize) {
        // The extended fields follow the basic record in both layouts.
        auto* bytes = reinterpret_cast<BYTE*>(info) + basicSize;
        // The tail is three WORDs and two bytes. It starts at 276 in the wide record and at 148 in
        // the narrow one, because szCSDVersion differs in width, so it is written by offset from
        // basicSize.
        const WORD servicePackMajor = 0, servicePackMinor = 0, suite = VER_SUITE_SINGLEUSERTS;
        std::memcpy(bytes, &servicePackMajor, 2);
        std::memcpy(bytes + 2, &servicePackMinor, 2);
        std::memcpy(bytes + 4, &suite, 2);
        bytes[6] = VER_NT_WORKSTATION;
        bytes[7] = 0;
    }
}

// Each of the eight type bits owns three bits of the mask, at three times its bit number: typeBit
// 0x04 is bit 2, so its condition sits in bits 6 to 8. Zero means that no condition was set or
// that typeBit is not one of the eight.
BYTE ConditionOf(ULONGLONG mask, DWORD typeBit) {
    for (int i = 0; i < 8; ++i)
        if (typeBit == (1u << i)) return static_cast<BYTE>((mask >> (3 * i)) & 7);
    return 0;
}

// comparison is the result of Compare(system, wanted), so VER_GREATER means that the system is
// newer than asked. A condition outside these five fails.
bool Meets(int comparison, BYTE condition) {
    switch (condition) {
        case VER_EQUAL:
            return comparison == 0;
        case VER_GREATER:
            return comparison > 0;
        case VER_GREATER_EQUAL:
            return comparison >= 0;
        case VER_LESS:
            return comparison < 0;
        case VER_LESS_EQUAL:
            return comparison <= 0;
        default:
            return false;
    }
}

int Compare(DWORD system, DWORD wanted) { return system < wanted ? -1 : system > wanted ? 1 : 0; }

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Accepts only a drive letter, a colon and a separator. "C:docs", "C:" and paths that begin with
// two backslashes are refused.
bool IsAbsolute(const std::u16string& path) {
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2])) {
        const WCHAR d = path[0];
        return (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
    }
    return false;
}

std::u16string UserName() {
    WCHAR name[257] = {};
    DWORD size = 257;
    // An empty name counts as a failure too, so the folder paths never get an empty component.
    if (GetUserNameW(name, &size) && name[0]) return name;
    return u"user";
}

std::u16string WindowsFolder(bool system) {
    WCHAR buffer[MAX_PATH] = {};
    const UINT n =
        system ? GetSystemDirectoryW(buffer, MAX_PATH) : GetWindowsDirectoryW(buffer, MAX_PATH);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed. A value of MAX_PATH or more therefore means that buffer holds no usable path.
    if (n == 0 || n >= MAX_PATH) return system ? u"C:\\Windows\\System32" : u"C:\\Windows";
    return std::u16string(buffer, n);
}

// An empty result marks a folder number that is not supported, which SHGetFolderPathW turns into
// E_INVALIDARG.
std::u16string KnownFolder(int folder) {
    switch (folder) {
        case CSIDL_PERSONAL:
            return u"C:\\Users\\" + UserName() + u"\\Documents";
        case CSIDL_APPDATA:
            return u"C:\\Users\\" + UserName() + u"\\AppData\\Roaming";
        case CSIDL_LOCAL_APPDATA:
            return u"C:\\Users\\" + UserName() + u"\\AppData\\Local";
        case CSIDL_PROFILE:
            return u"C:\\Users\\" + UserName();
        case CSIDL_COMMON_APPDATA:
            return u"C:\\ProgramData";
        case CSIDL_WINDOWS:
            return WindowsFolder(false);
        case CSIDL_SYSTEM:
            return WindowsFolder(true);
        case CSIDL_COMMON_DOCUMENTS:
            return u"C:\\Users\\Public\\Documents";
        default:
            return {};
    }
}

// Splits on semicolons, drops spaces and skips empty entries: "de-DE; ;en-US" gives two names. The
// result always holds at least one name.
std::vector<std::u16string> PreferredLanguages() {
    const std::u16string text = PfGetMachineSetting(u"UILanguage", u"en-US");
    std::vector<std::u16string> names;
    std::u16string current;
    for (WCHAR c : text) {
        if (c == u';') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else if (c != u' ') {
            current += c;
        }
    }
    if (!current.empty()) names.push_back(current);
    if (names.empty()) names.push_back(u"en-US");
    return names;
}

// Brings functions of different signatures to one pointer type so that they fit in one table; a
// caller must cast back to the real signature before calling.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

namespace {
// The wide and narrow forms differ only in their record types.
template <typename Info, typename InfoEx>
BOOL GetVersionInto(const char* function, Info* info) {
    DWORD error = 0;
    if (PfTakeFault(function, &error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller must set the size beforehand, since it alone tells the basic record from the
    // extended one. Any other size is refused before a field is written.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(Info) && size != sizeof(InfoEx)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    FillVersion(info, size, sizeof(Info), sizeof(InfoEx));
    return TRUE;
}
}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    return GetVersionInto<OSVERSIONINFOW, OSVERSIONINFOEXW>("GetVersionExW", info);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    return GetVersionInto<OSVERSIONINFOA, OSVERSIONINFOEXA>("GetVersionExA", info);
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
    for (int i = 0; i < 8; ++i) {
        if (!(typeMask & (1u << i))) continue;
        // The old three bits are cleared first, so a later call replaces the condition; otherwise
        // 1 followed by 2 would merge into 3. Condition 3 for type bit 0x02 gives 3 << 3, or 0x18.
        conditionMask &= ~(7ull << (3 * i));
        conditionMask |= static_cast<ULONGLONG>(condition & 7) << (3 * i);
    }
    return conditionMask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, DWORDLONG conditionMask) {
    if (!info || typeMask == 0) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    // Every field asked for needs a condition. A missing one is reported as ERROR_BAD_ARGUMENTS,
    // which lets callers tell a malformed request from a version that does not match.
    for (int i = 0; i < 8; ++i) {
        const DWORD bit = 1u << i;
        if ((typeMask & bit) && ConditionOf(conditionMask, bit) == 0) {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
    }
    const MachineVersion v = ReadMachineVersion();
    bool ok = true;

    // Major, minor, service-pack major and minor form one number.
    struct Level {
        DWORD bit;
        DWORD system;
        DWORD wanted;
    };
    // The order matters: the loop below takes the first difference it meets, so the most
    // significant part comes first.
    const Level levels[] = {
        {VER_MAJORVERSION, v.major, info->dwMajorVersion},
        {VER_MINORVERSION, v.minor, info->dwMinorVersion},
        {VER_SERVICEPACKMAJOR, 0, info->wServicePackMajor},
        {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor},
    };
    BYTE levelCondition = 0;
    int comparison = 0;
    for (const Level& level : levels) {
        if (!(typeMask & level.bit)) continue;
        // The condition of the first level asked for governs the whole number, and lower levels
        // count only while the higher ones are equal. With system 10.0 and wanted 6.1 under
        // VER_GREATER_EQUAL, major gives 1, minor is then ignored, and the test passes although 0
        // is less than 1.
        if (levelCondition == 0) levelCondition = ConditionOf(conditionMask, level.bit);
        if (comparison == 0) comparison = Compare(level.system, level.wanted);
    }
    if (levelCondition != 0) ok = ok && Meets(comparison, levelCondition);

    if (typeMask & VER_BUILDNUMBER)
        ok = ok && Meets(Compare(v.build, info->dwBuildNumber),
                         ConditionOf(conditionMask, VER_BUILDNUMBER));
    if (typeMask & VER_PLATFORMID)
        ok = ok && Meets(Compare(VER_PLATFORM_WIN32_NT, info->dwPlatformId),
                         ConditionOf(conditionMask, VER_PLATFORMID));
    if (typeMask & VER_PRODUCT_TYPE)
        ok = ok && Meets(Compare(VER_NT_WORKSTATION, info->wProductType),
                         ConditionOf(conditionMask, VER_PRODUCT_TYPE));
    if (typeMask & VER_SUITENAME) {
        // This is the same suite value that FillVersion reports. With VER_AND a wanted mask of
        // zero passes; with VER_OR it fails.
        const WORD suite = VER_SUITE_SINGLEUSERTS;
        const WORD wanted = info->wSuiteMask;
        const BYTE c = ConditionOf(conditionMask, VER_SUITENAME);
        if (c == VER_AND)
            ok = ok && (suite & wanted) == wanted;
        else if (c == VER_OR)
            ok = ok && (suite & wanted) != 0;
        else
            ok = ok && Meets(Compare(suite, wanted), c);
    }
    if (!ok) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    std::memset(info, 0, sizeof(*info));
    const std::u16string arch = PfGetMachineSetting(u"ProcessorArchitecture", u"9");
    unsigned value = 0;
    // Five digits are enough for 65535, and longer text is refused because value could wrap.
    // "70000" passes here but fails the range test below, and AMD64 is used.
    bool valid = !arch.empty() && arch.size() <= 5;
    for (WCHAR c : arch) {
        if (c < u'0' || c > u'9') {
            valid = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    info->wProcessorArchitecture =
        valid && value <= 0xFFFF ? static_cast<WORD>(value) : PROCESSOR_ARCHITECTURE_AMD64;
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->lpMinimumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(0x7FFFFFFEFFFFull));
    // hardware_concurrency answers 0 when the count is unknown. The cap of 64 matches the number
    // of bits in the processor mask.
    unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) processors = 1;
    if (processors > 64) processors = 64;
    info->dwNumberOfProcessors = processors;
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own. Four
    // processors give (1 << 4) - 1, or 0xF.
    info->dwActiveProcessorMask =
        processors >= 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << processors) - 1);
    info->dwProcessorType =
        info->wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? 586 : 8664;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

void GetSystemInfo(LPSYSTEM_INFO info) { GetNativeSystemInfo(info); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Counts 100-nanosecond units on a clock that setting the wall time does not move: 2 s and 500
    // ns give 20000005.
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must stay equal to the units per second used in QueryPerformanceCounter, or measured
    // intervals come out wrong.
    frequency->QuadPart = 10000000;
    return TRUE;
}

// Seconds and milliseconds come from one clock reading, so they belong to the same moment. A null
// pointer is ignored.
void GetLocalTime(SYSTEMTIME* systemTime) {
    if (systemTime == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1. Both number weekdays from Sunday as 0.
    systemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    systemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    systemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    systemTime->wDay = static_cast<WORD>(local.tm_mday);
    systemTime->wHour = static_cast<WORD>(local.tm_hour);
    systemTime->wMinute = static_cast<WORD>(local.tm_min);
    // A leap second shows as the last second of its minute.
    systemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    systemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

namespace {
// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000LL;

// Splits the count into two 32-bit halves; FileTimeTicks joins them again.
FILETIME ToFileTime(std::int64_t ticks) {
    FILETIME ft{};
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

std::uint64_t FileTimeTicks(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

// Works like GetLocalTime, but breaks the time down with gmtime_r, so no time zone applies.
void GetSystemTime(SYSTEMTIME* systemTime) {
    if (systemTime == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    systemTime->wYear = static_cast<WORD>(utc.tm_year + 1900);
    systemTime->wMonth = static_cast<WORD>(utc.tm_mon + 1);
    systemTime->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
    systemTime->wDay = static_cast<WORD>(utc.tm_mday);
    systemTime->wHour = static_cast<WORD>(utc.tm_hour);
    systemTime->wMinute = static_cast<WORD>(utc.tm_min);
    systemTime->wSecond = static_cast<WORD>(utc.tm_sec > 59 ? 59 : utc.tm_sec);
    systemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void GetSystemTimeAsFileTime(FILETIME* fileTime) {
    if (fileTime == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Unix seconds and nanoseconds become 100-nanosecond units and are then moved to the 1601
    // origin; at the Unix epoch itself the result is exactly kFileTimeEpochOffset.
    const std::int64_t ticks = static_cast<std::int64_t>(now.tv_sec) * 10000000LL +
                               now.tv_nsec / 100 + kFileTimeEpochOffset;
    *fileTime = ToFileTime(ticks);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (systemTime == nullptr || fileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *systemTime;
    const bool monthOk = st.wMonth >= 1 && st.wMonth <= 12;
    // A bad month gives 0 days, so kDays is never indexed out of range and the test below refuses
    // the date.
    const int monthDays =
        monthOk ? kDays[st.wMonth - 1] + (st.wMonth == 2 && IsLeapYear(st.wYear) ? 1 : 0) : 0;
    // Year 1601 keeps the count from going negative, and 30827 is the last full year whose ticks
    // fit in a signed 64-bit integer. wDayOfWeek is not looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || !monthOk || st.wDay < 1 || st.wDay > monthDays ||
        st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Days since 1601-01-01, by whole years and then months.
    std::int64_t days = 0;
    const int y = st.wYear - 1601;
    // Leap days of the completed years are added by the Gregorian rule. For 1970, y is 369: 134685
    // + 92 - 3 + 0 = 134774 days, which is 11644473600 seconds and agrees with
    // kFileTimeEpochOffset.
    days = static_cast<std::int64_t>(y) * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < st.wMonth; ++m) {
        // The current year's own leap day is added here, once February has passed.
        days += kDays[m - 1] + (m == 2 && IsLeapYear(st.wYear) ? 1 : 0);
    }
    days += st.wDay - 1;
    const std::int64_t seconds = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    *fileTime = ToFileTime(seconds * 10000000LL + st.wMilliseconds * 10000LL);
    return TRUE;
}

// A null pointer counts as time zero. The values are compared and not subtracted, since a 64-bit
// difference would not fit in a LONG.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    const std::uint64_t a = first ? FileTimeTicks(*first) : 0;
    const std::uint64_t b = second ? FileTimeTicks(*second) : 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    // Cleared first, so that every later failure leaves the caller an empty string.
    path[0] = 0;
    DWORD error = 0;
    if (PfTakeFault("SHGetFolderPathW", &error)) return HRESULT_FROM_WIN32(error);
    // Flag bits are masked off to leave the folder number. The folder is created whether or not a
    // flag asks for it.
    const std::u16string known = KnownFolder(folder & ~CSIDL_FLAG_MASK);
    if (known.empty() || known.size() >= MAX_PATH) return E_INVALIDARG;
    const int made = SHCreateDirectoryExW(nullptr, known.c_str(), nullptr);
    // A folder that exists already is the usual case and counts as success.
    if (made != static_cast<int>(ERROR_SUCCESS) && made != static_cast<int>(ERROR_ALREADY_EXISTS))
        return E_FAIL;
    // The extra character is the terminator. The caller's buffer must hold MAX_PATH characters,
    // the bound tested above.
    std::memcpy(path, known.c_str(), (known.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

int SHCreateDirectoryExW(HWND, LPCWSTR pathText, const SECURITY_ATTRIBUTES*) {
    // Stores the code as the last error as well as returning it, so both ways of asking agree, on
    // success too.
    auto answer = [](DWORD error) {
        SetLastError(error);
        return static_cast<int>(error);
    };
    DWORD faultError = 0;
    if (PfTakeFault("SHCreateDirectoryExW", &faultError)) return answer(faultError);
    if (!pathText) return answer(ERROR_BAD_PATHNAME);
    std::u16string path(pathText);
    if (!IsAbsolute(path)) return answer(ERROR_BAD_PATHNAME);
    // The length is tested before trailing separators are dropped, so they count towards the
    // limit.
    if (path.size() >= 248) return answer(ERROR_FILENAME_EXCED_RANGE);
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();

    const DWORD existing = GetFileAttributesW(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES)
        return answer((existing & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS
                                                            : ERROR_FILE_EXISTS);

    // Every folder from the drive's root down, each made when missing.
    for (size_t i = 3; i <= path.size(); ++i) {
        // Stops at each separator and at the end of the path. For "C:\a\b" the prefixes are "C:\a"
        // at i = 4 and "C:\a\b" at i = 6.
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (IsSeparator(path[i - 1])) continue;  // doubled separator
        const std::u16string prefix = path.substr(0, i);
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // A file stands where a folder is needed, so nothing can be made below it.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return answer(ERROR_PATH_NOT_FOUND);
            continue;
        }
        if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS) continue;  // made by someone else meanwhile
            // A failure that left no error code must not be returned as ERROR_SUCCESS.
            return answer(error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND);
        }
    }
    return answer(ERROR_SUCCESS);
}

BOOL GetUserPreferredUILanguages(DWORD flags, ULONG* numLanguages, WCHAR* buffer,
                                 ULONG* bufferSize) {
    if (!numLanguages || !bufferSize || (flags != 0 && flags != MUI_LANGUAGE_NAME)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<std::u16string> names = PreferredLanguages();
    std::u16string list;
    for (const auto& name : names) {
        list += name;
        list += u'\0';
    }
    // Each name ends in a zero and one more closes the list, so "en-US" alone needs 5 + 1 + 1 = 7
    // characters.
    list += u'\0';
    const ULONG needed = static_cast<ULONG>(list.size());
    *numLanguages = static_cast<ULONG>(names.size());
    // A null buffer asks only for the size, whatever *bufferSize held.
    if (!buffer) {
        *bufferSize = needed;
        return TRUE;
    }
    // The needed size is handed back with the error, so the caller can allocate and call again.
    if (*bufferSize < needed) {
        *bufferSize = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, list.data(), list.size() * sizeof(WCHAR));
    *bufferSize = needed;
    return TRUE;
}

PfBuiltinExports PfSystemKernel32Exports() {
    return {
        {"GetVersionExW", Export(&GetVersionExW)},
        {"GetVersionExA", Export(&GetVersionExA)},
        {"VerSetConditionMask", Export(&VerSetConditionMask)},
        {"VerifyVersionInfoW", Export(&VerifyVersionInfoW)},
        {"GetNativeSystemInfo", Export(&GetNativeSystemInfo)},
        {"GetSystemInfo", Export(&GetSystemInfo)},
        {"QueryPerformanceCounter", Export(&QueryPerformanceCounter)},
        {"QueryPerformanceFrequency", Export(&QueryPerformanceFrequency)},
        {"GetUserPreferredUILanguages", Export(&GetUserPreferredUILanguages)},
    };
}

namespace {

// The registrars of the higher areas' built-in modules, and whether the
// system's modules were registered already (a registrar added later runs at
// once).
struct ModuleRegistrars {
    // Guards both list and registered. It is not recursive, so no registrar may be called while it
    // is held.
    std::mutex lock;
    std::vector<PfBuiltinModuleRegistrar> list;
    bool registered = false;
};

ModuleRegistrars& Registrars() {
    // Built on first use, so registrars can be added from other files' static initialisers
    // whatever order those run in.
    static ModuleRegistrars registrars;
    return registrars;
}

}  // namespace

void PfAddBuiltinModuleRegistrar(PfBuiltinModuleRegistrar registrar) {
    if (registrar == nullptr) return;
    ModuleRegistrars& r = Registrars();
    bool now = false;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Adding the same registrar again is ignored, so it is not run twice.
        if (std::find(r.list.begin(), r.list.end(), registrar) != r.list.end()) return;
        r.list.push_back(registrar);
        // The flag is read under the same lock as the insertion. A registrar is thus either in the
        // list that PfRegisterSystemModules copies or sees registered as true and runs itself.
        now = r.registered;
    }
    // Outside the lock: the registrar registers modules of its own.
    if (now) registrar();
}

void PfRegisterSystemModules() {
    PfBuiltinExports kernel32 = PfSystemKernel32Exports();
    // The ANSI loader's exports join the same list, so Kernel32 is registered once with both sets.
    for (auto& entry : PfKernel32AnsiLoaderExports()) kernel32.push_back(std::move(entry));
    PfRegisterBuiltinModule(u"Kernel32", kernel32);
    std::vector<PfBuiltinModuleRegistrar> registrars;
    {
        ModuleRegistrars& r = Registrars();
        std::lock_guard<std::mutex> guard(r.lock);
        r.registered = true;
        // The registrars run from a copy after the lock is released, because one of them may call
        // PfAddBuiltinModuleRegistrar, which takes the lock again.
        registrars = r.list;
    }
    for (PfBuiltinModuleRegistrar registrar : registrars) registrar();
}
