/*
 * Keeps the pages of a job in a page store and replays them into the output stream once their
 * order on the sheets is known, as booklets, poster tiles, reversed pages or repeated copies.
 * Pages go in between a begin and an end call, numbered without gaps from the store's first page,
 * and each gets a fixed-size record of its paper, orientation and colours. At the document end
 * EndStoredDocument chooses the replay, writes the job end and discards the store. The
 * store-control word in the page state ties the calls together: zero without a store, the active
 * bit alone between pages, lower bits while a page is recorded.
 */
#include "render/pagecontrol/page_replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pagecontrol/page_state.h"
#include "render/pagecontrol/security_marking.h"
#include "render/pagecontrol/spool_temp_file.h"
#include "render/pclxl/distinct_color_set.h"

namespace Zqpf {

namespace {

// Bits 1 to 5, the ones a caller may ask for. The current-page bit and the active bit are left out
// because BeginStoredPageWithCollection sets them itself; the mask below adds the current-page bit
// so that EndStoredPage can clear the whole group at once.
constexpr DWORD kStoreModeMask = 0x003E;
constexpr DWORD kStorePageBits = 0x003F;
constexpr DWORD kStoreKeep = 0x0002;
// What the paper-offset escape adds to every stored page.
constexpr DWORD kStoreModePaperOffset = 0x0036;

// Offsets in a page record.
constexpr size_t kRecordOrientation = 32;
// The colour set starts with 12 bytes (active flag, count, capacity, mode), so its colours begin
// at 48 and have 64 bytes before the colour mode at 112. A larger colour array would run into that
// field, and the offsets must then move together.
constexpr size_t kRecordColorSet = 36;
constexpr size_t kRecordColorMode = 112;

// What-to-write flags of the booklet replay.
constexpr DWORD kReplayBookletAlone = 31;
// 9 is page begins plus placements, and 14 has placements and end pages but no page begin.
// Replayed one after the other they make a single side with one begin and one end, while the 31
// used for a lone page carries both.
constexpr DWORD kReplayBookletFirst = 9;
constexpr DWORD kReplayBookletSecond = 14;

OutputStream* Stream(RenderPDEV* pdev) { return pdev->output.get(); }

bool Initialised(const RenderPDEV* pdev) {
    return (pdev->page.pageState & kPageStateInitialised) != 0;
}

// Returned by reference, since the functions below both test the word and assign it through this
// call.
DWORD& Word(RenderPDEV* pdev) { return pdev->page.storeControl; }
bool Active(RenderPDEV* pdev) { return (Word(pdev) & kStoreActive) != 0; }

// Copied bytewise because a record is a plain byte array with no alignment promise for a DWORD.
void PutDword(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// A job colour mode that forces colour makes every replayed page begin say
// so; the others replay the colour each page was found to have.
DWORD ForcedColor(const RenderPDEV* pdev) { return pdev->jobSettings.colorMode >= 3 ? 1 : 0; }

// The page replay of the placement area, through the table when a test put
// one in.
int Replay(RenderPDEV* pdev, WORD page, DWORD flags, const PageTransform* transforms,
           WORD secondPage, WORD tray) {
    const int result =
        ReplayStoredPage(pdev, page, flags, transforms, secondPage, ForcedColor(pdev), tray);
    // A page whose marks could not be read back ends before its end: that is
    // a damaged store, not a replayed page.
    const PageStoreCursor& cursor = Stream(pdev)->cursor;
    // A sound replay leaves the read position exactly at the end of the page's marks. The check is
    // skipped for a page number with the no-page bit, as no stored page stands behind it.
    if (result == 0 && (page & kNoStoredPage) == 0 && cursor.readPosition != cursor.end) return -1;
    return result;
}

BYTE MediaSourceOf(RenderPDEV* pdev, WORD tray) {
    BYTE source = 0;
    GetTrayMediaSource(pdev, tray, &source);
    return source;
}

// Axis 1 goes with widths, left offsets and horizontal shifts, axis 2 with heights, top offsets
// and vertical shifts. The two may scale by different resolutions, so a mixed-up axis shows only
// when these differ.
float Device(const PageLayout& layout, LONG tenths, int axis) {
    return ScaleToDeviceUnitsFloat(&layout, tenths, axis);
}

// One half of a booklet sheet for the page of `layout` (its stored head
// put in) in slot `half`.
int BuildBookletHalfGeometry(RenderPDEV* pdev, const PageLayout& layout, DWORD half, WORD sheets,
                             WORD position, BookletHalfGeometry* g) {
    const JobSettings& job = pdev->jobSettings;
    const bool nup = layout.nupCount > 1;
    *g = BookletHalfGeometry{};
    // With several pages on a side, what goes into the half is the already composed area, so its
    // size and margins come from the output paper and its orientation is 0. Otherwise the stored
    // page's own paper is used, which may differ from the current page's.
    if (nup) {
        ImposeRect area;
        float size[2] = {};
        if (ComputeFitTransform(layout.resolutionX, &layout.output, 0, 0, 0, 0, &area, size) != 0)
            return -1;
        g->pageWidth = size[0];
        g->pageHeight = size[1];
        g->page = area;
        g->marginLeft = Device(layout, layout.output.marginLeft, 1);
        g->marginRight = Device(layout, layout.output.marginRight, 1);
        g->marginTop = Device(layout, layout.output.marginTop, 2);
        g->marginBottom = Device(layout, layout.output.marginBottom, 2);
        g->orientation = 0;
    } else {
        const PaperHead& p = layout.paper;
        g->pageWidth = Device(layout, p.width, 1);
        g->pageHeight = Device(layout, p.height, 2);
        g->page.x0 = Device(layout, p.leftOffset, 1);
        g->page.y1 = Device(layout, LONG{p.topOffset} + p.printableHeight, 2);
        g->page.x1 = Device(layout, LONG{p.leftOffset} + p.printableWidth, 1);
        g->page.y0 = Device(layout, p.topOffset, 2);
        // For orientation 1 the margins move round with the page: left is taken from top, right
        // from bottom, top from left and bottom from right. Sizes and offsets are not exchanged.
        const bool landscape = layout.orientation == 1;
        g->marginLeft = Device(layout, landscape ? p.marginTop : p.marginLeft, 1);
        g->marginRight = Device(layout, landscape ? p.marginBottom : p.marginRight, 1);
        g->marginTop = Device(layout, landscape ? p.marginLeft : p.marginTop, 2);
        g->marginBottom = Device(layout, landscape ? p.marginRight : p.marginBottom, 2);
        g->orientation = layout.orientation;
    }
    const PaperHead& o = layout.output;
    g->sheetWidth = Device(layout, o.width, 1);
    g->sheetHeight = Device(layout, o.height, 2);
    g->sheet.x0 = Device(layout, o.leftOffset, 1);
    g->sheet.y1 = Device(layout, LONG{o.topOffset} + o.printableHeight, 2);
    g->sheet.x1 = Device(layout, LONG{o.leftOffset} + o.printableWidth, 1);
    g->sheet.y0 = Device(layout, o.topOffset, 2);
    g->zero = 0;
    g->landscape = layout.documentLandscape;
    // Composed pages ignore the layout's own alignment and take 0 for booklet kind 1 and 2 for the
    // other kinds. AlignmentForSheetSide then adapts the value to the half, so the two halves of a
    // sheet can differ.
    const DWORD alignment = nup ? (layout.bookletKind == 1 ? 0 : 2) : layout.alignment;
    g->alignment = AlignmentForSheetSide(half, layout.documentLandscape, alignment);
    g->resolutionX = layout.resolutionX;
    g->resolutionY = layout.resolutionY;
    g->gutter = Device(layout, layout.centreMargin, 1);
    g->creepMargin = Device(layout, layout.creepMargin, 1);
    g->creepSize = Device(layout, layout.creepSize, 1);
    g->half = half;
    g->bindingKind2 = layout.bookletKind == 2 ? 1 : 0;
    g->halfTurnKind = layout.halfTurnKind;
    g->centreMarginFit = layout.creepOn;
    g->shiftKind = layout.imageShiftKind;
    g->shiftX = Device(layout, layout.imageShiftX, 1);
    g->shiftY = Device(layout, layout.imageShiftY, 2);
    g->sectionCount = std::max<WORD>(job.nupCount, layout.nupCount);
    g->sectionSheetCount = sheets;
    g->sheetPosition = position;
    return 0;
}

// One page of a booklet side replayed into its half.
int ReplayBookletPage(RenderPDEV* pdev, int page, int companion, DWORD half, DWORD flags,
                      WORD sheets, WORD position, WORD tray) {
    // A negative number must stop here, because the casts to WORD below would turn it into a large
    // page number.
    if (page < 0) return -1;
    // The stored head goes into a copy of the layout, so that replaying an old page does not
    // change the layout of the current one.
    PageLayout layout = pdev->pageLayout;
    if (GetStoredPageHead(pdev, &layout.paper, &layout.orientation, static_cast<WORD>(page)) != 0)
        return -1;
    BookletHalfGeometry geometry;
    if (BuildBookletHalfGeometry(pdev, layout, half, sheets, position, &geometry) != 0) return -1;
    PageTransform transforms[3];
    if (ComputeBookletHalfTransform(&transforms[0], &geometry) != 0) return -1;
    // The N-up cells inside a half take the half's placement.
    transforms[1] = transforms[0];
    transforms[2] = transforms[0];
    // The companion is not drawn by this call. It is named only so that its colours count in the
    // page begin that both pages share.
    const WORD second = companion >= 0 ? static_cast<WORD>(companion) : kNoStoredPage;
    return Replay(pdev, static_cast<WORD>(page), flags, transforms, second, tray);
}

}  // namespace

// ---- The store's life -----------------------------------------------------------

int StartPageStore(RenderPDEV* pdev, WORD firstPage, WORD capacity) {
    // The word must be zero, so a second store cannot be opened over a live one. It is set to
    // active before the store is created and put back to zero when that fails, which leaves the
    // caller free to try again.
    if (pdev == nullptr || pdev->output == nullptr || !Initialised(pdev) || Word(pdev) != 0)
        return -1;
    Word(pdev) = kStoreActive;
    pdev->jobRun.storedCount = 0;
    pdev->jobRun.firstStoredPage = firstPage;
    if (PageStoreCreate(Stream(pdev), firstPage, kPageRecordSize, capacity) != 0) {
        Word(pdev) = 0;
        return -1;
    }
    return 0;
}

int BeginStoredPageWithCollection(RenderPDEV* pdev, WORD page, DWORD colorMode, DWORD modeBits,
                                  DWORD collect, WORD capacity, DWORD value) {
    // The word has to be exactly the active bit: a store is open and the previous page has been
    // ended. This and the argument checks after it come before any change, so a refused call
    // leaves the word and the colour set as they were.
    if (pdev == nullptr || pdev->output == nullptr || Word(pdev) != kStoreActive) return -1;
    if (modeBits == 0 || (modeBits & ~kStoreModeMask) != 0) return -1;
    if (capacity > kMaxStoredPageColors) return -1;
    if (pdev->page.paperOffsetPlacing != 0) modeBits |= kStoreModePaperOffset;
    pdev->jobRun.pageColorMode = colorMode;
    // For mode bits 0x000C with the paper offset in force, 0x000C | 0x0036 gives 0x003E, and the
    // word becomes 0x803F. That is also the highest value EndStoredPage accepts.
    Word(pdev) = kStoreActive | kStoreCurrentPage | modeBits;
    DistinctColorSet& set = pdev->page.colorCollection;
    ClearDistinctColorSet(&set);
    set.active = collect;
    set.capacity = capacity;
    set.mode = value;
    set.count = 0;
    // The whole array is copied into the page record later, unused entries included, so they all
    // get a defined value here.
    for (auto& color : set.colors) color = 0xFFFFFF;
    if (PageStoreBeginPage(Stream(pdev), page) != 0) {
        // The side is not stored: the word goes back so the job can end.
        Word(pdev) = kStoreActive;
        return -1;
    }
    return 0;
}

int BeginStoredPage(RenderPDEV* pdev, WORD page, DWORD colorMode, DWORD modeBits) {
    if (pdev == nullptr) return -1;
    const JobSettings& job = pdev->jobSettings;
    return BeginStoredPageWithCollection(pdev, page, colorMode, modeBits, job.colorCollectionOn,
                                         job.colorCollectionCapacity, job.colorCollectionValue);
}

int EndStoredPage(RenderPDEV* pdev, WORD page) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const DWORD word = Word(pdev);
    // Without an open page this is a success that does nothing, so a caller may end a page without
    // first asking whether there is one.
    if ((word & kStoreCurrentPage) == 0) return 0;
    // The placement variant bits start at 0x0040, above the page bits. A word such as 0x8041, with
    // a variant still set around a placement, is therefore refused and the page stays open.
    if (word < kStoreActive || word > (kStoreActive | kStorePageBits)) return -1;
    OutputStream* s = Stream(pdev);
    // The page being ended is the one after those already stored.
    if (DWORD{page} != DWORD{s->firstPage} + s->pageCount) return -1;
    // The record is filled at the page's end, not at its begin, because the colours are gathered
    // while the page is drawn. Paper and orientation are likewise those in force now.
    BYTE record[kPageRecordSize] = {};
    std::memcpy(record, &pdev->pageLayout.paper, sizeof(PaperHead));
    PutDword(record + kRecordOrientation, pdev->pageLayout.orientation);
    const DistinctColorSet& set = pdev->page.colorCollection;
    PutDword(record + kRecordColorSet, set.active);
    std::memcpy(record + kRecordColorSet + 4, &set.count, 2);
    std::memcpy(record + kRecordColorSet + 6, &set.capacity, 2);
    PutDword(record + kRecordColorSet + 8, set.mode);
    std::memcpy(record + kRecordColorSet + 12, set.colors, sizeof set.colors);
    PutDword(record + kRecordColorMode, pdev->jobRun.pageColorMode);
    int result = PageStoreSetPageRecord(s, page, record);
    result |= PageStoreEndPage(s);
    // The page bits go and the count rises even when the record or the end failed. Otherwise the
    // page would count as open for good, and DiscardPageStore, which refuses an open page, could
    // never release the store.
    Word(pdev) &= ~kStorePageBits;
    ++pdev->jobRun.storedCount;
    return result != 0 ? -1 : 0;
}

int DiscardPageStore(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    // No store is a success, so the call may be repeated. An open page is an error and leaves
    // everything in place; it must be ended first.
    if (!Active(pdev)) return 0;
    if ((Word(pdev) & kStoreCurrentPage) != 0) return -1;
    OutputStream* s = Stream(pdev);
    // Bytes still buffered belong to the printer, not to the store.
    int result = OutputFlush(s);
    if (s->cursor.state == kCursorRecording) result = -1;
    DynamicArrayFree(&s->pageRecords);
    DynamicArrayFree(&s->chunkEntries);
    // A side that waited in a store of its own for its colour leaves the
    // file, when the store ended soundly, for the next side's store.
    const bool keep = result == 0 && s->keepStoreFile;
    // The wish to keep the file is read before PageStoreReset puts the stream's store state back.
    // From here on the store is given up whatever failed before, and the zero word lets
    // StartPageStore open the next one.
    if (!PageStoreReleaseFile(s, keep)) result = -1;
    PageStoreReset(s);
    Word(pdev) = 0;
    pdev->jobRun.storedCount = 0;
    return result;
}

// A page of the store: one already stored, or with `current` the one
// being stored.
bool InStore(RenderPDEV* pdev, WORD page, bool current) {
    const OutputStream* s = Stream(pdev);
    // With first page 3 and two pages stored, 3 and 4 are accepted, and 5 as well while it is
    // being recorded. The sum is made in DWORD so that it cannot wrap near the top of the WORD
    // range.
    const DWORD end = DWORD{s->firstPage} + s->pageCount + (current ? 1 : 0);
    return page >= s->firstPage && page < end;
}

int SetStoredPageHead(RenderPDEV* pdev, const PaperHead& paper, DWORD orientation, WORD page) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    if (!InStore(pdev, page, (Word(pdev) & kStoreCurrentPage) != 0)) return -1;
    BYTE record[kPageRecordSize] = {};
    // The record is read first and only its head replaced, so the colour set and colour mode
    // behind it survive.
    if (PageStoreGetPageRecord(Stream(pdev), page, record) != 0) return -1;
    std::memcpy(record, &paper, sizeof paper);
    PutDword(record + kRecordOrientation, orientation);
    return PageStoreSetPageRecord(Stream(pdev), page, record);
}

