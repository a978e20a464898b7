/*
 * Answers application escapes mostly by recording requests in the device's PrivateEscapeState,
 * opened by the gate command. The colour mode, layout, account text and direct image handlers
 * answer 0 while the gate is closed or the function code is not allowed. Layout requests only
 * store overrides, which ApplyLayoutOverrides later writes into the device items. Image pieces
 * pass through TrackDirectBltTransfer for their sequence before DirectBltImage gets the bytes, and
 * a drawing failure ends the transfer. ResetPrivateEscapeState sets the overrides to kNoOverride,
 * the value that ApplyLayoutOverrides skips.
 */
#include "render/frontend/escapes/private_escapes.h"

#include <atomic>
#include <cstring>
#include <new>

#include "framework/base/byte_order.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/handover/render_data_block.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/engine_escapes.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/direct_image.h"

namespace Zqpf {

namespace {

constexpr DWORD kFunctionOffset = 144;

// A function-local static is built on first use, so the check can be installed even from another
// file's static initialiser.
std::atomic<PrivateEscapeCheck>& Check() {
    static std::atomic<PrivateEscapeCheck> check{nullptr};
    return check;
}

PrivateEscapeState& StateOf(RenderPDEV* pdev) { return pdev->escapes.pesc; }

// The answer of a handler asked whether it is supported.
LONG QueryAnswer(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    // The answer follows the gate alone; the permission check of the single escape is made only
    // when the escape is really sent.
    return StateOf(pdev).gateOpen != 0 ? 1 : 0;
}

// The sheet layouts accepted both as an answer from item 295 and as a request; a value such as 6
// is refused in either direction.
bool IsNupValue(DWORD value) {
    switch (value) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 9:
        case 16:
        case 32:
            return true;
        default:
            return false;
    }
}

bool SettingIs(RenderPDEV* pdev, const char* feature, const char* option) {
    // A setting that cannot be read counts as not matching, so callers fall to their other branch.
    // The comparison is exact and case-sensitive.
    char text[64] = {};
    if (GetSettingValue(pdev->owner, feature, sizeof(text), text) == 0) return false;
    return std::strcmp(text, option) == 0;
}

}  // namespace

void SetPrivateEscapeCheck(PrivateEscapeCheck check) { Check().store(check); }

bool IsPrivateEscapeAllowed(RenderPDEV* pdev, DWORD functionCode) {
    // The pointer is loaded once, so a change of the check between the test and the call cannot
    // lead to a null call.
    PrivateEscapeCheck check = Check().load();
    if (check != nullptr) return check(pdev, functionCode);
    // IsPrivateEscapeSupported answers 0 for a function code it knows, hence the comparison; the
    // entry itself is not wanted here.
    return IsPrivateEscapeSupported(pdev, functionCode, nullptr) == 0;
}

void ResetPrivateEscapeState(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    PrivateEscapeState& state = StateOf(pdev);
    state.gateOpen = 0;
    const DWORD version = GetPclXlVersion(pdev);
    // The reported version is kept only inside the range 0x2000000 to 0x2010000, both ends
    // included, and only if item 1332 is not zero. In every other case the lower bound is stored.
    state.gateVersion = version >= 0x2000000 && version <= 0x2010000 &&
                                GetDeviceItemTyped(pdev, 1332, kItemTypeLong) != 0
                            ? version
                            : 0x2000000;
    state.item4103Flag = static_cast<DWORD>(GetDeviceItemTyped(pdev, 4103, kItemTypeLong));
    state.colorDevice = pdev->colorDeviceKind == 2 ? 1 : 0;
    state.nupCount = state.nupOrder = state.nupOrientation = kNoOverride;
    state.posterBookletMode = state.posterSize = state.sides = kNoOverride;
    state.pageColorMode = -1;
    state.pageColorSwitch = 0;
    state.overridesApplied = 0;
}

SHORT MapColorModeKindToPageColorMode(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->jobSettings.twoColorPrint == 0) return 0;
    // Indexed by twoColorColor: colour 1 gives mode 4 and colour 3 gives mode 5. An index of 7 or
    // more is outside the table and gives 0, the same as when two-colour print is off.
    static constexpr SHORT kModes[] = {0, 4, 6, 5, 7, 8, 9};
    const DWORD color = pdev->jobSettings.twoColorColor;
    return color < std::size(kModes) ? kModes[color] : 0;
}

