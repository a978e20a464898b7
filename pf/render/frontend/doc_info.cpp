/*
 * Takes apart the data block handed over for a document and sends each entry where it belongs:
 * into the job information and its side buffers, into the marking values, into the pending escape,
 * or straight to the engine as an escape. ParseDataBlock copies the block and walks it, and
 * HandleEntry picks the target by entry id. Device options also go to the device model manager
 * when there is one, and GetDeviceOptions later returns the kept copy. Entries take effect as they
 * are read, so a block that fails in part is not undone.
 */
#include "render/frontend/doc_info.h"

#include <cstring>
#include <new>

#include "framework/base/byte_order.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/handover/render_data_block.h"
#include "render/frontend/escapes/render_escapes.h"

namespace Zqpf {

namespace {

// A text field of the job-owner record, cut at its terminator or at the
// field's end, whichever comes first.
bool SetBoundedText(CJobInfoBlock* jobInfo, LONG item, const char* field, size_t capacity) {
    char text[262];
    static_assert(sizeof(text) > sizeof(JobOwnerInfo::loginName));
    // Without a terminator the length stops at the field's end, or at 261 for a field of 262 bytes
    // or more, which leaves room for the zero added below.
    const size_t length = strnlen(field, capacity < sizeof(text) ? capacity : sizeof(text) - 1);
    std::memcpy(text, field, length);
    text[length] = '\0';
    const bool ok = jobInfo->SetString(item, text);
    // The field may be one of the passwords.
    ZeroSecretBytes(text, sizeof(text));
    return ok;
}

}  // namespace

// ---- Byte blocks ------------------------------------------------------------------

void ClearByteBuffer(ByteBlock& block) {
    // Wiped before the reset, because the bytes cannot be reached once they are freed.
    if (block.bytes != nullptr) ZeroSecretBytes(block.bytes.get(), block.size);
    block.bytes.reset();
    block.size = 0;
}

bool AssignByteBuffer(ByteBlock& block, DWORD n, const BYTE* data) {
    if (n == 0) return true;
    if (data == nullptr) return false;
    // With an equal size the old bytes are simply overwritten in place. Otherwise the block is
    // emptied first, so a failed allocation leaves size 0 and no bytes rather than a size without
    // a buffer.
    if (block.size != n || block.bytes == nullptr) {
        ClearByteBuffer(block);
        block.bytes.reset(new (std::nothrow) BYTE[n]);
        if (block.bytes == nullptr) return false;
    }
    std::memcpy(block.bytes.get(), data, n);
    block.size = n;
    return true;
}

// ---- DocumentInfoBase -----------------------------------------------------------

DocumentInfoBase::DocumentInfoBase(DWORD job) : jobId(job) {}

DocumentInfoBase::~DocumentInfoBase() { ClearByteBuffer(pendingEscapeData); }

bool DocumentInfoBase::GetDeviceOptions(const BYTE** data, DWORD* size) const {
    if (data == nullptr || size == nullptr) return false;
    const CJobInfoBlock::SideBuffer& side = jobInfo.GetSideBuffer(kSideDeviceOptions);
    // The caller gets a pointer into the job information's own buffer, not a copy, so it must not
    // free it or keep it past the next device-options entry.
    if (side.count == 0 || side.bytes == nullptr) return false;
    *data = side.bytes.get();
    *size = side.count;
    return true;
}

bool DocumentInfoBase::ApplyDeviceOptions(CDeviceModelMgrDdm* manager, DWORD size,
                                          const BYTE* bytes) {
    // The pairs are read within `size` bytes only, whatever their terminators.
    if (manager != nullptr && bytes != nullptr) ApplyOptionPairs(manager, size, bytes);
    jobInfo.SetSideBuffer(kSideDeviceOptions, size, bytes);
    return true;
}

// Answers true so that a header/footer entry does not make the whole block fail here.
bool DocumentInfoBase::SetHeaderFooter(PDEVOBJ, DWORD, const BYTE*) { return true; }

bool DocumentInfoBase::HandleEntry(CDeviceModelMgrDdm* manager, LONG id, const BYTE* data,
                                   DWORD length, PDEVOBJ surface) {
    switch (id) {
        case kItemJobInfo:
            if (!jobInfo.Load(data, length)) return false;
            jobInfoLoaded = 1;
            return true;
        case kItemDeviceOptions:
            return ApplyDeviceOptions(manager, length, data);
        case kItemFaxCoverSheet:
            return jobInfo.SetSideBuffer(kSideFaxCoverSheet, length, data);
        case kItemHeaderFooter:
            return SetHeaderFooter(surface, length, data);
        case kItemQsbSettings:
            return jobInfo.SetSideBuffer(kSideQsbSettings, length, data);
        case kItemQsbRenderData:
            return jobInfo.SetSideBuffer(kSideQsbData, length, data);
        case kItemQsbHandOver:
            // Two 32-bit values; a shorter entry is refused rather than read past.
            if (length < 8) return false;
            markingValues[0] = ReadLe32(data);
            markingValues[1] = ReadLe32(data + 4);
            return true;
        case kItemPescStatus:
            // An empty record would leave an older one with a size it does not have.
            if (length == 0) return false;
            if (!AssignByteBuffer(pendingEscapeData, length, data)) return false;
            // Code, size and flag are set only after the bytes are stored, so a raised flag has a
            // complete record behind it.
            pendingEscapeCode = GWLESC_SETPESC_STATUS;
            pendingEscapeSize = length;
            pendingEscape = 1;
            return true;
        case kItemJobOwnerInfo:
            // Only -1 counts as failure here; an answer of 0 passes, unlike in
            // DocumentInfoUni::SetHeaderFooter, which wants exactly 1.
            return RenderEscape(surface, GWLESC_SET_JOBOWNERINFO, length, data, 0, nullptr) != -1;
        default:
            // An unknown id is skipped as a success, so a block with additional entry kinds still
            // parses.
            return true;
    }
}

LONG DocumentInfoBase::ParseDataBlock(CDeviceModelMgrDdm* manager, DWORD size, const BYTE* bytes,
                                      PDEVOBJ surface) {
    // The answer is the size as a signed number, so larger blocks cannot be told from failure.
    if (bytes == nullptr || size <= 15 || size > 0x7FFFFFFF) return -1;
    // The caller's buffer is the application's; work on a copy of our own.
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[size]);
    if (copy == nullptr) return -1;
    std::memcpy(copy.get(), bytes, size);
    bool entriesOk = true;
    const bool walked =
        ReadRenderDataBlock(copy.get(), size, [&](LONG id, const BYTE* data, DWORD length) {
            // The callback keeps the failure in entriesOk and still returns true, because its own
            // answer steers the walk and not the result.
            if (!HandleEntry(manager, id, data, length, surface)) entriesOk = false;
            return true;
        });
    // The copy may hold the job-information block with its passwords.
    ZeroSecretBytes(copy.get(), size);
    // A 64-byte block answers 64 when the walk and its entries succeed; one refused entry turns
    // that into -1, though the others have been applied.
    return walked && entriesOk ? static_cast<LONG>(size) : -1;
}

