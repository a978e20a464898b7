/*
 * Takes escape calls on a device surface and turns them into job data, answers or state on the
 * plug-in PDEV. Filter drops sizes that come without a buffer, picks the handler by code, and
 * answers 0 for what it leaves to the engine. A file name opened on the engine record diverts the
 * next data block of a data carrier into that file; other blocks are parsed into the document
 * information, and an escape stored there is sent on. The announcement sets the hand-over state
 * that the mode query reads back. CEscapeStreamData covers the other end: it finds such a file by
 * job id, parses it and deletes it.
 */
#include "render/frontend/escapes/escape_filter.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/base/byte_order.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/zqfile.h"
#include "framework/items/handover/job_info_file_name.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "platform/devmode.h"
#include "platform/files.h"
#include "platform/spooler.h"
#include "render/frontend/doc_info.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"

namespace Zqpf {

namespace {

// Writes the value into the first four bytes and zeros into the other four, so callers must have
// checked for at least 8 bytes of output.
void WriteAnswer8(void* output, DWORD value) {
    BYTE bytes[8] = {};
    std::memcpy(bytes, &value, sizeof(value));
    std::memcpy(output, bytes, sizeof(bytes));
}

// A bare file name: no folder, drive or parent step, so that the file stays
// in the temporary folder whatever the sender wrote.
bool IsBareFileName(const std::u16string& name) {
    // The name is later appended to the temporary folder as plain text, so a separator or drive
    // colon would change where the file lands.
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/' || c == u':') return false;
    }
    return true;
}

// The private block of the plug-in PDEV's copy; its size is the printer's
// block size, which is what the copy was made with.
bool PdevCopyBlock(COemPDEVUni* plugin, const BYTE** block, DWORD* size) {
    BYTE* copy = plugin->GetDevmodeCopy();
    if (copy == nullptr) return false;
    // An exception from the handler leaves size 0, which fails the header-size test below and
    // becomes a plain false instead of leaving the escape call.
    DWORD printerSize = 0;
    try {
        CDevmodeHandler handler(plugin->printer);
        printerSize = handler.GetSize();
    } catch (...) {
        printerSize = 0;
    }
    PrivateDevmodeHeader header;
    std::memcpy(&header, copy, sizeof(header));
    // The copy counts only if its own size field equals the printer's block size. Otherwise the
    // out parameters stay untouched and DevmodeAnswer falls back to the device object's block.
    if (printerSize < kPrivateDevmodeHeaderSize || header.size != printerSize) return false;
    *block = copy;
    *size = header.size;
    return true;
}

// The closing 0 ends the walk in IsInList and must stay last. kEscapePsInjection is left out
// because its handler answers 0 and leaves that escape to the engine.
constexpr DWORD kQueryList[] = {
    static_cast<DWORD>(kEscapeJobInfoRecord),   static_cast<DWORD>(kEscapeDataBlock),
    static_cast<DWORD>(kEscapeModeQuery),       static_cast<DWORD>(kEscapeAnnounce),
    static_cast<DWORD>(kEscapeJobInfoFileName), 0};

}  // namespace

// ---- CEscapeBase ------------------------------------------------------------------

LONG CEscapeBase::Filter(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                         ULONG outputSize, void* output) {
    // From here on handlers may rely on a non-null surface.
    if (surface == nullptr) return 0;
    // A size without its buffer is never read.
    if (input == nullptr) inputSize = 0;
    if (output == nullptr) outputSize = 0;
    switch (static_cast<int>(escape)) {
        case QUERYESCSUPPORT:
            return QuerySupport(inputSize, input);
        case kEscapeJobInfoRecord:
            return OnJobInfo(surface, inputSize, input);
        case kEscapeDataBlock:
            return OnDataBlock(surface, inputSize, input, outputSize, output);
        case kEscapeAnnounce:
            return OnStartDocAnnounce(surface, inputSize, input);
        case kEscapeModeQuery:
            return OnModeQuery(surface, inputSize, input, outputSize, output);
        case kEscapeJobInfoFileName:
            return OnJobInfoFileName(surface, inputSize, input);
        case kEscapePsInjection:
            return OnPsInjection();
        default:
            return 0;
    }
}

