// The core driver's common property-sheet UI: the page host and the
// standard tree-view page.
// It stands in for the platform's sheet service that the core driver runs
// around a plug-in's DocumentPropertySheets and DevicePropertySheets; it is
// not driver code.
//
// One sheet goes through its owner (the PFNPROPSHEETUI, here any callable)
// with PROPSHEETUI_INFO.Reason:
//   INIT (lParam: the caller's lParam) - the owner adds its pages with
//     CPSFUNC_ADD_PROPSHEETPAGEW; a result below 1 ends the sheet;
//   GET_INFO_HEADER (lParam: a PROPSHEETUI_INFO_HEADER) - the owner sets the
//     title;
//   the sheet runs (PropertySheetW over the pages, in the order added);
//   SET_RESULT (lParam: a SETRESULT_INFO) - once for every CPSFUNC_SET_RESULT,
//     at once and re-entrantly, inside the page's PSN_APPLY: a sheet whose N
//     tabs each report a result on apply calls the owner N times;
//   DESTROY (lParam: TRUE when the sheet ended with an apply).
// Every PROPSHEETUI_INFO carries Version 0x0100 and the host's callback.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/printoem.h"
#include "platform/propsheet.h"

constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;

constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;
constexpr WORD PROPSHEETUI_REASON_BEFORE_INIT = 5;

// Functions of the host's callback (PFNCOMPROPSHEET, printoem.h).
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIA = 2;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIW = 3;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIA = 4;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIW = 5;
constexpr UINT CPSFUNC_DELETE_HCOMPROPSHEET = 6;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;

// Results carried by CPSFUNC_SET_RESULT.
constexpr LONG_PTR CPSUI_CANCEL = 0;
constexpr LONG_PTR CPSUI_OK = 1;
constexpr LONG_PTR CPSUI_RESTARTWINDOWS = 2;
constexpr LONG_PTR CPSUI_REBOOTSYSTEM = 3;

// Flags of the sheet requests (OEMUIPSPARAM.dwFlags).
constexpr DWORD DM_ADVANCED = 0x10;
constexpr DWORD DM_NOPERMISSION = 0x20;
constexpr DWORD DM_USER_DEFAULT = 0x40;
constexpr DWORD DPS_NOPERMISSION = 0x1;

// PROPSHEETUI_INFO_HEADER.Flags.
constexpr WORD PSUIHDRF_OBSOLETE = 0x0001;
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;
constexpr WORD PSUIHDRF_USEHICON = 0x0008;
constexpr WORD PSUIHDRF_DEFTITLE = 0x0010;
constexpr WORD PSUIHDRF_EXACT_PTITLE = 0x0020;

struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
};
using PPROPSHEETUI_INFO_HEADER = PROPSHEETUI_INFO_HEADER*;

struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
};
using PSETRESULT_INFO = SETRESULT_INFO*;

using PFNPROPSHEETUI = LONG (*)(PPROPSHEETUI_INFO info, LPARAM lParam);

// ---- The host ---------------------------------------------------------------
// What one run of a sheet gives back.
struct PfComPropSheetRun {
    // What INIT answered (below 1: the sheet never ran).
    LONG initResult = 0;
    // What PropertySheetW answered: 1 after a completed apply, 0 without, -1
    // when the sheet could not be made.
    INT_PTR sheetResult = -1;
    // Whether OK closed the sheet; false for Cancel, also after an Apply
    // (sheetResult is 1 then), and when the sheet never ran.
    bool closedWithOk = false;
    // The title the owner set in GET_INFO_HEADER.
    std::u16string title;
    // The pages added, and how many SET_RESULT calls reached the owner.
    int pagesAdded = 0;
    int setResultCalls = 0;
    // The owner's Result after the last reason.
    ULONG_PTR ownerResult = 0;
};

// The settings a sheet's owner held when its apply completed, as it notes
// them (its features in its own order, each with its value, or none for one
// without a value): the sheet's host compares them with what a new process
// reads, so an OK never reports kept what was not.  A later apply replaces
// what an earlier one noted; taking them clears them.  Values the owner
// marks secret are held here only in memory, never written anywhere.
struct PfAppliedSetting {
    std::string name;
    std::optional<std::string> value;
};
void PfNoteAppliedSettings(std::vector<PfAppliedSetting> settings);
std::vector<PfAppliedSetting> PfTakeAppliedSettings();

