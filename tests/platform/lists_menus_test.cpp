// Combo boxes, list boxes, owner-drawn items, pop-up menus answered by the
// automation driver, system metrics and icon drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/menu.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "support/test_machine.h"

namespace {

using Lines = std::vector<std::string>;

// Widens ASCII decimal digits one by one into UTF-16 code units, which is enough because to_string
// yields nothing beyond ASCII for an unsigned value: 300 becomes u"300". The long menu test builds
// its entry texts from it.
std::u16string Number(unsigned n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// What the parent hears: "ID CODE" for WM_COMMAND, "draw ID ITEM STATE
// DATA" for WM_DRAWITEM.
struct Heard {
    // One entry per WM_COMMAND, holding just the name Code returns. The sender's ID is not kept,
    // so tests tell a list box from a combo by the LB- prefix on the focus names.
    Lines lines;
    // Whole structures are copied because the pointer in lParam is good only while WM_DRAWITEM is
    // being handled. The hDC in a copy is a handle value to compare with null, not something to
    // draw on later.
    std::vector<DRAWITEMSTRUCT> draws;
};
// HearProc is a plain function and cannot reach the fixture, so SetUp points this at the running
// test's heard_ and TearDown puts it back to null. While it is null, messages take the default
// path.
Heard* gHeard = nullptr;

// Turns a notification code into a name, and needs the sender's class because the numbers overlap.
// Code 4 is LBN_SETFOCUS from a list box but CBN_KILLFOCUS from a combo, so it reads LB-SETFOCUS
// or KILLFOCUS. Classes other than ListBox and Edit use the combo names.
std::string Code(HWND from, WORD code) {
    WCHAR cls[32] = {};
    GetClassNameW(from, cls, 32);
    const std::u16string name(cls);
    if (name == u"ListBox") {
        switch (code) {
            case LBN_SELCHANGE:
                return "SELCHANGE";
            case LBN_DBLCLK:
                return "DBLCLK";
            case LBN_SETFOCUS:
                return "LB-SETFOCUS";
            case LBN_KILLFOCUS:
                return "LB-KILLFOCUS";
            default:
                return std::to_string(code);
        }
    }
    // An edit has its own set of codes. If the edit inside a combo reported straight to the
    // parent, an "edit-" entry would appear here and break the exact sequences the combo tests
    // expect.
    if (name == u"Edit") return "edit-" + std::to_string(code);
    switch (code) {
        case CBN_SELCHANGE:
            return "SELCHANGE";
        case CBN_SETFOCUS:
            return "SETFOCUS";
        case CBN_KILLFOCUS:
            return "KILLFOCUS";
        case CBN_EDITCHANGE:
            return "EDITCHANGE";
        case CBN_EDITUPDATE:
            return "EDITUPDATE";
        case CBN_DROPDOWN:
            return "DROPDOWN";
        case CBN_CLOSEUP:
            return "CLOSEUP";
        case CBN_SELENDOK:
            return "SELENDOK";
        case CBN_SELENDCANCEL:
            return "SELENDCANCEL";
        default:
            // A code without a name is kept as its number, so an unexpected notification still
            // shows up in a failed comparison.
            return std::to_string(code);
    }
}

// Records notifications and consumes them. For WM_COMMAND from a control, the high word of wParam
// is the code and lParam is the control's window. TRUE for WM_DRAWITEM says the item was drawn,
// though nothing is painted.
LRESULT HearProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gHeard != nullptr && message == WM_COMMAND) {
        gHeard->lines.push_back(Code(reinterpret_cast<HWND>(lParam), HIWORD(wParam)));
        return 0;
    }
    if (gHeard != nullptr && message == WM_DRAWITEM) {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        gHeard->draws.push_back(*d);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class ListsAndMenus : public ::testing::Test {
  protected:
    // Clears driver state before creating anything, and sets gHeard before the parent window
    // exists so that nothing sent to it is missed. machine_ is a member, so it is already
    // constructed when this runs.
    void SetUp() override {
        pfui::Reset();
        pfui::SetFailureHandler(nullptr);
        gHeard = &heard_;
        // Registered once per process through a static initialiser: a second RegisterClassExW
        // under the same name would fail and give atom 0, and this method runs before every test
        // in the fixture.
        static const ATOM atom = [] {
            WNDCLASSEXW cls{};
            cls.cbSize = sizeof(cls);
            cls.lpfnWndProc = HearProc;
            cls.lpszClassName = u"TestListParent";
            return RegisterClassExW(&cls);
        }();
        ASSERT_NE(atom, 0);
        parent_ = CreateWindowExW(0, u"TestListParent", u"Lists", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        // The window goes while gHeard still points at the live heard_, so notifications sent
        // during destruction have somewhere to land. The check allows for a test that has already
        // destroyed its parent, or a SetUp that stopped before creating it.
        if (IsWindow(parent_)) DestroyWindow(parent_);
        gHeard = nullptr;
        SetFocus(nullptr);
        pfui::TakeFailures();
        pfui::Reset();
    }
    // Creates a visible child of parent_ at a fixed place, so controls made in one test overlap.
    // For a child window the menu argument carries the control ID, hence the cast. The height
    // matters for lists: it decides how many rows are in view.
    HWND Make(const char16_t* cls, int id, DWORD style, int height = 120) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, 150,
                               height, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    }
    // The default ID of 40 is also written in the trace filter of the drop-down test, so the two
    // must change together.
    HWND Combo(DWORD kind, int id = 40) { return Make(u"ComboBox", id, kind); }
    // Works for combos and list boxes alike, since CB_ADDSTRING and LB_ADDSTRING both take the
    // text in lParam and ignore wParam. Without a sort style the rows keep the order given, which
    // the tests use as their indexes.
    void Fill(HWND control, UINT add, std::initializer_list<const char16_t*> texts) {
        for (const char16_t* t : texts) SendMessageW(control, add, 0, reinterpret_cast<LPARAM>(t));
    }
    std::u16string Text(HWND w) { return pfui::Text(w); }

    Heard heard_;
    HWND parent_ = nullptr;
    TestMachine machine_;
};

// ---- ComboBox -------------------------------------------------------------------

TEST_F(ListsAndMenus, DropDownListPicksDismissesAndKeysInTheirOrders) {
    // The rows are A4 at 0, Letter at 1 and Legal at 2. The steps below build on one another: the
    // selection and focus left by one step are the starting point of the next.
    HWND combo = Combo(CBS_DROPDOWNLIST);
    Fill(combo, CB_ADDSTRING, {u"A4", u"Letter", u"Legal"});
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);

    // Program changes are silent; the field shows the selection.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_TRUE(heard_.lines.empty());
    EXPECT_EQ(Text(combo), u"Letter");

    // A mouse pick (ledger c: SELENDOK before CLOSEUP), named in the trace.
    const pfui::Mark mark = pfui::TraceMark();
    ASSERT_TRUE(pfui::Select(combo, u"Legal"));
    // The mark was taken just before the pick, so only that pick's lines are returned, and the
    // filter keeps those of this combo. Five lines match the five notifications below; index 3 is
    // therefore the fourth, SELENDOK.
    const Lines traced = pfui::TraceSince(mark, "WM_COMMAND id=40 CBN_");
    ASSERT_EQ(traced.size(), 5u);
    EXPECT_NE(traced[3].find("CBN_SELENDOK"), std::string::npos) << traced[3];
    // SETFOCUS comes first because the combo did not have the focus before the click. It is
    // missing from the later sequences, where the focus is already there.
    EXPECT_EQ(heard_.lines, (Lines{"SETFOCUS", "DROPDOWN", "SELCHANGE", "SELENDOK", "CLOSEUP"}));
    EXPECT_EQ(pfui::Selected(combo), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);

    // Picking the row already chosen changes nothing, so no SELCHANGE.
    heard_.lines.clear();
    ASSERT_TRUE(pfui::Select(combo, 2));
    EXPECT_EQ(heard_.lines, (Lines{"DROPDOWN", "SELENDOK", "CLOSEUP"}));

    heard_.lines.clear();
    // Dismissing opens the list first and then gives it up, so DROPDOWN is heard as well. The
    // cancel takes the place of SELENDOK and the selection stays on row 2.
    ASSERT_TRUE(pfui::Dismiss(combo));
    EXPECT_EQ(heard_.lines, (Lines{"DROPDOWN", "SELENDCANCEL", "CLOSEUP"}));
    EXPECT_EQ(pfui::Selected(combo), 2);

    // Keys while closed: SELCHANGE, SELENDOK; none past the last row.
    heard_.lines.clear();
    // Key names no control; it reaches the combo because the earlier pick left the focus there. Up
    // moves from row 2 to row 1.
    ASSERT_TRUE(pfui::Key(VK_UP));
    EXPECT_EQ(heard_.lines, (Lines{"SELCHANGE", "SELENDOK"}));
    EXPECT_EQ(Text(combo), u"Letter");
    heard_.lines.clear();
    // End moves from row 1 to row 2 and gives the one expected pair. Down then has nowhere to go
    // and adds nothing.
    pfui::Key(VK_END);
    pfui::Key(VK_DOWN);
    EXPECT_EQ(heard_.lines, (Lines{"SELCHANGE", "SELENDOK"})) << "none when nothing moves";

    // Dropped with F4, keys move the selection and Enter picks it.
    heard_.lines.clear();
    pfui::Key(0x73);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    EXPECT_NE(SendMessageW(combo, WM_GETDLGCODE, 0, 0) & DLGC_WANTMESSAGE, 0)
        << "a dropped list keeps Enter and Esc from the dialog";
    // Up moves from row 2 to row 1 with SELCHANGE alone while the list is open; SELENDOK waits for
    // Enter, which also closes the list. When closed, the same key gave both at once.
    pfui::Key(VK_UP);
    pfui::Key(VK_RETURN);
    EXPECT_EQ(heard_.lines, (Lines{"DROPDOWN", "SELCHANGE", "SELENDOK", "CLOSEUP"}));
    EXPECT_EQ(Text(combo), u"Letter");

    // The focus leaving the combo.
    heard_.lines.clear();
    SetFocus(nullptr);
    EXPECT_EQ(heard_.lines, (Lines{"KILLFOCUS"}));
}

TEST_F(ListsAndMenus, OutOfRangeIndexesAnswerErrorsAndChangeNothing) {
    HWND combo = Combo(CBS_DROPDOWNLIST);
    Fill(combo, CB_ADDSTRING, {u"one", u"two"});
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    char16_t buffer[16] = {};
    // With two rows, 2 is the first index past the end, -2 becomes a huge unsigned value and
    // 0x7FFFFFFF is the largest 32-bit signed one. -1 is left out because some of these messages
    // give it a meaning, such as appending with CB_INSERTSTRING.
    for (WPARAM bad : {WPARAM(2), WPARAM(-2), WPARAM(0x7FFFFFFF)}) {
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, bad, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, bad, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, bad, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, bad, 5), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, bad, 0), CB_ERR);
        // Inserting at index 2 of a two-row list is a valid append, so this message needs 3 to be
        // out of range. The other two values are used as they are.
        EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, bad == 2 ? 3 : bad,
                               reinterpret_cast<LPARAM>(u"x")),
                  CB_ERR);
    }
    // Still two rows: no refused insert or delete had a partial effect.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    // CB_SETCURSEL outside empties the selection and says so.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Text(combo), u"");

    // The driver refuses a row that is not there, naming the combo.
    std::vector<std::string> failures;
    // With a handler installed, refusals arrive as text in the vector and can be counted. The next
    // test's SetUp puts the handler back to nullptr.
    pfui::SetFailureHandler([&failures](const std::string& m) { failures.push_back(m); });
    EXPECT_FALSE(pfui::Select(combo, 7));
    EXPECT_FALSE(pfui::Select(combo, u"three"));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("no row 7"), std::string::npos) << failures[0];
    // Covers the whole test so far: neither the failed messages, nor the emptied selection, nor
    // the refused picks told the parent anything.
    EXPECT_TRUE(heard_.lines.empty());

    // A text longer than the caller's buffer is cut with WM_GETTEXT.
    const std::u16string longText(3000, u'w');
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
    // The long text was appended after rows 0 and 1, so it is row 2. Its full length of 3000 is
    // reported, while a 16-unit buffer receives 15 characters and the terminator.
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 3000);
    EXPECT_EQ(GetWindowTextW(combo, buffer, 16), 15);
    EXPECT_EQ(std::u16string(buffer), std::u16string(15, u'w'));
}

