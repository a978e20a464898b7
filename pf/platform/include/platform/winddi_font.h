// The graphics engine's fonts as a printer driver sees them: the metrics
// record of a face (IFIMETRICS), the realised font of one text call
// (FONTOBJ services), its glyphs as bitmaps or outlines, the string of
// positioned glyphs (STROBJ services), glyph sets and kerning pairs.
//
// The engine's fonts are the TrueType files (and collections) of the
// machine's Fonts folder (c/Windows/Fonts under the machine root), read
// with FreeType.  A machine whose Fonts folder is missing or empty gets the
// host's DejaVu and Liberation fonts linked into it on first use.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/logfont.h"
#include "platform/winddi.h"

using FWORD = SHORT;
using PTRDIFF = LONG;

// ---- Face metrics ----------------------------------------------------------------------

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};

// Offsets (dpwsz*) count bytes from the start of the record to a
// NUL-terminated UTF-16 text inside it.
struct IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    PTRDIFF dpwszFamilyName;
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
};

// fsSelection bits.
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
constexpr USHORT FM_SEL_OUTLINED = 0x0008;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FM_SEL_REGULAR = 0x0040;

// flInfo bits.
constexpr ULONG FM_INFO_TECH_TRUETYPE = 0x00000004;
constexpr ULONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr ULONG FM_INFO_1BPP = 0x00000100;
constexpr ULONG FM_INFO_RETURNS_OUTLINES = 0x00020000;
constexpr ULONG FM_INFO_RETURNS_BITMAPS = 0x00040000;
constexpr ULONG FM_INFO_UNICODE_COMPLIANT = 0x00080000;
constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr ULONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
constexpr ULONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
constexpr ULONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;

// Pitch and family (LOGFONT convention).
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OEM_CHARSET = 255;

constexpr LONG FW_BOLD = 700;

// ---- Realised fonts --------------------------------------------------------------------

// flFontType bits.
constexpr FLONG FO_TYPE_RASTER = 0x0001;
constexpr FLONG FO_TYPE_DEVICE = 0x0002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x0004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x0008;
constexpr FLONG FO_SIM_BOLD = 0x2000;
constexpr FLONG FO_SIM_ITALIC = 0x4000;
constexpr FLONG FO_EM_HEIGHT = 0x8000;

// Modes of FONTOBJ_cGetGlyphs.
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

struct GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;  // advance width, 28.4 device units
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;
};

// The font's notional-to-device transform (font units to device units).
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* font);
// The face's metrics; null for a font that is not the engine's.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* font);
// The bytes of the font's file (a whole collection for a member of one)
// and their count; null for a font without a file.
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size);
// One glyph (count must be 1) as its bitmap (FO_GLYPHBITS, 1 bit a pixel,
// rows of (cx + 7) / 8 bytes, the origin the offset of the top-left pixel
// from the glyph's origin) or its outline (FO_PATHOBJ, device 28.4 relative
// to the glyph's origin).  *glyph points to a GLYPHDATA that stays valid
// until the font's next call.  Answers 1, or 0 (ERROR_INVALID_PARAMETER)
// for a bad font, mode, count or glyph handle.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* handles, PVOID* glyph);

// ---- Strings of glyphs -----------------------------------------------------------------

// flAccel bits.
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
constexpr FLONG SO_DXDY = 0x00000400;

// Enumeration of the glyph positions: batches until FALSE (the last batch
// is also answered, with FALSE).
void STROBJ_vEnumStart(STROBJ* text);
BOOL STROBJ_bEnum(STROBJ* text, ULONG* count, GLYPHPOS** positions);
// The engine forgets a string's enumeration state (after its call).
void PfForgetStrObj(STROBJ* text);

// ---- Glyph sets ------------------------------------------------------------------------

struct WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg;
};

struct FD_GLYPHSET {
    ULONG cjThis;
    FLONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
};

constexpr FLONG GS_UNICODE_HANDLES = 0x00000001;
constexpr FLONG GS_8BIT_HANDLES = 0x00000002;
constexpr FLONG GS_16BIT_HANDLES = 0x00000004;

// The glyph set of `count` single-byte codes from `first` in code page
// `codePage` (0: the machine's ANSI code page): the Unicode characters they
// convert to, in runs, each glyph handle the byte code.  One allocation;
// free it with EngFreeMem.  Null for a count of 0 or above 256, or a code
// page the machine cannot convert.
FD_GLYPHSET* EngComputeGlyphSet(INT codePage, INT first, INT count);

