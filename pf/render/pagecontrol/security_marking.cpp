/*
 * Sends a finished job file to the printer output through a marking library that is reached by
 * function pointers. The library turns the one input file into a set number of marked outputs,
 * written one after another to the same temporary file. The first output goes into the job already
 * open on the stream, and the others go out as raw jobs of their own, optionally registered with a
 * document monitor. The settings and data handed to the library are taken from the pdev, while a
 * separate reader copies such data out of the plug-in's document information. The library table
 * and the monitor client are shared by the whole module, so they must be set before a job is
 * marked.
 */
#include "render/pagecontrol/security_marking.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/doc_info.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/document_monitor.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/output_stream.h"

namespace Zqpf {

namespace {

SecurityMarkingLibrary g_library;
// Not owned here. While it is null, ApplySecurityMarking uses its own local CDocMonLibraryClient.
IDocMonClient* g_monitorClient = nullptr;

constexpr DWORD kCopyPiece = 32768;

// The ANSI form of a path; empty when a character has none.
std::string NarrowPath(const std::u16string& path) {
    if (path.empty()) return {};
    BOOL lost = FALSE;
    // The size counts the terminating zero, so a 5-character path of plain letters gives 6 and is
    // cut back to 5 below. A size of 0 is a failed conversion and 1 an empty string; both give an
    // empty result, which the caller takes as a failed output.
    const int size = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (size <= 1 || lost) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, text.data(), size, nullptr, &lost) !=
            size ||
        lost)
        return {};
    text.resize(static_cast<size_t>(size - 1));
    return text;
}

// Copies the whole file into the current output, 32,768 bytes a piece.
int CopyFileToOutput(RenderPDEV* pdev, const std::u16string& path) {
    const HANDLE file = FileOpen(path.c_str(), kFileReadOnly);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> buffer(kCopyPiece);
    int result = 0;
    for (;;) {
        DWORD done = 0;
        if (FileRead(file, buffer.data(), kCopyPiece, &done) == 0) {
            result = -1;
            break;
        }
        if (done > 0 && WriteJobBytes(pdev, done, buffer.data()) != 0) {
            result = -1;
            break;
        }
        // A short read ends the file. A file of 70,000 bytes comes as 32,768, 32,768 and 4,464;
        // one of exactly 65,536 needs a third read that returns 0 bytes, which is why an empty
        // piece is not written.
        if (done < kCopyPiece) break;
    }
    CloseHandle(file);
    return result;
}

// Only the low byte decides, and an item the device does not have counts as off.
bool ItemOn(RenderPDEV* pdev, WORD id) {
    const ULONG_PTR v = GetDeviceItem(pdev, id, kItemTypeByte, 1);
    return v != kDeviceItemUnavailable && (v & 0xFF) != 0;
}

// One marked output's monitored job: registered before the library marks
// the output, so that the output can carry its id, and ended once the
// output's job is closed.
struct OutputMonitor {
    IDocMonClient* client = nullptr;
    DocumentMonitorJob job;
    bool registered = false;
    std::vector<BYTE> record;

    OutputMonitor(RenderPDEV* pdev, IDocMonClient* monitor) : client(monitor) {
        MonitorDocumentInfo document;
        const WCHAR* name = pdev->jobSettings.documentName;
        document.documentName = reinterpret_cast<const char16_t*>(name);
        std::string id;
        // When registration fails the record stays empty and Record returns null; the output is
        // still marked and sent, only without a monitor id.
        if (!BuildMonitorJobRecord(document, pdev, &job, &id, client)) return;
        registered = true;
        // The record starts with its own size in 4 bytes. The zero fill, with the copy of the id
        // held one byte short of the end, keeps the id zero-terminated.
        record.assign(kMarkingOutputRecordSize, 0);
        const DWORD size = static_cast<DWORD>(kMarkingOutputRecordSize);
        std::memcpy(record.data(), &size, 4);
        // The combined id stays below 48 characters.
        std::memcpy(record.data() + kMarkingOutputIdAt, id.data(),
                    std::min(id.size(), kMarkingOutputRecordSize - kMarkingOutputIdAt - 1));
    }
    // The monitor watches the job only once it was sent whole; the
    // connection is given back in every case.
    void End(bool sent) {
        if (!registered) return;
        // Cleared first, so that the destructor's call after a normal End does nothing and the
        // connection is not given back twice.
        registered = false;
        if (sent) client->Exec(job.handle);
        client->Uninitialize(job.handle);
    }
    // Covers the early exit when marking an output fails: the job is released without being
    // watched.
    ~OutputMonitor() { End(false); }
    const BYTE* Record() const { return record.empty() ? nullptr : record.data(); }
};

}  // namespace

void SetSecurityMarkingLibrary(const SecurityMarkingLibrary& library) { g_library = library; }
void ResetSecurityMarkingLibrary() { g_library = SecurityMarkingLibrary{}; }
void SetMarkingMonitorClient(IDocMonClient* client) { g_monitorClient = client; }

