// A reader of the GPD subset that the stand-in needs.  The text is a list of
// entries "*Keyword: value", where an entry may open a block "{ ... }" of
// entries below it; "*%" starts a comment that runs to the end of the line,
// a line starting with "+" continues the value of the line before, and
// "*Include: "file"" reads another file in place.  Of the constructs, only
// "*Feature: X { ... *Option: Y { ... } }" builds the model; the other
// blocks (switch/case, commands, fonts, UI groups) are read and skipped.
// Lines starting with "#" (preprocessor directives) are skipped.
#include <cstring>

#include "coredriver_model.h"

namespace pf_coredrv {
namespace {

// Reads GPD text into a tree of entries and then turns that tree into a Unidrv model. GpdParser
// does the first step by recursive descent: ParseEntries reads one level, calls itself for a
// block, and splices included files into the list at the place of the include. ParseGpd then goes
// through the top-level nodes, hands features to BuildFeature, keeps plain entries as globals, and
// finally fills in missing names and defaults. The parser object carries the node count and the
// error target through all nested includes, so one object serves one parse.
struct Node {
    std::string keyword;  // without "*" and ":"
    std::string value;    // trimmed, quotes kept
    int line = 0;
    bool block = false;
    std::vector<Node> children;
};

// These limits bound the recursion and the memory that a malformed or self-including file can use.
constexpr int kMaxDepth = 32;
constexpr int kMaxIncludeDepth = 8;
constexpr std::size_t kMaxNodes = 200000;

class GpdParser {
  public:
    GpdParser(const IncludeReader& include, std::string* error)
        : include_(include), error_(error) {}

    bool ParseText(const std::string& text, int includeDepth, std::vector<Node>* out) {
        if (text.size() > kMaxFileBytes) return Fail(0, "the file is too large");
        Source src{&text, 0, 1};
        if (!ParseEntries(src, 0, includeDepth, out)) return false;
        return true;
    }

  private:
    struct Source {
        const std::string* text;
        std::size_t pos;
        int line;
        bool AtEnd() const { return pos >= text->size(); }
        char Peek() const { return (*text)[pos]; }
    };

    bool Fail(int line, const std::string& message) {
        if (error_ != nullptr) *error_ = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    static void SkipToLineEnd(Source& s) {
        while (!s.AtEnd() && s.Peek() != '\n') ++s.pos;
    }

    // Skips blanks, line ends, comments and directive lines.
    static void SkipSpace(Source& s) {
        // The scan may begin in the middle of a line, so the character before it decides. Blanks
        // do not end the line start, so an indented "#" still counts as a directive.
        bool lineStart = s.pos == 0 || (*s.text)[s.pos - 1] == '\n';
        while (!s.AtEnd()) {
            char c = s.Peek();
            if (c == '\n') {
                ++s.line;
                ++s.pos;
                lineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\x1a') {
                ++s.pos;
            } else if (c == '*' && s.pos + 1 < s.text->size() && (*s.text)[s.pos + 1] == '%') {
                SkipToLineEnd(s);
            } else if (c == '#' && lineStart) {
                SkipToLineEnd(s);
            } else {
                return;
            }
        }
    }

    static bool IsKeywordChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '?' || c == '.' || c == '%' || c == '-';
    }

    // The value after "*Keyword:" up to the end of the line, a "{" or a "}"
    // outside quotes, or a comment; "+" lines continue it.
    bool ReadValue(Source& s, std::string* value) {
        std::string v;
        // Each pass reads one physical line. A value "ab" in quotes, continued by a "+" line with
        // "cd" in quotes, is collected with both pairs of quotes, and Unquote later joins it to
        // abcd.
        for (;;) {
            bool quoted = false;
            while (!s.AtEnd()) {
                char c = s.Peek();
                if (c == '\n') break;
                if (c == '"') quoted = !quoted;
                // Inside quotes braces are plain text; outside they stay unread for ParseEntries,
                // which opens or closes the block.
                if (!quoted && (c == '{' || c == '}')) break;
                if (!quoted && c == '*' && s.pos + 1 < s.text->size() &&
                    (*s.text)[s.pos + 1] == '%')
                    break;
                v += c;
                ++s.pos;
            }
            // The quote state starts anew on each line, so a text that spans lines must be closed
            // and reopened around the "+".
            if (quoted) return Fail(s.line, "a quoted text is not closed on its line");
            if (v.size() > kMaxFileBytes) return Fail(s.line, "a value is too long");
            // A continuation line: the next line starts with "+".
            std::size_t p = s.pos;
            while (p < s.text->size() && (*s.text)[p] != '\n' &&
                   ((*s.text)[p] == ' ' || (*s.text)[p] == '\t' || (*s.text)[p] == '\r'))
                ++p;
            if (p < s.text->size() && (*s.text)[p] == '\n' && p + 1 < s.text->size() &&
                (*s.text)[p + 1] == '+') {
                // Skips the line end and the "+". The blank added below keeps unquoted words of
                // the two lines apart.
                s.pos = p + 2;
                ++s.line;
                v += ' ';
                continue;
            }
            break;
        }
        *value = Trim(v);
        return true;
    }

