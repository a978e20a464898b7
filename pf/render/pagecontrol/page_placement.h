// The page structure of the job in the PCL XL stream: the opening of the
// session, the begin of each sheet side (its two page comments and the
// overlay form stream), the placement of each logical page on the sheet and
// the end of each side.  While pages are stored for later re-imposition the
// same calls write marks into the page store instead, and the replay here
// turns a stored page back into the stream with its page begin re-created
// and its placements made anew.  Also here: the path of an overlay form
// file and the redirection of a form-creation job into its form file.
//
// Results: 0, or -1 for a missing record or argument, a job not started, or
// a failed write.
#pragma once

#include <string>

#include "platform/types.h"
#include "render/pagecontrol/page_transform.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

struct RenderPDEV;

// Store bits of the page state's store-control word.
constexpr DWORD kStoreActive = 0x8000;
constexpr DWORD kStoreCurrentPage = 0x0001;
constexpr DWORD kStorePageBeginMarks = 0x0004;
constexpr DWORD kStoreEndPageMarks = 0x0008;
constexpr DWORD kStoreSideEndMarks = 0x0010;
constexpr DWORD kStorePlacementMarks = 0x0020;
// Transient variant bits set by callers around a single placement.
constexpr DWORD kPlacementVariant1 = 0x0040;
constexpr DWORD kPlacementVariant2 = 0x0080;
constexpr DWORD kPlacementVariant3 = 0x0100;

// Replay flags.
constexpr DWORD kReplayPageBegins = 0x01;
constexpr DWORD kReplayEndPages = 0x02;
constexpr DWORD kReplayPlacements = 0x08;
constexpr DWORD kReplayClips = 0x10;

// Page numbers with this bit stand for no page.
constexpr WORD kNoStoredPage = 0x8000;
// ReplayStoredPage's tray override meaning "the stored tray".
constexpr WORD kNoTrayOverride = 0xFFFF;

// The media size code of a custom size.
constexpr BYTE kMediaSizeCustom = 81;

// Mark data sizes.
constexpr WORD kPageBeginMarkSize = 52;
constexpr WORD kPlacementMarkSize = 76;

// Error reporting of the session when item 1336 is on.
constexpr PxlErrorReport kSessionErrorReport = PxlErrorReport::BackChannelAndErrorPage;

// BeginSession (resolutions of items 20 and 21, inch, error report) and
// OpenDataSource, then the pending PCL XL block the job header left.
int WriteBeginSession(RenderPDEV* pdev);

// The begin of a sheet side: the overlay stream (once per job), the page
// begin (or its mark while storing), the overlay's execution.  colorMode is
// the page colour mode byte: low four bits 1 monochrome, 2 colour (the high
// four bits may carry the number of distinct colours), 3 forced colour.
int WritePhysicalPageBegin(RenderPDEV* pdev, BYTE colorMode, BYTE mediaSource, BYTE mediaSizeCode,
                           float customWidth, float customHeight);
// The two page comments, BeginPage, the job-information page count and
// the colour-set comment.
int EmitPageBegin(RenderPDEV* pdev, BYTE colorMode, BYTE mediaSource, BYTE mediaSizeCode,
                  float customWidth, float customHeight);

// Sends the placement (unless it equals the last one sent), or records it
// as a mark while placements are stored.  Nothing before the job started.
int WriteLogicalPagePlacement(RenderPDEV* pdev, const PageTransform& transform);
// EndPage, or PopGS and an end-of-page mark while storing.
int WriteEndPage(RenderPDEV* pdev);
// The end-of-side mark while storing side ends; else nothing.
int WriteEndSheetSideMark(RenderPDEV* pdev);

// Ends the page being stored, replays it at once and discards the store.
int RenderStoredPages(RenderPDEV* pdev);
// Replays stored page `page` (and, for two pages on one side, adds the
// colours of `secondPage`).  `transforms` holds three placements (plain,
// second and third variant) or is null for the identity.
int ReplayStoredPage(RenderPDEV* pdev, WORD page, DWORD replayFlags,
                     const PageTransform* transforms, WORD secondPage, DWORD forcedColor,
                     WORD trayOverride);

// The full path of an overlay form file; false when it cannot be made
// within 260 characters (or the form folder is unknown).
bool BuildFormFilePath(const char16_t* formName, RenderPDEV* pdev, std::u16string* path);
// Sends the job's output into the form file to be created.
int OpenFormCreationOutput(RenderPDEV* pdev);

}  // namespace Zqpf
