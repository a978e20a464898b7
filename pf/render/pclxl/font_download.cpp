/*
 * Sends fonts and their glyphs to a PCL XL printer as they are needed and keeps track of what the
 * printer holds. A TrueType file is first parsed into a checked table list, from which font
 * headers and character records are built; bitmap fonts take their glyphs from the engine instead.
 * For each run, EnsureFontDownloaded must come first, because it puts the run's font at the front
 * of the list, where DownloadCharacters expects it. The list hangs on the RenderPDEV, and removals
 * keep it in step with the printer.
 */
#include "render/pclxl/font_download.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <set>
#include <unordered_map>

#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/watermark_under_page.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"
#include "render/pclxl/text_output.h"

namespace Zqpf {

// One font downloaded into the printer.
// The codes of a font's glyph handles: small handles (the glyph indices of
// most fonts) are found in a table by the handle, at most 8 KiB a font,
// others by a map.
class GlyphCodes {
  public:
    // Doubles as "not found". A real code cannot equal it, because a font's capacity is held to
    // kMaxCharCodes, 0xFFFE.
    static constexpr WORD kNone = 0xFFFF;
    WORD Find(HGLYPH handle) const {
        // The table reaches only as far as the highest small handle added, so a handle beyond its
        // end has no code yet.
        if (handle < kFlat) return handle < flat_.size() ? flat_[handle] : kNone;
        const auto it = rest_.find(handle);
        return it != rest_.end() ? it->second : kNone;
    }
    void Add(HGLYPH handle, WORD code) {
        if (handle < kFlat) {
            // Growing fills the gap with kNone: adding handle 10 to an empty table makes 11
            // entries, of which 0 to 9 still read as not found.
            if (handle >= flat_.size()) flat_.resize(static_cast<size_t>(handle) + 1, kNone);
            flat_[handle] = code;
        } else {
            rest_.emplace(handle, code);
        }
    }