int GetStoredPageHead(RenderPDEV* pdev, PaperHead* paper, DWORD* orientation, WORD page) {
    if (pdev == nullptr || pdev->output == nullptr || paper == nullptr || orientation == nullptr)
        return -1;
    // The page being recorded is not accepted, since its record is written only by EndStoredPage.
    // Both outputs are filled after the read has succeeded and stay untouched on failure.
    if (!InStore(pdev, page, false)) return -1;
    BYTE record[kPageRecordSize] = {};
    if (PageStoreGetPageRecord(Stream(pdev), page, record) != 0) return -1;
    std::memcpy(paper, record, sizeof *paper);
    std::memcpy(orientation, record + kRecordOrientation, 4);
    return 0;
}

// ---- Booklets ------------------------------------------------------------------------

int BookletEndOfSide(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const JobSettings& job = pdev->jobSettings;
    if ((Word(pdev) & (kStoreActive | kStoreCurrentPage)) != (kStoreActive | kStoreCurrentPage) ||
        job.booklet == 0 || job.poster != 0 || job.storeForCopies != 0)
        return -1;
    const OutputStream* s = Stream(pdev);
    if (EndStoredPage(pdev, static_cast<WORD>(s->firstPage + s->pageCount)) != 0) return -1;
    const DWORD sheets = job.bookletBindingValue;
    // Only binding kind 2 with a sheet count closes a booklet in the middle of the document. The
    // other kinds keep all pages until the end, when the total is known.
    if (job.bookletBindingKind != 2 || sheets == 0) return 0;
    const DWORD first = s->firstPage;
    const DWORD last = first + s->pageCount - 1;
    // Four pages fill a sheet, so two sheets take 8 pages. With a one-sided cover the booklet that
    // starts at page 0 is full two pages earlier, at 6.
    const bool complete = job.oneSidedCover != 0 && first == 0 ? last + 1 >= 4 * sheets - 2
                                                               : last - first + 1 >= 4 * sheets;
    if (!complete) return 0;
    // The pages must be replayed before the discard removes them. The discard runs even after a
    // failed replay, and since it leaves the word at zero, the next booklet needs a new
    // StartPageStore.
    int result = FlushBookletPages(pdev);
    result |= DiscardPageStore(pdev);
    return result != 0 ? -1 : 0;
}

