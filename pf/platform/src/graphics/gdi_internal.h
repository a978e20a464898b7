// Shared between the context records of gdi.cpp, the drawing state of
// gdi_draw.cpp and the printer device contexts of printer_dc.cpp.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/winddi.h"
#include "platform/winddi_font.h"

// True for the screen and for every live information or memory context.
bool PfGdiIsContext(HDC dc);
// Drops the drawing state of a context that is being deleted.
void PfGdiForgetContext(HDC dc);
// Records a drawn item on a context (the icon calls use it); false for a
// context that is none.
bool PfGdiRecordItem(HDC dc, const PfDrawnItem& item);
// Starts the drawing state of a printer context with a driver: its
// resolution and that drawing goes to the driver.
void PfGdiMarkDriverContext(HDC dc, int dpiX, int dpiY);

// ---- What one drawing call hands the printer context ------------------------------

struct PfPenSnapshot {
    bool null = false;
    bool geometric = false;
    DWORD style = 0;  // PS_* style, end cap and join bits
    float width = 1;  // world units for geometric pens
    COLORREF colour = 0;
    std::vector<DWORD> user;  // PS_USERSTYLE lengths
};

struct PfBrushSnapshot {
    UINT style = BS_SOLID;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN
    COLORREF colour = RGB(255, 255, 255);
    int hatch = 0;
    LONG width = 0;  // patterns: pixels 0x00RRGGBB (one-bit patterns: 0 or 1), top row first
    LONG height = 0;
    std::vector<ULONG> pixels;
    bool mono = false;
};

// Polygons in device 28.4 that make up a path clip (closed).
struct PfClipShape {
    std::vector<std::vector<POINTFIX>> polygons;
};

struct PfDrawSnapshot {
    PfPenSnapshot pen;
    PfBrushSnapshot brush;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int bkMode = OPAQUE;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = 0;
    POINT brushOrg{0, 0};
    float miterLimit = 10;
    XFORM toDevice{1, 0, 0, 1, 0, 0};  // world and page transform together
    bool clipped = false;
    std::vector<RECTL> clip;  // device units, right and bottom exclusive
    std::shared_ptr<PfClipShape> clipShape;
};

// One figure or path in device 28.4 with its point types (PT_*).
struct PfFigure {
    std::vector<POINTFIX> points;
    std::vector<BYTE> types;
    bool ellipse = false;
};

// A source bitmap of a blit: rows top first in `format` (BMF_1BPP, 4, 8,
// 24 or 32), `stride` bytes each, with its palette (0x00RRGGBB) for the
// palette formats.  The rows are its own (`bits`), or, for a caller's
// bitmap already stored top first, the caller's own rows (`view`, read
// only, alive for the call): a band of a large image is then not copied.
struct PfBltSource {
    LONG width = 0;
    LONG height = 0;
    ULONG format = 0;
    LONG stride = 0;
    std::vector<BYTE> bits;
    std::vector<ULONG> palette;
    const BYTE* view = nullptr;
    size_t viewBytes = 0;
    const BYTE* Bits() const { return view != nullptr ? view : bits.data(); }
    size_t Size() const { return view != nullptr ? viewBytes : bits.size(); }
};

// Device parallelogram of a blit: corners top-left, top-right, bottom-left
// of the destination in device 28.4.
struct PfBltCall {
    POINTFIX corners[3]{};
    RECTL srcRect{};  // within the source
    DWORD rop = SRCCOPY;
    bool hasSource = false;
};

// ---- The printer contexts with a driver (printer_dc.cpp) ------------------------------

// 1 when the context got a driver, 0 when the printer has none (the context
// records as before), -1 when the driver failed to start (the context must
// not be used).
int PfPrinterDcAttach(HDC dc, LPCWSTR printer, const DEVMODEW* devmode);
bool PfPrinterDcHas(HDC dc);
// The device fonts of the context's driver (DrvQueryFont and its kin);
// empty for a context without a driver or a driver without fonts.
std::vector<PfDeviceFontFace> PfPrinterDcDeviceFonts(HDC dc);
void PfPrinterDcDetach(HDC dc);
// GetDeviceCaps of a context with a driver; false when it has none.
bool PfPrinterDcCaps(HDC dc, int index, int* value);
// `kind` 1 stroke, 2 fill, 3 both.
BOOL PfPrinterDcPath(HDC dc, const PfDrawSnapshot& state, const PfFigure& figure, int kind);
// One text call: the reference point in device 28.4, the options' rectangle
// in device units, the characters (or glyph indices) and their logical
// advances.
struct PfTextCall {
    PfDrawSnapshot state;
    LOGFONTW font{};
    POINTFIX origin{0, 0};
    UINT options = 0;
    RECTL rect{};
    bool hasRect = false;
    std::vector<WCHAR> text;
    std::vector<INT> dx;
};
BOOL PfPrinterDcText(HDC dc, const PfTextCall& call);
// The font selected into a context and its logical-to-device transform.
BOOL PfGdiSelectedFont(HDC dc, LOGFONTW* font, XFORM* toDevice);
BOOL PfPrinterDcBlt(HDC dc, const PfDrawSnapshot& state, const PfBltSource* source,
                    const PfBltCall& call);
int PfPrinterDcStartDoc(HDC dc, const DOCINFOW* info);
int PfPrinterDcPage(HDC dc, bool start);
int PfPrinterDcEndDoc(HDC dc, bool abort);
HDC PfPrinterDcReset(HDC dc, const DEVMODEW* devmode);
// Answers whether the context has a driver; `result` the escape's answer.
bool PfPrinterDcEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out,
                       int* result);
