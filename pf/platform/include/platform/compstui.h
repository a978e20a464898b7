// The core driver's common property-sheet UI, first step: the page host.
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
#include <string>
#include <vector>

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
    // The title the owner set in GET_INFO_HEADER.
    std::u16string title;
    // The pages added, and how many SET_RESULT calls reached the owner.
    int pagesAdded = 0;
    int setResultCalls = 0;
    // The owner's Result after the last reason.
    ULONG_PTR ownerResult = 0;
};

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
