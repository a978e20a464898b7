#include "text_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/winddi_font.h"

namespace kelhost::textdoc {

const char kTextHelp[] =
    "Text documents (FILE ending in \".txt\"): UTF-8 text printed line by line\n"
    "in the font of --font FACE,POINTS (default \"Liberation Mono,10\"; a face\n"
    "of the machine's Fonts folder such as \"DejaVu Sans\", or a device font\n"
    "of the printer such as \"Kestrel Mono\", 4 to 144 points),\n"
    "half an inch inside the printable area, long lines wrapped at a blank,\n"
    "tabs every 8 blanks, a new page when one is full or at a form feed (a\n"
    "form feed at the end starts none).  A text document is at most 16 MiB\n"
    "and 10000 pages, counted before the job starts; a byte that is not\n"
    "UTF-8 stops the command with its line, and a text with nothing to print\n"
    "is refused.\n";

namespace {

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    if (PfReadRegularHostFile(path, kMaxTextBytes, true, *bytes, *error)) return true;
    // The command names the file already.
    if (error->compare(0, path.size() + 1, path + " ") == 0)
        *error = "the file" + error->substr(path.size());
    return false;
}

bool ParseFont(const std::string& text, TextOptions* options, std::string* error) {
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos || comma == 0)
        return *error = "--font " + text + ": expected FACE,POINTS", false;
    const std::string face = text.substr(0, comma), points = text.substr(comma + 1);
    char* end = nullptr;
    const double value = std::strtod(points.c_str(), &end);
    if (points.empty() || end == nullptr || *end != 0 || !(value >= 4 && value <= 144))
        return *error = "--font " + text + ": the size must be 4 to 144 points", false;
    std::vector<std::u16string> lines;
    std::string why;
    if (!DecodeText(face, &lines, &why) || lines.size() != 1 || lines[0].empty() ||
        lines[0].size() >= LF_FACESIZE)
        return *error = "--font " + text + ": a face name of 1 to 31 characters", false;
    options->face = lines[0];
    options->points = value;
    return true;
}

bool IsTextDocument(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt";
}

LineReader::Kind LineReader::Next(std::u16string* line, std::string* error) {
    line->clear();
    if (at_ == 0 && bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at_ = 3;  // a byte-order mark is not text
    if (pendingFormFeed_) {
        pendingFormFeed_ = false;
        return FormFeed;
    }
    if (at_ >= bytes_.size()) return End;
    while (at_ < bytes_.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes_[at_]);
        if (c >= 0x20 && c < 0x7F) {
            // The common case: a run of printable ASCII widened at once,
            // without the decoder.
            size_t end = at_ + 1;
            while (end < bytes_.size() && static_cast<unsigned char>(bytes_[end]) >= 0x20 &&
                   static_cast<unsigned char>(bytes_[end]) < 0x7F)
                ++end;
            const size_t had = line->size();
            line->resize(had + (end - at_));
            char16_t* out = line->data() + had;
            for (size_t k = at_; k < end; ++k) *out++ = static_cast<unsigned char>(bytes_[k]);
            at_ = end;
            continue;
        }
        char32_t code = 0;
        size_t length = 0;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            length = 4;
        } else {
            *error = LineError(number_, "a byte that is not UTF-8");
            return Bad;
        }
        if (bytes_.size() - at_ < length) {
            *error = LineError(number_, "a UTF-8 sequence cut short");
            return Bad;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char n = static_cast<unsigned char>(bytes_[at_ + k]);
            if ((n & 0xC0) != 0x80) {
                *error = LineError(number_, "a bad UTF-8 sequence");
                return Bad;
            }
            code = (code << 6) | (n & 0x3F);
        }
        static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *error = LineError(number_, "a bad UTF-8 sequence");
            return Bad;
        }
        at_ += length;
        if (code == '\n' || code == '\r') {
            if (code == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
            ++number_;
            return Line;
        }
        if (code == '\f') {
            // The text before the form feed is a line of its own; the form
            // feed follows it.
            if (line->empty()) return FormFeed;
            pendingFormFeed_ = true;
            return Line;
        }
        if (code == '\t' || (code >= 0x20 && code != 0x7F)) {
            if (code >= 0x10000) {
                code -= 0x10000;
                line->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                line->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                line->push_back(static_cast<char16_t>(code));
            }
        }
    }
    // The last line, without a line end.
    return line->empty() ? End : Line;
}

