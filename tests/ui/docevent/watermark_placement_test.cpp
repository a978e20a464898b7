/*
 * Checks the PostScript lines that put a watermark in its place on the sheet: clip, origin shift,
 * turn, mirror and scale, and the block used when the job is fitted to another paper. Each test
 * takes a PsWatermark, whose context points at a fake settings view, a job DEVMODE and a generator
 * that records its calls, changes a few options and compares the text produced to the byte. Most
 * expected numbers come from A4 with 4 mm margins at 600 dots per inch. Options stay set from one
 * assertion to the next within a test, so the order of the steps matters.
 */
#include "ui/docevent/watermark_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/devicemodel/finishing_helpers.h"
#include "ui/docevent/ps_watermark_support.h"

namespace {

using pswmtest::PsWatermark;
using namespace Zqpf;

// Starts from an empty string, so a table row is compared with the lines of one call alone.
std::string Placement(const WatermarkPageContext& context) {
    std::string text;
    BuildPlacementText(context, text);
    return text;
}

TEST(WatermarkPixels, RoundsAsThePageSetUpDoes) {
    struct Case {
        LONG micrometres;
        int32_t resolution;
        LONG pixels;
    };
    // The count is micrometres times resolution over 25400, to the nearest whole pixel: 4000 * 600
    // / 25400 = 94.49 gives 94. These rows all have a fraction below one half; rounding up shows
    // in the paper sizes further down, where 210000 at 600 is 4960.63 and gives 4961. In the last
    // row the product is 3,600,000,000, above the signed 32-bit limit of 2,147,483,647.
    const Case cases[] = {
        {4000, 600, 94},
        {206000, 600, 4866},
        {293000, 600, 6921},
        {210000, 300, 2480},
        {0, 600, 0},
        {206000, 0, 0},
        // 3 m at 1200 dots per inch overflows a signed product.
        {3000000, 1200, 141732},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MicrometresToDevicePixels(c.micrometres, c.resolution), c.pixels)
            << c.micrometres << " at " << c.resolution;
    }
    // Outside values give some pixel count, never a negative one.
    EXPECT_GE(MicrometresToDevicePixels(INT32_MIN, 600), 0);
    // Unlike MicrometresToScreenPixels, which keeps the sign of its input, this conversion must
    // not give a negative result.
    EXPECT_GE(MicrometresToDevicePixels(-1, -1), 0);
}

TEST(WatermarkOptionEquals, SettingsFirstThenTheJobDevmode) {
    PsWatermark w;
    EXPECT_TRUE(OptionEquals(w.context, "MultipleUp", "None"));
    EXPECT_FALSE(OptionEquals(w.context, "MultipleUp", "none"));  // case counts

    // Not in the settings view: the DEVMODE answers, with its whole size
    // counted in 32 bits.
    w.m.Forget("MultipleUp");
    // The two sizes are 16-bit fields, and their sum of 70000 does not fit in 16 bits: added there
    // it would wrap to 4464 and the lookup would be told of too short a DEVMODE.
    w.devmode.dmSize = 60000;
    w.devmode.dmDriverExtra = 10000;
    w.m.devmodeOptions["MultipleUp"] = "4Up";
    EXPECT_TRUE(OptionEquals(w.context, "MultipleUp", "4Up"));
    EXPECT_EQ(w.m.lastDevmode, &w.devmode);
    EXPECT_EQ(w.m.lastDevmodeSize, 70000u);

    // An empty answer must not equal an empty expected value, or an option without a value would
    // pass as a match.
    w.m.devmodeOptions["MultipleUp"] = "";
    EXPECT_FALSE(OptionEquals(w.context, "MultipleUp", ""));  // empty is unreadable
    w.m.devmodeOptions.erase("MultipleUp");
    EXPECT_FALSE(OptionEquals(w.context, "MultipleUp", "4Up"));

    // The option is put back among the DEVMODE's answers on the next line, so the false result can
    // only come from the null pointer. The null settings pointer after it must likewise answer
    // false and not be followed.
    w.context.devmode = nullptr;
    w.m.devmodeOptions["MultipleUp"] = "4Up";
    EXPECT_FALSE(OptionEquals(w.context, "MultipleUp", "4Up"));
    w.context.settings = nullptr;
    EXPECT_FALSE(OptionEquals(w.context, "MultipleUp", "4Up"));
}

