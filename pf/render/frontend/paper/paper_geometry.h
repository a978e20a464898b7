// The paper of a job and the paper the printer feeds, and the drawing
// surface that follows from them.  The engine record keeps both papers in
// 1/18432 inch (72 x 256 per inch) so that the landscape turn and the page
// layout work in one fine unit; forms and the device description give
// tenths of a millimetre (or micrometres), converted on the way in and out.
//
// The paper is chosen from the first source that describes it: the paper's
// own device record with its spooler form, the option's dimension and
// imageable area, the DEVMODE's width and length, its form name, its paper
// number, the custom-size record, and at last the default paper.
//
// All arithmetic on sizes runs in 64 bits and is clamped to the 32-bit
// fields, so a large paper at a high resolution cannot wrap; a zero
// resolution or scale gives zero pixels rather than a division by zero.
#pragma once

#include "platform/printoem.h"
#include "platform/types.h"
#include "render/frontend/devicedata/device_records.h"
#include "render/frontend/paper/paper_utility.h"

namespace Zqpf {

struct RenderPDEV;
class COemPDEVUni;

// Paper ids of the device description.
constexpr WORD kPaperIdCustom = 262;
// Older descriptions give the custom-size record the DEVMODE's user size id.
constexpr WORD kPaperIdCustomAlternate = 256;

// Lengths of the engine's paper record per inch.
constexpr LONG kPaperUnitsPerInch = 18432;

struct PaperGeometry {
    PaperGeometry() = default;
    PaperGeometry(const PaperGeometry&) = delete;
    PaperGeometry& operator=(const PaperGeometry&) = delete;

    // The spooler form name (at most 31 characters, zero-terminated).
    WCHAR formName[kFormNameChars] = {};
    // The "PaperSize" or "OutputPaperSize" option.
    char optionName[kPaperNameBytes] = {};
    // The imageable rectangle as coordinates on the paper.
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG width = 0;
    LONG height = 0;
    // 1 when turned for landscape.
    DWORD rotated = 0;
    // 1 when the output paper was derived from another paper record.
    DWORD derived = 0;
    // The type-10 record of this paper; owned.
    DeviceDataRecordPtr paperRecord;
};

// Copies everything but the record; the copy gets its own record.
void CopyPaperGeometry(const PaperGeometry& from, PaperGeometry* to);

// ---- Unit conversions (truncating, except pixels) ---------------------------
LONG TenthMmToPaperUnits(LONG tenths);
LONG MicronsToPaperUnits(LONG microns);
LONG PaperUnitsToTenthMm(LONG units);
// Rounded to nearest; 0 for a resolution of 0 or below.
LONG TenthMmToPixels(LONG tenths, LONG dpi);

// ---- The six size pairs of a paper record (tenths of a millimetre) ---------
struct PaperRecordPairs {
    DeviceSizePair size;       // first: the paper size (custom: the smallest)
    DeviceSizePair sizeLimit;  // second: the same again, or the largest size
    DeviceSizePair marginsLT;  // third: left and top margin
    DeviceSizePair marginsRB;  // fourth: right and bottom margin
    DeviceSizePair printMin;   // fifth: the smallest printable area
    DeviceSizePair printMax;   // sixth: the largest printable area
};
// 1 when the record is a paper record whose pairs can be had.
int ReadPaperRecordPairs(RenderPDEV* pdev, const DeviceDataRecord* record, PaperRecordPairs* pairs);

int InitPaperGeometry(RenderPDEV* pdev);
int SelectPaper(RenderPDEV* pdev, PaperGeometry* paper);
int SelectOutputPaper(RenderPDEV* pdev, PaperGeometry* paper, PaperGeometry* outputPaper);
int SetDefaultPaper(RenderPDEV* pdev, PaperGeometry* paper);
int FindPaperRecord(DeviceDataHandle* data, WORD paperId, DeviceDataRecordPtr* record);
int PaperFromRecord(RenderPDEV* pdev, DeviceDataRecordPtr record, PaperGeometry* paper,
                    int noMargins);
void SetMarginsFromAreas(PaperGeometry* paper, DeviceSizePair size, DeviceSizePair first,
                         DeviceSizePair second);
int GetPaperMarginPairs(RenderPDEV* pdev, const DeviceDataRecord* record, int noMargins,
                        DeviceSizePair* first, DeviceSizePair* second);
int SetPaperFromSize(RenderPDEV* pdev, LONG width, LONG height, const PaperGeometry* nameSource,
                     PaperGeometry* paper);
int SetPaperFromFormName(RenderPDEV* pdev, const WCHAR* formName, PaperGeometry* paper);
int ComputeCustomPaperMargins(RenderPDEV* pdev, LONG width, LONG height, PaperGeometry* paper);
bool SizeWithinRecordRange(RenderPDEV* pdev, const DeviceDataRecord* record, LONG width,
                           LONG height);
int ResolvePaperFormName(RenderPDEV* pdev, PaperGeometry* paper);

// The custom-size margins for a size w x h (tenths of a millimetre) from the
// record's margins l, t, r, b, its largest printable area mw x mh and the
// description's paper unit: the excess over the printable area is split
// (left and top take the larger half), and the remainder of the size in the
// unit goes to the right and bottom.  Outputs the imageable rectangle in
// tenths of a millimetre.
void ComputeCustomMarginValues(LONG w, LONG h, LONG l, LONG t, LONG r, LONG b, LONG mw, LONG mh,
                               LONG unit, LONG* left, LONG* top, LONG* right, LONG* bottom);

// The landscape turn of a paper record.
void TurnPaperForLandscape(PaperGeometry* paper);

// Printable and physical size and offsets in tenths of a millimetre.
struct SurfaceLayout {
    LONG printableWidth = 0;
    LONG printableHeight = 0;
    LONG offsetX = 0;
    LONG offsetY = 0;
    LONG physicalWidth = 0;
    LONG physicalHeight = 0;
};
// Steps 1 to 3 of the surface description; 0 when a form-named paper lacks
// its record, margin pairs or spooler form.
int ComputeSurfaceLayout(RenderPDEV* pdev, const MarginRecord* margins, SurfaceLayout* layout);

// The halftone pattern size for a resolution.
ULONG HalftonePatternSize(LONG dpi);

int FillGdiInfo(RenderPDEV* pdev, const MarginRecord* margins, ULONG size, GDIINFO* gdiInfo);
int RenderGetSurfaceSize(HANDLE engineDevice, HANDLE printer, COemPDEVUni* plugin,
                         LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize);

// At a reset while a document runs whose output paper does not follow the
// paper: the new record takes the old record's output paper with its device
// record; the new record's own is freed.
void CarryOverOutputPaper(RenderPDEV* oldPdev, RenderPDEV* newPdev);

}  // namespace Zqpf
