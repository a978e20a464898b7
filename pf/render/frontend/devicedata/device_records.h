// The records of the device data pair: 23 types, numbered 3 to 25.  Every
// record starts with a 32-bit value the engine does not read and its 16-bit
// id; the fields after the id depend on the type and, for some types, on
// the format level of the file that holds the record.  The engine itself
// interprets trays and paper types (5, 6), papers (10) with their sizes
// (17), fonts (11) and settings with their options (3, 4, 13, 14); the
// other fields are kept as read for the code that needs them.
//
// A record read is an independent copy owned by the caller, except the
// bytes that stay in the file's private copy (type 20 data, the raw bytes of
// typed values), which are valid only while the pair is open.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/frontend/devicedata/device_data.h"

namespace Zqpf {

// Format levels from which optional fields are present.
constexpr DWORD kDeviceDataLevelDuplexAndRange = 512;
constexpr DWORD kDeviceDataLevelSecondName = 1024;
constexpr DWORD kDeviceDataLevelTrailingWord = 1280;
constexpr DWORD kDeviceDataLevelType25 = 8192;

// The type directory's fixed order.
constexpr std::array<WORD, 23> kDeviceRecordTypeOrder = {
    3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

// Resource ids of the media records.
constexpr WORD kDeviceResourcePaper = 32769;
constexpr WORD kDeviceResourceTray = 32770;
constexpr WORD kDeviceResourcePaperType = 32771;
constexpr WORD kDeviceResourceType19 = 32779;

struct DeviceKeyedValue {
    WORD key = 0;
    BYTE kind = 0;
    WORD code = 0;
    DeviceTypedValue value;
};
struct DeviceFlaggedKeyedValue {
    DeviceKeyedValue keyed;
    BYTE flag = 0;
};
struct DeviceLinkedValue {
    WORD first = 0;
    WORD second = 0;
    WORD reference = 0;
};
struct DeviceTriple {
    WORD a = 0, b = 0, c = 0;
};
// A pair of 16-bit numbers of a size record.
struct DeviceSizePair {
    WORD x = 0;
    WORD y = 0;
};

struct DeviceDataRecord {
    virtual ~DeviceDataRecord() = default;
    WORD type = 0;
    // kDeviceDataSourceMain for the main file, else the companion.
    WORD source = 0;
    // The file the record was read from.
    DeviceDataFile* reader = nullptr;
    WORD id = 0;
};
using DeviceDataRecordPtr = std::unique_ptr<DeviceDataRecord>;

// Types 3 and 4.
struct DeviceSettingRecord : DeviceDataRecord {
    std::u16string name;
    BYTE byte1 = 0;
    WORD word1 = 0;
    WORD reference1 = 0;
    // 1-based indexes into the table of type 13 (for type 3) or 14 (type 4).
    std::vector<WORD> options;
    std::vector<WORD> list2;
    std::vector<WORD> list3;
    WORD reference2 = 0;
    std::u16string secondName;  // from level 1024
};

// Types 5 (trays) and 6 (paper types).
struct DeviceMediaRecord : DeviceDataRecord {
    std::u16string name;
    WORD sizeReference = 0;
    // For a tray, the media source number the page code sends.
    WORD mediaSource = 0;
    // For a tray: paper ids and the feed direction for each.
    std::vector<WORD> keys;
    std::vector<WORD> values;
    // 0 forbids two-sided printing; files below level 512 allow it.
    BYTE duplex = 1;
    bool hasDuplexByte = false;
    std::u16string secondName;  // from level 1024
    // The pairs of the size record named by sizeReference.
    DeviceSizePair sizeFirst;
    DeviceSizePair sizeSecond;
};

// Types 7 and 8.
struct DeviceType7Record : DeviceDataRecord {
    DeviceKeyedValue keyed;
    WORD word1 = 0;
    std::u16string text;
    std::vector<DeviceFlaggedKeyedValue> flagged;
    std::vector<DeviceKeyedValue> keyedList;
};

// Type 9.
struct DeviceType9Record : DeviceDataRecord {
    std::vector<DeviceFlaggedKeyedValue> flagged;
    DeviceLinkedValue linked;
};

// Type 10: papers, sizes in tenths of a millimetre.
struct DevicePaperRecord : DeviceDataRecord {
    std::u16string name;
    // The paper's media code for the page code (0xFF included).
    BYTE media = 0;
    WORD sizeReference1 = 0;  // full width and height
    WORD sizeReference2 = 0;  // printable width and height
    WORD sizeReference3 = 0;  // printable area edges from the top-left corner
    WORD word1 = 0;
    WORD word2 = 0;
    // From level 512: the full-bleed rule and the size range (0: none).
    BYTE edge = 0;
    WORD sizeReference4 = 0;
    WORD word3 = 0;  // from level 1280
    DeviceSizePair fullSize;
    DeviceSizePair printableSize;
    DeviceSizePair areaFirst;   // left and top edge
    DeviceSizePair areaSecond;  // right and bottom edge
    DeviceSizePair rangeMinimum;
    DeviceSizePair rangeMaximum;
};

// Type 11: device fonts.
struct DeviceFontRecord : DeviceDataRecord {
    std::u16string name;
    std::u16string text2;
    std::vector<std::u16string> texts1;
    std::vector<std::u16string> texts2;
    // The font's data, only when read with the load flag.
    std::vector<BYTE> fontData;
    DWORD fontDataSize = 0;
    WORD word1 = 0;
    // From level 1024, numbered from 1: face name (1, a text), code page (2).
    std::vector<DeviceTypedValue> attributes;
};

// Type 12.
struct DeviceType12Record : DeviceDataRecord {
    BYTE kind = 0;
    WORD word1 = 0;
    WORD word2 = 0;
    // Only with the load flag (kinds 1 and 2).
    std::vector<BYTE> data;
};

// Types 13 and 14: options of setting records.
struct DeviceOptionRecord : DeviceDataRecord {
    std::u16string name;
    WORD word1 = 0;
    WORD reference1 = 0;
    // Only with the load flag.
    WORD reference2 = 0;
    std::vector<WORD> list1;
    std::vector<WORD> list2;
    // The option's value, compared by GetDeviceDataResource.
    DeviceTypedValue value;
    WORD reference3 = 0;
};

// Type 15.
struct DeviceType15Record : DeviceDataRecord {
    WORD word1 = 0;
    std::vector<DeviceFlaggedKeyedValue> flagged;
    std::u16string text1;
    std::u16string text2;
    WORD word2 = 0;  // from level 1280
};

// Type 16.
struct DeviceType16Record : DeviceDataRecord {
    std::vector<DeviceFlaggedKeyedValue> flagged;
    BYTE byte1 = 0;
    BYTE byte2 = 0;
    std::vector<BYTE> data;
};

// Type 17: sizes.
struct DeviceSizeRecord : DeviceDataRecord {
    DeviceSizePair first;
    DeviceSizePair second;
};

// Type 18.
struct DeviceType18Record : DeviceDataRecord {
    std::vector<BYTE> data;
};

// Type 19 (files of level 512 and above).
struct DeviceType19Record : DeviceDataRecord {
    std::u16string name;
    BYTE byte1 = 0;
    std::u16string secondName;  // from level 1024
};

// Type 20: a block of factor1 x factor2 bytes left in the file's copy.
struct DeviceType20Record : DeviceDataRecord {
    WORD word1 = 0;
    BYTE byte1 = 0;
    WORD factor1 = 0;
    WORD factor2 = 0;
    const BYTE* data = nullptr;
    size_t dataSize = 0;
};

// Types 21 and 24: attribute sets.
struct DeviceAttributeSetRecord : DeviceDataRecord {
    struct Entry {
        WORD key = 0;
        DeviceTypedValue value;
    };
    std::u16string name;
    std::vector<Entry> entries;
};

// Type 22.
struct DeviceType22Record : DeviceDataRecord {
    WORD word1 = 0;
    WORD word2 = 0;
    BYTE valueType = 0;
    WORD valueLength = 0;
    BYTE byte1 = 0;
    WORD word3 = 0;
    WORD word4 = 0;
    std::vector<std::u16string> texts;
    std::vector<DeviceTypedValue> attributes;
};

// Type 23.
struct DeviceType23Record : DeviceDataRecord {
    std::vector<DeviceFlaggedKeyedValue> flagged;
    std::vector<DeviceTriple> triples;
};

// Type 25 (files of level 8192 and above).
struct DeviceType25Record : DeviceDataRecord {
    std::u16string text1;
    std::u16string text2;
};

// The header texts that resource ids 1 and 259 give (type 1 is no record
// type of the files: it marks this answer).
struct DeviceHeaderTextRecord : DeviceDataRecord {
    std::u16string text;
};

// The record of that type, or null when it is of another type.
template <typename T>
T* DeviceRecordAs(DeviceDataRecord* record, WORD type) {
    return record != nullptr && record->type == type ? static_cast<T*>(record) : nullptr;
}

// Reads one record of `type` at the read position of `file`.  The load flag
// selects the full form of types 11, 12, 13 and 14.
int ReadDeviceDataRecord(bool load, DeviceDataFile* file, DeviceDataFile* main,
                         DeviceDataFile* companion, WORD type, DeviceDataRecordPtr* record);
// The index-th record (from 1) of the type's table.
int LoadDeviceDataRecord(bool load, DeviceDataFile* main, DeviceDataFile* companion, WORD type,
                         DWORD index, DeviceDataRecordPtr* record);
// The first record of the type's table with that id.
int FindDeviceDataRecord(bool load, DeviceDataFile* main, DeviceDataFile* companion, WORD type,
                         WORD id, DeviceDataRecordPtr* record);
// The number of records in the type's table (0 for an unknown type or a
// damaged index).
DWORD CountDeviceDataRecords(DeviceDataFile* main, WORD type);
// The record behind a resource id; `value` (may be null) selects the
// option of a setting or the id of a media record (a 16-bit id for the
// resource ids 32769 to 32771).  `kind` receives the record's type.
int GetDeviceDataResource(bool load, DeviceDataFile* main, DeviceDataFile* companion,
                          DWORD resourceId, const void* value, WORD* kind,
                          DeviceDataRecordPtr* record);
// Frees the record and clears the pointer.  0 when it was of `type` (or
// `type` is -1), else 1.
int FreeDeviceDataRecord(DeviceDataRecordPtr* record, int type);
// The printable area edges of a paper record; 1 for another type.
int GetPaperRecordAreas(const DeviceDataRecord* record, const DeviceSizePair** first,
                        const DeviceSizePair** second);
// Attribute `number` (from 1) of a type-11 or type-22 record: its length,
// type and a pointer to its value (for a text, the text).  1 for another
// record type; a number out of range leaves the outputs as they are.
int GetRecordAttribute(const DeviceDataRecord* record, DWORD number, WORD* length, BYTE* type,
                       const void** value);

}  // namespace Zqpf
