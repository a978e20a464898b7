/*
 * Implements the printer driver's DDI hooks and the job and page state machine beneath them. The
 * document, page and blit hooks go from the surface's dhpdev to the plug-in PDEV, take its engine
 * record, check it, and then call the engine-level functions or an entry of the shared drawing
 * table. The bits in page.pageState set the order: the document start sets the started bit, the
 * first drawing call or the page send opens the page, the page send ends it, and the document end
 * closes or aborts the job. A failure sets kPdevFailed on the record, and later page starts and
 * drawing calls then refuse. InstallRenderEngine has to run first, because it registers the hooks
 * and fills the drawing table.
 */
#include "render/frontend/render_hooks.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/base/log.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/job_info_block.h"
#include "render/frontend/devicedata/device_fonts.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/devicedata/font_substitution_builder.h"
#include "render/frontend/doc_info.h"
#include "render/frontend/escapes/escape_filter.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/escapes/watermark_under_page.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_plugin.h"
#include "render/frontend/render_support.h"
#include "render/frontend/render_trace.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/marking_library.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pagecontrol/page_state.h"
#include "render/pagecontrol/security_marking.h"
#include "render/pagecontrol/spool_temp_file.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/font_download.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/placement_cache.h"
#include "render/pclxl/text_output.h"

namespace Zqpf {

namespace {

// One table for the whole module, not one for each record. A null entry is allowed and each user
// has its own answer to it: blits report that nothing was drawn, text goes to RenderTextOut, a
// missing image flush counts as nothing waiting, and font removal falls back to the built-in
// functions.
RenderDrawingServices g_drawing;

// While this bit is set in storeControl, EnsurePageStarted does not replay the stored pages.
constexpr DWORD kStoreKeep = 0x0002;
// Two bits that count only together, so tests compare the masked value with the whole constant:
// 0x8001 and 0x8003 match, 0x8000 or 0x0001 alone does not.
constexpr DWORD kStoreActiveAndStored = 0x8001;

// Writes the trace lines of one hook around its work.
class HookTrace {
  public:
    // Only the pointer is kept, so the name must outlive the object; the hooks pass string
    // literals.
    explicit HookTrace(const char16_t* name) : m_name(name) { TraceEnter(m_name); }
    ~HookTrace() { TraceLeave(m_name); }
    HookTrace(const HookTrace&) = delete;
    HookTrace& operator=(const HookTrace&) = delete;
    // Hands the value back unchanged, so a hook can trace and return in one statement. The value
    // line comes before the leaving line, because the destructor runs after the return value is
    // made.
    template <typename T>
    T Answer(T value) {
        // Formatted only for a trace that is written: every drawing call
        // answers here.
        if (IsTraceOn() == 0) return value;
        std::string name;
        // Narrows one character at a time, which is correct only for plain ASCII names such as the
        // hook names.
        for (const char16_t* c = m_name; *c != 0; ++c) name += static_cast<char>(*c);
        TraceValue(TraceFormat("%s RetValue = %ld", name.c_str(), static_cast<long>(value)));
        return value;
    }

