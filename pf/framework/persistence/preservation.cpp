/*
 * Builds the field layout of a settings store from the device description, makes one value slot
 * per feature and moves option texts between those slots, a data area and the places a derived
 * store adds. InitLayout has to succeed first, since it binds the description, sets the data size
 * and creates the slots; AttachData then supplies the area, measured against that size. Load
 * merely marks values as unread, and GetOption fetches a value when it is first asked for.
 * SetOption marks a slot as changed, and Save walks the slots and hands each text to StoreValue.
 * Slot states and the load mark are shared by these calls. A separate process-wide list, under its
 * own lock, collects notes for the user.
 */
#include "framework/persistence/preservation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <typeinfo>

#include "framework/base/log.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/attribute_keyword_cache.h"
#include "framework/persistence/core_driver_kind.h"

namespace Zqpf {

namespace {

// A whole decimal number, all of the text (a list's first value when
// `first` is set: what "*MinValue:" and "*MaxValue:" give).
bool ParseWhole(const char* text, bool first, long long* value) {
    if (text == nullptr || *text == 0) return false;
    // strtoll sets errno on failure but does not clear it on success, so a leftover ERANGE would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text) return false;
    // With `first`, "1,100" gives 1; without it the comma makes the text fail. "12pt" fails either
    // way.
    return *end == 0 || (first && *end == ',');
}

bool IsWholeNumberType(BYTE type) {
    switch (type) {
        case kTypeChar:
        case kTypeShort:
        case kTypeLong:
        case kTypeByte:
        case kTypeWord:
        case kTypeDword:
            return true;
        default:
            return false;
    }
}

// The values this process read as their default, each said once.
struct StoredValueNotes {
    std::mutex lock;
    std::set<std::string> said;
    std::vector<std::string> pending;
};

// The function-local static is built on first use, so a note can be said at any point of start-up.
StoredValueNotes& Notes() {
    static StoredValueNotes notes;
    return notes;
}

}  // namespace

// The set of said notes decides whether a note is new, and it keeps its entries when the pending
// ones are taken, so a repeated text stays silent afterwards. The log is written after the lock is
// released, so slow output does not hold up other threads.
void SayForTheUser(const std::string& note) {
    StoredValueNotes& notes = Notes();
    {
        std::lock_guard<std::mutex> guard(notes.lock);
        if (!notes.said.insert(note).second) return;
        notes.pending.push_back(note);
    }
    CLog() << note << std::endl;
}

namespace {

// Null equals null and nothing else. The table look-up relies on this, because a null there means
// that the word is absent.
bool Equal(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// One storage kind, named by its three words, with its two cache value names. The two names differ
// just for the kinds kept in printer data.
struct CacheName {
    const char* dataType;
    const char* featureType;
    const char* featureProperty;
    const char16_t* name;
    const char16_t* nameEx;
};

// A row must match in all three words, nulls included: "EXTERNAL" without a feature type finds no
// row. InitLayout then works without a cache.
constexpr CacheName kCacheNames[] = {
    {"OEMDM_MUST", nullptr, nullptr, u"FeatureDataCache_Devmode", u"FeatureDataCache_Devmode"},
    {"PRINTERDATA", nullptr, nullptr, u"FeatureDataCache_PrinterData",
     u"FeatureDataCache_PrinterData_Ex"},
    {"EXTERNAL", "DOC_PROPERTY", nullptr, u"FeatureDataCache_UserInfoDocProp",
     u"FeatureDataCache_UserInfoDocProp"},
    {"EXTERNAL", "PRINTER_PROPERTY", nullptr, u"FeatureDataCache_UserInfoPrnProp",
     u"FeatureDataCache_UserInfoPrnProp"},
    {"EXTERNAL", "POPUP", nullptr, u"FeatureDataCache_UserInfoPopUp",
     u"FeatureDataCache_UserInfoPopUp"},
    {"OEMDM", nullptr, nullptr, u"FeatureDataCache_NonDev", u"FeatureDataCache_NonDev"},
    {"TEMPORARY", nullptr, nullptr, u"FeatureDataCache_Temp", u"FeatureDataCache_Temp"},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS", u"FeatureDataCache_UserDeviceOptions",
     u"FeatureDataCache_UserDeviceOptions_Ex"},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION",
     u"FeatureDataCache_UserDeviceCommunication", u"FeatureDataCache_UserDeviceCommunication_Ex"},
};

const CacheName* FindCacheName(const StoreWords& words) {
    for (const CacheName& row : kCacheNames)
        if (Equal(row.dataType, words.dataType) && Equal(row.featureType, words.featureType) &&
            Equal(row.featureProperty, words.featureProperty))
            return &row;
    return nullptr;
}

// Order counts as well as content, because an entry's place in the list decides its offset.
bool SameLayout(const std::vector<FieldEntry>& a, const std::vector<FieldEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].recordIndex != b[i].recordIndex || a[i].count != b[i].count ||
            a[i].offset != b[i].offset || a[i].defaultPos != b[i].defaultPos ||
            a[i].dmOrderPos != b[i].dmOrderPos || a[i].elementSize != b[i].elementSize ||
            a[i].typeByte != b[i].typeByte)
            return false;
    return true;
}