int OutputBookletSection(RenderPDEV* pdev, WORD first, WORD last, WORD base) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const JobSettings& job = pdev->jobSettings;
    const PageLayout& layout = pdev->pageLayout;
    const int cover = job.oneSidedCover != 0 ? 1 : 0;
    const int sides = CountBookletSides(first, last, cover);
    if (sides <= 0) return -1;
    // This is the index of the last sheet, one less than the number of sheets: 4 sides give (4 -
    // 1) / 2 = 1 for sheets 0 and 1. The base passed in is counted the same way.
    WORD sheets = static_cast<WORD>((sides - 1) / 2);
    WORD shift = 0;
    // A section shorter than the full ones is placed as if it were their inner part. With base 3
    // and 4 sides, sheets is 1 and shift is 2, so the sides get positions 2, 2, 3, 3 and the creep
    // of the inner sheets. The section that starts at page 0 is never shifted.
    if (sheets < base && first != 0 && layout.creepOn != 0) {
        shift = static_cast<WORD>(base - sheets);
        sheets = base;
    }
    // Face-down output and reverse order each turn the sequence of sides round, so the two
    // together cancel out.
    const int outsideIn = (job.bookletFaceDown != 0) != (job.reverseOrder != 0) ? 1 : 0;
    int result = 0;
    for (int i = 0; i < sides; ++i) {
        // r is the page for half 0 and t the page for half 1. Each is a page number, the
        // blank-slot value, or -1 when no answer was found.
        const int r = BookletPageAt(first, last, i, layout.bookletKind, 0, outsideIn, cover);
        const int t = BookletPageAt(first, last, i, layout.bookletKind, 1, outsideIn, cover);
        WORD tray = kNoTrayOverride;
        WORD blankTray = layout.tray;
        const bool coverSide = r == 0 || t == 0 || (cover == 0 && (r == 1 || t == 1));
        if (job.interposerMode == 1 && coverSide) {
            // The two variables hold different things: a replayed page begin wants the media
            // source of the tray, while EmitBlankPage takes the tray number itself.
            tray = MediaSourceOf(pdev, job.interposerTray);
            blankTray = job.interposerTray;
        }
        const WORD position = static_cast<WORD>(shift + i / 2);
        if (r == -1 || t == -1) {
            // One bad side fails the whole section, but the remaining sides are still sent.
            // Results here are 0 or -1, so OR-ing them keeps a failure to the end.
            result = -1;
            continue;
        }
        if (r == kBookletBlankSlot && t == kBookletBlankSlot) {
            if (outsideIn == 0) result |= EmitBlankPage(pdev, blankTray);
        } else if (r == kBookletBlankSlot || t == kBookletBlankSlot) {
            const bool second = r == kBookletBlankSlot;
            result |= ReplayBookletPage(pdev, second ? t : r, -1, second ? 1 : 0,
                                        kReplayBookletAlone, sheets, position, tray);
        } else {
            // The higher page begins the side; the other one ends it.
            const bool rFirst = r > t;
            const int high = rFirst ? r : t;
            const int low = rFirst ? t : r;
            // The lower page goes along as companion because the page begin is written now, before
            // that page is replayed, and must already state the colours of both.
            result |= ReplayBookletPage(pdev, high, low, rFirst ? 0 : 1, kReplayBookletFirst,
                                        sheets, position, tray);
            result |= ReplayBookletPage(pdev, low, -1, rFirst ? 1 : 0, kReplayBookletSecond, sheets,
                                        position, tray);
        }
    }
    if (first == last && job.collate != 0 && job.newSectionCommand == 0)
        result |= EmitBlankPage(pdev, layout.tray);
    return result != 0 ? -1 : 0;
}

