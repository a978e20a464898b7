#include "render/pagecontrol/security_marking.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/nls.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/output_stream.h"

namespace Zqpf {

namespace {

SecurityMarkingLibrary g_library;

constexpr DWORD kCopyPiece = 32768;

// The ANSI form of a path; empty when a character has none.
std::string NarrowPath(const std::u16string& path) {
    if (path.empty()) return {};
    BOOL lost = FALSE;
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
        if (done < kCopyPiece) break;
    }
    CloseHandle(file);
    return result;
}

}  // namespace

void SetSecurityMarkingLibrary(const SecurityMarkingLibrary& library) { g_library = library; }
void ResetSecurityMarkingLibrary() { g_library = SecurityMarkingLibrary{}; }

int ApplySecurityMarking(RenderPDEV* pdev, const std::u16string& markedJobFile) {
    if (pdev == nullptr || pdev->output == nullptr || markedJobFile.empty()) return -1;
    const SecurityMarkingLibrary& library = g_library;
    // Without the library the job goes out as it was written: marking is a
    // companion product, and its absence must not lose the document.
    if (library.createHandle == nullptr ||
        (library.installed != nullptr && !library.installed()))
        return CopyFileToOutput(pdev, markedJobFile);

    const DWORD expected = pdev->jobSettings.markingOutputCount;
    if (expected == 0) return -1;
    void* handle = library.createHandle(pdev, "PCLXL");
    if (handle == nullptr) return -1;

    int result = 0;
    const std::vector<BYTE>& settings = pdev->jobRun.markingSettings;
    const std::vector<BYTE>& data = pdev->jobRun.markingData;
    if (library.setSettings != nullptr &&
        library.setSettings(handle, settings.data(), static_cast<int>(settings.size()), data.data(),
                            static_cast<int>(data.size())) == 0)
        result = -1;
    const int outputs = library.getNumOfOutputs != nullptr ? library.getNumOfOutputs(handle) : -1;
    if (outputs < 0 || static_cast<DWORD>(outputs) != expected) result = -1;
    if (result == 0 && (library.checkConflict == nullptr || library.checkConflict(handle) != 1))
        result = -1;

    WCHAR temporary[MAX_PATH] = {};
    if (result == 0) {
        CreateSpoolTempFile(temporary);
        const std::string input = NarrowPath(markedJobFile);
        const std::string output = NarrowPath(temporary);
        for (int n = 1; n <= outputs && result == 0; ++n) {
            if (input.empty() || output.empty() || library.addMarking == nullptr ||
                library.addMarking(handle, input.c_str(), output.c_str(), n) == 0) {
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
            if (OutputFlush(stream) != 0) result = -1;
            const HANDLE documentJob = stream->printerSink;
            if (SwitchOutputToRawJob(pdev, pdev->printer, pdev->jobSettings.documentName) != 0) {
                result = -1;
            } else {
                result |= CopyFileToOutput(pdev, temporary);
                result |= ClosePrinterOutput(pdev);
            }
            stream->printerSink = documentJob;
            stream->mode = kOutputPrinter;
        }
        if (temporary[0] != 0) DeleteFileW(temporary);
    }
    if (library.releaseHandle != nullptr && library.releaseHandle(handle) != 0) result = -1;
    return result != 0 ? -1 : 0;
}

}  // namespace Zqpf
