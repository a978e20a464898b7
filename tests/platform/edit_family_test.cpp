// The edit family of the window manager: the Edit and Up-down controls,
// radio groups and dialog navigation, message boxes as modal windows, and
// ShellExecuteW's recorded requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_template_items.h"
#include "dlgtemplate.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

using dlgtest::Item;
using dlgtest::kDriverFolder;

// The edit family's dialog: a labelled name edit, a count edit with its
// up-down, a password edit, a group of three unit radios, two buttons.
pfdlg::Template EditDialog() {
    // The order of the items matters. Tab follows it, the label 3600 hands its access key to the
    // edit after it, and the up-down 3004 takes the edit 3003 just before it as its buddy.
    // WS_GROUP on 3010 opens the radio group and WS_GROUP on OK closes it, so moving or inserting
    // an item changes what the navigation tests expect.
    pfdlg::Template t = dlgtest::ModalDialog(220, 180, u"Edit family", u"DLG_T110_Edits");
    t.items = {
        Item(u"Static", 3600, u"&Name:", SS_LEFT),
        Item(u"Edit", 3002, u"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, u"EDT_T110_Name"),
        Item(u"Edit", 3003, u"5", WS_TABSTOP | WS_BORDER, u"EDT_T110_Count"),
        Item(u"msctls_updown32", 3004, u"",
             UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, u"UPD_T110_Count"),
        Item(u"Edit", 3005, u"", WS_TABSTOP | WS_BORDER | ES_PASSWORD, u"EDT_T110_Pass"),
        Item(u"Button", 3010, u"&Millimeter", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Item(u"Button", 3011, u"&Inches", BS_AUTORADIOBUTTON),
        Item(u"Button", 3012, u"P&oint", BS_AUTORADIOBUTTON),
        Item(u"Button", 1, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP),
        Item(u"Button", 2, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP),
    };
    return t;
}

// The dialog is stored under number 110, which RunEditDialog asks for; the two must stay the same.
pfres::ResourceContent EditResources() {
    pfres::ResourceContent c;
    dlgtest::AddResource(c, 110, dlgtest::Bytes(EditDialog()));
    return c;
}

// The module stays loaded for as long as the object lives, so a test declares it before running
// the dialog and keeps it until the dialog has returned.
class EditLibrary : public dlgtest::ResourceLibrary {
  public:
    explicit EditLibrary(const TestMachine& machine)
        : ResourceLibrary(machine, u"edits.dll", EditResources()) {}
};

// Window, message box and shell state outlives a single test, so it is cleared on both sides of
// each one. The machine is a member: it is built before SetUp and destroyed after TearDown, so
// both run with a machine in place.
class EditFamily : public ::testing::Test {
  protected:
    void SetUp() override {
        pfui::Reset();
        pfui::SetFailureHandler(nullptr);
        PfResetMessageBoxes();
        PfResetShellRequests();
    }
    void TearDown() override {
        pfui::Reset();
        SetFocus(nullptr);
        PfResetMessageBoxes();
    }
    TestMachine machine_;
};

// ---- A parent that records its controls' notifications -------------------------

struct Notes {
    // One entry per WM_COMMAND in order of arrival, the control's id and then the code's name,
    // such as "7 CHANGE".
    std::vector<std::string> lines;
    // What GetFocus answered during the latest EN_KILLFOCUS.
    HWND focusAtKill = nullptr;
};
// Points at a local of the running test. While it is null, NoteProc records nothing; a test sets
// it before creating windows and clears it after destroying them, so notifications sent during
// destruction still find a live object.
Notes* gNotes = nullptr;

// A code without a name here is written as its decimal number, so an unexpected notification shows
// up in the comparison instead of vanishing.
std::string EditCode(WORD code) {
    switch (code) {
        case EN_SETFOCUS:
            return "SETFOCUS";
        case EN_KILLFOCUS:
            return "KILLFOCUS";
        case EN_CHANGE:
            return "CHANGE";
        case EN_UPDATE:
            return "UPDATE";
        case EN_MAXTEXT:
            return "MAXTEXT";
        default:
            return std::to_string(code);
    }
}

LRESULT NoteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && gNotes != nullptr) {
        // WM_COMMAND carries the control's id in the low word of wParam and the notification code
        // in the high word.
        gNotes->lines.push_back(std::to_string(LOWORD(wParam)) + " " + EditCode(HIWORD(wParam)));
        // The focus has to be sampled here, inside the notification; once SetFocus has returned,
        // the order of events can no longer be seen.
        if (HIWORD(wParam) == EN_KILLFOCUS) gNotes->focusAtKill = GetFocus();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND NoteParent() {
    // The static initializer registers the class once per process. Later calls reuse the atom,
    // because registering the same class name a second time would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = NoteProc;
        cls.lpszClassName = u"TestNoteParent";
        return RegisterClassExW(&cls);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, u"TestNoteParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
}

// For a child window the menu parameter carries the control's id. The cast through INT_PTR widens
// the int to pointer size first.
HWND MakeEdit(HWND parent, int id, DWORD style = 0) {
    return CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 100,
                           14, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
}

std::u16string TextOf(HWND window) {
    // Holds up to 511 units and the terminator; longer text comes back cut, which is why the
    // megabyte paste is checked by its length instead.
    char16_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// ---- The Edit ---------------------------------------------------------------------

TEST_F(EditFamily, EveryChangeSendsUpdateThenChangeAndOneUndoStepIsKept) {
    Notes notes;
    gNotes = &notes;
    HWND parent = NoteParent();
    HWND edit = MakeEdit(parent, 7);
    // The edit does not have the focus yet, so typing brings it there first: hence the single
    // SETFOCUS line before the two pairs for "a" and "b".
    ASSERT_TRUE(pfui::Type(edit, u"ab"));
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"7 SETFOCUS", "7 UPDATE", "7 CHANGE",
                                                     "7 UPDATE", "7 CHANGE"}))
        << "typing sends EN_UPDATE then EN_CHANGE per character";
    // Dropping the earlier lines lets each comparison list just what the next action sent.
    notes.lines.clear();
    ASSERT_TRUE(pfui::Paste(edit, u"cd"));
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"7 UPDATE", "7 CHANGE"}))
        << "a paste is one change";
    EXPECT_EQ(TextOf(edit), u"abcd");
    DWORD start = 0;
    DWORD end = 0;
    pfui::Selection(edit, start, end);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 4u) << "the caret follows the insertion";

    // One undo step: the paste is taken back, and a second undo redoes it.
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), TRUE);
    // Undo swaps the text with the remembered one: "abcd" becomes "ab", and the next undo turns
    // "ab" back into "abcd". There is no deeper history.
    EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(TextOf(edit), u"ab");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(TextOf(edit), u"abcd");
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    // With the buffer emptied there is nothing to swap, so the message answers FALSE and the text
    // stays.
    EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(TextOf(edit), u"abcd");

    // WM_SETTEXT is a change too (ledger d), and empties the undo step.
    notes.lines.clear();
    SetWindowTextW(edit, u"xyz");
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"7 UPDATE", "7 CHANGE"}));
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
    notes.lines.clear();
    SetWindowTextW(edit, u"xyz");
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"7 UPDATE", "7 CHANGE"}))
        << "even when the text stays the same";

    // Selection, backspace over it, and a key that types over a selection.
    SendMessageW(edit, EM_SETSEL, 1, 3);
    pfui::Selection(edit, start, end);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    // The selection from 1 to 3 covers "yz" in "xyz", so one backspace (0x08) removes both
    // characters and leaves "x".
    SendMessageW(edit, WM_CHAR, 0x08, 0);
    EXPECT_EQ(TextOf(edit), u"x");
    // Start 0 and end -1 select the whole text, so the Q replaces the "x" instead of being added
    // to it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, u'Q', 0);
    EXPECT_EQ(TextOf(edit), u"Q");
    // The window goes first: notifications it causes while closing still need the Notes object
    // behind gNotes.
    DestroyWindow(parent);
    gNotes = nullptr;
}

