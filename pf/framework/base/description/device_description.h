// The read-only lookup interface over a printer model's description, its
// implementation over a compiled image, the per-user registry root that the
// description names, and the buffer cache the plug-in device model keeps
// beside it.
//
// Levels: where an operation takes a level, a null pointer stands for the top
// level and an entry reference for that entry's block.  A reference with
// record 0, or to an entry without a block, is an empty level.  Texts given
// and answered are narrow (UTF-8) and zero-terminated; answered texts lie in
// the image and live as long as the description.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/base/critical_section.h"
#include "platform/types.h"

namespace Zqpf {

class CDxdImage;

// A reference to one entry of the description: its record number, 0 for
// none.
struct DxdEntryRef {
    DxdEntryRef() = default;
    explicit DxdEntryRef(DWORD recordNumber) : record(recordNumber) {}
    bool IsNone() const { return record == 0; }
    bool operator==(const DxdEntryRef&) const = default;

    DWORD record = 0;
};

// The level argument of the lookups: null for the top level.
using DxdLevel = const DxdEntryRef*;

class CDeviceDescription_PlugIn {
  public:
    CDeviceDescription_PlugIn() = default;
    CDeviceDescription_PlugIn(const CDeviceDescription_PlugIn&) = delete;
    CDeviceDescription_PlugIn& operator=(const CDeviceDescription_PlugIn&) = delete;
    virtual ~CDeviceDescription_PlugIn();

    // Appends a reference to every entry of the level with that keyword; 0.
    virtual HRESULT FindAll(DxdLevel level, const char* keyword, std::vector<DxdEntryRef>& refs);
    // As FindAll for each of `keywords` in turn, in one walk of the level:
    // `refs[i]` gets the entries of `keywords[i]` (`refs` is resized to the
    // keyword count); 0.
    virtual HRESULT FindAllOf(DxdLevel level, const std::vector<const char*>& keywords,
                              std::vector<std::vector<DxdEntryRef>>& refs);
    // Appends the value of every entry whose keyword equals `keyword` (with
    // `prefix`: begins with it); 0.
    virtual HRESULT GetValues(DxdLevel level, std::vector<const char*>& texts, const char* keyword,
                              bool prefix) = 0;
    // The values as a null-terminated array and their count, served from the
    // description's cache; 0, E_FAIL without keyword.  The array lives as
    // long as the description.
    virtual HRESULT GetValueArrayCached(DxdLevel level, const char* const** array, DWORD* count,
                                        const char* keyword, bool prefix) = 0;
    // First record of the level: 1 for the top level (null), 0 for record 0
    // or an entry without a block.
    virtual DWORD GetChildLevel(DxdLevel level);
    // The entry with that keyword and value.  "*Feature:" entries are found
    // among the top-level features whatever the level.
    virtual HRESULT FindEntry(DxdLevel level, DxdEntryRef* ref, const char* keyword,
                              const char* value) = 0;
    // The index-th entry (from 0) with that keyword.
    virtual HRESULT FindNth(DxdLevel level, DxdEntryRef* ref, const char* keyword, DWORD index) = 0;
    // Value text of a record; null when it is no entry.
    virtual const char* GetRecordValue(DWORD record);
    // Value text of an entry; null when it is no entry.
    virtual const char* GetValue(const DxdEntryRef& ref);
    // Value text and its length in bytes with the terminator (null and 0 for
    // none or a record that is no entry); 0.
    virtual HRESULT GetValueWithLength(DxdLevel ref, const char** text, DWORD* length) = 0;
    // Value of the index-th entry with that keyword; `length` may be null.
    virtual HRESULT GetNthValue(DxdLevel level, const char** text, DWORD* length,
                                const char* keyword, DWORD index) = 0;
    // Cuts a rule text "Name(A, B)" into its parts; false only without text.
    virtual bool SplitRuleArguments(const char* text, std::vector<std::string>& parts);
    virtual void SetSourceHash(DWORD hash);
    virtual DWORD GetSourceHash() const;
    // Keeps the path through its last backslash; a path without backslash
    // changes nothing.
    virtual void SetBaseFolder(const std::u16string& path);
    virtual const std::u16string& GetBaseFolder() const;

    // What callers work out from the description's entries alone (a store's
    // field layout), kept with it under a key of the caller's choosing: a
    // loaded description's entries do not change, and what is kept goes
    // with the description (what is kept guards its own changes).  Null
    // when nothing is kept under the key.
    std::shared_ptr<void> FindDerived(const std::string& key);
    // Keeps `value` under `key` unless something is kept there already.
    void KeepDerived(const std::string& key, std::shared_ptr<void> value);