TEST_F(ListsAndMenus, EditableComboKeepsItsEditLastAndTellsTypingFromPicks) {
    HWND combo = Combo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    Fill(combo, CB_ADDSTRING, {u"10", u"20"});
    HWND last = nullptr;
    // Walks the sibling chain to its end, so last holds the final child in window order. It is
    // compared with hwndItem further down, which ties the order to the combo's own report.
    for (HWND c = GetWindow(combo, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) last = c;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(GetDlgCtrlID(last), kComboEditId);

    COMBOBOXINFO info{};
    EXPECT_FALSE(GetComboBoxInfo(combo, &info)) << "cbSize not set";
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.hwndItem, last);
    EXPECT_EQ(info.hwndCombo, combo);
    ASSERT_NE(info.hwndList, nullptr);
    EXPECT_FALSE(IsChild(combo, info.hwndList)) << "the list is a popup, not a child";
    // Adding one makes this a "not past" check: the field may end exactly where the button begins,
    // but may not overlap it.
    EXPECT_LT(info.rcItem.right, info.rcButton.left + 1);
    // Serves twice: as a window that is not a combo, which GetComboBoxInfo must refuse, and later
    // as the place the focus moves to.
    HWND button = CreateWindowExW(0, u"Button", u"x", WS_CHILD | BS_PUSHBUTTON, 0, 0, 5, 5, parent_,
                                  nullptr, nullptr, nullptr);
    EXPECT_FALSE(GetComboBoxInfo(button, &info));

    // Focus: the combo's edit takes it; one SETFOCUS for the whole combo.
    SetFocus(combo);
    // The focus was given to the combo but lands on its edit. The combo still reports a single
    // SETFOCUS, and typing into the edit then gives EDITUPDATE before EDITCHANGE.
    EXPECT_EQ(GetFocus(), last);
    ASSERT_TRUE(pfui::Type(last, u"5"));
    EXPECT_EQ(heard_.lines, (Lines{"SETFOCUS", "EDITUPDATE", "EDITCHANGE"}));
    EXPECT_EQ(Text(combo), u"5");

    // A pick writes the edit without the typing notifications.
    heard_.lines.clear();
    ASSERT_TRUE(pfui::Select(combo, 1));
    // No SETFOCUS, since the edit inside the combo already has the focus, and no EDITUPDATE or
    // EDITCHANGE, although the edit's text changes to the picked row.
    EXPECT_EQ(heard_.lines, (Lines{"DROPDOWN", "SELCHANGE", "SELENDOK", "CLOSEUP"}));
    EXPECT_EQ(Text(combo), u"20");

    heard_.lines.clear();
    SetFocus(button);
    EXPECT_EQ(heard_.lines, (Lines{"KILLFOCUS"}));
    // The list is not a child, so it would not go with the combo's children; the combo has to
    // destroy it itself. The handle was saved in info beforehand for the check.
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(info.hwndList)) << "the list goes with its combo";
}

