/*
 * Draws blits as PCL XL output: solid and pattern fills, images under a ROP3, and transparent or
 * alpha blits rebuilt from those. RenderBitBlt is the hub, choosing by ROP4 between a fill,
 * BltImage and a GDI engine call. RenderTransparentBlt and RenderAlphaBlend prepare masks or a
 * screen brush, call back into RenderBitBlt, and otherwise fall back to the engine. ROP, brush and
 * transparency modes are graphics state that persists between calls, so the order of setting them
 * matters. Return conventions differ: the Pxl calls, EnsurePageStarted and FlushPendingImages give
 * 0 for success, while ApplyClip, SetupBrush, FillRectangle and BltImage give 0 for failure.
 */
#include "render/pclxl/blit_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/printoem.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/pclxl/brush_render.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"
#include "render/pclxl/raster_image.h"

namespace Zqpf {

namespace {

constexpr WORD kItemPatternResolution = 348;
constexpr WORD kItemResolutionX = 20;
constexpr WORD kItemReduceImages = 1302;
constexpr WORD kItemTargetResolution = 350;

// Mirrored rectangles arrive with their edges swapped; {10, 0, 2, 5} becomes {2, 0, 10, 5}, so the
// comparisons and fills below can rely on left <= right and top <= bottom.
RECTL Ordered(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// Both modes are set each time because ApplyAlphaAsRop leaves them transparent in the graphics
// state, which would otherwise carry over into the next fill or image.
bool Opaque(RenderPDEV* pdev) {
    return PxlSetPaintTxMode(pdev, PxlTxMode::Opaque) == 0 &&
           PxlSetSourceTxMode(pdev, PxlTxMode::Opaque) == 0;
}

// The clip of a fill.  A single clip rectangle is cut into the fill's own
// rectangle instead of being sent; false when nothing is left to fill.
bool ClipFill(RenderPDEV* pdev, CLIPOBJ* clip, RECTL* rect, bool* failed) {
    *failed = false;
    // Only a plain rectangle can be folded into the fill; other clips, including none, go to
    // ApplyClip below with the rectangle unchanged.
    if (clip != nullptr && clip->iDComplexity == DC_RECT) {
        const RECTL c = Ordered(clip->rclBounds);
        rect->left = std::max(rect->left, c.left);
        rect->top = std::max(rect->top, c.top);
        rect->right = std::min(rect->right, c.right);
        rect->bottom = std::min(rect->bottom, c.bottom);
        // The null clip tells ApplyClip that no clip object remains to be honoured, since the
        // rectangle already holds the intersection.
        if (ApplyClip(pdev, nullptr, rect) == 0) *failed = true;
        // False has two meanings here, so callers must look at `failed`. A fill of 0..100 under a
        // clip of 150..200 gives left 150 and right 100: nothing to draw, and the callers report
        // success.
        return !*failed && rect->left < rect->right && rect->top < rect->bottom;
    }
    if (ApplyClip(pdev, clip, rect) == 0) *failed = true;
    return !*failed;
}

// The null pen keeps an outline from being drawn around the area. The result is turned round from
// the Pxl convention: 1 is success, 0 failure.
int FillRectangle(RenderPDEV* pdev, const RECTL& r) {
    if (PxlSetPenNull(pdev) != 0 || PxlSetFillMode(pdev, PxlFillMode::EvenOdd) != 0) return 0;
    return PxlRectangle(pdev, POINTL{r.left, r.top}, POINTL{r.right, r.bottom}) == 0 ? 1 : 0;
}

// Serves ROP4 0x0000 and 0xFFFF, whose result depends on neither brush nor source, so a gray brush
// of 0 or 255 is copied instead of the caller's brush. `rect` is taken by value because ClipFill
// shrinks it.
BOOL BlackOrWhiteFill(RenderPDEV* pdev, CLIPOBJ* clip, RECTL rect, bool white) {
    bool failed = false;
    if (!ClipFill(pdev, clip, &rect, &failed)) return failed ? FALSE : TRUE;
    if (PxlSetColorSpace(pdev, kPxlColorSpaceGray) != 0 ||
        PxlSetBrushGray(pdev, white ? 255 : 0) != 0 || PxlSetRop(pdev, PxlRop3::PatternCopy) != 0 ||
        !Opaque(pdev))
        return FALSE;
    return FillRectangle(pdev, rect) != 0 ? TRUE : FALSE;
}

// Fills with the caller's brush. `rect` is a copy that ClipFill may shrink, and both passes use
// the shrunk one. A missing brush origin counts as (0, 0).
BOOL PatternFill(RenderPDEV* pdev, CLIPOBJ* clip, RECTL rect, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ROP4 rop4) {
    bool failed = false;
    if (!ClipFill(pdev, clip, &rect, &failed)) return failed ? FALSE : TRUE;
    const POINTL origin = brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0};
    // Both ROP3 bytes go to SetupBrush here, whereas BltImage selects its ROP itself and passes
    // null in this place.
    const WORD pair = static_cast<WORD>(rop4);
    if (SetupBrush(pdev, kRoleBrush, &origin, brush, &pair) == 0) return FALSE;
    if (FillRectangle(pdev, rect) == 0) return FALSE;
    // The stamp layer's second pass fills the same rectangle again.
    if (!StampPassDue(pdev)) return TRUE;
    // The negated role tells the second pass from the first; origin, brush and ROP pair stay the
    // same.
    if (SetupBrush(pdev, -kRoleBrush, &origin, brush, &pair) == 0) return FALSE;
    return FillRectangle(pdev, rect) != 0 ? TRUE : FALSE;
}

// Lists the ROP4s that can be drawn as a pattern fill. In the entries with equal bytes the result
// never depends on the source, so no image has to be sent.
bool IsPatternFillRop(ROP4 rop4, bool hasMask) {
    switch (rop4) {
        case 0x0505:
        case 0x0A0A:
        case 0x0F0F:
        case 0x5050:
        case 0x5555:
        case 0x5A5A:
        case 0x5F5F:
        case 0xA0A0:
        case 0xA5A5:
        case 0xAFAF:
        case 0xF0F0:
        case 0xF5F5:
        case 0xFAFA:
            return true;
        // The high byte 0xAA keeps the destination where the mask is 0. Without a mask surface the
        // brush setup receives both bytes; with one, the case falls through to the engine call at
        // the end of RenderBitBlt.
        case 0xAAA0:
        case 0xAAF0:
            return !hasMask;
        default:
            return false;
    }
}

// ROP3s that do not involve the pattern.
bool RopIgnoresPattern(BYTE rop3) {
    // The pattern bit selects the hex digit of a ROP3, so one with two equal digits does not
    // depend on it. 0x00, 0x55, 0xAA and 0xFF also qualify but are missing because RenderBitBlt
    // handles them before it reaches BltImage.
    switch (rop3) {
        case 0x11:
        case 0x22:
        case 0x33:
        case 0x44:
        case 0x66:
        case 0x77:
        case 0x88:
        case 0x99:
        case 0xBB:
        case 0xCC:
        case 0xDD:
        case 0xEE:
            return true;
        default:
            return false;
    }
}

// A source window drawn with a plain ROP3; 1 done, 0 failed.
int BltImage(RenderPDEV* pdev, CLIPOBJ* clip, SURFOBJ* source, LONG width, LONG height,
             POINTL sourcePoint, RECTL destination, XLATEOBJ* translation, BRUSHOBJ* brush,
             POINTL* brushOrigin, BYTE rop3) {
    if (source != nullptr) {
        // Without a colour translation only 24-bit sources can be read.
        if (translation == nullptr && PfBitsPerPixel(source->iBitmapFormat) != 24) return 0;
        if (sourcePoint.x < 0) {
            width += sourcePoint.x;
            sourcePoint.x = 0;
        }
        if (sourcePoint.y < 0) {
            height += sourcePoint.y;
            sourcePoint.y = 0;
        }
        // The window is cut to the bitmap so that no pixel beyond its right or bottom edge is
        // read.
        width = std::min<LONG>(width, source->sizlBitmap.cx - sourcePoint.x);
        height = std::min<LONG>(height, source->sizlBitmap.cy - sourcePoint.y);
        // A window wholly outside the source has nothing to draw and counts as done, not as a
        // failure.
        if (width <= 0 || height <= 0) return 1;
    }
    const int mono = IsBlackWhiteImage(source, sourcePoint, translation, brush, rop3,
                                       static_cast<DWORD>(std::max<LONG>(width, 0)),
                                       static_cast<DWORD>(std::max<LONG>(height, 0)));
    // The ROP is set before the brush, and SetupBrush below gets a null ROP pair.
    if (PxlSetRop(pdev, PxlRopOf(rop3)) != 0) return 0;
    // With a null brush no brush is selected, so the one already in the graphics state stays in
    // force. RenderAlphaBlend depends on this: its screen brush is set before the blit and passed
    // as null.
    if (brush != nullptr && !RopIgnoresPattern(rop3)) {
        const POINTL origin = brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0};
        if (!Opaque(pdev) || SetupBrush(pdev, kRoleBrush, &origin, brush, nullptr) == 0) return 0;
    } else if (!Opaque(pdev)) {
        return 0;
    }
    const RECTL ordered = Ordered(destination);
    // Unstretched under one clip rectangle: with item 29253 only the visible
    // part of the source is sent, still at its scale of 1.
    const bool unstretched =
        std::abs(static_cast<LONGLONG>(destination.right) - destination.left) == width &&
        std::abs(static_cast<LONGLONG>(destination.bottom) - destination.top) == height &&
        destination.right > destination.left && destination.bottom > destination.top;
    // The cuts below are counted in device pixels and taken off the source one for one, which
    // holds only while a source pixel covers exactly one device pixel and the image is not
    // mirrored.
    if (pdev->jobSettings.item29253 != 0 && clip != nullptr && clip->iDComplexity == DC_RECT &&
        unstretched && source != nullptr) {
        const RECTL c = Ordered(clip->rclBounds);
        // Example: a destination of 100..200 under a clip of 120..180 gives cuts of 20 on the left
        // and right; the source then starts 20 pixels later, the width falls from 100 to 60 and
        // the destination becomes 120..180.
        const LONG cutLeft = std::max<LONG>(0, c.left - destination.left);
        const LONG cutTop = std::max<LONG>(0, c.top - destination.top);
        const LONG cutRight = std::max<LONG>(0, destination.right - c.right);
        const LONG cutBottom = std::max<LONG>(0, destination.bottom - c.bottom);
        // Cuts that use up the whole width or height mean the image lies outside the clip, which
        // counts as done. Returning here also keeps the sizes positive before they are converted
        // to DWORD.
        if (cutLeft + cutRight >= width || cutTop + cutBottom >= height) return 1;
        sourcePoint.x += cutLeft;
        sourcePoint.y += cutTop;
        width -= cutLeft + cutRight;
        height -= cutTop + cutBottom;
        destination.left += cutLeft;
        destination.top += cutTop;
        destination.right -= cutRight;
        destination.bottom -= cutBottom;
    }
    // Taken after the cropping above, so clip, fill and size reduction all work with the final
    // destination.
    const RECTL bounds = Ordered(destination);
    (void)ordered;
    // A queued image carries its own clip.
    const bool queued = source != nullptr && mono == 0 && ImageQueueMode(pdev);
    if (!queued && ApplyClip(pdev, clip, &bounds) == 0) return 0;
    if (source == nullptr) {
        // A ROP3 without a source: the rectangle filled with the pattern.
        return FillRectangle(pdev, bounds);
    }
    ImageBlit blit;
    blit.source = source;
    blit.sourcePoint = sourcePoint;
    blit.width = static_cast<DWORD>(width);
    blit.height = static_cast<DWORD>(height);
    blit.translation = translation;
    // The destination is passed on with its edges in the caller's order, unlike `bounds`, so a
    // mirrored blit can still be recognised from it.
    blit.destination = destination;
    blit.clip = clip;
    blit.sourceCopy = rop3 == 0xCC;
    // Photographs finer than the printer's target resolution are reduced to
    // it before they are sent.
    ImageReduction reduction;
    // Only a plain source copy above 8 bits per pixel qualifies; other ROPs combine the source
    // with what is on the page, and low depths are not treated as photographs.
    if (rop3 == 0xCC && PfBitsPerPixel(source->iBitmapFormat) > 8 &&
        GetDeviceItemTyped(pdev, kItemReduceImages, kItemTypeByte) != 0) {
        // A negative resolution item is taken as 0 instead of wrapping to a huge DWORD.
        reduction.target = GetDeviceItemWord(pdev, kItemTargetResolution);
        reduction.xResolution =
            static_cast<DWORD>(std::max<SHORT>(0, GetDeviceItemShort(pdev, 20)));
        reduction.yResolution =
            static_cast<DWORD>(std::max<SHORT>(0, GetDeviceItemShort(pdev, 21)));
        DWORD rw = 0, rh = 0;
        if (ComputeReducedSize(reduction, blit.width, blit.height, bounds.right - bounds.left,
                               bounds.bottom - bounds.top, &rw, &rh) &&
            (rw < blit.width || rh < blit.height))
            BeginImageReduction(&reduction, blit.width, blit.height, rw, rh);
    }
    // `blit` holds a pointer to the local `reduction`, so that object has to outlive the send call
    // below.
    if (reduction.active) blit.reduction = &reduction;
    return mono != 0 ? SendMonochromeImage(pdev, blit) : SendImage(pdev, blit);
}

// Shared entry check: null, with the last error set, when the surface does not lead to a valid
// device. Callers return FALSE at once, without trying the engine.
RenderPDEV* BlitPdev(SURFOBJ* target) {
    RenderPDEV* pdev = RenderPdevFromSurface(target);
    if (!IsValidRenderPDEV(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

// ---- Masks and copies of TransparentBlt and AlphaBlend ---------------------------

// A private surface over bits of its own.
struct PrivateSurface {
    SURFOBJ so{};
    // `so` points into this vector once MakeMask or CopySurface has run. Resizing it, or copying
    // the struct, would leave `so` pointing at other storage.
    std::vector<BYTE> bits;
};

// Makes a top-down 1-bit mask of the source's size with every bit set, meaning opaque; BuildMask
// then clears the transparent pixels. Rows are padded to whole bytes only, so 10 pixels take 2
// bytes. False on an empty size or when memory runs out.
bool MakeMask(const SURFOBJ* source, PrivateSurface* mask) {
    const LONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
    if (w <= 0 || h <= 0) return false;
    const size_t row = (static_cast<size_t>(w) + 7) / 8;
    try {
        mask->bits.assign(row * static_cast<size_t>(h), 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }
    mask->so.sizlBitmap = source->sizlBitmap;
    mask->so.iBitmapFormat = BMF_1BPP;
    mask->so.iType = STYPE_BITMAP;
    mask->so.fjBitmap = BMF_TOPDOWN;
    mask->so.lDelta = static_cast<LONG>(row);
    mask->so.pvBits = mask->so.pvScan0 = mask->bits.data();
    mask->so.cjBits = static_cast<ULONG>(mask->bits.size());
    return true;
}

// Copies the pixels so that BuildMask can overwrite them without touching the caller's bitmap. The
// format is kept, so the caller's colour translation still fits the copy.
bool CopySurface(const SURFOBJ* source, PrivateSurface* copy) {
    const DWORD bits = PfBitsPerPixel(source->iBitmapFormat);
    const LONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
    if (bits == 0 || w <= 0 || h <= 0 || source->pvScan0 == nullptr) return false;
    const size_t line = (static_cast<size_t>(w) * bits + 7) / 8;
    // A stride shorter than a row of pixels would make the row copy below read beyond the row. The
    // absolute value is needed because bottom-up bitmaps have a negative stride.
    if (static_cast<size_t>(std::abs(static_cast<LONGLONG>(source->lDelta))) < line) return false;
    try {
        copy->bits.assign(line * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Stepping from pvScan0 by the signed stride visits rows from top to bottom in either
    // orientation, which is why the copy can be marked top-down with a positive stride.
    const auto* scan0 = static_cast<const BYTE*>(source->pvScan0);
    for (LONG y = 0; y < h; ++y)
        std::memcpy(copy->bits.data() + line * static_cast<size_t>(y),
                    scan0 + static_cast<LONGLONG>(y) * source->lDelta, line);
    copy->so = *source;
    copy->so.lDelta = static_cast<LONG>(line);
    copy->so.fjBitmap = static_cast<USHORT>(copy->so.fjBitmap | BMF_TOPDOWN);
    copy->so.pvBits = copy->so.pvScan0 = copy->bits.data();
    copy->so.cjBits = static_cast<ULONG>(copy->bits.size());
    return true;
}

// Reads one raw pixel, untranslated. At 1 bit the leftmost pixel is the top bit: x = 10 is byte 1,
// shifted right by 5. At 4 bits even pixels sit in the high half; wider pixels are little-endian.
ULONG PixelValue(const BYTE* row, DWORD bits, LONG x) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 0xF;
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
        case 24:
            return row[3 * x] | row[3 * x + 1] << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
        default:
            return row[4 * x] | row[4 * x + 1] << 8 | static_cast<ULONG>(row[4 * x + 2]) << 16 |
                   static_cast<ULONG>(row[4 * x + 3]) << 24;
    }
}

// The inverse of PixelValue, and the two must keep the same layout. Below 8 bits the neighbouring
// pixels in the byte are preserved; extra high bits of `v` are dropped.
void SetPixelValue(BYTE* row, DWORD bits, LONG x, ULONG v) {
    switch (bits) {
        case 1:
            row[x >> 3] =
                static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7))));
            return;
        case 4:
            row[x >> 1] = (x & 1) == 0 ? static_cast<BYTE>((row[x >> 1] & 0x0F) | (v & 0xF) << 4)
                                       : static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0xF));
            return;
        case 8:
            row[x] = static_cast<BYTE>(v);
            return;
        case 16:
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            return;
        case 24:
            for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<BYTE>(v >> (8 * k));
            return;
        default:
            for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<BYTE>(v >> (8 * k));
    }
}

