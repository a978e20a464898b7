// The graphics engine as a printer driver sees it: its records (surfaces,
// clips, paths, transforms, line attributes, brushes, colour translations,
// blend functions), the signatures of the driver functions it calls through
// the hook table, and the services it offers back (Eng*, CLIPOBJ_*,
// PATHOBJ_*, BRUSHOBJ_*, XLATEOBJ_*, XFORMOBJ_*).
//
// The engine of this layer is headless and deterministic: engine bitmaps
// live in memory, device surfaces are records with no bits of their own, and
// the fallbacks (EngBitBlt and its kin) draw on engine bitmaps or break the
// call into simpler ones that go back to the driver's hooks.
//
// Every service checks its arguments: a null record, a negative or absurd
// count or size answers FALSE (or null, or DDI_ERROR) with the thread's last
// error ERROR_INVALID_PARAMETER, never a crash.
//
// At the end: the printer-driver interface of the device context (how a
// printer's device context finds its driver's hook table).
#pragma once

#include <functional>

#include "platform/devmode.h"
#include "platform/gdi_draw.h"
#include "platform/printoem.h"
#include "platform/types.h"

// ---- Scalars -------------------------------------------------------------------

using FLONG = ULONG;
using FIX = LONG;  // 28.4 fixed point: 16 is one device unit
using FLOATL = float;
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using COLOR16 = USHORT;
using DHSURF = void*;
using PPFN = PFN*;

constexpr FIX FIX_ONE = 16;
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// Engine versions handed to DrvEnableDriver.
constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;
constexpr ULONG DDI_DRIVER_VERSION_NT5_01 = 0x00030100;
constexpr ULONG ENGINE_VERSION_THIS = DDI_DRIVER_VERSION_NT5_01;

struct POINTFIX {
    FIX x;
    FIX y;
};
using PPOINTFIX = POINTFIX*;

struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};

struct POINTQF {
    LONGLONG x;
    LONGLONG y;
};

union FLOAT_LONG {
    FLOATL e;
    LONG l;
};

using PRECTL = RECTL*;
using PPOINTL = POINTL*;

// ---- The remaining function indexes of the hook table ----------------------------
// (INDEX_DrvRealizeBrush and the drawing, page and font indexes are declared
// with the plug-in's records in printoem.h.)

constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvFree = 42;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvQuerySpoolType = 62;
constexpr ULONG INDEX_LAST = 89;

// Hook bits not declared with the plug-in's records.
constexpr FLONG HOOK_PAINT = 0x00000200;
constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
constexpr FLONG HOOK_FLAGS = 0x0003B7EF;

// ---- Surfaces --------------------------------------------------------------------

// Bitmap formats (BMF_24BPP with the plug-in's records).
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr ULONG BMF_JPEG = 9;
constexpr ULONG BMF_PNG = 10;

// Bits per pixel of an uncompressed bitmap format; 0 for the run-length and
// encoded formats, which have no fixed depth.  The engine and the drivers over
// it size their rows with this one count.
constexpr ULONG PfBitsPerPixel(ULONG format) {
    switch (format) {
        case BMF_1BPP:
            return 1;
        case BMF_4BPP:
            return 4;
        case BMF_8BPP:
            return 8;
        case BMF_16BPP:
            return 16;
        case BMF_24BPP:
            return 24;
        case BMF_32BPP:
            return 32;
        default:
            return 0;
    }
}

// Bitmap flags (fjBitmap and EngCreateBitmap's fl).
constexpr FLONG BMF_TOPDOWN = 0x0001;
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;
constexpr FLONG BMF_KMSECTION = 0x0010;
constexpr FLONG BMF_NOTSYSMEM = 0x0020;

// Surface types.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

struct SURFOBJ {
    DHSURF dhsurf;  // the driver's own handle of a device surface
    HSURF hsurf;
    DHPDEV dhpdev;  // the driver's PDEV once the surface is associated
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;   // the bitmap's memory (null for a device surface)
    PVOID pvScan0;  // the first (top) scan line
    LONG lDelta;    // bytes from one scan line to the next (negative bottom-up)
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};
using PSURFOBJ = SURFOBJ*;
static_assert(sizeof(SURFOBJ) == 80);

