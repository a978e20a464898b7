#include "framework/base/description/dxd_tree.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/base/description/dxd_image.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"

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

    // The buffered bytes not yet read, for a scanner that reads them in
    // place; Take marks those before `at` as read, Refill reads the next
    // block once the buffer is used up (false at the end or on an error).
    const BYTE* Next() const { return m_buffer + m_pos; }
    const BYTE* Last() const { return m_buffer + m_filled; }
    void Take(const BYTE* at) { m_pos = static_cast<DWORD>(at - m_buffer); }
    bool Refill() { return Fill(); }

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

[[noreturn]] void ThrowTooLarge(const std::u16string& path, ULONGLONG size) {
    throw std::invalid_argument(
        WideToUtf8(path) + " is " + std::to_string(size) + " bytes, more than the " +
        std::to_string(CDxdTree::kMaxFileSize >> 20) + " MiB a description file may have");
}

[[noreturn]] void ThrowTextTooLong() {
    throw std::invalid_argument("a keyword or value is longer than " +
                                std::to_string(CDxdTree::kMaxTextLength >> 20) +
                                " MiB, as read or with its macros expanded");
}

// Refuses a file too large to be a description before a byte of it is read;
// answers its size (0 when it has no directory entry).
ULONGLONG CheckFileSize(const std::u16string& path) {
    ULONGLONG size = 0;
    if (!FileSize(path, &size)) return 0;
    if (size > CDxdTree::kMaxFileSize) ThrowTooLarge(path, size);
    return size;
}

// An include names a file in the including file's folder or below it: no
// drive, no leading separator, no ".." step.
bool StaysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        // A step of dots (and the blanks the platform drops after them) is
        // ".." however it is written.
        const std::string_view step(name.data() + start, end - start);
        if (step.find_first_not_of(". ") == std::string_view::npos &&
            std::count(step.begin(), step.end(), '.') >= 2)
            return false;
        start = end + 1;
    }
    return true;
}

