// What the Unidrv core driver hands a rendering plug-in and what it asks of
// it: the device object of each device context, the graphics engine's enable
// records (hook table, GDIINFO, DEVINFO), the engine palettes, the plug-in
// interface in its slot order and the driver-helper interface whose spool
// write the plug-in uses.
#pragma once

#include "platform/com.h"
#include "platform/devmode.h"
#include "platform/gdi_draw.h"
#include "platform/logfont.h"
#include "platform/oleauto.h"
#include "platform/printcore.h"
#include "platform/types.h"
#include "platform/window.h"

// ---- Identifiers ----------------------------------------------------------------

// The class the core driver asks a rendering plug-in's module for.
PF_DEFINE_GUID(CLSID_OEMRENDER, 0x6D6ABF26, 0x9F38, 0x11D1, 0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9,
               0x61, 0xEC);
PF_DEFINE_GUID(IID_IPrintOemUni3, 0x4E4A7747, 0xBC76, 0x4AED, 0xAC, 0xC8, 0xC7, 0x6A, 0xF2, 0x2A,
               0xAD, 0x43);
PF_DEFINE_GUID(IID_IPrintOemDriverUni, 0xD67EBBF1, 0x78BF, 0x11D1, 0x94, 0x80, 0x00, 0xA0, 0xC9,
               0x06, 0x40, 0xB8);

// ---- Engine handles ---------------------------------------------------------------

struct HDEV__;
using HDEV = HDEV__*;
struct HSURF__;
using HSURF = HSURF__*;
using DHPDEV = void*;
using PFN = void (*)();

// ---- The graphics engine's enable records -------------------------------------------

// One hook: the engine's function index and the plug-in's function, which
// the engine calls with that index's own signature.
struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
using PDRVFN = DRVFN*;

struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};
using PDRVENABLEDATA = DRVENABLEDATA*;

// The engine's function indices of the hooks a rendering plug-in may serve.
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;

// The engine's answer of DrvDitherColor when the colour is taken as solid.
constexpr ULONG DCR_SOLID = 0;

// Hook bits of the mask a plug-in answers in DriverDMS.
constexpr DWORD HOOK_BITBLT = 0x00000001;
constexpr DWORD HOOK_STRETCHBLT = 0x00000002;
constexpr DWORD HOOK_PLGBLT = 0x00000004;
constexpr DWORD HOOK_TEXTOUT = 0x00000008;
constexpr DWORD HOOK_STROKEPATH = 0x00000020;
constexpr DWORD HOOK_FILLPATH = 0x00000040;
constexpr DWORD HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr DWORD HOOK_LINETO = 0x00000100;
constexpr DWORD HOOK_COPYBITS = 0x00000400;
constexpr DWORD HOOK_STRETCHBLTROP = 0x00002000;
constexpr DWORD HOOK_TRANSPARENTBLT = 0x00008000;
constexpr DWORD HOOK_ALPHABLEND = 0x00010000;
constexpr DWORD HOOK_GRADIENTFILL = 0x00020000;

// The surface description the engine receives at enable.  Only the fields
// the plug-ins fill are declared; the engine reads nothing else.
// Chromaticity x, y and luminance Y of one colour, in units of 1/10000.
struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};

// The device's colour description for the engine's halftoning.
struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;  // millimetres (or micrometres when negative)
    ULONG ulVertSize;
    ULONG ulHorzRes;  // printable width, device pixels
    ULONG ulVertRes;  // printable height, device pixels
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;  // printable area's offset on the paper, device pixels
    SIZEL szlPhysSize;     // paper size, device pixels
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
};

// Graphics capabilities of DEVINFO.
constexpr ULONG GCAPS_BEZIERS = 0x00000001;
constexpr ULONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr ULONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr ULONG GCAPS_WINDINGFILL = 0x00000008;
constexpr ULONG GCAPS_HALFTONE = 0x00000010;
constexpr ULONG GCAPS_OPAQUERECT = 0x00000100;
constexpr ULONG GCAPS_DONTJOURNAL = 0x00002000;

// Dither formats of DEVINFO.
constexpr ULONG BMF_24BPP = 5;

struct DEVINFO {
    ULONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    ULONG flGraphicsCaps2;
};

