// Device contexts of the graphics engine, as far as the driver has asked for
// them so far: the screen's device context and its resolution.
#pragma once

#include "platform/devmode.h"
#include "platform/logfont.h"
#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;

// Indexes of GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The screen's device context (the window is not used: every window lies on
// the one screen).  The screen is a machine setting: "ScreenDpi" (pixels per
// inch on both axes, default 96), "ScreenWidth" and "ScreenHeight" (pixels,
// default 1920 by 1080).  ReleaseDC answers 1 for it and 0 otherwise.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// The device's value for the index; 0 for an index or a device context not
// known.
int GetDeviceCaps(HDC dc, int index);

// ---- Information contexts and font enumeration ---------------------------
// An information context of a printer: CreateICW with the printer's name
// as the device (driver and port are not used); null when no printer has
// that name.  DeleteDC frees it (FALSE for anything else, the screen
// included).  SetGraphicsMode answers the previous mode (0 for an unknown
// context).
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// A device context of a printer, made the same way: CreateDCW with the
// printer's name as the device (driver, output name and DEVMODE are not
// used); null when no printer has that name.  DeleteDC frees it.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode);
BOOL DeleteDC(HDC dc);
int SetGraphicsMode(HDC dc, int mode);

// Font kinds of an enumerated face.
constexpr DWORD RASTER_FONTTYPE = 0x1;
constexpr DWORD DEVICE_FONTTYPE = 0x2;
constexpr DWORD TRUETYPE_FONTTYPE = 0x4;
// ntmFlags: a device font that is an OpenType font of the PostScript kind.
constexpr DWORD NTM_PS_OPENTYPE = 0x00020000;

constexpr int LF_FULLFACESIZE = 64;

struct ENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct NEWTEXTMETRICW {
    TEXTMETRICW tm;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

// The font record is an ENUMLOGFONTW and the metrics a NEWTEXTMETRICW.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                              LPARAM data);

// Calls `proc` once per font family (no family given: the family's first
// face) or once per face of the named family (compared without case), until
// it answers 0; answers the last value `proc` gave (1 when it was not
// called).  The screen has the machine's TrueType fonts: the machine setting
// "TrueTypeFonts", faces separated by ";", each "family|full name" (default:
// a few common families).  A printer's information context has those and the
// printer's device fonts, the setting "PrinterDeviceFonts" in the same form
// with "|opentype" after a PostScript OpenType face; a printer context with
// a driver adds the driver's device fonts.
int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM data);
// The same with the family in `font->lfFaceName` (empty: every family) and
// only the faces of `font->lfCharSet` (DEFAULT_CHARSET: every character
// set).  A printer context with a driver also lists the driver's device
// fonts (DrvQueryFont), as DEVICE_FONTTYPE with their metrics in font units.
int EnumFontFamiliesExW(HDC dc, const LOGFONTW* font, FONTENUMPROCW proc, LPARAM data, DWORD flags);
