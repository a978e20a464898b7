// The window manager: windows with classes, procedures, properties and ids,
// sent and posted messages, the focus, and the input that the automation
// driver injects.  There is no screen: windows live on a fixed virtual
// desktop, and whatever a user would do comes from the driver
// (platform/automation.h).
//
// Rules the callers rely on:
//  - Handles count up and are never given twice in a process, so a stale
//    handle never names a newer window: IsWindow answers FALSE for it and
//    every call on it fails harmlessly with ERROR_INVALID_WINDOW_HANDLE.
//  - Children are kept in creation order, which is the sibling order and
//    the tab order of a dialog.
//  - SendMessageW calls the window's current procedure at once and nests;
//    PostMessageW queues on the calling thread, and the queue hands out
//    posted messages first in first out (then input, then WM_PAINT, then
//    WM_TIMER, which the queue makes: platform/paint.h).
//  - DestroyWindow sends WM_DESTROY to the window before its children and
//    WM_NCDESTROY to the children before the window, which gets it last.  A
//    procedure swapped in by a subclass is called until WM_NCDESTROY, and
//    properties, procedures and ids die with the window.
//  - SetFocus records the new focus first, then sends WM_KILLFOCUS to the
//    old window (wParam = the new one) and WM_SETFOCUS to the new one, so
//    GetFocus inside WM_KILLFOCUS answers the window gaining the focus.
//  - The table is locked for each lookup, never while a procedure runs.
//    A window belongs to the thread that made it; its posted messages are
//    retrieved on that thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;  // as gdi_draw.h declares them
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using ATOM = WORD;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_RESOURCE_NOT_FOUND_DLG = 1814;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM data);

// ---- Window styles ----------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUPWINDOW = 0x80880000;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// ---- Messages ---------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Answers of WM_NCHITTEST.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTCLIENT = 1;

// Virtual keys and mouse-key flags.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr int GET_X_LPARAM(LPARAM v) {
    return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(v)));
}
constexpr int GET_Y_LPARAM(LPARAM v) {
    return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(v)));
}

// The header of every WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
static_assert(sizeof(NMHDR) == 24);
using LPNMHDR = NMHDR*;

// Generic notification codes.
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);

// WM_HELP's record.
constexpr int HELPINFO_WINDOW = 1;
constexpr int HELPINFO_MENUITEM = 2;
struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
static_assert(sizeof(HELPINFO) == 40);
using LPHELPINFO = HELPINFO*;

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// ---- Classes ----------------------------------------------------------------
// The built-in classes: "Button", "Static", "Edit", "ComboBox", "ListBox",
// "#32770" (dialogs), "tooltips_class32", "SysTabControl32",
// "msctls_updown32", "msctls_trackbar32", "SysListView32",
// "SysTreeView32", "SysDateTimePick32".  Class names compare without case.
struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
static_assert(sizeof(WNDCLASSEXW) == 80);

// Registers a class for the process; 0 with ERROR_CLASS_ALREADY_EXISTS for
// a name that is taken, ERROR_INVALID_PARAMETER for a missing name or
// procedure.  The answer is the class atom.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The class's name, like GetWindowTextW (the number of units copied).
int GetClassNameW(HWND window, LPWSTR name, int maxCount);

constexpr int GCL_STYLE = -26;
constexpr int GCLP_WNDPROC = -24;
// GCL_STYLE: the class style, shared by every window of the class.
ULONG_PTR GetClassLongPtrW(HWND window, int index);
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);

// ---- Creating and destroying ------------------------------------------------
// A child (WS_CHILD) gets `parent` as its parent and `menu` as its id; any
// other window gets `parent` as its owner.  WM_NCCREATE, then WM_CREATE (a
// -1 answer destroys the window and answers null), with a CREATESTRUCTW.
// Null with ERROR_CANNOT_FIND_WND_CLASS for an unknown class and
// ERROR_INVALID_WINDOW_HANDLE for a parent that is not a window.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// The layer's own, kept for code that needs only a window record: a plain
// window of the built-in class "PfWindow" with that parent (a child) or none
// (a top-level window), and that module instance.
HWND PfCreateWindow(HWND parent, HINSTANCE instance);

