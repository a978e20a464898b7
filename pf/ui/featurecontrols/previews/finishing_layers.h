// The finishing preview's picture state and its layer rules.  The preview
// is not drawn: it is laid together from small prepared bitmaps (sheets,
// pages, back sides, staples, holes, booklet and poster pictures, a column
// of icons), each at fixed coordinates of a 203 by 132 picture.  For each
// layer an index is built from the state, digit by digit, and selects one
// entry of a constant table; the entry names the bitmap and its place.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "ui/controls/ctrl_bitmap.h"

namespace Zqpf {

class IDataMgr;

// The settings the finishing preview shows, as small codes.
struct FinishingState {
    WORD nupOrientation = 0;    // "Auto" 0, "Portrait" 1, else 2
    WORD orientation = 0;       // "Portrait" 1, else 2
    WORD sheetOrientation = 0;  // of the printed sheet: portrait 1, else 2
    DWORD collate = 0;
    WORD duplex = 0;  // "None" 1, long edge 2, else 3
    WORD mono = 0;
    DWORD ohpInsert = 0;
    WORD pagesPerSheet = 0;  // 1, 2, 4, 8, 9, 16 or 32
    WORD imageOrder = 0;     // 2-up: 1, 2 or 0; else 3 to 6
    DWORD drawOutlines = 0;
    WORD pageLayout = 0;  // none 0, poster 1, booklet 2
    WORD posterMode = 0;  // rows in the high byte, columns in the low byte
    DWORD posterCropMarks = 0;
    BYTE watermark = 0;
    WORD stapleCode = 0;
    WORD punchCode = 0;
    WORD bindEdge = 0;
    BYTE divide = 0;         // no subsets 0, automatic 1, else 2
    BYTE imageRotation = 0;  // "Off" 0, "Landscape" 1, "Portrait" 2, else 3
    BYTE ohpPrinted = 0;
    BYTE punchHoles = 0;  // "3Hole" 2, "4Hole" 1, else 0
    DWORD foldAndStaple = 0;
    BYTE bannerSheet = 0;  // "None" 2, "StartPage" 1, else 0
    WORD frontCover = 0;
    DWORD printOnFrontCover = 0;
    WORD backCover = 0;
    WORD separators = 0;
    BYTE formOverlay = 0;
    DWORD mixedSizes = 0;
    BYTE foldCode = 0;
    BYTE zFoldRight = 0;
    BYTE outsideFold = 0;
    DWORD headerFooter = 0;

    bool operator==(const FinishingState&) const = default;
};

// False when "ColorMode" is "Mono", or "OutputColor" is "Gray" under
// "ColorMode" "Color"; true otherwise.
bool IsColorPreview(IDataMgr* data);
// Fills every field from the current settings; false only without a data
// manager.
bool ReadFinishingState(IDataMgr* data, FinishingState& state);

// The layer list of the finishing preview for a state; `pdlKind` is the
// model's "PDLKind".  The result is that of the last icon step; a failed
// composition adds no icons and gives false.
bool BuildFinishingLayers(const FinishingState& state, const std::string& pdlKind,
                          std::vector<BitmapLayer>& layers);

// The tables, for the tests that check them whole.
enum class FinishingTable {
    Sheet,
    P1,
    P2,
    P4,
    P9,
    P32,
    C1,
    CN,
    X32,
    B1,
    BN,
    B9,
    BC1,
    BCN,
    BC9,
    Bind,
    Staple,
    Punch,
    Subset,
    FsSub,
    BSheet,
    BPages,
    Border2,
    Border4,
    Border8,
    BColor,
    Fs,
    Poster,
    Strip,
    Crop,
    Icon0,
    Icon1,
    Icon2,
    Icon3,
    Icon4,
    Icon5
};
const std::vector<BitmapLayer>& FinishingLayerTable(FinishingTable table);

// The pattern that shows wherever no layer drew.
constexpr LONG kFinishingPatternBitmap = 24257;
// The size the preview is designed for.
constexpr int kFinishingPictureWidth = 203;
constexpr int kFinishingPictureHeight = 132;

}  // namespace Zqpf
