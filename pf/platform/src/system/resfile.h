// The resource-library file: the layer's own format for a module's string
// tables, bitmaps, icons and binary resources.  It is only ever read as data.
// The resource compiler (tools/kelres) writes it with WriteResourceFile and
// the module loader reads it with ReadResourceFile, so both agree on one
// definition.
//
// All numbers are little-endian.  Offsets count from the start of the file.
//
//   Header (32 bytes)
//     0  4 bytes  magic "KRES"
//     4  u16      format version, 1
//     6  u16      header size in bytes, at least 32 (later versions may add
//                 fields; readers skip what they do not know)
//     8  u32      file size in bytes; must equal the real size, so a cut file
//                 is caught before anything else is read
//    12  u32      number of resource entries
//    16  u32      offset of the resource table
//    20  u32      number of string entries
//    24  u32      offset of the string table
//    28  u32      reserved, 0
//
//   Resource entry (24 bytes each)
//     0  u16      flags: 1 = the type is a name, 2 = the name is a name;
//                 other bits must be 0
//     2  u16      language (0 = neutral)
//     4  u32      type: an integer 1..65535, or the offset of a name record
//     8  u32      name: an integer 1..65535, or the offset of a name record
//    12  u32      offset of the data
//    16  u32      size of the data in bytes
//    20  u32      reserved, 0
//
//   String entry (12 bytes each): strings are kept by number, not in blocks
//     0  u16      string number
//     2  u16      language
//     4  u32      offset of the text (UTF-16LE, no terminator)
//     8  u32      length of the text in UTF-16 units
//
//   Name record: u16 length in UTF-16 units (at least 1), then the units.
//
// The writer puts the tables right after the header and the name records,
// texts and data after them, each at a 4-byte boundary; readers rely on none
// of this.  A reader accepts a file only when every table, name, text and
// data block lies inside the file, and no two entries share type, name and
// language (or number and language for strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pfres {

constexpr std::uint16_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kResourceEntrySize = 24;
constexpr std::size_t kStringEntrySize = 12;

// A resource type or name: an integer, or (when `name` is not empty) a text.
struct ResourceId {
    std::uint16_t number = 0;
    std::u16string name;

    bool IsName() const { return !name.empty(); }
};

// Texts of names compare without case (ASCII letters), as the platform's do.
bool SameId(const ResourceId& a, const ResourceId& b);

struct ResourceItem {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

struct StringItem {
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::u16string text;
};

struct ResourceContent {
    std::vector<ResourceItem> resources;
    std::vector<StringItem> strings;
};

// True when the bytes begin with the format's magic.  The loader uses it to
// tell a resource library from a shared object.
bool HasResourceMagic(const std::uint8_t* data, std::size_t size);

// Checks and reads a whole file.  False, with the reason in `reason` when it
// is given, for any count, offset or size that does not fit the file.
bool ReadResourceFile(const std::uint8_t* data, std::size_t size, ResourceContent& content,
                      std::string* reason = nullptr);

// Lays the content out in the format.  False (with the reason) when it cannot
// be written: the file would pass 4 GiB, a number is 0 for a resource, or two
// entries collide.
bool WriteResourceFile(const ResourceContent& content, std::vector<std::uint8_t>& out,
                       std::string* reason = nullptr);

}  // namespace pfres