// ---- Clips -----------------------------------------------------------------------

constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
constexpr BYTE TC_RECTANGLES = 0;
constexpr BYTE TC_PATHOBJ = 2;
constexpr BYTE OC_BANK_CLIP = 1;

// Enumeration kinds and directions of CLIPOBJ_cEnumStart.
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;    // bounds of the visible area, device units, right and bottom exclusive
    BYTE iDComplexity;  // DC_TRIVIAL, DC_RECT or DC_COMPLEX
    BYTE iFComplexity;  // FC_RECT, FC_RECT4 or FC_COMPLEX
    BYTE iMode;         // TC_RECTANGLES
    BYTE fjOptions;
};
using PCLIPOBJ = CLIPOBJ*;
static_assert(sizeof(CLIPOBJ) == 24);

// One batch of CLIPOBJ_bEnum: `c` rectangles follow (as many as fit the
// caller's buffer).
struct ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
};

// ---- Paths -----------------------------------------------------------------------

// PATHOBJ flags.
constexpr FLONG PO_BEZIERS = 0x00000001;
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;

// PATHDATA flags.
constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
constexpr FLONG PD_ENDSUBPATH = 0x00000002;
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
constexpr FLONG PD_BEZIERS = 0x00000010;
constexpr FLONG PD_ALL = 0x0000001F;

struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;  // lines and curves of the path
};
using PPATHOBJ = PATHOBJ*;

// One record of PATHOBJ_bEnum: part or all of one subpath.
struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};
using PPATHDATA = PATHDATA*;

// ---- Transforms --------------------------------------------------------------------

// Kinds answered by XFORMOBJ_iGetXform.
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;

// Modes of XFORMOBJ_bApplyXform.
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;

// The world-to-device transform of the drawing call (row vectors: x' = x
// eM11 + y eM21 + eDx).
struct XFORMOBJ {
    ULONG ulReserved;
};
using PXFORMOBJ = XFORMOBJ*;

struct XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
};

// ---- Line attributes ---------------------------------------------------------------

constexpr FLONG LA_GEOMETRIC = 0x00000001;
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;

constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

// A cosmetic pen has integer width (elWidth.l) and style (pstyle[i].l, style
// state elStyleState.l); a geometric pen (LA_GEOMETRIC) has float width,
// style and state in world units.
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};
using PLINEATTRS = LINEATTRS*;
static_assert(sizeof(LINEATTRS) == 40);

// ---- Brushes -----------------------------------------------------------------------

// Hatch styles (the first six pattern surfaces of DrvEnablePDEV).
constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
constexpr ULONG HS_DDI_MAX = 6;

// flColorType.
constexpr FLONG BR_DEVICE_ICM = 0x01;
constexpr FLONG BR_HOST_ICM = 0x02;
constexpr FLONG BR_CMYKCOLOR = 0x04;

// iSolidColor is the device colour of a solid brush, or 0xFFFFFFFF for a
// brush the driver must realise (hatch or pattern).
struct BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
};
using PBRUSHOBJ = BRUSHOBJ*;

// ---- Colour translation -------------------------------------------------------------

constexpr FLONG XO_TRIVIAL = 0x00000001;
constexpr FLONG XO_TABLE = 0x00000002;
constexpr FLONG XO_TO_MONO = 0x00000004;
constexpr FLONG XO_FROM_CMYK = 0x00000008;
constexpr FLONG XO_DEVICE_ICM = 0x00000010;
constexpr FLONG XO_HOST_ICM = 0x00000020;

// Palettes of XLATEOBJ_cGetPalette.
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;
constexpr ULONG XO_DESTDCPALETTE = 3;
constexpr ULONG XO_SRCBITFIELDS = 4;
constexpr ULONG XO_DESTBITFIELDS = 5;

// Palette types of iSrcType and iDstType (PAL_* with the plug-in's records).

struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;   // entries of pulXlate (XO_TABLE)
    ULONG* pulXlate;  // source index -> destination colour
};
using PXLATEOBJ = XLATEOBJ*;

// ---- Blending and gradients ----------------------------------------------------------

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

