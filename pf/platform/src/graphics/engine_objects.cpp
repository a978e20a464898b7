// The graphics engine's drawing records: clips and regions, paths,
// transforms, brushes and colour translations, with the services that
// drivers call on them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "engine_internal.h"

namespace pfeng {

namespace {

// Keeps the clip, path, transform, brush and colour translation records behind the DDI objects
// that drivers hold, and does the region, path and colour work on them. Records made by the New,
// Copy and EngCreate functions enter a set of live records for their type, and each service looks
// its pointer up there before touching engine fields. A pointer not in the set is refused or, for
// clips, brushes and translations, mostly served from its public fields alone. Regions go through
// one band sweep, and paths must be recounted after their points change, since flags and limits
// are read from the counts. One mutex guards the sets.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// One set per record type, so an address registered as a path is not accepted as a brush. Callers
// hold Lock() while they use the set, except for the reference itself.
template <typename T>
std::set<T*>& Live() {
    static std::set<T*> live;
    return live;
}

// The pointer is compared with the registered addresses and never read, so a stale or foreign one
// answers null. The cast relies on the public object being the first member of its record: both
// then share one address. The lock covers the lookup only, so the caller must see to it that no
// other thread deletes the record while it is in use.
template <typename T>
T* Find(void* p) {
    if (p == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    auto* rec = static_cast<T*>(p);
    return Live<T>().count(rec) != 0 ? rec : nullptr;
}

// Hands the same pointer back so that a record can be created and registered in one expression.
template <typename T>
T* Add(T* rec) {
    std::lock_guard<std::mutex> guard(Lock());
    Live<T>().insert(rec);
    return rec;
}

// True for just one caller per registration. The delete functions free the record on that answer,
// so a second delete of the same record does not free it twice.
template <typename T>
bool Remove(T* rec) {
    std::lock_guard<std::mutex> guard(Lock());
    return Live<T>().erase(rec) != 0;
}

// Realisation memory of brushes the engine did not make (a driver's own
// BRUSHOBJ): kept per record address until the address asks again.
std::map<BRUSHOBJ*, std::vector<BYTE>>& ForeignRbrush() {
    // Adding an entry to a std::map leaves the others where they are, so memory given out for one
    // brush stays put while another brush asks for its own.
    static std::map<BRUSHOBJ*, std::vector<BYTE>> memory;
    return memory;
}

}  // namespace

// ---- Regions -------------------------------------------------------------------------

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// Rectangles of one operand by top edge, with the ones covering the
// current band kept active as the sweep goes down.
struct Sweep {
    // Non-empty rectangles sorted by top edge; `next` is the first one that the sweep has not
    // reached yet.
    std::vector<RECTL> byTop;
    size_t next = 0;
    std::vector<RECTL> active;
    explicit Sweep(const Rects& rects) {
        // Empty or inverted rectangles are dropped here, and Combine skips the same ones when it
        // collects the edges.
        for (const RECTL& r : rects)
            if (r.left < r.right && r.top < r.bottom) byTop.push_back(r);
        std::sort(byTop.begin(), byTop.end(),
                  [](const RECTL& x, const RECTL& y) { return x.top < y.top; });
    }
    // Answers the merged horizontal spans of the operand in the band that starts at y0. Calls must
    // come with y0 rising, because `next` never moves back and expired rectangles are gone from
    // `active`. Combine cuts bands at every top and bottom edge, so a rectangle covers a band
    // wholly or not at all.
    Spans At(LONG y0) {
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [y0](const RECTL& r) { return r.bottom <= y0; }),
                     active.end());
        while (next < byTop.size() && byTop[next].top <= y0) {
            if (byTop[next].bottom > y0) active.push_back(byTop[next]);
            ++next;
        }
        Spans spans;
        for (const RECTL& r : active) spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        Spans merged;
        for (const auto& sp : spans) {
            // Spans that merely touch are joined as well as overlapping ones: (0,5) and (5,9)
            // become (0,9). The result is sorted with real gaps between its spans, which the walk
            // in Combine depends on.
            if (!merged.empty() && sp.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, sp.second);
            else
                merged.push_back(sp);
        }
        return merged;
    }
};

