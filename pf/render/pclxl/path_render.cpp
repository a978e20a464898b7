/*
 * Draws the strokes, fills and clips of engine paths as PCL XL operators. RenderStrokeFillPath
 * classifies the path as ellipse, rectangle or general, sets the clip, then the pen and brush, and
 * sends the shape, a second time when a stamp pass is due. The clip last sent is remembered in
 * pdev->clip, so a repeated clip costs no output; that record has to change together with what the
 * printer was sent. The helpers that draw or set state return 1 for success and 0 for failure,
 * while the Pxl writers they call return 0 for success.
 */
#include "render/pclxl/path_render.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/color_detect.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"

namespace Zqpf {

namespace {

// PCL XL enumerations.

LONG FixFloor(FIX v) { return v >> 4; }

// Path coordinates are fixed point with four fraction bits, and the shift rounds towards minus
// infinity, also left of zero: 40 (2.5) becomes 2 and -8 (-0.5) becomes -1.
POINTL ToDevice(const POINTFIX& p) { return POINTL{FixFloor(p.x), FixFloor(p.y)}; }

// The first record of the path; false for an empty path.
bool FirstSubpath(PATHOBJ* path, PATHDATA* data, bool* more) {
    // Restarts the enumeration, so a caller can look at the path again whatever was read from it
    // before. The points that data receives stay in the engine's path; they are not copied.
    PATHOBJ_vEnumStart(path);
    *data = PATHDATA{};
    *more = PATHOBJ_bEnum(path, data) != FALSE;
    return data->count > 0 && data->pptfx != nullptr;
}

// Accepts one closed run of four points whose first edge is horizontal, such as (0,0) (160,0)
// (160,80) (0,80). The same rectangle begun with a vertical edge fails the test and is sent as a
// general path. Corners 1 and 3 are always opposite, which DrawRectanglePath relies on.
bool IsAxisRectangle(const PATHDATA& data) {
    if (data.count != 4 || (data.flags & PD_BEZIERS) != 0 || (data.flags & PD_CLOSEFIGURE) == 0)
        return false;
    const POINTFIX* p = data.pptfx;
    return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
}

// A missing transform counts as identity. The null second argument asks the engine for the kind of
// the matrix without its elements.
bool IsIdentity(XFORMOBJ* transform) {
    return transform == nullptr || XFORMOBJ_iGetXform(transform, nullptr) == GX_IDENTITY;
}

// Left and top are floored; right and bottom become the pixel after the floored one, so the box is
// exclusive there. An xRight of 167 (10.4) gives (167 + 16) >> 4 = 11, and so does exactly 160.
RECTL DeviceBounds(PATHOBJ* path) {
    RECTFX fx{};
    PATHOBJ_vGetBounds(path, &fx);
    return RECTL{FixFloor(fx.xLeft), FixFloor(fx.yTop), (fx.xRight + 16) >> 4,
                 (fx.yBottom + 16) >> 4};
}

// The clip is a single rectangle that does not hold the bounds.
bool IsRectClipNotHolding(CLIPOBJ* clip, const RECTL& bounds) {
    if (clip == nullptr || clip->iDComplexity != DC_RECT) return false;
    const RECTL& c = clip->rclBounds;
    return !(bounds.left >= c.left && bounds.top >= c.top && bounds.right <= c.right &&
             bounds.bottom <= c.bottom);
}

// The recorded state changes after the printer's clip was set, so a failed write leaves the old
// record in place.
int ClipToPage(RenderPDEV* pdev) {
    if (PxlSetClipToPage(pdev) != 0) return 0;
    pdev->clip.state = kClipStateNone;
    return 1;
}

// NewPath and the subpaths' points; 1 or 0.
int WritePathPoints(RenderPDEV* pdev, PATHOBJ* path) {
    if (path == nullptr) return 0;
    if (PxlWriteByte(pdev, kPxlOpNewPath) != 0) return 0;
    // The engine hands a path out in records, and a long subpath may span several of them.
    // `current` therefore lives outside the loop, for records that continue a subpath instead of
    // beginning one.
    PATHOBJ_vEnumStart(path);
    POINTL current{0, 0};
    bool more = true;
    std::vector<POINTL> points;
    while (more) {
        PATHDATA data{};
        more = PATHOBJ_bEnum(path, &data) != FALSE;
        // `more` is already updated here, so an empty last record ends the loop instead of
        // repeating it.
        if (data.count == 0 || data.pptfx == nullptr) continue;
        ULONG first = 0;
        // The first point of a new subpath is its start and goes out as the cursor; the points
        // after it are the segments. A continuing record has no start point, so its points are all
        // segments.
        if ((data.flags & PD_BEGINSUBPATH) != 0) {
            current = ToDevice(data.pptfx[0]);
            if (PxlSetCursor(pdev, current) != 0) return 0;
            first = 1;
        }
        const ULONG rest = data.count - first;
        if (rest > 0) {
            // Each curve takes three points, two controls and an end. A starting record of 7
            // points leaves 6, which is two curves; a remainder would shift the points of the
            // following curves, so the path is refused.
            if ((data.flags & PD_BEZIERS) != 0 && rest % 3 != 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            try {
                points.resize(rest);
            } catch (const std::bad_alloc&) {
                return 0;
            }
            for (ULONG i = 0; i < rest; ++i) points[i] = ToDevice(data.pptfx[first + i]);
            const int written = (data.flags & PD_BEZIERS) != 0
                                    ? PxlBezierPath(pdev, rest, points.data(), &current)
                                    : PxlLinePath(pdev, rest, points.data(), &current);
            if (written != 0) return 0;
        }
        // A subpath is closed where it ends, and only with both flags set; an open one is left
        // open so that a stroke gets its end caps there.
        if ((data.flags & PD_ENDSUBPATH) != 0 && (data.flags & PD_CLOSEFIGURE) != 0) {
            if (PxlWriteByte(pdev, kPxlOpCloseSubPath) != 0) return 0;
        }
    }
    return 1;
}

// The path flattened into the clip cache's form.
void FlattenPath(PATHOBJ* path, std::vector<LONG>* out, DWORD* subpaths) {
    // Each record becomes its flags, its count and then x, y pairs, so a four-point record takes 2
    // + 8 = 10 entries. Coordinates keep their fraction bits, which makes the later cache
    // comparison exact to a sixteenth of a pixel. The counter counts records, so a subpath split
    // over two records adds 2. Running out of memory throws, and the caller has to catch it.
    out->clear();
    *subpaths = 0;
    PATHOBJ_vEnumStart(path);
    bool more = true;
    while (more) {
        PATHDATA data{};
        more = PATHOBJ_bEnum(path, &data) != FALSE;
        if (data.count == 0 || data.pptfx == nullptr) continue;
        out->push_back(static_cast<LONG>(data.flags));
        out->push_back(static_cast<LONG>(data.count));
        for (ULONG i = 0; i < data.count; ++i) {
            out->push_back(data.pptfx[i].x);
            out->push_back(data.pptfx[i].y);
        }
        *subpaths += 1;
    }
}

// NewPath and the subpaths' points from flattened records, as
// WritePathPoints writes them from a path; 1, or 0 (also for records that
// run past their end or a Bezier run that is not whole curves).
int WriteRecordPoints(RenderPDEV* pdev, const std::vector<LONG>& records) {
    if (PxlWriteByte(pdev, kPxlOpNewPath) != 0) return 0;
    POINTL current{0, 0};
    std::vector<POINTL> points;
    for (size_t at = 0; at < records.size();) {
        if (records.size() - at < 2) return 0;
        const FLONG flags = static_cast<FLONG>(records[at]);
        const LONG count = records[at + 1];
        at += 2;
        // Halving what is left, instead of doubling the count, keeps the comparison free of
        // overflow. With 8 entries left, a count of 4 passes and 5 is refused before any point is
        // read.
        if (count <= 0 || static_cast<size_t>(count) > (records.size() - at) / 2) return 0;
        const LONG* p = records.data() + at;
        at += 2 * static_cast<size_t>(count);
        LONG first = 0;
        if ((flags & PD_BEGINSUBPATH) != 0) {
            current = ToDevice(POINTFIX{p[0], p[1]});
            if (PxlSetCursor(pdev, current) != 0) return 0;
            first = 1;
        }
        const LONG rest = count - first;
        if (rest > 0) {
            if ((flags & PD_BEZIERS) != 0 && rest % 3 != 0) return 0;
            try {
                points.resize(static_cast<size_t>(rest));
            } catch (const std::bad_alloc&) {
                return 0;
            }
            for (LONG i = 0; i < rest; ++i)
                points[i] = ToDevice(POINTFIX{p[2 * (first + i)], p[2 * (first + i) + 1]});
            const int written =
                (flags & PD_BEZIERS) != 0
                    ? PxlBezierPath(pdev, static_cast<DWORD>(rest), points.data(), &current)
                    : PxlLinePath(pdev, static_cast<DWORD>(rest), points.data(), &current);
            if (written != 0) return 0;
        }
        if ((flags & PD_ENDSUBPATH) != 0 && (flags & PD_CLOSEFIGURE) != 0) {
            if (PxlWriteByte(pdev, kPxlOpCloseSubPath) != 0) return 0;
        }
    }
    return 1;
}

// The printer's clip becomes the flattened path unless it already is.
int ApplyClipRecords(RenderPDEV* pdev, std::vector<LONG> flat, DWORD subpaths) {
    // The records come by value so that they can be moved into the cache at the end. An empty path
    // is a failure, not an empty clip.
    if (subpaths == 0 || flat.empty()) return 0;
    if (pdev->clip.state == kClipStateComplex && pdev->clip.subpaths == subpaths &&
        pdev->clip.path == flat)
        return 1;
    // Any clip still set is widened to the page first, which also sets the state to none. If a
    // later step fails, the cache therefore does not claim the new path.
    if (pdev->clip.state != kClipStateNone && ClipToPage(pdev) == 0) return 0;
    if (WriteRecordPoints(pdev, flat) == 0 || PxlSetClipModeEvenOdd(pdev) != 0 ||
        PxlSetClipReplace(pdev) != 0)
        return 0;
    // Recorded after the path, the clip mode and the replace were all written, since a later call
    // with equal records skips the output altogether.
    pdev->clip.state = kClipStateComplex;
    pdev->clip.path = std::move(flat);
    pdev->clip.subpaths = subpaths;
    return 1;
}

int ApplyComplexClip(RenderPDEV* pdev, CLIPOBJ* clip) {
    ClipPathCopy copy;
    try {
        if (!CopyClipPath(clip, &copy)) return 0;
        return ApplyClipRecords(pdev, std::move(copy.records), copy.subpaths);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Sends join, cap, miter limit, width and dash pattern. Geometric lines hold their numbers as
// floats and cosmetic ones as integers in the same unions, so LA_GEOMETRIC decides which member
// may be read.
int SetLineAttributes(RenderPDEV* pdev, LINEATTRS* la) {
    if ((la->fl & LA_GEOMETRIC) != 0) {
        const PxlLineJoin join = la->iJoin == JOIN_BEVEL   ? PxlLineJoin::Bevel
                                 : la->iJoin == JOIN_MITER ? PxlLineJoin::Miter
                                                           : PxlLineJoin::Round;
        const PxlLineCap cap = la->iEndCap == ENDCAP_ROUND    ? PxlLineCap::Round
                               : la->iEndCap == ENDCAP_SQUARE ? PxlLineCap::Square
                                                              : PxlLineCap::Butt;
        if (PxlSetLineJoin(pdev, join) != 0 || PxlSetLineCap(pdev, cap) != 0) return 0;
        // The negated comparison also catches a NaN. The raised limit is written into the caller's
        // own record, not into a copy.
        if (!(la->eMiterLimit >= 1.0f)) la->eMiterLimit = 1.0f;
        const float limit = la->eMiterLimit > 65535.0f ? 65535.0f : la->eMiterLimit;
        if (PxlSetMiterLimit(pdev, static_cast<DWORD>(limit)) != 0) return 0;
        const float width = la->elWidth.e;
        // A width that is zero, negative or NaN becomes 0. Others are clamped before the
        // conversion and then lose their fraction, so 2.9 gives 2.
        const DWORD pen = !(width > 0.0f)    ? 0
                          : width > 65535.0f ? 65535
                                             : static_cast<DWORD>(width);
        if (PxlSetPenWidth(pdev, pen) != 0) return 0;
    } else {
        const LONG width = la->elWidth.l;
        if (PxlSetPenWidth(pdev,
                           width < 0 ? 0 : static_cast<DWORD>(std::min<LONG>(width, 65535))) != 0)
            return 0;
    }
    // Dashes: cosmetic styles are in style steps, geometric ones in world
    // units; both go out in device units.
    DWORD unit = 1;
    // The step length is scaled from 600 to the device's resolution: 24 at 1200 gives 48 units,
    // and 24 at 300 gives 12. A step of 1 at 300 would come to 0 and make the dashes vanish, hence
    // the minimum of 1.
    if ((la->fl & LA_GEOMETRIC) == 0) {
        const BYTE dash = static_cast<BYTE>(GetDeviceItemShort(pdev, 467));
        const DWORD u = dash >= 1 && dash <= 24 ? dash : 24;
        const LONG resolution = GetDeviceItemShort(pdev, 20);
        unit = resolution > 0 ? u * static_cast<DWORD>(resolution) / 600 : u;
        if (unit == 0) unit = 1;
    }
    if ((la->fl & LA_ALTERNATE) != 0) {
        const WORD entries[2] = {1, 1};
        return PxlSetLineDash(pdev, 2, entries, 0) == 0 ? 1 : 0;
    }
    if (la->pstyle == nullptr || la->cstyle == 0) return PxlSetLineSolid(pdev) == 0 ? 1 : 0;
    const DWORD count = std::min<DWORD>(la->cstyle, 64);
    std::vector<WORD> entries(count);
    const bool geometric = (la->fl & LA_GEOMETRIC) != 0;
    auto element = [&](DWORD i) -> LONG {
        return geometric ? static_cast<LONG>(la->pstyle[i].e) : la->pstyle[i].l;
    };
    for (DWORD i = 0; i < count; ++i)
        entries[i] = static_cast<WORD>(static_cast<DWORD>(element(i)) * unit);
    LONG state = geometric ? static_cast<LONG>(la->elStyleState.e) : la->elStyleState.l;
    // The printer's pattern begins with a dash, but here the first entry is a gap. The last entry
    // is moved to the front and the offset is advanced past it: 3, 5 becomes 5, 3 with offset 5,
    // so the line starts in the gap of 3. element() still reads the unrotated array.
    if ((la->fl & LA_STARTGAP) != 0 && count > 0) {
        std::rotate(entries.begin(), entries.end() - 1, entries.end());
        state += element(count - 1);
    }
    return PxlSetLineDash(pdev, count, entries.data(),
                          static_cast<SHORT>(state * static_cast<LONG>(unit))) == 0
               ? 1
               : 0;
}

// Line attributes and pen are skipped for a fill, brush and fill mode for a stroke; fillBrush and
// fillOptions are not looked at then. A fill with options other than alternate or winding fails,
// even though the brush is already sent.
int SetPenAndBrush(RenderPDEV* pdev, BRUSHOBJ* strokeBrush, LINEATTRS* la, BRUSHOBJ* fillBrush,
                   POINTL* origin, MIX mix, FLONG fillOptions, int kind, int pass) {
    if (kind != kPathFill && SetLineAttributes(pdev, la) == 0) return 0;
    const WORD pair = MixToRopPair(mix);
    // The stamp layer's second pass is told by the negative roles.
    const int sign = pass == 0 ? 1 : -1;
    if (kind != kPathFill && SetupBrush(pdev, sign * kRolePen, origin, strokeBrush, &pair) == 0)
        return 0;
    if (kind != kPathStroke) {
        if (SetupBrush(pdev, sign * kRoleBrush, origin, fillBrush, &pair) == 0) return 0;
        if (fillOptions == FP_ALTERNATEMODE) return PxlSetFillMode(pdev, PxlFillMode::EvenOdd) == 0;
        if (fillOptions == FP_WINDINGMODE)
            return PxlSetFillMode(pdev, PxlFillMode::NonZeroWinding) == 0;
        return 0;
    }
    return 1;
}

// Stroke: no brush; fill: no pen; both: neither dropped.
int DropUnused(RenderPDEV* pdev, int kind) {
    // The painting operators use whatever pen and brush are current, so the one that is not wanted
    // has to be removed, or a fill would get an outline left from an earlier call.
    if (kind == kPathStroke) return PxlSetBrushNull(pdev) == 0;
    if (kind == kPathFill) return PxlSetPenNull(pdev) == 0;
    return 1;
}

// The curve points of the path are not sent; the bounding box alone describes the ellipse.
int DrawEllipsePath(RenderPDEV* pdev, PATHOBJ* path, int kind) {
    if (DropUnused(pdev, kind) == 0) return 0;
    // The bounds hold the last pixel the ellipse covers on the right and at
    // the bottom; the box's far edges lie just past it, as for a rectangle.
    const RECTL box = DeviceBounds(path);
    return PxlEllipse(pdev, POINTL{box.left, box.top}, POINTL{box.right, box.bottom}) == 0;
}

int DrawRectanglePath(RenderPDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int kind) {
    PATHDATA data{};
    bool more = false;
    if (!FirstSubpath(path, &data, &more) || more || !IsAxisRectangle(data)) return 0;
    const POINTFIX a = data.pptfx[1];
    const POINTFIX b = data.pptfx[3];
    LONG left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    LONG top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // One sixteenth of a pixel is added in each direction so that a single point is not taken for
    // an empty rectangle by the test after the cut below.
    if (left == right && top == bottom) {
        right += 1;
        bottom += 1;
    }
    if (kind == kPathFill) {
        // The same test by which ApplyPathClip left the printer's clip at the page, so the cut
        // here has to replace that clip. Clip edges are whole pixels and are shifted up to the
        // path's units: a right edge of 1680 against a clip edge of 100 becomes 1600, which is
        // pixel 100 again.
        const RECTL bounds{left >> 4, top >> 4, (right >> 4) + 1, (bottom >> 4) + 1};
        if (IsRectClipNotHolding(clip, bounds)) {
            const RECTL& c = clip->rclBounds;
            left = std::max(left, c.left << 4);
            top = std::max(top, c.top << 4);
            right = std::min(right, c.right << 4);
            bottom = std::min(bottom, c.bottom << 4);
            // Nothing of the rectangle is inside the clip.
            if (left >= right || top >= bottom) return 1;
        }
    }
    if (DropUnused(pdev, kind) == 0) return 0;
    return PxlRectangle(pdev, POINTL{left >> 4, top >> 4}, POINTL{right >> 4, bottom >> 4}) == 0;
}

int DrawGeneralPath(RenderPDEV* pdev, PATHOBJ* path, int kind, const LINEATTRS* la,
                    XFORMOBJ* transform) {
    if (WritePathPoints(pdev, path) == 0) return 0;
    if (DropUnused(pdev, kind) == 0) return 0;
    // A geometric pen's width and shape are in world units: the world
    // transform goes in front of the page's placement while the path (sent
    // in device units already) is painted, and the placement comes back.
    const bool worldPen = kind != kPathFill && la != nullptr && (la->fl & LA_GEOMETRIC) != 0 &&
                          !IsIdentity(transform) && pdev->placement.haveLast != 0;
    if (!worldPen) return PxlWriteByte(pdev, kPxlOpPaintPath) == 0;
    XFORML x{};
    const ULONG kind2 = XFORMOBJ_iGetXform(transform, &x);
    PageTransform world;
    // The matrix's translation is not taken over, because the pen's size and shape depend on the
    // linear part alone.
    world.a = x.eM11;
    world.d = x.eM22;
    if (kind2 != GX_SCALE) {
        world.b = x.eM12;
        world.c = x.eM21;
    }
    const PageTransform saved = pdev->placement.last;
    // World comes first and the placement second; the other order would give a different pen
    // whenever either matrix rotates or scales unevenly.
    const PageTransform composed = ComposeTransform(world, saved);
    int ok = WriteLogicalPagePlacement(pdev, composed) == 0;
    ok = ok && PxlWriteByte(pdev, kPxlOpPaintPath) == 0;
    // The placement is put back even after a failed paint.
    const bool restored = WriteLogicalPagePlacement(pdev, saved) == 0;
    return ok && restored ? 1 : 0;
}

// The shape must be classified already, because a filled rectangle may leave the clip to
// DrawRectanglePath. In stamp mode no bounds are passed, so a rectangular clip is set even where
// the drawing would fit inside it.
int ApplyPathClip(RenderPDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int kind, int shape) {
    const RECTL bounds = DeviceBounds(path);
    if (StampClipExempt(pdev)) return 1;
    if (IsStampModeActive(pdev) != 0) return ApplyClip(pdev, clip, nullptr);
    if (kind == kPathFill && shape == kShapeRectangle && IsRectClipNotHolding(clip, bounds)) {
        // The rectangle is cut to the clip where it is drawn: no clip.
        if (pdev->clip.state != kClipStateNone) return ClipToPage(pdev);
        return 1;
    }
    return ApplyClip(pdev, clip, &bounds);
}

}  // namespace

void AbortIfOutputBroken(RenderPDEV* pdev) {
    // A drawing call that failed for its own arguments leaves the job as it
    // is.  One whose bytes the printer did not take has lost part of the
    // page: what follows could only be a damaged stream, so the job ends
    // here and the record refuses everything after.
    if (pdev == nullptr || !pdev->output) return;
    // Bytes may still be waiting in the output buffer, so they are pushed out before the failure
    // flag is read. RenderStrokeFillPath refuses to draw once kPdevFailed is set.
    OutputFlush(pdev->output.get());
    if (pdev->output->printerWriteFailed == 0) return;
    RenderAbortDoc(pdev);
    pdev->flags |= kPdevFailed;
}

// Forgets what the printer's clip is. The state becomes unknown rather than none, which makes the
// next ApplyClip or ApplyClipPathCopy send the page clip before anything else.
void ResetClipState(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    pdev->clip.state = kClipStateUnknown;
    std::memset(pdev->clip.rect, 0, sizeof(pdev->clip.rect));
    pdev->clip.path.clear();
    pdev->clip.path.shrink_to_fit();
    pdev->clip.subpaths = 0;
}

// The result applies a first and then b, with points as row vectors. If a doubles and moves by 3,
// and b multiplies by 10 and moves by 5, x becomes 10(2x + 3) + 5: a factor of 20 and a tx of 3 *
// 10 + 5 = 35.
PageTransform ComposeTransform(const PageTransform& a, const PageTransform& b) {
    PageTransform r;
    r.a = a.a * b.a + a.b * b.c;
    r.b = a.a * b.b + a.b * b.d;
    r.c = a.c * b.a + a.d * b.c;
    r.d = a.c * b.b + a.d * b.d;
    r.tx = a.tx * b.a + a.ty * b.c + b.tx;
    r.ty = a.tx * b.b + a.ty * b.d + b.ty;
    return r;
}

// A color of 0x00112233 gives 0x11, 0x22, 0x33; the top byte is ignored.
void DeviceColorToRgb(ULONG color, BYTE rgb[3]) {
    // Blue in the low byte: the device palette is blue-green-red.
    rgb[0] = static_cast<BYTE>((color >> 16) & 0xFF);
    rgb[1] = static_cast<BYTE>((color >> 8) & 0xFF);
    rgb[2] = static_cast<BYTE>(color & 0xFF);
}

BYTE MixToRop3(MIX mix) {
    // The foreground mix (R2_* with 16 as 0) to its ternary ROP.
    static const BYTE kTable[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
    // The mask drops the background mix held in the next byte and takes 16 to entry 0: 0x0D10
    // gives 0, and 0x0D0D gives 13.
    return kTable[mix & 15];
}

bool CopyClipPath(CLIPOBJ* clip, ClipPathCopy* out) {
    if (clip == nullptr || out == nullptr) return false;
    *out = ClipPathCopy{};
    // The engine makes this path for the caller, who must delete it. Memory failures are caught
    // before EngDeletePath, so the path is released on that way out too, and a half-filled copy is
    // emptied afterwards.
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (path == nullptr) return false;
    bool copied = false;
    try {
        FlattenPath(path, &out->records, &out->subpaths);
        copied = out->subpaths != 0 && !out->records.empty();
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    EngDeletePath(path);
    if (!copied) *out = ClipPathCopy{};
    return copied;
}

// Sets a clip kept from an earlier CopyClipPath. The copy stays intact and can be applied again,
// since ApplyClipRecords gets its own duplicate; making that duplicate can run out of memory,
// hence the catch.
int ApplyClipPathCopy(RenderPDEV* pdev, const ClipPathCopy& copy) {
    if (pdev->clip.state == kClipStateUnknown && ClipToPage(pdev) == 0) return 0;
    try {
        return ApplyClipRecords(pdev, copy.records, copy.subpaths);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Brings the printer's clip to the engine's with as little output as possible. Bounds, when given,
// are those of the drawing that follows: if a rectangular clip holds them, it cannot cut anything
// and the page clip serves instead.
int ApplyClip(RenderPDEV* pdev, CLIPOBJ* clip, const RECTL* bounds) {
    if (pdev->clip.state == kClipStateUnknown && ClipToPage(pdev) == 0) return 0;
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        if (pdev->clip.state != kClipStateNone) return ClipToPage(pdev);
        return 1;
    }
    if (clip->iDComplexity == DC_RECT) {
        RECTL r = clip->rclBounds;
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        if (bounds != nullptr && bounds->left >= r.left && bounds->top >= r.top &&
            bounds->right <= r.right && bounds->bottom <= r.bottom) {
            if (pdev->clip.state != kClipStateNone) return ClipToPage(pdev);
            return 1;
        }
        LONG* cached = pdev->clip.rect;
        if (pdev->clip.state == kClipStateRectangle && cached[0] == r.left && cached[1] == r.top &&
            cached[2] == r.right && cached[3] == r.bottom) {
            return 1;
        }
        // A rectangle within the cached one is set directly, any other goes by way of the page
        // clip. After 0,0,100,100, the rectangle 10,10,50,50 takes one step, while 50,50,150,90
        // takes two.
        const bool inside = pdev->clip.state == kClipStateRectangle && r.left >= cached[0] &&
                            r.top >= cached[1] && r.right <= cached[2] && r.bottom <= cached[3];
        if (!inside && pdev->clip.state != kClipStateNone && ClipToPage(pdev) == 0) return 0;
        if (PxlSetClipRectangle(pdev, r.left, r.top, r.right, r.bottom) != 0) return 0;
        pdev->clip.state = kClipStateRectangle;
        cached[0] = r.left;
        cached[1] = r.top;
        cached[2] = r.right;
        cached[3] = r.bottom;
        return 1;
    }
    if (clip->iDComplexity == DC_COMPLEX) return ApplyComplexClip(pdev, clip);
    return 0;
}

// Chooses the cheapest operator that still draws the path correctly. An ellipse that is dashed or
// has a geometric pen falls through, and its Bezier records then make it general. A stroked
// rectangle may have a geometric pen as long as the transform is identity, because the rectangle
// operator is sent without the world matrix.
int ClassifyPath(PATHOBJ* path, const LINEATTRS* la, XFORMOBJ* transform, int kind) {
    const bool styled = la != nullptr && la->cstyle != 0 && la->pstyle != nullptr;
    const bool geometric = la != nullptr && (la->fl & LA_GEOMETRIC) != 0;
    if ((path->fl & PO_ELLIPSE) != 0) {
        if (kind == kPathFill) return kShapeEllipse;
        if (!styled && !geometric) return kShapeEllipse;
    }
    PATHDATA data{};
    bool more = false;
    if (!FirstSubpath(path, &data, &more)) return kShapeGeneral;
    const bool candidate = IsAxisRectangle(data);
    if (kind == kPathFill) return candidate && !more ? kShapeRectangle : kShapeGeneral;
    if (!candidate || styled || (geometric && !IsIdentity(transform)) || more) return kShapeGeneral;
    return kShapeRectangle;
}

BOOL RenderStrokeFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG fillOptions, int kind) {
    RenderPDEV* pdev = RenderPdevFromSurface(surface);
    if (!IsValidRenderPDEV(pdev) || (pdev->flags & kPdevFailed) != 0) return FALSE;
    if (path == nullptr || (kind != kPathFill && lineAttributes == nullptr)) return FALSE;
    if (EnsurePageStarted(pdev) != 0) return FALSE;
    // Classified before clipping, since ApplyPathClip needs the shape.
    const int shape = ClassifyPath(path, lineAttributes, transform, kind);
    if (ApplyPathClip(pdev, path, clip, kind, shape) == 0) {
        AbortIfOutputBroken(pdev);
        return FALSE;
    }
    LINEATTRS dot{};
    LINEATTRS* la = lineAttributes;
    if (shape == kShapeRectangle && kind != kPathFill) {
        // A rectangle whose corners coincide is a dot: round joins draw it.
        PATHDATA data{};
        bool more = false;
        if (FirstSubpath(path, &data, &more) && data.pptfx[0].x == data.pptfx[2].x &&
            data.pptfx[0].y == data.pptfx[2].y) {
            // The join is changed in a copy, so the caller's attributes keep theirs; the copy has
            // to outlive the passes below.
            dot = *lineAttributes;
            dot.iJoin = JOIN_ROUND;
            la = &dot;
        }
    }
    // Stamp drawing is clipped by the printer's clip alone: the rectangle
    // is not cut to the engine's clip.
    CLIPOBJ* cut = IsStampModeActive(pdev) != 0 ? nullptr : clip;
    const int passes = StampPassDue(pdev) ? 2 : 1;
    // Pen and brush are set up anew in each pass, because the pass number selects their roles. The
    // clip set above serves both passes.
    for (int pass = 0; pass < passes; ++pass) {
        if (SetPenAndBrush(pdev, strokeBrush, la, fillBrush, brushOrigin, mix, fillOptions, kind,
                           pass) == 0) {
            AbortIfOutputBroken(pdev);
            return FALSE;
        }
        int drawn = 0;
        if (shape == kShapeEllipse) {
            drawn = DrawEllipsePath(pdev, path, kind);
        } else if (shape == kShapeRectangle) {
            drawn = DrawRectanglePath(pdev, path, cut, kind);
        } else {
            drawn = DrawGeneralPath(pdev, path, kind, la, transform);
        }
        if (drawn == 0) {
            AbortIfOutputBroken(pdev);
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace Zqpf
