// The paper summary of the paper tab: its lines come in a fixed order, the
// lines of features in use only, and it follows the settings at every
// refresh.  The text helpers drop bracketed parts and pair mixed sizes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/paper_summary.h"

namespace {

using sheettest::SheetFixture;

// Reads the summary box of an open sheet and compares it line by line with the model's own display
// names. The steps are queued first and run while RunSheet has the sheet open; the last one
// cancels the sheet, which lets RunSheet return. Texts taken in a step are copied to locals and
// judged afterwards. Lines splits at CR LF and keeps empty pieces, so an empty text gives one
// empty line.
std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(u"\r\n", start);
        // Without a further break, end is npos and the count is huge; substr cuts it to the rest
        // of the text, so the last line needs no case of its own.
        lines.push_back(text.substr(start, end - start));
        if (end == std::u16string::npos) break;
        start = end + 2;
    }
    return lines;
}

class PaperSummaryFixture : public SheetFixture {
  protected:
    // The expected names come from the model, so the tests fix only the labels, the order and
    // which option is shown.
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
    void CheckTexts();
};

TEST_F(PaperSummaryFixture, LinesComeInOrderAndFollowTheSettings) {
    std::vector<std::u16string> atOpen;
    std::vector<std::u16string> withCover;
    pfui::Queue("tab", [&] { pfui::SheetTab(pfui::CurrentSheet(), 1); });
    pfui::Queue("summary", [&] {
        HWND box = Control("EDT_T003_PaperSummary");
        ASSERT_NE(box, nullptr);
        atOpen = Lines(pfui::Text(box));
        auto& data = Object()->GetDataMgr();
        ASSERT_EQ(data.SetOptionString("InputBin", "Tray1"), S_OK);
        ASSERT_EQ(data.SetOptionString("AddFrontCover", "On"), S_OK);
        // The message is posted, not sent, so the new text is read in the next queued step and not
        // in this one.
        PostMessageW(pfui::SheetPage(pfui::CurrentSheet(), 1), Zqpf::kMsgRefresh, 0, 0);
    });
    pfui::Queue("after the refresh", [&] {
        withCover = Lines(pfui::Text(Control("EDT_T003_PaperSummary")));
        pfui::SheetCancel();
    });
    RunSheet();
    // Size first; the automatic tray shows the job's own paper colour and
    // type in its place.
    std::string all;
    for (const auto& line : atOpen) all += std::string(line.begin(), line.end()) + "|";
    ASSERT_EQ(atOpen.size(), 3u) << all;
    EXPECT_EQ(atOpen[0], u"Paper Size: " + Shown("PaperSize", "A4"));
    EXPECT_EQ(atOpen[1], u"Paper Colour: " + Shown("PaperColor", "White"));
    EXPECT_EQ(atOpen[2], u"Paper Type: " + Shown("PaperType", "Plain"));
    // Still three lines: a named tray replaces the colour and type lines with one, and the cover
    // adds another.
    ASSERT_EQ(withCover.size(), 3u);
    EXPECT_EQ(withCover[0], atOpen[0]);
    EXPECT_EQ(withCover[1], u"Paper tray: " + Shown("InputBin", "Tray1"));
    EXPECT_EQ(withCover[2], u"Front cover: " + Shown("FrontCoverTray", "Tray2"));
}

TEST_F(PaperSummaryFixture, BracketsArePeeledAndMixedSizesPaired) {
    // The description strings are there while a sheet is open.
    pfui::Queue("texts", [&] {
        CheckTexts();
        pfui::SheetCancel();
    });
    RunSheet();
}

void PaperSummaryFixture::CheckTexts() {
    auto* data = &Object()->GetDataMgr();
    struct Case {
        std::u16string text;
        UINT id;
        std::u16string expected;
    };
    // In these rows 35091 goes with round brackets and 35092 with square ones. The space beside
    // the removed part goes too, so "Heavy [106-163 gsm] paper" keeps a single space. A pair in
    // the wrong order or left open changes nothing.
    const Case cases[] = {
        {u"A4 (210 x 297 mm)", 35091, u"A4"},
        {u"Heavy [106-163 gsm] paper", 35092, u"Heavy paper"},
        {u"No brackets", 35091, u"No brackets"},
        {u"Backwards ) (", 35091, u"Backwards ) ("},
        {u"Only open (", 35091, u"Only open ("},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        Zqpf::RemoveBracketedText(text, c.id, data);
        EXPECT_EQ(text, c.expected);
    }
    std::string partner;
    EXPECT_TRUE(Zqpf::GetMixSizePartnerPaper("B5", partner));
    EXPECT_EQ(partner, "B4");
    EXPECT_TRUE(Zqpf::GetMixSizePartnerPaper("16KAI_GCO", partner));
    EXPECT_EQ(partner, "8KAI_GCO");
    EXPECT_FALSE(Zqpf::GetMixSizePartnerPaper("A5", partner));
    // The string still held "8KAI_GCO" from the call before, so a size without a partner must
    // clear it.
    EXPECT_TRUE(partner.empty());
}

}  // namespace
