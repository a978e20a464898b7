/*
 * Turns engine brushes into PCL XL paint sources for the pen and the brush. Work runs in two
 * steps: realization copies a pattern surface into one self-contained record of header, bits and
 * palette, and the later setup checks that record and sends a raster operation, transparency modes
 * and a solid colour, two-colour pattern or colour pattern. Colours pass through detection and
 * conversion on the way, and the outcome decides between gray and RGB. They stay blue first until
 * just before they are sent. The setup functions answer 1 for success and 0 for failure, while the
 * Pxl setters they call answer 0 for success.
 */
#include "render/pclxl/brush_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/printoem.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/color_detect.h"
#include "render/pclxl/color_context.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/raster_image.h"

namespace Zqpf {

namespace {

constexpr WORD kItemResolutionX = 20;
constexpr WORD kItemPatternResolution = 348;
constexpr WORD kItemPatternsAtDeviceResolution = 386;

// Indexed by the low four bits of a mix code. Codes run from 1 to 16, so 16 wraps to index 0 and
// finds 255 there; 13, copy, finds 240.
constexpr BYTE kMixToRop3[16] = {255, 0,   5,   10,  15,  80,  85,  90,
                                 95,  160, 165, 170, 175, 240, 245, 250};

// The mix code of a ROP3 (13, copy, for one not in the table).
int RopToMix(BYTE rop) {
    // 255 sits at index 0, which the loop skips, so it is answered here with its real code, 16.
    if (rop == 255) return 16;
    for (int i = 1; i < 16; ++i)
        if (kMixToRop3[i] == rop) return i;
    return 13;
}

// One-bit 16 by 16 cells, built once. A cleared bit is a hatch line and a set bit is background.
// Rows take four bytes, though only two hold pixels, because SetTwoColorPattern expects rows
// rounded up to 32 bits.
struct HatchTable {
    BYTE rows[kHatchStyles][16 * 4];
    HatchTable() {
        // The leftmost pixel is the high bit: pixel 10 clears mask 0x20 in byte 1.
        auto clear = [](BYTE* row, int pixel) {
            row[pixel / 8] = static_cast<BYTE>(row[pixel / 8] & ~(0x80 >> (pixel % 8)));
        };
        for (ULONG style = 0; style < kHatchStyles; ++style)
            for (int n = 0; n < 16; ++n) {
                BYTE* row = rows[style] + 4 * n;
                row[0] = row[1] = row[2] = row[3] = 0xFF;
                // Styles 4 and 5 are unions of the simpler ones: 4 draws horizontal and vertical
                // lines, 5 draws both diagonals.
                const bool horizontal = style == 0 || style == 4;
                const bool vertical = style == 1 || style == 4;
                const bool forward = style == 2 || style == 5;
                const bool backward = style == 3 || style == 5;
                if (horizontal && (n == 7 || n == 8)) row[0] = row[1] = 0;
                if (vertical) {
                    clear(row, 7);
                    clear(row, 8);
                }
                // Two pixels a row make the diagonal two wide. The modulo wraps it at the cell
                // edge: row 15 clears pixels 15 and 0, so neighbouring tiles join without a gap.
                if (forward) {
                    clear(row, n);
                    clear(row, (n + 1) % 16);
                }
                // The mirror image of the other diagonal: row 0 clears pixels 15 and 0, row 1
                // clears 14 and 15.
                if (backward) {
                    clear(row, 15 - n);
                    clear(row, (16 - n) % 16);
                }
            }
    }
};

// Sets both transparency modes, so that a transparent pattern set earlier does not affect the next
// source. True only when both were accepted.
bool Opaque(RenderPDEV* pdev) {
    return PxlSetPaintTxMode(pdev, PxlTxMode::Opaque) == 0 &&
           PxlSetSourceTxMode(pdev, PxlTxMode::Opaque) == 0;
}

// Colour detection, then the colour context: 1 RGB (three bytes a colour,
// blue first), 2 gray (one byte a colour), 0 failed.
int ConvertDrawingColors(RenderPDEV* pdev, const BYTE* colors, DWORD count, BYTE* out, bool text) {
    // Detection sees the colours as the job gave them, before conversion can turn them gray.
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* c = colors + 3 * i;
        DetectSolidColor(pdev, c[0] | c[1] << 8 | static_cast<ULONG>(c[2]) << 16);
    }
    // Without a colour context the colours pass unchanged and count as RGB, so the output buffer
    // needs three bytes a colour even where gray would fill one.
    if (!pdev->colorContext) {
        std::memcpy(out, colors, size_t{count} * 3);
        return 1;
    }
    DWORD state = 0;
    const int converted = ConvertObjectColors(pdev->colorContext.get(), &state, pdev, colors, out,
                                              count, 1, text ? 0 : 1, 0);
    return converted == 1 || converted == 2 ? converted : 0;
}

// Takes a single role: a value other than kRolePen goes to the brush. Callers therefore split
// kRoleBoth into two calls first.
int SetSource(RenderPDEV* pdev, int role, const PxlRasterPattern& pattern) {
    return (role == kRolePen ? PxlSetPenPattern(pdev, pattern)
                             : PxlSetBrushPattern(pdev, pattern)) == 0
               ? 1
               : 0;
}

// Roles are tested as bits here, so kRoleBoth needs no splitting.
int SetNullSource(RenderPDEV* pdev, int role) {
    if ((role & kRolePen) != 0 && PxlSetPenNull(pdev) != 0) return 0;
    if ((role & kRoleBrush) != 0 && PxlSetBrushNull(pdev) != 0) return 0;
    return 1;
}

// The printed side of a pattern in device pixels. PatternScale counts 1200ths of an inch per
// pattern pixel: 8 pixels at 600 dpi with scale 8 give 8 * 600 * 8 / 1200 = 32. The product is
// taken in 64 bits and clamped, so the result fits a WORD and is never zero.
WORD Side(RenderPDEV* pdev, LONG pixels, bool notHatch, WORD patternResolution = 0) {
    LONG resolution = GetDeviceItemShort(pdev, kItemResolutionX);
    if (resolution <= 0) resolution = 600;
    const LONGLONG side = static_cast<LONGLONG>(pixels) * resolution *
                          PatternScale(pdev, notHatch, patternResolution) / 1200;
    return static_cast<WORD>(std::clamp<LONGLONG>(side, 1, 0xFFFF));
}

// 4-, 8- and 24-bit patterns.
int SetColorPattern(RenderPDEV* pdev, int role, const RealizedBrush& rb, const POINTL* origin) {
    // SetSource handles one role at a time. If the pen fails, the brush is not tried.
    if (role == kRoleBoth)
        return SetColorPattern(pdev, kRolePen, rb, origin) &&
               SetColorPattern(pdev, kRoleBrush, rb, origin);
    if (!Opaque(pdev)) return 0;
    const LONG w = rb.width, h = rb.height;
    // The palette position is an offset from the start of the record, not from its bits.
    const BYTE* palette = reinterpret_cast<const BYTE*>(&rb) + rb.palettePosition;
    PxlRasterPattern pattern;
    pattern.sourceWidth = static_cast<WORD>(w);
    pattern.sourceHeight = static_cast<WORD>(h);
    pattern.destinationWidth = Side(pdev, w, true);
    pattern.destinationHeight = Side(pdev, h, true);
    pattern.originX = origin != nullptr ? static_cast<SHORT>(origin->x) : 0;
    pattern.originY = origin != nullptr ? static_cast<SHORT>(origin->y) : 0;
    if (rb.format == kBrushFormat24) {
        const size_t n = static_cast<size_t>(w) * h;
        // Rows are repacked without their padding, because the conversion takes one unbroken run
        // of colours and the pattern is sent with a pad multiple of 1.
        std::vector<BYTE> pixels(n * 3), out(n * 3);
        for (LONG y = 0; y < h; ++y)
            std::memcpy(pixels.data() + static_cast<size_t>(y) * w * 3,
                        rb.bits + static_cast<size_t>(y) * rb.rowBytes, static_cast<size_t>(w) * 3);
        bool uniform = true;
        for (size_t i = 1; i < n && uniform; ++i)
            uniform = std::memcmp(pixels.data(), pixels.data() + 3 * i, 3) == 0;
        // A one-colour pattern, including a single pixel, goes out as a solid colour. This comes
        // before the conversion because SetSolidColor does its own detection and conversion.
        if (uniform) return SetSolidColor(pdev, pixels.data(), role, false);
        const int converted =
            ConvertDrawingColors(pdev, pixels.data(), static_cast<DWORD>(n), out.data(), false);
        if (converted == 0) return 0;
        pattern.colorMapping = kPxlDirectPixel;
        pattern.colorDepth = kPxlDepth8;
        pattern.padMultiple = 1;
        if (converted == 2) {
            pattern.colorSpace = kPxlColorSpaceGray;
            pattern.dataLength = static_cast<DWORD>(n);
        } else {
            pattern.colorSpace = kPxlColorSpaceRgb;
            // Converted RGB is still blue first; the printer takes red first.
            for (size_t i = 0; i < n; ++i) std::swap(out[3 * i], out[3 * i + 2]);
            pattern.dataLength = static_cast<DWORD>(n * 3);
        }
        // Points into a local vector, so the pattern must not be used after this function returns.
        pattern.data = out.data();
        if (PxlSetColorSpace(pdev, pattern.colorSpace) != 0) return 0;
        return SetSource(pdev, role, pattern);
    }
    // Palette formats: the full table of the depth, missing entries black.
    const DWORD entries = rb.format == kBrushFormat4 ? 16 : 256;
    std::vector<BYTE> table(size_t{entries} * 3, 0), out(size_t{entries} * 3, 0);
    const DWORD given = std::min(rb.paletteCount, entries);
    for (DWORD i = 0; i < given; ++i) std::memcpy(table.data() + 3 * i, palette + 4 * i, 3);
    bool uniform = given > 0;
    for (DWORD i = 1; i < given && uniform; ++i)
        uniform = std::memcmp(table.data(), table.data() + 3 * i, 3) == 0;
    if (uniform) return SetSolidColor(pdev, table.data(), role, false);
    // Only the palette is converted; the pixels are indices and go out as stored.
    const int converted = ConvertDrawingColors(pdev, table.data(), entries, out.data(), false);
    if (converted == 0) return 0;
    pattern.colorMapping = kPxlIndexedPixel;
    pattern.colorDepth = rb.format == kBrushFormat4 ? kPxlDepth4 : kPxlDepth8;
    pattern.paletteDepth = kPxlPalette8;
    if (converted == 2) {
        pattern.colorSpace = kPxlColorSpaceGray;
        pattern.paletteLength = entries;
    } else {
        pattern.colorSpace = kPxlColorSpaceRgb;
        for (DWORD i = 0; i < entries; ++i) std::swap(out[3 * i], out[3 * i + 2]);
        // The length is in bytes, not entries: 16 entries make 48 bytes in RGB but 16 in gray.
        pattern.paletteLength = entries * 3;
    }
    pattern.palette = out.data();
    // Matches the four-byte row rounding done by RenderRealizeBrush, so the stored bits need no
    // repacking.
    pattern.padMultiple = 4;
    pattern.dataLength = rb.bitsSize;
    pattern.data = rb.bits;
    return SetSource(pdev, role, pattern);
}

// The record of a BRUSHOBJ, checked against its own sizes.
const RealizedBrush* RealizedOf(BRUSHOBJ* brush) {
    // The engine realizes the brush on this call if it has not done so yet, and answers null when
    // that fails.
    const auto* rb = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (rb == nullptr || rb->magic != kRealizedBrushMagic) return nullptr;
    const size_t head = offsetof(RealizedBrush, bits);
    // The size is compared with the header first; otherwise the unsigned subtraction could wrap
    // and let an oversized bit count pass.
    if (rb->recordSize < head || rb->bitsSize > rb->recordSize - head) return nullptr;
    // The palette must start after the bits and end inside the record. Its position is checked
    // before it is subtracted, again to avoid wrapping.
    if (rb->palettePosition < head + rb->bitsSize || rb->palettePosition > rb->recordSize ||
        size_t{rb->paletteCount} * 4 > rb->recordSize - rb->palettePosition)
        return nullptr;
    // Hatch records carry no bits and have zero sides, so the shape checks apply to bitmap
    // patterns alone.
    if (rb->hatch >= kHatchStyles) {
        const DWORD bits = rb->format == kBrushFormat1    ? 1
                           : rb->format == kBrushFormat4  ? 4
                           : rb->format == kBrushFormat8  ? 8
                           : rb->format == kBrushFormat24 ? 24
                                                          : 0;
        // A row must hold its pixels rounded up to bytes (10 pixels of 24 bits need 30), and all
        // rows must fit in the stored bits. An unknown format has 0 bits and is refused.
        if (bits == 0 || rb->width <= 0 || rb->height <= 0 ||
            rb->rowBytes < (static_cast<size_t>(rb->width) * bits + 7) / 8 ||
            size_t{rb->rowBytes} * static_cast<size_t>(rb->height) > rb->bitsSize)
            return nullptr;
    }
    return rb;
}

// An index past the palette gives black, so callers never get null. Other results point into the
// record and last only as long as it does.
const BYTE* PaletteEntry(const RealizedBrush& rb, DWORD i) {
    static const BYTE kBlack[4] = {0, 0, 0, 0};
    if (i >= rb.paletteCount) return kBlack;
    return reinterpret_cast<const BYTE*>(&rb) + rb.palettePosition + 4 * size_t{i};
}

}  // namespace

