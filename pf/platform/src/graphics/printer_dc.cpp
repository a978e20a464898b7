// Printer device contexts with a graphics driver: the engine's side of the
// driver's life (enable, PDEV, surface, reset, disable), of documents and
// pages (the spooler job and the driver's document and page calls), and the
// translation of the application's drawing into the driver's hooks with
// the engine's records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "docevent_doors.h"
#include "engine_internal.h"
#include "gdi_internal.h"
#include "platform/spooler.h"
#include "platform/winddi_font.h"

using namespace pfeng;

namespace {

// Everything the engine holds for one printer context. AttachDriver fills it in stages and enters
// it in Contexts at the end; Shutdown takes apart whatever stages were reached, which is why the
// handles start as null.
struct PrinterDc {
    PfPrinterDriver driver;
    // The record's own copy of the driver's function table. `table.pdrvfn` points into this
    // vector, so it must not be resized or reassigned without setting `table` again.
    std::vector<DRVFN> functions;
    DRVENABLEDATA table{};
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* surface = nullptr;
    HANDLE printer = nullptr;
    std::u16string name;
    // The DEVMODE as raw bytes, public part and driver's private part together. Empty means there
    // is none, and DevmodeOf then hands the driver null.
    std::vector<BYTE> devmode;
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    HSURF patterns[HS_DDI_MAX]{};
    bool docOpen = false;
    // Set at the start of PfPrinterDcStartDoc and cleared when it succeeds. While it is set and no
    // document is open, page and drawing calls report ERROR_INVALID_HANDLE instead of
    // ERROR_INVALID_PARAMETER.
    bool docFailed = false;
    bool pageOpen = false;
    bool spooling = false;  // a spooler job is open
    DWORD jobId = 0;
    // When set before a document starts, PfPrinterDcStartDoc opens no spooler job and `spooling`
    // stays false.
    PfPrinterOutputSink sink;
    // The driver's device fonts, asked for on first use (and again after a
    // reset of the PDEV).
    std::mutex fontLock;
    // Kept apart from the list because an empty list is a valid answer: a driver without fonts is
    // not asked again on the next text call.
    bool fontsQueried = false;
    std::vector<PfDeviceFontFace> deviceFonts;
};

// Guards the context map and the driver provider, not the fields of a PrinterDc. It is held for
// lookups and changes of these two and released before driver code is called.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::map<HDC, std::shared_ptr<PrinterDc>>& Contexts() {
    static std::map<HDC, std::shared_ptr<PrinterDc>> contexts;
    return contexts;
}

PfPrinterDriverProvider& Provider() {
    static PfPrinterDriverProvider provider;
    return provider;
}

// Copies the shared pointer under the lock, so the record's memory outlasts the call even if the
// context is removed from the map meanwhile. Null means the context has no driver.
std::shared_ptr<PrinterDc> Get(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Contexts().find(dc);
    return it == Contexts().end() ? nullptr : it->second;
}

// Looks the function up in the driver's table and gives it its type. The callers test for null
// before they call, since a driver need not supply every function.
template <typename F>
F Fn(const PrinterDc& p, ULONG index) {
    return reinterpret_cast<F>(PfFindDrvFn(p.table, index));
}

// The hook when the surface hooks it (or needs no hook bit).
template <typename F>
F Hook(const PrinterDc& p, ULONG index, FLONG bit) {
    // A driver may export a function and still not hook it for this surface. The result is then
    // null and the caller turns to its next choice, usually the engine's own Eng function.
    if (bit != 0 && (PfEngSurfaceHooks(p.hsurf) & bit) == 0) return nullptr;
    return Fn<F>(p, index);
}

DEVMODEW* DevmodeOf(PrinterDc& p) {
    return p.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(p.devmode.data());
}

bool CopyDevmode(const DEVMODEW* in, std::vector<BYTE>& out) {
    // No DEVMODE is a success that leaves `out` as it was. Callers tell this case by the vector
    // staying empty and then use the printer's DEVMODE or the one in force.
    if (in == nullptr) return true;
    const size_t size = static_cast<size_t>(in->dmSize) + in->dmDriverExtra;
    // The structure must at least reach through dmDriverExtra, because the size is computed from
    // that field, and the public and private parts together may take 65536 bytes at most.
    if (in->dmSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || size > 0x10000)
        return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(in);
    out.assign(bytes, bytes + size);
    // Room for the whole public part even when the caller's is shorter.
    if (out.size() < sizeof(DEVMODEW)) out.resize(sizeof(DEVMODEW) + in->dmDriverExtra, 0);
    return true;
}

// The printer's own DEVMODE, when the caller gave none.
void PrinterDevmode(HANDLE printer, std::vector<BYTE>& out) {
    // The first GetPrinterW call has no buffer and serves to learn the size; the second fetches
    // the data. On failure `out` stays untouched, so the driver is later started with a null
    // DEVMODE.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0 || needed > 0x100000) return;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // pDevMode points into `buffer`, which goes away on return, so the DEVMODE has to be copied
    // out here.
    if (info->pDevMode != nullptr) CopyDevmode(info->pDevMode, out);
}

// Starts the driver's PDEV and surface for the context's DEVMODE.
bool EnablePdev(PrinterDc& p, DHPDEV* pdev, HSURF* surface) {
    // The new PDEV goes to the caller's variable and not to `p.dhpdev`, so a reset can hold the
    // old and the new PDEV at the same time. `gdiInfo` and `devInfo`, however, are overwritten,
    // and a caller that may have to go back must save them first.
    auto enablePdev = Fn<PFN_DrvEnablePDEV>(p, INDEX_DrvEnablePDEV);
    auto completePdev = Fn<PFN_DrvCompletePDEV>(p, INDEX_DrvCompletePDEV);
    if (enablePdev == nullptr) return false;
    // Cleared because a reset runs this again on a used record; values the driver leaves out would
    // otherwise remain from the previous PDEV.
    p.gdiInfo = GDIINFO{};
    p.devInfo = DEVINFO{};
    std::fill(std::begin(p.patterns), std::end(p.patterns), nullptr);
    *pdev = enablePdev(DevmodeOf(p), p.name.data(), HS_DDI_MAX, p.patterns, sizeof(GDIINFO),
                       reinterpret_cast<ULONG*>(&p.gdiInfo), sizeof(DEVINFO), &p.devInfo, p.hdev,
                       p.name.data(), p.printer);
    if (*pdev == nullptr) return false;
    // The driver learns the engine's device handle for the PDEV here, after the PDEV exists and
    // before its surface is enabled.
    if (completePdev != nullptr) completePdev(*pdev, p.hdev);
    *surface = nullptr;
    return true;
}

bool EnableSurface(PrinterDc& p) {
    // Needs `dhpdev` and `devInfo` of the PDEV already in the record. It asks the driver for its
    // surface, locks it and enters it in the device record.
    auto enableSurface = Fn<PFN_DrvEnableSurface>(p, INDEX_DrvEnableSurface);
    Device* device = DeviceOf(p.hdev);
    if (enableSurface == nullptr || device == nullptr) return false;
    // The device record gets the PDEV and the palette before the driver is called, since a driver
    // calls back into the engine while it creates its surface.
    device->dhpdev = p.dhpdev;
    device->palette = p.devInfo.hpalDefault;
    p.hsurf = enableSurface(p.dhpdev);
    if (p.hsurf == nullptr) return false;
    // This lock is held for as long as the surface lives; DisableSurfaceAndPdev gives it back. The
    // drawing calls use `p.surface` without locking it again.
    p.surface = EngLockSurface(p.hsurf);
    if (p.surface == nullptr) return false;
    // A surface the driver did not associate still belongs to this device.
    if (p.surface->hdev == nullptr) EngAssociateSurface(p.hsurf, p.hdev, 0);
    device->surface = p.hsurf;
    return true;
}

void DisableSurfaceAndPdev(PrinterDc& p) {
    // The order is the reverse of starting: the engine's lock goes first, then the driver's
    // surface, then the PDEV that the surface depends on. A context that failed halfway passes
    // through as well, because null members are skipped.
    if (p.surface != nullptr) EngUnlockSurface(p.surface);
    p.surface = nullptr;
    if (p.dhpdev != nullptr) {
        if (auto disableSurface = Fn<PFN_DrvDisableSurface>(p, INDEX_DrvDisableSurface))
            disableSurface(p.dhpdev);
        if (auto disablePdev = Fn<PFN_DrvDisablePDEV>(p, INDEX_DrvDisablePDEV))
            disablePdev(p.dhpdev);
    }
    p.dhpdev = nullptr;
    p.hsurf = nullptr;
}

