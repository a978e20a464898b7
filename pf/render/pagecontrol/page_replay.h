// Sheet sides that cannot go out in the order they are drawn are recorded
// into the page store and replayed from it: reverse order and collated
// copies need the whole document first, a booklet its pages on nested
// sheets, a poster page is printed once per tile, an automatic-colour page
// waits until its colour is known and an overlay registration goes into its
// form file.  Here: the store-control word's life (start, stored page begin
// and end, discard), the page records' paper heads, and the replay loops.
// Replaying one stored page (its bytes and marks) is the page placement's.
//
// Store-control word (RenderPageState::storeControl):
//   0 --StartPageStore--> 0x8000 --BeginStoredPage--> 0x8001 | mode bits
//     --EndStoredPage--> 0x8000 ... --DiscardPageStore--> 0
//
// Results: 0 done, -1 a word that does not match the step, a page out of
// sequence, a page store that cannot be read back as it was written.
// Replay loops go on after a failed page and report the ORed result.
#pragma once

#include "platform/types.h"
#include "render/pagecontrol/job_settings.h"

namespace Zqpf {

struct RenderPDEV;

// The most sides one copies or booklet store begins with room for.
constexpr WORD kStoreCapacity = 80;
// The most colours a stored page's colour collection can hold.
constexpr WORD kMaxStoredPageColors = 15;

int StartPageStore(RenderPDEV* pdev, WORD firstPage, WORD capacity);
// The colour collection of the page is the job's (always off here).
int BeginStoredPage(RenderPDEV* pdev, WORD page, DWORD colorMode, DWORD modeBits);
int BeginStoredPageWithCollection(RenderPDEV* pdev, WORD page, DWORD colorMode, DWORD modeBits,
                                  DWORD collect, WORD capacity, DWORD value);
int EndStoredPage(RenderPDEV* pdev, WORD page);
int DiscardPageStore(RenderPDEV* pdev);

int SetStoredPageHead(RenderPDEV* pdev, const PaperHead& paper, DWORD orientation, WORD page);
int GetStoredPageHead(RenderPDEV* pdev, PaperHead* paper, DWORD* orientation, WORD page);

// ---- Replay ------------------------------------------------------------------
int BookletEndOfSide(RenderPDEV* pdev);
int FlushBookletPages(RenderPDEV* pdev);
// The pages first..last of one booklet section; `base` the sheet position of
// the section's first sheet for creep compensation.
int OutputBookletSection(RenderPDEV* pdev, WORD first, WORD last, WORD base);
int OutputStoredPagesPerCopy(RenderPDEV* pdev);
int ReplayPagesInOrder(RenderPDEV* pdev);
int OutputPosterTiles(RenderPDEV* pdev, WORD page);
int ReplayStoredJob(RenderPDEV* pdev);

// The document end of a job whose pages are in the store: the overlay file
// of a registration, or the job start when it was put off, every stored
// side in its final order (per copy), the job end, the security marking of
// a marked job; then the store is discarded.
int EndStoredDocument(RenderPDEV* pdev);

}  // namespace Zqpf