// The limit counts UTF-16 units. Typing past it drops the character and reports EN_MAXTEXT, while
// a paste is cut to what fits; the test takes both routes, then the default limit and the
// read-only state.
TEST_F(EditFamily, InputBeyondTheLimitIsRefusedOrCutAndReadOnlyTakesNone) {
    Notes notes;
    gNotes = &notes;
    HWND parent = NoteParent();
    HWND edit = MakeEdit(parent, 8);
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 4);
    pfui::Type(edit, u"abcdef");
    EXPECT_EQ(TextOf(edit), u"abcd") << "characters beyond the limit are refused";
    // Six characters are typed against a limit of 4: a to d give one CHANGE each, e and f give one
    // MAXTEXT each.
    EXPECT_EQ(std::count(notes.lines.begin(), notes.lines.end(), "8 MAXTEXT"), 2);
    EXPECT_EQ(std::count(notes.lines.begin(), notes.lines.end(), "8 CHANGE"), 4);

    // Each case starts from the text before, allows limit units in all, and inserts paste at the
    // end. With "ab" and a limit of 3 one unit is free: "c" takes it and the two-unit pair after
    // it is dropped whole. With a limit of 4 the pair fills both free units and the "z" is cut.
    struct Case {
        std::u16string before;
        size_t limit;
        std::u16string paste;
        std::u16string after;
        const char* why;
    } cases[] = {
        {u"", 4, u"123456", u"1234", "a paste is cut at the limit"},
        {u"ab", 3, u"c\U0001F600", u"abc", "a surrogate pair is never split"},
        {u"ab", 4, u"\U0001F600z", u"ab\U0001F600", "a whole pair fits"},
        {u"", 30, u"first\r\nsecond", u"first", "a single-line edit keeps the first line"},
        {u"", 30, u"a\tb\x01", u"a\tb\x01", "other control characters stay for the checks"},
        {u"", 30, std::u16string(1, u'\xD800') + u"x", std::u16string(1, u'\xD800') + u"x",
         "an unpaired surrogate is kept, not a crash"},
    };
    for (const Case& c : cases) {
        SetWindowTextW(edit, c.before.c_str());
        SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
        // Setting the text leaves the caret at the start, so it is moved to the end first. With
        // the start at the text's length and -1 as the end the selection is empty, and
        // EM_REPLACESEL inserts without removing anything.
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.before.size()), -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.paste.c_str()));
        // 64 units are enough, as the largest limit in the table is 30.
        char16_t buffer[64] = {};
        GetWindowTextW(edit, buffer, 64);
        EXPECT_EQ(std::u16string(buffer), c.after) << c.why;
    }

    // A megabyte pasted into a fresh edit is cut to the default 32767 units.
    DestroyWindow(edit);
    // A new edit is needed because the old one still carries the limit of the last case.
    edit = MakeEdit(parent, 8);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 32767);
    // 1 << 20 is 1,048,576 units, far above the limit, yet the paste counts as one change and not
    // as one per character.
    const std::u16string big(1 << 20, u'7');
    notes.lines.clear();
    pfui::Paste(edit, big);
    EXPECT_EQ(GetWindowTextLengthW(edit), 32767);
    EXPECT_EQ(std::count(notes.lines.begin(), notes.lines.end(), "8 CHANGE"), 1);

    // Read-only takes no typing, and EM_SETREADONLY switches it.
    SetWindowTextW(edit, u"keep");
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_NE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY, 0);
    // Both routes are tried, typing through the automation and a backspace sent straight to the
    // control; neither may alter "keep".
    pfui::Type(edit, u"zz");
    SendMessageW(edit, WM_CHAR, 0x08, 0);
    EXPECT_EQ(TextOf(edit), u"keep");
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    pfui::Type(edit, u"s");
    EXPECT_EQ(TextOf(edit), u"skeep") << "WM_SETTEXT left the caret at the start";
    DestroyWindow(parent);
    gNotes = nullptr;
}

