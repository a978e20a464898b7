// Files and print jobs of the engine's own: names for temporary files, a RAW
// print job on the device context's printer, and spool writes in bounded
// pieces.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

namespace Zqpf {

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
