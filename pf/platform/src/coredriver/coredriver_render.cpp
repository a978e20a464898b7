// The rendering core driver: one plug-in module loaded with dlopen, one
// plug-in object and one core PDEV per device context.  The core PDEV
// begins with the DEVOBJ the plug-in is handed, so that the plug-in finds
// its PDEV from a surface's dhpdev as it does under the real core driver.
#include "platform/coredriver_render.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "platform/winddi_font.h"

namespace {

// ---- The plug-in module ---------------------------------------------------------------

struct PlugInModule {
    // The dlopen handle, owned by this object and closed in UnloadIfUnused.
    void* dl = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    // Null when the library does not export the function; the module is then unloaded without
    // asking it.
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    // One for each AcquireModule not yet given back: every live core PDEV holds one, and
    // CoreEnableDriver holds one while it runs.
    std::atomic<long> users{0};
    // The hold of the registration itself, kept apart from users. The module goes only when both
    // are gone.
    bool registered = false;
};

// Guards g_module, the holds on a module and the filling of g_table. It is not recursive, so
// UnloadIfUnused expects it to be held and does not take it.
std::mutex g_lock;
// The module that new devices get. A replaced module is no longer reachable from here but lives on
// through the PDEVs that point to it.
PlugInModule* g_module = nullptr;
std::atomic<size_t> g_pdevs{0};

void UnloadIfUnused(PlugInModule* module) {
    // Called with g_lock held.
    if (module == nullptr || module->registered || module->users.load() != 0) return;
    // Any answer but S_OK keeps the library loaded, because code or objects in it may still be in
    // use.
    if (module->canUnloadNow != nullptr && module->canUnloadNow() != S_OK) return;
    if (module->dl != nullptr) dlclose(module->dl);
    // An older module may be released after a new one was registered, and must not clear the
    // pointer to the new one.
    if (g_module == module) g_module = nullptr;
    delete module;
}

// Looks up and counts under one lock, so the module cannot be unloaded between the two steps. Each
// non-null result needs one ReleaseModule.
PlugInModule* AcquireModule() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_module == nullptr || g_module->dl == nullptr) return nullptr;
    g_module->users += 1;
    return g_module;
}

// The module may be deleted in here, so the caller must not use its pointer afterwards, and must
// have released every plug-in object beforehand.
void ReleaseModule(PlugInModule* module) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (module == nullptr) return;
    module->users -= 1;
    UnloadIfUnused(module);
}

// Goes through the plug-in's class factory, which is needed for this one object only and is
// released at once. The caller owns the reference that comes back; null stands for any failure on
// the way.
IPrintOemUni3* CreatePlugIn(PlugInModule* module) {
    void* factory = nullptr;
    if (FAILED(module->getClassObject(CLSID_OEMRENDER, IID_IClassFactory, &factory)) ||
        factory == nullptr) {
        return nullptr;
    }
    auto* cf = static_cast<IClassFactory*>(factory);
    void* object = nullptr;
    const HRESULT hr = cf->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
    cf->Release();
    return SUCCEEDED(hr) ? static_cast<IPrintOemUni3*>(object) : nullptr;
}

// ---- The core PDEV ----------------------------------------------------------------------

struct CorePdev;

