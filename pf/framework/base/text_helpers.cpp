/*
 * Converts text between narrow code pages and UTF-16, reads and writes numbers as text, strips
 * access-key marks and turns bytes or UTF-16 units into hexadecimal and back. The named
 * conversions are thin calls to two general ones, and each of those asks the platform twice, first
 * for the size and then for the text. The strict number readers refuse the whole text at a wrong
 * character and store their result only on success, while StringToUInt stops there and answers
 * what it has read so far. HexDigitValue is the one place that decides what counts as a
 * hexadecimal digit.
 */
#include "framework/base/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// Indexed with a value of 0 to 15 by WideToHexText and BytesToHexText, so both write lower-case
// digits.
constexpr char kHexDigits[] = "0123456789abcdef";

// The value of one hexadecimal digit, or -1.
int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A plain range test instead of isdigit: the locale plays no part, and a negative char needs no
// cast first.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C run-time's number readers skip it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// ---- Encoding conversion -------------------------------------------------------

std::u16string MultiByteToWideString(const std::string& text, UINT codePage) {
    std::u16string result;
    // -1: the platform stops at the first zero, so text behind an embedded
    // zero is not converted, and the size includes the terminator.
    const int needed = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) return result;
    // "AB" needs 3 characters with its terminator and gets a buffer of 4, all zero. The assign
    // below reads up to the first zero, so the terminator does not become part of the string and
    // the spare element bounds the read.
    std::vector<WCHAR> buffer(static_cast<size_t>(needed) + 1, 0);
    const int written = MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), needed);
    if (written > 0) result.assign(buffer.data());
    return result;
}

std::string WideToMultiByteString(const std::u16string& text, UINT codePage) {
    std::string result;
    // The same measure-then-fill pair in the other direction. The last two arguments must stay
    // null, because the platform refuses a default character or its flag for CP_UTF8.
    const int needed =
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return result;
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, 0);
    const int written =
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), needed, nullptr, nullptr);
    if (written > 0) result.assign(buffer.data());
    return result;
}

std::u16string Utf8ToWide(const std::string& text) { return MultiByteToWideString(text, CP_UTF8); }
std::string WideToUtf8(const std::u16string& text) { return WideToMultiByteString(text, CP_UTF8); }
std::u16string AnsiToWide(const std::string& text) { return MultiByteToWideString(text, CP_ACP); }
std::string WideToAnsi(const std::u16string& text) { return WideToMultiByteString(text, CP_ACP); }
// There is no direct step between two narrow code pages, so the text passes through UTF-16.
// Characters missing from the ANSI code page are lost here, and AnsiToUtf8 cannot bring them back.
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }

int MultiByteToWideAlloc(const char* text, UINT codePage, WCHAR** buffer) {
    // This location is checked and nulled before anything else, so every later failure leaves the
    // caller a null pointer, which FreeWideAlloc accepts.
    if (buffer == nullptr) return 0;
    *buffer = nullptr;
    if (text == nullptr) return 0;
    const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return 0;
    // Exactly the measured size, as the terminator is already counted and no string is built from
    // the buffer here.
    auto* wide = new WCHAR[static_cast<size_t>(needed)];
    const int written = MultiByteToWideChar(codePage, 0, text, -1, wide, needed);
    if (written <= 0) {
        delete[] wide;
        return 0;
    }
    *buffer = wide;
    return written;
}

// Has to remain delete[] to match the new[] in MultiByteToWideAlloc.
void FreeWideAlloc(WCHAR* buffer) { delete[] buffer; }

// ---- Numbers and text -------------------------------------------------------------

bool ParseUnsignedDecimal(const char* text, DWORD* value) {
    if (value == nullptr) return false;
    std::uint64_t result = 0;
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            if (!IsDigit(*p)) return false;
            result = result * 10 + static_cast<unsigned>(*p - '0');
            // Checked after each digit, so the value multiplied next is at most 4294967295 and the
            // 64-bit sum cannot wrap however long the text is. "4294967296" fails at its last
            // digit; leading zeros are harmless.
            if (result > 0xFFFFFFFFull) return false;
        }
    }
    *value = static_cast<DWORD>(result);
    return true;
}

