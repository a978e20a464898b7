/*
 * Checks how combinations of printer settings select the PJL lines for screening, colour
 * processing, resolution and gradation. A job is a list of feature and option pairs, and With
 * derives variants from a base job so that a row shows just what differs. RunCases sends each row
 * through Lines, which loads the settings into a new manager and runs the item, and through
 * Expected, which expands a short token list into full PJL lines. Both sides must get the same PDL
 * kind because the line end depends on it. An empty token list means that the item must emit
 * nothing.
 */
#include "framework/jobcontrol/header_items/jcl_image_items.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A setting whose name starts with '~' has no present option, only the
// given "DefaultOption"; a setting not listed cannot be read at all.
void Apply(FakeManager& manager, const Settings& settings) {
    // The mark is cut off before the default is stored, so {"~ImageType", "Web"} gives ImageType a
    // default while the feature itself stays unreadable.
    for (const auto& [feature, option] : settings) {
        if (!feature.empty() && feature[0] == '~')
            manager.SetFeatureAttribute(feature.substr(1), "DefaultOption", {option});
        else
            manager.AddFeature(feature, {}, option);
    }
}

// `base` with `changes` laid over it; an empty option removes the setting.
Settings With(Settings base, const Settings& changes) {
    // `base` is taken by value, so the shared jobs stay unchanged. The old entry is removed before
    // the new one is appended, which keeps one entry per name. Names with and without '~' are
    // different entries: {"ImageType", ""} with {"~ImageType", "Web"} removes the present option
    // and leaves the default.
    for (const auto& [feature, option] : changes) {
        std::erase_if(base, [&](const auto& entry) { return entry.first == feature; });
        if (!option.empty()) base.emplace_back(feature, option);
    }
    return base;
}

// Runs one item over a manager and block of its own, so that calls cannot influence each other.
// The defaults, PCL XL and "NormalPrint", are a combination in which all four items can emit
// lines.
template <typename Item>
std::string Lines(const Settings& settings, LONG kind = kPdlPclXl,
                  const char* jobType = "NormalPrint") {
    FakeManager manager;
    Apply(manager, settings);
    CJobInfoBlock block;
    block.SetString(kJobItemJobType, jobType);
    Item item(&manager, &block);
    return item.MakeLine(kind);
}

// "@CODE=V" is a job attribute, "NAME=V" a PJL variable; space separated.
std::string Expected(const std::string& tokens, LONG kind = kPdlPclXl) {
    // Tokens are split at white space, so a value containing a blank cannot be written in a table,
    // and an empty string yields no lines.
    std::istringstream in(tokens);
    std::string token, out;
    while (in >> token) {
        // "@TSCR=5" becomes @PJL SET JOBATTR="@TSCR=5", while "RESOLUTION=600" becomes @PJL SET
        // RESOLUTION=600. Token order is line order, so the tables also fix the sequence in which
        // an item writes its lines.
        out += token[0] == '@' ? "@PJL SET JOBATTR=\"" + token + "\"" : "@PJL SET " + token;
        out += JclLineEnd(kind);
    }
    return out;
}

// Row 1 of the first screening table, for a grey PCL XL job.
const Settings kGrayJob = {
    {"pfsst_ImagerType", "Orrin"}, {"ImageAdjustmentMode", "Recommended"},
    {"OutputColor", "Gray"},       {"ImageQuality", "Standard"},
    {"ImageType", "Standard"},     {"Screen", "Auto"},
    {"GuaranteePrint", "Off"},     {"HalftonePrint", "Off"},
};

// A colour job of the same kind; with "Presentation" it is row 9 of the
// screening table and row 2 of the colour-processing table.
const Settings kColourJob =
    With(kGrayJob, {{"OutputColor", "Auto"}, {"ImageType", "Presentation"}});

// `settings` is the complete job and not a difference to some base; rows that want a base call
// With themselves.
struct Case {
    const char* what;
    Settings settings;
    std::string expected;  // tokens for Expected()
    // Kept last with a default, so that rows for PCL XL can leave it out.
    LONG kind = kPdlPclXl;
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the trace names the row that failed.
template <typename Item>
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<Item>(c.settings, c.kind), Expected(c.expected, c.kind));
    }
}

}  // namespace

