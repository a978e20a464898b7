// Drawing on device contexts: paths, pens and brushes, world transforms,
// fonts as outlines, and device-independent bitmaps.  Nothing reaches a
// screen here: every context records what was drawn on it, which the tests
// read back (PfGetDrawnItems).  Text has no real glyphs: each character that
// is not a blank becomes a closed box of the font's height, 6/10 of it wide,
// so the outlines are deterministic.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

struct HINSTANCE__;

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;

constexpr int GDI_ERROR = -1;
constexpr int PS_SOLID = 0;
constexpr int DC_BRUSH = 18;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;

// Point types of a path.
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

struct XFORM {
    float eM11;
    float eM12;
    float eM21;
    float eM22;
    float eDx;
    float eDy;
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// ---- Contexts ------------------------------------------------------------
// A memory context compatible with the given one (or with the screen when
// none is given); DeleteDC frees it.
HDC CreateCompatibleDC(HDC dc);

// ---- Objects -------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HPALETTE CreatePalette(const LOGPALETTE* palette);
// DC_BRUSH only; null for other indexes.
HGDIOBJ GetStockObject(int index);
// Answers the object of the same kind that was selected before (the
// context's default object the first time); null for an unknown context or
// object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
// The text and background colours of a context (black on white at first);
// CLR_INVALID for a handle that is not one.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
HBRUSH CreateSolidBrush(COLORREF colour);
// System colours and their brushes (one brush per colour, never deleted:
// DeleteObject answers TRUE and keeps it).  0 and null for an index outside
// the scheme.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_3DDKSHADOW = 21;
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
int SetBkMode(HDC dc, int mode);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// ---- Paths ---------------------------------------------------------------
// Between BeginPath and EndPath the figure calls below add to the context's
// path instead of drawing; EndPath keeps the path for GetPath and the
// stroke and fill calls, which draw it and then discard it.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL CloseFigure(HDC dc);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// Text in a rectangle.  With DT_CALCRECT nothing is drawn: the rectangle's
// right and bottom become its left and top plus the size TextOutW would
// cover with the selected font (one line).  Otherwise the text's outline is
// added at the rectangle's top-left corner, as TextOutW does.  Answers the
// text's height; 0 for an unknown context or missing arguments.  A count of
// -1 means up to the terminator.
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
// Word break, edit-control wrapping and the end ellipsis are taken and
// ignored: the screen side has no glyph shapes, and the text is placed as
// one line.
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
// With a count of 0: the number of points of the closed path; otherwise
// fills up to `count` points and types and answers the number written; -1
// when no closed path exists or the buffers are too small.
int GetPath(HDC dc, POINT* points, BYTE* types, int count);
BOOL StrokePath(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);

// number * numerator / denominator through a 64-bit product, rounded half
// away from zero; -1 for a zero denominator or a result beyond 32 bits.
int MulDiv(int number, int numerator, int denominator);

// ---- Transforms ----------------------------------------------------------
BOOL GetWorldTransform(HDC dc, XFORM* transform);
BOOL SetWorldTransform(HDC dc, const XFORM* transform);
// result = first followed by second.
BOOL CombineTransform(XFORM* result, const XFORM* first, const XFORM* second);
// Maps logical points through the world transform (rounded to nearest).
BOOL LPtoDP(HDC dc, POINT* points, int count);

// ---- Bitmaps -------------------------------------------------------------
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
// Loads an uncompressed bitmap file of 1, 4, 8, 24 or 32 bits per pixel
// with a 40-, 108- or 124-byte info header; null for anything else.  A file
// above kMaxBitmapFileBytes is refused before it is read, and one whose
// 24-bit rows would pass kMaxBitmapDecodedBytes before any pixel is decoded.
// IMAGE_BITMAP without LR_LOADFROMFILE loads the module's bitmap resource
// (a bitmap file without its file header) under the same rules; null when
// the module has none, or it is truncated or of another depth.
// IMAGE_ICON (not from a file) answers an icon of the module's icon group of
// that name, or of the system's icons 32512 to 32518 without a module, at
// the size asked (32 with LR_DEFAULTSIZE); LR_SHARED icons are kept per
// module and name and never freed.  Null when the module has no such icon.
constexpr DWORD kMaxBitmapFileBytes = 64u << 20;
constexpr DWORD kMaxBitmapDecodedBytes = 256u << 20;
HANDLE LoadImageW(HINSTANCE__* instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
struct HICON__;
using HICON = HICON__*;
HICON LoadIconW(HINSTANCE__* instance, LPCWSTR name);
// Frees an icon that is not shared; TRUE for a shared one.
BOOL DestroyIcon(HICON icon);
// Bitmaps are given as 24-bit only, with the bitmap's own width and height
// (a header of other sizes is refused, so that the rows always fit the
// caller's buffer).  With no bits: fills the header's image size and answers
// nonzero; otherwise copies up to `lines` rows from `start` and answers the
// number copied; 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
// Records the drawing; answers the number of scan lines, GDI_ERROR for an
// unknown context or missing header or bits.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

// ---- Objects and text metrics ---------------------------------------------
// The stock font of dialogs and controls: the synthetic face "MS Shell Dlg"
// at 8 points of the screen (height -MulDiv(8, LOGPIXELSY, 72)).
constexpr int DEFAULT_GUI_FONT = 17;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
static_assert(sizeof(BITMAP) == 32);

// A font's LOGFONTW (92 bytes) or a bitmap's BITMAP (32 bytes): copies at
// most `size` bytes and answers the number copied; with no buffer answers
// the record's size; 0 for an unknown object.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// The metrics of the selected font over the synthetic model: the height is
// the font's height (16 without a font), every character is 6/10 of it
// wide (rounded down), the ascent is 8/10 of it (rounded half up) and the
// descent the rest.  FALSE for an unknown context.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The width and height of the text in the selected font, as TextOutW would
// cover them.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

// ---- What was drawn (the layer's own) ------------------------------------
// Icon: DrawIconEx and DrawIcon (dest, the icon's own size as srcWidth and
// srcHeight, the DI_ flags in rop).
enum class PfDrawKind { Stroke, Fill, StrokeAndFill, Image, Icon };
struct PfDrawnItem {
    PfDrawKind kind = PfDrawKind::Stroke;
    std::vector<POINT> points;  // device units
    std::vector<BYTE> types;
    COLORREF penColour = 0;
    int penWidth = 0;
    COLORREF brushColour = 0;
    RECT dest{};  // images: left, top, right, bottom
    int srcWidth = 0;
    int srcHeight = 0;
    DWORD rop = 0;
};
std::vector<PfDrawnItem> PfGetDrawnItems(HDC dc);
void PfClearDrawnItems(HDC dc);