// Builds a region from two others band by band. For {0,0,10,10} and {5,5,15,15} the bands are 0-5,
// 5-10 and 10-15; an intersection finds spans (0,10) and (5,15) in the middle band alone and
// yields {5,5,10,10}. The operands may overlap within themselves, but the result does not. `op` is
// also asked about gaps, so it must answer false when both arguments are false.
template <typename Op>
Rects Combine(const Rects& a, const Rects& b, Op op) {
    std::vector<LONG> ys;
    for (const Rects* set : {&a, &b})
        for (const RECTL& r : *set)
            if (r.left < r.right && r.top < r.bottom) {
                ys.push_back(r.top);
                ys.push_back(r.bottom);
            }
    // Duplicate edges would make bands of no height.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Sweep sweepA(a), sweepB(b);
    Rects out;
    Spans previous;
    size_t previousStart = 0;
    LONG previousBottom = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG y0 = ys[i], y1 = ys[i + 1];
        const Spans sa = sweepA.At(y0);
        const Spans sb = sweepB.At(y0);
        // Walk both sorted span lists together.
        std::vector<LONG> xs;
        for (const Spans* sp : {&sa, &sb})
            for (const auto& p : *sp) {
                xs.push_back(p.first);
                xs.push_back(p.second);
            }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        Spans result;
        size_t ia = 0, ib = 0;
        // Between two neighbouring x edges membership cannot change, so testing the left edge
        // settles the whole piece. The indices ia and ib only move forward because both the edges
        // and the spans are sorted.
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            const LONG x = xs[j];
            while (ia < sa.size() && sa[ia].second <= x) ++ia;
            while (ib < sb.size() && sb[ib].second <= x) ++ib;
            const bool inA = ia < sa.size() && sa[ia].first <= x;
            const bool inB = ib < sb.size() && sb[ib].first <= x;
            if (!op(inA, inB)) continue;
            // Neighbouring pieces that both pass become one span, which keeps the output free of
            // cuts that stem from the operands' edges.
            if (!result.empty() && result.back().second == x)
                result.back().second = xs[j + 1];
            else
                result.emplace_back(x, xs[j + 1]);
        }
        // A band with the same spans as the one above it stretches those rectangles down instead
        // of adding new ones. `previousStart` marks where the previous band's rectangles begin in
        // `out`, and it stays put while they grow, so a third equal band stretches the same
        // rectangles again.
        if (!result.empty() && result == previous && previousBottom == y0) {
            for (size_t k = previousStart; k < out.size(); ++k) out[k].bottom = y1;
        } else {
            previousStart = out.size();
            for (const auto& r : result) out.push_back(RECTL{r.first, y0, r.second, y1});
        }
        previous = std::move(result);
        previousBottom = y1;
    }
    return out;
}

}  // namespace

Rects Intersect(const Rects& a, const Rects& b) {
    return Combine(a, b, [](bool x, bool y) { return x && y; });
}
Rects Unite(const Rects& a, const Rects& b) {
    return Combine(a, b, [](bool x, bool y) { return x || y; });
}
Rects Subtract(const Rects& a, const Rects& b) {
    // The one operation here for which the order of the operands matters: what is left is the part
    // of `a` outside `b`.
    return Combine(a, b, [](bool x, bool y) { return x && !y; });
}
Rects Xor(const Rects& a, const Rects& b) {
    return Combine(a, b, [](bool x, bool y) { return x != y; });
}
// The union with nothing sends the rectangles through the sweep, which removes empties and
// overlaps, joins what can be joined and sorts the rest. {0,0,5,10} and {5,0,10,10} come out as
// {0,0,10,10}.
Rects Normalise(Rects rects) { return Unite(rects, Rects{}); }

// Compares the lists and not the areas: the same area cut up differently counts as different. Both
// sides should come from the region operations, which cut equal areas in the same way.
bool SameRects(const Rects& a, const Rects& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const RECTL& x, const RECTL& y) {
               return x.left == y.left && x.top == y.top && x.right == y.right &&
                      x.bottom == y.bottom;
           });
}

