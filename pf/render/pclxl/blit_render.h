// Blits: the engine's bit-block transfers turned into PCL XL.  Black,
// white and pattern fills of a rectangle become one Rectangle; a source
// with a plain ROP3 becomes an image (raster_image.h); a ROP4 that needs a
// real mask goes back to the graphics engine, which breaks it into simpler
// calls.  TransparentBlt and AlphaBlend, which the printer cannot do, are
// rebuilt from a mask and ROPs, or from a screen for a constant alpha, and
// fall back to the engine's own drawing when that is not possible.
#pragma once

#include "platform/types.h"
#include "platform/winddi.h"

namespace Zqpf {

struct RenderPDEV;

// Blit modes of the hooks.
constexpr int kBlitCopyBits = 0;
constexpr int kBlitStretch = 1;
constexpr int kBlitBitBlt = 2;
constexpr int kBlitStretchRop = 3;
constexpr int kBlitInternal = 4;

// Transparency-method bits of the job settings.
constexpr WORD kTransparencyAlphaBlend = 1;
constexpr WORD kTransparencyTransparentBlt = 2;

BOOL RenderBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                  XLATEOBJ* translation, RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint,
                  POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                  COLORADJUSTMENT* adjustment, ULONG stretchMode, ROP4 rop4, int blitMode);

// Drawn here when the job's transparency method takes the call and the
// source allows it; otherwise (and whenever the own way fails) the engine
// draws it.  The answer is whether the call was drawn.
BOOL RenderTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                          RECTL* destination, RECTL* sourceRect, ULONG transparentColor,
                          ULONG reserved);
BOOL RenderAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                      RECTL* destination, RECTL* sourceRect, BLENDOBJ* blend);

// Images waiting for a batch colour conversion go out; 0 done, -1 failed.
// Images are sent as they are drawn, so there is nothing to wait for.
int FlushPendingImages(RenderPDEV* pdev, int withEngine);

// The job end's release of the drawing areas' resources; 0.
int ReleaseDrawingResources(RenderPDEV* pdev);

}  // namespace Zqpf
