/*
 * Carries a document's bytes through a fixed buffer to a printer, a file or a page store, as the
 * stream's mode decides. OutputSetMode flushes before it changes the mode, so buffered bytes reach
 * the sink they were written for. The page store records pages in sequence as bytes mixed with
 * marks, each mark giving the distance to the next, and replays a page through PageStoreOpenPage,
 * PageStoreReadChunk and PageStoreRead. One cursor serves recording and replay, so only one page
 * can be open at a time. A hold keeps bytes and marks in memory until they are released in order
 * or dropped.
 */
#include "render/pagecontrol/output_stream.h"

#include <algorithm>
#include <cstring>

#include "framework/base/byte_order.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

namespace {

constexpr int kMessageBufferChars = 255;
// The caption of the message shown by a failed direct write is kept short.
constexpr int kDirectWriteCaptionChars = 31;

// A mode of kOutputPrinterAndFile passes both this test and ToFile, so one flush sends its bytes
// to both sinks.
bool ToPrinter(WORD mode) { return mode == kOutputPrinter || mode == kOutputPrinterAndFile; }
bool ToFile(WORD mode) {
    return mode == kOutputFile || mode == kOutputPrinterAndFile || mode == kOutputFileOnly;
}
// This single comparison works only while kOutputFileOnly is the highest mode; a mode added above
// it would be refused throughout the stream.
bool IsKnownMode(WORD mode) { return mode <= kOutputFileOnly; }

// Tells the user that bytes meant for the file sink were lost.
void ShowWriteErrorMessage(const OutputStream* stream, int captionChars) {
    // Both buffers start zeroed, so without a resource library the message still appears, only
    // with empty text.
    WCHAR text[kMessageBufferChars + 1] = {};
    WCHAR caption[kMessageBufferChars + 1] = {};
    if (stream->resourceLibrary != nullptr) {
        LoadStringW(stream->resourceLibrary, stream->messageTextId, text, kMessageBufferChars + 1);
        LoadStringW(stream->resourceLibrary, kWriteErrorCaptionId, caption,
                    kMessageBufferChars + 1);
    }
    // The index must not exceed 255. A value of 31 shortens the caption, while 255 hits the last
    // place of the buffer and cuts nothing.
    caption[captionChars] = 0;
    MessageBoxW(GetActiveWindow(), text, caption, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK);
}

// A write that reports success but accepts fewer bytes than asked counts as a failure, because the
// rest would be missing from the job.
int WriteToPrinter(OutputStream* stream, DWORD count, const void* bytes) {
    if (stream->printerSink == nullptr) return -1;
    DWORD written = 0;
    if (!WritePrinterChunked(stream->printerSink, bytes, count, &written) || written != count)
        return -1;
    return 0;
}

bool WriteToFile(OutputStream* stream, DWORD count, const void* bytes) {
    if (stream->fileSink == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return WriteFile(stream->fileSink, bytes, count, &written, nullptr) && written == count;
}

ChunkEntry* ChunkAt(OutputStream* stream, DWORD index) {
    // The array stores raw bytes, and this size check is what justifies the cast. It also refuses
    // an array that was freed, whose element size is 0.
    if (stream->chunkEntries.elementSize != sizeof(ChunkEntry)) return nullptr;
    return reinterpret_cast<ChunkEntry*>(DynamicArrayElement(&stream->chunkEntries, index));
}

// Makes room for the element of `index` and zero-fills it.
int PrepareElement(DynamicArray* array, DWORD index) {
    // One growth step is enough because pages arrive in sequence: with capacity and step 4, index
    // 4 needs five places and gets eight. Growing may move the storage, so the element is looked
    // up afterwards.
    if (array->capacity < index + 1 && DynamicArrayGrow(array) != 0) return -1;
    BYTE* element = DynamicArrayElement(array, index);
    if (element == nullptr) return -1;
    // Clearing the slot also wipes a page record stored earlier, so PageStoreSetPageRecord has to
    // follow PageStoreBeginPage for the same page.
    std::memset(element, 0, array->elementSize);
    return 0;
}

// The low byte goes first whatever the machine's order: 0x1234 is stored as 34 12, which ReadLe16
// turns back when the mark is replayed.
void PutWord(BYTE* out, WORD v) {
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
}
void PutDword(BYTE* out, DWORD v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

// ---- Dynamic arrays --------------------------------------------------------

int DynamicArrayCreate(DynamicArray* array, WORD elementSize, WORD capacity) {
    // The starting capacity is also the growth step, so a capacity of zero would leave an array
    // that could never grow.
    if (array == nullptr || elementSize == 0 || capacity == 0) return -1;
    array->storage.assign(static_cast<size_t>(elementSize) * capacity, 0);
    array->capacity = capacity;
    array->elementSize = elementSize;
    array->step = capacity;
    return 0;
}

int DynamicArrayGrow(DynamicArray* array) {
    if (array == nullptr || array->step == 0) return -1;
    // The sum is made in 32 bits because the capacity field has only 16. With a step of 20000 the
    // array reaches 60000, and the next sum of 80000 is refused with the array unchanged.
    const DWORD capacity = DWORD{array->capacity} + array->step;
    if (capacity > 0xFFFF) return -1;
    array->storage.resize(static_cast<size_t>(capacity) * array->elementSize, 0);
    array->capacity = static_cast<WORD>(capacity);
    return 0;
}

void DynamicArrayFree(DynamicArray* array) {
    if (array == nullptr) return;
    array->storage.clear();
    // Clearing a vector keeps its memory, so shrink_to_fit asks for it to be given back as well.
    array->storage.shrink_to_fit();
    array->capacity = 0;
    array->elementSize = 0;
    array->step = 0;
}

// The limit is the capacity, not the number of pages recorded, so a valid pointer does not prove
// that the page exists. The pointer holds only until the array next grows.
BYTE* DynamicArrayElement(DynamicArray* array, DWORD index) {
    if (array == nullptr || index >= array->capacity) return nullptr;
    return array->storage.data() + static_cast<size_t>(index) * array->elementSize;
}

// ---- The stream ------------------------------------------------------------

void OutputStreamInit(OutputStream* stream, HINSTANCE resourceLibrary) {
    if (stream == nullptr) return;
    // The sinks are only overwritten here, not closed, so the stream must not own an open file
    // when it is initialised.
    stream->mode = kOutputClosed;
    stream->printerSink = nullptr;
    stream->bufferedCount = 0;
    stream->resourceLibrary = resourceLibrary;
    stream->fileSink = INVALID_HANDLE_VALUE;
    stream->messageTextId = 0;
    PageStoreReset(stream);
}

LONG OutputWrite(OutputStream* stream, DWORD count, const void* bytes) {
    if (stream == nullptr) return -1;
    if (count == 0) return 0;
    // The count comes back as a signed LONG, so anything above 0x7FFFFFFF could not be told from
    // an error.
    if (bytes == nullptr || stream->mode == kOutputClosed || !IsKnownMode(stream->mode) ||
        count > 0x7FFFFFFF)
        return -1;
    if (stream->hold.collecting) {
        OutputHold& hold = stream->hold;
        // Held bytes are reported as written although no sink has seen them; a failure to write
        // them shows only when the hold is released.
        if (hold.bytes.size() + count <= kOutputHoldLimit) {
            const BYTE* from = static_cast<const BYTE*>(bytes);
            hold.bytes.insert(hold.bytes.end(), from, from + count);
            return static_cast<LONG>(count);
        }
        // Past the bound the page goes out as it stands, in its order.
        hold.overflowed = true;
        // The release switches collecting off before it writes, so this nested call does not come
        // back here, and the older bytes go out ahead of the present ones.
        if (OutputReleaseHold(stream) != 0) return -1;
    }
    // A write is buffered whole or not at all. If the buffer held 1000 bytes with 900 in use, a
    // write of 100 would still be copied and one of 101 would take the direct path.
    if (count <= kOutputBufferSize - stream->bufferedCount) {
        std::memcpy(stream->buffer + stream->bufferedCount, bytes, count);
        stream->bufferedCount += count;
        return static_cast<LONG>(count);
    }
    // Large writes are never copied: the buffer goes first, then the bytes
    // straight to the sink.
    int result = OutputFlush(stream);
    // A failed flush does not stop the direct write. The new bytes are still sent, and the failure
    // is remembered in result.
    if (stream->mode == kOutputPageStore && PageStoreAppend(stream, count, bytes) < 0) result = -1;
    if (ToPrinter(stream->mode) && WriteToPrinter(stream, count, bytes) != 0) {
        stream->printerWriteFailed = 1;
        result = -1;
    }
    if (ToFile(stream->mode) && !WriteToFile(stream, count, bytes)) {
        ShowWriteErrorMessage(stream, kDirectWriteCaptionChars);
        return -1;
    }
    // A result of -1 can therefore mean that older buffered bytes were lost even though the
    // present ones arrived.
    return result == 0 ? static_cast<LONG>(count) : -1;
}

int OutputFlush(OutputStream* stream) {
    if (stream == nullptr) return -1;
    if (stream->bufferedCount == 0) return 0;
    const DWORD count = stream->bufferedCount;
    // The buffer is emptied whatever happens to its bytes.
    stream->bufferedCount = 0;
    // Without a usable mode the buffered bytes have nowhere to go, so they are lost and the loss
    // is reported.
    if (stream->mode == kOutputClosed || !IsKnownMode(stream->mode)) return -1;
    int result = 0;
    if (stream->mode == kOutputPageStore && PageStoreAppend(stream, count, stream->buffer) < 0)
        result = -1;
    // A failure in one sink does not keep the bytes from the other. The printerWriteFailed flag is
    // set here and not cleared, so it outlasts this call.
    if (ToPrinter(stream->mode) && WriteToPrinter(stream, count, stream->buffer) != 0) {
        stream->printerWriteFailed = 1;
        result = -1;
    }
    // A file mode without a file loses the bytes as surely as a failed write,
    // so it is reported the same way.
    if (ToFile(stream->mode) && !WriteToFile(stream, count, stream->buffer)) {
        ShowWriteErrorMessage(stream, kMessageBufferChars);
        result = -1;
    }
    return result;
}

void OutputBeginHold(OutputStream* stream) {
    if (stream == nullptr) return;
    // Starting a hold discards whatever an earlier, unreleased hold had collected.
    stream->hold = OutputHold{};
    stream->hold.collecting = true;
}

int OutputReleaseHold(OutputStream* stream) {
    if (stream == nullptr) return 0;
    // The hold is moved out and replaced before anything is written. Otherwise OutputWrite and
    // PageStoreMark would find it still collecting and put everything straight back.
    OutputHold hold = std::move(stream->hold);
    stream->hold = OutputHold{};
    // The flag survives the release, so a caller can still learn that the page outgrew the limit.
    stream->hold.overflowed = hold.overflowed;
    int result = 0;
    size_t written = 0;
    // Writes the held bytes between the last position and end, and nothing when two marks share a
    // position. With 40 held bytes and marks at 10 and 25, the order is 10 bytes, mark, 15 bytes,
    // mark, 15 bytes.
    auto upTo = [&](size_t end) {
        if (end > written &&
            OutputWrite(stream, static_cast<DWORD>(end - written), hold.bytes.data() + written) < 0)
            result = -1;
        written = std::max(written, end);
    };
    for (const HeldMark& mark : hold.marks) {
        upTo(mark.at);
        if (PageStoreMark(stream, mark.kind, static_cast<WORD>(mark.data.size()),
                          mark.data.empty() ? nullptr : mark.data.data()) != 0)
            result = -1;
    }
    upTo(hold.bytes.size());
    return result;
}

void OutputDropHold(OutputStream* stream) {
    // Only what is still held is dropped; bytes that went out when the hold overflowed stay in the
    // output.
    if (stream != nullptr) stream->hold = OutputHold{};
}

int OutputSetMode(OutputStream* stream, WORD mode) {
    if (stream == nullptr || !IsKnownMode(stream->mode) || !IsKnownMode(mode)) return -1;
    // The flush runs under the old mode. The new mode is set even when the flush fails, so a -1
    // from here does not mean that the old mode is still in force.
    const int result = OutputFlush(stream);
    stream->mode = mode;
    return result;
}

int OutputOpenFile(OutputStream* stream, LPCWSTR path) {
    if (stream == nullptr || path == nullptr) return -1;
    // CREATE_ALWAYS empties a file that already exists, and the share mode of 0 keeps others from
    // opening it while the stream writes. Until the flush below, a failure leaves the stream as it
    // was.
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
        CloseHandle(file);
        return -1;
    }
    // Bytes still buffered were written for the sink in force until now.
    const int result = OutputFlush(stream);
    stream->fileSink = file;
    stream->mode = kOutputFile;
    return result;
}

int OutputCloseFile(OutputStream* stream) {
    if (stream == nullptr || stream->fileSink == INVALID_HANDLE_VALUE) return -1;
    int result = OutputFlush(stream);
    const bool positioned =
        SetFilePointer(stream->fileSink, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
    // The results are 0 or -1, so combining them with OR keeps a failure from either step. The
    // mode leaves the file before the handle is closed, so no later write can reach a closed
    // handle.
    result |= OutputSetMode(stream, kOutputPrinter);
    const bool closed = CloseHandle(stream->fileSink) != FALSE;
    stream->fileSink = INVALID_HANDLE_VALUE;
    if (!closed || !positioned) return -1;
    return result;
}

int OutputClose(OutputStream* stream) {
    if (stream == nullptr) return -1;
    if (stream->mode == kOutputFile) {
        OutputCloseFile(stream);
    } else if (stream->mode == kOutputPrinterAndFile) {
        // The flush must come before the mode changes, or the file would miss the last buffered
        // bytes.
        OutputFlush(stream);
        stream->mode = kOutputPrinter;
        if (stream->fileSink != INVALID_HANDLE_VALUE) CloseHandle(stream->fileSink);
        stream->fileSink = INVALID_HANDLE_VALUE;
    }
    const int result = OutputFlush(stream);
    // No store follows the document's output: the spare file goes.
    if (TempFileHeld(stream->spareStoreFile)) TempFileDelete(&stream->spareStoreFile);
    if (stream->printerSink == nullptr) return -1;
    // The printer handle is forgotten, not closed. It belongs to whoever supplied it, and
    // ClosePrinterOutput closes a raw job's handle itself.
    stream->printerSink = nullptr;
    stream->mode = kOutputClosed;
    return result;
}

// ---- Document output -------------------------------------------------------

int OpenDocumentOutput(RenderPDEV* pdev, HANDLE printer) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    OutputStream* stream = pdev->output.get();
    pdev->page.storeControl = 0;
    ClearDistinctColorSet(&pdev->page.colorCollection);
    TempFileInit(&stream->storeFile, 1, stream->resourceLibrary);
    if (printer == nullptr) {
        stream->mode = kOutputClosed;
        return -1;
    }
    stream->printerSink = printer;
    // Bytes left from earlier use are dropped, not flushed, so the new document starts with an
    // empty buffer.
    stream->bufferedCount = 0;
    stream->mode = kOutputPrinter;
    return 0;
}

int WriteJobBytes(RenderPDEV* pdev, DWORD count, const void* bytes) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    if ((pdev->page.pageState & kPageStateInitialised) == 0) return -1;
    // OutputWrite returns the byte count, which is reduced here to 0 or -1 so that callers need
    // test only for zero.
    return OutputWrite(pdev->output.get(), count, bytes) < 0 ? -1 : 0;
}

int SwitchOutputToRawJob(RenderPDEV* pdev, HANDLE printer, LPCWSTR documentName) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    OutputStream* stream = pdev->output.get();
    const HANDLE job = OpenRawPrintJob(printer, documentName);
    // Bytes still buffered for the earlier sink are discarded, so a caller that needs them has to
    // flush before switching.
    stream->bufferedCount = 0;
    if (job == nullptr) {
        stream->printerSink = nullptr;
        stream->mode = kOutputClosed;
        return -1;
    }
    stream->printerSink = job;
    stream->mode = kOutputPrinter;
    return 0;
}