bool DecodeText(const std::string& bytes, std::vector<std::u16string>* lines, std::string* error) {
    lines->clear();
    LineReader reader(bytes);
    std::u16string line;
    for (;;) {
        switch (reader.Next(&line, error)) {
            case LineReader::Line:
                lines->push_back(line);
                break;
            case LineReader::FormFeed:
                lines->push_back(u"\f");
                break;
            case LineReader::End:
                return true;
            case LineReader::Bad:
                return false;
        }
    }
}

bool CheckFile(const std::string& path, script::Document* out, std::string* text,
               std::string* error) {
    std::string& bytes = *text;
    if (!ReadFile(path, &bytes, error)) return false;
    LineReader reader(bytes);
    std::u16string line;
    bool something = false;
    for (;;) {
        const LineReader::Kind kind = reader.Next(&line, error);
        if (kind == LineReader::Bad) return false;
        if (kind == LineReader::End) break;
        something = something || kind == LineReader::FormFeed || !line.empty();
    }
    // Blank lines alone make no page: an empty text is not printed as a
    // blank sheet.
    if (!something) return *error = "the text is empty: there is nothing to print", false;
    out->name = std::filesystem::path(path).filename().string();
    // The pages follow the printer's paper and font; they are counted on the
    // printer's device context before the job starts (CountPages).
    out->pageCount = 0;
    return true;
}

namespace {

struct FontRelease {
    PfRealisedFont* f;
    ~FontRelease() { PfReleaseFont(f); }
};

// A device font of the printer by that face: its metrics in font units.
struct DeviceFace {
    bool found = false;
    bool fixedPitch = false;
    double unitsPerEm = 0;
    double ascent = 0, descent = 0, average = 0, widest = 0;
};

DeviceFace FindDeviceFace(HDC dc, const std::u16string& face) {
    DeviceFace out;
    LOGFONTW wanted{};
    std::copy(face.begin(), face.end(), wanted.lfFaceName);
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM data) -> int {
            if (type != DEVICE_FONTTYPE || tm == nullptr) return 1;
            const auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(tm);
            if (ntm->ntmSizeEM == 0) return 1;
            auto* d = reinterpret_cast<DeviceFace*>(data);
            d->found = true;
            d->fixedPitch = (lf->lfPitchAndFamily & 3) == FIXED_PITCH;
            d->unitsPerEm = ntm->ntmSizeEM;
            d->ascent = tm->tmAscent;
            d->descent = tm->tmDescent;
            d->average = tm->tmAveCharWidth;
            d->widest = std::max(tm->tmMaxCharWidth, tm->tmAveCharWidth);
            return 0;
        },
        reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

std::u16string FoldFace(const std::u16string& face) {
    std::u16string folded = face;
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

}  // namespace

bool CheckFace(HDC dc, const std::u16string& face, std::string* error) {
    if (FindDeviceFace(dc, face).found) return true;
    const std::u16string wanted = FoldFace(face);
    std::vector<std::u16string> families;
    for (const PfFontFace& f : PfListFontFaces()) {
        if (FoldFace(f.family) == wanted || FoldFace(f.fullName) == wanted) return true;
        if (std::find(families.begin(), families.end(), f.family) == families.end())
            families.push_back(f.family);
    }
    // The printer's own faces first, then the machine's, as a user picks
    // them.  A face the context lists as TrueType without a file of that
    // name (the faces the font mapper stands in for) prints as listed.
    struct Listed {
        std::vector<std::u16string> device, trueType;
    } listed;
    LOGFONTW every{};
    every.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        dc, &every,
        [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
            auto* lists = reinterpret_cast<Listed*>(data);
            auto& list = type == DEVICE_FONTTYPE ? lists->device : lists->trueType;
            const std::u16string name(lf->lfFaceName);
            if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
            return 1;
        },
        reinterpret_cast<LPARAM>(&listed), 0);
    for (const std::u16string& name : listed.trueType) {
        if (FoldFace(name) == wanted) return true;
        if (std::find(families.begin(), families.end(), name) == families.end())
            families.push_back(name);
    }
    const std::vector<std::u16string>& device = listed.device;
    std::sort(families.begin(), families.end());
    auto list = [](const std::vector<std::u16string>& names) {
        constexpr size_t kShown = 30;
        std::string text;
        for (size_t i = 0; i < names.size() && i < kShown; ++i)
            text += (i == 0 ? "" : ", ") + Zqpf::WideToUtf8(names[i]);
        if (names.size() > kShown)
            text += " and " + std::to_string(names.size() - kShown) + " more";
        return text.empty() ? std::string("none") : text;
    };
    *error = "--font: neither the printer nor the machine has the face \"" +
             Zqpf::WideToUtf8(face) +
             "\" (the text would print in another face); the printer's "
             "faces are " +
             list(device) + "; the machine's are " + list(families) + "; nothing was printed";
    return false;
}