  private:
    const char16_t* m_name;
};

// Sets the error code and gives FALSE in one expression, so that hooks can return it through the
// trace.
BOOL Invalid() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// A drawing area that is not there: the page is begun so that it is not
// lost, and the caller is told that nothing was drawn.
BOOL NotDrawn(SURFOBJ* surface) {
    RenderPDEV* pdev = RenderPdevFromSurface(surface);
    if (!IsValidRenderPDEV(pdev)) return FALSE;
    if ((pdev->flags & kPdevFailed) != 0) return FALSE;
    // The result is not needed: the caller gets FALSE either way, and a failed start has already
    // marked the record where that applies.
    EnsurePageStarted(pdev);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// The drawing prologue of the blit-type hooks: a usable record, the page
// begun, queued images out.  The bit-block transfers flush by their own
// rule (an image may join the images waiting for the image engine).
bool DrawingPrologue(SURFOBJ* surface, bool flush = true) {
    // A record marked failed stops here, before anything more is written for the page.
    RenderPDEV* pdev = RenderPdevFromSurface(surface);
    if (!IsValidRenderPDEV(pdev) || (pdev->flags & kPdevFailed) != 0) return false;
    if (EnsurePageStarted(pdev) != 0) return false;
    // The flush comes after the page start, since waiting images are output of the open page. A
    // nonzero answer means they could not go out, and the new drawing is refused rather than
    // placed ahead of them.
    if (flush && g_drawing.flushPendingImages != nullptr &&
        g_drawing.flushPendingImages(pdev, 1) != 0)
        return false;
    return true;
}

// Paths are drawn after the images that wait; false when they cannot go out.
bool QueuedImagesOut(SURFOBJ* surface) {
    RenderPDEV* pdev = RenderPdevFromSurface(surface);
    // A bad record answers true on purpose: the path renderer still gets the call and its answer
    // is the one reported. Only a flush that really failed blocks the path.
    if (!IsValidRenderPDEV(pdev) || g_drawing.flushPendingImages == nullptr) return true;
    return g_drawing.flushPendingImages(pdev, 1) == 0;
}

void RemoveDownloadedFonts(RenderPDEV* pdev) {
    if (g_drawing.removeAllDownloadedFonts != nullptr)
        g_drawing.removeAllDownloadedFonts(pdev);
    else
        RemoveAllDownloadedFonts(pdev);
}

}  // namespace

// Replaces the whole table, so entries left null in the argument also clear what was installed
// before.
void SetRenderDrawingServices(const RenderDrawingServices& services) { g_drawing = services; }
void ResetRenderDrawingServices() { g_drawing = RenderDrawingServices{}; }

// ---- Reaching the record -----------------------------------------------------------

PDEVOBJ DevobjFromSurface(SURFOBJ* surface) {
    if (surface == nullptr || surface->dhpdev == nullptr) return nullptr;
    return static_cast<PDEVOBJ>(surface->dhpdev);
}

// Null passes through each step: no surface gives no device object, which gives no plug-in PDEV
// and so no record. Callers need only check the final pointer.
RenderPDEV* RenderPdevFromSurface(SURFOBJ* surface) {
    COemPDEVUni* plugin = GetPluginPdev(DevobjFromSurface(surface));
    return plugin == nullptr ? nullptr : plugin->engineRecord;
}

// ---- Doors ---------------------------------------------------------------------------

int RenderStartDoc(RenderPDEV* pdev, HANDLE printer) {
    if (pdev == nullptr) return -1;
    // Everything that belongs to one document is reset here, so no setting, layout or page state
    // of an earlier job reaches the new one. RenderStartJob relies on this having run, as it uses
    // the printer and output stored below.
    pdev->jobSettings = JobSettings{};
    const DWORD version = GetPclXlVersion(pdev);
    // The result is kept until the end instead of returning at once, so the output stream is made
    // even when the settings could not be built; the return value then needs both to have worked.
    const int built = BuildJobSettings(&pdev->jobSettings, pdev, version);
    pdev->pageLayout = PageLayout{};
    pdev->page.pageState = 0;
    pdev->page.storeControl = 0;
    pdev->jobRun = JobRunState{};
    pdev->printer = printer;
    pdev->output.reset();
    // Allocation without exceptions: when memory runs out, output stays null and the function
    // answers -1.
    auto stream = std::unique_ptr<OutputStream>(new (std::nothrow) OutputStream());
    if (stream) {
        OutputStreamInit(stream.get(), GetResourceDll());
        pdev->output = std::move(stream);
    }
    return built == 0 && pdev->output ? 0 : -1;
}

int RenderStartJob(RenderPDEV* pdev, LPCWSTR documentName) {
    if (pdev == nullptr) return -1;
    // An abort of the previous job must not block this one. The plain assignment further down then
    // replaces the whole state, leaving the started bit alone.
    pdev->page.pageState &= ~kPageStateAborted;
    ResetPlacementCache(pdev);
    std::u16string base;
    if (GetSettingsKeyBase(pdev, &base) == 0) SetTempFileRegistryBase(base);
    WriteTraceComment(pdev, nullptr, 1);
    pdev->page.pageState = kPageStateStarted;
    pdev->page.storeControl = 0;
    std::memset(pdev->jobSettings.documentName, 0, sizeof(pdev->jobSettings.documentName));
    if (documentName != nullptr) {
        // Counting stops at 261, so a name of 260 characters ends with length 260 and is copied,
        // while one of 261 or more ends with length 261 and leaves the field all zeros.
        size_t length = 0;
        while (length <= 260 && documentName[length] != 0) ++length;
        // A name too long for the settings is left out rather than cut.
        if (length <= 260) {
            std::memcpy(pdev->jobSettings.documentName, documentName, length * sizeof(WCHAR));
        }
    }
    // On a failure from here on the started bit stays set. DrvStartDoc marks the record failed,
    // and the release at the document end clears the state.
    const int info = InitJobInfoRecord(pdev);
    if (info != 0) return info;
    return OpenDocumentOutput(pdev, pdev->printer);
}

// Runs once for each job, when its first page is begun, so a document that never gets a page
// writes no job start.
int StartJobAtFirstPage(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    // A reference, not a copy: bits changed by the functions called below are seen through it.
    DWORD& state = pdev->page.pageState;
    if ((state & kPageStateAborted) != 0 || (state & kPageStateStarted) == 0 ||
        (pdev->page.storeControl & kStoreActiveAndStored) == kStoreActiveAndStored) {
        return -1;
    }
    // Set before the work is done; if a step fails, RenderAbortDoc takes the bit away again
    // together with the started bit.
    state |= kPageStateInitialised;
    int result = InitJobState(pdev);
    if (result == 0) {
        ResetGraphicsStateForPage(pdev, 1);
        result = StartJobPages(pdev);
    }
    if (result != 0) RenderAbortDoc(pdev);
    return result;
}

// Opens one logical page, and the job as well when this is its first page. It refuses with -1
// while a logical page is still open, so callers test that bit first, as EnsurePageStarted does.
int BeginPage(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    const DWORD state = pdev->page.pageState;
    if ((state & kPageStateAborted) != 0 || (state & kPageStateStarted) == 0 ||
        (state & kPageStateLogicalPageOpen) != 0) {
        return -1;
    }
    // The item snapshot is refreshed for each new page until it is frozen; EngineEndDoc lifts the
    // freeze.
    if ((pdev->flags & kPdevSnapshotFrozen) == 0) FillItemSnapshot(pdev, true);
    int result = 0;
    // Reads the live state again rather than the copy taken on entry.
    if ((pdev->page.pageState & kPageStateInitialised) == 0) {
        result = StartJobAtFirstPage(pdev);
        // No abort is needed here, because StartJobAtFirstPage has already aborted the job when it
        // fails in its own steps.
        if (result != 0) return result;
        // The job start may answer 0 although the job was aborted meanwhile; without this test a
        // page would be opened in a dead job.
        if ((pdev->page.pageState & kPageStateAborted) != 0) return -1;
    }
    result = StartLogicalPage(pdev);
    if (result != 0) RenderAbortDoc(pdev);
    return result;
}

// The entry for whatever puts marks on the page. The first call opens the page and later calls
// find it open and only check the state, so it can be called before each drawing operation.
int EnsurePageStarted(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    DWORD& state = pdev->page.pageState;
    if ((state & kPageStateAborted) != 0) return -1;
    // Drawing without a started document cannot be repaired later, so the record is marked failed
    // and later hooks stop early.
    if ((state & kPageStateStarted) == 0) {
        pdev->flags |= kPdevFailed;
        return -1;
    }
    state |= kPageStateDrawingStarted;
    if ((state & kPageStateLogicalPageOpen) == 0) {
        const int begun = BeginPage(pdev);
        if (begun != 0) {
            // Only -1 marks the record as failed; another nonzero code goes to the caller and
            // leaves the flag alone.
            if (begun == -1) pdev->flags |= kPdevFailed;
            return begun;
        }
    }
    if ((pdev->page.pageState & kPageStateLogicalPageOpen) == 0) return -1;
    // An open logical page is not enough: the document, the job and the sheet side must be open
    // too. A missing bit means the states no longer agree, and the record is given up.
    const DWORD complete =
        kPageStateStarted | kPageStateInitialised | kPageStateSideOpen | kPageStateLogicalPageOpen;
    if ((pdev->page.pageState & complete) != complete) {
        pdev->flags |= kPdevFailed;
        return -1;
    }
    // Stored pages can be replayed once the colour is decided. With that decided, a storeControl
    // of 0x8001 replays them, 0x8003 holds them back because of the keep bit, and 0x8000 does
    // nothing.
    const DWORD store = pdev->page.storeControl;
    if ((store & kStoreActiveAndStored) == kStoreActiveAndStored && (store & kStoreKeep) == 0 &&
        pdev->jobRun.colorDecided != 0) {
        RenderStoredPages(pdev);
    }
    return 0;
}

int RenderAbortDoc(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    DWORD& state = pdev->page.pageState;
    if ((state & kPageStateAborted) != 0 || (state & kPageStateStarted) == 0) return -1;
    // Set before any cleanup, so a nested or second abort answers -1 at the test above and a
    // drawing call can no longer open a page.
    state |= kPageStateAborted;
    DropPageUnderWatermark(pdev);
    if (pdev->output && pdev->output->printerSink != nullptr) ClosePrinterOutput(pdev);
    const int released = ReleaseJobResources(pdev);
    // The aborted bit stays set on purpose. It keeps refusing pages until ReleaseJobState or the
    // next RenderStartJob clears it.
    state &= ~(kPageStateStarted | kPageStateInitialised);
    return released;
}

int RenderEndDoc(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    const DWORD state = pdev->page.pageState;
    if ((state & kPageStateAborted) != 0 || (state & kPageStateStarted) == 0) return -1;
    int result = 0;
    // Without this bit no page was ever begun, so there are no pages to finish and only the output
    // is closed.
    if ((state & kPageStateInitialised) != 0) {
        // Results are collected with OR so that the document pages are ended even when the
        // watermark step failed. The job pages are ended only if both steps gave 0 and at least
        // one logical page was counted.
        result |= ReleasePageUnderWatermark(pdev);
        result |= EndDocumentPages(pdev);
        // Pages kept in the page store are replayed there in their order.
        if (result == 0 && pdev->jobRun.logicalPageCount > 0) result |= EndJobPages(pdev);
    }
    // The sink is closed even after an earlier failure, since it must not stay open; a failed
    // close makes the whole document fail.
    if (pdev->output && pdev->output->printerSink != nullptr) {
        if (ClosePrinterOutput(pdev) != 0) result = -1;
    }
    // Done only after a clean end, so a failed document does not get this step.
    if (result == 0) CloseDocumentMonitorJob(pdev);
    ReleaseJobResources(pdev);
    pdev->escapes.pesc.overridesApplied = 0;
    pdev->page.pageState &= ~(kPageStateStarted | kPageStateInitialised);
    // The collected value can mix several codes, so it is reduced to 0 or -1.
    return result == 0 ? 0 : -1;
}

int ReleaseJobState(RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    // Clears the whole state, the aborted bit included, so the record can take another document.
    pdev->page.pageState = 0;
    pdev->page.storeControl = 0;
    DropPageUnderWatermark(pdev);
    if (pdev->output) {
        if (pdev->output->printerSink != nullptr) OutputClose(pdev->output.get());
        // The arrays are members of the stream, so they have to be freed while it still exists,
        // before the reset.
        DynamicArrayFree(&pdev->output->pageRecords);
        DynamicArrayFree(&pdev->output->chunkEntries);
        pdev->output.reset();
    }
    // RenderEndDoc and RenderAbortDoc have often released the resources already when this runs, so
    // ReleaseJobResources must bear a second call for the same document.
    ReleaseJobResources(pdev);
    return 0;
}

BOOL EngineStartPage(RenderPDEV* pdev) {
    TraceDevmode(0x100000, "<INPUT  DEVMODE>", pdev);
    if (!IsValidRenderPDEV(pdev)) return FALSE;
    if ((pdev->flags & kPdevFailed) != 0) return FALSE;
    // A repeated page start while the page is open changes nothing. No page data is written here
    // either; the first drawing call or EngineSendPage does that.
    if ((pdev->flags & kPdevPageOpen) == 0) {
        const DWORD both = kPageStateStarted | kPageStateInitialised;
        if ((pdev->page.pageState & both) != both) {
            // A new job: the printer holds none of the fonts of an earlier one.
            ForgetDownloadedFonts(pdev);
            // Tells EngineEndDoc that there is a job to finish; without it the document end only
            // releases state.
            pdev->flags |= kPdevJobBegun;
        }
        ResetClipState(pdev);
        pdev->flags |= kPdevPageOpen;
        // The carried-over document has reached a page of its own, so the next DrvStartDoc must
        // set up a job in the normal way.
        pdev->flags &= ~kPdevInherited;
    }
    return TRUE;
}

// Ends a page in a fixed order: waiting images first, then fonts, then the logical page. The
// images are part of this page and would be lost or land on the next one if the page were closed
// before them.
BOOL EngineSendPage(RenderPDEV* pdev) {
    if (!IsValidRenderPDEV(pdev)) return FALSE;
    BOOL answer = TRUE;
    const DWORD both = kPageStateStarted | kPageStateInitialised;
    // The page's last batch of images still goes through the image engine:
    // a picture drawn in strips may be that whole batch.
    if ((pdev->page.pageState & both) == both && g_drawing.flushPendingImages != nullptr &&
        g_drawing.flushPendingImages(pdev, 1) != 0) {
        answer = FALSE;
    }
    // Fonts stay for the next pages unless the page is stored for a replay.
    if (g_drawing.removeAllDownloadedFonts != nullptr)
        g_drawing.removeAllDownloadedFonts(pdev);
    else
        EndPageDownloadedFonts(pdev);
    // The state is read again because the flush may have aborted the job.
    if ((pdev->page.pageState & kPageStateAborted) != 0 ||
        (pdev->page.pageState & kPageStateStarted) == 0) {
        answer = FALSE;
    } else {
        // A page on which nothing was drawn is begun here, so that it is
        // printed (blank) all the same.
        if ((pdev->page.pageState & kPageStateLogicalPageOpen) == 0 &&
            EnsurePageStarted(pdev) != 0) {
            answer = FALSE;
        } else if (EndLogicalPage(pdev) != 0) {
            RenderAbortDoc(pdev);
            answer = FALSE;
        }
    }
    // The failure sticks to the record, so later page starts and drawing calls refuse. The open
    // flag is cleared in both cases, as the page is over either way.
    if (answer == FALSE) pdev->flags |= kPdevFailed;
    pdev->flags &= ~kPdevPageOpen;
    return answer;
}

BOOL EngineEndDoc(RenderPDEV* pdev, FLONG flags) {
    if (!IsValidRenderPDEV(pdev)) return FALSE;
    // Comes first, while the output is still open; the steps below close it.
    RemoveDownloadedFonts(pdev);
    BOOL answer = TRUE;
    if (flags == ED_ABORTDOC) {
        RenderAbortDoc(pdev);
    } else if ((pdev->flags & kPdevJobBegun) != 0) {
        // A job end that could not be written is the document's failure.
        if (RenderEndDoc(pdev) != 0) answer = FALSE;
    }
    // Runs after both the normal end and the abort, and also covers a document that took neither
    // path.
    ReleaseJobState(pdev);
    pdev->flags &= ~(kPdevDocumentOpen | kPdevSnapshotFrozen | kPdevJobBegun | kPdevInherited);
    return answer;
}

// ---- Document and page hooks ------------------------------------------------------------

namespace {

// The framework log's DEVMODE and settings dump around a document or page
// start, when its area is switched on.
void LogDocumentEvent(DWORD area, const char* heading, PDEVOBJ devobj, COemPDEVUni* plugin) {
    if (!CLog::IsOn(area) || devobj == nullptr) return;
    try {
        // The logged size joins the public part and the driver's private part that follows it;
        // with no DEVMODE the size is 0.
        const DEVMODEW* dm = devobj->pPublicDM;
        CLog::LogDevmode(
            area, heading, dm, dm == nullptr ? 0 : dm->dmSize + dm->dmDriverExtra,
            PrivateSettingsOf(plugin == nullptr ? nullptr : plugin->GetDeviceModelMgr()));
    } catch (...) {
        // The log never stops a document.
    }
}

}  // namespace

// Works in two halves: first the plug-in side (settings, document information, hand-over state),
// then the engine record. The plug-in half comes first because the engine's start builds its job
// settings from the manager and the document information reached through the record's owner.
BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
    PDEVOBJ devobj = DevobjFromSurface(surface);
    COemPDEVUni* plugin = GetPluginPdev(devobj);
    LogDocumentEvent(CLog::kRenderStartDoc, "<UNI::OEMStartDoc> in", devobj, plugin);
    if (plugin != nullptr) {
        if (CDeviceModelMgrDdm* manager = plugin->GetDeviceModelMgr()) {
            try {
                manager->PrepareForPrinting();
            } catch (...) {
            }
        }
        // Job id 0 stands for no spooled job here: no document information is made and the
        // hand-over state stays as it was.
        if (jobId != 0) {
            auto info = std::unique_ptr<DocumentInfoUni>(new (std::nothrow) DocumentInfoUni(jobId));
            if (info) {
                LONG carrier = 0;
                CDeviceModelMgrDdm* manager = plugin->GetDeviceModelMgr();
                // When the option reads 1, the document only carries data: DrvStartPage and
                // DrvSendPage then answer TRUE without work, and DrvEndDoc turns the end into an
                // abort.
                if (manager != nullptr &&
                    manager->GetOptionInt("DocEventCreateJobType", &carrier) == S_OK &&
                    carrier == 1) {
                    plugin->dataCarrier = 1;
                }
                info->jobInfo.SetInt32(1, jobId);
                plugin->SetDocumentInfo(std::move(info));
            }
            // An announced hand-over moves on from state 1 to 2. From another state it becomes 3,
            // and the data is fetched here instead, unless the document is only a data carrier.
            if (plugin->handOverState == kHandOverAnnounced) {
                plugin->handOverState = kHandOverStartedAfterAnnounce;
            } else {
                plugin->handOverState = kHandOverStartedWithout;
                if (plugin->dataCarrier == 0) {
                    CEscapeStreamData data;
                    data.Apply(devobj, jobId, devobj);
                }
            }
        }
    }
    HookTrace trace(u"DrvStartDoc");
    RenderPDEV* pdev = plugin == nullptr ? nullptr : plugin->engineRecord;
    TraceDevmode(0x80000, "<INPUT  DEVMODE>", pdev);
    if (!IsValidRenderPDEV(pdev)) return trace.Answer(Invalid());
    pdev->flags |= kPdevDocumentOpen;
    if (jobId != 0) pdev->jobId = jobId;
    BOOL answer = TRUE;
    // A record that took over a running document must not start again: RenderStartDoc would throw
    // away the output stream and job state it was given.
    if ((pdev->flags & kPdevInherited) == 0) {
        const int started = RenderStartDoc(pdev, pdev->printer);
        // The job is started only on a built record; -1 stands for a step that was not tried, so
        // the test below catches both cases.
        const int job = started == 0 ? RenderStartJob(pdev, documentName) : -1;
        pdev->documentMonitorJob = 0;
        pdev->flags &= ~(kPdevJobBegun | kPdevPageOpen);
        if (started != 0 || job != 0) {
            pdev->flags |= kPdevFailed;
            answer = FALSE;
        }
    }
    // Called only for its trace line. The value is returned below, after the closing log entry.
    trace.Answer(answer);
    LogDocumentEvent(CLog::kRenderStartDoc, "<UNI::OEMStartDoc> out", devobj, plugin);
    return answer;
}

BOOL DrvStartPage(SURFOBJ* surface) {
    COemPDEVUni* plugin = GetPluginPdev(DevobjFromSurface(surface));
    LogDocumentEvent(CLog::kRenderStartPage, "<UNI::OEMStartPage>\tin", DevobjFromSurface(surface),
                     plugin);
    // Returns before the trace and the engine, so a data-carrying document never opens a page.
    if (plugin != nullptr && plugin->dataCarrier != 0) return TRUE;
    if (plugin != nullptr) {
        // The cast gives null both when there is no document information and when it is of another
        // class, and the mark is then skipped.
        if (auto* info = dynamic_cast<DocumentInfoBase*>(plugin->GetDocumentInfo()))
            info->pageStarted = 1;
    }
    HookTrace trace(u"DrvStartPage");
    RenderPDEV* pdev = plugin == nullptr ? nullptr : plugin->engineRecord;
    if (!IsValidRenderPDEV(pdev)) return trace.Answer(Invalid());
    return trace.Answer(EngineStartPage(pdev));
}

BOOL DrvSendPage(SURFOBJ* surface) {
    COemPDEVUni* plugin = GetPluginPdev(DevobjFromSurface(surface));
    if (plugin != nullptr && plugin->dataCarrier != 0) return TRUE;
    HookTrace trace(u"DrvSendPage");
    RenderPDEV* pdev = plugin == nullptr ? nullptr : plugin->engineRecord;
    if (!IsValidRenderPDEV(pdev)) return trace.Answer(Invalid());
    return trace.Answer(EngineSendPage(pdev));
}

BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags) {
    COemPDEVUni* plugin = GetPluginPdev(DevobjFromSurface(surface));
    // Data that only travelled as a document must not leave a finished job in the output.
    if (plugin != nullptr && plugin->dataCarrier != 0) flags |= ED_ABORTDOC;
    BOOL answer = FALSE;
    {
        // The inner block makes the trace write its leaving line before the document information
        // is deleted below.
        HookTrace trace(u"DrvEndDoc");
        RenderPDEV* pdev = plugin == nullptr ? nullptr : plugin->engineRecord;
        answer = trace.Answer(IsValidRenderPDEV(pdev) ? EngineEndDoc(pdev, flags) : Invalid());
    }
    // Deleted only after the engine has ended the job, because the engine reaches the job
    // information through the plug-in PDEV until then. The next document start makes a new one.
    if (plugin != nullptr) plugin->SetDocumentInfo(nullptr);
    return answer;
}

ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                PVOID output) {
    HookTrace trace(u"DrvEscape");
    // Held as a signed value so that the trace shows an error as -1; the cast then returns it as
    // 0xFFFFFFFF.
    const LONG answer =
        HandleDrvEscape(DevobjFromSurface(surface), escape, inputSize, input, outputSize, output);
    return static_cast<ULONG>(trace.Answer(answer));
}

