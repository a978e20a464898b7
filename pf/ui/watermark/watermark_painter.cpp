/*
 * Turns a watermark record into filled paths or images in four steps: measure the box in screen
 * pixels, find its centre relative to the page centre, set the world transform, and draw in the
 * box's own coordinates from (0, 0). The tiled variants repeat the last two steps for each copy.
 * All steps read the public fields (record, scales, colour flags), so these must be set before any
 * call. GetSize and GetBounds use the same measuring and placing steps without drawing, which
 * keeps their answers in line with the drawn result.
 */
#include "ui/watermark/watermark_painter.h"

#include <cmath>
#include <limits>

namespace Zqpf {

namespace {

constexpr float kPi = 3.1415925F;
// The square ring grows the text by a fifth; the text sits in the middle of
// the growth.  Kept as the single-precision difference so that the text
// origin matches the box size exactly.
constexpr float kSquareGrowth = 1.2F - 1.0F;
constexpr double kTileBudget = 13791008.0;
constexpr COLORREF kSampleShadow = 0xC8C8C8;
// COLORREF holds blue in its highest colour byte, so this value is pure blue, not red.
constexpr COLORREF kSampleText = 0xFF0000;
constexpr int kHatchStyle = 1;

// Truncation toward zero into 32 bits; values from the record or the user
// may lie far outside, and NaN counts as 0.
std::int32_t Trunc(double v) {
    // NaN is the only value unequal to itself. It would fail both range tests below and reach the
    // cast, whose result is undefined for it.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Takes 64 bits so that the difference of two 32-bit edges can be passed without overflow. Halves
// round toward zero: 5 gives 2 and -5 gives -2.
std::int32_t Half(std::int64_t v) { return static_cast<std::int32_t>(v / 2); }

// A field filled to its last unit has no terminator, so the search also stops at `units`.
std::u16string FieldText(const WCHAR* field, std::size_t units) {
    std::size_t n = 0;
    while (n < units && field[n] != 0) ++n;
    return std::u16string(field, n);
}

BYTE MixWithWhite(BYTE c, std::int32_t density) {
    // Density 100 keeps the channel and 0 gives white. For example, c = 0 at density 40 gives 255
    // * 60 / 100 = 153.
    const std::int32_t value = c + (255 - c) * (100 - density) / 100;
    // A density outside 0 to 100 would leave the byte range.
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace

CWatermarkPainter::CWatermarkPainter(CGraphics* graphics, HDC measureDC, SIZE pageSize,
                                     const RECT& paperRect, const RECT& margins)
    : graphics(graphics),
      measureDC(measureDC),
      pageSize(pageSize),
      paperRect(paperRect),
      margins(margins),
      screenInfo(std::make_unique<GDIInfo>()) {}

bool CWatermarkPainter::IsTextType() const {
    return record.type == kWatermarkText || record.type == kWatermarkTimeStamp;
}

bool CWatermarkPainter::IsSquare() const { return record.border == kBorderSquare; }

// Every border value other than off and square counts as a circle, unknown values included.
bool CWatermarkPainter::IsCircle() const {
    return record.border != kBorderOff && record.border != kBorderSquare;
}

std::u16string CWatermarkPainter::Text() const {
    return FieldText(record.text, kWatermarkTextUnits);
}

std::u16string CWatermarkPainter::BitmapPath() const {
    return FieldText(record.bitmap, kWatermarkBitmapUnits);
}

std::int32_t CWatermarkPainter::HalfPaperWidth() const {
    return Half(static_cast<std::int64_t>(paperRect.right) - paperRect.left);
}

std::int32_t CWatermarkPainter::HalfPaperHeight() const {
    return Half(static_cast<std::int64_t>(paperRect.bottom) - paperRect.top);
}

// ---- Measuring ---------------------------------------------------------------

LOGFONTW CWatermarkPainter::GetScaledLogFont() const {
    LOGFONTW font = record.logFont;
    const double scale = fontScale;
    // The record holds sizes in points, and the result is in screen pixels: a height of 36 at 96
    // dpi and scale 1 becomes -48. The negative height makes GDI match the character height rather
    // than the cell height. A width of 0 stays 0, which leaves the width to the font.
    font.lfWidth = -MulDiv(Trunc(font.lfWidth * scale + 0.5), screenInfo->dpiX, 72);
    font.lfHeight = -MulDiv(Trunc(font.lfHeight * scale + 0.5), screenInfo->dpiY, 72);
    return font;
}

void CWatermarkPainter::MeasureText(const std::u16string& text, std::int32_t& width,
                                    std::int32_t& height) {
    const CFont font(GetScaledLogFont());
    HFONT gdiFont = CreateFontIndirectW(&font.LogFont());
    HGDIOBJ previous = SelectObject(measureDC, gdiFont);
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT only fills in the rectangle and draws nothing. DT_NOPREFIX keeps an ampersand as
    // a character of its own, so it is measured as it stands.
    DrawTextW(measureDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    // Room for the slant of italic glyphs (tan 15 degrees).
    if (font.LogFont().lfItalic == 1) width += Trunc(height * 0.2679492);
    // The font has to leave the device context before it is deleted, because GDI does not free an
    // object that is still selected.
    if (previous != nullptr && previous != gdiFont) SelectObject(measureDC, previous);
    if (gdiFont != nullptr) DeleteObject(gdiFont);
}

float CWatermarkPainter::GetBorderThickness() const {
    if (!IsTextType()) return 0.0F;
    const LOGFONTW font = GetScaledLogFont();
    // The scaled height is negative, so the negative share gives a positive thickness: -48 * -0.06
    // = 2.88 at draw scale 1. Only a weight of exactly 700 takes the bold share.
    const float share = record.logFont.lfWeight == 700 ? -0.07F : -0.06F;
    return static_cast<float>(font.lfHeight) * share * drawScale;
}

void CWatermarkPainter::MeasureWithBorder(std::int32_t& width, std::int32_t& height) {
    std::int32_t tw = 0;
    std::int32_t th = 0;
    MeasureText(Text(), tw, th);
    const float t = GetBorderThickness();
    if (record.border == kBorderOff) {
        width = tw;
        height = th;
    } else if (IsSquare()) {
        // With a text of 100 by 20 and a ring of 2.88 the box is 122 by 26, as fractions are
        // dropped.
        width = Trunc(static_cast<float>(tw) * 1.2F + t);
        height = Trunc(static_cast<float>(th) * 1.2F + t);
    } else {
        // 64 bits: a huge font must not overflow the square.
        const std::int64_t square =
            static_cast<std::int64_t>(tw) * tw + static_cast<std::int64_t>(th) * th;
        // The circle's diameter is the diagonal of the text box plus the ring, so the corners of
        // the text fit inside. A text of 40 by 30 with a ring of 2.88 gives 50 + 2.88, cut to 52.
        width = height = Trunc(std::sqrt(static_cast<double>(square)) + t);
    }
}

COLORREF CWatermarkPainter::GetTextColor() const {
    BYTE r = MixWithWhite(GetRValue(record.color), record.density);
    BYTE g = MixWithWhite(GetGValue(record.color), record.density);
    BYTE b = MixWithWhite(GetBValue(record.color), record.density);
    // Grey is taken from the channels already lightened by the density. Pure red at density 100
    // gives 0.3 * 255 = 76.5, cut to 76.
    if (!inColor) r = g = b = static_cast<BYTE>(Trunc(0.3 * r + 0.6 * g + 0.1 * b));
    return RGB(r, g, b);
}

void CWatermarkPainter::GetRotatedExtent(std::int32_t w, std::int32_t h, std::int32_t& outW,
                                         std::int32_t& outH) const {
    // Angles outside a turn are brought into it first, so that a negative
    // angle gives the same extent as its positive counterpart.
    std::int32_t a = record.angle % 360;
    // The remainder keeps the sign of the angle: -45 stays -45 and becomes 315 here.
    if (a < 0) a += 360;
    // Folds the angle into 0 to 90, where sine and cosine are not negative and the extent is the
    // same by symmetry: 315 gives 45, 200 gives 20 and 150 gives 30.
    if (a > 270)
        a = 360 - a;
    else if (a > 180)
        a = a - 180;
    else if (a > 90)
        a = 180 - a;
    const float r = static_cast<float>(a) / 180.0F * kPi;
    const float c = std::cos(r);
    const float s = std::sin(r);
    // Each side of the bounding box is the sum of both sides' projections. A box of 100 by 20 at
    // 30 degrees gives 86.6 + 10, cut to 96, by 50 + 17.3, cut to 67.
    outW = Trunc(static_cast<float>(w) * c + static_cast<float>(h) * s);
    outH = Trunc(static_cast<float>(w) * s + static_cast<float>(h) * c);
}

void CWatermarkPainter::PlacedExtent(std::int32_t w, std::int32_t h, std::int32_t& outW,
                                     std::int32_t& outH) const {
    // Turning a circle leaves its extent as it is. Using the rotated extent of its square would
    // push the ring away from the margins and spread the tiles too far apart.
    if (IsCircle()) {
        outW = w;
        outH = h;
    } else {
        GetRotatedExtent(w, h, outW, outH);
    }
}

void CWatermarkPainter::PlaceOnPage(std::int32_t w, std::int32_t h, float& x, float& y) const {
    // The factor turns millimetres into inches, and the division by 10 makes the offset tenths of
    // a millimetre: 254 is one inch, about 96 pixels at 96 dpi.
    const float x0 = static_cast<float>(record.horizontal) * 0.03937008F *
                     static_cast<float>(screenInfo->dpiX) / 10.0F;
    const float y0 = static_cast<float>(record.vertical) * 0.03937008F *
                     static_cast<float>(screenInfo->dpiY) / 10.0F;
    // The ring is centred on the edge of the box, so half its thickness sticks out. The outer
    // anchors move inwards by this much to keep it within the margin.
    const float a = GetBorderThickness() * 0.5F;
    const auto hw = static_cast<float>(HalfPaperWidth());
    const auto hh = static_cast<float>(HalfPaperHeight());
    const auto ml = static_cast<float>(margins.left);
    const auto mt = static_cast<float>(margins.top);
    const auto mr = static_cast<float>(margins.right);
    const auto mb = static_cast<float>(margins.bottom);
    const auto halfW = static_cast<float>(Half(w));
    const auto halfH = static_cast<float>(Half(h));
    const std::int32_t position = record.position;
    // A position outside the nine anchors places the centre by the offset alone, counted from the
    // page centre without margins.
    if (position < kPositionLeftTop || position > kPositionRightBottom) {
        x = x0;
        y = y0;
        return;
    }
    // Positions are numbered row by row: the remainder selects left, centre or right, and the
    // quotient below selects top, middle or bottom. Position 5 gives 2 and 1, the right edge of
    // the middle row. Renumbering the constants would break both switches.
    switch (position % 3) {
        case 0:
            // The left paper edge lies at -hw. With hw 400, margin 20, half width 50, half ring 1
            // and no offset the centre is at -329; the right anchor gives 329 for an equal margin.
            x = x0 + halfW + a - hw + ml;
            break;
        case 1:
            x = x0 + ml - mr;
            break;
        default:
            x = x0 + hw - mr - halfW - a;
            break;
    }
    switch (position / 3) {
        case 0:
            // y grows upwards here, so the top edge is +hh and the margin, half the box and half
            // the ring are subtracted.
            y = y0 + hh - mt - halfH - a;
            break;
        case 1:
            y = y0 + mb - mt;
            break;
        default:
            y = y0 + halfH + a - hh + mb;
            break;
    }
}

// Maps a box drawn from (0, 0) to its place on the device. (ox, oy) moves the box's centre to the
// origin, and (x, y) is that centre relative to the page centre, y upwards. The steps take effect
// in the order written, so changing their order changes the placement.
bool CWatermarkPainter::SetPlacementTransform(float ox, float oy, float x, float y, float angle) {
    CGraphics& g = *graphics;
    // Starts from identity so that the placement of an earlier copy does not add to this one.
    g.worldTransform = XFORM{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};
    g.TranslateTransform(ox, oy);
    // Turns y upwards before the rotation, so that a positive angle turns the text
    // counter-clockwise.
    g.ScaleTransform(1.0F, -1.0F);
    const float r = angle / 180.0F * kPi;
    const XFORM rotation{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0.0F, 0.0F};
    XFORM rotated{};
    // If the matrices cannot be combined, the placement goes on unrotated.
    if (CombineTransform(&rotated, &g.worldTransform, &rotation)) g.worldTransform = rotated;
    // The origin is still the watermark's centre, so it shrinks or grows in place, and the offset
    // (x, y) added next is not scaled.
    g.ScaleTransform(drawScale, drawScale);
    g.TranslateTransform(x, y);
    // Turns y downwards again, then moves the origin from the page centre to the top-left corner.
    g.ScaleTransform(1.0F, -1.0F);
    g.TranslateTransform(static_cast<float>(Half(pageSize.cx)),
                         static_cast<float>(Half(pageSize.cy)));
    // A zero device resolution is refused by the scale and leaves the
    // layout in screen units rather than collapsing it to a point.
    g.ScaleTransform(static_cast<float>(g.resolution[0]) / static_cast<float>(screenInfo->dpiX),
                     static_cast<float>(g.resolution[1]) / static_cast<float>(screenInfo->dpiY));
    return true;
}

std::vector<std::pair<std::int32_t, std::int32_t>> CWatermarkPainter::GetTilePositions(
    std::int32_t sw, std::int32_t sh) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> positions;
    // A step of 0 would never move the loops below forward.
    if (sw < 1 || sh < 1) return positions;
    // The 64-bit counters cannot overflow when a large step is added. A page of 100 by 100 with
    // steps of 60 by 40 gives x = 0, 60 and y = 0, 40, 80: six positions, the outer ones running
    // past the page edge.
    for (std::int64_t x = 0; x < pageSize.cx; x += sw)
        for (std::int64_t y = 0; y < pageSize.cy; y += sh)
            positions.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    return positions;
}

// ---- Text ----------------------------------------------------------------------

std::unique_ptr<CBrush> CWatermarkPainter::MakeBrush() const {
    if (transparent) return std::make_unique<CHatchBrush>(kHatchStyle, GetTextColor());
    return std::make_unique<CSolidBrush>(GetTextColor());
}

bool CWatermarkPainter::DrawText() {
    // An empty text has nothing to draw and counts as success.
    if (Text().empty()) return true;
    std::int32_t w = 0;
    std::int32_t h = 0;
    MeasureWithBorder(w, h);
    if (record.repeatOnWholePage != 0) {
        DrawTextTiled(w, h);
        return true;
    }
    std::int32_t ew = 0;
    std::int32_t eh = 0;
    // The position depends on the extent after rotation, while the transform and the drawing below
    // use the unrotated box, because the transform does the turning.
    PlacedExtent(w, h, ew, eh);
    float x = 0.0F;
    float y = 0.0F;
    PlaceOnPage(ew, eh, x, y);
    SetPlacementTransform(static_cast<float>(-Half(w)), static_cast<float>(-Half(h)), x, y,
                          record.angle);
    DrawTextInRect(0, 0, w, h);
    return true;
}

// Expects the placement transform to be set already. The text origin is worked out from right and
// bottom alone, so left and top must be 0, as DrawText passes them.
void CWatermarkPainter::DrawTextInRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom) {
    const CFont font(GetScaledLogFont());
    const std::unique_ptr<CBrush> brush = MakeBrush();
    const float t = GetBorderThickness();
    const float e = t * 0.5F;
    std::int32_t tw = 0;
    std::int32_t th = 0;
    MeasureText(Text(), tw, th);
    // The ring lies half inside and half outside the edge of the box. Adding 0.5 before truncation
    // rounds positive coordinates to the nearest pixel.
    const RECT inner{Trunc(left + e + 0.5F), Trunc(top + e + 0.5F), Trunc(right - e + 0.5F),
                     Trunc(bottom - e + 0.5F)};
    const RECT outer{Trunc(left - e + 0.5F), Trunc(top - e + 0.5F), Trunc(right + e + 0.5F),
                     Trunc(bottom + e + 0.5F)};
    CPath border;
    POINT origin{0, 0};
    if (IsSquare()) {
        border.AddRectangle(outer);
        // Reversing the first outline before adding the second makes the two run in opposite
        // directions, so a winding fill leaves the middle of the ring open.
        border.Reverse();
        border.AddRectangle(inner);
        origin = POINT{Trunc(tw * kSquareGrowth * 0.5F + t + 0.5F),
                       Trunc(th * kSquareGrowth * 0.5F + t + 0.5F)};
    } else if (IsCircle()) {
        border.AddEllipse(outer);
        border.Reverse();
        border.AddEllipse(inner);
        origin = POINT{Trunc(Half(static_cast<std::int64_t>(right) - tw) + e + 0.5F),
                       Trunc(Half(static_cast<std::int64_t>(bottom) - th) + e + 0.5F)};
    }
    CPath text;
    text.AddText(Text(), font, origin);
    // Without a border the path has no points and only the text is filled.
    if (!border.Points().empty()) graphics->FillPath(*brush, border);
    if (!text.Points().empty()) graphics->FillPath(*brush, text);
}

void CWatermarkPainter::DrawTextTiled(std::int32_t w, std::int32_t h) {
    std::int32_t sw = 0;
    std::int32_t sh = 0;
    // The step between copies is the extent on the page, so rotated text gets as much room as its
    // bounding box needs.
    PlacedExtent(w, h, sw, sh);
    const CFont font(GetScaledLogFont());
    const std::unique_ptr<CBrush> brush = MakeBrush();
    const float t = GetBorderThickness();
    const float e = t * 0.5F;
    std::int32_t tw = 0;
    std::int32_t th = 0;
    MeasureText(Text(), tw, th);
    // Half the ring, rounded. It sets the inner outline and also shifts the whole grid, so that
    // the ring of the first copy is not cut off at the paper's edge.
    const std::int32_t k = Trunc(e + 0.5F);
    const RECT inner{k, k, Trunc(w - e + 0.5F), Trunc(h - e + 0.5F)};
    const RECT outer{Trunc(0.5F - e), Trunc(0.5F - e), Trunc(w + e + 0.5F), Trunc(h + e + 0.5F)};
    CPath border;
    POINT origin{0, 0};
    if (IsSquare()) {
        border.AddRectangle(inner);
        border.Reverse();
        border.AddRectangle(outer);
        origin = POINT{Trunc(tw * kSquareGrowth * 0.5F + t), Trunc(th * kSquareGrowth * 0.5F + t)};
    } else if (IsCircle()) {
        border.AddEllipse(inner);
        border.Reverse();
        border.AddEllipse(outer);
        origin = POINT{Trunc(Half(static_cast<std::int64_t>(w) - tw) + e + 0.5F),
                       Trunc(Half(static_cast<std::int64_t>(h) - th) + e + 0.5F)};
    }
    CPath text;
    text.AddText(Text(), font, origin);
    // The paths are built once; only the placement changes per copy.
    const std::int64_t hw = HalfPaperWidth();
    const std::int64_t hh = HalfPaperHeight();
    for (const auto& [gx, gy] : GetTilePositions(sw, sh)) {
        // Counts from the paper's left edge at -hw to the centre of the copy: sw 100, hw 400, k 1
        // and gx 200 give 50 - 400 + 1 + 200 = -149. The y value runs down from +hh in the same
        // way.
        const auto x = static_cast<float>(Half(sw) - hw + k + gx);
        const auto y = static_cast<float>(hh - gy - k - Half(sh));
        // Replaces the transform of the previous copy completely, so both fills below must follow
        // it.
        SetPlacementTransform(static_cast<float>(-Half(w)), static_cast<float>(-Half(h)), x, y,
                              record.angle);
        if (!border.Points().empty()) graphics->FillPath(*brush, border);
        if (!text.Points().empty()) graphics->FillPath(*brush, text);
    }
}

// The sample's variant: it strokes one outline with a pen instead of filling a ring between two.
// The caller sets the transform first and passes 0 for left and top, since the text origin uses
// only right and bottom.
void CWatermarkPainter::DrawTextFramed(std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom) {
    const CFont font(GetScaledLogFont());
    const std::unique_ptr<CBrush> brush = MakeBrush();
    const float t = GetBorderThickness();
    std::int32_t tw = 0;
    std::int32_t th = 0;
    MeasureText(Text(), tw, th);
    // The pen's width is not mapped by the world transform: device units.
    CPen pen;
    // With 600 dots per inch on the device, 96 on the screen and a thickness of 2.88 the pen is 18
    // units wide. The draw scale is already part of the thickness.
    pen.width = Trunc(static_cast<float>(graphics->resolution[1]) * t /
                          static_cast<float>(screenInfo->dpiY) +
                      0.5F);
    pen.colour = GetTextColor();
    // The pen follows the brush, so the frame shows the same hatch or solid colour as the text.
    if (brush->GetStyle() == 1) {
        pen.kind = 1;
        pen.hatchStyle = kHatchStyle;
    } else {
        pen.kind = 0;
        pen.hatchStyle = -1;
    }
    const RECT box{left, top, right, bottom};
    POINT origin{0, 0};
    if (IsSquare()) {
        CPath frame;
        frame.AddRectangle(box);
        graphics->DrawPath(pen, frame);
        origin = POINT{Trunc(tw * kSquareGrowth * 0.5F + t + 0.5F),
                       Trunc(th * kSquareGrowth * 0.5F + t + 0.5F)};
    } else if (IsCircle()) {
        CPath frame;
        frame.AddEllipse(box);
        graphics->DrawPath(pen, frame);
        origin = POINT{Trunc(Half(static_cast<std::int64_t>(right) - tw) + t * 0.5F + 0.5F),
                       Trunc(Half(static_cast<std::int64_t>(bottom) - th) + t * 0.5F + 0.5F)};
    }
    CPath text;
    text.AddText(Text(), font, origin);
    if (!text.Points().empty()) graphics->FillPath(*brush, text);
}

// ---- Bitmaps -----------------------------------------------------------------------

void CWatermarkPainter::GetBitmapSize(const CBitmap& bitmap, std::int32_t scale,
                                      std::int32_t& width, std::int32_t& height) const {
    // A file that gives no density was read as 96 dots per inch; guard
    // against a zero that reached us anyway.
    const double xPels = bitmap.XPelsPerMeter() != 0 ? bitmap.XPelsPerMeter() : 3780.0;
    const double yPels = bitmap.YPelsPerMeter() != 0 ? bitmap.YPelsPerMeter() : 3780.0;
    // Pixels divided by pixels per metre give the printed size, which is then turned into inches
    // and screen pixels; `scale` is a percentage. At 96 dpi, 378 pixels at 3780 per metre give 378
    // at scale 100 and 189 at scale 50.
    width = Trunc(bitmap.Width() / xPels * 1000.0 * 0.03937007859349251 * screenInfo->dpiX * scale /
                      100.0 +
                  0.5);
    height = Trunc(bitmap.Height() / yPels * 1000.0 * 0.03937007859349251 * screenInfo->dpiY *
                       scale / 100.0 +
                   0.5);
}

bool CWatermarkPainter::LoadBitmap(CBitmap& bitmap) const {
    if (!bitmap.LoadFile()) return false;
    // Lightening comes before the grey conversion, the same order as for the text colour. GetSize
    // and GetBounds load the file without this step, since it matters only for drawing.
    bitmap.ApplyDensity(static_cast<std::uint16_t>(record.density));
    if (!inColor) bitmap.ToGray();
    return true;
}

bool CWatermarkPainter::DrawBitmap() {
    const std::u16string path = BitmapPath();
    // No file name means nothing to draw and counts as success, unlike a file that fails to load.
    if (path.empty()) return true;
    CBitmap bitmap(path);
    if (!LoadBitmap(bitmap)) return false;
    if (record.scale == 0) return false;
    std::int32_t bw = 0;
    std::int32_t bh = 0;
    GetBitmapSize(bitmap, record.scale, bw, bh);
    if (record.repeatOnWholePage != 0) {
        DrawBitmapTiled(bitmap, bw, bh);
        return true;
    }
    float x = 0.0F;
    float y = 0.0F;
    PlaceOnPage(bw, bh, x, y);
    // Bitmaps are never rotated.
    SetPlacementTransform(static_cast<float>(-Half(bw)), static_cast<float>(-Half(bh)), x, y, 0.0F);
    graphics->DrawImage(bitmap, RECT{0, 0, bw, bh});
    return true;
}

void CWatermarkPainter::DrawBitmapTiled(CBitmap& bitmap, std::int32_t bw, std::int32_t bh) {
    const auto positions = GetTilePositions(bw, bh);
    // A box smaller than one pixel gives no positions; returning here also keeps the count from
    // being a zero divisor below.
    if (positions.empty()) return;
    // Reduce the bitmap first so that the pixels of all copies together
    // stay within the budget, aiming at about fifteen copies' worth.
    const auto n = static_cast<double>(positions.size());
    const double w = bitmap.Width();
    const double h = bitmap.Height();
    if (w > 0 && h > 0) {
        const float s = record.scale;
        const float ex = static_cast<float>(w) * 0.0039F * 200.0F * s / 100.0F;
        const float ey = static_cast<float>(h) * 0.0039F * 200.0F * s / 100.0F;
        // An estimate of the pixels wanted for all copies together. It grows with the square of
        // the scale and is capped at the budget.
        double e = static_cast<double>(ex * ey * static_cast<float>(n));
        if (e > kTileBudget) e = kTileBudget;
        // g is the factor for each side, so the pixel count changes by its square. With 60 copies
        // g is 0.5, and a bitmap of 1000 by 800 then takes 500 * 400 * 60 = 12,000,000 pixels, as
        // much as fifteen full copies.
        double g = std::sqrt(15.0 / n);
        const double p = w * g * h * g * n;
        if (p > kTileBudget) {
            // Solves w * g * h * g * n = budget for g.
            g = std::sqrt(kTileBudget / w / h / n);
        } else if (e > p) {
            // When more detail is wanted than fifteen copies' worth, the full resolution is kept
            // if all copies fit the budget; otherwise g rises to the budget's limit only if the
            // estimate reached it too.
            if (w * h * n <= kTileBudget)
                g = 1.0;
            else if (e == kTileBudget)
                g = std::sqrt(kTileBudget / w / h / n);
        }
        // Changes only the pixel data. The copies are still drawn into a box of bw by bh, so their
        // size on the page stays the same.
        bitmap.Scale(g);
    }
    const std::int64_t hw = HalfPaperWidth();
    const std::int64_t hh = HalfPaperHeight();
    for (const auto& [gx, gy] : positions) {
        // The same grid as for text, but without the ring's shift, as a bitmap has no ring.
        const auto x = static_cast<float>(Half(bw) - hw + gx);
        const auto y = static_cast<float>(hh - gy - Half(bh));
        SetPlacementTransform(static_cast<float>(-Half(bw)), static_cast<float>(-Half(bh)), x, y,
                              0.0F);
        graphics->DrawImage(bitmap, RECT{0, 0, bw, bh});
    }
}

// ---- Size, bounds and the preview's sample ----------------------------------------

bool CWatermarkPainter::GetSize(RECT* out) {
    if (out == nullptr) return false;
    *out = RECT{0, 0, 0, 0};
    // A type that is neither text nor bitmap keeps the zero rectangle and still gives true; a
    // bitmap that cannot be loaded leaves it zero and gives false.
    if (IsTextType()) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        MeasureWithBorder(w, h);
        std::int32_t ew = 0;
        std::int32_t eh = 0;
        PlacedExtent(w, h, ew, eh);
        *out = RECT{0, 0, ew, eh};
    } else if (record.type == kWatermarkBitmap) {
        CBitmap bitmap(BitmapPath());
        if (!bitmap.LoadFile()) return false;
        std::int32_t bw = 0;
        std::int32_t bh = 0;
        GetBitmapSize(bitmap, record.scale, bw, bh);
        *out = RECT{0, 0, bw, bh};
    }
    return true;
}

bool CWatermarkPainter::GetBounds(RECT* out) {
    if (out == nullptr || (record.horizontal == 0 && record.vertical == 0) ||
        record.repeatOnWholePage != 0)
        return false;
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (record.type == kWatermarkBitmap) {
        CBitmap bitmap(BitmapPath());
        if (!bitmap.LoadFile()) return false;
        GetBitmapSize(bitmap, record.scale, w, h);
    } else if (IsTextType()) {
        std::int32_t tw = 0;
        std::int32_t th = 0;
        MeasureWithBorder(tw, th);
        PlacedExtent(tw, th, w, h);
    }
    float x = 0.0F;
    float y = 0.0F;
    PlaceOnPage(w, h, x, y);
    // Turns the centre, relative to the page centre, into the box's top-left corner: page width
    // 800, x 100 and w 50 give 400 + 100 - 25 = 475. y is subtracted because it points upwards
    // there and downwards here.
    const float u = static_cast<float>(Half(pageSize.cx)) + x - static_cast<float>(Half(w));
    const float v = static_cast<float>(Half(pageSize.cy)) - y - static_cast<float>(Half(h));
    // Widens the bounds by the outer half of the ring: a thickness of 2.88 gives 1.94, cut to 1. A
    // bitmap has thickness 0 and gets nothing added.
    const auto a = static_cast<float>(Trunc(GetBorderThickness() * 0.5F + 0.5F));
    *out = RECT{Trunc(u - a), Trunc(v - a), Trunc(static_cast<float>(w) + u + a),
                Trunc(static_cast<float>(h) + v + a)};
    return true;
}

bool CWatermarkPainter::DrawSample() {
    if (drawScale == 1.0F) return false;
    if (record.type == kWatermarkBitmap) {
        const std::u16string path = BitmapPath();
        if (path.empty()) return true;
        CBitmap bitmap(path);
        if (!LoadBitmap(bitmap)) return false;
        std::int32_t bw = 0;
        std::int32_t bh = 0;
        GetBitmapSize(bitmap, record.scale, bw, bh);
        // Offsets of 0 put the sample at the page centre, whatever position the record holds.
        SetPlacementTransform(static_cast<float>(-Half(bw)), static_cast<float>(-Half(bh)), 0.0F,
                              0.0F, 0.0F);
        graphics->DrawImage(bitmap, RECT{0, 0, bw, bh});
        return true;
    }
    if (Text().empty()) return true;
    // The shadow's offset is the unscaled ring thickness; a zero scale has
    // no ring and no shadow offset.
    const float b = drawScale != 0.0F ? GetBorderThickness() / drawScale : 0.0F;
    std::int32_t w = 0;
    std::int32_t h = 0;
    MeasureWithBorder(w, h);
    const auto ox = static_cast<float>(-Half(w));
    const auto oy = static_cast<float>(-Half(h));
    // The shadow is drawn first so that the text covers it. y points upwards in the placement, so
    // (b, -b) moves the shadow to the right and down.
    SetPlacementTransform(ox, oy, b, -b, record.angle);
    // The sample colours replace the record's own, and the text colour stays there after the call.
    // Drawing in the watermark's own colour afterwards needs the colour set again. Density and
    // grey mode still apply to both.
    record.color = kSampleShadow;
    DrawTextFramed(0, 0, w, h);
    SetPlacementTransform(ox, oy, 0.0F, 0.0F, record.angle);
    record.color = kSampleText;
    DrawTextFramed(0, 0, w, h);
    return true;
}

}  // namespace Zqpf
