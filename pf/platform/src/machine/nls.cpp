// Code-page conversions.  UTF-8 is converted here by hand, following the
// platform's rules for invalid input; every other code page goes through the
// host C library's iconv, one cached pair of descriptors per code page.

#include "platform/nls.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_db.h"
#include "platform/machine.h"
#include "utf8.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Flags each direction accepts for code pages other than UTF-8: precomposed,
// composite, glyph characters and invalid-character checking; and
// composite check, discard non-spacing, separate characters, default
// character and no best fit.
constexpr DWORD kMultiByteLegacyFlags = 0x0000000F;
constexpr DWORD kWideLegacyFlags = 0x00000670;

UINT ResolveCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return GetACP();
    if (codePage == CP_OEMCP) return GetOEMCP();
    return codePage;
}

// ---- UTF-8 ----------------------------------------------------------------

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// Decodes UTF-8.  Each maximal run of bytes that starts a sequence but does
// not complete it becomes one U+FFFD, as does every byte that cannot start
// one; overlong forms, surrogate halves and values above U+10FFFF are
// invalid.  Returns false when anything was replaced.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
    bool valid = true;
    size_t i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        }
        if (length == 0) {
            out += kReplacement;
            valid = false;
            ++i;
            continue;
        }
        char32_t c = b0 & (0xFF >> (length + 1));
        size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const unsigned char b = s[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            c = (c << 6) | (b & 0x3F);
        }
        if (k == length) {
            AppendUtf16(out, c);
        } else {
            out += kReplacement;
            valid = false;
        }
        i += k;
    }
    return valid;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes EF BF BD.  Returns false
// when anything was replaced.
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
    bool valid = true;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = pf_utf8::NextCodePoint(s, n, i);
        if (pf_utf8::IsSurrogate(c)) {
            c = 0xFFFD;
            valid = false;
        }
        pf_utf8::AppendUtf8(out, c);
    }
    return valid;
}

// ---- Other code pages -----------------------------------------------------

// iconv descriptors keep state and must not be used by two threads at once;
// each code page's pair has its own lock.
struct Codec {
    std::mutex lock;
    iconv_t decode = reinterpret_cast<iconv_t>(-1);  // code page -> UTF-32LE
    iconv_t encode = reinterpret_cast<iconv_t>(-1);  // UTF-32LE -> code page
};

std::vector<std::string> IconvNames(UINT codePage) {
    const std::string number = std::to_string(codePage);
    if (codePage == 20127) return {"ASCII"};
    if (codePage >= 28591 && codePage <= 28606)
        return {"ISO-8859-" + std::to_string(codePage - 28590)};
    if (codePage == 20932 || codePage == 51932) return {"EUC-JP"};
    if (codePage == 51949) return {"EUC-KR"};
    if (codePage == 54936) return {"GB18030"};
    if (codePage == 20866) return {"KOI8-R"};
    if (codePage == 21866) return {"KOI8-U"};
    if (codePage == 10000) return {"MACINTOSH"};
    // UTF-16 and UTF-32 are not narrow code pages.
    if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001) return {};
    return {"CP" + number, "WINDOWS-" + number, "IBM" + number};
}

// The cached codec of a code page; none when the host cannot convert it.
Codec* CodecFor(UINT codePage) {
    static std::mutex* lock = new std::mutex;
    // Never destroyed: conversions may run until the process exits.
    static auto* codecs = new std::unordered_map<UINT, std::unique_ptr<Codec>>;
    std::lock_guard guard(*lock);
    auto it = codecs->find(codePage);
    if (it != codecs->end()) return it->second.get();
    std::unique_ptr<Codec> codec;
    for (const std::string& name : IconvNames(codePage)) {
        iconv_t decode = ::iconv_open("UTF-32LE", name.c_str());
        if (decode == reinterpret_cast<iconv_t>(-1)) continue;
        iconv_t encode = ::iconv_open(name.c_str(), "UTF-32LE");
        if (encode == reinterpret_cast<iconv_t>(-1)) {
            ::iconv_close(decode);
            continue;
        }
        codec = std::make_unique<Codec>();
        codec->decode = decode;
        codec->encode = encode;
        break;
    }
    Codec* result = codec.get();
    (*codecs)[codePage] = std::move(codec);  // a miss is cached too
    return result;
}

// The five bytes that code page 1252 leaves undefined; the platform maps each
// to the control character of the same number, both ways.
bool Is1252Gap(char32_t c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

char32_t ReadUtf32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(b[0]) | (static_cast<char32_t>(b[1]) << 8) |
           (static_cast<char32_t>(b[2]) << 16) | (static_cast<char32_t>(b[3]) << 24);
}

void WriteUtf32(std::string& out, char32_t c) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((c >> (8 * k)) & 0xFF);
}

// Decodes bytes of a code page.  A byte iconv cannot decode becomes U+FFFD
// and decoding goes on with the next byte.  Returns false when anything was
// replaced.
// Code pages whose bytes below 0x80 are ASCII, each a character alone.
bool AsciiBelow80(UINT codePage) {
    return (codePage >= 1250 && codePage <= 1258) || codePage == 20127 ||
           (codePage >= 28591 && codePage <= 28606);
}