  private:
    std::u16string m_baseFolder;
    DWORD m_sourceHash = 0;
    std::mutex m_derivedLock;
    std::map<std::string, std::shared_ptr<void>> m_derived;
};

// The description over a compiled image.  Lookups only read the image; the
// value-array cache and the feature index grow on demand under the object's
// own (re-entrant) lock, so lookups may come from any thread.
class CDeviceDescription_PlugIn_bin : public CDeviceDescription_PlugIn {
  public:
    explicit CDeviceDescription_PlugIn_bin(std::unique_ptr<CDxdImage> image);
    ~CDeviceDescription_PlugIn_bin() override;

    HRESULT FindAll(DxdLevel level, const char* keyword, std::vector<DxdEntryRef>& refs) override;
    HRESULT FindAllOf(DxdLevel level, const std::vector<const char*>& keywords,
                      std::vector<std::vector<DxdEntryRef>>& refs) override;
    HRESULT GetValues(DxdLevel level, std::vector<const char*>& texts, const char* keyword,
                      bool prefix) override;
    HRESULT GetValueArrayCached(DxdLevel level, const char* const** array, DWORD* count,
                                const char* keyword, bool prefix) override;
    DWORD GetChildLevel(DxdLevel level) override;
    HRESULT FindEntry(DxdLevel level, DxdEntryRef* ref, const char* keyword,
                      const char* value) override;
    HRESULT FindNth(DxdLevel level, DxdEntryRef* ref, const char* keyword, DWORD index) override;
    const char* GetRecordValue(DWORD record) override;
    const char* GetValue(const DxdEntryRef& ref) override;
    HRESULT GetValueWithLength(DxdLevel ref, const char** text, DWORD* length) override;
    HRESULT GetNthValue(DxdLevel level, const char** text, DWORD* length, const char* keyword,
                        DWORD index) override;

    // Number of matching entries; with `array`, and when there are any, a new
    // array of their values in level order followed by a null.
    virtual DWORD GetValueArray(DxdLevel level, std::unique_ptr<const char*[]>* array,
                                const char* keyword, bool prefix);
    // The top level's first entry (record 1); false when the top level is
    // empty.
    virtual bool GetRoot(DxdEntryRef* ref);
    // The first entry of the block (of the top level for null); false when
    // there is none.
    virtual bool GetFirstChild(DxdLevel ref, DxdEntryRef* child);

    const CDxdImage& GetImage() const { return *m_image; }

  private:
    struct CachedArray {
        std::unique_ptr<const char*[]> values;
        DWORD count = 0;
    };

    bool KeywordMatches(DWORD record, const char* keyword, size_t length, SHORT hash,
                        bool prefix) const;
    void BuildFeatureIndex();

    std::unique_ptr<CDxdImage> m_image;
    std::map<std::string, CachedArray> m_valueArrays;
    std::unordered_map<std::string, DWORD> m_featureIndex;
    bool m_featureIndexBuilt = false;
    CCriticalSection2 m_lock;
};

// Buffers that the plug-in device model keeps beside the description for
// attribute values, by key.  The cache owns what is stored in it.
class CDataCache {
  public:
    CDataCache() = default;
    CDataCache(const CDataCache&) = delete;
    CDataCache& operator=(const CDataCache&) = delete;
    // Frees every stored buffer.
    virtual ~CDataCache();

    // True with the stored values when the key is present.
    virtual bool Find(const std::string& key, DWORD* first, const BYTE** buffer, DWORD* second);
    // Takes the buffer and maps the key to the three values; ignored without
    // a buffer.  Callers store only after a failed Find; a key stored again
    // keeps its first buffer and the new one is freed.
    virtual void Store(const std::string& key, DWORD first, std::unique_ptr<BYTE[]> buffer,
                       DWORD second);
    // Forgets every entry (the buffers go with them).
    void Clear();

  private:
    struct Entry {
        DWORD first = 0;
        std::unique_ptr<BYTE[]> buffer;
        DWORD second = 0;
    };
    std::map<std::string, Entry> m_entries;
};

// The path below the user's registry hive where the driver keeps per-user
// settings: "Software\" and the first top-level "*RegSubKey:" of the
// printer's description, or "Software\Undefined\Print Driver Data" when it
// has none (or the description cannot be loaded).
std::u16string GetUserSettingsRegistryKey(HANDLE printer);
// The same for a given description.
std::u16string GetUserSettingsRegistryKeyOf(CDeviceDescription_PlugIn* description);

}  // namespace Zqpf