LONG HandlePrivateGate(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                       void* output) {
    if (pdev == nullptr || input == nullptr || inputSize < 4) return -1;
    // The record is 8 bytes: its own length as a 32-bit word, the command at offset 4 and a
    // function code at offset 6. The length word must say 8 and the input must really hold that
    // much.
    if (ReadLe32(input) != 8 || inputSize < 8) return kPescBadSize;
    const WORD command = ReadLe16(static_cast<const BYTE*>(input) + 4);
    switch (command) {
        case 1:
            StateOf(pdev).gateOpen = 1;
            return 1;
        case 2:
            // Closing clears just the flag. Overrides already stored stay in the state until they
            // are replaced or reset.
            StateOf(pdev).gateOpen = 0;
            return 1;
        case 3: {
            if (output == nullptr || outputSize < 4) return -1;
            // The output buffer is also read: the caller may announce 18 in its first word or pass
            // exactly 18 as the size, and one of the two is enough here.
            if (ReadLe32(output) != 18 && outputSize != 18) return kPescBadSize;
            // The answer is 18 bytes long, whatever the first word claims.
            if (outputSize < 18) return kPescBadSize;
            PrivateEscapeEntry entry;
            const WORD function = ReadLe16(static_cast<const BYTE*>(input) + 6);
            if (IsPrivateEscapeSupported(pdev, function, &entry) != 0) return kPescNotDescribed;
            BYTE* out = static_cast<BYTE*>(output);
            // The first four bytes stay as the caller left them. The number takes 2 bytes at
            // offset 4 and three 4-byte values follow at 6, 10 and 14, which ends at 18.
            WriteLe16(out + 4, entry.escapeNumber);
            std::memcpy(out + 6, &entry.capabilityFlags, 4);
            std::memcpy(out + 10, &entry.word1, 4);
            std::memcpy(out + 14, &entry.word2, 4);
            return 1;
        }
        case 25989:
            if (output == nullptr || outputSize < 4) return -1;
            std::memcpy(output, &kPescIdentity, 4);
            return 1;
        default:
            return kPescUnknownCommand;
    }
}

LONG HandleSetPageColorMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG, void*,
                            bool query) {
    if (query) return QueryAnswer(pdev);
    if (pdev == nullptr || input == nullptr || inputSize < 2) return -1;
    PrivateEscapeState& state = StateOf(pdev);
    if (state.gateOpen == 0 ||
        !IsPrivateEscapeAllowed(pdev, PESC_SET_PAGE_COLORMODE + kFunctionOffset))
        return 0;
    const WORD request = ReadLe16(input);
    if (request < 4609 || request > 4613) return kPescNotDescribed;
    // 4609 and 4610 turn the page colour switch on and off, which is possible only before the
    // document is open. The later requests choose a mode for pages and need the switch on.
    if (request <= 4610) {
        if ((pdev->flags & kPdevDocumentOpen) != 0) return kPescNotNow;
        if (request == 4609) {
            state.pageColorSwitch = 1;
            state.pageColorMode = MapColorModeKindToPageColorMode(pdev);
        } else {
            state.pageColorSwitch = 0;
        }
        return 1;
    }
    if (state.pageColorSwitch == 0) return kPescNotNow;
    // 4611 stores 1, 4612 stores 2, and 4613 returns to the mode derived from the two-colour
    // settings, the same one that 4609 starts with.
    state.pageColorMode = request == 4611   ? 1
                          : request == 4612 ? 2
                                            : MapColorModeKindToPageColorMode(pdev);
    return 1;
}

