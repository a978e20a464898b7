/*
 * Turns a page's settings and paper measurements into PostScript lines that position its
 * watermark. Measurements travel one way: tenths of a millimetre or micrometres from the context,
 * axes exchanged where the sheet is turned, then device pixels, then text appended to the caller's
 * string. BuildPlacementText serves ordinary and N-up pages, while AppendScaledPaperWatermarkBlock
 * writes a complete block for a page shrunk onto another paper. The row builders share no state
 * beyond the context and the string and reread their settings on each call, but the order of their
 * output matters, because each coordinate line changes the meaning of the lines after it.
 */
#include "ui/docevent/watermark_placement.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "framework/items/handover/watermark_record.h"
#include "ui/watermark/watermark_info.h"

namespace Zqpf {

namespace {

constexpr char kCrLf[] = "\r\n";
// The output-paper option that stands for the document paper itself.
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";

// The settings that decide the placement, read once per line builder.
struct Layout {
    bool nUp = false;     // "MultipleUp" is not "None"
    bool group4 = false;  // 4-up, 9-up, 16-up
    bool group2 = false;  // 2-up, 6-up
    // Not the opposite of `off`: with an unreadable option, or one other than "On" and "Off", both
    // flags are false, and the rows test them separately.
    bool repeat = false;  // "wmRepeatOnWholePage" "On"
    bool off = false;     // "wmRepeatOnWholePage" "Off"
    bool background = false;
    bool mixed = false;
    bool landscape = false;
};

Layout ReadLayout(const WatermarkPageContext& context) {
    Layout layout;
    // Any readable option but "None" counts as N-up, even one that belongs to neither group below;
    // such a page gets sheet lines but is never rotated by IsSheetRotated.
    layout.nUp = !OptionEquals(context, "MultipleUp", "None");
    layout.group4 = OptionEquals(context, "MultipleUp", "4Up") ||
                    OptionEquals(context, "MultipleUp", "9Up") ||
                    OptionEquals(context, "MultipleUp", "16Up");
    layout.group2 =
        OptionEquals(context, "MultipleUp", "2Up") || OptionEquals(context, "MultipleUp", "6Up");
    layout.repeat = OptionEquals(context, "wmRepeatOnWholePage", "On");
    layout.off = OptionEquals(context, "wmRepeatOnWholePage", "Off");
    layout.background = OptionEquals(context, "WatermarkOptions", "Background");
    layout.mixed = OptionEquals(context, "EnableMixSizePrint", "True");
    layout.landscape = context.landscape;
    return layout;
}

// With whole-sheet repetition on 2-up and 6-up the sheet is turned by 90
// degrees against the page, so the sheet's axes are the page's exchanged
// the other way round.
bool IsSwapped(const Layout& layout) {
    // Example: a portrait 2-up page with repetition is swapped and a landscape one is not; without
    // repetition, or on 4-up, 9-up and 16-up, the answer is simply `landscape`.
    return layout.repeat && layout.group2 ? !layout.landscape : layout.landscape;
}

// The sheet lines (translate or rotate, then scale) belong to N-up pages
// whose watermark covers the sheet or lies over the page.
bool HasSheetLines(const Layout& layout) {
    // A background without whole-sheet repetition gets none of these lines and stays in the page
    // coordinates already in force.
    return layout.nUp && (!layout.background || layout.repeat);
}

// For the grouped N-up options this gives the same answer as IsSwapped, so the "90 rotate" line
// and the exchanged paper axes go together. Change one and the other must follow.
bool IsSheetRotated(const Layout& layout) {
    return (layout.group4 && layout.landscape) ||
           (layout.group2 && !layout.landscape && layout.repeat) ||
           (layout.group2 && layout.landscape && !layout.repeat);
}

// A double as a LONG, cut to the type's range (NaN as 0).
LONG ToLong(double value) {
    // NaN is the one value unequal to itself. It and the range ends must be caught before the
    // cast, since converting a double that does not fit the integer type is undefined behaviour.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<LONG>(value);
}

std::string Int(long long value) { return std::to_string(value); }

// Fixed-point text with `decimals` decimals, rounded as printf rounds, in no
// locale.
std::string Fixed(double value, int decimals) {
    // Large enough for any double in fixed notation at the few decimals used here: up to 309
    // digits before the point, plus a sign, the point and the decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

// The scale from points to device pixels, divided in single precision.
float PointsPerPixel(int32_t resolution) { return 72.0f / static_cast<float>(resolution); }

// The option in the job DEVMODE; an empty option reads as none.
bool ReadOptionFromDevmode(const WatermarkPageContext& context, const char* feature,
                           std::string& option) {
    // `option` is written only on success, so a caller's earlier value survives a failed read.
    if (context.settings == nullptr || context.devmode == nullptr) return false;
    // The public part of the DEVMODE plus the driver's private bytes behind it, the full length of
    // the block the settings view may look into.
    const DWORD size = static_cast<DWORD>(context.devmode->dmSize) + context.devmode->dmDriverExtra;
    const char* text = nullptr;
    if (context.settings->GetOptionFromDevmode(context.devmode, size, feature, &text) != S_OK ||
        text == nullptr || *text == '\0') {
        return false;
    }
    option = text;
    return true;
}

bool ReadDocumentPaper(const WatermarkPageContext& context, std::string& paper) {
    return ReadOptionFromDevmode(context, "PaperSize", paper);
}

// "SameAsPaperSize" names no paper of its own: it is the document paper,
// and comparing the two names would take the page as shrunk.
bool ResolveSameAsPaper(const WatermarkPageContext& context, std::string& paper) {
    // Any other name, an empty one included, passes through unchanged and counts as resolved;
    // callers that need a real name must still check for an empty one.
    if (paper != kSameAsPaperSize) return true;
    return ReadDocumentPaper(context, paper);
}

// The paper the page is printed on, as the job DEVMODE names it.
bool ReadOutputPaper(const WatermarkPageContext& context, std::string& paper) {
    // Booklet takes precedence over fit-to-new-page. With neither switched on this reads
    // "PaperSize", the document paper itself, and IsOutputPaperDifferent then answers false.
    if (OptionEquals(context, "BookletLayout", "On")) return GetBookletOutputPaper(context, paper);
    const char* feature =
        OptionEquals(context, "FitToNewPage", "On") ? "OutputPaperSize" : "PaperSize";
    if (!ReadOptionFromDevmode(context, feature, paper)) return false;
    return ResolveSameAsPaper(context, paper);
}

// The output paper's option name whose description attributes give its
// geometry; empty when it cannot be read.
std::string OutputPaperForGeometry(const WatermarkPageContext& context) {
    // Unlike ReadOutputPaper, this takes "OutputPaperSize" from the settings view instead of the
    // job DEVMODE. `context.settings` must not be null here; the callers check it first.
    std::string paper;
    if (OptionEquals(context, "BookletLayout", "On")) {
        if (!GetBookletOutputPaper(context, paper)) paper.clear();
    } else if (context.settings->GetOptionString("OutputPaperSize", paper) != S_OK) {
        paper.clear();
    }
    if (!ResolveSameAsPaper(context, paper)) paper.clear();
    return paper;
}

LONG Decimal(const std::string& text) {
    // Parses the leading number and ignores what follows, so "4233.5" gives 4233 and text without
    // digits gives 0. The range checks matter where `long` is 64 bits wide; where it has 32 bits,
    // strtol itself stops at the limits.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(value);
}

// At least `count` decimal values of an option attribute.
bool ReadOptionValues(const WatermarkPageContext& context, const char* feature,
                      const std::string& option, const char* name, size_t count,
                      std::vector<LONG>& values) {
    // An empty name means that the paper could not be determined. Extra attribute values are
    // ignored, and `values` stays untouched when the answer is false.
    if (option.empty()) return false;
    std::vector<std::string> texts;
    if (context.settings->GetOptionDDAttribute(feature, option, name, texts) != S_OK ||
        texts.size() < count) {
        return false;
    }
    values.clear();
    for (size_t i = 0; i < count; ++i) values.push_back(Decimal(texts[i]));
    return true;
}

// Converts the four edges separately, so a width taken from the result is the difference of two
// rounded edges and can differ by a pixel from the width converted on its own.
RECT ToDevice(const RECT& area, int32_t resolution) {
    return RECT{MicrometresToDevicePixels(area.left, resolution),
                MicrometresToDevicePixels(area.top, resolution),
                MicrometresToDevicePixels(area.right, resolution),
                MicrometresToDevicePixels(area.bottom, resolution)};
}

std::string RectClipLine(LONG x, LONG y, LONG width, LONG height) {
    return Int(x) + ' ' + Int(y) + ' ' + Int(width) + ' ' + Int(height) + " rectclip";
}

}  // namespace

// ---- Settings ---------------------------------------------------------------

bool OptionEquals(const WatermarkPageContext& context, const char* feature, const char* option) {
    if (context.settings == nullptr || feature == nullptr || option == nullptr) return false;
    std::string current;
    // The settings view wins whenever its call succeeds, even with an empty answer; the DEVMODE is
    // consulted only after a failure.
    if (context.settings->GetOptionString(feature, current) != S_OK &&
        !ReadOptionFromDevmode(context, feature, current)) {
        return false;
    }
    return current == option;
}

uint16_t GetPagesPerSheet(const WatermarkPageContext& context) {
    if (context.settings == nullptr) return 1;
    std::string option;
    // There is no fallback to the DEVMODE here, in contrast to OptionEquals: a setting the view
    // cannot give means one page per sheet.
    if (context.settings->GetOptionString("MultipleUp", option) != S_OK) option.clear();
    if (option == "2Up") return 2;
    if (option == "4Up") return 4;
    if (option == "6Up") return 6;
    if (option == "9Up") return 9;
    if (option == "16Up") return 16;
    return 1;
}

bool IsWatermarkProcedureCondition(const WatermarkPageContext& context) {
    // The two tests treat an unreadable setting differently: a missing "EnableMixSizePrint" does
    // not prevent the procedure, a missing "wmRepeatOnWholePage" does.
    return !OptionEquals(context, "EnableMixSizePrint", "True") &&
           OptionEquals(context, "wmRepeatOnWholePage", "Off");
}

// ---- Geometry ---------------------------------------------------------------

LONG MicrometresToDevicePixels(LONG micrometres, int32_t resolution) {
    // The unsigned product keeps large papers at high resolutions from
    // overflowing; its quotient always fits a LONG.
    const uint32_t product = static_cast<uint32_t>(micrometres) * static_cast<uint32_t>(resolution);
    // Example: 210000 micrometres at 600 dpi give the product 126000000, then 126000, then about
    // 4960.63; adding the half and cutting yields 4961 pixels.
    const float pixels = static_cast<float>(product) / 1000.0f / 25.4f;
    return static_cast<LONG>(std::trunc(static_cast<double>(pixels) + 0.5));
}

SIZE GetPaperSizeMicrometres(const WatermarkPageContext& context) {
    // A tenth of a millimetre is 100 micrometres, so an A4 width of 2100 becomes 210000. Widening
    // to LONG first keeps the product out of the 16-bit range.
    SIZE size{static_cast<LONG>(context.paperWidth) * 100,
              static_cast<LONG>(context.paperLength) * 100};
    if (IsSwapped(ReadLayout(context))) std::swap(size.cx, size.cy);
    return size;
}

SIZE GetPaperSizeDevice(const WatermarkPageContext& context) {
    const SIZE size = GetPaperSizeMicrometres(context);
    return SIZE{MicrometresToDevicePixels(size.cx, context.resolution),
                MicrometresToDevicePixels(size.cy, context.resolution)};
}

RECT GetImageableAreaMicrometres(const WatermarkPageContext& context) {
    RECT area = context.imageableArea;
    // Exchanges the axes without mirroring: (4000, 5000, 206000, 292000) becomes (5000, 4000,
    // 292000, 206000). It uses the same test as the paper size, so the area keeps lying inside the
    // paper.
    if (IsSwapped(ReadLayout(context))) {
        std::swap(area.left, area.top);
        std::swap(area.right, area.bottom);
    }
    return area;
}

RECT GetImageableAreaDevice(const WatermarkPageContext& context) {
    return ToDevice(GetImageableAreaMicrometres(context), context.resolution);
}

// ---- Placement lines --------------------------------------------------------

void BuildPlacementText(const WatermarkPageContext& context, std::string& text) {
    // The order is binding. "initclip" must precede the area clip, which can only narrow the
    // current clip, and "initmatrix" discards any coordinate change made before it, so the sheet
    // lines follow it. The area clip comes after the scale because its numbers are device pixels.
    // The image transform is last: a clip already set is not turned or mirrored by it.
    BuildAreaOriginShift(context, text);
    BuildInitClip(context, text);
    BuildInitMatrix(context, text);
    BuildSheetTranslate(context, text);
    BuildSheetRotate(context, text);
    BuildSheetScale(context, text);
    BuildAreaClip(context, text);
    BuildImageTransform(context, text);
}

void BuildAreaOriginShift(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // Written for pages that are not N-up, and on N-up for a background with repetition "Off" or
    // for mixed paper sizes with repetition not "Off". It moves the origin from the printable
    // area's corner back to the paper's, from which the later rows measure.
    if (l.nUp && !(l.off && l.background) && !(!l.off && l.mixed)) return;
    const RECT area = GetImageableAreaDevice(context);
    // Device pixels from the conversion are never negative.
    AppendLine(text, "-" + Int(area.left) + " -" + Int(area.top) + " translate");
}

void BuildInitClip(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // Lifts the clip to the page's own cell, which would otherwise cut off a watermark meant for
    // the whole sheet.
    if (l.nUp && l.repeat) AppendLine(text, "initclip");
}

void BuildInitMatrix(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // Returns to PostScript's default coordinates: points, origin at the lower left, y upwards.
    // The sheet rows that follow turn these into pixels with y downwards.
    if (l.nUp && l.repeat) AppendLine(text, "initmatrix");
}

void BuildSheetTranslate(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // A rotated sheet needs no shift: after "90 rotate" and the scale with its negative y, x runs
    // up the sheet and y to the right, so the sheet already lies in the positive quadrant. Without
    // the rotation the origin has to move to the top edge before y is flipped. Mixed sizes in
    // landscape skip the shift but still get the scale.
    if (!HasSheetLines(l) || IsSheetRotated(l) || (l.mixed && l.landscape)) return;
    // The sheet height in points: the page's length, or with the sheet
    // turned against the page on 2-up and 6-up its width.
    const int16_t tenths = l.repeat && l.group2
                               ? (l.landscape ? context.paperLength : context.paperWidth)
                               : (l.landscape ? context.paperWidth : context.paperLength);
    const double inch = static_cast<double>(25.4f);
    // Example: a portrait A4 length of 2970 tenths is 297 mm, about 841.89 points, which rounds to
    // "0 842 translate".
    const LONG height = ToLong(std::trunc(tenths / 10.0 / inch * 72.0 + 0.5));
    AppendLine(text, "0 " + Int(height) + " translate ");
}

void BuildSheetRotate(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // Takes the place of the translate row: the two conditions exclude each other, so a sheet
    // never gets both lines.
    if (HasSheetLines(l) && IsSheetRotated(l)) AppendLine(text, "90 rotate ");
}

void BuildSheetScale(const WatermarkPageContext& context, std::string& text) {
    if (HasSheetLines(ReadLayout(context))) AppendPointsToPixelsScale(context, text);
}

void AppendPointsToPixelsScale(const WatermarkPageContext& context, std::string& text) {
    if (context.resolution <= 0) return;
    // Example: 600 dpi gives 72 / 600 and the line "0.12 -0.12 scale". The negative second factor
    // makes y run downwards, as in the drawing's pixel coordinates.
    const double scale = PointsPerPixel(context.resolution);
    AppendLine(text, Fixed(scale, 2) + " -" + Fixed(scale, 2) + " scale");
}

void BuildAreaClip(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    // On N-up without repetition no clip is added, so the one already in force stays. Otherwise
    // the rectangle is measured from the paper's corner, where the origin shift or the sheet rows
    // have put the origin.
    if (l.nUp && !l.repeat) return;
    const RECT area = GetImageableAreaDevice(context);
    AppendLine(text,
               RectClipLine(area.left, area.top, area.right - area.left, area.bottom - area.top));
}

void BuildImageTransform(const WatermarkPageContext& context, std::string& text) {
    BuildImageRotation(context, text);
    BuildImageMirror(context, text);
}

void BuildImageRotation(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    if (l.mixed || OptionEquals(context, "ImageRotation", "Off")) return;
    // A background under several pages is drawn once per sheet and is not
    // turned with the pages.
    if (l.background && (context.pagesPerSheet == 1 || !l.repeat)) return;
    // "Portrait" turns only portrait pages and "Landscape" only landscape ones; any other option
    // except "Off" turns both.
    if (l.landscape && OptionEquals(context, "ImageRotation", "Portrait")) return;
    if (!l.landscape && OptionEquals(context, "ImageRotation", "Landscape")) return;
    const SIZE paper = GetPaperSizeDevice(context);
    // Turning by 180 degrees about the origin would throw the drawing off the paper. Moving to the
    // opposite corner first sends a point (x, y) to (width - x, height - y), so the paper lands on
    // itself.
    AppendLine(text, Int(paper.cx) + ' ' + Int(paper.cy) + " translate");
    AppendLine(text, "180 rotate");
}

void BuildImageMirror(const WatermarkPageContext& context, std::string& text) {
    const Layout l = ReadLayout(context);
    if (l.mixed || l.background || OptionEquals(context, "MirroringImage", "False")) return;
    const SIZE paper = GetPaperSizeDevice(context);
    // A landscape page is flipped top to bottom, a portrait page left to right. The translate by
    // the full paper extent brings the negative coordinates back onto the paper: in portrait, x
    // becomes width - x.
    if (l.landscape) {
        AppendLine(text, "0 " + Int(paper.cy) + " translate");
        AppendLine(text, "1 -1 scale");
    } else {
        AppendLine(text, Int(paper.cx) + " 0 translate");
        AppendLine(text, "-1 1 scale");
    }
}

// ---- Output paper -----------------------------------------------------------

bool GetBookletOutputPaper(const WatermarkPageContext& context, std::string& paper) {
    // The booklet setting comes from the settings view and the document paper from the job
    // DEVMODE; both must be readable before the signature paper is looked up.
    if (context.settings == nullptr || GetPagesPerSheet(context) != 1) return false;
    std::string booklet;
    if (context.settings->GetOptionString("BookletOutputPaperSize", booklet) != S_OK) return false;
    std::string document;
    if (!ReadDocumentPaper(context, document)) return false;
    return GetBookletSignaturePaperSize(context.settings, document, booklet, paper);
}

bool IsOutputPaperDifferent(const WatermarkPageContext& context) {
    if (context.settings == nullptr || GetPagesPerSheet(context) != 1) return false;
    std::string document, output;
    // An unreadable paper counts as not different, so the geometry functions below then use the
    // document paper's own values. The comparison is by option name, not by dimensions.
    if (!ReadDocumentPaper(context, document) || !ReadOutputPaper(context, output)) return false;
    return document != output;
}

int32_t GetOutputScalePercent(const WatermarkPageContext& context) {
    if (context.settings == nullptr) return 0;
    std::string document, output;
    if (!ReadDocumentPaper(context, document) || !ReadOutputPaper(context, output)) return 0;
    const DWORD percent = CPaperInfo::GetScalePercent(context.settings, document, output);
    // Cutting the unsigned value at INT32_MAX keeps a huge percentage from turning negative, which
    // the caller would take for a missing scale.
    return percent > static_cast<DWORD>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(percent);
}

bool GetOutputImageableAreaMicrometres(const WatermarkPageContext& context, RECT& area) {
    if (context.settings == nullptr) return false;
    if (!IsOutputPaperDifferent(context)) {
        area = GetImageableAreaMicrometres(context);
        return true;
    }
    std::vector<LONG> v;
    if (!ReadOptionValues(context, "PaperSize", OutputPaperForGeometry(context), "ImageableArea", 4,
                          v)) {
        return false;
    }
    // The attribute gives bottom, top, right, left of the portrait paper.
    area = context.landscape ? RECT{v[1], v[3], v[0], v[2]} : RECT{v[3], v[1], v[2], v[0]};
    return true;
}

bool GetOutputImageableAreaDevice(const WatermarkPageContext& context, RECT& area) {
    RECT micrometres{};
    if (!GetOutputImageableAreaMicrometres(context, micrometres)) return false;
    area = ToDevice(micrometres, context.resolution);
    return true;
}

bool GetOutputPaperSizeMicrometres(const WatermarkPageContext& context, SIZE& size) {
    if (context.settings == nullptr) return false;
    if (!IsOutputPaperDifferent(context)) {
        size = GetPaperSizeMicrometres(context);
        return true;
    }
    const std::string paper = OutputPaperForGeometry(context);
    std::vector<LONG> v;
    // The paper names of the output paper are those of "PaperSize", which
    // carries their dimensions where "OutputPaperSize" has none.
    if (!ReadOptionValues(context, "OutputPaperSize", paper, "PaperDimension", 2, v) &&
        !ReadOptionValues(context, "PaperSize", paper, "PaperDimension", 2, v)) {
        return false;
    }
    // The dimensions are width, then height of the portrait paper, so landscape exchanges them.
    size = context.landscape ? SIZE{v[1], v[0]} : SIZE{v[0], v[1]};
    return true;
}

bool AppendScaledPaperWatermarkBlock(const WatermarkPageContext& context, std::string& text) {
    if (context.settings == nullptr || context.resolution <= 0) return false;
    WatermarkRecord record{};
    if (!ReadWatermarkRecord(context, record)) return false;
    // Without a scale the page's shrinking is unknown: every division below
    // would have no sound result.
    const int32_t percent = GetOutputScalePercent(context);
    // This and the other checks come before the first line is built, so a refusal leaves `text` as
    // it was and the caller can still place the watermark another way.
    if (percent <= 0) return false;
    RECT out{};
    if (!GetOutputImageableAreaDevice(context, out)) return false;
    const bool repeat = OptionEquals(context, "wmRepeatOnWholePage", "On");
    SIZE outPaperUm{};
    RECT outAreaUm{};
    if (repeat && (!GetOutputPaperSizeMicrometres(context, outPaperUm) ||
                   !GetOutputImageableAreaMicrometres(context, outAreaUm))) {
        return false;
    }

    // The block is bracketed by "gsave" and "grestore", so its clip and coordinate changes end
    // with it and do not reach the page content.
    std::string block;
    AppendLine(block, "gsave");
    // Dividing by this factor turns output-paper pixels into page pixels: at 50 percent, one
    // output pixel covers two page pixels.
    const double a = percent / 100.0;
    const RECT page = GetImageableAreaDevice(context);
    const double ow = static_cast<double>(out.right) - out.left;
    const double oh = static_cast<double>(out.bottom) - out.top;
    const double pw = static_cast<double>(page.right) - page.left;
    const double ph = static_cast<double>(page.bottom) - page.top;
    // The output paper's printable area in the shrunk page's coordinates,
    // centred on the page's own.
    const LONG x = ToLong(-std::fabs(std::trunc(ow * 0.5 / a - pw * 0.5 + 0.5)));
    const LONG y = ToLong(-std::fabs(std::trunc(oh * 0.5 / a - ph * 0.5 + 0.5)));
    const LONG w = ToLong(std::trunc(ow / a + 0.5));
    const LONG h = ToLong(std::trunc(oh / a + 0.5));
    AppendLine(block, RectClipLine(x, y, w, h));
    // Repetition draws for the whole output paper in its own pixels. Continuing the example with
    // `out.left` 100, the translate is -20 - 200 = -220 and the scale 2.00, so the area's left
    // edge lands at 100 x 2 - 220 = -20, exactly on the clip.
    if (repeat) {
        AppendLine(block,
                   Fixed(x - out.left / a, 0) + ' ' + Fixed(y - out.top / a, 0) + " translate");
        AppendLine(block, Fixed(1.0 / a, 2) + ' ' + Fixed(1.0 / a, 2) + " scale");
        AppendGeneratedDrawing(context, outPaperUm, outAreaUm, block);
    } else {
        // Widened before negation, because the lowest LONG has no positive counterpart in 32 bits.
        AppendLine(block, Int(-static_cast<long long>(out.left)) + ' ' +
                              Int(-static_cast<long long>(out.top)) + " translate");
        AppendLine(block, "0 0 translate ");
        const bool asText = record.type == kWatermarkText || record.type == kWatermarkTimeStamp;
        // The procedure draws text only, so other watermark types take the generated drawing, laid
        // out for the document page. The job must already have defined "DrawWatermark" when this
        // line runs.
        if (asText && IsWatermarkProcedureCondition(context)) {
            AppendLine(block, "DrawWatermark");
        } else {
            AppendGeneratedDrawing(context, GetPaperSizeMicrometres(context),
                                   GetImageableAreaMicrometres(context), block);
        }
    }
    // The drawing need not end with a line break; without this one its last token could run into
    // "grestore".
    block += kCrLf;
    AppendLine(block, "grestore");
    text += block;
    return true;
}

// ---- Shared -----------------------------------------------------------------

bool ReadWatermarkRecord(const WatermarkPageContext& context, WatermarkRecord& record) {
    if (context.settings == nullptr) return false;
    // Cleared before the read, so no field of a previous watermark remains even if reading fails.
    record = WatermarkRecord{};
    CWatermarkInfo info(context.settings);
    return info.GetRecord(record);
}

void AppendLine(std::string& text, const std::string& line) {
    text += line;
    text += kCrLf;
}

void AppendGeneratedDrawing(const WatermarkPageContext& context, const SIZE& paperSize,
                            const RECT& imageableArea, std::string& text) {
    if (context.generator == nullptr) return;
    // An empty answer adds nothing, and the surrounding block stays valid PostScript without a
    // drawing.
    text += context.generator->GenerateDrawing(context.settings, paperSize, imageableArea,
                                               context.printer, context.devmode);
}

}  // namespace Zqpf
