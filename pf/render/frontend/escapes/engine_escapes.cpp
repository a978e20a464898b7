/*
 * Answers the escapes sent to the engine for a device context. DispatchEngineEscape is the entry:
 * it finds the engine record, looks the code up in the table and either answers a support query or
 * runs the handler. Handlers read and write the EngineEscapeState inside that record, which is how
 * a value set by one escape reaches a later one or the page code. By and large 1 means done, -1 a
 * refused call and 0 an unsupported code, though support queries have answers of their own. A new
 * escape needs a table row, a handler case and a look at SupportAnswer.
 */
#include "render/frontend/escapes/engine_escapes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/base/byte_order.h"
#include "framework/items/handover/render_data_block.h"
#include "platform/docevent.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/escapes/private_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_trace.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pclxl/pclxl_encoder.h"

namespace Zqpf {

// A code without a row here is turned away before any handler is reached, and a support query for
// it answers 0. The names serve the trace output. The array size is fixed by kEngineEscapeCount,
// so the constant has to grow with the rows.
const EngineEscapeRow EngineEscapeTable[kEngineEscapeCount] = {
    {GETTECHNOLOGY, "GETTECHNOLOGY"},
    {PESC_PRIVATEGATE, "PESC_PRIVATEGATE"},
    {PESC_DIRECT_BLT, "PESC_DIRECT_BLT"},
    {PESC_SET_PAGE_COLORMODE, "PESC_SET_PAGE_COLORMODE"},
    {PESC_LAYOUT, "PESC_LAYOUT"},
    {PESC_QSB_INTERACTION, "PESC_QSB_INTERACTION"},
    {PESC_JOBOWNER, "PESC_JOBOWNER"},
    {PESC_ACCOUNTID, "PESC_ACCOUNTID"},
    {PESC_JOBOWNERPASSWORD, "PESC_JOBOWNERPASSWORD"},
    {PESC_BILLINGID, "PESC_BILLINGID"},
    {PESC_BILLINGIDPASSWORD, "PESC_BILLINGIDPASSWORD"},
    {PESC_LOGINNAME, "PESC_LOGINNAME"},
    {PESC_DOCNAME, "PESC_DOCNAME"},
    {SETCOPYCOUNT, "SETCOPYCOUNT"},
    {GWLESC_GETPAGEINFO, "GWLESC_GETPAGEINFO"},
    {GWLESC_GETSETSTAMPMODE, "GWLESC_GETSETSTAMPMODE"},
    {GWLESC_SETPAPEROFFSET, "GWLESC_SETPAPEROFFSET"},
    {GWLESC_GETHEADERFOOTER, "GWLESC_GETHEADERFOOTER"},
    {GWLESC_SETHEADERFOOTER, "GWLESC_SETHEADERFOOTER"},
    {GWLESC_GETSETHEADERMODE, "GWLESC_GETSETHEADERMODE"},
    {GWLESC_GETHEADERFOOTERPAGENUM, "GWLESC_GETHEADERFOOTERPAGENUM"},
    {GWLESC_GETPESC_STATUS, "GWLESC_GETPESC_STATUS"},
    {GWLESC_SETPESC_STATUS, "GWLESC_SETPESC_STATUS"},
    {GWLESC_DISABLEFORMFILE, "GWLESC_DISABLEFORMFILE"},
    {GWLESC_GET_QSBDATA, "GWLESC_GET_QSBDATA"},
    {GWLESC_SET_JOBOWNERINFO, "GWLESC_SET_JOBOWNERINFO"},
    {GWLESC_GET_JOBOWNERINFO, "GWLESC_GET_JOBOWNERINFO"},
    {GWLESC_GETSETCALLSTARTPAGE, "GWLESC_GETSETCALLSTARTPAGE"},
    {GWLESC_GET_JOBID, "GWLESC_GET_JOBID"},
    {PASSTHROUGH, "PASSTHROUGH"},
};

// Both wipes run in the destructor body, while the members still exist; the vector frees its
// memory only afterwards.
EngineEscapeState::~EngineEscapeState() {
    ZeroSecretBytes(&jobOwnerInfo, sizeof(jobOwnerInfo));
    ZeroSecretBytes(qsbData.data(), qsbData.size());
}

namespace {

// Reads an item as a 32-bit number. An unavailable item is not singled out, so callers compare
// with the exact values they act on.
DWORD RawItem(RenderPDEV* pdev, WORD id) {
    return static_cast<DWORD>(GetDeviceItem(pdev, id, kItemTypeLong, 4));
}

// The codes that depend on the private gate. PESC_PRIVATEGATE itself is not among them, as it is
// handled before this test is used.
bool IsPescCode(DWORD code) {
    return (code >= PESC_DIRECT_BLT && code <= PESC_LAYOUT) || code == PESC_QSB_INTERACTION ||
           (code >= PESC_JOBOWNER && code <= PESC_DOCNAME);
}

// Support answers: the code asked about is the query's first 16-bit word.
LONG SupportAnswer(RenderPDEV* pdev, DWORD code) {
    switch (code) {
        case SETCOPYCOUNT:
            // The dispatcher tests the same item and refuses SETCOPYCOUNT when it is not 0, so the
            // query and the call agree.
            return pdev != nullptr && RawItem(pdev, 1333) == 0 ? 999 : 0;
        case PASSTHROUGH:
            // Only an item value of 0 switches pass-through off; without an engine record the
            // answer is still 1.
            return pdev != nullptr && RawItem(pdev, 1358) == 0 ? 0 : 1;
        case GETTECHNOLOGY:
            // The answer is the code of the private gate rather than a plain 1.
            return PESC_PRIVATEGATE;
        case PESC_PRIVATEGATE:
            // Unlike the codes behind it, the gate is reported as supported even while gateOpen is
            // 0.
            return 1;
        default:
            break;
    }
    if (IsPescCode(code)) {
        // Without an engine record the state of the gate is unknown, which is told apart from a
        // closed gate by -1.
        if (pdev == nullptr) return -1;
        return pdev->escapes.pesc.gateOpen != 0 ? 1 : 0;
    }
    const EngineEscapeRow* row = FindEngineEscape(code);
    // Of the remaining codes only those with 5 as the top hex digit count: 0x5003 & 0xF000 is
    // 0x5000 and answers 1, while 0x1003 answers 0 even with a row in the table.
    return row != nullptr && (code & 0xF000) == 0x5000 ? 1 : 0;
}

// The source of the stored user id: an item text chosen by the model's
// account kind, or null for the record's own.
const WCHAR* UserIdItemText(RenderPDEV* pdev) {
    // Only the low 16 bits count. Zero picks the first item of each pair below, and other values
    // the second.
    const DWORD m = RawItem(pdev, 5163) & 0xFFFF;
    bool jba = false;
    if (pdev->deviceData != nullptr) {
        char keyword[16] = {};
        jba = GetModelKeyword(pdev->owner, "*CapSupport_JBA:", sizeof(keyword), keyword) != 0 &&
              std::strcmp(keyword, "True") == 0;
    }
    WORD textItem = 0;
    // The JBA text wins when its switch item is 1. Otherwise the second item must be 7, and
    // without JBA m must also be 0 or 1. For example, without JBA, m = 1 and item 5178 = 7 give
    // text item 5150, while m = 2 gives none.
    if (jba && RawItem(pdev, m == 0 ? 5164 : 5165) == 1) {
        textItem = 5174;
    } else {
        const DWORD c = RawItem(pdev, m == 0 ? 5127 : 5178);
        if (c == 7 && (jba || m <= 1)) textItem = m == 0 ? 5121 : 5150;
    }
    if (textItem == 0) return nullptr;
    const ULONG_PTR value = GetDeviceItem(pdev, textItem, kItemTypeText, 0);
    // An unavailable, null or empty text falls back to the id in the record.
    if (value == kDeviceItemUnavailable || value == 0) return nullptr;
    const WCHAR* text = reinterpret_cast<const WCHAR*>(value);
    return text[0] == 0 ? nullptr : text;
}

// The size counts only when the buffer is first made, so each buffer must be asked for with the
// same size every time. A buffer that already exists keeps its old contents.
bool EnsureBuffer(std::unique_ptr<BYTE[]>& buffer, DWORD size) {
    if (buffer == nullptr) buffer.reset(new (std::nothrow) BYTE[size]());
    return buffer != nullptr;
}

// Expects a valid engine record; DispatchEngineEscape tests it before calling.
LONG HandleGwlesc(RenderPDEV* pdev, DWORD code, ULONG inputSize, const void* input,
                  ULONG outputSize, void* output) {
    EngineEscapeState& state = pdev->escapes;
    switch (code) {
        case GWLESC_SETHEADERFOOTER:
            return HandleSetHeaderFooter(pdev, inputSize, input, outputSize, output);
        case GWLESC_GETPESC_STATUS: {
            // The size must match exactly. The record is built in a local and copied out, so the
            // caller's buffer needs no particular alignment.
            if (output == nullptr || outputSize != sizeof(PescStatus)) return -1;
            PescStatus status{static_cast<int32_t>(state.pesc.gateOpen),
                              static_cast<int32_t>(state.pesc.pageColorSwitch),
                              state.pesc.pageColorMode,
                              {0, 0}};
            std::memcpy(output, &status, sizeof(status));
            return 1;
        }
        case GWLESC_SETPESC_STATUS: {
            if (input == nullptr || inputSize != sizeof(PescStatus)) return -1;
            PescStatus status;
            std::memcpy(&status, input, sizeof(status));
            // Changes the same three fields that GWLESC_GETPESC_STATUS reports and leaves the rest
            // of the private escape state alone. The record that DocumentInfoBase keeps as its
            // pending escape carries this code.
            state.pesc.gateOpen = static_cast<DWORD>(status.gateOpen);
            state.pesc.pageColorSwitch = static_cast<DWORD>(status.colorModeSwitch);
            state.pesc.pageColorMode = status.colorMode;
            return 1;
        }
        case GWLESC_DISABLEFORMFILE:
            if (input == nullptr || inputSize != 4) return -1;
            state.formFileOff = ReadLe32(input);
            return 1;
        // Read in two calls: command 0 gives the size, command 1 the bytes, and the second output
        // must be exactly that size. With 40 bytes stored, command 0 writes 40 and command 1
        // refuses a 41-byte output. With nothing stored the size is 0 and command 1 fails.
        case GWLESC_GET_QSBDATA: {
            if (input == nullptr || output == nullptr || inputSize != 2) return -1;
            const WORD command = ReadLe16(input);
            if (command == 0) {
                if (outputSize != 4) return -1;
                WriteLe32(output, static_cast<DWORD>(state.qsbData.size()));
                return 1;
            }
            if (command == 1) {
                if (state.qsbData.empty() || outputSize != state.qsbData.size()) return -1;
                std::memcpy(output, state.qsbData.data(), state.qsbData.size());
                return 1;
            }
            return -1;
        }
        case GWLESC_SET_JOBOWNERINFO:
            if (input == nullptr || inputSize != sizeof(JobOwnerInfo)) return -1;
            // The whole record is replaced, so fields left blank by the sender overwrite earlier
            // ones.
            std::memcpy(&state.jobOwnerInfo, input, sizeof(JobOwnerInfo));
            return 1;
        // The same two commands as for the marking data, but with a fixed size. Command 1 succeeds
        // even before a record was set and then returns the initial one.
        case GWLESC_GET_JOBOWNERINFO: {
            if (input == nullptr || output == nullptr || inputSize != 2) return -1;
            const WORD command = ReadLe16(input);
            if (command == 0) {
                if (outputSize != 4) return -1;
                WriteLe32(output, kJobOwnerInfoSize);
                return 1;
            }
            if (command == 1) {
                if (outputSize != kJobOwnerInfoSize) return -1;
                std::memcpy(output, &state.jobOwnerInfo, sizeof(JobOwnerInfo));
                return 1;
            }
            return -1;
        }
        case GWLESC_GET_JOBID:
            // A shorter output gets nothing.
            if (output == nullptr || outputSize < 4) return -1;
            WriteLe32(output, pdev->jobId);
            return 1;
        case GWLESC_GETSETCALLSTARTPAGE:
            // The old value is written before the new one is read, so a single call can fetch the
            // flag and set it. A part that is null or not 4 bytes long is skipped, and the answer
            // is still 1.
            if (output != nullptr && outputSize == 4) WriteLe32(output, state.doNotCount);
            if (input != nullptr && inputSize == 4) state.doNotCount = ReadLe32(input);
            return 1;
        case GWLESC_GETPAGEINFO:
            return HandleGetPageInfo(pdev, inputSize, input, outputSize, output);
        case GWLESC_GETSETSTAMPMODE:
            return HandleGetSetStampMode(pdev, inputSize, input, outputSize, output);
        case GWLESC_GETSETHEADERMODE:
            return HandleGetSetHeaderMode(pdev, inputSize, input, outputSize, output);
        case GWLESC_GETHEADERFOOTER:
            return HandleGetHeaderFooter(pdev, inputSize, input, outputSize, output);
        case GWLESC_GETHEADERFOOTERPAGENUM:
            return HandleGetHeaderFooterPageNumber(pdev, outputSize, output);
        case GWLESC_SETPAPEROFFSET:
            return HandleSetPaperOffset(pdev, inputSize, input, outputSize, output);
        default:
            // Reached by a code that has a table row but no case here.
            return 0;
    }
}

}  // namespace

const EngineEscapeRow* FindEngineEscape(DWORD code) {
    for (const EngineEscapeRow& row : EngineEscapeTable) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// The record is returned unchecked; DispatchEngineEscape passes it through IsValidRenderPDEV
// before using it.
RenderPDEV* FindRenderPdev(PDEVOBJ surface) {
    COemPDEVUni* plugin = GetPluginPdev(surface);
    return plugin == nullptr ? nullptr : plugin->engineRecord;
}

LONG HandleSetCopyCount(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                        void* output) {
    if (pdev == nullptr || input == nullptr || inputSize < 4) return -1;
    char text[256] = {};
    WORD maximum = 0;
    if (GetOptionAttribute(pdev->owner, "Copies", "*MaxValue:", sizeof(text), text) != 0)
        maximum = static_cast<WORD>(std::strtoul(text, nullptr, 10));
    const LONG requested = static_cast<LONG>(ReadLe32(input));
    LONG count = static_cast<LONG>(pdev->copyCount);
    // The request counts only when the model states a maximum. With 99, a request for 150 gives 99
    // and one for -3 ends as 1 through the next line; without a maximum the current count stays,
    // raised to 1 if it was 0.
    if (maximum > 0) count = requested < maximum ? requested : maximum;
    if (count < 1) count = 1;
    pdev->copyCount = static_cast<DWORD>(count);
    // Tells the caller the count that was granted, which may differ from the request; the output
    // is optional.
    if (output != nullptr && outputSize >= 4) WriteLe32(output, pdev->copyCount);
    const DWORD value = pdev->copyCount;
    // Item 12 is set to the granted count as well, so that it agrees with copyCount.
    SetDeviceItem(12, pdev, &value);
    return 1;
}

LONG HandleSetHeaderFooter(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG, void*) {
    // The exact size is what permits the fixed offsets below. The fields start at 16, 144, 208,
    // 732 and 754, and the last one ends at 754 + 12 = 766. The byte counts in HeaderFooterStore
    // have to match this layout.
    if (pdev == nullptr || input == nullptr || inputSize != kHeaderFooterRecordSize) return -1;
    EngineEscapeState& state = pdev->escapes;
    if (state.headerFooter == nullptr) {
        state.headerFooter.reset(new (std::nothrow) HeaderFooterStore());
        if (state.headerFooter == nullptr) return -1;
    }
    HeaderFooterStore& store = *state.headerFooter;
    const BYTE* record = static_cast<const BYTE*>(input);
    bool ok = true;
    // A text is kept only while the job prints its item (the slots of the
    // job's six header and footer items, as the read-back hands them out):
    // the user's name, id and document are not held where nothing asked for
    // them, and one kept from an earlier record is dropped.
    const SHORT* items = pdev->jobSettings.headerFooterItems;
    auto printed = [items](int slot, std::unique_ptr<BYTE[]>& text) {
        // A slot of -1 means that the item is not printed.
        if (items[slot] != -1) return true;
        if (text != nullptr) text.reset();
        return false;
    };
    // A field whose first 16-bit unit is 0 counts as empty and is not copied, so a text stored
    // earlier stays in place.
    auto firstUnit = [&](DWORD offset) { return ReadLe16(record + offset) != 0; };
    if (printed(0, store.userName) && firstUnit(16)) {
        if (EnsureBuffer(store.userName, HeaderFooterStore::kUserNameBytes))
            std::memcpy(store.userName.get(), record + 16, HeaderFooterStore::kUserNameBytes);
        else
            ok = false;
    }
    // The test looks at the record's own id even when an item text then replaces it, so a record
    // without an id stores nothing here.
    if (printed(1, store.userId) && firstUnit(144)) {
        if (EnsureBuffer(store.userId, HeaderFooterStore::kUserIdBytes)) {
            BYTE* target = store.userId.get();
            const WCHAR* text = UserIdItemText(pdev);
            if (text != nullptr) {
                // At most 31 characters and the terminator.
                std::memset(target, 0, HeaderFooterStore::kUserIdBytes);
                // 31 units fill 62 of the 64 bytes, and the last two stay zero from the memset.
                // The clearing matters because a reused buffer may hold a longer id.
                for (size_t i = 0; i < 31 && text[i] != 0; ++i)
                    std::memcpy(target + 2 * i, &text[i], 2);
            } else {
                std::memcpy(target, record + 144, HeaderFooterStore::kUserIdBytes);
            }
        } else {
            ok = false;
        }
    }
    if (printed(2, store.documentName) && firstUnit(208)) {
        if (EnsureBuffer(store.documentName, HeaderFooterStore::kDocumentNameBytes))
            std::memcpy(store.documentName.get(), record + 208,
                        HeaderFooterStore::kDocumentNameBytes);
        else
            ok = false;
    }
    store.spare = 0;
    if (printed(4, store.dateBlock) && firstUnit(732)) {
        if (EnsureBuffer(store.dateBlock, HeaderFooterStore::kDateBytes))
            std::memcpy(store.dateBlock.get(), record + 732, HeaderFooterStore::kDateBytes);
        else
            ok = false;
    }
    if (printed(5, store.timeBlock) && firstUnit(754)) {
        // This is the last field, so returning at once skips nothing. The earlier ones only clear
        // ok, which lets the fields after them still be stored.
        if (!EnsureBuffer(store.timeBlock, HeaderFooterStore::kTimeBytes)) return -1;
        std::memcpy(store.timeBlock.get(), record + 754, HeaderFooterStore::kTimeBytes);
    }
    return ok ? 1 : -1;
}

LONG DispatchEngineEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                          ULONG outputSize, void* output) {
    if (surface == nullptr) return -1;
    RenderPDEV* pdev = FindRenderPdev(surface);
    // A null buffer counts as empty whatever size came with it, so a handler that tests only the
    // size does not read or write through null.
    if (input == nullptr) inputSize = 0;
    if (output == nullptr) outputSize = 0;
    // Handled before the engine record is validated, because some support answers can be given
    // without one.
    if (escape == static_cast<ULONG>(QUERYESCSUPPORT)) {
        TraceEnter(u"Escape = QUERYESCSUPPORT");
        if (input == nullptr || inputSize < 2) return -1;
        const DWORD code = ReadLe16(input);
        const EngineEscapeRow* row = FindEngineEscape(code);
        if (row != nullptr)
            TraceEnter(TraceFormat("Escape = %s", row->name));
        else
            TraceEnter(TraceFormat("DrvEscape 0x%x not supported.", static_cast<unsigned>(escape)));
        if (row == nullptr) return 0;
        // An invalid record is passed on as null. The answer is then 0 for SETCOPYCOUNT, 1 for
        // PASSTHROUGH and -1 for the codes behind the gate.
        return SupportAnswer(IsValidRenderPDEV(pdev) ? pdev : nullptr, code);
    }
    TraceEnter(u"Escape != QUERYESCSUPPORT");
    if (!IsValidRenderPDEV(pdev)) return 0;  // the last error is set by the test
    // Only the low 16 bits select the escape, so 0x15003 is handled as 0x5003. The support query
    // above is compared with the full value.
    const DWORD code = escape & 0xFFFF;
    const EngineEscapeRow* row = FindEngineEscape(code);
    if (row == nullptr) {
        TraceEnter(TraceFormat("DrvEscape 0x%x not supported.", static_cast<unsigned>(escape)));
        return 0;
    }
    TraceEnter(TraceFormat("Escape = %s", row->name));
    switch (code) {
        case SETCOPYCOUNT:
            if (RawItem(pdev, 1333) != 0) return -1;
            return HandleSetCopyCount(pdev, inputSize, input, outputSize, output);
        case GETTECHNOLOGY:
            if (input == nullptr) return 0;
            // The answer is four letters and a terminator, so at least 5 bytes are needed.
            if (output == nullptr || outputSize <= 4) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            std::memcpy(output, "PCL6", 5);
            return 1;
        case PASSTHROUGH:
            if (RawItem(pdev, 1358) == 0) return 0;
            // Tested before the page is started, so a call that is too short does not begin one.
            if (input == nullptr || inputSize < 2) return -1;
            // The bytes belong to the page: it is begun first.
            if (EnsurePageStarted(pdev) != 0) return -1;
            return PxlPassThrough(pdev, inputSize, static_cast<const BYTE*>(input));
        default:
            break;
    }
    switch (code) {
        case PESC_PRIVATEGATE:
            return HandlePrivateGate(pdev, inputSize, input, outputSize, output);
        case PESC_DIRECT_BLT:
            return HandleDirectBlt(pdev, inputSize, input, outputSize, output, false);
        case PESC_SET_PAGE_COLORMODE:
            return HandleSetPageColorMode(pdev, inputSize, input, outputSize, output, false);
        case PESC_LAYOUT:
            return HandleLayout(pdev, inputSize, input, outputSize, output, false);
        case PESC_QSB_INTERACTION:
            return HandleQsbInteraction(pdev, inputSize, input, outputSize, output, false);
        default:
            break;
    }
    // The other private codes have returned from the switch above, so what remains here are the
    // account texts from PESC_JOBOWNER to PESC_DOCNAME.
    if (IsPescCode(code)) return HandleAccountText(pdev, code, inputSize, input, false);
    return HandleGwlesc(pdev, code, inputSize, input, outputSize, output);
}

}  // namespace Zqpf
