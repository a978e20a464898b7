#include "framework/base/dxd_tree.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/base/dxd_image.h"
#include "framework/base/text_helpers.h"

namespace Zqpf {

namespace {

// The parser reads one byte at a time; reading the file in blocks keeps that
// from costing a system call per byte.
class CBufferedReader final : public CZqFile {
  public:
    int ReadByte() override {
        if (m_pos == m_filled && !Fill()) return -1;
        return m_buffer[m_pos++];
    }
    // A file that cannot be read further counts as ended, so that a read
    // error cannot keep the statement loop going.
    bool IsAtEnd() override { return m_pos == m_filled && !Fill(); }
    // Appends to `out` the bytes from the read position up to the first one
    // that `stops` marks, or to the end of the bytes already buffered; they
    // count as read.  Never refills, so a stop byte or the end of the buffer
    // is left for ReadByte.
    void AppendRun(const bool (&stops)[256], std::string& out) {
        const DWORD from = m_pos;
        DWORD at = from;
        while (at < m_filled && !stops[m_buffer[at]]) ++at;
        if (at != from) out.append(reinterpret_cast<const char*>(m_buffer + from), at - from);
        m_pos = at;
    }

  private:
    bool Fill() {
        m_pos = 0;
        m_filled = CZqFile::Read(m_buffer, sizeof m_buffer);
        return m_filled > 0;
    }

