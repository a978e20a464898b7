/*
 * Answers reads of numbered items by trying sources in a fixed order: frozen snapshot entry,
 * device-model manager, catalogue default, neutral value. The rules applied afterwards read
 * governing items through the same query, so one read can nest another. Writes leave the snapshot
 * alone, so a frozen item keeps its old answer until the snapshot is filled again. The typed
 * getters wrap the query around a zeroed slot, while the keyword readers near the end bypass it
 * and go to the model data through the record's owner.
 */
#include "render/frontend/devicedata/device_items.h"

#include <cstdlib>
#include <cstring>

#include "framework/base/description/device_description.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"

namespace Zqpf {

namespace {

// The snapshot's items, in the order they are frozen: colour mode (270)
// comes before the items whose rules read it (454, 291).
constexpr DeviceItemSnapshotEntry kSnapshotTemplate[kDeviceItemSnapshotSize + 1] = {
    {0, 455, 8, 0}, {0, 270, 8, 0}, {0, 454, 8, 0}, {0, 1335, 1, 0}, {0, 346, 8, 0},
    {0, 20, 2, 0},  {0, 21, 2, 0},  {0, 292, 8, 0}, {0, 17, 2, 0},   {0, 1307, 1, 0},
    {0, 467, 8, 0}, {0, 291, 8, 0}, {0, 0, 0, 0},
};

// The text handed out for a text item that nothing serves.
const WCHAR kEmptyText[1] = {0};

// Null when the record or its owner is missing; the query then falls through to the defaults, and
// a write answers 16.
CDeviceModelMgrDdm* ManagerOf(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->owner == nullptr) return nullptr;
    return pdev->owner->GetDeviceModelMgr();
}

// Text and record take 8, the minimum slot size, because a text answer is a pointer. Float and
// unknown types give 0, which makes the catalogue lookup fail.
DWORD WidthOf(WORD type) {
    switch (type) {
        case kItemTypeLong:
        case kItemTypeInt:
        case kItemTypeBits:
        case kItemTypeField:
            return 4;
        case kItemTypeShort:
        case kItemTypeWord:
            return 2;
        case kItemTypeText:
        case kItemTypeRecord:
            return 8;
        case kItemTypeByte:
            return 1;
        default:
            return 0;
    }
}

// Splits the value by shifts, so the low byte comes first on any host: 0x0102 with count 2 stores
// 02 01. Slot bytes beyond the count keep their old content.
void CopyLow(void* slot, DWORD value, DWORD count) {
    BYTE bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
    std::memcpy(slot, bytes, count > 4 ? 4 : count);
}

// A governing item read with its own type and width.
bool ReadGoverning(WORD id, RenderPDEV* pdev, DWORD* value) {
    WORD type = kItemTypeWord;
    // Length 0 tells the query to use the item's own type and width, which come back in these two
    // variables.
    DWORD length = 0;
    BYTE slot[8] = {};
    if (QueryDeviceItem(id, pdev, &type, &length, slot) != kItemOk) return false;
    DWORD v = 0;
    // Only the returned width is assembled, so a one-byte item holding 2 yields 2 whatever the
    // rest of the slot holds.
    for (DWORD i = 0; i < length && i < 4; ++i) v |= static_cast<DWORD>(slot[i]) << (8 * i);
    *value = v;
    return true;
}

// A failed read of 293 counts as off.
bool IsIcmOn(RenderPDEV* pdev) {
    DWORD mode = 0;
    return ReadGoverning(293, pdev, &mode) && (mode == 2 || mode == 4);
}

// 1 when item 270 reads and is 1; 0 when it reads otherwise; -1 when it
// cannot be read.
int IsBlackAndWhite(RenderPDEV* pdev) {
    DWORD mode = 0;
    if (!ReadGoverning(270, pdev, &mode)) return -1;
    return mode == 1 ? 1 : 0;
}

int ReadKeyword(RenderPDEV* pdev, const char* keyword, char buffer[256]) {
    buffer[0] = 0;
    if (pdev == nullptr || GetModelKeyword(pdev->owner, keyword, 256, buffer) == 0) return 1;
    return 0;
}

// The engine's everyday item read goes through this query.
const bool g_queryInstalled = (SetQueryDeviceItemFunction(&QueryDeviceItem), true);

}  // namespace

