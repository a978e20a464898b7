/*
 * Packs a list of layout fields, with their named options, into one versioned little-endian record
 * and reads it back. Names carry a length byte and lists a 16-bit count, so the parser can only
 * walk the bytes from front to back in the exact order in which the serializer put them. Either
 * direction gives a whole result or none: an empty vector or false means failure.
 */
#include "framework/persistence/layout_record.h"

#include <cstdio>

namespace Zqpf {

namespace {

constexpr WORD kLayoutRecordVersion = 1;

void Put16(std::vector<BYTE>& out, DWORD value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void Put32(std::vector<BYTE>& out, DWORD value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The length is stored in one byte, hence the limit of 255. GetName refuses a length of 0, so an
// empty name has to fail here too.
bool PutName(std::vector<BYTE>& out, const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    out.push_back(static_cast<BYTE>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return true;
}

// Reads forward through the bytes; every read checks what is left.
struct Reader {
    const BYTE* at;
    DWORD left;

    bool Take(DWORD n, const BYTE** bytes) {
        // Tested before either member moves, so a refused read consumes nothing.
        if (n > left) return false;
        *bytes = at;
        at += n;
        left -= n;
        return true;
    }
    bool Get8(BYTE* value) {
        const BYTE* b = nullptr;
        if (!Take(1, &b)) return false;
        *value = b[0];
        return true;
    }
    bool Get16(WORD* value) {
        const BYTE* b = nullptr;
        if (!Take(2, &b)) return false;
        *value = static_cast<WORD>(b[0] | (b[1] << 8));
        return true;
    }
    bool Get32(DWORD* value) {
        WORD low = 0, high = 0;
        if (!Get16(&low) || !Get16(&high)) return false;
        *value = low | (static_cast<DWORD>(high) << 16);
        return true;
    }
    bool GetName(std::string* name) {
        BYTE length = 0;
        const BYTE* b = nullptr;
        if (!Get8(&length) || length == 0 || !Take(length, &b)) return false;
        name->assign(reinterpret_cast<const char*>(b), length);
        return true;
    }
};

}  // namespace

std::u16string LayoutRecordValueName(WORD mark) {
    char hex[8];
    // A 16-bit mark gives exactly four digits, which fit the buffer with the terminator: 0x1F
    // becomes "PrivateLayout_001F".
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(mark));
    std::u16string name = u"PrivateLayout_";
    for (const char* c = hex; *c != '\0'; ++c) name.push_back(static_cast<char16_t>(*c));
    return name;
}

std::vector<BYTE> SerializeLayoutRecord(const std::vector<LayoutField>& fields) {
    if (fields.size() > 0xFFFF) return {};
    std::vector<BYTE> out;
    Put16(out, kLayoutRecordVersion);
    Put16(out, static_cast<DWORD>(fields.size()));
    for (const LayoutField& field : fields) {
        if (!PutName(out, field.name) || field.options.size() > 0xFFFF) return {};
        Put16(out, field.offset);
        Put16(out, field.count);
        out.push_back(field.elementSize);
        out.push_back(field.typeByte);
        Put16(out, static_cast<DWORD>(field.options.size()));
        for (const auto& [number, keyword] : field.options) {
            // A number of -1 is stored as FF FF FF FF, and the parser's cast to LONG turns it back
            // into -1.
            Put32(out, static_cast<DWORD>(number));
            if (!PutName(out, keyword)) return {};
        }
        // ParseLayoutRecord refuses anything above the same limit, so a larger record could never
        // be read back.
        if (out.size() > kLayoutRecordMaxSize) return {};
    }
    return out;
}

bool ParseLayoutRecord(const BYTE* bytes, DWORD size, std::vector<LayoutField>& fields) {
    fields.clear();
    if (bytes == nullptr || size > kLayoutRecordMaxSize) return false;
    Reader r{bytes, size};
    WORD version = 0, count = 0;
    if (!r.Get16(&version) || version != kLayoutRecordVersion || !r.Get16(&count)) return false;
    std::vector<LayoutField> read;
    // Nothing is reserved from the stored count. A field takes at least 10 bytes, so a count too
    // high for the data ends in a failed read.
    for (WORD i = 0; i < count; ++i) {
        LayoutField field;
        WORD options = 0;
        if (!r.GetName(&field.name) || !r.Get16(&field.offset) || !r.Get16(&field.count) ||
            !r.Get8(&field.elementSize) || !r.Get8(&field.typeByte) || !r.Get16(&options))
            return false;
        for (WORD k = 0; k < options; ++k) {
            DWORD number = 0;
            std::string keyword;
            if (!r.Get32(&number) || !r.GetName(&keyword)) return false;
            field.options.emplace_back(static_cast<LONG>(number), std::move(keyword));
        }
        read.push_back(std::move(field));
    }
    // Bytes left over mean that the counts do not match the data, so the record is refused before
    // the caller's list, still empty from the clear above, is filled.
    if (r.left != 0) return false;
    fields = std::move(read);
    return true;
}

}  // namespace Zqpf
