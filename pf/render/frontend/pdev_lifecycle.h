// The plug-in PDEV of one device context and its life cycle: made when the
// core driver enables the device context, replaced while a document runs
// when the application resets its settings, and deleted when the device
// context goes.  The plug-in PDEV carries the job's settings (the private
// DEVMODE copy, the device-model manager, the document information) and owns
// the engine's record; the engine side of each step makes, carries over or
// frees that record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/printoem.h"
#include "platform/types.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class CDeviceModelMgrDdm;
class CJobInfoBlock;
class COemPDEVUni;

// ---- What the life cycle asks of the areas that fill the record ---------------
//
// The paper geometry and surface description, the device fonts and the
// release of a document's job state belong to the areas that own those
// sections of the record.  They install their operations here; until they
// do, the defaults below answer: the paper geometry, the surface
// description and the surface size of paper_geometry.h, no device fonts,
// and a job state release that drops the output stream and colour context.
struct PdevEngineServices {
    int (*initPaperGeometry)(RenderPDEV* pdev) = nullptr;
    // (record, user margins or null, GDIINFO size, GDIINFO) -> 1 or 0.
    int (*fillGdiInfo)(RenderPDEV* pdev, const MarginRecord* margins, ULONG size,
                       GDIINFO* gdiInfo) = nullptr;
    // (engine device, printer, temporary plug-in PDEV, out printable width,
    // out printable height, out paper size) -> 1 or 0.
    int (*getSurfaceSize)(HANDLE engineDevice, HANDLE printer, COemPDEVUni* plugin,
                          LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize) = nullptr;
    // Builds the record's device-font table; 0 leaves it empty.
    int (*loadDeviceFontList)(RenderPDEV* pdev) = nullptr;
    ULONG (*deviceFontCount)(const RenderPDEV* pdev) = nullptr;
    int (*fillDefaultDeviceFont)(RenderPDEV* pdev, LOGFONTW* font) = nullptr;
    // Releases what a document left in the record.
    void (*releaseJobState)(RenderPDEV* pdev) = nullptr;
    // Moves the running document's objects of the other areas (downloaded
    // fonts, placement cache, image queue, ...) to a replacing record.
    void (*moveJobObjects)(RenderPDEV* from, RenderPDEV* to) = nullptr;
};
// Entries left null keep the default.
void SetPdevEngineServices(const PdevEngineServices& services);
void ResetPdevEngineServices();

// ---- The document information as the life cycle sees it ------------------------
//
// Made at each document start by the document doors; the plug-in PDEV owns
// it and hands it to a replacing PDEV.
class PdevDocumentInfo {
  public:
    virtual ~PdevDocumentInfo() = default;
    // A page of the document was started.
    virtual bool IsPageStarted() const = 0;
    // The device-options block (feature and option names in pairs); false
    // when the document has none.
    virtual bool GetDeviceOptions(const BYTE** data, DWORD* size) const = 0;
    virtual CJobInfoBlock* GetJobInfo() = 0;
    virtual bool IsJobInfoLoaded() const = 0;
};

// ---- The surface-size cache of the plug-in object -------------------------------

struct SurfaceSizeCache {
    LONG valid = 0;
    LONG printableWidth = 0;
    LONG printableHeight = 0;
    LONG paperWidth = 0;
    LONG paperHeight = 0;
};

// ---- The plug-in PDEV -----------------------------------------------------------

// Hand-over states of the user-interface plug-in's data.
constexpr DWORD kHandOverNone = 0;
constexpr DWORD kHandOverAnnounced = 1;
constexpr DWORD kHandOverStartedAfterAnnounce = 2;
constexpr DWORD kHandOverStartedWithout = 3;

class COemPDEVBase {
  public:
    COemPDEVBase() = default;
    COemPDEVBase(const COemPDEVBase&) = delete;
    COemPDEVBase& operator=(const COemPDEVBase&) = delete;
    // Deletes the document information and the private DEVMODE copy; the
    // engine record is freed by the disable, never here.
    virtual ~COemPDEVBase();

