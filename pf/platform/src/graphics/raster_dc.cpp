/*
 * Draws block transfers and single pixels in software on 24-bit images held in memory. Each entry
 * point first checks the image with Usable and limits its coordinates, because Read and Write
 * index the buffer without checks of their own. For a transfer, each destination pixel in the clip
 * gathers a source, a pattern and a destination value, and Rop3 combines the three into the value
 * written back. Colours arrive and leave as COLORREF, so they are converted at the edges and
 * handled as 0x00RRGGBB in between.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine_internal.h"
#include "raster_internal.h"

namespace {

// Bytes per row, padded to a multiple of four: width 3 needs 9 bytes and gets (72 + 31) / 32 * 4 =
// 12.
size_t Stride(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

// Pixels travel as 0x00RRGGBB, so the ROP works on all planes at once.
ULONG ToRgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// Inverse of ToRgb. The byte casts drop whatever lies above each channel, so the top byte of the
// result is zero.
COLORREF ToColorRef(ULONG rgb) {
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// The channel average must reach 128: 200, 100 and 84 sum to 384 and count as bright, while pure
// red sums to 255 and does not.
bool Bright(ULONG rgb) {
    const unsigned sum = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
    return sum >= 3 * 128;
}

// Rows are stored bottom-up, so y = 0 is the last row in the buffer, and each pixel is blue,
// green, red. The caller must have checked the image and the range of x and y.
ULONG Read(const PfRasterImage& im, int x, int y) {
    const BYTE* p = im.rows->data() + Stride(im.width) * static_cast<size_t>(im.height - 1 - y) +
                    3 * static_cast<size_t>(x);
    return static_cast<ULONG>(p[2]) << 16 | static_cast<ULONG>(p[1]) << 8 | p[0];
}

void Write(PfRasterImage& im, int x, int y, ULONG rgb) {
    // Monochrome images use the same 24-bit layout; this line keeps their pixels pure black or
    // pure white.
    if (im.mono) rgb = Bright(rgb) ? 0xFFFFFF : 0;
    BYTE* p = im.rows->data() + Stride(im.width) * static_cast<size_t>(im.height - 1 - y) +
              3 * static_cast<size_t>(x);
    p[0] = static_cast<BYTE>(rgb);
    p[1] = static_cast<BYTE>(rgb >> 8);
    p[2] = static_cast<BYTE>(rgb >> 16);
}

// The tests run in this order because Stride turns a negative width into a huge size, and rows
// must not be null before its size is read.
bool Usable(const PfRasterImage& im) {
    return im.rows != nullptr && im.width > 0 && im.height > 0 &&
           im.rows->size() >= Stride(im.width) * static_cast<size_t>(im.height);
}

// 8 by 8 hatch masks, top row first, bit 7 the leftmost pixel.
constexpr BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// The remainder takes the sign of v in C++, so negatives are shifted up: v = -3 with n = 8 gives
// 5. n must be positive.
int Wrap(long long v, long long n) {
    const long long m = v % n;
    return static_cast<int>(m < 0 ? m + n : m);
}

// The brush at a device pixel, as the destination sees it.
ULONG PatternAt(const PfDrawSnapshot& s, int x, int y) {
    const PfBrushSnapshot& b = s.brush;
    switch (b.style) {
        case BS_PATTERN:
            if (b.width > 0 && b.height > 0 &&
                b.pixels.size() >= static_cast<size_t>(b.width) * static_cast<size_t>(b.height)) {
                const int px = Wrap(static_cast<long long>(x) - s.brushOrg.x, b.width);
                const int py = Wrap(static_cast<long long>(y) - s.brushOrg.y, b.height);
                const ULONG v = b.pixels[static_cast<size_t>(py) * b.width + px];
                // One-bit patterns take the context's colours: 1 the
                // background, 0 the text.
                if (b.mono) return v != 0 ? ToRgb(s.bkColour) : ToRgb(s.textColour);
                return v;
            }
            return ToRgb(b.colour);
        case BS_HATCHED: {
            // An unknown hatch index falls back to row 0, the horizontal lines, so the table is
            // not read out of bounds.
            const int h = b.hatch >= 0 && b.hatch < 6 ? b.hatch : 0;
            const int px = Wrap(static_cast<long long>(x) - s.brushOrg.x, 8);
            const int py = Wrap(static_cast<long long>(y) - s.brushOrg.y, 8);
            // Column 0 tests bit 7. In a vertical hatch row, 0x08, only px = 4 hits, since 7 - 4 =
            // 3.
            if ((kHatch[h][py] >> (7 - px)) & 1) return ToRgb(b.colour);
            return ToRgb(s.bkColour);
        }
        default:
            return ToRgb(b.colour);
    }
}

// Right and bottom edges are exclusive. A clipped state with an empty list lets nothing through,
// unlike an unclipped one.
bool InClip(const PfDrawSnapshot& s, int x, int y) {
    if (!s.clipped) return true;
    for (const RECTL& r : s.clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

}  // namespace

void PfRasterBlt(PfRasterImage& target, const PfDrawSnapshot& state, RECT dest,
                 const PfRasterSource* source, DWORD rop, const COLORREF* transparent) {
    if (!Usable(target)) return;
    // The operation index sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
    const ULONG rop3 = (rop >> 16) & 0xFF;
    const bool useSource = source != nullptr && source->image != nullptr && Usable(*source->image);
    if (pfeng::RopNeedsSource(rop3) && !useSource) return;
    const bool usePattern = pfeng::RopNeedsPattern(rop3);
    // A mirrored destination or source flips the mapping.
    const long long dw = static_cast<long long>(dest.right) - dest.left;
    const long long dh = static_cast<long long>(dest.bottom) - dest.top;
    if (dw == 0 || dh == 0) return;
    long long sl = 0, st = 0, sw = 0, sh = 0;
    if (useSource) {
        sl = source->rect.left;
        st = source->rect.top;
        sw = static_cast<long long>(source->rect.right) - sl;
        sh = static_cast<long long>(source->rect.bottom) - st;
        if (sw == 0 || sh == 0) return;
        if ((dw < 0) != (sw < 0)) {
            sl += sw - (sw < 0 ? -1 : 1);
            sw = -sw;
        }
        if ((dh < 0) != (sh < 0)) {
            st += sh - (sh < 0 ? -1 : 1);
            sh = -sh;
        }
    }
    // A mirrored extent keeps its starting pixel: x + w + 1 to x.
    const long long left = dw < 0 ? static_cast<long long>(dest.right) + 1 : dest.left;
    const long long top = dh < 0 ? static_cast<long long>(dest.bottom) + 1 : dest.top;
    // With dest.left 10 and dest.right 6, left is 7 and width is 4, so pixels 7 to 10 are covered.
    const long long width = std::llabs(dw);
    const long long height = std::llabs(dh);
    // Only the loop bounds are cut to the target. The scaling below still counts from the uncut
    // left and top, so a partly hidden transfer keeps its alignment.
    const long long x0 = std::max<long long>(left, 0);
    const long long y0 = std::max<long long>(top, 0);
    const long long x1 = std::min<long long>(left + width, target.width);
    const long long y1 = std::min<long long>(top + height, target.height);
    const long long asw = std::llabs(sw);
    const long long ash = std::llabs(sh);
    const long long sx0 = sw < 0 ? sl + sw + 1 : sl;
    const long long sy0 = sh < 0 ? st + sh + 1 : st;
    // The source image may be the target: read from a copy.
    std::vector<BYTE> copy;
    PfRasterImage from;
    if (useSource) {
        from = *source->image;
        // Comparing buffers rather than image objects also catches two images that share rows. The
        // copy must outlive the loops, since from only points to it.
        if (source->image->rows == target.rows) {
            copy = *target.rows;
            from.rows = &copy;
        }
    }
    const bool colourToMono = useSource && !from.mono && target.mono;
    const bool monoToColour = useSource && from.mono && !target.mono;
    const ULONG srcBk = useSource ? ToRgb(source->bkColour) : 0;
    const ULONG key = transparent != nullptr ? ToRgb(*transparent) : 0;
    for (long long y = y0; y < y1; ++y) {
        for (long long x = x0; x < x1; ++x) {
            if (!InClip(state, static_cast<int>(x), static_cast<int>(y))) continue;
            ULONG s = 0;
            if (useSource) {
                // The destination pixel's centre picks the source pixel.
                const long long ox = ((2 * (x - left) + 1) * asw) / (2 * width);
                // Stretching 2 source rows over 4 gives 2/8, 6/8, 10/8 and 14/8, so rows 0, 0, 1,
                // 1. The quotient stays below ash.
                const long long oy = ((2 * (y - top) + 1) * ash) / (2 * height);
                const long long px = sw < 0 ? sx0 + asw - 1 - ox : sx0 + ox;
                const long long py = sh < 0 ? sy0 + ash - 1 - oy : sy0 + oy;
                // Destination pixels that map outside the source image stay untouched.
                if (px < 0 || py < 0 || px >= from.width || py >= from.height) continue;
                s = Read(from, static_cast<int>(px), static_cast<int>(py));
                // The key is compared before any mono conversion, so it matches the source's own
                // colours.
                if (transparent != nullptr && s == key) continue;
                // Only an exact match with the source's background turns white; brightness plays
                // no part here.
                if (colourToMono) s = s == srcBk ? 0xFFFFFF : 0;
                // One bits become the destination's background, zero bits
                // its text colour.
                else if (monoToColour)
                    s = s != 0 ? ToRgb(state.bkColour) : ToRgb(state.textColour);
            }
            const ULONG p =
                usePattern ? PatternAt(state, static_cast<int>(x), static_cast<int>(y)) : 0;
            const ULONG d = Read(target, static_cast<int>(x), static_cast<int>(y));
            // The mask keeps the 24 colour bits, and a mono target then reduces the result to
            // black or white.
            Write(target, static_cast<int>(x), static_cast<int>(y),
                  pfeng::Rop3(rop3, p, s, d) & 0xFFFFFF);
        }
    }
}

// CLR_INVALID cannot be mistaken for a pixel, because converted colours have a zero top byte.
COLORREF PfRasterGetPixel(const PfRasterImage& image, int x, int y) {
    if (!Usable(image) || x < 0 || y < 0 || x >= image.width || y >= image.height)
        return CLR_INVALID;
    return ToColorRef(Read(image, x, y));
}

// Writes without consulting a clip. On a mono image the colour read back may differ: red is stored
// as black.
bool PfRasterSetPixel(PfRasterImage& image, int x, int y, COLORREF colour) {
    if (!Usable(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    Write(image, x, y, ToRgb(colour));
    return true;
}
