/*
 * Lets the caller draw stamps, headers and footers around the engine's pages. One escape reports
 * which of them are due and the rectangles to lay them out in, others switch stamp or header mode
 * and move the origin, and two more supply the header and footer data. The handlers share the mode
 * flags, the saved placement, the page's store-control bits and the clip state. For some settings,
 * switching stamp mode on saves the page's placement, and switching header mode on writes it back,
 * so the two belong in that order.
 */
#include "render/frontend/escapes/page_escapes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/base/byte_order.h"
#include "framework/items/handover/render_escape_records.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/watermark_under_page.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/placement_cache.h"

namespace Zqpf {

namespace {

constexpr WORD kItemResolution = 20;
constexpr DWORD kSideOpenState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;

// The whole mask is compared, so one missing bit already means that no side is open.
bool SideOpen(const RenderPDEV* pdev) {
    return (pdev->page.pageState & kSideOpenState) == kSideOpenState;
}

// Engine paper units (1/18432 inch) to whole device pixels, as floats.
float ToPixels(float units, LONG resolution) {
    // The cast to LONG cuts the fraction off: at 600 dpi, 18432 units give 600 pixels and 1000
    // units give 32, not 32.55.
    return static_cast<float>(static_cast<LONG>(units * static_cast<float>(resolution) / 18432.0f));
}

}  // namespace

// Stamp mode is looked at first and needs stampA or stampB to count. Header mode matters only
// while stamp mode is off, and then counts whatever the stamp settings are.
int IsStampModeActive(const RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    const JobSettings& s = pdev->jobSettings;
    if (pdev->escapes.stampMode != 0) return s.stampA != 0 || s.stampB != 0 ? 1 : 0;
    return pdev->escapes.headerMode != 0 ? 1 : 0;
}

// Header mode alone gives 0 here, so StampPassDue can be true only in stamp mode and with a
// non-zero stampFlag1287.
DWORD GetStampModeTarget(const RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->escapes.stampMode == 0) return 0;
    const JobSettings& s = pdev->jobSettings;
    return s.stampA != 0 || s.stampB != 0 ? s.stampFlag1287 : 0;
}

bool StampPassDue(const RenderPDEV* pdev) {
    return IsStampModeActive(pdev) != 0 && GetStampModeTarget(pdev) != 0;
}

// In header mode the answer depends on bookletHeaderFooterSwitched, in stamp mode on stampA. With
// neither mode active nothing is exempt.
bool StampClipExempt(const RenderPDEV* pdev) {
    if (IsStampModeActive(pdev) == 0) return false;
    const JobSettings& s = pdev->jobSettings;
    return pdev->escapes.headerMode != 0 ? s.bookletHeaderFooterSwitched == 0 : s.stampA != 0;
}

// The handlers below call it in three ways: stamp mode on, header mode on with stamp mode off, or
// both off. It refuses with -1 while no side is open.
int SetStampMode(RenderPDEV* pdev, bool on, bool headerMode) {
    if (pdev == nullptr || !SideOpen(pdev)) return -1;
    EngineEscapeState& e = pdev->escapes;
    const JobSettings& s = pdev->jobSettings;
    if (on) {
        // The settings are tested only on the change from off to on; a repeated request to switch
        // on skips the test.
        if (e.stampMode == 0) {
            e.stampMode = 1;
            if (s.stampA == 0 && s.stampB == 0 && s.bookletHeaderFooter == 0) return -1;
        }
    } else {
        e.stampMode = 0;
    }
    e.headerMode = headerMode ? 1 : 0;
    // The watermark drawn under the page is complete: the page follows it.
    if (!on && LeaveWatermarkUnderPage(pdev) != 0) return -1;
    return 0;
}

