/*
 * Turns paths and 24-bit bitmaps into output for three targets: direct GDI calls for the screen,
 * PostScript text and PCL XL bytes for printers. Both printer back ends send their output through
 * WriteString and WriteBytes, which append to the buffer of the spooler given to SetSpooler;
 * setting it empties that buffer, so it has to come before drawing. The three path writers walk a
 * point list alike: the type without its close flag picks the segment, a curve takes three points,
 * and the flag is read from the segment's last point. PostScript gathers path and image text in a
 * string before spooling it, while PCL XL spools segment by segment.
 */
#include "ui/watermark/mini_gdi_backends.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace Zqpf {

namespace {

// Decimal text of a number; independent of the process locale.
std::string Num(std::int64_t value) {
    // The longest 64-bit value, with its sign, has 20 characters, so the conversion always fits.
    // No terminating zero is written, hence the string is cut at the returned end pointer.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// The close flag shares the type byte with the point type, so it has to be masked off before a
// switch can compare the byte with the PT_ constants.
constexpr std::uint8_t kTypeMask = static_cast<std::uint8_t>(~PT_CLOSEFIGURE);

bool Closes(const PathPoint& point) { return (point.type & PT_CLOSEFIGURE) != 0; }

// Row stride of 24-bit rows: whole 32-bit words.
std::uint64_t Stride24(std::int64_t width) {
    // Rounds the bit count up to a whole 32-bit word and gives it in bytes. A width of 5 gives 151
    // / 8 = 18, cut to 16, for 15 bytes of pixels; a width of 4 gives exactly 12. The width must
    // not be negative, because it is converted to unsigned first.
    return ((static_cast<std::uint64_t>(width) * 24U + 31U) / 8U) & ~std::uint64_t{3};
}

}  // namespace

// Without a screen device context both values keep their default of 96.
GDIInfo::GDIInfo() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return;
    const int x = GetDeviceCaps(screen, LOGPIXELSX);
    const int y = GetDeviceCaps(screen, LOGPIXELSY);
    // A context that knows no resolution keeps the usual 96 so that users
    // never divide by zero.
    if (x > 0) dpiX = x;
    if (y > 0) dpiY = y;
    ReleaseDC(nullptr, screen);
}

// ---- Common output --------------------------------------------------------

void CXDriver::SetSpooler(CXSpooler* spooler) {
    // The spooler may be null, which detaches the output. Otherwise its buffer restarts as an
    // empty, zero-terminated text, and whatever was spooled in it before is dropped.
    spooler_ = spooler;
    if (spooler_ != nullptr && spooler_->buffer != nullptr) {
        spooler_->buffer->used = 0;
        spooler_->buffer->Data()[0] = '\0';
    }
}

// A missing spooler or buffer counts as success, so a back end can run without output. The append
// gets the address of the spooler's own buffer pointer, so do not keep a copy of that pointer
// across writes.
bool CXDriver::WriteBytes(const void* bytes, std::int32_t length) {
    if (length < 0) return false;
    if (bytes == nullptr || length == 0) return true;
    if (spooler_ == nullptr || spooler_->buffer == nullptr) return true;
    return SpoolBufferAppend(&spooler_->buffer, bytes, static_cast<std::uint32_t>(length));
}

// WriteBytes takes a signed 32-bit length, so a longer text is refused here before the cast could
// turn its size into a wrong or negative number.
bool CXDriver::WriteString(const std::string& text) {
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    return WriteBytes(text.data(), static_cast<std::int32_t>(text.size()));
}

// ---- Screen ----------------------------------------------------------------

bool CXDriverDisp::BeginDrawing(const SurfaceInfo*, std::int32_t* resolution) {
    // The values come from the screen even when the surface is a memory bitmap; the surface
    // argument is not looked at and may be null.
    GDIInfo* info = new GDIInfo();
    if (resolution != nullptr) {
        resolution[0] = info->dpiX;
        resolution[1] = info->dpiY;
    }
    delete info;
    return true;
}

bool CXDriverDisp::StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                              const BrushDesc* stroke, const PenDesc* pen) {
    if (surface == nullptr || points == nullptr || stroke == nullptr || pen == nullptr)
        return false;
    return DrawGdiPath(surface, points, stroke, pen, nullptr, 0);
}

