/*
 * Reads drawing scripts, one call a line, and the uncompressed bitmaps they name. ParseFile
 * measures and loads a script, Parse cuts it into lines, and a Parser turns each line into a
 * checked Call that goes to the caller's sink as soon as it is read or, without a sink, onto the
 * document's list. Between lines the Parser remembers whether a page or path is open, how deep
 * saves nest and which bitmaps are loaded, so whether a line is accepted depends on the lines
 * before it. The first error ends the parse: its message goes into the caller's string and false
 * runs back up. With a sink, calls from earlier lines have already gone out by then.
 */
#include "draw_script.h"

#include "framework/base/byte_order.h"
#include "text_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace kelhost::script {

// The limits are written here as plain text, as they are in several error messages below, while
// the checks use constants such as kMaxPenWidth and kMaxPoints. Changing a constant changes
// neither text, so both have to be edited along with it.
const char kScriptHelp[] =
    "Drawing scripts: one drawing call a line; blank lines and lines starting\n"
    "with '#' are skipped; words are separated by blanks.  Coordinates are\n"
    "integers in the printer's device units (its resolution, 600 a inch on\n"
    "the sample printer), at most 100000 from 0; colours are #RRGGBB.\n"
    "  document NAME...            the document's name in the spooler\n"
    "  page                        begins a page (drawing before the first\n"
    "                              \"page\" begins one too)\n"
    "  pen WIDTH #RRGGBB [solid|dash|dot|dashdot|null|user L,L,...|\n"
    "      startgap G,D,...] [geometric] [join round|bevel|miter]\n"
    "      [cap round|square|flat]\n"
    "                              the pen of the lines and outlines that\n"
    "                              follow (width 0 to 2000; geometric pens\n"
    "                              take joins and caps); user: dash, gap,\n"
    "                              dash ... lengths; startgap: gap, dash,\n"
    "                              gap ... (an even count); 1 to 16 lengths\n"
    "                              of 1 to 10000\n"
    "  brush solid #RRGGBB | brush hatch horizontal|vertical|fdiagonal|\n"
    "      bdiagonal|cross|diagcross #RRGGBB | brush pattern FILE.bmp |\n"
    "      brush null              the fill of the shapes that follow (a\n"
    "                              pattern at most 256 by 256 pixels)\n"
    "  moveto X Y | lineto X Y | line X1 Y1 X2 Y2\n"
    "  polyline X Y X Y ... | polygon X Y X Y ...  (at least 2 and 3 points)\n"
    "  bezier X Y X Y X Y X Y ...  a start point and 3 points a curve\n"
    "  rectangle L T R B | ellipse L T R B\n"
    "  beginpath | endpath | closefigure | strokepath | fillpath |\n"
    "      strokeandfillpath       a path built by the calls between\n"
    "                              beginpath and endpath, then painted\n"
    "  fillmode alternate|winding\n"
    "  cliprect L T R B            intersects the clip with a rectangle\n"
    "  clippath                    intersects the clip with the ended path\n"
    "  clipreset                   no clip\n"
    "  save | restore              keeps and brings back pen, brush, clip\n"
    "                              and transform\n"
    "  transform M11 M12 M21 M22 DX DY | resettransform\n"
    "                              the world transform (numbers)\n"
    "  bitmap FILE.bmp X Y [W H]   an uncompressed bitmap (1, 4, 8, 24 or 32\n"
    "                              bits a pixel), stretched to W by H\n"
    "  font HEIGHT [bold] [italic] [underline] [angle DEGREES] FACE...\n"
    "                              the font of the text that follows: its em\n"
    "                              height (1 to 20000), a face of the machine\n"
    "  textcolor #RRGGBB           the colour of the text that follows\n"
    "  text X Y TEXT...            the rest of the line (UTF-8) with its cell's\n"
    "                              top-left corner at X Y, no background\n"
    "  patblt L T W H blackness|whiteness|patcopy|patinvert|dstinvert\n"
    "                              a rectangle filled by a raster operation\n"
    "                              (the pattern is the brush)\n"
    "File names are taken from the script's folder unless absolute.  A script\n"
    "is at most 8 MiB, a line 64 KiB, a call 16384 points, a bitmap file\n"
    "64 MiB and 16384 pixels a side, the bitmaps drawn 128 Mi pixels in all\n"
    "(each draw counted); a document at most 10000 pages.\n";

namespace {

std::string LineError(int line, const std::string& what) {
    std::ostringstream s;
    s << "line " << line << ": " << what;
    return s.str();
}

// The blank-separated words of a line, blanks as the C locale has them
// (space, tab, line feed, vertical tab, form feed, carriage return).  Split
// by hand: a string stream for each line cost more than drawing the shape.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    // Tab to carriage return are the adjacent codes 9 to 13, so one range test covers five of the
    // six blanks. Bytes of UTF-8 sequences fall outside it whether char is signed or not, so a
    // multi-byte character is not split.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && blank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !blank(line[at])) ++at;
        // Equal positions mean that only trailing blanks were left. The words handed back are
        // therefore never empty, which lets Line look at the first character of the first word
        // without a length check.
        if (at > start) words.emplace_back(line, start, at - start);
    }
    return words;
}

