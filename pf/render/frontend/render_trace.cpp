/*
 * Writes a line-based diagnostic trace for the render hooks, to a shared text file or to the
 * debugger, under switches read from the LOG section of a printer's .cfg file. LoadTraceSettings
 * finds that file and reads the switches and the item list into process-wide state; without a path
 * the switches stay 0 and nothing is written. TraceEnter, TraceValue and TraceLeave share time
 * stamps to time a hook call, while TraceDevmode dumps job items and device mode fields. Lines end
 * up in WriteLineLocked under one lock, which nested calls take again on the same thread, so it
 * has to be re-entrant.
 */
#include "render/frontend/render_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/critical_section.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/items/adapters/ddm_adapters_job.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

namespace {

constexpr const char16_t* kTraceFileName = u"DDI_UM_TRACE_LOG.txt";
constexpr const char16_t* kItemLinePrefix = u"LOGOUT.DDMID=";
constexpr size_t kFrameWidth = 69;

// The trace's process-wide state.  One lock guards it and every write, so
// that a line of one thread is whole before another thread's line starts.
struct TraceState {
    CCriticalSection2 lock;
    // Empty when the driver lists no .cfg file or its path is longer than MAX_PATH.
    std::u16string settingsPath;
    DWORD switches = 0;
    // Set even when the read fails, so that a missing or malformed setting is not looked up again
    // for each line; LoadTraceSettings forces a new read.
    bool settingsRead = false;
    int hookDecision = -1;  // -1 undecided, 0 off, 1 on
    std::vector<WORD> items;
    std::u16string fileName;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Counts the opens beyond the first: an open file with a count of 0 has one opener.
    int openCount = 0;
    LONGLONG frequency = 0;
    // One pair of stamps serves the whole process; 0 means not taken.
    LONGLONG startCount = 0;
    LONGLONG endCount = 0;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// Returns 0 when the counter cannot be read, which the callers treat like a stamp that was not
// taken.
LONGLONG Now() {
    LARGE_INTEGER value{};
    return QueryPerformanceCounter(&value) ? value.QuadPart : 0;
}

// The size test comes first because the comparison reads prefix.size() characters of a view that
// need not end in a zero.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// The caller holds the lock.
DWORD SwitchesLocked(TraceState& state) {
    // ReadTraceSettings takes the lock a second time here, on the thread that already holds it.
    if (!state.settingsRead) ReadTraceSettings();
    return state.switches;
}

// The decision on hook lines is kept for the process once it is taken; it
// is taken only when the printer's settings file is known.  A hook called
// before any PDEV (a load probe, a DisableDriver) has no settings yet: it
// writes nothing and leaves the decision to the first hook that has them.
bool HookLinesOnLocked(TraceState& state) {
    if (state.hookDecision < 0) {
        const DWORD switches = SwitchesLocked(state);
        if (state.settingsPath.empty()) return false;
        state.hookDecision = (switches & kTraceOn) != 0 && (switches & kTraceHooks) != 0 ? 1 : 0;
    }
    return state.hookDecision == 1;
}

// The line as the file holds it: ANSI text of at most 513 bytes, never cut
// inside a double-byte character, and a line feed.
std::string FileLine(std::u16string_view line) {
    // The limit is checked again in bytes, since WriteLineLocked counted wide characters: 400
    // double-byte characters pass there but need 800 bytes here.
    std::string narrow = WideToAnsi(std::u16string(line));
    if (narrow.size() > kTraceLineLimit - 1) {
        narrow.resize(kTraceLineLimit - 1);
        TruncateDbcsString(static_cast<WORD>(kTraceLineLimit - 1), narrow.data());
        // The shortened text is measured up to its first zero, so a character dropped at the cut
        // does not leave a stray byte before the line feed.
        narrow.resize(std::strlen(narrow.c_str()));
    }
    narrow.push_back('\n');
    return narrow;
}

// The path is built once and kept until ResetTraceState. When the folder cannot be had nothing is
// kept, so the next line tries again.
bool OpenFileLocked(TraceState& state) {
    if (state.fileName.empty()) {
        WCHAR folder[MAX_PATH] = {};
        if (GetDebugLogFolder(folder) == 0) return false;
        state.fileName = std::u16string(folder) + u"\\" + kTraceFileName;
    }
    // Append access: each line lands at the end in one piece, also when
    // another process writes the same file.
    state.file = CreateFileW(state.fileName.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // The trace carries the job's settings: its owner's alone.
    if (state.file != INVALID_HANDLE_VALUE) PfKeepToOwner(state.fileName);
    return state.file != INVALID_HANDLE_VALUE;
}

// The caller has read the settings already, as the switches are used here directly. The debugger
// gets the full wide line, without the ANSI conversion and the byte cut of the file.
bool WriteLocked(TraceState& state, std::u16string_view line) {
    if (state.switches & kTraceToDebugger) {
        std::u16string text(line);
        text.push_back(u'\n');
        OutputDebugStringW(text.c_str());
        return true;
    }
    const std::string bytes = FileLine(line);
    // A file that TraceOpen or a dump left open stays open; otherwise the file is opened and
    // closed around this one line.
    const bool openedHere = state.file == INVALID_HANDLE_VALUE;
    if (openedHere && !OpenFileLocked(state)) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(state.file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    if (openedHere) {
        CloseHandle(state.file);
        state.file = INVALID_HANDLE_VALUE;
    }
    return ok;
}

// Returns 0 for a line that is too long, even with the trace off, and 1 when the trace is off: a
// switched-off trace counts as success.
int WriteLineLocked(TraceState& state, std::u16string_view line) {
    if (line.size() >= kTraceLineLimit) return 0;
    if ((SwitchesLocked(state) & kTraceOn) == 0) return 1;
    return WriteLocked(state, line) ? 1 : 0;
}

std::u16string Widen(const std::string& text) { return Utf8ToWide(text); }

}  // namespace

// ---- Settings --------------------------------------------------------------------

int LoadTraceSettings(HANDLE printer) {
    std::u16string found;
    CDriverInfo3 driver(printer);
    if (const DRIVER_INFO_3W* info = driver.GetBuffer();
        info != nullptr && info->pDependentFiles != nullptr) {
        // The list lies in the spooler's packed answer; the walk stays inside
        // that buffer whatever the list's terminators.
        const WCHAR* p = info->pDependentFiles;
        const auto* begin = reinterpret_cast<const WCHAR*>(driver.Data());
        const WCHAR* end = begin + driver.Size() / sizeof(WCHAR);
        // A list pointer before the buffer is turned into an empty walk; one past its end fails
        // the loop condition by itself.
        if (p < begin) p = end;
        while (p < end && *p != 0) {
            const WCHAR* start = p;
            while (p < end && *p != 0) ++p;
            // A copy, so the name found outlives the driver information it came from.
            const std::u16string file(start, p);
            ++p;
            const size_t dot = file.rfind(u'.');
            if (dot != std::u16string::npos &&
                CompareStringOrdinal(file.c_str() + dot, -1, u".cfg", -1, TRUE) == CSTR_EQUAL) {
                found = file;
                break;
            }
        }
    }
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.settingsPath = found.size() <= MAX_PATH ? found : std::u16string();
    // Called directly rather than left to SwitchesLocked, because an earlier query without a path
    // may already have set settingsRead.
    ReadTraceSettings();
    return 1;
}

int ReadTraceSettings() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    // The switches are cleared before anything can fail, so a failed read leaves the trace off
    // instead of keeping the former printer's switches.
    state.switches = 0;
    state.settingsRead = true;
    if (state.settingsPath.empty()) return 0;
    WCHAR value[64] = {};
    const DWORD length =
        GetPrivateProfileStringW(u"LOG", u"Log", u"0", value, 64, state.settingsPath.c_str());
    DWORD number = 0;
    // Ten characters are the longest 32-bit number in either notation: 0xFFFFFFFF or 4294967295. A
    // missing key yields the default "0", which is a valid reading with all switches off.
    if (length == 0 || length > 10 || ParseWideNumber(value, &number) == 0) return 0;
    state.switches = number;
    ReadTraceItemList();
    return 1;
}

int ReadTraceItemList() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.items.clear();
    if (state.settingsPath.empty()) return 0;
    std::vector<std::u16string> lines;
    if (!ReadIniSection(state.settingsPath.c_str(), u"LOG", lines)) return 0;
    size_t counted = 0;
    for (const std::u16string& line : lines) {
        if (!StartsWithNoCase(line, kItemLinePrefix)) continue;
        // Counts matching lines, not accepted ids, so invalid and repeated lines use up the limit
        // too.
        if (++counted > kTraceItemListMax) break;
        DWORD id = 0;
        const std::u16string value = line.substr(std::u16string_view(kItemLinePrefix).size());
        // Item ids are 16-bit: a larger number names no item.
        if (ParseWideNumber(value.c_str(), &id) == 0 || id == 0 || id > 0xFFFF) continue;
        // A repeated id is dropped and the order of the file is kept, which is also the order of
        // the dump.
        if (std::find(state.items.begin(), state.items.end(), static_cast<WORD>(id)) ==
            state.items.end())
            state.items.push_back(static_cast<WORD>(id));
    }
    return 1;
}

int IsTraceOn() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    return (SwitchesLocked(state) & kTraceOn) != 0 ? 1 : 0;
}