// ---- Drawing hooks -----------------------------------------------------------------------

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* destination, POINTL* sourcePoint) {
    HookTrace trace(u"DrvCopyBits");
    if (target == nullptr || source == nullptr || destination == nullptr)
        return trace.Answer(Invalid());
    // Only a bitmap source has pixels that can be read here; for another kind of surface the area
    // is erased instead of copied.
    if (source->iType != STYPE_BITMAP)
        return trace.Answer(EngEraseSurface(target, destination, 0xFFFFFFFF));
    if (target->iType != STYPE_DEVICE) return trace.Answer(Invalid());
    if (g_drawing.bitBlt == nullptr) return trace.Answer(NotDrawn(target));
    if (!DrawingPrologue(target, false)) return trace.Answer(FALSE);
    // The destination serves as the source rectangle too, so both sizes agree and nothing is
    // scaled. 0xCCCC is a plain source copy. The last argument tells the shared blit routine which
    // hook called: 0 here, 1 for DrvStretchBlt, 2 for DrvBitBlt, 3 for DrvStretchBltROP.
    return trace.Answer(g_drawing.bitBlt(target, source, nullptr, clip, translation, destination,
                                         destination, sourcePoint, nullptr, nullptr, nullptr,
                                         nullptr, 0, 0xCCCC, 0));
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* destination, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
    HookTrace trace(u"DrvBitBlt");
    // The source may be null, since a raster operation can work from the brush and the target
    // alone.
    if (target == nullptr || destination == nullptr) return trace.Answer(Invalid());
    if (g_drawing.bitBlt == nullptr) return trace.Answer(NotDrawn(target));
    // No flush at this point: the blit routine decides itself whether this image joins those
    // already waiting.
    if (!DrawingPrologue(target, false)) return trace.Answer(FALSE);
    return trace.Answer(g_drawing.bitBlt(target, source, mask, clip, translation, destination,
                                         destination, sourcePoint, maskPoint, brush, brushOrigin,
                                         nullptr, 0, rop4, 2));
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL*, RECTL* destination,
                   RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
    HookTrace trace(u"DrvStretchBlt");
    if (target == nullptr || sourceRect == nullptr) return trace.Answer(Invalid());
    if (g_drawing.bitBlt == nullptr) return trace.Answer(NotDrawn(target));
    if (!DrawingPrologue(target, false)) return trace.Answer(FALSE);
    // The blit routine wants a source point as well as the rectangle, so the top left corner is
    // taken from it; this is why a null source rectangle is refused above.
    POINTL corner{sourceRect->left, sourceRect->top};
    return trace.Answer(g_drawing.bitBlt(target, source, mask, clip, translation, destination,
                                         sourceRect, &corner, maskPoint, nullptr, nullptr,
                                         adjustment, mode, 0xCCCC, 1));
}

BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* destination, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, ROP4 rop4) {
    HookTrace trace(u"DrvStretchBltROP");
    if (target == nullptr || sourceRect == nullptr) return trace.Answer(Invalid());
    if (g_drawing.bitBlt == nullptr) return trace.Answer(NotDrawn(target));
    if (!DrawingPrologue(target, false)) return trace.Answer(FALSE);
    POINTL corner{sourceRect->left, sourceRect->top};
    // The halftone origin goes into the place that DrvBitBlt uses for the brush origin.
    return trace.Answer(g_drawing.bitBlt(target, source, mask, clip, translation, destination,
                                         sourceRect, &corner, maskPoint, brush, halftoneOrigin,
                                         adjustment, mode, rop4, 3));
}

BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch) {
    HookTrace trace(u"DrvRealizeBrush");
    return trace.Answer(RenderRealizeBrush(brush, target, pattern, mask, translation, hatch));
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix) {
    HookTrace trace(u"DrvStrokePath");
    // A geometric line has its width in world units and needs the transform to become device
    // units. A cosmetic line does not, so a null transform is accepted for it.
    if (surface == nullptr || path == nullptr || lineAttributes == nullptr ||
        ((lineAttributes->fl & LA_GEOMETRIC) != 0 && transform == nullptr)) {
        return trace.Answer(Invalid());
    }
    if (!QueuedImagesOut(surface)) return trace.Answer(FALSE);
    return trace.Answer(RenderStrokeFillPath(surface, path, clip, transform, brush, lineAttributes,
                                             nullptr, brushOrigin, mix, 0, kPathStroke));
}

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options) {
    HookTrace trace(u"DrvFillPath");
    if (surface == nullptr || path == nullptr) return trace.Answer(Invalid());
    if (!QueuedImagesOut(surface)) return trace.Answer(FALSE);
    // No transform, stroke brush or line attributes are passed, because a fill has no outline to
    // draw.
    return trace.Answer(RenderStrokeFillPath(surface, path, clip, nullptr, nullptr, nullptr, brush,
                                             brushOrigin, mix, options, kPathFill));
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options) {
    HookTrace trace(u"DrvStrokeAndFillPath");
    if (surface == nullptr || path == nullptr || lineAttributes == nullptr ||
        ((lineAttributes->fl & LA_GEOMETRIC) != 0 && transform == nullptr)) {
        return trace.Answer(Invalid());
    }
    if (!QueuedImagesOut(surface)) return trace.Answer(FALSE);
    return trace.Answer(RenderStrokeFillPath(surface, path, clip, transform, strokeBrush,
                                             lineAttributes, fillBrush, brushOrigin, mix, options,
                                             kPathStrokeAndFill));
}