RECTL Bounds(const Rects& rects) {
    // An empty region has an empty rectangle at the origin as its bounds, so a clip without
    // rectangles lets nothing through.
    if (rects.empty()) return RECTL{0, 0, 0, 0};
    RECTL b = rects.front();
    for (const RECTL& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// ---- Clips -------------------------------------------------------------------------------

ClipRec* ClipOf(CLIPOBJ* clip) { return Find<ClipRec>(clip); }

// Replaces everything the clip describes. With `trivial` set, `rects` and `exact` are ignored and
// `bounds` counts; otherwise `bounds` is ignored and worked out from the rectangles.
void SetClip(ClipRec& c, bool trivial, const RECTL& bounds, Rects rects,
             std::shared_ptr<PathRec> exact) {
    c.co.iMode = TC_RECTANGLES;
    // Dropping the cursor and the prepared order ends an enumeration in progress, which would
    // otherwise go on handing out rectangles of the old region.
    c.cursor = 0;
    c.order.clear();
    if (trivial) {
        c.rects = Rects{bounds};
        c.exact.reset();
        c.co.iDComplexity = DC_TRIVIAL;
        c.co.iFComplexity = FC_RECT;
        c.co.rclBounds = bounds;
        return;
    }
    c.rects = std::move(rects);
    // The path is of use only for a complex clip; a region of one rectangle or none is fully told
    // by its bounds.
    c.exact = c.rects.size() > 1 ? std::move(exact) : nullptr;
    c.co.rclBounds = Bounds(c.rects);
    // An empty region is also DC_RECT, with empty bounds. Two to four rectangles give FC_RECT4,
    // five or more FC_COMPLEX.
    if (c.rects.size() <= 1) {
        c.co.iDComplexity = DC_RECT;
        c.co.iFComplexity = FC_RECT;
    } else {
        c.co.iDComplexity = DC_COMPLEX;
        c.co.iFComplexity = c.rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
    }
    // The counter is shared by all clips, so a driver that caches by iUniq sees a new number each
    // time a non-trivial region is set, also on the same record.
    static std::atomic<ULONG> uniq{1};
    c.co.iUniq = uniq++;
}

Rects ClipRects(CLIPOBJ* clip, const RECTL& limit) {
    Rects lim{limit};
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return lim;
    // A clip the engine did not make has no rectangle list to read, so its bounds stand for it,
    // whatever its complexity says.
    if (ClipRec* rec = ClipOf(clip)) return Intersect(rec->rects, lim);
    return Intersect(Rects{clip->rclBounds}, lim);
}

// ---- Paths --------------------------------------------------------------------------------

void PathRec::Recount() {
    // Works out the counts and flags from the points; call it after any change to them.
    // PATHOBJ_bMoveTo and Append check their limit against pointCount, and PfPathFlatten trusts
    // PO_BEZIERS.
    size_t points = 0;
    ULONG curves = 0;
    bool beziers = false;
    bool integers = true;
    for (const Subpath& s : subpaths)
        for (size_t r = 0; r < s.runs.size(); ++r) {
            const Run& run = s.runs[r];
            points += run.points.size();
            // The first run of a subpath carries the start point, which draws nothing by itself. A
            // move, two lines and one Bezier are stored as runs of 3 and 3 points: 2 lines and 3 /
            // 3 = 1 curve make cCurves 3, while pointCount is 6.
            const size_t own =
                r == 0 && !run.points.empty() ? run.points.size() - 1 : run.points.size();
            curves += static_cast<ULONG>(run.bezier ? own / 3 : own);
            beziers = beziers || run.bezier;
            // Coordinates are 28.4 fixed point, so a whole pixel is a multiple of 16: 32 is pixel
            // 2, 40 is 2.5 and clears the flag.
            for (const POINTFIX& p : run.points)
                integers = integers && (p.x % 16 == 0) && (p.y % 16 == 0);
        }
    pointCount = points;
    po.cCurves = curves;
    // PO_ELLIPSE is kept because it cannot be told from the points; whoever changes the shape has
    // to clear it.
    po.fl = (po.fl & PO_ELLIPSE) | (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
}

PathRec* PathOf(PATHOBJ* path) { return Find<PathRec>(path); }

PathRec* NewPath() { return Add(new PathRec()); }

// The enumeration cursor is not taken over, so the copy enumerates from its first run even when
// the source is halfway through.
PathRec* CopyPath(const PathRec& path) {
    auto* copy = new PathRec();
    copy->po = path.po;
    copy->subpaths = path.subpaths;
    copy->pointCount = path.pointCount;
    return Add(copy);
}

namespace {

// Adds the curve's points after p0, which the caller already has in `out`. The points are taken by
// value for a reason: Flatten passes the last element of the very vector that grows here, and a
// reference to it would dangle once push_back moves the storage.
void FlattenBezier(POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3, std::vector<POINTFIX>& out) {
    // Enough steps for a deviation below a quarter pixel at this size.
    const double dx = std::fabs(static_cast<double>(p0.x) - 2.0 * p1.x + p2.x) +
                      std::fabs(static_cast<double>(p1.x) - 2.0 * p2.x + p3.x);
    const double dy = std::fabs(static_cast<double>(p0.y) - 2.0 * p1.y + p2.y) +
                      std::fabs(static_cast<double>(p1.y) - 2.0 * p2.y + p3.y);
    const double d = std::max(dx, dy) / 16.0;
    // The step count follows how far the control points stray from even spacing. Control points
    // 0,0 / 0,160 / 160,160 / 160,0 give dx = dy = 320, so d = 20 pixels and the root of 60 rounds
    // up to 8 steps. Evenly spaced points on a straight line give 0, which the clamp raises to 1.
    const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(d * 3.0))), 1, 256);
    for (int i = 1; i <= steps; ++i) {
        // The last step has t = 1 exactly, so the curve ends on p3 without rounding drift and the
        // next segment joins it.
        const double t = static_cast<double>(i) / steps, u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        out.push_back(
            POINTFIX{static_cast<FIX>(std::lround(a * p0.x + b * p1.x + c * p2.x + e * p3.x)),
                     static_cast<FIX>(std::lround(a * p0.y + b * p1.y + c * p2.y + e * p3.y))});
    }
}

}  // namespace

// Gives one polyline per subpath, an empty one included, so that indices match those of
// path.subpaths. `closedOut`, when given, needs room for a flag per subpath.
std::vector<std::vector<POINTFIX>> Flatten(const PathRec& path, bool* closedOut) {
    std::vector<std::vector<POINTFIX>> out;
    size_t index = 0;
    for (const Subpath& s : path.subpaths) {
        std::vector<POINTFIX> line;
        for (size_t r = 0; r < s.runs.size(); ++r) {
            const Run& run = s.runs[r];
            size_t start = 0;
            if (r == 0) {
                // Leaves the subpath's line empty; the flag and the line are still stored below,
                // which keeps the indices in step.
                if (run.points.empty()) break;
                line.push_back(run.points[0]);
                start = 1;
            }
            if (!run.bezier) {
                line.insert(line.end(), run.points.begin() + static_cast<std::ptrdiff_t>(start),
                            run.points.end());
                continue;
            }
            // Each curve starts at the last point produced so far, be it the start point, a line's
            // end or the previous curve's end. One or two points left over at the end of a run are
            // ignored.
            for (size_t i = start; i + 2 < run.points.size(); i += 3)
                FlattenBezier(line.back(), run.points[i], run.points[i + 1], run.points[i + 2],
                              line);
        }
        if (closedOut != nullptr) closedOut[index] = s.closed;
        ++index;
        out.push_back(std::move(line));
    }
    return out;
}

// ---- Transforms, brushes, translations -----------------------------------------------------