// Covers both owner-drawn kinds. PfDrawOwnerItems asks for the drawing and returns how many items
// were drawn, while HearProc collects the matching structures; the tests compare the two.
TEST_F(ListsAndMenus, OwnerDrawnComboAndListDrawOnlyWhatTheyShow) {
    HWND combo = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 41);
    // The style has no CBS_HASSTRINGS, so lParam is a plain value stored as the row's data and not
    // a text pointer. Adding CBS_HASSTRINGS here would make the control read 11, 22 and 33 as
    // addresses.
    for (ULONG_PTR data : {ULONG_PTR(11), ULONG_PTR(22), ULONG_PTR(33)})
        SendMessageW(combo, CB_ADDSTRING, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 22);
    // A start of -1 means the search begins at row 0. The value 33 is found at index 2, and 44,
    // which no row holds, gives CB_ERR.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 33), 2)
        << "without texts the data is looked for";
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), 44), CB_ERR);
    // Index -1 addresses the selection field, not a row, so this height does not affect the list.
    // A row height of 0 is refused below.
    EXPECT_EQ(SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 20), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
    EXPECT_EQ(SendMessageW(combo, CB_SETITEMHEIGHT, 0, 0), CB_ERR);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);

    // While closed, the combo shows just its field, so one item is drawn: the selected row 2 with
    // data 33, marked ODS_COMBOBOXEDIT to tell the field from a list row.
    EXPECT_EQ(PfDrawOwnerItems(combo), 1);
    ASSERT_EQ(heard_.draws.size(), 1u);
    EXPECT_EQ(heard_.draws[0].CtlType, ODT_COMBOBOX);
    EXPECT_EQ(heard_.draws[0].CtlID, 41u);
    EXPECT_EQ(heard_.draws[0].itemID, 2u);
    EXPECT_EQ(heard_.draws[0].itemData, 33u);
    EXPECT_NE(heard_.draws[0].itemState & ODS_COMBOBOXEDIT, 0u);
    EXPECT_NE(heard_.draws[0].hDC, nullptr);

    // Dropped, the rows are drawn after CBN_DROPDOWN, the selection marked.
    heard_.draws.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_EQ(heard_.draws.size(), 3u);
    EXPECT_EQ(heard_.draws[2].itemState & ODS_SELECTED, ODS_SELECTED);
    EXPECT_EQ(heard_.draws[0].itemState & ODS_SELECTED, 0u);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);

    // A list box of 10,000 rows draws the rows in view only, wherever it is
    // scrolled to.
    HWND list =
        Make(u"ListBox", 42, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL, 160);
    for (int i = 0; i < 10000; ++i) {
        // The texts repeat every ten rows, from "row 0" to "row 9", so a thousand rows share one
        // text. That is why the row below is picked by index.
        const std::u16string t = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10000);
    heard_.draws.clear();
    // The draws are cleared before this pick, and exactly ten are expected after PfDrawOwnerItems,
    // so picking and scrolling must not add draws of their own.
    ASSERT_TRUE(pfui::Select(list, 9999));
    // Ten rows fit in the height of 160. Bringing the last row, 9999, into view therefore puts row
    // 9990 at the top, and the drawn items end with 9999.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 10000 - 10);
    EXPECT_EQ(PfDrawOwnerItems(list), 10);
    ASSERT_EQ(heard_.draws.size(), 10u);
    EXPECT_EQ(heard_.draws.back().itemID, 9999u);
    EXPECT_EQ(heard_.draws.back().CtlType, ODT_LISTBOX);
    EXPECT_NE(heard_.draws.back().itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(GetListBoxInfo(list), 10u);
    EXPECT_EQ(PfDrawOwnerItems(parent_), 0) << "not a list";
}