// The object handed to the plug-in's PublishDriverInterface: the driver
// helper itself, and the core helper of the printer's GPD behind it.
class DriverServices final : public IPrintOemDriverUni {
  public:
    // Takes its own reference on the core helper. The new object starts with a count of 1, which
    // belongs to the creator and is given back in FreeCorePdev.
    DriverServices(CorePdev* pdev, IUnknown* coreHelper) : m_pdev(pdev), m_core(coreHelper) {
        if (m_core != nullptr) m_core->AddRef();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        // Ids that are not this object's own go to the core helper, so the plug-in reaches both
        // sets of functions through the one pointer it was given.
        if (m_core != nullptr) return m_core->QueryInterface(riid, ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        // The new count is kept in a local because the member is gone once the object deletes
        // itself.
        const long refs = --m_refs;
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) override;

  private:
    // Private, so that the object can only end through Release.
    ~DriverServices() {
        if (m_core != nullptr) m_core->Release();
    }
    // A plain pointer back, not counted: the PDEV owns this object and releases it before deleting
    // itself.
    CorePdev* m_pdev;
    IUnknown* m_core;
    std::atomic<long> m_refs{1};
};

// The state of one device context, built step by step in CoreEnablePDEV and torn down in
// FreeCorePdev. A null member means that its step was not reached, which is how the teardown copes
// with a half-built object.
struct CorePdev {
    // First: the plug-in reads a surface's dhpdev as its device object.
    DEVOBJ devobj{};
    PlugInModule* module = nullptr;
    IPrintOemUni3* plugin = nullptr;
    IUnknown* coreHelper = nullptr;
    DriverServices* services = nullptr;
    // The calls hooked by this PDEV's own plug-in object; the forwarders look their targets up
    // here.
    DRVENABLEDATA hooks{};
    // The answer of the plug-in's DriverDMS, handed to EngAssociateSurface. It stays 0 when the
    // plug-in gives none.
    DWORD hookMask = 0;
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    // The caller's handle; it is used here but not closed.
    HANDLE printer = nullptr;
    // devobj points into these bytes, so the vector must not be resized once CoreEnablePDEV has
    // set those pointers.
    std::vector<BYTE> devmode;
    GDIINFO gdiInfo{};
};

// Writes to the printer of the PDEV this object was made for and ignores the device object passed
// in.
HRESULT DriverServices::DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr && size != 0) return E_POINTER;
    if (size == 0) return S_OK;
    DWORD done = 0;
    if (!EngWritePrinter(m_pdev->printer, buffer, size, &done)) return E_FAIL;
    if (written != nullptr) *written = done;
    // A short write fails but still reports its count: with 60 of 100 bytes taken, *written is 60
    // and the result E_FAIL.
    return done == size ? S_OK : E_FAIL;
}

// The engine's handle is the address of the CorePdev, which is also the address of its first
// member, the DEVOBJ. That is why the same handle can be passed on to the plug-in unchanged.
CorePdev* FromDhpdev(DHPDEV dhpdev) { return static_cast<CorePdev*>(dhpdev); }
CorePdev* FromSurface(SURFOBJ* surface) {
    return surface == nullptr ? nullptr : FromDhpdev(surface->dhpdev);
}

// Takes down a complete or half-built PDEV; each failure in CoreEnablePDEV after the allocation
// ends here. The order matters: first the plug-in, then the helpers it was given, and the module
// last.
void FreeCorePdev(CorePdev* p) {
    if (p == nullptr) return;
    if (p->plugin != nullptr) {
        // pdevOEM is set only after a successful EnablePDEV, so DisablePDEV is not called for a
        // device that the plug-in never enabled.
        if (p->devobj.pdevOEM != nullptr) p->plugin->DisablePDEV(&p->devobj);
        p->devobj.pdevOEM = nullptr;
        p->plugin->DisableDriver();
        p->plugin->Release();
    }
    if (p->services != nullptr) p->services->Release();
    if (p->coreHelper != nullptr) {
        // The DevMode callback captured the plug-in's pointer without a reference. An empty one
        // replaces it, so that the helper keeps no pointer to a released object.
        PfCoreDriverSetPlugInDevMode(p->coreHelper, p->printer, PfPlugInDevMode());
        p->coreHelper->Release();
    }
    // Copied out because p is deleted first. Releasing the module may unmap the plug-in's code, so
    // nothing of the plug-in may be left by then.
    PlugInModule* module = p->module;
    delete p;
    g_pdevs -= 1;
    ReleaseModule(module);
}