// Overwrites a text that held a secret before it goes.
void Wipe(std::string& text) {
    // Writing through a volatile pointer keeps the compiler from dropping stores to a text that is
    // about to be cleared. clear() alone would reset the length and leave the characters in
    // memory.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

CPreservation::CPreservation() = default;

// Derived parts are already gone when this runs, so an override of Release in a derived store is
// not reached from here. Such a store has to release its own things in its own destructor.
CPreservation::~CPreservation() { CPreservation::Release(); }

void CPreservation::SetPrinterHandle(HANDLE printer) { m_printer = printer; }

const char16_t* CPreservation::GetCacheValueName(const StoreWords& words) {
    const CacheName* row = FindCacheName(words);
    return row ? row->name : nullptr;
}

const char16_t* CPreservation::GetCacheValueNameEx(const StoreWords& words) {
    const CacheName* row = FindCacheName(words);
    return row ? row->nameEx : nullptr;
}

// The layout is built from the description even when a cache exists, because the built one is what
// the cache is measured against. On false the description stays bound, but m_layout and the slots
// are left as they were.
bool CPreservation::InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer,
                               const StoreWords& words, bool writeBack) {
    BindDescription(description);
    SetPrinterHandle(printer);
    if (m_description == nullptr) return false;

    std::vector<FieldEntry> entries;
    if (!BuildLayout(words, entries)) return false;

    // The cache is taken only when it is the layout this description gives:
    // one cut short (a lost tail, a partial entry) or otherwise unlike it
    // would hide the stored values of the features it lacks or read them at
    // the wrong place, so it is rebuilt like any other garbage.
    const char16_t* name = GetCacheValueNameEx(words);
    if (name) {
        DWORD size = 0;
        std::unique_ptr<BYTE[]> blob =
            ReadFeatureDataCacheValue(printer, name, size, m_description->GetSourceHash());
        std::vector<FieldEntry> cached;
        // The order matters: the bytes must parse before the entries can be checked, and the
        // cached entries are compared with the built ones last.
        if (blob && ParseFieldEntries(blob.get(), size, cached) && IsSoundLayout(cached) &&
            SameLayout(cached, entries)) {
            m_layout = std::move(cached);
            CreateValueSlots(m_layout.data(), static_cast<DWORD>(m_layout.size()));
            // A sound layout has no gaps, so the end of the last field is the size of the whole: a
            // last field at offset 10 with 8 bytes gives 18.
            m_dataSize = m_layout.empty() ? 0 : m_layout.back().offset + m_layout.back().ByteSize();
            return true;
        }
    }

    if (writeBack && name) {
        // The serialized form starts with the cache header, while the write takes the bytes after
        // it, so pointer and length both skip kFeatureDataCacheHeaderSize.
        const std::vector<BYTE> blob = SerializeFieldEntries(entries);
        // A failed write only means the layout is built again next time.
        WriteFeatureDataCacheValue(printer, name, blob.data() + kFeatureDataCacheHeaderSize,
                                   static_cast<DWORD>(blob.size() - kFeatureDataCacheHeaderSize));
    }
    // After the move `entries` no longer holds the layout, so the two calls below are given
    // m_layout.
    m_layout = std::move(entries);
    CreateValueSlots(m_layout.data(), static_cast<DWORD>(m_layout.size()));
    WriteKeywordCache(printer, m_layout.data(), static_cast<DWORD>(m_layout.size()));
    return true;
}

