// The finishing preview's layer rules and tables, its state record and its
// icon tips; the mixed-size preview's state and composed layers.

#include "ui/featurecontrols/previews/finishing_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "map_data.h"
#include "ui/controls/tool_tip.h"
#include "ui/featurecontrols/previews/mix_size_layers.h"
#include "ui/featurecontrols/previews/mix_size_preview.h"

namespace {

using namespace Zqpf;
using maptest::MapData;
using T = FinishingTable;

// Checks how preview pictures are put together from ordered lists of bitmap layers. States are
// filled by hand or read from a settings table, the builders turn them into layers, and the lists
// are reduced to id and position and compared in order with literals or table entries. Separate
// tests pin the layer tables themselves, so a composition test can name an entry by index and
// leave its position to the table. The tip test follows the same settings into the texts shown
// over the preview, and the last tests do the same work for the mixed-size picture.
struct L {
    LONG id, x, y;
    bool operator==(const L&) const = default;
};
// Lets the test framework print a layer readably when a comparison fails; it is found because it
// stands in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const L& l) {
    return out << "{" << l.id << ", " << l.x << ", " << l.y << "}";
}
// Keeps the order of the layers, so a comparison of two results also checks their sequence. Other
// fields of a layer are left out.
std::vector<L> Of(const std::vector<BitmapLayer>& layers) {
    std::vector<L> out;
    for (const BitmapLayer& l : layers) out.push_back({l.bitmapId, l.x, l.y});
    return out;
}
// The checked access throws on an index past the table's end, which fails the test instead of
// reading stray memory.
L At(T table, size_t k) {
    const BitmapLayer& e = FinishingLayerTable(table).at(k);
    return {e.bitmapId, e.x, e.y};
}
// Both ends of the id range count as inside.
bool HasIdIn(const std::vector<BitmapLayer>& layers, LONG first, LONG last) {
    return std::any_of(layers.begin(), layers.end(), [&](const BitmapLayer& l) {
        return l.bitmapId >= first && l.bitmapId <= last;
    });
}

// Portrait document, one page per sheet, simplex, colour.
FinishingState Plain() {
    // The tests start from this state and change only the fields they are about, so a difference
    // from the plain layer list can be traced to those fields.
    FinishingState s;
    s.nupOrientation = 0;
    s.orientation = 1;
    s.sheetOrientation = 1;
    s.collate = 1;
    s.duplex = 1;
    s.pagesPerSheet = 1;
    s.imageOrder = 6;
    // One count sits in each byte, as "3x3" is read as 0x0303. The value has no effect on the
    // plain composition, which shows no poster layer.
    s.posterMode = 0x0404;
    // A start page is read as 1; with 2 the plain composition shows no inserts icon.
    s.bannerSheet = 2;
    return s;
}