LONG HandleGetPageInfo(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                       void* output) {
    // The record is copied out whole, so the output size must match exactly.
    if (pdev == nullptr || output == nullptr || outputSize != sizeof(PageInfoRecord)) return -1;
    PageInfoRecord info{};
    // With no side open the caller gets a zeroed record and a success answer: no stamp is due and
    // the rectangles are empty.
    if (!SideOpen(pdev)) {
        std::memcpy(output, &info, sizeof info);
        return 1;
    }
    const JobSettings& s = pdev->jobSettings;
    const DWORD n = s.nupCount;
    // The count divides the page number below, so zero must be turned away first.
    if (n == 0) return -1;
    // Input that is not exactly four bytes counts as 0.
    const DWORD ahead = input != nullptr && inputSize == 4 ? ReadLe32(input) : 0;
    // Both counters are cut to 16 bits, and the value 0xFFFF is left as it is instead of being
    // stepped on.
    DWORD logical = pdev->jobRun.logicalPageCount & 0xFFFF;
    DWORD sides = pdev->jobRun.physicalPage & 0xFFFF;
    const bool pageOpen = (pdev->page.pageState & kPageStateLogicalPageOpen) != 0;
    bool perPage = false, perSheet = false;
    if (ahead == 0) {
        // The page about to begin.
        if (logical != 0xFFFF) ++logical;
        // Two pages per sheet as an example: a count of 1 becomes 2, which divides evenly, so the
        // side number goes up and the sheet's stamp may be due. A count of 0 becomes 1, and only
        // the page's stamp stays possible.
        bool b = false;
        if (logical % n == 0) {
            if (sides != 0xFFFF) ++sides;
            b = s.skipBlankPages == 0 || pageOpen;
        }
        perPage = true;
        perSheet = b;
    } else {
        // The page now open.
        bool b = false;
        // Here the count is not stepped. With two pages per sheet, a count of 1 raises the side
        // number and leaves the sheet's stamp possible; a count of 2 leaves it possible only when
        // blank pages are skipped and no logical page is open.
        if (logical % n != 0) {
            if (sides != 0xFFFF) ++sides;
        } else {
            b = s.skipBlankPages == 0 || pageOpen;
        }
        perPage = false;
        perSheet = !b;
    }
    // A page stamp also needs stampB and an open logical page. A non-zero stampFlag1286 limits it
    // to logical page 1, just as it limits the sheet stamp below to side 1.
    perPage = perPage && s.stampB != 0 && pageOpen && (s.stampFlag1286 == 0 || logical == 1);
    if ((pdev->page.pageState & kPageStateDrawingStarted) == 0) perSheet = false;
    DWORD headerFooter = 0;
    // The header and footer setting is reported whenever the sheet's turn has come, even if stampA
    // is off and the sheet stamp itself is dropped.
    if (perSheet) {
        perSheet = s.stampA != 0 && (s.stampFlag1286 == 0 || sides == 1);
        headerFooter = s.bookletHeaderFooter;
    }
    info.sheetStamp = perSheet ? 1 : 0;
    info.pageStamp = perPage ? 1 : 0;
    info.headerFooter = static_cast<int32_t>(headerFooter);

    const LONG resolution = GetDeviceItemShort(pdev, kItemResolution);
    const PageLayout& layout = pdev->pageLayout;
    float area[4] = {static_cast<float>(pdev->paper.left), static_cast<float>(pdev->paper.top),
                     static_cast<float>(pdev->paper.right), static_cast<float>(pdev->paper.bottom)};
    // Shrinks the area to the margins. The paper's own offset is taken off each margin first, so
    // only the part beyond it counts.
    if (perPage || s.bookletHeaderFooterSwitched != 0) {
        const PaperHead& p = layout.paper;
        LONG dl, dr, dt, db;
        if (layout.orientation == 0) {
            dl = p.marginLeft - p.leftOffset;
            dr = p.marginRight - p.leftOffset;
            dt = p.marginTop - p.topOffset;
            db = p.marginBottom - p.topOffset;
        } else {
            // In the other orientation the margins move round by one side: bottom becomes left,
            // top becomes right, left becomes top and right becomes bottom.
            dl = p.marginBottom - p.topOffset;
            dr = p.marginTop - p.topOffset;
            dt = p.marginLeft - p.leftOffset;
            db = p.marginRight - p.leftOffset;
        }
        // Converts tenths of a millimetre to engine units, cutting the fraction: 254 gives 18432,
        // and 100 gives 7256.
        auto k = [](LONG d) {
            return static_cast<float>(
                static_cast<LONG>(static_cast<float>(d) * 100.0f * 18432.0f / 25400.0f));
        };
        area[0] += k(dl);
        area[1] += k(dt);
        area[2] -= k(dr);
        area[3] -= k(db);
    }
    for (int i = 0; i < 4; ++i) info.surfaceRect[i] = ToPixels(area[i], resolution);
    const float out[4] = {
        static_cast<float>(pdev->outputPaper.left), static_cast<float>(pdev->outputPaper.top),
        static_cast<float>(pdev->outputPaper.right), static_cast<float>(pdev->outputPaper.bottom)};
    for (int i = 0; i < 4; ++i) info.paperRect[i] = ToPixels(out[i], resolution);
    if (layout.impositionNeeded != 0 && pdev->escapes.headerMode != 0) {
        const float w = ScaleToDeviceUnitsFloat(&layout, layout.output.printableWidth, 0);
        const float h = ScaleToDeviceUnitsFloat(&layout, layout.output.printableHeight, 1);
        if (w > 0 && h > 0) {
            // The factor is the smaller of two fits: width to height, and half the height to
            // width. For a printable area of 4000 by 6000 these are 0.667 and 0.75, so 0.667 is
            // used.
            const float f = std::min(w / h, h * 0.5f / w);
            const LONG l = static_cast<LONG>(info.paperRect[0]),
                       t = static_cast<LONG>(info.paperRect[1]),
                       r = static_cast<LONG>(info.paperRect[2]),
                       b = static_cast<LONG>(info.paperRect[3]);
            if (f > 0) {
                // Turns and enlarges the paper: the bottom comes from the old width, the right
                // edge from half the old height, both divided by the factor. A rectangle of 0, 0,
                // 4000, 6000 with factor 0.667 gets a bottom of about 6000 and a right edge of
                // about 4500.
                info.paperRect[3] = static_cast<float>(r - l) / f + static_cast<float>(l);
                info.paperRect[2] =
                    ((static_cast<float>(b + t)) * 0.5f - static_cast<float>(t)) / f +
                    static_cast<float>(t);
                // The margins at the fold are divided by the factor too, as they must be in the
                // same enlarged scale as the edge they are taken from.
                if (layout.centreMarginOn != 0)
                    info.paperRect[2] =
                        static_cast<float>(static_cast<LONG>(info.paperRect[2])) -
                        ScaleToDeviceUnitsFloat(&layout, layout.centreMargin, 0) / f;
                if (layout.creepOn != 0 && layout.centreMarginWithCreep != 0)
                    info.paperRect[2] = static_cast<float>(static_cast<LONG>(info.paperRect[2])) -
                                        ScaleToDeviceUnitsFloat(&layout, layout.creepMargin, 0) / f;
            }
        }
    }
    // A logical page that lies turned on its sheet sees the output paper
    // turned: the user-interface side lays its stamps out in that frame.
    if (IsLogicalPageRotated(pdev) == 1) {
        std::swap(info.paperRect[0], info.paperRect[1]);
        std::swap(info.paperRect[2], info.paperRect[3]);
    }
    std::memcpy(output, &info, sizeof info);
    return 1;
}

