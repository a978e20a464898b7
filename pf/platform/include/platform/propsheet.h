// Property sheets and activation contexts.
//
// The sheet frame is a "#32770" window with a tab control (id 0x3020) and
// the buttons OK (1), Cancel (2), Apply (0x3021; absent with
// PSH_NOAPPLYNOW, disabled until PSM_CHANGED) and Help (9, only with
// PSH_HASHELP).  Pages are its direct children, each made from its template
// on its first activation; a page's WM_INITDIALOG lParam points to the
// sheet's copy of the page record, which keeps the caller's lParam.
//
// The notifications reach a page as WM_NOTIFY with a PSHNOTIFY; the page
// answers through DWLP_MSGRESULT:
//  - tab change: PSN_KILLACTIVE to the current page (TRUE keeps it), then
//    PSN_SETACTIVE to the target page (created if needed);
//  - OK or Apply: PSN_KILLACTIVE to the current page (TRUE stops), then
//    PSN_APPLY to every created page in order (PSHNOTIFY.lParam TRUE for
//    OK); PSNRET_INVALID makes the refusing page current and stops,
//    PSNRET_INVALID_NOCHANGEPAGE stops on the current page.  OK closes once
//    every page accepted; Apply does not close and disables Apply again;
//  - Cancel: PSN_QUERYCANCEL to the current page (TRUE vetoes), then
//    PSN_RESET to every created page, and the sheet closes.
// PropertySheetW runs the sheet modally (see dialog.h for the loop) and
// answers 1 after any completed apply, else 0; -1 when the header is
// invalid or no page can be made.
#pragma once

#include "platform/dialog.h"

struct HPROPSHEETPAGE__;
using HPROPSHEETPAGE = HPROPSHEETPAGE__*;
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);

// Page flags.
constexpr DWORD PSP_DEFAULT = 0x00000000;
constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
constexpr DWORD PSP_USEHICON = 0x00000002;
constexpr DWORD PSP_USEICONID = 0x00000004;
constexpr DWORD PSP_USETITLE = 0x00000008;
constexpr DWORD PSP_RTLREADING = 0x00000010;
constexpr DWORD PSP_HASHELP = 0x00000020;
constexpr DWORD PSP_USEREFPARENT = 0x00000040;
constexpr DWORD PSP_USECALLBACK = 0x00000080;
constexpr DWORD PSP_PREMATURE = 0x00000400;
constexpr DWORD PSP_HIDEHEADER = 0x00000800;
constexpr DWORD PSP_USEHEADERTITLE = 0x00001000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x00002000;
constexpr DWORD PSP_USEFUSIONCONTEXT = 0x00004000;

// Messages of a page's callback (PSP_USECALLBACK).
constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

// The page record in its 104-byte form (the 96-byte form without the header
// bitmap is accepted too).
struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        const void* pResource;
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
    LPCWSTR pszHeaderTitle;
    LPCWSTR pszHeaderSubTitle;
    HANDLE hActCtx;
    union {
        HGDIOBJ hbmHeader;
        LPCWSTR pszbmHeader;
    };
};
static_assert(sizeof(PROPSHEETPAGEW) == 104);
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
constexpr DWORD PROPSHEETPAGEW_V3_SIZE = 96;

// Sheet flags.
constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_PROPTITLE = 0x00000001;
constexpr DWORD PSH_USEHICON = 0x00000002;
constexpr DWORD PSH_USEICONID = 0x00000004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_WIZARDHASFINISH = 0x00000010;
constexpr DWORD PSH_WIZARD = 0x00000020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x00000040;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_USECALLBACK = 0x00000100;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSH_MODELESS = 0x00000400;
constexpr DWORD PSH_RTLREADING = 0x00000800;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    };
    union {
        LPCPROPSHEETPAGEW ppsp;
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
    union {
        HGDIOBJ hbmWatermark;
        LPCWSTR pszbmWatermark;
    };
    HGDIOBJ hplWatermark;
    union {
        HGDIOBJ hbmHeader;
        LPCWSTR pszbmHeader;
    };
};
static_assert(sizeof(PROPSHEETHEADERW) == 96);
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;

// Notifications (WM_NOTIFY codes) and their record.
constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID = 1;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

// Messages to the sheet frame.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
constexpr UINT PSM_ADDPAGE = WM_USER + 103;
constexpr UINT PSM_CHANGED = WM_USER + 104;  // wParam: the page; enables Apply
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_SETTITLEW = WM_USER + 120;
static_assert(PSM_CHANGED == 0x468);
// PSM_PRESSBUTTON's buttons.
constexpr int PSBTN_OK = 1;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// Ids of the frame's own controls.
constexpr int IDC_PSHEET_TABCONTROL = 0x3020;
constexpr int IDC_PSHEET_APPLYNOW = 0x3021;

// Copies the record (its first dwSize bytes); null for a size below 96.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
// Frees a page that no sheet took.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Without PSH_PROPSHEETPAGE the header's phpage holds page handles, which
// the sheet takes over (and frees).  nStartPage past the end starts on the
// first page.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header);
// The layer's own: whether the last sheet PropertySheetW ran on this thread
// was closed by OK (every page accepted its PSN_APPLY with TRUE).  The
// answer of PropertySheetW is 1 after any completed apply, so a sheet
// cancelled after Apply answers 1 as well; a host that keeps what the sheet
// changed tells the two apart with this.
bool PfLastPropertySheetClosedWithOk();

// ---- Activation contexts (no side-by-side assemblies here) ------------------
constexpr DWORD ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID = 0x001;
constexpr DWORD ACTCTX_FLAG_LANGID_VALID = 0x002;
constexpr DWORD ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID = 0x004;
constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;
constexpr DWORD ACTCTX_FLAG_SET_PROCESS_DEFAULT = 0x010;
constexpr DWORD ACTCTX_FLAG_APPLICATION_NAME_VALID = 0x020;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x080;
#define RT_MANIFEST MAKEINTRESOURCEW(24)

struct ACTCTXW {
    ULONG cbSize;
    DWORD dwFlags;
    LPCWSTR lpSource;
    USHORT wProcessorArchitecture;
    WORD wLangId;
    LPCWSTR lpAssemblyDirectory;
    LPCWSTR lpResourceName;
    LPCWSTR lpApplicationName;
    HINSTANCE hModule;
};
static_assert(sizeof(ACTCTXW) == 56);
using PCACTCTXW = const ACTCTXW*;

// A context is valid when the module (hModule with ACTCTX_FLAG_HMODULE_VALID,
// else the file lpSource, read as data) holds the manifest resource
// (lpResourceName, default 1; resource type RT_MANIFEST).  Otherwise
// INVALID_HANDLE_VALUE with ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND (ERROR_FILE_NOT_FOUND for a missing file).
// Activating, deactivating and releasing do nothing but check the handle.
HANDLE CreateActCtxW(PCACTCTXW context);
BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
void ReleaseActCtx(HANDLE context);
void AddRefActCtx(HANDLE context);
