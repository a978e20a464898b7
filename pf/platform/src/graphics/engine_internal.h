// The graphics engine's private records, shared between its parts: devices,
// surfaces, clips, paths, transforms, brushes, colour translations, the
// scan converter and the pixel access of engine bitmaps.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/winddi.h"

namespace pfeng {

// Sets ERROR_INVALID_PARAMETER; answers FALSE.
BOOL Invalid();

// ---- Devices -----------------------------------------------------------------------

// One device of the engine (one per printer device context): the driver's
// table and PDEV, its default palette and where its bytes go.
struct Device {
    std::vector<DRVFN> functions;
    DRVENABLEDATA table{};
    DHPDEV dhpdev = nullptr;
    HPALETTE palette = nullptr;  // DEVINFO.hpalDefault
    HSURF surface = nullptr;     // the surface DrvEnableSurface made
    HANDLE printer = nullptr;    // the spooler handle given as hDriver
    PfPrinterOutputSink sink;
    bool aborted = false;
    DWORD writeError = 0;  // the first failed write of the document, 0 without
};

HDEV NewDevice();
void DeleteDevice(HDEV hdev);
// Null for a handle that is not a live device.
Device* DeviceOf(HDEV hdev);
// The device whose printer handle is `printer`; null when none.
Device* DeviceOfPrinter(HANDLE printer);
// A write on the printer handle of a device whose output goes to a sink:
// true when the handle is one, with the sink's answer in `result` (and
// `*written` the bytes taken); false for any other handle.
bool SinkWrite(HANDLE printer, const void* buffer, DWORD size, DWORD* written, BOOL* result);
// The driver function of the surface's device when the surface hooks it
// (`hook` 0: needs no hook bit); null otherwise.
PFN HookOf(const SURFOBJ* surface, ULONG index, FLONG hook);

// COLORREF (0x00BBGGRR) to the colour of a device with `palette` (PAL_BGR
// and bitfields: 0x00RRGGBB; PAL_RGB: unchanged).
ULONG DeviceColour(HPALETTE palette, COLORREF colour);

// ---- Surfaces and pixels -------------------------------------------------------------

// True for a bitmap the engine can draw on: STYPE_BITMAP with bits, a known
// uncompressed format, a size within bounds and a row step that holds a row.
bool DrawableBitmap(const SURFOBJ* surface);
// Row length in bytes padded to 4.
ULONGLONG Stride(LONG width, ULONG format);
ULONG ReadPixel(const SURFOBJ* surface, LONG x, LONG y);
void WritePixel(SURFOBJ* surface, LONG x, LONG y, ULONG value);
// The pixel as 0x00RRGGBB through `palette` entries (for palette formats) or
// as it stands (16-bit 5-5-5 widened).
ULONG PixelToRgb(const SURFOBJ* surface, ULONG value, const std::vector<ULONG>* palette);

// ---- Clips -------------------------------------------------------------------------------

// A region: rectangles that do not overlap, sorted top to bottom, left to
// right; right and bottom exclusive.
using Rects = std::vector<RECTL>;

struct PathRec;

struct ClipRec {
    CLIPOBJ co{};
    Rects rects;
    std::shared_ptr<PathRec> exact;  // the path the clip was made from, when known
    size_t cursor = 0;
    Rects order;  // the enumeration order of the current enumeration
};

// The engine's clip record of `clip`; null for a clip the engine did not make.
ClipRec* ClipOf(CLIPOBJ* clip);
// Fills `clip` from a region (trivial when `trivial`), with the exact path
// when given; the complexity follows the rectangles.
void SetClip(ClipRec& clip, bool trivial, const RECTL& bounds, Rects rects,
             std::shared_ptr<PathRec> exact);
// The clip's rectangles as the engine sees them for drawing within
// `limit`: a trivial or null clip answers `limit` itself.
Rects ClipRects(CLIPOBJ* clip, const RECTL& limit);

// Region operations.
Rects Intersect(const Rects& a, const Rects& b);
Rects Unite(const Rects& a, const Rects& b);
Rects Subtract(const Rects& a, const Rects& b);
Rects Xor(const Rects& a, const Rects& b);
RECTL Bounds(const Rects& rects);
Rects Normalise(Rects rects);
bool SameRects(const Rects& a, const Rects& b);

// ---- Paths ----------------------------------------------------------------------------------

struct Run {
    bool bezier = false;
    std::vector<POINTFIX> points;  // the first run of a subpath begins with its start point
};

struct Subpath {
    std::vector<Run> runs;
    bool closed = false;
};

struct PathRec {
    PATHOBJ po{};
    std::vector<Subpath> subpaths;
    size_t pointCount = 0;
    // Enumeration cursor.
    size_t sub = 0;
    size_t run = 0;
    void Recount();
};

PathRec* PathOf(PATHOBJ* path);
// A new engine path (free it with EngDeletePath).
PathRec* NewPath();
// A copy of a path as a new engine path.
PathRec* CopyPath(const PathRec& path);
// Every subpath flattened to line points (closed or not).
std::vector<std::vector<POINTFIX>> Flatten(const PathRec& path, bool* closed = nullptr);

// ---- Scan conversion -------------------------------------------------------------------------

// The device pixels whose centres lie inside the flattened polygons
// (non-zero winding or even-odd), as region rectangles; at most
// `maxRects` rectangles (FALSE beyond).
bool ScanPolygons(const std::vector<std::vector<POINTFIX>>& polygons, bool winding,
                  const RECTL& limit, Rects& out, size_t maxRects = 1u << 22);
// The outline of a stroke `width` device units wide around the polylines
// (square ends and joins, closed ones joined all round) as polygons to fill
// with winding.
std::vector<std::vector<POINTFIX>> WidenStroke(const std::vector<std::vector<POINTFIX>>& lines,
                                               const std::vector<bool>& closed, double width);

// ---- Transforms, brushes, colour translation ---------------------------------------------------

struct XformRec {
    XFORMOBJ xo{};
    XFORML m{1, 0, 0, 1, 0, 0};
};
XformRec* XformOf(XFORMOBJ* transform);
XformRec* NewXform(const XFORML& m);
void DeleteXform(XformRec* x);

struct BrushRec {
    BRUSHOBJ bo{};
    COLORREF rgb = 0;  // the application's colour (solid and hatch lines)
    COLORREF background = RGB(255, 255, 255);
    ULONG hatch = 0xFFFFFFFF;  // 0..5 for hatch brushes
    bool pattern = false;
    // The pattern, 24-bit 0x00RRGGBB values, top row first.
    LONG patWidth = 0;
    LONG patHeight = 0;
    std::vector<ULONG> patPixels;
    bool patMono = false;       // a one-bit pattern (pixels 0 or 1)
    SURFOBJ* target = nullptr;  // the surface the brush is realised for
    std::vector<BYTE> rbrush;   // the driver's realisation memory
    bool realiseTried = false;
    HPALETTE devicePalette = nullptr;
};
BrushRec* BrushOf(BRUSHOBJ* brush);
BrushRec* NewBrush();
void DeleteBrush(BrushRec* b);
// The brush's device colour at device pixel (x, y) with `origin`.
ULONG BrushPixel(BRUSHOBJ* brush, LONG x, LONG y, const POINTL* origin);

struct XlateRec {
    XLATEOBJ xo{};
    std::vector<ULONG> table;
    std::vector<ULONG> source;  // the source palette (0x00RRGGBB)
    ULONG srcMode = 0;          // PAL_* of a source without table
    ULONG dstMode = 0;
};
XlateRec* XlateOf(XLATEOBJ* translation);
XlateRec* NewXlate();
void DeleteXlate(XlateRec* x);

// The standard hatch patterns: one bit a pixel, 8 by 8, bit set = line.
bool HatchBit(ULONG hatch, LONG x, LONG y);

// ---- ROPs
// -----------------------------------------------------------------------------------------

// The ternary operation `rop3` on pattern, source and destination bits.
inline ULONG Rop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
    ULONG r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((rop3 & (1u << i)) == 0) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}
inline bool RopNeedsSource(ULONG rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); }
inline bool RopNeedsPattern(ULONG rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); }
inline bool RopNeedsDest(ULONG rop3) { return ((rop3 >> 1) & 0x55) != (rop3 & 0x55); }

// The ROP4 of a mix (foreground R2 code in the low byte, background in the
// next): the pattern-and-destination ROP3 pair.
ROP4 MixToRop4(MIX mix);

}  // namespace pfeng
