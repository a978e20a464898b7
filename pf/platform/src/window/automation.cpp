/*
 * Drives a program's windows the way a user would, from direct calls or from the lines of a text
 * script. A script line is split into tokens and checked at once, but it only becomes a closure;
 * the window it names is looked up when that closure runs, by default inside the innermost open
 * modal window. The actions first test that the control can be reached, then send it mouse, key or
 * control messages, and let the message queue run dry before and after. Several of them read the
 * control back afterwards, and report through Fail when the driver undid or refused the change.
 * One piece of state outlives a step: the last text set into an edit, which is judged when the
 * focus leaves that edit.
 */
#include "platform/automation.h"
#include "platform/commdlg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>

#include "platform/capture.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/propsheet.h"
#include "platform/shell.h"
#include "platform/trackbar.h"
#include "ui_internal.h"

namespace {

// Runs pending messages to the end. Actions call it before their input, so that earlier work has
// settled, and after it, so that the control can be read back.
void Idle() { PfRunUntilIdle(); }

// Gate for the actions: the control must exist, be visible, and have no disabled window above it.
// It reports the failure itself, so a caller only has to return false. The existence test comes
// first with its own message, and the later ones name the control.
bool Reachable(HWND control, const char* action) {
    const std::string what = std::string(action) + " " + pfui::Name(control);
    if (!IsWindow(control)) {
        pfui::Fail(std::string(action) + ": not a window");
        return false;
    }
    if (!IsWindowVisible(control)) {
        pfui::Fail(what + ": the window is hidden");
        return false;
    }
    // Climbs only while the window is a WS_CHILD. For a popup GetParent gives the owner, and the
    // owner of an open modal dialog is normally disabled, so going one step further would make
    // every control in such a dialog look unreachable.
    for (HWND w = control; w != nullptr;
         w = (pfwin::StyleOf(w) & WS_CHILD) ? GetParent(w) : nullptr)
        if (!IsWindowEnabled(w)) {
            pfui::Fail(what + ": " +
                       (w == control ? "the window is disabled"
                                     : "unreachable under a modal window or a disabled parent"));
            return false;
        }
    return true;
}

// The WORD casts keep the low 16 bits, so a negative coordinate travels as its two's complement
// (-1 becomes 0xFFFF), the form in which mouse messages carry a signed position.
LPARAM Point(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Turns a caption into the text a user reads: "&Open" gives "Open", and "Cut && Paste" gives "Cut
// & Paste". A single ampersand at the very end is dropped too.
std::u16string WithoutMnemonics(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Base 0 lets the prefix choose the base: "12" is 12, "0x10" is 16 and "010" is 8. The whole
// string has to be used up, so "12a" fails, as do text without digits and numbers too large for
// long long, for which stoll throws. On failure the value may already have been overwritten, so
// look at the result first.
bool ParseNumber(const std::string& s, long long& value) {
    if (s.empty()) return false;
    size_t used = 0;
    try {
        value = std::stoll(s, &used, 0);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

// Lists each child directly before its own children. The numbering in a "class:NAME#N" selector
// counts in this order, so changing the walk changes which control such a selector means.
void Descendants(HWND window, std::vector<HWND>& out) {
    for (HWND child : pfwin::ChildrenOf(window)) {
        out.push_back(child);
        Descendants(child, out);
    }
}

// Resolves a selector against the candidates and returns every match; the callers decide what none
// or several mean. The forms are tried in a fixed order and the first that fits is final, so a
// selector that reads as a number is only ever compared with control ids, never with layout names.
std::vector<HWND> Matches(const std::vector<HWND>& candidates, const std::string& selector) {
    std::vector<HWND> found;
    long long number = 0;
    if (ParseNumber(selector, number)) {
        // Only child windows have a control id. For other windows the same slot holds a menu, so a
        // number read from it could match by accident.
        for (HWND w : candidates)
            if ((pfwin::StyleOf(w) & WS_CHILD) != 0 && GetDlgCtrlID(w) == number)
                found.push_back(w);
        return found;
    }
    if (StartsWith(selector, "text:")) {
        const std::u16string text = pfwin::Utf16(selector.substr(5));
        for (HWND w : candidates)
            if (WithoutMnemonics(pfwin::RawText(w)) == text) found.push_back(w);
        return found;
    }
    if (StartsWith(selector, "class:")) {
        std::string rest = selector.substr(6);
        // Without a '#' the first window of the class is meant, so a class selector never finds
        // more than one. "class:Edit#2" is the second edit in walking order; a count that is no
        // number, or is below 1, finds nothing.
        long long nth = 1;
        const size_t hash = rest.find('#');
        if (hash != std::string::npos) {
            if (!ParseNumber(rest.substr(hash + 1), nth) || nth < 1) return found;
            rest = rest.substr(0, hash);
        }
        const std::u16string cls = pfwin::ToLower(pfwin::Utf16(rest));
        long long seen = 0;
        for (HWND w : candidates)
            if (pfwin::ToLower(pfwin::ClassNameOf(w)) == cls && ++seen == nth) found.push_back(w);
        return found;
    }
    const std::u16string name = pfwin::Utf16(selector);
    for (HWND w : candidates)
        if (pfwin::NamingOf(w).layoutName == name) found.push_back(w);
    return found;
}

// With no scope given the innermost modal window limits the search, as it limits a user. Only when
// none is open are all top-level windows searched, and then they are candidates themselves; a
// scope window is not part of its own result.
std::vector<HWND> ScopeWindows(HWND scope) {
    std::vector<HWND> all;
    if (scope == nullptr) scope = pfui::Modal();
    if (scope != nullptr) {
        Descendants(scope, all);
        return all;
    }
    for (HWND top : pfwin::TopLevels()) {
        all.push_back(top);
        Descendants(top, all);
    }
    return all;
}

// Null stands for the sheet that is open now. A handle the caller passes is checked as well, so
// the sheet functions after this can rely on having a real sheet frame.
HWND SheetOrFail(HWND sheet, const char* action) {
    if (sheet == nullptr) sheet = pfui::CurrentSheet();
    if (sheet == nullptr || !pfwin::IsSheetFrame(sheet)) {
        pfui::Fail(std::string(action) + ": no property sheet is open");
        return nullptr;
    }
    return sheet;
}

// Splits a script line at blanks and tabs. A '#' begins a comment only where a token would start,
// so "class:Edit#2" stays whole. Quoted text may hold blanks and may be empty. Only a missing
// closing quote sets the error, and an empty list alone means a blank or comment line, so the
// caller must clear the error beforehand and test it first.
std::vector<std::string> Tokens(const std::string& line, std::string& error) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string token;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // Inside quotes a backslash takes the next character as it stands, which is how a
                // quote or a backslash gets into a text. There are no control escapes: \n gives
                // the letter n.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    token += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                token += line[i++];
            }
            if (!closed) {
                error = "unterminated text";
                return {};
            }
            out.push_back("\x01" + token);  // marks a quoted token
            continue;
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') token += line[i++];
        out.push_back(token);
    }
    return out;
}

// Takes off the mark of a quoted token. Code that must tell "3" the text from 3 the number looks
// at the token's first character before calling this. No token is ever empty, since a quoted one
// has at least its mark, so that character is always there.
std::string Plain(const std::string& token) {
    return !token.empty() && token[0] == '\x01' ? token.substr(1) : token;
}

// A piece of a script's text as a message quotes it: at most 40 bytes, cut
// at a character's start, so a hostile line is never echoed whole.
std::string Piece(const std::string& text) {
    if (text.size() <= 40) return text;
    // The text is longer than 40 bytes here, so text[40] exists. UTF-8 continuation bytes begin
    // with the bits 10, and the cut moves left past them: for a three-byte character starting at
    // byte 39 the end goes from 40 to 39, and the character is left out whole.
    size_t end = 40;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

}  // namespace

namespace pfui {

void ForgetWatchedSet();

// Clears what would otherwise leak into the next run. The watched set matters in particular: it
// holds a window handle and counters from the old run, and the next scripted step would judge
// them.
void Reset() {
    ForgetWatchedSet();
    DropSteps();
    pfwin::ResetDriverState();
    ForgetMenuAnswers();
}

// Looks from the newest end of the stack and passes over windows that are already destroyed but
// still listed, so the result is the innermost modal window that exists, or null.
HWND Modal() {
    const std::vector<HWND> stack = pfwin::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (IsWindow(*it)) return *it;
    return nullptr;
}

std::vector<HWND> ModalWindows() {
    std::vector<HWND> open;
    for (HWND window : pfwin::ModalStack())
        if (IsWindow(window)) open.push_back(window);
    return open;
}

// The quiet form of Find: nothing is reported, and no match and several matches both give null.
HWND TryFind(HWND scope, const std::string& selector) {
    const std::vector<HWND> found = Matches(ScopeWindows(scope), selector);
    return found.size() == 1 ? found.front() : nullptr;
}

// Demands exactly one match, so that an ambiguous selector fails instead of acting on whichever
// control comes first. The failure carries the window tree of the place searched.
HWND Find(HWND scope, const std::string& selector) {
    const std::vector<HWND> found = Matches(ScopeWindows(scope), selector);
    if (found.size() == 1) return found.front();
    // Repeats the choice ScopeWindows made, so that the message names the window that was really
    // searched.
    HWND where = scope != nullptr ? scope : Modal();
    Fail(std::string(found.empty() ? "no control " : "more than one control ") + "\"" +
         Piece(selector) + "\" in " + (where ? Name(where) : std::string("the desktop")) + "\n" +
         PfWindowTree(where));
    return nullptr;
}

// Finds one top-level window by template id (written 120 or #120), layout name, caption, class or
// window name. The tests are joined into one condition, so a window that fits in several ways
// still counts once; two different windows that fit are an error.
HWND Top(const std::string& selector) {
    std::vector<HWND> found;
    long long number = 0;
    const bool isNumber = ParseNumber(selector[0] == '#' ? selector.substr(1) : selector, number);
    const std::u16string text = pfwin::Utf16(selector);
    for (HWND top : pfwin::TopLevels()) {
        const pfwin::Naming naming = pfwin::NamingOf(top);
        if ((isNumber && naming.templateId == number) || naming.layoutName == text ||
            pfwin::RawText(top) == text ||
            pfwin::ToLower(pfwin::ClassNameOf(top)) == pfwin::ToLower(text) ||
            Name(top) == selector)
            found.push_back(top);
    }
    if (found.size() == 1) return found.front();
    Fail(std::string(found.empty() ? "no window " : "more than one window ") + "\"" +
         Piece(selector) + "\"");
    return nullptr;
}

namespace {

using pfwin::StepsRun;

// A step the driver did not let take: named with what it asked, and with
// the message the driver showed while it ran (its rule's reason), if any.
// A box as a step's failure quotes it: "caption": its lines on one line,
// their indents folded, cut after 200 characters.
std::string QuotedBox(const PfMessageBox& box) {
    std::u16string text;
    for (char16_t c : box.text) {
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
        // A blank is kept only after some other character, which folds a run of line ends, tabs
        // and blanks into one and drops those in front: "Too big\r\n\tUse 5" becomes "Too big Use
        // 5". One trailing blank can remain and is removed after the loop.
        if (c != u' ' || (!text.empty() && text.back() != u' ')) text += c;
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    constexpr size_t kQuoted = 200;
    if (text.size() > kQuoted) text = text.substr(0, kQuoted) + u"...";
    return "\"" + pfwin::Utf8(box.caption) + "\": " + pfwin::Utf8(text);
}

// The texts of the edits and statics beside a control (its dialog's or
// page's other children) before a step, for the refusal that a page words
// in a box of its own rather than in a message box (a read-back's result).
using ShownTexts = std::vector<std::pair<HWND, std::u16string>>;
ShownTexts TextsBeside(HWND control) {
    ShownTexts texts;
    HWND parent = control != nullptr ? GetParent(control) : nullptr;
    if (parent == nullptr) return texts;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // The control itself is left out, because its own text is what the step is meant to
        // change. Only direct siblings are looked at, not the children of group windows beside it.
        const std::u16string cls = pfwin::ToLower(pfwin::ClassNameOf(child));
        if (child != control && (cls == u"edit" || cls == u"static"))
            texts.emplace_back(child, pfwin::RawText(child));
    }
    return texts;
}

// The first text beside the control that the step changed to a new,
// non-empty one: what the page says of it.
std::string NewTextBeside(const ShownTexts& before) {
    for (const auto& [window, text] : before) {
        // The step may have destroyed or hidden windows noted before it. A text the user cannot
        // see explains nothing, so those are passed over, and so is a text that was merely
        // emptied.
        if (!IsWindow(window) || !IsWindowVisible(window)) continue;
        const std::u16string now = pfwin::RawText(window);
        if (!now.empty() && now != text) return Name(window) + " says " + TraceText(window, now);
    }
    return {};
}

// A step the driver set back: what it asked, and why as far as the user
// could read it: the message box the step showed (its rule's reason), or
// the row being greyed, or a text beside the control the step changed.
void FailNotTaken(const std::string& what, unsigned boxesBefore, const ShownTexts& before = {},
                  bool greyed = false) {
    std::string message = what + " did not take";
    PfMessageBox box;
    std::string beside;
    // The reasons are tried from the most to the least telling. The counter has to have moved
    // since before the step, or the last message box would be one that an earlier step caused.
    if (PfMessageBoxesShown() != boxesBefore && PfLastMessageBox(box))
        message += ": " + QuotedBox(box);
    else if (greyed)
        message += ": the row is greyed (an option that cannot be chosen now)";
    else if (beside = NewTextBeside(before); !beside.empty())
        message += ": " + beside;
    Fail(message);
}

// A button's kind, from its style (a check box or a radio button is one a
// click must turn); all bits set for a control that is no button.
DWORD ButtonKind(HWND control) {
    // All bits set equals no button style, so callers can compare the result with the BS_ values
    // without testing the class first.
    if (pfwin::ToLower(pfwin::ClassNameOf(control)) != u"button") return ~DWORD{0};
    return pfwin::StyleOf(control) & BS_TYPEMASK;
}
// An edit a user cannot type into.
bool ReadOnlyEdit(HWND control, const char* action) {
    // True means that the failure has already been reported and the caller only has to stop. Other
    // window classes pass, whatever that style bit means for them.
    if (pfwin::ToLower(pfwin::ClassNameOf(control)) != u"edit" ||
        (pfwin::StyleOf(control) & ES_READONLY) == 0)
        return false;
    Fail(std::string(action) + " " + Name(control) + ": the box is read-only");
    return true;
}

}  // namespace

// Presses the control and, for check boxes and radio buttons, compares the state with the one
// noted before. A check box must have changed; a radio button must merely be on afterwards, so
// clicking one that is already on succeeds. Other controls are pressed without any judgement of
// the outcome.
bool Click(HWND control) {
    const DWORD kind = ButtonKind(control);
    const bool check = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX;
    const bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    const bool before = (check || radio) && Checked(control);
    const unsigned boxes = PfMessageBoxesShown();
    // The press may open a modal window, and further script steps may run inside it before the
    // press returns. The step count shows whether that happened, in which case the state found
    // here is no longer this click's doing alone.
    const std::uint64_t steps = StepsRun();
    const ShownTexts beside = check || radio ? TextsBeside(control) : ShownTexts();
    if (!PressRelease(control, true)) return false;
    // A check box or radio button the driver turned back refused the click
    // (unless the click opened a window whose later steps decided it).
    if ((check || radio) && StepsRun() == steps && IsWindow(control) && IsWindowVisible(control) &&
        (radio ? !Checked(control) : Checked(control) == before)) {
        FailNotTaken("click " + Name(control) + ": " +
                         (radio ? std::string("the choice") : std::string("the change")),
                     boxes, beside);
        return false;
    }
    return true;
}

// Sends a full press and release to the middle of the control. With inside false the release falls
// outside, the way a user backs out of a click. True means only that the input was delivered, not
// that the control acted on it.
bool PressRelease(HWND control, bool inside) {
    if (!Reachable(control, inside ? "click" : "press-outside")) return false;
    Idle();
    RECT client{};
    GetClientRect(control, &client);
    const LONG x = client.right / 2;
    const LONG y = client.bottom / 2;
    Trace(std::string(inside ? "click " : "press and release outside ") + Name(control));
    // A real mouse press is preceded by this message, with the hit-test code in the low word and
    // the coming mouse message in the high word, so handlers that react to it see the usual order.
    SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_LBUTTONDOWN)));
    PfPointerOver(control);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
    // The press alone can close or destroy the window, so its handle is tested again before the
    // release.
    if (IsWindow(control)) {
        // A window that took the capture on the press gets the release.
        HWND capture = GetCapture();
        HWND target = capture != nullptr ? capture : control;
        // Outside means 20 pixels beyond the lower right corner: for a client area of 80 by 24 the
        // release is at (100, 44). When another window holds the capture, the point is converted
        // to that window's coordinates, since a mouse message is read relative to its receiver.
        POINT up = inside ? POINT{x, y} : POINT{client.right + 20, client.bottom + 20};
        if (target != control) MapWindowPoints(control, target, &up, 1);
        if (!inside) PfPointerOver(nullptr);
        SendMessageW(target, WM_LBUTTONUP, 0, Point(up.x, up.y));
    }
    Idle();
    return true;
}

