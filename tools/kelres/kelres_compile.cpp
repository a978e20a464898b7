/*
 * Compiles a resource source into a binary resource library. RunKelres reads the arguments and
 * calls CompileFile, which loads the source, has CompileSource turn it into a ResourceContent, and
 * writes the encoded bytes through a temporary file. CompileSource runs one Compiler, which pulls
 * tokens from a Lexer one ahead and gathers strings and resources, each under the language in
 * force when its statement is read. A syntax or content error is thrown as a CompileError with a
 * line and becomes a "source:line: message" text in CompileSource. Strings are sorted at the end,
 * while resources keep the order of their statements.
 */
#include "kelres_compile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <tuple>

#include "dlgtemplate.h"

namespace kelres {
namespace {

// Predefined resource type numbers of the platform. RESOURCE refuses those whose data a statement
// of their own has to build; the bitmap and RCDATA numbers stay open to it, and a bitmap given
// that way is stored byte for byte, with no file header taken off.
constexpr std::uint16_t kTypeBitmap = 2, kTypeIcon = 3, kTypeDialog = 5, kTypeString = 6,
                        kTypeRcdata = 10, kTypeGroupIcon = 14, kTypeVersion = 16;

// One style word of the source and the bits it adds. The bits can be 0: such a word names a
// default and changes nothing in the result, but is still a known word, which is why Lookup
// reports success apart from the bits.
struct StyleWord {
    const char* word;
    std::uint32_t bits;
};

// The words of STYLE, by class (compared without case), then the window and
// dialog words every class takes.
const StyleWord kWindowWords[] = {
    {"POPUP", 0x80000000},      {"CHILD", 0x40000000},        {"VISIBLE", 0x10000000},
    {"DISABLED", 0x08000000},   {"CLIPSIBLINGS", 0x04000000}, {"CLIPCHILDREN", 0x02000000},
    {"CAPTION", 0x00C00000},    {"BORDER", 0x00800000},       {"DLGFRAME", 0x00400000},
    {"VSCROLL", 0x00200000},    {"HSCROLL", 0x00100000},      {"SYSMENU", 0x00080000},
    {"THICKFRAME", 0x00040000}, {"GROUP", 0x00020000},        {"TABSTOP", 0x00010000},
};
// Words for the dialog itself, looked up under the class name "#32770". SHELLFONT is SETFONT and
// FIXEDSYS together (0x40 | 0x8 = 0x48). MINIMIZEBOX and MAXIMIZEBOX share their bits with GROUP
// and TABSTOP of the window words; the platform reads them by the kind of window.
const StyleWord kDialogWords[] = {
    {"ABSALIGN", 0x1},           {"SYSMODAL", 0x2},           {"LOOK3D", 0x4},
    {"FIXEDSYS", 0x8},           {"NOFAILCREATE", 0x10},      {"LOCALEDIT", 0x20},
    {"SETFONT", 0x40},           {"MODALFRAME", 0x80},        {"NOIDLEMSG", 0x100},
    {"SETFOREGROUND", 0x200},    {"CONTROL", 0x400},          {"CENTER", 0x800},
    {"CENTERMOUSE", 0x1000},     {"CONTEXTHELP", 0x2000},     {"SHELLFONT", 0x48},
    {"MINIMIZEBOX", 0x00020000}, {"MAXIMIZEBOX", 0x00010000},
};
// Extended style words, one table for dialogs and controls alike. After EXSTYLE this table alone
// is searched, so class and window words are unknown there. CONTEXTHELP has another value here
// (0x400) than among the dialog words (0x2000).
const StyleWord kExWords[] = {
    {"DLGMODALFRAME", 0x1},  {"NOPARENTNOTIFY", 0x4}, {"TOPMOST", 0x8},
    {"TRANSPARENT", 0x20},   {"TOOLWINDOW", 0x80},    {"WINDOWEDGE", 0x100},
    {"CLIENTEDGE", 0x200},   {"CONTEXTHELP", 0x400},  {"CONTROLPARENT", 0x10000},
    {"STATICEDGE", 0x20000},
};
// The kinds from PUSHBUTTON to OWNERDRAW are numbers in the low four bits, not separate flags.
// Words are joined with OR, so two kinds in one list give a third: DEFPUSHBUTTON | CHECKBOX is 0x1
// | 0x2 = 0x3, which is AUTOCHECKBOX. The words from LEFTTEXT on are bits beside the kind, with
// CENTER being LEFT and RIGHT together.
const StyleWord kButtonWords[] = {
    {"PUSHBUTTON", 0x0},     {"DEFPUSHBUTTON", 0x1}, {"CHECKBOX", 0x2},
    {"AUTOCHECKBOX", 0x3},   {"RADIOBUTTON", 0x4},   {"THREESTATE", 0x5},
    {"AUTOTHREESTATE", 0x6}, {"GROUPBOX", 0x7},      {"AUTORADIOBUTTON", 0x9},
    {"OWNERDRAW", 0xB},      {"LEFTTEXT", 0x20},     {"ICON", 0x40},
    {"BITMAP", 0x80},        {"LEFT", 0x100},        {"RIGHT", 0x200},
    {"CENTER", 0x300},       {"MULTILINE", 0x2000},  {"NOTIFY", 0x4000},
    {"FLAT", 0x8000},
};
// From LEFT to ETCHEDFRAME the values are one number, of which a control takes one: CENTER | RIGHT
// is 0x3, the value of ICON. NOPREFIX and the words after it are flags that can be added.
const StyleWord kStaticWords[] = {
    {"LEFT", 0x0},         {"CENTER", 0x1},     {"RIGHT", 0x2},          {"ICON", 0x3},
    {"BLACKRECT", 0x4},    {"GRAYRECT", 0x5},   {"WHITERECT", 0x6},      {"BLACKFRAME", 0x7},
    {"GRAYFRAME", 0x8},    {"WHITEFRAME", 0x9}, {"SIMPLE", 0xB},         {"LEFTNOWORDWRAP", 0xC},
    {"OWNERDRAW", 0xD},    {"BITMAP", 0xE},     {"ETCHEDHORZ", 0x10},    {"ETCHEDVERT", 0x11},
    {"ETCHEDFRAME", 0x12}, {"NOPREFIX", 0x80},  {"NOTIFY", 0x100},       {"CENTERIMAGE", 0x200},
    {"RIGHTJUST", 0x400},  {"SUNKEN", 0x1000},  {"ENDELLIPSIS", 0x4000},
};
const StyleWord kEditWords[] = {
    {"LEFT", 0x0},         {"CENTER", 0x1},      {"RIGHT", 0x2},      {"MULTILINE", 0x4},
    {"UPPERCASE", 0x8},    {"LOWERCASE", 0x10},  {"PASSWORD", 0x20},  {"AUTOVSCROLL", 0x40},
    {"AUTOHSCROLL", 0x80}, {"NOHIDESEL", 0x100}, {"READONLY", 0x800}, {"WANTRETURN", 0x1000},
    {"NUMBER", 0x2000},
};
// SIMPLE, DROPDOWN and DROPDOWNLIST are the values 1 to 3 of one field, so SIMPLE | DROPDOWN reads
// as DROPDOWNLIST.
const StyleWord kComboWords[] = {
    {"SIMPLE", 0x1},
    {"DROPDOWN", 0x2},
    {"DROPDOWNLIST", 0x3},
    {"OWNERDRAWFIXED", 0x10},
    {"OWNERDRAWVARIABLE", 0x20},
    {"AUTOHSCROLL", 0x40},
    {"OEMCONVERT", 0x80},
    {"SORT", 0x100},
    {"HASSTRINGS", 0x200},
    {"NOINTEGRALHEIGHT", 0x400},
    {"DISABLENOSCROLL", 0x800},
    {"UPPERCASE", 0x2000},
    {"LOWERCASE", 0x4000},
};
const StyleWord kListWords[] = {
    {"NOTIFY", 0x1},
    {"SORT", 0x2},
    {"NOREDRAW", 0x4},
    {"MULTIPLESEL", 0x8},
    {"OWNERDRAWFIXED", 0x10},
    {"OWNERDRAWVARIABLE", 0x20},
    {"HASSTRINGS", 0x40},
    {"USETABSTOPS", 0x80},
    {"NOINTEGRALHEIGHT", 0x100},
    {"MULTICOLUMN", 0x200},
    {"WANTKEYBOARDINPUT", 0x400},
    {"EXTENDEDSEL", 0x800},
    {"DISABLENOSCROLL", 0x1000},
    {"NODATA", 0x2000},
    {"NOSEL", 0x4000},
};
const StyleWord kUpDownWords[] = {
    {"WRAP", 0x1},      {"SETBUDDYINT", 0x2},  {"ALIGNRIGHT", 0x4},
    {"ALIGNLEFT", 0x8}, {"AUTOBUDDY", 0x10},   {"ARROWKEYS", 0x20},
    {"HORZ", 0x40},     {"NOTHOUSANDS", 0x80}, {"HOTTRACK", 0x100},
};
// HORZ, BOTTOM and RIGHT are defaults with the value 0. TOP and LEFT are the same bit, which the
// control reads by whether VERT is set.
const StyleWord kTrackWords[] = {
    {"AUTOTICKS", 0x1},    {"VERT", 0x2},
    {"HORZ", 0x0},         {"TOP", 0x4},
    {"BOTTOM", 0x0},       {"LEFT", 0x4},
    {"RIGHT", 0x0},        {"BOTH", 0x8},
    {"NOTICKS", 0x10},     {"ENABLESELRANGE", 0x20},
    {"FIXEDLENGTH", 0x40}, {"NOTHUMB", 0x80},
    {"TOOLTIPS", 0x100},
};
// ICON to LIST are a two-bit view number, so REPORT | SMALLICON reads as LIST. The words from
// SINGLESEL on are flags.
const StyleWord kListViewWords[] = {
    {"ICON", 0x0},
    {"REPORT", 0x1},
    {"SMALLICON", 0x2},
    {"LIST", 0x3},
    {"SINGLESEL", 0x4},
    {"SHOWSELALWAYS", 0x8},
    {"SORTASCENDING", 0x10},
    {"SORTDESCENDING", 0x20},
    {"SHAREIMAGELISTS", 0x40},
    {"NOLABELWRAP", 0x80},
    {"AUTOARRANGE", 0x100},
    {"EDITLABELS", 0x200},
    {"NOSCROLL", 0x2000},
    {"NOCOLUMNHEADER", 0x4000},
    {"NOSORTHEADER", 0x8000},
};
const StyleWord kTreeWords[] = {
    {"HASBUTTONS", 0x1},     {"HASLINES", 0x2},         {"LINESATROOT", 0x4},
    {"EDITLABELS", 0x8},     {"DISABLEDRAGDROP", 0x10}, {"SHOWSELALWAYS", 0x20},
    {"NOTOOLTIPS", 0x80},    {"CHECKBOXES", 0x100},     {"TRACKSELECT", 0x200},
    {"SINGLEEXPAND", 0x400}, {"INFOTIP", 0x800},        {"FULLROWSELECT", 0x1000},
    {"NOSCROLL", 0x2000},    {"NOHSCROLL", 0x8000},
};
// TIMEFORMAT (0x9) contains the bit of UPDOWN (0x1), so a time field has the up-down arrows
// without naming them.
const StyleWord kDateWords[] = {
    {"UPDOWN", 0x1},     {"SHOWNONE", 0x2},     {"SHORTDATEFORMAT", 0x0}, {"LONGDATEFORMAT", 0x4},
    {"TIMEFORMAT", 0x9}, {"APPCANPARSE", 0x10}, {"RIGHTALIGN", 0x20},
};

// Raises a to z and nothing else, whatever the locale, so that class names and style words compare
// alike on each machine. Other bytes pass through unchanged.
std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

template <std::size_t N>
bool Lookup(const StyleWord (&table)[N], const std::string& word, std::uint32_t& bits) {
    // The comparison is exact, so the caller raises the word to capitals first. `bits` is left as
    // it was when the word is not found.
    for (const StyleWord& w : table)
        if (word == w.word) {
            bits = w.bits;
            return true;
        }
    return false;
}

// The class's own words; false for a word the class does not know.
bool ClassWord(const std::string& className, const std::string& word, std::uint32_t& bits) {
    // The table depends on the class because one word can mean different bits: LEFT is 0x100 for a
    // button, 0x0 for a static text and 0x4 for a trackbar. A class without a table knows no words
    // of its own, so its controls are left with window words and plain numbers.
    const std::string c = Upper(className);
    if (c == "BUTTON") return Lookup(kButtonWords, word, bits);
    if (c == "STATIC") return Lookup(kStaticWords, word, bits);
    if (c == "EDIT") return Lookup(kEditWords, word, bits);
    if (c == "COMBOBOX") return Lookup(kComboWords, word, bits);
    if (c == "LISTBOX") return Lookup(kListWords, word, bits);
    if (c == "MSCTLS_UPDOWN32") return Lookup(kUpDownWords, word, bits);
    if (c == "MSCTLS_TRACKBAR32") return Lookup(kTrackWords, word, bits);
    if (c == "SYSLISTVIEW32") return Lookup(kListViewWords, word, bits);
    if (c == "SYSTREEVIEW32") return Lookup(kTreeWords, word, bits);
    if (c == "SYSDATETIMEPICK32") return Lookup(kDateWords, word, bits);
    if (c == "#32770") return Lookup(kDialogWords, word, bits);
    return false;
}

// One token with the line it starts on. A string is kept twice: `text` in UTF-8 for file names,
// class names and messages, `wide` in UTF-16 for what goes into the library. A number's `text` is
// its spelling in the source, shown when it is out of range. The default kind, End, is what the
// lexer hands out when nothing is left.
struct Token {
    enum Kind { End, Word, Number, String, Open, Close } kind = End;
    int line = 0;
    std::string text;     // words; strings as UTF-8
    std::u16string wide;  // strings
    std::uint32_t number = 0;
};

// Thrown by the lexer and the compiler and caught in CompileSource, so the methods in between need
// no error results. What the run gathered until then goes away with its Compiler.
struct CompileError {
    int line;
    std::string message;
};

// Appends one code point as UTF-16.
void AppendUtf16(std::u16string& out, std::uint32_t cp) {
    // Code points from 0x10000 up need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
    // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. The caller has already
    // refused values above 0x10FFFF, for which the first unit would leave the range of high
    // surrogates.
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
    // Each round takes one lead byte, learns from its high bits how many bytes follow, and appends
    // one code point. On failure `out` keeps what was decoded before the bad sequence.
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
            // A continuation byte (0x80 to 0xBF) where a lead byte has to stand, or a byte from
            // 0xF8 up.
            return false;
        }
        // `i + extra` is the index of the sequence's last byte, so a sequence cut off by the end
        // of the text is refused before its missing bytes are read.
        if (i + extra >= in.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point allowed for each count of extra bytes. C0 80 decodes to 0 with
        // one extra byte, which is below 0x80, and so is refused as overlong. The upper test is
        // needed because four bytes can hold more than Unicode has: F4 90 80 80 would be 0x110000.
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        AppendUtf16(out, cp);
        i += extra + 1;
    }
    return true;
}

// Cuts the source text into tokens, skipping blanks and // comments and counting lines for the
// messages. It keeps a reference to the text and not a copy, so the text has to outlive it. Once
// the text is used up, Next goes on returning End tokens.
class Lexer {
  public:
    explicit Lexer(const std::string& text) : text_(text) {
        // Skips a UTF-8 byte order mark, whose bytes Next would otherwise refuse as unexpected.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }

    Token Next() {
        SkipBlanks();
        Token t;
        // Taken after the blanks are skipped, so that messages give the token's own line and not
        // that of the token before it.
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
            // Control characters and bytes above 0x7F are shown by number, as they would not print
            // by themselves. Outside strings and comments the source is plain ASCII.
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

    // The one place where lines are counted. That is enough because no token can contain a line
    // end: ReadString refuses one inside a string. A single '/' is left standing here and refused
    // by Next.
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
        // Letters are taken along with the digits, so that 12ab is refused as one bad number and
        // not read as 12 followed by a word. Numbers are decimal, leading zeros included (010 is
        // 10), unless 0x or 0X and at least one more character stand at the front. A bare 0x is
        // tried as decimal and fails at the x.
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
            // 99 marks a character that is a digit in neither base. The letters a to f count as 10
            // to 15, so this one test refuses them in a decimal number too.
            if (d >= base) throw CompileError{line_, "bad number '" + digits + "'"};
            value = value * base + d;
            // Tested after each digit: the value before a step fits in 32 bits, so the 64-bit
            // product cannot overflow however long the number is.
            if (value > 0xFFFFFFFFu) throw CompileError{line_, "number too large: " + digits};
        }
        t.number = static_cast<std::uint32_t>(value);
        t.text = digits;
    }

