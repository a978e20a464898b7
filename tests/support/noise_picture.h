// A 24-bit picture of noise, which no compression makes small: its job is
// about as big as the picture, so a test can make a print that needs room
// and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// Writes the picture to `path` and answers the path.
inline std::string WriteNoisePicture(const std::string& path, int width, int height) {
    const int row = (width * 3 + 3) & ~3;
    std::string bmp(54 + static_cast<std::size_t>(row) * static_cast<std::size_t>(height), '\0');
    auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    std::uint32_t seed = 12345;
    for (std::size_t i = 54; i < bmp.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        bmp[i] = static_cast<char>(seed >> 16);
    }
    std::ofstream(path, std::ios::binary) << bmp;
    return path;
}