TEST_F(EditFamily, GetFocusInsideKillFocusAnswersTheWindowGainingIt) {
    Notes notes;
    gNotes = &notes;
    HWND parent = NoteParent();
    HWND first = MakeEdit(parent, 1);
    HWND second = MakeEdit(parent, 2);
    // The first edit gets the focus before the lines are cleared, so its own SETFOCUS does not
    // appear in the comparison.
    SetFocus(first);
    notes.lines.clear();
    SetFocus(second);
    // The losing edit is told before the gaining one, although GetFocus already names the gaining
    // one during that first notification.
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"1 KILLFOCUS", "2 SETFOCUS"}));
    EXPECT_EQ(notes.focusAtKill, second);
    DestroyWindow(parent);
    gNotes = nullptr;
}

// Text goes in by three routes (typed, pasted and set) and must show in none of the trace, the
// window tree and the script echo, while the program itself still reads it.
TEST_F(EditFamily, PasswordTextIsMaskedInTheTraceTheTreeAndEveryEcho) {
    HWND parent = NoteParent();
    HWND edit = MakeEdit(parent, 9, ES_PASSWORD);
    HWND plain = MakeEdit(parent, 10);
    // Taken before any input, so the lines collected below cover all three ways of entering text.
    const pfui::Mark mark = pfui::TraceMark();
    pfui::Type(edit, u"Hunter2");
    pfui::Paste(edit, u"Pq9");
    SetWindowTextW(edit, u"Zr8x");
    EXPECT_EQ(TextOf(edit), u"Zr8x") << "the program reads the real text";
    // One mask character per unit: the four units of "Zr8x" show as four stars.
    EXPECT_EQ(pfui::ShownText(edit), u"****");
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    // Changes the mask alone; the text underneath stays "Zr8x", as the last checks of this test
    // show.
    SendMessageW(edit, EM_SETPASSWORDCHAR, u'#', 0);
    EXPECT_EQ(pfui::ShownText(edit), u"####");
    std::string all;
    for (const std::string& line : pfui::TraceSince(mark)) all += line + "\n";
    all += PfWindowTree(parent);
    // A fragment is searched as well as whole texts, and so are 0x48 and 0x55, the virtual-key
    // codes of H and U: a trace of key presses would spell the password just as well.
    for (const char* secret : {"Hunter2", "unter", "Pq9", "Zr8x", "vk=0x48", "vk=0x55"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    EXPECT_NE(all.find("WM_SETTEXT \"***\""), std::string::npos) << all;
    for (const char* line : {"type EDT \"Hunter2\"", "paste EDT \"Pq9\"", "set EDT \"Zr8x\""}) {
        const std::string echo = pfui::ScriptEcho(line);
        // The masked text with its quotes is 5 characters long, so finding it at size - 5 means
        // the echo ends with it and nothing follows.
        EXPECT_EQ(echo.find("\"***\""), echo.size() - 5) << echo;
    }
    // Without a password character the edit is a plain one again.
    SendMessageW(edit, EM_SETPASSWORDCHAR, 0, 0);
    // Taking the password character away also clears the style bit, so style and display cannot
    // disagree.
    EXPECT_EQ(GetWindowLongPtrW(edit, GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(pfui::ShownText(edit), u"Zr8x");
    EXPECT_EQ(pfui::ShownText(plain), u"");
    DestroyWindow(parent);
}

// ---- The dialog: up-down, navigation, a message box inside EN_KILLFOCUS -------------

struct DialogScript {
    // Radio clicks as "clicked 3011" and position requests as "delta pos=7 delta=1", in the order
    // the dialog procedure saw them.
    std::vector<std::string> log;
    bool checkName = false;  // EN_KILLFOCUS of 3002 refuses more than 5 characters
    // Set while the refusal is being handled. The message box takes the focus and gives it back,
    // which can send EN_KILLFOCUS again; with this set, such a notification opens no second box.
    bool closing = false;
    int deltaAnswer = -1;  // -1: not handled; else the answer (0 or TRUE)
    // Written to DWLP_MSGRESULT when UDN_DELTAPOS is handled. The up-down sees it when the
    // procedure answers TRUE, and a value other than 0 then refuses the step.
    LONG_PTR staleResult = 0;
    // Replaces iPos in the notification when rewrite is set. The step's delta is added afterwards,
    // so 1199 with a delta of 1 ends at 1200.
    int rewritePos = 0;
    bool rewrite = false;
    // Positions reported by WM_VSCROLL, one per message, so a refused step leaves no entry.
    std::vector<int> scrolls;
    HWND focusAtKill = nullptr;
};
// EditDialogProc dereferences this on each message, so it must point at a live script before the
// dialog starts and until it has returned.
DialogScript* gScript = nullptr;

// Behaves as the current DialogScript says. A queued step can change the script while the dialog
// is open, and the next message already follows the new settings.
INT_PTR EditDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogScript& s = *gScript;
    switch (message) {
        case WM_INITDIALOG:
            // The range goes in before the position, so that 5 is judged against 0 to 2000 and not
            // against a default range.
            SendDlgItemMessageW(dialog, 3004, UDM_SETRANGE32, 0, 2000);
            SendDlgItemMessageW(dialog, 3004, UDM_SETPOS32, 0, 5);
            // TRUE leaves the first focus to the dialog manager, which picks the first tab stop,
            // the name edit 3002.
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const WORD code = HIWORD(wParam);
            if (id == 3002 && code == EN_KILLFOCUS) s.focusAtKill = GetFocus();
            if (id == 3002 && code == EN_KILLFOCUS && s.checkName && !s.closing) {
                HWND edit = reinterpret_cast<HWND>(lParam);
                if (GetWindowTextLengthW(edit) > 5) {
                    // Must come before MessageBoxW, because the focus already moves while the box
                    // is opening.
                    s.closing = true;
                    MessageBoxW(dialog, u"At most 5 characters.", u"Name",
                                MB_OK | MB_ICONEXCLAMATION);
                    // Emptying the edit makes its length 0, so the next time it loses the focus
                    // the check passes and the user can move on.
                    SetWindowTextW(edit, u"");
                    SetFocus(edit);
                    s.closing = false;
                }
            }
            // The id becomes the result of DialogBoxParamW, so a click on OK makes RunEditDialog
            // return IDOK.
            if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) EndDialog(dialog, id);
            if (id >= 3010 && id <= 3012 && code == BN_CLICKED)
                s.log.push_back("clicked " + std::to_string(id));
            return TRUE;
        }
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
            // FALSE means not handled: the up-down then adds its own delta to its own position.
            // With a deltaAnswer of -1 such a request is not logged either.
            if (nm->hdr.code != UDN_DELTAPOS || s.deltaAnswer < 0) return FALSE;
            // Logged before the rewrite, so the entry shows the position the up-down sent and not
            // the one put in its place.
            s.log.push_back("delta pos=" + std::to_string(nm->iPos) +
                            " delta=" + std::to_string(nm->iDelta));
            if (s.rewrite) nm->iPos = s.rewritePos;
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, s.staleResult);
            return s.deltaAnswer;
        }
        case WM_VSCROLL:
            // The position travels in the high word, 16 bits wide; the cast keeps its sign. The
            // range up to 2000 fits.
            s.scrolls.push_back(static_cast<short>(HIWORD(wParam)));
            return TRUE;
        default:
            return FALSE;
    }
}

