/*
 * Expands a message template with numbered inserts, and provides the LocalAlloc and LocalFree pair
 * over the C heap. FormatMessageW checks the flags, then Format walks the template and passes each
 * insert it expands to FormatArgument. The text grows in a string and is copied out only when
 * complete, either to the caller's buffer or to a new block that the caller releases with
 * LocalFree. Format reports errors through a parameter, and FormatMessageW turns them into the
 * last error and a return of 0.
 */
#include "platform/format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The longest output, as the platform limits an allocated message.
constexpr size_t kMaxOutput = 65535;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One argument as text under its "!fmt!" form; false for a form not known.
bool FormatArgument(const std::u16string& form, DWORD_PTR value, std::u16string& out) {
    // All four spellings read the value as a pointer to zero-terminated UTF-16 text, "S" included.
    if (form == u"s" || form == u"ls" || form == u"ws" || form == u"S") {
        const auto* text = reinterpret_cast<const char16_t*>(value);
        if (text == nullptr) {
            out += u"(null)";
        } else {
            out += text;
        }
        return true;
    }
    if (form == u"c" || form == u"lc" || form == u"wc") {
        out += static_cast<char16_t>(value & 0xFFFF);
        return true;
    }
    std::u16string kind = form;
    char length = 0;
    // Splits off a length prefix: "hd" becomes 'h' and "d". An 'l' changes nothing further on,
    // since only 'h' narrows the value. Forms with a width or precision, such as "08x", fail the
    // size test below.
    if (kind.size() == 2 && (kind[0] == u'l' || kind[0] == u'h')) {
        length = static_cast<char>(kind[0]);
        kind.erase(0, 1);
    }
    if (kind.size() != 1) return false;
    char buffer[32];
    const char k = static_cast<char>(kind[0]);
    // The same bits read differently by form: 0xFFFFFFFF gives -1 under "d" and 4294967295 under
    // "u", while 0xFFFF gives -1 under "hd".
    if (k == 'd' || k == 'i') {
        // Pointer-sized values carry 32-bit integers; a "h" form takes 16 bits.
        const long long v = length == 'h' ? static_cast<short>(value & 0xFFFF)
                                          : static_cast<int>(value & 0xFFFFFFFFu);
        std::snprintf(buffer, sizeof(buffer), "%lld", v);
    } else if (k == 'u' || k == 'x' || k == 'X') {
        const unsigned long long v = length == 'h' ? (value & 0xFFFFu) : (value & 0xFFFFFFFFu);
        std::snprintf(buffer, sizeof(buffer), k == 'u' ? "%llu" : (k == 'x' ? "%llx" : "%llX"), v);
    } else {
        return false;
    }
    for (const char* p = buffer; *p; ++p) out += static_cast<char16_t>(*p);
    return true;
}