LONG HandleGetSetStampMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                           void* output) {
    if (pdev == nullptr) return -1;
    // Filled in before any change, so a call that also sets the mode gets the previous state back.
    if (output != nullptr && outputSize == 4)
        WriteLe32(output, static_cast<DWORD>(IsStampModeActive(pdev)));
    // Without a four-byte input the call is a pure query.
    if (input == nullptr || inputSize != 4) return 1;
    if (ReadLe32(input) != 1) return SetStampMode(pdev, false, false) != 0 ? -1 : 1;
    const JobSettings& s = pdev->jobSettings;
    const PageLayout& layout = pdev->pageLayout;
    // Failures are collected instead of returned at once, so the mode is still switched after an
    // earlier step has failed.
    bool failed = false;
    // A watermark behind the page goes out ahead of the page's held bytes.
    if (pdev->escapes.stampMode == 0 && EnterWatermarkUnderPage(pdev) != 0) failed = true;
    const bool wholeSheet = (s.bookletHeaderFooterSwitched != 0 && s.stampA != 0) ||
                            (layout.bookletKind != 0 && s.stampB != 0) ||
                            (s.nupCount > 1 && s.stampB != 0);
    if (wholeSheet) {
        // The stamp covers the printable area of the sheet, whatever the
        // logical page's own clip was.
        pdev->escapes.savedPlacement = pdev->placement.last;
        if (PxlSetClipToPage(pdev) != 0) failed = true;
        pdev->clip.state = kClipStateNone;
        LONG x = 0, y = 0;
        if (layout.orientation == 0) {
            // Sizes in tenths of a millimetre become pixels: 2100 at 600 dpi gives 4960. In the
            // other orientation height and width change places, each keeping its own resolution.
            x = static_cast<LONG>(layout.paper.printableWidth) * layout.resolutionX / 254;
            y = static_cast<LONG>(layout.paper.printableHeight) * layout.resolutionY / 254;
        } else {
            x = static_cast<LONG>(layout.paper.printableHeight) * layout.resolutionY / 254;
            y = static_cast<LONG>(layout.paper.printableWidth) * layout.resolutionX / 254;
        }
        if (!failed && PxlSetClipRectangle(pdev, 0, 0, x, y) != 0) failed = true;
    }
    if (SetStampMode(pdev, true, false) != 0) failed = true;
    return failed ? -1 : 1;
}

