// The sheet context: what every display, control and command of one
// property sheet or print-time dialog shares.  The printer, the sheet's
// window (the first display shown), the kind of sheet (1 document
// properties, 2 printer properties), whether the user may change settings,
// where the sheet was opened from (the launch context, worked out once at
// the first display) and the core driver's common property-sheet handle and
// callback.  The document events and the fax bridge use the printer-only
// form.
#pragma once

#include <string>

#include "platform/printoem.h"
#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

// The plug-in's own module file as a platform path.  A plug-in that the host
// loaded from outside the machine stands for its copy in the driver folder,
// so then the answer is that folder and the plug-in's file name.  Empty when
// neither can be made (or either is 260 characters or longer).
std::u16string GetPlugInModulePath();

// Launch contexts.
constexpr LONG kLaunchPrinterProperties = 0;
constexpr LONG kLaunchPrintingDefaults = 1;
constexpr LONG kLaunchPrintingPreferences = 2;
constexpr LONG kLaunchApplication = 3;
constexpr LONG kLaunchPrintTime = 4;
constexpr LONG kLaunchUnknown = 9;

// Flags of the sheet request's parameter.
constexpr DWORD kDmUserDefault = 0x40;
constexpr DWORD kDmNoPermission = 0x20;
constexpr DWORD kDpsNoPermission = 0x1;

class CSystemUIInfo {
  public:
    // The printer alone (document events): document kind, permission.
    explicit CSystemUIInfo(HANDLE printer) : m_printer(printer) {}
    // A property sheet: the common property-sheet handle, the sheet
    // request's parameter (may be null), its callback and the sheet kind.
    CSystemUIInfo(HANDLE comPropSheet, OEMUIPSPARAM* param, PFNCOMPROPSHEET callback,
                  LONG sheetKind);
    virtual ~CSystemUIInfo() = default;

    HANDLE GetPrinterHandle() const { return m_printer; }
    // The plug-in's path with ".chm" in place of its extension; false and
    // `path` untouched when the plug-in's path is unknown.
    virtual bool GetHelpFile(std::u16string& path) const;

    HWND GetSheetWindow() const { return m_sheetWindow; }
    void SetSheetWindow(HWND window) { m_sheetWindow = window; }
    const std::u16string& GetPrinterName() const { return m_printerName; }
    bool HasPermission() const { return m_permission; }
    void SetPermission(bool permission) { m_permission = permission; }
    LONG GetSheetKind() const { return m_sheetKind; }
    HANDLE GetComPropSheet() const { return m_comPropSheet; }
    PFNCOMPROPSHEET GetComPropSheetCallback() const { return m_callback; }
    OEMUIPSPARAM* GetSheetParam() const { return m_param; }
    bool HasSheetParam() const { return m_hasParam; }

    // Worked out from the window's owners on the first call, then cached.
    LONG GetLaunchContext(HWND window, LONG* subContext = nullptr);
    // The cached value: 9 until GetLaunchContext ran.
    LONG GetKnownLaunchContext() const { return m_launchContext; }
    LONG GetLaunchSubContext() const { return m_subContext; }

  protected:
    HANDLE m_printer = nullptr;
    HWND m_sheetWindow = nullptr;
    std::u16string m_printerName;
    bool m_permission = true;
    LONG m_launchContext = kLaunchUnknown;
    LONG m_subContext = 0;
    LONG m_sheetKind = 1;
    HANDLE m_comPropSheet = nullptr;
    OEMUIPSPARAM* m_param = nullptr;
    PFNCOMPROPSHEET m_callback = nullptr;
    bool m_hasParam = false;
};

// The context of the dialogs shown at print time.
class CPrintingUIInfo : public CSystemUIInfo {
  public:
    // Reads the printer's name (level 4); permission.
    explicit CPrintingUIInfo(HANDLE printer);
};

// Where a sheet was opened from: the launch context of a requested kind
// (0 printer sheet, 1 user default, 2 other document sheet, 3 no sheet
// parameter) for the window's owners; `subContext` 1 to 3 says which
// printing-defaults caption matched (1 none).
LONG GetPropSheetOpenContext(HWND window, const std::u16string& driverName, LONG requestedKind,
                             LONG* subContext);
// The top-level owner's module is the system shell.
bool IsOpenedFromShell(HWND window);
// The caption of the window just below the topmost owner holds a
// printing-defaults caption that the driver name does not account for.
bool MatchOwnerWindowCaption(HWND window, const std::u16string& driverName, LONG* subContext);

}  // namespace Zqpf
