/*
 * Checks the header lines of the image quality items by comparing the exact text that MakeLine
 * returns. Lines puts the options and the job type in a new manager and job block, creates the
 * item through a Maker and returns its text, so no state passes from one case to the next. The
 * tables pair options with the expected line, and an empty string means that the item writes
 * nothing. Besides the options, the page language, the job type and, for some items, whether the
 * feature is selectable decide the result.
 */
#include "framework/jobcontrol/header_items/jcl_image_quality_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Options = std::map<std::string, std::string>;

// A manager with a constraint engine's answer: its options come from a
// fake, and the features in `held` are not selectable.
class HeldFeaturesManager : public CDeviceModelMgr {
  public:
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        return fake.GetOptionString(feature, option);
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        return fake.GetOptionInt(feature, value);
    }
    bool IsFeatureSelectable(const char* feature) override { return held.count(feature) == 0; }

    FakeManager fake;
    std::set<std::string> held;
};

using Maker = std::function<std::unique_ptr<CJclItem>(IDeviceModelMgr*, CJobInfoBlock*)>;

// Hides the item class behind one function type, so a single table can hold items of different
// classes. The item does not take ownership of the manager or the block.
template <typename Item>
Maker Of() {
    return [](IDeviceModelMgr* m, CJobInfoBlock* b) { return std::make_unique<Item>(m, b); };
}

// The manager and the block are declared before the item is made, and the item is a temporary that
// dies at the end of the return statement, so its two raw pointers stay valid while MakeLine runs.
std::string Lines(const Maker& make, const Options& options, LONG kind = kPdlPclXl,
                  const char* jobType = "NormalPrint", const std::set<std::string>& held = {}) {
    HeldFeaturesManager manager;
    // An option missing from the map is not added to the fake at all. This is how the tables
    // express an unreadable feature, as opposed to one with an unexpected value.
    for (const auto& [feature, option] : options) manager.fake.AddFeature(feature, {}, option);
    manager.held = held;
    CJobInfoBlock block;
    EXPECT_TRUE(block.SetString(kJobItemJobType, jobType));
    return make(&manager, &block)->MakeLine(kind);
}

using jctest::Attr;

}  // namespace

// The five items follow one pattern: On becomes ON and Off becomes OFF under the item's own code.
// The feature name and the code are separate columns because they can differ, as with
// MTFCorrection and DSHP.
TEST(JclImageQualityItems, OnOffAttributes) {
    TestMachine machine;
    const struct {
        const char* name;
        Maker make;
        const char* feature;
        const char* code;
        LONG kind;  // a kind the item writes in
    } items[] = {
        {"TGRT", Of<CJclItem_TGRT>(), "TextSmoothing", "TGRT", kPdlPclXl},
        {"GGRT", Of<CJclItem_GGRT>(), "LineSmoothing", "GGRT", kPdlPclXl},
        {"TRAP", Of<CJclItem_TRAP>(), "Trapping", "TRAP", kPdlPclXl},
        {"DSHP", Of<CJclItem_DSHP>(), "MTFCorrection", "DSHP", kPdlGwl},
        {"AOTB", Of<CJclItem_AOTB>(), "BarcodeMode", "AOTB", kPdlGwl},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(Lines(item.make, {{item.feature, "On"}}, item.kind), Attr(item.code, "ON"));
        EXPECT_EQ(Lines(item.make, {{item.feature, "Off"}}, item.kind), Attr(item.code, "OFF"));
        // The option is compared with its case, so a lower-case on counts as unknown and gives no
        // line rather than OFF.
        EXPECT_EQ(Lines(item.make, {{item.feature, "on"}}, item.kind), "");
        EXPECT_EQ(Lines(item.make, {}, item.kind), "");
        // Fax and form jobs get no line even with the option On, while the secure print job below
        // does, so the item does not insist on NormalPrint.
        for (const char* type : {"Fax", "Form"})
            EXPECT_EQ(Lines(item.make, {{item.feature, "On"}}, item.kind, type), "");
        EXPECT_EQ(Lines(item.make, {{item.feature, "On"}}, kPdlPostScript), "");
        EXPECT_EQ(Lines(item.make, {{item.feature, "On"}}, item.kind, "SecurePrint"),
                  Attr(item.code, "ON"));
    }
    // The barcode mode is a GWL line only.
    EXPECT_EQ(Lines(Of<CJclItem_AOTB>(), {{"BarcodeMode", "On"}}, kPdlPclXl), "");
}