// Moves the thumb by press, move and release instead of setting the position, so the bar sends its
// owner the notifications of a real drag. The class and the range are checked first, because the
// range messages mean something only to a track bar. The position reached is not checked here;
// TrackPos reads it.
bool Drag(HWND bar, int pos) {
    if (!Reachable(bar, "drag")) return false;
    if (pfwin::ToLower(pfwin::ClassNameOf(bar)) != u"msctls_trackbar32") {
        Fail("drag " + Name(bar) + ": not a track bar");
        return false;
    }
    const int low = static_cast<int>(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
    if (pos < low || pos > high) {
        Fail("drag " + Name(bar) + ": position " + std::to_string(pos) + " is outside " +
             std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    Idle();
    // The press starts where the thumb stands now. A press elsewhere on a track bar's channel
    // moves the thumb by a page instead of picking it up.
    const POINT from = pfwin::TrackBarPoint(bar, pfwin::TrackBarPos(bar));
    const POINT to = pfwin::TrackBarPoint(bar, pos);
    Trace("drag " + Name(bar) + " to " + std::to_string(pos));
    PfPointerOver(bar);
    SendMessageW(bar, WM_SETCURSOR, reinterpret_cast<WPARAM>(bar),
                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_LBUTTONDOWN)));
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, Point(from.x, from.y));
    // Each message can run handlers that destroy the bar, so the handle is tested before the next
    // one. MK_LBUTTON marks the move as made with the button held.
    if (IsWindow(bar)) SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, Point(to.x, to.y));
    if (IsWindow(bar)) SendMessageW(bar, WM_LBUTTONUP, 0, Point(to.x, to.y));
    Idle();
    return true;
}

