// The render plug-in's outermost layer: the module's state, the class factory
// and the plug-in object that answers the core driver.  The object keeps the
// core driver's helper interfaces, answers the private-DEVMODE requests
// through the framework's DEVMODE handler, hands the graphics engine the
// plug-in's hooks and hook mask, and leaves the device contexts to the PDEV
// life cycle.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/library.h"
#include "platform/printoem.h"
#include "platform/types.h"
#include "render/frontend/pdev_lifecycle.h"

namespace Zqpf {

class CDevmodeHandler;
class CDeviceDescription_PlugIn;

// ---- Module state ---------------------------------------------------------------

// Objects alive and LockServer balance; the module may go only while both are 0.
LONG GetLiveObjectCount();
LONG GetServerLockCount();
// Serialises opening a printer's device data.
std::mutex& DeviceDataLock();
// Serialises the shared glyph-set answer of the device fonts.
std::mutex& GlyphSetLock();
// Guards the replacement of a plug-in PDEV's private DEVMODE copy and the
// take-over of a document's settings.
std::mutex& PdevLock();

// What the module entry does at load and unload.
void RenderModuleAttach(HMODULE module);
void RenderModuleDetach();

// ---- The two exports, as the module's entry points answer them -------------------

HRESULT RenderGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
HRESULT RenderCanUnloadNow();

// ---- Hooks ----------------------------------------------------------------------

// The hooks handed to the engine: the full table (25) on a host that the
// host test recognises, else the basic table (21).  Entries whose hook is
// not installed yet carry a null function.
const DRVFN* GetRenderHookTable(bool full, ULONG* count);
// Installs the function that serves an engine index in both tables; false
// for an index that neither table has.
bool SetRenderHook(ULONG index, PFN function);

// The hook mask without the transparency bits.
constexpr DWORD kBasicHookMask = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                                 HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS |
                                 HOOK_STRETCHBLTROP;
constexpr DWORD kFullHookMask = kBasicHookMask | HOOK_PLGBLT | HOOK_LINETO | HOOK_TRANSPARENTBLT |
                                HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
static_assert(kBasicHookMask == 0x24EB && kFullHookMask == 0x3A5EF);

// The driver version written into the engine's enable record.
constexpr ULONG kRenderDriverVersion = 0x10000;

// ---- The class factory ------------------------------------------------------------

class COemCF final : public IClassFactory {
  public:
    COemCF() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

  private:
    ~COemCF() = default;
    std::atomic<LONG> m_refs{1};
};

// ---- The plug-in object -------------------------------------------------------------

class COemUni3 final : public IPrintOemUni3 {
  public:
    COemUni3();

    // Slots in the interface's order.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) override;
    HRESULT DevMode(DWORD mode, POEMDMPARAM param) override;
    HRESULT EnableDriver(DWORD driverVersion, DWORD size, PDRVENABLEDATA data) override;
    HRESULT DisableDriver() override;
    HRESULT EnablePDEV(PDEVOBJ pdevobj, LPWSTR printerName, ULONG patternCount, HSURF* patterns,
                       ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                       DRVENABLEDATA* enableData, PDEVOEM* pdevOEM) override;
    HRESULT DisablePDEV(PDEVOBJ pdevobj) override;
    HRESULT ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) override;
    HRESULT PublishDriverInterface(IUnknown* driverObject) override;
    HRESULT GetImplementedMethod(LPSTR methodName) override;
    HRESULT DriverDMS(PVOID devobj, PVOID buffer, DWORD size, DWORD* needed) override;
    HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD count, DWORD* params,
                            INT* result) override;
    HRESULT ImageProcessing(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) override;
    HRESULT Compression(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT HalftonePattern(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT MemoryUsage(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT TTYGetInfo(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT OutputCharStr(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT SendFontCmd(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT TextOutAsBitmap(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT OptionalMethod26(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT OptionalMethod27(PDEVOBJ pdevobj, PVOID args) override;
    HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, PVOID buffer, DWORD size,
                              BOOL* adjustmentDone) override;
    HRESULT OptionalMethod29(PDEVOBJ pdevobj, PVOID args) override;

    // For tests and the host: what the object keeps.
    IPrintOemDriverUni* GetDriverHelper() const { return m_driverHelper; }
    IPrintCoreHelperUni* GetCoreHelper() const { return m_coreHelper; }
    const SurfaceSizeCache& GetSurfaceSizeCache() const { return m_surfaceCache; }

  private:
    ~COemUni3();
    // The optional slots share one body.
    HRESULT NotImplemented();

    CDeviceDescription_PlugIn* m_description = nullptr;
    std::atomic<LONG> m_refs{1};
    IPrintOemDriverUni* m_driverHelper = nullptr;
    std::unique_ptr<CDevmodeHandler> m_devmodeHandler;
    IPrintCoreHelperUni* m_coreHelper = nullptr;
    SurfaceSizeCache m_surfaceCache;
};

}  // namespace Zqpf
