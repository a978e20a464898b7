// Editable and owner-drawn combo boxes of the sample under the keyboard and
// the focus: a focus moving to Cancel starts no check, keys pick the next
// tray with the notifications in their order, and the favourite-name rules
// judge blanks, lengths and the byte limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "ui/controls/ctrl_edit_combo.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

// Runs the combo checks as queued steps that execute while RunSheet keeps the sheet open. Each
// step captures locals of its test by reference, fills them from options, traces or message boxes,
// and ends with SheetCancel so that RunSheet can return. Most expectations are therefore judged
// after RunSheet, once the locals hold their results. Typed text belongs to the edit window inside
// a combo, which is looked up here and is null when the combo gives no information.
HWND ComboEdit(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    return GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
}

TEST_F(SheetFixture, FocusMovingToCancelStartsNoCheckOfTheTypedSize) {
    std::vector<PfMessageBox> boxes;
    std::vector<PfMessageBox> boxesOnTab;
    pfui::Queue("job tab", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal("DLG_D056_HeaderFooter", [&] {
            HWND dialog = pfui::Modal();
            HWND edit = ComboEdit(pfui::Find(dialog, "CMB_D056_HFFontSize"));
            ASSERT_NE(edit, nullptr);
            PfTakeShownMessageBoxes();
            // Anywhere else the same text is refused with the range message.
            pfui::Focus(edit);
            pfui::SetText(edit, u"99");
            // The answer is prepared before Tab because the refusal's message box opens during
            // that call.
            pfui::AnswerMessageBox(IDOK);
            pfui::Tab();
            boxesOnTab = PfTakeShownMessageBoxes();
            pfui::Focus(edit);
            pfui::SetText(edit, u"99");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T004_HeaderFooter"));
        // The box from the Tab was already taken, so this holds only what the second 99 and the
        // click on Cancel raised.
        boxes = PfTakeShownMessageBoxes();
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(boxesOnTab.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Option("HFFontSize"), "10");
}

TEST_F(SheetFixture, KeysPickTheNextTrayWithTheNotificationsInOrder) {
    std::vector<std::string> traced;
    std::string before, after;
    pfui::Queue("finishing tab", [] { ASSERT_TRUE(pfui::SheetTab(nullptr, u"Finishing")); });
    pfui::Queue("keys", [&] {
        HWND combo = Control("CMB_T016_InputBin");
        ASSERT_NE(combo, nullptr);
        before = Option("InputBin");
        ASSERT_TRUE(pfui::Focus(combo));
        // Marked after the focus call, so notifications caused by focusing are not counted.
        const pfui::Mark mark = pfui::TraceMark();
        ASSERT_TRUE(pfui::Key(VK_DOWN));
        for (const std::string& line : pfui::TraceSince(mark, "CBN_"))
            if (line.find("CBN_SELCHANGE") != std::string::npos ||
                line.find("CBN_SELENDOK") != std::string::npos ||
                line.find("CBN_CLOSEUP") != std::string::npos)
                traced.push_back(line);
        after = Option("InputBin");
        pfui::SheetCancel();
    });
    RunSheet();
    // The filter also lets CBN_CLOSEUP through, so a count of two proves that none was sent.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_NE(traced[0].find("CBN_SELCHANGE"), std::string::npos) << traced[0];
    EXPECT_NE(traced[1].find("CBN_SELENDOK"), std::string::npos) << traced[1];
    EXPECT_EQ(before, "Auto");
    EXPECT_EQ(after, "Tray1");
}

// A setting name of at most four characters (and bytes), at least one.
class ShortName : public Zqpf::CEditComboBox_Favorite {
  public:
    using CEditComboBox_Favorite::CEditComboBox_Favorite;
    DWORD GetMaxLength() override { return 4; }
    DWORD GetMinLength() override { return 1; }
};

TEST_F(SheetFixture, FavouriteNamesKeepTheirLimits) {
    struct Case {
        std::u16string name;
        bool refuseBlank;
        bool valid;
    };
    // With limits of 1 and 4, "Homes" is one too long and the empty name too short under either
    // flag. Four blanks fit the length and fail only when blanks are refused, while "  a " passes
    // because one character is not blank.
    const Case cases[] = {
        {u"Home", true, true},  {u"Homes", true, false}, {u"    ", true, false},
        {u"    ", false, true}, {u"", true, false},      {u"", false, false},
        {u"  a ", true, true},
    };
    std::vector<bool> judged;
    std::u16string longName = u"Weekly";
    std::u16string fits = u"Day";
    // Both flags start opposite to the expected result, so only the calls can make the checks
    // pass.
    bool cut = false;
    bool cutFits = true;
    // The layout is there while the sheet runs.
    pfui::Queue("names", [&] {
        ShortName box(nullptr, &Object()->GetDataMgr(), nullptr, "CMB_T016_SettingName");
        box.ApplyNameLimits("SettingName");
        for (const Case& c : cases) judged.push_back(box.IsNameValid(c.name, c.refuseBlank));
        // Shortens its argument in place and tells whether it did: "Weekly" becomes "Week", while
        // "Day" stays.
        cut = box.TruncateToLimit(longName);
        cutFits = box.TruncateToLimit(fits);
        pfui::SheetCancel();
    });
    RunSheet();
    // Without this, a step that never ran would leave the loop below nothing to check.
    ASSERT_EQ(judged.size(), std::size(cases));
    for (size_t i = 0; i < judged.size(); ++i) EXPECT_EQ(judged[i], cases[i].valid) << i;
    EXPECT_TRUE(cut);
    EXPECT_EQ(longName, u"Week");
    EXPECT_FALSE(cutFits);
    EXPECT_EQ(fits, u"Day");
}

}  // namespace
