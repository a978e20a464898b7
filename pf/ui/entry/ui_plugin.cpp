/*
 * Implements the module-level answers, the class factory and the plug-in object a core driver
 * calls. UiGetClassObject hands out a factory, whose CreateInstance makes either the plug-in
 * object or a print-ticket provider, depending on which interface is asked for.
 * PublishDriverInterface gives the object its core driver helper and settles whether it serves
 * PostScript, which later steers capability, printer and job requests. Most requests share one
 * path: fetch the description, point the device-model manager at the printer, initialize it, then
 * load settings or create the services. Module-wide atomic counters of objects and locks decide
 * when the library may go.
 */
#include "ui/entry/ui_plugin.h"

#include "ui/entry/prop_sheet.h"

#include <chrono>
#include <clocale>
#include <cstring>
#include <iomanip>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/log.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/system_info.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/devmode/devmode_defaults_source.h"
#include "framework/devicemodel/layout/layout_handler.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/printer_user_registry.h"
#include "framework/persistence/private_devmode.h"
#include "platform/ansi_loader.h"
#include "platform/devcaps_query.h"
#include "platform/spooler.h"
#include "platform/sync.h"
#include "ui/devcaps/devcaps.h"
#include "ui/devcaps/devcaps_handler.h"
#include "ui/devcaps/font_substitute.h"
#include "ui/entry/print_ticket_provider.h"