  private:
    static constexpr HGLYPH kFlat = 4096;
    std::vector<WORD> flat_;
    std::unordered_map<HGLYPH, WORD> rest_;
};

// table and codes are inverse views of one mapping: table[code] is the handle, codes.Find(handle)
// the code. Both must be extended together, since the next free code is taken from table.size().
struct DownloadedFont {
    std::string name;
    int kind = kFontKindTrueType;
    // The character count announced in the font header. It is fixed once the header is sent, so a
    // font that needs more must be removed and downloaded again.
    DWORD capacity = kSmallCharTable;
    bool large = false;
    // A TrueType header without metrics: its characters carry their own.
    bool withoutMetrics = false;
    // Glyph handles by code, and codes by glyph handle.
    std::vector<HGLYPH> table;
    // Looked up for each glyph of a run, so it decides whether a glyph is sent or only its code is
    // used.
    GlyphCodes codes;
    // Component glyphs already sent with code 0xFFFF.
    std::set<WORD> components;
};

struct DownloadedFontList {
    // Most recently used first.
    std::list<DownloadedFont> fonts;
    // The byte and character counts keep growing when fonts are removed; only the font count
    // follows the list.
    DownloadStatistics stats;
};

namespace {

constexpr DWORD kTagTtcf = TrueTypeTag('t', 't', 'c', 'f');
constexpr DWORD kTagName = TrueTypeTag('n', 'a', 'm', 'e');
constexpr DWORD kTagMaxp = TrueTypeTag('m', 'a', 'x', 'p');
constexpr DWORD kTagHhea = TrueTypeTag('h', 'h', 'e', 'a');
constexpr DWORD kTagHead = TrueTypeTag('h', 'e', 'a', 'd');
constexpr DWORD kTagHmtx = TrueTypeTag('h', 'm', 't', 'x');
constexpr DWORD kTagLoca = TrueTypeTag('l', 'o', 'c', 'a');
constexpr DWORD kTagGlyf = TrueTypeTag('g', 'l', 'y', 'f');
constexpr DWORD kTagGdir = TrueTypeTag('g', 'd', 'i', 'r');
constexpr DWORD kTagCvt = TrueTypeTag('c', 'v', 't', ' ');
constexpr DWORD kTagFpgm = TrueTypeTag('f', 'p', 'g', 'm');
constexpr DWORD kTagPrep = TrueTypeTag('p', 'r', 'e', 'p');

// Tables outside this list are dropped while parsing. It has exactly kMaxKnownTables entries, so a
// tag added here needs that constant raised too. 'gdir' is absent on purpose of the lookup: Find
// never returns it, and the font header makes its own empty entry.
const DWORD kKnownTags[kMaxKnownTables] = {TrueTypeTag('c', 'm', 'a', 'p'),
                                           kTagCvt,
                                           kTagFpgm,
                                           kTagGlyf,
                                           TrueTypeTag('G', 'S', 'U', 'B'),
                                           kTagHead,
                                           kTagHhea,
                                           kTagHmtx,
                                           kTagLoca,
                                           kTagMaxp,
                                           TrueTypeTag('m', 'o', 'r', 't'),
                                           kTagName,
                                           TrueTypeTag('O', 'S', '/', '2'),
                                           TrueTypeTag('P', 'C', 'L', 'T'),
                                           TrueTypeTag('p', 'o', 's', 't'),
                                           kTagPrep,
                                           TrueTypeTag('v', 'h', 'e', 'a'),
                                           TrueTypeTag('v', 'm', 't', 'x')};

// Font files store numbers high byte first. Neither reader checks bounds, so callers must have
// used Fits or a length test before.
DWORD Be16(const BYTE* p) { return static_cast<DWORD>((p[0] << 8) | p[1]); }
DWORD Be32(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}
// Keeps the low 16 bits only, so a negative value goes out in two's complement: -3 becomes FF FD.
void Put16(std::vector<BYTE>& out, DWORD v) {
    out.push_back(static_cast<BYTE>(v >> 8));
    out.push_back(static_cast<BYTE>(v));
}
void Put32(std::vector<BYTE>& out, DWORD v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// [offset, offset + length) inside [0, size).
bool Fits(ULONGLONG offset, ULONGLONG length, ULONGLONG size) {
    // Subtracting instead of adding offset and length keeps huge values from wrapping round. With
    // offset 90, length 20 and size 100, the test is 20 <= 10, which fails.
    return offset <= size && length <= size - offset;
}

bool IsKnownTag(DWORD tag) {
    return std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags);
}

// The directory of the offset table at `base`: its table entries, each
// inside the file.  False when the directory itself is not.
bool ReadDirectory(const BYTE* file, DWORD size, DWORD base, ParsedTrueType* out) {
    if (!Fits(base, 12, size)) return false;
    // The offset table takes 12 bytes with the table count at byte 4; the 16-byte directory
    // records follow it.
    const DWORD count = Be16(file + base + 4);
    if (!Fits(static_cast<ULONGLONG>(base) + 12, static_cast<ULONGLONG>(count) * 16, size))
        return false;
    out->tableCount = 0;
    for (DWORD i = 0; i < count && out->tableCount < kMaxKnownTables; ++i) {
        const BYTE* e = file + base + 12 + 16 * i;
        const DWORD tag = Be32(e), offset = Be32(e + 8), length = Be32(e + 12);
        // The first usable record of a tag wins. A record whose data lies outside the file is not
        // stored, so a later record with the same tag can still be taken.
        if (!IsKnownTag(tag) || out->Find(tag) != nullptr) continue;
        // A table outside the file is not there.
        if (!Fits(offset, length, size)) continue;
        out->tables[out->tableCount++] = TrueTypeTable{tag, offset, length};
    }
    // The array has one slot more than kMaxKnownTables, so this blank closing entry fits even when
    // all the known tables were found.
    out->tables[out->tableCount] = TrueTypeTable{};
    return true;
}

// The member of a collection whose full name is `face`.
bool FindCollectionMember(const BYTE* file, DWORD size, const std::u16string& face, DWORD* base) {
    // Walks the collection's members and compares their name records with the face; on success,
    // base receives the offset of that member's offset table. A member with a broken directory or
    // name table is passed over, so it does not hide a good one after it.
    if (!Fits(0, 12, size)) return false;
    const DWORD members = Be32(file + 8);
    if (members == 0 || members > 0x10000 || !Fits(12, static_cast<ULONGLONG>(members) * 4, size))
        return false;
    if (face.empty() || face.size() > 63) return false;
    for (DWORD m = 0; m < members; ++m) {
        const DWORD offset = Be32(file + 12 + 4 * m);
        ParsedTrueType member;
        if (!ReadDirectory(file, size, offset, &member)) continue;
        const TrueTypeTable* name = member.Find(kTagName);
        if (name == nullptr || name->length < 6) continue;
        const BYTE* n = file + name->offset;
        // The name table starts with a 6-byte header: the record count is at byte 2 and the start
        // of the string area at byte 4. Each record takes 12 bytes.
        const DWORD records = Be16(n + 2), strings = Be16(n + 4);
        if (!Fits(6, static_cast<ULONGLONG>(records) * 12, name->length)) continue;
        for (DWORD r = 0; r < records; ++r) {
            const BYTE* rec = n + 6 + 12 * r;
            // Platform 3 is Windows and name id 4 the full font name. Encoding and language are
            // not looked at, so a full name in any language may match.
            if (Be16(rec) != 3 || Be16(rec + 6) != 4) continue;
            // Length counts bytes of big-endian UTF-16, two for each unit of the face: a face of 5
            // units can only match a record of length 10. The comparison is exact, including case.
            const DWORD length = Be16(rec + 8), at = strings + Be16(rec + 10);
            if (!Fits(at, length, name->length) || length != face.size() * 2) continue;
            bool same = true;
            for (size_t k = 0; k < face.size() && same; ++k) same = Be16(n + at + 2 * k) == face[k];
            if (same) {
                *base = offset;
                return true;
            }
        }
    }
    return false;
}

// Without create, a null result means that nothing was downloaded since the list was last dropped,
// which callers use as an early way out.
DownloadedFontList* ListOf(RenderPDEV* pdev, bool create) {
    if (pdev == nullptr) return nullptr;
    if (pdev->downloadedFonts == nullptr && create)
        pdev->downloadedFonts = std::make_shared<DownloadedFontList>();
    return pdev->downloadedFonts.get();
}

const BYTE* NameBytes(const std::string& name) {
    return reinterpret_cast<const BYTE*>(name.data());
}

// PCL XL puts operands before their operator, so the name and its attribute tag must be written
// before BeginChar.
int BeginChar(RenderPDEV* pdev, const std::string& name) {
    if (PxlWriteUByteArray(pdev, static_cast<DWORD>(name.size()), NameBytes(name)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrFontName) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpBeginChar);
}

// The printer is told before the entry is erased, so after a failure the font stays listed. After
// success the iterator is invalid, and so is any reference to that font.
int RemoveDownloadedFont(RenderPDEV* pdev, DownloadedFontList* list,
                         std::list<DownloadedFont>::iterator it) {
    // Bytes held back for a watermark under the page may still use it.
    if (!FontRemovalKeepsHeldPageWhole(pdev)) return -1;
    if (PxlRemoveFont(pdev, static_cast<DWORD>(it->name.size()), NameBytes(it->name)) != 0)
        return -1;
    list->fonts.erase(it);
    list->stats.fonts = static_cast<DWORD>(list->fonts.size());
    ResetPclXlCharacterState(&pdev->stateCache);
    return 0;
}

// Only a successful lookup that yields exactly "True" selects the reduced table set; a missing
// owner or keyword means that the header carries the metrics.
bool WithoutMetrics(RenderPDEV* pdev) {
    char value[16] = {};
    if (pdev->owner == nullptr ||
        GetModelKeyword(pdev->owner, "*CapSupport_FONTHDR_WO_METRICS:", sizeof value, value) != 0)
        return false;
    return std::strcmp(value, "True") == 0;
}

int WriteFontHeader(RenderPDEV* pdev, DownloadedFontList* list, const std::string& name,
                    const std::vector<BYTE>& header) {
    if (PxlBeginFontHeader(pdev, static_cast<DWORD>(name.size()), NameBytes(name)) != 0) return -1;
    size_t done = 0;
    while (done < header.size()) {
        // A piece holds at most 65535 bytes: a header of 150000 bytes goes out as 65535, 65535 and
        // 18930.
        const size_t piece = std::min<size_t>(0xFFFF, header.size() - done);
        if (PxlReadFontHeader(pdev, static_cast<DWORD>(piece), header.data() + done) != 0)
            return -1;
        done += piece;
    }
    list->stats.headerBytes += header.size();
    return PxlWriteByte(pdev, kPxlOpEndFontHeader);
}

// The result is 24 bytes long: 8 fixed bytes, a BR segment with its 6-byte head and 4 bytes of
// data, and a 6-byte closing segment.
std::vector<BYTE> BitmapFontHeader(RenderPDEV* pdev, WORD capacity) {
    std::vector<BYTE> h;
    h.push_back(0);  // format
    h.push_back(0);  // orientation
    Put16(h, kSymbolSetBitmap);
    h.push_back(254);  // bitmap
    h.push_back(0);    // variety
    Put16(h, capacity);
    h.push_back('B');
    h.push_back('R');
    // The segment's data length, covering just the two 16-bit resolutions that follow.
    Put32(h, 4);
    Put16(h, GetDeviceItemWord(pdev, kItemHorizontalResolution));
    Put16(h, GetDeviceItemWord(pdev, kItemVerticalResolution));
    // Segment id 0xFFFF with length zero ends the segment list.
    Put16(h, 0xFFFF);
    Put32(h, 0);
    return h;
}

// The bitmap of a glyph, from its position or from the engine.
const GLYPHBITS* GlyphBitsOf(FONTOBJ* font, GLYPHPOS* position) {
    // A bitmap already attached to the position saves a call to the engine. Otherwise the handle
    // is used to ask for it, and the returned memory stays the engine's, so callers must not free
    // it.
    if (position != nullptr && position->pgdf != nullptr && position->pgdf->pgb != nullptr)
        return position->pgdf->pgb;
    HGLYPH handle = position != nullptr ? position->hg : 0;
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)) != 1 ||
        data == nullptr)
        return nullptr;
    return data->gdf.pgb;
}

