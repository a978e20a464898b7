/*
 * Turns locale, registry, environment and command-line values into display text, names and yes/no
 * answers. The longest path builds a form's size text: the printer's description leads to the
 * string library, the locale picks template and unit, each size becomes tenths and then text, and
 * the outer template takes the results as inserts. Both country tests rest on one parser, and both
 * template users on one wrapper around the system's message formatting. The variant picker, the
 * byte-limited cutter and the form-name checksum work only on what they are given.
 */
#include "framework/base/locale_helpers.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

// String numbers of the size templates.
constexpr UINT kMetricSizeTemplate = 50126;
constexpr UINT kInchSizeTemplate = 50127;
constexpr UINT kTenthsTemplate = 50128;

// The user's country code as a number; false when the locale cannot be read
// or the code is not a number.
bool ReadCountryCode(DWORD& code) {
    WCHAR text[64] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 64) <= 0) return false;
    DWORD value = 0;
    bool digits = false;
    // Reading stops at the first character that is not a digit, so "44x" would count as 44.
    for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + static_cast<DWORD>(*p - u'0');
        digits = true;
        // Checked after every digit, so the next step starts from at most 16777215 and value * 10
        // + 9 cannot overflow 32 bits.
        if (value > 0xFFFFFF) return false;
    }
    if (!digits) return false;
    code = value;
    return true;
}

std::u16string DecimalText(DWORD value) { return Utf8ToWide(std::to_string(value)); }

// The template formatted with string inserts; empty when formatting fails.
std::u16string FormatWith(const std::u16string& pattern, const std::vector<std::u16string>& args) {
    std::vector<DWORD_PTR> pointers;
    // Only addresses are stored, so the strings in `args` must stay alive and unchanged until the
    // formatting call returns.
    for (const std::u16string& a : args) pointers.push_back(reinterpret_cast<DWORD_PTR>(a.c_str()));
    LPWSTR out = nullptr;
    // With the allocate flag the system creates the buffer itself and takes the address of `out`
    // in place of a buffer, hence the cast. The result has to be copied before LocalFree releases
    // it.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        pattern.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&out), 0, pointers.data(),
        static_cast<DWORD>(pointers.size()));
    std::u16string text;
    if (n != 0 && out != nullptr) text.assign(out, n);
    if (out != nullptr) LocalFree(out);
    return text;
}

// Folds only A to Z, so the result does not depend on the locale; all other characters must match
// exactly.
bool EqualsIgnoringAsciiCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// A null output buffer makes the call return the bytes needed. The length is passed explicitly, so
// no terminator is counted, and empty text is answered first because the call rejects a length of
// zero.
int MbcsLength(const std::u16string& text, UINT codePage) {
    if (text.empty()) return 0;
    return WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                               nullptr, nullptr);
}

}  // namespace

bool IsLetterPaperCountry() {
    DWORD code = 0;
    if (!ReadCountryCode(code)) return false;
    // 55 and 593 lie in gaps between the ranges and give false, so neighbouring ranges cannot be
    // merged.
    return (code >= 1 && code <= 2) || (code >= 50 && code <= 54) || (code >= 56 && code <= 59) ||
           (code >= 500 && code <= 592) || (code >= 594 && code <= 599);
}

bool IsCountry7Or30Or359() {
    DWORD code = 0;
    if (!ReadCountryCode(code)) return false;
    return code == 7 || code == 30 || code == 359;
}

std::u16string FormatTenthsText(IResourceHandler& resources, const std::u16string& stringDll,
                                const std::u16string& decimalSeparator, DWORD tenths) {
    if (tenths % 10 == 0) return DecimalText(tenths / 10);
    std::u16string pattern;
    resources.LoadString(stringDll, kTenthsTemplate, pattern);
    // The separator is replaced in the template before the inserts go in, so the search cannot hit
    // inserted text.
    const size_t dot = pattern.find(u'.');
    if (dot != std::u16string::npos) pattern.replace(dot, 1, decimalSeparator);
    return FormatWith(pattern, {DecimalText(tenths / 10), DecimalText(tenths % 10)});
}