int TrackPos(HWND bar) { return static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0)); }

bool SetDate(HWND picker, const SYSTEMTIME& date) {
    if (!Reachable(picker, "date")) return false;
    Idle();
    // Large enough for any SYSTEMTIME: five WORD values of at most five digits, four separators
    // and the final zero make 30 bytes. The text serves only the trace and the failure message;
    // the picker gets the structure.
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u", date.wYear, date.wMonth,
                  date.wDay, date.wHour, date.wMinute);
    Trace("date " + Name(picker) + " " + text);
    if (!pfwin::DateTimeUserSet(picker, date)) {
        Fail("date " + Name(picker) + ": " + text + " is no date, or the control no date picker");
        return false;
    }
    Idle();
    return true;
}

bool Check(HWND control, bool checked) {
    // Has to come before the state test: Checked answers false for a window that is gone, so
    // unchecking such a window would otherwise count as already done.
    if (!IsWindow(control)) {
        Fail("check: not a window");
        return false;
    }
    // Presses only when the state differs, so repeating the call does not toggle the box back.
    if (Checked(control) == checked) return true;
    const unsigned boxes = PfMessageBoxesShown();
    if (!PressRelease(control, true)) return false;
    // A window closed by its own press cannot be read any more, and the press then counts as a
    // success.
    if (IsWindow(control) && Checked(control) != checked) {
        FailNotTaken((checked ? "check " : "uncheck ") + Name(control) +
                         ": the state did not change, the change",
                     boxes);
        return false;
    }
    return true;
}

// False can come back without a reported failure, when a handler moved the focus elsewhere while
// messages ran. FocusFor is the form that reports this.
bool Focus(HWND control) {
    if (!Reachable(control, "focus")) return false;
    Idle();
    SetFocus(control);
    Idle();
    return GetFocus() == control;
}

// Replaces the whole text in one go, without key messages. For an edit the text is read back,
// which catches a driver that shows a box and restores the old text, and a length limit that cut
// it. For other classes, or when the window is gone afterwards, the call counts as done.
bool SetText(HWND control, const std::u16string& text) {
    if (!Reachable(control, "set")) return false;
    if (ReadOnlyEdit(control, "set")) return false;
    Idle();
    const unsigned boxes = PfMessageBoxesShown();
    SetWindowTextW(control, text.c_str());
    Idle();
    if (!IsWindow(control) || pfwin::ToLower(pfwin::ClassNameOf(control)) != u"edit") return true;
    // A text the driver put back at once was refused.
    if (PfMessageBoxesShown() != boxes && Text(control) != text) {
        FailNotTaken("set " + Name(control) + " " + TraceText(control, text), boxes);
        return false;
    }
    // A box that holds only the start of the text cut it at its limit: the
    // rest is not set, whatever the driver later makes of it.
    if (const std::u16string held = Text(control);
        held.size() < text.size() && text.compare(0, held.size(), held) == 0) {
        // Reached when the box holds a shorter beginning of the text: "12345" set into a box that
        // takes three characters leaves "123" and is reported as 3 of its 5 characters. A box left
        // empty falls under this too. A text rewritten in another way passes here.
        Fail("set " + Name(control) + " " + TraceText(control, text) + ": the box kept " +
             std::to_string(held.size()) + " of its " + std::to_string(text.size()) +
             " characters, " + TraceText(control, held));
        return false;
    }
    return true;
}