// Builds a 10-byte head followed by the rows. A null glyph gives a head with zero width and
// height, so the code still gets a character and the run can go on.
std::vector<BYTE> BitmapChar(const GLYPHBITS* bits) {
    std::vector<BYTE> c;
    const LONG width = bits != nullptr ? std::clamp<LONG>(bits->sizlBitmap.cx, 0, 0x7FFF) : 0;
    const LONG height = bits != nullptr ? std::clamp<LONG>(bits->sizlBitmap.cy, 0, 0x7FFF) : 0;
    c.push_back(0);
    c.push_back(0);
    Put16(c, bits != nullptr ? static_cast<WORD>(bits->ptlOrigin.x) : 0);
    // GDI's y grows downwards while the character's top offset counts upwards, hence the sign
    // change: an origin y of -12 is written as 12.
    Put16(c, bits != nullptr ? static_cast<WORD>(-bits->ptlOrigin.y) : 0);
    Put16(c, static_cast<DWORD>(width));
    Put16(c, static_cast<DWORD>(height));
    // Rows are padded to whole bytes: 10 pixels by 3 rows take 2 * 3 = 6 bytes.
    const size_t rows = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height);
    if (bits != nullptr && rows > 0) c.insert(c.end(), bits->aj, bits->aj + rows);
    return c;
}

