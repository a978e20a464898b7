// The trim width's display: the range from the paper's long edge, the inch
// conversion, the decimal separator, and the range line's 128-character cut;
// the shown value and limits of the trim width's display information over a
// small model, and the trimming-size line.

#include "ui/dialogs/booklet/trim_width.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;

TEST(TrimWidth, RangeIsShownInTheUnitWithTheUsersSeparator) {
    // Long edge 2970 (A4) with the stored limits 0 and 200: 1285 to 1485.
    EXPECT_EQ(FormatTrimValue(1285, false, u","), u"128,5");
    EXPECT_EQ(FormatTrimValue(1485, false, u"."), u"148.5");
    EXPECT_EQ(TenthsMillimetreToHundredthsInch(1485), 585);
    EXPECT_EQ(FormatTrimValue(585, true, u"."), u"5.85");
    EXPECT_EQ(FormatTrimValue(5, true, u"."), u"0.05");
    // The sign is not shown; the conversion keeps it.
    EXPECT_EQ(TenthsMillimetreToHundredthsInch(-1485), -585);
    EXPECT_EQ(FormatTrimValue(-7, false, u"."), u"0.7");
}

TEST(TrimWidth, RangeLineIsCutAt128Characters) {
    EXPECT_EQ(FormatString128(u"%s - %s %s (100%%)", {u"128.5", u"148.5", u"mm"}),
              u"128.5 - 148.5 mm (100%)");
    // Missing arguments leave nothing; a long argument is cut.
    EXPECT_EQ(FormatString128(u"[%s|%s]", {u"a"}), u"[a|]");
    EXPECT_EQ(FormatString128(u"%s", {std::u16string(500, u'x')}).size(), 128u);
}

using sheettest::SheetFixture;

TEST_F(SheetFixture, TrimWidthWithTrimmingOffFollowsTheStoredLongEdge) {
    pfui::Queue("trim", [&] {
        // The sample's trimmer starts off, with A4's long edge (2970) kept.
        EXPECT_EQ(GetTrimWidthUpperLimit(0, &Object()->GetDataMgr()), 1485);
        EXPECT_EQ(GetTrimWidthUpperLimit(200, &Object()->GetDataMgr()), 1285);
        // No settings to read: whatever the stored width, 0.
        EXPECT_EQ(GetTrimWidthUpperLimit(200, nullptr), 0);
        pfui::SheetCancel();
    });
    RunSheet();
}

class TrimModel : public ::testing::Test {
  protected:
    TrimModel() : description_("*Dummy: 1\n"), handler_(description_.description(), &model) {
        model.SetDescriptionForTest(description_.description());
        model.AddFeature("BookletTrim", {"Off", "On"}, "On");
        model.AddFeature("StandardPaperSize", {"BookletOutputPaperSize"}, "BookletOutputPaperSize");
        model.AddFeature("BookletOutputPaperSize", {"A4", "A3"}, "A4");
        model.AddFeature("PaperSize", {"A4", "A3"}, "A4");
        model.SetOptionAttribute("PaperSize", "A4", "PaperDimension", {"210000", "297000"});
        model.AddFeature("TrimWidth", {}, "100");
        model.SetFeatureAttribute("TrimWidth", "*MinValue:", {"0"});
        model.SetFeatureAttribute("TrimWidth", "*MaxValue:", {"200"});
        model.AddFeature("TrimWidthLongEdgeSize", {}, "2100");
        data.SetDeviceModelMgr(&model);
        data.SetCstHandler(&handler_);
    }

    csttest::FakeManager model;
    CDataMgr data;

  private:
    csttest::DescriptionFixture description_;
    CCstHandler handler_;
};

TEST_F(TrimModel, ShownValueAndLimitsFollowTheLongEdge) {
    CDspInfo_TrimWidth info(&data);
    info.SetFeature("TrimWidth");
    // A4's long edge 2970: shown 1485 - stored, the range 1285 to 1485.
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetValue(), 1385);
    EXPECT_FALSE(info.UpdateValue());
    EXPECT_EQ(info.GetMaxValue(), 1485);
    EXPECT_EQ(info.GetMinValue(), 1285);
    // A shown value goes back through the same formula.
    info.SetValue(1300);
    EXPECT_TRUE(info.CommitValue());
    std::string stored;
    data.GetOptionString("TrimWidth", stored);
    EXPECT_EQ(stored, "185");
    EXPECT_FALSE(info.CommitValue());

    // Trimming off: the long edge the last OK remembered.
    model.SetCurrent("BookletTrim", "Off");
    EXPECT_EQ(info.GetMaxValue(), 1050);
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetValue(), 1050 - 185);
    // Nothing readable: every value is 0 and a commit changes nothing.
    model.SetCurrent("StandardPaperSize", "NoSuchFeature");
    model.SetCurrent("BookletTrim", "On");
    EXPECT_EQ(info.GetMaxValue(), 0);
    EXPECT_EQ(info.GetMinValue(), 0);
    info.SetValue(0);
    EXPECT_FALSE(info.CommitValue());
}

TEST(TrimWidth, TrimmingSizeLineIsAMessageFormat) {
    EXPECT_EQ(FormatTrimmingSize(u"Trimmed by %1 %2", 123, false, u","), u"Trimmed by 12,3 mm");
    EXPECT_EQ(FormatTrimmingSize(u"%1%2 off", 254, true, u"."), u"1.00\" off");
    // A format that does not format leaves the line empty.
    EXPECT_EQ(FormatTrimmingSize(u"%3", 10, false, u"."), u"");
}

}  // namespace