// When the feature is not selectable, On is written as OFF and the line is not dropped. The items
// differ for other values: IREC writes OFF for Auto, while RET and PBLK write nothing. An
// unreadable feature gives no IREC line, which keeps a missing feature apart from one that is
// switched off.
TEST(JclImageQualityItems, SelectableSwitches) {
    TestMachine machine;
    const auto irec = Of<CJclItem_IREC>();
    const auto ret = Of<CJclItem_RET>();
    const auto pblk = Of<CJclItem_PBLK>();
    // RET is set by a plain PJL command and not inside a JOBATTR string, so its text is spelled
    // out here instead of coming from Attr.
    const std::string retOn = "@PJL SET RET=ON\n";
    const std::string retOff = "@PJL SET RET=OFF\n";
    const struct {
        const char* what;
        Maker make;
        Options options;
        LONG kind;
        std::set<std::string> held;
        std::string lines;
    } cases[] = {
        {"IREC on", irec, {{"BitmapSmoothing", "On"}}, kPdlPclXl, {}, Attr("IREC", "ON")},
        {"IREC on, held",
         irec,
         {{"BitmapSmoothing", "On"}},
         kPdlPclXl,
         {"BitmapSmoothing"},
         Attr("IREC", "OFF")},
        {"IREC other value",
         irec,
         {{"BitmapSmoothing", "Auto"}},
         kPdlPclXl,
         {},
         Attr("IREC", "OFF")},
        {"IREC unreadable", irec, {}, kPdlPclXl, {}, ""},
        {"IREC PostScript", irec, {{"BitmapSmoothing", "On"}}, kPdlPostScript, {}, ""},
        {"RET on", ret, {{"ImageEnhancement", "On"}}, kPdlGwl, {}, retOn},
        {"RET on, held", ret, {{"ImageEnhancement", "On"}}, kPdlGwl, {"ImageEnhancement"}, retOff},
        {"RET off", ret, {{"ImageEnhancement", "Off"}}, kPdlGwl, {"ImageEnhancement"}, retOff},
        {"RET other value", ret, {{"ImageEnhancement", "Auto"}}, kPdlGwl, {}, ""},
        {"RET held other feature",
         ret,
         {{"ImageEnhancement", "On"}},
         kPdlGwl,
         {"BitmapSmoothing"},
         retOn},
        {"PBLK on", pblk, {{"PrintAsGray", "On"}}, kPdlGwl, {}, Attr("PBLK", "ON")},
        {"PBLK on, held",
         pblk,
         {{"PrintAsGray", "On"}},
         kPdlGwl,
         {"PrintAsGray"},
         Attr("PBLK", "OFF")},
        {"PBLK off", pblk, {{"PrintAsGray", "Off"}}, kPdlGwl, {}, Attr("PBLK", "OFF")},
        {"PBLK other value", pblk, {{"PrintAsGray", "Auto"}}, kPdlGwl, {}, ""},
        {"PBLK PCL XL", pblk, {{"PrintAsGray", "On"}}, kPdlPclXl, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.make, c.options, c.kind, "NormalPrint", c.held), c.lines);
    }
    // A manager without a constraint engine counts every feature selectable.
    FakeManager plain;
    plain.AddFeature("BitmapSmoothing", {}, "On");
    CJobInfoBlock block;
    CJclItem_IREC item(&plain, &block);
    EXPECT_EQ(item.MakeLine(kPdlPclXl), Attr("IREC", "ON"));
}