bool CEscapeBase::IsInList(DWORD code, const DWORD* list) {
    if (list == nullptr) return false;
    for (; *list != 0; ++list) {
        if (*list == code) return true;
    }
    return false;
}

// Only the first four bytes, little-endian, are read as the code asked about. An unlisted code
// gives 0, the same answer as an escape that is not handled, so the engine can still answer for
// its own codes.
LONG CEscapeBase::QuerySupport(ULONG inputSize, const void* input) {
    if (input == nullptr || inputSize < 4) return 0;
    return IsInList(ReadLe32(input), kQueryList) ? 1 : 0;
}

// Answers 1 on each path, even when the marker is missing or nothing is loaded, so the sender
// learns nothing from the result. An input of exactly 4 bytes is a marker with an empty block.
LONG CEscapeBase::OnJobInfo(PDEVOBJ surface, ULONG inputSize, const void* input) {
    if (input == nullptr || inputSize < 4 || ReadLe32(input) != kEscapeJobInfoMarker) return 1;
    DocumentInfoBase* info = GetDocumentInfoOf(surface);
    if (info == nullptr) return 1;
    // This road does not count as the data block's job information.
    info->jobInfo.Load(static_cast<const BYTE*>(input) + 4, inputSize - 4);
    return 1;
}

LONG CEscapeBase::OnDataBlock(PDEVOBJ surface, ULONG inputSize, const void* input, ULONG outputSize,
                              void* output) {
    COemPDEVUni* plugin = GetPluginPdev(surface);
    if (plugin == nullptr) return 1;
    RenderPDEV* engine = plugin->engineRecord;
    // A data carrier's block is stored raw, not parsed. The file takes one block: after a full
    // write it is closed and released, so a later block takes the parsing road below. An empty
    // block writes nothing but still closes the file.
    if (plugin->dataCarrier != 0 && engine != nullptr && engine->jobInfoFile != nullptr &&
        engine->jobInfoFile->IsOpen()) {
        const DWORD written = inputSize == 0 ? 0 : engine->jobInfoFile->Write(input, inputSize);
        if (written != inputSize) return -1;
        engine->jobInfoFile->Close();
        engine->jobInfoFile.reset();
        return 1;
    }
    DocumentInfoBase* info = GetDocumentInfoOf(surface);
    if (info == nullptr) return 1;
    // The parser reports the consumed size as a LONG, so a larger block could not be compared with
    // its result.
    if (inputSize > 0x7FFFFFFF) return -1;
    const LONG parsed = info->ParseDataBlock(plugin->GetDeviceModelMgr(), inputSize,
                                             static_cast<const BYTE*>(input), surface);
    // The parser must consume the block exactly; a shorter or longer count is refused before any
    // stored escape is sent.
    if (parsed != static_cast<LONG>(inputSize)) return -1;
    if (info->HasPendingEscape()) {
        // The stored record goes with every later block of the document too.
        const DWORD size = info->pendingEscapeSize <= info->pendingEscapeData.size
                               ? info->pendingEscapeSize
                               : info->pendingEscapeData.size;
        // The caller's own output buffer goes along, so the forwarded escape can fill it. Only -1
        // counts as failure; other answers are folded into 1.
        if (RenderEscape(surface, info->pendingEscapeCode, size,
                         info->pendingEscapeData.bytes.get(), outputSize, output) == -1)
            return -1;
    }
    return 1;
}

LONG CEscapeBase::OnStartDocAnnounce(PDEVOBJ surface, ULONG inputSize, const void* input) {
    // Eight bytes are required although only the first four are read, and they must hold 1.
    if (input == nullptr || inputSize < 8 || ReadLe32(input) != 1) return -1;
    COemPDEVUni* plugin = GetPluginPdev(surface);
    if (plugin == nullptr) return -1;
    plugin->handOverState = kHandOverAnnounced;
    return 1;
}

