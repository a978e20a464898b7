// kelhost print with a text watermark: the user-interface plug-in draws it
// on every page while the render side is in stamp mode, and the decoded job
// carries the watermark's characters in the watermark's colour; the page
// number of the header and footer likewise.  The printer is a copy of the
// sample with the watermark and header/footer settings, which the sample
// leaves out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"

namespace {

using printjob::kPrinter;

// The time-stamp watermark's format.
const char kTimeFormatFeature[] = R"(*Feature: wmTimeFormat
{
    *Name: "Watermark time format"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: DateAndTime
    *Option: DateAndTime
    *Option: Date
    *Option: Time
}
)";

class PrintWatermarkTest : public printjob::PrintJobTest {
  protected:
    void SetUp() override {
        const std::string features =
            printjob::WatermarkFeatures({"Text", "Bitmap", "TimeStamp"},
                                        {"LeftTop", "Top", "RightTop", "Left", "Center", "Right",
                                         "LeftBottom", "Bottom", "RightBottom"},
                                        kTimeFormatFeature) +
            printjob::kHeaderFooterFeatures;
        Install(CopySampleModel(machine_.root(), "watermark-model", "lc450wm.dxd", features));
    }
};

// What one page drew: its texts' character counts, and for each text the
// brush colour in force when it was drawn.
struct PageText {
    std::vector<size_t> characters;
    std::vector<std::vector<double>> brushes;
    // The cursor each text was drawn from.
    std::vector<std::vector<double>> cursors;
};

std::vector<PageText> TextsByPage(const pclxl_test::Stream& stream) {
    std::vector<PageText> pages;
    for (const auto& span : pclxl_test::Pages(stream)) {
        // Each page begins with the printer's own graphics state.
        std::vector<double> brush, cursor;
        PageText page;
        const size_t end = span.end == std::string::npos ? stream.operators.size() : span.end;
        for (size_t i = span.begin; i < end; ++i) {
            const auto& op = stream.operators[i];
            if (op.Name() == "SetBrushSource") {
                const auto* rgb = op.Find(0x0B);
                const auto* grey = op.Find(0x09);
                brush = rgb != nullptr    ? rgb->value.numbers
                        : grey != nullptr ? grey->value.numbers
                                          : std::vector<double>{};
            } else if (op.Name() == "SetCursor" && op.Find(0x4C) != nullptr) {
                cursor = op.At(0x4C).value.numbers;
            } else if (op.Name() == "Text") {
                const auto* data = op.Find(0xAB);
                page.characters.push_back(data != nullptr ? data->value.numbers.size() : 0);
                page.brushes.push_back(brush);
                page.cursors.push_back(cursor);
            }
        }
        pages.push_back(page);
    }
    return pages;
}

TEST_F(PrintWatermarkTest, ATextWatermarkPrintsInItsColourOnEveryPage) {
    // Colours as the settings keep them, 0x00BBGGRR; the density lightens
    // each component toward white.
    struct Case {
        std::string colour, density;
        std::vector<double> brush;
    } cases[] = {
        {"255", "100", {255, 0, 0}},
        {"16711680", "100", {0, 0, 255}},
        {"255", "60", {255, 102, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour " + c.colour + ", density " + c.density);
        ProcessResult r =
            Kelhost({"set", kPrinter, "wmName=Mine", "wmType=Text", "wmText=SECRET",
                     "wmColor=" + c.colour, "wmDensity=" + c.density, "wmPosition=Center"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        pclxl_test::Job job;
        PrintScriptAndDecode("page\nrectangle 100 100 400 400\npage\nrectangle 200 200 500 500\n",
                             &job);
        const std::vector<PageText> pages = TextsByPage(job.stream);
        ASSERT_EQ(pages.size(), 2u);
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            size_t drawn = 0;
            for (size_t i = 0; i < pages[p].characters.size(); ++i) {
                drawn += pages[p].characters[i];
                EXPECT_EQ(pages[p].brushes[i], c.brush);
            }
            // "SECRET": its six characters, about the middle of the page.
            EXPECT_EQ(drawn, 6u);
            ASSERT_EQ(pages[p].cursors.size(), 1u);
            ASSERT_EQ(pages[p].cursors[0].size(), 2u);
            EXPECT_GT(pages[p].cursors[0][0], 1000);
            EXPECT_LT(pages[p].cursors[0][0], 2500);
            EXPECT_GT(pages[p].cursors[0][1], 2800);
            EXPECT_LT(pages[p].cursors[0][1], 4500);
        }
    }
}

TEST_F(PrintWatermarkTest, WithoutAWatermarkNameNothingIsStamped) {
    ProcessResult r = Kelhost({"set", kPrinter, "wmText=SECRET", "wmColor=255"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    PrintScriptAndDecode("page\nrectangle 100 100 400 400\n", &job);
    const std::vector<PageText> pages = TextsByPage(job.stream);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].characters.empty());
}

TEST_F(PrintWatermarkTest, TheHeaderAndFooterPageNumberPrintsInItsColour) {
    ProcessResult r = Kelhost({"set", kPrinter, "HFPageNumberToPrint=On", "HFFontColor=Blue"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    PrintScriptAndDecode("page\nrectangle 100 100 400 400\npage\nrectangle 200 200 500 500\n",
                         &job);
    const std::vector<PageText> pages = TextsByPage(job.stream);
    ASSERT_EQ(pages.size(), 2u);
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        ASSERT_EQ(pages[p].characters.size(), 1u);
        // "Page 1" and "Page 2", in the table's blue (0xCC6633).
        EXPECT_EQ(pages[p].characters[0], 6u);
        EXPECT_EQ(pages[p].brushes[0], (std::vector<double>{0x33, 0x66, 0xCC}));
    }
}

}  // namespace
