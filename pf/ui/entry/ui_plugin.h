// The user-interface plug-in's outermost layer: the module's state, the class
// factory and the plug-in object through which a core driver drives the
// user interface.  The object keeps the core driver's helper interfaces,
// answers the private-DEVMODE requests through the framework's DEVMODE
// handler, answers the capability queries it owns, reacts to printer events
// and hands document events to the document-event dispatch.  It owns the
// device-model manager and the data manager that all user-interface code
// reaches the settings through.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/library.h"
#include "platform/printoem.h"
#include "platform/types.h"
#include "ui/entry/ui_process_objects.h"

namespace Zqpf {

class CDevmodeHandler;
class CDevCaps_Handler;
class CDeviceDescription_PlugIn;
class CLayoutHandler;
class ICstHandler;
class CResourceHandler;

// ---- Module state ---------------------------------------------------------------

// The core driver the module serves, as far as it is known.
constexpr LONG kUiCoreKindUnidrv = 0;
constexpr LONG kUiCoreKindPostScript = 1;
constexpr LONG kUiCoreKindUnknown = 2;

LONG GetUiCoreDriverKind();
void SetUiCoreDriverKind(LONG kind);
// Plug-in objects alive and LockServer balance.
LONG GetUiLiveObjectCount();
LONG GetUiServerLockCount();

// What the module entry does at load and unload.
void UiModuleAttach(HMODULE module);
void UiModuleDetach();
HMODULE GetUiModule();

// The two exports, as the module's entry points answer them.
HRESULT UiGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
HRESULT UiCanUnloadNow();

// The ways the delayed unload reaches the system, replaceable by tests.
// `versionAtLeast61` answers whether the system is version 6.1 or later;
// `loadSelf` takes one more reference to the module's own file (null on
// failure); `startThread` runs the body on a thread of its own (false when no
// thread could be started); `release` drops the reference of `loadSelf`.
struct UiUnloadServices {
    std::function<bool()> versionAtLeast61;
    std::function<HMODULE(const std::u16string& file)> loadSelf;
    std::function<bool(std::function<void()> body)> startThread;
    std::function<void(HMODULE module)> release;
    DWORD delayMs = 2000;
};
void SetUiUnloadServices(const UiUnloadServices& services);
void ResetUiUnloadServices();
// 1 while a delayed-unload reference is held.
LONG GetUiDelayedUnloadPending();

// The print-ticket provider of the module's second class: the factory asks
// it for the interfaces the plug-in object does not answer.  Null puts the
// module's own provider back (tests install their own).  The maker answers
// a new object with one reference, or null.
using UiPrintTicketProviderMaker = IUnknown* (*)();
void SetUiPrintTicketProviderMaker(UiPrintTicketProviderMaker maker);
// A provider object counts as a living object of the module while it lives.
void UiObjectCreated();
void UiObjectDestroyed();

// The document-event dispatch as the plug-in object and the unload answer
// reach it: the event's answer under the core driver's kind, and the module
// references its live states hold.
int UiDispatchDocumentEvent(HANDLE printer, HDC dc, int event, DWORD inSize, PVOID in,
                            DWORD outSize, PVOID out, IPrintCoreHelper* core, bool isPostScript);
int UiDocEventModuleReferences();

// ---- Property sheets ------------------------------------------------------------

// The object's one document or device sheet: the core driver's sheet
// requests are handed to its dispatch.
class IUiPropertySheet {
  public:
    virtual ~IUiPropertySheet() = default;
    virtual LONG Dispatch(PPROPSHEETUI_INFO info, LPARAM lParam) = 0;
};

// Sheet kinds.
constexpr int kUiDocumentSheet = 1;
constexpr int kUiDeviceSheet = 2;

// Makes the sheet of a kind from the common UI's handle, the sheet request's
// parameters, its callback and the object's data manager.  Without a maker
// set (tests may set one) the object makes the plug-in's own sheet.
using UiPropertySheetMaker = std::function<std::unique_ptr<IUiPropertySheet>(
    HANDLE sheet, OEMUIPSPARAM* param, PFNCOMPROPSHEET callback, int kind, IDataMgr* dataMgr)>;
void SetUiPropertySheetMaker(UiPropertySheetMaker maker);

// ---- The class factory ------------------------------------------------------------

class COemUICF final : public IClassFactory {
  public:
    COemUICF() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