bool CXDriverDisp::PaintPath(const SurfaceInfo* surface, const PathPointList* points,
                             const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill) {
    if (surface == nullptr || points == nullptr || stroke == nullptr || pen == nullptr ||
        fill == nullptr)
        return false;
    return DrawGdiPath(surface, points, stroke, pen, fill, 1);
}

bool CXDriverDisp::FillPath(const SurfaceInfo* surface, const PathPointList* points,
                            const BrushDesc* fill) {
    if (surface == nullptr || points == nullptr || fill == nullptr) return false;
    return DrawGdiPath(surface, points, nullptr, nullptr, fill, 2);
}

// Which descriptions are needed depends on the mode: stroke and pen for 0 and 1, fill for 1 and 2.
// The others may be null, as StrokePath and FillPath pass them, so every access below has to stay
// behind its mode test.
bool CXDriverDisp::DrawGdiPath(const SurfaceInfo* surface, const PathPointList* points,
                               const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill,
                               int mode) {
    HDC dc = surface->dc;
    const PathPointList& list = *points;
    BeginPath(dc);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const PathPoint& p = list[i];
        switch (p.type & kTypeMask) {
            case PT_MOVETO:
                MoveToEx(dc, p.x, p.y, nullptr);
                break;
            case PT_LINETO:
                LineTo(dc, p.x, p.y);
                break;
            case PT_BEZIERTO: {
                // A curve cut short at the end of the list is dropped.
                if (list.size() - i < 3) {
                    // Moves the index to the end so that the loop stops. With five points and a
                    // curve starting at index 3, only two are left and neither is drawn.
                    i = list.size();
                    continue;
                }
                const POINT curve[3] = {{list[i].x, list[i].y},
                                        {list[i + 1].x, list[i + 1].y},
                                        {list[i + 2].x, list[i + 2].y}};
                // The curve starts at the current position, left by the previous segment, so the
                // three points are two control points and the end point. The types of the second
                // and third are not checked.
                PolyBezierTo(dc, curve, 3);
                i += 2;
                break;
            }
            default:
                continue;
        }
        // Uses list[i] rather than p: after a curve the index stands on its end point, which
        // carries the close flag, while p still refers to the first control point.
        if (Closes(list[i])) CloseFigure(dc);
    }
    EndPath(dc);

    HPEN newPen = nullptr;
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldBrush = nullptr;
    if (mode == 0 || mode == 1) {
        newPen = CreatePen(pen->style, pen->width, stroke->colour);
        oldPen = SelectObject(dc, newPen);
    }
    if (mode == 1 || mode == 2) {
        // The stock brush takes its colour from the device context, so there is no brush to create
        // or delete. Only the colour of the fill is used here.
        oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
        SetDCBrushColor(dc, fill->colour);
    }
    // The leading :: reaches the GDI functions; without it the names StrokePath and FillPath would
    // find this class's own methods.
    if (mode == 0)
        ::StrokePath(dc);
    else if (mode == 1)
        StrokeAndFillPath(dc);
    else
        ::FillPath(dc);
    // The old pen goes back first, because GDI must not be asked to delete a pen that is still
    // selected into a device context.
    if (oldPen != nullptr) SelectObject(dc, oldPen);
    if (oldBrush != nullptr) SelectObject(dc, oldBrush);
    if (newPen != nullptr) DeleteObject(newPen);
    return true;
}

bool CXDriverDisp::DrawImage(const SurfaceInfo* surface, const RECT* dest, const ImageDesc* image,
                             DWORD rop) {
    if (surface == nullptr || dest == nullptr || image == nullptr || image->header == nullptr ||
        image->rows == nullptr)
        return false;
    const BITMAPINFOHEADER& header = *image->header;
    // The header block can be passed as a BITMAPINFO because its 4 extra bytes fill the place of
    // the single colour entry in that structure; 24-bit rows use no colour table.
    const int lines = StretchDIBits(surface->dc, dest->left, dest->top, dest->right - dest->left,
                                    dest->bottom - dest->top, 0, 0, header.biWidth,
                                    header.biHeight, image->rows,
                                    reinterpret_cast<const BITMAPINFO*>(image->header),
                                    DIB_RGB_COLORS, rop);
    return lines != GDI_ERROR;
}

// ---- PostScript -------------------------------------------------------------

