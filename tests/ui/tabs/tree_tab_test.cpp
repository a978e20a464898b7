// The tree tabs on the sample's sheets, driven as a user would through the
// common UI's tree page: a choice goes through the constraint engine, the
// push button takes the tab's longer text, Defaults rebuilds the tree, a
// read-only sheet greys what it must; and the two window subclasses and the
// handler decorator on their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "framework/constraint/cst_handler.h"
#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "platform/htmlhelp.h"
#include "platform/msgbox.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/advanced_tab.h"
#include "ui/tabs/tree_tab.h"

namespace {

using sheettest::SheetFixture;

// Index of the tree page on the document sheet. The device sheet's tests further down pass 1
// instead.
constexpr int kTreePage = 5;

// The helpers build row texts from the data manager's display names, so the tests select items by
// what the page shows without spelling out the wording themselves.
class TreeTabFixture : public SheetFixture {
  protected:
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
    std::u16string Title(const std::string& feature) {
        std::u16string name;
        Object()->GetDataMgr().GetFeatureDisplayNameStr(feature, name);
        return name;
    }
    // The tree item of a feature, by the text the page shows for it.
    std::u16string Item(const std::string& feature) {
        // The option is read at the moment of the call, so the text goes stale once the feature
        // changes. Tests therefore call Item again before each Select instead of keeping the
        // string.
        std::string option;
        Object()->GetDataMgr().GetOptionString(feature, option);
        return Title(feature) + u": " + Shown(feature, option);
    }
    // The copies item as the tree shows it: the number and its unit.
    std::u16string Copies(const std::u16string& number) {
        // The number comes from the caller and not from the feature, so Copies(u"1") finds the
        // item only while the feature holds 1. An empty unit leaves out the space as well.
        std::u16string unit;
        Object()->GetDataMgr().LoadDescriptionString(8235, unit);
        return Title("Copies") + u": " + number + (unit.empty() ? u"" : u" " + unit);
    }
    // Looks the window up on each call, so the tests keep no tree handle across a rebuild of the
    // page.
    static HWND Tree() { return Control("TreeView"); }
    // A control of the tree page (the other tabs have buttons of the same
    // texts).
    static HWND OnPage(const std::string& selector) {
        return pfui::Find(pfui::SheetPage(pfui::CurrentSheet(), kTreePage), selector);
    }
};

TEST_F(TreeTabFixture, ChoicesGoThroughTheConstraintEngine) {
    std::vector<PfMessageBox> refusal;
    // The steps run while RunSheet below has the sheet open, and SheetCancel at their end lets it
    // return. Results needed afterwards are captured by reference.
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        ASSERT_TRUE(pfui::Select(Tree(), Item("OutputColor")));
        ASSERT_TRUE(pfui::Select(Control("TreeCombo"), Shown("OutputColor", "Color")));
        EXPECT_EQ(Option("OutputColor"), "Color");
        // A medium printed in black only turns colour to greyscale.
        ASSERT_TRUE(pfui::Select(Tree(), Item("MediaType")));
        // The answer has to be lined up before the Select, because the message box comes up while
        // the choice is still being handled.
        pfui::AnswerMessageBox(IDOK);
        ASSERT_TRUE(pfui::Select(Control("TreeCombo"), Shown("MediaType", "Transparency")));
        EXPECT_EQ(Option("MediaType"), "Transparency");
        EXPECT_EQ(Option("OutputColor"), "Gray");
        // Empties the record of shown boxes, so that the list taken after the refused choice holds
        // that refusal's box alone.
        PfTakeShownMessageBoxes();
        // Colour is refused on it, with the rule's message, and the item
        // shows the option the feature still holds.
        ASSERT_TRUE(pfui::Select(Tree(), Item("OutputColor")));
        pfui::AnswerMessageBox(IDOK);
        // Here the Select is meant to fail: its failures are collected and tested as the expected
        // result instead of failing the test.
        EXPECT_TRUE(DidNotTake(FailuresOf(
            [&] { pfui::Select(Control("TreeCombo"), Shown("OutputColor", "Color")); })));
        refusal = PfTakeShownMessageBoxes();
        EXPECT_EQ(Option("OutputColor"), "Gray");
        const std::vector<std::u16string> rows = pfui::Items(Control("TreeCombo"));
        const int row = pfui::Selected(Control("TreeCombo"));
        // A negative row means no selection and must not be used as an index into rows.
        ASSERT_GE(row, 0);
        EXPECT_EQ(rows[static_cast<size_t>(row)], Shown("OutputColor", "Gray"));
        bool shown = false;
        // The listing puts two spaces before an item one level below a root, so the expected line
        // needs them too.
        for (const std::u16string& line : pfui::Items(Tree()))
            shown = shown ||
                    line == u"  " + Title("OutputColor") + u": " + Shown("OutputColor", "Gray");
        EXPECT_TRUE(shown);

        // The sub-node's check box sets its feature's "On" option.
        HWND toner = Control("TreeExtCheck");
        EXPECT_TRUE(pfui::Visible(toner));
        pfui::Check(toner, true);
        EXPECT_EQ(Option("TonerSave"), "On");

        // A number goes in as its decimal text.
        ASSERT_TRUE(pfui::Select(Tree(), Copies(u"1")));
        pfui::Focus(Control("TreeEdit"));
        pfui::SetText(Control("TreeEdit"), u"12");
        // Moving the focus to the tree ends the typing in the edit control; the option is read
        // only after that.
        pfui::Focus(Tree());
        EXPECT_EQ(Option("Copies"), "12");
        pfui::SheetCancel();
    });
    RunSheet();
    // A failed ASSERT inside the queued steps leaves only the lambda, so this code still runs.
    // Asserting the size first keeps front() off an empty vector.
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_FALSE(refusal.front().text.empty());
}

