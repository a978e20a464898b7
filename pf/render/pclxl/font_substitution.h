// Device fonts standing in for TrueType fonts.  The printer's resident fonts
// are the font records (type 11) of the model's device data; for a glyph run
// of a TrueType font the substitution picks the device font that replaces
// it: by the printer's font-substitution pairs (TrueType face -> device
// font) and, when the settings allow, by scoring every device font against
// the TrueType font's character set, name, pitch, family, slant and weight.
// A run printed with a device font sends its characters as codes of the
// printer's font; characters the device font cannot show send the run as a
// downloaded font instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winddi.h"

namespace Zqpf {

struct RenderPDEV;

// Numbered device item: 2 the pair table only, 0 the pairs then scoring.
constexpr WORD kItemDeviceFontSubstitution = 292;
constexpr WORD kNoDeviceFont = 0xFFFF;

struct DeviceFontName {
    std::u16string face;
    // The printer's name of the font (16 bytes, blank-padded).
    std::string printerName;
    WORD symbolSet = 590;
    BYTE pitchAndFamily = 0;  // bit 0 variable pitch, high nibble family
    BYTE charSet = 0;
    WORD weight = 400;
    WORD italic = 0;
    UINT codePage = 1252;
    // The font data's id text read as a hexadecimal number (0 without one).
    DWORD fontId = 0;
    // Widths of the codes first..last (bit 15 set: no glyph); empty: none known.
    BYTE first = 0;
    BYTE last = 0;
    std::vector<WORD> widths;
};

struct DeviceFontInfo;
struct DeviceFontList {
    // Every font record of the device data, for text output and substitution.
    std::vector<DeviceFontName> fonts;
    // The fonts offered to the graphics engine (face index i is entry i - 1).
    std::vector<std::shared_ptr<DeviceFontInfo>> offered;
};

// The device fonts of the model's device data, read once per record.
const std::vector<DeviceFontName>& GetDeviceFontNames(RenderPDEV* pdev);
// Reads the font records of an open device-data pair.
std::vector<DeviceFontName> ReadDeviceFontNames(RenderPDEV* pdev);

// What the substitution knows of the TrueType font.
struct SubstitutionFace {
    std::u16string face;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;  // LOGFONT convention
    WORD weight = 400;
    bool italic = false;
};

// The pair table's match (kNoDeviceFont when none); -1 on an error.
int MatchByNameTable(const std::vector<DeviceFontName>& candidates, const WCHAR* pairs,
                     const SubstitutionFace& face, WORD* index);
// The pairs first, then the scores; the best candidate (first of equals).
int MatchByScoring(const std::vector<DeviceFontName>& candidates, const WCHAR* pairs,
                   const SubstitutionFace& face, WORD* index);

// For a TrueType glyph run: 0 with the device font's index (kNoDeviceFont
// for none), -1 on an error (no metrics).
int SubstituteDeviceFont(RenderPDEV* pdev, FONTOBJ* font, WORD* index);

// Whether the device font shows every character of the run (converted to
// its code page, looked up in its widths); the characters are fixed up for
// the font's character set.
bool DeviceFontCovers(const DeviceFontName& font, std::u16string* characters);
// The fix-ups alone: Shift-JIS fonts take U+00A0 as a space and U+00A5 as
// a backslash; symbol fonts move U+F000..U+F0FF up by 0x1000.
void FixDeviceFontCharacters(const DeviceFontName& font, std::u16string* characters);

}  // namespace Zqpf