DWORD GetTraceSwitches() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    return SwitchesLocked(state);
}

// Unlike IsTraceOn, this does not read the settings on demand; TraceDevmode calls IsTraceOn first,
// so the list is filled by then.
size_t GetTraceItemCount() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.items.size();
}

// Closes the file whatever the open count. With the path gone, later queries yield 0 until
// LoadTraceSettings runs again.
void ResetTraceState() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.file != INVALID_HANDLE_VALUE) CloseHandle(state.file);
    state.file = INVALID_HANDLE_VALUE;
    state.openCount = 0;
    state.settingsPath.clear();
    state.switches = 0;
    state.settingsRead = false;
    state.hookDecision = -1;
    state.items.clear();
    state.fileName.clear();
    state.frequency = 0;
    state.startCount = 0;
    state.endCount = 0;
}

// ---- File --------------------------------------------------------------------------

int TraceOpen() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    const DWORD switches = SwitchesLocked(state);
    if ((switches & kTraceOn) == 0 || (switches & kTraceToDebugger) != 0) return 0;
    if (state.file != INVALID_HANDLE_VALUE) {
        ++state.openCount;
        return 1;
    }
    return OpenFileLocked(state) ? 1 : 0;
}

// Three opens leave a count of 2, so two closes just count down and the third closes the handle.
// Returns 0 when nothing was open.
int TraceClose() {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.openCount > 0) {
        --state.openCount;
        return 1;
    }
    if (state.file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(state.file);
    state.file = INVALID_HANDLE_VALUE;
    return 1;
}

