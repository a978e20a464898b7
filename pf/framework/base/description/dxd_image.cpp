#include "framework/base/description/dxd_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/base/description/dxd_tree.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace Zqpf {

namespace {

constexpr BYTE kBuiltMagic[4] = {'B', 'D', 'X', 'D'};
constexpr BYTE kCacheMagic[4] = {'C', 'D', 'X', 'D'};

bool IsZero(const DxdRecord& r) {
    return r.keywordId == 0 && r.valueId == 0 && r.keywordHash == 0 && r.valueHash == 0 &&
           r.childLevel == 0;
}

}  // namespace

CDxdImage::CDxdImage() { m_header.sourceHash = kNoImageHash; }

CDxdImage::~CDxdImage() { Release(); }

void CDxdImage::Release() {
    if (m_mapping) ::munmap(m_mapping, m_mappingSize);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_owned = {};
    m_data = nullptr;
    m_size = 0;
}

// ---- Building ---------------------------------------------------------------

std::unique_ptr<CDxdImage> CDxdImage::Build(const CParseNode* root) {
    return BuildImage(root, false);
}

std::unique_ptr<CDxdImage> CDxdImage::BuildForMemory(const CParseNode* root) {
    return BuildImage(root, true);
}

std::unique_ptr<CDxdImage> CDxdImage::BuildImage(const CParseNode* root, bool allowWide) {
    if (!root) return nullptr;
    try {
        auto image = std::make_unique<CDxdImage>();
        const DWORD recordCount = image->CollectTexts(root);
        if (image->m_texts.size() > kMaxTexts) {
            if (!allowWide) return nullptr;
            image->m_wide = true;
        }
        if (!image->BuildStringPool(recordCount)) return nullptr;
        // The texts carry their ids now: the list goes before the records
        // take their memory.
        image->m_texts = {};
        image->WriteRecords(root);
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DWORD CDxdImage::CollectTexts(const CParseNode* root) {
    // Each text of the tree is met once per build: a first walk marks every
    // text with this build's number and counts them and the records, so
    // that the list is made at its size at once (a large description's list
    // grown step by step would leave as much again behind); a second walk
    // takes each marked text and marks it with a second number.
    static std::atomic<DWORD> builds{0};
    auto number = [&] {
        DWORD n = ++builds;
        return n != 0 ? n : ++builds;  // 0 marks a text no build met
    };
    const DWORD counted = number();
    const DWORD taken = number();
    size_t texts = 0;
    auto count = [&](const CParseNode::Text* text) {
        if (text->build == counted) return;
        text->build = counted;
        ++texts;
    };
    auto take = [&](const CParseNode::Text* text) {
        if (text->build != counted) return;
        text->build = taken;
        m_texts.push_back(text);
    };
    // Record 0, then every level (the top level and every block, empty or
    // not) with its entries and its terminator.
    ULONGLONG records = 2;
    m_levelCount = 1;
    std::vector<const CParseNode*> levels;
    for (const bool taking : {false, true}) {
        levels.assign(1, root);
        while (!levels.empty()) {
            const CParseNode* placeholder = levels.back();
            levels.pop_back();
            for (const CParseNode* e = placeholder->m_next; e; e = e->m_next) {
                if (taking) {
                    take(e->Keyword());
                    take(e->Value());
                } else {
                    ++records;
                    count(e->Keyword());
                    count(e->Value());
                }
                if (e->m_firstChild) {
                    if (!taking) {
                        ++records;
                        ++m_levelCount;
                    }
                    levels.push_back(e->m_firstChild);
                }
            }
        }
        if (!taking) m_texts.reserve(texts);
    }
    return records > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(records);
}

namespace {

// The texts in ascending byte order (as unsigned bytes: the order of
// std::string's comparison), by their first sixteen bytes first.  Texts hold
// no zero byte, so a shorter text padded with zeros still sorts before the
// longer texts it begins; texts of a description often share their first
// eight bytes ("Feature 12 option 3"), seldom sixteen.
void SortTexts(std::vector<const CParseNode::Text*>& texts) {
    struct Keyed {
        std::uint64_t high;
        std::uint64_t low;
        const CParseNode::Text* text;
    };
    auto key = [](std::string_view text, size_t from) {
        std::uint64_t k = 0;
        const size_t n = text.size() > from ? std::min<size_t>(text.size() - from, 8) : 0;
        for (size_t i = 0; i < n; ++i)
            k |= std::uint64_t{static_cast<unsigned char>(text[from + i])} << (56 - 8 * i);
        return k;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(texts.size());
    for (const CParseNode::Text* t : texts)
        keyed.push_back({key(t->View(), 0), key(t->View(), 8), t});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // The same first sixteen bytes: a text of at most sixteen comes first.
        const std::string_view x = a.text->View();
        const std::string_view y = b.text->View();
        if (x.size() <= 16 || y.size() <= 16) return x.size() < y.size();
        return x.substr(16) < y.substr(16);
    });
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = keyed[i].text;
}

}  // namespace

bool CDxdImage::BuildStringPool(DWORD recordCount) {
    if (m_texts.size() > kMaxTexts && !m_wide) return false;
    if (m_texts.size() >= 0xFFFFFFFFull) return false;
    // Beyond 16 bits an id keeps its high bits beside its record: seven for
    // a keyword (the eighth marks the record as an entry), eight for a value.
    if (m_wide && m_texts.size() >= (size_t{1} << 23)) return false;
    // Ids follow the ascending byte order of the texts.
    SortTexts(m_texts);
    ULONGLONG poolSize = 0;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const CParseNode::Text* t = m_texts[i];
        t->id = static_cast<DWORD>(i + 1);
        t->textHash = HashText(t->View().data(), t->length);
        poolSize += t->length + 1;
    }

    const DWORD indexEntries = static_cast<DWORD>(m_texts.size()) + 1u;
    const ULONGLONG indexOffset = kHeaderSize + ULONGLONG{kRecordSize} * recordCount;
    const ULONGLONG poolOffset = indexOffset + ULONGLONG{kIndexEntrySize} * indexEntries;
    const ULONGLONG total = poolOffset + poolSize;
    if (total > 0xFFFFFFFFull) return false;

    m_owned.assign(static_cast<size_t>(total), 0);
    m_data = m_owned.data();
    m_size = m_owned.size();
    m_indexEntries = indexEntries;
    if (m_wide) m_wideHigh.assign(2ull * recordCount, 0);
    m_header = DxdImageHeader{};
    std::memcpy(m_header.magic, kBuiltMagic, 4);
    m_header.version = 1;
    m_header.headerSize = kHeaderSize;
    m_header.totalSize = static_cast<DWORD>(total);
    m_header.recordCount = recordCount;
    m_header.indexEntries = static_cast<WORD>(indexEntries);  // low bits only when wide
    m_header.poolSize = static_cast<DWORD>(poolSize);
    m_header.recordsOffset = kHeaderSize;
    m_header.indexOffset = static_cast<DWORD>(indexOffset);
    m_header.poolOffset = static_cast<DWORD>(poolOffset);
    std::memcpy(m_owned.data(), &m_header, sizeof m_header);

    BYTE* index = m_owned.data() + m_header.indexOffset;
    BYTE* pool = m_owned.data() + m_header.poolOffset;
    std::memcpy(index, &indexEntries, 4);
    DWORD offset = 0;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const std::string_view text = m_texts[i]->View();
        std::memcpy(index + 4u * (i + 1), &offset, 4);
        if (!text.empty()) std::memcpy(pool + offset, text.data(), text.size());
        offset += static_cast<DWORD>(text.size()) + 1;  // the zero byte is already there
    }
    return true;
}