// ---- ListBox --------------------------------------------------------------------

TEST_F(ListsAndMenus, ListBoxTellsTheUsersChangesOnly) {
    HWND list = Make(u"ListBox", 50, LBS_NOTIFY, 64);
    Fill(list, LB_ADDSTRING, {u"alpha", u"beta", u"gamma"});
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), 1);
    // With three rows, index 3 is one past the end. The call fails and also empties the selection,
    // so row 1 is no longer selected afterwards.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 3, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(heard_.lines.empty()) << "program changes are silent";

    ASSERT_TRUE(pfui::Select(list, u"gamma"));
    EXPECT_EQ(heard_.lines, (Lines{"LB-SETFOCUS", "SELCHANGE"}));
    heard_.lines.clear();
    // From gamma at row 2, Up goes to 1 and the first Home to 0, each with a SELCHANGE. The second
    // Home finds row 0 already selected and stays silent, so two entries are expected from three
    // keys.
    pfui::Key(VK_UP);
    pfui::Key(VK_HOME);
    pfui::Key(VK_HOME);
    EXPECT_EQ(heard_.lines, (Lines{"SELCHANGE", "SELCHANGE"}));
    EXPECT_EQ(pfui::Selected(list), 0);
    heard_.lines.clear();
    // The first click moves the selection from row 0 to row 1 and gives SELCHANGE; DBLCLK follows.
    // On a row already selected, there would be no move to report.
    ASSERT_TRUE(pfui::DoubleClick(list, 1));
    EXPECT_EQ(heard_.lines, (Lines{"SELCHANGE", "DBLCLK"}));

    char16_t text[8] = {};
    // Returns the length without the terminator. LB_GETTEXT carries no buffer size, so the
    // caller's array must be large enough: "beta" needs five units and text has eight.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_EQ(std::u16string(text), u"beta");
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
    // The row is stored as "gamma", so finding "GAMMA" shows that the exact search compares whole
    // texts but ignores case.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"GAMMA")),
              2);
    // The result is the number of rows left, 2. The selection was on beta at row 1; with alpha
    // gone, beta is row 0 and still selected.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "the selection follows its row";

    EXPECT_TRUE(ShowScrollBar(list, SB_VERT, TRUE));
    EXPECT_TRUE(PfScrollBarShown(list));
    ShowScrollBar(list, SB_VERT, FALSE);
    EXPECT_FALSE(PfScrollBarShown(list));
}

// ---- ListView and TreeView -----------------------------------------------------

// What a list view or tree view tells its parent, as "CODE ITEM
// old->new" lines; the answer to LVN_ITEMCHANGING can refuse.
struct ViewNotes {
    Lines lines;
    // When set, ViewParentProc answers TRUE to LVN_ITEMCHANGING, which vetoes the state change. It
    // must be cleared again before steps that need the selection to move.
    bool refuseChanging = false;
    // Not const, because lpszText takes a writable pointer. ListTipProc hands out a pointer into
    // this string, so it must stay alive and unchanged while the answer is read.
    std::u16string tipText = u"tip of the list";
};
ViewNotes* gViewNotes = nullptr;

LRESULT ViewParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && gViewNotes != nullptr) {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->code == LVN_ITEMCHANGING || h->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // The states are written as raw bit sums. LVIS_FOCUSED is 1 and LVIS_SELECTED is 2, so
            // gaining both on row 1 reads "CHANGING 1 0->3".
            gViewNotes->lines.push_back(
                std::string(h->code == LVN_ITEMCHANGED ? "CHANGED " : "CHANGING ") +
                std::to_string(nm->iItem) + " " + std::to_string(nm->uOldState) + "->" +
                std::to_string(nm->uNewState));
            // && binds tighter than ?:, so TRUE is returned only for a CHANGING notification while
            // refusing is on. CHANGED gets FALSE, as the change has already happened.
            return h->code == LVN_ITEMCHANGING && gViewNotes->refuseChanging ? TRUE : FALSE;
        }
        if (h->code == NM_CLICK) gViewNotes->lines.push_back("CLICK");
        if (h->code == NM_DBLCLK) gViewNotes->lines.push_back("DBLCLK");
        if (h->code == LVN_KEYDOWN)
            gViewNotes->lines.push_back(
                "KEY " + std::to_string(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey));
        if (h->code == TVN_SELCHANGINGW) gViewNotes->lines.push_back("SELCHANGING");
        if (h->code == TVN_SELCHANGEDW) gViewNotes->lines.push_back("SELCHANGED");
        // Zero also answers TVN_SELCHANGING, where it lets the tree's selection go ahead.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The list view answers its tool tip's question itself (as a subclass of
