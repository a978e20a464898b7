// The side job: when the application prints through the platform's 32-bit
// print host and the render side that will print the job never sees this
// device context, a one-page job of the plug-in's own carries the data block
// to a render side of its own, which writes the job-information file where
// the real job's render side looks for it when it starts.
#include "ui/docevent/side_job.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "framework/base/byte_order.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/items/handover/job_info_file_name.h"
#include "framework/persistence/dm_lite_access.h"
#include "platform/docevent.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/spooler.h"
#include "ui/docevent/doc_event.h"
#include "ui/docevent/render_escapes.h"

namespace Zqpf {

namespace {

// The spooler's highest job priority and "no position change".
constexpr DWORD kSideJobPriority = 99;
constexpr DWORD kJobPositionUnspecified = 0;

}  // namespace

HRESULT RunSideJob(const SideJobRequest& request, DWORD size, const BYTE* block) {
    if (block == nullptr || size == 0) return E_FAIL;
    HDC dc = CreateSideJobDC(request.printer, request.devmode, request.driverKind);
    if (dc == nullptr) return E_FAIL;
    HRESULT result = SendToSideJob(request.printer, dc, request.jobId, size, block);
    // The page, the document and the context are ended whatever was sent.
    const int page = EndPage(dc);
    const int doc = EndDoc(dc);
    const BOOL deleted = DeleteDC(dc);
    if (page <= 0 || doc <= 0 || !deleted) result = E_FAIL;
    return result;
}

HDC CreateSideJobDC(HANDLE printer, const DEVMODEW* devmode, int driverKind) {
    if (devmode == nullptr) return nullptr;
    const DWORD total = DWORD{devmode->dmSize} + devmode->dmDriverExtra;
    if (devmode->dmSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD)) return nullptr;
    std::vector<BYTE> copy(std::max<size_t>(total, sizeof(DEVMODEW)), 0);
    std::memcpy(copy.data(), devmode, total);
    DEVMODEW* marked = reinterpret_cast<DEVMODEW*>(copy.data());
    if (FAILED(MarkSideJobDevmode(printer, marked, driverKind))) return nullptr;
    PrinterInfoBuffer info(printer, 4);
    if (!info.Load()) return nullptr;
    const PRINTER_INFO_4W* record = info.As<PRINTER_INFO_4W>();
    if (record == nullptr || record->pPrinterName == nullptr) return nullptr;
    HDC dc = CreateDCW(u"WINSPOOL", record->pPrinterName, nullptr, marked);
    if (dc == nullptr) return nullptr;
    DOCINFOW doc{};
    doc.cbSize = sizeof(DOCINFOW);
    doc.lpszDocName = record->pPrinterName;
    doc.lpszOutput = nullptr;
    doc.lpszDatatype = u"emf";
    doc.fwType = 0;
    const int jobId = StartDocW(dc, &doc);
    if (jobId <= 0) {
        DeleteDC(dc);
        return nullptr;
    }
    if (StartPage(dc) <= 0) {
        // The document was opened: it is not left half-made in the spooler.
        AbortDoc(dc);
        DeleteDC(dc);
        return nullptr;
    }
    // The side job goes before the application's job, which needs its file.
    JobInfoBuffer job(printer, static_cast<DWORD>(jobId), 1);
    if (job.Load()) {
        if (const JOB_INFO_1W* current = job.As<JOB_INFO_1W>()) {
            JOB_INFO_1W update = *current;
            update.Priority = kSideJobPriority;
            update.Position = kJobPositionUnspecified;
            SetJobW(printer, static_cast<DWORD>(jobId), 1, reinterpret_cast<LPBYTE>(&update), 0);
        }
    }
    return dc;
}

HRESULT MarkSideJobDevmode(HANDLE printer, DEVMODEW* copy, int driverKind) {
    if (copy == nullptr) return E_FAIL;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(copy);
    const DWORD extra = copy->dmDriverExtra;
    WORD coreSize = 0;
    if (driverKind == kDriverKindPS) {
        if (extra >= 117) coreSize = ReadLe16(bytes + copy->dmSize + 114);
    } else if (driverKind == 2 || driverKind == kDriverKindUni) {
        if (extra >= 11) coreSize = ReadLe16(bytes + copy->dmSize + 8);
    }
    // Without a core size there is no private block to mark; one that would
    // lie beyond the driver part cannot be marked either.
    if (coreSize == 0 || DWORD{coreSize} + kPrivateDevmodeHeaderSize > extra) return E_FAIL;
    BYTE* privateBlock = reinterpret_cast<BYTE*>(copy) + copy->dmSize + coreSize;
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (const std::exception&) {
        description = nullptr;
    }
    if (description == nullptr) return E_FAIL;
    CDMLiteAccess access(printer, description, copy, privateBlock, nullptr, extra - coreSize);
    if (!access.Initialize(false)) return E_FAIL;
    return access.SetFeatureInt("DocEventCreateJobType", 1);
}

HRESULT SendToSideJob(HANDLE printer, HDC dc, DWORD jobId, DWORD size, const BYTE* block) {
    if (dc == nullptr) return E_FAIL;
    std::u16string name;
    if (FAILED(BuildJobInfoFileName(printer, jobId, name))) return E_FAIL;
    const int nameBytes = static_cast<int>((name.size() + 1) * sizeof(char16_t));
    if (ExtEscape(dc, kEscapeJobInfoFileName, nameBytes, reinterpret_cast<LPCSTR>(name.c_str()), 0,
                  nullptr) < 1)
        return E_FAIL;
    if (size > 0x7FFFFFFF) return E_FAIL;
    return ExtEscape(dc, kEscapeDataBlock, static_cast<int>(size), reinterpret_cast<LPCSTR>(block),
                     0, nullptr) >= 1
               ? S_OK
               : E_FAIL;
}

HRESULT BuildJobInfoFileName(HANDLE printer, DWORD jobId, std::u16string& name) {
    JobInfoBuffer job(printer, jobId, 1);
    if (!job.Load()) return E_FAIL;
    const JOB_INFO_1W* record = job.As<JOB_INFO_1W>();
    if (record == nullptr) return E_FAIL;
    CJobInfoFileName fileName;
    if (FAILED(fileName.SetJob(*record))) return E_FAIL;
    return fileName.GetFileName(name);
}

void CDocEvent::RunSideJob(DWORD size, const BYTE* block) {
    SideJobRequest request;
    request.printer = m_printer;
    request.driverKind = m_driverKind;
    request.jobId = m_jobId;
    request.devmode = GetKeptDevmode();
    Zqpf::RunSideJob(request, size, block);
}

}  // namespace Zqpf
