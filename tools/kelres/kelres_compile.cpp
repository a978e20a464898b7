#include "kelres_compile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <tuple>

namespace kelres {
namespace {

constexpr std::uint16_t kTypeBitmap = 2, kTypeIcon = 3, kTypeString = 6, kTypeRcdata = 10,
                        kTypeGroupIcon = 14;

struct Token {
    enum Kind { End, Word, Number, String, Open, Close } kind = End;
    int line = 0;
    std::string text;     // words; strings as UTF-8
    std::u16string wide;  // strings
    std::uint32_t number = 0;
};

struct CompileError {
    int line;
    std::string message;
};

// Appends one code point as UTF-16.
void AppendUtf16(std::u16string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Decodes UTF-8 strictly: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool DecodeUtf8(const std::string& in, std::u16string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        std::uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c, extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            return false;
        }
        if (i + extra >= in.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        AppendUtf16(out, cp);
        i += extra + 1;
    }
    return true;
}

class Lexer {
  public:
    explicit Lexer(const std::string& text) : text_(text) {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size()) return t;
        char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            t.kind = c == '{' ? Token::Open : Token::Close;
        } else if (c == '"') {
            ReadString(t);
        } else if (c >= '0' && c <= '9') {
            ReadNumber(t);
        } else if (IsWordStart(c)) {
            t.kind = Token::Word;
            while (pos_ < text_.size() && IsWordChar(text_[pos_])) t.text += text_[pos_++];
        } else {
            std::string shown = static_cast<unsigned char>(c) < 0x20 || c & 0x80
                                    ? "byte " + std::to_string(static_cast<unsigned char>(c))
                                    : std::string("'") + c + "'";
            throw CompileError{line_, "unexpected " + shown};
        }
        return t;
    }

  private:
    static bool IsWordStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    void ReadNumber(Token& t) {
        t.kind = Token::Number;
        std::size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
        std::string digits = text_.substr(start, pos_ - start);
        int base = 10;
        std::size_t from = 0;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            base = 16, from = 2;
        std::uint64_t value = 0;
        for (std::size_t i = from; i < digits.size(); ++i) {
            char c = digits[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
            if (d >= base) throw CompileError{line_, "bad number '" + digits + "'"};
            value = value * base + d;
            if (value > 0xFFFFFFFFu) throw CompileError{line_, "number too large: " + digits};
        }
        t.number = static_cast<std::uint32_t>(value);
        t.text = digits;
    }

    void ReadString(Token& t) {
        t.kind = Token::String;
        ++pos_;
        std::string bytes;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                throw CompileError{line_, "unterminated string"};
            char c = text_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (pos_ >= text_.size()) throw CompileError{line_, "unterminated string"};
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    bytes += '\n';
                    break;
                case 't':
                    bytes += '\t';
                    break;
                case 'r':
                    bytes += '\r';
                    break;
                case '"':
                    bytes += '"';
                    break;
                case '\\':
                    bytes += '\\';
                    break;
                default:
                    throw CompileError{line_, std::string("unknown escape '\\") + e + "'"};
            }
        }
        if (!DecodeUtf8(bytes, t.wide)) throw CompileError{line_, "string is not valid UTF-8"};
        t.text = bytes;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

std::string Describe(const pfres::ResourceId& id) {
    if (!id.IsName()) return std::to_string(id.number);
    std::string s;
    for (char16_t c : id.name) s += static_cast<char>(c);
    return s;
}

class Compiler {
  public:
    Compiler(const std::string& text, const std::string& folder,
             std::vector<std::string>* filesRead)
        : lexer_(text), folder_(folder), filesRead_(filesRead) {}

    void Run(pfres::ResourceContent& content) {
        for (Advance(); token_.kind != Token::End;) {
            if (token_.kind != Token::Word)
                throw CompileError{token_.line, "expected a statement, found " + Shown(token_)};
            std::string word = token_.text;
            int line = token_.line;
            Advance();
            if (word == "LANGUAGE") {
                language_ = static_cast<std::uint16_t>(ExpectNumber("a language", 0, 0xFFFF));
            } else if (word == "STRINGTABLE") {
                StringTable(line);
            } else if (word == "BITMAP") {
                pfres::ResourceId name = ExpectId("a bitmap number or name");
                Bitmap(name, line);
            } else if (word == "ICON") {
                pfres::ResourceId name = ExpectId("an icon number or name");
                Icon(name, line);
            } else if (word == "RCDATA") {
                pfres::ResourceId name = ExpectId("a resource number or name");
                Add({kTypeRcdata, {}}, name, ReadNamedFile(line), line);
            } else if (word == "RESOURCE") {
                pfres::ResourceId type = ExpectId("a resource type");
                if (!type.IsName() && (type.number == kTypeString || type.number == kTypeIcon ||
                                       type.number == kTypeGroupIcon))
                    throw CompileError{line, "type " + std::to_string(type.number) +
                                                 " is made by STRINGTABLE or ICON"};
                pfres::ResourceId name = ExpectId("a resource number or name");
                Add(type, name, ReadNamedFile(line), line);
            } else {
                throw CompileError{line, "unknown statement '" + word + "'"};
            }
        }
        std::sort(strings_.begin(), strings_.end(), [](const auto& a, const auto& b) {
            return std::tie(a.id, a.language) < std::tie(b.id, b.language);
        });
        content.strings = std::move(strings_);
        content.resources = std::move(resources_);
    }

