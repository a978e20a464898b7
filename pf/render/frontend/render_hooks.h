// The graphics hooks the plug-in hands the engine, and the engine's
// document and page doors behind them.  Every hook finds the engine record
// of its device context (surface, core driver's device object, plug-in PDEV,
// record), writes the render trace, checks its arguments and hands the call
// on: drawing calls to the drawing code, document and page calls to the
// doors, which drive the job and page state machine:
//
//   DrvStartDoc    the job output is opened (page state 0x1), nothing written
//   DrvStartPage   the page is open; nothing is written yet
//   first drawing  EnsurePageStarted -> BeginPage -> (first page of the job)
//                  StartJobAtFirstPage: job set up, job start written
//   DrvSendPage    the logical page ends (the side when it is full)
//   DrvEndDoc      the job ends (or is aborted) and its state is released
//
// A document without any page start writes neither a job start nor a job
// end.  A failure at page or job level aborts the job and sets the record's
// failed bit: every later drawing and page call of the device context fails.
#pragma once

#include "platform/printoem.h"
#include "platform/types.h"
#include "platform/winddi.h"

namespace Zqpf {

struct RenderPDEV;

// ---- Reaching the record -----------------------------------------------------------

// Surface -> the core driver's device object (the surface's dhpdev, whose
// first member is the DEVOBJ) -> plug-in PDEV -> record.  Null when a link
// is missing.
PDEVOBJ DevobjFromSurface(SURFOBJ* surface);
RenderPDEV* RenderPdevFromSurface(SURFOBJ* surface);

// ---- The drawing areas the hooks hand their calls to -------------------------------
//
// Paths and brushes are served by path_render.h.  Blits, text, transparency
// and blending come with the drawing code of their own; until it installs
// itself here a hook whose area is missing begins the page (so the page is
// not lost), draws nothing and answers FALSE with ERROR_NOT_SUPPORTED, so
// the application learns that the call was not printed.
struct RenderDrawingServices {
    // (target, source, mask, clip, translation, destination, source rectangle,
    // source point, mask point, brush, brush origin, colour adjustment,
    // stretch mode, ROP4, blit mode 0 copy, 1 stretch, 2 blit, 3 stretch ROP)
    BOOL(*bitBlt)
    (SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
     RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
     POINTL* brushOrigin, COLORADJUSTMENT* adjustment, ULONG stretchMode, ROP4 rop4,
     int blitMode) = nullptr;
    BOOL(*textOut)
    (SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
     BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) = nullptr;
    BOOL(*alphaBlend)
    (SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* destination,
     RECTL* sourceRect, BLENDOBJ* blend) = nullptr;
    BOOL(*transparentBlt)
    (SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* destination,
     RECTL* sourceRect, ULONG transparentColor, ULONG reserved) = nullptr;
    // Queued images of the blit code, sent before any other drawing; 0 or -1.
    int (*flushPendingImages)(RenderPDEV* pdev, int flag) = nullptr;
    // Downloaded fonts of the text code, removed at each page and job end.
    void (*removeAllDownloadedFonts)(RenderPDEV* pdev) = nullptr;
};
void SetRenderDrawingServices(const RenderDrawingServices& services);
void ResetRenderDrawingServices();

// ---- The hooks (the engine's signatures) -------------------------------------------

BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags);
BOOL DrvStartPage(SURFOBJ* surface);
BOOL DrvSendPage(SURFOBJ* surface);
ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                PVOID output);
BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* destination, POINTL* sourcePoint);
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* destination, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* destination, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* destination, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, ROP4 rop4);
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch);
BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix);
BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options);
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options);
BOOL DrvAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* destination, RECTL* sourceRect, BLENDOBJ* blend);
BOOL DrvTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* destination, RECTL* sourceRect, ULONG transparentColor,
                       ULONG reserved);
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font);
// The pass-through hooks of the full table.
BOOL DrvGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* translation, TRIVERTEX* vertices,
                     ULONG vertexCount, PVOID mesh, ULONG meshCount, RECTL* extents,
                     POINTL* ditherOrigin, ULONG mode);
BOOL DrvLineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* bounds, MIX mix);
BOOL DrvPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* brushOrigin,
               POINTFIX* points, RECTL* rect, POINTL* sourcePoint, ULONG mode);

// ---- The engine's doors -------------------------------------------------------------
// 0 done, -1 (or a step's error) failed; a null record answers -1.

int EnsurePageStarted(RenderPDEV* pdev);
int RenderStartDoc(RenderPDEV* pdev, HANDLE printer);
int RenderStartJob(RenderPDEV* pdev, LPCWSTR documentName);
int StartJobAtFirstPage(RenderPDEV* pdev);
int BeginPage(RenderPDEV* pdev);
int RenderEndDoc(RenderPDEV* pdev);
int RenderAbortDoc(RenderPDEV* pdev);
// Always 0.
int ReleaseJobState(RenderPDEV* pdev);

// The engine's page and document calls on a found record.
BOOL EngineStartPage(RenderPDEV* pdev);
BOOL EngineSendPage(RenderPDEV* pdev);
BOOL EngineEndDoc(RenderPDEV* pdev, FLONG flags);

// Puts the hooks into the plug-in's hook tables and the job control's
// services of the other areas in place; called when the module is loaded
// (and by tests that drive the engine without the module).
void InstallRenderEngine();

}  // namespace Zqpf
