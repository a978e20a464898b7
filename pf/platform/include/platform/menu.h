// Pop-up menus: built with CreatePopupMenu, AppendMenuW and
// InsertMenuItemW (texts are copied), shown with TrackPopupMenu, which is
// modal and answered by the automation driver (pfui::AnswerMenu and its
// siblings, automation.h): the answer names an item by its path of texts
// or by its id, or dismisses the menu.  With no answer queued strict mode
// reports "menu ... left open" and the menu is dismissed (0).  Grey items,
// separators and items that open a submenu cannot be chosen: such an
// answer is a failure and the menu is dismissed.  DestroyMenu takes the
// submenus with it.  Handles are never reused; a destroyed or unknown
// handle fails safely (ERROR_INVALID_MENU_HANDLE).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi_draw.h"
#include "platform/window.h"

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_BITMAP = 0x0004;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

// 80 bytes.
struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
static_assert(sizeof(MENUITEMINFOW) == 80);
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// MF_STRING (`item` the text), MF_SEPARATOR, MF_POPUP (`id` the submenu),
// with MF_GRAYED, MF_DISABLED, MF_CHECKED.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item);
// `item` is a position with `byPosition` (past the end appends), else an
// id.  cbSize must be 80.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// Reads what fMask asks.  With MIIM_STRING (or MIIM_TYPE for a text item)
// and a buffer, copies at most cch - 1 characters and a terminator and sets
// cch to the number copied; without a buffer sets cch to the text's length.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
// The item's id; -1 (as UINT) for an item that opens a submenu or none.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Removes an item (RemoveMenu keeps its submenu, DeleteMenu destroys it).
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous state (MF_CHECKED / MF_GRAYED bits), -1 for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
// With TPM_RETURNCMD answers the chosen id, or 0 when dismissed; without
// it answers TRUE for a choice (and posts WM_COMMAND with the id to the
// owner unless TPM_NONOTIFY) and 0 when dismissed.  0 for a handle that is
// no menu or an owner that is no window.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);

// The layer's own: a menu's items as the automation shows them, one line
// each: the text (without "&" marks), "-" for a separator, with
// " [grey]", " [checked]" and " >" (a submenu) marks.
std::vector<std::string> PfMenuLines(HMENU menu);