// The source value that translates to white, if any.
bool FindWhitePixelValue(XLATEOBJ* translation, DWORD bits, ULONG* white) {
    // The top byte is ignored, so only the three colour bytes decide whether a result is white.
    auto xlate = [&](ULONG v) { return XLATEOBJ_iXlate(translation, v) & 0xFFFFFF; };
    if (bits <= 8) {
        // Indexed pixels can be searched only through a translation table. False sends MaskedBlt
        // down its three-pass route, which needs no white value.
        if (translation == nullptr || (translation->flXlate & XO_TABLE) == 0 ||
            translation->pulXlate == nullptr)
            return false;
        // Limited to what a pixel can hold: with 4 bits at most 16 entries are searched, even if
        // the table is longer.
        const ULONG n = std::min<ULONG>(translation->cEntries, 1u << bits);
        for (ULONG i = 0; i < n; ++i)
            if ((translation->pulXlate[i] & 0xFFFFFF) == 0xFFFFFF) {
                *white = i;
                return true;
            }
        return false;
    }
    if (bits == 16) {
        // The first candidate that translates to white wins: all 16 bits set, then the top bit
        // clear, then the lowest bit clear.
        for (ULONG v : {0xFFFFul, 0x7FFFul, 0xFFFEul})
            if (xlate(v) == 0xFFFFFF) {
                *white = v;
                return true;
            }
        return false;
    }
    if (bits == 24) {
        if (xlate(0xFFFFFF) != 0xFFFFFF) return false;
        *white = 0xFFFFFF;
        return true;
    }
    *white = xlate(0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0xFFFFFF00;
    return true;
}

// Clears the mask where `transparent(value)` holds and, with a white value,
// puts white into the copy there.
template <typename Test>
void BuildMask(PrivateSurface* copy, PrivateSurface* mask, bool haveWhite, ULONG white,
               Test transparent) {
    // Copy and mask must have the same dimensions, as they do when both are made from one source.
    const DWORD bits = PfBitsPerPixel(copy->so.iBitmapFormat);
    for (LONG y = 0; y < copy->so.sizlBitmap.cy; ++y) {
        BYTE* row = copy->bits.data() + static_cast<size_t>(y) * copy->so.lDelta;
        BYTE* m = mask->bits.data() + static_cast<size_t>(y) * mask->so.lDelta;
        for (LONG x = 0; x < copy->so.sizlBitmap.cx; ++x) {
            // The pixel is tested before white is written over it, so the test always sees the
            // original value.
            if (!transparent(PixelValue(row, bits, x))) continue;
            // Pixel 10 clears bit 0x20 of byte 1, the same bit order PixelValue uses for 1-bit
            // images.
            m[x >> 3] = static_cast<BYTE>(m[x >> 3] & ~(0x80 >> (x & 7)));
            if (haveWhite) SetPixelValue(row, bits, x, white);
        }
    }
}

// Draws the opaque pixels through ordinary ROP3 blits, since the output path here takes no mask.
// The passes depend on each other's result, so their order is fixed and a failed pass stops the
// rest. The mask translates to white where opaque and black where transparent.
BOOL MaskedBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* whiteCopy, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, XLATEOBJ* maskTranslation, RECTL* destination,
               RECTL* sourceRect, bool haveWhite) {
    POINTL from{sourceRect->left, sourceRect->top};
    auto blit = [&](SURFOBJ* s, XLATEOBJ* x, ROP4 rop) {
        return RenderBitBlt(target, s, nullptr, clip, x, destination, sourceRect, &from, nullptr,
                            nullptr, nullptr, nullptr, 0, rop, kBlitInternal) != FALSE;
    };
    // OR with the mask turns opaque pixels white and leaves the others alone. AND with the copy
    // then puts the source colour on the white, while the copy's own white keeps the destination
    // in transparent places.
    if (haveWhite)
        return blit(mask, maskTranslation, 0xEEEE) && blit(whiteCopy, translation, 0x8888);
    // XOR, clear under the mask, XOR again. With destination 0x0F and source 0x3C the first pass
    // gives 0x33. Opaque pixels are cleared to 0x00 and end as 0x3C; transparent ones keep 0x33
    // and return to 0x0F.
    return blit(source, translation, 0x6666) && blit(mask, maskTranslation, 0x2222) &&
           blit(source, translation, 0x6666);
}

