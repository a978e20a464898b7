/*
 * Keeps the drawing state of device contexts and the objects selected into them, and turns drawing
 * calls into work for a printer driver, pixels in a selected bitmap, or records in a list.
 * Contexts and objects live in two tables behind one mutex that cannot be taken twice; helpers
 * such as StateOf, ObjectOf and Snapshot expect it to be held already. A call bound for the driver
 * copies what it needs into a snapshot, lets go of the lock and then calls a PfPrinterDc function.
 * Coordinates go through the world transform, then the page transform, and reach the driver in
 * sixteenths of a device unit. A path needs BeginPath, figure calls and EndPath, in that order,
 * before it can be drawn or made into a clip.
 */
#include "platform/gdi_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>

#include "engine_internal.h"
#include "gdi_internal.h"
#include "platform/files.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/raster.h"
#include "raster_internal.h"

namespace {

// The tag tells which fields of HGDIOBJ__ carry meaning. Icons have no tag of their own: LoadIcon
// marks them Bitmap and puts their pixels in the icon fields.
enum class ObjKind { Pen, Brush, Font, Palette, Bitmap, Region };

}  // namespace

// One structure serves all kinds of object, and a handle is simply its address. Handles are looked
// up in Objects() before use, so one that is not in the table gives null instead of being
// followed.
struct HGDIOBJ__ {
    ObjKind kind = ObjKind::Pen;
    // DeleteObject answers TRUE for a stock object but leaves it in place. A stock bitmap also
    // takes no pixels: TargetOf and SetDIBits both refuse it.
    bool stock = false;
    bool system = false;  // a system colour's brush: never deleted
    COLORREF colour = 0;
    int width = 0;
    LOGFONTW font{};
    // Bitmaps: 24-bit rows, bottom-up, padded to 4 bytes (a one-bit bitmap
    // keeps black and white there, with `mono` set).
    int bmWidth = 0;
    int bmHeight = 0;
    // For a bitmap with pixels the size is Stride24(bmWidth) * bmHeight. An icon leaves this empty
    // although its width and height are set, so code about to write here compares the size first.
    std::vector<BYTE> rows;
    bool mono = false;
    // A device-independent section: the caller holds a pointer to `rows`,
    // which therefore never moves while the bitmap lives.
    bool dibSection = false;
    // Icons: the chosen image of the icon group at its own size, 24-bit
    // rows bottom-up like a bitmap's, and its mask in the same layout
    // (white where the icon is transparent).  Empty when the image could
    // not be read: the icon then draws nothing.
    int iconWidth = 0;
    int iconHeight = 0;
    std::vector<BYTE> iconImage;
    std::vector<BYTE> iconMask;
    // The stock DC brush and DC pen take the context's colour.
    bool dcColour = false;
    // Pens: style bits, geometric kind, user style; width as given.
    DWORD penStyle = 0;
    bool geometric = false;
    bool nullPen = false;
    // Filled only for PS_USERSTYLE pens, with 1 to 16 entries as ExtCreatePen checks.
    std::vector<DWORD> userStyle;
    // Brushes: BS_* kind, hatch style, pattern (from a bitmap).
    UINT brushStyle = BS_SOLID;
    int hatch = 0;
    LONG patWidth = 0;
    LONG patHeight = 0;
    std::vector<ULONG> patPixels;  // 0x00RRGGBB, or 0/1 for one-bit patterns, top row first
    bool patMono = false;
    // Regions: device rectangles.
    pfeng::Rects region;
};

namespace {

constexpr XFORM kIdentity{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};

// StateOf creates one of these with the defaults below the first time it meets a live context.
// SaveDC stacks copies of it, so a new field is saved and restored with the rest unless SaveDC and
// RestoreDC treat it specially, as they do the path, the items and the stack itself.
struct DcState {
    // Three states come from these two flags: no path (both false), recording (inPath) and
    // finished (pathDone). BeginPath and EndPath set one and clear the other, so they are not true
    // together.
    bool inPath = false;
    bool pathDone = false;
    // Points stay in logical units until the path is used, so the transform in force at that
    // moment applies to the whole path. `types` holds one entry for each point, and the two lists
    // must grow and empty together.
    std::vector<POINT> path;
    std::vector<BYTE> types;
    // In logical units. MoveToEx, LineTo, PolylineTo and PolyBezierTo move it; Polyline, Polygon,
    // PolyBezier, Rectangle and Ellipse leave it alone.
    POINT current{0, 0};
    XFORM world = kIdentity;
    // Null here means nothing was selected. Snapshot then uses a black pen and a white brush, and
    // the text code falls back to a height of 16.
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ palette = nullptr;
    HGDIOBJ bitmap = nullptr;
    COLORREF dcBrush = RGB(255, 255, 255);
    COLORREF dcPen = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = RGB(0, 0, 0);
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    POINT brushOrg{0, 0};
    float miterLimit = 10;
    // The page transform.
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    // Neither extent holds a zero: SetPair refuses it in the scalable modes and stores nothing in
    // the others. PageTransform divides by these without a test of its own.
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    // The clip, device units; with the path polygons it came from when known.
    bool clipped = false;
    // An empty list with `clipped` set means that everything is cut away, which is not the same as
    // having no clip.
    pfeng::Rects clip;
    std::shared_ptr<PfClipShape> clipShape;
    // A printer context with a driver draws through it.
    bool driver = false;
    // PageTransform needs these for the metric, English and twips modes, where a logical unit is a
    // real length.
    int dpiX = 96;
    int dpiY = 96;
    int stretchMode = BLACKONWHITE;
    // Oldest first: level n, as SaveDC returns it, is entry n - 1.
    std::vector<DcState> saved;
    // Collects what was drawn without a driver, in call order, until PfClearDrawnItems empties it.
    std::vector<PfDrawnItem> items;
};

// A plain mutex: a thread that already holds it and calls another function here that takes it
// would hang. That is why several functions below close a block before they call on. Being a local
// static, it is built at first use.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// A map keeps its nodes in place, so a DcState pointer stays good while entries for other contexts
// are added. Only PfGdiForgetContext removes an entry.
std::map<HDC, DcState>& States() {
    static std::map<HDC, DcState> states;
    return states;
}

// Owns the objects. The key is the same address as the pointer it maps to, so erasing the entry
// frees the object and ends the handle at once.
std::map<HGDIOBJ, std::unique_ptr<HGDIOBJ__>>& Objects() {
    static std::map<HGDIOBJ, std::unique_ptr<HGDIOBJ__>> objects;
    return objects;
}

// Callers hold the lock.
DcState* StateOf(HDC dc) {
    // Indexing the map creates the default state on first sight, so contexts need no setup call
    // here. The test before it keeps null and dead handles from gaining an entry.
    if (dc == nullptr || !PfGdiIsContext(dc)) return nullptr;
    return &States()[dc];
}

// Gives null for a null, unknown or deleted handle. Callers hold the lock, and must not use the
// pointer after releasing it, since another thread may then delete the object.
HGDIOBJ__* ObjectOf(HGDIOBJ object) {
    auto it = Objects().find(object);
    return it == Objects().end() ? nullptr : it->second.get();
}

// Callers hold the lock. The table takes ownership, so the address has to be read before the move
// empties the pointer.
HGDIOBJ NewObject(std::unique_ptr<HGDIOBJ__> object) {
    HGDIOBJ handle = object.get();
    Objects()[handle] = std::move(object);
    return handle;
}

// Built once, with the lock held because NewObject writes the table. GetStockObject and
// SelectObject share this one brush, and `dcColour` makes Snapshot take its colour from the
// context that draws with it.
HGDIOBJ StockDcBrush() {
    static HGDIOBJ brush = [] {
        auto object = std::make_unique<HGDIOBJ__>();
        object->kind = ObjKind::Brush;
        object->stock = true;
        object->dcColour = true;
        return NewObject(std::move(object));
    }();
    return brush;
}

// What a new memory context holds: a 1 by 1 mono bitmap, never drawn on.
HGDIOBJ StockMonoBitmap() {
    static HGDIOBJ bitmap = [] {
        auto object = std::make_unique<HGDIOBJ__>();
        object->kind = ObjKind::Bitmap;
        object->stock = true;
        object->bmWidth = 1;
        object->bmHeight = 1;
        object->mono = true;
        // One 24-bit pixel padded to 4 bytes, all zero and therefore black.
        object->rows.assign(4, 0);
        return NewObject(std::move(object));
    }();
    return bitmap;
}

// Points are row vectors: x' = x * eM11 + y * eM21 + eDx. The sums are made in double and halves
// round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
POINT Map(const XFORM& x, POINT p) {
    const double fx = p.x * static_cast<double>(x.eM11) + p.y * static_cast<double>(x.eM21) +
                      static_cast<double>(x.eDx);
    const double fy = p.x * static_cast<double>(x.eM12) + p.y * static_cast<double>(x.eM22) +
                      static_cast<double>(x.eDy);
    return POINT{static_cast<LONG>(std::lround(fx)), static_cast<LONG>(std::lround(fy))};
}

// Path points are added through here so that `path` and `types` keep the same length.
void AddPoint(DcState& s, LONG x, LONG y, BYTE type) {
    s.path.push_back(POINT{x, y});
    s.types.push_back(type);
}

// Four points are enough: the close flag on the last one stands for the edge back to the start.
void AddBox(DcState& s, LONG l, LONG t, LONG r, LONG b) {
    AddPoint(s, l, t, PT_MOVETO);
    AddPoint(s, r, t, PT_LINETO);
    AddPoint(s, r, b, PT_LINETO);
    AddPoint(s, l, b, PT_LINETO | PT_CLOSEFIGURE);
}

// The page transform of the mapping mode (window to viewport).
XFORM PageTransform(const DcState& s) {
    // In the fixed modes the scale is dots per inch over units per inch. MM_LOMETRIC has 254 units
    // to the inch, so at 96 dpi 100 units are about 37.8 pixels. The y scale is negative because y
    // grows upwards in those modes.
    double sx = 1, sy = 1;
    switch (s.mapMode) {
        case MM_LOMETRIC:
            sx = s.dpiX / 254.0, sy = -s.dpiY / 254.0;
            break;
        case MM_HIMETRIC:
            sx = s.dpiX / 2540.0, sy = -s.dpiY / 2540.0;
            break;
        case MM_LOENGLISH:
            sx = s.dpiX / 100.0, sy = -s.dpiY / 100.0;
            break;
        case MM_HIENGLISH:
            sx = s.dpiX / 1000.0, sy = -s.dpiY / 1000.0;
            break;
        case MM_TWIPS:
            sx = s.dpiX / 1440.0, sy = -s.dpiY / 1440.0;
            break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            // Device units per logical unit: a window of 100 shown in a viewport of 200 gives 2. A
            // negative extent mirrors that axis.
            sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
            sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
            // Both axes take the smaller of the two scales so that shapes keep their proportions,
            // while each keeps its own sign: 2 and -3 become 2 and -2.
            if (s.mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::fabs(sx), std::fabs(sy));
                sx = sx < 0 ? -m : m;
                sy = sy < 0 ? -m : m;
            }
            break;
        default:
            break;
    }
    // The offsets put the window origin on the viewport origin. With scale 2, window origin 10 and
    // viewport origin 5 the offset is 5 - 20 = -15, and logical 10 lands on 20 - 15 = 5.
    return XFORM{static_cast<float>(sx),
                 0,
                 0,
                 static_cast<float>(sy),
                 static_cast<float>(s.viewportOrg.x - s.windowOrg.x * sx),
                 static_cast<float>(s.viewportOrg.y - s.windowOrg.y * sy)};
}

// Logical to device: the world transform, then the page transform.
XFORM ToDevice(const DcState& s) {
    // With no scale and no origins the page transform is the identity, so the world transform is
    // already the answer. UnitScale then sees its exact values.
    if (s.mapMode == MM_TEXT && s.windowOrg.x == 0 && s.windowOrg.y == 0 && s.viewportOrg.x == 0 &&
        s.viewportOrg.y == 0)
        return s.world;
    XFORM r;
    const XFORM page = PageTransform(s);
    // The order matters: CombineTransform applies its second argument first and its third
    // afterwards.
    CombineTransform(&r, &s.world, &page);
    return r;
}

