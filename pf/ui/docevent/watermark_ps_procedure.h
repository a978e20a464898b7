// The PostScript watermark of a page under the PostScript core driver.  The
// watermark is not drawn by the application: at the start of every page the
// page-start event asks for three texts and sends each at its own injection
// point of the job:
//   - the background text at the end of the page set-up, under the page's
//     own content;
//   - the procedure text with the first page only, at the end of the
//     document set-up: it defines "DrawWatermark" in globaldict, so that a
//     text watermark drawn the same on every page is sent once;
//   - the foreground text at the showpage point, over the page's content.
//
// These decide which pages get a watermark and which block form carries it
// (standard, whole sheet, or shrunk onto another output paper), and whether
// the block calls "DrawWatermark" or holds the drawing itself.  The drawing
// comes from the page's job generator; the placement lines from
// watermark_placement.h.
//
// The texts are 8-bit ASCII, every line ends with CR LF, and every
// operation only appends to the caller's text (possibly nothing).  None
// keeps state between calls.
#pragma once

#include <string>

#include "ui/docevent/watermark_placement.h"

namespace Zqpf {

// The page's background block, or nothing.
void BuildBackgroundWatermarkText(const WatermarkPageContext& context, std::string& text);
// The definition of "DrawWatermark" (first page only), or nothing.
void BuildWatermarkProcedureText(const WatermarkPageContext& context, std::string& text);
// The page's foreground block, or nothing.
void BuildForegroundWatermarkText(const WatermarkPageContext& context, std::string& text);

// The standard block: the placement lines in the core driver's page
// coordinates, then the drawing.
void AppendWatermarkBlock(const WatermarkPageContext& context, std::string& text);
// The foreground block of one page per sheet: its own coordinates on the
// whole sheet.  Nothing unless "MultipleUp" is "None".
void AppendSheetWatermarkBlock(const WatermarkPageContext& context, std::string& text);
// The drawing inside a block: a call of "DrawWatermark" where the procedure
// is defined for the job, else the text drawn in place.
void AppendTextWatermarkDrawing(const WatermarkPageContext& context, std::string& text);
void AppendBitmapWatermarkDrawing(const WatermarkPageContext& context, std::string& text);

}  // namespace Zqpf
