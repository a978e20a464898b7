// The description text parser: reads description files (text, or compiled
// images standing in for text) into one tree of keyword entries, merging
// later declarations into earlier ones.  The tree lives only while a
// description is compiled.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/system/zqfile.h"
#include "platform/types.h"

namespace Zqpf {

class CDxdImage;

// A link between two parts of one tree.  A tree's nodes, texts and level
// indexes all live in one stretch of reserved addresses aligned to its size
// (see kStretchSize), so that a link needs only the offset of what it names
// from the stretch's start, found from the link's own address: four bytes
// where a pointer takes eight, which halves a large tree.  A link lives only
// inside its tree's stretch, so it is never copied: it is read as a pointer
// and set from one.  Offset 0 (the stretch's first bytes hold nothing) is
// none.
class CTreeSlot {
  public:
    // The stretch of one tree: 1 GiB of addresses, of which only what the
    // tree uses is ever given memory.
    static constexpr std::uintptr_t kStretchSize = std::uintptr_t{1} << 30;

    CTreeSlot() = default;
    CTreeSlot(const CTreeSlot&) = delete;
    CTreeSlot& operator=(const CTreeSlot&) = delete;

    template <typename T>
    T* Get() const {
        return m_offset == 0 ? nullptr : reinterpret_cast<T*>(Start() + m_offset);
    }
    template <typename T>
    void Set(T* target) {
        if (target == nullptr) {
            m_offset = 0;
            return;
        }
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(target) - Start();
        // A target outside the link's own stretch cannot be named: naming
        // it would link to whatever lies at the offset.
        if (offset == 0 || offset >= kStretchSize) std::abort();
        m_offset = static_cast<std::uint32_t>(offset);
    }

  private:
    std::uintptr_t Start() const {
        return reinterpret_cast<std::uintptr_t>(this) & ~(kStretchSize - 1);
    }
    std::uint32_t m_offset = 0;
};

// A link to a part of one kind, read as a pointer and set from one.
template <typename T>
class CTreeLink {
  public:
    static constexpr std::uintptr_t kStretchSize = CTreeSlot::kStretchSize;

    CTreeLink() = default;
    CTreeLink(const CTreeLink&) = delete;
    CTreeLink& operator=(const CTreeLink& other) { return *this = other.get(); }
    CTreeLink& operator=(T* target) {
        m_slot.Set(target);
        return *this;
    }
    T* get() const { return m_slot.template Get<T>(); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

  private:
    CTreeSlot m_slot;
};

// One node of the parse tree.  A level is a list of nodes whose first node is
// an empty placeholder; the placeholder of a block links to the entry that
// owns the block.  The tree owns its nodes, which live in its own store until
// the tree goes: destroying a level's first node takes the whole level out of
// the tree and clears the owner's link to it, destroying any other node takes
// that node out of its level.  Nodes are made by the tree only.
class CParseNode {
  public:
    CParseNode();
    CParseNode(const CParseNode&) = delete;
    CParseNode& operator=(const CParseNode&) = delete;
    virtual ~CParseNode();

    virtual CParseNode* GetFirstChild() const { return m_firstChild; }
    virtual CParseNode* GetNext() const { return m_next; }
    // Texts held by the tree: good while the tree lives.
    virtual std::string_view GetKeyword() const;
    virtual std::string_view GetValue() const;

    // Set on a level's first node only (none on the root node).
    CParseNode* GetParent() const { return m_seq == 0 ? m_shared.get() : nullptr; }
    CParseNode* GetPrevious() const { return m_prev; }

    // The store of the tree holds the memory: deleting a node ends its
    // links, and the store gives the memory back with the tree.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*) noexcept {}
    static void operator delete(void*, void*) noexcept {}

    // Of the tree and its image builder only.  A distinct text of the tree:
    // every keyword and value is kept once, so that entries compare texts by
    // address.
    struct Text;
    // Entries of a long level by keyword and by keyword and value, each in
    // level order; kept on the level's first node, owned by the tree.
    struct LevelIndex;

