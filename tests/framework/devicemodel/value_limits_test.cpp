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

}  // namespace