// Translates mask bit 0 to black and 1 to white. `xo` points at this object's own table, so it
// must not be copied and must live until MaskedBlt returns.
struct MaskTranslation {
    ULONG table[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xo{};
    MaskTranslation() {
        xo.flXlate = XO_TABLE;
        xo.iSrcType = static_cast<USHORT>(PAL_INDEXED);
        xo.cEntries = 2;
        xo.pulXlate = table;
    }
};

// The constant-alpha screens: item 348 for the screen and the row byte.
struct AlphaScreen {
    WORD resolution;
    BYTE row;
};
// Indexed by alpha / 32. Alpha 100 gives entry 3, row 0x55, in which half of the bits are set and
// so half of the source shows.
constexpr AlphaScreen kAlphaScreens[8] = {{0, 0x00},   {600, 0x11}, {600, 0x11}, {300, 0x55},
                                          {300, 0x55}, {600, 0x77}, {600, 0x77}, {0, 0xFF}};

// A two-colour 8 x 8 screen as the opaque brush: 0-bits black, 1-bits
// white; a uniform screen is a solid brush.
int SetAlphaScreen(RenderPDEV* pdev, BYTE alpha) {
    const AlphaScreen& screen = kAlphaScreens[alpha / 32];
    if (PxlSetRop(pdev, PxlRop3::PatternAndDestination) != 0) return 0;
    // A uniform screen needs no pattern, only a gray brush of 0 or 255.
    if (screen.row == 0x00 || screen.row == 0xFF) {
        return PxlSetColorSpace(pdev, kPxlColorSpaceGray) == 0 &&
                       PxlSetBrushGray(pdev, screen.row == 0xFF ? 255 : 0) == 0
                   ? 1
                   : 0;
    }
    LONG patternResolution = screen.resolution;
    if (patternResolution == 0) patternResolution = GetDeviceItemWord(pdev, kItemPatternResolution);
    LONG resolution = GetDeviceItemShort(pdev, kItemResolutionX);
    if (resolution <= 0) resolution = 600;
    if (patternResolution <= 0) patternResolution = 150;
    // The width in device pixels of the 8-pixel cell: at a device resolution of 600 a screen of
    // 300 gives 16 and one of 600 gives 8. The clamp keeps the result at 1 or more and within a
    // positive 16-bit value.
    const WORD side =
        static_cast<WORD>(std::clamp<LONG>(8 * resolution / patternResolution, 1, 0x7FFF));
    BYTE rows[32];
    for (int r = 0; r < 8; ++r) {
        // Each row holds one byte of pattern and three of padding, matching the pad multiple of 4
        // and making 32 bytes for 8 rows.
        rows[4 * r] = screen.row;
        rows[4 * r + 1] = rows[4 * r + 2] = rows[4 * r + 3] = 0;
    }
    static const BYTE kPalette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    PxlRasterPattern pattern;
    pattern.colorSpace = kPxlColorSpaceRgb;
    pattern.paletteDepth = kPxlPalette8;
    pattern.paletteLength = sizeof kPalette;
    pattern.palette = kPalette;
    pattern.colorMapping = kPxlIndexedPixel;
    pattern.colorDepth = kPxlDepth1;
    pattern.sourceWidth = 8;
    pattern.sourceHeight = 8;
    pattern.destinationWidth = side;
    pattern.destinationHeight = side;
    pattern.padMultiple = 4;
    pattern.dataLength = sizeof rows;
    pattern.data = rows;
    return PxlSetBrushPattern(pdev, pattern) == 0 ? 1 : 0;
}

// ROP4 for a constant alpha; 0 when the blend cannot be done this way.
int ApplyAlphaAsRop(RenderPDEV* pdev, const BLENDFUNCTION& blend, ROP4* rop4) {
    // Leaves `rop4` untouched when a screen is used, so the caller has to preset the ROP for that
    // case; only alpha 255 and 0 replace it.
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat > 1) return 0;
    const BYTE alpha = blend.SourceConstantAlpha;
    if (alpha == 255) {
        *rop4 = 0xCCCC;
        return PxlSetRop(pdev, PxlRop3::SourceCopy) == 0 ? 1 : 0;
    }
    if (alpha == 0) {
        *rop4 = 0xAAAA;
        return PxlSetRop(pdev, PxlRop3::Destination) == 0 ? 1 : 0;
    }
    // These settings precede the screen brush; BltImage later selects the ROP of the actual blit
    // and makes both modes opaque again.
    if (PxlSetRop(pdev, PxlRop3::SourceOverPattern) != 0 ||
        PxlSetPaintTxMode(pdev, PxlTxMode::Transparent) != 0 ||
        PxlSetSourceTxMode(pdev, PxlTxMode::Transparent) != 0)
        return 0;
    return SetAlphaScreen(pdev, alpha);
}

}  // namespace