TEST(FinishingLayers, TablesHaveTheirSizesRangesAndTellingRows) {
    struct Size {
        T table;
        size_t entries;
        LONG low, high;  // the ids the table uses (0 aside)
        size_t empty;
    };
    // The counts bear each other out. B9 has 144 entries of which 112 are empty, leaving 32, and
    // 26221 to 26252 is 32 ids; BC9 likewise leaves 24 entries for the 24 ids from 26253 to 26276.
    const Size sizes[] = {
        {T::Sheet, 2, 23301, 23302, 0},    {T::P1, 4, 23303, 23306, 0},
        {T::P2, 16, 23307, 23322, 0},      {T::P4, 96, 23323, 23418, 0},
        {T::P9, 32, 26181, 26212, 0},      {T::P32, 8, 23419, 23426, 0},
        {T::C1, 4, 23427, 23430, 0},       {T::CN, 48, 23431, 26220, 0},
        {T::X32, 32, 23471, 23502, 0},     {T::B1, 16, 23503, 23598, 0},
        {T::BN, 160, 23511, 23678, 0},     {T::B9, 144, 26221, 26252, 112},
        {T::BC1, 16, 23427, 23682, 4},     {T::BCN, 160, 23437, 23795, 36},
        {T::BC9, 144, 26253, 26276, 120},  {T::Bind, 8, 23796, 23803, 0},
        {T::Staple, 26, 23804, 23821, 4},  {T::Punch, 24, 23822, 23833, 0},
        {T::Subset, 4, 23834, 23837, 0},   {T::FsSub, 4, 23838, 23841, 0},
        {T::BSheet, 8, 23842, 23849, 0},   {T::BPages, 32, 23850, 23877, 4},
        {T::Border2, 16, 23878, 23893, 0}, {T::Border4, 32, 23894, 23925, 0},
        {T::Border8, 32, 23926, 23957, 0}, {T::BColor, 32, 23958, 23989, 0},
        {T::Fs, 4, 23838, 23841, 0},       {T::Poster, 32, 23990, 24021, 0},
        {T::Strip, 4, 24022, 24025, 0},    {T::Crop, 8, 24026, 24033, 0},
        {T::Icon0, 8, 24157, 24164, 0},    {T::Icon1, 2, 24165, 24166, 0},
        {T::Icon2, 72, 24174, 24244, 1},   {T::Icon3, 8, 24167, 24173, 1},
        {T::Icon4, 2, 24245, 24246, 0},    {T::Icon5, 9, 24247, 24255, 0},
    };
    for (const Size& s : sizes) {
        const auto& table = FinishingLayerTable(s.table);
        // A wrong size ends the test here, before the fixed indexes further down are used.
        ASSERT_EQ(table.size(), s.entries) << static_cast<int>(s.table);
        size_t empty = 0;
        for (const BitmapLayer& e : table) {
            // Entries with id 0 are only counted. Their position is not checked, and they would
            // otherwise fall below the low bound.
            if (e.bitmapId == 0) {
                ++empty;
                continue;
            }
            EXPECT_GE(e.bitmapId, s.low) << static_cast<int>(s.table);
            EXPECT_LE(e.bitmapId, s.high) << static_cast<int>(s.table);
            EXPECT_GE(e.x, 0);
            EXPECT_LT(e.x, kFinishingPictureWidth);
        }
        EXPECT_EQ(empty, s.empty) << static_cast<int>(s.table);
    }
    // Every inserts picture once; the id ranges used whole in index order.
    std::set<LONG> inserts;
    for (const BitmapLayer& e : FinishingLayerTable(T::Icon2))
        if (e.bitmapId != 0) inserts.insert(e.bitmapId);
    // The range 24174 to 24244 holds 71 ids, and 72 entries less one empty is also 71. With 71
    // different ids, none is left out and none is used twice.
    EXPECT_EQ(inserts.size(), 71u);
    // The range check above would accept ids lying in the gap between two blocks, so the entries
    // on both sides of the jump are pinned. In CN, 40 ids from 23431 reach 23470 at entry 39, and
    // the remaining 8 entries go from 26213 to 26220.
    EXPECT_EQ(At(T::CN, 39).id, 23470);
    EXPECT_EQ(At(T::CN, 40).id, 26213);
    EXPECT_EQ(At(T::B1, 7).id, 23510);
    EXPECT_EQ(At(T::B1, 8).id, 23591);
    EXPECT_EQ(At(T::BN, 80).id, 23599);
    EXPECT_EQ(At(T::B9, 48).id, 26221);
    EXPECT_EQ(At(T::B9, 143).id, 26252);
    // The 24 punch entries share 12 ids, so the ids start over: entry 13 has the second one,
    // 23823.
    EXPECT_EQ(At(T::Punch, 13).id, 23823);
    for (size_t k : {19, 20, 23, 24}) EXPECT_EQ(At(T::Staple, k).id, 0) << k;
    for (size_t k : {5, 6, 9, 10}) EXPECT_EQ(At(T::BC1, k).id, 0) << k;

    // Positions matter here as much as ids. Fs and FsSub, for example, both begin with picture
    // 23838 but place it at (98, 36) and at (133, 65).
    const std::pair<L, L> telling[] = {
        {At(T::Sheet, 0), {23301, 95, 15}},   {At(T::Sheet, 1), {23302, 87, 27}},
        {At(T::P1, 0), {23303, 104, 24}},     {At(T::P1, 3), {23306, 96, 36}},
        {At(T::Subset, 0), {23834, 135, 42}}, {At(T::Subset, 1), {23835, 79, 42}},
        {At(T::Fs, 0), {23838, 98, 36}},      {At(T::FsSub, 0), {23838, 133, 65}},
        {At(T::BPages, 1), {23850, 104, 22}}, {At(T::Icon2, 1), {24174, 2, 64}},
        {At(T::Icon2, 5), {24178, 2, 64}},    {At(T::Icon2, 6), {24191, 2, 64}},
        {At(T::C1, 1), {23428, 104, 101}},    {At(T::Bind, 6), {23802, 176, 19}},
        {At(T::BSheet, 7), {23849, 85, 38}},  {At(T::Icon5, 8), {24255, 36, 32}},
    };
    for (const auto& [got, want] : telling) EXPECT_EQ(got, want);
}