LONG CEscapeBase::OnJobInfoFileName(PDEVOBJ surface, ULONG inputSize, const void* input) {
    // Answers 1 whether or not a file was opened. Without one, OnDataBlock finds no open file and
    // parses the block instead.
    COemPDEVUni* plugin = GetPluginPdev(surface);
    if (plugin == nullptr || plugin->dataCarrier == 0 || input == nullptr || inputSize < 2)
        return 1;
    RenderPDEV* engine = plugin->engineRecord;
    if (engine == nullptr) return 1;
    // The name ends at its terminator or at the end of the input.
    const size_t units = inputSize / 2;
    // An odd last byte is dropped: 7 bytes of input give 3 units. The string keeps its own
    // terminator behind those units, so the length search below stops even if the input has none.
    std::u16string name(units, u'\0');
    std::memcpy(name.data(), input, units * 2);
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    if (!IsBareFileName(name)) return 1;
    std::u16string folder;
    if (!GetTempFolderFromEnvironment(folder)) return 1;
    auto file = std::make_unique<CZqFile>();
    // Only a successful open replaces the file held by the engine record; after a failed one the
    // earlier file, if any, stays.
    if (file->Open(folder + name, CZqFile::kWrite)) engine->jobInfoFile = std::move(file);
    return 1;
}

// Joins three parts without gaps: the public DEVMODE, the core driver's private part and the
// plug-in's block. With sizes 220, 600 and 400 they start at 0, 220 and 820, and the answer is
// 1220. The total is returned even if nothing was copied, so a caller can ask for the size first.
LONG CEscapeBase::DevmodeAnswer(PDEVOBJ surface, bool postScriptLayout, ULONG outputSize,
                                void* output) {
    COemPDEVUni* plugin = GetPluginPdev(surface);
    const DEVMODEW* dm = surface->pPublicDM;
    // dmDriverExtra is read below, so dmSize must reach past that two-byte field.
    if (plugin == nullptr || dm == nullptr || dm->dmSize < offsetof(DEVMODEW, dmDriverExtra) + 2)
        return -1;
    const BYTE* base = reinterpret_cast<const BYTE*>(dm);
    const DWORD publicSize = dm->dmSize;
    const DWORD extra = dm->dmDriverExtra;
    // The core driver's private part, by the layout its size word sits in.
    const DWORD wordOffset = postScriptLayout ? 114 : 8;
    DWORD coreSize = 0;
    // The size word is read only when the extra bytes extend beyond it; with offset 8 that takes
    // at least 11 extra bytes. Otherwise the core part counts as empty.
    if (extra > wordOffset + 2) {
        WORD word = 0;
        std::memcpy(&word, base + publicSize + wordOffset, sizeof(word));
        coreSize = word;
        if (coreSize > extra) return -1;
    }
    const BYTE* block = nullptr;
    DWORD blockSize = 0;
    if (!PdevCopyBlock(plugin, &block, &blockSize)) {
        // The device object's block must lie inside the DEVMODE's extra bytes.
        const BYTE* oem = static_cast<const BYTE*>(surface->pOEMDM);
        const BYTE* extraStart = base + publicSize;
        const BYTE* extraEnd = extraStart + extra;
        // Four bytes must fit before the end because the block's size is read from them; that size
        // is then held against the bytes left.
        if (oem == nullptr || oem < extraStart || oem + 4 > extraEnd) return -1;
        blockSize = ReadLe32(oem);
        if (blockSize < 4 || blockSize > static_cast<DWORD>(extraEnd - oem)) return -1;
        block = oem;
    }
    // Added in 64 bits so the sum cannot wrap, then limited to a positive LONG, since -1 means
    // failure.
    const uint64_t total = uint64_t{publicSize} + coreSize + blockSize;
    if (total > 0x7FFFFFFF) return -1;
    if (output != nullptr && outputSize >= total) {
        BYTE* out = static_cast<BYTE*>(output);
        std::memcpy(out, base, publicSize);
        std::memcpy(out + publicSize, base + publicSize, coreSize);
        std::memcpy(out + publicSize + coreSize, block, blockSize);
    }
    return static_cast<LONG>(total);
}