bool ParseSignedDecimal(const char* text, LONG* value) {
    if (value == nullptr) return false;
    if (text == nullptr) {
        *value = 0;
        return true;
    }
    if (*text != '-') {
        DWORD unsignedValue = 0;
        // Without a sign the upper limit is that of a LONG, so "2147483648" is refused although
        // ParseUnsignedDecimal takes it.
        if (!ParseUnsignedDecimal(text, &unsignedValue) || unsignedValue > 2147483647u)
            return false;
        *value = static_cast<LONG>(unsignedValue);
        return true;
    }
    const char* p = text + 1;
    while (*p == '0') ++p;
    // Accumulated negatively so that -2147483648 needs no positive form.
    std::int64_t result = 0;
    for (; *p != '\0'; ++p) {
        if (!IsDigit(*p)) return false;
        result = result * 10 - (*p - '0');
        // "-2147483648" passes and "-2147483649" is refused, both before the cast below could
        // change the value. A second sign, as in "--5", already failed the digit test.
        if (result < -2147483648ll) return false;
    }
    *value = static_cast<LONG>(result);
    return true;
}

bool ParseDecimalDigits(const std::string& text, LONG& value) {
    // Nine digits reach 999999999 at most, below the LONG limit of 2147483647, so the loop needs
    // no overflow test. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    LONG result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

bool ParseHex8(const char* text, DWORD* value) {
    if (text == nullptr || value == nullptr) return false;
    DWORD result = 0;
    int count = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const int digit = HexDigitValue(static_cast<unsigned char>(*p));
        // Counts digits, not magnitude: "000000001" is refused for its ninth digit although its
        // value is 1. Eight digits fill the 32 bits exactly, so the shift below loses nothing.
        if (digit < 0 || ++count > 8) return false;
        result = (result << 4) | static_cast<DWORD>(digit);
    }
    *value = result;
    return true;
}

bool ParseNumber(const char* text, DWORD* value) {
    if (value == nullptr) return false;
    // "0x1F" goes on as "1F" and gives 31. "0x" alone takes the decimal path and fails at the "x";
    // null text takes it too and gives 0. The tests run left to right, so none reads past the
    // terminator.
    if (text != nullptr && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '\0')
        return ParseHex8(text + 2, value);
    return ParseUnsignedDecimal(text, value);
}