// Same sums as Map, but the result is in sixteenths of a device unit: 2.5 becomes 40. The rounded
// value is clamped before it is narrowed to 32 bits, so a far-off point sticks to the edge of the
// range and does not wrap to the other side.
POINTFIX MapFix(const XFORM& x, POINT p) {
    const double fx = p.x * static_cast<double>(x.eM11) + p.y * static_cast<double>(x.eM21) +
                      static_cast<double>(x.eDx);
    const double fy = p.x * static_cast<double>(x.eM12) + p.y * static_cast<double>(x.eM22) +
                      static_cast<double>(x.eDy);
    auto fix = [](double v) {
        return static_cast<FIX>(std::clamp(std::llround(v * 16.0), -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    };
    return POINTFIX{fix(fx), fix(fy)};
}

// Device units are logical units: the right and bottom edges of shapes
// drawn at once are left out there.
bool UnitScale(const XFORM& x) { return x.eM11 == 1 && x.eM22 == 1 && x.eM12 == 0 && x.eM21 == 0; }

// The arguments come in the order in which bitmap rows store them. The result has red on top
// (0x00RRGGBB), the reverse of a COLORREF, where red is the low byte; mixing the two swaps red and
// blue.
ULONG ToRgb(BYTE b, BYTE g, BYTE r) {
    return (static_cast<ULONG>(r) << 16) | (static_cast<ULONG>(g) << 8) | b;
}

// What the driver needs of the context for one drawing call.
PfDrawSnapshot Snapshot(const DcState& s) {
    // Callers hold the lock, and use the result after dropping it. A field added here has to carry
    // its own data and not point into an object that another thread may delete.
    PfDrawSnapshot d;
    if (HGDIOBJ__* pen = ObjectOf(s.pen)) {
        d.pen.null = pen->nullPen;
        d.pen.geometric = pen->geometric;
        d.pen.style = pen->penStyle;
        d.pen.width = static_cast<float>(pen->width);
        // A DC pen has no colour of its own, so the context's colour is read at the moment of
        // drawing. The brush below works in the same way.
        d.pen.colour = pen->dcColour ? s.dcPen : pen->colour;
        d.pen.user = pen->userStyle;
    } else {
        d.pen.colour = RGB(0, 0, 0);
    }
    if (HGDIOBJ__* brush = ObjectOf(s.brush)) {
        d.brush.style = brush->brushStyle;
        d.brush.colour = brush->dcColour ? s.dcBrush : brush->colour;
        d.brush.hatch = brush->hatch;
        d.brush.width = brush->patWidth;
        d.brush.height = brush->patHeight;
        d.brush.pixels = brush->patPixels;
        d.brush.mono = brush->patMono;
    } else {
        d.brush.colour = RGB(255, 255, 255);
    }
    d.rop2 = s.rop2;
    d.fillMode = s.fillMode;
    d.bkMode = s.bkMode;
    d.bkColour = s.bkColour;
    d.textColour = s.textColour;
    d.brushOrg = s.brushOrg;
    d.miterLimit = s.miterLimit;
    // World and page transform are merged here, so the receiver has one matrix to apply.
    d.toDevice = ToDevice(s);
    d.clipped = s.clipped;
    d.clip = s.clip;
    d.clipShape = s.clipShape;
    return d;
}

// Maps the points with the transform in force now and leaves the types as they are. Callers hold
// the lock.
PfFigure FigureOf(const DcState& s, const std::vector<POINT>& points,
                  const std::vector<BYTE>& types) {
    PfFigure f;
    const XFORM x = ToDevice(s);
    for (const POINT& p : points) f.points.push_back(MapFix(x, p));
    f.types = types;
    return f;
}

enum class Shape { Line, Polyline, Polygon, Bezier, Box, Ellipse };

// Adds an ellipse as four quarter curves, starting at the right end of the
// middle line.
void AddEllipse(DcState& s, int left, int top, int right, int bottom) {
    // Halves are kept as fractions, so a box from 0 to 5 has its centre at 2.5 and stays symmetric
    // until the points are rounded.
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // The usual factor, 4/3 * (sqrt(2) - 1), that places the control points of a cubic curve so
    // that it follows a quarter circle closely.
    const double k = 0.5522847498;
    auto pt = [&](double x, double y, BYTE type) {
        AddPoint(s, static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y)), type);
    };
    // One move and four groups of three make 13 points, going right, top, left, bottom. In a box
    // from 0 to 20 the first control point is (20, 10 - 5.52), which rounds to (20, 4).
    pt(cx + rx, cy, PT_MOVETO);
    pt(cx + rx, cy - k * ry, PT_BEZIERTO);
    pt(cx + k * rx, cy - ry, PT_BEZIERTO);
    pt(cx, cy - ry, PT_BEZIERTO);
    pt(cx - k * rx, cy - ry, PT_BEZIERTO);
    pt(cx - rx, cy - k * ry, PT_BEZIERTO);
    pt(cx - rx, cy, PT_BEZIERTO);
    pt(cx - rx, cy + k * ry, PT_BEZIERTO);
    pt(cx - k * rx, cy + ry, PT_BEZIERTO);
    pt(cx, cy + ry, PT_BEZIERTO);
    pt(cx + k * rx, cy + ry, PT_BEZIERTO);
    pt(cx + rx, cy + k * ry, PT_BEZIERTO);
    // The last curve ends on the starting point and also carries the close flag, so that a pen
    // joins the ends there and puts no caps on them.
    pt(cx + rx, cy, PT_BEZIERTO | PT_CLOSEFIGURE);
}

// A figure call: inside a path it adds to the path; on a printer context
// with a driver it draws at once; elsewhere nothing is drawn (only the
// current position moves).  `add` appends the figure's points.
template <typename Add>
BOOL Figure(HDC dc, int kind, bool ellipse, Add add) {
    // `kind` uses the numbers that DrawPath uses: 1 strokes, 2 fills, 3 does both. These two live
    // outside the block because the driver is called after the lock is gone.
    PfDrawSnapshot state;
    PfFigure figure;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr) return FALSE;
        if (s->inPath || !s->driver) {
            std::vector<POINT> scratchPoints;
            std::vector<BYTE> scratchTypes;
            // Outside a path a finished path may still be waiting to be drawn. It is set aside so
            // that `add` starts from an empty one, then swapped back; the new points end up in the
            // scratch lists and vanish, while a moved current position stays.
            if (!s->inPath) {
                scratchPoints.swap(s->path);
                scratchTypes.swap(s->types);
            }
            const bool ok = add(*s);
            if (!s->inPath) {
                scratchPoints.swap(s->path);
                scratchTypes.swap(s->types);
            }
            return ok ? TRUE : FALSE;
        }
        // The same exchange for an immediate drawing. Without it LineTo would find the old path
        // not empty, leave out its starting point, and the figure would contain the old points
        // too.
        std::vector<POINT> keepPoints;
        std::vector<BYTE> keepTypes;
        keepPoints.swap(s->path);
        keepTypes.swap(s->types);
        const bool ok = add(*s);
        // Has to come before the lists are swapped back, while `path` still holds just this
        // figure.
        figure = FigureOf(*s, s->path, s->types);
        keepPoints.swap(s->path);
        keepTypes.swap(s->types);
        if (!ok) return FALSE;
        figure.ellipse = ellipse;
        state = Snapshot(*s);
    }
    // The lock is released by now, so the printer code may call functions here that take it. A
    // figure without points is a success with nothing to draw.
    if (figure.points.empty()) return TRUE;
    return PfPrinterDcPath(dc, state, figure, kind);
}

// The count is taken as a long long so that a large unsigned count stays large instead of turning
// negative. A null pointer is refused even for a count of zero, so PolyBezierTo handles that case
// separately.
bool BadPoints(const POINT* points, long long count, long long minimum) {
    return points == nullptr || count < minimum || count > PF_GDI_MAX_POINTS;
}

// Draws the finished path and uses it up: a second call fails until another BeginPath and EndPath.
// While a path is still being recorded it fails and changes nothing.
BOOL DrawPath(HDC dc, PfDrawKind kind) {
    PfDrawSnapshot state;
    PfFigure figure;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr || s->inPath || !s->pathDone) return FALSE;
        if (s->driver) {
            figure = FigureOf(*s, s->path, s->types);
            state = Snapshot(*s);
        } else {
            // Without a driver the drawing is kept as a record, in whole device units, with the
            // pen and brush colours of this moment.
            PfDrawnItem item;
            item.kind = kind;
            const XFORM x = ToDevice(*s);
            for (const POINT& p : s->path) item.points.push_back(Map(x, p));
            item.types = s->types;
            if (HGDIOBJ__* pen = ObjectOf(s->pen)) {
                item.penColour = pen->colour;
                item.penWidth = pen->width;
            } else {
                item.penWidth = 1;
            }
            if (HGDIOBJ__* brush = ObjectOf(s->brush))
                item.brushColour = brush->dcColour ? s->dcBrush : brush->colour;
            else
                item.brushColour = RGB(255, 255, 255);
            s->items.push_back(std::move(item));
        }
        // The path is dropped before the driver has been asked, so a driver that fails does not
        // leave it behind for another try.
        s->path.clear();
        s->types.clear();
        s->pathDone = false;
        // Tested inside the block because `s` may no longer be used once the lock is released.
        if (!s->driver) return TRUE;
    }
    if (figure.points.empty()) return TRUE;
    // The numbers match the `kind` that the figure functions hand to Figure.
    const int k = kind == PfDrawKind::Stroke ? 1 : kind == PfDrawKind::Fill ? 2 : 3;
    return PfPrinterDcPath(dc, state, figure, k);
}

// Closes the file on whichever return ReadAll takes after opening it.
struct FileCloser {
    HANDLE file;
    ~FileCloser() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// Gives the whole file or fails. An empty file counts as read, and DecodeBitmap then refuses it
// because no header fits.
bool ReadAll(LPCWSTR name, std::vector<BYTE>& bytes) {
    HANDLE file =
        CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FileCloser closer{file};
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // 0xFFFFFFFF is how GetFileSize reports failure, and a high part other than zero means 4 GB or
    // more. The limit is checked before memory is set aside.
    if (size == 0xFFFFFFFF || high != 0 || size > kMaxBitmapFileBytes) return false;
    bytes.resize(size);
    DWORD read = 0;
    // A read that returns fewer bytes than asked for is a failure, so the decoder is not given a
    // half-filled buffer.
    return size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
}

template <class T>
bool ReadAt(const std::vector<BYTE>& bytes, size_t offset, T& out) {
    // The offset is compared first; otherwise the subtraction could wrap around and let a far
    // offset through.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    // Copied bytewise because the offset need not be aligned for T.
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Bytes of a 24-bit row, rounded up to whole 32-bit words: width 5 is 120 bits, which takes 4
// words or 16 bytes. Code that steps through `rows` must use this same stride.
size_t Stride24(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

// Decodes an uncompressed bitmap file into 24-bit bottom-up rows; a file
// whose rows are stored top-down (a negative height) is turned over.
bool DecodeBitmap(const std::vector<BYTE>& bytes, HGDIOBJ__& out) {
    // All the checks come before `out` is written, so it is unchanged when the answer is false.
    // `mono` is not touched, so a one-bit file becomes an ordinary 24-bit bitmap.
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    // The two letters "BM" read as a little-endian word.
    if (!ReadAt(bytes, 0, file) || file.bfType != 0x4D42) return false;
    if (!ReadAt(bytes, sizeof(file), info)) return false;
    // The plain, version 4 and version 5 headers start with the same fields, so reading the first
    // 40 bytes is enough; `biSize` is used later to step over the rest.
    if (info.biSize != 40 && info.biSize != 108 && info.biSize != 124) return false;
    // The bounds keep the size arithmetic small, and the lower bound on the height lets it be
    // negated below without overflow.
    if (info.biCompression != BI_RGB || info.biWidth <= 0 || info.biHeight == 0 ||
        info.biWidth > 32768 || info.biHeight > 32768 || info.biHeight < -32768)
        return false;
    const bool topDown = info.biHeight < 0;
    const int bits = info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::vector<RGBQUAD> table;
    if (bits <= 8) {
        // Zero means a full table, such as 16 entries for 4 bits. A shorter table is allowed, and
        // an index beyond it gives black further down.
        size_t count = info.biClrUsed != 0 ? info.biClrUsed : (1U << bits);
        if (count > 256) return false;
        table.resize(count);
        const size_t at = sizeof(file) + info.biSize;
        for (size_t i = 0; i < count; ++i)
            if (!ReadAt(bytes, at + i * 4, table[i])) return false;
    }
    const int width = info.biWidth;
    const int height = topDown ? -info.biHeight : info.biHeight;
    // Source rows are padded to 4 bytes as well: 5 pixels of 4 bits are 20 bits, and that takes 4
    // bytes.
    const size_t srcStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // Dividing what is left by the row size avoids a product that might overflow. The row size is
    // at least 4, because width and bit count are both positive here.
    if (file.bfOffBits > bytes.size() ||
        (bytes.size() - file.bfOffBits) / srcStride < static_cast<size_t>(height))
        return false;
    const size_t dstStride = Stride24(width);
    if (dstStride > kMaxBitmapDecodedBytes / static_cast<size_t>(height)) return false;
    out.rows.assign(dstStride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const BYTE* src = bytes.data() + file.bfOffBits + srcStride * static_cast<size_t>(y);
        // The destination is bottom-up: in a top-down file of 10 rows, stored row 0 goes to row 9.
        const int row = topDown ? height - 1 - y : y;
        BYTE* dst = out.rows.data() + dstStride * static_cast<size_t>(row);
        for (int x = 0; x < width; ++x) {
            BYTE b = 0, g = 0, r = 0;
            if (bits >= 24) {
                // Takes 3 or 4 bytes for a pixel; the fourth byte of a 32-bit pixel is ignored.
                const BYTE* p = src + static_cast<size_t>(x) * (bits / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits of a byte. For 4 bits and x = 3, bit
                // is 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
                const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1U << bits) - 1);
                if (index < table.size()) {
                    b = table[index].rgbBlue;
                    g = table[index].rgbGreen;
                    r = table[index].rgbRed;
                }
            }
            dst[x * 3] = b;
            dst[x * 3 + 1] = g;
            dst[x * 3 + 2] = r;
        }
    }
    out.bmWidth = width;
    out.bmHeight = height;
    return true;
}

// A bitmap resource is the file without its 14-byte file header: the info
// header, the colour table and the rows.  The rows start after the table,
// whose size the header gives; the file decoder checks everything else.
bool DecodePackedDib(const BYTE* data, size_t size, HGDIOBJ__& out) {
    if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER info{};
    std::memcpy(&info, data, sizeof info);
    if (info.biSize != 40 && info.biSize != 108 && info.biSize != 124) return false;
    size_t table = 0;
    if (info.biBitCount <= 8) {
        // A table length of zero again means the full size. A bit count of 0 gets through here
        // with one entry, and DecodeBitmap then refuses it.
        table = info.biClrUsed != 0 ? info.biClrUsed : (1U << (info.biBitCount & 15));
        if (table > 256) return false;
    } else if (info.biClrUsed <= 256) {
        // Deeper images may still carry a table. Their pixels do not use it, but the rows start
        // after it.
        table = info.biClrUsed;
    } else {
        return false;
    }
    // With a 40-byte header a 24-bit image without a table starts at 14 + 40 = 54, and an 8-bit
    // one with a full table at 54 + 1024 = 1078. An offset beyond the data is caught by
    // DecodeBitmap.
    const size_t offset = sizeof(BITMAPFILEHEADER) + info.biSize + table * 4;
    std::vector<BYTE> bytes(sizeof(BITMAPFILEHEADER) + size);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfSize = static_cast<DWORD>(bytes.size());
    file.bfOffBits = static_cast<DWORD>(offset);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, data, size);
    return DecodeBitmap(bytes, out);
}

}  // namespace

// To be called when a context goes away. Without it a later context that gets the same handle
// value would inherit the old state. The objects that were selected stay in existence.
void PfGdiForgetContext(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    States().erase(dc);
}

