/*
 * Cuts a print job into job-control text, stream and trailing text, and renders operators as
 * readable lines. DecodeJob and DecodeJobSoFar share one worker, which finds the stream header
 * line, has DecodeAt read from there to the escape byte that ends the stream, and keeps the bytes
 * on both sides. The line methods of Job split that kept text afresh on each call.
 */
#include "pclxl/pclxl_job.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace kelpxl {

namespace {

// The stream header line begins a line with the binding's ") " and the
// stream class name.
std::size_t FindStreamHeader(const std::string& bytes) {
    static const std::string kClass = ") HP-PCL XL";
    std::size_t at = 0;
    while (true) {
        at = bytes.find(kClass, at);
        if (at == std::string::npos) return at;
        if (at == 0 || bytes[at - 1] == '\n') return at;
        // The class name in the middle of a line does not count, so the search goes on one byte
        // further.
        at += 1;
    }
}

std::vector<Job::TextLine> SplitLines(const std::string& text) {
    std::vector<Job::TextLine> lines;
    Job::TextLine line;
    bool atStart = true;
    const std::string uel = kUniversalExit;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Several exits in a row fold into one flag, since atStart stays true. An exit later in a
        // line is kept as visible text.
        if (atStart && text.compare(i, uel.size(), uel) == 0) {
            line.universalExit = true;
            i += uel.size() - 1;
            continue;
        }
        atStart = false;
        if (c == '\n') {
            if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            lines.push_back(line);
            line = Job::TextLine{};
            atStart = true;
        } else if (c == '\x1B') {
            line.text += "<ESC>";
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned char>(c));
            line.text += hex;
        } else {
            line.text += c;
        }
    }
    // Keeps a last line that has no line feed, even when it is only a universal exit; text that
    // ends in a line feed adds no empty line.
    if (!line.text.empty() || line.universalExit) lines.push_back(line);
    return lines;
}

std::vector<std::string> Texts(const std::vector<Job::TextLine>& lines) {
    std::vector<std::string> texts;
    for (const Job::TextLine& line : lines) texts.push_back(line.text);
    return texts;
}

// Whole numbers go through long long, so 1234567 does not turn into 1.23457e+06; the 1e15 limit
// keeps the cast in range. Others get six significant digits: 0.1234567 prints as 0.123457.
std::string Number(double n) {
    if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 1e15) {
        std::ostringstream s;
        s << static_cast<long long>(n);
        return s.str();
    }
    std::ostringstream s;
    s.precision(6);
    s << n;
    return s.str();
}

bool IsPrintableText(const Value& value) {
    if (value.tag != 0xC8 || value.numbers.empty()) return false;
    for (double n : value.numbers) {
        if (n < 0x20 || n > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> Job::LeadingLines() const { return Texts(SplitLines(leadingText)); }
std::vector<std::string> Job::TrailingLines() const { return Texts(SplitLines(trailingText)); }
std::vector<Job::TextLine> Job::LeadingTextLines() const { return SplitLines(leadingText); }
std::vector<Job::TextLine> Job::TrailingTextLines() const { return SplitLines(trailingText); }

namespace {
// With no stream header the whole job becomes leadingText and the call succeeds. When the stream
// is malformed, leadingText and streamOffset are already set, but trailerOffset stays npos.
bool DecodeJobWith(const std::string& bytes, Job* out, std::string* error, bool pagesOnly,
                   bool mayStopEarly) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    *out = Job{};
    const std::size_t header = FindStreamHeader(bytes);
    if (header == std::string::npos) {
        out->leadingText = bytes;
        return true;
    }
    out->leadingText = bytes.substr(0, header);
    out->streamOffset = header;
    DecodeOptions options;
    options.withHeader = true;
    options.stopAtEscape = true;
    options.knownAttributesOnly = true;
    options.wholeStream = true;
    options.pagesOnly = pagesOnly;
    options.mayStopEarly = mayStopEarly;
    std::size_t stopped = 0;
    if (!DecodeAt(bytes, header, options, &out->stream, &stopped, error)) return false;
    out->trailerOffset = stopped;
    // Starts with the escape byte that ended the stream, or is empty when the stream ran to the
    // end of the bytes.
    out->trailingText = bytes.substr(stopped);
    return true;
}
}  // namespace

bool DecodeJob(const std::string& bytes, Job* out, std::string* error, bool pagesOnly) {
    return DecodeJobWith(bytes, out, error, pagesOnly, false);
}

// The stream may stop between operators only: a datum, an attribute list or embedded data cut in
// the middle still fails.
bool DecodeJobSoFar(const std::string& bytes, Job* out, std::string* error) {
    return DecodeJobWith(bytes, out, error, false, true);
}

// An empty ubyte array does not count as text and prints as []. Pairs and boxes use round
// brackets, as in (100,200).
std::string FormatValue(const Value& value) {
    if (IsPrintableText(value)) return "\"" + value.Text() + "\"";
    if (value.IsArray()) {
        if (value.numbers.size() > 16) {
            std::ostringstream s;
            s << "[" << value.numbers.size() << " elements]";
            return s.str();
        }
        std::string s = "[";
        for (std::size_t i = 0; i < value.numbers.size(); ++i) {
            if (i > 0) s += ' ';
            s += Number(value.numbers[i]);
        }
        return s + "]";
    }
    if (value.numbers.size() == 1) return Number(value.numbers[0]);
    std::string s = "(";
    for (std::size_t i = 0; i < value.numbers.size(); ++i) {
        if (i > 0) s += ',';
        s += Number(value.numbers[i]);
    }
    return s + ")";
}

std::string FormatOperator(const Operator& op) {
    std::ostringstream line;
    line << op.offset << ' ' << op.Name();
    for (const Attribute& attribute : op.attributes) {
        line << ' ' << AttributeName(attribute.id) << '=' << FormatValue(attribute.value);
    }
    // Tests for presence and not for length, so embedded data of no bytes prints data=0.
    if (op.data) line << " data=" << op.data->size();
    return line.str();
}

// An EndPage with no open page is ignored, and a BeginPage that follows an unclosed page leaves
// that page's end at npos.
std::vector<PageSpan> Pages(const Stream& stream) {
    std::vector<PageSpan> pages;
    for (std::size_t i = 0; i < stream.operators.size(); ++i) {
        const std::uint8_t code = stream.operators[i].code;
        if (code == 0x43) {
            pages.push_back(PageSpan{i, std::string::npos});
        } else if (code == 0x44 && !pages.empty() && pages.back().end == std::string::npos) {
            pages.back().end = i;
        }
    }
    return pages;
}

}  // namespace kelpxl