  private:
    void Advance() { token_ = lexer_.Next(); }

    static std::string Shown(const Token& t) {
        switch (t.kind) {
            case Token::End:
                return "the end of the file";
            case Token::Word:
                return "'" + t.text + "'";
            case Token::Number:
                return "number " + t.text;
            case Token::String:
                return "a string";
            case Token::Open:
                return "'{'";
            case Token::Close:
                return "'}'";
        }
        return "?";
    }

    std::uint32_t ExpectNumber(const std::string& what, std::uint32_t low, std::uint32_t high) {
        if (token_.kind != Token::Number)
            throw CompileError{token_.line, "expected " + what + ", found " + Shown(token_)};
        if (token_.number < low || token_.number > high)
            throw CompileError{token_.line, what + " out of range (" + std::to_string(low) +
                                                " to " + std::to_string(high) +
                                                "): " + token_.text};
        std::uint32_t n = token_.number;
        Advance();
        return n;
    }

    pfres::ResourceId ExpectId(const std::string& what) {
        pfres::ResourceId id;
        if (token_.kind == Token::Word) {
            for (char c : token_.text) id.name += static_cast<char16_t>(c);
            Advance();
            return id;
        }
        id.number = static_cast<std::uint16_t>(ExpectNumber(what, 1, 0xFFFF));
        return id;
    }

    void StringTable(int line) {
        if (token_.kind != Token::Open)
            throw CompileError{token_.line, "expected '{' after STRINGTABLE"};
        Advance();
        for (;;) {
            if (token_.kind == Token::Close) {
                Advance();
                return;
            }
            if (token_.kind == Token::End)
                throw CompileError{
                    token_.line, "missing '}' of the STRINGTABLE of line " + std::to_string(line)};
            int idLine = token_.line;
            std::uint32_t id = ExpectNumber("a string number", 0, 0xFFFF);
            if (token_.kind != Token::String)
                throw CompileError{token_.line, "expected a string after string number " +
                                                    std::to_string(id) + ", found " +
                                                    Shown(token_)};
            pfres::StringItem item;
            item.id = static_cast<std::uint16_t>(id);
            item.language = language_;
            while (token_.kind == Token::String) {
                item.text += token_.wide;
                Advance();
            }
            auto [it, fresh] = stringLines_.try_emplace({item.id, item.language}, idLine);
            if (!fresh)
                throw CompileError{idLine, "string " + std::to_string(id) +
                                               " defined twice (first on line " +
                                               std::to_string(it->second) + ")"};
            strings_.push_back(std::move(item));
        }
    }

    std::vector<std::uint8_t> ReadNamedFile(int line) {
        if (token_.kind != Token::String)
            throw CompileError{token_.line, "expected a file name, found " + Shown(token_)};
        std::filesystem::path path(token_.text);
        if (path.is_relative()) path = std::filesystem::path(folder_) / path;
        std::string name = token_.text;
        Advance();
        std::ifstream in(path, std::ios::binary);
        if (!in) throw CompileError{line, "cannot read \"" + name + "\""};
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (in.bad()) throw CompileError{line, "cannot read \"" + name + "\""};
        if (filesRead_) filesRead_->push_back(path.string());
        lastFile_ = name;
        return bytes;
    }

    void Add(const pfres::ResourceId& type, const pfres::ResourceId& name,
             std::vector<std::uint8_t> data, int line) {
        for (std::size_t i = 0; i < resources_.size(); ++i) {
            const pfres::ResourceItem& r = resources_[i];
            if (pfres::SameId(r.type, type) && pfres::SameId(r.name, name) &&
                r.language == language_)
                throw CompileError{line, "resource " + Describe(name) + " of type " +
                                             Describe(type) + " defined twice (first on line " +
                                             std::to_string(resourceLines_[i]) + ")"};
        }
        pfres::ResourceItem item;
        item.type = type;
        item.name = name;
        item.language = language_;
        item.data = std::move(data);
        resources_.push_back(std::move(item));
        resourceLines_.push_back(line);
    }

    void Bitmap(const pfres::ResourceId& name, int line) {
        std::vector<std::uint8_t> bytes = ReadNamedFile(line);
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M')
            throw CompileError{line, "\"" + lastFile_ + "\" is not a BMP file"};
        bytes.erase(bytes.begin(), bytes.begin() + 14);
        Add({kTypeBitmap, {}}, name, std::move(bytes), line);
    }