// Offsetting every few pages or sets asks how many; cancelling that
// question puts the earlier choice back.
TEST_F(TreeTabFixture, AnOffsetChoiceCancelledInItsDialogIsUndone) {
    std::string cancelled, kept;
    bool asked = false;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        ASSERT_TRUE(pfui::Select(Tree(), Item("OffsetStacking")));
        // Set up before the Select, since the dialog opens while the choice is being made. The
        // button is found by its standard dialog id: "2" is IDCANCEL, and "1" further down is
        // IDOK.
        pfui::ExpectModal("DLG_D043_SpecifyPage", [&] {
            asked = true;
            pfui::Click(pfui::Find(pfui::Modal(), "2"));
        });
        ASSERT_TRUE(pfui::Select(Control("TreeCombo"), Shown("OffsetStacking", "OffsetPerPage")));
        cancelled = Option("OffsetStacking");
        // The undone choice has put the row's text back as well, so Item finds it under the
        // earlier option.
        ASSERT_TRUE(pfui::Select(Tree(), Item("OffsetStacking")));
        pfui::ExpectModal("DLG_D044_SpecifyCollate",
                          [&] { pfui::Click(pfui::Find(pfui::Modal(), "1")); });
        ASSERT_TRUE(
            pfui::Select(Control("TreeCombo"), Shown("OffsetStacking", "OffsetPerCollate")));
        kept = Option("OffsetStacking");
        pfui::SheetCancel();
    });
    RunSheet();
    // The option would also read None if the choice had never been taken, so this shows that the
    // dialog really came up.
    EXPECT_TRUE(asked);
    EXPECT_EQ(cancelled, "None");
    EXPECT_EQ(kept, "OffsetPerCollate");
}

TEST_F(TreeTabFixture, DefaultsRebuildsTheTreeAndButtonsComeAfterTheTemplatesIds) {
    std::vector<std::string> activations;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), kTreePage);
        // The added buttons are numbered upwards from the largest of the template's ids, so they
        // cannot clash with one. If the largest were 107, Versions would get 108, Defaults 109 and
        // Help 110.
        int largest = 0;
        for (int id : {kTreePageTreeId, kTreePagePushId, kTreePageComboId, kTreePageEditId,
                       kTreePageUpDownId, kTreePageExtCheckId, kTreePageExtPushId})
            largest = std::max(largest, id);
        HWND versions = OnPage("text:Versions");
        HWND defaults = OnPage("text:Defaults");
        HWND help = OnPage("text:Help");
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(GetDlgCtrlID(versions), largest + 1);
        EXPECT_EQ(GetDlgCtrlID(defaults), largest + 2);
        EXPECT_EQ(GetDlgCtrlID(help), largest + 3);
        EXPECT_EQ(GetParent(defaults), page);

        // The tree sits above the buttons.
        RECT tree{};
        RECT button{};
        GetWindowRect(Tree(), &tree);
        GetWindowRect(defaults, &button);
        // Both rectangles are in screen coordinates and can be compared directly. The bottom edge
        // is exclusive, so equal values mean the two touch without overlapping.
        EXPECT_LE(tree.bottom, button.top);

        // Copies is moved off its default first; otherwise finding 1 after the click would prove
        // nothing.
        ASSERT_TRUE(pfui::Select(Tree(), Copies(u"1")));
        pfui::Focus(Control("TreeEdit"));
        pfui::SetText(Control("TreeEdit"), u"7");
        pfui::Focus(Tree());
        ASSERT_EQ(Option("Copies"), "7");
        // Marked right before the click, so the activation caused by opening the tab is not
        // counted.
        const pfui::Mark mark = pfui::TraceMark();
        pfui::Click(defaults);
        activations = pfui::TraceSince(mark, "compstui callback SETACTIVE");
        EXPECT_EQ(Option("Copies"), "1");
        bool shown = false;
        for (const std::u16string& line : pfui::Items(Tree()))
            shown = shown || line == u"  " + Copies(u"1");
        EXPECT_TRUE(shown) << "the tree is rebuilt from the defaults";
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(activations.size(), 1u) << "Defaults makes the page activate itself";
}

