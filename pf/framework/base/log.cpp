#include "framework/base/log.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/critical_section.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

// What all `CLog` objects of the module share.  The lock guards every item,
// and the appends to the files, so that the messages of two threads reach a
// file one after the other.
struct LogState {
    CCriticalSection2 lock;
    std::u16string configPath;
    bool levelRead = false;
    DWORD level = 0;
    bool frequencyRead = false;
    LONGLONG frequency = 0;
    LONGLONG entryStamp = 0;
    LONGLONG exitStamp = 0;
    std::u16string driveRoot;
};

LogState& State() {
    static LogState state;
    return state;
}

// The caller holds the lock.
DWORD ReadLevelLocked(LogState& state) {
    if (state.levelRead) return state.level;
    // Set before reading: whatever comes of this read, the word is not read
    // again in this process.
    state.levelRead = true;
    // Without a configuration file there is nothing to read; an empty name
    // would make the profile functions look into the Windows directory.
    if (state.configPath.empty()) return state.level;
    const std::u16string fallback = Utf8ToWide(std::to_string(state.level));
    WCHAR value[MAX_PATH] = {};
    const DWORD length = GetPrivateProfileStringW(u"Log", u"Log", fallback.c_str(), value, MAX_PATH,
                                                  state.configPath.c_str());
    if (length > 0)
        state.level = StringToUInt(WideToUtf8(std::u16string(value, std::min(length, MAX_PATH))));
    return state.level;
}

LONGLONG Counter() {
    LARGE_INTEGER now{};
    return QueryPerformanceCounter(&now) ? now.QuadPart : 0;
}

// The text of a fixed-size UTF-16 field, up to its first zero or its end.
std::string FieldText(const WCHAR* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != 0) ++length;
    return WideToUtf8(std::u16string(field, length));
}

template <typename Number>
void Line(std::ostream& out, std::string_view name, Number value) {
    CLog::WriteDumpLine(out, name, std::to_string(value));
}

}  // namespace

// ---- Message buffer --------------------------------------------------------

CLog::Buffer::int_type CLog::Buffer::overflow(int_type ch) {
    if (m_keep && !traits_type::eq_int_type(ch, traits_type::eof()))
        m_text.push_back(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
}

std::streamsize CLog::Buffer::xsputn(const char_type* s, std::streamsize n) {
    if (m_keep && n > 0) m_text.append(s, static_cast<size_t>(n));
    return n;
}

// ---- Objects ---------------------------------------------------------------

CLog::CLog() : std::ostream(nullptr) {
    rdbuf(&m_buffer);
    setf(std::ios::left);
    Open(kDebugLogName);
}

CLog::CLog(const std::u16string& fileName, bool exitMark) : std::ostream(nullptr) {
    rdbuf(&m_buffer);
    setf(std::ios::fixed, std::ios::floatfield);
    precision(6);
    setf(std::ios::left);
    Open(fileName);
    *this << (exitMark ? "OUT>>" : "IN <<");

    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (!state.frequencyRead) {
        state.frequencyRead = true;
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency)) state.frequency = frequency.QuadPart;
    }
    if (exitMark)
        state.exitStamp = Counter();
    else if (state.entryStamp == 0)
        state.entryStamp = Counter();
}

CLog::~CLog() {
    if (m_file != INVALID_HANDLE_VALUE) {
        const std::string& text = m_buffer.Text();
        {
            // One append per message, under the lock: another thread's
            // message lands wholly before or after this one.
            CCriticalSectionLock guard(State().lock);
            size_t done = 0;
            while (done < text.size()) {
                const DWORD chunk =
                    static_cast<DWORD>(std::min<size_t>(text.size() - done, 0x40000000));
                DWORD written = 0;
                if (!WriteFile(m_file, text.data() + done, chunk, &written, nullptr) ||
                    written == 0)
                    break;
                done += written;
            }
        }
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    unsetf(std::ios::left);
    rdbuf(nullptr);
}

void CLog::Open(const std::u16string& fileName) {
    m_file = OpenLogFile(fileName);
    m_buffer.Keep(m_file != INVALID_HANDLE_VALUE);
}

// ---- Process-wide state ----------------------------------------------------

DWORD CLog::GetLogLevel() {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    return ReadLevelLocked(state);
}

void CLog::SetConfigPath(const std::u16string& path) {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.configPath.empty()) state.configPath = path;
}

std::u16string CLog::GetConfigPath() {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.configPath;
}

