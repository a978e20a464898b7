// The finishing tab of the sample: its finishing summary, the owner-drawn
// list box, the editable combo box, the tree built from the layout and the
// finishing button's menu, driven as a user would.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/paper_menus.h"

namespace {

using sheettest::SheetFixture;

std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(u"\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::u16string::npos) break;
        start = end + 2;
    }
    return lines;
}

class FinishingTabFixture : public SheetFixture {
  protected:
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
    std::u16string FeatureName(const std::string& feature) {
        std::u16string name;
        Object()->GetDataMgr().GetFeatureDisplayNameStr(feature, name);
        return name;
    }
    void Set(const std::string& feature, const std::string& option) {
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString(feature, option), S_OK) << feature;
    }
    static void RefreshPage() {
        HWND sheet = pfui::CurrentSheet();
        PostMessageW(pfui::SheetPage(sheet, pfui::SheetCurrentPage(sheet)), Zqpf::kMsgRefresh, 0,
                     0);
    }
    static void OpenFinishingTab() {
        pfui::Queue("finishing tab", [] { ASSERT_TRUE(pfui::SheetTab(nullptr, u"Finishing")); });
    }
};

TEST_F(FinishingTabFixture, SummaryListsTheFinishingLinesInOrder) {
    std::vector<std::u16string> atOpen, stapled, mixed;
    std::u16string collate;
    OpenFinishingTab();
    pfui::Queue("defaults", [&] {
        HWND box = Control("EDT_T003_FinishingSummary");
        ASSERT_NE(box, nullptr);
        atOpen = Lines(pfui::Text(box));
        // The collate line names its setting: an option alone ("On") says nothing.
        collate = FeatureName("Collate") + u": " + Shown("Collate", Option("Collate"));
        Set("StapleInMenu", "Staple2");
        Set("PunchHoleInMenu", "2Hole");
        Set("FoldingType", "BiFoldSingleInside");
        RefreshPage();
    });
    pfui::Queue("stapled", [&] {
        stapled = Lines(pfui::Text(Control("EDT_T003_FinishingSummary")));
        // With mixed sizes on, the staple and punch lines lose their position.
        Set("EnableMixSizePrint", "True");
        RefreshPage();
    });
    pfui::Queue("mixed", [&] {
        mixed = Lines(pfui::Text(Control("EDT_T003_FinishingSummary")));
        pfui::SheetCancel();
    });
    RunSheet();
    // Only collation in use: its line alone, without a leading break.
    ASSERT_EQ(atOpen.size(), 1u);
    EXPECT_EQ(atOpen[0], collate);
    // Staple (name, then its position on the next line), punch, folding
    // (the title of its folding group, then the folding type), collate.
    ASSERT_EQ(stapled.size(), 6u);
    EXPECT_EQ(stapled[0], Shown("StapleInMenu", "Staple2") + u":");
    EXPECT_EQ(stapled[2], Shown("PunchHoleInMenu", "2Hole") + u":");
    EXPECT_EQ(stapled[4], FeatureName("BiFoldSingleTitle") + u": " +
                              Shown("FoldingType", "BiFoldSingleInside"));
    EXPECT_FALSE(FeatureName("BiFoldSingleTitle").empty());
    EXPECT_EQ(stapled[5], collate);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0], Shown("StapleInMenu", "Staple2"));
    EXPECT_EQ(mixed[1], Shown("PunchHoleInMenu", "2Hole"));
}