void CDxdImage::PutRecord(DWORD n, const DxdRecord& record) {
    std::memcpy(m_owned.data() + m_header.recordsOffset + ULONGLONG{kRecordSize} * n, &record,
                sizeof record);
}

void CDxdImage::WriteRecords(const CParseNode* root) {
    // Breadth first: each level is written whole, and the blocks of its
    // entries are queued to follow in the order of those entries.
    BYTE* records = m_owned.data() + m_header.recordsOffset;
    std::vector<std::pair<DWORD, const CParseNode*>> queue;
    queue.reserve(m_levelCount);
    queue.emplace_back(0, root->m_next);
    DWORD next = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const auto [parent, first] = queue[head];
        std::memcpy(records + ULONGLONG{kRecordSize} * parent + offsetof(DxdRecord, childLevel),
                    &next, 4);
        for (const CParseNode* e = first; e; e = e->m_next) {
            DxdRecord r{};
            const CParseNode::Text* keyword = e->Keyword();
            const CParseNode::Text* value = e->Value();
            // Ids beyond 16 bits keep their high bits beside the records,
            // with the mark that tells an entry from a terminator (whose
            // record may look alike).
            r.keywordId = static_cast<WORD>(keyword->id);
            r.valueId = static_cast<WORD>(value->id);
            if (m_wide) {
                m_wideHigh[2ull * next] = static_cast<BYTE>(0x80u | (keyword->id >> 16));
                m_wideHigh[2ull * next + 1] = static_cast<BYTE>(value->id >> 16);
            }
            r.keywordHash = keyword->textHash;
            r.valueHash = value->textHash;
            std::memcpy(records + ULONGLONG{kRecordSize} * next, &r, sizeof r);
            if (const CParseNode* block = e->m_firstChild) queue.emplace_back(next, block->m_next);
            ++next;
        }
        ++next;  // the level's terminator, zero already
    }
    DxdRecord zero{};
    zero.childLevel = next;
    PutRecord(0, zero);
}

SHORT CDxdImage::HashText(const char* text, size_t length) {
    WORD hash = 0;
    for (size_t i = 0; i < length; ++i)
        hash = static_cast<WORD>(hash * 137 + static_cast<signed char>(text[i]));
    return static_cast<SHORT>(hash);
}

// ---- Reading ----------------------------------------------------------------

