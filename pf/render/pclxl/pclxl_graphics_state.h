// The graphics-state setters.  Every drawing path sets pen, brush, line
// attributes, colour space, clip, transfer modes and ROP through these, and
// each writes its operator only when the value differs from what the state
// cache (pclxl_state_cache.h) says the printer holds.  All take the engine
// record first and answer 0 (also when nothing had to be sent) or -1 when
// a write failed or an argument is refused; the cache changes only after
// the whole operator was written, except where a comment says otherwise.
//
// Byte values (colour space, transfer modes, fill mode, line cap and join,
// gray level, RGB components, ROP) are compared and sent as their low 8
// bits; the miter limit and the pen width as their low 16 bits.  The setters
// do not check that a gray or RGB source suits the colour space in force:
// callers set the colour space first.
#pragma once

#include "platform/types.h"
#include "render/pclxl/pclxl_enumerations.h"
#include "render/pclxl/pclxl_state_cache.h"

namespace Zqpf {

struct RenderPDEV;

// Operators of the graphics state.
constexpr BYTE kPxlOpPopGS = 0x60;
constexpr BYTE kPxlOpPushGS = 0x61;
constexpr BYTE kPxlOpSetClipReplace = 0x62;
constexpr BYTE kPxlOpSetBrushSource = 0x63;
constexpr BYTE kPxlOpSetCharAngle = 0x64;
constexpr BYTE kPxlOpSetCharScale = 0x65;
constexpr BYTE kPxlOpSetCharShear = 0x66;
constexpr BYTE kPxlOpSetClipRectangle = 0x68;
constexpr BYTE kPxlOpSetClipToPage = 0x69;
constexpr BYTE kPxlOpSetColorSpace = 0x6A;
constexpr BYTE kPxlOpSetFillMode = 0x6E;
constexpr BYTE kPxlOpSetFont = 0x6F;
constexpr BYTE kPxlOpSetLineDash = 0x70;
constexpr BYTE kPxlOpSetLineCap = 0x71;
constexpr BYTE kPxlOpSetLineJoin = 0x72;
constexpr BYTE kPxlOpSetMiterLimit = 0x73;
constexpr BYTE kPxlOpSetPaintTxMode = 0x78;
constexpr BYTE kPxlOpSetPenSource = 0x79;
constexpr BYTE kPxlOpSetPenWidth = 0x7A;
constexpr BYTE kPxlOpSetROP = 0x7B;
constexpr BYTE kPxlOpSetSourceTxMode = 0x7C;
constexpr BYTE kPxlOpSetCharBoldValue = 0x7D;
constexpr BYTE kPxlOpSetClipMode = 0x7F;
constexpr BYTE kPxlOpSetCharSubMode = 0x81;
constexpr BYTE kPxlOpBeginRastPattern = 0xB3;
constexpr BYTE kPxlOpReadRastPattern = 0xB4;
constexpr BYTE kPxlOpEndRastPattern = 0xB5;

// Attributes of the graphics state.
constexpr WORD kPxlAttrPaletteDepth = 0x02;
constexpr WORD kPxlAttrColorSpace = 0x03;
constexpr WORD kPxlAttrNullBrush = 0x04;
constexpr WORD kPxlAttrNullPen = 0x05;
constexpr WORD kPxlAttrPaletteData = 0x06;
constexpr WORD kPxlAttrPatternSelectID = 0x08;
constexpr WORD kPxlAttrGrayLevel = 0x09;
constexpr WORD kPxlAttrRGBColor = 0x0B;
constexpr WORD kPxlAttrPatternOrigin = 0x0C;
constexpr WORD kPxlAttrROP3 = 0x2C;
constexpr WORD kPxlAttrTxMode = 0x2D;
constexpr WORD kPxlAttrDashOffset = 0x43;
constexpr WORD kPxlAttrFillMode = 0x46;
constexpr WORD kPxlAttrLineCapStyle = 0x47;
constexpr WORD kPxlAttrLineJoinStyle = 0x48;
constexpr WORD kPxlAttrMiterLength = 0x49;
constexpr WORD kPxlAttrLineDashStyle = 0x4A;
constexpr WORD kPxlAttrPenWidth = 0x4B;
constexpr WORD kPxlAttrSolidLine = 0x4E;
constexpr WORD kPxlAttrClipRegion = 0x53;
constexpr WORD kPxlAttrClipMode = 0x54;
constexpr WORD kPxlAttrColorDepth = 0x62;
constexpr WORD kPxlAttrBlockHeight = 0x63;
constexpr WORD kPxlAttrColorMapping = 0x64;
constexpr WORD kPxlAttrCompressMode = 0x65;
constexpr WORD kPxlAttrDestinationSize = 0x67;
constexpr WORD kPxlAttrPatternPersistence = 0x68;
constexpr WORD kPxlAttrPatternDefineID = 0x69;
constexpr WORD kPxlAttrSourceHeight = 0x6B;
constexpr WORD kPxlAttrSourceWidth = 0x6C;
constexpr WORD kPxlAttrStartLine = 0x6D;
constexpr WORD kPxlAttrPadBytesMultiple = 0x6E;
constexpr WORD kPxlAttrCharSize = 0xA6;
constexpr WORD kPxlAttrSymbolSet = 0xAA;

// Every cached value back to unknown (and the character part to its reset
// values).  The page layers call it wherever the printer's state is no
// longer known: PCL XL starts every page with its default graphics state.
void ResetPclXlStateCache(PclXlStateCache* cache);
void ResetPclXlStateCache(RenderPDEV* pdev);
// The character part only (the font download calls it when a font the
// cache may name is removed).
void ResetPclXlCharacterState(PclXlStateCache* cache);

// ---- Colour space ----------------------------------------------------------
int PxlSetColorSpace(RenderPDEV* pdev, PxlColorSpace space);
// The palette is sent zero-padded to the full table of 1-, 4- or 8-bit
// indices; more than 768 bytes (RGB) or 256 (other spaces) is refused with
// nothing written.
int PxlSetColorSpacePalette(RenderPDEV* pdev, PxlColorSpace space, PxlPaletteDepth depth,
                            DWORD length, const BYTE* palette);

// ---- Brush and pen sources -------------------------------------------------
int PxlSetBrushNull(RenderPDEV* pdev);
int PxlSetBrushGray(RenderPDEV* pdev, DWORD level);
int PxlSetBrushRgb(RenderPDEV* pdev, DWORD r, DWORD g, DWORD b);
int PxlSetPenNull(RenderPDEV* pdev);
int PxlSetPenGray(RenderPDEV* pdev, DWORD level);
int PxlSetPenRgb(RenderPDEV* pdev, DWORD r, DWORD g, DWORD b);

// A raster pattern (always pattern 0, temporary) defined and selected at
// once.  Size, mapping, depth, destination size, pad multiple and origin
// are not compared: only colour space, palette and data are.
struct PxlRasterPattern {
    PxlColorSpace colorSpace = kPxlColorSpaceRgb;
    PxlPaletteDepth paletteDepth = kPxlPalette8;
    DWORD paletteLength = 0;
    const BYTE* palette = nullptr;
    PxlColorMapping colorMapping = kPxlDirectPixel;
    PxlColorDepth colorDepth = kPxlDepth1;
    WORD sourceWidth = 0;
    WORD sourceHeight = 0;
    WORD destinationWidth = 0;
    WORD destinationHeight = 0;
    BYTE padMultiple = 0;
    DWORD dataLength = 0;
    const BYTE* data = nullptr;
    SHORT originX = 0;
    SHORT originY = 0;
};
int PxlSetBrushPattern(RenderPDEV* pdev, const PxlRasterPattern& pattern);
int PxlSetPenPattern(RenderPDEV* pdev, const PxlRasterPattern& pattern);
// ColorMapping, ColorDepth, SourceWidth, SourceHeight, DestinationSize,
// PatternDefineID 0, PatternPersistence 0; BeginRastPattern.
int PxlBeginRastPattern(RenderPDEV* pdev, PxlColorMapping colorMapping, PxlColorDepth colorDepth,
                        WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                        WORD destinationHeight);

// ---- Line attributes and fill ----------------------------------------------
int PxlSetFillMode(RenderPDEV* pdev, PxlFillMode mode);
int PxlSetMiterLimit(RenderPDEV* pdev, DWORD limit);
int PxlSetLineCap(RenderPDEV* pdev, PxlLineCap cap);
int PxlSetLineJoin(RenderPDEV* pdev, PxlLineJoin join);
int PxlSetLineSolid(RenderPDEV* pdev);
// The most entries of a dash the printer takes.
constexpr DWORD kPxlMaxDashEntries = 20;
// count entries, 1 to kPxlMaxDashEntries; a longer dash is refused with
// nothing written.
int PxlSetLineDash(RenderPDEV* pdev, DWORD count, const WORD* entries, SHORT offset);
int PxlSetPenWidth(RenderPDEV* pdev, DWORD width);

// ---- Transfer modes and ROP ------------------------------------------------
int PxlSetPaintTxMode(RenderPDEV* pdev, PxlTxMode mode);
int PxlSetSourceTxMode(RenderPDEV* pdev, PxlTxMode mode);
int PxlSetRop(RenderPDEV* pdev, PxlRop3 rop);

// ---- Clip ------------------------------------------------------------------
int PxlSetClipModeEvenOdd(RenderPDEV* pdev);
int PxlSetClipToPage(RenderPDEV* pdev);
// Written after the clip path itself; always sent.
int PxlSetClipReplace(RenderPDEV* pdev);
// Device pixels; corners beyond 16 bits go out inside a temporary point
// frame.
int PxlSetClipRectangle(RenderPDEV* pdev, LONG left, LONG top, LONG right, LONG bottom);

// ---- Font ------------------------------------------------------------------
// The name is nameLength bytes (at most 97 are kept; a longer name is
// refused).  The font is recorded before the operator is written.
int PxlSetFont(RenderPDEV* pdev, DWORD nameLength, const BYTE* name, float size, WORD symbolSet);

// ---- Page graphics-state stack ---------------------------------------------
int PxlPushGS(RenderPDEV* pdev);
int PxlPopGS(RenderPDEV* pdev);

}  // namespace Zqpf