// Sends the key to the focused window through the dialog's keyboard handling, as a modal loop
// would. Tab, the arrows, Enter and Escape are usually used up there; a key the dialog does not
// want goes to the window itself.
bool Key(UINT virtualKey) {
    HWND focus = GetFocus();
    if (focus == nullptr) {
        Fail("key: no window has the focus");
        return false;
    }
    Idle();
    MSG msg{focus, WM_KEYDOWN, virtualKey, 1, Now(), POINT{0, 0}};
    // The sheet around the focused control is asked for first, and the top-level window serves
    // only where there is no sheet.
    HWND dialog = pfwin::SheetOf(focus);
    if (dialog == nullptr) dialog = pfwin::TopLevelOf(focus);
    // A true result means the dialog code has processed the message completely. Sending it to the
    // window as well would make the key act twice.
    if (dialog == nullptr || !IsDialogMessageW(dialog, &msg)) {
        SendMessageW(focus, WM_KEYDOWN, virtualKey, 1);
        // Posts the WM_CHAR that belongs to the key. The Idle after it delivers that character
        // before the key goes up, which keeps the order down, character, up.
        TranslateMessage(&msg);
        Idle();
        // The key may have closed the window. In the lParam, bit 30 says the key was down before,
        // bit 31 that it is being released, and the low word is a repeat count of 1.
        if (IsWindow(focus))
            SendMessageW(focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    }
    Idle();
    return true;
}

bool Tab(bool backward) {
    // The dialog code takes the direction from the state of the Shift key, as the Tab message does
    // not carry it. The state must be reset afterwards, or later keys would act as shifted.
    pfwin::SetShiftDown(backward);
    const bool ok = Key(VK_TAB);
    pfwin::SetShiftDown(false);
    return ok;
}

namespace {
// The key that types a character on the driver's keyboard (letters and
// digits, the space; anything else comes as a packet key).
UINT KeyFor(char16_t c) {
    // Virtual key codes of letters are their capitals, so 'b' and 'B' both give 0x42. Digits and
    // the space are their own codes.
    if (c >= u'a' && c <= u'z') return static_cast<UINT>(c - u'a' + 'A');
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ') return c;
    return 0xE7;  // VK_PACKET
}

// Gives the control the focus and insists on it. The test comes after Idle, because handlers that
// run on the change may send the focus back, for example when the box being left rejects its
// content.
bool FocusFor(HWND control, const char* action) {
    if (!Reachable(control, action)) return false;
    Idle();
    if (GetFocus() != control) SetFocus(control);
    Idle();
    if (GetFocus() != control) {
        Fail(std::string(action) + " " + Name(control) + ": the window did not take the focus");
        return false;
    }
    return true;
}
// The window that takes typed text for a control named in a script: an
// editable combo box's edit field, else the control itself.
HWND TextTarget(HWND control) {
    // Null is passed through, so the result of Find can be handed straight in. A combo box without
    // an edit child, such as a plain drop-down list, is returned as it is.
    if (control == nullptr || pfwin::ToLower(pfwin::ClassNameOf(control)) != u"combobox")
        return control;
    for (HWND child : pfwin::ChildrenOf(control))
        if (pfwin::ToLower(pfwin::ClassNameOf(child)) == u"edit") return child;
    return control;
}

// The up-down for a control named in a script: the control when it is one,
// else the up-down whose buddy it is (a spin box is named by its edit).
HWND SpinTarget(HWND control) {
    // Passes null through as TextTarget does. When no sibling names the control as its buddy, the
    // control itself comes back.
    if (control == nullptr || pfwin::ToLower(pfwin::ClassNameOf(control)) == u"msctls_updown32")
        return control;
    HWND parent = GetParent(control);
    if (parent == nullptr) return control;
    for (HWND sibling : pfwin::ChildrenOf(parent))
        if (pfwin::ToLower(pfwin::ClassNameOf(sibling)) == u"msctls_updown32" &&
            reinterpret_cast<HWND>(SendMessageW(sibling, UDM_GETBUDDY, 0, 0)) == control)
            return sibling;
    return control;
}
}  // namespace

bool Type(HWND control, const std::u16string& text) {
    if (!FocusFor(control, "type")) return false;
    if (ReadOnlyEdit(control, "type")) return false;
    // Only the length goes into the trace, which keeps the typed text out of it.
    Trace("type " + Name(control) + " " + std::to_string(text.size()) + " characters");
    for (char16_t c : text) {
        // The focus is read again for each character, because a character can move it, for example
        // when a full field passes it on. Later characters then go where a user's would. Typing
        // ends early if no window has the focus.
        HWND focus = GetFocus();
        if (focus == nullptr) break;
        const UINT vk = KeyFor(c);
        SendMessageW(focus, WM_KEYDOWN, vk, 1);
        if (IsWindow(focus)) SendMessageW(focus, WM_CHAR, c, 1);
        if (IsWindow(focus)) SendMessageW(focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
        Idle();
    }
    Idle();
    return true;
}

bool Paste(HWND control, const std::u16string& text) {
    if (!FocusFor(control, "paste")) return false;
    if (ReadOnlyEdit(control, "paste")) return false;
    Trace("paste " + Name(control) + " " + std::to_string(text.size()) + " characters");
    // Puts the text over the current selection, or at the caret, in one change that can be undone.
    // Unlike SetText it leaves the rest of the content, and unlike Type it sends no keys.
    SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    Idle();
    return true;
}

// Clicks one arrow of the up-down once per step, up for positive counts and down for negative
// ones. The message queue is emptied after each click, so that the buddy and its owner have dealt
// with one change before the next.
bool Spin(HWND updown, int steps) {
    if (!Reachable(updown, "spin")) return false;
    Idle();
    RECT client{};
    GetClientRect(updown, &client);
    const bool horizontal = (pfwin::StyleOf(updown) & UDS_HORZ) != 0;
    const int count = steps < 0 ? -steps : steps;
    for (int i = 0; i < count && IsWindow(updown); ++i) {
        const bool up = steps > 0;
        LONG x = client.right / 2;
        LONG y = client.bottom / 2;
        // Aims at the middle of the arrow's half. In a vertical control 20 pixels high, up is at 5
        // and down at 15; in a horizontal one the right half is up.
        if (horizontal)
            x = up ? client.right * 3 / 4 : client.right / 4;
        else
            y = up ? client.bottom / 4 : client.bottom * 3 / 4;
        Trace(std::string("spin ") + Name(updown) + (up ? " up" : " down"));
        SendMessageW(updown, WM_SETCURSOR, reinterpret_cast<WPARAM>(updown),
                     MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_LBUTTONDOWN)));
        SendMessageW(updown, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        if (IsWindow(updown)) SendMessageW(updown, WM_LBUTTONUP, 0, Point(x, y));
        Idle();
    }
    return true;
}

// Sends Alt and a character as a mnemonic. The dialog gets the character first and can find the
// control marked with it. Without a focused window the innermost modal window takes the key; with
// neither there is nothing to send it to.
bool Alt(char16_t letter) {
    HWND focus = GetFocus();
    HWND dialog = nullptr;
    if (focus != nullptr) {
        dialog = pfwin::SheetOf(focus);
        if (dialog == nullptr) dialog = pfwin::TopLevelOf(focus);
    } else {
        dialog = Modal();
    }
    if (dialog == nullptr) {
        Fail("alt: no dialog to take the key");
        return false;
    }
    Idle();
    HWND target = focus != nullptr ? focus : dialog;
    const UINT vk = KeyFor(letter);
    Trace(std::string("alt ") + pfwin::Utf8(std::u16string(1, letter)));
    // Context code (bit 29): Alt is held.
    const LPARAM held = static_cast<LPARAM>(0x20000001u);
    SendMessageW(target, WM_SYSKEYDOWN, vk, held);
    MSG msg{target, WM_SYSCHAR, letter, held, Now(), POINT{0, 0}};
    // A false result means no mnemonic took the character, which then goes to the window itself.
    // The handle is tested a second time because handlers run inside the dialog call may destroy
    // the window.
    if (IsWindow(target) && !IsDialogMessageW(dialog, &msg) && IsWindow(target))
        SendMessageW(target, WM_SYSCHAR, letter, held);
    // A mnemonic may have moved the focus, and the release of a key goes to the window that has it
    // now. The lParam is that of a key release with bit 29 added, for Alt still held.
    HWND now = GetFocus() != nullptr ? GetFocus() : target;
    if (IsWindow(now)) SendMessageW(now, WM_SYSKEYUP, vk, static_cast<LPARAM>(0xE0000001u));
    Idle();
    return true;
}

std::vector<PfShellRequest> ShellRequests() { return PfTakeShellRequests(); }

int SpinPos(HWND updown) {
    BOOL error = FALSE;
    return static_cast<int>(
        SendMessageW(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
}

std::u16string ShownText(HWND window) {
    if (pfwin::ToLower(pfwin::ClassNameOf(window)) == u"edit") return PfEditShownText(window);
    return pfwin::RawText(window);
}

void Selection(HWND edit, DWORD& start, DWORD& end) {
    // Cleared first, so that a window that does not answer the message leaves an empty selection
    // at 0 and not stray values.
    start = end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
}

// The innermost modal window is the usual answer. When a dialog stands over the sheet, the search
// goes on down the stack to the nearest sheet that still exists.
HWND CurrentSheet() {
    HWND modal = Modal();
    if (modal != nullptr && pfwin::IsSheetFrame(modal)) return modal;
    const std::vector<HWND> stack = pfwin::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (IsWindow(*it) && pfwin::IsSheetFrame(*it)) return *it;
    return nullptr;
}

// Changes the page by playing the tab control's part towards the sheet. A true result means that
// the change was asked for; the page being left may have refused, and SheetCurrentPage tells which
// page is shown.
bool SheetTab(HWND sheet, int pageIndex) {
    sheet = SheetOrFail(sheet, "sheet-tab");
    if (sheet == nullptr) return false;
    if (pageIndex < 0 || pageIndex >= pfwin::SheetPageCount(sheet)) {
        Fail("sheet-tab: no page " + std::to_string(pageIndex) + " in " + Name(sheet));
        return false;
    }
    HWND tab = GetDlgItem(sheet, IDC_PSHEET_TABCONTROL);
    if (!Reachable(tab, "sheet-tab")) return false;
    Idle();
    Trace("sheet-tab " + std::to_string(pageIndex));
    NMHDR hdr{tab, static_cast<UINT_PTR>(IDC_PSHEET_TABCONTROL), TCN_SELCHANGING};
    // A nonzero answer to TCN_SELCHANGING forbids the change, for example because the page holds
    // bad input. The tab must then stay where it is, and no TCN_SELCHANGE may follow.
    if (SendMessageW(sheet, WM_NOTIFY, IDC_PSHEET_TABCONTROL, reinterpret_cast<LPARAM>(&hdr)) ==
        0) {
        // Setting the selection by message makes the tab control send no notification, so the one
        // that makes the sheet swap its pages is sent by hand, after the new selection is in
        // place.
        SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(pageIndex), 0);
        hdr.code = TCN_SELCHANGE;
        SendMessageW(sheet, WM_NOTIFY, IDC_PSHEET_TABCONTROL, reinterpret_cast<LPARAM>(&hdr));
    }
    Idle();
    return true;
}

bool SheetTab(HWND sheet, const std::u16string& title) {
    sheet = SheetOrFail(sheet, "sheet-tab");
    if (sheet == nullptr) return false;
    // Titles are compared without their mnemonic marks, and the first page that fits is taken.
    for (int i = 0; i < pfwin::SheetPageCount(sheet); ++i)
        if (WithoutMnemonics(pfwin::SheetPageTitle(sheet, i)) == title) return SheetTab(sheet, i);
    Fail("sheet-tab: no page \"" + pfwin::Utf8(title) + "\" in " + Name(sheet));
    return false;
}

namespace {
// Goes through Click, so a greyed button, such as Apply while nothing has changed, is a reported
// failure and not a silent success.
bool SheetButton(HWND sheet, int id, const char* action) {
    sheet = SheetOrFail(sheet, action);
    if (sheet == nullptr) return false;
    HWND button = GetDlgItem(sheet, id);
    if (button == nullptr) {
        Fail(std::string(action) + ": the sheet has no such button");
        return false;
    }
    return Click(button);
}
}  // namespace

bool SheetOk(HWND sheet) { return SheetButton(sheet, IDOK, "ok"); }
bool SheetApply(HWND sheet) { return SheetButton(sheet, IDC_PSHEET_APPLYNOW, "apply"); }
bool SheetCancel(HWND sheet) { return SheetButton(sheet, IDCANCEL, "cancel"); }

// The sheet queries from here on also take null for the sheet that is open now. With none open
// they answer -1, 0, null or an empty title and report nothing, so they can be used to ask whether
// there is a sheet.
int SheetCurrentPage(HWND sheet) {
    if (sheet == nullptr) sheet = CurrentSheet();
    return sheet ? pfwin::SheetCurrentPage(sheet) : -1;
}

int SheetPageCount(HWND sheet) {
    if (sheet == nullptr) sheet = CurrentSheet();
    return sheet ? pfwin::SheetPageCount(sheet) : 0;
}

HWND SheetPage(HWND sheet, int pageIndex) {
    if (sheet == nullptr) sheet = CurrentSheet();
    return sheet ? pfwin::SheetPageWindow(sheet, pageIndex) : nullptr;
}

std::u16string SheetPageTitle(HWND sheet, int pageIndex) {
    if (sheet == nullptr) sheet = CurrentSheet();
    return sheet ? pfwin::SheetPageTitle(sheet, pageIndex) : std::u16string();
}

bool AnswerModal(INT_PTR code) {
    HWND modal = Modal();
    if (modal == nullptr) {
        Fail("answer: no modal window is open");
        return false;
    }
    // A sheet is closed through its own buttons, so that its pages take part in the decision. IDOK
    // presses OK, and every other code, IDYES and IDNO included, presses Cancel.
    if (pfwin::IsSheetFrame(modal)) return code == IDOK ? SheetOk(modal) : SheetCancel(modal);
    Trace("answer " + Name(modal) + " " + std::to_string(code));
    // Ends the dialog directly with the code. Its own OK or Cancel handler does not run; to go
    // through that, click the button.
    EndDialog(modal, code);
    Idle();
    return true;
}

void AnswerMessageBox(int button, bool tick) { PfQueueMessageBoxAnswer(button, tick); }

void ExpectModal(const std::string& selector, Step then) {
    // The check is queued because a modal window keeps its opener waiting: by the time the window
    // is there, this call has long returned. For the same reason the selector and the follow-up
    // are captured by value.
    Queue("expect " + selector, [selector, then]() {
        HWND modal = Modal();
        const std::u16string text = pfwin::Utf16(selector);
        bool ok = false;
        if (modal != nullptr) {
            const pfwin::Naming naming = pfwin::NamingOf(modal);
            long long number = 0;
            ok = naming.layoutName == text || Name(modal) == selector ||
                 pfwin::RawText(modal) == text ||
                 (ParseNumber(selector, number) && naming.templateId == number);
        }
        if (!ok) {
            Fail("expected modal window \"" + Piece(selector) + "\", found " +
                 (modal ? Name(modal) : std::string("none")));
            return;
        }
        // Runs only when the expected window was found, so the follow-up never acts on the wrong
        // one. It may be empty.
        if (then) then();
    });
}

std::u16string Text(HWND window) {
    // Room for 1024 characters and the final zero; a longer text comes back cut to that length.
    WCHAR buffer[1025] = {};
    const int n = GetWindowTextW(window, buffer, 1025);
    return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// Only the fully checked state counts. The indeterminate state of a three-state box gives false,
// and so does a window that no longer exists.
bool Checked(HWND window) {
    return IsWindow(window) && SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(HWND window) { return IsWindowEnabled(window) != FALSE; }
bool Visible(HWND window) { return IsWindowVisible(window) != FALSE; }
bool Focused(HWND window) { return window != nullptr && GetFocus() == window; }

namespace {

// Lets selection work alike on controls that each have their own messages. Trees are a kind of
// their own, since their items are found by text and have no row number here.
enum class ListKind { None, Combo, List, View, Tree };

ListKind KindOf(HWND control) {
    const std::u16string cls = pfwin::ToLower(pfwin::ClassNameOf(control));
    if (cls == u"combobox") return ListKind::Combo;
    if (cls == u"listbox") return ListKind::List;
    if (cls == u"syslistview32") return ListKind::View;
    if (cls == u"systreeview32") return ListKind::Tree;
    return ListKind::None;
}

// Trees end in the default branch, as they are picked by item. A combo box ignores the wish for a
// double click.
bool Pick(HWND control, ListKind kind, int index, bool twice) {
    switch (kind) {
        case ListKind::Combo:
            return pfwin::ComboPick(control, index);
        case ListKind::List:
            return pfwin::ListPick(control, index, twice);
        case ListKind::View:
            return pfwin::ListViewPick(control, index, twice);
        default:
            return false;
    }
}

}  // namespace

std::vector<std::u16string> Items(HWND control) {
    switch (KindOf(control)) {
        case ListKind::Combo:
            return pfwin::ComboItems(control);
        case ListKind::List:
            return pfwin::ListItems(control);
        case ListKind::View:
            return pfwin::ListViewRows(control);
        case ListKind::Tree:
            return pfwin::TreeViewLines(control);
        default:
            return {};
    }
}

int Selected(HWND control) {
    // No selection gives -1 throughout: CB_ERR and LB_ERR have that value. A list view is asked
    // for the next selected item after -1, so the search starts at row 0 and gives the first of
    // several. Trees also answer -1.
    switch (KindOf(control)) {
        case ListKind::Combo:
            return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        case ListKind::List:
            return static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
        case ListKind::View:
            return static_cast<int>(
                SendMessageW(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        default:
            return -1;
    }
}

bool RowGreyed(HWND control, int index) {
    if (control == nullptr || index < 0 || !IsWindow(control)) return false;
    // The window property points to a text with one character per row, in which '1' marks a greyed
    // row: with "010" only row 1 is greyed.
    const auto* marks =
        reinterpret_cast<const char16_t*>(GetPropW(control, PF_GREYED_ROWS_PROPERTY));
    if (marks == nullptr) return false;
    // Walks from the start because the text may be shorter than the list; a row beyond its end
    // counts as not greyed, and nothing after the final zero is read.
    for (int i = 0; marks[i] != 0; ++i)
        if (i == index) return marks[i] == u'1';
    return false;
}

// Picks a row as a user would, then checks for combo boxes and list boxes that the row stayed
// chosen, since a driver may put the old choice back at once. List views are not checked in this
// way.
bool Select(HWND control, int index) {
    const ListKind kind = KindOf(control);
    if (kind == ListKind::None || kind == ListKind::Tree) {
        Fail("select: " + Name(control) +
             (kind == ListKind::Tree ? " is a tree: its items are chosen by their text"
                                     : " is no combo box, list box or list view"));
        return false;
    }
    if (!Reachable(control, "select")) return false;
    const int count = static_cast<int>(Items(control).size());
    if (index < 0 || index >= count) {
        Fail("select " + Name(control) + ": no row " + std::to_string(index) + " (it has " +
             std::to_string(count) + ")");
        return false;
    }
    Idle();
    Trace("select " + Name(control) + " row " + std::to_string(index));
    // The row's text is noted before the pick, because the driver may fill the list again in
    // response and the number may then mean another row.
    const std::u16string chosen = Items(control)[static_cast<size_t>(index)];
    const unsigned boxes = PfMessageBoxesShown();
    const std::uint64_t steps = StepsRun();
    // Read before the pick for the same reason: afterwards the marks may already describe the new
    // state of the list.
    const bool greyed = RowGreyed(control, index);
    const ShownTexts beside = TextsBeside(control);
    const bool ok = Pick(control, kind, index, false);
    Idle();
    // A row that opened a window is decided by the later steps run in it.
    if (!ok || !IsWindow(control) || StepsRun() != steps) return ok;
    // A combo box or list box (single choice) the driver set back refused
    // the row (its rows may have been filled again: the row goes by its text).
    if (kind == ListKind::Combo || kind == ListKind::List) {
        // With rows A, B and C, picking row 2 is accepted even if the list is then refilled as C,
        // A with row 0 selected, because the selected text is still C. No selection at all counts
        // as a refusal.
        const std::vector<std::u16string> now = Items(control);
        const int at = Selected(control);
        if (at < 0 || at >= static_cast<int>(now.size()) ||
            now[static_cast<size_t>(at)] != chosen) {
            FailNotTaken("select " + Name(control) + ": row " + std::to_string(index) + " " +
                             TraceText(control, chosen),
                         boxes, beside, greyed);
            return false;
        }
    }
    return ok;
}

// Trees are handled here completely. For the other kinds the text is turned into a row number and
// the work is left to the overload above, with its checks.
bool Select(HWND control, const std::u16string& text) {
    const ListKind kind = KindOf(control);
    if (kind == ListKind::Tree) {
        HTREEITEM item = pfwin::TreeViewFind(control, text);
        if (item == nullptr) {
            Fail("select " + Name(control) + ": no item " + TraceText(control, text));
            return false;
        }
        if (!Reachable(control, "select")) return false;
        Idle();
        Trace("select " + Name(control) + " item " + TraceText(control, text));
        const bool ok = pfwin::TreeViewPick(control, item, false);
        Idle();
        return ok;
    }
    const std::vector<std::u16string> items = Items(control);
    // The first row that fits wins, so of two equal texts the lower number is chosen. In a list
    // view's line the columns are parted by tabs; without a tab, find gives npos and the first
    // column is the whole line.
    for (size_t i = 0; i < items.size(); ++i) {
        // A list view's row goes by its whole line or its first column.
        const std::u16string first = items[i].substr(0, items[i].find(u'\t'));
        if (items[i] == text || (kind == ListKind::View && first == text))
            return Select(control, static_cast<int>(i));
    }
    // Called only for its error: the overload tests the kind before the row, so it reports that
    // the control is no list.
    if (kind == ListKind::None) return Select(control, -1);
    Fail("select " + Name(control) + ": no row " + TraceText(control, text));
    return false;
}

bool Dismiss(HWND combo) {
    if (KindOf(combo) != ListKind::Combo) {
        Fail("dismiss: " + Name(combo) + " is no combo box");
        return false;
    }
    if (!Reachable(combo, "dismiss")) return false;
    Idle();
    Trace("dismiss " + Name(combo));
    const bool ok = pfwin::ComboDismiss(combo);
    Idle();
    return ok;
}

// Sends the pick as a double click and does not look at the selection afterwards, since a double
// click often closes the window or opens another.
bool DoubleClick(HWND list, int index) {
    const ListKind kind = KindOf(list);
    if (kind != ListKind::List && kind != ListKind::View) {
        Fail("double-click: " + Name(list) + " is no list box or list view");
        return false;
    }
    if (!Reachable(list, "double-click")) return false;
    const int count = static_cast<int>(Items(list).size());
    if (index < 0 || index >= count) {
        Fail("double-click " + Name(list) + ": no row " + std::to_string(index));
        return false;
    }
    Idle();
    Trace("double-click " + Name(list) + " row " + std::to_string(index));
    const bool ok = Pick(list, kind, index, true);
    Idle();
    return ok;
}

bool RightClick(HWND control) {
    if (!Reachable(control, "right-click")) return false;
    Idle();
    RECT client{};
    GetClientRect(control, &client);
    const LPARAM at = Point(client.right / 2, client.bottom / 2);
    Trace("right-click " + Name(control));
    SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_RBUTTONDOWN)));
    SendMessageW(control, WM_RBUTTONDOWN, MK_RBUTTON, at);
    // The release is what counts for a context menu: default window handling turns WM_RBUTTONUP
    // into WM_CONTEXTMENU.
    if (IsWindow(control)) SendMessageW(control, WM_RBUTTONUP, 0, at);
    Idle();
    return true;
}

void Advance(DWORD milliseconds) {
    pfwin::AdvanceClock(milliseconds);
    Trace("advance " + std::to_string(milliseconds));
    Idle();  // the timers that came due fire now
}

namespace {

// A `set` into an edit is checked by the sheet when the focus leaves the
// box, after its step has ended: the step's text is watched until then.
struct WatchedSet {
    // Null means that nothing is being watched.
    HWND edit = nullptr;
    // Kept as text, because the window may be gone by the time a failure has to name it.
    std::string name;
    // Not fixed at the set: while the focus stays in the box, it is brought up to date with what
    // later steps typed there.
    std::u16string typed;
    unsigned warnings = 0;  // unasked warning boxes before the set
    unsigned answered = 0;  // boxes answered by an answer line before it
};
// There is one watch at a time; a further set into an edit replaces it.
WatchedSet& Watched() {
    static WatchedSet watched;
    return watched;
}

// A decimal number with nothing around it but blanks, and how many decimals
// it is written with.
bool DecimalOf(const std::u16string& text, double& value, int& decimals) {
    std::string narrow;
    for (char16_t c : text) {
        // Blanks are dropped wherever they stand, so digits grouped as "1 000" read as 1000.
        if (c == u' ') continue;
        if (c > 0x7F) return false;
        narrow += static_cast<char>(c);
    }
    if (narrow.empty() || narrow.size() > 40) return false;
    size_t digits = 0, at = 0;
    // -1 stands for no decimal separator seen yet. That way the loop knows whether a digit counts
    // as a decimal, and rejects a second separator. "-2,50" gives the value -2.5 with 2 decimals.
    decimals = -1;
    if (narrow[at] == '-' || narrow[at] == '+') ++at;
    for (; at < narrow.size(); ++at) {
        const char c = narrow[at];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (decimals >= 0) ++decimals;
        } else if ((c == '.' || c == ',') && decimals < 0) {
            // A comma serves as the separator too and is turned into the point for strtod.
            // "1,000.5" therefore has two separators and is no number here.
            decimals = 0;
            narrow[at] = '.';
        } else {
            return false;
        }
    }
    // Catches a lone sign or separator, which the loop lets through.
    if (digits == 0) return false;
    if (decimals < 0) decimals = 0;
    value = std::strtod(narrow.c_str(), nullptr);
    return true;
}

// What the box shows is what was typed, as the box writes it: the same
// text, or the same number written anew ("1.50" as "1.5") or rounded to the
// box's unit (to within half of its last shown decimal).
bool SameValue(const std::u16string& typed, const std::u16string& shown) {
    if (typed == shown) return true;
    double a = 0, b = 0;
    int typedDecimals = 0, shownDecimals = 0;
    if (!DecimalOf(typed, a, typedDecimals) || !DecimalOf(shown, b, shownDecimals)) return false;
    // Half a unit of the last decimal shown. For a box showing "1.5" this is 0.05: a typed "1.54"
    // is 0.04 away and counts as the same, while "1.56" is 0.06 away and does not.
    double half = 0.5;
    for (int i = 0; i < shownDecimals; ++i) half /= 10;
    // The small factor covers binary rounding, so that a value exactly on the edge, such as 1.55
    // against 1.5, is not refused for an error in its last bits.
    return std::fabs(a - b) <= half * (1 + 1e-9);
}

// Judges the watched set once its box has been left (or a warning was
// shown for it): a warning or error box that no `answer` waited for, or a
// value the box no longer holds, is the sheet refusing the text.
bool JudgeWatchedSet() {
    // Returns false only after reporting a failure. True covers three cases: nothing is watched,
    // the box still has the focus, or the text was accepted.
    WatchedSet& watched = Watched();
    if (watched.edit == nullptr) return true;
    const bool gone = !IsWindow(watched.edit);
    const bool warned = PfUnaskedWarningBoxesShown() != watched.warnings;
    if (!gone && !warned && GetFocus() == watched.edit) {
        // Still in the box: what later steps typed into it is what the
        // focus change will check.
        watched.typed = Text(watched.edit);
        return true;
    }
    // The watch is cleared before anything is reported, so that a set is judged once. ParseStep
    // calls this both before and after a step, and a refusal would otherwise be reported again.
    const WatchedSet judged = watched;
    watched = WatchedSet{};
    const std::string what = "set " + judged.name + " \"" + Piece(pfwin::Utf8(judged.typed)) + "\"";
    PfMessageBox box;
    // The count noted before the set is the number of older boxes, so that number plus one is the
    // first box since. With 2 warnings before the set, box 3 is quoted, even if more have
    // followed.
    if (warned && PfUnaskedWarningBox(judged.warnings + 1, box)) {
        Fail(what + " was refused when the focus left the box: " + QuotedBox(box));
        return false;
    }
    // A box the script's answer line waited for: the script expects the
    // sheet's word on the text, whatever the box then holds.
    if (gone || PfQueuedAnswerBoxesShown() != judged.answered) return true;
    // Without a warning the box itself is the evidence: a sheet may silently put back an old value
    // or clamp the new one. SameValue lets mere reformatting through.
    const std::u16string now = Text(judged.edit);
    if (SameValue(judged.typed, now)) return true;
    Fail(what + " did not take: when the focus left the box it showed \"" +
         Piece(pfwin::Utf8(now)) + "\"");
    return false;
}

}  // namespace

namespace {

// A window named as a script names it: a dialog by its layout name or its
// window name; a property sheet, whose frame has no template of its own,
// also by its caption or by the layout name of one of its pages (the
// colour profiles sheet as "CTAB_C002_ProFileSettings").
bool IsWindowNamed(HWND window, const std::string& selector) {
    const std::u16string text = pfwin::Utf16(selector);
    if (Name(window) == selector || pfwin::NamingOf(window).layoutName == text) return true;
    if (!pfwin::IsSheetFrame(window)) return false;
    if (pfwin::RawText(window) == text) return true;
    // A page may have no window yet if it was not created, so the handle is tested, and a page in
    // that state cannot be matched by its layout name.
    for (int i = 0; i < pfwin::SheetPageCount(window); ++i)
        if (HWND page = pfwin::SheetPageWindow(window, i);
            page != nullptr && pfwin::NamingOf(page).layoutName == text)
            return true;
    return false;
}

// A window as a failure names it: a sheet with its caption.
std::string ShownName(HWND window) {
    if (!pfwin::IsSheetFrame(window)) return Name(window);
    return Name(window) + " \"" + Piece(pfwin::Utf8(pfwin::RawText(window))) + "\"";
}

}  // namespace

static bool ParseOneStep(const std::string& line, Step& step, std::string& error);

void ForgetWatchedSet() { Watched() = WatchedSet{}; }

// Parses a line and wraps its step with the check of the watched set. A false result means a
// malformed line, with the reason in error; whatever goes wrong while the step runs is reported
// through Fail.
bool ParseStep(const std::string& line, Step& step, std::string& error) {
    if (!ParseOneStep(line, step, error)) return false;
    // A blank line or a comment is valid but has nothing to do. Its step stays empty, so a caller
    // can recognise it; wrapped, it would look like a real one.
    if (!step) return true;
    // A set whose box the sheet refuses as the focus leaves it fails then,
    // before the script goes on.
    step = [inner = std::move(step)]() {
        // Something between the steps may have taken the focus from the box. If its text was
        // refused, this step does not run, as it would act on a sheet in an unexpected state.
        if (!JudgeWatchedSet()) return;
        // The step itself can take the focus out of the box, by Tab, a click or OK, so the watch
        // is judged again right after it and the failure appears with the step that caused it.
        inner();
        JudgeWatchedSet();
    };
    return true;
}

// Checks everything that can be known from the line alone: verb, number of arguments, ranges and
// quoting. Windows are not looked up here, since a line may name one that earlier steps have yet
// to open. The closures hold their arguments by value, because the tokens are gone when they run.
static bool ParseOneStep(const std::string& line, Step& step, std::string& error) {
    error.clear();
    std::vector<std::string> t = Tokens(line, error);
    if (!error.empty()) return false;
    if (t.empty()) {
        step = nullptr;
        return true;
    }
    const std::string verb = Plain(t[0]);
    // The count includes the verb, so want(2) asks for one argument, and the message subtracts the
    // verb again.
    auto want = [&](size_t n) {
        if (t.size() != n) {
            error = "\"" + verb + "\" takes " + std::to_string(n - 1) + " argument" +
                    (n == 2 ? "" : "s");
            return false;
        }
        return true;
    };
    if (verb == "click" || verb == "press-outside" || verb == "check" || verb == "uncheck" ||
        verb == "focus") {
        if (!want(2)) return false;
        const std::string sel = Plain(t[1]);
        step = [verb, sel]() {
            // The null scope is resolved at this moment, to the modal window innermost when the
            // step runs. Find has already reported a missing control, so the step just ends.
            HWND w = Find(nullptr, sel);
            if (w == nullptr) return;
            if (verb == "click") Click(w);
            if (verb == "press-outside") PressRelease(w, false);
            if (verb == "check") Check(w, true);
            if (verb == "uncheck") Check(w, false);
            if (verb == "focus") Focus(w);
        };
        return true;
    }
    if (verb == "set") {
        if (!want(3)) return false;
        const std::string sel = Plain(t[1]);
        const std::u16string text = pfwin::Utf16(Plain(t[2]));
        step = [sel, text]() {
            HWND w = TextTarget(Find(nullptr, sel));
            if (w == nullptr) return;
            // An edit is given the focus first, as a click into it would, so
            // that what is set is checked and kept when the focus leaves it.
            const bool edit = pfwin::ToLower(pfwin::ClassNameOf(w)) == u"edit";
            if (edit && !FocusFor(w, "set")) return;
            // Both counters are read after the focus has moved, so that a box raised by leaving
            // the previous control is not held against this text, and before the set, so that a
            // box it causes is.
            const unsigned warnings = PfUnaskedWarningBoxesShown();
            const unsigned answered = PfQueuedAnswerBoxesShown();
            if (!SetText(w, text) || !edit || !IsWindow(w)) return;
            // Reached only for an edit that took the text and still exists. Other controls are not
            // checked on losing the focus and need no watch.
            Watched() = WatchedSet{w, Name(w), text, warnings, answered};
        };
        return true;
    }
    if (verb == "type" || verb == "paste") {
        if (!want(3)) return false;
        const std::string sel = Plain(t[1]);
        const std::u16string text = pfwin::Utf16(Plain(t[2]));
        const bool paste = verb == "paste";
        step = [sel, text, paste]() {
            if (HWND w = TextTarget(Find(nullptr, sel))) paste ? Paste(w, text) : Type(w, text);
        };
        return true;
    }
    if (verb == "spin") {
        if (!want(3)) return false;
        const std::string sel = Plain(t[1]);
        long long n = 0;
        // Zero is refused because it has no direction. The upper limit keeps a slip in the script
        // from becoming a very long run of clicks.
        if (!ParseNumber(Plain(t[2]), n) || n == 0 || n < -1000 || n > 1000) {
            error = "spin takes a number of steps (+up, -down, at most 1000)";
            return false;
        }
        const int steps = static_cast<int>(n);
        step = [sel, steps]() {
            if (HWND w = SpinTarget(Find(nullptr, sel))) Spin(w, steps);
        };
        return true;
    }
    if (verb == "drag") {
        if (!want(3)) return false;
        const std::string sel = Plain(t[1]);
        long long n = 0;
        if (!ParseNumber(Plain(t[2]), n) || n < -0x7FFFFFFFLL || n > 0x7FFFFFFFLL) {
            error = "drag takes a track bar's position";
            return false;
        }
        const int pos = static_cast<int>(n);
        step = [sel, pos]() {
            if (HWND w = Find(nullptr, sel)) Drag(w, pos);
        };
        return true;
    }
    if (verb == "date") {
        // A time picker takes the time of day after the date.
        if (t.size() != 4 && !want(3)) return false;
        const std::string sel = Plain(t[1]);
        const std::string text = Plain(t[2]);
        unsigned y = 0, m = 0, d = 0, hour = 0, minute = 0;
        char tail = 0;
        // The extra %c detects leftovers: a correct date fills three fields, and a further
        // character would make it four. Together with the length of 10 this demands the full
        // YYYY-MM-DD form. Whether the day exists is left to SetDate when the step runs.
        if (text.size() != 10 ||
            std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
            error = "date takes YYYY-MM-DD [HH:MM]";
            return false;
        }
        if (t.size() == 4) {
            const std::string time = Plain(t[3]);
            if (time.size() != 5 ||
                std::sscanf(time.c_str(), "%2u:%2u%c", &hour, &minute, &tail) != 2 || hour > 23 ||
                minute > 59) {
                error = "date takes YYYY-MM-DD [HH:MM]";
                return false;
            }
        }
        SYSTEMTIME date{};
        date.wYear = static_cast<WORD>(y);
        date.wMonth = static_cast<WORD>(m);
        date.wDay = static_cast<WORD>(d);
        date.wHour = static_cast<WORD>(hour);
        date.wMinute = static_cast<WORD>(minute);
        step = [sel, date]() {
            if (HWND w = Find(nullptr, sel)) SetDate(w, date);
        };
        return true;
    }
    if (verb == "alt") {
        if (!want(2)) return false;
        const std::u16string key = pfwin::Utf16(Plain(t[1]));
        // One UTF-16 unit above the blank, which shuts out control characters and the space.
        // Digits and other signs pass, despite the wording of the message.
        if (key.size() != 1 || key[0] <= u' ') {
            error = "alt takes one letter";
            return false;
        }
        const char16_t letter = key[0];
        step = [letter]() { Alt(letter); };
        return true;
    }
    if (verb == "key") {
        if (!want(2)) return false;
        const std::string name = Plain(t[1]);
        static const std::pair<const char*, UINT> kKeys[] = {
            {"up", VK_UP},         {"down", VK_DOWN},      {"left", VK_LEFT},
            {"right", VK_RIGHT},   {"enter", VK_RETURN},   {"escape", VK_ESCAPE},
            {"space", VK_SPACE},   {"home", VK_HOME},      {"end", VK_END},
            {"delete", VK_DELETE}, {"backspace", VK_BACK}, {"f1", VK_F1}};
        // No entry of the table has the code 0, so it can stand for a name that was not found.
        UINT vk = 0;
        for (const auto& k : kKeys)
            if (name == k.first) vk = k.second;
        if (vk == 0) {
            error = "unknown key \"" + Piece(name) + "\"";
            return false;
        }
        step = [vk]() { Key(vk); };
        return true;
    }
    if (verb == "tab" || verb == "shift-tab" || verb == "tab-away") {
        if (!want(1)) return false;
        // Only "shift-tab" goes backward; "tab-away" does the same as "tab" and merely reads
        // better after a set.
        const bool back = verb == "shift-tab";
        step = [back]() { Tab(back); };
        return true;
    }
    if (verb == "sheet-tab") {
        if (!want(2)) return false;
        long long index = 0;
        // Quoting decides the meaning: 2 is the page with index 2, counted from 0, while "2" in
        // quotes is a page titled 2. An unquoted word that is no number is taken as a title too.
        const bool quoted = t[1][0] == '\x01';
        const std::string arg = Plain(t[1]);
        if (!quoted && ParseNumber(arg, index)) {
            const int i = static_cast<int>(index);
            step = [i]() { SheetTab(nullptr, i); };
        } else {
            const std::u16string title = pfwin::Utf16(arg);
            step = [title]() { SheetTab(nullptr, title); };
        }
        return true;
    }
    if (verb == "ok" || verb == "apply" || verb == "cancel") {
        if (!want(1)) return false;
        step = [verb]() {
            HWND modal = Modal();
            if (modal != nullptr && !pfwin::IsSheetFrame(modal)) {
                // A dialog's own buttons.
                HWND button = GetDlgItem(modal, verb == "cancel" ? IDCANCEL : IDOK);
                // A plain dialog that has the button gets the click itself. With "apply", or when
                // the button is missing, the step goes on to the sheet functions, which look for a
                // sheet further down the stack.
                if (verb != "apply" && button != nullptr) {
                    Click(button);
                    return;
                }
            }
            if (verb == "ok") SheetOk(nullptr);
            if (verb == "apply") SheetApply(nullptr);
            if (verb == "cancel") SheetCancel(nullptr);
        };
        return true;
    }
    if (verb == "select" || verb == "double-click") {
        if (!want(3)) return false;
        const std::string sel = Plain(t[1]);
        const bool quoted = t[2][0] == '\x01';
        const std::string arg = Plain(t[2]);
        long long row = -1;
        // A row must be an unquoted number that fits an int. Quoted text is always a row's text,
        // even when it consists of digits, and any other unquoted word is refused.
        const bool byIndex = !quoted && ParseNumber(arg, row) && row >= 0 && row <= 0x7FFFFFFF;
        if (!quoted && !byIndex) {
            error = verb + " takes a quoted text or a row number";
            return false;
        }
        const bool twice = verb == "double-click";
        const std::u16string text = pfwin::Utf16(arg);
        const int index = static_cast<int>(row);
        step = [sel, byIndex, index, text, twice]() {
            HWND w = Find(nullptr, sel);
            if (w == nullptr) return;
            if (!twice) {
                byIndex ? Select(w, index) : Select(w, text);
                return;
            }
            // By text, a double click needs the whole line of a row, tabs included, while Select
            // also takes a list view's first column. A text not found becomes -1, which
            // DoubleClick reports as a missing row.
            int at = index;
            if (!byIndex) {
                const std::vector<std::u16string> items = Items(w);
                auto it = std::find(items.begin(), items.end(), text);
                at = it == items.end() ? -1 : static_cast<int>(it - items.begin());
            }
            DoubleClick(w, at);
        };
        return true;
    }
    if (verb == "dismiss" || verb == "right-click") {
        if (!want(2)) return false;
        const std::string sel = Plain(t[1]);
        const bool right = verb == "right-click";
        step = [sel, right]() {
            if (HWND w = Find(nullptr, sel)) right ? RightClick(w) : Dismiss(w);
        };
        return true;
    }
    // The special answers for menus, colours, fonts and files have to be tested before the general
    // "answer" below, which would take their words for an unknown button or kind.
    if (verb == "answer" && t.size() >= 3 && Plain(t[1]) == "menu") {
        const bool quoted = t[2][0] == '\x01';
        const std::string first = Plain(t[2]);
        // Unquoted words are commands here, so a menu item whose text is really "dismiss" or "id"
        // can still be chosen by quoting it.
        if (!quoted && first == "dismiss" && t.size() == 3) {
            step = []() { DismissMenu(); };
            return true;
        }
        if (!quoted && first == "id") {
            long long id = 0;
            if (t.size() != 4 || !ParseNumber(Plain(t[3]), id) || id < 0 || id > 0xFFFFFFFFLL) {
                error = "answer menu id takes one item id";
                return false;
            }
            const UINT value = static_cast<UINT>(id);
            step = [value]() { AnswerMenuId(value); };
            return true;
        }
        // One text per menu level, outermost first. At least three tokens are certain here, so the
        // path has at least one entry.
        std::vector<std::u16string> path;
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i][0] != '\x01') {
                error = "answer menu takes quoted item texts, id N or dismiss";
                return false;
            }
            path.push_back(pfwin::Utf16(Plain(t[i])));
        }
        step = [path]() { AnswerMenu(path); };
        return true;
    }
    if (verb == "answer" && t.size() >= 2 && Plain(t[1]) == "color") {
        if (t.size() == 3 && t[2][0] != '\x01' && Plain(t[2]) == "cancel") {
            step = []() { PfCancelNextColorDialog(); };
            return true;
        }
        long long rgb[3] = {};
        // The number of tokens is tested first; the loop reads t[2] to t[4] only when they exist,
        // and stops at the first bad value.
        bool good = t.size() == 5;
        for (size_t i = 0; good && i < 3; ++i)
            good = t[2 + i][0] != '\x01' && ParseNumber(Plain(t[2 + i]), rgb[i]) && rgb[i] >= 0 &&
                   rgb[i] <= 255;
        if (!good) {
            error = "answer color takes R G B (0 to 255) or cancel";
            return false;
        }
        // A COLORREF keeps red in the lowest byte: 255 128 0 becomes 0x0080FF.
        const COLORREF colour = static_cast<COLORREF>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
        step = [colour]() { PfAnswerColorDialog(colour); };
        return true;
    }
    if (verb == "answer" && t.size() >= 2 && Plain(t[1]) == "font") {
        if (t.size() == 3 && t[2][0] != '\x01' && Plain(t[2]) == "cancel") {
            step = []() { PfCancelNextFontDialog(); };
            return true;
        }
        long long points = 0;
        // The face must be quoted and the size must not, so a face name made of digits cannot be
        // mistaken for the size. The tests run from left to right, and the token count guards the
        // reads after it.
        bool good = t.size() >= 4 && t.size() <= 6 && t[2][0] == '\x01' && t[3][0] != '\x01' &&
                    ParseNumber(Plain(t[3]), points) && points > 0 && points <= 32767;
        bool bold = false;
        bool italic = false;
        for (size_t i = 4; good && i < t.size(); ++i) {
            const std::string style = Plain(t[i]);
            // The conditional picks the flag that belongs to the word. If it is already set the
            // word is a repeat, and "bold bold" is refused; the two styles may come in either
            // order.
            if (t[i][0] == '\x01' || (style != "bold" && style != "italic") ||
                (style == "bold" ? bold : italic)) {
                good = false;
            } else {
                (style == "bold" ? bold : italic) = true;
            }
        }
        if (!good) {
            error = "answer font takes \"FACE\" POINTS [bold] [italic] or cancel";
            return false;
        }
        const std::u16string face = pfwin::Utf16(Plain(t[2]));
        const int size = static_cast<int>(points);
        step = [face, size, bold, italic]() { PfAnswerFontDialog(face, size, bold, italic); };
        return true;
    }
    if (verb == "answer" && t.size() >= 2 && Plain(t[1]) == "file") {
        if (!want(3)) return false;
        const bool quoted = t[2][0] == '\x01';
        const std::string value = Plain(t[2]);
        if (!quoted && value == "cancel") {
            step = []() { PfCancelNextFileDialog(); };
            return true;
        }
        if (!quoted) {
            error = "answer file takes a quoted path or cancel";
            return false;
        }
        const std::u16string path = pfwin::Utf16(value);
        step = [path]() { PfAnswerFileDialog(path); };
        return true;
    }
    // What is left are message boxes and dialogs. The value is a button's word or its number. For
    // "msgbox" the answer is queued for a box still to come, so the line belongs before the step
    // that opens it; for "dialog" the window open now is closed.
    if (verb == "answer") {
        if (!want(3)) return false;
        const std::string kind = Plain(t[1]);
        const std::string value = Plain(t[2]);
        long long number = 0;
        int code = 0;
        if (value == "ok")
            code = IDOK;
        else if (value == "cancel")
            code = IDCANCEL;
        else if (value == "yes")
            code = IDYES;
        else if (value == "no")
            code = IDNO;
        else if (ParseNumber(value, number))
            code = static_cast<int>(number);
        else {
            error = "unknown answer \"" + Piece(value) + "\"";
            return false;
        }
        if (kind == "msgbox") {
            step = [code]() { AnswerMessageBox(code); };
            return true;
        }
        if (kind == "dialog") {
            step = [code]() { AnswerModal(code); };
            return true;
        }
        error = "unknown kind \"" + Piece(kind) + "\" (msgbox, dialog, menu, file, color or font)";
        return false;
    }
    if (verb == "expect") {
        if (!want(2)) return false;
        const std::string sel = Plain(t[1]);
        // Unlike ExpectModal this looks at once and queues nothing. It also knows a sheet by its
        // caption or by the layout name of one of its pages.
        step = [sel]() {
            HWND modal = Modal();
            if (modal == nullptr || !IsWindowNamed(modal, sel))
                Fail("expected modal window \"" + Piece(sel) + "\", found " +
                     (modal ? ShownName(modal) : std::string("none")));
        };
        return true;
    }
    if (verb == "advance") {
        long long ms = 0;
        if (!want(2)) return false;
        // The limit fits a DWORD and is a little under 25 days.
        if (!ParseNumber(Plain(t[1]), ms) || ms < 0 || ms > 0x7FFFFFFF) {
            error = "advance takes milliseconds";
            return false;
        }
        step = [ms]() { Advance(static_cast<DWORD>(ms)); };
        return true;
    }
    error = "unknown action \"" + Piece(verb) + "\"";
    return false;
}