    // Reads entries until the "}" of its own block or, at depth 0, the end of the text. The caller
    // has already consumed the "{"; this call consumes the "}".
    bool ParseEntries(Source& s, int depth, int includeDepth, std::vector<Node>* out) {
        for (;;) {
            SkipSpace(s);
            if (s.AtEnd()) {
                if (depth > 0) return Fail(s.line, "a block is not closed");
                return true;
            }
            char c = s.Peek();
            if (c == '}') {
                if (depth == 0) return Fail(s.line, "a \"}\" closes no block");
                ++s.pos;
                return true;
            }
            if (c != '*') return Fail(s.line, "an entry must start with \"*\"");
            ++s.pos;
            Node node;
            node.line = s.line;
            while (!s.AtEnd() && IsKeywordChar(s.Peek())) node.keyword += s.text->at(s.pos++);
            if (node.keyword.empty() || node.keyword.size() > kMaxKeywordBytes)
                return Fail(s.line, "a keyword is empty or too long");
            while (!s.AtEnd() && (s.Peek() == ' ' || s.Peek() == '\t')) ++s.pos;
            if (s.AtEnd() || s.Peek() != ':')
                return Fail(s.line, "the keyword \"" + node.keyword + "\" has no \":\"");
            ++s.pos;
            if (!ReadValue(s, &node.value)) return false;
            // A block may follow on the same line or on a later one.
            Source look = s;
            // The look-ahead works on a copy, so position and line number move on only when a "{"
            // is really found.
            SkipSpace(look);
            if (!look.AtEnd() && look.Peek() == '{') {
                if (depth + 1 > kMaxDepth) return Fail(look.line, "blocks are nested too deeply");
                s = look;
                ++s.pos;
                node.block = true;
                if (!ParseEntries(s, depth + 1, includeDepth, &node.children)) return false;
            }
            // The count covers all levels and included files, because they share this parser
            // object.
            if (++nodes_ > kMaxNodes) return Fail(node.line, "the file has too many entries");
            if (node.keyword == "Include" && !node.block) {
                // The include entry itself is dropped and the file's entries go into the same
                // list, so an include inside a feature's block adds to that feature.
                if (!Include(node, includeDepth, out)) return false;
                continue;
            }
            out->push_back(std::move(node));
        }
    }

    bool Include(const Node& node, int includeDepth, std::vector<Node>* out) {
        std::string name = node.value;
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (name.empty()) return Fail(node.line, "an include names no file");
        // The top file has depth 0, so eight nested levels are allowed. This also ends a file that
        // includes itself.
        if (includeDepth + 1 > kMaxIncludeDepth)
            return Fail(node.line, "includes are nested too deeply");
        std::string text;
        if (!include_ || !include_(name, &text))
            return Fail(node.line, "the included file \"" + name + "\" cannot be read");
        std::string inner;
        std::string* saved = error_;
        error_ = &inner;
        bool ok = ParseText(text, includeDepth + 1, out);
        error_ = saved;
        if (!ok) return Fail(node.line, "in \"" + name + "\": " + inner);
        return true;
    }