namespace Zqpf {

// ---- Module state ---------------------------------------------------------------

namespace {

// Null until UiModuleAttach stores the handle; the delayed unload finds the module's file through
// it and later releases that same handle.
std::atomic<HMODULE> g_module{nullptr};
std::atomic<LONG> g_serverLocks{0};
// Raised and lowered by the plug-in object's constructor and destructor and by UiObjectCreated and
// UiObjectDestroyed. UiCanUnloadNow refuses while it is not zero.
std::atomic<LONG> g_liveObjects{0};
// Holds 1 from the moment DelayedUnloadStep has its extra reference until the timer thread is
// about to give it back, otherwise 0.
std::atomic<LONG> g_unloadPending{0};
// Set by PublishDriverInterface and read by the class factory, which is why it belongs to the
// module and not to one plug-in object.
std::atomic<LONG> g_coreKind{kUiCoreKindUnknown};
// The version answer: computed once, without a lock (every thread computes
// the same value).
std::atomic<bool> g_versionComputed{false};
// The value means nothing until g_versionComputed is true.
std::atomic<bool> g_versionAtLeast61{true};

// A function-local static is built on first use and its construction is thread-safe, so the lock
// works however early a caller comes.
std::mutex& ServicesLock() {
    static std::mutex lock;
    return lock;
}

// The real system calls behind the delayed unload. SetUiUnloadServices starts from this set and
// lays the given replacements over it.
UiUnloadServices DefaultUnloadServices() {
    UiUnloadServices services;
    services.versionAtLeast61 = [] { return IsOSVersionAtLeast(6, 1); };
    services.loadSelf = [](const std::u16string& file) { return LoadLibraryW(file.c_str()); };
    services.startThread = [](std::function<void()> body) {
        // The std::thread constructor throws when the system cannot start a thread; the catch
        // turns that into false, so the exception does not travel up into UiCanUnloadNow. The
        // thread is detached because nobody waits for it.
        try {
            std::thread(std::move(body)).detach();
            return true;
        } catch (...) {
            return false;
        }
    };
    services.release = [](HMODULE module) { FreeLibrary(module); };
    return services;
}

// Returns a reference to shared state, so callers hold ServicesLock while they use it.
// DelayedUnloadStep copies the set and then works without the lock.
UiUnloadServices& UnloadServices() {
    static UiUnloadServices services = DefaultUnloadServices();
    return services;
}

std::atomic<UiPrintTicketProviderMaker> g_providerMaker{&MakePrintTicketProvider};

// An empty function is the normal state: PropertySheets then builds the plug-in's own sheet with
// MakePropertySheet.
UiPropertySheetMaker& SheetMaker() {
    static UiPropertySheetMaker maker;
    return maker;
}

// On systems before 6.1, keeps the module loaded for a while after an unload question: it takes
// one more reference to its own file and lets a thread drop it after delayMs, 2000 ms by default.
// On 6.1 and later it does nothing. Without a module file name or an extra reference it gives up
// quietly.
void DelayedUnloadStep() {
    UiUnloadServices services;
    {
        // The set is copied under the lock so that the system calls below run without holding it.
        std::lock_guard<std::mutex> guard(ServicesLock());
        services = UnloadServices();
    }
    if (!g_versionComputed.load()) {
        // The answer is stored before the flag. A thread that sees g_versionComputed as true
        // therefore also sees the computed answer, not the initial one. A missing version function
        // counts as 6.1 or later, which switches the delay off.
        g_versionAtLeast61.store(services.versionAtLeast61 ? services.versionAtLeast61() : true);
        g_versionComputed.store(true);
    }
    if (g_versionAtLeast61.load()) return;
    LONG expected = 0;
    // Exchanging 0 for 0 changes nothing; it serves as an atomic read. If the flag is 1 the
    // exchange fails and puts 1 into expected, so the next line returns and no second reference is
    // taken while one is held.
    g_unloadPending.compare_exchange_strong(expected, 0);
    if (expected == 1) return;
    HMODULE module = g_module.load();
    WCHAR file[260] = {};
    // The buffer is zeroed and one element longer than the size passed, so the last element stays
    // zero and the name is terminated even when it fills the 259 characters.
    if (GetModuleFileNameW(module, file, 259) == 0) return;
    HMODULE extra = services.loadSelf ? services.loadSelf(file) : nullptr;
    if (extra == nullptr) return;
    // The flag goes up before the thread starts. With a very short delay the thread could
    // otherwise clear it first, and the later store of 1 would then block each following delayed
    // unload.
    g_unloadPending.exchange(1);
    const DWORD delay = services.delayMs;
    // Copied out because services is a local of this function and is gone by the time the thread
    // wakes up.
    auto release = services.release;
    bool started = services.startThread && services.startThread([delay, release, module] {
        Sleep(delay);
        // The flag is cleared before the release, since the release may drop the last reference to
        // the module that holds the flag.
        g_unloadPending.exchange(0);
        if (release) release(module);
    });
    // Without a thread the extra reference stays, and so does the flag: the
    // module then stays until the process ends.
    (void)started;
}

}  // namespace

LONG GetUiCoreDriverKind() { return g_coreKind.load(); }
void SetUiCoreDriverKind(LONG kind) { g_coreKind.store(kind); }
LONG GetUiLiveObjectCount() { return g_liveObjects.load(); }
LONG GetUiServerLockCount() { return g_serverLocks.load(); }
LONG GetUiDelayedUnloadPending() { return g_unloadPending.load(); }

void UiModuleAttach(HMODULE module) {
    OutputDebugStringW(u"UI Process attach.\n");
    g_module.store(module);
    // Character classification of the run-time library follows the user.
    std::setlocale(LC_CTYPE, "");
}

void UiModuleDetach() { OutputDebugStringW(u"UI Process detach.\n"); }

HMODULE GetUiModule() { return g_module.load(); }

// Replaces the whole set: functions left empty in the argument fall back to the defaults, not to
// what an earlier call installed. delayMs is always taken over, 2000 if the caller did not touch
// it. Clearing g_versionComputed makes the next unload question ask the new version function.
void SetUiUnloadServices(const UiUnloadServices& services) {
    std::lock_guard<std::mutex> guard(ServicesLock());
    UiUnloadServices& current = UnloadServices();
    current = DefaultUnloadServices();
    if (services.versionAtLeast61) current.versionAtLeast61 = services.versionAtLeast61;
    if (services.loadSelf) current.loadSelf = services.loadSelf;
    if (services.startThread) current.startThread = services.startThread;
    if (services.release) current.release = services.release;
    current.delayMs = services.delayMs;
    g_versionComputed.store(false);
}

// A default-made set has only empty functions and the default delay, so passing it restores the
// system's own services.
void ResetUiUnloadServices() { SetUiUnloadServices(UiUnloadServices{}); }

void SetUiPrintTicketProviderMaker(UiPrintTicketProviderMaker maker) {
    // Null is turned into the module's own maker here, so g_providerMaker always holds a callable
    // function.
    g_providerMaker.store(maker != nullptr ? maker : &MakePrintTicketProvider);
}

void UiObjectCreated() { ++g_liveObjects; }
void UiObjectDestroyed() { --g_liveObjects; }

void SetUiPropertySheetMaker(UiPropertySheetMaker maker) { SheetMaker() = std::move(maker); }

// Both class identifiers get the same factory; which object comes out is decided later in
// CreateInstance by the requested interface. ppv is set to null before the class check, so a
// failing call never leaves an old pointer behind.
HRESULT UiGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_OEMUI) && !IsEqualCLSID(clsid, CLSID_OEMPTPROVIDER)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    COemUICF* factory = new (std::nothrow) COemUICF();
    if (factory == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // The factory starts with one reference and a successful query adds a second. Dropping the
    // first leaves the caller as sole owner; after a failed query the same call takes the count
    // from 1 to 0 and deletes the factory.
    factory->Release();
    return hr;
}

// Runs the delayed-unload step on each call, whatever the answer turns out to be. S_OK needs all
// three counts at zero: living objects, server locks and the references of document-event states.
HRESULT UiCanUnloadNow() {
    DelayedUnloadStep();
    // A document-event state holds the module while it lives.
    if (g_liveObjects.load() != 0 || g_serverLocks.load() != 0 ||
        UiDocEventModuleReferences() != 0) {
        return S_FALSE;
    }
    return S_OK;
}

// ---- COemUICF -------------------------------------------------------------------------

HRESULT COemUICF::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG COemUICF::AddRef() { return static_cast<ULONG>(++m_refs); }

