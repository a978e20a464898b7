/*
 * Formats a trace line with a small printf-like subset and sends it to the debugger output. Each
 * conversion builds a piece, pads it to its width and appends it to one growing text. An unknown
 * conversion or an overlong text makes the result false, yet what was formatted up to then is
 * still sent.
 */
#include "framework/items/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/ansi_loader.h"

namespace Zqpf {

namespace {

// Appends narrow text as UTF-16 (the trace texts are ASCII; other bytes are
// taken as Latin-1 rather than dropped).
void AppendNarrow(std::u16string& out, const char* text) {
    // The cast through unsigned char stops sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    for (const char* p = text; *p != '\0'; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

// The width is a minimum, so a longer piece is appended whole. Left alignment pads with blanks
// whatever the fill, since zeros behind a number would change its value.
void Pad(std::u16string& out, std::u16string piece, size_t width, bool left, char16_t fill) {
    if (piece.size() < width) {
        const std::u16string padding(width - piece.size(), fill);
        piece = left ? piece + std::u16string(width - piece.size(), u' ') : padding + piece;
    }
    out += piece;
}

}  // namespace

bool DebugTraceW(const char16_t* format, ...) {
    if (format == nullptr) return false;
    std::u16string text;
    bool ok = true;
    va_list args;
    va_start(args, format);
    // The length is tested only between steps, so one piece can overshoot the limit; the cut after
    // the loop handles that.
    for (const char16_t* p = format; *p != u'\0' && text.size() <= kDebugTraceMax; ++p) {
        if (*p != u'%') {
            text.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            text.push_back(u'%');
            continue;
        }
        bool left = false;
        bool zero = false;
        for (; *p == u'-' || *p == u'0'; ++p) (*p == u'-' ? left : zero) = true;
        size_t width = 0;
        // The bound on width stops a long digit run from overflowing the number or requesting huge
        // padding.
        for (; *p >= u'0' && *p <= u'9' && width < kDebugTraceMax; ++p)
            width = width * 10 + static_cast<size_t>(*p - u'0');
        // A single l is skipped and the argument is still read as an int, which fits the 32-bit
        // LONG of Windows. A second l ends the trace as unknown.
        if (*p == u'l') ++p;
        const char16_t fill = zero && !left ? u'0' : u' ';
        std::u16string piece;
        char number[32];
        switch (*p) {
            case u's': {
                const char16_t* wide = va_arg(args, const char16_t*);
                piece = wide != nullptr ? std::u16string(wide) : std::u16string(u"(null)");
                Pad(text, piece, width, left, u' ');
                continue;
            }
            case u'S': {
                const char* narrow = va_arg(args, const char*);
                AppendNarrow(piece, narrow != nullptr ? narrow : "(null)");
                Pad(text, piece, width, left, u' ');
                continue;
            }
            case u'c':
                piece.push_back(static_cast<char16_t>(va_arg(args, int)));
                Pad(text, piece, width, left, u' ');
                continue;
            case u'd':
            case u'i':
                std::snprintf(number, sizeof number, "%d", va_arg(args, int));
                break;
            case u'u':
            case u'x':
            case u'X': {
                const char spec[] = {'%', static_cast<char>(*p), '\0'};
                std::snprintf(number, sizeof number, spec, va_arg(args, unsigned));
                break;
            }
            default:
                // Not a conversion this trace knows: what came before goes out.
                ok = false;
                break;
        }
        // Leaves before the loop steps on. After a lone % at the end, p already stands on the
        // terminator and must not move past it.
        if (!ok) break;
        AppendNarrow(piece, number);
        // A zero fill goes behind the sign.
        if (fill == u'0' && !piece.empty() && piece.front() == u'-' && piece.size() < width) {
            // With "%05d" and -42, the sign is removed, two zeros are put before "42" and the
            // result is "-0042".
            piece.erase(0, 1);
            Pad(text, u"-" + std::u16string(width - 1 - piece.size(), u'0') + piece, 0, left, fill);
        } else {
            Pad(text, piece, width, left, fill);
        }
    }
    va_end(args);
    if (text.size() > kDebugTraceMax) {
        text.resize(kDebugTraceMax);
        ok = false;
    }
    OutputDebugStringW(text.c_str());
    return ok;
}

}  // namespace Zqpf