// Palette modes of EngCreatePalette.
constexpr ULONG PAL_INDEXED = 0x1;
constexpr ULONG PAL_BITFIELDS = 0x2;
constexpr ULONG PAL_RGB = 0x4;
constexpr ULONG PAL_BGR = 0x8;

// An engine palette: `count` indexed entries (PAL_INDEXED) or, for the other
// modes, none.  Null on failure (also under the fault "EngCreatePalette",
// whose error becomes the last error).
HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colors, ULONG red, ULONG green,
                          ULONG blue);
// FALSE for a handle that is not a live engine palette.
BOOL EngDeletePalette(HPALETTE palette);
// The mode of a live engine palette; 0 otherwise.
ULONG PfEngPaletteMode(HPALETTE palette);
// Live engine palettes of the process, for tests that look for leaks.
size_t PfEngPaletteCount();

// ---- The device object of one device context --------------------------------------

struct IPrintOemDriverUni;

// The core driver's record of a device context, handed to every plug-in
// call about it.  `pdevOEM` is what the plug-in answered from EnablePDEV.
struct DEVOBJ {
    DWORD dwSize;
    PVOID pdevOEM;   // the plug-in's PDEV
    HANDLE hEngine;  // the graphics engine's device handle (an HDEV)
    HANDLE hPrinter;
    HANDLE hOEM;  // the plug-in module
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;  // the plug-in's private block inside pPublicDM
    IPrintOemDriverUni* pDrvProcs;
};
using PDEVOBJ = DEVOBJ*;
using PDEVOEM = PVOID;

// ---- Requests of the plug-in interface ----------------------------------------------

// GetInfo modes.
constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
// Helper interfaces a plug-in may ask for in OEMGI_GETREQUESTEDHELPERINTERFACES.
constexpr DWORD OEMPUBLISH_IPRINTCOREHELPER = 0x1;

// GetPDEVAdjustment types served by the rendering plug-ins: the printable
// size (buffer integers 2 and 3) and the paper size (integers 0 and 1).
constexpr DWORD PDEV_ADJUST_PAPER_MARGIN_TYPE = 1;
constexpr DWORD PDEV_HOSTFONT_ENABLED_TYPE = 2;
constexpr DWORD PDEV_USE_TRUE_COLOR_TYPE = 4;
constexpr DWORD PDEV_ADJUST_IMAGEABLE_AREA_TYPE = 8;
constexpr DWORD PDEV_ADJUST_PAPER_SIZE_TYPE = 16;

// ---- Interfaces ------------------------------------------------------------------------

// The core driver's own services for a plug-in, reached through the object
// given to PublishDriverInterface.
struct IPrintOemDriverUni : IUnknown {
    // Sends `size` bytes to the device context's spool stream; `written`
    // receives how many were taken.
    virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) = 0;

  protected:
    ~IPrintOemDriverUni() = default;
};

struct IPrintOemCommon : IUnknown {
    virtual HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) = 0;
    virtual HRESULT DevMode(DWORD mode, POEMDMPARAM param) = 0;

  protected:
    ~IPrintOemCommon() = default;
};

struct IPrintOemEngine : IPrintOemCommon {
    virtual HRESULT EnableDriver(DWORD driverVersion, DWORD size, PDRVENABLEDATA data) = 0;
    virtual HRESULT DisableDriver() = 0;
    virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, LPWSTR printerName, ULONG patternCount,
                               HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                               ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* enableData,
                               PDEVOEM* pdevOEM) = 0;
    virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) = 0;

  protected:
    ~IPrintOemEngine() = default;
};

// The slots 14 and 16 to 25 are optional for a rendering plug-in: the core
// driver calls them only for a plug-in whose GetImplementedMethod names
// them.  Their arguments are not declared here because no plug-in of this
// system serves them; each takes the device object and one argument record.
struct IPrintOemUni : IPrintOemEngine {
    virtual HRESULT PublishDriverInterface(IUnknown* driverObject) = 0;
    virtual HRESULT GetImplementedMethod(LPSTR methodName) = 0;
    virtual HRESULT DriverDMS(PVOID devobj, PVOID buffer, DWORD size, DWORD* needed) = 0;
    virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD count, DWORD* params,
                                    INT* result) = 0;
    virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) = 0;
    virtual HRESULT Compression(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT TextOutAsBitmap(PDEVOBJ pdevobj, PVOID args) = 0;

  protected:
    ~IPrintOemUni() = default;
};

