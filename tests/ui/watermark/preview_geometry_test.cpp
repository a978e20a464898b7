// The watermark preview's arithmetic: printable areas, the user's margins,
// the miniature page's place and the offsets a drag stands for.

#include "ui/watermark/preview_geometry.h"

#include <gtest/gtest.h>

#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace {

using namespace Zqpf;

class PreviewGeometry : public ::testing::Test {
  protected:
    PreviewGeometry() {
        m.AddFeature("PDLKind", {"PS", "PCL"}, "PS");
        m.AddFeature("PaperSize", {"A4"}, "A4");
        m.SetOptionAttribute("PaperSize", "A4", "PaperDimension", {"210000", "297000"});
        m.SetOptionAttribute("PaperSize", "A4", "ImageableArea",
                             {"292000", "5000", "206000", "4000"});
        data.SetDeviceModelMgr(&m);
    }
    csttest::FakeManager m;
    CDataMgr data;
};

TEST_F(PreviewGeometry, PrintableAreaOnThePageDescriptionKind) {
    PreviewRect area;
    ASSERT_TRUE(GetPreviewPrintableArea(&data, "A4", area));
    // Values in the order top, bottom, right, left.
    EXPECT_EQ(area.left, 4000);
    EXPECT_EQ(area.top, 5000);
    EXPECT_EQ(area.right, 206000);
    EXPECT_EQ(area.bottom, 292000);
    EXPECT_FALSE(GetPreviewPrintableArea(&data, "Letter", area));
    m.SetOptionAttribute("PaperSize", "A4", "ImageableArea", {"292000", "x", "1", "2"});
    EXPECT_FALSE(GetPreviewPrintableArea(&data, "A4", area));  // not a number
}

TEST_F(PreviewGeometry, UserMarginsFromTheirTable) {
    m.SetCurrent("PDLKind", "PCL");
    m.AddFeature("SpecifyMargins", {"On", "Off"}, "Off");
    EXPECT_EQ(GetPreviewUserMargins(&data, "A4", 96, 96).left, 0);  // off: none

    m.SetCurrent("SpecifyMargins", "On");
    m.AddFeature("SpecifyMarginsPaperSize", {"On", "Off"}, "On");
    m.AddFeature("MarginsEntryList", {"E0", "E1", "E2"}, "E0");
    m.AddFeature("MarginsEntry1_PaperSize", {}, "A4");
    m.AddFeature("MarginsEntry2_PaperSize", {}, "NotDefined");
    for (const char* side : {"_Left", "_Top", "_Right", "_Bottom"}) {
        m.AddFeature(std::string("MarginsEntry1") + side, {}, "254");  // 25.4 mm
        m.AddFeature(std::string("Margins") + side, {}, "127");
    }
    // No printable origin read: margins from the paper edge.
    PreviewRect margins = GetPreviewUserMargins(&data, "A4", 96, 192);
    EXPECT_EQ(margins.left, 96);  // one inch
    EXPECT_EQ(margins.top, 192);
    margins = GetPreviewUserMargins(&data, "B5", 96, 96);  // none of its own
    EXPECT_EQ(margins.right, 48);
    m.SetCurrent("SpecifyMarginsPaperSize", "Off");
    EXPECT_EQ(GetPreviewUserMargins(&data, "A4", 96, 96).bottom, 48);
}

TEST_F(PreviewGeometry, PageBoxInTheClient) {
    // Portrait in 200 x 200: 5 from top and bottom, centred across.
    PreviewBox box = ComputePreviewPageBox(200, 200, 210, 297, false);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.height, 190);
    EXPECT_EQ(box.width, 190 * 210 / 297);
    EXPECT_EQ(box.left, (200 - box.width) / 2);
    box = ComputePreviewPageBox(200, 200, 210, 297, true);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.width, 190);
    EXPECT_EQ(box.top, (200 - box.height) / 2);
    // A paper without a size has no page rather than a division by zero.
    box = ComputePreviewPageBox(200, 200, 210, 0, false);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);
}

TEST_F(PreviewGeometry, DragsMoveInWholeMillimetres) {
    const PreviewBox box{5, 5, 100, 100};
    const PreviewRect printable{0, 0, 1000, 1000};  // page pixels
    const PreviewRect noMargins{};
    // The centre of a centred watermark: no offset.
    PreviewDrag drag = DragToOffsets(0, 0, box, printable, noMargins, 40, 20, "Center", 96, 96);
    EXPECT_EQ(drag.horizontal, 0);
    EXPECT_EQ(drag.vertical, 0);
    // 10 control pixels right and up are 100 page pixels: 26.46 mm, stored
    // as 260 tenths.
    drag = DragToOffsets(10, 10, box, printable, noMargins, 40, 20, "Center", 96, 96);
    EXPECT_EQ(drag.horizontal, 260);
    EXPECT_EQ(drag.vertical, 260);
    EXPECT_EQ(drag.horizontal % 10, 0);
    // From the left-top anchor the page centre lies half a page (less half
    // the watermark) away.
    drag = DragToOffsets(0, 0, box, printable, noMargins, 40, 20, "LeftTop", 96, 96);
    EXPECT_EQ(drag.horizontal, 1270);  // (500 - 20) pixels
    EXPECT_EQ(drag.vertical, -1300);   // (10 - 500) pixels
    // An unknown position is taken from the centre; a degenerate box
    // moves nothing.
    EXPECT_EQ(
        DragToOffsets(10, 0, box, printable, noMargins, 40, 20, "Elsewhere", 96, 96).horizontal,
        260);
    EXPECT_EQ(
        DragToOffsets(10, 0, PreviewBox{}, printable, noMargins, 4, 2, "Center", 96, 96).horizontal,
        0);
}

}  // namespace