  private:
    friend class CDxdTree;
    friend class CDxdImage;
    // Takes the entry out of its level's index, or out of its chain of the
    // same keyword and value only.
    void Unindex();
    void UnchainSame(LevelIndex& index);

    // The first node of the level this node belongs to (itself for a first
    // node); set by the tree.
    CTreeLink<CParseNode> m_level;
    // Position in the level: 0 for the first node, then 1, 2, ... in the
    // order entries were appended.
    DWORD m_seq : 31 = 0;
    // Whether the level's index holds the entry.
    DWORD m_indexed : 1 = 0;

    // A level's first node links to the entry that owns the level (none on
    // the root node); an entry of a level with an index links to the next
    // entry with the same keyword and value, in level order.  A node is
    // only ever one of the two, so one link serves both.
    CTreeLink<CParseNode> m_shared;
    CTreeLink<CParseNode>& Parent() { return m_shared; }
    const CTreeLink<CParseNode>& Parent() const { return m_shared; }
    CTreeLink<CParseNode>& SameNext() { return m_shared; }
    const CTreeLink<CParseNode>& SameNext() const { return m_shared; }
    CTreeLink<CParseNode> m_firstChild;
    CTreeLink<CParseNode> m_prev;
    CTreeLink<CParseNode> m_next;
    // An entry's keyword and value (set to the tree's empty text when the
    // entry is appended).  A level's first node has an empty keyword and
    // value: its two slots hold its last node and, for a long level, its
    // index instead.
    CTreeSlot m_slotA;
    CTreeSlot m_slotB;
    const Text* Keyword() const { return m_seq == 0 ? nullptr : m_slotA.Get<const Text>(); }
    const Text* Value() const { return m_seq == 0 ? nullptr : m_slotB.Get<const Text>(); }
    void SetKeyword(const Text* keyword) { m_slotA.Set(keyword); }
    void SetValue(const Text* value) { m_slotB.Set(value); }
    // Of a level's first node only.
    CParseNode* Last() const { return m_slotA.Get<CParseNode>(); }
    void SetLast(CParseNode* last) { m_slotA.Set(last); }
    LevelIndex* Index() const { return m_slotB.Get<LevelIndex>(); }
    void SetIndex(LevelIndex* index) { m_slotB.Set(index); }
};

struct CParseNode::Text {
    // The bytes, kept in the tree's stretch and followed by a zero byte.
    std::string_view View() const { return {bytes.get(), length}; }
    CTreeLink<const char> bytes;
    DWORD length = 0;
    size_t hash = 0;
    // Scratch of the image builder: the build that last met the text (a
    // number of 32 bits, which comes round again only after four billion
    // builds in one process), and the id and hash it gave the text.
    mutable DWORD build = 0;
    mutable DWORD id = 0;
    // While a single entry ever took the text as its value: that entry.  A
    // value of one entry only (a name of its own) stays out of the level
    // index's table of keyword and value pairs until a second entry takes it.
    mutable CTreeLink<CParseNode> soleEntry;
    mutable SHORT textHash = 0;
    // What the parser's keyword lists say of the text, worked out once, and
    // whether one entry or several ever took it as its value.
    mutable BYTE kind = 0;
};

// Parser of description files.  Parse errors are thrown as
// std::invalid_argument carrying the message text ("too many close braces",
// "lack of close brace", a path followed by " is not found").  What is not a
// description is refused the same way, before or while it is read: a file
// above kMaxFileSize, an empty file, a text holding a zero byte (UTF-16 or
// binary data), a loaded text without a single statement or comment, a compiled file
// that fails its image checks, blocks nested deeper than kMaxNestingDepth,
// include chains longer than kMaxIncludeDepth and trees of more than
// kMaxEntries entries.
class CDxdTree {
  public:
    // Creates the root node and loads the first file.
    explicit CDxdTree(const std::u16string& path);
    CDxdTree(const CDxdTree&) = delete;
    CDxdTree& operator=(const CDxdTree&) = delete;
    virtual ~CDxdTree();

    // Adds one more file, text or compiled image, to the tree.
    void LoadFile(const std::u16string& path);

