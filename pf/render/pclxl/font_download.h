// Fonts downloaded into the printer: the TrueType outlines of a font as a
// PCL XL TrueType font (a reduced sfnt inside a GT segment), or the glyph
// bitmaps the engine rasterised as a bitmap font.  The list of downloaded
// fonts hands out the character codes the text runs use (0, 1, 2, ... in
// the order glyphs are first used) and removes the fonts again.
//
// Fonts stay in the printer from their first use to the end of the job
// while pages go straight to the printer, so a long document downloads
// each glyph once; while pages are kept in the page store for a replay
// (reverse order, booklets, copies from the store) each page carries and
// removes its own fonts, so that every replayed page is complete.
//
// The TrueType file comes from outside: every table offset and length, the
// glyph locations and the component records are checked against the file
// before anything is read, and a glyph whose data does not fit goes out as
// an empty glyph.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winddi.h"

namespace Zqpf {

struct RenderPDEV;
struct TextAttributes;

constexpr int kFontKindTrueType = 1;
constexpr int kFontKindBitmap = 2;

// The small character table's size; longer runs get a table of their own.
constexpr DWORD kSmallCharTable = 1024;
// Codes stop below 0xFFFF, the code of component glyphs.
constexpr DWORD kMaxCharCodes = 0xFFFE;
// The deepest nesting of composite glyphs followed.
constexpr int kMaxComponentDepth = 8;
// The largest font file parsed (so that no table sum overflows).
constexpr DWORD kMaxTrueTypeFileBytes = 64u << 20;

constexpr DWORD TrueTypeTag(char a, char b, char c, char d) {
    return (static_cast<DWORD>(static_cast<BYTE>(a)) << 24) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 8) | static_cast<BYTE>(d);
}

struct TrueTypeTable {
    DWORD tag = 0xFFFFFFFF;
    DWORD offset = 0;  // from the start of the file
    DWORD length = 0;
};

constexpr DWORD kMaxKnownTables = 18;

struct ParsedTrueType {
    DWORD version = 0;  // the offset table's, or "ttcf" for a collection member
    const BYTE* file = nullptr;
    DWORD fileSize = 0;
    WORD numGlyphs = 0;
    WORD numberOfHMetrics = 0;
    SHORT indexToLocFormat = 0;
    TrueTypeTable tables[kMaxKnownTables + 1];
    DWORD tableCount = 0;

    const TrueTypeTable* Find(DWORD tag) const;
};

// Parses a font file (or the member of a collection whose full name, name
// id 4 of platform 3, equals `faceName` without a leading at sign).  0, or
// -1 for a file that is not a usable TrueType font: cut short, a directory
// or table outside the file, maxp, hhea or head missing or too short, no
// member of the name.
int ParseTrueTypeBytes(const BYTE* file, DWORD size, const std::u16string& faceName,
                       ParsedTrueType* out);
int ParseTrueTypeTables(RenderPDEV* pdev, FONTOBJ* font, const std::u16string& faceName,
                        ParsedTrueType* out);

// The glyph's bytes in the file: 0 with offset and length (0 for an empty
// glyph), -1 for a glyph the loca table does not hold or whose data lies
// outside the glyf table.
int LocateGlyph(const ParsedTrueType& font, DWORD glyph, DWORD* offset, DWORD* length);
// The glyph indices a composite glyph refers to (its direct components);
// empty for a simple or broken glyph.
std::vector<WORD> GlyphComponents(const ParsedTrueType& font, DWORD glyph);

// The font header bytes (without the PCL XL operators) of a TrueType font
// with `capacity` characters; the table set without metrics when
// `withoutMetrics`.
std::vector<BYTE> BuildTrueTypeFontHeader(const ParsedTrueType& font, WORD capacity,
                                          bool withoutMetrics);
// The character data of one TrueType glyph (class 1 with metrics when
// `withoutMetrics`); an unreadable glyph is an empty one.
std::vector<BYTE> BuildTrueTypeChar(const ParsedTrueType& font, DWORD glyph, bool withoutMetrics);

int EnsureFontDownloaded(RenderPDEV* pdev, FONTOBJ* font, STROBJ* text, DWORD runLength, int kind,
                         const TextAttributes& attributes, const ParsedTrueType* parsed);
// On entry codes[i] is the glyph handle of glyph i, on return its code.
int DownloadCharacters(RenderPDEV* pdev, FONTOBJ* font, STROBJ* text, DWORD runLength,
                       GLYPHPOS* glyphs, int kind, const TextAttributes& attributes,
                       const ParsedTrueType* parsed, DWORD* codes);

// Every downloaded font removed from the printer (RemoveFont), the list
// emptied; a failed RemoveFont stops and leaves the rest listed.
void RemoveAllDownloadedFonts(RenderPDEV* pdev);
// The page end's rule: fonts are removed only while pages are stored.
void EndPageDownloadedFonts(RenderPDEV* pdev);
// The job start: the list emptied without a word to the printer.
void ForgetDownloadedFonts(RenderPDEV* pdev);

// What the list holds, for the tests and the benchmark.
struct DownloadStatistics {
    DWORD fonts = 0;
    DWORD characters = 0;
    ULONGLONG headerBytes = 0;  // font header and character bytes sent in the job
    ULONGLONG charBytes = 0;
};
DownloadStatistics GetDownloadStatistics(const RenderPDEV* pdev);

}  // namespace Zqpf