// Names match exactly, and whatever is not in the list counts as one page: "8Up", "4up" and the
// empty name all give 1. The placement lines differ here, since they treat "8Up" as several pages.
TEST(WatermarkPagesPerSheet, MapsTheLayoutNames) {
    PsWatermark w;
    const std::pair<const char*, uint16_t> cases[] = {{"None", 1}, {"2Up", 2}, {"4Up", 4},
                                                      {"6Up", 6},  {"9Up", 9}, {"16Up", 16},
                                                      {"8Up", 1},  {"4up", 1}, {"", 1}};
    for (const auto& [name, pages] : cases) {
        w.m.SetCurrent("MultipleUp", name);
        EXPECT_EQ(GetPagesPerSheet(w.context), pages) << name;
    }
    // An unreadable layout also falls back to one page, so a caller gets a usable count and not
    // zero.
    w.m.Forget("MultipleUp");
    EXPECT_EQ(GetPagesPerSheet(w.context), 1);
}

TEST(WatermarkPaperGeometry, AxesExchangeWhereTheSheetTurns) {
    PsWatermark w;
    auto size = GetPaperSizeMicrometres(w.context);
    EXPECT_EQ(size.cx, 210000);
    EXPECT_EQ(size.cy, 297000);
    RECT area = GetImageableAreaDevice(w.context);
    EXPECT_EQ(area.left, 94);
    EXPECT_EQ(area.right, 4866);
    EXPECT_EQ(area.bottom, 6921);

    // In landscape the two axes change places for the paper and the printable area alike: 206000
    // by 293000 becomes 293000 by 206000.
    w.SetLandscape();
    size = GetPaperSizeMicrometres(w.context);
    EXPECT_EQ(size.cx, 297000);
    EXPECT_EQ(size.cy, 210000);
    area = GetImageableAreaMicrometres(w.context);
    EXPECT_EQ(area.right, 293000);
    EXPECT_EQ(area.bottom, 206000);

    // Whole-sheet repetition on 2-up turns the sheet against the page.
    w.SetLayout("2Up");
    // The page is still landscape here, so the turn for 2-up and the turn for landscape cancel out
    // and the width is 210000 again. With landscape off only the 2-up turn is left, which gives
    // 7016 by 4961 pixels.
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    size = GetPaperSizeMicrometres(w.context);
    EXPECT_EQ(size.cx, 210000);
    w.context.landscape = false;
    size = GetPaperSizeDevice(w.context);
    EXPECT_EQ(size.cx, 7016);
    EXPECT_EQ(size.cy, 4961);
}