namespace {

// The file read whole into memory the usual way, for files that cannot be
// mapped; empty when it cannot be read whole.
bool ReadWhole(const std::u16string& path, DWORD size, std::vector<BYTE>& bytes) {
    CZqFile file;
    if (!file.Open(path, CZqFile::kRead)) return false;
    bytes.resize(size);
    DWORD done = 0;
    while (done < size) {
        const DWORD got = file.Read(bytes.data() + done, size - done);
        if (got == 0) return false;  // a short read makes it no image
        done += got;
    }
    return true;
}

// Where this process found its image files on the host.  Finding the host
// file of a platform path walks its folders without case and resolves every
// link on the way, which costs more than checking a small image; a process
// that loads an image again from the same path opens it at the host path
// found the first time.  That path is kept only when it spells the platform
// path exactly (no component found without case, no link on the way, the
// open file confirmed to be the one at that path), and is taken again only
// while the drive maps to the same folder and the file opened there is the
// very file found then (device, file number and change time): a file
// replaced, a folder renamed or a link put in its place sends the path
// through the full lookup again, and no other file is ever read through it.
class HostFiles {
  public:
    static HostFiles& Instance() {
        static HostFiles* files = new HostFiles;  // used until exit
        return *files;
    }

    // A descriptor of the path's host file opened for reading, with its
    // status in `st`; -1 when there is no such host file or it cannot be
    // opened or queried, with `absent` set when the file layer placed the
    // path and nothing is there (no other way of reading it would find it).
    int OpenForReading(const std::u16string& path, struct stat& st, bool& absent) {
        absent = false;
        // Only "X:\..." paths; the drive's host folder is part of the key.
        std::string key;
        if (path.size() > 3 && path[1] == u':' && path[2] == u'\\') {
            key = PfHostPath(path.substr(0, 3));
            if (!key.empty()) key += '\0' + WideToUtf8(path);
        }
        if (!key.empty()) {
            Found known;
            {
                std::lock_guard guard(m_lock);
                if (auto it = m_found.find(key); it != m_found.end()) known = it->second;
            }
            if (!known.host.empty()) {
                const int fd = ::open(known.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                if (fd >= 0 && ::fstat(fd, &st) == 0 && known.IsFile(st)) return fd;
                if (fd >= 0) ::close(fd);
                std::lock_guard guard(m_lock);
                m_found.erase(key);
            }
        }
        const std::string host = PfConfinedHostPath(path);
        if (host.empty()) return -1;
        const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            absent = errno == ENOENT;
            return -1;
        }
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return -1;
        }
        if (!key.empty() && S_ISREG(st.st_mode) && PfPlatformPath(host) == path &&
            OpenedAt(fd, host)) {
            std::lock_guard guard(m_lock);
            if (m_found.size() >= kKept) m_found.clear();
            m_found[key] = Found{host, st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
        }
        return fd;
    }

  private:
    static constexpr size_t kKept = 64;

    struct Found {
        std::string host;
        dev_t device = 0;
        ino_t number = 0;
        time_t changed = 0;
        long changedNs = 0;
        bool IsFile(const struct stat& st) const {
            return S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == number &&
                   st.st_ctim.tv_sec == changed && st.st_ctim.tv_nsec == changedNs;
        }
    };

    // True when the open file is the one at `host`, reached without a link.
    static bool OpenedAt(int fd, const std::string& host) {
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        std::string real(host.size() + 1, '\0');
        const ssize_t length = ::readlink(link, real.data(), real.size());
        return length >= 0 && static_cast<size_t>(length) == host.size() &&
               real.compare(0, host.size(), host) == 0;
    }

    std::mutex m_lock;
    std::unordered_map<std::string, Found> m_found;
};

}  // namespace

std::unique_ptr<CDxdImage> CDxdImage::LoadFile(const std::u16string& path) {
    return LoadMapped(path, false);
}

std::unique_ptr<CDxdImage> CDxdImage::LoadCacheFile(const std::u16string& path) {
    return LoadMapped(path, true);
}