std::string QuotedPiece(const std::string& text) { return Piece(text); }

std::string ScriptEcho(const std::string& line) {
    std::string error;
    const std::vector<std::string> t = Tokens(line, error);
    if (t.empty()) return line;
    const std::string verb = Plain(t[0]);
    // These are the verbs whose argument is text entered into a control, so only their lines are
    // rewritten; others come back unchanged.
    if (verb != "set" && verb != "type" && verb != "paste") return line;
    std::string echo = verb;
    if (t.size() > 1) echo += " " + Plain(t[1]);
    // For example, set 120 "abc" is echoed as set 120 "***". The control stays readable, and
    // anything after the text is left out.
    if (t.size() > 2) echo += " \"***\"";
    return echo;
}

// Looks for a loaded module first, so that an existing one keeps its handle. Otherwise the name is
// registered as a built-in module with no content and looked up again, and loading it as a library
// is the last resort. The result can still be null.
HINSTANCE ModuleInstance(const std::u16string& name) {
    HINSTANCE instance = GetModuleHandleW(name.c_str());
    if (instance != nullptr) return instance;
    PfRegisterBuiltinModule(name, {});
    instance = GetModuleHandleW(name.c_str());
    return instance != nullptr ? instance : LoadLibraryW(name.c_str());
}

// Builds windows that each own the next, from the first level to the last, and returns the last
// one, which is where a new dialog would be attached. An empty list gives null, and so does a
// failure, after the windows made so far have been destroyed.
HWND BuildOwnerChain(const std::vector<OwnerLevel>& levels) {
    HWND previous = nullptr;
    for (const OwnerLevel& level : levels) {
        HINSTANCE instance = level.instance != nullptr ? level.instance : GetModuleHandleW(nullptr);
        // With WS_POPUP the parent argument names the owner, not a parent, so each window stays a
        // top-level window of its own. The first has no owner.
        HWND w = CreateWindowExW(0, u"PfWindow", level.caption.c_str(),
                                 WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 600,
                                 previous, nullptr, instance, nullptr);
        if (w == nullptr) {
            if (previous) DestroyOwnerChain(previous);
            return nullptr;
        }
        previous = w;
    }
    return previous;
}

// Any window of the chain will do as the argument. Destroying an owner destroys the windows it
// owns as well, so only the root has to be destroyed by hand.
void DestroyOwnerChain(HWND window) {
    HWND root = pfwin::RootOwnerOf(window);
    if (root != nullptr) DestroyWindow(root);
}

}  // namespace pfui