// ---- Device fonts ----------------------------------------------------------------------

// The variants of a face the driver can make: FONTSIM (offsets from its own
// start, 0 for none) and one FONTDIFF per variant.
struct FONTDIFF {
    BYTE jReserved1;
    BYTE jReserved2;
    BYTE jReserved3;
    BYTE bWeight;
    USHORT usWinWeight;
    USHORT fsSelection;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    POINTL ptlCaret;
};
static_assert(sizeof(FONTDIFF) == 20);

struct FONTSIM {
    PTRDIFF dpBold;
    PTRDIFF dpItalic;
    PTRDIFF dpBoldItalic;
};

struct POINTE {
    FLOATL x;
    FLOATL y;
};

struct FD_XFORM {
    FLOATL eXX;
    FLOATL eXY;
    FLOATL eYX;
    FLOATL eYY;
};

// What DrvQueryFontData answers for QFD_MAXEXTENTS.
struct FD_DEVICEMETRICS {
    FLONG flRealizedType;
    POINTE pteBase;
    POINTE pteSide;
    LONG lD;
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeOut;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124);

// Modes of DrvQueryFontTree.
constexpr ULONG QFT_LIGATURES = 1;
constexpr ULONG QFT_KERNPAIRS = 2;
constexpr ULONG QFT_GLYPHSET = 3;
// Modes of DrvQueryFontData.
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
// Modes of DrvQueryAdvanceWidths.
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;

// The driver's font hooks, as the engine calls them.
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode,
                                       ULONG_PTR* id);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph,
                                      GLYPHDATA* data, PVOID buffer, ULONG size);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs,
                                           PVOID widths, ULONG count);

// ---- Kerning ---------------------------------------------------------------------------

struct FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
};

struct KERNINGPAIR {
    WORD wFirst;
    WORD wSecond;
    int iKernAmount;
};

// The kerning pairs of the font selected into a printer context, in
// logical units; with a null buffer the number of pairs.  0 for a context
// without an engine font or a font without pairs.
DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs);

// Unicode to the machine's ANSI code page: at most maxBytes bytes, no
// terminator; *bytesOut the bytes written.
void EngUnicodeToMultiByteN(LPSTR out, ULONG maxBytes, ULONG* bytesOut, PWSTR in, ULONG inBytes);

struct PfRealisedFont;
// The kerning pairs of the font's classic kerning table, in font units.
std::vector<FD_KERNINGPAIR> PfKerningPairs(PfRealisedFont* font);
// Device units per font unit along the baseline.
double PfFontWidthScale(PfRealisedFont* font);

// ---- The engine's own view (the printer context and the tests) --------------------------

// A face the engine knows: its file (host path), member index, names and style.
struct PfFontFace {
    std::string file;
    int index = 0;
    std::u16string family;
    std::u16string fullName;
    std::u16string style;
    bool bold = false;
    bool italic = false;
    bool fixedPitch = false;
    int weight = FW_NORMAL;
};

// The faces of the machine's Fonts folder (linking the host's fonts first
// into a missing or empty folder); a file FreeType refuses is left out.
std::vector<PfFontFace> PfListFontFaces();

// A realised font of a LOGFONT for a device whose logical units map to
// device units by `toDevice` (its linear part; the height is in logical
// units).  Answers null when the machine has no font at all.  The record
// lives until PfReleaseFont.
struct PfRealisedFont;
PfRealisedFont* PfRealiseFont(const LOGFONTW& logFont, const XFORM& toDevice);
void PfReleaseFont(PfRealisedFont* font);
FONTOBJ* PfFontObject(PfRealisedFont* font);
const PfFontFace* PfFontFaceOf(PfRealisedFont* font);

// The layout of one text call: glyph handles and device positions (the
// baseline origin of each glyph), the text's background box and flAccel.
struct PfTextLayout {
    std::vector<HGLYPH> glyphs;
    std::vector<POINTL> positions;
    RECTL background{};
    FLONG flAccel = 0;
    ULONG charInc = 0;
    // Underline and strike-out boxes (empty when the font asks for none).
    std::vector<RECTL> extra;
};