std::unique_ptr<CDxdImage> CDxdImage::LoadMapped(const std::u16string& path, bool checkOnUse) {
    try {
        auto image = std::make_unique<CDxdImage>();
        auto acceptable = [](ULONGLONG size) { return size > kHeaderSize && size <= kMaxFileSize; };

        // The file is mapped read-only and used in place.  Cache files are
        // replaced by renaming a new file over them, never rewritten in
        // place, so a mapping keeps the bytes it was made with.  A file read
        // through at once has its pages read in one go; one checked on use
        // gets only the pages its lookups touch.
        struct stat st {};
        bool absent = false;
        const int fd = HostFiles::Instance().OpenForReading(path, st, absent);
        // A missing file (the usual case for a cache not yet written) is not
        // looked for a second time.
        if (absent) return image;
        if (fd >= 0) {
            void* view = MAP_FAILED;
            size_t size = 0;
            if (S_ISREG(st.st_mode) && acceptable(static_cast<ULONGLONG>(st.st_size))) {
                size = static_cast<size_t>(st.st_size);
                view = ::mmap(nullptr, size, PROT_READ,
                              MAP_PRIVATE | (checkOnUse ? 0 : MAP_POPULATE), fd, 0);
            }
            ::close(fd);
            if (view == MAP_FAILED) return image;
            image->m_mapping = view;
            image->m_mappingSize = size;
            image->m_data = static_cast<const BYTE*>(view);
            image->m_size = size;
            if (checkOnUse) image->m_path = path;
            image->Accept(checkOnUse);
            return image;
        }

        // Not reachable as a host file: read through the file functions,
        // with the size its directory entry gives.
        WIN32_FIND_DATAW data{};
        if (!FindFileData(path, data) || data.nFileSizeHigh != 0 ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !acceptable(data.nFileSizeLow))
            return image;
        std::vector<BYTE> bytes;
        if (!ReadWhole(path, data.nFileSizeLow, bytes)) return image;
        return LoadFromBytes(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CDxdImage> CDxdImage::LoadFromBytes(std::vector<BYTE> bytes) {
    auto image = std::make_unique<CDxdImage>();
    if (bytes.size() <= kHeaderSize) return image;
    image->m_owned = std::move(bytes);
    image->m_data = image->m_owned.data();
    image->m_size = image->m_owned.size();
    image->Accept();
    return image;
}

void CDxdImage::Accept(bool checkOnUse) {
    std::memcpy(&m_header, m_data, sizeof m_header);
    m_indexEntries = m_header.indexEntries;
    m_checkOnUse = checkOnUse;
    m_whole = checkOnUse ? 0 : 1;
    if (!(checkOnUse ? ValidateLayout() : Validate())) {
        m_checkOnUse = false;
        m_path.clear();
        Release();
        m_header = DxdImageHeader{};
        m_header.sourceHash = kNoImageHash;
        m_indexEntries = 0;
    }
}

DWORD CDxdImage::ReadIndex(DWORD i) const {
    DWORD value = 0;
    std::memcpy(&value, m_data + m_header.indexOffset + ULONGLONG{kIndexEntrySize} * i, 4);
    return value;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZQPF_DXD_VECTOR_PASS 1

bool VectorPassAvailable() {
    static const bool available =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return available;
}

__attribute__((target("avx2"))) DWORD LargestOfVector(const BYTE* values, DWORD count) {
    __m256i largest = _mm256_setzero_si256();
    DWORD i = 0;
    for (; i + 8 <= count; i += 8)
        largest = _mm256_max_epu32(
            largest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 4ull * i)));
    alignas(32) DWORD lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
    DWORD answer = 0;
    for (DWORD lane : lanes) answer = std::max(answer, lane);
    for (; i < count; ++i) {
        DWORD value;
        std::memcpy(&value, values + 4ull * i, 4);
        answer = std::max(answer, value);
    }
    return answer;
}
#endif

// The largest of `count` 32-bit numbers at `values` (0 for none).
DWORD LargestOf(const BYTE* values, DWORD count) {
#ifdef ZQPF_DXD_VECTOR_PASS
    if (VectorPassAvailable()) return LargestOfVector(values, count);
#endif
    DWORD largest = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD value;
        std::memcpy(&value, values + 4ull * i, 4);
        largest = std::max(largest, value);
    }
    return largest;
}

}  // namespace

bool CDxdImage::ValidateLayout() const {
    const DxdImageHeader& h = m_header;
    const ULONGLONG size = m_size;

    // The sizes and counts must describe exactly these bytes.
    if (h.headerSize < kHeaderSize || h.recordsOffset != h.headerSize) return false;
    if (h.indexOffset != ULONGLONG{h.recordsOffset} + ULONGLONG{kRecordSize} * h.recordCount)
        return false;
    if (h.poolOffset != ULONGLONG{h.indexOffset} + ULONGLONG{kIndexEntrySize} * h.indexEntries)
        return false;
    if (h.totalSize != ULONGLONG{h.poolOffset} + h.poolSize || h.totalSize != size) return false;
    // Record 0 and the top level's terminator, and index entry 0.
    if (h.recordCount < 2 || h.indexEntries < 1) return false;
    DxdRecord first;
    std::memcpy(&first, m_data + h.recordsOffset, sizeof first);
    if (first.childLevel != h.recordCount) return false;
    if ((ReadIndex(0) & 0xFFFF) != h.indexEntries) return false;
    // The pool ends with a zero byte, so every text that starts inside it
    // ends inside it; the last record closes a level, so that every walk
    // along a level ends inside the table.
    if (h.indexEntries > 1 && (h.poolSize == 0 || m_data[h.poolOffset + h.poolSize - 1] != 0))
        return false;
    DxdRecord last;
    std::memcpy(&last, m_data + h.recordsOffset + ULONGLONG{kRecordSize} * (h.recordCount - 1),
                sizeof last);
    return IsZero(last);
}

bool CDxdImage::ValidateContents() const {
    const DxdImageHeader& h = m_header;
    // Every text starts inside the pool.
    if (h.indexEntries > 1) {
        const BYTE* index = m_data + h.indexOffset;
        if (LargestOf(index + 4, h.indexEntries - 1u) >= h.poolSize) return false;
    }
    return CheckRecords(h, m_data, RecordCheck::kAny);
}

bool CDxdImage::TextsMatchRecords() const {
    const DxdImageHeader& h = m_header;
    const char* pool = reinterpret_cast<const char*>(m_data + h.poolOffset);
    // One hash a text, worked out once; the pool ends with a zero byte, so
    // each text ends inside it.
    std::vector<SHORT> hashes(h.indexEntries, 0);
    const char* previous = nullptr;
    for (DWORD id = 1; id < h.indexEntries; ++id) {
        const char* text = pool + ReadIndex(id);
        if (previous != nullptr &&
            std::strcmp(previous, text) >= 0)  // strcmp compares bytes as unsigned
            return false;
        previous = text;
        hashes[id] = HashText(text, std::strlen(text));
    }
    for (DWORD n = 1; n < h.recordCount; ++n) {
        const DxdRecord r = GetRecord(n);
        if (IsZero(r)) continue;
        if (r.keywordHash != hashes[r.keywordId] || r.valueHash != hashes[r.valueId]) return false;
    }
    return true;
}

