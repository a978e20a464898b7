#include "ui/docevent/watermark_ps_procedure.h"

#include <cmath>

#include "framework/devicemodel/feature_set_switches.h"
#include "framework/items/handover/watermark_record.h"

namespace Zqpf {

namespace {

constexpr char kProcedureName[] = "DrawWatermark";

bool IsTextType(int32_t type) { return type == kWatermarkText || type == kWatermarkTimeStamp; }

// Pages of one sheet; a context without a count is one page per sheet, so
// that no page index is divided by zero.
uint16_t SheetPages(const WatermarkPageContext& context) {
    return context.pagesPerSheet == 0 ? 1 : context.pagesPerSheet;
}

// The drawing by record type; a type outside the known ones draws nothing.
void AppendDrawingByType(const WatermarkPageContext& context, int32_t type, std::string& text) {
    if (IsTextType(type)) {
        AppendTextWatermarkDrawing(context, text);
    } else if (type == kWatermarkBitmap) {
        AppendBitmapWatermarkDrawing(context, text);
    }
}

// A block shrunk onto another output paper when the page is; otherwise (or
// when the output paper's geometry cannot be had) false, and the caller
// places the watermark on the document page.
bool AppendScaledBlockIfNeeded(const WatermarkPageContext& context, std::string& text) {
    return IsOutputPaperDifferent(context) && AppendScaledPaperWatermarkBlock(context, text);
}

}  // namespace

void BuildBackgroundWatermarkText(const WatermarkPageContext& context, std::string& text) {
    if (!IsWatermarkSelected(context.settings) ||
        !OptionEquals(context, "WatermarkOptions", "Background")) {
        return;
    }
    if (OptionEquals(context, "WatermarkFirstPageOnly", "On") && context.pageIndex != 0) return;
    // Repeated over the whole sheet, a background is drawn by the sheet's
    // first page only.
    if (OptionEquals(context, "wmRepeatOnWholePage", "On") &&
        context.pageIndex % SheetPages(context) != 0) {
        return;
    }
    if (AppendScaledBlockIfNeeded(context, text)) return;
    AppendWatermarkBlock(context, text);
}

void BuildForegroundWatermarkText(const WatermarkPageContext& context, std::string& text) {
    if (!IsWatermarkSelected(context.settings) ||
        OptionEquals(context, "WatermarkOptions", "Background")) {
        return;
    }
    const uint16_t pages = SheetPages(context);
    if (OptionEquals(context, "WatermarkFirstPageOnly", "On") && context.pageIndex != 0) {
        // Only the pages of the first sheet, and only when the watermark is
        // repeated over that sheet.  An unreadable repetition setting counts
        // as not repeated: first page only must not become every page.
        const bool repeat = OptionEquals(context, "wmRepeatOnWholePage", "On");
        if (!repeat || pages == 1 || context.pageIndex >= pages) return;
    }
    if (AppendScaledBlockIfNeeded(context, text)) return;
    if (pages == 1 && !OptionEquals(context, "EnableMixSizePrint", "True")) {
        AppendSheetWatermarkBlock(context, text);
    } else {
        AppendWatermarkBlock(context, text);
    }
}

void BuildWatermarkProcedureText(const WatermarkPageContext& context, std::string& text) {
    if (context.pageIndex != 0 || !IsWatermarkSelected(context.settings)) return;
    WatermarkRecord record{};
    if (!ReadWatermarkRecord(context, record)) return;
    // The procedure is drawn with the first page's paper: pages of other
    // sizes and whole-sheet repetition draw in place instead.
    if (!IsWatermarkProcedureCondition(context) || !IsTextType(record.type)) return;
    std::string procedure = "\r\n";
    procedure += "currentglobal true setglobal globaldict /";
    procedure += kProcedureName;
    AppendLine(procedure, " {");
    AppendLine(procedure, "gsave");
    AppendGeneratedDrawing(context, GetPaperSizeMicrometres(context),
                           GetImageableAreaMicrometres(context), procedure);
    AppendLine(procedure, "grestore} put setglobal");
    text += procedure;
}

void AppendWatermarkBlock(const WatermarkPageContext& context, std::string& text) {
    if (context.resolution <= 0 || !IsWatermarkSelected(context.settings)) return;
    WatermarkRecord record{};
    if (!ReadWatermarkRecord(context, record)) return;
    std::string block;
    AppendLine(block, "gsave");
    BuildPlacementText(context, block);
    AppendDrawingByType(context, record.type, block);
    AppendLine(block, "grestore");
    text += block;
}

void AppendSheetWatermarkBlock(const WatermarkPageContext& context, std::string& text) {
    if (context.resolution <= 0 || !IsWatermarkSelected(context.settings)) return;
    WatermarkRecord record{};
    if (!ReadWatermarkRecord(context, record)) return;
    if (!OptionEquals(context, "MultipleUp", "None") ||
        OptionEquals(context, "WatermarkOptions", "Background")) {
        return;
    }
    std::string block;
    AppendLine(block, "gsave");
    AppendLine(block, "initclip");
    AppendLine(block, "initmatrix");
    if (context.landscape) {
        AppendLine(block, "90 rotate");
    } else {
        // The sheet height in points, computed in single precision.
        const float micrometres = static_cast<float>(GetPaperSizeMicrometres(context).cy);
        const float points = micrometres * 72.0f / 25.4f / 1000.0f;
        const long long height =
            static_cast<long long>(std::trunc(static_cast<double>(points) + 0.5));
        AppendLine(block, "0 " + std::to_string(height) + " translate");
    }
    AppendPointsToPixelsScale(context, block);
    const RECT area = GetImageableAreaDevice(context);
    AppendLine(block, std::to_string(area.left) + ' ' + std::to_string(area.top) + ' ' +
                          std::to_string(area.right - area.left) + ' ' +
                          std::to_string(area.bottom - area.top) + " rectclip");
    BuildImageTransform(context, block);
    AppendDrawingByType(context, record.type, block);
    AppendLine(block, "grestore");
    text += block;
}

void AppendTextWatermarkDrawing(const WatermarkPageContext& context, std::string& text) {
    if (IsWatermarkProcedureCondition(context)) {
        AppendLine(text, kProcedureName);
        return;
    }
    AppendLine(text, std::string("%%") + kProcedureName);
    AppendGeneratedDrawing(context, GetPaperSizeMicrometres(context),
                           GetImageableAreaMicrometres(context), text);
    text += "\r\n";
}

void AppendBitmapWatermarkDrawing(const WatermarkPageContext& context, std::string& text) {
    AppendGeneratedDrawing(context, GetPaperSizeMicrometres(context),
                           GetImageableAreaMicrometres(context), text);
    text += "\r\n";
}

}  // namespace Zqpf