// Modal: the call returns only after EndDialog. Whatever should happen inside the dialog has to be
// queued before this is called, including the click that closes it.
INT_PTR RunEditDialog(HMODULE module, HWND owner = nullptr) {
    return DialogBoxParamW(module, MAKEINTRESOURCEW(110), owner, EditDialogProc, 0);
}

// Reduces the trace to the lines about focus, modal windows, message boxes and script steps, which
// keeps the golden file independent of all other messages. Comparing rfind(text, 0) with 0 tests
// for a prefix; the two notification names may stand anywhere in a line. Changing the filter
// changes what the golden file must contain.
std::vector<std::string> Filtered(pfui::Mark mark) {
    std::vector<std::string> out;
    for (const std::string& line : pfui::TraceSince(mark)) {
        const bool keep = line.rfind("focus ", 0) == 0 || line.rfind("modal ", 0) == 0 ||
                          line.rfind("msgbox#", 0) == 0 || line.rfind("step ", 0) == 0 ||
                          line.find("EN_KILLFOCUS") != std::string::npos ||
                          line.find("EN_SETFOCUS") != std::string::npos;
        if (keep) out.push_back(line);
    }
    return out;
}

// Whether `inner` runs between the send of `outer` and its result.
bool Nested(const std::vector<std::string>& trace, const std::string& outer,
            const std::string& inner) {
    // For each send line naming outer, the lines after it are searched until the result line that
    // also names outer. An inner found before that result ran inside the call. If it is not found,
    // the search goes on with the next matching send; a send without a result is searched to the
    // end of the trace.
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].rfind("send[", 0) != 0 || trace[i].find(outer) == std::string::npos) continue;
        for (size_t j = i + 1; j < trace.size(); ++j) {
            if (trace[j].rfind("result ", 0) == 0 && trace[j].find(outer) != std::string::npos)
                break;
            if (trace[j].find(inner) != std::string::npos) return true;
        }
    }
    return false;
}

