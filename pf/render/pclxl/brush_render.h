// Brushes and patterns: the engine's brushes turned into the PCL XL pen and
// brush.  Solid colours go through the colour context; the six hatch
// styles are built-in 16 x 16 one-bit patterns; one-bit patterns are
// two-colour patterns; 4- and 8-bit patterns and colour patterns are sent
// as indexed or direct raster patterns.  A pattern that is uniform goes out
// as a solid colour (or, transparent and all background, as no source).
// Patterns are scaled on the printer by their destination size.
#pragma once

#include <cstddef>

#include "platform/types.h"
#include "platform/winddi.h"

namespace Zqpf {

struct RenderPDEV;

// The realised form of a brush, hung on the BRUSHOBJ by
// RenderRealizeBrush and read only by SetupBrush.
struct RealizedBrush {
    DWORD magic;
    // The bytes of the whole record, for the checks of its reader.
    DWORD recordSize;
    LONG width;
    LONG height;
    // 1, 2, 3: 1, 4, 8 bits a pixel (palette indexes); 5: three bytes a
    // pixel, blue first.
    DWORD format;
    DWORD flags;
    DWORD paletteCount;
    // From the start of the record; the palette lies past the bits.
    DWORD palettePosition;
    // 0 to 5: the hatch styles; anything else: a pattern brush.
    DWORD hatch;
    // Bytes of one stored row (a multiple of 4) and of all rows.
    DWORD rowBytes;
    DWORD bitsSize;
    BYTE bits[4];
};
constexpr DWORD kRealizedBrushMagic = 0x5242524B;  // "KRBR"
// The largest pattern side a brush is realised for.
constexpr LONG kMaxRealizedBrushSide = 1024;

// Formats of the realised record.
constexpr DWORD kBrushFormat1 = 1;
constexpr DWORD kBrushFormat4 = 2;
constexpr DWORD kBrushFormat8 = 3;
constexpr DWORD kBrushFormat24 = 5;

// Hatch styles the engine passes (0 to 5).
constexpr ULONG kHatchStyles = 6;

// Roles of SetupBrush and SetSolidColor.
constexpr int kRolePen = 1;
constexpr int kRoleBrush = 2;
constexpr int kRoleBoth = 3;

// Transparency of SetTwoColorPattern.
constexpr int kPatternOpaque = 1;
constexpr int kPatternTransparent = 2;

BOOL RenderRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                        XLATEOBJ* translation, ULONG hatch);

// The pen (role 1) or brush (role 2) source from an engine brush; no brush
// is the null source.  `ropPair` (foreground ROP3 low, background high),
// when given, sends the ROP (a pen takes only 160, 170, 240 and 250; any
// other becomes 240) and makes patterns transparent when the background
// leaves the destination alone.  1 done, 0 failed.
int SetupBrush(RenderPDEV* pdev, int role, const POINTL* origin, BRUSHOBJ* brush,
               const WORD* ropPair);

// One colour (three bytes, blue first) as the pen, the brush or both,
// through the colour context: gray or RGB as its answer says.  1 or 0.
int SetSolidColor(RenderPDEV* pdev, const BYTE bgr[3], int role, bool text);

// A one-bit pattern of `width` x `height` (rows padded to 4 bytes): 0-bits
// in colour0, 1-bits in colour1 (three bytes each, blue first), or white
// when transparent.  A non-zero `patternResolution` stands in for the
// device's pattern resolution for this one pattern.  1 or 0.
int SetTwoColorPattern(RenderPDEV* pdev, int role, int transparency, const BYTE colour0[3],
                       const BYTE colour1[3], const POINTL* origin, LONG width, LONG height,
                       const BYTE* rows, bool hatch, WORD patternResolution = 0);

// 1/1200 inch per pattern pixel; `patternResolution` as above.
int PatternScale(RenderPDEV* pdev, bool notHatch, WORD patternResolution = 0);

// The stamp layer's quarter-coverage screen: 8 x 8, two cleared pixels a
// row, rows of 4 bytes.
const BYTE* StampScreenRows();
// The screen for a solid stamp colour (three bytes, blue first) as the pen
// or brush.  Pass 0 punches the screen's pixels black (ROP 160, 0-bits
// black, 1-bits white); pass 1 fills them with the colour (ROP 250, 0-bits
// the colour, 1-bits black).  1 or 0.
int SetStampScreen(RenderPDEV* pdev, int role, const BYTE bgr[3], int pass);

// The built-in 16 x 16 hatch pattern of a style, rows of 4 bytes.
const BYTE* HatchPattern(ULONG style);

// The mix of the engine as a ROP pair: foreground ROP3 low, background high.
WORD MixToRopPair(MIX mix);

}  // namespace Zqpf