int ClosePrinterOutput(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    OutputStream* stream = pdev->output.get();
    // A sink equal to the device's own printer handle is merely detached by OutputClose. Another
    // handle is taken for a raw job that this stream must end and close itself.
    if (stream->printerSink == pdev->printer) return OutputClose(stream);
    const int result = OutputFlush(stream);
    const HANDLE job = stream->printerSink;
    // The spooler nests a page in a document and a document in a handle, so they are ended from
    // the inside out, after the flush has written the last bytes.
    if (!EndPagePrinter(job) || !EndDocPrinter(job) || !ClosePrinter(job)) return -1;
    stream->printerSink = nullptr;
    stream->mode = kOutputClosed;
    return result;
}

// ---- The page store --------------------------------------------------------

void PageStoreReset(OutputStream* stream) {
    if (stream == nullptr) return;
    // The spare file is left alone, so a reset store can still take it over in OpenStoreFile.
    stream->firstPage = 0;
    stream->pageCount = 0;
    stream->pageRecords = DynamicArray{};
    stream->chunkEntries = DynamicArray{};
    stream->cursor = PageStoreCursor{};
    TempFileInit(&stream->storeFile, 0, stream->resourceLibrary);
}

OutputStream::~OutputStream() {
    // OutputClose normally removes the spare file; this covers a stream that is destroyed without
    // being closed.
    if (TempFileHeld(spareStoreFile)) TempFileDelete(&spareStoreFile);
}