// The reviewed golden trace: an over-long name, then Tab: EN_KILLFOCUS,
// inside it the message box (modal, it takes the focus and gives it back),
// then the focus back in the edit.
TEST_F(EditFamily, MessageBoxNestedInsideKillFocusInsideADialog) {
    // Seven characters are typed where five are allowed, and Tab then takes the focus away. The
    // steps are queued first and run one after another once the dialog is open.
    EditLibrary library(machine_);
    DialogScript script;
    script.checkName = true;
    gScript = &script;
    pfui::Queue("type", [] { pfui::Type(pfui::Find(nullptr, "EDT_T110_Name"), u"abcdefg"); });
    pfui::Queue("tab", [] { pfui::Tab(); });
    // Runs after Tab has been dealt with completely: the box is closed, the edit is empty and has
    // the focus again, although Tab had moved it on.
    pfui::Queue("check", [] {
        EXPECT_EQ(GetFocus(), pfui::Find(nullptr, "EDT_T110_Name"));
        EXPECT_EQ(pfui::Text(pfui::Find(nullptr, "EDT_T110_Name")), u"");
    });
    pfui::Queue("ok", [] { pfui::Click(pfui::Find(nullptr, "text:OK")); });
    // Queued ahead because the box opens in the middle of the Tab step, where no further step
    // could answer it.
    PfQueueMessageBoxAnswer(IDOK);
    const pfui::Mark mark = pfui::TraceMark();
    EXPECT_EQ(RunEditDialog(library.module()), IDOK);
    const std::vector<std::string> trace = pfui::TraceSince(mark);
    EXPECT_TRUE(Nested(trace, "WM_COMMAND id=3002 EN_KILLFOCUS", "msgbox#"))
        << "the box ran inside EN_KILLFOCUS";
    EXPECT_TRUE(Nested(trace, "WM_COMMAND id=3002 EN_KILLFOCUS", "modal begin msgbox#"));
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    // Exactly one box: neither the focus changes around the box nor the later click on OK, when
    // the edit is already empty, may bring up another.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);

    // The golden compares the lines with the box's number made stable.
    std::string actual;
    for (std::string line : Filtered(mark)) {
        const size_t at = line.find("msgbox#");
        if (at != std::string::npos) {
            // Starts after the 7 characters of "msgbox#" and runs over the digits, so "msgbox#12"
            // becomes "msgbox#N" however many boxes earlier tests have opened.
            size_t end = at + 7;
            while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
            line.replace(at, end - at, "msgbox#N");
        }
        actual += line + "\n";
    }
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/ui/msgbox_in_killfocus.trace");
    std::stringstream golden;
    golden << in.rdbuf();
    // If the fixture cannot be opened, golden stays empty and the comparison fails as soon as one
    // line was kept.
    EXPECT_EQ(actual, golden.str());
    EXPECT_TRUE(pfui::TakeFailures().empty());
    gScript = nullptr;
}

// One queued step plays through the ways a parent can answer UDN_DELTAPOS, changing the script
// between spins. The expected log and scroll positions at the end depend on every spin and key
// press above them, so inserting one means extending both lists.
TEST_F(EditFamily, UpDownReadsThePositionBackAfterDeltaPos) {
    EditLibrary library(machine_);
    DialogScript script;
    gScript = &script;
    // Captured by reference, since the step changes the script the dialog procedure is reading.
    pfui::Queue("spin", [&] {
        HWND updown = pfui::Find(nullptr, "UPD_T110_Count");
        HWND buddy = pfui::Find(nullptr, "EDT_T110_Count");
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0)), buddy)
            << "UDS_AUTOBUDDY takes the window before it";
        EXPECT_EQ(pfui::Text(buddy), u"5");
        // Not handled: iPos + iDelta.
        pfui::Spin(updown, 2);
        // A spin of 2 is two single steps, from 5 to 6 and then to 7, and each sends its own
        // WM_VSCROLL.
        EXPECT_EQ(pfui::SpinPos(updown), 7);
        EXPECT_EQ(GetFocus(), buddy) << "a press gives the focus to the edit buddy";
        // The parent rewrites iPos and answers 0: the record is read back.
        script.deltaAnswer = 0;
        script.rewrite = true;
        script.rewritePos = 1199;
        pfui::Spin(updown, 1);
        // The up-down held 7, the parent put 1199 in the record, and the delta of 1 was added to
        // that: the record counts, not the old position.
        EXPECT_EQ(pfui::SpinPos(updown), 1200);
        EXPECT_EQ(pfui::Text(buddy), u"1,200") << "thousands separators in the buddy";
        // Answered TRUE with a stale DWLP_MSGRESULT of 1 (ledger b): refused.
        script.rewrite = false;
        script.deltaAnswer = TRUE;
        script.staleResult = 1;
        pfui::Spin(updown, -1);
        EXPECT_EQ(pfui::SpinPos(updown), 1200);
        EXPECT_EQ(pfui::Text(buddy), u"1,200");
        // Answered TRUE with a zero result: the step happens.
        script.staleResult = 0;
        pfui::Spin(updown, -1);
        EXPECT_EQ(pfui::SpinPos(updown), 1199);
        // UDS_ARROWKEYS: the up and down keys in the buddy step.
        script.deltaAnswer = -1;
        // The key goes to whatever has the focus. That is the buddy, because the first spin put
        // the focus there.
        pfui::Key(VK_UP);
        EXPECT_EQ(pfui::SpinPos(updown), 1200);
        pfui::Key(VK_DOWN);
        EXPECT_EQ(pfui::SpinPos(updown), 1199);
        // The buddy's text is read before a step, and the range holds.
        SetWindowTextW(buddy, u"1,999");
        script.deltaAnswer = -1;
        pfui::Spin(updown, 3);
        // The text "1,999" is read as 1999. The first step reaches 2000 and the other two stay
        // there, yet all three are reported, which gives the three entries of 2000 in the scroll
        // list.
        EXPECT_EQ(pfui::SpinPos(updown), 2000);
        EXPECT_EQ(pfui::Text(buddy), u"2,000");
        BOOL error = FALSE;
        // Letters make the text no number, and the up-down reports that through the BOOL that
        // lParam points to.
        SetWindowTextW(buddy, u"x1");
        SendMessageW(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
        EXPECT_TRUE(error) << "an unreadable buddy is an error";
        int low = 0;
        int high = 0;
        // Both ends of the range come back through pointers, the low one passed in wParam and the
        // high one in lParam.
        SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                     reinterpret_cast<LPARAM>(&high));
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 2000);
    });
    pfui::Queue("ok", [] { pfui::Click(pfui::Find(nullptr, "text:OK")); });
    EXPECT_EQ(RunEditDialog(library.module()), IDOK);
    // Three entries, for the three spins made while the parent was answering. The second is the
    // refused step: the parent saw it, but it has no counterpart in the scroll list.
    EXPECT_EQ(script.log,
              (std::vector<std::string>{"delta pos=7 delta=1", "delta pos=1200 delta=-1",
                                        "delta pos=1200 delta=-1"}));
    EXPECT_EQ(script.scrolls, (std::vector<int>{6, 7, 1200, 1199, 1200, 1199, 2000, 2000, 2000}))
        << "WM_VSCROLL with SB_THUMBPOSITION after every step not refused";
    EXPECT_TRUE(pfui::TakeFailures().empty());
    gScript = nullptr;
}

