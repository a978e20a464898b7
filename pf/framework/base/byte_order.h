// Little-endian reads and writes of 16- and 32-bit values at any address.
// Records that go to files, to the registry or across the plug-ins keep
// this byte order whatever the machine's, and their fields need not be
// aligned, so every reader and writer of such a record uses these.
#pragma once

#include <cstdint>

namespace Zqpf {

inline std::uint16_t ReadLe16(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadLe32(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void WriteLe16(void* at, std::uint16_t value) {
    auto* p = static_cast<std::uint8_t*>(at);
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLe32(void* at, std::uint32_t value) {
    auto* p = static_cast<std::uint8_t*>(at);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace Zqpf