// The placement lines by layout, repetition, background, mixed sizes and
// orientation, on A4 at 600 dots per inch (no rotation, no mirror).
TEST(WatermarkPlacement, LinesByLayout) {
    // Moves the origin from the corner of the printable area to the corner of the paper, 4 mm or
    // 94 pixels away. The clip can then start at 94 94, with the width 4866 - 94 = 4772 and the
    // height 6921 - 94 = 6827.
    const std::string shift = "-94 -94 translate\r\n";
    const std::string clipPortrait = "94 94 4772 6827 rectclip\r\n";
    const std::string clipTurned = "94 94 6827 4772 rectclip\r\n";
    // initmatrix throws away the transformation built so far, so these lines have to come before
    // the turn and the scale. A shift written ahead of them, as in the mixed-size 2-up row, has no
    // effect on what follows.
    const std::string sheet = "initclip\r\ninitmatrix\r\n";
    // One pixel is 72 / 600 = 0.12 points, and the negative y makes pixel rows count downwards.
    // That needs the origin at the top of the sheet, hence "0 842 translate": row 7016 then lands
    // at 842 - 841.9, the bottom edge.
    const std::string scale = "0.12 -0.12 scale\r\n";
    // After this turn and the flipped scale, pixel (x, y) lands at (0.12 y, 0.12 x) points. The
    // far corner of a landscape page, (7016, 4961), comes to about (595, 842), which is inside the
    // upright sheet, so no translate is needed.
    const std::string rotate = "90 rotate \r\n";
    struct Case {
        const char* multipleUp;
        const char* repeat;  // null: unreadable
        bool background;
        bool mixed;
        bool landscape;
        std::string expected;
    };
    // The clip comes last because rectclip reads its numbers in the units in force, which must
    // already be pixels. Rows with an unreadable repetition differ from both "On" and "Off": such
    // a value equals neither, so a step that asks for "On" and a step that asks for "Off" are both
    // left out.
    const Case cases[] = {
        {"None", "Off", true, false, false, shift + clipPortrait},
        {"None", "On", false, true, false, shift + clipPortrait},
        {"None", "On", false, false, true, shift + clipTurned},
        {"4Up", "On", false, false, true, sheet + rotate + scale + clipTurned},
        {"4Up", "On", true, false, false, sheet + "0 842 translate \r\n" + scale + clipPortrait},
        {"2Up", "On", false, false, false, sheet + rotate + scale + clipTurned},
        {"2Up", "On", false, false, true, sheet + "0 842 translate \r\n" + scale + clipPortrait},
        {"2Up", "On", false, true, true, shift + sheet + scale + clipPortrait},
        {"4Up", "Off", true, false, false, shift},
        {"4Up", "Off", false, false, false, "0 842 translate \r\n" + scale},
        {"4Up", "Off", false, true, false, "0 842 translate \r\n" + scale},
        {"2Up", "Off", false, false, true, rotate + scale},
        {"6Up", "Off", false, true, true, rotate + scale},
        {"9Up", "Off", false, false, true, rotate + scale},
        {"16Up", "Off", false, true, true, rotate + scale},
        {"4Up", nullptr, false, false, false, "0 842 translate \r\n" + scale},
        {"4Up", nullptr, false, true, false, shift + "0 842 translate \r\n" + scale},
        {"4Up", nullptr, true, false, false, ""},
        {"4Up", nullptr, true, true, false, shift},
        // Landscape with mixed sizes outside the rotated layouts: neither
        // sheet line (an unknown layout is still several pages here).
        {"8Up", "Off", false, true, true, scale},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the options of one row out of the next.
        PsWatermark w;
        w.SetLayout(c.multipleUp);
        if (c.repeat == nullptr) {
            w.m.Forget("wmRepeatOnWholePage");
        } else {
            w.m.SetCurrent("wmRepeatOnWholePage", c.repeat);
        }
        if (c.background) w.m.SetCurrent("WatermarkOptions", "Background");
        if (c.mixed) w.m.SetCurrent("EnableMixSizePrint", "True");
        if (c.landscape) w.SetLandscape();
        EXPECT_EQ(Placement(w.context), c.expected)
            << c.multipleUp << " " << (c.repeat ? c.repeat : "(unreadable)")
            << (c.background ? " background" : " foreground") << (c.mixed ? " mixed" : "")
            << (c.landscape ? " landscape" : " portrait");
    }
}

TEST(WatermarkPlacement, SheetHeightFollowsTheTurnedSide) {
    // Whole-sheet repetition on 2-up in landscape: the height from the
    // page's length; in other layouts landscape takes the width.
    PsWatermark w;
    // Paper sizes in the context are in tenths of a millimetre: 279.4 mm is 11 inches or 792
    // points, and 215.9 mm is 8.5 inches or 612 points. The two sides differ, so the result shows
    // which one was taken.
    w.context.paperLength = 2794;  // Letter
    w.context.paperWidth = 2159;
    w.SetLayout("2Up");
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    w.SetLandscape();
    std::string text;
    BuildSheetTranslate(w.context, text);
    EXPECT_EQ(text, "0 792 translate \r\n");

    w.SetLayout("8Up");
    text.clear();
    BuildSheetTranslate(w.context, text);
    EXPECT_EQ(text, "0 612 translate \r\n");
}

TEST(WatermarkPlacement, ScaleByResolution) {
    // The factor is 72 over the resolution, so 300 gives 0.24. A resolution of zero or below gives
    // no line at all, which avoids a division by zero and a reversed scale.
    const std::pair<int32_t, const char*> cases[] = {{300, "0.24 -0.24 scale\r\n"},
                                                     {600, "0.12 -0.12 scale\r\n"},
                                                     {1200, "0.06 -0.06 scale\r\n"},
                                                     {0, ""},
                                                     {-4, ""}};
    for (const auto& [resolution, line] : cases) {
        PsWatermark w;
        w.context.resolution = resolution;
        std::string text;
        AppendPointsToPixelsScale(w.context, text);
        EXPECT_EQ(text, line) << resolution;
    }
}