struct BLENDOBJ {
    BLENDFUNCTION BlendFunction;
};
using PBLENDOBJ = BLENDOBJ*;

struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;  // 0..0xFF00
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};

struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};

constexpr ULONG GRADIENT_FILL_RECT_H = 0x00000000;
constexpr ULONG GRADIENT_FILL_RECT_V = 0x00000001;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 0x00000002;

struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};

// Stretch modes of DrvStretchBlt.
constexpr ULONG BLACKONWHITE = 1;
constexpr ULONG WHITEONBLACK = 2;
constexpr ULONG COLORONCOLOR = 3;
constexpr ULONG HALFTONE = 4;

// Fill modes of DrvFillPath.
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;

// DrvEndDoc flags.
constexpr FLONG ED_ABORTDOC = 1;

// ---- Text records (their services come with text output) ------------------------------

struct GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
};

union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
};

struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
};
using PSTROBJ = STROBJ*;

struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
};
using PFONTOBJ = FONTOBJ*;

struct IFIMETRICS;
struct FD_GLYPHSET;
struct GLYPHDATA;

// ---- The driver functions the engine calls (hook table signatures) ----------------------

using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                     HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                     ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvDisableDriver = void (*)();

using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);

using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                     SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                   MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                 POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                          BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                          FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                               LONG y2, RECTL* prclBounds, MIX mix);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                               BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                   CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                      CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                      POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                      POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                               POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                       ULONG iTransColor, ULONG ulReserved);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                     RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace,
                                         ULONG_PTR* pid);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                       ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                                      GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                           PVOID pvWidths, ULONG cGlyphs);

// The driver's function of `index` in its table; null when it has none.
PFN PfFindDrvFn(const DRVENABLEDATA& table, ULONG index);

// ---- Surfaces ------------------------------------------------------------------------

// A device surface of `size` (each side 1 to PF_ENG_MAX_SIDE) with the driver's handle `dhsurf`;
// `formatCompat` is the bitmap format the engine takes the device for (BMF_1BPP to BMF_32BPP). Null
// (and ERROR_INVALID_PARAMETER) for a bad size or format.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat);

// An engine bitmap of `size` in `format` (BMF_1BPP to BMF_32BPP).  `width`
// is the scan line's length in bytes (0: the engine's own, padded to 4
// bytes); `bits` the caller's memory (kept by the caller; the engine's own,
// zero-filled unless BMF_NOZEROINIT, when null).  BMF_TOPDOWN makes the
// first scan line the top one.  Null for a bad size, format or width.
HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits);

// Ties a surface to the device `hdev` (its PDEV becomes the surface's
// dhpdev) and records the drawing calls the driver hooks (HOOK_* bits).
BOOL EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks);
// The hook bits of an associated surface; 0 otherwise.
FLONG PfEngSurfaceHooks(HSURF surface);

// The surface's record, valid until EngUnlockSurface; null for a handle that
// is not a live surface.  Locks nest.
SURFOBJ* EngLockSurface(HSURF surface);
void EngUnlockSurface(SURFOBJ* surface);
// Frees the surface (and the engine's bits of a bitmap).  FALSE for a handle
// that is not a live surface.
BOOL EngDeleteSurface(HSURF surface);
// Fills `rect` (clipped to the surface) with the colour index or value
// `colour`.  On a device surface nothing is drawn and the answer is TRUE.
BOOL EngEraseSurface(SURFOBJ* surface, RECTL* rect, ULONG colour);
// Live engine surfaces of the process, for tests that look for leaks.
size_t PfEngSurfaceCount();

// The largest side and the largest byte size of an engine bitmap.
constexpr LONG PF_ENG_MAX_SIDE = 65536;
constexpr ULONGLONG PF_ENG_MAX_BITS = 512ull * 1024 * 1024;

// ---- Clips ------------------------------------------------------------------------------

// An engine clip: trivial (DC_TRIVIAL) until the engine sets it.
CLIPOBJ* EngCreateClip();
void EngDeleteClip(CLIPOBJ* clip);

