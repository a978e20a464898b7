// The graphics engine's drawing fallbacks.  On engine bitmaps they draw;
// on a device surface they draw into a temporary bitmap of the target
// rectangle (the destination read back through the driver's DrvCopyBits
// when the operation needs it) and hand the result to DrvCopyBits, or
// break paths and lines into the driver's own path, fill and blit hooks.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine_internal.h"

using namespace pfeng;

namespace {

// Guards against a driver whose hooks call the fallbacks that call the hooks.
thread_local int depth = 0;
struct DepthGuard {
    // True for the first eight guards nested on this thread, false for the ninth. The count rises
    // even when refused, so the destructor can lower it unconditionally.
    bool ok;
    DepthGuard() : ok(++depth <= 8) {}
    ~DepthGuard() { --depth; }
};

// The device surface's hook, to be called while `guard` lives; null, with
// ERROR_NOT_SUPPORTED, when the device does not hook the call or the hooks
// already nest too deep.
template <typename F>
F DeviceHook(const DepthGuard& guard, SURFOBJ* so, ULONG index, FLONG hook) {
    auto f = reinterpret_cast<F>(HookOf(so, index, hook));
    if (!guard.ok || f == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return f;
}

// Puts reversed edges in order. The reversal is lost here, so a caller that wants to mirror must
// compare the raw edges itself.
RECTL Ordered(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// Limits the size of a rectangle, not its position, and accepts reversed edges. The subtraction is
// done in 64 bits because the distance between two extreme LONG values does not fit in 32.
bool ValidRect(const RECTL* r) {
    if (r == nullptr) return false;
    const LONGLONG w = static_cast<LONGLONG>(r->right) - r->left;
    const LONGLONG h = static_cast<LONGLONG>(r->bottom) - r->top;
    return std::llabs(w) <= PF_ENG_MAX_SIDE && std::llabs(h) <= PF_ENG_MAX_SIDE;
}

RECTL SurfaceRect(const SURFOBJ* s) { return RECTL{0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy}; }

// The bits one pixel occupies: 0xF for 4 bpp, 0xFFFFFF for 24 bpp. An inverting ROP sets the bits
// above the pixel too, and this mask removes them. 32 bpp is handled apart because shifting a
// 32-bit value by 32 is undefined.
ULONG PixelMask(const SURFOBJ* s) {
    const ULONG bpp = PfBitsPerPixel(s->iBitmapFormat);
    return bpp >= 32 ? 0xFFFFFFFF : ((1u << bpp) - 1);
}

// A colour 0x00RRGGBB in the destination's format (palette formats: the
// nearest of black and white for one bit, a grey level otherwise).
ULONG FromRgb(const SURFOBJ* dst, ULONG rgb) {
    switch (dst->iBitmapFormat) {
        case BMF_1BPP: {
            // The weights add up to 100, so this is the grey level times 100. Grey 0x808080 gives
            // 12800 and becomes 1; 0x7F7F7F gives 12700 and becomes 0.
            const ULONG l =
                ((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11;
            return l >= 128 * 100 ? 1 : 0;
        }
        case BMF_4BPP:
        case BMF_8BPP:
            // The division binds before the shift. Pure red gives 255 * 30 / 100 = 76, which is
            // stored as 76 at 8 bpp and as 76 >> 4 = 4 at 4 bpp.
            return (((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11) /
                       100 >>
                   (dst->iBitmapFormat == BMF_4BPP ? 4 : 0);
        case BMF_16BPP:
            // Keeps the top five bits of each channel, red highest: 0xFF0000 becomes 31 << 10 =
            // 0x7C00.
            return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
        default:
            return rgb & 0x00FFFFFF;
    }
}

// The source pixel as a destination value.
ULONG SourceValue(const SURFOBJ* src, ULONG v, XLATEOBJ* xlo, const SURFOBJ* dst) {
    // The result of a translation that is not trivial is taken as a destination value already and
    // is not converted again.
    if (xlo != nullptr && (xlo->flXlate & XO_TRIVIAL) == 0) return XLATEOBJ_iXlate(xlo, v);
    // Equal formats pass the raw value on, so palette indices and the top byte of a 32 bpp pixel
    // survive.
    if (src->iBitmapFormat == dst->iBitmapFormat) return v;
    return FromRgb(dst, PixelToRgb(src, v, nullptr));
}

// Ties destination pixels to source pixels. The pixel loops and the scans that work out which
// pixels are painted both ask SourceAt, and they must agree, or the write to the device would
// cover other pixels than those drawn. Without `stretch` only `dst` and `srcOrigin` count; with
// it, `src` and the flips replace `srcOrigin`.
struct Mapping {
    // Destination rectangle (ordered) and the source rectangle it shows; a
    // reversed source or destination flips.
    RECTL dst{};
    RECTL src{};
    bool flipX = false;
    bool flipY = false;
    bool stretch = false;
    POINTL srcOrigin{};  // unstretched: the source point of dst's top-left

    // False means an empty rectangle when stretching. The result is not checked against the source
    // surface; callers follow up with InBounds.
    bool SourceAt(LONG x, LONG y, LONG& sx, LONG& sy) const {
        if (!stretch) {
            sx = srcOrigin.x + (x - dst.left);
            sy = srcOrigin.y + (y - dst.top);
            return true;
        }
        const LONGLONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        const LONGLONG sw = src.right - src.left, sh = src.bottom - src.top;
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
        // Samples at the pixel's centre, in half-pixel units to stay in integers. Four source
        // columns shown in two give 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3; two shown in four give 0, 0,
        // 1, 1. For a pixel inside `dst` the result stays within 0 to sw - 1.
        LONGLONG fx = ((x - dst.left) * 2 + 1) * sw / (2 * dw);
        LONGLONG fy = ((y - dst.top) * 2 + 1) * sh / (2 * dh);
        // Mirrors within the same range: with sw = 4, column 1 becomes column 2.
        if (flipX) fx = sw - 1 - fx;
        if (flipY) fy = sh - 1 - fy;
        sx = static_cast<LONG>(src.left + fx);
        sy = static_cast<LONG>(src.top + fy);
        return true;
    }
};

bool InBounds(const SURFOBJ* s, LONG x, LONG y) {
    return x >= 0 && y >= 0 && x < s->sizlBitmap.cx && y < s->sizlBitmap.cy;
}

// The core of every blit onto an engine bitmap: each destination pixel of
// `area` gets ROP4 over pattern, source and destination (mask bit 1: the
// low ROP3, 0: the high one).
bool BltPixels(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, const Rects& area, XLATEOBJ* xlo,
               const Mapping& map, const POINTL* maskPt, BRUSHOBJ* brush, const POINTL* brushOrg,
               ROP4 rop4) {
    // The low byte applies where the mask bit is 1, the next byte where it is 0.
    const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
    const bool needSource = RopNeedsSource(fg) || RopNeedsSource(bg);
    const bool needPattern = RopNeedsPattern(fg) || RopNeedsPattern(bg);
    // With equal halves the mask cannot change the result, so it is neither checked nor read.
    const bool useMask = mask != nullptr && fg != bg;
    // The source is checked only when a ROP reads it, so pattern and destination-only fills may
    // pass null.
    if (needSource && !DrawableBitmap(src)) return false;
    if (useMask && (!DrawableBitmap(mask) || mask->iBitmapFormat != BMF_1BPP)) return false;
    const ULONG pixelMask = PixelMask(dst);
    for (const RECTL& r : area)
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                LONG sx = 0, sy = 0;
                ULONG S = 0;
                // The mask is addressed through source coordinates, so a masked operation needs
                // the mapping even if no ROP reads the source.
                if (needSource || useMask) {
                    if (!map.SourceAt(x, y, sx, sy)) continue;
                }
                if (needSource) {
                    // A destination pixel whose source point lies outside the source keeps its
                    // value.
                    if (!InBounds(src, sx, sy)) continue;
                    S = SourceValue(src, ReadPixel(src, sx, sy), xlo, dst);
                }
                ULONG rop3 = fg;
                if (useMask) {
                    // The mask point belongs to the source's top-left corner, so the distance from
                    // that corner is added to it. With srcOrigin.x 10, sx 13 and maskPt x 2, the
                    // mask column is 2 + 3 = 5. A null mask point counts as (0, 0).
                    const LONG mx = (maskPt ? maskPt->x : 0) +
                                    (sx - (map.stretch ? map.src.left : map.srcOrigin.x));
                    const LONG my = (maskPt ? maskPt->y : 0) +
                                    (sy - (map.stretch ? map.src.top : map.srcOrigin.y));
                    // Pixels beyond the mask's edge are left alone rather than treated as a 0 bit.
                    if (!InBounds(mask, mx, my)) continue;
                    rop3 = ReadPixel(mask, mx, my) ? fg : bg;
                }
                // The brush may be null when neither ROP reads the pattern, so it is not touched
                // then.
                const ULONG P = needPattern ? BrushPixel(brush, x, y, brushOrg) : 0;
                const ULONG D = ReadPixel(dst, x, y);
                WritePixel(dst, x, y, Rop3(rop3, P, S, D) & pixelMask);
            }
    return true;
}

// ---- Device surfaces: the round trip through a temporary bitmap ------------------------

using Draw = std::function<bool(SURFOBJ* temp, const Rects& area, const POINTL& offset)>;

// `only`, when given, narrows what goes back to the device to the pixels
// the operation really paints (device units), so that what the device
// cannot give back (it reads as white) is not written over what it holds;
// `exact` is the outline of those pixels when it has one.
BOOL RoundTrip(SURFOBJ* dst, CLIPOBJ* clip, const RECTL& rect, bool readDest, const Draw& draw,
               const Rects* only = nullptr, std::shared_ptr<PathRec> exact = nullptr) {
    // Counts this trip for its whole length, because both copyBits calls below enter the driver,
    // which may call the engine again.
    DepthGuard guard;
    if (!guard.ok) return Invalid();
    auto copyBits =
        reinterpret_cast<PFN_DrvCopyBits>(HookOf(dst, INDEX_DrvCopyBits, HOOK_COPYBITS));
    if (copyBits == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    RECTL target = Ordered(rect);
    Rects visible = ClipRects(clip, target);
    if (only != nullptr) visible = Intersect(visible, *only);
    // Nothing visible counts as success, and the driver is not called.
    if (visible.empty()) return TRUE;
    // The write goes through a clip of exactly the painted pixels.
    struct ClipGuard {
        // Freed on each way out of RoundTrip, the early return for a failed bitmap included. It
        // stays null when `only` is not given, and the caller's own clip is then used and never
        // deleted.
        CLIPOBJ* c = nullptr;
        ~ClipGuard() {
            if (c != nullptr) EngDeleteClip(c);
        }
    } narrowed;
    if (only != nullptr) {
        narrowed.c = EngCreateClip();
        // The outline describes the whole shape. Once the caller's clip may cut it, only the
        // rectangles in `visible` are right, so the outline is dropped.
        const bool exactHolds = clip == nullptr || clip->iDComplexity == DC_TRIVIAL;
        SetClip(*ClipOf(narrowed.c), false, RECTL{}, visible, exactHolds ? exact : nullptr);
        clip = narrowed.c;
    }
    // The bitmap covers just the bounds of what is visible, not the whole rectangle. Its (0, 0) is
    // target's top-left, so with target.left 100 the device column 103 is column 3 in the bitmap.
    target = Bounds(visible);
    const LONG w = target.right - target.left, h = target.bottom - target.top;
    HBITMAP handle = EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    if (handle == nullptr) return FALSE;
    SURFOBJ* temp = EngLockSurface(reinterpret_cast<HSURF>(handle));
    RECTL whole{0, 0, w, h};
    BOOL ok = TRUE;
    // With readDest the same driver hook runs in the other direction, with the device as source.
    // Otherwise the bitmap starts white, so pixels that `draw` skips hold a known value.
    if (readDest) {
        POINTL from{target.left, target.top};
        ok = copyBits(temp, dst, nullptr, nullptr, &whole, &from);
    } else {
        EngEraseSurface(temp, &whole, 0x00FFFFFF);
    }
    // The visible rectangles in the bitmap's coordinates; `draw` stays inside them and gets the
    // offset to find device positions.
    Rects area;
    for (const RECTL& r : visible)
        area.push_back(RECTL{r.left - target.left, r.top - target.top, r.right - target.left,
                             r.bottom - target.top});
    // After a failed read or draw nothing is written to the device, but the bitmap is still
    // released below.
    if (ok) ok = draw(temp, area, POINTL{target.left, target.top}) ? TRUE : FALSE;
    if (ok) {
        POINTL origin{0, 0};
        RECTL out = target;
        // The clip is in device coordinates, as `out` is; only the source point is relative to the
        // bitmap.
        ok = copyBits(dst, temp, clip, nullptr, &out, &origin);
    }
    EngUnlockSurface(temp);
    EngDeleteSurface(reinterpret_cast<HSURF>(handle));
    return ok;
}

// A mapping shifted into a temporary bitmap whose (0, 0) is `offset` on the device.
Mapping Shift(Mapping map, const POINTL& offset) {
    // Only the destination moves. SourceAt works from the distance to dst's corner, so the same
    // source pixels are found and the source fields must stay as they are.
    map.dst.left -= offset.x;
    map.dst.right -= offset.x;
    map.dst.top -= offset.y;
    map.dst.bottom -= offset.y;
    return map;
}

// Keeps the pattern aligned with the device. With origin 0 and offset 100 the result is -100, and
// bitmap column 3 lies 103 from it, just as device column 103 lies 103 from 0. A null origin
// counts as (0, 0).
POINTL ShiftOrigin(const POINTL* origin, const POINTL& offset) {
    return POINTL{(origin ? origin->x : 0) - offset.x, (origin ? origin->y : 0) - offset.y};
}

BOOL Blt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
         const Mapping& map, POINTL* maskPt, BRUSHOBJ* brush, POINTL* brushOrg, ROP4 rop4) {
    if (dst->iType != STYPE_BITMAP) {
        const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
        // A mask with two different halves also forces a read, because BltPixels skips pixels
        // outside the mask and these must keep the device's value in the bitmap.
        const bool readDest = RopNeedsDest(fg) || RopNeedsDest(bg) || (mask != nullptr && fg != bg);
        // A mask whose one side leaves the destination: only the other side
        // goes back to the device.
        std::optional<Rects> painted;
        // 0xAA is the ROP3 that leaves the destination as it is. With an unusable mask no list is
        // built, and BltPixels then refuses the operation.
        if (mask != nullptr && fg != bg && (fg == 0xAA || bg == 0xAA) && DrawableBitmap(mask)) {
            painted.emplace();
            const RECTL d = map.dst;
            for (LONG y = d.top; y < d.bottom; ++y) {
                LONG runStart = 0;
                bool inRun = false;
                // Runs one step past the right edge, where `paints` is false, so that a run
                // touching the edge is closed. With columns 0 to 3 and the last two painted, the
                // step at x = 4 adds the run from 2 to 4.
                for (LONG x = d.left; x <= d.right; ++x) {
                    bool paints = false;
                    LONG sx = 0, sy = 0;
                    if (x < d.right && map.SourceAt(x, y, sx, sy)) {
                        // Must match the mask position worked out in BltPixels.
                        const LONG mx = (maskPt ? maskPt->x : 0) +
                                        (sx - (map.stretch ? map.src.left : map.srcOrigin.x));
                        const LONG my = (maskPt ? maskPt->y : 0) +
                                        (sy - (map.stretch ? map.src.top : map.srcOrigin.y));
                        if (InBounds(mask, mx, my))
                            paints = (ReadPixel(mask, mx, my) ? fg : bg) != 0xAA;
                    }
                    if (paints && !inRun) runStart = x;
                    if (!paints && inRun) painted->push_back(RECTL{runStart, y, x, y + 1});
                    inRun = paints;
                }
            }
        }
        // An absent list means no narrowing; a list that is present but empty means no pixel is
        // painted, and RoundTrip then returns TRUE without calling the driver.
        return RoundTrip(
            dst, clip, map.dst, readDest,
            [&](SURFOBJ* temp, const Rects& area, const POINTL& offset) {
                const POINTL org = ShiftOrigin(brushOrg, offset);
                return BltPixels(temp, src, mask, area, xlo, Shift(map, offset), maskPt, brush,
                                 &org, rop4);
            },
            painted ? &*painted : nullptr);
    }
    if (!DrawableBitmap(dst)) return Invalid();
    // Cutting the area to the surface is what keeps the pixel writes in bounds; BltPixels checks
    // source and mask positions but not the destination's.
    const Rects area = Intersect(ClipRects(clip, map.dst), Rects{SurfaceRect(dst)});
    return BltPixels(dst, src, mask, area, xlo, map, maskPt, brush, brushOrg, rop4) ? TRUE
                                                                                    : Invalid();
}

// A source that is a device surface cannot be read: it reads as white.
struct ReadableSource {
    // The surface to read from, in place of the one passed in. It lives only as long as this
    // object, which must not be copied, since both copies would release the bitmap.
    SURFOBJ* surface = nullptr;
    HBITMAP white = nullptr;
    explicit ReadableSource(SURFOBJ* src) : surface(src) {
        // Null and engine bitmaps pass through and are not owned.
        if (src == nullptr || src->iType == STYPE_BITMAP) return;
        white = EngCreateBitmap(src->sizlBitmap, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        // If the bitmap cannot be made, `surface` is still the device's, and the callers'
        // DrawableBitmap test decides what happens.
        if (white == nullptr) return;
        surface = EngLockSurface(reinterpret_cast<HSURF>(white));
        RECTL all = SurfaceRect(surface);
        EngEraseSurface(surface, &all, 1);
    }
    ~ReadableSource() {
        // `white` marks ownership: only a bitmap made here is unlocked and then deleted.
        if (white != nullptr) {
            EngUnlockSurface(surface);
            EngDeleteSurface(reinterpret_cast<HSURF>(white));
        }
    }
};

}  // namespace

// Unstretched blit. A reversed target rectangle is only put in order, not mirrored, and the source
// point belongs to the ordered top-left corner.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ROP4 rop4) {
    if (psoTrg == nullptr || !ValidRect(prclTrg)) return Invalid();
    const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
    // The ROP decides which arguments are required: 0xF0F0 copies the pattern and needs a brush
    // but no source, while 0xCCCC needs a source and no brush.
    if ((RopNeedsSource(fg) || RopNeedsSource(bg)) && (psoSrc == nullptr || pptlSrc == nullptr))
        return Invalid();
    if ((RopNeedsPattern(fg) || RopNeedsPattern(bg)) && pbo == nullptr) return Invalid();
    ReadableSource source(psoSrc);
    Mapping map;
    map.dst = Ordered(*prclTrg);
    map.srcOrigin = pptlSrc != nullptr ? *pptlSrc : POINTL{0, 0};
    return Blt(psoTrg, source.surface, psoMask, pco, pxlo, map, pptlMask, pbo, pptlBrush, rop4);
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
    if (psoDest == nullptr || psoSrc == nullptr || !ValidRect(prclDest) || pptlSrc == nullptr)
        return Invalid();
    // Going through Blt would end in the device's DrvCopyBits hook, which may be the very caller
    // that fell back to this function. The blit hook breaks that circle, and it gets the caller's
    // source surface unchanged.
    if (psoDest->iType != STYPE_BITMAP) {
        // The device takes copies through its blit hook when it has one.
        DepthGuard guard;
        auto bitBlt = DeviceHook<PFN_DrvBitBlt>(guard, psoDest, INDEX_DrvBitBlt, HOOK_BITBLT);
        if (bitBlt == nullptr) return FALSE;
        // 0xCC is the plain source copy; having it in both halves makes the mask irrelevant, so
        // null is passed for it.
        return bitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr,
                      nullptr, 0xCCCC);
    }
    ReadableSource source(psoSrc);
    Mapping map;
    map.dst = Ordered(*prclDest);
    map.srcOrigin = *pptlSrc;
    return Blt(psoDest, source.surface, nullptr, pco, pxlo, map, nullptr, nullptr, nullptr, 0xCCCC);
}

// Takes the nearest source pixel for each destination pixel. The colour adjustment, halftone
// origin and stretch mode are accepted and ignored, and the brush origin is taken as (0, 0).
BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc,
                      POINTL* pptlMask, ULONG, BRUSHOBJ* pbo, ROP4 rop4) {
    if (psoDest == nullptr || !ValidRect(prclDest) || !ValidRect(prclSrc)) return Invalid();
    const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
    if ((RopNeedsSource(fg) || RopNeedsSource(bg)) && psoSrc == nullptr) return Invalid();
    if ((RopNeedsPattern(fg) || RopNeedsPattern(bg)) && pbo == nullptr) return Invalid();
    ReadableSource source(psoSrc);
    Mapping map;
    map.stretch = true;
    map.dst = Ordered(*prclDest);
    map.src = Ordered(*prclSrc);
    // Two reversals cancel out. A target from 100 to 0 with a source from 0 to 50 is mirrored;
    // with a source from 50 to 0 it is not. The raw edges are compared because Ordered has dropped
    // the direction.
    map.flipX = (prclDest->right < prclDest->left) != (prclSrc->right < prclSrc->left);
    map.flipY = (prclDest->bottom < prclDest->top) != (prclSrc->bottom < prclSrc->top);
    return Blt(psoDest, source.surface, psoMask, pco, pxlo, map, pptlMask, pbo, nullptr, rop4);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
    // Checked here because the copy reads the source.
    if (psoSrc == nullptr) return Invalid();
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                            pptlMask, iMode, nullptr, psoMask != nullptr ? 0xCCAA : 0xCCCC);
}

BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                   RECTL* prclSrc, BLENDOBJ* pBlendObj) {
    if (psoDest == nullptr || psoSrc == nullptr || pBlendObj == nullptr || !ValidRect(prclDest) ||
        !ValidRect(prclSrc))
        return Invalid();
    const BLENDFUNCTION bf = pBlendObj->BlendFunction;
    if (bf.BlendOp != AC_SRC_OVER) return Invalid();
    // Alpha in the pixels needs the fourth byte, so only a 32 bpp source can carry it.
    const bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
    if (perPixel && psoSrc->iBitmapFormat != BMF_32BPP) return Invalid();
    ReadableSource source(psoSrc);
    SURFOBJ* src = source.surface;
    if (!DrawableBitmap(src)) return Invalid();
    Mapping map;
    // The flips stay false, so reversed rectangles are put in order but not mirrored.
    map.stretch = true;
    map.dst = Ordered(*prclDest);
    map.src = Ordered(*prclSrc);
    // Used for both kinds of target: `dst` is the bitmap drawn on, and `area` and `m` are in its
    // coordinates.
    auto blend = [&](SURFOBJ* dst, const Rects& area, const Mapping& m) {
        if (!DrawableBitmap(dst)) return false;
        const ULONG ca = bf.SourceConstantAlpha;
        for (const RECTL& r : area)
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    LONG sx, sy;
                    if (!m.SourceAt(x, y, sx, sy) || !InBounds(src, sx, sy)) continue;
                    const ULONG raw = ReadPixel(src, sx, sy);
                    const ULONG s = SourceValue(src, raw, pxlo, dst);
                    // From 16 bpp up the translated value is itself a colour and can be read back
                    // in the destination's format. Below that it is an index, so the colour comes
                    // from the source pixel.
                    const ULONG srgb = dst->iBitmapFormat >= BMF_16BPP
                                           ? PixelToRgb(dst, s, nullptr)
                                           : PixelToRgb(src, raw, nullptr);
                    const ULONG drgb = PixelToRgb(dst, ReadPixel(dst, x, y), nullptr);
                    ULONG out = 0;
                    // The constant alpha scales the pixel's own: 128 with a constant of 128 gives
                    // 128 * 128 / 255 = 64.
                    const ULONG sa = perPixel ? ((raw >> 24) & 0xFF) * ca / 255 : ca;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        // Blue, green and red in turn. Source 255 over 0 at constant alpha 128
                        // gives 128. With per-pixel alpha, a colour larger than its alpha can pass
                        // 255: source 255, alpha 128 over 255 gives 255 + 127 = 382, and without
                        // the cap that would spill into the next channel.
                        const ULONG sc = (srgb >> shift) & 0xFF, dc = (drgb >> shift) & 0xFF;
                        // Per-pixel sources are premultiplied.
                        const ULONG c =
                            perPixel ? std::min<ULONG>(255, sc * ca / 255 + dc * (255 - sa) / 255)
                                     : (sc * sa + dc * (255 - sa)) / 255;
                        out |= c << shift;
                    }
                    // FromRgb keeps 24 bits at most, so the top byte of a 32 bpp destination
                    // becomes 0.
                    WritePixel(dst, x, y, FromRgb(dst, out));
                }
        return true;
    };
    // The blend mixes with the present pixels, so the device is read first.
    if (psoDest->iType != STYPE_BITMAP)
        return RoundTrip(psoDest, pco, map.dst, true,
                         [&](SURFOBJ* temp, const Rects& area, const POINTL& offset) {
                             return blend(temp, area, Shift(map, offset));
                         });
    if (!DrawableBitmap(psoDest)) return Invalid();
    return blend(psoDest, Intersect(ClipRects(pco, map.dst), Rects{SurfaceRect(psoDest)}), map)
               ? TRUE
               : Invalid();
}

