/*
 * The tests pin down, byte for byte, the PostScript that a page-start event gets for a watermark.
 * PsWatermark brings the settings, the paper and a recording generator. A test changes settings
 * through w.m, builds the texts with BuildPage or lists pages with PagesWith, and compares the
 * result, so spaces and line ends count. A text watermark is defined as a procedure on the first
 * page and called by name from its blocks, while other settings put the drawing straight into the
 * block. Settings and page index stay in w, so later checks in a test inherit earlier changes.
 */
#include "ui/docevent/watermark_ps_procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/docevent/ps_watermark_support.h"

namespace {

using pswmtest::PsWatermark;
using namespace Zqpf;

// The three texts are kept apart so that a test can tell which part of the output a setting moves
// the watermark to. Where nothing may be written, the tests join them and compare the sum with "".
struct PageTexts {
    std::string background;
    std::string procedure;
    std::string foreground;
};

// The three texts in the order the page-start event asks for them.
PageTexts BuildPage(const WatermarkPageContext& context) {
    // Each string starts empty, so a builder that decides to write nothing shows up as "".
    PageTexts texts;
    BuildBackgroundWatermarkText(context, texts.background);
    BuildWatermarkProcedureText(context, texts.procedure);
    BuildForegroundWatermarkText(context, texts.foreground);
    return texts;
}

// The page indexes among the first `count` that get a non-empty text.
std::vector<int> PagesWith(PsWatermark& w, bool background, int count) {
    std::vector<int> pages;
    for (int page = 0; page < count; ++page) {
        // The index is written into the caller's context and stays there: after a run over 10
        // pages the context is left on page 9. A test that goes on to build single pages has to
        // set pageIndex again.
        w.context.pageIndex = static_cast<uint16_t>(page);
        std::string text;
        if (background) {
            BuildBackgroundWatermarkText(w.context, text);
        } else {
            BuildForegroundWatermarkText(w.context, text);
        }
        if (!text.empty()) pages.push_back(page);
    }
    return pages;
}

// A portrait A4 sheet at 600 dpi. The origin moves up 842 points, the 297 mm height, and 0.12 = 72
// / 600 turns points into device pixels, with the minus sign making y run downwards from the top
// edge. The 4 mm margin gives 4000 / 25400 * 600 = 94, and the 202 by 289 mm printable area gives
// 4772 by 6827. initclip and initmatrix drop whatever the page has set up, and the gsave and
// grestore pair brings it back.
const char kSheetBlock[] =
    "gsave\r\n"
    "initclip\r\n"
    "initmatrix\r\n"
    "0 842 translate\r\n"
    "0.12 -0.12 scale\r\n"
    "94 94 4772 6827 rectclip\r\n"
    "DrawWatermark\r\n"
    "grestore\r\n";

TEST(PsWatermarkTexts, NothingWithoutAWatermark) {
    PsWatermark w;
    w.m.SetCurrent("wmName", "");
    for (const char* option : {"Background", "Transparency"}) {
        w.m.SetCurrent("WatermarkOptions", option);
        const PageTexts texts = BuildPage(w.context);
        EXPECT_EQ(texts.background + texts.procedure + texts.foreground, "") << option;
    }
    // A missing name must behave like the empty one above. The last option of the loop,
    // "Transparency", is still set here.
    w.m.Forget("wmName");
    const PageTexts texts = BuildPage(w.context);
    EXPECT_EQ(texts.background + texts.procedure + texts.foreground, "");
}

TEST(PsWatermarkTexts, TextWatermarkDefinedOnceAndCalledOnEveryPage) {
    PsWatermark w;
    // The generator's text goes in byte for byte, whatever it holds.
    w.generator.drawing = "(a\\(b\\)c) show \xE9\xFF\r\n0 0 moveto";
    PageTexts texts = BuildPage(w.context);
    EXPECT_EQ(texts.background, "");
    // currentglobal leaves the old allocation mode on the stack for the closing setglobal to
    // restore. In between, the procedure is made in global memory and put into globaldict, so the
    // restore at a page's end does not take it away. No line break is added between the drawing
    // and grestore: the generator's text has to bring its own.
    EXPECT_EQ(texts.procedure,
              "\r\n"
              "currentglobal true setglobal globaldict /DrawWatermark {\r\n"
              "gsave\r\n"
              "(a\\(b\\)c) show \xE9\xFF\r\n0 0 moveto"
              "grestore} put setglobal\r\n");
    EXPECT_EQ(texts.foreground, kSheetBlock);
    ASSERT_EQ(w.generator.calls.size(), 1u);
    // The generator is given the paper and the printable area in micrometres, 210000 being 210 mm,
    // and not in device pixels.
    EXPECT_EQ(w.generator.calls[0].paper.cx, 210000);
    EXPECT_EQ(w.generator.calls[0].paper.cy, 297000);
    EXPECT_EQ(w.generator.calls[0].area.left, 4000);
    EXPECT_EQ(w.generator.calls[0].area.bottom, 293000);
    EXPECT_EQ(w.generator.calls[0].printer, w.context.printer);

    // Later pages call the procedure; none defines it again.
    w.context.pageIndex = 1;
    texts = BuildPage(w.context);
    EXPECT_EQ(texts.procedure, "");
    EXPECT_EQ(texts.foreground, kSheetBlock);
    // The count is still the one from page 0: a page that only calls the procedure does not ask
    // the generator for a drawing.
    EXPECT_EQ(w.generator.calls.size(), 1u);

    // A time stamp is a text to the procedure.
    w.context.pageIndex = 0;
    w.m.SetCurrent("wmType", "TimeStamp");
    EXPECT_FALSE(BuildPage(w.context).procedure.empty());
}

TEST(PsWatermarkTexts, EmptyDrawingLeavesTheBlockLines) {
    PsWatermark w;
    w.generator.drawing.clear();
    EXPECT_EQ(BuildPage(w.context).procedure,
              "\r\ncurrentglobal true setglobal globaldict /DrawWatermark {\r\n"
              "gsave\r\ngrestore} put setglobal\r\n");
    // Without a generator the block is still complete. The place of the drawing stays an empty
    // line, and gsave keeps its grestore, so the graphics state of the page remains balanced.
    w.context.generator = nullptr;
    w.m.SetCurrent("wmType", "Bitmap");
    std::string text;
    AppendWatermarkBlock(w.context, text);
    EXPECT_EQ(text, "gsave\r\n-94 -94 translate\r\n94 94 4772 6827 rectclip\r\n\r\ngrestore\r\n");
}

TEST(PsWatermarkTexts, RepetitionAndMixedSizesDrawInPlace) {
    // A line that starts with % is a PostScript comment, so this one calls nothing. The drawing
    // itself follows it, which is why these cases need no procedure.
    const std::string inPlace = "%%DrawWatermark\r\n<drawing>\r\n";
    {
        PsWatermark w;
        w.m.SetCurrent("wmRepeatOnWholePage", "On");
        const PageTexts texts = BuildPage(w.context);
        EXPECT_EQ(texts.procedure, "");
        EXPECT_EQ(texts.foreground,
                  "gsave\r\ninitclip\r\ninitmatrix\r\n0 842 translate\r\n0.12 -0.12 scale\r\n"
                  "94 94 4772 6827 rectclip\r\n" +
                      inPlace + "grestore\r\n");
    }
    {
        // Mixed sizes take the standard block in the page's coordinates.
        PsWatermark w;
        w.m.SetCurrent("EnableMixSizePrint", "True");
        const PageTexts texts = BuildPage(w.context);
        EXPECT_EQ(texts.procedure, "");
        // There is no initmatrix here, so the block builds on the matrix the page already has.
        // After the shift by -94 the clip that starts at 94 begins at 94 - 94 = 0, the page's own
        // origin.
        EXPECT_EQ(texts.foreground, "gsave\r\n-94 -94 translate\r\n94 94 4772 6827 rectclip\r\n" +
                                        inPlace + "grestore\r\n");
    }
    {
        // A repetition that is neither "On" nor "Off" (the record still
        // reads it): no procedure.
        PsWatermark w;
        w.m.SetCurrent("wmRepeatOnWholePage", "True");
        const PageTexts texts = BuildPage(w.context);
        EXPECT_EQ(texts.procedure, "");
        EXPECT_NE(texts.foreground.find(inPlace), std::string::npos);
    }
}

TEST(PsWatermarkTexts, BitmapNeverUsesTheProcedure) {
    PsWatermark w;
    w.m.SetCurrent("wmType", "Bitmap");
    // The blank and the brackets in the path would matter inside a PostScript string. The expected
    // blocks hold only what the generator returned, and the path does not appear in them.
    w.m.SetCurrent("wmBitmap", "C:\\logo (1).bmp");
    PageTexts texts = BuildPage(w.context);
    EXPECT_EQ(texts.procedure, "");
    EXPECT_EQ(texts.foreground,
              "gsave\r\ninitclip\r\ninitmatrix\r\n0 842 translate\r\n0.12 -0.12 scale\r\n"
              "94 94 4772 6827 rectclip\r\n<drawing>\r\ngrestore\r\n");
    w.m.SetCurrent("WatermarkOptions", "Background");
    texts = BuildPage(w.context);
    EXPECT_EQ(
        texts.background,
        "gsave\r\n-94 -94 translate\r\n94 94 4772 6827 rectclip\r\n<drawing>\r\ngrestore\r\n");
    EXPECT_EQ(texts.foreground, "");
}

TEST(PsWatermarkTexts, LandscapeSheetBlockTurnsInsteadOfTranslating) {
    PsWatermark w;
    w.SetLandscape();
    w.m.SetCurrent("MirroringImage", "True");
    // Turning by 90 degrees takes the place of the shift by the paper height, and the clip swaps
    // its sides to 6827 by 4772. The mirror step comes after the clip and maps y to 4961 - y,
    // where 4961 is the 210 mm side at 600 dpi, so the picture is flipped within the sheet while
    // the clip stays put.
    EXPECT_EQ(BuildPage(w.context).foreground,
              "gsave\r\ninitclip\r\ninitmatrix\r\n90 rotate\r\n0.12 -0.12 scale\r\n"
              "94 94 6827 4772 rectclip\r\n0 4961 translate\r\n1 -1 scale\r\n"
              "DrawWatermark\r\ngrestore\r\n");
}

TEST(PsWatermarkTexts, SheetBlockOnlyForOnePagePerSheet) {
    // An unknown layout counts as one page per sheet, and the whole-sheet
    // block then writes nothing.
    PsWatermark w;
    w.SetLayout("8Up");
    EXPECT_EQ(w.context.pagesPerSheet, 1);
    EXPECT_EQ(BuildPage(w.context).foreground, "");

    std::string text;
    w.SetLayout("None");
    w.m.SetCurrent("WatermarkOptions", "Background");
    // The block is called directly, without the foreground builder in front of it, to show that it
    // checks the option itself: a background watermark gets nothing from it.
    AppendSheetWatermarkBlock(w.context, text);
    EXPECT_EQ(text, "");
}

TEST(PsWatermarkTexts, FourUpForegroundUsesTheStandardBlock) {
    PsWatermark w;
    w.SetLayout("4Up");
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    w.SetLandscape();
    const PageTexts texts = BuildPage(w.context);
    // The blank after "rotate" belongs to the standard block. The whole-sheet block in the
    // landscape test above has none, so the exact text also tells which of the two was written.
    EXPECT_EQ(texts.foreground,
              "gsave\r\ninitclip\r\ninitmatrix\r\n90 rotate \r\n0.12 -0.12 scale\r\n"
              "94 94 6827 4772 rectclip\r\n%%DrawWatermark\r\n<drawing>\r\ngrestore\r\n");
}

TEST(PsWatermarkPages, WhichPagesGetTheWatermark) {
    // One row of settings and the page indexes, out of ten, that must get the watermark.
    struct Case {
        const char* name;
        bool background;
        const char* multipleUp;
        const char* repeat;
        bool firstPageOnly;
        std::vector<int> pages;
    };
    // On 4-up sheets pages 0 to 3 share the first sheet. A repeated background is therefore drawn
    // on the first page of each sheet, 0, 4 and 8, whereas a repeated foreground limited to the
    // first page covers that whole first sheet, 0 to 3. Without "On" the limit means page 0 alone.
    const Case cases[] = {
        {"background, first page only", true, "None", "Off", true, {0}},
        {"background, every page", true, "None", "Off", false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"background repeated on 4-up sheets", true, "4Up", "On", false, {0, 4, 8}},
        {"background not repeated on 4-up",
         true,
         "4Up",
         "Off",
         false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"foreground, first sheet of 4-up", false, "4Up", "On", true, {0, 1, 2, 3}},
        {"foreground, every page of 4-up",
         false,
         "4Up",
         "On",
         false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"foreground, first page only", false, "None", "On", true, {0}},
        {"foreground, first page of 2-up", false, "2Up", "Off", true, {0}},
        // First page only stays first page only when the repetition is
        // neither "On" nor "Off".
        {"foreground, other repetition value", false, "4Up", "True", true, {0}},
    };
    for (const Case& c : cases) {
        PsWatermark w;
        w.SetLayout(c.multipleUp);
        w.m.SetCurrent("wmRepeatOnWholePage", c.repeat);
        if (c.background) w.m.SetCurrent("WatermarkOptions", "Background");
        w.m.SetCurrent("WatermarkFirstPageOnly", c.firstPageOnly ? "On" : "Off");
        EXPECT_EQ(PagesWith(w, c.background, 10), c.pages) << c.name;
        // The other kind never shows.
        EXPECT_EQ(PagesWith(w, !c.background, 10), std::vector<int>{}) << c.name;
    }
}

TEST(PsWatermarkPages, NoPageCountDividesByZero) {
    PsWatermark w;
    w.m.SetCurrent("WatermarkOptions", "Background");
    w.m.SetCurrent("wmRepeatOnWholePage", "On");
    // Zero must not be used as a divisor when the sheet of a page is worked out. The expected
    // lists are those of one page per sheet: every page for the repeated background, page 0 for
    // the foreground limited to the first page.
    w.context.pagesPerSheet = 0;
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(PagesWith(w, true, 3), (std::vector<int>{0, 1, 2}));
    w.m.SetCurrent("WatermarkOptions", "Transparency");
    w.m.SetCurrent("WatermarkFirstPageOnly", "On");
    EXPECT_EQ(PagesWith(w, false, 3), std::vector<int>{0});
}

TEST(PsWatermarkPages, UnreadableRecordOrResolutionGivesNoBlock) {
    PsWatermark w;
    w.m.SetCurrent("wmPosition", "Middle");  // not a position name
    PageTexts texts = BuildPage(w.context);
    EXPECT_EQ(texts.procedure + texts.foreground, "");
    w.m.SetCurrent("WatermarkOptions", "Background");
    EXPECT_EQ(BuildPage(w.context).background, "");

    // No resolution: a block would carry no sound scale.
    PsWatermark z;
    z.context.resolution = 0;
    texts = BuildPage(z.context);
    EXPECT_EQ(texts.foreground, "");
    EXPECT_FALSE(texts.procedure.empty());  // drawn in micrometres
}

TEST(PsWatermarkPages, LongTextWatermarkStillDrawn) {
    // The record holds at most 64 units of text: a longer or unusual text
    // is cut by the record, never lost with the block.
    PsWatermark w;
    // Brackets and a backslash are the characters that PostScript strings treat specially, and the
    // last two bytes are one accented letter in UTF-8, so cutting and conversion are both
    // exercised.
    w.m.SetCurrent("wmText", std::string(200, '(') + "\\\xC3\xA9");
    EXPECT_EQ(BuildPage(w.context).foreground, kSheetBlock);
}

TEST(PsWatermarkPages, ShrunkPagesTakeTheScaledBlockOrFallBack) {
    PsWatermark w;
    w.m.AddPaper("A5", 148000, 210000, 4000, 4000, 144000, 206000);
    w.m.SetCurrent("FitToNewPage", "On");
    w.m.SetCurrent("OutputPaperSize", "A5");
    w.m.devmodeOptions["OutputPaperSize"] = "A5";
    // The clip is larger than the page's own 4772 by 6827, and its sides keep the proportion of
    // the A5 printable area: 6916 / 4794 and 202 / 140 are both about 1.443. Foreground and
    // background share this one text when the page is shrunk.
    const std::string scaled =
        "gsave\r\n-11 -44 4794 6916 rectclip\r\n-94 -94 translate\r\n0 0 translate \r\n"
        "DrawWatermark\r\n\r\ngrestore\r\n";
    EXPECT_EQ(BuildPage(w.context).foreground, scaled);
    w.m.SetCurrent("WatermarkOptions", "Background");
    EXPECT_EQ(BuildPage(w.context).background, scaled);

    // Without the output paper's geometry the watermark stays on the page.
    w.m.SetOptionAttribute("PaperSize", "A5", "ImageableArea", {});
    // With the area gone, the two kinds part again: the background returns to the block in page
    // coordinates, the foreground to the whole-sheet block.
    EXPECT_EQ(BuildPage(w.context).background,
              "gsave\r\n-94 -94 translate\r\n94 94 4772 6827 rectclip\r\nDrawWatermark\r\n"
              "grestore\r\n");
    w.m.SetCurrent("WatermarkOptions", "Transparency");
    EXPECT_EQ(BuildPage(w.context).foreground, kSheetBlock);
}

}  // namespace