    static std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
        return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
    }
    static std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
    }

    // An icon file holds a directory of images; the platform keeps each image
    // as an icon resource and the directory, with resource numbers in place
    // of file offsets, as the icon group.
    void Icon(const pfres::ResourceId& name, int line) {
        std::vector<std::uint8_t> bytes = ReadNamedFile(line);
        const std::string bad = "\"" + lastFile_ + "\" is not an icon file";
        if (bytes.size() < 6 || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1)
            throw CompileError{line, bad};
        std::uint16_t count = Get16(bytes, 4);
        if (count == 0 || bytes.size() < 6 + std::size_t(count) * 16) throw CompileError{line, bad};
        std::vector<std::uint8_t> group(bytes.begin(), bytes.begin() + 6);
        for (std::uint16_t i = 0; i < count; ++i) {
            std::size_t e = 6 + std::size_t(i) * 16;
            std::uint32_t size = Get32(bytes, e + 8), offset = Get32(bytes, e + 12);
            if (size == 0 || offset > bytes.size() || size > bytes.size() - offset)
                throw CompileError{line, "image " + std::to_string(i + 1) + " of \"" + lastFile_ +
                                             "\" lies beyond the end of the file"};
            if (nextIconImage_ == 0) throw CompileError{line, "too many icon images"};
            std::uint16_t imageId = nextIconImage_++;
            Add({kTypeIcon, {}}, {imageId, {}},
                std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size),
                line);
            group.insert(group.end(), bytes.begin() + e, bytes.begin() + e + 12);
            group.push_back(static_cast<std::uint8_t>(imageId));
            group.push_back(static_cast<std::uint8_t>(imageId >> 8));
        }
        Add({kTypeGroupIcon, {}}, name, std::move(group), line);
    }

    Lexer lexer_;
    Token token_;
    std::string folder_;
    std::vector<std::string>* filesRead_;
    std::uint16_t language_ = 0;
    std::uint16_t nextIconImage_ = 1;
    std::string lastFile_;
    std::vector<pfres::StringItem> strings_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, int> stringLines_;
    std::vector<pfres::ResourceItem> resources_;
    std::vector<int> resourceLines_;
};

std::string DepfileEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

}  // namespace

bool CompileSource(const std::string& text, const std::string& sourceName,
                   const std::string& folder, pfres::ResourceContent& content, std::string& error,
                   std::vector<std::string>* filesRead) {
    try {
        pfres::ResourceContent result;
        Compiler(text, folder, filesRead).Run(result);
        content = std::move(result);
        return true;
    } catch (const CompileError& e) {
        error = sourceName + ":" + std::to_string(e.line) + ": " + e.message;
        return false;
    }
}

bool CompileFile(const std::string& sourcePath, const std::string& outputPath, std::string& error,
                 std::vector<std::string>* filesRead) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        error = sourcePath + ": cannot read the source";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string folder = std::filesystem::path(sourcePath).parent_path().string();
    pfres::ResourceContent content;
    if (!CompileSource(text.str(), sourcePath, folder.empty() ? "." : folder, content, error,
                       filesRead))
        return false;
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!pfres::WriteResourceFile(content, bytes, &reason)) {
        error = sourcePath + ": " + reason;
        return false;
    }
    // Written beside the output and moved into place, so that a build that
    // stops half way never leaves a cut library behind.
    std::string temporary = outputPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = outputPath + ": cannot write the output";
            std::filesystem::remove(temporary);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, outputPath, ec);
    if (ec) {
        error = outputPath + ": cannot write the output (" + ec.message() + ")";
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

int RunKelres(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: kelres SOURCE -o OUTPUT [--depfile FILE]\n"
        "Compiles a resource source (string tables, bitmaps, icons, binary\n"
        "resources) into a resource library.\n";
    std::string source, output, depfile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        }
        if (a == "-o" || a == "--depfile") {
            if (i + 1 >= args.size()) {
                err << "kelres: " << a << " needs a file name\n" << usage;
                return 2;
            }
            (a == "-o" ? output : depfile) = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            err << "kelres: unknown option " << a << "\n" << usage;
            return 2;
        } else if (source.empty()) {
            source = a;
        } else {
            err << "kelres: unexpected argument " << a << "\n" << usage;
            return 2;
        }
    }
    if (source.empty() || output.empty()) {
        err << "kelres: " << (source.empty() ? "no SOURCE given" : "no -o OUTPUT given") << "\n"
            << usage;
        return 2;
    }
    std::string error;
    std::vector<std::string> files;
    if (!CompileFile(source, output, error, &files)) {
        err << error << "\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::ofstream dep(depfile, std::ios::trunc);
        dep << DepfileEscape(output) << ":";
        for (const std::string& f : files) dep << " " << DepfileEscape(f);
        dep << "\n";
        if (!dep.flush()) {
            err << depfile << ": cannot write the dependency file\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace kelres