// Answers 0 only when the gate is open, the item is one of the three mapped here and its feature
// carries the customize flag NotChange. A closed gate, another item or a missing attribute leaves
// the item changeable.
int IsLayoutItemChangeable(RenderPDEV* pdev, WORD item) {
    if (pdev == nullptr || StateOf(pdev).gateOpen == 0) return 1;
    const char* feature = item == 295   ? "MultipleUp"
                          : item == 264 ? "ImageOrder"
                          : item == 294 ? "NupOrientation"
                                        : nullptr;
    if (feature == nullptr) return 1;
    char flag[64] = {};
    if (GetOptionAttribute(pdev->owner, feature, "*CustomizeFlag:", sizeof(flag), flag) == 0)
        return 1;
    return std::strcmp(flag, "NotChange") == 0 ? 0 : 1;
}

LONG HandleLayout(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                  void* output, bool query) {
    if (query) return QueryAnswer(pdev);
    if (pdev == nullptr || input == nullptr) return -1;
    PrivateEscapeState& state = StateOf(pdev);
    if (state.gateOpen == 0 || !IsPrivateEscapeAllowed(pdev, PESC_LAYOUT + kFunctionOffset))
        return 0;
    // The record is 8 bytes: length word, request at offset 4 and value at offset 6. Output is
    // needed just for the two reading requests, so its size is tested in their cases.
    if (inputSize < 8 || ReadLe32(input) != 8) return kPescBadSize;
    const BYTE* in = static_cast<const BYTE*>(input);
    const WORD request = ReadLe16(in + 4);
    const WORD value = ReadLe16(in + 6);
    const bool canAnswer = output != nullptr && outputSize >= 2;
    switch (request) {
        case 4865: {
            if (!canAnswer) return kPescBadSize;
            const WORD sides =
                static_cast<WORD>(GetDeviceItemTyped(pdev, 16, kItemTypeShort) & 0xFFFF);
            if (sides < 1 || sides > 3) return -1;
            // The answer uses the same codes that request 4866 accepts: sides 1 is reported as
            // 4881 and sides 3 as 4883, so an application can send back what it read.
            WriteLe16(output, static_cast<WORD>(4880 + sides));
            return 1;
        }
        case 4866:
            if (value == 4881) {
                state.sides = 1;
            } else if (value == 4882 || value == 4883) {
                // Values 2 and 3 are stored only if bit 0x1000 of item 6 is set. Otherwise the
                // earlier override stays untouched.
                const ULONGLONG duplexUnit = GetDeviceItemTyped(pdev, 6, kItemTypeBits);
                if ((duplexUnit & 0x1000) == 0) return kPescNotNow;
                state.sides = value == 4882 ? 2 : 3;
            } else if (value == 4884) {
                state.sides = kNoOverride;
            } else {
                return kPescBadValue;
            }
            return 1;
        case 4867: {
            if (!canAnswer) return kPescBadSize;
            const WORD poster =
                static_cast<WORD>(GetDeviceItemTyped(pdev, 321, kItemTypeWord) & 0xFFFF);
            // A poster setting takes precedence over the pages per sheet: it is reported as 0, and
            // item 295 is not looked at.
            if (poster != 0) {
                WriteLe16(output, 0);
                return 1;
            }
            const WORD nup =
                static_cast<WORD>(GetDeviceItemTyped(pdev, 295, kItemTypeWord) & 0xFFFF);
            if (!IsNupValue(nup)) return -1;
            WriteLe16(output, nup);
            return 1;
        }
        case 4868:
            if (IsLayoutItemChangeable(pdev, 295) == 0) return kPescBadValue;
            // Zero withdraws the whole group, poster values included, so that the job's own
            // settings apply again. The sides override belongs to request 4866 and is kept.
            if (value == 0) {
                state.nupCount = state.nupOrder = state.nupOrientation = kNoOverride;
                state.posterBookletMode = state.posterSize = kNoOverride;
                return 1;
            }
            if (!IsNupValue(value)) return kPescBadValue;
            state.nupCount = value;
            // The order follows from the count: 1 gives 0, 2 gives 1, and larger counts give 3. A
            // request for 4 thus stores count 4, order 3, orientation 1 and poster size 0, while
            // item 321 is left without an override.
            state.nupOrder = value == 1 ? 0 : value == 2 ? 1 : 3;
            state.nupOrientation = 1;
            state.posterBookletMode = kNoOverride;
            state.posterSize = 0;
            return 1;
        default:
            return kPescNotDescribed;
    }
}