// Every drawing path of this file ends up here, including the passes of MaskedBlt. A null source
// rectangle means the destination's size is used unstretched.
BOOL RenderBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                  XLATEOBJ* translation, RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint,
                  POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                  COLORADJUSTMENT* adjustment, ULONG stretchMode, ROP4 rop4, int blitMode) {
    RenderPDEV* pdev = BlitPdev(target);
    if (pdev == nullptr || destination == nullptr) return FALSE;
    if ((pdev->flags & kPdevFailed) != 0) return FALSE;
    if (EnsurePageStarted(pdev) != 0) return FALSE;
    const RECTL* window = sourceRect != nullptr ? sourceRect : destination;
    const LONG width =
        static_cast<LONG>(std::abs(static_cast<LONGLONG>(window->right) - window->left));
    const LONG height =
        static_cast<LONG>(std::abs(static_cast<LONGLONG>(window->bottom) - window->top));
    BOOL answer = FALSE;
    // The low byte is the ROP3 where the mask is 1, the high byte where it is 0. Equal bytes mean
    // that the mask has no influence.
    const BYTE low = static_cast<BYTE>(rop4), high = static_cast<BYTE>(rop4 >> 8);
    // Images waiting for the image engine go out before anything else is
    // drawn; a source image decides for itself whether it joins them.
    const bool sourceImage = source != nullptr && low == high && (((low >> 2) ^ low) & 0x33) != 0;
    // Shifting by 2 compares a ROP3's results for source 1 and source 0. 0xCC leaves 0x33 and so
    // uses the source; 0xF0 leaves 0 and does not, so pending images are flushed first.
    if (!sourceImage && FlushPendingImages(pdev, 1) != 0) return FALSE;
    if (rop4 == 0x0000 || rop4 == 0xFFFF) {
        answer = BlackOrWhiteFill(pdev, clip, Ordered(*destination), rop4 == 0xFFFF);
    } else if (IsPatternFillRop(rop4, mask != nullptr)) {
        answer = PatternFill(pdev, clip, Ordered(*destination), brush, brushOrigin, rop4);
    } else if (rop4 == 0xAAAA) {
        answer = FlushPendingImages(pdev, 1) == 0 ? TRUE : FALSE;
    } else if (rop4 == 0xCCAA && mask == nullptr && brush != nullptr) {
        answer = TRUE;
    } else if (low == high && (rop4 != 0xCCAA)) {
        // For plain bit blits and copies the caller's point is used as it is, with (0, 0) for a
        // null one.
        POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
        // A stretched blit's window starts at its source rectangle's
        // smaller corner, whichever way the rectangle was given.
        if (sourceRect != nullptr && blitMode != kBlitCopyBits && blitMode != kBlitBitBlt)
            from = POINTL{std::min(sourceRect->left, sourceRect->right),
                          std::min(sourceRect->top, sourceRect->bottom)};
        answer = PrepareBlitImage(pdev, source, static_cast<DWORD>(width),
                                  static_cast<DWORD>(height), low) == 0 &&
                         BltImage(pdev, clip, source, width, height, from, *destination,
                                  translation, brush, brushOrigin, low) != 0
                     ? TRUE
                     : FALSE;
    } else {
        if (FlushPendingImages(pdev, 1) != 0) return FALSE;
        // What remains has two different ROP3 bytes and goes to the engine. Its answer is returned
        // directly, without the check for broken output below.
        if (blitMode == kBlitStretch || blitMode == kBlitStretchRop) {
            POINTL halftone{0, 0};
            answer =
                EngStretchBltROP(target, source, mask, clip, translation, adjustment, &halftone,
                                 destination, sourceRect, maskPoint, stretchMode, brush, rop4);
        } else {
            answer = EngBitBlt(target, source, mask, clip, translation, destination, sourcePoint,
                               maskPoint, brush, brushOrigin, rop4);
        }
        return answer;
    }
    if (answer == FALSE) AbortIfOutputBroken(pdev);
    return answer;
}