// Stretched copy that leaves out the pixels of one colour. As in the alpha blend, reversed
// rectangles are not mirrored.
BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG) {
    if (psoDst == nullptr || psoSrc == nullptr || !ValidRect(prclDst) || !ValidRect(prclSrc))
        return Invalid();
    ReadableSource source(psoSrc);
    SURFOBJ* src = source.surface;
    if (!DrawableBitmap(src)) return Invalid();
    Mapping map;
    map.stretch = true;
    map.dst = Ordered(*prclDst);
    map.src = Ordered(*prclSrc);
    auto copy = [&](SURFOBJ* dst, const Rects& area, const Mapping& m) {
        if (!DrawableBitmap(dst)) return false;
        for (const RECTL& r : area)
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    LONG sx, sy;
                    if (!m.SourceAt(x, y, sx, sy) || !InBounds(src, sx, sy)) continue;
                    const ULONG raw = ReadPixel(src, sx, sy);
                    // The key is compared with the raw source value, before any translation, so it
                    // must be given in the source's format.
                    if (raw == iTransColor) continue;
                    WritePixel(dst, x, y, SourceValue(src, raw, pxlo, dst));
                }
        return true;
    };
    if (psoDst->iType != STYPE_BITMAP) {
        // Only the pixels that are not the key colour go back to the device.
        Rects painted;
        for (LONG y = map.dst.top; y < map.dst.bottom; ++y) {
            LONG runStart = 0;
            bool inRun = false;
            // The extra step at the right edge closes an open run. The three conditions are the
            // ones `copy` uses, so the write covers just the pixels it draws.
            for (LONG x = map.dst.left; x <= map.dst.right; ++x) {
                LONG sx = 0, sy = 0;
                const bool paints = x < map.dst.right && map.SourceAt(x, y, sx, sy) &&
                                    InBounds(src, sx, sy) && ReadPixel(src, sx, sy) != iTransColor;
                if (paints && !inRun) runStart = x;
                if (!paints && inRun) painted.push_back(RECTL{runStart, y, x, y + 1});
                inRun = paints;
            }
        }
        return RoundTrip(
            psoDst, pco, map.dst, true,
            [&](SURFOBJ* temp, const Rects& area, const POINTL& offset) {
                return copy(temp, area, Shift(map, offset));
            },
            &painted);
    }
    if (!DrawableBitmap(psoDst)) return Invalid();
    return copy(psoDst, Intersect(ClipRects(pco, map.dst), Rects{SurfaceRect(psoDst)}), map)
               ? TRUE
               : Invalid();
}

