// The user-interface core driver's document events: one plug-in object per
// printer device context, made through the module's exports, and every
// document event of the context passed to it in the platform's order.
#include "graphics/docevent_doors.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "graphics/gdi_internal.h"
#include "platform/coredriver_ui.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"

namespace {

std::mutex g_lock;
LPFNGETCLASSOBJECT g_entry = nullptr;  // null while no plug-in is registered

// What one printer device context holds of the plug-in.
struct DcEvents {
    HANDLE printer = nullptr;
    IPrintOemUI2* plugin = nullptr;
    IUnknown* helper = nullptr;
    bool filtered = false;  // the plug-in answered the filter query
    bool wanted[DOCUMENTEVENT_QUERYFILTER + 1]{};
    bool docOpen = false;
    DEVMODEW* handedBack = nullptr;  // the plug-in's own, from CREATEDCPRE
    int depth = 0;                   // events being answered now (the plug-in's own escapes)

    ~DcEvents() {
        if (plugin != nullptr) plugin->Release();
        if (helper != nullptr) {
            PfCoreDriverSetPlugInDevMode(helper, printer, {});
            helper->Release();
        }
        if (printer != nullptr) ClosePrinter(printer);
    }
    bool Wants(int event) const {
        if (!filtered) return true;
        return event > 0 && event <= DOCUMENTEVENT_QUERYFILTER && wanted[event];
    }
};

std::map<HDC, std::shared_ptr<DcEvents>>& Contexts() {
    static std::map<HDC, std::shared_ptr<DcEvents>> contexts;
    return contexts;
}

std::shared_ptr<DcEvents> Find(HDC dc) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Contexts().find(dc);
    return it == Contexts().end() ? nullptr : it->second;
}

bool EndsWithFile(const std::u16string& path, const std::u16string& file) {
    if (path.size() < file.size()) return false;
    for (size_t i = 0; i < file.size(); ++i) {
        char16_t c = path[path.size() - file.size() + i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != file[i]) return false;
    }
    const size_t before = path.size() - file.size();
    return before == 0 || path[before - 1] == u'\\' || path[before - 1] == u'/';
}

// The driver's name and GPD when its configuration file is the Unidrv
// user-interface core driver; false for any other driver.
bool UnidrvUiDriver(HANDLE printer, std::u16string& driverName, std::u16string& gpd) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_3W) || needed > 0x100000) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return false;
    DRIVER_INFO_3W info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    if (info.pConfigFile == nullptr || info.pDataFile == nullptr) return false;
    if (!EndsWithFile(info.pConfigFile, u"UNIDRVUI.DLL")) return false;
    driverName = info.pName != nullptr ? info.pName : u"";
    gpd = info.pDataFile;
    return true;
}

// A copy of a DEVMODE a plug-in handed back, when its sizes hold.
bool CopyDevmode(const DEVMODEW* in, std::vector<BYTE>& out) {
    if (in == nullptr) return false;
    const size_t size = static_cast<size_t>(in->dmSize) + in->dmDriverExtra;
    if (in->dmSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || size > 0x10000)
        return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(in);
    out.assign(bytes, bytes + size);
    return true;
}

// One event to the plug-in; its answer.  A plug-in that does not implement
// the method has not handled the event; any other failure of the call is
// a failure of the event.
int Deliver(DcEvents& c, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
    if (!c.Wants(event)) return DOCUMENTEVENT_UNSUPPORTED;
    INT result = DOCUMENTEVENT_UNSUPPORTED;
    ++c.depth;
    const HRESULT hr =
        c.plugin->DocumentEvent(c.printer, dc, event, inSize, in, outSize, out, &result);
    --c.depth;
    if (hr == E_NOTIMPL) return DOCUMENTEVENT_UNSUPPORTED;
    if (FAILED(hr)) return DOCUMENTEVENT_FAILURE;
    return result;
}

// A refused call keeps the plug-in's last error, or says it was cancelled.
void FailedBy(DWORD before) {
    const DWORD now = GetLastError();
    if (now == 0 || now == before) SetLastError(ERROR_PRINT_CANCELLED);
}

// The filter: which events the plug-in wants, asked once.
void QueryFilter(DcEvents& c, HDC dc) {
    constexpr UINT kRoom = DOCUMENTEVENT_QUERYFILTER;
    std::vector<BYTE> buffer(offsetof(DOCEVENT_FILTER, aDocEventCall) + kRoom * sizeof(DWORD), 0);
    auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer.data());
    filter->cElementsAllocated = kRoom;
    const int answer = Deliver(c, dc, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                               static_cast<ULONG>(buffer.size()), filter);
    // A filter that claims more than its room is no filter.
    if (answer != DOCUMENTEVENT_SUCCESS || filter->cElementsReturned > kRoom) return;
    c.filtered = true;
    for (UINT i = 0; i < filter->cElementsReturned; ++i) {
        const DWORD code = filter->aDocEventCall[i];
        if (code > 0 && code <= DOCUMENTEVENT_QUERYFILTER) c.wanted[code] = true;
    }
}

