// The engine's one door to the numbered device items: a query looks at the
// record's snapshot of a dozen items, then at the job's device-model
// manager, then at the static defaults of the catalogue, and finally at a
// neutral value; two items are then computed from others, and items whose
// governing settings put them out of force answer their neutral value.  A
// write goes to the device-model manager only.
//
// Results: 0 done, 16 not available.
#pragma once

#include <string>

#include "platform/types.h"
#include "render/frontend/devicedata/device_item_catalogue.h"

namespace Zqpf {

struct RenderPDEV;

constexpr DWORD kItemOk = 0;
constexpr DWORD kItemNotAvailable = 16;

// Colour-device kinds of the model ("*RMColorDevice:").
constexpr BYTE kColorDeviceMonochrome = 1;
constexpr BYTE kColorDeviceColor = 2;
constexpr BYTE kColorDeviceColorOnly = 18;

// One frozen item of the snapshot.
struct DeviceItemSnapshotEntry {
    DWORD frozen;  // 1 when the value holds
    WORD id;       // 0 ends the snapshot
    WORD type;
    DWORD value;
};
constexpr size_t kDeviceItemSnapshotSize = 12;

// The twelve items the engine reads on every drawing call, frozen at enable
// time and at the first page of each document, so they cannot change in the
// middle of a page.
struct DeviceItemSnapshot {
    DeviceItemSnapshotEntry entries[kDeviceItemSnapshotSize + 1];
};

// (id, record, type in/out, length in/out, value slot of at least 8 bytes):
// numbers are copied in the item's width, low byte first; a text is a
// pointer stored in the slot, owned by the manager or the defaults.
DWORD QueryDeviceItem(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length, void* slot);
// Writes the 32-bit value through the device-model manager.
DWORD SetDeviceItem(WORD id, RenderPDEV* pdev, const DWORD* value);
// Puts the snapshot back to its template; with `freeze` it then freezes the
// current values.
void FillItemSnapshot(RenderPDEV* pdev, bool freeze);

// The value as the given type (a text pointer for type 6); 0 when the query
// fails or the type is not one of 1 to 6 and 8.
ULONGLONG GetDeviceItemTyped(RenderPDEV* pdev, WORD id, WORD type);
// Typed reads that start from 0, so a failed query yields 0.
LONG GetDeviceItemLong(RenderPDEV* pdev, WORD id);
SHORT GetDeviceItemShort(RenderPDEV* pdev, WORD id);
WORD GetDeviceItemWord(RenderPDEV* pdev, WORD id);
DWORD GetDevmodeFieldsItem(RenderPDEV* pdev);

// The catalogue's definition of the id: its effective type (the reported
// type when set), width, maximum length, default position and the address
// of its default in the record's active default set.
struct DeviceItemLookup {
    WORD type;
    WORD storedType;
    DWORD width;
    WORD maximumLength;
    WORD defaultPosition;
    const BYTE* defaultAddress;
};
bool LookupItemDefinition(const RenderPDEV* pdev, WORD id, DeviceItemLookup* found);
DWORD GetItemDefaultValue(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length,
                          const DeviceItemLookup& definition, void* slot);
DWORD GetItemNeutralValue(WORD id, void* slot, WORD type, DWORD length);
// 0 when the item is in force, 16 when its governing items put it out.
DWORD CheckItemDependency(WORD id, RenderPDEV* pdev);
DWORD AdjustComputedItem(WORD id, RenderPDEV* pdev, void* slot);

// Model keywords.  0 done, 1 when the keyword is missing or not one of the
// known texts (the output is then left alone).
int GetColorDeviceKind(RenderPDEV* pdev, BYTE* kind);
int GetDeviceModeKind(RenderPDEV* pdev, BYTE* kind);
int GetFontStreamNumber(RenderPDEV* pdev, DWORD* number);
// kind 1 "*RMKpxDLL:", 4 "*RMKpxIFDLL:", 5 "*RMMMRDLL:".
int GetHelperDllName(RenderPDEV* pdev, int kind, std::u16string* name);
// The printer's per-user settings key followed by "\"; 1 when empty.
int GetSettingsKeyBase(RenderPDEV* pdev, std::u16string* key);

}  // namespace Zqpf