TEST(WatermarkImageTransform, RotationBy180Degrees) {
    // A half turn about the origin would throw the page off the sheet, so the origin first moves
    // to the opposite corner: point (x, y) lands at (4961 - x, 7016 - y).
    const std::string turned = "4961 7016 translate\r\n180 rotate\r\n";
    PsWatermark w;
    std::string text;
    BuildImageRotation(w.context, text);  // "Off"
    EXPECT_EQ(text, "");

    w.m.SetCurrent("ImageRotation", "Portrait");
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, turned);

    // The option names the orientation it applies to: "Portrait" leaves a landscape page alone,
    // and "Landscape" turns it with the sides exchanged in the translate.
    w.SetLandscape();
    text.clear();
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "");
    w.m.SetCurrent("ImageRotation", "Landscape");
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "7016 4961 translate\r\n180 rotate\r\n");

    // Unreadable rotates; mixed sizes never do.
    w.context.landscape = false;
    w.m.Forget("ImageRotation");
    text.clear();
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, turned);
    w.m.SetCurrent("EnableMixSizePrint", "True");
    text.clear();
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "");
}

TEST(WatermarkImageTransform, BackgroundTurnsOnlyWhenRepeatedOverSeveralPages) {
    PsWatermark w;
    w.m.SetCurrent("ImageRotation", "On");
    w.m.SetCurrent("WatermarkOptions", "Background");
    std::string text;
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "");
    // Several pages per sheet are not enough for a background; repetition over the whole page must
    // be on as well.
    w.SetLayout("4Up");
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "");
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    BuildImageRotation(w.context, text);
    EXPECT_EQ(text, "4961 7016 translate\r\n180 rotate\r\n");
}

TEST(WatermarkImageTransform, MirrorByOrientation) {
    PsWatermark w;
    std::string text;
    BuildImageMirror(w.context, text);  // "False"
    EXPECT_EQ(text, "");

    // In portrait x is mirrored, so that x lands at 4961 - x. In landscape y is mirrored instead,
    // and 4961 is then the height of the page.
    w.m.SetCurrent("MirroringImage", "True");
    BuildImageMirror(w.context, text);
    EXPECT_EQ(text, "4961 0 translate\r\n-1 1 scale\r\n");
    w.SetLandscape();
    text.clear();
    BuildImageMirror(w.context, text);
    EXPECT_EQ(text, "0 4961 translate\r\n1 -1 scale\r\n");

    // A background is never mirrored, whatever the value.
    w.m.SetCurrent("WatermarkOptions", "Background");
    text.clear();
    BuildImageTransform(w.context, text);
    EXPECT_EQ(text, "");
    // Unreadable mirrors (the foreground).
    w.m.SetCurrent("WatermarkOptions", "Transparency");
    w.m.Forget("MirroringImage");
    BuildImageMirror(w.context, text);
    EXPECT_EQ(text, "0 4961 translate\r\n1 -1 scale\r\n");
}

// ---- Output paper -----------------------------------------------------------

// Fit to new page from A4 onto A5 (4 mm margins).
void FitToA5(PsWatermark& w) {
    // The output paper is set in the settings view and among the DEVMODE's answers, because the
    // paper comparison also depends on the DEVMODE.
    w.m.AddPaper("A5", 148000, 210000, 4000, 4000, 144000, 206000);
    w.m.SetCurrent("FitToNewPage", "On");
    w.m.SetCurrent("OutputPaperSize", "A5");
    w.m.devmodeOptions["OutputPaperSize"] = "A5";
}

TEST(WatermarkOutputPaper, DifferentOnlyForAnotherPaperOnOnePagePerSheet) {
    PsWatermark w;
    EXPECT_FALSE(IsOutputPaperDifferent(w.context));  // no fit to new page
    w.m.SetCurrent("FitToNewPage", "On");
    // The output paper's default stands for the document paper.
    EXPECT_FALSE(IsOutputPaperDifferent(w.context));
    w.m.devmodeOptions["OutputPaperSize"] = "A4";
    EXPECT_FALSE(IsOutputPaperDifferent(w.context));

    FitToA5(w);
    EXPECT_TRUE(IsOutputPaperDifferent(w.context));
    // The percentage fits the printable areas, not the paper sizes: 140000 / 202000 is 69.3
    // percent across and 202000 / 289000 is 69.9 percent down, and the result is 69. The paper
    // widths, 148000 / 210000, would give 70.
    EXPECT_EQ(GetOutputScalePercent(w.context), 69);
    w.SetLayout("2Up");
    EXPECT_FALSE(IsOutputPaperDifferent(w.context));
    w.SetLayout("None");
    // Without a name for the document paper there is nothing to compare with, so the papers count
    // as the same and the scale is 0.
    w.m.devmodeOptions.erase("PaperSize");
    EXPECT_FALSE(IsOutputPaperDifferent(w.context));
    EXPECT_EQ(GetOutputScalePercent(w.context), 0);
}