// The GPD of the printer's driver; empty when the driver is not the
// Unidrv core driver.
std::u16string UnidrvDataFile(HANDLE printer) {
    DWORD needed = 0;
    // Asks only for the size, so its result is not looked at: a failure leaves needed too small
    // and is caught by the next line.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_3W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    DRIVER_INFO_3W info;
    // Copied out so that the structure is read at its proper alignment. Its string pointers still
    // belong to the driver information, so buffer must live until the strings are copied.
    std::memcpy(&info, buffer.data(), sizeof(info));
    if (info.pDriverPath == nullptr || info.pDataFile == nullptr) return {};
    std::u16string path(info.pDriverPath);
    const std::u16string tail = u"UNIDRV.DLL";
    if (path.size() < tail.size()) return {};
    // Compares the end of the path without regard to ASCII case, so "unidrv.dll" and "UNIDRV.DLL"
    // both match.
    for (size_t i = 0; i < tail.size(); ++i) {
        char16_t c = path[path.size() - tail.size() + i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != tail[i]) return {};
    }
    const size_t before = path.size() - tail.size();
    // The match must be a whole file name: "MYUNIDRV.DLL" is refused because a 'Y' stands before
    // the tail, while a bare "UNIDRV.DLL" has nothing before it and passes.
    if (before > 0 && path[before - 1] != u'\\' && path[before - 1] != u'/') return {};
    return std::u16string(info.pDataFile);
}

// ---- The engine's entry points ------------------------------------------------------------

DHPDEV CoreEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG patternCount, HSURF* patterns, ULONG capsSize,
                      ULONG* caps, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                      LPWSTR deviceName, HANDLE printer);
// Replaces the handle given at creation; CoreEnableSurface associates its surface with this one.
void CoreCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    if (CorePdev* p = FromDhpdev(dhpdev)) p->hdev = hdev;
}
// Lets the new PDEV's plug-in object take over state from the old device. Both device objects are
// passed, the old one first.
BOOL CoreResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    CorePdev* from = FromDhpdev(oldPdev);
    CorePdev* to = FromDhpdev(newPdev);
    if (from == nullptr || to == nullptr || to->plugin == nullptr) return FALSE;
    return SUCCEEDED(to->plugin->ResetPDEV(&from->devobj, &to->devobj)) ? TRUE : FALSE;
}
void CoreDisablePDEV(DHPDEV dhpdev) { FreeCorePdev(FromDhpdev(dhpdev)); }
HSURF CoreEnableSurface(DHPDEV dhpdev) {
    CorePdev* p = FromDhpdev(dhpdev);
    if (p == nullptr) return nullptr;
    // Uses the device size as the plug-in left it in EnablePDEV, and falls back to the physical
    // size when either side is not positive.
    SIZEL size{static_cast<LONG>(p->gdiInfo.ulHorzRes), static_cast<LONG>(p->gdiInfo.ulVertRes)};
    if (size.cx <= 0 || size.cy <= 0) size = p->gdiInfo.szlPhysSize;
    // The surface's own handle is the core PDEV again. The engine owns no bitmap for a device
    // surface, so drawing has to go through the hooked calls.
    HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), size, BMF_24BPP);
    if (surface == nullptr) return nullptr;
    // hookMask tells the engine which drawing calls to send to the driver for this surface. A
    // surface that cannot be associated is deleted here, as nobody else knows of it yet.
    if (!EngAssociateSurface(surface, p->hdev, p->hookMask)) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    p->surface = surface;
    return surface;
}
void CoreDisableSurface(DHPDEV dhpdev) {
    CorePdev* p = FromDhpdev(dhpdev);
    // A PDEV whose surface was never made, or is already gone, needs nothing.
    if (p == nullptr || p->surface == nullptr) return;
    EngDeleteSurface(p->surface);
    p->surface = nullptr;
}
// Nothing to undo: CoreEnableDriver gives its module hold back before it returns, and g_table
// stays for later devices.
void CoreDisableDriver() {}