ULONG COemUICF::Release() {
    // The new count is kept in a local because m_refs must not be read again once the object has
    // deleted itself.
    LONG refs = --m_refs;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

// Tries the plug-in object first and falls back to a print-ticket provider when that object does
// not know the interface. The fallback is skipped once the core driver is known as PostScript;
// with a Unidrv or a still unknown core driver it is tried. Aggregation is refused.
HRESULT COemUICF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IOemUI* object = new (std::nothrow) IOemUI();
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // A failed query leaves the object without a holder, so it goes here.
    object->Release();
    // A successful query is complete at this point, with the caller holding the only reference.
    // For a PostScript core driver the failed query's result is passed on unchanged.
    if (SUCCEEDED(hr) || g_coreKind.load() == kUiCoreKindPostScript) return hr;
    UiPrintTicketProviderMaker maker = g_providerMaker.load();
    if (maker == nullptr) return hr;
    IUnknown* provider = maker();
    if (provider == nullptr) return E_OUTOFMEMORY;
    hr = provider->QueryInterface(riid, ppv);
    // Drops the maker's own reference, as with the plug-in object above: the caller's reference
    // remains, or the provider goes if the query failed.
    provider->Release();
    return hr;
}

HRESULT COemUICF::LockServer(BOOL lock) {
    if (lock) {
        ++g_serverLocks;
    } else {
        --g_serverLocks;
    }
    return S_OK;
}

// ---- Method trace ------------------------------------------------------------------

namespace {

// The trace switch, read when the process's first DEVMODE handler is made;
// written only inside the DevMode lock.
std::atomic<bool> g_traceOn{false};
// Counts the handlers made in DevMode and never goes down; only the step from 0 to 1 matters, as
// it reads the trace switch. An object that makes the second handler sees 1 and leaves the switch
// alone.
std::atomic<LONG> g_devmodeHandlers{0};

void TraceEntry(const std::string& text) {
    if (!g_traceOn.load()) return;
    CLog log(CLog::kTraceLogName, false);
    log << text << std::endl;
}

// The result line, then the call's time between its entry and exit stamps.
void TraceExit(const std::string& name, const std::string& resultLine) {
    if (!g_traceOn.load()) return;
    {
        // The inner block destroys this log object before another one is made for the same log
        // name.
        CLog log(CLog::kTraceLogName, true);
        log << resultLine << std::endl;
    }
    CLog log(CLog::kTraceLogName, true);
    std::ostringstream elapsed;
    // Turns seconds into microseconds: 0.0025 seconds are written as 2500.
    elapsed << static_cast<double>(CLog::GetElapsedSeconds()) * 1e6;
    log << name << " -> Calling Time is " << elapsed.str() << " microseconds." << std::endl
        << std::endl;
}

// Gives the trace a readable name for a capability index. Indices start at 1, so 1 gives the first
// entry, DC_FIELDS, and 35 the last, DC_MEDIATYPES; 0 and 36 give null, which the caller writes as
// UNKNOWN.
const char* CapabilityName(WORD index) {
    static const char* const kNames[] = {"DC_FIELDS",
                                         "DC_PAPERS",
                                         "DC_PAPERSIZE",
                                         "DC_MINEXTENT",
                                         "DC_MAXEXTENT",
                                         "DC_BINS",
                                         "DC_DUPLEX",
                                         "DC_SIZE",
                                         "DC_EXTRA",
                                         "DC_VERSION",
                                         "DC_DRIVER",
                                         "DC_BINNAMES",
                                         "DC_ENUMRESOLUTIONS",
                                         "DC_FILEDEPENDENCIES",
                                         "DC_TRUETYPE",
                                         "DC_PAPERNAMES",
                                         "DC_ORIENTATION",
                                         "DC_COPIES",
                                         "DC_BINADJUST",
                                         "DC_EMF_COMPLIANT",
                                         "DC_DATATYPE_PRODUCED",
                                         "DC_COLLATE",
                                         "DC_MANUFACTURER",
                                         "DC_MODEL",
                                         "DC_PERSONALITY",
                                         "DC_PRINTRATE",
                                         "DC_PRINTRATEUNIT",
                                         "DC_PRINTERMEM",
                                         "DC_MEDIAREADY",
                                         "DC_STAPLE",
                                         "DC_PRINTRATEPPM",
                                         "DC_COLORDEVICE",
                                         "DC_NUP",
                                         "DC_MEDIATYPENAMES",
                                         "DC_MEDIATYPES"};
    // Ties the table to the bound in the next check; a name added or removed without changing both
    // stops the build.
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == 35);
    if (index < 1 || index > 35) return nullptr;
    return kNames[index - 1];
}

// The DEVMODE dump of the debug log under a group bit.  The core driver
// hands every public DEVMODE with dmSize + dmDriverExtra bytes.
void LogDevmodeOf(DWORD group, const char* title, const DEVMODEW* devmode,
                  IDeviceModelMgr* manager) {
    if (!CLog::IsOn(group)) return;
    // A null DEVMODE is logged with size 0. Otherwise both parts count: a dmSize of 220 with a
    // dmDriverExtra of 1000 gives 1220 bytes.
    const DWORD size =
        devmode == nullptr ? 0 : static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra;
    CLog::LogDevmode(group, title, devmode, size, PrivateSettingsOf(manager));
}

}  // namespace