// Accepts a word only if all of it is a decimal integer within low to high, both included;
// otherwise returns false and leaves *value alone. "12x" fails because the conversion stops at the
// x. The conversion is done in long long and range-checked before the cast, so nothing is cut off
// where long is narrower.
bool ToLong(const std::string& text, long low, long high, long* value) {
    if (text.empty()) return false;
    // strtoll reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    if (v < low || v > high) return false;
    *value = static_cast<long>(v);
    return true;
}

bool ToReal(const std::string& text, double low, double high, double* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts words such as "nan" and "inf". A NaN compares false with both limits and
    // would pass the range check below, so it has to be turned away here.
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

bool ToColor(const std::string& text, std::uint32_t* color) {
    if (text.size() != 7 || text[0] != '#') return false;
    std::uint32_t rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Each hex digit shifts the earlier ones up by four bits. "#112233" gives 0x112233 here,
        // and the swap of red and blue below makes it 0x00332211.
        rgb = rgb * 16 + static_cast<std::uint32_t>(d);
    }
    // #RRGGBB into the platform's 0x00BBGGRR.
    *color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// An absolute name, or an empty base folder, leaves the name as it stands; a relative name with no
// base folder is then resolved by the system against the working directory.
std::string JoinPath(const std::string& baseDir, const std::string& name) {
    if (name.empty() || name[0] == '/' || baseDir.empty()) return name;
    return baseDir + "/" + name;
}

// The state of one parse, carried from line to line. Parse sets baseDir, doc, error and sink
// before the first line and keeps what they point to alive throughout. inPath and saveDepth mirror
// what the accepted calls will do on the device context, so a misplaced call is reported with its
// script line before it is played.
struct Parser {
    std::string baseDir;
    Document* doc = nullptr;
    std::string* error = nullptr;
    int line = 0;
    bool inPage = false;
    bool inPath = false;
    int saveDepth = 0;
    // Keyed by the joined path, so a file named on many lines is read once and its pixels are
    // shared by the calls that use it.
    std::map<std::string, std::shared_ptr<const Bitmap>> bitmaps;
    // The pixels of the bitmaps drawn so far, each draw counted.
    std::uint64_t bitmapPixels = 0;
    const CallSink* sink = nullptr;

    // A call read: to the sink, or kept in the document.
    bool Emit(Call&& call) {
        // An empty sink counts as none, and the call is then stored. A sink that returns false
        // stops the parse; it is given the error string to fill in itself, as no line number is
        // added here.
        if (sink != nullptr && *sink) return (*sink)(call, error);
        doc->calls.push_back(std::move(call));
        return true;
    }

    // Returning false lets a check report and leave in one statement, "return Bad(...)".
    bool Bad(const std::string& what) {
        *error = LineError(line, what);
        return false;
    }

    // Appends the words from index `from` to the end as numbers of the call. It does not check how
    // many there are: callers do that first, or pass a shortened word list when other words follow
    // the coordinates.
    bool Coordinates(const std::vector<std::string>& w, std::size_t from, Call* call) {
        for (std::size_t i = from; i < w.size(); ++i) {
            long v = 0;
            if (!ToLong(w[i], -kMaxCoordinate, kMaxCoordinate, &v)) {
                return Bad("\"" + w[i] + "\" is not a coordinate from -" +
                           std::to_string(kMaxCoordinate) + " to " +
                           std::to_string(kMaxCoordinate));
            }
            call->numbers.push_back(v);
        }
        return true;
    }

    bool Count(const std::vector<std::string>& w, std::size_t expected) {
        // The first word is the call's name and is not counted. Line returns early on a line
        // without words, so the subtraction cannot wrap below zero.
        if (w.size() - 1 == expected) return true;
        return Bad(w[0] + " takes " + std::to_string(expected) + " numbers, not " +
                   std::to_string(w.size() - 1));
    }

    bool LoadBitmap(const std::string& name, std::shared_ptr<const Bitmap>* out) {
        const std::string path = JoinPath(baseDir, name);
        auto found = bitmaps.find(path);
        if (found != bitmaps.end()) {
            *out = found->second;
            return true;
        }
        auto bitmap = std::make_shared<Bitmap>();
        std::string why;
        // Nothing is stored on failure; the name in the message is the one written in the script,
        // not the joined path.
        if (!ReadBitmapFile(path, bitmap.get(), &why)) return Bad(name + ": " + why);
        bitmaps[path] = bitmap;
        *out = bitmap;
        return true;
    }

    // A drawing call outside a page begins the first page, or the next one
    // after an explicit page end is not part of the format: pages run from
    // one "page" line to the next.
    bool Drawing() {
        // Line calls this after a call's words have passed their checks and just before emitting
        // it, so the added page comes out ahead of the call, and a rejected line starts no page.
        // inPage is never cleared again, so a page is added this way at most once a script. State
        // calls such as pen or font count too: a script with "pen" before its first "page" has two
        // pages.
        if (!inPage) {
            if (doc->pageCount >= kMaxPages) return Bad("more than 10000 pages");
            Call page;
            page.op = Op::Page;
            // The added page carries the line number of the call that caused it, so a failure to
            // begin the page points at a real script line.
            page.line = line;
            doc->pageCount += 1;
            inPage = true;
            return Emit(std::move(page));
        }
        return true;
    }

    // Splits a comma-separated list into the pen's dash and gap lengths. startGap has to be set
    // before the call, since it decides whether an odd count is allowed.
    bool ParseStyleLengths(const std::string& text, Call* call) {
        call->userStyle.clear();
        std::size_t start = 0;
        // The bound is "<=" so that an empty piece after a final comma is still looked at and
        // refused. For "30,10" (size 5) the commas are found at 2 and, by the min, at 5; start
        // goes 0, 3, 6 and the loop ends with two lengths. "30," goes on to an empty piece at 3,
        // which ToLong rejects.
        while (start <= text.size()) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            long length = 0;
            if (call->userStyle.size() == kMaxUserStyleLengths ||
                !ToLong(text.substr(start, comma - start), 1, kMaxUserStyleLength, &length))
                return Bad("\"" + text + "\" is not 1 to 16 style lengths of 1 to 10000");
            call->userStyle.push_back(static_cast<std::uint32_t>(length));
            start = comma + 1;
        }
        // A style that starts in a gap goes to the printer as gap-dash
        // pairs: an odd count would leave its repeat starting in a dash.
        if (call->startGap && call->userStyle.size() % 2 != 0)
            return Bad("startgap takes gap and dash lengths in pairs");
        return true;
    }

    // Width and colour have fixed places; the words after them may come in any order, and a later
    // word of the same kind replaces an earlier one. Words not given leave the Call's defaults.
    bool ParsePen(const std::vector<std::string>& w, Call* call) {
        if (w.size() < 3) return Bad("pen takes WIDTH #RRGGBB [STYLE] ...");
        if (!ToLong(w[1], 0, kMaxPenWidth, &call->width))
            return Bad("\"" + w[1] + "\" is not a pen width from 0 to 2000");
        if (!ToColor(w[2], &call->color)) return Bad("\"" + w[2] + "\" is not a colour #RRGGBB");
        for (std::size_t i = 3; i < w.size(); ++i) {
            const std::string& a = w[i];
            if (a == "solid") {
                call->penStyle = PenStyle::Solid;
            } else if (a == "dash") {
                call->penStyle = PenStyle::Dash;
            } else if (a == "dot") {
                call->penStyle = PenStyle::Dot;
            } else if (a == "dashdot") {
                call->penStyle = PenStyle::DashDot;
            } else if (a == "null") {
                // The next three words that take a value are matched only if another word follows.
                // A "join" at the end of the line thus falls through to the unknown-word error
                // instead of reading past the list.
                call->penStyle = PenStyle::Null;
            } else if ((a == "user" || a == "startgap") && i + 1 < w.size()) {
                call->penStyle = PenStyle::User;
                // Set before the lengths are parsed because ParseStyleLengths checks for pairs by
                // it. Assigning rather than only setting it means a later "user" undoes an earlier
                // "startgap".
                call->startGap = a == "startgap";
                if (!ParseStyleLengths(w[++i], call)) return false;
            } else if (a == "geometric") {
                call->geometric = true;
            } else if (a == "join" && i + 1 < w.size()) {
                const std::string& j = w[++i];
                if (j == "round")
                    call->join = Join::Round;
                else if (j == "bevel")
                    call->join = Join::Bevel;
                else if (j == "miter")
                    call->join = Join::Miter;
                else
                    return Bad("unknown join \"" + j + "\"");
            } else if (a == "cap" && i + 1 < w.size()) {
                const std::string& c = w[++i];
                if (c == "round")
                    call->cap = Cap::Round;
                else if (c == "square")
                    call->cap = Cap::Square;
                else if (c == "flat")
                    call->cap = Cap::Flat;
                else
                    return Bad("unknown cap \"" + c + "\"");
            } else {
                return Bad("unknown pen word \"" + a + "\"");
            }
        }
        return true;
    }

    // Each kind checks its exact word count before it touches its arguments, so the indexes w[2]
    // and w[3] exist wherever they are used.
    bool ParseBrush(const std::vector<std::string>& w, Call* call) {
        if (w.size() < 2) return Bad("brush takes solid, hatch, pattern or null");
        const std::string& kind = w[1];
        if (kind == "null") {
            if (w.size() != 2) return Bad("brush null takes nothing more");
            call->brushKind = BrushKind::Null;
            return true;
        }
        if (kind == "solid") {
            if (w.size() != 3 || !ToColor(w[2], &call->color))
                return Bad("brush solid takes one colour #RRGGBB");
            call->brushKind = BrushKind::Solid;
            return true;
        }
        if (kind == "hatch") {
            static const std::map<std::string, Hatch> kHatches = {
                {"horizontal", Hatch::Horizontal}, {"vertical", Hatch::Vertical},
                {"fdiagonal", Hatch::FDiagonal},   {"bdiagonal", Hatch::BDiagonal},
                {"cross", Hatch::Cross},           {"diagcross", Hatch::DiagCross}};
            if (w.size() != 4) return Bad("brush hatch takes a style and a colour #RRGGBB");
            auto found = kHatches.find(w[2]);
            if (found == kHatches.end()) return Bad("unknown hatch style \"" + w[2] + "\"");
            if (!ToColor(w[3], &call->color))
                return Bad("\"" + w[3] + "\" is not a colour #RRGGBB");
            call->brushKind = BrushKind::Hatch;
            call->hatch = found->second;
            return true;
        }
        if (kind == "pattern") {
            if (w.size() != 3) return Bad("brush pattern takes one bitmap file");
            call->brushKind = BrushKind::Pattern;
            if (!LoadBitmap(w[2], &call->bitmap)) return false;
            // A negative height marks a bitmap stored top row first, so the row count is its
            // absolute value. ReadBitmapFile has bounded the height on both sides, so the negation
            // cannot overflow.
            const long rows =
                call->bitmap->height < 0 ? -call->bitmap->height : call->bitmap->height;
            // The limit is checked here and not while reading the file, because the same loaded
            // bitmap may also serve "bitmap" calls, which allow larger sizes.
            if (call->bitmap->width > 256 || rows > 256)
                return Bad(w[2] + ": a pattern is at most 256 by 256 pixels");
            return true;
        }
        return Bad("unknown brush kind \"" + kind + "\"");
    }

    // Handles one script line, already without its line ending. Checks run first and the call is
    // emitted last, so a line yields either a complete call, an error, or nothing at all for a
    // blank, comment or document line.
    bool Line(const std::string& text) {
        if (text.size() > kMaxLineBytes) return Bad("line longer than 64 KiB");
        const std::vector<std::string> w = Words(text);
        // The test looks at the first word, not the first column, so an indented "#" starts a
        // comment as well.
        if (w.empty() || w[0][0] == '#') return true;
        const std::string& name = w[0];
        Call call;
        call.line = line;
        if (name == "document") {
            if (w.size() < 2) return Bad("document takes a name");
            std::string title;
            // The name is rebuilt from words, so runs of blanks inside it shrink to one. It goes
            // straight into the document and not to the sink; if the line is repeated, the last
            // one counts.
            for (std::size_t i = 1; i < w.size(); ++i) title += (i > 1 ? " " : "") + w[i];
            doc->name = title;
            return true;
        }
        // Emits its call directly instead of through Drawing, which would put a second page in
        // front of the first one. saveDepth is left alone, so a save may be matched by a restore
        // on a later page.
        if (name == "page") {
            if (w.size() != 1) return Bad("page takes nothing more");
            if (inPath) return Bad("page inside a path (endpath first)");
            if (doc->pageCount >= kMaxPages) return Bad("more than 10000 pages");
            call.op = Op::Page;
            doc->pageCount += 1;
            inPage = true;
            return Emit(std::move(call));
        }
        // The rules for calls that take only coordinates. pathOnly calls need an open path and
        // notInPath calls need none; entries with both false, such as "lineto", are accepted in
        // either state. A new call of this shape needs only a row in the table.
        struct Simple {
            Op op;
            int numbers;  // -1: a point list
            bool pathOnly;
            bool notInPath;
        };
        // Static, so the table is built on first use and each further line costs one lookup.
        static const std::map<std::string, Simple> kSimple = {
            {"moveto", {Op::MoveTo, 2, false, false}},
            {"lineto", {Op::LineTo, 2, false, false}},
            {"line", {Op::Line, 4, false, false}},
            {"polyline", {Op::Polyline, -1, false, false}},
            {"polygon", {Op::Polygon, -1, false, false}},
            {"bezier", {Op::PolyBezier, -1, false, false}},
            {"rectangle", {Op::Rectangle, 4, false, false}},
            {"ellipse", {Op::Ellipse, 4, false, false}},
            {"beginpath", {Op::BeginPath, 0, false, true}},
            {"endpath", {Op::EndPath, 0, true, false}},
            {"closefigure", {Op::CloseFigure, 0, true, false}},
            {"strokepath", {Op::StrokePath, 0, false, true}},
            {"fillpath", {Op::FillPath, 0, false, true}},
            {"strokeandfillpath", {Op::StrokeAndFillPath, 0, false, true}},
            {"clippath", {Op::ClipPath, 0, false, true}},
            {"cliprect", {Op::ClipRect, 4, false, true}},
            {"clipreset", {Op::ClipReset, 0, false, true}},
            {"save", {Op::Save, 0, false, true}},
            {"restore", {Op::Restore, 0, false, true}},
            {"resettransform", {Op::ResetTransform, 0, false, true}},
        };
        auto simple = kSimple.find(name);
        if (simple != kSimple.end()) {
            const Simple& s = simple->second;
            call.op = s.op;
            if (s.pathOnly && !inPath) return Bad(name + " outside a path (beginpath first)");
            if (s.notInPath && inPath) return Bad(name + " inside a path (endpath first)");
            if (s.numbers >= 0) {
                if (!Count(w, static_cast<std::size_t>(s.numbers))) return false;
            } else {
                const std::size_t values = w.size() - 1;
                // Counted in numbers, not points: 6 is 3 points for a polygon, 8 is a start point
                // and one curve for a bezier, 4 is 2 points for a polyline. The message halves it
                // again.
                const std::size_t least = s.op == Op::Polygon ? 6 : s.op == Op::PolyBezier ? 8 : 4;
                if (values % 2 != 0) return Bad(name + " takes X Y pairs");
                if (values < least)
                    return Bad(name + " takes at least " + std::to_string(least / 2) + " points");
                if (values / 2 > kMaxPoints) return Bad(name + " takes at most 16384 points");
                // Every curve starts where the last one ended and so adds three points. Seven
                // points leave (7 - 1) % 3 = 0 and make two curves; six leave 2 and are refused.
                if (s.op == Op::PolyBezier && (values / 2 - 1) % 3 != 0)
                    return Bad("bezier takes a start point and 3 points a curve");
            }
            // Calls that take no numbers pass through as well: Count has made sure that no words
            // follow the name, so nothing is appended.
            if (!Coordinates(w, 1, &call)) return false;
            // Changed only after the pathOnly and notInPath checks above, which must see the state
            // as it was before this line.
            if (s.op == Op::BeginPath) inPath = true;
            if (s.op == Op::EndPath) inPath = false;
            // Depth is followed so that a restore without a matching save is reported here. Saves
            // still open when the script ends are accepted.
            if (s.op == Op::Save) {
                if (saveDepth >= 64) return Bad("save nested deeper than 64");
                saveDepth += 1;
            }
            if (s.op == Op::Restore) {
                if (saveDepth == 0) return Bad("restore without save");
                saveDepth -= 1;
            }
            // Must come before the Emit, so that a page added for this call precedes it.
            if (!Drawing()) return false;
            return Emit(std::move(call));
        }
        // The calls from here on need parsing of their own and share the Drawing and Emit at the
        // end. Pen, brush, fillmode and textcolor are accepted inside an open path; transform,
        // bitmap, font, text and patblt are not.
        if (name == "pen") {
            call.op = Op::Pen;
            if (!ParsePen(w, &call)) return false;
        } else if (name == "brush") {
            call.op = Op::Brush;
            if (!ParseBrush(w, &call)) return false;
        } else if (name == "fillmode") {
            call.op = Op::FillMode;
            if (w.size() != 2 || (w[1] != "alternate" && w[1] != "winding"))
                return Bad("fillmode takes alternate or winding");
            call.winding = w[1] == "winding";
        } else if (name == "transform") {
            call.op = Op::Transform;
            if (inPath) return Bad("transform inside a path (endpath first)");
            if (w.size() != 7) return Bad("transform takes 6 numbers");
            for (std::size_t i = 1; i < 7; ++i) {
                double v = 0;
                // The first four numbers are the matrix factors, limited to 1000 either way; the
                // last two are the offsets and get the coordinate limit.
                const bool scale = i <= 4;
                const double limit = scale ? 1000.0 : static_cast<double>(kMaxCoordinate);
                if (!ToReal(w[i], -limit, limit, &v))
                    return Bad(
                        "\"" + w[i] + "\" is not a number from -" +
                        (scale ? std::string("1000 to 1000") : std::string("100000 to 100000")));
                call.reals.push_back(v);
            }
            // The determinant M11 * M22 - M12 * M21. "1 2 2 4" gives 4 - 4 = 0, which flattens the
            // plane onto a line and is refused; so is a scale of 0.00001 both ways, whose
            // determinant is 1e-10.
            const double det = call.reals[0] * call.reals[3] - call.reals[1] * call.reals[2];
            if (std::fabs(det) < 1e-9) return Bad("transform that cannot be inverted");
        } else if (name == "bitmap") {
            call.op = Op::Bitmap;
            if (inPath) return Bad("bitmap inside a path (endpath first)");
            if (w.size() != 4 && w.size() != 6) return Bad("bitmap takes FILE X Y [W H]");
            // Starts after the file name, so the numbers are X, Y and, if given, W and H at
            // indexes 2 and 3. The check below tests the word count first, as those two may be
            // missing.
            if (!Coordinates(w, 2, &call)) return false;
            if (w.size() == 6 && (call.numbers[2] <= 0 || call.numbers[3] <= 0))
                return Bad("bitmap width and height must be positive");
            if (!LoadBitmap(w[1], &call.bitmap)) return false;
            const std::uint64_t rows = static_cast<std::uint64_t>(
                call.bitmap->height < 0 ? -call.bitmap->height : call.bitmap->height);
            // Counts the pixels of the source, not the stretched size, and counts them again on
            // each draw although the file is loaded once. A 16384 by 16384 file of one bit a pixel
            // fits the file limit at 32 MiB but has 256 Mi pixels, so a single draw of it is
            // refused.
            bitmapPixels += static_cast<std::uint64_t>(call.bitmap->width) * rows;
            if (bitmapPixels > kMaxBitmapPixelsDrawn)
                return Bad("the bitmaps drawn come to more than " +
                           std::to_string(kMaxBitmapPixelsDrawn >> 20) +
                           " Mi pixels in all (each draw counted)");
        } else if (name == "font") {
            call.op = Op::Font;
            if (inPath) return Bad("font inside a path (endpath first)");
            long height = 0;
            // The word count is tested first because w[1] is read in the same condition.
            if (w.size() < 3 || !ToLong(w[1], 1, kMaxFontHeight, &height))
                return Bad(
                    "font takes HEIGHT (1 to 20000) [bold] [italic] [underline] "
                    "[angle DEGREES] FACE...");
            long bold = 0, italic = 0, underline = 0, angle = 0;
            std::size_t k = 2;
            // Options may come in any order and end at the first word that is not one; from there
            // on everything is the face name. For "font 200 bold angle 90 Some Face" the loop
            // stops at "Some", with bold 1 and angle 90. A later lower-case "bold" belongs to the
            // name.
            for (; k < w.size(); ++k) {
                if (w[k] == "bold") {
                    bold = 1;
                } else if (w[k] == "italic") {
                    italic = 1;
                } else if (w[k] == "underline") {
                    underline = 1;
                } else if (w[k] == "angle") {
                    if (k + 1 >= w.size() || !ToLong(w[k + 1], -360, 360, &angle))
                        return Bad("angle takes degrees from -360 to 360");
                    // Steps over the degrees; the loop's own increment then moves on to the next
                    // word.
                    ++k;
                } else {
                    break;
                }
            }
            for (; k < w.size(); ++k) call.text += (call.text.empty() ? "" : " ") + w[k];
            std::vector<std::u16string> decoded;
            std::string why;
            // Decoded only to check it: one line of at most 31 UTF-16 units, which with a
            // terminator fills the 32 of a GDI face name. A character outside the basic plane
            // counts as two. The call keeps the UTF-8 text.
            if (call.text.empty() || !textdoc::DecodeText(call.text, &decoded, &why) ||
                decoded.size() != 1 || decoded[0].size() >= 32)
                return Bad("font takes a face name of 1 to 31 characters");
            // The order is fixed for whoever plays the call: height, bold, italic, underline,
            // angle in degrees.
            call.numbers = {height, bold, italic, underline, angle};
        } else if (name == "textcolor") {
            call.op = Op::TextColor;
            if (w.size() != 2 || !ToColor(w[1], &call.color)) return Bad("textcolor takes #RRGGBB");
        } else if (name == "text") {
            call.op = Op::Text;
            if (inPath) return Bad("text inside a path (endpath first)");
            if (w.size() < 4) return Bad("text takes X Y TEXT...");
            // Only the name, X and Y are passed on, since Coordinates reads to the end of its list
            // and would try the text as numbers.
            std::vector<std::string> xy(w.begin(), w.begin() + 3);
            if (!Coordinates(xy, 1, &call)) return false;
            // The text is the rest of the line as it stands, blanks and all.
            std::size_t at = 0;
            for (int word = 0; word < 3; ++word) {
                at = text.find_first_not_of(" \t", at);
                at = text.find_first_of(" \t", at);
            }
            at = text.find_first_not_of(" \t", at);
            call.text = text.substr(at);
            // Only blanks and carriage returns at the end are dropped. Runs of blanks inside the
            // text stay, which is why it is cut from the line and not joined from the words.
            while (!call.text.empty() && (call.text.back() == '\r' || call.text.back() == ' '))
                call.text.pop_back();
            std::vector<std::u16string> decoded;
            std::string why;
            if (!textdoc::DecodeText(call.text, &decoded, &why))
                return Bad("text: " + why.substr(why.find(':') + 2));
            if (decoded.size() != 1 || decoded[0].size() > 4096)
                return Bad("text takes one line of at most 4096 characters");
        } else if (name == "patblt") {
            call.op = Op::PatBlt;
            if (inPath) return Bad("patblt inside a path (endpath first)");
            // The values are GDI's raster operation codes, passed on as they are, so the player
            // needs no table of its own.
            static const std::map<std::string, long> kRops = {{"blackness", 0x00000042},
                                                              {"whiteness", 0x00FF0062},
                                                              {"patcopy", 0x00F00021},
                                                              {"patinvert", 0x005A0049},
                                                              {"dstinvert", 0x00550009}};
            // The count is checked before w[5] is read. A wrong count and an unknown operation
            // both end at the same message, which lists the whole form.
            const auto rop = w.size() == 6 ? kRops.find(w[5]) : kRops.end();
            if (rop == kRops.end())
                return Bad(
                    "patblt takes L T W H and blackness, whiteness, patcopy, patinvert or "
                    "dstinvert");
            // The operation's name is cut off the copy, so only L, T, W and H are read as
            // coordinates.
            if (!Coordinates(std::vector<std::string>(w.begin(), w.begin() + 5), 1, &call))
                return false;
            if (call.numbers[2] <= 0 || call.numbers[3] <= 0)
                return Bad("patblt width and height must be positive");
            // The operation becomes the fifth number, after L, T, W and H.
            call.numbers.push_back(rop->second);
        } else {
            return Bad("unknown drawing call \"" + name + "\"");
        }
        if (!Drawing()) return false;
        return Emit(std::move(call));
    }
};

}  // namespace