bool PageStoreReleaseFile(OutputStream* stream, bool keep) {
    if (stream == nullptr) return false;
    return PageStoreReleaseFile(stream, &stream->storeFile, keep);
}

bool PageStoreReleaseFile(OutputStream* stream, SpoolTempFile* record, bool keep) {
    if (stream == nullptr || record == nullptr) return false;
    SpoolTempFile& file = *record;
    // A record that holds no file counts as released, so a second call does no harm.
    if (!TempFileHeld(file)) return true;
    SpoolTempFile& spare = stream->spareStoreFile;
    const bool spareFree = spare.file == INVALID_HANDLE_VALUE && spare.name.empty();
    // At most one spare is kept, and only a usable one with a real file handle. In all other cases
    // the file is deleted.
    if (keep && spareFree && file.usable != 0 && file.file != INVALID_HANDLE_VALUE) {
        spare = std::move(file);
        file = SpoolTempFile{};
        // The fresh record has lost its resource library, so it is copied back from the spare that
        // took over the old one.
        file.resourceLibrary = spare.resourceLibrary;
        return true;
    }
    return TempFileDelete(&file) == 0;
}

namespace {

// The largest page a one-page store keeps in memory; a larger one goes on
// in a file.
constexpr DWORD kPageInMemoryLimit = 8u << 20;

// The store's file: for a store of one page, played once as soon as it
// ends, memory; else the spare of an earlier store, emptied (its recorded
// size starts again at 0, so nothing of it is read back), else a new one.
int OpenStoreFile(OutputStream* stream, WORD capacity) {
    if (capacity == 1 && !TempFileHeld(stream->storeFile))
        return TempFileCreateInMemory(&stream->storeFile, kPageInMemoryLimit);
    SpoolTempFile& spare = stream->spareStoreFile;
    if (spare.file != INVALID_HANDLE_VALUE && spare.usable != 0 &&
        !TempFileHeld(stream->storeFile)) {
        spare.size = 0;
        spare.position = 0;
        if (SetFilePointer(spare.file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
            stream->storeFile = std::move(spare);
            spare = SpoolTempFile{};
            spare.resourceLibrary = stream->storeFile.resourceLibrary;
            return 0;
        }
        // A spare that cannot be rewound is deleted, and a new file takes its place below.
        TempFileDelete(&spare);
    }
    return TempFileCreate(&stream->storeFile);
}

}  // namespace

int PageStoreCreate(OutputStream* stream, WORD firstPage, WORD recordSize, WORD capacity) {
    if (stream == nullptr) return -1;
    stream->firstPage = firstPage;
    stream->pageCount = 0;
    stream->cursor = PageStoreCursor{};
    // The file is opened only after both arrays exist. If a step fails, both arrays are freed,
    // which leaves their element size at 0 and makes later page calls refuse the store.
    if (DynamicArrayCreate(&stream->pageRecords, recordSize, capacity) != 0 ||
        DynamicArrayCreate(&stream->chunkEntries, sizeof(ChunkEntry), capacity) != 0 ||
        OpenStoreFile(stream, capacity) != 0) {
        DynamicArrayFree(&stream->pageRecords);
        DynamicArrayFree(&stream->chunkEntries);
        return -1;
    }
    return 0;
}

int PageStoreSetPageRecord(OutputStream* stream, WORD page, const void* record) {
    // Pages keep their absolute numbers outside and are shifted here: with a first page of 5, page
    // 7 uses slot 2. The element size must match because the copy moves kPageRecordSize bytes
    // whatever the array holds.
    if (stream == nullptr || record == nullptr || page < stream->firstPage ||
        stream->pageRecords.elementSize != kPageRecordSize)
        return -1;
    BYTE* slot = DynamicArrayElement(&stream->pageRecords, DWORD{page} - stream->firstPage);
    if (slot == nullptr) return -1;
    std::memcpy(slot, record, kPageRecordSize);
    return 0;
}

int PageStoreGetPageRecord(OutputStream* stream, WORD page, void* record) {
    if (stream == nullptr || record == nullptr || page < stream->firstPage ||
        stream->pageRecords.elementSize != kPageRecordSize)
        return -1;
    const BYTE* slot = DynamicArrayElement(&stream->pageRecords, DWORD{page} - stream->firstPage);
    // The slot is checked against the capacity only, so a page within it that was never recorded
    // reads as zeros in a newly created store.
    if (slot == nullptr) return -1;
    std::memcpy(record, slot, kPageRecordSize);
    return 0;
}

int PageStoreBeginPage(OutputStream* stream, WORD page) {
    if (stream == nullptr) return -1;
    // Pages are recorded in sequence.
    if (DWORD{page} != DWORD{stream->firstPage} + stream->pageCount) return -1;
    // Bytes written before the page go to the earlier sink here; left in the buffer, they would
    // become part of the page.
    int result = OutputFlush(stream);
    const DWORD index = DWORD{page} - stream->firstPage;
    if (PrepareElement(&stream->pageRecords, index) != 0 ||
        PrepareElement(&stream->chunkEntries, index) != 0)
        return -1;
    const LONG size = TempFileSize(&stream->storeFile);
    if (size < 0) return -1;
    ChunkEntry* entry = ChunkAt(stream, index);
    if (entry == nullptr) return -1;
    *entry = ChunkEntry{static_cast<DWORD>(size), static_cast<DWORD>(size), -1};
    // A page still being recorded or replayed owns the cursor, and starting another would destroy
    // its position.
    if (stream->cursor.state != kCursorIdle) return -1;
    const LONG end = TempFileSeekEnd(&stream->storeFile);
    if (end < 0) return -1;
    stream->cursor.firstMark = -1;
    stream->cursor.lastMark = -1;
    stream->cursor.state = kCursorRecording;
    stream->cursor.end = static_cast<DWORD>(end);
    // The mode changes last, when the index entry and the cursor are ready, so the first bytes
    // stored already belong to a page that can be closed properly.
    result |= OutputSetMode(stream, kOutputPageStore);
    return result;
}

int PageStoreEndPage(OutputStream* stream) {
    if (stream == nullptr) return -1;
    // The buffered bytes still belong to the page.
    int result = OutputFlush(stream);
    if (stream->mode != kOutputPageStore) return -1;
    // The size is read after the flush, so the page's end includes the bytes that were still
    // buffered.
    const LONG size = TempFileSize(&stream->storeFile);
    if (size < 0) return -1;
    LONG firstMark = -1;
    if (stream->cursor.state == kCursorRecording) {
        firstMark = stream->cursor.firstMark;
        stream->cursor.end = static_cast<DWORD>(size);
        stream->cursor.state = kCursorIdle;
    }
    // The count has not been raised yet, so it is the index of the page being ended.
    ChunkEntry* entry = ChunkAt(stream, stream->pageCount);
    if (entry == nullptr) return -1;
    entry->end = static_cast<DWORD>(size);
    entry->firstMark = firstMark;
    result |= OutputSetMode(stream, kOutputPrinter);
    // PageStoreOpenPage accepts only counted pages, so the page can be replayed from here on.
    ++stream->pageCount;
    return result;
}

LONG PageStoreAppend(OutputStream* stream, DWORD count, const void* bytes) {
    if (stream == nullptr) return -1;
    // The position cannot be relied on, because PageStoreMark goes back to patch the previous
    // mark, so each append seeks to the end first.
    if (TempFileSeekEnd(&stream->storeFile) < 0) return -1;
    const LONG written = TempFileWrite(&stream->storeFile, bytes, count);
    return written == static_cast<LONG>(count) ? written : -1;
}

int PageStoreMark(OutputStream* stream, WORD kind, WORD length, const void* data) {
    if (stream == nullptr || (data == nullptr && length != 0)) return -1;
    if (stream->hold.collecting) {
        HeldMark mark;
        // The number of bytes held so far fixes the mark's place among them, and OutputReleaseHold
        // puts it back at that point. The data is copied, so the caller need not keep it.
        mark.at = stream->hold.bytes.size();
        mark.kind = kind;
        const BYTE* from = static_cast<const BYTE*>(data);
        if (length != 0) mark.data.assign(from, from + length);
        stream->hold.marks.push_back(std::move(mark));
        return 0;
    }
    SpoolTempFile* file = &stream->storeFile;
    if (TempFileFlush(file) != 0 || TempFileSeekEnd(file) < 0) return -1;
    // Buffered bytes precede the mark, so they must be in the file before its offset is taken.
    if (OutputFlush(stream) != 0) return -1;
    if (stream->cursor.state != kCursorRecording) return -1;
    const LONG here = TempFileSize(file);
    if (here < 0) return -1;
    stream->cursor.end = static_cast<DWORD>(here);
    if (stream->cursor.firstMark < 0) {
        stream->cursor.firstMark = here;
    } else {
        BYTE run[4];
        // The previous mark learns its distance only now. With marks at 100 and 160, the value 60
        // is written at 104, four bytes into the earlier header.
        PutDword(run, static_cast<DWORD>(here - stream->cursor.lastMark));
        if (TempFileWriteAt(file, static_cast<DWORD>(stream->cursor.lastMark) + 4, run, 4) != 4)
            return -1;
    }
    stream->cursor.lastMark = here;
    BYTE header[kMarkHeaderSize];
    PutWord(header, kind);
    PutWord(header + 2, length);
    // The distance to the next mark is not known yet. The last mark of a page keeps this zero,
    // which PageStoreReadChunk takes to mean that its run goes to the end of the page.
    PutDword(header + 4, 0);
    // Patching the previous mark may have moved the position, so the header is placed by an
    // explicit seek.
    if (TempFileSeek(file, static_cast<LONG>(stream->cursor.end)) < 0 ||
        TempFileWrite(file, header, kMarkHeaderSize) != static_cast<LONG>(kMarkHeaderSize) ||
        TempFileWrite(file, data, length) != static_cast<LONG>(length))
        return -1;
    stream->cursor.end += kMarkHeaderSize + length;
    // Comparing the file's size with the cursor confirms that header and data were appended
    // exactly at the end.
    return TempFileSize(file) == static_cast<LONG>(stream->cursor.end) ? 0 : -1;
}

int PageStoreOpenPage(OutputStream* stream, WORD page) {
    if (stream == nullptr || page < stream->firstPage ||
        DWORD{page} >= DWORD{stream->firstPage} + stream->pageCount ||
        stream->cursor.state != kCursorIdle)
        return -1;
    const ChunkEntry* entry = ChunkAt(stream, DWORD{page} - stream->firstPage);
    const LONG size = TempFileSize(&stream->storeFile);
    if (entry == nullptr || size < 0) return -1;
    // The index lives in memory, the bytes on disk: both must agree before
    // anything is read.
    if (entry->start > entry->end || entry->end > static_cast<DWORD>(size)) return -1;
    // The first mark has to lie inside the page with its whole header, since replay starts from
    // its offset.
    if (entry->firstMark >= 0 &&
        (static_cast<DWORD>(entry->firstMark) < entry->start ||
         static_cast<DWORD>(entry->firstMark) + kMarkHeaderSize > entry->end))
        return -1;
    stream->cursor.readPosition = entry->start;
    stream->cursor.end = entry->end;
    stream->cursor.firstMark = entry->firstMark;
    // A page without marks takes its end as the next mark, so all its bytes can be read as one run
    // and PageStoreReadChunk then reports the end.
    stream->cursor.nextMark =
        entry->firstMark >= 0 ? entry->firstMark : static_cast<LONG>(entry->end);
    stream->cursor.state = kCursorReplaying;
    return 0;
}

int PageStoreReadChunk(OutputStream* stream, PageStoreMarkHeader* header) {
    if (stream == nullptr || header == nullptr) return -1;
    PageStoreCursor& cursor = stream->cursor;
    // The bytes before a mark must be read completely first. A mark is accepted only when the read
    // position stands exactly on it.
    if (cursor.state != kCursorReplaying || cursor.readPosition > cursor.end ||
        cursor.nextMark < 0 || cursor.readPosition != static_cast<DWORD>(cursor.nextMark))
        return -1;
    if (cursor.readPosition == cursor.end) {
        // Going idle at the end of the page frees the cursor, so another page can be opened or
        // recorded.
        cursor.state = kCursorIdle;
        return kPageStoreEndOfPage;
    }
    // The subtraction cannot wrap, because the read position was found to be no greater than the
    // end.
    if (kMarkHeaderSize > cursor.end - cursor.readPosition) return -1;
    BYTE raw[kMarkHeaderSize];
    if (TempFileSeek(&stream->storeFile, static_cast<LONG>(cursor.readPosition)) < 0 ||
        TempFileRead(&stream->storeFile, raw, kMarkHeaderSize) !=
            static_cast<LONG>(kMarkHeaderSize))
        return -1;
    const PageStoreMarkHeader read{ReadLe16(raw), ReadLe16(raw + 2), ReadLe32(raw + 4)};
    const DWORD headerAt = cursor.readPosition;
    const DWORD room = cursor.end - headerAt;
    // A mark's data must end before the next mark, and the next mark must lie
    // inside the page.
    if (read.runLength != 0 &&
        (read.runLength > room || read.runLength < kMarkHeaderSize + read.length))
        return -1;
    if (read.runLength == 0 && kMarkHeaderSize + read.length > room) return -1;
    // Only the header is skipped. The mark's data comes next, so the caller's first header.length
    // bytes from PageStoreRead are that data. A header at 100 with a run of 60 puts the next mark
    // at 160.
    cursor.readPosition += kMarkHeaderSize;
    cursor.nextMark = read.runLength != 0 ? static_cast<LONG>(headerAt + read.runLength)
                                          : static_cast<LONG>(cursor.end);
    *header = read;
    return 0;
}

LONG PageStoreRead(OutputStream* stream, DWORD count, void* buffer) {
    if (stream == nullptr) return -1;
    if (count == 0) return 0;
    PageStoreCursor& cursor = stream->cursor;
    // A request that would cross the next mark is refused whole, not shortened, so a header cannot
    // be delivered as page data.
    if (buffer == nullptr || cursor.state != kCursorReplaying || cursor.nextMark < 0 ||
        cursor.readPosition > static_cast<DWORD>(cursor.nextMark) ||
        count > static_cast<DWORD>(cursor.nextMark) - cursor.readPosition)
        return -1;
    if (TempFileSeek(&stream->storeFile, static_cast<LONG>(cursor.readPosition)) < 0) return -1;
    const LONG read = TempFileRead(&stream->storeFile, buffer, count);
    if (read != static_cast<LONG>(count)) return -1;
    // The position advances only after a complete read, so a failed one leaves the cursor where it
    // was.
    cursor.readPosition += count;
    return read;
}

}  // namespace Zqpf
