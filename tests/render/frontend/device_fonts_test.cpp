// Device fonts: the width map of a font's data, the platform's IFIMETRICS
// built from it, the offered fonts of the sample model, and the font hooks
// as the engine asks them (through the platform's device-font queries).

#include "render/frontend/devicedata/device_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "escape_test_support.h"
#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/pclxl/font_substitution.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using Bytes = std::vector<BYTE>;

// Stores the low 16 bits of v, low byte first, and drops the rest. The bytes are overwritten in
// place, so b must already reach at + 1; nothing here grows it.
void Put16(Bytes& b, size_t at, DWORD v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
// Two little-endian halves, low half first, so b must reach at + 3.
void Put32(Bytes& b, size_t at, DWORD v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Font data as the model's records carry it: the fixed fields, then the
// texts (offsets from byte 6): metrics, widths, names, id, kerning and an
// extended width map.
struct FontData {
    // Both ends belong to the range: 0x20 to 0x7E is 95 codes, which is why widths holds 95
    // entries. A test that changes one has to keep the other in step.
    BYTE first = 0x20, last = 0x7E;
    BYTE pitchFamily = 0x22;
    BYTE charSet = 0;
    WORD weight = 400;
    WORD maxWidth = 900;
    // Zero leaves the average to be worked out from the width table, which the metrics test relies
    // on.
    WORD average = 0;
    // Indexed by code less first, so 'a' (0x61) is entry 0x41. Bit 15 of an entry marks a code
    // without a width.
    std::vector<WORD> widths = std::vector<WORD>(95, 500);
    std::string name = "Dev Sans", style = "Regular", id = "2329";
    std::vector<std::pair<std::string, SHORT>> kerning = {{"AV", -80}, {"To", -60}};
    bool extended = false;

    // Lays the variable parts out in t while noting each one's offset, then writes the offsets
    // into the fixed fields and appends t. The two optional results are positions in the returned
    // bytes, not offsets from byte 6, so a test can patch the data with them directly; kerningAt
    // is left untouched when there are no pairs.
    Bytes Build(size_t* kerningAt = nullptr, size_t* widthsAt = nullptr) const {
        Bytes d(87, 0);
        Put16(d, 10, 600);
        Put16(d, 12, 600);
        Put16(d, 14, 750);  // ascender
        // With 0 stored here the metrics test expects a descender of 250, which equals the
        // 1000-unit em less the ascender of 750.
        Put16(d, 16, 0);    // descender 250
        Put16(d, 18, 100);  // line gap 100
        Put16(d, 23, weight);
        d[25] = charSet;
        d[30] = pitchFamily;
        Put16(d, 31, average);
        Put16(d, 33, maxWidth);
        d[35] = first;
        d[36] = last;
        // The default character is kept relative to first: 0x3F - 0x20 = 31. The built metrics
        // give back the character itself.
        d[37] = static_cast<BYTE>('?' - first);
        Bytes t;
        // The offset the next appended byte will have. The fixed fields end at byte 87 and offsets
        // count from byte 6, hence 81; it must be called before a part is appended, not after.
        auto at = [&t] { return static_cast<DWORD>(81 + t.size()); };
        const DWORD metrics = at();
        Bytes m(52, 0);
        Put16(m, 8, 6);
        Put16(m, 14, 700);
        Put16(m, 16, 500);
        Put16(m, 18, 900);  // strike-out base above 880: a quarter
        Put16(m, 34, 50);
        Put16(m, 46, 40);
        t.insert(t.end(), m.begin(), m.end());
        const DWORD w = at();
        if (widthsAt != nullptr) *widthsAt = 6 + w;
        for (WORD v : widths) {
            t.push_back(static_cast<BYTE>(v));
            t.push_back(static_cast<BYTE>(v >> 8));
        }
        const DWORD n = at();
        t.insert(t.end(), name.begin(), name.end());
        t.push_back(0);
        t.insert(t.end(), style.begin(), style.end());
        t.push_back(0);
        // The id is text holding hexadecimal digits: "2329" is read back as 0x2329.
        const DWORD i = at();
        t.insert(t.end(), id.begin(), id.end());
        t.push_back(0);
        // An offset of zero stands for no kerning table, so an empty list writes nothing at all,
        // not even a count.
        DWORD k = 0;
        if (!kerning.empty()) {
            k = at();
            if (kerningAt != nullptr) *kerningAt = 6 + k;
            // Only the low byte of the count is filled, so this builder can describe at most 255
            // pairs.
            t.push_back(static_cast<BYTE>(kerning.size()));
            t.push_back(0);
            for (const auto& [pair, amount] : kerning) {
                t.push_back(static_cast<BYTE>(pair[0]));
                t.push_back(static_cast<BYTE>(pair[1]));
                // The amount is a signed 16-bit value, low byte first: -80 is stored as B0 FF.
                t.push_back(static_cast<BYTE>(amount));
                t.push_back(static_cast<BYTE>(static_cast<WORD>(amount) >> 8));
            }
        }
        DWORD e = 0;
        if (extended) {
            // Range table {0x100-0x1FF: 610}, block table {0x2000-0x2001:
            // 700, 710}, pair table {0x20AC: 720, 0x2122: 0x8001 (none)}.
            e = at();
            // A 16-byte head holding the offsets of the three tables. They use the same base as
            // the fixed fields, byte 6 of the data, and not the start of this head.
            Bytes x(16, 0);
            // Each offset is the one before plus that part's size: head 16, ranges 8 (a count and
            // one 6-byte range), blocks 14, array 4. With the default texts e is 355, which gives
            // ranges 371, blocks 379, array 393 and pairs 397.
            const DWORD ranges = e + 16, blocks = ranges + 8, array = blocks + 14,
                        pairs = array + 4;
            Put16(x, 6, ranges);
            Put16(x, 10, blocks);
            Put16(x, 14, pairs);
            Bytes r(8, 0);
            Put16(r, 0, 1);
            Put16(r, 2, 0x100);
            Put16(r, 4, 0x1FF);
            Put16(r, 6, 610);
            Bytes b(14, 0);
            Put16(b, 4, 1);
            Put16(b, 6, 0x2000);
            Put16(b, 8, 0x2001);
            // A block does not hold its widths but points to an array with one entry per code, so
            // 0x2001 reads entry 1, which is 710.
            Put32(b, 10, array);
            Bytes a(4, 0);
            Put16(a, 0, 700);
            Put16(a, 2, 710);
            Bytes p(10, 0);
            Put16(p, 0, 2);
            Put16(p, 2, 0x20AC);
            Put16(p, 4, 720);
            Put16(p, 6, 0x2122);
            Put16(p, 8, 0x8001);
            // The parts must go in the order in which their offsets were computed above, or the
            // tables would point into each other.
            for (const Bytes* part : {&x, &r, &b, &a, &p})
                t.insert(t.end(), part->begin(), part->end());
        }
        Put32(d, 45, n);
        Put32(d, 59, metrics);
        Put32(d, 63, w);
        Put32(d, 71, k);
        Put32(d, 79, i);
        // This field has 16 bits where the other offsets have 32, so the extended map must start
        // below 0x10000.
        Put16(d, 83, e);
        d.insert(d.end(), t.begin(), t.end());
        return d;
    }
};

// The offset counts bytes from the start of the metrics block, and the text there must end in a
// zero character, since the length is found by scanning for it.
std::u16string Text(const DeviceFontInfo& info, PTRDIFF offset) {
    return std::u16string(reinterpret_cast<const char16_t*>(info.ifi.data() + offset));
}

TEST(DeviceFontWidthMap, CodesFindTheirWidthsInTheTables) {
    FontData f;
    f.widths[0] = 278;                   // the space
    // A marked entry of the main table answers 0, while a marked pair in the extended map counts
    // as not found and answers kNoGlyphWidth. The cases below hold the two apart.
    f.widths['M' - 0x20] = 0x8000 | 10;  // bit 15: no width
    f.extended = true;
    const Bytes d = f.Build();
    FontWidthMap map;
    // The map takes the data from byte 6 on, the base of its offsets, so the length passed has to
    // be shortened by the same 6.
    ASSERT_EQ(InitFontCodeMap(d.data() + 6, &map, static_cast<DWORD>(d.size() - 6)), 0);
    EXPECT_EQ(map.name, "Dev Sans");
    EXPECT_EQ(map.style, "Regular");
    EXPECT_EQ(map.fontId, 0x2329);
    const struct {
        DWORD code;
        WORD width;
    } cases[] = {
        {0x20, 278},
        {'a', 500},
        {'M', 0},
        {0x20AC, 720},            // the pair table
        {0x2122, kNoGlyphWidth},  // a pair without a width, no range or block
        {0x150, 610},             // the range table
        {0x2001, 710},            // the block table
        {0x3000, kNoGlyphWidth},
        {0x1F, kNoGlyphWidth},
    };
    for (const auto& c : cases) EXPECT_EQ(MapCharToGlyph(&map, c.code), c.width) << c.code;

    // A pair table of one pair finds its code; others go on to the ranges.
    FontData one = f;
    one.extended = true;
    Bytes d1 = one.Build();
    FontWidthMap m1;
    ASSERT_EQ(InitFontCodeMap(d1.data() + 6, &m1, static_cast<DWORD>(d1.size() - 6)), 0);
    // The pair table opens with its count. Lowering it to 1 hides the 0x2122 pair although its
    // bytes remain, and the map is then initialised again from the changed data.
    Put16(d1, 6 + m1.pairTable, 1);
    ASSERT_EQ(InitFontCodeMap(d1.data() + 6, &m1, static_cast<DWORD>(d1.size() - 6)), 0);
    EXPECT_EQ(MapCharToGlyph(&m1, 0x20AC), 720);
    // 0x1FF is the last code of the range, so this also checks that the end is inclusive.
    EXPECT_EQ(MapCharToGlyph(&m1, 0x1FF), 610);

    // Without a width table the codes in range have none.
    FontWidthMap none;
    Bytes d2 = FontData{}.Build();
    // A width table offset of zero means there is no table.
    Put32(d2, 63, 0);
    ASSERT_EQ(InitFontCodeMap(d2.data() + 6, &none, static_cast<DWORD>(d2.size() - 6)), 0);
    EXPECT_EQ(MapCharToGlyph(&none, 'a'), kNoGlyphWidth);
}

TEST(DeviceFontWidthMap, TablesPastTheDataAreNeverRead) {
    FontData f;
    f.extended = true;
    const Bytes whole = f.Build();
    FontWidthMap map;
    ASSERT_EQ(InitFontCodeMap(whole.data() + 6, &map, static_cast<DWORD>(whole.size() - 6)), 0);
    // The same data cut before its block array: the look-up that would read
    // it answers none and leaves the map invalid.
    const DWORD cut = map.blockTable + 10;
    Bytes shorter(whole.begin(), whole.begin() + 6 + cut);
    FontWidthMap m;
    // The result is not checked, because the test concerns the look-up: whatever the
    // initialisation answers, the code must come out without a width.
    InitFontCodeMap(shorter.data() + 6, &m, cut);
    EXPECT_EQ(MapCharToGlyph(&m, 0x2001), kNoGlyphWidth);
    // Lying offsets and counts.
    Bytes lying = whole;
    // At 6 bytes a range the count claims 393,210 bytes, far more than the data holds. 0x9000 lies
    // in no table, so no early match can end the search before the data does.
    Put16(lying, 6 + map.rangeTable, 0xFFFF);  // 65,535 ranges
    FontWidthMap l;
    InitFontCodeMap(lying.data() + 6, &l, static_cast<DWORD>(lying.size() - 6));
    EXPECT_EQ(MapCharToGlyph(&l, 0x9000), kNoGlyphWidth);
    Bytes farWidths = whole;
    // An offset chosen to wrap: 'a' is entry 0x41, 130 bytes in, and 0xFFFFFFF0 + 130 in 32 bits
    // is 114, which lies inside the data. A bounds check on the wrapped sum would accept it.
    Put32(farWidths, 63, 0xFFFFFFF0);
    FontWidthMap w;
    InitFontCodeMap(farWidths.data() + 6, &w, static_cast<DWORD>(farWidths.size() - 6));
    EXPECT_EQ(MapCharToGlyph(&w, 'a'), kNoGlyphWidth);
    FontWidthMap tiny;
    // The fixed fields take 81 bytes from byte 6, so 40 cannot hold them.
    EXPECT_EQ(InitFontCodeMap(whole.data() + 6, &tiny, 40), -1) << "the fields themselves cut";
    EXPECT_EQ(InitFontCodeMap(nullptr, &tiny, 10), -1);
}

TEST(DeviceFontInfoTest, TheFontDataBecomesThePlatformsMetrics) {
    FontData f;
    f.widths.assign(95, 500);
    f.widths[0] = 250;
    // The temporary bytes live until the end of this statement, which covers the call. Afterwards
    // they are gone, so everything checked below has to be the info's own copy. Both builds give
    // the same bytes, so the size fits the data.
    std::unique_ptr<DeviceFontInfo> info =
        BuildDeviceFontInfo(f.Build().data(), static_cast<DWORD>(f.Build().size()));
    ASSERT_NE(info, nullptr);
    const IFIMETRICS* ifi = info->Ifi();
    EXPECT_EQ(info->fontId, 0x2329u);
    EXPECT_EQ(Text(*info, ifi->dpwszFaceName), u"Dev Sans");
    EXPECT_EQ(Text(*info, ifi->dpwszFamilyName), u"Dev Sans");
    EXPECT_EQ(Text(*info, ifi->dpwszStyleName), u"Regular");
    EXPECT_EQ(Text(*info, ifi->dpwszUniqueName), u"Dev Sans Regular");
    // The size covers the whole block, including the texts and simulations placed behind the
    // structure.
    EXPECT_EQ(ifi->cjThis, info->ifi.size());
    EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
    EXPECT_EQ(ifi->fwdWinAscender, 750);
    EXPECT_EQ(ifi->fwdWinDescender, 250);
    // The Mac descender is signed and points below the baseline; the Win descender above is the
    // same distance as a positive number.
    EXPECT_EQ(ifi->fwdMacDescender, -250);
    EXPECT_EQ(ifi->fwdMacLineGap, 100);
    // Adding 47, half of 95, rounds to the nearest unit: 47297 / 95 gives 497.
    EXPECT_EQ(ifi->fwdAveCharWidth, (94 * 500 + 250 + 47) / 95) << "the mean of the table";
    EXPECT_EQ(ifi->fwdMaxCharInc, 900);
    EXPECT_EQ(ifi->fwdStrikeoutPosition, 900 / 4);
    EXPECT_EQ(ifi->jWinPitchAndFamily, 0x22);
    EXPECT_EQ(ifi->flInfo, 0x82010u);
    EXPECT_EQ(ifi->chDefaultChar, '?');
    EXPECT_EQ(ifi->rclFontBox.top, 750);
    EXPECT_EQ(ifi->cKerningPairs, 2u);
    // The zero pair ends the list for a reader that walks it, and cKerningPairs does not count it.
    ASSERT_EQ(info->kerningPairs.size(), 3u) << "two pairs and the zero pair";
    EXPECT_EQ(info->kerningPairs[0].wcFirst, u'A');
    EXPECT_EQ(info->kerningPairs[1].fwdKern, -60);
    EXPECT_EQ(info->kerningPairs[2].wcFirst, 0);
    EXPECT_EQ(info->widths[0x20], 250);
    // 0x7F is one past last. The space was set to 250 so that this 500 can be told to come from
    // '?' and not from the first entry.
    EXPECT_EQ(info->widths[0x7F], 500) << "outside the range: the default character's";
    // The bold variant of the simulations.
    FONTSIM sim;
    // The structures are copied out because they lie at byte offsets inside a plain byte vector.
    // Note the two bases: dpFontSim counts from the metrics, dpBold from the FONTSIM.
    std::memcpy(&sim, info->ifi.data() + ifi->dpFontSim, sizeof sim);
    FONTDIFF bold;
    std::memcpy(&bold, info->ifi.data() + ifi->dpFontSim + sim.dpBold, sizeof bold);
    EXPECT_EQ(bold.usWinWeight, 700);
    EXPECT_EQ(bold.fsSelection & FM_SEL_BOLD, FM_SEL_BOLD);

    // A fixed-pitch font has constant widths; a DBCS one does not.
    FontData mono;
    mono.pitchFamily = 0x30;
    Bytes m = mono.Build();
    EXPECT_EQ(BuildDeviceFontInfo(m.data(), static_cast<DWORD>(m.size()))->Ifi()->flInfo,
              0x82010u | 0x401000u);
    // The pitch stays fixed here, so the character set alone changes the flags.
    mono.charSet = 0x80;
    m = mono.Build();
    EXPECT_EQ(BuildDeviceFontInfo(m.data(), static_cast<DWORD>(m.size()))->Ifi()->flInfo,
              0x82010u | 0x10400000u);
}

TEST(DeviceFontInfoTest, DataThatLiesAboutItsPartsIsRefused) {
    size_t kerningAt = 0, widthsAt = 0;
    // The default data is 361 bytes long. Each case below copies it and breaks one thing, so a
    // refusal can be put down to that change; the check that follows shows the unbroken data is
    // accepted.
    const Bytes good = FontData{}.Build(&kerningAt, &widthsAt);
    ASSERT_NE(BuildDeviceFontInfo(good.data(), static_cast<DWORD>(good.size())), nullptr);
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"shorter than its fields", Bytes(good.begin(), good.begin() + 80)});
    Bytes k = good;
    // 5000 pairs of 4 bytes would need 20,000 bytes.
    Put16(k, kerningAt, 5000);
    cases.push_back({"more kerning pairs than bytes", k});
    Bytes w = good;
    // Offsets count from byte 6, so this one points 6 bytes past the end.
    Put32(w, 63, static_cast<DWORD>(good.size()));
    cases.push_back({"a width table past the end", w});
    Bytes m = good;
    // The 52-byte metrics part would end at 0xFFFFFFF0 + 52, which wraps to 36 in 32 bits and
    // would look like a valid end.
    Put32(m, 59, 0xFFFFFFF0);
    cases.push_back({"metrics that wrap", m});
    Bytes r = good;
    r[36] = 0x10;  // last below first
    cases.push_back({"an empty code range", r});
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(BuildDeviceFontInfo(bytes.data(), static_cast<DWORD>(bytes.size())), nullptr)
            << what;
    // A name without its terminator is cut at the end of the data.
    Bytes n = good;
    // The name now starts at the last two bytes, C4 FF of the final kerning amount (-60), with no
    // zero after them. Unlike the cases above, this is tolerated.
    Put32(n, 45, static_cast<DWORD>(good.size() - 6 - 2));
    EXPECT_NE(BuildDeviceFontInfo(n.data(), static_cast<DWORD>(n.size())), nullptr);
}

// The engine record of the escape fixture with fonts of its own.
class DeviceFontHooks : public rendertest::EscapeFixture {
  protected:
    // Offers two faces: a proportional one with kerning, and a fixed-pitch one without. Faces are
    // numbered from 1, so offered[0] is face 1 and a query for face 3 is out of range until a test
    // adds another.
    void SetUp() override {
        EscapeFixture::SetUp();
        auto list = std::make_shared<DeviceFontList>();
        FontData a;
        a.widths.assign(95, 500);
        a.widths['a' - 0x20] = 556;
        FontData b;
        b.name = "Dev Mono";
        b.pitchFamily = 0x30;
        // Without pairs the data has a zero kerning offset, which covers the path of a face that
        // has no kerning.
        b.kerning.clear();
        for (const FontData* f : {&a, &b}) {
            const Bytes d = f->Build();
            list->offered.push_back(BuildDeviceFontInfo(d.data(), static_cast<DWORD>(d.size())));
        }
        engine_.deviceFonts = list;
        hooks_.queryFont = &DrvQueryFont;
        hooks_.queryFontTree = &DrvQueryFontTree;
        hooks_.queryFontData = &DrvQueryFontData;
        hooks_.queryAdvanceWidths = &DrvQueryAdvanceWidths;
    }
    // The driver's device handle is simply the address of the fixture's device object, so it is
    // valid only while the fixture lives.
    DHPDEV Device() { return reinterpret_cast<DHPDEV>(&devobj_); }
    PfDeviceFontHooks hooks_;
};

