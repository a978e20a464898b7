/*
 * Turns the model's font records into the fonts that the printer driver hooks answer for.
 * LoadDeviceFontList runs first: it reads the font names, then the font records one by one, and
 * keeps in the device's list a DeviceFontInfo for each font it offers. BuildDeviceFontInfo makes
 * that object from the raw font data: the metrics block with its names and simulations, the
 * widths, the kerning pairs and a FontWidthMap for later lookups. The query hooks find a font by
 * its face index, counted from 1 over the offered fonts, and scale its font units with the
 * transform of the font object. The glyph sets are the exception to per-font data: they are shared
 * by the whole process under one lock. The Drv functions at the end only change the driver's
 * handle into the engine's record and pass the call on.
 */
#include "render/frontend/devicedata/device_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "framework/base/byte_order.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/nls.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/devicedata/device_records.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/render_trace.h"
#include "render/frontend/settings_doors.h"
#include "render/pclxl/font_substitution.h"

namespace Zqpf {

namespace {

constexpr WORD kFontRecordType = 11;
// Upper bound for the record loop in LoadDeviceFontList, which otherwise ends at the first
// position that does not load.
constexpr DWORD kMaxFontRecords = 1024;
constexpr DWORD kFontDataHeader = 87;  // the fixed fields, up to the map offset
constexpr DWORD kTextBase = 6;         // text offsets count from here
constexpr FWORD kUnitsPerEm = 1000;

// Reads of the map's data, each checked against its bound.
DWORD MapRead16(FontWidthMap* map, uint64_t at) {
    // The offset is 64 bits wide, so the addition cannot wrap for offsets built from 32-bit file
    // values. A failed read gives 0 and clears the map's valid flag, which lets callers do several
    // reads in a row and test once at the end.
    if (map->data == nullptr || at + 2 > map->bound) {
        map->valid = false;
        return 0;
    }
    return ReadLe16(map->data + at);
}
DWORD MapRead32(FontWidthMap* map, uint64_t at) {
    if (map->data == nullptr || at + 4 > map->bound) {
        map->valid = false;
        return 0;
    }
    return ReadLe32(map->data + at);
}
BYTE MapRead8(FontWidthMap* map, uint64_t at) {
    if (map->data == nullptr || at + 1 > map->bound) {
        map->valid = false;
        return 0;
    }
    return map->data[at];
}
// A zero-terminated narrow text from `at`; cut at the bound.
std::string MapText(FontWidthMap* map, uint64_t at, size_t* length = nullptr) {
    std::string text;
    if (map->data == nullptr || at >= map->bound) {
        map->valid = false;
        if (length != nullptr) *length = 0;
        return text;
    }
    const uint64_t end = map->bound;
    uint64_t p = at;
    while (p < end && map->data[p] != 0) text.push_back(static_cast<char>(map->data[p++]));
    // The characters up to the bound are still returned; callers that need a complete text test
    // the valid flag, the others take the cut one.
    if (p >= end) map->valid = false;  // no terminator inside the data
    if (length != nullptr) *length = text.size();
    return text;
}

// Reads one to eight hexadecimal digits without prefix or spaces, for example "1A" gives 26.
// Anything else gives -1. Eight digits with the top bit set also come out negative, so a caller
// that tests for a value below 0 treats them as no number.
LONG HexNumber(const std::string& text) {
    if (text.empty() || text.size() > 8) return -1;
    LONG value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = static_cast<LONG>((static_cast<DWORD>(value) << 4) | static_cast<DWORD>(digit));
    }
    return value;
}

// These are the character sets that CodePageOfCharSet maps to the double-byte code pages 932, 949,
// 936 and 950; the two lists have to stay in step.
bool IsDbcsCharSet(BYTE charSet) {
    return charSet == 0x80 || charSet == 0x81 || charSet == 0x86 || charSet == 0x88;
}

UINT CodePageOfCharSet(BYTE charSet) {
    switch (charSet) {
        case 0x80:
            return 932;
        case 0x81:
            return 949;
        case 0x86:
            return 936;
        case 0x88:
            return 950;
        case 0xA1:
            return 1253;
        case 0xA2:
            return 1254;
        case 0xCC:
            return 1251;
        case 0xEE:
            return 1250;
        default:
            return 1252;  // 0, 1, 2 and 255 among them
    }
}

// Converts a single byte. When the code page does not turn it into exactly one character, the
// byte's own value is used, so there is a result for each of the 256 bytes.
WCHAR ToWide(UINT codePage, BYTE byte) {
    const char in = static_cast<char>(byte);
    WCHAR out = 0;
    if (MultiByteToWideChar(codePage, 0, &in, 1, &out, 1) != 1) return byte;
    return out;
}

// Works byte by byte, so the result has as many characters as the text has bytes, whatever the
// code page.
std::u16string Widen(const std::string& text, UINT codePage) {
    std::u16string out;
    for (char c : text) out.push_back(ToWide(codePage, static_cast<BYTE>(c)));
    return out;
}

// The font data's fields (absolute offsets).
struct FontFields {
    const BYTE* d;
    DWORD size;
    WORD U16(DWORD at) const { return static_cast<WORD>(ReadLe16(d + at)); }
    SHORT S16(DWORD at) const { return static_cast<SHORT>(ReadLe16(d + at)); }
    DWORD U32(DWORD at) const { return ReadLe32(d + at); }
};

// Adds at most `limit` characters and a terminator, which comes from the zero fill of the resize
// and is not counted in the limit. The block may move in memory, so callers keep offsets into it
// and no pointers.
void AppendText(std::vector<BYTE>& block, const std::u16string& text, size_t limit) {
    const std::u16string t = text.substr(0, limit);
    const size_t at = block.size();
    block.resize(at + (t.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(block.data() + at, t.data(), t.size() * sizeof(char16_t));
}

void AlignTo4(std::vector<BYTE>& block) { block.resize((block.size() + 3) & ~size_t{3}, 0); }

// The transform of the font object as a 2 x 2 matrix; false without one.
bool FontMatrix(FONTOBJ* font, XFORML* m) {
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
    if (xo == nullptr) return false;
    XFORMOBJ_iGetXform(xo, m);
    // Infinite or undefined factors are refused here because the results are later rounded to
    // integers, which has no defined result for such values.
    return std::isfinite(m->eM11) && std::isfinite(m->eM12) && std::isfinite(m->eM21) &&
           std::isfinite(m->eM22);
}
// Applies the 2 x 2 part only, with the point as a row vector; there is no translation, so it
// suits distances and directions, not positions.
void Apply(const XFORML& m, double x, double y, double* ox, double* oy) {
    *ox = x * m.eM11 + y * m.eM21;
    *oy = x * m.eM12 + y * m.eM22;
}
double Length(const XFORML& m, double x, double y) {
    double ox = 0, oy = 0;
    Apply(m, x, y, &ox, &oy);
    return std::hypot(ox, oy);
}
// Rounds a 28.4 fixed-point value to whole pixels, still in 28.4. For example 40 (2.5 pixels)
// gives 48 (3 pixels), and 39 gives 32. A half goes upwards for negative values too: -40 gives
// -32.
LONG Round16(double v28_4) {
    const LONG v = static_cast<LONG>(std::llround(v28_4));
    return (v + 8) & ~15;
}
// Cuts the fraction off. The limits lie a little inside the 32-bit range, so a small addition
// afterwards, such as the rounding in QueryDeviceAdvanceWidths, cannot overflow.
LONG ClampLong(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<LONG>(std::clamp(v, -2147483000.0, 2147483000.0));
}

DeviceFontList* ListOf(const RenderPDEV* pdev) {
    return pdev == nullptr ? nullptr : pdev->deviceFonts.get();
}

// The offered font of a face index; null (with the platform's error for a
// bad index) otherwise.  `empty` tells an empty table apart.
DeviceFontInfo* FontOfFace(RenderPDEV* pdev, ULONG face, bool* empty) {
    *empty = false;
    DeviceFontList* list = ListOf(pdev);
    const size_t count = list == nullptr ? 0 : list->offered.size();
    // Faces count from 1, so face 1 is element 0. With an empty table a face of 1 or more returns
    // null without setting an error; face 0 sets the error in both cases.
    if (face < 1 || face > count) {
        if (count == 0 && face >= 1) {
            *empty = true;
            return nullptr;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return list->offered[face - 1].get();
}

// The low 16 bits of the glyph handle are looked up as a character code. When the map is unusable
// or knows no width for it, the font's average width stands in, so the hooks get a number for any
// handle.
WORD GlyphWidth(DeviceFontInfo* info, HGLYPH glyph) {
    if (info->widthMapValid) {
        const WORD w = MapCharToGlyph(&info->widthMap, glyph & 0xFFFF);
        if (w != kNoGlyphWidth) return w;
    }
    return static_cast<WORD>(info->Ifi()->fwdAveCharWidth);
}

// Guards the glyph set pointers that GlyphSetOf creates at first use. They belong to the process
// and not to one device, so the lock does too.
std::mutex& GlyphSetLock() {
    static std::mutex lock;
    return lock;
}

// Null when the handle has no plug-in object or its engine record does not pass the validity test.
// The query functions take a null record and answer it with an error.
RenderPDEV* EngineOf(DHPDEV dhpdev) {
    COemPDEVUni* plugin = GetPluginPdev(reinterpret_cast<PDEVOBJ>(dhpdev));
    RenderPDEV* pdev = plugin == nullptr ? nullptr : plugin->engineRecord;
    return IsValidRenderPDEV(pdev) ? pdev : nullptr;
}

}  // namespace

// ---- The width map ---------------------------------------------------------------------

int InitFontCodeMap(const BYTE* data, FontWidthMap* map, DWORD size) {
    if (data == nullptr || map == nullptr) return -1;
    *map = FontWidthMap{};
    map->data = data;
    map->bound = size;
    map->valid = true;
    // Fields by their offset in the whole data, read here from byte 6 on.
    auto field = [](DWORD absolute) { return absolute - kTextBase; };
    map->fixedPitch = (MapRead8(map, field(30)) & 0x0F) == 0;
    map->averageWidth = static_cast<WORD>(MapRead16(map, field(31)));
    map->first = MapRead8(map, field(35));
    map->last = MapRead8(map, field(36));
    const DWORD name = MapRead32(map, field(45));
    const DWORD metrics = MapRead32(map, field(59));
    // Without an offset of its own the metrics block follows the fixed fields directly: 81 + 6 is
    // 87, the length of the fixed part.
    map->metricsOffset = metrics == 0 ? 81 : metrics;
    map->widthTable = MapRead32(map, field(63));
    const DWORD id = MapRead32(map, field(79));
    map->extendedMap = MapRead16(map, field(83));
    // The fixed fields must all have been read before any of them is followed as an offset.
    if (!map->valid) return -1;
    size_t nameLength = 0;
    map->name = MapText(map, name, &nameLength);
    // The style text starts right after the name's terminator: a name of 7 characters at 100 puts
    // it at 108.
    map->style = MapText(map, uint64_t{name} + nameLength + 1);
    map->fontId = id != 0 ? HexNumber(MapText(map, id)) : -1;
    // The extended part holds three 16-bit offsets, at 6, 10 and 14, again counted from the start
    // of the map's data and not from the extended part. An offset of 0 means that the table is
    // absent and leaves its count alone.
    if (map->extendedMap != 0) {
        const uint64_t e = map->extendedMap;
        map->rangeTable = MapRead16(map, e + 6);
        map->blockTable = MapRead16(map, e + 10);
        map->pairTable = MapRead16(map, e + 14);
        if (map->rangeTable != 0) map->rangeCount = MapRead16(map, map->rangeTable);
        // The block table has its count 4 bytes in, unlike the other two, which begin with theirs;
        // the entries therefore start at 6 here and at 2 there.
        if (map->blockTable != 0) map->blockCount = MapRead16(map, uint64_t{map->blockTable} + 4);
        if (map->pairTable != 0) map->pairCount = MapRead16(map, map->pairTable);
    }
    return map->valid ? 0 : -1;
}

// Gives the width of a character code, not a glyph. Codes from first to last come from the plain
// width table; others are tried in the pairs, then the ranges, then the blocks, and the first hit
// counts. kNoGlyphWidth means no width is known. A read outside the data clears the valid flag,
// and from then on this map answers kNoGlyphWidth for every code.
WORD MapCharToGlyph(FontWidthMap* map, DWORD code) {
    if (map == nullptr || !map->valid) return kNoGlyphWidth;
    // A code inside first to last is settled here, even when there is no width table, and never
    // reaches the extended tables. With first 32, code 65 is entry 33, at byte 66 of the table.
    if (code >= map->first && code <= map->last) {
        if (map->widthTable == 0) return kNoGlyphWidth;
        const DWORD w = MapRead16(map, map->widthTable + 2ull * (code - map->first));
        if (!map->valid) return kNoGlyphWidth;
        // An entry with bit 15 set counts as width 0, the same rule that BuildDeviceFontInfo uses
        // when it fills its width array.
        return (w & 0x8000) != 0 ? 0 : static_cast<WORD>(w);
    }
    if (map->extendedMap == 0) return kNoGlyphWidth;
    DWORD found = kNoGlyphWidth;
    if (map->pairTable != 0 && map->pairCount > 0) {
        // Sorted by code: a binary search over [low, high).
        DWORD low = 0, high = map->pairCount;
        // The 2 skips the count. Each pair is 4 bytes, the code and then its width.
        const uint64_t base = uint64_t{map->pairTable} + 2;
        // Testing the valid flag here ends the search at the first read outside the data; its 0
        // would otherwise be compared as a code.
        while (low < high && map->valid) {
            const DWORD mid = low + (high - low) / 2;
            const DWORD c = MapRead16(map, base + 4ull * mid);
            if (c == code) {
                found = MapRead16(map, base + 4ull * mid + 2);
                break;
            }
            if (c < code)
                low = mid + 1;
            else
                high = mid;
        }
    }
    // A pair whose width has bit 15 set does not settle the code; the ranges and blocks are still
    // tried. For a code without a pair to go on as well, kNoGlyphWidth has to be 0x8000 or more.
    if (map->valid && found < 0x8000) return static_cast<WORD>(found);
    if (!map->valid) return kNoGlyphWidth;
    // Entries of 6 bytes: lowest code, highest code (included) and one width for the whole range.
    for (DWORD i = 0; i < map->rangeCount && map->valid; ++i) {
        const uint64_t at = uint64_t{map->rangeTable} + 2 + 6ull * i;
        const DWORD low = MapRead16(map, at), high = MapRead16(map, at + 2);
        if (code >= low && code <= high) {
            const DWORD w = MapRead16(map, at + 4);
            return map->valid ? static_cast<WORD>(w) : kNoGlyphWidth;
        }
    }
    // Entries of 8 bytes: lowest code, highest code (included) and a 32-bit offset to an array
    // with one 16-bit width per code. With a lowest code of 0x100, code 0x103 is read 6 bytes into
    // that array.
    for (DWORD i = 0; i < map->blockCount && map->valid; ++i) {
        const uint64_t at = uint64_t{map->blockTable} + 6 + 8ull * i;
        const DWORD low = MapRead16(map, at), high = MapRead16(map, at + 2);
        if (code >= low && code <= high) {
            const DWORD array = MapRead32(map, at + 4);
            const DWORD w = MapRead16(map, uint64_t{array} + 2ull * (code - low));
            return map->valid ? static_cast<WORD>(w) : kNoGlyphWidth;
        }
    }
    return kNoGlyphWidth;
}

// ---- One font -------------------------------------------------------------------------

std::unique_ptr<DeviceFontInfo> BuildDeviceFontInfo(const BYTE* data, DWORD size) {
    // This one test covers all the fixed fields read below through FontFields.
    if (data == nullptr || size < kFontDataHeader) return nullptr;
    auto info = std::make_unique<DeviceFontInfo>();
    // The object keeps its own copy, as the caller frees the record afterwards. The width map set
    // up at the end points into this vector, so it must not be changed or resized later.
    info->fontData.assign(data, data + size);
    const FontFields f{info->fontData.data(), size};
    // True when a part of the given length lies inside the data; offset 0 means an absent part.
    // The sum is made in 64 bits so that a large offset cannot wrap. The metrics at 81 with 52
    // bytes, for example, need a size of at least 139.
    const auto textAt = [size](DWORD offset, uint64_t length) {
        return offset != 0 && uint64_t{kTextBase} + offset + length <= size;
    };

    const BYTE charSet = f.d[25];
    const BYTE pitchFamily = f.d[30];
    const bool fixed = (pitchFamily & 0x0F) == 0;
    const bool dbcs = IsDbcsCharSet(charSet);
    const BYTE first = f.d[35], last = f.d[36];
    // Guarantees that the number of codes is between 1 and 256, which the width loops and the
    // division for the average rely on.
    if (last < first) return nullptr;
    const FWORD ascender = f.S16(14);
    // A positive distance: 800 at offset 14 and 50 at offset 16 give 50 - 800 + 1000 = 250. The
    // Win field below takes it as it is, the Mac and typographic fields take its negative.
    const FWORD descender = static_cast<FWORD>(f.S16(16) - ascender + kUnitsPerEm);
    const FWORD lineGap = static_cast<FWORD>(std::max(0, f.S16(18) - f.S16(16)));
    const WORD maxWidth = f.U16(33);

    // The metrics block.
    const DWORD metrics = f.U32(59) == 0 ? 81 : f.U32(59);
    if (!textAt(metrics, 52)) return nullptr;
    std::memcpy(info->fontInfo, f.d + kTextBase + metrics, 52);
    const FontFields m{info->fontInfo, 52};

    // The width table.
    const DWORD widthTable = f.U32(63);
    const size_t codes = static_cast<size_t>(last - first) + 1;
    if (widthTable != 0) {
        if (!textAt(widthTable, 2ull * codes)) return nullptr;
        const BYTE* w = f.d + kTextBase + widthTable;
        const BYTE defaultRel = f.d[37];
        WORD defaultWidth = 0;
        if (defaultRel < codes) {
            const WORD v = static_cast<WORD>(ReadLe16(w + 2 * defaultRel));
            defaultWidth = (v & 0x8000) != 0 ? 0 : v;
        }
        // All 256 entries first get the default character's width, then the codes of the table
        // replace theirs; the other order would wipe the table. The default character is counted
        // from the first code, and one outside the table leaves the default at 0.
        for (WORD& e : info->widths) e = defaultWidth;
        for (size_t i = 0; i < codes; ++i) {
            const WORD v = static_cast<WORD>(ReadLe16(w + 2 * i));
            info->widths[first + i] = (v & 0x8000) != 0 ? 0 : v;
        }
    } else {
        // Without a table each code gets the largest width, or half of it in a double-byte
        // character set: 1000 gives 500.
        const WORD each = dbcs ? static_cast<WORD>(maxWidth / 2) : maxWidth;
        for (WORD& e : info->widths) e = each;
    }

    // Names.
    FontWidthMap names;
    const DWORD nameOffset = f.U32(45);
    std::string fontName, style;
    if (nameOffset != 0) {
        // Only the map's data and bound are needed for the texts, so the result is not tested. A
        // name without a terminator is cut at the end of the data.
        InitFontCodeMap(f.d + kTextBase, &names, size - kTextBase);
        names.valid = true;
        size_t length = 0;
        fontName = MapText(&names, nameOffset, &length);
        style = MapText(&names, uint64_t{nameOffset} + length + 1);
    }
    const DWORD idOffset = f.U32(79);
    if (idOffset != 0) {
        names.valid = true;
        const LONG id = HexNumber(MapText(&names, idOffset));
        // An id that is not a hexadecimal number becomes 0 here, while the width map marks it with
        // -1.
        info->fontId = id < 0 ? 0 : static_cast<DWORD>(id);
    }
    const UINT codePage = CodePageOfCharSet(charSet);
    std::u16string face, family;
    const DeviceFaceNameEntry* entry = FindDeviceFontByName(nullptr, fontName.c_str());
    if (entry != nullptr) {
        // Fields of 32 characters may fill their space without a terminator.
        auto bounded = [](const WCHAR* text) {
            size_t n = 0;
            while (n < 32 && text[n] != 0) ++n;
            return std::u16string(text, n);
        };
        face = bounded(entry->faceName);
        family = bounded(entry->familyName);
    } else {
        // No entry in the face-name table: the font's own name for both.
        face = Widen(fontName, codePage);
        family = face;
    }

    // Kerning pairs.
    const DWORD kerning = f.U32(71);
    DWORD pairCount = 0;
    if (kerning != 0) {
        // The count must itself lie inside the data before it can be used to check the length of
        // the whole pair list.
        if (!textAt(kerning, 2)) return nullptr;
        pairCount = ReadLe16(f.d + kTextBase + kerning);
        if (!textAt(kerning, 2 + 4ull * pairCount)) return nullptr;
        const UINT kernPage = charSet == 1 || charSet == 2 || charSet == 255 ? 1252 : codePage;
        const BYTE* p = f.d + kTextBase + kerning + 2;
        for (DWORD i = 0; i < pairCount; ++i, p += 4)
            info->kerningPairs.push_back(FD_KERNINGPAIR{ToWide(kernPage, p[0]),
                                                        ToWide(kernPage, p[1]),
                                                        static_cast<FWORD>(ReadLe16(p + 2))});
        // The list ends with a pair of zeros, the end mark the font driver interface expects. It
        // is not included in cKerningPairs, and it is there even when the table holds no pairs.
        info->kerningPairs.push_back(FD_KERNINGPAIR{0, 0, 0});
    }

    // The IFIMETRICS, its names (face, family, style, unique) and the
    // simulations.
    std::vector<BYTE>& block = info->ifi;
    block.assign(sizeof(IFIMETRICS), 0);
    // Each position is kept as an offset while the block grows, since a resize may move it.
    const size_t faceAt = block.size();
    AppendText(block, face, 32);
    const size_t familyAt = block.size();
    AppendText(block, family, 32);
    const size_t styleAt = block.size();
    AppendText(block, Widen(style, codePage), 32);
    const size_t uniqueAt = block.size();
    AppendText(block, face + u" " + Widen(style, codePage), 66);
    // The simulation structures behind the texts hold 32-bit values and need an aligned start,
    // which the 16-bit texts do not guarantee.
    AlignTo4(block);
    const size_t simAt = block.size();
    block.resize(simAt + sizeof(FONTSIM) + 3 * sizeof(FONTDIFF), 0);
    // Taken only after the last resize of the block; an earlier pointer could be left pointing at
    // freed memory.
    IFIMETRICS* ifi = info->Ifi();
    ifi->dpwszFaceName = static_cast<PTRDIFF>(faceAt);
    ifi->dpwszFamilyName = static_cast<PTRDIFF>(familyAt);
    ifi->dpwszStyleName = static_cast<PTRDIFF>(styleAt);
    ifi->dpwszUniqueName = static_cast<PTRDIFF>(uniqueAt);
    ifi->dpFontSim = static_cast<PTRDIFF>(simAt);
    ifi->cjIfiExtra = 0;
    ifi->lItalicAngle = m.S16(22);
    ifi->jWinCharSet = charSet;
    // The low half is replaced by 1 for fixed or 2 for variable pitch, while the family in the
    // high half stays: 0x31 becomes 0x32.
    ifi->jWinPitchAndFamily = static_cast<BYTE>((pitchFamily & 0xF0) | (fixed ? 1 : 2));
    const WORD weight = f.U16(23);
    ifi->usWinWeight = weight == 0 || weight > 1000 ? 400 : weight;
    ifi->flInfo = 0x82010;
    // QueryDeviceFontData reads these bits back. Both values contain 0x400000, which marks a fixed
    // pitch there, and only the double-byte value contains 0x10000000, so a change here has to be
    // matched there.
    if (fixed) ifi->flInfo |= dbcs ? 0x10400000u : 0x401000u;
    ifi->fsSelection = static_cast<USHORT>((f.d[21] != 0 ? 0x2 : 0) | (f.d[22] != 0 ? 0x10 : 0));
    ifi->fsType = 2;
    ifi->fwdUnitsPerEm = kUnitsPerEm;
    ifi->fwdLowestPPEm = m.S16(8);
    ifi->fwdWinAscender = ifi->fwdMacAscender = ifi->fwdTypoAscender = ascender;
    ifi->fwdWinDescender = descender;
    ifi->fwdMacDescender = ifi->fwdTypoDescender = static_cast<FWORD>(-descender);
    ifi->fwdMacLineGap = ifi->fwdTypoLineGap = lineGap;
    WORD average = f.U16(31);
    // A missing average is replaced by the rounded mean of the widths from first to last: 500, 600
    // and 601 give (1701 + 1) / 3 = 567. The counter is wider than a byte, so the loop also ends
    // when last is 255.
    if (average == 0) {
        DWORD sum = 0;
        for (size_t i = first; i <= last; ++i) sum += info->widths[i];
        average = static_cast<WORD>((sum + codes / 2) / codes);
    }
    ifi->fwdAveCharWidth = static_cast<FWORD>(average);
    // Keeps the largest advance from falling below the average, whether that was given or
    // computed.
    ifi->fwdMaxCharInc = static_cast<FWORD>(std::max(maxWidth, average));
    ifi->fwdCapHeight = m.S16(14);
    ifi->fwdXHeight = m.S16(16);
    ifi->fwdSuperscriptYOffset = m.S16(24);
    ifi->fwdSubscriptYOffset = m.S16(26);
    ifi->fwdSuperscriptYSize = m.S16(28);
    ifi->fwdSubscriptYSize = m.S16(30);
    ifi->fwdUnderscoreSize = m.S16(34);
    // Half the line's thickness below the baseline: a size of 50 gives -25.
    ifi->fwdUnderscorePosition = static_cast<FWORD>(-(m.S16(34) / 2));
    ifi->fwdStrikeoutSize = m.S16(46);
    const SHORT strike = m.S16(18);
    // The stored value is scaled by its size: 900 gives 225, while 800 gives 400.
    ifi->fwdStrikeoutPosition = static_cast<FWORD>(strike > 880 ? strike / 4 : strike / 2);
    ifi->chFirstChar = first;
    ifi->chLastChar = last;
    // The default and break characters are stored relative to the first code: with first 32, a
    // stored 3 means code 35.
    ifi->chDefaultChar = static_cast<BYTE>(first + f.d[37]);
    ifi->chBreakChar = static_cast<BYTE>(first + f.d[38]);
    if (charSet == 0x80) {
        ifi->wcBreakChar = 0x20;
        ifi->wcDefaultChar = 0xFF65;
        ifi->wcFirstChar = 0;
        ifi->wcLastChar = 0xFFE5;
    } else {
        ifi->wcDefaultChar = ToWide(1252, ifi->chDefaultChar);
        ifi->wcBreakChar = ToWide(1252, ifi->chBreakChar);
        WCHAR low = 0xFFFF, high = 0;
        // Finds the lowest and highest Unicode value among the 256 characters of code page 1252.
        // The counter is an int because a byte could never reach 256.
        for (int b = 0; b < 256; ++b) {
            const WCHAR w = ToWide(1252, static_cast<BYTE>(b));
            low = std::min(low, w);
            high = std::max(high, w);
        }
        ifi->wcFirstChar = low;
        ifi->wcLastChar = high;
    }
    ifi->ptlBaseline = {1, 0};
    ifi->ptlAspect = {static_cast<LONG>(f.U16(12)), static_cast<LONG>(f.U16(10))};
    ifi->ptlCaret = ifi->lItalicAngle != 0 ? POINTL{1, 2} : POINTL{0, 1};
    ifi->rclFontBox = {0, ascender, static_cast<LONG>(maxWidth), descender};
    std::memcpy(ifi->achVendId, "Unkn", 4);
    ifi->cKerningPairs = pairCount;
    ifi->ulPanoseCulture = 0;
    PANOSE& panose = ifi->panose;
    // Set ahead of the switch because the 0x30 family replaces it with its own value, for fixed
    // fonts too.
    panose.bProportion = fixed ? 9 : 0;
    switch (pitchFamily & 0xF0) {
        case 0x00:
        case 0x10:
            panose.bFamilyType = 0;
            panose.bSerifStyle = 0;
            break;
        case 0x20:
            panose.bFamilyType = 0;
            panose.bSerifStyle = 11;
            break;
        case 0x30:
            panose.bFamilyType = 0;
            panose.bSerifStyle = 0;
            panose.bProportion = 3;
            break;
        case 0x40:
            panose.bFamilyType = 3;
            panose.bSerifStyle = 0;
            break;
        case 0x50:
            panose.bFamilyType = 4;
            panose.bSerifStyle = 0;
            break;
        default:
            panose.bFamilyType = 1;
            panose.bSerifStyle = 1;
            break;
    }
    // Steps of one hundred, counted from 1: weight 400 gives 5 and weight 700 gives 8.
    panose.bWeight = static_cast<BYTE>(ifi->usWinWeight / 100 + 1);

    // The three offsets count from the start of this FONTSIM and name the bold, italic and bold
    // italic differences in that order. The copies into the block below must keep the same order.
    FONTSIM sim{static_cast<PTRDIFF>(sizeof(FONTSIM)),
                static_cast<PTRDIFF>(sizeof(FONTSIM) + sizeof(FONTDIFF)),
                static_cast<PTRDIFF>(sizeof(FONTSIM) + 2 * sizeof(FONTDIFF))};
    std::memcpy(block.data() + simAt, &sim, sizeof(sim));
    FONTDIFF base{};
    base.bWeight = panose.bWeight;
    base.usWinWeight = ifi->usWinWeight;
    base.fsSelection = ifi->fsSelection;
    base.fwdAveCharWidth = ifi->fwdAveCharWidth;
    base.fwdMaxCharInc = ifi->fwdMaxCharInc;
    base.ptlCaret = ifi->ptlCaret;
    // The simulated styles start from the plain font and change only what differs. Adding the
    // selection bits works like setting them, because the base can hold only 0x2 and 0x10, never
    // 0x1 or 0x20.
    FONTDIFF bold = base, italic = base;
    bold.bWeight = static_cast<BYTE>(base.bWeight + 1);
    bold.usWinWeight = static_cast<USHORT>(base.usWinWeight + 300);
    bold.fsSelection = static_cast<USHORT>(base.fsSelection + 0x20);
    bold.fwdAveCharWidth = static_cast<FWORD>(base.fwdAveCharWidth + 1);
    bold.fwdMaxCharInc = static_cast<FWORD>(base.fwdMaxCharInc + 1);
    italic.fsSelection = static_cast<USHORT>(base.fsSelection + 0x1);
    italic.ptlCaret = {1, 3};
    // Starts from the bold variant to take over its weight and widths; the selection is computed
    // from the base again, with both bits at once.
    FONTDIFF boldItalic = bold;
    boldItalic.fsSelection = static_cast<USHORT>(base.fsSelection + 0x21);
    boldItalic.ptlCaret = {1, 3};
    std::memcpy(block.data() + simAt + sizeof(FONTSIM), &bold, sizeof(bold));
    std::memcpy(block.data() + simAt + sizeof(FONTSIM) + sizeof(FONTDIFF), &italic, sizeof(italic));
    std::memcpy(block.data() + simAt + sizeof(FONTSIM) + 2 * sizeof(FONTDIFF), &boldItalic,
                sizeof(boldItalic));
    ifi = info->Ifi();
    ifi->cjThis = static_cast<ULONG>(block.size());

    // A map that does not read completely does not refuse the font; GlyphWidth then uses the
    // average width for all its glyphs.
    info->widthMapValid =
        InitFontCodeMap(info->fontData.data() + kTextBase, &info->widthMap, size - kTextBase) == 0;
    return info;
}

// ---- Glyph sets ------------------------------------------------------------------------

FD_GLYPHSET* BuildResourceGlyphSet(const BYTE* data, DWORD size) {
    constexpr DWORD kHead = 16, kRunHeader = 8;
    if (data == nullptr || size < kHead) return nullptr;
    const DWORD runs = ReadLe32(data + 12);
    // Dividing the remaining size, rather than multiplying the count, keeps a huge run count from
    // overflowing, and it bounds the table read by the loop below.
    if (runs == 0 || runs > (size - kHead) / kRunHeader) return nullptr;
    const uint64_t handlesAt = kHead + uint64_t{runs} * kRunHeader;
    uint64_t glyphs = 0;
    for (DWORD r = 0; r < runs; ++r) {
        const BYTE* run = data + kHead + kRunHeader * r;
        const DWORD low = ReadLe16(run), count = ReadLe16(run + 2);
        // A run may end at 0xFFFF at the latest, so its characters all fit in 16 bits.
        if (low + count > 0x10000) return nullptr;
        glyphs += count;
    }
    // Two runs with 300 glyphs together, for example, need 16 + 16 + 1200 = 1232 bytes.
    if (glyphs > 0x10000 || handlesAt + glyphs * 4 > size) return nullptr;
    // Head, runs and handles share one allocation, and the run pointers lead into it, so freeing
    // the block releases all of it.
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + size_t{runs} * sizeof(WCRUN);
    const size_t total = head + static_cast<size_t>(glyphs) * sizeof(HGLYPH);
    auto* set =
        static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
    if (set == nullptr) return nullptr;
    // The block's own size and glyph count; the resource's flags as given.
    set->cjThis = static_cast<ULONG>(total);
    set->flAccel = ReadLe32(data + 4);
    set->cGlyphsSupported = static_cast<ULONG>(glyphs);
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
    size_t at = 0;
    for (DWORD r = 0; r < runs; ++r) {
        const BYTE* run = data + kHead + kRunHeader * r;
        const USHORT count = static_cast<USHORT>(ReadLe16(run + 2));
        set->awcrun[r].wcLow = static_cast<WCHAR>(ReadLe16(run));
        set->awcrun[r].cGlyphs = count;
        // The running position goes on across the runs, which matches the order of the handles in
        // the resource. An empty run gets no pointer.
        set->awcrun[r].phg = count == 0 ? nullptr : handles + at;
        for (USHORT i = 0; i < count; ++i, ++at) handles[at] = ReadLe32(data + handlesAt + 4 * at);
    }
    return set;
}

namespace {

// The glyph set of a font: for character set 0x80 the resource library's
// (type 260, id 6, built once it can be read), for every other font the
// shared set of the 256 single-byte codes.  Called with the glyph-set lock.
FD_GLYPHSET* GlyphSetOf(const DeviceFontInfo& info) {
    if (info.ifi.size() >= sizeof(IFIMETRICS) &&
        reinterpret_cast<const IFIMETRICS*>(info.ifi.data())->jWinCharSet == 0x80) {
        static FD_GLYPHSET* fromResource = nullptr;
        // The pointer stays null when the resource cannot be read or built, so the next query
        // tries again.
        if (fromResource == nullptr) {
            ULONG size = 0;
            const auto* bytes = static_cast<const BYTE*>(
                EngFindResource(reinterpret_cast<HANDLE>(GetResourceDll()), 6, 260, &size));
            fromResource = BuildResourceGlyphSet(bytes, size);
        }
        return fromResource;
    }
    static FD_GLYPHSET* shared = EngComputeGlyphSet(0, 0, 256);
    return shared;
}

}  // namespace

// ---- The table ------------------------------------------------------------------------

int LoadDeviceFontList(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->deviceData == nullptr) return 0;
    auto list = std::make_shared<DeviceFontList>();
    list->fonts = ReadDeviceFontNames(pdev);
    pdev->deviceFonts = list;
    if (list->fonts.empty()) return 0;

    // The families installed for the display: a device font of one of
    // those names is not offered.
    std::vector<std::u16string> installed;
    bool haveInstalled = false;
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        // Without a screen device context the installed names are unknown, and then no font is
        // offered at all.
        haveInstalled = true;
        EnumFontFamiliesW(
            screen, nullptr,
            [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
                reinterpret_cast<std::vector<std::u16string>*>(data)->push_back(font->lfFaceName);
                return 1;
            },
            reinterpret_cast<LPARAM>(&installed));
        ReleaseDC(nullptr, screen);
    }

    DeviceDataHandle* data = pdev->deviceData.get();
    std::vector<std::shared_ptr<DeviceFontInfo>> offered;
    std::u16string previousStyle;
    bool havePrevious = false;
    // Positions count from 1. Any failure to load ends the loop as the normal end of the list, and
    // the fonts gathered so far are kept.
    for (DWORD n = 1; n <= kMaxFontRecords; ++n) {
        DeviceDataRecordPtr record;
        if (LoadDeviceDataRecord(true, &data->main, &data->companion, kFontRecordType, n,
                                 &record) != kDeviceDataOk) {
            FreeDeviceDataRecord(&record, -1);
            break;
        }
        const auto* font = DeviceRecordAs<DeviceFontRecord>(record.get(), kFontRecordType);
        if (font == nullptr) {
            FreeDeviceDataRecord(&record, -1);
            return 0;
        }
        // Of neighbouring records with the same second text only the first is considered: A, A, B
        // looks at the first and the third. The text is remembered even when its record is not
        // offered, so the second A is skipped also when the first was an installed font.
        const bool sameStyle = havePrevious && font->text2 == previousStyle;
        previousStyle = font->text2;
        havePrevious = true;
        const std::u16string face = font->name.substr(0, 32);
        const bool isInstalled =
            std::find(installed.begin(), installed.end(), face) != installed.end();
        if (!sameStyle && haveInstalled && !isInstalled) {
            std::unique_ptr<DeviceFontInfo> info = BuildDeviceFontInfo(
                font->fontData.data(), static_cast<DWORD>(font->fontData.size()));
            // A font whose parts do not fit fails the table as a whole.
            if (info == nullptr) {
                FreeDeviceDataRecord(&record, -1);
                list->offered.clear();
                return 0;
            }
            offered.push_back(std::move(info));
        }
        FreeDeviceDataRecord(&record, -1);
    }
    // Published only after all records have passed. A font's face index is its place in this list
    // plus 1, not its record position, as skipped records leave no gap.
    list->offered = std::move(offered);
    return 1;
}

ULONG DeviceFontCount(const RenderPDEV* pdev) {
    const DeviceFontList* list = ListOf(pdev);
    return list == nullptr ? 0 : static_cast<ULONG>(list->offered.size());
}

// Chooses from the names of all the model's fonts, not just from the offered ones, so it also
// works when LoadDeviceFontList has offered none. Returns 0 when there is no list, no name or no
// target.
int FillDefaultDeviceFont(RenderPDEV* pdev, LOGFONTW* out) {
    const DeviceFontList* list = ListOf(pdev);
    if (list == nullptr || out == nullptr || list->fonts.empty()) return 0;
    const DWORD wanted = static_cast<WORD>(GetDeviceItemTyped(pdev, 384, kItemTypeWord));
    // A model whose default font id names no record still gets a default
    // font (its first), rather than no device context at all.
    const DeviceFontName* chosen = &list->fonts.front();
    for (const DeviceFontName& font : list->fonts) {
        if (font.fontId == wanted) {
            chosen = &font;
            break;
        }
    }
    *out = LOGFONTW{};
    // At most 31 characters are copied, so the last of the 32 stays the zero from the clearing
    // above.
    for (size_t i = 0; i < 31 && i < chosen->face.size(); ++i) out->lfFaceName[i] = chosen->face[i];
    const LONG resolution = static_cast<LONG>(GetDeviceItemTyped(pdev, 20, kItemTypeShort));
    const LONG tenths = static_cast<LONG>(GetDeviceItemTyped(pdev, 385, kItemTypeShort));
    // The size is in tenths of a point, hence 72 * 10: 120 tenths at a resolution of 600 give 100
    // pixels. The negative sign asks GDI for the character height rather than the cell height.
    out->lfHeight = -MulDiv(resolution, tenths, 720);
    out->lfWeight = 400;
    out->lfCharSet = chosen->charSet;
    // The list keeps bit 0 for variable pitch; LOGFONT has 1 fixed, 2 variable.
    out->lfPitchAndFamily =
        static_cast<BYTE>((chosen->pitchAndFamily & 0xF0) | ((chosen->pitchAndFamily & 1) ? 2 : 1));
    return 1;
}

// ---- The hooks ------------------------------------------------------------------------

IFIMETRICS* QueryDeviceFont(RenderPDEV* pdev, ULONG face, ULONG_PTR* id) {
    TraceEnter(u"DrvQueryFont");
    TraceEnter(TraceFormat("Font Face = %ld", static_cast<long>(face)));
    if (id != nullptr) *id = 0;
    IFIMETRICS* answer = nullptr;
    bool empty = false;
    if (pdev == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (DeviceFontInfo* info = FontOfFace(pdev, face, &empty)) {
        answer = info->Ifi();
    }
    TraceEnter(TraceFormat("DrvQueryFont RetValue = 0x%08X",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(answer))));
    return answer;
}

PVOID QueryDeviceFontTree(RenderPDEV* pdev, ULONG face, ULONG mode, ULONG_PTR* id) {
    TraceEnter(u"DrvQueryFontTree");
    TraceEnter(TraceFormat("Font Face = %ld", static_cast<long>(face)));
    if (id != nullptr) *id = 0;
    PVOID answer = nullptr;
    bool empty = false;
    DeviceFontInfo* info = pdev == nullptr ? nullptr : FontOfFace(pdev, face, &empty);
    if (pdev == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    if (info != nullptr) {
        if (mode == QFT_KERNPAIRS) {
            TraceEnter(u"Mode = QFT_KERNPAIRS");
            // A font without a kerning table answers null without setting an error.
            if (!info->kerningPairs.empty()) answer = info->kerningPairs.data();
        } else if (mode == QFT_GLYPHSET) {
            TraceEnter(u"Mode = QFT_GLYPHSET");
            // Held over the lookup because GlyphSetOf may create a shared set on this call, and
            // two threads could otherwise both build it.
            std::lock_guard<std::mutex> guard(GlyphSetLock());
            answer = GlyphSetOf(*info);
        } else {
            TraceEnter(TraceFormat("Invalid iMode: %d", static_cast<int>(mode)));
            SetLastError(ERROR_INVALID_PARAMETER);
        }
    }
    TraceEnter(TraceFormat("DrvQueryFontTree RetValue = 0x%08X",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(answer))));
    return answer;
}

// Answers two kinds of query: the measures of one glyph and the extents of the whole font. No
// bitmaps are supplied, so the glyph query returns 0. A null font object also gives 0, while a
// missing device, an unknown face, an unusable transform or another mode gives -1.
LONG QueryDeviceFontData(RenderPDEV* pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                         PVOID buffer, ULONG size) {
    TraceEnter(u"DrvQueryFontData");
    auto answer = [](LONG value) {
        TraceEnter(TraceFormat("DrvQueryFontData RetValue = %ld", static_cast<long>(value)));
        return value;
    };
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return answer(0);
    }
    if (pdev == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return answer(-1);
    }
    bool empty = false;
    DeviceFontInfo* info = FontOfFace(pdev, font->iFace, &empty);
    XFORML m{};
    if (info == nullptr || !FontMatrix(font, &m)) return answer(-1);
    IFIMETRICS* ifi = info->Ifi();
    if (mode == QFD_GLYPHANDBITMAP) {
        if (data == nullptr) return answer(0);
        const WORD w = GlyphWidth(info, glyph);
        double x = 0, y = 0;
        // A length of 4096 units is transformed and the 4096 divided out again below; the 16
        // brings the result to 28.4. With a scale of 0.1 and a width of 500, 6553.6 * 500 / 4096
        // is 800, which is 50 pixels.
        Apply(m, 4096.0 * 16, 0, &x, &y);  // 28.4
        const double t = std::hypot(x, y);
        *data = GLYPHDATA{};
        data->hg = glyph;
        data->fxD = data->fxAB = Round16(t * w / 4096.0);
        data->fxA = 0;
        data->fxInkTop = Round16(Length(m, 0, ifi->rclFontBox.top) * 16);
        data->fxInkBottom = -Round16(Length(m, 0, ifi->rclFontBox.bottom) * 16);
        // The advance as a vector, in whole pixels: the shift by 4 drops the 28.4 fraction and the
        // shift by 32 puts the count into the upper half, so 800 is stored as 50 there.
        data->ptqD.x = static_cast<LONGLONG>(Round16(x * w / 4096.0) >> 4) << 32;
        data->ptqD.y = static_cast<LONGLONG>(Round16(y * w / 4096.0) >> 4) << 32;
        return answer(0);
    }
    if (mode == QFD_MAXEXTENTS) {
        // A call without a buffer asks for the size that the next call must provide.
        if (buffer == nullptr) return answer(static_cast<LONG>(sizeof(FD_DEVICEMETRICS)));
        if (size < sizeof(FD_DEVICEMETRICS)) return answer(-1);
        FD_DEVICEMETRICS dm{};
        const double em = ifi->fwdUnitsPerEm;
        double bx = 0, by = 0, sx = 0, sy = 0;
        Apply(m, em, 0, &bx, &by);
        // The negative height points up from the baseline, as device y values grow downwards.
        Apply(m, 0, -em, &sx, &sy);
        const double bl = std::hypot(bx, by), sl = std::hypot(sx, sy);
        // The directions are reported with length 1; a transform that reduces one to nothing
        // leaves it at zero and avoids a division by zero.
        if (bl > 0) dm.pteBase = {static_cast<FLOATL>(bx / bl), static_cast<FLOATL>(by / bl)};
        if (sl > 0) dm.pteSide = {static_cast<FLOATL>(sx / sl), static_cast<FLOATL>(sy / sl)};
        // The em height in whole pixels, fraction dropped: 41.67 gives 666 in 28.4 and then 41.
        const LONG e = std::abs(ClampLong(sl * 16)) >> 4;
        const LONG dpi = static_cast<LONG>(GetDeviceItemTyped(pdev, 21, kItemTypeShort));
        // The em height in points: 100 pixels at 600 dots per inch are 12. A missing resolution
        // gives 0 here and takes the line spacing out of the external leading below.
        const LONG points = dpi > 0 ? MulDiv(e, 72, dpi) : 0;
        const BYTE family = ifi->jWinPitchAndFamily & 0xF0;
        // Line spacing in points. Family 0x20 uses 2, then 3 at 13 points and 4 from 14 on;
        // families without bit 0x10 take 196 thousandths of the size, so 12 points give 2; the
        // others keep 2.
        LONG leading = 2;
        if (family == 0x20) {
            if (points == 13) leading = 3;
            if (points >= 14) leading = 4;
        } else if ((family & 0x10) == 0) {
            leading = MulDiv(points, 196, ifi->fwdUnitsPerEm);
        }
        const LONG internal = std::max<LONG>(
            0, MulDiv(ifi->rclFontBox.top - ifi->fwdUnitsPerEm - ifi->rclFontBox.bottom, e,
                      ifi->fwdUnitsPerEm));
        const bool fixedPitch = (ifi->flInfo & 0x10400000u) != 0;
        // The spacing is changed to pixels and reduced by the internal leading, then put into
        // 28.4. At 600 dots per inch 2 points are 17 pixels, and with no internal leading the
        // result is 272.
        const LONG external =
            std::max<LONG>(0, ((dpi > 0 ? MulDiv(leading, dpi, 72) : 0) - internal) * 16);
        dm.lNonLinearIntLeading = fixedPitch ? 0 : internal * 16;
        dm.lNonLinearExtLeading = external;
        dm.cxMax = static_cast<ULONG>(std::abs(ClampLong(Length(m, ifi->fwdMaxCharInc, 0))));
        // Only single-byte fixed fonts carry this flag, so double-byte fixed fonts report 0 here,
        // as variable ones do.
        dm.lD = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0 ? static_cast<LONG>(dm.cxMax) : 0;
        dm.fxMaxAscender = Round16(Length(m, 0, ifi->rclFontBox.top) * 16);
        LONG down = std::abs(ifi->rclFontBox.bottom);
        if (fixedPitch && (ifi->flInfo & 0x10000000u) == 0)
            down = std::max<LONG>(
                0, down + ifi->fwdUnitsPerEm - ifi->rclFontBox.top + ifi->rclFontBox.bottom);
        dm.fxMaxDescender = Round16(Length(m, 0, down) * 16);
        double ux = 0, uy = 0;
        // The sign is turned because font positions count upwards and device values downwards: -25
        // goes in as 25.
        Apply(m, 0, -ifi->fwdUnderscorePosition, &ux, &uy);
        dm.ptlUnderline1 = {ClampLong(ux), ClampLong(uy)};
        Apply(m, 0, -ifi->fwdStrikeoutPosition, &ux, &uy);
        dm.ptlStrikeOut = {ClampLong(ux), ClampLong(uy)};
        Apply(m, 0, ifi->fwdUnderscoreSize, &ux, &uy);
        dm.ptlULThickness = {ClampLong(ux), ClampLong(uy)};
        dm.ptlSOThickness = dm.ptlULThickness;
        std::memcpy(buffer, &dm, sizeof(dm));
        return answer(static_cast<LONG>(sizeof(FD_DEVICEMETRICS)));
    }
    return answer(-1);
}

// Both accepted modes give the same answer, one advance for each glyph in 28.4, rounded to whole
// pixels. A wrong argument sets an error; an unusable transform returns FALSE without setting one.
BOOL QueryDeviceAdvanceWidths(RenderPDEV* pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs,
                              PVOID widths, ULONG count) {
    TraceEnter(u"DrvQueryAdvanceWidths");
    auto answer = [](BOOL value) {
        TraceEnter(TraceFormat("DrvQueryAdvanceWidths RetValue = %d", value));
        return value;
    };
    if (font == nullptr || glyphs == nullptr || widths == nullptr || pdev == nullptr ||
        (mode != QAW_GETWIDTHS && mode != QAW_GETEASYWIDTHS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return answer(FALSE);
    }
    // Nothing to measure counts as success, even for a face that does not exist.
    if (count == 0) return answer(TRUE);
    bool empty = false;
    DeviceFontInfo* info = FontOfFace(pdev, font->iFace, &empty);
    XFORML m{};
    if (info == nullptr || !FontMatrix(font, &m)) return answer(FALSE);
    // The scale is the same for the whole call, so it is computed once, with the same 4096 * 16
    // factor as in QueryDeviceFontData.
    const double b = Length(m, 4096.0 * 16, 0);
    auto* out = static_cast<USHORT*>(widths);
    for (ULONG i = 0; i < count; ++i) {
        const WORD w = GlyphWidth(info, glyphs[i]);
        const LONG v = (ClampLong(b * w / 4096.0) + 8) & ~15;
        out[i] = static_cast<USHORT>(v);
    }
    return answer(TRUE);
}

// The font file argument is not used, since the face index alone identifies a device font.
IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR, ULONG face, ULONG_PTR* id) {
    return QueryDeviceFont(EngineOf(pdev), face, id);
}
PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id) {
    return QueryDeviceFontTree(EngineOf(pdev), face, mode, id);
}
LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                      PVOID buffer, ULONG size) {
    return QueryDeviceFontData(EngineOf(pdev), font, mode, glyph, data, buffer, size);
}
BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                           ULONG count) {
    return QueryDeviceAdvanceWidths(EngineOf(pdev), font, mode, glyphs, widths, count);
}

}  // namespace Zqpf