int ApplyLayoutOverrides(RenderPDEV* pdev, RenderPDEV* itemPdev, PrivateEscapeState* state) {
    if (pdev == nullptr || state == nullptr) return -1;
    // The values go to itemPdev when one is given, but permissions and the colour mode are always
    // taken from pdev.
    RenderPDEV* items = itemPdev != nullptr ? itemPdev : pdev;
    state->overridesApplied = 0;
    const struct {
        WORD item;
        WORD value;
        bool guarded;
    } overrides[] = {{16, state->sides, false},
                     {295, state->nupCount, true},
                     {264, state->nupOrder, true},
                     {294, state->nupOrientation, true},
                     {321, state->posterBookletMode, false},
                     {296, state->posterSize, false}};
    for (const auto& o : overrides) {
        if (o.value == kNoOverride) continue;
        // Only the three items that IsLayoutItemChangeable knows are guarded. The flag is asked
        // again here because the gate may have changed since the request was stored.
        if (o.guarded && IsLayoutItemChangeable(pdev, o.item) == 0) continue;
        const DWORD value = o.value;
        SetDeviceItem(o.item, items, &value);
    }
    // The colour mode has no row in the table, since it goes to item 270 through the owner's model
    // manager, and only with the switch on, the gate open and the escape allowed.
    if (state->pageColorSwitch != 0 && state->gateOpen != 0 &&
        IsPrivateEscapeAllowed(pdev, PESC_SET_PAGE_COLORMODE + kFunctionOffset) &&
        pdev->owner != nullptr && pdev->owner->GetDeviceModelMgr() != nullptr) {
        pdev->owner->GetDeviceModelMgr()->SetItemInt(nullptr, 0, 270,
                                                     MapColorModeKindToPageColorMode(pdev));
    }
    // Set once the pass is through, even if every override was unset or held back by its flag.
    state->overridesApplied = 1;
    return 0;
}

int StoreEscapeText(ULONG inputSize, const char* text, DWORD fieldSize, char* destination) {
    if (text == nullptr || destination == nullptr || inputSize == 0 || fieldSize == 0) return 0;
    // The largest field asked for by HandleAccountText is 261 bytes, a limit of 260 plus the
    // terminator, so it fits. A larger field is refused rather than cut.
    char buffer[262] = {};
    if (fieldSize > sizeof(buffer)) return 0;
    // Never past the input, even when its terminator is missing.
    const size_t length = strnlen(text, inputSize < fieldSize - 1 ? inputSize : fieldSize - 1);
    std::memcpy(buffer, text, length);
    // The full field is copied, not just the text, so the zeros behind it wipe the rest of a
    // longer earlier value. The destination must therefore hold fieldSize bytes.
    std::memcpy(destination, buffer, fieldSize);
    ZeroSecretBytes(buffer, sizeof(buffer));
    return 1;
}

LONG HandleQsbInteraction(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG, void*,
                          bool query) {
    if (query) return QueryAnswer(pdev);
    if (pdev == nullptr || input == nullptr || inputSize < 4) return -1;
    const DWORD count = ReadLe32(input);
    if (count > 0xFFFC) return kPescBadSize;
    std::vector<BYTE>& data = pdev->escapes.qsbData;
    // The old bytes are zeroed before the vector gives up its memory, because clear() and
    // shrink_to_fit() do not wipe them.
    auto drop = [&data] {
        ZeroSecretBytes(data.data(), data.size());
        data.clear();
        data.shrink_to_fit();
    };
    // A count of 1 to 3 discards the stored data and fails, whereas a count of 0 leaves an empty
    // store and succeeds.
    if (count >= 1 && count <= 3) {
        drop();
        return -1;
    }
    // The announced bytes must be in the input.
    if (inputSize - 4 < count) return kPescBadSize;
    try {
        // A buffer of the same size is overwritten in place. Any other size goes through drop
        // first, since growing the vector directly could free the old bytes without wiping them.
        if (data.size() != count) {
            drop();
            data.assign(count, 0);
        }
    } catch (const std::bad_alloc&) {
        drop();
        return -1;
    }
    if (count > 0) std::memcpy(data.data(), static_cast<const BYTE*>(input) + 4, count);
    return 1;
}