// it would).
WNDPROC gListViewProc = nullptr;
LRESULT ListTipProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && gViewNotes != nullptr &&
        reinterpret_cast<const NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
        // Stores a pointer to the text held by the test and copies nothing. Returning here keeps
        // the question from reaching the list view's own procedure.
        reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = gViewNotes->tipText.data();
        return 0;
    }
    // Everything else goes to the procedure that was replaced, not to DefWindowProcW, because the
    // list view's behaviour lives there. gListViewProc must hold that procedure once this one is
    // installed.
    return CallWindowProcW(gListViewProc, view, message, wParam, lParam);
}

// Makes a new top-level parent on each call, while the class is registered once. The caller
// destroys the window, and the views go with it.
HWND ViewParent() {
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = ViewParentProc;
        cls.lpszClassName = u"TestViewParent";
        return RegisterClassExW(&cls);
    }();
    // EXPECT is needed here: the ASSERT macros return without a value, which does not compile in a
    // function that returns a window.
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, u"TestViewParent", u"Views", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
}

void AddColumn(HWND view, int at, const char16_t* text, int width) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    // A local copy supplies the writable pointer that the structure wants. SendMessageW returns
    // after the message is handled, so the copy lives long enough.
    std::u16string t = text;
    c.pszText = t.data();
    c.cx = width;
    EXPECT_EQ(SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at),
                           reinterpret_cast<LPARAM>(&c)),
              at);
}

// Fills a row in two messages: the insert carries the first column and the row's data, then
// LVM_SETITEMTEXTW sets column 1. The second uses the index returned by the insert, which is where
// the row really went.
int AddRow(HWND view, int at, const char16_t* first, const char16_t* second, LPARAM param) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    std::u16string t = first;
    item.pszText = t.data();
    item.lParam = param;
    const int index =
        static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMW sub{};
    sub.iSubItem = 1;
    std::u16string s = second;
    sub.pszText = s.data();
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&sub));
    return index;
}

TEST_F(ListsAndMenus, ListViewStatesHitTestColumnsAndItsToolTip) {
    ViewNotes notes;
    gViewNotes = &notes;
    HWND parent = ViewParent();
    // The height is a 24-unit header plus four rows of 17, or 92. The scrolling and hit-test
    // numbers below rest on this, so changing either size means working them out again.
    HWND view = CreateWindowExW(
        0, WC_LISTVIEWW, u"",
        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 300,
        24 + 17 * 4, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(60)), nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // LVS_EX_FULLROWSELECT is 0x20 and LVS_EX_GRIDLINES is 0x1, giving 0x21. The mask of 0 in the
    // set message means that the whole style is replaced.
    EXPECT_EQ(SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x21);
    AddColumn(view, 0, u"Name", 80);
    AddColumn(view, 1, u"Size", 60);
    for (int i = 0; i < 6; ++i)
        AddRow(view, i, i == 5 ? u"a long name here" : u"form", u"A4", 100 + i);
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 6);
    EXPECT_EQ(pfui::Items(view)[5], u"a long name here\tA4");

    // A state set by a message notifies (ledger e); the same state again
    // does not; single selection deselects the other row first.
    LVITEMW state{};
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(notes.lines, (Lines{"CHANGING 1 0->3", "CHANGED 1 0->3"}));
    notes.lines.clear();
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    SendMessageW(view, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    // Row 1 goes from 3 to 1: it loses the selected bit and keeps the focus, because the mask
    // names only LVIS_SELECTED. Row 2 then goes from 0 to 2. The focus therefore stays on row 1,
    // as checked below.
    EXPECT_EQ(notes.lines,
              (Lines{"CHANGING 1 3->1", "CHANGED 1 3->1", "CHANGING 2 0->2", "CHANGED 2 0->2"}));
    EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, 1, LVIS_FOCUSED), LVIS_FOCUSED);
    EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // A refused change keeps the state.
    notes.refuseChanging = true;
    // stateMask still holds LVIS_SELECTED from the step before, so a state of 0 asks to deselect
    // row 2.
    state.state = 0;
    SendMessageW(view, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, 2, LVIS_SELECTED), LVIS_SELECTED);
    notes.refuseChanging = false;

    // A click past the visible rows scrolls the row in; then NM_CLICK.
    notes.lines.clear();
    ASSERT_TRUE(pfui::Select(view, u"a long name here"));
    EXPECT_EQ(pfui::Selected(view), 5);
    EXPECT_EQ(notes.lines.back(), "CLICK");
    // Four rows fit, so showing row 5 at the bottom puts row 5 - 4 + 1 = 2 at the top. The hit
    // tests below count from this top row.
    EXPECT_EQ(SendMessageW(view, LVM_GETTOPINDEX, 0, 0), 2);
    notes.lines.clear();
    pfui::Key(VK_UP);
    ASSERT_FALSE(notes.lines.empty());
    EXPECT_EQ(notes.lines.front(), "KEY " + std::to_string(VK_UP)) << "LVN_KEYDOWN comes first";
    EXPECT_EQ(pfui::Selected(view), 4);

    // Hit tests: on a row, on the header, below the rows, past the columns.
    LVHITTESTINFO hit{};
    // y is 44; less the 24 of the header that leaves 20, which falls in the second visible row.
    // With row 2 at the top, that is row 3.
    hit.pt = POINT{10, 24 + 17 + 3};
    EXPECT_EQ(SendMessageW(view, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 3);
    EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);
    // y falls in the first visible row, which is row 2. x = 100 lies past the 80 of the first
    // column and inside the 60 of the second, so the subitem is 1.
    hit.pt = POINT{100, 24 + 3};
    EXPECT_EQ(SendMessageW(view, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
    EXPECT_EQ(hit.iSubItem, 1);
    hit.pt = POINT{10, 5};
    EXPECT_EQ(SendMessageW(view, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, LVHT_NOWHERE);
    hit.pt = POINT{10, 500};
    EXPECT_EQ(SendMessageW(view, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, LVHT_BELOW);

    // Auto-sized columns: the widest text, and the header's with USEHEADER
    // (the last column filling the rest).
    EXPECT_TRUE(SendMessageW(view, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE));
    const LRESULT widest = SendMessageW(view, LVM_GETCOLUMNWIDTH, 0, 0);
    EXPECT_GT(widest, SendMessageW(view, LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_TRUE(SendMessageW(view, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER));
    // The view is 300 wide, so the last column gets whatever the auto-sized first one leaves. The
    // total is exact, with nothing taken off for a scroll bar.
    EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, 1, 0), 300 - widest);
    EXPECT_FALSE(SendMessageW(view, LVM_SETCOLUMNWIDTH, 5, 10));

    // Texts are cut to the caller's buffer; bad indexes answer nothing.
    char16_t small[5] = {};
    LVITEMW get{};
    get.iSubItem = 0;
    get.pszText = small;
    get.cchTextMax = 5;
    // A size of 5 includes the terminator, so four characters of the text are copied and counted.
    // Row 6 does not exist among six rows, and a size of 0 leaves no room even for the terminator;
    // both give 0.
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&get)), 4);
    EXPECT_EQ(std::u16string(small), u"a lo");
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 6, reinterpret_cast<LPARAM>(&get)), 0);
    get.cchTextMax = 0;
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get)), 0);
    EXPECT_FALSE(SendMessageW(view, LVM_SETITEMSTATE, 99, reinterpret_cast<LPARAM>(&state)));

    // The tool tip's question reaches the list window.
    gListViewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListTipProc)));
    HWND tip = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    bool found = false;
    // The tool is identified by the view's own handle, and the question is sent to the view, where
    // ListTipProc answers it. found tells an unknown tool apart from one with an empty text.
    EXPECT_EQ(PfToolTipText(tip, view, reinterpret_cast<UINT_PTR>(view), &found),
              u"tip of the list");
    EXPECT_TRUE(found);

    EXPECT_TRUE(SendMessageW(view, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 0);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(tip)) << "the tool tip goes with its list";
    // Cleared after the parent is destroyed, so notifications during destruction still find notes,
    // and before notes goes out of scope.
    gViewNotes = nullptr;
}

