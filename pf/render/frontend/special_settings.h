// Services between the engine, the platform and the driver's own files:
// the printer's font-substitution pairs, INI sections, printer and driver
// information, plain file calls, names for temporary files, a RAW print job
// on the device context's printer, spool writes in bounded pieces, the
// engine's everyday device-item read and the paths of helper libraries.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// ---- Font-substitution pairs ----------------------------------------------------
// Wide texts back to back, each ended by a zero: a TrueType face name, then
// the device font that replaces it, and so on; an empty text ends the list.
// Every list made here ends in two zero characters inside its buffer.
using FontSubstitutionPairs = std::unique_ptr<WCHAR[]>;

// The printer data "FontSubTableSize" and "FontSubTable"; else the pairs of
// the printer's device description (see SetDeviceDataPairBuilder).  Null
// when neither gives a list.
FontSubstitutionPairs LoadSpecialSettings(HANDLE printer);

// One record of the device description read for the pair list.
struct FontSubstitutionRecord {
    bool isFontSubstitution = false;  // the record is of the font-substitution kind
    std::u16string deviceFont;
    std::vector<std::u16string> faceNames;
};
// Reads the font-substitution record of that id (1, 2, 3 ...): 0 with the
// record, 2 when no record of that id exists, any other value for an error.
using FontSubstitutionReader = std::function<int(DWORD id, FontSubstitutionRecord& record)>;
// The pairs (face name, device font) of every record, in order.  Null on a
// read error, a record of another kind or without a device font name, or
// without memory.
FontSubstitutionPairs BuildFontSubstitutionPairs(const FontSubstitutionReader& read);
// The device-data code opens the printer's device description and builds its
// pairs with BuildFontSubstitutionPairs; until it installs itself here the
// printer data is the only source.
using DeviceDataPairBuilder = FontSubstitutionPairs (*)(HANDLE printer);
void SetDeviceDataPairBuilder(DeviceDataPairBuilder builder);
// The value of the first pair whose key equals `key` exactly, or null.
const WCHAR* FindKeyInPairList(const WCHAR* pairs, const WCHAR* key);

// ---- INI sections ---------------------------------------------------------------
// The section's lines ("key=value"); false when the file has no such
// section or it cannot be read.  (Whether a section exists at all is the
// framework's HasIniSection.)
bool ReadIniSection(const WCHAR* path, const WCHAR* section, std::vector<std::u16string>& lines);
// The first line from `start` on (the last one with `lastMatch`) that begins
// with `prefix` (letters compared without case): its index, with the text
// after the prefix in `value`; -1 when none.
int FindIniValueFrom(size_t start, bool lastMatch, const std::vector<std::u16string>& lines,
                     std::u16string_view prefix, std::u16string* value);

// ---- Printer and driver information -------------------------------------------
// The spooler's packed answer (the record first), or null.
std::unique_ptr<BYTE[]> GetPrinterInfo5(HANDLE printer);
std::unique_ptr<BYTE[]> GetPrinterDriverInfo(HANDLE printer, DWORD level);
// The folder of the printer driver's file, with its final backslash; empty
// when the path holds no ".DLL" or no backslash before it.
std::u16string GetDriverDirectory(HANDLE printer);
// Kinds of helper library named by the description.
constexpr DWORD kHelperImageEngine = 1;           // "*RMKpxDLL:"
constexpr DWORD kHelperImageEngineInterface = 4;  // "*RMKpxIFDLL:"
constexpr DWORD kHelperMarking = 5;               // "*RMMMRDLL:"
// The driver folder followed by the helper library's name; empty when either
// is missing.
std::u16string GetHelperLibraryPath(RenderPDEV* pdev, HANDLE printer, DWORD kind);

// ---- Files ------------------------------------------------------------------------
constexpr DWORD kFileCreateAlways = 1;
constexpr DWORD kFileReadOnly = 2;
// Unshared, normal attributes; read only with kFileReadOnly, else read and
// write; always new with kFileCreateAlways, else opened or created.
HANDLE FileOpen(const WCHAR* path, DWORD flags);
int FileRead(HANDLE file, void* buffer, DWORD count, DWORD* done);
int FileWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done);
// The new position, or -1.
LONGLONG FileSeekEnd(HANDLE file);

// ---- Device items ------------------------------------------------------------------
constexpr ULONG_PTR kDeviceItemUnavailable = 0xFFFFFFFF;
// The engine's everyday item read: the value (a text item's pointer), with
// computed items recomputed and items not in force at their neutral value;
// kDeviceItemUnavailable when it cannot be had.
ULONG_PTR GetDeviceItem(RenderPDEV* pdev, WORD item, WORD type, DWORD length);
// 0 with the neutral value, 3 when the item has none.
int GetItemNeutralDefault(WORD item, ULONG_PTR* value);
// Items 346 and 8205 recomputed from the items they follow.
void GetComputedItem(WORD item, RenderPDEV* pdev, ULONG_PTR* value);
// 1 in force, 2 not in force, 3 a governing item cannot be read.
int GetDependentItemState(WORD item, RenderPDEV* pdev);

// The most bytes handed to one spooler write.
constexpr DWORD kWritePrinterPieceMax = 1000000;

// A unique temporary file name (prefix "ZQP") in the temporary, Windows,
// system or current folder, the first that works; the platform creates the
// file empty.  When all four fail the name is "c:\zqgwl.tmp", and writing to
// it is left to fail later.  Always 1.
int CreateSpoolTempFile(WCHAR name[MAX_PATH]);

// Opens the printer of `printer` again and starts a RAW document of that name
// with one page on the new handle.  The new handle, or null.
HANDLE OpenRawPrintJob(HANDLE printer, LPCWSTR documentName);

// WritePrinter in pieces of at most kWritePrinterPieceMax bytes.  1 with the
// total in `written`, else 0 with 0 written.
int WritePrinterChunked(HANDLE printer, const void* data, DWORD length, DWORD* written);

}  // namespace Zqpf