// ---- Lines ----------------------------------------------------------------------------

std::u16string TraceFormat(const char* format, ...) {
    if (format == nullptr) return {};
    va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so it works on a copy and leaves the original
    // for the second pass.
    va_list copy;
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        // vsnprintf needs room for the final zero, which the second resize removes again.
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(arguments);
    return Widen(text);
}

int TraceWrite(std::u16string_view line) {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    return WriteLineLocked(state, line);
}

int TraceEnter(std::u16string_view text) {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    // Switched-off hook lines count as success, and no stamp is taken.
    if (!HookLinesOnLocked(state)) return 1;
    if (text.size() >= kTraceLineLimit) return 0;
    if (state.frequency == 0) {
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency)) state.frequency = frequency.QuadPart;
    }
    // Nested hooks keep the outermost entry's time.
    if (state.startCount == 0) state.startCount = Now();
    std::u16string line = u"IN <<";
    // Five characters of prefix and 508 of text make at most 513.
    line += text.substr(0, 508);
    return WriteLineLocked(state, line);
}

int TraceValue(std::u16string_view text) {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (!HookLinesOnLocked(state)) return 1;
    if (text.size() >= kTraceLineLimit) return 0;
    if (state.frequency == 0) {
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency)) state.frequency = frequency.QuadPart;
    }
    // Overwritten by each return line, so the last one before TraceLeave marks the end of the
    // call.
    state.endCount = Now();
    std::u16string line = u"OUT>>";
    line += text.substr(0, 508);
    return WriteLineLocked(state, line);
}

