// The private block that both plug-ins keep behind the core driver's private
// part of every DEVMODE: its 32-byte header, the packed driver version, and
// where the block lies in a DEVMODE.
#pragma once

#include <cstddef>
#include <string>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

// "ZQPF" packed with the first character in the highest byte (in memory:
// 46 50 51 5A).
constexpr DWORD kPrivateDevmodeSignature = 0x5A515046;
constexpr DWORD kPrivateDevmodeHeaderSize = 32;

// The header, little-endian.  The first 12 bytes are the platform's extra
// header (size, signature, version); the copies tell a block of this layout
// from an older one.
struct PrivateDevmodeHeader {
    DWORD size;            // the whole block, header included
    DWORD signature;       // kPrivateDevmodeSignature
    DWORD version;         // packed driver version
    DWORD sizeCopy;        // == size
    DWORD signatureCopy;   // == signature
    DWORD versionCopy;     // == version
    LONG modelId;          // "*ModelID:" of the description
    BYTE initialSettings;  // 1 while the initial settings are still to be applied
    BYTE localeLetter;     // 1 when the user's locale asked for Letter paper
    // The mark of the data's layout (CDevmodeHandler::LayoutMark), with
    // kLayoutMarkBit set: a block of another layout is never read in this
    // one's places.  Blocks written before blocks carried it have the bit
    // clear (these two bytes were left as they were) and are taken as they
    // are.
    WORD layoutMark;
};
constexpr WORD kLayoutMarkBit = 0x8000;
static_assert(sizeof(PrivateDevmodeHeader) == kPrivateDevmodeHeaderSize);
static_assert(offsetof(PrivateDevmodeHeader, modelId) == 24 &&
              offsetof(PrivateDevmodeHeader, initialSettings) == 28 &&
              offsetof(PrivateDevmodeHeader, layoutMark) == 30);

// "a.b.c.d" packed as ((a x 16 + (b & 15)) x 256 + (c & 255)) x 65536 +
// (d & 0xFFFF), kept to 32 bits; a missing component counts as 0.
DWORD VersionTextToNumber(const std::string& text);
// The driver's own version, "6.6.7.1".
constexpr DWORD kDriverVersion = 0x66070001;

// The private block inside a DEVMODE of `devmodeSize` bytes (the bytes the
// caller really has), for the core driver kind (0 Unidrv, 1 PostScript):
// behind the public part (dmSize) and the core driver's part, whose own
// 16-bit size is at byte 8 (Unidrv, read when dmDriverExtra >= 11) or 114
// (PostScript, when >= 117), else taken as 0; accepted only with the
// signature.  None when the DEVMODE's sizes disagree with its bytes: dmSize
// plus dmDriverExtra must lie within `devmodeSize`, and the whole block (its
// header, and as many bytes as its size field says) within the driver extra.
BYTE* FindPrivateDevmode(DEVMODEW* devmode, DWORD devmodeSize, DWORD coreDriverKind);

// The block's size field, read without alignment.
DWORD GetPrivateDevmodeSize(const BYTE* block);

}  // namespace Zqpf
