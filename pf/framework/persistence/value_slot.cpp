/*
 * Converts one stored setting between option text and the raw bytes at its entry's offset in an
 * area that the caller passes in. Text enters through SetOption, is parsed by type and goes
 * through SetSigned, SetUnsigned, SetReal or SetString into WriteBytes; GetOption goes the other
 * way and answers text that outlives the call. Integers are taken apart and put together low byte
 * first, whatever the host's byte order. The pick-one slot stores a number in place of the text,
 * and both directions need its number table, built from the description on first use.
 */
#include "framework/persistence/value_slot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/text_helpers.h"

namespace Zqpf {

namespace {

// A CHAR value is converted through a buffer of this size.
constexpr DWORD kCharBufferSize = 1024;

// Both tests rest on the order of the type constants: the signed integers must be the lowest ids,
// and BOOL to DWORD one unbroken run. Another type placed inside either range would be taken for
// an integer by the pick-one slot.
bool IsSignedType(BYTE type) { return type <= kTypeLong; }
bool IsUnsignedType(BYTE type) { return type >= kTypeBool && type <= kTypeDword; }

// Leading sign and decimal digits; no digits give 0.  Saturates instead of
// overflowing.
LONG LeadingDecimal(const char* text) {
    if (text == nullptr) return 0;
    bool negative = false;
    // Blanks are not skipped: " 5" gives 0, while "-12px" gives -12.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap in each round keeps the next multiplication by ten far inside long long. It lies
        // one above the largest LONG so that "-2147483648" survives; a positive 2147483648 is
        // brought down to 2147483647 by the clamp below.
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    return static_cast<LONG>(std::clamp<long long>(value, -0x80000000LL, 0x7FFFFFFFLL));
}

}  // namespace

// ---- CFeatureOnDevmode ---------------------------------------------------------

CFeatureOnDevmode::CFeatureOnDevmode(CDeviceDescription_PlugIn* description,
                                     const FieldEntry& entry)
    : m_entry(entry), m_description(description) {}

CFeatureOnDevmode::~CFeatureOnDevmode() = default;

bool CFeatureOnDevmode::WriteBytes(BYTE* area, const void* bytes, DWORD length) {
    if (length == 0 || area == nullptr) return false;
    const DWORD place = GetByteSize();
    BYTE* target = area + m_entry.offset;
    // Without the clearing, a shorter value would leave the tail of the previous one in the area.
    std::memset(target, 0, place);
    // A null source with a non-zero length is allowed and just clears the place.
    if (bytes) std::memcpy(target, bytes, std::min(place, length));
    return true;
}

bool CFeatureOnDevmode::ReadBytes(const BYTE* area, void* buffer, DWORD length) {
    if (length == 0 || area == nullptr || buffer == nullptr) return false;
    std::memset(buffer, 0, length);
    // Where the buffer is longer than the place, its end stays zero. GetUnsigned gets its zero
    // extension from this: a 2-byte WORD fills only the first two of its four bytes.
    std::memcpy(buffer, area + m_entry.offset, std::min(GetByteSize(), length));
    return true;
}

bool CFeatureOnDevmode::SetString(BYTE* area, const char16_t* text, DWORD byteLength) {
    if (GetType() != kTypeStr) return false;
    return WriteBytes(area, text, byteLength);
}

// The bytes come back as stored, so a text that fills its whole place has no terminator; GetOption
// adds one itself.
bool CFeatureOnDevmode::GetString(const BYTE* area, char16_t* buffer, DWORD byteLength) {
    if (GetType() != kTypeStr) return false;
    return ReadBytes(area, buffer, byteLength);
}

bool CFeatureOnDevmode::SetReal(BYTE* area, double value) {
    if (m_entry.count != 1) return false;
    if (GetType() == kTypeFloat) {
        // The narrowing must come before the write: the first four bytes of a double are not the
        // float of the same value.
        const float f = static_cast<float>(value);
        return WriteBytes(area, &f, sizeof f);
    }
    if (GetType() == kTypeDouble) return WriteBytes(area, &value, sizeof value);
    return false;
}

bool CFeatureOnDevmode::GetReal(const BYTE* area, double* value) {
    if (m_entry.count != 1 || value == nullptr) return false;
    if (GetType() == kTypeFloat) {
        float f = 0;
        if (!ReadBytes(area, &f, sizeof f)) return false;
        *value = f;
        return true;
    }
    if (GetType() == kTypeDouble) return ReadBytes(area, value, sizeof *value);
    return false;
}

bool CFeatureOnDevmode::SetUnsigned(BYTE* area, DWORD value) {
    if (m_entry.count != 1) return false;
    const BYTE type = GetType();
    if (type != kTypeBool && type != kTypeByte && type != kTypeWord && type != kTypeDword)
        return false;
    // WriteBytes keeps the first bytes, so with the low byte in front it is the high ones that are
    // dropped: 0x12345 in a 2-byte WORD is stored as 45 23 and reads back as 0x2345.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return WriteBytes(area, bytes, sizeof bytes);
}

bool CFeatureOnDevmode::GetUnsigned(const BYTE* area, DWORD* value) {
    if (m_entry.count != 1 || value == nullptr) return false;
    const BYTE type = GetType();
    if (type != kTypeBool && type != kTypeByte && type != kTypeWord && type != kTypeDword)
        return false;
    BYTE bytes[4];
    if (!ReadBytes(area, bytes, sizeof bytes)) return false;
    *value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
             (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return true;
}

bool CFeatureOnDevmode::SetSigned(BYTE* area, LONG value) {
    if (m_entry.count != 1 || !IsSignedType(GetType())) return false;
    // The shifts work on the two's complement pattern: -2 becomes FE FF FF FF, a SHORT keeps FE
    // FF, and GetSigned turns that back into -2.
    const DWORD u = static_cast<DWORD>(value);
    const BYTE bytes[4] = {static_cast<BYTE>(u), static_cast<BYTE>(u >> 8),
                           static_cast<BYTE>(u >> 16), static_cast<BYTE>(u >> 24)};
    return WriteBytes(area, bytes, sizeof bytes);
}

bool CFeatureOnDevmode::GetSigned(const BYTE* area, LONG* value) {
    if (m_entry.count != 1 || value == nullptr || area == nullptr) return false;
    // Reads the area directly and not through ReadBytes, whose zero fill would turn a negative
    // CHAR or SHORT into a positive number. Each case takes exactly its own width and lets the
    // cast extend the sign.
    const BYTE* p = area + m_entry.offset;
    switch (GetType()) {
        case kTypeChar:
            *value = static_cast<signed char>(p[0]);
            return true;
        case kTypeShort:
            *value = static_cast<SHORT>(p[0] | (p[1] << 8));
            return true;
        case kTypeLong:
            *value = static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                                       (static_cast<DWORD>(p[2]) << 16) |
                                       (static_cast<DWORD>(p[3]) << 24));
            return true;
        default:
            return false;
    }
}

const std::string& CFeatureOnDevmode::GetDefaultOption() {
    // A text that was found is cached for good; an empty result is looked up again on the next
    // call.
    if (m_defaultOption.empty() && m_description) {
        const DxdEntryRef feature(m_entry.recordIndex);
        const DWORD first = m_description->GetChildLevel(&feature);
        // The default's position counts from the feature's first child record; 0 from
        // GetChildLevel means there is none.
        const char* text =
            first ? m_description->GetRecordValue(first + m_entry.defaultPos) : nullptr;
        if (text) m_defaultOption = text;
    }
    return m_defaultOption;
}

// ---- CFeatureOnDevmode_pickOne ---------------------------------------------------

namespace {

// Tells whether a number survives the trip through the field. LONG and DWORD fall to the default
// because both keep all 32 bits; a type that is no integer passes here too and is refused at the
// end of SetOption.
bool NumberFitsType(BYTE type, LONG number) {
    switch (type) {
        case kTypeChar:
            return number >= -128 && number <= 127;
        case kTypeShort:
            return number >= -32768 && number <= 32767;
        case kTypeBool:
        case kTypeByte:
            return number >= 0 && number <= 0xFF;
        case kTypeWord:
            return number >= 0 && number <= 0xFFFF;
        default:
            return true;
    }
}

}  // namespace

void CFeatureOnDevmode_pickOne::BuildOptionNumbers() {
    if (m_optionsBuilt) return;
    // Set before the work is done, so a missing description or a failed search is not tried again:
    // the table stays empty and later lookups answer false.
    m_optionsBuilt = true;
    if (m_description == nullptr) return;
    const DxdEntryRef feature(m_entry.recordIndex);
    std::vector<DxdEntryRef> options;
    if (m_description->FindAll(&feature, "*Option:", options) != S_OK) return;
    // Unsigned arithmetic: the run may pass the top of the range without
    // undefined behaviour.
    DWORD running = 1;
    // Take A without a value, B with "*Value: 5" and C without: they get 1, 5 and 6. If D follows
    // with "*Value: 1", emplace leaves A in place, and D can then be neither stored nor found.
    for (const DxdEntryRef& option : options) {
        DxdEntryRef value;
        if (m_description->FindNth(&option, &value, "*Value:", 0) == S_OK)
            running = static_cast<DWORD>(LeadingDecimal(m_description->GetValue(value)));
        // Only the pointer goes into the table, so the description has to keep the text alive as
        // long as the slot is used.
        const char* keyword = m_description->GetValue(option);
        if (keyword) m_options.emplace(static_cast<LONG>(running), keyword);
        ++running;
    }
}

bool CFeatureOnDevmode_pickOne::FindOptionNumber(const char* keyword, LONG* number) {
    if (keyword == nullptr) return false;
    BuildOptionNumbers();
    // The table is keyed by number, so a keyword takes a linear scan. It runs in rising order, and
    // a keyword listed twice yields its lowest number.
    for (const auto& [n, text] : m_options) {
        if (std::strcmp(text, keyword) == 0) {
            if (number) *number = n;
            return true;
        }
    }
    return false;
}

bool CFeatureOnDevmode_pickOne::SetOption(BYTE* area, const char* text) {
    if (area == nullptr || text == nullptr) return false;
    LONG number = 0;
    if (!FindOptionNumber(text, &number)) return false;
    // An option whose number the field cannot hold is refused: cut to the
    // field's width it would read back as another option, or as none.
    if (!NumberFitsType(GetType(), number)) return false;
    if (IsSignedType(GetType())) return SetSigned(area, number);
    // A negative number may go into a DWORD: -1 is stored as 0xFFFFFFFF, and the cast back to LONG
    // in GetOption gives -1 again, which finds its key.
    if (IsUnsignedType(GetType())) return SetUnsigned(area, static_cast<DWORD>(number));
    return false;
}

bool CFeatureOnDevmode_pickOne::GetOption(const BYTE* area, const char** text) {
    if (area == nullptr || text == nullptr) return false;
    LONG number = 0;
    if (IsSignedType(GetType())) {
        if (!GetSigned(area, &number)) return false;
    } else if (IsUnsignedType(GetType())) {
        DWORD u = 0;
        if (!GetUnsigned(area, &u)) return false;
        number = static_cast<LONG>(u);
    } else {
        return false;
    }
    BuildOptionNumbers();
    auto it = m_options.find(number);
    // The area can hold a number that belongs to no option, for example 0 after clearing when the
    // options start at 1. *text is then left as it was.
    if (it == m_options.end()) return false;
    *text = it->second;
    return true;
}

// ---- CFeatureOnDevmode_any -----------------------------------------------------------

CFeatureOnDevmode_any::~CFeatureOnDevmode_any() {
    // The texts of a scrambled feature are secrets in the clear.
    if (!IsEncrypted()) return;
    while (!m_texts.empty()) {
        // Elements of a set are const in place; taking the node out makes the string writable. The
        // volatile pointer keeps the compiler from dropping writes to memory that is about to be
        // freed.
        auto node = m_texts.extract(m_texts.begin());
        volatile char* p = node.value().data();
        for (size_t i = 0; i < node.value().size(); ++i) p[i] = 0;
    }
}

bool CFeatureOnDevmode_any::IsEncrypted() const {
    return (m_entry.typeByte & FieldEntry::kTypeEncrypted) != 0;
}

bool CFeatureOnDevmode_any::IsByteArray() const {
    return GetType() == kTypeByte && m_entry.count > 1;
}

// Nodes of a set do not move when others are inserted, so earlier pointers stay valid. Equal texts
// share a node: the set grows with distinct values, not with the number of reads.
const char* CFeatureOnDevmode_any::Keep(std::string text) {
    return m_texts.insert(std::move(text)).first->c_str();
}

bool CFeatureOnDevmode_any::SetOption(BYTE* area, const char* text) {
    if (area == nullptr || text == nullptr) return false;
    const DWORD count = m_entry.count;
    switch (GetType()) {
        case kTypeChar: {
            if (count == 0) return false;
            // At most count - 1 characters and their terminator, and never
            // more than the conversion buffer holds.
            const DWORD limit = std::min(count, kCharBufferSize);
            char buffer[kCharBufferSize] = {};
            // With count 4, "abcdef" is cut to "abc" and 4 bytes are written; "a" has length 2,
            // and WriteBytes zeroes the rest. strncpy sets no terminator when the text fills the
            // limit, hence the next line.
            std::strncpy(buffer, text, limit);
            buffer[limit - 1] = '\0';
            const DWORD length = static_cast<DWORD>(std::strlen(text)) + 1;
            return WriteBytes(area, buffer, std::min(length, limit));
        }
        case kTypeShort:
        case kTypeLong: {
            LONG value = 0;
            if (!ParseSignedDecimal(text, &value)) return false;
            return SetSigned(area, value);
        }
        case kTypeFloat:
        case kTypeDouble: {
            char* end = nullptr;
            double value = std::strtod(text, &end);
            // Text without a leading number is stored as 0.0, not refused; "1.5x" is stored as
            // 1.5.
            if (end == text) value = 0.0;
            return SetReal(area, value);
        }
        case kTypeBool:
            // Only the exact text "False" stores 0; "false" and "0" store 1.
            return SetUnsigned(area, std::strcmp(text, "False") == 0 ? 0 : 1);
        case kTypeByte:
            if (count > 1) {
                // Starts as zeros and is written in full, so bytes that the conversion leaves
                // untouched end up zero in the area.
                std::vector<BYTE> bytes(GetByteSize(), 0);
                DWORD size = static_cast<DWORD>(bytes.size());
                if (HexTextToBytes(text, bytes.data(), &size) != S_OK) return false;
                return WriteBytes(area, bytes.data(), static_cast<DWORD>(bytes.size()));
            }
            // A BYTE that is no array is a decimal number, not hex. BIT shares the parsing, but
            // SetUnsigned does not accept that type and answers false.
            [[fallthrough]];
        case kTypeBit:
        case kTypeWord:
        case kTypeDword: {
            DWORD value = 0;
            if (!ParseUnsignedDecimal(text, &value)) return false;
            return SetUnsigned(area, value);
        }
        case kTypeStr: {
            // count is unsigned: at 0, count - 1 would wrap to a huge limit.
            if (count == 0) return false;
            std::u16string wide = Utf8ToWide(text);
            // count is in 16-bit units and includes the terminator: with count 4, "hello" becomes
            // "hel" and 8 bytes are passed on.
            if (wide.size() > count - 1) wide.resize(count - 1);
            return SetString(area, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * 2));
        }
        default:
            return false;
    }
}