TEST(WatermarkOutputPaper, BookletPaperComesFromTheSignatureSize) {
    PsWatermark w;
    w.m.AddFeature("BookletOutputPaperSize", {}, "A3");
    w.m.SetCurrent("BookletLayout", "On");
    std::string paper, expected;
    ASSERT_TRUE(GetBookletOutputPaper(w.context, paper));
    // The expected paper comes from the shared signature helper, so this test checks that both
    // agree and does not fix a paper name of its own.
    ASSERT_TRUE(GetBookletSignaturePaperSize(&w.m, "A4", "A3", expected));
    EXPECT_EQ(paper, expected);
    EXPECT_EQ(IsOutputPaperDifferent(w.context), paper != "A4");
    w.SetLayout("4Up");
    EXPECT_FALSE(GetBookletOutputPaper(w.context, paper));
}

TEST(WatermarkOutputPaper, GeometryOfTheOutputPaperInThePagesOrientation) {
    PsWatermark w;
    FitToA5(w);
    RECT area{};
    SIZE size{};
    ASSERT_TRUE(GetOutputImageableAreaMicrometres(w.context, area));
    EXPECT_EQ(area.left, 4000);
    EXPECT_EQ(area.top, 4000);
    EXPECT_EQ(area.right, 144000);
    EXPECT_EQ(area.bottom, 206000);
    // "OutputPaperSize" carries no dimensions: "PaperSize" gives them.
    ASSERT_TRUE(GetOutputPaperSizeMicrometres(w.context, size));
    EXPECT_EQ(size.cx, 148000);
    EXPECT_EQ(size.cy, 210000);
    // Once the output paper feature has dimensions of its own, they win over those under
    // "PaperSize". The small values 100 and 200 make it plain which source was read.
    w.m.SetOptionAttribute("OutputPaperSize", "A5", "PaperDimension", {"100", "200"});
    ASSERT_TRUE(GetOutputPaperSizeMicrometres(w.context, size));
    EXPECT_EQ(size.cx, 100);

    w.SetLandscape();
    ASSERT_TRUE(GetOutputImageableAreaMicrometres(w.context, area));
    EXPECT_EQ(area.left, 4000);
    EXPECT_EQ(area.top, 4000);
    EXPECT_EQ(area.right, 206000);
    EXPECT_EQ(area.bottom, 144000);
    ASSERT_TRUE(GetOutputPaperSizeMicrometres(w.context, size));
    EXPECT_EQ(size.cx, 200);
    ASSERT_TRUE(GetOutputImageableAreaDevice(w.context, area));
    EXPECT_EQ(area.right, 4866);

    // Short attributes give no geometry.
    w.m.SetOptionAttribute("PaperSize", "A5", "ImageableArea", {"206000", "4000", "144000"});
    EXPECT_FALSE(GetOutputImageableAreaMicrometres(w.context, area));

    // Without another output paper the document paper's own.
    PsWatermark plain;
    ASSERT_TRUE(GetOutputImageableAreaMicrometres(plain.context, area));
    EXPECT_EQ(area.bottom, 293000);
    ASSERT_TRUE(GetOutputPaperSizeMicrometres(plain.context, size));
    EXPECT_EQ(size.cy, 297000);
}

TEST(WatermarkScaledPaperBlock, CallsTheProcedureWithoutRepetition) {
    PsWatermark w;
    FitToA5(w);
    // Text already in the buffer must survive, since the block is appended to it.
    std::string text = "kept\r\n";
    ASSERT_TRUE(AppendScaledPaperWatermarkBlock(w.context, text));
    // The clip is the A5 printable area enlarged by 1 / 0.69 and centred on the A4 one. In pixels
    // the A5 area is 3308 by 4772, which grows to 4794 by 6916; against 4772 by 6827 it starts at
    // (4772 - 4794) / 2 = -11 and, by the same sum, about -44.
    EXPECT_EQ(text,
              "kept\r\n"
              "gsave\r\n"
              "-11 -44 4794 6916 rectclip\r\n"
              "-94 -94 translate\r\n"
              "0 0 translate \r\n"
              "DrawWatermark\r\n"
              "\r\n"
              "grestore\r\n");
    // The drawing is already held by the DrawWatermark procedure, so the generator must not be
    // asked for it again.
    EXPECT_TRUE(w.generator.calls.empty());
}