// ---- Objects -------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Pen;
    // A width of zero means the thinnest line, so it is stored as 1.
    object->width = width < 1 ? 1 : width;
    object->colour = colour;
    object->penStyle = static_cast<DWORD>(style) & PS_STYLE_MASK;
    object->nullPen = object->penStyle == PS_NULL;
    // Wider than one unit the platform makes a geometric pen with round ends.
    object->geometric = width > 1;
    // Dash patterns are kept for one-unit pens only: a dotted pen of width 3 becomes solid. Null
    // and inside-frame pens keep their style at any width.
    if (object->geometric && object->penStyle != PS_SOLID && object->penStyle != PS_NULL &&
        object->penStyle != PS_INSIDEFRAME)
        object->penStyle = PS_SOLID;
    // Taken only once the object is complete, so no other thread can find it half filled.
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) return nullptr;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Font;
    object->font = *font;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // Just the version is checked. The entries are not read or kept, so the palette serves as a
    // handle that SelectPalette accepts.
    if (palette == nullptr || palette->palVersion != 0x300) return nullptr;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Palette;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

namespace {

HGDIOBJ StockGuiFont() {
    // Callers hold the lock; the screen's resolution is read before.
    static HGDIOBJ font = nullptr;
    // Built at the first request and kept, so the size follows the screen resolution found at that
    // time.
    if (font == nullptr) {
        auto object = std::make_unique<HGDIOBJ__>();
        object->kind = ObjKind::Font;
        object->stock = true;
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // A negative height asks for character height instead of cell height. 8 points at 96 dpi
        // are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so the field holds -11.
        object->font.lfHeight = -MulDiv(8, dpi > 0 ? dpi : 96, 72);
        object->font.lfWeight = FW_NORMAL;
        const char16_t face[] = u"MS Shell Dlg";
        // The array length includes the closing zero, so the name is terminated by the copy.
        std::copy(face, face + sizeof(face) / sizeof(face[0]), object->font.lfFaceName);
        font = NewObject(std::move(object));
    }
    return font;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
    std::lock_guard<std::mutex> guard(Lock());
    // These two have their own keepers: the DC brush because SelectObject hands it out too, the
    // font because it depends on the screen.
    if (index == DC_BRUSH) return StockDcBrush();
    if (index == DEFAULT_GUI_FONT) return StockGuiFont();
    // Keeps one object for an index, so that repeated calls give equal handles. The lock taken
    // above guards this map as well.
    static std::map<int, HGDIOBJ> stock;
    auto it = stock.find(index);
    if (it != stock.end()) return it->second;
    auto object = std::make_unique<HGDIOBJ__>();
    object->stock = true;
    switch (index) {
        case WHITE_BRUSH:
        case LTGRAY_BRUSH:
        case GRAY_BRUSH:
        case DKGRAY_BRUSH:
        case BLACK_BRUSH: {
            // Indexed directly by the brush number: the five brushes from white to black are
            // numbered 0 to 4.
            static const BYTE level[] = {255, 192, 128, 64, 0};
            object->kind = ObjKind::Brush;
            object->colour = RGB(level[index], level[index], level[index]);
            break;
        }
        case NULL_BRUSH:
            object->kind = ObjKind::Brush;
            object->brushStyle = BS_NULL;
            break;
        case WHITE_PEN:
        case BLACK_PEN:
        case NULL_PEN:
        case DC_PEN:
            object->kind = ObjKind::Pen;
            object->width = 1;
            object->colour = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
            object->nullPen = index == NULL_PEN;
            object->penStyle = index == NULL_PEN ? PS_NULL : PS_SOLID;
            object->dcColour = index == DC_PEN;
            break;
        default:
            // An unknown index leaves no trace: the unregistered object is freed on return and
            // nothing enters the map.
            return nullptr;
    }
    HGDIOBJ handle = NewObject(std::move(object));
    stock[index] = handle;
    return handle;
}

// A null buffer asks for the size needed, and a smaller buffer gets just the first `size` bytes.
// Fonts and bitmaps are answered, icons among the latter; other kinds give 0.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(object);
    if (o == nullptr) return 0;
    if (o->kind == ObjKind::Font) {
        if (buffer == nullptr) return static_cast<int>(sizeof(LOGFONTW));
        const int n = std::min<int>(size, static_cast<int>(sizeof(LOGFONTW)));
        if (n <= 0) return 0;
        std::memcpy(buffer, &o->font, static_cast<size_t>(n));
        return n;
    }
    if (o->kind == ObjKind::Bitmap) {
        if (buffer == nullptr) return static_cast<int>(sizeof(BITMAP));
        // Row sizes differ by kind: a one-bit bitmap 17 pixels wide reports 4 bytes, a colour one
        // 5 pixels wide reports 16.
        BITMAP bm{};
        bm.bmWidth = o->bmWidth;
        bm.bmHeight = o->bmHeight;
        // A one-bit bitmap says so, with rows of whole words, whatever it
        // keeps inside.
        bm.bmWidthBytes =
            o->mono ? ((o->bmWidth + 15) / 16) * 2 : ((o->bmWidth * 24 + 31) / 32) * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = o->mono ? 1 : 24;
        // Other bitmaps report a null pointer, so their pixels are not exposed to the caller.
        if (o->dibSection) bm.bmBits = o->rows.data();
        const int n = std::min<int>(size, static_cast<int>(sizeof(BITMAP)));
        if (n <= 0) return 0;
        std::memcpy(buffer, &bm, static_cast<size_t>(n));
        return n;
    }
    return 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    bool region = false;
    {
        // This first look only finds the kind. SelectClipRgn takes the lock itself, so the block
        // has to end before that call.
        std::lock_guard<std::mutex> guard(Lock());
        HGDIOBJ__* o = ObjectOf(object);
        if (o == nullptr) return nullptr;
        region = o->kind == ObjKind::Region;
    }
    // Selecting a region sets the clip; the answer is the region's kind.
    if (region) return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(dc, object)));
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Looked up a second time because the lock was free in between and the object may have been
    // deleted.
    HGDIOBJ__* o = ObjectOf(object);
    if (s == nullptr || o == nullptr) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
        case ObjKind::Pen:
            slot = &s->pen;
            break;
        case ObjKind::Brush:
            slot = &s->brush;
            break;
        case ObjKind::Font:
            slot = &s->font;
            break;
        case ObjKind::Bitmap:
            slot = &s->bitmap;
            break;
        case ObjKind::Palette:
        case ObjKind::Region:
            // Palettes are selected through SelectPalette, and regions were dealt with before the
            // switch.
            return nullptr;
    }
    HGDIOBJ previous = *slot;
    *slot = object;
    // A context's default objects are the stock brush and "nothing" for the
    // others; callers only select back what they were given.
    if (previous == nullptr && o->kind == ObjKind::Brush) previous = StockDcBrush();
    // The stock bitmap is what callers later select back to release their own, and TargetOf
    // refuses to draw on it.
    if (previous == nullptr && o->kind == ObjKind::Bitmap) previous = StockMonoBitmap();
    // A pen or font selected for the first time has no predecessor to report, so the new handle
    // itself is returned and the result is not null, which would read as failure.
    return previous != nullptr ? previous : object;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(object);
    if (o == nullptr) return FALSE;
    // Reported as a success although nothing happens, so callers may delete what they got without
    // knowing where it came from. The caches of stock objects and system brushes rely on it.
    if (o->stock || o->system) return TRUE;
    // The handle is taken out of the contexts before the object is freed. A later object may get
    // the same address, and would otherwise appear selected where nobody selected it.
    for (auto& [dc, s] : States())
        for (HGDIOBJ* slot : {&s.pen, &s.brush, &s.font, &s.palette, &s.bitmap})
            if (*slot == object) *slot = nullptr;
    Objects().erase(object);
    return TRUE;
}

// Takes effect at the next drawing call, and only where the selected brush has `dcColour` set.
COLORREF SetDCBrushColor(HDC dc, COLORREF colour) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return 0xFFFFFFFF;
    const COLORREF previous = s->dcBrush;
    s->dcBrush = colour;
    return previous;
}

COLORREF GetTextColor(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    return s != nullptr ? s->textColour : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    return s != nullptr ? s->bkColour : CLR_INVALID;
}

namespace {
// The system colours: a light, flat scheme of our own.
bool SysColour(int index, COLORREF& colour) {
    // The separate truth value lets GetSysColorBrush refuse an unknown index. GetSysColor can
    // answer only with 0, which is black as well.
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_HIGHLIGHTTEXT:
            colour = RGB(255, 255, 255);
            return true;
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
            colour = RGB(0, 0, 0);
            return true;
        case COLOR_HIGHLIGHT:
            colour = RGB(0, 102, 204);
            return true;
        case COLOR_BTNFACE:
            colour = RGB(240, 240, 240);
            return true;
        case COLOR_BTNSHADOW:
            colour = RGB(160, 160, 160);
            return true;
        case COLOR_GRAYTEXT:
            colour = RGB(109, 109, 109);
            return true;
        case COLOR_3DDKSHADOW:
            colour = RGB(105, 105, 105);
            return true;
        default:
            return false;
    }
}
}  // namespace

DWORD GetSysColor(int index) {
    COLORREF colour = 0;
    return SysColour(index, colour) ? colour : 0;
}

// One brush is kept for an index, so two indexes with equal colours still have different brushes.
// The `system` mark stops DeleteObject from freeing a brush that the map would go on handing out.
HBRUSH GetSysColorBrush(int index) {
    COLORREF colour = 0;
    if (!SysColour(index, colour)) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    static std::map<int, HGDIOBJ> brushes;
    auto it = brushes.find(index);
    if (it != brushes.end()) return it->second;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Brush;
    object->system = true;
    object->colour = colour;
    HGDIOBJ brush = NewObject(std::move(object));
    brushes[index] = brush;
    return brush;
}

int SetBkMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Both valid modes differ from zero, so 0 is free to mean failure.
    if (s == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = s->bkMode;
    s->bkMode = mode;
    return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    HGDIOBJ__* o = ObjectOf(palette);
    // A handle of another kind is refused here, so the palette slot holds a palette or null.
    if (s == nullptr || o == nullptr || o->kind != ObjKind::Palette) return nullptr;
    HPALETTE previous = s->palette;
    s->palette = palette;
    return previous != nullptr ? previous : palette;
}

// Answers 0 changed entries for a live context, since palettes have no effect on the colours used
// here.
UINT RealizePalette(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    return StateOf(dc) != nullptr ? 0 : static_cast<UINT>(GDI_ERROR);
}

// ---- Paths ---------------------------------------------------------------

BOOL BeginPath(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    // Throws away an earlier path, finished or not. The current position is kept, so a LineTo that
    // comes first starts from there.
    s->inPath = true;
    s->pathDone = false;
    s->path.clear();
    s->types.clear();
    return TRUE;
}

// Changes just the two flags. The points wait for StrokePath, FillPath, StrokeAndFillPath or
// SelectClipPath to use them up; GetPath reads them and leaves them in place.
BOOL EndPath(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || !s->inPath) return FALSE;
    s->inPath = false;
    s->pathDone = true;
    return TRUE;
}

BOOL CloseFigure(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || !s->inPath || s->types.empty()) return FALSE;
    // The flag goes on the point added last. It adds no point and does not move the current
    // position.
    s->types.back() |= PT_CLOSEFIGURE;
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    // Written before the position changes, so the caller may pass it to a later call and go back.
    if (previous != nullptr) *previous = s->current;
    s->current = POINT{x, y};
    // Outside a path a move is just remembered, and the next LineTo puts it in as its starting
    // point.
    if (s->inPath) AddPoint(*s, x, y, PT_MOVETO);
    return TRUE;
}

// In immediate drawing Figure hands over an empty path, so a segment from the current position is
// made on each call. In a path the starting point is added for the first segment alone.
BOOL LineTo(HDC dc, int x, int y) {
    return Figure(dc, 1, false, [&](DcState& st) {
        if (st.path.empty()) AddPoint(st, st.current.x, st.current.y, PT_MOVETO);
        AddPoint(st, x, y, PT_LINETO);
        st.current = POINT{x, y};
        return true;
    });
}

BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count) {
    // A curve takes two control points and an end point, so the count has to be a multiple of
    // three.
    if (count % 3 != 0 || (count > 0 && BadPoints(points, count, 3))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // No points is a success on a live context, even with a null pointer, and this way
    // `points[count - 1]` below is not reached with a count of zero.
    if (count == 0) return PfGdiIsContext(dc) ? TRUE : FALSE;
    return Figure(dc, 1, false, [&](DcState& st) {
        if (st.path.empty()) AddPoint(st, st.current.x, st.current.y, PT_MOVETO);
        for (DWORD i = 0; i < count; ++i) AddPoint(st, points[i].x, points[i].y, PT_BEZIERTO);
        st.current = points[count - 1];
        return true;
    });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return Figure(dc, 3, false, [&](DcState& st) {
        // Drawn at once (outside a path) the right and bottom edges are
        // excluded, as the platform's compatible mode draws rectangles.
        if (!st.inPath && st.driver && UnitScale(ToDevice(st))) {
            // The corners are ordered first, so that the pixel comes off the right and bottom
            // whichever way they were given. Rectangle(0, 0, 10, 10) becomes a box from 0 to 9.
            AddBox(st, std::min(left, right), std::min(top, bottom), std::max(left, right) - 1,
                   std::max(top, bottom) - 1);
        } else {
            // In a path, or under a scale, the corners go in as given, since one logical unit need
            // not be one pixel there.
            AddBox(st, left, top, right, bottom);
        }
        return true;
    });
}

// The same trimming as in Rectangle. The `true` passed to Figure marks the figure as an ellipse
// for the driver, which receives the curve points too.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return Figure(dc, 3, true, [&](DcState& st) {
        if (!st.inPath && st.driver && UnitScale(ToDevice(st)))
            AddEllipse(st, std::min(left, right), std::min(top, bottom), std::max(left, right) - 1,
                       std::max(top, bottom) - 1);
        else
            AddEllipse(st, left, top, right, bottom);
        return true;
    });
}

