// The limits a number is checked against: the range its data type holds,
// which counts also where the description gives no "*MinValue:" or
// "*MaxValue:".

#include "framework/devicemodel/value_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/constraint/fake_manager.h"

namespace {

using namespace Zqpf;

class IntegerManager : public csttest::FakeManager {
  public:
    BYTE GetInputTypeStr(const std::string&) override { return 2; }
};

TEST(ValueLimits, TheDataTypesRangeHoldsWithoutMinimumOrMaximum) {
    struct Case {
        const char* type;
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {"SHORT", "-32768", true},  {"SHORT", "32767", true}, {"SHORT", "32768", false},
        {"SHORT", "-32769", false}, {"WORD", "0", true},      {"WORD", "65535", true},
        {"WORD", "65536", false},   {"WORD", "-1", false},    {"BYTE", "255", true},
        {"BYTE", "256", false},     {"BYTE", "-1", false},    {"LONG", "70000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        IntegerManager manager;
        manager.AddFeature("Count", {}, "0");
        manager.SetFeatureAttribute("Count", "*DataType:", {c.type});
        CValueLimits limits;
        ASSERT_TRUE(ReadValueLimits(&manager, "Count", limits));
        EXPECT_FALSE(limits.hasMinValue);
        EXPECT_FALSE(limits.hasMaxValue);
        const std::string refusal = CheckValueAgainstLimits(limits, "Count", c.value, false);
        EXPECT_EQ(refusal.empty(), c.taken) << refusal;
        if (!c.taken) {
            EXPECT_NE(refusal.find("*DataType:"), std::string::npos) << refusal;
        }
    }
}

// A text with no "*MaxLength:" is held to what its store keeps: STR(8)
// keeps seven characters and a terminator.
TEST(ValueLimits, ATextLongerThanItsStoreKeepsIsRefused) {
    csttest::FakeManager manager;
    manager.AddFeature("Owner", {}, "");
    manager.SetFeatureAttribute("Owner", "*DataType:", {"STR(8)"});
    CValueLimits limits;
    ASSERT_TRUE(ReadValueLimits(&manager, "Owner", limits));
    EXPECT_EQ(CheckValueAgainstLimits(limits, "Owner", "abcdefg", false), "");
    EXPECT_EQ(CheckValueAgainstLimits(limits, "Owner", "abcdefgh", false),
              "feature Owner: a text of 8 characters is longer than the 7 characters its store "
              "keeps (\"*DataType:\"); the driver would cut it to 7");
}

}  // namespace
