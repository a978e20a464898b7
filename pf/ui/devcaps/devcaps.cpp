/*
 * Runs the course shared by the capability answers, from stored entry to computed value. Answer
 * turns to ReadLongCache first; in stored-only mode a miss there leads to the per-user short entry
 * and no further, while otherwise the value comes from ComputeAndStore or, failing that, from
 * Compute, whose result goes into the short entry. Subclasses supply Compute and opt into storing
 * by overriding GetCacheName, into a caller's buffer by GetElementSize and into long entries by
 * ComputeAndStore. The base versions of those three refuse or give 0, which describes an unstored
 * scalar.
 */
#include "ui/devcaps/devcaps.h"

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/devcaps_query.h"

namespace Zqpf {

bool IsPluginDevCapsIndex(WORD index, bool isPostScript) {
    switch (index) {
        case DC_PAPERS:
        case DC_PAPERSIZE:
        case DC_DUPLEX:
        case DC_PAPERNAMES:
        case DC_COLLATE:
        case DC_STAPLE:
            return true;
        // With isPostScript true these give the same false as an unlisted index.
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
        case DC_BINS:
        case DC_BINNAMES:
        case DC_ENUMRESOLUTIONS:
        case DC_TRUETYPE:
        case DC_ORIENTATION:
        case DC_COLORDEVICE:
        case DC_NUP:
            return !isPostScript;
        default:
            return false;
    }
}

CDevCaps::CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode)
    : m_manager(manager), m_cache(cache), m_resultCode(resultCode) {}

CDevCaps::~CDevCaps() = default;

// Counts as off when there is no manager, when the option cannot be read, or when its text is
// anything but exactly "On".
bool CDevCaps::IsFlagOn(const char* flag) {
    std::string value;
    return m_manager != nullptr && m_manager->GetOptionString(flag, value) == S_OK && value == "On";
}

bool CDevCaps::Fits(WORD index, const void* output, DWORD outputSize, DWORD count) {
    if (output == nullptr) return false;
    // Multiplied in 64 bits so that a large count cannot wrap round and pass as small. Five bin
    // names of 48 bytes need 240, so 239 bytes fail and 240 pass; a count of 0 fits any non-null
    // buffer.
    const unsigned long long needed =
        static_cast<unsigned long long>(count) * GetElementSize(index);
    return needed <= outputSize;
}

DevCapsBuffer CDevCaps::StoreBuffer(WORD index, void* output, DWORD outputSize) {
    DevCapsBuffer buffer;
    buffer.data = output;
    buffer.size = output != nullptr ? outputSize : 0;
    buffer.elementSize = GetElementSize(index);
    return buffer;
}

bool CDevCaps::Answer(WORD index, int mode, void* output, DWORD outputSize, DWORD old,
                      DWORD* result) {
    if (result == nullptr) return false;
    // The scalar answers have no buffer: whatever the caller passed is not
    // theirs to fill, nor to store.
    if (GetElementSize(index) == 0) {
        output = nullptr;
        outputSize = 0;
    }
    // In compute mode, or without a store, the base version computes through ComputeAndStore;
    // false then only means that Compute has to be tried below.
    if (ReadLongCache(index, output, outputSize, old, result, mode)) return true;
    // A stored-only miss ends here without computing. UseCache has already shown that m_cache is
    // not null.
    if (UseCache(mode)) {
        std::u16string name;
        if (!GetCacheName(index, name) || !m_cache->IsUserEntryFresh(name)) return false;
        return ReadShortCache(index, output, outputSize, old, result);
    }
    if (!Compute(index, output, outputSize, old, result)) return false;
    // The outcome of the write is ignored, as the caller has the answer either way. A buffer that
    // was too small was never filled, so then the count is stored alone.
    if (m_cache != nullptr) {
        WriteShortCache(index, Fits(index, output, outputSize, *result) ? output : nullptr,
                        *result);
    }
    return true;
}

bool CDevCaps::Refresh(WORD index, int kind, bool onlyIfChanged) {
    // Nothing to redo counts as success.
    if (onlyIfChanged && !IsChanged(index, kind, onlyIfChanged)) return true;
    DWORD local = 0;
    return ComputeAndStore(index, nullptr, 0, 0, &local, kind);
}