class PfComPropSheetHost {
  public:
    using Owner = std::function<LONG(PPROPSHEETUI_INFO info, LPARAM lParam)>;

    // The sheet's owner window (the innermost window of the launch chain,
    // or null).
    explicit PfComPropSheetHost(HWND parent);
    ~PfComPropSheetHost();
    PfComPropSheetHost(const PfComPropSheetHost&) = delete;
    PfComPropSheetHost& operator=(const PfComPropSheetHost&) = delete;

    // Plays INIT (with `initParam`, e.g. the OEMUIPSPARAM, as lParamInit and
    // `lParam` as the call's lParam), GET_INFO_HEADER, the sheet and
    // DESTROY.
    PfComPropSheetRun Run(const Owner& owner, LPARAM initParam, LPARAM lParam = 0);

    // The host's handle (hComPropSheet) and callback (pfnComPropSheet).
    HANDLE Handle() const;
    static LONG_PTR ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

    struct State;

  private:
    State* state_;
};

// ---- The tree-view page (CPSFUNC_ADD_PCOMPROPSHEETUIW) -------------------------
// A caller hands a COMPROPSHEETUI whose one DLGPAGE names the standard tree
// page (DP_STD_TREEVIEWPAGE).  The OPTITEM array is read in place, never
// copied: the caller keeps it alive and may change it between callbacks.
// The page window has these children (layout names in brackets, for the
// automation's selectors):
//   "SysTreeView32" [TreeView]   one tree item per OPTITEM without
//                                OPTIF_HIDE, nested by Level; its text is
//                                the name and, for combo and up-down items,
//                                ": " and the current value;
//   "Button"        [TreePush]   the push button of a TVOT_PUSHBUTTON item;
//   "ComboBox"      [TreeCombo]  the options of a TVOT_COMBOBOX item;
//   "Edit"          [TreeEdit]   with "msctls_updown32" [TreeUpDown], the
//                                value of a TVOT_UDARROW item (taken when the
//                                edit loses the focus or the arrows move);
//   "Button"        [TreeExtCheck] / [TreeExtPush] the item's extension.
// Each editor is shown only while its kind of item is selected.
//
// Callbacks (pfnCallBack with a CPSUICBPARAM, UserData the caller's):
//   SETACTIVE on PSN_SETACTIVE; APPLYNOW on PSN_APPLY;
//   OPTITEM_SETFOCUS when the tree's selection moves, after which the push
//     button gets WM_SETTEXT (the item's name) and SetWindowPos with
//     SWP_SHOWWINDOW;
//   SEL_CHANGED after Sel is written (OldSel the previous one);
//   PUSHBUTTON, EXTPUSH on a click; ECB_CHANGED after OPTIF_ECB_CHECKED is
//     toggled.
// Answers: CPSUICB_ACTION_OPTIF_CHANGED re-reads the items flagged
// OPTIF_CHANGED and clears the flag; CPSUICB_ACTION_REINIT_ITEMS re-reads all
// of them; CPSUICB_ACTION_NO_APPLY_EXIT keeps the sheet open
// (PSNRET_INVALID_NOCHANGEPAGE); anything else accepts.
constexpr WORD DP_STD_TREEVIEWPAGE = 0xFFFF;

constexpr DWORD OPTIF_COLLAPSE = 0x00000001;
constexpr DWORD OPTIF_HIDE = 0x00000002;
constexpr DWORD OPTIF_CALLBACK = 0x00000004;
constexpr DWORD OPTIF_CHANGED = 0x00000008;
constexpr DWORD OPTIF_CHANGEONCE = 0x00000010;
constexpr DWORD OPTIF_DISABLED = 0x00000020;
constexpr DWORD OPTIF_ECB_CHECKED = 0x00000040;
constexpr DWORD OPTIF_EXT_HIDE = 0x00000080;
constexpr DWORD OPTIF_EXT_DISABLED = 0x00000100;
constexpr DWORD OPTIF_SEL_AS_HICON = 0x00000200;
constexpr DWORD OPTIF_EXT_IS_EXTPUSH = 0x00000400;

