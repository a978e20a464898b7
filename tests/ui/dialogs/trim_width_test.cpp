// The trim width's display: the range from the paper's long edge, the inch
// conversion, the decimal separator, and the range line's 128-character cut.

#include "ui/dialogs/trim_width.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/devicemodel/data_mgr.h"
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

TEST_F(SheetFixture, TrimWidthWithoutATrimmerHasNoRange) {
    pfui::Queue("trim", [&] {
        // This model has no trimmer: whatever the stored width, 0.
        EXPECT_EQ(GetTrimWidthUpperLimit(0, &Object()->GetDataMgr()), 0);
        EXPECT_EQ(GetTrimWidthUpperLimit(200, &Object()->GetDataMgr()), 0);
        EXPECT_EQ(GetTrimWidthUpperLimit(200, nullptr), 0);
        pfui::SheetCancel();
    });
    RunSheet();
}

}  // namespace