int SendChar(RenderPDEV* pdev, DownloadedFontList* list, WORD code, const std::vector<BYTE>& data) {
    list->stats.charBytes += data.size();
    return PxlReadChar(pdev, code, static_cast<DWORD>(data.size()), data.data());
}

// The components of a composite glyph, each once per font, with code 0xFFFF.
int SendComponents(RenderPDEV* pdev, DownloadedFontList* list, DownloadedFont& font,
                   const ParsedTrueType& parsed, DWORD glyph, bool withoutMetrics, int depth) {
    // Reaching the limit is not an error: deeper components are left unsent and the text still
    // prints. This also bounds the recursion on a damaged font.
    if (depth >= kMaxComponentDepth) return 0;
    for (WORD component : GlyphComponents(parsed, glyph)) {
        // A glyph that refers to itself (or back up its chain) is sent once.
        if (component == glyph || !font.components.insert(component).second) continue;
        // All components share the one code, so the printer tells them apart by the glyph index
        // that BuildTrueTypeChar writes into the record.
        if (SendChar(pdev, list, 0xFFFF, BuildTrueTypeChar(parsed, component, withoutMetrics)) != 0)
            return -1;
        if (SendComponents(pdev, list, font, parsed, component, withoutMetrics, depth + 1) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

// The pointer leads into this object's own array, so it is good only while the ParsedTrueType
// lives and is not parsed again.
const TrueTypeTable* ParsedTrueType::Find(DWORD tag) const {
    for (DWORD i = 0; i < tableCount; ++i)
        if (tables[i].tag == tag) return &tables[i];
    return nullptr;
}

// The result points into the file's bytes and does not copy them, so the file must stay in memory
// as long as the result is used. On failure, the result may be partly filled and must not be used.
int ParseTrueTypeBytes(const BYTE* file, DWORD size, const std::u16string& faceName,
                       ParsedTrueType* out) {
    if (out == nullptr) return -1;
    *out = ParsedTrueType{};
    // Larger files than the engine's fonts are not TrueType fonts to send.
    if (file == nullptr || size < 12 || size > kMaxTrueTypeFileBytes) return -1;
    DWORD base = 0;
    DWORD version = Be32(file);
    if (version == kTagTtcf) {
        std::u16string face = faceName;
        // GDI marks the vertical variant of a face with a leading '@', which the font's own name
        // table does not carry.
        if (!face.empty() && face[0] == u'@') face.erase(0, 1);
        if (!FindCollectionMember(file, size, face, &base)) return -1;
    }
    if (!ReadDirectory(file, size, base, out)) return -1;
    out->version = version == kTagTtcf ? kTagTtcf : version;
    out->file = file;
    out->fileSize = size;
    const TrueTypeTable* maxp = out->Find(kTagMaxp);
    const TrueTypeTable* hhea = out->Find(kTagHhea);
    const TrueTypeTable* head = out->Find(kTagHead);
    // The minimum lengths cover the fields read below: bytes 4-5 of maxp, 34-35 of hhea and 50-51
    // of head.
    if (maxp == nullptr || maxp->length < 6 || hhea == nullptr || hhea->length < 36 ||
        head == nullptr || head->length < 54)
        return -1;
    out->numGlyphs = static_cast<WORD>(Be16(file + maxp->offset + 4));
    out->numberOfHMetrics = static_cast<WORD>(Be16(file + hhea->offset + 34));
    out->indexToLocFormat = static_cast<SHORT>(Be16(file + head->offset + 50));
    // With other values refused here, LocateGlyph can treat anything but 0 as the long format.
    if (out->indexToLocFormat != 0 && out->indexToLocFormat != 1) return -1;
    return 0;
}

int ParseTrueTypeTables(RenderPDEV*, FONTOBJ* font, const std::u16string& faceName,
                        ParsedTrueType* out) {
    ULONG size = 0;
    const auto* file = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
    if (file == nullptr) return -1;
    return ParseTrueTypeBytes(file, size, faceName, out);
}

// A glyph's data runs from its own loca entry to the next one, so two neighbouring entries must
// lie inside the table, even for the last glyph.
int LocateGlyph(const ParsedTrueType& font, DWORD glyph, DWORD* offset, DWORD* length) {
    const TrueTypeTable* loca = font.Find(kTagLoca);
    const TrueTypeTable* glyf = font.Find(kTagGlyf);
    if (loca == nullptr || glyf == nullptr || glyph >= font.numGlyphs || font.file == nullptr)
        return -1;
    const BYTE* l = font.file + loca->offset;
    ULONGLONG start = 0, end = 0;
    if (font.indexToLocFormat == 0) {
        if (!Fits(static_cast<ULONGLONG>(glyph) * 2, 4, loca->length)) return -1;
        // The short format stores half the offset: entries 100 and 150 mean bytes 200 to 300 of
        // glyf, a length of 100.
        start = 2ULL * Be16(l + 2 * glyph);
        end = 2ULL * Be16(l + 2 * glyph + 2);
    } else {
        if (!Fits(static_cast<ULONGLONG>(glyph) * 4, 8, loca->length)) return -1;
        start = Be32(l + 4 * glyph);
        end = Be32(l + 4 * glyph + 4);
    }
    // The order test must come first, since end - start would wrap when end is smaller. Equal
    // offsets pass and give length 0, as for a space.
    if (end < start || !Fits(start, end - start, glyf->length)) return -1;
    *offset = static_cast<DWORD>(glyf->offset + start);
    *length = static_cast<DWORD>(end - start);
    return 0;
}

std::vector<WORD> GlyphComponents(const ParsedTrueType& font, DWORD glyph) {
    std::vector<WORD> out;
    DWORD offset = 0, length = 0;
    if (LocateGlyph(font, glyph, &offset, &length) != 0 || length < 10) return out;
    const BYTE* g = font.file + offset;
    // A negative contour count marks a composite glyph. The count and the bounding box fill the
    // first 10 bytes, so the component records start there.
    if (static_cast<SHORT>(Be16(g)) >= 0) return out;
    DWORD at = 10;
    for (int guard = 0; guard < 1024; ++guard) {
        // A record cut off by the end of the glyph ends the walk, and the components found before
        // it are still returned.
        if (!Fits(at, 4, length)) break;
        const DWORD flags = Be16(g + at);
        out.push_back(static_cast<WORD>(Be16(g + at + 2)));
        at += 4;
        // The record's size depends on its flags: word or byte arguments, then one scale, two
        // scales or a 2x2 matrix. Flags 0x0029 mean word arguments, one scale and more to follow,
        // so the next record starts 4 + 4 + 2 = 10 bytes on. A clear 0x0020 marks the last record.
        at += (flags & 0x0001) != 0 ? 4 : 2;
        if ((flags & 0x0008) != 0)
            at += 2;
        else if ((flags & 0x0040) != 0)
            at += 4;
        else if ((flags & 0x0080) != 0)
            at += 8;
        if ((flags & 0x0020) == 0) break;
    }
    return out;
}

// Writes 8 fixed bytes, a GT segment holding a small sfnt, and the closing segment. Outlines are
// not included; they follow one by one as characters.
std::vector<BYTE> BuildTrueTypeFontHeader(const ParsedTrueType& font, WORD capacity,
                                          bool withoutMetrics) {
    static const DWORD kWithMetrics[] = {kTagCvt,  kTagFpgm, kTagGdir, kTagHead,
                                         kTagHhea, kTagHmtx, kTagMaxp, kTagPrep};
    static const DWORD kWithout[] = {kTagCvt, kTagFpgm, kTagGdir, kTagHead, kTagMaxp, kTagPrep};
    const DWORD* set = withoutMetrics ? kWithout : kWithMetrics;
    const DWORD c = withoutMetrics ? 6 : 8;
    DWORD total = 0;
    // Each table is padded to four bytes, so a length of 5 counts as 8. The sum must use the same
    // rounding as the copy loop below, because the segment length is written before the data.
    for (DWORD i = 0; i < c; ++i)
        if (const TrueTypeTable* t = font.Find(set[i])) total += (t->length + 3) & ~3u;
    std::vector<BYTE> h;
    h.reserve(32 + 16 * c + total);
    h.push_back(0);
    h.push_back(0);
    Put16(h, kSymbolSetTrueType);
    h.push_back(1);
    h.push_back(0);
    Put16(h, capacity);
    h.push_back('G');
    h.push_back('T');
    Put32(h, 12 + 16 * c + total);
    const size_t sfnt = h.size();
    Put32(h, font.version);
    Put16(h, c);
    DWORD power = 1, log2 = 0;
    // Finds the largest power of two within the table count, for the sfnt search fields. Eight
    // tables give 128, 3 and 0; six give 64, 2 and 32.
    while (power * 2 <= c) {
        power *= 2;
        ++log2;
    }
    Put16(h, 16 * power);
    Put16(h, log2);
    Put16(h, 16 * c - 16 * power);
    const size_t directory = h.size();
    h.resize(h.size() + 16 * c, 0);
    // Directory offsets count from the start of the sfnt, not of the header bytes. With 8 tables,
    // the first data lies at 12 + 128 = 140.
    DWORD offset = 12 + 16 * c;
    size_t entry = directory;
    for (DWORD i = 0; i < c; ++i) {
        BYTE* e = nullptr;
        // The gdir entry has a tag but zero checksum, offset and length. It tells the printer that
        // glyphs are downloaded separately.
        if (set[i] == kTagGdir) {
            e = h.data() + entry;
            entry += 16;
            const DWORD tag = kTagGdir;
            e[0] = static_cast<BYTE>(tag >> 24);
            e[1] = static_cast<BYTE>(tag >> 16);
            e[2] = static_cast<BYTE>(tag >> 8);
            e[3] = static_cast<BYTE>(tag);
            continue;
        }
        const TrueTypeTable* t = font.Find(set[i]);
        if (t == nullptr) continue;
        const BYTE* data = font.file + t->offset;
        DWORD sum = 0;
        // The sfnt checksum adds big-endian 32-bit words and wraps modulo 2^32. A short last word
        // is filled with zeros, so for length 6 the second word holds two data bytes.
        for (DWORD k = 0; k < t->length; k += 4) {
            BYTE word[4] = {};
            std::memcpy(word, data + k, std::min<DWORD>(4, t->length - k));
            sum += Be32(word);
        }
        std::vector<BYTE> fields;
        Put32(fields, t->tag);
        Put32(fields, sum);
        Put32(fields, offset);
        Put32(fields, t->length);
        std::memcpy(h.data() + entry, fields.data(), 16);
        entry += 16;
        h.insert(h.end(), data, data + t->length);
        // Pads the data while the directory keeps the true length, so the next table starts on a
        // four-byte boundary.
        h.resize(h.size() + (((t->length + 3) & ~3u) - t->length), 0);
        offset += (t->length + 3) & ~3u;
    }
    (void)sfnt;
    Put16(h, 0xFFFF);
    Put32(h, 0);
    return h;
}

// An empty glyph still gets a full record, so its code is defined and, with metrics, its advance
// is kept.
std::vector<BYTE> BuildTrueTypeChar(const ParsedTrueType& font, DWORD glyph, bool withoutMetrics) {
    DWORD offset = 0, length = 0;
    if (LocateGlyph(font, glyph, &offset, &length) != 0) length = 0;
    // The record's size field is 16 bits.
    if (length > 0xFFFF - 10) length = 0;
    std::vector<BYTE> c;
    c.push_back(1);
    c.push_back(withoutMetrics ? 1 : 0);
    // The size counts itself and the glyph index, 4 bytes, plus 4 more for the bearing and
    // advance: 100 bytes of outline give 104 or 108.
    Put16(c, (withoutMetrics ? 8 : 4) + length);
    if (withoutMetrics) {
        DWORD lsb = 0, advance = 0;
        const TrueTypeTable* hmtx = font.Find(kTagHmtx);
        const DWORD pairs = font.numberOfHMetrics;
        if (hmtx != nullptr && pairs > 0) {
            const BYTE* m = font.file + hmtx->offset;
            // Glyphs past the last full pair share its advance and have only a bearing of their
            // own. With 3 pairs, glyph 5 takes its advance from byte 8 and its bearing from byte
            // 12 + 2 * 2 = 16.
            if (glyph < pairs || pairs == font.numGlyphs) {
                if (Fits(4ULL * glyph, 4, hmtx->length)) {
                    advance = Be16(m + 4 * glyph);
                    lsb = Be16(m + 4 * glyph + 2);
                }
            } else {
                if (Fits(4ULL * (pairs - 1), 4, hmtx->length)) advance = Be16(m + 4 * (pairs - 1));
                const ULONGLONG at = 4ULL * pairs + 2ULL * (glyph - pairs);
                if (Fits(at, 2, hmtx->length)) lsb = Be16(m + at);
            }
        }
        Put16(c, lsb);
        Put16(c, advance);
    }
    Put16(c, glyph);
    if (length > 0) c.insert(c.end(), font.file + offset, font.file + offset + length);
    return c;
}

// On success the font is at the front of the list, with its header sent but perhaps no characters
// yet. Fonts are matched by name alone, so different fonts need different names.
int EnsureFontDownloaded(RenderPDEV* pdev, FONTOBJ*, STROBJ*, DWORD runLength, int kind,
                         const TextAttributes& attributes, const ParsedTrueType* parsed) {
    DownloadedFontList* list = ListOf(pdev, true);
    if (list == nullptr || attributes.fontName.empty()) return -1;
    if (kind == kFontKindTrueType && parsed == nullptr) return -1;
    auto it = std::find_if(list->fonts.begin(), list->fonts.end(),
                           [&](const DownloadedFont& f) { return f.name == attributes.fontName; });
    // The run length stands for the most new glyphs it could bring. A small font with 1000 codes
    // is dropped for a run of 24, since 1000 + 24 reaches 1024.
    if (it != list->fonts.end() && !it->large && it->table.size() + runLength >= kSmallCharTable) {
        if (RemoveDownloadedFont(pdev, list, it) != 0) return -1;
        it = list->fonts.end();
    }
    if (it != list->fonts.end()) {
        // splice relinks the node without copying the font, keeping the list in order of use.
        list->fonts.splice(list->fonts.begin(), list->fonts, it);
        return 0;
    }
    DownloadedFont font;
    font.name = attributes.fontName;
    font.kind = kind;
    if (runLength < kSmallCharTable) {
        font.capacity = kSmallCharTable;
    } else {
        font.large = true;
        font.capacity = kind == kFontKindTrueType ? parsed->numGlyphs : runLength;
        // The lower bound makes room for the whole run even if the font claims fewer glyphs: 3000
        // glyphs and a run of 5000 give 5000. Taking the minimum first keeps the lower bound from
        // passing the upper one, which std::clamp requires.
        font.capacity = std::clamp<DWORD>(font.capacity, std::min<DWORD>(runLength, kMaxCharCodes),
                                          kMaxCharCodes);
    }
    // The header's table set decides how its characters carry their
    // metrics: asked of the description once, for the font's life.
    font.withoutMetrics = kind == kFontKindTrueType && WithoutMetrics(pdev);
    const std::vector<BYTE> header =
        kind == kFontKindTrueType
            ? BuildTrueTypeFontHeader(*parsed, static_cast<WORD>(font.capacity),
                                      font.withoutMetrics)
            : BitmapFontHeader(pdev, static_cast<WORD>(font.capacity));
    if (WriteFontHeader(pdev, list, font.name, header) != 0) return -1;
    // Listed only once the whole header went out, so a failed download is tried again by the next
    // run.
    list->fonts.push_front(std::move(font));
    list->stats.fonts = static_cast<DWORD>(list->fonts.size());
    return 0;
}

// Translates the handles in place and sends the glyphs the font lacks. After -1 the array may hold
// a mix of handles and codes and must not be used as either.
int DownloadCharacters(RenderPDEV* pdev, FONTOBJ* fontObject, STROBJ* text, DWORD runLength,
                       GLYPHPOS* glyphs, int kind, const TextAttributes& attributes,
                       const ParsedTrueType* parsed, DWORD* codes) {
    DownloadedFontList* list = ListOf(pdev, false);
    if (list == nullptr || list->fonts.empty() || codes == nullptr || runLength == 0) return -1;
    if (list->fonts.front().name != attributes.fontName) return -1;
    // A run of glyphs the font has already: only their codes (codes never
    // reach kNone, the table stops below it).
    {
        const DownloadedFont& font = list->fonts.front();
        for (DWORD i = 0; i < runLength; ++i) {
            const WORD code = font.codes.Find(codes[i]);
            if (code == GlyphCodes::kNone) {
                // A new glyph: the handles before it are put back (the
                // table holds each code's handle) for the full road.
                for (DWORD k = 0; k < i; ++k) codes[k] = font.table[codes[k]];
                break;
            }
            codes[i] = code;
            if (i + 1 == runLength) return 0;
        }
    }
    // A table that cannot take the run's new glyphs starts again with a fresh one.
    {
        DownloadedFont& font = list->fonts.front();
        // A set, so a new glyph repeated in the run counts once.
        std::set<HGLYPH> fresh;
        for (DWORD i = 0; i < runLength; ++i)
            if (font.codes.Find(codes[i]) == GlyphCodes::kNone) fresh.insert(codes[i]);
        if (font.table.size() + fresh.size() > font.capacity) {
            // The fresh font starts with an empty table, so the whole run is sent again, including
            // glyphs the old one had. This works because codes still holds handles at this point.
            if (RemoveDownloadedFont(pdev, list, list->fonts.begin()) != 0) return -1;
            if (EnsureFontDownloaded(pdev, fontObject, text, runLength, kind, attributes, parsed) !=
                0)
                return -1;
        }
    }
    // Taken anew, because a restart above erased the entry that earlier references named.
    DownloadedFont& font = list->fonts.front();
    const bool withoutMetrics = kind == kFontKindTrueType && font.withoutMetrics;
    bool begun = false;
    for (DWORD i = 0; i < runLength; ++i) {
        HGLYPH handle = codes[i];
        // Looked up again for each glyph, since an earlier one in this run may have just added it:
        // handles 7, 9, 7 on an empty font become 0, 1, 0.
        const WORD found = font.codes.Find(handle);
        if (found != GlyphCodes::kNone) {
            codes[i] = found;
            continue;
        }
        const WORD code = static_cast<WORD>(font.table.size());
        // The character group is opened at the first glyph to send, so it is opened once for the
        // run and closed once after the loop.
        if (!begun) {
            if (BeginChar(pdev, font.name) != 0) return -1;
            begun = true;
        }
        if (kind == kFontKindTrueType) {
            // A glyph handle the font does not have is its missing glyph.
            const DWORD glyph = handle < parsed->numGlyphs ? handle : 0;
            if (SendChar(pdev, list, code, BuildTrueTypeChar(*parsed, glyph, withoutMetrics)) != 0)
                return -1;
            // Components go out inside the same group, since they belong to the same font.
            if (SendComponents(pdev, list, font, *parsed, glyph, withoutMetrics, 0) != 0) return -1;
        } else {
            GLYPHPOS* position = glyphs != nullptr ? &glyphs[i] : nullptr;
            // Carries only the handle, with no bitmap attached, so GlyphBitsOf turns to the
            // engine.
            GLYPHPOS asked{handle, nullptr, POINTL{0, 0}};
            if (SendChar(pdev, list, code,
                         BitmapChar(GlyphBitsOf(fontObject,
                                                position != nullptr ? position : &asked))) != 0)
                return -1;
        }
        // Recorded only after a successful send. The original handle is kept even where glyph 0
        // was sent in its place, so the same handle finds this code next time.
        font.table.push_back(handle);
        font.codes.Add(handle, code);
        ++list->stats.characters;
        codes[i] = code;
    }
    if (begun && PxlWriteByte(pdev, kPxlOpEndChar) != 0) return -1;
    return 0;
}

// Works from the least recently used end and stops at the first failure; going on would retry the
// same font without end.
void RemoveAllDownloadedFonts(RenderPDEV* pdev) {
    DownloadedFontList* list = ListOf(pdev, false);
    if (list == nullptr) return;
    while (!list->fonts.empty()) {
        auto last = std::prev(list->fonts.end());
        if (RemoveDownloadedFont(pdev, list, last) != 0) return;
    }
    ResetPclXlCharacterState(&pdev->stateCache);
}

void EndPageDownloadedFonts(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    if ((pdev->page.storeControl & kStoreActive) == 0) return;
    // The one-page store of automatic colour plays each page back once and
    // in order, so what a page downloaded is still in the printer for the
    // next.  Stores that play pages again or out of order (copies, posters,
    // booklets) need each page to carry its own fonts.
    const JobSettings& job = pdev->jobSettings;
    // Any one of the three settings is enough to have the page drop its fonts.
    if (job.storeForCopies == 0 && job.poster == 0 && job.booklet == 0) return;
    RemoveAllDownloadedFonts(pdev);
}

// The statistics go with the list, so the counts start again from zero at the next download.
void ForgetDownloadedFonts(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    pdev->downloadedFonts.reset();
}

DownloadStatistics GetDownloadStatistics(const RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->downloadedFonts == nullptr) return {};
    DownloadStatistics s = pdev->downloadedFonts->stats;
    // Counted from the list itself, so the figure is right whatever the stored count says.
    s.fonts = static_cast<DWORD>(pdev->downloadedFonts->fonts.size());
    return s;
}

}  // namespace Zqpf