void CLog::ResetProcessState() {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.configPath.clear();
    state.levelRead = false;
    state.level = 0;
    state.frequencyRead = false;
    state.frequency = 0;
    state.entryStamp = 0;
    state.exitStamp = 0;
    state.driveRoot.clear();
}

float CLog::GetElapsedSeconds() {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    // Without both stamps there is no call to time: a missing stamp would
    // otherwise count as the machine's start and give a nonsense time.
    float seconds = 0.0f;
    if (state.frequency != 0 && state.entryStamp != 0 && state.exitStamp != 0)
        seconds = static_cast<float>(static_cast<double>(state.exitStamp - state.entryStamp) /
                                     static_cast<double>(state.frequency));
    state.entryStamp = 0;
    state.exitStamp = 0;
    return seconds;
}

// ---- Files and folders -----------------------------------------------------

std::u16string CLog::GetSystemDriveRoot() {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.driveRoot.empty()) {
        WCHAR folder[MAX_PATH] = {};
        const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
        const std::u16string windows(folder, std::min<UINT>(length, MAX_PATH - 1));
        const size_t slash = windows.find(u'\\');
        if (slash != std::u16string::npos) state.driveRoot = windows.substr(0, slash + 1);
    }
    return state.driveRoot;
}

std::u16string CLog::GetLogFolder(const std::u16string& fileName) {
    const std::u16string root = GetSystemDriveRoot();
    if (root.empty()) return {};
    const std::u16string folder =
        root + (fileName == kDebugLogName ? u"DEBUG_LOG" : u"DEBUG_LOG\\WIN2000");
    auto isFolder = [&] {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    if (isFolder()) return folder + u"\\";
    // Another process may make the folder at the same moment: what counts is
    // that it is there afterwards.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (isFolder()) {
        // The logs carry the settings of the users' jobs: the folders made
        // for them are their owner's alone.
        PfKeepToOwner(root + u"DEBUG_LOG");
        PfKeepToOwner(folder);
        return folder + u"\\";
    }
    // Without its folder the file would land somewhere nobody looks for it.
    return {};
}

HANDLE CLog::OpenLogFile(const std::u16string& fileName) {
    LogState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (ReadLevelLocked(state) == 0) return INVALID_HANDLE_VALUE;
    const std::u16string folder = GetLogFolder(fileName);
    if (folder.empty()) return INVALID_HANDLE_VALUE;
    const std::u16string path = folder + fileName;
    // Append access: every message lands at the end in one piece, also when
    // the other plug-in or another process writes the same file.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Readable by its owner alone, whatever the umask made it.
    if (file != INVALID_HANDLE_VALUE) PfKeepToOwner(path);
    return file;
}

// ---- Dumps -----------------------------------------------------------------

void CLog::WriteDumpLine(std::ostream& out, std::string_view name, std::string_view value) {
    std::string line(name);
    if (line.size() < 25) line.append(25 - line.size(), ' ');
    line += "=  ";
    line += value;
    out << line << std::endl;
}

void CLog::DumpPublicDevmode(std::ostream& out, const DEVMODEW* dm) {
    if (dm == nullptr) return;
    out << "<PublicDevmode>" << std::endl;
    WriteDumpLine(out, "dmDeviceName", FieldText(dm->dmDeviceName, CCHDEVICENAME));
    Line(out, "dmSpecVersion", dm->dmSpecVersion);
    Line(out, "dmDriverVersion", dm->dmDriverVersion);
    Line(out, "dmSize", dm->dmSize);
    Line(out, "dmDriverExtra", dm->dmDriverExtra);
    Line(out, "dmFields", dm->dmFields);
    Line(out, "dmOrientation", dm->dmOrientation);
    Line(out, "dmPaperSize", dm->dmPaperSize);
    Line(out, "dmPaperLength", dm->dmPaperLength);
    Line(out, "dmPaperWidth", dm->dmPaperWidth);
    Line(out, "dmScale", dm->dmScale);
    Line(out, "dmCopies", dm->dmCopies);
    Line(out, "dmDefaultSource", dm->dmDefaultSource);
    Line(out, "dmPrintQuality", dm->dmPrintQuality);
    Line(out, "dmColor", dm->dmColor);
    Line(out, "dmDuplex", dm->dmDuplex);
    Line(out, "dmYResolution", dm->dmYResolution);
    Line(out, "dmTTOption", dm->dmTTOption);
    Line(out, "dmCollate", dm->dmCollate);
    WriteDumpLine(out, "dmFormName", FieldText(dm->dmFormName, CCHFORMNAME));
    Line(out, "dmLogPixels", dm->dmLogPixels);
    Line(out, "dmBitsPerPel", dm->dmBitsPerPel);
    Line(out, "dmPelsWidth", dm->dmPelsWidth);
    Line(out, "dmPelsHeight", dm->dmPelsHeight);
    Line(out, "dmDisplayFlags", dm->dmNup);
    Line(out, "dmDisplayFrequency", dm->dmDisplayFrequency);
    Line(out, "dmICMMethod", dm->dmICMMethod);
    Line(out, "dmICMIntent", dm->dmICMIntent);
    Line(out, "dmMediaType", dm->dmMediaType);
    Line(out, "dmDitherType", dm->dmDitherType);
    Line(out, "dmReserved1", dm->dmReserved1);
    Line(out, "dmReserved2", dm->dmReserved2);
    Line(out, "dmPanningWidth", dm->dmPanningWidth);
    Line(out, "dmPanningHeight", dm->dmPanningHeight);
}

