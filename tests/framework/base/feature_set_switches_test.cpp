/*
 * Checks how the base helpers read settings out of a device-model manager: the code page of the
 * current feature set, the class of the model ID, the watermark, header/footer and warning
 * switches, and option pairs packed in a byte buffer. The tests load a small inline description
 * with ManagerOverText::Start, which has to run before manager() or description() is used, then
 * change options through the manager and ask the helper again.
 */
#include "framework/base/feature_set_switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "helpers_test_support.h"
#include "platform/machine.h"
#include "platform/nls.h"

namespace {

using namespace Zqpf;
using helperstest::ManagerOverText;
using helperstest::PickOne;

// Feature sets: one with a double-byte code page, one with digits behind
// text, one without "*CodePage:".
const char kFeatureSets[] = R"(*ModelID: 0x7B5
*Feature: pfsst_FeatureSet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: ZQ
    *Option: ZQ
    {
        *CodePage: 932
    }
    *Option: TKV
    {
        *CodePage: "1252 western"
    }
    *Option: ZN
    *Option: Odd
    {
        *CodePage: abc
    }
}
)";

TEST(FeatureSetCodePage, FromTheCurrentFeatureSet) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kFeatureSets));
    // 1250 differs from both numbers in the description, so the ZN case shows the fallback to the
    // machine's ANSI code page and not a value left over from TKV. Odd has a *CodePage: that
    // starts with no digit and gives 0, not the fallback.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"1250"));
    struct Case {
        const char* featureSet;
        UINT expected;
    } cases[] = {{"ZQ", 932}, {"TKV", 1252}, {"ZN", 1250}, {"Odd", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(m.manager().SetOptionString("pfsst_FeatureSet", c.featureSet), S_OK);
        EXPECT_EQ(GetFeatureSetCodePage(&m.manager()), c.expected) << c.featureSet;
    }
    EXPECT_EQ(GetFeatureSetCodePage(nullptr), 1250u);
}

TEST(FeatureSetCodePage, WithoutTheSwitchTheAnsiCodePage) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Other", "A", {"A"})));
    EXPECT_EQ(GetFeatureSetCodePage(&m.manager()), GetACP());
}

TEST(ModelClass, FromModelIdAndTheSpecialClasses) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kFeatureSets));
    // Clearing the low four bits of the model ID gives its class: 0x7B5 becomes 0x7B0.
    EXPECT_EQ(GetModelIdClass(&m.description()), 0x7B0);
    EXPECT_TRUE(IsSpecialModelClass(GetModelIdClass(&m.description())));
    EXPECT_EQ(GetModelIdClass(nullptr), 0);

    for (WORD special : {0x7B0, 0x7C0, 0x7D0, 0x800, 0x810, 0x820, 0x830, 0x840, 0x850, 0x860})
        EXPECT_TRUE(IsSpecialModelClass(special)) << special;
    // 0x7B5 is refused although its class 0x7B0 is special: the value is compared as given, so
    // callers pass the result of GetModelIdClass and not a raw model ID.
    for (WORD other : {0x0, 0x7A0, 0x7B5, 0x7E0, 0x7F0, 0x870, 0x4C50})
        EXPECT_FALSE(IsSpecialModelClass(other)) << other;
}

TEST(ModelClass, DecimalAndMissingModelId) {
    {
        ManagerOverText m;
        ASSERT_NO_FATAL_FAILURE(m.Start("*ModelID: 2100\n" + PickOne("X", "A", {"A"})));
        EXPECT_EQ(GetModelIdClass(&m.description()), 2096);  // 0x834 -> 0x830
    }
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("X", "A", {"A"})));
    EXPECT_EQ(GetModelIdClass(&m.description()), 0);
}

const char kSwitches[] = R"(*Feature: wmName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: ""
}
)";

std::string HeaderFooterItems() {
    std::string text;
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        text += PickOne(item, "Off", {"Off", "On"});
    return text;
}