// Sets up the enumeration of the clip's rectangles (CT_RECTANGLES only);
// answers their count, or 0xFFFFFFFF when it exceeds `limit` (0: no limit).
// A trivial clip has one rectangle, its bounds.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction, ULONG limit);
// Fills `bytes` bytes at `out` (an ENUMRECTS) with the next rectangles;
// TRUE while more remain.
BOOL CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG bytes, ULONG* out);
// The clip's area as a path of closed rectangles (the whole bounds for a
// rectangle clip); free it with EngDeletePath.  Null for a trivial clip.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* clip);

// ---- Paths -------------------------------------------------------------------------------

PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* path);
// Starts or restarts the enumeration.
void PATHOBJ_vEnumStart(PATHOBJ* path);
// Next record: one subpath (PD_BEGINSUBPATH | PD_ENDSUBPATH, with
// PD_CLOSEFIGURE for a closed figure) or, for a subpath that mixes lines and
// curves, one run of either kind.  TRUE while more records follow; FALSE
// with the last (or with count 0 for an empty path).
BOOL PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data);
// The bounds of all points, 28.4.
void PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds);
// Building a path: a move begins a subpath; lines and curves (three points
// each) append to it; a close closes it.
BOOL PATHOBJ_bMoveTo(PATHOBJ* path, POINTFIX point);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* path, POINTFIX* points, ULONG count);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* path, POINTFIX* points, ULONG count);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* path);
// Replaces every curve by lines (PO_BEZIERS is cleared).
BOOL PfPathFlatten(PATHOBJ* path);
// The largest number of points a path may hold.
constexpr ULONG PF_ENG_MAX_PATH_POINTS = 4u * 1024 * 1024;

// ---- Transforms ---------------------------------------------------------------------------

// The transform's kind (GX_*) and, when `out` is given, its coefficients.
ULONG XFORMOBJ_iGetXform(XFORMOBJ* transform, XFORML* out);
// Applies the transform (or its inverse) to `count` points: XF_LTOL maps
// POINTL to POINTL, XF_LTOFX POINTL to POINTFIX, XF_INV_FXTOL POINTFIX to
// POINTL.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* transform, ULONG mode, ULONG count, PVOID in, PVOID out);

// ---- Brushes ---------------------------------------------------------------------------------

// Memory for the driver's realised brush, owned by the brush; null for 0
// or more than PF_ENG_MAX_BITS bytes.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG bytes);
// The realised brush, realising it through the driver's DrvRealizeBrush
// the first time; null when the driver cannot.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);
// The brush's colour as the application gave it (RGB), 0xFFFFFFFF for a
// pattern brush.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush);

// ---- Colour translation ----------------------------------------------------------------------

// The destination colour of source colour index or value `colour`.
ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG colour);
// The translation vector (XO_TABLE), null otherwise.
ULONG* XLATEOBJ_piVector(XLATEOBJ* translation);
// Copies up to `count` entries of the source or destination palette; answers
// the number copied (with a null `out`: the palette's size).
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* translation, ULONG which, ULONG count, ULONG* out);

// ---- Drawing fallbacks --------------------------------------------------------------------------
//
// On engine bitmaps these really draw (ROP4 over source, pattern and mask,
// stretching, alpha).  A call whose target is a device surface is broken
// into simpler ones that go back to the driver's hooks, as far as it hooks
// them; what it cannot draw answers FALSE.

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ROP4 rop4);
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc);
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
               POINTL* pptl, ULONG iMode);
BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                   RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                     POINTL* pptlDitherOrg, ULONG ulMode);
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix);
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);

// ---- Other services
// --------------------------------------------------------------------------------

// Sends bytes to the printer of the device context (the `hDriver` of
// DrvEnablePDEV): the spooler's WritePrinter, or the device context's
// output sink when one is set (PfSetPrinterDcOutput).
BOOL EngWritePrinter(HANDLE printer, LPVOID buffer, DWORD size, DWORD* written);
// TRUE once the application aborted the document of the surface's device
// context (AbortDoc); FALSE otherwise.
BOOL EngCheckAbort(SURFOBJ* pso);
// Engine memory (zeroed with FL_ZERO_MEMORY); EngFreeMem frees it.
constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG tag);
void EngFreeMem(PVOID memory);
// The bytes of resource `name` of integer type `type` in a loaded module
// (read-only, valid while the module stays loaded) and their count; null
// (with *size 0) when the module has none.
PVOID EngFindResource(HANDLE module, int name, int type, ULONG* size);