  private:
    ~COemUICF() = default;
    std::atomic<LONG> m_refs{1};
};

// ---- The plug-in object -------------------------------------------------------------

// Settings source types of the device-model manager's loads and saves.
constexpr LONG kUiSourcePrinterProperties = 0;
constexpr LONG kUiSourcePrintTime = 4;
constexpr LONG kUiSourcePrinterInitialize = 7;
constexpr LONG kUiSourceDriverUpgrade = 8;
// The launch context of a manager that has not loaded settings yet.
constexpr LONG kUiSourceNotLoaded = 9;

// The method trace ("DDI_UM_TRACE_LOG.txt"), switched once per process when
// the first DEVMODE handler is made; tests may switch it directly.
bool IsUiTraceOn();
void SetUiTraceForTest(bool on);
// The inner answer of a DevMode request the object does not know.
constexpr HRESULT kUiUnknownRequest = static_cast<HRESULT>(0x00000002);

// True for the capability indices the plug-in answers itself.
bool IsPluginDevCapsIndexOfUi(WORD index, bool isPostScript);

class IOemUI final : public IPrintOemUI2 {
  public:
    IOemUI();

    // Slots in the interface's order.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) override;
    HRESULT DevMode(DWORD mode, POEMDMPARAM param) override;
    HRESULT PublishDriverInterface(IUnknown* driverObject) override;
    HRESULT CommonUIProp(DWORD mode, POEMCUIPPARAM param) override;
    HRESULT DocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override;
    HRESULT DevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override;
    HRESULT DevQueryPrintEx(POEMUIOBJ uiObject, PVOID queryInfo, PDEVMODEW publicDevmode,
                            PVOID privateDevmode) override;
    HRESULT DeviceCapabilities(POEMUIOBJ uiObject, HANDLE printer, LPWSTR deviceName,
                               WORD capability, PVOID output, DWORD outputSize,
                               PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD old,
                               DWORD* result) override;
    HRESULT UpgradePrinter(DWORD level, PBYTE upgradeInfo) override;
    HRESULT PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam) override;
    HRESULT DriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM lParam) override;
    HRESULT QueryColorProfile(HANDLE printer, POEMUIOBJ uiObject, PDEVMODEW publicDevmode,
                              PVOID privateDevmode, ULONG queryMode, PVOID buffer, ULONG* size,
                              ULONG* flags) override;
    HRESULT FontInstallerDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT UpdateExternalFonts(HANDLE printer, HANDLE heap, LPWSTR cartridges) override;
    HRESULT QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level,
                               LPBYTE info) override;
    HRESULT HideStandardUI(DWORD mode) override;
    HRESULT DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in, ULONG outSize,
                          PVOID out, INT* result) override;

    // For tests and the host: what the object keeps.
    IPrintCoreHelper* GetCoreHelper() const { return m_coreHelper; }
    IPrintCoreUI2* GetCoreUI() const { return m_coreUI; }
    bool IsPostScript() const { return m_isPostScript; }
    CDeviceModelMgr& GetDeviceModelMgr() { return m_manager; }
    CDataMgr& GetDataMgr() { return m_dataMgr; }
    bool HasPropertySheet() const { return m_sheet != nullptr; }
    bool HasDevCapsHandler() const { return m_devCaps != nullptr; }

  private:
    ~IOemUI();

    HRESULT NotImplemented();
    // The DevMode request inside the lock; kUiUnknownRequest for a request
    // of no known mode while the trace is off.
    HRESULT DevModeRequest(DWORD mode, POEMDMPARAM param);
    void LoadDescription(HANDLE printer);
    HRESULT InitializeDeviceModel(BYTE* privateDevmode);
    void CreateServices();
    HRESULT AnswerDeviceCapabilities(HANDLE printer, WORD index, PVOID output, DWORD outputSize,
                                     PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD old,
                                     DWORD* result);
    void RefreshDevCapsCache(HANDLE printer);
    HRESULT QueryCollateCopies(ATTRIBUTE_INFO_1* info);
    LONG PropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam, int kind);
    bool EnsureDevmodeHandler(HANDLE printer);
    void InitializePrinter(HANDLE printer);

    std::atomic<LONG> m_refs{1};
    IPrintCoreHelper* m_coreHelper = nullptr;
    IPrintCoreUI2* m_coreUI = nullptr;
    std::unique_ptr<IUiPropertySheet> m_sheet;
    CDeviceModelMgr m_manager;
    std::unique_ptr<CDevmodeHandler> m_devmodeHandler;
    CDeviceDescription_PlugIn* m_description = nullptr;
    bool m_descriptionFetched = false;
    std::unique_ptr<CLayoutHandler> m_layoutHandler;
    std::unique_ptr<ICstHandler> m_cstHandler;
    std::unique_ptr<CResourceHandler> m_resourceHandler;
    CDataMgr m_dataMgr;
    bool m_isPostScript = false;
    std::unique_ptr<CDevCaps_Handler> m_devCaps;
};

}  // namespace Zqpf
