// The items' debug trace: what reaches the debugger output and when the
// answer says the text was cut.

#include "framework/items/debug_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ansi_loader.h"

namespace {

using namespace Zqpf;

class DebugTraceTest : public ::testing::Test {
  protected:
    DebugTraceTest() {
        PfSetDebugOutputSink([this](const std::string& text) { sent.push_back(text); });
    }
    // The sink holds a pointer to this fixture. It has to be taken out before the fixture goes, or
    // a later trace would append to a destroyed vector.
    ~DebugTraceTest() override { PfSetDebugOutputSink(nullptr); }
    std::vector<std::string> sent;
};

TEST_F(DebugTraceTest, FormatsTheLineAndSendsIt) {
    EXPECT_TRUE(
        DebugTraceW(u"%S%04x\n", "Fail to access iKVF Devmode from QSB. a_wFuncID = ", 0x12eu));
    // The width in %05d counts the sign, so -42 becomes -0042. %S in the call above takes a narrow
    // string within the wide format, while %s here takes a wide one.
    EXPECT_TRUE(DebugTraceW(u"%s=%d %u%% [%5X] [%-3c] [%05d]", u"n", -7, 3u, 0xABu, u'q', -42));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "Fail to access iKVF Devmode from QSB. a_wFuncID = 012e\n");
    EXPECT_EQ(sent[1], "n=-7 3% [   AB] [q  ] [-0042]");
}

TEST_F(DebugTraceTest, ALongTextIsCutAndSaysSo) {
    // The limit itself still counts as whole: kDebugTraceMax characters answer true, and one more
    // answers false with the same text sent.
    const std::u16string exact(kDebugTraceMax, u'a');
    EXPECT_TRUE(DebugTraceW(u"%s", exact.c_str()));
    EXPECT_FALSE(DebugTraceW(u"%s!", exact.c_str()));
    EXPECT_FALSE(DebugTraceW(u"%300d", 1));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::string(kDebugTraceMax, 'a'));
    EXPECT_EQ(sent[1], std::string(kDebugTraceMax, 'a'));
    EXPECT_EQ(sent[2].size(), kDebugTraceMax);
}

TEST_F(DebugTraceTest, NoFormatSendsNothingAndAnUnknownConversionStops) {
    EXPECT_FALSE(DebugTraceW(nullptr));
    EXPECT_TRUE(sent.empty());
    // The text in front of the unknown conversion is still sent, but the answer is false and "
    // after" is dropped.
    EXPECT_FALSE(DebugTraceW(u"before %q after", 1));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "before ");
}

}  // namespace
