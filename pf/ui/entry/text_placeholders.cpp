/*
 * Expands a display text in one pass over the format, taking values from the list in order, then
 * cuts the result to the buffer size. The other two functions wrap their values as TextInsert
 * entries and use the same loop. Inserted text is never scanned again, so a percent sign in a
 * value stays literal.
 */
#include "ui/entry/text_placeholders.h"

#include "framework/base/text_helpers.h"

namespace Zqpf {

std::u16string FillTextPlaceholders(const std::u16string& format,
                                    const std::vector<TextInsert>& inserts, size_t capacity) {
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        // A lone percent sign at the very end is ordinary text, and this test also keeps the next
        // read in range.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Length modifiers that wide formats carry ("%ls", "%ws", "%ld").
        size_t j = i + 1;
        while (j < format.size() && (format[j] == u'l' || format[j] == u'h' || format[j] == u'w'))
            ++j;
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char16_t conversion = format[j];
        const bool wantsText = conversion == u's' || conversion == u'S';
        const bool wantsNumber = conversion == u'd' || conversion == u'i' || conversion == u'u';
        // A value is used up only when its kind fits: "%s" facing a number is copied, and the
        // number waits for a later "%d". With "%u", -1 prints as 4294967295.
        if ((wantsText || wantsNumber) && next < inserts.size() &&
            inserts[next].isNumber == wantsNumber) {
            const TextInsert& insert = inserts[next++];
            if (!wantsNumber)
                out += insert.text;
            else if (conversion == u'u')
                out += Utf8ToWide(std::to_string(static_cast<DWORD>(insert.number)));
            else
                out += Utf8ToWide(std::to_string(insert.number));
            i = j;
            continue;
        }
        // Copies up to and including the unknown character; for "%5d" that is "%5", and the "d"
        // follows as plain text.
        out += format.substr(i, j - i + 1);
        i = j;
    }
    // One place is kept for the terminator: capacity 5 leaves 4 characters, and capacity 0 gives
    // an empty text.
    const size_t limit = capacity == 0 ? 0 : capacity - 1;
    if (out.size() > limit) {
        out.resize(limit);
        // Half a surrogate pair is no character.
        if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
    }
    return out;
}

std::u16string FillTextPlaceholders(const std::u16string& format,
                                    const std::vector<std::u16string>& texts, size_t capacity) {
    std::vector<TextInsert> inserts;
    for (const std::u16string& text : texts) inserts.push_back({false, text, 0});
    return FillTextPlaceholders(format, inserts, capacity);
}

std::u16string FillNumberPlaceholder(const std::u16string& format, LONG number, size_t capacity) {
    return FillTextPlaceholders(format, std::vector<TextInsert>{{true, {}, number}}, capacity);
}

}  // namespace Zqpf
