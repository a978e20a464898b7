// Where the PostScript watermark lands on the sheet.  Under the PostScript
// core driver the watermark is PostScript text of the plug-in's own, sent at
// the start of every page; the lines here set up the coordinates that text
// draws in: back to the paper's corner, onto the whole sheet when several
// document pages share it, turned for landscape, scaled from points to
// device pixels, clipped to the printable area, turned by 180 degrees or
// mirrored, and shrunk onto another output paper for booklets and
// fit-to-new-page output.
//
// The core driver places every document page on the sheet; nothing here
// computes an N-up grid.  Lines written without "initmatrix" act on the
// page coordinates the core driver has set up for the page (device pixels,
// origin at the top-left corner of the printable area, y downwards).
//
// Every line appended ends with CR LF.  Numbers are printed without regard
// to the process's locale: a decimal comma would break the job.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
struct WatermarkRecord;

// The drawing of the current watermark as PostScript text, made by the
// watermark job generator (one per page).  `paperSize` is (width, height)
// and `imageableArea` (left, top, right, bottom), both in micrometres from
// the paper's top-left corner.  The text carries no line end of its own at
// its start or end beyond what its back end writes; it is empty when
// nothing could be drawn.
class IWMJobGenerator {
  public:
    virtual ~IWMJobGenerator() = default;
    virtual std::string GenerateDrawing(IDeviceModelMgr* settings, const SIZE& paperSize,
                                        const RECT& imageableArea, HANDLE printer,
                                        DEVMODEW* devmode) = 0;
};

// The page context of the PostScript watermark, filled by the page-start
// event for every page and discarded after the page's three texts.  Nothing
// in it is owned.
struct WatermarkPageContext {
    // The page's drawing generator; null draws nothing (the blocks' own lines
    // are still written).
    IWMJobGenerator* generator = nullptr;
    // From GetPagesPerSheet: 1, 2, 4, 6, 9 or 16.
    uint16_t pagesPerSheet = 1;
    // The job DEVMODE's dmPrintQuality, dots per inch.  A value of 0 or less
    // gives no block: there is no scale from points to pixels.
    int32_t resolution = 0;
    IDeviceModelMgr* settings = nullptr;
    // The job's DEVMODE, dmSize + dmDriverExtra bytes long; may be null.
    DEVMODEW* devmode = nullptr;
    bool landscape = false;
    // dmPaperLength and dmPaperWidth, tenths of a millimetre.
    int16_t paperLength = 0;
    int16_t paperWidth = 0;
    // The printable area of the job's paper (left, top, right, bottom) in
    // micrometres from the top-left corner of the paper in portrait.
    RECT imageableArea{};
    HANDLE printer = nullptr;
    // Pages started on the device context before this one.
    uint16_t pageIndex = 0;
};

// ---- Settings ---------------------------------------------------------------

// True when the feature's current option is exactly `option`; the job
// DEVMODE answers when the settings view cannot (an empty answer there
// counts as unreadable).  Unreadable is false.
bool OptionEquals(const WatermarkPageContext& context, const char* feature, const char* option);
// Document pages per sheet from "MultipleUp": 2, 4, 6, 9, 16, else 1.
uint16_t GetPagesPerSheet(const WatermarkPageContext& context);
// The text watermark may be drawn by the procedure "DrawWatermark" defined
// once for the job: no mixed paper sizes and no whole-sheet repetition
// ("wmRepeatOnWholePage" exactly "Off").
bool IsWatermarkProcedureCondition(const WatermarkPageContext& context);

// ---- Geometry ---------------------------------------------------------------

// Micrometres to device pixels: trunc(v x dpi / 1000 / 25.4 + 0.5), the
// product as an unsigned 32-bit number and the divisions in single
// precision, as the core driver's own page set-up rounds.
LONG MicrometresToDevicePixels(LONG micrometres, int32_t resolution);
// The job paper (width, height) in micrometres, exchanged where the sheet is
// turned against the page.
SIZE GetPaperSizeMicrometres(const WatermarkPageContext& context);
SIZE GetPaperSizeDevice(const WatermarkPageContext& context);
// The printable area, its axes exchanged as the paper size's are.
RECT GetImageableAreaMicrometres(const WatermarkPageContext& context);
RECT GetImageableAreaDevice(const WatermarkPageContext& context);

// ---- Placement lines of the standard block ----------------------------------

// All rows below in their fixed order.
void BuildPlacementText(const WatermarkPageContext& context, std::string& text);
// One line each, or nothing when the row's condition does not hold.
void BuildAreaOriginShift(const WatermarkPageContext& context, std::string& text);
void BuildInitClip(const WatermarkPageContext& context, std::string& text);
void BuildInitMatrix(const WatermarkPageContext& context, std::string& text);
void BuildSheetTranslate(const WatermarkPageContext& context, std::string& text);
void BuildSheetRotate(const WatermarkPageContext& context, std::string& text);
void BuildSheetScale(const WatermarkPageContext& context, std::string& text);
void BuildAreaClip(const WatermarkPageContext& context, std::string& text);
// The "S -S scale" line from points to device pixels (also the whole-sheet
// block's); nothing without a usable resolution.
void AppendPointsToPixelsScale(const WatermarkPageContext& context, std::string& text);
// BuildImageRotation, then BuildImageMirror.
void BuildImageTransform(const WatermarkPageContext& context, std::string& text);
void BuildImageRotation(const WatermarkPageContext& context, std::string& text);
void BuildImageMirror(const WatermarkPageContext& context, std::string& text);

// ---- Output paper (booklet, fit to new page) --------------------------------

// The booklet's sheet paper for the document paper; false with several
// pages per sheet or when a setting cannot be read.
bool GetBookletOutputPaper(const WatermarkPageContext& context, std::string& paper);
// One page per sheet and an output paper other than the document paper.
bool IsOutputPaperDifferent(const WatermarkPageContext& context);
// Whole percent of the output paper against the document paper; 0 when
// either cannot be had.
int32_t GetOutputScalePercent(const WatermarkPageContext& context);
// The output paper's printable area and size in micrometres (in the page's
// orientation); the document paper's own when the output paper is not
// different.  False when the description does not give them.
bool GetOutputImageableAreaMicrometres(const WatermarkPageContext& context, RECT& area);
bool GetOutputImageableAreaDevice(const WatermarkPageContext& context, RECT& area);
bool GetOutputPaperSizeMicrometres(const WatermarkPageContext& context, SIZE& size);

// The whole block for a page shrunk onto another output paper.  Appends
// nothing and answers false when the watermark record cannot be read, the
// resolution is unusable, or the output paper's scale or geometry cannot be
// had (the caller then places the watermark on the document page instead).
bool AppendScaledPaperWatermarkBlock(const WatermarkPageContext& context, std::string& text);

// ---- Shared by the block builders -------------------------------------------

// The current watermark's record, read afresh into a zeroed record.
bool ReadWatermarkRecord(const WatermarkPageContext& context, WatermarkRecord& record);
// `line` and CR LF.
void AppendLine(std::string& text, const std::string& line);
// The generator's drawing for the given paper, nothing without a generator.
void AppendGeneratedDrawing(const WatermarkPageContext& context, const SIZE& paperSize,
                            const RECT& imageableArea, std::string& text);

}  // namespace Zqpf
