// Printing from an application: documents and pages on a printer's device
// context, and the drawing calls beyond the basic ones of gdi_draw.h (pens
// and brushes of every kind, polylines, polygons and curves, clip regions,
// saved states, mapping modes, bitmaps with raster operations, escapes).
//
// On a printer's device context whose printer has a graphics driver (see
// PfSetPrinterDriverProvider in winddi.h) every call below becomes the
// driver calls the platform's engine makes; on every other context the
// calls keep to the recording of gdi_draw.h (figures go into the path,
// StretchDIBits is recorded) and the new calls only keep the context's state.
//
// Text on a printer with a driver (TextOutW, ExtTextOutW) is laid out with
// the engine's fonts and handed to the driver's DrvTextOut.
#pragma once

#include "platform/docevent.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/types.h"

using HRGN = HGDIOBJ;

// ---- Documents and pages ---------------------------------------------------------

// DOCINFOW, SP_ERROR, StartPage, EndPage and ExtEscape are declared with the
// document events (docevent.h).
//
// On a printer whose driver has a user-interface plug-in registered
// (coredriver_ui.h), CreateDCW, StartDocW, StartPage, EndPage, EndDoc,
// AbortDoc, ResetDCW, ExtEscape and DeleteDC pass their document events to
// it first, and a failure answer fails the call.

// The job id (> 0), or SP_ERROR with the last error (a document already
// open: ERROR_INVALID_PARAMETER; a context without a driver:
// ERROR_NOT_SUPPORTED; the spooler's or driver's failure otherwise).  After
// a failed StartDocW, StartPage, EndPage and EndDoc fail.
int StartDocW(HDC dc, const DOCINFOW* info);
// Positive on success, SP_ERROR on failure.  On a printer with a driver,
// StartPage and EndPage (docevent.h) first deliver the page events of a
// registered page receiver, then call the driver.
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
// Between pages (never inside one): the context takes the new DEVMODE (the
// driver gets a new PDEV and DrvResetPDEV).  Answers the context, null on
// failure (ERROR_INVALID_PARAMETER inside a page).
HDC ResetDCW(HDC dc, const DEVMODEW* devmode);

// ---- Device capabilities of a printer's context (GetDeviceCaps) --------------------
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASPRINTER = 2;

// ---- Pens and brushes ---------------------------------------------------------------

constexpr DWORD PS_DASH = 1;
constexpr DWORD PS_DOT = 2;
constexpr DWORD PS_DASHDOT = 3;
constexpr DWORD PS_DASHDOTDOT = 4;
constexpr DWORD PS_NULL = 5;
constexpr DWORD PS_INSIDEFRAME = 6;
constexpr DWORD PS_USERSTYLE = 7;
constexpr DWORD PS_ALTERNATE = 8;
constexpr DWORD PS_STYLE_MASK = 0x0000000F;
constexpr DWORD PS_ENDCAP_ROUND = 0x00000000;
constexpr DWORD PS_ENDCAP_SQUARE = 0x00000100;
constexpr DWORD PS_ENDCAP_FLAT = 0x00000200;
constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
constexpr DWORD PS_JOIN_ROUND = 0x00000000;
constexpr DWORD PS_JOIN_BEVEL = 0x00001000;
constexpr DWORD PS_JOIN_MITER = 0x00002000;
constexpr DWORD PS_JOIN_MASK = 0x0000F000;
constexpr DWORD PS_COSMETIC = 0x00000000;
constexpr DWORD PS_GEOMETRIC = 0x00010000;
constexpr DWORD PS_TYPE_MASK = 0x000F0000;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERNPT = 6;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// A geometric or cosmetic pen: PS_* style, end cap, join and type bits;
// PS_USERSTYLE takes `styleCount` (1 to 16) dash and gap lengths.  A
// cosmetic pen must be 1 wide and solid-brushed.  Null and
// ERROR_INVALID_PARAMETER otherwise.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
// `style` is one of the six hatch styles (0 to 5).
HBRUSH CreateHatchBrush(int style, COLORREF colour);
// A brush of the bitmap's pixels (its copy is taken; at most 256 by 256).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// A bitmap of 1 or 24 bits per pixel (one plane); `bits` rows top first,
// padded to 2 bytes, may be null (zero).  At most 16384 by 16384.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Stock objects (DC_BRUSH with gdi_draw.h).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DC_PEN = 19;

// Foreground mixes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

int SetROP2(HDC dc, int mix);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetMiterLimit(HDC dc, float limit, float* previous);

// ---- Figures ---------------------------------------------------------------------------
// Outside a path each draws at once with the selected pen (and brush for
// closed figures); inside BeginPath/EndPath it adds to the path.

BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
// 1 + 3n points.
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
BOOL GetCurrentPositionEx(HDC dc, POINT* point);
// Fills with the brush, no outline; `rect` right and bottom exclusive.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The largest number of points one figure call takes.
constexpr int PF_GDI_MAX_POINTS = 1 << 20;

// ---- Clipping ---------------------------------------------------------------------------

// Region kinds.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// Combine modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Regions are sets of device-unit rectangles (right and bottom exclusive).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);
int GetRgnBox(HRGN region, RECT* box);

// The clip is in device units.  SelectClipRgn with a null region removes the
// clip.  IntersectClipRect and ExcludeClipRect take logical units (mapped
// through the context's transforms; a rotated rectangle clips by its bounds).
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// The closed path becomes the clip, combined with the clip by `mode`.
BOOL SelectClipPath(HDC dc, int mode);
// The clip's bounds in logical units; the kind of the clip.
int GetClipBox(HDC dc, RECT* box);

// ---- Saved states and transforms ----------------------------------------------------------

// Saves the pen, brush, colours, mixes, transforms, clip and position;
// answers the new level (1 for the first).  RestoreDC with a negative level
// goes back that many states.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int level);

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;

// Logical to device: world transform, then the page transform (window to
// viewport, from the mapping mode).  The fixed modes scale by the device's
// resolution with y growing upwards.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL ModifyWorldTransform(HDC dc, const XFORM* transform, DWORD mode);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// ---- Bitmaps and raster operations ----------------------------------------------------------

constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Device-independent bits of 1, 4, 8, 24 or 32 bits per pixel (BI_RGB,
// bottom-up or, with a negative height, top-down) onto the context.
// Answers the number of scan lines drawn, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
// Copies from a memory context's selected bitmap (or only the pattern and
// destination, for ROPs that need no source) with a ternary ROP.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- Escapes and text ----------------------------------------------------------------------

// ExtEscape (docevent.h): on a printer with a driver and no escape receiver
// registered for the context, the escape goes to the driver's DrvEscape.

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
// Text output.  On a printer with a driver the selected font is realised
// from the machine's fonts (winddi_font.h) and the glyphs go to the
// driver's DrvTextOut; FALSE with ERROR_NOT_SUPPORTED when the driver does
// not hook text or the machine has no font.  Elsewhere as TextOutW.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);