TEST_F(TreeTabFixture, PushItemTakesTheTabsText) {
    std::u16string text;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        // A push item is listed by its title alone, without the colon and option that Item would
        // add.
        ASSERT_TRUE(pfui::Select(Tree(), Title("OpenSpecifyPaperSize")));
        HWND push = Control("TreePush");
        EXPECT_TRUE(pfui::Visible(push));
        text = pfui::Text(push);
        pfui::SheetCancel();
    });
    RunSheet();
    std::u16string suffix;
    // The button's text is expected to be the feature's title with this string directly behind it,
    // with nothing put in between.
    Object()->GetDataMgr().LoadDescriptionString(4, suffix);
    EXPECT_EQ(text, Title("OpenSpecifyPaperSize") + suffix);
}

TEST_F(TreeTabFixture, RightClickShowsTheMenuAndF1OpensTheTabsTopic) {
    std::vector<std::string> menu;
    bool sameSelection = false;
    std::vector<PfHelpRequest> help;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        ASSERT_TRUE(pfui::Select(Tree(), Item("Duplex")));
        // The handle of the selected item, kept to compare with the one found after the right
        // click.
        const LRESULT before = SendMessageW(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0);
        // Arranged before the click, because a popup menu holds up the caller until it is closed.
        pfui::DismissMenu();
        pfui::RightClick(Tree());
        menu = pfui::LastMenu();
        sameSelection = SendMessageW(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0) == before;
        // The result is dropped on purpose: it clears earlier requests, so the list taken after F1
        // holds only what that key caused.
        PfTakeHelpRequests();
        pfui::Focus(Tree());
        pfui::Key(VK_F1);
        help = PfTakeHelpRequests();
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_FALSE(menu.empty()) << "the tab's context menu is shown";
    EXPECT_TRUE(sameSelection) << "a right click leaves the selection alone";
    ASSERT_EQ(help.size(), 1u);
    const std::u16string topic = u"::7000";
    // Keeps the subtraction below from wrapping round when the file text is shorter than the
    // topic. Only the end is compared, so the test does not depend on the path of the help file.
    ASSERT_GE(help.front().file.size(), topic.size());
    EXPECT_EQ(help.front().file.substr(help.front().file.size() - topic.size()), topic);
}

TEST_F(TreeTabFixture, AReadOnlySheetGreysAllButDialogButtons) {
    param_.dwFlags |= DM_NOPERMISSION;
    // Each flag starts as the opposite of what is expected, so steps that end early make the
    // checks below fail instead of passing unnoticed.
    bool comboEnabled = true;
    bool pushEnabled = false;
    bool defaultsEnabled = true;
    bool helpEnabled = false;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kTreePage));
        ASSERT_TRUE(pfui::Select(Tree(), Item("Duplex")));
        comboEnabled = pfui::Enabled(Control("TreeCombo"));
        ASSERT_TRUE(pfui::Select(Tree(), Title("OpenSpecifyPaperSize")));
        pushEnabled = pfui::Enabled(Control("TreePush"));
        defaultsEnabled = pfui::Enabled(OnPage("text:Defaults"));
        helpEnabled = pfui::Enabled(OnPage("text:Help"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_FALSE(comboEnabled);
    EXPECT_TRUE(pushEnabled) << "a push button that opens a dialog stays usable";
    EXPECT_FALSE(defaultsEnabled);
    EXPECT_TRUE(helpEnabled);
}

// The state of a root item of a tree view, by its text.
UINT RootState(HWND tree, const std::u16string& text) {
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item != nullptr) {
        char16_t buffer[128] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 128;
        tv.stateMask = 0xFFFF;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        // The top bit tells an item whose state is 0 from one that was not found. A plain item
        // gives 0x80000000, an expanded one has TVIS_EXPANDED (0x20) set as well, and a missing
        // one gives 0.
        if (text == buffer) return tv.state | 0x80000000u;
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    return 0;
}

TEST_F(TreeTabFixture, DeviceSheetShowsTheConfigurationTree) {
    std::vector<std::u16string> rows;
    UINT fonts = 0;
    UINT installable = 0;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), 1));
        rows = pfui::Items(Tree());
        fonts = RootState(Tree(), u"Font Substitution Table");
        installable = RootState(Tree(), u"Installable Options");
        pfui::SheetCancel();
    });
    // Passing false opens the device sheet under this title instead of the document sheet.
    RunSheet(false, u"Larkfield LC-450 Properties");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1], u"  " + Item("DuplexOption"));
    // A missing item would give 0, which also has no TVIS_EXPANDED bit, and the collapsed check
    // would then pass wrongly. The installable options need no such guard, as 0 fails their check
    // anyway.
    ASSERT_NE(fonts, 0u);
    EXPECT_EQ(fonts & TVIS_EXPANDED, 0u) << "the font table starts collapsed";
    EXPECT_NE(installable & TVIS_EXPANDED, 0u);
}

