// kelhost print with stamps drawn by the user-interface plug-in: the
// header/footer page number placed with a paper offset lands on the sheet
// where its position says, one-up, N-up and turned a half; a transparent
// watermark goes out through the stamp layer's two passes.  The printer is a
// copy of the sample with the watermark and half-turn settings, which the
// sample leaves out, and a header/footer page number of its own; the header
// and footer items, their places and their font are also printed on the
// shipped sample itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/settings_table.h"

namespace {

using printjob::kPrinter;

// The half turn of the page.
const char kPageRotationFeature[] = R"(*Feature: PageRotation
{
    *Name: "Turn the page a half"
    *OEMDataType: OEMDM
    *DdmMap: 437
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    {
        *DdmMap: 0
    }
    *Option: On
    {
        *DdmMap: 3
    }
}
)";

// The page's coordinate system as the page operators leave it: a point of
// the user space to the sheet, (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Ctm {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // The operator acts on points before the current system.
    void Then(double na, double nb, double nc, double nd, double ntx, double nty) {
        Ctm r;
        r.a = a * na + c * nb;
        r.b = b * na + d * nb;
        r.c = a * nc + c * nd;
        r.d = b * nc + d * nd;
        r.tx = a * ntx + c * nty + tx;
        r.ty = b * ntx + d * nty + ty;
        *this = r;
    }
};

// One text as it lands on the sheet.
struct Landing {
    size_t characters = 0;
    double x = 0, y = 0;
    // Operators from the text's colour set-up to the text: the ROPs sent.
    std::vector<double> rops;
    bool patternBrush = false;
    // The font it is drawn in: the last SetFont's name and size.
    std::string font;
    double charSize = 0;
};