// A later description is ignored until Release clears the pointer. Setting the size to 0 replaces
// the initial 65,536 until BuildLayout works out the real one.
void CPreservation::BindDescription(CDeviceDescription_PlugIn* description) {
    if (m_description != nullptr) return;
    m_description = description;
    m_dataSize = 0;
}

// Fields of 4, 2 and 1 bytes must stand at offsets 0, 4 and 6; a gap, an overlap or another order
// fails. An empty list is sound.
bool CPreservation::IsSoundLayout(const std::vector<FieldEntry>& entries) const {
    DWORD running = 0;
    for (const FieldEntry& e : entries) {
        const DataTypeRow* row = FindDataTypeById(e.TypeId());
        if (row == nullptr || row->elementSize != e.elementSize) return false;
        if (e.offset != running) return false;
        if (m_description->GetRecordValue(e.recordIndex) == nullptr) return false;
        running += e.ByteSize();
        // Offsets are 16-bit, so the data may end at 65,536 at the latest: 65,000 bytes followed
        // by a field of 536 pass, followed by one of 537 they fail.
        if (running > 0xFFFF + 1) return false;
    }
    return true;
}

// Entries whose record has no keyword get no slot but still take up their bytes in the layout.
// Slots from an earlier call are kept, since a keyword already in the index is skipped.
void CPreservation::CreateValueSlots(const FieldEntry* entries, DWORD count) {
    if (entries == nullptr || m_description == nullptr) return;
    for (DWORD i = 0; i < count; ++i) {
        const char* keyword = m_description->GetRecordValue(entries[i].recordIndex);
        if (keyword == nullptr) continue;
        if (m_slotIndex.Contains(std::string_view(keyword)))
            continue;  // the first slot of a keyword stays
        std::unique_ptr<CFeatureOnDevmode> slot;
        if (entries[i].typeByte & FieldEntry::kTypePickOne)
            slot = std::make_unique<CFeatureOnDevmode_pickOne>(m_description, entries[i]);
        else
            slot = std::make_unique<CFeatureOnDevmode_any>(m_description, entries[i]);
        // The raw pointer is taken before the move empties `slot`.
        CFeatureOnDevmode* raw = slot.get();
        // The map owns the slot, and the index refers to the map's own key and to the slot. Map
        // nodes do not move when others are inserted, so both stay valid until the map is cleared.
        const auto placed = m_slots.emplace(keyword, std::move(slot)).first;
        m_slotIndex.Insert(std::string_view(placed->first), raw);
    }
}

// A hook that does nothing here. InitLayout calls it after a fresh build, not when the cached
// layout was taken.
void CPreservation::WriteKeywordCache(HANDLE, const FieldEntry*, DWORD) {}

// Matches are appended, so the caller's list should start empty. A feature without "*OEMDataType:"
// is not taken, because the data type asked for is not null here.
bool CPreservation::SelectFeatures(CDeviceDescription_PlugIn* description, const StoreWords& words,
                                   std::vector<DxdEntryRef>& features) {
    if (description == nullptr || words.dataType == nullptr) return false;
    std::vector<DxdEntryRef> all;
    if (description->FindAll(nullptr, "*Feature:", all) != S_OK) return false;
    // The core driver keeps the features mapped to its own description.
    const char* mapKeyword =
        GetCoreDriverKind() == kCoreDriverPostScript ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    const bool temporary = std::strcmp(words.dataType, "TEMPORARY") == 0;
    for (const DxdEntryRef& feature : all) {
        if (!Equal(GetFeatureAttribute(feature, "*OEMDataType:"), words.dataType)) continue;
        if (words.featureType) {
            const char* type = GetFeatureAttribute(feature, "*Featuretype:");
            // A feature that names no type counts as "DOC_PROPERTY", so it is found by a store
            // asking for that and missed by one asking for "POPUP". The property below defaults to
            // "DEVICE_OPTIONS" in the same way.
            if (!Equal(type ? type : "DOC_PROPERTY", words.featureType)) continue;
        }
        if (words.featureProperty) {
            const char* property = GetFeatureAttribute(feature, "*FeatureProperty:");
            if (!Equal(property ? property : "DEVICE_OPTIONS", words.featureProperty)) continue;
        }
        // Temporary stores are the exception and keep mapped features too.
        if (!temporary && GetFeatureAttribute(feature, mapKeyword) != nullptr) continue;
        features.push_back(feature);
    }
    return true;
}