// Turns the colour key into a mask and draws through MaskedBlt. When the job setting, the
// arguments, the format, memory or a pass rules that out, the engine gets the unchanged call.
BOOL RenderTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                          RECTL* destination, RECTL* sourceRect, ULONG transparentColor,
                          ULONG reserved) {
    RenderPDEV* pdev = BlitPdev(target);
    if (pdev == nullptr) return FALSE;
    auto engine = [&] {
        return EngTransparentBlt(target, source, clip, translation, destination, sourceRect,
                                 transparentColor, reserved);
    };
    // A job that leaves transparency to the system still prints the call:
    // the engine breaks it into blits.
    if ((pdev->jobSettings.transparencyMethod & kTransparencyTransparentBlt) == 0 ||
        source == nullptr || destination == nullptr)
        return engine();
    if (sourceRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return engine();
    }
    const DWORD bits = PfBitsPerPixel(source->iBitmapFormat);
    if (bits == 0) return engine();
    PrivateSurface copy, mask;
    if (!CopySurface(source, &copy) || !MakeMask(source, &mask)) return engine();
    ULONG white = 0;
    const bool haveWhite = FindWhitePixelValue(translation, bits, &white);
    // The key is cut to the pixel's width because PixelValue returns no higher bits; at 4 bits per
    // pixel only the low 4 bits are compared.
    const ULONG key = bits == 32   ? transparentColor
                      : bits == 24 ? transparentColor & 0xFFFFFF
                      : bits == 16 ? transparentColor & 0xFFFF
                                   : transparentColor & ((1u << bits) - 1);
    BuildMask(&copy, &mask, haveWhite, white, [key](ULONG v) { return v == key; });
    MaskTranslation maskTranslation;
    if (MaskedBlt(target, &copy.so, &copy.so, &mask.so, clip, translation, &maskTranslation.xo,
                  destination, sourceRect, haveWhite))
        return TRUE;
    return engine();
}

