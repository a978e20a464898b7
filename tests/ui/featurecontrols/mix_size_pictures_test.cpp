// The mixed-size preview pictures: the code-bit table, the picture table's
// order and the two designs' choices, and the dialog's explanation text.

#include "ui/featurecontrols/previews/mix_size_pictures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "map_data.h"
#include "ui/dialogs/mixed_size.h"

namespace {

using namespace Zqpf;
using maptest::MapData;

// Fills a manager with a complete, readable baseline: mixed-size printing on, A4, both
// orientations portrait, no finishing. The tests then change single settings and check the picture
// number, pattern code or text that results. Both maps are assigned whole, so the call must come
// before a test's own changes or it wipes them out.
void MixedDefaults(MapData& data) {
    data.options = {{"PunchHoleInMenu", "None"},
                    {"ZFoldHalfSheet", "Off"},
                    {"ZFoldHalfSheetOrientation", "LeftBind"},
                    {"MixPageOrientation", "Portrait"},
                    {"Orientation", "Portrait"},
                    {"ImageRotation", "Off"},
                    {"StapleInMenu", "Off"},
                    {"PaperSize", "A4"},
                    {"EnableMixSizePrint", "True"},
                    {"FitToOrientation", "Off"},
                    {"BindPosition", "Pattern1"}};
    // Legal is in neither list, which is why the tests use it as the paper without a size class.
    data.macros = {{"@CM_PaperSize_Small", {"A4", "B5", "Letter", "16KAI", "16KAI_GCO"}},
                   {"@CM_PaperSize_Big", {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"}}};
    data.featureNames = {{"MixSizeInfo_A", u"text A"}, {"MixSizeInfo_B", u"text B"}};
}

TEST(MixPictures, PictureTableHoldsEveryCodeOnceInItsOrder) {
    const auto& rows = MixPictureRows();
    // Bits 3 to 5 count up first, in steps of 8 from 1024 to 1080; only then is bit 2 set, which
    // makes the ninth code 1028.
    const std::pair<LONG, LONG> first[] = {{1024, 55800}, {1032, 55801}, {1040, 55802},
                                           {1048, 55803}, {1056, 55804}, {1064, 55805},
                                           {1072, 55806}, {1080, 55807}, {1028, 55808}};
    for (size_t i = 0; i < std::size(first); ++i) {
        EXPECT_EQ(rows[i].code, first[i].first) << i;
        EXPECT_EQ(rows[i].bitmap, first[i].second) << i;
    }
    // The last regular code is 2048 + 512 + 253: the upper paper bit, staple value 2, and all of
    // the low eight bits except bit 1. The two codes after it are the single-size pictures,
    // portrait then landscape.
    EXPECT_EQ(rows[767].code, 2813);
    EXPECT_EQ(rows[767].bitmap, 56567);
    EXPECT_EQ(rows[768].code, 4096);
    EXPECT_EQ(rows[768].bitmap, 56568);
    EXPECT_EQ(rows[769].code, 4097);
    EXPECT_EQ(rows[769].bitmap, 56569);
    std::set<LONG> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Picture numbers run without gaps, so a row's position fixes its picture; inserting or
        // moving a row shifts the numbers behind it.
        EXPECT_EQ(rows[i].bitmap, static_cast<LONG>(55800 + i));
        codes.insert(rows[i].code);
        // 768 is 2 papers times 3 staple values times 128 combinations of the seven free low bits.
        // The two single-size rows behind them do not follow this bit layout.
        if (i < 768) {
            // Never bit 1, exactly one paper bit, staples 0 to 2.
            EXPECT_EQ(rows[i].code & 2, 0);
            EXPECT_NE(((rows[i].code >> 10) & 3), 0);
            EXPECT_NE(((rows[i].code >> 10) & 3), 3);
            EXPECT_LT(((rows[i].code >> 8) & 3), 3);
        }
    }
    // A repeated code would collapse in the set and make it smaller than the table.
    EXPECT_EQ(codes.size(), rows.size());
}

TEST(MixPictures, CodeBitTableMatchesItsRows) {
    const auto& bits = MixCodeBits();
    // A fatal check, so the lookups below run only on a table of the expected length.
    ASSERT_EQ(bits.size(), 30u);
    // Shared values: any holes count once, two and four staples alike.
    auto value = [&](const std::string& feature, const std::string& option) {
        for (const MixCodeBit& row : bits)
            if (row.feature == feature && row.option == option) return row.value << row.shift;
        // Marks an option without a row. Zero would not do, since it could also be the value of a
        // row that sets no bit.
        return static_cast<LONG>(-1);
    };
    EXPECT_EQ(value("PunchHoleInMenu", "2Hole"), 1);
    EXPECT_EQ(value("PunchHoleInMenu", "4Hole"), 1);
    EXPECT_EQ(value("StapleInMenu", "Staple2"), value("StapleInMenu", "Staple4"));
    // 192 is 128 + 64, so this option sets bits 6 and 7 together.
    EXPECT_EQ(value("ImageRotation", "All"), 192);
    EXPECT_EQ(value("PaperSize", "16KAI_GCO"), 1024);
    EXPECT_EQ(value("PaperSize", "8KAI_GCO"), 2048);
    EXPECT_EQ(value("ZFoldHalfSheetOrientation", "RightBind"), 8);
    EXPECT_EQ(value("PaperSize", "Legal"), -1);
}

TEST(MixPictures, SettingsChooseThePicture) {
    struct Case {
        std::map<std::string, std::string> changes;
        LONG picture;
    };
    const Case cases[] = {
        {{{"PaperSize", "A3"}}, 55864},
        {{{"PaperSize", "A4"}}, 55800},
        {{{"Orientation", "Landscape"}, {"StapleInMenu", "Staple2"}, {"PunchHoleInMenu", "4Hole"}},
         56444},
        {{{"Orientation", "Landscape"}, {"StapleInMenu", "Staple4"}, {"PunchHoleInMenu", "2Hole"}},
         56444},
        // A paper the pictures do not know: the single-size portrait picture,
        // whatever the orientation.
        {{{"PaperSize", "Legal"}, {"Orientation", "Landscape"}}, 56568},
    };
    for (const Case& c : cases) {
        // Manager and code object are new for each case because CMixBitmapCodes carries setting
        // values from one computation to the next.
        MapData data;
        MixedDefaults(data);
        for (const auto& [feature, option] : c.changes) data.options[feature] = option;
        CMixBitmapCodes codes;
        codes.LoadBitmapTable();
        // With only the paper changed from A4 to A3 the picture goes from 55800 to 55864, which is
        // 64 rows further on.
        EXPECT_EQ(codes.ComputePictureID(&data), c.picture) << c.changes.begin()->second;
    }
}

TEST(MixPictures, FallbacksFollowTheOrientation) {
    MapData data;
    MixedDefaults(data);
    CMixBitmapCodes empty;
    // Without LoadBitmapTable there is no row to match, so the orientation alone picks between the
    // two single-size pictures.
    EXPECT_EQ(empty.ComputePictureID(&data), 56568);
    data.options["Orientation"] = "Landscape";
    EXPECT_EQ(empty.ComputePictureID(&data), 56569);
    // No dialog, so the check box is not checked: the fallback.
    CMixBitmapCodes codes;
    codes.LoadBitmapTable();
    data.options["PaperSize"] = "Legal";
    // For the same paper and orientation ComputePictureID gives 56568 in the test above; here the
    // fallback follows the orientation and gives 56569.
    EXPECT_EQ(codes.GetBitmapID(&data, nullptr), 56569);
}

TEST(MixPictures, UnreadableSettingKeepsItsLastValue) {
    CMixBitmapCodes codes;
    codes.LoadBitmapTable();
    MapData data;
    MixedDefaults(data);
    // A3 comes first because its picture differs from the baseline's, so a kept value can be told
    // from a return to A4.
    data.options["PaperSize"] = "A3";
    EXPECT_EQ(codes.ComputePictureID(&data), 55864);
    data.options.erase("PaperSize");
    // The erased paper still counts as A3, since the same object remembers it from the call
    // before.
    EXPECT_EQ(codes.ComputePictureID(&data), 55864);
    data.options["PaperSize"] = "A4";
    EXPECT_EQ(codes.ComputePictureID(&data), 55800);
}

TEST(MixPictures, SecondDesignPatternCodes) {
    MapData data;
    MixedDefaults(data);
    data.options["MixPageOrientation"] = "Landscape";
    data.options["ImageRotation"] = "All";
    // Changes pile up from here to the end of the test, so the order of the steps matters. The low
    // part 0x8211 stays the same through the next two steps; only the digits above it move, from
    // 0x02 to 0x11 to 0x21.
    EXPECT_EQ(MixPatternCode(&data), 0x28211);
    EXPECT_EQ(MixSecondBitmapID(&data), 27204);
    data.options["FitToOrientation"] = "On";
    EXPECT_EQ(MixPatternCode(&data), 0x118211);
    EXPECT_EQ(MixSecondBitmapID(&data), 27205);
    data.options["BindPosition"] = "Pattern2";
    EXPECT_EQ(MixPatternCode(&data), 0x218211);
    EXPECT_EQ(MixSecondBitmapID(&data), 27237);
    // Off, and an unreadable setting or an unknown paper, fall back.
    data.options["EnableMixSizePrint"] = "False";
    // With mixed sizes off the bitmap depends on the orientation only: 27264 for portrait, 27265
    // for landscape.
    EXPECT_EQ(MixSecondBitmapID(&data), 27264);
    data.options["Orientation"] = "Landscape";
    EXPECT_EQ(MixSecondBitmapID(&data), 27265);
    data.options["EnableMixSizePrint"] = "True";
    data.options["PaperSize"] = "Legal";
    // Zero is the result for settings that give no pattern, and MixSecondBitmapID then takes the
    // orientation's fallback.
    EXPECT_EQ(MixPatternCode(&data), 0);
    EXPECT_EQ(MixSecondBitmapID(&data), 27265);
    // A known paper again, so the zero that follows comes from the missing BindPosition and not
    // from Legal.
    data.options["PaperSize"] = "A3";
    data.options.erase("BindPosition");
    EXPECT_EQ(MixPatternCode(&data), 0);
}

TEST(MixPictures, PatternTableCodesAreDistinct) {
    std::set<LONG> codes;
    for (const MixPatternRow& row : MixPatternRows()) codes.insert(row.code);
    // Two rows sharing a code would leave the set smaller than the pattern count.
    EXPECT_EQ(codes.size(), kMixPatternCount);
}

// ---- The dialog's explanation ---------------------------------------------------------------

TEST(MixSizeInfo, TextFollowsPaperClassOrientationsAndRotation) {
    struct Case {
        const char* paper;
        const char* orientation;
        const char* mixed;
        const char* rotation;
        bool textB;
    };
    // Where the two orientations differ, rotation Off or All gives text B and a one-sided rotation
    // gives text A. The A3 rows with equal orientations turn this round: Off gives A, Portrait
    // gives B. Legal gets text A although its other settings match the first row.
    const Case cases[] = {
        {"A4", "Portrait", "Landscape", "Off", true},
        {"A4", "Portrait", "Landscape", "All", true},
        {"A4", "Portrait", "Landscape", "Portrait", false},
        {"A4", "Portrait", "Landscape", "Landscape", false},
        {"A3", "Landscape", "Portrait", "Off", true},
        {"A3", "Landscape", "Portrait", "Landscape", false},
        {"A3", "Portrait", "Portrait", "Off", false},
        {"A3", "Portrait", "Portrait", "Portrait", true},
        {"Legal", "Portrait", "Landscape", "Off", false},
    };
    for (const Case& c : cases) {
        MapData data;
        MixedDefaults(data);
        data.options["PaperSize"] = c.paper;
        data.options["Orientation"] = c.orientation;
        data.options["MixPageOrientation"] = c.mixed;
        data.options["ImageRotation"] = c.rotation;
        CStaticText_MixPageInfo info(nullptr, &data, nullptr, "TXT_D010_MixSizeInfo", "");
        EXPECT_EQ(info.ChooseTextB(), c.textB)
            << c.paper << " " << c.orientation << " " << c.mixed << " " << c.rotation;
    }
}

TEST(MixSizeInfo, SwitchedOffOrSecondPatternDecideFirst) {
    MapData data;
    MixedDefaults(data);
    data.options["MixPageOrientation"] = "Landscape";
    CStaticText_MixPageInfo info(nullptr, &data, nullptr, "TXT_D010_MixSizeInfo", "");
    // With this switch on, the same settings give text B, as the first row of the table above
    // shows, so the switch alone causes the false. The object was built before the change, so the
    // setting is read at each call.
    data.options["EnableMixSizePrint"] = "False";
    EXPECT_FALSE(info.ChooseTextB());
    data.options["EnableMixSizePrint"] = "True";
    data.options["pfsst_MixSizeSettingPattern"] = "Second";
    data.options["FitToOrientation"] = "On";
    // Under the first pattern Legal gives text A; a true result here shows that the second pattern
    // decides before the paper class is looked at.
    data.options["PaperSize"] = "Legal";
    data.options["ImageRotation"] = "All";
    EXPECT_TRUE(info.ChooseTextB());
    data.options["ImageRotation"] = "Off";
    EXPECT_FALSE(info.ChooseTextB());
}

TEST(MixPageSize, PartnerPaperIsNamed) {
    MapData data;
    MixedDefaults(data);
    // Both 16K papers are named so that a partner lookup that lost the _GCO ending would show the
    // wrong text.
    data.optionNames = {{{"PaperSize", "A3"}, u"A3 (297 x 420 mm)"},
                        {{"PaperSize", "A4"}, u"A4 (210 x 297 mm)"},
                        {{"PaperSize", "16KAI_GCO"}, u"16K (GCO)"},
                        {{"PaperSize", "16KAI"}, u"16K"}};
    CStaticText_MixPageSize text(nullptr, &data, nullptr, "TXT_D010_MixPageSize", "");
    EXPECT_EQ(text.ComposeText(), u"A3 (297 x 420 mm)");
    data.options["PaperSize"] = "A3";
    EXPECT_EQ(text.ComposeText(), u"A4 (210 x 297 mm)");
    data.options["PaperSize"] = "8KAI_GCO";
    EXPECT_EQ(text.ComposeText(), u"16K (GCO)");
    // A paper without a partner gives an empty text instead of keeping the previous one.
    data.options["PaperSize"] = "Legal";
    EXPECT_EQ(text.ComposeText(), u"");
}

}  // namespace