// The first range containing the id decides: if that range has no definition for it, later ranges
// are not tried. `found` may be null when only existence matters.
bool LookupItemDefinition(const RenderPDEV* pdev, WORD id, DeviceItemLookup* found) {
    const DeviceItemRange* range = GetDeviceItemRanges();
    for (; range->definitions != nullptr; ++range)
        if (range->firstId <= id && id <= range->lastId) break;
    if (range->definitions == nullptr) return false;
    const DeviceItemDefinition* definition = range->definitions;
    for (; definition->id != 0; ++definition)
        if (definition->id == id) break;
    if (definition->id == 0) return false;
    // The reported type governs type and width, but the stored type is handed on as well, because
    // the default's bytes are laid out in the stored width.
    const WORD type =
        definition->reportedType != 0 ? definition->reportedType : definition->storedType;
    const DWORD width = WidthOf(type);
    if (width == 0 || type == kItemTypeFloat) return false;
    // Without a record the colour set is chosen for groups 0 and 2.
    const bool monochrome = pdev != nullptr && pdev->colorDeviceKind == kColorDeviceMonochrome;
    if (found != nullptr) {
        found->type = type;
        found->storedType = definition->storedType;
        found->width = width;
        found->maximumLength = definition->maximumLength;
        found->defaultPosition = definition->defaultPosition;
        found->defaultAddress =
            GetDeviceItemDefaultSet(range->group, monochrome) + definition->defaultPosition;
    }
    return true;
}

// For numbers `length` is an input, the count of bytes to write, with 4 assumed when it is null.
// For texts it is an output, the byte length including the terminator.
DWORD GetItemDefaultValue(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length,
                          const DeviceItemLookup& definition, void* slot) {
    if (type == nullptr || slot == nullptr) return kItemNotAvailable;
    if (id == 311) {
        // The field has a default only when its two neighbours agree.
        DeviceItemLookup a{}, b{};
        if (!LookupItemDefinition(pdev, 309, &a) || !LookupItemDefinition(pdev, 310, &b) ||
            std::memcmp(a.defaultAddress, b.defaultAddress, 4) != 0)
            return kItemNotAvailable;
    }
    // These come from the device-model manager only.
    if (id == 14 || (id >= 392 && id <= 403) || IsDeviceItemBitRange(id)) return kItemNotAvailable;
    if (*type == kItemTypeText) {
        const BYTE* text = definition.defaultAddress;
        // The slot receives the address inside the static default set, not a copy of the
        // characters, so the caller must not free it.
        std::memcpy(slot, &text, sizeof text);
        DWORD characters = 0;
        const DWORD most = definition.maximumLength / 2;
        // Stops at a zero character or at the end of the default's space. The text "abc" counts 3
        // characters and reports 2 * 3 + 2 = 8 bytes.
        while (characters < most && (text[2 * characters] | text[2 * characters + 1]) != 0)
            ++characters;
        if (length != nullptr) *length = 2 * characters + 2;
        return kItemOk;
    }
    DWORD value = 0;
    const BYTE* at = definition.defaultAddress;
    // Reads in the stored width, since more bytes would pull in the neighbouring default. A WORD
    // stored as 58 02 gives 600, and a caller asking for 4 bytes gets 58 02 00 00.
    const DWORD stored =
        definition.storedType == kItemTypeByte                                                ? 1
        : (definition.storedType == kItemTypeShort || definition.storedType == kItemTypeWord) ? 2
                                                                                              : 4;
    for (DWORD i = 0; i < stored; ++i) value |= static_cast<DWORD>(at[i]) << (8 * i);
    const DWORD working = length != nullptr ? *length : 4;
    CopyLow(slot, value, working);
    return kItemOk;
}

// The last resort of a read, and also the answer for items out of force. Apart from the special
// ids, the type alone sets how many bytes are cleared; texts and records have no neutral value and
// answer 16.
DWORD GetItemNeutralValue(WORD id, void* slot, WORD type, DWORD length) {
    if (slot == nullptr) return kItemNotAvailable;
    // Neutral here is 1, the value that IsBlackAndWhite takes as black and white, so the rules
    // depending on 270 see a definite mode.
    if (id == 270) {
        const WORD one = 1;
        std::memcpy(slot, &one, sizeof one);
        return kItemOk;
    }
    if (id == 29244 || id == 29245) {
        const ULONGLONG value = 10000;
        // The type is ignored for these two ids. Length 0 means 4 bytes, and the cap at 8 matches
        // both the source variable and the minimum slot.
        const DWORD count = length == 0 ? 4 : (length > 8 ? 8 : length);
        std::memcpy(slot, &value, count);
        return kItemOk;
    }
    switch (type) {
        case kItemTypeLong:
        case kItemTypeInt:
        case kItemTypeBits:
        case kItemTypeFloat:
        case kItemTypeField:
            std::memset(slot, 0, 4);
            return kItemOk;
        case kItemTypeShort:
        case kItemTypeWord:
            std::memset(slot, 0, 2);
            return kItemOk;
        case kItemTypeByte:
            std::memset(slot, 0, 1);
            return kItemOk;
        default:
            return kItemNotAvailable;
    }
}