// The table is built on the first call and shared after that. A style outside the range gives
// null, which SetTwoColorPattern refuses.
const BYTE* HatchPattern(ULONG style) {
    static const HatchTable table;
    return style < kHatchStyles ? table.rows[style] : nullptr;
}

// Packs the raster operation of the low mix byte into the low byte and that of the second mix byte
// into the high byte. Mix 0x0B0D gives 0xAAF0: copy in front, and a background of 170 that
// SetupBrush reads as transparent.
WORD MixToRopPair(MIX mix) {
    return static_cast<WORD>(kMixToRop3[(mix >> 8) & 15] << 8 | kMixToRop3[mix & 15]);
}

const BYTE* StampScreenRows() {
    static const BYTE kRows[8 * 4] = {0xBB, 0xFF, 0xFF, 0xFF, 0xBB, 0xFF, 0xFF, 0xFF,
                                      0xEE, 0xFF, 0xFF, 0xFF, 0xEE, 0xFF, 0xFF, 0xFF,
                                      0xBB, 0xFF, 0xFF, 0xFF, 0xBB, 0xFF, 0xFF, 0xFF,
                                      0xEE, 0xFF, 0xFF, 0xFF, 0xEE, 0xFF, 0xFF, 0xFF};
    return kRows;
}

// Pass 0 must come before pass 1. First the page is ANDed with black where the screen bit is 0 and
// with white elsewhere, which leaves those pixels alone. Then the colour is ORed into the
// blackened pixels, and black elsewhere again changes nothing.
int SetStampScreen(RenderPDEV* pdev, int role, const BYTE bgr[3], int pass) {
    static const BYTE kBlack[3] = {0, 0, 0};
    static const BYTE kWhite[3] = {255, 255, 255};
    if (PxlSetRop(pdev,
                  pass == 0 ? PxlRop3::PatternAndDestination : PxlRop3::PatternOrDestination) != 0)
        return 0;
    return SetTwoColorPattern(pdev, role, kPatternOpaque, pass == 0 ? kBlack : bgr,
                              pass == 0 ? kWhite : kBlack, nullptr, 8, 8, StampScreenRows(), false);
}