BOOL DrvAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* destination, RECTL* sourceRect, BLENDOBJ* blend) {
    HookTrace trace(u"DrvAlphaBlend");
    if (g_drawing.alphaBlend == nullptr) return trace.Answer(NotDrawn(target));
    // Unlike the plain blits this flushes first: blending mixes with what is already on the page,
    // so images still waiting must be there before it.
    if (!DrawingPrologue(target)) return trace.Answer(FALSE);
    return trace.Answer(
        g_drawing.alphaBlend(target, source, clip, translation, destination, sourceRect, blend));
}

BOOL DrvTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* destination, RECTL* sourceRect, ULONG transparentColor,
                       ULONG reserved) {
    HookTrace trace(u"DrvTransparentBlt");
    if (g_drawing.transparentBlt == nullptr) return trace.Answer(NotDrawn(target));
    // Flushes waiting images first, so that what shows through the transparent pixels is already
    // on the page.
    if (!DrawingPrologue(target)) return trace.Answer(FALSE);
    return trace.Answer(g_drawing.transparentBlt(target, source, clip, translation, destination,
                                                 sourceRect, transparentColor, reserved));
}

BOOL DrvTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) {
    HookTrace trace(u"DrvTextOut");
    // Comes before the choice of renderer, so both find an open page and no waiting image. Text
    // has a built-in renderer, so there is no not-drawn answer here.
    if (!DrawingPrologue(surface)) return trace.Answer(FALSE);
    if (g_drawing.textOut == nullptr)
        return trace.Answer(RenderTextOut(surface, text, font, clip, extra, opaque, fore,
                                          opaqueBrush, origin, mix));
    return trace.Answer(g_drawing.textOut(surface, text, font, clip, extra, opaque, fore,
                                          opaqueBrush, origin, mix));
}

ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) {
    HookTrace trace(u"DrvGetGlyphMode");
    // Glyph bitmaps.
    return static_cast<ULONG>(trace.Answer(1L));
}

