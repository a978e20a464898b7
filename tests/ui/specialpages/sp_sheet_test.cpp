// The special-pages list on the sample's layout tab, driven through the
// sheet: covers, inserts and exceptions are added through their dialogs, a
// deletion asks first and hands the focus to Undo once the list is empty,
// and Undo brings the list and its stored setting back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/specialpages/sp_summary_list.h"
#include "ui/specialpages/sp_element.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// The tests script a property sheet ahead of time: steps go in with pfui::Queue, handlers for
// dialogs with pfui::ExpectModal, and RunSheet then plays them in a live sheet. The steps drive
// the page's controls and copy what they see into locals captured by reference. After RunSheet the
// expectations compare those locals, so window state has to be read inside a step, while the page
// or dialog still exists. Each script ends by cancelling the sheet.
constexpr int kLayoutTab = 4;

// The helpers keep no window handles: page and controls are looked up again on each call, so they
// can be used from any step once the sheet is up.
class SpecialPagesSheet : public SheetFixture {
  protected:
    static HWND Page() { return pfui::SheetPage(pfui::CurrentSheet(), kLayoutTab); }
    static HWND On(const std::string& name) { return pfui::Find(Page(), name); }
    static size_t Rows() { return pfui::Items(On("LST_T010_SpecialPagesSummary")).size(); }
    // An index past the end gives a marker text, so a missing row shows up as a failed comparison
    // and not as a read outside the vector.
    static std::u16string Row(size_t i) {
        const auto rows = pfui::Items(On("LST_T010_SpecialPagesSummary"));
        return i < rows.size() ? rows[i] : std::u16string(u"<none>");
    }
    // Clicks a button of the innermost dialog (OK is item 1).
    static void ClickInDialog(const std::string& selector) {
        pfui::Click(pfui::Find(pfui::Modal(), selector));
    }
    static void OkInDialog() { pfui::Click(GetDlgItem(pfui::Modal(), IDOK)); }
    // Reaches the C++ object behind the list window through the display pointer kept in the page's
    // DWLP_USER slot. The cast is unchecked, so it holds only for a page that stores a CDspBasic
    // there. The result is borrowed from the display's control list and must not be deleted or
    // kept beyond the step.
    static CListView_SP_Summary* ListObject() {
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(Page(), DWLP_USER));
        if (display == nullptr) return nullptr;
        for (const auto& control : display->GetControls())
            if (auto* list = dynamic_cast<CListView_SP_Summary*>(control.get())) return list;
        return nullptr;
    }
    // Gives the byte count of the stored setting. A failed read counts as 0, so a test for more
    // than 0 covers both a successful read and a non-empty value.
    DWORD SummarySize() {
        std::vector<BYTE> bytes(9000);
        DWORD size = static_cast<DWORD>(bytes.size());
        // The size goes in as the buffer's capacity and comes back as the number of bytes stored.
        if (Object()->GetDataMgr().GetOptionBinary("SpecialPagesSummary", bytes.data(), &size) !=
            S_OK)
            return 0;
        return size;
    }
    // Adds both covers, inserts after pages 3 and 8, and an exception 5-6.
    static void AddThree() {
        // Each click is queued just ahead of the handler for the dialog it opens, and the handlers
        // are registered in the order the dialogs appear. The result is five rows: two covers, two
        // inserts and one exception.
        pfui::Queue("covers", [] { pfui::Click(On("BTN_T010_AddCovers")); });
        pfui::ExpectModal("DLG_D035_AddCovers", [] {
            pfui::Select(pfui::Find(pfui::Modal(), "CMB_D035_CoverOptions"),
                         u"Front and back covers (same paper)");
            OkInDialog();
        });
        pfui::Queue("inserts", [] { pfui::Click(On("BTN_T010_AddInserts")); });
        pfui::ExpectModal("DLG_D036_AddInserts", [] {
            HWND pages = pfui::Find(pfui::Modal(), "EDT_D036_InsertPages");
            // Each page in the list becomes a row of its own, while the range 5-6 typed for the
            // exceptions below stays a single row.
            pfui::Type(pages, u"3, 8");
            OkInDialog();
        });
        pfui::Queue("exceptions", [] { pfui::Click(On("BTN_T010_AddExceptions")); });
        pfui::ExpectModal("DLG_D037_AddExceptions", [] {
            pfui::Type(pfui::Find(pfui::Modal(), "EDT_D037_ExceptionPages"), u"5-6");
            OkInDialog();
        });
    }
};