// The real host path of a platform path (every link resolved); empty when
// it has none.
std::string RealHostPath(const std::u16string& path) {
    const std::string host = PfHostPath(path);
    if (host.empty()) return {};
    char* real = ::realpath(host.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string answer(real);
    std::free(real);
    return answer;
}

// True when the included file, once its links are followed, is still inside
// the including file's folder.  A file or folder that does not resolve is
// left to the open, which names it as not found.
bool ResolvesInside(const std::u16string& folder, const std::u16string& included) {
    const std::string inside = RealHostPath(folder.empty() ? u"." : folder);
    const std::string file = RealHostPath(included);
    if (inside.empty() || file.empty()) return true;
    return file.size() > inside.size() && file.compare(0, inside.size(), inside) == 0 &&
           (inside.back() == '/' || file[inside.size()] == '/');
}

// True when the file of `size` bytes (as its directory entry gives them, low
// 32 bits) starts with the zero word of a compiled image.
bool StartsAsImage(const std::u16string& path, DWORD size) {
    if (size < 45) return false;
    CZqFile file;
    if (!file.Open(path, CZqFile::kRead)) ThrowNotFound(path);
    BYTE mark[2] = {1, 1};
    if (file.Read(mark, 2) != 2) return false;
    return mark[0] == 0 && mark[1] == 0;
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

namespace {

// A hash of a text read eight bytes at a time; texts of a description are
// short.
size_t HashBytes(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    auto load8 = [](const unsigned char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto load4 = [](const unsigned char* at) {
        std::uint32_t w;
        std::memcpy(&w, at, 4);
        return std::uint64_t{w};
    };
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::uint64_t last;
    if (n >= 8) {
        while (n > 8) {
            h = (h ^ load8(p)) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            p += 8;
            n -= 8;
        }
        last = load8(p + n - 8);  // the last eight bytes, overlapping
    } else if (n >= 4) {
        last = load4(p) | (load4(p + n - 4) << 32);
    } else if (n > 0) {
        last =
            std::uint64_t{p[0]} | (std::uint64_t{p[n / 2]} << 8) | (std::uint64_t{p[n - 1]} << 16);
    } else {
        last = 0;
    }
    h = (h ^ last) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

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

// Memory for one tree, zero-filled and carved in order: its nodes, texts,
// tables and level indexes, which all link to each other by offsets within
// one stretch of addresses (CTreeLink).  The stretch is reserved whole, with
// no memory behind it; memory is given to it as the tree grows, a small
// piece first (what a small description takes), then in runs of 2 MiB with
// huge pages advised, so that the system fills a large tree a large page at
// a time instead of trapping on every small one.  Everything goes back with
// the tree.
constexpr size_t kHugePage = size_t{2} << 20;
// The first memory of every tree: what a small description takes.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr std::uintptr_t kStretch = CTreeLink<CParseNode>::kStretchSize;

class Arena {
  public:
    Arena() {
        // Reserved twice over, so that a whole stretch aligned to its size
        // lies inside; the rest is given back at once.
        void* mapped = ::mmap(nullptr, 2 * kStretch, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kStretch - 1) & ~(kStretch - 1);
        if (aligned > start) ::munmap(mapped, aligned - start);
        const std::uintptr_t end = start + 2 * kStretch;
        if (end > aligned + kStretch)
            ::munmap(reinterpret_cast<void*>(aligned + kStretch), end - aligned - kStretch);
        m_start = reinterpret_cast<char*>(aligned);
        // Offset 0 is no link: the first bytes are left unused.
        m_used = alignof(std::max_align_t);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { ::munmap(m_start, kStretch); }

    // About how many bytes the whole tree will take: memory is given up to
    // that in one step where it fits, so that a small tree does not have the
    // system fill a last huge page of which it uses a fraction.
    void Expect(size_t bytes) { m_expected = bytes; }

    // `align` a power of two; nodes take their own alignment only, so that
    // none is rounded up to a larger one.
    void* Carve(size_t bytes, size_t align = alignof(std::max_align_t)) {
        const size_t at = (m_used + align - 1) & ~(align - 1);
        bytes = (bytes + align - 1) & ~(align - 1);
        if (at > kStretch || bytes > kStretch - at) {
            throw std::invalid_argument("the description takes more than " +
                                        std::to_string(kStretch >> 20) +
                                        " MiB as a parse tree, more than a description may take");
        }
        if (at + bytes > m_given) Give(at + bytes);
        m_used = at + bytes;
        return m_start + at;
    }

  private:
    // Gives memory to the stretch up to at least `needed` bytes.
    void Give(size_t needed) {
        constexpr size_t kPage = 4096;
        size_t upTo;
        if (m_given == 0 && needed <= kFirstBlock) {
            upTo = kFirstBlock;
        } else {
            // Whole runs of huge pages, up to the size expected where that
            // is more, never past the stretch.
            upTo = (needed + kHugePage - 1) & ~(kHugePage - 1);
            if (m_expected > upTo) upTo = std::min(m_expected, upTo + 4 * kHugePage);
            upTo = (upTo + kPage - 1) & ~(kPage - 1);
        }
        upTo = std::min<size_t>(upTo, kStretch);
        if (::mprotect(m_start + m_given, upTo - m_given, PROT_READ | PROT_WRITE) != 0)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Huge pages over the whole runs of 2 MiB only: a small tree's
        // pieces take small pages, filled only where they are written.
        const size_t from = (m_given + kHugePage - 1) & ~(kHugePage - 1);
        const size_t to = upTo & ~(kHugePage - 1);
        if (to > from) ::madvise(m_start + from, to - from, MADV_HUGEPAGE);
#endif
        m_given = upTo;
    }

    char* m_start = nullptr;
    size_t m_used = 0;      // bytes carved, from the stretch's start
    size_t m_given = 0;     // bytes with memory behind them
    size_t m_expected = 0;  // bytes; 0 when not known
};

// A fixed number of zero-filled elements of a trivial type in an arena;
// replaced tables stay there until the arena goes.
template <typename T>
class Table {
  public:
    Table(Arena& arena, size_t count)
        : m_items(static_cast<T*>(arena.Carve(count * sizeof(T)))), m_count(count) {}
    size_t size() const { return m_count; }
    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }

  private:
    T* m_items;
    size_t m_count;
};

// Text::kind: worked out, a merge block keyword, a repeatable keyword; and,
// apart, the value of an entry at some time, and of more than one entry.
constexpr BYTE kKindKnown = 1, kKindMerge = 2, kKindRepeatable = 4, kKindEverValue = 8,
               kKindManyEntries = 16;

// True when the two texts hold the same bytes; short texts, compared a
// word at a time.
inline bool SameText(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8) {
        if (n > 16) return std::memcmp(x, y, n) == 0;
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, x, 8);
        std::memcpy(&b0, y, 8);
        std::memcpy(&a1, x + n - 8, 8);
        std::memcpy(&b1, y + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, x, 4);
        std::memcpy(&b0, y, 4);
        std::memcpy(&a1, x + n - 4, 4);
        std::memcpy(&b1, y + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

}  // namespace

struct CParseNode::LevelIndex {
    // Entries by keyword: few keywords in a level.
    std::unordered_map<const Text*, std::vector<CParseNode*>> byKeyword;
    // The list of the keyword met last: entries of a keyword mostly come
    // one after the other.  Lists are never taken out of the map, so the
    // pointer stays good.
    const Text* lastKeyword = nullptr;
    std::vector<CParseNode*>* lastList = nullptr;
    std::vector<CParseNode*>& ListOf(const Text* keyword) {
        if (keyword != lastKeyword) {
            lastList = &byKeyword[keyword];
            lastKeyword = keyword;
        }
        return *lastList;
    }
    // Null when no entry ever had the keyword.
    std::vector<CParseNode*>* FindList(const Text* keyword) {
        if (keyword == lastKeyword) return lastList;
        const auto it = byKeyword.find(keyword);
        if (it == byKeyword.end()) return nullptr;
        lastKeyword = keyword;
        lastList = &it->second;
        return lastList;
    }
    // Entries by keyword and value: an open table of chains (SameNext()),
    // never emptied of keys.  Chains are short: entries with the same
    // keyword and value are few.
    struct Same {
        CTreeLink<const Text> keyword;
        CTreeLink<const Text> value;
        CTreeLink<CParseNode> first;
        CTreeLink<CParseNode> last;
    };
    explicit LevelIndex(Arena& arena) : arena(arena), same(arena, 64) {}
    Arena& arena;
    Table<Same> same;
    size_t sameCount = 0;

    static size_t HashOf(const Text* keyword, const Text* value) {
        return keyword->hash ^ (value->hash * 0x9E3779B97F4A7C15ull);
    }
    Same* FindSame(const Text* keyword, const Text* value) {
        const size_t mask = same.size() - 1;
        for (size_t i = HashOf(keyword, value) & mask;; i = (i + 1) & mask) {
            Same& s = same[i];
            if (s.keyword == keyword && s.value == value) return &s;
            if (!s.keyword) return nullptr;
        }
    }
    Same& AddSame(const Text* keyword, const Text* value) {
        if (Same* found = FindSame(keyword, value)) return *found;
        if (2 * (sameCount + 1) > same.size()) {
            Table<Same> old = same;
            same = Table<Same>(arena, old.size() * 2);
            const size_t mask = same.size() - 1;
            for (const Same& s : old) {
                if (!s.keyword) continue;
                size_t i = HashOf(s.keyword, s.value) & mask;
                while (same[i].keyword) i = (i + 1) & mask;
                same[i] = s;
            }
        }
        ++sameCount;
        const size_t mask = same.size() - 1;
        size_t i = HashOf(keyword, value) & mask;
        while (same[i].keyword) i = (i + 1) & mask;
        same[i].keyword = keyword;
        same[i].value = value;
        return same[i];
    }
};

// The nodes, texts and level indexes of one tree.  Nodes are carved from
// blocks in the order they are made, so that walks of the tree read memory
// mostly forward; they hold nothing to give back, and the blocks go with
// the tree.
struct CDxdTree::Store {
    ~Store() {
        // Texts short enough to be held in place own nothing: only the
        // others are destroyed, without reading every text again.
        for (CParseNode::LevelIndex* index : indexes) index->~LevelIndex();
    }

    // Nodes, texts and tables, in the order they are made.
    Arena arena;
    void* NodeMemory() { return arena.Carve(sizeof(CParseNode), alignof(CParseNode)); }

    // The table of texts: a slot holds the upper half of a text's hash and
    // its number (plus one; zero marks a free slot), so that a slot takes
    // eight bytes and a large table stays within the caches.  Texts are kept
    // by number in runs of a fixed size, each run starting on a cache line.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = 0;
    };
    static std::uint32_t TagOf(size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    // Kept only while a file is loaded (see ReleaseTable), apart from the
    // arena so that a table replaced by a larger one goes at once.
    mutable std::vector<Slot> table = std::vector<Slot>(1024);
    size_t textCount = 0;
    static constexpr size_t kRunTexts = 512;
    std::vector<CParseNode::Text*> runs;
    CParseNode::Text* TextAt(std::uint32_t number) const {
        return runs[number / kRunTexts] + number % kRunTexts;
    }
    CParseNode::Text* NewText() {
        if (textCount % kRunTexts == 0) {
            runs.reserve(runs.size() + 1);
            constexpr size_t kLine = 64;
            auto at = reinterpret_cast<std::uintptr_t>(
                arena.Carve(kRunTexts * sizeof(CParseNode::Text) + kLine));
            at = (at + kLine - 1) & ~std::uintptr_t{kLine - 1};
            runs.push_back(reinterpret_cast<CParseNode::Text*>(at));
        }
        return new (TextAt(static_cast<std::uint32_t>(textCount))) CParseNode::Text;
    }
    // Places every text in a table of `slots` slots.
    void Rehash(size_t slots) const {
        std::vector<Slot>().swap(table);
        table.resize(slots);
        const size_t mask = slots - 1;
        for (size_t n = 0; n < textCount; ++n) {
            const size_t hash = TextAt(static_cast<std::uint32_t>(n))->hash;
            size_t j = hash & mask;
            while (table[j].number) j = (j + 1) & mask;
            table[j] = {TagOf(hash), static_cast<std::uint32_t>(n + 1)};
        }
    }
    const CParseNode::Text* empty = nullptr;
    // The bytes of the texts, each followed by a zero byte, one after the
    // other in pieces of the arena; a long text takes a piece of its own.
    static constexpr size_t kBytePiece = size_t{64} << 10;
    char* bytesFree = nullptr;
    size_t bytesLeft = 0;
    void KeepBytes(CParseNode::Text& text, std::string_view bytes) {
        const size_t size = bytes.size() + 1;
        char* at;
        if (size > kBytePiece / 4) {
            at = static_cast<char*>(arena.Carve(size));
        } else {
            if (bytesLeft < size) {
                bytesFree = static_cast<char*>(arena.Carve(kBytePiece));
                bytesLeft = kBytePiece;
            }
            at = bytesFree;
            bytesFree += size;
            bytesLeft -= size;
        }
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        at[bytes.size()] = '\0';
        text.bytes = at;
        text.length = static_cast<DWORD>(bytes.size());
    }

    // The level indexes, made in the arena; their tables are their own.
    std::vector<CParseNode::LevelIndex*> indexes;
    CParseNode::LevelIndex* NewIndex() {
        indexes.reserve(indexes.size() + 1);
        auto* index =
            new (arena.Carve(sizeof(CParseNode::LevelIndex))) CParseNode::LevelIndex(arena);
        indexes.push_back(index);
        return index;
    }

    // The table of texts is wanted only while entries are added: once a
    // file is loaded it goes, which leaves its memory to the image built
    // next, and the next text looked up places every text again.
    void ReleaseTable() { std::vector<Slot>().swap(table); }
    void EnsureTable() const {
        if (!table.empty()) return;
        size_t slots = 1024;
        while (slots < 2 * (textCount + 1)) slots *= 2;
        Rehash(slots);
    }

    const CParseNode::Text* Find(std::string_view text, size_t hash) const {
        EnsureTable();
        const size_t mask = table.size() - 1;
        const std::uint32_t tag = TagOf(hash);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = table[i];
            if (!s.number) return nullptr;
            if (s.tag != tag) continue;
            const CParseNode::Text* found = TextAt(s.number - 1);
            if (found->hash == hash && found->View() == text) return found;
        }
    }

    // Texts met lately by a few of their bytes: the keywords and the common
    // values of a description are few, and are found here without a hash.
    const CParseNode::Text* recent[256] = {};
    static size_t RecentSlot(std::string_view text) {
        if (text.empty()) return 0;
        const auto first = static_cast<unsigned char>(text.front());
        const auto last = static_cast<unsigned char>(text.back());
        return (text.size() * 37 + first * 5 + last * 11) & 255;
    }

    const CParseNode::Text* Intern(std::string_view text) {
        const CParseNode::Text*& memo = recent[RecentSlot(text)];
        if (memo && SameText(memo->View(), text)) return memo;
        const CParseNode::Text* found = Lookup(text);
        memo = found;
        return found;
    }

    // Room for about `texts` texts without growing the table on the way.
    void Expect(size_t texts) {
        EnsureTable();
        size_t slots = table.size();
        while (slots < 2 * texts && slots < (size_t{1} << 24)) slots *= 2;
        if (slots != table.size()) Rehash(slots);
    }

    const CParseNode::Text* Lookup(std::string_view text) {
        EnsureTable();
        const size_t hash = HashBytes(text);
        const std::uint32_t tag = TagOf(hash);
        size_t mask = table.size() - 1;
        size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            const Slot& s = table[i];
            if (!s.number) break;
            if (s.tag != tag) continue;
            const CParseNode::Text* found = TextAt(s.number - 1);
            if (found->hash == hash && SameText(found->View(), text)) return found;
        }
        if (textCount >= std::uint32_t{0xFFFFFFFE}) throw std::length_error("too many texts");
        // Counted at once: a text left empty by a failed copy is never
        // found, and is destroyed once like the others.
        CParseNode::Text& added = *NewText();
        ++textCount;
        added.hash = hash;
        KeepBytes(added, text);
        if (2 * textCount > table.size()) {
            Rehash(table.size() * 2);
            return &added;
        }
        table[i] = {tag, static_cast<std::uint32_t>(textCount)};
        return &added;
    }
};

CParseNode::CParseNode() = default;

std::string_view CParseNode::GetKeyword() const {
    const Text* keyword = Keyword();
    return keyword ? keyword->View() : std::string_view();
}
std::string_view CParseNode::GetValue() const {
    const Text* value = Value();
    return value ? value->View() : std::string_view();
}

namespace {

// An entry leaving the tree stops being its value's one entry, so that the
// value no longer leads to it.
void ForgetSoleEntry(CParseNode* node, const CParseNode::Text* value) {
    if (value && value->soleEntry == node) value->soleEntry = nullptr;
}

}  // namespace

CParseNode::~CParseNode() {
    // The node's memory stays with the tree's store; what goes is its place
    // in the tree.  Nodes below it become unreachable with it.
    ForgetSoleEntry(this, Value());
    if (m_prev) {
        Unindex();
        if (m_level && m_level->Last() == this) m_level->SetLast(m_prev);
        m_prev->m_next = m_next;
        if (m_next) m_next->m_prev = m_prev;
    } else if (Parent() && Parent()->m_firstChild == this) {
        // First node of a level: the level goes with it, and its owner has no
        // block afterwards.  Its entries are in no index from now on.
        Parent()->m_firstChild = nullptr;
        for (CParseNode* n = m_next; n; n = n->m_next) {
            ForgetSoleEntry(n, n->Value());
            n->m_indexed = false;
        }
    }
    m_shared = m_firstChild = m_prev = m_next = nullptr;
}

// ---- CDxdTree: construction and loading --------------------------------------

CDxdTree::CDxdTree() : m_store(std::make_unique<Store>()) {
    m_store->empty = m_store->Intern("");
    // Nodes start with it as their value.
    m_store->empty->kind |= kKindEverValue | kKindManyEntries;
    m_root = NewNode();
    m_current = m_root;
    m_root->m_level = m_root;
    m_root->SetLast(m_root);
}

CParseNode* CDxdTree::NewNode() {
    if (++m_nodeCount > kMaxEntries) {
        throw std::invalid_argument("the description has more than " + std::to_string(kMaxEntries) +
                                    " entries (blocks counted), more than a description may have");
    }
    CParseNode* node = new (m_store->NodeMemory()) CParseNode;
    return node;
}

const CParseNode::Text* CDxdTree::Intern(std::string_view text) { return m_store->Intern(text); }

const CParseNode::Text* CDxdTree::Find(std::string_view text) const {
    return m_store->Find(text, HashBytes(text));
}

CDxdTree::CDxdTree(const std::u16string& path) : CDxdTree() { LoadFile(path); }

CDxdTree::~CDxdTree() {
    m_reader.reset();
    // The nodes hold nothing of their own: the store takes them all.
    m_root = m_current = nullptr;
    m_macros.clear();
}

CParseNode* CDxdTree::GetRootNode() const { return m_root; }

void CDxdTree::LoadFile(const std::u16string& path) {
    // However the load ends, the table of texts goes with it.
    struct ReleaseTable {
        Store& store;
        ~ReleaseTable() { store.ReleaseTable(); }
    } release{*m_store};
    m_current = m_root;
    m_depth = 0;
    m_macros.clear();
    m_includeStack.clear();
    m_pathStack.clear();
    m_statementCount = 0;
    m_includeCount = 0;
    m_includedBytes = 0;
    m_sizeChecked = false;
    // The directory entry is read once for the checks of the whole file.
    ULONGLONG size = 0;
    const bool found = FileSize(path, &size);
    if (found && size > kMaxFileSize) ThrowTooLarge(path, size);
    if (found && size == 0)
        throw std::invalid_argument(WideToUtf8(path) + " is empty: it holds no description");
    bool binary = false;
    if (typeid(*this) != typeid(CDxdTree)) {
        binary = IsBinaryFile(path);
    } else if (found && size >= 45) {
        // The file is opened once: its first block tells an image from text,
        // and a text is parsed from the same reader.
        auto reader = std::make_unique<CBufferedReader>();
        if (!reader->Open(path, CZqFile::kRead)) ThrowNotFound(path);
        reader->Refill();
        const BYTE* first = reader->Next();
        binary = reader->Last() - first >= 2 && first[0] == 0 && first[1] == 0;
        if (!binary) {
            m_opened = std::move(reader);
            m_openedPath = path;
        }
    }
    if (binary) {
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
    // A description text holds about one distinct text in every forty to
    // sixty bytes: the table of texts starts large enough for one in every
    // sixty-four (at most half full), and a denser text grows it once.
    if (found) {
        m_store->Expect(static_cast<size_t>(size / 64));
        // Its nodes and texts take six to eight times the bytes of the text.
        m_store->arena.Expect(static_cast<size_t>(std::min<ULONGLONG>(size, kMaxFileSize)) * 8);
    }
    m_sizeChecked = true;
    ParseFile(path);
    if (m_statementCount == 0) {
        throw std::invalid_argument(WideToUtf8(path) +
                                    " holds no description statement or comment: it is no "
                                    "description text");
    }
}

bool CDxdTree::IsBinaryFile(const std::u16string& path) {
    return StartsAsImage(path, GetFileSizeFromFind(path));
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
    // LoadFile has just checked the size of its own file.
    if (!m_sizeChecked) {
        // Every included file counts, and so does a file included again: a
        // description of files each including the next twice would
        // otherwise read its last file billions of times.
        if (++m_includeCount > kMaxIncludeCount) {
            throw std::invalid_argument(WideToUtf8(path) +
                                        " is one include too many: a description "
                                        "reads at most " +
                                        std::to_string(kMaxIncludeCount) + " included files");
        }
        m_includedBytes += CheckFileSize(path);
        if (m_includedBytes > kMaxFileSize) {
            throw std::invalid_argument(WideToUtf8(path) +
                                        " takes the files a description "
                                        "includes past the " +
                                        std::to_string(kMaxFileSize >> 20) +
                                        " MiB a description may have");
        }
    }
    m_sizeChecked = false;
    if (!OpenFile(path)) ThrowNotFound(path);
    m_includeStack.push_back(key);
    m_pathStack.push_back(path);

    if (typeid(*this) == typeid(CDxdTree)) {
        ParseStatements<true>(path);
    } else {
        ParseStatements<false>(path);
    }

    if (m_depth > 0) throw std::invalid_argument("lack of close brace");
    m_includeStack.pop_back();
    m_pathStack.pop_back();
    CloseFile();
}

template <bool kOwnSteps>
void CDxdTree::ParseStatements(const std::u16string& path) {
#define KEL_DXD_STEP(call)         \
    ([&]() {                       \
        if constexpr (kOwnSteps) { \
            return CDxdTree::call; \
        } else {                   \
            return call;           \
        }                          \
    }())
    auto next = [&]() {
        if constexpr (kOwnSteps) {
            // Lines that end at once (the second byte of a line end pair, a
            // blank line) are empty statements, which change nothing here:
            // passed over in the buffer.
            if (m_reader && m_reader.get() == m_buffered) return ScanOwnStatement(true);
            return CDxdTree::NextStatement();
        } else {
            return NextStatement();
        }
    };
    while (next()) {
        for (const std::string& token : m_tokens)
            if (token.size() > kMaxTextLength) ThrowTextTooLong();
        const std::string& first = m_tokens[0];
        // An empty statement (the end of a line end pair, a blank line) is
        // none of the statements below.
        if constexpr (kOwnSteps) {
            if (first.empty()) continue;
        }
        bool include = false, define = false;
        if constexpr (kOwnSteps) {
            // The include and define keywords start with a byte no case
            // changes.
            if (first[0] == '*') {
                include = CDxdTree::IsIncludeKeyword(first);
            } else if (first[0] == '#') {
                include = CDxdTree::IsIncludeKeyword(first);
                define = !include && CDxdTree::IsDefineKeyword(first);
            }
        } else {
            include = IsIncludeKeyword(first);
            define = !include && IsDefineKeyword(first);
        }
        const bool keyword = !include && !define && KEL_DXD_STEP(IsKeywordToken(first));
        const bool open = !include && !define && !keyword && KEL_DXD_STEP(IsOpenBrace(first));
        const bool close =
            !include && !define && !keyword && !open && KEL_DXD_STEP(IsCloseBrace(first));
        if (include || define || keyword || open || close) ++m_statementCount;
        if (include) {
            const std::u16string folder = KEL_DXD_STEP(GetFolderOf(path));
            const std::u16string included = folder + Utf8ToWide(m_tokens[1]);
            // A description reads only files of its own folder: an include
            // that leads out of it, by its name or through a symbolic link,
            // could show any file of the machine as a description.
            if (!StaysInFolder(m_tokens[1]) || !ResolvesInside(folder, included)) {
                throw std::invalid_argument(WideToUtf8(path) + ": the include \"" + m_tokens[1] +
                                            "\" leads out of the including file's folder");
            }
            std::unique_ptr<CZqFile> outer = std::move(m_reader);
            CZqFile* outerBuffered = m_buffered;
            KEL_DXD_STEP(ParseFile(included));
            m_reader = std::move(outer);
            m_buffered = outerBuffered;
        } else if (define) {
            // The first definition of a name wins.
            m_macros.emplace(m_tokens[1], m_tokens[2]);
        } else if (keyword) {
            if constexpr (kOwnSteps) {
                AddOwnEntry(Intern(first), m_macros.empty() ? Intern(m_tokens[1])
                                                            : Intern(ExpandValue(m_tokens[1])));
            } else if (m_macros.empty()) {
                AddEntry(first, m_tokens[1]);
            } else {
                AddEntry(first, ExpandValue(m_tokens[1]));
            }
        } else if (open) {
            KEL_DXD_STEP(PushLevel());
        } else if (close) {
            if (!KEL_DXD_STEP(PopLevel())) throw std::invalid_argument("too many close braces");
        }
    }

#undef KEL_DXD_STEP
}

bool CDxdTree::NextStatement() {
    // The scanner's steps are virtual for readers of their own; the parser
    // itself calls its own steps directly, a few calls per byte saved.
    if (typeid(*this) == typeid(CDxdTree)) {
        if (m_reader && m_reader.get() == m_buffered) return ScanOwnStatement(false);
        return ScanStatement<true>();
    }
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

namespace {

// The character classes of GetCharClass by byte.
struct CharClasses {
    BYTE of[256];
    CharClasses() {
        for (int c = 0; c < 256; ++c) of[c] = CDxdTree::kClassOther;
        of[static_cast<unsigned char>('"')] = CDxdTree::kClassQuote;
        of[static_cast<unsigned char>('(')] = CDxdTree::kClassOpenParen;
        of[static_cast<unsigned char>(')')] = CDxdTree::kClassCloseParen;
        of[static_cast<unsigned char>('{')] = CDxdTree::kClassOpenBrace;
        of[static_cast<unsigned char>('}')] = CDxdTree::kClassCloseBrace;
        of[static_cast<unsigned char>(' ')] = CDxdTree::kClassBlank;
        of[static_cast<unsigned char>('\t')] = CDxdTree::kClassBlank;
        of[static_cast<unsigned char>('\r')] = CDxdTree::kClassLineEnd;
        of[static_cast<unsigned char>('\n')] = CDxdTree::kClassLineEnd;
        of[static_cast<unsigned char>('%')] = CDxdTree::kClassPercent;
    }
};

const CharClasses& TheCharClasses() {
    static const CharClasses classes;
    return classes;
}

}  // namespace

void CDxdTree::ThrowZeroByte() const {
    const std::string name =
        m_pathStack.empty() ? "the description" : WideToUtf8(m_pathStack.back());
    throw std::invalid_argument(name +
                                " holds a zero byte: it is no description text (UTF-16 or "
                                "binary data)");
}

// The statement loop of ScanStatement with this class's own steps, reading
// the buffer of the parser's own reader in place: the same steps, byte for
// byte, without a call per byte.
bool CDxdTree::ScanOwnStatement(bool skipEmptyLines) {
    auto* reader = static_cast<CBufferedReader*>(m_buffered);
    const BYTE* p = reader->Next();
    const BYTE* end = reader->Last();
    // The reader learns how far it was read before it reads on, and when the
    // statement ends.
    auto refill = [&]() {
        reader->Take(p);
        const bool more = reader->Refill();
        p = reader->Next();
        end = reader->Last();
        return more;
    };
    auto atEnd = [&]() { return p == end && !refill(); };
    auto readChar = [&]() -> int {
        if (m_pushedBack != -1) {
            const int ch = m_pushedBack;
            m_pushedBack = -1;
            return ch;
        }
        if (p == end && !refill()) return -1;
        const int ch = *p++;
        if (ch == 0) {
            reader->Take(p);
            ThrowZeroByte();
        }
        return ch;
    };
    auto pushBack = [&](int ch) {
        if (m_pushedBack == -1) m_pushedBack = ch;
    };
    auto append = [&](int ch) {
        if (m_tokenCount < 3) m_tokens[m_tokenCount].push_back(static_cast<char>(ch));
    };
    const BYTE* classOf = TheCharClasses().of;
    const RunStops& stops = TheRunStops();

    for (std::string& token : m_tokens) token.clear();
    m_tokenCount = 0;
    m_parenDepth = 0;
    int state = kStateBetween;

    if (skipEmptyLines && m_pushedBack == -1)
        while (p < end && (*p == '\r' || *p == '\n')) ++p;
    if (m_pushedBack == -1 && atEnd()) {
        reader->Take(p);
        return false;
    }

    while (m_pushedBack != -1 || !atEnd()) {
        int ch = readChar();
        if (ch < 0) break;
        if (state != kStateQuoted && (ch == '*' || ch == '/')) {
            // The byte after it, looked at in place when it is buffered: a
            // byte that makes no comment is read again next anyway.
            if (m_pushedBack == -1 && p < end && *p != (ch == '*' ? '%' : '/')) goto classify;
            const int second = readChar();
            if ((ch == '*' && second == '%') || (ch == '/' && second == '/')) {
                // A comment: the byte after the marker, then everything
                // through the next line end, then the byte after it.
                ++m_statementCount;
                if (readChar() < 0) break;
                for (;;) {
                    const int c = readChar();
                    if (c < 0) {
                        ch = -1;
                        break;
                    }
                    if (c == '\r' || c == '\n') {
                        ch = readChar();
                        break;
                    }
                }
                if (ch < 0) break;
            } else if (second >= 0) {
                pushBack(second);
            }
        }
    classify:
        const int charClass = classOf[ch];
        if (charClass == kClassLineEnd && state != kStateQuoted) break;
        if (m_tokenCount >= 3) continue;  // the rest of the line is ignored
        switch (state) {
            case kStateBetween:
                switch (charClass) {
                    case kClassQuote:
                        state = kStateQuoted;
                        break;
                    case kClassOpenParen:
                        append(ch);
                        m_parenDepth = 1;
                        state = kStateParen;
                        break;
                    case kClassOpenBrace:
                    case kClassCloseBrace:
                        if (m_tokenCount == 0) {
                            append(ch);
                            ++m_tokenCount;
                        } else {
                            pushBack(ch);
                        }
                        state = kStateEnd;
                        break;
                    case kClassBlank:
                        break;
                    default:
                        append(ch);
                        state = kStatePlain;
                        break;
                }
                break;
            case kStatePlain:
                switch (charClass) {
                    case kClassQuote:
                        ++m_tokenCount;
                        state = kStateQuoted;
                        break;
                    case kClassOpenParen:
                        append(ch);
                        m_parenDepth = 1;
                        state = kStateParen;
                        break;
                    case kClassOpenBrace:
                    case kClassCloseBrace:
                        pushBack(ch);
                        ++m_tokenCount;
                        state = kStateEnd;
                        break;
                    case kClassBlank:
                        ++m_tokenCount;
                        state = kStateBetween;
                        break;
                    default:
                        append(ch);
                        break;
                }
                break;
            case kStateParen:
                switch (charClass) {
                    case kClassOpenParen:
                        append(ch);
                        ++m_parenDepth;
                        break;
                    case kClassCloseParen:
                        append(ch);
                        if (--m_parenDepth == 0) {
                            ++m_tokenCount;
                            state = kStateBetween;
                        }
                        break;
                    case kClassBlank:
                        break;
                    default:
                        append(ch);
                        break;
                }
                break;
            default:
                if (charClass == kClassQuote && !m_escape) {
                    ++m_tokenCount;
                    state = kStateBetween;
                } else if (charClass == kClassPercent && !m_escape) {
                    m_escape = 1;
                } else {
                    append(ch);
                    m_escape = 0;
                }
                break;
        }
        if (state == kStateEnd) break;
        // Bytes that only join the token are taken as a run.
        if (m_tokenCount < 3 && m_pushedBack == -1) {
            const bool* stop = nullptr;
            if (state == kStatePlain) {
                stop = stops.plain;
            } else if (state == kStateParen) {
                stop = stops.paren;
            } else if (state == kStateQuoted && !m_escape) {
                stop = stops.quoted;
            }
            if (stop) {
                const BYTE* at = p;
                while (at < end && !stop[*at]) ++at;
                if (at != p)
                    m_tokens[m_tokenCount].append(reinterpret_cast<const char*>(p),
                                                  static_cast<size_t>(at - p));
                p = at;
            }
        }
    }
    reader->Take(p);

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
        const std::string& text = it != m_macros.end() ? it->second : part;
        if (expanded.size() + text.size() > kMaxTextLength) ThrowTextTooLong();
        expanded += text;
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
    if (m_opened && m_openedPath == path) {
        // LoadFile opened it to look at its first bytes.
        m_reader = std::move(m_opened);
        m_buffered = m_reader.get();
        m_pushedBack = -1;
        return true;
    }
    m_opened.reset();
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
        m_current = level->Last() ? level->Last() : level;
    } else {
        CParseNode* placeholder = NewNode();
        placeholder->Parent() = m_current;
        placeholder->m_level = placeholder;
        placeholder->SetLast(placeholder);
        m_current->m_firstChild = placeholder;
        m_current = placeholder;
    }
    ++m_depth;
}

bool CDxdTree::PopLevel() {
    if (m_depth <= 0) return false;
    CParseNode* first = LevelOf(m_current);
    if (!first->Parent()) return false;  // already at the top level
    m_current = first->Parent();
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

namespace {

using Same = CParseNode::LevelIndex::Same;

}  // namespace

void CDxdTree::BuildIndex(CParseNode* level) {
    level->SetIndex(m_store->NewIndex());
    for (CParseNode* n = level->m_next; n; n = n->m_next) IndexEntry(n);
}

void CDxdTree::IndexEntry(CParseNode* node) {
    CParseNode* level = LevelOf(node);
    if (!level->Index() || node == level || node->m_indexed) return;
    auto seqOf = [](const CParseNode* n) { return n->m_seq; };
    CParseNode::LevelIndex& index = *level->Index();
    InsertOrdered(index.ListOf(node->Keyword()), node, node->m_seq, seqOf);
    node->m_indexed = true;
    ChainSame(index, node);
}

void CDxdTree::TakeValue(CParseNode* node, const CParseNode::Text* value) {
    if (!(value->kind & kKindEverValue)) {
        value->kind |= kKindEverValue;
        value->soleEntry = node;
        return;
    }
    if ((value->kind & kKindManyEntries) || value->soleEntry == node) return;
    // A second entry takes the value: the first one joins its level's table
    // of pairs now, if it still holds the value there.
    value->kind |= kKindManyEntries;
    CParseNode* first = value->soleEntry;
    value->soleEntry = nullptr;
    if (first && first->m_indexed && first->Value() == value) {
        if (CParseNode* level = LevelOf(first); level->Index()) ChainSame(*level->Index(), first);
    }
}

void CDxdTree::ChainSame(CParseNode::LevelIndex& index, CParseNode* node) {
    // The sole entry of a value is found through the value itself.
    if (!(node->Value()->kind & kKindManyEntries)) return;
    Same& same = index.AddSame(node->Keyword(), node->Value());
    // Into the chain in level order; entries are nearly always appended.
    CParseNode* after = nullptr;
    if (same.last && same.last->m_seq < node->m_seq) {
        after = same.last;
    } else {
        for (CParseNode* n = same.first; n && n->m_seq < node->m_seq; n = n->SameNext()) after = n;
    }
    CTreeLink<CParseNode>& link = after ? after->SameNext() : same.first;
    node->SameNext() = link;
    link = node;
    if (!node->SameNext()) same.last = node;
}

void CParseNode::Unindex() {
    if (!m_indexed) return;
    m_indexed = false;
    CParseNode* level = m_level;
    if (!level)
        for (level = this; level->m_prev;) level = level->m_prev;
    if (!level->Index()) return;
    LevelIndex& index = *level->Index();
    if (std::vector<CParseNode*>* list = index.FindList(Keyword())) EraseOrdered(*list, this);
    UnchainSame(index);
}

void CParseNode::UnchainSame(LevelIndex& index) {
    if (LevelIndex::Same* same = index.FindSame(Keyword(), Value())) {
        CParseNode* before = nullptr;
        for (CParseNode* n = same->first; n && n != this; n = n->SameNext()) before = n;
        CTreeLink<CParseNode>& link = before ? before->SameNext() : same->first;
        if (link == this) {
            link = SameNext();
            if (same->last == this) same->last = before;
        }
    }
    SameNext() = nullptr;
}

void CDxdTree::UnindexEntry(CParseNode* node) { node->Unindex(); }

void CDxdTree::AppendEntry() {
    CParseNode* level = LevelOf(m_current);
    CParseNode* last = level->Last() ? level->Last() : m_current;
    while (last->m_next) last = last->m_next;
    CParseNode* node = NewNode();
    node->m_prev = last;
    node->m_level = level;
    node->m_seq = last->m_seq + 1;
    node->SetKeyword(m_store->empty);
    node->SetValue(m_store->empty);
    last->m_next = node;
    level->SetLast(node);
    m_current = node;
}

void CDxdTree::SetOwnEntry(const CParseNode::Text* keyword, const CParseNode::Text* value) {
    // A level's first node keeps its empty keyword and value.
    if (m_current->m_seq == 0) return;
    CParseNode* level = LevelOf(m_current);
    UnindexEntry(m_current);
    m_current->SetKeyword(keyword);
    m_current->SetValue(value);
    TakeValue(m_current, value);
    if (!level->Index() && level->Last() && level->Last()->m_seq >= kIndexedLevelSize) {
        BuildIndex(level);
    } else {
        IndexEntry(m_current);
    }
}

void CDxdTree::SetEntry(const std::string& keyword, const std::string& value) {
    SetOwnEntry(Intern(keyword), Intern(value));
}

void CDxdTree::SetOwnEntryValue(const CParseNode::Text* value) {
    CParseNode* node = m_current;
    if (node->m_seq == 0) return;  // as SetOwnEntry
    if (node->Value() == value) return;
    CParseNode* level = LevelOf(node);
    if (!node->m_indexed || !level->Index()) {
        node->SetValue(value);
        TakeValue(node, value);
        IndexEntry(node);
        return;
    }
    // The keyword stays: only the chain of the same keyword and value moves.
    node->UnchainSame(*level->Index());
    node->SetValue(value);
    TakeValue(node, value);
    ChainSame(*level->Index(), node);
}

void CDxdTree::SetEntryValue(const std::string& value) { SetOwnEntryValue(Intern(value)); }

CParseNode* CDxdTree::Nearest(const std::vector<CParseNode*>* matches) const {
    if (!matches || matches->empty()) return nullptr;
    const DWORD seq = m_current->m_seq;
    if (matches->back()->m_seq <= seq) return matches->back();
    auto after = std::upper_bound(matches->begin(), matches->end(), seq,
                                  [](DWORD s, const CParseNode* n) { return s < n->m_seq; });
    return after == matches->begin() ? matches->front() : *(after - 1);
}

bool CDxdTree::FindOwnEntryWithValue(const CParseNode::Text* keyword,
                                     const CParseNode::Text* value) {
    // A value no entry ever had needs no search for entries with it.
    if (!(value->kind & kKindEverValue)) return false;
    if (const CParseNode* level = LevelOf(m_current); level->Index()) {
        if (!(value->kind & kKindManyEntries)) {
            // The one entry that ever had the value, if it has it still,
            // here, under this keyword.
            CParseNode* sole = value->soleEntry;
            if (!sole || sole == level || !sole->m_indexed || sole->Value() != value ||
                sole->Keyword() != keyword || LevelOf(sole) != level)
                return false;
            m_current = sole;
            return true;
        }
        const Same* same = level->Index()->FindSame(keyword, value);
        if (!same || !same->first) return false;
        // The nearest at or before the current entry, else the first after.
        const DWORD seq = m_current->m_seq;
        CParseNode* found = same->last;
        if (found->m_seq > seq) {
            found = nullptr;
            for (CParseNode* n = same->first; n && n->m_seq <= seq; n = n->SameNext()) found = n;
        }
        m_current = found ? found : same->first;
        return true;
    }
    // A level's first node is a placeholder, never an entry to be found.
    auto matches = [&](const CParseNode* n) {
        return n->m_prev && n->Keyword() == keyword && n->Value() == value;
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

bool CDxdTree::FindEntryWithValue(const std::string& keyword, const std::string& value) {
    const CParseNode::Text* k = Find(keyword);
    const CParseNode::Text* v = k ? Find(value) : nullptr;
    return v && FindOwnEntryWithValue(k, v);
}

bool CDxdTree::FindOwnEntryByKeyword(const CParseNode::Text* keyword) {
    if (const CParseNode* level = LevelOf(m_current); level->Index()) {
        CParseNode* found = Nearest(level->Index()->FindList(keyword));
        if (found) m_current = found;
        return found != nullptr;
    }
    for (CParseNode* n = m_current; n && n->m_prev; n = n->m_prev) {
        if (n->Keyword() == keyword) {
            m_current = n;
            return true;
        }
    }
    for (CParseNode* n = m_current->m_next; n; n = n->m_next) {
        if (n->Keyword() == keyword) {
            m_current = n;
            return true;
        }
    }
    return false;
}

bool CDxdTree::FindEntryByKeyword(const std::string& keyword) {
    const CParseNode::Text* k = Find(keyword);
    return k && FindOwnEntryByKeyword(k);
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

// The insert step of an entry, for both kinds of tree: `steps` answers the
// questions and makes the changes, through this class's own steps on texts
// of the store or through the virtual steps a derived tree may replace.
template <typename Steps>
void CDxdTree::InsertEntry(Steps& steps) {
    if (steps.IsMergeBlock()) {
        // An existing block is continued by a following "{".
        if (steps.FindWithValue()) return;
    } else if (steps.FindByKeyword()) {
        if (!m_current->m_firstChild && !steps.IsRepeatable()) {
            steps.SetValue();  // the later declaration overrides
            return;
        }
        if (steps.FindWithValue()) {
            // A following "{" gives the entry a new block in place of the old.
            delete m_current->m_firstChild;
            return;
        }
    }
    steps.AppendAndSet();
}

void CDxdTree::AddOwnEntry(const CParseNode::Text* keyword, const CParseNode::Text* value) {
    if (!(keyword->kind & kKindKnown)) {
        keyword->kind |= static_cast<BYTE>(
            kKindKnown |
            (CDxdTree::IsMergeBlockKeyword(std::string(keyword->View())) ? kKindMerge : 0) |
            (CDxdTree::IsRepeatableKeyword(std::string(keyword->View())) ? kKindRepeatable : 0));
    }
    struct OwnSteps {
        CDxdTree& tree;
        const CParseNode::Text* keyword;
        const CParseNode::Text* value;
        bool IsMergeBlock() const { return keyword->kind & kKindMerge; }
        bool IsRepeatable() const { return keyword->kind & kKindRepeatable; }
        bool FindWithValue() const { return tree.FindOwnEntryWithValue(keyword, value); }
        bool FindByKeyword() const { return tree.FindOwnEntryByKeyword(keyword); }
        void SetValue() const { tree.SetOwnEntryValue(value); }
        void AppendAndSet() const {
            tree.CDxdTree::AppendEntry();
            tree.SetOwnEntry(keyword, value);
        }
    } steps{*this, keyword, value};
    InsertEntry(steps);
}

void CDxdTree::AddEntry(const std::string& keyword, const std::string& value) {
    if (typeid(*this) == typeid(CDxdTree)) {
        AddOwnEntry(Intern(keyword), Intern(value));
        return;
    }
    // A tree of another class goes through its own steps.
    struct VirtualSteps {
        CDxdTree& tree;
        const std::string& keyword;
        const std::string& value;
        bool IsMergeBlock() const { return tree.IsMergeBlockKeyword(keyword); }
        bool IsRepeatable() const { return tree.IsRepeatableKeyword(keyword); }
        bool FindWithValue() const { return tree.FindEntryWithValue(keyword, value); }
        bool FindByKeyword() const { return tree.FindEntryByKeyword(keyword); }
        void SetValue() const { tree.SetEntryValue(value); }
        void AppendAndSet() const {
            tree.AppendEntry();
            tree.SetEntry(keyword, value);
        }
    } steps{*this, keyword, value};
    InsertEntry(steps);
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
