// The private channel between the two plug-ins during a job: printer escapes
// on the job's device context, and the numbered data block that carries the
// job's data (job information, device options, fax cover sheet and, under
// the Unidrv core driver, header/footer, security-marking and job-owner
// data) from the user-interface plug-in to the render plug-in.
//
// Block layout (little-endian, every field 32-bit):
//   marker -2, header length 12, version 0x10000, item count, item bytes
//   (8 x count + the data lengths each rounded up to 4), then the items
//   {id, length, data, 0..3 padding bytes}, then the end marker {-1, 0}.
// A reader takes the first item at 8 + header length, so a longer header
// from a later writer is skipped.
//
// The block can carry the job-information block, whose job-owner password
// and secure-print passcode the job header needs as entered: its buffers
// are zeroed when they are released, and nothing here logs their bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// Private escapes: four bytes that spell the name in memory order.
constexpr int kEscapeDataBlock = 0x46564B6A;        // "jKVF"
constexpr int kEscapeAnnounce = 0x46564B6C;         // "lKVF"
constexpr int kEscapeModeQuery = 0x46564B6D;        // "mKVF"
constexpr int kEscapeJobInfoFileName = 0x46564B6E;  // "nKVF"
constexpr int kEscapePsInjection = 0x46564B6F;      // "oKVF"
constexpr int kEscapeJobInfoRecord = 0x5A515056;    // ZQPV (accepted, never sent by us)
constexpr DWORD kJobInfoRecordMark = 0x5A515053;    // ZQPS

// Commands of the mode query; its input is exactly {command, 0}.
constexpr DWORD kModeQueryAnnounced = 2;    // 8 bytes: first int32 2 = announced, not started
constexpr DWORD kModeQueryDevmodeUni = 3;   // the render side's DEVMODE, Unidrv layout
constexpr DWORD kModeQueryDevmodePS = 4;    // the same, PostScript layout
constexpr DWORD kModeQueryOptionPairs = 5;  // the device-option pairs kept from item 0x2001
constexpr DWORD kModeQueryStarted = 6;      // 8 bytes: first int32 1 = already started

// Item ids of the data block.
constexpr LONG kItemJobInfo = 0x1002;
constexpr LONG kItemDeviceOptions = 0x2001;
constexpr LONG kItemFaxCoverSheet = 0x2003;
constexpr LONG kItemHeaderFooter = 0x2004;
constexpr LONG kItemQsbSettings = 0x2005;
constexpr LONG kItemQsbRenderData = 0x2006;
constexpr LONG kItemQsbHandOver = 0x2007;
constexpr LONG kItemPescStatus = 0x2008;
constexpr LONG kItemJobOwnerInfo = 0x2009;

constexpr LONG kBlockMarker = -2;
constexpr LONG kBlockEndMarker = -1;
constexpr DWORD kBlockHeaderLength = 12;
constexpr DWORD kBlockVersion = 0x10000;
// Marker, header length and the three header fields, plus the end marker.
constexpr DWORD kBlockFixedBytes = 28;

// Collects items and builds the block.
class CRenderSendData {
  public:
    CRenderSendData() = default;
    // Zeroes and releases every item's copy and the block.
    virtual ~CRenderSendData();
    CRenderSendData(const CRenderSendData&) = delete;
    CRenderSendData& operator=(const CRenderSendData&) = delete;

    // Copies `length` bytes as item `id`; the length added, 0 when nothing
    // was added (length 0, no data, or a block that would outgrow 32 bits).
    virtual DWORD AddItem(LONG id, DWORD length, const void* data);
    // The block (built again when items were added since the last build)
    // and its size; 0 without items or without both out places.  The block
    // stays owned by this object and valid until the next build.
    virtual DWORD GetBlock(DWORD* size, const BYTE** block);

    size_t ItemCount() const { return m_items.size(); }

  private:
    struct Item {
        LONG id;
        DWORD length;
        std::vector<BYTE> data;  // padded to a multiple of 4
    };
    DWORD m_itemBytes = 0;
    std::vector<BYTE> m_block;
    std::vector<Item> m_items;
    bool m_changed = false;
};

// Reads a block as the render plug-in does: false at once for 15 bytes or
// less, a marker other than -2, a header length below 12 or one that runs
// past the block, a version below 0x10000 or a negative count.  Items are
// handed to `onItem` in order up to the end marker; an item whose handler
// answers false makes the answer false but reading goes on; an item that
// runs past the block, or a block without its end marker, ends the reading
// as a failure (the items before it were handed over).
bool ReadRenderDataBlock(
    const BYTE* block, DWORD size,
    const std::function<bool(LONG id, const BYTE* data, DWORD length)>& onItem);

// Zeroes a buffer in a way the compiler keeps.
void ZeroSecretBytes(void* bytes, size_t count);

}  // namespace Zqpf
