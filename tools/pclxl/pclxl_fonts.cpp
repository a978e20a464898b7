/*
 * Rebuilds the fonts that a decoded stream downloads and checks the text against them. DecodeFonts
 * walks the operators in stream order, joins the header pieces sent between begin and end, and
 * hands the whole to ParseHeader; character data goes to ParseChar, which needs the technology
 * that the header gave. Two maps keyed by font name tie the operators together: one holds the
 * fonts now present, the other the codes sent for each. The walk stops at the first breach and
 * puts the operator's offset into the message.
 */
#include "pclxl/pclxl_fonts.h"

#include <set>

namespace kelpxl {

namespace {

constexpr std::uint8_t kBeginFontHeader = 0x4F;
constexpr std::uint8_t kReadFontHeader = 0x50;
constexpr std::uint8_t kEndFontHeader = 0x51;
constexpr std::uint8_t kBeginChar = 0x52;
constexpr std::uint8_t kReadChar = 0x53;
constexpr std::uint8_t kRemoveFont = 0x55;
constexpr std::uint8_t kSetFont = 0x6F;
constexpr std::uint8_t kText = 0xA8;
constexpr unsigned kCharCode = 0xA2;
constexpr unsigned kFontName = 0xA8;
constexpr unsigned kTextData = 0xAB;

// Reads big-endian numbers from a string it only refers to, so the string must outlive it. The
// readers do no bounds check; a caller asks Has first.
struct Bytes {
    const std::string& s;
    // Comparing with what is left avoids at + n, which could wrap for a huge declared size where
    // std::size_t is 32 bits wide.
    bool Has(std::size_t at, std::size_t n) const { return at <= s.size() && n <= s.size() - at; }
    unsigned U8(std::size_t at) const { return static_cast<unsigned char>(s[at]); }
    // High byte first: the bytes 0x47 0x54 give 0x4754, the letters GT.
    unsigned U16(std::size_t at) const { return (U8(at) << 8) | U8(at + 1); }
    std::uint32_t U32(std::size_t at) const {
        return (static_cast<std::uint32_t>(U16(at)) << 16) | U16(at + 2);
    }
};

std::string At(const Operator& op, const std::string& what) {
    return "at " + std::to_string(op.offset) + ": " + what;
}

std::string NameOf(const Operator& op) {
    const Attribute* a = op.Find(kFontName);
    return a != nullptr ? a->value.Text() : std::string();
}

// Reads the fixed 8 bytes, then walks segments, each a 2-byte id, a 4-byte size and that many
// bytes. The walk ends at the null segment 0xFFFF, which must be empty and must be the last thing
// in the header, so the shortest header accepted has 8 + 6 = 14 bytes. Segments other than GT and
// BR are stepped over by their size.
bool ParseHeader(const std::string& h, DownloadedFontInfo* f, std::string* why) {
    Bytes b{h};
    if (!b.Has(0, 8)) return *why = "font header shorter than 8 bytes", false;
    if (b.U8(0) != 0) return *why = "font header format is not 0", false;
    f->symbolSet = b.U16(2);
    f->technology = static_cast<int>(b.U8(4));
    f->characters = b.U16(6);
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (!b.Has(at, 6)) return *why = "font header segment cut short", false;
        const unsigned id = b.U16(at);
        const std::uint32_t size = b.U32(at + 2);
        at += 6;
        if (!b.Has(at, size)) return *why = "font header segment longer than the header", false;
        if (id == 0xFFFF) {
            if (size != 0) return *why = "null segment with data", false;
            ended = true;
        } else if (id == 0x4754) {  // GT
            if (size < 12) return *why = "GT segment without an offset table", false;
            f->sfntVersion = b.U32(at);
            f->numTables = b.U16(at + 4);
            // The offset table takes 12 bytes and each directory entry 16, so 10 tables need at
            // least 172 bytes. The ULL makes the product 64 bits wide.
            if (12 + 16ULL * f->numTables > size)
                return *why = "GT directory past its segment", false;
            for (unsigned t = 0; t < f->numTables; ++t) {
                const std::size_t e = at + 12 + 16 * t;
                DownloadedTable table;
                table.tag = h.substr(e, 4);
                table.checksum = b.U32(e + 4);
                table.offset = b.U32(e + 8);
                table.length = b.U32(e + 12);
                // Skipped entries still count in numTables, so tables may be shorter than it.
                if (table.tag == std::string(4, '\0')) continue;  // an unused entry
                if (table.length > 0) {
                    // Offsets count from the start of the segment data. The sum is done in 64
                    // bits, since two 32-bit fields could wrap to a small number and pass.
                    if (static_cast<std::uint64_t>(table.offset) + table.length > size)
                        return *why = "table " + table.tag + " past its segment", false;
                    std::uint32_t sum = 0;
                    // Adds the table up as big-endian 32-bit words, with zeros filling the last
                    // one, and lets the sum wrap at 32 bits. The five bytes 01 02 03 04 05 give
                    // 0x01020304 + 0x05000000 = 0x06020304.
                    for (std::uint32_t k = 0; k < table.length; k += 4) {
                        std::uint32_t word = 0;
                        for (std::uint32_t j = 0; j < 4; ++j)
                            word = (word << 8) |
                                   (k + j < table.length ? b.U8(at + table.offset + k + j) : 0);
                        sum += word;
                    }
                    // A mismatch is recorded for the caller and does not fail the parse.
                    table.checksumHolds = sum == table.checksum;
                } else {
                    table.checksumHolds = table.checksum == 0;
                }
                f->tables.push_back(table);
            }
        } else if (id == 0x4252) {  // BR
            if (size < 4) return *why = "BR segment too short", false;
            f->xResolution = b.U16(at);
            f->yResolution = b.U16(at + 2);
        }
        at += size;
    }
    if (at != h.size()) return *why = "bytes after the null segment", false;
    return true;
}

bool ParseChar(const std::string& d, int technology, DownloadedChar* c, std::string* why) {
    Bytes b{d};
    if (!b.Has(0, 2)) return *why = "character cut short", false;
    const unsigned format = b.U8(0);
    c->charClass = static_cast<int>(b.U8(1));
    if (technology == 254) {
        if (format != 0 || c->charClass != 0 || !b.Has(0, 10))
            return *why = "bitmap character is not format 0 class 0", false;
        c->left = static_cast<std::int16_t>(b.U16(2));
        c->top = static_cast<std::int16_t>(b.U16(4));
        c->width = b.U16(6);
        c->height = b.U16(8);
        // Rows are padded to whole bytes: a width of 10 takes 2 bytes, so a height of 3 needs 6,
        // and with its 10-byte head the data must be 16 bytes long.
        const std::size_t rows = static_cast<std::size_t>((c->width + 7) / 8) * c->height;
        if (d.size() != 10 + rows) return *why = "bitmap rows do not match the size", false;
        for (std::size_t i = 10; i < d.size(); ++i)
            c->inkBits += static_cast<std::size_t>(__builtin_popcount(b.U8(i)));
        return true;
    }
    if (format != 1 || (c->charClass != 0 && c->charClass != 1) || !b.Has(0, 4))
        return *why = "TrueType character is not format 1 class 0 or 1", false;
    const unsigned size = b.U16(2);
    // The size field counts itself and what follows, but not the format and class bytes before it.
    // A class 0 character with an empty glyph is 6 bytes long and says 4.
    if (size + 2 != d.size()) return *why = "character size field does not match", false;
    std::size_t at = 4;
    if (c->charClass == 1) {
        if (!b.Has(at, 4)) return *why = "class 1 metrics cut short", false;
        c->leftSideBearing = static_cast<std::int16_t>(b.U16(at));
        c->advance = b.U16(at + 2);
        at += 4;
    }
    if (!b.Has(at, 2)) return *why = "glyph id cut short", false;
    c->glyphId = b.U16(at);
    at += 2;
    c->glyphBytes = d.size() - at;
    // An empty glyph is valid and leaves contours at 0. Otherwise the 10-byte glyph header must be
    // there; its first field is read as signed because TrueType marks a composite glyph with a
    // negative count.
    if (c->glyphBytes > 0) {
        if (c->glyphBytes < 10) return *why = "glyph shorter than its header", false;
        c->contours = static_cast<std::int16_t>(b.U16(at));
    }
    return true;
}

}  // namespace

