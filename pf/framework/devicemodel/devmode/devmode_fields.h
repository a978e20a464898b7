// Bounded reads and writes of the public DEVMODE fields.  A DEVMODE comes
// from applications, other plug-ins and stored files; its own dmSize says how
// much of the public part it really has, and a field that ends beyond that
// size is absent: it is neither read nor written.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

// Bytes of the public part the DEVMODE holds: its dmSize, but never more than
// the buffer `bufferSize` (0: the buffer size is unknown, dmSize is trusted
// up to the full record).  0 when even dmSize itself cannot be read.
inline DWORD DevmodePublicSize(const DEVMODEW* devmode, DWORD bufferSize = 0) {
    if (devmode == nullptr) return 0;
    constexpr DWORD kSizeEnd = offsetof(DEVMODEW, dmSize) + sizeof(WORD);
    if (bufferSize != 0 && bufferSize < kSizeEnd) return 0;
    DWORD size = devmode->dmSize;
    if (size < kSizeEnd) return 0;
    if (size > sizeof(DEVMODEW)) size = sizeof(DEVMODEW);
    if (bufferSize != 0 && size > bufferSize) size = bufferSize;
    return size;
}

// True when the field of `bytes` bytes at `offset` lies inside the public
// part the DEVMODE holds.
inline bool DevmodeHasField(const DEVMODEW* devmode, size_t offset, size_t bytes,
                            DWORD bufferSize = 0) {
    const DWORD size = DevmodePublicSize(devmode, bufferSize);
    return size != 0 && offset + bytes <= size;
}

// Copies the field into `out`; false (and `out` untouched) when it is absent.
inline bool ReadDevmodeField(const DEVMODEW* devmode, size_t offset, size_t bytes, void* out,
                             DWORD bufferSize = 0) {
    if (!DevmodeHasField(devmode, offset, bytes, bufferSize)) return false;
    std::memcpy(out, reinterpret_cast<const BYTE*>(devmode) + offset, bytes);
    return true;
}

// Writes the field; false (nothing written) when it is absent.
inline bool WriteDevmodeField(DEVMODEW* devmode, size_t offset, size_t bytes, const void* in,
                              DWORD bufferSize = 0) {
    if (!DevmodeHasField(devmode, offset, bytes, bufferSize)) return false;
    std::memcpy(reinterpret_cast<BYTE*>(devmode) + offset, in, bytes);
    return true;
}

}  // namespace Zqpf
