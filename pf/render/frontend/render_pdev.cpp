/*
 * Stamps and checks engine records; a new one fails IsValidRenderPDEV until InitRenderPDEV has
 * run, because its magic words start at zero.
 */
#include "render/frontend/render_pdev.h"

#include "render/pagecontrol/output_stream.h"

namespace Zqpf {

// Defaulted here rather than in the header, which only forward-declares OutputStream: destroying
// its unique_ptr needs the complete type.
RenderPDEV::RenderPDEV() = default;
RenderPDEV::~RenderPDEV() = default;

void InitRenderPDEV(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    pdev->leadingMagic = kRenderPdevMagic;
    pdev->trailingMagic = kRenderPdevMagic;
    pdev->flags = 0;
}

bool IsValidRenderPDEV(const RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->leadingMagic != kRenderPdevMagic ||
        pdev->trailingMagic != kRenderPdevMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace Zqpf