int FlushBookletPages(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr || !Initialised(pdev)) return -1;
    const JobSettings& job = pdev->jobSettings;
    if (job.booklet == 0 || job.poster != 0) return -1;
    // No store or an empty one is a success. BookletEndOfSide may have just sent and discarded a
    // full booklet, leaving nothing to do.
    if (!Active(pdev)) return 0;
    const OutputStream* s = Stream(pdev);
    const DWORD count = s->pageCount;
    if (count == 0) return 0;
    const DWORD first = s->firstPage;
    const DWORD sheets = job.bookletBindingValue;
    // One less than the sheet count, to match the sheet index in OutputBookletSection. Without a
    // sheet count it is 0, and then no section is ever shifted.
    const WORD base = static_cast<WORD>(sheets > 0 ? sheets - 1 : 0);
    const bool cover = job.oneSidedCover != 0;
    int result = 0;
    if (job.storeForCopies != 0 && job.bookletBindingKind == 2 && sheets > 0) {
        const DWORD a = 4 * sheets;
        // Without a one-sided cover this is the page count divided by the pages of a booklet,
        // rounded up. For 20 pages and 2 sheets, a is 8 and n is (20 + 8 + 2 - 3) / 8 = 3; from
        // first page 0 the sections are 0 to 7, 8 to 15 and 16 to 19.
        const DWORD n = (count + a + (cover ? 0 : 2) - 3) / a;
        for (DWORD k = 0; k < n; ++k) {
            const DWORD i = job.reverseOrder != 0 ? n - 1 - k : k;
            LONG j = static_cast<LONG>(first + i * a);
            if (j != 0 && cover) j -= 2;
            LONG end = 0;
            if (i == n - 1)
                end = static_cast<LONG>(count) + j - static_cast<LONG>((n - 1) * a) - 1;
            else if (i == 0 && cover)
                end = static_cast<LONG>(a) - 3;
            else
                end = j + static_cast<LONG>(a) - 1;
            if (j < 0 || end < j || end > 0xFFFF) {
                result = -1;
                continue;
            }
            result |=
                OutputBookletSection(pdev, static_cast<WORD>(j), static_cast<WORD>(end), base);
        }
    } else if (job.bookletBindingKind == 1 && sheets > 0) {
        // There cannot be more sections than pages, so one entry for each page is enough room. The
        // sections count from 0, which is why the store's first page is added to both ends below.
        std::vector<BookletSection> sections(count);
        const int made = SplitBookletSections(count, job.reverseOrder != 0 ? 1 : 0, sheets,
                                              sections.data(), count);
        if (made <= 0) return -1;
        // The first section sets the measure for the others: pages 0 to 15 give 15 / 4 = 3, the
        // last sheet index of four sheets.
        const WORD sectionBase = static_cast<WORD>((sections[0].last - sections[0].first) / 4);
        for (int i = 0; i < made; ++i)
            result |=
                OutputBookletSection(pdev, static_cast<WORD>(first + sections[i].first),
                                     static_cast<WORD>(first + sections[i].last), sectionBase);
    } else {
        result |= OutputBookletSection(pdev, static_cast<WORD>(first),
                                       static_cast<WORD>(first + count - 1), base);
    }
    return result != 0 ? -1 : 0;
}