bool CDxdImage::IsWholeTree() const {
    if (!IsValid()) return false;
    int known = m_whole.load(std::memory_order_acquire);
    if (known == 0) {
        known = ValidateContents() && TextsMatchRecords() ? 1 : 2;
        m_whole.store(known, std::memory_order_release);
        if (known == 2) NoteDamage("a record or text index entry fails its check");
    }
    return known == 1;
}

namespace {

std::atomic<CDxdImage::DamageReporter> g_damageReporter{nullptr};

}  // namespace

void CDxdImage::SetDamageReporter(DamageReporter reporter) { g_damageReporter = reporter; }

void CDxdImage::NoteDamage(const char* what) const {
    if (!m_checkOnUse || m_damageNoted.exchange(true)) return;
    if (const DamageReporter report = g_damageReporter.load()) report(m_path, what);
    DeleteFileW(m_path.c_str());
}

namespace {

// A record of the table by number, read in place.
struct RecordTable {
    const BYTE* records;
    DWORD count;
    DxdRecord operator()(DWORD n) const {
        DxdRecord r;
        std::memcpy(&r, records + ULONGLONG{CDxdImage::kRecordSize} * n, sizeof r);
        return r;
    }
};

// Every entry names existing texts; every block starts a level of its own
// after its entry, and no level is the block of two entries: the levels form
// a tree, and each is walked once.  Blocks of a built image follow in the
// order of their entries: their first records rise, which also shows that no
// level has two owners.  The depth of each block is known when its level is
// reached, from a queue of the blocks still ahead; any other order takes the
// check of LevelsInAnyOrderFormTree.
bool LevelsInAnyOrderFormTree(const DxdImageHeader& h, RecordTable record);

bool LevelsFormTree(const DxdImageHeader& h, RecordTable record) {
    struct Pending {
        DWORD start;
        WORD depth;
    };
    std::vector<Pending> ahead;
    ahead.reserve(std::min<size_t>(h.recordCount / 4 + 1, size_t{1} << 20));
    size_t head = 0;
    DWORD lastChild = 0;
    WORD levelDepth = 0;
    // Text ids lie in 1 .. indexEntries - 1: checked without a branch per
    // record, the result looked at once after the pass.
    const DWORD idLimit = h.indexEntries - 1u;
    DWORD badIds = 0;
    const BYTE* at = record.records + CDxdImage::kRecordSize;
    for (DWORD n = 1; n < h.recordCount; ++n, at += CDxdImage::kRecordSize) {
        std::uint64_t ids;  // keyword id, value id, keyword hash, value hash
        DWORD child;
        std::memcpy(&ids, at, 8);
        std::memcpy(&child, at + 8, 4);
        if ((ids | child) == 0) {
            // The next level starts: its depth is its owner's plus one, 0
            // for a level that no entry owns.
            levelDepth = 0;
            if (head < ahead.size() && ahead[head].start == n + 1) levelDepth = ahead[head++].depth;
            continue;
        }
        const DWORD keywordId = static_cast<DWORD>(ids & 0xFFFF);
        const DWORD valueId = static_cast<DWORD>((ids >> 16) & 0xFFFF);
        badIds |= static_cast<DWORD>(keywordId - 1u >= idLimit) |
                  static_cast<DWORD>(valueId - 1u >= idLimit);
        if (child != 0) {
            if (child <= n || child >= h.recordCount || !IsZero(record(child - 1))) return false;
            if (child <= lastChild) return LevelsInAnyOrderFormTree(h, record);
            lastChild = child;
            if (levelDepth >= CDxdImage::kMaxNestingDepth) return false;
            ahead.push_back({child, static_cast<WORD>(levelDepth + 1)});
        }
    }
    return badIds == 0;
}

bool LevelsInAnyOrderFormTree(const DxdImageHeader& h, RecordTable record) {
    std::vector<bool> owned(h.recordCount, false);
    // The depth of each level by its first record, so that no image nests
    // deeper than a parsed description may: a block's level follows its
    // entry, so its owner's depth is known when it is reached.
    std::vector<WORD> depth(h.recordCount, 0);
    DWORD levelStart = 1;
    for (DWORD n = 1; n < h.recordCount; ++n) {
        const DxdRecord r = record(n);
        if (IsZero(r)) {
            levelStart = n + 1;
            continue;
        }
        if (r.keywordId == 0 || r.keywordId >= h.indexEntries || r.valueId == 0 ||
            r.valueId >= h.indexEntries)
            return false;
        if (r.childLevel != 0) {
            const DWORD c = r.childLevel;
            if (c <= n || c >= h.recordCount || !IsZero(record(c - 1)) || owned[c]) return false;
            owned[c] = true;
            if (depth[levelStart] >= CDxdImage::kMaxNestingDepth) return false;
            depth[c] = static_cast<WORD>(depth[levelStart] + 1);
        }
    }
    return true;
}

// Breadth-first trees, as every built image holds: every entry names
// existing texts, and the blocks named by the entries, read in the order of
// the table, are exactly the levels below the top one in the order they
// start.  Then each level but the top one is the block of one entry that
// comes before it, and the levels follow breadth first: the levels of one
// depth follow each other, and the first block named from a depth is the
// first level of the next, so a level's depth is known without a queue of
// the blocks ahead.  The last record is checked before.

// One pass, each record read once, the few counters in registers.
bool BreadthFirstTreeScalar(const DxdImageHeader& h, const BYTE* records) {
    const DWORD count = h.recordCount;
    const DWORD idLimit = h.indexEntries - 1u;
    DWORD bad = 0;
    // Terminators less blocks: every level but the top one is a block.
    DWORD levelsLessBlocks = 0;
    DWORD lastChild = 0, depth = 0, nextDepthStart = 0;
    for (DWORD n = 1; n < count; ++n) {
        const BYTE* at = records + ULONGLONG{CDxdImage::kRecordSize} * n;
        std::uint64_t ids;  // keyword id, value id, keyword hash, value hash
        DWORD child;
        std::memcpy(&ids, at, 8);
        std::memcpy(&child, at + 8, 4);
        if ((ids | child) == 0) {
            ++levelsLessBlocks;
            if (n + 1 == nextDepthStart) {
                ++depth;
                nextDepthStart = 0;
            }
            continue;
        }
        const DWORD keywordId = static_cast<DWORD>(ids & 0xFFFF);
        const DWORD valueId = static_cast<DWORD>((ids >> 16) & 0xFFFF);
        bad |= static_cast<DWORD>(keywordId - 1u >= idLimit) |
               static_cast<DWORD>(valueId - 1u >= idLimit);
        if (child != 0) {
            // Rising blocks, each after its entry and inside the table.
            if (child <= n || child >= count || child <= lastChild) return false;
            const BYTE* before = records + ULONGLONG{CDxdImage::kRecordSize} * (child - 1);
            std::uint64_t head;
            DWORD tail;
            std::memcpy(&head, before, 8);
            std::memcpy(&tail, before + 8, 4);
            bad |= static_cast<DWORD>((head | tail) != 0) |
                   static_cast<DWORD>(depth >= CDxdImage::kMaxNestingDepth);
            lastChild = child;
            --levelsLessBlocks;
            if (nextDepthStart == 0) nextDepthStart = child;
        }
    }
    // The last record closes a level and starts none.
    return bad == 0 && levelsLessBlocks == 1;
}

#ifdef ZQPF_DXD_VECTOR_PASS

// For each set of up to eight lanes, the lane numbers of the set ones first:
// what gathers the chosen lanes of a vector to its front.
struct LaneGathers {
    std::uint64_t lanes[256];
    constexpr LaneGathers() : lanes() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            std::uint64_t packed = 0;
            unsigned at = 0;
            for (unsigned lane = 0; lane < 8; ++lane)
                if (mask & (1u << lane)) packed |= std::uint64_t{lane} << (8 * at++);
            lanes[mask] = packed;
        }
    }
};
constexpr LaneGathers kLaneGathers;