BOOL DrvGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* translation, TRIVERTEX* vertices,
                     ULONG vertexCount, PVOID mesh, ULONG meshCount, RECTL* extents,
                     POINTL* ditherOrigin, ULONG mode) {
    // The engine's answer is passed on: a gradient it could not draw is not
    // reported as printed.
    return EngGradientFill(target, clip, translation, vertices, vertexCount, mesh, meshCount,
                           extents, ditherOrigin, mode);
}

BOOL DrvLineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* bounds, MIX mix) {
    // Handed back to GDI, whose answer is returned as it is. The page is not begun and no trace is
    // written in this hook.
    return EngLineTo(surface, clip, brush, x1, y1, x2, y2, bounds, mix);
}

BOOL DrvPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* brushOrigin,
               POINTFIX* points, RECTL* rect, POINTL* sourcePoint, ULONG mode) {
    return EngPlgBlt(target, source, mask, clip, translation, adjustment, brushOrigin, points, rect,
                     sourcePoint, mode);
}

// ---- Installation --------------------------------------------------------------------------

namespace {

// The cast drops the function's signature, so the compiler cannot notice a hook placed under the
// wrong index; each index and function must be matched by hand.
template <typename F>
PFN Fn(F function) {
    return reinterpret_cast<PFN>(function);
}

}  // namespace