// Each rule reads its governing items (270, 271, 293) through the full query. None of those has a
// rule of its own here, so the nesting ends after one level; a new rule on a governing id could
// make it endless.
DWORD CheckItemDependency(WORD id, RenderPDEV* pdev) {
    bool inForce = true;
    if ((id >= 273 && id <= 277) || (id >= 282 && id <= 288) || id == 1303 || id == 1304 ||
        id == 1832 || id == 1833) {
        inForce = IsIcmOn(pdev);
    } else if ((id >= 278 && id <= 281) || id == 291) {
        // Comparing with 0 rather than negating matters: an unreadable 270 gives -1, which puts
        // out both the colour items and the black-and-white ones.
        inForce = IsBlackAndWhite(pdev) == 0 && IsIcmOn(pdev);
    } else if ((id >= 392 && id <= 400) || id == 1317) {
        inForce = IsBlackAndWhite(pdev) == 0;
    } else if (id == 454 || id == 1308 || id == 1311 || id == 1318) {
        inForce = IsBlackAndWhite(pdev) == 1;
    } else if (id == 1307) {
        DWORD governing = 0;
        // Only the low byte of 271 counts, so 0x108 would pass as 8.
        inForce = ReadGoverning(271, pdev, &governing) && (governing & 0xFF) == 8;
    }
    return inForce ? kItemOk : kItemNotAvailable;
}

// Runs after the slot has its ordinary value and overrides it only when the governing item reads.
// Both overrides write four bytes whatever width was asked for.
DWORD AdjustComputedItem(WORD id, RenderPDEV* pdev, void* slot) {
    DWORD governing = 0;
    if (id == 346) {
        // The value of 346 survives only while item 20 is 600, or when item 20 cannot be read.
        if (ReadGoverning(20, pdev, &governing) && governing != 600) std::memset(slot, 0, 4);
    } else if (id == 8205) {
        if (ReadGoverning(336, pdev, &governing) && governing == 1) {
            const DWORD version = 0x1010802;
            std::memcpy(slot, &version, sizeof version);
        }
    }
    return kItemOk;
}

DWORD QueryDeviceItem(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length, void* slot) {
    if (slot == nullptr) return kItemNotAvailable;

    // 1. The snapshot answers for its frozen items.
    if (id != 0 && pdev != nullptr) {
        // Entries are matched only once frozen, so while the snapshot is being filled, the items
        // not yet reached still take the live path below.
        for (const DeviceItemSnapshotEntry& entry : pdev->itemSnapshot.entries) {
            if (entry.id == 0) break;
            if (entry.id != id || entry.frozen != 1) continue;
            // A caller's length of 1 to 4 wins over the entry's width, and the type then comes
            // back as WORD. With any other length the entry's own type and width are used and
            // reported.
            if (length != nullptr && *length >= 1 && *length <= 4) {
                CopyLow(slot, entry.value, *length);
                if (type != nullptr) *type = kItemTypeWord;
            } else {
                const DWORD width = entry.type == kItemTypeByte ? 1
                                    : (entry.type == kItemTypeShort || entry.type == kItemTypeWord)
                                        ? 2
                                        : 4;
                CopyLow(slot, entry.value, width);
                if (type != nullptr) *type = entry.type;
                if (length != nullptr) *length = width;
            }
            return kItemOk;
        }
    }

    // 2. and 3. The definition, unless the caller names type and length.
    DeviceItemLookup definition{};
    // Looked up even when the caller names a type, because the static default can only be found
    // through the definition.
    const bool defined = LookupItemDefinition(pdev, id, &definition);
    WORD workType = defined ? definition.type : kItemTypeWord;
    DWORD workLength = defined ? definition.width : 0;
    // Both pointers and a nonzero length are needed for the caller's choice to count. With length
    // 0 the type passed in is ignored and the definition decides.
    if (type != nullptr && length != nullptr && *length != 0) {
        workType = *type;
        workLength = *length;
    }

    // 4. The device-model manager; 5. the static default, else neutral.
    CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    bool tryDefault = false;
    if (workType == kItemTypeText) {
        const WCHAR* text = nullptr;
        if (manager != nullptr && manager->GetItemTextWPointer(nullptr, 0, id, &text) == S_OK &&
            text != nullptr) {
            // Stores the pointer itself, so the text stays the manager's.
            std::memcpy(slot, &text, sizeof text);
        } else {
            // The empty text goes in first so that the slot holds a valid pointer even when no
            // default exists, since the neutral step writes nothing for texts.
            const WCHAR* empty = kEmptyText;
            std::memcpy(slot, &empty, sizeof empty);
            tryDefault = true;
        }
    } else if (workType == kItemTypeRecord) {
        // Records are not fetched: the slot is cleared for the working length, so a caller naming
        // more than 8 bytes must supply a slot that large.
        std::memset(slot, 0, workLength);
    } else {
        LONG value = 0;
        if (manager != nullptr && manager->GetItemInt(nullptr, 0, id, &value) == S_OK) {
            // The manager answers with a 32-bit number, so the length is cut to 4 and that cut
            // length is what the caller gets back.
            workLength = workLength < 4 ? workLength : 4;
            CopyLow(slot, static_cast<DWORD>(value), workLength);
        } else {
            tryDefault = true;
        }
    }
    if (tryDefault) {
        if (!defined ||
            GetItemDefaultValue(id, pdev, &workType, &workLength, definition, slot) != kItemOk)
            GetItemNeutralValue(id, slot, workType, workLength);
    }

    // 6. Computed items and the dependency rules.
    DWORD result = kItemOk;
    // These two ids skip the dependency rules; every other id goes through them, whichever live
    // source gave its value.
    if (id == 346 || id == 8205) {
        result = AdjustComputedItem(id, pdev, slot);
    } else if (CheckItemDependency(id, pdev) != kItemOk) {
        // Replaces a value already in the slot. For a text or record out of force this returns 16,
        // with the slot still holding what was written earlier.
        result = GetItemNeutralValue(id, slot, workType, workLength);
    }

    // 7. The outputs only on success.
    if (result == kItemOk) {
        if (type != nullptr) *type = workType;
        if (length != nullptr) *length = workLength;
    }
    return result;
}

