// A watermark that lies behind the page ("WatermarkOptions" "Background",
// item 1338): the user-interface plug-in draws the watermark when the page
// ends, after everything the application drew, yet the printer must paint
// it first so that the page's own drawing covers it.  While such a page is
// open its bytes after the page's start are held back (OutputHold); when
// stamp mode begins the watermark goes out at once, ahead of the held
// bytes, inside its own PushGS/PopGS and from the graphics state the page
// began with, and when stamp mode ends the held bytes follow and the engine
// takes up the state they leave.  Font downloads go out at once, so that
// the characters the watermark and the page share are defined before both.
//
// Pages imposed several to a sheet, booklets and posters, and pages that
// go through the page store (held until their colour is known), print their
// watermark on top as before: the sheet's watermark is drawn after
// logical pages that have already gone out.  A page whose held bytes pass
// the stream's bound, or whose fonts must be dropped while it is held,
// goes out as it stands, its watermark on top, and the debug log says so.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Whether the job's watermark goes under its pages on this road.
bool WatermarkGoesUnderPages(const RenderPDEV* pdev);
// At the end of a logical page's start: begins holding the page back.
void BeginPageUnderWatermark(RenderPDEV* pdev);
// Stamp mode begins / ends: 0 or -1.
int EnterWatermarkUnderPage(RenderPDEV* pdev);
int LeaveWatermarkUnderPage(RenderPDEV* pdev);
// The page ends (or the job does): what is still held goes out; 0 or -1.
int ReleasePageUnderWatermark(RenderPDEV* pdev);
// The job is dropped: nothing held is written.
void DropPageUnderWatermark(RenderPDEV* pdev);

// Font downloads go out ahead of the held page while one of these lives.
class FontBytesAheadOfHeldPage {
  public:
    explicit FontBytesAheadOfHeldPage(RenderPDEV* pdev);
    ~FontBytesAheadOfHeldPage();
    FontBytesAheadOfHeldPage(const FontBytesAheadOfHeldPage&) = delete;
    FontBytesAheadOfHeldPage& operator=(const FontBytesAheadOfHeldPage&) = delete;

  private:
    RenderPDEV* m_pdev;
    bool m_paused = false;
};

// Before a downloaded font is removed: a removal that would go out ahead
// of held bytes (during a download ahead of them, or while the watermark is
// drawn under them) first lets the held bytes go out, and what is left of
// the watermark is drawn on top.  False when that failed.
bool FontRemovalKeepsHeldPageWhole(RenderPDEV* pdev);

}  // namespace Zqpf