bool CXDriverPS::BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) {
    // Unlike the screen, this back end needs a device mode, since the print quality in it is
    // reported as the resolution of both axes: 600 there gives 600 by 600.
    if (surface == nullptr || surface->devmode == nullptr) return false;
    const std::int32_t quality = surface->devmode->dmPrintQuality;
    if (resolution != nullptr) {
        resolution[0] = quality;
        resolution[1] = quality;
    }
    return true;
}

// Each component is written as a division that the printer carries out, so no decimal fractions
// are formatted here: a green of 128 becomes "128 255 div". A kind other than 0 or 1 writes
// nothing and leaves the current colour in force.
void CXDriverPS::WriteColor(const BrushDesc& brush, std::string& out) {
    const std::string rgb = Num(GetRValue(brush.colour)) + " 255 div " +
                            Num(GetGValue(brush.colour)) + " 255 div " +
                            Num(GetBValue(brush.colour)) + " 255 div ";
    if (brush.kind == 0) {
        out += "\r\n";
        out += "[/DeviceRGB] setcolorspace\r\n";
        out += rgb + "setcolor\r\n";
    } else if (brush.kind == 1) {
        // The definition has to come first: it names specialpattern and selects the pattern colour
        // space, in which setcolor expects the three components followed by the pattern.
        WritePatternDef(brush, out);
        out += rgb + "specialpattern setcolor\r\n";
    }
}

// Defines an 8 by 8 tile painted through a one-bit mask, where set bits are painted. PaintType 2
// gives the pattern no colour of its own, which is why WriteColor supplies one. A style outside 0
// to 2 keeps the all-ones mask and so covers the whole tile.
void CXDriverPS::WritePatternDef(const BrushDesc& brush, std::string& out) {
    const char* mask = "FF FF FF FF FF FF FF FF";
    switch (brush.hatchStyle) {
        case 0: mask = "11 88 11 88 11 88 11 88"; break;
        case 1: mask = "AA 55 AA 55 AA 55 AA 55"; break;
        case 2: mask = "EE 77 EE 77 EE 77 EE 77"; break;
        default: break;
    }
    out += "/specialpattern {<</PatternType 1/PaintType 2/TilingType 3/BBox [0 0 8 8] "
           "/XStep 8/YStep 8 /PaintProc{ pop 8 8 true [ 1 0 0 1 0 0] {< ";
    out += mask;
    out += " >} imagemask}\r\n>>matrix makepattern} def\r\n[/Pattern /DeviceRGB] setcolorspace\r\n";
}

void CXDriverPS::WritePath(const PathPointList& points, std::string& out) {
    out += "newpath";
    out += "\r\n";
    std::size_t segments = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PathPoint& p = points[i];
        switch (p.type & kTypeMask) {
            case PT_MOVETO:
                out += Num(p.x) + " " + Num(p.y) + " moveto ";
                break;
            case PT_LINETO:
                out += Num(p.x) + " " + Num(p.y) + " lineto ";
                break;
            case PT_BEZIERTO:
                // A curve cut short at the end of the list is dropped.
                if (points.size() - i < 3) return;
                // All three coordinate pairs precede the single curveto operator. When fewer than
                // three points are left, the return above ends the path, keeping the segments
                // already written.
                for (std::size_t k = 0; k < 3; ++k)
                    out += Num(points[i + k].x) + " " + Num(points[i + k].y) + " ";
                out += "curveto ";
                i += 2;
                break;
            default:
                break;
        }
        // The index has moved to the end point of a curve by now, so the flag is read through
        // points[i] and not through p.
        if (Closes(points[i])) {
            out += "closepath";
            out += "\r\n";
        }
        // Breaks the line after every twelfth segment to keep lines short; a curve counts as one
        // segment although it uses three points.
        if (++segments % 12 == 0) out += "\r\n";
    }
}

// Colour and pen are optional, and without them the printer's current settings apply. There is no
// gsave here, so the line join, colour and width stay in force for what follows.
bool CXDriverPS::StrokePath(const SurfaceInfo*, const PathPointList* points,
                            const BrushDesc* stroke, const PenDesc* pen) {
    if (points == nullptr || points->empty()) return false;
    std::string text = "1 setlinejoin\r\n";
    if (stroke != nullptr) WriteColor(*stroke, text);
    if (pen != nullptr) {
        text += Num(pen->width) + " setlinewidth";
        text += "\r\n";
    }
    WritePath(*points, text);
    WriteString(text);
    WriteString("stroke");
    WriteString("\r\n");
    return true;
}

