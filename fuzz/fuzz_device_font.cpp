// The font data of the model's device-font records over arbitrary bytes:
// the metrics, names, kerning and width tables are built, and the width map
// is asked for codes in, around and beyond the font's range, so that every
// offset and count the data gives is tried; the bytes are also read as the
// glyph-set resource of character set 0x80.
#include <cstddef>
#include <cstdint>

#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    std::unique_ptr<Zqpf::DeviceFontInfo> info =
        Zqpf::BuildDeviceFontInfo(bytes, static_cast<DWORD>(size));
    Zqpf::FontWidthMap map;
    if (size > 6 && Zqpf::InitFontCodeMap(bytes + 6, &map, static_cast<DWORD>(size - 6)) == 0) {
        for (DWORD code : {0u, 0x20u, 0x7Fu, 0xFFu, 0x100u, 0x20ACu, 0x3000u, 0xFFFFu})
            Zqpf::MapCharToGlyph(&map, code);
    }
    if (info != nullptr && info->widthMapValid)
        for (DWORD code = 0; code < 0x200; code += 7) Zqpf::MapCharToGlyph(&info->widthMap, code);
    // The same bytes as the glyph-set resource of character set 0x80, read
    // back the way the engine reads a driver's glyph set.
    if (FD_GLYPHSET* set = Zqpf::BuildResourceGlyphSet(bytes, static_cast<DWORD>(size))) {
        PfGlyphSetPairs(set);
        EngFreeMem(set);
    }
    return 0;
}