// Covers the decisions made before and during the table search. A barcode job needs no other
// setting and answers 12. Otherwise a missing setting usually ends the search without lines, with
// exceptions: a default can replace the image type, a missing output colour counts as grey, and
// high resolution does without "GuaranteePrint", which standard quality and half speed do not. An
// output colour that is present but unlisted, such as "Color", is not treated as grey.
TEST(JclImageItems, ScreeningSelection) {
    TestMachine machine;
    // The answer of the plain grey job. Rows that expect it show that their change has no effect
    // on the selection.
    const std::string five = "@TSCR=5 @GSCR=5 @ISCR=5";
    // Green printing replaces the screen "Auto" alone: the grey job moves from 5 to 3, while
    // "Gradation" keeps 6. GWL jobs also need "GraphicsMode": "General" behaves like PCL XL, and
    // "Expert" gives nothing for the recommended adjustment but does answer for "ICMAdjustment".
    RunCases<CJclItem_SCREEN>({
        {"barcode without imager type", {{"BarcodeMode", "On"}}, "@TSCR=12 @GSCR=12 @ISCR=12"},
        {"barcode beats the table", With(kGrayJob, {{"BarcodeMode", "On"}}),
         "@TSCR=12 @GSCR=12 @ISCR=12"},
        {"barcode off", With(kGrayJob, {{"BarcodeMode", "Off"}}), five},
        {"auto screen shares a bit with row 1", kGrayJob, five},
        {"high resolution forces the guarantee mask",
         With(kGrayJob,
              {{"ImageQuality", "HighResolution"}, {"Screen", "Fineness"}, {"GuaranteePrint", ""}}),
         "@TSCR=11 @GSCR=11 @ISCR=11"},
        {"default option stands in", With(kGrayJob, {{"ImageType", ""}, {"~ImageType", "Web"}}),
         five},
        {"unreadable image type", With(kGrayJob, {{"ImageType", ""}}), ""},
        {"unreadable halftone", With(kGrayJob, {{"HalftonePrint", ""}}), ""},
        {"unreadable guarantee at standard quality", With(kGrayJob, {{"GuaranteePrint", ""}}), ""},
        {"unreadable guarantee at half speed",
         With(kGrayJob, {{"ImageQuality", "HalfSpeed"}, {"GuaranteePrint", ""}}), ""},
        {"unlisted output colour", With(kGrayJob, {{"OutputColor", "Color"}}), ""},
        {"unreadable output colour is grey", With(kGrayJob, {{"OutputColor", ""}}), five},
        {"green printing makes auto fine", With(kGrayJob, {{"ThinkGreenPrint", "On"}}),
         "@TSCR=3 @GSCR=3 @ISCR=3"},
        {"green printing leaves other screens",
         With(kGrayJob, {{"ThinkGreenPrint", "On"}, {"Screen", "Gradation"}}),
         "@TSCR=6 @GSCR=6 @ISCR=6"},
        {"colour CAD reaches row 23",
         With(kGrayJob, {{"OutputColor", "Auto"}, {"ImageType", "CAD"}, {"HalftonePrint", "On"}}),
         "@TSCR=3 @GSCR=3 @ISCR=3"},
        {"dual colour", With(kGrayJob, {{"OutputColor", "DualColorCyan"}}), five},
        {"gwl general", With(kGrayJob, {{"GraphicsMode", "General"}}), five, kPdlGwl},
        {"gwl expert recommended", With(kGrayJob, {{"GraphicsMode", "Expert"}}), "", kPdlGwl},
        {"gwl expert icm",
         With(kColourJob, {{"GraphicsMode", "Expert"}, {"ImageAdjustmentMode", "ICMAdjustment"}}),
         five, kPdlGwl},
        {"gwl without graphics mode", kGrayJob, "", kPdlGwl},
        {"postscript", kGrayJob, "", kPdlPostScript},
        {"unknown imager", With(kGrayJob, {{"pfsst_ImagerType", "Laser"}}), ""},
        {"unreadable imager", With(kGrayJob, {{"pfsst_ImagerType", ""}}), ""},
    });
}