TEST_F(ListsAndMenus, TreeViewItemsSelectionAndStaleHandles) {
    ViewNotes notes;
    gViewNotes = &notes;
    HWND parent = ViewParent();
    HWND tree = CreateWindowExW(
        0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 200, 17 * 3, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(61)), nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    // Inserts one item and returns its handle, or null if the parent is not accepted. Items go
    // last among their siblings unless another place is given.
    auto insert = [tree](HTREEITEM parentItem, const char16_t* text, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTW in{};
        in.hParent = parentItem;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT;
        std::u16string t = text;
        in.item.pszText = t.data();
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
    };
    HTREEITEM paper = insert(TVI_ROOT, u"Paper");
    HTREEITEM a4 = insert(paper, u"A4");
    HTREEITEM letter = insert(paper, u"Letter");
    insert(paper, u"A3", TVI_FIRST);
    HTREEITEM finishing = insert(TVI_ROOT, u"Finishing");
    ASSERT_NE(a4, nullptr);
    // Items lists collapsed children too, indented by two spaces per level. A3 was inserted last
    // of the three but comes first because of TVI_FIRST.
    EXPECT_EQ(pfui::Items(tree),
              (std::vector<std::u16string>{u"Paper", u"  A3", u"  A4", u"  Letter", u"Finishing"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), reinterpret_cast<LRESULT>(paper));
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(paper)),
              reinterpret_cast<LRESULT>(finishing));
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(letter)),
              reinterpret_cast<LRESULT>(paper));
    // Collapsed, the children are not visible.
    EXPECT_EQ(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(paper)),
        reinterpret_cast<LRESULT>(finishing));

    // A click on a hidden item expands its parent and scrolls it in.
    ASSERT_TRUE(pfui::Select(tree, u"Letter"));
    EXPECT_EQ(notes.lines, (Lines{"SELCHANGING", "SELCHANGED", "CLICK"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0),
              reinterpret_cast<LRESULT>(letter));
    TVITEMW item{};
    item.mask = TVIF_STATE | TVIF_TEXT;
    item.hItem = letter;
    // Limits the answer to the selected bit, so the comparison below can ask for equality even if
    // the item has other state bits set.
    item.stateMask = TVIS_SELECTED;
    char16_t small[4] = {};
    item.pszText = small;
    // Room for four units including the terminator, so "Letter" comes back as "Let".
    item.cchTextMax = 4;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.state, TVIS_SELECTED);
    EXPECT_EQ(std::u16string(small), u"Let");

    // Deleting an item takes its children; their handles fail afterwards.
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
    // Five items less Paper and its three children leaves Finishing. The selected Letter was among
    // those removed, and the selection becomes empty instead of moving to the item left.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    // a4 is now a handle to a deleted item. Reading it, expanding it and inserting under it must
    // each be refused, so the tree has to check handles before using them.
    item.hItem = a4;
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a4)));
    EXPECT_EQ(insert(a4, u"orphan"), nullptr);
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), 0);
    DestroyWindow(parent);
    gViewNotes = nullptr;
}

// ---- Menus ----------------------------------------------------------------------

HMENU PaperMenu(HMENU& sizes) {
    // Builds a submenu at position 0, a separator at 1 and a checked item at 2. The submenu comes
    // back through sizes, but once attached it belongs to the menu, so destroying the menu
    // destroys it as well.
    HMENU menu = CreatePopupMenu();
    sizes = CreatePopupMenu();
    AppendMenuW(sizes, MF_STRING, 201, u"A&4");
    AppendMenuW(sizes, MF_STRING | MF_GRAYED, 202, u"A3");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sizes), u"&Paper Size");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
    info.wID = 300;
    info.fState = MFS_CHECKED;
    std::u16string help = u"&Help\tF1";
    info.dwTypeData = help.data();
    // Position 99 is past the end, so the item is appended. Its "&" and the "\tF1" part are left
    // out of the text that PfMenuLines shows.
    EXPECT_TRUE(InsertMenuItemW(menu, 99, TRUE, &info));
    return menu;
}