// The layer lists of whole compositions, by setting combination.
TEST(FinishingLayers, CompositionsChooseTheirLayers) {
    // The state and the expected layers are stored by value, so a block can go on changing its
    // state after adding a case without touching the earlier one.
    struct Case {
        const char* name;
        FinishingState state;
        std::string pdl;
        std::vector<L> layers;
        bool result;
    };
    std::vector<Case> cases;
    // The sheet comes first, then the page and the colour layer, and the icons at the left edge
    // come last.
    cases.push_back(
        {"plain portrait simplex colour",
         Plain(),
         "PCL",
         {{23301, 95, 15}, {23303, 104, 24}, {23427, 104, 24}, {24157, 2, 0}, {24166, 2, 32}},
         true});
    {
        FinishingState s = Plain();
        // Takes away the colour layer 23427 that the plain case has. Most of the following cases
        // set it to keep their lists short.
        s.mono = 1;
        s.collate = 0;  // the collate icon still shows, as entry 0
        cases.push_back({"mono, not collated",
                         s,
                         "PCL",
                         {{23301, 95, 15}, {23303, 104, 24}, {24157, 2, 0}, {24165, 2, 32}},
                         true});
    }
    {
        // Long edge on a portrait sheet, one staple top right: E is 1.
        FinishingState s = Plain();
        s.mono = 1;
        s.duplex = 2;
        s.stapleCode = 4;
        // The row is read from the table because the choice of entry is what counts: staple code 4
        // on this duplex sheet leads to entry 6. Likewise 23505 is B1's entry 2, from 23503 + 2,
        // and 23797 is Bind's entry 1.
        const BitmapLayer& staple = FinishingLayerTable(T::Staple)[6];
        cases.push_back({"duplex with far-edge staple",
                         s,
                         "PCL",
                         {{23301, 95, 15},
                          {23303, 104, 24},
                          {23505, At(T::B1, 2).x, At(T::B1, 2).y},
                          {23797, 95, 7},
                          {staple.bitmapId, staple.x, staple.y},
                          {24157, 2, 0},
                          {24166, 2, 32}},
                         true});
    }
    {
        // Two pages per sheet, portrait documents, automatic direction:
        // landscape sheet, pages at (96, 36).
        FinishingState s = Plain();
        s.mono = 1;
        s.pagesPerSheet = 2;
        s.sheetOrientation = 2;
        s.imageOrder = 1;
        s.imageRotation = 3;  // every page turns: R 1, icon entry 3
        // The landscape sheet is entry 1 of its table. Picture 23308 is entry 1 of P2, whose ids
        // start at 23307, and the icon is 24157 + 3 = 24160.
        cases.push_back({"2-up",
                         s,
                         "PCL",
                         {{23302, 87, 27}, {23308, 96, 36}, {24160, 2, 0}, {24166, 2, 32}},
                         true});
    }
    {
        // Inserts: a blank front cover alone is entry 4; a banner start page
        // and a printed transparency select their own.
        FinishingState s = Plain();
        s.mono = 1;
        s.frontCover = 1;
        // Entry 1 of the inserts table is 24174, so entry 4 is 24177.
        cases.push_back(
            {"blank front cover",
             s,
             "PCL",
             {{23301, 95, 15}, {23303, 104, 24}, {24157, 2, 0}, {24166, 2, 32}, {24177, 2, 64}},
             true});
        // The cover is switched off again because the state is reused; otherwise its icon would
        // appear in the next list too.
        s.frontCover = 0;
        s.watermark = 1;
        s.formOverlay = 1;
        s.mixedSizes = 1;
        s.punchCode = 5;
        s.punchHoles = 1;
        s.foldCode = 1;
        s.zFoldRight = 1;
        // The punch layer belongs to the picture and so stands before the icons. The last three
        // ids expected below come from Icon3, Icon4 and Icon5, none of which the plain state
        // shows.
        const BitmapLayer& punch = FinishingLayerTable(T::Punch)[2];
        cases.push_back({"overlays, mixed-size punch, Z-fold right",
                         s,
                         "PCL",
                         {{23301, 95, 15},
                          {23303, 104, 24},
                          {punch.bitmapId, punch.x, punch.y},
                          {24157, 2, 0},
                          {24166, 2, 32},
                          {24169, 2, 96},
                          {24245, 36, 0},
                          {24248, 36, 32}},
                         true});
    }
    {
        // Poster 1x3: the plain composition and a strip, no crop marks.
        FinishingState s = Plain();
        s.mono = 1;
        s.pageLayout = 1;
        s.posterMode = 0x0103;
        // Crop marks are on, yet the 1x3 list holds no crop layer. The 2x2 case keeps the same
        // value and does get one.
        s.posterCropMarks = 1;
        cases.push_back(
            {"poster strip",
             s,
             "PCL",
             {{23301, 95, 15}, {23303, 104, 24}, {24022, 93, 14}, {24157, 2, 0}, {24166, 2, 32}},
             true});
        // With 2x2 a single poster picture replaces the sheet and page layers. Its id works out as
        // (1 * 4 + 1) * 2 = 10, so 23990 + 10 = 24000, and the crop layer is 24026 + 5 = 24031.
        s.posterMode = 0x0202;
        // Landscape also moves the first icon to entry 4, 24161.
        s.orientation = 2;
        cases.push_back({"poster 2x2 with crop marks",
                         s,
                         "PCL",
                         {{23990 + ((0 * 2 + 1) * 4 + 1) * 2, 86, 28},
                          {24026 + 1 * 4 + 1, 87, 29},
                          {24161, 2, 0},
                          {24166, 2, 32}},
                         true});
    }
    {
        // A booklet on another PDL: no subset layers; pages only with the
        // rotation digit 1.
        FinishingState s = Plain();
        s.mono = 1;
        s.pageLayout = 2;
        s.divide = 1;
        // The booklet sheet 23842 is entry 0 of its own table and takes the place of the ordinary
        // sheet layer.
        cases.push_back({"booklet without GWL",
                         s,
                         "PCL",
                         {{23842, 100, 13}, {24157, 2, 0}, {24166, 2, 32}},
                         true});
        // Turning the pages changes two things: entry 1 of BPages, 23850, joins the list, and the
        // first icon moves from 24157 to 24160.
        s.imageRotation = 3;
        cases.push_back({"booklet, turned pages",
                         s,
                         "PCL",
                         {{23842, 100, 13}, {23850, 104, 22}, {24160, 2, 0}, {24166, 2, 32}},
                         true});
    }
    {
        // On GWL with 2 pages per sheet the subsets are the booklet sheet
        // and pages shifted by the S B case.
        FinishingState s = Plain();
        s.mono = 1;
        s.pageLayout = 2;
        s.divide = 1;
        s.pagesPerSheet = 2;
        s.imageOrder = 1;
        // Portrait, automatic: landscape sheet, S 1; G inverts it on GWL.
        const L sheet = At(T::BSheet, 4 + 2);
        const L pages = At(T::BPages, 8 + 0);
        const L order = At(T::Border2, 0);
        cases.push_back({"GWL booklet with subsets",
                         s,
                         "GWL",
                         {{sheet.id, sheet.x + 29, sheet.y + 35},
                          {pages.id, pages.x + 29, pages.y + 35},
                          sheet,
                          pages,
                          order,
                          {24157, 2, 0},
                          {24166, 2, 32}},
                         true});
    }
    {
        // A composition that fails adds no icons; an unknown layout nothing.
        FinishingState s = Plain();
        // Three pages per sheet is a count the booklet composition cannot build.
        s.pagesPerSheet = 3;
        std::vector<BitmapLayer> layers;
        s.pageLayout = 2;
        EXPECT_FALSE(BuildFinishingLayers(s, "PCL", layers));
        // The ids 24157 to 24255 run without a gap through Icon0 to Icon5, so this rules out all
        // the icons at once.
        EXPECT_FALSE(HasIdIn(layers, 24157, 24255));
        layers.clear();
        s = Plain();
        s.pageLayout = 7;
        EXPECT_FALSE(BuildFinishingLayers(s, "PCL", layers));
        EXPECT_TRUE(layers.empty());
        // A fold code above 6 fails the last icon and so the result.
        s = Plain();
        // The failure comes after the earlier icons were added, so the list is partly filled
        // although the result is false. Only the return value tells whether a composition is
        // complete.
        s.foldCode = 7;
        layers.clear();
        EXPECT_FALSE(BuildFinishingLayers(s, "PCL", layers));
        EXPECT_TRUE(HasIdIn(layers, 24165, 24166));
    }
    for (const Case& c : cases) {
        // A fresh list for each case keeps layers of one composition out of the next.
        std::vector<BitmapLayer> layers;
        EXPECT_EQ(BuildFinishingLayers(c.state, c.pdl, layers), c.result) << c.name;
        EXPECT_EQ(Of(layers), c.layers) << c.name;
    }
}

