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

// The paper menu's device lines: one per tray holding paper the printer
// reported, the paper that is current checked, a custom tray size shown in
// millimetres, and choosing a line sets size, type and colour together.
TEST_F(MenuFixture, PaperInDeviceLinesListTheTraysPaper) {
    struct Tray {
        const char* size;
        const char* colour;
        const char* type;
    };
    struct Case {
        const char* name;
        bool switchOn;
        Tray trays[2];
        std::vector<std::string> lines;  // the device lines, in order
    };
    // The last case chooses its second line.
    const Case cases[] = {
        {"one paper twice",
         true,
         {{"A4", "White", "Plain"}, {"A4", "White", "Plain"}},
         {"A4, White, Plain [checked]"}},
        // A malformed custom size, or paper the printer does not know, drops the tray.
        {"bad trays",
         true,
         {{"*Size:210000", "White", "Plain"}, {"A4", "*Undefined", "Plain"}},
         {}},
        {"switch off",
         false,
         {{"A4", "White", "Plain"}, {"*Size:210000,297000", "Yellow", "Heavy"}},
         {}},
        {"two papers",
         true,
         {{"A4", "White", "Plain"}, {"*Size:210000,297000", "Yellow", "Heavy"}},
         {"A4, White, Plain [checked]", "210x297mm, Yellow, Heavy"}},
    };
    std::vector<std::vector<std::string>> shown;
    std::string size, type, colour, width, length;
    pfui::Queue("tab", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("menus", [&] {
        auto& data = Object()->GetDataMgr();
        for (const Case& c : cases) {
            data.SetOptionString("GetTrayInfomation", c.switchOn ? "On" : "Off");
            for (int i = 0; i < 2; ++i) {
                const std::string n = std::to_string(i + 1);
                data.SetOptionString("PaperSize_Tray" + n, c.trays[i].size);
                data.SetOptionString("PaperColor_Tray" + n, c.trays[i].colour);
                data.SetOptionString("PaperType_Tray" + n, c.trays[i].type);
            }
            if (&c == &cases[std::size(cases) - 1])
                pfui::AnswerMenu({u"210x297mm, Yellow, Heavy"});
            else
                pfui::DismissMenu();
            pfui::Click(Control("BTN_T003_SelectPaper"));
            shown.push_back(pfui::LastMenu());
        }
        size = Option("PaperSize");
        type = Option("PaperType");
        colour = Option("PaperColor");
        width = Option("CustomPageWidth");
        length = Option("CustomPageLength");
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        // The device lines come after the tray lines, which name their tray.
        std::vector<std::string> device;
        std::string all;
        for (const std::string& line : shown[i]) {
            all += line + "|";
            if (line.find(", ") != std::string::npos && line.find(" - ") == std::string::npos)
                device.push_back(line);
        }
        EXPECT_EQ(device, cases[i].lines) << cases[i].name << ": " << all;
    }
    // The tray lines name the paper by its full short name ("A4", not its
    // first letter: the system's forms name themselves in wide text).
    const std::string tray1 = Utf8(Shown("InputBin", "Tray1")) + " - A4, ";
    EXPECT_NE(std::find_if(shown.back().begin(), shown.back().end(),
                           [&](const std::string& line) { return line.rfind(tray1, 0) == 0; }),
              shown.back().end());
    EXPECT_EQ(size, "SpecifySize");
    EXPECT_EQ(type, "Heavy");
    EXPECT_EQ(colour, "Yellow");
    EXPECT_EQ(width, "2100");
    EXPECT_EQ(length, "2970");
}

}  // namespace
