// The field table of one layout of the private block, kept beside the
// blocks made in it: each field's keyword, place and type, and for a PickOne
// field its options' numbers and keywords.  A block carries only its
// layout's mark (PrivateDevmodeHeader::layoutMark); once the description has
// changed, the table kept under that mark is what lets the new layout take
// each setting it still has by name instead of by place.
//
// Printer-data form ("PrivateLayout_" and the mark in four hex digits), all
// little-endian: version (16-bit, 1), field count (16-bit), then per field
// its keyword (length byte, 1..255 bytes), offset and count (16-bit each),
// element size and type byte, option count (16-bit) and per option its
// number (32-bit, signed) and keyword (length byte, 1..255 bytes).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct LayoutField {
    std::string name;
    WORD offset = 0;
    WORD count = 0;
    BYTE elementSize = 0;
    BYTE typeByte = 0;
    // PickOne only: option number and keyword.
    std::vector<std::pair<LONG, std::string>> options;

    DWORD ByteSize() const { return static_cast<DWORD>(count) * elementSize; }
};

// The largest table kept or read.
constexpr DWORD kLayoutRecordMaxSize = 256 * 1024;

std::u16string LayoutRecordValueName(WORD mark);
// Empty when a name or an option keyword is empty or longer than 255 bytes,
// there are more than 65,535 fields or options, or the table would pass
// kLayoutRecordMaxSize.
std::vector<BYTE> SerializeLayoutRecord(const std::vector<LayoutField>& fields);
// False on anything that does not parse whole: a length past the bytes,
// bytes left over, an empty keyword or a version other than 1.
bool ParseLayoutRecord(const BYTE* bytes, DWORD size, std::vector<LayoutField>& fields);

}  // namespace Zqpf