// Slots 26 and 27: two further optional methods.
struct IPrintOemUni2 : IPrintOemUni {
    virtual HRESULT OptionalMethod26(PDEVOBJ pdevobj, PVOID args) = 0;
    virtual HRESULT OptionalMethod27(PDEVOBJ pdevobj, PVOID args) = 0;

  protected:
    ~IPrintOemUni2() = default;
};

// Slot 28 the paper-geometry adjustment, slot 29 one further optional method.
struct IPrintOemUni3 : IPrintOemUni2 {
    virtual HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, PVOID buffer, DWORD size,
                                      BOOL* adjustmentDone) = 0;
    virtual HRESULT OptionalMethod29(PDEVOBJ pdevobj, PVOID args) = 0;

  protected:
    ~IPrintOemUni3() = default;
};

// ---- The user-interface plug-in --------------------------------------------------------
//
// What a core driver asks of its user-interface plug-in: the classes its
// module serves, the records of the sheet, tree-view and job-attribute
// requests and the interface in its slot order.

// The classes a user-interface plug-in's module is asked for.
PF_DEFINE_GUID(CLSID_OEMUI, 0xABCE80D7, 0x9F46, 0x11D1, 0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61,
               0xEC);
PF_DEFINE_GUID(CLSID_OEMPTPROVIDER, 0x91723892, 0x45D2, 0x48E2, 0x9E, 0xC9, 0x56, 0x23, 0x79, 0xDA,
               0xF9, 0x92);
PF_DEFINE_GUID(IID_IPrintOemUI, 0xC6A7A9D0, 0x774C, 0x11D1, 0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06,
               0x40, 0xB8);
PF_DEFINE_GUID(IID_IPrintOemUI2, 0x292515F9, 0xB54B, 0x489B, 0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21,
               0x39, 0x5E);

// CommonUIProp modes.
constexpr DWORD OEMCUIP_DOCPROP = 1;
constexpr DWORD OEMCUIP_PRNPROP = 2;

// PrinterEvent events.
constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr INT PRINTER_EVENT_INITIALIZE = 3;
constexpr INT PRINTER_EVENT_DELETE = 4;

// The tree-view request of CommonUIProp.  The plug-in's item array null
// asks how many items the plug-in wants reserved (into cOEMOptItems).
struct OEMCUIPPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    LPWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;
    DWORD dwFlags;
    PVOID pDrvOptItems;
    DWORD cDrvOptItems;
    PVOID pOEMOptItems;
    DWORD cOEMOptItems;
    PVOID pOEMUserData;
    PVOID OEMCUIPCallback;
};
using POEMCUIPPARAM = OEMCUIPPARAM*;

// The sheet request's own parameters, reached through lParamInit.
struct OEMUIPSPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    LPWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;
    PVOID pOEMUserData;
    DWORD dwFlags;
    PVOID pOemEntry;
};
using POEMUIPSPARAM = OEMUIPSPARAM*;

// The common property-sheet UI's callback of the sheet requests.
using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;  // an OEMUIPSPARAM*
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;

// QueryJobAttributes level 1: how the pages and copies are split between
// the application's job and the driver.
struct ATTRIBUTE_INFO_1 {
    DWORD dwJobNumberOfPagesPerSide;
    DWORD dwDrvNumberOfPagesPerSide;
    DWORD dwNupBorderFlags;
    DWORD dwJobPageOrderFlags;
    DWORD dwDrvPageOrderFlags;
    DWORD dwJobNumberOfCopies;
    DWORD dwDrvNumberOfCopies;
};

// The first members of the upgrade information of UpgradePrinter (its
// levels 1 and 2 both begin with the printer name).
struct DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
};

