// Menus built from the layout: the paper button's menu shows no stray
// separator, checks the current option and changes the feature by the
// chosen line; a right click on a control with a help topic opens the
// context menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/htmlhelp.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

class MenuFixture : public SheetFixture {
  protected:
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
    static std::string Utf8(const std::u16string& text) {
        std::string out;
        for (char16_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
        return out;
    }
};

TEST_F(MenuFixture, ButtonMenuTrimsItsSeparatorsAndPicksAnOption) {
    std::vector<std::string> lines;
    std::string chosenSize;
    pfui::Queue("paper menu", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("open it", [&] {
        HWND button = Control("BTN_T003_SelectPaper");
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(Option("PaperSize"), "A4");
        pfui::AnswerMenu({Shown("PaperSize", "A5")});
        pfui::Click(button);
        lines = pfui::LastMenu();
        chosenSize = Option("PaperSize");
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const std::string& line : lines) all += line + "|";
    SCOPED_TRACE(all);
    EXPECT_NE(lines.front(), "-");
    EXPECT_NE(lines.back(), "-");
    // The layout's one separator, and the paper sizes' own before the
    // first size of another form kind (the custom size).
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-"), 2);
    const auto custom = std::find(lines.begin(), lines.end(), "Custom Size");
    ASSERT_NE(custom, lines.end());
    EXPECT_EQ(*(custom - 1), "-");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i] == "-" && lines[i - 1] == "-");
    // The current option is checked; the chosen one became current.
    // The first line is padded to the button's width.
    const std::string first = lines.front();
    EXPECT_EQ(first.substr(0, 2), Utf8(Shown("PaperSize", "A4")));
    EXPECT_NE(first.find(" [checked]"), std::string::npos);
    EXPECT_EQ(chosenSize, "A5");
}

TEST_F(MenuFixture, ADismissedMenuChangesNothing) {
    std::string size;
    pfui::Queue("tab", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("dismiss", [&] {
        pfui::DismissMenu();
        pfui::Click(Control("BTN_T003_SelectPaper"));
        size = Option("PaperSize");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(size, "A4");
}

TEST_F(MenuFixture, RightClickOpensTheContextMenuWithHelp) {
    std::vector<std::string> lines;
    pfui::Queue("right click", [&] {
        HWND resolution = Control("CMB_T013_Resolution");
        ASSERT_NE(resolution, nullptr);
        pfui::AnswerMenu({u"Help"});
        pfui::RightClick(resolution);
        lines = pfui::LastMenu();
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), "Help");
}

}  // namespace
