/*
 * Remembers the last page placement written, so that an equal one is not written twice.
 * ApplyPlacementTransform compares, writes and only then records; HoldPlacementTransform records
 * without writing, and ResetPlacementCache makes the next placement go out whatever it is. The
 * rotation query at the end only reads layout settings and touches no cache.
 */
#include "render/pclxl/placement_cache.h"

#include <cstring>

#include "render/frontend/render_pdev.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"

namespace Zqpf {

bool SamePlacement(const PageTransform& a, const PageTransform& b) {
    // The comparison runs over raw bytes, so the size is pinned: an added field or padding stops
    // the build here.
    static_assert(sizeof(PageTransform) == 24);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int ResetPlacementCache(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    ResetPclXlStateCache(&pdev->stateCache);
    pdev->placement.pageFlag = 1;
    pdev->placement.storeFlag = 1;
    pdev->placement.haveLast = 0;
    pdev->placement.last = PageTransform{};
    return 0;
}

int ApplyPlacementTransform(RenderPDEV* pdev, const PageTransform& transform) {
    if (pdev == nullptr) return -1;
    PlacementCache& cache = pdev->placement;
    if (cache.compare != 0 && cache.haveLast != 0 && SamePlacement(cache.last, transform)) return 0;
    if (WritePlacementTransform(pdev, transform) != 0) {
        cache.haveLast = 0;
        return -1;
    }
    cache.last = transform;
    cache.haveLast = 1;
    return 0;
}

void HoldPlacementTransform(RenderPDEV* pdev, const PageTransform& transform) {
    if (pdev == nullptr) return;
    PlacementCache& cache = pdev->placement;
    if (cache.compare != 0 && cache.haveLast != 0 && SamePlacement(cache.last, transform)) return;
    cache.last = transform;
    cache.haveLast = 1;
}

int IsLogicalPageRotated(RenderPDEV* pdev) {
    if (pdev == nullptr) return 1;
    const PageLayout& layout = pdev->pageLayout;
    const bool booklet = pdev->jobSettings.booklet != 0;
    // Example: a booklet of a portrait document with cellsTurned 0 and nupCount 1 starts at 0 and,
    // when no imposition is needed, is flipped to 1 at the end.
    int turned = 0;
    if (layout.cellsTurned != 0) {
        turned = layout.documentLandscape == 0 ? 1 : 0;
    } else if (layout.nupCount != 1) {
        turned = layout.documentLandscape != 0 ? 1 : 0;
    } else {
        turned = (booklet ? layout.documentLandscape : layout.orientation) != 0 ? 1 : 0;
    }
    // A booklet's half lies turned on its sheet, unless the imposed page
    // carries a header, or a stamp that is being placed on the sheet itself.
    if (booklet && !(layout.impositionNeeded != 0 &&
                     (pdev->escapes.headerMode != 0 || pdev->page.paperOffsetPlacing != 0)))
        turned = 1 - turned;
    return turned;
}

}  // namespace Zqpf