BOOL RenderAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                      RECTL* destination, RECTL* sourceRect, BLENDOBJ* blend) {
    RenderPDEV* pdev = BlitPdev(target);
    if (pdev == nullptr) return FALSE;
    auto engine = [&] {
        return EngAlphaBlend(target, source, clip, translation, destination, sourceRect, blend);
    };
    if ((pdev->jobSettings.transparencyMethod & kTransparencyAlphaBlend) == 0 ||
        source == nullptr || destination == nullptr || blend == nullptr)
        return engine();
    if (sourceRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return engine();
    }
    const BLENDFUNCTION& f = blend->BlendFunction;
    // Per-pixel alpha is reduced to drawn or not drawn by its top bit: a pixel with alpha 127 is
    // left out, one with 128 is drawn at full strength.
    if (f.AlphaFormat == AC_SRC_ALPHA) {
        if (source->iBitmapFormat != BMF_32BPP) return engine();
        PrivateSurface copy, mask;
        if (!CopySurface(source, &copy) || !MakeMask(source, &mask)) return engine();
        ULONG white = 0;
        const bool haveWhite = FindWhitePixelValue(translation, 32, &white);
        BuildMask(&copy, &mask, haveWhite, white, [](ULONG v) { return (v & 0x80000000u) == 0; });
        MaskTranslation maskTranslation;
        if (MaskedBlt(target, &copy.so, &copy.so, &mask.so, clip, translation, &maskTranslation.xo,
                      destination, sourceRect, haveWhite))
            return TRUE;
        return engine();
    }
    // ApplyAlphaAsRop sets graphics state before RenderBitBlt makes its own page check, so the
    // page has to be started here.
    if (EnsurePageStarted(pdev) != 0) return FALSE;
    // Preset for the screened case: 0xCA takes the source where the pattern is 1 and the
    // destination where it is 0, so white screen pixels show the image and black ones leave the
    // page as it is.
    ROP4 rop4 = 0xCACA;
    const int screened = ApplyAlphaAsRop(pdev, f, &rop4);
    POINTL from{sourceRect->left, sourceRect->top};
    // The null brush keeps the screen selected by ApplyAlphaAsRop. For alpha 0 the ROP4 is 0xAAAA,
    // and RenderBitBlt succeeds without drawing.
    if (screened != 0 &&
        RenderBitBlt(target, source, nullptr, clip, translation, destination, sourceRect, &from,
                     nullptr, nullptr, nullptr, nullptr, 4, rop4, kBlitStretchRop) != FALSE)
        return TRUE;
    return engine();
}

int ReleaseDrawingResources(RenderPDEV* pdev) { return ReleaseImageOutput(pdev); }

}  // namespace Zqpf