// RENDERMODE gives COLOR for Auto and DualColorMagenta and GRAYSCALE for Gray. An unreadable
// colour also gives GRAYSCALE, but a readable one that it does not know, here Black, gives no
// line. FSCM translates its keywords, such as Automatic to BOTH, and has no fallback. A fax job
// silences RENDERMODE but not FSCM; a form job silences FSCM.
TEST(JclImageQualityItems, RenderModeAndTransparency) {
    TestMachine machine;
    const auto render = Of<CJclItem_RENDERMODE>();
    const auto fscm = Of<CJclItem_FSCM>();
    const struct {
        const char* what;
        Maker make;
        Options options;
        const char* jobType;
        std::string lines;
    } cases[] = {
        {"colour", render, {{"OutputColor", "Auto"}}, "NormalPrint", "@PJL SET RENDERMODE=COLOR\n"},
        {"dual colour",
         render,
         {{"OutputColor", "DualColorMagenta"}},
         "NormalPrint",
         "@PJL SET RENDERMODE=COLOR\n"},
        {"gray",
         render,
         {{"OutputColor", "Gray"}},
         "NormalPrint",
         "@PJL SET RENDERMODE=GRAYSCALE\n"},
        {"unreadable", render, {}, "NormalPrint", "@PJL SET RENDERMODE=GRAYSCALE\n"},
        {"unknown option", render, {{"OutputColor", "Black"}}, "NormalPrint", ""},
        {"fax", render, {{"OutputColor", "Auto"}}, "Fax", ""},
        {"standard",
         fscm,
         {{"TransparentProcessing", "Standard"}},
         "NormalPrint",
         Attr("FSCM", "NORMAL")},
        {"rop", fscm, {{"TransparentProcessing", "ROP"}}, "NormalPrint", Attr("FSCM", "ROP")},
        {"automatic, fax",
         fscm,
         {{"TransparentProcessing", "Automatic"}},
         "Fax",
         Attr("FSCM", "BOTH")},
        {"form", fscm, {{"TransparentProcessing", "Automatic"}}, "Form", ""},
        {"other", fscm, {{"TransparentProcessing", "Off"}}, "NormalPrint", ""},
        {"unreadable", fscm, {}, "NormalPrint", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.make, c.options, kPdlPclXl, c.jobType), c.lines);
    }
    EXPECT_EQ(Lines(render, {{"OutputColor", "Auto"}}, kPdlPostScript), "");
    EXPECT_EQ(Lines(fscm, {{"TransparentProcessing", "ROP"}}, kPdlPostScript), "");
}

// The imager type is a gate: Orrin, OrrinV2, ZERO and HVMLED let a line through, while Laser or an
// unreadable type gives none. Past the gate, OutputColor Gray forces OFF. With HVMLED, HighQuality
// forces OFF too, and so does Standard when GuaranteePrint is Off. Otherwise the value is
// translated, such as TextOnly to TEXT.
TEST(JclImageQualityItems, GrayGuaranteed) {
    TestMachine machine;
    const struct {
        const char* what;
        Options options;
        std::string value;  // "" for no line
    } cases[] = {
        {"text only", {{"GrayGuaranteed", "TextOnly"}, {"pfsst_ImagerType", "Orrin"}}, "TEXT"},
        {"graphics",
         {{"GrayGuaranteed", "GraphicOnly"}, {"pfsst_ImagerType", "OrrinV2"}},
         "GRAPHICS"},
        {"both", {{"GrayGuaranteed", "TextGraphic"}, {"pfsst_ImagerType", "ZERO"}}, "TEXTGRAPHICS"},
        {"off", {{"GrayGuaranteed", "Off"}, {"pfsst_ImagerType", "HVMLED"}}, "OFF"},
        {"other value", {{"GrayGuaranteed", "On"}, {"pfsst_ImagerType", "Orrin"}}, ""},
        {"other imager", {{"GrayGuaranteed", "TextOnly"}, {"pfsst_ImagerType", "Laser"}}, ""},
        {"imager unreadable", {{"GrayGuaranteed", "TextOnly"}}, ""},
        {"value unreadable", {{"pfsst_ImagerType", "Orrin"}, {"OutputColor", "Gray"}}, ""},
        {"gray output",
         {{"GrayGuaranteed", "TextOnly"}, {"pfsst_ImagerType", "Orrin"}, {"OutputColor", "Gray"}},
         "OFF"},
        {"colour output",
         {{"GrayGuaranteed", "TextOnly"}, {"pfsst_ImagerType", "Orrin"}, {"OutputColor", "Auto"}},
         "TEXT"},
        {"high quality",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "HVMLED"},
          {"ImageQuality", "HighQuality"}},
         "OFF"},
        {"high quality, other imager",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "Orrin"},
          {"ImageQuality", "HighQuality"}},
         "GRAPHICS"},
        {"standard without guarantee",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "HVMLED"},
          {"ImageQuality", "Standard"},
          {"GuaranteePrint", "Off"}},
         "OFF"},
        {"standard with guarantee",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "HVMLED"},
          {"ImageQuality", "Standard"},
          {"GuaranteePrint", "On"}},
         "GRAPHICS"},
        {"standard, guarantee unreadable",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "HVMLED"},
          {"ImageQuality", "Standard"}},
         "GRAPHICS"},
    };
    // An unreadable GrayGuaranteed wins over the forced OFF, so Gray output without it gives no
    // line. An unreadable GuaranteePrint does not force OFF: Standard with GraphicOnly still gives
    // GRAPHICS.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(Of<CJclItem_GRGU>(), c.options),
                  c.value.empty() ? "" : Attr("GRGU", c.value));
    }
    // These options give TEXT in the table above, so the two empty results come from the job type
    // and the page language alone.
    const Options text = {{"GrayGuaranteed", "TextOnly"}, {"pfsst_ImagerType", "Orrin"}};
    EXPECT_EQ(Lines(Of<CJclItem_GRGU>(), text, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Lines(Of<CJclItem_GRGU>(), text, kPdlPostScript), "");
}