namespace {

// The character height and advance of the selected font's stand-in glyphs.
void TextMetricsOf(const DcState& s, LONG& height, LONG& advance) {
    // Works without real glyphs: a height of 16 when no font or no size is set, else the size
    // without its sign. The advance is six tenths of the height, so 16 gives 9, and at least 1.
    height = 16;
    if (HGDIOBJ__* font = ObjectOf(s.font))
        if (font->font.lfHeight != 0) height = std::labs(font->font.lfHeight);
    advance = height * 6 / 10 > 0 ? height * 6 / 10 : 1;
}

void AddTextBoxes(DcState& s, int x, int y, LPCWSTR text, int count) {
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(s, height, advance);
    // Boxes take eight tenths of the advance, so neighbours stay apart: an advance of 9 gives a
    // box of 7 and a gap of 2.
    const LONG box = advance * 8 / 10 > 0 ? advance * 8 / 10 : 1;
    for (int i = 0; i < count; ++i) {
        // A space adds no box but still takes up room, because positions are counted from the
        // index.
        if (text[i] == u' ') continue;
        const LONG left = x + advance * i;
        AddBox(s, left, y, left + box, y + height);
    }
}

}  // namespace

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || metrics == nullptr) return FALSE;
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(*s, height, advance);
    TEXTMETRICW tm{};
    tm.tmHeight = height;
    // Eight tenths of the height, rounded: 16 gives 133 / 10 = 13. The descent is the remainder,
    // so the two add up to the height again.
    tm.tmAscent = (height * 8 + 5) / 10;
    tm.tmDescent = height - tm.tmAscent;
    tm.tmAveCharWidth = advance;
    tm.tmMaxCharWidth = advance;
    tm.tmWeight = FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = u'?';
    tm.tmBreakChar = u' ';
    tm.tmPitchAndFamily = 0x06;  // variable pitch, TrueType
    if (HGDIOBJ__* font = ObjectOf(s->font)) {
        // A weight of zero means "any", so the normal weight set above stays.
        if (font->font.lfWeight != 0) tm.tmWeight = font->font.lfWeight;
        tm.tmItalic = font->font.lfItalic;
        tm.tmUnderlined = font->font.lfUnderline;
        tm.tmStruckOut = font->font.lfStrikeOut;
        tm.tmCharSet = font->font.lfCharSet;
    }
    *metrics = tm;
    return TRUE;
}

// Uses the advance that AddTextBoxes uses, so measured widths match the boxes. Spaces count like
// other characters, and no characters give a width of 0.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0))
        return FALSE;
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(*s, height, advance);
    size->cx = advance * count;
    size->cy = height;
    return TRUE;
}

namespace {

// Text on a printer context with a driver goes through the engine's fonts
// to the driver (printer_dc.cpp); other contexts keep their stand-in boxes.
BOOL TextCall(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count,
              const INT* dx) {
    PfTextCall call;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr || (text == nullptr && count > 0) || count < 0) return FALSE;
        // Without a driver, text leaves a mark only while a path is recorded; outside one the call
        // succeeds and draws nothing.
        if (!s->driver) {
            if (s->inPath) AddTextBoxes(*s, x, y, text, count);
            return TRUE;
        }
        call.state = Snapshot(*s);
        if (HGDIOBJ__* font = ObjectOf(s->font)) call.font = font->font;
        // The snapshot's matrix is used again here, so the text origin and the state sent with it
        // agree.
        call.origin = MapFix(call.state.toDevice, POINT{x, y});
        if (rect != nullptr) {
            // The corners are put in order after mapping, because a mirrored transform swaps them.
            const POINTFIX a = MapFix(call.state.toDevice, POINT{rect->left, rect->top});
            const POINTFIX b = MapFix(call.state.toDevice, POINT{rect->right, rect->bottom});
            // Adding 8 and shifting by 4 rounds sixteenths to whole units: 40 (2.5) gives 3, and
            // 39 gives 2.
            call.rect = RECTL{(std::min(a.x, b.x) + 8) >> 4, (std::min(a.y, b.y) + 8) >> 4,
                              (std::max(a.x, b.x) + 8) >> 4, (std::max(a.y, b.y) + 8) >> 4};
            call.hasRect = true;
        }
    }
    call.options = options;
    // The text and spacing belong to the caller, so they can be copied after the lock is gone.
    // `dx` has to hold at least `count` entries.
    call.text.assign(text, text + count);
    if (dx != nullptr) call.dx.assign(dx, dx + count);
    return PfPrinterDcText(dc, call);
}

}  // namespace

// Takes the lock itself, so the caller must not hold it. With no font selected the description
// comes back all zero and the call still succeeds.
BOOL PfGdiSelectedFont(HDC dc, LOGFONTW* font, XFORM* toDevice) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || font == nullptr || toDevice == nullptr) return FALSE;
    *font = LOGFONTW{};
    if (HGDIOBJ__* f = ObjectOf(s->font)) *font = f->font;
    *toDevice = ToDevice(*s);
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    return TextCall(dc, x, y, 0, nullptr, text, count, nullptr);
}

// Treats the text as one line from the upper left corner of the rectangle; DT_CALCRECT is the only
// format flag that is looked at.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || rect == nullptr || count < -1 || (text == nullptr && count != 0)) return 0;
    // A count of -1 means that the text ends with a zero. A null text with -1 was refused above,
    // so the loop has something to read.
    if (count == -1) {
        count = 0;
        while (text[count] != 0 && count < 0x7FFFFFF) ++count;
    }
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(*s, height, advance);
    // Measuring is done before the driver test, so it works on printer contexts too. The rectangle
    // keeps its left and top.
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + advance * count;
        rect->bottom = rect->top + height;
        return static_cast<int>(height);
    }
    // Drawing through this call is not offered on a driver context; callers there use TextOutW or
    // ExtTextOutW.
    if (s->driver) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (s->inPath) AddTextBoxes(*s, rect->left, rect->top, text, count);
    return static_cast<int>(height);
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The 64-bit product of two ints cannot overflow. Division cuts towards zero and the remainder
    // then decides: for -7 * 1 / 2 the quotient is -3 with remainder -1, twice that reaches 2, and
    // the result is -4.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Half away from zero, as the platform rounds.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<std::int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // -1 marks both a zero denominator and a result too large for an int. It can also be a true
    // result, so a caller cannot tell them apart by the value.
    if (quotient > 0x7FFFFFFF || quotient < -0x7FFFFFFFLL - 1) return -1;
    return static_cast<int>(quotient);
}

// A count of zero asks for the number of points. Otherwise the buffers must hold them all, or
// nothing is copied and the answer is -1. Points come back in logical units, and the path stays
// ready to be drawn.
int GetPath(HDC dc, POINT* points, BYTE* types, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || s->inPath || !s->pathDone) return -1;
    const int size = static_cast<int>(s->path.size());
    if (count == 0) return size;
    if (points == nullptr || types == nullptr || count < size) return -1;
    std::copy(s->path.begin(), s->path.end(), points);
    std::copy(s->types.begin(), s->types.end(), types);
    return size;
}

BOOL StrokePath(HDC dc) { return DrawPath(dc, PfDrawKind::Stroke); }
BOOL FillPath(HDC dc) { return DrawPath(dc, PfDrawKind::Fill); }
BOOL StrokeAndFillPath(HDC dc) { return DrawPath(dc, PfDrawKind::StrokeAndFill); }

// ---- Transforms ----------------------------------------------------------

BOOL GetWorldTransform(HDC dc, XFORM* transform) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || transform == nullptr) return FALSE;
    *transform = s->world;
    return TRUE;
}

// Any matrix is accepted, even one without an inverse. GetClipBox and DPtoLP, which need the
// inverse, test for that themselves.
BOOL SetWorldTransform(HDC dc, const XFORM* transform) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || transform == nullptr) return FALSE;
    s->world = *transform;
    return TRUE;
}

// The result applies `a` first and then `b`. Takes no lock, which is why ToDevice can call it
// while one is held.
BOOL CombineTransform(XFORM* result, const XFORM* a, const XFORM* b) {
    if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
    // Built in a local so that `result` may be the same matrix as `a` or `b`, as it is in
    // ModifyWorldTransform.
    XFORM r;
    r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
    r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
    r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
    r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
    // The first offset is carried through the second matrix: a move by 10 followed by a scale of 2
    // gives an offset of 20.
    r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
    r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
    *result = r;
    return TRUE;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
    // Worked out once for all points; the lock held here keeps it from changing halfway.
    const XFORM x = ToDevice(*s);
    for (int i = 0; i < count; ++i) points[i] = Map(x, points[i]);
    return TRUE;
}

// ---- Bitmaps -------------------------------------------------------------

namespace {

// Reads a little-endian word or double word of a resource; false past its end.
bool Word(const BYTE* data, size_t size, size_t at, unsigned& out) {
    // Comparing the rest of the data instead of adding to `at` keeps the test from overflowing.
    // The low byte comes first: 0x34, 0x12 read as 0x1234.
    if (at > size || size - at < 2) return false;
    out = data[at] | (static_cast<unsigned>(data[at + 1]) << 8);
    return true;
}

// The image of an icon group that fits the wanted size best: the one of
// that size, else the largest not above it, else the smallest.  An entry
// of the group is 14 bytes: width, height (0 for 256), colours, reserved,
// planes, bit count, byte count and the image's resource number.
bool ChooseIconImage(const BYTE* group, size_t size, int wanted, unsigned& id) {
    unsigned reserved = 0, type = 0, count = 0;
    // The group opens with three words: a zero, the type (1 for icons) and the number of entries.
    if (!Word(group, size, 0, reserved) || !Word(group, size, 2, type) ||
        !Word(group, size, 4, count) || reserved != 0 || type != 1 || count == 0)
        return false;
    // All the entries must be present before one is read. The reads above have shown that at least
    // 6 bytes exist, so the subtraction cannot wrap.
    if ((size - 6) / 14 < count) return false;
    int best = -1;
    int bestSide = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = 6 + static_cast<size_t>(i) * 14;
        // Only the width is compared; one byte cannot hold 256, so 0 stands for it.
        const int side = group[at] == 0 ? 256 : group[at];
        unsigned number = 0;
        if (!Word(group, size, at + 12, number)) return false;
        // For a wanted 32 and sides 16, 48, 24, 32 the choice goes 16, stays there past 48, then
        // 24, then 32. Of several images with exactly the wanted side the last wins; of other
        // equal sides the first is kept.
        const bool better =
            best < 0 || side == wanted ||
            (bestSide != wanted && ((side <= wanted && (bestSide > wanted || side > bestSide)) ||
                                    (side > wanted && bestSide > wanted && side < bestSide)));
        if (better) {
            best = static_cast<int>(number);
            bestSide = side;
        }
    }
    // `best` holds a resource number, not a position in the group, and a number of zero counts as
    // not found.
    id = static_cast<unsigned>(best);
    return best > 0;
}

// Decodes an icon image (a packed device-independent bitmap of twice its
// height: the colour rows, then the one-bit mask) into the icon's pixels.
// Transparent pixels are kept black in the image, so that laying the image
// over the masked destination leaves the destination there.
bool DecodeIconImage(const BYTE* data, size_t size, HGDIOBJ__& icon) {
    if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER info{};
    std::memcpy(&info, data, sizeof info);
    // The stored height covers image and mask together, so it must be even, and 512 allows an icon
    // of 256 rows.
    if (info.biHeight <= 0 || info.biHeight % 2 != 0 || info.biWidth <= 0 || info.biWidth > 256 ||
        info.biHeight > 512 || info.biCompression != BI_RGB)
        return false;
    const int width = info.biWidth;
    const int height = info.biHeight / 2;
    // The colour part alone, as a bitmap resource.
    std::vector<BYTE> colour(data, data + size);
    // The header copy is given the true height, so that the bitmap decoder stops after the colour
    // rows. It ignores the mask bytes behind them.
    BITMAPINFOHEADER half = info;
    half.biHeight = height;
    std::memcpy(colour.data(), &half, sizeof half);
    HGDIOBJ__ image;
    if (!DecodePackedDib(colour.data(), colour.size(), image) || image.bmWidth != width ||
        image.bmHeight != height)
        return false;
    // The mask follows the colour rows.
    size_t table = 0;
    // DecodePackedDib accepted these same values just before, so the shift and the table length
    // are known to be small.
    if (info.biBitCount <= 8)
        table = info.biClrUsed != 0 ? info.biClrUsed : (1U << info.biBitCount);
    const size_t colourStride = ((static_cast<size_t>(width) * info.biBitCount + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    // For a 32 by 32 icon of 4 bits: 40 for the header, 64 for the table and 16 * 32 for the rows
    // put the mask at 616, where it needs another 128 bytes.
    const size_t maskAt = info.biSize + table * 4 + colourStride * static_cast<size_t>(height);
    if (maskAt > size || (size - maskAt) / maskStride < static_cast<size_t>(height)) return false;
    const size_t stride = Stride24(width);
    std::vector<BYTE> mask(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const BYTE* bits = data + maskAt + maskStride * static_cast<size_t>(y);
        BYTE* maskRow = mask.data() + stride * static_cast<size_t>(y);
        BYTE* imageRow = image.rows.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            // A set bit means transparent, and the leftmost pixel is the highest bit. Mask row y
            // belongs to image row y because both are stored bottom-up.
            if ((bits[x / 8] & (0x80 >> (x % 8))) == 0) continue;
            std::memset(maskRow + x * 3, 0xFF, 3);
            std::memset(imageRow + x * 3, 0, 3);
        }
    }
    // The icon is written only after everything was read, so a failed decode leaves it as it was.
    icon.iconWidth = width;
    icon.iconHeight = height;
    icon.iconImage = std::move(image.rows);
    icon.iconMask = std::move(mask);
    return true;
}

// Reads the pixels of a module's icon group into the icon, when it can.
void ReadIconPixels(HINSTANCE__* instance, LPCWSTR name, int side, HGDIOBJ__& icon) {
    // Finding an image takes two steps: the group lists the sizes and names a number, and the
    // pixels are a separate resource under that number. LoadIcon calls this with the lock held.
    HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
    if (group == nullptr) return;
    const DWORD groupSize = SizeofResource(instance, group);
    const auto* groupData = static_cast<const BYTE*>(LockResource(LoadResource(instance, group)));
    unsigned id = 0;
    if (groupData == nullptr || !ChooseIconImage(groupData, groupSize, side, id)) return;
    HRSRC image = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_ICON);
    if (image == nullptr) return;
    const DWORD size = SizeofResource(instance, image);
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, image)));
    if (data == nullptr || size > kMaxBitmapFileBytes) return;
    // A failure is not reported. The icon then exists without pixels, and PfRasterDrawIcon answers
    // false for it.
    if (!DecodeIconImage(data, size, icon)) {
        icon.iconWidth = icon.iconHeight = 0;
        icon.iconImage.clear();
        icon.iconMask.clear();
    }
}

