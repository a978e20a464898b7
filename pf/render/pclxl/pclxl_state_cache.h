// The copy of the printer's PCL XL graphics state that the engine keeps, so
// that a value the printer already holds is not sent again.  The setters
// (pclxl_graphics_state.h) compare against it and write an operator only
// when the value differs; the page operators of the encoder keep the clip
// kind and the default-CTM flag honest.  "Unknown" values are ones no
// request can equal, so that the next request of their kind always goes out.
#pragma once

#include "platform/types.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

// Clip kinds: what the printer's clip is known to be.
constexpr DWORD kClipKindPage = 0;
constexpr DWORD kClipKindRectangle = 1;
constexpr DWORD kClipKindPath = 2;
constexpr DWORD kClipKindUnknown = 4;

// Brush and pen kinds.
constexpr DWORD kSourceKindNull = 0;
constexpr DWORD kSourceKindGray = 1;
constexpr DWORD kSourceKindRgb = 2;
constexpr DWORD kSourceKindPattern = 3;
constexpr DWORD kSourceKindUnknown = 4;

constexpr BYTE kPxlUnknownByte = 255;

// The largest palette and pattern the cache holds; longer ones are sent
// every time.
constexpr DWORD kStateCachePaletteBytes = 768;
constexpr DWORD kStateCachePatternBytes = 192;
constexpr DWORD kStateCacheDashEntries = 20;
// Bound of the font names handed in by the text output.
constexpr DWORD kStateCacheFontNameChars = 97;

// The state of a pen or a brush source.
struct PclXlSourceState {
    DWORD kind = kSourceKindUnknown;
    BYTE patternColorSpace = kPxlUnknownByte;
    BYTE patternPaletteDepth = 0;
    // 0: a pattern without palette; -1: the palette was too long to keep.
    SHORT patternPaletteLength = 0;
    BYTE patternPalette[kStateCachePaletteBytes] = {};
    BYTE grayLevel = 0;
    BYTE rgb[3] = {};
    // 0: not cached.
    WORD patternDataLength = 0;
    BYTE patternData[kStateCachePatternBytes] = {};
};

struct PclXlStateCache {
    BYTE colorSpace = kPxlUnknownByte;
    BYTE paletteDepth = 0;
    // Bytes of the palette as the caller gave them; 0: colour space without
    // palette; -1: not cached.
    SHORT paletteLength = 0;
    BYTE palette[kStateCachePaletteBytes] = {};

    PclXlSourceState brush;
    PclXlSourceState pen;

    DWORD clipKind = kClipKindUnknown;
    BYTE clipMode = kPxlUnknownByte;
    BYTE clipRegion = kPxlUnknownByte;
    // left, top, right, bottom of a rectangle clip, as requested.
    LONG clipRect[4] = {};
    // 1 while the page CTM is SetPageDefaultCTM with nothing after it.
    DWORD defaultCtm = 0;

    BYTE fillMode = kPxlUnknownByte;
    // -1 unknown; 0xFFFF after a fractional limit was sent.
    LONG miterLimit = -1;
    // -1.0 when the last limit sent was an integer one.
    float fractionalMiterLimit = -1.0f;
    BYTE lineCap = kPxlUnknownByte;
    BYTE lineJoin = kPxlUnknownByte;
    // 0 solid, 1..20 entries cached, -1 unknown.
    LONG dashCount = -1;
    WORD dashEntries[kStateCacheDashEntries] = {};
    SHORT dashOffset = 0;
    // -1 unknown.
    LONG penWidth = -1;

    BYTE paintTxMode = kPxlUnknownByte;
    BYTE sourceTxMode = kPxlUnknownByte;
    // 0xFFFF unknown.
    WORD rop = 0xFFFF;

    // While set, every character attribute and the font are sent again.
    DWORD charStateUnknown = 1;
    SHORT charAngle = 0;
    float charScaleX = 1.0f;
    float charScaleY = 1.0f;
    float charShearX = 0.0f;
    float charShearY = 0.0f;
    float boldValue = 0.0f;
    BYTE charSubMode = 0;
    BYTE writingMode = 0;
    // Zero-terminated; "No Font" after a reset.
    char fontName[kStateCacheFontNameChars + 1] = "No Font";
    float charSize = 0.0f;
    WORD symbolSet = 0;
};

}  // namespace Zqpf