bool IsUiTraceOn() { return g_traceOn.load(); }

void SetUiTraceForTest(bool on) { g_traceOn.store(on); }

// ---- IOemUI ---------------------------------------------------------------------------

bool IsPluginDevCapsIndexOfUi(WORD index, bool isPostScript) {
    return IsPluginDevCapsIndex(index, isPostScript);
}

// The new object counts at once, so the module refuses to unload from here until the destructor
// has run.
IOemUI::IOemUI() { ++g_liveObjects; }

IOemUI::~IOemUI() { --g_liveObjects; }

HRESULT IOemUI::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUI) ||
        IsEqualIID(riid, IID_IPrintOemUI2)) {
        *ppv = static_cast<IPrintOemUI2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG IOemUI::AddRef() { return static_cast<ULONG>(++m_refs); }

// Takes the object apart in a fixed order when the last reference goes: the core driver's
// interfaces, the users of the managers, the data manager's pointers, the services behind them,
// then the object itself.
ULONG IOemUI::Release() {
    LONG refs = --m_refs;
    if (refs == 0) {
        if (m_coreHelper != nullptr) m_coreHelper->Release();
        m_coreHelper = nullptr;
        if (m_coreUI != nullptr) m_coreUI->Release();
        m_coreUI = nullptr;
        // The sheet and the services borrow the managers: they go first.
        m_sheet.reset();
        m_devCaps.reset();
        m_devmodeHandler.reset();
        // The data manager holds plain pointers to these services. They are cleared before the
        // services are destroyed below, so it does not point at freed objects in between.
        m_dataMgr.SetDeviceModelMgr(nullptr);
        m_dataMgr.SetLayoutHandler(nullptr);
        m_dataMgr.SetCstHandler(nullptr);
        m_dataMgr.SetResourceHandler(nullptr);
        m_layoutHandler.reset();
        m_cstHandler.reset();
        m_resourceHandler.reset();
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HRESULT IOemUI::GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
    return AnswerPlugInInfo(mode, buffer, size, needed);
}

// Makes the handler at most once; later calls keep it and ignore their printer argument. A
// throwing constructor leaves the pointer empty, so the next call tries again. True means
// m_devmodeHandler can be used.
bool IOemUI::EnsureDevmodeHandler(HANDLE printer) {
    if (!m_devmodeHandler) {
        try {
            m_devmodeHandler = std::make_unique<CDevmodeHandler>(printer);
        } catch (...) {
            m_devmodeHandler.reset();
        }
    }
    return m_devmodeHandler != nullptr;
}

// Fetches the description once per object. The flag is set before the attempt, so a failure is
// remembered as a null description and not tried again, and a later call with another printer
// keeps the first result. Users of m_description must expect null.
void IOemUI::LoadDescription(HANDLE printer) {
    if (m_descriptionFetched) return;
    m_descriptionFetched = true;
    try {
        m_description = CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (...) {
        m_description = nullptr;
    }
}

// Points the manager at the private DEVMODE and the description, then initializes it.
// LoadDescription has to come first, as without a description the manager is left untouched and
// the answer is E_FAIL. A null private DEVMODE is passed for default building and job queries.
HRESULT IOemUI::InitializeDeviceModel(BYTE* privateDevmode) {
    if (m_description == nullptr) return E_FAIL;
    m_manager.SetDevmode(privateDevmode);
    m_manager.SetDescription(m_description);
    return m_manager.Initialize(1);
}

// Can be called repeatedly: existing services are kept and only the data manager's pointers are
// set again. Without a description no constraint handler is made, so the data manager gets null
// for it, and the resource handler gets an empty base folder.
void IOemUI::CreateServices() {
    if (!m_layoutHandler) {
        m_layoutHandler = std::make_unique<CLayoutHandler>();
        m_layoutHandler->Initialize(m_description, &m_manager);
    }
    if (!m_cstHandler && m_description != nullptr) {
        m_cstHandler = std::make_unique<CCstHandler>(m_description, &m_manager);
    }
    if (!m_resourceHandler) {
        m_resourceHandler = std::make_unique<CResourceHandler>(
            m_description != nullptr ? m_description->GetBaseFolder() : std::u16string());
    }
    m_dataMgr.SetDeviceModelMgr(&m_manager);
    m_dataMgr.SetLayoutHandler(m_layoutHandler.get());
    m_dataMgr.SetCstHandler(m_cstHandler.get());
    m_dataMgr.SetResourceHandler(m_resourceHandler.get());
}

HRESULT IOemUI::DevMode(DWORD mode, POEMDMPARAM param) {
    // Held for the whole call: the handler is made on first use.
    CCriticalSectionLock guard(UiDevModeLock());
    // A request without its record has nothing to answer into.
    if (param == nullptr) return E_POINTER;
    // param->hPrinter matters only while the object has no handler; afterwards the first handler
    // serves each request.
    if (!m_devmodeHandler && EnsureDevmodeHandler(param->hPrinter)) {
        if (g_devmodeHandlers.fetch_add(1) == 0) g_traceOn.store(CLog::IsOn(CLog::kUiTrace));
    }
    TraceEntry("IOemUI::DevMode");
    // Without a handler (the printer's settings could not be reached) no
    // request is answered, so none may report success.
    HRESULT hr = E_FAIL;
    if (m_devmodeHandler) {
        try {
            hr = DevModeRequest(mode, param);
        } catch (...) {
            // Nothing of the framework's failures leaves the plug-in boundary.
            hr = E_FAIL;
        }
    }
    // An unknown mode with the trace off is answered as success, and the return comes before the
    // exit trace.
    if (hr == kUiUnknownRequest) return S_OK;
    // The trace tells S_OK from everything else, so a failure such as E_FAIL is also written with
    // the second text; the caller still gets the real hr.
    TraceExit("IOemUI::DevMode", hr == S_OK ? "IOemUI::DevMode RetValue = S_OK"
                                            : "IOemUI::DevMode RetValue = S_FALSE");
    return hr;
}

// Called only by DevMode, which holds the lock and has checked that the handler and param exist.
// Exceptions thrown here are turned into E_FAIL there.
HRESULT IOemUI::DevModeRequest(DWORD mode, POEMDMPARAM param) {
    CDevmodeHandler& handler = *m_devmodeHandler;
    switch (mode) {
        case OEMDM_SIZE:
            TraceEntry("Mode = OEMDM_SIZE");
            param->cbBufSize = handler.GetSize();
            return S_OK;
        case OEMDM_DEFAULT: {
            TraceEntry("Mode = OEMDM_DEFAULT");
            // A default already stored for the printer ends the request here. Any result other
            // than S_OK leads to building one from the device model, which needs the description,
            // the printer handle and the loaded settings in that order.
            if (handler.GetStoredDefault(param, true) == S_OK) return S_OK;
            LoadDescription(param->hPrinter);
            m_manager.SetPrinterHandle(param->hPrinter);
            InitializeDeviceModel(nullptr);
            m_manager.LoadSettings(param->hPrinter, kUiSourcePrinterProperties, false, false);
            CDevmodeDefaultsSource source(m_manager);
            return handler.BuildDefault(param, &source);
        }
        case OEMDM_CONVERT:
            TraceEntry("Mode = OEMDM_CONVERT");
            LogDevmodeOf(CLog::kUiConvert, "<IOemUI::DevMode OEMDM_CONVERT> in", param->pPublicDMIn,
                         nullptr);
            return handler.Convert(param);
        case OEMDM_MERGE: {
            TraceEntry("Mode = OEMDM_MERGE");
            HRESULT hr = handler.Merge(param);
            // Initial settings are written into the merge's output, so they need a successful
            // merge and both the public and the private output record.
            if (SUCCEEDED(hr) && param->pPublicDMOut != nullptr && param->pOEMDMOut != nullptr) {
                handler.ApplyInitialSettings(param->pPublicDMOut,
                                             static_cast<BYTE*>(param->pOEMDMOut), param->cbBufSize,
                                             m_coreHelper);
            }
            if (param->pPublicDMOut != nullptr) {
                // Runs whether or not the merge succeeded. The second argument tells whether
                // dmPaperSize is valid: 1 when dmFields has DM_PAPERSIZE, otherwise 0.
                m_manager.SetDmeValues(static_cast<WORD>(param->pPublicDMOut->dmPaperSize),
                                       (param->pPublicDMOut->dmFields & DM_PAPERSIZE) != 0 ? 1 : 0);
            }
            LogDevmodeOf(CLog::kUiMerge, "<IOemUI::DevMode OEMDM_MERGE> out", param->pPublicDMOut,
                         nullptr);
            return hr;
        }
        default:
            // Both ways end in S_OK for the core driver. With the trace on, S_OK lets DevMode
            // write its exit lines; with it off, kUiUnknownRequest makes DevMode return early.
            if (!g_traceOn.load()) return kUiUnknownRequest;
            TraceEntry("Mode = UNKNOWN, default branch.");
            return S_OK;
    }
}

// Asks the published object for the PostScript helper, then the Unidrv helper, then the core UI
// interface, and keeps the first it gets. The object stores one helper and one core UI, so a
// driver may publish them in separate calls. References gained by the queries are kept until the
// last Release. E_FAIL means nothing new was taken.
HRESULT IOemUI::PublishDriverInterface(IUnknown* driverObject) {
    if (driverObject == nullptr) return E_FAIL;
    if (m_coreHelper == nullptr) {
        void* helper = nullptr;
        if (SUCCEEDED(driverObject->QueryInterface(IID_IPrintCoreHelperPS, &helper)) &&
            helper != nullptr) {
            // The kind is recorded twice: for the module, where the class factory reads it, and in
            // m_isPostScript for this object's own decisions.
            SetUiCoreDriverKind(kUiCoreKindPostScript);
            auto* ps = static_cast<IPrintCoreHelperPS*>(helper);
            m_coreHelper = ps;
            m_manager.SetCoreHelperPS(ps);
            m_isPostScript = true;
            return S_OK;
        }
        helper = nullptr;
        if (SUCCEEDED(driverObject->QueryInterface(IID_IPrintCoreHelperUni, &helper)) &&
            helper != nullptr) {
            SetUiCoreDriverKind(kUiCoreKindUnidrv);
            auto* uni = static_cast<IPrintCoreHelperUni*>(helper);
            m_coreHelper = uni;
            m_manager.SetCoreHelperUni(uni);
            m_isPostScript = false;
            return S_OK;
        }
    }
    // Reached when no helper was found in this object or one is already held. A second core UI
    // interface is refused, which protects the reference already stored.
    if (m_coreUI != nullptr) return E_FAIL;
    void* coreUI = nullptr;
    if (SUCCEEDED(driverObject->QueryInterface(IID_IPrintCoreUI2, &coreUI)) && coreUI != nullptr) {
        m_coreUI = static_cast<IPrintCoreUI2*>(coreUI);
        return S_OK;
    }
    return E_FAIL;
}

// Accepts the document and printer property modes only. When the core driver passes no item array,
// the item count is set to 0; a record that already has an array is left unchanged.
HRESULT IOemUI::CommonUIProp(DWORD mode, POEMCUIPPARAM param) {
    if (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // The plug-in adds no items to the core driver's tree view.
    if (param != nullptr && param->pOEMOptItems == nullptr) param->cOEMOptItems = 0;
    return S_OK;
}

// Makes the sheet on the first request that carries parameters and hands each request to it
// afterwards. If the device model cannot be initialized no sheet is made and the answer is 0;
// m_sheet stays empty, so the next request tries again.
LONG IOemUI::PropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam, int kind) {
    if (info == nullptr) return 0;
    auto* param = reinterpret_cast<OEMUIPSPARAM*>(info->lParamInit);
    if (!m_sheet && param != nullptr) {
        LoadDescription(param->hPrinter);
        // The model source and the printer handle are set before the manager is initialized. A
        // document sheet works from the public DEVMODE; a device sheet instead gives the data
        // manager the core UI, if one was published.
        if (kind == kUiDocumentSheet) {
            m_manager.SetPublicModelSource(param->pPublicDM);
        } else if (m_coreUI != nullptr) {
            m_dataMgr.SetCoreUI(m_coreUI, param->poemuiobj);
        }
        m_manager.SetPrinterHandle(param->hPrinter);
        if (SUCCEEDED(InitializeDeviceModel(static_cast<BYTE*>(param->pOEMDM)))) {
            CreateServices();
            const UiPropertySheetMaker& maker = SheetMaker();
            m_sheet =
                maker ? maker(info->hComPropSheet, param, info->pfnComPropSheet, kind, &m_dataMgr)
                      : MakePropertySheet(info->hComPropSheet, param, info->pfnComPropSheet, kind,
                                          &m_dataMgr);
        }
    }
    if (!m_sheet) return 0;
    // Only document requests with parameters have a public DEVMODE to log, so the others go
    // straight to the sheet. The rest is logged before and after the dispatch, which shows what
    // the sheet changed.
    if (kind != kUiDocumentSheet || param == nullptr) return m_sheet->Dispatch(info, lParam);
    LogDevmodeOf(CLog::kUiPropertySheets, "<IOemUI::DocumentPropertySheets> in", param->pPublicDM,
                 &m_manager);
    LONG result = m_sheet->Dispatch(info, lParam);
    LogDevmodeOf(CLog::kUiPropertySheets, "<IOemUI::DocumentPropertySheets> out", param->pPublicDM,
                 &m_manager);
    return result;
}

HRESULT IOemUI::DocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    TraceEntry("IOemUI::DocumentPropertySheets");
    LONG result = PropertySheets(info, lParam, kUiDocumentSheet);
    TraceExit("IOemUI::DocumentPropertySheets", result == 0
                                                    ? "IOemUI::DocumentPropertySheets = S_OK"
                                                    : "IOemUI::DocumentPropertySheets = S_FALSE");
    return result;
}

HRESULT IOemUI::DevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    return PropertySheets(info, lParam, kUiDeviceSheet);
}

HRESULT IOemUI::NotImplemented() { return E_NOTIMPL; }

HRESULT IOemUI::DevQueryPrintEx(POEMUIOBJ, PVOID, PDEVMODEW, PVOID) { return NotImplemented(); }

// Answers only the indices IsPluginDevCapsIndex accepts for the current driver kind. Others get
// E_NOTIMPL, and so does a query whose handling throws, so no exception reaches the core driver.
HRESULT IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE printer, LPWSTR, WORD capability, PVOID output,
                                   DWORD outputSize, PDEVMODEW publicDevmode, PVOID privateDevmode,
                                   DWORD old, DWORD* result) {
    TraceEntry("IOemUI::DeviceCapabilities");
    const char* name = CapabilityName(capability);
    TraceEntry(std::string("Capability = ") + (name != nullptr ? name : "UNKNOWN"));
    HRESULT hr = E_NOTIMPL;
    if (IsPluginDevCapsIndex(capability, m_isPostScript)) {
        try {
            hr = AnswerDeviceCapabilities(printer, capability, output, outputSize, publicDevmode,
                                          privateDevmode, old, result);
        } catch (...) {
            hr = E_NOTIMPL;
        }
    }
    std::ostringstream line;
    // Written in hexadecimal: E_NOTIMPL appears as 0X80004001.
    line << "IOemUI::DeviceCapabilities RetValue = 0X" << std::hex << static_cast<DWORD>(hr);
    TraceExit("IOemUI::DeviceCapabilities", line.str());
    return hr;
}