    void ReadString(Token& t) {
        t.kind = Token::String;
        // Steps over the opening quote; the loop leaves `pos_` after the closing one. A string has
        // to end on the line it began on. Longer texts in a string table or a VERSION value are
        // written as several strings in a row, which the compiler joins.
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
                    // An unknown escape is refused and not kept as it stands, so a backslash in a
                    // file name has to be doubled.
                    throw CompileError{line_, std::string("unknown escape '\\") + e + "'"};
            }
        }
        // Decoded once the escapes are resolved and the string is complete, so a bad sequence
        // stops the compilation and does not reach the library as damaged text.
        if (!DecodeUtf8(bytes, t.wide)) throw CompileError{line_, "string is not valid UTF-8"};
        t.text = bytes;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// An id as the messages show it. Narrowing the name to char loses nothing for the ids that
// ExpectId makes, whose names are built from ASCII words.
std::string Describe(const pfres::ResourceId& id) {
    if (!id.IsName()) return std::to_string(id.number);
    std::string s;
    for (char16_t c : id.name) s += static_cast<char>(c);
    return s;
}

// Reads the statements with one token of lookahead: `token_` is the next token not yet used. A
// method that reads a construct begins at `token_` and leaves it on the first token after the
// construct, which is what lets statements follow each other without a separator. A new statement
// method has to keep to this, or Run will take a leftover token for the next statement.
class Compiler {
  public:
    Compiler(const std::string& text, const std::string& folder,
             std::vector<std::string>* filesRead)
        : lexer_(text), folder_(folder), filesRead_(filesRead) {}

