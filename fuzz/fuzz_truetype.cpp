// The TrueType table parser and the font-download builders over arbitrary
// font files: the first byte picks the face name a collection is searched
// for, the rest is the file.  Every glyph the file claims is located,
// walked for components and built as a character, and both header forms
// are built, so that every offset and length read from the file is tried.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/pclxl/font_download.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char16_t* kFaces[] = {u"", u"Alpha", u"@Beta Bold", u"DejaVu Sans"};
    const std::u16string face = kFaces[data[0] % 4];
    const auto* file = reinterpret_cast<const BYTE*>(data + 1);
    Zqpf::ParsedTrueType font;
    if (Zqpf::ParseTrueTypeBytes(file, static_cast<DWORD>(size - 1), face, &font) != 0) return 0;
    const DWORD glyphs = font.numGlyphs < 256 ? font.numGlyphs : 256;
    for (DWORD g = 0; g <= glyphs; ++g) {
        DWORD offset = 0, length = 0;
        Zqpf::LocateGlyph(font, g, &offset, &length);
        Zqpf::GlyphComponents(font, g);
        Zqpf::BuildTrueTypeChar(font, g, (g & 1) != 0);
    }
    Zqpf::BuildTrueTypeFontHeader(font, 1024, false);
    Zqpf::BuildTrueTypeFontHeader(font, 1024, true);
    return 0;
}
