/*
 * Converts field layouts to and from a little-endian byte blob and looks up data types in one
 * constant table. The serializer writes a header and then the entries in list order; the parser
 * takes the entry count from the blob's size, so both must agree on the byte position of every
 * member. Lookups return pointers into the static table, which callers must not free.
 */
#include "framework/persistence/field_layout.h"

#include <cstring>

#include "framework/base/byte_order.h"
#include "framework/base/system/printer_data.h"

namespace Zqpf {

namespace {

// Constants only, so a plain table needs no lock and no construction order.
constexpr DataTypeRow kDataTypeTable[] = {
    {"CHAR", kTypeChar, 1},   {"SHORT", kTypeShort, 2},   {"LONG", kTypeLong, 4},
    {"FLOAT", kTypeFloat, 4}, {"DOUBLE", kTypeDouble, 8}, {"BOOL", kTypeBool, 1},
    {"BIT", kTypeBit, 0},     {"BYTE", kTypeByte, 1},     {"WORD", kTypeWord, 2},
    {"DWORD", kTypeDword, 4}, {"STR", kTypeStr, 2},
};

void PutWord(std::vector<BYTE>& out, WORD value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
    PutWord(out, static_cast<WORD>(value));
    PutWord(out, static_cast<WORD>(value >> 16));
}

}  // namespace

const DataTypeRow* FindDataType(const std::string& name) {
    for (const DataTypeRow& row : kDataTypeTable)
        if (name == row.name) return &row;
    return nullptr;
}

const DataTypeRow* FindDataTypeById(BYTE typeId) {
    for (const DataTypeRow& row : kDataTypeTable)
        if (row.typeId == typeId) return &row;
    return nullptr;
}

std::vector<BYTE> SerializeFieldEntries(const std::vector<FieldEntry>& entries) {
    std::vector<BYTE> out;
    out.reserve(kFeatureDataCacheHeaderSize + entries.size() * kFieldEntrySize);
    PutDword(out, 0);
    PutWord(out, 1);
    // Byte 6 is the data offset that ParseFieldEntries reads back; it looks at no other header
    // byte.
    out.push_back(static_cast<BYTE>(kFeatureDataCacheHeaderSize));
    out.push_back(0);
    for (const FieldEntry& e : entries) {
        PutDword(out, e.recordIndex);
        PutWord(out, e.count);
        PutWord(out, e.offset);
        out.push_back(e.defaultPos);
        out.push_back(e.dmOrderPos);
        out.push_back(e.elementSize);
        out.push_back(e.typeByte);
    }
    return out;
}

bool ParseFieldEntries(const BYTE* blob, DWORD size, std::vector<FieldEntry>& entries) {
    // Cleared before any check, so a failed parse leaves an empty list and not the caller's old
    // entries.
    entries.clear();
    if (blob == nullptr || size < kFeatureDataCacheHeaderSize) return false;
    const DWORD start = blob[6];
    if (start < kFeatureDataCacheHeaderSize || start > size) return false;
    // A blob cut inside an entry is no layout.
    if ((size - start) % kFieldEntrySize != 0) return false;
    // With a data offset of 8, a 32-byte blob gives 24 / 12 = 2 entries, 30 bytes leave a
    // remainder of 10 and are refused above, and 8 bytes are a valid layout with no entries.
    const DWORD count = (size - start) / kFieldEntrySize;
    entries.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* p = blob + start + i * kFieldEntrySize;
        FieldEntry e{};
        e.recordIndex = ReadLe32(p);
        e.count = ReadLe16(p + 4);
        e.offset = ReadLe16(p + 6);
        e.defaultPos = p[8];
        e.dmOrderPos = p[9];
        e.elementSize = p[10];
        e.typeByte = p[11];
        entries.push_back(e);
    }
    return true;
}

}  // namespace Zqpf