DWORD SetDeviceItem(WORD id, RenderPDEV* pdev, const DWORD* value) {
    DeviceItemLookup definition{};
    if (!LookupItemDefinition(pdev, id, &definition)) return kItemNotAvailable;
    // Writes to texts and records are accepted but store nothing, so 0 here does not mean that the
    // value changed.
    if (definition.type == kItemTypeText || definition.type == kItemTypeRecord) return kItemOk;
    CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (manager == nullptr || value == nullptr) return kItemNotAvailable;
    return manager->SetItemInt(nullptr, 0, id, static_cast<LONG>(*value)) == S_OK
               ? kItemOk
               : kItemNotAvailable;
}

void FillItemSnapshot(RenderPDEV* pdev, bool freeze) {
    if (pdev == nullptr) return;
    // The template's zero marks must be in place before the queries below, otherwise they would
    // return the old frozen values.
    std::memcpy(pdev->itemSnapshot.entries, kSnapshotTemplate, sizeof kSnapshotTemplate);
    pdev->flags &= ~kPdevSnapshotFrozen;
    if (!freeze) return;
    for (DeviceItemSnapshotEntry& entry : pdev->itemSnapshot.entries) {
        if (entry.id == 0) break;
        WORD type = 0;
        // Length 0 selects each item's own type and width.
        DWORD length = 0;
        BYTE slot[8] = {};
        // An item that fails stays unfrozen, and later reads of it take the live path.
        if (QueryDeviceItem(entry.id, pdev, &type, &length, slot) != kItemOk) continue;
        // The slot starts zeroed, so copying four bytes widens shorter items: a byte 2 is kept as
        // 2.
        std::memcpy(&entry.value, slot, sizeof entry.value);
        // Marked at once, so items later in the list whose rules read this one get the frozen
        // value.
        entry.frozen = 1;
    }
    // Set even if some entries failed, so code that needs a certain item must look at that entry's
    // own mark.
    pdev->flags |= kPdevSnapshotFrozen;
}

ULONGLONG GetDeviceItemTyped(RenderPDEV* pdev, WORD id, WORD type) {
    DWORD length = 0;
    switch (type) {
        case kItemTypeLong:
        case kItemTypeInt:
        case kItemTypeBits:
            length = 4;
            break;
        case kItemTypeShort:
        case kItemTypeWord:
            length = 2;
            break;
        case kItemTypeByte:
            length = 1;
            break;
        case kItemTypeText:
            // Leaves type and width to the definition; for a text item the slot then holds the
            // pointer.
            length = 0;
            break;
        default:
            return 0;
    }
    ULONGLONG slot = 0;
    if (QueryDeviceItem(id, pdev, &type, &length, &slot) != kItemOk) return 0;
    // Reading the slot as a number relies on a host that stores the low byte first, as do the
    // getters below.
    return slot;
}

