// A whole print job as the render plug-in writes it: job-control text (an
// optional XML ticket and the PJL header), the PCL XL stream from its header
// line to the universal exit, and the job-control text after it (the
// job-information comment lines and the end of the job).  The decoder splits
// the bytes into these parts and decodes the stream; the formatter gives one
// readable line per operator, for the host program's dump.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pclxl/pclxl_reader.h"

namespace kelpxl {

// The universal exit of the job-control language.
inline constexpr char kUniversalExit[] = "\x1B%-12345X";

struct Job {
    // Bytes before the stream header line.
    std::string leadingText;
    // Offset of the stream header line; npos when the job has no stream.
    std::size_t streamOffset = std::string::npos;
    Stream stream;
    // Offset where the stream ended (the universal exit), and the bytes
    // from there to the end of the job.
    std::size_t trailerOffset = std::string::npos;
    std::string trailingText;

    // The text lines of the job-control parts, without their line ends
    // (a leading universal exit is left out of the line it starts; other
    // control bytes show as <ESC> or <XX>).
    std::vector<std::string> LeadingLines() const;
    std::vector<std::string> TrailingLines() const;
    // The same lines, each with whether a universal exit began it.
    struct TextLine {
        bool universalExit = false;
        std::string text;
    };
    std::vector<TextLine> LeadingTextLines() const;
    std::vector<TextLine> TrailingTextLines() const;
};

// Splits and decodes a job.  A job without a stream header line is only
// text (no stream).  Every attribute must be a published one.  False with a
// message naming the byte offset on malformed bytes.
// With `pagesOnly` the stream keeps only its BeginPage and EndPage
// operators (every byte is still checked).
bool DecodeJob(const std::string& bytes, Job* out, std::string* error, bool pagesOnly = false);
// The same for a job that stops early (aborted, or still being written):
// its stream may end inside a session, a page or a block.
bool DecodeJobSoFar(const std::string& bytes, Job* out, std::string* error);

// One operator as a line: offset, name, then each attribute as name=value
// (arrays of up to 16 elements in full, longer ones by their length; ubyte
// arrays that are text as a quoted text), then the embedded data's length.
std::string FormatOperator(const Operator& op);
std::string FormatValue(const Value& value);

// The pages of a stream: for each BeginPage, the index of it and of its
// EndPage (npos when the page is never closed).
struct PageSpan {
    std::size_t begin = 0;
    std::size_t end = std::string::npos;
};
std::vector<PageSpan> Pages(const Stream& stream);

}  // namespace kelpxl