// Reads a whole bitmap file, checks its header against the bytes really there, and splits it into
// a plain header with colour table and the pixel rows. `out` is written only after the last check,
// so a refused file leaves it as it was; `error` must point to a string.
bool ReadBitmapFile(const std::string& path, Bitmap* out, std::string* error) {
    struct stat st {};
    // Checked before opening: a pipe has no size to measure, and opening one can block until
    // somebody writes to it.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot open the bitmap file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxBitmapFileBytes) {
        *error = "bitmap file larger than 64 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(st.st_size));
    // The read must deliver the full measured size, so a file that became shorter in the meantime
    // is refused. An empty file skips the read and fails the header check below.
    if (!in || (!file.empty() && !in.read(reinterpret_cast<char*>(file.data()),
                                          static_cast<std::streamsize>(file.size())))) {
        *error = "cannot read the bitmap file";
        return false;
    }
    const std::size_t size = file.size();
    // 14 bytes of file header and at least 40 of info header. With 54 bytes present, the reads at
    // fixed offsets below, the last ending at byte 50, stay inside the buffer, and `size - 14`
    // cannot wrap.
    if (size < 14 + 40 || file[0] != 'B' || file[1] != 'M') {
        *error = "not a bitmap file (no BM header)";
        return false;
    }
    const std::uint32_t offBits = Zqpf::ReadLe32(&file[10]);
    const std::uint32_t headerSize = Zqpf::ReadLe32(&file[14]);
    // Headers longer than 40 bytes are accepted; the colour table is then looked for after the
    // longer header.
    if (headerSize < 40 || headerSize > size - 14) {
        *error = "bitmap header size does not fit the file";
        return false;
    }
    // Read as signed: a negative height is the format's mark for rows stored from the top down.
    const auto width = static_cast<std::int32_t>(Zqpf::ReadLe32(&file[18]));
    const auto height = static_cast<std::int32_t>(Zqpf::ReadLe32(&file[22]));
    const std::uint16_t planes = Zqpf::ReadLe16(&file[26]);
    const std::uint16_t bitCount = Zqpf::ReadLe16(&file[28]);
    const std::uint32_t compression = Zqpf::ReadLe32(&file[30]);
    std::uint32_t colorsUsed = Zqpf::ReadLe32(&file[46]);
    if (planes != 1) {
        *error = "bitmap with other than one plane";
        return false;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        *error = "bitmap of " + std::to_string(bitCount) + " bits a pixel";
        return false;
    }
    if (compression != 0) {
        *error = "compressed bitmap (only uncompressed ones are read)";
        return false;
    }
    // The lower bound on height also rules out the smallest 32-bit value, whose negation further
    // down would overflow.
    if (width <= 0 || width > kMaxBitmapSide || height == 0 || height > kMaxBitmapSide ||
        height < -kMaxBitmapSide) {
        *error = "bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                 " out of range";
        return false;
    }
    // 2, 16 or 256 colours for 1, 4 or 8 bits. For 24 and 32 bits the limit is 0, so a file of
    // that depth that declares a colour table is refused.
    const std::uint32_t maxColors = bitCount <= 8 ? (1u << bitCount) : 0;
    // Zero in the file stands for the full table, so it is replaced by the real count before any
    // size is computed from it.
    if (bitCount <= 8 && colorsUsed == 0) colorsUsed = maxColors;
    if (colorsUsed > maxColors) {
        *error = "bitmap colour table larger than its bit depth allows";
        return false;
    }
    // Done in 64 bits, so that large header values cannot wrap round and slip under the size check
    // below.
    const std::uint64_t tableEnd = 14ull + headerSize + 4ull * colorsUsed;
    // Rows are padded to a multiple of 4 bytes. Ten pixels of 24 bits are 240 bits; (240 + 31) /
    // 32 = 8 words make 32 bytes, for 30 bytes of colour.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint64_t pixels = stride * rows;
    // offBits is compared with the size before the subtraction, which could otherwise wrap. The
    // pixels must start at or after the end of the table, though a gap between them is allowed.
    if (tableEnd > size || offBits < tableEnd || offBits > size || pixels > size - offBits) {
        *error = "bitmap header promises more bytes than the file holds";
        return false;
    }
    // A pixel whose index lies past the colour table has no colour: the
    // file is refused rather than printed with whatever lies beyond.
    if (bitCount <= 8 && colorsUsed < maxColors) {
        const std::uint8_t* bits = file.data() + offBits;
        const unsigned mask = (1u << bitCount) - 1;
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = bits + r * stride;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bitCount;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 is bit
                // 8, so byte 1 is shifted by 4 for its upper half; x = 3 is bit 12, the same byte
                // shifted by 0 for its lower half. The padding at the end of a row is not looked
                // at.
                const unsigned index =
                    (row[bit / 8] >> (8 - bitCount - static_cast<unsigned>(bit % 8))) & mask;
                if (index >= colorsUsed) {
                    // The message counts rows from the top of the picture. In a file stored bottom
                    // row first with 100 rows, stored row 0 is reported as row 99.
                    const std::uint64_t top = height < 0 ? r : rows - 1 - r;
                    *error = "the pixel at column " + std::to_string(x) + ", row " +
                             std::to_string(top) + " uses colour index " + std::to_string(index) +
                             ", but the colour table has " + std::to_string(colorsUsed) +
                             " colours";
                    return false;
                }
            }
        }
    }
    // The info handed on is the plain 40-byte header and the colour table.
    out->info.assign(40 + 4 * colorsUsed, 0);
    // Copies just the first 40 bytes; the four size bytes are then rewritten as 40, because a
    // longer original header would leave a length that no longer matches what follows.
    std::memcpy(out->info.data(), &file[14], 40);
    out->info[0] = 40;
    out->info[1] = out->info[2] = out->info[3] = 0;
    // The colour count is written out so a zero never means "all".
    out->info[32] = static_cast<std::uint8_t>(colorsUsed & 0xFF);
    // A full table of 256 does not fit in one byte: it is stored as 0 in the low byte and 1 in
    // this one.
    out->info[33] = static_cast<std::uint8_t>((colorsUsed >> 8) & 0xFF);
    out->info[34] = out->info[35] = 0;
    // The table is taken from after the file's own header length, but placed right after the 40
    // bytes in the copy.
    if (colorsUsed > 0) std::memcpy(&out->info[40], &file[14 + headerSize], 4 * colorsUsed);
    // The file's bytes become the pixels in place: a large bitmap is held
    // once, never twice.
    file.erase(file.begin(), file.begin() + offBits);
    // Drops whatever follows the last row, so the buffer is exactly the row size times the row
    // count.
    file.resize(static_cast<std::size_t>(pixels));
    out->bits = std::move(file);
    out->width = width;
    // The sign is kept, so users of the bitmap must take the absolute value for a row count, as
    // the pattern and bitmap calls do.
    out->height = height;
    out->bitCount = bitCount;
    return true;
}

