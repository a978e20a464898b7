/*
 * Builds a table of value mappings from the "DME" section of a ".cfg" file, chosen by version
 * number, and applies it to DEVMODE values. Load fills the entries with built-in defaults, then
 * overlays each field's keys, on request the built-in Windows value list, and last the lines per
 * name; each step builds on the one before. ComputeDmeFields then works out new dmFields bits,
 * TranslateDmeFields rewrites the collate, source and media values, and GetDmeEntryList lists the
 * remapped pairs. A file without the section still gives a table with the defaults and `active` 0,
 * and these functions do not look at that flag.
 */
#include "framework/persistence/dme_table.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/files.h"
#include "platform/profile.h"

namespace Zqpf {

namespace {

// A ".cfg" file is small; the section buffer follows the file's size but
// stays below this many characters, so that a huge or damaged file cannot
// ask for gigabytes.  A longer section is cut at a whole line.
constexpr DWORD kMaxSectionChars = 256u * 1024;

// A key name as it stands in the ".cfg" after the field name and a dot, with the driver's number
// for it. For "fields" that number is a dmFields bit.
struct DmeValueName {
    const char16_t* name;
    LONG driverValue;
};

// One row of a built-in list: the Windows value is what a DEVMODE holds, the driver value what it
// is translated to. Several Windows values may lead to one driver value.
struct DmePairSpec {
    LONG driverValue;
    LONG windowsValue;
};

// Each value is a single bit, because ComputeDmeFields uses it as a mask to set or clear in
// dmFields.
constexpr DmeValueName kFieldsNames[] = {
    {u"ORIENTATION", 0x1},     {u"PAPERSIZE", 0x2},       {u"PAPERLENGTH", 0x4},
    {u"PAPERWIDTH", 0x8},      {u"SCALE", 0x10},          {u"COPIES", 0x100},
    {u"DEFAULTSOURCE", 0x200}, {u"PRINTQUALITY", 0x400},  {u"COLOR", 0x800},
    {u"DUPLEX", 0x1000},       {u"YRESOLUTION", 0x2000},  {u"TTOPTION", 0x4000},
    {u"COLLATE", 0x8000},      {u"FORMNAME", 0x10000},    {u"ICMMETHOD", 0x800000},
    {u"ICMINTENT", 0x1000000}, {u"MEDIATYPE", 0x2000000}, {u"DITHERTYPE", 0x4000000},
};

constexpr DmeValueName kCollateNames[] = {{u"COLLATE_TRUE", 1}, {u"COLLATE_FALSE", 0}};

// The row order has an effect: ReadDmeRecords goes through the names in this order, so when two
// names claim the same Windows value the later row here wins, wherever the lines stand in the
// file.
constexpr DmeValueName kBinNames[] = {
    {u"AUTO", 7},
    {u"TRAY1", 1},
    {u"TRAY2", 3},
    {u"TRAY3", 2},
    {u"TRAY4", 257},
    {u"PRINTER", 259},
    {u"MANUAL", 4},
    {u"MANUAL_CONFIRM", 260},
    {u"LARGECAPACITY", 11},
    {u"LARGECAPACITY2", 268},
    {u"TRAY3_LARGE", 261},
    {u"TRAY4_LARGE", 262},
    {u"INTERPORSER", 264},
    {u"TRAY2-1", 265},
    {u"TRAY2-2", 266},
    {u"TRAY2-3", 267},
    {u"TRAY1_LCASSETTE", 269},
    {u"TRAY2_LCASSETTE", 270},
    {u"TRAY1_LARGE", 272},
    {u"TRAY2_LARGE", 271},
};

constexpr DmeValueName kMediaNames[] = {
    {u"PAPER_NORMAL", 513},  {u"PAPER_THICK", 514},   {u"PAPER_SUPERTHICK", 515},
    {u"PAPER_OHP", 516},     {u"PAPER_DEFINE1", 526}, {u"PAPER_DEFINE2", 527},
    {u"PAPER_DEFINE3", 528}, {u"PAPER_DEFINE4", 529}, {u"PAPER_DEFINE5", 530},
};

// The Windows values that the system's own paper sources and media types
// have, for a ".cfg" that asks for them with "<field>.WindowsValue=1".
constexpr DmePairSpec kBinWindowsValues[] = {
    {7, 7},     {1, 14},    {1, 8},     {1, 9},     {3, 3},     {2, 2},     {257, 257},
    {259, 259}, {4, 4},     {4, 5},     {4, 6},     {4, 11},    {4, 10},    {260, 260},
    {11, 11},   {268, 268}, {261, 261}, {262, 262}, {264, 264}, {265, 265}, {266, 266},
    {267, 267}, {269, 269}, {270, 270}, {272, 272}, {271, 271},
};

// Windows value 2 stands in two rows. A lookup takes the first match and gives 515, unless a
// ".cfg" line has changed that record.
constexpr DmePairSpec kMediaWindowsValues[] = {
    {513, 1}, {514, 3}, {515, 2}, {516, 2}, {526, 13}, {527, 14}, {528, 15}, {529, 16}, {530, 17},
};

// Which keys a field reads from the file.
enum DmeKeyMask : unsigned {
    kKeyMerge = 1,
    kKeyMode = 2,
    kKeyDefault = 4,
    kKeyWindowsValue = 8,
};

// What an entry starts from, and which keys and names may change it. The four WORDs are defaults,
// with kDmeNoValue for a key that the field does not have. A null `windowsList` also tells
// ReadDmeRecords that lines change existing records instead of adding new ones.
struct DmeFieldSpec {
    WORD id;
    const char16_t* name;
    unsigned keys;
    WORD merge, defaultValue, mode, windowsValue;
    const DmeValueName* names;
    size_t nameCount;
    const DmePairSpec* windowsList;
    size_t windowsListCount;
};

// Taking the array by reference yields its length at compile time and keeps the counts below in
// step with the lists; a plain pointer would not compile.
template <size_t N>
constexpr size_t Count(const DmeValueName (&)[N]) {
    return N;
}
template <size_t N>
constexpr size_t Count(const DmePairSpec (&)[N]) {
    return N;
}

// Indexed by entry number, in parallel with DmeTable::entries, so the rows must stay in the order
// of the kDme entry constants. The `id` is a separate number: collate is row 1 but has id 18.
const DmeFieldSpec kFieldSpecs[kDmeEntryCount] = {
    {6, u"fields", 0, kDmeNoValue, kDmeNoValue, kDmeNoValue, kDmeNoValue, kFieldsNames,
     Count(kFieldsNames), nullptr, 0},
    {18, u"collate", kKeyMerge | kKeyDefault, 1, 0, kDmeNoValue, kDmeNoValue, kCollateNames,
     Count(kCollateNames), nullptr, 0},
    {14, u"resolution", kKeyMerge | kKeyMode | kKeyDefault, 1, 0, 0, kDmeNoValue, nullptr, 0,
     nullptr, 0},
    {13, u"bin", kKeyMerge | kKeyDefault | kKeyWindowsValue, 1, 0, kDmeNoValue, 0, kBinNames,
     Count(kBinNames), kBinWindowsValues, Count(kBinWindowsValues)},
    {24, u"media", kKeyMerge | kKeyDefault | kKeyWindowsValue, 0, 0, kDmeNoValue, 0, kMediaNames,
     Count(kMediaNames), kMediaWindowsValues, Count(kMediaWindowsValues)},
    {15, u"color", kKeyMode, kDmeNoValue, kDmeNoValue, 0, kDmeNoValue, nullptr, 0, nullptr, 0},
};

// Folds only A to Z, independent of the locale, so section names and keys compare the same on
// every system.
char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool SameTextNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The lines of a multi-string, without their terminators; text after the
// last terminator within `length` is no line.
std::vector<std::u16string_view> SplitMultiString(const char16_t* buffer, size_t length) {
    // The lines are views into `buffer`, which must outlive them. Of "a=1", zero, "b=2" with a
    // length of 7, only "a=1" is taken, as the second line has no terminator within the length.
    std::vector<std::u16string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] != 0) continue;
        if (i == start) break;  // the list's closing zero
        lines.emplace_back(buffer + start, i - start);
        start = i + 1;
    }
    return lines;
}