    virtual CParseNode* GetRootNode() const;
    virtual void ParseFile(const std::u16string& path);
    // Merges the level of `image` that starts at record `firstRecord`, with
    // all its blocks, into the tree at the current node.
    virtual void MergeImage(const CDxdImage& image, DWORD firstRecord);
    virtual void AddEntry(const std::string& keyword, const std::string& value);
    virtual bool IsBinaryFile(const std::u16string& path);
    virtual LONG GetDepth() const;
    virtual bool PopLevel();
    virtual void PushLevel();
    virtual void AppendEntry();
    virtual void SetEntry(const std::string& keyword, const std::string& value);
    virtual void SetEntryValue(const std::string& value);
    virtual bool FindEntryWithValue(const std::string& keyword, const std::string& value);
    virtual bool FindEntryByKeyword(const std::string& keyword);
    virtual bool IsMergeBlockKeyword(const std::string& keyword) const;
    // Levels of at least this many entries are searched through an index
    // instead of node by node; both find the same entries.
    static constexpr DWORD kIndexedLevelSize = 48;
    virtual bool IsRepeatableKeyword(const std::string& keyword) const;
    virtual bool IsOpenBrace(const std::string& token) const;
    virtual bool IsCloseBrace(const std::string& token) const;
    virtual bool IsKeywordToken(const std::string& token) const;
    virtual bool NextStatement();
    // Returns the character to scan, or -1 when a comment runs to the end of
    // the file (which ends the statement).
    virtual int SkipComment(int ch, int state);
    virtual bool IsIncludeKeyword(const std::string& token) const;
    virtual bool IsDefineKeyword(const std::string& token) const;
    virtual std::string ExpandValue(const std::string& value) const;
    virtual std::vector<std::string> SplitAtDots(const std::string& value) const;
    virtual bool OpenFile(const std::u16string& path);
    virtual void CloseFile();
    virtual int ReadChar();
    virtual void PushBack(int ch);
    virtual bool IsAtEndOfFile();
    virtual std::u16string GetFolderOf(const std::u16string& path) const;
    virtual int ScanPlain(int ch, int charClass);
    virtual int ScanBetween(int ch, int charClass);
    virtual int ScanQuoted(int ch, int charClass);
    virtual int ScanParen(int ch, int charClass);
    virtual int GetCharClass(int ch) const;
    virtual void AppendChar(int ch);

    // Scanning states of one statement.
    enum ScanState { kStateBetween, kStatePlain, kStateParen, kStateQuoted, kStateEnd };
    // Character classes of GetCharClass.
    enum CharClass {
        kClassQuote,
        kClassOpenParen,
        kClassCloseParen,
        kClassOpenBrace,
        kClassCloseBrace,
        kClassBlank,
        kClassLineEnd,
        kClassPercent,
        kClassOther
    };

    // Files may include files that include further files; a chain deeper than
    // this, or a file that includes itself through any chain, is a parse
    // error instead of a recursion without end.
    static constexpr size_t kMaxIncludeDepth = 32;
    // All the includes one load reads, each file counted every time it is
    // included; together with the loaded file, the included files may hold
    // kMaxFileSize bytes.  A real description includes a handful of files.
    static constexpr DWORD kMaxIncludeCount = 1024;
    // Blocks inside blocks: a description needs a handful of levels; 256 is
    // far beyond any real one (the layout code itself follows 64 levels of
    // conditional blocks, two block levels each) and keeps every walk and
    // dump of the tree within a small multiple of the file's size.
    static constexpr LONG kMaxNestingDepth = 256;
    // The largest description file (text or compiled) that is read at all;
    // real descriptions are a few megabytes.
    static constexpr ULONGLONG kMaxFileSize = 64ull * 1024 * 1024;
    // The entries of one tree, all its files together (each block's first
    // node counted): a tree holds about two hundred bytes an entry, so this
    // keeps a tree near a hundred megabytes however its files are made; the
    // largest real description holds a small fraction of it.
    static constexpr DWORD kMaxEntries = 512u * 1024u;
    // The longest keyword or value, as read and after its macros are
    // expanded: a macro's text stands in for each dot-separated part that
    // names it, so a short file could otherwise grow a value without end.
    static constexpr size_t kMaxTextLength = 16u * 1024u * 1024u;

  protected:
    // A tree with its root node and no file loaded, for readers that supply
    // their own files (OpenFile and IsBinaryFile overridden).
    CDxdTree();

    std::string m_tokens[3];
    std::map<std::string, std::string> m_macros;
    std::unique_ptr<CZqFile> m_reader;
    CParseNode* m_root = nullptr;
    CParseNode* m_current = nullptr;
    LONG m_depth = 0;
    LONG m_pushedBack = -1;
    DWORD m_tokenCount = 0;
    DWORD m_parenDepth = 0;
    BYTE m_escape = 0;
    // The files being parsed, outermost first (upper-cased), to stop include
    // cycles.
    std::vector<std::u16string> m_includeStack;
    // The same files as named, for messages.
    std::vector<std::u16string> m_pathStack;
    // Statements and comments read since LoadFile began, includes counted.
    DWORD m_statementCount = 0;
    // Includes read and their bytes since LoadFile began.
    DWORD m_includeCount = 0;
    ULONGLONG m_includedBytes = 0;

  private:
    // NextStatement's loop; with kOwnSteps, this class's own scanner steps
    // are called directly (the object is a plain CDxdTree).
    template <bool kOwnSteps>
    bool ScanStatement();
    // ScanStatement<true> reading the parser's own reader in place; with
    // `skipEmptyLines`, lines that end at once are passed over, not
    // answered as empty statements.
    bool ScanOwnStatement(bool skipEmptyLines);
    [[noreturn]] void ThrowZeroByte() const;
    // ParseFile's loop over the statements, likewise.
    template <bool kOwnSteps>
    void ParseStatements(const std::u16string& path);
    // AddEntry of this class on texts of the store.
    void AddOwnEntry(const CParseNode::Text* keyword, const CParseNode::Text* value);
    // The insert step that AddOwnEntry and AddEntry share, over the steps
    // each of them supplies.
    template <typename Steps>
    void InsertEntry(Steps& steps);
    // The text of the store equal to `text`, added when it is new; or null
    // when there is none (Find).
    const CParseNode::Text* Intern(std::string_view text);
    const CParseNode::Text* Find(std::string_view text) const;
    CParseNode* NewNode();
    bool FindOwnEntryWithValue(const CParseNode::Text* keyword, const CParseNode::Text* value);
    bool FindOwnEntryByKeyword(const CParseNode::Text* keyword);
    void SetOwnEntry(const CParseNode::Text* keyword, const CParseNode::Text* value);
    void SetOwnEntryValue(const CParseNode::Text* value);
    // Nodes, texts and level indexes of this tree.
    struct Store;
    std::unique_ptr<Store> m_store;
    // Nodes made for the tree so far (its root among them).
    DWORD m_nodeCount = 0;
    // Set while LoadFile hands the file whose size it checked to ParseFile.
    bool m_sizeChecked = false;
    // The reader OpenFile made (null for readers of others): read directly.
    CZqFile* m_buffered = nullptr;
    // A file LoadFile opened and looked into, which OpenFile then takes.
    std::unique_ptr<CZqFile> m_opened;
    std::u16string m_openedPath;

    // The first node of the level that holds `node`.
    static CParseNode* LevelOf(CParseNode* node);
    // Enters an entry into, or takes it out of, its level's index (when the
    // level has one).
    void IndexEntry(CParseNode* node);
    static void ChainSame(CParseNode::LevelIndex& index, CParseNode* node);
    // Notes that `node` has just taken `value`.
    static void TakeValue(CParseNode* node, const CParseNode::Text* value);
    static void UnindexEntry(CParseNode* node);
    void BuildIndex(CParseNode* level);
    // The match nearest before or at the current node, else the first after
    // it, among `matches` (level order); null when there is none.
    CParseNode* Nearest(const std::vector<CParseNode*>* matches) const;
};

}  // namespace Zqpf
