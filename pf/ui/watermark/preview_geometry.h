// The arithmetic of the watermark preview: where the paper's printable area
// and the user's print margins lie, where the miniature page sits in the
// control, and which offsets a drag to a point of the miniature stands for.
// Lengths of the description are micrometres; page pixels are pixels of the
// paper at the screen resolution, control pixels those of the control.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

struct PreviewRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// trunc(v * 0.03937008 * dpi / 1000 + 0.5) in single precision.
LONG PreviewPixels(LONG micrometres, int dpi);

// The printable rectangle of the paper, micrometres: "ImageableArea" on
// the "PS" kind, else the printable origin (the custom sizes' own for a
// name starting "ZQC_" or "ZQL_") taken off both sides of
// "PaperDimension".  False when the paper's attributes are missing.
bool GetPreviewPrintableArea(IDataMgr* data, const std::string& paper, PreviewRect& area);

// The user's print margins in page pixels (left, top, right, bottom),
// measured from the printable area; all zero unless "SpecifyMargins" is
// "On".
PreviewRect GetPreviewUserMargins(IDataMgr* data, const std::string& paper, int dpiX, int dpiY);

// The miniature page in a client of cw x ch for a paper of short side
// `shortSide` and long side `longSide`: left, top, width, height.  A
// degenerate paper or client gives an empty box.
struct PreviewBox {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
};
PreviewBox ComputePreviewPageBox(LONG cw, LONG ch, LONG shortSide, LONG longSide, bool landscape);

// What a drag stands for: the offsets from the anchor of `position`, in
// tenths of a millimetre moved in whole millimetres, and the millimetres
// shown.  `dx`/`dy` the pointer from the page centre (control pixels, y
// up), `box` the page box, `printable` the printable rectangle and
// `margins` the user margins (page pixels), `w`/`h` the watermark's size.
struct PreviewDrag {
    LONG horizontal = 0;
    LONG vertical = 0;
    float millimetresX = 0;
    float millimetresY = 0;
};
PreviewDrag DragToOffsets(LONG dx, LONG dy, const PreviewBox& box, const PreviewRect& printable,
                          const PreviewRect& margins, LONG w, LONG h, const std::string& position,
                          int dpiX, int dpiY);

}  // namespace Zqpf
