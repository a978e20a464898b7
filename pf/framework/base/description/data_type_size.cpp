#include "framework/base/description/data_type_size.h"

#include <cstring>

namespace Zqpf {

namespace {

constexpr size_t kMaxTypeText = 63;

struct TypeSize {
    const char* prefix;
    DWORD size;
};

// Tested in this order: "DWORD" must not be read as "WORD"; it is not, since
// matching is by the beginning of the text.
constexpr TypeSize kTypeSizes[] = {
    {"BOOL", 1},  {"BYTE", 1}, {"WORD", 2},  {"DWORD", 4},  {"CHAR", 1},
    {"SHORT", 2}, {"LONG", 4}, {"FLOAT", 4}, {"DOUBLE", 8}, {"STR", 2},
};

// The count in parentheses; 1 when "(" or the ")" behind it is missing.  The
// digits are read leniently (leading digits only) and saturate rather than
// wrap, so that a huge count cannot come out as a small size.
DWORD ReadCount(const std::string& text) {
    size_t open = text.find('(');
    if (open == std::string::npos) return 1;
    size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return 1;
    unsigned long long count = 0;
    for (size_t i = open + 1; i < close && text[i] >= '0' && text[i] <= '9'; ++i) {
        count = count * 10 + static_cast<unsigned>(text[i] - '0');
        if (count > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<DWORD>(count);
}

}  // namespace

DWORD GetDataTypeSize(const std::string& typeText) {
    if (typeText.size() > kMaxTypeText) return 0;
    for (const TypeSize& row : kTypeSizes) {
        if (typeText.compare(0, std::strlen(row.prefix), row.prefix) != 0) continue;
        unsigned long long total = static_cast<unsigned long long>(row.size) * ReadCount(typeText);
        return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(total);
    }
    return 0;
}

}  // namespace Zqpf