XformRec* XformOf(XFORMOBJ* transform) { return Find<XformRec>(transform); }
XformRec* NewXform(const XFORML& m) {
    auto* x = new XformRec();
    x->m = m;
    return Add(x);
}
// Null and pointers that are no longer registered are ignored. The record leaves the live set
// before it is freed, so lookups stop finding it first.
void DeleteXform(XformRec* x) {
    if (x != nullptr && Remove(x)) delete x;
}

BrushRec* BrushOf(BRUSHOBJ* brush) { return Find<BrushRec>(brush); }
BrushRec* NewBrush() { return Add(new BrushRec()); }
void DeleteBrush(BrushRec* b) {
    if (b != nullptr && Remove(b)) delete b;
}

XlateRec* XlateOf(XLATEOBJ* translation) { return Find<XlateRec>(translation); }
XlateRec* NewXlate() { return Add(new XlateRec()); }
void DeleteXlate(XlateRec* x) {
    if (x != nullptr && Remove(x)) delete x;
}

bool HatchBit(ULONG hatch, LONG x, LONG y) {
    // Masking repeats the 8 by 8 cell and works for negative positions too: -1 becomes 7, where a
    // remainder would give -1.
    x &= 7;
    y &= 7;
    switch (hatch) {
        case HS_HORIZONTAL:
            return y == 3;
        case HS_VERTICAL:
            return x == 3;
        case HS_FDIAGONAL:
            return x + y == 7;
        case HS_BDIAGONAL:
            return x == y;
        case HS_CROSS:
            return x == 3 || y == 3;
        case HS_DIAGCROSS:
            return x == y || x + y == 7;
        default:
            // An unknown hatch has no lines, so it shows the background throughout.
            return false;
    }
}

ULONG BrushPixel(BRUSHOBJ* brush, LONG x, LONG y, const POINTL* origin) {
    if (brush == nullptr) return 0;
    BrushRec* rec = BrushOf(brush);
    // An iSolidColor of 0xFFFFFFFF means that the brush has no single colour. A brush the engine
    // did not make has no pattern to consult, so its iSolidColor is the answer either way.
    if (rec == nullptr || brush->iSolidColor != 0xFFFFFFFF) return brush->iSolidColor;
    const LONG ox = origin != nullptr ? origin->x : 0;
    const LONG oy = origin != nullptr ? origin->y : 0;
    if (rec->hatch < HS_DDI_MAX)
        return DeviceColour(rec->devicePalette,
                            HatchBit(rec->hatch, x - ox, y - oy) ? rec->rgb : rec->background);
    if (rec->patWidth <= 0 || rec->patHeight <= 0) return 0;
    // The remainder takes the sign of the dividend, so positions left of or above the origin need
    // the correction below. With x 3, origin 10 and width 8, -7 % 8 is -7, and adding 8 gives
    // column 1.
    LONG px = (x - ox) % rec->patWidth;
    LONG py = (y - oy) % rec->patHeight;
    if (px < 0) px += rec->patWidth;
    if (py < 0) py += rec->patHeight;
    // Needs patPixels to hold patWidth * patHeight entries, row after row.
    const ULONG v = rec->patPixels[static_cast<size_t>(py) * rec->patWidth + px];
    // In a monochrome pattern a 0 is the foreground and a 1 the background, the reverse of a
    // hatch, where a set bit is a line.
    if (rec->patMono) return DeviceColour(rec->devicePalette, v ? rec->background : rec->rgb);
    // 0x00RRGGBB as stored; the device colour of a PAL_RGB device swaps.
    return DeviceColour(rec->devicePalette, RGB(static_cast<BYTE>(v >> 16),
                                                static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)));
}

}  // namespace pfeng

using namespace pfeng;

// ---- Clip services ------------------------------------------------------------------------------

CLIPOBJ* EngCreateClip() {
    auto* c = new ClipRec();
    // A new clip restricts nothing until SetClip gives it a region.
    SetClip(*c, true, RECTL{0, 0, PF_ENG_MAX_SIDE, PF_ENG_MAX_SIDE}, {}, nullptr);
    return &Add(c)->co;
}

void EngDeleteClip(CLIPOBJ* clip) {
    // Clips that the engine did not make are left alone.
    ClipRec* rec = ClipOf(clip);
    if (rec != nullptr && Remove(rec)) delete rec;
}

// Prepares the list that CLIPOBJ_bEnum hands out and answers its length. DDI_ERROR for more than
// `limit` rectangles (0 for no limit) reports only that the count is too high: the enumeration is
// ready all the same.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction, ULONG limit) {
    if (clip == nullptr || type != CT_RECTANGLES || direction > CD_ANY) {
        Invalid();
        return DDI_ERROR;
    }
    ClipRec* rec = ClipOf(clip);
    if (rec == nullptr) return 1;  // a driver's own record: its bounds
    Rects order;
    if (all || clip->iDComplexity == DC_TRIVIAL) {
        order = rec->rects;
    } else {
        // Without `all`, the rectangles are cut to rclBounds as it now stands in the public
        // object, and those wholly outside are left out.
        for (const RECTL& r : rec->rects) {
            RECTL c{std::max(r.left, clip->rclBounds.left), std::max(r.top, clip->rclBounds.top),
                    std::min(r.right, clip->rclBounds.right),
                    std::min(r.bottom, clip->rclBounds.bottom)};
            if (c.left < c.right && c.top < c.bottom) order.push_back(c);
        }
    }
    // Stored top to bottom, left to right; the other directions reorder.
    if (direction == CD_LEFTDOWN || direction == CD_LEFTUP || direction == CD_RIGHTUP) {
        std::stable_sort(order.begin(), order.end(), [direction](const RECTL& a, const RECTL& b) {
            const bool up = direction == CD_RIGHTUP || direction == CD_LEFTUP;
            const bool left = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
            // Rectangles of one band share their top, so comparing tops orders the bands and the
            // left edge decides within a band.
            if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
            return left ? a.left > b.left : a.left < b.left;
        });
    }
    rec->order = std::move(order);
    rec->cursor = 0;
    const ULONG count = static_cast<ULONG>(rec->order.size());
    return limit != 0 && count > limit ? DDI_ERROR : count;
}