    void Run(pfres::ResourceContent& content) {
        for (Advance(); token_.kind != Token::End;) {
            if (token_.kind != Token::Word)
                throw CompileError{token_.line, "expected a statement, found " + Shown(token_)};
            // Word and line are copied because Advance replaces `token_`. The statement's line is
            // used later for errors found after its tokens are gone, and for naming the first of
            // two equal resources.
            std::string word = token_.text;
            int line = token_.line;
            Advance();
            if (word == "LANGUAGE") {
                // Holds for the statements that follow, until the next LANGUAGE. Before the first
                // one it is 0, the neutral language.
                language_ = static_cast<std::uint16_t>(ExpectNumber("a language", 0, 0xFFFF));
            } else if (word == "STRINGTABLE") {
                StringTable(line);
            } else if (word == "BITMAP") {
                pfres::ResourceId name = ExpectId("a bitmap number or name");
                // MADE is a word and a file name is a quoted string, so this one token tells the
                // two forms apart.
                if (token_.kind == Token::Word && token_.text == "MADE") {
                    Advance();
                    MadeBitmaps(name.number, name.number, line);
                } else {
                    Bitmap(name, line);
                }
            } else if (word == "BITMAPS") {
                // A run of pictures made here: BITMAPS FIRST LAST MADE W H.
                const auto first =
                    static_cast<std::uint16_t>(ExpectNumber("the first bitmap number", 1, 0xFFFF));
                // With `first` as the lower bound the run cannot be backwards and has at least one
                // number.
                const auto last = static_cast<std::uint16_t>(
                    ExpectNumber("the last bitmap number", first, 0xFFFF));
                if (token_.kind != Token::Word || token_.text != "MADE")
                    throw CompileError{token_.line, "expected MADE after the bitmap numbers"};
                Advance();
                MadeBitmaps(first, last, line);
            } else if (word == "ICON") {
                pfres::ResourceId name = ExpectId("an icon number or name");
                Icon(name, line);
            } else if (word == "RCDATA") {
                pfres::ResourceId name = ExpectId("a resource number or name");
                Add({kTypeRcdata, {}}, name, ReadNamedFile(line), line);
            } else if (word == "DIALOG") {
                pfres::ResourceId name = ExpectId("a dialog number or name");
                Dialog(name, line);
            } else if (word == "VERSION") {
                pfres::ResourceId name = ExpectId("a version resource number");
                Version(name, line);
            } else if (word == "RESOURCE") {
                pfres::ResourceId type = ExpectId("a resource type");
                // A plain file cannot stand for these types: strings are gathered apart in
                // `strings_`, and an icon group refers to image numbers that Icon hands out. Names
                // are let through, as the predefined types go by number.
                if (!type.IsName() && (type.number == kTypeString || type.number == kTypeIcon ||
                                       type.number == kTypeGroupIcon))
                    throw CompileError{line, "type " + std::to_string(type.number) +
                                                 " is made by STRINGTABLE or ICON"};
                if (!type.IsName() && type.number == kTypeDialog)
                    throw CompileError{line, "type 5 is made by DIALOG"};
                if (!type.IsName() && type.number == kTypeVersion)
                    throw CompileError{line, "type 16 is made by VERSION"};
                pfres::ResourceId name = ExpectId("a resource number or name");
                Add(type, name, ReadNamedFile(line), line);
            } else {
                throw CompileError{line, "unknown statement '" + word + "'"};
            }
        }
        // Ordered by number, then by language, so the result does not depend on how the source
        // divides its tables. No two entries compare equal, since StringTable refuses a second
        // string with the same pair.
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

    // `what` names the expected thing in both messages. The bounds also protect the callers'
    // casts: where a result is narrowed to 16 bits, the caller passes a `high` that fits the
    // narrower type, and a new call has to do the same.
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
        // A word is a name, kept in the case it is written in; anything else has to be a number
        // from 1 up. 0 is therefore no valid number, which MadeBitmaps relies on.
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
            // Strings in a row make one text: 5 "ab" "cd" gives string 5 the text abcd. The next
            // number or the '}' ends it.
            while (token_.kind == Token::String) {
                item.text += token_.wide;
                Advance();
            }
            // try_emplace leaves an existing entry as it is, so `it` gives the line of the first
            // definition. The key is number and language together: the same number under another
            // LANGUAGE is a translation and no duplicate.
            auto [it, fresh] = stringLines_.try_emplace({item.id, item.language}, idLine);
            if (!fresh)
                throw CompileError{idLine, "string " + std::to_string(id) +
                                               " defined twice (first on line " +
                                               std::to_string(it->second) + ")"};
            strings_.push_back(std::move(item));
        }
    }