LONG HandleAccountText(RenderPDEV* pdev, DWORD escape, ULONG inputSize, const void* input,
                       bool query) {
    if (query) return QueryAnswer(pdev);
    const char* text = static_cast<const char*>(input);
    if (pdev == nullptr || text == nullptr || inputSize == 0) return -1;
    if (StateOf(pdev).gateOpen == 0 || !IsPrivateEscapeAllowed(pdev, escape + kFunctionOffset))
        return 0;
    JobOwnerInfo& owner = pdev->escapes.jobOwnerInfo;
    const bool printer = SettingIs(pdev, "pfsst_DeviceType", "Printer");
    struct Row {
        DWORD escape;
        char* field;
        const char* pjlItem;
        DWORD maxLimit;
        DWORD fallback;
        WORD flag;
        bool password;
    };
    // One row per escape: target field, PJL item that may give a maximum length, highest maximum
    // believed, buffer size used without one, flag to set and whether the text is a password.
    const Row rows[] = {
        {PESC_JOBOWNER, owner.jobOwner, "JOAU", 64, 33, kJobOwnerJobOwner, false},
        {PESC_ACCOUNTID, owner.accountId, "DAID", 64, 33, kJobOwnerAccountId, false},
        {PESC_JOBOWNERPASSWORD, owner.jobOwnerPassword, nullptr, 0, 13, kJobOwnerPassword, true},
        {PESC_BILLINGID, owner.billingId, "ACID", 64, printer ? 9u : 25u, kJobOwnerBillingId,
         false},
        {PESC_BILLINGIDPASSWORD, owner.billingIdPassword, nullptr, 0, 13, kJobOwnerBillingPassword,
         true},
        {PESC_LOGINNAME, owner.loginName, "LUNA", 260, 256, kJobOwnerLoginName, false},
        {PESC_DOCNAME, owner.documentName, "ACNA", 260, printer ? 13u : 65u, kJobOwnerDocumentName,
         false},
    };
    const Row* row = nullptr;
    for (const Row& r : rows) {
        if (r.escape == escape) row = &r;
    }
    if (row == nullptr) return -1;
    // Only the job owner must not be empty. For the other texts an empty string is stored and
    // still sets the flag.
    if (escape == PESC_JOBOWNER && strnlen(text, inputSize) == 0) return -1;
    DWORD n = row->fallback;
    DWORD maximum = 0;
    // The reported maximum counts characters, so one byte is added for the terminator. For JOAU a
    // maximum of 20 gives a 21-byte field; 0 or 65 is out of range and leaves the 33 bytes of the
    // fallback, which hold 32 characters.
    if (row->pjlItem != nullptr && GetPjlInfoMaxLength(pdev->owner, row->pjlItem, &maximum) != 0 &&
        maximum >= 1 && maximum <= row->maxLimit)
        n = maximum + 1;
    if (!row->password) {
        if (StoreEscapeText(inputSize, text, n, row->field) == 0) return -1;
        owner.flags |= row->flag;
        return 1;
    }
    // The clear password lives only in these two buffers, zeroed at once.
    char clear[13] = {};
    char scrambled[kScrambledPasswordBytes] = {};
    // At most 12 characters of the password are used, because the thirteenth byte is kept for the
    // terminator.
    StoreEscapeText(inputSize, text, sizeof(clear), clear);
    const int ok = ScramblePasswordText(clear, scrambled);
    ZeroSecretBytes(clear, sizeof(clear));
    if (ok == 0) return -1;
    // The field is changed only after scrambling has succeeded, so a failure keeps the earlier
    // password. Clearing it first leaves no remains behind the new bytes.
    std::memset(row->field, 0, 65);
    std::memcpy(row->field, scrambled, sizeof(scrambled));
    ZeroSecretBytes(scrambled, sizeof(scrambled));
    owner.flags |= row->flag;
    return 1;
}

