/*
 * Works out where logical pages land on the output sheet: n-up cells, booklet halves, offset
 * drawing and whole-sheet placement, plus the order of pages in a booklet. DescribePageLayout
 * turns a page layout and a snapshot of the job's state into float device units,
 * ComputeImpositionGeometry composes the transform from that description, and ComputeImposition
 * frames the result or hands it on unframed. The geometry runs with y upwards; Frame converts it
 * to the y-down page and sheet. The special placements edit a copy of the layout and take the same
 * route, while ComputeBookletHalfTransform fills in its own description. The booklet order
 * functions are separate integer arithmetic on zero-based page numbers.
 */
#include "render/pagecontrol/imposition.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "render/frontend/render_pdev.h"

namespace Zqpf {

namespace {

// The convention throughout is x' = a·x + c·y + tx and y' = b·x + d·y + ty, so a, c and tx
// together make the new x.
PageTransform Make(float a, float b, float c, float d, float tx, float ty) {
    PageTransform t;
    t.a = a;
    t.b = b;
    t.c = c;
    t.d = d;
    t.tx = tx;
    t.ty = ty;
    return t;
}

// X·Y, X applied first, in exactly this order of evaluation.
PageTransform Product(const PageTransform& x, const PageTransform& y) {
    // The result is built in a local, so a caller may store it over either operand, as the
    // in-place MultiplyPlacementTransforms does.
    PageTransform r;
    r.a = x.a * y.a + x.b * y.c;
    r.b = x.a * y.b + x.b * y.d;
    r.c = x.c * y.a + x.d * y.c;
    r.d = x.c * y.b + x.d * y.d;
    r.tx = x.tx * y.a + x.ty * y.c + y.tx;
    r.ty = x.tx * y.b + x.ty * y.d + y.ty;
    return r;
}

// A length of 254 units spans exactly `resolution` device units; 2100 at 600 gives about 4960.6.
// The fraction is kept, and rounding is left to the caller.
float Convert(LONG n, WORD resolution) {
    return static_cast<float>(n) * static_cast<float>(resolution) / 254.0f;
}

// A layout's counts held to what the cell computation can divide by.
WORD AtLeastOne(WORD v) { return v == 0 ? 1 : v; }

// Kind 1 turns orientation 1, kind 2 turns orientation 0, kind 3 turns both; other kinds turn
// nothing.
bool HalfTurnApplies(BYTE kind, DWORD orientation) {
    return (kind == 1 && orientation == 1) || (kind == 2 && orientation == 0) || kind == 3;
}

// The smaller of p and q, q on equality.
float SmallerSecondOnTie(float p, float q) { return p < q ? p : q; }
// The smaller of p and q, p on equality.
float SmallerFirstOnTie(float p, float q) { return q < p ? q : p; }

// The imposition frames around a geometric part T: E·(Fp·(T·Fs)).
bool Frame(PageTransform* out, const PageTransform& t, float pageX0, float pageY0, float pageHeight,
           float sheetHeight) {
    // A point is moved by the page origin, flipped to y up, placed by T, then flipped back to y
    // down. Fp and Fs each map y to height - y: the mirror is prepended after the shift, so it
    // acts on the point first. With a page height of 100, y = 30 becomes 70.
    PageTransform e = Make(1, 0, 0, 1, pageX0, pageY0);
    PageTransform fp;
    PreTranslateTransform(&fp, 0.0f, pageHeight);
    PreMirrorTransformY(&fp);
    PageTransform fs;
    PreTranslateTransform(&fs, 0.0f, sheetHeight);
    PreMirrorTransformY(&fs);
    const PageTransform result = Product(e, Product(fp, Product(t, fs)));
    // On overflow `out` keeps its old value, so a failed call leaves no half-made transform
    // behind.
    if (!IsFiniteTransform(result)) return false;
    *out = result;
    return true;
}

// Moves the sheet area off the binding edge, on the working copy that ComputeImpositionGeometry
// owns. Upper means y1 because y runs upwards here. Edges 1 and 2 change sides on the back for
// duplex kind 2, edges 3 and 4 for duplex kind 1, so that front and back keep the same physical
// binding edge.
void ApplyBindingMargin(LayoutDescription* d, int side) {
    enum Edge { kNone, kLeft, kRight, kUpper, kLower };
    Edge edge = kNone;
    bool mirrored = false;
    switch (d->marginEdge) {
        case 1:
            edge = kLeft;
            mirrored = d->duplex == 2;
            break;
        case 2:
            edge = kRight;
            mirrored = d->duplex == 2;
            break;
        case 3:
            edge = kUpper;
            mirrored = d->duplex == 1;
            break;
        case 4:
            edge = kLower;
            mirrored = d->duplex == 1;
            break;
        default:
            return;
    }
    float margin = d->frontMargin;
    // `side` counts from 1, so even sides are backs. Without duplex the front margin holds for
    // both.
    if (side % 2 == 0 && d->duplex != 0) {
        margin = d->backMargin;
        if (mirrored) {
            switch (edge) {
                case kLeft:
                    edge = kRight;
                    break;
                case kRight:
                    edge = kLeft;
                    break;
                case kUpper:
                    edge = kLower;
                    break;
                case kLower:
                    edge = kUpper;
                    break;
                default:
                    break;
            }
        }
    }
    ImposeRect& s = d->sheet;
    float delta = 0.0f;
    switch (edge) {
        case kLeft:
            // The margin counts from the paper's edge, so just the part the area does not already
            // leave free is added. With x0 = 50 and a margin of 120 the area moves by 70. Without
            // shrink the opposite edge moves too and the width stays; with shrink the area gets
            // narrower.
            delta = margin - s.x0;
            if (delta > 0.0f) {
                s.x0 += delta;
                if (d->shrink == 0) s.x1 += delta;
            }
            // The creep inset comes off the side away from the binding, even when the margin
            // needed no move.
            if (d->shrink != 0) s.x1 -= d->creepInset;
            break;
        case kRight:
            delta = margin - (d->sheetWidth - s.x1);
            if (delta > 0.0f) {
                s.x1 -= delta;
                if (d->shrink == 0) s.x0 -= delta;
            }
            if (d->shrink != 0) s.x0 += d->creepInset;
            break;
        case kUpper:
            delta = margin - (d->sheetHeight - s.y1);
            if (delta > 0.0f) {
                s.y1 -= delta;
                if (d->shrink == 0) s.y0 -= delta;
            }
            break;
        case kLower:
            delta = margin - s.y0;
            if (delta > 0.0f) {
                s.y0 += delta;
                if (d->shrink == 0) s.y1 += delta;
            }
            break;
        default:
            break;
    }
}

// The fill direction code of a grid.  Orders 0 to 2 of grids of 4 and more
// cells have no direction of their own; they fill like order 3 (rows from
// the top, each from the left), the reading order.
int FillDirection(WORD count, DWORD order, DWORD turned) {
    // The codes are those of the switch in PlaceInCell, where row 0 is the lowest. On a turned
    // sheet order 3 becomes code 1, columns climbing from the bottom with the left one first,
    // which is the reading order once the sheet is seen turned.
    if (count <= 1) return 4;
    if (count == 2) {
        // Codes 5 and 1 differ just in the row: both fill a one-row pair from the left, but in a
        // one-column pair 5 starts at the top and 1 at the bottom.
        const bool group = order == 1 || order == 3 || order == 4;
        if (turned == 0) return group ? 5 : 1;
        return group ? 1 : 5;
    }
    static const int kNotTurned[4] = {4, 5, 6, 7};
    static const int kTurned[4] = {1, 0, 5, 4};
    const DWORD slot = (order >= 3 && order <= 6) ? order - 3 : 0;
    return turned == 0 ? kNotTurned[slot] : kTurned[slot];
}

// What PlaceInCell passes on: the cell's rectangle in y-up sheet units and the factor by which the
// page was fitted. AlignInCell needs that factor again to know the size of the placed page.
struct CellPlacement {
    ImposeRect cell;
    float fit = 1.0f;
};

// The page extent over the cell extent, held to finite values: a page or
// cell without extent gives no factor.
bool CellFitFactor(const LayoutDescription& d, const ImposeRect& cell, float* factor) {
    // Zoom sets the size itself, so no fitting is added to it.
    if (d.zoomOn != 0) {
        *factor = 1.0f;
        return true;
    }
    float a = 0.0f;
    float b = 0.0f;
    // Both flags must be set for the page to be measured as the paper less its margins; otherwise
    // its printable rectangle counts.
    if (d.userMarginFlags[0] != 0 && d.userMarginFlags[1] != 0) {
        a = std::fabs(d.pageHeight - d.marginTop - d.marginBottom);
        b = std::fabs(d.pageWidth - d.marginLeft - d.marginRight);
    } else {
        a = std::fabs(d.page.y1 - d.page.y0);
        b = std::fabs(d.page.x1 - d.page.x0);
    }
    // `a` is compared with the cell's height and `b` with its width. Orientation exchanges the
    // page's sides and cellTurned the cell's, so with both set the pairing is straight again.
    if (d.orientation != 0) std::swap(a, b);
    float c1 = std::fabs(cell.y1 - cell.y0);
    float c2 = std::fabs(cell.x1 - cell.x0);
    if (d.cellTurned != 0) std::swap(c1, c2);
    // Written as a negated comparison so that a NaN extent fails along with zero.
    if (!(a > 0.0f) || !(b > 0.0f)) return false;
    // The smaller ratio makes the page fit both ways: a page 100 wide and 200 high in a cell 80 by
    // 100 gives 100/200 = 0.5 and 80/100 = 0.8, so 0.5 is used.
    const float f = SmallerFirstOnTie(c1 / a, c2 / b);
    if (!std::isfinite(f)) return false;
    *factor = f;
    return true;
}

// Builds the page's placement in three steps: turn it if page and layout orientation differ, scale
// it, then move it into cell `n`, counted from 1. Whichever matrix is chosen, the page's printable
// box ends with its upper left corner at the origin, reaching right and down. The final move
// relies on that.
bool PlaceInCell(const LayoutDescription& d, int n, float z, PageTransform* p,
                 CellPlacement* placed) {
    const ImposeRect& pg = d.page;
    if (d.layoutLandscape == 0 && d.orientation == 1)
        *p = Make(0, 1, -1, 0, pg.y1, -pg.x1);
    else if (d.layoutLandscape == 1 && d.orientation == 0)
        *p = Make(0, -1, 1, 0, -pg.y0, pg.x0);
    else
        *p = Make(1, 0, 0, 1, -pg.x0, -pg.y1);

    // Scales are in ten-thousandths, so 5000 halves. Multiplying a, c and tx scales the new x, and
    // b, d and ty the new y; the offsets must be scaled too, or the corner would leave the origin.
    if (d.fixedScale != 0) {
        const float sy = static_cast<float>(d.scaleY) / 10000.0f;
        const float sx = static_cast<float>(d.scaleX) / 10000.0f;
        const float first = d.orientation == 0 ? sy : sx;
        const float second = d.orientation == 0 ? sx : sy;
        p->a *= first;
        p->c *= first;
        p->tx *= first;
        p->b *= second;
        p->d *= second;
        p->ty *= second;
    } else {
        p->a *= z;
        p->b *= z;
        p->c *= z;
        p->d *= z;
        p->tx *= z;
        p->ty *= z;
    }

    const int code = FillDirection(d.nupCount, d.nupOrder, d.turned);
    const int nc = AtLeastOne(d.columns);
    const int nr = AtLeastOne(d.rows);
    // Numbers beyond the grid wrap round to its start. In a 2 by 2 grid with code 4, n = 2 gives m
    // = 1, i = 1 and j = 2 - 1 - 0 = 1, the upper right cell.
    const int m = (n - 1) % (nc * nr);
    int i = 0;
    int j = 0;
    switch (code) {
        case 0:
            i = m % nc;
            j = m / nc;
            break;
        case 1:
            i = m / nr;
            j = m % nr;
            break;
        case 2:
            i = nc - 1 - (m % nc);
            j = m / nc;
            break;
        case 3:
            i = nc - 1 - (m / nr);
            j = m % nr;
            break;
        case 4:
            i = m % nc;
            j = nr - 1 - (m / nc);
            break;
        case 5:
            i = m / nr;
            j = nr - 1 - (m % nr);
            break;
        case 6:
            i = nc - 1 - (m % nc);
            j = nr - 1 - (m / nc);
            break;
        default:
            i = nc - 1 - (m / nr);
            j = nr - 1 - (m % nr);
            break;
    }
    // Cells are equal shares of the sheet area as binding margin and image shift have left it.
    // Neighbours compute their common border by the same expression, so they meet without a gap.
    const float w = (d.sheet.x1 - d.sheet.x0) / static_cast<float>(nc);
    const float h = (d.sheet.y1 - d.sheet.y0) / static_cast<float>(nr);
    ImposeRect& cell = placed->cell;
    cell.x0 = static_cast<float>(i) * w + d.sheet.x0;
    cell.x1 = static_cast<float>(i + 1) * w + d.sheet.x0;
    cell.y0 = static_cast<float>(j) * h + d.sheet.y0;
    cell.y1 = static_cast<float>(j + 1) * h + d.sheet.y0;

    float f = 1.0f;
    // A fixed scale has already settled the size, so the fit stays 1 there.
    if (d.fixedScale == 0 && !CellFitFactor(d, cell, &f)) return false;
    placed->fit = f;
    // A turned sheet gets a quarter turn that takes the origin to the cell's lower left corner,
    // with the page reaching right and up from it. Otherwise the origin goes to the upper left
    // corner. AlignInCell starts from these corners.
    if (d.turned == 1)
        *p = Product(*p, Make(0, f, -f, 0, cell.x0, cell.y0));
    else
        *p = Product(*p, Make(f, 0, 0, f, cell.x0, cell.y1));
    return true;
}

// Returns the move from the corner PlaceInCell used to the corner, or centre, the alignment asks
// for. The tables give the direction and u and v the free space of the cell. Unturned, 0 is upper
// left, 1 upper right, 2 lower right, 3 lower left and 4 the centre.
PageTransform AlignInCell(const LayoutDescription& d, float z, int side, float fit) {
    DWORD a = d.alignment;
    // On backs the corners are mirrored, left with right or top with bottom depending on duplex
    // kind and sheet turn. The centre mirrors to itself, and leaving out 4 and above keeps the
    // index inside the four-entry tables.
    if (side % 2 == 0 && d.duplex != 0 && a < 4) {
        if ((d.duplex == 2 && d.turned == 0) || (d.duplex == 1 && d.turned == 1)) {
            static const DWORD kSwap[4] = {1, 0, 3, 2};
            a = kSwap[a];
        } else if ((d.duplex == 1 && d.turned == 0) || (d.duplex == 2 && d.turned == 1)) {
            static const DWORD kSwap[4] = {3, 2, 1, 0};
            a = kSwap[a];
        }
    }
    static const float kNotTurned[5][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}};
    static const float kTurned[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
    // Unknown alignments are placed like 0; this also bounds the table index.
    if (a > 4) a = 0;
    const float kx = d.turned == 0 ? kNotTurned[a][0] : kTurned[a][0];
    const float ky = d.turned == 0 ? kNotTurned[a][1] : kTurned[a][1];

    // The page's size has to go through the same scaling it had in PlaceInCell. With a cell 1000
    // wide and a scaled page of 600, u is 400 and the centre lies 200 along. A page larger than
    // its cell gives a negative u and still lines up at the chosen edge.
    float pw = d.page.x1 - d.page.x0;
    float ph = d.page.y1 - d.page.y0;
    if (d.orientation != 0) std::swap(pw, ph);
    if (d.fixedScale != 0) {
        pw *= static_cast<float>(d.scaleY) / 10000.0f;
        ph *= static_cast<float>(d.scaleX) / 10000.0f;
    } else {
        pw *= z;
        ph *= z;
        pw *= fit;
        ph *= fit;
    }
    if (d.cellTurned != 0) std::swap(pw, ph);
    float u = (d.sheet.x1 - d.sheet.x0) / static_cast<float>(AtLeastOne(d.columns)) - pw;
    float v = (d.sheet.y1 - d.sheet.y0) / static_cast<float>(AtLeastOne(d.rows)) - ph;
    if (a == 4) {
        u *= 0.5f;
        v *= 0.5f;
    }
    return Make(1, 0, 0, 1, kx * u, ky * v);
}

// The page layout with its logical paper replaced by the output paper, for
// the special placements.
PageLayout OutputPaperLayout(const PageLayout& layout) {
    // The printable offsets serve as margins on both opposite sides. Half turn, zoom, n-up and
    // binding margin are switched off, but grid, orientation, alignment, image shift and the
    // booklet flag come over from the page layout; callers must reset those they do not want.
    PageLayout l = layout;
    l.paper = layout.output;
    l.fullBleed = layout.outputFullBleed;
    l.paper.marginLeft = static_cast<SHORT>(layout.output.leftOffset);
    l.paper.marginRight = static_cast<SHORT>(layout.output.leftOffset);
    l.paper.marginTop = static_cast<SHORT>(layout.output.topOffset);
    l.paper.marginBottom = static_cast<SHORT>(layout.output.topOffset);
    l.halfTurnKind = 0;
    l.zoomOn = 0;
    l.zoomPercent = 100;
    l.nupCount = 1;
    l.nupOrder = 0;
    l.bindingEdge = 0;
    return l;
}

}  // namespace

// ---- Transforms ------------------------------------------------------------

void SetIdentityTransform(PageTransform* t) {
    if (t != nullptr) *t = PageTransform{};
}

// Returns -1 and leaves `out` alone when a pointer is null. `out` may be one of the operands.
int MultiplyPlacementTransforms(PageTransform* out, const PageTransform* first,
                                const PageTransform* second) {
    if (out == nullptr || first == nullptr || second == nullptr) return -1;
    *out = Product(*first, *second);
    return 0;
}

int MultiplyPlacementTransforms(PageTransform* first, const PageTransform* second) {
    return MultiplyPlacementTransforms(first, first, second);
}

// The move acts before the transform, so it passes through the linear part: under a scale of 2, dx
// = 10 adds 20 to tx.
int PreTranslateTransform(PageTransform* t, float dx, float dy) {
    if (t == nullptr) return -1;
    t->tx += t->a * dx + t->c * dy;
    t->ty += t->b * dx + t->d * dy;
    return 0;
}

// Negates the point's y before the rest applies, so tx and ty stay as they are.
int PreMirrorTransformY(PageTransform* t) {
    if (t == nullptr) return -1;
    t->c = -t->c;
    t->d = -t->d;
    return 0;
}

// Adds a half turn of the whole box after `in`: x becomes width - x and y becomes height - y.
// `out` and `in` may be the same transform, and `out` is unchanged on failure.
int TurnPlacementInBox(const PageLayout* layout, const ImpositionPageState* /*state*/,
                       PageTransform* out, const PageTransform* in, LONG width, LONG height) {
    if (layout == nullptr || out == nullptr || in == nullptr) return -1;
    float w = 0.0f;
    float h = 0.0f;
    ScaleToDeviceUnits(layout, &w, width, 1);
    ScaleToDeviceUnits(layout, &h, height, 2);
    const PageTransform turned = Product(*in, Make(-1, 0, 0, -1, w, h));
    if (!IsFiniteTransform(turned)) return -1;
    *out = turned;
    return 0;
}

bool IsFiniteTransform(const PageTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// ---- Units -----------------------------------------------------------------

int ScaleToDeviceUnits(const PageLayout* layout, float* out, LONG n, int axis) {
    // Axis 1 takes the X resolution, any other value the Y one. A resolution of 0 counts as
    // success but does not write `out`, so callers preset it.
    if (layout == nullptr || out == nullptr) return -1;
    const WORD resolution = axis == 1 ? layout->resolutionX : layout->resolutionY;
    if (resolution == 0) return 0;
    *out = Convert(n, resolution);
    return 0;
}

float ScaleToDeviceUnitsFloat(const PageLayout* layout, LONG n, int axis) {
    float v = 0.0f;
    if (layout == nullptr) return 0.0f;
    ScaleToDeviceUnits(layout, &v, n, axis);
    return v;
}

// The cast cuts towards zero: 100 at 600 is 236.2 and becomes 236.
LONG ScaleToDeviceUnitsInt(const PageLayout* layout, LONG n, int axis) {
    // A 16-bit length at a 16-bit resolution stays far inside 32 bits.
    return static_cast<LONG>(ScaleToDeviceUnitsFloat(layout, n, axis));
}

// ---- Page state ------------------------------------------------------------

ImpositionPageState GetImpositionPageState(const RenderPDEV* pdev) {
    // Copies the state that placement depends on, so that the computations work from plain values
    // and not from the device. Without a device the defaults are returned.
    ImpositionPageState s;
    if (pdev == nullptr) return s;
    s.logicalPagesEnded = pdev->jobRun.logicalPageCount;
    s.paperOffsetPlacing = pdev->page.paperOffsetPlacing;
    s.stampMode = pdev->escapes.stampMode;
    s.headerMode = pdev->escapes.headerMode;
    s.wholeSheet = pdev->page.wholeSheet;
    s.cellIndex = static_cast<WORD>(pdev->jobRun.cellIndex);
    s.side = static_cast<WORD>(pdev->jobRun.side);
    return s;
}

// ---- The placement of a logical page ---------------------------------------

DWORD AlignmentForSheetSide(DWORD n, DWORD turned, DWORD alignment) {
    // `n` counts finished sheet sides. Even ones keep their alignment and odd ones get the
    // mirrored corner, left with right or, on a turned sheet, 0 with 3 and 1 with 2. Anything
    // above 3 becomes the centre.
    if (n % 2 == 0) return alignment <= 4 ? alignment : 4;
    static const DWORD kNotTurned[4] = {1, 0, 3, 2};
    static const DWORD kTurned[4] = {3, 2, 1, 0};
    if (alignment > 3) return 4;
    return turned == 0 ? kNotTurned[alignment] : kTurned[alignment];
}

// Sizes the area of half a sheet in the page's own scale. The half is half the printable height
// wide and the printable width high.
int ComputeFitTransform(WORD resolution, const PaperHead* paper, LONG x, LONG y, LONG reduction1,
                        LONG reduction2, ImposeRect* area, float size[2]) {
    if (paper == nullptr || area == nullptr || size == nullptr || resolution == 0) return -1;
    const float pw = Convert(paper->printableWidth, resolution);
    const float ph = Convert(paper->printableHeight, resolution);
    // A paper without printable area has no half to fit into.
    if (!(pw > 0.0f) || !(ph > 0.0f)) return -1;
    // `k` is the scale at which a full page fits the half, and dividing the half by it gives the
    // area before reduction. For a printable 200 by 280 it is the smaller of 200/280 = 0.714 and
    // 140/200 = 0.7, and the area becomes 200 by 285.7.
    const float k = SmallerSecondOnTie(pw / ph, (ph * 0.5f) / pw);
    ImposeRect r;
    r.x0 = Convert(x, resolution);
    r.y0 = Convert(y, resolution);
    r.x1 = r.x0 + (ph * 0.5f) / k;
    r.y1 = r.y0 + pw / k;
    float width = Convert(paper->marginLeft, resolution) + (ph * 0.5f) / k +
                  Convert(paper->marginRight, resolution);
    const float height =
        Convert(paper->marginTop, resolution) + pw / k + Convert(paper->marginBottom, resolution);
    // Reductions are lengths on the sheet, so they too are divided by k, and scaling down by k
    // brings back the requested width. They narrow the area but not its height.
    for (LONG reduction : {reduction1, reduction2}) {
        if (reduction == 0) continue;
        const float q = Convert(reduction, resolution) / k;
        r.x1 -= q;
        width -= q;
    }
    *area = r;
    size[0] = width;
    size[1] = height;
    return 0;
}

// Fills a description in device units. It is assembled in a local and stored at the end, so a
// failure leaves `out` as it was.
int DescribePageLayout(const ImpositionPageState* state, LayoutDescription* out,
                       const PageLayout* layout) {
    if (state == nullptr || out == nullptr || layout == nullptr) return -1;
    const PageLayout& l = *layout;
    LayoutDescription d;
    const WORD x = l.resolutionX;
    const WORD y = l.resolutionY;
    // A resolution of 0 leaves the converted length as it was: 0 here.
    const auto conv = [](LONG n, WORD r) { return r == 0 ? 0.0f : Convert(n, r); };

    d.halfTurnKind = l.halfTurnKind;
    d.zoomOn = l.zoomOn;
    d.zoomPercent = l.zoomPercent;
    d.fixedScale = l.fixedScale;
    d.scaleX = l.scaleX;
    d.scaleY = l.scaleY;
    d.orientation = l.orientation;
    d.layoutLandscape = l.documentLandscape;
    d.duplex = l.duplexKind;
    d.nupOrder = l.nupOrder;
    d.nupCount = l.nupCount;
    d.cellTurned = l.cellsTurned;
    d.columns = l.gridColumns;
    d.rows = l.gridRows;
    d.turned = l.sheetLandscape;
    d.marginEdge = l.bindingEdge;
    // Creep inset and shrink stay off here; ComputeBookletHalfTransform is the one that sets them.
    d.creepInset = 0.0f;
    d.shrink = 0;
    d.userMarginFlags[0] = l.userMarginFlags[0];
    d.userMarginFlags[1] = l.userMarginFlags[1];
    d.shiftKind = l.imageShiftKind;

    const bool booklet = l.impositionNeeded != 0;
    // Finished pages divided by pages per side gives the number of finished sides: with 2-up and 3
    // pages ended, 3 / 2 = 1, an odd side with mirrored alignment.
    d.alignment = booklet ? AlignmentForSheetSide(state->logicalPagesEnded / AtLeastOne(l.nupCount),
                                                  l.sheetLandscape, l.alignment)
                          : l.alignment;

    // Margins belong to the unturned paper. On a landscape page its left and right run along the
    // device's Y, so they take that resolution.
    const WORD hx = l.orientation == 0 ? x : y;
    const WORD vy = l.orientation == 0 ? y : x;
    d.marginLeft = conv(l.paper.marginLeft, hx);
    d.marginRight = conv(l.paper.marginRight, hx);
    d.marginTop = conv(l.paper.marginTop, vy);
    d.marginBottom = conv(l.paper.marginBottom, vy);
    d.frontMargin = conv(l.frontBindingMargin, x);
    d.backMargin = conv(l.backBindingMargin, x);
    d.shiftX = conv(l.imageShiftX, x);
    d.shiftY = conv(l.imageShiftY, x);

    const PaperHead& p = l.paper;
    if (l.orientation == 0) {
        d.pageWidth = conv(p.width, x);
        d.pageHeight = conv(p.height, y);
        d.page.x0 = conv(p.leftOffset, x);
        d.page.y0 = conv(p.topOffset, y);
        d.page.x1 = conv(LONG{p.leftOffset} + p.printableWidth, x);
        d.page.y1 = conv(LONG{p.topOffset} + p.printableHeight, y);
    } else {
        // Landscape exchanges width with height and left offset with top offset, while the
        // resolutions stay with the device axes.
        d.pageWidth = conv(p.height, x);
        d.pageHeight = conv(p.width, y);
        d.page.x0 = conv(p.topOffset, x);
        d.page.y0 = conv(p.leftOffset, y);
        d.page.x1 = conv(LONG{p.topOffset} + p.printableHeight, x);
        d.page.y1 = conv(LONG{p.leftOffset} + p.printableWidth, y);
    }

    // In these booklet states the page takes its size from the output paper's half-sheet area
    // instead of the logical paper. The origin still comes from the logical paper, and landscape
    // exchanges the axes afterwards.
    if (booklet &&
        (state->headerMode != 0 || state->paperOffsetPlacing != 0 || state->wholeSheet != 0)) {
        float size[2] = {};
        if (ComputeFitTransform(x, &l.output, p.leftOffset, p.topOffset, 0, 0, &d.page, size) != 0)
            return -1;
        d.pageWidth = size[0];
        d.pageHeight = size[1];
        if (l.orientation == 1) {
            std::swap(d.pageWidth, d.pageHeight);
            std::swap(d.page.x0, d.page.y0);
            std::swap(d.page.x1, d.page.y1);
        }
    }

    const PaperHead& o = l.output;
    // Subtracting the output paper's zero point makes the sheet area relative to it.
    const LONG ox = LONG{o.leftOffset} - o.zero[0];
    const LONG oy = LONG{o.topOffset} - o.zero[1];
    if (booklet) {
        LONG g = 0;
        LONG h = 0;
        // The sheet gives up the centre margin, and the creep margin if creep is on, but not while
        // headers or offset drawing are placed.
        if ((l.centreMarginOn != 0 || l.creepOn != 0) && l.centreMarginWithCreep != 0 &&
            state->headerMode == 0 && state->paperOffsetPlacing == 0) {
            g = l.centreMargin;
            h = l.creepOn != 0 ? l.creepMargin : 0;
        }
        float size[2] = {};
        if (ComputeFitTransform(x, &o, ox, oy, g, h, &d.sheet, size) != 0) return -1;
        d.sheetWidth = size[0];
        d.sheetHeight = size[1];
    } else {
        d.sheetWidth = conv(o.width, x);
        d.sheetHeight = conv(o.height, y);
        d.sheet.x0 = conv(ox, x);
        d.sheet.y0 = conv(oy, y);
        d.sheet.x1 = conv(ox + o.printableWidth, x);
        d.sheet.y1 = conv(oy + o.printableHeight, y);
    }
    *out = d;
    return 0;
}

// Composes, in order, the margin move, the half turn, the cell placement and the alignment. `cell`
// and `side` count from 1. On failure neither `out` nor `cellRect` is written.
int ComputeImpositionGeometry(PageTransform* out, const LayoutDescription* description, int cell,
                              int side, float* cellRect) {
    if (out == nullptr || description == nullptr || cell < 1 || cell > kMaxCellIndex + 1) return -1;
    // The steps below move the sheet area, so they work on a copy and the caller's description
    // stays intact. A failed allocation is reported as -1 instead of thrown.
    std::unique_ptr<LayoutDescription> copy(new (std::nothrow) LayoutDescription(*description));
    if (copy == nullptr) return -1;
    LayoutDescription& d = *copy;
    if (d.zoomOn != 0 && (d.zoomPercent < 25 || d.zoomPercent > 400)) return -1;
    // A zero scale would collapse the page to a line or a point.
    if (d.fixedScale != 0 && (d.scaleX == 0 || d.scaleY == 0)) return -1;

    PageTransform t;
    // Moves the printable box to where the margins put it. With x0 = 50, y1 = 950 and a page
    // height of 1000, margins of 50 give no move, while margins of 80 give 30 in x and -30 in y.
    // Landscape reads the margins a quarter turn round.
    const float mX = d.orientation == 0 ? d.marginLeft : d.marginBottom;
    const float mY = d.orientation == 0 ? d.marginTop : d.marginLeft;
    t = Product(t, Make(1, 0, 0, 1, mX - d.page.x0, -((mY - d.pageHeight) + d.page.y1)));

    // Binding margin and image shift must come before PlaceInCell, which divides the sheet area
    // into cells.
    if (d.marginEdge != 0) ApplyBindingMargin(&d, side);

    if (d.shiftKind != 0) {
        bool k = d.layoutLandscape == 0;
        // For 2, 8 and 32 pages the choice of axes is reversed. In the other branch the shift is
        // itself turned a quarter: a shift of (10, 5) moves the area by -5 in x and 10 in y.
        if (d.nupCount == 2 || d.nupCount == 8 || d.nupCount == 32) k = !k;
        if (k) {
            d.sheet.x0 += d.shiftX;
            d.sheet.x1 += d.shiftX;
            d.sheet.y0 += d.shiftY;
            d.sheet.y1 += d.shiftY;
        } else {
            d.sheet.x0 -= d.shiftY;
            d.sheet.x1 -= d.shiftY;
            d.sheet.y0 += d.shiftX;
            d.sheet.y1 += d.shiftX;
        }
    }

    // Turns the page about the centre of its printable box. The box maps onto itself, so
    // PlaceInCell can go on using d.page unchanged.
    if (HalfTurnApplies(d.halfTurnKind, d.orientation))
        t = Product(t, Make(-1, 0, 0, -1, d.page.x1 + d.page.x0, d.page.y0 + d.page.y1));

    const float z = d.zoomOn != 0 ? static_cast<float>(d.zoomPercent) / 100.0f : 1.0f;
    PageTransform p;
    CellPlacement placed;
    if (!PlaceInCell(d, cell, z, &p, &placed)) return -1;
    t = Product(t, p);
    // Alignment comes last because it needs the fit factor that PlaceInCell found.
    t = Product(t, AlignInCell(d, z, side, placed.fit));
    if (!IsFiniteTransform(t)) return -1;

    *out = t;
    if (cellRect != nullptr) {
        // The rectangle is given with y down, so the cell's upper edge y1 becomes the smaller y
        // value.
        cellRect[0] = placed.cell.x0;
        cellRect[1] = d.sheetHeight - placed.cell.y1;
        cellRect[2] = placed.cell.x1;
        cellRect[3] = d.sheetHeight - placed.cell.y0;
    }
    return 0;
}

// Takes a zero-based cell index and side and passes them on counted from 1. The result has two
// possible frames, so callers must know which of the two conditions below holds.
int ComputeImposition(const ImpositionPageState* state, PageTransform* out,
                      const PageLayout* layout, WORD index, SHORT side) {
    if (state == nullptr || out == nullptr || layout == nullptr || index > kMaxCellIndex ||
        (side != 0 && side != 1))
        return -1;
    LayoutDescription d;
    if (DescribePageLayout(state, &d, layout) != 0) return -1;
    PageTransform t;
    if (ComputeImpositionGeometry(&t, &d, index + 1, side + 1) != 0) return -1;
    // Booklet pages and offset placements are returned in the y-up imposition frame; other pages
    // are framed to y down.
    if (layout->impositionNeeded != 0 || state->paperOffsetPlacing != 0) {
        *out = t;
        return 0;
    }
    return Frame(out, t, d.page.x0, d.page.y0, d.pageHeight, d.sheetHeight) ? 0 : -1;
}

// Gives the cell as left, top, right, bottom with y down, cut to whole units towards zero.
int ComputeCellRectangle(LONG out[4], const ImpositionPageState* state, const PageLayout* layout,
                         WORD index, SHORT side) {
    if (out == nullptr || state == nullptr || layout == nullptr || index > kMaxCellIndex ||
        (side != 0 && side != 1))
        return -1;
    LayoutDescription d;
    if (DescribePageLayout(state, &d, layout) != 0) return -1;
    PageTransform t;
    float rect[4] = {};
    if (ComputeImpositionGeometry(&t, &d, index + 1, side + 1, rect) != 0) return -1;
    for (int i = 0; i < 4; ++i) {
        // The limit is the largest float below 2^31; converting anything greater to LONG would be
        // undefined. All four values are tested before the first is stored, so `out` is never
        // partly filled.
        if (!std::isfinite(rect[i]) || std::fabs(rect[i]) > 2147483520.0f) return -1;
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<LONG>(rect[i]);
    return 0;
}

// ---- Special placements ----------------------------------------------------

int ComputeOffsetPlacement(RenderPDEV* pdev, PageTransform* out, LONG dx, LONG dy,
                           DWORD orientation) {
    // Places drawing on the whole output paper, shifted by dx and dy. The paper is treated as a
    // page with a single cell in the given orientation.
    if (pdev == nullptr || out == nullptr) return -1;
    const PageLayout& layout = pdev->pageLayout;
    if (layout.resolutionX == 0 || layout.resolutionY == 0) return -1;
    const ImpositionPageState state = GetImpositionPageState(pdev);
    const DWORD o = orientation != 0 ? 1 : 0;

    // The sheet-sized page itself; the offset is applied to it below.
    PageLayout l = OutputPaperLayout(layout);
    l.orientation = o;
    l.gridColumns = 1;
    l.gridRows = 1;
    l.cellsTurned = 0;
    l.documentLandscape = o;
    l.sheetLandscape = o;
    const bool stampOn = state.stampMode != 0 || state.headerMode != 0;
    // Clearing the booklet flag makes ComputeImposition return a framed transform for stamps and
    // headers.
    if (stampOn && state.paperOffsetPlacing == 0) l.impositionNeeded = 0;
    l.imageShiftKind = 0;

    PageTransform t;
    int result = ComputeImposition(&state, &t, &l, 0, static_cast<SHORT>(state.side));
    if (result != 0) return -1;

    const bool booklet = pdev->jobSettings.booklet != 0;
    const bool flagsClear =
        layout.impositionNeeded == 0 || (state.headerMode == 0 && state.paperOffsetPlacing == 0);
    // OutputPaperLayout has cleared the half turn kind, so the turn is made here, about the whole
    // output paper instead of the printable box.
    const bool turnOnce =
        (booklet && o == 0 && flagsClear) ||
        (layout.nupCount == 1 && HalfTurnApplies(layout.halfTurnKind, o) && !booklet);
    const LONG w = layout.output.width;
    const LONG h = layout.output.height;
    // A failure is -1, and or-ing keeps it whatever follows.
    if (turnOnce) result |= TurnPlacementInBox(&layout, &state, &t, &t, w, h);
    // When the turn above was made as well, the two cancel: w - (w - x) = x.
    if (booklet && pdev->jobSettings.bookletBindingKind == 2 && flagsClear)
        result |= TurnPlacementInBox(&layout, &state, &t, &t, w, h);
    // The offset moves what is drawn next within the page: it acts before
    // the placement, in the page's own frame (y down) when the placement is
    // framed, in the imposition frame (y up) when it is left for the stored
    // pages' replay to frame.  Shifting the page's printable offsets
    // instead moved the drawing against the offset and lost any offset
    // beyond the 16-bit offsets.
    const bool framed = l.impositionNeeded == 0 && state.paperOffsetPlacing == 0;
    result |= PreTranslateTransform(&t, static_cast<float>(dx),
                                    framed ? static_cast<float>(dy) : -static_cast<float>(dy));
    if (result == 0 && !IsFiniteTransform(t)) result = -1;
    if (result == 0) *out = t;
    return result;
}

// Places the output paper as the page in the job's current cell and side, keeping the layout's own
// grid and sheet orientation.
int ComputeOutputPaperPlacement(RenderPDEV* pdev, PageTransform* out, DWORD orientation) {
    if (pdev == nullptr || out == nullptr) return -1;
    const ImpositionPageState state = GetImpositionPageState(pdev);
    PageLayout l = OutputPaperLayout(pdev->pageLayout);
    l.orientation = orientation != 0 ? 1 : 0;
    // Tested before the cast to SHORT, which could otherwise change a large side number.
    if (state.side > 1 || state.cellIndex > kMaxCellIndex) return -1;
    return ComputeImposition(&state, out, &l, state.cellIndex, static_cast<SHORT>(state.side));
}

// Places one page over the whole sheet with no margins, shift or gutter, whatever the job's
// current cell.
int ComputeWholeSheetPlacement(RenderPDEV* pdev, PageTransform* out) {
    if (pdev == nullptr || out == nullptr) return -1;
    const ImpositionPageState state = GetImpositionPageState(pdev);
    PageLayout l = OutputPaperLayout(pdev->pageLayout);
    l.orientation = 0;
    l.gridColumns = 1;
    l.gridRows = 1;
    l.cellsTurned = 0;
    l.documentLandscape = 0;
    l.sheetLandscape = 0;
    l.paper.marginLeft = l.paper.marginRight = l.paper.marginTop = l.paper.marginBottom = 0;
    l.alignment = 0;
    l.imageShiftKind = 0;
    l.imageShiftX = 0;
    l.imageShiftY = 0;
    if (l.impositionNeeded != 0) {
        l.centreMarginOn = 0;
        l.centreMargin = 0;
        l.creepMargin = 0;
    }
    // In a grid of one cell, index 1 wraps to that cell: (2 - 1) % 1 = 0. Side 1 is the back.
    return ComputeImposition(&state, out, &l, 1, 1);
}

// ---- Booklet order ---------------------------------------------------------

int SplitBookletSections(DWORD pages, int backwards, DWORD perSection, BookletSection* sections,
                         DWORD capacity) {
    // Page numbers are 16-bit.
    if (pages > 0x10000) return -1;
    if (pages == 0 || perSection == 0) return 0;
    // Four pages go on a sheet. For 41 pages and 4 sheets per section there are 11 sheets in (3 +
    // 11) / 4 = 3 sections; base 3 and extra 2 make them 4, 4 and 3 sheets, with pages 0-15, 16-31
    // and 32-40.
    const DWORD sheets = (pages + 3) / 4;
    const DWORD n = (perSection - 1 + sheets) / perSection;
    if (sections == nullptr) return static_cast<int>(n);
    if (capacity < n) return -1;
    const DWORD base = sheets / n;
    const DWORD extra = sheets % n;
    DWORD next = 0;
    for (DWORD q = 0; q < n; ++q) {
        const DWORD count = q < extra ? base + 1 : base;
        BookletSection s;
        s.first = static_cast<WORD>(next);
        DWORD last = next + 4 * count - 1;
        // The last sheet may be partly empty; the range ends at the last real page.
        if (last > pages - 1) last = pages - 1;
        s.last = static_cast<WORD>(last);
        // Backwards reverses the order of the sections, not the page ranges inside them.
        sections[backwards != 0 ? n - 1 - q : q] = s;
        next = last + 1;
    }
    return static_cast<int>(n);
}

// A sheet has two sides: pages 0 to 7 need ((7 + 4) / 4) * 2 = 4. With a cover on the section that
// starts at page 0, one side of the outermost sheet is left out, so the same pages give (13 / 4) *
// 2 - 1 = 5. The empty range gives 0.
int CountBookletSides(WORD first, WORD last, int cover) {
    if (cover != 0 && first == 0) return ((int{last} + 6) / 4) * 2 - 1;
    if (last < first) return 0;
    return ((int{last} - first + 4) / 4) * 2;
}

// Finds the page for one half of a sheet side, or the blank mark. For pages 0 to 7 taken outside
// in, without cover and with a binding kind other than 1, side 0 holds 0 and 7 and side 1 holds 6
// and 1. Taken inside out, side 0 holds 3 and 4.
int BookletPageAt(WORD first, WORD last, int sideIndex, DWORD bindingKind, int slot, int outsideIn,
                  int cover) {
    const int h = CountBookletSides(first, last, cover);
    if (sideIndex < 0 || sideIndex >= h || (slot != 0 && slot != 1)) return kBookletBlankSlot;
    const bool coverFirst = cover != 0 && first == 0;
    // `k` is the side's number as if the cover's omitted side were counted. It decides whether the
    // side is a front or a back, so the sides past the gap must be moved on by one.
    int k = sideIndex;
    if (outsideIn == 0) {
        if (coverFirst && sideIndex == h - 1) k = sideIndex + 1;
    } else if (coverFirst && sideIndex != 0) {
        k = sideIndex + 1;
    }
    // `q` selects the slot that holds the page from the descending or the ascending run. It
    // changes with every side, with the slot and with binding kind 1, because front and back are
    // mirrored across the fold.
    const bool q = (((k % 2) == 1) != (bindingKind == 1)) != (slot == 1);
    int page = 0;
    if (outsideIn == 0)
        page = q ? first + h - sideIndex - 1 : first + h + sideIndex;
    else
        page = q ? first + 2 * h - sideIndex - 1 : first + sideIndex;
    // Numbers past the section's end are the padding up to whole sheets: with pages 0 to 5, side 0
    // pairs page 0 with 7, which is blank.
    if (page < 0 || static_cast<WORD>(page) > last || page > 0xFFFF) return kBookletBlankSlot;
    return page;
}

// Describes one half of the sheet as a sheet of its own, lets ComputeImpositionGeometry place the
// page there, then turns the result back. Sheet width and height are exchanged because the halves
// lie side by side on the turned sheet.
int ComputeBookletHalfTransform(PageTransform* out, const BookletHalfGeometry* geometry) {
    if (out == nullptr || geometry == nullptr) return -1;
    const BookletHalfGeometry& g = *geometry;
    LayoutDescription d;
    d.pageWidth = g.pageWidth;
    d.pageHeight = g.pageHeight;
    d.page = g.page;
    if (g.orientation == 1) {
        std::swap(d.pageWidth, d.pageHeight);
        d.page.x0 = g.page.y0;
        d.page.x1 = g.page.y1;
        d.page.y1 = g.page.x1;
        d.page.y0 = g.page.x0;
    }
    // The gutter and creep margin are divided by the fitting scale, as in ComputeFitTransform, so
    // that they reach the sheet at their given size.
    if (g.sectionCount > 1 && g.centreMarginFit != 0) {
        const float sw = g.sheet.x1 - g.sheet.x0;
        const float sh = g.sheet.y1 - g.sheet.y0;
        if (!(sw > 0.0f) || !(sh > 0.0f)) return -1;
        const float k = SmallerSecondOnTie(sw / sh, (sh * 0.5f) / sw);
        d.page.x1 -= g.gutter / k;
        d.pageWidth -= g.gutter / k;
        d.page.x1 -= g.creepMargin / k;
        d.pageWidth -= g.creepMargin / k;
    }
    d.sheetWidth = g.sheetHeight;
    d.sheetHeight = g.sheetWidth;
    // Half 0 is bound at its right edge and half 1 at its left, so both margins lie at the fold.
    if (g.half == 0) {
        d.sheet.x0 = g.sheet.y0;
        d.sheet.x1 = (g.sheet.y0 + g.sheet.y1) * 0.5f;
        d.marginEdge = 2;
    } else {
        d.sheet.x0 = (g.sheet.y1 + g.sheet.y0) * 0.5f;
        d.sheet.x1 = g.sheet.y1;
        d.marginEdge = 1;
    }
    d.sheet.y1 = g.sheet.x1;
    d.sheet.y0 = g.sheet.x0;
    d.zoomPercent = 100;
    d.zoomOn = 0;
    d.nupCount = 1;
    d.columns = 1;
    d.rows = 1;
    d.nupOrder = 0;
    d.cellTurned = 0;
    d.duplex = 0;
    d.orientation = g.orientation;
    d.layoutLandscape = g.landscape;
    d.turned = g.landscape != 0 ? 1 : 0;
    d.halfTurnKind = g.halfTurnKind;
    d.marginLeft = g.marginLeft;
    d.marginRight = g.marginRight;
    d.marginTop = g.marginTop;
    d.marginBottom = g.marginBottom;
    d.alignment = g.alignment;
    d.shiftKind = g.shiftKind;
    d.shiftX = g.shiftX;
    d.shiftY = g.shiftY;
    d.shrink = g.centreMarginFit;
    // Subtracted as signed numbers, so a position past the count gives a negative rest instead of
    // wrapping.
    const float remaining = static_cast<float>(static_cast<int>(g.sectionSheetCount) -
                                               static_cast<int>(g.sheetPosition));
    // The margin is measured from the paper's edge, so it includes the half sheet beyond the fold.
    // With 10 sheets, position 2 and creep size 5, creep adds 8 * 5 / 10 = 4 here and 2 * 5 / 10 =
    // 1 to the inset; the margin falls with the position as the inset grows.
    d.frontMargin = g.sheetHeight * 0.5f + g.gutter + (remaining * g.creepSize) / 10.0f;
    d.backMargin = d.frontMargin;
    d.creepInset = (static_cast<float>(g.sheetPosition) * g.creepSize) / 10.0f + g.creepMargin;
    if (g.sectionCount > 1) {
        d.halfTurnKind = 0;
        // Without creep, several sections take no image shift, and the binding margin moves the
        // half instead of narrowing it.
        if (g.creepSize == 0.0f) {
            d.shiftX = 0.0f;
            d.shiftY = 0.0f;
            d.shiftKind = 0;
            d.shrink = 0;
        }
    }
    PageTransform t;
    if (ComputeImpositionGeometry(&t, &d, 1, 1) != 0) return -1;
    // This half turn comes before the quarter turn, so its box is still the turned sheet,
    // sheetHeight wide and sheetWidth high.
    if (g.bindingKind2 != 0) t = Product(t, Make(-1, 0, 0, -1, g.sheetHeight, g.sheetWidth));
    t = Product(t, Make(0, 1, -1, 0, g.sheetWidth, 0));
    // After the quarter turn the sheet's height is d.sheetWidth, which is what Frame needs.
    // Several sections are returned unframed, with y up.
    if (g.sectionCount <= 1)
        return Frame(out, t, d.page.x0, d.page.y0, d.pageHeight, d.sheetWidth) ? 0 : -1;
    if (!IsFiniteTransform(t)) return -1;
    *out = t;
    return 0;
}

}  // namespace Zqpf
