// Combo boxes on the sample's sheet, driven as a user would: a pick goes
// through the constraint check, and a refused pick is back on the option
// the feature holds once the list has closed, with the rule's message shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/paper_size_combo.h"
#include "ui/featurecontrols/paper_size_zoom_info.h"

namespace {

using sheettest::SheetFixture;

std::u16string SelectedText(HWND combo) {
    const int row = pfui::Selected(combo);
    const std::vector<std::u16string> items = pfui::Items(combo);
    return row >= 0 && static_cast<size_t>(row) < items.size() ? items[row] : u"";
}

TEST_F(SheetFixture, ComboListsTheOptionsAndAPickChangesTheFeature) {
    pfui::Queue("resolution", [&] {
        HWND resolution = Control("CMB_T013_Resolution");
        ASSERT_NE(resolution, nullptr);
        const std::vector<std::u16string> items = pfui::Items(resolution);
        ASSERT_GE(items.size(), 2u);
        const std::string before = Option("Resolution");
        EXPECT_GE(pfui::Selected(resolution), 0);
        const int other = pfui::Selected(resolution) == 0 ? 1 : 0;
        EXPECT_TRUE(pfui::Select(resolution, other));
        EXPECT_NE(Option("Resolution"), before);
        EXPECT_EQ(pfui::Selected(resolution), other);
        // A row that does not exist is a failure of the driver, not a change.
        pfui::SetFailureHandler([](const std::string&) {});
        const std::string now = Option("Resolution");
        EXPECT_FALSE(pfui::Select(resolution, static_cast<int>(items.size()) + 3));
        EXPECT_EQ(Option("Resolution"), now);
        pfui::SheetCancel();
    });
    RunSheet();
}

class ComboFixture : public SheetFixture {
  protected:
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
};

TEST_F(ComboFixture, ARefusedPickIsBackAfterTheListCloses) {
    std::vector<PfMessageBox> refusal;
    std::u16string shownAfter;
    std::u16string grayText;
    pfui::Queue("colour first", [&] {
        HWND colour = Control("CMB_T013_OutputColor");
        ASSERT_NE(colour, nullptr);
        ASSERT_TRUE(pfui::Select(colour, Shown("OutputColor", "Color")));
        ASSERT_EQ(Option("OutputColor"), "Color");
        pfui::SheetTab(pfui::CurrentSheet(), 1);
    });
    pfui::Queue("media", [&] {
        // A medium printed in black only turns colour to greyscale.
        HWND media = Control("CMB_T003_MediaType");
        ASSERT_NE(media, nullptr);
        pfui::AnswerMessageBox(IDOK);
        ASSERT_TRUE(pfui::Select(media, Shown("MediaType", "Transparency")));
        ASSERT_EQ(Option("MediaType"), "Transparency");
        ASSERT_EQ(Option("OutputColor"), "Gray");
        PfTakeShownMessageBoxes();
        pfui::SheetTab(pfui::CurrentSheet(), 0);
    });
    pfui::Queue("colour", [&] {
        HWND colour = Control("CMB_T013_OutputColor");
        ASSERT_NE(colour, nullptr);
        grayText = SelectedText(colour);
        pfui::AnswerMessageBox(IDOK);
        // The list shows colour when it closes; the rule refuses it.
        EXPECT_TRUE(
            DidNotTake(FailuresOf([&] { pfui::Select(colour, Shown("OutputColor", "Color")); })));
        refusal = PfTakeShownMessageBoxes();
        EXPECT_EQ(Option("OutputColor"), "Gray");
        shownAfter = SelectedText(colour);
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_FALSE(refusal.front().text.empty());
    EXPECT_EQ(grayText, Shown("OutputColor", "Gray"));
    EXPECT_EQ(shownAfter, grayText);
}

}  // namespace

namespace {

// The paper-size list binds its own display information, which fills the
// custom-size row; on the sample it lists what the generic list lists.
TEST_F(ComboFixture, PaperSizeListFillsLikeTheGenericOne) {
    std::vector<std::u16string> generic;
    std::vector<std::u16string> own;
    bool custom = false;
    pfui::Queue("paper", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("lists", [&] {
        HWND combo = Control("CMB_T003_PaperSize");
        ASSERT_NE(combo, nullptr);
        generic = pfui::Items(combo);
        HWND page = GetParent(combo);
        Zqpf::CComboBox_PaperSize list(nullptr, &Object()->GetDataMgr(), page,
                                       "CMB_T003_PaperSize");
        ASSERT_TRUE(list.Initialize(nullptr));
        custom = dynamic_cast<Zqpf::CDspInfo_PaperSize*>(list.GetDspInfo()) != nullptr;
        Zqpf::CMsgInfo none(0, 0, 0, page);
        list.Refresh(none);
        own = pfui::Items(combo);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(custom);
    EXPECT_FALSE(generic.empty());
    EXPECT_EQ(own, generic);
}

}  // namespace

namespace {

// Drawing requests the list cannot answer are refused, never read past the
// options: a row before the first, past the last, or an action that is no
// drawing.  A real row draws its text.
TEST_F(ComboFixture, OwnerDrawRefusesRowsItDoesNotHave) {
    std::vector<int> answers;
    pfui::Queue("draw", [&] {
        HWND combo = Control("CMB_T013_Resolution");
        ASSERT_NE(combo, nullptr);
        HWND page = GetParent(combo);
        Zqpf::CComboBox list(nullptr, &Object()->GetDataMgr(), page, "CMB_T013_Resolution");
        ASSERT_TRUE(list.Initialize(nullptr));
        Zqpf::CMsgInfo none(0, 0, 0, page);
        list.Refresh(none);
        HDC dc = GetDC(combo);
        const struct {
            UINT item;
            UINT action;
        } cases[] = {{0, ODA_DRAWENTIRE},
                     {static_cast<UINT>(-1), ODA_DRAWENTIRE},
                     {9999, ODA_SELECT},
                     {1, ODA_FOCUS}};
        for (const auto& c : cases) {
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_COMBOBOX;
            item.itemID = c.item;
            item.itemAction = c.action;
            item.itemState = ODS_SELECTED;
            item.hwndItem = combo;
            item.hDC = dc;
            item.rcItem = RECT{0, 0, 200, 16};
            answers.push_back(list.OnDrawItem(reinterpret_cast<LPARAM>(&item)));
        }
        ReleaseDC(combo, dc);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(answers, (std::vector<int>{1, 0, 0, 0}));
}

}  // namespace
