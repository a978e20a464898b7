// Device fonts: the printer's resident fonts that the engine offers to the
// graphics engine.  Each offered font record of the model's device data
// (type 11) becomes a DeviceFontInfo with the platform's IFIMETRICS, its
// kerning pairs and a width map; the font hooks answer the graphics
// engine's questions about them by face index (1 to the font count).
//
// Font data (the data block of a type-11 record; little-endian; text
// offsets count from byte 6 of the data): 10/12 aspect y/x, 14 ascender,
// 16 descender base, 18 line base, 21 underline, 22 strike-out, 23 weight,
// 25 character set, 30 pitch (low 4 bits, 0 fixed) and family, 31 average
// width, 33 maximum width, 35/36 first/last code, 37/38 default and break
// character (from the first), 45 name (then the style text), 59 the 52-byte
// metrics block, 63 the width table, 71 the kerning table, 79 the font id
// (hexadecimal text), 83 (16-bit) the extended width map.  Every read is
// checked against the data's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winddi.h"
#include "platform/winddi_font.h"

namespace Zqpf {

struct RenderPDEV;

constexpr WORD kNoGlyphWidth = 0xFFFF;

// The state of a width look-up in one font's data.
struct FontWidthMap {
    const BYTE* data = nullptr;  // the font data + 6
    DWORD position = 0;
    DWORD bound = 0;  // reads at or past it answer 0 and clear `valid`
    bool valid = false;
    std::string name;
    std::string style;
    LONG fontId = -1;
    bool fixedPitch = false;
    WORD averageWidth = 0;
    BYTE first = 0;
    BYTE last = 0;
    DWORD metricsOffset = 81;
    DWORD widthTable = 0;
    DWORD extendedMap = 0;
    DWORD rangeTable = 0, rangeCount = 0;
    DWORD blockTable = 0, blockCount = 0;
    DWORD pairTable = 0, pairCount = 0;
};

// 0 when the map is ready; -1 without data or map, or when a field of the
// data lies past its end (the map is then not valid).
int InitFontCodeMap(const BYTE* data, FontWidthMap* map, DWORD size);
// The character's width in font units, or kNoGlyphWidth.
WORD MapCharToGlyph(FontWidthMap* map, DWORD code);

// One offered font.
struct DeviceFontInfo {
    DWORD version = 0x10000;
    DWORD fontId = 0;
    BYTE fontInfo[52] = {};
    bool widthMapValid = false;
    FontWidthMap widthMap;
    WORD widths[256] = {};
    // IFIMETRICS with its names and font simulations behind it.
    std::vector<BYTE> ifi;
    // Ended by a zero pair; empty when the font has none.
    std::vector<FD_KERNINGPAIR> kerningPairs;
    // The copy of the font data that the width map reads.
    std::vector<BYTE> fontData;

    IFIMETRICS* Ifi() { return reinterpret_cast<IFIMETRICS*>(ifi.data()); }
};

// Null when the data is too short for its fields or names a part outside
// itself.
std::unique_ptr<DeviceFontInfo> BuildDeviceFontInfo(const BYTE* data, DWORD size);

// The glyph set of the model's resource (type 260) for fonts of character
// set 0x80: 16 bytes (three values, then the run count), the run headers
// (8 bytes each: low code, glyph count, 4 bytes unused), then the 32-bit
// glyph handles of all runs in order.  One EngAllocMem block (free it with
// EngFreeMem) holding the platform's FD_GLYPHSET with its runs and handles;
// null when a count or length does not fit the resource's bytes.
FD_GLYPHSET* BuildResourceGlyphSet(const BYTE* data, DWORD size);

// Builds the offered fonts and the name list of all font records; 1, or 0
// without font records or on a failure (nothing is offered then).
int LoadDeviceFontList(RenderPDEV* pdev);
ULONG DeviceFontCount(const RenderPDEV* pdev);
// The default font of DEVINFO: the record whose font id is device item 384.
int FillDefaultDeviceFont(RenderPDEV* pdev, LOGFONTW* font);

// The font hooks (the engine record's side of DrvQueryFont ...).
IFIMETRICS* QueryDeviceFont(RenderPDEV* pdev, ULONG face, ULONG_PTR* id);
PVOID QueryDeviceFontTree(RenderPDEV* pdev, ULONG face, ULONG mode, ULONG_PTR* id);
LONG QueryDeviceFontData(RenderPDEV* pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                         PVOID buffer, ULONG size);
BOOL QueryDeviceAdvanceWidths(RenderPDEV* pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs,
                              PVOID widths, ULONG count);

// The hooks with the platform's signatures, for the plug-in's hook table.
IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                      PVOID buffer, ULONG size);
BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                           ULONG count);

}  // namespace Zqpf
