// The fonts a decoded PCL XL stream downloads: each font header (format 0,
// TrueType with its GT segment or bitmap with its BR segment) and each
// character (TrueType class 0 or 1, bitmap class 0) taken apart and checked
// against its own lengths, and the Text operators' character codes checked
// against what was downloaded.  The bytes come from a stream under test, so
// every length is checked before it is read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pclxl/pclxl_reader.h"

namespace kelpxl {

struct DownloadedTable {
    std::string tag;
    std::uint32_t checksum = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool checksumHolds = false;
};

struct DownloadedChar {
    unsigned code = 0;
    int charClass = 0;
    // TrueType: the glyph id and the glyph's data bytes.
    unsigned glyphId = 0;
    std::size_t glyphBytes = 0;
    int contours = 0;  // the glyph's numberOfContours (0 when empty)
    // Class 1: the metrics.
    int leftSideBearing = 0;
    unsigned advance = 0;
    // Bitmap: offsets, size and the count of set bits.
    int left = 0, top = 0;
    unsigned width = 0, height = 0;
    std::size_t inkBits = 0;
};

struct DownloadedFontInfo {
    std::string name;
    int technology = 0;  // 1 TrueType, 254 bitmap
    unsigned symbolSet = 0;
    unsigned characters = 0;  // the header's number of characters
    std::size_t headerBytes = 0;
    std::size_t headerPieces = 0;
    // TrueType: the offset table's numTables and the directory entries.
    std::uint32_t sfntVersion = 0;
    unsigned numTables = 0;
    std::vector<DownloadedTable> tables;
    // Bitmap: the resolution.
    unsigned xResolution = 0, yResolution = 0;
    std::vector<DownloadedChar> chars;
    std::size_t componentChars = 0;  // characters sent with code 0xFFFF
    bool removed = false;
};

struct FontTraffic {
    // Every font download in stream order (a font removed and downloaded
    // again appears twice).
    std::vector<DownloadedFontInfo> downloads;
    std::size_t textOperators = 0;
    std::size_t textCharacters = 0;
    std::size_t charBytes = 0;    // ReadChar data
    std::size_t headerBytes = 0;  // ReadFontHeader data
};

// False with the reason (naming the operator's offset) for a header or
// character that does not parse, a character of a font that was never
// downloaded, a duplicate code, or a Text operator whose font or codes were
// not downloaded.
bool DecodeFonts(const Stream& stream, FontTraffic* out, std::string* error);

}  // namespace kelpxl
