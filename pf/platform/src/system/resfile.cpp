/*
 * Turns the bytes of a resource library into a ResourceContent and back. Reading checks the header
 * first, then both table ranges, then each entry, copying names, data and texts out as it goes.
 * Writing refuses colliding or unwritable entries, computes the final size, and only then builds
 * the file, reserving the tables first and filling each entry once its blocks have an offset. Both
 * directions build the same folded key for a resource, so they agree on what counts as a
 * duplicate. Results are built in locals and moved to the caller at the end, so a refused input
 * leaves the caller's object as it was.
 */
#include "resfile.h"

#include <cstring>
#include <set>
#include <tuple>

namespace pfres {
namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'R', 'E', 'S'};
// The two bits are independent: an entry whose type and name are both texts carries 3.
constexpr std::uint16_t kTypeIsName = 1;
constexpr std::uint16_t kNameIsName = 2;

// Assembling the value byte by byte makes it independent of the host's byte order and of the
// alignment of p. The caller must have checked that the bytes exist.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit. Bytes 10 02 00 00 (hex) give 0x210, that is 528.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Overwrites bytes that are already there: `out` must reach past at + 1, since the index is not
// checked and the vector does not grow.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Only a to z change, so u'b' (0x62) becomes u'B' (0x42), while an accented letter stays distinct
// from its capital.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

std::u16string Folded(const std::u16string& s) {
    std::u16string r(s);
    for (char16_t& c : r) c = FoldCase(c);
    return r;
}

// Identity of an id for duplicate checks: names folded, numbers as numbers.
std::tuple<bool, std::uint16_t, std::u16string> IdKey(const ResourceId& id) {
    // The number of a named id is zeroed, so a leftover value there cannot make two equal names
    // differ. The leading bool keeps the text "10" apart from the number 10. SameId must follow
    // the same rule.
    return {id.IsName(), id.IsName() ? std::uint16_t(0) : id.number,
            id.IsName() ? Folded(id.name) : std::u16string()};
}

// Returns false every time, so a check can store its reason and leave in one statement. A null
// `reason` is allowed.
bool Fail(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

// True when [offset, offset + length) lies inside a file of `size` bytes; the
// sum is taken in 64 bits so that no field can wrap around.
bool Inside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    // The offset is tested first, so the subtraction cannot go below zero. With size 100, offset
    // 96 and length 4 pass but length 5 fails; offset 100 with length 0 passes, which empty blocks
    // at the end need.
    return offset <= size && length <= size - offset;
}

bool ReadName(const std::uint8_t* data, std::size_t size, std::uint32_t offset,
              std::u16string& name, std::string* reason) {
    // The length field itself must lie in the file before it may be read; the text it announces
    // gets its own check below.
    if (!Inside(offset, 2, size)) return Fail(reason, "name record beyond the end of the file");
    std::uint16_t length = Get16(data + offset);
    // An id counts as a name only while its text is not empty, so an empty record would come out
    // as the number 0.
    if (length == 0) return Fail(reason, "empty name record");
    if (!Inside(std::uint64_t(offset) + 2, std::uint64_t(length) * 2, size))
        return Fail(reason, "name text beyond the end of the file");
    name.resize(length);
    for (std::uint16_t i = 0; i < length; ++i) name[i] = Get16(data + offset + 2 + 2 * i);
    return true;
}

bool ReadId(const std::uint8_t* data, std::size_t size, bool isName, std::uint32_t field,
            ResourceId& id, std::string* reason) {
    if (isName) return ReadName(data, size, field, id.name, reason);
    // The range is checked before narrowing: 0x10000 would otherwise be cut down to 0.
    if (field == 0 || field > 0xFFFF) return Fail(reason, "resource number out of range");
    id.number = static_cast<std::uint16_t>(field);
    return true;
}

}  // namespace

bool SameId(const ResourceId& a, const ResourceId& b) {
    if (a.IsName() != b.IsName()) return false;
    if (!a.IsName()) return a.number == b.number;
    if (a.name.size() != b.name.size()) return false;
    for (std::size_t i = 0; i < a.name.size(); ++i)
        if (FoldCase(a.name[i]) != FoldCase(b.name[i])) return false;
    return true;
}