// ---- The printer driver of a device context
// --------------------------------------------------------
//
// A printer's device context (CreateDCW with a printer's name) reaches the
// printer's graphics driver through a provider the rendering core driver
// registers.  For each new device context the engine asks the provider for
// the printer's driver: the provider answers its DrvEnableDriver (and may
// keep state of its own in `context`).  The engine then talks to the driver
// only through the table DrvEnableDriver fills, as the platform does:
//   CreateDCW:   DrvEnableDriver (once per device context), the printer is
//                opened (its handle is DrvEnablePDEV's hDriver), DrvEnablePDEV
//                (DEVMODE, printer name, HS_DDI_MAX hatch surfaces, GDIINFO,
//                DEVINFO, the engine's HDEV), DrvCompletePDEV,
//                DrvEnableSurface (the driver makes its surface with
//                EngCreateDeviceSurface and EngAssociateSurface).
//   StartDocW:   StartDocPrinterW on the printer, DrvStartDoc with the job id.
//   StartPage:   StartPagePrinter, DrvStartPage.
//   drawing:     the hooked Drv* call with device coordinates, 28.4 paths,
//                the device context's clip, realised brushes; unhooked calls
//                go to the Eng* fallbacks above.
//   EndPage:     DrvSendPage, EndPagePrinter.
//   EndDoc:      (an open page is sent first) DrvEndDoc(0), EndDocPrinter;
//                when the driver fails or one of the document's writes
//                failed, AbortPrinter instead and SP_ERROR with the error:
//                no half-written job stays in the spooler.
//   AbortDoc:    DrvEndDoc(ED_ABORTDOC), AbortPrinter.  A failed DrvStartDoc
//                gets DrvEndDoc(ED_ABORTDOC) and the job is aborted.
//   ResetDCW:    a new PDEV for the new DEVMODE (DrvEnablePDEV,
//                DrvCompletePDEV), DrvResetPDEV(old, new), the old surface
//                and PDEV disabled, DrvEnableSurface for the new one.
//   DeleteDC:    DrvDisableSurface, DrvDisablePDEV, DrvDisableDriver, the
//                printer closed, then `release(context)`.
// Without a provider (or when it answers FALSE for the printer) a printer's
// device context is what it was before drivers existed: it records what is
// drawn on it (PfGetDrawnItems).
struct PfPrinterDriver {
    PFN_DrvEnableDriver enableDriver = nullptr;
    void* context = nullptr;                   // the provider's own
    void (*release)(void* context) = nullptr;  // after DrvDisableDriver; may be null
};

// Answers the driver of `printerName` into `driver`; FALSE when the printer
// has no driver of the provider's kind.
using PfPrinterDriverProvider = std::function<BOOL(LPCWSTR printerName, PfPrinterDriver* driver)>;
// Registers (an empty function removes) the provider for device contexts
// made from now on.
void PfSetPrinterDriverProvider(PfPrinterDriverProvider provider);

// What the engine holds for a printer device context with a driver (for the
// core driver's tests and tools): its table, PDEV, surface and device.
struct PfPrinterDcState {
    DRVENABLEDATA table{};
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    HDEV hdev = nullptr;
    HANDLE printer = nullptr;  // the spooler handle given as hDriver
    DWORD jobId = 0;           // the job of the open document, 0 without
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
};
// FALSE for a context that is not a printer's with a driver.
BOOL PfGetPrinterDcState(HDC dc, PfPrinterDcState* state);

// An output sink for the bytes the driver writes (EngWritePrinter, or
// WritePrinter on the printer handle it was given) instead of the spooler
// job: `sink` takes each buffer and answers FALSE to fail the
// write.  Documents started while a sink is set make no spooler job
// (DrvStartDoc gets job id 1).  An empty sink restores the spooler.  FALSE
// for an unknown context.
using PfPrinterOutputSink = std::function<BOOL(const BYTE* bytes, DWORD size)>;
BOOL PfSetPrinterDcOutput(HDC dc, PfPrinterOutputSink sink);