// Follows the row count through the whole cycle: 5 after adding, 5 after No, 4 after Yes, 0 after
// Delete All and 4 again after Undo.
TEST_F(SpecialPagesSheet, AddDeleteWithQuestionAndUndo) {
    std::vector<size_t> counts;
    std::vector<std::u16string> firstRows;
    // These locals start with the opposite of what is expected below, so a step that never ran
    // makes the test fail.
    bool undoFocusedAfterEmptying = false;
    bool tabStopWhenEmpty = true;
    bool deleteEnabledWhenEmpty = true;
    bool undoEnabledAfterUndo = true;
    bool helpFocusedAfterUndo = false;
    DWORD sizeWithRows = 0;
    bool coversPaired = false;
    std::u16string tipOfFirstRow;
    // Starts as a question mark because the expected tip is empty: an untouched string would
    // otherwise pass.
    std::u16string tipPastTheRows = u"?";
    bool editEnabledForCovers = false;
    pfui::Queue("tab", [] { pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab); });
    AddThree();
    pfui::Queue("check", [&] {
        counts.push_back(Rows());
        for (size_t i = 0; i < Rows(); ++i) firstRows.push_back(Row(i));
        sizeWithRows = SummarySize();
        if (CListView_SP_Summary* list = ListObject()) {
            tipOfFirstRow = list->GetRowToolTip(0);
            // With five rows the valid indexes are 0 to 4, so 5 is the first one past the end and
            // must give an empty tip.
            tipPastTheRows = list->GetRowToolTip(5);
        }
        // A click on the front cover selects the back cover too, and the
        // pair is edited in the covers dialog.
        pfui::Select(On("LST_T010_SpecialPagesSummary"), 0);
        {
            const auto& elements = GetWorkingSPList()->GetElements();
            // The list runs in page order, which puts the back cover last, at index 4. The size is
            // checked first so that the index is valid. Only row 0 was selected, so the bit on
            // element 4 must come from the pairing.
            coversPaired = elements.size() == 5 && (elements[4]->GetState() & kSPSelected) != 0;
        }
        editEnabledForCovers = pfui::Enabled(On("BTN_T010_SpecialPagesEdit"));
        // The third row (the insert after page 3) goes after a Yes.
        pfui::Select(On("LST_T010_SpecialPagesSummary"), 2);
        // The answer is set before the click because the question comes up while the click is
        // being handled. After No the row count must still be 5.
        pfui::AnswerMessageBox(IDNO);
        pfui::Click(On("BTN_T010_SpecialPagesDelete"));
        counts.push_back(Rows());
        pfui::AnswerMessageBox(IDYES);
        // The count drops by one only, from 5 to 4, which also shows that the cover pair selected
        // earlier is no longer part of the selection.
        pfui::Click(On("BTN_T010_SpecialPagesDelete"));
        counts.push_back(Rows());
        // Everything goes: the focus moves to Undo.
        pfui::AnswerMessageBox(IDYES);
        pfui::Click(On("BTN_T010_SpecialPagesDeleteAll"));
        counts.push_back(Rows());
        undoFocusedAfterEmptying = pfui::Focused(On("BTN_T010_SpecialPagesUndo"));
        // An empty list gives up its tab stop, so the Tab key passes over it.
        tabStopWhenEmpty =
            (GetWindowLongPtrW(On("LST_T010_SpecialPagesSummary"), GWL_STYLE) & WS_TABSTOP) != 0;
        // The two states are joined with "or", so a false result proves that both Delete and Edit
        // are disabled.
        deleteEnabledWhenEmpty = pfui::Enabled(On("BTN_T010_SpecialPagesDelete")) ||
                                 pfui::Enabled(On("BTN_T010_SpecialPagesEdit"));
        // Undo takes back the last deletion only: the four rows removed by Delete All return, but
        // not the row deleted before that. The button is then disabled, so there is no second
        // level to step back to.
        pfui::Click(On("BTN_T010_SpecialPagesUndo"));
        counts.push_back(Rows());
        undoEnabledAfterUndo = pfui::Enabled(On("BTN_T010_SpecialPagesUndo"));
        // Undo had the focus and is now disabled, so the focus has to move on to a control that
        // can hold it, here Help.
        helpFocusedAfterUndo = pfui::Focused(On("BTN_T010_SpecialPagesHelp"));
        pfui::SheetCancel();
    });
    RunSheet();
    // Front cover, insert 3, exception 5-6, insert 8, back cover.
    EXPECT_EQ(counts, (std::vector<size_t>{5, 5, 4, 0, 4}));
    // Stops the test here on a wrong count, since the lines below index up to 4.
    ASSERT_EQ(firstRows.size(), 5u);
    EXPECT_NE(firstRows[0].find(u"Front cover"), std::u16string::npos) << firstRows[0].size();
    EXPECT_NE(firstRows[4].find(u"Back cover"), std::u16string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The tab closes the page column: a row for page 30 would not match.
    EXPECT_EQ(firstRows[1].rfind(u"3\t", 0), 0u);
    // The exception was added last, yet it stands between the inserts for 3 and 8, because rows
    // are ordered by page and not by time of adding.
    EXPECT_EQ(firstRows[2].rfind(u"5-6\t", 0), 0u);
    EXPECT_EQ(firstRows[3].rfind(u"8\t", 0), 0u);
    EXPECT_GT(sizeWithRows, 0u);
    EXPECT_TRUE(coversPaired);
    EXPECT_EQ(tipOfFirstRow.rfind(u"Page Front cover;  Cover;  ", 0), 0u);
    EXPECT_EQ(tipPastTheRows, u"");
    EXPECT_TRUE(editEnabledForCovers);
    EXPECT_TRUE(undoFocusedAfterEmptying);
    EXPECT_FALSE(tabStopWhenEmpty);
    EXPECT_FALSE(deleteEnabledWhenEmpty);
    EXPECT_FALSE(undoEnabledAfterUndo);
    EXPECT_TRUE(helpFocusedAfterUndo);
}