// Fills the caller's buffer with the next rectangles. TRUE says that more remain; the call that
// answers FALSE may still deliver some, so the caller has to use `c` before it looks at the
// answer.
BOOL CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG bytes, ULONG* out) {
    if (clip == nullptr || out == nullptr || bytes < sizeof(ENUMRECTS)) return Invalid();
    auto* enumRects = reinterpret_cast<ENUMRECTS*>(out);
    // The size check above leaves room for at least one rectangle, so every call makes progress.
    // With 84 bytes, 80 remain behind the count, which is 5 rectangles of 16 bytes.
    const ULONG room = static_cast<ULONG>((bytes - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL));
    ClipRec* rec = ClipOf(clip);
    if (rec == nullptr) {
        enumRects->c = 1;
        enumRects->arcl[0] = clip->rclBounds;
        return FALSE;
    }
    // A caller that skipped CLIPOBJ_cEnumStart gets the rectangles within the bounds in stored
    // order.
    if (rec->order.empty() && rec->cursor == 0)
        CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    ULONG n = 0;
    while (n < room && rec->cursor < rec->order.size())
        enumRects->arcl[n++] = rec->order[rec->cursor++];
    enumRects->c = n;
    return rec->cursor < rec->order.size() ? TRUE : FALSE;
}

namespace {

void AddRectPath(PathRec& path, const RECTL& r) {
    Subpath s;
    Run run;
    // Pixel edges become 28.4 fixed point, so an edge at 10 is stored as 160. The fourth side is
    // not stored but comes from `closed`.
    run.points = {POINTFIX{r.left * 16, r.top * 16}, POINTFIX{r.right * 16, r.top * 16},
                  POINTFIX{r.right * 16, r.bottom * 16}, POINTFIX{r.left * 16, r.bottom * 16}};
    s.runs.push_back(std::move(run));
    s.closed = true;
    path.subpaths.push_back(std::move(s));
}

}  // namespace

// The path belongs to the caller, who frees it with EngDeletePath. A trivial clip has no outline
// and answers null without setting an error.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* clip) {
    if (clip == nullptr) {
        Invalid();
        return nullptr;
    }
    if (clip->iDComplexity == DC_TRIVIAL) return nullptr;
    ClipRec* rec = ClipOf(clip);
    PathRec* path = nullptr;
    if (rec != nullptr && clip->iDComplexity == DC_COMPLEX && rec->exact) {
        // A copy, because the caller may change or delete what it gets while the clip keeps its
        // own path.
        path = CopyPath(*rec->exact);
        // Has to be cleared by hand, since Recount carries this flag over.
        path->po.fl &= ~PO_ELLIPSE;
    } else {
        path = NewPath();
        if (rec != nullptr && clip->iDComplexity == DC_COMPLEX)
            for (const RECTL& r : rec->rects) AddRectPath(*path, r);
        else
            AddRectPath(*path, clip->rclBounds);
    }
    // AddRectPath changes only the subpaths; counts and flags are brought up to date once, after
    // the last rectangle.
    path->Recount();
    return &path->po;
}

// ---- Path services
// --------------------------------------------------------------------------------

PATHOBJ* EngCreatePath() { return &NewPath()->po; }

void EngDeletePath(PATHOBJ* path) {
    PathRec* rec = PathOf(path);
    if (rec != nullptr && Remove(rec)) delete rec;
}

void PATHOBJ_vEnumStart(PATHOBJ* path) {
    if (PathRec* rec = PathOf(path)) {
        rec->sub = 0;
        rec->run = 0;
    } else {
        Invalid();
    }
}

