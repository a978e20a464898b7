// The engine's fonts: faces of the machine's Fonts folder, fonts realised
// from a LOGFONT, their metrics, transform, file, glyphs and layout, glyph
// sets, and the text road of a printer context to the driver's DrvTextOut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "platform/winddi_font.h"
#include "support/test_machine.h"

namespace {

// A negative height asks for the em size and not the cell height, so -100 means an em of 100
// units. The name is cut to LF_FACESIZE - 1 characters; the zeroed structure supplies the
// terminator.
LOGFONTW Font(const char16_t* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

// Strings of an IFIMETRICS lie behind it at byte offsets from its start, hence the step through
// BYTE before the cast to characters.
std::u16string Text(const IFIMETRICS* ifi, PTRDIFF offset) {
    return std::u16string(
        reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

const XFORM kIdentity{1, 0, 0, 1, 0, 0};

// Holds one realised font from PfRealiseFont to PfReleaseFont. Tests declare it after the
// TestMachine, so it is released while the machine still exists. f can be null when realising
// fails, so tests assert on it where that would matter.
struct Realised {
    PfRealisedFont* f;
    explicit Realised(const LOGFONTW& lf, const XFORM& x = kIdentity) : f(PfRealiseFont(lf, x)) {}
    ~Realised() { PfReleaseFont(f); }
    FONTOBJ* fo() const { return PfFontObject(f); }
};

TEST(FontEngine, AFreshMachineGetsTheHostFontsAndRealisesFacesByName) {
    TestMachine machine;
    const auto faces = PfListFontFaces();
    ASSERT_FALSE(faces.empty());
    bool sans = false, mono = false;
    // Looks through the whole list because the host may have more fonts than these. The run needs
    // the DejaVu and Liberation fonts installed on the host.
    for (const auto& f : faces) {
        sans = sans || f.family == u"DejaVu Sans";
        mono = mono || (f.family == u"Liberation Mono" && f.fixedPitch);
    }
    EXPECT_TRUE(sans);
    EXPECT_TRUE(mono);
    EXPECT_TRUE(std::filesystem::exists(machine.root() + "/c/Windows/Fonts/DejaVuSans.ttf"));

    // The platform's usual names reach their stand-ins; weight and slant pick the member.
    struct Case {
        const char16_t* asked;
        LONG weight;
        BYTE italic;
        const char16_t* family;
        bool bold, italicFace;
    } cases[] = {
        {u"Arial", FW_NORMAL, 0, u"Liberation Sans", false, false},
        {u"Courier New", FW_BOLD, 0, u"Liberation Mono", true, false},
        {u"DejaVu Serif", FW_NORMAL, 1, u"DejaVu Serif", false, true},
        {u"No Such Face", FW_NORMAL, 0, u"DejaVu Sans", false, false},
    };
    for (const Case& c : cases) {
        Realised font(Font(c.asked, -100, c.weight, c.italic));
        ASSERT_NE(font.f, nullptr);
        const PfFontFace* face = PfFontFaceOf(font.f);
        EXPECT_EQ(face->family, c.family);
        EXPECT_EQ(face->bold, c.bold);
        EXPECT_EQ(face->italic, c.italicFace);
        // No simulation flag may be set: bold and italic have to come from real member files, not
        // from altering the regular face.
        EXPECT_EQ(font.fo()->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), 0u);
        const IFIMETRICS* ifi = FONTOBJ_pifi(font.fo());
        ASSERT_NE(ifi, nullptr);
        // The driver's view in the IFIMETRICS must name the same family as the engine's own face
        // record.
        EXPECT_EQ(Text(ifi, ifi->dpwszFamilyName), c.family);
        EXPECT_EQ((ifi->fsSelection & FM_SEL_BOLD) != 0, c.bold);
    }
}

TEST(FontEngine, AMissingMemberIsSimulatedAndAVerticalFaceKeepsItsAtSign) {
    TestMachine machine;
    const std::string folder = machine.root() + "/c/Windows/Fonts";
    std::filesystem::create_directories(folder);
    // Copied before the first font call. With a font already in the folder the host's fonts are
    // not added, which leaves the family without bold or italic members.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               folder + "/DejaVuSans.ttf");
    Realised font(Font(u"DejaVu Sans", -50, FW_BOLD, 1));
    ASSERT_NE(font.f, nullptr);
    EXPECT_EQ(font.fo()->flFontType, FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC);
    EXPECT_EQ(PfListFontFaces().size(), 1u);  // nothing was linked into a folder with fonts

    // The "@" asks for the vertical variant. The face is found without it, but the driver still
    // reads it in the face name.
    Realised vertical(Font(u"@DejaVu Sans", -50));
    const IFIMETRICS* ifi = FONTOBJ_pifi(vertical.fo());
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(Text(ifi, ifi->dpwszFaceName), u"@DejaVu Sans");
}

// The machine's Fonts folder with one face, realised once from it, then
// that face taken out and a bold one put in as "two.ttf"; the folder.
std::string RealiseOneFaceThenSwapIt(const TestMachine& machine, const LOGFONTW& lf) {
    const std::string folder = machine.root() + "/c/Windows/Fonts";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", folder + "/one.ttf");
    {
        // The inner block releases the font before its file is removed, so the swap concerns only
        // what the engine remembers about the folder.
        Realised font(lf);
        EXPECT_NE(font.f, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the null case is guarded
        // by hand.
        if (font.f != nullptr) {
            EXPECT_EQ(PfFontFaceOf(font.f)->file, folder + "/one.ttf");
        }
    }
    std::filesystem::remove(folder + "/one.ttf");
    std::filesystem::copy_file(dejavu + "DejaVuSans-Bold.ttf", folder + "/two.ttf");
    return folder;
}

TEST(FontEngine, AFontPutInOrTakenOutIsSeenByTheVeryNextRealisation) {
    // However soon it follows the last one: no time passes between them here.
    TestMachine machine;
    // Asks for normal weight. After the swap the bold file is the family's sole member, so a bold
    // answer proves that the folder was read again.
    const LOGFONTW lf = Font(u"DejaVu Sans", -50);
    const std::string folder = RealiseOneFaceThenSwapIt(machine, lf);
    Realised font(lf);
    ASSERT_NE(font.f, nullptr);
    EXPECT_EQ(PfFontFaceOf(font.f)->file, folder + "/two.ttf");
    EXPECT_TRUE(PfFontFaceOf(font.f)->bold);
}

// A child made by fork looks at the folder through a watch of its own: had
// it read the parent's, it would take the news of a font put in meanwhile
// from the parent, which would then print with the old face.
TEST(FontEngine, AForkedChildLeavesTheParentsNewsOfTheFolderToIt) {
    TestMachine machine;
    const LOGFONTW lf = Font(u"DejaVu Sans", -50);
    const std::string folder = RealiseOneFaceThenSwapIt(machine, lf);
    // Forked after the swap and before the parent looks again, so the news of the change is still
    // waiting when both processes exist.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sees the change too, and its look is its own.
        Realised font(lf);
        // _exit ends the child at once, without running destructors or exit handlers: the child's
        // copy of the machine object is not destroyed, and no further tests run in it. The exit
        // status carries the verdict.
        _exit(font.f != nullptr && PfFontFaceOf(font.f)->file == folder + "/two.ttf" ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes sure that the child has had its look before the parent realises its
    // font, which is the order the test is about.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Realised font(lf);
    ASSERT_NE(font.f, nullptr);
    EXPECT_EQ(PfFontFaceOf(font.f)->file, folder + "/two.ttf");
}

TEST(FontEngine, TheTransformFileAndGlyphsFollowTheRequest) {
    TestMachine machine;
    // 200 logical units of em at two device units per logical unit.
    const XFORM twice{2, 0, 0, 2, 0, 0};
    Realised font(Font(u"DejaVu Sans", -200), twice);
    ASSERT_NE(font.f, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(font.fo());
    XFORML m{};
    ASSERT_NE(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font.fo()), &m), DDI_ERROR);
    // The transform takes font design units to device units. An em is 200 x 2 = 400 device units,
    // so the scale times the units per em must give 400 whatever the face's design grid.
    EXPECT_NEAR(m.eM11 * ifi->fwdUnitsPerEm, 400, 0.01);
    EXPECT_NEAR(m.eM22 * ifi->fwdUnitsPerEm, 400, 0.01);
    EXPECT_EQ(m.eM12, 0);
    EXPECT_EQ(m.eM21, 0);

    ULONG size = 0;
    const auto* file = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(font.fo(), &size));
    ASSERT_NE(file, nullptr);
    // The whole font file is handed out, not just the tables in use.
    EXPECT_EQ(size, std::filesystem::file_size("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_EQ(std::memcmp(file, "\x00\x01\x00\x00", 4), 0);

    PfTextLayout layout;
    // Laid out merely to learn the glyph handle of "H"; the calls below need handles, not
    // characters.
    ASSERT_TRUE(PfLayoutText(font.f, POINTL{0, 0}, u"H", 1, nullptr, 0, &layout));
    HGLYPH h = layout.glyphs[0];
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.fo(), FO_GLYPHBITS, 1, &h, reinterpret_cast<PVOID*>(&gd)),
              1u);
    // The union in GLYPHDATA holds a bitmap for FO_GLYPHBITS and a path for FO_PATHOBJ, so the
    // member read must match the mode asked for.
    const GLYPHBITS* gb = gd->gdf.pgb;
    // An H of a 400-unit em: about 290 units tall, its top above the origin.
    EXPECT_NEAR(gb->sizlBitmap.cy, 292, 6);
    EXPECT_LT(gb->ptlOrigin.y, -280);
    EXPECT_GT(gd->fxD, 0);
    int ink = 0;
    // One bit per pixel with rows padded to whole bytes: a width of 9 takes (9 + 7) / 8 = 2 bytes.
    // Counting set bits shows that something was really drawn.
    const LONG stride = (gb->sizlBitmap.cx + 7) / 8;
    for (LONG i = 0; i < stride * gb->sizlBitmap.cy; ++i) ink += __builtin_popcount(gb->aj[i]);
    EXPECT_GT(ink, 1000);

    // The same pointer now receives the path's data, so the bitmap must not be read through gd
    // after this.
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.fo(), FO_PATHOBJ, 1, &h, reinterpret_cast<PVOID*>(&gd)), 1u);
    PATHOBJ* path = gd->gdf.ppo;
    RECTFX box{};
    PATHOBJ_vGetBounds(path, &box);
    EXPECT_LT(box.yTop, -280 * 16);  // above the baseline in device 28.4
    // Path coordinates have four fraction bits, so 16 is one device unit: the H stands on the
    // baseline to within a unit.
    EXPECT_NEAR(box.yBottom, 0, 16);

    // Bad handles and modes are refused.
    HGLYPH bad = 0xFFFFFF;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo(), FO_GLYPHBITS, 1, &bad, reinterpret_cast<PVOID*>(&gd)),
              0u);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo(), 7, 1, &h, reinterpret_cast<PVOID*>(&gd)), 0u);
    // An object that did not come from a realised font is refused with null.
    FONTOBJ stranger{};
    EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
    EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(&stranger, &size), nullptr);
}

TEST(FontEngine, LayoutPlacesGlyphsAlongTheEscapement) {
    TestMachine machine;
    {
        Realised mono(Font(u"Liberation Mono", -100));
        PfTextLayout l;
        ASSERT_TRUE(PfLayoutText(mono.f, POINTL{10, 20}, u"abc", 3, nullptr, 0, &l));
        // A fixed pitch steps by a whole increment; the baseline is the ascent down.
        EXPECT_EQ(l.charInc, 60u);
        EXPECT_EQ(l.positions[1].x - l.positions[0].x, 60);
        EXPECT_EQ(l.positions[2].x - l.positions[1].x, 60);
        // The reference point is the top of the text, so the baseline lies below 20 by the ascent,
        // which is more than 80 for this em of 100.
        EXPECT_GT(l.positions[0].y, 20 + 80);
        EXPECT_EQ(l.flAccel, SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL);
        EXPECT_EQ(l.background.left, 10);
        EXPECT_EQ(l.background.top, 20);
        // The background starts at the reference point and covers three advances: 10 + 3 x 60 =
        // 190.
        EXPECT_EQ(l.background.right, 190);
    }
    {
        LOGFONTW lf = Font(u"DejaVu Sans", -100);
        // Escapement is in tenths of a degree, so 900 is a quarter turn.
        lf.lfEscapement = 900;  // upwards
        lf.lfUnderline = 1;
        Realised up(lf);
        PfTextLayout l;
        // Advances given by the caller replace the font's own. The last one follows the final
        // glyph and moves none of the three.
        const LONG dx[] = {50, 70, 0};
        ASSERT_TRUE(PfLayoutText(up.f, POINTL{500, 500}, u"abc", 3, dx, 0, &l));
        EXPECT_EQ(l.flAccel, static_cast<FLONG>(SO_VERTICAL));
        // Device y grows downwards, so upward text has falling y: the second glyph is 50 above the
        // first and the third another 70 above that.
        EXPECT_EQ(l.positions[0].y - l.positions[1].y, 50);
        EXPECT_EQ(l.positions[1].y - l.positions[2].y, 70);
        EXPECT_EQ(l.positions[0].x, l.positions[2].x);
        EXPECT_TRUE(l.extra.empty());  // bars only along horizontal text
        XFORML m{};
        XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(up.fo()), &m);
        // After a quarter turn the scale has left the diagonal; its sign in eM12 says that the
        // text's x axis points up the page.
        EXPECT_EQ(m.eM11, 0);
        EXPECT_LT(m.eM12, 0);
    }
    {
        LOGFONTW lf = Font(u"DejaVu Sans", -100);
        lf.lfUnderline = 1;
        Realised under(lf);
        PfTextLayout l;
        ASSERT_TRUE(PfLayoutText(under.f, POINTL{0, 0}, u"ab", 2, nullptr, 0, &l));
        ASSERT_EQ(l.extra.size(), 1u);
        EXPECT_GT(l.extra[0].top, l.positions[0].y);  // below the baseline
        EXPECT_LT(l.extra[0].top, l.extra[0].bottom);
    }
}

TEST(FontEngine, KerningPairsComeFromTheFontsTable) {
    TestMachine machine;
    // An em of 2048 units equals the face's design grid, so a pair has the same value in font
    // units and in logical units.
    Realised font(Font(u"Liberation Sans", -2048));
    ASSERT_NE(font.f, nullptr);
    const std::vector<FD_KERNINGPAIR> pairs = PfKerningPairs(font.f);
    ASSERT_FALSE(pairs.empty());
    bool av = false;
    // Searches for one known pair, since the table's order and length are of no interest here. The
    // negative value draws V closer to A.
    for (const auto& p : pairs)
        av = av || (p.wcFirst == u'A' && p.wcSecond == u'V' && p.fwdKern == -152);
    EXPECT_TRUE(av);
}

TEST(FontEngine, GlyphIndicesAreLaidOutAsTheyCome) {
    TestMachine machine;
    Realised font(Font(u"DejaVu Sans", -100));
    PfTextLayout byChar, byIndex;
    ASSERT_TRUE(PfLayoutText(font.f, POINTL{0, 0}, u"AB", 2, nullptr, 0, &byChar));
    // Handles from the first layout are fed back as indices, so both layouts must agree in glyphs
    // and advances.
    const WCHAR indices[] = {static_cast<WCHAR>(byChar.glyphs[0]),
                             static_cast<WCHAR>(byChar.glyphs[1])};
    ASSERT_TRUE(PfLayoutText(font.f, POINTL{0, 0}, indices, 2, nullptr, ETO_GLYPH_INDEX, &byIndex));
    EXPECT_EQ(byIndex.glyphs, byChar.glyphs);
    EXPECT_EQ(byIndex.positions[1].x, byChar.positions[1].x);
    EXPECT_NE(byIndex.flAccel & SO_GLYPHINDEX_TEXTOUT, 0u);
    // An index beyond the font is its missing glyph.
    const WCHAR beyond[] = {0xFFFF};
    ASSERT_TRUE(PfLayoutText(font.f, POINTL{0, 0}, beyond, 1, nullptr, ETO_GLYPH_INDEX, &byIndex));
    // Glyph 0 is the missing glyph of a TrueType font. The layout succeeds with it instead of
    // failing.
    EXPECT_EQ(byIndex.glyphs[0], 0u);
}

TEST(FontEngine, GlyphSetsRunOverTheCodePage) {
    // First character 0x20 and a count of 0x60 cover 0x20 to 0x7F. The first run begins at the
    // space, whose glyph handle is its character code.
    FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0x20, 0x60);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cGlyphsSupported, 0x60u);
    ASSERT_GE(set->cRuns, 1u);
    EXPECT_EQ(set->awcrun[0].wcLow, u' ');
    EXPECT_EQ(set->awcrun[0].phg[0], 0x20u);
    EngFreeMem(set);
    EXPECT_EQ(EngComputeGlyphSet(1252, 0, 0), nullptr);
    // 200 + 100 runs past the 256 codes of a single-byte code page. An empty range is refused in
    // the same way.
    EXPECT_EQ(EngComputeGlyphSet(1252, 200, 100), nullptr);
}

// ---- The printer context's text road -------------------------------------------------

struct TextFake {
    // What the fake driver creates or is given in its callbacks, kept for the later ones, with the
    // text calls it has recorded.
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    HPALETTE palette = nullptr;
    std::vector<std::string> calls;
};
// The driver entry points are plain functions without room for test data, so they reach the state
// through this pointer. It must be set before CreateDCW and stay set until DeleteDC has run the
// disable functions.
TextFake* tfake = nullptr;

// Describes a device of 4000 by 6000 pixels at 600 dpi and hands over its palette. The engine's
// device handle is kept for EnableSurface, which has to tie the surface to it.
DHPDEV EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG* caps, ULONG, DEVINFO* info,
                  HDEV hdev, LPWSTR, HANDLE) {
    auto* gi = reinterpret_cast<GDIINFO*>(caps);
    gi->ulHorzRes = 4000;
    gi->ulVertRes = 6000;
    gi->ulLogPixelsX = gi->ulLogPixelsY = 600;
    // The blue-green-red order decides how a text colour arrives in TextOut as a solid colour
    // number.
    tfake->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    info->hpalDefault = tfake->palette;
    tfake->hdev = hdev;
    // Any non-null value will do as the device handle, because a null result means failure. This
    // driver never looks behind it.
    return reinterpret_cast<DHPDEV>(static_cast<intptr_t>(0x2000));
}
HSURF EnableSurface(DHPDEV pdev) {
    tfake->surface = EngCreateDeviceSurface(pdev, SIZEL{4000, 6000}, BMF_24BPP);
    // Hooking text output is what makes the engine call this driver's TextOut for the surface.
    EngAssociateSurface(tfake->surface, tfake->hdev, HOOK_TEXTOUT | HOOK_BITBLT);
    return tfake->surface;
}
void DisableSurface(DHPDEV) { EngDeleteSurface(tfake->surface); }
void DisablePDEV(DHPDEV) { EngDeletePalette(tfake->palette); }
// Serves both page entries in the table below, which take the same single argument.
BOOL Yes(SURFOBJ*) { return TRUE; }
BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
BOOL EndDoc(SURFOBJ*, FLONG) { return TRUE; }
// Turns one call into one line of text, so the test can compare the order and content of the calls
// at once. It notes whether the optional rectangles came, not where they are, which keeps the
// lines free of exact font metrics.
BOOL TextOut(SURFOBJ*, STROBJ* so, FONTOBJ* fo, CLIPOBJ*, RECTL* extra, RECTL* opaque,
             BRUSHOBJ* fore, BRUSHOBJ*, POINTL*, MIX) {
    std::string s = "TextOut n=" + std::to_string(so->cGlyphs);
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    // The enumeration has to be restarted before the first STROBJ_bEnum. The count it yields is
    // recorded beside cGlyphs to show that both agree.
    STROBJ_vEnumStart(so);
    STROBJ_bEnum(so, &count, &gp);
    s += " enum=" + std::to_string(count);
    if (count > 1) s += " step=" + std::to_string(gp[1].ptl.x - gp[0].ptl.x);
    const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
    s += ifi != nullptr && (fo->flFontType & FO_TYPE_TRUETYPE) ? " truetype" : " ?";
    s += std::string(" opaque=") + (opaque != nullptr ? "yes" : "no");
    s += std::string(" extra=") + (extra != nullptr ? "yes" : "no");
    s += " colour=" + std::to_string(fore->iSolidColor);
    std::string text;
    for (ULONG i = 0; i < so->cGlyphs; ++i) text += static_cast<char>(so->pwszOrg[i]);
    s += " text=" + text;
    tfake->calls.push_back(s);
    return TRUE;
}

DRVFN kTextFunctions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&Yes)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&Yes)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&TextOut)},
};

// Hands the engine a pointer to the table and its length, so the table has to outlive this call,
// which is why it is a global.
BOOL EnableDriver(ULONG, ULONG, DRVENABLEDATA* ded) {
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    ded->c = sizeof(kTextFunctions) / sizeof(kTextFunctions[0]);
    ded->pdrvfn = kTextFunctions;
    return TRUE;
}

TEST(FontEngine, PrinterTextReachesTheDriversTextHook) {
    TestMachine machine;
    TextFake state;
    tfake = &state;
    const std::u16string printer = machine.InstallPrinter(u"P1");
    // Stands in for loading a driver: whichever name is asked for, the fake's entry point is
    // given.
    PfSetPrinterDriverProvider([](LPCWSTR, PfPrinterDriver* driver) {
        driver->enableDriver = &EnableDriver;
        return TRUE;
    });
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    LOGFONTW lf = Font(u"Liberation Mono", -100);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 0, 0));
    EXPECT_TRUE(TextOutW(dc, 100, 100, u"Hello", 5));
    // Background mode is opaque until this call, so the first text brings an opaque rectangle and
    // the later two do not.
    SetBkMode(dc, TRANSPARENT);
    lf.lfUnderline = 1;
    HFONT under = CreateFontIndirectW(&lf);
    SelectObject(dc, under);
    EXPECT_TRUE(ExtTextOutW(dc, 100, 300, 0, nullptr, u"ab", 2, nullptr));
    // The first advance sets the distance from "a" to "b" to 200 in place of the font's 60.
    const INT dx[] = {200, 0};
    EXPECT_TRUE(ExtTextOutW(dc, 100, 500, 0, nullptr, u"ab", 2, dx));
    // Nothing to draw is done at once; a bad advance count is refused.
    EXPECT_TRUE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"", 0, nullptr));
    // A second StartPage is refused while a page is open.
    EXPECT_EQ(StartPage(dc) > 0, false);
    EXPECT_GT(EndPage(dc), 0);
    SetLastError(0);
    EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", 1));  // no page open
    EXPECT_GT(EndDoc(dc), 0);
    // The context goes first: the underlined font is still selected in it, and closing it also
    // calls the driver's disable functions, which need tfake.
    DeleteDC(dc);
    DeleteObject(font);
    DeleteObject(under);
    PfSetPrinterDriverProvider(nullptr);
    tfake = nullptr;
    // Only the three calls with characters reach the driver; the empty text and the one after
    // EndPage leave no line. Red is 255 in a COLORREF, but the palette puts red in the high byte:
    // 255 x 65536 = 16711680. The bars of the underline arrive as the extra rectangles.
    const std::vector<std::string> expected = {
        "TextOut n=5 enum=5 step=60 truetype opaque=yes extra=no colour=16711680 text=Hello",
        "TextOut n=2 enum=2 step=60 truetype opaque=no extra=yes colour=16711680 text=ab",
        "TextOut n=2 enum=2 step=200 truetype opaque=no extra=yes colour=16711680 text=ab",
    };
    EXPECT_EQ(state.calls, expected);
}

}  // namespace