// The same jobs are run against different imagers to show which table each one uses. HVMLED
// answers like Orrin, HVMLaser differs from it on the colour job (4 instead of 5), and OrrinV2 and
// ZERO give text, graphics and image codes of their own: 3, 6 and 5. Mono answers for "Fineness"
// but has nothing for "Auto".
TEST(JclImageItems, ScreeningTablesOfEachImager) {
    TestMachine machine;
    // Replaces the imager and leaves the rest of the job alone, so a different answer can come
    // from the table alone.
    auto imager = [](const Settings& job, const char* type) {
        return With(job, {{"pfsst_ImagerType", type}});
    };
    // Separates two tables: with halftone off this job gives 6 on HVMLaser but 1 on ZERO.
    const Settings gradation = With(kGrayJob, {{"Screen", "Gradation"}});
    // Grey, guarantee off, halftone off: the first rows of the later table
    // want halftone on, and its inserted row answers.
    RunCases<CJclItem_SCREEN>({
        {"orrin row 9", imager(kColourJob, "Orrin"), "@TSCR=5 @GSCR=5 @ISCR=5"},
        {"hvm led is orrin", imager(kColourJob, "HVMLED"), "@TSCR=5 @GSCR=5 @ISCR=5"},
        {"hvm laser row 9", imager(kColourJob, "HVMLaser"), "@TSCR=4 @GSCR=4 @ISCR=4"},
        {"hvm laser keeps gradation", imager(gradation, "HVMLaser"), "@TSCR=6 @GSCR=6 @ISCR=6"},
        {"orrin v2 row 9", imager(kColourJob, "OrrinV2"), "@TSCR=3 @GSCR=6 @ISCR=5"},
        {"zero row 9", imager(kColourJob, "ZERO"), "@TSCR=3 @GSCR=6 @ISCR=5"},
        {"zero inserted row", imager(kGrayJob, "ZERO"), "@TSCR=1 @GSCR=1 @ISCR=1"},
        {"zero gradation without halftone", imager(gradation, "ZERO"), "@TSCR=1 @GSCR=1 @ISCR=1"},
        {"zero rows 1 to 3 with halftone",
         With(imager(kGrayJob, "ZERO"), {{"HalftonePrint", "On"}}), "@TSCR=5 @GSCR=5 @ISCR=5"},
        {"mono fineness", With(imager(kGrayJob, "Mono"), {{"Screen", "Fineness"}}),
         "@TSCR=2 @GSCR=2 @ISCR=2"},
        {"mono has no auto row", imager(kGrayJob, "Mono"), ""},
    });
}