// The size of one pattern pixel in 1200ths of an inch, as Side expects it.
int PatternScale(RenderPDEV* pdev, bool notHatch, WORD patternResolutionOverride) {
    if (GetDeviceItemWord(pdev, kItemPatternsAtDeviceResolution) == 1) {
        const LONG resolution = GetDeviceItemShort(pdev, kItemResolutionX);
        // Cancels out in Side: at 600 dpi the scale is 2, and pixels * 600 * 2 / 1200 is one
        // device pixel per pattern pixel. The fallback of 2 fits the 600 dpi that Side assumes.
        return resolution > 0 ? static_cast<int>(1200 / resolution) : 2;
    }
    WORD patternResolution = patternResolutionOverride != 0
                                 ? patternResolutionOverride
                                 : GetDeviceItemWord(pdev, kItemPatternResolution);
    if (patternResolution == 0) patternResolution = 150;
    const int scale = std::max(1, 1200 / patternResolution);
    // Hatches get half the scale because their cell is 16 pixels wide. At 150 dpi the scale is 8,
    // or 4 for a hatch, so a hatch cell prints as large as an 8-pixel pattern.
    return notHatch ? scale : std::max(1, scale / 2);
}

// Takes the colour blue first, and either role or both. The colour space is set before the colour
// because it depends on whether the conversion answered gray or RGB.
int SetSolidColor(RenderPDEV* pdev, const BYTE bgr[3], int role, bool text) {
    BYTE out[3] = {};
    const int converted = ConvertDrawingColors(pdev, bgr, 1, out, text);
    if (converted == 0) return 0;
    if (converted == 2) {
        if (PxlSetColorSpace(pdev, kPxlColorSpaceGray) != 0) return 0;
        if ((role & kRolePen) != 0 && PxlSetPenGray(pdev, out[0]) != 0) return 0;
        if ((role & kRoleBrush) != 0 && PxlSetBrushGray(pdev, out[0]) != 0) return 0;
        return 1;
    }
    if (PxlSetColorSpace(pdev, kPxlColorSpaceRgb) != 0) return 0;
    if ((role & kRolePen) != 0 && PxlSetPenRgb(pdev, out[2], out[1], out[0]) != 0) return 0;
    if ((role & kRoleBrush) != 0 && PxlSetBrushRgb(pdev, out[2], out[1], out[0]) != 0) return 0;
    return 1;
}