// ---- Forwarding the hooked calls to the plug-in -------------------------------------------

template <typename Fn>
Fn PlugInHook(CorePdev* p, ULONG index) {
    if (p == nullptr) return nullptr;
    // The lookup uses this PDEV's table, not that of the probe object in CoreEnableDriver. The
    // cast trusts Fn to be the exact type of the call at that index; the compiler cannot check it.
    return reinterpret_cast<Fn>(PfFindDrvFn(p->hooks, index));
}

// A call whose first argument is the surface that leads to the PDEV.
template <ULONG Index, typename R, typename... A>
R BySurface(SURFOBJ* surface, A... args) {
    // The function type is built from the template arguments, so the list given in kForwarders
    // must repeat the DDI prototype after its first argument. A wrong type there compiles and
    // breaks the call at run time.
    auto fn = PlugInHook<R (*)(SURFOBJ*, A...)>(FromSurface(surface), Index);
    if (fn == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // The zero value of the result type: FALSE for the BOOL calls and 0 for DrvEscape.
        return R{};
    }
    return fn(surface, args...);
}

// Has its own function because the surface is the second argument here, so BySurface does not fit.
BOOL ForwardRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                         XLATEOBJ* translation, ULONG hatch) {
    auto fn = PlugInHook<PFN_DrvRealizeBrush>(FromSurface(target), INDEX_DrvRealizeBrush);
    if (fn == nullptr) return FALSE;
    return fn(brush, target, pattern, mask, translation, hatch);
}

// This call names the device directly, not through a surface. The handle goes on unchanged, as the
// plug-in expects its device object there.
ULONG ForwardDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* out) {
    auto fn = PlugInHook<PFN_DrvDitherColor>(FromDhpdev(dhpdev), INDEX_DrvDitherColor);
    return fn == nullptr ? 0 : fn(dhpdev, mode, rgb, out);
}

ULONG ForwardGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font) {
    auto fn = PlugInHook<PFN_DrvGetGlyphMode>(FromDhpdev(dhpdev), INDEX_DrvGetGlyphMode);
    return fn == nullptr ? 0 : fn(dhpdev, font);
}

