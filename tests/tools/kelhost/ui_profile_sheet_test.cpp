// The colour profiles sheet that the Paper tab's button opens over the
// first sheet, driven through `kelhost ui --script` on the sample printer:
// `expect` and `show` know it, its Cancel keeps nothing and comes back to
// the first sheet, whose later steps act on it; a profile file that is gone
// by the next process is dropped when the sheet opens again, and a job
// whose profile file is gone prints without correction after saying so; a
// profile file of the images' own converts the pictures and not the drawing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class UiProfileSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallSamplePrinter(machine.root());
        const fs::path folder = fs::path(machine.root()) / "c" / "Users" / "Public";
        fs::create_directories(folder);
        profile = folder / "linear.icm";
        fs::copy_file(fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "linear.icm", profile);
    }
    ProcessResult Script(const std::string& text) {
        return RunKelhost(machine.root(), {"--answer", "ok", "ui", kPrinter, "document", "--script",
                                           WriteUiScript(machine.root(), "s.txt", text).string()});
    }
    std::string Setting(const std::string& feature) {
        return ListedSetting(machine.root(), kPrinter, feature);
    }
    // The colour of the job's one red rectangle; with `image`, the bytes
    // of the picture drawn beside it (sent as raw rows once the printer's
    // raster compression is "None").
    std::string PrintedRed(ProcessResult* print = nullptr, std::string* image = nullptr) {
        const fs::path page = fs::path(machine.root()) / "page.kds";
        const fs::path out = fs::path(machine.root()) / "job.pxl";
        std::ofstream(page) << "page\nbrush solid #C00000\nrectangle 100 100 200 200\n"
                            << (image == nullptr ? ""
                                                 : "bitmap " + std::string(KEL_SOURCE_DIR) +
                                                       "/samples/documents/checker.bmp 300 100\n");
        ProcessResult r = RunKelhost(machine.root(), {"--answer", "ok", "print", kPrinter,
                                                      page.string(), "-o", out.string()});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        if (print != nullptr) *print = r;
        r = RunKelhost(machine.root(), {"pxl", "dump", out.string()});
        if (image != nullptr) *image = ImageData(r.out, out);
        const size_t at = r.out.find("SetBrushSource RGBColor=");
        return at == std::string::npos ? "" : r.out.substr(at + 24, r.out.find(']', at) - at - 23);
    }
    // The data of the job's first ReadImage: the dump names the operator's
    // offset, its embedded data follows with a one- or four-byte length.
    static std::string ImageData(const std::string& dump, const fs::path& job) {
        const size_t line = dump.find(" ReadImage ");
        if (line == std::string::npos) return "";
        const size_t start = dump.rfind('\n', line) + 1;
        const size_t offset = std::stoul(dump.substr(start, line - start));
        std::ifstream in(job, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (offset + 6 > bytes.size()) return "";
        const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        size_t length = 0, data = 0;
        if (byte(offset + 1) == 0xFB) {
            length = byte(offset + 2);
            data = offset + 3;
        } else if (byte(offset + 1) == 0xFA) {
            length = byte(offset + 2) | byte(offset + 3) << 8 | byte(offset + 4) << 16 |
                     static_cast<size_t>(byte(offset + 5)) << 24;
            data = offset + 6;
        }
        return data + length <= bytes.size() ? bytes.substr(data, length) : "";
    }

    TestMachine machine;
    fs::path profile;
};

const char* const kPickMonitorProfile =
    "sheet-tab \"Paper\"\n"
    "click BTN_T003_ProFileSettings\n"
    "expect CTAB_C002_ProFileSettings\n"
    "click RBN_C002_ProFileICCFile\n"
    "answer file \"C:\\\\Users\\\\Public\\\\linear.icm\"\n"
    "click BTN_C002_Pro_BrowseMonitor\n";