// Walks the whole dialog by keyboard. The steps build on each other: which radio is checked and
// where the focus stands carries over from one block to the next.
TEST_F(EditFamily, TabOrderRadioGroupsAndAccessKeys) {
    EditLibrary library(machine_);
    DialogScript script;
    gScript = &script;
    std::vector<int> forward;
    std::vector<int> backward;
    pfui::Queue("navigate", [&] {
        // Looks up the focus anew at each call, so the same short name serves after every key.
        auto id = [] { return GetDlgCtrlID(GetFocus()); };
        EXPECT_EQ(id(), 3002) << "the first tab stop has the focus";
        // Seven tabs pass the six stops once and one more. The label and the up-down have no
        // WS_TABSTOP and are skipped, and the radio group counts as one stop.
        for (int i = 0; i < 7; ++i) {
            pfui::Tab();
            forward.push_back(id());
        }
        // Starts from 3003, where the seventh tab ended, and wraps backwards past the first stop:
        // 3002, then Cancel (2), then OK (1).
        for (int i = 0; i < 3; ++i) {
            pfui::Tab(true);
            backward.push_back(id());
        }
        // Arrows move within the radio group and choose the auto radio.
        pfui::Focus(pfui::Find(nullptr, "3010"));
        // The arrow moves the focus and clicks the radio it reaches, so each of these keys also
        // adds a "clicked" line to the log.
        pfui::Key(VK_DOWN);
        EXPECT_EQ(id(), 3011);
        EXPECT_TRUE(pfui::Checked(pfui::Find(nullptr, "3011")));
        // Two presses: from 3011 to 3012, and from there around to 3010 without leaving the group
        // for OK.
        pfui::Key(VK_DOWN);
        pfui::Key(VK_DOWN);
        EXPECT_EQ(id(), 3010) << "arrows wrap inside the group";
        EXPECT_FALSE(pfui::Checked(pfui::Find(nullptr, "3011")));
        pfui::Key(VK_UP);
        EXPECT_EQ(id(), 3012);
        // Tab into the group lands on its checked button; Tab and Shift+Tab
        // leave the group from there.
        pfui::Focus(pfui::Find(nullptr, "EDT_T110_Pass"));
        pfui::Tab();
        // 3012 has no WS_TABSTOP of its own, unlike 3010, but it is the checked one and therefore
        // stands for the group.
        EXPECT_EQ(id(), 3012);
        pfui::Tab();
        EXPECT_EQ(id(), IDOK);
        pfui::Tab(true);
        EXPECT_EQ(id(), 3012);
        pfui::Tab(true);
        EXPECT_EQ(id(), 3005);
        // Moves the focus off the edits, so that Alt+N has to bring it to 3002.
        pfui::Focus(pfui::Find(nullptr, "3012"));
        // Access keys: a label hands the focus on, a radio is clicked.
        pfui::Alt(u'n');
        EXPECT_EQ(id(), 3002) << "Alt+N: the label's next tab stop";
        // A capital letter here and a small one above: access keys match without regard to case.
        pfui::Alt(u'I');
        EXPECT_EQ(id(), 3011);
        EXPECT_TRUE(pfui::Checked(pfui::Find(nullptr, "3011")));
        // The marked letter need not be the first: in "P&oint" it is the o.
        pfui::Alt(u'o');
        EXPECT_TRUE(pfui::Checked(pfui::Find(nullptr, "3012")));
        // Arrows inside an edit stay in the edit.
        pfui::Focus(pfui::Find(nullptr, "EDT_T110_Name"));
        pfui::Key(VK_DOWN);
        EXPECT_EQ(id(), 3002);
    });
    pfui::Queue("ok", [] {
        // No control carries x as its access key. The press must be ignored, neither counted as a
        // failure nor closing the dialog.
        pfui::Alt(u'x');
        pfui::Click(pfui::Find(nullptr, "text:OK"));
    });
    EXPECT_EQ(RunEditDialog(library.module()), IDOK);
    EXPECT_EQ(forward, (std::vector<int>{3003, 3005, 3010, 1, 2, 3002, 3003}))
        << "template order over tab stops, a radio group once, wrapping";
    EXPECT_EQ(backward, (std::vector<int>{3002, 2, 1}));
    EXPECT_EQ(script.log,
              (std::vector<std::string>{"clicked 3011", "clicked 3012", "clicked 3010",
                                        "clicked 3012", "clicked 3011", "clicked 3012"}));
    EXPECT_TRUE(pfui::TakeFailures().empty());
    gScript = nullptr;
}

