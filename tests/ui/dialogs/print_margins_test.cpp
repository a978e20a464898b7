// The print margins: which edge a box edits in each orientation, the label
// that keeps the on-screen edge, the page-extent rounding behind message 50,
// the margins table, and the reset of margins that no longer fit their
// paper.

#include "ui/dialogs/forms/print_margins.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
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

TEST_F(SheetFixture, TheMarginsTableAndTheResetOfMarginsBeyondTheirPaper) {
    pfui::Queue("margins", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        {
            CMargins margins(data);
            std::string paper;
            ASSERT_TRUE(margins.FindEntry(7, &paper));
            EXPECT_EQ(paper, "dummy");
            EXPECT_FALSE(margins.FindEntry(8, &paper));
            LONG l = 1, t = 1, r = 1, b = 1;
            EXPECT_FALSE(margins.GetEntry(0, &l, &t, &r, &b));
        }
        auto set = [&](const std::string& feature, const std::string& value) {
            ASSERT_EQ(data->SetOptionString(feature, value), S_OK) << feature;
        };
        auto get = [&](const std::string& feature) {
            std::string value;
            EXPECT_EQ(data->GetOptionString(feature, value), S_OK) << feature;
            return value;
        };
        // An entry without a paper is never checked, however large.
        set("MarginsEntry1_PaperSize", "NotDefined");
        set("MarginsEntry1_Left", "2000");
        set("MarginsEntry1_Right", "2000");
        EXPECT_EQ(ResetMarginsBeyondPaper(data), 0);
        EXPECT_EQ(get("MarginsEntry1_Left"), "2000");
        // A4 (210 x 297 mm): 100.0 + 109.9 mm across and 148.5 + 148.4 mm
        // down stay; one tenth more in either direction resets all four.
        struct Case {
            const char *left, *right, *top, *bottom;
            bool reset;
        };
        const Case cases[] = {
            {"1000", "1099", "1485", "1484", false},
            {"1000", "1100", "10", "10", true},
            {"10", "10", "1485", "1485", true},
        };
        for (const Case& c : cases) {
            set("MarginsEntry1_PaperSize", "A4");
            set("MarginsEntry1_Left", c.left);
            set("MarginsEntry1_Right", c.right);
            set("MarginsEntry1_Top", c.top);
            set("MarginsEntry1_Bottom", c.bottom);
            EXPECT_EQ(ResetMarginsBeyondPaper(data), c.reset ? 1 : 0) << c.left << " " << c.top;
            EXPECT_EQ(get("MarginsEntry1_Left"), c.reset ? "42" : c.left);
            EXPECT_EQ(get("MarginsEntry1_Bottom"), c.reset ? "42" : c.bottom);
        }
        // The margins of other sizes are reset only when asked.
        set("Margins_Left", "7");
        CMargins margins(data);
        EXPECT_TRUE(margins.ResetEntry(7));
        EXPECT_EQ(get("Margins_Left"), "42");
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, ATypedMarginIsCheckedWithItsOppositeAgainstThePaper) {
    pfui::Queue("margins check", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        auto set = [&](const std::string& feature, const std::string& value) {
            ASSERT_EQ(data->SetOptionString(feature, value), S_OK) << feature;
        };
        set("MarginsEntryList", "MarginsEntry1_PaperSize");
        set("MarginsEntry1_PaperSize", "A4");
        set("MarginsEntry1_Right", "1099");
        set("MarginsEntry1_Top", "1969");
        // A4 is 2100 tenths across and 2970 down.  Upright, the left box
        // adds the right margin; turned, it adds the top one and meets the
        // paper's length.
        struct Case {
            const char* orientation;
            MarginEdge box;
            LONG typed;
            bool exceeds;
        };
        const Case cases[] = {
            {"Portrait", MarginEdge::Left, 1000, false},
            {"Portrait", MarginEdge::Left, 1001, true},
            {"Landscape", MarginEdge::Left, 1000, false},
            {"Landscape", MarginEdge::Left, 1001, true},
        };
        for (const Case& c : cases) {
            set("Orientation", c.orientation);
            EXPECT_EQ(MarginsExceedPage(data, c.box, c.typed), c.exceeds)
                << c.orientation << " " << c.typed;
        }
        // Neither the other-size item nor an entry without a paper is checked.
        set("Orientation", "Portrait");
        set("MarginsEntry1_PaperSize", "NotDefined");
        EXPECT_FALSE(MarginsExceedPage(data, MarginEdge::Left, 5000));
        set("MarginsEntry1_PaperSize", "A4");
        set("MarginsEntryList", "MarginsEntry_OtherSize");
        EXPECT_FALSE(MarginsExceedPage(data, MarginEdge::Left, 5000));
        pfui::SheetCancel();
    });
    RunSheet();
}

}  // namespace
