/*
 * Checks the exact PJL text that two job-header items write for given printer settings: the staple
 * position line and the @MSDA job attribute. Each test creates a TestMachine first, then passes
 * options, a data kind and sometimes a job type to Lines, which returns the item's output as one
 * string for a whole-text comparison. Table rows hold only the expected value, and Staple or the
 * loop of the rotation test wraps it in the full line. An empty expected value means that the item
 * writes nothing, which is kept apart from an explicit NONE or OFF.
 */
#include "framework/jobcontrol/header_items/jcl_staple_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Options = jctest::Settings;
using jctest::ItemLines;

// The item class is a template argument, so the same options can be run against either item, as
// the rotation test does. A null jobType means that the test names no job type.
template <typename Item>
std::string Lines(const Options& options, LONG kind, const char* jobType = nullptr) {
    return ItemLines<Item>(options, kind, jobType);
}

// An empty position gives an empty string, not a line with an empty value, so a row with "" fails
// if the item writes anything at all.
std::string Staple(const std::string& position) {
    return position.empty() ? "" : "@PJL SET STAPLE=" + position + "\n";
}

}  // namespace

// FoldingType alone selects saddle stapling, which wins even over "Off". Otherwise StapleInMenu
// picks the count and 1Staple or 2Staple the place; a missing or unknown value writes no line
// instead of a default. For P_TL_L_TL, landscape swaps TOPLEFT for BOTTOMLEFT, and 2Up, 6Up, 8Up
// or 32Up swaps once more, while 4Up does not. So landscape with 2Up swaps twice and ends at
// TOPLEFT, and portrait with 8Up swaps once and ends at BOTTOMLEFT.
TEST(JclStapleItems, StapleOutsideMixedSize) {
    TestMachine machine;
    // Staple4 reads the same 2Staple edge as Staple2, so P_R_L_B gives RIGHTDUAL for two staples
    // and RIGHTQUAD for four.
    const struct {
        const char* what;
        Options options;
        const char* expected;  // the position, "" for no line
    } cases[] = {
        {"saddle whatever the choice",
         {{"FoldingType", "BiFoldAndStapleMultiple"}, {"StapleInMenu", "Off"}},
         "SADDLE"},
        {"saddle without a choice", {{"FoldingType", "BiFoldAndStapleMultiple"}}, "SADDLE"},
        {"other folding, off", {{"FoldingType", "BiFoldMutiple"}, {"StapleInMenu", "Off"}}, "NONE"},
        {"no choice", {{"1Staple", "P_TL_L_TR"}}, ""},
        {"unknown choice", {{"StapleInMenu", "Staple3"}, {"1Staple", "P_TL_L_TR"}}, ""},
        {"choice is case-sensitive", {{"StapleInMenu", "staple1"}, {"1Staple", "P_TL_L_TR"}}, ""},
        {"one, no position", {{"StapleInMenu", "Staple1"}}, ""},
        {"one, unknown position", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_XX"}}, ""},
        {"one, corner, no orientation",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}},
         "TOPLEFT"},
        {"one, corner, landscape",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Landscape"}},
         "BOTTOMLEFT"},
        {"one, corner, landscape 2-up turns back",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Landscape"},
          {"MultipleUp", "2Up"}},
         "TOPLEFT"},
        {"one, corner, portrait 8-up turns",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Portrait"},
          {"MultipleUp", "8Up"}},
         "BOTTOMLEFT"},
        {"one, corner, portrait 32-up turns",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"MultipleUp", "32Up"}},
         "BOTTOMLEFT"},
        {"one, corner, landscape 4-up keeps",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Landscape"},
          {"MultipleUp", "4Up"}},
         "BOTTOMLEFT"},
        {"one, corner, 6-up with none orientation",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"MultipleUp", "6Up"}},
         "BOTTOMLEFT"},
        {"one, P_TL_L_TR",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}, {"Orientation", "Landscape"}},
         "TOPLEFT"},
        {"one, P_BL_L_TL", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BL_L_TL"}}, "BOTTOMLEFT"},
        {"one, P_TR_L_BR", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}}, "TOPRIGHT"},
        {"one, P_BR_L_BL", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}, "BOTTOMRIGHT"},
        {"two, left", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_L_L_T"}}, "LEFTDUAL"},
        {"two, top", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_T_L_R"}}, "TOPDUAL"},
        {"two, bottom", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_B_L_L"}}, "BOTTOMDUAL"},
        {"two, right", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_R_L_B"}}, "RIGHTDUAL"},
        {"two, no position", {{"StapleInMenu", "Staple2"}}, ""},
        {"four reads the two-staple edge",
         {{"StapleInMenu", "Staple4"}, {"2Staple", "P_R_L_B"}},
         "RIGHTQUAD"},
        {"four, left", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_L_L_T"}}, "LEFTQUAD"},
        {"four, unknown edge", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_X"}}, ""},
        {"mixed size off",
         {{"StapleInMenu", "Staple4"}, {"2Staple", "P_T_L_R"}, {"EnableMixSizePrint", "False"}},
         "TOPQUAD"},
    };
    for (const auto& c : cases) {
        // All rows share one assertion, so without this trace a failure would not say which row
        // broke.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines<CJclItem_STAPLE>(c.options, kPdlPclXl), Staple(c.expected));
    }
}

// In mixed-size jobs 1Staple no longer decides the corner: P_TR_L_BR in portrait still gives
// TOPLEFT. Two rule sets replace it, one for each option base below.
TEST(JclStapleItems, StapleInMixedSizeJobs) {
    TestMachine machine;
    // Rows on this base go by sheet size and orientation. For two or four staples a large sheet
    // takes the left edge; otherwise portrait takes the top and landscape the bottom. A small
    // sheet without an orientation gets no line.
    const Options mixed = {{"EnableMixSizePrint", "True"}};
    // These rules need both the Second pattern and FitToOrientation on. BindPosition and sheet
    // size then decide: one staple under Pattern1 is TOPLEFT on A3 but TOPRIGHT on A4. Staple4
    // gives a dual position here, not a quad one, and Staple3 gives TOPDUAL where the other base
    // writes nothing.
    const Options second = {{"EnableMixSizePrint", "True"},
                            {"pfsst_MixSizeSettingPattern", "Second"},
                            {"FitToOrientation", "On"}};
    // The base is taken by value, so the shared option sets stay unchanged from row to row.
    // Entries are appended, not replaced: the row with FitToOrientation off starts from mixed,
    // because second would leave that option listed twice.
    auto with = [](Options base, const Options& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const struct {
        const char* what;
        Options options;
        const char* expected;
    } cases[] = {
        {"one, portrait", with(mixed, {{"StapleInMenu", "Staple1"}, {"Orientation", "Portrait"}}),
         "TOPLEFT"},
        {"one, landscape", with(mixed, {{"StapleInMenu", "Staple1"}, {"Orientation", "Landscape"}}),
         "BOTTOMLEFT"},
        {"one, no orientation", with(mixed, {{"StapleInMenu", "Staple1"}}), ""},
        {"one ignores the corner option",
         with(mixed,
              {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}, {"Orientation", "Portrait"}}),
         "TOPLEFT"},
        {"two, large", with(mixed, {{"StapleInMenu", "Staple2"}, {"MixPageSize_RM", "Tabloid"}}),
         "LEFTDUAL"},
        {"two, portrait",
         with(mixed,
              {{"StapleInMenu", "Staple2"}, {"MixPageSize_RM", "A4"}, {"Orientation", "Portrait"}}),
         "TOPDUAL"},
        {"two, landscape", with(mixed, {{"StapleInMenu", "Staple2"}, {"Orientation", "Landscape"}}),
         "BOTTOMDUAL"},
        {"two, small, no orientation",
         with(mixed, {{"StapleInMenu", "Staple2"}, {"MixPageSize_RM", "A4"}}), ""},
        {"four, large 8KAI_GCO",
         with(mixed, {{"StapleInMenu", "Staple4"}, {"MixPageSize_RM", "8KAI_GCO"}}), "LEFTQUAD"},
        {"four, portrait", with(mixed, {{"StapleInMenu", "Staple4"}, {"Orientation", "Portrait"}}),
         "TOPQUAD"},
        {"four, landscape",
         with(mixed, {{"StapleInMenu", "Staple4"}, {"Orientation", "Landscape"}}), "BOTTOMQUAD"},
        {"unknown choice", with(mixed, {{"StapleInMenu", "Staple3"}, {"Orientation", "Portrait"}}),
         ""},
        {"second pattern without fit",
         with(mixed, {{"pfsst_MixSizeSettingPattern", "Second"},
                      {"FitToOrientation", "Off"},
                      {"StapleInMenu", "Staple2"},
                      {"Orientation", "Portrait"}}),
         "TOPDUAL"},
        {"pattern 1, large, one",
         with(
             second,
             {{"BindPosition", "Pattern1"}, {"MixPageSize_RM", "A3"}, {"StapleInMenu", "Staple1"}}),
         "TOPLEFT"},
        {"pattern 1, large, four",
         with(
             second,
             {{"BindPosition", "Pattern1"}, {"MixPageSize_RM", "A3"}, {"StapleInMenu", "Staple4"}}),
         "LEFTDUAL"},
        {"pattern 1, small, one",
         with(
             second,
             {{"BindPosition", "Pattern1"}, {"MixPageSize_RM", "A4"}, {"StapleInMenu", "Staple1"}}),
         "TOPRIGHT"},
        {"pattern 1, small, two",
         with(second, {{"BindPosition", "Pattern1"}, {"StapleInMenu", "Staple2"}}), "TOPDUAL"},
        {"pattern 2, large, one",
         with(
             second,
             {{"BindPosition", "Pattern2"}, {"MixPageSize_RM", "B4"}, {"StapleInMenu", "Staple1"}}),
         "BOTTOMLEFT"},
        {"no bind position, small, one", with(second, {{"StapleInMenu", "Staple1"}}), "TOPLEFT"},
        {"no bind position, large, two",
         with(second, {{"MixPageSize_RM", "8KAI"}, {"StapleInMenu", "Staple2"}}), "LEFTDUAL"},
        {"any other choice is dual", with(second, {{"StapleInMenu", "Staple3"}}), "TOPDUAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This table runs on kPdlGwl and the previous test on kPdlPclXl, so the staple rules are
        // exercised on two data kinds.
        EXPECT_EQ(Lines<CJclItem_STAPLE>(c.options, kPdlGwl), Staple(c.expected));
    }
}

TEST(JclStapleItems, StapleOnlyOnPrintJobs) {
    TestMachine machine;
    // "Off" gives an explicit NONE where the item applies, so an empty result below comes from the
    // data kind or the job type and not from a missing choice.
    const Options options = {{"StapleInMenu", "Off"}};
    EXPECT_EQ(Lines<CJclItem_STAPLE>(options, kPdlPclXl, "SecurePrint"), Staple("NONE"));
    EXPECT_EQ(Lines<CJclItem_STAPLE>(options, kPdlPostScript), "");
    EXPECT_EQ(Lines<CJclItem_STAPLE>(options, kPdlGwl, "Fax"), "");
    EXPECT_EQ(Lines<CJclItem_STAPLE>(options, kPdlGwl, "Form"), "");
}

// The Second setting pattern, a BindPosition and a job type other than Form are required, or
// nothing is written. After that, FitToOrientation off or mixed sizes off gives OFF. With both on,
// Pattern1 gives ROTSEFLAND, Pattern2 gives ROTLEFPORT and Pattern3 writes no line. Unlike the
// staple line, this one is also written for Fax jobs and for PostScript.
TEST(JclStapleItems, MixedSizeRotation) {
    TestMachine machine;
    const struct {
        const char* what;
        Options options;
        const char* jobType;
        LONG kind;
        const char* expected;  // the value, "" for no line
    } cases[] = {
        {"fit off on PostScript",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "Off"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern1"}},
         nullptr,
         kPdlPostScript,
         "OFF"},
        {"mixed size off",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"EnableMixSizePrint", "False"},
          {"BindPosition", "Pattern1"}},
         nullptr,
         kPdlPclXl,
         "OFF"},
        {"pattern 1",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern1"}},
         "Fax",
         kPdlPclXl,
         "ROTSEFLAND"},
        {"pattern 2",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern2"}},
         nullptr,
         kPdlGwl,
         "ROTLEFPORT"},
        {"other pattern",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern3"}},
         nullptr,
         kPdlGwl,
         ""},
        {"first setting pattern",
         {{"pfsst_MixSizeSettingPattern", "First"},
          {"FitToOrientation", "Off"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern1"}},
         nullptr,
         kPdlGwl,
         ""},
        {"no bind position",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "Off"},
          {"EnableMixSizePrint", "True"}},
         nullptr,
         kPdlGwl,
         ""},
        {"form job",
         {{"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "Off"},
          {"EnableMixSizePrint", "True"},
          {"BindPosition", "Pattern1"}},
         "Form",
         kPdlGwl,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // PostScript lines end with CR LF and those of the other kinds with LF alone; comparing
        // whole strings also catches a wrong ending.
        const std::string end = c.kind == kPdlPostScript ? "\r\n" : "\n";
        // A first character of 0 marks the empty expectation, for which the wrapper has to be left
        // out as well.
        const std::string expected =
            *c.expected == 0 ? ""
                             : "@PJL SET JOBATTR=\"@MSDA=" + std::string(c.expected) + "\"" + end;
        EXPECT_EQ(Lines<CJclItem_MSDA>(c.options, c.kind, c.jobType), expected);
        // The staple item never answers a PostScript job.
        if (c.kind == kPdlPostScript) {
            EXPECT_EQ(Lines<CJclItem_STAPLE>(c.options, c.kind, c.jobType), "");
        }
    }
}