    // Held by reference, so the reader must outlive the parser.
    const IncludeReader& include_;
    std::string* error_;
    std::size_t nodes_ = 0;
};

// A quoted text; quoted parts joined by continuation lines make one text.
std::string Unquote(const std::string& v) {
    // A value that does not start with a quote is returned unchanged. In a quoted one, whatever
    // stands between the quoted parts is dropped, including the blanks that continuation lines
    // add.
    if (v.empty() || v.front() != '"') return v;
    std::string out;
    bool quoted = false;
    for (char c : v) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            out += c;
    }
    return out;
}

bool ValidKeyword(const std::string& k) {
    if (k.empty() || k.size() > kMaxKeywordBytes) return false;
    for (char c : k)
        if (c == ' ' || c == '\t' || c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool BuildFeature(const Node& node, Model* m, std::string* error) {
    auto fail = [&](int line, const std::string& msg) {
        if (error != nullptr) *error = "line " + std::to_string(line) + ": " + msg;
        return false;
    };
    // The empty case is refused first, so reading the first character is valid.
    if (!ValidKeyword(node.value) || node.value[0] == '%')
        return fail(node.line, "a feature needs a keyword");
    // A feature keyword that appears again extends the existing feature instead of making a second
    // one; options below are merged in the same way.
    int index = m->FindFeature(node.value);
    if (index < 0) {
        // The private DEVMODE part has room for kMaxSlots slots, so with this cap every feature
        // can have one.
        if (static_cast<int>(m->features.size()) >= kMaxSlots)
            return fail(node.line, "the model has too many features");
        ModelFeature f;
        f.keyword = node.value;
        m->features.push_back(std::move(f));
        index = static_cast<int>(m->features.size()) - 1;
    }
    // The reference is taken after the possible push_back, which may move the vector's elements.
    ModelFeature& f = m->features[index];
    for (const Node& child : node.children) {
        if (child.keyword == "Option") {
            if (!ValidKeyword(child.value))
                return fail(child.line, "an option of \"" + f.keyword + "\" needs a keyword");
            int o = f.FindOption(child.value);
            if (o < 0) {
                if (f.options.size() >= kMaxOptionsPerFeature)
                    return fail(child.line, "\"" + f.keyword + "\" has too many options");
                ModelOption opt;
                opt.keyword = child.value;
                f.options.push_back(std::move(opt));
                o = static_cast<int>(f.options.size()) - 1;
            }
            ModelOption& opt = f.options[o];
            for (const Node& entry : child.children) {
                if (entry.block) continue;  // switch/case and other nested blocks
                if (entry.keyword == "Name")
                    opt.displayName = Utf8ToUtf16(Unquote(entry.value));
                else
                    opt.attributes.emplace_back(entry.keyword, entry.value);
            }
        } else if (child.block) {
            // Whole blocks such as switch/case are passed over, so options defined inside them do
            // not reach the model.
            continue;
        } else if (child.keyword == "Name") {
            f.displayName = Utf8ToUtf16(Unquote(child.value));
        } else if (child.keyword == "DefaultOption") {
            // A later DefaultOption replaces an earlier one, whereas attributes are appended,
            // repeated keywords included.
            f.defaultOption = child.value;
        } else {
            f.attributes.emplace_back(child.keyword, child.value);
        }
    }
    return true;
}

}  // namespace

bool ParseGpd(const std::string& text, const IncludeReader& include, Model* model,
              std::string* error) {
    std::vector<Node> nodes;
    GpdParser parser(include, error);
    if (!parser.ParseText(text, 0, &nodes)) return false;
    // The model is built in a local object and moved out at the end, so a failure leaves the
    // caller's model unchanged.
    Model m;
    m.kind = PfCoreDriverKind::Unidrv;
    for (const Node& node : nodes) {
        if (node.keyword == "Feature") {
            if (!BuildFeature(node, &m, error)) return false;
        } else if (!node.block && m.Global(node.keyword) == nullptr) {
            // The first global of a keyword wins; later ones are ignored.
            m.globals.emplace_back(node.keyword, node.value);
        }
    }
    // This waits until all nodes are read, because a later block may still add options, a name or
    // a default to an earlier feature. Afterwards each feature's default names an existing option,
    // which MakeDefaultDevmode needs when it uses the index.
    for (ModelFeature& f : m.features) {
        // An empty feature is an error, since there would be no first option to fall back to.
        if (f.options.empty()) {
            if (error != nullptr) *error = "the feature \"" + f.keyword + "\" has no options";
            return false;
        }
        if (f.displayName.empty()) f.displayName = Utf8ToUtf16(f.keyword);
        for (ModelOption& o : f.options)
            if (o.displayName.empty()) o.displayName = Utf8ToUtf16(o.keyword);
        // A default that names no option falls back to the first option.
        if (f.FindOption(f.defaultOption) < 0) f.defaultOption = f.options.front().keyword;
    }
    *model = std::move(m);
    return true;
}

}  // namespace pf_coredrv
