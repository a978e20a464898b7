// The dialog manager: dialogs made from templates in a module's resources
// (resource type RT_DIALOG, compiled by kelres from a DIALOG statement; the
// record is described in pf/platform/src/window/dlgtemplate.h), modal and modeless,
// the dialog procedure's answers, and the helpers on dialog items.
//
// A modal dialog disables its owner, takes the focus and runs a modal loop
// that never blocks: when nothing is queued it asks the automation driver
// (platform/automation.h) for the next action.  With no action left, strict
// mode fails "modal window X left open" and closes the window as Cancel;
// lenient mode answers with the window's default (IDOK for a dialog's
// default push button, else IDCANCEL).
#pragma once

#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/window.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Extra bytes of a dialog window (GetWindowLongPtrW / SetWindowLongPtrW).
// A nonzero answer of the dialog procedure makes DWLP_MSGRESULT the result
// of the message; the value is never reset.  WM_CTLCOLOR*, WM_INITDIALOG,
// WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and WM_QUERYDRAGICON answer
// the procedure's own value instead.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 48;

// Dialog styles (template STYLE words).
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

constexpr int IDHELP = 9;

// Dialog messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Answers of WM_GETDLGCODE.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// The modal dialog: creates the dialog from the template `templateName`
// (an integer resource or a name) of `instance`, with its controls in
// template order (each gets WM_SETFONT with the dialog font), sends
// WM_INITDIALOG with `initParam` (TRUE focuses the first tab stop), disables
// the owner, runs the modal loop until EndDialog, destroys the dialog,
// re-enables the owner and gives it back its focus.  Answers the EndDialog
// code; -1 when the module, the template or a control's class is missing
// or the template's record is broken (last error names the reason:
// ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_DATA, ERROR_CANNOT_FIND_WND_CLASS).
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
// The modeless dialog: the same creation, no loop; null for the failures
// above.  Shown when the template has WS_VISIBLE.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam);
// Sets the dialog's closing code and a flag only: the modal loop ends after
// the current message returns.  FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog class's procedure: calls the dialog procedure, then applies the
// defaults (WM_CTLCOLOR* answer the button-face brush, WM_CLOSE gives
// IDCANCEL, DM_GETDEFID answers the default push button or IDOK, WM_GETFONT
// the dialog font).
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog keys of a message aimed at a window of the dialog: Tab and
// Shift+Tab move the focus, Enter gives the default button's id, Esc gives
// IDCANCEL, Space clicks a focused button.  TRUE when the message was used.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);

// Items.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// BST_UNCHECKED 0, BST_CHECKED 1, BST_INDETERMINATE 2 (controls.h).
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `checkId` and unchecks the other buttons from `firstId` to `lastId`.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// The next (or, with `previous`, the one before) visible, enabled
// WS_TABSTOP control after `control`, descending into WS_EX_CONTROLPARENT
// children and wrapping.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units to pixels with the dialog font's base units:
// x = (width of "A..Za..z" / 26 + 1) / 2, y = the font's height.
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

// ---- The layer's own --------------------------------------------------------
// The dialog's template id (or 0) and layout name (the template's NAME, or
// empty), and a control's layout name (the item's NAME), as the trace and
// the automation use them.
std::u16string PfDialogName(HWND dialog);
std::u16string PfControlName(HWND control);
// Whether a dialog is modal and still open.
bool PfIsModalOpen(HWND dialog);
// Why the calling thread's last dialog or sheet page was not made ("dialog
// template 1052 is broken: item 3: the text runs past the record", "no dialog
// template 1052", ...); empty after one was made.  Hosts print it with the
// failure.
std::string PfLastDialogError();