// Option names go in and the numeric codes used by the composition tests come out. Some features
// are left out on purpose, and reading still succeeds.
TEST(FinishingState, SettingsBecomeTheirCodes) {
    MapData data;
    data.options = {{"NupOrientation", "Auto"},
                    {"Orientation", "Landscape"},
                    {"Collate", "On"},
                    {"Duplex", "DuplexLongEdge"},
                    {"ColorMode", "Color"},
                    {"OutputColor", "Gray"},
                    {"MultipleUp", "2Up"},
                    {"ImageOrder", "Converse_Horz"},
                    {"PageLayout", "Poster"},
                    {"PosterMode", "3x3"},
                    {"PosterCropMarks", "Off"},
                    {"Divide", "AutoSubsets"},
                    {"ImageRotation", "Portrait"},
                    {"PunchHoleInMenu", "3Hole"},
                    {"BannerSheet", "StartPage"},
                    {"EnableMixSizePrint", "False"},
                    {"ZFoldHalfSheetOrientation", "LeftBind"},
                    {"FoldingType", "BiFoldSingleOutside"},
                    {"HFDateToPrint", "On"}};
    data.wide = {{"wmName", u"Draft"}};
    FinishingState s;
    ASSERT_TRUE(ReadFinishingState(&data, s));
    EXPECT_EQ(s.nupOrientation, 0);
    EXPECT_EQ(s.orientation, 2);
    EXPECT_EQ(s.collate, 1u);
    EXPECT_EQ(s.duplex, 2);
    EXPECT_EQ(s.mono, 1);  // grey output under colour mode
    EXPECT_EQ(s.pagesPerSheet, 2);
    EXPECT_EQ(s.imageOrder, 2);
    EXPECT_EQ(s.pageLayout, 1);
    // Three in the high byte and three in the low byte.
    EXPECT_EQ(s.posterMode, 0x0303);
    EXPECT_EQ(s.posterCropMarks, 0u);
    EXPECT_EQ(s.watermark, 1);
    EXPECT_EQ(s.divide, 1);
    EXPECT_EQ(s.imageRotation, 2);
    // This is a code and not the number of holes: "3Hole" gives 2.
    EXPECT_EQ(s.punchHoles, 2);
    EXPECT_EQ(s.bannerSheet, 1);
    EXPECT_EQ(s.mixedSizes, 0u);
    EXPECT_EQ(s.zFoldRight, 0);
    EXPECT_EQ(s.outsideFold, 1);
    // The date alone is enough to turn the header and footer on.
    EXPECT_EQ(s.headerFooter, 1u);
    // Unreadable features count as "not": the switches tested with "is not"
    // come out on.
    EXPECT_EQ(s.ohpInsert, 1u);
    EXPECT_EQ(s.separators, 1);
    EXPECT_EQ(s.bindEdge, 1);
    // Only a null settings table makes the read fail in this test.
    EXPECT_FALSE(ReadFinishingState(nullptr, s));

    struct Colour {
        const char* mode;
        const char* output;
        bool colour;
    };
    // Grey output takes the colour away only when the mode is "Color". With mode "Auto" the same
    // output still previews in colour, and mode "Mono" is without colour under automatic output.
    for (const Colour& c : {Colour{"Mono", "Auto", false}, Colour{"Color", "Gray", false},
                            Colour{"Auto", "Gray", true}, Colour{"Color", "Auto", true}}) {
        MapData d;
        d.options = {{"ColorMode", c.mode}, {"OutputColor", c.output}};
        EXPECT_EQ(IsColorPreview(&d), c.colour) << c.mode << " " << c.output;
    }
}