constexpr BYTE TVOT_2STATES = 0;
constexpr BYTE TVOT_3STATES = 1;
constexpr BYTE TVOT_UDARROW = 2;
constexpr BYTE TVOT_TRACKBAR = 3;
constexpr BYTE TVOT_SCROLLBAR = 4;
constexpr BYTE TVOT_LISTBOX = 5;
constexpr BYTE TVOT_COMBOBOX = 6;
constexpr BYTE TVOT_EDITBOX = 7;
constexpr BYTE TVOT_PUSHBUTTON = 8;
constexpr BYTE TVOT_CHKBOX = 9;

constexpr BYTE OPTPF_HIDE = 0x01;
constexpr BYTE OPTPF_DISABLED = 0x02;
constexpr BYTE OPTPF_ICONID_AS_HICON = 0x04;

constexpr BYTE PUSHBUTTON_TYPE_DLGPROC = 0;
constexpr BYTE PUSHBUTTON_TYPE_CALLBACK = 1;

constexpr WORD CPSUIF_UPDATE_PERMISSION = 0x0001;
constexpr WORD CPSUIF_ICONID_AS_HICON = 0x0002;
constexpr WORD CPSUIF_ABOUT_CALLBACK = 0x0004;

constexpr WORD CPSUICB_REASON_SEL_CHANGED = 0;
constexpr WORD CPSUICB_REASON_PUSHBUTTON = 1;
constexpr WORD CPSUICB_REASON_ECB_CHANGED = 2;
constexpr WORD CPSUICB_REASON_DLGPROC = 3;
constexpr WORD CPSUICB_REASON_UNDO_CHANGES = 4;
constexpr WORD CPSUICB_REASON_EXTPUSH = 5;
constexpr WORD CPSUICB_REASON_APPLYNOW = 6;
constexpr WORD CPSUICB_REASON_OPTITEM_SETFOCUS = 7;
constexpr WORD CPSUICB_REASON_ITEMS_REVERTED = 8;
constexpr WORD CPSUICB_REASON_ABOUT = 9;
constexpr WORD CPSUICB_REASON_SETACTIVE = 10;
constexpr WORD CPSUICB_REASON_KILLACTIVE = 11;

constexpr LONG CPSUICB_ACTION_NONE = 0;
constexpr LONG CPSUICB_ACTION_OPTIF_CHANGED = 1;
constexpr LONG CPSUICB_ACTION_REINIT_ITEMS = 2;
constexpr LONG CPSUICB_ACTION_NO_APPLY_EXIT = 3;
constexpr LONG CPSUICB_ACTION_ITEMS_APPLIED = 4;

// Standard resources of the common UI (icons and one string).
constexpr ULONG_PTR IDI_CPSUI_GENERIC_OPTION = 64072;
constexpr ULONG_PTR IDI_CPSUI_STOP = 64002;
constexpr ULONG_PTR IDI_CPSUI_OPTION = 64077;
constexpr ULONG_PTR IDI_CPSUI_PRINTER_FOLDER = 64062;
constexpr ULONG_PTR IDI_CPSUI_DOCUMENT = 64066;
constexpr UINT IDS_CPSUI_COLON_SEP = 64710;

struct OPTPARAM {
    WORD cbSize;
    BYTE Flags;
    BYTE Style;
    LPWSTR pData;
    ULONG_PTR IconID;
    LPARAM lParam;
    ULONG_PTR dwReserved[2];
};
using POPTPARAM = OPTPARAM*;

struct OPTTYPE {
    WORD cbSize;
    BYTE Type;
    BYTE Flags;
    WORD Count;
    WORD BegCtrlID;
    POPTPARAM pOptParam;
    WORD Style;
    WORD wReserved[3];
    ULONG_PTR dwReserved[3];
};
using POPTTYPE = OPTTYPE*;