// Eight records at a time in vector registers.  The blocks named are
// gathered into `blocks` (room for `capacity` and eight more) in table order;
// each level start found is compared with the block gathered for it, which
// lies before it in the table, so the two sequences are compared without
// storing the second.  The state lives in locals of the pass, so that it
// stays in registers.
struct VectorPassState {
    // The larger text id less one of every entry, at most, and all ones in
    // the lanes whose blocks all lay after their entries.
    __m256i largestId;
    __m256i blocksAhead;
    DWORD named;
    DWORD reached;
    DWORD depth;
    DWORD nextDepthFirst;
};

// The lanes of `mask` gathered to the front, as a permutation.
__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i LaneOrder(unsigned mask) {
    return _mm256_cvtepu8_epi32(
        _mm_cvtsi64_si128(static_cast<long long>(kLaneGathers.lanes[mask])));
}

// Reaching the first level of the next depth (the block numbered
// `nextDepthFirst`, among the `starts` level starts of a step) makes the
// number of blocks named before it the number of the first level of the
// depth after it.  Depth 0 when a depth is deeper than an image may nest.
struct Depths {
    DWORD depth;
    DWORD nextDepthFirst;
};
__attribute__((noinline)) Depths EnterDepths(Depths at, DWORD reached, DWORD namedBefore,
                                             unsigned childMask, unsigned startMask, DWORD starts) {
    while (at.nextDepthFirst - reached < starts) {
        unsigned rest = startMask;
        for (DWORD k = reached; k < at.nextDepthFirst; ++k) rest &= rest - 1;
        const unsigned lane = static_cast<unsigned>(__builtin_ctz(rest));
        if (++at.depth > CDxdImage::kMaxNestingDepth) return {0, 0};
        at.nextDepthFirst =
            namedBefore + static_cast<DWORD>(__builtin_popcount(childMask & ((2u << lane) - 1u)));
    }
    return at;
}

