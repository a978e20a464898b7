// The sample's print margins dialog: in landscape each box edits the paper
// edge that lies at its on-screen edge, with the printer's margins shown
// while the user's are off; and the paper-size combo of an entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

class MarginsDialog : public SheetFixture {
  protected:
    void Set(const std::string& feature, const std::string& value) {
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString(feature, value), S_OK) << feature;
    }
    void Run(std::function<void(HWND)> inside) {
        pfui::Queue("margins", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            pfui::ExpectModal("DLG_D071_PrintMargins", [inside] { inside(pfui::Modal()); });
            pfui::Click(Control("BTN_T003_PrintMargins"));
            pfui::SheetCancel();
        });
        RunSheet();
    }
};

TEST_F(MarginsDialog, LandscapeBoxesEditThePaperEdgeAtTheirScreenEdge) {
    std::string left, bottom, top;
    Run([&](HWND dialog) {
        Set("MarginsEntry1_PaperSize", "A4");
        Set("Orientation", "Landscape");
        Set("MarginsEntry1_Bottom", "77");
        HWND box = pfui::Find(dialog, "SPN_D071_MarginsEntry_Left");
        // While the printer's margins apply, A4's unprintable left margin.
        EXPECT_EQ(pfui::Text(box), u"4.2");
        EXPECT_FALSE(pfui::Enabled(box));
        pfui::Check(pfui::Find(dialog, "CHK_D071_SpecifyMargins"), true);
        ASSERT_EQ(Option("SpecifyMargins"), "On");
        // The on-screen left edge of a landscape page is the paper's bottom.
        EXPECT_EQ(pfui::Text(box), u"7.7");
        pfui::Focus(box);
        pfui::SetText(box, u"12.3");
        pfui::Focus(pfui::Find(dialog, "SPN_D071_MarginsEntry_Top"));
        left = Option("MarginsEntry1_Left");
        bottom = Option("MarginsEntry1_Bottom");
        pfui::Click(pfui::Find(dialog, "1"));
    });
    EXPECT_EQ(bottom, "123");
    EXPECT_EQ(left, "42");
}

TEST_F(MarginsDialog, AnEntrysPaperIsNotOfferedToAnotherAndAChangeResetsItsMargins) {
    std::vector<std::u16string> rows;
    std::string left, right, paper, kept;
    Run([&](HWND dialog) {
        Set("MarginsEntry1_PaperSize", "A4");
        Set("MarginsEntry2_PaperSize", "Letter");
        Set("MarginsEntry1_Left", "100");
        Set("MarginsEntry1_Right", "200");
        pfui::Check(pfui::Find(dialog, "CHK_D071_SpecifyMargins"), true);
        HWND combo = pfui::Find(dialog, "CMB_D071_MarginsPaperSize");
        rows = pfui::Items(combo);
        pfui::Select(combo, u"A5");
        left = Option("MarginsEntry1_Left");
        right = Option("MarginsEntry1_Right");
        paper = Option("MarginsEntry1_PaperSize");
        // The same paper again keeps the margins.
        Set("MarginsEntry1_Left", "100");
        pfui::Select(combo, u"A5");
        kept = Option("MarginsEntry1_Left");
        pfui::Click(pfui::Find(dialog, "1"));
    });
    auto has = [&](const std::u16string& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    EXPECT_TRUE(has(u"A4"));
    EXPECT_TRUE(has(u"A5"));
    EXPECT_FALSE(has(u"Letter"));  // entry 2's paper
    EXPECT_EQ(paper, "A5");
    EXPECT_EQ(left, "42");
    EXPECT_EQ(right, "42");
    EXPECT_EQ(kept, "100");
}

}  // namespace
