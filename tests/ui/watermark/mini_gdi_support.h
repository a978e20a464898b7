// Helpers of the drawing library's tests: bitmap files written into the
// test machine's C: drive, and a settings view that answers "PDLKind".
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "platform/gdi_draw.h"
#include "support/test_machine.h"

namespace gditest {

struct BmpLayout {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bits = 24;
    std::uint32_t headerSize = 40;
    std::uint32_t colorsUsed = 0;
    std::int32_t xPelsPerMeter = 3780;
    std::int32_t yPelsPerMeter = 3780;
    // Colour-table entries written (blue, green, red, reserved each).
    std::vector<RGBQUAD> table;
    // Pixel (x, y) of the stored rows (row 0 is the bottom row): blue,
    // green, red for 24 bits, the low byte as the index for 8 bits.
    std::function<std::uint32_t(int, int)> pixel = [](int, int) { return 0U; };
};

// The bytes of an uncompressed bitmap file.
inline std::string MakeBmp(const BmpLayout& layout) {
    const std::size_t stride =
        ((static_cast<std::size_t>(layout.width) * layout.bits + 31) / 32) * 4;
    const std::size_t tableBytes = layout.table.size() * 4;
    const std::size_t offset = 14 + layout.headerSize + tableBytes;
    std::string out(offset + stride * static_cast<std::size_t>(layout.height), '\0');
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfSize = static_cast<DWORD>(out.size());
    file.bfOffBits = static_cast<DWORD>(offset);
    std::memcpy(out.data(), &file, sizeof(file));
    BITMAPINFOHEADER info{};
    info.biSize = layout.headerSize;
    info.biWidth = layout.width;
    info.biHeight = layout.height;
    info.biPlanes = 1;
    info.biBitCount = layout.bits;
    info.biXPelsPerMeter = layout.xPelsPerMeter;
    info.biYPelsPerMeter = layout.yPelsPerMeter;
    info.biClrUsed = layout.colorsUsed;
    std::memcpy(out.data() + 14, &info, sizeof(info));
    if (tableBytes != 0)
        std::memcpy(out.data() + 14 + layout.headerSize, layout.table.data(), tableBytes);
    for (int y = 0; y < layout.height; ++y) {
        char* row = out.data() + offset + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < layout.width; ++x) {
            const std::uint32_t v = layout.pixel(x, y);
            if (layout.bits == 24) {
                row[x * 3] = static_cast<char>(v & 0xFF);
                row[x * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
            } else if (layout.bits == 8) {
                row[x] = static_cast<char>(v & 0xFF);
            }
        }
    }
    return out;
}

// Writes `bytes` as C:\<name> of the machine and answers the platform path.
inline std::u16string WriteCFile(const TestMachine& machine, const std::string& name,
                                 const std::string& bytes) {
    std::filesystem::create_directories(machine.root() + "/c");
    std::ofstream(machine.root() + "/c/" + name, std::ios::binary) << bytes;
    std::u16string path = u"C:\\";
    for (char c : name) path += static_cast<char16_t>(c);
    return path;
}

// A settings view with "PDLKind" set to `kind` (none when empty).
inline void SetPdlKind(csttest::FakeManager& manager, const std::string& kind) {
    if (!kind.empty()) manager.AddFeature("PDLKind", {kind}, kind);
}

}  // namespace gditest