// An icon is a bitmap object of its size, made from a module's icon group
// (or one of the system's icons, 32512 to 32518, with no module), with the
// pixels of the group's best image when that can be read (the system's
// icons have none).  Shared icons are kept per module and name.
HANDLE LoadIcon(HINSTANCE__* instance, LPCWSTR name, int cx, int cy, UINT flags) {
    const bool system = instance == nullptr && IS_INTRESOURCE(name) &&
                        reinterpret_cast<ULONG_PTR>(name) >= 32512 &&
                        reinterpret_cast<ULONG_PTR>(name) <= 32518;
    // A missing group is the one thing that makes loading fail; unreadable pixels do not.
    if (!system && (instance == nullptr || FindResourceW(instance, name, RT_GROUP_ICON) == nullptr))
        return nullptr;
    const int width = cx > 0 ? cx : 32;
    const int height = cy > 0 ? cy : 32;
    // The size is part of the key, so one icon asked for in two sizes is kept twice. The static
    // map is used under the lock taken below.
    static std::map<std::tuple<HINSTANCE__*, std::u16string, int, int>, HGDIOBJ> shared;
    // A numeric name is not a pointer to text and must not be read as one, so its number is stored
    // as a single character after a "#".
    const std::u16string key =
        IS_INTRESOURCE(name)
            ? u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
            : std::u16string(name);
    std::lock_guard<std::mutex> guard(Lock());
    const auto k = std::make_tuple(instance, key, width, height);
    if ((flags & LR_SHARED) != 0 || system) {
        auto it = shared.find(k);
        // The kept handle is used only while the object table still knows it; otherwise a new icon
        // is made and replaces it.
        if (it != shared.end() && ObjectOf(it->second) != nullptr) return it->second;
    }
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Bitmap;
    object->bmWidth = width;
    object->bmHeight = height;
    // Marked as stock so that DestroyIcon on a shared icon succeeds without freeing it for its
    // other users.
    object->stock = (flags & LR_SHARED) != 0 || system;
    // The longer side is the size searched for, so a non-square request gets an image meant for
    // its larger extent.
    if (!system) ReadIconPixels(instance, name, std::max(width, height), *object);
    HGDIOBJ handle = NewObject(std::move(object));
    if ((flags & LR_SHARED) != 0 || system) shared[k] = handle;
    return handle;
}

}  // namespace

BOOL DestroyIcon(HICON icon) { return DeleteObject(reinterpret_cast<HGDIOBJ>(icon)); }

HICON LoadIconW(HINSTANCE__* instance, LPCWSTR name) {
    return reinterpret_cast<HICON>(LoadIcon(instance, name, 32, 32, LR_SHARED));
}

// Icons go to LoadIcon, bitmaps come from a resource or a file. `cx` and `cy` matter to icons
// alone: a bitmap keeps the size it was stored with.
HANDLE LoadImageW(HINSTANCE__* instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_ICON && name != nullptr && (flags & LR_LOADFROMFILE) == 0)
        return LoadIcon(instance, name, (flags & LR_DEFAULTSIZE) != 0 && cx == 0 ? 32 : cx,
                        (flags & LR_DEFAULTSIZE) != 0 && cy == 0 ? 32 : cy, flags);
    if (name == nullptr || type != IMAGE_BITMAP) return nullptr;
    if ((flags & LR_LOADFROMFILE) == 0) {
        HRSRC found = instance != nullptr ? FindResourceW(instance, name, RT_BITMAP) : nullptr;
        if (found == nullptr) return nullptr;
        const DWORD size = SizeofResource(instance, found);
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
        // The size limit that ReadAll applies to files holds for resources as well.
        if (data == nullptr || size > kMaxBitmapFileBytes) return nullptr;
        auto object = std::make_unique<HGDIOBJ__>();
        object->kind = ObjKind::Bitmap;
        // Decoding happens without the lock, on an object no other thread knows; a failure frees
        // it on return.
        if (!DecodePackedDib(data, size, *object)) return nullptr;
        std::lock_guard<std::mutex> guard(Lock());
        return NewObject(std::move(object));
    }
    std::vector<BYTE> bytes;
    if (!ReadAll(name, bytes)) return nullptr;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Bitmap;
    if (!DecodeBitmap(bytes, *object)) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(bitmap);
    // The header must describe the layout in which the bitmap is kept: 24 bits, equal size,
    // positive height. No conversion is made, and the rows can be copied as they are.
    if (StateOf(dc) == nullptr || o == nullptr || o->kind != ObjKind::Bitmap || info == nullptr ||
        usage != DIB_RGB_COLORS || info->bmiHeader.biBitCount != 24 ||
        info->bmiHeader.biWidth != o->bmWidth || info->bmiHeader.biHeight != o->bmHeight)
        return 0;
    const size_t stride = Stride24(o->bmWidth);
    if (bits == nullptr) {
        // A null pointer asks how large the buffer must be. The answer goes into the header, and 1
        // is returned to show success.
        info->bmiHeader.biSizeImage = static_cast<DWORD>(stride * o->bmHeight);
        return 1;
    }
    const UINT height = static_cast<UINT>(o->bmHeight);
    if (start >= height) return 0;
    // Compared with what is left above `start`, so that a huge `lines` cannot overflow a sum. With
    // 10 rows, start 8 and 5 lines asked for, 2 are copied.
    const UINT count = lines < height - start ? lines : height - start;
    std::memcpy(bits, o->rows.data() + stride * start, stride * count);
    return static_cast<int>(count);
}

namespace {

// Reads a device-independent bitmap the caller describes into a blit
// source, rows top first; `firstRow` and `rows` pick a band of scan lines
// counted from the image's first stored row.  False for a header that is
// not an uncompressed 1, 4, 8, 24 or 32 bit image of sane size.
bool ReadDib(const BITMAPINFO* info, const void* bits, UINT usage, UINT bandStart, UINT bandLines,
             PfBltSource& out, bool& bottomUp, LONG& imageHeight) {
    if (info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The lower bound on the height also makes it possible to negate it below. The upper bound on
    // `biSize` limits how far behind the header the colour table is looked for.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biCompression != BI_RGB ||
        h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > PF_ENG_MAX_SIDE ||
        h.biHeight > PF_ENG_MAX_SIDE || h.biHeight < -PF_ENG_MAX_SIDE)
        return false;
    const WORD bpp = h.biBitCount;
    ULONG format = 0;
    switch (bpp) {
        case 1:
            format = BMF_1BPP;
            break;
        case 4:
            format = BMF_4BPP;
            break;
        case 8:
            format = BMF_8BPP;
            break;
        case 24:
            format = BMF_24BPP;
            break;
        case 32:
            format = BMF_32BPP;
            break;
        default:
            return false;
    }
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bottomUp = h.biHeight > 0;
    imageHeight = height;
    const ULONGLONG stride = ((static_cast<ULONGLONG>(h.biWidth) * bpp + 31) / 32) * 4;
    if (bandStart >= static_cast<UINT>(height)) return false;
    // StretchDIBits passes 0x7FFFFFFF to mean all lines; the minimum turns that into the image's
    // height.
    const UINT lines = std::min<UINT>(bandLines, static_cast<UINT>(height) - bandStart);
    // The product is made in 64 bits, so the limit is tested on the true size before anything is
    // allocated or read.
    if (lines == 0 || stride * lines > PF_ENG_MAX_BITS) return false;
    if (bpp <= 8) {
        const ULONG entries = h.biClrUsed != 0 ? h.biClrUsed : (1u << bpp);
        if (entries > (1u << bpp)) return false;
        // The table follows the header by its stated size, which may be more than the structure
        // declared here.
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
        // The palette always gets its full length, with black for missing entries, so any index a
        // pixel can hold has a colour.
        out.palette.resize(1u << bpp, 0);
        for (ULONG i = 0; i < entries; ++i)
            out.palette[i] = ToRgb(table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed);
    }
    out.width = h.biWidth;
    out.height = static_cast<LONG>(lines);
    out.format = format;
    out.stride = static_cast<LONG>(stride);
    const BYTE* src = static_cast<const BYTE*>(bits);
    if (!bottomUp) {
        // Already top first: the blit reads the caller's rows.
        out.bits.clear();
        // This points into the caller's memory and holds only as long as the caller's buffer. The
        // drawing functions finish with it before they return.
        out.view = src;
        out.viewBytes = static_cast<size_t>(stride * lines);
        return true;
    }
    out.view = nullptr;
    // Bottom-up rows are copied in reverse: of 3 lines, stored row 0 becomes row 2.
    out.bits.resize(static_cast<size_t>(stride * lines));
    for (UINT r = 0; r < lines; ++r) {
        // Stored row r of the band; top first in the copy.
        const UINT target = bottomUp ? lines - 1 - r : r;
        std::memcpy(out.bits.data() + static_cast<size_t>(target) * stride,
                    src + static_cast<size_t>(r) * stride, static_cast<size_t>(stride));
    }
    return true;
}

// Three corners (origin, end of the top edge, end of the left edge) describe the target, so a
// rotated or mirrored rectangle keeps its shape. The source rectangle stays in image pixels, and
// `hasSource` is left for the caller to set.
PfBltCall DeviceCall(const DcState& s, int x, int y, int w, int h, const RECTL& src, DWORD rop) {
    PfBltCall call;
    const XFORM t = ToDevice(s);
    call.corners[0] = MapFix(t, POINT{x, y});
    call.corners[1] = MapFix(t, POINT{x + w, y});
    call.corners[2] = MapFix(t, POINT{x, y + h});
    call.srcRect = src;
    call.rop = rop;
    return call;
}

// Bits 16 to 23 of a raster operation code select the operation. SRCCOPY, 0x00CC0020, gives 0xCC,
// which reads the source; PATCOPY gives 0xF0, which does not.
bool RopUsesSource(DWORD rop) { return pfeng::RopNeedsSource((rop >> 16) & 0xFF); }

// Copies the rows, top first, so that the result can be used after the lock is released and the
// bitmap changed. A one-bit bitmap goes out as 24-bit too, since that is how it is kept.
PfBltSource FromBitmap(const HGDIOBJ__& b) {
    PfBltSource src;
    src.width = b.bmWidth;
    src.height = b.bmHeight;
    src.format = BMF_24BPP;
    src.stride = static_cast<LONG>(Stride24(b.bmWidth));
    src.bits.resize(b.rows.size());
    for (int r = 0; r < b.bmHeight; ++r)
        std::memcpy(src.bits.data() + static_cast<size_t>(r) * src.stride,
                    b.rows.data() + static_cast<size_t>(b.bmHeight - 1 - r) * src.stride,
                    static_cast<size_t>(src.stride));
    return src;
}

}  // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    PfDrawSnapshot state;
    PfBltSource source;
    PfBltCall call;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr || bits == nullptr || info == nullptr) return GDI_ERROR;
        // Without a driver just the call is recorded, with the target in logical units; the pixels
        // are not looked at.
        if (!s->driver) {
            PfDrawnItem item;
            item.kind = PfDrawKind::Image;
            item.dest = RECT{xDest, yDest, xDest + destWidth, yDest + destHeight};
            item.srcWidth = srcWidth;
            item.srcHeight = srcHeight;
            item.rop = rop;
            s->items.push_back(std::move(item));
            // The result is the number of source rows, so the sign that marks a mirrored copy is
            // removed.
            return srcHeight < 0 ? -srcHeight : srcHeight;
        }
        bool bottomUp = true;
        LONG height = 0;
        // The extents are widened before the absolute value is taken, because the most negative
        // int has no positive counterpart. Negative extents are allowed and mirror the image.
        if (srcWidth == 0 || srcHeight == 0 ||
            std::abs(static_cast<long long>(destWidth)) > PF_ENG_MAX_SIDE ||
            std::abs(static_cast<long long>(destHeight)) > PF_ENG_MAX_SIDE ||
            !ReadDib(info, bits, usage, 0, 0x7FFFFFFF, source, bottomUp, height)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The source rectangle's y counts from the image's lower-left corner
        // for bottom-up images.
        RECTL src{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
        // The rows were turned top first, so the rectangle has to turn as well: with height 100,
        // ySrc 10 and 20 rows, it runs from 70 to 90.
        if (bottomUp)
            src = RECTL{xSrc, height - (ySrc + srcHeight), xSrc + srcWidth, height - ySrc};
        call = DeviceCall(*s, xDest, yDest, destWidth, destHeight, src, rop);
        // An operation that only uses the brush gets no source, although the bitmap had to be
        // valid all the same.
        call.hasSource = RopUsesSource(rop);
        state = Snapshot(*s);
    }
    if (!PfPrinterDcBlt(dc, state, call.hasSource ? &source : nullptr, call)) return 0;
    return srcHeight < 0 ? -srcHeight : srcHeight;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
    PfDrawSnapshot state;
    PfBltSource source;
    PfBltCall call;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr || bits == nullptr || info == nullptr || width > PF_ENG_MAX_SIDE ||
            height > PF_ENG_MAX_SIDE || lines == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bool bottomUp = true;
        LONG imageHeight = 0;
        if (!ReadDib(info, bits, usage, 0, lines, source, bottomUp, imageHeight)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Nothing is drawn without a driver, but the lines are reported as taken, so a caller that
        // sends an image in bands goes on.
        if (!s->driver) return static_cast<int>(source.height);
        // The band holds the scan lines startScan .. startScan + lines - 1,
        // counted from the bottom for bottom-up images.
        const LONG band = source.height;
        LONG top = 0;
        // `top` is the first wanted row within the band. For a bottom-up band of 10 lines from
        // scan 0, ySrc 2 and height 5 ask for scans 2 to 6, and 0 + 9 - 6 = 3 is the row that
        // holds scan 6.
        if (bottomUp)
            top = static_cast<LONG>(startScan) + band - 1 - (ySrc + static_cast<LONG>(height) - 1);
        else
            top = ySrc - static_cast<LONG>(startScan);
        LONG destY = yDest;
        LONG rows = static_cast<LONG>(height);
        // The rows wanted above this band belong to another one. With top = -3 three rows fewer
        // are drawn, and the target starts three lower.
        if (top < 0) {
            rows += top;
            destY -= top;
            top = 0;
        }
        rows = std::min(rows, band - top);
        // A band that does not touch the wanted rows is still a success.
        if (rows <= 0) return static_cast<int>(band);
        const RECTL src{xSrc, top, xSrc + static_cast<LONG>(width), top + rows};
        // The size of the target equals that of the source, in logical units, so any scaling comes
        // from the context's transform alone.
        call = DeviceCall(*s, xDest, destY, static_cast<int>(width), rows, src, SRCCOPY);
        call.hasSource = true;
        state = Snapshot(*s);
    }
    if (!PfPrinterDcBlt(dc, state, &source, call)) return 0;
    return static_cast<int>(source.height);
}

