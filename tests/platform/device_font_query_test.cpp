// The engine's questions to a driver about its device fonts: the faces it
// lists from the driver's IFIMETRICS (checked before they are kept), their
// kerning pairs, and the font objects with which it asks for advances.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/winddi_font.h"

namespace {

// A driver with three faces: a good one, one whose name lies outside its
// metrics, one whose metrics claim less than the structure.
struct FakeDriver {
    std::vector<BYTE> faces[3];
    // The pair of zeros ends the table before the third pair that the metrics claim. The X pair
    // lies behind that end, so a reader that runs on would show it in the result.
    FD_KERNINGPAIR pairs[4] = {{u'A', u'V', -80}, {u'T', u'o', -60}, {0, 0, 0}, {u'X', u'X', 1}};
    // QueryAdvances overwrites this with the mode it was called with, so a test can see what the
    // engine asked for.
    ULONG lastMode = 99;
};
// The hooks below are plain functions and reach the driver through this pointer. It refers to a
// local of the running test, so a test must set it before it calls anything that uses the hooks.
FakeDriver* g_driver = nullptr;

// The offset and size are written as given, even when they are false, while the block always has
// the structure plus 64 bytes. The name goes right behind the structure, so it may have at most 31
// characters and its terminator.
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

// Face numbers start at 1, so face 1 is faces[0]. The pointer leads into the driver's own vector,
// which must outlive its use.
IFIMETRICS* QueryFont(DHPDEV, ULONG_PTR, ULONG face, ULONG_PTR*) {
    if (face < 1 || face > 3) return nullptr;
    return reinterpret_cast<IFIMETRICS*>(g_driver->faces[face - 1].data());
}
PVOID QueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG mode, ULONG_PTR*) {
    return mode == QFT_KERNPAIRS ? g_driver->pairs : nullptr;
}
// The width depends on the handle, the horizontal scale and the face number, so a wrong transform
// or face shows in the result. Fractions are cut off: handle 1 at scale 0.1 on face 1 gives 1.6,
// stored as 1.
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
    // The name offset is 40 bytes past the end of the block, though the stated size is true.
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
    // 500 over 1000 units gives a scale of 0.5, so handle 10 on face 2 yields 10 * 16 * 0.5 * 2 =
    // 160.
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
    // There is no face 0, and an em of zero units, as in the next call, gives no scale to divide
    // by.
    EXPECT_EQ(PfRealiseDeviceFont(0, 1000, 10, 0), nullptr);
    EXPECT_EQ(PfRealiseDeviceFont(1, 0, 10, 0), nullptr);
    EXPECT_FALSE(PfQueryDeviceAdvances(PfDeviceFontHooks{}, nullptr, font, glyphs, 2, &widths));
}

// A glyph set of `runs` (low, count) with handles 100, 101, ... behind the
// run headers, in one block.
std::vector<BYTE> GlyphSet(const std::vector<std::pair<WCHAR, USHORT>>& runs) {
    size_t glyphs = 0;
    for (const auto& r : runs) glyphs += r.second;
    // The run headers start at awcrun, inside the structure, so the head is measured from that
    // offset and not from sizeof(FD_GLYPHSET). With no runs it is just the fixed fields.
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN);
    std::vector<BYTE> block(head + glyphs * sizeof(HGLYPH), 0);
    auto* set = reinterpret_cast<FD_GLYPHSET*>(block.data());
    set->cjThis = static_cast<ULONG>(block.size());
    set->cRuns = static_cast<ULONG>(runs.size());
    auto* handles = reinterpret_cast<HGLYPH*>(block.data() + head);
    size_t at = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        // Each run points to its first handle by absolute address, which ties the set to this very
        // buffer.
        set->awcrun[r] = WCRUN{runs[r].first, runs[r].second, handles + at};
        // The numbering goes on across runs: three characters from 'a' take 100 to 102, then two
        // from 'A' take 103 and 104.
        for (USHORT i = 0; i < runs[r].second; ++i, ++at) handles[at] = 100 + at;
    }
    return block;
}