TEST(WatermarkScaledPaperBlock, DrawsInPlaceForMixedSizesAndBitmaps) {
    const std::string drawn =
        "gsave\r\n"
        "-11 -44 4794 6916 rectclip\r\n"
        "-94 -94 translate\r\n"
        "0 0 translate \r\n"
        "<drawing>\r\n"
        "grestore\r\n";
    // Either condition alone is enough to put the drawing itself into the block in place of the
    // procedure call.
    for (const bool bitmap : {false, true}) {
        PsWatermark w;
        FitToA5(w);
        if (bitmap) {
            w.m.SetCurrent("wmType", "Bitmap");
        } else {
            w.m.SetCurrent("EnableMixSizePrint", "True");
        }
        std::string text;
        ASSERT_TRUE(AppendScaledPaperWatermarkBlock(w.context, text));
        EXPECT_EQ(text, drawn);
        // The document paper's geometry.
        ASSERT_EQ(w.generator.calls.size(), 1u);
        EXPECT_EQ(w.generator.calls[0].paper.cx, 210000);
        EXPECT_EQ(w.generator.calls[0].area.bottom, 293000);
        EXPECT_EQ(w.generator.calls[0].printer, w.context.printer);
        EXPECT_EQ(w.generator.calls[0].devmode, &w.devmode);
    }
}

TEST(WatermarkScaledPaperBlock, RepetitionDrawsForTheOutputPaper) {
    PsWatermark w;
    FitToA5(w);
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    std::string text;
    ASSERT_TRUE(AppendScaledPaperWatermarkBlock(w.context, text));
    // The drawing is laid out for A5 and enlarged by 1 / 0.69 = 1.45 to undo the 69 percent fit.
    // The translate joins the clip's corner and the enlarged margin: 94 / 0.69 is about 136, so
    // -11 - 136 = -147 and -44 - 136 = -180.
    EXPECT_EQ(text,
              "gsave\r\n"
              "-11 -44 4794 6916 rectclip\r\n"
              "-147 -180 translate\r\n"
              "1.45 1.45 scale\r\n"
              "<drawing>\r\n"
              "grestore\r\n");
    ASSERT_EQ(w.generator.calls.size(), 1u);
    EXPECT_EQ(w.generator.calls[0].paper.cx, 148000);
    EXPECT_EQ(w.generator.calls[0].paper.cy, 210000);
    EXPECT_EQ(w.generator.calls[0].area.right, 144000);
}

TEST(WatermarkScaledPaperBlock, NothingWithoutAScaleGeometryOrRecord) {
    {
        // The output paper unknown to the description: no scale.
        PsWatermark w;
        w.m.SetCurrent("FitToNewPage", "On");
        w.m.SetCurrent("OutputPaperSize", "B5");
        w.m.devmodeOptions["OutputPaperSize"] = "B5";
        // Different papers do not promise a scale: the names differ here, yet the percentage is 0,
        // and the block has to be refused on that.
        ASSERT_TRUE(IsOutputPaperDifferent(w.context));
        EXPECT_EQ(GetOutputScalePercent(w.context), 0);
        std::string text;
        EXPECT_FALSE(AppendScaledPaperWatermarkBlock(w.context, text));
        EXPECT_EQ(text, "");
    }
    {
        // A scale but no dimensions of the output paper, with repetition.
        PsWatermark w;
        w.m.SetOptionAttribute("PaperSize", "B5", "ImageableArea",
                               {"253000", "4000", "178000", "4000"});
        w.m.SetCurrent("FitToNewPage", "On");
        w.m.SetCurrent("OutputPaperSize", "B5");
        w.m.devmodeOptions["OutputPaperSize"] = "B5";
        w.m.SetCurrent("wmRepeatOnWholePage", "On");
        // Makes sure that the refusal below comes from the missing paper dimensions and not from a
        // scale of 0. The printable area alone is enough for the scale, while repetition also
        // needs the paper size.
        ASSERT_GT(GetOutputScalePercent(w.context), 0);
        std::string text;
        EXPECT_FALSE(AppendScaledPaperWatermarkBlock(w.context, text));
        EXPECT_EQ(text, "");
    }
    {
        PsWatermark w;
        FitToA5(w);
        w.m.SetCurrent("wmType", "Unknown");
        std::string text;
        EXPECT_FALSE(AppendScaledPaperWatermarkBlock(w.context, text));
        w.m.SetCurrent("wmType", "Text");
        w.context.resolution = 0;
        EXPECT_FALSE(AppendScaledPaperWatermarkBlock(w.context, text));
        // Both refused calls share this string, so the one check covers them: a call that returns
        // false must add nothing, not even an opening gsave.
        EXPECT_EQ(text, "");
    }
}

}  // namespace