namespace {

// The image a memory context draws on: its selected bitmap when that has
// pixels (icons and the default bitmap have none).
bool TargetOf(const DcState& s, PfRasterImage& image) {
    HGDIOBJ__* b = ObjectOf(s.bitmap);
    // The stock bitmap is shared by contexts, so it must not be drawn on. The size test turns away
    // icons, whose rows are empty.
    if (b == nullptr || b->kind != ObjKind::Bitmap || b->stock || b->bmWidth <= 0 ||
        b->bmHeight <= 0 ||
        b->rows.size() != Stride24(b->bmWidth) * static_cast<size_t>(b->bmHeight))
        return false;
    image.width = b->bmWidth;
    image.height = b->bmHeight;
    image.mono = b->mono;
    // Points at the bitmap's own rows, so drawing changes the bitmap itself. The lock has to be
    // held for as long as the image is used.
    image.rows = &b->rows;
    return true;
}

// Callers hold the lock.  Draws a blit on the context's bitmap, if it has one.
void RasterBlit(const DcState& s, int x, int y, int w, int h, HDC source, const HGDIOBJ__* bitmap,
                int xSrc, int ySrc, int sw, int sh, DWORD rop, HBRUSH brushOverride,
                const COLORREF* transparent) {
    PfRasterImage target;
    // A context without a usable bitmap is not an error: the drawing is dropped without a word.
    if (!TargetOf(s, target)) return;
    PfDrawSnapshot state = Snapshot(s);
    // To turn the other brush into the form the raster code wants, a copy of the state gets that
    // brush and goes through Snapshot. Only the brush part is taken, and the context's own
    // selection stays.
    if (brushOverride != nullptr) {
        DcState copy = s;
        copy.saved.clear();
        copy.items.clear();
        copy.brush = brushOverride;
        state.brush = Snapshot(copy).brush;
    }
    const XFORM t = ToDevice(s);
    // Just two opposite corners are mapped, so offsets, scales and mirroring work on this path,
    // while DeviceCall's third corner can express rotation as well.
    const POINT a = Map(t, POINT{x, y});
    const POINT b = Map(t, POINT{x + w, y + h});
    PfRasterImage image;
    PfRasterSource from;
    if (bitmap != nullptr) {
        image.width = bitmap->bmWidth;
        image.height = bitmap->bmHeight;
        image.mono = bitmap->mono;
        // Source and target share one image type whose pointer allows writing, so the const is
        // removed to fill it in.
        image.rows = const_cast<std::vector<BYTE>*>(&bitmap->rows);
        from.image = &image;
        const DcState* fromState = source != nullptr ? StateOf(source) : nullptr;
        // The background colour comes from the context being read, not the one being drawn on. A
        // source without a context, as for icons, keeps the default.
        if (fromState != nullptr) from.bkColour = fromState->bkColour;
        // The source's own device offset (its origins) applies as well.
        const XFORM st = fromState != nullptr ? ToDevice(*fromState) : kIdentity;
        const POINT sa = Map(st, POINT{xSrc, ySrc});
        const POINT sb = Map(st, POINT{xSrc + sw, ySrc + sh});
        from.rect = RECT{sa.x, sa.y, sb.x, sb.y};
    }
    PfRasterBlt(target, state, RECT{a.x, a.y, b.x, b.y}, bitmap != nullptr ? &from : nullptr, rop,
                transparent);
}

}  // namespace

// False means that the handle has no icon pixels or the context is not live. It is true once
// drawing was tried, even if the context had no bitmap to draw on.
bool PfRasterDrawIcon(HDC dc, HICON icon, int x, int y, int width, int height, UINT flags) {
    std::lock_guard<std::mutex> guard(Lock());
    const DcState* s = StateOf(dc);
    const HGDIOBJ__* o = ObjectOf(reinterpret_cast<HGDIOBJ>(icon));
    if (s == nullptr || o == nullptr || o->iconImage.empty() || o->iconWidth <= 0 ||
        o->iconHeight <= 0)
        return false;
    // RasterBlit takes whole bitmaps, so the icon's two images are each wrapped in a temporary one
    // that never enters the object table.
    auto part = [&](const std::vector<BYTE>& rows) {
        HGDIOBJ__ bitmap;
        bitmap.kind = ObjKind::Bitmap;
        bitmap.bmWidth = o->iconWidth;
        bitmap.bmHeight = o->iconHeight;
        bitmap.rows = rows;
        return bitmap;
    };
    constexpr DWORD kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046, kSrcCopy = 0x00CC0020;
    // Bit 0 of the flags asks for the mask and bit 1 for the image; with both the two steps below
    // make the icon transparent.
    const bool masked = (flags & 0x0001) != 0;
    // The mask must come first: it clears the opaque pixels, and the exclusive-or then puts the
    // image there. With 0x55 on the target and 0x30 in the image an opaque pixel goes 0x55, 0,
    // 0x30, and a transparent one stays 0x55.
    if (masked) {
        const HGDIOBJ__ mask = part(o->iconMask);
        RasterBlit(*s, x, y, width, height, nullptr, &mask, 0, 0, o->iconWidth, o->iconHeight,
                   kSrcAnd, nullptr, nullptr);
    }
    if ((flags & 0x0002) != 0) {
        const HGDIOBJ__ image = part(o->iconImage);
        // Without the mask step nothing was cleared, so the image is copied over the target and
        // its transparent parts come out black.
        RasterBlit(*s, x, y, width, height, nullptr, &image, 0, 0, o->iconWidth, o->iconHeight,
                   masked ? kSrcInvert : kSrcCopy, nullptr, nullptr);
    }
    return true;
}

namespace {

BOOL Blit(HDC dc, int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int sw, int sh,
          DWORD rop, HBRUSH brushOverride) {
    // The target may have negative extents, which mirror it, but the source may not. PatBlt and
    // FillRect pass a source of 0 by 0.
    if (std::abs(static_cast<long long>(w)) > PF_ENG_MAX_SIDE ||
        std::abs(static_cast<long long>(h)) > PF_ENG_MAX_SIDE || sw < 0 || sh < 0 ||
        sw > PF_ENG_MAX_SIDE || sh > PF_ENG_MAX_SIDE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PfDrawSnapshot state;
    PfBltSource src;
    PfBltCall call;
    // The screen keeps no pixels: every window shows its face there, so a
    // blit that reads the screen (a window's context) reads that colour.
    HGDIOBJ__ face;
    const bool fromScreen = source != nullptr && source == GetDC(nullptr) && RopUsesSource(rop);
    if (fromScreen) {
        // The size is subtracted from the limit first, so the sums in the next test cannot
        // overflow. The area is limited as well, because the picture is really allocated.
        if (xSrc < 0 || ySrc < 0 || xSrc > PF_ENG_MAX_SIDE - sw || ySrc > PF_ENG_MAX_SIDE - sh ||
            static_cast<long long>(xSrc + sw) * (ySrc + sh) > (16LL << 20)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const COLORREF colour = GetSysColor(COLOR_BTNFACE);
        face.kind = ObjKind::Bitmap;
        // The picture reaches from the origin to the far corner of the source rectangle, so xSrc
        // and ySrc can be used on it unchanged.
        face.bmWidth = std::max(1, xSrc + sw);
        face.bmHeight = std::max(1, ySrc + sh);
        const size_t stride = Stride24(face.bmWidth);
        face.rows.assign(stride * static_cast<size_t>(face.bmHeight), 0);
        for (int y = 0; y < face.bmHeight; ++y)
            for (int x = 0; x < face.bmWidth; ++x) {
                BYTE* p = face.rows.data() + stride * static_cast<size_t>(y) + x * 3;
                // A COLORREF has blue in bits 16 to 23 and red at the bottom, while rows are
                // stored blue, green, red.
                p[0] = static_cast<BYTE>(colour >> 16);
                p[1] = static_cast<BYTE>(colour >> 8);
                p[2] = static_cast<BYTE>(colour);
            }
    }
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr) return FALSE;
        const bool needSource = RopUsesSource(rop);
        const HGDIOBJ__* bitmap = nullptr;
        if (needSource && fromScreen) {
            bitmap = &face;
        } else if (needSource) {
            // This may add a state for the source context; `s` stays valid because the map does
            // not move its entries.
            DcState* from = source != nullptr ? StateOf(source) : nullptr;
            bitmap = from != nullptr ? ObjectOf(from->bitmap) : nullptr;
            // The default state has no bitmap, so copying from a context into which nothing was
            // selected is refused.
            if (bitmap == nullptr || bitmap->kind != ObjKind::Bitmap) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
        if (!s->driver) {
            // Done entirely under the lock, since it reads and writes the rows of objects that
            // other threads could delete.
            RasterBlit(*s, x, y, w, h, source, bitmap, xSrc, ySrc, sw, sh, rop, brushOverride,
                       nullptr);
            return TRUE;
        }
        // Here the pixels are copied, because the printer call comes after the lock is released.
        if (bitmap != nullptr) src = FromBitmap(*bitmap);
        call = DeviceCall(*s, x, y, w, h, RECTL{xSrc, ySrc, xSrc + sw, ySrc + sh}, rop);
        call.hasSource = needSource;
        state = Snapshot(*s);
        // The same exchange as in RasterBlit: only the brush of the second snapshot is used.
        if (brushOverride != nullptr) {
            DcState copy = *s;
            copy.saved.clear();
            copy.brush = brushOverride;
            state.brush = Snapshot(copy).brush;
        }
    }
    return PfPrinterDcBlt(dc, state, call.hasSource ? &src : nullptr, call);
}

}  // namespace

// Source and target have the same size in logical units, so the absolute value serves as source
// size when a negative width or height mirrors the target.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
            DWORD rop) {
    return Blit(dc, x, y, width, height, source, xSrc, ySrc, std::abs(width), std::abs(height), rop,
                nullptr);
}

BOOL StretchBlt(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop) {
    return Blit(dc, xDest, yDest, destWidth, destHeight, source, xSrc, ySrc, srcWidth, srcHeight,
                rop, nullptr);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // There is no source context to read from, so an operation that wants one is refused before
    // Blit is called.
    if (RopUsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Blit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, nullptr);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr || brush == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The brush is passed along for this one call, so the context's selected brush is neither used
    // nor changed. A rectangle with swapped edges becomes a negative extent.
    return Blit(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                nullptr, 0, 0, 0, 0, PATCOPY, brush);
}

