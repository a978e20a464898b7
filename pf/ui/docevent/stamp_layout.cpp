/*
 * Places a text stamp on the page, once or tiled, turned and optionally framed, and draws it
 * through a canvas. DrawTextStamp measures the text and sizes the box around it, LayoutStamp turns
 * box, angle and position into a matrix, an origin and tile steps, and GetStampPoint and
 * GetFrameShape map points of the box to the page for each copy. The layout is computed in
 * floating point and truncated to whole units only when something is drawn or an offset is sent.
 * The render side is told of offsets by an escape, and the coordinates drawn afterwards are
 * reduced by the same amount. PlatformStampCanvas carries the drawing out with GDI paths.
 */
#include "ui/docevent/stamp_layout.h"

#include "platform/gdi_print.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/docevent.h"

namespace Zqpf {

namespace {

constexpr UINT kDtNoClip = 0x0100;

// Whole degrees, 0-359: the folding below is defined for that range.
int NormalizeAngle(int angle) {
    // The remainder keeps the sign of the angle: -90 gives -90 here and becomes 270 below, while
    // 450 gives 90 at once.
    int a = angle % 360;
    if (a < 0) a += 360;
    return a;
}

// Copies of one tiled direction: whole boxes plus one cut box; a box of no
// size covers the area with one copy.  Held within 16 bits.
uint16_t TileCount(float area, float box) {
    double count = 0;
    if (box > 0 && std::isfinite(box)) {
        // An area of 1000 with boxes of 300 gives 3 whole ones, and the 100 left over adds a cut
        // fourth; boxes of 250 fit exactly and give 4. A box of 0 leaves the count at 0, and any
        // positive area then adds the single copy.
        count = std::floor(static_cast<double>(area) / box);
        if (!(count >= 0)) count = 0;
        if (count > 0xFFFF) return 0xFFFF;
    }
    if (area > count * box && count < 0xFFFF) count += 1;
    return static_cast<uint16_t>(count);
}

// The first four numbers of an attribute, whether given one value each or
// as one text.
bool FirstFourNumbers(const std::vector<std::string>& values, double out[4]) {
    // Joining with blanks makes both forms alike: four values "1", "2", "3", "4" and the single
    // value "1 2 3 4" are read the same way. A token with anything after its number, such as
    // "12mm", fails the whole read.
    std::string joined;
    for (const std::string& v : values) joined += v + ' ';
    std::istringstream in(joined);
    for (int i = 0; i < 4; ++i) {
        std::string token;
        if (!(in >> token)) return false;
        char* end = nullptr;
        out[i] = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0' || !std::isfinite(out[i])) return false;
    }
    return true;
}

// The DEVMODE's own size as the settings read it: public part and driver
// bytes.
DWORD DevmodeSize(const DEVMODEW* devmode) {
    return static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra;
}

}  // namespace

// Drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2. Converting a value outside
// the range of int32_t is undefined in C++, hence the limits, and NaN becomes 0.
int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The extents are absolute differences, so a rectangle whose edges come in reverse order still
// gives a positive size.
bool GetStampArea(const PageInfoRecord& page, bool sheetMode, StampSize& area) {
    const float* r = sheetMode ? page.surfaceRect : page.paperRect;
    area.cx = std::fabs(r[2] - r[0]);
    area.cy = std::fabs(r[3] - r[1]);
    return true;
}

// Scales the user's watermark offsets to the stamp area. The offset is zeroed first and set only
// at the very end, so each false return leaves it at zero.
bool GetWatermarkOffset(const StampContext& context, const StampSize& area, StampPoint& offset) {
    offset = StampPoint{};
    if (context.settings == nullptr || context.devmode == nullptr) return false;
    IDeviceModelMgr& settings = *context.settings;
    const DWORD size = DevmodeSize(context.devmode);
    const char* paper = nullptr;
    if (settings.GetOptionFromDevmode(context.devmode, size, "PaperSize", &paper) != S_OK ||
        paper == nullptr || *paper == '\0')
        return false;
    const std::string paperName = paper;
    std::vector<std::string> values;
    if (settings.GetOptionDDAttribute("PaperSize", paperName, "ImageableArea", values) != S_OK)
        return false;
    double v[4];
    if (!FirstFourNumbers(values, v)) return false;
    const char* orientation = nullptr;
    if (settings.GetOptionFromDevmode(context.devmode, size, "Orientation", &orientation) != S_OK ||
        orientation == nullptr)
        return false;
    // With v[2] = 21000 and v[3] = 500 the horizontal extent is (21000 - 1000) / 100 = 200; a
    // wmHorizontal of 10 on an area 4000 wide then moves the stamp by 10 * 4000 / 200 = 200.
    double horizontal = (v[2] - 2 * v[3]) / 100;
    double vertical = (v[0] - 2 * v[1]) / 100;
    // The extents are those of the upright paper, so they change places before they are paired
    // with the width and height of a landscape area.
    if (std::string(orientation) == "Landscape") std::swap(horizontal, vertical);
    LONG wmHorizontal = 0;
    LONG wmVertical = 0;
    if (settings.GetOptionInt("wmHorizontal", &wmHorizontal) != S_OK ||
        settings.GetOptionInt("wmVertical", &wmVertical) != S_OK)
        return false;
    // A paper whose margins eat its whole extent gives no scale.
    if (horizontal == 0 || vertical == 0) return false;
    offset.x = static_cast<float>(wmHorizontal * static_cast<double>(area.cx) / horizontal);
    offset.y = static_cast<float>(wmVertical * static_cast<double>(area.cy) / vertical);
    return true;
}

// Returns the number of copies to draw. The origin is chosen so that the turned box touches the
// top and left edges of the area, and the position then shifts it from there. Columns and rows
// stay 0 for a single stamp, which is how GetStampPoint tells the two cases apart.
DWORD LayoutStamp(const StampContext& context, const StampSize& area, const StampSize& box,
                  int angle, int frame, StampPosition position, StampLayout& layout) {
    layout = StampLayout{};
    const int degrees = NormalizeAngle(angle);
    const float theta = static_cast<float>(degrees * 3.1415926536 / 180);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    layout.m00 = c;
    layout.m01 = s;
    layout.m10 = -s;
    layout.m11 = c;
    const float W = box.cx;
    const float H = box.cy;
    float bw = W;
    float bh = H;
    if (frame == kStampFrameCircle) {
        // The circle turns about its centre and keeps its size.
        layout.originX = W / 2 - (W / 2 * c + H / 2 * s);
        layout.originY = H / 2 - (-W / 2 * s + H / 2 * c);
    } else {
        // Folding to 0-90 degrees keeps sine and cosine from going negative, so bw and bh come out
        // as the extents of the upright rectangle around the turned box: 200 folds to 20 and 300
        // to 60.
        int folded = degrees;
        if (degrees <= 90)
            folded = degrees;
        else if (degrees <= 180)
            folded = 180 - degrees;
        else if (degrees <= 270)
            folded = degrees - 180;
        else
            folded = 360 - degrees;
        const float phi = static_cast<float>(folded / 180.0 * 3.1415925);
        const float cp = std::cos(phi);
        const float sp = std::sin(phi);
        bw = W * cp + H * sp;
        bh = W * sp + H * cp;
        // Each quarter turn brings a different corner to the left and top edges, and the origin
        // makes up for how far that corner went negative. At 90 degrees a box of 200 x 50 becomes
        // 50 wide and 200 high, and its origin moves down to y = 200 because the text now runs
        // upwards.
        if (degrees <= 90) {
            layout.originX = 0;
            layout.originY = W * sp;
        } else if (degrees <= 180) {
            layout.originX = W * cp;
            layout.originY = bh;
        } else if (degrees <= 270) {
            layout.originX = bw;
            layout.originY = H * cp;
        } else {
            layout.originX = H * sp;
            layout.originY = 0;
        }
    }
    // Tiles start at the corner of the area and take neither the alignment nor the watermark
    // offset. The cap limits only the number of copies returned; columns and rows keep their full
    // counts, so the numbering of the tiles is unchanged.
    if (position == kStampTiled) {
        layout.stepX = bw;
        layout.stepY = bh;
        layout.columns = TileCount(area.cx, bw);
        layout.rows = TileCount(area.cy, bh);
        const DWORD copies = static_cast<DWORD>(layout.columns) * layout.rows;
        return copies > kMaxStampCopies ? kMaxStampCopies : copies;
    }
    StampPoint offset;
    // An offset that cannot be worked out counts as none and the stamp is still drawn. Header and
    // footer items do not follow the watermark's offsets.
    if (!context.headerFooter && !GetWatermarkOffset(context, area, offset)) offset = StampPoint{};
    // The bits above the low byte place the stamp horizontally and the low byte vertically: 2
    // centres it, 3 puts it at the far edge, anything else leaves it at the near one. 0x0203 is
    // thus centred at the bottom; with an area 1000 wide and a box of 200, centring adds 400 and
    // the far edge 800.
    switch (position >> 8) {
        case 2:
            layout.originX += (area.cx - bw) / 2;
            break;
        case 3:
            layout.originX += area.cx - bw;
            break;
        default:
            break;
    }
    layout.originX += offset.x;
    switch (position & 0xFF) {
        case 2:
            layout.originY += (area.cy - bh) / 2;
            break;
        case 3:
            layout.originY += area.cy - bh;
            break;
        default:
            break;
    }
    // A positive vertical offset moves the stamp up.
    layout.originY -= offset.y;
    return 1;
}

// Turns a point of the unturned box and moves it to copy `index`. The result is 0, or -1 with
// `out` untouched when the index lies beyond the tiles. A single stamp ignores the index.
int GetStampPoint(const StampLayout& layout, const StampPoint& point, DWORD index,
                  StampPoint& out) {
    const float x = point.x * layout.m00 + point.y * layout.m01;
    const float y = point.x * layout.m10 + point.y * layout.m11;
    if (layout.columns != 0 || layout.rows != 0) {
        // The test for no columns has to come first, as the index is divided by them below. Tiles
        // run row by row: with 3 columns, index 4 is column 1 of row 1.
        if (layout.columns == 0 || index >= static_cast<DWORD>(layout.columns) * layout.rows)
            return -1;
        const DWORD column = index % layout.columns;
        const DWORD row = index / layout.columns;
        out.x = column * layout.stepX + layout.originX + x;
        out.y = row * layout.stepY + layout.originY + y;
        return 0;
    }
    out.x = layout.originX + x;
    out.y = layout.originY + y;
    return 0;
}

// The shape is in page coordinates. It is written only on success, so an unknown kind or an index
// beyond the tiles leaves it alone.
bool GetFrameShape(const StampLayout& layout, int kind, const StampSize& frame, int penWidth,
                   DWORD index, StampFrameShape& shape) {
    const float half = penWidth / 2.0f;
    const float W = frame.cx;
    const float H = frame.cy;
    if (kind == kStampFrameRectangle) {
        // A pen draws centred on its line, so the corners are moved in by half its width: for a
        // box 100 wide and a pen of 4 the line runs from 2 to 98 and the ink fills 0 to 100.
        const StampPoint corners[4] = {{half, half},
                                       {half + W - penWidth, half},
                                       {half + W - penWidth, half + H - penWidth},
                                       {half, half + H - penWidth}};
        StampFrameShape result;
        result.kind = kind;
        for (int i = 0; i < 4; ++i) {
            StampPoint p;
            if (GetStampPoint(layout, corners[i], index, p) != 0) return false;
            result.corners[i] = POINT{TruncateToInt(p.x), TruncateToInt(p.y)};
        }
        shape = result;
        return true;
    }
    if (kind == kStampFrameCircle) {
        StampPoint centre;
        if (GetStampPoint(layout, StampPoint{W / 2, H / 2}, index, centre) != 0) return false;
        // The frame is drawn upright, the text turned with the stamp: the
        // upright ellipse must hold the turned W x H one.  Its half axes
        // follow the turned ellipse's extents, widened as much as its
        // farthest point needs (nothing when the stamp is upright).
        const double a = W / 2.0, b = H / 2.0, c = layout.m00, sn = layout.m01;
        const double ex = std::sqrt(a * a * c * c + b * b * sn * sn);
        const double ey = std::sqrt(a * a * sn * sn + b * b * c * c);
        double reach = 1.0;
        if (ex > 0 && ey > 0) {
            // Samples the turned ellipse once per degree, scaled by the upright half axes, and
            // keeps the greatest distance from the centre. For a square box, as DrawTextStamp
            // passes for a circle, the distance is 1 all round and nothing is widened.
            for (int step = 0; step < 360; ++step) {
                const double t = step * 3.14159265358979 / 180;
                const double x = (a * std::cos(t) * c - b * std::sin(t) * sn) / ex;
                const double y = (a * std::cos(t) * sn + b * std::sin(t) * c) / ey;
                reach = std::max(reach, std::sqrt(x * x + y * y));
            }
        }
        const double rx = ex * reach, ry = ey * reach;
        shape = StampFrameShape{};
        shape.kind = kind;
        // Half the pen is taken off each side to keep the ink inside the ellipse, and 0.5 is added
        // so that truncation rounds. A centre of 100, a radius of 50 and a pen of 4 give 52 on the
        // left and 148 on the right.
        shape.ellipse.left = TruncateToInt(static_cast<float>(centre.x - rx + half + 0.5));
        shape.ellipse.top = TruncateToInt(static_cast<float>(centre.y - ry + half + 0.5));
        shape.ellipse.right = TruncateToInt(static_cast<float>(centre.x + rx - half + 0.5));
        shape.ellipse.bottom = TruncateToInt(static_cast<float>(centre.y + ry - half + 0.5));
        return true;
    }
    return false;
}

// Sends the two distances as a pair of 32-bit values, horizontal first, and expects no data back;
// the result is that of the escape.
int SendPaperOffset(HDC dc, int32_t dx, int32_t dy) {
    int32_t offset[2] = {dx, dy};
    return ExtEscape(dc, GWLESC_SETPAPEROFFSET, sizeof(offset), reinterpret_cast<LPCSTR>(offset), 0,
                     nullptr);
}

// The order matters: the font must be selected before the text is measured, the measured size
// gives the box, and the box gives the layout for all copies. The result is true whatever the
// single drawing calls did.
bool DrawTextStamp(const StampContext& context, IStampCanvas& canvas, const PageInfoRecord& page,
                   StampPosition position, const LOGFONTW& font, const std::u16string& text,
                   COLORREF colour, int frame, bool sheetMode) {
    const int saved = canvas.SaveState();
    // Comes after the save, so the caller's mapping and clipping return with RestoreState, and
    // before measuring, so that the text is measured in the units it is drawn in.
    canvas.ResetMapping();
    canvas.PrepareText();
    HFONT createdFont = canvas.CreateFont(font);
    HGDIOBJ oldFont = canvas.Select(createdFont);

    const SIZE measured = canvas.MeasureText(text);
    float w = static_cast<float>(measured.cx);
    const float h = static_cast<float>(measured.cy);
    // An italic face leans out of its upright box.
    if (font.lfItalic != 0) w += h * 0.2679492f;

    StampSize area;
    GetStampArea(page, sheetMode, area);
    const POINT windowOrigin = canvas.WindowOrigin();

    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldBrush = nullptr;
    int penWidth = 0;
    StampSize box{w, h};
    StampPoint textOffset{0, 0};
    const bool framed = frame == kStampFrameRectangle || frame == kStampFrameCircle;
    if (framed) {
        // The frame line grows with the type; a positive height (a cell
        // height) gives the same line as its negative (a character height).
        const double height = std::fabs(static_cast<double>(font.lfHeight));
        // A height of -100 gives a line of 6 at normal weight and of 7 at weight 700; the 0.5
        // rounds to the nearest whole width.
        penWidth = TruncateToInt(height * (font.lfWeight == 700 ? 0.07 : 0.06) + 0.5);
        pen = canvas.CreateSolidPen(penWidth, colour);
        brush = canvas.CreateHollowBrush();
        oldPen = canvas.Select(pen);
        oldBrush = canvas.Select(brush);
        if (frame == kStampFrameRectangle) {
            box = StampSize{w * 1.2f + penWidth, h * 1.2f + penWidth};
        } else {
            // The circle's diameter is the diagonal of the text plus the pen on both sides: a text
            // of 40 x 30 with a pen of 3 needs 50 + 6 = 56. A square box keeps the circle the same
            // at any angle.
            const float d = std::sqrt(w * w + h * h) + 2.0f * penWidth;
            box = StampSize{d, d};
        }
        textOffset = StampPoint{box.cx / 2 - w / 2, box.cy / 2 - h / 2};
    }

    // The escapement counts tenths of a degree, so 450 is an angle of 45.
    const int angle = TruncateToInt(font.lfEscapement / 10.0 + 0.5);
    StampLayout layout;
    const DWORD copies = LayoutStamp(context, area, box, angle, frame, position, layout);
    layout.originX += static_cast<float>(windowOrigin.x);
    layout.originY += static_cast<float>(windowOrigin.y);
    const bool tiled = layout.columns != 0 || layout.rows != 0;

    canvas.SetCopyPen();
    canvas.SetTextColour(colour);

    // The place of copy 0 is the reference: tiled copies are sent to the render side as distances
    // from it.
    StampPoint first;
    GetStampPoint(layout, textOffset, 0, first);
    for (DWORD i = 0; i < copies; ++i) {
        StampPoint at;
        if (GetStampPoint(layout, textOffset, i, at) != 0) break;
        int32_t dx = 0;
        int32_t dy = 0;
        bool moved = false;
        // Tiled copies are all drawn at about the place of the first, and only the offset differs:
        // with the first at x = 50 and a step of 300, copy 1 belongs at 350, sends 300 and is
        // drawn at 50. A single stamp in paper mode sends its whole position and is drawn at the
        // origin; in sheet mode no offset is sent.
        if (tiled) {
            dx = TruncateToInt(static_cast<double>(at.x) - first.x);
            dy = TruncateToInt(static_cast<double>(at.y) - first.y);
            moved = true;
        } else if (!sheetMode) {
            dx = TruncateToInt(first.x);
            dy = TruncateToInt(first.y);
            moved = true;
        }
        if (moved) SendPaperOffset(canvas.Dc(), dx, dy);
        // What follows is moved by the render side; draw it where the
        // offset leaves it in its place.
        if (!moved) dx = dy = 0;
        canvas.Text(TruncateToInt(static_cast<double>(at.x) - dx),
                    TruncateToInt(static_cast<double>(at.y) - dy), text);
        if (framed) {
            StampFrameShape shape;
            if (GetFrameShape(layout, frame, box, penWidth, i, shape)) {
                if (frame == kStampFrameRectangle) {
                    // The frame was computed at its final place on the page, so it needs the same
                    // reduction as the text, or the two would come apart.
                    for (POINT& p : shape.corners) {
                        p.x -= dx;
                        p.y -= dy;
                    }
                    canvas.Polygon(shape.corners, 4);
                } else {
                    shape.ellipse.left -= dx;
                    shape.ellipse.right -= dx;
                    shape.ellipse.top -= dy;
                    shape.ellipse.bottom -= dy;
                    canvas.Ellipse(shape.ellipse);
                }
            }
        }
    }

    // The earlier objects go back into the context before the new ones are deleted, because GDI
    // does not delete a pen or brush that is still selected.
    canvas.Select(oldFont);
    if (framed) {
        canvas.Select(oldBrush);
        canvas.Select(oldPen);
    }
    canvas.Delete(createdFont);
    canvas.Delete(pen);
    canvas.Delete(brush);
    canvas.RestoreState(saved);
    return true;
}

bool DrawTextStamp(const StampContext& context, HDC dc, const PageInfoRecord& page,
                   StampPosition position, const LOGFONTW& font, const std::u16string& text,
                   COLORREF colour, int frame, bool sheetMode) {
    PlatformStampCanvas canvas(dc);
    return DrawTextStamp(context, canvas, page, position, font, text, colour, frame, sheetMode);
}

// ---- The platform's device context -----------------------------------------
// The stamp leaves the context as it found it: its state is saved before
// and restored after the drawing.

int PlatformStampCanvas::SaveState() { return m_dc != nullptr ? SaveDC(m_dc) : 0; }
// SaveDC answers 0 on failure, and there is then no state to go back to. Restoring to a given
// level also drops states saved after it.
void PlatformStampCanvas::RestoreState(int saved) {
    if (m_dc != nullptr && saved > 0) RestoreDC(m_dc, saved);
}
// A null region removes the clipping altogether, so the stamp can reach beyond the clip the
// application had set.
void PlatformStampCanvas::ResetMapping() {
    SetMapMode(m_dc, MM_TEXT);
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    SelectClipRgn(m_dc, nullptr);
}
// Text relies on this: with an opaque background the path would take in the character cells, and
// the fill would cover the area around the letters.
void PlatformStampCanvas::PrepareText() { SetBkMode(m_dc, TRANSPARENT); }
HFONT PlatformStampCanvas::CreateFont(const LOGFONTW& font) { return CreateFontIndirectW(&font); }
HPEN PlatformStampCanvas::CreateSolidPen(int width, COLORREF colour) {
    return CreatePen(PS_SOLID, width, colour);
}
// Figures are only stroked here, so no brush is needed to keep them hollow.
HBRUSH PlatformStampCanvas::CreateHollowBrush() { return nullptr; }
// A null object is skipped, so the absent hollow brush, and the null that its selection returns,
// can be passed through here without a test by the caller.
HGDIOBJ PlatformStampCanvas::Select(HGDIOBJ object) {
    return object != nullptr ? SelectObject(m_dc, object) : nullptr;
}
void PlatformStampCanvas::Delete(HGDIOBJ object) {
    if (object != nullptr) DeleteObject(object);
}
// DT_CALCRECT makes DrawTextW work out the rectangle without drawing, using the font selected at
// that moment.
SIZE PlatformStampCanvas::MeasureText(const std::u16string& text) {
    RECT r{0, 0, 0, 0};
    DrawTextW(m_dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | kDtNoClip);
    return SIZE{r.right - r.left, r.bottom - r.top};
}
POINT PlatformStampCanvas::WindowOrigin() { return POINT{0, 0}; }
void PlatformStampCanvas::SetCopyPen() { SetROP2(m_dc, R2_COPYPEN); }
// The colour is also kept in m_textColour because Text fills a path with a brush, which the
// context's text colour does not affect. It must be set before Text is called.
void PlatformStampCanvas::SetTextColour(COLORREF colour) {
    SetTextColor(m_dc, colour);
    m_textColour = colour;
}
// Between BeginPath and EndPath the text adds its outlines to the path and paints nothing;
// FillPath then paints them and discards the path.
void PlatformStampCanvas::Text(int x, int y, const std::u16string& text) {
    BeginPath(m_dc);
    TextOutW(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
    EndPath(m_dc);
    // The glyphs' outline is filled in the text colour, whatever brush the
    // frame selected.
    HBRUSH brush = CreateSolidBrush(m_textColour);
    HGDIOBJ previous = brush != nullptr ? SelectObject(m_dc, brush) : nullptr;
    FillPath(m_dc);
    if (previous != nullptr) SelectObject(m_dc, previous);
    if (brush != nullptr) DeleteObject(brush);
}
// The first point is read before the loop, so an empty list has to return early. CloseFigure draws
// the edge from the last point back to the first and joins the lines there, and the outline takes
// the selected pen.
void PlatformStampCanvas::Polygon(const POINT* points, int count) {
    if (count <= 0) return;
    BeginPath(m_dc);
    MoveToEx(m_dc, points[0].x, points[0].y, nullptr);
    for (int i = 1; i < count; ++i) LineTo(m_dc, points[i].x, points[i].y);
    CloseFigure(m_dc);
    EndPath(m_dc);
    StrokePath(m_dc);
}
// The :: in the call picks the GDI function; without it the name would find this method. As with
// Polygon, only the outline is stroked.
void PlatformStampCanvas::Ellipse(const RECT& box) {
    BeginPath(m_dc);
    ::Ellipse(m_dc, box.left, box.top, box.right, box.bottom);
    EndPath(m_dc);
    StrokePath(m_dc);
}
// The header is read here for the source width and height, so `info` must not be null; `width` and
// `height` give the size on the page, and the image is stretched to them.
void PlatformStampCanvas::StretchBitmap(int x, int y, int width, int height, const BITMAPINFO* info,
                                        const void* bits, DWORD rop) {
    // The whole image: its rows count from the top for a top-down bitmap
    // (a negative height in its header), which the header itself says.
    const LONG rows =
        info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    StretchDIBits(m_dc, x, y, width, height, 0, 0, info->bmiHeader.biWidth, rows, bits, info,
                  DIB_RGB_COLORS, rop);
}

}  // namespace Zqpf
