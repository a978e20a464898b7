/*
 * Packs a parsed description tree into one contiguous buffer of header, records, text index and
 * text pool, and reads such a buffer back from a file. Building counts the records and gathers the
 * distinct texts first, because every offset depends on both totals, then lays out the buffer and
 * fills in the records. Loading accepts bytes only after Validate has checked them as a whole, so
 * the accessors can then follow offsets with few checks of their own. m_header is a copy of the
 * buffer's first bytes, and the two must be changed together.
 */
#include "framework/base/dxd_image.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>

#include "framework/base/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/base/zqfile.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace Zqpf {

namespace {

constexpr BYTE kBuiltMagic[4] = {'B', 'D', 'X', 'D'};
constexpr BYTE kCacheMagic[4] = {'C', 'D', 'X', 'D'};

// An all-zero record closes a level. An entry cannot be mistaken for one, since even an empty text
// gets an id of 1 or more.
bool IsZero(const DxdRecord& r) {
    return r.keywordId == 0 && r.valueId == 0 && r.keywordHash == 0 && r.valueHash == 0 &&
           r.childLevel == 0;
}

// Calls `visit` for every entry of every level below `root` (the top level's
// first node), without recursion.
template <typename Visit>
void ForEachEntry(const CParseNode* root, Visit visit) {
    // Each stacked pointer is a level's placeholder node, so the walk starts at its successor.
    // Blocks are visited in stack order, not in the order of the records; that suits counting and
    // collecting, but not numbering.
    std::vector<const CParseNode*> levels{root};
    while (!levels.empty()) {
        const CParseNode* placeholder = levels.back();
        levels.pop_back();
        for (const CParseNode* e = placeholder->GetNext(); e; e = e->GetNext()) {
            visit(e);
            if (e->GetFirstChild()) levels.push_back(e->GetFirstChild());
        }
    }
}

}  // namespace

// Until a build or load succeeds the hash says that there is no image; LoadFromBytes returns to
// this same state when it refuses its input.
CDxdImage::CDxdImage() { m_header.sourceHash = kNoImageHash; }

CDxdImage::~CDxdImage() = default;

// ---- Building ---------------------------------------------------------------

