// kelhost print with a text watermark: the user-interface plug-in draws it
// on every page while the render side is in stamp mode, and the decoded job
// carries the watermark's characters in the watermark's colour; the page
// number of the header and footer likewise.  The printer is a copy of the
// sample with the watermark and header/footer settings, which the sample
// leaves out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The watermark settings of the plug-in's settings block.
const char kWatermarkFeatures[] = R"(
*Feature: wmName
{
    *Name: "Watermark name"
    *OEMDataType: OEMDM
    *DdmMap: 297
    *InputType: Text
    *DataType: STR(64)
    *DefaultOption: ""
}
*Feature: wmType
{
    *Name: "Watermark kind"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Text
    *Option: Text
    *Option: Bitmap
    *Option: TimeStamp
}
*Feature: wmText
{
    *Name: "Watermark text"
    *OEMDataType: OEMDM
    *DdmMap: 299
    *InputType: Text
    *DataType: STR(64)
    *DefaultOption: ""
}
*Feature: wmBitmap
{
    *Name: "Watermark bitmap"
    *OEMDataType: OEMDM
    *DdmMap: 1857
    *InputType: Text
    *DataType: STR(260)
    *DefaultOption: ""
}
*Feature: wmTimeFormat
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
*Feature: wmLogfont
{
    *Name: "Watermark font"
    *OEMDataType: OEMDM
    *DataType: STR(184)
    *DefaultOption: 0
}
*Feature: wmColor
{
    *Name: "Watermark colour"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 16777215
    *DefaultOption: 0
}
*Feature: wmAngle
{
    *Name: "Watermark angle"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -360
    *MaxValue: 360
    *DefaultOption: 0
}
*Feature: wmScale
{
    *Name: "Watermark scale"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 1
    *MaxValue: 1000
    *DefaultOption: 100
}
*Feature: wmDensity
{
    *Name: "Watermark density"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 100
    *DefaultOption: 100
}
*Feature: wmPosition
{
    *Name: "Watermark position"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Center
    *Option: LeftTop
    *Option: Top
    *Option: RightTop
    *Option: Left
    *Option: Center
    *Option: Right
    *Option: LeftBottom
    *Option: Bottom
    *Option: RightBottom
}
*Feature: wmHorizontal
{
    *Name: "Watermark offset across"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmVertical
{
    *Name: "Watermark offset down"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmBorder
{
    *Name: "Watermark border"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: Circle
    *Option: Square
}
*Feature: WatermarkOptions
{
    *Name: "Watermark layer"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Foreground
    *Option: Foreground
    *Option: Transparency
    *Option: Background
}
*Feature: wmRepeatOnWholePage
{
    *Name: "Watermark on the whole page"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
)";

// The page number of the header and footer, in the bottom middle of the
// page, with the font and colour it prints in.
const char kHeaderFooterFeatures[] = R"(
*Feature: HFPageNumberToPrint
{
    *Name: "Print the page number"
    *OEMDataType: OEMDM
    *DdmMap: 1299
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    {
        *DdmMap: 0
    }
    *Option: On
    {
        *DdmMap: 1
    }
}
*Feature: HFPageNumberPosition
{
    *Name: "Page number position"
    *OEMDataType: OEMDM
    *DdmMap: 354
    *InputType: PickOne
    *DataType: WORD
    *DefaultOption: BottomCenter
    *Option: TopLeft
    {
        *DdmMap: 257
    }
    *Option: BottomCenter
    {
        *DdmMap: 515
    }
}
*Feature: HFFont
{
    *Name: "Header and footer font"
    *OEMDataType: OEMDM
    *InputType: Text
    *DataType: STR(32)
    *DefaultOption: ""
}
*Feature: HFFontSize
{
    *Name: "Header and footer size"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 4
    *MaxValue: 72
    *DefaultOption: 10
}
*Feature: HFFontColor
{
    *Name: "Header and footer colour"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Black
    *Option: Black
    *Option: Red
    *Option: Blue
}
)";

// The built sample copied into `folder` with the watermark settings added
// and its main file renamed, for `kelhost install --model`.
std::string WatermarkModel(const std::string& root) {
    const fs::path target = fs::path(root) / "watermark-model";
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(BuiltSampleModel()))
        fs::copy_file(entry.path(), target / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    std::ofstream(target / "lc450kinds.dxdi", std::ios::app)
        << kWatermarkFeatures << kHeaderFooterFeatures;
    fs::rename(target / "lc450.dxd", target / "lc450wm.dxd");
    std::string model = ReadFile((target / "model.ini").string());
    const size_t name = model.find("=lc450.dxd;");
    if (name != std::string::npos) model.replace(name, 11, "=lc450wm.dxd;");
    WriteFile((target / "model.ini").string(), model);
    return target.string();
}

class PrintWatermarkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = Kelhost({"install", "--model", WatermarkModel(machine_.root())});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // Prints the drawing script and decodes the spooled job.
    void PrintAndDecode(const std::string& script, pclxl_test::Job* job) {
        const std::string path = machine_.root() + "/doc.kds";
        WriteFile(path, script);
        ProcessResult r = Kelhost({"print", kPrinter, path, "--json"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("\"job\": ");
        ASSERT_NE(at, std::string::npos) << r.out;
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
        const std::string bytes =
            ReadFile(machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name);
        std::string error;
        ASSERT_TRUE(pclxl_test::DecodeJob(bytes, job, &error)) << error;
    }

    TestMachine machine_;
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
                cursor = op.Find(0x4C)->value.numbers;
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
        PrintAndDecode("page\nrectangle 100 100 400 400\npage\nrectangle 200 200 500 500\n", &job);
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
    PrintAndDecode("page\nrectangle 100 100 400 400\n", &job);
    const std::vector<PageText> pages = TextsByPage(job.stream);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].characters.empty());
}

TEST_F(PrintWatermarkTest, TheHeaderAndFooterPageNumberPrintsInItsColour) {
    ProcessResult r = Kelhost({"set", kPrinter, "HFPageNumberToPrint=On", "HFFontColor=Blue"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    pclxl_test::Job job;
    PrintAndDecode("page\nrectangle 100 100 400 400\npage\nrectangle 200 200 500 500\n", &job);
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
