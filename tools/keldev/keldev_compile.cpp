/*
 * Turns a text description of device data into two binary images, a main file and a companion, and
 * offers this as a library call and as a command-line tool. Source text passes through a lexer
 * into a recursive-descent compiler that holds one token of lookahead; each parsing method appends
 * little-endian bytes to a buffer given by its caller. Sections and records are only collected
 * while parsing, because the offsets in the main file's index depend on the final sizes. A syntax
 * or range error is thrown as an exception carrying its line and becomes a message at the library
 * boundary. Output goes to temporary files first and is renamed into place.
 */
#include "keldev_compile.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

namespace keldev {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both images start with a header of this size; the first section byte follows directly at offset
// 224.
constexpr std::size_t kHeaderSize = 224;
constexpr int kSectionCount = 42;
// This list fixes the order of the directory entries and of the index tables, so type 17 comes
// between 6 and 7. It also serves as the set of record types the source may use; reordering it
// moves entries in the output.
constexpr std::array<int, 23> kTypeOrder = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                            14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};
// The source byte of an index entry tells which of the two files its offset counts from.
constexpr std::uint8_t kSourceMain = 2;
constexpr std::uint8_t kSourceCompanion = 1;

// The shape of each section, as the engine walks them: counted or one
// element; element size, 0 for a 16-bit length and a text.
struct SectionShape {
    bool counted;
    int size;
};
// The position in the table is the section number. Section 3, for example, is a counted list of
// 16-bit values and section 13 a single text. Entry 0 is the 32-bit total size, which Sections()
// computes and the source may not set.
constexpr SectionShape kSections[kSectionCount] = {
    {false, 4}, {false, 2}, {false, 4}, {true, 2},  {false, 2}, {false, 1}, {false, 4},
    {false, 1}, {false, 4}, {false, 4}, {false, 2}, {false, 4}, {false, 4}, {false, 0},
    {true, 1},  {false, 4}, {false, 2}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
    {false, 0}, {false, 0}, {false, 1}, {false, 2}, {false, 2}, {false, 4}, {true, 2},
    {true, 0},  {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 2},
    {true, 0},  {true, 0},  {false, 0}, {false, 0}, {true, 4},  {false, 2}, {false, 2},
};

struct CompileError {
    int line;
    std::string message;
};

// The default kind is End, so a token returned without being filled in marks the end of the
// source.
struct Token {
    enum Kind { End, Word, Number, String, Open, Close } kind = End;
    int line = 0;
    std::string text;  // words, strings (UTF-8), numbers as written
};