// Follows one box from opening to closing: what it does to the focus and to its owner, who answers
// it, and what is left when it is gone.
TEST_F(EditFamily, MessageBoxIsAModalWindowAnsweredInTodaysOrder) {
    // With windows in use a box takes the focus, disables its owner, and
    // gives both back; without any window it is answered as before.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    Notes notes;
    gNotes = &notes;
    HWND parent = NoteParent();
    HWND edit = MakeEdit(parent, 4);
    SetFocus(edit);
    notes.lines.clear();
    // These are filled inside the answerer, the one moment when the box is on screen; after
    // MessageBoxW returns there is nothing left to look at.
    bool ownerDisabled = false;
    HWND boxFocus = nullptr;
    int boxFocusId = 0;
    std::string modalName;
    PfSetMessageBoxAnswerer([&](const PfMessageBox&) {
        ownerDisabled = !IsWindowEnabled(parent);
        boxFocus = GetFocus();
        boxFocusId = GetDlgCtrlID(boxFocus);
        modalName = pfui::Name(pfui::Modal());
        return PfMessageBoxAnswer{IDCANCEL, false};
    });
    PfQueueMessageBoxAnswer(IDYES);  // not a button of the box: falls through
    // The edit is named as the owner, but it is a child window; the window that gets disabled is
    // its top-level parent.
    EXPECT_EQ(MessageBoxW(edit, u"Sure?", u"Question", MB_OKCANCEL), IDCANCEL);
    // The answerer refers to locals of this test, so it is removed before anything else could call
    // it.
    PfSetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(ownerDisabled);
    ASSERT_NE(boxFocus, nullptr);
    EXPECT_EQ(boxFocusId, IDOK) << "the default button has the focus";
    EXPECT_EQ(modalName.rfind("msgbox#", 0), 0u) << modalName;
    // The edit sees one loss and one return of the focus, nothing in between, and at the loss
    // GetFocus already named the box's button.
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"4 KILLFOCUS", "4 SETFOCUS"}));
    EXPECT_EQ(notes.focusAtKill, boxFocus);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(IsWindowEnabled(parent));
    EXPECT_FALSE(IsWindow(boxFocus)) << "the box is gone";

    // The shell's box shows its check box; a tick is kept as before.
    bool hasCheck = false;
    // The second member of the answer is the tick in the check box, which asks for the hint not to
    // be shown again.
    PfSetMessageBoxAnswerer([&](const PfMessageBox&) {
        hasCheck = GetDlgItem(pfui::Modal(), 0x3001) != nullptr;
        return PfMessageBoxAnswer{IDOK, true};
    });
    // The first call shows the box and gives IDOK. The second uses the same name and returns its
    // default, IDCANCEL; the answerer would have said IDOK, so the box was not asked again.
    EXPECT_EQ(SHMessageBoxCheckW(edit, u"Hint", u"Tip", MB_OK, IDCANCEL, u"EditFamilyHint"), IDOK);
    EXPECT_EQ(SHMessageBoxCheckW(edit, u"Hint", u"Tip", MB_OK, IDCANCEL, u"EditFamilyHint"),
              IDCANCEL);
    PfSetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(hasCheck);
    EXPECT_EQ(GetFocus(), edit);
    DestroyWindow(parent);
    gNotes = nullptr;
}