// Fills the hook slots and the service tables, and has to run before the print system calls a
// hook. The textOut and removeAllDownloadedFonts entries are not assigned here, so they keep the
// built-in fallbacks unless SetRenderDrawingServices gave them others. A later
// ResetRenderDrawingServices also empties the four entries set below.
void InstallRenderEngine() {
    SetRenderHook(INDEX_DrvAlphaBlend, Fn(&DrvAlphaBlend));
    SetRenderHook(INDEX_DrvBitBlt, Fn(&DrvBitBlt));
    SetRenderHook(INDEX_DrvCopyBits, Fn(&DrvCopyBits));
    SetRenderHook(INDEX_DrvFillPath, Fn(&DrvFillPath));
    SetRenderHook(INDEX_DrvGetGlyphMode, Fn(&DrvGetGlyphMode));
    SetRenderHook(INDEX_DrvQueryFont, Fn(&DrvQueryFont));
    SetRenderHook(INDEX_DrvQueryFontTree, Fn(&DrvQueryFontTree));
    SetRenderHook(INDEX_DrvQueryFontData, Fn(&DrvQueryFontData));
    SetRenderHook(INDEX_DrvQueryAdvanceWidths, Fn(&DrvQueryAdvanceWidths));
    SetRenderHook(INDEX_DrvGradientFill, Fn(&DrvGradientFill));
    SetRenderHook(INDEX_DrvLineTo, Fn(&DrvLineTo));
    SetRenderHook(INDEX_DrvPlgBlt, Fn(&DrvPlgBlt));
    SetRenderHook(INDEX_DrvRealizeBrush, Fn(&DrvRealizeBrush));
    SetRenderHook(INDEX_DrvStretchBlt, Fn(&DrvStretchBlt));
    SetRenderHook(INDEX_DrvStretchBltROP, Fn(&DrvStretchBltROP));
    SetRenderHook(INDEX_DrvStrokeAndFillPath, Fn(&DrvStrokeAndFillPath));
    SetRenderHook(INDEX_DrvStrokePath, Fn(&DrvStrokePath));
    SetRenderHook(INDEX_DrvTextOut, Fn(&DrvTextOut));
    SetRenderHook(INDEX_DrvTransparentBlt, Fn(&DrvTransparentBlt));
    SetRenderHook(INDEX_DrvStartDoc, Fn(&DrvStartDoc));
    SetRenderHook(INDEX_DrvEndDoc, Fn(&DrvEndDoc));
    SetRenderHook(INDEX_DrvStartPage, Fn(&DrvStartPage));
    SetRenderHook(INDEX_DrvSendPage, Fn(&DrvSendPage));
    SetRenderHook(INDEX_DrvEscape, Fn(&DrvEscape));

    // Blits, images, transparency and blending.
    g_drawing.bitBlt = &RenderBitBlt;
    g_drawing.transparentBlt = &RenderTransparentBlt;
    g_drawing.alphaBlend = &RenderAlphaBlend;
    g_drawing.flushPendingImages = &FlushPendingImages;
    // The security-marking library, when it is installed for the printer.
    SetSecurityMarkingLibrary(FrameworkMarkingLibrary());

    // Without "FontSubTable" printer data the pairs come from the printer's
    // device description.
    SetDeviceDataPairBuilder(&BuildPrinterFontPairs);

    // Gives the page control code its writers as function pointers, so it can call them without
    // depending on this code.
    PageJobServices pages;
    pages.writeBeginSession = &WriteBeginSession;
    pages.writePhysicalPageBegin = &WritePhysicalPageBegin;
    pages.writeLogicalPagePlacement = &WriteLogicalPagePlacement;
    pages.writeEndPage = &WriteEndPage;
    pages.writeEndSheetSideMark = &WriteEndSheetSideMark;
    pages.renderStoredPages = &RenderStoredPages;
    pages.releaseDrawingResources = &ReleaseDrawingResources;
    SetPageJobServices(pages);
}

}  // namespace Zqpf
