// The field layout of a settings store: one 12-byte entry per feature that
// says where and in which type the feature's value lies in the store's data
// area, the "*DataType:" table, the numbers that save and load passes carry,
// and the printer-data form of a layout ("FeatureDataCache_*").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// One feature's value in a data area.  The same 12 bytes are the records of
// the layout cache in printer data, so the layout of this record is fixed.
struct FieldEntry {
    DWORD recordIndex;  // the feature's "*Feature:" record in the compiled description
    WORD count;         // element count
    WORD offset;        // byte offset of the value in the data area
    BYTE defaultPos;    // "*DefaultOption:" (or first "*Option:") record - first child record
    BYTE dmOrderPos;    // "*DMOrder:" record - first child record; 0 when none
    BYTE elementSize;   // bytes per element
    BYTE typeByte;      // bits 0-5 type id, kTypeEncrypted, kTypePickOne

    static constexpr BYTE kTypeIdMask = 0x3F;
    static constexpr BYTE kTypeEncrypted = 0x40;
    static constexpr BYTE kTypePickOne = 0x80;

    BYTE TypeId() const { return typeByte & kTypeIdMask; }
    // Bytes the value occupies: count x element size.
    DWORD ByteSize() const { return static_cast<DWORD>(count) * elementSize; }
};
static_assert(sizeof(FieldEntry) == 12);
static_assert(offsetof(FieldEntry, count) == 4 && offsetof(FieldEntry, offset) == 6);
static_assert(offsetof(FieldEntry, defaultPos) == 8 && offsetof(FieldEntry, typeByte) == 11);

constexpr DWORD kFieldEntrySize = 12;

// Type ids of "*DataType:" names.
enum DataTypeId : BYTE {
    kTypeChar = 0,
    kTypeShort = 1,
    kTypeLong = 2,
    kTypeFloat = 3,
    kTypeDouble = 4,
    kTypeBool = 5,
    kTypeBit = 6,
    kTypeByte = 7,
    kTypeWord = 8,
    kTypeDword = 9,
    kTypeStr = 10,
};

struct DataTypeRow {
    const char* name;
    BYTE typeId;
    BYTE elementSize;
};

// The "*DataType:" names (exact, case-sensitive); null for any other name.
// "BIT" has element size 0: it takes no room and no slot operation serves it.
const DataTypeRow* FindDataType(const std::string& name);
// The row of a type id; null past the table.
const DataTypeRow* FindDataTypeById(BYTE typeId);

// The state of one stored value.
enum ValueState : LONG {
    kValueDefault = 0,
    kValueLoaded = 1,
    kValueChanged = 2,
    kValueNotLoaded = 3,
};

// The situation of a save or load (what the caller is doing).
enum SettingsSourceType : LONG {
    kSourcePrinterProperties = 0,
    kSourcePrintingDefaults = 1,
    kSourcePrintingPreferences = 2,
    kSourceApplicationDocument = 3,
    kSourcePrintTime = 4,
    kSourceNamedSetting = 5,
    kSourceDocPropFileOnly = 6,
    kSourcePrinterInitialisation = 7,
    kSourceDriverUpgrade = 8,
    kSourceUnknown = 9,
};

// What one store does in a save or load pass.
enum StoreAction : LONG {
    kActionPrinterWide = 0,
    kActionPerUser = 1,
    kActionNamedSetting = 2,
    kActionDocPropFile = 4,
    kActionDriverSettings = 6,
    kActionNone = 7,
    kActionDefaults = 8,
    kActionUntouched = 9,
};

// The printer-data form of a layout: the 8-byte header (written by
// WriteFeatureDataCacheValue) and the entries, little-endian.
std::vector<BYTE> SerializeFieldEntries(const std::vector<FieldEntry>& entries);
// The entries of a cache blob (header included).  False when the blob is
// shorter than its header, the header's data offset lies inside the header
// or past the blob, or the bytes after it make no whole number of entries.
bool ParseFieldEntries(const BYTE* blob, DWORD size, std::vector<FieldEntry>& entries);

}  // namespace Zqpf