// The steps stop at the first failure, and BuildLayout then leaves the feature out. In the base,
// an unknown data type or a feature with neither a default nor an option causes that. The type
// byte must start at 0, because the two Mark steps can set flags but do not clear them.
bool CPreservation::FillFieldEntry(const DxdEntryRef& feature, FieldEntry& entry) {
    entry.recordIndex = feature.record;
    return ParseDataType(feature, entry) && MarkPickOne(feature, entry) &&
           MarkEncrypted(feature, entry) && SetDefaultEntry(feature, entry) &&
           SetDMOrderEntry(feature, entry);
}

// Without a "*DataType:" the answer is one DWORD. A value that splits into "DWORD" and "4" gives a
// count of 4; a second part that is empty or not a decimal number leaves the count at 1.
bool CPreservation::ParseDataTypeValue(const DxdEntryRef& feature, std::string& typeName,
                                       DWORD& count) {
    typeName = "DWORD";
    count = 1;
    const char* value = GetFeatureAttribute(feature, "*DataType:");
    if (value == nullptr || m_description == nullptr) return true;
    std::vector<std::string> parts;
    m_description->SplitRuleArguments(value, parts);
    if (!parts.empty()) typeName = parts[0];
    if (parts.size() > 1) {
        DWORD n = 0;
        if (!parts[1].empty() && ParseUnsignedDecimal(parts[1].c_str(), &n)) count = n;
    }
    return true;
}

bool CPreservation::ParseDataType(const DxdEntryRef& feature, FieldEntry& entry) {
    std::string name;
    DWORD count = 1;
    ParseDataTypeValue(feature, name, count);
    const DataTypeRow* row = FindDataType(name);
    if (row == nullptr) return false;
    // Replaces the type number alone, so flags already in the byte survive.
    entry.typeByte = static_cast<BYTE>((entry.typeByte & ~FieldEntry::kTypeIdMask) | row->typeId);
    entry.elementSize = row->elementSize;
    entry.count = static_cast<WORD>(count);
    return true;
}

bool CPreservation::MarkPickOne(const DxdEntryRef& feature, FieldEntry& entry) {
    if (Equal(GetFeatureAttribute(feature, "*InputType:"), "PickOne"))
        entry.typeByte |= FieldEntry::kTypePickOne;
    return true;
}

bool CPreservation::MarkEncrypted(const DxdEntryRef& feature, FieldEntry& entry) {
    if (Equal(GetFeatureAttribute(feature, "*Security:"), "Encrypt"))
        entry.typeByte |= FieldEntry::kTypeEncrypted;
    return true;
}

// "*DefaultOption:" is preferred, and the first "*Option:" stands in when there is none. The
// position is kept relative to the feature's child level: record 203 with a child level of 200
// gives 3.
bool CPreservation::SetDefaultEntry(const DxdEntryRef& feature, FieldEntry& entry) {
    DxdEntryRef found;
    if (m_description->FindNth(&feature, &found, "*DefaultOption:", 0) != S_OK &&
        m_description->FindNth(&feature, &found, "*Option:", 0) != S_OK)
        return false;
    entry.defaultPos = static_cast<BYTE>(found.record - m_description->GetChildLevel(&feature));
    return true;
}

// A feature without "*DMOrder:" keeps 0 and is still accepted, unlike one without a default.
bool CPreservation::SetDMOrderEntry(const DxdEntryRef& feature, FieldEntry& entry) {
    DxdEntryRef found;
    entry.dmOrderPos = 0;
    if (m_description->FindNth(&feature, &found, "*DMOrder:", 0) == S_OK)
        entry.dmOrderPos = static_cast<BYTE>(found.record - m_description->GetChildLevel(&feature));
    return true;
}

