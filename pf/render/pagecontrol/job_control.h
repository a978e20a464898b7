// What frames a job in the output stream: at its start the job-control
// header (with the special-pages ticket in front), the PCL XL stream header
// line, the session begin and the driver's trace comments; at its end the
// session end, the last facts of the job-information record and the
// trailer with the end-of-job job-information lines.  Also the engine's
// trace comments (PCL XL Comment operators that mark page and job events
// with a time stamp), the per-page "ZQSR" comment and the release of
// everything a job held.
//
// Results: 0 done, -1 (or the first failing step's result) failed.
#pragma once

#include <vector>

#include "platform/library.h"
#include "platform/types.h"
#include "render/pagecontrol/page_transform.h"

namespace Zqpf {

struct RenderPDEV;

// Flags of WriteTraceComment.
constexpr DWORD kTraceStartTimer = 1;
constexpr DWORD kTraceElapsed = 2;
constexpr DWORD kTraceStampAndNames = 4;

// The most bytes of one trace comment's text (quotes included).
constexpr size_t kTraceCommentBytes = 261;

// PCL XL operators of the session's end.
constexpr BYTE kPxlOpEndSession = 0x42;
constexpr BYTE kPxlOpCloseDataSource = 0x49;
constexpr BYTE kPxlOpEndPage = 0x44;

// Resource strings of the message shown when a folder cannot be made.
constexpr UINT kFolderErrorCaptionId = 4117;
constexpr UINT kFolderErrorTextId = 4118;

// The areas the job and page control hands work to: the page placement and
// session output, the imposition, the stored-page replay, the drawing
// areas' job objects and the job-control header builder.  Tests put their
// own in place.  A null entry calls the area's own function (placement,
// session output, imposition, the page store and its replay) and the
// framework's maker for the header; the drawing areas' null entry does
// nothing.
struct PageJobServices {
    // ---- Page placement and session output ----
    int (*writeBeginSession)(RenderPDEV* pdev) = nullptr;
    int (*writePhysicalPageBegin)(RenderPDEV* pdev, BYTE colorMode, BYTE mediaSource,
                                  BYTE mediaSize, float customWidth, float customHeight) = nullptr;
    int (*writeLogicalPagePlacement)(RenderPDEV* pdev, const PageTransform& transform) = nullptr;
    int (*writeEndPage)(RenderPDEV* pdev) = nullptr;
    int (*writeEndSheetSideMark)(RenderPDEV* pdev) = nullptr;
    int (*renderStoredPages)(RenderPDEV* pdev) = nullptr;
    // ---- Imposition ----
    int (*computeImposition)(RenderPDEV* pdev, WORD cell, SHORT side,
                             PageTransform* transform) = nullptr;
    // Left, top, right, bottom of the cell in sheet pixels.
    int (*computeCellRectangle)(RenderPDEV* pdev, WORD cell, SHORT side, LONG rect[4]) = nullptr;
    // ---- Stored-page replay ----
    int (*startPageStore)(RenderPDEV* pdev, WORD firstPage, WORD capacity) = nullptr;
    int (*beginStoredPage)(RenderPDEV* pdev, WORD page, DWORD colorMode, DWORD modeBits) = nullptr;
    int (*endStoredPage)(RenderPDEV* pdev, WORD page) = nullptr;
    int (*bookletEndOfSide)(RenderPDEV* pdev) = nullptr;
    int (*outputPosterTiles)(RenderPDEV* pdev, WORD page) = nullptr;
    int (*discardPageStore)(RenderPDEV* pdev) = nullptr;
    // The document end of a job whose pages are stored: every side in its
    // final order, the job end, the marking, the store discarded.
    int (*endStoredDocument)(RenderPDEV* pdev) = nullptr;
    // ---- Page hooks ----
    // Begins the page at a page end without drawing; null: the page door's
    // EnsurePageStarted.
    int (*ensurePageStarted)(RenderPDEV* pdev) = nullptr;
    // ---- Drawing areas ----
    // Frees the job's objects of the drawing areas (image queue, band file,
    // placement cache, downloaded helpers); -1 when a release failed.
    int (*releaseDrawingResources)(RenderPDEV* pdev) = nullptr;
    // ---- Job-control header ----
    // The header (`header` 1) bytes; false when none could be made.
    bool (*buildJobHeader)(RenderPDEV* pdev, int header, LONG* bookletCount,
                           std::vector<BYTE>* bytes) = nullptr;
};
void SetPageJobServices(const PageJobServices& services);
void ResetPageJobServices();
const PageJobServices& GetPageJobServices();

int WriteJobStart(RenderPDEV* pdev, int index);
int WriteJobEnd(RenderPDEV* pdev);
// `header` 1 the job-control header, 0 the trailer.
int WriteJobControl(RenderPDEV* pdev, int header);
int WriteStreamHeader(RenderPDEV* pdev);
int WriteDriverTraceComments(RenderPDEV* pdev);
// Without text only the timer is touched (0).
int WriteTraceComment(RenderPDEV* pdev, const char* text, DWORD flags);
int WriteSrComment(RenderPDEV* pdev);
int ResetGraphicsStateForPage(RenderPDEV* pdev, int force);
int ReleaseJobResources(RenderPDEV* pdev);
int CloseDocumentMonitorJob(RenderPDEV* pdev);
// Makes every missing folder of the path; -1 (the user was told) or -2 (the
// message could not be shown) when one cannot be made.
int CreateFolderPath(HINSTANCE resourceLibrary, const WCHAR* path);

}  // namespace Zqpf