// The font questions of the engine: the plug-in finds its device object at
// the start of the core PDEV, as it does from a surface.
IFIMETRICS* ForwardQueryFont(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
    auto fn = PlugInHook<PFN_DrvQueryFont>(FromDhpdev(dhpdev), INDEX_DrvQueryFont);
    if (fn == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return fn(dhpdev, file, face, id);
}

PVOID ForwardQueryFontTree(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
    auto fn = PlugInHook<PFN_DrvQueryFontTree>(FromDhpdev(dhpdev), INDEX_DrvQueryFontTree);
    if (fn == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return fn(dhpdev, file, face, mode, id);
}

LONG ForwardQueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                          PVOID buffer, ULONG size) {
    auto fn = PlugInHook<PFN_DrvQueryFontData>(FromDhpdev(dhpdev), INDEX_DrvQueryFontData);
    if (fn == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Failure is -1 in this call, since other results are sizes or counts.
        return -1;
    }
    return fn(dhpdev, font, mode, glyph, data, buffer, size);
}

BOOL ForwardQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs,
                               PVOID widths, ULONG count) {
    auto fn =
        PlugInHook<PFN_DrvQueryAdvanceWidths>(FromDhpdev(dhpdev), INDEX_DrvQueryAdvanceWidths);
    if (fn == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return fn(dhpdev, font, mode, glyphs, widths, count);
}

// Pairs the index of a DDI call with the function of this driver that passes it on.
struct Forwarder {
    ULONG index;
    PFN pfn;
};

// Turns any function into the untyped pointer of the engine's table. The engine calls it by the
// prototype that belongs to the index, so index and function must match in each entry.
template <typename F>
PFN P(F f) {
    return reinterpret_cast<PFN>(f);
}

// The calls that can reach a plug-in. CoreEnableDriver picks from this list only, so a hook with
// no entry here is never offered to the engine. Example: DrvEndDoc with "BOOL, FLONG" becomes a
// function taking SURFOBJ* and FLONG and returning BOOL.
const Forwarder kForwarders[] = {
    {INDEX_DrvRealizeBrush, P(&ForwardRealizeBrush)},
    {INDEX_DrvDitherColor, P(&ForwardDitherColor)},
    {INDEX_DrvGetGlyphMode, P(&ForwardGetGlyphMode)},
    {INDEX_DrvQueryFont, P(&ForwardQueryFont)},
    {INDEX_DrvQueryFontTree, P(&ForwardQueryFontTree)},
    {INDEX_DrvQueryFontData, P(&ForwardQueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, P(&ForwardQueryAdvanceWidths)},
    {INDEX_DrvStrokePath, P(&BySurface<INDEX_DrvStrokePath, BOOL, PATHOBJ*, CLIPOBJ*, XFORMOBJ*,
                                       BRUSHOBJ*, POINTL*, LINEATTRS*, MIX>)},
    {INDEX_DrvFillPath,
     P(&BySurface<INDEX_DrvFillPath, BOOL, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG>)},
    {INDEX_DrvStrokeAndFillPath,
     P(&BySurface<INDEX_DrvStrokeAndFillPath, BOOL, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                  LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG>)},
    {INDEX_DrvBitBlt, P(&BySurface<INDEX_DrvBitBlt, BOOL, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4>)},
    {INDEX_DrvCopyBits,
     P(&BySurface<INDEX_DrvCopyBits, BOOL, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*>)},
    {INDEX_DrvStretchBlt,
     P(&BySurface<INDEX_DrvStretchBlt, BOOL, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                  COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG>)},
    {INDEX_DrvStretchBltROP,
     P(&BySurface<INDEX_DrvStretchBltROP, BOOL, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                  COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4>)},
    {INDEX_DrvPlgBlt, P(&BySurface<INDEX_DrvPlgBlt, BOOL, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG>)},
    {INDEX_DrvAlphaBlend, P(&BySurface<INDEX_DrvAlphaBlend, BOOL, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                       RECTL*, RECTL*, BLENDOBJ*>)},
    {INDEX_DrvTransparentBlt, P(&BySurface<INDEX_DrvTransparentBlt, BOOL, SURFOBJ*, CLIPOBJ*,
                                           XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG>)},
    {INDEX_DrvGradientFill, P(&BySurface<INDEX_DrvGradientFill, BOOL, CLIPOBJ*, XLATEOBJ*,
                                         TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*, ULONG>)},
    {INDEX_DrvLineTo, P(&BySurface<INDEX_DrvLineTo, BOOL, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG,
                                   LONG, RECTL*, MIX>)},
    {INDEX_DrvTextOut, P(&BySurface<INDEX_DrvTextOut, BOOL, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*,
                                    RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX>)},
    {INDEX_DrvStartDoc, P(&BySurface<INDEX_DrvStartDoc, BOOL, LPWSTR, DWORD>)},
    {INDEX_DrvEndDoc, P(&BySurface<INDEX_DrvEndDoc, BOOL, FLONG>)},
    {INDEX_DrvStartPage, P(&BySurface<INDEX_DrvStartPage, BOOL>)},
    {INDEX_DrvSendPage, P(&BySurface<INDEX_DrvSendPage, BOOL>)},
    {INDEX_DrvEscape, P(&BySurface<INDEX_DrvEscape, ULONG, ULONG, ULONG, PVOID, ULONG, PVOID>)},
};

// The engine's table of this core driver: its own entries and a forwarder
// for every call the plug-in hooks.
std::vector<DRVFN> g_table;

// Gives the engine its function table. The engine needs it before any PDEV exists, so a
// short-lived plug-in object is made just to learn the hooks and is dropped again.
BOOL CoreEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
    if (data == nullptr || size < sizeof(DRVENABLEDATA)) return FALSE;
    PlugInModule* module = AcquireModule();
    if (module == nullptr) return FALSE;
    // A plug-in object of its own tells which calls the plug-in hooks.
    IPrintOemUni3* probe = CreatePlugIn(module);
    DRVENABLEDATA hooks{};
    const bool enabled =
        probe != nullptr && SUCCEEDED(probe->EnableDriver(engineVersion, sizeof(hooks), &hooks));
    std::vector<DRVFN> table = {
        {INDEX_DrvEnablePDEV, P(&CoreEnablePDEV)},
        {INDEX_DrvCompletePDEV, P(&CoreCompletePDEV)},
        {INDEX_DrvResetPDEV, P(&CoreResetPDEV)},
        {INDEX_DrvDisablePDEV, P(&CoreDisablePDEV)},
        {INDEX_DrvEnableSurface, P(&CoreEnableSurface)},
        {INDEX_DrvDisableSurface, P(&CoreDisableSurface)},
        {INDEX_DrvDisableDriver, P(&CoreDisableDriver)},
    };
    if (enabled) {
        for (const Forwarder& f : kForwarders) {
            // The table gets this driver's forwarder, not the plug-in's address, because the
            // target has to be looked up for each PDEV.
            if (PfFindDrvFn(hooks, f.index) != nullptr) table.push_back(DRVFN{f.index, f.pfn});
        }
    }
    // The probe has to go before the module hold is given back, as that may unload its code. The
    // result of EnableDriver is looked at only after this cleanup, so the failure path frees the
    // same things.
    if (probe != nullptr) {
        probe->DisableDriver();
        probe->Release();
    }
    ReleaseModule(module);
    if (!enabled) return FALSE;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The engine keeps the table of every device context made so far:
        // it is made once and never moved.
        if (g_table.empty()) g_table = std::move(table);
        // A later call gets the same table even when another module is registered by then. The
        // null checks in the forwarders cover calls that its plug-in does not hook.
        data->iDriverVersion = DDI_DRIVER_VERSION_NT5_01;
        data->c = static_cast<ULONG>(g_table.size());
        data->pdrvfn = g_table.data();
    }
    return TRUE;
}

