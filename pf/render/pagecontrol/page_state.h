// The page and sheet state machine.  The document is a sequence of logical
// pages (what the application draws between two page starts); the printer
// needs sheet sides.  These functions begin and end logical pages and sheet
// sides, count sheets and sides, put in the engine's own sides (blank back
// sides, interposer covers and inserts), decide per side whether its bytes
// are first stored for a replay, and draw the cell frames at the end of a
// side.  The page and document hooks drive them through the three page
// actions at the bottom.
//
// Page-state word (RenderPageState::pageState), kPageState* bits of
// render_pdev.h:
//   0        --job output opened-->       0x0001
//   0x0001   --first page start-->        0x0003 (job set up, job start)
//   0x0003   --page start, no side-->     0x0007, then 0x000F
//   0x0007   --page start-->              0x000F
//   0x000F   --page end, side not full--> 0x0007
//   0x000F   --page end, side full-->     0x0003
//   an engine-made blank side runs at 0x0007 (0x0017 while its begin is
//   written) and leaves the word as it found it; a failure adds 0x8000.
//
// Results: 0 done, -1 failed (a state the step needs does not hold).
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Kinds of NeedsBlankBackSide.
constexpr int kBlankBackChange = 0;       // a tray or paper change
constexpr int kBlankBackDocumentEnd = 1;  // the document's last sheet
constexpr int kBlankBackInterposer = 2;   // a sheet from the interposer tray

// Mode bits of each store (the store-control bits are page_placement.h's).
constexpr DWORD kStoreModePoster = 0x0026;
constexpr DWORD kStoreModeBooklet = 0x003E;
constexpr DWORD kStoreModeCopies = 0x0006;
constexpr DWORD kStoreModeColor = 0x0004;
// A back side passed over keeps its page begin as a mark, as the copies'
// pages do: the blank side it may hold is announced in the job information
// where each replay puts it, not once where it was stored.
constexpr DWORD kStoreModeSkippedBack = 0x0006;

// Device items read here.
constexpr WORD kItemBoxPrint = 1337;

int RefreshPaperLayout(RenderPDEV* pdev);
int BeginPhysicalPage(RenderPDEV* pdev);
int BeginLogicalPage(RenderPDEV* pdev);
// Always 0.
int EndLogicalPage(RenderPDEV* pdev);
int EndPhysicalPage(RenderPDEV* pdev);
int SkipDuplexBackSide(RenderPDEV* pdev, int forceBlank);
int WritePageBegin(RenderPDEV* pdev);
// 1 when a blank side is to be put in, else 0.
int NeedsBlankBackSide(RenderPDEV* pdev, int kind);
int EmitBlankBackSide(RenderPDEV* pdev, WORD tray, int kind);
int EmitBlankPage(RenderPDEV* pdev, WORD tray);
int DrawBoxPrint(RenderPDEV* pdev);
int DrawCellFrames(RenderPDEV* pdev, WORD count);
// Dashed marks at the corners and edge middles of the output paper's
// printable area, so that the tiles of a poster can be cut and joined.
int WritePosterMarks(RenderPDEV* pdev);
int DrawPosterMarks(RenderPDEV* pdev);

// ---- The page actions of the page and document hooks ------------------------

// The first page start, once the job is set up (page state 0x0003): writes
// the job start unless the job settings defer it, and the front cover of
// interposer mode 2.  An overlay-registration job only switches the store
// for copies on.  Also puts the colour detection in the colour context's
// peers where none is set.
int StartJobPages(RenderPDEV* pdev);
// A page start: the paper layout refreshed, a side begun when none is
// open, the logical page opened and placed.  The caller aborts the job on
// failure.
int StartLogicalPage(RenderPDEV* pdev);
// The document end's page actions: an open page and an unfilled side are
// ended, the last sheet's back side is put in when needed, the sheet count
// goes up.  -1 when a page or side could not be ended.  The caller then
// ends the job (EndJobPages) only when a logical page was counted.
int EndDocumentPages(RenderPDEV* pdev);
// The job's end: with pages in the store, their replay in the final order
// and the job end (EndStoredDocument); otherwise the interposer back cover,
// then the job end.
int EndJobPages(RenderPDEV* pdev);

}  // namespace Zqpf