// Lays out `count` characters (glyph indices with ETO_GLYPH_INDEX) from
// the reference point (x, y) already in device units; `dx` holds the
// advance of each character in device units (null: the font's advances).
// The reference point is the top of the character cell at its left.
bool PfLayoutText(PfRealisedFont* font, POINTL origin, const WCHAR* text, UINT count,
                  const LONG* dx, UINT options, PfTextLayout* layout);

// The font's advance of a character in device units (the text documents'
// line breaking); 0 for a character without a glyph.
double PfCharAdvance(PfRealisedFont* font, WCHAR c);
// The font's ascent and descent in device units.
void PfFontExtents(PfRealisedFont* font, double* ascent, double* descent);

// ---- The engine's questions to a driver about its device fonts ---------------------------

// The driver's font hooks (any may be null: the question is then not asked).
struct PfDeviceFontHooks {
    PFN_DrvQueryFont queryFont = nullptr;
    PFN_DrvQueryFontTree queryFontTree = nullptr;
    PFN_DrvQueryFontData queryFontData = nullptr;
    PFN_DrvQueryAdvanceWidths queryAdvanceWidths = nullptr;
};

// One device font as the engine keeps it: a checked copy of the driver's
// IFIMETRICS (cjThis bytes) with its names, and the kerning pairs.
struct PfDeviceFontFace {
    ULONG face = 0;
    std::u16string faceName;
    std::u16string familyName;
    std::vector<BYTE> ifi;
    std::vector<FD_KERNINGPAIR> kerningPairs;
    // The face's glyph set (QFT_GLYPHSET) as sorted (character, handle)
    // pairs; empty when the driver gave none or a damaged one.
    std::vector<std::pair<WCHAR, HGLYPH>> glyphs;

    const IFIMETRICS* Ifi() const { return reinterpret_cast<const IFIMETRICS*>(ifi.data()); }
};

// The (character, handle) pairs of a driver's glyph set: runs beyond
// 0xFFFF, a set of more than 65,536 glyphs or a run without handles make
// the whole set unusable (empty answer).
std::vector<std::pair<WCHAR, HGLYPH>> PfGlyphSetPairs(const FD_GLYPHSET* set);

// Asks the driver for faces 1 to `count` (DEVINFO cFonts, at most 1,000).
// A face whose IFIMETRICS is missing, shorter than the structure or names a
// text outside its cjThis bytes is left out.  Kerning pairs are read up to
// their zero pair, never more than cKerningPairs.
std::vector<PfDeviceFontFace> PfQueryDeviceFonts(const PfDeviceFontHooks& hooks, DHPDEV pdev,
                                                 ULONG count);

// A font object for device face `face`, whose transform takes the face's
// font units (`unitsPerEm` an em) to an em of `emDevice` device units along
// the escapement (tenths of a degree).  Only its face, type and transform
// are the engine's to give; release it with PfReleaseDeviceFont.
FONTOBJ* PfRealiseDeviceFont(ULONG face, ULONG unitsPerEm, double emDevice, LONG escapement);
void PfReleaseDeviceFont(FONTOBJ* font);

// A font object of an enumerated device face for a LOGFONT on a device
// whose logical units map to device units by `toDevice`: the height as
// PfRealiseFont reads it, the face's IFIMETRICS behind FONTOBJ_pifi, and
// the bold and italic simulations the LOGFONT asks of a face that has
// neither.  Release it with PfReleaseDeviceFont.
FONTOBJ* PfRealiseDeviceFontOf(const PfDeviceFontFace& face, const LOGFONTW& logFont,
                               const XFORM& toDevice);

// The layout of a text call in a device font: glyph handles through the
// face's glyph set (a character it lacks gets the handle of the face's
// default character), advances from DrvQueryAdvanceWidths unless `dx`
// gives them; otherwise as PfLayoutText.  False when the driver answers no
// advances.
bool PfLayoutDeviceText(const PfDeviceFontFace& face, const PfDeviceFontHooks& hooks, DHPDEV pdev,
                        FONTOBJ* font, POINTL origin, const WCHAR* text, UINT count, const LONG* dx,
                        UINT options, bool underline, bool strikeOut, PfTextLayout* layout);

// The advances of the glyphs (12.4 device units) through
// DrvQueryAdvanceWidths; false when the driver has no such hook or refuses.
bool PfQueryDeviceAdvances(const PfDeviceFontHooks& hooks, DHPDEV pdev, FONTOBJ* font,
                           const HGLYPH* glyphs, ULONG count, std::vector<USHORT>* widths);