// `out` is cleared first and filled as lines are read, so after a failure it holds what came
// before the bad line. The page count and name are kept there even when a sink takes the calls.
bool Parse(const std::string& text, const std::string& baseDir, Document* out, std::string* error,
           const CallSink& sink) {
    std::string ignored;
    // A caller may pass no error string; giving the parser a local one means the code below can
    // write messages without checking.
    if (error == nullptr) error = &ignored;
    *out = Document{};
    if (text.size() > kMaxScriptBytes) {
        *error = "script larger than 8 MiB";
        return false;
    }
    Parser parser;
    parser.baseDir = baseDir;
    parser.doc = out;
    parser.error = error;
    parser.sink = &sink;
    std::size_t at = 0;
    // Cuts at line feeds, and a last line without one ends at the end of the text. Blank lines are
    // counted too, so the numbers in messages match those of an editor.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        parser.line += 1;
        std::string line = text.substr(at, end - at);
        // Lets scripts with CR LF line ends through.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The number conversions work on zero-terminated strings: a word holding "12", a zero byte
        // and more would be read as 12. Refusing the byte here makes their end-of-word test cover
        // the whole word.
        if (line.find('\0') != std::string::npos)
            return *error = LineError(parser.line, "holds a zero byte"), false;
        if (!parser.Line(line)) return false;
        at = end + 1;
    }
    // Can be seen only once all lines are read; the number reported is that of the last line.
    if (parser.inPath) {
        *error = LineError(parser.line, "the script ends inside a path (endpath missing)");
        return false;
    }
    return true;
}