std::u16string FormatFormSizeText(HANDLE printer, const std::u16string& formName,
                                  const std::u16string& decimalSeparator, DWORD width,
                                  DWORD height) {
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (const std::exception&) {
        // A description that cannot be loaded leaves the form without its
        // size text; the helpers never throw.
        return {};
    }
    if (description == nullptr) return {};
    CResourceHandler resources(description->GetBaseFolder());
    std::u16string stringDll;
    if (!GetResourceDllListOfDescription(description, "String", stringDll)) return {};

    WCHAR measure[8] = {};
    // "0" stands for the metric system. When the locale cannot be read, the inch template and inch
    // sizes are used together.
    const bool metric = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 8) > 0 &&
                        std::u16string(measure) == u"0";
    std::u16string pattern;
    resources.LoadString(stringDll, metric ? kMetricSizeTemplate : kInchSizeTemplate, pattern);
    auto tenthsOf = [metric](DWORD micrometres) -> DWORD {
        // Cuts to whole millimetres, so the tenths digit is always 0 and the size prints without a
        // fraction: 210000 gives 2100, shown as "210".
        if (metric) return (micrometres / 1000) * 10;
        // Thousandths of an inch, rounded at the hundredth, cut to tenths; in
        // 64 bits, since a size of some metres would overflow 32.
        const unsigned long long t = micrometres / 100;
        // For 215900, t is 2159, 2159 * 1000 / 254 is 8500, and (8500 + 5) / 100 gives 85, or 8.5
        // inches. 210000 gives 8267 and then 82, so 8.2 and not 8.3.
        return static_cast<DWORD>((t * 1000 / 254 + 5) / 100);
    };
    return FormatWith(
        pattern,
        {formName, FormatTenthsText(resources, stringDll, decimalSeparator, tenthsOf(width)),
         FormatTenthsText(resources, stringDll, decimalSeparator, tenthsOf(height))});
}

// With "D\rk1\rB1\rk2\rB2", key "k2" gives "B2" and an unknown key gives "B1", the first body. "D"
// comes back only when no complete pair follows it.
std::u16string SelectMessageVariant(const std::string& key, const std::u16string& text) {
    size_t cr = text.find(u'\r');
    if (cr == std::u16string::npos) return text;
    std::optional<std::u16string> firstOther;
    // A key line must be followed by a carriage return and its body; a last
    // key line without one is not a variant.
    while (cr != std::u16string::npos) {
        const size_t keyStart = cr + 1;
        const size_t keyEnd = text.find(u'\r', keyStart);
        if (keyEnd == std::u16string::npos) break;
        const size_t bodyStart = keyEnd + 1;
        const size_t bodyEnd = text.find(u'\r', bodyStart);
        // A text ending right after the key line's return gives an empty body; `bodyStart` then
        // equals the text's size, which substr accepts.
        const std::u16string body =
            text.substr(bodyStart, bodyEnd == std::u16string::npos ? std::u16string::npos
                                                                   : bodyEnd - bodyStart);
        if (WideToUtf8(text.substr(keyStart, keyEnd - keyStart)) == key) return body;
        if (!firstOther) firstOther = body;
        // The return that ends this body also starts the next key line; a body that runs to the
        // end of the text ends the loop.
        cr = bodyEnd;
    }
    if (firstOther) return *firstOther;
    return text.substr(0, text.find(u'\r'));
}

bool TruncateToMbcsLength(std::u16string& text, UINT codePage, DWORD byteLimit) {
    bool removed = false;
    // The whole text is measured again after each cut, because the bytes per character depend on
    // the code page and the character. A limit of 0 empties the text.
    while (!text.empty() && static_cast<DWORD>(MbcsLength(text, codePage)) > byteLimit) {
        // A surrogate pair is one character: never leave half of it behind.
        const char16_t last = text.back();
        text.pop_back();
        if (last >= 0xDC00 && last <= 0xDFFF && !text.empty() && text.back() >= 0xD800 &&
            text.back() <= 0xDBFF)
            text.pop_back();
        removed = true;
    }
    return removed;
}