LONG GetDeviceItemLong(RenderPDEV* pdev, WORD id) {
    WORD type = kItemTypeLong;
    DWORD length = 4;
    ULONGLONG slot = 0;
    QueryDeviceItem(id, pdev, &type, &length, &slot);
    // The cast through DWORD drops the upper half before the sign is applied, so FF FF FF FF
    // becomes -1.
    return static_cast<LONG>(static_cast<DWORD>(slot));
}

SHORT GetDeviceItemShort(RenderPDEV* pdev, WORD id) {
    WORD type = kItemTypeShort;
    DWORD length = 2;
    ULONGLONG slot = 0;
    QueryDeviceItem(id, pdev, &type, &length, &slot);
    // Narrowed to 16 bits first, so FF FF reads as -1 here but as 65535 in the WORD getter.
    return static_cast<SHORT>(static_cast<WORD>(slot));
}

WORD GetDeviceItemWord(RenderPDEV* pdev, WORD id) {
    WORD type = kItemTypeWord;
    DWORD length = 2;
    ULONGLONG slot = 0;
    QueryDeviceItem(id, pdev, &type, &length, &slot);
    return static_cast<WORD>(slot);
}

DWORD GetDevmodeFieldsItem(RenderPDEV* pdev) {
    WORD type = kItemTypeBits;
    DWORD length = 4;
    ULONGLONG slot = 0;
    QueryDeviceItem(6, pdev, &type, &length, &slot);
    return static_cast<DWORD>(slot);
}

// The match is exact and case-sensitive, and an unknown text returns 1 with `kind` unchanged.
int GetColorDeviceKind(RenderPDEV* pdev, BYTE* kind) {
    char text[256];
    if (ReadKeyword(pdev, "*RMColorDevice:", text) != 0 || kind == nullptr) return 1;
    if (std::strcmp(text, "BW") == 0)
        *kind = kColorDeviceMonochrome;
    else if (std::strcmp(text, "COLOR") == 0)
        *kind = kColorDeviceColor;
    else if (std::strcmp(text, "COLORONLY") == 0)
        *kind = kColorDeviceColorOnly;
    else
        return 1;
    return 0;
}

int GetDeviceModeKind(RenderPDEV* pdev, BYTE* kind) {
    char text[256];
    if (ReadKeyword(pdev, "*RMDeviceMode:", text) != 0 || kind == nullptr) return 1;
    // The position in this list is the returned kind, so DIRECTFAX gives 1; reordering the list
    // changes the results.
    static const char* const kModes[] = {"PRINTER", "DIRECTFAX", "PRINTER_ZN", "MF_ZN"};
    for (BYTE i = 0; i < 4; ++i) {
        if (std::strcmp(text, kModes[i]) == 0) {
            *kind = i;
            return 0;
        }
    }
    return 1;
}

int GetFontStreamNumber(RenderPDEV* pdev, DWORD* number) {
    char text[256];
    if (ReadKeyword(pdev, "*RMFontStream:", text) != 0 || number == nullptr) return 1;
    DWORD value = 0;
    // Stops at the first character that is not a digit: "12a" gives 12, and a text with no leading
    // digit gives 0 and still counts as done.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    *number = value;
    return 0;
}

int GetHelperDllName(RenderPDEV* pdev, int kind, std::u16string* name) {
    const char* keyword = kind == 1   ? "*RMKpxDLL:"
                          : kind == 4 ? "*RMKpxIFDLL:"
                          : kind == 5 ? "*RMMMRDLL:"
                                      : nullptr;
    char text[256];
    // The keyword is tested before the read, so an unsupported kind returns 1 without a model
    // lookup.
    if (keyword == nullptr || name == nullptr || ReadKeyword(pdev, keyword, text) != 0) return 1;
    *name = NarrowToWideDup(text);
    return 0;
}

int GetSettingsKeyBase(RenderPDEV* pdev, std::u16string* key) {
    if (pdev == nullptr || key == nullptr) return 1;
    std::u16string base = GetUserSettingsRegistryKey(pdev->printer);
    if (base.empty()) return 1;
    base += u'\\';
    // The cut comes after the backslash is added, so the finished key is at most 511 characters
    // long.
    if (base.size() > 511) base.resize(511);
    *key = std::move(base);
    return 0;
}

}  // namespace Zqpf
