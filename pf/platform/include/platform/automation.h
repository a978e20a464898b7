// The automation driver: what stands in for the user of the headless window
// manager, for the tests and for kelhost.  Version 1: click, press and
// release outside, check, set text, focus, tab, sheet tab / OK / Apply /
// Cancel, answer the next modal window, advance the clock; queries of text,
// checked, enabled, visible, focused; the trace since a mark; the owner
// chain of the launch contexts.
//
// Steps and modal loops.  A modal loop (dialog, property sheet) never
// blocks: it dispatches what is posted, and when nothing is left it runs
// the next queued step (first in, first out, whatever the nesting: a step
// that opens a nested dialog lets that dialog's loop run the following
// steps).  With no step left, strict mode (the default) reports
// "modal window NAME left open" and closes the window as Cancel; lenient
// mode closes it with its default answer (a dialog with its default push
// button's id, a sheet with Cancel, so nothing is saved unasked).  Every
// action injects its input and then runs until idle, so a posted refresh is
// done before the next step.
//
// Failures (a missing or ambiguous control, an unreachable window, a modal
// window left open, a message storm, a send chain too deep) go to the
// failure handler (tests: ADD_FAILURE; kelhost: a message and a non-zero
// exit) and are kept for TakeFailures.  No action ever waits.
//
// The trace is always on, in a bounded ring (the latest 20000 lines):
// sends with their depth, posts and dispatches, focus changes, creation and
// destruction, modal begin and end, message boxes, help requests.  Windows
// have stable names: "DLG_D052/20491[EDT_D052_CustomFormName]" (dialog name
// or template id, control id, the item's layout name), "sheet",
// "sheet/page2", "msgbox#1".  Notifications are decoded, as in
// "WM_COMMAND id=1 BN_CLICKED" and "WM_NOTIFY PSN_KILLACTIVE -> MSGRESULT=1".
// The text of ES_PASSWORD windows and of windows marked secret is "***".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace pfui {

// Whether the control's row `index` is drawn greyed, by the control's
// PF_GREYED_ROWS_PROPERTY (platform/controls.h).  A step that picks a
// greyed row and is refused says so.
bool RowGreyed(HWND control, int index);

// ---- Mode, failures, reset ----------------------------------------------------
enum class Mode { Strict, Lenient };
void SetMode(Mode mode);
Mode GetMode();
// Called for every failure, on the failing thread.  Empty: failures are
// only kept.
void SetFailureHandler(std::function<void(const std::string& message)> handler);
// The failures since the last call, and forgets them.
std::vector<std::string> TakeFailures();
// Reports a failure (the layer's own code and the host use it too).
void Fail(const std::string& message);
// Forgets queued steps, failures and the trace, and sets strict mode; the
// handler stays.  Windows are not touched.
void Reset();

// ---- Steps ------------------------------------------------------------------
using Step = std::function<void()>;
// Queues a step for the next idle modal loop.  `what` names it in failures
// and in the trace.
void Queue(const std::string& what, Step step);
std::size_t PendingSteps();
// Forgets the queued steps (a script that stops at its first failure);
// answers how many there were.
std::size_t DropSteps();
// Runs the next step now; false when none is queued.  The modal loops call
// it; a test may call it to run steps outside any loop.
bool RunNextStep();
// Runs a modal loop until `done` answers true.  `modal` is the window the
// loop serves (for "left open" and for the selectors); `closeAsCancel`
// closes it when no step is left (strict and lenient); `closeAsDefault`
// closes it in lenient mode.  The dialog manager, the property sheet and
// kelhost use it.
void RunModalLoop(HWND modal, const std::function<bool()>& done,
                  const std::function<void()>& closeAsCancel,
                  const std::function<void()>& closeAsDefault);
// The innermost window that a modal loop is serving (null outside any loop).
HWND Modal();
// Every window a modal loop is serving now, the outermost first.
std::vector<HWND> ModalWindows();

// ---- Selectors --------------------------------------------------------------
// A control below `scope` (all its descendants, pages of a sheet included)
// by selector: a number ("1052", "0x3021") is a control id; "text:OK" is
// the window text (without the "&" marks); "class:Button#2" is the second
// window of that class; anything else is a layout name (the template
// item's NAME, or a dialog's NAME).  None or more than one match is a
// failure that dumps the window tree, and answers null.
HWND Find(HWND scope, const std::string& selector);
// The same without reporting: null when none or several match.
HWND TryFind(HWND scope, const std::string& selector);
// A top-level window by dialog name, template id, caption or class.
HWND Top(const std::string& selector);
// The stable name of a window in the trace.
std::string Name(HWND window);