bool CFeatureOnDevmode_any::GetOption(const BYTE* area, const char** text) {
    if (area == nullptr || text == nullptr) return false;
    const DWORD count = m_entry.count;
    switch (GetType()) {
        case kTypeChar: {
            if (count == 0) return false;
            const DWORD limit = std::min(count, kCharBufferSize);
            char buffer[kCharBufferSize] = {};
            if (!ReadBytes(area, buffer, limit)) return false;
            // A field filled to its last byte carries no terminator, so the last character gives
            // way to one.
            buffer[limit - 1] = '\0';
            *text = Keep(buffer);
            return true;
        }
        case kTypeShort:
        case kTypeLong: {
            LONG value = 0;
            if (!GetSigned(area, &value)) return false;
            *text = Keep(IntToString(value));
            return true;
        }
        case kTypeFloat:
        case kTypeDouble: {
            double value = 0;
            if (!GetReal(area, &value)) return false;
            // The first call only measures, as a large DOUBLE can need over 300 characters. %f
            // writes six decimals: 0.1234567 reads back as "0.123457".
            const int needed = std::snprintf(nullptr, 0, "%f", value);
            if (needed < 0) return false;
            std::string out(static_cast<size_t>(needed), '\0');
            std::snprintf(out.data(), out.size() + 1, "%f", value);
            *text = Keep(std::move(out));
            return true;
        }
        case kTypeBool: {
            // Any non-zero value reads as "True"; both answers are literals and need no Keep.
            DWORD value = 0;
            if (!GetUnsigned(area, &value)) return false;
            *text = value ? "True" : "False";
            return true;
        }
        case kTypeByte:
            if (count > 1) {
                // Kept apart from m_texts: the next read replaces this text, so a caller comparing
                // two reads must copy the first.
                m_hexText = BytesToHexText(area + m_entry.offset, GetByteSize());
                *text = m_hexText.c_str();
                return true;
            }
            [[fallthrough]];
        case kTypeBit:
        case kTypeWord:
        case kTypeDword: {
            DWORD value = 0;
            if (!GetUnsigned(area, &value)) return false;
            *text = Keep(std::to_string(value));
            return true;
        }
        case kTypeStr: {
            // The extra unit ends the text even when the field has no terminator. A count of 0
            // gives an empty text without a read.
            std::u16string buffer(static_cast<size_t>(count) + 1, u'\0');
            if (count && !GetString(area, buffer.data(), count * 2)) return false;
            buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
            *text = Keep(WideToUtf8(buffer));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace Zqpf