    // The kept private DEVMODE copy; null when none is kept.
    virtual BYTE* GetDevmodeCopy();
    virtual PdevDocumentInfo* GetDocumentInfo();
    // Takes over the document of the PDEV this one replaces.
    virtual bool TakeOver(COemPDEVBase* old);
    // Keeps a copy of the block's GetSize bytes; `available` is how many
    // bytes the caller really has from `block` on.  False (old copy kept)
    // for a null block, a block shorter than that size or no memory.
    virtual bool StoreDevmode(const BYTE* block, DWORD available);
    virtual CDeviceModelMgrDdm* GetDeviceModelMgr() = 0;
    virtual bool TakeOverConstraintHandler(COemPDEVBase* old) = 0;
    // Copies the block over the kept copy when both carry this printer's
    // block size, signature and version; false, nothing copied, otherwise.
    virtual bool CopyValidDevmode(const BYTE* block, DWORD available);

    void SetDocumentInfo(std::unique_ptr<PdevDocumentInfo> info) {
        m_documentInfo = std::move(info);
    }
    std::unique_ptr<PdevDocumentInfo> ReleaseDocumentInfo() { return std::move(m_documentInfo); }

    HANDLE printer = nullptr;
    CDeviceDescription_PlugIn* description = nullptr;
    DWORD handOverState = kHandOverNone;
    DWORD dataCarrier = 0;
    RenderPDEV* engineRecord = nullptr;

  protected:
    // The block size the printer's DEVMODE handler gives; 0 when none.
    DWORD GetPrinterBlockSize();

    std::unique_ptr<PdevDocumentInfo> m_documentInfo;
    std::vector<BYTE> m_devmodeCopy;
};

class COemPDEVUni : public COemPDEVBase, public IRenderPdevOwner {
  public:
    COemPDEVUni();
    ~COemPDEVUni() override;

    CDeviceModelMgrDdm* GetDeviceModelMgr() override { return m_manager.get(); }
    bool TakeOverConstraintHandler(COemPDEVBase* old) override;

    HANDLE GetPrinterHandle() override { return printer; }
    CDeviceDescription_PlugIn* GetDescription() override { return description; }
    CJobInfoBlock* GetJobInfo() override;
    bool IsJobInfoLoaded() override;

    void SetDeviceModelMgr(std::unique_ptr<CDeviceModelMgrDdm> manager);

    // "OutputColor" kept at enable when the application chose the colour.
    std::string outputColor;

  private:
    std::unique_ptr<CDeviceModelMgrDdm> m_manager;
};

// ---- Plug-in level ----------------------------------------------------------------

// Steps 1 to 3 of the enable: a new plug-in PDEV for the device object with
// its private DEVMODE copy and a loaded device-model manager; null without
// a device object or memory.
std::unique_ptr<COemPDEVUni> MakePluginPdev(PDEVOBJ pdevobj, IPrintCoreHelperUni* core);

HRESULT EnablePluginPdev(PDEVOBJ pdevobj, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                         GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                         IPrintCoreHelperUni* core, SurfaceSizeCache* cache, PDEVOEM* pdevOEM);
HRESULT ResetPluginPdev(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj);
HRESULT DisablePluginPdev(PDEVOBJ pdevobj);
// 1 with the cache filled, 0 when the size cannot be computed.
int GetSurfaceSize(PDEVOBJ pdevobj, HANDLE engineDevice, HANDLE printer, IPrintCoreHelperUni* core,
                   LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize,
                   SurfaceSizeCache* cache);

// The plug-in PDEV of a device object; null when there is none.
COemPDEVUni* GetPluginPdev(PDEVOBJ pdevobj);

// ---- Engine level -----------------------------------------------------------------

RenderPDEV* RenderEnablePDEV(ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                             GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                             HANDLE engineDevice, HANDLE printer, COemPDEVUni* owner);
int InitRenderPDEVState(RenderPDEV* pdev);
int FillDevInfo(RenderPDEV* pdev, ULONG devInfoSize, DEVINFO* devInfo);
int RenderResetPDEV(RenderPDEV* oldPdev, RenderPDEV* newPdev);
void RenderFreePDEV(RenderPDEV* pdev);
bool IsPrinterRawOnly(HANDLE printer);
void ApplyApplicationDmColor(COemPDEVUni* plugin);
// Under the 64-bit print host (and for a printer that takes more than raw
// data): "MetafileSpool" for what the plug-in adds to pages, "Sealwise" off
// when the security marking cannot be done.
void AdjustForMetafileHost(COemPDEVUni* plugin);

}  // namespace Zqpf