LONG HandleDirectBlt(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG, void*,
                     bool query) {
    if (query) return QueryAnswer(pdev);
    if (pdev == nullptr || input == nullptr) return -1;
    PrivateEscapeState& state = StateOf(pdev);
    if (state.gateOpen == 0 || !IsPrivateEscapeAllowed(pdev, PESC_DIRECT_BLT + kFunctionOffset))
        return 0;
    // Every offset and length of the record is checked before anything
    // is read from it.
    DirectImageRecord record;
    if (!LocateDirectImageRecord(static_cast<const BYTE*>(input), inputSize, &record))
        return kPescBadSize;
    if (record.rop != kDirectImageSourceCopy) return 0;
    if (pdev->jobSettings.twoColorPrint != 0 && pdev->jobRun.pageColorMode != 1) return 0;
    // The page is started before the piece is counted, so a failure here leaves the transfer's
    // sequence as it was and the same piece can be sent again.
    if (EnsurePageStarted(pdev) != 0) return -1;
    const WORD id = TrackDirectBltTransfer(pdev, record.record + 4);
    if (id == 0) {
        // A cancelled transfer takes what was collected with it.
        if (state.currentTransferId == 0) DropDirectImage(pdev);
        return kPescBadSize;
    }
    // Must be read after TrackDirectBltTransfer, which resets the current id when the last byte
    // has been announced. The returned id stays valid for this piece.
    const bool completes = state.currentTransferId == 0;
    // Images still waiting are written first, so that this one is not placed beneath drawing that
    // came before it.
    int result = FlushPendingImages(pdev, 1) == 0 ? 0 : -1;
    if (result == 0) result = DirectBltImage(pdev, record, completes);
    if (result != 0) {
        // The bytes of a refused piece were counted by the sequence but not
        // kept: the transfer cannot be completed and ends here.
        state.currentTransferId = 0;
        state.transferTotal = 0;
        state.transferReceived = 0;
        DropDirectImage(pdev);
        return result;
    }
    constexpr DWORD kSideOpen = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
    // An image on an open side settles a page colour mode that is still 0 to 2; a mode already
    // chosen is not touched.
    if ((pdev->page.pageState & kSideOpen) == kSideOpen && pdev->jobRun.pageColorMode == 0) {
        pdev->jobRun.pageColorMode = 2;
        pdev->jobRun.colorDecided = 2;
    }
    return id;
}

WORD TrackDirectBltTransfer(RenderPDEV* pdev, const BYTE* header) {
    if (pdev == nullptr || header == nullptr) return 0;
    PrivateEscapeState& state = StateOf(pdev);
    const DWORD total = ReadLe32(header + 8);
    const DWORD offset = ReadLe32(header + 12);
    const DWORD length = ReadLe32(header + 16);
    const WORD id = ReadLe16(header + 20);
    // With no transfer running, a piece must start at offset 0 with id 0 and receives a new id.
    // For a total of 100, a first piece of 60 bytes gets, say, id 5; the next must carry id 5 and
    // offset 60, and 40 bytes complete it.
    if (state.currentTransferId == 0) {
        if (offset != 0 || id != 0) {
            state.currentTransferId = 0;
            return 0;
        }
        state.transferCounter = static_cast<WORD>(state.transferCounter + 1);
        // Ids run from 1 to 0x3FFF and then start again at 1, so 0 remains free to mean refusal.
        if (state.transferCounter >= 0x4000) state.transferCounter = 1;
        state.currentTransferId = state.transferCounter;
        state.transferTotal = total;
        state.transferReceived = 0;
    } else if (id != state.currentTransferId) {
        state.currentTransferId = 0;
        return 0;
    }
    if (offset != state.transferReceived) return 0;
    // Added in 64 bits, since a 32-bit sum could wrap round and pass the comparison with the
    // total.
    const uint64_t received = uint64_t{state.transferReceived} + length;
    if (received > state.transferTotal) return 0;
    const WORD current = state.currentTransferId;
    state.transferReceived = static_cast<DWORD>(received);
    if (received == state.transferTotal) {
        state.currentTransferId = 0;
        state.transferTotal = 0;
        state.transferReceived = 0;
    }
    return current;
}

}  // namespace Zqpf
