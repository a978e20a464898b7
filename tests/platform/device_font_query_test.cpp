// The engine's questions to a driver about its device fonts: the faces it
// lists from the driver's IFIMETRICS (checked before they are kept), their
// kerning pairs, and the font objects with which it asks for advances.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/winddi_font.h"

namespace {

// A driver with three faces: a good one, one whose name lies outside its
// metrics, one whose metrics claim less than the structure.
struct FakeDriver {
    std::vector<BYTE> faces[3];
    FD_KERNINGPAIR pairs[4] = {{u'A', u'V', -80}, {u'T', u'o', -60}, {0, 0, 0}, {u'X', u'X', 1}};
    ULONG lastMode = 99;
};
FakeDriver* g_driver = nullptr;

std::vector<BYTE> Metrics(const char16_t* face, PTRDIFF faceAt, ULONG size, ULONG pairs) {
    std::vector<BYTE> block(sizeof(IFIMETRICS) + 64, 0);
    auto* ifi = reinterpret_cast<IFIMETRICS*>(block.data());
    ifi->cjThis = size;
    ifi->dpwszFaceName = faceAt;
    ifi->dpwszFamilyName = faceAt;
    ifi->cKerningPairs = pairs;
    std::memcpy(block.data() + sizeof(IFIMETRICS), face,
                (std::char_traits<char16_t>::length(face) + 1) * 2);
    return block;
}

IFIMETRICS* QueryFont(DHPDEV, ULONG_PTR, ULONG face, ULONG_PTR*) {
    if (face < 1 || face > 3) return nullptr;
    return reinterpret_cast<IFIMETRICS*>(g_driver->faces[face - 1].data());
}
PVOID QueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG mode, ULONG_PTR*) {
    return mode == QFT_KERNPAIRS ? g_driver->pairs : nullptr;
}
BOOL QueryAdvances(DHPDEV, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count) {
    g_driver->lastMode = mode;
    XFORML m{};
    XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &m);
    auto* out = static_cast<USHORT*>(widths);
    for (ULONG i = 0; i < count; ++i)
        out[i] = static_cast<USHORT>(glyphs[i] * 16 * m.eM11 * font->iFace);
    return TRUE;
}

TEST(DeviceFontQueries, FacesAreCheckedBeforeTheyAreKept) {
    FakeDriver driver;
    g_driver = &driver;
    const ULONG whole = sizeof(IFIMETRICS) + 64;
    driver.faces[0] = Metrics(u"Dev Sans", sizeof(IFIMETRICS), whole, 3);
    driver.faces[1] = Metrics(u"Dev Lie", whole + 40, whole, 0);
    driver.faces[2] = Metrics(u"Dev Short", sizeof(IFIMETRICS), 16, 0);
    PfDeviceFontHooks hooks;
    hooks.queryFont = &QueryFont;
    hooks.queryFontTree = &QueryFontTree;
    const auto faces = PfQueryDeviceFonts(hooks, nullptr, 3);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].face, 1u);
    EXPECT_EQ(faces[0].faceName, u"Dev Sans");
    // Up to the zero pair, though the metrics claim three.
    ASSERT_EQ(faces[0].kerningPairs.size(), 2u);
    EXPECT_EQ(faces[0].kerningPairs[1].fwdKern, -60);
    EXPECT_TRUE(PfQueryDeviceFonts(PfDeviceFontHooks{}, nullptr, 3).empty());
}

TEST(DeviceFontQueries, AdvancesComeThroughADeviceFontObject) {
    FakeDriver driver;
    g_driver = &driver;
    PfDeviceFontHooks hooks;
    hooks.queryAdvanceWidths = &QueryAdvances;
    FONTOBJ* font = PfRealiseDeviceFont(2, 1000, 500, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->iFace, 2u);
    EXPECT_EQ(font->flFontType, FO_TYPE_DEVICE);
    const HGLYPH glyphs[] = {10, 20};
    std::vector<USHORT> widths;
    ASSERT_TRUE(PfQueryDeviceAdvances(hooks, nullptr, font, glyphs, 2, &widths));
    EXPECT_EQ(driver.lastMode, QAW_GETWIDTHS);
    EXPECT_EQ(widths, (std::vector<USHORT>{160, 320})) << "half a unit a pixel, face 2";
    PfReleaseDeviceFont(font);
    EXPECT_EQ(FONTOBJ_pxoGetXform(font), nullptr) << "released";
    EXPECT_EQ(PfRealiseDeviceFont(0, 1000, 10, 0), nullptr);
    EXPECT_EQ(PfRealiseDeviceFont(1, 0, 10, 0), nullptr);
    EXPECT_FALSE(PfQueryDeviceAdvances(PfDeviceFontHooks{}, nullptr, font, glyphs, 2, &widths));
}

}  // namespace
