// Colour auto-detection: the gray classifiers, the side's colour decided by
// what is drawn on it and announced by its page begin; the quarter-turn
// image copy; the end-of-job security marking with and without the
// marking library.

#include "render/pagecontrol/color_detect.h"
#include "job_fixture.h"
#include "platform/nls.h"
#include "render/pagecontrol/marking_library.h"
#include "render/pagecontrol/security_marking.h"
#include "render/pclxl/raster_image.h"

namespace {

TEST(ColorDetect, NearGrayKeepsToTheToleranceOfItsBrightness) {
    struct Case {
        BYTE r, g, b;
        int nearGray;
    } cases[] = {
        {128, 131, 125, 1},                   // mean 128, quarter 2, tolerance 5
        {200, 208, 200, 0},                   // mean 202.7, quarter 3, tolerance 2
        {200, 202, 200, 1}, {10, 16, 10, 1},  // mean 12: 16 is within 5
        {10, 18, 10, 0},    {0, 0, 0, 1},    {255, 255, 255, 1}, {255, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNearGray(c.r, c.g, c.b), c.nearGray)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(ColorDetect, RgbAndPaletteImagesAreClassified) {
    const BYTE gray[6] = {9, 9, 9, 200, 200, 200};
    const BYTE nearGray[6] = {9, 9, 9, 128, 131, 125};
    EXPECT_EQ(IsRgbImageGray(gray, 6, 2, 1, kGrayTestExact), kAllExactGray);
    EXPECT_EQ(IsRgbImageGray(nearGray, 6, 2, 1, kGrayTestExact), kColorFound);
    EXPECT_EQ(IsRgbImageGray(nearGray, 6, 2, 1, kGrayTestNear), kAllNearGray);
    EXPECT_EQ(IsRgbImageGray(gray, 6, 2, 1, 3), kNotClassified);
    EXPECT_EQ(IsRgbImageGray(nullptr, 0, 5, 0, kGrayTestExact), kAllExactGray);
    // A buffer shorter than the image says is not read past.
    EXPECT_EQ(IsRgbImageGray(gray, 6, 3, 1, kGrayTestExact), kNotClassified);

    // Entry 2 is red; 4-bit pixels 0,1 | 1,0 never use it.
    const BYTE palette[9] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    const BYTE pixels[2] = {0x01, 0x10};
    EXPECT_EQ(IsPaletteImageGray(pixels, 2, 2, 2, palette, 3, 4, kGrayTestExact), kAllExactGray);
    const BYTE red[1] = {0x21};
    EXPECT_EQ(IsPaletteImageGray(red, 1, 2, 1, palette, 3, 4, kGrayTestExact), kColorFound);
    // An all-gray palette is gray without a look at the pixels.
    EXPECT_EQ(IsPaletteImageGray(nullptr, 0, 100, 100, palette, 2, 8, kGrayTestExact),
              kAllExactGray);
    // 1-bit pixels: the top bit first; bit 1 of the second pixel picks red
    // in a palette of black and red.
    const BYTE twoColors[6] = {0, 0, 0, 255, 0, 0};
    const BYTE bits[1] = {0x40};
    EXPECT_EQ(IsPaletteImageGray(bits, 1, 2, 1, twoColors, 2, 1, kGrayTestExact), kColorFound);
    const BYTE bitsBlack[1] = {0x00};
    EXPECT_EQ(IsPaletteImageGray(bitsBlack, 1, 8, 1, twoColors, 2, 1, kGrayTestExact),
              kAllExactGray);
    // An index beyond the palette has no colour to read.
    const BYTE beyond[1] = {0x05};
    EXPECT_EQ(IsPaletteImageGray(beyond, 1, 1, 1, palette, 3, 8, kGrayTestExact), kNotClassified);
}

TEST(ColorDetect, QuarterTurnMovesEachPixel) {
    // 3 x 2, 8 bits, rows of 4 bytes.
    const BYTE source[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    ImageTurnBuffer buffer;
    const BYTE* out = nullptr;
    ASSERT_EQ(RotateImageQuarterTurn(3, 2, 4, 8, source, &out, &buffer), 0);
    // Pixel (x, y) goes to row x, column height - 1 - y.
    EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(RotateImageQuarterTurn(3, 2, 4, 1, source, &out, &buffer), 1);
    EXPECT_EQ(RotateImageQuarterTurn(3, 2, 2, 8, source, &out, &buffer), 1);  // stride too short
}

class ColorJobTest : public JobControlTest {
  protected:
    // A page whose drawing first shows the detection `color`.
    int ColoredPage(ULONG color, int tag) {
        if ((pdev.page.pageState & kPageStateInitialised) == 0 && FirstPage() != 0) return -1;
        if (StartLogicalPage(&pdev) != 0) return -1;
        // The side waits in a store of its own until its colour is known,
        // kept in memory: it is written out once, at its end.
        EXPECT_NE(pdev.output->storeFile.memory, nullptr);
        EXPECT_TRUE(pdev.output->storeFile.name.empty());
        pdev.page.pageState |= kPageStateDrawingStarted;
        if (DetectSolidColor(&pdev, color) != 0) return -1;
        PxlWriteBox(&pdev, static_cast<SHORT>(10 + tag), 10, 100, 100);
        PxlWriteAttribute(&pdev, 0x42);
        PxlWriteByte(&pdev, 0xA0);
        const int result = EndLogicalPage(&pdev);
        // The store is done with, and left no file.
        EXPECT_FALSE(TempFileHeld(pdev.output->storeFile));
        EXPECT_FALSE(TempFileHeld(pdev.output->spareStoreFile));
        return result;
    }
    static std::vector<std::string> PageColors(const kelpxl::Stream& stream) {
        std::vector<std::string> colors;
        for (const auto& text : Outline(stream))
            if (text.rfind("ZQPC=", 0) == 0) colors.push_back(text);
        return colors;
    }
};

TEST_F(ColorJobTest, AutomaticColourSidesAreAnnouncedByWhatIsDrawn) {
    g_items[270] = 0;  // automatic
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(ColoredPage(0x808080, 0), 0);
    ASSERT_EQ(ColoredPage(0x0000FF, 1), 0);  // one red colour
    ASSERT_EQ(ColoredPage(0xFFFFFF, 2), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(PageColors(job.stream), (std::vector<std::string>{"ZQPC=01", "ZQPC=03", "ZQPC=01"}));
}

TEST_F(ColorJobTest, ImagesDecideTheirSidesColour) {
    g_items[270] = 0;  // automatic
    ASSERT_EQ(StartDoc(), 0);
    // A gray photograph, then the same with one red dot.
    std::vector<BYTE> pixels(16 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i / 3 * 2);
    auto imagePage = [&](bool dot) {
        std::vector<BYTE> bits = pixels;
        if (dot) {
            bits[3 * 37] = 0;
            bits[3 * 37 + 1] = 0;
            bits[3 * 37 + 2] = 255;  // blue, green, red
        }
        SURFOBJ so{};
        so.sizlBitmap = SIZEL{16, 8};
        so.iBitmapFormat = BMF_24BPP;
        so.iType = STYPE_BITMAP;
        so.pvBits = so.pvScan0 = bits.data();
        so.lDelta = 16 * 3;
        if ((pdev.page.pageState & kPageStateInitialised) == 0 && FirstPage() != 0) return -1;
        if (StartLogicalPage(&pdev) != 0) return -1;
        pdev.page.pageState |= kPageStateDrawingStarted;
        ImageBlit blit;
        blit.source = &so;
        blit.width = 16;
        blit.height = 8;
        blit.destination = RECTL{0, 0, 160, 80};
        blit.sourceCopy = true;
        if (SendImage(&pdev, blit) != 1) return -1;
        return EndLogicalPage(&pdev);
    };
    ASSERT_EQ(imagePage(false), 0);
    ASSERT_EQ(imagePage(true), 0);
    ASSERT_EQ(EndDoc(), 0);
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(PageColors(job.stream), (std::vector<std::string>{"ZQPC=01", "ZQPC=03"}));
}

TEST_F(ColorJobTest, DetectionOnlyActsOnAnOpenUndecidedSide) {
    ASSERT_EQ(StartDoc(), 0);
    const BYTE red[3] = {0, 0, 255};
    BYTE result = 0;
    // No side open: nothing is decided.
    EXPECT_EQ(DetectImageColor(&result, nullptr, &pdev, red, 3, 1, 1, nullptr, 0, 4, 24), 0);
    EXPECT_EQ(pdev.jobRun.pageColorMode, 0u);
    pdev.page.pageState |= kPageStateInitialised | kPageStateSideOpen;
    // 16-bit direct colour is not classified.
    EXPECT_EQ(DetectImageColor(&result, nullptr, &pdev, red, 3, 1, 1, nullptr, 0, 4, 16), -1);
    EXPECT_EQ(result, kNotClassified);
    EXPECT_EQ(pdev.jobRun.pageColorMode, 0u);
    EXPECT_EQ(DetectImageColor(&result, nullptr, &pdev, red, 3, 1, 1, nullptr, 0, 4, 24), 0);
    EXPECT_EQ(result, kColorFound);
    EXPECT_EQ(pdev.jobRun.pageColorMode, 2u);
    EXPECT_EQ(pdev.jobRun.colorDecided, 2u);
    // Once colour, the pipeline's variant answers at once.
    const BYTE gray[3] = {5, 5, 5};
    EXPECT_EQ(DetectBitmapColor(&pdev, gray, 3, 1, 1, nullptr, 0, 4, 24), kColorFound);
    Abort();
}

// ---- Security marking ---------------------------------------------------------

int g_outputs = 2;
std::vector<int> g_marked;
void* StandInHandle(RenderPDEV*, const char* pdl) {
    static int handle;
    return std::string(pdl) == "PCLXL" ? &handle : nullptr;
}
int StandInOutputs(void*) { return g_outputs; }
int StandInConflict(void*) { return 1; }
int StandInRelease(void*) { return 0; }
// Each marked copy is the job itself: a copy of the input file.
int StandInMark(void*, const char* input, const char* output, int number) {
    std::u16string in, out;
    for (const char* c = input; *c; ++c) in += static_cast<char16_t>(*c);
    for (const char* c = output; *c; ++c) out += static_cast<char16_t>(*c);
    g_marked.push_back(number);
    return CopyFileW(in.c_str(), out.c_str(), FALSE) ? 1 : 0;
}

DWORD g_expectedOutputs = 2;
bool Marking(RenderPDEV*, JobMarkingData* data) {
    data->settings = {4, 5};
    data->data = {1, 2, 3};
    data->outputCount = g_expectedOutputs;
    return true;
}

class MarkingJobTest : public JobControlTest {
  protected:
    void TearDown() override {
        ResetSecurityMarkingLibrary();
        JobControlTest::TearDown();
    }
    // A marked job of two pages; EndDoc's answer.
    int PrintMarked(DWORD expectedOutputs) {
        g_items[1339] = 1;
        g_expectedOutputs = expectedOutputs;
        JobControlServices job;
        job.getPaperGeometry = &Paper;
        job.getOutputPaperGeometry = &Paper;
        job.createColorContext = &NoColorContext;
        job.getMarkingData = &Marking;
        SetJobControlServices(job);
        pdev.printer = printer_;
        if (StartDoc() != 0) return -2;
        if (FirstPage() != 0) return -2;
        EXPECT_EQ(pdev.jobSettings.secureMarking, 1u);
        EXPECT_EQ(pdev.jobSettings.markingOutputCount, expectedOutputs);
        for (int i = 0; i < 2; ++i)
            if (Page(true, i) != 0) return -2;
        return EndDoc();
    }
    size_t SpoolFiles() {
        size_t n = 0;
        for (DWORD id = 1; id < 20; ++id)
            if (!SpoolFile(id).empty()) ++n;
        return n;
    }
};

TEST_F(MarkingJobTest, WithoutTheLibraryTheJobPrintsUnmarked) {
    ASSERT_EQ(PrintMarked(2), 0);
    const kelpxl::Job job = Spooled();
    const auto outline = Outline(job.stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 2);
    EXPECT_NE(job.leadingText.find("@PJL JOB"), std::string::npos);
    EXPECT_EQ(SpoolFiles(), 1u);
}

TEST_F(MarkingJobTest, TheLoaderFindingNoLibraryPrintsUnmarked) {
    SetSecurityMarkingLibrary(FrameworkMarkingLibrary());
    ASSERT_EQ(PrintMarked(2), 0);
    const auto outline = Outline(Spooled().stream);
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "BeginPage"), 2);
    EXPECT_EQ(SpoolFiles(), 1u);
}

TEST_F(MarkingJobTest, EachMarkedOutputIsAJobOfItsOwn) {
    SecurityMarkingLibrary library;
    library.createHandle = &StandInHandle;
    library.getNumOfOutputs = &StandInOutputs;
    library.checkConflict = &StandInConflict;
    library.addMarking = &StandInMark;
    library.releaseHandle = &StandInRelease;
    SetSecurityMarkingLibrary(library);
    g_marked.clear();
    g_outputs = 2;
    ASSERT_EQ(PrintMarked(2), 0);
    EXPECT_EQ(g_marked, (std::vector<int>{1, 2}));
    const kelpxl::Job first = Spooled();
    EXPECT_EQ(SpoolFiles(), 2u);
    // The second job holds the same whole job.
    std::string second;
    for (DWORD id = job_ + 1; id < 20 && second.empty(); ++id) second = SpoolFile(id);
    EXPECT_EQ(second, bytes_);
    (void)first;
}

TEST_F(MarkingJobTest, OtherOutputCountThanExpectedFailsTheMarking) {
    SecurityMarkingLibrary library;
    library.createHandle = &StandInHandle;
    library.getNumOfOutputs = &StandInOutputs;
    library.checkConflict = &StandInConflict;
    library.addMarking = &StandInMark;
    library.releaseHandle = &StandInRelease;
    SetSecurityMarkingLibrary(library);
    g_marked.clear();
    g_outputs = 3;
    EXPECT_NE(PrintMarked(2), 0);
    EXPECT_TRUE(g_marked.empty());
}

}  // namespace