bool DecodeLegacy(Codec& codec, UINT codePage, const char* s, size_t n, std::u16string& out) {
    // Most texts of such a code page are ASCII alone, which needs no
    // converter.
    if (AsciiBelow80(codePage) &&
        std::all_of(s, s + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(s, s + n);
        return true;
    }
    std::lock_guard guard(codec.lock);
    bool valid = true;
    ::iconv(codec.decode, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buffer(4 * n + 16);
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    auto drain = [&](char* end) {
        for (const char* p = buffer.data(); p + 4 <= end; p += 4) AppendUtf16(out, ReadUtf32(p));
    };
    // Writes out what the descriptor holds back and returns it to its
    // initial state.
    auto flush = [&] {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        ::iconv(codec.decode, nullptr, nullptr, &outPtr, &outLeft);
        drain(outPtr);
    };
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t r = ::iconv(codec.decode, &in, &inLeft, &outPtr, &outLeft);
        const int failure = errno;
        drain(outPtr);
        if (r != static_cast<size_t>(-1)) break;
        if (failure == E2BIG) continue;
        if (failure != EILSEQ && failure != EINVAL) {
            valid = false;
            out += kReplacement;
            break;
        }
        // A character held back for combining comes before the bad byte.
        flush();
        const auto bad = static_cast<unsigned char>(*in);
        if (codePage == 1252 && Is1252Gap(bad)) {
            out += static_cast<char16_t>(bad);
        } else {
            out += kReplacement;
            valid = false;
        }
        ++in;
        --inLeft;
    }
    // Code pages that combine characters may hold the last one back.
    flush();
    return valid;
}

// Encodes UTF-16 into a code page.  A character the code page cannot
// represent (a lone surrogate included) becomes `defaultChar`.  Returns true
// when the default character was used.
bool EncodeLegacy(Codec& codec, UINT codePage, const char16_t* s, size_t n,
                  const std::string& defaultChar, std::string& out) {
    std::string utf32;
    utf32.reserve(4 * n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        WriteUtf32(utf32, c);
    }

    std::lock_guard guard(codec.lock);
    bool usedDefault = false;
    ::iconv(codec.encode, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buffer(2 * n + 16);
    char* in = utf32.data();
    size_t inLeft = utf32.size();
    while (inLeft >= 4) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t r = ::iconv(codec.encode, &in, &inLeft, &outPtr, &outLeft);
        const int failure = errno;
        out.append(buffer.data(), outPtr);
        if (r != static_cast<size_t>(-1)) break;
        if (failure == E2BIG) continue;
        const char32_t bad = inLeft >= 4 ? ReadUtf32(in) : 0xFFFD;
        if (codePage == 1252 && Is1252Gap(bad)) {
            out += static_cast<char>(bad);
        } else {
            out += defaultChar;
            usedDefault = true;
        }
        if (inLeft < 4) break;
        in += 4;
        inLeft -= 4;
    }
    // Stateful code pages end with their shift back to the initial state.
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    ::iconv(codec.encode, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), outPtr);
    return usedDefault;
}

// The code page's default character as the caller gave it: one byte, or two
// when the first opens a double-byte character.
std::string DefaultCharOf(UINT codePage, LPCSTR defaultChar) {
    if (defaultChar == nullptr || defaultChar[0] == 0) return "?";
    std::string text(1, defaultChar[0]);
    if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(defaultChar[0])) && defaultChar[1] != 0)
        text += defaultChar[1];
    return text;
}

bool ParseCodePage(const std::u16string& text, UINT* value) {
    if (text.empty() || text.size() > 5) return false;
    UINT number = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + static_cast<UINT>(c - u'0');
    }
    if (number == 0 || number > 65535) return false;
    *value = number;
    return true;
}