namespace {

// A layout built once, with the data size it gives.
struct BuiltLayout {
    std::vector<FieldEntry> entries;
    // Kept with the entries because a store that takes the kept layout skips AssignOffsets, yet
    // needs its m_dataSize set.
    DWORD dataSize = 0;
};

// What a layout is made from besides the description: the kind of store
// (its own sorting), the words and the core driver whose mapped features
// are left out.
std::string LayoutKey(const std::type_info& store, const StoreWords& words) {
    // A given word is written with "=" in front and a null one as "-", so a null differs from an
    // empty word ("=") and from the word "-" ("=-"). The zero characters between the parts cannot
    // occur inside a word, so two different sets of words cannot run together into one key.
    std::string key = "store layout";
    key += '\0';
    key += store.name();
    for (const char* word : {words.dataType, words.featureType, words.featureProperty}) {
        key += '\0';
        key += word ? std::string("=") + word : std::string("-");
    }
    key += '\0';
    key += std::to_string(GetCoreDriverKind());
    return key;
}

}  // namespace

bool CPreservation::BuildLayout(const StoreWords& words, std::vector<FieldEntry>& entries) {
    // Every store of a kind over one description builds the same layout, and
    // a print makes some fifty stores: the first one's is kept with the
    // description.
    const std::string key = m_description != nullptr && entries.empty()
                                ? LayoutKey(typeid(*this), words)
                                : std::string();
    // The key is empty when there is no description or the caller's list already holds entries.
    // Such a list would end up in the result, so it is neither looked up nor kept.
    if (!key.empty()) {
        if (const auto kept =
                std::static_pointer_cast<const BuiltLayout>(m_description->FindDerived(key))) {
            // The entries are copied, so a store that changes its own list does not touch the kept
            // one.
            entries = kept->entries;
            m_dataSize = kept->dataSize;
            return true;
        }
    }
    std::vector<DxdEntryRef> features;
    if (!SelectFeatures(m_description, words, features)) return false;
    for (const DxdEntryRef& feature : features) {
        FieldEntry entry{};
        // A feature that cannot be described is skipped, and the layout is still built from the
        // rest.
        if (FillFieldEntry(feature, entry)) entries.push_back(entry);
    }
    // Sorting comes before the offsets are given out, because they follow list order. The size is
    // set to 0 in between, since AssignOffsets adds to what it finds.
    SortEntries(entries);
    m_dataSize = 0;
    AssignOffsets(m_dataSize, entries);
    if (!key.empty()) {
        auto built = std::make_shared<BuiltLayout>();
        built->entries = entries;
        built->dataSize = m_dataSize;
        m_description->KeepDerived(key, std::move(built));
    }
    return true;
}

// The base keeps the order in which SelectFeatures gave the features; a derived store can put its
// own here.
void CPreservation::SortEntries(std::vector<FieldEntry>&) {}

// Fields of 4, 1 and 2 bytes starting from 0 get the offsets 0, 4 and 5 and leave a running size
// of 7. The third one lies on an odd offset, so values in the area cannot be assumed to be
// aligned.
void CPreservation::AssignOffsets(DWORD& runningSize, std::vector<FieldEntry>& entries) {
    for (FieldEntry& e : entries) {
        e.offset = static_cast<WORD>(runningSize);
        runningSize += e.ByteSize();
    }
}

void CPreservation::SetLoadAction(LONG action) {
    if (action == kActionUntouched) return;
    // The comparison needs the previous action, so it comes before the new one is recorded.
    // Repeating an action other than kActionNamedSetting keeps the values already loaded.
    if (action != m_lastLoadAction || action == kActionNamedSetting) MarkAllNotLoaded();
    m_lastLoadAction = action;
}

// The attribute cache pointer goes with the description it came from, and the index is emptied
// before the map that owns its slots. The layout, the data size and the attached area are not
// reset. A second call is harmless and answers false.
bool CPreservation::Release() {
    const bool hadDescription = m_description != nullptr;
    m_description = nullptr;
    m_attributes = nullptr;
    m_slotIndex.Clear();
    m_slots.clear();
    ClearForeignSlots();
    return hadDescription;
}

bool CPreservation::ClearForeignSlots() {
    m_foreignSlots.clear();
    return true;
}

// The pointer is kept, not the bytes, so the caller's area must outlive its use here or be dropped
// with DetachData. The size is compared with the current m_dataSize, so attach after InitLayout. A
// refused area leaves the earlier one attached.
bool CPreservation::AttachData(BYTE* area, DWORD size) {
    if (area == nullptr || size < m_dataSize) return false;
    m_attachedData = area;
    m_attachedSize = size;
    return true;
}

void CPreservation::DetachData() {
    m_attachedData = nullptr;
    m_attachedSize = 0;
}

