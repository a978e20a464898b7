// The compiled description image: fixed-size entry records grouped level by
// level (breadth first, each level closed by an all-zero terminator), a table
// of distinct texts in byte order and a pool of zero-terminated texts, with
// 16-bit hashes that let lookups skip most text comparisons.  One format
// serves the in-memory description, the cache file ("CDXD") and compiled
// description files installed with the driver ("BDXD").
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/base/description/dxd_tree.h"
#include "platform/types.h"

namespace Zqpf {

static_assert(std::endian::native == std::endian::little,
              "images are read and written in place as little-endian records");

// The header at the start of every image.  All integers little-endian.
struct DxdImageHeader {
    WORD binaryMark;  // 0: tells an image from a text file
    WORD reserved1;
    BYTE magic[4];     // "BDXD" when built, "CDXD" in a cache file
    DWORD sourceHash;  // 0 when built; the source hash in a cache file
    WORD version;      // 1
    WORD headerSize;   // 44
    DWORD totalSize;
    DWORD recordCount;  // record 0 included
    WORD indexEntries;  // distinct texts + 1
    WORD reserved2;
    DWORD poolSize;
    DWORD recordsOffset;
    DWORD indexOffset;
    DWORD poolOffset;
};
static_assert(sizeof(DxdImageHeader) == 44);
static_assert(offsetof(DxdImageHeader, magic) == 4 && offsetof(DxdImageHeader, version) == 12);
static_assert(offsetof(DxdImageHeader, indexEntries) == 24 &&
              offsetof(DxdImageHeader, poolOffset) == 40);

// One entry record, or a terminator (all zero).  Record 0 is all zero except
// its child level, which holds the record count.
struct DxdRecord {
    WORD keywordId;
    WORD valueId;
    SHORT keywordHash;
    SHORT valueHash;
    DWORD childLevel;  // first record of the entry's block; 0 for none
};
static_assert(sizeof(DxdRecord) == 12 && offsetof(DxdRecord, childLevel) == 8);

class CDxdImage {
  public:
    static constexpr DWORD kHeaderSize = 44;
    static constexpr DWORD kRecordSize = 12;
    static constexpr DWORD kIndexEntrySize = 4;
    // Source hash of an image that could not be read.
    static constexpr DWORD kNoImageHash = 0xFFFFFFFF;
    // Text ids and the index count are 16-bit.
    static constexpr size_t kMaxTexts = 65534;
    // The largest image file that is read at all: the image of the largest
    // description text a parser reads takes at most a few times its size.
    static constexpr ULONGLONG kMaxFileSize = 256ull * 1024 * 1024;
    // Blocks inside blocks that an image may hold, as the parser allows.
    static constexpr DWORD kMaxNestingDepth = 256;

    // An empty image: no records, source hash kNoImageHash.
    CDxdImage();
    CDxdImage(const CDxdImage&) = delete;
    CDxdImage& operator=(const CDxdImage&) = delete;
    virtual ~CDxdImage();

    // A new image of the tree whose root node is given ("BDXD", source hash
    // 0); none when the tree holds more distinct texts than an image can.
    static std::unique_ptr<CDxdImage> Build(const CParseNode* root);
    // The same, except that a tree with more distinct texts than 16-bit ids
    // can number gives an image that serves lookups in memory but is never
    // written to a file (IsStorable false).
    static std::unique_ptr<CDxdImage> BuildForMemory(const CParseNode* root);
    // The image of a file, or an empty image when the file is missing,
    // unreadable, larger than kMaxFileSize (not read then) or no valid image.
    // Every record and text is checked before the image is answered.
    static std::unique_ptr<CDxdImage> LoadFile(const std::u16string& path);
    // The same for a cache file that serves lookups, without reading it
    // through: its sizes, counts and offsets are checked at once (a file
    // they do not describe exactly is no image), and its records and texts
    // where they are read.  A text outside the pool reads as "", a block
    // that does not start a level after its entry reads as none (so every
    // walk down the levels ends), and the first such damage is logged and
    // the file removed, so that the next process builds it again.  A load
    // costs a few pages of the file, whatever its size; IsWholeTree checks
    // the rest for callers that walk every level.
    static std::unique_ptr<CDxdImage> LoadCacheFile(const std::u16string& path);
    // Told of the first damage found in a cache file checked on use: the
    // file's path and what was wrong.  The description cache sets it to its
    // debug log; without one the damage is only noted.
    using DamageReporter = void (*)(const std::u16string& path, const char* what);
    static void SetDamageReporter(DamageReporter reporter);
    // The image held in `bytes` (a whole file), or an empty image when the
    // bytes are no valid image.
    static std::unique_ptr<CDxdImage> LoadFromBytes(std::vector<BYTE> bytes);

    // True when the image holds records (built, or loaded and accepted).
    bool IsValid() const { return m_data != nullptr; }
    // False for an image whose texts exceed what the file format can number:
    // it is used in memory only, and WriteFile and WriteCacheFile refuse it.
    bool IsStorable() const { return IsValid() && !m_wide; }
    const DxdImageHeader& GetHeader() const { return m_header; }
    DWORD GetSourceHash() const { return m_header.sourceHash; }
    DWORD GetRecordCount() const { return IsValid() ? m_header.recordCount : 0; }
    // Number of distinct texts; ids run from 1 to this number.
    DWORD GetTextCount() const;