TEST_F(ListsAndMenus, TrackPopupMenuTakesTheDriversAnswers) {
    HMENU sizes = nullptr;
    HMENU menu = PaperMenu(sizes);
    EXPECT_EQ(PfMenuLines(menu), (Lines{"Paper Size >", "-", "Help [checked]"}));
    std::vector<std::string> failures;
    pfui::SetFailureHandler([&failures](const std::string& m) { failures.push_back(m); });

    // An answer is stored before the menu opens and taken by the next TrackPopupMenu. The texts
    // form a path: "Paper Size" opens the submenu, and "A4" there has ID 201. The "&" marks are
    // not part of the match.
    pfui::AnswerMenu({u"Paper Size", u"A4"});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 5, 5, 0, parent_, nullptr), 201);
    pfui::AnswerMenuId(300);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, parent_, nullptr), 300);
    pfui::DismissMenu();
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, parent_, nullptr), 0);
    EXPECT_TRUE(failures.empty());

    // Grey items, submenus and missing texts cannot be chosen; an
    // unanswered menu is a failure in strict mode.  Each answers 0.
    pfui::AnswerMenu({u"Paper Size", u"A3"});
    pfui::AnswerMenu({u"Paper Size"});
    pfui::AnswerMenu({u"Nothing"});
    pfui::AnswerMenuId(202);
    // Four answers are waiting and five menus are opened, so the fifth finds none and reports
    // "left open". Failures come in the same order as the answers, which is what the indexes below
    // rely on.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, parent_, nullptr), 0) << i;
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_NE(failures[0].find("is grey"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("opens a submenu"), std::string::npos) << failures[1];
    EXPECT_NE(failures[2].find("\"Nothing\" is not in the menu"), std::string::npos);
    EXPECT_NE(failures[4].find("left open"), std::string::npos) << failures[4];

    // Without TPM_RETURNCMD the choice is posted to the owner.
    heard_.lines.clear();
    pfui::AnswerMenuId(300);
    // The result is now TRUE and no longer the chosen ID. The command is posted, so the parent
    // hears it only once PfRunUntilIdle has run the queue.
    EXPECT_EQ(TrackPopupMenu(menu, 0, 5, 5, 0, parent_, nullptr), TRUE);
    PfRunUntilIdle();
    EXPECT_EQ(heard_.lines.size(), 1u);

    // A bad owner or a destroyed menu fails safely; the submenu goes too.
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
    // Frees the submenu too, since it was attached. After this the old handle must be refused by
    // every call below, including a second DestroyMenu.
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(sizes));
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, parent_, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST_F(ListsAndMenus, MenuOfThreeHundredEntriesAndTextsLongerThanTheBuffer) {
    HMENU menu = CreatePopupMenu();
    // IDs start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 for "nothing chosen".
    // Positions start at 0, so entry 300 is at position 299.
    for (UINT i = 1; i <= 300; ++i) {
        const std::u16string text = u"Entry " + Number(i);
        ASSERT_TRUE(AppendMenuW(menu, MF_STRING, i, text.c_str()));
    }
    EXPECT_EQ(GetMenuItemCount(menu), 300);
    pfui::AnswerMenu({u"Entry 300"});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, parent_, nullptr), 300);
    EXPECT_EQ(pfui::LastMenu().size(), 300u);
    EXPECT_EQ(GetMenuItemID(menu, 299), 300u);
    EXPECT_EQ(GetMenuItemID(menu, 300), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(menu, -1), nullptr);

    // The text is cut to the buffer; without a buffer its length is told.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    // Filled with a visible character so that a missing terminator would spoil the comparison
    // below. cch goes in as 5, the buffer size, and comes back as 4, the characters copied.
    char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
    info.dwTypeData = small;
    info.cch = 5;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 299, TRUE, &info));
    EXPECT_EQ(info.cch, 4u);
    EXPECT_EQ(std::u16string(small), u"Entr");
    info.dwTypeData = nullptr;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 299, TRUE, &info));
    // "Entry 300" has nine characters, and the terminator is not counted. A caller can ask this
    // way first and then allocate one unit more.
    EXPECT_EQ(info.cch, 9u);
    info.cbSize = 72;
    EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, &info)) << "a record of another size";
    // Put back so that the next call fails for its position, 300 in a menu of 300, and not for the
    // record's size.
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetMenuItemInfoW(menu, 300, TRUE, &info));

    // A menu cannot be its own submenu.
    EXPECT_FALSE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), u"Loop"));
    EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
    // 300 less the one deleted gives 299, which also shows that the refused "Loop" entry was not
    // added.
    EXPECT_EQ(GetMenuItemCount(menu), 299);
    EXPECT_TRUE(DestroyMenu(menu));
}

// ---- Metrics and icons ----------------------------------------------------------

