// The page list of the separators dialog: its syntax, limits and codes.

#include "ui/featurecontrols/separator_locations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Zqpf;

// Joins count twos with commas and no trailing one, so Numbers(3) gives "2,2,2" and 0 gives empty
// text. Equal numbers are accepted, which leaves the count as the sole reason such a list can be
// refused.
std::u16string Numbers(int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += u',';
        text += u"2";
    }
    return text;
}

// The rows fix the accepted range at 2 to 9999, since 1 and 10000 are both refused, and the limit
// at 20 numbers. Empty items between commas are skipped, yet a text of commas alone has a code of
// its own.
TEST(SeparatorLocations, ParseCodesAndNumbers) {
    struct Case {
        std::u16string text;
        int code;
        std::vector<LONG> numbers;
    } const cases[] = {
        {u"", kSeparatorListOk, {}},
        {u"10,3,,7,", kSeparatorListOk, {10, 3, 7}},
        {u",,5", kSeparatorListOk, {5}},
        {u"2,9999", kSeparatorListOk, {2, 9999}},
        {u"4,4", kSeparatorListOk, {4, 4}},  // duplicates are allowed
        {u",,,", kSeparatorListOnlyCommas, {}},
        {u"3, 5", kSeparatorListBadCharacter, {}},
        {u"3;5", kSeparatorListBadCharacter, {}},
        {u"-3", kSeparatorListBadCharacter, {}},
        {u"1", kSeparatorListOutOfRange, {}},
        {u"10000", kSeparatorListOutOfRange, {}},
        {u"99999999999999999999", kSeparatorListOutOfRange, {}},  // no overflow
        {Numbers(20), kSeparatorListOk, std::vector<LONG>(20, 2)},
        {Numbers(21), kSeparatorListTooMany, {}},
    };
    for (const Case& c : cases) {
        std::vector<LONG> numbers;
        EXPECT_EQ(ParseSeparatorLocations(c.text, &numbers), c.code)
            << std::string(c.text.begin(), c.text.end());
        // After a refusal the output vector's content is left open; the code alone is checked.
        if (c.code == kSeparatorListOk) {
            EXPECT_EQ(numbers, c.numbers);
        }
    }
}

// Names carry a two-digit number counted from 01, so index 9 holds number 10. With null as the
// second argument the formatted text is empty.
TEST(SeparatorLocations, TwentyNumberedFeatures) {
    const std::vector<std::string>& names = SeparatorLocationFeatures();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "SeparatorLocation01");
    EXPECT_EQ(names[9], "SeparatorLocation10");
    EXPECT_EQ(names.back(), "SeparatorLocation20");
    EXPECT_EQ(FormatSeparatorLocations(names, nullptr), u"");
}

}  // namespace
