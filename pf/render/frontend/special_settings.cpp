#include "render/frontend/special_settings.h"

#include <algorithm>
#include <vector>

#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr const WCHAR* kTempPrefix = u"ZQP";
constexpr const WCHAR* kLastResortTempName = u"c:\\zqgwl.tmp";

bool TryTempFolder(const WCHAR* folder, WCHAR name[MAX_PATH]) {
    return GetTempFileNameW(folder, kTempPrefix, 0, name) != 0;
}

}  // namespace

int CreateSpoolTempFile(WCHAR name[MAX_PATH]) {
    WCHAR folder[MAX_PATH];
    const DWORD tempLength = GetTempPathW(MAX_PATH, folder);
    if (tempLength > 0 && tempLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const UINT windowsLength = GetWindowsDirectoryW(folder, MAX_PATH);
    if (windowsLength > 0 && windowsLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const UINT systemLength = GetSystemDirectoryW(folder, MAX_PATH);
    if (systemLength > 0 && systemLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, folder);
    if (currentLength > 0 && currentLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const std::u16string fallback(kLastResortTempName);
    std::copy(fallback.begin(), fallback.end(), name);
    name[fallback.size()] = 0;
    return 1;
}

HANDLE OpenRawPrintJob(HANDLE printer, LPCWSTR documentName) {
    if (printer == nullptr) return nullptr;
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_1W)) return nullptr;
    // DWORD-aligned room for the packed structure and its strings.
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!GetPrinterW(printer, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                     static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed))
        return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    if (info->pName == nullptr) return nullptr;
    std::u16string printerName(info->pName);
    HANDLE job = nullptr;
    if (!OpenPrinterW(printerName.data(), &job, nullptr)) return nullptr;

    std::u16string docName = documentName ? std::u16string(documentName) : std::u16string();
    std::u16string dataType = u"RAW";
    DOC_INFO_1W docInfo{docName.data(), nullptr, dataType.data()};
    // The job is written and ended by the output stream; a document or page
    // that did not start shows up there as a failed write.
    StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&docInfo));
    StartPagePrinter(job);
    return job;
}

int WritePrinterChunked(HANDLE printer, const void* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    if (length == 0) return 1;
    if (data == nullptr) return 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    DWORD total = 0;
    DWORD remaining = length;
    while (remaining > kWritePrinterPieceMax) {
        DWORD done = 0;
        if (!WritePrinter(printer, const_cast<BYTE*>(bytes), kWritePrinterPieceMax, &done) ||
            done != kWritePrinterPieceMax)
            return 0;
        bytes += done;
        total += done;
        remaining -= done;
    }
    DWORD done = 0;
    if (!WritePrinter(printer, const_cast<BYTE*>(bytes), remaining, &done)) return 0;
    total += done;
    if (written) *written = total;
    return 1;
}

}  // namespace Zqpf
