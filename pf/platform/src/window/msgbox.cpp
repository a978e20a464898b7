/*
 * Shows message boxes that a program, not a person, answers. A call checks its type, numbers the
 * box, opens it as a modal window when a desktop is in use, picks the answer, traces it and closes
 * the window, in that order. The answer comes from a queue filled beforehand, else from an
 * installed callback, else from the box's default button. Queue, callback, history and counters
 * are shared behind one mutex, which is released while the callback runs. The variant with a check
 * box also keeps a ticked choice in the registry, and later calls then return without a box.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/library.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "ui_internal.h"

namespace {

// The longest value name the choice may be kept under.
constexpr size_t kMaxValueName = 255;
// Shown boxes kept for PfTakeShownMessageBoxes; older ones are dropped so a
// long-running host does not grow without bound.
constexpr size_t kMaxShownKept = 1000;
// Bounds only the copies kept for PfUnaskedWarningBox; the count of such boxes goes on past it.
constexpr size_t kUnaskedWarningsKept = 64;

// One lock covers every field. Functions take it for their own short step and never call the
// answerer under it.
struct Service {
    std::mutex lock;
    // Answers are used in the order queued, one per box.
    std::deque<PfMessageBoxAnswer> queued;
    std::deque<PfMessageBox> shown;
    PfMessageBoxAnswerer answerer;
    // Every box shown, the taken and forgotten ones included, and the last.
    unsigned shownCount = 0;
    // Kept apart from the shown list, so it outlives a take or a reset.
    PfMessageBox last;
    // Numbers the boxes in latestUnaskedWarnings: the newest one kept has this number, counted
    // from 1.
    unsigned unaskedWarnings = 0;
    unsigned queuedAnswered = 0;
    std::deque<PfMessageBox> latestUnaskedWarnings;
};

// Made on first use and never deleted, so boxes shown while static objects are being destroyed
// still find it.
Service& TheService() {
    static auto* service = new Service;
    return *service;
}

// Tells whether a box of this type has the button. An unknown type has no buttons, so nothing
// matches.
bool IsButtonOf(UINT type, int button) {
    for (int b : PfMessageBoxButtons(type))
        if (b == button) return true;
    return false;
}

std::u16string TextOf(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Narrow text of the ANSI code page, wide; empty for a null text.
std::u16string AnsiText(LPCSTR text) {
    if (text == nullptr) return {};
    // A length of -1 makes the count include the terminator: "abc" needs 4 units, and the later
    // resize to written - 1 leaves 3.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
    wide.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
    return wide;
}

// Answers the box from the queue, the answerer or its default, and records it.
void Answer(PfMessageBox& box) {
    Service& s = TheService();
    // A copy, so the callback can be called after the lock is dropped and stays alive even if
    // another one is installed meanwhile.
    PfMessageBoxAnswerer answerer;
    bool answered = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.queued.empty()) {
            const PfMessageBoxAnswer next = s.queued.front();
            // The queued answer is used up even when the box has no such button. It is then
            // dropped, and the answerer or the default decides.
            s.queued.pop_front();
            if (IsButtonOf(box.type, next.button)) {
                box.answer = next.button;
                // A tick counts only on a box that has the check box.
                box.ticked = box.withCheck && next.tick;
                box.queuedAnswer = true;
                answered = true;
            }
        }
        if (!answered) answerer = s.answerer;
    }
    // Called without the lock, because the mutex is not recursive: an answerer that queues an
    // answer or shows another box would otherwise block on it. A box shown from here is recorded
    // before this one.
    if (!answered && answerer) {
        const PfMessageBoxAnswer said = answerer(box);
        if (IsButtonOf(box.type, said.button)) {
            box.answer = said.button;
            box.ticked = box.withCheck && said.tick;
            answered = true;
        }
    }
    // Reached when there was no answerer, or when what it said is not a button of this box.
    if (!answered) box.answer = PfMessageBoxDefaultButton(box.type);
    std::lock_guard<std::mutex> guard(s.lock);
    s.shown.push_back(box);
    while (s.shown.size() > kMaxShownKept) s.shown.pop_front();
    ++s.shownCount;
    s.last = box;
    if (box.queuedAnswer) ++s.queuedAnswered;
    // The icon is a code within the mask and not a set of flags: MB_ICONEXCLAMATION (0x30)
    // contains the bit of MB_ICONHAND (0x10), so the masked value is compared whole.
    const UINT icon = box.type & MB_ICONMASK;
    // Only a queued answer counts as asked for. A warning or error box settled by the answerer or
    // by the default is still counted here.
    if (!box.queuedAnswer && (icon == MB_ICONHAND || icon == MB_ICONEXCLAMATION)) {
        ++s.unaskedWarnings;
        s.latestUnaskedWarnings.push_back(box);
        if (s.latestUnaskedWarnings.size() > kUnaskedWarningsKept)
            s.latestUnaskedWarnings.pop_front();
    }
}

// Only the existence of the value matters; its type and data are not read. A key that cannot be
// opened means no choice was kept, so the box is shown.
bool ChoiceKept(LPCWSTR valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    const bool kept =
        RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return kept;
}

// Writes the value that ChoiceKept looks for. A failure is not reported; the box then simply
// appears again next time.
void KeepChoice(LPCWSTR valueName) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    static const char16_t kNo[] = u"no";
    // REG_SZ sizes are in bytes with the terminator, which sizeof of the array gives: 3 units, 6
    // bytes.
    RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof(kNo));
    RegCloseKey(key);
}

// Turns a function of any signature into the untyped pointer the module table holds; the caller
// must cast it back to the right signature.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Boxes are numbered in the trace in the order shown; the text is left out
// (it may carry what a user typed), the caption and type are kept.
unsigned NextBoxNumber() {
    // Separate from the service's shownCount: the number is taken before the box opens, while the
    // count rises only once it is answered, so nested boxes can make the two differ.
    static std::atomic<unsigned> shown{0};
    return ++shown;
}

void TraceBox(unsigned number, const PfMessageBox& box) {
    pfui::Trace("msgbox#" + std::to_string(number) + " \"" + pfwin::Utf8(box.caption) +
                "\" type=" + std::to_string(box.type) + " -> " + std::to_string(box.answer));
}

// The box as a modal window while windows are in use: a "#32770" popup owned
// by the owner's top-level window, with the text and one push button per
// answer (the default one BS_DEFPUSHBUTTON).  It takes the focus (so a
// focused edit gets EN_KILLFOCUS), disables its owner, runs what is posted,
// and on close gives the owner back and the focus to the window that had it.
struct BoxWindow {
    // Null when no window was made, which CloseBox takes as nothing to undo.
    HWND window = nullptr;
    HWND root = nullptr;
    HWND savedFocus = nullptr;
    // Set only if this box did the disabling, so an owner that was already disabled stays so
    // afterwards.
    bool disabledRoot = false;
    std::string name;
};

constexpr int kBoxTextId = 0xFFFF;
// Must differ from the push buttons' ids, since those are the answer codes themselves.
constexpr int kBoxCheckId = 0x3001;

BoxWindow OpenBox(HWND owner, const PfMessageBox& box, unsigned number) {
    BoxWindow b;
    // With no desktop in use the box has no window at all; it is still answered, recorded and
    // traced.
    if (!pfwin::DesktopInUse()) return b;
    b.name = "msgbox#" + std::to_string(number);
    // Read before the window exists, since the box moves the focus to itself further down.
    b.savedFocus = GetFocus();
    // An owner may be a child control; its top-level window is the one to disable. A null or dead
    // owner gives a box without an owner.
    b.root = owner != nullptr && IsWindow(owner) ? pfwin::TopLevelOf(owner) : nullptr;
    b.window = CreateWindowExW(WS_EX_DLGMODALFRAME, u"#32770", box.caption.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 262, 234, 500,
                               140, b.root, nullptr, nullptr, nullptr);
    if (b.window == nullptr) return b;
    pfwin::Naming naming;
    naming.fixedName = b.name;
    naming.isDialog = true;
    pfwin::SetNaming(b.window, naming);
    HWND textWindow =
        CreateWindowExW(0, u"Static", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 20, 20,
                        460, 50, b.window, reinterpret_cast<HMENU>(kBoxTextId), nullptr, nullptr);
    // What a box says may carry what a user typed: its window tree shows "***".
    if (textWindow != nullptr) PfMarkWindowSecret(textWindow, true);
    // The shell's box carries its "do not show again" check box.
    if (box.withCheck)
        CreateWindowExW(0, u"Button", u"&Do not show this again",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 20, 70, 300, 16,
                        b.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxCheckId)),
                        nullptr, nullptr);
    const std::vector<int> buttons = PfMessageBoxButtons(box.type);
    const int defaultButton = PfMessageBoxDefaultButton(box.type);
    HWND focus = nullptr;
    // Each button takes 85 units, 75 wide with a gap of 10, in a row ending near the right edge:
    // two buttons start at 310 and 395, three at 225, 310 and 395.
    int x = 480 - static_cast<int>(buttons.size()) * 85;
    for (int id : buttons) {
        const std::u16string label = PfMessageBoxButtonName(id);
        HWND button =
            CreateWindowExW(0, u"Button", label.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                (id == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                            x, 90, 75, 23, b.window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        if (id == defaultButton) focus = button;
        x += 85;
    }
    // Every push here is matched by the PopModal in CloseBox, so each opened box must reach
    // CloseBox.
    pfwin::PushModal(b.window);
    pfui::Trace("modal begin " + b.name);
    ShowWindow(b.window, SW_SHOW);
    // The focus moves first, so the owner's edit loses it to the box.
    SetFocus(focus != nullptr ? focus : b.window);
    // Looked at after the focus change, because the owner's handlers for it may have disabled or
    // destroyed the owner.
    b.disabledRoot = b.root != nullptr && IsWindow(b.root) && IsWindowEnabled(b.root);
    if (b.disabledRoot) EnableWindow(b.root, FALSE);
    // Lets messages posted so far, and those the focus change caused, be handled while the box is
    // up and before an answer is picked.
    PfRunUntilIdle();
    return b;
}

void CloseBox(BoxWindow& b) {
    if (b.window == nullptr) return;
    // The owner is enabled before the box is destroyed, so it can take over activation and, at the
    // end, the focus.
    if (b.disabledRoot && IsWindow(b.root)) EnableWindow(b.root, TRUE);
    if (IsWindow(b.window)) DestroyWindow(b.window);
    // Done even if a handler already destroyed the window; otherwise the stack of modal windows
    // would keep a dead entry.
    pfwin::PopModal(b.window);
    pfui::Trace("modal end " + b.name);
    if (b.savedFocus != nullptr && IsWindow(b.savedFocus)) SetFocus(b.savedFocus);
}

}  // namespace

// Answers from the window layer's own record of the active window.
HWND GetActiveWindow() { return pfwin::ActiveWindow(); }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // A type without a known button set fails with 0 before the box is numbered or recorded, and
    // it uses up no queued answer.
    if (PfMessageBoxButtons(type).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfMessageBox box;
    // Only a null caption becomes "Error"; an empty one stays empty.
    box.caption = caption ? std::u16string(caption) : std::u16string(u"Error");
    box.text = TextOf(text);
    box.type = type;
    const unsigned number = NextBoxNumber();
    BoxWindow window = OpenBox(owner, box, number);
    // The window stays open while the answer is picked, so an answerer can look at it or at the
    // disabled owner.
    Answer(box);
    TraceBox(number, box);
    CloseBox(window);
    return box.answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::u16string wideText = AnsiText(text);
    const std::u16string wideCaption = AnsiText(caption);
    // A null caption is passed on as null to get the default caption; the converted string would
    // be empty and shown as such.
    return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

// Returns -1 for bad arguments, the caller's default answer if the choice was kept before, else
// the button picked.
int SHMessageBoxCheckW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int defaultAnswer,
                       LPCWSTR registryValue) {
    if (registryValue == nullptr || registryValue[0] == 0 ||
        std::char_traits<char16_t>::length(registryValue) > kMaxValueName ||
        PfMessageBoxButtons(type).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Returns before numbering: a suppressed box leaves no trace line, no record, and any queued
    // answer stays for the next box.
    if (ChoiceKept(registryValue)) return defaultAnswer;
    PfMessageBox box;
    box.caption = caption ? std::u16string(caption) : std::u16string(u"Error!");
    box.text = TextOf(text);
    box.type = type;
    box.withCheck = true;
    box.valueName = registryValue;
    const unsigned number = NextBoxNumber();
    BoxWindow window = OpenBox(owner, box, number);
    Answer(box);
    TraceBox(number, box);
    CloseBox(window);
    // The tick alone decides, whatever button was picked; later calls return their own
    // defaultAnswer, not the button picked now.
    if (box.ticked) KeepChoice(registryValue);
    return box.answer;
}

// Replaces the earlier answerer; an empty function removes it, and boxes then fall to the queue or
// their default button.
void PfSetMessageBoxAnswerer(PfMessageBoxAnswerer answerer) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answerer = std::move(answerer);
}

// The button is not checked here, since the type of the box it will meet is not yet known; Answer
// checks it.
void PfQueueMessageBoxAnswer(int button, bool tick) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queued.push_back(PfMessageBoxAnswer{button, tick});
}

std::size_t PfPendingMessageBoxAnswers() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.queued.size();
}

// Hands over the history and empties it, so each box is taken once, oldest first. The counters and
// the last box are untouched.
std::vector<PfMessageBox> PfTakeShownMessageBoxes() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<PfMessageBox> taken(s.shown.begin(), s.shown.end());
    s.shown.clear();
    return taken;
}

unsigned PfMessageBoxesShown() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.shownCount;
}

// Leaves the argument unchanged when no box has been shown yet.
bool PfLastMessageBox(PfMessageBox& box) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.shownCount == 0) return false;
    box = s.last;
    return true;
}

unsigned PfUnaskedWarningBoxesShown() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.unaskedWarnings;
}

unsigned PfQueuedAnswerBoxesShown() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.queuedAnswered;
}

bool PfUnaskedWarningBox(unsigned number, PfMessageBox& box) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    // The number of the newest box already dropped: with 70 counted and 64 kept it is 6, so 7 to
    // 70 can be fetched and 7 is at index 0.
    const unsigned first =
        s.unaskedWarnings - static_cast<unsigned>(s.latestUnaskedWarnings.size());
    if (number <= first || number > s.unaskedWarnings) return false;
    box = s.latestUnaskedWarnings[number - first - 1];
    return true;
}

// Clears only pending answers and the history. The counters, the last box, the kept warnings and
// the answerer stay, so counts read before a reset can still be compared with later ones.
void PfResetMessageBoxes() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queued.clear();
    s.shown.clear();
}

// The order matters: windows lay the buttons out in it and the default button is an index into it.
// An empty list marks a type as invalid.
std::vector<int> PfMessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return {IDOK};
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {};
    }
}

int PfMessageBoxDefaultButton(UINT type) {
    const std::vector<int> buttons = PfMessageBoxButtons(type);
    if (buttons.empty()) return 0;
    // The default-button field counts in steps of 0x100, so MB_YESNO with MB_DEFBUTTON2 gives
    // index 1, IDNO. An index past the last button falls back to the first.
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::u16string PfMessageBoxButtonName(int button) {
    switch (button) {
        case IDOK:
            return u"OK";
        case IDCANCEL:
            return u"Cancel";
        case IDABORT:
            return u"Abort";
        case IDRETRY:
            return u"Retry";
        case IDIGNORE:
            return u"Ignore";
        case IDYES:
            return u"Yes";
        case IDNO:
            return u"No";
        case IDTRYAGAIN:
            return u"Try Again";
        case IDCONTINUE:
            return u"Continue";
        default:
            return {};
    }
}

// Makes the functions findable by module and export name; the check-box variant is listed under
// its ordinal, 191.
void PfRegisterMessageBoxModules() {
    PfRegisterBuiltinModule(
        u"User32", {{"MessageBoxW", Export(&MessageBoxW)}, {"MessageBoxA", Export(&MessageBoxA)}});
    PfRegisterBuiltinModule(u"Shlwapi", {{"#191", Export(&SHMessageBoxCheckW)}});
}