// The grey job would give lines for a normal print, so the empty results come from the job type.
TEST(JclImageItems, ScreeningSkipsFaxAndFormJobs) {
    TestMachine machine;
    EXPECT_EQ(Lines<CJclItem_SCREEN>(kGrayJob, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Lines<CJclItem_SCREEN>(kGrayJob, kPdlPclXl, "Form"), "");
    // Shows that the item rules out particular job types and does not insist on "NormalPrint".
    EXPECT_EQ(Lines<CJclItem_SCREEN>(kGrayJob, kPdlPclXl, "SecurePrint"),
              Expected("@TSCR=5 @GSCR=5 @ISCR=5"));
}

// Stricter than screening about missing values: an output colour that is absent without a default
// gives no lines instead of counting as grey, and high quality does not make up for a missing
// guarantee setting. A default output colour is accepted for the table search, but not for a
// barcode job.
TEST(JclImageItems, ColourProcessingSelection) {
    TestMachine machine;
    const std::string row2 = "@TCPR=26 @GCPR=26 @ICPR=27 @TUCR=26 @GUCR=26 @IUCR=27";
    // A code of zero is left out of the output: with the guarantee on, the three UCR lines vanish
    // and the CPR lines remain. A barcode job in colour likewise has CPR lines alone. ZERO has its
    // own numbers for the same rows, HVMLaser shares the standard table, and Mono gives nothing.
    RunCases<CJclItem_CPR>({
        {"barcode grey", With(kColourJob, {{"BarcodeMode", "On"}, {"OutputColor", "Gray"}}), ""},
        {"barcode colour", With(kColourJob, {{"BarcodeMode", "On"}}), "@TCPR=14 @GCPR=14 @ICPR=14"},
        {"barcode without colour",
         With(kColourJob, {{"BarcodeMode", "On"}, {"OutputColor", ""}, {"~OutputColor", "Auto"}}),
         ""},
        {"guarantee off", kColourJob, row2},
        {"guarantee on leaves the zeros out", With(kColourJob, {{"GuaranteePrint", "On"}}),
         "@TCPR=5 @GCPR=5 @ICPR=6"},
        {"high quality does not force the guarantee",
         With(kColourJob, {{"ImageQuality", "HighQuality"}, {"GuaranteePrint", ""}}), ""},
        {"default output colour", With(kColourJob, {{"OutputColor", ""}, {"~OutputColor", "Auto"}}),
         row2},
        {"unreadable output colour", With(kColourJob, {{"OutputColor", ""}}), ""},
        {"grey matches no row", With(kColourJob, {{"OutputColor", "Gray"}}), ""},
        {"dual colour", With(kColourJob, {{"OutputColor", "DualColorRed"}}),
         "@TCPR=28 @GCPR=28 @ICPR=28 @TUCR=28 @GUCR=28 @IUCR=28"},
        {"zero row 2", With(kColourJob, {{"pfsst_ImagerType", "ZERO"}}),
         "@TCPR=5 @GCPR=5 @ICPR=6 @TUCR=5 @GUCR=5 @IUCR=6"},
        {"zero dual colour",
         With(kColourJob, {{"pfsst_ImagerType", "ZERO"}, {"OutputColor", "DualColorRed"}}),
         "@TCPR=7 @GCPR=7 @ICPR=7 @TUCR=7 @GUCR=7 @IUCR=7"},
        {"hvm laser uses the standard table", With(kColourJob, {{"pfsst_ImagerType", "HVMLaser"}}),
         row2},
        {"mono", With(kColourJob, {{"pfsst_ImagerType", "Mono"}}), ""},
        {"gwl expert cms",
         With(kColourJob, {{"GraphicsMode", "Expert"}, {"ImageAdjustmentMode", "CMSAdjustment"}}),
         "@TCPR=29 @GCPR=29 @ICPR=22 @TUCR=29 @GUCR=29 @IUCR=22", kPdlGwl},
        {"postscript", kColourJob, "", kPdlPostScript},
    });
    // The same colour job gives six lines for a normal print, so the job type alone silences the
    // item here.
    EXPECT_EQ(Lines<CJclItem_CPR>(kColourJob, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Lines<CJclItem_CPR>(kColourJob, kPdlPclXl, "Form"), "");
}

// The resolution depends on imager, quality, colour, halftone and guarantee. If quality, halftone
// or guarantee cannot be read there are no lines, and a default for the guarantee does not help; a
// missing colour counts as grey. GWL works without "GraphicsMode", unlike screening.
TEST(JclImageItems, ResolutionLines) {
    TestMachine machine;
    // Built separately from the grey job, without image type, screen or adjustment mode, which
    // shows that this item does not need them.
    const Settings job = {
        {"pfsst_ImagerType", "Orrin"}, {"ImageQuality", "Standard"}, {"OutputColor", "Auto"},
        {"HalftonePrint", "On"},       {"GuaranteePrint", "Off"},
    };
    // Common to all barcode jobs that have an imager type, even an unknown one; without an imager
    // type there is no line. ZERO and OrrinV2 add a DDQM line at the end.
    const std::string barcode = "RESOLUTION=600 BITSPERPIXEL=1 IMAGEADAPT=ON @DRDM=RASTER";
    // Neighbouring rows mark where the tables part. For grey without halftone OrrinV2 uses 8 bits
    // per pixel and ZERO 1. Half speed exists for OrrinV2 but not for Orrin. The guarantee turns
    // IMAGEADAPT off on Orrin, yet HVMLaser at high quality keeps it on.
    RunCases<CJclItem_RESOLUTION>({
        {"barcode zero",
         {{"pfsst_ImagerType", "ZERO"}, {"BarcodeMode", "On"}},
         barcode + " @DDQM=STANDARD"},
        {"barcode orrin v2",
         {{"pfsst_ImagerType", "OrrinV2"}, {"BarcodeMode", "On"}},
         barcode + " @DDQM=STANDARD"},
        {"barcode orrin", With(job, {{"BarcodeMode", "On"}}), barcode},
        {"barcode unknown imager", {{"pfsst_ImagerType", "Laser"}, {"BarcodeMode", "On"}}, barcode},
        {"barcode without imager", {{"BarcodeMode", "On"}}, ""},
        {"orrin row 1", job, "RESOLUTION=600 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=RASTER"},
        {"hvm led row 1", With(job, {{"pfsst_ImagerType", "HVMLED"}}),
         "RESOLUTION=300 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=HVMFAST"},
        {"hvm high quality",
         With(job, {{"pfsst_ImagerType", "HVMLaser"},
                    {"ImageQuality", "HighQuality"},
                    {"GuaranteePrint", "On"}}),
         "RESOLUTION=300 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=HVMQUALITY"},
        {"guarantee on", With(job, {{"GuaranteePrint", "On"}}),
         "RESOLUTION=600 BITSPERPIXEL=1 IMAGEADAPT=OFF @DRDM=RASTER"},
        {"orrin high resolution", With(job, {{"ImageQuality", "HighResolution"}}),
         "RESOLUTION=1200 BITSPERPIXEL=1 IMAGEADAPT=ON @DRDM=RASTER"},
        {"unreadable colour is grey", With(job, {{"OutputColor", ""}}),
         "RESOLUTION=600 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=RASTER"},
        {"unlisted quality", With(job, {{"ImageQuality", "Draft"}}), ""},
        {"unreadable quality", With(job, {{"ImageQuality", ""}}), ""},
        {"unreadable halftone", With(job, {{"HalftonePrint", ""}}), ""},
        {"unreadable guarantee", With(job, {{"GuaranteePrint", ""}}), ""},
        {"a default does not count",
         With(job, {{"GuaranteePrint", ""}, {"~GuaranteePrint", "Off"}}), ""},
        {"orrin v2 half speed",
         With(job, {{"pfsst_ImagerType", "OrrinV2"}, {"ImageQuality", "HalfSpeed"}}),
         "RESOLUTION=600 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=RASTER @DDQM=HIGHQUALITY"},
        {"orrin has no half speed row", With(job, {{"ImageQuality", "HalfSpeed"}}), ""},
        {"orrin v2 grey halftone off",
         With(job,
              {{"pfsst_ImagerType", "OrrinV2"}, {"OutputColor", "Gray"}, {"HalftonePrint", "Off"}}),
         "RESOLUTION=600 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=RASTER @DDQM=STANDARD"},
        {"zero grey halftone off",
         With(job,
              {{"pfsst_ImagerType", "ZERO"}, {"OutputColor", "Gray"}, {"HalftonePrint", "Off"}}),
         "RESOLUTION=600 BITSPERPIXEL=1 IMAGEADAPT=ON @DRDM=RASTER @DDQM=STANDARD"},
        {"mono colour", With(job, {{"pfsst_ImagerType", "Mono"}}), ""},
        {"mono grey", With(job, {{"pfsst_ImagerType", "Mono"}, {"OutputColor", "Gray"}}),
         "RESOLUTION=600 BITSPERPIXEL=1 IMAGEADAPT=ON @DRDM=RASTER"},
        {"unknown imager", With(job, {{"pfsst_ImagerType", "Laser"}}), ""},
        {"gwl", job, "RESOLUTION=600 BITSPERPIXEL=8 IMAGEADAPT=ON @DRDM=RASTER", kPdlGwl},
        {"postscript", job, "", kPdlPostScript},
    });
    EXPECT_EQ(Lines<CJclItem_RESOLUTION>(job, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Lines<CJclItem_RESOLUTION>(job, kPdlPclXl, "Form"), "");
}

// The order of the checks matters. HVMLED gives no line, while a missing imager type is accepted.
// Next, the guarantee or high resolution forces OFF, even when "GradationCorrection" cannot be
// read. After that, "On" gives ON, another readable option such as "Auto" gives OFF, and an
// unreadable one gives no line.
TEST(JclImageItems, GradationLine) {
    TestMachine machine;
    const Settings job = {
        {"pfsst_ImagerType", "Orrin"},
        {"GradationCorrection", "On"},
        {"GuaranteePrint", "Off"},
        {"ImageQuality", "Standard"},
    };
    RunCases<CJclItem_GREN>({
        {"orrin on", job, "@GREN=ON"},
        {"orrin v2 on", With(job, {{"pfsst_ImagerType", "OrrinV2"}}), "@GREN=ON"},
        {"without imager type", With(job, {{"pfsst_ImagerType", ""}}), "@GREN=ON"},
        {"hvm led", With(job, {{"pfsst_ImagerType", "HVMLED"}}), ""},
        {"guarantee on", With(job, {{"GuaranteePrint", "On"}}), "@GREN=OFF"},
        {"high resolution", With(job, {{"ImageQuality", "HighResolution"}}), "@GREN=OFF"},
        {"high resolution without gradation",
         With(job, {{"ImageQuality", "HighResolution"}, {"GradationCorrection", ""}}), "@GREN=OFF"},
        {"gradation off", With(job, {{"GradationCorrection", "Off"}}), "@GREN=OFF"},
        {"gradation other", With(job, {{"GradationCorrection", "Auto"}}), "@GREN=OFF"},
        {"gradation unreadable", With(job, {{"GradationCorrection", ""}}), ""},
        {"postscript", job, "", kPdlPostScript},
    });
    // Fax jobs keep this line, unlike the lines of the other three items, while form jobs drop it
    // here too.
    EXPECT_EQ(Lines<CJclItem_GREN>(job, kPdlPclXl, "Fax"), Expected("@GREN=ON"));
    EXPECT_EQ(Lines<CJclItem_GREN>(job, kPdlPclXl, "Form"), "");
}
