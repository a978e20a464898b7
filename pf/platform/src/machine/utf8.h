// UTF-8 encoding of code points, shared by the layer's own text conversions
// (database names, host paths, the UTF-8 code page).  Each caller decides what
// becomes of lone surrogates; this only writes bytes.
#pragma once

#include <string>

namespace pf_utf8 {

// Appends the UTF-8 bytes of one code point (a surrogate code point is
// written as its three-byte form).
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the UTF-16 unit at s[i], joining a surrogate pair (i then
// steps over its second unit).  A lone surrogate is answered as it is.
template <typename Text>
inline char32_t NextCodePoint(const Text& s, size_t n, size_t& i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
    }
    return c;
}

inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace pf_utf8