bool HasResourceMagic(const std::uint8_t* data, std::size_t size) {
    // The size test comes first and stops the comparison, so inputs shorter than the magic are not
    // read.
    return size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

bool ReadResourceFile(const std::uint8_t* data, std::size_t size, ResourceContent& content,
                      std::string* reason) {
    if (size < kHeaderSize) return Fail(reason, "file shorter than its header");
    if (!HasResourceMagic(data, size)) return Fail(reason, "not a resource library");
    if (Get16(data + 4) != kFormatVersion) return Fail(reason, "unsupported format version");
    std::uint16_t headerSize = Get16(data + 6);
    if (headerSize < kHeaderSize || headerSize > size) return Fail(reason, "bad header size");
    // Besides catching cut files, this limits size to 32 bits. The offset sums in the loops below
    // are done in 32 bits and, once Inside has passed, cannot wrap because of it.
    if (Get32(data + 8) != size) return Fail(reason, "file size does not match its header");

    std::uint32_t resourceCount = Get32(data + 12), resourceTable = Get32(data + 16);
    std::uint32_t stringCount = Get32(data + 20), stringTable = Get32(data + 24);
    // Tables are measured against the header size given in the file, not kHeaderSize, so a longer
    // header is stepped over. An empty table may sit exactly at the end of the file.
    if (resourceTable < headerSize ||
        !Inside(resourceTable, std::uint64_t(resourceCount) * kResourceEntrySize, size))
        return Fail(reason, "resource table beyond the end of the file");
    if (stringTable < headerSize ||
        !Inside(stringTable, std::uint64_t(stringCount) * kStringEntrySize, size))
        return Fail(reason, "string table beyond the end of the file");

    ResourceContent result;
    // The table check has already bounded the count by the file's size, so a made-up count cannot
    // force a huge reservation here.
    result.resources.reserve(resourceCount);
    std::set<std::tuple<std::tuple<bool, std::uint16_t, std::u16string>,
                        std::tuple<bool, std::uint16_t, std::u16string>, std::uint16_t>>
        seen;
    for (std::uint32_t i = 0; i < resourceCount; ++i) {
        const std::uint8_t* e = data + resourceTable + std::size_t(i) * kResourceEntrySize;
        std::uint16_t flags = Get16(e);
        if (flags & ~(kTypeIsName | kNameIsName)) return Fail(reason, "unknown resource flags");
        ResourceItem item;
        item.language = Get16(e + 2);
        if (!ReadId(data, size, flags & kTypeIsName, Get32(e + 4), item.type, reason) ||
            !ReadId(data, size, flags & kNameIsName, Get32(e + 8), item.name, reason))
            return false;
        std::uint32_t offset = Get32(e + 12), length = Get32(e + 16);
        if (!Inside(offset, length, size)) return Fail(reason, "resource data beyond the end");
        // The key holds folded names, so "Logo" and "LOGO" in the same type and language collide,
        // while the stored item keeps its original spelling.
        if (!seen.insert({IdKey(item.type), IdKey(item.name), item.language}).second)
            return Fail(reason, "resource entered twice");
        item.data.assign(data + offset, data + offset + length);
        result.resources.push_back(std::move(item));
    }

    result.strings.reserve(stringCount);
    std::set<std::pair<std::uint16_t, std::uint16_t>> seenStrings;
    for (std::uint32_t i = 0; i < stringCount; ++i) {
        const std::uint8_t* e = data + stringTable + std::size_t(i) * kStringEntrySize;
        StringItem item;
        item.id = Get16(e);
        item.language = Get16(e + 2);
        std::uint32_t offset = Get32(e + 4), length = Get32(e + 8);
        // The length counts UTF-16 units, hence the doubling, done in 64 bits. Zero is accepted:
        // unlike a name, a string may be empty.
        if (!Inside(offset, std::uint64_t(length) * 2, size))
            return Fail(reason, "string text beyond the end of the file");
        if (!seenStrings.insert({item.id, item.language}).second)
            return Fail(reason, "string entered twice");
        item.text.resize(length);
        for (std::uint32_t k = 0; k < length; ++k) item.text[k] = Get16(data + offset + 2 * k);
        result.strings.push_back(std::move(item));
    }
    content = std::move(result);
    return true;
}

bool WriteResourceFile(const ResourceContent& content, std::vector<std::uint8_t>& out,
                       std::string* reason) {
    std::set<std::tuple<std::tuple<bool, std::uint16_t, std::u16string>,
                        std::tuple<bool, std::uint16_t, std::u16string>, std::uint16_t>>
        seen;
    for (const ResourceItem& r : content.resources) {
        if ((!r.type.IsName() && r.type.number == 0) || (!r.name.IsName() && r.name.number == 0))
            return Fail(reason, "resource number 0");
        // A name record stores its length in 16 bits, so a longer text would be written with a
        // truncated length.
        if (r.type.name.size() > 0xFFFF || r.name.name.size() > 0xFFFF)
            return Fail(reason, "resource name too long");
        if (!seen.insert({IdKey(r.type), IdKey(r.name), r.language}).second)
            return Fail(reason, "resource entered twice");
    }
    std::set<std::pair<std::uint16_t, std::uint16_t>> seenStrings;
    for (const StringItem& s : content.strings)
        if (!seenStrings.insert({s.id, s.language}).second)
            return Fail(reason, "string entered twice");

    // The layout is computed in 64 bits first, so that an oversized content
    // is refused instead of written with wrapped offsets.
    std::uint64_t end = kHeaderSize + content.resources.size() * kResourceEntrySize +
                        content.strings.size() * kStringEntrySize;
    auto align = [](std::uint64_t v) { return (v + 3) & ~std::uint64_t(3); };
    for (const ResourceItem& r : content.resources) {
        if (r.type.IsName()) end = align(end) + 2 + 2 * r.type.name.size();
        if (r.name.IsName()) end = align(end) + 2 + 2 * r.name.name.size();
        end = align(end) + r.data.size();
    }
    for (const StringItem& s : content.strings) end = align(end) + 2 * s.text.size();
    end = align(end);
    // Past this point counts, offsets and lengths fit 32 bits, which the narrowing casts below
    // depend on.
    if (end > 0xFFFFFFFFu) return Fail(reason, "resource library larger than 4 GiB");

    std::vector<std::uint8_t> file(kHeaderSize);
    // Pads the file to a multiple of 4, appends `bytes` zero bytes and returns where they start.
    // It hands out an offset because resizing may move the buffer, so pointers into `file` must
    // not be kept across a call. Padding and the reserved fields stay zero because nothing writes
    // to them afterwards.
    auto place = [&file](std::size_t bytes) {
        file.resize((file.size() + 3) & ~std::size_t(3));
        std::size_t at = file.size();
        file.resize(at + bytes);
        return at;
    };
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    Put16(file, 4, kFormatVersion);
    Put16(file, 6, kHeaderSize);
    // Both tables are reserved before any name or data, so entry positions are fixed while the
    // blocks are appended behind them.
    std::size_t resourceTable = place(content.resources.size() * kResourceEntrySize);
    std::size_t stringTable = place(content.strings.size() * kStringEntrySize);
    Put32(file, 12, static_cast<std::uint32_t>(content.resources.size()));
    Put32(file, 16, static_cast<std::uint32_t>(resourceTable));
    Put32(file, 20, static_cast<std::uint32_t>(content.strings.size()));
    Put32(file, 24, static_cast<std::uint32_t>(stringTable));

    auto placeName = [&](const std::u16string& name) {
        std::size_t at = place(2 + 2 * name.size());
        Put16(file, at, static_cast<std::uint16_t>(name.size()));
        for (std::size_t i = 0; i < name.size(); ++i) Put16(file, at + 2 + 2 * i, name[i]);
        return static_cast<std::uint32_t>(at);
    };
    for (std::size_t i = 0; i < content.resources.size(); ++i) {
        const ResourceItem& r = content.resources[i];
        std::size_t e = resourceTable + i * kResourceEntrySize;
        std::uint16_t flags =
            (r.type.IsName() ? kTypeIsName : 0) | (r.name.IsName() ? kNameIsName : 0);
        std::uint32_t type = r.type.IsName() ? placeName(r.type.name) : r.type.number;
        std::uint32_t name = r.name.IsName() ? placeName(r.name.name) : r.name.number;
        std::size_t at = place(r.data.size());
        // Empty data still gets a valid offset from place(), but the copy is skipped because
        // data() of an empty vector may be null.
        if (!r.data.empty()) std::memcpy(file.data() + at, r.data.data(), r.data.size());
        Put16(file, e, flags);
        Put16(file, e + 2, r.language);
        Put32(file, e + 4, type);
        Put32(file, e + 8, name);
        Put32(file, e + 12, static_cast<std::uint32_t>(at));
        Put32(file, e + 16, static_cast<std::uint32_t>(r.data.size()));
    }
    for (std::size_t i = 0; i < content.strings.size(); ++i) {
        const StringItem& s = content.strings[i];
        std::size_t e = stringTable + i * kStringEntrySize;
        std::size_t at = place(2 * s.text.size());
        for (std::size_t k = 0; k < s.text.size(); ++k) Put16(file, at + 2 * k, s.text[k]);
        Put16(file, e, s.id);
        Put16(file, e + 2, s.language);
        Put32(file, e + 4, static_cast<std::uint32_t>(at));
        Put32(file, e + 8, static_cast<std::uint32_t>(s.text.size()));
    }
    // Adds only the closing padding. The size field has to come after it, because the reader
    // refuses a file whose real size differs.
    place(0);
    Put32(file, 8, static_cast<std::uint32_t>(file.size()));
    out = std::move(file);
    return true;
}

}  // namespace pfres
