/*
 * Keeps a drawing state for each device context and records what is drawn as a list of items
 * instead of painting pixels. Drawing calls add points to an open path, and stroking or filling
 * the finished path turns it into one item with the transform and colours of that moment. Images
 * become items directly. Pens, brushes, fonts, palettes and bitmaps live in one table and contexts
 * refer to them by handle. A single lock guards both tables: the public functions that touch them
 * take it, and the helpers expect it to be held.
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

#include "gdi_internal.h"
#include "platform/files.h"

namespace {

enum class ObjKind { Pen, Brush, Font, Palette, Bitmap };

}  // namespace

// One record serves all kinds of object, and kind tells which of the other fields mean anything.
struct HGDIOBJ__ {
    ObjKind kind = ObjKind::Pen;
    // A stock object survives DeleteObject, and as a brush it paints with the context's dcBrush
    // instead of its own colour.
    bool stock = false;
    COLORREF colour = 0;
    int width = 0;
    LOGFONTW font{};
    // Bitmaps: 24-bit rows, bottom-up, padded to 4 bytes.
    int bmWidth = 0;
    int bmHeight = 0;
    std::vector<BYTE> rows;
};

namespace {

constexpr XFORM kIdentity{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};

// What one context remembers between calls. The object handles are looked up again at each use,
// and null stands for the default.
struct DcState {
    // The two flags are never both set: BeginPath sets inPath and clears pathDone, EndPath does
    // the reverse, and drawing the path clears pathDone. Both are false when there is no path at
    // all.
    bool inPath = false;
    bool pathDone = false;
    std::vector<POINT> path;
    // Runs parallel to path, one type byte for each point, so the two must grow and be cleared
    // together.
    std::vector<BYTE> types;
    POINT current{0, 0};
    XFORM world = kIdentity;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ palette = nullptr;
    HGDIOBJ bitmap = nullptr;
    COLORREF dcBrush = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    std::vector<PfDrawnItem> items;
};

// The mutex is not recursive, so a function that holds it must call the helpers and not another
// public function that locks.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::map<HDC, DcState>& States() {
    static std::map<HDC, DcState> states;
    return states;
}

std::map<HGDIOBJ, std::unique_ptr<HGDIOBJ__>>& Objects() {
    static std::map<HGDIOBJ, std::unique_ptr<HGDIOBJ__>> objects;
    return objects;
}

// Callers hold the lock.
DcState* StateOf(HDC dc) {
    // The first use of a live context creates its default state. The pointer stays good while the
    // lock is held, because adding other entries to a std::map does not move this one.
    if (dc == nullptr || !PfGdiIsContext(dc)) return nullptr;
    return &States()[dc];
}

// Finds a handle by searching the table and never dereferences it first, so a null, deleted or
// foreign handle gives null.
HGDIOBJ__* ObjectOf(HGDIOBJ object) {
    auto it = Objects().find(object);
    return it == Objects().end() ? nullptr : it->second.get();
}

// The handle is the object's own address, and the table owns the object until DeleteObject erases
// it. The caller holds the lock.
HGDIOBJ NewObject(std::unique_ptr<HGDIOBJ__> object) {
    HGDIOBJ handle = object.get();
    Objects()[handle] = std::move(object);
    return handle;
}

// Made on the first request and shared by all contexts. The caller must hold the lock, since
// making it writes to the object table.
HGDIOBJ StockDcBrush() {
    static HGDIOBJ brush = [] {
        auto object = std::make_unique<HGDIOBJ__>();
        object->kind = ObjKind::Brush;
        object->stock = true;
        return NewObject(std::move(object));
    }();
    return brush;
}

// Applies the transform to a row vector and rounds to the nearest whole unit, halves away from
// zero. With eM11 2, eM21 0 and eDx 10, an x of 5 becomes 20.
POINT Map(const XFORM& x, POINT p) {
    const double fx = p.x * static_cast<double>(x.eM11) + p.y * static_cast<double>(x.eM21) +
                      static_cast<double>(x.eDx);
    const double fy = p.x * static_cast<double>(x.eM12) + p.y * static_cast<double>(x.eM22) +
                      static_cast<double>(x.eDy);
    return POINT{static_cast<LONG>(std::lround(fx)), static_cast<LONG>(std::lround(fy))};
}

void AddPoint(DcState& s, LONG x, LONG y, BYTE type) {
    s.path.push_back(POINT{x, y});
    s.types.push_back(type);
}

// Four points are enough for a box: the close flag on the last one stands for the edge back to the
// first.
void AddBox(DcState& s, LONG l, LONG t, LONG r, LONG b) {
    AddPoint(s, l, t, PT_MOVETO);
    AddPoint(s, r, t, PT_LINETO);
    AddPoint(s, r, b, PT_LINETO);
    AddPoint(s, l, b, PT_LINETO | PT_CLOSEFIGURE);
}

// Turns the finished path into one item and uses the path up, so a second call without a new
// BeginPath and EndPath fails. A path still open is refused as well.
BOOL DrawPath(HDC dc, PfDrawKind kind) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || s->inPath || !s->pathDone) return FALSE;
    PfDrawnItem item;
    item.kind = kind;
    // Points are stored untransformed and mapped only here, so the world transform in force at
    // drawing time applies to the whole path, even if it was changed while the path was built.
    for (const POINT& p : s->path) item.points.push_back(Map(s->world, p));
    item.types = s->types;
    if (HGDIOBJ__* pen = ObjectOf(s->pen)) {
        // Colours and width are copied into the item, so deleting or reselecting the pen later
        // does not alter what was recorded.
        item.penColour = pen->colour;
        item.penWidth = pen->width;
    } else {
        item.penWidth = 1;
    }
    if (HGDIOBJ__* brush = ObjectOf(s->brush))
        item.brushColour = brush->stock ? s->dcBrush : brush->colour;
    else
        item.brushColour = RGB(255, 255, 255);
    s->items.push_back(std::move(item));
    s->path.clear();
    s->types.clear();
    s->pathDone = false;
    return TRUE;
}

struct FileCloser {
    HANDLE file;
    ~FileCloser() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// Reads the whole file or fails; a short read counts as failure. An empty file succeeds with no
// bytes, and DecodeBitmap then refuses it for want of a header.
bool ReadAll(LPCWSTR name, std::vector<BYTE>& bytes) {
    HANDLE file =
        CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FileCloser closer{file};
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // The first value is how GetFileSize reports an error. A nonzero high part means 4 GB or more,
    // which the low part alone would hide.
    if (size == 0xFFFFFFFF || high != 0 || size > kMaxBitmapFileBytes) return false;
    bytes.resize(size);
    DWORD read = 0;
    return size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
}

template <class T>
bool ReadAt(const std::vector<BYTE>& bytes, size_t offset, T& out) {
    // The offset is checked first so that the subtraction cannot wrap below zero. Copying with
    // memcpy lets the structure sit at an unaligned offset in the file.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Rounds a row up to whole 32-bit units. A width of 3 needs 72 bits, (72 + 31) / 32 gives 3 units,
// so the row takes 12 bytes for 9 bytes of colour.
size_t Stride24(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

// Decodes an uncompressed bitmap file into 24-bit bottom-up rows.
bool DecodeBitmap(const std::vector<BYTE>& bytes, HGDIOBJ__& out) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (!ReadAt(bytes, 0, file) || file.bfType != 0x4D42) return false;
    if (!ReadAt(bytes, sizeof(file), info)) return false;
    if (info.biSize != 40 && info.biSize != 108 && info.biSize != 124) return false;
    // Only positive heights pass, so the source rows are bottom-up like the stored ones and row y
    // can go straight to row y. The upper bounds also keep the stride sums below small.
    if (info.biCompression != BI_RGB || info.biWidth <= 0 || info.biHeight <= 0 ||
        info.biWidth > 32768 || info.biHeight > 32768)
        return false;
    const int bits = info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::vector<RGBQUAD> table;
    if (bits <= 8) {
        // A count of zero in the header means a full table for the depth, for example 16 entries
        // at 4 bits.
        size_t count = info.biClrUsed != 0 ? info.biClrUsed : (1U << bits);
        if (count > 256) return false;
        table.resize(count);
        // The colour table starts after the header's own stated size, which may be larger than the
        // part read into info.
        const size_t at = sizeof(file) + info.biSize;
        for (size_t i = 0; i < count; ++i)
            if (!ReadAt(bytes, at + i * 4, table[i])) return false;
    }
    const int width = info.biWidth;
    const int height = info.biHeight;
    const size_t srcStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // Dividing the bytes left by the stride checks that all rows are present without a product
    // that could overflow. The stride is at least 4, because the width is positive.
    if (file.bfOffBits > bytes.size() ||
        (bytes.size() - file.bfOffBits) / srcStride < static_cast<size_t>(height))
        return false;
    const size_t dstStride = Stride24(width);
    // The limit on the decoded size is checked before the allocation, since a small 1-bit file
    // grows about 24 times when decoded.
    if (dstStride > kMaxBitmapDecodedBytes / static_cast<size_t>(height)) return false;
    out.rows.assign(dstStride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const BYTE* src = bytes.data() + file.bfOffBits + srcStride * static_cast<size_t>(y);
        BYTE* dst = out.rows.data() + dstStride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            BYTE b = 0, g = 0, r = 0;
            if (bits >= 24) {
                // Both depths begin with blue, green and red; the fourth byte of a 32-bit pixel is
                // dropped.
                const BYTE* p = src + static_cast<size_t>(x) * (bits / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Pixels are packed from the high bits down. At 4 bits, pixel 3 starts at bit 12,
                // so it is in byte 1 with a shift of 8 - 4 - 4 = 0, the low half; pixel 2 gets a
                // shift of 4, the high half.
                const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1U << bits) - 1);
                // A short colour table may leave some indexes without an entry, and those pixels
                // stay black.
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

}  // namespace

// Drops the path, selections and drawn items of a context. The objects selected into it stay in
// the table, as the state holds only their handles.
void PfGdiForgetContext(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    States().erase(dc);
}

// ---- Objects -------------------------------------------------------------

HPEN CreatePen(int, int width, COLORREF colour) {
    // The style is ignored, and a width below 1 becomes 1, so a pen of width 0 draws as the
    // thinnest line.
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Pen;
    object->width = width < 1 ? 1 : width;
    object->colour = colour;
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
    // Only the version field is examined; the palette's entries are not kept.
    if (palette == nullptr || palette->palVersion != 0x300) return nullptr;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Palette;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard<std::mutex> guard(Lock());
    // The DC brush is the one stock object offered; any other index gives null.
    return index == DC_BRUSH ? StockDcBrush() : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    HGDIOBJ__* o = ObjectOf(object);
    // Null is the failure answer, for an unknown context or object as well as for a palette, which
    // has to go through SelectPalette.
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
            return nullptr;
    }
    HGDIOBJ previous = *slot;
    *slot = object;
    // A context's default objects are the stock brush and "nothing" for the
    // others; callers only select back what they were given.
    if (previous == nullptr && o->kind == ObjKind::Brush) previous = StockDcBrush();
    // With nothing selected before, the new object itself is returned, because null would read as
    // failure. Selecting it back later then leaves it in place.
    return previous != nullptr ? previous : object;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(object);
    if (o == nullptr) return FALSE;
    if (o->stock) return TRUE;
    // Deleting a selected object is allowed: it is taken out of every context first, so no slot
    // keeps a dead handle. A context that loses its pen draws with width 1 from then on.
    for (auto& [dc, s] : States())
        for (HGDIOBJ* slot : {&s.pen, &s.brush, &s.font, &s.palette, &s.bitmap})
            if (*slot == object) *slot = nullptr;
    Objects().erase(object);
    return TRUE;
}

COLORREF SetDCBrushColor(HDC dc, COLORREF colour) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return 0xFFFFFFFF;
    const COLORREF previous = s->dcBrush;
    // The colour matters only to a context whose selected brush is the stock one, and only for
    // items drawn from now on.
    s->dcBrush = colour;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Zero reports failure, and an unknown mode leaves the old one in force. The mode is only
    // remembered; the text functions here do not consult it.
    if (s == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = s->bkMode;
    s->bkMode = mode;
    return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    HGDIOBJ__* o = ObjectOf(palette);
    if (s == nullptr || o == nullptr || o->kind != ObjKind::Palette) return nullptr;
    HPALETTE previous = s->palette;
    s->palette = palette;
    // As in SelectObject, the first selection returns the new palette so that null can keep
    // meaning failure.
    return previous != nullptr ? previous : palette;
}

UINT RealizePalette(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    // No palette entries are ever remapped, so success is a count of 0 and an error needs its own
    // value.
    return StateOf(dc) != nullptr ? 0 : static_cast<UINT>(GDI_ERROR);
}

// ---- Paths ---------------------------------------------------------------

BOOL BeginPath(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    // Starting again discards any path that was open, or finished but not yet drawn.
    s->inPath = true;
    s->pathDone = false;
    s->path.clear();
    s->types.clear();
    return TRUE;
}

BOOL EndPath(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || !s->inPath) return FALSE;
    // From here the path can be read with GetPath or drawn, and further drawing calls no longer
    // add to it.
    s->inPath = false;
    s->pathDone = true;
    return TRUE;
}

BOOL CloseFigure(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || !s->inPath || s->types.empty()) return FALSE;
    // Closing adds no point; it marks the last one, and the path stays open for more figures.
    s->types.back() |= PT_CLOSEFIGURE;
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    if (previous != nullptr) *previous = s->current;
    // The position is kept outside a path too, so a later path may begin with LineTo from here.
    s->current = POINT{x, y};
    if (s->inPath) AddPoint(*s, x, y, PT_MOVETO);
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    if (s->inPath) {
        // A path that begins with a line needs a starting point, so the current position is put in
        // first as a move.
        if (s->path.empty()) AddPoint(*s, s->current.x, s->current.y, PT_MOVETO);
        AddPoint(*s, x, y, PT_LINETO);
    }
    s->current = POINT{x, y};
    return TRUE;
}

BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Each curve takes three points, two controls and an end, and starts where the last one ended;
    // other counts are refused before anything is added.
    if (s == nullptr || points == nullptr || count % 3 != 0) return FALSE;
    if (count == 0) return TRUE;
    if (s->inPath) {
        if (s->path.empty()) AddPoint(*s, s->current.x, s->current.y, PT_MOVETO);
        for (DWORD i = 0; i < count; ++i) AddPoint(*s, points[i].x, points[i].y, PT_BEZIERTO);
    }
    s->current = points[count - 1];
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    // Outside a path the call succeeds but records nothing. The current position is left alone
    // either way.
    if (s->inPath) AddBox(*s, left, top, right, bottom);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr) return FALSE;
    if (!s->inPath) return TRUE;
    // Four quarter curves, starting at the right end of the middle line.
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // The distance of a control point from the end of its quarter, as a share of the radius, that
    // makes a cubic curve follow a circle closely. For the box 0, 0, 100, 100 the path starts at
    // (100, 50) and the first control point is (100, 22), from 50 - 27.6.
    const double k = 0.5522847498;
    auto pt = [&](double x, double y, BYTE type) {
        AddPoint(*s, static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y)), type);
    };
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
    // The last curve ends on the starting point, so the figure is one move and twelve curve
    // points, with the close flag on the last.
    pt(cx + rx, cy, PT_BEZIERTO | PT_CLOSEFIGURE);
    return TRUE;
}

namespace {

// The character height and advance of the selected font's stand-in glyphs.
void TextMetricsOf(const DcState& s, LONG& height, LONG& advance) {
    // Used when no font is selected or its height is 0. A negative height counts by its size, so
    // -20 and 20 give the same text.
    height = 16;
    if (HGDIOBJ__* font = ObjectOf(s.font))
        if (font->font.lfHeight != 0) height = std::labs(font->font.lfHeight);
    // The advance is six tenths of the height in whole numbers, at least 1: a height of 16 gives
    // 9, and a height of 1 gives 1 instead of 0.
    advance = height * 6 / 10 > 0 ? height * 6 / 10 : 1;
}

void AddTextBoxes(DcState& s, int x, int y, LPCWSTR text, int count) {
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(s, height, advance);
    // A box is narrower than the advance so that neighbouring characters stay apart: 9 * 8 / 10
    // gives 7, which leaves a gap of 2.
    const LONG box = advance * 8 / 10 > 0 ? advance * 8 / 10 : 1;
    for (int i = 0; i < count; ++i) {
        // A space draws no box but still takes its place, because the left edge comes from the
        // index. At the default height, "A B" at x 100 gives boxes at 100 and 118.
        if (text[i] == u' ') continue;
        const LONG left = x + advance * i;
        AddBox(s, left, y, left + box, y + height);
    }
}

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Null text is accepted only with a count of 0, which draws nothing and succeeds.
    if (s == nullptr || (text == nullptr && count > 0) || count < 0) return FALSE;
    if (s->inPath) AddTextBoxes(*s, x, y, text, count);
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || rect == nullptr || count < -1 || (text == nullptr && count != 0)) return 0;
    // A count of -1 means the text ends at its terminating zero, so the length is measured here.
    if (count == -1) {
        count = 0;
        while (text[count] != 0 && count < 0x7FFFFFF) ++count;
    }
    LONG height = 0;
    LONG advance = 0;
    TextMetricsOf(*s, height, advance);
    // Measuring changes the rectangle and draws nothing. Five characters at the default height
    // make it 45 wide and 16 high. The other format flags have no effect, and the text is one line
    // from the top left corner.
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + advance * count;
        rect->bottom = rect->top + height;
        return static_cast<int>(height);
    }
    if (s->inPath) AddTextBoxes(*s, rect->left, rect->top, text, count);
    return static_cast<int>(height);
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product is formed in 64 bits, so only the final quotient can be out of range.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Half away from zero, as the platform rounds.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<std::int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // An out-of-range result gives -1, the same answer as a zero denominator, so callers cannot
    // tell it from a true -1.
    if (quotient > 0x7FFFFFFF || quotient < -0x7FFFFFFFLL - 1) return -1;
    return static_cast<int>(quotient);
}

int GetPath(HDC dc, POINT* points, BYTE* types, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || s->inPath || !s->pathDone) return -1;
    const int size = static_cast<int>(s->path.size());
    // A count of 0 only asks for the number of points, so a caller can size its arrays and call
    // again; the path is kept in both cases.
    if (count == 0) return size;
    if (points == nullptr || types == nullptr || count < size) return -1;
    // The points come out as they were added, without the world transform.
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

BOOL SetWorldTransform(HDC dc, const XFORM* transform) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || transform == nullptr) return FALSE;
    s->world = *transform;
    return TRUE;
}

BOOL CombineTransform(XFORM* result, const XFORM* a, const XFORM* b) {
    if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
    // The result is built apart from the inputs, so the caller may pass a or b as the result too.
    XFORM r;
    r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
    r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
    r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
    r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
    // The order matters: a is applied first, then b. If a doubles and b shifts by 10, an x of 3
    // becomes 6 and then 16, and the combined eDx is 10.
    r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
    r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
    *result = r;
    return TRUE;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
    // Converts in place with the same mapping and rounding that DrawPath uses, so the results
    // agree with recorded points.
    for (int i = 0; i < count; ++i) points[i] = Map(s->world, points[i]);
    return TRUE;
}

// ---- Bitmaps -------------------------------------------------------------

HANDLE LoadImageW(HINSTANCE__*, LPCWSTR name, UINT type, int, int, UINT flags) {
    // Only bitmaps from a file are loaded. The requested size is ignored, so the image keeps its
    // own.
    if (name == nullptr || type != IMAGE_BITMAP || (flags & LR_LOADFROMFILE) == 0) return nullptr;
    std::vector<BYTE> bytes;
    if (!ReadAll(name, bytes)) return nullptr;
    auto object = std::make_unique<HGDIOBJ__>();
    object->kind = ObjKind::Bitmap;
    // Reading and decoding work on an object nobody else can see yet, so the lock is taken only to
    // enter it in the table.
    if (!DecodeBitmap(bytes, *object)) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    return NewObject(std::move(object));
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    std::lock_guard<std::mutex> guard(Lock());
    HGDIOBJ__* o = ObjectOf(bitmap);
    // Nothing is converted or scaled: the caller must describe exactly the stored 24-bit form,
    // including its size.
    if (StateOf(dc) == nullptr || o == nullptr || o->kind != ObjKind::Bitmap || info == nullptr ||
        usage != DIB_RGB_COLORS || info->bmiHeader.biBitCount != 24 ||
        info->bmiHeader.biWidth != o->bmWidth || info->bmiHeader.biHeight != o->bmHeight)
        return 0;
    const size_t stride = Stride24(o->bmWidth);
    // Without a buffer the call only reports the bytes needed for the whole image.
    if (bits == nullptr) {
        info->bmiHeader.biSizeImage = static_cast<DWORD>(stride * o->bmHeight);
        return 1;
    }
    const UINT height = static_cast<UINT>(o->bmHeight);
    if (start >= height) return 0;
    // Rows count from the bottom, and a request past the top is cut short: of 10 rows, asking for
    // 5 from row 8 copies 2.
    const UINT count = lines < height - start ? lines : height - start;
    std::memcpy(bits, o->rows.data() + stride * start, stride * count);
    return static_cast<int>(count);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int, int,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD rop) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    if (s == nullptr || bits == nullptr || info == nullptr) return GDI_ERROR;
    PfDrawnItem item;
    item.kind = PfDrawKind::Image;
    // The rectangle is stored as given, without the world transform. Only placement, source size
    // and raster operation are recorded, not the pixels, so the item does not depend on the
    // caller's buffer.
    item.dest = RECT{xDest, yDest, xDest + destWidth, yDest + destHeight};
    item.srcWidth = srcWidth;
    item.srcHeight = srcHeight;
    item.rop = rop;
    s->items.push_back(std::move(item));
    return srcHeight < 0 ? -srcHeight : srcHeight;
}

// ---- What was drawn --------------------------------------------------------

std::vector<PfDrawnItem> PfGetDrawnItems(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    DcState* s = StateOf(dc);
    // Returns a copy made under the lock, so later drawing does not change it. An unknown context
    // gives an empty list.
    return s != nullptr ? s->items : std::vector<PfDrawnItem>();
}

void PfClearDrawnItems(HDC dc) {
    std::lock_guard<std::mutex> guard(Lock());
    // Only the recorded items go; the path, transform and selected objects stay as they are.
    if (DcState* s = StateOf(dc)) s->items.clear();
}