    // VERSION id FILEVERSION a b c d PRODUCTVERSION a b c d { VALUE "Name" "Value" ... }
    // The version record of the platform: the fixed file information, one
    // string table for the current language (U.S. English when neutral)
    // and code page 1200, and its translation entry.
    void Version(const pfres::ResourceId& name, int line) {
        std::uint32_t file[4] = {};
        std::uint32_t product[4] = {};
        bool haveFile = false;
        bool haveProduct = false;
        while (token_.kind == Token::Word) {
            const std::string word = token_.text;
            Advance();
            std::uint32_t* into = nullptr;
            if (word == "FILEVERSION") {
                into = file;
                haveFile = true;
            } else if (word == "PRODUCTVERSION") {
                into = product;
                haveProduct = true;
            } else {
                throw CompileError{line, "unknown VERSION word '" + word + "'"};
            }
            // All four parts have to be given, with 0 where there is nothing to say. Each is held
            // to 16 bits because two of them share one 32-bit field in the record.
            for (int i = 0; i < 4; ++i) into[i] = ExpectNumber("a version number", 0, 0xFFFF);
        }
        if (!haveFile) throw CompileError{line, "VERSION needs FILEVERSION"};
        // Without a PRODUCTVERSION of its own the product takes the file's version.
        if (!haveProduct) std::copy(file, file + 4, product);
        if (token_.kind != Token::Open)
            throw CompileError{token_.line, "expected '{' after VERSION"};
        Advance();
        std::vector<std::pair<std::u16string, std::u16string>> values;
        for (;;) {
            if (token_.kind == Token::Close) {
                Advance();
                break;
            }
            if (token_.kind != Token::Word || token_.text != "VALUE")
                throw CompileError{token_.line, "expected VALUE or '}', found " + Shown(token_)};
            Advance();
            if (token_.kind != Token::String)
                throw CompileError{token_.line,
                                   "expected a quoted value name, found " + Shown(token_)};
            std::u16string key = token_.wide;
            Advance();
            if (token_.kind != Token::String)
                throw CompileError{token_.line,
                                   "expected the quoted value of \"" + token_.text + "\""};
            std::u16string value;
            while (token_.kind == Token::String) {
                value += token_.wide;
                Advance();
            }
            values.emplace_back(std::move(key), std::move(value));
        }
        // The neutral language is replaced inside the record alone, whose string table has to be
        // keyed by a language. The resource itself is still added under `language_`, so under 0 in
        // that case.
        const std::uint16_t lang = language_ != 0 ? language_ : 0x0409;
        Add({kTypeVersion, {}}, name, VersionRecord(file, product, lang, values), line);
    }