// A null `area` means the attached one. The slot's state is left to the callers: SetOption marks
// the value as changed, while LoadStoredValue gives it the load mark.
HRESULT CPreservation::WriteValue(BYTE* area, CFeatureOnDevmode* slot, const char* text) {
    if (slot == nullptr || text == nullptr) return E_FAIL;
    BYTE* target = area ? area : m_attachedData;
    if (target == nullptr) return E_FAIL;
    return slot->SetOption(target, text) ? S_OK : E_FAIL;
}

HRESULT CPreservation::SetOption(BYTE* area, const char* keyword, const char* text) {
    if (keyword == nullptr) return E_FAIL;
    CFeatureOnDevmode* slot = FindValueSlot(keyword);
    if (slot == nullptr) return E_FAIL;
    if (WriteValue(area, slot, text) != S_OK) return E_FAIL;
    // Marked after the write succeeded, so a refused text leaves the state alone. With this state
    // GetOption reads the area and does not fetch the stored value over the new one.
    slot->SetState(kValueChanged);
    return S_OK;
}

HRESULT CPreservation::GetOption(BYTE* area, const char* keyword, const char** text) {
    if (keyword == nullptr || text == nullptr) return E_FAIL;
    BYTE* source = area ? area : m_attachedData;
    if (source == nullptr) return E_FAIL;
    CFeatureOnDevmode* slot = FindValueSlot(keyword);
    if (slot == nullptr) return E_FAIL;
    // The result is not checked: when nothing is stored, the value already in the area is the
    // answer. The load writes to the attached area, even when the caller passed one of its own to
    // read from.
    if (slot->GetState() == kValueNotLoaded) LoadStoredValue(m_lastLoadAction, keyword, slot);
    return slot->GetOption(source, text) ? S_OK : E_FAIL;
}

// Brings one stored text into the attached area; without an attached area the write fails and the
// answer is false. The slot's state changes after a successful write, so a failed load leaves the
// value to be tried again.
bool CPreservation::LoadStoredValue(LONG action, const std::string& keyword,
                                    CFeatureOnDevmode* slot) {
    if (slot == nullptr) return false;
    std::string text;
    if (!ReadStoredValue(action, keyword, text)) return false;
    // GetDefaultValue sets the mark to 0, and that 0 is kept so that the slot's state can tell a
    // default from a value that was really stored. Another mark becomes kValueLoaded.
    if (m_loadMark != 0) m_loadMark = kValueLoaded;
    if (slot->IsEncrypted()) {
        // The text is unscrambled before it goes into the slot. The stored form is wiped here and
        // the plain one after the write. Secrets skip the limit check, so their text does not end
        // up in its notes.
        std::string plain = DecodeSecuredValue(text);
        Wipe(text);
        text = std::move(plain);
    } else {
        KeepWithinLimits(keyword, slot, text);
    }
    const bool written = WriteValue(m_attachedData, slot, text.c_str()) == S_OK;
    if (written) slot->SetState(static_cast<ValueState>(m_loadMark));
    if (slot->IsEncrypted()) Wipe(text);
    return written;
}

// With limits 1 to 100, "50" passes, while "250" and "abc" become the default. `text` alone is
// changed; the place the value came from is not rewritten here.
void CPreservation::KeepWithinLimits(const std::string& keyword, CFeatureOnDevmode* slot,
                                     std::string& text) {
    if (m_description == nullptr || !IsWholeNumberType(slot->GetType())) return;
    const DxdEntryRef feature(slot->GetEntry().recordIndex);
    if (!Equal(GetFeatureAttribute(feature, "*InputType:"), "Integer")) return;
    long long low = 0, high = 0, value = 0;
    const bool hasLow = ParseWhole(GetFeatureAttribute(feature, "*MinValue:"), true, &low);
    const bool hasHigh = ParseWhole(GetFeatureAttribute(feature, "*MaxValue:"), true, &high);
    const bool number = ParseWhole(text.c_str(), false, &value);
    // A limit the feature does not give is not tested. A text that is no number falls through even
    // without limits.
    if (number && (!hasLow || value >= low) && (!hasHigh || value <= high)) return;
    // A value the feature cannot hold (written by hand, or by another
    // version of the description) would stop every print that reads it:
    // the print reads the default instead, and says so once.
    const std::string& fallback = slot->GetDefaultOption();
    // A number too long for 64 bits also counts as unreadable, so the second wording covers both
    // it and text such as "abc".
    std::string limits = number ? "outside its limits" : "not a whole number within its limits";
    if (hasLow) limits += " from " + std::to_string(low);
    if (hasHigh) limits += " to " + std::to_string(high);
    SayForTheUser(keyword + ": the stored value \"" + text + "\" is " + limits +
                  "; it is read as the default " + fallback);
    text = fallback;
}