TEST_F(ListsAndMenus, MetricsAtTheScreensResolutionIconDrawingAndImageLists) {
    // The last pair is an index that names no metric, which answers 0.
    const std::pair<int, int> kAt96[] = {
        {SM_CXICON, 32},     {SM_CYICON, 32},      {SM_CXSMICON, 16},
        {SM_CYSMICON, 16},   {SM_CXMENUCHECK, 15}, {SM_CXVSCROLL, 17},
        {SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080},  {9999, 0}};
    for (const auto& [index, value] : kAt96) EXPECT_EQ(GetSystemMetrics(index), value) << index;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    // A negative height is a character height in pixels: 9 points at 96 dots per inch is 9 * 96 /
    // 72 = 12.
    EXPECT_EQ(metrics.lfMenuFont.lfHeight, -12);
    EXPECT_EQ(std::u16string(metrics.lfMenuFont.lfFaceName), u"MS Shell Dlg");
    // 500 bytes is the structure without its last member, iPaddedBorderWidth, and 504 is the full
    // size. Callers built for the shorter form must still be served; a size matching neither, such
    // as 440, is refused.
    metrics.cbSize = 500;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0));
    metrics.cbSize = 440;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 440, &metrics, 0));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, nullptr, 0));

    HDC dc = CreateCompatibleDC(nullptr);
    HICON warning = LoadIconW(nullptr, IDI_WARNING);
    ASSERT_NE(warning, nullptr);
    HICON small = static_cast<HICON>(LoadImageW(nullptr, IDI_INFORMATION, IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(small, nullptr);
    // With a width and height of 0 and no DI_DEFAULTSIZE, the icon's own 16 by 16 is used, so the
    // bottom edge is 6 + 16 = 22. The next call adds the flag and gets 32.
    EXPECT_TRUE(DrawIconEx(dc, 4, 6, small, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE));
    EXPECT_TRUE(DrawIcon(dc, 1, 2, warning));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, small, 0, 0, 0, nullptr, 0));
    const std::vector<PfDrawnItem> drawn = PfGetDrawnItems(dc);
    // Five calls but three records: the null icon and the call without drawing flags both fail and
    // leave nothing behind.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, PfDrawKind::Icon);
    EXPECT_EQ(drawn[0].dest.left, 4);
    EXPECT_EQ(drawn[0].dest.bottom, 22) << "its own size";
    EXPECT_EQ(drawn[1].dest.right, 32) << "SM_CXICON with DI_DEFAULTSIZE";
    // The source stays 16 wide while the destination is 32, so the icon is stretched and not
    // replaced by a larger one.
    EXPECT_EQ(drawn[1].srcWidth, 16);
    // DrawIcon uses the standard size: a left edge of 1 plus 32 gives 33.
    EXPECT_EQ(drawn[2].dest.right, 33);

    // Image lists keep their size and count; a destroyed one holds nothing.
    HIMAGELIST images = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_NE(images, nullptr);
    // The result is the new image's index, so the two icons get 0 and 1. A failure is -1, which
    // leaves 0 free as a valid index.
    EXPECT_EQ(ImageList_AddIcon(images, small), 0);
    EXPECT_EQ(ImageList_AddIcon(images, warning), 1);
    EXPECT_EQ(ImageList_AddIcon(images, nullptr), -1);
    // Index 5 is past the two images and is refused, not treated as an append. The count below
    // stays at 2.
    EXPECT_EQ(ImageList_ReplaceIcon(images, 5, small), -1);
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 13);
    EXPECT_TRUE(ImageList_Destroy(images));
    EXPECT_FALSE(ImageList_Destroy(images));
    EXPECT_EQ(ImageList_AddIcon(images, small), -1);
    EXPECT_EQ(ImageList_GetImageCount(images), 0);
    EXPECT_EQ(ImageList_Create(0, 13, ILC_COLOR32, 1, 1), nullptr);

    // small came from LoadImageW without LR_SHARED, so the test must free it. warning is a shared
    // system icon from LoadIconW and must not be destroyed.
    DestroyIcon(small);
    DeleteDC(dc);
}

// ---- Script verbs ---------------------------------------------------------------

TEST_F(ListsAndMenus, ScriptVerbsForListsAndMenusParseStrictly) {
    pfui::Step step;
    std::string error;
    // These lines are parsed but not run, so the controls they name need not exist. A target may
    // be a symbolic name or a number, and a row may be a quoted text or an index.
    for (const char* good :
         {"select CMB_T003_PaperSize \"A3\"", "select 1301 0", "dismiss 1301",
          "double-click LST_D1 \"x\"", "right-click 1102", "answer menu \"Paper Size\" \"A4\"",
          "answer menu id 5", "answer menu dismiss"})
        EXPECT_TRUE(pfui::ParseStep(good, step, error)) << good << ": " << error;
    // Refused in turn: a row text without quotes, a missing row, a negative row, an ID that is not
    // a number, an unquoted menu text and a missing target.
    for (const char* bad : {"select 1301 A3", "select 1301", "select 1301 -1", "answer menu id x",
                            "answer menu Paper", "dismiss"})
        EXPECT_FALSE(pfui::ParseStep(bad, step, error)) << bad;

    // A script drives a combo and answers a menu.
    HWND combo = Combo(CBS_DROPDOWNLIST, 77);
    Fill(combo, CB_ADDSTRING, {u"A4", u"A3"});
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 9, u"Choose");
    for (const char* line : {"select 77 \"A3\"", "answer menu \"Choose\""}) {
        ASSERT_TRUE(pfui::ParseStep(line, step, error)) << error;
        // Parsing yields a callable and running it does the work. The first step picks the row at
        // once; the second stores an answer that waits for the TrackPopupMenu call below.
        step();
    }
    EXPECT_EQ(pfui::Selected(combo), 1);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, parent_, nullptr), 9);
    DestroyMenu(menu);
}

}  // namespace

// Outside the fixture, so it sets up its own TestMachine, which must exist before the dialog is
// created. Tab moves are asked for with GetNextDlgTabItem; no key is sent.
TEST(ListsAndMenusTabs, TabFromAnEditableCombosEditMovesOnAsTheComboDoes) {
    TestMachine machine;
    HWND dialog = CreateWindowExW(0, u"#32770", u"Tabs", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    auto make = [dialog](const char16_t* cls, int id, DWORD style) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 100,
                               20, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    };
    // The order of creation is the tab order: first, combo, ok. Swapping these lines would change
    // the answers expected below.
    HWND first = make(u"Button", 41, BS_PUSHBUTTON);
    HWND combo = make(u"ComboBox", 42, CBS_DROPDOWN);
    HWND ok = make(u"Button", IDOK, BS_PUSHBUTTON);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    // The search starts from the edit, which is a child of the combo and not of the dialog. It
    // must count as being at the combo: forward gives ok and not the combo again, and backward
    // gives first.
    EXPECT_EQ(GetNextDlgTabItem(dialog, info.hwndItem, FALSE), ok);
    EXPECT_EQ(GetNextDlgTabItem(dialog, info.hwndItem, TRUE), first);
    EXPECT_EQ(GetNextDlgTabItem(dialog, combo, FALSE), ok);
    DestroyWindow(dialog);
}