namespace {

// What a layout hands on: the pages and the lines on them.
class PageSink {
  public:
    virtual ~PageSink() = default;
    virtual bool StartPage(std::string* error) = 0;
    virtual bool Line(int x, int y, const std::u16string& text, std::string* error) = 0;
    virtual bool EndPage(std::string* error) = 0;
};

// The most characters one text call draws.
constexpr size_t kMaxPieceChars = 4096;

// A line with its tabs expanded to the next multiple of 8 columns, made
// only as far as it is read: the characters from the last Drop on are kept.
class ExpandedLine {
  public:
    void Reset(const std::u16string& raw) {
        raw_ = &raw;
        at_ = 0;
        column_ = 0;
        blanks_ = 0;
        first_ = 0;
        kept_.clear();
        // A line without tabs is its own expansion: it is read in place.
        plain_ = raw.find(u'\t') == std::u16string::npos;
    }
    // Whether the expanded line has a character at `i` (at or after the
    // last Drop).
    bool Has(size_t i) {
        if (plain_) return i < raw_->size();
        while (first_ + kept_.size() <= i)
            if (!Grow()) return false;
        return true;
    }
    char16_t At(size_t i) const { return plain_ ? (*raw_)[i] : kept_[i - first_]; }
    // The line has no tab: its characters are those of the raw line.
    bool Plain() const { return plain_; }
    void Copy(size_t from, size_t to, std::u16string* out) const {
        if (plain_)
            out->assign(*raw_, from, to - from);
        else
            out->assign(kept_, from - first_, to - from);
    }
    // The characters before `i` are not read again.
    void Drop(size_t i) {
        if (plain_) return;
        const size_t n = std::min(i - first_, kept_.size());
        kept_.erase(0, n);
        first_ += n;
    }

  private:
    bool Grow() {
        if (blanks_ == 0) {
            if (at_ >= raw_->size()) return false;
            const char16_t c = (*raw_)[at_++];
            if (c != u'\t') {
                kept_.push_back(c);
                ++column_;
                return true;
            }
            blanks_ = 8 - column_ % 8;
        }
        --blanks_;
        kept_.push_back(u' ');
        ++column_;
        return true;
    }

    const std::u16string* raw_ = nullptr;
    size_t at_ = 0, column_ = 0, blanks_ = 0, first_ = 0;
    bool plain_ = false;
    std::u16string kept_;
};

// The text laid out on the device context's page: where each line goes and
// where the pages break, at a cost linear in the text (every character is
// measured once, from a table filled as characters first appear).
class Layout {
  public:
    Layout(HDC dc, const TextOptions& options) : dc_(dc), options_(options) {}
    ~Layout() { PfReleaseFont(measure_); }