std::unique_ptr<CDxdImage> CDxdImage::Build(const CParseNode* root) {
    // Null stands for a missing root, too many texts, a layout beyond 32-bit offsets or lack of
    // memory; a half-built image is never handed out.
    if (!root) return nullptr;
    try {
        auto image = std::make_unique<CDxdImage>();
        const DWORD recordCount = image->CountRecords(root);
        image->CollectTexts(root);
        if (!image->BuildStringPool(recordCount)) return nullptr;
        image->WriteRecords(root);
        image->m_textMap.clear();
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Example: top level A and B, with C in A's block. The start value 2 covers record 0 and the top
// level's terminator, A adds 2 (itself and its block's terminator), B and C add 1 each, giving 6.
// A count too large for a DWORD is pinned to the maximum, which BuildStringPool then refuses
// because the total size exceeds 32 bits.
DWORD CDxdImage::CountRecords(const CParseNode* root) const {
    // Record 0, then every level (the top level and every block, empty or
    // not) with its entries and its terminator.
    ULONGLONG count = 2;
    ForEachEntry(root, [&](const CParseNode* e) {
        ++count;
        if (e->GetFirstChild()) ++count;
    });
    return count > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(count);
}

void CDxdImage::CollectTexts(const CParseNode* root) {
    ForEachEntry(root, [&](const CParseNode* e) {
        AddText(e->GetKeyword());
        AddText(e->GetValue());
    });
}

// emplace leaves a text that is already there alone, so equal keywords and values share one id and
// one copy in the pool.
void CDxdImage::AddText(const std::string& text) { m_textMap.emplace(text, 0); }

// Ids are 16-bit and start at 1, leaving 0 for "no text". The index has one entry more than there
// are texts, so kMaxTexts must stay below 65535 for that count to fit its WORD as well.
bool CDxdImage::BuildStringPool(DWORD recordCount) {
    if (m_textMap.size() > kMaxTexts) return false;
    ULONGLONG poolSize = 0;
    WORD id = 0;
    for (auto& [text, textId] : m_textMap) {
        textId = ++id;
        poolSize += text.size() + 1;
    }
    const DWORD indexEntries = id + 1u;
    // The sums are made in 64 bits so that the limit below sees the true size; only after it are
    // the casts to DWORD lossless.
    const ULONGLONG indexOffset = kHeaderSize + ULONGLONG{kRecordSize} * recordCount;
    const ULONGLONG poolOffset = indexOffset + ULONGLONG{kIndexEntrySize} * indexEntries;
    const ULONGLONG total = poolOffset + poolSize;
    if (total > 0xFFFFFFFFull) return false;

    // The zero fill matters: it supplies the byte that ends each pool text.
    m_buffer.assign(static_cast<size_t>(total), 0);
    m_header = DxdImageHeader{};
    std::memcpy(m_header.magic, kBuiltMagic, 4);
    m_header.version = 1;
    m_header.headerSize = kHeaderSize;
    m_header.totalSize = static_cast<DWORD>(total);
    m_header.recordCount = recordCount;
    m_header.indexEntries = static_cast<WORD>(indexEntries);
    m_header.poolSize = static_cast<DWORD>(poolSize);
    m_header.recordsOffset = kHeaderSize;
    m_header.indexOffset = static_cast<DWORD>(indexOffset);
    m_header.poolOffset = static_cast<DWORD>(poolOffset);
    std::memcpy(m_buffer.data(), &m_header, sizeof m_header);

    BYTE* index = m_buffer.data() + m_header.indexOffset;
    BYTE* pool = m_buffer.data() + m_header.poolOffset;
    // Index entry 0 holds the number of entries rather than an offset; Validate compares it with
    // the header. Entry i holds where text i starts in the pool: for the texts "A:" and "xy",
    // stored in that order, entries 0 to 2 are 3, 0 and 3, and the pool takes 6 bytes.
    std::memcpy(index, &indexEntries, 4);
    DWORD offset = 0;
    for (const auto& [text, textId] : m_textMap) {
        std::memcpy(index + 4u * textId, &offset, 4);
        std::memcpy(pool + offset, text.data(), text.size());
        offset += static_cast<DWORD>(text.size()) + 1;  // the zero byte is already there
    }
    return true;
}

WORD CDxdImage::TextId(const std::string& text) const {
    auto it = m_textMap.find(text);
    return it == m_textMap.end() ? 0 : it->second;
}

void CDxdImage::PutRecord(DWORD n, const DxdRecord& record) {
    std::memcpy(m_buffer.data() + m_header.recordsOffset + ULONGLONG{kRecordSize} * n, &record,
                sizeof record);
}

// Needs the buffer laid out and m_textMap still filled. For A and B with C in A's block, records 1
// and 2 are A and B, 3 ends the level, 4 is C and 5 ends its block; A's childLevel becomes 4.
void CDxdImage::WriteRecords(const CParseNode* root) {
    // Breadth first: each level is written whole, and the blocks of its
    // entries are queued to follow in the order of those entries.
    std::deque<std::pair<DWORD, const CParseNode*>> queue;
    queue.emplace_back(0, root->GetNext());
    DWORD next = 1;
    while (!queue.empty()) {
        const auto [parent, first] = queue.front();
        queue.pop_front();
        // An entry is written before the place of its block is known, so its record is read back
        // and completed once the block's turn comes. Since `next` only grows, a block always lies
        // after its entry, which Validate insists on.
        DxdRecord owner = GetRecord(parent);
        owner.childLevel = next;
        PutRecord(parent, owner);
        for (const CParseNode* e = first; e; e = e->GetNext()) {
            DxdRecord r{};
            r.keywordId = TextId(e->GetKeyword());
            r.valueId = TextId(e->GetValue());
            r.keywordHash = HashText(e->GetKeyword());
            r.valueHash = HashText(e->GetValue());
            PutRecord(next, r);
            if (const CParseNode* block = e->GetFirstChild())
                queue.emplace_back(next, block->GetNext());
            ++next;
        }
        // Written for an empty block too, whose level is then this terminator alone.
        PutRecord(next++, DxdRecord{});
    }
    // Must come last: the top level was queued with record 0 as its owner, which put 1 in its
    // childLevel. The final value is the record count, 6 in the example above.
    DxdRecord zero{};
    zero.childLevel = next;
    PutRecord(0, zero);
}

// Works modulo 65536 and takes bytes from 0x80 up as negative. "AB" gives 65 * 137 + 66 = 8971;
// "ABC" gives 1229094, which wraps to 49446 and is returned as -16090. The hashes are stored in
// images, so changing the formula makes existing files disagree with newly built ones.
SHORT CDxdImage::HashText(const char* text, size_t length) {
    WORD hash = 0;
    for (size_t i = 0; i < length; ++i)
        hash = static_cast<WORD>(hash * 137 + static_cast<signed char>(text[i]));
    return static_cast<SHORT>(hash);
}

// ---- Reading ----------------------------------------------------------------

std::unique_ptr<CDxdImage> CDxdImage::LoadFile(const std::u16string& path) {
    // Null means only that memory ran out. A file that is absent, too large, too short or
    // unreadable gives an image without content, so callers have to test both the pointer and
    // IsValid.
    try {
        auto image = std::make_unique<CDxdImage>();
        WIN32_FIND_DATAW data{};
        if (!FindFileData(path, data) || data.nFileSizeHigh != 0 ||
            data.nFileSizeLow > kMaxFileSize)
            return image;
        const DWORD size = data.nFileSizeLow;
        if (size <= kHeaderSize) return image;
        CZqFile file;
        if (!file.Open(path, CZqFile::kRead)) return image;
        std::vector<BYTE> bytes(size);
        DWORD done = 0;
        while (done < size) {
            const DWORD got = file.Read(bytes.data() + done, size - done);
            if (got == 0) return image;  // a short read makes it no image
            done += got;
        }
        return LoadFromBytes(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes over the bytes. The header is copied out and the buffer put in place before Validate,
// which reads records through them; on refusal both are reset, so no partly accepted image
// remains.
std::unique_ptr<CDxdImage> CDxdImage::LoadFromBytes(std::vector<BYTE> bytes) {
    auto image = std::make_unique<CDxdImage>();
    if (bytes.size() <= kHeaderSize) return image;
    image->m_buffer = std::move(bytes);
    std::memcpy(&image->m_header, image->m_buffer.data(), sizeof image->m_header);
    if (!image->Validate()) {
        image->m_buffer = {};
        image->m_header = DxdImageHeader{};
        image->m_header.sourceHash = kNoImageHash;
    }
    return image;
}

// Does not check `i`; callers must keep it below indexEntries.
DWORD CDxdImage::ReadIndex(DWORD i) const {
    DWORD value = 0;
    std::memcpy(&value, m_buffer.data() + m_header.indexOffset + ULONGLONG{kIndexEntrySize} * i, 4);
    return value;
}

// The order of the checks counts: the layout is proved first, in 64-bit sums that cannot wrap,
// because GetRecord and ReadIndex rely on its offsets.
bool CDxdImage::Validate() const {
    const DxdImageHeader& h = m_header;
    const ULONGLONG size = m_buffer.size();

    // The sizes and counts must describe exactly this buffer.
    if (h.headerSize < kHeaderSize || h.recordsOffset != h.headerSize) return false;
    if (h.indexOffset != ULONGLONG{h.recordsOffset} + ULONGLONG{kRecordSize} * h.recordCount)
        return false;
    if (h.poolOffset != ULONGLONG{h.indexOffset} + ULONGLONG{kIndexEntrySize} * h.indexEntries)
        return false;
    if (h.totalSize != ULONGLONG{h.poolOffset} + h.poolSize || h.totalSize != size) return false;
    // Record 0 and the top level's terminator, and index entry 0.
    if (h.recordCount < 2 || h.indexEntries < 1) return false;
    if (GetRecord(0).childLevel != h.recordCount) return false;
    if ((ReadIndex(0) & 0xFFFF) != h.indexEntries) return false;

    // Every text starts inside the pool, and the pool ends with a zero byte,
    // so every text read ends inside it.
    if (h.indexEntries > 1) {
        if (h.poolSize == 0 || m_buffer[h.poolOffset + h.poolSize - 1] != 0) return false;
        for (DWORD i = 1; i < h.indexEntries; ++i)
            if (ReadIndex(i) >= h.poolSize) return false;
    }

    // Every entry names existing texts; every block starts a level of its own
    // after its entry, and no level is the block of two entries: the levels
    // form a tree, and each is walked once.  The last record closes a level,
    // so that every walk ends inside the table.
    if (!IsZero(GetRecord(h.recordCount - 1))) return false;
    std::vector<bool> owned(h.recordCount, false);
    // The depth of each level by its first record, so that no image nests
    // deeper than a parsed description may: a block's level follows its
    // entry, so its owner's depth is known when it is reached.
    std::vector<WORD> depth(h.recordCount, 0);
    DWORD levelStart = 1;
    for (DWORD n = 1; n < h.recordCount; ++n) {
        const DxdRecord r = GetRecord(n);
        if (IsZero(r)) {
            levelStart = n + 1;
            continue;
        }
        if (r.keywordId == 0 || r.keywordId >= h.indexEntries || r.valueId == 0 ||
            r.valueId >= h.indexEntries)
            return false;
        if (r.childLevel != 0) {
            const DWORD c = r.childLevel;
            // Pointing only forward rules out cycles, and the record before `c` must be a
            // terminator so that a block cannot begin in the middle of a level. Record `c` may
            // itself be a terminator, which is an empty block.
            if (c <= n || c >= h.recordCount || !IsZero(GetRecord(c - 1)) || owned[c]) return false;
            owned[c] = true;
            // The top level has depth 0, so the deepest level allowed has depth kMaxNestingDepth
            // and may hold entries but no blocks, the same limit that CDxdTree::PushLevel applies.
            if (depth[levelStart] >= kMaxNestingDepth) return false;
            depth[c] = static_cast<WORD>(depth[levelStart] + 1);
        }
    }
    return true;
}

DWORD CDxdImage::GetTextCount() const { return IsValid() ? m_header.indexEntries - 1u : 0; }

// A number out of range gives the zero record, which reads as the end of a level, so a walk stops
// there. Copying the record out avoids any demand on the buffer's alignment.
DxdRecord CDxdImage::GetRecord(DWORD n) const {
    DxdRecord r{};
    if (IsValid() && n < m_header.recordCount)
        std::memcpy(&r, m_buffer.data() + m_header.recordsOffset + ULONGLONG{kRecordSize} * n,
                    sizeof r);
    return r;
}

// Record 0 is excluded by number, because its childLevel holds the record count and it would not
// look like a terminator.
bool CDxdImage::IsEntry(DWORD n) const { return n >= 1 && !IsZero(GetRecord(n)); }

// The pointer leads into the image's own buffer and must not outlive it. Id 0 and unknown ids give
// an empty text, never null.
const char* CDxdImage::GetText(DWORD id) const {
    if (!IsValid() || id == 0 || id >= m_header.indexEntries) return "";
    return reinterpret_cast<const char*>(m_buffer.data() + m_header.poolOffset + ReadIndex(id));
}

// ---- Writing ----------------------------------------------------------------

bool CDxdImage::WriteFile(const std::u16string& path) const {
    if (!IsValid()) return false;
    CZqFile file;
    if (!file.Open(path, CZqFile::kWrite)) return false;
    return file.Write(m_buffer.data(), static_cast<DWORD>(m_buffer.size())) == m_buffer.size();
}

// Changes the header copy and the buffer alike, since the files are written from the buffer.
void CDxdImage::SetCacheIdentity(DWORD sourceHash) {
    std::memcpy(m_header.magic, kCacheMagic, 4);
    m_header.sourceHash = sourceHash;
    if (IsValid()) {
        std::memcpy(m_buffer.data() + offsetof(DxdImageHeader, magic), kCacheMagic, 4);
        std::memcpy(m_buffer.data() + offsetof(DxdImageHeader, sourceHash), &sourceHash, 4);
    }
}

// Stops at the first location that can be written and skips empty paths. The image keeps its cache
// identity afterwards, even when every location fails.
bool CDxdImage::WriteCacheFile(const std::vector<std::u16string>& locations, DWORD sourceHash) {
    if (!IsValid()) return false;
    SetCacheIdentity(sourceHash);
    for (const std::u16string& path : locations)
        if (!path.empty() && WriteOneCacheFile(path)) return true;
    return false;
}

bool CDxdImage::WriteOneCacheFile(const std::u16string& path) {
    WIN32_FIND_DATAW old{};
    const bool existed =
        FindFileData(path, old) && !(old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);

    // The new file is completed under a name of its own next to the target, such as
    // "<path>.1234.tmp" for process 1234, and then renamed over it, so a failed write leaves the
    // old file as it was.
    const std::u16string temp =
        path + u"." + Utf8ToWide(std::to_string(GetCurrentProcessId())) + u".tmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;

    const DxdImageHeader& h = m_header;
    const struct {
        DWORD offset;
        ULONGLONG size;
    } parts[] = {{0, h.headerSize},
                 {h.recordsOffset, ULONGLONG{kRecordSize} * h.recordCount},
                 {h.indexOffset, ULONGLONG{kIndexEntrySize} * h.indexEntries},
                 {h.poolOffset, h.poolSize}};
    // A part that fails adds nothing to the sum, so one comparison with totalSize after the loop
    // catches any failed or short write.
    ULONGLONG written = 0;
    for (const auto& part : parts) {
        DWORD done = 0;
        if (part.size > 0 && ::WriteFile(file, m_buffer.data() + part.offset,
                                         static_cast<DWORD>(part.size), &done, nullptr))
            written += done;
    }
    // A replaced file passes its last write time on to the new one. This has to follow the writes,
    // which would set the time anew.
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