// Hands out one run per call. `pptfx` points into the path's own storage, so it holds only until
// the path is changed, flattened or deleted.
BOOL PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data) {
    PathRec* rec = PathOf(path);
    if (rec == nullptr || data == nullptr) {
        if (data != nullptr) *data = PATHDATA{0, 0, nullptr};
        return Invalid();
    }
    // Skip subpaths without points.
    while (rec->sub < rec->subpaths.size() &&
           (rec->subpaths[rec->sub].runs.empty() || rec->subpaths[rec->sub].runs[0].points.empty()))
        ++rec->sub, rec->run = 0;
    if (rec->sub >= rec->subpaths.size()) {
        *data = PATHDATA{0, 0, nullptr};
        return FALSE;
    }
    Subpath& s = rec->subpaths[rec->sub];
    Run& run = s.runs[rec->run];
    FLONG flags = run.bezier ? PD_BEZIERS : 0;
    // A subpath of lines followed by curves takes two calls: the first carries PD_BEGINSUBPATH,
    // the second PD_BEZIERS and PD_ENDSUBPATH. PD_CLOSEFIGURE appears on the last run only.
    if (rec->run == 0) flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
    const bool last = rec->run + 1 == s.runs.size();
    if (last) flags |= PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
    data->flags = flags;
    data->count = static_cast<ULONG>(run.points.size());
    data->pptfx = run.points.data();
    if (last) {
        ++rec->sub;
        rec->run = 0;
    } else {
        ++rec->run;
    }
    // Looks ahead past subpaths without points, so that FALSE comes together with the last data
    // and not one call later. The data of a FALSE answer is therefore still to be drawn.
    size_t next = rec->sub;
    while (next < rec->subpaths.size() &&
           (rec->subpaths[next].runs.empty() || rec->subpaths[next].runs[0].points.empty()))
        ++next;
    return next < rec->subpaths.size() ? TRUE : FALSE;
}

void PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds) {
    if (bounds == nullptr) {
        Invalid();
        return;
    }
    *bounds = RECTFX{0, 0, 0, 0};
    PathRec* rec = PathOf(path);
    if (rec == nullptr) {
        Invalid();
        return;
    }
    // Bezier control points count as well. A curve never leaves the hull of its control points, so
    // the box encloses it but can be larger than needed. A path without points keeps the zero box.
    bool first = true;
    for (const Subpath& s : rec->subpaths)
        for (const Run& r : s.runs)
            for (const POINTFIX& p : r.points) {
                if (first) {
                    *bounds = RECTFX{p.x, p.y, p.x, p.y};
                    first = false;
                }
                bounds->xLeft = std::min(bounds->xLeft, p.x);
                bounds->yTop = std::min(bounds->yTop, p.y);
                bounds->xRight = std::max(bounds->xRight, p.x);
                bounds->yBottom = std::max(bounds->yBottom, p.y);
            }
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* path, POINTFIX point) {
    PathRec* rec = PathOf(path);
    // The limit is tested with >= because this call adds one point.
    if (rec == nullptr || rec->pointCount >= PF_ENG_MAX_PATH_POINTS) return Invalid();
    // A move right after a move replaces it.
    if (!rec->subpaths.empty() && rec->subpaths.back().runs.size() == 1 &&
        rec->subpaths.back().runs[0].points.size() == 1 && !rec->subpaths.back().closed)
        rec->subpaths.pop_back();
    Subpath s;
    Run run;
    run.points.push_back(point);
    s.runs.push_back(std::move(run));
    rec->subpaths.push_back(std::move(s));
    rec->Recount();
    return TRUE;
}

namespace {

// Adds segments to the last subpath, which a move must have begun. Bezier points come in threes:
// two control points and an end point.
BOOL Append(PATHOBJ* path, POINTFIX* points, ULONG count, bool bezier) {
    PathRec* rec = PathOf(path);
    if (rec == nullptr || (points == nullptr && count > 0) || (bezier && count % 3 != 0) ||
        count > PF_ENG_MAX_PATH_POINTS || rec->pointCount + count > PF_ENG_MAX_PATH_POINTS)
        return Invalid();
    if (rec->subpaths.empty()) return Invalid();
    if (count == 0) return TRUE;
    if (rec->subpaths.back().closed) {
        // After a closed figure the next segment starts at its first point.
        const POINTFIX start = rec->subpaths.back().runs[0].points[0];
        // The start point was copied out first, since push_back can move the subpaths. The new
        // subpath is open, although the figure before it was closed.
        Subpath s;
        Run run;
        run.points.push_back(start);
        s.runs.push_back(std::move(run));
        rec->subpaths.push_back(std::move(s));
    }
    Subpath& s = rec->subpaths.back();
    Run* run = &s.runs.back();
    // A run that holds nothing but the start point has no segment type yet, so it takes the type
    // of the first segments. This keeps the start point in the same run as what follows it.
    const bool onlyStart = s.runs.size() == 1 && run->points.size() == 1;
    if (onlyStart) {
        run->bezier = bezier;
    } else if (run->bezier != bezier) {
        s.runs.emplace_back();
        run = &s.runs.back();
        run->bezier = bezier;
    }
    run->points.insert(run->points.end(), points, points + count);
    rec->Recount();
    return TRUE;
}

}  // namespace

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* path, POINTFIX* points, ULONG count) {
    return Append(path, points, count, false);
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* path, POINTFIX* points, ULONG count) {
    return Append(path, points, count, true);
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* path) {
    PathRec* rec = PathOf(path);
    if (rec == nullptr || rec->subpaths.empty()) return Invalid();
    // Closing adds no point, so no recount is needed. The next line or curve begins a new subpath
    // at this figure's first point, unless a move comes first.
    rec->subpaths.back().closed = true;
    return TRUE;
}