HRESULT IOemUI::AnswerDeviceCapabilities(HANDLE printer, WORD index, PVOID output, DWORD outputSize,
                                         PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD old,
                                         DWORD* result) {
    // The handler is made on the first query with that query's printer and driver kind, then kept
    // for the object's life. RefreshDevCapsCache fills the same member with its own type if it
    // runs first.
    if (!m_devCaps) {
        try {
            m_devCaps =
                std::make_unique<CDevCaps_Handler>(&m_manager, m_isPostScript, printer, true);
        } catch (...) {
            m_devCaps.reset();
        }
        if (!m_devCaps) return E_NOTIMPL;
    }
    // The qualified name is needed because this method hides the free function of the same name.
    // Device-model preparation is passed as a callback, which returns false when the model cannot
    // be initialized; settings are loaded only after that succeeded.
    return Zqpf::AnswerDeviceCapabilities(
        *m_devCaps, index, output, outputSize, old, result, [&]() {
            if (printer != nullptr) {
                LoadDescription(printer);
                m_manager.SetPrinterHandle(printer);
            }
            if (publicDevmode != nullptr) m_manager.SetPublicModelSource(publicDevmode);
            if (FAILED(InitializeDeviceModel(static_cast<BYTE*>(privateDevmode)))) return false;
            m_manager.LoadSettings(printer, kUiSourcePrinterProperties, false, false);
            return true;
        });
}