    // One block of the record: length, value length, type, key, value,
    // children, each part on a four-byte boundary.
    static std::vector<std::uint8_t> Block(const std::u16string& key, std::uint16_t type,
                                           const std::vector<std::uint8_t>& value,
                                           std::uint16_t valueLength,
                                           const std::vector<std::uint8_t>& children) {
        // The first six bytes are held for the two lengths and the type, and filled in at the end
        // when the size is known. For the key "Translation" the characters take 22 bytes and the
        // closing zero 2, so the header ends at 30 and is padded to 32; four bytes of value then
        // make a block of 36.
        std::vector<std::uint8_t> out(6, 0);
        auto put16 = [&](std::uint16_t v) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        for (char16_t c : key) put16(static_cast<std::uint16_t>(c));
        put16(0);
        while (out.size() % 4 != 0) out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
        while (out.size() % 4 != 0) out.push_back(0);
        out.insert(out.end(), children.begin(), children.end());
        // A block ends where its last part ends; the padding that brings a
        // following sibling to its four-byte boundary is not counted.
        if (out.size() > 0xFFFF) throw CompileError{0, "version record larger than 65535 bytes"};
        const auto length = static_cast<std::uint16_t>(out.size());
        out[0] = static_cast<std::uint8_t>(length);
        out[1] = static_cast<std::uint8_t>(length >> 8);
        // Passed in by the caller because its unit depends on the value: UTF-16 units, closing
        // zero included, for text, and bytes for binary data.
        out[2] = static_cast<std::uint8_t>(valueLength);
        out[3] = static_cast<std::uint8_t>(valueLength >> 8);
        out[4] = static_cast<std::uint8_t>(type);
        out[5] = static_cast<std::uint8_t>(type >> 8);
        return out;
    }