std::u16string TraceTimeMessage(int elapsed) {
    if (elapsed == 0) return u" -> Calling Time is less than 1 nanosecond.";
    return TraceFormat(" -> Calling Time is %d nanoseconds.", elapsed);
}

// Writes the closing line with the elapsed time and then an empty line that separates the calls. A
// frequency of 0 means that neither TraceEnter nor TraceValue has got as far as a stamp, and
// nothing is written.
int TraceLeave(std::u16string_view text) {
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (!HookLinesOnLocked(state) || state.frequency == 0) return 1;
    // A hook that wrote no return line ends its call now; without an entry
    // stamp there is no call to time.
    if (state.endCount == 0) state.endCount = Now();
    int elapsed = 0;
    if (state.startCount != 0 && state.endCount >= state.startCount)
        elapsed = static_cast<int>(static_cast<float>(state.endCount - state.startCount) /
                                   static_cast<float>(state.frequency) * 1000.0f);
    // Both stamps are cleared before the write, so the next entry starts afresh even when this
    // line fails.
    state.startCount = 0;
    state.endCount = 0;
    std::u16string line = u"OUT>>";
    line += text;
    line += TraceTimeMessage(elapsed);
    const int written = WriteLineLocked(state, line);
    if (written == 0) return 0;
    return WriteLineLocked(state, u"");
}

// ---- Dumps ------------------------------------------------------------------------------

int TraceItemValue(WORD item, RenderPDEV* pdev) {
    if (item == 0) return 1;
    WORD type = 0;
    DWORD length = 0;
    unsigned char slot[8] = {};
    if (CallQueryDeviceItem(item, pdev, &type, &length, slot) != kDeviceItemOk) return 0;
    DWORD value32 = 0;
    WORD value16 = 0;
    // The slot is copied out at both widths because the type decides which one is meaningful;
    // memcpy avoids reading the byte array through a pointer of another type.
    std::memcpy(&value32, slot, 4);
    std::memcpy(&value16, slot, 2);
    // A password item's value never reaches the trace, in any form.
    if (PasswordFeatureOfItem(item)[0] != 0)
        return TraceWrite(TraceFormat("[0x%04x] = [%s]", item, CLog::Mask()));
    switch (type) {
        case 1:
        case 10:
            return TraceWrite(TraceFormat("[0x%04x] = [%d]", item, static_cast<int>(value32)));
        // Passing through short keeps the sign: the bytes FF FF print as -1, not 65535.
        case 2:
            return TraceWrite(TraceFormat("[0x%04x] = [%d]", item,
                                          static_cast<int>(static_cast<short>(value16))));
        case 3:
            return TraceWrite(TraceFormat("[0x%04x] = [0x%02x]", item, value16));
        case 4:
            return TraceWrite(TraceFormat("[0x%04x] = [%ld]", item,
                                          static_cast<long>(static_cast<LONG>(value32))));
        case 5:
            return TraceWrite(TraceFormat("[0x%04x] = [0x%04x]", item, value32));
        // Here the slot holds a pointer to the text, not the text itself; null prints as empty
        // brackets. A text that makes the line too long is refused by WriteLineLocked, not cut.
        case 6: {
            const WCHAR* text = nullptr;
            std::memcpy(&text, slot, sizeof text);
            std::u16string line = TraceFormat("[0x%04x] = [", item);
            if (text != nullptr) line += text;
            line += u"]";
            return TraceWrite(line);
        }
        case 8:
            return TraceWrite(TraceFormat("[0x%04x] = [0x%x]", item, slot[0]));
        default:
            return TraceWrite(u"???");
    }
}

