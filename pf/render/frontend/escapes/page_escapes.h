// The page-bound escapes the user-interface plug-in speaks with the engine
// around each page: whether a stamp (watermark) or a header/footer is due
// and where (GWLESC_GETPAGEINFO), the stamp and header modes its own
// drawing runs in, the header/footer record with the page number, and the
// physical page number.  Every record size is checked first; a wrong size
// or a missing buffer answers -1.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

LONG HandleGetPageInfo(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                       void* output);
LONG HandleGetSetStampMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                           void* output);
LONG HandleGetSetHeaderMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                            void* output);
LONG HandleGetHeaderFooter(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                           void* output);
// Input x and y (signed 32-bit): the page placed shifted by them.  A wrong
// input size answers 1 without effect.  The stamp placement over an
// imposed sheet is not made here.
LONG HandleSetPaperOffset(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                          void* output);
LONG HandleGetHeaderFooterPageNumber(RenderPDEV* pdev, ULONG outputSize, void* output);

// Whether drawing belongs to the stamp layer now; the stamp target while
// stamp mode is on with a stamp kind set, else 0.
int IsStampModeActive(const RenderPDEV* pdev);
DWORD GetStampModeTarget(const RenderPDEV* pdev);
// The stamp layer is active with a target: solid colours are drawn as the
// quarter-coverage screen, and every drawing is made a second time.
bool StampPassDue(const RenderPDEV* pdev);
// Stamp drawing that is not clipped at all: the header/footer of a sheet
// that is not a switched booklet header/footer, or a per-sheet stamp.
bool StampClipExempt(const RenderPDEV* pdev);
// 0, or -1 when no sheet side is open or, switching on, no stamp and no
// header/footer is configured (stamp mode then stays on).
int SetStampMode(RenderPDEV* pdev, bool on, bool headerMode);

}  // namespace Zqpf
