// Every byte of a print job the engine makes passes through the document's
// OutputStream: small writes are gathered in a buffer and go to the current
// sink (the device context's printer, a RAW job of the engine's own, or a
// file), or are recorded page by page into the page store, a temporary file
// from which pages are replayed later in another order or more than once.
//
// Page-store file (only ever read back by the engine): the stored pages lie
// back to back; a page's bytes are what was written while it was recorded,
// with a mark in place of each page-level event.  A mark is an 8-byte header
// (kind 16-bit, data length 16-bit, run length 32-bit, little-endian) and its
// data; the run length is the distance from this header to the next mark of
// the same page, 0 in the page's last mark.
#pragma once

#include <vector>

#include "platform/library.h"
#include "platform/types.h"
#include "render/pagecontrol/spool_temp_file.h"

namespace Zqpf {

struct RenderPDEV;

// Stream modes.
constexpr WORD kOutputClosed = 0;
constexpr WORD kOutputPrinter = 1;
constexpr WORD kOutputPageStore = 2;
constexpr WORD kOutputFile = 3;
// Every byte to both the printer and the file.
constexpr WORD kOutputPrinterAndFile = 4;
// Behaves as kOutputFile.
constexpr WORD kOutputFileOnly = 5;

constexpr DWORD kOutputBufferSize = 2048;

// Resource strings of the write-error message.
constexpr UINT kWriteErrorCaptionId = 4121;
// The text once the output goes into an overlay file.
constexpr UINT kWriteErrorOverlayTextId = 4122;

// Elements kept in one zero-filled block that grows by a fixed step.
struct DynamicArray {
    WORD capacity = 0;
    WORD elementSize = 0;
    // Equal to the initial capacity.
    WORD step = 0;
    std::vector<BYTE> storage;
};

int DynamicArrayCreate(DynamicArray* array, WORD elementSize, WORD capacity);
// Room for step more elements, zero-filled; -1 when the capacity would pass
// 65,535 elements.
int DynamicArrayGrow(DynamicArray* array);
void DynamicArrayFree(DynamicArray* array);
// The element, or null outside the capacity.
BYTE* DynamicArrayElement(DynamicArray* array, DWORD index);

// One stored page's place in the page-store file.
struct ChunkEntry {
    DWORD start;
    DWORD end;
    // -1 when the page has no mark.
    LONG firstMark;
};
static_assert(sizeof(ChunkEntry) == 12);

// Size of the per-page record that the page replay keeps for each stored page.
constexpr WORD kPageRecordSize = 116;

// Mark kinds and their data lengths.
constexpr WORD kMarkPageBegin = 0;   // 52 bytes: the page begin of a sheet side
constexpr WORD kMarkEndPage = 1;     // 0 bytes
constexpr WORD kMarkSheetEnd = 2;    // 0 bytes
constexpr WORD kMarkPlacement = 3;   // 76 bytes: the placement of a logical page
constexpr WORD kMarkClipToPage = 4;  // 0 bytes

constexpr DWORD kMarkHeaderSize = 8;

struct PageStoreMarkHeader {
    WORD kind;
    WORD length;
    DWORD runLength;
};

// Store cursor states.
constexpr WORD kCursorIdle = 0;
constexpr WORD kCursorReplaying = 1;
constexpr WORD kCursorRecording = 2;

// PageStoreReadChunk's answer at the end of the page being replayed.
constexpr int kPageStoreEndOfPage = 3;

struct PageStoreCursor {
    WORD state = kCursorIdle;
    // Offsets in the page-store file.
    LONG firstMark = -1;  // first mark of the page being recorded
    LONG lastMark = -1;   // last mark written
    LONG nextMark = -1;   // next mark to read
    // While recording the current end of the file, while replaying the end
    // of the page.
    DWORD end = 0;
    DWORD readPosition = 0;
};

// A page's bytes held back while what must lie under them is drawn: the
// bytes in order and the page-store marks written among them, each with the
// count of held bytes before it.  While `collecting` every write and mark
// of the stream joins the hold; OutputReleaseHold writes them out in their
// order.  Bounded: a page whose held bytes would pass kOutputHoldLimit is
// released at once (`overflowed`), so memory stays bounded whatever the page.
struct HeldMark {
    size_t at = 0;
    WORD kind = 0;
    std::vector<BYTE> data;
};
struct OutputHold {
    bool collecting = false;
    bool overflowed = false;
    std::vector<BYTE> bytes;
    std::vector<HeldMark> marks;
};
constexpr size_t kOutputHoldLimit = 64u << 20;

struct OutputStream {
    WORD mode = kOutputClosed;
    // The device context's printer handle or a RAW job of the engine's own.
    HANDLE printerSink = nullptr;
    WORD firstPage = 0;
    WORD pageCount = 0;
    DynamicArray pageRecords;
    DWORD bufferedCount = 0;
    BYTE buffer[kOutputBufferSize] = {};
    SpoolTempFile storeFile;
    HINSTANCE resourceLibrary = nullptr;
    HANDLE fileSink = INVALID_HANDLE_VALUE;
    UINT messageTextId = 0;
    DynamicArray chunkEntries;
    PageStoreCursor cursor;
    // Set once the printer refused bytes of the job: the bytes are lost, so
    // the job cannot go on as if they had been printed.
    DWORD printerWriteFailed = 0;
    // The file of a discarded page store, kept open for the next store of
    // the document (a job whose pages wait for their colour stores every
    // page): making, registering and deleting a file for each page costs
    // more than the page.  Deleted with the stream.
    SpoolTempFile spareStoreFile;
    // Set while a side's own store is replayed and discarded: its file is
    // kept as the spare.
    bool keepStoreFile = false;
    OutputHold hold;

    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();
};

// Ends a page store's use of its file: kept as the stream's spare when
// `keep` is set and the file is sound, else deleted.  False when a file had
// to be deleted and could not be.
bool PageStoreReleaseFile(OutputStream* stream, bool keep);
// The same for a store file the stream no longer names (a copy of its
// record taken before the store was forgotten).
bool PageStoreReleaseFile(OutputStream* stream, SpoolTempFile* file, bool keep);

// The stream as the document start makes it: closed, no sinks, message text
// id 0, page store reset.
void OutputStreamInit(OutputStream* stream, HINSTANCE resourceLibrary);

// count, or -1.  A count of 0 answers 0 without looking at the bytes.
LONG OutputWrite(OutputStream* stream, DWORD count, const void* bytes);
int OutputFlush(OutputStream* stream);
// Starts holding the stream's writes and marks back (see OutputHold).
void OutputBeginHold(OutputStream* stream);
// Writes what is held, in its order, and ends the hold; 0 or -1.  A stream
// without a hold answers 0.
int OutputReleaseHold(OutputStream* stream);
// Ends the hold and forgets what it held (the job is ending without it).
void OutputDropHold(OutputStream* stream);
int OutputSetMode(OutputStream* stream, WORD mode);
int OutputOpenFile(OutputStream* stream, LPCWSTR path);
int OutputCloseFile(OutputStream* stream);
int OutputClose(OutputStream* stream);

// Document-level output of the engine record.
int OpenDocumentOutput(RenderPDEV* pdev, HANDLE printer);
int WriteJobBytes(RenderPDEV* pdev, DWORD count, const void* bytes);
int SwitchOutputToRawJob(RenderPDEV* pdev, HANDLE printer, LPCWSTR documentName);
int ClosePrinterOutput(RenderPDEV* pdev);

// The page store.
void PageStoreReset(OutputStream* stream);
int PageStoreCreate(OutputStream* stream, WORD firstPage, WORD recordSize, WORD capacity);
int PageStoreSetPageRecord(OutputStream* stream, WORD page, const void* record);
int PageStoreGetPageRecord(OutputStream* stream, WORD page, void* record);
int PageStoreBeginPage(OutputStream* stream, WORD page);
int PageStoreEndPage(OutputStream* stream);
LONG PageStoreAppend(OutputStream* stream, DWORD count, const void* bytes);
int PageStoreMark(OutputStream* stream, WORD kind, WORD length, const void* data);
int PageStoreOpenPage(OutputStream* stream, WORD page);
// 0 with the next mark's header, kPageStoreEndOfPage at the end of the page,
// -1 on error.
int PageStoreReadChunk(OutputStream* stream, PageStoreMarkHeader* header);
// count, or -1.  Reads never cross the next mark or the end of the page.
LONG PageStoreRead(OutputStream* stream, DWORD count, void* buffer);

}  // namespace Zqpf