LONG HandleGetSetHeaderMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                            void* output) {
    if (pdev == nullptr) return -1;
    // Reports the raw header flag, not the combined state that the stamp query gives.
    if (output != nullptr && outputSize == 4) WriteLe32(output, pdev->escapes.headerMode);
    if (input == nullptr || inputSize != 4) return 1;
    if (ReadLe32(input) != 1) return SetStampMode(pdev, false, false) != 0 ? -1 : 1;
    bool failed = false;
    const JobSettings& s = pdev->jobSettings;
    // Puts the page back where it was before the whole-sheet stamp, under the same settings for
    // which the stamp handler saved the placement.
    if (s.bookletHeaderFooterSwitched != 0 && s.stampA != 0 &&
        WriteLogicalPagePlacement(pdev, pdev->escapes.savedPlacement) != 0)
        failed = true;
    // Also clears stamp mode and ends the watermark under the page, so the header is drawn after
    // both.
    if (SetStampMode(pdev, false, true) != 0) failed = true;
    return failed ? -1 : 1;
}

LONG HandleGetHeaderFooter(RenderPDEV* pdev, ULONG, const void*, ULONG outputSize, void* output) {
    if (pdev == nullptr || output == nullptr || outputSize != kHeaderFooterRecordSize) return -1;
    BYTE* out = static_cast<BYTE*>(output);
    auto put16 = [out](size_t at, WORD v) { std::memcpy(out + at, &v, 2); };
    // Offsets of the record: on-word, six item words, the texts and blocks,
    // the page number.
    constexpr size_t kOn = 0, kItems = 4, kUserName = 16, kUserId = 144, kDocument = 208,
                     kPageNumber = 730, kDate = 732, kTime = 754;
    const HeaderFooterStore* store = pdev->escapes.headerFooter.get();
    // With nothing stored, only the on-word, the first characters of the texts and blocks, and the
    // page number are written; the rest of the caller's buffer is left alone.
    if (store == nullptr) {
        WriteLe32(out + kOn, 0);
        out[kUserName] = out[kUserName + 1] = 0;
        out[kUserId] = out[kUserId + 1] = 0;
        out[kDocument] = out[kDocument + 1] = 0;
        put16(kDate, 0);
        put16(kTime, 0);
        put16(kPageNumber, static_cast<WORD>(pdev->jobRun.physicalPage));
        return -1;
    }
    // Items that are switched off or have no stored data are not copied below, so they must
    // already read as zero.
    std::memset(out, 0, kHeaderFooterRecordSize);
    const JobSettings& s = pdev->jobSettings;
    WriteLe32(out + kOn, s.bookletHeaderFooter);
    for (int i = 0; i < 6; ++i)
        put16(kItems + 2 * static_cast<size_t>(i), static_cast<WORD>(s.headerFooterItems[i]));
    // An item setting of -1 means the text is not wanted, and its field stays zero.
    auto copy = [&](int item, size_t at, const std::unique_ptr<BYTE[]>& from, size_t bytes) {
        if (s.headerFooterItems[item] != -1 && from != nullptr)
            std::memcpy(out + at, from.get(), bytes);
    };
    copy(0, kUserName, store->userName, HeaderFooterStore::kUserNameBytes);
    copy(1, kUserId, store->userId, HeaderFooterStore::kUserIdBytes);
    // 520 bytes from offset 208 end at 728, just short of the page number at 730.
    copy(2, kDocument, store->documentName, 520);
    // The page number (item 4 of the six) is the engine's own, below.
    copy(4, kDate, store->dateBlock, HeaderFooterStore::kDateBytes);
    copy(5, kTime, store->timeBlock, HeaderFooterStore::kTimeBytes);
    put16(kPageNumber, static_cast<WORD>(pdev->jobRun.physicalPageNumber));
    return 1;
}