bool IsKnownCodePage(UINT codePage) { return codePage == CP_UTF8 || CodecFor(codePage); }

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar) {
    if (multiByte == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (wideChar == nullptr && cchWideChar != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = ResolveCodePage(codePage);
    const size_t length =
        cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    wide.reserve(length);
    bool valid = true;
    if (codePage == CP_UTF8) {
        if (flags & ~MB_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        valid = DecodeUtf8(reinterpret_cast<const unsigned char*>(multiByte), length, wide);
    } else {
        if ((flags & ~kMultiByteLegacyFlags) != 0 || (flags & 0x3) == 0x3) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        Codec* codec = CodecFor(codePage);
        if (codec == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        valid = DecodeLegacy(*codec, codePage, multiByte, length, wide);
    }
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (wide.size() > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(wide.size());
    if (cchWideChar == 0) return needed;
    if (needed > cchWideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wideChar, wide.data(), wide.size() * sizeof(char16_t));
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
    if (wideChar == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (multiByte == nullptr && cbMultiByte != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = ResolveCodePage(codePage);
    size_t length = 0;
    if (cchWideChar == -1) {
        while (wideChar[length] != 0) ++length;
        ++length;  // the terminator is converted too
    } else {
        length = static_cast<size_t>(cchWideChar);
    }
    std::string narrow;
    narrow.reserve(length);
    if (codePage == CP_UTF8) {
        if (defaultChar != nullptr || usedDefaultChar != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & ~WC_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (!EncodeUtf8(wideChar, length, narrow) && (flags & WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        if (flags & ~kWideLegacyFlags) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        Codec* codec = CodecFor(codePage);
        if (codec == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const bool used = EncodeLegacy(*codec, codePage, wideChar, length,
                                       DefaultCharOf(codePage, defaultChar), narrow);
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    if (narrow.size() > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(narrow.size());
    if (cbMultiByte == 0) return needed;
    if (needed > cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, narrow.data(), narrow.size());
    return needed;
}

UINT GetACP() {
    UINT codePage = 0;
    // A setting that names no code page the host can convert leaves the
    // machine on the default rather than failing every conversion.
    if (!ParseCodePage(PfGetMachineSetting(u"ACP", u"1252"), &codePage) || codePage == CP_OEMCP ||
        codePage == CP_THREAD_ACP || !IsKnownCodePage(codePage))
        return 1252;
    return codePage;
}

UINT GetOEMCP() {
    // The OEM code page that goes with each ANSI code page.
    switch (GetACP()) {
        case 874:
            return 874;
        case 932:
            return 932;
        case 936:
            return 936;
        case 949:
            return 949;
        case 950:
            return 950;
        case 1250:
            return 852;
        case 1251:
            return 866;
        case 1253:
            return 737;
        case 1254:
            return 857;
        case 1255:
            return 862;
        case 1256:
            return 720;
        case 1257:
            return 775;
        case 1258:
            return 1258;
        case CP_UTF8:
            return CP_UTF8;
        default:
            return 437;
    }
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    switch (ResolveCodePage(codePage)) {
        case 932:
            return (testChar >= 0x81 && testChar <= 0x9F) || (testChar >= 0xE0 && testChar <= 0xFC)
                       ? TRUE
                       : FALSE;
        case 936:
        case 949:
        case 950:
            return testChar >= 0x81 && testChar <= 0xFE ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

// ---- Locale information ----------------------------------------------------

namespace {

bool LocaleSetting(LCTYPE type, std::u16string* value) {
    switch (type) {
        case LOCALE_ICOUNTRY:
            *value = PfGetMachineSetting(u"LocaleCountry", u"44");
            return true;
        case LOCALE_IMEASURE:
            *value = PfGetMachineSetting(u"LocaleMeasure", u"0");
            return true;
        case LOCALE_IPAPERSIZE:
            *value = PfGetMachineSetting(u"LocalePaperSize", u"9");
            return true;
        default:
            return false;
    }
}

// Decimal digits only, at most 32 bits.
bool ParseLocaleNumber(const std::u16string& text, DWORD* value) {
    if (text.empty()) return false;
    unsigned long long n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + static_cast<unsigned>(c - u'0');
        if (n > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<DWORD>(n);
    return true;
}

}  // namespace

LANGID GetUserDefaultLangID() {
    constexpr LANGID kDefault = 2057;
    DWORD value = 0;
    if (!ParseLocaleNumber(PfGetMachineSetting(u"LocaleLanguage", u"2057"), &value) ||
        value > 0xFFFF) {
        return kDefault;
    }
    return static_cast<LANGID>(value);
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData) {
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || cchData < 0 ||
        (cchData > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
    std::u16string value;
    if (!LocaleSetting(type & ~LOCALE_RETURN_NUMBER, &value)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (asNumber) {
        DWORD number = 0;
        if (!ParseLocaleNumber(value, &number)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        constexpr int kNumberChars = sizeof(DWORD) / sizeof(WCHAR);
        if (cchData == 0) return kNumberChars;
        if (cchData < kNumberChars) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(data, &number, sizeof number);
        return kNumberChars;
    }
    const int needed = static_cast<int>(value.size()) + 1;
    if (cchData == 0) return needed;
    if (cchData < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, value.c_str(), sizeof(WCHAR) * static_cast<size_t>(needed));
    return needed;
}

int CompareStringOrdinal(LPCWSTR string1, int count1, LPCWSTR string2, int count2,
                         BOOL ignoreCase) {
    if (string1 == nullptr || string2 == nullptr || count1 < -1 || count2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto length = [](LPCWSTR text, int count) {
        if (count >= 0) return static_cast<size_t>(count);
        size_t n = 0;
        while (text[n] != 0) ++n;
        return n;
    };
    const size_t n1 = length(string1, count1), n2 = length(string2, count2);
    for (size_t i = 0; i < n1 && i < n2; ++i) {
        const char16_t a = ignoreCase ? pf_core::FoldChar(string1[i]) : string1[i];
        const char16_t b = ignoreCase ? pf_core::FoldChar(string2[i]) : string2[i];
        if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    if (n1 == n2) return CSTR_EQUAL;
    return n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