// The plug-in object of a new context, with the core helper published to
// it; null with the last error when it cannot be made.
std::shared_ptr<DcEvents> MakeContext(LPFNGETCLASSOBJECT entry, HANDLE printer,
                                      const std::u16string& gpd) {
    // The context owns the printer handle from here on, also when it fails.
    auto c = std::make_shared<DcEvents>();
    c->printer = printer;
    auto fail = [&c](DWORD error) {
        c.reset();
        SetLastError(error);
        return nullptr;
    };
    if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &c->helper))) {
        c->helper = nullptr;
        return fail(ERROR_INVALID_DATA);
    }
    void* object = nullptr;
    if (FAILED(entry(CLSID_OEMUI, IID_IClassFactory, &object)) || object == nullptr)
        return fail(ERROR_MOD_NOT_FOUND);
    auto* factory = static_cast<IClassFactory*>(object);
    void* instance = nullptr;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IPrintOemUI2, &instance);
    factory->Release();
    if (FAILED(made) || instance == nullptr) return fail(ERROR_MOD_NOT_FOUND);
    c->plugin = static_cast<IPrintOemUI2*>(instance);
    // The core helper first, then the core user interface, as the core
    // driver publishes them.
    if (FAILED(c->plugin->PublishDriverInterface(c->helper))) return fail(ERROR_MOD_NOT_FOUND);
    c->plugin->PublishDriverInterface(c->helper);
    IPrintOemUI2* plugin = c->plugin;
    PfCoreDriverSetPlugInDevMode(c->helper, printer, [plugin](DWORD mode, POEMDMPARAM param) {
        return plugin->DevMode(mode, param);
    });
    return c;
}

// ---- The doors ---------------------------------------------------------------------------

bool UiCreateDc(HDC dc, LPCWSTR device, const DEVMODEW* devmode, std::vector<BYTE>* replaced) {
    if (replaced != nullptr) replaced->clear();
    LPFNGETCLASSOBJECT entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        entry = g_entry;
    }
    if (entry == nullptr || device == nullptr) return true;
    std::u16string deviceName(device);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(deviceName.data(), &printer, &defaults)) return true;
    std::u16string driverName, gpd;
    if (!UnidrvUiDriver(printer, driverName, gpd)) {
        ClosePrinter(printer);
        return true;
    }
    std::shared_ptr<DcEvents> c = MakeContext(entry, printer, gpd);
    // A half-made context has closed the printer with everything else.
    if (c == nullptr) return false;
    if (devmode != nullptr && devmode->dmSize >= offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD))
        PfCoreDriverSetCurrentDevmode(c->helper, devmode,
                                      static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra);
    QueryFilter(*c, dc);

    DOCEVENT_CREATEDCPRE record{};
    record.pszDriver = driverName.data();
    record.pszDevice = deviceName.data();
    record.pdm = const_cast<DEVMODEW*>(devmode);
    record.bIC = FALSE;
    DEVMODEW* handedBack = nullptr;
    const DWORD before = GetLastError();
    const int answer = Deliver(*c, dc, DOCUMENTEVENT_CREATEDCPRE, sizeof(record), &record,
                               sizeof(handedBack), &handedBack);
    if (answer == DOCUMENTEVENT_FAILURE) {
        FailedBy(before);
        const DWORD error = GetLastError();
        // The plug-in's state for the context goes with it.
        Deliver(*c, dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        c.reset();
        SetLastError(error);
        return false;
    }
    if (answer == DOCUMENTEVENT_SUCCESS && handedBack != nullptr) {
        c->handedBack = handedBack;
        if (replaced != nullptr) CopyDevmode(handedBack, *replaced);
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Contexts()[dc] = c;
    }
    return true;
}

void UiCreateDcPost(HDC dc, bool made) {
    std::shared_ptr<DcEvents> c = Find(dc);
    if (c == nullptr) return;
    // The address of the DEVMODE the plug-in handed back (null when it gave
    // none or the context was not made), so that it may release it.
    DEVMODEW* taken = made ? c->handedBack : nullptr;
    Deliver(*c, dc, DOCUMENTEVENT_CREATEDCPOST, sizeof(taken), &taken, 0, nullptr);
}

