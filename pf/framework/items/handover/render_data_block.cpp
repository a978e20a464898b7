/*
 * Packs numbered items into one contiguous little-endian block and walks such a block again on the
 * receiving side. AddItem keeps padded copies and running totals, GetBlock lays them out when
 * something changed, and ReadRenderDataBlock checks bounds before it hands an item on. Both sides
 * share Padded, so writer and reader step over the same number of bytes.
 */
#include "framework/items/handover/render_data_block.h"
#include "framework/base/byte_order.h"

#include <cstring>

namespace Zqpf {

namespace {

void PutLE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. In 64 bits a length near 0xFFFFFFFF does not
// wrap.
uint64_t Padded(uint64_t length) { return (length + 3) & ~uint64_t{3}; }

}  // namespace

void ZeroSecretBytes(void* bytes, size_t count) {
    // Plain writes to memory that is about to be released may be optimised away; volatile writes
    // are kept.
    volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
    for (size_t i = 0; i < count; ++i) p[i] = 0;
}

CRenderSendData::~CRenderSendData() {
    for (Item& item : m_items) ZeroSecretBytes(item.data.data(), item.data.size());
    ZeroSecretBytes(m_block.data(), m_block.size());
}

DWORD CRenderSendData::AddItem(LONG id, DWORD length, const void* data) {
    if (length == 0 || data == nullptr) return 0;
    // The block's size must stay a 32-bit number the reader can check.
    const uint64_t grown = uint64_t{kBlockFixedBytes} + 8 * (uint64_t{m_items.size()} + 1) +
                           m_itemBytes + Padded(length);
    // Keeps the 32-bit sums here and in GetBlock from overflowing. A first item of 5 bytes counts
    // 28 + 8 + 0 + 8 = 44.
    if (grown > 0x7FFFFFFF) return 0;
    Item item{id, length, std::vector<BYTE>(static_cast<size_t>(Padded(length)), 0)};
    std::memcpy(item.data.data(), data, length);
    m_itemBytes += static_cast<DWORD>(item.data.size());
    m_items.push_back(std::move(item));
    m_changed = true;
    return length;
}

DWORD CRenderSendData::GetBlock(DWORD* size, const BYTE** block) {
    if (size == nullptr || block == nullptr) return 0;
    if (m_items.empty()) return 0;
    const DWORD count = static_cast<DWORD>(m_items.size());
    const DWORD total = kBlockFixedBytes + 8 * count + m_itemBytes;
    // With nothing added, the pointer handed out earlier stays valid. One 5-byte item gives 16
    // item bytes, its entry at offset 20, the end marker at 36 and a total of 44.
    if (m_changed) {
        std::vector<BYTE> built(total, 0);
        BYTE* p = built.data();
        PutLE32(p, static_cast<DWORD>(kBlockMarker));
        PutLE32(p + 4, kBlockHeaderLength);
        PutLE32(p + 8, kBlockVersion);
        PutLE32(p + 12, count);
        PutLE32(p + 16, 8 * count + m_itemBytes);
        p += 20;
        for (const Item& item : m_items) {
            PutLE32(p, static_cast<DWORD>(item.id));
            PutLE32(p + 4, item.length);
            std::memcpy(p + 8, item.data.data(), item.data.size());
            p += 8 + item.data.size();
        }
        PutLE32(p, static_cast<DWORD>(kBlockEndMarker));
        PutLE32(p + 4, 0);
        // The old block is zeroed first because the move assignment below releases its buffer.
        ZeroSecretBytes(m_block.data(), m_block.size());
        m_block = std::move(built);
        m_changed = false;
    }
    *size = total;
    *block = m_block.data();
    return total;
}

bool ReadRenderDataBlock(
    const BYTE* block, DWORD size,
    const std::function<bool(LONG id, const BYTE* data, DWORD length)>& onItem) {
    if (block == nullptr || size <= 15) return false;
    if (static_cast<LONG>(ReadLe32(block)) != kBlockMarker) return false;
    const DWORD headerLength = ReadLe32(block + 4);
    if (headerLength < kBlockHeaderLength) return false;
    if (ReadLe32(block + 8) < kBlockVersion) return false;
    if (static_cast<LONG>(ReadLe32(block + 12)) < 0) return false;
    // With header length 12 the first item is at 20; the 64-bit offset cannot wrap on a huge
    // header length.
    uint64_t offset = uint64_t{8} + headerLength;
    bool ok = true;
    for (;;) {
        if (offset + 8 > size) return false;  // no end marker inside the block
        const LONG id = static_cast<LONG>(ReadLe32(block + offset));
        const DWORD length = ReadLe32(block + offset + 4);
        // The end marker ends the walk; the count field is checked for its sign and not used here.
        if (id == kBlockEndMarker) return ok;
        const uint64_t next = offset + 8 + Padded(length);
        if (offset + 8 + length > size) return false;
        if (onItem && !onItem(id, block + offset + 8, length)) ok = false;
        offset = next;
    }
}

}  // namespace Zqpf
