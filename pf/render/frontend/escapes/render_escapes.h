// The engine's side of the printer escapes of a device context.  Every
// escape the graphics engine hands to the plug-in is first offered to the
// private-escape filter (the user-interface plug-in's hand-over); what the
// filter does not take goes to the engine's escapes.
//
// The "surface" of these calls is the device object of the device context
// (null when the surface has none).
#pragma once

#include "platform/printoem.h"
#include "platform/types.h"

namespace Zqpf {

// Stands in for the engine's escapes (a test's recorder); null puts the
// engine's own dispatch back.
using RenderEscapeHandler = LONG (*)(PDEVOBJ surface, ULONG escape, ULONG inputSize,
                                     const void* input, ULONG outputSize, void* output);
void SetRenderEscapeHandler(RenderEscapeHandler handler);

// The engine's answer to an escape; also used by the document information
// to pass on the records that the data block carries.
LONG RenderEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                  ULONG outputSize, void* output);

// The body of the escape hook: the filter first; a non-zero answer is
// returned unchanged, otherwise the engine's answer.
LONG HandleDrvEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                     ULONG outputSize, void* output);

}  // namespace Zqpf