// ---- Relations --------------------------------------------------------------
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// The desktop: a window of the class "#32769" covering the screen, made on
// first use.  It is nobody's parent here: top-level windows answer their
// owner (or null) to GetParent.
HWND GetDesktopWindow();
// The parent of a child, the owner of a top-level window (null for one
// without an owner).
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT command);
// The first child of `parent` with that id (null with
// ERROR_CONTROL_ID_NOT_FOUND, 1421, when there is none).
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);
BOOL IsChild(HWND parent, HWND window);
// Every descendant, depth first in sibling order, until `proc` answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data);
// The next child of `parent` after `after` (the first when null) whose class
// and text match (null means any).  A null parent searches the top-level
// windows.
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName);
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// ---- Long values ------------------------------------------------------------
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// GWLP_WNDPROC answers the procedure the window had and installs the new
// one; GWL_STYLE and GWL_EXSTYLE keep the bits as given.  Non-negative
// indexes address the class's extra bytes (the dialog's DWLP_* slots).  On a
// window that is gone both fail harmlessly: 0 with
// ERROR_INVALID_WINDOW_HANDLE.
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);

// ---- Properties -------------------------------------------------------------
// Named values of a window (names compare without case; an atom given as an
// integer name is kept as "#n").  They die with the window.
BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND window, LPCWSTR name);
HANDLE RemovePropW(HWND window, LPCWSTR name);

// ---- Procedures and messages ------------------------------------------------
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The defaults: WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH keep the window's
// text; WM_KEYDOWN(VK_F1) becomes WM_HELP to the window; WM_HELP and
// WM_CONTEXTMENU go up to the parent; a right-button release becomes
// WM_CONTEXTMENU; WM_CLOSE destroys; WM_NCHITTEST answers HTCLIENT;
// WM_CTLCOLOR* answer the button-face brush.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Synchronous and nestable; 0 for a handle that is not a window.  A chain
// deeper than 256 sends fails (the automation reports it) and answers 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues on the calling thread.  A null window posts a thread message.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
// The next queued message of the calling thread for that window (null: any).
// Never waits.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// As PeekMessageW with PM_REMOVE; when nothing is queued it does not wait
// either: it answers -1 (the modal loops ask the automation driver instead).
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// ---- State ------------------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
// Answers whether the window was visible before.  Sends WM_SHOWWINDOW when
// the state changes.
BOOL ShowWindow(HWND window, int command);
// Visible: the window and every parent have WS_VISIBLE.
BOOL IsWindowVisible(HWND window);
// Answers whether the window was disabled before; sends WM_ENABLE when the
// state changes.  A disabled window gets no input, and disabling the focus
// window takes the focus away.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Through WM_SETTEXT and WM_GETTEXT, so subclasses see them.  GetWindowTextW
// copies at most maxCount - 1 units and a terminator and answers the number
// copied.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND window);

// ---- Focus and activation ---------------------------------------------------
// Answers the window that had the focus; SetFocus(null) is allowed.  A window
// that is gone or disabled does not take the focus (null, no messages).
HWND SetFocus(HWND window);
HWND GetFocus();
// The active top-level window (msgbox.h declares GetActiveWindow): set by
// the modal loops and the host.
HWND SetActiveWindow(HWND window);

// ---- Geometry (a fixed virtual desktop, pixels) -----------------------------
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// Window rectangles in screen coordinates; a child's rectangle is kept
// relative to its parent's client area.
BOOL GetWindowRect(HWND window, RECT* rect);
// The client area: the window less its WS_BORDER, WS_EX_CLIENTEDGE and
// WS_CAPTION borders (1, 2 and 20 pixels), at (0, 0).
BOOL GetClientRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// WM_WINDOWPOSCHANGING first, with a WINDOWPOS that the window may change.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
// The child of `parent` that holds the point (client coordinates of
// `parent`), `parent` itself when no child does, null when the point lies
// outside.  Disabled children are found unless CWP_SKIPDISABLED.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
BOOL PtInRect(const RECT* rect, POINT point);

// ---- The layer's own --------------------------------------------------------
// The deepest visible, enabled window under a point of `top`'s client area
// that takes mouse input (disabled windows pass it to their parent; statics
// without SS_NOTIFY and group boxes are transparent).
HWND PfWindowForInput(HWND top, POINT clientPoint);
// Dispatches the calling thread's posted messages until none is left.
// Answers the number dispatched; more than 100000 in one call is a message
// storm, which the automation reports, and the rest stay queued.
int PfRunUntilIdle();
// The live windows of the process (for leak checks), and a text tree of a
// window and its descendants (class, id, text, state), for failure dumps.
int PfLiveWindowCount();
std::string PfWindowTree(HWND window);
// Marks a window whose text must never appear in the trace (ES_PASSWORD
// edits are marked on their own).
void PfMarkWindowSecret(HWND window, bool secret);