TEST_F(FinishingTabFixture, ListBoxShowsTheOptionsAndAPickChangesTheFeature) {
    std::vector<std::u16string> rows;
    int selected = -2;
    std::string picked;
    OpenFinishingTab();
    // The finisher installed: its choices are dimmed out without it.
    pfui::Queue("finisher", [this] {
        Set("Finisher", "CFinisher");
        RefreshPage();
    });
    pfui::Queue("list", [&] {
        HWND list = Control("LST_T016_PunchHole");
        ASSERT_NE(list, nullptr);
        rows = pfui::Items(list);
        selected = pfui::Selected(list);
        ASSERT_GE(rows.size(), 2u);
        ASSERT_TRUE(pfui::Select(list, 1));
        picked = Option("PunchHoleInMenu");
        // A row the list lacks is the driver's failure and changes nothing.
        pfui::SetFailureHandler([](const std::string&) {});
        EXPECT_FALSE(pfui::Select(list, static_cast<int>(rows.size()) + 5));
        EXPECT_EQ(Option("PunchHoleInMenu"), picked);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(rows[0], Shown("PunchHoleInMenu", "None"));
    EXPECT_EQ(selected, 0);
    EXPECT_NE(picked, "None");
}

TEST_F(FinishingTabFixture, TreeKeepsOnlyNodesWithFeaturesOrSurvivingChildren) {
    std::vector<std::u16string> once, twice;
    OpenFinishingTab();
    pfui::Queue("tree", [&] {
        HWND tree = Control("TV_T016_Finishing");
        ASSERT_NE(tree, nullptr);
        once = pfui::Items(tree);
        pfui::SheetTab(nullptr, 0);
    });
    pfui::Queue("back", [&] { pfui::SheetTab(nullptr, u"Finishing"); });
    pfui::Queue("again", [&] {
        twice = pfui::Items(Control("TV_T016_Finishing"));
        pfui::SheetCancel();
    });
    RunSheet();
    // The stacking folder's only child names a feature the model lacks:
    // both are gone.  Access-key marks are removed from the names.
    const std::vector<std::u16string> expected = {FeatureName("StapleInMenu"), u"Output",
                                                  u"  " + FeatureName("Collate"),
                                                  u"  " + FeatureName("PunchHoleInMenu")};
    EXPECT_EQ(once, expected);
    // A second activation shows the tree once, not twice.
    EXPECT_EQ(twice, expected);
}

TEST_F(FinishingTabFixture, EditComboTakesItsLastChildAsTheEdit) {
    HWND edit = nullptr;
    HWND lastChild = nullptr;
    std::u16string typed;
    std::u16string shown;
    OpenFinishingTab();
    pfui::Queue("combo", [&] {
        HWND combo = Control("CMB_T016_SettingName");
        ASSERT_NE(combo, nullptr);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(combo, &info));
        edit = info.hwndItem;
        EnumChildWindows(
            combo,
            [](HWND child, LPARAM data) {
                *reinterpret_cast<HWND*>(data) = child;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&lastChild));
        // Typing reaches the edit through the subclassed procedure.  The
        // box starts with the setting's default text: emptied first.
        ASSERT_TRUE(pfui::SetText(edit, u""));
        ASSERT_TRUE(pfui::Type(edit, u"Weekly"));
        typed = pfui::Text(edit);
        ASSERT_TRUE(pfui::Tab());
        shown = pfui::Text(edit);
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, lastChild);
    EXPECT_EQ(typed, u"Weekly");
    EXPECT_EQ(shown, u"Weekly");
}

TEST_F(FinishingTabFixture, FinishingMenuChecksTheSeparatorsLineWhileInUse) {
    std::vector<std::string> plain, inUse;
    std::string staple;
    OpenFinishingTab();
    // The finisher installed: its choices are dimmed out without it.
    pfui::Queue("finisher", [this] {
        Set("Finisher", "CFinisher");
        RefreshPage();
    });
    pfui::Queue("menu", [&] {
        HWND button = Control("BTN_T003_SelectFinishing");
        ASSERT_NE(button, nullptr);
        pfui::AnswerMenu({Shown("StapleInMenu", "Staple1")});
        ASSERT_TRUE(pfui::Click(button));
        plain = pfui::LastMenu();
        staple = Option("StapleInMenu");
        Set("InsertSeparators", "On");
        pfui::DismissMenu();
        ASSERT_TRUE(pfui::Click(button));
        inUse = pfui::LastMenu();
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(staple, "Staple1");
    const auto line = [](const std::vector<std::string>& lines, const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    EXPECT_EQ(line(plain, "Separators").find("[checked]"), std::string::npos);
    EXPECT_NE(line(inUse, "Separators").find("[checked]"), std::string::npos);
}

TEST(PaperMenuText, PlaceholdersAreFilledWithoutFormatting) {
    struct Case {
        std::u16string format;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"Custom (%s x %s mm)", u"Custom (215 x 279 mm)"},
        {u"%ls by %ls", u"215 by 279"},
        // No placeholder: the text as it stands.
        {u"Custom Size", u"Custom Size"},
        // A third placeholder and other conversions are never formatted.
        {u"%s %s %s %d %n", u"215 279 %s %d %n"},
        {u"100%", u"100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zqpf::FillTextPlaceholders(c.format, u"215", u"279", 255), c.expected);
    EXPECT_EQ(Zqpf::FillTextPlaceholders(std::u16string(300, u'x'), u"1", u"2", 255).size(), 255u);
}

}  // namespace