// Reloads the printer's settings and then updates the cached capability answers from them, so
// callers store their changes first. If no handler can be made it returns without refreshing.
void IOemUI::RefreshDevCapsCache(HANDLE printer) {
    if (!m_devCaps) {
        try {
            m_devCaps =
                std::make_unique<CDevCaps_HandlerForDevice>(&m_manager, m_isPostScript, printer);
        } catch (...) {
            m_devCaps.reset();
        }
    }
    if (!m_devCaps) return;
    m_manager.LoadSettings(printer, kUiSourcePrinterProperties, false, false);
    m_devCaps->UpdateCache(kDevCapsRefreshAll, static_cast<DWORD>(std::size(kDevCapsRefreshAll)), 1,
                           false);
}

// Carries the settings over a driver upgrade, but only in an object whose manager has already
// loaded settings. All paths return E_NOTIMPL, also after the work is done, so the result does not
// tell whether anything was stored.
HRESULT IOemUI::UpgradePrinter(DWORD, PBYTE upgradeInfo) {
    if (m_manager.GetLastLoadSource() == kUiSourceNotLoaded || upgradeInfo == nullptr) {
        return E_NOTIMPL;
    }
    auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(upgradeInfo);
    if (info->pPrinterName == nullptr) return E_NOTIMPL;
    PRINTER_DEFAULTSW defaults{};
    // Full access is requested because the steps below write and delete printer data.
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(info->pPrinterName, &printer, &defaults)) return E_NOTIMPL;
    m_manager.LoadSettings(printer, kUiSourceDriverUpgrade, false, false);
    m_manager.SaveSettings(printer, kUiSourceDriverUpgrade);
    DeletePrinterDataValue(printer, u"", u"DeviceFontTable");
    // Comes after the save, since the refresh loads the settings from the printer again.
    RefreshDevCapsCache(printer);
    ClosePrinter(printer);
    return E_NOTIMPL;
}