LONG CEscapeBase::OnModeQuery(PDEVOBJ surface, ULONG inputSize, const void* input, ULONG outputSize,
                              void* output) {
    // The request is exactly 8 bytes, of which the first four choose the query.
    if (input == nullptr || inputSize != 8) return -1;
    COemPDEVUni* plugin = GetPluginPdev(surface);
    if (plugin == nullptr) return -1;
    const bool answer8 = output != nullptr && outputSize >= 8;
    switch (ReadLe32(input)) {
        case kModeQueryAnnounced:
            if (!answer8) return -1;
            // Gives 2 only while the state is still the announced one; any other state, including
            // the started ones, gives 0.
            WriteAnswer8(output, plugin->handOverState == kHandOverAnnounced ? 2 : 0);
            return 8;
        case kModeQueryDevmodeUni:
            return DevmodeAnswer(surface, false, outputSize, output);
        case kModeQueryDevmodePS:
            return DevmodeAnswer(surface, true, outputSize, output);
        case kModeQueryOptionPairs: {
            DocumentInfoBase* info = GetDocumentInfoOf(surface);
            if (info == nullptr) return -1;
            const BYTE* options = nullptr;
            DWORD size = 0;
            if (!info->GetDeviceOptions(&options, &size)) return 0;
            // The size is returned even if the buffer is missing or too small, in which case
            // nothing is copied.
            if (output != nullptr && outputSize >= size) std::memcpy(output, options, size);
            return static_cast<LONG>(size);
        }
        case kModeQueryStarted:
            if (answer8) {
                const DWORD state = plugin->handOverState;
                WriteAnswer8(output, state == kHandOverStartedAfterAnnounce ||
                                             state == kHandOverStartedWithout
                                         ? 1
                                         : 0);
            }
            return 8;
        default:
            return -1;
    }
}

// ---- CEscapeStreamData -----------------------------------------------------------

bool CEscapeStreamData::GetFileName(HANDLE printer, DWORD jobId, std::u16string& path) {
    DWORD needed = 0;
    // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER and report the bytes
    // needed. Success, another error or a size below the fixed record ends the search.
    if (GetJobW(printer, jobId, 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(JOB_INFO_1W))
        return false;
    // The record's texts point into the buffer; keep it aligned for the record.
    std::vector<uint64_t> buffer((needed + 7) / 8, 0);
    DWORD again = 0;
    // If the job's record has grown since the sizing call, this call fails and no name is
    // produced.
    if (!GetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(buffer.data()), needed, &again))
        return false;
    const auto* job = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    CJobInfoFileName fileName;
    std::u16string name;
    if (FAILED(fileName.SetJob(*job)) || FAILED(fileName.GetFileName(name))) return false;
    std::u16string folder;
    if (!GetTempFolderFromEnvironment(folder)) return false;
    // The caller's path is set only after each step has succeeded.
    path = folder + name;
    return true;
}

LONG CEscapeStreamData::ReadAndDelete(CDeviceModelMgrDdm* manager, DocumentInfoBase* info,
                                      const std::u16string& path, PDEVOBJ surface) {
    WIN32_FIND_DATAW found{};
    // A missing file gives 0, which Apply counts as success.
    if (!FindFileData(path, found)) return 0;
    CZqFile file;
    if (!file.Open(path, CZqFile::kRead)) return -1;
    const DWORD size = file.GetSize();
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size == 0 ? 1 : size]);
    if (bytes == nullptr) return -1;  // the file is kept for another try
    // Parsing needs a complete, non-empty read. Its result is ignored, so malformed content does
    // not change the answer.
    const DWORD read = size == 0 ? 0 : file.Read(bytes.get(), size);
    if (read == size && info != nullptr && size > 0)
        info->ParseDataBlock(manager, size, bytes.get(), surface);
    // The file's bytes may hold the job's passwords.
    ZeroSecretBytes(bytes.get(), size);
    // Closed before deletion, because Windows can refuse to delete a file that still has an open
    // handle.
    file.Close();
    DeleteFileW(path.c_str());
    if (read != size || size > 0x7FFFFFFF) return -1;
    return static_cast<LONG>(size);
}

// The plug-in PDEV, printer and document information come from devobj, while surface is only
// handed on to the parser.
bool CEscapeStreamData::Apply(PDEVOBJ devobj, DWORD jobId, PDEVOBJ surface) {
    COemPDEVUni* plugin = GetPluginPdev(devobj);
    if (plugin == nullptr) return false;
    std::u16string path;
    if (!GetFileName(plugin->printer, jobId, path)) return false;
    DocumentInfoBase* info = GetDocumentInfoOf(devobj);
    return ReadAndDelete(plugin->GetDeviceModelMgr(), info, path, surface) >= 0;
}

}  // namespace Zqpf
