// The placement cache: the last logical-page placement sent to the printer,
// so that pages sharing a placement do not send it again, and the reset of
// everything the engine believes the printer holds.
#pragma once

#include "platform/types.h"
#include "render/pagecontrol/page_transform.h"

namespace Zqpf {

struct RenderPDEV;

struct PlacementCache {
    // Page flags that the page layers save, set and restore around their
    // own drawing (cell frames, poster marks, stored pages); 1 at the start.
    DWORD pageFlag = 1;
    DWORD storeFlag = 1;
    // While off (stored pages being replayed) every placement is sent.
    DWORD compare = 1;
    // 0 until a placement was sent since the last reset.
    DWORD haveLast = 0;
    PageTransform last;
};

// Both transforms hold the same 24 bytes.
bool SamePlacement(const PageTransform& a, const PageTransform& b);

// The printer's state is no longer known: the graphics-state cache is reset
// and the last placement forgotten, so that the next one is sent.  0, or
// -1 without a record.
int ResetPlacementCache(RenderPDEV* pdev);

// Sends the placement unless comparing is on and it equals the last one
// sent; 0, or -1 when the write failed (the last placement is then
// forgotten: the printer's transform is uncertain).
int ApplyPlacementTransform(RenderPDEV* pdev, const PageTransform& transform);

// Makes the cache hold the placement as if it had been sent (used while
// placements are recorded into the page store).
void HoldPlacementTransform(RenderPDEV* pdev, const PageTransform& transform);

// 1 when the logical page lies turned by 90 degrees on the sheet (1 without
// a record): from the cells of 2-, 8- and 32-up, the N-up, the booklet and
// the paper orientation.
int IsLogicalPageRotated(RenderPDEV* pdev);

}  // namespace Zqpf
