/*
 * Answers the core printer driver as a COM plug-in: a class factory makes the plug-in object, and
 * that object serves the driver's calls. The driver first publishes its helper interfaces, which
 * the object keeps and later uses to build and merge private DEVMODEs, write spool data and
 * measure the surface. The hook tables and the hook mask must agree on the kind of host, so both
 * ask UseFullHookTable. Two module-wide counters, live objects and server locks, decide when the
 * module may unload. Device contexts themselves are handled by the PDEV functions that the object
 * forwards to.
 */
#include "render/frontend/render_plugin.h"

#include <clocale>
#include <cstring>
#include <new>
#include <string>

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/log.h"
#include "framework/devicemodel/devmode/devmode_defaults_source.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_support.h"
#include "render/frontend/render_trace.h"

namespace Zqpf {

// ---- Module state ---------------------------------------------------------------

namespace {

// Raised by the COemUni3 constructor and lowered by its destructor. Class factories are not
// counted here, so a client that keeps only a factory has to call LockServer to hold the module.
std::atomic<LONG> g_liveObjects{0};
std::atomic<LONG> g_serverLocks{0};

}  // namespace

LONG GetLiveObjectCount() { return g_liveObjects.load(); }
LONG GetServerLockCount() { return g_serverLocks.load(); }

// The three lock functions build their mutex on the first call, which the language makes
// thread-safe, so no caller depends on the order in which static objects are constructed.
std::mutex& DeviceDataLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& GlyphSetLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& PdevLock() {
    static std::mutex lock;
    return lock;
}

// The module handle is stored before anything else, so a folder lookup made by a later step
// already resolves against this module.
void RenderModuleAttach(HMODULE module) {
    SetRenderModule(module);
    // The hook tables get their functions and the job control its partners.
    InstallRenderEngine();
    // Character classification of the run-time library follows the user.
    std::setlocale(LC_CTYPE, "");
}

void RenderModuleDetach() {
    // The shared glyph set of the device fonts is released by its owner
    // under the glyph-set lock; nothing else outlives the module here.
    std::lock_guard<std::mutex> guard(GlyphSetLock());
}

// ---- Exports ----------------------------------------------------------------------

HRESULT RenderGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Just one class is served. The output pointer is already null here, so a caller that ignores
    // the error does not pick up a stale pointer.
    if (!IsEqualCLSID(clsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
    COemCF* factory = new (std::nothrow) COemCF();
    if (factory == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // The factory starts with one reference. After a successful query it has two and this drops it
    // to one, owned by the caller; after a failed query it drops to zero and the factory deletes
    // itself.
    factory->Release();
    return hr;
}

// Both counters must be zero. One live object or one outstanding LockServer(TRUE) is enough to
// answer S_FALSE.
HRESULT RenderCanUnloadNow() {
    return g_liveObjects.load() == 0 && g_serverLocks.load() == 0 ? S_OK : S_FALSE;
}

// ---- Hook tables -----------------------------------------------------------------

namespace {

// The engine's solid-colour answer, whatever colour is asked.
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_SOLID; }

// The engine's table stores one generic function type, and the index beside each entry tells the
// engine the real signature. The parameter type here makes the compiler check the signature before
// the cast discards it.
PFN AsPfn(ULONG (*function)(DHPDEV, ULONG, ULONG, ULONG*)) {
    return reinterpret_cast<PFN>(function);
}

// Null entries are filled in place by SetRenderHook. The array is static and is handed to the
// engine by pointer, so it must neither move nor be rebuilt once EnableDriver has run.
DRVFN g_fullTable[] = {
    {INDEX_DrvAlphaBlend, nullptr},
    {INDEX_DrvBitBlt, nullptr},
    {INDEX_DrvCopyBits, nullptr},
    {INDEX_DrvDitherColor, AsPfn(&DrvDitherColor)},
    {INDEX_DrvFillPath, nullptr},
    {INDEX_DrvGetGlyphMode, nullptr},
    {INDEX_DrvGradientFill, nullptr},
    {INDEX_DrvLineTo, nullptr},
    {INDEX_DrvPlgBlt, nullptr},
    {INDEX_DrvQueryAdvanceWidths, nullptr},
    {INDEX_DrvQueryFont, nullptr},
    {INDEX_DrvQueryFontData, nullptr},
    {INDEX_DrvQueryFontTree, nullptr},
    {INDEX_DrvRealizeBrush, nullptr},
    {INDEX_DrvStretchBlt, nullptr},
    {INDEX_DrvStretchBltROP, nullptr},
    {INDEX_DrvStrokeAndFillPath, nullptr},
    {INDEX_DrvStrokePath, nullptr},
    {INDEX_DrvTextOut, nullptr},
    {INDEX_DrvTransparentBlt, nullptr},
    {INDEX_DrvStartDoc, nullptr},
    {INDEX_DrvEndDoc, nullptr},
    {INDEX_DrvStartPage, nullptr},
    {INDEX_DrvSendPage, nullptr},
    {INDEX_DrvEscape, nullptr},
};
// Pins the number of hooks the header promises, so an entry added or lost stops the build.
static_assert(sizeof(g_fullTable) / sizeof(g_fullTable[0]) == 25);

// The full table without DrvDitherColor, DrvGradientFill, DrvLineTo and DrvPlgBlt. Alpha blend and
// transparent blit stay listed although the basic mask lacks their bits, because DriverDMS may add
// those bits for a device that asks for them.
DRVFN g_basicTable[] = {
    {INDEX_DrvAlphaBlend, nullptr},
    {INDEX_DrvBitBlt, nullptr},
    {INDEX_DrvCopyBits, nullptr},
    {INDEX_DrvFillPath, nullptr},
    {INDEX_DrvGetGlyphMode, nullptr},
    {INDEX_DrvQueryAdvanceWidths, nullptr},
    {INDEX_DrvQueryFont, nullptr},
    {INDEX_DrvQueryFontData, nullptr},
    {INDEX_DrvQueryFontTree, nullptr},
    {INDEX_DrvRealizeBrush, nullptr},
    {INDEX_DrvStretchBlt, nullptr},
    {INDEX_DrvStretchBltROP, nullptr},
    {INDEX_DrvStrokeAndFillPath, nullptr},
    {INDEX_DrvStrokePath, nullptr},
    {INDEX_DrvTextOut, nullptr},
    {INDEX_DrvTransparentBlt, nullptr},
    {INDEX_DrvStartDoc, nullptr},
    {INDEX_DrvEndDoc, nullptr},
    {INDEX_DrvStartPage, nullptr},
    {INDEX_DrvSendPage, nullptr},
    {INDEX_DrvEscape, nullptr},
};
static_assert(sizeof(g_basicTable) / sizeof(g_basicTable[0]) == 21);

}  // namespace

// The count is optional but has to match the table returned: 25 for the full one, 21 for the basic
// one.
const DRVFN* GetRenderHookTable(bool full, ULONG* count) {
    if (count != nullptr) {
        *count = full ? static_cast<ULONG>(std::size(g_fullTable))
                      : static_cast<ULONG>(std::size(g_basicTable));
    }
    return full ? g_fullTable : g_basicTable;
}

// Both tables are searched to the end, since most indexes appear in each. An index held by the
// full table alone, such as INDEX_DrvLineTo, still gives true. A second call for the same index
// replaces the earlier function. No lock is taken, so hooks belong in place before the tables are
// in use.
bool SetRenderHook(ULONG index, PFN function) {
    bool found = false;
    for (DRVFN& entry : g_fullTable) {
        if (entry.iFunc == index) {
            entry.pfn = function;
            found = true;
        }
    }
    for (DRVFN& entry : g_basicTable) {
        if (entry.iFunc == index) {
            entry.pfn = function;
            found = true;
        }
    }
    return found;
}

// ---- COemCF -------------------------------------------------------------------------

HRESULT COemCF::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG COemCF::AddRef() { return static_cast<ULONG>(++m_refs); }

// The new count is kept in a local because the object may be gone by the time the value is
// returned.
ULONG COemCF::Release() {
    LONG refs = --m_refs;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

HRESULT COemCF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The object has no support for an outer unknown, so aggregation is refused before anything is
    // allocated.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    COemUni3* object = new (std::nothrow) COemUni3();
    if (object == nullptr) return E_OUTOFMEMORY;
    // The constructor's own reference keeps the object alive during the query; the Release below
    // then leaves the caller's reference as the sole one.
    HRESULT hr = object->QueryInterface(riid, ppv);
    // A failed query leaves the object without a holder, so it goes here.
    object->Release();
    return hr;
}

HRESULT COemCF::LockServer(BOOL lock) {
    if (lock) {
        // The balance is a plain counter, so each TRUE needs its own FALSE before the module can
        // unload.
        ++g_serverLocks;
    } else {
        --g_serverLocks;
    }
    return S_OK;
}

// ---- COemUni3 -------------------------------------------------------------------------

COemUni3::COemUni3() { ++g_liveObjects; }

COemUni3::~COemUni3() { --g_liveObjects; }

HRESULT COemUni3::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUni3)) {
        *ppv = static_cast<IPrintOemUni3*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG COemUni3::AddRef() { return static_cast<ULONG>(++m_refs); }

// The last release gives back what the object holds before it is deleted. The DEVMODE handler goes
// before the core helper, which DevMode passes to it during a merge. The description pointer is
// not freed, as it comes from the shared singleton.
ULONG COemUni3::Release() {
    LONG refs = --m_refs;
    if (refs == 0) {
        if (m_driverHelper != nullptr) m_driverHelper->Release();
        m_driverHelper = nullptr;
        m_devmodeHandler.reset();
        if (m_coreHelper != nullptr) m_coreHelper->Release();
        m_coreHelper = nullptr;
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HRESULT COemUni3::GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
    return AnswerPlugInInfo(mode, buffer, size, needed);
}

HRESULT COemUni3::DevMode(DWORD mode, POEMDMPARAM param) {
    // Without its record or a handler nothing was answered: say so.
    if (param == nullptr) return E_POINTER;
    // The handler is made on the first request, from that request's printer handle, and then kept
    // until the last Release. A failed construction leaves the pointer empty, so the next call
    // tries again.
    if (!m_devmodeHandler) {
        try {
            m_devmodeHandler = std::make_unique<CDevmodeHandler>(param->hPrinter);
        } catch (...) {
            m_devmodeHandler.reset();
        }
        if (!m_devmodeHandler) return E_FAIL;
    }
    CDevmodeHandler& handler = *m_devmodeHandler;
    try {
        switch (mode) {
            case OEMDM_SIZE:
                // The size goes into the caller's record and the return value 0 is S_OK; a caller
                // asks this first to learn how much room the private part needs.
                param->cbBufSize = handler.GetSize();
                return 0;
            case OEMDM_DEFAULT: {
                // A stored default wins. The costly route below, which loads the device model,
                // runs just when no stored one was delivered.
                if (handler.GetStoredDefault(param, false) == S_OK) return S_OK;
                // The description is looked up once and remembered. If the lookup throws, the
                // pointer stays null, the default is still built without it, and a later request
                // tries again.
                if (m_description == nullptr) {
                    try {
                        m_description =
                            CDXDSingleton::GetInstance().GetDescription(param->hPrinter);
                    } catch (...) {
                        m_description = nullptr;
                    }
                }
                // This manager lives for one request. Printer, helper and description are all set
                // before Initialize, and LoadSettings follows it. The defaults source is built
                // from the manager by reference, so the manager has to outlive the BuildDefault
                // call.
                auto manager = std::make_unique<CDeviceModelMgrDdm>();
                manager->SetPrinterHandle(param->hPrinter);
                manager->SetDevmode(nullptr);
                manager->SetPublicModelSource(nullptr);
                manager->SetCoreHelperUni(m_coreHelper);
                manager->SetDescription(m_description);
                manager->Initialize(0);
                manager->LoadSettings(param->hPrinter, 0, false, false);
                CDevmodeDefaultsSource source(*manager);
                return handler.BuildDefault(param, &source);
            }
            case OEMDM_CONVERT: {
                if (CLog::IsOn(CLog::kRenderConvert)) {
                    CLog::LogDevmode(
                        CLog::kRenderConvert, "<COemUni3::DevMode OEMDM_CONVERT> in",
                        param->pPublicDMIn,
                        param->pPublicDMIn == nullptr
                            ? 0
                            : param->pPublicDMIn->dmSize + param->pPublicDMIn->dmDriverExtra,
                        nullptr);
                }
                return handler.Convert(param);
            }
            case OEMDM_MERGE: {
                HRESULT hr = handler.Merge(param);
                // Emulation is applied even when the merge reported an error. OR-ing the two
                // results keeps the failure bit of either: S_OK with E_FAIL gives E_FAIL, though
                // two different failures blend into a code that is neither.
                hr |= handler.ApplyDevmodeEmulation(param);
                // Runs last, on the merged output, and its outcome does not enter the returned
                // result.
                handler.ApplyCustomizedInitialSettings(param->pPublicDMOut,
                                                       static_cast<BYTE*>(param->pOEMDMOut),
                                                       param->cbBufSize, m_coreHelper);
                if (CLog::IsOn(CLog::kRenderMerge)) {
                    CLog::LogDevmode(
                        CLog::kRenderMerge, "<COemUni3::DevMode OEMDM_MERGE> out",
                        param->pPublicDMOut,
                        param->pPublicDMOut == nullptr
                            ? 0
                            : param->pPublicDMOut->dmSize + param->pPublicDMOut->dmDriverExtra,
                        nullptr);
                }
                return hr;
            }
            // Unknown requests count as success with nothing done.
            default:
                return 0;
        }
    } catch (...) {
        // Nothing thrown inside the framework may cross the plug-in boundary.
        return E_FAIL;
    }
}

// Hands out the module's own static table, not a copy, so the engine must not free it and it stays
// valid after this object is released. The const_cast is there because the engine's record has a
// non-const pointer.
HRESULT COemUni3::EnableDriver(DWORD, DWORD, PDRVENABLEDATA data) {
    if (data == nullptr) return E_POINTER;
    ULONG count = 0;
    const DRVFN* table = GetRenderHookTable(UseFullHookTable() != 0, &count);
    data->iDriverVersion = kRenderDriverVersion;
    data->c = count;
    data->pdrvfn = const_cast<DRVFN*>(table);
    return S_OK;
}

// Gives back the driver helper alone. The core helper stays until the last Release, and a new
// PublishDriverInterface can fetch the driver helper again because the pointer is nulled.
HRESULT COemUni3::DisableDriver() {
    TraceEnter(u"DrvDisableDriver");
    TraceValue(u"DrvDisableDriver");
    TraceLeave(u"DrvDisableDriver");
    if (m_driverHelper != nullptr) m_driverHelper->Release();
    m_driverHelper = nullptr;
    return S_OK;
}

HRESULT COemUni3::EnablePDEV(PDEVOBJ pdevobj, LPWSTR, ULONG patternCount, HSURF* patterns,
                             ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                             DEVINFO* devInfo, DRVENABLEDATA*, PDEVOEM* pdevOEM) {
    // The object lends its own surface cache, the same one that GetPDEVAdjustment reads, along
    // with the core helper obtained at publishing.
    return EnablePluginPdev(pdevobj, patternCount, patterns, gdiInfoSize, gdiInfo, devInfoSize,
                            devInfo, m_coreHelper, &m_surfaceCache, pdevOEM);
}

HRESULT COemUni3::DisablePDEV(PDEVOBJ pdevobj) { return DisablePluginPdev(pdevobj); }

HRESULT COemUni3::ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) {
    return ResetPluginPdev(oldPdevobj, newPdevobj);
}

// Collects two interfaces from the driver. The core helper is optional: without it the call can
// still succeed, and the core driver kind is set just when it was found. The return value speaks
// for the driver helper alone.
HRESULT COemUni3::PublishDriverInterface(IUnknown* driverObject) {
    if (driverObject == nullptr) return E_FAIL;
    if (m_coreHelper == nullptr) {
        void* helper = nullptr;
        if (SUCCEEDED(driverObject->QueryInterface(IID_IPrintCoreHelperUni, &helper)) &&
            helper != nullptr) {
            m_coreHelper = static_cast<IPrintCoreHelperUni*>(helper);
            SetCoreDriverKind(kCoreDriverUnidrv);
        }
    }
    // A repeated publish keeps the first pointer, so no second reference is taken that nobody
    // would release.
    if (m_driverHelper != nullptr) return S_OK;
    void* helper = nullptr;
    HRESULT hr = driverObject->QueryInterface(IID_IPrintOemDriverUni, &helper);
    m_driverHelper = SUCCEEDED(hr) ? static_cast<IPrintOemDriverUni*>(helper) : nullptr;
    return hr;
}

// Gives the same answer for any name, without looking at it.
HRESULT COemUni3::GetImplementedMethod(LPSTR) { return S_FALSE; }

// Reports which drawing calls the plug-in takes over. A missing or short buffer is answered with
// the needed size, four bytes, and E_NOTIMPL.
HRESULT COemUni3::DriverDMS(PVOID devobj, PVOID buffer, DWORD size, DWORD* needed) {
    if (buffer == nullptr || size < sizeof(DWORD)) {
        if (needed != nullptr) *needed = sizeof(DWORD);
        return E_NOTIMPL;
    }
    DWORD mask = kFullHookMask;
    // On a basic host the transparency bits depend on a device option. Starting from 0x24EB, Type1
    // gives 0x124EB, Type2 gives 0x1A4EB and Type3 gives 0xA4EB. Without a plug-in PDEV, a manager
    // or a known value, the basic mask stands.
    if (UseFullHookTable() == 0) {
        mask = kBasicHookMask;
        COemPDEVUni* plugin = GetPluginPdev(static_cast<PDEVOBJ>(devobj));
        CDeviceModelMgrDdm* manager = plugin == nullptr ? nullptr : plugin->GetDeviceModelMgr();
        std::string method;
        if (manager != nullptr &&
            manager->GetOptionString("TransparentProcessMethod", method) == S_OK) {
            if (method == "Type1") {
                mask |= HOOK_ALPHABLEND;
            } else if (method == "Type2") {
                mask |= HOOK_ALPHABLEND | HOOK_TRANSPARENTBLT;
            } else if (method == "Type3") {
                mask |= HOOK_TRANSPARENTBLT;
            }
        }
    }
    // Copied bytewise, so the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &mask, sizeof(mask));
    return S_OK;
}

HRESULT COemUni3::CommandCallback(PDEVOBJ, DWORD, DWORD, DWORD*, INT* result) {
    if (result != nullptr) *result = 0;
    return S_OK;
}

// Passes the data on to the driver's spool writer unchanged. S_OK requires that the whole length
// was written; a short write, a failure or a missing helper all give S_FALSE.
HRESULT COemUni3::FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) {
    if (m_driverHelper == nullptr) return S_FALSE;
    DWORD written = 0;
    HRESULT hr = m_driverHelper->DrvWriteSpoolBuf(pdevobj, buffer, length, &written);
    return SUCCEEDED(hr) && written == length ? S_OK : S_FALSE;
}