// Records the tool ids in the order they arrive and reports success without calling the base
// class, so registration can be checked by itself.
class RecordingTip : public CToolTip {
  public:
    std::vector<UINT_PTR> added;
    bool AddToolRect(UINT_PTR id, const RECT&, const char16_t*) override {
        added.push_back(id);
        return true;
    }
};

// The settings tables with the list of the printed header and footer items.
class TipData : public MapData {
  public:
    std::vector<std::string> printedItems;
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        // Other features fail, so the printed items are the one list this data can supply.
        if (feature != "HFPrintedItems") return E_FAIL;
        names = printedItems;
        return S_OK;
    }
};

TEST(FinishingTips, TextsNameTheSettingsAndAFailureStopsTheLaterTips) {
    TipData data;
    data.printedItems = {"UserName", "Date"};
    data.options = {
        {"Orientation", "Portrait"}, {"ImageRotation", "Off"},     {"Collate", "On"},
        {"AddFrontCover", "On"},     {"BannerSheet", "StartPage"}, {"FormOverlay", "Off"},
        {"StapleInMenu", "Staple1"}, {"PunchHoleInMenu", "None"},  {"EnableMixSizePrint", "True"},
        {"FoldingType", "Off"},      {"ZFoldHalfSheet", "On"}};
    // The ampersands mark menu letters and must not reach the tips: "C&ollate" is expected as
    // "Collate".
    data.featureNames = {{"Orientation", u"&Orientation"},  {"Collate", u"C&ollate"},
                         {"AddFrontCover", u"Front cover"}, {"BannerSheet", u"Banner"},
                         {"StapleInMenu", u"Staple"},       {"EnableMixSizePrint", u"Mixed sizes"},
                         {"ZFoldHalfSheet", u"Z-fold"}};
    data.optionNames = {{{"Orientation", "Portrait"}, u"&Portrait"},
                        {{"Collate", "On"}, u"On"},
                        {{"AddFrontCover", "On"}, u"On"},
                        {{"BannerSheet", "StartPage"}, u"Start page"},
                        {{"StapleInMenu", "Staple1"}, u"One staple"},
                        {{"ZFoldHalfSheet", "On"}, u"On"}};
    // The first string joins a name to its option and the second separates the lines of a tip,
    // which gives "Front cover: On" and "Banner: Start page" on two lines.
    data.strings = {{26300, u": "}, {26301, u"\n"}, {26302, u"On"}};
    RecordingTip tip;
    CFinishingBitmapTT tips(&tip, &data, nullptr, 1.0, 1.0);
    EXPECT_FALSE(tips.BuildTexts());  // no table before the tools exist
    ASSERT_TRUE(tips.RegisterTools());
    EXPECT_EQ(tip.added, (std::vector<UINT_PTR>{23300, 23301, 23302, 23303, 23304, 23305}));
    EXPECT_TRUE(tips.BuildTexts());
    // Fetched once and read after later builds as well, so the records have to stay in place while
    // BuildTexts rewrites them.
    const auto* t = tips.GetTexts();
    EXPECT_EQ(std::u16string(t[0].text), u"Orientation: Portrait");
    EXPECT_EQ(std::u16string(t[1].text), u"Collate: On");
    EXPECT_EQ(std::u16string(t[2].text), u"Front cover: On\nBanner: Start page");
    // Two items are listed as printable, but neither has its own switch on, and the listing alone
    // gives no line.
    EXPECT_EQ(t[3].shown, 0u);  // no overlay, no header or footer item on
    // The punch setting "None" adds no line between the other two.
    EXPECT_EQ(std::u16string(t[4].text), u"Staple: One staple\nMixed sizes: On");
    EXPECT_EQ(std::u16string(t[5].text), u"Z-fold: On");
    for (size_t i : {0, 1, 2, 4, 5}) EXPECT_EQ(t[i].shown, 1u) << i;

    // One header/footer line however many items are on; the form overlay.
    data.options["HFUserNameToPrint"] = "On";
    data.options["HFDateToPrint"] = "On";
    data.options["FormOverlay"] = "On";
    data.featureNames["FormOverlay"] = u"Form";
    data.optionNames[{"FormOverlay", "On"}] = u"On";
    data.strings[20510] = u"Header/Footer";
    EXPECT_TRUE(tips.BuildTexts());
    EXPECT_EQ(std::u16string(t[3].text), u"Header/Footer: On\nForm: On");

    // Without mixed sizes tip 4 stays empty whatever staples say.
    data.options["EnableMixSizePrint"] = "False";
    // A tip left empty by the settings is not a failure, so the result stays true.
    EXPECT_TRUE(tips.BuildTexts());
    EXPECT_EQ(t[4].shown, 0u);
    EXPECT_EQ(t[4].text[0], u'\0');

    // A name that cannot be read empties its tip and keeps the later ones.
    data.featureNames.erase("AddFrontCover");
    // The banner's name can still be read, but it shares tip 2 with the front cover and is hidden
    // along with it.
    EXPECT_FALSE(tips.BuildTexts());
    EXPECT_EQ(t[2].shown, 0u);
    EXPECT_EQ(std::u16string(t[5].text), u"Z-fold: On");

    // A text longer than the record is cut at its 255 characters.
    data.featureNames["AddFrontCover"] = std::u16string(400, u'x');
    // Cutting does not count as a failure. The 400 letters of the name fill the text, so the
    // option and the banner line after it are lost.
    EXPECT_TRUE(tips.BuildTexts());
    EXPECT_EQ(std::u16string(t[2].text).size(), 255u);
}