// Copies a rectangle into a parallelogram given by three corners: those for the source's top-left,
// top-right and bottom-left. Each destination pixel is mapped back to the source, so the result
// has no holes.
BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT*, POINTL*, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG) {
    if (psoTrg == nullptr || psoSrc == nullptr || pptfx == nullptr || !ValidRect(prcl))
        return Invalid();
    ReadableSource source(psoSrc);
    SURFOBJ* src = source.surface;
    if (!DrawableBitmap(src)) return Invalid();
    if (psoMsk != nullptr && (!DrawableBitmap(psoMsk) || psoMsk->iBitmapFormat != BMF_1BPP))
        return Invalid();
    // The corners are in sixteenths of a pixel. (ax, ay) is the first corner, and u and v are the
    // edges from it to the second and third.
    const double ax = pptfx[0].x / 16.0, ay = pptfx[0].y / 16.0;
    const double ux = pptfx[1].x / 16.0 - ax, uy = pptfx[1].y / 16.0 - ay;
    const double vx = pptfx[2].x / 16.0 - ax, vy = pptfx[2].y / 16.0 - ay;
    // The signed area of the parallelogram. Zero means the corners lie on one line: nothing is
    // painted, the call succeeds, and the divisions below never see a zero.
    const double det = ux * vy - uy * vx;
    if (det == 0) return TRUE;
    const RECTL s = Ordered(*prcl);
    const double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx};
    const double ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
    // Rounded outwards so that partly covered pixels at the edges are tested as well.
    const RECTL bounds{static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))),
                       static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
                       static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))),
                       static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4)))};
    if (!ValidRect(&bounds)) return Invalid();
    auto draw = [&](SURFOBJ* dst, const Rects& area, const POINTL& offset) {
        if (!DrawableBitmap(dst)) return false;
        for (const RECTL& r : area)
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    // The pixel's centre relative to the first corner, in device units; `offset`
                    // is zero when drawing straight onto an engine bitmap.
                    const double px = x + offset.x + 0.5 - ax, py = y + offset.y + 0.5 - ay;
                    // Solves p = u * U + v * V. With edges (10, 0) and (0, 20), det is 200, and
                    // the point (5, 5) gives u = 100 / 200 = 0.5 and v = 50 / 200 = 0.25. On an 8
                    // by 8 source that is column 4, row 2.
                    const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
                    // The far edges are left out, so they do not map to a column or row past the
                    // source rectangle.
                    if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
                    const LONG sx = s.left + static_cast<LONG>(u * (s.right - s.left));
                    const LONG sy = s.top + static_cast<LONG>(v * (s.bottom - s.top));
                    if (!InBounds(src, sx, sy)) continue;
                    if (psoMsk != nullptr) {
                        // The mask point lines up with the source rectangle's top-left corner, and
                        // a 0 bit leaves the destination alone.
                        const LONG mx = (pptl ? pptl->x : 0) + sx - s.left;
                        const LONG my = (pptl ? pptl->y : 0) + sy - s.top;
                        if (!InBounds(psoMsk, mx, my) || ReadPixel(psoMsk, mx, my) == 0) continue;
                    }
                    WritePixel(dst, x, y, SourceValue(src, ReadPixel(src, sx, sy), pxlo, dst));
                }
        return true;
    };
    if (psoTrg->iType != STYPE_BITMAP) {
        // Only the parallelogram goes back to the device: it is the clip of the write.
        const std::vector<POINTFIX> outline{
            pptfx[0], pptfx[1],
            POINTFIX{pptfx[1].x + pptfx[2].x - pptfx[0].x, pptfx[1].y + pptfx[2].y - pptfx[0].y},
            pptfx[2]};
        Rects painted;
        if (!ScanPolygons({outline}, false, bounds, painted)) return Invalid();
        auto exact = std::shared_ptr<PathRec>(new PathRec(), [](PathRec* r) { delete r; });
        Subpath sub;
        Run run;
        // The corners must run round the shape, with the computed fourth one between the second
        // and third; in the order given by the caller the outline would cross itself.
        run.points = outline;
        sub.runs.push_back(std::move(run));
        sub.closed = true;
        exact->subpaths.push_back(std::move(sub));
        // The subpaths were added directly, so the path's totals are brought up to date before it
        // is handed on.
        exact->Recount();
        // The rectangles give the pixels and the path gives their outline; RoundTrip keeps the
        // path only if the caller's clip does not cut the shape.
        return RoundTrip(psoTrg, pco, bounds, true, draw, &painted, exact);
    }
    if (!DrawableBitmap(psoTrg)) return Invalid();
    return draw(psoTrg, Intersect(ClipRects(pco, bounds), Rects{SurfaceRect(psoTrg)}), POINTL{0, 0})
               ? TRUE
               : Invalid();
}

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ*, TRIVERTEX* pVertex, ULONG nVertex,
                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL*, ULONG ulMode) {
    // At least one vertex is needed because the first one seeds the extent below. An empty mesh
    // passes and paints nothing.
    if (psoDest == nullptr || pVertex == nullptr || pMesh == nullptr || nVertex == 0 ||
        nVertex > PF_ENG_MAX_PATH_POINTS || nMesh > PF_ENG_MAX_PATH_POINTS ||
        ulMode > GRADIENT_FILL_TRIANGLE)
        return Invalid();
    RECTL extent{};
    if (prclExtents != nullptr) {
        extent = Ordered(*prclExtents);
    } else {
        // Without a rectangle from the caller, the extent is the box around all vertices,
        // including those no mesh entry uses.
        extent = RECTL{pVertex[0].x, pVertex[0].y, pVertex[0].x, pVertex[0].y};
        for (ULONG i = 0; i < nVertex; ++i) {
            extent.left = std::min(extent.left, pVertex[i].x);
            extent.top = std::min(extent.top, pVertex[i].y);
            extent.right = std::max(extent.right, pVertex[i].x);
            extent.bottom = std::max(extent.bottom, pVertex[i].y);
        }
    }
    if (!ValidRect(&extent)) return Invalid();
    // Every mesh index must name a vertex.
    for (ULONG m = 0; m < nMesh; ++m) {
        if (ulMode == GRADIENT_FILL_TRIANGLE) {
            const auto& t = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[m];
            if (t.Vertex1 >= nVertex || t.Vertex2 >= nVertex || t.Vertex3 >= nVertex)
                return Invalid();
        } else {
            const auto& g = static_cast<const GRADIENT_RECT*>(pMesh)[m];
            if (g.UpperLeft >= nVertex || g.LowerRight >= nVertex) return Invalid();
        }
    }
    // Takes 16-bit channels to 8 bits by their high byte: 0x8000 becomes 0x80. The clamp comes
    // first because interpolation can end slightly below zero, and converting a negative double to
    // an unsigned type is undefined.
    auto colour = [](double r, double g, double b) {
        auto c = [](double v) { return static_cast<ULONG>(std::clamp(v, 0.0, 65535.0)) >> 8; };
        return (c(r) << 16) | (c(g) << 8) | c(b);
    };
    auto draw = [&](SURFOBJ* dst, const Rects& area, const POINTL& offset) {
        if (!DrawableBitmap(dst)) return false;
        // Elements are painted in mesh order, so where two overlap the later one shows.
        for (ULONG m = 0; m < nMesh; ++m) {
            for (const RECTL& r : area)
                for (LONG y = r.top; y < r.bottom; ++y)
                    for (LONG x = r.left; x < r.right; ++x) {
                        const double px = x + offset.x + 0.5, py = y + offset.y + 0.5;
                        ULONG rgb = 0;
                        if (ulMode == GRADIENT_FILL_TRIANGLE) {
                            const auto& t = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[m];
                            const TRIVERTEX &a = pVertex[t.Vertex1], &b = pVertex[t.Vertex2],
                                            &c = pVertex[t.Vertex3];
                            // Twice the triangle's signed area; zero means its corners lie on one
                            // line, and it is skipped before the divisions.
                            const double d = static_cast<double>(b.y - c.y) * (a.x - c.x) +
                                             static_cast<double>(c.x - b.x) * (a.y - c.y);
                            if (d == 0) continue;
                            // The weights of the three corners at this pixel, which add up to 1.
                            // With a (0, 0), b (10, 0) and c (0, 10), d is 100 and the point (2.5,
                            // 2.5) gives 0.5, 0.25 and 0.25.
                            const double l1 =
                                ((b.y - c.y) * (px - c.x) + (c.x - b.x) * (py - c.y)) / d;
                            const double l2 =
                                ((c.y - a.y) * (px - c.x) + (a.x - c.x) * (py - c.y)) / d;
                            const double l3 = 1 - l1 - l2;
                            // A negative weight means the point is outside. Dividing by the signed
                            // area makes this hold for either direction of the corners. A weight
                            // of zero counts as inside, so a pixel on a shared edge is painted by
                            // both triangles.
                            if (l1 < 0 || l2 < 0 || l3 < 0) continue;
                            rgb = colour(l1 * a.Red + l2 * b.Red + l3 * c.Red,
                                         l1 * a.Green + l2 * b.Green + l3 * c.Green,
                                         l1 * a.Blue + l2 * b.Blue + l3 * c.Blue);
                        } else {
                            const auto& g = static_cast<const GRADIENT_RECT*>(pMesh)[m];
                            const TRIVERTEX &a = pVertex[g.UpperLeft], &b = pVertex[g.LowerRight];
                            // The two vertices may be any opposite corners. The ordered edges
                            // serve only the inside test; the colour still runs from the first
                            // vertex to the second.
                            const LONG l = std::min(a.x, b.x), rr = std::max(a.x, b.x);
                            const LONG t = std::min(a.y, b.y), bb = std::max(a.y, b.y);
                            if (px < l || px >= rr || py < t || py >= bb) continue;
                            // The share of the way from a to b at the pixel's centre. From 0 to 4,
                            // the first column gives 0.5 / 4 = 0.125, so red from 0 to 0xFF00 is
                            // 8160 there, stored as 31. If b lies before a, both differences are
                            // negative and the share is still between 0 and 1.
                            const double f = ulMode == GRADIENT_FILL_RECT_H
                                                 ? (px - a.x) / (b.x - a.x == 0 ? 1 : b.x - a.x)
                                                 : (py - a.y) / (b.y - a.y == 0 ? 1 : b.y - a.y);
                            rgb = colour(a.Red + f * (b.Red - a.Red),
                                         a.Green + f * (b.Green - a.Green),
                                         a.Blue + f * (b.Blue - a.Blue));
                        }
                        WritePixel(dst, x, y, FromRgb(dst, rgb));
                    }
        }
        return true;
    };
    // The device is read first so that pixels no mesh element covers go back with the value they
    // had.
    if (psoDest->iType != STYPE_BITMAP) return RoundTrip(psoDest, pco, extent, true, draw);
    if (!DrawableBitmap(psoDest)) return Invalid();
    return draw(psoDest, Intersect(ClipRects(pco, extent), Rects{SurfaceRect(psoDest)}),
                POINTL{0, 0})
               ? TRUE
               : Invalid();
}

