// The catalogue of numbered device items: every defined item id with its
// value type and its place in the static default sets.  The ids are those
// of the framework's numbered setting items, so one id names the same
// setting for the engine, the settings-exchange escape and the
// security-marking bridge.
//
// Definitions are grouped in ranges of ids, each range in one of three
// default groups.  Groups 0 and 2 have a monochrome and a colour default
// set, group 1 one set for both.  A default set is a block of bytes holding
// each definition's default at its position, in the width of its stored
// type; texts are zero-terminated wide texts within their maximum length.
// Record fields (type 10) lie inside the default of their record item, and
// the ids of the bit ranges share one 32-bit word per 32 ids.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace Zqpf {

// Value types of the items (shared with the device data files).
constexpr WORD kItemTypeLong = 1;
constexpr WORD kItemTypeShort = 2;
constexpr WORD kItemTypeWord = 3;
constexpr WORD kItemTypeInt = 4;
constexpr WORD kItemTypeBits = 5;
constexpr WORD kItemTypeText = 6;
constexpr WORD kItemTypeFloat = 7;
constexpr WORD kItemTypeByte = 8;
constexpr WORD kItemTypeRecord = 9;
constexpr WORD kItemTypeField = 10;

// Longest record item.
constexpr WORD kItemRecordLength = 92;

struct DeviceItemDefinition {
    WORD id;
    WORD storedType;
    // When not 0 it replaces the stored type for everything but the width in
    // which the default is stored.
    WORD reportedType;
    // Byte position of the default inside the group's default set.
    WORD defaultPosition;
    // Texts: the bytes of the default's space, terminator included;
    // records: 92; 0 otherwise.
    WORD maximumLength;
};

struct DeviceItemRange {
    WORD firstId;
    WORD lastId;
    BYTE group;
    // Ordered by id, closed by id 0; null in the row that ends the table.
    const DeviceItemDefinition* definitions;
};

// The ranges in search order, closed by a row without definitions.
const DeviceItemRange* GetDeviceItemRanges();
// The default set of a group (0, 1, 2); groups 0 and 2 give their
// monochrome set when asked, group 1 its one set.
const BYTE* GetDeviceItemDefaultSet(BYTE group, bool monochrome);
// The number of definitions in all ranges.
size_t GetDeviceItemDefinitionCount();

// True for the ids whose values are bits of a shared word.
bool IsDeviceItemBitRange(WORD id);

}  // namespace Zqpf
