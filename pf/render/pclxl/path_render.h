// Paths and clipping: the engine's stroke and fill calls turned into PCL XL
// path operators, with the pen's line attributes and the brush's source,
// and the clip state machine every drawing call goes through.  Ellipses and
// single axis rectangles use the Ellipse and Rectangle operators, every
// other path its points; clips are sent only when they change.
//
// Pens and brushes are set up by brush_render.h.
#pragma once

#include <vector>

#include "platform/types.h"
#include "platform/winddi.h"
#include "render/pagecontrol/page_transform.h"
#include "render/pclxl/brush_render.h"

namespace Zqpf {

struct RenderPDEV;

// What the printer's clip is, as far as the engine knows.
constexpr DWORD kClipStateNone = 0;
constexpr DWORD kClipStateRectangle = 1;
constexpr DWORD kClipStateComplex = 2;
constexpr DWORD kClipStateUnknown = 3;

// Kinds of RenderStrokeFillPath.
constexpr int kPathStroke = 1;
constexpr int kPathFill = 2;
constexpr int kPathStrokeAndFill = 3;

// The shape kinds of ClassifyPath.
constexpr int kShapeEllipse = 1;
constexpr int kShapeRectangle = 2;
constexpr int kShapeGeneral = 3;

// The record's section of the clip: the state, the rectangle of state 1 and
// the flattened path of state 2 (flags and point count of each subpath,
// then its points, FIX).
struct RenderClipState {
    DWORD state = kClipStateUnknown;
    LONG rect[4] = {};
    std::vector<LONG> path;
    DWORD subpaths = 0;
};

// After a drawing call failed: when the printer no longer takes the job's
// bytes, the job is aborted and the record fails every later call.
void AbortIfOutputBroken(RenderPDEV* pdev);

// The page start's reset: state unknown, no cached rectangle or path.
void ResetClipState(RenderPDEV* pdev);

BOOL RenderStrokeFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG fillOptions, int kind);

// 1 done, 0 failed.  `bounds` (device units, may be null) is the extent of
// the drawing: a rectangle clip that holds it is not needed.
int ApplyClip(RenderPDEV* pdev, CLIPOBJ* clip, const RECTL* bounds);

// A complex clip kept apart from its CLIPOBJ (an image that waits in the
// queue outlives the call's clip): its path in the clip cache's records.
struct ClipPathCopy {
    std::vector<LONG> records;
    DWORD subpaths = 0;
};
// The path of a complex clip measured and copied into records (the
// platform's path deleted after); false when the clip has no path, or one
// that measures nothing.
bool CopyClipPath(CLIPOBJ* clip, ClipPathCopy* out);
// ApplyClip for a copied clip path: the path is sent, even-odd, as the new
// clip unless the printer already has it.  1 done, 0 failed (also for
// records that do not hold together).
int ApplyClipPathCopy(RenderPDEV* pdev, const ClipPathCopy& copy);

int ClassifyPath(PATHOBJ* path, const LINEATTRS* lineAttributes, XFORMOBJ* transform, int kind);

// A x B for the placement's 2 x 3 transforms (row vectors: a point goes
// through A first).
PageTransform ComposeTransform(const PageTransform& a, const PageTransform& b);

// A device colour of the engine's blue-green-red palette as red, green, blue.
void DeviceColorToRgb(ULONG color, BYTE rgb[3]);
// The mix's foreground ROP3.
BYTE MixToRop3(MIX mix);

}  // namespace Zqpf