// Builds one device in a fixed order: module, core helper, plug-in object, driver services,
// DEVMODE, device object, then the plug-in's own PDEV. Each step uses the earlier ones. A null
// result means that everything made so far was freed again.
DHPDEV CoreEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG patternCount, HSURF* patterns, ULONG capsSize,
                      ULONG* caps, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                      LPWSTR deviceName, HANDLE printer) {
    if (caps == nullptr || devInfo == nullptr || printer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Checked before anything is acquired, so a printer of another driver costs no cleanup.
    const std::u16string gpd = UnidrvDataFile(printer);
    if (gpd.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PlugInModule* module = AcquireModule();
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto* p = new (std::nothrow) CorePdev();
    if (p == nullptr) {
        // No CorePdev holds the module yet, so the hold is given back by hand; from here on
        // FreeCorePdev does it.
        ReleaseModule(module);
        return nullptr;
    }
    // Raised before the first path that can call FreeCorePdev, which lowers it again.
    g_pdevs += 1;
    p->module = module;
    p->printer = printer;
    p->hdev = hdev;
    if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &p->coreHelper))) {
        FreeCorePdev(p);
        return nullptr;
    }
    p->plugin = CreatePlugIn(module);
    if (p->plugin == nullptr) {
        FreeCorePdev(p);
        return nullptr;
    }
    p->services = new (std::nothrow) DriverServices(p, p->coreHelper);
    // The plug-in gets its helper before any other call, so it can already use it when DevMode is
    // called below.
    if (p->services == nullptr || FAILED(p->plugin->PublishDriverInterface(p->services))) {
        FreeCorePdev(p);
        return nullptr;
    }
    // The DEVMODE as the core driver keeps it: the application's merged into
    // a fresh default, with the plug-in's block behind the core part.
    IPrintOemUni3* plugin = p->plugin;
    // Has to be in place before the DEVMODE is made below, since that is when the plug-in's block
    // is asked for. The callback holds no reference, so FreeCorePdev clears it.
    PfCoreDriverSetPlugInDevMode(p->coreHelper, printer, [plugin](DWORD mode, POEMDMPARAM param) {
        return plugin->DevMode(mode, param);
    });
    HRESULT dm = E_FAIL;
    // Without a DEVMODE from the application the device runs on the plain default.
    if (pdm != nullptr) {
        dm = PfCoreDriverMergeDevmode(p->coreHelper, pdm,
                                      static_cast<DWORD>(pdm->dmSize) + pdm->dmDriverExtra,
                                      p->devmode, deviceName);
    } else {
        dm = PfCoreDriverDefaultDevmode(p->coreHelper, p->devmode, deviceName);
    }
    // The size is checked before the bytes are read as a DEVMODEW here and below.
    if (FAILED(dm) || p->devmode.size() < sizeof(DEVMODEW) ||
        FAILED(PfCoreDriverSetCurrentDevmode(p->coreHelper,
                                             reinterpret_cast<DEVMODEW*>(p->devmode.data()),
                                             static_cast<DWORD>(p->devmode.size())))) {
        FreeCorePdev(p);
        return nullptr;
    }
    auto* publicDm = reinterpret_cast<DEVMODEW*>(p->devmode.data());
    p->devobj.dwSize = sizeof(DEVOBJ);
    p->devobj.hEngine = reinterpret_cast<HANDLE>(hdev);
    p->devobj.hPrinter = printer;
    p->devobj.hOEM = reinterpret_cast<HANDLE>(module->dl);
    p->devobj.pPublicDM = publicDm;
    // The plug-in's block lies behind the public and the core part: with a dmSize of 220 and a
    // core part of, say, 64 bytes it would start at byte 284. The pointer is set only when the
    // extra size goes beyond the core part and the start lies inside the buffer; otherwise it is
    // null.
    const size_t blockAt = static_cast<size_t>(publicDm->dmSize) + PF_CORE_PRIVATE_SIZE;
    p->devobj.pOEMDM = publicDm->dmDriverExtra > PF_CORE_PRIVATE_SIZE && blockAt < p->devmode.size()
                           ? p->devmode.data() + blockAt
                           : nullptr;
    p->devobj.pDrvProcs = p->services;

    // This object has not been enabled before; the probe was a different one. The hooks it reports
    // are the ones the forwarders call.
    if (FAILED(plugin->EnableDriver(DDI_DRIVER_VERSION_NT5_01, sizeof(p->hooks), &p->hooks))) {
        FreeCorePdev(p);
        return nullptr;
    }
    // The plug-in works on full-size local copies because the caller's structures may be shorter.
    // With a capsSize of 100, only 100 bytes are copied in and later back, and the plug-in sees
    // zeros in the rest.
    GDIINFO gdi{};
    DEVINFO info{};
    const ULONG gdiSize = capsSize < sizeof(GDIINFO) ? capsSize : sizeof(GDIINFO);
    std::memcpy(&gdi, caps, gdiSize);
    std::memcpy(&info, devInfo, devInfoSize < sizeof(DEVINFO) ? devInfoSize : sizeof(DEVINFO));
    // The core driver's own table, so that the plug-in can find the functions of the driver it
    // sits on.
    DRVENABLEDATA own{DDI_DRIVER_VERSION_NT5_01, static_cast<ULONG>(g_table.size()),
                      g_table.data()};
    PDEVOEM oem = nullptr;
    if (FAILED(plugin->EnablePDEV(&p->devobj, deviceName, patternCount, patterns, sizeof(GDIINFO),
                                  &gdi, sizeof(DEVINFO), &info, &own, &oem)) ||
        oem == nullptr) {
        FreeCorePdev(p);
        return nullptr;
    }
    p->devobj.pdevOEM = oem;
    // Copied back only after success, so a failed call leaves the caller's structures as they
    // were.
    std::memcpy(caps, &gdi, gdiSize);
    std::memcpy(devInfo, &info, devInfoSize < sizeof(DEVINFO) ? devInfoSize : sizeof(DEVINFO));
    // Keeps the full structure, beyond what the caller had room for; CoreEnableSurface takes the
    // surface size from it.
    p->gdiInfo = gdi;
    DWORD mask = 0;
    DWORD needed = 0;
    // Optional for the plug-in: a failure here does not undo the device, it only leaves the hook
    // mask at 0.
    if (SUCCEEDED(plugin->DriverDMS(&p->devobj, &mask, sizeof(mask), &needed))) p->hookMask = mask;
    return p;
}

}  // namespace