// Prepares a new printer's stored data: the user settings path, the default DEVMODE, the settings,
// the fonts, the customization flag, the string resource name and the capability cache.
// PrinterEvent calls it with a handle opened for full access and catches what it throws; a throw
// skips the remaining steps.
void IOemUI::InitializePrinter(HANDLE printer) {
    std::u16string id;
    if (GetPrinterId(printer, &id)) {
        SetPrinterDataString(printer, u"", u"UserEntrySubPath",
                             GetUserSettingsRegistryKey(printer) + u"\\" + id);
    }
    BYTE* storedDefault = nullptr;
    if (EnsureDevmodeHandler(printer)) {
        // Makes sure a default exists before it is read back. Without a handler storedDefault
        // stays null and the model is initialized without a private DEVMODE.
        m_devmodeHandler->EnsureStoredDefault();
        storedDefault = const_cast<BYTE*>(m_devmodeHandler->ReadDefaultFromPrinterData());
    }
    LoadDescription(printer);
    m_manager.SetPrinterHandle(printer);
    InitializeDeviceModel(storedDefault);
    m_manager.LoadSettings(printer, kUiSourcePrinterInitialize, false, false);
    m_manager.SaveSettings(printer, kUiSourcePrinterInitialize);
    // Font substitution is set up only for drivers that are not PostScript. The services are
    // created first because the font code works through the data manager.
    if (!m_isPostScript) {
        CreateServices();
        std::unique_ptr<CFontSubstitute> fonts(CFontSubstitute::Create(&m_dataMgr, printer));
        if (fonts) {
            fonts->SetDefaults();
            fonts->Save();
        }
    }
    CDriverCustomizeInfo customize(
        [this](const char* keyword, std::string& text) {
            return m_manager.GetGlobalAttributeString(keyword, text);
        },
        printer);
    customize.StoreCustomizedFlag();
    // Customized defaults go into the stored DEVMODE for PostScript only, and only if the handler
    // could be made above.
    if (m_isPostScript && customize.IsCustomized() && m_devmodeHandler) {
        m_devmodeHandler->ApplyCustomizedDefaults(&m_manager);
    }
    std::u16string list;
    if (GetResourceDllListOfDescription(m_description, "String", list) && !list.empty()) {
        // Only the part after the last comma is stored: "a.dll,b.dll" has its comma at position 5,
        // so "b.dll" is kept. A list without a comma is stored whole.
        const size_t comma = list.rfind(u',');
        SetPrinterDataString(printer, u"", u"ResourseStringdll",
                             comma == std::u16string::npos ? list : list.substr(comma + 1));
    }
    RefreshDevCapsCache(printer);
}