// `driverEnabled` is false when the driver's enable call has not succeeded; DrvDisableDriver is
// then left out, but the driver is still released.
void Shutdown(PrinterDc& p, bool driverEnabled) {
    DisableSurfaceAndPdev(p);
    if (driverEnabled)
        if (auto disableDriver = Fn<PFN_DrvDisableDriver>(p, INDEX_DrvDisableDriver))
            disableDriver();
    // The printer handle was handed to the driver with its PDEV, so it is closed after the PDEV
    // and the driver are disabled.
    if (p.printer != nullptr) ClosePrinter(p.printer);
    p.printer = nullptr;
    if (p.hdev != nullptr) DeleteDevice(p.hdev);
    p.hdev = nullptr;
    // Released last, because the calls above still run code of the driver. Clearing the pointer
    // keeps a second Shutdown from releasing it twice.
    if (p.driver.release != nullptr) p.driver.release(p.driver.context);
    p.driver.release = nullptr;
}

// ---- Device fonts ------------------------------------------------------------------------

PfDeviceFontHooks FontHooksOf(const PrinterDc& p) {
    PfDeviceFontHooks hooks;
    hooks.queryFont = Fn<PFN_DrvQueryFont>(p, INDEX_DrvQueryFont);
    hooks.queryFontTree = Fn<PFN_DrvQueryFontTree>(p, INDEX_DrvQueryFontTree);
    hooks.queryFontData = Fn<PFN_DrvQueryFontData>(p, INDEX_DrvQueryFontData);
    hooks.queryAdvanceWidths = Fn<PFN_DrvQueryAdvanceWidths>(p, INDEX_DrvQueryAdvanceWidths);
    return hooks;
}

const std::vector<PfDeviceFontFace>& DeviceFontsOf(PrinterDc& p) {
    // The lock covers the query and the list, but the returned reference is used after it is
    // dropped. The reference and pointers to its faces hold until ForgetDeviceFonts clears the
    // list.
    std::lock_guard<std::mutex> guard(p.fontLock);
    if (!p.fontsQueried && p.dhpdev != nullptr) {
        p.fontsQueried = true;
        p.deviceFonts = PfQueryDeviceFonts(FontHooksOf(p), p.dhpdev, p.devInfo.cFonts);
    }
    return p.deviceFonts;
}

void ForgetDeviceFonts(PrinterDc& p) {
    // After a reset the faces belong to a PDEV that is gone. Clearing the flag with the list makes
    // the next use ask the new PDEV.
    std::lock_guard<std::mutex> guard(p.fontLock);
    p.fontsQueried = false;
    p.deviceFonts.clear();
}

bool SameFaceName(const std::u16string& a, const std::u16string& b) {
    // Folds the letters A to Z alone, so "ARIAL" equals "Arial", while accented letters must match
    // exactly.
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The device face a LOGFONT names (by face or family name); null when it
// names none, and the engine's TrueType fonts serve it.
const PfDeviceFontFace* DeviceFaceOf(PrinterDc& p, const LOGFONTW& lf) {
    std::u16string asked;
    // The face name can fill its array without a terminating zero, so the length of the array
    // bounds the loop too.
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) asked += lf.lfFaceName[i];
    if (asked.empty()) return nullptr;
    const std::vector<PfDeviceFontFace>& faces = DeviceFontsOf(p);
    // The face names of the whole list are tried before any family name. A face asked for by its
    // exact name therefore wins over an earlier one that merely belongs to a family of that name.
    for (const PfDeviceFontFace& face : faces)
        if (SameFaceName(face.faceName, asked)) return &face;
    for (const PfDeviceFontFace& face : faces)
        if (SameFaceName(face.familyName, asked)) return &face;
    return nullptr;
}

// ---- Drawing ---------------------------------------------------------------------------

