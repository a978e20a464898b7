// Plain-text documents for `kelhost print`: a UTF-8 file (".txt") laid out
// on the printer's paper in one of the machine's fonts, line after line,
// words wrapped at the printable width, a new page where the last one is
// full or at a form feed.
//
// The file comes from outside: its size is bounded, its bytes must be UTF-8
// (a bad sequence is refused with its line), and control characters other
// than tab, form feed and the line ends are left out.
#pragma once

#include <string>
#include <vector>

#include "draw_script.h"
#include "platform/gdi_print.h"

namespace kelhost::textdoc {

constexpr std::uint64_t kMaxTextBytes = 16u << 20;

struct TextOptions {
    std::u16string face = u"Liberation Mono";
    double points = 10;
};

// "FACE,POINTS" (points from 4 to 144); false with the reason.
bool ParseFont(const std::string& text, TextOptions* options, std::string* error);

// A document of this kind: its name ends in ".txt".
bool IsTextDocument(const std::string& path);

// Reads and checks the file; the document's name is the file's.
bool CheckFile(const std::string& path, script::Document* out, std::string* error);

// The lines of the file's text: UTF-8 decoded, line ends taken off, a form
// feed as a line of its own holding only it.  False with "line N: ..." on
// a bad sequence.
bool DecodeText(const std::string& bytes, std::vector<std::u16string>* lines, std::string* error);

// Prints the file's pages on `dc` (StartPage / EndPage for each, the
// document itself is the caller's).  False with the reason.
bool Print(HDC dc, const std::string& path, const TextOptions& options, std::string* error);

// The help text of the format, for `kelhost print --help`.
extern const char kTextHelp[];

}  // namespace kelhost::textdoc
