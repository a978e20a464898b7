#include "render/pclxl/placement_cache.h"

#include <cstring>

#include "render/frontend/render_pdev.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"

namespace Zqpf {

bool SamePlacement(const PageTransform& a, const PageTransform& b) {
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

}  // namespace Zqpf