// ---- Copies, reverse order and posters --------------------------------------------------

namespace {

int ReplayOnePage(RenderPDEV* pdev, WORD page) {
    if (pdev->jobSettings.poster != 0) return OutputPosterTiles(pdev, page);
    return Replay(pdev, page, kReplayPageBegins, nullptr, kNoStoredPage, kNoTrayOverride);
}

// Every stored page in the order the job prints them, each sheet `times`
// times: the stored sides are taken a sheet at a time (two of them when the
// sheet is printed on both sides), and a sheet of one side gets a blank
// back before it is printed again, so that each copy is a sheet of its own.
int ReplaySheets(RenderPDEV* pdev, WORD times) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const OutputStream* s = Stream(pdev);
    const DWORD first = s->firstPage;
    const DWORD count = s->pageCount;
    const JobSettings& job = pdev->jobSettings;
    const bool reverse = job.reverseOrder != 0;
    const PageLayout& layout = pdev->pageLayout;
    // Two stored sides share a sheet only when the job asks for it, no poster is made and the
    // paper and tray allow it. This must agree with how the printer really prints, or the copies
    // would be split at the wrong side.
    const DWORD sides =
        job.sidesPerSheet == 2 && job.poster == 0 &&
                IsDuplexAllowed(pdev, &layout.output, layout.outputFullBleed, layout.tray)
            ? 2
            : 1;
    auto pageAt = [&](DWORD i) {
        return static_cast<WORD>(reverse ? first + count - 1 - i : first + i);
    };
    int result = 0;
    for (DWORD sheet = 0; sheet < count; sheet += sides) {
        const DWORD onSheet = std::min(sides, count - sheet);
        for (WORD copy = 0; copy < times; ++copy) {
            for (DWORD i = 0; i < onSheet; ++i) result |= ReplayOnePage(pdev, pageAt(sheet + i));
            // Three pages on two-sided sheets, twice, go out as 0, 1, 0, 1, 2, blank, 2. The last
            // copy gets no blank, since nothing of the same sheet follows it.
            if (onSheet < sides && copy + 1 < times) result |= EmitBlankPage(pdev, layout.tray);
        }
    }
    return result != 0 ? -1 : 0;
}

}  // namespace