// The configuration tree notes whether the driver's configuration file
// emulates applications' DEVMODE fields.
TEST_F(TreeTabFixture, ConfigurationTreeNotesTheEmulationTable) {
    std::string emulation;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), 1));
        // Read only once the tab has been opened, since it is the tree that sets this option.
        emulation = Option("DevmodeEmulationDisplaySwitch");
        pfui::SheetCancel();
    });
    RunSheet(false, u"Larkfield LC-450 Properties");
    EXPECT_EQ(emulation, "True") << "the sample's file has its emulation table";
}

TEST_F(TreeTabFixture, WithoutTheEmulationTableTheSwitchIsOff) {
    // The installed configuration file without its emulation section.
    const std::filesystem::path cfg = std::filesystem::path(machine_.root()) / "c" / "Windows" /
                                      "System32" / "spool" / "drivers" / "x64" / "3" / "lc450.cfg";
    // The temporary stream is closed at the end of this statement, so the shortened file is
    // complete on disk before the sheet opens.
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << "[Log]\nLog=0\n";
    std::string emulation;
    pfui::Queue("tree", [&] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), 1));
        emulation = Option("DevmodeEmulationDisplaySwitch");
        pfui::SheetCancel();
    });
    RunSheet(false, u"Larkfield LC-450 Properties");
    EXPECT_EQ(emulation, "False");
}

// Applying the configuration tree writes the printer's font table; a
// read-only sheet writes nothing.
class FontTableFixture : public TreeTabFixture {
  protected:
    // Asks only whether the value exists. With a buffer size of 0, a value holding data answers
    // ERROR_MORE_DATA and an empty one ERROR_SUCCESS; any other answer counts as not stored.
    bool Stored() {
        DWORD type = 0;
        DWORD needed = 0;
        BYTE byte = 0;
        // A named, writable string, because the call takes a non-const pointer to the value's
        // name.
        std::u16string name = u"FontSubTable";
        const DWORD answer = GetPrinterDataW(printer_, name.data(), &type, &byte, 0, &needed);
        return answer == ERROR_SUCCESS || answer == ERROR_MORE_DATA;
    }
    void ApplyTree() {
        pfui::Queue("tree", [&] {
            ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), 1));
            // Closes with OK, as the table is written on applying; the other tests cancel and so
            // apply nothing.
            pfui::SheetOk();
        });
        RunSheet(false, u"Larkfield LC-450 Properties");
    }
};

TEST_F(FontTableFixture, AWritableSheetSavesIt) {
    // The table must be absent beforehand, or finding it afterwards would not show that this sheet
    // wrote it.
    ASSERT_FALSE(Stored());
    param_.dwFlags = 0;
    ApplyTree();
    EXPECT_TRUE(Stored());
}

TEST_F(FontTableFixture, AReadOnlySheetDoesNot) {
    param_.dwFlags = DPS_NOPERMISSION;
    ApplyTree();
    EXPECT_FALSE(Stored());
}

// ---- The pieces on their own -------------------------------------------------------------

class TreeWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        pfui::Reset();
        parent_ = PfCreateWindow(nullptr, nullptr);
        button_ = CreateWindowExW(0, u"Button", u"Short", WS_CHILD | BS_PUSHBUTTON, 10, 20, 40, 20,
                                  parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(button_, nullptr);
    }
    void TearDown() override {
        // Detached while the button still exists; destroying the parent then takes the child
        // button with it.
        subclass_.Detach();
        DestroyWindow(parent_);
        pfui::Reset();
    }
    int Width() {
        RECT r{};
        GetWindowRect(button_, &r);
        return r.right - r.left;
    }
    // Hides the button first so that SWP_SHOWWINDOW brings a real change from hidden to shown. The
    // other flags hold back position, size and order, so a new width can come only from the
    // subclass.
    void Show() {
        ShowWindow(button_, SW_HIDE);
        SetWindowPos(button_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    TestMachine machine_;
    HWND parent_ = nullptr;
    HWND button_ = nullptr;
    Zqpf::CButtonSubClass subclass_;
};

TEST_F(TreeWindows, ButtonShowsItsTextAndGrowsToFitIt) {
    ASSERT_TRUE(subclass_.Attach(button_));
    const std::u16string text = u"Specify the custom paper size of this document...";
    subclass_.SetText(text);
    // Set after the subclass has its own text, in the order in which the common UI would overwrite
    // it.
    SetWindowTextW(button_, u"Custom");
    EXPECT_EQ(pfui::Text(button_), text) << "the common UI's text is replaced";
    Show();
    HDC dc = GetDC(button_);
    RECT measured{};
    // DT_CALCRECT draws nothing and only sizes the rectangle to the text, which gives the width
    // the button should have grown to.
    DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    ReleaseDC(button_, dc);
    // Makes sure the text really needs more than the button's first 40 pixels; otherwise the next
    // check would not show any growth.
    EXPECT_GT(measured.right - measured.left, 40);
    EXPECT_EQ(Width(), measured.right - measured.left);
    RECT where{};
    GetWindowRect(button_, &where);
    // GetWindowRect answers in screen coordinates, while the button was placed at 10, 20 in its
    // parent. The rectangle is mapped as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&where), 2);
    EXPECT_EQ(where.left, 10);
    EXPECT_EQ(where.top, 20);
    EXPECT_EQ(where.bottom - where.top, 20);

    // A shorter text leaves the width alone; so does a move that shows nothing.
    SetWindowPos(button_, nullptr, 10, 20, 40, 20, SWP_NOZORDER);
    subclass_.SetText(u"Hi");
    Show();
    EXPECT_EQ(Width(), 40);
}

// Allows everything and gives each feature the state 0, so any other state seen through the
// decorator is the decorator's own doing.
class FixedHandler : public Zqpf::ICstHandler {
  public:
    bool CollectConstrainedFeatures(void*, DWORD, Zqpf::CCstFeaturesInfo*) override { return true; }
    bool CollectConstrainedOptions(void*, DWORD, const std::string&,
                                   Zqpf::CCstOptionsInfo*) override {
        return true;
    }
    bool Check(void*, DWORD, const std::string&, const std::string&, Zqpf::CWhyCstInfo*,
               bool) override {
        return true;
    }
    bool CheckWithSwitchTrace(void*, DWORD, const std::string&, const std::string&,
                              Zqpf::CWhyCstInfo*) override {
        return true;
    }
    bool CheckAndSolve(void*, DWORD, const std::string&, const std::string&,
                       Zqpf::CFinalSolutionsInfo*) override {
        return true;
    }
    bool RefreshFeatureStates() override { return true; }
    LONG GetFeatureState(const std::string&) override { return 0; }
    bool EvaluateMacro(const std::string&, const std::string&, Zqpf::OptionList&) override {
        return false;
    }
    Zqpf::CCstDMM* GetCstDMM() override { return nullptr; }
    bool IsChangeAllowed(LONG) override { return true; }
};

TEST(TreeHandlerDecorator, HidesWhatTheTreeMustNeverShow) {
    // Declared outside the loop, it outlives the handlers that point to it; being on the stack, it
    // must not be deleted by them.
    FixedHandler wrapped;
    const struct {
        const char* feature;
        bool monitor;
        LONG state;
    } cases[] = {{"RESDLL", true, 9},
                 {"PageRegion", true, 9},
                 {"UseDocumentMonitor", false, 9},
                 {"UseDocumentMonitor", true, 0},
                 {"Copies", false, 0}};
    for (const auto& c : cases) {
        Zqpf::CCstHandler_Hollen handler(&wrapped, c.monitor);
        EXPECT_EQ(handler.GetFeatureState(c.feature), c.state) << c.feature << " " << c.monitor;
    }
}

}  // namespace