// The slots not used by this system's plug-in take their platform
// arguments as untyped records.  DeviceCapabilities carries the size of the
// caller's buffer beside it (see devcaps_query.h).
struct IPrintOemUI : IPrintOemCommon {
    virtual HRESULT PublishDriverInterface(IUnknown* driverObject) = 0;
    virtual HRESULT CommonUIProp(DWORD mode, POEMCUIPPARAM param) = 0;
    virtual HRESULT DocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) = 0;
    virtual HRESULT DevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) = 0;
    virtual HRESULT DevQueryPrintEx(POEMUIOBJ uiObject, PVOID queryInfo, PDEVMODEW publicDevmode,
                                    PVOID privateDevmode) = 0;
    virtual HRESULT DeviceCapabilities(POEMUIOBJ uiObject, HANDLE printer, LPWSTR deviceName,
                                       WORD capability, PVOID output, DWORD outputSize,
                                       PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD old,
                                       DWORD* result) = 0;
    virtual HRESULT UpgradePrinter(DWORD level, PBYTE upgradeInfo) = 0;
    virtual HRESULT PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam) = 0;
    virtual HRESULT DriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM lParam) = 0;
    virtual HRESULT QueryColorProfile(HANDLE printer, POEMUIOBJ uiObject, PDEVMODEW publicDevmode,
                                      PVOID privateDevmode, ULONG queryMode, PVOID buffer,
                                      ULONG* size, ULONG* flags) = 0;
    virtual HRESULT FontInstallerDlgProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) = 0;
    virtual HRESULT UpdateExternalFonts(HANDLE printer, HANDLE heap, LPWSTR cartridges) = 0;

  protected:
    ~IPrintOemUI() = default;
};

struct IPrintOemUI2 : IPrintOemUI {
    virtual HRESULT QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level,
                                       LPBYTE info) = 0;
    virtual HRESULT HideStandardUI(DWORD mode) = 0;
    virtual HRESULT DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in,
                                  ULONG outSize, PVOID out, INT* result) = 0;

  protected:
    ~IPrintOemUI2() = default;
};

// ---- The print-ticket provider -------------------------------------------------------------
//
// The second class of a user-interface plug-in's module (CLSID_OEMPTPROVIDER):
// the print-ticket machinery binds it to a printer, hands it the core
// driver's helper and lets it complete the tickets and capabilities the
// core driver converts.

struct IXMLDOMDocument2;

PF_DEFINE_GUID(IID_IPrintOemPrintTicketProvider, 0xBCF5E011, 0xF60A, 0x49FF, 0xAB, 0x2F, 0xE0,
               0x6F, 0x4A, 0xBD, 0xF2, 0x81);

enum OEMPTOPTS : DWORD { OEMPT_DEFAULT = 0, OEMPT_NOSNAPSHOT = 1 };

constexpr HRESULT E_VERSION_NOT_SUPPORTED = static_cast<HRESULT>(0x80040001);
constexpr HRESULT S_PT_NO_CONFLICT = static_cast<HRESULT>(0x00040001);
// A document that is no print ticket, or no print capabilities document.
constexpr HRESULT E_PRINTTICKET_FORMAT = static_cast<HRESULT>(0x80040003);
constexpr HRESULT E_PRINTCAPABILITIES_FORMAT = static_cast<HRESULT>(0x80040004);

struct IPrintOemPrintTicketProvider : IUnknown {
    // The provider's interface versions, in task memory the caller frees.
    virtual HRESULT GetSupportedVersions(HANDLE printer, DWORD** versions, DWORD* count) = 0;
    // The namespaces it declares: an array in task memory of counted strings,
    // both the caller's to free.
    virtual HRESULT BindPrinter(HANDLE printer, DWORD version, OEMPTOPTS* options,
                                DWORD* namespaceCount, BSTR** namespaces) = 0;
    virtual HRESULT PublishPrintTicketHelperInterface(IUnknown* helper) = 0;
    virtual HRESULT QueryDeviceDefaultNamespace(BSTR* uri) = 0;
    virtual HRESULT ConvertPrintTicketToDevMode(IXMLDOMDocument2* ticket, ULONG devmodeSize,
                                                PDEVMODEW devmode, ULONG privateSize,
                                                PVOID privateDevmode) = 0;
    virtual HRESULT ConvertDevModeToPrintTicket(ULONG devmodeSize, PDEVMODEW devmode,
                                                ULONG privateSize, PVOID privateDevmode,
                                                IXMLDOMDocument2* ticket) = 0;
    virtual HRESULT CompletePrintCapabilities(IXMLDOMDocument2* ticket,
                                              IXMLDOMDocument2* capabilities) = 0;
    virtual HRESULT ExpandIntentOptions(IXMLDOMDocument2* ticket) = 0;
    virtual HRESULT ValidatePrintTicket(IXMLDOMDocument2* ticket) = 0;

  protected:
    ~IPrintOemPrintTicketProvider() = default;
};
