// The colour and font dialogs: script answers, what the dialog refuses,
// what a cancel leaves, and the structure checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/gdi.h"
#include "support/test_machine.h"

namespace {

// Queued answers and recorded requests live outside the fixture, so both are emptied before a test
// counts them.
class ChooseDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        PfForgetFileDialogAnswers();
        // Taking the requests also clears them; the returned list is dropped on purpose.
        PfTakeColorDialogRequests();
        PfTakeFontDialogRequests();
    }
    void TearDown() override { PfForgetFileDialogAnswers(); }
    // Runs one script line as the host would.
    void Run(const std::string& line) {
        pfui::Step step;
        std::string error;
        // A failed ASSERT leaves only this helper, so the step is skipped but the calling test
        // goes on.
        ASSERT_TRUE(pfui::ParseStep(line, step, error)) << line << ": " << error;
        // Parsing only builds the step; running it is what queues the answer.
        step();
    }

    TestMachine machine_;
};

TEST_F(ChooseDialogs, ColourAnswersCancelsAndChecks) {
    COLORREF custom[16] = {0x123456};
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    // With this flag the incoming rgbResult is the starting colour, recorded below as initial.
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = 0x00FF00;
    cc.lpCustColors = custom;

    Run("answer color 255 128 0");
    Run("answer color cancel");
    ASSERT_TRUE(ChooseColorW(&cc));
    // 255 + 128 * 256 + 0 * 65536 = 0x0080FF.
    EXPECT_EQ(cc.rgbResult, 0x0080FFu);  // red in the low byte
    // Reset because the first call overwrote it; otherwise the check after the cancel would
    // compare against the wrong colour.
    cc.rgbResult = 0x00FF00;
    EXPECT_FALSE(ChooseColorW(&cc));
    // Zero tells a cancel from a failure, as both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, 0x00FF00u);  // a cancel changes nothing
    EXPECT_FALSE(ChooseColorW(&cc));     // nothing queued: cancelled

    const auto requests = PfTakeColorDialogRequests();
    // Cancelled calls are recorded too, even the one that found no answer queued.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].chosen);
    EXPECT_EQ(requests[0].initial, 0x00FF00u);
    EXPECT_EQ(requests[0].firstCustom, 0x123456u);
    EXPECT_FALSE(requests[1].chosen);

    // The structure is checked before any answer is taken.
    Run("answer color 1 2 3");
    cc.lStructSize = 60;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    cc.lpCustColors = custom;
    // The answer 1 2 3 is still queued after two failed checks, and gives 1 + 2 * 256 + 3 * 65536
    // = 0x030201.
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, 0x030201u);
}

TEST_F(ChooseDialogs, FontAnswerWithinTheLimitsFillsTheRecord) {
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfEscapement = 450;  // kept
    const std::u16string start = u"Start Face";
    // Copies no terminator; the zeroed structure already supplies it.
    std::copy(start.begin(), start.end(), font.lfFaceName);
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &font;
    // CF_LIMITSIZE puts nSizeMin and nSizeMax in force, and CF_INITTOLOGFONTSTRUCT has the dialog
    // start from the face in font.
    cf.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_TTONLY;
    cf.nSizeMin = 8;
    cf.nSizeMax = 72;

    // Too small, too big, no face: each refused as a user is told, then
    // the acceptable answer is taken.
    Run("answer font \"Serif\" 4");
    Run("answer font \"Serif\" 100 bold");
    Run("answer font \"\" 12");
    // LF_FACESIZE counts the terminator, so a name of that many letters is one too long to store.
    Run("answer font \"" + std::string(LF_FACESIZE, 'x') + "\" 12");
    Run("answer font \"Sans Bold\" 36 italic bold");
    // This single call goes through all five answers, refusing four before it accepts the last.
    ASSERT_TRUE(ChooseFontW(&cf));
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Points become pixels at 72 to the inch, so at 96 dpi 36 points give -48; the minus sign asks
    // for character height rather than cell height.
    EXPECT_EQ(font.lfHeight, -MulDiv(36, dpi, 72));
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfEscapement, 450);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Sans Bold");  // the old face fully replaced
    // Counted in tenths of a point, hence 36 * 10.
    EXPECT_EQ(cf.iPointSize, 360);
    EXPECT_EQ(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE), BOLD_FONTTYPE | ITALIC_FONTTYPE);

    const auto requests = PfTakeFontDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].initialFace, u"Start Face");
    EXPECT_EQ(requests[0].refused.size(), 4u);
    EXPECT_EQ(requests[0].sizeMax, 72);
    EXPECT_EQ(requests[0].face, u"Sans Bold");

    // Only refused answers left: cancelled, the record untouched.
    const LOGFONTW before = font;
    Run("answer font \"Serif\" 200");
    // 200 is above the maximum of 72, and once it is refused the queue is empty, which counts as a
    // cancel.
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Compares the whole record, so a change to any field would show, not just to the face or
    // size.
    EXPECT_EQ(std::memcmp(&before, &font, sizeof font), 0);
    Run("answer font cancel");
    Run("answer font \"Serif\" 12");
    EXPECT_FALSE(ChooseFontW(&cf));  // the cancel comes first
    ASSERT_TRUE(ChooseFontW(&cf));
    // No style words in the answer means normal weight, replacing the bold left by the earlier
    // choice.
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(cf.nFontType & REGULAR_FONTTYPE, REGULAR_FONTTYPE);

    cf.lpLogFont = nullptr;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    // The pointer is restored first, so that the wrong size is the only thing left to refuse.
    cf.lpLogFont = &font;
    cf.lStructSize = 100;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(ChooseDialogs, MalformedScriptLinesAreRefused) {
    // Each line breaks one rule: a channel outside 0 to 255, a missing or quoted number, a face
    // without quotes, a size missing or zero, a style repeated or unknown, or a word left over at
    // the end.
    for (const char* line :
         {"answer color 256 0 0", "answer color 1 2", "answer color -1 0 0",
          "answer color \"1\" 2 3", "answer font Serif 12", "answer font \"Serif\"",
          "answer font \"Serif\" 0", "answer font \"Serif\" 12 bold bold",
          "answer font \"Serif\" 12 heavy", "answer font \"Serif\" 12 bold italic x"}) {
        pfui::Step step;
        std::string error;
        EXPECT_FALSE(pfui::ParseStep(line, step, error)) << line;
        // The message matters as well as the refusal, since Run prints it when a script line fails
        // to parse.
        EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace
