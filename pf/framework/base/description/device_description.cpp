/*
 * Answers keyword lookups over the numbered records of a compiled description. A lookup turns its
 * level into a first record through GetChildLevel, where 0 means an empty level, and walks upward
 * until IsEntry fails, which ends the block. KeywordMatches does the comparing. Value arrays and
 * the feature index are built at first need under m_lock and then kept, so answered pointers stay
 * good as long as the description. The rest is a keyed buffer cache and the registry path that a
 * description names.
 */
#include "framework/base/description/device_description.h"

#include <cstring>
#include <exception>
#include <new>

#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"

namespace Zqpf {

namespace {

// The array answered for a keyword that matches nothing: one null entry.
const char* const kEmptyArray[1] = {nullptr};

bool IsRuleDelimiter(char c) { return c == '(' || c == ',' || c == ')'; }
// Tabs and carriage returns are not blanks here, so they stay part of the text they stand in.
bool IsRuleBlank(char c) { return c == ' ' || c == '\n'; }

}  // namespace

// ---- CDeviceDescription_PlugIn ----------------------------------------------

CDeviceDescription_PlugIn::~CDeviceDescription_PlugIn() = default;

// Finds nothing and still reports success, so an implementation without its own version behaves
// like an empty level.
HRESULT CDeviceDescription_PlugIn::FindAll(DxdLevel, const char*, std::vector<DxdEntryRef>&) {
    return S_OK;
}

// Goes through the virtual FindAll, one walk for each keyword; the image version replaces this
// with a single walk. References already in `refs[i]` stay, since resize does not clear the lists.
HRESULT CDeviceDescription_PlugIn::FindAllOf(DxdLevel level,
                                             const std::vector<const char*>& keywords,
                                             std::vector<std::vector<DxdEntryRef>>& refs) {
    refs.resize(keywords.size());
    for (size_t i = 0; i < keywords.size(); ++i) FindAll(level, keywords[i], refs[i]);
    return S_OK;
}

DWORD CDeviceDescription_PlugIn::GetChildLevel(DxdLevel) { return 0; }

const char* CDeviceDescription_PlugIn::GetRecordValue(DWORD) { return nullptr; }

const char* CDeviceDescription_PlugIn::GetValue(const DxdEntryRef&) { return nullptr; }

// Walks the text from delimiter to delimiter and appends the trimmed pieces. "Name(A, B)" stops at
// "(" and gives "Name", stops at "," and gives "A", then skips the blank, stops at ")" and gives
// "B". An empty argument shows up as its delimiter: "F()" gives "F" and ")", and "F(A,,B)" gives
// "F", "A", "," and "B".
bool CDeviceDescription_PlugIn::SplitRuleArguments(const char* text,
                                                   std::vector<std::string>& parts) {
    if (text == nullptr) return false;
    const size_t size = std::strlen(text);
    size_t i = 0;
    while (i < size) {
        size_t start = i;
        while (start < size && IsRuleBlank(text[start])) ++start;
        if (start >= size) break;  // trailing blanks give no part
        size_t end = start;
        while (end < size && !IsRuleDelimiter(text[end])) ++end;
        // Last non-blank position before the delimiter; `start` itself is no
        // blank, so the search stops there at the latest unless start is the
        // delimiter.
        size_t last = end;
        while (last > start && IsRuleBlank(text[last - 1])) --last;
        if (last > start) {
            parts.emplace_back(text + start, last - start);
        } else {
            // The delimiter follows directly: it stands as the part.  (A text
            // that starts with a delimiter gives that delimiter first.)
            parts.emplace_back(1, end < size ? text[end] : text[start]);
        }
        // Steps over the delimiter. Without one, `end` equals `size`, and the loop ends here.
        i = end + 1;
    }
    return true;
}

void CDeviceDescription_PlugIn::SetSourceHash(DWORD hash) { m_sourceHash = hash; }

DWORD CDeviceDescription_PlugIn::GetSourceHash() const { return m_sourceHash; }

// The caller shares ownership of the result, so it stays alive even if the description goes first.
// The type is erased: the caller must cast back to the type that was kept under this key.
std::shared_ptr<void> CDeviceDescription_PlugIn::FindDerived(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_derivedLock);
    const auto it = m_derived.find(key);
    return it != m_derived.end() ? it->second : nullptr;
}

void CDeviceDescription_PlugIn::KeepDerived(const std::string& key, std::shared_ptr<void> value) {
    if (value == nullptr) return;
    std::lock_guard<std::mutex> lock(m_derivedLock);
    // emplace does not replace. When two threads work out the same key, the first value stays, and
    // the other thread must call FindDerived again to get the shared one.
    m_derived.emplace(key, std::move(value));
}

void CDeviceDescription_PlugIn::SetBaseFolder(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return;
    // The backslash stays in the folder, so "C:\drv\model.dxd" gives "C:\drv\". Forward slashes do
    // not count as separators.
    m_baseFolder = path.substr(0, slash + 1);
}

const std::u16string& CDeviceDescription_PlugIn::GetBaseFolder() const { return m_baseFolder; }

// ---- CDeviceDescription_PlugIn_bin -------------------------------------------

CDeviceDescription_PlugIn_bin::CDeviceDescription_PlugIn_bin(std::unique_ptr<CDxdImage> image)
    : m_image(image ? std::move(image) : std::make_unique<CDxdImage>()) {}

// Defined here because the header only declares CDxdImage, and the unique_ptr needs the complete
// type to delete it.
CDeviceDescription_PlugIn_bin::~CDeviceDescription_PlugIn_bin() = default;

DWORD CDeviceDescription_PlugIn_bin::GetChildLevel(DxdLevel level) {
    if (level == nullptr) return 1;
    // Covers record 0 as well as a number outside the image, so a stale or empty reference reads
    // as an empty level.
    if (!m_image->IsEntry(level->record)) return 0;
    return m_image->GetChildLevel(level->record);
}

// `record` must be an entry and `hash` must be HashText of the same keyword. The hash only sorts
// out mismatches cheaply; different texts can share one, so strcmp decides. A prefix cannot use
// the hash, because the stored one covers the whole keyword.
bool CDeviceDescription_PlugIn_bin::KeywordMatches(DWORD record, const char* keyword, size_t length,
                                                   SHORT hash, bool prefix) const {
    const DxdRecord r = m_image->GetRecord(record);
    if (prefix) return std::strncmp(m_image->GetKeyword(record), keyword, length) == 0;
    return r.keywordHash == hash && std::strcmp(m_image->GetKeyword(record), keyword) == 0;
}

// An empty level, a null keyword and a keyword without matches all give S_OK; the caller can tell
// them from a hit only by whether `refs` grew.
HRESULT CDeviceDescription_PlugIn_bin::FindAll(DxdLevel level, const char* keyword,
                                               std::vector<DxdEntryRef>& refs) {
    CCriticalSectionLock lock(m_lock);
    const DWORD start = GetChildLevel(level);
    if (start == 0 || keyword == nullptr) return S_OK;
    const size_t length = std::strlen(keyword);
    const SHORT hash = CDxdImage::HashText(keyword, length);
    for (DWORD n = start; m_image->IsEntry(n); ++n)
        if (KeywordMatches(n, keyword, length, hash, false)) refs.emplace_back(n);
    return S_OK;
}