// ---- Lines and paths --------------------------------------------------------------------------

namespace {

// Bresenham's line with integer steps. It walks each pixel from start to end, even those outside
// `area`, so callers bound the length. `last` says whether the end point itself is painted.
void PlotLine(SURFOBJ* dst, const Rects& area, LONG x1, LONG y1, LONG x2, LONG y2, ULONG rop3,
              BRUSHOBJ* brush, bool last) {
    const ULONG pixelMask = PixelMask(dst);
    // Stops at the first rectangle that holds the point, so overlapping rectangles cannot apply
    // the ROP twice; a second XOR would undo the first.
    auto plot = [&](LONG x, LONG y) {
        for (const RECTL& r : area)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                const ULONG P = BrushPixel(brush, x, y, nullptr);
                WritePixel(dst, x, y, Rop3(rop3, P, 0, ReadPixel(dst, x, y)) & pixelMask);
                return;
            }
    };
    // dx is kept positive and dy negative, in 64 bits. From (0, 0) to (3, 1) they are 3 and -1 and
    // err starts at 2; the loop visits (0, 0), (1, 0), (2, 1) and ends at (3, 1).
    LONGLONG dx = std::llabs(static_cast<LONGLONG>(x2) - x1),
             dy = -std::llabs(static_cast<LONGLONG>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    LONGLONG err = dx + dy;
    LONG x = x1, y = y1;
    for (;;) {
        // A line of no length ends here at once and paints a pixel only if `last` is set.
        if (x == x2 && y == y2) {
            if (last) plot(x, y);
            break;
        }
        plot(x, y);
        // Both tests use the value from before either step, so one pass can move along x, y or
        // both.
        const LONGLONG e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Rounds sixteenths of a pixel to the nearest pixel, halves upwards: 24 (1.5) becomes 2, 23
// becomes 1, and -8 becomes 0.
LONG FixToDevice(FIX v) { return (v + 8) >> 4; }

}  // namespace

// Draws a line one pixel wide without its end point, so that the next line can start there without
// painting the pixel twice.
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix) {
    if (pso == nullptr || pbo == nullptr) return Invalid();
    // PlotLine takes a step for each pixel of the way, visible or not, so the length is bounded
    // here.
    if (std::llabs(static_cast<LONGLONG>(x2) - x1) > 4 * PF_ENG_MAX_SIDE ||
        std::llabs(static_cast<LONGLONG>(y2) - y1) > 4 * PF_ENG_MAX_SIDE)
        return Invalid();
    if (pso->iType != STYPE_BITMAP) {
        // A one-line path for the device's stroke hook.
        DepthGuard guard;
        auto stroke =
            DeviceHook<PFN_DrvStrokePath>(guard, pso, INDEX_DrvStrokePath, HOOK_STROKEPATH);
        if (stroke == nullptr) return FALSE;
        PATHOBJ* path = EngCreatePath();
        // Paths hold sixteenths of a pixel, hence the factor 16.
        PATHOBJ_bMoveTo(path, POINTFIX{x1 * 16, y1 * 16});
        POINTFIX to{x2 * 16, y2 * 16};
        PATHOBJ_bPolyLineTo(path, &to, 1);
        // The zeroed flags make this a cosmetic line, whose width is read from the integer member
        // of elWidth.
        LINEATTRS la{};
        la.elWidth.l = 1;
        XformRec* identity = NewXform(XFORML{1, 0, 0, 1, 0, 0});
        POINTL origin{0, 0};
        // The path, attributes and transform belong to this function and are released right after
        // the call, whatever the hook answers.
        const BOOL ok = stroke(pso, path, pco, &identity->xo, pbo, &origin, &la, mix);
        DeleteXform(identity);
        EngDeletePath(path);
        return ok;
    }
    if (!DrawableBitmap(pso)) return Invalid();
    (void)prclBounds;  // only a hint of where the line lies
    const Rects area = ClipRects(pco, SurfaceRect(pso));
    // Only the low ROP3 of the mix is used, since a line has no mask.
    PlotLine(pso, area, x1, y1, x2, y2, MixToRop4(mix) & 0xFF, pbo, false);
    return TRUE;
}

namespace {

// The stroke's width in device units (a geometric pen's through the transform).
double StrokeWidth(XFORMOBJ* pxo, const LINEATTRS* la) {
    // A cosmetic pen is one device pixel wide whatever the transform.
    if ((la->fl & LA_GEOMETRIC) == 0) return 1.0;
    double w = la->elWidth.e;
    XFORML m{1, 0, 0, 1, 0, 0};
    // Scales by the square root of the determinant, one average for both axes: scaling by 2 across
    // and 8 down gives 4, so a pen of 3 becomes 12. If the transform cannot be read, the width
    // stays unscaled.
    if (pxo != nullptr && XFORMOBJ_iGetXform(pxo, &m) != DDI_ERROR)
        w *= std::sqrt(
            std::fabs(static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21));
    return std::max(w, 1.0);
}

// The last step of path fills, scanned strokes and EngPaint: applies brush and mix to rectangles
// already clipped by the caller.
BOOL FillRects(SURFOBJ* pso, const Rects& rects, BRUSHOBJ* pbo, POINTL* origin, MIX mix) {
    const ROP4 rop = MixToRop4(mix);
    if (pso->iType == STYPE_BITMAP) {
        if (!DrawableBitmap(pso)) return Invalid();
        const Rects area = Intersect(rects, Rects{SurfaceRect(pso)});
        // Left empty because the call below passes no mask, and BltPixels refuses a ROP that reads
        // a source when there is none, so the mapping is never asked.
        Mapping map;
        return BltPixels(pso, nullptr, nullptr, area, nullptr, map, nullptr, pbo, origin,
                         (rop & 0xFF) | ((rop & 0xFF) << 8))
                   ? TRUE
                   : Invalid();
    }
    DepthGuard guard;
    auto bitBlt = DeviceHook<PFN_DrvBitBlt>(guard, pso, INDEX_DrvBitBlt, HOOK_BITBLT);
    if (bitBlt == nullptr) return FALSE;
    // Refused before the first call, so no part of the shape is painted. Each rectangle costs one
    // driver call.
    if (rects.size() > 100000) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const ROP4 rop4 = (rop & 0xFF) | ((rop & 0xFF) << 8);
    // Taken by value because the hook receives a pointer it could write through. If the driver
    // fails on one rectangle, those before it stay painted.
    for (RECTL r : rects)
        if (!bitBlt(pso, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, pbo, origin,
                    rop4))
            return FALSE;
    return TRUE;
}

RECTL Limit(SURFOBJ* pso) {
    return pso->iType == STYPE_BITMAP ? SurfaceRect(pso)
                                      : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
}

}  // namespace

// Breaks the path into polygons, turns these into rectangles within the surface and fills what the
// clip leaves of them.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions) {
    PathRec* path = PathOf(ppo);
    if (pso == nullptr || path == nullptr || pbo == nullptr) return Invalid();
    // The options must be just one of the two fill modes; combinations are refused.
    if (flOptions != FP_ALTERNATEMODE && flOptions != FP_WINDINGMODE) return Invalid();
    Rects rects;
    if (!ScanPolygons(Flatten(*path), flOptions == FP_WINDINGMODE, Limit(pso), rects))
        return Invalid();
    rects = Intersect(rects, ClipRects(pco, Limit(pso)));
    return FillRects(pso, rects, pbo, pptlBrushOrg, mix);
}