int ReplayPagesInOrder(RenderPDEV* pdev) { return ReplaySheets(pdev, 1); }

int OutputStoredPagesPerCopy(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const JobSettings& job = pdev->jobSettings;
    // Collated copies are the whole document again; copies that are not
    // collated are made sheet by sheet, as the printer would make them had
    // it been asked for them.
    const WORD copies = job.collate != 0 ? std::max<WORD>(job.copies, 1) : 1;
    const WORD sheetCopies = job.collate != 0 ? 1 : std::max<WORD>(job.copies, 1);
    const WORD layoutTray = pdev->pageLayout.tray;
    PlacementCache& cache = pdev->placement;
    // The flag is cleared for the replay only, and the caller's value is put back at the end. No
    // return may be added in between without restoring it.
    const DWORD savedFlag = cache.pageFlag;
    cache.pageFlag = 0;
    int result = 0;
    for (WORD copy = 0; copy < copies; ++copy) {
        // Each copy starts on a sheet of its own.
        if (copy > 0) result |= EmitBlankBackSide(pdev, layoutTray, kBlankBackDocumentEnd);
        // In reverse order the last sheet comes out first, so the back cover goes before the pages
        // and the interposer sheet after them. In normal order it is the other way round.
        if (job.reverseOrder != 0) {
            if (job.backCoverFromInterposer != 0) {
                ResetGraphicsStateForPage(pdev, 0);
                result |= EmitBlankPage(pdev, job.backCoverTray);
                result |= EmitBlankBackSide(pdev, job.backCoverTray, kBlankBackInterposer);
            }
        } else if (job.interposerMode == 2) {
            result |= EmitBlankPage(pdev, job.interposerTray);
            result |= EmitBlankBackSide(pdev, job.interposerTray, kBlankBackInterposer);
        }
        result |= job.booklet != 0 ? FlushBookletPages(pdev) : ReplaySheets(pdev, sheetCopies);
        if (job.reverseOrder != 0) {
            if (job.interposerMode == 2) result |= EmitBlankPage(pdev, job.interposerTray);
        } else if (job.backCoverFromInterposer != 0) {
            ResetGraphicsStateForPage(pdev, 0);
            if (job.backCoverTray == layoutTray)
                result |= EmitBlankBackSide(pdev, job.backCoverTray, kBlankBackInterposer);
            result |= EmitBlankPage(pdev, job.backCoverTray);
        }
    }
    cache.pageFlag = savedFlag;
    return result != 0 ? -1 : 0;
}