BOOL NotInPage(const PrinterDc& p) {
    SetLastError(p.docFailed ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The engine records of one drawing call, freed with it.
struct CallObjects {
    // A record is listed here as soon as it is made, so the many early returns of the drawing
    // calls free it without code of their own. The pointers given to the driver are therefore good
    // for the one call.
    std::vector<ClipRec*> clips;
    std::vector<PathRec*> paths;
    std::vector<XformRec*> xforms;
    std::vector<BrushRec*> brushes;
    std::vector<XlateRec*> xlates;
    ~CallObjects() {
        for (ClipRec* c : clips) EngDeleteClip(&c->co);
        for (PathRec* p : paths) EngDeletePath(&p->po);
        for (XformRec* x : xforms) DeleteXform(x);
        for (BrushRec* b : brushes) DeleteBrush(b);
        for (XlateRec* x : xlates) DeleteXlate(x);
    }
};

RECTL SurfaceRect(const PrinterDc& p) {
    return RECTL{0, 0, p.surface->sizlBitmap.cx, p.surface->sizlBitmap.cy};
}

bool Contains(const RECTL& outer, const RECTL& inner) {
    // Right and bottom are exclusive in both rectangles, so equal edges still count as contained.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The clip of one drawing call: the context's clip and the surface, reduced
// to what matters for the drawing's bounds, as the engine hands it over.
// Null with `empty` set when nothing of the drawing is visible.
CLIPOBJ* MakeClip(const PrinterDc& p, const PfDrawSnapshot& state, const RECTL& bounds,
                  CallObjects& objects, bool& empty) {
    empty = false;
    const RECTL surface = SurfaceRect(p);
    // A context without a clip sees the whole surface. One with an empty clip list sees nothing,
    // and the test below then reports `empty`.
    Rects visible = state.clipped
                        ? Intersect(Rects(state.clip.begin(), state.clip.end()), Rects{surface})
                        : Rects{surface};
    // The comparisons are strict because right and bottom are exclusive: a clip ending at x = 100
    // and a drawing starting at x = 100 do not touch.
    bool touched = false;
    for (const RECTL& r : visible)
        touched = touched || (r.left < bounds.right && bounds.left < r.right &&
                              r.top < bounds.bottom && bounds.top < r.bottom);
    if (!touched) {
        empty = true;
        return nullptr;
    }
    auto* clip = ClipOf(EngCreateClip());
    objects.clips.push_back(clip);
    // A drawing that lies wholly within one visible rectangle cannot be cut, so its clip carries
    // no rectangles and no shape, whatever else the context's clip contains.
    for (const RECTL& r : visible)
        if (Contains(r, bounds)) {
            SetClip(*clip, true, surface, {}, nullptr);
            return &clip->co;
        }
    // One rectangle that meets the drawing is enough to describe the clip. Several lead to the
    // complex form below, which gets the full visible list and not just the hits.
    std::vector<const RECTL*> hit;
    for (const RECTL& r : visible)
        if (r.left < bounds.right && bounds.left < r.right && r.top < bounds.bottom &&
            bounds.top < r.bottom)
            hit.push_back(&r);
    if (hit.size() == 1) {
        SetClip(*clip, false, surface, Rects{*hit[0]}, nullptr);
        return &clip->co;
    }
    std::shared_ptr<PathRec> exact;
    if (state.clipShape != nullptr) {
        // This path is held by a shared pointer that goes to the clip, so it must not be listed in
        // CallObjects, whose destructor would free it a second time.
        exact = std::shared_ptr<PathRec>(new PathRec(), [](PathRec* r) { delete r; });
        for (const auto& poly : state.clipShape->polygons) {
            if (poly.empty()) continue;
            Subpath s;
            Run run;
            run.points = poly;
            s.runs.push_back(std::move(run));
            s.closed = true;
            exact->subpaths.push_back(std::move(s));
        }
        // The subpaths were filled in directly and not through the PATHOBJ calls, so the record's
        // totals have to be brought up to date before use.
        exact->Recount();
    }
    // `visible` is moved from here. The pointers in `hit` refer to its elements and must not be
    // used past this line.
    SetClip(*clip, false, surface, std::move(visible), exact);
    return &clip->co;
}

XFORML ToXforml(const XFORM& x) { return XFORML{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }

BrushRec* SolidBrush(const PrinterDc& p, COLORREF colour, CallObjects& objects) {
    // The colour is kept twice: as the COLORREF in `rgb` and, translated through the device's
    // default palette, in `iSolidColor`. FillBrush starts from this brush and changes it for
    // hatches and patterns.
    BrushRec* b = NewBrush();
    objects.brushes.push_back(b);
    b->rgb = colour;
    b->devicePalette = p.devInfo.hpalDefault;
    b->target = p.surface;
    b->bo.iSolidColor = DeviceColour(p.devInfo.hpalDefault, colour);
    return b;
}

// The brush of a fill or blit: solid, hatched or patterned; null for a
// null brush.
BrushRec* FillBrush(const PrinterDc& p, const PfDrawSnapshot& state, CallObjects& objects) {
    const PfBrushSnapshot& in = state.brush;
    if (in.style == BS_NULL) return nullptr;
    BrushRec* b = SolidBrush(p, in.colour, objects);
    if (in.style == BS_HATCHED) {
        // In the driver interface 0xFFFFFFFF says that the brush has no single colour and must be
        // realised. A real colour left here would make the driver fill solidly and ignore the
        // hatch.
        b->bo.iSolidColor = 0xFFFFFFFF;
        b->hatch = static_cast<ULONG>(in.hatch);
        b->background = state.bkColour;
    } else if (in.style == BS_PATTERN) {
        b->bo.iSolidColor = 0xFFFFFFFF;
        b->pattern = true;
        b->patWidth = in.width;
        b->patHeight = in.height;
        // The pixels are copied, so the brush does not depend on the snapshot it was made from.
        b->patPixels = in.pixels;
        b->patMono = in.mono;
        // A one-bit pattern paints its 0-bits in the text colour, its
        // 1-bits in the background colour.
        if (in.mono) {
            b->rgb = state.textColour;
            b->background = state.bkColour;
        }
    }
    return b;
}

MIX MixOf(const PfDrawSnapshot& state) {
    // A MIX holds the foreground operation in its low byte and the background operation in the
    // next. R2_COPYPEN (13) gives 0x0D0D with an opaque background and 0x0B0D with a transparent
    // one, where R2_NOP (11) leaves the gaps alone.
    const MIX fg = static_cast<MIX>(state.rop2);
    const MIX bg = state.bkMode == TRANSPARENT ? static_cast<MIX>(R2_NOP) : fg;
    return fg | (bg << 8);
}

void CosmeticStyle(DWORD kind, std::vector<FLOAT_LONG>& style) {
    // Lengths alternate between dash and gap, beginning with a dash. A cosmetic pen takes them as
    // they are and a geometric pen multiplies them by its width. Other styles add nothing, which
    // means an unbroken line.
    std::vector<LONG> lengths;
    switch (kind) {
        case PS_DASH:
            lengths = {6, 2};
            break;
        case PS_DOT:
            lengths = {1, 1};
            break;
        case PS_DASHDOT:
            lengths = {3, 1, 1, 1};
            break;
        case PS_DASHDOTDOT:
            lengths = {3, 1, 1, 1, 1, 1};
            break;
        default:
            break;
    }
    for (LONG l : lengths) {
        FLOAT_LONG v;
        v.l = l;
        style.push_back(v);
    }
}

void LineAttrs(const PfDrawSnapshot& state, LINEATTRS& la, std::vector<FLOAT_LONG>& style) {
    // `la.pstyle` ends up pointing into `style`, so the caller must keep that vector alive and
    // unchanged for as long as it uses `la`.
    const PfPenSnapshot& pen = state.pen;
    const DWORD kind = pen.style & PS_STYLE_MASK;
    la = LINEATTRS{};
    if (pen.geometric) {
        la.fl = LA_GEOMETRIC;
        // Widths and style lengths are unions: a geometric pen uses the float member `e`, a
        // cosmetic pen the integer member `l`. Filling the wrong one would hand the driver a bit
        // pattern instead of a length.
        la.elWidth.e = pen.width;
        const DWORD join = pen.style & PS_JOIN_MASK, cap = pen.style & PS_ENDCAP_MASK;
        // Round is the fallback for joins and, below, for end caps, which fits the PS_ constants,
        // where round is the value zero.
        la.iJoin = join == PS_JOIN_BEVEL   ? JOIN_BEVEL
                   : join == PS_JOIN_MITER ? JOIN_MITER
                                           : JOIN_ROUND;
        la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE
                     : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT
                                             : ENDCAP_ROUND;
        la.eMiterLimit = state.miterLimit;
        if (kind == PS_USERSTYLE) {
            // User lengths of a geometric pen are already world units and are not scaled by the
            // width, unlike the predefined styles below.
            for (DWORD d : pen.user) {
                FLOAT_LONG v;
                v.e = static_cast<FLOATL>(d);
                style.push_back(v);
            }
        } else if (kind >= PS_DASH && kind <= PS_DASHDOTDOT) {
            std::vector<FLOAT_LONG> unit;
            CosmeticStyle(kind, unit);
            for (FLOAT_LONG u : unit) {
                FLOAT_LONG v;
                // A PS_DASH pen of width 4 turns the lengths 6 and 2 into a dash of 24 and a gap
                // of 8 world units.
                v.e = static_cast<FLOATL>(u.l) * pen.width;
                style.push_back(v);
            }
        }
    } else {
        la.elWidth.l = 1;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.eMiterLimit = state.miterLimit;
        if (kind == PS_ALTERNATE) la.fl |= LA_ALTERNATE;
        if (kind == PS_USERSTYLE) {
            for (DWORD d : pen.user) {
                FLOAT_LONG v;
                // Larger values would turn negative as a LONG, so they stop at the largest
                // positive one.
                v.l = static_cast<LONG>(std::min<DWORD>(d, 0x7FFFFFFF));
                style.push_back(v);
            }
        } else {
            CosmeticStyle(kind, style);
        }
    }
    // A user style opening with a dash of no length starts in a gap.
    if (kind == PS_USERSTYLE && style.size() > 2 && style.size() % 2 == 1 && pen.user[0] == 0)
        style.erase(style.begin()), la.fl |= LA_STARTGAP;
    // Count and pointer are taken after the possible removal of the first entry. A user style of
    // 0, 5, 3 arrives here as 5, 3 with LA_STARTGAP set, so `cstyle` is 2 and the line opens with
    // a gap of 5.
    if (!style.empty()) {
        la.fl |= LA_STYLED;
        la.cstyle = static_cast<ULONG>(style.size());
        la.pstyle = style.data();
    }
}

PathRec* BuildPath(const PfFigure& figure, CallObjects& objects) {
    // Turns the flat list of points and types into subpaths. The first point of a figure starts a
    // subpath whatever its type says, and a point with the close bit ends one, so the point after
    // it starts the next.
    PathRec* path = NewPath();
    objects.paths.push_back(path);
    size_t i = 0;
    const size_t n = figure.points.size();
    while (i < n) {
        PATHOBJ_bMoveTo(&path->po, figure.points[i]);
        bool closeNow = (figure.types[i] & PT_CLOSEFIGURE) != 0;
        ++i;
        while (i < n && (figure.types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) {
            const BYTE type = figure.types[i] & ~PT_CLOSEFIGURE;
            if (type == PT_BEZIERTO) {
                // Collects neighbouring curve points up to the first that closes the figure; a run
                // must not reach beyond a close, or two figures would be joined.
                size_t j = i;
                while (j < n && (figure.types[j] & ~PT_CLOSEFIGURE) == PT_BEZIERTO &&
                       (j == i || (figure.types[j - 1] & PT_CLOSEFIGURE) == 0))
                    ++j;
                // A Bézier segment takes three points. Of 7 points the first 6 become two curves;
                // the seventh comes round again, has a count of 0 here and is drawn as a line.
                size_t count = (j - i) / 3 * 3;
                if (count == 0) count = j - i;  // a broken curve: its points as lines
                std::vector<POINTFIX> pts(
                    figure.points.begin() + static_cast<std::ptrdiff_t>(i),
                    figure.points.begin() + static_cast<std::ptrdiff_t>(i + count));
                if (count % 3 == 0)
                    PATHOBJ_bPolyBezierTo(&path->po, pts.data(), static_cast<ULONG>(count));
                else
                    PATHOBJ_bPolyLineTo(&path->po, pts.data(), static_cast<ULONG>(count));
                i += count;
            } else {
                // Collects line points up to and including one that closes the figure, and passes
                // them on in a single call.
                size_t j = i;
                while (j < n && (figure.types[j] & ~PT_CLOSEFIGURE) == PT_LINETO) {
                    ++j;
                    if (figure.types[j - 1] & PT_CLOSEFIGURE) break;
                }
                std::vector<POINTFIX> pts(figure.points.begin() + static_cast<std::ptrdiff_t>(i),
                                          figure.points.begin() + static_cast<std::ptrdiff_t>(j));
                PATHOBJ_bPolyLineTo(&path->po, pts.data(), static_cast<ULONG>(pts.size()));
                i = j;
            }
            // `i` already stands behind the points just used, so the close bit is read from the
            // last of them.
            closeNow = (figure.types[i - 1] & PT_CLOSEFIGURE) != 0;
            if (closeNow) {
                PATHOBJ_bCloseFigure(&path->po);
                break;
            }
        }
        if (closeNow) PATHOBJ_bCloseFigure(&path->po);
    }
    if (figure.ellipse) path->po.fl |= PO_ELLIPSE;
    path->Recount();
    return path;
}

// Turns 28.4 bounds into whole pixels, outward on both sides. From x = 24 to 40 (1.5 to 2.5) it
// gives 1 to 4 without a margin. The extra 1 keeps a level line from having no height: y = 32 on
// both sides gives 2 to 3, which MakeClip can still find visible.
RECTL DeviceBounds(PathRec& path, LONG margin) {
    RECTFX b{};
    PATHOBJ_vGetBounds(&path.po, &b);
    return RECTL{(b.xLeft >> 4) - margin, (b.yTop >> 4) - margin,
                 ((b.xRight + 15) >> 4) + 1 + margin, ((b.yBottom + 15) >> 4) + 1 + margin};
}

LONG PenMargin(const PfDrawSnapshot& state) {
    // How far a stroke can reach beyond its path, in pixels. A cosmetic pen is one pixel wide, so
    // one pixel is enough for it.
    if (!state.pen.geometric) return 1;
    const XFORM& x = state.toDevice;
    // The square root of the transform's area factor serves as the pen's scale; the absolute value
    // keeps mirrored transforms from failing.
    const double scale = std::sqrt(
        std::fabs(static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21));
    const bool miter = (state.pen.style & PS_JOIN_MASK) == PS_JOIN_MITER;
    // Mitred corners can stick out as far as the miter limit allows. Width 10 at scale 2 gives 20
    // / 2 + 2 = 12 pixels, but with miter joins and a limit of 10 it gives 200 / 2 + 2 = 102.
    const double w =
        state.pen.width * scale * (miter && state.miterLimit > 1 ? state.miterLimit : 1);
    // The cap comes before the conversion, since a huge double does not fit a LONG. The margin
    // therefore stops at 32770 pixels.
    return static_cast<LONG>(std::min(w, 65536.0)) / 2 + 2;
}

}  // namespace

void PfSetPrinterDriverProvider(PfPrinterDriverProvider provider) {
    // The provider is asked when a context is attached, so a change affects later contexts and
    // leaves those that already have a driver as they are.
    std::lock_guard<std::mutex> guard(Lock());
    Provider() = std::move(provider);
}

namespace {
int AttachDriver(HDC dc, LPCWSTR printer, const DEVMODEW* devmode);
}  // namespace

// The user-interface plug-in sees the context before and after its driver.
int PfPrinterDcAttach(HDC dc, LPCWSTR printer, const DEVMODEW* devmode) {
    // `devmode` may point into this buffer, so the buffer has to last until AttachDriver has
    // returned.
    std::vector<BYTE> replaced;
    if (!PfDocEventCreateDc(dc, printer, devmode, &replaced)) return -1;
    if (!replaced.empty()) devmode = reinterpret_cast<const DEVMODEW*>(replaced.data());
    const int attached = AttachDriver(dc, printer, devmode);
    // A result of 0 counts as success here, because a context without a driver is still usable for
    // recording; only -1 is reported as a failure.
    PfDocEventCreateDcPost(dc, attached >= 0);
    return attached;
}

namespace {
int AttachDriver(HDC dc, LPCWSTR printer, const DEVMODEW* devmode) {
    PfPrinterDriverProvider provider;
    {
        // The provider is copied under the lock and called outside it, so the lock is not held
        // while a driver is being looked up and loaded.
        std::lock_guard<std::mutex> guard(Lock());
        provider = Provider();
    }
    if (!provider || printer == nullptr) return 0;
    auto p = std::make_shared<PrinterDc>();
    if (!provider(printer, &p->driver) || p->driver.enableDriver == nullptr) return 0;
    p->name = printer;
    if (!CopyDevmode(devmode, p->devmode)) {
        // The driver's enable call has not run yet, so Shutdown is told to leave out the matching
        // disable call.
        Shutdown(*p, false);
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DRVENABLEDATA ded{};
    // Besides the driver's own answer, the table must be present and its count within bounds,
    // because the next step copies that many entries from the driver's memory.
    if (!p->driver.enableDriver(ENGINE_VERSION_THIS, sizeof(ded), &ded) || ded.pdrvfn == nullptr ||
        ded.c == 0 || ded.c > INDEX_LAST * 4) {
        Shutdown(*p, false);
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    p->functions.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
    p->table = DRVENABLEDATA{ded.iDriverVersion, ded.c, p->functions.data()};
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(p->name.data(), &p->printer, &defaults)) {
        // Makes sure that Shutdown finds no handle to close after the failed open.
        p->printer = nullptr;
        Shutdown(*p, true);
        return -1;
    }
    // Needs the open printer and must come before EnablePdev, which passes the DEVMODE to the
    // driver.
    if (p->devmode.empty()) PrinterDevmode(p->printer, p->devmode);
    p->hdev = NewDevice();
    Device* device = DeviceOf(p->hdev);
    // The device record gets a copy of its own, and the table on the next line points into that
    // copy and not into the one in PrinterDc.
    device->functions = p->functions;
    device->table = DRVENABLEDATA{ded.iDriverVersion, ded.c, device->functions.data()};
    device->printer = p->printer;
    HSURF unused = nullptr;
    if (!EnablePdev(*p, &p->dhpdev, &unused) || !EnableSurface(*p)) {
        // Saved because the cleanup calls can change the last error, and the caller should see why
        // the start failed.
        const DWORD error = GetLastError();
        Shutdown(*p, true);
        SetLastError(error != 0 ? error : ERROR_INVALID_PARAMETER);
        return -1;
    }
    const int dpiX = static_cast<int>(p->gdiInfo.ulLogPixelsX);
    const int dpiY = static_cast<int>(p->gdiInfo.ulLogPixelsY);
    {
        // The context is entered in the map after its PDEV and surface are up, so Get does not
        // return one that is still starting. The lock ends with this block, before the drawing
        // state is told.
        std::lock_guard<std::mutex> guard(Lock());
        Contexts()[dc] = p;
    }
    PfGdiMarkDriverContext(dc, dpiX, dpiY);
    return 1;
}
}  // namespace

bool PfPrinterDcHas(HDC dc) { return Get(dc) != nullptr; }

// Returns a copy of the list, so what the caller holds is not affected when a reset clears the
// context's own.
std::vector<PfDeviceFontFace> PfPrinterDcDeviceFonts(HDC dc) {
    auto p = Get(dc);
    if (p == nullptr) return {};
    return DeviceFontsOf(*p);
}

void PfPrinterDcDetach(HDC dc) {
    // Runs before the lookup, while the context is still in the map, and also for a context that
    // has no driver.
    PfDocEventDeleteDc(dc);
    std::shared_ptr<PrinterDc> p;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = Contexts().find(dc);
        if (it == Contexts().end()) return;
        // The record is taken out of the map under the lock, but the driver is shut down after the
        // lock is gone. From then on Get no longer finds the context.
        p = it->second;
        Contexts().erase(it);
    }
    // A document still open is aborted.
    if (p->docOpen && p->surface != nullptr) {
        // The driver hears of the abort first, while its surface and job still exist; then the
        // spooler job is dropped. With an output sink there is no job to abort.
        if (auto endDoc = Fn<PFN_DrvEndDoc>(*p, INDEX_DrvEndDoc)) endDoc(p->surface, ED_ABORTDOC);
        if (p->spooling) AbortPrinter(p->printer);
    }
    Shutdown(*p, true);
}

BOOL PfGetPrinterDcState(HDC dc, PfPrinterDcState* state) {
    auto p = Get(dc);
    // Hands out the context's own handles without duplicating them. They stay the context's
    // property, and a reset replaces the PDEV and the surface, so a caller should fetch the state
    // again afterwards.
    if (p == nullptr || state == nullptr) return FALSE;
    state->table = p->table;
    state->dhpdev = p->dhpdev;
    state->hsurf = p->hsurf;
    state->hdev = p->hdev;
    state->printer = p->printer;
    state->jobId = p->docOpen ? p->jobId : 0;
    state->gdiInfo = p->gdiInfo;
    state->devInfo = p->devInfo;
    return TRUE;
}

BOOL PfSetPrinterDcOutput(HDC dc, PfPrinterOutputSink sink) {
    auto p = Get(dc);
    if (p == nullptr) return Invalid();
    // The first copy decides in PfPrinterDcStartDoc whether a spooler job is opened. It must be
    // assigned before the next line, which moves the sink into the device record and leaves the
    // parameter without it.
    p->sink = sink;
    if (Device* device = DeviceOf(p->hdev)) device->sink = std::move(sink);
    return TRUE;
}

bool PfPrinterDcCaps(HDC dc, int index, int* value) {
    // False means that the context has no driver. An index the switch does not know is still
    // answered, with the value 0, so the caller does not go on to look for it elsewhere.
    auto p = Get(dc);
    if (p == nullptr) return false;
    const GDIINFO& g = p->gdiInfo;
    switch (index) {
        case TECHNOLOGY:
            *value = static_cast<int>(g.ulTechnology);
            break;
        case HORZSIZE:
            *value = static_cast<int>(g.ulHorzSize);
            break;
        case VERTSIZE:
            *value = static_cast<int>(g.ulVertSize);
            break;
        case HORZRES:
            *value = static_cast<int>(g.ulHorzRes);
            break;
        case VERTRES:
            *value = static_cast<int>(g.ulVertRes);
            break;
        case BITSPIXEL:
            *value = static_cast<int>(g.cBitsPixel);
            break;
        case PLANES:
            *value = static_cast<int>(g.cPlanes);
            break;
        case NUMCOLORS:
            *value = static_cast<int>(g.ulNumColors);
            break;
        case RASTERCAPS:
            *value = static_cast<int>(g.flRaster);
            break;
        case LOGPIXELSX:
            *value = static_cast<int>(g.ulLogPixelsX);
            break;
        case LOGPIXELSY:
            *value = static_cast<int>(g.ulLogPixelsY);
            break;
        case PHYSICALWIDTH:
            *value = g.szlPhysSize.cx;
            break;
        case PHYSICALHEIGHT:
            *value = g.szlPhysSize.cy;
            break;
        case PHYSICALOFFSETX:
            *value = g.ptlPhysOffset.x;
            break;
        case PHYSICALOFFSETY:
            *value = g.ptlPhysOffset.y;
            break;
        default:
            *value = 0;
            break;
    }
    return true;
}

BOOL PfPrinterDcPath(HDC dc, const PfDrawSnapshot& state, const PfFigure& figure, int kind) {
    auto p = Get(dc);
    if (p == nullptr) return Invalid();
    if (!p->pageOpen) return NotInPage(*p);
    // BuildPath reads `types` with the indices of `points`, so both lists must have the same
    // length.
    if (figure.points.size() != figure.types.size() ||
        figure.points.size() > static_cast<size_t>(PF_ENG_MAX_PATH_POINTS))
        return Invalid();
    // Bit 1 of `kind` asks for the outline and bit 2 for the interior; 3 asks for both. A null pen
    // or brush cancels its half, and if nothing is left the call succeeds without drawing.
    const bool stroke = (kind & 1) != 0 && !state.pen.null;
    const bool fill = (kind & 2) != 0 && state.brush.style != BS_NULL;
    if (!stroke && !fill) return TRUE;
    CallObjects objects;
    PathRec* path = BuildPath(figure, objects);
    // Curves go to a driver that cannot take them as lines.
    if ((p->devInfo.flGraphicsCaps & GCAPS_BEZIERS) == 0) PfPathFlatten(&path->po);
    bool empty = false;
    // Measured after any flattening and widened by the pen's reach. Too small a margin would let
    // MakeClip drop a thick outline whose path lies just off the visible area.
    const RECTL bounds = DeviceBounds(*path, stroke ? PenMargin(state) : 0);
    CLIPOBJ* clip = MakeClip(*p, state, bounds, objects, empty);
    if (empty) return TRUE;
    // Pen widths and dash lengths are in world units, so the stroke calls need the transform as
    // well, although the path itself is already in device units.
    XformRec* xform = NewXform(ToXforml(state.toDevice));
    objects.xforms.push_back(xform);
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style;
    LineAttrs(state, la, style);
    BrushRec* pen = stroke ? SolidBrush(*p, state.pen.colour, objects) : nullptr;
    BrushRec* brush = fill ? FillBrush(*p, state, objects) : nullptr;
    POINTL origin{state.brushOrg.x, state.brushOrg.y};
    const MIX mix = MixOf(state);
    const FLONG options = state.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    SURFOBJ* so = p->surface;
    // A wide geometric pen for a driver that cannot draw it is widened by the engine.
    const bool engineWidens =
        stroke && state.pen.geometric && (p->devInfo.flGraphicsCaps & GCAPS_GEOMETRICWIDE) == 0;

    // The hook's answer is final: when the driver returns false, the engine does not try the same
    // fill again.
    auto doFill = [&]() -> BOOL {
        if (auto f = Hook<PFN_DrvFillPath>(*p, INDEX_DrvFillPath, HOOK_FILLPATH))
            return f(so, &path->po, clip, &brush->bo, &origin, mix, options);
        return EngFillPath(so, &path->po, clip, &brush->bo, &origin, mix, options);
    };
    auto doStroke = [&]() -> BOOL {
        // One straight line of a plain cosmetic pen goes to the line hook.
        const bool oneLine = path->subpaths.size() == 1 && path->subpaths[0].runs.size() == 1 &&
                             !path->subpaths[0].runs[0].bezier &&
                             path->subpaths[0].runs[0].points.size() == 2 &&
                             !path->subpaths[0].closed && !state.pen.geometric && style.empty() &&
                             (la.fl & LA_ALTERNATE) == 0;
        // The line hook takes whole pixels, so the 28.4 ends are rounded with halves going up: 24
        // (1.5) becomes 2 and 23 becomes 1.
        if (oneLine) {
            if (auto line = Hook<PFN_DrvLineTo>(*p, INDEX_DrvLineTo, HOOK_LINETO)) {
                const auto& pts = path->subpaths[0].runs[0].points;
                RECTL lineBounds = bounds;
                return line(so, clip, &pen->bo, (pts[0].x + 8) >> 4, (pts[0].y + 8) >> 4,
                            (pts[1].x + 8) >> 4, (pts[1].y + 8) >> 4, &lineBounds, mix);
            }
        }
        if (!engineWidens)
            if (auto s = Hook<PFN_DrvStrokePath>(*p, INDEX_DrvStrokePath, HOOK_STROKEPATH))
                return s(so, &path->po, clip, &xform->xo, &pen->bo, &origin, &la, mix);
        return EngStrokePath(so, &path->po, clip, &xform->xo, &pen->bo, &origin, &la, mix);
    };
    // One combined call is possible when the driver can draw the pen itself. If its hook is
    // missing, the two steps below do the same work.
    if (stroke && fill && !engineWidens)
        if (auto both = Hook<PFN_DrvStrokeAndFillPath>(*p, INDEX_DrvStrokeAndFillPath,
                                                       HOOK_STROKEANDFILLPATH))
            return both(so, &path->po, clip, &xform->xo, &pen->bo, &la, &brush->bo, &origin, mix,
                        options);
    // The interior comes first so that the outline lies on top of it.
    if (fill && !doFill()) return FALSE;
    if (stroke) {
        // Filling walks through the path's records. Without this rewind the stroke could begin
        // where the fill stopped and find nothing left.
        if (fill) PATHOBJ_vEnumStart(&path->po);
        return doStroke();
    }
    return TRUE;
}

BOOL PfPrinterDcBlt(HDC dc, const PfDrawSnapshot& state, const PfBltSource* source,
                    const PfBltCall& call) {
    auto p = Get(dc);
    if (p == nullptr) return Invalid();
    if (!p->pageOpen) return NotInPage(*p);
    // The ternary operation sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC. A ROP4 has one
    // operation for each side of a mask; no mask is used here, so both bytes are equal and a plain
    // copy is 0xCCCC.
    const ULONG rop3 = (call.rop >> 16) & 0xFF;
    const ROP4 rop4 = rop3 | (rop3 << 8);
    CallObjects objects;
    SURFOBJ* so = p->surface;

    // The source as an engine bitmap with its colour translation.
    HBITMAP bitmap = nullptr;
    SURFOBJ* src = nullptr;
    XLATEOBJ* xlo = nullptr;
    // Holds references to the two variables, so it cleans up what they contain on leaving the
    // function, including the early returns. The surface must be unlocked before it is deleted.
    struct BitmapGuard {
        HBITMAP& b;
        SURFOBJ*& s;
        ~BitmapGuard() {
            if (s != nullptr) EngUnlockSurface(s);
            if (b != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(b));
        }
    } bitmapGuard{bitmap, src};
    RECTL srcRect = call.srcRect;
    if (source != nullptr) {
        // The engine bitmap reads the rows in place, so the data must cover `stride` times
        // `height` bytes before it is made.
        if (source->width <= 0 || source->height <= 0 ||
            source->Size() <
                static_cast<size_t>(source->stride) * static_cast<size_t>(source->height))
            return Invalid();
        // The engine bitmap is made over the source's rows, not a copy of
        // them: a blit's source is only read, and the rows outlive the call.
        bitmap = EngCreateBitmap(SIZEL{source->width, source->height}, source->stride,
                                 source->format, BMF_TOPDOWN, const_cast<BYTE*>(source->Bits()));
        if (bitmap == nullptr) return FALSE;
        src = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
        XlateRec* x = NewXlate();
        objects.xlates.push_back(x);
        x->xo.iDstType = static_cast<USHORT>(PfEngPaletteMode(p->devInfo.hpalDefault));
        if (!source->palette.empty()) {
            x->source = source->palette;
            // Each palette entry is translated once here, so the driver merely looks up indices.
            // The entries are 0x00RRGGBB while a COLORREF has red in its low byte: 0x00FF0000 is
            // taken apart as red 255, green 0, blue 0.
            for (ULONG rgb : source->palette)
                x->table.push_back(
                    DeviceColour(p->devInfo.hpalDefault,
                                 RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                     static_cast<BYTE>(rgb))));
            x->xo.flXlate = XO_TABLE;
            x->xo.iSrcType = PAL_INDEXED;
            x->xo.cEntries = static_cast<ULONG>(x->table.size());
            // Taken after the table is complete, since adding entries can move its storage.
            x->xo.pulXlate = x->table.data();
        } else {
            x->xo.iSrcType = PAL_BGR;
            // Pixels without a palette are in blue-green-red order. They need no translation
            // unless the device's palette is in red-green-blue order.
            x->xo.flXlate = (x->xo.iDstType & PAL_RGB) != 0 ? 0 : XO_TRIVIAL;
        }
        xlo = &x->xo;
        // The source rectangle is kept within the bitmap.
        const RECTL whole{0, 0, source->width, source->height};
        // A mirrored blit has a source rectangle with swapped edges, so the tests use an ordered
        // copy and `srcRect` keeps its direction.
        const RECTL ordered{
            std::min(srcRect.left, srcRect.right), std::min(srcRect.top, srcRect.bottom),
            std::max(srcRect.left, srcRect.right), std::max(srcRect.top, srcRect.bottom)};
        if (!Contains(whole, ordered)) {
            // A source that lies wholly outside the bitmap has nothing to paint, which counts as
            // success.
            if (Intersect(Rects{whole}, Rects{ordered}).empty()) return TRUE;
            if (ordered.right - ordered.left == 0 || ordered.bottom - ordered.top == 0) return TRUE;
        }
    }
    BrushRec* brush = nullptr;
    // An operation that does not read the pattern, such as 0xCC, leaves `brush` null, and the
    // hooks get a null brush. PATCOPY, 0xF0, does need one.
    if (RopNeedsPattern(rop3)) {
        brush = FillBrush(*p, state, objects);
        if (brush == nullptr) {
            // A null brush paints as if the pattern were black.
            brush = SolidBrush(*p, RGB(0, 0, 0), objects);
        }
    }
    POINTL origin{state.brushOrg.x, state.brushOrg.y};
    const POINTFIX* c = call.corners;
    auto dev = [](FIX v) { return static_cast<LONG>((v + 8) >> 4); };
    // The top edge must be level and the left edge upright. A mirrored destination still passes,
    // but a quarter turn does not, although its outline is a rectangle.
    const bool axisAligned = c[0].y == c[1].y && c[0].x == c[2].x;
    if (!axisAligned) {
        // A rotated or sheared destination: the parallelogram blit.
        if (src == nullptr) return TRUE;
        POINTFIX corners[3] = {c[0], c[1], c[2]};
        // The fourth corner follows from the other three as c1 + c2 - c0: (0,0), (160,32) and
        // (-32,160) give (128,192). The added 1 keeps the rounded right and bottom edges inside
        // the exclusive bounds.
        RECTL bounds{dev(std::min({c[0].x, c[1].x, c[2].x, c[1].x + c[2].x - c[0].x})),
                     dev(std::min({c[0].y, c[1].y, c[2].y, c[1].y + c[2].y - c[0].y})),
                     dev(std::max({c[0].x, c[1].x, c[2].x, c[1].x + c[2].x - c[0].x})) + 1,
                     dev(std::max({c[0].y, c[1].y, c[2].y, c[1].y + c[2].y - c[0].y})) + 1};
        bool empty = false;
        CLIPOBJ* clip = MakeClip(*p, state, bounds, objects, empty);
        if (empty) return TRUE;
        COLORADJUSTMENT ca{};
        ca.caSize = sizeof(COLORADJUSTMENT);
        POINTL ht{0, 0};
        RECTL s = srcRect;
        if (auto plg = Hook<PFN_DrvPlgBlt>(*p, INDEX_DrvPlgBlt, HOOK_PLGBLT))
            return plg(so, src, nullptr, clip, xlo, &ca, &ht, corners, &s, nullptr, COLORONCOLOR);
        return EngPlgBlt(so, src, nullptr, clip, xlo, &ca, &ht, corners, &s, nullptr, COLORONCOLOR);
    }
    RECTL dest{dev(c[0].x), dev(c[0].y), dev(c[1].x), dev(c[2].y)};
    // `dest` may run right to left or bottom to top. The ordered copy serves for clipping and
    // plain blits, while the stretch calls get `dest` itself, whose direction tells them to
    // mirror.
    const RECTL ordered{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                        std::max(dest.left, dest.right), std::max(dest.top, dest.bottom)};
    // A narrow destination can vanish in rounding: edges at 20 and 23 both become pixel 1. Nothing
    // is drawn then, and the call succeeds.
    if (ordered.left == ordered.right || ordered.top == ordered.bottom) return TRUE;
    bool empty = false;
    CLIPOBJ* clip = MakeClip(*p, state, ordered, objects, empty);
    if (empty) return TRUE;
    const LONG sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    // The sizes are compared with their signs, so a destination of -50 against a source of 50
    // counts as a stretch and is mirrored there.
    const bool sameSize =
        src == nullptr || (dest.right - dest.left == sw && dest.bottom - dest.top == sh);
    if (sameSize) {
        POINTL from{srcRect.left, srcRect.top};
        RECTL d = ordered;
        // The general hook comes first because it takes any operation and brush. The copy hook
        // knows neither, so it serves for 0xCCCC with a source, and the engine does what is left.
        if (auto blt = Hook<PFN_DrvBitBlt>(*p, INDEX_DrvBitBlt, HOOK_BITBLT))
            return blt(so, src, nullptr, clip, xlo, &d, src ? &from : nullptr, nullptr,
                       brush ? &brush->bo : nullptr, &origin, rop4);
        if (rop4 == 0xCCCC && src != nullptr)
            if (auto copy = Hook<PFN_DrvCopyBits>(*p, INDEX_DrvCopyBits, HOOK_COPYBITS))
                return copy(so, src, clip, xlo, &d, &from);
        return EngBitBlt(so, src, nullptr, clip, xlo, &d, src ? &from : nullptr, nullptr,
                         brush ? &brush->bo : nullptr, &origin, rop4);
    }
    COLORADJUSTMENT ca{};
    ca.caSize = sizeof(COLORADJUSTMENT);
    POINTL ht{0, 0};
    RECTL s = srcRect;
    // DrvStretchBlt has no parameter for the raster operation and can serve plain copies alone.
    // Other operations, and copies it does not hook, go on to the ROP variant and then to the
    // engine.
    if (rop4 == 0xCCCC)
        if (auto stretch = Hook<PFN_DrvStretchBlt>(*p, INDEX_DrvStretchBlt, HOOK_STRETCHBLT))
            return stretch(so, src, nullptr, clip, xlo, &ca, &ht, &dest, &s, nullptr, COLORONCOLOR);
    if (auto stretchRop =
            Hook<PFN_DrvStretchBltROP>(*p, INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP))
        return stretchRop(so, src, nullptr, clip, xlo, &ca, &ht, &dest, &s, nullptr, COLORONCOLOR,
                          brush ? &brush->bo : nullptr, rop4);
    return EngStretchBltROP(so, src, nullptr, clip, xlo, &ca, &ht, &dest, &s, nullptr, COLORONCOLOR,
                            brush ? &brush->bo : nullptr, rop4);
}

// ---- Text --------------------------------------------------------------------------------

BOOL PfPrinterDcText(HDC dc, const PfTextCall& call) {
    auto p = Get(dc);
    if (p == nullptr) return Invalid();
    if (!p->pageOpen) return NotInPage(*p);
    // Advances are optional, but when present there must be one per character.
    if (call.text.size() > 0xFFFF || (!call.dx.empty() && call.dx.size() != call.text.size()))
        return Invalid();
    const PfDrawSnapshot& state = call.state;
    const bool opaqueRect = (call.options & ETO_OPAQUE) != 0 && call.hasRect;
    if (call.text.empty() && !opaqueRect) return TRUE;
    auto textOut = Hook<PFN_DrvTextOut>(*p, INDEX_DrvTextOut, HOOK_TEXTOUT);
    if (textOut == nullptr) {
        // The engine draws no glyphs of its own on a device surface.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A face of the driver's device fonts is the driver's to draw; any
    // other is realised from the engine's TrueType fonts.
    const PfDeviceFontFace* deviceFace = DeviceFaceOf(*p, call.font);
    // One of the two fonts is realised, depending on where the face comes from. The guard releases
    // it on the many return paths below.
    struct FontGuard {
        PfRealisedFont* f = nullptr;
        FONTOBJ* device = nullptr;
        ~FontGuard() {
            PfReleaseFont(f);
            PfReleaseDeviceFont(device);
        }
    } font;
    if (deviceFace != nullptr)
        font.device = PfRealiseDeviceFontOf(*deviceFace, call.font, state.toDevice);
    else
        font.f = PfRealiseFont(call.font, state.toDevice);
    if (font.f == nullptr && font.device == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Advances in device units along the baseline.
    std::vector<LONG> dx;
    if (!call.dx.empty()) {
        // The length of one logical unit along the baseline in device units, whatever the
        // rotation: eM11 = 3 and eM12 = 4 give 5, so an advance of 10 becomes 50. The clamp keeps
        // extreme products within a LONG.
        const double scale = std::hypot(state.toDevice.eM11, state.toDevice.eM12);
        for (INT d : call.dx)
            dx.push_back(
                static_cast<LONG>(std::clamp(std::lround(d * scale), -1000000L, 1000000L)));
    }
    PfTextLayout layout;
    const POINTL origin{(call.origin.x + 8) >> 4, (call.origin.y + 8) >> 4};
    const bool laidOut =
        font.device != nullptr
            ? PfLayoutDeviceText(*deviceFace, FontHooksOf(*p), p->dhpdev, font.device, origin,
                                 call.text.data(), static_cast<UINT>(call.text.size()),
                                 dx.empty() ? nullptr : dx.data(), call.options,
                                 call.font.lfUnderline != 0, call.font.lfStrikeOut != 0, &layout)
            : PfLayoutText(font.f, origin, call.text.data(), static_cast<UINT>(call.text.size()),
                           dx.empty() ? nullptr : dx.data(), call.options, &layout);
    if (!laidOut) return Invalid();
    std::vector<GLYPHPOS> glyphs(layout.glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = GLYPHPOS{layout.glyphs[i], nullptr, layout.positions[i]};
    // A copy with a closing zero, since the text object takes a pointer to characters it may
    // change and the caller's text has no terminator.
    std::vector<WCHAR> chars;
    chars.reserve(call.text.size() + 1);
    chars.assign(call.text.begin(), call.text.end());
    chars.push_back(0);
    STROBJ text{};
    text.cGlyphs = static_cast<ULONG>(glyphs.size());
    text.flAccel = layout.flAccel;
    text.ulCharInc = layout.charInc;
    text.rclBkGround = layout.background;
    text.pgp = glyphs.empty() ? nullptr : glyphs.data();
    text.pwszOrg = chars.data();
    // Declared after the glyphs, the characters and the text object, so it runs before they are
    // destroyed and the engine forgets the object while its data still exists.
    struct StrGuard {
        STROBJ* s;
        ~StrGuard() { PfForgetStrObj(s); }
    } strGuard{&text};

    // What is drawn: the background box, the options' rectangle, the bars.
    RECTL opaque{};
    bool hasOpaque = false;
    // The rectangle of ETO_OPAQUE takes the place of the text's own background box; one opaque
    // rectangle at most goes to the driver.
    if (opaqueRect) {
        opaque = call.rect;
        hasOpaque = true;
    } else if (state.bkMode == OPAQUE && !call.text.empty()) {
        opaque = layout.background;
        hasOpaque = true;
    }
    // Starts with the text's box even when no background is painted, because the glyphs lie there,
    // and grows by the opaque rectangle and the underline or strikeout bars so that clipping takes
    // them into account.
    RECTL bounds = layout.background;
    auto grow = [&bounds](const RECTL& r) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    };
    if (hasOpaque) grow(opaque);
    for (const RECTL& r : layout.extra) grow(r);
    // ETO_CLIPPED narrows the clip for this call alone, so it works on a copy of the state. A
    // context without a clip takes the rectangle as its whole clip.
    PfDrawSnapshot clipState = state;
    if ((call.options & ETO_CLIPPED) != 0 && call.hasRect) {
        Rects box{call.rect};
        clipState.clip =
            clipState.clipped ? Intersect(Rects(state.clip.begin(), state.clip.end()), box) : box;
        clipState.clipped = true;
        if (clipState.clip.empty()) return TRUE;
    }
    CallObjects objects;
    bool empty = false;
    CLIPOBJ* clip = MakeClip(*p, clipState, bounds, objects, empty);
    if (empty) return TRUE;
    BrushRec* fore = SolidBrush(*p, state.textColour, objects);
    BrushRec* back = hasOpaque ? SolidBrush(*p, state.bkColour, objects) : nullptr;
    std::vector<RECTL> extra = layout.extra;
    // The driver gets no count for the bars; a rectangle of zeros ends the list. Without bars it
    // gets null instead of a list.
    if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
    POINTL brushOrigin{state.brushOrg.x, state.brushOrg.y};
    const MIX fg = static_cast<MIX>(state.rop2);
    // Both halves carry the same operation, unlike MixOf. For text, a transparent background is
    // expressed by passing no opaque rectangle.
    const MIX mix = fg | (fg << 8);
    // Empty text gets this far just with an opaque rectangle, so `back` is set here. 0xF0F0 paints
    // the brush and reads no source.
    if (call.text.empty()) {
        // Only the rectangle: a blit of the background colour.
        return EngBitBlt(p->surface, nullptr, nullptr, clip, nullptr, &opaque, nullptr, nullptr,
                         &back->bo, &brushOrigin, 0xF0F0);
    }
    return textOut(p->surface, &text, font.device != nullptr ? font.device : PfFontObject(font.f),
                   clip, extra.empty() ? nullptr : extra.data(), hasOpaque ? &opaque : nullptr,
                   &fore->bo, back != nullptr ? &back->bo : nullptr, &brushOrigin, mix);
}

DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs) {
    LOGFONTW lf{};
    XFORM toDevice{};
    if (!PfGdiSelectedFont(dc, &lf, &toDevice)) return 0;
    // A device font of the driver: its own pairs, font units to logical
    // units by the em the LOGFONT asks for.
    if (auto p = Get(dc)) {
        if (const PfDeviceFontFace* face = DeviceFaceOf(*p, lf)) {
            const IFIMETRICS* ifi = face->Ifi();
            // The em falls back to 1000 units and the cell to at least 1, so neither division
            // below can be by zero.
            const double upem = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
            const double cell = std::max(1, ifi->fwdWinAscender + ifi->fwdWinDescender);
            // The em for a height of 0 comes from a cell 16 units high. A negative lfHeight is the
            // em itself, a positive one the cell height. With 1000 units per em and a cell of
            // 1200, a height of 24 gives an em of 20, and a pair of -50 becomes -1.
            double em = 16 * upem / cell;
            if (lf.lfHeight < 0)
                em = -static_cast<double>(lf.lfHeight);
            else if (lf.lfHeight > 0)
                em = lf.lfHeight * upem / cell;
            const std::vector<FD_KERNINGPAIR>& all = face->kerningPairs;
            // Without a buffer the answer is the number of pairs; with one, at most `count` pairs
            // are written and their number is returned.
            if (pairs == nullptr) return static_cast<DWORD>(all.size());
            const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(all.size()));
            for (DWORD i = 0; i < n; ++i)
                pairs[i] = KERNINGPAIR{all[i].wcFirst, all[i].wcSecond,
                                       static_cast<int>(std::lround(all[i].fwdKern * em / upem))};
            return n;
        }
    }
    PfRealisedFont* font = PfRealiseFont(lf, toDevice);
    if (font == nullptr) return 0;
    const std::vector<FD_KERNINGPAIR> all = PfKerningPairs(font);
    // Font units to logical units along the baseline.
    const double device = PfFontWidthScale(font);
    // Font units become device units through the font's width scale and then logical units by
    // dividing through the baseline's scale: -100 at 0.5 is -50, and at a baseline scale of 5 this
    // is -10.
    const double logical = std::hypot(toDevice.eM11, toDevice.eM12);
    // The pairs and the scale have been read by now, so the font can go before the early return
    // for a missing buffer.
    PfReleaseFont(font);
    if (pairs == nullptr) return static_cast<DWORD>(all.size());
    const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(all.size()));
    for (DWORD i = 0; i < n; ++i)
        pairs[i] = KERNINGPAIR{
            all[i].wcFirst, all[i].wcSecond,
            static_cast<int>(std::lround(all[i].fwdKern * device / (logical > 0 ? logical : 1)))};
    return n;
}

// ---- Documents and pages -----------------------------------------------------------------

int PfPrinterDcStartDoc(HDC dc, const DOCINFOW* info) {
    auto p = Get(dc);
    if (p == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return SP_ERROR;
    }
    if (info == nullptr || p->docOpen || p->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // Set before the first step that can fail, so each failing return from here on leaves it set
    // without extra code; success clears it at the end.
    p->docFailed = true;
    std::u16string name = info->lpszDocName != nullptr ? std::u16string(info->lpszDocName) : u"";
    if (name.size() > 1024) name.resize(1024);
    DWORD job = 1;
    // With an output sink no job is opened, and the driver and the caller get the job number 1.
    if (!p->sink) {
        std::u16string datatype = u"RAW";
        std::u16string output = info->lpszOutput != nullptr ? info->lpszOutput : u"";
        DOC_INFO_1W doc{name.data(), info->lpszOutput != nullptr ? output.data() : nullptr,
                        datatype.data()};
        job = StartDocPrinterW(p->printer, 1, reinterpret_cast<LPBYTE>(&doc));
        if (job == 0) return SP_ERROR;
        p->spooling = true;
    }
    auto startDoc = Fn<PFN_DrvStartDoc>(*p, INDEX_DrvStartDoc);
    if (startDoc != nullptr && !startDoc(p->surface, name.data(), job)) {
        // Saved before the cleanup, whose calls can replace the error the driver reported.
        const DWORD error = GetLastError();
        // The driver releases what it took for the document.
        if (auto endDoc = Fn<PFN_DrvEndDoc>(*p, INDEX_DrvEndDoc)) endDoc(p->surface, ED_ABORTDOC);
        if (p->spooling) AbortPrinter(p->printer);
        p->spooling = false;
        SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
        return SP_ERROR;
    }
    p->docOpen = true;
    p->docFailed = false;
    p->jobId = job;
    // What an earlier document left in the device record is cleared; an old write error would make
    // PfPrinterDcEndDoc throw away this document as well.
    if (Device* device = DeviceOf(p->hdev)) {
        device->aborted = false;
        device->writeError = 0;
    }
    return static_cast<int>(job);
}

int PfPrinterDcPage(HDC dc, bool start) {
    auto p = Get(dc);
    if (p == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    if (!p->docOpen) {
        SetLastError(p->docFailed ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // The page event is raised when the call fits the current state. Starting a page twice, or
    // ending one that is not open, skips the event and fails below with ERROR_INVALID_PARAMETER.
    if ((start ? !p->pageOpen : p->pageOpen) && !PfDocEventPage(dc, start)) return SP_ERROR;
    if (start) {
        if (p->pageOpen) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return SP_ERROR;
        }
        // The spooler's page opens before the driver's, so what the driver writes at the start of
        // the page falls within it.
        if (p->spooling && !StartPagePrinter(p->printer)) return SP_ERROR;
        auto startPage = Fn<PFN_DrvStartPage>(*p, INDEX_DrvStartPage);
        if (startPage != nullptr && !startPage(p->surface)) {
            // Drivers can fail without setting an error, so a general one is supplied and the
            // caller does not see a failure with code 0.
            if (GetLastError() == 0) SetLastError(ERROR_GEN_FAILURE);
            return SP_ERROR;
        }
        p->pageOpen = true;
        return 1;
    }
    if (!p->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // Cleared before the driver is called, so a page that fails to be sent is closed all the same
    // and cannot be ended twice.
    p->pageOpen = false;
    auto sendPage = Fn<PFN_DrvSendPage>(*p, INDEX_DrvSendPage);
    const BOOL sent = sendPage != nullptr ? sendPage(p->surface) : TRUE;
    // Runs even when the driver failed to send the page, to keep the spooler's page calls in
    // pairs.
    const BOOL ended = p->spooling ? EndPagePrinter(p->printer) : TRUE;
    if (!sent || !ended) {
        if (GetLastError() == 0) SetLastError(ERROR_GEN_FAILURE);
        return SP_ERROR;
    }
    return 1;
}

int PfPrinterDcEndDoc(HDC dc, bool abort) {
    auto p = Get(dc);
    if (p == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return SP_ERROR;
    }
    if (!p->docOpen) {
        SetLastError(p->docFailed ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    BOOL ok = TRUE;
    // A page left open is ended first, so its contents are sent. If that fails the document is
    // still brought to its end, but the result is an error. An abort drops the page without
    // sending it.
    if (!abort && p->pageOpen) ok = PfPrinterDcPage(dc, false) > 0;
    p->pageOpen = false;
    if (abort)
        if (Device* device = DeviceOf(p->hdev)) device->aborted = true;
    auto endDoc = Fn<PFN_DrvEndDoc>(*p, INDEX_DrvEndDoc);
    BOOL ended = endDoc != nullptr ? endDoc(p->surface, abort ? ED_ABORTDOC : 0) : TRUE;
    // A document some of whose bytes did not reach the job is not completed:
    // a job with a hole in it would print garbage.
    DWORD writeError = 0;
    // Read after the driver's last call, because a driver can still write the end of its output
    // there.
    if (Device* device = DeviceOf(p->hdev)) writeError = device->writeError;
    if (writeError != 0) ended = FALSE;
    if (p->spooling) {
        // A job the driver could not finish is not left behind half written.
        if (abort || !ended)
            AbortPrinter(p->printer);
        else if (!EndDocPrinter(p->printer))
            ok = FALSE;
    }
    // The state is cleared before the results are judged, so the context can start another
    // document even after a failure.
    p->spooling = false;
    p->docOpen = false;
    p->jobId = 0;
    // A failed write is reported with its own error code, because the calls in between can have
    // changed the last error.
    if (writeError != 0 && !abort) {
        SetLastError(writeError);
        return SP_ERROR;
    }
    if (!ended || !ok) {
        if (GetLastError() == 0) SetLastError(ERROR_GEN_FAILURE);
        return SP_ERROR;
    }
    return 1;
}

HDC PfPrinterDcReset(HDC dc, const DEVMODEW* devmode) {
    auto p = Get(dc);
    // A reset is possible between the pages of an open document but not within a page, since it
    // replaces the surface that is being drawn on.
    if (p == nullptr || p->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<BYTE> next;
    if (!CopyDevmode(devmode, next)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without a new DEVMODE the PDEV is made anew with the current one.
    if (next.empty()) next = p->devmode;
    std::vector<BYTE> previous = std::move(p->devmode);
    p->devmode = std::move(next);
    // EnablePdev overwrites both structures, so they are kept, with the previous DEVMODE, to
    // restore the context if the driver refuses.
    const GDIINFO oldInfo = p->gdiInfo;
    const DEVINFO oldDev = p->devInfo;
    DHPDEV fresh = nullptr;
    HSURF unused = nullptr;
    if (!EnablePdev(*p, &fresh, &unused)) {
        p->devmode = std::move(previous);
        p->gdiInfo = oldInfo;
        p->devInfo = oldDev;
        if (GetLastError() == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto reset = Fn<PFN_DrvResetPDEV>(*p, INDEX_DrvResetPDEV);
    // Both PDEVs exist at this moment, which lets the driver carry its state from the old to the
    // new. If it refuses, the new one is disabled and the context goes on with the old PDEV and
    // surface.
    if (reset != nullptr && !reset(p->dhpdev, fresh)) {
        if (auto disablePdev = Fn<PFN_DrvDisablePDEV>(*p, INDEX_DrvDisablePDEV)) disablePdev(fresh);
        p->devmode = std::move(previous);
        p->gdiInfo = oldInfo;
        p->devInfo = oldDev;
        if (GetLastError() == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The old PDEV and surface go; the new PDEV gets its surface.
    const GDIINFO newInfo = p->gdiInfo;
    const DEVINFO newDev = p->devInfo;
    // Works on `p->dhpdev`, which is still the old PDEV, so the new handle must not be stored
    // before this line.
    DisableSurfaceAndPdev(*p);
    p->dhpdev = fresh;
    p->gdiInfo = newInfo;
    p->devInfo = newDev;
    if (!EnableSurface(*p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The list came from the old PDEV. The resolution may have changed with it too, so the drawing
    // state is told again below.
    ForgetDeviceFonts(*p);
    PfGdiMarkDriverContext(dc, static_cast<int>(newInfo.ulLogPixelsX),
                           static_cast<int>(newInfo.ulLogPixelsY));
    return dc;
}

bool PfPrinterDcEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out,
                       int* result) {
    auto p = Get(dc);
    if (p == nullptr) return false;
    auto esc = Fn<PFN_DrvEscape>(*p, INDEX_DrvEscape);
    // A driver without an escape function is still a driver: the answer is true with a result of
    // 0, so the caller does not treat the context as one that has none.
    if (esc == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        *result = 0;
        return true;
    }
    *result =
        static_cast<int>(esc(p->surface, static_cast<ULONG>(escape), static_cast<ULONG>(inSize),
                             const_cast<char*>(in), static_cast<ULONG>(outSize), out));
    return true;
}

// ---- The application's document calls ----------------------------------------------------

// With their document events around them (coredriver_ui_docevent.cpp).
int StartDocW(HDC dc, const DOCINFOW* info) { return PfDocEventStartDoc(dc, info); }
int EndDoc(HDC dc) { return PfDocEventEndDoc(dc, false); }
int AbortDoc(HDC dc) { return PfDocEventEndDoc(dc, true); }
HDC ResetDCW(HDC dc, const DEVMODEW* devmode) { return PfDocEventResetDc(dc, devmode); }