BOOL PfPathFlatten(PATHOBJ* path) {
    PathRec* rec = PathOf(path);
    if (rec == nullptr) return Invalid();
    // Nothing to do without curves; the flag is current because each change of the points ends in
    // Recount.
    if ((rec->po.fl & PO_BEZIERS) == 0) return TRUE;
    std::vector<bool> closed(rec->subpaths.size());
    // Flatten writes its flags through a bool pointer, which the packed std::vector<bool> cannot
    // supply.
    std::unique_ptr<bool[]> flags(new bool[rec->subpaths.size() + 1]);
    const auto lines = Flatten(*rec, flags.get());
    std::vector<Subpath> subpaths;
    for (size_t i = 0; i < lines.size(); ++i) {
        Subpath s;
        Run run;
        run.points = lines[i];
        s.runs.push_back(std::move(run));
        s.closed = flags[i];
        subpaths.push_back(std::move(s));
    }
    // The old points are freed here, so pointers from an earlier PATHOBJ_bEnum end with them.
    rec->subpaths = std::move(subpaths);
    rec->Recount();
    return TRUE;
}

// ---- Transform services
// -----------------------------------------------------------------------------

ULONG XFORMOBJ_iGetXform(XFORMOBJ* transform, XFORML* out) {
    XformRec* rec = XformOf(transform);
    if (rec == nullptr) {
        Invalid();
        return DDI_ERROR;
    }
    const XFORML& m = rec->m;
    if (out != nullptr) *out = m;
    // Tests run from the most general form down, and the first match wins. A scale of 2 with an
    // offset of 10 answers GX_SCALE, so that answer does not rule out an offset.
    if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
    if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
    if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
    return GX_IDENTITY;
}

// `in` and `out` may be the same array, because each point is read completely before its result is
// stored. Input is 28.4 fixed point for XF_INV_FXTOL, output is for XF_LTOFX; everything else is
// whole units.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* transform, ULONG mode, ULONG count, PVOID in, PVOID out) {
    XformRec* rec = XformOf(transform);
    if (rec == nullptr || mode > XF_INV_FXTOL || (count > 0 && (in == nullptr || out == nullptr)) ||
        count > PF_ENG_MAX_PATH_POINTS)
        return Invalid();
    const XFORML& m = rec->m;
    double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, e = m.eDx, f = m.eDy;
    const bool inverse = mode == XF_INV_LTOL || mode == XF_INV_FXTOL;
    if (inverse) {
        // A matrix without an inverse is refused before any output is written.
        const double det = a * d - b * c;
        if (det == 0) return Invalid();
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The inverse offset is the old one sent back through the inverse matrix. With scale 2 and
        // offset 10, ia is 0.5 and ie is -5, so 30 maps to 15 - 5 = 10, and forward 10 * 2 + 10 is
        // 30 again.
        const double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
        a = ia, b = ib, c = ic, d = id, e = ie, f = iff;
    }
    for (ULONG i = 0; i < count; ++i) {
        double x, y;
        if (mode == XF_INV_FXTOL) {
            x = static_cast<const POINTFIX*>(in)[i].x / 16.0;
            y = static_cast<const POINTFIX*>(in)[i].y / 16.0;
        } else {
            x = static_cast<const POINTL*>(in)[i].x;
            y = static_cast<const POINTL*>(in)[i].y;
        }
        // Points are row vectors, so x is built from eM11 and eM21, not from eM11 and eM12.
        const double X = x * a + y * c + e, Y = x * b + y * d + f;
        if (mode == XF_LTOFX)
            static_cast<POINTFIX*>(out)[i] = POINTFIX{static_cast<FIX>(std::lround(X * 16)),
                                                      static_cast<FIX>(std::lround(Y * 16))};
        else
            static_cast<POINTL*>(out)[i] =
                POINTL{static_cast<LONG>(std::lround(X)), static_cast<LONG>(std::lround(Y))};
    }
    return TRUE;
}

// ---- Brush services
// ------------------------------------------------------------------------------------

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG bytes) {
    if (brush == nullptr || bytes == 0 || bytes > PF_ENG_MAX_BITS) {
        Invalid();
        return nullptr;
    }
    std::vector<BYTE>* memory = nullptr;
    if (BrushRec* rec = BrushOf(brush)) {
        memory = &rec->rbrush;
    } else {
        std::lock_guard<std::mutex> guard(Lock());
        memory = &ForeignRbrush()[brush];
    }
    // The memory starts zeroed. A second request for the same brush reuses the vector and may move
    // it, so the pointer from the first request must not be used any more.
    memory->assign(bytes, 0);
    // The pointer is not set on the brush: the driver hangs it there itself.
    return memory->data();
}

