// The render trace: when the driver's ".cfg" file switches it on, one line
// when a graphics hook is entered, one with its return value and one with
// the time it took, and at chosen events a dump of numbered device items and
// of the DEVMODE field bits.  Lines go to "DDI_UM_TRACE_LOG.txt" in the
// debug-log folder, or to the debugger.
//
// The switch word is "Log" in section "LOG" of the settings file (decimal,
// or "0x" and up to eight hexadecimal digits); lines "LOGOUT.DDMID=<id>" of
// that section name extra items to dump.
//
// The trace never stops rendering: a failure only drops a line.  Lines of
// 514 characters or more are dropped whole.  Writes are serialised within
// the process and appended in one piece each, so lines of two threads or two
// processes never mix.  Items that hold a password are dumped as a mask.
#pragma once

#include <string>
#include <string_view>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Bits of the switch word.
constexpr DWORD kTraceOn = 0x00000001;
constexpr DWORD kTraceHooks = 0x00000002;
constexpr DWORD kTraceItemsAll = 0x00000004;  // items 1 to 25 and 257 to 483
constexpr DWORD kTraceDevmodeFields = 0x00000008;
constexpr DWORD kTraceItemsLow = 0x00000010;   // items 1 to 25
constexpr DWORD kTraceItemsHigh = 0x00000020;  // items 257 to 483
constexpr DWORD kTraceEventFilter = 0x001F0000;
constexpr DWORD kTraceToDebugger = 0x80000000;

// Events of the dumps (also filter bits of the switch word).
constexpr DWORD kTraceEventPdevEnabled = 0x00010000;
constexpr DWORD kTraceEventPdevReset = 0x00020000;
constexpr DWORD kTraceEventDocumentStart = 0x00080000;
constexpr DWORD kTraceEventPageStart = 0x00100000;

// The longest line written is 513 characters.
constexpr size_t kTraceLineLimit = 514;
constexpr size_t kTraceItemListMax = 256;

// Finds the ".cfg" file among the dependent files of the printer's driver
// and reads the switches.  1.
int LoadTraceSettings(HANDLE printer);
// Reads the switches (0 without a settings file) and the item list.  1 when
// the switch word was read.
int ReadTraceSettings();
// Reads the "LOGOUT.DDMID=" lines.  1 when the section could be read.
int ReadTraceItemList();
// The switch word's "on" bit; reads the settings on first use.
int IsTraceOn();
DWORD GetTraceSwitches();

int TraceOpen();
int TraceClose();

// One line as it stands.  1 when written or the trace is off, 0 when the
// line is too long or could not be written.
int TraceWrite(std::u16string_view line);
// printf-style formatting into a trace text.
std::u16string TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The hook lines: "IN <<" + text at entry, "OUT>>" + text for the return
// value, "OUT>>" + text + the call time and an empty line at leaving.
int TraceEnter(std::u16string_view text);
int TraceValue(std::u16string_view text);
int TraceLeave(std::u16string_view text);
// The time text of the leave line for a time of `elapsed`.
std::u16string TraceTimeMessage(int elapsed);

// The dump of an event: item values and DEVMODE field bits as switched on.
// The DEVMODE shown is the public DEVMODE of the job's settings.  1.
int TraceDevmode(DWORD event, const char* heading, RenderPDEV* pdev);
// "ON" or "OFF" for each DEVMODE field bit; "lpDevmode = NULL" and 0
// without a DEVMODE.
int TraceDevmodeFields(const char* heading, const DEVMODEW* devmode);
// One item line; 0 when the item cannot be read.
int TraceItemValue(WORD item, RenderPDEV* pdev);

// Forgets the settings, the decision on hook lines, the item list and the
// time stamps, and closes the file, as a new load of the module would.
void ResetTraceState();
// The item list as read.
size_t GetTraceItemCount();

}  // namespace Zqpf