HRESULT COemUni3::NotImplemented() { return E_NOTIMPL; }
HRESULT COemUni3::ImageProcessing(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::Compression(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::HalftonePattern(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::MemoryUsage(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::TTYGetInfo(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::DownloadFontHeader(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::DownloadCharGlyph(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::TTDownloadMethod(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::OutputCharStr(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::SendFontCmd(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::TextOutAsBitmap(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::OptionalMethod26(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::OptionalMethod27(PDEVOBJ, PVOID) { return NotImplemented(); }
HRESULT COemUni3::OptionalMethod29(PDEVOBJ, PVOID) { return NotImplemented(); }

HRESULT COemUni3::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, PVOID buffer, DWORD size,
                                    BOOL* adjustmentDone) {
    if (pdevobj == nullptr || buffer == nullptr || adjustmentDone == nullptr) return S_FALSE;
    if (adjustType != PDEV_ADJUST_IMAGEABLE_AREA_TYPE &&
        adjustType != PDEV_ADJUST_PAPER_SIZE_TYPE) {
        return S_FALSE;
    }
    // The buffer is four 32-bit integers for the printable size and two for
    // the paper size; a shorter one is refused rather than written past.
    const DWORD required = adjustType == PDEV_ADJUST_IMAGEABLE_AREA_TYPE ? 16 : 8;
    if (size < required) return S_FALSE;
    // The surface size is computed once per object and reused while the cache is marked valid.
    // When it cannot be found, the call still returns S_OK and leaves the buffer and the flag
    // untouched.
    if (!m_surfaceCache.valid) {
        LONG width = 0;
        LONG height = 0;
        SIZEL paper{};
        if (!GetSurfaceSize(pdevobj, pdevobj->hEngine, pdevobj->hPrinter, m_coreHelper, &width,
                            &height, &paper, &m_surfaceCache)) {
            return S_OK;
        }
    }
    // Just 16 or 8 bytes are loaded. For a paper size the last two elements stay unset, and that
    // branch does not read them.
    LONG values[4];
    std::memcpy(values, buffer, required);
    bool changed = false;
    if (adjustType == PDEV_ADJUST_IMAGEABLE_AREA_TYPE) {
        // Elements 2 and 3 are the printable width and height. Elements 0 and 1 go back as they
        // came.
        if (values[2] != m_surfaceCache.printableWidth ||
            values[3] != m_surfaceCache.printableHeight) {
            values[2] = m_surfaceCache.printableWidth;
            values[3] = m_surfaceCache.printableHeight;
            changed = true;
        }
    } else if (values[0] != m_surfaceCache.paperWidth || values[1] != m_surfaceCache.paperHeight) {
        values[0] = m_surfaceCache.paperWidth;
        values[1] = m_surfaceCache.paperHeight;
        changed = true;
    }
    // The flag is written just when a value really differed, so a caller whose numbers already
    // match sees no adjustment.
    if (changed) {
        std::memcpy(buffer, values, required);
        *adjustmentDone = TRUE;
    }
    return S_OK;
}

}  // namespace Zqpf