HRESULT CDeviceDescription_PlugIn_bin::FindAllOf(DxdLevel level,
                                                 const std::vector<const char*>& keywords,
                                                 std::vector<std::vector<DxdEntryRef>>& refs) {
    // Done before the level is looked at, so `refs` lines up with `keywords` even when the level
    // is empty.
    refs.resize(keywords.size());
    CCriticalSectionLock lock(m_lock);
    const DWORD start = GetChildLevel(level);
    if (start == 0) return S_OK;
    std::vector<SHORT> hashes(keywords.size());
    for (size_t i = 0; i < keywords.size(); ++i)
        if (keywords[i] != nullptr)
            hashes[i] = CDxdImage::HashText(keywords[i], std::strlen(keywords[i]));
    for (DWORD n = start; m_image->IsEntry(n); ++n) {
        const SHORT hash = m_image->GetRecord(n).keywordHash;
        const char* keyword = nullptr;
        for (size_t i = 0; i < keywords.size(); ++i) {
            // A null keyword keeps its place with nothing added. A keyword given twice fills both
            // of its lists, as the loop does not stop at the first match.
            if (keywords[i] == nullptr || hashes[i] != hash) continue;
            // The keyword text is fetched at most once per record, and only after some hash has
            // agreed.
            if (keyword == nullptr) keyword = m_image->GetKeyword(n);
            if (std::strcmp(keyword, keywords[i]) == 0) refs[i].emplace_back(n);
        }
    }
    return S_OK;
}

// With `prefix`, an empty keyword matches every entry of the level, since comparing zero
// characters succeeds. GetValueArray differs: it answers 0 for an empty keyword.
HRESULT CDeviceDescription_PlugIn_bin::GetValues(DxdLevel level, std::vector<const char*>& texts,
                                                 const char* keyword, bool prefix) {
    CCriticalSectionLock lock(m_lock);
    const DWORD start = GetChildLevel(level);
    if (start == 0 || keyword == nullptr) return S_OK;
    const size_t length = std::strlen(keyword);
    const SHORT hash = CDxdImage::HashText(keyword, length);
    for (DWORD n = start; m_image->IsEntry(n); ++n)
        if (KeywordMatches(n, keyword, length, hash, prefix)) texts.push_back(m_image->GetValue(n));
    return S_OK;
}

// Walks the level twice, first to count and then to fill an array of exactly that size plus the
// closing null. With a null `array` it stops after counting. It touches neither the value-array
// cache nor the feature index, and takes no lock.
DWORD CDeviceDescription_PlugIn_bin::GetValueArray(DxdLevel level,
                                                   std::unique_ptr<const char*[]>* array,
                                                   const char* keyword, bool prefix) {
    // Cleared first, so that an early return cannot leave the caller with an older array.
    if (array) array->reset();
    if (keyword == nullptr || *keyword == '\0') return 0;
    const DWORD start = GetChildLevel(level);
    if (start == 0) return 0;
    const size_t length = std::strlen(keyword);
    const SHORT hash = CDxdImage::HashText(keyword, length);
    DWORD count = 0;
    for (DWORD n = start; m_image->IsEntry(n); ++n)
        if (KeywordMatches(n, keyword, length, hash, prefix)) ++count;
    if (count == 0 || array == nullptr) return count;
    // An allocation failure leaves the count without an array.
    std::unique_ptr<const char*[]> values(new (std::nothrow) const char*[count + 1]);
    if (!values) return count;
    DWORD i = 0;
    // The bound on `i` keeps the last slot free for the null.
    for (DWORD n = start; m_image->IsEntry(n) && i < count; ++n)
        if (KeywordMatches(n, keyword, length, hash, prefix)) values[i++] = m_image->GetValue(n);
    values[i] = nullptr;
    *array = std::move(values);
    return count;
}

// Looks for the array in the cache and builds it through GetValueArray on the first request. An
// empty result points at kEmptyArray, so a caller can read the first element without a null check.
HRESULT CDeviceDescription_PlugIn_bin::GetValueArrayCached(DxdLevel level,
                                                           const char* const** array, DWORD* count,
                                                           const char* keyword, bool prefix) {
    if (keyword == nullptr) return E_FAIL;
    CCriticalSectionLock lock(m_lock);
    auto answer = [&](const char* const* values, DWORD n) {
        if (array) *array = values;
        if (count) *count = n;
        return S_OK;
    };
    const DWORD start = GetChildLevel(level);
    if (start == 0) return answer(kEmptyArray, 0);

    // The key holds what decides the result: first record, keyword and match mode. A prefix search
    // for "*Option" in a block that starts at record 57 is kept as "57%%*Option%%true", apart from
    // the exact search "57%%*Option".
    std::string key = std::to_string(start);
    key += "%%";
    key += keyword;
    if (prefix) key += "%%true";
    if (auto it = m_valueArrays.find(key); it != m_valueArrays.end())
        return answer(it->second.values.get(), it->second.count);

    std::unique_ptr<const char*[]> values;
    const DWORD n = GetValueArray(level, &values, keyword, prefix);
    // Nothing is stored here, so a later call walks the level again, which also gives a failed
    // allocation another try.
    if (n == 0 || !values) return answer(kEmptyArray, 0);
    // Entries are not removed or replaced while the description lives. Callers hold pointers to
    // these arrays, so dropping one early would leave them dangling.
    CachedArray& cached = m_valueArrays[key];
    cached.values = std::move(values);
    cached.count = n;
    return answer(cached.values.get(), n);
}