bool CXDriverPS::PaintPath(const SurfaceInfo*, const PathPointList* points, const BrushDesc*,
                           const PenDesc*, const BrushDesc* fill) {
    if (points == nullptr || points->empty()) return false;
    std::string text;
    WritePath(*points, text);
    // The path is built before gsave and initmatrix. PostScript already holds its points in device
    // space, so the matrix reset does not move them; it affects the makepattern call in
    // WritePatternDef, which ties the hatch to the default matrix instead of the page's. The
    // grestore below brings back the matrix and colour.
    text += "gsave";
    text += "\r\n";
    text += "initmatrix";
    text += "\r\n";
    if (fill != nullptr) WriteColor(*fill, text);
    WriteString(text);
    // PostScript's fill follows the nonzero winding rule, so the direction of an inner figure
    // decides whether it becomes a hole.
    WriteString("fill");
    WriteString("\r\n");
    WriteString("grestore");
    WriteString("\r\n");
    return true;
}

bool CXDriverPS::FillPath(const SurfaceInfo* surface, const PathPointList* points,
                          const BrushDesc* fill) {
    return PaintPath(surface, points, nullptr, nullptr, fill);
}

std::string Ascii85Encode(const std::uint8_t* bytes, std::size_t length) {
    std::string out;
    // Room for five characters per whole group, up to four for the tail and two for the end
    // marker.
    out.reserve(length / 4 * 5 + 7);
    std::size_t i = 0;
    // The index advances only while at least four bytes remain, so the unsigned subtraction cannot
    // wrap, not even for a length of 0, which yields just the end marker.
    for (; length - i >= 4; i += 4) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 24) |
                                (std::uint32_t{bytes[i + 1]} << 16) |
                                (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        // ASCII85 shortens a whole group of four zero bytes to one letter. The tail below must not
        // do so, as the short form stands for four full bytes.
        if (v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        std::uint32_t rest = v;
        // Division gives the lowest digit first, so the group is filled from the back. The bytes
        // 4D 61 6E 20 leave the remainders 61, 78, 80, 73 and 24, which read "9jqo^" from front to
        // back.
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + rest % 85);
            rest /= 85;
        }
        out.append(group, 5);
    }
    const std::size_t tail = length - i;
    if (tail > 0) {
        std::uint32_t v = 0;
        // Missing bytes are filled with zeros on the right, and one character more than there are
        // bytes is kept. A single FF becomes FF000000, whose first two digits are both 81, giving
        // "rr".
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < tail ? std::uint32_t{bytes[i + k]} : 0U);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, tail + 1);
    }
    out += "~>";
    return out;
}

// Reads the stored rows from last to first, which puts the top row of a bottom-up bitmap first.
// Each row is encoded on its own with its own end marker, because the loadimage procedure written
// by DrawImage opens a new decode filter for each row. The caller must provide stride times height
// bytes behind the rows pointer.
bool CXDriverPS::WriteImageRows(const ImageDesc& image, std::string& out) {
    const std::int64_t width = image.header->biWidth;
    const std::int64_t height = image.header->biHeight;
    if (width <= 0 || height <= 0) return false;
    const std::uint64_t stride = Stride24(width);
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * 3U;
    // Dividing instead of multiplying keeps the test itself from overflowing; once it passes,
    // every row offset below fits in size_t.
    if (stride > std::numeric_limits<std::size_t>::max() / static_cast<std::uint64_t>(height))
        return false;
    // Holds the pixels only, without the padding. For a width of 2 the stride is 8 but 6 bytes are
    // sent: B0 G0 R0 B1 G1 R1 is turned into R1 G1 B1 R0 G0 B0.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels));
    for (std::int64_t i = 0; i < height; ++i) {
        const std::uint8_t* stored =
            image.rows + static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height - 1 - i));
        // Last byte first: the pixels run right to left, each red, green,
        // blue.
        for (std::uint64_t k = 0; k < pixels; ++k) row[k] = stored[pixels - 1 - k];
        out += Ascii85Encode(row.data(), row.size());
    }
    return true;
}

