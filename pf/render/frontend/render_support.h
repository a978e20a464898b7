// Small services the render engine's areas share: the model's string
// library with a use count, this module's folder, names of user forms, the
// job's user name, capability flags of the description, number parsing,
// text conversions, country-dependent paper defaults, the host process, the
// debug-log folder and the value range of a numeric feature.
#pragma once

#include <memory>
#include <string>

#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

class IRenderPdevOwner;
struct RenderPDEV;

// ---- Module and string library ---------------------------------------------
// The plug-in's own module, kept by the module entry at load.  Until it is
// set the module is found from this code's address.
void SetRenderModule(HMODULE module);
HMODULE GetRenderModule();

// Loads the model's string library once and counts a use; the library's
// name comes from GetResourceStringDllPath and lies in the module folder.
void LoadResourceDll(IRenderPdevOwner* plugin);
// Drops one use; the last one frees the library.
void FreeResourceDll();
// The loaded string library, null when none.
HMODULE GetResourceDll();
// The number of uses counted.
DWORD GetResourceDllUseCount();

// The folder of this plug-in's file with its final backslash.  1, or 0 when
// it cannot be had; at most size - 1 characters and a zero.
int GetModuleFolder(WCHAR* buffer, DWORD size);

// ---- Description and settings ---------------------------------------------
// The device mode of "*RMDeviceMode:": 1 "PRINTER", 2 "DIRECTFAX",
// 3 "PRINTER_ZN", 4 "MF_ZN", 0 when unknown.
int GetDeviceModeNumber(RenderPDEV* pdev);
// Capability flags answered from the description's "*CapSupport_" keywords.
constexpr DWORD kCapBookletOrderFaceUp = 0x400;
constexpr DWORD kCapRyobiFont = 0x800;
constexpr DWORD kCapHeiseiFont = 0x1000;
constexpr DWORD kCapNever = 0x2000;
constexpr DWORD kCapJba = 0x2000000;
constexpr DWORD kCapKjolBktp = 0x4000000;
constexpr DWORD kCapFontHeaderWithoutMetrics = 0x20000000;
constexpr DWORD kCapQsbInteraction = 0xFFFF0024;
constexpr DWORD kCapInterposerByPdl = 0xFFFF0026;
constexpr DWORD kCapConstBoxPrint = 0xFFFF002A;
constexpr DWORD kCapComboBookletFinishing = 0xFFFF002D;
constexpr DWORD kCapSwitchBookletHeaderFooter = 0xFFFF0035;
constexpr DWORD kCapPclNewSectionCommand = 0xFFFF003C;
// 1 when the capability's keyword reads "True" (0x10000, 0x20000 and
// 0x40000 always; 0x2000 and unknown flags never).
int IsCapabilitySupported(RenderPDEV* pdev, DWORD capability);
// The folder of registered forms ("DefaultOption" of "FormFolder") with a
// final backslash; empty when none.
std::u16string GetFormFolder(RenderPDEV* pdev);
// "*MinValue:" and "*MaxValue:" of the feature as decimal numbers; 1 when
// both exist.
int GetFeatureValueRange(IRenderPdevOwner* plugin, const char* feature, LONG* minimum,
                         LONG* maximum);

// ---- Strings of the resource library ----------------------------------------
// "Custom" (or the library's string 26102) followed by index + 1.
int GetCustomFormName(DWORD index, WCHAR* buffer, DWORD size);
// String 8308 of the library as a decimal number; 0 when missing.
int GetLanguageNumber(DWORD* number);
// The 92-byte default of the record item built from the library.
#pragma pack(push, 1)
struct ResourceDefaultRecord {
    LONG value5156;
    LONG zero;
    LONG value5172;
    LONG value5173;
    LONG weight;  // 400
    BYTE reserved[3];
    BYTE value21090;
    BYTE tail[4];  // 0, 0, 2, 0
    WCHAR name[32];
};
#pragma pack(pop)
static_assert(sizeof(ResourceDefaultRecord) == 92);
void FillResourceDefaultRecord(ResourceDefaultRecord* record);

// ---- User and host ------------------------------------------------------------
// The job's user name in `buffer` (`*size` characters): the pointer to its
// first non-blank character, or null with "UnknownUser" in the buffer.
const WCHAR* GetJobUserName(WCHAR* buffer, DWORD* size);
// The host process's file name (after the last backslash of the first
// command-line argument).
std::u16string GetHostExecutableName();
// 1 in the platform's 64-bit print host.
int IsHostSplwow64();
// 1 when the host process is one of the programs that get the full table of
// drawing hooks.
int UseFullHookTable();
// "<system drive>\DEBUG_LOG\WIN2000", made when missing.  1, or 0 when the
// drive cannot be had or a folder cannot be made.
int GetDebugLogFolder(WCHAR buffer[260]);

// ---- Numbers and texts ----------------------------------------------------------
// "0x" and hexadecimal digits, or decimal digits only; nothing else, and
// nothing that does not fit 32 bits.  Nothing is written on failure.
int ParseWideNumber(const WCHAR* text, DWORD* value);
// The file's size in bytes, 0 when it cannot be opened.
DWORD GetFileSizeOf(const WCHAR* path);
// The scrambler and Base64 over the first `length` bytes of the text (at
// most 18) into at most 24 characters and a zero.  0, -10 without memory,
// or the scrambler's status.
int ScrambleAndEncode(const char* text, int length, char output[25], int* outputLength);
// New zero-terminated text in the ANSI code page (`codePage` when the
// system knows it); the length excludes the zero.  1/0.
int WideToAnsiAlloc(const WCHAR* text, std::unique_ptr<char[]>& output, DWORD* length,
                    UINT codePage = 0);
// New zero-terminated wide text; the length counts the characters with the
// zero.  1/0.
int AnsiToWideAlloc(const char* text, std::unique_ptr<WCHAR[]>& output, DWORD* length,
                    UINT codePage = 0);

// ---- Country defaults ---------------------------------------------------------
// 1 when the locale could be read; `flag` 0 for a letter-paper country.
int GetLocaleA4Flag(WORD* flag);
// 1 when the locale could be read; the country's paper series (0 when not
// listed); with `reduce`, series 2 becomes 1 and 3 becomes 0.
int GetLocalePaperSeries(BYTE* series, bool reduce);
// The country's 8K/16K switch, 254 when the locale cannot be read; kept
// after the first answer.
BYTE GetLocale8K16KSwitch();
// Forgets the cached answers (module folder, 8K/16K switch), as a new load
// of the module would.  For tests.
void ResetRenderSupportState();

}  // namespace Zqpf