int OutputPosterTiles(RenderPDEV* pdev, WORD page) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    PageLayout layout = pdev->pageLayout;
    if (GetStoredPageHead(pdev, &layout.paper, &layout.orientation, page) != 0) return -1;
    const WORD columns = std::max<WORD>(pdev->jobSettings.posterColumns, 1);
    const WORD rows = std::max<WORD>(pdev->jobSettings.posterRows, 1);
    // The page is placed on a sheet as large as all the tiles together.
    PageLayout enlarged = layout;
    PaperHead& big = enlarged.output;
    const PaperHead& o = layout.output;
    // The tiles share only the printable part; the unprintable border counts once. A width of 2100
    // with 2000 printable and 2 columns gives 2000 * 2 + 100 = 4100.
    const DWORD bigWidth = DWORD{o.printableWidth} * columns + (o.width - o.printableWidth);
    const DWORD bigHeight = DWORD{o.printableHeight} * rows + (o.height - o.printableHeight);
    // The paper fields are WORDs, so a larger sum would be cut off when stored. The first two
    // tests reject a printable area larger than its paper, for which the border above would be
    // negative.
    if (o.width < o.printableWidth || o.height < o.printableHeight || bigWidth > 0xFFFF ||
        bigHeight > 0xFFFF)
        return -1;
    big.printableWidth = static_cast<WORD>(o.printableWidth * columns);
    big.printableHeight = static_cast<WORD>(o.printableHeight * rows);
    big.width = static_cast<WORD>(bigWidth);
    big.height = static_cast<WORD>(bigHeight);
    // The enlarged sheet already stands for the whole grid, so the imposition has to see one
    // single sheet there.
    enlarged.posterColumns = enlarged.posterRows = 1;
    const ImpositionPageState state = GetImpositionPageState(pdev);
    PageTransform placement;
    if (ComputeImposition(&state, &placement, &enlarged, 0, 0) != 0) return -1;
    const float tileWidth = ScaleToDeviceUnitsFloat(&layout, o.printableWidth, 1);
    const float tileHeight = ScaleToDeviceUnitsFloat(&layout, o.printableHeight, 2);
    // The walk over the grid starts at the corner where the page begins.
    const bool upright = std::abs(placement.a) >= std::abs(placement.c);
    const float xSign = upright ? placement.a : placement.c;
    const float ySign = upright ? placement.d : placement.b;
    if (xSign == 0.0f || ySign == 0.0f) return -1;
    const WORD tiles = static_cast<WORD>(columns * rows);
    const bool reverse = pdev->jobSettings.reverseOrder != 0;
    int result = 0;
    for (WORD k = 0; k < tiles; ++k) {
        const WORD n = reverse ? static_cast<WORD>(tiles - 1 - k) : k;
        // Upright, the walk goes along the columns first: with 2 columns, n = 1 is column 1, row
        // 0. Turned, it goes along the rows, and n = 1 is column 0, row 1. A negative sign mirrors
        // its axis, so the first tile then comes from the far side.
        WORD column = upright ? static_cast<WORD>(n % columns) : static_cast<WORD>(n / rows);
        WORD row = upright ? static_cast<WORD>(n / columns) : static_cast<WORD>(n % rows);
        if (xSign < 0.0f) column = static_cast<WORD>(columns - 1 - column);
        if (ySign < 0.0f) row = static_cast<WORD>(rows - 1 - row);
        PageTransform tile[3] = {placement, placement, placement};
        for (PageTransform& t : tile) {
            // Moving the placement back by whole tiles brings the wanted part of the big sheet
            // over the real one. For column 1 and a tile width of 2000, tx drops by 2000. All
            // three variants move alike, so cells inside the page stay with it.
            t.tx -= static_cast<float>(column) * tileWidth;
            t.ty -= static_cast<float>(row) * tileHeight;
        }
        result |= Replay(pdev, page, kReplayPageBegins | kReplayPlacements, tile, kNoStoredPage,
                         kNoTrayOverride);
    }
    return result != 0 ? -1 : 0;
}