// Measures the file, reads it into memory and hands the text to Parse, with the script's own
// folder as the base for bitmap names. Its own failures have no line number, since no line has
// been read yet.
bool ParseFile(const std::string& path, Document* out, std::string* error, const CallSink& sink) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot open the script";
        return false;
    }
    // Something like a pipe would report no useful size for the limit and the buffer below.
    if (!S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes) {
        *error = "script larger than 8 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open the script";
        return false;
    }
    // Read at most one byte past its measured size (the buffer is the
    // file's size, not the limit's, so a short script costs little): a file
    // that grew since it was measured is refused.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // The buffer has one byte more than the measured size, so filling it completely shows that the
    // file grew. An unchanged file of 100 bytes gives 100 out of 101.
    if (static_cast<std::size_t>(in.gcount()) == content.size()) {
        *error = "the script grew while it was read";
        return false;
    }
    // Cuts off the spare byte, which would otherwise reach Parse as a zero byte and be refused. If
    // the file became shorter, the text is what was really read.
    content.resize(static_cast<std::size_t>(in.gcount()));
    std::string dir;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) dir = path.substr(0, slash);
    // "jobs/a.txt" gives the folder "jobs", and a plain "a.txt" gives an empty one, so names stay
    // relative to the working directory. For "/a.txt" the part before the slash is empty as well,
    // and the test on slash turns it into "/" so that it is not mistaken for that case.
    return Parse(content, dir.empty() && slash == 0 ? "/" : dir, out, error, sink);
}

}  // namespace kelhost::script