DWORD StringToUInt(std::string text) {
    // The prefix is looked for at the very start, before white space or a sign is skipped. "-0x10"
    // is therefore read in base 10 and gives 0.
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned base = hex ? 16 : 10;
    const std::string source = std::move(text);
    text.clear();

    size_t i = 0;
    while (i < source.size() && IsSpace(source[i])) ++i;
    bool negative = false;
    if (i < source.size() && (source[i] == '+' || source[i] == '-')) {
        negative = source[i] == '-';
        ++i;
    }
    // The prefix counts only when a digit follows it; "0x" alone reads as 0.
    if (hex && i + 2 < source.size() && source[i] == '0' &&
        (source[i + 1] == 'x' || source[i + 1] == 'X') &&
        HexDigitValue(static_cast<unsigned char>(source[i + 2])) >= 0)
        i += 2;

    std::uint64_t result = 0;
    bool overflow = false;
    for (; i < source.size(); ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(source[i]));
        if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
        // After an overflow the digits are only skipped, so the 64-bit value stops growing and
        // cannot wrap back into range.
        if (!overflow) {
            result = result * base + static_cast<unsigned>(digit);
            if (result > 0xFFFFFFFFull) overflow = true;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    const DWORD magnitude = static_cast<DWORD>(result);
    // Unsigned subtraction wraps, so "-1" gives 4294967295. An overflow was answered above,
    // whatever the sign.
    return negative ? static_cast<DWORD>(0u - magnitude) : magnitude;
}

std::string IntToString(LONG value) { return std::to_string(value); }

std::string ToUpperAscii(const std::string& text) {
    std::string result = text;
    // Bytes of multi-byte UTF-8 characters lie outside a to z whether char is signed or not, so
    // they pass through whole.
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (text == name) return true;
    return false;
}

// ---- Labels, hexadecimal text, user name -------------------------------------------

std::u16string RemoveMnemonicMarks(const std::u16string& label) {
    std::u16string result = label;

    // "(&P)" groups go first, as a whole: a label "Paper (&P)" must compare
    // equal to "Paper ".
    size_t i = result.find(u"(&");
    while (i != std::u16string::npos) {
        // In "Paper (&P)" the group starts at 6 and its ")" is at 9, so four characters go.
        // Without the ")" there, as in "(&Print)", the brackets stay and the second loop removes
        // the mark.
        if (i + 3 < result.size() && result[i + 3] == u')') {
            result.erase(i, 4);
            i = result.find(u"(&", i);
        } else {
            i = result.find(u"(&", i + 1);
        }
    }

    // Then single marks; "&&" stands for a literal "&" and keeps one.
    size_t j = result.find(u'&');
    while (j != std::u16string::npos) {
        // For "A&&B" j moves from 1 to 2 and the second "&" is erased. The search resumes at 2,
        // behind the kept "&", which would otherwise be removed as a single mark.
        if (j + 1 < result.size() && result[j + 1] == u'&') ++j;
        result.erase(j, 1);
        j = result.find(u'&', j);
    }
    return result;
}

std::u16string WideToHexText(const std::u16string& text) {
    std::u16string result;
    result.reserve(text.size() * 4);
    // Works on UTF-16 units, highest digit first: U+20AC gives "20ac", and a character stored as a
    // surrogate pair gives eight digits.
    for (char16_t unit : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            result.push_back(static_cast<char16_t>(kHexDigits[(unit >> shift) & 0xF]));
    return result;
}

std::u16string HexTextToWide(const std::u16string& hexText) {
    std::u16string result;
    if (hexText.size() % 4 != 0) return result;
    for (size_t i = 0; i < hexText.size(); i += 4) {
        unsigned unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char16_t c = hexText[i + k];
            const int digit = c < 0x80 ? HexDigitValue(c) : -1;
            // The units decoded before the bad group are kept; the digits already read of that
            // group are dropped.
            if (digit < 0) return result;
            unit = (unit << 4) | static_cast<unsigned>(digit);
        }
        if (unit != 0) result.push_back(static_cast<char16_t>(unit));
    }
    return result;
}

std::string BytesToHexText(const BYTE* bytes, DWORD length) {
    std::string result;
    if (bytes == nullptr) return result;
    result.reserve(static_cast<size_t>(length) * 2);
    for (DWORD i = 0; i < length; ++i) {
        result.push_back(kHexDigits[bytes[i] >> 4]);
        result.push_back(kHexDigits[bytes[i] & 0xF]);
    }
    return result;
}

HRESULT HexTextToBytes(const std::string& text, BYTE* buffer, DWORD* size) {
    if (size == nullptr) return E_POINTER;
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (size_t i = 0; i < text.size(); i += 2) {
        // One piece: two characters, or the last one alone.  Read as a signed
        // base-16 number: leading white space and a sign are accepted and
        // reading stops at the first non-digit.
        const size_t end = std::min(text.size(), i + 2);
        size_t p = i;
        while (p < end && IsSpace(text[p])) ++p;
        bool negative = false;
        if (p < end && (text[p] == '+' || text[p] == '-')) {
            negative = text[p] == '-';
            ++p;
        }
        int value = 0;
        int digits = 0;
        for (; p < end; ++p) {
            const int digit = HexDigitValue(static_cast<unsigned char>(text[p]));
            if (digit < 0) break;
            value = value * 16 + digit;
            ++digits;
        }
        if (digits == 0) return E_FAIL;
        // "abc" gives AB and 0C, and " 5" gives 05. A signed piece holds one digit at most, so
        // "-1" becomes -1 and is stored as FF.
        bytes.push_back(static_cast<BYTE>(negative ? -value : value));
    }
    if (bytes.empty()) return S_OK;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    // Everything is decoded before this test, so a malformed text answers E_FAIL even when the
    // buffer is also too small, and the reported size is exact.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return E_OUTOFMEMORY;
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return S_OK;
}

bool GetCurrentUserName(std::u16string& name) {
    DWORD size = 0;
    // Called only for the size, terminator included. It is expected to fail without a buffer, so
    // its result is ignored and `size` tells whether it worked.
    GetUserNameW(nullptr, &size);
    if (size == 0) return false;
    std::vector<WCHAR> buffer(static_cast<size_t>(size) + 1, 0);
    DWORD length = size;
    if (!GetUserNameW(buffer.data(), &length)) return false;
    // Bounded by the buffer even if the platform wrote no terminator.
    name.assign(buffer.data(), std::char_traits<char16_t>::length(buffer.data()));
    return true;
}

}  // namespace Zqpf