// The swap empties the pending list in one step under the lock, so a note added by another thread
// lands in this answer or in the next one.
std::vector<std::string> TakeStoredValueNotes() {
    StoredValueNotes& notes = Notes();
    std::lock_guard<std::mutex> guard(notes.lock);
    std::vector<std::string> out;
    out.swap(notes.pending);
    return out;
}

// No value is read here. A driver upgrade marks the slots as unread by itself, because
// SetLoadAction would leave them alone for a repeated action or for kActionUntouched.
void CPreservation::Load(HANDLE printer, LONG action, LONG sourceType) {
    if (sourceType == kSourceDriverUpgrade) {
        MarkAllNotLoaded();
        m_loadMark = kValueNotLoaded;
    }
    SetPrinterHandle(printer);
    SetLoadAction(action);
}

// GetOption loads values not read so far, using the last load action, so a save under another
// action also carries over settings nobody asked for. Results of StoreValue are not checked, and
// one refused value does not stop the others.
void CPreservation::Save(HANDLE printer, LONG action) {
    SetPrinterHandle(printer);
    for (const auto& [keyword, slot] : m_slots) {
        const char* text = nullptr;
        if (GetOption(nullptr, keyword.c_str(), &text) != S_OK || text == nullptr) continue;
        if (slot->IsEncrypted()) {
            // The area holds the plain text, so it is scrambled again to match what
            // LoadStoredValue expects to read.
            std::string scrambled = EncodeSecuredValue(text);
            StoreValue(action, keyword, scrambled);
        } else {
            StoreValue(action, keyword, text);
        }
    }
}

// An unknown keyword gets the same answer as a value that has not been loaded.
ValueState CPreservation::QueryState(const char* keyword) {
    CFeatureOnDevmode* slot = keyword ? FindValueSlot(keyword) : nullptr;
    return slot ? slot->GetState() : kValueNotLoaded;
}

void CPreservation::CommitMigratedValues() {}

// Keywords known to the attribute cache are answered from it, and others by searching the feature
// for the first match. The cache is looked up on first need and remembered until Release.
const char* CPreservation::GetFeatureAttribute(const DxdEntryRef& feature, const char* keyword) {
    if (m_description == nullptr || keyword == nullptr) return nullptr;
    const int cached = CFeatureAttributeCache::IndexOf(keyword);
    if (cached >= 0) {
        if (m_attributes == nullptr) m_attributes = &CFeatureAttributeCache::Of(*m_description);
        return m_attributes->Find(feature, cached);
    }
    DxdEntryRef found;
    if (m_description->FindNth(&feature, &found, keyword, 0) != S_OK) return nullptr;
    return m_description->GetValue(found);
}

void CPreservation::MarkAllNotLoaded() {
    for (auto& entry : m_slots) entry.second->MarkNotLoaded();
}

void CPreservation::SetAllStates(ValueState state) {
    for (auto& entry : m_slots) entry.second->SetState(state);
}

bool CPreservation::StoreValue(LONG, const std::string&, const std::string&) { return false; }

// With false LoadStoredValue stops before it touches the area, so GetOption in a plain store
// answers what the area holds.
bool CPreservation::ReadStoredValue(LONG, const std::string&, std::string&) { return false; }

// Null for a keyword without a slot. The pointer belongs to m_slots and ends with Release.
CFeatureOnDevmode* CPreservation::FindValueSlot(std::string_view keyword) const {
    return m_slotIndex.Find(keyword);
}

void CPreservation::SetProperty(const std::u16string& name, const std::u16string& text) {
    m_properties[name] = text;
}

// `text` is left unchanged when the property was not set.
bool CPreservation::GetProperty(const std::u16string& name, std::u16string& text) const {
    auto it = m_properties.find(name);
    if (it == m_properties.end()) return false;
    text = it->second;
    return true;
}

}  // namespace Zqpf