// Formats the template; false with the error to set.
bool Format(const char16_t* source, DWORD flags, const DWORD_PTR* arguments, DWORD count,
            std::u16string& out, DWORD& error) {
    // Either 0 or the full mask, as FormatMessageW rejects other widths. The full mask turns the
    // template's own line breaks into spaces, but "%n" still yields CR LF.
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    const size_t n = std::char_traits<char16_t>::length(source);
    size_t i = 0;
    while (i < n) {
        const char16_t c = source[i];
        if (c != u'%') {
            if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK && (c == u'\r' || c == u'\n')) {
                // A CR LF pair is one line break.
                if (c == u'\r' && i + 1 < n && source[i + 1] == u'\n') ++i;
                out += u' ';
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            // A lone "%" at the end stays.
            out += c;
            ++i;
            continue;
        }
        const char16_t next = source[i + 1];
        // Inserts run from 1 to 99, with at most two digits taken: "%123" is insert 12 followed by
        // the text "3".
        if (IsDigit(next) && next != u'0') {
            size_t j = i + 1;
            DWORD number = static_cast<DWORD>(source[j] - u'0');
            ++j;
            if (j < n && IsDigit(source[j])) {
                number = number * 10 + static_cast<DWORD>(source[j] - u'0');
                ++j;
            }
            std::u16string form = u"s";
            size_t end = j;
            if (j < n && source[j] == u'!') {
                // For "%1!d!" at i = 0, j is 2 and the closing mark is found at 4, so the form is
                // "d" and `end` is 5. A missing closing mark is an error even when inserts are
                // ignored.
                const char16_t* close =
                    std::char_traits<char16_t>::find(source + j + 1, n - j - 1, u'!');
                if (close == nullptr) {
                    error = ERROR_INVALID_PARAMETER;
                    return false;
                }
                form.assign(source + j + 1, close);
                end = static_cast<size_t>(close - source) + 1;
            }
            if (ignoreInserts) {
                out.append(source + i, end - i);
            } else {
                // The first digit is not 0, so `number - 1` cannot wrap. With two arguments, "%3"
                // fails here.
                if (arguments == nullptr || number > count ||
                    !FormatArgument(form, arguments[number - 1], out)) {
                    error = ERROR_INVALID_PARAMETER;
                    return false;
                }
            }
            i = end;
        } else if (next == u'0') {
            if (ignoreInserts) {
                out += u"%0";
                i += 2;
                continue;
            }
            // "%0" ends the message: the rest of the template is dropped and the text so far is
            // the result.
            break;
        } else if (ignoreInserts) {
            // The escapes are inserts too: passed through unchanged.
            out += c;
            out += next;
            i += 2;
        } else {
            if (next == u'n') {
                out += u"\r\n";
            } else if (next == u'r') {
                out += u'\r';
            } else if (next == u't') {
                out += u'\t';
            } else {
                // Other characters stand for themselves, so "%%" gives "%" and "%." gives ".".
                out += next;
            }
            i += 2;
        }
        // Stops early on long output. The test is repeated after the loop because the `continue`
        // paths skip this one.
        if (out.size() > kMaxOutput) break;
    }
    if (out.size() > kMaxOutput) {
        error = ERROR_MORE_DATA;
        return false;
    }
    return true;
}

}  // namespace

// Accepts no flag bits but LMEM_ZEROINIT. The contents are otherwise uninitialised.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    if ((flags & ~LMEM_ZEROINIT) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A block of 0 bytes is still a block that LocalFree accepts.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                          : std::malloc(bytes ? bytes : 1);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Takes blocks from LocalAlloc; null is allowed, as free ignores it.
HLOCAL LocalFree(HLOCAL block) {
    std::free(block);
    return nullptr;
}

// The message and language numbers are ignored. `size` counts characters, not bytes, and the
// result is the text length without its terminator.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD, DWORD, LPWSTR buffer, DWORD size,
                     const DWORD_PTR* arguments, DWORD argumentCount) {
    const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    // When allocating, `buffer` is really the address of the caller's pointer. It is nulled at
    // once so that a failure leaves no stale pointer.
    LPWSTR* allocated = allocate ? reinterpret_cast<LPWSTR*>(buffer) : nullptr;
    if (allocated) *allocated = nullptr;
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (!(flags & FORMAT_MESSAGE_FROM_STRING) || source == nullptr ||
        (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string out;
    DWORD error = ERROR_SUCCESS;
    if (!Format(static_cast<const char16_t*>(source), flags, arguments, argumentCount, out,
                error)) {
        SetLastError(error);
        return 0;
    }
    // An empty text, as from the template "%0", needs an error of its own because its length would
    // equal the failure result 0.
    if (out.empty()) {
        SetLastError(ERROR_NO_DATA);
        return 0;
    }
    const size_t needed = out.size() + 1;
    LPWSTR target = buffer;
    if (allocate) {
        // Here `size` is a minimum: a text of 5 characters gets 6 when `size` is 0 and 100 when it
        // is 100.
        const size_t chars = needed > size ? needed : size;
        target = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
        if (target == nullptr) return 0;
    } else if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // `needed` includes the terminator, which c_str supplies.
    std::memcpy(target, out.c_str(), needed * sizeof(WCHAR));
    if (allocate) *allocated = target;
    return static_cast<DWORD>(out.size());
}