    // Record n; a zero record (a terminator) for any number outside the
    // table, so that walking a level never leaves the image.
    DxdRecord GetRecord(DWORD n) const;
    // True when record n is an entry: inside the table, past record 0 and not
    // a terminator.  A level starting at s holds the records s, s + 1, ...
    // while this is true.
    bool IsEntry(DWORD n) const;
    // First record of the entry's block; 0 when it has none.
    DWORD GetChildLevel(DWORD n) const;
    // True when every record and text of the image passes the checks of
    // LoadFile (always for an image built or loaded by LoadFile), and, for a
    // cache file, when its texts are in their order and every record's
    // hashes are those of its texts (damage whose sizes agree: a byte
    // changed in a record or a text); worked out once.  Callers that walk
    // every level of a cache file, or serve it as the description, ask
    // first.
    bool IsWholeTree() const;
    // Text of an id; "" for an id outside the index.
    const char* GetText(DWORD id) const;
    // Text ids of record n (0 outside the table).  In an image that is not
    // storable the records' own 16-bit id fields hold the low bits of the
    // ids only: these give the whole ids.
    DWORD GetKeywordId(DWORD n) const;
    DWORD GetValueId(DWORD n) const;
    const char* GetKeyword(DWORD n) const { return GetText(GetKeywordId(n)); }
    const char* GetValue(DWORD n) const { return GetText(GetValueId(n)); }

    // A copy of the image's bytes, laid out as in a file.
    std::vector<BYTE> GetBytes() const;
    const BYTE* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // Hash of a text: h = h * 137 + byte (taken as signed 8-bit), 16 bits.
    static SHORT HashText(const char* text, size_t length);
    static SHORT HashText(const std::string& text) { return HashText(text.data(), text.size()); }

    // Writes the image as it stands to one file; true when all bytes were
    // written.
    bool WriteFile(const std::u16string& path) const;
    // Marks the image as the cache of the given source hash: magic "CDXD".
    void SetCacheIdentity(DWORD sourceHash);
    // Writes the image as cache file to the first of `locations` (full file
    // paths) that accepts it; true on success.  Each file is written under a
    // temporary name beside it and moved into place, so that a reader never
    // sees half a cache; an existing file's last-write time is kept.
    bool WriteCacheFile(const std::vector<std::u16string>& locations, DWORD sourceHash);

  protected:
    // Steps of Build.  CollectTexts gathers the distinct texts of the tree
    // and answers the number of records its image takes.
    DWORD CollectTexts(const CParseNode* root);
    bool BuildStringPool(DWORD recordCount);
    void WriteRecords(const CParseNode* root);

    // How the record table of an image is checked.  kAny, as every load:
    // one pass that accepts the breadth-first trees every built image holds,
    // the full check of the levels for any other table.  The others run one
    // of these alone, so that tests can hold them to each other:
    // kBreadthFirst the pass as a load runs it (eight records at a time where
    // the processor can), kBreadthFirstScalar the same pass record by record,
    // kFull the full check.  For a header whose sizes, offsets and counts
    // agree with the bytes at `data`.
    enum class RecordCheck { kAny, kBreadthFirst, kBreadthFirstScalar, kFull };
    static bool CheckRecords(const DxdImageHeader& header, const BYTE* data, RecordCheck check);

  private:
    static std::unique_ptr<CDxdImage> BuildImage(const CParseNode* root, bool allowWide);
    static std::unique_ptr<CDxdImage> LoadMapped(const std::u16string& path, bool checkOnUse);
    // Accepts the bytes as an image when every size, count, offset, id and
    // child level agrees; see LoadFromBytes.  ValidateLayout checks only
    // the sizes, counts and offsets and the few records and bytes they
    // name (the load of a cache file), ValidateContents the rest.
    bool Validate() const { return ValidateLayout() && ValidateContents(); }
    bool ValidateLayout() const;
    bool ValidateContents() const;
    // The texts in ascending byte order and each record's hashes those of
    // its texts; after ValidateContents.
    bool TextsMatchRecords() const;
    // A record or text of a cache file checked on use failed its check.
    void NoteDamage(const char* what) const;
    // Takes the bytes given as the image, or drops them when they are none.
    void Accept(bool checkOnUse = false);
    DWORD ReadIndex(DWORD i) const;
    void PutRecord(DWORD n, const DxdRecord& record);
    bool WriteOneCacheFile(const std::u16string& path);
    // A mapped image becomes a copy of its own before its header changes.
    void MakeWritable();
    void Release();

    // The whole image: header, record table, text index and pool; either in
    // m_owned or in a read-only mapping of a file.
    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    std::vector<BYTE> m_owned;
    void* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    DxdImageHeader m_header{};
    // Texts + 1 (the header's field is 16-bit, an in-memory image may hold
    // more).
    DWORD m_indexEntries = 0;
    // An in-memory image beyond 16-bit ids: two bytes per record, the high
    // bits of its keyword id with the mark of an entry (0x80), and the high
    // bits of its value id.
    bool m_wide = false;
    std::vector<BYTE> m_wideHigh;
    // A cache file checked on use (LoadCacheFile): its path, whether its
    // whole check ran and what it found, and whether damage was noted.
    bool m_checkOnUse = false;
    std::u16string m_path;
    mutable std::atomic<int> m_whole{1};  // 0 not known, 1 whole, 2 damaged
    mutable std::atomic<bool> m_damageNoted{false};
    // Used while building: the distinct texts of the tree (which outlives
    // the build), then in byte order; each text keeps its id and hash.
    std::vector<const CParseNode::Text*> m_texts;
    // The levels of the tree, counted with its texts: the top level and
    // one for each block.
    size_t m_levelCount = 0;
};

}  // namespace Zqpf