// Returns 1 after a dump, 0 when the switch is off or there is no device mode; the latter still
// leaves a line in the trace.
int TraceDevmodeFields(const char* heading, const DEVMODEW* devmode) {
    if (!IsTraceOn() || (GetTraceSwitches() & kTraceDevmodeFields) == 0) return 0;
    if (devmode == nullptr) {
        TraceWrite(u"lpDevmode = NULL");
        return 0;
    }
    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    // One open for the whole dump, not one per line.
    const bool openedHere = state.file == INVALID_HANDLE_VALUE &&
                            (state.switches & kTraceToDebugger) == 0 && OpenFileLocked(state);
    if (heading != nullptr) WriteLineLocked(state, Widen(heading));
    for (const auto& field : kDevmodeFieldNames)
        WriteLineLocked(state, TraceFormat("%s = %s", field.name,
                                           (devmode->dmFields & field.bit) != 0 ? "ON" : "OFF"));
    // Closes just what this call opened, so a file held by TraceOpen stays open for its owner.
    if (openedHere) {
        CloseHandle(state.file);
        state.file = INVALID_HANDLE_VALUE;
    }
    return 1;
}

// Returns 1 whether or not anything is dumped. The lock is held for the whole dump, item queries
// included, so lines of other threads wait until the closing frame.
int TraceDevmode(DWORD event, const char* heading, RenderPDEV* pdev) {
    if (pdev == nullptr || !IsTraceOn()) return 1;
    const DWORD switches = GetTraceSwitches();
    constexpr DWORD kDumpSwitches =
        kTraceItemsAll | kTraceDevmodeFields | kTraceItemsLow | kTraceItemsHigh;
    if ((switches & kDumpSwitches) == 0 && GetTraceItemCount() == 0) return 1;
    // With no filter bit set each event is dumped; otherwise the event has to share at least one
    // filter bit with the switches.
    if ((switches & kTraceEventFilter) != 0 && (switches & event & kTraceEventFilter) == 0)
        return 1;

    TraceState& state = State();
    CCriticalSectionLock guard(state.lock);
    const std::u16string frame(kFrameWidth, u'-');
    if (heading != nullptr) WriteLineLocked(state, Widen(heading));
    WriteLineLocked(state, frame);

    if (switches & (kTraceItemsAll | kTraceItemsHigh)) {
        // The high switch alone starts at 257. Together with the low switch, or with the switch
        // for all items, the loop starts at 1 and covers 1 to 25 and 257 to 483, passing over the
        // ids between.
        const WORD first = (switches & (kTraceItemsAll | kTraceItemsLow)) ? 1 : 257;
        for (WORD item = first; item <= 483; ++item)
            if (item <= 25 || item >= 257) TraceItemValue(item, pdev);
    } else if (switches & kTraceItemsLow) {
        for (WORD item = 1; item <= 25; ++item) TraceItemValue(item, pdev);
    }
    if (switches & kTraceDevmodeFields) {
        // Stays null when the owner or its model manager is missing, and TraceDevmodeFields then
        // reports the null.
        const DEVMODEW* devmode = nullptr;
        if (pdev->owner != nullptr && pdev->owner->GetDeviceModelMgr() != nullptr)
            devmode = pdev->owner->GetDeviceModelMgr()->GetPublicModelSource();
        TraceDevmodeFields("\nDEVMODE(dmFields)", devmode);
    }
    // Works on a copy, so a re-read of the settings on this thread during a query cannot
    // invalidate the loop. An item that also lies in a range dumped above appears twice.
    const std::vector<WORD> items = state.items;
    for (WORD item : items) TraceItemValue(item, pdev);
    WriteLineLocked(state, frame);
    return 1;
}

}  // namespace Zqpf