// ---- Actions (run at once; each ends by running until idle) ------------------
// A left click in the middle of the control: WM_SETCURSOR, button down, up.
// A disabled, hidden or unreachable (under a modal window) control fails.
bool Click(HWND control);
// Press, then release inside or outside the control (an aborted click).
bool PressRelease(HWND control, bool inside);
// Clicks a check box or radio when its state differs from `checked`.
bool Check(HWND control, bool checked);
// Gives the control the focus (SetFocus, as a click on it would).
bool Focus(HWND control);
// Replaces the text (WM_SETTEXT, as a paste would; an edit sends its
// EN_UPDATE and EN_CHANGE).
bool SetText(HWND control, const std::u16string& text);
// Tab or Shift+Tab in the focus window's dialog (IsDialogMessageW's move).
bool Tab(bool backward = false);
// A key to the focus window: WM_KEYDOWN, WM_CHAR for characters, WM_KEYUP.
bool Key(UINT virtualKey);
// Types text into the control (given the focus first, as a click would):
// per character WM_KEYDOWN, WM_CHAR, WM_KEYUP, so an edit sends EN_UPDATE
// and EN_CHANGE for each.  The trace names the count, never the text.
bool Type(HWND control, const std::u16string& text);
// Pastes text into the control as one change (EM_REPLACESEL over the
// selection: one EN_UPDATE and one EN_CHANGE).
bool Paste(HWND control, const std::u16string& text);
// Presses an up-down's arrow `steps` times (positive: up, negative: down);
// each press gives the focus to an edit buddy, then steps.
bool Spin(HWND updown, int steps);
// Alt+letter in the focus window's dialog (the innermost modal window when
// nothing has the focus): WM_SYSKEYDOWN, WM_SYSCHAR through
// IsDialogMessageW (the control with that access key), WM_SYSKEYUP.
bool Alt(char16_t letter);
// Sheets: the innermost sheet when `sheet` is null.
bool SheetTab(HWND sheet, int pageIndex);
bool SheetTab(HWND sheet, const std::u16string& title);
bool SheetOk(HWND sheet = nullptr);
bool SheetApply(HWND sheet = nullptr);
bool SheetCancel(HWND sheet = nullptr);
// The sheet's current page index, its page count, a page's window (null
// while it is not created) and title.
int SheetCurrentPage(HWND sheet = nullptr);
int SheetPageCount(HWND sheet = nullptr);
HWND SheetPage(HWND sheet, int pageIndex);
std::u16string SheetPageTitle(HWND sheet, int pageIndex);
// The innermost open sheet frame (null when none).
HWND CurrentSheet();
// Closes the innermost modal window with that answer: EndDialog(code) for a
// dialog; OK (IDOK) or Cancel (IDCANCEL) for a sheet.
bool AnswerModal(INT_PTR code);
// Queues the answers of the next message boxes (msgbox.h's queue).
void AnswerMessageBox(int button, bool tick = false);
// Queues a step that checks the innermost modal window is `selector` (as
// Top) and then runs `then` (if any) inside it.
void ExpectModal(const std::string& selector, Step then = nullptr);

// ---- Combo boxes, list boxes, menus -------------------------------------------
// Picks a row of a combo box with the mouse (the list drops first:
// CBN_DROPDOWN, then CBN_SELCHANGE when the selection moves, CBN_SELENDOK,
// CBN_CLOSEUP) or clicks a row of a list box or list view, or an item of a
// tree view (each scrolled into view first).  By index, or by the row's
// exact text (a list view's first column or its whole row; a tree's items
// by text only).  An index outside the rows, or a text no row has, is a
// failure that names the control and changes nothing.
bool Select(HWND control, int index);
bool Select(HWND control, const std::u16string& text);
// Drops a combo's list and dismisses it (CBN_SELENDCANCEL, CBN_CLOSEUP).
bool Dismiss(HWND combo);
// A double click on a list box's row (LBN_DBLCLK with LBS_NOTIFY) or a
// list view's (NM_DBLCLK).
bool DoubleClick(HWND list, int index);
// Drags a track bar's thumb to the position: a press on the thumb, one
// move to where that position sits, a release (TB_THUMBTRACK when it
// moves, TB_THUMBPOSITION, TB_ENDTRACK).  A position outside the range is
// a failure that changes nothing.
bool Drag(HWND bar, int pos);
// A track bar's position (TBM_GETPOS).
int TrackPos(HWND bar);
// Sets a date-time picker's date as a user would (DTN_DATETIMECHANGE to the
// parent when it changes).  An invalid date is a failure.
bool SetDate(HWND picker, const SYSTEMTIME& date);
// A right click in the middle of the control (its WM_CONTEXTMENU follows).
bool RightClick(HWND control);
// The rows' texts of a combo box, list box or list view (columns joined by
// tabs) or a tree view's items (depth-first, two spaces of indent a level),
// and the selected row (-1; a tree answers -1: ask it TVGN_CARET).
std::vector<std::u16string> Items(HWND control);
int Selected(HWND control);
// The answers of the next TrackPopupMenu calls, in order: the item by its
// path of texts ("&" marks and accelerators left out), by its id, or a
// dismissal (an empty path dismisses too).
void AnswerMenu(const std::vector<std::u16string>& path);
void AnswerMenuId(UINT id);
void DismissMenu();
// What the last TrackPopupMenu showed (PfMenuLines), and the answers not
// used yet forgotten (Reset does it too).
std::vector<std::string> LastMenu();
void ForgetMenuAnswers();
// How many queued menu answers no menu has taken yet.
std::size_t PendingMenuAnswers();