// A 0 bit paints colour0 and a 1 bit colour1; in transparent mode the 1 bits leave the page as it
// is. Rows are rounded up to four bytes, so a width of 33 takes 8 bytes a row.
int SetTwoColorPattern(RenderPDEV* pdev, int role, int transparency, const BYTE colour0[3],
                       const BYTE colour1[3], const POINTL* origin, LONG width, LONG height,
                       const BYTE* rows, bool hatch, WORD patternResolution) {
    if (role == kRoleBoth)
        return SetTwoColorPattern(pdev, kRolePen, transparency, colour0, colour1, origin, width,
                                  height, rows, hatch, patternResolution) &&
               SetTwoColorPattern(pdev, kRoleBrush, transparency, colour0, colour1, origin, width,
                                  height, rows, hatch, patternResolution);
    if (width <= 0 || height <= 0 || rows == nullptr) return 0;
    const bool transparent = transparency == kPatternTransparent;
    if (!transparent && std::memcmp(colour0, colour1, 3) == 0) {
        return Opaque(pdev) ? SetSolidColor(pdev, colour0, role, false) : 0;
    }
    const size_t rowBytes = (static_cast<size_t>(width) + 31) / 32 * 4;
    // Uniform patterns are solid colours, or nothing at all.
    const int first = rows[0] >> 7;
    // Compares pixel by pixel up to the width, so stray padding bits at the row ends cannot make a
    // uniform pattern look mixed.
    bool uniform = true;
    for (LONG y = 0; y < height && uniform; ++y)
        for (LONG x = 0; x < width && uniform; ++x)
            uniform =
                ((rows[static_cast<size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1) == first;
    if (uniform) {
        if (!Opaque(pdev)) return 0;
        // All bits are 1 and those are see-through, so nothing is to be painted.
        if (first == 1 && transparent) return SetNullSource(pdev, role);
        return SetSolidColor(pdev, first == 1 ? colour1 : colour0, role, false);
    }
    const PxlTxMode tx = transparent ? PxlTxMode::Transparent : PxlTxMode::Opaque;
    if (PxlSetPaintTxMode(pdev, tx) != 0 || PxlSetSourceTxMode(pdev, tx) != 0) return 0;
    BYTE colours[6];
    std::memcpy(colours, colour0, 3);
    std::memcpy(colours + 3, colour1, 3);
    BYTE out[6] = {};
    // In transparent mode the second colour is never seen, so it is kept out of detection and
    // conversion; its output is not read below.
    const int converted = ConvertDrawingColors(pdev, colours, transparent ? 1 : 2, out, false);
    if (converted == 0) return 0;
    BYTE palette[6];
    PxlRasterPattern pattern;
    if (converted == 2) {
        pattern.colorSpace = kPxlColorSpaceGray;
        palette[0] = out[0];
        palette[1] = transparent ? 255 : out[1];
        // White marks the see-through entry in this mode, so a white first colour moves to 254;
        // otherwise the whole pattern would vanish.
        if (transparent && palette[0] == 255) palette[0] = 254;
        pattern.paletteLength = 2;
    } else {
        pattern.colorSpace = kPxlColorSpaceRgb;
        palette[0] = out[2];
        palette[1] = out[1];
        palette[2] = out[0];
        if (transparent) {
            palette[3] = palette[4] = palette[5] = 255;
            // A white first colour still paints.
            if (palette[0] == 255 && palette[1] == 255 && palette[2] == 255)
                palette[0] = palette[1] = palette[2] = 254;
        } else {
            palette[3] = out[5];
            palette[4] = out[4];
            palette[5] = out[3];
        }
        pattern.paletteLength = 6;
    }
    pattern.paletteDepth = kPxlPalette8;
    pattern.palette = palette;
    pattern.colorMapping = kPxlIndexedPixel;
    pattern.colorDepth = kPxlDepth1;
    pattern.sourceWidth = static_cast<WORD>(width);
    pattern.sourceHeight = static_cast<WORD>(height);
    pattern.destinationWidth = Side(pdev, width, !hatch, patternResolution);
    pattern.destinationHeight = Side(pdev, height, !hatch, patternResolution);
    pattern.padMultiple = 4;
    pattern.dataLength = static_cast<DWORD>(rowBytes * static_cast<size_t>(height));
    pattern.data = rows;
    pattern.originX = origin != nullptr ? static_cast<SHORT>(origin->x) : 0;
    pattern.originY = origin != nullptr ? static_cast<SHORT>(origin->y) : 0;
    return SetSource(pdev, role, pattern);
}

// The size of role names the pen, the brush or both; a negative sign asks for the second pass of a
// stamp. The low byte of ropPair is the operation to use, the high byte that of the background.
// Without a pair, the raster operation is left as it was and patterns are opaque.
int SetupBrush(RenderPDEV* pdev, int role, const POINTL* origin, BRUSHOBJ* brush,
               const WORD* ropPair) {
    if (pdev == nullptr) return 0;
    const int r = role < 0 ? -role : role;
    int transparency = kPatternOpaque;
    if (ropPair != nullptr) {
        BYTE rop = static_cast<BYTE>(*ropPair);
        // A pen keeps only these four operations; others fall back to copy, so 90 becomes 240.
        if (r == kRolePen && rop != 160 && rop != 170 && rop != 240 && rop != 250) rop = 240;
        // Mix 11 (operation 170) leaves the destination unchanged, so as a background it means
        // that the pattern's background is not painted.
        if (RopToMix(static_cast<BYTE>(*ropPair >> 8)) == 11) transparency = kPatternTransparent;
        if (PxlSetRop(pdev, PxlRopOf(rop)) != 0) return 0;
    }
    if (brush == nullptr) {
        if (ropPair == nullptr) return SetNullSource(pdev, r);
        // A raster operation that takes no brush (inverting, blackness,
        // whiteness) still paints: the printer paints no area with a null
        // brush, so the fill keeps a brush whose colour the operation does
        // not read.
        if (!Opaque(pdev)) return 0;
        if ((r & kRoleBrush) != 0) {
            // Black is sent only if the cached brush is null or unknown; a brush already in place
            // serves as well and saves the commands.
            const DWORD kind = pdev->stateCache.brush.kind;
            if ((kind == kSourceKindNull || kind == kSourceKindUnknown) &&
                (PxlSetColorSpace(pdev, kPxlColorSpaceGray) != 0 || PxlSetBrushGray(pdev, 0) != 0))
                return 0;
        }
        return 1;
    }
    // 0xFFFFFFFF is the engine's mark for a brush that is not solid and needs its realized record.
    if (brush->iSolidColor != 0xFFFFFFFF) {
        const ULONG c = brush->iSolidColor;
        const BYTE bgr[3] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                             static_cast<BYTE>(c >> 16)};
        if (StampPassDue(pdev)) {
            // A solid stamp covers a quarter of its pixels: punched black
            // first, then filled with its colour.
            if (DetectSolidColor(pdev, c) < 0) return 0;
            // Replaces the raster operation set above with the one of the pass. Detection ran
            // first because the screen of pass 0 holds just black and white and would not show the
            // stamp's colour.
            return SetStampScreen(pdev, r, bgr, role < 0 ? 1 : 0);
        }
        if (!Opaque(pdev)) return 0;
        return SetSolidColor(pdev, bgr, r, false);
    }
    const RealizedBrush* rb = RealizedOf(brush);
    if (rb == nullptr) return 0;
    if (rb->hatch < kHatchStyles) {
        // Hatch lines are 0 bits, so palette entry 1 colours the lines and entry 0 the background.
        // The bitmap case below uses the bit value itself as the index.
        return SetTwoColorPattern(pdev, r, transparency, PaletteEntry(*rb, 1), PaletteEntry(*rb, 0),
                                  origin, 16, 16, HatchPattern(rb->hatch), true);
    }
    if (rb->format == kBrushFormat1) {
        return SetTwoColorPattern(pdev, r, transparency, PaletteEntry(*rb, 0), PaletteEntry(*rb, 1),
                                  origin, rb->width, rb->height, rb->bits, false);
    }
    if (ropPair != nullptr) {
        BYTE rop = static_cast<BYTE>(*ropPair);
        if (r == kRolePen && rop != 160 && rop != 170 && rop != 240 && rop != 250) rop = 240;
        if (PxlSetRop(pdev, PxlRopOf(rop)) != 0) return 0;
    }
    return SetColorPattern(pdev, r, *rb, origin);
}

// Builds the record that RealizedOf later checks: header, bits, then the palette on a four-byte
// boundary. A hatch needs no pattern surface and stores just its style and palette.
BOOL RenderRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*,
                        XLATEOBJ* translation, ULONG hatch) {
    RenderPDEV* pdev = RenderPdevFromSurface(target);
    if (brush == nullptr || !IsValidRenderPDEV(pdev) ||
        (hatch >= kHatchStyles && (pattern == nullptr || pattern->pvScan0 == nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD format = 0, bits = 0;
    LONG width = 0, height = 0;
    if (hatch >= kHatchStyles) {
        switch (pattern->iBitmapFormat) {
            case BMF_1BPP:
                format = kBrushFormat1, bits = 1;
                break;
            case BMF_4BPP:
                format = kBrushFormat4, bits = 4;
                break;
            case BMF_8BPP:
                format = kBrushFormat8, bits = 8;
                break;
            case BMF_16BPP:
            case BMF_24BPP:
            case BMF_32BPP:
                // Deeper formats are all stored as three bytes a pixel.
                format = kBrushFormat24, bits = 24;
                break;
            default:
                return FALSE;
        }
        width = pattern->sizlBitmap.cx;
        height = pattern->sizlBitmap.cy;
        if (width <= 0 || height <= 0 || width > kMaxRealizedBrushSide ||
            height > kMaxRealizedBrushSide)
            return FALSE;
        const DWORD sourceBits = PfBitsPerPixel(pattern->iBitmapFormat);
        const size_t sourceLine = (static_cast<size_t>(width) * sourceBits + 7) / 8;
        // The row step is negative for a bottom-up bitmap, so its absolute value is compared,
        // widened first so that negating the smallest LONG cannot overflow.
        if (static_cast<size_t>(std::abs(static_cast<LONGLONG>(pattern->lDelta))) < sourceLine)
            return FALSE;
    }
    // Rows are rounded up to four bytes: 10 pixels of 24 bits need 30 bytes and get 32. A hatch
    // has zero width and gets no bits.
    const DWORD rowBytes = static_cast<DWORD>((static_cast<size_t>(width) * bits + 31) / 32 * 4);
    const DWORD bitsSize = rowBytes * static_cast<DWORD>(height);
    DWORD paletteCount = 0;
    if (translation != nullptr && (translation->flXlate & XO_TABLE) != 0 &&
        translation->pulXlate != nullptr)
        paletteCount = std::min<ULONG>(translation->cEntries, 256);
    const DWORD head = static_cast<DWORD>(offsetof(RealizedBrush, bits));
    // Rounds the end of the bits up to a multiple of four, so 101 would become 104.
    const DWORD palettePosition = (head + bitsSize + 3) & ~3u;
    const DWORD size = palettePosition + paletteCount * 4;
    auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(brush, size));
    if (rb == nullptr) return FALSE;
    // Zeroing gives the row padding a fixed value and leaves the sides and format of a hatch
    // record at 0.
    std::memset(rb, 0, size);
    rb->magic = kRealizedBrushMagic;
    rb->recordSize = size;
    rb->hatch = hatch;
    rb->paletteCount = paletteCount;
    rb->palettePosition = palettePosition;
    brush->pvRbrush = rb;
    auto* palette = reinterpret_cast<BYTE*>(rb) + palettePosition;
    for (DWORD i = 0; i < paletteCount; ++i) {
        const ULONG c = translation->pulXlate[i];
        std::memcpy(palette + 4 * i, &c, 4);
    }
    // The shape of a hatch comes from HatchPattern when the brush is used, so its record is
    // complete here.
    if (hatch < kHatchStyles) return TRUE;
    rb->width = width;
    rb->height = height;
    rb->format = format;
    // Rows are copied from the top one downwards whatever the source's direction, so the record is
    // marked top-down.
    rb->flags = static_cast<DWORD>(pattern->fjBitmap) | BMF_TOPDOWN;
    rb->rowBytes = rowBytes;
    rb->bitsSize = bitsSize;
    const DWORD sourceBits = PfBitsPerPixel(pattern->iBitmapFormat);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row =
            static_cast<const BYTE*>(pattern->pvScan0) + static_cast<LONGLONG>(y) * pattern->lDelta;
        BYTE* out = rb->bits + static_cast<size_t>(y) * rowBytes;
        // Indices are copied unchanged; their colours come from the palette stored behind the
        // bits.
        if (bits <= 8) {
            std::memcpy(out, row, (static_cast<size_t>(width) * bits + 7) / 8);
            continue;
        }
        for (LONG x = 0; x < width; ++x) {
            ULONG c = 0;
            if (sourceBits == 24) {
                std::memcpy(out + 3 * x, row + 3 * x, 3);
                continue;
            }
            if (sourceBits == 16)
                c = row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
            else
                c = row[4 * x] | row[4 * x + 1] << 8 | static_cast<ULONG>(row[4 * x + 2]) << 16 |
                    static_cast<ULONG>(row[4 * x + 3]) << 24;
            // The translation turns a 16- or 32-bit source pixel into a target colour, whose low
            // three bytes are stored in order.
            c = XLATEOBJ_iXlate(translation, c);
            out[3 * x] = static_cast<BYTE>(c);
            out[3 * x + 1] = static_cast<BYTE>(c >> 8);
            out[3 * x + 2] = static_cast<BYTE>(c >> 16);
        }
    }
    return TRUE;
}

}  // namespace Zqpf