// Writes a small program that first reads all rows into an array of strings and then paints them
// with the image operator. The raster operation is ignored. The width limit keeps 3 * w, written
// as a string length, within a signed 32-bit integer.
bool CXDriverPS::DrawImage(const SurfaceInfo*, const RECT* dest, const ImageDesc* image, DWORD) {
    if (dest == nullptr || image == nullptr || image->header == nullptr ||
        image->rows == nullptr || image->header->biBitCount != 24)
        return false;
    const std::int64_t w = image->header->biWidth;
    const std::int64_t h = image->header->biHeight;
    // Top-down or empty images have no rows to address here.
    if (w <= 0 || h <= 0 || w > std::numeric_limits<std::int32_t>::max() / 3) return false;
    // The encoded rows must follow the final loadimage line directly, since that procedure reads
    // them from the program text itself. It creates a new string of 3 * w bytes per row, so rows
    // do not overwrite each other.
    std::string text = "%DrawWatermark\r\ngsave\r\n/wmstrarray " + Num(h) +
                       " array def\r\n/loadimage { 0 1 " + Num(h) +
                       " 1 sub { /imageline exch def\r\nwmstrarray imageline\r\ncurrentfile "
                       "/ASCII85Decode filter " +
                       Num(3 * w) + "  string readstring pop put } for } bind def\r\nloadimage\r\n";
    // Nothing has been spooled yet, so a refusal here leaves no half-written image in the output.
    if (!WriteImageRows(*image, text)) return false;
    text += "\r\n";
    const std::int64_t left = dest->left;
    const std::int64_t top = dest->top;
    const std::int64_t right = dest->right;
    const std::int64_t bottom = dest->bottom;
    // The negative x scale undoes the right-to-left pixel order of WriteImageRows. For a target
    // from (100, 50) to (300, 150) this writes "300 50 translate -200 100 scale": the first pixel
    // sent lands at the right edge, and the first row at the top value. The minus sign is written
    // as text before the width, so right must not be smaller than left. Once the rows are used up,
    // imagedata returns an empty string, which ends the data.
    text += "/line 0 def /imagedata { line " + Num(h) +
            " lt { wmstrarray line get line 1 add /line exch def } { () } ifelse } bind "
            "def\r\n/DeviceRGB setcolorspace\r\n" +
            Num(right) + " " + Num(top) + " translate -" + Num(right - left) + " " +
            Num(bottom - top) + " scale\r\n/imageHeight " + Num(h) + " def\r\n/imageWidth " +
            Num(w) +
            " def\r\n/WMBmpDict 12 dict def\r\nWMBmpDict begin\r\n/ImageType 1 def\r\n/Height "
            "imageHeight def\r\n/Width imageWidth def\r\n/ImageMatrix [Width 0 0 Height 0 0] "
            "def\r\n/MultipleDataSources false def\r\n/DataSource { imagedata } cvx "
            "def\r\n/BitsPerComponent 8 def\r\n/Decode [0 1 0 1 0 1] def\r\n/Interpolate false "
            "def\r\nend\r\nWMBmpDict image grestore\r\n";
    WriteString(text);
    return true;
}

// ---- PCL XL -------------------------------------------------------------------

namespace {

// Writes each coordinate as 16 bits, low byte first: 300 becomes 2C 01. Going through unsigned
// keeps negative values in two's complement, so -2 becomes FE FF; higher bits are dropped.
void PutXY(std::vector<std::uint8_t>& out, const PathPoint& p) {
    const auto x = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p.x) & 0xFFFFU);
    const auto y = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p.y) & 0xFFFFU);
    out.insert(out.end(), {0xD3, static_cast<std::uint8_t>(x & 0xFF),
                           static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y & 0xFF),
                           static_cast<std::uint8_t>(y >> 8)});
}

// The common start of the pen and brush colour sequences. Each caller appends three closing bytes,
// and the last of them differs between pen and brush.
std::vector<std::uint8_t> RgbArray(COLORREF colour) {
    return {0xC8, 0xC0, 0x03, GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

}  // namespace

// As for PostScript, a device mode is required and its print quality serves for both axes.
bool CXDriverPCL::BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) {
    if (surface == nullptr || surface->devmode == nullptr) return false;
    const std::int32_t quality = surface->devmode->dmPrintQuality;
    if (resolution != nullptr) {
        resolution[0] = quality;
        resolution[1] = quality;
    }
    return true;
}