// Loads the plug-in, makes it the current module and only then installs the provider, so that a
// device made right afterwards finds a module. A failure to load leaves the earlier registration
// as it was.
bool PfRegisterRenderingCoreDriver(const std::string& pluginHostPath, std::string* error) {
    std::string ignored;
    // Lets the code below write its message without testing for null each time.
    if (error == nullptr) error = &ignored;
    // RTLD_NOW makes a missing symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the plug-in's symbols from being used to resolve those of other libraries.
    void* dl = dlopen(pluginHostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        // Read once and kept, because dlerror clears its message when it is called.
        const char* why = dlerror();
        *error = "cannot load the rendering plug-in " + pluginHostPath +
                 (why != nullptr ? std::string(": ") + why : std::string());
        return false;
    }
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(dl, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(dl, "DllCanUnloadNow"));
    if (getClassObject == nullptr) {
        dlclose(dl);
        *error = pluginHostPath + " exports no DllGetClassObject";
        return false;
    }
    auto* module = new PlugInModule();
    module->dl = dl;
    module->getClassObject = getClassObject;
    module->canUnloadNow = canUnloadNow;
    module->registered = true;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_module != nullptr) {
            // Ends the registration's hold on the old module. If devices still use it, it stays
            // loaded and the ReleaseModule of the last one unloads it.
            g_module->registered = false;
            PlugInModule* old = g_module;
            g_module = nullptr;
            UnloadIfUnused(old);
        }
        g_module = module;
    }
    PfSetPrinterDriverProvider([](LPCWSTR printerName, PfPrinterDriver* driver) -> BOOL {
        if (printerName == nullptr || driver == nullptr) return FALSE;
        HANDLE printer = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return FALSE;
        // The printer is opened only to look at its driver. For any other driver, FALSE tells the
        // caller that this provider does not serve the printer.
        const bool unidrv = !UnidrvDataFile(printer).empty();
        ClosePrinter(printer);
        if (!unidrv) return FALSE;
        driver->enableDriver = &CoreEnableDriver;
        driver->context = nullptr;
        driver->release = nullptr;
        return TRUE;
    });
    return true;
}

// Takes the provider away first, so that no new device is led to this driver, and then drops the
// registration. Devices still alive keep the module loaded until they are freed.
void PfUnregisterRenderingCoreDriver() {
    PfSetPrinterDriverProvider(PfPrinterDriverProvider());
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_module == nullptr) return;
    g_module->registered = false;
    PlugInModule* module = g_module;
    UnloadIfUnused(module);
}

// The number of core PDEVs not yet freed. FreeCorePdev lowers it just before it releases the
// module, so 0 can be seen shortly before the library is unloaded.
size_t PfRenderingCoreDriverPdevCount() { return g_pdevs.load(); }