// ---- Queries ----------------------------------------------------------------
std::u16string Text(HWND window);
bool Checked(HWND window);
bool Enabled(HWND window);
bool Visible(HWND window);
bool Focused(HWND window);
// What a control shows: an edit's text, or its password characters.
std::u16string ShownText(HWND window);
// An up-down's position (UDM_GETPOS32).
int SpinPos(HWND updown);
// An edit's selection (EM_GETSEL).
void Selection(HWND edit, DWORD& start, DWORD& end);
// The shell requests since the last call (platform/shell.h), and forgets them.
std::vector<PfShellRequest> ShellRequests();

// ---- The clock (it moves only when the driver says so) -----------------------
void Advance(DWORD milliseconds);
DWORD Now();

// ---- Trace ------------------------------------------------------------------
using Mark = std::uint64_t;
Mark TraceMark();
// The lines since the mark (oldest first); with `filter`, only those that
// contain it.
std::vector<std::string> TraceSince(Mark mark, const std::string& filter = std::string());
// Adds a line (the layer's own parts and the host use it).
void Trace(const std::string& line);
// The trace text of a window's text: "***" for secret windows; a text longer
// than `limit` characters is cut there.
std::string TraceText(HWND window, const std::u16string& text, size_t limit = 80);

// ---- Scripts (kelhost ui and tests) -------------------------------------------
// One script line in the driver's verbs, checked strictly.  Verbs:
//   click SEL | press-outside SEL | check SEL | uncheck SEL | set SEL "text"
//   | focus SEL | type SEL "text" | paste SEL "text" | spin SEL N (+up, -down)
//   | alt L | key up|down|left|right|enter|escape|space|home|end|delete|backspace
//   | tab | shift-tab | tab-away (as tab) | sheet-tab N|"title" | ok | apply | cancel
//   | select SEL "text"|N | dismiss SEL | double-click SEL "text"|N (N: a row)
//   | right-click SEL
//   | answer msgbox ok|cancel|yes|no|N | answer dialog N
//   | answer menu "text" ["text" ...] | answer menu id N | answer menu dismiss
//   | answer file "PATH" | answer file cancel (the next file dialog)
//   | answer color R G B | answer color cancel (the next colour dialog)
//   | answer font "FACE" POINTS [bold] [italic] | answer font cancel
//   | expect SEL | advance MS | drag SEL N (a track bar's position)
//   | date SEL YYYY-MM-DD [HH:MM] (a time picker takes the time of day)
// SEL as for Find, relative to the innermost modal window (or the current
// sheet); set, type and paste reach an editable combo box's edit field, spin
// reaches the up-down whose buddy SEL is, and set gives an edit the focus
// first, as a click into it would.  False with the reason (naming the verb or the selector) for an
// unknown verb or a malformed line; a control that is missing when the
// step runs is a failure then.
bool ParseStep(const std::string& line, Step& step, std::string& error);
// The line as it may be shown (a step's name in the trace, an echo, an
// error): the text of "set", "type" and "paste" is "***", since a script may
// carry a password.
std::string ScriptEcho(const std::string& line);
// At most a short piece (40 bytes, whole characters) of a script's text, as
// a message may quote it.
std::string QuotedPiece(const std::string& text);

// ---- The owner chain of the launch contexts -----------------------------------
// Builds top-level windows, each owned by the one before (GetParent answers
// the owner): the first is the application window, then e.g. the window
// with the printing-defaults caption; captions and module instances as
// given (a null instance is the process's module).  Answers the last, to be
// the sheet's parent; null for an empty list.
struct OwnerLevel {
    std::u16string caption;
    HINSTANCE instance = nullptr;
};
// A module instance by base name (e.g. u"SHELL32"), for an OwnerLevel: the
// loaded module of that name, else a built-in module of that name without
// exports, so GetModuleFileNameW answers "...\\System32\\SHELL32.dll".
HINSTANCE ModuleInstance(const std::u16string& name);
HWND BuildOwnerChain(const std::vector<OwnerLevel>& levels);
// Destroys the chain that `window` belongs to, from its top.
void DestroyOwnerChain(HWND window);

}  // namespace pfui
