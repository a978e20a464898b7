// The pictures the sample's previews ask for: the finishing preview's punch
// holes and folding icons, and the image-type preview for every setting the
// sample offers, each found in the sample's layout library and of the shape
// its setting needs.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "map_data.h"
#include "platform/gdi_draw.h"
#include "support/sample_library.h"
#include "support/test_machine.h"
#include "ui/featurecontrols/graphics_controls.h"
#include "ui/featurecontrols/previews/finishing_layers.h"

namespace {

using namespace Zqpf;

class SamplePictures : public ::testing::Test {
  protected:
    void SetUp() override {
        library_ = LoadSampleLayoutLibrary(machine_);
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        if (library_ != nullptr) FreeLibrary(library_);
    }
    // The picture's width and height; 0 x 0 when the library lacks it.
    std::pair<LONG, LONG> Size(LONG id) {
        HANDLE picture = LoadImageW(library_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0);
        if (picture == nullptr) return {0, 0};
        BITMAP bitmap{};
        GetObjectW(static_cast<HGDIOBJ>(picture), sizeof bitmap, &bitmap);
        DeleteObject(static_cast<HGDIOBJ>(picture));
        return {bitmap.bmWidth, bitmap.bmHeight};
    }
    // The layers of a portrait one-page simplex job with the state changed
    // by `change` that lie within [first, last].
    template <typename Change>
    std::vector<LONG> LayersIn(LONG first, LONG last, Change change) {
        FinishingState s;
        s.orientation = 1;
        s.sheetOrientation = 1;
        s.duplex = 1;
        s.pagesPerSheet = 1;
        s.imageOrder = 6;
        s.posterMode = 0x0404;
        s.bannerSheet = 2;
        s.mono = 1;
        change(s);
        std::vector<BitmapLayer> layers;
        BuildFinishingLayers(s, "PCL", layers);
        std::vector<LONG> ids;
        for (const BitmapLayer& l : layers)
            if (l.bitmapId >= first && l.bitmapId <= last) ids.push_back(l.bitmapId);
        return ids;
    }

    TestMachine machine_;
    HMODULE library_ = nullptr;
};

// Each punch edge, hole count and sheet draws one punch picture the library
// holds: upright along the left and right edges, lying along the top and
// bottom ones.
TEST_F(SamplePictures, EachPunchSettingDrawsItsHolesAlongItsEdge) {
    std::set<LONG> seen;
    for (WORD code = 1; code <= 5; ++code)
        for (BYTE holes = 0; holes <= 2; ++holes)
            for (BYTE sheet = 1; sheet <= 2; ++sheet) {
                SCOPED_TRACE(testing::Message() << "punch " << code << " holes " << int(holes)
                                                << " sheet " << int(sheet));
                const std::vector<LONG> ids = LayersIn(23822, 23833, [&](FinishingState& s) {
                    s.punchCode = code;
                    s.punchHoles = holes;
                    s.sheetOrientation = sheet;
                });
                ASSERT_EQ(ids.size(), 1u);
                const auto [width, height] = Size(ids[0]);
                ASSERT_GT(width, 0) << "no picture " << ids[0];
                const bool sideEdge = code == 1 || code == 3 || code == 5;
                EXPECT_EQ(sideEdge, width < height) << ids[0];
                seen.insert(ids[0]);
            }
    EXPECT_EQ(seen.size(), 12u);
    // No punching, no holes.
    EXPECT_TRUE(LayersIn(23822, 23833, [](FinishingState&) {}).empty());
}

// Each fold (the Z-fold half sheet to the left or right, the Z- and C-type
// tri-folds and the single bi-fold in or out, the multiple bi-fold) shows an
// icon of its own that the library holds.
TEST_F(SamplePictures, EachFoldShowsItsOwnIcon) {
    struct Fold {
        BYTE code, right, outside;
    };
    const Fold folds[] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 0, 1}, {3, 0, 0},
                          {3, 0, 1}, {4, 0, 0}, {4, 0, 1}, {5, 0, 0}};
    std::set<LONG> seen;
    for (const Fold& f : folds) {
        SCOPED_TRACE(testing::Message() << "fold " << int(f.code) << " right " << int(f.right)
                                        << " outside " << int(f.outside));
        const std::vector<LONG> ids = LayersIn(24247, 24255, [&](FinishingState& s) {
            s.foldCode = f.code;
            s.zFoldRight = f.right;
            s.outsideFold = f.outside;
        });
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(Size(ids[0]), std::make_pair(LONG{32}, LONG{32})) << ids[0];
        seen.insert(ids[0]);
    }
    EXPECT_EQ(seen.size(), std::size(folds));
    // The Z-fold half sheet with mixed sizes shows the plain Z-fold's icon.
    EXPECT_EQ(LayersIn(24247, 24255, [](FinishingState& s) { s.foldCode = 6; }),
              std::vector<LONG>{24247});
}

// Every combination of the sample's image settings shows a picture the
// library holds; grey output shows the grey pictures, and in colour each
// image type and quality its own.
TEST_F(SamplePictures, EveryImageSettingOfTheSampleShowsAPicture) {
    std::set<LONG> colour, grey;
    for (const char* output : {"Color", "Gray", "Auto"})
        for (const char* type : {"Standard", "Photo", "Presentation"})
            for (const char* quality : {"Standard", "HighQuality"})
                for (const char* mode : {"General", "Expert"})
                    for (const char* correction : {"Perceptual", "Saturation"}) {
                        maptest::MapData data;
                        data.options = {{"PDLKind", "PCL"},     {"OutputColor", output},
                                        {"ImageType", type},    {"ImageQuality", quality},
                                        {"GraphicsMode", mode}, {"RGBColorCorrection", correction}};
                        CBitmapCtrl_ImageTypePreview preview(nullptr, &data, nullptr,
                                                             "BMP_T009_ImageTypePreview");
                        const LONG id = preview.GetBitmapID();
                        SCOPED_TRACE(testing::Message() << output << " " << type << " " << quality
                                                        << " " << mode << " " << correction);
                        ASSERT_NE(id, 0);
                        EXPECT_TRUE(HoldsBitmap(library_, id)) << "no picture " << id;
                        (std::string(output) == "Auto" ? colour : grey).insert(id);
                    }
    // Grey: one picture for each quality; colour: one for each type and
    // quality, none of them grey.
    EXPECT_EQ(grey, (std::set<LONG>{59029, 59031}));
    EXPECT_EQ(colour.size(), 6u);
    for (LONG id : grey) EXPECT_EQ(colour.count(id), 0u) << id;
}

}  // namespace
