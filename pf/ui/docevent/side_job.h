// The side job that carries a document's data block to a render side of its
// own, which writes the job-information file of the application's job.
#pragma once

#include <string>

#include "platform/devmode.h"
#include "platform/types.h"

struct HDC__;
using HDC = HDC__*;

namespace Zqpf {

struct SideJobRequest {
    HANDLE printer = nullptr;
    // 1 PostScript core driver, 2 or 3 Unidrv core driver.
    int driverKind = 0;
    // The spooler job id of the application's job.
    DWORD jobId = 0;
    // The application's DEVMODE (public part and driver bytes); not owned.
    const DEVMODEW* devmode = nullptr;
};

// S_OK when the side job took the file name and the block and was ended
// cleanly, else E_FAIL.
HRESULT RunSideJob(const SideJobRequest& request, DWORD size, const BYTE* block);
// A device context with its document and first page started, the job
// marked as the plug-in's own; null when any step fails.
HDC CreateSideJobDC(HANDLE printer, const DEVMODEW* devmode, int driverKind);
// Writes "DocEventCreateJobType" 1 into the copy's private block.
HRESULT MarkSideJobDevmode(HANDLE printer, DEVMODEW* copy, int driverKind);
HRESULT SendToSideJob(HANDLE printer, HDC dc, DWORD jobId, DWORD size, const BYTE* block);
// The job-information file name of the spooler's job `jobId`.
HRESULT BuildJobInfoFileName(HANDLE printer, DWORD jobId, std::u16string& name);

}  // namespace Zqpf
