/*
 * Checks how paper type, sharpness and energy-saving options turn into JOBATTR lines. The paper
 * type lookup is tested by itself first, then through the two items for the bypass tray and for
 * the job, and then the sharpness and energy-saving items follow. A last test builds whole headers
 * with CJclMaker, because the place of a line and its absence for a page language show up just
 * there.
 */
#include "framework/jobcontrol/header_items/jcl_paper_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Options = jctest::Settings;

// The item type cannot be deduced from the arguments, so callers name it. The defaults stand for a
// PCL XL job with no job type given.
template <typename Item>
std::string Lines(const Options& options, LONG kind = kPdlPclXl, const char* jobType = nullptr) {
    return jctest::ItemLines<Item>(options, kind, jobType);
}

// An empty value yields an empty string instead of a command with nothing behind the equals sign,
// so a table can express "no line" with "", as the sharpness case Max does.
std::string Attr(const char* code, const std::string& value) {
    return value.empty() ? "" : "@PJL SET JOBATTR=\"@" + std::string(code) + "=" + value + "\"\n";
}

}  // namespace

TEST(JclPaperItems, PaperTypeTable) {
    // The two columns differ for EnvelopeBackside, which has a word for the bypass tray and none
    // for the job. Coated and Coated1 share one word, and the lower-case "plain" finds no row.
    const struct {
        const char* option;
        const char* bypass;  // nullptr: no row
        const char* job;
    } cases[] = {
        {"None", "OFF", "OFF"},
        {"Plain", "NORMAL", "NORMAL"},
        {"Thick1Backside", "THICKSIDE2", "THICKSIDE2"},
        {"OHP", "TRANSPARENCY", "TRANSPARENCY"},  // last of the first half
        {"Punched", "PREPUNCHED", "PREPUNCHED"},  // first of the second half
        {"Coated", "COATEDPAPER", "COATEDPAPER"},
        {"Coated1", "COATEDPAPER", "COATEDPAPER"},
        {"Glossy", "EXLUSTERPAPER", "EXLUSTERPAPER"},
        {"Envelope", "ENVELOPE", "ENVELOPE"},
        {"EnvelopeBackside", "ENVELOPEREV", nullptr},
        {"HagakiBackside", "POSTCARDREV", "POSTCARDREV"},
        {"Other", "OTHER", "OTHER"},
        {"plain", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const char* bypass = JclPaperTypeValue(c.option, true);
        const char* job = JclPaperTypeValue(c.option, false);
        // A missing row comes back as a null pointer, from which no std::string may be built, so
        // "-" takes its place on both sides. Making a string also compares the text rather than
        // two addresses.
        EXPECT_EQ(bypass == nullptr ? "-" : std::string(bypass),
                  c.bypass == nullptr ? "-" : c.bypass);
        EXPECT_EQ(job == nullptr ? "-" : std::string(job), c.job == nullptr ? "-" : c.job);
    }
}

TEST(JclPaperItems, BypassAndJobPaperType) {
    TestMachine machine;
    EXPECT_EQ(Lines<CJclItem_MSIP>({{"BypassPaperType", "None"}}), Attr("MSIP", "OFF"));
    EXPECT_EQ(Lines<CJclItem_MSIP>({{"BypassPaperType", "EnvelopeBackside"}}),
              Attr("MSIP", "ENVELOPEREV"));
    EXPECT_EQ(Lines<CJclItem_MSIP>({{"BypassPaperType", "Cardboard"}}), "");
    // Each item reads its own option: PaperType alone gives no bypass line, and BypassPaperType
    // alone gives no job line further down.
    EXPECT_EQ(Lines<CJclItem_MSIP>({{"PaperType", "Plain"}}), "");

    EXPECT_EQ(Lines<CJclItem_APSP>({{"PaperType", "Coated1"}}), Attr("APSP", "COATEDPAPER"));
    EXPECT_EQ(Lines<CJclItem_APSP>({{"PaperType", "EnvelopeBackside"}}), "");
    EXPECT_EQ(Lines<CJclItem_APSP>({{"BypassPaperType", "Plain"}}), "");
    // A mailbox job writes OFF whether the paper type is Bond or cannot be read.
    EXPECT_EQ(Lines<CJclItem_APSP>({{"PaperType", "Bond"}}, kPdlGwl, "SaveToMailBox"),
              Attr("APSP", "OFF"));
    EXPECT_EQ(Lines<CJclItem_APSP>({}, kPdlGwl, "SaveToMailBox"), Attr("APSP", "OFF"));

    // Print jobs only.
    for (const auto& [kind, type] : {std::pair<LONG, const char*>{kPdlPostScript, nullptr},
                                     {kPdlPclXl, "Fax"},
                                     {kPdlGwl, "Form"}}) {
        // These option values do give a line in a PCL XL print job, for example Sharpness Low
        // gives 2, so an empty result here comes from the language or the job type.
        EXPECT_EQ(Lines<CJclItem_MSIP>({{"BypassPaperType", "None"}}, kind, type), "");
        EXPECT_EQ(Lines<CJclItem_APSP>({{"PaperType", "Plain"}}, kind, type), "");
        EXPECT_EQ(Lines<CJclItem_IDFT>({{"Sharpness", "Low"}}, kind, type), "");
    }
}

TEST(JclPaperItems, SharpnessAndEnergySaving) {
    TestMachine machine;
    const struct {
        const char* option;
        const char* expected;
    } sharpness[] = {{"None", "1"}, {"Low", "2"}, {"Medium", "3"}, {"High", "4"}, {"Max", ""}};
    for (const auto& c : sharpness) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(Lines<CJclItem_IDFT>({{"Sharpness", c.option}}), Attr("IDFT", c.expected));
    }
    EXPECT_EQ(Lines<CJclItem_IDFT>({}), "");

    // The energy-saving item writes for GWL alone, and there for fax jobs too. Auto gives no line
    // instead of falling to OFF.
    EXPECT_EQ(Lines<CJclItem_EMOD>({{"ThinkGreenPrint", "On"}}, kPdlGwl), Attr("EMOD", "ON"));
    EXPECT_EQ(Lines<CJclItem_EMOD>({{"ThinkGreenPrint", "Off"}}, kPdlGwl, "Fax"),
              Attr("EMOD", "OFF"));
    EXPECT_EQ(Lines<CJclItem_EMOD>({{"ThinkGreenPrint", "Auto"}}, kPdlGwl), "");
    EXPECT_EQ(Lines<CJclItem_EMOD>({}, kPdlGwl), "");
    EXPECT_EQ(Lines<CJclItem_EMOD>({{"ThinkGreenPrint", "On"}}, kPdlPclXl), "");
    EXPECT_EQ(Lines<CJclItem_EMOD>({{"ThinkGreenPrint", "On"}}, kPdlPostScript), "");
}

TEST(JclPaperItems, EnergySavingOnlyInGwlHeaders) {
    TestMachine machine;
    const std::string emod = Attr("EMOD", "ON");
    for (const char* kind : {"PCL", "GWL"}) {
        SCOPED_TRACE(kind);
        FakeManager manager;
        manager.AddFeature("PDLKind", {}, kind);
        manager.AddFeature("ThinkGreenPrint", {}, "On");
        manager.AddFeature("Sharpness", {}, "High");
        CJobInfoBlock block;
        block.SetString(kJobItemUserName, "");
        CJclMaker maker(&manager, &block);
        std::string out;
        // A failed Make ends the test here, as the position checks below need a finished header.
        ASSERT_TRUE(maker.Make(out));
        const size_t at = out.find(emod);
        // The line must be present for GWL and absent for PCL, so one comparison covers both
        // passes. The order check is skipped when there is no position to compare.
        EXPECT_EQ(at != std::string::npos, std::string(kind) == "GWL") << out;
        // The energy-saving mode comes before the sharpness.
        if (at != std::string::npos) {
            // Sharpness High, set above, is written as 4, which is the line searched for here.
            EXPECT_LT(at, out.find(Attr("IDFT", "4"))) << out;
        }
    }
}
