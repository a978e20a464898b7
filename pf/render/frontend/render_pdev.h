// The render engine's record of one device context.  Every engine function
// takes it first.  It is a plain record: each area of the engine keeps its
// own section here and its own functions elsewhere, and everything the
// engine makes for a document hangs off it, so that it all goes with the
// record.
//
// The record carries a magic word at its very start and its very end; an
// entry point refuses a record whose two words do not both hold it, which
// catches a stale pointer and a record overwritten from either side.
#pragma once

#include <memory>
#include <vector>

#include "framework/base/system/zqfile.h"
#include "platform/gdi_draw.h"
#include "platform/types.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/engine_escape_state.h"
#include "render/frontend/paper/paper_geometry.h"
#include "render/frontend/paper/paper_utility.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pclxl/color_context.h"
#include "render/pclxl/distinct_color_set.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_state_cache.h"
#include "render/pclxl/placement_cache.h"
#include "render/pclxl/raster_image.h"

namespace Zqpf {

struct OutputStream;
class IRenderPdevOwner;

// "RVND", first character in the most significant byte.
constexpr DWORD kRenderPdevMagic = 0x52564E44;

// Size of the record's work area for the job set-up.
constexpr size_t kRenderWorkBufferSize = 6148;

// Bits of RenderPDEV::flags (zero when the record is initialised).
// A document is running on this device context.
constexpr DWORD kPdevDocumentOpen = 0x4;
// The document's engine start or a page start failed: every later page start
// and drawing call fails until the device context is made again.
constexpr DWORD kPdevFailed = 0x8;
// The device-item snapshot holds frozen values.
constexpr DWORD kPdevSnapshotFrozen = 0x1000;
// A page was started in this document, so its end must end the job.
constexpr DWORD kPdevJobBegun = 0x4000;
// Between page start and page end.
constexpr DWORD kPdevPageOpen = 0x8000;
// The record took over a running document from the record it replaced.
constexpr DWORD kPdevInherited = 0x100000;
// The running job now belongs to a replacing record.
constexpr DWORD kPdevSuperseded = 0x80000000;

// Bits of the page-state word.
constexpr DWORD kPageStateStarted = 0x0001;      // job output opened
constexpr DWORD kPageStateInitialised = 0x0002;  // the job was set up at its first page
constexpr DWORD kPageStateSideOpen = 0x0004;
constexpr DWORD kPageStateLogicalPageOpen = 0x0008;
constexpr DWORD kPageStateBlankSide = 0x0010;
constexpr DWORD kPageStateSettingsChanged = 0x0040;
constexpr DWORD kPageStateDrawingStarted = 0x0080;
constexpr DWORD kPageStateAborted = 0x8000;

// The page and sheet state of the running document.
struct RenderPageState {
    DWORD pageState = 0;
    // How pages are kept in the page store for replay.
    DWORD storeControl = 0;
    // Colours collected while stored pages wait for their colour to be known.
    DistinctColorSet colorCollection;
    // Sheet direction code 0 to 4: which way the sheet is turned.
    DWORD directionCode = 0;
    // Raised while a page covering the whole sheet is placed.
    DWORD wholeSheet = 0;
    // Raised only while the paper-offset escape places its page.
    DWORD paperOffsetPlacing = 0;
    // The colours of a replayed page: the distinct-colour count (0 when the
    // page's set was not kept) for its page begin.
    WORD colorSetCount = 0;
    // The colour-set selection of the job (word, kind 0 to 6 and flag),
    // which the page begin tells the printer.
    DWORD colorSetWord = 0;
    DWORD colorSetKind = 0;
    DWORD colorSetFlag = 0;
    // GetTickCount when the job output opened: the trace comments' clock.
    DWORD jobTimerStart = 0;
    // 2 while a side of the document is begun, 0 for an engine-made blank
    // side.
    DWORD pageBeginKind = 0;
    // Set while the frames around the N-up cells are drawn.
    DWORD boxPrint = 0;
};

struct DownloadedFontList;
struct DeviceFontList;
struct TextFontMemo;

struct RenderPDEV {
    RenderPDEV();
    ~RenderPDEV();
    RenderPDEV(const RenderPDEV&) = delete;
    RenderPDEV& operator=(const RenderPDEV&) = delete;

    DWORD leadingMagic = 0;

    // The spooler's job id of the running document.
    DWORD jobId = 0;
    // The device context's printer.
    HANDLE printer = nullptr;
    DWORD flags = 0;