const DevmodeFieldName kDevmodeFieldNames[kDevmodeFieldNameCount] = {
    {0x00000001, "dmOrientation"},
    {0x00000002, "dmPaperSize"},
    {0x00000004, "dmPaperLength"},
    {0x00000008, "dmPaperWidth"},
    {0x00000010, "dmScale"},
    {0x00000020, "dmPosition"},
    {0x00000040, "dmNup"},
    {0x00000080, "dmDisplayOrientation"},
    {0x00000100, "dmCopies"},
    {0x00000200, "dmDefaultSource"},
    {0x00000400, "dmPrintQuality"},
    {0x00000800, "dmColor"},
    {0x00001000, "dmDuplex"},
    {0x00002000, "dmYResolution"},
    {0x00004000, "dmTTOption"},
    {0x00008000, "dmCollate"},
    {0x00010000, "dmFormName"},
    {0x00020000, "dmLogPixels"},
    {0x00040000, "dmBitsPerPel"},
    {0x00080000, "dmPelsWidth"},
    {0x00100000, "dmPelsheight"},
    {0x00200000, "dmDisplayFlags"},
    {0x00400000, "dmDisplayFrequen"},
    {0x00800000, "dmICMMetHod"},
    {0x01000000, "dmICMintent"},
    {0x02000000, "dmMediaType"},
    {0x04000000, "dmDitherType"},
    {0x10000000, "dmPanningHeight"},
    {0x20000000, "dmDisplayFixedOutPut"},
};

void CLog::DumpDevmodeFields(std::ostream& out, const DEVMODEW* dm) {
    if (dm == nullptr) return;
    out << "<dmFields>" << std::endl;
    for (const auto& field : kDevmodeFieldNames)
        WriteDumpLine(out, field.name, (dm->dmFields & field.bit) != 0 ? "ON" : "OFF");
}

// ---- Whole DEVMODE dumps (the private settings are dumped by the caller's
// dump, which reads them) ---------------------------------------------------

void CLog::DumpDevmode(std::ostream& out, const DEVMODEW* devmode, DWORD size,
                       const PrivateSettingsDump& privateSettings, DWORD parts) {
    if (devmode == nullptr) return;
    // The dumps read a whole public record: a shorter DEVMODE is shown
    // through a zeroed copy of the bytes it really has.
    DEVMODEW copy{};
    size_t have = std::min<size_t>(size, sizeof(DEVMODEW));
    if (have >= offsetof(DEVMODEW, dmSize) + sizeof(WORD))
        have = std::min<size_t>(have, devmode->dmSize);
    std::memcpy(&copy, devmode, have);
    if ((parts & kPublicDevmode) != 0) DumpPublicDevmode(out, &copy);
    if ((parts & kDevmodeFields) != 0) DumpDevmodeFields(out, &copy);
    if ((parts & kPrivateSettings) != 0 && privateSettings) privateSettings(out);
}

void CLog::LogDevmode(DWORD group, std::string_view title, const DEVMODEW* devmode, DWORD size,
                      const PrivateSettingsDump& privateSettings) {
    if (!IsOn(group)) return;
    CLog log;
    log << title << std::endl;
    DumpDevmode(log, devmode, size, privateSettings, GetLogLevel());
}

}  // namespace Zqpf