void UiDeleteDc(HDC dc) {
    std::shared_ptr<DcEvents> c;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = Contexts().find(dc);
        if (it == Contexts().end()) return;
        c = it->second;
    }
    if (c->docOpen) Deliver(*c, dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
    c->docOpen = false;
    Deliver(*c, dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    std::lock_guard<std::mutex> guard(g_lock);
    Contexts().erase(dc);
}

int UiStartDoc(HDC dc, const DOCINFOW* info) {
    std::shared_ptr<DcEvents> c = Find(dc);
    if (c == nullptr) return PfPrinterDcStartDoc(dc, info);
    if (info == nullptr || c->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const DOCINFOW* record = info;
    DWORD before = GetLastError();
    if (Deliver(*c, dc, DOCUMENTEVENT_STARTDOCPRE, sizeof(record), &record, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE) {
        FailedBy(before);
        return SP_ERROR;
    }
    const int job = PfPrinterDcStartDoc(dc, info);
    if (job <= 0) return job;
    c->docOpen = true;
    LONG jobId = job;
    before = GetLastError();
    if (Deliver(*c, dc, DOCUMENTEVENT_STARTDOCPOST, sizeof(jobId), &jobId, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE) {
        // The job just made does not stay behind.
        FailedBy(before);
        const DWORD error = GetLastError();
        Deliver(*c, dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
        c->docOpen = false;
        PfPrinterDcEndDoc(dc, true);
        SetLastError(error);
        return SP_ERROR;
    }
    return job;
}

int UiEndDoc(HDC dc, bool abort) {
    std::shared_ptr<DcEvents> c = Find(dc);
    if (c == nullptr || !c->docOpen) return PfPrinterDcEndDoc(dc, abort);
    if (abort) {
        Deliver(*c, dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
        c->docOpen = false;
        return PfPrinterDcEndDoc(dc, true);
    }
    const DWORD before = GetLastError();
    if (Deliver(*c, dc, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        // The end of the document's work failed: the job is not handed on
        // as if it were whole.
        FailedBy(before);
        const DWORD error = GetLastError();
        Deliver(*c, dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
        c->docOpen = false;
        PfPrinterDcEndDoc(dc, true);
        SetLastError(error);
        return SP_ERROR;
    }
    const int ended = PfPrinterDcEndDoc(dc, false);
    c->docOpen = false;
    const DWORD error = GetLastError();
    Deliver(*c, dc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    if (ended <= 0) SetLastError(error);
    return ended;
}

HDC UiResetDc(HDC dc, const DEVMODEW* devmode) {
    std::shared_ptr<DcEvents> c = Find(dc);
    if (c == nullptr) return PfPrinterDcReset(dc, devmode);
    const DEVMODEW* offered = devmode;
    DEVMODEW* handedBack = nullptr;
    const DWORD before = GetLastError();
    if (Deliver(*c, dc, DOCUMENTEVENT_RESETDCPRE, sizeof(offered), &offered, sizeof(handedBack),
                &handedBack) == DOCUMENTEVENT_FAILURE) {
        FailedBy(before);
        return nullptr;
    }
    std::vector<BYTE> replaced;
    if (handedBack != nullptr && CopyDevmode(handedBack, replaced))
        devmode = reinterpret_cast<const DEVMODEW*>(replaced.data());
    HDC reset = PfPrinterDcReset(dc, devmode);
    if (reset == nullptr) return nullptr;
    const DEVMODEW* taken = devmode;
    Deliver(*c, dc, DOCUMENTEVENT_RESETDCPOST, sizeof(taken), &taken, 0, nullptr);
    return reset;
}

bool UiPage(HDC dc, bool start) {
    std::shared_ptr<DcEvents> c = Find(dc);
    if (c == nullptr) return true;
    const DWORD before = GetLastError();
    if (Deliver(*c, dc, start ? DOCUMENTEVENT_STARTPAGE : DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0,
                nullptr) == DOCUMENTEVENT_FAILURE) {
        FailedBy(before);
        return false;
    }
    return true;
}

void UiEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
    std::shared_ptr<DcEvents> c = Find(dc);
    // The plug-in's own escapes while it answers an event are not its events.
    if (c == nullptr || c->depth > 0) return;
    DOCEVENT_ESCAPE record{escape, inSize, const_cast<char*>(in)};
    Deliver(*c, dc, DOCUMENTEVENT_ESCAPE, sizeof(record), &record, static_cast<ULONG>(outSize),
            out);
}

const PfDocEventDoors kDoors{&UiCreateDc, &UiCreateDcPost, &UiDeleteDc, &UiStartDoc,
                             &UiEndDoc,   &UiResetDc,      &UiPage,     &UiEscape};

}  // namespace

// ---- Registration ---------------------------------------------------------------------

bool PfRegisterUiCoreDriver(const std::string& pluginHostPath, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    void* dl = dlopen(pluginHostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the user-interface plug-in " + pluginHostPath +
                 (why != nullptr ? std::string(": ") + why : std::string());
        return false;
    }
    auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(dl, "DllGetClassObject"));
    if (entry == nullptr) {
        dlclose(dl);
        *error = "the user-interface plug-in " + pluginHostPath + " exports no DllGetClassObject";
        return false;
    }
    // The module is never unloaded: states, window classes and module
    // references of the plug-in may outlive every context.
    PfRegisterUiCoreDriverEntry(entry);
    return true;
}

void PfRegisterUiCoreDriverEntry(LPFNGETCLASSOBJECT getClassObject) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_entry = getClassObject;
    }
    // The printer contexts reach the plug-in through the doors from now
    // on; they stay (doing nothing without an entry) for the contexts made
    // while one was registered.
    if (getClassObject != nullptr) PfInstallDocEventDoors(&kDoors);
}

void PfUnregisterUiCoreDriver() { PfRegisterUiCoreDriverEntry(nullptr); }

size_t PfUiCoreDriverContextCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return Contexts().size();
}