// Records n .. n + 7 at `at`, of which the lanes in `present` count.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool VectorStep(
    VectorPassState& state, DWORD* blocks, DWORD capacity, const BYTE* at, DWORD n,
    unsigned present) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 64));
    // The three 32-bit fields of each record, one vector each: ids, hashes
    // and child levels.
    const __m256i ids =
        _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v0, v1, 0x92), v2, 0x24),
                                    _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256i hashes =
        _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v0, v1, 0x24), v2, 0x49),
                                    _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    const __m256i children =
        _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v0, v1, 0x49), v2, 0x92),
                                    _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    const __m256i terminator =
        _mm256_cmpeq_epi32(_mm256_or_si256(_mm256_or_si256(ids, hashes), children), zero);
    // Text ids in 1 .. indexEntries - 1: the larger of both less one (an id
    // 0 wraps to the largest number) must stay below indexEntries - 1.
    const __m256i largest =
        _mm256_max_epu32(_mm256_sub_epi32(_mm256_and_si256(ids, _mm256_set1_epi32(0xFFFF)), one),
                         _mm256_sub_epi32(_mm256_srli_epi32(ids, 16), one));
    // A block after its entry (child levels compared as signed: one past 2^31
    // is refused too, as no table is that long).
    const __m256i numbers = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i noChild = _mm256_cmpeq_epi32(children, zero);
    const __m256i childOk = _mm256_or_si256(noChild, _mm256_cmpgt_epi32(children, numbers));
    state.largestId = _mm256_max_epu32(state.largestId, _mm256_andnot_si256(terminator, largest));
    state.blocksAhead = _mm256_and_si256(state.blocksAhead, childOk);
    const unsigned childMask =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(noChild))) & present;
    const unsigned startMask =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(terminator))) & present;

    const DWORD namedBefore = state.named;
    if (state.named + 8 > capacity) return false;  // more blocks than a tree's table holds
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blocks + state.named),
                        _mm256_permutevar8x32_epi32(children, LaneOrder(childMask)));
    state.named += static_cast<DWORD>(__builtin_popcount(childMask));
    if (startMask == 0) return true;

    // Every level start must be the next block named before it.
    const DWORD starts = static_cast<DWORD>(__builtin_popcount(startMask));
    if (state.reached + starts > state.named) return false;
    const __m256i found =
        _mm256_permutevar8x32_epi32(_mm256_add_epi32(numbers, one), LaneOrder(startMask));
    const __m256i expected =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + state.reached));
    const unsigned same = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(found, expected))));
    const unsigned wanted = (1u << starts) - 1u;
    if ((same & wanted) != wanted) return false;
    if (state.nextDepthFirst - state.reached < starts) {
        const Depths depths = EnterDepths({state.depth, state.nextDepthFirst}, state.reached,
                                          namedBefore, childMask, startMask, starts);
        if (depths.depth == 0) return false;
        state.depth = depths.depth;
        state.nextDepthFirst = depths.nextDepthFirst;
    }
    state.reached += starts;
    return true;
}

__attribute__((target("avx2,popcnt"))) bool BreadthFirstTreeVector(const DxdImageHeader& h,
                                                                   const BYTE* records,
                                                                   DWORD* blocks, DWORD capacity) {
    // Without texts no entry can name one: the check below needs a limit
    // above 0.
    if (h.indexEntries < 2) return BreadthFirstTreeScalar(h, records);
    VectorPassState state{_mm256_setzero_si256(), _mm256_set1_epi32(-1), 0, 0, 0, 0};
    // Records 1 .. count - 2: the last one is a terminator that starts no
    // level, checked before.
    const DWORD end = h.recordCount - 1;
    DWORD n = 1;
    for (; n + 8 <= end; n += 8) {
        if (!VectorStep(state, blocks, capacity, records + ULONGLONG{CDxdImage::kRecordSize} * n, n,
                        0xFF))
            return false;
    }
    if (n < end) {
        // The last few records, the rest of the eight read as zero.
        alignas(32) BYTE tail[3 * 32] = {};
        const DWORD lanes = end - n;
        std::memcpy(tail, records + ULONGLONG{CDxdImage::kRecordSize} * n,
                    size_t{CDxdImage::kRecordSize} * lanes);
        if (!VectorStep(state, blocks, capacity, tail, n, (1u << lanes) - 1u)) return false;
    }
    const __m256i idLimit = _mm256_set1_epi32(static_cast<int>(h.indexEntries - 1u));
    const __m256i idOutside =
        _mm256_cmpeq_epi32(_mm256_max_epu32(state.largestId, idLimit), state.largestId);
    return _mm256_testz_si256(idOutside, idOutside) &&
           _mm256_testc_si256(state.blocksAhead, _mm256_set1_epi32(-1)) &&
           state.reached == state.named;
}

#endif

}  // namespace

bool CDxdImage::CheckRecords(const DxdImageHeader& h, const BYTE* data, RecordCheck check) {
    const RecordTable record{data + h.recordsOffset, h.recordCount};
    // The last record closes a level, so that every walk ends inside the
    // table.
    if (!IsZero(record(h.recordCount - 1))) return false;
    if (check == RecordCheck::kFull) return LevelsFormTree(h, record);
    if (check == RecordCheck::kBreadthFirstScalar) return BreadthFirstTreeScalar(h, record.records);
    bool breadthFirst = false;
#ifdef ZQPF_DXD_VECTOR_PASS
    if (VectorPassAvailable()) {
        // A tree names fewer blocks than half its records.  Each step stores
        // and reads eight at a time: eight more for the last ones.
        const DWORD capacity = h.recordCount / 2 + 8;
        std::unique_ptr<DWORD[]> blocks(new DWORD[capacity + 8]);
        breadthFirst = BreadthFirstTreeVector(h, record.records, blocks.get(), capacity);
    } else {
        breadthFirst = BreadthFirstTreeScalar(h, record.records);
    }
#else
    breadthFirst = BreadthFirstTreeScalar(h, record.records);
#endif
    if (check == RecordCheck::kBreadthFirst) return breadthFirst;
    // Any table the breadth-first pass does not vouch for gets the full
    // check, which decides.
    return breadthFirst || LevelsFormTree(h, record);
}

