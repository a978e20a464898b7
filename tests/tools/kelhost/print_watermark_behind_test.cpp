// A watermark behind the page on the sample printer: set in one kelhost
// process (by `set`, or made in the Edit Watermark dialog, whose OK turns a
// transparent picture into one behind the page), printed by another.  The
// job paints the watermark first, inside its own graphics-state save, and
// the page's own drawing after it exactly as a page without a watermark
// draws; a watermark in front of the page still comes last.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/sample_printer_test.h"

namespace {

namespace fs = std::filesystem;
using printjob::kPrinter;

const char kTwoPages[] = "page\nrectangle 100 100 400 400\npage\nrectangle 200 200 500 500\n";

class PrintWatermarkBehindTest : public SamplePrinterTest {
  protected:
    void Set(const std::vector<std::string>& changes) {
        std::vector<std::string> args{"set", kPrinter};
        args.insert(args.end(), changes.begin(), changes.end());
        const ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // The operators of each page, from BeginPage to EndPage, as the dump
    // lists them; timing comments and font downloads (which go ahead of
    // what uses them) are left out.
    std::vector<std::vector<std::string>> PrintedPages(const std::string& script) {
        const std::string path = Document("doc.kds", script);
        pclxl_test::Job job;
        printjob::DecodePrintedJob(machine_.root(), Kelhost({"print", kPrinter, path, "--json"}),
                                   &job);
        std::vector<std::vector<std::string>> pages;
        for (const auto& span : pclxl_test::Pages(job.stream)) {
            const size_t end =
                span.end == std::string::npos ? job.stream.operators.size() : span.end + 1;
            std::vector<std::string> page;
            for (size_t i = span.begin; i < end; ++i) {
                const auto& op = job.stream.operators[i];
                const std::string name = op.Name();
                if (name == "Comment" || name.find("Font") != std::string::npos ||
                    name.find("Char") != std::string::npos)
                    continue;
                // Without its byte offset, which the watermark moves.
                const std::string line = pclxl_test::FormatOperator(op);
                page.push_back(line.substr(line.find(' ') + 1));
            }
            pages.push_back(page);
        }
        return pages;
    }
};

size_t First(const std::vector<std::string>& page, const std::string& name, size_t from = 0) {
    for (size_t i = from; i < page.size(); ++i)
        if (page[i].rfind(name, 0) == 0) return i;
    return std::string::npos;
}

TEST_F(PrintWatermarkBehindTest, TheWatermarkLiesUnderThePageAndInFrontWhenAsked) {
    // A page printed straight through (not stored until its colour is known).
    ASSERT_NO_FATAL_FAILURE(Set({"OutputColor=Gray", "WatermarkOptions=Foreground"}));
    const auto plain = PrintedPages(kTwoPages);
    ASSERT_NO_FATAL_FAILURE(
        Set({"wmName=Mine", "wmType=Text", "wmText=SECRET", "wmColor=255", "wmPosition=Center"}));
    struct Case {
        const char* option;
        bool under;
    } cases[] = {{"Background", true}, {"Foreground", false}, {"Transparency", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(Set({std::string("WatermarkOptions=") + c.option}));
        EXPECT_EQ(SettingOf("WatermarkOptions"), c.option);
        const auto pages = PrintedPages(kTwoPages);
        ASSERT_EQ(pages.size(), 2u);
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const auto& page = pages[p];
            const size_t text = First(page, "Text ");
            const size_t content = First(page, "Rectangle ");
            ASSERT_NE(text, std::string::npos);
            ASSERT_NE(content, std::string::npos);
            EXPECT_EQ(text < content, c.under);
            if (!c.under) continue;
            // The watermark sits in a save of its own, after the page's
            // start; the page's own drawing follows as it would alone.
            size_t save = std::string::npos;
            for (size_t i = First(page, "PushGS"); i < text; i = First(page, "PushGS", i + 1))
                save = i;
            const size_t restore = First(page, "PopGS", text);
            ASSERT_LT(save, text);
            ASSERT_LT(restore, content);
            // It sets what it draws with itself: the page's drawing, which
            // the printer has not seen yet, set none of it.
            const std::vector<std::string> mark(page.begin() + save, page.begin() + restore);
            EXPECT_NE(First(mark, "SetROP "), std::string::npos);
            EXPECT_NE(First(mark, "SetBrushSource RGBColor=[255 0 0]"), std::string::npos);
            // Without the watermark's save the page is the plain one.
            std::vector<std::string> rest(page.begin(), page.begin() + save);
            rest.insert(rest.end(), page.begin() + restore + 1, page.end());
            EXPECT_EQ(rest, plain[p]);
        }
    }
}

// The Edit Watermark dialog's OK turns a transparent picture into one behind
// the page; the next process prints it under the page's drawing.
TEST_F(PrintWatermarkBehindTest, ATransparentPictureMadeInTheDialogPrintsUnderThePage) {
    const fs::path folder = fs::path(machine_.root()) / "c" / "Users" / "Public";
    fs::create_directories(folder);
    fs::copy_file(std::string(KEL_SOURCE_DIR) + "/samples/documents/checker.bmp",
                  folder / "checker.bmp");
    ASSERT_NO_FATAL_FAILURE(Set({"OutputColor=Gray", "WatermarkOptions=Transparency"}));
    const ProcessResult r = UiScript("logo.kus",
                                     "sheet-tab \"Watermark/Form\"\n"
                                     "click BTN_T014_NewWatermark\n"
                                     "expect DLG_D026_EditWatermark\n"
                                     "set EDT_D026_wmName \"Logo\"\n"
                                     "click RBN_D026_wmTypeBitmap\n"
                                     "answer file \"C:\\\\Users\\\\Public\\\\checker.bmp\"\n"
                                     "click BTN_D026_wmOpenSelectBitmap\n"
                                     "click 1\n"
                                     "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(SettingOf("WatermarkOptions"), "Background");
    EXPECT_EQ(SettingOf("wmType"), "Bitmap");
    const auto pages = PrintedPages(kTwoPages);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
        const size_t picture = First(page, "BeginImage ");
        const size_t content = First(page, "Rectangle ");
        ASSERT_NE(picture, std::string::npos);
        ASSERT_NE(content, std::string::npos);
        EXPECT_LT(picture, content);
        EXPECT_LT(First(page, "PopGS", picture), content);
    }
}

// A page stored until its colour is known is written again from the store's
// marks at its end: its watermark goes on top, and every sample document's
// job stays whole by the strict reader (the watermark went out ahead of the
// page's beginning when it was held there).
TEST_F(PrintWatermarkBehindTest, AStoredPageHasItsWatermarkOnTopAndAWholeJob) {
    ASSERT_NO_FATAL_FAILURE(
        Set({"OutputColor=Auto", "WatermarkOptions=Background", "wmName=Mine", "wmType=Text",
             "wmText=SECRET", "wmColor=255", "wmPosition=Center"}));
    for (const char* name : {"shapes.kds", "text.kds", "lines.kds", "transforms.kds"}) {
        SCOPED_TRACE(name);
        const std::string out = machine_.root() + "/job.pxl";
        ProcessResult r =
            Kelhost({"print", kPrinter, std::string(KEL_SOURCE_DIR) + "/samples/documents/" + name,
                     "-o", out});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"pxl", "dump", out});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find(" Text "), std::string::npos) << Said(r);
    }
}

}  // namespace