    bool Init(std::string* error) {
        const int dpiX = GetDeviceCaps(dc_, LOGPIXELSX), dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        const int width = GetDeviceCaps(dc_, HORZRES), height = GetDeviceCaps(dc_, VERTRES);
        if (dpiX <= 0 || dpiY <= 0 || width <= dpiX || height <= dpiY)
            return *error = "the printer's page is too small for text", false;
        lf_ = LOGFONTW{};
        lf_.lfHeight = -static_cast<LONG>(std::lround(options_.points * dpiY / 72.0));
        lf_.lfWeight = FW_NORMAL;
        std::copy(options_.face.begin(), options_.face.end(), lf_.lfFaceName);
        const XFORM identity{1, 0, 0, 1, 0, 0};
        // A device font of the printer is measured by its own metrics (a
        // proportional one by its widest character, so that no line runs
        // past the margin); any other face by the machine's font.
        device_ = FindDeviceFace(dc_, options_.face);
        if (!device_.found) {
            measure_ = PfRealiseFont(lf_, identity);
            if (measure_ == nullptr) return *error = "the machine has no font", false;
        }
        em_ = -static_cast<double>(lf_.lfHeight);
        double ascent = 0, descent = 0;
        if (device_.found) {
            ascent = device_.ascent * em_ / device_.unitsPerEm;
            descent = device_.descent * em_ / device_.unitsPerEm;
        } else {
            PfFontExtents(measure_, &ascent, &descent);
        }
        advances_.assign(0x10000, -1.0);
        lineHeight_ = std::max(1, static_cast<int>(std::lround((ascent + descent) * 1.15)));
        left_ = dpiX / 2;
        top_ = dpiY / 2;
        right_ = width - dpiX / 2.0;
        bottom_ = height - dpiY / 2;
        space_ = std::max(1.0, Advance(u' '));
        advances_[u' '] = space_;
        return true;
    }

    const LOGFONTW& Font() const { return lf_; }

    // Lays the text out into `sink`; the pages made are counted.  A text of
    // more pages than a document may have stops at the first page too many.
    bool Run(std::string_view bytes, PageSink& sink, int* pages, std::string* error) {
        LineReader reader(bytes);
        std::u16string raw;
        ExpandedLine line;
        bool pageOpen = false;
        int y = top_;
        *pages = 0;
        // Blank lines are placed when text follows them: blank lines at the
        // end of the text, or before a form feed, start no page.
        size_t blanks = 0;
        auto open = [&]() -> bool {
            if (++*pages > script::kMaxPages)
                return *error = "the document has more than 10000 pages", false;
            if (!sink.StartPage(error)) return false;
            pageOpen = true;
            y = top_;
            return true;
        };
        auto close = [&]() -> bool {
            pageOpen = false;
            return sink.EndPage(error);
        };
        // The next line's place, on a new page when this one is full.
        auto advance = [&]() -> bool {
            if (!pageOpen) return open();
            if (y + lineHeight_ > bottom_) return close() && open();
            return true;
        };
        for (;;) {
            const LineReader::Kind kind = reader.Next(&raw, error);
            if (kind == LineReader::Bad) return false;
            if (kind == LineReader::End) break;
            if (kind == LineReader::FormFeed) {
                // A form feed ends its page (an empty one when none is open);
                // the next page starts with the text that follows, so a
                // final form feed starts none.
                if (!pageOpen && !open()) return false;
                if (!close()) return false;
                blanks = 0;
                continue;
            }
            if (raw.empty()) {
                ++blanks;
                continue;
            }
            for (; blanks > 0; --blanks) {
                if (!advance()) return false;
                y += lineHeight_;
            }
            // Tabs are expanded as the line is wrapped, a piece at a time: a
            // line of tabs never stands expanded whole.
            line.Reset(raw);
            // Every character's width is known before the line is wrapped
            // (a tab expands to blanks, whose width is known): the wrap
            // below only reads the table.
            for (const char16_t c : raw)
                if (advances_[c] < 0) Advance(c);
            const double* widths = advances_.data();
            // Wrapped at the last blank that fits, else where the width ends.
            // A line is drawn in pieces of at most kMaxPieceChars characters
            // (the engine takes at most 65,535 a call): characters the font
            // draws with no width (missing from it, combining marks) fill no
            // width, and their pieces follow each other on the same line.
            size_t start = 0;
            bool continued = false;  // the piece goes on the line of the last
            double x = left_;
            do {
                if (!continued) x = left_;
                const double pieceX = x;
                size_t end = start, lastBlank = std::u16string::npos;
                bool capped = false;
                bool visible = false;
                // The characters that fit from `start`, read through `has`
                // and `at`: in place for a line without tabs, so that the
                // loop makes no call.
                auto fit = [&](auto has, auto at) {
                    const double right = right_;
                    double xx = x;
                    bool seen = false;
                    while (has(end)) {
                        if (end - start == kMaxPieceChars) {
                            capped = true;
                            break;
                        }
                        const char16_t c = at(end);
                        const double w = widths[c];
                        if (xx + w > right && (end > start || continued)) break;
                        if (c == u' ')
                            lastBlank = end;
                        else
                            seen = true;
                        xx += w;
                        ++end;
                    }
                    x = xx;
                    visible = seen;
                };
                if (line.Plain()) {
                    const char16_t* p = raw.data();
                    const size_t n = raw.size();
                    fit([n](size_t i) { return i < n; }, [p](size_t i) { return p[i]; });
                } else {
                    fit([&line](size_t i) { return line.Has(i); },
                        [&line](size_t i) { return line.At(i); });
                }
                // A character of two code units is never cut in half.
                if (capped && end > start + 1 && line.Has(end) && line.At(end) >= 0xDC00 &&
                    line.At(end) <= 0xDFFF) {
                    --end;
                    x -= Advance(line.At(end));
                }
                size_t next = end;
                if (!capped && line.Has(end) && lastBlank != std::u16string::npos &&
                    lastBlank > start) {
                    end = lastBlank;
                    next = lastBlank + 1;
                }
                if (!continued && !advance()) return false;
                // A piece of blanks alone shows nothing: it takes its place
                // and is not drawn.
                if (end > start && visible) {
                    line.Copy(start, end, &piece_);
                    if (!sink.Line(static_cast<int>(std::lround(pieceX)), y, piece_, error))
                        return false;
                }
                continued = capped;
                if (!continued) y += lineHeight_;
                start = next;
                line.Drop(start);
            } while (line.Has(start));
            if (continued) y += lineHeight_;
        }
        if (pageOpen && !close()) return false;
        return true;
    }