// Keeps the low eight bits only; the wider writers rely on this and pass shifted values without
// masking them.
void Put8(Bytes& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
void Put16(Bytes& out, std::uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
// Low byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// Overwrites four bytes that are already in the buffer, for offsets that become known later. The
// buffer does not grow, so the place must have been reserved with Put32 or zeros before.
void Patch32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Splits the source into tokens and counts lines for the error messages. It keeps a reference to
// the source text, so the text must outlive the lexer.
class Lexer {
  public:
    explicit Lexer(const std::string& text) : text_(text) {
        // A UTF-8 byte order mark would otherwise become part of the first word and make the first
        // keyword unknown.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }

    Token Next() {
        SkipSpace();
        Token t;
        // Taken after the white space is skipped, so that the token carries the line it stands on
        // and not the line of the token before it.
        t.line = line_;
        // Further calls at the end of the text return End again, so a caller may look at the token
        // repeatedly.
        if (pos_ >= text_.size()) return t;
        const char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            t.kind = c == '{' ? Token::Open : Token::Close;
            return t;
        }
        if (c == '"') {
            ++pos_;
            t.kind = Token::String;
            while (true) {
                // A string must close on its own line. This reports a forgotten quote where it
                // happened instead of swallowing the lines after it.
                if (pos_ >= text_.size() || text_[pos_] == '\n')
                    throw CompileError{line_, "unterminated string"};
                char d = text_[pos_++];
                if (d == '"') break;
                if (d == '\\') {
                    if (pos_ >= text_.size()) throw CompileError{line_, "unterminated string"};
                    d = text_[pos_++];
                    switch (d) {
                        case 'n':
                            d = '\n';
                            break;
                        case 't':
                            d = '\t';
                            break;
                        case 'r':
                            d = '\r';
                            break;
                        // The quote and the backslash stand for themselves, and since the test for
                        // the closing quote has already been passed, an escaped quote does not end
                        // the string.
                        case '"':
                        case '\\':
                            break;
                        default:
                            throw CompileError{line_, std::string("unknown escape \\") + d};
                    }
                }
                t.text += d;
            }
            return t;
        }
        const size_t start = pos_;
        // Braces and quotes end a word even without a space, so name"X" gives two tokens. The loop
        // takes at least one character, because space, brace and quote were dealt with above; the
        // test of t.text[0] below depends on that.
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
               text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"')
            ++pos_;
        t.text = text_.substr(start, pos_ - start);
        // Only the first character decides: 12ab is a Number here and is refused later when it is
        // converted, while .5 is a Word and has to be written 0.5.
        t.kind = (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-')
                     ? Token::Number
                     : Token::Word;
        return t;
    }

  private:
    // Comments run from # or // to the end of the line. The newline itself is left for the next
    // round of the loop, which counts it. A comment is recognized only where a token could start,
    // so a # inside a word belongs to the word.
    void SkipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#' ||
                       (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// UTF-8 to code page 1252 (the ASCII range and U+00A0 to U+00FF, which the
// code page keeps at the same numbers).
std::string ToCodePage(const std::string& utf8, int line) {
    // One output byte per character, so lengths checked after the conversion count characters and
    // not UTF-8 bytes.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Two-byte sequences cover the accepted upper range. For example C3 A9 gives 3 << 6 | 0x29
        // = 0xE9, which is stored as that one byte. Longer sequences, such as the euro sign, fall
        // through to the error.
        if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned cp =
                (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            if (cp >= 0xA0 && cp <= 0xFF) {
                out += static_cast<char>(cp);
                i += 2;
                continue;
            }
        }
        throw CompileError{line, "text has a character outside code page 1252"};
    }
    return out;
}

// Parses with token_ as the single token of lookahead and builds the images once the whole source
// has been read. One object compiles one source.
class Compiler {
  public:
    // Loads the first token, since the parsing methods expect token_ to be the next unread one.
    Compiler(const std::string& text) : lexer_(text) { Advance(); }

    // Top-level statements may come in any order. A repeated name, version, level or section
    // replaces the earlier one, while records accumulate in source order.
    DeviceDataImage Run() {
        while (token_.kind != Token::End) {
            const Token t = Expect(Token::Word, "a keyword");
            if (t.text == "name") {
                firstName_ = HeaderText(63);
            } else if (t.text == "name2") {
                secondName_ = HeaderText(63);
            } else if (t.text == "version") {
                version_ = HeaderText(23);
            } else if (t.text == "level") {
                level_ = Number(t.line, 0xFFFFFFFFu);
            } else if (t.text == "section") {
                // Given for the main file, but the companion takes it over too unless a companion
                // section of the same number replaces it.
                Section(mainSections_);
            } else if (t.text == "companion") {
                const Token s = Expect(Token::Word, "\"section\"");
                if (s.text != "section") throw CompileError{s.line, "expected \"section\""};
                Section(companionSections_);
            } else if (t.text == "record") {
                Record();
            } else {
                throw CompileError{t.line, "unknown keyword \"" + t.text + "\""};
            }
        }
        // The version is the one required statement, and an empty text counts as missing. The
        // other header fields stay zero when they are not given.
        if (version_.empty()) throw CompileError{0, "no version given"};
        return Build();
    }

  private:
    // A record waiting to be placed. The type is not part of the bytes; it only selects the index
    // table that lists the record.
    struct RecordEntry {
        int type;
        std::uint16_t id;
        bool companion;
        Bytes bytes;
    };

    void Advance() { token_ = lexer_.Next(); }

    // Checks the lookahead token, then returns a copy of it, because Advance overwrites token_. On
    // a mismatch the error names the line of the token found.
    Token Expect(Token::Kind kind, const char* what) {
        if (token_.kind != kind) throw CompileError{token_.line, std::string("expected ") + what};
        Token t = token_;
        Advance();
        return t;
    }

    // Reads a decimal or 0x number and returns it as an unsigned value no greater than max. With
    // allowNegative the result is the two's complement within the width of max, so max should be
    // all one bits, such as 0xFF or 0xFFFF.
    std::uint32_t Number(int line, std::uint32_t max, bool allowNegative = false) {
        const Token t = Expect(Token::Number, "a number");
        (void)line;
        const std::string& s = t.text;
        char* end = nullptr;
        long long value = 0;
        // The base is chosen explicitly, so 010 means ten and not octal eight. A bare 0x is too
        // short for this branch and fails as a bad decimal number.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
            value = std::strtoll(s.c_str() + 2, &end, 16);
        else
            value = std::strtoll(s.c_str(), &end, 10);
        if (end == nullptr || *end != 0) throw CompileError{t.line, "bad number \"" + s + "\""};
        if (value < 0) {
            // The lower limit is that of a signed value of the same width: for max 0xFFFF it is
            // 0xFFFF / 2 + 1 = 32768, so -32768 passes and -32769 does not.
            if (!allowNegative || -value > static_cast<long long>(max / 2 + 1))
                throw CompileError{t.line, "number out of range: " + s};
            // Masking cuts the sign extension to the field's width: -1 with max 0xFFFF becomes
            // 0xFFFF.
            return static_cast<std::uint32_t>(value) & max;
        }
        // strtoll stops at its largest value on overflow, so a positive number with too many
        // digits is refused here too.
        if (static_cast<unsigned long long>(value) > max)
            throw CompileError{t.line, "number out of range: " + s};
        return static_cast<std::uint32_t>(value);
    }

    // The limits 63 and 23 passed in are one less than the 64 and 24 bytes the header has for
    // these texts, so a zero byte always follows the text.
    std::string HeaderText(size_t max) {
        const Token t = Expect(Token::String, "a text");
        std::string text = ToCodePage(t.text, t.line);
        if (text.size() > max) throw CompileError{t.line, "text too long for the header"};
        return text;
    }

    // Texts in sections and records are stored with each byte complemented: A, 0x41, becomes 0xBE.
    // The header texts are not.
    static Bytes Inverted(const std::string& text) {
        Bytes out;
        for (char c : text)
            out.push_back(static_cast<std::uint8_t>(~static_cast<unsigned char>(c)));
        return out;
    }

    // A text field body: inverted text, or a resource reference behind a
    // fallback text.
    Bytes TextBody(bool* none) {
        *none = false;
        // Returns an empty body, which the callers store as length 0. That is how an absent text
        // is told from a present one.
        if (token_.kind == Token::Word && token_.text == "none") {
            Advance();
            *none = true;
            return {};
        }
        if (token_.kind == Token::Word && token_.text == "res") {
            const int line = token_.line;
            Advance();
            const std::uint32_t library = Number(line, 0xFFFF);
            const std::uint32_t string = Number(line, 0xFFFF);
            const Token fallback = Expect(Token::String, "a fallback text");
            // Zero is refused for either number, so a reference always has both parts.
            if (library == 0 || string == 0)
                throw CompileError{line, "a resource text needs a library and a string number"};
            // The layout is the inverted fallback, the library, the string number and a zero byte.
            // With fallback A, library 1 and string 2 the body is BE 01 00 02 00 00.
            Bytes body = Inverted(ToCodePage(fallback.text, fallback.line));
            // An empty fallback becomes one inverted zero character, so there is always at least
            // one byte before the two numbers.
            if (body.empty()) body.push_back(0xFF);
            Put16(body, library);
            Put16(body, string);
            Put8(body, 0);
            return body;
        }
        const Token t = Expect(Token::String, "a text");
        Bytes body = Inverted(ToCodePage(t.text, t.line));
        // An empty string would yield length 0 and be indistinguishable from none, so the source
        // has to say which is meant.
        if (body.empty()) throw CompileError{t.line, "an empty text is written \"text none\""};
        return body;
    }

    // Writes a 16-bit length and the body. The length covers the five trailing bytes of a resource
    // reference as well, and the limit is checked on that whole size.
    void Text(Bytes& out) {
        bool none = false;
        const int line = token_.line;
        Bytes body = TextBody(&none);
        if (body.size() > 0xFFFF) throw CompileError{line, "text too long"};
        Put16(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }

    // For values inside lists and keyed elements, where the word "value" is still unread. Field()
    // has already consumed it and calls ValueBody directly.
    void Value(Bytes& out) {
        const Token keyword = Expect(Token::Word, "\"value\"");
        if (keyword.text != "value") throw CompileError{keyword.line, "expected \"value\""};
        ValueBody(out, keyword);
    }

    // A typed value after its keyword.
    void ValueBody(Bytes& out, const Token& keyword) {
        // A value is stored as a type byte, a 16-bit length and the data. For example, value 3 500
        // gives 03 02 00 F4 01.
        const std::uint32_t type = Number(keyword.line, 0xFF);
        Put8(out, type);
        // Handled before the type is looked at, so any type can be stored without data; only the
        // type byte and a zero length are written.
        if (token_.kind == Token::Word && token_.text == "none") {
            Advance();
            Put16(out, 0);
            return;
        }
        switch (type) {
            case 1:
                Put16(out, 1);
                Put8(out, Number(keyword.line, 1));
                return;
            case 2:
            case 3:
                Put16(out, 2);
                // Types 2 and 3 are stored alike and differ only in the accepted range: type 2
                // also takes negative numbers. Types 4 and 5 relate in the same way at 32 bits.
                Put16(out, Number(keyword.line, 0xFFFF, type == 2));
                return;
            case 4:
            case 5:
            case 10:
                Put16(out, 4);
                Put32(out, Number(keyword.line, 0xFFFFFFFFu, type == 4));
                return;
            case 8:
                Put16(out, 1);
                Put8(out, Number(keyword.line, 0xFF));
                return;
            // Read straight from the token, as Number() takes integers only. The bits of the float
            // are copied unchanged, so 1.5 becomes 0x3FC00000, stored as 00 00 C0 3F.
            case 7: {
                const Token t = Expect(Token::Number, "a number");
                char* end = nullptr;
                const float f = std::strtof(t.text.c_str(), &end);
                if (end == nullptr || *end != 0) throw CompileError{t.line, "bad number " + t.text};
                std::uint32_t bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                Put16(out, 4);
                Put32(out, bits);
                return;
            }
            // The word none was consumed above, so here the body is a text or a resource reference
            // and is never empty.
            case 6: {
                bool none = false;
                Bytes body = TextBody(&none);
                Put16(out, static_cast<std::uint32_t>(body.size()));
                out.insert(out.end(), body.begin(), body.end());
                return;
            }
            default:
                throw CompileError{keyword.line, "unknown value type " + std::to_string(type)};
        }
    }

    // Two 16-bit numbers around one byte, then a typed value: keyed 1 2 3 value 1 1 gives 01 00 02
    // 03 00 01 01 00 01.
    void Keyed(Bytes& out, int line) {
        Put16(out, Number(line, 0xFFFF));
        Put8(out, Number(line, 0xFF));
        Put16(out, Number(line, 0xFFFF));
        Value(out);
    }

    // Appends the bytes without a length; the caller writes one if the field has it. If the source
    // ends before the closing brace, Number() throws, so the loop cannot run on.
    void RawBytes(Bytes& out, int line) {
        Expect(Token::Open, "\"{\"");
        while (token_.kind != Token::Close) Put8(out, Number(line, 0xFF));
        Advance();
    }

    // One element of a list of that kind; false at the list's end.
    void Element(const std::string& kind, Bytes& out, int line) {
        if (kind == "ref") {
            Put16(out, Number(line, 0xFFFF));
        } else if (kind == "keyed") {
            Keyed(out, line);
        } else if (kind == "flagged") {
            Keyed(out, line);
            Put8(out, Number(line, 0xFF));
        } else if (kind == "linked" || kind == "triple") {
            // Both kinds have the same stored form, three 16-bit numbers.
            for (int i = 0; i < 3; ++i) Put16(out, Number(line, 0xFFFF));
        } else if (kind == "text") {
            Text(out);
        } else if (kind == "value") {
            Value(out);
        } else {
            throw CompileError{line, "unknown list kind \"" + kind + "\""};
        }
    }

    // Appends one field of a record. The output holds neither field names nor widths, so the
    // source must give the fields in exactly the order and size the reader of the record expects.
    void Field(Bytes& out) {
        const Token t = Expect(Token::Word, "a field");
        const std::string& f = t.text;
        if (f == "u8") {
            Put8(out, Number(t.line, 0xFF));
        } else if (f == "u16") {
            Put16(out, Number(t.line, 0xFFFF, true));
        } else if (f == "u32") {
            Put32(out, Number(t.line, 0xFFFFFFFFu, true));
        } else if (f == "text") {
            Text(out);
        } else if (f == "value") {
            ValueBody(out, t);
        } else if (f == "keyed" || f == "flagged" || f == "linked" || f == "triple") {
            Element(f, out, t.line);
        } else if (f == "list") {
            const Token kind = Expect(Token::Word, "a list kind");
            static const char* const kKinds[] = {"ref",  "keyed",  "flagged", "linked",
                                                 "text", "triple", "value"};
            // Checked before the elements, so that a misspelled kind is reported even when the
            // list is empty.
            bool known = false;
            for (const char* k : kKinds) known = known || kind.text == k;
            if (!known) throw CompileError{kind.line, "unknown list kind \"" + kind.text + "\""};
            Expect(Token::Open, "\"{\"");
            // Collected in a buffer of their own, because the size and the count are stored in
            // front of the elements and are known only after them.
            Bytes elements;
            std::uint32_t count = 0;
            while (token_.kind != Token::Close) {
                Element(kind.text, elements, kind.line);
                ++count;
            }
            Advance();
            if (count > 0xFFFF) throw CompileError{t.line, "list too long"};
            // The size includes the 16-bit count but not itself. The list ref { 1 2 } is stored as
            // 06 00 00 00, 02 00, then 01 00 02 00.
            Put32(out, static_cast<std::uint32_t>(elements.size() + 2));
            Put16(out, count);
            out.insert(out.end(), elements.begin(), elements.end());
        } else if (f == "texts") {
            Expect(Token::Open, "\"{\"");
            std::vector<Bytes> bodies;
            while (token_.kind != Token::Close) {
                bool none = false;
                bodies.push_back(TextBody(&none));
            }
            Advance();
            Put16(out, static_cast<std::uint32_t>(bodies.size()));
            // All lengths come before all bodies, unlike a list of texts, where each length
            // precedes its own text. For { "A" none } the field is 02 00, 01 00, 00 00, BE.
            for (const Bytes& b : bodies) Put16(out, static_cast<std::uint32_t>(b.size()));
            for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
        } else if (f == "values") {
            Expect(Token::Open, "\"{\"");
            Bytes values;
            std::uint32_t count = 0;
            while (token_.kind != Token::Close) {
                Value(values);
                ++count;
            }
            Advance();
            // Unlike the list of values, this form has only the count in front and no byte size.
            Put16(out, count);
            out.insert(out.end(), values.begin(), values.end());
        } else if (f == "bytes16" || f == "bytes32" || f == "bytes") {
            Bytes data;
            RawBytes(data, t.line);
            // The three forms differ only in the length in front: 16 bits, 32 bits, or none for
            // plain bytes.
            if (f == "bytes16") {
                if (data.size() > 0xFFFF) throw CompileError{t.line, "too many bytes"};
                Put16(out, static_cast<std::uint32_t>(data.size()));
            } else if (f == "bytes32") {
                Put32(out, static_cast<std::uint32_t>(data.size()));
            }
            out.insert(out.end(), data.begin(), data.end());
        } else {
            throw CompileError{t.line, "unknown field \"" + f + "\""};
        }
    }

    void Record() {
        const int line = token_.line;
        const std::uint32_t type = Number(line, 0xFFFF);
        bool known = false;
        // A type outside the list would have no index table, and the record could not be found in
        // the output.
        for (int k : kTypeOrder) known = known || static_cast<int>(type) == k;
        if (!known) throw CompileError{line, "no record type " + std::to_string(type)};
        const Token idWord = Expect(Token::Word, "\"id\"");
        if (idWord.text != "id") throw CompileError{idWord.line, "expected \"id\""};
        RecordEntry entry{
            static_cast<int>(type), static_cast<std::uint16_t>(Number(line, 0xFFFF)), false, {}};
        if (token_.kind == Token::Word && token_.text == "companion") {
            entry.companion = true;
            Advance();
        }
        Expect(Token::Open, "\"{\"");
        // A record's stored bytes start with four zero bytes and its id; the fields follow from
        // byte 6.
        Put32(entry.bytes, 0);
        Put16(entry.bytes, entry.id);
        while (token_.kind != Token::Close) {
            // Without this check an unclosed record would be reported as a missing field at the
            // end of the source; this way the message gives the line where the record starts.
            if (token_.kind == Token::End) throw CompileError{line, "record not closed"};
            Field(entry.bytes);
        }
        Advance();
        records_.push_back(std::move(entry));
    }

    // A section's elements as they are stored (count included).
    void Section(std::map<int, Bytes>& sections) {
        const int line = token_.line;
        // The upper limit is 41, so the number is a valid index into kSections.
        const int key = static_cast<int>(Number(line, kSectionCount - 1));
        if (key == 0) throw CompileError{line, "section 0 is computed"};
        const SectionShape shape = kSections[key];
        Bytes elements;
        std::uint32_t count = 0;
        auto element = [&]() {
            if (shape.size == 0) {
                Text(elements);
            } else {
                // The four-byte case is separate because shifting a 32-bit value by 32 is
                // undefined. For two bytes the formula gives (1 << 16) - 1 = 65535.
                const std::uint32_t max =
                    shape.size == 4 ? 0xFFFFFFFFu : (1u << (8 * shape.size)) - 1;
                // Negative numbers are accepted for each width and stored as two's complement.
                const std::uint32_t v = Number(line, max, true);
                for (int i = 0; i < shape.size; ++i) Put8(elements, v >> (8 * i));
            }
            ++count;
        };
        if (token_.kind == Token::Open) {
            if (!shape.counted) throw CompileError{line, "section holds one element"};
            Advance();
            while (token_.kind != Token::Close) element();
            Advance();
        } else {
            // The braces must match the shape, so a list of one element still needs them.
            if (shape.counted) throw CompileError{line, "section holds a list: { ... }"};
            element();
        }
        Bytes stored;
        // Section 3 given as { 1 2 } is kept as 02 00 01 00 02 00. A section with one element has
        // no count.
        if (shape.counted) Put16(stored, count);
        stored.insert(stored.end(), elements.begin(), elements.end());
        sections[key] = std::move(stored);
    }

    // Builds the same header for both files: the first name at 0, the version at 64, the level at
    // 92 and the second name at 96. The remaining bytes stay zero.
    Bytes Header() const {
        Bytes h(kHeaderSize, 0);
        std::memcpy(h.data(), firstName_.data(), firstName_.size());
        std::memcpy(h.data() + 64, version_.data(), version_.size());
        // The level is stored high byte first, unlike the numbers written by Put16 and Put32, so
        // it cannot go through Put32.
        h[92] = static_cast<std::uint8_t>(level_ >> 24);
        h[93] = static_cast<std::uint8_t>(level_ >> 16);
        h[94] = static_cast<std::uint8_t>(level_ >> 8);
        h[95] = static_cast<std::uint8_t>(level_);
        std::memcpy(h.data() + 96, secondName_.data(), secondName_.size());
        return h;
    }

    // Writes sections 1 to 41 in order. No section number is stored, so a section that was not
    // given must still take up its place with a default; leaving it out would shift all that
    // follow.
    static Bytes Sections(const std::map<int, Bytes>& given) {
        Bytes rest;
        for (int key = 1; key < kSectionCount; ++key) {
            auto it = given.find(key);
            if (it != given.end()) {
                rest.insert(rest.end(), it->second.begin(), it->second.end());
            } else if (kSections[key].counted) {
                Put16(rest, 0);
            } else {
                // One element: zeros, or an empty text.
                rest.insert(rest.end(), kSections[key].size == 0 ? 2 : kSections[key].size, 0);
            }
        }
        Bytes out;
        // This is section 0: the size of the sections after it, without its own four bytes.
        Put32(out, static_cast<std::uint32_t>(rest.size()));
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

    // Places the companion's records first, then writes the main file's index with empty offsets,
    // then the main records, and finally fills in the offsets.
    DeviceDataImage Build() const {
        DeviceDataImage image;
        image.main = Header();
        const Bytes mainSections = Sections(mainSections_);
        image.main.insert(image.main.end(), mainSections.begin(), mainSections.end());
        image.companion = Header();
        // The companion starts from the main file's sections and replaces only those given for it,
        // so a shared section needs to be written once in the source.
        std::map<int, Bytes> companionSections = mainSections_;
        for (const auto& [key, bytes] : companionSections_) companionSections[key] = bytes;
        const Bytes cdd = Sections(companionSections);
        image.companion.insert(image.companion.end(), cdd.begin(), cdd.end());

        // Companion records go after its sections.
        std::vector<std::uint32_t> offsets(records_.size(), 0);
        for (size_t i = 0; i < records_.size(); ++i) {
            if (!records_[i].companion) continue;
            // Offsets count from the start of the file that holds the record, header included.
            offsets[i] = static_cast<std::uint32_t>(image.companion.size());
            image.companion.insert(image.companion.end(), records_[i].bytes.begin(),
                                   records_[i].bytes.end());
        }

        // The index: a value and a count nobody reads, the directory, then
        // one table per type, then the main file's records.
        Bytes& m = image.main;
        Put32(m, 0);
        Put16(m, 0);
        const size_t directory = m.size();
        // One directory entry of 7 bytes per type, in the order of kTypeOrder. Only the last four
        // bytes of an entry are filled in below.
        m.insert(m.end(), 7 * kTypeOrder.size(), 0);
        // Positions are kept as indexes because the vector may move its bytes while it grows,
        // which would invalidate pointers.
        std::vector<std::pair<size_t, size_t>> patches;  // entry offset field, record
        for (size_t t = 0; t < kTypeOrder.size(); ++t) {
            // The entry of type 17, at place 4 of the order, has its table offset at directory + 7
            // * 4 + 3 = directory + 31. A type without records still gets a table, with count 0.
            Patch32(m, directory + 7 * t + 3, static_cast<std::uint32_t>(m.size()));
            Put32(m, 0);
            std::uint32_t count = 0;
            for (const RecordEntry& r : records_) count += r.type == kTypeOrder[t];
            Put16(m, count);
            for (size_t i = 0; i < records_.size(); ++i) {
                if (records_[i].type != kTypeOrder[t]) continue;
                // An index entry takes 7 bytes: the source byte, the 16-bit id and the 32-bit
                // offset. Entries of one type keep the order of the source.
                Put8(m, records_[i].companion ? kSourceCompanion : kSourceMain);
                Put16(m, records_[i].id);
                patches.emplace_back(m.size(), i);
                // A placeholder for a main record, whose offset is still 0 here because the tables
                // in front of it are not complete; the patch list supplies the final value.
                Put32(m, offsets[i]);
            }
        }
        for (size_t i = 0; i < records_.size(); ++i) {
            if (records_[i].companion) continue;
            offsets[i] = static_cast<std::uint32_t>(m.size());
            m.insert(m.end(), records_[i].bytes.begin(), records_[i].bytes.end());
        }
        // Runs last, when the offsets of both files are known, and changes no sizes.
        for (const auto& [at, record] : patches) Patch32(m, at, offsets[record]);
        return image;
    }

    Lexer lexer_;
    Token token_;
    std::string firstName_, secondName_, version_;
    std::uint32_t level_ = 0;
    std::map<int, Bytes> mainSections_, companionSections_;
    std::vector<RecordEntry> records_;
};

// A file that cannot be opened leaves the stream in a failed state, so the write does nothing and
// the result is false.
bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// Returns true with image set, or false with error set to a text such as source:12: message. On a
// compile error image keeps its former content, since it is assigned only after Run() has
// returned.
bool CompileSource(const std::string& text, const std::string& sourceName, DeviceDataImage& image,
                   std::string& error) {
    try {
        Compiler compiler(text);
        image = compiler.Run();
        return true;
    } catch (const CompileError& e) {
        error = sourceName + ":" + std::to_string(e.line) + ": " + e.message;
        return false;
    }
}

bool CompileFile(const std::string& sourcePath, const std::string& outputPath, std::string& error) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        error = sourcePath + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    DeviceDataImage image;
    if (!CompileSource(text.str(), sourcePath, image, error)) return false;
    namespace fs = std::filesystem;
    const fs::path mainPath(outputPath);
    fs::path companionPath = mainPath;
    // Replaces the extension of the output: out/x.ddd gives out/x.cdd next to it.
    companionPath.replace_extension(".cdd");
    // Both images are written in full under temporary names in the target directory, so a source
    // error or a failed write leaves existing output files as they were.
    const fs::path mainTemp = mainPath.string() + ".tmp";
    const fs::path companionTemp = companionPath.string() + ".tmp";
    std::error_code ec;
    if (!WriteFileBytes(mainTemp.string(), image.main) ||
        !WriteFileBytes(companionTemp.string(), image.companion)) {
        // The error code is ignored here: a temporary file may not exist, and the failure to
        // report is the write.
        fs::remove(mainTemp, ec);
        fs::remove(companionTemp, ec);
        error = outputPath + ": cannot be written";
        return false;
    }
    fs::rename(companionTemp, companionPath, ec);
    // The main file is replaced only after its companion is in place.
    if (!ec) fs::rename(mainTemp, mainPath, ec);
    if (ec) {
        error = outputPath + ": cannot be written: " + ec.message();
        return false;
    }
    return true;
}

// Returns 0 on success or help, 1 when compiling or writing fails and 2 for wrong arguments. Help
// goes to out, errors go to err.
int RunKeldev(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: keldev SOURCE -o OUTPUT.ddd\n"
        "Compiles a device-data source into OUTPUT.ddd and its companion\n"
        "OUTPUT.cdd.\n";
    std::string source, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        }
        if (a == "-o") {
            if (i + 1 >= args.size()) {
                err << "keldev: -o needs a file name\n" << usage;
                return 2;
            }
            // Takes the next argument whatever it looks like, even with a leading dash. A second
            // -o replaces the first.
            output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            err << "keldev: unknown option " << a << "\n" << usage;
            return 2;
        } else if (source.empty()) {
            source = a;
        } else {
            err << "keldev: unexpected argument " << a << "\n" << usage;
            return 2;
        }
    }
    if (source.empty() || output.empty()) {
        err << "keldev: " << (source.empty() ? "no SOURCE given" : "no -o OUTPUT given") << "\n"
            << usage;
        return 2;
    }
    // The comparison is case-sensitive. The fixed extension also keeps the two outputs apart: an
    // output named x.cdd would be the same path as its own companion.
    if (std::filesystem::path(output).extension() != ".ddd") {
        err << "keldev: OUTPUT must end in .ddd: " << output << "\n";
        return 2;
    }
    std::string error;
    if (!CompileFile(source, output, error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace keldev