// Thin lines on an engine bitmap are plotted pixel by pixel. Other strokes become an outline,
// which goes to the device's fill hook or is scanned into rectangles.
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    PathRec* path = PathOf(ppo);
    if (pso == nullptr || path == nullptr || pbo == nullptr || plineattrs == nullptr)
        return Invalid();
    // Flatten writes through a plain bool pointer, which vector<bool> cannot supply because it
    // packs its elements. The flags are copied into one afterwards for WidenStroke.
    std::unique_ptr<bool[]> closedFlags(new bool[path->subpaths.size() + 1]);
    const auto lines = Flatten(*path, closedFlags.get());
    std::vector<bool> closed(closedFlags.get(), closedFlags.get() + lines.size());
    const double width = StrokeWidth(pxo, plineattrs);
    if (pso->iType == STYPE_BITMAP && width <= 1.0) {
        if (!DrawableBitmap(pso)) return Invalid();
        const Rects area = ClipRects(pco, SurfaceRect(pso));
        const ULONG rop3 = MixToRop4(mix) & 0xFF;
        for (size_t l = 0; l < lines.size(); ++l) {
            const auto& line = lines[l];
            const size_t n = line.size();
            // Neighbouring segments share a point, painted only as the start of the later one.
            // Just the final segment of an open line paints its end: with three points, i = 1
            // gives i + 2 == 3.
            for (size_t i = 0; i + 1 < n; ++i)
                PlotLine(pso, area, FixToDevice(line[i].x), FixToDevice(line[i].y),
                         FixToDevice(line[i + 1].x), FixToDevice(line[i + 1].y), rop3, pbo,
                         !closed[l] && i + 2 == n);
            // The closing segment leaves out its end, because the first segment has already
            // painted that point.
            if (closed[l] && n > 1)
                PlotLine(pso, area, FixToDevice(line[n - 1].x), FixToDevice(line[n - 1].y),
                         FixToDevice(line[0].x), FixToDevice(line[0].y), rop3, pbo, false);
        }
        return TRUE;
    }
    const auto outline = WidenStroke(lines, closed, width);
    if (pso->iType != STYPE_BITMAP) {
        // The outline as a path for the device's fill hook.
        DepthGuard guard;
        // DeviceHook is not used here because a missing hook is no error: the stroke then falls
        // through to the scan below and the device's blit hook.
        auto fill =
            reinterpret_cast<PFN_DrvFillPath>(HookOf(pso, INDEX_DrvFillPath, HOOK_FILLPATH));
        if (guard.ok && fill != nullptr) {
            PathRec* shape = NewPath();
            for (const auto& poly : outline) {
                Subpath s;
                Run run;
                run.points = poly;
                s.runs.push_back(std::move(run));
                s.closed = true;
                shape->subpaths.push_back(std::move(s));
            }
            shape->Recount();
            // Winding mode merges the overlapping parts of a widened stroke; alternate mode would
            // leave holes where they cross.
            const BOOL ok = fill(pso, &shape->po, pco, pbo, pptlBrushOrg, mix, FP_WINDINGMODE);
            EngDeletePath(&shape->po);
            return ok;
        }
    }
    Rects rects;
    // Scanned in winding mode for the same reason as in the fill hook's call.
    if (!ScanPolygons(outline, true, Limit(pso), rects)) return Invalid();
    rects = Intersect(rects, ClipRects(pco, Limit(pso)));
    return FillRects(pso, rects, pbo, pptlBrushOrg, mix);
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    // The fill comes first so that the stroke lies on top along the edge. If it fails, nothing is
    // stroked; if the stroke fails, the fill stays. One mix serves both.
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

// Fills the clip region itself, so unlike the other calls it requires a clip.
BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    if (pso == nullptr || pco == nullptr || pbo == nullptr) return Invalid();
    return FillRects(pso, ClipRects(pco, Limit(pso)), pbo, pptlBrushOrg, mix);
}