// Deletion clears the user state and initialization prepares the printer; other events get
// E_NOTIMPL. The handled events return S_OK even when the printer cannot be opened or its
// preparation stops halfway.
HRESULT IOemUI::PrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
    switch (event) {
        case PRINTER_EVENT_DELETE_CONNECTION:
        case PRINTER_EVENT_DELETE: {
            HANDLE printer = nullptr;
            if (printerName != nullptr && OpenPrinterW(printerName, &printer, nullptr)) {
                ResetPrinterUserState(printer);
                ClosePrinter(printer);
            }
            return S_OK;
        }
        case PRINTER_EVENT_INITIALIZE: {
            PRINTER_DEFAULTSW defaults{};
            defaults.DesiredAccess = PRINTER_ALL_ACCESS;
            HANDLE printer = nullptr;
            if (printerName == nullptr || !OpenPrinterW(printerName, &printer, &defaults)) {
                return S_OK;
            }
            try {
                InitializePrinter(printer);
            } catch (...) {
                // The printer stays usable; what was not stored is made later.
            }
            // Placed after the catch, so the handle is closed whether or not InitializePrinter
            // threw.
            ClosePrinter(printer);
            return S_OK;
        }
        default:
            return E_NOTIMPL;
    }
}

HRESULT IOemUI::DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return NotImplemented(); }

HRESULT IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG, PVOID, ULONG*,
                                  ULONG*) {
    return NotImplemented();
}

HRESULT IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) { return NotImplemented(); }

HRESULT IOemUI::UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) { return NotImplemented(); }

// Sets the driver's copy count to 1 when collation is not "Off" and both HardDisk and RamDisk are
// "False". With Collate "On" and HardDisk "True", info is left untouched and the answer is still
// S_OK. Only an unreadable Collate option gives E_NOTIMPL; an unreadable disk option just leaves
// the count alone.
HRESULT IOemUI::QueryCollateCopies(ATTRIBUTE_INFO_1* info) {
    std::string collate;
    if (FAILED(m_dataMgr.GetOptionString("Collate", collate))) return E_NOTIMPL;
    if (collate != "Off") {
        std::string hardDisk;
        std::string ramDisk;
        if (SUCCEEDED(m_dataMgr.GetOptionString("HardDisk", hardDisk)) &&
            SUCCEEDED(m_dataMgr.GetOptionString("RamDisk", ramDisk)) && hardDisk == "False" &&
            ramDisk == "False" && info != nullptr) {
            info->dwDrvNumberOfCopies = 1;
        }
    }
    return S_OK;
}

// Answers for PostScript only. It prepares the device model from the job's public DEVMODE, creates
// the services and then reads the options through the data manager.
HRESULT IOemUI::QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD, LPBYTE info) {
    if (!m_isPostScript) return E_NOTIMPL;
    LoadDescription(printer);
    m_manager.SetPrinterHandle(printer);
    m_manager.SetPublicModelSource(devmode);
    InitializeDeviceModel(nullptr);
    CreateServices();
    // Settings are loaded at most until the data manager reports them present, so repeated queries
    // for a job do not load them again.
    if (!m_dataMgr.IsSettingsLoaded()) {
        m_dataMgr.LoadSettings(printer, kUiSourcePrintTime, true, false);
    }
    return QueryCollateCopies(reinterpret_cast<ATTRIBUTE_INFO_1*>(info));
}

HRESULT IOemUI::HideStandardUI(DWORD) { return S_OK; }

HRESULT IOemUI::DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in,
                              ULONG outSize, PVOID out, INT* result) {
    // The event's answer travels through result, not through the return value. Without a place to
    // put it the event is not dispatched at all, and the call still returns S_OK.
    if (result != nullptr) {
        *result = UiDispatchDocumentEvent(printer, dc, escape, inSize, in, outSize, out,
                                          m_coreHelper, m_isPostScript);
    }
    return S_OK;
}

}  // namespace Zqpf
