/*
 * Groups logical pages into the cells of printed sheet sides and writes the begin, placement and
 * end of those sides. StartJobPages comes first, then pairs of StartLogicalPage and
 * EndLogicalPage, then EndDocumentPages to close what is still open, and last EndJobPages. A side
 * is begun by the first logical page that finds none open and ended once its cells are used up.
 * Bits in page.pageState guard this order, jobRun holds the cell, side, page and sheet counters,
 * and page.storeControl tells whether the side is being recorded in the page store.
 * PageJobServices entries, where set, take the place of built-in functions or supply the store's
 * steps.
 */
#include "render/pagecontrol/page_state.h"

#include <algorithm>
#include <cmath>

#include "platform/files.h"

#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/escapes/watermark_under_page.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/color_detect.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/font_download.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"

namespace Zqpf {

namespace {

// Counters stop here because physicalPage is narrowed to a WORD wherever it names a stored page;
// 0xFFFF is the last value that survives the cast.
constexpr DWORD kCounterStop = 0xFFFF;
// Capability asked at the first booklet side: the printer stacks booklets
// face up.
constexpr DWORD kCapabilityBookletFaceUp = 1024;

DWORD& State(RenderPDEV* pdev) { return pdev->page.pageState; }
// True only when all the given bits are set, so a mask of two bits asks for both at once, as
// StartLogicalPage does.
bool Has(RenderPDEV* pdev, DWORD bits) { return (pdev->page.pageState & bits) == bits; }

// Saturates: 65534 becomes 65535 and 65535 stays. Wrapping to 0 would make a late side look like
// the first one to DecideStore and BeginPhysicalPage.
void Advance(DWORD* counter) {
    if (*counter < kCounterStop) ++*counter;
}

// An item the device does not know counts as not set, the same as one with the value 0.
bool ItemSet(RenderPDEV* pdev, WORD id) {
    const ULONG_PTR value = GetDeviceItem(pdev, id, kItemTypeLong, 4);
    return value != 0 && value != kDeviceItemUnavailable;
}

int WritePlacement(RenderPDEV* pdev, const PageTransform& transform) {
    const PageJobServices& services = GetPageJobServices();
    return services.writeLogicalPagePlacement != nullptr
               ? services.writeLogicalPagePlacement(pdev, transform)
               : WriteLogicalPagePlacement(pdev, transform);
}

// The lookups and the page begin run even when an earlier one failed; the ORed result reports it.
// Media comes from the output paper, not from the paper the application draws on.
int WriteSideBegin(RenderPDEV* pdev, BYTE colorKind, WORD tray) {
    BYTE source = 0;
    int result = GetTrayMediaSource(pdev, tray, &source);
    BYTE code = 0;
    JobCustomSize custom;
    result |= GetMediaForPage(pdev, &pdev->pageLayout.output, &code, &custom);
    const PageJobServices& services = GetPageJobServices();
    const auto begin = services.writePhysicalPageBegin != nullptr ? services.writePhysicalPageBegin
                                                                  : &WritePhysicalPageBegin;
    result |= begin(pdev, colorKind, source, code, static_cast<float>(custom.width),
                    static_cast<float>(custom.height));
    return result;
}

int WriteSideEndMark(RenderPDEV* pdev) {
    const PageJobServices& services = GetPageJobServices();
    return services.writeEndSheetSideMark != nullptr ? services.writeEndSheetSideMark(pdev)
                                                     : WriteEndSheetSideMark(pdev);
}

bool StoreActive(RenderPDEV* pdev) { return (pdev->page.storeControl & kStoreActive) != 0; }

// Starts the store (when it is not running yet) and the stored page of the
// side being begun.
int StorePage(RenderPDEV* pdev, DWORD modeBits, WORD capacity) {
    const PageJobServices& services = GetPageJobServices();
    // Without the store services the side simply goes straight out, which is no error.
    // EndStoredSide is stricter, since by then a page is already being recorded.
    if (services.startPageStore == nullptr || services.beginStoredPage == nullptr) return 0;
    const WORD page = static_cast<WORD>(pdev->jobRun.physicalPage);
    int result = 0;
    // A running store is reused, so the capacity counts only for the side that starts it.
    if (!StoreActive(pdev)) {
        // Pages before the store went straight out with their fonts.  A store
        // that plays its pages again or out of order (copies, posters,
        // booklets) needs each page to carry its own: what the printer holds
        // is dropped before the store begins, and the first stored page
        // downloads what it uses.  The one-page store of automatic colour
        // plays each page once and in order, and keeps them.
        const JobSettings& job = pdev->jobSettings;
        if (job.storeForCopies != 0 || job.poster != 0 || job.booklet != 0)
            RemoveAllDownloadedFonts(pdev);
        result |= services.startPageStore(pdev, page, capacity);
    }
    // No page is begun in a store that failed to start.
    if (result == 0)
        result |= services.beginStoredPage(pdev, page, pdev->jobRun.pageColorMode, modeBits);
    return result;
}

// Which store a side goes into, as BeginPhysicalPage chose it.
int DecideStore(RenderPDEV* pdev) {
    // The order of the tests matters: poster wins over booklet, and both win over automatic colour
    // and plain copies. A poster with copies keeps poster mode but asks for room for 80 sides
    // instead of 1. EndStoredSide reads the same settings again, so they must not change while the
    // side is open.
    JobSettings& job = pdev->jobSettings;
    if (job.poster != 0) return StorePage(pdev, kStoreModePoster, job.storeForCopies != 0 ? 80 : 1);
    if (job.booklet != 0) {
        // Asked once, at the first side; the answer stays in the job settings for the sides that
        // follow.
        if (pdev->jobRun.physicalPage == 0) {
            DWORD supported = 0;
            CheckCapability(pdev, kCapabilityBookletFaceUp, &supported);
            job.bookletFaceDown = supported != 0 ? 0 : 1;
        }
        return StorePage(pdev, kStoreModeBooklet, 80);
    }
    // Automatic colour needs the store even for a single copy, because the side's colour is known
    // only after it has been drawn. One side is then enough room, as the store ends with its page.
    if (job.colorMode == 0)
        return StorePage(pdev, job.storeForCopies != 0 ? kStoreModeCopies : kStoreModeColor,
                         job.storeForCopies != 0 ? 80 : 1);
    if (job.storeForCopies != 0) return StorePage(pdev, kStoreModeCopies, 80);
    return 0;
}

// Ends the stored page of the side by its store.
int EndStoredSide(RenderPDEV* pdev) {
    const PageJobServices& services = GetPageJobServices();
    const JobSettings& job = pdev->jobSettings;
    const WORD page = static_cast<WORD>(pdev->jobRun.physicalPage);
    // The page number is the one StorePage began with, so this must run before physicalPage moves
    // on. A missing service is a failure here.
    auto call = [&](int (*function)(RenderPDEV*, WORD)) {
        return function != nullptr ? function(pdev, page) : -1;
    };
    // A store kept for copies holds every side to the document end, poster
    // pages and booklet sides too.
    if (job.storeForCopies != 0) return call(services.endStoredPage);
    // The tiles can be replayed only from an ended page, and the discard comes last so that the
    // next side starts a fresh store. The later steps run even after a failure, so a bad page does
    // not leave the store running.
    if (job.poster != 0) {
        int result = call(services.endStoredPage);
        result |= call(services.outputPosterTiles);
        result |= services.discardPageStore != nullptr ? services.discardPageStore(pdev) : -1;
        return result;
    }
    if (job.booklet != 0)
        return services.bookletEndOfSide != nullptr ? services.bookletEndOfSide(pdev) : -1;
    if (job.colorMode == 0) {
        // The one-page store ends with its page: its file goes with it, even
        // where the replay only forgets it (unless the stream keeps it as
        // the spare for the next page's store).
        SpoolTempFile file = pdev->output != nullptr ? pdev->output->storeFile : SpoolTempFile{};
        // Set only around the replay, so that a store dropped elsewhere does not keep its file.
        // The file's name was copied beforehand because the replay may clear it from the stream.
        if (pdev->output != nullptr) pdev->output->keepStoreFile = true;
        const int result = services.renderStoredPages != nullptr ? services.renderStoredPages(pdev)
                                                                 : RenderStoredPages(pdev);
        if (pdev->output != nullptr) pdev->output->keepStoreFile = false;
        // The file is released here only if nobody else has dealt with it: it had a name, is
        // neither the current store file nor the spare, and still exists on disk.
        if (!file.name.empty() && pdev->output != nullptr &&
            pdev->output->storeFile.name != file.name &&
            pdev->output->spareStoreFile.name != file.name &&
            GetFileAttributesW(file.name.c_str()) != INVALID_FILE_ATTRIBUTES)
            PageStoreReleaseFile(pdev->output.get(), &file, result == 0);
        return result;
    }
    // Reached when a page is being recorded although no setting asks for a store.
    return -1;
}

// One straight line as its own path: NewPath, SetCursor, LinePath, PaintPath.
int DrawLine(RenderPDEV* pdev, SHORT x0, SHORT y0, SHORT x1, SHORT y1) {
    // PCL XL puts operands before their operator: the value, then the attribute that names it,
    // then the operator. Changing this order breaks the stream.
    int result = PxlWriteByte(pdev, kPxlOpNewPath);
    result |= PxlWriteSInt16Xy(pdev, x0, y0);
    result |= PxlWriteAttribute(pdev, kPxlAttrPoint);
    result |= PxlWriteByte(pdev, kPxlOpSetCursor);
    result |= PxlWriteSInt16Xy(pdev, x1, y1);
    result |= PxlWriteAttribute(pdev, kPxlAttrEndPoint);
    result |= PxlWriteByte(pdev, kPxlOpLinePath);
    result |= PxlWriteByte(pdev, kPxlOpPaintPath);
    return result;
}

// Falls back to 600 when the layout has no resolution yet, so that lengths do not all shrink to 0.
WORD Resolution(const RenderPDEV* pdev) {
    return pdev->pageLayout.resolutionX != 0 ? pdev->pageLayout.resolutionX : 600;
}

// Half of a quarter point in pixels, rounded up.
LONG QuarterPointHalfWidth(const RenderPDEV* pdev) {
    // At 600 dpi a quarter point is 2.083 pixels; (2.083 + 1.999) * 0.5 is 2.04, cut to 2. At 1200
    // dpi it is 4.167 pixels, giving 3.08 and so 3.
    const double width = Resolution(pdev) * 0.25 / 72.0;
    return static_cast<LONG>((width + 1.999) * 0.5);
}

// A length in tenths of a millimetre as sheet pixels, held to what a line's
// coordinates can carry.
SHORT Pixels(const RenderPDEV* pdev, LONG tenths) {
    // 254 tenths of a millimetre make an inch. 100 tenths at 600 dpi are 60000 / 254 = 236 pixels.
    // The product is taken in 64 bits before the division, and the clamp matters for long paper:
    // 9000 tenths at 1200 dpi would be 42519, which a SHORT would turn negative.
    const LONG value = static_cast<LONG>(static_cast<long long>(tenths) * Resolution(pdev) / 254);
    return static_cast<SHORT>(std::clamp<LONG>(value, -32768, 32767));
}

}  // namespace

int RefreshPaperLayout(RenderPDEV* pdev) {
    // The layout must not change under an open logical page, whose placement was computed from it.
    if (pdev == nullptr || Has(pdev, kPageStateLogicalPageOpen)) return -1;
    // The bit is not cleared here but in EndLogicalPage, so a second call before the page ends
    // computes the layout again.
    if (!Has(pdev, kPageStateSettingsChanged)) return 0;
    DWORD orientation = 0;
    DWORD differs = 0;
    int result = ComputePaperLayout(pdev, &pdev->pageLayout, &orientation, &differs);
    pdev->jobRun.outputPaperDiffers = differs;
    // The output paper gets its own layout only when it really differs from the page's paper and
    // the job lets it follow.
    if (differs != 0 && pdev->jobSettings.outputPaperFollowsPaper != 0)
        result |= ComputeOutputPaperLayout(pdev, &pdev->pageLayout);
    return result;
}

// Tells whether a sheet needs a blank back, which only a two-sided job on paper and a tray that
// allow duplex can. A front with nothing behind it gets one in reverse order at a change or at the
// document end; in normal order only a collated job does, and only at the document end.
int NeedsBlankBackSide(RenderPDEV* pdev, int kind) {
    if (pdev == nullptr || pdev->jobSettings.sidesPerSheet != 2) return 0;
    const PageLayout& layout = pdev->pageLayout;
    // An interposer sheet is outside the run of printed sides, so run.side is not looked at.
    if (kind == kBlankBackInterposer)
        return IsDuplexAllowed(pdev, &layout.output, layout.outputFullBleed,
                               pdev->jobSettings.interposerTray)
                   ? 1
                   : 0;
    // Side 1 means the front is done and the back is next. At 0 or 2 there is no half-printed
    // sheet to complete.
    if (pdev->jobRun.side != 1 || pdev->jobSettings.booklet != 0) return 0;
    if (!IsDuplexAllowed(pdev, &layout.output, layout.outputFullBleed, layout.tray)) return 0;
    if (pdev->jobSettings.reverseOrder != 0) return 1;
    if (kind == kBlankBackDocumentEnd) return pdev->jobSettings.collate != 0 ? 1 : 0;
    return 0;
}

int EmitBlankPage(RenderPDEV* pdev, WORD tray) {
    if (pdev == nullptr) return -1;
    // The engine's own side leaves the page state as it found it.
    const DWORD sideBefore = State(pdev) & kPageStateSideOpen;
    int result = 0;
    State(pdev) |= kPageStateSideOpen;
    // The blank-side bit is up only while the page begin is written, which lets that step tell the
    // engine's own side from a drawn one.
    if (Has(pdev, kPageStateInitialised)) {
        State(pdev) |= kPageStateSideOpen | kPageStateBlankSide;
        pdev->page.pageBeginKind = 0;
        result |= WriteSideBegin(pdev, pdev->jobSettings.colorMode != 0 ? 3 : 1, tray);
        State(pdev) &= ~kPageStateBlankSide;
    }
    result |= WritePlacement(pdev, PageTransform{});
    result |= PxlWriteComment(pdev, "ZQCC=00");
    result |= PxlWriteByte(pdev, kPxlOpEndPage);
    result |= WriteSideEndMark(pdev);
    // Only the side-open bit is put back. BeginPhysicalPage calls this with the bit set and keeps
    // its side; EndDocumentPages gets here with it clear, and it stays clear.
    State(pdev) = (State(pdev) & ~kPageStateSideOpen) | sideBefore;
    return result != 0 ? -1 : 0;
}

int EmitBlankBackSide(RenderPDEV* pdev, WORD tray, int kind) {
    if (pdev == nullptr) return -1;
    // With the section command the printer is told to start a new section, and no blank page is
    // sent whatever NeedsBlankBackSide would say.
    if (pdev->jobSettings.newSectionCommand != 0) return PxlWriteComment(pdev, "ZQSN=00");
    return NeedsBlankBackSide(pdev, kind) != 0 ? EmitBlankPage(pdev, tray) : 0;
}

// Moves past the unused back of a duplex sheet. Without reverse order or forceBlank no page is
// printed and only the counters move; a stored job records the skipped back too, since it takes a
// physical page number of its own.
int SkipDuplexBackSide(RenderPDEV* pdev, int forceBlank) {
    if (pdev == nullptr) return -1;
    JobRunState& run = pdev->jobRun;
    if (run.side != 1) return 0;
    const PageJobServices& services = GetPageJobServices();
    const bool storing =
        pdev->jobSettings.storeForCopies != 0 && services.beginStoredPage != nullptr;
    int result = 0;
    if (storing) {
        // The front of this sheet must already have started the store; without it there is nothing
        // to record into.
        if (!StoreActive(pdev)) return -1;
        result |= services.beginStoredPage(pdev, static_cast<WORD>(run.physicalPage),
                                           run.pageColorMode, kStoreModeSkippedBack);
    }
    if (pdev->jobSettings.reverseOrder != 0 || forceBlank != 0)
        result |= EmitBlankPage(pdev, pdev->pageLayout.tray);
    result |= WriteTraceComment(pdev, "skip backface of duplex", kTraceElapsed);
    if (storing && services.endStoredPage != nullptr)
        result |= services.endStoredPage(pdev, static_cast<WORD>(run.physicalPage));
    // The counters move as in EndPhysicalPage, except physicalPageNumber, which leaves skipped
    // backs out. Side goes from 1 to 2, which BeginPhysicalPage takes as a full sheet and turns
    // back to 0.
    run.cellIndex = 0;
    Advance(&run.physicalPage);
    ++run.side;
    return result != 0 ? -1 : 0;
}

int WritePageBegin(RenderPDEV* pdev) {
    if (pdev == nullptr || !Has(pdev, kPageStateInitialised)) return -1;
    int result = 0;
    if (pdev->jobSettings.orientationComment != 0)
        result |= PxlWriteComment(pdev, "InformOrientation");
    BYTE kind = 1;
    switch (pdev->jobSettings.colorMode) {
        // Mode 0 leaves the choice to the colour found for the page: 0 and 1 give kind 1, 2 gives
        // kind 2, and another value fails before the page begin is written. A fixed job mode other
        // than 1 or 2 gives kind 3.
        case 0:
            switch (pdev->jobRun.pageColorMode) {
                case 0:
                case 1:
                    kind = 1;
                    break;
                case 2:
                    kind = 2;
                    break;
                default:
                    return -1;
            }
            break;
        case 1:
            kind = 1;
            break;
        case 2:
            kind = 2;
            break;
        default:
            kind = 3;
            break;
    }
    pdev->page.pageBeginKind = 2;
    result |= WriteSideBegin(pdev, kind, pdev->pageLayout.tray);
    return result != 0 ? -1 : 0;
}

// Opens a sheet side. The steps depend on each other: sheet changes are detected first, an unused
// back is skipped, then the side and sheet counters are settled, because the inserts that follow
// are matched against the sheet number.
int BeginPhysicalPage(RenderPDEV* pdev) {
    if (pdev == nullptr || Has(pdev, kPageStateSideOpen) || Has(pdev, kPageStateLogicalPageOpen))
        return -1;
    State(pdev) |= kPageStateSideOpen;
    JobSettings& job = pdev->jobSettings;
    JobRunState& run = pdev->jobRun;

    int result = BeginSheetColorMode(pdev);
    DWORD changed = 0;
    DWORD specialTray = 0;
    DWORD duplexChanged = 0;
    result |= DetectSheetChanges(pdev, &changed, &specialTray, &duplexChanged);
    // A new tray or paper always starts on a front side.
    if (changed != 0 && job.sidesPerSheet == 2)
        result |= SkipDuplexBackSide(pdev, NeedsBlankBackSide(pdev, kBlankBackChange));

    // The first side has no sheet before it, so the counters stay as they are.
    if (run.physicalPage > 0) {
        // A setting of 0 counts as one-sided. In duplex, side 1 stays on the sheet as its back;
        // side 2 moves to the next sheet and becomes 0. After a change the sheet number goes up in
        // either case, as the back was skipped above.
        const DWORD sides = std::max<DWORD>(job.sidesPerSheet, 1);
        if (changed != 0) {
            ++run.sheetNumber;
            if (run.side >= sides) run.side = 0;
        } else if (run.side >= sides) {
            ++run.sheetNumber;
            run.side = 0;
        }
    }

    if (job.insertsFromInterposer != 0) {
        for (WORD& sheet : job.insertSheets) {
            // The list counts sheets from 1 and sheetNumber from 0: an entry of 3 matches while
            // sheetNumber is 2. An entry of 0 is empty. A used entry must be zeroed, since the
            // back of the same sheet comes through here with the same number.
            if (sheet == 0 || sheet != run.sheetNumber + 1) continue;
            ResetGraphicsStateForPage(pdev, 0);
            result |= EmitBlankPage(pdev, job.insertsTray);
            if (job.newSectionCommand != 0)
                result |= PxlWriteComment(pdev, "ZQSN=00");
            else if (NeedsBlankBackSide(pdev, kBlankBackInterposer) != 0)
                result |= EmitBlankPage(pdev, job.insertsTray);
            // Each insert goes in once.
            sheet = 0;
            State(pdev) |= kPageStateSideOpen;
        }
    }

    // The stored page is begun ahead of the page begin and ended after the end of page in
    // EndPhysicalPage, so that its record spans the whole side.
    result |= DecideStore(pdev);
    result |= WritePageBegin(pdev);
    return result != 0 ? -1 : 0;
}

int BeginLogicalPage(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    PageTransform transform;
    // Holds only for a side without imposition; with several cells the transform is computed even
    // while marks are recorded.
    const bool marksOnly = (pdev->page.storeControl & kStorePlacementMarks) != 0 &&
                           pdev->pageLayout.impositionNeeded == 0;
    const PageJobServices& services = GetPageJobServices();
    int result = 0;
    // While placements are recorded as marks the real placement is made at
    // the replay.
    if (!marksOnly) {
        const WORD cell = static_cast<WORD>(pdev->jobRun.cellIndex);
        const SHORT side = static_cast<SHORT>(pdev->jobRun.side);
        if (services.computeImposition != nullptr) {
            result |= services.computeImposition(pdev, cell, side, &transform);
        } else {
            const ImpositionPageState state = GetImpositionPageState(pdev);
            result |= ComputeImposition(&state, &transform, &pdev->pageLayout, cell, side);
        }
    }
    result |= WritePlacement(pdev, transform);
    return result != 0 ? -1 : 0;
}

// Closes the open side: marks and frames while drawing is still possible, then the page end, then
// the store, and the counters at the end.
int EndPhysicalPage(RenderPDEV* pdev) {
    if (pdev == nullptr || Has(pdev, kPageStateLogicalPageOpen)) return -1;
    // Without an open side there is no page to end: an EndPage now would
    // close a page the printer never began.
    if (!Has(pdev, kPageStateSideOpen)) return -1;
    const PageJobServices& services = GetPageJobServices();
    int result = 0;
    if (pdev->jobSettings.poster != 0 && pdev->jobSettings.posterMarks != 0)
        result |= WritePosterMarks(pdev);
    if (ItemSet(pdev, kItemBoxPrint)) result |= DrawBoxPrint(pdev);
    // An overlay registration gets no page end, as its content goes into a form file and not onto
    // a sheet.
    if (pdev->jobSettings.overlayRegistration == 0) {
        result |=
            services.writeEndPage != nullptr ? services.writeEndPage(pdev) : WriteEndPage(pdev);
        result |= WriteSideEndMark(pdev);
    }
    result |= WriteTraceComment(pdev, "EndPage of Physical", kTraceElapsed);
    if ((pdev->page.storeControl & kStoreCurrentPage) != 0) result |= EndStoredSide(pdev);

    // The counters move only now, because EndStoredSide names the stored page by physicalPage and
    // DrawBoxPrint takes cellIndex as the number of used cells.
    JobRunState& run = pdev->jobRun;
    run.cellIndex = 0;
    Advance(&run.physicalPage);
    ++run.side;
    ++run.physicalPageNumber;
    State(pdev) &= ~(kPageStateSideOpen | kPageStateDrawingStarted);
    return result != 0 ? -1 : 0;
}

int EndLogicalPage(RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    if (!Has(pdev, kPageStateLogicalPageOpen)) {
        // A page without drawing: nothing at all with skip blank pages,
        // else it is begun now so that it still takes its cell.
        if (pdev->jobSettings.skipBlankPages != 0) return 0;
        // Starting the page may mark drawing as begun. The bit is taken back if it was clear
        // before, so that a blank page does not pass for a drawn one.
        const bool drawn = Has(pdev, kPageStateDrawingStarted);
        const PageJobServices& services = GetPageJobServices();
        if (services.ensurePageStarted != nullptr)
            services.ensurePageStarted(pdev);
        else
            EnsurePageStarted(pdev);
        if (!drawn) State(pdev) &= ~kPageStateDrawingStarted;
        // A page that could not be opened takes no cell and is not counted.
        if (!Has(pdev, kPageStateLogicalPageOpen)) return 0;
    }
    // A page held for a watermark that never came goes out as it stands.
    const int released = ReleasePageUnderWatermark(pdev);
    WriteTraceComment(pdev, "EndPage of Logical", kTraceElapsed);
    // Clearing the settings bit here makes the next RefreshPaperLayout keep the layout until
    // something sets the bit again.
    State(pdev) &= ~(kPageStateLogicalPageOpen | kPageStateSettingsChanged);
    JobRunState& run = pdev->jobRun;
    // An uncounted page leaves cellIndex alone too, so the next logical page is placed in the same
    // cell.
    if (pdev->escapes.doNotCount == 0) {
        // At 65535 the count is marked invalid instead of wrapping to a small number that looks
        // right.
        if (run.logicalPageCount >= kCounterStop)
            run.logicalPageCountValid = 0;
        else
            ++run.logicalPageCount;
        ++run.cellIndex;
    }
    // With four pages per sheet the side ends after the fourth; a side with fewer stays open until
    // EndDocumentPages ends it. A cell count of 0 is taken as 1.
    if (run.cellIndex >= std::max<WORD>(pdev->pageLayout.nupCount, 1)) EndPhysicalPage(pdev);
    return released;
}

int DrawCellFrames(RenderPDEV* pdev, WORD count) {
    if (pdev == nullptr) return -1;
    const PageJobServices& services = GetPageJobServices();
    const DWORD savedFlag = pdev->placement.pageFlag;
    // Zeroed while the engine draws its own frames and put back at the end, so the page's value
    // survives.
    pdev->placement.pageFlag = 0;
    int result = 0;
    if (pdev->stateCache.clipKind != kClipKindPage) result |= PxlSetClipToPage(pdev);
    const LONG half = QuarterPointHalfWidth(pdev);
    // In whole numbers this is half itself: at 600 dpi (2 + 2 + 1) / 2 = 2 pixels.
    result |= PxlSetPenWidth(pdev, static_cast<DWORD>((half + half + 1) / 2));
    result |= PxlSetLineJoin(pdev, PxlLineJoin::Round);
    result |= PxlSetLineCap(pdev, PxlLineCap::Round);
    result |= PxlSetLineSolid(pdev);
    result |= PxlSetColorSpace(pdev, kPxlColorSpaceGray);
    result |= PxlSetBrushNull(pdev);
    result |= PxlSetRop(pdev, PxlRop3::PatternCopy);
    result |= PxlSetPenGray(pdev, 0);
    for (WORD cell = 0; cell < count; ++cell) {
        LONG rect[4] = {};
        const SHORT side = static_cast<SHORT>(pdev->jobRun.side);
        const ImpositionPageState state = GetImpositionPageState(pdev);
        const int found = services.computeCellRectangle != nullptr
                              ? services.computeCellRectangle(pdev, cell, side, rect)
                              : ComputeCellRectangle(rect, &state, &pdev->pageLayout, cell, side);
        // A cell without a rectangle is left out and the others are still drawn. The result stays
        // -1, because ORing cannot clear bits that are all set.
        if (found != 0) {
            result = -1;
            continue;
        }
        // The lines are drawn inside the cell edge so that their thickness does not spill into the
        // neighbour: with half 2, a cell from 0 to 1000 is framed from 2 to 998.
        const SHORT left = static_cast<SHORT>(rect[0] + half);
        const SHORT top = static_cast<SHORT>(rect[1] + half);
        const SHORT right = static_cast<SHORT>(rect[2] - half);
        const SHORT bottom = static_cast<SHORT>(rect[3] - half);
        result |= DrawLine(pdev, left, top, left, bottom);
        result |= DrawLine(pdev, left, bottom, right, bottom);
        result |= DrawLine(pdev, right, bottom, right, top);
        result |= DrawLine(pdev, right, top, left, top);
    }
    result |= WritePlacement(pdev, PageTransform{});
    pdev->placement.pageFlag = savedFlag;
    return result != 0 ? -1 : 0;
}

int DrawBoxPrint(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    pdev->page.boxPrint = 1;
    int result = WritePlacement(pdev, PageTransform{});
    // Only used cells are framed: a four-cell side closed after three pages gets three frames.
    // This is why it must run before EndPhysicalPage resets cellIndex. The boxPrint flag is up
    // only for the placement and the drawing.
    result |= DrawCellFrames(pdev, static_cast<WORD>(pdev->jobRun.cellIndex));
    pdev->page.boxPrint = 0;
    return result;
}

int DrawPosterMarks(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    const WORD resolution = Resolution(pdev);
    const LONG half = QuarterPointHalfWidth(pdev);
    int result = PxlSetPenWidth(pdev, static_cast<DWORD>((half + half + 1) / 2));
    // Dashes of 1/15 inch and gaps of 1/60 inch: 40 and 10 pixels at 600 dpi, each held to 255.
    const WORD dash[2] = {std::min<WORD>(static_cast<WORD>(resolution / 15), 255),
                          std::min<WORD>(static_cast<WORD>(resolution / 60), 255)};
    result |= PxlSetLineDash(pdev, 2, dash, 0);
    result |= PxlSetColorSpace(pdev, kPxlColorSpaceGray);
    result |= PxlSetBrushNull(pdev);
    result |= PxlSetRop(pdev, PxlRop3::PatternCopy);
    result |= PxlSetPenGray(pdev, 0);

    const PaperHead& output = pdev->pageLayout.output;
    // The marks sit on the edges of the printable area of the output paper, not on the paper's own
    // edges, where they could not be printed.
    const SHORT w = Pixels(pdev, output.printableWidth);
    const SHORT h = Pixels(pdev, output.printableHeight);
    const SHORT l = Pixels(pdev, 100);  // 10 mm
    // An edge mark is as long as a corner line and centred: at 600 dpi l is 236 and lh 118, so a
    // width of 4800 puts it from 2282 to 2518.
    const SHORT cx = static_cast<SHORT>(w / 2);
    const SHORT cy = static_cast<SHORT>(h / 2);
    const SHORT lh = static_cast<SHORT>(l / 2);
    // The four corners, two lines each.
    result |= DrawLine(pdev, 0, 0, l, 0);
    result |= DrawLine(pdev, 0, 0, 0, l);
    result |= DrawLine(pdev, static_cast<SHORT>(w - l), 0, w, 0);
    result |= DrawLine(pdev, w, 0, w, l);
    result |= DrawLine(pdev, 0, h, l, h);
    result |= DrawLine(pdev, 0, static_cast<SHORT>(h - l), 0, h);
    result |= DrawLine(pdev, static_cast<SHORT>(w - l), h, w, h);
    result |= DrawLine(pdev, w, static_cast<SHORT>(h - l), w, h);
    // The middles of the four edges.
    result |= DrawLine(pdev, static_cast<SHORT>(cx - lh), 0, static_cast<SHORT>(cx + lh), 0);
    result |= DrawLine(pdev, static_cast<SHORT>(cx - lh), h, static_cast<SHORT>(cx + lh), h);
    result |= DrawLine(pdev, 0, static_cast<SHORT>(cy - lh), 0, static_cast<SHORT>(cy + lh));
    result |= DrawLine(pdev, w, static_cast<SHORT>(cy - lh), w, static_cast<SHORT>(cy + lh));
    return result != 0 ? -1 : 0;
}

int WritePosterMarks(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    const DWORD savedFlag = pdev->placement.pageFlag;
    pdev->placement.pageFlag = 0;
    // While the tile is stored its placement is recorded with the marks'
    // variant, so that the replay puts the marks on every tile.
    pdev->page.storeControl |= kPlacementVariant1;
    int result = WritePlacement(pdev, PageTransform{});
    // Dropped straight after the first placement, so the closing placement below is made without
    // the variant.
    pdev->page.storeControl &= ~kPlacementVariant1;
    if (pdev->stateCache.clipKind != kClipKindPage) result |= PxlSetClipToPage(pdev);
    result |= DrawPosterMarks(pdev);
    result |= WritePlacement(pdev, PageTransform{});
    pdev->placement.pageFlag = savedFlag;
    return result != 0 ? -1 : 0;
}

// ---- Page actions -------------------------------------------------------------------

int StartJobPages(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    InstallColorDetectionPeers(pdev);
    JobSettings& job = pdev->jobSettings;
    // Only a job whose pages are kept in the page store can have its start
    // written at the end: without the store the pages go straight out, and
    // they must follow the job's start.
    const PageJobServices& services = GetPageJobServices();
    // Both services are needed, the same test StorePage makes before it stores a side.
    const bool canStore = services.startPageStore != nullptr && services.beginStoredPage != nullptr;
    // Setting storeForCopies sends the page into the store and holds it to the document end. No
    // job start is written here.
    if (job.overlayRegistration != 0 && canStore) {
        // The page goes into the overlay file: it is stored and written at
        // the end of the document.
        job.storeForCopies = 1;
        return 0;
    }
    int result = 0;
    // A start to be deferred is still written now when there is no store to hold the pages back.
    if ((job.deferJobStart == 0 || !canStore) && (result = WriteJobStart(pdev, 0)) != 0)
        return result;
    // Skipped for a job stored for copies, since a sheet sent now would come out once, ahead of
    // the stored pages.
    if (job.interposerMode == 2 && job.storeForCopies == 0) {
        result |= EmitBlankPage(pdev, job.interposerTray);
        result |= EmitBlankBackSide(pdev, job.interposerTray, kBlankBackInterposer);
    }
    return result;
}

// Opens a logical page and, when needed, the side it lies on. Needs a started and initialised job
// that was not aborted.
int StartLogicalPage(RenderPDEV* pdev) {
    if (pdev == nullptr || !Has(pdev, kPageStateStarted | kPageStateInitialised) ||
        Has(pdev, kPageStateAborted))
        return -1;
    // Must come before the side is begun: sheet changes, the media and the placement are taken
    // from the layout it refreshes.
    if (RefreshPaperLayout(pdev) != 0) return -1;
    // A side left open by the previous logical page is reused; this page then goes into its next
    // cell.
    if (!Has(pdev, kPageStateSideOpen) && BeginPhysicalPage(pdev) != 0) return -1;
    // Set before the writes below, so a page whose start failed there still counts as open and
    // needs its EndLogicalPage.
    State(pdev) |= kPageStateLogicalPageOpen;
    int result = WriteTraceComment(pdev, "StartPage", kTraceElapsed);
    result |= BeginLogicalPage(pdev);
    result |= WriteSrComment(pdev);
    if (pdev->jobSettings.feedRotationCheck != 0)
        pdev->jobRun.feedRotation = static_cast<DWORD>(CheckFeedRotation(pdev));
    // What the application draws from here on is held back when the
    // watermark goes under it.
    if (result == 0) BeginPageUnderWatermark(pdev);
    return result != 0 ? -1 : 0;
}

int EndDocumentPages(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    if (Has(pdev, kPageStateLogicalPageOpen)) {
        WriteTraceComment(pdev, "EndJob without EndPage", kTraceElapsed);
        EndLogicalPage(pdev);
        // Ending the page did not close it, so going on to end the side would fail as well.
        if (Has(pdev, kPageStateLogicalPageOpen)) return -1;
    }
    // A side whose cells are not all used, such as one holding three pages out of four, is still
    // open here and goes out as it is.
    if (Has(pdev, kPageStateSideOpen)) {
        WriteTraceComment(pdev, "EndJob with left Nup", kTraceElapsed);
        EndPhysicalPage(pdev);
        if (Has(pdev, kPageStateSideOpen)) return -1;
    }
    int result = 0;
    // The last sheet's back side is printed blank.
    if (NeedsBlankBackSide(pdev, kBlankBackDocumentEnd) != 0) result |= SkipDuplexBackSide(pdev, 1);
    // Counts the sheet just finished; BeginPhysicalPage otherwise does so only when a further side
    // begins.
    ++pdev->jobRun.sheetNumber;
    return result != 0 ? -1 : 0;
}

int EndJobPages(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    // With pages in the store nothing of the document has its final order yet, so the whole
    // ending, job end included, is left to the store's own document end.
    if ((pdev->page.storeControl & kStoreActive) != 0) {
        const PageJobServices& services = GetPageJobServices();
        return services.endStoredDocument != nullptr ? services.endStoredDocument(pdev) : -1;
    }
    const JobSettings& job = pdev->jobSettings;
    int result = 0;
    if (job.backCoverFromInterposer != 0) {
        ResetGraphicsStateForPage(pdev, 0);
        // When the cover comes from the tray in use, the last sheet is first completed with a
        // blank back or a section command, so that the cover does not land on its back.
        if (job.backCoverTray == pdev->jobRun.currentTray)
            result |= EmitBlankBackSide(pdev, job.backCoverTray, kBlankBackInterposer);
        result |= EmitBlankPage(pdev, job.backCoverTray);
    }
    // Written after the cover, which still belongs to the job.
    result |= WriteJobEnd(pdev);
    return result != 0 ? -1 : 0;
}

}  // namespace Zqpf