// Answers the driver's realisation, having the driver make it on first need through
// DrvRealizeBrush. Null means that there is none, and the driver function of the target surface is
// not asked again while realiseTried is set.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
    if (brush == nullptr) {
        Invalid();
        return nullptr;
    }
    if (brush->pvRbrush != nullptr) return brush->pvRbrush;
    BrushRec* rec = BrushOf(brush);
    if (rec == nullptr || rec->realiseTried || rec->target == nullptr) return nullptr;
    // Set before the driver is called: a driver that asks for the realisation while making it gets
    // null instead of recursing, and a failure is not repeated for every drawing call.
    rec->realiseTried = true;
    auto realize =
        reinterpret_cast<PFN_DrvRealizeBrush>(HookOf(rec->target, INDEX_DrvRealizeBrush, 0));
    if (realize == nullptr) return nullptr;
    // The pattern as the engine hands it over: a one-bit surface with a
    // two-entry translation for hatches and monochrome patterns, a 24-bit
    // surface otherwise.
    const bool hatch = rec->hatch < HS_DDI_MAX;
    const LONG w = hatch ? 8 : rec->patWidth, h = hatch ? 8 : rec->patHeight;
    if (w <= 0 || h <= 0) return nullptr;
    const bool mono = hatch || rec->patMono;
    HBITMAP bitmap =
        EngCreateBitmap(SIZEL{w, h}, 0, mono ? BMF_1BPP : BMF_24BPP, BMF_TOPDOWN, nullptr);
    if (bitmap == nullptr) return nullptr;
    SURFOBJ* pattern = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            // Hatches are drawn from the cell's own corner, without a brush origin.
            ULONG v = hatch ? (HatchBit(rec->hatch, x, y) ? 1 : 0)
                            : rec->patPixels[static_cast<size_t>(y) * w + x];
            WritePixel(pattern, x, y, v);
        }
    // The translation and the pattern surface live only for the driver's call, so the driver has
    // to copy what it wants to keep.
    XlateRec* xlate = NewXlate();
    xlate->xo.iUniq = 1;
    if (mono) {
        // Hatches: 0 the background, 1 the lines; monochrome patterns: 0 the
        // foreground colour, 1 the background.
        const ULONG fg = DeviceColour(rec->devicePalette, rec->rgb);
        const ULONG bg = DeviceColour(rec->devicePalette, rec->background);
        // The order of the entries follows the meaning of the bits, so a set hatch bit and a clear
        // monochrome bit both end in the brush's own colour.
        xlate->table = hatch ? std::vector<ULONG>{bg, fg} : std::vector<ULONG>{fg, bg};
        xlate->xo.flXlate = XO_TABLE;
        xlate->xo.iSrcType = PAL_INDEXED;
    } else {
        xlate->xo.flXlate = XO_TRIVIAL;
        xlate->xo.iSrcType = PAL_BGR;
    }
    xlate->xo.iDstType = static_cast<USHORT>(PfEngPaletteMode(rec->devicePalette));
    xlate->xo.cEntries = static_cast<ULONG>(xlate->table.size());
    xlate->xo.pulXlate = xlate->table.empty() ? nullptr : xlate->table.data();
    const BOOL ok =
        realize(brush, rec->target, pattern, nullptr, &xlate->xo, hatch ? rec->hatch : 0xFFFFFFFF);
    // The lock is given back before the surface behind it is deleted.
    EngUnlockSurface(pattern);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    DeleteXlate(xlate);
    if (!ok) return nullptr;
    // A driver that allocated its memory but did not hang it on the brush gets that done here, so
    // the next call returns at the top.
    if (brush->pvRbrush == nullptr && !rec->rbrush.empty()) brush->pvRbrush = rec->rbrush.data();
    return brush->pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush) {
    if (brush == nullptr) {
        Invalid();
        return 0xFFFFFFFF;
    }
    BrushRec* rec = BrushOf(brush);
    if (rec == nullptr) return brush->iSolidColor;
    // A solid brush answers the application's COLORREF, not the device colour in iSolidColor;
    // hatches and patterns have no one colour and answer 0xFFFFFFFF.
    return rec->pattern || rec->hatch < HS_DDI_MAX ? 0xFFFFFFFF : (rec->rgb & 0x00FFFFFF);
}

// ---- Translation services
// --------------------------------------------------------------------------------

ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG colour) {
    if (translation == nullptr || (translation->flXlate & XO_TRIVIAL) != 0) return colour;
    if ((translation->flXlate & XO_TABLE) != 0) {
        // An index beyond the table gives 0 instead of a read past its end.
        if (translation->pulXlate == nullptr || colour >= translation->cEntries) return 0;
        return translation->pulXlate[colour];
    }
    const ULONG src = translation->iSrcType, dst = translation->iDstType;
    const bool srcRgb = (src & PAL_RGB) != 0, dstRgb = (dst & PAL_RGB) != 0;
    // Only the PAL_RGB bit counts: when just one side has it, red and blue change places, so
    // 0x00112233 becomes 0x00332211. Otherwise the colour passes with its top byte cleared.
    if (srcRgb != dstRgb)
        return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return colour & 0x00FFFFFF;
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* translation) {
    if (translation == nullptr) {
        Invalid();
        return nullptr;
    }
    // A translation without a table is no error, so null comes without setting one.
    return (translation->flXlate & XO_TABLE) != 0 ? translation->pulXlate : nullptr;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* translation, ULONG which, ULONG count, ULONG* out) {
    if (translation == nullptr || which < XO_SRCPALETTE || which > XO_DESTBITFIELDS) {
        Invalid();
        return 0;
    }
    XlateRec* rec = XlateOf(translation);
    const std::vector<ULONG>* palette = nullptr;
    if (rec != nullptr && which == XO_SRCPALETTE) palette = &rec->source;
    if (palette == nullptr) return 0;
    // Without a buffer the answer is the number of entries, so a caller can ask for the size
    // first. With one, at most `count` entries are copied: 4 of a 16-entry palette when `count` is
    // 4.
    if (out == nullptr) return static_cast<ULONG>(palette->size());
    const ULONG n = std::min<ULONG>(count, static_cast<ULONG>(palette->size()));
    std::copy(palette->begin(), palette->begin() + n, out);
    return n;
}