TEST(DeviceFontQueries, GlyphSetsAreReadOnlyInsideTheirBlock) {
    auto good = GlyphSet({{u'a', 3}, {u'A', 2}});
    const auto pairs = PfGlyphSetPairs(reinterpret_cast<FD_GLYPHSET*>(good.data()));
    // The pairs come back in character order, although the run of 'a' was stored first.
    EXPECT_EQ(pairs, (std::vector<std::pair<WCHAR, HGLYPH>>{
                         {u'A', 103}, {u'B', 104}, {u'a', 100}, {u'b', 101}, {u'c', 102}}));
    struct Case {
        const char* what;
        std::vector<BYTE> block;
    };
    // The three characters would be 0xFFFE, 0xFFFF and 0x10000, and the last does not fit a WCHAR.
    auto beyond = GlyphSet({{0xFFFE, 3}});
    auto outside = GlyphSet({{u'a', 2}});
    reinterpret_cast<FD_GLYPHSET*>(outside.data())->awcrun[0].phg += 1;  // last handle past the end
    auto shortHead = GlyphSet({{u'a', 1}, {u'b', 1}});
    // The stated size ends 4 bytes into the first run header, while cRuns still says two.
    reinterpret_cast<FD_GLYPHSET*>(shortHead.data())->cjThis = offsetof(FD_GLYPHSET, awcrun) + 4;
    auto noRuns = GlyphSet({});
    Case cases[] = {{"run past 0xFFFF", beyond},
                    {"handles past the block", outside},
                    {"headers past the block", shortHead},
                    {"no runs", noRuns}};
    for (Case& c : cases)
        EXPECT_TRUE(PfGlyphSetPairs(reinterpret_cast<FD_GLYPHSET*>(c.block.data())).empty())
            << c.what;
    EXPECT_TRUE(PfGlyphSetPairs(nullptr).empty());
}

TEST(DeviceFontQueries, DeviceTextIsLaidOutThroughTheGlyphSetAndTheDriversAdvances) {
    FakeDriver driver;
    g_driver = &driver;
    PfDeviceFontFace face;
    face.face = 1;
    face.faceName = face.familyName = u"Dev Mono";
    face.ifi.assign(sizeof(IFIMETRICS), 0);
    auto* ifi = reinterpret_cast<IFIMETRICS*>(face.ifi.data());
    ifi->cjThis = sizeof(IFIMETRICS);
    // Ascender and descender add up to the em, so a cell of 100 makes the scale 100 / 1000 = 0.1
    // and puts the baseline at 800 * 0.1 = 80.
    ifi->fwdUnitsPerEm = 1000;
    ifi->fwdWinAscender = 800;
    ifi->fwdWinDescender = 200;
    ifi->usWinWeight = 400;
    ifi->wcDefaultChar = u'?';
    ifi->jWinPitchAndFamily = VARIABLE_PITCH;
    face.glyphs = {{u'?', 1}, {u'A', 10}, {u'B', 20}};
    PfDeviceFontHooks hooks;
    hooks.queryAdvanceWidths = &QueryAdvances;
    LOGFONTW lf{};
    lf.lfHeight = 100;  // the cell: an em of 100 device units
    lf.lfWeight = 700;
    const XFORM identity{1, 0, 0, 1, 0, 0};
    FONTOBJ* font = PfRealiseDeviceFontOf(face, lf, identity);
    ASSERT_NE(font, nullptr);
    // The face has weight 400 and the request asks for 700, so the bold must be simulated.
    EXPECT_EQ(font->flFontType, FO_TYPE_DEVICE | FO_SIM_BOLD);
    ASSERT_NE(FONTOBJ_pifi(font), nullptr);
    EXPECT_EQ(FONTOBJ_pifi(font)->fwdWinAscender, 800);
    PfTextLayout layout;
    const WCHAR text[] = {u'A', u'Z', u'B'};
    ASSERT_TRUE(PfLayoutDeviceText(face, hooks, nullptr, font, POINTL{10, 20}, text, 3, nullptr, 0,
                                   true, false, &layout));
    // 'Z' is not in the set: the default character's handle.
    EXPECT_EQ(layout.glyphs, (std::vector<HGLYPH>{10, 1, 20}));
    // Advances of the fake driver: handle x 0.1 device units; baseline 80 below the top.
    ASSERT_EQ(layout.positions.size(), 3u);
    EXPECT_EQ(layout.positions[0].x, 10);
    EXPECT_EQ(layout.positions[0].y, 100);
    // Handle 10 advances 10 * 16 * 0.1 = 16 sixteenths, one whole pixel, from 10 to 11. Handle 1
    // then adds only one sixteenth, so the third glyph still lands on 11.
    EXPECT_EQ(layout.positions[1].x, 11);
    EXPECT_EQ(layout.positions[2].x, 11);
    // The background covers the whole cell, from the given top of 20 down by the height of 100.
    EXPECT_EQ(layout.background.top, 20);
    EXPECT_EQ(layout.background.bottom, 120);
    EXPECT_EQ(layout.extra.size(), 1u);  // the underline
    EXPECT_NE(layout.flAccel & SO_HORIZONTAL, 0u);
    // Without the driver's advances there is no layout.
    EXPECT_FALSE(PfLayoutDeviceText(face, PfDeviceFontHooks{}, nullptr, font, POINTL{0, 0}, text, 3,
                                    nullptr, 0, false, false, &layout));
    PfReleaseDeviceFont(font);
}

}  // namespace