std::vector<std::vector<Landing>> TextsBySheet(const pclxl_test::Stream& stream) {
    std::vector<std::vector<Landing>> sheets;
    for (const auto& span : pclxl_test::Pages(stream)) {
        std::vector<Landing> sheet;
        std::vector<Ctm> saved;
        Ctm ctm;
        double cursorX = 0, cursorY = 0;
        std::vector<double> rops;
        bool pattern = false;
        std::string font;
        double charSize = 0;
        const size_t end = span.end == std::string::npos ? stream.operators.size() : span.end;
        for (size_t i = span.begin; i < end; ++i) {
            const auto& op = stream.operators[i];
            const std::string name = op.Name();
            auto numbers = [&op](unsigned id) {
                const auto* a = op.Find(id);
                return a != nullptr ? a->value.numbers : std::vector<double>{};
            };
            if (name == "SetPageDefaultCTM") {
                ctm = Ctm{};
            } else if (name == "PushGS") {
                saved.push_back(ctm);
            } else if (name == "PopGS" && !saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            } else if (name == "SetPageOrigin") {
                const auto o = numbers(0x2A);
                if (o.size() == 2) ctm.Then(1, 0, 0, 1, o[0], o[1]);
            } else if (name == "SetPageScale") {
                const auto s = numbers(0x2B);
                if (s.size() == 2) ctm.Then(s[0], 0, 0, s[1], 0, 0);
            } else if (name == "SetPageRotation") {
                const auto r = numbers(0x29);
                if (r.size() == 1) {
                    // The placement writer's sense: 90 takes (1, 0) to (0, -1).
                    const double t = r[0] * 3.14159265358979 / 180.0;
                    ctm.Then(std::cos(t), -std::sin(t), std::sin(t), std::cos(t), 0, 0);
                }
            } else if (name == "SetROP") {
                const auto r = numbers(0x2C);
                if (!r.empty()) rops.push_back(r[0]);
            } else if (name == "SetBrushSource") {
                pattern = op.Find(0x0B) == nullptr && op.Find(0x09) == nullptr &&
                          op.Find(0x04) == nullptr;
            } else if (name == "SetFont") {
                const auto size = numbers(0xA6);
                if (!size.empty()) charSize = size[0];
                if (const auto* a = op.Find(0xA8)) font = a->value.Text();
            } else if (name == "SetCursor" && numbers(0x4C).size() == 2) {
                const auto p = numbers(0x4C);
                cursorX = ctm.a * p[0] + ctm.c * p[1] + ctm.tx;
                cursorY = ctm.b * p[0] + ctm.d * p[1] + ctm.ty;
            } else if (name == "Text") {
                Landing l;
                l.characters = numbers(0xAB).size();
                l.x = cursorX;
                l.y = cursorY;
                l.rops = rops;
                l.patternBrush = pattern;
                l.font = font;
                l.charSize = charSize;
                sheet.push_back(l);
                rops.clear();
            }
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

class PrintStampTest : public printjob::PrintJobTest {
  protected:
    void SetUp() override {
        const std::string features =
            printjob::WatermarkFeatures({"Text", "Bitmap"}, {"Top", "Center", "Bottom"}) +
            printjob::kHeaderFooterFeatures + kPageRotationFeature;
        Install(CopySampleModel(machine_.root(), "stamp-model", "lc450st.dxd", features));
    }
    void Set(const std::vector<std::string>& settings) {
        std::vector<std::string> args{"set", kPrinter};
        args.insert(args.end(), settings.begin(), settings.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // Prints `pages` pages, each with a rectangle, with the job's own
    // settings (feature=option), and decodes the job.
    void PrintAndDecode(int pages, pclxl_test::Job* job,
                        const std::vector<std::string>& settings = {}) {
        std::string script;
        for (int p = 0; p < pages; ++p) script += "page\nrectangle 100 100 400 400\n";
        PrintScriptAndDecode(script, job, settings);
    }
};

// A4 at 600 dpi.
constexpr double kSheetWidth = 4960, kSheetHeight = 7016;

TEST_F(PrintStampTest, TheBottomCentrePageNumberLandsOnTheSheet) {
    struct Case {
        const char* what;
        std::vector<std::string> kept;
        // Where the number lands: across (fraction of the sheet's width) and
        // down (fraction of its height), each within 0.1.
        double across, down;
    } cases[] = {
        {"upright", {"PageRotation=Off"}, 0.5, 0.97},
        // The page and its footer turn together: the footer is at the top.
        {"turned a half", {"PageRotation=On"}, 0.5, 0.03},
    };
    Set({"HFPageNumberToPrint=On"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.kept);
        pclxl_test::Job job;
        PrintAndDecode(2, &job);
        const auto sheets = TextsBySheet(job.stream);
        ASSERT_EQ(sheets.size(), 2u);
        for (size_t s = 0; s < sheets.size(); ++s) {
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            ASSERT_EQ(sheets[s].size(), 1u);
            const Landing& l = sheets[s][0];
            EXPECT_EQ(l.characters, 6u);  // "Page n"
            EXPECT_NEAR(l.x / kSheetWidth, c.across, 0.1) << l.x;
            EXPECT_NEAR(l.y / kSheetHeight, c.down, 0.1) << l.y;
        }
    }
}

TEST_F(PrintStampTest, TiledWatermarkCopiesCoverTheWholeNupSheet) {
    // Each copy of a tiled watermark is placed with a paper offset over the
    // whole sheet, whatever cell the logical page has; on two-up sheets the
    // pages, and so the copies' rows, lie turned a quarter.
    Set({"wmName=Mine", "wmType=Text", "wmText=SECRET", "wmColor=255", "wmRepeatOnWholePage=On"});
    for (const char* nup : {"MultipleUp=None", "MultipleUp=2Up", "MultipleUp=4Up"}) {
        SCOPED_TRACE(nup);
        pclxl_test::Job job;
        PrintAndDecode(1, &job, {"Duplex=None", nup});
        const auto sheets = TextsBySheet(job.stream);
        ASSERT_EQ(sheets.size(), 1u);
        ASSERT_GE(sheets[0].size(), 4u);
        double left = kSheetWidth, right = 0, top = kSheetHeight, bottom = 0;
        for (const Landing& l : sheets[0]) {
            left = std::min(left, l.x);
            right = std::max(right, l.x);
            top = std::min(top, l.y);
            bottom = std::max(bottom, l.y);
        }
        // On the sheet, from near one edge to near the other.
        EXPECT_GE(left, -0.05 * kSheetWidth);
        EXPECT_LE(right, 1.05 * kSheetWidth);
        EXPECT_GE(top, -0.05 * kSheetHeight);
        EXPECT_LE(bottom, 1.05 * kSheetHeight);
        EXPECT_LT(left, 0.25 * kSheetWidth);
        EXPECT_GT(right, 0.6 * kSheetWidth);
        EXPECT_LT(top, 0.25 * kSheetHeight);
        EXPECT_GT(bottom, 0.6 * kSheetHeight);
    }
}

TEST_F(PrintStampTest, ATransparentWatermarkIsDrawnTwiceThroughTheQuarterScreen) {
    for (const char* layer : {"Foreground", "Transparency"}) {
        SCOPED_TRACE(layer);
        const bool transparent = std::string(layer) == "Transparency";
        Set({"wmName=Mine", "wmType=Text", "wmText=SECRET", "wmColor=255", "wmPosition=Center",
             std::string("WatermarkOptions=") + layer});
        pclxl_test::Job job;
        PrintAndDecode(1, &job);
        const auto sheets = TextsBySheet(job.stream);
        ASSERT_EQ(sheets.size(), 1u);
        const auto& texts = sheets[0];
        ASSERT_EQ(texts.size(), transparent ? 2u : 1u);
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].characters, 6u);
            EXPECT_EQ(texts[i].patternBrush, transparent);
            // The first pass punches the screen black, the second fills it.
            if (transparent) {
                ASSERT_FALSE(texts[i].rops.empty());
                EXPECT_EQ(texts[i].rops.back(), i == 0 ? 160 : 250);
            }
        }
        if (transparent) {
            EXPECT_EQ(texts[0].x, texts[1].x);
            EXPECT_EQ(texts[0].y, texts[1].y);
        }
    }
}

// The header and footer on the shipped sample itself, across processes:
// one `kelhost set`, a second process shows the settings, a third prints.
class SampleHeaderFooterTest : public printjob::PrintJobTest {
  protected:
    void SetUp() override { Install(BuiltSampleModel()); }
    // Keeps `settings` in one process and finds each in the next.
    void KeepAndShow(const std::vector<std::string>& settings) {
        std::vector<std::string> args{"set", kPrinter};
        args.insert(args.end(), settings.begin(), settings.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const ProcessResult shown = Kelhost({"settings", kPrinter});
        ASSERT_EQ(shown.exitCode, 0) << Said(shown);
        for (const std::string& setting : settings) {
            const size_t eq = setting.find('=');
            EXPECT_EQ(TableOption(shown.out, setting.substr(0, eq)), setting.substr(eq + 1));
        }
    }
    // The login name the job carries in its header ("@LUNA=").
    static std::string LoginName(const pclxl_test::Job& job) {
        for (const std::string& line : job.LeadingLines()) {
            const size_t at = line.find("@LUNA=");
            if (at == std::string::npos) continue;
            const size_t end = line.find('"', at);
            return line.substr(at + 6, end == std::string::npos ? end : end - at - 6);
        }
        return "";
    }
};

TEST_F(SampleHeaderFooterTest, TheChosenItemsPrintAtTheirPlacesInTheChosenFont) {
    KeepAndShow({"HFUserNameToPrint=On", "HFUserNamePosition=LeftTop", "HFPageNumberToPrint=On",
                 "HFPageNumberPosition=Bottom", "HFDateToPrint=On", "HFDatePosition=RightTop",
                 "HFFontSize=20", "HFFontBold=On"});
    pclxl_test::Job job;
    PrintScriptAndDecode("page\nrectangle 100 100 400 400\npage\nrectangle 100 100 400 400\n",
                         &job);
    const std::string user = LoginName(job);
    ASSERT_FALSE(user.empty());
    const auto sheets = TextsBySheet(job.stream);
    ASSERT_EQ(sheets.size(), 2u);
    std::vector<double> pageNumberCodes[2];
    for (size_t s = 0; s < sheets.size(); ++s) {
        SCOPED_TRACE("sheet " + std::to_string(s + 1));
        ASSERT_EQ(sheets[s].size(), 3u);
        for (const Landing& l : sheets[s]) {
            // 20 points at 600 dots an inch, in the bold face.
            EXPECT_EQ(l.charSize, 167);
            EXPECT_NE(l.font.find("Bold"), std::string::npos) << l.font;
        }
        struct Where {
            size_t characters;
            double across, down;
        } expected[] = {
            {user.size(), 0.0, 0.0},  // the user name, top left
            {10, 0.8, 0.0},           // the date 12/31/2024, top right
            {6, 0.45, 0.96},          // "Page n", bottom centre
        };
        for (const Where& w : expected) {
            const auto found =
                std::find_if(sheets[s].begin(), sheets[s].end(), [&](const Landing& l) {
                    return l.characters == w.characters &&
                           std::abs(l.x / kSheetWidth - w.across) < 0.12 &&
                           std::abs(l.y / kSheetHeight - w.down) < 0.06;
                });
            EXPECT_NE(found, sheets[s].end())
                << w.characters << " characters at " << w.across << ", " << w.down;
        }
    }
}

TEST_F(SampleHeaderFooterTest, ItemsAtOnePlaceAreJoinedIntoOneText) {
    KeepAndShow({"HFUserNameToPrint=On", "HFUserNamePosition=Bottom", "HFPageNumberToPrint=On",
                 "HFPageNumberPosition=Bottom", "HFFontSize=8"});
    pclxl_test::Job job;
    PrintScriptAndDecode("page\nrectangle 100 100 400 400\n", &job);
    const auto sheets = TextsBySheet(job.stream);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].size(), 1u);
    const Landing& l = sheets[0][0];
    // "user : Page 1", once, at the bottom, in the regular face of 8 points.
    EXPECT_EQ(l.characters, LoginName(job).size() + 3 + 6);
    EXPECT_NEAR(l.y / kSheetHeight, 0.96, 0.06);
    EXPECT_EQ(l.charSize, 67);
    EXPECT_EQ(l.font.find("Bold"), std::string::npos) << l.font;
}

// On an N-up sheet the items print once on each sheet, as on the sheet of
// one page, with the sheet's number: the logical pages are turned on the
// sheet, and the items with them (the sheet's top left is the paper's bottom
// left, its bottom centre the paper's right edge).  A last sheet that is not
// full gets them once as well.
TEST_F(SampleHeaderFooterTest, TheItemsPrintOnEachNupSheet) {
    KeepAndShow({"MultipleUp=2Up", "HFUserNameToPrint=On", "HFUserNamePosition=LeftTop",
                 "HFPageNumberToPrint=On", "HFPageNumberPosition=Bottom"});
    pclxl_test::Job job;
    PrintScriptAndDecode(
        "page\nrectangle 100 100 400 400\npage\nrectangle 100 100 400 400\n"
        "page\nrectangle 100 100 400 400\n",
        &job);
    const size_t user = LoginName(job).size();
    ASSERT_GT(user, 0u);
    const auto sheets = TextsBySheet(job.stream);
    ASSERT_EQ(sheets.size(), 2u);
    for (size_t s = 0; s < sheets.size(); ++s) {
        SCOPED_TRACE("sheet " + std::to_string(s + 1));
        ASSERT_EQ(sheets[s].size(), 2u);
        const Landing& name = sheets[s][0].characters == user ? sheets[s][0] : sheets[s][1];
        const Landing& number = &name == &sheets[s][0] ? sheets[s][1] : sheets[s][0];
        EXPECT_EQ(name.characters, user);
        EXPECT_EQ(number.characters, 6u);  // "Page n"
        EXPECT_NEAR(name.x / kSheetWidth, 0.0, 0.08) << name.x;
        EXPECT_NEAR(name.y / kSheetHeight, 1.0, 0.08) << name.y;
        EXPECT_NEAR(number.x / kSheetWidth, 0.96, 0.08) << number.x;
        EXPECT_NEAR(number.y / kSheetHeight, 0.5, 0.08) << number.y;
    }
}

TEST_F(SampleHeaderFooterTest, NoItemOnNoText) {
    KeepAndShow({"HFFontSize=20", "HFFontBold=On"});
    pclxl_test::Job job;
    PrintScriptAndDecode("page\nrectangle 100 100 400 400\n", &job);
    const auto sheets = TextsBySheet(job.stream);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(sheets[0].empty());
}

}  // namespace
