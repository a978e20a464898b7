/*
 * Serializes a dialog template to a packed little-endian byte record and parses such a record
 * back. WriteTemplate appends a fixed header, three header texts and then the items through the
 * Put helpers, while ReadTemplate walks the same sequence with a bounds-checked Reader cursor. The
 * two must stay in step field by field, since the record carries no tags or padding. Both stop at
 * the first failure with a reason, if the caller passed a string for it, and may leave their
 * output partly filled.
 */
#include "dlgtemplate.h"

#include <cstring>

namespace pfdlg {

namespace {

// Low byte first whatever the host order: 0x1234 is stored as 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool PutText(std::vector<std::uint8_t>& out, const std::u16string& text, std::string* reason,
             const char* what) {
    // A length equal to kNumberMark would read back as a number field, so texts must stay shorter
    // than the mark.
    if (text.size() >= kNumberMark) {
        if (reason) *reason = std::string(what) + " is too long";
        return false;
    }
    // The length counts UTF-16 units, not bytes or characters, and no terminator follows: "OK"
    // becomes 02 00 4F 00 4B 00.
    Put16(out, static_cast<std::uint16_t>(text.size()));
    for (char16_t c : text) Put16(out, static_cast<std::uint16_t>(c));
    return true;
}

bool PutField(std::vector<std::uint8_t>& out, const TextField& field, std::string* reason,
              const char* what) {
    if (field.isNumber) {
        Put16(out, kNumberMark);
        Put16(out, field.number);
        return true;
    }
    return PutText(out, field.text, reason, what);
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    // Testing n <= size first keeps size - n from wrapping. With size 10 and pos 8, a request for
    // 4 fails because 8 > 6.
    bool Need(std::size_t n) const { return n <= size && pos <= size - n; }
    bool U16(std::uint16_t& v) {
        if (!Need(2)) return false;
        v = static_cast<std::uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::uint16_t lo = 0;
        std::uint16_t hi = 0;
        // Checking all four bytes up front means neither half can fail and a refused read leaves
        // pos where it was.
        if (!Need(4)) return false;
        U16(lo);
        U16(hi);
        v = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    bool I16(std::int16_t& v) {
        std::uint16_t u = 0;
        if (!U16(u)) return false;
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool Text(std::u16string& text) {
        std::uint16_t n = 0;
        if (!U16(n) || n == kNumberMark) return false;
        // The whole text is checked before the resize, so a false length allocates nothing and the
        // U16 calls in the loop cannot fail.
        if (!Need(static_cast<std::size_t>(n) * 2)) return false;
        text.resize(n);
        for (std::uint16_t i = 0; i < n; ++i) {
            std::uint16_t c = 0;
            U16(c);
            text[i] = static_cast<char16_t>(c);
        }
        return true;
    }
    // Reads the first word to tell the two forms apart. After the mark comes one 16-bit number;
    // otherwise that word is the text's length, so the cursor goes back for Text to read it again.
    bool Field(TextField& field) {
        std::uint16_t n = 0;
        if (!Need(2)) return false;
        const std::size_t start = pos;
        U16(n);
        if (n == kNumberMark) {
            field.isNumber = true;
            return U16(field.number);
        }
        pos = start;
        field.isNumber = false;
        return Text(field.text);
    }
};

bool Fail(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

}  // namespace

bool WriteTemplate(const Template& dialog, std::vector<std::uint8_t>& out, std::string* reason) {
    out.clear();
    // The item count is stored in 16 bits, so a larger one would be truncated.
    if (dialog.items.size() > 0xFFFF) return Fail(reason, "more than 65535 items");
    out.insert(out.end(), {'Z', 'D', 'L', 'G'});
    Put16(out, kVersion);
    Put16(out, static_cast<std::uint16_t>(dialog.items.size()));
    Put32(out, dialog.style);
    Put32(out, dialog.exStyle);
    for (std::int16_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy})
        Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, dialog.points);
    if (!PutText(out, dialog.face, reason, "the font face") ||
        !PutField(out, dialog.caption, reason, "the caption") ||
        !PutText(out, dialog.name, reason, "the name"))
        return false;
    for (const Item& item : dialog.items) {
        // ReadTemplate refuses an empty class too, and its minimum item size counts on at least
        // one class character.
        if (item.className.empty()) return Fail(reason, "an item has no class");
        if (!PutText(out, item.className, reason, "a class name")) return false;
        Put32(out, item.id);
        if (!PutField(out, item.text, reason, "an item's text")) return false;
        Put32(out, item.style);
        Put32(out, item.exStyle);
        for (std::int16_t v : {item.x, item.y, item.cx, item.cy})
            Put16(out, static_cast<std::uint16_t>(v));
        if (!PutText(out, item.name, reason, "an item's name")) return false;
    }
    return true;
}

bool ReadTemplate(const std::uint8_t* data, std::size_t size, Template& dialog,
                  std::string* reason) {
    // The caller's previous content is dropped even when the read then fails.
    dialog = Template{};
    // 26 is the fixed header: 4 signature, 2 version, 2 count, 8 styles, 8 rectangle and 2 points.
    // Having checked it here, the reads up to points can ignore their results.
    if (data == nullptr || size < 26 || std::memcmp(data, "ZDLG", 4) != 0)
        return Fail(reason, "not a dialog template (no \"ZDLG\" header)");
    Reader r{data, size, 4};
    std::uint16_t version = 0;
    std::uint16_t count = 0;
    r.U16(version);
    r.U16(count);
    if (version != kVersion) return Fail(reason, "template version " + std::to_string(version));
    r.U32(dialog.style);
    r.U32(dialog.exStyle);
    r.I16(dialog.x);
    r.I16(dialog.y);
    r.I16(dialog.cx);
    r.I16(dialog.cy);
    r.U16(dialog.points);
    if (!r.Text(dialog.face)) return Fail(reason, "the font face runs past the record");
    if (!r.Field(dialog.caption)) return Fail(reason, "the caption runs past the record");
    if (!r.Text(dialog.name)) return Fail(reason, "the name runs past the record");
    // Each item takes at least 28 bytes: a count beyond what is left is cut.
    if (static_cast<std::size_t>(count) * 28 > size - r.pos)
        return Fail(reason, std::to_string(count) + " items do not fit the record");
    // The count has already been checked against the bytes left, so a small record cannot force a
    // large reservation. The 28 is 4 for a one-character class, 4 id, 2 text, 8 styles, 8
    // rectangle and 2 name.
    dialog.items.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        Item item;
        // Messages number the items from 1.
        const std::string where = "item " + std::to_string(i + 1);
        if (!r.Text(item.className))
            return Fail(reason, where + ": the class runs past the record");
        if (item.className.empty()) return Fail(reason, where + ": no class");
        if (!r.U32(item.id)) return Fail(reason, where + ": the id runs past the record");
        if (!r.Field(item.text)) return Fail(reason, where + ": the text runs past the record");
        if (!r.U32(item.style) || !r.U32(item.exStyle) || !r.I16(item.x) || !r.I16(item.y) ||
            !r.I16(item.cx) || !r.I16(item.cy))
            return Fail(reason, where + ": the styles or rectangle run past the record");
        if (!r.Text(item.name)) return Fail(reason, where + ": the name runs past the record");
        dialog.items.push_back(std::move(item));
    }
    // The items must end exactly at the record's end; leftover bytes make the read fail even
    // though every item parsed.
    if (r.pos != size)
        return Fail(reason, std::to_string(size - r.pos) + " bytes after the last item");
    return true;
}

}  // namespace pfdlg
