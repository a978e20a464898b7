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
#include <string_view>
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

// True when the printer of `dc` (its device fonts) or the machine (its
// Fonts folder) has the face, by family or full name, without regard to
// case; else false with the refusal, which names the faces there are.  A
// face neither has would be printed in another without a word.
bool CheckFace(HDC dc, const std::u16string& face, std::string* error);

// A document of this kind: its name ends in ".txt".
bool IsTextDocument(const std::string& path);

// Reads the file (at most kMaxTextBytes, a regular file); false with the
// reason.
bool ReadFile(const std::string& path, std::string* bytes, std::string* error);

// Reads and checks the file; the document's name is the file's.  A text
// with nothing on it (no character but line ends and blanks lines) is
// refused.  The bytes checked are handed back in `bytes`, so that the
// pages counted and printed are the ones checked (CountPages, Print).
bool CheckFile(const std::string& path, script::Document* out, std::string* bytes,
               std::string* error);

// The lines of a text one at a time, UTF-8 decoded, line ends taken off,
// tab kept, other control characters left out; a form feed comes as a
// kind of its own after the text before it.
class LineReader {
  public:
    enum Kind { Line, FormFeed, End, Bad };
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    // The next line (or form feed); Bad with "line N: ..." on a bad
    // sequence.
    Kind Next(std::u16string* line, std::string* error);

  private:
    std::string_view bytes_;
    size_t at_ = 0;
    int number_ = 1;
    bool pendingFormFeed_ = false;
};

// The lines of the file's text: UTF-8 decoded, line ends taken off, a form
// feed as a line of its own holding only it.  False with "line N: ..." on
// a bad sequence.
bool DecodeText(const std::string& bytes, std::vector<std::u16string>* lines, std::string* error);

// The pages the text makes on `dc`, laid out as Print lays them out, with
// nothing drawn; false with the reason (more than a document's pages, or
// none).
bool CountPages(HDC dc, std::string_view bytes, const TextOptions& options, int* pages,
                std::string* error);

// Prints the text's pages on `dc` (StartPage / EndPage for each, the
// document itself is the caller's): a form feed ends its page, and one at
// the end of the text starts no other.  False with the reason.
bool Print(HDC dc, std::string_view bytes, const TextOptions& options, std::string* error);

// The help text of the format, for `kelhost print --help`.
extern const char kTextHelp[];

}  // namespace kelhost::textdoc