// ---- Pens, brushes, bitmaps and regions ---------------------------------------------------------

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles) {
    const DWORD kind = style & PS_STYLE_MASK;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    const bool badType = (style & PS_TYPE_MASK) != PS_GEOMETRIC && (style & PS_TYPE_MASK) != 0;
    // Dash lengths and the user style go together: that style needs 1 to 16 of them, and other
    // styles must come with none.
    const bool badUser = kind == PS_USERSTYLE
                             ? (styleCount == 0 || styleCount > 16 || styles == nullptr)
                             : styleCount != 0;
    // Cosmetic pens are at most one unit wide and of plain colour, and PS_ALTERNATE exists for
    // them alone. Bits outside the style, cap, join and type masks are refused instead of being
    // dropped.
    if (brush == nullptr || badType || badUser || kind > PS_ALTERNATE || width > 0x7FFFFF ||
        (!geometric && (width > 1 || brush->lbStyle != BS_SOLID)) ||
        (geometric && kind == PS_ALTERNATE) ||
        (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) ||
        (style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Pen;
    object->width = static_cast<int>(width < 1 ? 1 : width);
    object->colour = brush->lbColor;
    // The type bits are left out because `geometric` holds that answer; caps and joins stay for
    // the driver.
    object->penStyle = style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK);
    object->geometric = geometric;
    // Either the pen's style or an empty brush makes it draw nothing.
    object->nullPen = kind == PS_NULL || brush->lbStyle == BS_NULL;
    // Copied, so the caller's array may go away after the call.
    if (kind == PS_USERSTYLE) object->userStyle.assign(styles, styles + styleCount);
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

namespace {

// Sets the kind, which would otherwise stay Pen, and takes the lock; whoever calls it must have
// released it.
HBRUSH NewBrushObject(std::unique_ptr<HGDIOBJ__> object) {
    object->kind = ObjKind::Brush;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto object = std::make_unique<HGDIOBJ__>();
    // Only the 24 colour bits are kept, so flags in the top byte have no effect.
    object->colour = colour & 0x00FFFFFF;
    return NewBrushObject(std::move(object));
}

HBRUSH CreateHatchBrush(int style, COLORREF colour) {
    if (style < 0 || style >= static_cast<int>(HS_DDI_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<HGDIOBJ__>();
    object->brushStyle = BS_HATCHED;
    object->hatch = style;
    object->colour = colour & 0x00FFFFFF;
    return NewBrushObject(std::move(object));
}

// Takes a copy of the pixels, so the bitmap may be changed or deleted afterwards without touching
// the brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto object = std::make_unique<HGDIOBJ__>();
    {
        // This block ends before NewBrushObject is called, because that takes the lock again.
        std::lock_guard<std::mutex> guard(Lock());
        HGDIOBJ__* b = ObjectOf(bitmap);
        if (b == nullptr || b->kind != ObjKind::Bitmap || b->bmWidth <= 0 || b->bmHeight <= 0 ||
            b->bmWidth > 256 || b->bmHeight > 256) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        object->brushStyle = BS_PATTERN;
        object->patWidth = b->bmWidth;
        object->patHeight = b->bmHeight;
        object->patMono = b->mono;
        const size_t stride = Stride24(b->bmWidth);
        for (int y = 0; y < b->bmHeight; ++y) {
            const BYTE* row = b->rows.data() + stride * static_cast<size_t>(b->bmHeight - 1 - y);
            for (int x = 0; x < b->bmWidth; ++x) {
                const ULONG rgb = ToRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                // One-bit patterns keep 0 or 1 and no colour, so that the colours can be chosen
                // when the brush is used.
                object->patPixels.push_back(b->mono ? (rgb != 0 ? 1 : 0) : rgb);
            }
        }
    }
    return NewBrushObject(std::move(object));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (brush == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // `lbHatch` changes its meaning with the style: a hatch number for BS_HATCHED, a bitmap handle
    // for BS_PATTERN, and nothing for the others handled here.
    switch (brush->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(brush->lbColor);
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
        case BS_PATTERN:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
        case BS_NULL: {
            auto object = std::make_unique<HGDIOBJ__>();
            object->brushStyle = BS_NULL;
            return NewBrushObject(std::move(object));
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 24)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Bitmap;
    object->bmWidth = width;
    object->bmHeight = height;
    object->mono = bitsPerPixel == 1;
    const size_t stride = Stride24(width);
    object->rows.assign(stride * static_cast<size_t>(height), 0);
    // Without source pixels the bitmap stays as it was filled, all zero, which is black.
    if (bits != nullptr) {
        // Rows top first, padded to 2 bytes.
        const size_t in = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        const BYTE* src = static_cast<const BYTE*>(bits);
        for (int y = 0; y < height; ++y) {
            const BYTE* row = src + in * static_cast<size_t>(y);
            // The caller's rows come top first, and the kept ones are bottom-up: of 4 rows, row 0
            // goes to row 3.
            BYTE* dst = object->rows.data() + stride * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                if (bitsPerPixel == 1) {
                    // The highest bit is the leftmost pixel. A set bit is stored as white and a
                    // clear one as black, in the same three bytes that a colour pixel takes.
                    const BYTE v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
                } else {
                    std::memcpy(dst + 3 * x, row + 3 * x, 3);
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

namespace {

// Goes by the number of rectangles alone, so an area counts as simple just when its list holds it
// as one piece.
int KindOf(const pfeng::Rects& rects) {
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECTL OrderedRect(LONG l, LONG t, LONG r, LONG b) {
    return RECTL{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Region;
    const RECTL r = OrderedRect(left, top, right, bottom);
    // An empty rectangle still makes a valid region, one with no rectangles in its list. It can
    // serve as the destination of CombineRgn.
    if (r.left < r.right && r.top < r.bottom) object->region.push_back(r);
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* d = ObjectOf(destination);
    HGDIOBJ__* a = ObjectOf(first);
    // A copy has no second operand, so the first stands in for it and the null and kind tests
    // below pass.
    HGDIOBJ__* b = mode == RGN_COPY ? a : ObjectOf(second);
    if (d == nullptr || a == nullptr || b == nullptr || d->kind != ObjKind::Region ||
        a->kind != ObjKind::Region || b->kind != ObjKind::Region) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    switch (mode) {
        case RGN_AND:
            // Each result is complete before it is assigned, so the destination may be one of the
            // operands.
            d->region = pfeng::Intersect(a->region, b->region);
            break;
        case RGN_OR:
            d->region = pfeng::Unite(a->region, b->region);
            break;
        case RGN_XOR:
            d->region = pfeng::Xor(a->region, b->region);
            break;
        case RGN_DIFF:
            d->region = pfeng::Subtract(a->region, b->region);
            break;
        case RGN_COPY:
            d->region = a->region;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return RGN_ERROR;
    }
    return KindOf(d->region);
}

int GetRgnBox(HRGN region, RECT* box) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* r = ObjectOf(region);
    // On error the box is left untouched; for an empty region it is written and NULLREGION is
    // returned.
    if (r == nullptr || r->kind != ObjKind::Region || box == nullptr) return RGN_ERROR;
    const RECTL b = pfeng::Bounds(r->region);
    *box = RECT{b.left, b.top, b.right, b.bottom};
    return KindOf(r->region);
}

// ---- Clipping
// -------------------------------------------------------------------------------------

namespace {

// Combines the context's clip with `rects` (device units).  An unclipped
// context counts as the whole plane.
int CombineClip(DcState& s, const pfeng::Rects& rects, int mode,
                std::shared_ptr<PfClipShape> shape) {
    // Exclusive-or and difference need something finite to work on, so "no clip" becomes one very
    // large rectangle.
    const pfeng::Rects plane{
        RECTL{-PF_ENG_MAX_SIDE, -PF_ENG_MAX_SIDE, 2 * PF_ENG_MAX_SIDE, 2 * PF_ENG_MAX_SIDE}};
    const pfeng::Rects current = s.clipped ? s.clip : plane;
    pfeng::Rects result;
    switch (mode) {
        case RGN_AND:
            result = pfeng::Intersect(current, rects);
            break;
        case RGN_OR:
            // A union with the whole plane would leave the new area without effect. An unclipped
            // context therefore starts from nothing here and ends up with `rects` alone.
            result = pfeng::Unite(s.clipped ? s.clip : pfeng::Rects{}, rects);
            break;
        case RGN_XOR:
            result = pfeng::Xor(current, rects);
            break;
        case RGN_DIFF:
            result = pfeng::Subtract(current, rects);
            break;
        case RGN_COPY:
            result = rects;
            break;
        default:
            // Returns before anything is stored, so an unknown mode leaves the clip as it was.
            SetLastError(ERROR_INVALID_PARAMETER);
            return RGN_ERROR;
    }
    // The shape survives only where it alone makes the clip (or is cut by a
    // rectangle that holds it whole).
    const bool keepShape =
        shape != nullptr &&
        (mode == RGN_COPY || (mode == RGN_AND && (!s.clipped || pfeng::SameRects(result, rects))));
    s.clipShape = keepShape ? std::move(shape) : nullptr;
    s.clip = std::move(result);
    // Set last, because the decision about the shape above still needed the old value. From here
    // on an empty list means that nothing shows.
    s.clipped = true;
    return KindOf(s.clip);
}

// Gives the upright box around the four mapped corners, so under a rotation it is larger than the
// rectangle itself. All four are needed, since any of them may turn out leftmost or topmost.
pfeng::Rects LogicalRect(const DcState& s, int left, int top, int right, int bottom) {
    const XFORM x = ToDevice(s);
    const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    LONG l = 0, t = 0, r = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        const POINT p = Map(x, corners[i]);
        if (i == 0 || p.x < l) l = p.x;
        if (i == 0 || p.y < t) t = p.y;
        if (i == 0 || p.x > r) r = p.x;
        if (i == 0 || p.y > b) b = p.y;
    }
    // A rectangle without area gives an empty list: intersecting with it clips everything away,
    // and excluding it changes nothing.
    if (l >= r || t >= b) return {};
    return pfeng::Rects{RECTL{l, t, r, b}};
}

}  // namespace

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // No region together with RGN_COPY removes the clip altogether. Other modes have nothing to
    // combine with and are refused.
    if (region == nullptr) {
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return RGN_ERROR;
        }
        s->clipped = false;
        s->clip.clear();
        s->clipShape.reset();
        return SIMPLEREGION;
    }
    HGDIOBJ__* r = ObjectOf(region);
    if (r == nullptr || r->kind != ObjKind::Region) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    // A region's rectangles are taken as device units without any transform, unlike those of
    // IntersectClipRect. With no shape passed, a clip that came from a path is from now on known
    // by its rectangles only.
    return CombineClip(*s, r->region, mode, nullptr);
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return RGN_ERROR;
    // Mapped with the transform of this moment; a later change of transform does not move the
    // clip.
    return CombineClip(*s, LogicalRect(*s, left, top, right, bottom), RGN_AND, nullptr);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return RGN_ERROR;
    return CombineClip(*s, LogicalRect(*s, left, top, right, bottom), RGN_DIFF, nullptr);
}

BOOL SelectClipPath(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Needs a finished path, like the drawing calls, and on success uses it up in the same way.
    if (s == nullptr || s->inPath || !s->pathDone || mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The path's figures become polygons (curves flattened) and the
    // polygons the pixels they cover under the context's fill mode.
    pfeng::PathRec* path = pfeng::NewPath();
    const PfFigure figure = FigureOf(*s, s->path, s->types);
    size_t i = 0;
    while (i < figure.points.size()) {
        // The first point of a figure is taken as a move whatever its type, so each round of the
        // outer loop uses at least one point and the loop ends.
        PATHOBJ_bMoveTo(&path->po, figure.points[i]);
        ++i;
        while (i < figure.points.size() && (figure.types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) {
            const BYTE type = figure.types[i] & ~PT_CLOSEFIGURE;
            POINTFIX p[3] = {figure.points[i], {}, {}};
            // A curve is taken only when all its three points are there; a shorter rest is joined
            // by straight lines.
            if (type == PT_BEZIERTO && i + 2 < figure.points.size()) {
                p[1] = figure.points[i + 1];
                p[2] = figure.points[i + 2];
                PATHOBJ_bPolyBezierTo(&path->po, p, 3);
                i += 3;
            } else {
                PATHOBJ_bPolyLineTo(&path->po, p, 1);
                i += 1;
            }
            // `i` has already moved on, so the flag is read from the last point used; for a curve
            // that is its end point.
            if (figure.types[i - 1] & PT_CLOSEFIGURE) PATHOBJ_bCloseFigure(&path->po);
        }
    }
    auto shape = std::make_shared<PfClipShape>();
    shape->polygons = pfeng::Flatten(*path);
    // The engine's path is no longer needed once the polygons exist, and is freed here, before the
    // return that follows a failed scan.
    EngDeletePath(&path->po);
    pfeng::Rects rects;
    const RECTL limit{-PF_ENG_MAX_SIDE, -PF_ENG_MAX_SIDE, 2 * PF_ENG_MAX_SIDE, 2 * PF_ENG_MAX_SIDE};
    // If the scan fails the context's path is still there, since it is cleared only afterwards.
    if (!pfeng::ScanPolygons(shape->polygons, s->fillMode == WINDING, limit, rects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->path.clear();
    s->types.clear();
    s->pathDone = false;
    return CombineClip(*s, rects, mode, shape) != RGN_ERROR ? TRUE : FALSE;
}

int GetClipBox(HDC dc, RECT* box) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || box == nullptr) return RGN_ERROR;
    // With no clip the answer is a very large rectangle from the origin, not an empty one.
    if (!s->clipped) {
        *box = RECT{0, 0, 0x7FFFFFF, 0x7FFFFFF};
        return SIMPLEREGION;
    }
    const RECTL b = pfeng::Bounds(s->clip);
    // Back to logical units through the inverse of the context's transforms.
    const XFORM x = ToDevice(*s);
    // The determinant of the 2 by 2 part. Zero means that the transform flattens the plane, so
    // there is no way back to logical units.
    const double det = static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
    if (det == 0) return RGN_ERROR;
    LONG l = 0, t = 0, r = 0, bt = 0;
    const POINT corners[4] = {
        {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (int i = 0; i < 4; ++i) {
        // The offset comes off first, then the matrix is inverted. With scale 2 and offset 10,
        // device 30 gives 20 * 2 / 4 = 10. Smallest and largest values are collected because
        // mirroring or rotation changes which corner is which.
        const double px = corners[i].x - x.eDx, py = corners[i].y - x.eDy;
        const LONG lx = static_cast<LONG>(std::lround((px * x.eM22 - py * x.eM21) / det));
        const LONG ly = static_cast<LONG>(std::lround((py * x.eM11 - px * x.eM12) / det));
        if (i == 0 || lx < l) l = lx;
        if (i == 0 || ly < t) t = ly;
        if (i == 0 || lx > r) r = lx;
        if (i == 0 || ly > bt) bt = ly;
    }
    *box = RECT{l, t, r, bt};
    return KindOf(s->clip);
}

// ---- Attributes, saved states, transforms
// ------------------------------------------------------------

namespace {

// The shared body of the simple setters: it stores a checked value and returns the old one.
// `failure` has to be a value that the field cannot hold: 0 is no valid mix or fill mode, and
// 0xFFFFFFFF cannot be a colour whose top byte was masked off.
template <typename T, typename Check>
T Swap(HDC dc, T DcState::*field, T value, T failure, Check check) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || !check(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failure;
    }
    T previous = s->*field;
    s->*field = value;
    return previous;
}

bool AnyColour(COLORREF) { return true; }

}  // namespace

int SetROP2(HDC dc, int mix) {
    return Swap(dc, &DcState::rop2, mix, 0, [](int m) { return m >= R2_BLACK && m <= R2_WHITE; });
}

int GetROP2(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    return s != nullptr ? s->rop2 : 0;
}

int SetPolyFillMode(HDC dc, int mode) {
    return Swap(dc, &DcState::fillMode, mode, 0,
                [](int m) { return m == ALTERNATE || m == WINDING; });
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return Swap(dc, &DcState::bkColour, colour & 0x00FFFFFF, 0xFFFFFFFF, AnyColour);
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return Swap(dc, &DcState::textColour, colour & 0x00FFFFFF, 0xFFFFFFFF, AnyColour);
}

COLORREF SetDCPenColor(HDC dc, COLORREF colour) {
    return Swap(dc, &DcState::dcPen, colour & 0x00FFFFFF, 0xFFFFFFFF, AnyColour);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    if (previous != nullptr) *previous = s->brushOrg;
    s->brushOrg = POINT{x, y};
    return TRUE;
}

BOOL SetMiterLimit(HDC dc, float limit, float* previous) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused too.
    if (s == nullptr || !(limit >= 1.0F) || limit > 1e6F) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (previous != nullptr) *previous = s->miterLimit;
    s->miterLimit = limit;
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (BadPoints(points, count, 2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Starts from its own first point; the current position is neither used nor moved.
    return Figure(dc, 1, false, [&](DcState& st) {
        AddPoint(st, points[0].x, points[0].y, PT_MOVETO);
        for (int i = 1; i < count; ++i) AddPoint(st, points[i].x, points[i].y, PT_LINETO);
        return true;
    });
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
    if (BadPoints(points, count, 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Figure(dc, 1, false, [&](DcState& st) {
        // Like LineTo, it begins at the current position unless the path already has points, and
        // ends by moving the position to the last point.
        if (st.path.empty()) AddPoint(st, st.current.x, st.current.y, PT_MOVETO);
        for (DWORD i = 0; i < count; ++i) AddPoint(st, points[i].x, points[i].y, PT_LINETO);
        st.current = points[count - 1];
        return true;
    });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (BadPoints(points, count, 2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Figure(dc, 3, false, [&](DcState& st) {
        AddPoint(st, points[0].x, points[0].y, PT_MOVETO);
        for (int i = 1; i < count; ++i) AddPoint(st, points[i].x, points[i].y, PT_LINETO);
        // Closes the outline by flag, so the first point need not be repeated at the end.
        st.types.back() |= PT_CLOSEFIGURE;
        return true;
    });
}

BOOL PolyBezier(HDC dc, const POINT* points, DWORD count) {
    // One starting point and three more for each curve, so 4, 7, 10 and so on are valid counts.
    if (BadPoints(points, count, 4) || (count - 1) % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Figure(dc, 1, false, [&](DcState& st) {
        AddPoint(st, points[0].x, points[0].y, PT_MOVETO);
        for (DWORD i = 1; i < count; ++i) AddPoint(st, points[i].x, points[i].y, PT_BEZIERTO);
        return true;
    });
}

BOOL GetCurrentPositionEx(HDC dc, POINT* point) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || point == nullptr) return FALSE;
    *point = s->current;
    return TRUE;
}

int SaveDC(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Levels start at 1, so 0 is free for failure. The limit keeps a caller that never restores
    // from filling memory.
    if (s == nullptr || s->saved.size() >= 1024) return 0;
    DcState copy = *s;
    // The stored copy carries no stack, records or path. If it kept the stack, each save would
    // hold all the earlier ones again.
    copy.saved.clear();
    copy.items.clear();
    copy.path.clear();
    copy.types.clear();
    s->saved.push_back(std::move(copy));
    return static_cast<int>(s->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    const int depth = static_cast<int>(s->saved.size());
    // A negative level counts back from the newest: with three saved states -1 means 3 and -3
    // means 1. Zero is refused in both readings.
    const int target = level < 0 ? depth + level + 1 : level;
    if (level == 0 || target < 1 || target > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied out first, because the next line drops this level along with those above it.
    DcState restored = s->saved[static_cast<size_t>(target - 1)];
    s->saved.resize(static_cast<size_t>(target - 1));
    // These come from the live state: the levels that remain, the records, and the path with its
    // two flags. Restoring therefore neither loses what was drawn nor interrupts a path being
    // recorded.
    restored.saved = std::move(s->saved);
    restored.items = std::move(s->items);
    restored.path = std::move(s->path);
    restored.types = std::move(s->types);
    restored.inPath = s->inPath;
    restored.pathDone = s->pathDone;
    *s = std::move(restored);
    return TRUE;
}

int SetMapMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = s->mapMode;
    s->mapMode = mode;
    // The other modes have fixed scales, so their extents go back to 1. Changing between the two
    // scalable modes keeps what was set.
    if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
        s->windowExt = SIZE{1, 1};
        s->viewportExt = SIZE{1, 1};
    }
    return previous;
}

int GetMapMode(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    return s != nullptr ? s->mapMode : 0;
}

namespace {

// Shared by the origin and extent setters; `extent` turns on the extra rules for sizes.
template <typename T>
BOOL SetPair(HDC dc, T DcState::*field, T value, T* previous, bool extent) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    // The old value is handed out even when the new one is then ignored or refused.
    if (previous != nullptr) *previous = s->*field;
    // A POINT has no `cx`, so for origins this part must not be compiled at all; an ordinary `if`
    // would not do.
    if constexpr (std::is_same_v<T, SIZE>) {
        if (extent) {
            // Extents only count in the scalable modes; zero is refused.
            if (s->mapMode != MM_ISOTROPIC && s->mapMode != MM_ANISOTROPIC) return TRUE;
            if (value.cx == 0 || value.cy == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
    }
    s->*field = value;
    return TRUE;
}

}  // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetPair(dc, &DcState::windowOrg, POINT{x, y}, previous, false);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetPair(dc, &DcState::viewportOrg, POINT{x, y}, previous, false);
}
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetPair(dc, &DcState::windowExt, SIZE{x, y}, previous, true);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetPair(dc, &DcState::viewportExt, SIZE{x, y}, previous, true);
}

BOOL ModifyWorldTransform(HDC dc, const XFORM* transform, DWORD mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Resetting to the identity needs no matrix, so a null pointer is allowed for that mode.
    if (s == nullptr || (mode != MWT_IDENTITY && transform == nullptr)) return FALSE;
    switch (mode) {
        case MWT_IDENTITY:
            s->world = kIdentity;
            return TRUE;
        // The left operand is applied first: this mode puts the new transform before the current
        // one, and the next puts it after. CombineTransform allows its result to be one of its
        // inputs.
        case MWT_LEFTMULTIPLY:
            return CombineTransform(&s->world, transform, &s->world);
        case MWT_RIGHTMULTIPLY:
            return CombineTransform(&s->world, &s->world, transform);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
    const XFORM x = ToDevice(*s);
    const double det = static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
    // Without an inverse the points are left unchanged.
    if (det == 0) return FALSE;
    for (int i = 0; i < count; ++i) {
        // Undoes LPtoDP up to rounding: at a scale of 0.5 logical 3 maps to 1.5, rounded to 2, and
        // comes back as 4.
        const double px = points[i].x - x.eDx, py = points[i].y - x.eDy;
        points[i] = POINT{static_cast<LONG>(std::lround((px * x.eM22 - py * x.eM21) / det)),
                          static_cast<LONG>(std::lround((py * x.eM11 - px * x.eM12) / det))};
    }
    return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    // TextCall takes an int, and a larger count would arrive there as a negative one.
    if (count > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TextCall(dc, x, y, options, rect, text, static_cast<int>(count), dx);
}

// Makes all later drawing on the context go to the printer functions. Resolutions that are zero or
// negative become 96, so the page scales stay positive in size.
void PfGdiMarkDriverContext(HDC dc, int dpiX, int dpiY) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return;
    s->driver = true;
    s->dpiX = dpiX > 0 ? dpiX : 96;
    s->dpiY = dpiY > 0 ? dpiY : 96;
}

// ---- What was drawn --------------------------------------------------------

std::vector<PfDrawnItem> PfGetDrawnItems(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Returns a copy, so the caller can go through it without the lock while drawing continues. An
    // unknown context gives an empty list.
    return s != nullptr ? s->items : std::vector<PfDrawnItem>();
}

void PfClearDrawnItems(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    if (DcState* s = StateOf(dc)) s->items.clear();
}

// Lets code that draws by other means put its record into the same list, in order with the rest.
bool PfGdiRecordItem(HDC dc, const PfDrawnItem& item) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return false;
    s->items.push_back(item);
    return true;
}

// ---- The pixels of memory contexts ---------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    bool mono = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        DcState* s = StateOf(dc);
        if (s == nullptr) return nullptr;
        // Compatible with the screen means 24-bit. For other contexts the selected bitmap decides,
        // and with none selected the result is one-bit, like the stock bitmap that a new memory
        // context stands for.
        if (dc != GetDC(nullptr)) {
            const HGDIOBJ__* b = ObjectOf(s->bitmap);
            mono = b == nullptr || b->mono;
        }
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Called after the block above has released the lock, because CreateBitmap takes it.
    return CreateBitmap(width, height, 1, mono ? 1 : 24, nullptr);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    // Cleared before any test, so on failure the caller finds null and not an old pointer.
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || bits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The pixels are handed out as they are kept: 24-bit rows, bottom-up,
    // padded to 4 bytes.  Other layouts, and sections of a file mapping,
    // are refused rather than given a pointer that would not match.
    if ((h.biSize != 40 && h.biSize != 108 && h.biSize != 124) || h.biWidth <= 0 ||
        h.biHeight <= 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biPlanes != 1 ||
        h.biBitCount != 24 || h.biCompression != BI_RGB || usage != DIB_RGB_COLORS ||
        section != nullptr || offset != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        // A null context is accepted, a dead one is not. The block releases the lock again for
        // CreateBitmap.
        std::lock_guard<std::mutex> guard(Lock());
        if (dc != nullptr && StateOf(dc) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    HBITMAP bitmap = CreateBitmap(h.biWidth, h.biHeight, 1, 24, nullptr);
    if (bitmap == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    // The lock was free since the bitmap was made, so it is looked up again before its rows are
    // handed out.
    HGDIOBJ__* o = ObjectOf(bitmap);
    if (o == nullptr) return nullptr;
    // GetObjectW reports the pixel pointer from now on. The pointer ends with DeleteObject, which
    // frees the rows.
    o->dibSection = true;
    *bits = o->rows.data();
    return bitmap;
}

namespace {

// Turns a logical point into a pixel of the selected bitmap and fails when there is no bitmap to
// draw on. Callers hold the lock for as long as they use the image.
bool PixelAt(DcState& s, int x, int y, PfRasterImage& image, POINT& at) {
    if (!TargetOf(s, image)) return false;
    at = Map(ToDevice(s), POINT{x, y});
    return true;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    PfRasterImage image;
    POINT at{};
    // Reading does not look at the clip, unlike SetPixel below.
    if (s == nullptr || !PixelAt(*s, x, y, image, at)) return CLR_INVALID;
    return PfRasterGetPixel(image, at.x, at.y);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    PfRasterImage image;
    POINT at{};
    if (s == nullptr || !PixelAt(*s, x, y, image, at)) return CLR_INVALID;
    // The clip is in device units, so the mapped point is compared. Right and bottom edges lie
    // outside: a rectangle from 0 to 10 admits 0 to 9.
    if (s->clipped) {
        bool inside = false;
        for (const RECTL& r : s->clip)
            inside =
                inside || (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom);
        if (!inside) return CLR_INVALID;
    }
    if (!PfRasterSetPixel(image, at.x, at.y, colour & 0xFFFFFF)) return CLR_INVALID;
    // Reads the pixel back, so the caller learns the colour the bitmap really holds, which may
    // differ from the one asked for.
    return PfRasterGetPixel(image, at.x, at.y);
}

BOOL TransparentBlt(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source,
                    int xSrc, int ySrc, int srcWidth, int srcHeight, UINT transparent) {
    // Sizes must be positive here; unlike StretchBlt, this call does not mirror.
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 ||
        destWidth > PF_ENG_MAX_SIDE || destHeight > PF_ENG_MAX_SIDE || srcWidth > PF_ENG_MAX_SIDE ||
        srcHeight > PF_ENG_MAX_SIDE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    DcState* from = source != nullptr ? StateOf(source) : nullptr;
    const HGDIOBJ__* bitmap = from != nullptr ? ObjectOf(from->bitmap) : nullptr;
    if (s == nullptr || bitmap == nullptr || bitmap->kind != ObjKind::Bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The colour is cut to 24 bits so that it can equal a pixel. Its address goes to RasterBlit,
    // which finishes with it before returning.
    const COLORREF key = transparent & 0xFFFFFF;
    RasterBlit(*s, xDest, yDest, destWidth, destHeight, source, bitmap, xSrc, ySrc, srcWidth,
               srcHeight, SRCCOPY, nullptr, &key);
    return TRUE;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(bitmap);
    // The context may be null, since only the bitmap is written. Stock bitmaps and icons are
    // refused, the latter because their rows have no size.
    if ((dc != nullptr && StateOf(dc) == nullptr) || o == nullptr || o->kind != ObjKind::Bitmap ||
        o->stock || lines == 0 ||
        o->rows.size() != Stride24(o->bmWidth) * static_cast<size_t>(o->bmHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfBltSource band;
    bool bottomUp = true;
    LONG imageHeight = 0;
    if (!ReadDib(info, bits, usage, 0, lines, band, bottomUp, imageHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfRasterImage target{o->bmWidth, o->bmHeight, o->mono, &o->rows};
    // Columns beyond the narrower of the two images are left out, and the rest of a wider bitmap
    // keeps its pixels.
    const LONG width = std::min<LONG>(band.width, o->bmWidth);
    int written = 0;
    for (LONG r = 0; r < band.height; ++r) {
        // Band row r (top first) is scan line start + (band - 1 - r) of a
        // bottom-up image, counted from the bottom; top-down counts from the top.
        const long long scan = static_cast<long long>(start) + (bottomUp ? band.height - 1 - r : r);
        // Rows are counted from the top of the described image: with height 10, start 2 and 3
        // lines of a bottom-up image, band row 0 is scan 4 and lands on y = 5. Images of different
        // height therefore meet at their top edges.
        const long long y = bottomUp ? static_cast<long long>(imageHeight) - 1 - scan : scan;
        // Lines that fall outside the bitmap are passed over and do not count in the result.
        if (y < 0 || y >= o->bmHeight) continue;
        const BYTE* row = band.Bits() + static_cast<size_t>(r) * band.stride;
        for (LONG x = 0; x < width; ++x) {
            ULONG rgb = 0;
            auto fromPalette = [&](size_t index) {
                return index < band.palette.size() ? band.palette[index] : 0UL;
            };
            switch (band.format) {
                case BMF_1BPP:
                    // The leftmost pixel is in the highest bit, and for 4 bits below, in the high
                    // half of the byte.
                    rgb = fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
                    break;
                case BMF_4BPP:
                    rgb = fromPalette((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
                    break;
                case BMF_8BPP:
                    rgb = fromPalette(row[x]);
                    break;
                case BMF_24BPP:
                    rgb = ToRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                    break;
                default:
                    // What remains is the 32-bit format, since ReadDib accepts no others; the
                    // fourth byte is ignored.
                    rgb = ToRgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
                    break;
            }
            // The colour is turned from 0x00RRGGBB into a COLORREF, because this is the pixel
            // function that SetPixel uses too.
            PfRasterSetPixel(target, static_cast<int>(x), static_cast<int>(y),
                             RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                 static_cast<BYTE>(rgb)));
        }
        ++written;
    }
    return written;
}

int SetStretchBltMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // The valid modes run from BLACKONWHITE to HALFTONE and none is zero, so 0 means failure.
    if (s == nullptr || mode < static_cast<int>(BLACKONWHITE) || mode > static_cast<int>(HALFTONE))
        return 0;
    const int previous = s->stretchMode;
    s->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    return s == nullptr ? 0 : s->stretchMode;
}