TEST_F(SpecialPagesSheet, ASingleDeleteThatEmptiesTheListHandsTheFocusToUndo) {
    // The Delete button is disabled once nothing is left: the focus would be
    // lost with it, so it goes to Undo as after Delete All.
    size_t rowsBefore = 0;
    // Any value but 0 would do: the expected count is 0, so a skipped step must not look like an
    // emptied list.
    size_t rowsAfter = 9;
    bool undoFocused = false;
    pfui::Queue("tab", [] { pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab); });
    pfui::Queue("inserts", [] { pfui::Click(On("BTN_T010_AddInserts")); });
    pfui::ExpectModal("DLG_D036_AddInserts", [] {
        pfui::Type(pfui::Find(pfui::Modal(), "EDT_D036_InsertPages"), u"3");
        OkInDialog();
    });
    pfui::Queue("delete the one row", [&] {
        rowsBefore = Rows();
        pfui::Select(On("LST_T010_SpecialPagesSummary"), 0);
        pfui::AnswerMessageBox(IDYES);
        pfui::Click(On("BTN_T010_SpecialPagesDelete"));
        rowsAfter = Rows();
        undoFocused = pfui::Focused(On("BTN_T010_SpecialPagesUndo"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(rowsBefore, 1u);
    EXPECT_EQ(rowsAfter, 0u);
    EXPECT_TRUE(undoFocused);
}

// Tests around the limit of 250 elements: at 249 the add button is enabled, two more are refused
// as a whole, and at 250 the button is disabled.
TEST_F(SpecialPagesSheet, AFullListRefusesMoreInsertsAndKeepsWhatIsStored) {
    std::vector<BYTE> before;
    std::vector<BYTE> after;
    bool addEnabledAtLimit = true;
    bool addEnabledBelowLimit = false;
    std::vector<PfMessageBox> boxes;
    bool stillOpen = false;
    std::string flagWhileOpen;
    pfui::Queue("fill", [&] {
        IDataMgr& data = Object()->GetDataMgr();
        CSP_ListViewDisplayInfo* list = GetWorkingSPList();
        list->Reset();
        // Inserts after pages 1 to 249 leave room for exactly one more.
        for (LONG page = 1; page <= 249; ++page)
            list->AppendElement(std::make_unique<CSP_InsertElement>(
                "After", "A4", "White", "Plain", "Off", "Millimeter", 1, page, 2970, 2100, 0));
        // A failed ASSERT leaves only this lambda, not the test, so the steps after it would still
        // be played.
        ASSERT_TRUE(WriteSPSummary(&data, list));
        before.resize(9000);
        DWORD size = static_cast<DWORD>(before.size());
        ASSERT_EQ(data.GetOptionBinary("SpecialPagesSummary", before.data(), &size), S_OK);
        // Cut to the size reported, so the later comparison covers the stored bytes and not the
        // unused rest of the buffer.
        before.resize(size);
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        addEnabledBelowLimit = pfui::Enabled(On("BTN_T010_AddInserts"));
        // Forgets boxes shown so far, so that the one counted below comes from the dialog.
        PfResetMessageBoxes();
        pfui::Click(On("BTN_T010_AddInserts"));
    });
    // Two more would make 251: message 90 and the dialog stays.
    pfui::ExpectModal("DLG_D036_AddInserts", [&] {
        // Both pages lie beyond the 249 in use, so the refusal is about the number of elements and
        // not about a page already taken.
        pfui::Type(pfui::Find(pfui::Modal(), "EDT_D036_InsertPages"), u"300, 301");
        PfQueueMessageBoxAnswer(IDOK);
        OkInDialog();
        boxes = PfTakeShownMessageBoxes();
        // Finding the edit field after OK shows that the refused dialog did not close.
        stillOpen = pfui::TryFind(pfui::Modal(), "EDT_D036_InsertPages") != nullptr;
        flagWhileOpen = Option("IsOpenAddInsertsDialog");
        // The dialog is still open after the refusal and has to be cancelled before the script can
        // go on to the next step.
        pfui::Click(GetDlgItem(pfui::Modal(), IDCANCEL));
    });
    pfui::Queue("check", [&] {
        IDataMgr& data = Object()->GetDataMgr();
        // Read after the dialog is gone: equal bytes show that neither of the two pages was
        // stored, not even the one that would have fitted.
        after.resize(9000);
        DWORD size = static_cast<DWORD>(after.size());
        data.GetOptionBinary("SpecialPagesSummary", after.data(), &size);
        after.resize(size);
        // One more fills the list: the add button and nothing else goes grey.
        CSP_ListViewDisplayInfo* list = GetWorkingSPList();
        list->AppendElement(std::make_unique<CSP_InsertElement>(
            "After", "A4", "White", "Plain", "Off", "Millimeter", 1, 250, 2970, 2100, 0));
        // The element was appended straight to the working list, without the page's own commands,
        // so the page is told to refresh before its button state is read.
        SendMessageW(Page(), kMsgRefresh, 0, 0);
        addEnabledAtLimit = pfui::Enabled(On("BTN_T010_AddInserts"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(addEnabledBelowLimit);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Special Pages");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(flagWhileOpen, "True");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(addEnabledAtLimit);
}

TEST_F(SpecialPagesSheet, CoverPaperMenusAndSummariesFollowOnePaperForBoth) {
    std::u16string frontSummary;
    std::u16string backSummary;
    std::string backAfterSwitch;
    std::string backAfterMenu;
    std::string insertBackAfterMenu;
    pfui::Queue("tab", [] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        pfui::Click(On("BTN_T010_AddCovers"));
    });
    pfui::ExpectModal("DLG_D035_AddCovers", [&] {
        HWND dialog = pfui::Modal();
        pfui::Select(pfui::Find(dialog, "CMB_D035_CoverOptions"), u"Front cover");
        // At this point only the front cover is chosen, so A3 is picked for it alone. The back
        // cover must get A3 from the switch to one paper that follows.
        pfui::AnswerMenu({u"A3"});
        pfui::Click(pfui::Find(dialog, "BTN_D035_CoverSelectPaper"));
        // One paper for both: the back cover takes the front cover's paper
        // in the same change.
        pfui::Select(pfui::Find(dialog, "CMB_D035_CoverOptions"),
                     u"Front and back covers (same paper)");
        backAfterSwitch = Option("SPPaperSize2nd");
        pfui::AnswerMenu({u"Blue"});
        pfui::Click(pfui::Find(dialog, "BTN_D035_CoverSelectPaper"));
        // With one paper for both, a menu choice reaches the back cover's setting as well, without
        // a further switch of the cover option.
        backAfterMenu = Option("SPPaperColor2nd");
        frontSummary = pfui::Text(pfui::Find(dialog, "EDT_D035_CoverPaperSummary"));
        backSummary = pfui::Text(pfui::Find(dialog, "EDT_D035_BackCoverPaperSummary"));
        pfui::Click(GetDlgItem(dialog, IDCANCEL));
    });
    pfui::Queue("inserts", [] { pfui::Click(On("BTN_T010_AddInserts")); });
    pfui::ExpectModal("DLG_D036_AddInserts", [&] {
        HWND dialog = pfui::Modal();
        pfui::AnswerMenu({u"Yellow"});
        pfui::Click(pfui::Find(dialog, "BTN_D036_InsertSelectPaper"));
        // Inserts share the option names with the covers, so the back cover's colour is read here
        // to show that Yellow did not spill over into it.
        insertBackAfterMenu = Option("SPPaperColor2nd");
        pfui::Click(GetDlgItem(dialog, IDCANCEL));
    });
    pfui::Queue("close", [] { pfui::SheetCancel(); });
    RunSheet();
    EXPECT_EQ(backAfterSwitch, "A3");
    EXPECT_EQ(backAfterMenu, "Blue");
    EXPECT_EQ(frontSummary, u"Paper Size: A3\r\nPaper Colour: Blue\r\nPaper Type: Plain\r\n");
    // The back cover's label carries its own suffix, so the front cover's text in this field would
    // not match.
    EXPECT_NE(backSummary.find(u"Paper Colour (back cover): Blue"), std::u16string::npos)
        << std::string(backSummary.begin(), backSummary.end());
    // An insert's paper is its own: nothing is copied.
    EXPECT_NE(insertBackAfterMenu, "Yellow");
}

TEST_F(SpecialPagesSheet, AnEmptiedListDoesNotPullTheFocusOutOfAnAddDialog) {
    bool focusInDialog = false;
    pfui::Queue("tab", [] { pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab); });
    AddThree();
    pfui::Queue("empty", [] {
        pfui::AnswerMessageBox(IDYES);
        // Delete All moves the focus to Undo, and the same step then opens the dialog, so the
        // empty list and the new dialog meet directly.
        pfui::Click(On("BTN_T010_SpecialPagesDeleteAll"));
        pfui::Click(On("BTN_T010_AddCovers"));
    });
    pfui::ExpectModal("DLG_D035_AddCovers", [&] {
        HWND focus = GetFocus();
        // IsChild is false for the dialog window itself, so the focus has to be on a control
        // inside it.
        focusInDialog = focus != nullptr && IsChild(pfui::Modal(), focus);
        pfui::Click(GetDlgItem(pfui::Modal(), IDCANCEL));
    });
    pfui::Queue("close", [] { pfui::SheetCancel(); });
    RunSheet();
    EXPECT_TRUE(focusInDialog);
}

TEST_F(SpecialPagesSheet, AdvancedPaperListsKeepBothCoversOnOnePaper) {
    std::string backAfterPick;
    std::string backAfterDefaults;
    std::string frontAfterDefaults;
    std::vector<std::string> menu;
    pfui::Queue("tab", [] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        pfui::Click(On("BTN_T010_AddCovers"));
    });
    pfui::ExpectModal("DLG_D035_AddCovers", [&] {
        HWND dialog = pfui::Modal();
        pfui::Select(pfui::Find(dialog, "CMB_D035_CoverOptions"),
                     u"Front and back covers (same paper)");
        // Choosing this menu line leads to the second dialog, handled below. The covers dialog is
        // kept in a local because Modal() gives the innermost dialog, which may by then be the
        // other one.
        pfui::AnswerMenu({u"Advanced Paper Selection..."});
        pfui::Click(pfui::Find(dialog, "BTN_D035_CoverSelectPaper"));
        menu = pfui::LastMenu();
        pfui::Click(GetDlgItem(dialog, IDCANCEL));
    });
    pfui::ExpectModal("DLG_D039_SPAdvancedPaperSelection", [&] {
        HWND dialog = pfui::Modal();
        pfui::Select(pfui::Find(dialog, "CMB_D039_SPPaperSize"), u"A3");
        // Read right after the pick and before OK: the choice is written at once, and to both
        // covers.
        backAfterPick = Option("SPPaperSize2nd");
        // Defaults must also act on both covers, taking them from A3 back to A4.
        pfui::Click(pfui::Find(dialog, "BTN_D039_Defaults"));
        frontAfterDefaults = Option("SPPaperSize");
        backAfterDefaults = Option("SPPaperSize2nd");
        pfui::Click(GetDlgItem(dialog, IDOK));
    });
    pfui::Queue("close", [] { pfui::SheetCancel(); });
    RunSheet();
    EXPECT_EQ(backAfterPick, "A3");
    EXPECT_EQ(frontAfterDefaults, "A4");
    EXPECT_EQ(backAfterDefaults, "A4");
    std::string all;
    // Each line is closed with a bar, and the search text has a bar at both ends. It therefore
    // matches a whole menu line only, and only one that is not the first.
    for (const std::string& line : menu) all += line + "|";
    EXPECT_NE(all.find("|Advanced Paper Selection...|"), std::string::npos) << all;
}

TEST_F(SpecialPagesSheet, AFullListRefusesMoreExceptionsAndKeepsWhatIsStored) {
    std::vector<BYTE> before;
    std::vector<BYTE> after;
    std::vector<PfMessageBox> boxes;
    bool stillOpen = false;
    // Reads the stored setting and trims the buffer to its real length, so that two reads can be
    // compared byte by byte.
    auto read = [this](std::vector<BYTE>& bytes) {
        bytes.resize(9000);
        DWORD size = static_cast<DWORD>(bytes.size());
        Object()->GetDataMgr().GetOptionBinary("SpecialPagesSummary", bytes.data(), &size);
        bytes.resize(size);
    };
    pfui::Queue("fill", [&] {
        CSP_ListViewDisplayInfo* list = GetWorkingSPList();
        list->Reset();
        // 249 single pages that neither touch nor overlap.
        for (LONG page = 1; page < 498; page += 2) {
            auto e = std::make_unique<CSP_ExceptionElement>("A4", "White", "Plain", "Millimeter",
                                                            2970, 2100, 0);
            e->SetFirstPage(page);
            e->SetLastPage(page);
            e->SetExceptionDuplex("Simplex");
            list->AppendElement(std::move(e));
        }
        ASSERT_TRUE(WriteSPSummary(&Object()->GetDataMgr(), list));
        read(before);
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        PfResetMessageBoxes();
        pfui::Click(On("BTN_T010_AddExceptions"));
    });
    pfui::ExpectModal("DLG_D037_AddExceptions", [&] {
        // 600 and 700 lie beyond 497 and are not adjacent, so they count as two new exceptions.
        // That would make 251, and only the limit can be the reason for the refusal.
        pfui::Type(pfui::Find(pfui::Modal(), "EDT_D037_ExceptionPages"), u"600, 700");
        PfQueueMessageBoxAnswer(IDOK);
        OkInDialog();
        boxes = PfTakeShownMessageBoxes();
        stillOpen = pfui::TryFind(pfui::Modal(), "EDT_D037_ExceptionPages") != nullptr;
        pfui::Click(GetDlgItem(pfui::Modal(), IDCANCEL));
    });
    pfui::Queue("check", [&] {
        read(after);
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Special Pages");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(after, before);
}

}  // namespace