    // ---- Set at enable ----
    // The graphics engine's handle of the device.
    HANDLE engineDevice = nullptr;
    // The device palette handed to the engine in DEVINFO; deleted when the
    // device context is disabled.
    HPALETTE palette = nullptr;
    // Work area of kRenderWorkBufferSize bytes for the job set-up.
    std::unique_ptr<BYTE[]> workBuffer;
    // Device resolution scaled by the zoom percentage.
    LONG effectiveResolution = 0;
    // The initial copy count.
    DWORD copyCount = 0;
    // The user's margins for the current paper; all zero when none were read.
    MarginRecord userMargins{};
    // The job's paper and the paper the printer is asked to feed.
    PaperGeometry paper;
    PaperGeometry outputPaper;
    // The pre-configured output colour read at enable.
    int preConfigOutputColor = 0;
    // 1 for a direct-fax device.
    DWORD directFax = 0;

    // The document's output; present from the document start to the release
    // of the job state.
    std::unique_ptr<OutputStream> output;

    RenderPageState page;

    // The graphics state last sent to the printer.
    PclXlStateCache stateCache;
    // What the printer's clip is: reset at every page start.
    RenderClipState clip;

    // ---- Page placement and session output ----
    // The last logical-page placement sent.
    PlacementCache placement;
    // PCL XL bytes the job-control header left to follow the session's
    // opening; written and cleared by WriteBeginSession.
    std::vector<BYTE> pendingSessionBytes;
    // The extra-page record the job-information holder carried (the
    // user-interface side's fax cover sheet): its two 32-bit counts, used
    // and capacity, then the page's PCL XL bytes.  Kept for every job
    // header of the PDEV.
    std::vector<BYTE> extraPageRecord;
    // The overlay form file of the job held data: every page begin
    // executes its stream.
    DWORD overlayHasData = 0;
    // The overlay stream was defined in the job.
    DWORD overlayDefined = 0;

    // ---- Settings doors, special settings and security-marking identity ----
    // The plug-in PDEV that owns the record: the engine's way to the job's
    // device-model manager, printer, description and job information.
    IRenderPdevOwner* owner = nullptr;
    // The printer's font-substitution pairs, loaded at enable time; null
    // when the printer has none.
    FontSubstitutionPairs fontSubstitutionPairs;
    // Who prints what, for the security marking (GetJobInfoIdentity).
    JobInfoIdentity markingIdentity{};

    // ---- Numbered device items and the model's device data ----
    // The model's colour-device kind (1 monochrome, 2 colour, 18 colour
    // only; 0 unknown), set once at enable; it chooses the default sets.
    BYTE colorDeviceKind = 0;
    // The items frozen for drawing; valid while kPdevSnapshotFrozen is set.
    DeviceItemSnapshot itemSnapshot{};
    // The model's device data pair, open from enable to the record's end.
    DeviceDataHandlePtr deviceData;

    // ---- Colour context ----
    // The document's colour context, made when the first page starts the
    // job and released with the job's resources.
    std::unique_ptr<ColorContext, ColorContextRelease> colorContext;
    // The ways into the job settings, page state, stamp layer, colour
    // detection and image queue that the colour context asks; an empty entry
    // answers neutrally.
    ColorContextPeers colorPeers;
    // The document's image output (band file, turn buffer): made at the
    // first image, released with the job's resources.
    std::unique_ptr<ImageOutputState, ImageOutputStateRelease> imageOutput;

    // ---- Job settings and page layout ----
    // Frozen at the first page start of each document; cleared at its start.
    JobSettings jobSettings;
    PageLayout pageLayout;
    JobRunState jobRun;

    // ---- Job start and end ----
    // What the job's end tells the printer; made when the job output opens.
    std::unique_ptr<JobInfoRecord> jobInfo;
    // The booklet's sheet-side count that the job-control header writes.
    LONG bookletSheetSideCount = 0;
    // The document monitor's handle of the print job, 0 when none.
    ULONG_PTR documentMonitorJob = 0;

    // ---- Private escapes ----
    // The job-information file that a data-carrier document writes its data
    // block into: open from the escape that names it to the next data block.
    std::unique_ptr<CZqFile> jobInfoFile;

    // ---- Engine escapes ----
    EngineEscapeState escapes;

    // ---- Text ----
    // The fonts downloaded into the printer (font_download.h); moves to the
    // new record when the device context is reset inside a document.
    std::shared_ptr<DownloadedFontList> downloadedFonts;
    // The model's device fonts (font_substitution.h), read on first use.
    std::shared_ptr<DeviceFontList> deviceFonts;
    // What the last fonts' runs decided (text_output.cpp), made on first
    // use; it stays with this record, so a reset record decides afresh.
    std::shared_ptr<TextFontMemo> textFontMemo;

    DWORD trailingMagic = 0;
};

// Writes the two magic words and clears the flags.  The rest of the set-up of
// a record belongs to the PDEV's enable.
void InitRenderPDEV(RenderPDEV* pdev);

// The validity test of every engine entry: the record is there and both of
// its magic words hold the magic.  A failing test sets the thread's last error
// to ERROR_INVALID_PARAMETER.
bool IsValidRenderPDEV(const RenderPDEV* pdev);

}  // namespace Zqpf