struct EXTCHKBOX {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    LPWSTR pSeparator;
    LPWSTR pCheckedName;
    ULONG_PTR IconID;
    WORD wReserved[4];
    ULONG_PTR dwReserved[2];
};
using PEXTCHKBOX = EXTCHKBOX*;

struct EXTPUSH {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    union {
        DLGPROC DlgProc;
        void* pfnCallBack;
    };
    ULONG_PTR IconID;
    union {
        WORD DlgTemplateID;
        HANDLE hDlgTemplate;
    };
    ULONG_PTR dwReserved[3];
};
using PEXTPUSH = EXTPUSH*;

struct OPTITEM {
    WORD cbSize;
    BYTE Level;
    BYTE DlgPageIdx;
    DWORD Flags;
    ULONG_PTR UserData;
    LPWSTR pName;
    union {
        LONG Sel;
        LPWSTR pSel;
    };
    union {
        PEXTCHKBOX pExtChkBox;
        PEXTPUSH pExtPush;
    };
    POPTTYPE pOptType;
    DWORD HelpIndex;
    BYTE DMPubID;
    BYTE UserItemID;
    WORD wReserved;
    void* pOIExt;
    ULONG_PTR dwReserved[3];
};
using POPTITEM = OPTITEM*;

struct DLGPAGE {
    WORD cbSize;
    WORD Flags;
    DLGPROC DlgProc;
    LPWSTR pTabName;
    ULONG_PTR IconID;
    union {
        WORD DlgTemplateID;
        HANDLE hDlgTemplate;
    };
};
using PDLGPAGE = DLGPAGE*;

struct CPSUICBPARAM {
    WORD cbSize;
    WORD Reason;
    HWND hDlg;
    POPTITEM pOptItem;
    WORD cOptItem;
    WORD Flags;
    POPTITEM pCurItem;
    union {
        LONG OldSel;
        LPWSTR pOldSel;
    };
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PCPSUICBPARAM = CPSUICBPARAM*;
using _CPSUICALLBACK = LONG (*)(PCPSUICBPARAM param);

struct COMPROPSHEETUI {
    WORD cbSize;
    WORD Flags;
    HINSTANCE hInstCaller;
    LPWSTR pCallerName;
    ULONG_PTR UserData;
    LPWSTR pHelpFile;
    _CPSUICALLBACK pfnCallBack;
    POPTITEM pOptItem;
    PDLGPAGE pDlgPage;
    WORD cOptItem;
    WORD cDlgPage;
    ULONG_PTR IconID;
    LPWSTR pOptItemName;
    WORD CallerVersion;
    WORD OptItemVersion;
    ULONG_PTR dwReserved[4];
};
using PCOMPROPSHEETUI = COMPROPSHEETUI*;

static_assert(sizeof(OPTPARAM) == 48);
static_assert(sizeof(OPTTYPE) == 48);
static_assert(sizeof(EXTCHKBOX) == 64);
static_assert(sizeof(EXTPUSH) == 64);
static_assert(sizeof(OPTITEM) == 88);
static_assert(sizeof(DLGPAGE) == 40);
static_assert(sizeof(COMPROPSHEETUI) == 128);

// Dialog item ids of the tree page's children.
constexpr int kTreePageTreeId = 1001;
constexpr int kTreePagePushId = 1002;
constexpr int kTreePageComboId = 1003;
constexpr int kTreePageEditId = 1004;
constexpr int kTreePageUpDownId = 1005;
constexpr int kTreePageExtCheckId = 1006;
constexpr int kTreePageExtPushId = 1007;

// Makes the property-sheet page of a tree-view COMPROPSHEETUI (null for a
// record this stand-in cannot show: no callback array, no DLGPAGE, a page
// other than DP_STD_TREEVIEWPAGE, a wrong cbSize).  The page record is
// owned by the handle, as for CreatePropertySheetPageW.
HPROPSHEETPAGE PfCreateTreeViewPage(const COMPROPSHEETUI* record);
// The OPTITEM a tree item of the page stands for (null for none).
const OPTITEM* PfTreePageItem(HWND page, HTREEITEM item);