    // Siblings each start on a four-byte boundary.
    static void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& block) {
        while (to.size() % 4 != 0) to.push_back(0);
        to.insert(to.end(), block.begin(), block.end());
    }

    static std::vector<std::uint8_t> VersionRecord(
        const std::uint32_t* file, const std::uint32_t* product, std::uint16_t lang,
        const std::vector<std::pair<std::u16string, std::u16string>>& values) {
        std::vector<std::uint8_t> fixed;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put32(0xFEEF04BD);                 // signature
        put32(0x00010000);                 // structure version
        put32((file[0] << 16) | file[1]);  // file version
        put32((file[2] << 16) | file[3]);
        put32((product[0] << 16) | product[1]);  // product version
        put32((product[2] << 16) | product[3]);
        put32(0x3F);        // flags mask
        put32(0);           // flags
        put32(0x00040004);  // for 32-bit Windows NT
        put32(2);           // a library
        put32(0);
        put32(0);
        put32(0);
        std::vector<std::uint8_t> strings;
        for (const auto& [key, text] : values) {
            std::vector<std::uint8_t> value;
            for (char16_t c : text) {
                value.push_back(static_cast<std::uint8_t>(c));
                value.push_back(static_cast<std::uint8_t>(c >> 8));
            }
            value.push_back(0);
            value.push_back(0);
            // Type 1 marks text and 0 binary data. The value "1.0" has three characters and a
            // closing zero, so its length is given as 4 although it takes 8 bytes.
            Append(strings, Block(key, 1, value, static_cast<std::uint16_t>(text.size() + 1), {}));
        }
        // The table's key is the language and the code page in hexadecimal, eight digits and a
        // closing zero: 0x0409 gives "040904B0", where 04B0 is 1200. The translation entry below
        // holds the same pair as numbers, and programs build the key from it to find the strings,
        // so the two have to change together.
        char tableKey[9];
        std::snprintf(tableKey, sizeof tableKey, "%04X04B0", lang);
        std::u16string table(tableKey, tableKey + 8);
        std::vector<std::uint8_t> stringInfo =
            Block(u"StringFileInfo", 1, {}, 0, Block(table, 1, {}, 0, strings));
        const std::vector<std::uint8_t> translation = {
            static_cast<std::uint8_t>(lang), static_cast<std::uint8_t>(lang >> 8), 0xB0, 0x04};
        std::vector<std::uint8_t> varInfo =
            Block(u"VarFileInfo", 1, {}, 0, Block(u"Translation", 0, translation, 4, {}));
        std::vector<std::uint8_t> children;
        Append(children, stringInfo);
        Append(children, varInfo);
        return Block(u"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()),
                     children);
    }

    std::vector<std::uint8_t> ReadNamedFile(int line) {
        if (token_.kind != Token::String)
            throw CompileError{token_.line, "expected a file name, found " + Shown(token_)};
        std::filesystem::path path(token_.text);
        // A relative name is taken from the source's folder and not from the working directory, so
        // the result does not depend on where the tool is started.
        if (path.is_relative()) path = std::filesystem::path(folder_) / path;
        std::string name = token_.text;
        Advance();
        std::ifstream in(path, std::ios::binary);
        if (!in) throw CompileError{line, "cannot read \"" + name + "\""};
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // The file opened but reading it broke off; without this test a cut file would go into the
        // library unnoticed.
        if (in.bad()) throw CompileError{line, "cannot read \"" + name + "\""};
        if (filesRead_) filesRead_->push_back(path.string());
        // The name as the source writes it, for the messages of Bitmap and Icon, which check the
        // content when the name's token is already gone. `filesRead_` gets the resolved path
        // instead, and gets it only for a file that was read.
        lastFile_ = name;
        return bytes;
    }

    void Add(const pfres::ResourceId& type, const pfres::ResourceId& name,
             std::vector<std::uint8_t> data, int line) {
        // Type, name and language together identify a resource, so one name may appear once for
        // each language. `resourceLines_` runs parallel to `resources_`, with the statement's line
        // at the same index; both grow here and nowhere else.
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

    // DIALOG id ["name"] x y width height, then in any order STYLE words,
    // EXSTYLE words, CAPTION "text" or CAPTION STRING n, FONT "face" size;
    // then { CONTROL lines }.  A CONTROL line:
    //   CONTROL "class" id ["text" | STRING n | PICTURE n] x y width height
    //           [STYLE words] [EXSTYLE words] [NAME "layout name"]
    // Style words are the class's own (e.g. AUTOCHECKBOX for "Button") or a
    // window word (TABSTOP, GROUP ...) or a number; DS_CONTROL gives the
    // dialog WS_EX_CONTROLPARENT.
    void Dialog(const pfres::ResourceId& name, int line) {
        const std::string where = "DIALOG " + Describe(name);
        pfdlg::Template t;
        if (token_.kind == Token::String) {
            t.name = token_.wide;
            Advance();
        }
        Rectangle(where, t.x, t.y, t.cx, t.cy);
        for (;;) {
            if (token_.kind == Token::Open) break;
            if (token_.kind != Token::Word)
                throw CompileError{token_.line, where +
                                                    ": expected STYLE, EXSTYLE, CAPTION, FONT or "
                                                    "'{', found " +
                                                    Shown(token_)};
            const std::string word = token_.text;
            Advance();
            if (word == "STYLE") {
                // STYLE may be given more than once, and the bits add up. `t.caption` is handed
                // along because a CAPTION in the list may be a style word or the start of the
                // caption option, which Styles decides by the token after it.
                t.style |= Styles(where, "#32770", false, &t.caption);
            } else if (word == "EXSTYLE") {
                t.exStyle |= Styles(where, "#32770", true);
            } else if (word == "CAPTION") {
                t.caption = TextField(where, "a caption", false);
            } else if (word == "FONT") {
                if (token_.kind != Token::String)
                    throw CompileError{token_.line,
                                       where + ": expected a font face, found " + Shown(token_)};
                t.face = token_.wide;
                Advance();
                t.points =
                    static_cast<std::uint16_t>(ExpectNumber(where + ": a font size", 1, 144));
                t.style |= 0x40;  // DS_SETFONT
            } else {
                throw CompileError{line, where + ": unknown word '" + word + "'"};
            }
        }
        // Done after the loop, when each STYLE list has been read, so the order of the options
        // makes no difference.
        if ((t.style & 0x400) != 0) t.exStyle |= 0x10000;  // DS_CONTROL: WS_EX_CONTROLPARENT
        Advance();
        std::map<std::uint32_t, int> idLines;
        for (;;) {
            if (token_.kind == Token::Close) {
                Advance();
                break;
            }
            if (token_.kind == Token::End)
                throw CompileError{token_.line,
                                   "missing '}' of " + where + " of line " + std::to_string(line)};
            if (token_.kind != Token::Word || token_.text != "CONTROL")
                throw CompileError{token_.line,
                                   where + ": expected CONTROL or '}', found " + Shown(token_)};
            const int itemLine = token_.line;
            Advance();
            pfdlg::Item item;
            if (token_.kind != Token::String || token_.wide.empty())
                throw CompileError{token_.line,
                                   where + ": expected a class name, found " + Shown(token_)};
            item.className = token_.wide;
            const std::string className = token_.text;
            Advance();
            item.id = ExpectNumber(where + ": a control id", 0, 0xFFFF);
            const std::string at = where + " CONTROL " + std::to_string(item.id);
            // The text may be left out without a mark in its place: the rectangle that follows
            // begins with a number, so a string or one of these two words can be nothing but the
            // text.
            if (token_.kind == Token::String ||
                (token_.kind == Token::Word &&
                 (token_.text == "STRING" || token_.text == "PICTURE")))
                item.text = TextField(at, "a text", true);
            Rectangle(at, item.x, item.y, item.cx, item.cy);
            // The starting bits of each control. Style words and numbers are joined with OR and
            // cannot clear a bit, so the source has no way to take these two away.
            item.style = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
            while (token_.kind == Token::Word &&
                   (token_.text == "STYLE" || token_.text == "EXSTYLE" || token_.text == "NAME")) {
                const std::string word = token_.text;
                Advance();
                if (word == "STYLE") {
                    item.style |= Styles(at, className, false);
                } else if (word == "EXSTYLE") {
                    item.exStyle |= Styles(at, className, true);
                } else {
                    if (token_.kind != Token::String)
                        throw CompileError{token_.line,
                                           at + ": expected a name, found " + Shown(token_)};
                    item.name = token_.wide;
                    Advance();
                }
            }
            // 0 and 0xFFFF (-1 in 16 bits) are the usual ids of labels and frames that no code
            // looks up, so they may repeat. Any other id has to be unique in its dialog, because
            // the platform finds a control by id and would stop at the first of two.
            if (item.id != 0 && item.id != 0xFFFF) {
                auto [it, fresh] = idLines.try_emplace(item.id, itemLine);
                if (!fresh)
                    throw CompileError{itemLine, at + ": id used twice (first on line " +
                                                     std::to_string(it->second) + ")"};
            }
            t.items.push_back(std::move(item));
        }
        std::vector<std::uint8_t> bytes;
        std::string reason;
        // The template as a whole is refused here, and it carries no source lines for its
        // controls, so the message gives the line of the DIALOG statement.
        if (!pfdlg::WriteTemplate(t, bytes, &reason))
            throw CompileError{line, where + ": " + reason};
        Add({kTypeDialog, {}}, name, std::move(bytes), line);
    }

    void Rectangle(const std::string& where, std::int16_t& x, std::int16_t& y, std::int16_t& cx,
                   std::int16_t& cy) {
        // The order is left, top, width, height. The upper bound is the largest signed 16-bit
        // value, so the casts keep the number. A negative position cannot be written, as the lexer
        // has no minus sign.
        x = static_cast<std::int16_t>(ExpectNumber(where + ": a left edge", 0, 0x7FFF));
        y = static_cast<std::int16_t>(ExpectNumber(where + ": a top edge", 0, 0x7FFF));
        cx = static_cast<std::int16_t>(ExpectNumber(where + ": a width", 0, 0x7FFF));
        cy = static_cast<std::int16_t>(ExpectNumber(where + ": a height", 0, 0x7FFF));
    }

    pfdlg::TextField TextField(const std::string& where, const std::string& what, bool picture) {
        pfdlg::TextField field;
        if (token_.kind == Token::String) {
            field.text = token_.wide;
            Advance();
            return field;
        }
        // `picture` is false for a dialog's caption, where PICTURE falls through to the error
        // below. Numbers stop at 0xFFFE because 0xFFFF is the mark with which a dialog template
        // announces a number in place of a text.
        if (token_.kind == Token::Word &&
            (token_.text == "STRING" || (picture && token_.text == "PICTURE"))) {
            Advance();
            field.isNumber = true;
            field.number =
                static_cast<std::uint16_t>(ExpectNumber(where + ": a number", 0, 0xFFFE));
            return field;
        }
        throw CompileError{token_.line, where + ": expected " + what + ", found " + Shown(token_)};
    }

    // A dialog's STYLE list may be followed by its CAPTION option: CAPTION
    // with a text after it is the option (into `caption`), a bare CAPTION is
    // the window word.
    std::uint32_t Styles(const std::string& where, const std::string& className, bool extended,
                         pfdlg::TextField* caption = nullptr) {
        std::uint32_t bits = 0;
        // Kept apart from `bits`, because a list can be complete and still add up to 0: STYLE LEFT
        // on an edit field is such a list, while a STYLE with nothing after it is an error.
        bool any = false;
        for (;;) {
            // A number is taken as it stands, without a check against the class, for bits that
            // have no word in the tables.
            if (token_.kind == Token::Number) {
                bits |= token_.number;
                Advance();
                any = true;
                continue;
            }
            if (token_.kind == Token::Word && token_.text == "CAPTION" && caption != nullptr) {
                Advance();
                if (token_.kind == Token::String ||
                    (token_.kind == Token::Word && token_.text == "STRING")) {
                    *caption = TextField(where, "a caption", false);
                    break;
                }
                bits |= 0x00C00000;
                any = true;
                continue;
            }
            // A word that begins something else ends the list and is left for the caller to read.
            // CONTROL does so within a control, where it opens the next control; for the dialog's
            // own class, "#32770", it is a style word. These words are compared in capitals as
            // written, before Upper makes style words independent of case.
            if (token_.kind != Token::Word || token_.text == "STYLE" || token_.text == "EXSTYLE" ||
                token_.text == "NAME" || token_.text == "FONT" ||
                (token_.text == "CONTROL" && className != "#32770") ||
                (token_.text == "CAPTION" && caption != nullptr))
                break;
            const std::string word = Upper(token_.text);
            std::uint32_t value = 0;
            // The class's words are tried before the window words. For a "Button", AUTOCHECKBOX
            // comes from the class (0x3) and TABSTOP from the window words (0x10000); with the two
            // starting bits that Dialog sets, the control's style becomes 0x50010003.
            const bool known =
                extended ? Lookup(kExWords, word, value)
                         : (ClassWord(className, word, value) || Lookup(kWindowWords, word, value));
            if (!known)
                throw CompileError{
                    token_.line, where + ": unknown " +
                                     std::string(extended ? "extended style" : "style") +
                                     " word '" + token_.text + "' for class \"" + className + "\""};
            bits |= value;
            any = true;
            Advance();
        }
        if (!any) throw CompileError{token_.line, where + ": STYLE needs at least one word"};
        return bits;
    }

    void Bitmap(const pfres::ResourceId& name, int line) {
        std::vector<std::uint8_t> bytes = ReadNamedFile(line);
        // A BMP file begins with a 14-byte file header, which a bitmap resource does not have: its
        // data starts at the info header. The length is tested first, since the two letters are
        // read and 14 bytes erased on the strength of it.
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M')
            throw CompileError{line, "\"" + lastFile_ + "\" is not a BMP file"};
        bytes.erase(bytes.begin(), bytes.begin() + 14);
        Add({kTypeBitmap, {}}, name, std::move(bytes), line);
    }

    // Pictures made at build time (BITMAP N MADE W H, BITMAPS FIRST LAST MADE
    // W H, the numbers of the run that no earlier BITMAP drew): 16-colour pictures of W x H pixels,
    // a white page with a black frame and a mark of its own (a coloured band and a diagonal placed
    // by the number), so that two pictures of a run never look alike.  No colour of the palette is
    // the transparency magenta.
    void MadeBitmaps(std::uint16_t first, std::uint16_t last, int line) {
        // Numbers in the source start at 1, so 0 can only mean that BITMAP was given a name. The
        // picture is worked out from the number, and a name has none.
        if (first == 0) throw CompileError{line, "a made bitmap needs a number"};
        const auto width = static_cast<int>(ExpectNumber("a width", 2, 256));
        const auto height = static_cast<int>(ExpectNumber("a height", 2, 256));
        static constexpr std::uint32_t kPalette[16] = {
            0xFFFFFF, 0x000000, 0x1F4E9C, 0x2E8B57, 0xC0392B, 0xE67E22, 0x8E44AD, 0x16A085,
            0x7F8C8D, 0xD4AC0D, 0x2980B9, 0x27AE60, 0xA93226, 0x5D6D7E, 0x117864, 0x6C3483};
        // Bytes of one row: four bits a pixel, rounded up to whole 32-bit words as the format
        // demands. A width of 9 takes 36 bits, so two words, 8 bytes.
        const std::size_t stride = ((static_cast<std::size_t>(width) * 4 + 31) / 32) * 4;
        // The counter is wider than the 16-bit numbers so that a run up to 65535 ends; a 16-bit
        // counter would wrap to 0 and never pass `last`.
        for (std::uint32_t number = first; number <= last; ++number) {
            // A picture drawn by hand (an earlier BITMAP statement) stays.
            pfres::ResourceId name;
            name.number = static_cast<std::uint16_t>(number);
            const bool drawn =
                std::any_of(resources_.begin(), resources_.end(), [&](const auto& r) {
                    return pfres::SameId(r.type, {kTypeBitmap, {}}) &&
                           pfres::SameId(r.name, name) && r.language == language_;
                });
            // Statements before this one are all that is looked at. A BITMAP with a file that
            // comes after the run, for one of its numbers and in the same language, is refused by
            // Add as a duplicate, so pictures drawn by hand have to be placed first.
            if (drawn) continue;
            std::vector<std::uint8_t> bytes;
            auto put32 = [&](std::uint32_t v) {
                for (int i = 0; i < 4; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            };
            auto put16 = [&](std::uint16_t v) {
                bytes.push_back(static_cast<std::uint8_t>(v));
                bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            };
            // The 40-byte info header: its size, width, height, one plane, four bits a pixel, no
            // compression, the size of the pixels, no resolution, 16 palette entries. The positive
            // height means that rows are stored from the bottom up, so y = 0 below is the lowest
            // row.
            put32(40);
            put32(static_cast<std::uint32_t>(width));
            put32(static_cast<std::uint32_t>(height));
            put16(1);
            put16(4);
            put32(0);
            put32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
            put32(0);
            put32(0);
            put32(16);
            put32(0);
            // Palette entries are stored as blue, green, red and a zero byte: 0x1F4E9C becomes 9C
            // 4E 1F 00.
            for (std::uint32_t rgb : kPalette) {
                bytes.push_back(static_cast<std::uint8_t>(rgb));
                bytes.push_back(static_cast<std::uint8_t>(rgb >> 8));
                bytes.push_back(static_cast<std::uint8_t>(rgb >> 16));
                bytes.push_back(0);
            }
            // The mark depends on the number and the size alone, so a rebuild gives the same
            // bytes. Colours 0 and 1 are the page and the frame, which leaves 2 to 15. Number 100
            // at 32 x 32 gets colour 4 (100 % 14 = 2), its band in row 7 (100 / 14) and a shift of
            // 4 (100 % 32), which puts the diagonal at x = 6 in row 10.
            const int colour = 2 + static_cast<int>(number % 14);
            const int band = static_cast<int>(number / 14 % static_cast<std::uint32_t>(height));
            const int shift = static_cast<int>(number % static_cast<std::uint32_t>(width));
            const std::size_t start = bytes.size();
            // The pixels start at zero, row padding included, because the loop puts its values in
            // with OR.
            bytes.resize(start + stride * static_cast<std::size_t>(height), 0);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    int index = 0;
                    // The frame is tested first, so it stays whole where the band or the diagonal
                    // meets the edge.
                    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                        index = 1;
                    else if (y == band || (x + shift) % width == y % width)
                        index = colour;
                    // Two pixels share a byte, the left one in the high half: x = 5 goes into the
                    // low half of byte 2 of its row.
                    const std::size_t at = start + static_cast<std::size_t>(y) * stride +
                                           static_cast<std::size_t>(x) / 2;
                    bytes[at] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
                }
            }
            Add({kTypeBitmap, {}}, name, std::move(bytes), line);
        }
    }

    // Reads low byte first, whatever the order of the machine. There is no range test here or in
    // Get32, so the caller has to know that the bytes are there.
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
        // The whole directory has to be present before its entries are read: 6 bytes of header and
        // 16 for each image, so 54 bytes for three images.
        if (count == 0 || bytes.size() < 6 + std::size_t(count) * 16) throw CompileError{line, bad};
        // The group begins with the same six bytes as the file: a reserved zero, the type and the
        // count of images.
        std::vector<std::uint8_t> group(bytes.begin(), bytes.begin() + 6);
        for (std::uint16_t i = 0; i < count; ++i) {
            std::size_t e = 6 + std::size_t(i) * 16;
            std::uint32_t size = Get32(bytes, e + 8), offset = Get32(bytes, e + 12);
            // `offset` is compared first, so that the subtraction cannot fall below zero. Testing
            // offset + size in 32 bits instead could wrap around and let a bad entry pass.
            if (size == 0 || offset > bytes.size() || size > bytes.size() - offset)
                throw CompileError{line, "image " + std::to_string(i + 1) + " of \"" + lastFile_ +
                                             "\" lies beyond the end of the file"};
            // The counter runs on through all ICON statements and languages, so no two images
            // share a number. After 65535 it wraps to 0, which here means that no number is left.
            if (nextIconImage_ == 0) throw CompileError{line, "too many icon images"};
            std::uint16_t imageId = nextIconImage_++;
            Add({kTypeIcon, {}}, {imageId, {}},
                std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size),
                line);
            // A directory entry in the file is 16 bytes, the last four being the offset of the
            // image. The group keeps the first 12 and ends the entry with the 2-byte image number,
            // so 14 bytes each; a group of two images is 6 + 28 = 34 bytes.
            group.insert(group.end(), bytes.begin() + e, bytes.begin() + e + 12);
            group.push_back(static_cast<std::uint8_t>(imageId));
            group.push_back(static_cast<std::uint8_t>(imageId >> 8));
        }
        Add({kTypeGroupIcon, {}}, name, std::move(group), line);
    }

    Lexer lexer_;
    Token token_;
    std::string folder_;
    // Null when the caller does not want the list of files; the vector belongs to the caller.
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
        // Filled apart and moved over at the end, so `content` is untouched when the source has an
        // error. `filesRead` is different: files are added as they are read, so after a failure it
        // can hold those read before it.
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
    // A source given by its bare name has an empty folder, which is passed on as ".". The string
    // that text.str() returns lives until the call is over, which is as long as the lexer refers
    // to it.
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
        // One test covers opening, writing and flushing, because a stream that has failed stays
        // failed. The block around it closes the file before the rename below.
        if (!out.flush()) {
            error = outputPath + ": cannot write the output";
            std::filesystem::remove(temporary);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an output that is already there. With `ec` a failure comes back as a value and can
    // be put into `error`, where the other form would throw.
    std::filesystem::rename(temporary, outputPath, ec);
    if (ec) {
        error = outputPath + ": cannot write the output (" + ec.message() + ")";
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// `args` has to come without the program's name, since the first argument that is no option is
// taken as SOURCE. Returns 0 for success or help, 1 when compiling or writing fails, and 2 for
// wrong arguments, which also print the usage.
int RunKelres(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: kelres SOURCE -o OUTPUT [--depfile FILE]\n"
        "Compiles a resource source (string tables, bitmaps, icons, dialog\n"
        "templates, binary resources) into a resource library.\n";
    std::string source, output, depfile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        }
        if (a == "-o" || a == "--depfile") {
            // The next argument is taken as the file name whatever it looks like, so a name that
            // begins with '-' can be given here. When the option is repeated, the last name
            // counts.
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
        // Written after the library is in place, as "output: file file", so that a build knows
        // which files the library was made from. The list holds the files the source names, not
        // the source itself. If this fails, the exit code is 1 although the library was written.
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