// ---- DocumentInfoUni ------------------------------------------------------------

bool DocumentInfoUni::SetHeaderFooter(PDEVOBJ surface, DWORD size, const BYTE* record) {
    if (surface == nullptr) return false;
    return RenderEscape(surface, GWLESC_SETHEADERFOOTER, size, record, 0, nullptr) == 1;
}

// ---- Helpers ----------------------------------------------------------------------

DocumentInfoBase* GetDocumentInfoOf(PDEVOBJ pdevobj) {
    COemPDEVUni* plugin = GetPluginPdev(pdevobj);
    if (plugin == nullptr) return nullptr;
    // The cast gives null both for a plug-in PDEV without document information and for one holding
    // another class.
    return dynamic_cast<DocumentInfoBase*>(plugin->GetDocumentInfo());
}

bool SetJobInfoDocumentFields(CJobInfoBlock* jobInfo, const JobOwnerInfo* owner) {
    if (jobInfo == nullptr || owner == nullptr) return false;
    const CJobInfoBlock::SlotDescriptor* flagsRow = CJobInfoBlock::TableRow(kJobItemOwnerInfoFlags);
    // The flags word is written only when the item table lists it as a 16-bit item; otherwise it
    // is left out and the texts are still copied.
    if (flagsRow != nullptr && flagsRow->type == kJobItemInt16)
        jobInfo->SetInt16(kJobItemOwnerInfoFlags, owner->flags);
    struct Field {
        const char* text;
        size_t capacity;
    };
    // The order here is the order of the item numbers: the third row, billingId, goes to
    // kJobItemOwnerInfoFirst + 2. Moving a row would store a text under another item.
    const Field fields[] = {
        {owner->jobOwner, sizeof(owner->jobOwner)},
        {owner->jobOwnerPassword, sizeof(owner->jobOwnerPassword)},
        {owner->billingId, sizeof(owner->billingId)},
        {owner->billingIdPassword, sizeof(owner->billingIdPassword)},
        {owner->accountId, sizeof(owner->accountId)},
        {owner->loginName, sizeof(owner->loginName)},
        {owner->documentName, sizeof(owner->documentName)},
    };
    LONG item = kJobItemOwnerInfoFirst;
    // The result of each text is not looked at, so one that is refused does not stop those after
    // it.
    for (const Field& field : fields) SetBoundedText(jobInfo, item++, field.text, field.capacity);
    return true;
}

}  // namespace Zqpf