// Without a pen the width is 2. The width goes out as 16 bits, low byte first, and a null colour
// selects a fixed sequence that carries no colour.
void CXDriverPCL::WritePenSetup(const BrushDesc* colour, const PenDesc* pen) {
    const std::uint32_t width = pen != nullptr ? static_cast<std::uint32_t>(pen->width) : 2U;
    const std::uint8_t penWidth[] = {0xC1, static_cast<std::uint8_t>(width & 0xFF),
                                     static_cast<std::uint8_t>((width >> 8) & 0xFF),
                                     0xF8, 0x4B, 0x7A};
    WriteBytes(penWidth, sizeof(penWidth));
    if (colour != nullptr) {
        std::vector<std::uint8_t> source = RgbArray(colour->colour);
        source.insert(source.end(), {0xF8, 0x0B, 0x79});
        WriteBytes(source.data(), static_cast<std::int32_t>(source.size()));
    } else {
        const std::uint8_t nullPen[] = {0xC0, 0x00, 0xF8, 0x05, 0x79};
        WriteBytes(nullPen, sizeof(nullPen));
    }
}

void CXDriverPCL::WritePath(const PathPointList& points) {
    const std::uint8_t newPath = 0x85;
    WriteBytes(&newPath, 1);
    std::vector<std::uint8_t> segment;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The buffer is reused between segments; without clearing it, earlier segments would be
        // sent again.
        segment.clear();
        const PathPoint& p = points[i];
        switch (p.type & kTypeMask) {
            case PT_MOVETO:
                PutXY(segment, p);
                segment.insert(segment.end(), {0xF8, 0x4C, 0x6B});
                break;
            case PT_LINETO:
                PutXY(segment, p);
                segment.insert(segment.end(), {0xF8, 0x45, 0x9B});
                break;
            case PT_BEZIERTO:
                // A curve cut short at the end of the list is dropped.
                if (points.size() - i < 3) return;
                // The three points of a curve go out as separate values, each followed by its own
                // tag bytes, and only the last group ends with the operator byte.
                PutXY(segment, points[i]);
                segment.insert(segment.end(), {0xF8, 0x51});
                PutXY(segment, points[i + 1]);
                segment.insert(segment.end(), {0xF8, 0x52});
                PutXY(segment, points[i + 2]);
                segment.insert(segment.end(), {0xF8, 0x45, 0x93});
                i += 2;
                break;
            default:
                break;
        }
        // Comes after the segment's own bytes, so the figure is closed once its last point has
        // been sent.
        if (Closes(points[i])) segment.push_back(0x84);
        if (!segment.empty()) WriteBytes(segment.data(), static_cast<std::int32_t>(segment.size()));
    }
}

// StrokePath and FillPath both end up here. The order is fixed: colour space, pen, brush, path,
// and the closing operator last, so that the settings are in place before the path is painted.
bool CXDriverPCL::PaintPath(const SurfaceInfo*, const PathPointList* points,
                            const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill) {
    if (points == nullptr || points->empty()) return false;
    const std::uint8_t colourSpace[] = {0xC0, 0x02, 0xF8, 0x03, 0x6A};
    WriteBytes(colourSpace, sizeof(colourSpace));
    // Without a stroke colour the outline takes the fill's colour. FillPath therefore also draws
    // an edge of width 2 in the fill colour.
    WritePenSetup(stroke != nullptr ? stroke : fill, pen);
    if (fill != nullptr) {
        std::vector<std::uint8_t> source = RgbArray(fill->colour);
        source.insert(source.end(), {0xF8, 0x0B, 0x63});
        WriteBytes(source.data(), static_cast<std::int32_t>(source.size()));
    } else {
        const std::uint8_t nullBrush[] = {0xC0, 0x00, 0xF8, 0x04, 0x63};
        WriteBytes(nullBrush, sizeof(nullBrush));
    }
    WritePath(*points);
    const std::uint8_t paint = 0x86;
    WriteBytes(&paint, 1);
    return true;
}

bool CXDriverPCL::StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                             const BrushDesc* stroke, const PenDesc* pen) {
    // The null fill makes PaintPath write the brush sequence that carries no colour.
    return PaintPath(surface, points, stroke, pen, nullptr);
}

bool CXDriverPCL::FillPath(const SurfaceInfo* surface, const PathPointList* points,
                           const BrushDesc* fill) {
    return PaintPath(surface, points, nullptr, nullptr, fill);
}

}  // namespace Zqpf