namespace {

// The stamp of an imposed sheet covers the whole sheet: it is placed on
// the sheet itself and clipped to the half-sheet box of the imposition.
bool PlaceStampOnImposedSheet(RenderPDEV* pdev, bool recorded) {
    const PageLayout& layout = pdev->pageLayout;
    bool failed = false;
    // Holds only while this stamp is placed; it is cleared at the single exit, after failures too.
    pdev->page.paperOffsetPlacing = 1;
    const int rotated = IsLogicalPageRotated(pdev);
    PageTransform t;
    if (ComputeOffsetPlacement(pdev, &t, 0, 0, static_cast<DWORD>(rotated)) != 0) {
        failed = true;
    } else {
        // The variant bits apply to this one placement, so the old value is put back whether or
        // not the write succeeded.
        const DWORD saved = pdev->page.storeControl;
        pdev->page.storeControl |=
            kPlacementVariant2 | kPlacementVariant3 | (recorded ? kPlacementVariant1 : 0);
        failed = WriteLogicalPagePlacement(pdev, t) != 0;
        pdev->page.storeControl = saved;
    }
    ImposeRect area;
    float size[2] = {};
    if (ComputeFitTransform(layout.resolutionX, &layout.output, layout.output.leftOffset,
                            layout.output.topOffset, 0, 0, &area, size) != 0) {
        failed = true;
    } else {
        LONG width = static_cast<LONG>(size[0]), height = static_cast<LONG>(size[1]);
        // The fitted size is for the unturned sheet, so a turned page needs its sides exchanged.
        if (rotated != 0) std::swap(width, height);
        if (PxlSetClipToPage(pdev) != 0 || PxlSetClipRectangle(pdev, 0, 0, width, height) != 0)
            failed = true;
        // The next clip of a drawing starts again from the page.
        pdev->clip.state = kClipStateUnknown;
    }
    pdev->page.paperOffsetPlacing = 0;
    return !failed;
}

}  // namespace

