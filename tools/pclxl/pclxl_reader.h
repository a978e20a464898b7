// A reader of binary, low-byte-first PCL XL streams, shared by the tests and
// the host program's dump: it turns the bytes into a list of operators with
// their attributes and embedded data, and refuses anything malformed with a
// message naming the byte offset.  It reads outside bytes, so every length
// is checked against what is left before anything is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelpxl {

// One datum: its tag and its numbers (one for a scalar, two for an xy pair,
// four for a box, the elements for an array).
struct Value {
    std::uint8_t tag = 0;
    std::vector<double> numbers;

    bool IsArray() const { return tag >= 0xC8 && tag <= 0xCD; }
    // The elements of a ubyte array as text.
    std::string Text() const;
};

struct Attribute {
    unsigned id = 0;
    Value value;
    std::size_t offset = 0;  // of the attribute's datum
};

struct Operator {
    std::uint8_t code = 0;
    std::size_t offset = 0;  // of the operator byte
    std::vector<Attribute> attributes;
    // Embedded data that follows the operator, if any.
    std::optional<std::string> data;
    // The tag of the embedded data's length (0xFA or 0xFB).
    std::uint8_t dataTag = 0;

    // The attribute, or null when the operator has none of that id.
    const Attribute* Find(unsigned id) const;
    // The attribute the caller counts on: one that is missing throws
    // std::out_of_range naming the operator, its offset and the attribute,
    // so that a test reading it fails with that message instead of
    // following a null pointer out of the whole test program.
    const Attribute& At(unsigned id) const;
    std::string Name() const;
};

struct Stream {
    // The stream header line without its line feed (empty when not asked for).
    std::string header;
    std::vector<Operator> operators;

    // The operator names in order, for compact comparisons.
    std::vector<std::string> Names() const;
};

// Decodes the bytes (a piece of a stream, checked operator by operator).
// With `withHeader` the stream must begin with the binding's header line
// (")" then a space, up to a line feed).  False with the reason in `error`
// on malformed input or a breach of the protocol's rules.
bool Decode(const std::string& bytes, Stream* out, std::string* error, bool withHeader = false);

// Options of DecodeAt.
struct DecodeOptions {
    // The stream must begin with the header line.
    bool withHeader = false;
    // An escape byte (0x1B) where an operator or datum may begin ends the
    // stream: the universal exit of the job-control language follows it.
    bool stopAtEscape = false;
    // Attributes whose id has no published name are refused.
    bool knownAttributesOnly = false;
    // Every operator is held to the published protocol's rules (its
    // attributes, their data types and values, its embedded data); a
    // breach is an error naming the offset, operator and attribute.
    bool strict = true;
    // The bytes are a whole stream: sessions, pages and their order are
    // checked too.
    bool wholeStream = false;
    // The stream may stop inside a session or page (a job cut short or
    // read while it is being written); everything read is still checked.
    bool mayStopEarly = false;
    // Only BeginPage and EndPage are kept (without their attributes and
    // data), for counting the pages of a long job without holding it all.
    bool pagesOnly = false;
};

// Decodes bytes[start, end of stream).  `stoppedAt` receives the offset
// where decoding ended (the escape byte, or the end of the bytes).  On an
// error `out` keeps the operators read before the fault.
bool DecodeAt(const std::string& bytes, std::size_t start, const DecodeOptions& options,
              Stream* out, std::size_t* stoppedAt, std::string* error);

// Published names of operators and attributes; "?" for unknown ones.
std::string OperatorName(std::uint8_t code);
std::string AttributeName(unsigned id);

}  // namespace kelpxl