bool DecodeFonts(const Stream& stream, FontTraffic* out, std::string* error) {
    *out = FontTraffic{};
    // Holds an index and not a pointer, because downloads can move its elements when it grows.
    std::map<std::string, std::size_t> live;  // name -> index of its download
    // Entries stay here after RemoveFont, which is how Text tells a removed font from one never
    // downloaded.
    std::map<std::string, std::set<unsigned>> codes;
    std::string header, headerFont, charFont, currentFont;
    std::size_t pieces = 0;
    std::string why;
    for (const Operator& op : stream.operators) {
        switch (op.code) {
            case kBeginFontHeader:
                headerFont = NameOf(op);
                if (live.count(headerFont) != 0)
                    return *error = At(op, "font " + headerFont + " downloaded twice"), false;
                header.clear();
                pieces = 0;
                break;
            case kReadFontHeader:
                header += op.data.value_or("");
                ++pieces;
                break;
            case kEndFontHeader: {
                DownloadedFontInfo f;
                f.name = headerFont;
                f.headerBytes = header.size();
                f.headerPieces = pieces;
                if (!ParseHeader(header, &f, &why)) return *error = At(op, why), false;
                out->headerBytes += header.size();
                live[headerFont] = out->downloads.size();
                // Creates the entry that Text relies on for a live font, and forgets the codes of
                // an earlier font with the same name.
                codes[headerFont].clear();
                out->downloads.push_back(std::move(f));
                break;
            }
            case kBeginChar:
                charFont = NameOf(op);
                if (live.count(charFont) == 0)
                    return *error = At(op, "characters of a font never downloaded"), false;
                break;
            case kReadChar: {
                if (live.count(charFont) == 0)
                    return *error = At(op, "character outside BeginChar"), false;
                DownloadedFontInfo& f = out->downloads[live[charFont]];
                const Attribute* code = op.Find(kCharCode);
                DownloadedChar c;
                c.code = code != nullptr && !code->value.numbers.empty()
                             ? static_cast<unsigned>(code->value.numbers[0])
                             : 0;
                if (!ParseChar(op.data.value_or(""), f.technology, &c, &why))
                    return *error = At(op, why), false;
                out->charBytes += op.data.value_or("").size();
                // Code 0xFFFF marks a component, which may come many times; it is counted but kept
                // out of the range check and the code set, so a Text operator that uses it with
                // this font fails.
                if (c.code == 0xFFFF) {
                    ++f.componentChars;
                } else {
                    if (c.code >= f.characters)
                        return *error = At(op, "code beyond the font's characters"), false;
                    if (!codes[charFont].insert(c.code).second)
                        return *error = At(op, "code downloaded twice"), false;
                }
                f.chars.push_back(c);
                break;
            }
            case kRemoveFont: {
                const std::string name = NameOf(op);
                auto it = live.find(name);
                if (it == live.end()) return *error = At(op, "removal of an unknown font"), false;
                out->downloads[it->second].removed = true;
                live.erase(it);
                break;
            }
            case kSetFont:
                currentFont = NameOf(op);
                break;
            case kText: {
                ++out->textOperators;
                const Attribute* data = op.Find(kTextData);
                if (data == nullptr) return *error = At(op, "Text without TextData"), false;
                out->textCharacters += data->value.numbers.size();
                auto it = codes.find(currentFont);
                if (live.count(currentFont) == 0) {
                    if (it != codes.end())
                        return *error = At(op, "Text with a font already removed"), false;
                    break;  // a printer-resident font: nothing to check
                }
                for (double n : data->value.numbers)
                    if (it->second.count(static_cast<unsigned>(n)) == 0)
                        return *error = At(op, "Text with a code never downloaded"), false;
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace kelpxl