// The value text of the last line with the prefix; false when there is none.
bool FindLastValue(const std::vector<std::u16string_view>& lines, std::u16string_view prefix,
                   std::u16string_view* value) {
    // `value` is left alone when no line matches; otherwise it points into the section buffer. The
    // last match is taken before its number is parsed, so a malformed last line hides an earlier
    // good one.
    bool found = false;
    for (size_t i = FindNextLineWithPrefix(lines, 0, prefix); i < lines.size();
         i = FindNextLineWithPrefix(lines, i + 1, prefix)) {
        *value = lines[i].substr(prefix.size());
        found = true;
    }
    return found;
}

// On false the table is only partly filled and the entry count is not set, so the caller has to
// free it.
bool CreateDmeEntries(DmeTable& table) {
    try {
        for (int i = 0; i < kDmeEntryCount; ++i) {
            const DmeFieldSpec& spec = kFieldSpecs[i];
            DmeEntry& entry = table.entries[static_cast<size_t>(i)];
            entry.id = spec.id;
            entry.read = 0;
            entry.merge = spec.merge;
            entry.defaultValue = spec.defaultValue;
            entry.mode = spec.mode;
            entry.windowsValue = spec.windowsValue;
            entry.records.clear();
            // The record for 0 comes first. If a ".cfg" gives both names the same Windows value,
            // the first record wins and that value translates to 0.
            if (i == kDmeCollate) {
                entry.records = {{0, 0, 0}, {1, 1, 0}};
                continue;
            }
            // "fields" starts with one record per dmFields bit, every bit
            // untouched (Windows value 0); "bin" and "media" map each driver
            // value to itself.
            const bool isFields = i == kDmeFields;
            entry.records.reserve(spec.nameCount);
            for (size_t k = 0; k < spec.nameCount; ++k) {
                const LONG v = spec.names[k].driverValue;
                entry.records.push_back({v, isFields ? 0 : v, 0});
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    table.entryCount = kDmeEntryCount;
    return true;
}

// Replaces the entry's records by the field's built-in Windows value list.
bool LoadDmeWindowsValueList(DmeEntry& entry, const DmeFieldSpec& spec) {
    // A field without a built-in list keeps its records, and that counts as success.
    if (spec.windowsList == nullptr) return true;
    // The new list is built aside and moved in at the end, so a failed allocation leaves the entry
    // as it was. After the reserve the push_back calls below need no further memory, which is why
    // they stand outside the try.
    std::vector<DmeRecord> records;
    try {
        records.reserve(spec.windowsListCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t k = 0; k < spec.windowsListCount; ++k) {
        const DmePairSpec& p = spec.windowsList[k];
        // The remapped flag records whether translation changes the number: bin row {1, 14} gets
        // 1, row {7, 7} gets 0.
        records.push_back(
            {p.driverValue, p.windowsValue, static_cast<BYTE>(p.driverValue != p.windowsValue)});
    }
    entry.records = std::move(records);
    return true;
}

// The field's keys, in the order merge, mode, default, WindowsValue; the last
// line of each key counts, and only when its value is a 16-bit number.
void ReadDmeFieldKeys(DmeEntry& entry, const DmeFieldSpec& spec,
                      const std::vector<std::u16string_view>& lines) {
    struct Key {
        unsigned mask;
        const char16_t* name;
        WORD* slot;
    };
    const Key keys[] = {
        {kKeyMerge, u"merge", &entry.merge},
        {kKeyMode, u"mode", &entry.mode},
        {kKeyDefault, u"default", &entry.defaultValue},
        {kKeyWindowsValue, u"WindowsValue", &entry.windowsValue},
    };
    for (const Key& key : keys) {
        // A key outside the field's mask is ignored even when the file has it: "color.merge=1"
        // leaves the slot at kDmeNoValue.
        if ((spec.keys & key.mask) == 0) continue;
        std::u16string_view text;
        if (!FindLastValue(lines, MakeDmeKeyPrefix(spec.name, key.name), &text)) continue;
        DWORD value = 0;
        // Skipping keeps the default: "bin.merge=65536" is out of range, so merge stays 1.
        if (!ParseDmeNumber(text, &value) || value > 0xFFFF) continue;
        *key.slot = static_cast<WORD>(value);
        entry.read = 1;
    }
}

// "fields" and "collate": one Windows value per name, the last line counts.
void ReadDmeNamedValues(DmeEntry& entry, const DmeFieldSpec& spec,
                        const std::vector<std::u16string_view>& lines) {
    // Here the driver value finds the record and the Windows value changes, the reverse of
    // DmeWindowsValueIndex::Set. "fields.COPIES=1" turns {0x100, 0} into {0x100, 1}, which makes
    // ComputeDmeFields clear that bit. The remapped flag is not touched and stays 0. A field
    // without names, such as "color", passes through unchanged.
    for (size_t k = 0; k < spec.nameCount; ++k) {
        const DmeValueName& vn = spec.names[k];
        std::u16string_view text;
        DWORD n = 0;
        if (!FindLastValue(lines, MakeDmeKeyPrefix(spec.name, vn.name), &text) ||
            !ParseDmeNumber(text, &n))
            continue;
        for (DmeRecord& r : entry.records) {
            if (r.driverValue != vn.driverValue) continue;
            r.windowsValue = static_cast<LONG>(n);
            break;
        }
        entry.read = 1;
    }
}

// SetDmeWindowsValue with the first record of each Windows value kept in a
// map, so that a long section loads in linear time.  Records are only ever
// appended and their Windows values never change, so the map stays true.
class DmeWindowsValueIndex {
  public:
    // emplace keeps the index already stored when a Windows value repeats, so the map points at
    // the same record that the front-to-back search of SetDmeWindowsValue would find.
    explicit DmeWindowsValueIndex(const DmeEntry& entry) {
        for (size_t i = 0; i < entry.records.size(); ++i)
            first_.emplace(entry.records[i].windowsValue, i);
    }

    // The Windows value is the key. With the default bin records, "bin.TRAY1=7" finds {7, 7, 0}
    // and makes it {1, 7, 1}, so source 7 now means driver value 1; "bin.TRAY1=15" finds nothing
    // and appends {1, 15, 1}.
    void Set(DmeEntry& entry, LONG driverValue, LONG windowsValue) {
        const BYTE remapped = driverValue != windowsValue ? 1 : 0;
        const auto found = first_.find(windowsValue);
        if (found != first_.end()) {
            DmeRecord& r = entry.records[found->second];
            r.driverValue = driverValue;
            r.remapped = remapped;
            return;
        }
        // A full list refuses new Windows values, but those already present can still be
        // redirected above.
        if (entry.records.size() >= kDmeMaxRecords) return;
        try {
            // The current size is the index that the push_back below will fill, so it has to be
            // read before the record is added.
            first_.emplace(windowsValue, entry.records.size());
            entry.records.push_back({driverValue, windowsValue, remapped});
        } catch (const std::bad_alloc&) {
            // The record is not taken; keep the map in step with the list.
            first_.erase(windowsValue);
        }
    }

  private:
    std::unordered_map<LONG, size_t> first_;
};

void ReadDmeRecords(DmeEntry& entry, const DmeFieldSpec& spec,
                    const std::vector<std::u16string_view>& lines) {
    const bool appendsRecords = spec.windowsList != nullptr;  // "bin" and "media"
    if (!appendsRecords) {
        ReadDmeNamedValues(entry, spec, lines);
        return;
    }
    // Must be built from the records as they now stand, after LoadDmeWindowsValueList may have
    // replaced them, since it holds positions in that list.
    DmeWindowsValueIndex index(entry);
    for (size_t k = 0; k < spec.nameCount; ++k) {
        const DmeValueName& vn = spec.names[k];
        const std::u16string prefix = MakeDmeKeyPrefix(spec.name, vn.name);
        // Every line maps one more Windows value to this driver value.
        for (size_t i = FindNextLineWithPrefix(lines, 0, prefix); i < lines.size();
             i = FindNextLineWithPrefix(lines, i + 1, prefix)) {
            DWORD n = 0;
            if (!ParseDmeNumber(lines[i].substr(prefix.size()), &n)) continue;
            // Numbers above 0x7FFFFFFF wrap to negative values: 4294967295 becomes -1.
            index.Set(entry, vn.driverValue, static_cast<LONG>(n));
            entry.read = 1;
        }
    }
}

// The whole section as lines; empty when it cannot be read.
bool ReadSection(LPCWSTR path, const std::u16string& sectionName,
                 std::unique_ptr<char16_t[]>* buffer, std::vector<std::u16string_view>* lines) {
    // The file size in bytes serves as a count of characters, which is enough because a character
    // takes at least one byte. A section that cannot be read gives no lines and still returns
    // true; false means that memory ran out.
    const DWORD fileSize = GetFileSizeByName(path);
    const DWORD chars = std::min(fileSize, kMaxSectionChars) + 1;
    // Room for the list's own two closing zeros even in an empty file.
    const DWORD size = std::max<DWORD>(chars, 2);
    buffer->reset(new (std::nothrow) char16_t[size]());
    if (!*buffer) return false;
    const DWORD got = GetPrivateProfileSectionW(sectionName.c_str(), buffer->get(), size, path);
    // A section longer than the buffer comes cut; its last line then has no
    // terminator within the answer (it may hold a shorter number than the
    // file), and only terminated lines are taken.
    const size_t length = std::min<size_t>(got, size - 1);
    try {
        *lines = SplitMultiString(buffer->get(), length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 for a null path, a file that cannot be opened and an empty file alike; callers cannot
// tell these apart.
DWORD GetFileSizeByName(LPCWSTR path) {
    if (path == nullptr) return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

// Compares names without regard to ASCII case. Running out of memory is answered as if the section
// were absent.
bool HasIniSection(LPCWSTR path, LPCWSTR sectionName) {
    if (path == nullptr || sectionName == nullptr) return false;
    const DWORD fileSize = GetFileSizeByName(path);
    if (fileSize == 0) return false;
    const DWORD size = std::max<DWORD>(std::min(fileSize, kMaxSectionChars) + 1, 2);
    std::unique_ptr<char16_t[]> names(new (std::nothrow) char16_t[size]());
    if (!names) return false;
    const DWORD got = GetPrivateProfileSectionNamesW(names.get(), size, path);
    const std::u16string_view wanted(sectionName);
    try {
        for (const auto& name : SplitMultiString(names.get(), std::min<size_t>(got, size - 1)))
            if (SameTextNoCase(name, wanted)) return true;
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// Accepts plain decimal or 0x-prefixed hexadecimal digits and nothing else: no sign, no blanks, no
// trailing text. "0x10" gives 16, "010" gives 10, and "0x" alone fails. `value` is written only on
// success.
bool ParseDmeNumber(std::u16string_view text, DWORD* value) {
    if (value == nullptr || text.empty()) return false;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
        if (text.empty()) return false;
    }
    ULONGLONG n = 0;
    for (char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = static_cast<unsigned>(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = static_cast<unsigned>(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = static_cast<unsigned>(c - u'A' + 10);
        else
            return false;
        // With the check after each digit, n fits in 32 bits before every multiplication, so the
        // 64-bit value cannot overflow however long the text is.
        n = n * base + digit;
        if (n > 0xFFFFFFFFull) return false;  // does not fit the table
    }
    *value = static_cast<DWORD>(n);
    return true;
}

// The closing "=" makes the match exact: the prefix "bin.TRAY1=" does not match a line starting
// with "bin.TRAY1_LARGE=".
std::u16string MakeDmeKeyPrefix(std::u16string_view fieldName, std::u16string_view key) {
    std::u16string prefix;
    prefix.reserve(fieldName.size() + key.size() + 2);
    prefix.append(fieldName);
    prefix.push_back(u'.');
    prefix.append(key);
    prefix.push_back(u'=');
    return prefix;
}

size_t FindNextLineWithPrefix(const std::vector<std::u16string_view>& lines, size_t start,
                              std::u16string_view prefix) {
    // The result for no match is the number of lines, which ends the callers' loops; they go on
    // from the last hit plus one.
    for (size_t i = start; i < lines.size(); ++i) {
        const std::u16string_view line = lines[i];
        // The line must be longer than the prefix, so a key with nothing after the "=" counts as
        // absent and does not hide an earlier line that has a value.
        if (line.size() > prefix.size() && SameTextNoCase(line.substr(0, prefix.size()), prefix))
            return i;
    }
    return lines.size();
}

// Changes the first record with this Windows value or appends a new one. False means that the list
// is full or memory ran out, and the entry is then unchanged.
bool SetDmeWindowsValue(DmeEntry& entry, LONG driverValue, LONG windowsValue) {
    const BYTE remapped = driverValue != windowsValue ? 1 : 0;
    for (DmeRecord& r : entry.records) {
        if (r.windowsValue != windowsValue) continue;
        r.driverValue = driverValue;
        r.remapped = remapped;
        return true;
    }
    if (entry.records.size() >= kDmeMaxRecords) return false;
    try {
        entry.records.push_back({driverValue, windowsValue, remapped});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// `name` may be null when the caller only wants to know whether the id exists.
bool FindDmeFieldName(WORD id, std::u16string* name) {
    for (const DmeFieldSpec& spec : kFieldSpecs) {
        if (spec.id != id) continue;
        if (name != nullptr) *name = spec.name;
        return true;
    }
    return false;
}

// Returns null when the path is null, the file is not found or memory runs out. Otherwise the
// caller owns the table and releases it with FreeDmeTable.
DmeTable* DmeTable::Load(LPCWSTR cfgPath, int version) {
    if (cfgPath == nullptr) return nullptr;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(cfgPath, &found);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    FindClose(search);

    DmeTable* table = new (std::nothrow) DmeTable();
    if (table == nullptr) return nullptr;
    if (!CreateDmeEntries(*table)) {
        FreeDmeTable(&table);
        return nullptr;
    }

    // Names, prefixes and lines are small strings; running out of memory for
    // them gives no table, as a failure to build the entries does.
    try {
        char name[32];
        // Version 3 gives "DME,3". The longest int takes 11 characters, so the text fits the
        // buffer with room to spare.
        std::snprintf(name, sizeof name, "%s,%d", "DME", version);
        const std::u16string sectionName(name, name + std::char_traits<char>::length(name));
        table->active = HasIniSection(cfgPath, sectionName.c_str()) ? 1 : 0;
        if (table->active == 0) return table;

        // `lines` and `text` point into this buffer, so it has to live until the last value has
        // been parsed.
        std::unique_ptr<char16_t[]> buffer;
        std::vector<std::u16string_view> lines;
        if (!ReadSection(cfgPath, sectionName, &buffer, &lines)) {
            FreeDmeTable(&table);
            return nullptr;
        }
        for (int i = 0; i < kDmeEntryCount; ++i) {
            const DmeFieldSpec& spec = kFieldSpecs[i];
            DmeEntry& entry = table->entries[static_cast<size_t>(i)];
            // The keys come first because they decide whether the built-in list is loaded. That
            // list replaces all records, so it must be in place before the lines per name are
            // applied, or it would wipe them out.
            ReadDmeFieldKeys(entry, spec, lines);
            if (entry.windowsValue == 1 && !LoadDmeWindowsValueList(entry, spec)) {
                FreeDmeTable(&table);
                return nullptr;
            }
            ReadDmeRecords(entry, spec, lines);
        }
        std::u16string_view text;
        DWORD mode = 0;
        // Belongs to the table as a whole, not to a field. Only the low byte is kept, so 257 is
        // stored as 1.
        if (FindLastValue(lines, u"formdb.mode=", &text) && ParseDmeNumber(text, &mode))
            table->formdbMode = static_cast<WORD>(mode & 0xFF);
    } catch (const std::bad_alloc&) {
        FreeDmeTable(&table);
        return nullptr;
    }
    return table;
}

// Also clears the caller's pointer, so a second call with the same holder does nothing.
void FreeDmeTable(DmeTable** holder) {
    if (holder == nullptr || *holder == nullptr) return;
    delete *holder;
    *holder = nullptr;
}

int GetDmeMerge(const DmeTable* table, int entryNumber, WORD* merge) {
    if (table == nullptr || merge == nullptr) return kDmeNoTable;
    // The range relies on the entry constants running from collate through resolution and bin to
    // media; "fields" and "color" lie outside it and have no merge key.
    if (entryNumber < kDmeCollate || entryNumber > kDmeMedia) return kDmeBadEntry;
    *merge = table->entries[static_cast<size_t>(entryNumber)].merge;
    return kDmeOk;
}

// Returns the first match in list order. With `remappedOnly`, records that map a value to itself
// are passed over. `driverValue` is left unchanged when nothing matches.
int FindDmeRecord(size_t recordCount, const DmeRecord* records, LONG windowsValue,
                  bool remappedOnly, LONG* driverValue) {
    if (driverValue == nullptr) return kDmeNoTable;
    if (records == nullptr) return kDmeNotFound;
    for (size_t i = 0; i < recordCount; ++i) {
        const DmeRecord& r = records[i];
        if (r.windowsValue != windowsValue || (remappedOnly && r.remapped != 1)) continue;
        *driverValue = r.driverValue;
        return kDmeOk;
    }
    return kDmeNotFound;
}

// Remapped records take precedence over those that map a value to itself. In the built-in bin list
// Windows value 11 stands in both {4, 11} and {11, 11}, and the answer is 4. Without a match a
// non-zero default is used, while a default of 0 passes the value through: source 300 stays 300,
// or becomes 7 after "bin.default=7".
int TranslateDmeValue(const DmeEntry& entry, LONG windowsValue, LONG* driverValue) {
    if (driverValue == nullptr) return kDmeNoTable;
    const DmeRecord* records = entry.records.data();
    const size_t count = entry.records.size();
    if (FindDmeRecord(count, records, windowsValue, true, driverValue) == kDmeOk) return kDmeOk;
    if (FindDmeRecord(count, records, windowsValue, false, driverValue) == kDmeOk) return kDmeOk;
    *driverValue = entry.defaultValue != 0 ? static_cast<LONG>(entry.defaultValue) : windowsValue;
    return kDmeOk;
}

// Expects the collate value from before TranslateDmeFields, because it translates the value
// itself. If a ".cfg" swaps the two collate names, translating twice would undo the swap.
// `newFields` is written only on success.
int ComputeDmeFields(const DmeTable* table, DWORD dmFields, SHORT dmCollate, DWORD* newFields) {
    if (table == nullptr || newFields == nullptr) return kDmeNoTable;
    DWORD f = dmFields;
    // Bits the ".cfg" forces off (1) or on (2), whatever the application set.
    for (const DmeRecord& r : table->entries[kDmeFields].records) {
        // A Windows value other than 1 or 2, such as the initial 0, leaves the bit as the
        // application set it.
        const DWORD bit = static_cast<DWORD>(r.driverValue);
        if (r.windowsValue == 1)
            f &= ~bit;
        else if (r.windowsValue == 2)
            f |= bit;
    }

    // Runs after the loop above, so a collate merge of 0, 1 or 2 overrides what "fields.COLLATE"
    // asked for; a higher number leaves the bit alone.
    WORD merge = 0;
    int rc = GetDmeMerge(table, kDmeCollate, &merge);
    if (rc != kDmeOk) return rc;
    LONG collate = 0;
    rc = TranslateDmeValue(table->entries[kDmeCollate], dmCollate, &collate);
    if (rc != kDmeOk) return rc;
    if (merge == 2) {
        f = collate == 0 ? (f | DM_COLLATE) : (f & ~DM_COLLATE);
    } else if (merge == 1) {
        f |= DM_COLLATE;
    } else if (merge == 0) {
        f &= ~DM_COLLATE;
    }

    struct MergeBits {
        int entry;
        DWORD bits;
    };
    constexpr MergeBits kMergeBits[] = {
        {kDmeResolution, DM_PRINTQUALITY | DM_YRESOLUTION},
        {kDmeBin, DM_DEFAULTSOURCE},
        {kDmeMedia, DM_MEDIATYPE},
    };
    for (const MergeBits& m : kMergeBits) {
        rc = GetDmeMerge(table, m.entry, &merge);
        if (rc != kDmeOk) return rc;
        // Unlike collate, there is no setting that keeps the bits: 1 sets them and every other
        // number clears them, overriding the "fields" records. With the defaults, resolution and
        // bin bits are set and the media type bit is cleared.
        f = merge == 1 ? (f | m.bits) : (f & ~m.bits);
    }
    *newFields = f;
    return kDmeOk;
}

// Rewrites the three values in place and leaves dmFields alone. It is not meant to be repeated on
// the same DEVMODE, since a translated number would be looked up again as a Windows value.
int TranslateDmeFields(const DmeTable* table, DEVMODEW* devmode) {
    if (table == nullptr || devmode == nullptr) return kDmeNoTable;
    LONG v = 0;
    int rc = TranslateDmeValue(table->entries[kDmeCollate], devmode->dmCollate, &v);
    if (rc != kDmeOk) return rc;
    devmode->dmCollate = static_cast<SHORT>(v);
    rc = TranslateDmeValue(table->entries[kDmeBin], devmode->dmDefaultSource, &v);
    if (rc != kDmeOk) return rc;
    devmode->dmDefaultSource = static_cast<SHORT>(v);
    rc = TranslateDmeValue(table->entries[kDmeMedia], static_cast<LONG>(devmode->dmMediaType), &v);
    if (rc != kDmeOk) return rc;
    devmode->dmMediaType = static_cast<DWORD>(v);
    return kDmeOk;
}

// Returns only pairs whose two numbers differ, so bin and media with their default records give an
// empty list. `pairs` is cleared before the entry number is checked, so old contents are gone even
// on kDmeBadEntry.
int GetDmeEntryList(const DmeTable* table, int entryNumber, std::vector<DmePair>* pairs) {
    if (table == nullptr || pairs == nullptr) return kDmeNoTable;
    pairs->clear();
    if (entryNumber < 0 || entryNumber >= kDmeEntryCount) return kDmeBadEntry;
    try {
        for (const DmeRecord& r : table->entries[static_cast<size_t>(entryNumber)].records)
            if (r.remapped == 1) pairs->push_back({r.driverValue, r.windowsValue});
    } catch (const std::bad_alloc&) {
        pairs->clear();
        return kDmeNoMemory;
    }
    return kDmeOk;
}

}  // namespace Zqpf