// The item writes a line per density in a fixed order, with the value raised by three: -3 becomes
// 0, 0 becomes 3 and 3 becomes 6.
TEST(JclImageQualityItems, ColourBalance) {
    TestMachine machine;
    // The two arrays run in parallel, so row 4 is both AJMM and MiddleDensity_Magenta. Rows 0 to 8
    // are the colours and rows 9 to 11 are black, and the row limits below rely on this.
    const char* kCodes[] = {"AJCH", "AJCM", "AJCL", "AJMH", "AJMM", "AJML",
                            "AJYH", "AJYM", "AJYL", "AJKH", "AJKM", "AJKL"};
    const char* kFeatures[] = {"HighDensity_Cyan",    "MiddleDensity_Cyan",    "LowDensity_Cyan",
                               "HighDensity_Magenta", "MiddleDensity_Magenta", "LowDensity_Magenta",
                               "HighDensity_Yellow",  "MiddleDensity_Yellow",  "LowDensity_Yellow",
                               "HighDensity_Black",   "MiddleDensity_Black",   "LowDensity_Black"};
    // Rows from..to-1 with the given values.
    auto rows = [&](int from, int to, const std::string& value) {
        std::string out;
        for (int row = from; row < to; ++row) out += Attr(kCodes[row], value);
        return out;
    };
    auto densities = [&](const std::string& value) {
        Options options{{"AdjustColorBalance", "On"}};
        for (const char* feature : kFeatures) options[feature] = value;
        return options;
    };
    const auto item = Of<CJclItem_COLORBALANCE>();

    EXPECT_EQ(Lines(item, densities("0")), rows(0, 12, "3"));
    // Unreadable densities count as 0.
    EXPECT_EQ(Lines(item, {{"AdjustColorBalance", "On"}}), rows(0, 12, "3"));

    // Mono output drops the nine colour rows and keeps the black ones, where -3 + 3 gives 0.
    Options mono = densities("-3");
    mono["ColorSwitch"] = "Mono";
    EXPECT_EQ(Lines(item, mono, kPdlGwl), rows(9, 12, "0"));

    // A density out of range ends the output at its row and keeps what was written before it. Rows
    // 0 to 3 give 1 + 3 = 4; row 4 holds 5, and rows 5 to 11 are left out although their own value
    // is valid.
    Options stop = densities("1");
    stop["MiddleDensity_Magenta"] = "5";  // row 4
    EXPECT_EQ(Lines(item, stop), rows(0, 4, "4"));
    stop["MiddleDensity_Magenta"] = "-4";
    EXPECT_EQ(Lines(item, stop), rows(0, 4, "4"));

    // A fax job's colour rows are neutral; its black rows are read.
    Options fax = densities("9");
    // The 9 set in the colour rows would end the output at row 0 if it were read, so nine lines
    // with 3 show that it is not. The black rows give 3 + 3 = 6, -1 + 3 = 2 and 2 + 3 = 5.
    fax["HighDensity_Black"] = "3";
    fax["MiddleDensity_Black"] = "-1";
    fax["LowDensity_Black"] = "2";
    EXPECT_EQ(Lines(item, fax, kPdlPclXl, "Fax"),
              rows(0, 9, "3") + Attr("AJKH", "6") + Attr("AJKM", "2") + Attr("AJKL", "5"));

    Options off = densities("0");
    off["AdjustColorBalance"] = "Off";
    EXPECT_EQ(Lines(item, off), "");
    EXPECT_EQ(Lines(item, densities("0"), kPdlPclXl, "Form"), "");
    EXPECT_EQ(Lines(item, densities("0"), kPdlPostScript), "");
}