bool CDevCaps::ComputeAndStore(WORD, void*, DWORD, DWORD, DWORD*, int) { return false; }

bool CDevCaps::GetCacheName(WORD, std::u16string&) { return false; }

DWORD CDevCaps::GetElementSize(WORD) { return 0; }

DWORD CDevCaps::GetDataSize(WORD index, DWORD count) {
    const unsigned long long size = static_cast<unsigned long long>(count) * GetElementSize(index);
    // 0 also results for scalars and empty lists, so the writers below treat it as an error only
    // when a filled buffer came with it.
    return size > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(size);
}

bool CDevCaps::ReadShortCache(WORD index, void* output, DWORD outputSize, DWORD, DWORD* result) {
    std::u16string name;
    if (m_cache == nullptr || !GetCacheName(index, name)) return false;
    return m_cache->ReadUserEntry(name, StoreBuffer(index, output, outputSize), result);
}

bool CDevCaps::ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                             int mode) {
    if (!UseCache(mode)) {
        return ComputeAndStore(index, output, outputSize, old, result, kDevCapsPerUser);
    }
    std::u16string name;
    if (!GetCacheName(index, name)) return false;
    name += kDevCapsLongSuffix;
    const bool paperIndex = index == 2 || index == 3 || index == 16;
    const DevCapsBuffer buffer = StoreBuffer(index, output, outputSize);
    std::u16string userKey;
    // Once there is a user key, the per-user entry decides alone: an invalid one fails the read
    // instead of falling back to the printer-wide entry.
    if (m_cache->GetUserKeyPath(userKey)) {
        if (!m_cache->IsUserEntryValid(userKey, name, paperIndex)) return false;
        return m_cache->ReadUserEntry(name, buffer, result);
    }
    // The paper lists depend on the printer's forms, so their printer-wide entry is used only
    // while the form time is current.
    if (paperIndex && !m_cache->IsPrinterFormTimeCurrent()) return false;
    return m_cache->ReadPrinterEntry(name, buffer, result);
}

bool CDevCaps::WriteShortCache(WORD index, const void* output, DWORD count) {
    std::u16string name;
    if (m_cache == nullptr || !GetCacheName(index, name)) return false;
    const DWORD size = GetDataSize(index, count);
    if (output != nullptr && size == 0) return false;
    // A count alone keeps the earlier stamp, so that the buffer query that
    // follows it does not take a count-only entry for a whole list.
    const bool stamp = output != nullptr || m_resultCode != S_DEVCAP_OUTPUT_FULL_REPLACEMENT;
    return m_cache->WriteUserEntry(name, static_cast<const BYTE*>(output),
                                   output != nullptr ? size : 0, count, stamp);
}

bool CDevCaps::WriteLongCache(WORD index, const void* output, DWORD count, int kind) {
    if (m_cache == nullptr) return false;
    const DWORD size = GetDataSize(index, count);
    if (output != nullptr && size == 0) return false;
    std::u16string name;
    if (!GetCacheName(index, name)) return false;
    name += kDevCapsLongSuffix;
    const BYTE* data = static_cast<const BYTE*>(output);
    const DWORD dataSize = output != nullptr ? size : 0;
    if (kind == kDevCapsPrinterWide) {
        // The stamp follows the data and only after a successful write, so a failed write does not
        // make the older entry look renewed.
        return m_cache->WritePrinterEntry(name, data, dataSize, count) &&
               m_cache->StampPrinterEntry(name);
    }
    if (kind == kDevCapsPerUser) {
        return m_cache->WriteUserEntry(name, data, dataSize, count, false) &&
               m_cache->StampUserEntry(name);
    }
    return false;
}

bool CDevCaps::IsChanged(WORD, int, bool) { return IsFlagOn("CapsOtherChanged"); }

bool CDevCaps::UseCache(int mode) { return mode == kDevCapsStoredOnly && m_cache != nullptr; }

}  // namespace Zqpf
