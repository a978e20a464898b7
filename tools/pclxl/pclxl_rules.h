// The rules of the published PCL XL protocol (class 2.1) that the reader
// holds every stream to: which attributes each operator takes and which of
// them it needs, the data types each attribute may have, the values of the
// enumerated attributes, the operators that carry embedded data and how long
// that data must be, and the order of sessions, pages and the begin/read/end
// blocks of images, raster patterns, fonts, characters and streams.  A
// printer refuses a stream that breaks any of them, so the reader does too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelpxl {

struct Operator;

// The published name of an enumerated value ("e8Bit"), or empty.
std::string EnumerationName(unsigned attribute, double value);

// Holds the state the rules need between operators: where the stream is
// (session, page, open block), the colour space and palette in force, and
// the image or pattern being read.
class StreamChecker {
  public:
    // `wholeStream`: the bytes are a whole stream from its first operator,
    // so the session and page order is checked too.  Without it (a piece of
    // a stream) every operator is still checked against its table, and the
    // blocks and colour state begun inside the piece are followed.
    explicit StreamChecker(bool wholeStream);
    ~StreamChecker();
    StreamChecker(const StreamChecker&) = delete;
    StreamChecker& operator=(const StreamChecker&) = delete;

    // Whether the operator is followed by embedded data.
    static bool TakesData(std::uint8_t code, bool hasPointCount);

    // Checks one operator with its attributes and data.  False with the
    // breach in `error`: "offset N: Operator: Attribute: what".
    bool Check(const Operator& op, std::string* error);
    // Checks what must hold once the stream has ended.
    bool Finish(std::size_t endOffset, std::string* error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelpxl
