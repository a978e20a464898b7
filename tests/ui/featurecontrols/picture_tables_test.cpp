// The picture tables: the page-layout preview's keys and bitmap numbers
// for each combination of settings, the Z-fold layer table of the
// mixed-size preview, and the recolouring of the image-settings preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picture_keys.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/raster.h"
#include "support/sample_library.h"
#include "support/test_machine.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/previews/finisher_summary.h"
#include "ui/featurecontrols/previews/image_settings_preview.h"
#include "ui/featurecontrols/previews/mix_size_layers.h"
#include "ui/featurecontrols/previews/nup_booklet_preview.h"

namespace {

using namespace Zqpf;
using Settings = std::map<std::string, std::string>;

// Builds the setting source that the pickers in these tests read from. The lambda captures the map
// by value, so a reader made from a temporary map, as most tests do, stays usable after that map
// is gone. For a feature that isn't in the map it returns false and leaves value alone. This lets
// a test tell a model without a setting apart from one whose setting is "None" or "Off".
PictureSettingReader Reader(const Settings& settings) {
    return [settings](const std::string& feature, std::string& value) {
        const auto found = settings.find(feature);
        if (found == settings.end()) return false;
        value = found->second;
        return true;
    };
}

// The control is built with three null pointers and no test creates a window for it. Its tables
// and its choice of picture must therefore work straight after construction, from the reader
// alone.
class NupBookletTest : public ::testing::Test {
  protected:
    LONG Choose(const Settings& settings) { return control_.ChooseBitmapID(Reader(settings)); }
    CBitmapCtrl_NupBooklet control_{nullptr, nullptr, nullptr, "BMP_T006_BookletFinishingBitmap"};
};

// The two size checks and the lookups need each other: the lookups prove that the listed keys are
// present under the right numbers, and the sizes prove that the tables hold nothing else. The 680
// main entries are the 256 booklet numbers 40028 to 40283 plus the 424 N-up numbers 40300 to
// 40723; the 80 posters run from 21000 to 21079.
TEST_F(NupBookletTest, TablesHoldEveryKeyOfEachFamilyInNumberingOrder) {
    const auto& main = control_.GetMainTable();
    const auto& poster = control_.GetPosterTable();
    ASSERT_EQ(main.size(), 680u);
    ASSERT_EQ(poster.size(), 80u);
    // A run of keys numbered by position: key i of the list stands for picture first + i.
    // Inserting or moving a key in such a list shifts the number of the keys behind it, so the
    // order of the lists is part of what is tested.
    struct Family {
        const char* const* keys;
        size_t count;
        LONG first;
        const CBitmapCtrl_NupBooklet::Table* table;
    };
    const Family families[] = {
        {kBookletPictureKeys, std::size(kBookletPictureKeys), 40028, &main},
        {kNupPictureKeys, std::size(kNupPictureKeys), 40300, &main},
        {kPosterPictureKeys, std::size(kPosterPictureKeys), 21000, &poster},
    };
    for (const Family& family : families) {
        for (size_t i = 0; i < family.count; ++i) {
            // The lookup has to stop the test when it fails, because the next check reads through
            // the iterator. A key that stood twice in a list would also show up here, as one table
            // entry can't equal two different positions.
            const auto found = family.table->find(family.keys[i]);
            ASSERT_NE(found, family.table->end()) << family.keys[i];
            EXPECT_EQ(found->second, family.first + static_cast<LONG>(i)) << family.keys[i];
        }
    }
    // Nothing lands in the unused numbers 40284 to 40299.
    for (const auto& [key, id] : main) EXPECT_TRUE(id < 40284 || id > 40299) << key;
}

// The sample's layout library holds a picture for every key of the preview's
// tables and every booklet of N-up pages, so the preview draws one for each
// of its settings.
TEST_F(NupBookletTest, TheSamplesLibraryHoldsAPictureForEverySetting) {
    // Declared before the library is loaded because the loader takes it, and it stays alive until
    // after FreeLibrary at the end of the test.
    TestMachine machine;
    HMODULE library = LoadSampleLayoutLibrary(machine);
    ASSERT_NE(library, nullptr);
    std::vector<LONG> ids;
    for (const auto& [key, id] : control_.GetMainTable()) ids.push_back(id);
    for (const auto& [key, id] : control_.GetPosterTable()) ids.push_back(id);
    // The pictures for booklets of N-up pages have no rows in the main table, so their 216 numbers
    // are added as a plain range. Examples from the cases further down are 14012 for 2-up converse
    // across and 14024 for 4-up in the first order.
    for (LONG id = 14000; id <= 14215; ++id) ids.push_back(id);
    // Counts the numbers without a picture. The count goes up before it is compared with 5, so
    // only the first five are named in the output while the check after the loop still gives the
    // full total.
    size_t missing = 0;
    for (LONG id : ids)
        if (!HoldsBitmap(library, id) && ++missing <= 5) ADD_FAILURE() << "no picture " << id;
    EXPECT_EQ(missing, 0u);
    FreeLibrary(library);
}

TEST_F(NupBookletTest, SettingsChooseTheirPicture) {
    // The baseline is a 1-up portrait colour page, which has picture 40300. A case states only
    // what differs from it, so adding a setting here changes the meaning of nearly all the cases.
    const Settings plain{{"PageLayout", "None"},        {"MultipleUp", "None"},
                         {"OutputColor", "Auto"},       {"Orientation", "Portrait"},
                         {"ImageRotation", "Off"},      {"DrawOutlines", "Off"},
                         {"ImageOrder", "Regular_Horz"}};
    // Works on a copy, so cases can't affect one another. It can replace or add a setting but not
    // remove one; the case without a page-layout setting therefore spells out its own map.
    auto with = [&](Settings changes) {
        Settings s = plain;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    struct Case {
        const char* what;
        Settings settings;
        LONG id;
    };
    // For 1-up, portrait and landscape, plain and rotated, take 40300 to 40303. Mono repeats the
    // whole N-up run 212 numbers later, so mono landscape is 40300 + 212 + 2 = 40514, and the
    // 32-up case with everything turned on lands on the last N-up number, 40723. A combination
    // without a picture gives 0. The same down-first order on 2-up falls back to 40304 for plain
    // N-up but gives 0 in a booklet. The two results for the open booklet dialog, 40284 and 40285,
    // lie in the gap that the main table leaves free, so they can't come from a table lookup.
    const Case cases[] = {
        {"1-up", plain, 40300},
        {"1-up landscape, mono", with({{"Orientation", "Landscape"}, {"OutputColor", "Mono"}}),
         40300 + 212 + 2},
        {"rotation equal to the orientation", with({{"ImageRotation", "Portrait"}}), 40301},
        {"rotation All on landscape",
         with({{"ImageRotation", "All"}, {"Orientation", "Landscape"}}), 40303},
        {"4-up down first", with({{"MultipleUp", "4Up"}, {"ImageOrder", "Regular_Vert"}}), 40324},
        {"2-up only knows the converse across",
         with({{"MultipleUp", "2Up"}, {"ImageOrder", "Regular_Vert"}}), 40304},
        {"2-up converse across with outlines",
         with({{"MultipleUp", "2Up"}, {"ImageOrder", "Converse_Horz"}, {"DrawOutlines", "On"}}),
         40310},
        {"32-up mono landscape converse down, outlines, rotated",
         with({{"MultipleUp", "32Up"},
               {"OutputColor", "Mono"},
               {"Orientation", "Landscape"},
               {"ImageOrder", "Converse_Vert"},
               {"DrawOutlines", "On"},
               {"ImageRotation", "All"}}),
         40723},
        {"an N-up value the key does not know", with({{"MultipleUp", "3Up"}}), 0},
        {"booklet",
         with({{"PageLayout", "Booklet"},
               {"BookletFinishing", "Off"},
               {"BindEdge", "LeftTop"},
               {"Divide", "NoSubsets"}}),
         40028},
        {"booklet fold and staple, outlines",
         with({{"PageLayout", "Booklet"},
               {"BookletFinishing", "FoldAndStaple"},
               {"BindEdge", "LeftTop"},
               {"Divide", "NoSubsets"},
               {"DrawOutlines", "On"}}),
         40028 + 32 + 4 + 1},
        {"booklet 2-up down first has no picture",
         with({{"PageLayout", "Booklet"}, {"MultipleUp", "2Up"}, {"ImageOrder", "Regular_Vert"}}),
         0},
        {"booklet 2-up converse across",
         with({{"PageLayout", "Booklet"}, {"MultipleUp", "2Up"}, {"ImageOrder", "Converse_Horz"}}),
         14012},
        {"booklet 8-up, converse down, landscape, fold, outlines",
         with({{"PageLayout", "Booklet"},
               {"MultipleUp", "8Up"},
               {"ImageOrder", "Converse_Vert"},
               {"Orientation", "Landscape"},
               {"BookletFinishing", "Fold"},
               {"DrawOutlines", "On"}}),
         14167},
        {"booklet 4-up with an unknown order counts as the first",
         with({{"PageLayout", "Booklet"}, {"MultipleUp", "4Up"}, {"ImageOrder", "Odd"}}), 14024},
        {"poster 2x2", with({{"PageLayout", "Poster"}, {"PosterMode", "2x2"}}), 21000},
        {"poster 1x3", with({{"PageLayout", "Poster"}, {"PosterMode", "1x3"}}), 21016},
        {"poster 1x3 with crop marks has no picture",
         with({{"PageLayout", "Poster"}, {"PosterMode", "1x3"}, {"PosterCropMarks", "On"}}), 0},
        {"poster mono landscape 1x4 rotated",
         with({{"PageLayout", "Poster"},
               {"PosterMode", "1x4"},
               {"OutputColor", "Mono"},
               {"Orientation", "Landscape"},
               {"ImageRotation", "All"}}),
         21079},
        {"booklet dialog open, no booklet layout, fold",
         with({{"IsOpenBookletCreationDialog", "True"},
               {"BookletLayout", "Off"},
               {"BookletFinishing", "Fold"},
               {"MultipleUp", "4Up"},
               {"OutputColor", "Mono"}}),
         40284},
        {"booklet dialog open, no booklet layout, fold and staple",
         with({{"IsOpenBookletCreationDialog", "True"},
               {"BookletLayout", "Off"},
               {"BookletFinishing", "FoldAndStaple"}}),
         40285},
        {"booklet dialog closed: plain N-up",
         with({{"IsOpenBookletCreationDialog", "False"},
               {"BookletLayout", "Off"},
               {"BookletFinishing", "Fold"}}),
         40300},
        // A description without a page-layout setting shows the N-up picture,
        // not a poster.
        {"no page-layout setting",
         Settings{{"OutputColor", "Auto"}, {"MultipleUp", "None"}, {"Orientation", "Portrait"}},
         40300},
    };
    // The description is printed with a failure because the line number is the same for all cases.
    for (const Case& c : cases) EXPECT_EQ(Choose(c.settings), c.id) << c.what;
}

// Checks the ends of the table as well as its size, so rows that were added, dropped or moved at
// either end are noticed. The set compares the text of the keys; a repeated key would leave one of
// its rows out of reach of a lookup that returns a single layer.
TEST(MixedSizeLayers, TableHoldsItsRowsOnceWithTheirPlaces) {
    size_t count = 0;
    const MixedSizeLayerRow* rows = MixedSizeLayerRows(count);
    ASSERT_EQ(count, 105u);
    std::set<std::string> keys;
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(keys.insert(rows[i].key).second) << rows[i].key;
    EXPECT_STREQ(rows[0].key, "lbp");
    EXPECT_STREQ(rows[104].key, "rl");

    struct Case {
        const char* key;
        LONG id, x, y;
    };
    // The rows for "lpu" and "rll" share bitmap 24036 but put it at different places, so the
    // position belongs to the key and not to the bitmap. A coordinate may be negative: "lA3lpr"
    // starts one pixel above the top.
    const Case cases[] = {{"lbp", 26113, 23, 44},   {"lA3lpr", 26114, 96, -1},
                          {"lpu", 24036, 80, 27},   {"rll", 24036, 75, 31},
                          {"rA4lp", 26170, 31, 85}, {"rl", 26180, 104, 41}};
    for (const Case& c : cases) {
        BitmapLayer layer;
        ASSERT_TRUE(FindMixedSizeLayer(c.key, layer)) << c.key;
        EXPECT_EQ(layer.bitmapId, c.id) << c.key;
        EXPECT_EQ(layer.x, c.x) << c.key;
        EXPECT_EQ(layer.y, c.y) << c.key;
        EXPECT_EQ(layer.kind, 3) << c.key;
    }
    // Filled with known values first, so that the last check can show that a failed lookup doesn't
    // overwrite the caller's bitmap number. The empty key has to fail like an unknown one.
    BitmapLayer untouched{1, 2, 3, 4};
    EXPECT_FALSE(FindMixedSizeLayer("rA3pp", untouched));  // a side without that page
    EXPECT_FALSE(FindMixedSizeLayer("", untouched));
    EXPECT_EQ(untouched.bitmapId, 1);
}

// The summary is split over two controls that read the same settings, and each case states the
// result of both. In these cases at most one of them has a picture: folds, staples and collation
// belong to the first, and punching without staples to the second.
TEST(FinisherSummary, SettingsChooseTheirPictures) {
    // The baseline turns finishing off but keeps Collate on, so it still has a picture, 10022, and
    // not 0.
    const Settings none{{"FoldingType", "Off"},      {"ZFoldHalfSheet", "Off"},
                        {"BookletFinishing", "Off"}, {"StapleInMenu", "Off"},
                        {"PunchHoleInMenu", "None"}, {"Collate", "On"}};
    auto with = [&](Settings changes) {
        Settings s = none;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    // The Z-fold baseline adds the fold and its binding side to the settings above. The binding
    // side matters, since a value that is neither left nor right gives no picture at all.
    const Settings zfold =
        with({{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "LeftBind"}});
    // Layers its changes over the Z-fold baseline in the same way, which lets a case replace the
    // binding side while the fold stays on.
    auto zwith = [&](Settings changes) {
        Settings s = zfold;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    struct Case {
        const char* what;
        Settings settings;
        LONG a, b;
    };
    // The order of precedence shows in the numbers: with both a fold and a staple set, the fold's
    // 55685 is shown. The "2Staple" setting serves as the edge for more than two staples: four
    // staples use it, and so does punching alone, where left, top and bottom give 55189, 55190 and
    // 55191 in the first set. Under the second mixed-size pattern a right-bound Z-fold with
    // staples gives 55246 instead of the 55245 of a right bind. Collate "Off" gives 10023 only
    // beside the other finishing settings; on its own it gives 0.
    const Case cases[] = {
        {"collated, nothing else", none, 10022, 0},
        {"not collated", with({{"Collate", "Off"}}), 10023, 0},
        {"a fold wins over staples",
         with({{"FoldingType", "ZTriFoldSingleOutside"}, {"StapleInMenu", "Staple1"}}), 55685, 0},
        {"an unknown fold", with({{"FoldingType", "Odd"}}), 0, 0},
        {"booklet fold and staple", with({{"BookletFinishing", "FoldAndStaple"}}), 55681, 0},
        {"one staple top right", with({{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}}),
         55122, 0},
        {"four staples take the two-staple edge",
         with({{"StapleInMenu", "Staple4"}, {"2Staple", "P_B_L_L"}}), 58004, 0},
        {"punching only, two holes on the left",
         with({{"PunchHoleInMenu", "2Hole"},
               {"HolePunchingSettings", "2_Holes"},
               {"2Staple", "P_L_L_T"}}),
         0, 55189},
        {"punching 2/4 holes on a ZQ model takes the second set",
         with({{"PunchHoleInMenu", "CoilPunch"},
               {"HolePunchingSettings", "2_4_Holes"},
               {"pfsst_FeatureSet", "ZQ"},
               {"2Staple", "P_R_L_B"}}),
         0, 55196},
        {"punching 2/4 holes with a coil punch elsewhere takes the first set",
         with({{"PunchHoleInMenu", "CoilPunch"},
               {"HolePunchingSettings", "2_4_Holes"},
               {"2Staple", "P_T_L_R"}}),
         0, 55190},
        {"coil punch without a hole count",
         with({{"PunchHoleInMenu", "CoilPunch"},
               {"HolePunchingSettings", "None"},
               {"CoilPunch", "True"},
               {"2Staple", "P_B_L_L"}}),
         0, 55191},
        {"Z-fold without staples, punched",
         zwith({{"PunchHoleInMenu", "2Hole"}, {"HolePunchingSettings", "3_Holes"}}), 0, 55248},
        {"Z-fold without staples or punching", zfold, 55252, 0},
        {"Z-fold right, two staples",
         zwith({{"ZFoldHalfSheetOrientation", "RightBind"}, {"StapleInMenu", "Staple2"}}), 55245,
         0},
        {"Z-fold one staple, left, bottom right",
         zwith({{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}), 55243, 0},
        {"Z-fold bound neither side", zwith({{"ZFoldHalfSheetOrientation", "Top"}}), 0, 0},
        {"the second mixed-size pattern binds Z-folds left",
         zwith({{"ZFoldHalfSheetOrientation", "RightBind"},
                {"pfsst_MixSizeSettingPattern", "Second"},
                {"FitToOrientation", "On"},
                {"EnableMixSizePrint", "True"},
                {"StapleInMenu", "Staple4"}}),
         55246, 0},
        // A model without a folding or booklet setting still shows its
        // staples and its collation.
        {"no fold or booklet settings",
         Settings{{"StapleInMenu", "Staple2"}, {"2Staple", "P_T_L_R"}}, 55152, 0},
        {"no finishing settings at all", Settings{{"Collate", "Off"}}, 0, 0},
    };
    for (const Case& c : cases) {
        // Both controls are asked for each case, so a change that makes the second one draw along
        // with the first is caught too.
        EXPECT_EQ(CBitmapCtrl_FinisherSummaryA::ChooseBitmapID(Reader(c.settings)), c.a) << c.what;
        EXPECT_EQ(CBitmapCtrl_FinisherSummaryB::ChooseBitmapID(Reader(c.settings)), c.b) << c.what;
    }
}

// The cells form three rows of seven, low, middle and high. A density from -3 to 3 fills density +
// 4 cells from the left, so -3 fills one, 0 fills four and 3 fills all seven. The cyan density is
// there as a decoy: it must not count while the target is magenta.
TEST(DensityIndicator, LevelsFillTheirRowsInTheTargetColour) {
    COLORREF cells[kIndicatorCells];
    CBitmapCtrl_Indicator::CellColours(Reader({{"TargetColor", "Magenta"},
                                               {"LowDensity_Magenta", "-3"},
                                               {"MiddleDensity_Magenta", "0"},
                                               {"HighDensity_Magenta", "3"},
                                               {"LowDensity_Cyan", "3"}}),
                                       cells);
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF expected[kIndicatorCells] = {
        0xF9A4F9, white,    white,    white,    white,    white,    white,  // low: M3 only
        0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, white,    white,    white,  // middle: to Standard
        0xCD1ECD, 0xCD1ECD, 0xCD1ECD, 0xCD1ECD, 0xCD1ECD, 0xCD1ECD, 0xCD1ECD,  // high: all
    };
    for (int i = 0; i < kIndicatorCells; ++i) EXPECT_EQ(cells[i], expected[i]) << i;

    // Another colour is yellow, with the yellow densities; an unreadable
    // density counts as 0, a value past the range fills nothing or all.
    EXPECT_EQ(CBitmapCtrl_Indicator::ColourIndex(Reader({{"TargetColor", "Green"}})), 2);
    // With no target colour set at all, the index is the same 2 as for a colour the control
    // doesn't know.
    EXPECT_EQ(CBitmapCtrl_Indicator::ColourIndex(Reader({})), 2);
    EXPECT_EQ(CBitmapCtrl_Indicator::DensityFeature(2, 1), "MiddleDensity_Yellow");
    EXPECT_EQ(CBitmapCtrl_Indicator::DensityFeature(3, 2), "HighDensity_Black");
    // Writes into the array still filled by the magenta call. The white expected in the first
    // cell, which was coloured before, shows that empty cells are written too and not just
    // skipped. The middle density isn't given, counts as 0 and fills four cells, so index 3 of
    // that row is coloured and index 4 is white.
    CBitmapCtrl_Indicator::CellColours(
        Reader(
            {{"TargetColor", "Green"}, {"LowDensity_Yellow", "-9"}, {"HighDensity_Yellow", "9"}}),
        cells);
    EXPECT_EQ(cells[0], white);
    // A COLORREF keeps red in its lowest byte, so 0x00FFFF is red plus green, which is yellow and
    // not cyan.
    EXPECT_EQ(cells[7 + 3], 0x00FFFF);
    EXPECT_EQ(cells[7 + 4], white);
    EXPECT_EQ(cells[14 + 6], 0x30CDCD);
}

// The title drops the ampersand of the keyboard shortcut and the leading spaces, and ends at a
// line break or before the %s, whichever comes first. Nothing is tidied after the cut, so "High
// Density (%s steps)" keeps its open bracket. An empty name gives an empty title.
TEST(DensityIndicator, RangeTitleIsTheFirstLineOfTheName) {
    struct Case {
        const char16_t* name;
        const char16_t* title;
    };
    const Case cases[] = {{u"&Low Density", u"Low Density"},
                          {u"  Middle\nDensity (%s)", u"Middle"},
                          {u"High Density (%s steps)", u"High Density ("},
                          {u"", u""}};
    for (const Case& c : cases) EXPECT_EQ(DensityRangeTitle(c.name), std::u16string(c.title));
}

// ---- Image-settings preview ----------------------------------------------------------

std::vector<RGBQUAD> Ramp() {
    std::vector<RGBQUAD> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                           static_cast<BYTE>((i * 7) & 0xFF), 0};
    return table;
}

// Compares the three colours only; the reserved byte of an entry has no part in what is shown.
bool Same(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

TEST(ImageSettingsPreview, MatrixOfNoChangeIsTheIdentity) {
    // The matrix is in fixed point with 65536 standing for 1.0. Its elements may be off by one
    // from rounding, yet the palette it is applied to has to come back exactly as it was.
    const ColorMatrix m = BuildColorMatrix(0, 0, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 65536 : 0, 1) << r << c;
    EXPECT_EQ(m.offset[0], 0);
    std::vector<RGBQUAD> table = Ramp();
    const std::vector<RGBQUAD> before = table;
    ApplyColorMatrix(m, table.data(), 0, 255);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(table[i], before[i])) << i;
}

// The lightness is limited to -100 to 100 and then halved, so 40 shifts by 20 while 250 shifts by
// 50, just as 100 does. The adjustment works in place, which is why each case starts with a new
// palette and a copy of it.
TEST(ImageSettingsPreview, LightnessShiftsHalfItsValueAndClampsBeyondTheRange) {
    struct Case {
        int lightness;
        int shift;
    };
    for (const Case c :
         {Case{100, 50}, Case{-100, -50}, Case{250, 50}, Case{-400, -50}, Case{40, 20}}) {
        std::vector<RGBQUAD> table = Ramp();
        const std::vector<RGBQUAD> before = table;
        ElementAdjustment a;
        // Both ends belong to the range: entries 2 and 127 are shifted, 1 and 128 are not.
        a.first = 2;
        a.last = 127;
        a.lightness = static_cast<std::int16_t>(c.lightness);
        ASSERT_TRUE(ApplyElementAdjustments(a, table.data(), 256, false));
        for (int i = 0; i < 256; ++i) {
            if (i < 2 || i > 127) {
                EXPECT_TRUE(Same(table[i], before[i])) << i;
                continue;
            }
            // The sum is computed as int, so it can leave the byte range before it is clamped.
            // Blue 10 with a shift of -50 becomes -40 and then 0, where byte arithmetic would wrap
            // round to 216.
            auto expect = [&](BYTE v) { return std::clamp(v + c.shift, 0, 255); };
            EXPECT_EQ(table[i].rgbBlue, expect(before[i].rgbBlue)) << c.lightness << " " << i;
            EXPECT_EQ(table[i].rgbRed, expect(before[i].rgbRed)) << c.lightness << " " << i;
        }
    }
}

TEST(ImageSettingsPreview, ModesAndMonochromeTouchTheirRangesOnly) {
    // Starts from a new ramp on each call, so the results of the two modes can be compared with
    // the same original.
    auto adjusted = [](const Settings& settings) {
        std::vector<RGBQUAD> table = Ramp();
        AdjustPreviewPalette(Reader(settings), table.data(), 256);
        return table;
    };
    const std::vector<RGBQUAD> before = Ramp();
    auto changed = [&](const std::vector<RGBQUAD>& t, int i) { return !Same(t[i], before[i]); };

    // Whole page: entries 2 to 127 by the whole-page lightness alone.
    const auto all = adjusted(
        {{"ElementSettingsMode", "All"}, {"LightnessAll", "60"}, {"LightnessText", "-80"}});
    // The samples lie on both sides of the range. The text lightness of -80 is set as well and
    // must have no effect in this mode; otherwise entry 100, a text entry, would not end exactly
    // 30 higher.
    for (int i : {0, 1, 128, 200, 255}) EXPECT_FALSE(changed(all, i)) << i;
    EXPECT_EQ(all[100].rgbBlue, std::min(255, before[100].rgbBlue + 30));

    // By element: text alone moves 98 to 113.
    const auto text = adjusted(
        {{"ElementSettingsMode", "Each"}, {"LightnessText", "-80"}, {"LightnessAll", "60"}});
    // Checks in both directions: the entries inside the range must change and those outside must
    // not. A lightness of -80 takes 40 from blue, which is at least 98 here, so clamping can't
    // hide a change.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(changed(text, i), i >= 98 && i <= 113) << i;

    // Monochrome: saturation is ignored, changed ranges end grey, and an
    // entry already grey keeps its value.
    std::vector<RGBQUAD> grey(256, RGBQUAD{90, 90, 90, 0});
    // The one coloured entry in a grey palette. RGBQUAD lists blue first, so this is blue 10,
    // green 200, red 30.
    grey[50] = RGBQUAD{10, 200, 30, 0};
    AdjustPreviewPalette(Reader({{"ColorSwitch", "Mono"}, {"SaturationImage", "100"}}), grey.data(),
                         256);
    EXPECT_EQ(grey[60].rgbRed, 90);
    EXPECT_EQ(grey[50].rgbRed, grey[50].rgbGreen);
    EXPECT_EQ(grey[50].rgbGreen, grey[50].rgbBlue);
    // The weights 85, 85 and 86 add up to 256, so the shift by 8 gives an entry that is already
    // grey its own value back, as with the 90 above. Here the sum is 3400 + 17200 = 20600, which
    // gives 80.
    EXPECT_EQ(grey[50].rgbRed, ((10 + 30) * 85 + 200 * 86) >> 8);
    // Either setting is enough for monochrome: OutputColor "Gray" here, ColorSwitch "Mono" above.
    // Without both, the preview is in colour.
    EXPECT_TRUE(IsMonochromePreview(Reader({{"OutputColor", "Gray"}})));
    EXPECT_FALSE(IsMonochromePreview(Reader({})));

    // A range that runs backwards or past the table is refused.
    ElementAdjustment backwards;
    backwards.first = 10;
    backwards.last = 5;
    EXPECT_FALSE(ApplyElementAdjustments(backwards, grey.data(), 256, false));
    ElementAdjustment past;
    // The range begins inside the 256 entries and ends beyond them. It has to be refused as a
    // whole, since applying it would write past the end of the palette.
    past.first = 250;
    past.last = 300;
    EXPECT_FALSE(ApplyElementAdjustments(past, grey.data(), 256, false));
    // A null palette is refused in the same way, even though a size of 256 is passed with it.
    EXPECT_FALSE(ApplyElementAdjustments(ElementAdjustment{}, nullptr, 256, false));
}

// A packed picture: header, colour table, rows.
std::vector<BYTE> PackedPicture(int bits, int width, int height, size_t cut = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    const size_t table = bits == 8 ? 256 : 0;
    // Rows are padded to a multiple of four bytes. Six pixels take 8 bytes at 8 bits and 20 at 24
    // bits, so the 8-bit picture of 6 by 4 is 40 + 1024 + 32 = 1096 bytes long.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    std::vector<BYTE> bytes(sizeof h + table * 4 + stride * height, 0);
    std::memcpy(bytes.data(), &h, sizeof h);
    // Green is left at the zero the buffer was filled with, so entry 50 is red 50, green 0, blue
    // 50.
    for (size_t i = 0; i < table; ++i) {
        bytes[sizeof h + i * 4] = static_cast<BYTE>(i);      // blue
        bytes[sizeof h + i * 4 + 2] = static_cast<BYTE>(i);  // red
    }
    // Every pixel shows entry 50 (an image entry).
    for (size_t i = sizeof h + table * 4; i < bytes.size(); ++i) bytes[i] = 50;
    bytes.resize(bytes.size() - cut);
    return bytes;
}

TEST(ImageSettingsPreview, AdjustedBitmapIsRecolouredAndOddPicturesAreLeftAlone) {
    // Lightness 100 shifts an image entry by 50, which turns entry 50 from (50, 0, 50) into the
    // (100, 50, 100) expected below.
    const auto reader = Reader({{"LightnessImage", "100"}});
    bool adjustable = false;
    std::vector<BYTE> picture = PackedPicture(8, 6, 4);
    HBITMAP bitmap = CBitmapCtrl_ImageSettingsPreview::CreateAdjustedBitmap(
        nullptr, picture.data(), picture.size(), reader, adjustable);
    ASSERT_TRUE(adjustable);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(100, 50, 100));
    // The bitmap has to be out of the device context before it is deleted, because GDI won't
    // delete one that is still selected. Deleting the returned bitmap is up to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    // A 24-bit picture is not recoloured (the plain loader takes it).
    picture = PackedPicture(24, 6, 4);
    EXPECT_EQ(CBitmapCtrl_ImageSettingsPreview::CreateAdjustedBitmap(
                  nullptr, picture.data(), picture.size(), reader, adjustable),
              nullptr);
    // The flag was still true from the first call, so this shows that the function clears it.
    // Together with the null result it tells the caller that the picture is of another kind, not
    // that creating the bitmap failed.
    EXPECT_FALSE(adjustable);
    // A truncated 256-colour picture gives none.
    for (size_t cut : {size_t{1}, size_t{24}, size_t{1030}}) {
        // The cuts reach different parts of the 1096 bytes: 1 shortens the last row, 24 leaves one
        // row of four, and 1030 leaves 66 bytes, so even the colour table is incomplete.
        picture = PackedPicture(8, 6, 4, cut);
        EXPECT_EQ(CBitmapCtrl_ImageSettingsPreview::CreateAdjustedBitmap(
                      nullptr, picture.data(), picture.size(), reader, adjustable),
                  nullptr)
            << cut;
    }
    picture = PackedPicture(8, 6, 4);
    // The buffer is whole, but the size passed is smaller than the 40-byte header. The function
    // must go by that size and not by what the header says.
    EXPECT_EQ(CBitmapCtrl_ImageSettingsPreview::CreateAdjustedBitmap(nullptr, picture.data(), 20,
                                                                     reader, adjustable),
              nullptr);
}

}  // namespace