LONG HandleSetPaperOffset(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG, void*) {
    if (pdev == nullptr) return -1;
    // An input that is not exactly two 32-bit values changes nothing and still answers 1.
    if (input == nullptr || inputSize != 8) return 1;
    LONG x = 0, y = 0;
    std::memcpy(&x, input, 4);
    std::memcpy(&y, static_cast<const BYTE*>(input) + 4, 4);
    // A placement needs a started page to be written to, so one is started if no logical page is
    // open.
    if ((pdev->page.pageState & kPageStateLogicalPageOpen) == 0 && EnsurePageStarted(pdev) != 0)
        return -1;
    // Images still waiting belong to the placement in force so far, so they go out before it
    // changes.
    bool failed = FlushPendingImages(pdev, 1) != 0;
    const JobSettings& s = pdev->jobSettings;
    const PageLayout& layout = pdev->pageLayout;
    const bool imposition = layout.impositionNeeded != 0;
    const bool stampSheet = imposition && s.stampA != 0 && pdev->escapes.stampMode != 0;
    // True only when all three store bits are set; it decides whether the first placement variant
    // is added.
    const bool recorded =
        (pdev->page.storeControl & (kStoreActive | kStoreCurrentPage | kStorePlacementMarks)) ==
        (kStoreActive | kStoreCurrentPage | kStorePlacementMarks);
    if (stampSheet && !PlaceStampOnImposedSheet(pdev, recorded)) failed = true;
    // The page turn is the one the logical page lies in on its sheet, the
    // same the page information gave the user-interface side its area in.
    PageTransform t;
    // This early return comes before the store-control bits are touched, so there is nothing to
    // restore.
    if (ComputeOffsetPlacement(pdev, &t, x, y, static_cast<DWORD>(IsLogicalPageRotated(pdev))) != 0)
        return -1;
    const DWORD saved = pdev->page.storeControl;
    if (imposition && pdev->escapes.headerMode != 0) {
        pdev->page.storeControl |= kPlacementVariant2 | (recorded ? kPlacementVariant1 : 0);
        // The write stands to the left of the old failure flag, so it is carried out even when an
        // earlier step has failed.
        failed = WriteLogicalPagePlacement(pdev, t) != 0 || failed;
    } else if (recorded) {
        pdev->page.storeControl |= kPlacementVariant1;
        failed = WriteLogicalPagePlacement(pdev, t) != 0 || failed;
    } else {
        failed = ApplyPlacementTransform(pdev, t) != 0 || failed;
    }
    pdev->page.storeControl = saved;
    if (stampSheet) {
        // A bare clip to the page, marked while the page is stored.
        if ((pdev->page.pageState & kPageStateInitialised) == 0 || pdev->output == nullptr) {
            failed = true;
        } else if ((pdev->page.storeControl & kStoreActive) != 0) {
            failed = PageStoreMark(pdev->output.get(), 4, 0, nullptr) != 0 || failed;
        } else {
            failed = PxlWriteByte(pdev, kPxlOpSetClipToPage) != 0 || failed;
        }
    } else if (!(s.bookletHeaderFooterSwitched != 0 && s.stampA != 0)) {
        // Skipped when bookletHeaderFooterSwitched and stampA are both set, because the stamp
        // handler has then clipped to the whole sheet's printable area and that clip has to last.
        failed = PxlSetClipToPage(pdev) != 0 || failed;
        pdev->clip.state = kClipStateNone;
    }
    return failed ? -1 : 1;
}

LONG HandleGetHeaderFooterPageNumber(RenderPDEV* pdev, ULONG outputSize, void* output) {
    // Any output of four bytes or more will do here; the number is written as a full 32-bit value,
    // while the header and footer record holds only its low 16 bits.
    if (pdev == nullptr || output == nullptr || outputSize < 4) return -1;
    WriteLe32(output, pdev->jobRun.physicalPageNumber);
    return 1;
}

}  // namespace Zqpf