TEST_F(EditFamily, ReadOnlyBoxesPaintWithSystemColours) {
    // What a read-only summary box answers to WM_CTLCOLORSTATIC.
    HDC dc = CreateCompatibleDC(nullptr);
    // SetTextColor and SetBkColor return the colour that was set before, so these lines check a
    // new context's defaults: black text on a white background.
    EXPECT_EQ(SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc, GetSysColor(COLOR_WINDOW)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), brush) << "one brush per colour";
    // The call reports success without destroying anything, so code that deletes each brush it
    // gets does not break the shared one.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), brush) << "and it is never deleted";
    // An index that names no system colour gives null, not some fallback brush.
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    DeleteDC(dc);

    // A read-only or disabled edit asks WM_CTLCOLORSTATIC, else WM_CTLCOLOREDIT.
    HWND parent = NoteParent();
    HWND edit = MakeEdit(parent, 3);
    EXPECT_EQ(PfAskControlColours(edit).message, WM_CTLCOLOREDIT);
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(PfAskControlColours(edit).message, WM_CTLCOLORSTATIC);
    // Made writable again first, so that the next answer can come only from the edit being
    // disabled.
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    EnableWindow(edit, FALSE);
    EXPECT_EQ(PfAskControlColours(edit).message, WM_CTLCOLORSTATIC);
    DestroyWindow(parent);
}

// ---- ShellExecuteW -----------------------------------------------------------------

TEST_F(EditFamily, ShellExecuteOnlyRecordsAndRefusesWhatIsNotSafe) {
    const std::u16string helper = kDriverFolder + u"kelbidi.exe";
    // One request and its verdict. In the second case two backslashes stand before a quote: they
    // become one, the quote opens a quoted stretch, and the space inside it does not split, giving
    // "a\b c" and then "d". The paths with ".." and "." begin with the driver folder too, so
    // comparing the beginning alone would not be enough to refuse them.
    struct Case {
        const char16_t* verb;
        std::u16string file;
        const char16_t* parameters;
        bool refused;
        std::vector<std::u16string> arguments;
    } cases[] = {
        {nullptr, helper, u"\"Office Printer\" -u", false, {u"Office Printer", u"-u"}},
        {u"open", helper, u"a\\\\\"b c\"  d", false, {u"a\\b c", u"d"}},
        {nullptr, u"https://example.com/help", nullptr, false, {}},
        {u"open", u"HTTP://example.com", u"", false, {}},
        {nullptr, u"C:\\Windows\\System32\\cmd.exe", u"/c del", true, {}},
        {nullptr, kDriverFolder + u"..\\..\\cmd.exe", nullptr, true, {}},
        {nullptr, kDriverFolder + u"sub\\.\\x.exe", nullptr, true, {}},
        {nullptr, u"kelbidi.exe", nullptr, true, {}},
        {nullptr, u"file:///C:/Windows/System32/cmd.exe", nullptr, true, {}},
        {nullptr, u"javascript:alert(1)", nullptr, true, {}},
        {nullptr, u"https://example.com/a b", nullptr, true, {}},
        {nullptr, u"https://example.com", u"--flag", true, {}},
        {nullptr, u"http://", nullptr, true, {}},
        {u"runas", helper, nullptr, true, {}},
        {nullptr, helper, u"\"unclosed", true, {}},
        {nullptr, u"", nullptr, true, {}},
    };
    for (const Case& c : cases) {
        // The HINSTANCE is really a number, and by the Windows convention values above 32 mean
        // success; hence 42 for accepted requests.
        const INT_PTR r = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, c.verb, c.file.c_str(), c.parameters, nullptr, SW_SHOW));
        // Narrows unit by unit, which is enough for the ASCII names in the table and serves the
        // failure messages alone.
        const std::string what(c.file.begin(), c.file.end());
        EXPECT_EQ(r, c.refused ? SE_ERR_ACCESSDENIED : 42) << what;
        const std::vector<PfShellRequest> requests = pfui::ShellRequests();
        // One request on each pass: the loop relies on ShellRequests handing over the record and
        // emptying it.
        ASSERT_EQ(requests.size(), 1u) << what;
        EXPECT_EQ(requests[0].refused, c.refused) << what;
        EXPECT_EQ(requests[0].file, c.file);
        // A reason is present exactly when the request was refused.
        EXPECT_EQ(requests[0].refused, !requests[0].reason.empty()) << what;
        if (!c.refused) {
            EXPECT_EQ(requests[0].arguments, c.arguments) << what;
        }
    }
    // A failure value configured for the driver is answered as is.
    PfSetShellExecuteAnswer(2);
    // The helper would be accepted and answer 42; the configured 2 takes that place, so callers
    // can be tested against a failed start.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, nullptr, helper.c_str(), nullptr, nullptr, SW_SHOW)),
              2);
    // Twelve of the sixteen cases are refused, and each leaves one such line in the trace. Adding
    // a refused case to the table means raising this number.
    EXPECT_EQ(pfui::TraceSince(0, "shell refused").size(), 12u);
}

// Checks the parser alone. No window exists here, so the control names in the lines need not
// belong to anything.
TEST_F(EditFamily, ScriptVerbsOfTheEditFamily) {
    pfui::Step step;
    std::string error;
    for (const char* line : {"type EDT_A \"x\"", "paste EDT_A \"y\"", "spin UPD_A -3", "alt D",
                             "key down", "key enter"}) {
        EXPECT_TRUE(pfui::ParseStep(line, step, error)) << line << ": " << error;
        // A parsed line yields something to run, so the step must not be empty.
        EXPECT_TRUE(step != nullptr);
    }
    for (const char* line :
         {"type EDT_A", "spin UPD_A 0", "spin UPD_A many", "alt", "alt DD", "key f13"})
        EXPECT_FALSE(pfui::ParseStep(line, step, error)) << line;
}

}  // namespace