  private:
    double Advance(char16_t c) {
        double& known = advances_[c];
        if (known >= 0) return known;
        if (device_.found)
            known =
                (device_.fixedPitch ? device_.average : device_.widest) * em_ / device_.unitsPerEm;
        else
            known = std::max(0.0, PfCharAdvance(measure_, c));
        return known;
    }

    HDC dc_;
    TextOptions options_;
    LOGFONTW lf_{};
    DeviceFace device_;
    PfRealisedFont* measure_ = nullptr;
    double em_ = 0;
    std::vector<double> advances_;
    int lineHeight_ = 1, left_ = 0, top_ = 0, bottom_ = 0;
    double right_ = 0, space_ = 0;
    std::u16string piece_;
};

// Counts pages and nothing more.
class CountingSink : public PageSink {
  public:
    bool StartPage(std::string*) override { return true; }
    bool Line(int, int, const std::u16string&, std::string*) override { return true; }
    bool EndPage(std::string*) override { return true; }
};

// Draws the pages on the device context.
class DrawingSink : public PageSink {
  public:
    DrawingSink(HDC dc, HFONT font) : dc_(dc), font_(font) {}
    bool StartPage(std::string* error) override {
        if (::StartPage(dc_) <= 0) return *error = "starting a page", false;
        SelectObject(dc_, font_);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(0, 0, 0));
        return true;
    }
    bool Line(int x, int y, const std::u16string& text, std::string* error) override {
        if (!ExtTextOutW(dc_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                         nullptr))
            return *error = "printing a line of text failed", false;
        return true;
    }
    bool EndPage(std::string* error) override {
        if (::EndPage(dc_) <= 0) return *error = "ending a page", false;
        return true;
    }

  private:
    HDC dc_;
    HFONT font_;
};

}  // namespace

bool CountPages(HDC dc, std::string_view bytes, const TextOptions& options, int* pages,
                std::string* error) {
    Layout layout(dc, options);
    if (!layout.Init(error)) return false;
    CountingSink count;
    if (!layout.Run(bytes, count, pages, error)) return false;
    if (*pages == 0) return *error = "the text is empty: there is nothing to print", false;
    return true;
}

bool Print(HDC dc, std::string_view bytes, const TextOptions& options, std::string* error) {
    Layout layout(dc, options);
    if (!layout.Init(error)) return false;
    HFONT font = CreateFontIndirectW(&layout.Font());
    if (font == nullptr) return *error = "cannot make the font", false;
    struct FontObject {
        HFONT f;
        ~FontObject() { DeleteObject(f); }
    } fontObject{font};
    DrawingSink draw(dc, font);
    int pages = 0;
    if (!layout.Run(bytes, draw, &pages, error)) return false;
    if (pages == 0) return *error = "the text is empty: there is nothing to print", false;
    return true;
}

}  // namespace kelhost::textdoc