// The caller must hold m_lock. The flag, not the size of the index, records that the walk was
// done; otherwise a description without features would be walked again on each lookup.
void CDeviceDescription_PlugIn_bin::BuildFeatureIndex() {
    m_featureIndexBuilt = true;
    static const char kFeature[] = "*Feature:";
    const SHORT hash = CDxdImage::HashText(kFeature, sizeof kFeature - 1);
    for (DWORD n = 1; m_image->IsEntry(n); ++n)
        if (KeywordMatches(n, kFeature, sizeof kFeature - 1, hash, false))
            m_featureIndex.emplace(m_image->GetValue(n), n);  // the first of equal values stays
}

// `ref` is written only on success. A feature that is not found gives E_FAIL, while another
// keyword without a match gives E_INVALIDARG, so callers should compare with S_OK and not with one
// error code.
HRESULT CDeviceDescription_PlugIn_bin::FindEntry(DxdLevel level, DxdEntryRef* ref,
                                                 const char* keyword, const char* value) {
    if (ref == nullptr || keyword == nullptr || value == nullptr) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    CCriticalSectionLock lock(m_lock);
    if (std::strcmp(keyword, "*Feature:") == 0) {
        if (!m_featureIndexBuilt) BuildFeatureIndex();
        auto it = m_featureIndex.find(value);
        if (it == m_featureIndex.end()) return E_FAIL;
        ref->record = it->second;
        return S_OK;
    }
    const DWORD start = GetChildLevel(level);
    if (start == 0) return E_INVALIDARG;
    const size_t length = std::strlen(keyword);
    const SHORT hash = CDxdImage::HashText(keyword, length);
    const SHORT valueHash = CDxdImage::HashText(value, std::strlen(value));
    for (DWORD n = start; m_image->IsEntry(n); ++n) {
        if (!KeywordMatches(n, keyword, length, hash, false)) continue;
        const DxdRecord r = m_image->GetRecord(n);
        // The value hash spares most text comparisons; strcmp still decides, for the same reason
        // as with keywords.
        if (r.valueHash == valueHash && std::strcmp(m_image->GetValue(n), value) == 0) {
            ref->record = n;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CDeviceDescription_PlugIn_bin::FindNth(DxdLevel level, DxdEntryRef* ref,
                                               const char* keyword, DWORD index) {
    if (ref == nullptr || keyword == nullptr) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    CCriticalSectionLock lock(m_lock);
    const DWORD start = GetChildLevel(level);
    if (start == 0) return E_INVALIDARG;
    const size_t length = std::strlen(keyword);
    const SHORT hash = CDxdImage::HashText(keyword, length);
    DWORD seen = 0;
    for (DWORD n = start; m_image->IsEntry(n); ++n) {
        if (!KeywordMatches(n, keyword, length, hash, false)) continue;
        // `seen` counts matches, not records: index 2 passes over two matching entries and takes
        // the third, however many other entries lie between.
        if (seen++ == index) {
            ref->record = n;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

const char* CDeviceDescription_PlugIn_bin::GetRecordValue(DWORD record) {
    return m_image->IsEntry(record) ? m_image->GetValue(record) : nullptr;
}

const char* CDeviceDescription_PlugIn_bin::GetValue(const DxdEntryRef& ref) {
    return GetRecordValue(ref.record);
}

// Gives S_OK even when there is no value, so the caller must test the text. The length counts the
// terminator: "A4" gives 3.
HRESULT CDeviceDescription_PlugIn_bin::GetValueWithLength(DxdLevel ref, const char** text,
                                                          DWORD* length) {
    CCriticalSectionLock lock(m_lock);
    const char* value = ref ? GetRecordValue(ref->record) : nullptr;
    if (text) {
        *text = value;
        // The length comes only together with the text.
        if (length) *length = value ? static_cast<DWORD>(std::strlen(value) + 1) : 0;
    }
    return S_OK;
}

HRESULT CDeviceDescription_PlugIn_bin::GetNthValue(DxdLevel level, const char** text, DWORD* length,
                                                   const char* keyword, DWORD index) {
    if (text == nullptr || keyword == nullptr || *keyword == '\0') return E_INVALIDARG;
    CCriticalSectionLock lock(m_lock);
    DxdEntryRef found;
    // FindNth and GetValueWithLength take m_lock again while it is held here, which works only
    // because the lock is re-entrant. On failure `text` and `length` stay as they were.
    const HRESULT hr = FindNth(level, &found, keyword, index);
    if (hr != S_OK) return hr;
    GetValueWithLength(&found, text, length);
    return hr;
}

bool CDeviceDescription_PlugIn_bin::GetRoot(DxdEntryRef* ref) {
    if (ref == nullptr || !m_image->IsEntry(1)) return false;
    ref->record = 1;
    return true;
}

bool CDeviceDescription_PlugIn_bin::GetFirstChild(DxdLevel ref, DxdEntryRef* child) {
    if (child == nullptr) return false;
    if (ref == nullptr) return GetRoot(child);
    const DWORD start = GetChildLevel(ref);
    // A block's first record number is checked like any other before it is handed out; `child`
    // stays unchanged on false.
    if (start == 0 || !m_image->IsEntry(start)) return false;
    child->record = start;
    return true;
}

// ---- CDataCache ----------------------------------------------------------------

CDataCache::~CDataCache() = default;

// The outputs may be null. The buffer still belongs to the cache: the caller must not free it, nor
// use it after Clear or the cache's destruction.
bool CDataCache::Find(const std::string& key, DWORD* first, const BYTE** buffer, DWORD* second) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return false;
    if (first) *first = it->second.first;
    if (buffer) *buffer = it->second.buffer.get();
    if (second) *second = it->second.second;
    return true;
}

void CDataCache::Store(const std::string& key, DWORD first, std::unique_ptr<BYTE[]> buffer,
                       DWORD second) {
    if (!buffer) return;
    // emplace keeps an existing entry (and its buffer, which callers may hold
    // pointers into); the new buffer is then freed here.
    m_entries.emplace(key, Entry{first, std::move(buffer), second});
}

// Ends the life of the buffers, so pointers got from Find must be given up before this call.
void CDataCache::Clear() { m_entries.clear(); }

// ---- Per-user registry root --------------------------------------------------

std::u16string GetUserSettingsRegistryKeyOf(CDeviceDescription_PlugIn* description) {
    const char* value = nullptr;
    if (description != nullptr &&
        description->GetNthValue(nullptr, &value, nullptr, "*RegSubKey:", 0) == S_OK &&
        value != nullptr) {
        // The value goes in unchanged, backslashes included: "Vendor\Model" gives
        // "Software\Vendor\Model".
        return u"Software\\" + Utf8ToWide(value);
    }
    return u"Software\\Undefined\\Print Driver Data";
}

// A failed load ends in the same fallback path as a description without the entry, so callers get
// a path either way. Exceptions not derived from std::exception still pass through.
std::u16string GetUserSettingsRegistryKey(HANDLE printer) {
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (const std::exception&) {
        // A description that cannot be loaded names no sub key.
        description = nullptr;
    }
    return GetUserSettingsRegistryKeyOf(description);
}

}  // namespace Zqpf