TEST_F(DeviceFontHooks, TheEngineListsTheOfferedFacesWithTheirKerning) {
    const auto faces = PfQueryDeviceFonts(hooks_, Device(), 2);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].faceName, u"Dev Sans");
    EXPECT_EQ(faces[1].faceName, u"Dev Mono");
    // The engine sees the two real pairs; the closing zero pair is not among them.
    ASSERT_EQ(faces[0].kerningPairs.size(), 2u);
    EXPECT_EQ(faces[0].kerningPairs[0].fwdKern, -80);
    EXPECT_TRUE(faces[1].kerningPairs.empty());
    // Asked for more faces than there are, the engine gets the two.
    EXPECT_EQ(PfQueryDeviceFonts(hooks_, Device(), 5).size(), 2u);
    // The numbers just outside the valid faces 1 and 2.
    for (ULONG bad : {0u, 3u}) {
        // The last error is cleared first, so a value left by an earlier call cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_EQ(DrvQueryFont(Device(), 0, bad, nullptr), nullptr) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << bad;
    }
    EXPECT_NE(DrvQueryFontTree(Device(), 0, 1, QFT_GLYPHSET, nullptr), nullptr);
    SetLastError(0);
    EXPECT_EQ(DrvQueryFontTree(Device(), 0, 1, QFT_LIGATURES, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DeviceFontHooks, AdvancesAndExtentsFollowTheFontTransform) {
    // One device pixel a font unit: 1000 units an em of 1000 pixels.
    FONTOBJ* font = PfRealiseDeviceFont(1, 1000, 1000, 0);
    ASSERT_NE(font, nullptr);
    const HGLYPH glyphs[] = {'a', 'b', 0x3000};
    std::vector<USHORT> widths;
    ASSERT_TRUE(PfQueryDeviceAdvances(hooks_, Device(), font, glyphs, 3, &widths));
    // Advances are in sixteenths of a pixel: 556 pixels is 8896.
    EXPECT_EQ(widths[0], 556 * 16);
    EXPECT_EQ(widths[1], 500 * 16);
    // The mean of this face is (94 * 500 + 556) / 95, rounded to 501, so the advance is 8016.
    EXPECT_EQ(widths[2], engine_.deviceFonts->offered[0]->Ifi()->fwdAveCharWidth * 16)
        << "a code without a width takes the average";
    GLYPHDATA glyph{};
    EXPECT_EQ(DrvQueryFontData(Device(), font, QFD_GLYPHANDBITMAP, 'a', &glyph, nullptr, 0), 0);
    EXPECT_EQ(glyph.fxD, 556 * 16);
    EXPECT_EQ(glyph.fxInkTop, 750 * 16);
    // Without a buffer the call answers the size it needs, the same 124 it returns when it fills
    // one.
    EXPECT_EQ(DrvQueryFontData(Device(), font, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
    FD_DEVICEMETRICS metrics{};
    EXPECT_EQ(
        DrvQueryFontData(Device(), font, QFD_MAXEXTENTS, 0, nullptr, &metrics, sizeof metrics),
        124);
    EXPECT_EQ(metrics.fxMaxAscender, 750 * 16);
    // This field is in whole pixels, while the ascender above is in sixteenths.
    EXPECT_EQ(metrics.cxMax, 900u);
    EXPECT_EQ(DrvQueryFontData(Device(), font, QFD_MAXEXTENTS, 0, nullptr, &metrics, 10), -1)
        << "a buffer too small is not written";
    // Half the size, turned a quarter: the advance is the same length.
    FONTOBJ* turned = PfRealiseDeviceFont(1, 1000, 500, 900);
    ASSERT_TRUE(PfQueryDeviceAdvances(hooks_, Device(), turned, glyphs, 1, &widths));
    // At half size a unit is 8 sixteenths; the sum is then rounded to a whole pixel. 4448 + 8 =
    // 4456, cut to a multiple of 16, is 4448, or 278 pixels.
    EXPECT_EQ(widths[0], (556 * 8 + 8) & ~15);
    PfReleaseDeviceFont(turned);
    // A face beyond the table, or a bad mode.
    font->iFace = 3;
    EXPECT_FALSE(PfQueryDeviceAdvances(hooks_, Device(), font, glyphs, 1, &widths));
    // The valid face is put back so that the next call can fail only because of its mode, 7.
    font->iFace = 1;
    EXPECT_FALSE(
        DrvQueryAdvanceWidths(Device(), font, 7, const_cast<HGLYPH*>(glyphs), widths.data(), 1));
    PfReleaseDeviceFont(font);
}

// A glyph-set resource: three values, the run count, the run headers, then
// the handles (0x8140, 0x8141, ... in order).
Bytes GlyphResource(const std::vector<std::pair<WORD, WORD>>& runs, DWORD handles) {
    // A 16-byte head, 8 bytes a run and 4 a handle: two runs with five handles take 52 bytes. The
    // handle count is a separate argument, so a test can make it disagree with the runs.
    Bytes b(16 + 8 * runs.size() + 4 * handles, 0);
    Put32(b, 0, 0x1234);
    Put32(b, 4, 4);  // 16-bit handles
    Put32(b, 8, handles);
    Put32(b, 12, static_cast<DWORD>(runs.size()));
    for (size_t r = 0; r < runs.size(); ++r) {
        // A run is its first code and its number of codes; the other 4 bytes of its header stay
        // zero.
        Put16(b, 16 + 8 * r, runs[r].first);
        Put16(b, 16 + 8 * r + 2, runs[r].second);
    }
    for (DWORD i = 0; i < handles; ++i) Put32(b, 16 + 8 * runs.size() + 4 * i, 0x8140 + i);
    return b;
}

TEST(DeviceFontGlyphSet, TheResourceBecomesThePlatformsGlyphSet) {
    const Bytes good = GlyphResource({{0x3000, 2}, {0x4E00, 3}}, 5);
    FD_GLYPHSET* set = BuildResourceGlyphSet(good.data(), static_cast<DWORD>(good.size()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cRuns, 2u);
    EXPECT_EQ(set->cGlyphsSupported, 5u);
    EXPECT_EQ(set->flAccel, 4u);
    // The engine reads it as a whole: every handle inside the block.
    const auto pairs = PfGlyphSetPairs(set);
    // Handles are dealt out across the runs without a restart: the first run uses two, so 0x4E00
    // gets the third, 0x8142.
    EXPECT_EQ(pairs, (std::vector<std::pair<WCHAR, HGLYPH>>{{0x3000, 0x8140},
                                                            {0x3001, 0x8141},
                                                            {0x4E00, 0x8142},
                                                            {0x4E01, 0x8143},
                                                            {0x4E02, 0x8144}}));
    // The set belongs to the caller and comes from the engine's allocator, so it is released with
    // EngFreeMem and not with delete.
    EngFreeMem(set);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes lyingCount = GlyphResource({{0x20, 2}}, 2);
    // At 8 bytes a run this count comes to 0x100000000 bytes, which is 0 in 32 bits, so a size
    // check has to be made without that wrap.
    Put32(lyingCount, 12, 0x20000000);
    // In the last two cases a run asks for three handles where two are present, and a run of two
    // codes from 0xFFFF would reach 0x10000, beyond a 16-bit character.
    Case bad[] = {
        {"shorter than its head", Bytes(15, 0)},
        {"no runs", GlyphResource({}, 0)},
        {"more runs than bytes", lyingCount},
        {"handles past the end", GlyphResource({{0x20, 3}}, 2)},
        {"a run past 0xFFFF", GlyphResource({{0xFFFF, 2}}, 2)},
    };
    for (const Case& c : bad)
        EXPECT_EQ(BuildResourceGlyphSet(c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
                  nullptr)
            << c.what;
    EXPECT_EQ(BuildResourceGlyphSet(nullptr, 100), nullptr);
}

TEST_F(DeviceFontHooks, ACharacterSet0x80FontWithoutItsResourceHasNoGlyphSet) {
    FontData kanji;
    kanji.name = "Dev Kanji";
    kanji.charSet = 0x80;
    const Bytes d = kanji.Build();
    // Added after the two of the fixture, so this is face 3. The list is shared with the engine
    // record, which sees the new face at once.
    engine_.deviceFonts->offered.push_back(
        BuildDeviceFontInfo(d.data(), static_cast<DWORD>(d.size())));
    // No resource library is loaded here: no set rather than the shared
    // single-byte one, which would show the wrong characters.
    EXPECT_EQ(DrvQueryFontTree(Device(), 0, 3, QFT_GLYPHSET, nullptr), nullptr);
    // Face 1 still gets its set, so the refusal above is due to the font and not to the query.
    EXPECT_NE(DrvQueryFontTree(Device(), 0, 1, QFT_GLYPHSET, nullptr), nullptr);
}

TEST(DeviceFontList, TheSampleModelOffersItsFontsAndItsDefault) {
    TestMachine machine;
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    for (const char* name : {"lc450.ddd", "lc450.cdd"}) {
        std::ifstream in(std::string(KEL_BUILT_MODELS_DIR) + "/lc450/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The name is plain ASCII, so widening it character by character gives the right UTF-16.
        ASSERT_TRUE(
            machine.WriteDriverFile(std::u16string(name, name + std::strlen(name)), bytes.str()));
    }
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    pdev.deviceData.reset(new DeviceDataHandle());
    // The description is loaded first because the font list is built from the device data it fills
    // in, and the default font is then looked up among the fonts of that list.
    ASSERT_EQ(LoadDeviceDescription(folder + u"lc450.ddd", &pdev.deviceData->main,
                                    &pdev.deviceData->companion),
              0);
    ASSERT_EQ(LoadDeviceFontList(&pdev), 1);
    ASSERT_EQ(DeviceFontCount(&pdev), 3u);
    const DeviceFontList& list = *pdev.deviceFonts;
    EXPECT_EQ(list.fonts.size(), 3u);
    EXPECT_EQ(Text(*list.offered[2], list.offered[2]->Ifi()->dpwszFaceName), u"Kestrel Mono");
    EXPECT_EQ(list.offered[0]->Ifi()->cKerningPairs, 2u);
    // Item 384's default (9008) names Kestrel Mono by its font id.
    LOGFONTW font{};
    ASSERT_EQ(FillDefaultDeviceFont(&pdev, &font), 1);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Kestrel Mono");
    EXPECT_EQ(font.lfPitchAndFamily, 0x31);
}

}  // namespace
