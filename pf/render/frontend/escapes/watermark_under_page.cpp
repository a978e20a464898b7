#include "render/frontend/escapes/watermark_under_page.h"

#include <memory>

#include "framework/base/log.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/pclxl_graphics_state.h"

namespace Zqpf {

// The printer's state as the engine knows it: the graphics-state cache, the
// clip and the last placement sent.
struct KnownPrinterState {
    PclXlStateCache cache;
    RenderClipState clip;
    PlacementCache placement;

    void Take(const RenderPDEV* pdev) {
        cache = pdev->stateCache;
        clip = pdev->clip;
        placement = pdev->placement;
    }
    void Give(RenderPDEV* pdev) const {
        pdev->stateCache = cache;
        pdev->clip = clip;
        pdev->placement = placement;
    }
};

struct PageUnderWatermark {
    // 1 the page is held; 2 the watermark is being drawn under it.
    int phase = 1;
    // Set while a font download goes out ahead of the held bytes.
    bool fontsAhead = false;
    // As the page began, and as its held bytes leave it.
    KnownPrinterState atPageStart;
    KnownPrinterState afterPage;
};

namespace {

OutputStream* StreamOf(RenderPDEV* pdev) { return pdev != nullptr ? pdev->output.get() : nullptr; }

void SayOnTop(const char* why) {
    CLog() << "the watermark behind the page is drawn on top of this page: " << why << std::endl;
}

}  // namespace

bool WatermarkGoesUnderPages(const RenderPDEV* pdev) {
    if (pdev == nullptr) return false;
    const JobSettings& s = pdev->jobSettings;
    // A page that goes through the page store (held there until its colour
    // is known, or kept for copies) is written again at its end from marks
    // the hold cannot place the watermark among: the watermark would go out
    // ahead of the page's own beginning.  Such a page has it on top.
    return s.stampBehind != 0 && (s.stampA != 0 || s.stampB != 0) && s.nupCount <= 1 &&
           s.booklet == 0 && s.poster == 0 && pdev->pageLayout.impositionNeeded == 0 &&
           (pdev->page.storeControl & kStoreActive) == 0;
}

void BeginPageUnderWatermark(RenderPDEV* pdev) {
    OutputStream* stream = StreamOf(pdev);
    if (stream == nullptr || !WatermarkGoesUnderPages(pdev)) return;
    // A hold left open (a page that never ended) goes out first.
    if (pdev->escapes.pageUnderWatermark) ReleasePageUnderWatermark(pdev);
    auto hold = std::make_shared<PageUnderWatermark>();
    hold->atPageStart.Take(pdev);
    pdev->escapes.pageUnderWatermark = std::move(hold);
    OutputBeginHold(stream);
}

int EnterWatermarkUnderPage(RenderPDEV* pdev) {
    OutputStream* stream = StreamOf(pdev);
    PageUnderWatermark* hold = pdev != nullptr ? pdev->escapes.pageUnderWatermark.get() : nullptr;
    if (stream == nullptr || hold == nullptr || hold->phase != 1) return 0;
    // The page's queued images are the page's: they join the held bytes.
    int result = FlushPendingImages(pdev, 1) != 0 ? -1 : 0;
    if (!stream->hold.collecting) {
        // The page already went out (its bytes passed the bound).
        SayOnTop("the page was too large to hold back");
        pdev->escapes.pageUnderWatermark.reset();
        return result;
    }
    hold->afterPage.Take(pdev);
    stream->hold.collecting = false;
    hold->phase = 2;
    // The watermark starts from the state the page began with and leaves
    // it as it was for the page's own bytes.
    hold->atPageStart.Give(pdev);
    if (PxlPushGS(pdev) != 0) result = -1;
    return result;
}

int LeaveWatermarkUnderPage(RenderPDEV* pdev) {
    PageUnderWatermark* hold = pdev != nullptr ? pdev->escapes.pageUnderWatermark.get() : nullptr;
    if (hold == nullptr || hold->phase != 2) return 0;
    // The watermark's own queued images go out with it, under the page.
    int result = FlushPendingImages(pdev, 1) != 0 ? -1 : 0;
    if (PxlPopGS(pdev) != 0) result = -1;
    if (OutputReleaseHold(StreamOf(pdev)) != 0) result = -1;
    hold->afterPage.Give(pdev);
    pdev->escapes.pageUnderWatermark.reset();
    return result;
}

int ReleasePageUnderWatermark(RenderPDEV* pdev) {
    PageUnderWatermark* hold = pdev != nullptr ? pdev->escapes.pageUnderWatermark.get() : nullptr;
    // Whatever the stream still holds is the page's: it is never left behind.
    if (hold == nullptr) return OutputReleaseHold(StreamOf(pdev));
    if (hold->phase == 2) return LeaveWatermarkUnderPage(pdev);
    pdev->escapes.pageUnderWatermark.reset();
    return OutputReleaseHold(StreamOf(pdev));
}

void DropPageUnderWatermark(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    pdev->escapes.pageUnderWatermark.reset();
    OutputDropHold(StreamOf(pdev));
}

FontBytesAheadOfHeldPage::FontBytesAheadOfHeldPage(RenderPDEV* pdev) : m_pdev(pdev) {
    OutputStream* stream = StreamOf(pdev);
    PageUnderWatermark* hold = pdev != nullptr ? pdev->escapes.pageUnderWatermark.get() : nullptr;
    if (stream != nullptr && hold != nullptr && stream->hold.collecting) {
        stream->hold.collecting = false;
        hold->fontsAhead = true;
        m_paused = true;
    }
}

FontBytesAheadOfHeldPage::~FontBytesAheadOfHeldPage() {
    if (!m_paused) return;
    OutputStream* stream = StreamOf(m_pdev);
    PageUnderWatermark* hold = m_pdev->escapes.pageUnderWatermark.get();
    // The page may have gone out meanwhile (a font had to be removed).
    if (stream == nullptr || hold == nullptr) return;
    hold->fontsAhead = false;
    stream->hold.collecting = true;
}

bool FontRemovalKeepsHeldPageWhole(RenderPDEV* pdev) {
    PageUnderWatermark* hold = pdev != nullptr ? pdev->escapes.pageUnderWatermark.get() : nullptr;
    OutputStream* stream = StreamOf(pdev);
    if (hold == nullptr || stream == nullptr) return true;
    // A removal among the held bytes keeps its place among them.
    if (hold->phase == 1 && !hold->fontsAhead) return true;
    // Otherwise the removal would go out ahead of held bytes that may use
    // the font: they go out first, and what is still to be drawn of the
    // watermark is drawn on top.
    SayOnTop("a font it shares with the page had to be replaced");
    if (hold->phase == 2) return LeaveWatermarkUnderPage(pdev) == 0;
    pdev->escapes.pageUnderWatermark.reset();
    return OutputReleaseHold(stream) == 0;
}

}  // namespace Zqpf