TEST_F(UiProfileSheet, ItsCancelKeepsNothingAndTheFirstSheetGoesOn) {
    const ProcessResult r = Script(std::string(kPickMonitorProfile) +
                                   "show\n"
                                   "cancel\n"
                                   "expect TAB_T003_PaperOutput\n"
                                   "select CMB_T003_MediaType 2\n"
                                   "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Listed over the first sheet, with the file picked in its list.
    const size_t first = r.out.find("sheet \"OEM UI Page\"");
    const size_t second = r.out.find("sheet \"Colour Profiles\"");
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, second) << r.out;
    EXPECT_NE(r.out.find("[CMB_C002_PRO_MONITOR] {CComboBox_ProFile} \"linear.icm\"", second),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Setting("ProFileSettings"), "Standard");
    EXPECT_EQ(Setting("ProfileMonitor"), "None");
    EXPECT_EQ(Setting("MediaType"), "Heavy");
    EXPECT_EQ(PrintedRed(), "[192 0 0]");

    // A sheet the script waits for that is not the one open fails the step.
    const ProcessResult wrong = Script(
        "sheet-tab \"Paper\"\n"
        "click BTN_T003_ProFileSettings\n"
        "expect DLG_D090_ImageOptions\n"
        "ok\n"
        "ok\n");
    EXPECT_EQ(wrong.exitCode, 1) << Said(wrong);
    EXPECT_NE(wrong.err.find("s.txt:3: expected modal window \"DLG_D090_ImageOptions\", found "
                             "sheet \"Colour Profiles\""),
              std::string::npos)
        << Said(wrong);
    for (const char* command : {"ui", "print"}) {
        const ProcessResult help = RunKelhost(machine.root(), {command, "--help"});
        EXPECT_NE(help.out.find("a property sheet by its caption or the layout"), std::string::npos)
            << command << "\n"
            << help.out;
    }
}

TEST_F(UiProfileSheet, AProfileFileGoneByTheNextProcessIsDroppedOrPrintedWithout) {
    ProcessResult r = Script(std::string(kPickMonitorProfile) + "ok\nok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("MonitorICCSetting"), "C:\\Users\\Public\\linear.icm");
    EXPECT_EQ(PrintedRed(), "[225 0 0]");

    fs::remove(profile);
    // The job goes on without the correction once its user is told.
    ProcessResult print;
    EXPECT_EQ(PrintedRed(&print), "[192 0 0]");
    EXPECT_NE(print.out.find("ICC Profile cannot be used."), std::string::npos) << Said(print);

    // The sheet drops the file it cannot read when it opens, naming it.
    r = Script(
        "sheet-tab \"Paper\"\n"
        "click BTN_T003_ProFileSettings\n"
        "ok\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(
        r.out.find("message box: File Cannot Be Read\n  | The file \"linear.icm\" cannot be read."),
        std::string::npos)
        << Said(r);
    EXPECT_EQ(Setting("ProfileMonitor"), "None");
    EXPECT_EQ(Setting("MonitorICCSetting"), "");
}

// A profile file for the images converts the picture, not the drawing: the
// picture's light and middle tones come out lighter (240 as 248, 192 as
// 225, 32 as 99), the rectangle keeps its red.
TEST_F(UiProfileSheet, AnImageProfileFileConvertsThePicturesOnly) {
    ProcessResult r = RunKelhost(machine.root(), {"set", kPrinter, "RasterCompression=None"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string before, after;
    EXPECT_EQ(PrintedRed(nullptr, &before), "[192 0 0]");
    r = Script(
        "sheet-tab \"Paper\"\n"
        "click BTN_T003_ProFileSettings\n"
        "click RBN_C002_ProFileICCFile\n"
        "answer file \"C:\\\\Users\\\\Public\\\\linear.icm\"\n"
        "click BTN_C002_InputImage\n"
        "ok\n"
        "ok\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Setting("ProfileInputImage"), "FileName");
    EXPECT_EQ(Setting("ProfileMonitor"), "None");
    EXPECT_EQ(PrintedRed(nullptr, &after), "[192 0 0]");
    ASSERT_EQ(before.size(), 192u);
    ASSERT_EQ(after.size(), before.size());
    std::set<std::pair<int, int>> turned;
    for (size_t i = 0; i < before.size(); ++i)
        turned.insert(
            {static_cast<unsigned char>(before[i]), static_cast<unsigned char>(after[i])});
    EXPECT_EQ(turned, (std::set<std::pair<int, int>>{{32, 99}, {192, 225}, {240, 248}}));
}

}  // namespace
