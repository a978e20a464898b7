// Filling display-text formats from outside texts: only placeholders with a
// value of their kind are filled, everything else is shown as written, and
// the result fits its buffer without a broken character.

#include "ui/entry/text_placeholders.h"

#include <gtest/gtest.h>

#include "framework/base/text_helpers.h"

namespace {

using namespace Zqpf;

TEST(TextPlaceholders, FillsOnlyWhatItHas) {
    const std::vector<std::u16string> two = {u"215", u"279"};
    const struct {
        const char16_t* format;
        const char16_t* filled;
    } cases[] = {
        {u"%s x %s", u"215 x 279"},
        {u"%ls x %ws mm", u"215 x 279 mm"},
        {u"%s", u"215"},
        {u"%s %s %s", u"215 279 %s"},   // a third text does not exist
        {u"%d and %s", u"%d and 215"},  // a number has no value here
        {u"100%% %q", u"100% %q"},
        {u"ends with %", u"ends with %"},
        {u"ends with %l", u"ends with %l"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillTextPlaceholders(c.format, two, 256), c.filled) << WideToUtf8(c.format);

    EXPECT_EQ(FillNumberPlaceholder(u"(%d%%)", 97, 10), u"(97%)");
    EXPECT_EQ(FillNumberPlaceholder(u"%i|%d", -5, 10), u"-5|%d");
    EXPECT_EQ(FillNumberPlaceholder(u"%u", -1, 16), u"4294967295");
}

TEST(TextPlaceholders, CutsToTheBuffer) {
    EXPECT_EQ(FillNumberPlaceholder(u"%d%%", 2147483647, 10), u"214748364");
    EXPECT_EQ(FillTextPlaceholders(u"abc", std::vector<std::u16string>{}, 0), u"");
    EXPECT_EQ(FillTextPlaceholders(u"abc", std::vector<std::u16string>{}, 1), u"");
    // A character outside the basic plane is not split in two.
    const std::u16string wide = u"ab\U0001F4C4";
    EXPECT_EQ(FillTextPlaceholders(wide, std::vector<std::u16string>{}, 4), u"ab");
    EXPECT_EQ(FillTextPlaceholders(wide, std::vector<std::u16string>{}, 5), wide);
}

}  // namespace
