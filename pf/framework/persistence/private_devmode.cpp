/*
 * Locates the driver's private block inside a DEVMODE and packs dotted version text into one
 * DWORD. The search works on raw bytes: it holds the DEVMODE's own sizes against the caller's byte
 * count, steps over the core driver's part for the kind passed in, then accepts the block by its
 * signature and size. The driver kind stored here is atomic and starts as Unidrv; the search does
 * not consult it, so a caller passes the kind itself.
 */
#include "framework/persistence/private_devmode.h"

#include <atomic>
#include <cstring>

#include "framework/base/byte_order.h"
#include "framework/persistence/core_driver_kind.h"

namespace Zqpf {

namespace {

std::atomic<DWORD> g_coreDriverKind{kCoreDriverUnidrv};

}  // namespace

DWORD GetCoreDriverKind() { return g_coreDriverKind.load(); }
void SetCoreDriverKind(DWORD kind) { g_coreDriverKind.store(kind); }

DWORD VersionTextToNumber(const std::string& text) {
    DWORD parts[4] = {0, 0, 0, 0};
    size_t part = 0;
    for (char c : text) {
        if (c == '.') {
            if (++part == 4) break;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + static_cast<DWORD>(c - '0');
        } else {
            break;
        }
    }
    return (((parts[0] * 16 + (parts[1] & 15)) * 256 + (parts[2] & 255)) << 16) +
           (parts[3] & 0xFFFF);
}

DWORD GetPrivateDevmodeSize(const BYTE* block) { return block ? ReadLe32(block) : 0; }

BYTE* FindPrivateDevmode(DEVMODEW* devmode, DWORD devmodeSize, DWORD coreDriverKind) {
    constexpr DWORD kFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    if (devmode == nullptr || devmodeSize < kFieldsEnd) return nullptr;
    BYTE* bytes = reinterpret_cast<BYTE*>(devmode);
    const DWORD publicSize = ReadLe16(bytes + offsetof(DEVMODEW, dmSize));
    const DWORD extra = ReadLe16(bytes + offsetof(DEVMODEW, dmDriverExtra));
    const DWORD total = publicSize + extra;
    if (publicSize < kFieldsEnd || total > devmodeSize) return nullptr;

    DWORD coreSize = 0;
    if (coreDriverKind == kCoreDriverUnidrv) {
        if (extra >= 11) coreSize = ReadLe16(bytes + publicSize + 8);
    } else if (coreDriverKind == kCoreDriverPostScript) {
        if (extra >= 117) coreSize = ReadLe16(bytes + publicSize + 114);
    } else {
        return nullptr;
    }
    const DWORD blockOffset = publicSize + coreSize;
    // The offset is compared first because the subtraction is unsigned and would wrap to a huge
    // value for an offset past the end.
    if (blockOffset > total || total - blockOffset < kPrivateDevmodeHeaderSize) return nullptr;
    BYTE* block = bytes + blockOffset;
    if (ReadLe32(block + 4) != kPrivateDevmodeSignature) return nullptr;
    const DWORD blockSize = ReadLe32(block);
    if (blockSize < kPrivateDevmodeHeaderSize || blockSize > total - blockOffset) return nullptr;
    return block;
}

}  // namespace Zqpf