TEST(Switches, WatermarkHeaderFooterAndWarning) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kSwitches + HeaderFooterItems() +
                                    PickOne("WarningDisplaying", "Show", {"Show", "NotShow"})));
    CDeviceModelMgr& mgr = m.manager();

    EXPECT_FALSE(IsWatermarkSelected(&mgr));
    ASSERT_EQ(mgr.SetOptionW("wmName", u"Confidential"), S_OK);
    EXPECT_TRUE(IsWatermarkSelected(&mgr));

    EXPECT_FALSE(IsAnyHeaderFooterItemOn(&mgr));
    ASSERT_EQ(mgr.SetOptionString("HFTimeToPrint", "On"), S_OK);
    EXPECT_TRUE(IsAnyHeaderFooterItemOn(&mgr));
    // Switched off again first, so that the next result can come from HFUserNameToPrint alone. The
    // two items tried are the last and the first of the list.
    ASSERT_EQ(mgr.SetOptionString("HFTimeToPrint", "Off"), S_OK);
    ASSERT_EQ(mgr.SetOptionString("HFUserNameToPrint", "On"), S_OK);
    EXPECT_TRUE(IsAnyHeaderFooterItemOn(&mgr));

    EXPECT_TRUE(IsWarningDisplayOn(&mgr));
    ASSERT_EQ(mgr.SetOptionString("WarningDisplaying", "NotShow"), S_OK);
    EXPECT_FALSE(IsWarningDisplayOn(&mgr));

    EXPECT_FALSE(IsWatermarkSelected(nullptr));
    EXPECT_FALSE(IsAnyHeaderFooterItemOn(nullptr));
    EXPECT_FALSE(IsWarningDisplayOn(nullptr));
}

// Without its feature a switch reads as off, even the warning, whose default in the test above is
// Show.
TEST(Switches, FeaturesThatCannotBeReadCountAsOff) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Other", "A", {"A"})));
    EXPECT_FALSE(IsWatermarkSelected(&m.manager()));
    EXPECT_FALSE(IsAnyHeaderFooterItemOn(&m.manager()));
    EXPECT_FALSE(IsWarningDisplayOn(&m.manager()));
}

class ApplyPairs : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both features start at a value that no test buffer contains, so an applied pair shows up
        // as a change. The ASSERT macros inside Start leave Start alone; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Duplex", "Off", {"Off", "On"}) +
                                        PickOne("Staple", "None", {"None", "Left"})));
    }
    std::string Option(const char* feature) {
        std::string option;
        m.manager().GetOptionString(feature, option);
        return option;
    }
    void Apply(const std::string& bytes, size_t count) {
        ApplyOptionPairs(&m.manager(), static_cast<DWORD>(count),
                         reinterpret_cast<const BYTE*>(bytes.data()));
    }
    ManagerOverText m;
};

TEST_F(ApplyPairs, SetsPairsUpToAnEmptyKeyword) {
    // The length is given because a string built from the bare literal would end at the first zero
    // byte. Here 7 + 3 bytes hold the Duplex pair, 1 the empty keyword and 7 + 5 the Staple pair.
    const std::string buffer("Duplex\0On\0\0Staple\0Left\0", 23);
    Apply(buffer, buffer.size());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "None");  // behind the empty keyword
}

TEST_F(ApplyPairs, SetsEveryPairWithinTheCount) {
    const std::string buffer("Duplex\0On\0Staple\0Left\0", 22);
    Apply(buffer, buffer.size());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "Left");
}

TEST_F(ApplyPairs, NeverReadsBeyondTheCount) {
    // The count cuts the second option off before its terminator: the pair
    // is not set, and nothing behind the count is read (the sanitizer sees a
    // buffer of exactly `count` bytes).
    const std::string full("Duplex\0On\0Staple\0Left", 21);
    // A std::string keeps a terminator behind its data, which would hide a read one byte too far;
    // the heap copy ends right after the last letter of Left.
    auto exact = std::make_unique<BYTE[]>(full.size());
    std::memcpy(exact.get(), full.data(), full.size());
    ApplyOptionPairs(&m.manager(), static_cast<DWORD>(full.size()), exact.get());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "None");

    // A feature keyword with no option behind it within the count.
    const std::string tail("Staple\0", 7);
    Apply(tail, tail.size());
    EXPECT_EQ(Option("Staple"), "None");

    // A zero count, a null buffer and a null manager have to return quietly; the test passes by
    // not crashing.
    Apply("Duplex", 0);
    ApplyOptionPairs(&m.manager(), 10, nullptr);
    ApplyOptionPairs(nullptr, 10, reinterpret_cast<const BYTE*>("a\0b\0"));
}

}  // namespace
