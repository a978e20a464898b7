// The print margins: which edge a box edits in each orientation, the label
// that keeps the on-screen edge, the page-extent rounding behind message 50,
// and the margins table read where no entry is defined.

#include "ui/dialogs/print_margins.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/devicemodel/data_mgr.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;

TEST(PrintMargins, BoxesEditThePaperEdgeThatLiesOnScreen) {
    struct Case {
        MarginEdge box;
        bool atReference;
        std::string own, opposite;
    };
    const Case cases[] = {
        {MarginEdge::Left, true, "Left", "Right"},   {MarginEdge::Left, false, "Bottom", "Top"},
        {MarginEdge::Right, true, "Right", "Left"},  {MarginEdge::Right, false, "Top", "Bottom"},
        {MarginEdge::Top, true, "Left", "Right"},    {MarginEdge::Top, false, "Top", "Bottom"},
        {MarginEdge::Bottom, true, "Right", "Left"}, {MarginEdge::Bottom, false, "Bottom", "Top"},
    };
    for (const Case& c : cases) {
        const MarginEdgeControls controls = GetMarginEdgeControls(c.box, c.atReference);
        EXPECT_EQ(controls.own, c.own) << static_cast<int>(c.box) << c.atReference;
        EXPECT_EQ(controls.opposite, c.opposite) << static_cast<int>(c.box) << c.atReference;
    }
    EXPECT_STREQ(MarginReferenceOrientation(MarginEdge::Right), "Portrait");
    EXPECT_STREQ(MarginReferenceOrientation(MarginEdge::Bottom), "Landscape");
}

TEST(PrintMargins, LandscapeMapsEachEdgeFeatureToItsPartner) {
    EXPECT_EQ(MapMarginFeatureName("MarginsEntry1_Left", true), "MarginsEntry1_Left");
    EXPECT_EQ(MapMarginFeatureName("MarginsEntry1_Left", false), "MarginsEntry1_Bottom");
    EXPECT_EQ(MapMarginFeatureName("MarginsEntry3_Right", false), "MarginsEntry3_Top");
    EXPECT_EQ(MapMarginFeatureName("MarginsEntry6_Top", false), "MarginsEntry6_Left");
    EXPECT_EQ(MapMarginFeatureName("Margins_Bottom", false), "Margins_Right");
    EXPECT_EQ(MapMarginFeatureName("MarginsEntryList", false), "MarginsEntryList");
}

TEST(PrintMargins, PageExtentIsRoundedToTenthsOfAMillimetre) {
    // A4's 210 mm width: 100.0 + 110.0 mm reaches it, 109.9 mm does not.
    const LONG extent = MicrometresToTenths(210000);
    EXPECT_EQ(extent, 2100);
    EXPECT_GE(1000 + 1100, extent);
    EXPECT_LT(1000 + 1099, extent);
    EXPECT_EQ(MicrometresToTenths(215949), 2159);
    EXPECT_EQ(MicrometresToTenths(215950), 2160);
    EXPECT_EQ(MicrometresToTenths(0x7FFFFFF0), 21474836);  // no overflow
}

using sheettest::SheetFixture;

TEST_F(SheetFixture, MarginsWithoutEntriesAreNeverCheckedNorReset) {
    pfui::Queue("margins", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CMargins margins(data);
        std::string paper;
        ASSERT_TRUE(margins.FindEntry(1, &paper));
        EXPECT_EQ(paper, "NotDefined");
        ASSERT_TRUE(margins.FindEntry(7, &paper));
        EXPECT_EQ(paper, "dummy");
        EXPECT_FALSE(margins.FindEntry(8, &paper));
        LONG l = 1, t = 1, r = 1, b = 1;
        EXPECT_FALSE(margins.GetEntry(0, &l, &t, &r, &b));
        // No margin features on this model: nothing to reset, and no
        // entry whose page the margins could exceed.
        EXPECT_FALSE(margins.ResetEntry(1));
        EXPECT_FALSE(margins.ResetEntry(7));
        EXPECT_FALSE(MarginsExceedPage(data, MarginEdge::Left, 100000));
        pfui::SheetCancel();
    });
    RunSheet();
}

}  // namespace