// ---- The mixed-size preview composed from layers ------------------------------------------

void MixSettings(MapData& data) {
    data.options = {{"Orientation", "Portrait"},
                    {"MixPageOrientation", "Portrait"},
                    {"PaperSize", "A3"},
                    {"StapleInMenu", "Off"},
                    {"ImageRotation", "Off"},
                    {"ZFoldHalfSheet", "On"},
                    {"PunchHoleInMenu", "None"},
                    {"EnableMixSizePrint", "True"},
                    {"ZFoldHalfSheetOrientation", "LeftBind"}};
    data.macros = {{"@CM_PaperSize_Small", {"A4", "B5", "Letter", "16KAI", "16KAI_GCO"}},
                   {"@CM_PaperSize_Big", {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"}}};
}

// Builds the key map that BuildMixSizeLayers is given. If a key occurred twice, the later row
// would win.
std::map<std::string, BitmapLayer> Keys() {
    std::map<std::string, BitmapLayer> keys;
    size_t count = 0;
    const MixedSizeLayerRow* rows = MixedSizeLayerRows(count);
    for (size_t i = 0; i < count; ++i)
        keys[rows[i].key] = {rows[i].bitmapId, rows[i].x, rows[i].y, 3};
    return keys;
}

// Looks the key up by name and not in the map above, so expected and built layers come by separate
// routes. The check is a non-fatal one because a fatal assertion needs a function returning void.
L Key(const std::string& key) {
    BitmapLayer layer;
    EXPECT_TRUE(FindMixedSizeLayer(key, layer)) << key;
    return {layer.bitmapId, layer.x, layer.y};
}
L Row(int step, size_t k) {
    const BitmapLayer& e = MixSizeLayerTable(step).at(k);
    return {e.bitmapId, e.x, e.y};
}

TEST(MixSizeLayers, StatesAndLayersFollowTheSettings) {
    constexpr SHORT kNone = MixPictureState::kNone;
    MapData data;
    MixSettings(data);
    // A small paper, mixed pages landscape, nothing else.
    data.options["PaperSize"] = "A4";
    data.options["MixPageOrientation"] = "Landscape";
    data.options["ZFoldHalfSheet"] = "Off";
    MixPictureState s;
    ASSERT_TRUE(ComputeMixPictureState(&data, s));
    EXPECT_EQ(s, (MixPictureState{0, 4, kNone, 0, 0, 1, 0}));
    std::vector<BitmapLayer> layers;
    const auto keys = Keys();
    // A step that finds nothing makes the result false but does not stop the ones after it.
    EXPECT_FALSE(BuildMixSizeLayers(&data, s, keys, layers));  // step 6 finds none
    EXPECT_EQ(Of(layers), (std::vector<L>{Row(1, 0), Row(2, 4), Row(3, 0), Row(4, 4), Row(5, 4),
                                          Row(7, 0), Row(8, 0)}));
    // Step 6 added nothing, so index 5 already belongs to step 7 and index 6 to step 8.
    EXPECT_EQ(layers[5].bitmapId, 0);  // steps 7 and 8 add empty rows
    EXPECT_EQ(layers[6].bitmapId, 0);

    // A3 with a left Z-fold only: the keyed steps use their keys; step 6's
    // key "lp" is missing and its case none.
    MixSettings(data);
    ASSERT_TRUE(ComputeMixPictureState(&data, s));
    EXPECT_EQ(s.zFoldBinding, 1);
    EXPECT_EQ(s.foldCase, kNone);
    layers.clear();
    EXPECT_FALSE(BuildMixSizeLayers(&data, s, keys, layers));
    // Step 4 uses its table row even here, as do steps 7 and 8.
    EXPECT_EQ(Of(layers), (std::vector<L>{Key("lpl"), Key("lA4pp"), Key("lbp"), Row(4, s.pageCase),
                                          Key("lA3p"), Row(7, s.stapleCase), Row(8, s.punchCase)}));
    // Landscape, bound right: step 6 takes "rl"; rotation "All" marks the
    // keys of steps 2 and 5.
    data.options["Orientation"] = "Landscape";
    data.options["ZFoldHalfSheetOrientation"] = "RightBind";
    data.options["ImageRotation"] = "All";
    ASSERT_TRUE(ComputeMixPictureState(&data, s));
    layers.clear();
    BuildMixSizeLayers(&data, s, keys, layers);
    // Eight layers mean that no step was skipped, so index n belongs to step n + 1 below.
    ASSERT_EQ(layers.size(), 8u);
    // The key is put together from the settings: "r" for bound right, "A4", "l" for landscape, "p"
    // for portrait mixed pages, and a last "r" for the rotation. The earlier "lA4pp" is the
    // left-bound portrait form without rotation.
    EXPECT_EQ(Of(layers)[1], Key("rA4lpr"));
    EXPECT_EQ(Of(layers)[4], Key("rA3lr"));
    EXPECT_EQ(Of(layers)[5], Key("rl"));
    // With a staple the keyed steps take their rows, step 6 still its key.
    data.options["StapleInMenu"] = "Staple1";
    ASSERT_TRUE(ComputeMixPictureState(&data, s));
    layers.clear();
    BuildMixSizeLayers(&data, s, keys, layers);
    ASSERT_EQ(layers.size(), 8u);
    EXPECT_EQ(Of(layers)[0], Row(1, s.sheetCase));
    EXPECT_EQ(Of(layers)[5], Key("rl"));
    // The staple now selects a real picture in step 7, which was an empty row in the first case.
    EXPECT_NE(Of(layers)[6].id, 0);

    // A paper in neither macro list: the single sheet only.
    MixSettings(data);
    data.options["PaperSize"] = "Legal";
    data.options["Orientation"] = "Landscape";
    ASSERT_TRUE(ComputeMixPictureState(&data, s));
    EXPECT_EQ(s.mixActive, 0);
    EXPECT_EQ(s.pageCase, kNone);
    layers.clear();
    // A single sheet is a complete picture, so the result is true here, unlike in the mixed cases
    // that lack step 6.
    EXPECT_TRUE(BuildMixSizeLayers(&data, s, keys, layers));
    EXPECT_EQ(Of(layers), (std::vector<L>{{56569, 0, 0}}));
    // A paper the name table lacks counts as A4.
    data.options["PaperSize"] = "Unknown";
    MixPictureState unknown;
    ComputeMixPictureState(&data, unknown);
    data.options["PaperSize"] = "A4";
    MixPictureState a4;
    ComputeMixPictureState(&data, a4);
    // Both states are computed from the same settings apart from the paper, so equal cases show
    // the fallback.
    EXPECT_EQ(unknown.sheetCase, a4.sheetCase);
    EXPECT_EQ(unknown.pageCase, a4.pageCase);
}

TEST(MixSizeLayers, TablesHoldTheirRows) {
    EXPECT_EQ(MixSizeLayerTable(1).size(), 8u);
    EXPECT_EQ(MixSizeLayerTable(3).size(), 8u);
    EXPECT_EQ(MixSizeLayerTable(7).size(), 12u);
    EXPECT_EQ(MixSizeLayerTable(8).size(), 16u);
    // The loop below indexes these three tables up to 255, so a wrong size has to end the test
    // first.
    for (int step : {2, 4, 5}) ASSERT_EQ(MixSizeLayerTable(step).size(), 256u);
    std::set<LONG> t5;
    for (size_t k = 0; k < 256; ++k) {
        // Bit 0x10 stands for the big paper and bit 0x80 for the Z-fold. Index 16 has only the
        // first and qualifies; 128 and 144 have the Z-fold bit and do not.
        const bool bigWithoutZFold = (k & 0x90) == 0x10;
        // Steps 2 and 4 complement each other: at any index one has a picture and the other an
        // empty row. Step 4 fills the 64 indexes that qualify and step 2 the other 192.
        EXPECT_EQ(Row(2, k).id == 0, bigWithoutZFold) << k;
        EXPECT_EQ(Row(4, k).id != 0, bigWithoutZFold) << k;
        EXPECT_NE(Row(5, k).id, 0);
        if (Row(2, k).id != 0) {
            EXPECT_GE(Row(2, k).id, 24040);
            EXPECT_LE(Row(2, k).id, 24119);
        }
        if (Row(4, k).id != 0) {
            EXPECT_GE(Row(4, k).id, 24124);
            EXPECT_LE(Row(4, k).id, 24139);
        }
        t5.insert(Row(5, k).id);
    }
    // The 256 entries of step 5 share 24 pictures, so many setting combinations look alike in that
    // step.
    EXPECT_EQ(t5.size(), 24u);
    // Neighbouring indexes may share a position and differ only in picture, as entries 0 and 3 of
    // step 2 do. The row of table 0 is the single sheet that the Legal case above expects.
    const std::pair<L, L> telling[] = {
        {Row(2, 0), {24040, 80, 44}},   {Row(2, 3), {24041, 80, 44}},
        {Row(2, 5), {24043, 75, 57}},   {Row(2, 128), {24056, 97, 87}},
        {Row(4, 16), {24124, 68, 26}},  {Row(4, 19), {24125, 68, 26}},
        {Row(5, 0), {24140, 35, 53}},   {Row(5, 3), {24141, 35, 53}},
        {Row(5, 144), {24148, 41, 51}}, {Row(0, 1), {56569, 0, 0}},
        {Row(6, 0), {24156, 52, 39}},   {Row(8, 15), {23830, 45, 21}},
    };
    for (const auto& [got, want] : telling) EXPECT_EQ(got, want);
}

}  // namespace
