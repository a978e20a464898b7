/*
 * Creates, replaces and destroys the plug-in's per-device-context object and the engine record
 * tied to it. Enabling builds the object with its own copy of the private DEVMODE and a settings
 * manager reading that copy, adjusts the settings, then builds the engine record from device data,
 * fonts, GDI information and a palette. Resetting first moves a running job's state from the old
 * engine record to the new one, then moves document information and the constraint handler between
 * the plug-in objects. Disabling frees the engine record before the plug-in object. Calls into
 * other areas go through a replaceable table of function pointers shared by the whole process.
 */
#include "render/frontend/pdev_lifecycle.h"

#include <cstring>
#include <mutex>
#include <new>

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/log.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/devmode/modify_devmode.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/qsb_handler.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_fonts.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/paper/paper_geometry.h"
#include "render/frontend/paper/paper_utility.h"
#include "render/frontend/render_plugin.h"
#include "render/frontend/render_support.h"
#include "render/frontend/render_trace.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/output_stream.h"

namespace Zqpf {

// ---- Services of the other areas ------------------------------------------------

namespace {

// Both members are empty already when the job has moved to another record, but DisablePluginPdev
// skips this call for a superseded record anyway.
void DefaultReleaseJobState(RenderPDEV* pdev) {
    pdev->output.reset();
    pdev->colorContext.reset();
}

// moveJobObjects is the one entry with no default, so it must be tested before a call, as
// RenderResetPDEV does. The other entries are called without a test.
PdevEngineServices MakeDefaultServices() {
    PdevEngineServices services;
    services.initPaperGeometry = &InitPaperGeometry;
    services.fillGdiInfo = &FillGdiInfo;
    services.getSurfaceSize = &RenderGetSurfaceSize;
    services.loadDeviceFontList = &LoadDeviceFontList;
    services.deviceFontCount = &DeviceFontCount;
    services.fillDefaultDeviceFont = &FillDefaultDeviceFont;
    services.releaseJobState = &DefaultReleaseJobState;
    services.moveJobObjects = nullptr;
    return services;
}

// The table is built on the first call and lives until the process ends. The reference is to the
// shared table itself, so a write through it changes what later calls use.
PdevEngineServices& Services() {
    static PdevEngineServices services = MakeDefaultServices();
    return services;
}

// The bytes that the core driver's device object really holds from `block`
// on: the block must lie inside its public DEVMODE (dmSize + dmDriverExtra).
DWORD AvailableBlockBytes(const DEVMODEW* devmode, const void* block) {
    // With dmSize 220 and dmDriverExtra 1000, a block at offset 220 has 1000 bytes and one at
    // offset 1220 has 0. The answer is an upper limit for StoreDevmode, not the size of the block.
    if (devmode == nullptr || block == nullptr) return 0;
    const auto* start = reinterpret_cast<const BYTE*>(devmode);
    const auto* end = start + devmode->dmSize + devmode->dmDriverExtra;
    const auto* at = static_cast<const BYTE*>(block);
    if (at < start || at >= end) return 0;
    return static_cast<DWORD>(end - at);
}

// An option that cannot be read counts as a different value, so callers get false for both cases
// and leave their settings alone.
bool ReadOption(CDeviceModelMgrDdm* manager, const char* feature, const char* expected) {
    std::string option;
    return manager->GetOptionString(feature, option) == S_OK && option == expected;
}

DWORD PublicSize(const DEVMODEW* devmode) {
    return devmode == nullptr ? 0 : devmode->dmSize + devmode->dmDriverExtra;
}

}  // namespace

// A null entry falls back to its default, which keeps the rule that callers may use the table
// without testing for null. moveJobObjects is taken as given, since null is a legal value there.
// Entries left null do not keep what an earlier call had set.
void SetPdevEngineServices(const PdevEngineServices& services) {
    PdevEngineServices& current = Services();
    const PdevEngineServices defaults = MakeDefaultServices();
    current.initPaperGeometry =
        services.initPaperGeometry ? services.initPaperGeometry : defaults.initPaperGeometry;
    current.fillGdiInfo = services.fillGdiInfo ? services.fillGdiInfo : defaults.fillGdiInfo;
    current.getSurfaceSize =
        services.getSurfaceSize ? services.getSurfaceSize : defaults.getSurfaceSize;
    current.loadDeviceFontList =
        services.loadDeviceFontList ? services.loadDeviceFontList : defaults.loadDeviceFontList;
    current.deviceFontCount =
        services.deviceFontCount ? services.deviceFontCount : defaults.deviceFontCount;
    current.fillDefaultDeviceFont = services.fillDefaultDeviceFont ? services.fillDefaultDeviceFont
                                                                   : defaults.fillDefaultDeviceFont;
    current.releaseJobState =
        services.releaseJobState ? services.releaseJobState : defaults.releaseJobState;
    current.moveJobObjects = services.moveJobObjects;
}

void ResetPdevEngineServices() { Services() = MakeDefaultServices(); }

// ---- COemPDEVBase -------------------------------------------------------------------

COemPDEVBase::~COemPDEVBase() = default;

// The pointer is borrowed and is null while no copy is stored. It stays good until StoreDevmode
// swaps in another buffer or the object goes, so the settings manager must be given it after
// StoreDevmode has run.
BYTE* COemPDEVBase::GetDevmodeCopy() {
    return m_devmodeCopy.empty() ? nullptr : m_devmodeCopy.data();
}

PdevDocumentInfo* COemPDEVBase::GetDocumentInfo() { return m_documentInfo.get(); }

// A failure comes back as 0, which is below the header size, so StoreDevmode refuses the block
// instead of passing the exception on.
DWORD COemPDEVBase::GetPrinterBlockSize() {
    try {
        CDevmodeHandler handler(printer);
        return handler.GetSize();
    } catch (...) {
        return 0;
    }
}

bool COemPDEVBase::StoreDevmode(const BYTE* block, DWORD available) {
    if (block == nullptr) return false;
    std::lock_guard<std::mutex> guard(PdevLock());
    const DWORD size = GetPrinterBlockSize();
    // Only bytes the caller has are copied, whatever the handler's size says.
    if (size < kPrivateDevmodeHeaderSize || size > available) return false;
    try {
        // The new buffer is complete before the swap, so when memory runs out the previous copy is
        // still whole.
        std::vector<BYTE> copy(block, block + size);
        m_devmodeCopy.swap(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Overwrites the stored copy with another block of the same layout. Both blocks must hold at least
// the current block size and carry the same size, signature and version in their headers;
// otherwise the copy is left untouched. For a size of 5000, a header saying 4800 is refused even
// when 5000 bytes are there.
bool COemPDEVBase::CopyValidDevmode(const BYTE* block, DWORD available) {
    if (block == nullptr || m_devmodeCopy.empty()) return false;
    const DWORD size = GetPrinterBlockSize();
    const DWORD version = VersionTextToNumber("6.6.7.1");
    auto headerMatches = [&](const BYTE* header, DWORD bytes) {
        if (bytes < kPrivateDevmodeHeaderSize || bytes < size) return false;
        PrivateDevmodeHeader fields;
        // The header is copied out because the bytes come as a plain BYTE pointer with no promise
        // of alignment for the structure.
        std::memcpy(&fields, header, sizeof(fields));
        return fields.size == size && fields.signature == kPrivateDevmodeSignature &&
               fields.version == version;
    };
    if (!headerMatches(block, available) ||
        !headerMatches(m_devmodeCopy.data(), static_cast<DWORD>(m_devmodeCopy.size()))) {
        return false;
    }
    // The bytes are written in place, not swapped in as StoreDevmode does, because the settings
    // manager already holds a pointer to this buffer. The check above made sure the buffer has at
    // least `size` bytes.
    std::memcpy(m_devmodeCopy.data(), block, size);
    return true;
}

// Continues the old object's document in this one. Without an old object or its document
// information there is nothing to continue, and that counts as success. False means the settings
// could not be started again, and ResetPluginPdev then answers E_FAIL.
bool COemPDEVBase::TakeOver(COemPDEVBase* old) {
    if (old == nullptr || old->GetDocumentInfo() == nullptr) return true;
    // Ownership moves here, so the old object has no document information from now on, even when a
    // later step returns false.
    m_documentInfo = old->ReleaseDocumentInfo();
    BYTE* oldCopy = old->GetDevmodeCopy();
    if (oldCopy == nullptr) return true;
    // Once a page has started, the document goes on with the private settings it began with.
    // Before the first page the new DEVMODE's settings stay in force.
    if (m_documentInfo->IsPageStarted()) {
        CopyValidDevmode(oldCopy, static_cast<DWORD>(old->m_devmodeCopy.size()));
    }
    // The result is not needed: if the handler cannot be moved, the manager goes on with what it
    // has.
    TakeOverConstraintHandler(old);
    // StoreDevmode takes this same lock and a std::mutex cannot be locked twice by one thread, so
    // StoreDevmode must not be called from here to the end of the function.
    std::lock_guard<std::mutex> guard(PdevLock());
    CDeviceModelMgrDdm* manager = GetDeviceModelMgr();
    if (manager == nullptr) return false;
    // The manager loaded its settings when the object was made, before the bytes could be replaced
    // above. It has to start again and load once more to see them.
    if (manager->Reinitialize(0) != S_OK) return false;
    manager->LoadSettings(printer, 4, false, false);
    const BYTE* options = nullptr;
    DWORD optionsSize = 0;
    // The document's own option pairs go in after the load, since loading later would put the
    // DEVMODE's values back over them.
    if (m_documentInfo->GetDeviceOptions(&options, &optionsSize) && options != nullptr) {
        ApplyOptionPairs(manager, optionsSize, options);
    }
    handOverState = old->handOverState;
    dataCarrier = old->dataCarrier;
    return true;
}

// ---- COemPDEVUni --------------------------------------------------------------------

COemPDEVUni::COemPDEVUni() = default;

// The manager holds a plain pointer to the DEVMODE copy in the base class, so it goes first, while
// those bytes still exist.
COemPDEVUni::~COemPDEVUni() { m_manager.reset(); }

void COemPDEVUni::SetDeviceModelMgr(std::unique_ptr<CDeviceModelMgrDdm> manager) {
    m_manager = std::move(manager);
}

CJobInfoBlock* COemPDEVUni::GetJobInfo() {
    return m_documentInfo ? m_documentInfo->GetJobInfo() : nullptr;
}

bool COemPDEVUni::IsJobInfoLoaded() { return m_documentInfo && m_documentInfo->IsJobInfoLoaded(); }

bool COemPDEVUni::TakeOverConstraintHandler(COemPDEVBase* old) {
    CDeviceModelMgrDdm* oldManager = old == nullptr ? nullptr : old->GetDeviceModelMgr();
    if (m_manager == nullptr || oldManager == nullptr) return false;
    // The plain pointer is taken before ownership moves and is still good afterwards, because the
    // object itself stays where it is. A handler of another type, or none, is left with the old
    // manager.
    auto* handler = dynamic_cast<CCstHandler*>(oldManager->GetCstHandler());
    if (handler == nullptr) return false;
    m_manager->AdoptCstHandler(oldManager->ReleaseCstHandler());
    // Without this the handler would go on pointing to the old manager, which is destroyed with
    // the old object.
    handler->SetDeviceModelMgr(m_manager.get());
    return true;
}

// The cast is unchecked: pdevOEM must be the pointer that EnablePluginPdev handed out. Null is
// answered when the device object or its plug-in pointer is missing, and the callers here treat
// that as nothing to do.
COemPDEVUni* GetPluginPdev(PDEVOBJ pdevobj) {
    if (pdevobj == nullptr || pdevobj->pdevOEM == nullptr) return nullptr;
    return static_cast<COemPDEVUni*>(pdevobj->pdevOEM);
}

// ---- Plug-in level ----------------------------------------------------------------

std::unique_ptr<COemPDEVUni> MakePluginPdev(PDEVOBJ pdevobj, IPrintCoreHelperUni* core) {
    if (pdevobj == nullptr) return nullptr;
    try {
        auto plugin = std::make_unique<COemPDEVUni>();
        plugin->printer = pdevobj->hPrinter;
        // A description that cannot be had does not stop the device context; the manager is then
        // set up with a null one.
        try {
            plugin->description = CDXDSingleton::GetInstance().GetDescription(plugin->printer);
        } catch (...) {
            plugin->description = nullptr;
        }
        // A refused block is not an error here. GetDevmodeCopy then gives null, and the manager is
        // set up without a private DEVMODE.
        plugin->StoreDevmode(static_cast<const BYTE*>(pdevobj->pOEMDM),
                             AvailableBlockBytes(pdevobj->pPublicDM, pdevobj->pOEMDM));
        auto manager = std::make_unique<CDeviceModelMgrDdm>();
        // The sources are set before Initialize and LoadSettings, which work from them. The
        // DEVMODE pointer handed over belongs to the plug-in object, so that object must outlive
        // the manager, which it does by owning it.
        manager->SetPublicModelSource(pdevobj->pPublicDM);
        manager->SetDevmode(plugin->GetDevmodeCopy());
        manager->SetDescription(plugin->description);
        manager->SetCoreHelperUni(core);
        manager->SetPrinterHandle(plugin->printer);
        manager->Initialize(0);
        manager->LoadSettings(plugin->printer, 4, false, false);
        plugin->SetDeviceModelMgr(std::move(manager));
        return plugin;
    } catch (...) {
        return nullptr;
    }
}

// Any failure answers false, so AdjustForMetafileHost then treats the printer as one that can take
// a metafile.
bool IsPrinterRawOnly(HANDLE printer) {
    if (printer == nullptr) return false;
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it serves to learn the size needed,
    // including the strings stored behind the structure.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    return (info.Attributes & PRINTER_ATTRIBUTE_RAW_ONLY) != 0;
}

// Remembers the color read after the public DEVMODE was synchronised. ResetPluginPdev puts it
// back, because taking over a document loads the settings afresh. An empty string means there is
// nothing to put back.
void ApplyApplicationDmColor(COemPDEVUni* plugin) {
    CDeviceModelMgrDdm* manager = plugin == nullptr ? nullptr : plugin->GetDeviceModelMgr();
    if (manager == nullptr || !ReadOption(manager, "ApplicationSpecifyDmColor", "On")) return;
    std::string color;
    if (manager->GetOptionString("OutputColor", color) == S_OK) plugin->outputColor = color;
}

// Under the 64-bit print host the job is spooled as a metafile when what
// the plug-in adds to pages (watermark, header and footer, security marking)
// needs it; a marking that cannot be done is switched off.
void AdjustForMetafileHost(COemPDEVUni* plugin) {
    if (!IsHostSplwow64() || IsPrinterRawOnly(plugin->printer)) return;
    CDeviceModelMgrDdm* manager = plugin->GetDeviceModelMgr();
    if (IsWatermarkSelected(manager) || IsAnyHeaderFooterItemOn(manager)) {
        // The marking is looked at when neither a watermark nor a header or footer has already
        // asked for the metafile. In that first case "Sealwise" keeps its value, whether or not
        // the handler is enabled.
        manager->SetOptionString("MetafileSpool", "True");
    } else if (ReadOption(manager, "PDLKind", "GWL") && ReadOption(manager, "Sealwise", "On")) {
        CQsbHandler bridge(plugin->printer, manager);
        if (bridge.IsEnabled()) {
            manager->SetOptionString("MetafileSpool", "True");
        } else {
            manager->SetOptionString("Sealwise", "Off");
        }
    }
}

HRESULT EnablePluginPdev(PDEVOBJ pdevobj, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                         GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                         IPrintCoreHelperUni* core, SurfaceSizeCache* cache, PDEVOEM* pdevOEM) {
    if (pdevobj == nullptr) return E_FAIL;
    if (pdevOEM != nullptr) *pdevOEM = nullptr;
    std::unique_ptr<COemPDEVUni> plugin = MakePluginPdev(pdevobj, core);
    if (!plugin) return E_FAIL;
    CDeviceModelMgrDdm* manager = plugin->GetDeviceModelMgr();
    try {
        // The three steps share one try block, so a step that throws also skips those after it.
        // The order matters: the color is read after the public DEVMODE has been synchronised.
        CLog::LogDevmode(CLog::kRenderEnablePdev, "<COemUni3::EnablePDEV> in", pdevobj->pPublicDM,
                         PublicSize(pdevobj->pPublicDM), PrivateSettingsOf(manager));
        AdjustForMetafileHost(plugin.get());
        CModifyDevmode(manager).SyncPublicDevmodeAll();
        ApplyApplicationDmColor(plugin.get());
    } catch (...) {
        // A settings step that fails leaves the settings as loaded.
    }
    LoadTraceSettings(plugin->printer);

    TraceEnter(u"DrvEnablePDEV");
    RenderPDEV* record = RenderEnablePDEV(patternCount, patterns, gdiInfoSize, gdiInfo, devInfoSize,
                                          devInfo, pdevobj->hEngine, plugin->printer, plugin.get());
    TraceValue(TraceFormat("DrvEnablePDEV RetValue = 0x%08X",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(record))));
    TraceLeave(u"DrvEnablePDEV");
    // This may be null. ResetPluginPdev then fails in RenderResetPDEV, and DisablePluginPdev skips
    // the record and deletes just the plug-in object.
    plugin->engineRecord = record;

    try {
        CLog::LogDevmode(CLog::kRenderEnablePdev, "<COemUni3::EnablePDEV> out", pdevobj->pPublicDM,
                         PublicSize(pdevobj->pPublicDM), PrivateSettingsOf(manager));
    } catch (...) {
    }
    // Sizes left by an earlier GetSurfaceSize call end here, so they are not carried past the
    // enabling of a device context.
    if (cache != nullptr && cache->valid) *cache = SurfaceSizeCache{};
    // The PDEV is answered also without an engine record: the hooks of this
    // device context then fail one by one.
    COemPDEVUni* answer = plugin.release();
    if (pdevOEM != nullptr) *pdevOEM = answer;
    return S_OK;
}

HRESULT ResetPluginPdev(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) {
    COemPDEVUni* oldPlugin = GetPluginPdev(oldPdevobj);
    COemPDEVUni* newPlugin = GetPluginPdev(newPdevobj);
    if (oldPlugin == nullptr || newPlugin == nullptr) return S_OK;

    DEVMODEW* oldPublic = oldPdevobj->pPublicDM;
    DEVMODEW* newPublic = newPdevobj->pPublicDM;
    // Both fields lie near the end of the structure, and a DEVMODE with a smaller dmSize may not
    // contain them.
    if (oldPublic != nullptr && newPublic != nullptr && oldPublic->dmSize >= sizeof(DEVMODEW) &&
        newPublic->dmSize >= sizeof(DEVMODEW)) {
        newPublic->dmTTOption = oldPublic->dmTTOption;
        newPublic->dmICMMethod = oldPublic->dmICMMethod;
    }

    TraceEnter(u"DrvResetPDEV");
    // The engine level goes first because it can refuse. On a refusal the plug-in objects have not
    // been touched, and the old one still has its document information.
    int result = RenderResetPDEV(oldPlugin->engineRecord, newPlugin->engineRecord);
    TraceValue(TraceFormat("DrvResetPDEV RetValue = %d", result));
    TraceLeave(u"DrvResetPDEV");
    if (result == 0) return E_FAIL;

    bool taken = false;
    try {
        taken = newPlugin->TakeOver(oldPlugin);
    } catch (...) {
        taken = false;
    }
    if (!taken) return E_FAIL;

    if (newPlugin->engineRecord != nullptr) {
        // TakeOver may have reloaded the settings, so the values captured when the record was
        // enabled are taken again, and the frozen mark is cleared afterwards.
        FillItemSnapshot(newPlugin->engineRecord, false);
        newPlugin->engineRecord->flags &= ~kPdevSnapshotFrozen;
    }
    PdevDocumentInfo* info = newPlugin->GetDocumentInfo();
    CDeviceModelMgrDdm* manager = newPlugin->GetDeviceModelMgr();
    // A document whose first page has started keeps the color it began with; before that the color
    // remembered by ApplyApplicationDmColor is set again over the reloaded settings.
    if (info != nullptr && !info->IsPageStarted() && !newPlugin->outputColor.empty() &&
        manager != nullptr) {
        manager->SetOptionString("OutputColor", newPlugin->outputColor);
    }
    return S_OK;
}

HRESULT DisablePluginPdev(PDEVOBJ pdevobj) {
    COemPDEVUni* plugin = GetPluginPdev(pdevobj);
    if (plugin == nullptr) return S_OK;
    TraceEnter(u"DrvDisablePDEV");
    RenderPDEV* record = plugin->engineRecord;
    if (IsValidRenderPDEV(record)) {
        // A superseded record has handed its job to its successor, so the job must not be released
        // from here.
        if ((record->flags & kPdevSuperseded) == 0) Services().releaseJobState(record);
        // RenderFreePDEV does not delete the palette, so it has to go before the record that holds
        // its handle.
        if (record->palette != nullptr) EngDeletePalette(record->palette);
        record->palette = nullptr;
        RenderFreePDEV(record);
        // Pairs with the LoadResourceDll of a successful RenderEnablePDEV; its failure paths after
        // the load do their own release.
        FreeResourceDll();
    }
    TraceLeave(u"DrvDisablePDEV");
    plugin->engineRecord = nullptr;
    delete plugin;
    return S_OK;
}

// Works on a temporary plug-in object that is gone before the return and is not given to the
// engine. The sizes reach the cache when the call succeeded and all the output pointers are there;
// EnablePluginPdev later clears them.
int GetSurfaceSize(PDEVOBJ pdevobj, HANDLE engineDevice, HANDLE printer, IPrintCoreHelperUni* core,
                   LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize,
                   SurfaceSizeCache* cache) {
    std::unique_ptr<COemPDEVUni> plugin = MakePluginPdev(pdevobj, core);
    if (!plugin) return 0;
    try {
        CLog::LogDevmode(CLog::kRenderEnablePdev, "<COemUni3::GetPDEVAdjustment> in",
                         pdevobj->pPublicDM, PublicSize(pdevobj->pPublicDM),
                         PrivateSettingsOf(plugin->GetDeviceModelMgr()));
    } catch (...) {
    }
    TraceEnter(u"GetSurfaceSize");
    int result = Services().getSurfaceSize(engineDevice, printer, plugin.get(), printableWidth,
                                           printableHeight, paperSize);
    TraceValue(TraceFormat("GetSurfaceSize RetValue = %d", result));
    TraceLeave(u"GetSurfaceSize");
    plugin.reset();
    if (result != 0 && printableWidth != nullptr && printableHeight != nullptr &&
        paperSize != nullptr && cache != nullptr) {
        cache->valid = 1;
        cache->printableWidth = *printableWidth;
        cache->printableHeight = *printableHeight;
        cache->paperWidth = paperSize->cx;
        cache->paperHeight = paperSize->cy;
    }
    return result;
}

// ---- Engine level -----------------------------------------------------------------

int InitRenderPDEVState(RenderPDEV* pdev) {
    InitRenderPDEV(pdev);
    BYTE kind = 0;
    // Zero means success for this call, unlike most of the engine functions here, where zero is
    // failure. On failure the kind stays as it was.
    if (GetColorDeviceKind(pdev, &kind) == 0) pdev->colorDeviceKind = kind;
    FillItemSnapshot(pdev, true);
    pdev->workBuffer.reset(new (std::nothrow) BYTE[kRenderWorkBufferSize]());
    // deviceData must have been opened by the caller. A return of 0 leaves a partly filled record,
    // which RenderEnablePDEV then frees.
    if (!pdev->workBuffer || !pdev->deviceData || Services().initPaperGeometry(pdev) == 0) {
        return 0;
    }
    // The step through WORD stops sign extension: an item of -1 gives 65535, not 4294967295.
    pdev->copyCount = static_cast<DWORD>(static_cast<WORD>(GetDeviceItemShort(pdev, 12)));
    pdev->fontSubstitutionPairs = LoadSpecialSettings(pdev->printer);
    if (!pdev->fontSubstitutionPairs) return 0;
    const LONG resolution = GetDeviceItemShort(pdev, 20);
    const LONG scale = (GetDevmodeFieldsItem(pdev) & 0x10) != 0 ? GetDeviceItemLong(pdev, 11) : 100;
    // A resolution of 600 at scale 50 gives 300. The product is formed first and the division
    // drops the remainder, so 75 at 33 gives 24. Without the field bit the scale is 100 and the
    // resolution stays as it is.
    pdev->effectiveResolution = resolution * scale / 100;
    BYTE mode = 0;
    pdev->directFax = GetDeviceModeKind(pdev, &mode) == 0 && mode == 1 ? 1 : 0;
    return 1;
}

// Everything is built in a local structure that starts as zeros and is copied out at the end, so a
// failure leaves the caller's DEVINFO unchanged.
int FillDevInfo(RenderPDEV* pdev, ULONG devInfoSize, DEVINFO* devInfo) {
    if (pdev == nullptr || devInfo == nullptr) return 0;
    DEVINFO image{};
    const ULONG caps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL |
                       GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
    // GCAPS_DONTJOURNAL tells GDI not to print through a metafile; it is added when the item is 0.
    image.flGraphicsCaps = GetDeviceItemLong(pdev, 1333) != 0 ? caps : caps | GCAPS_DONTJOURNAL;
    const ULONG fonts = Services().deviceFontCount(pdev);
    if (fonts != 0) {
        if (Services().fillDefaultDeviceFont(pdev, &image.lfDefaultFont) == 0) return 0;
        image.lfAnsiVarFont = image.lfDefaultFont;
        // The variable and fixed fonts start as copies of the default font. The name field is
        // cleared first so that nothing of a longer name remains behind the new one; the copied
        // size includes the terminating zero.
        std::memset(image.lfAnsiVarFont.lfFaceName, 0, sizeof(image.lfAnsiVarFont.lfFaceName));
        std::memcpy(image.lfAnsiVarFont.lfFaceName, u"Helvetica", sizeof(u"Helvetica"));
        // 0x22 is variable pitch with the Swiss family; the 0x31 below is fixed pitch with the
        // Modern family.
        image.lfAnsiVarFont.lfPitchAndFamily = 0x22;
        image.lfAnsiVarFont.lfCharSet = 0;
        image.lfAnsiFixFont = image.lfDefaultFont;
        std::memset(image.lfAnsiFixFont.lfFaceName, 0, sizeof(image.lfAnsiFixFont.lfFaceName));
        std::memcpy(image.lfAnsiFixFont.lfFaceName, u"Courier", sizeof(u"Courier"));
        image.lfAnsiFixFont.lfPitchAndFamily = 0x31;
        image.lfAnsiFixFont.lfCharSet = 0;
    }
    const bool noFonts = GetDeviceItemShort(pdev, 292) == 1 || GetDeviceItemLong(pdev, 1343) == 1;
    // The default fonts above stay filled in even when the device reports no fonts of its own.
    image.cFonts = noFonts ? 0 : fonts;
    image.iDitherFormat = BMF_24BPP;
    image.cxDither = 0;
    image.cyDither = 0;
    // A palette from an earlier fill is deleted first, since the record has room for one handle.
    if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
    pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (pdev->palette == nullptr) return 0;
    image.hpalDefault = pdev->palette;
    // A caller built with a shorter DEVINFO gets just the leading part, and a longer one keeps its
    // own bytes behind the copied part.
    std::memcpy(devInfo, &image, devInfoSize < sizeof(image) ? devInfoSize : sizeof(image));
    return 1;
}

// Returns a complete record or null, and on null it has undone what it set up. The owner is stored
// as a plain pointer, so the plug-in object must outlive the record; DisablePluginPdev frees them
// in that order.
RenderPDEV* RenderEnablePDEV(ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                             GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                             HANDLE engineDevice, HANDLE printer, COemPDEVUni* owner) {
    if (gdiInfo == nullptr || devInfo == nullptr || engineDevice == nullptr || printer == nullptr) {
        return nullptr;
    }
    RenderPDEV* pdev = new (std::nothrow) RenderPDEV();
    if (pdev == nullptr) return nullptr;
    pdev->engineDevice = engineDevice;
    pdev->printer = printer;
    pdev->owner = owner;

    LoadResourceDll(owner);

    pdev->userMargins = MarginRecord{};
    const bool haveMargins = GetSpecifiedMargins(owner, &pdev->userMargins) != 0;
    // A failed read may have written part of the record, so it is cleared again. fillGdiInfo gets
    // null in that case, which tells missing margins apart from margins of 0.
    if (!haveMargins) pdev->userMargins = MarginRecord{};
    pdev->preConfigOutputColor = GetPreConfigOutputColor(printer);

    {
        // The lock covers the opening of the device data; the font list and the rest of the setup
        // run after it is given back.
        std::lock_guard<std::mutex> guard(DeviceDataLock());
        DeviceDataHandle* data = OpenDeviceData(printer);
        if (data == nullptr) {
            RenderFreePDEV(pdev);
            FreeResourceDll();
            return nullptr;
        }
        pdev->deviceData.reset(data);
    }

    // The list is loaded before FillDevInfo asks for the number of fonts and the default font.
    Services().loadDeviceFontList(pdev);

    if (InitRenderPDEVState(pdev) != 0) {
        // The per-job objects start empty: the record was made empty.
        if (Services().fillGdiInfo(pdev, haveMargins ? &pdev->userMargins : nullptr, gdiInfoSize,
                                   gdiInfo) != 0 &&
            FillDevInfo(pdev, devInfoSize, devInfo) != 0) {
            if (patterns != nullptr) {
                for (ULONG i = 0; i < patternCount; ++i) patterns[i] = nullptr;
            }
            TraceDevmode(0x10000, "<OUTPUT DEVMODE>", pdev);
            return pdev;
        }
    }
    if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
    pdev->palette = nullptr;
    RenderFreePDEV(pdev);
    FreeResourceDll();
    return nullptr;
}

// Returns 0 when a record is invalid or the running job cannot be moved. Without an open document
// nothing moves and the answer is 1. Otherwise the new record takes over the job, and the old one
// is marked as superseded.
int RenderResetPDEV(RenderPDEV* oldPdev, RenderPDEV* newPdev) {
    if (!IsValidRenderPDEV(oldPdev) || !IsValidRenderPDEV(newPdev)) return 0;
    if ((oldPdev->flags & kPdevDocumentOpen) != 0) {
        // A refused replacement must leave the running job with the record
        // that has it, so the refusals are decided before anything moves.
        if ((oldPdev->page.pageState & kPageStateAborted) != 0 ||
            (newPdev->page.pageState & kPageStateAborted) != 0 ||
            (oldPdev->page.pageState & kPageStateLogicalPageOpen) != 0) {
            return 0;
        }
        newPdev->stateCache = std::move(oldPdev->stateCache);
        newPdev->downloadedFonts = std::move(oldPdev->downloadedFonts);
        newPdev->deviceFonts = std::move(oldPdev->deviceFonts);
        // Called in the middle of the move: the caches and fonts above are already in the new
        // record, while output, page and job information are still in the old one.
        if (Services().moveJobObjects != nullptr) Services().moveJobObjects(oldPdev, newPdev);
        newPdev->jobId = oldPdev->jobId;
        // The job's settings, layout and run state (page counters, marking
        // data) stay as the job started with them.
        newPdev->jobSettings = oldPdev->jobSettings;
        newPdev->pageLayout = oldPdev->pageLayout;
        newPdev->jobRun = std::move(oldPdev->jobRun);
        // What applications and the user-interface plug-in set by escape.
        newPdev->escapes.pesc = oldPdev->escapes.pesc;
        newPdev->escapes.jobOwnerInfo = std::move(oldPdev->escapes.jobOwnerInfo);
        newPdev->escapes.qsbData = std::move(oldPdev->escapes.qsbData);
        newPdev->escapes.headerFooter = std::move(oldPdev->escapes.headerFooter);
        newPdev->escapes.stampMode = oldPdev->escapes.stampMode;
        newPdev->escapes.headerMode = oldPdev->escapes.headerMode;
        newPdev->escapes.doNotCount = oldPdev->escapes.doNotCount;
        newPdev->escapes.formFileOff = oldPdev->escapes.formFileOff;
        // A page held for its watermark goes on with the output it is held in.
        newPdev->escapes.pageUnderWatermark = std::move(oldPdev->escapes.pageUnderWatermark);
        newPdev->jobInfo = std::move(oldPdev->jobInfo);
        newPdev->bookletSheetSideCount = oldPdev->bookletSheetSideCount;
        newPdev->documentMonitorJob = oldPdev->documentMonitorJob;
        // The monitor job is a plain value that a move would leave behind, so it is cleared by
        // hand to keep it in one record.
        oldPdev->documentMonitorJob = 0;
        newPdev->placement = oldPdev->placement;
        newPdev->pendingSessionBytes = std::move(oldPdev->pendingSessionBytes);
        newPdev->extraPageRecord = std::move(oldPdev->extraPageRecord);
        newPdev->overlayHasData = oldPdev->overlayHasData;
        newPdev->overlayDefined = oldPdev->overlayDefined;
        newPdev->clip = std::move(oldPdev->clip);
        newPdev->page = std::move(oldPdev->page);
        newPdev->output = std::move(oldPdev->output);
        newPdev->markingIdentity = oldPdev->markingIdentity;
        newPdev->colorContext = std::move(oldPdev->colorContext);
        newPdev->colorPeers = oldPdev->colorPeers;
        // Flags are added, not copied, so the new record keeps its own and takes from the old one
        // just the two that describe the running job.
        newPdev->flags |= kPdevInherited | (oldPdev->flags & (kPdevDocumentOpen | kPdevJobBegun));
        oldPdev->flags |= kPdevSuperseded;
        // This has to follow the move of `page`, which replaces the whole page state of the new
        // record and would wipe the mark. The test below likewise sees the running job's state.
        newPdev->page.pageState |= kPageStateSettingsChanged;
        // A job already under way keeps feeding the paper it started on when
        // its output paper does not follow the paper.
        if ((newPdev->page.pageState & (kPageStateStarted | kPageStateInitialised)) ==
                (kPageStateStarted | kPageStateInitialised) &&
            oldPdev->jobSettings.outputPaperFollowsPaper == 0) {
            CarryOverOutputPaper(oldPdev, newPdev);
        }
        newPdev->colorDeviceKind = oldPdev->colorDeviceKind;
    }
    TraceDevmode(0x20000, "<OLD DEVMODE>", oldPdev);
    TraceDevmode(0x20000, "<NEW DEVMODE>", newPdev);
    return 1;
}

// Accepts null. The palette and the resource library are not handled here, so callers delete the
// palette before this and release the library after it.
void RenderFreePDEV(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    pdev->fontSubstitutionPairs.reset();
    pdev->deviceData.reset();
    // Everything else the record holds goes with it.
    delete pdev;
}

}  // namespace Zqpf
