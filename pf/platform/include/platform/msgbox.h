// Message boxes: the plain message box and the shell's message box with a
// do-not-show-again check box.
//
// The layer has no screen, so a message-box service stands in for the user:
// every box shown is recorded (caption, text, type) and answered, in this
// order, by
//   1. the next answer a test queued (PfQueueMessageBoxAnswer),
//   2. the process's answerer (PfSetMessageBoxAnswerer: the host program
//      asks on its terminal or answers from its command line),
//   3. the box's default button (MB_DEFBUTTON1 to MB_DEFBUTTON4; the first
//      button when the box has fewer buttons).
// An answer that is not one of the box's buttons (or 0, "no opinion") falls
// through to the next source, so a script can never make a box answer a
// button it does not show.  The service is process-wide and thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;

// Buttons (the low four bits of the type).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement: accepted and without effect here.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Button identifiers, as the boxes answer them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The layer has no screen and no windows: no window is ever active, so boxes
// "owned by the active window" have no owner.
HWND GetActiveWindow();

// Shows the box and answers the identifier of the button pressed.  A null
// text shows an empty text, a null caption "Error".  0 with
// ERROR_INVALID_PARAMETER for a button set above MB_CANCELTRYCONTINUE.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The same with narrow texts in the ANSI code page, converted before the box
// is shown (and recorded wide).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The shell's message box with a "do not show this again" check box.  The
// user's choice is kept per machine user: ticking the box writes the value
// `registryValue` (REG_SZ "no") under HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Explorer\DontShowMeThisDialogAgain";
// while that value exists (of any type) nothing is shown and `defaultAnswer`
// is returned at once.  The choice is remembered whatever button the user
// pressed with the box ticked.  -1 with ERROR_INVALID_PARAMETER when the
// value name is missing, empty or longer than 255 characters, or the button
// set is invalid.  The shell library exports it by number only (191).
int SHMessageBoxCheckW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int defaultAnswer,
                       LPCWSTR registryValue);

// The key of the do-not-show-again choices, below HKEY_CURRENT_USER.
constexpr const char16_t* kPfDontShowAgainKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// ---- The layer's own: the message-box service ------------------------------

// One box as it was shown.
struct PfMessageBox {
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    // The check-box box: its value name, and whether the user ticked it.
    bool withCheck = false;
    std::u16string valueName;
    bool ticked = false;
    // The button that answered it, and whether a queued answer (one a
    // script said it waited for) gave it.
    int answer = 0;
    bool queuedAnswer = false;
};

// What an answerer says: a button (0 or a button the box lacks: no opinion)
// and, for the check-box box, whether the user ticks the check box.
struct PfMessageBoxAnswer {
    int button = 0;
    bool tick = false;
};

// Called for every box that no queued answer answers, outside the service's
// lock, on the thread that shows the box.  An empty function removes it.
using PfMessageBoxAnswerer = std::function<PfMessageBoxAnswer(const PfMessageBox& box)>;
void PfSetMessageBoxAnswerer(PfMessageBoxAnswerer answerer);

// Queues the answer of the next box shown (first in, first out).  `tick`
// ticks the check box of a check-box box and is ignored by a plain one.
void PfQueueMessageBoxAnswer(int button, bool tick = false);
// How many queued answers no box has taken yet.
std::size_t PfPendingMessageBoxAnswers();
// The boxes shown since the last call, oldest first (at most the latest
// 1000), and forgets them.
std::vector<PfMessageBox> PfTakeShownMessageBoxes();
// How many boxes this process has shown so far, and the last of them (false
// before the first), without forgetting any: a step that a box refused can
// quote it.
unsigned PfMessageBoxesShown();
bool PfLastMessageBox(PfMessageBox& box);
// The same for the warning and error boxes (a hand or an exclamation mark)
// that no queued answer answered: a box nobody said to wait for, telling
// the user that what they did was turned back.
// `number` counts from 1; the latest 64 are kept.  And how many boxes a
// queued answer answered: boxes a script said it waited for.
unsigned PfQueuedAnswerBoxesShown();
unsigned PfUnaskedWarningBoxesShown();
bool PfUnaskedWarningBox(unsigned number, PfMessageBox& box);
// Forgets queued answers and shown boxes (the answerer stays).
void PfResetMessageBoxes();

// The buttons of a box type in their order on the box (empty for an invalid
// set), its default button, and a button's name ("OK", "Cancel", "Abort",
// "Retry", "Ignore", "Yes", "No", "Try Again", "Continue"; empty otherwise).
std::vector<int> PfMessageBoxButtons(UINT type);
int PfMessageBoxDefaultButton(UINT type);
std::u16string PfMessageBoxButtonName(int button);

// Registers the built-in modules "User32" (MessageBoxW, MessageBoxA) and "Shlwapi"
// (SHMessageBoxCheckW as export "#191").
void PfRegisterMessageBoxModules();