// One of the two buffers is enough for true; the vector of a missing one is left as the caller
// passed it. On false, nothing in data has been changed.
bool ReadDocumentMarkingData(RenderPDEV* pdev, JobMarkingData* data) {
    if (pdev == nullptr || data == nullptr || pdev->owner == nullptr) return false;
    auto* plugin = dynamic_cast<COemPDEVBase*>(pdev->owner);
    auto* document =
        plugin == nullptr ? nullptr : dynamic_cast<DocumentInfoBase*>(plugin->GetDocumentInfo());
    if (document == nullptr) return false;
    const CJobInfoBlock::SideBuffer& settings = document->jobInfo.GetSideBuffer(kSideQsbSettings);
    const CJobInfoBlock::SideBuffer& block = document->jobInfo.GetSideBuffer(kSideQsbData);
    const bool hasSettings = settings.count > 0 && settings.bytes != nullptr;
    const bool hasData = block.count > 0 && block.bytes != nullptr;
    if (!hasSettings && !hasData) return false;
    if (hasSettings)
        data->settings.assign(settings.bytes.get(), settings.bytes.get() + settings.count);
    if (hasData) data->data.assign(block.bytes.get(), block.bytes.get() + block.count);
    data->firstValue = document->markingValues[0];
    data->outputCount = document->markingValues[1];
    return true;
}

int ApplySecurityMarking(RenderPDEV* pdev, const std::u16string& markedJobFile) {
    if (pdev == nullptr || pdev->output == nullptr || markedJobFile.empty()) return -1;
    const SecurityMarkingLibrary& library = g_library;
    // Without the library the job goes out as it was written: marking is a
    // companion product, and its absence must not lose the document.
    if (library.createHandle == nullptr || (library.installed != nullptr && !library.installed()))
        return CopyFileToOutput(pdev, markedJobFile);

    const DWORD expected = pdev->jobSettings.markingOutputCount;
    if (expected == 0) return -1;
    void* handle = library.createHandle(pdev, "PCLXL");
    if (handle == nullptr) return -1;

    // From here on a failure only sets result, with no early return, so that the handle always
    // reaches releaseHandle. The library's results differ in sense: 0 is failure from setSettings
    // and the marking calls, 1 is the good answer of checkConflict, and 0 is success from
    // releaseHandle.
    int result = 0;
    const std::vector<BYTE>& settings = pdev->jobRun.markingSettings;
    const std::vector<BYTE>& data = pdev->jobRun.markingData;
    if (library.setSettings != nullptr &&
        library.setSettings(handle, settings.data(), static_cast<int>(settings.size()), data.data(),
                            static_cast<int>(data.size())) == 0)
        result = -1;
    // The library must agree with the count in the job settings. The sign is tested before the
    // cast, as -1 would turn into a large DWORD.
    const int outputs = library.getNumOfOutputs != nullptr ? library.getNumOfOutputs(handle) : -1;
    if (outputs < 0 || static_cast<DWORD>(outputs) != expected) result = -1;
    if (result == 0 && (library.checkConflict == nullptr || library.checkConflict(handle) != 1))
        result = -1;

    WCHAR temporary[MAX_PATH] = {};
    if (result == 0) {
        // If no name is produced, output stays empty, marked stays 0 in the first round and the
        // job fails there.
        CreateSpoolTempFile(temporary);
        const std::string input = NarrowPath(markedJobFile);
        const std::string output = NarrowPath(temporary);
        const bool monitored =
            ItemOn(pdev, kItemMarkingMonitorOutputs) && ItemOn(pdev, kItemMarkingMonitorRecords);
        CDocMonLibraryClient installedMonitor;
        IDocMonClient* monitorClient =
            g_monitorClient != nullptr ? g_monitorClient : &installedMonitor;
        for (int n = 1; n <= outputs && result == 0; ++n) {
            // The document's own job was registered by the user-interface
            // plug-in; each further job is registered here.
            std::unique_ptr<OutputMonitor> monitor;
            if (n > 1 && monitored) monitor = std::make_unique<OutputMonitor>(pdev, monitorClient);
            const BYTE* record = monitor != nullptr ? monitor->Record() : nullptr;
            int marked = 0;
            if (!input.empty() && !output.empty()) {
                if (library.addMarkedOutput != nullptr)
                    marked =
                        library.addMarkedOutput(handle, input.c_str(), output.c_str(), record, n);
                else if (library.addMarking != nullptr)
                    marked = library.addMarking(handle, input.c_str(), output.c_str(), n);
            }
            // Output 1 may already have been written when a later one fails, so -1 does not mean
            // that nothing was sent.
            if (marked == 0) {
                result = -1;
                break;
            }
            // The first marked copy is the document's own job, which the
            // document end closes; the others are jobs of their own.
            if (n == 1) {
                result |= CopyFileToOutput(pdev, temporary);
                continue;
            }
            OutputStream* stream = pdev->output.get();
            // The flush must come before the sink is switched, so that bytes still buffered go to
            // the document's job and not to the new one.
            if (OutputFlush(stream) != 0) result = -1;
            const HANDLE documentJob = stream->printerSink;
            if (SwitchOutputToRawJob(pdev, pdev->printer, pdev->jobSettings.documentName) != 0) {
                result = -1;
            } else {
                result |= CopyFileToOutput(pdev, temporary);
                result |= ClosePrinterOutput(pdev);
            }
            // Put back after success and failure alike, since the next round and the document end
            // rely on the document's own job being current. With three outputs this happens after
            // the second and the third.
            stream->printerSink = documentJob;
            stream->mode = kOutputPrinter;
            if (monitor != nullptr) monitor->End(result == 0);
        }
        if (temporary[0] != 0) DeleteFileW(temporary);
    }
    if (library.releaseHandle != nullptr && library.releaseHandle(handle) != 0) result = -1;
    return result != 0 ? -1 : 0;
}

}  // namespace Zqpf
