// Imposition: where each logical page (what the application draws between
// two page starts) lands on its sheet side — N-up cells with their fill
// order, booklet halves, poster tiles, zoom, binding margins, image shift,
// the half turn of back sides and the paper offset of an escape.  The
// result is one PageTransform per logical page, from the page's drawing
// surface (device pixels, origin at the top-left of the printable area, y
// down) to the sheet.
//
// Pure computation on the page layout and a few page-state values: nothing
// is written.  The imposition itself works in single precision in a frame
// whose y axis points up; rectangles there are (x0, y1, x1, y0) with y0 the
// edge nearer the top of the paper.  Results: 0, or -1 for a missing
// pointer, an argument out of range or a placement that would not be a
// finite transform (a zero-sized page or cell); the output is then left as
// it was.
#pragma once

#include "platform/types.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/page_transform.h"

namespace Zqpf {

struct RenderPDEV;

// The page-state values the imposition reads.
struct ImpositionPageState {
    // Logical pages ended so far in the job.
    DWORD logicalPagesEnded = 0;
    // Raised only while the paper-offset escape places its page.
    DWORD paperOffsetPlacing = 0;
    // The stamp mode and the header mode of the engine escapes.
    DWORD stampMode = 0;
    DWORD headerMode = 0;
    // Raised while a whole-sheet page is placed.
    DWORD wholeSheet = 0;
    // The current logical page on its sheet side, and the side (0 front).
    WORD cellIndex = 0;
    WORD side = 0;
};
ImpositionPageState GetImpositionPageState(const RenderPDEV* pdev);

struct ImposeRect {
    float x0 = 0.0f;
    float y1 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f;
};

// The page layout in device units for one computation.
struct LayoutDescription {
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    ImposeRect page;
    float sheetWidth = 0.0f;
    float sheetHeight = 0.0f;
    ImposeRect sheet;
    // 0 never, 1 landscape pages, 2 portrait pages, 3 always.
    BYTE halfTurnKind = 0;
    DWORD zoomOn = 0;
    WORD zoomPercent = 100;
    DWORD fixedScale = 0;
    WORD scaleX = 10000;
    WORD scaleY = 10000;
    // 0 portrait, 1 landscape (the page's axes are exchanged).
    DWORD orientation = 0;
    DWORD layoutLandscape = 0;
    // 0 one-sided; 1 and 2 the two binding kinds of two-sided printing.
    DWORD duplex = 0;
    DWORD nupOrder = 0;
    WORD nupCount = 1;
    DWORD cellTurned = 0;
    WORD columns = 1;
    WORD rows = 1;
    // Layout landscape exclusive-or cell turned.
    DWORD turned = 0;
    DWORD marginEdge = 0;
    float frontMargin = 0.0f;
    float backMargin = 0.0f;
    float creepInset = 0.0f;
    DWORD shrink = 0;
    DWORD alignment = 0;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    float marginTop = 0.0f;
    float marginBottom = 0.0f;
    DWORD userMarginFlags[2] = {};
    DWORD shiftKind = 0;
    float shiftX = 0.0f;
    float shiftY = 0.0f;
};

// One half of a booklet sheet, as the stored-page replay gives it.
struct BookletHalfGeometry {
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    ImposeRect page;
    DWORD orientation = 0;
    float sheetWidth = 0.0f;
    float sheetHeight = 0.0f;
    ImposeRect sheet;
    DWORD zero = 0;
    DWORD landscape = 0;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    float marginTop = 0.0f;
    float marginBottom = 0.0f;
    DWORD alignment = 0;
    WORD resolutionX = 0;
    WORD resolutionY = 0;
    // Device units.
    float gutter = 0.0f;
    float creepMargin = 0.0f;
    float creepSize = 0.0f;
    // 0 or 1.
    DWORD half = 0;
    DWORD bindingKind2 = 0;
    BYTE halfTurnKind = 0;
    DWORD centreMarginFit = 0;
    DWORD shiftKind = 0;
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    WORD sectionCount = 0;
    WORD sectionSheetCount = 0;
    WORD sheetPosition = 0;
};

// A booklet section: the logical pages first..last.
struct BookletSection {
    WORD first = 0;
    WORD last = 0;
};

// The highest logical index on one sheet side.
constexpr WORD kMaxCellIndex = 31;
// BookletPageAt's answer for a slot that stays blank.
constexpr int kBookletBlankSlot = -100;

// ---- Transforms --------------------------------------------------------------
void SetIdentityTransform(PageTransform* t);
// out = first·second (first applied first); out may be either operand.
int MultiplyPlacementTransforms(PageTransform* out, const PageTransform* first,
                                const PageTransform* second);
// first = first·second.
int MultiplyPlacementTransforms(PageTransform* first, const PageTransform* second);
// The translation acts before the transform.
int PreTranslateTransform(PageTransform* t, float dx, float dy);
// A mirror of y acts before the transform.
int PreMirrorTransformY(PageTransform* t);
// out = in·(-1, 0, 0, -1, W, H), W and H the box in device units.
int TurnPlacementInBox(const PageLayout* layout, const ImpositionPageState* state,
                       PageTransform* out, const PageTransform* in, LONG width, LONG height);
// All six values finite.
bool IsFiniteTransform(const PageTransform& t);

// ---- Units -------------------------------------------------------------------
// n tenths of a millimetre in device units along axis 1 (x) or any other
// (y); with a resolution of 0 the output is left as it was.
int ScaleToDeviceUnits(const PageLayout* layout, float* out, LONG n, int axis);
LONG ScaleToDeviceUnitsInt(const PageLayout* layout, LONG n, int axis);
float ScaleToDeviceUnitsFloat(const PageLayout* layout, LONG n, int axis);

// ---- The placement of a logical page -------------------------------------------
// The placement of logical page `index` (0..31) on side 0 (front) or 1.
int ComputeImposition(const ImpositionPageState* state, PageTransform* out,
                      const PageLayout* layout, WORD index, SHORT side);
int DescribePageLayout(const ImpositionPageState* state, LayoutDescription* out,
                       const PageLayout* layout);
// The geometric part in the imposition frame: cell number from 1, side
// number 1 (front) or 2 (back); the cell rectangle (left, top, right,
// bottom with y down) when asked for.
int ComputeImpositionGeometry(PageTransform* out, const LayoutDescription* description, int cell,
                              int side, float* cellRect = nullptr);
// The cell of a logical page on the sheet: left, top, right, bottom in
// sheet device pixels (y down), truncated towards zero.
int ComputeCellRectangle(LONG out[4], const ImpositionPageState* state, const PageLayout* layout,
                         WORD index, SHORT side);
// The area of a page fitted into half a sheet: area (x0, y1, x1, y0) and
// size (width, height); x, y and the two reductions in tenths of a
// millimetre.
int ComputeFitTransform(WORD resolution, const PaperHead* paper, LONG x, LONG y, LONG reduction1,
                        LONG reduction2, ImposeRect* area, float size[2]);
// Alignment of a page on a booklet sheet side.
DWORD AlignmentForSheetSide(DWORD n, DWORD turned, DWORD alignment);

// ---- Special placements (on the record's page layout and page state) ----------
// The sheet-sized page whose drawing is moved by a paper offset in device
// pixels: the page's point (0, 0) lands where the offset's point lands
// without it.  `orientation` 1 exchanges the axes (the page lies turned a
// quarter on the sheet).
int ComputeOffsetPlacement(RenderPDEV* pdev, PageTransform* out, LONG dx, LONG dy,
                           DWORD orientation);
// A page as large as the output paper in the current cell and side.
int ComputeOutputPaperPlacement(RenderPDEV* pdev, PageTransform* out, DWORD orientation);
// A page covering the whole output sheet, with the back-side rules.
int ComputeWholeSheetPlacement(RenderPDEV* pdev, PageTransform* out);

// ---- Booklet order -------------------------------------------------------------
// Number of sections of `pages` logical pages, `perSection` sheets each (0
// pages or 0 sheets per section: 0 sections).  With an array of `capacity`
// entries it is filled forwards, or backwards from its end with
// `backwards`; -1 when the array is too small.
int SplitBookletSections(DWORD pages, int backwards, DWORD perSection, BookletSection* sections,
                         DWORD capacity);
int CountBookletSides(WORD first, WORD last, int cover);
// The logical page of a slot (0 or 1) on side `sideIndex` of the section,
// or kBookletBlankSlot.
int BookletPageAt(WORD first, WORD last, int sideIndex, DWORD bindingKind, int slot, int outsideIn,
                  int cover);
int ComputeBookletHalfTransform(PageTransform* out, const BookletHalfGeometry* geometry);

}  // namespace Zqpf