// ---- The document end --------------------------------------------------------------------

int ReplayStoredJob(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    OutputStream* s = Stream(pdev);
    int result = 0;
    if ((Word(pdev) & kStoreCurrentPage) != 0)
        result |= EndStoredPage(pdev, static_cast<WORD>(s->firstPage + s->pageCount));
    const bool toFile = pdev->jobSettings.formFileOff == 0;
    // The form file is opened before the job start is written, so that the file holds the complete
    // job. On failure nothing has been sent yet, and the caller still discards the store.
    if (toFile && OpenFormCreationOutput(pdev) != 0) return -1;
    result |= WriteJobStart(pdev, 0);
    // A form is made from the first stored page alone; later pages are not replayed.
    if (s->pageCount > 0)
        result |=
            Replay(pdev, s->firstPage, kReplayPageBegins, nullptr, kNoStoredPage, kNoTrayOverride);
    result |= WriteJobEnd(pdev);
    if (toFile) {
        result |= OutputFlush(s);
        if (s->fileSink != INVALID_HANDLE_VALUE) result |= OutputCloseFile(s);
    }
    return result != 0 ? -1 : 0;
}

int EndStoredDocument(RenderPDEV* pdev) {
    // Except for overlay registration, which ends an open page itself, the last page must have
    // been ended before this call, as the final discard refuses an open page.
    if (pdev == nullptr || pdev->output == nullptr || !Active(pdev)) return -1;
    const JobSettings& job = pdev->jobSettings;
    int result = 0;
    if (job.overlayRegistration != 0) {
        result |= ReplayStoredJob(pdev);
    } else {
        OutputStream* s = Stream(pdev);
        std::u16string marked;
        // With secure marking the output goes to a temporary file first, because the marking works
        // on the finished job. An empty name shows that no file could be made; the store is then
        // discarded here, as the common end is not reached.
        if (job.secureMarking != 0) {
            WCHAR name[MAX_PATH] = {};
            CreateSpoolTempFile(name);
            marked = name;
            if (marked.empty() || OutputOpenFile(s, marked.c_str()) != 0) {
                if (!marked.empty()) DeleteOrRegisterTempFile(marked);
                DiscardPageStore(pdev);
                return -1;
            }
        }
        // A deferred job start is written only now, after any redirection, so that it lands in the
        // same place as the pages that follow it.
        if (job.deferJobStart != 0) result |= WriteJobStart(pdev, 0);
        if (job.storeForCopies != 0)
            result |= OutputStoredPagesPerCopy(pdev);
        else if (job.booklet != 0)
            result |= FlushBookletPages(pdev);
        else
            result = -1;
        // The job end is written even after a failed replay, so that a started job is still
        // closed.
        result |= WriteJobEnd(pdev);
        if (!marked.empty()) {
            // The file is closed first so that its contents are complete when ApplySecurityMarking
            // reads it; a failed close counts as a failed job.
            result |= OutputCloseFile(s);
            // A job that is not whole is not marked and sent.
            if (result == 0) result |= ApplySecurityMarking(pdev, marked);
            // The whole job in the clear: a file that cannot be deleted now
            // is left to the stale-file clean-up, never simply forgotten.
            DeleteOrRegisterTempFile(marked);
        }
    }
    result |= DiscardPageStore(pdev);
    return result != 0 ? -1 : 0;
}

}  // namespace Zqpf
