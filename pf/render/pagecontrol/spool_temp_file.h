// Temporary files of the engine's own (the page store, the band file).  The
// record tracks the file's size and position itself, asks the user whether to
// retry when a write fails (a full disk), and lists every file it creates in
// the machine-wide registry, so that files left behind by a job that never
// finished are deleted when a later job starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

struct SpoolTempFile {
    // For the retry message; may be none.
    HINSTANCE resourceLibrary = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Empty when no file exists; at most MAX_PATH characters.
    std::u16string name;
    // The highest position a write ever reached since the file was created.
    DWORD size = 0;
    // The file position as the record knows it.
    DWORD position = 0;
    // Set when the file is created, cleared when the user cancels a failed
    // write; every read, write, seek, size and flush fails while it is clear.
    DWORD usable = 0;
    // The bytes of a store kept in memory (TempFileCreateInMemory), shared
    // by copies of the record as a file is by copies of its handle; null for
    // a file.
    std::shared_ptr<std::vector<BYTE>> memory;
    // The size past which a store kept in memory moves into a file.
    DWORD memoryLimit = 0;
};

// Whether the record holds a store: a file, or bytes kept in memory.
bool TempFileHeld(const SpoolTempFile& record);

// The largest file the record keeps: positions are answered as LONG.
constexpr DWORD kTempFileMaxSize = 0x7FFFFFFF;

// Resource strings of the retry message.
constexpr UINT kRetryWriteCaptionId = 4123;
constexpr UINT kRetryWriteTextId = 4124;

// All operations answer -1 on failure.
int TempFileInit(SpoolTempFile* record, int cleanStaleFiles, HINSTANCE resourceLibrary);
int TempFileCreate(SpoolTempFile* record);
// A store whose bytes are kept in memory up to `limit` bytes: a page that is
// stored only to be written out once at its end costs no file and no read
// back.  A write past the limit moves the bytes into a file made as
// TempFileCreate makes one, and the record goes on as a file's.
int TempFileCreateInMemory(SpoolTempFile* record, DWORD limit);
int TempFileDelete(SpoolTempFile* record);
// The bytes written (count), or -1.
LONG TempFileWrite(SpoolTempFile* record, const void* bytes, DWORD count);
// The bytes read, or -1; never reads past the recorded size.
LONG TempFileRead(SpoolTempFile* record, void* buffer, DWORD count);
// The new position, or -1.  Offsets run from 0 to the recorded size.
LONG TempFileSeek(SpoolTempFile* record, LONG offset);
LONG TempFileSeekEnd(SpoolTempFile* record);
LONG TempFileSize(SpoolTempFile* record);
int TempFileFlush(SpoolTempFile* record);
// Overwrites bytes inside the file at `offset` (up to the recorded size) with
// the retry rule of writes, then leaves the position after them.
LONG TempFileWriteAt(SpoolTempFile* record, DWORD offset, const void* bytes, DWORD count);

// Shows the retry message; the button chosen (IDOK to retry).  IDCANCEL
// without a record.
int AskRetryWrite(SpoolTempFile* record);

// The registry records of created files, under HKEY_LOCAL_MACHINE.
int RegisterTempFile(const std::u16string& path);
// Deletes the file; when that fails it is registered for the stale-file
// clean-up instead.  0 deleted, 1 registered, -1 neither.
int DeleteOrRegisterTempFile(const std::u16string& path);
int UnregisterTempFile(const std::u16string& path);
int CleanStaleTempFiles();

// The key below which the records are kept (with its final backslash).  It
// is the driver's fixed key until the first job's output starts; from then on
// the printer's per-user settings key, kept for the process.
std::u16string GetTempFileRegistryBase();
void SetTempFileRegistryBase(const std::u16string& base);
// The key of the record of one file: the base, "TempFile\", and the path with
// every "\" turned into "/".
std::u16string TempFileRegistryKey(const std::u16string& path);

}  // namespace Zqpf
