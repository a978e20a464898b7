// The DEVMODE emulation table: how the public DEVMODE fields that an
// application sets (dmFields bits, collation, paper source, media type,
// resolution, colour) are read by this driver.  The table is filled from the
// section "DME,1" of the driver's ".cfg" file, built once by its owner and
// never changed afterwards.
//
// Section grammar: lines "<field>.<key>=<number>" where <key> is one of
// merge, default, mode, WindowsValue or one of the field's value names
// ("bin.TRAY2=258", "fields.COLLATE=1"), plus the single key "formdb.mode".
// Keys compare without case; numbers are "0x"/"0X" and hexadecimal digits or
// decimal digits only.  A line that does not parse is ignored.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

// Lookup results.
constexpr int kDmeOk = 1;
constexpr int kDmeNoTable = -1;  // also: no output given
constexpr int kDmeBadEntry = -2;
constexpr int kDmeNoMemory = -3;
constexpr int kDmeNotFound = -4;

// 16-bit keys hold 0xFFFF where the field has no such key.
constexpr WORD kDmeNoValue = 0xFFFF;

// Entry numbers, in table order.
enum DmeEntryIndex : int {
    kDmeFields = 0,
    kDmeCollate = 1,
    kDmeResolution = 2,
    kDmeBin = 3,
    kDmeMedia = 4,
    kDmeColor = 5,
    kDmeEntryCount = 6,
};

// The record lists grow from the file; their count is a 16-bit number.
constexpr size_t kDmeMaxRecords = 0xFFFF;

// One mapping between a driver value and a Windows value.  remapped is 1
// when the two differ; lookups prefer remapped records.
struct DmeRecord {
    LONG driverValue = 0;
    LONG windowsValue = 0;
    BYTE remapped = 0;
};
static_assert(sizeof(DmeRecord) == 12);

// The emulation of one public DEVMODE field.
struct DmeEntry {
    // A new entry is all zero; the loader gives it its field's initial
    // values.
    WORD id = 0;    // the field's number (6, 18, 14, 13, 24, 15)
    WORD read = 0;  // 1 once a line of this field was taken from the file
    WORD merge = 0;
    WORD defaultValue = 0;
    WORD mode = 0;
    WORD windowsValue = 0;           // 1: use the built-in Windows value list
    std::vector<DmeRecord> records;  // at most kDmeMaxRecords

    WORD recordCount() const { return static_cast<WORD>(records.size()); }
};

struct DmeTable {
    DWORD active = 0;     // 1 when the ".cfg" file has the section
    WORD formdbMode = 0;  // low 8 bits of "formdb.mode"; 1 means on
    WORD entryCount = 0;  // kDmeEntryCount once built
    std::array<DmeEntry, kDmeEntryCount> entries;

    // Reads the table from the section "DME,<version>" of the ".cfg" file at
    // a platform path.  Null when the file does not exist or memory runs
    // out.  A file without the section gives an inactive table whose entries
    // keep their initial values.  Release the answer with FreeDmeTable.
    static DmeTable* Load(LPCWSTR cfgPath, int version = 1);
};

// Releases the table in *holder and empties the holder; an empty holder (or
// none) is left alone.
void FreeDmeTable(DmeTable** holder);

// Owner that releases with FreeDmeTable.
struct DmeTableDeleter {
    void operator()(DmeTable* table) const { FreeDmeTable(&table); }
};

// The merge value of entries 1 to 4.
int GetDmeMerge(const DmeTable* table, int entryNumber, WORD* merge);

// The first remapped record with Windows value w gives its driver value;
// else the first record of any flag; else the entry's default when it is
// not 0; else w itself.
int TranslateDmeValue(const DmeEntry& entry, LONG windowsValue, LONG* driverValue);

// The first record with that Windows value (remapped ones only when asked).
int FindDmeRecord(size_t recordCount, const DmeRecord* records, LONG windowsValue,
                  bool remappedOnly, LONG* driverValue);

// The dmFields that the table makes of an application's dmFields and
// dmCollate.
int ComputeDmeFields(const DmeTable* table, DWORD dmFields, SHORT dmCollate, DWORD* newFields);

// Replaces dmCollate, dmDefaultSource and dmMediaType by their driver values.
int TranslateDmeFields(const DmeTable* table, DEVMODEW* devmode);

// {driver value, Windows value} of an entry's remapped records (the callers
// ask for the "bin" entry); empty when there are none.
struct DmePair {
    LONG driverValue = 0;
    LONG windowsValue = 0;
};
int GetDmeEntryList(const DmeTable* table, int entryNumber, std::vector<DmePair>* pairs);

// ---- operations of the loader, open for their own tests ----------------------

// Size in bytes of a file at a platform path; 0 when it cannot be opened for
// reading.
DWORD GetFileSizeByName(LPCWSTR path);
// True when the INI file has a section of that name (compared without case).
bool HasIniSection(LPCWSTR path, LPCWSTR sectionName);
// An unsigned number of at most 32 bits: "0x"/"0X" and at least one
// hexadecimal digit, or decimal digits only.  Anything else (signs, blanks,
// empty text, overflow) is not a number.
bool ParseDmeNumber(std::u16string_view text, DWORD* value);
// "<field>.<key>=".
std::u16string MakeDmeKeyPrefix(std::u16string_view fieldName, std::u16string_view key);
// Index of the first line from `start` that begins with the prefix (without
// case) and is longer than it; lines.size() when there is none.
size_t FindNextLineWithPrefix(const std::vector<std::u16string_view>& lines, size_t start,
                              std::u16string_view prefix);
// The record with Windows value n gets the driver value (and the remapped
// flag); without one a record {driverValue, n} is appended.  False when the
// list is full or memory runs out (the list stays as it was).
bool SetDmeWindowsValue(DmeEntry& entry, LONG driverValue, LONG windowsValue);
// Field name of an entry id; false for an unknown id.
bool FindDmeFieldName(WORD id, std::u16string* name);

}  // namespace Zqpf