bool GetProcessImageName(std::u16string& imageName) {
    const LPWSTR commandLine = GetCommandLineW();
    if (commandLine == nullptr) return false;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    if (args == nullptr) return false;
    bool found = false;
    if (count > 0) {
        // The arguments live in the block that LocalFree releases below, so the first one is
        // copied beforehand.
        const std::u16string first(args[0]);
        const size_t slash = first.rfind(u'\\');
        imageName = slash == std::u16string::npos ? first : first.substr(slash + 1);
        found = true;
    }
    LocalFree(args);
    return found;
}

bool IsSplwow64Process() {
    std::u16string image;
    if (!GetProcessImageName(image)) return false;
    return EqualsIgnoringAsciiCase(image, u"splwow64") ||
           EqualsIgnoringAsciiCase(image, u"splwow64.exe");
}

bool GetWinlogonDefaultUserName(std::u16string& userName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns type and size. Sizes are in bytes: the
    // limit of 256 is 128 UTF-16 units, which leaves the last of the 129 zeroed units as
    // terminator.
    if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size >= 1 && size <= 256) {
        // One unit more than the value holds, so the text always ends.
        WCHAR buffer[129] = {};
        // Passing the size just learned lets a value that has grown since then fail the second
        // query instead of overrunning the buffer.
        DWORD read = size;
        if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer), &read) == ERROR_SUCCESS &&
            type == REG_SZ) {
            userName.assign(buffer, std::char_traits<char16_t>::length(buffer));
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

bool GetTempFolderFromEnvironment(std::u16string& folder) {
    for (const char16_t* source : {u"%TMP%\\", u"%TEMP%\\", u"%windir%\\"}) {
        WCHAR expanded[MAX_PATH] = {};
        if (!ExpandEnvironmentStringsForUserW(nullptr, source, expanded, MAX_PATH)) {
            // Too long for the folder buffer: not a folder to use.
            folder.clear();
            continue;
        }
        folder = expanded;
        // Expansion leaves an undefined variable as written, so unchanged text means it is not set
        // and the next source is tried. `folder` may then still hold the unexpanded text, so it
        // counts only when the result is true.
        if (folder != source) return true;
    }
    return false;
}

int ScaleByScreenDpi(HDC dc, int value, int index) {
    const int pixels = GetDeviceCaps(dc, index == LOGPIXELSX ? LOGPIXELSX : LOGPIXELSY);
    // The cast drops the fraction: at 144 pixels per inch, 5 becomes 7.5 and then 7, and -5
    // becomes -7.
    return static_cast<int>(static_cast<double>(pixels) / 96.0 * value);
}

WORD CalcFormNameCrc16(const BYTE* bytes, DWORD length) {
    // The table of the polynomial: T[i] is the CRC of i in the top byte.
    static const auto table = [] {
        std::array<WORD, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            // Bits above the 16th pile up but are never tested, and the cast below drops them. For
            // i = 1, seven shifts turn 0x100 into 0x8000, and the eighth step leaves 0x1021.
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
            t[i] = static_cast<WORD>(crc);
        }
        return t;
    }();
    // A null pointer gives 0, the same result as a length of 0.
    if (bytes == nullptr) return 0;
    unsigned crc = 0;
    for (DWORD i = 0; i < length; ++i) {
        unsigned b = bytes[i];
        unsigned reversed = 0;
        // Mirrors the byte's bits: 0x41 becomes 0x82.
        for (int bit = 0; bit < 8; ++bit) reversed |= ((b >> bit) & 1u) << (7 - bit);
        // The mirrored byte enters at the low end and not through the table index, so the single
        // byte 0x41 yields 0x0082. The common form that mixes the byte into the index would give
        // different checksums for the same names.
        crc = (table[(crc >> 8) & 0xFF] ^ reversed ^ (crc << 8)) & 0xFFFF;
    }
    return static_cast<WORD>(crc);
}

}  // namespace Zqpf