DWORD CDxdImage::GetTextCount() const { return IsValid() ? m_indexEntries - 1u : 0; }

DWORD CDxdImage::GetChildLevel(DWORD n) const {
    const DWORD child = GetRecord(n).childLevel;
    if (child == 0 || !m_checkOnUse) return child;
    // A block starts a level of its own after its entry: the record before
    // it closes a level.  So each step down leads further into the table.
    if (child <= n || child >= m_header.recordCount || !IsZero(GetRecord(child - 1))) {
        NoteDamage("a block that starts no level of its own");
        return 0;
    }
    return child;
}

DxdRecord CDxdImage::GetRecord(DWORD n) const {
    DxdRecord r{};
    if (IsValid() && n < m_header.recordCount)
        std::memcpy(&r, m_data + m_header.recordsOffset + ULONGLONG{kRecordSize} * n, sizeof r);
    return r;
}

bool CDxdImage::IsEntry(DWORD n) const {
    if (m_wide) return n >= 1 && n < GetRecordCount() && (m_wideHigh[2ull * n] & 0x80u);
    return n >= 1 && !IsZero(GetRecord(n));
}

DWORD CDxdImage::GetKeywordId(DWORD n) const {
    const DWORD low = GetRecord(n).keywordId;
    if (!m_wide || n >= GetRecordCount()) return low;
    return low | (DWORD{m_wideHigh[2ull * n] & 0x7Fu} << 16);
}

DWORD CDxdImage::GetValueId(DWORD n) const {
    const DWORD low = GetRecord(n).valueId;
    if (!m_wide || n >= GetRecordCount()) return low;
    return low | (DWORD{m_wideHigh[2ull * n + 1]} << 16);
}

const char* CDxdImage::GetText(DWORD id) const {
    if (!IsValid() || id == 0 || id >= m_indexEntries) {
        if (id != 0) NoteDamage("a text id outside the index");
        return "";
    }
    const DWORD offset = ReadIndex(id);
    if (m_checkOnUse && offset >= m_header.poolSize) {
        NoteDamage("a text outside the pool");
        return "";
    }
    return reinterpret_cast<const char*>(m_data + m_header.poolOffset + offset);
}

std::vector<BYTE> CDxdImage::GetBytes() const {
    return m_data ? std::vector<BYTE>(m_data, m_data + m_size) : std::vector<BYTE>();
}

void CDxdImage::MakeWritable() {
    if (!m_mapping) return;
    std::vector<BYTE> copy(m_data, m_data + m_size);
    ::munmap(m_mapping, m_mappingSize);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_owned = std::move(copy);
    m_data = m_owned.data();
}

// ---- Writing ----------------------------------------------------------------

bool CDxdImage::WriteFile(const std::u16string& path) const {
    if (!IsStorable()) return false;
    CZqFile file;
    if (!file.Open(path, CZqFile::kWrite)) return false;
    return file.Write(m_data, static_cast<DWORD>(m_size)) == m_size;
}

void CDxdImage::SetCacheIdentity(DWORD sourceHash) {
    std::memcpy(m_header.magic, kCacheMagic, 4);
    m_header.sourceHash = sourceHash;
    if (IsValid()) {
        MakeWritable();
        std::memcpy(m_owned.data() + offsetof(DxdImageHeader, magic), kCacheMagic, 4);
        std::memcpy(m_owned.data() + offsetof(DxdImageHeader, sourceHash), &sourceHash, 4);
    }
}

bool CDxdImage::WriteCacheFile(const std::vector<std::u16string>& locations, DWORD sourceHash) {
    if (!IsStorable()) return false;
    SetCacheIdentity(sourceHash);
    for (const std::u16string& path : locations)
        if (!path.empty() && WriteOneCacheFile(path)) return true;
    return false;
}

bool CDxdImage::WriteOneCacheFile(const std::u16string& path) {
    WIN32_FIND_DATAW old{};
    const bool existed =
        FindFileData(path, old) && !(old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);

    const std::u16string temp =
        path + u"." + Utf8ToWide(std::to_string(GetCurrentProcessId())) + u".tmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;

    // The header, the records, the index and the pool follow each other
    // without a gap in the image's bytes (the checks of every image hold
    // that), so the file is written in one call, and whatever a short write
    // left out shows in the count.
    const DxdImageHeader& h = m_header;
    ULONGLONG written = 0;
    if (m_size == h.totalSize) {
        DWORD done = 0;
        if (::WriteFile(file, m_data, static_cast<DWORD>(m_size), &done, nullptr)) written = done;
    }
    if (existed) SetFileTime(file, nullptr, nullptr, &old.ftLastWriteTime);
    CloseHandle(file);

    if (written != h.totalSize ||
        !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace Zqpf
