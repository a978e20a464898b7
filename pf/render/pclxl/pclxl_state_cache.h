// The copy of the printer's PCL XL graphics state that the engine keeps, so
// that a value the printer already holds is not sent again.  The page
// operators of the encoder keep the clip kind and the default-CTM flag
// honest; the setters of the other state come with the drawing code.
#pragma once

#include "platform/types.h"

namespace Zqpf {

// Clip kinds: what the printer's clip is known to be.
constexpr DWORD kClipKindPage = 0;
constexpr DWORD kClipKindRectangle = 1;
constexpr DWORD kClipKindPath = 2;
constexpr DWORD kClipKindUnknown = 4;

struct PclXlStateCache {
    DWORD clipKind = kClipKindUnknown;
    // 1 while the page CTM is SetPageDefaultCTM with nothing after it.
    DWORD defaultCtm = 0;
};

}  // namespace Zqpf