    BYTE m_buffer[64 * 1024];
    DWORD m_pos = 0;
    DWORD m_filled = 0;
};

std::u16string UpperPath(const std::u16string& path) {
    std::u16string upper = path;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return upper;
}

[[noreturn]] void ThrowNotFound(const std::u16string& path) {
    throw std::invalid_argument(WideToUtf8(path) + " is not found");
}

// The size a file's directory entry gives, all 64 bits; false when there is
// no such entry.
bool FileSize(const std::u16string& path, ULONGLONG* size) {
    WIN32_FIND_DATAW data{};
    if (!FindFileData(path, data)) return false;
    *size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return true;
}

// Refuses a file too large to be a description before a byte of it is read.
void CheckFileSize(const std::u16string& path) {
    ULONGLONG size = 0;
    if (FileSize(path, &size) && size > CDxdTree::kMaxFileSize) {
        throw std::invalid_argument(
            WideToUtf8(path) + " is " + std::to_string(size) + " bytes, more than the " +
            std::to_string(CDxdTree::kMaxFileSize >> 20) + " MiB a description file may have");
    }
}

// The bytes that end a run of bytes the scanner only appends to the token
// in one state: every byte another step would treat otherwise, the comment
// markers' first bytes ('*', '/'; not inside quotes) and the zero byte,
// which ReadChar refuses.
struct RunStops {
    bool plain[256] = {};
    bool paren[256] = {};
    bool quoted[256] = {};
    RunStops() {
        for (unsigned char c : std::string_view("\"({} \t\r\n*/", 10)) plain[c] = true;
        for (unsigned char c : std::string_view("() \t\r\n*/", 8)) paren[c] = true;
        for (unsigned char c : std::string_view("\"%", 2)) quoted[c] = true;
        plain[0] = paren[0] = quoted[0] = true;
    }
};

const RunStops& TheRunStops() {
    static const RunStops stops;
    return stops;
}

}  // namespace

// ---- CParseNode -------------------------------------------------------------

struct CParseNode::LevelIndex {
    struct Keyword {
        std::vector<CParseNode*> entries;
        std::unordered_map<std::string, std::vector<CParseNode*>> byValue;
    };
    std::unordered_map<std::string, Keyword> byKeyword;
};

namespace {

// Inserts in level order (entries are nearly always appended last).
void InsertOrdered(std::vector<CParseNode*>& list, CParseNode* node, DWORD seq,
                   DWORD (*seqOf)(const CParseNode*)) {
    if (list.empty() || seqOf(list.back()) < seq) {
        list.push_back(node);
        return;
    }
    auto at = std::lower_bound(list.begin(), list.end(), seq,
                               [&](const CParseNode* n, DWORD s) { return seqOf(n) < s; });
    if (at != list.end() && *at == node) return;
    list.insert(at, node);
}

void EraseOrdered(std::vector<CParseNode*>& list, CParseNode* node) {
    auto at = std::find(list.begin(), list.end(), node);
    if (at != list.end()) list.erase(at);
}

}  // namespace

CParseNode::~CParseNode() {
    // Whatever this node owns is taken apart here without recursion, so that
    // deep blocks and long levels cannot exhaust the stack: every node is
    // unlinked before it is deleted, and so owns nothing any more.
    std::vector<CParseNode*> chains;  // heads of sibling chains owned here
    if (m_firstChild) {
        chains.push_back(m_firstChild);
        m_firstChild = nullptr;
    }
    if (m_prev) {
        m_prev->m_next = m_next;
        if (m_next) m_next->m_prev = m_prev;
    } else {
        // First node of a level: the level goes with it, and its owner has no
        // block afterwards.
        if (m_parent && m_parent->m_firstChild == this) m_parent->m_firstChild = nullptr;
        if (m_next) chains.push_back(m_next);
    }
    m_parent = m_prev = m_next = nullptr;
    while (!chains.empty()) {
        CParseNode* node = chains.back();
        chains.pop_back();
        while (node) {
            CParseNode* next = node->m_next;
            if (node->m_firstChild) chains.push_back(node->m_firstChild);
            node->m_parent = node->m_firstChild = node->m_prev = node->m_next = nullptr;
            delete node;
            node = next;
        }
    }
}

// ---- CDxdTree: construction and loading --------------------------------------

CDxdTree::CDxdTree() : m_root(new CParseNode), m_current(m_root) {
    m_root->m_level = m_root;
    m_root->m_last = m_root;
}

CDxdTree::CDxdTree(const std::u16string& path) : CDxdTree() { LoadFile(path); }

CDxdTree::~CDxdTree() {
    m_reader.reset();
    delete m_root;
    m_macros.clear();
}

CParseNode* CDxdTree::GetRootNode() const { return m_root; }

void CDxdTree::LoadFile(const std::u16string& path) {
    m_current = m_root;
    m_depth = 0;
    m_macros.clear();
    m_includeStack.clear();
    m_pathStack.clear();
    m_statementCount = 0;
    CheckFileSize(path);
    ULONGLONG size = 0;
    if (FileSize(path, &size) && size == 0)
        throw std::invalid_argument(WideToUtf8(path) + " is empty: it holds no description");
    if (IsBinaryFile(path)) {
        std::unique_ptr<CDxdImage> image = CDxdImage::LoadFile(path);
        // A damaged compiled file is refused whole: a part of a description
        // would load as a printer with features missing.
        if (!image || !image->IsValid()) {
            throw std::invalid_argument(WideToUtf8(path) +
                                        " is no valid compiled description (truncated or "
                                        "damaged)");
        }
        MergeImage(*image, 1);
        return;
    }
    ParseFile(path);
    if (m_statementCount == 0) {
        throw std::invalid_argument(WideToUtf8(path) +
                                    " holds no description statement or comment: it is no "
                                    "description text");
    }
}

bool CDxdTree::IsBinaryFile(const std::u16string& path) {
    if (GetFileSizeFromFind(path) < 45) return false;
    CZqFile file;
    if (!file.Open(path, CZqFile::kRead)) ThrowNotFound(path);
    BYTE mark[2] = {1, 1};
    if (file.Read(mark, 2) != 2) return false;
    return mark[0] == 0 && mark[1] == 0;
}

// ---- Statements -------------------------------------------------------------

void CDxdTree::ParseFile(const std::u16string& path) {
    const std::u16string key = UpperPath(path);
    if (std::find(m_includeStack.begin(), m_includeStack.end(), key) != m_includeStack.end()) {
        throw std::invalid_argument(WideToUtf8(path) + " is included recursively");
    }
    if (m_includeStack.size() >= kMaxIncludeDepth) {
        throw std::invalid_argument(WideToUtf8(path) +
                                    " is included through a chain of more than " +
                                    std::to_string(kMaxIncludeDepth) + " files");
    }
    CheckFileSize(path);
    if (!OpenFile(path)) ThrowNotFound(path);
    m_includeStack.push_back(key);
    m_pathStack.push_back(path);

    while (NextStatement()) {
        const std::string& first = m_tokens[0];
        const bool include = IsIncludeKeyword(first);
        const bool define = !include && IsDefineKeyword(first);
        const bool keyword = !include && !define && IsKeywordToken(first);
        const bool open = !include && !define && !keyword && IsOpenBrace(first);
        const bool close = !include && !define && !keyword && !open && IsCloseBrace(first);
        if (include || define || keyword || open || close) ++m_statementCount;
        if (include) {
            const std::u16string included = GetFolderOf(path) + Utf8ToWide(m_tokens[1]);
            std::unique_ptr<CZqFile> outer = std::move(m_reader);
            CZqFile* outerBuffered = m_buffered;
            ParseFile(included);
            m_reader = std::move(outer);
            m_buffered = outerBuffered;
        } else if (define) {
            // The first definition of a name wins.
            m_macros.emplace(m_tokens[1], m_tokens[2]);
        } else if (keyword) {
            if (m_macros.empty()) {
                AddEntry(first, m_tokens[1]);
            } else {
                AddEntry(first, ExpandValue(m_tokens[1]));
            }
        } else if (open) {
            PushLevel();
        } else if (close) {
            if (!PopLevel()) throw std::invalid_argument("too many close braces");
        }
    }

    if (m_depth > 0) throw std::invalid_argument("lack of close brace");
    m_includeStack.pop_back();
    m_pathStack.pop_back();
    CloseFile();
}

bool CDxdTree::NextStatement() {
    // The scanner's steps are virtual for readers of their own; the parser
    // itself calls its own steps directly, a few calls per byte saved.
    if (typeid(*this) == typeid(CDxdTree)) return ScanStatement<true>();
    return ScanStatement<false>();
}

template <bool kOwnSteps>
bool CDxdTree::ScanStatement() {
#define KEL_DXD_STEP(call)         \
    ([&]() {                       \
        if constexpr (kOwnSteps) { \
            return CDxdTree::call; \
        } else {                   \
            return call;           \
        }                          \
    }())
    for (std::string& token : m_tokens) token.clear();
    m_tokenCount = 0;
    m_parenDepth = 0;
    int state = kStateBetween;

    if (m_pushedBack == -1 && KEL_DXD_STEP(IsAtEndOfFile())) return false;

    while (m_pushedBack != -1 || !KEL_DXD_STEP(IsAtEndOfFile())) {
        int ch = KEL_DXD_STEP(ReadChar());
        if (ch < 0) break;
        if (state != kStateQuoted) {
            ch = KEL_DXD_STEP(SkipComment(ch, state));
            if (ch < 0) break;
        }
        const int charClass = KEL_DXD_STEP(GetCharClass(ch));
        if (charClass == kClassLineEnd && state != kStateQuoted) break;
        if (m_tokenCount >= 3) continue;  // the rest of the line is ignored
        switch (state) {
            case kStateBetween:
                state = KEL_DXD_STEP(ScanBetween(ch, charClass));
                break;
            case kStatePlain:
                state = KEL_DXD_STEP(ScanPlain(ch, charClass));
                break;
            case kStateParen:
                state = KEL_DXD_STEP(ScanParen(ch, charClass));
                break;
            default:
                state = KEL_DXD_STEP(ScanQuoted(ch, charClass));
                break;
        }
        if (state == kStateEnd) break;
        // The parser's own steps only append the bytes of a run inside a
        // token: take the run whole from the buffer.
        if constexpr (kOwnSteps) {
            if (m_tokenCount < 3 && m_pushedBack == -1 && m_reader &&
                m_reader.get() == m_buffered) {
                const RunStops& stops = TheRunStops();
                auto* reader = static_cast<CBufferedReader*>(m_buffered);
                if (state == kStatePlain) {
                    reader->AppendRun(stops.plain, m_tokens[m_tokenCount]);
                } else if (state == kStateParen) {
                    reader->AppendRun(stops.paren, m_tokens[m_tokenCount]);
                } else if (state == kStateQuoted && !m_escape) {
                    reader->AppendRun(stops.quoted, m_tokens[m_tokenCount]);
                }
            }
        }
    }
#undef KEL_DXD_STEP

    // A token still being read counts as read.
    if (m_tokenCount < 3 &&
        (state == kStatePlain || state == kStateParen || state == kStateQuoted)) {
        ++m_tokenCount;
    }
    return true;
}

int CDxdTree::SkipComment(int ch, int state) {
    if (state == kStateQuoted || (ch != '*' && ch != '/')) return ch;
    const int second = ReadChar();
    const bool comment = (ch == '*' && second == '%') || (ch == '/' && second == '/');
    if (!comment) {
        if (second >= 0) PushBack(second);
        return ch;
    }
    // A comment shows the file is description text, even one that declares
    // nothing.
    ++m_statementCount;
    // The character right after the marker is skipped whatever it is, then
    // everything through the next line end.
    if (ReadChar() < 0) return -1;
    for (;;) {
        const int c = ReadChar();
        if (c < 0) return -1;
        if (c == '\r' || c == '\n') break;
    }
    return ReadChar();
}

int CDxdTree::GetCharClass(int ch) const {
    switch (ch) {
        case '"':
            return kClassQuote;
        case '(':
            return kClassOpenParen;
        case ')':
            return kClassCloseParen;
        case '{':
            return kClassOpenBrace;
        case '}':
            return kClassCloseBrace;
        case ' ':
        case '\t':
            return kClassBlank;
        case '\r':
        case '\n':
            return kClassLineEnd;
        case '%':
            return kClassPercent;
        default:
            return kClassOther;
    }
}

void CDxdTree::AppendChar(int ch) {
    if (m_tokenCount < 3) m_tokens[m_tokenCount].push_back(static_cast<char>(ch));
}

int CDxdTree::ScanBetween(int ch, int charClass) {
    switch (charClass) {
        case kClassQuote:
            return kStateQuoted;
        case kClassOpenParen:
            AppendChar(ch);
            m_parenDepth = 1;
            return kStateParen;
        case kClassOpenBrace:
        case kClassCloseBrace:
            if (m_tokenCount == 0) {
                // The brace is the statement's only token.
                AppendChar(ch);
                ++m_tokenCount;
            } else {
                PushBack(ch);
            }
            return kStateEnd;
        case kClassBlank:
            return kStateBetween;
        default:  // close parenthesis, percent, other
            AppendChar(ch);
            return kStatePlain;
    }
}

int CDxdTree::ScanPlain(int ch, int charClass) {
    switch (charClass) {
        case kClassQuote:
            ++m_tokenCount;
            return kStateQuoted;
        case kClassOpenParen:
            AppendChar(ch);
            m_parenDepth = 1;
            return kStateParen;
        case kClassOpenBrace:
        case kClassCloseBrace:
            // A brace stands alone: it starts the next statement.
            PushBack(ch);
            ++m_tokenCount;
            return kStateEnd;
        case kClassBlank:
            ++m_tokenCount;
            return kStateBetween;
        default:
            AppendChar(ch);
            return kStatePlain;
    }
}

int CDxdTree::ScanParen(int ch, int charClass) {
    switch (charClass) {
        case kClassOpenParen:
            AppendChar(ch);
            ++m_parenDepth;
            return kStateParen;
        case kClassCloseParen:
            AppendChar(ch);
            if (--m_parenDepth == 0) {
                ++m_tokenCount;
                return kStateBetween;
            }
            return kStateParen;
        case kClassBlank:
            return kStateParen;  // blanks inside parentheses are dropped
        default:
            AppendChar(ch);
            return kStateParen;
    }
}

int CDxdTree::ScanQuoted(int ch, int charClass) {
    if (charClass == kClassQuote && !m_escape) {
        ++m_tokenCount;
        return kStateBetween;
    }
    if (charClass == kClassPercent && !m_escape) {
        m_escape = 1;
        return kStateQuoted;
    }
    AppendChar(ch);
    m_escape = 0;
    return kStateQuoted;
}

namespace {

// True when `token` equals `upper` (upper-case ASCII) without regard to the
// case of ASCII letters.
bool EqualsUpper(const std::string& token, std::string_view upper) {
    if (token.size() != upper.size()) return false;
    for (size_t i = 0; i < upper.size(); ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

bool CDxdTree::IsIncludeKeyword(const std::string& token) const {
    return EqualsUpper(token, "*INCLUDE:") || EqualsUpper(token, "#INCLUDE");
}

bool CDxdTree::IsDefineKeyword(const std::string& token) const {
    return EqualsUpper(token, "#DEFINE");
}

bool CDxdTree::IsKeywordToken(const std::string& token) const {
    return !token.empty() && token.back() == ':';
}

bool CDxdTree::IsOpenBrace(const std::string& token) const { return token == "{"; }

bool CDxdTree::IsCloseBrace(const std::string& token) const { return token == "}"; }

std::string CDxdTree::ExpandValue(const std::string& value) const {
    if (m_macros.empty()) return value;
    std::string expanded;
    bool first = true;
    for (const std::string& part : SplitAtDots(value)) {
        if (!first) expanded.push_back('.');
        first = false;
        // One pass: a macro's text is not expanded again, so a macro that
        // names itself cannot loop.
        auto it = m_macros.find(part);
        expanded += it != m_macros.end() ? it->second : part;
    }
    return expanded;
}

std::vector<std::string> CDxdTree::SplitAtDots(const std::string& value) const {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = value.find('.', start);
        if (dot == std::string::npos) {
            parts.push_back(value.substr(start));
            return parts;
        }
        parts.push_back(value.substr(start, dot - start));
        start = dot + 1;
    }
}

// ---- Characters ---------------------------------------------------------------

bool CDxdTree::OpenFile(const std::u16string& path) {
    m_reader = std::make_unique<CBufferedReader>();
    m_buffered = m_reader.get();
    m_pushedBack = -1;
    return m_reader->Open(path, CZqFile::kRead);
}

void CDxdTree::CloseFile() {
    m_reader.reset();
    m_buffered = nullptr;
}

int CDxdTree::ReadChar() {
    if (m_pushedBack != -1) {
        const int ch = m_pushedBack;
        m_pushedBack = -1;
        return ch;
    }
    int ch = -1;
    if (m_reader) {
        // The parser's own reader is read without a virtual call.
        ch = m_reader.get() == m_buffered ? static_cast<CBufferedReader*>(m_buffered)->ReadByte()
                                          : m_reader->ReadByte();
    }
    // Description text is 8-bit; a zero byte is UTF-16 or binary data, which
    // would otherwise read as statements of stray characters.
    if (ch == 0) {
        const std::string name =
            m_pathStack.empty() ? "the description" : WideToUtf8(m_pathStack.back());
        throw std::invalid_argument(name +
                                    " holds a zero byte: it is no description text (UTF-16 or "
                                    "binary data)");
    }
    return ch;
}

void CDxdTree::PushBack(int ch) {
    if (m_pushedBack == -1) m_pushedBack = ch;
}

bool CDxdTree::IsAtEndOfFile() {
    if (!m_reader) return true;
    if (m_reader.get() == m_buffered) return static_cast<CBufferedReader*>(m_buffered)->IsAtEnd();
    return m_reader->IsAtEnd();
}

std::u16string CDxdTree::GetFolderOf(const std::u16string& path) const {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// ---- The tree -----------------------------------------------------------------

LONG CDxdTree::GetDepth() const { return m_depth; }

void CDxdTree::PushLevel() {
    if (m_depth >= kMaxNestingDepth) {
        throw std::invalid_argument("blocks nest deeper than the " +
                                    std::to_string(kMaxNestingDepth) +
                                    " levels a description may have");
    }
    if (CParseNode* block = m_current->m_firstChild) {
        // New entries follow the block's old ones.
        CParseNode* level = LevelOf(block);
        m_current = level->m_last ? level->m_last : level;
    } else {
        CParseNode* placeholder = new CParseNode;
        placeholder->m_parent = m_current;
        placeholder->m_level = placeholder;
        placeholder->m_last = placeholder;
        m_current->m_firstChild = placeholder;
        m_current = placeholder;
    }
    ++m_depth;
}

bool CDxdTree::PopLevel() {
    if (m_depth <= 0) return false;
    CParseNode* first = LevelOf(m_current);
    if (!first->m_parent) return false;  // already at the top level
    m_current = first->m_parent;
    --m_depth;
    return true;
}

CParseNode* CDxdTree::LevelOf(CParseNode* node) {
    if (node->m_level) return node->m_level;
    // A node the tree did not link itself: walk to the level's start.
    CParseNode* first = node;
    while (first->m_prev) first = first->m_prev;
    return first;
}

void CDxdTree::BuildIndex(CParseNode* level) {
    level->m_index = std::make_unique<CParseNode::LevelIndex>();
    for (CParseNode* n = level->m_next; n; n = n->m_next) IndexEntry(n);
}

void CDxdTree::IndexEntry(CParseNode* node) {
    CParseNode* level = LevelOf(node);
    if (!level->m_index || node == level) return;
    auto seqOf = [](const CParseNode* n) { return n->m_seq; };
    CParseNode::LevelIndex::Keyword& keyword = level->m_index->byKeyword[node->m_keyword];
    InsertOrdered(keyword.entries, node, node->m_seq, seqOf);
    InsertOrdered(keyword.byValue[node->m_value], node, node->m_seq, seqOf);
}

void CDxdTree::UnindexEntry(CParseNode* node) {
    CParseNode* level = LevelOf(node);
    if (!level->m_index || node == level) return;
    auto& index = *level->m_index;
    auto it = index.byKeyword.find(node->m_keyword);
    if (it == index.byKeyword.end()) return;
    EraseOrdered(it->second.entries, node);
    if (auto v = it->second.byValue.find(node->m_value); v != it->second.byValue.end())
        EraseOrdered(v->second, node);
}

void CDxdTree::AppendEntry() {
    CParseNode* level = LevelOf(m_current);
    CParseNode* last = level->m_last ? level->m_last : m_current;
    while (last->m_next) last = last->m_next;
    CParseNode* node = new CParseNode;
    node->m_prev = last;
    node->m_level = level;
    node->m_seq = last->m_seq + 1;
    last->m_next = node;
    level->m_last = node;
    ++level->m_entries;
    m_current = node;
}

void CDxdTree::SetEntry(const std::string& keyword, const std::string& value) {
    CParseNode* level = LevelOf(m_current);
    UnindexEntry(m_current);
    m_current->m_keyword = keyword;
    m_current->m_value = value;
    if (!level->m_index && level->m_entries >= kIndexedLevelSize) {
        BuildIndex(level);
    } else {
        IndexEntry(m_current);
    }
}

void CDxdTree::SetEntryValue(const std::string& value) {
    UnindexEntry(m_current);
    m_current->m_value = value;
    IndexEntry(m_current);
}

CParseNode* CDxdTree::Nearest(const std::vector<CParseNode*>* matches) const {
    if (!matches || matches->empty()) return nullptr;
    const DWORD seq = m_current->m_seq;
    auto after = std::upper_bound(matches->begin(), matches->end(), seq,
                                  [](DWORD s, const CParseNode* n) { return s < n->m_seq; });
    return after == matches->begin() ? matches->front() : *(after - 1);
}

bool CDxdTree::FindEntryWithValue(const std::string& keyword, const std::string& value) {
    if (const CParseNode* level = LevelOf(m_current); level->m_index) {
        const auto& byKeyword = level->m_index->byKeyword;
        const auto it = byKeyword.find(keyword);
        if (it == byKeyword.end()) return false;
        const auto v = it->second.byValue.find(value);
        CParseNode* found = Nearest(v == it->second.byValue.end() ? nullptr : &v->second);
        if (found) m_current = found;
        return found != nullptr;
    }
    // A level's first node is a placeholder, never an entry to be found.
    auto matches = [&](const CParseNode* n) {
        return n->m_prev && n->m_keyword == keyword && n->m_value == value;
    };
    for (CParseNode* n = m_current; n; n = n->m_prev) {
        if (matches(n)) {
            m_current = n;
            return true;
        }
    }
    for (CParseNode* n = m_current->m_next; n; n = n->m_next) {
        if (matches(n)) {
            m_current = n;
            return true;
        }
    }
    return false;
}

bool CDxdTree::FindEntryByKeyword(const std::string& keyword) {
    if (const CParseNode* level = LevelOf(m_current); level->m_index) {
        const auto& byKeyword = level->m_index->byKeyword;
        const auto it = byKeyword.find(keyword);
        CParseNode* found = Nearest(it == byKeyword.end() ? nullptr : &it->second.entries);
        if (found) m_current = found;
        return found != nullptr;
    }
    for (CParseNode* n = m_current; n && n->m_prev; n = n->m_prev) {
        if (n->m_keyword == keyword) {
            m_current = n;
            return true;
        }
    }
    for (CParseNode* n = m_current->m_next; n; n = n->m_next) {
        if (n->m_keyword == keyword) {
            m_current = n;
            return true;
        }
    }
    return false;
}

bool CDxdTree::IsMergeBlockKeyword(const std::string& keyword) const {
    static constexpr std::string_view kKeywords[] = {
        "*Feature:",  "*Option:",         "*MinMaxSb:",
        "*MinMaxDb:", "*InhibitCharsSb:", "*InhibitCharsDb:"};
    for (std::string_view k : kKeywords)
        if (keyword == k) return true;
    return false;
}

bool CDxdTree::IsRepeatableKeyword(const std::string& keyword) const {
    static constexpr std::string_view kKeywords[] = {
        "*Tab:",  "*Dialog:",     "*PropSheet:",    "*PropPage:",
        "*Menu:", "*Constraint:", "*MenuSeparator:"};
    for (std::string_view k : kKeywords)
        if (keyword == k) return true;
    return false;
}

void CDxdTree::AddEntry(const std::string& keyword, const std::string& value) {
    if (IsMergeBlockKeyword(keyword)) {
        // An existing block is continued by a following "{".
        if (FindEntryWithValue(keyword, value)) return;
    } else if (FindEntryByKeyword(keyword)) {
        if (!m_current->m_firstChild && !IsRepeatableKeyword(keyword)) {
            SetEntryValue(value);  // the later declaration overrides
            return;
        }
        if (FindEntryWithValue(keyword, value)) {
            // A following "{" gives the entry a new block in place of the old.
            delete m_current->m_firstChild;
            return;
        }
    }
    AppendEntry();
    SetEntry(keyword, value);
}

void CDxdTree::MergeImage(const CDxdImage& image, DWORD firstRecord) {
    // The levels are walked with a stack of their next records rather than by
    // recursion, so that deeply nested images cannot exhaust the stack.  The
    // image's checks guarantee that its levels form a tree.
    std::vector<DWORD> next{firstRecord};
    while (!next.empty()) {
        const DWORD n = next.back();
        if (!image.IsEntry(n)) {
            next.pop_back();
            if (!next.empty()) PopLevel();
            continue;
        }
        next.back() = n + 1;
        AddEntry(image.GetKeyword(n), image.GetValue(n));
        const DWORD child = image.GetChildLevel(n);
        if (child != 0) {
            PushLevel();
            next.push_back(child);
        }
    }
}

}  // namespace Zqpf
