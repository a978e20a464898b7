// Page lists of the inserts and exceptions boxes.

#include "ui/specialpages/sp_page_ranges.h"

#include <gtest/gtest.h>

namespace {

using Zqpf::kSPOpenEnd;
using Zqpf::kSPOpenStart;
using Zqpf::ParsePageRanges;
using Zqpf::SPPageRange;
using Ranges = std::vector<SPPageRange>;

TEST(PageRanges, GrammarCases) {
    struct Case {
        const char* text;
        Ranges ranges;
    };
    const Case cases[] = {
        {"1-3,5", {{1, 3}, {5, 5}}},
        {"3 - 5", {{3, 5}}},
        {"2 4 6", {{2, 2}, {4, 4}, {6, 6}}},
        {",,4,,", {{4, 4}}},
        {"  7 ,  8", {{7, 7}, {8, 8}}},
        {"3-", {{3, kSPOpenEnd}}},
        {"-7", {{kSPOpenStart, 7}}},
        {"-", {{kSPOpenStart, kSPOpenEnd}}},
        {"3- 7-", {{3, 7}, {kSPOpenStart, kSPOpenEnd}}},
        {"1-3-5", {{1, 3}, {kSPOpenStart, 5}}},
        {"7--9", {{7, kSPOpenEnd}, {kSPOpenStart, 9}}},
        {"10-2", {{10, 2}}},  // written order is kept; the dialogs judge it
        {"", {}},
        {" , ,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ranges ranges;
        EXPECT_TRUE(ParsePageRanges(c.text, ranges));
        EXPECT_EQ(ranges, c.ranges);
    }
}

TEST(PageRanges, AppendsToWhatTheSequenceHolds) {
    Ranges ranges{{9, 9}};
    ParsePageRanges("1", ranges);
    EXPECT_EQ(ranges, (Ranges{{9, 9}, {1, 1}}));
}

TEST(PageRanges, OutsideInputEndsAndStaysBounded) {
    // Characters the page boxes never admit are skipped.
    Ranges ranges;
    EXPECT_TRUE(ParsePageRanges("1a-x3;\t4", ranges));
    EXPECT_EQ(ranges, (Ranges{{1, 1}, {kSPOpenStart, kSPOpenEnd}, {3, 3}, {4, 4}}));

    // A number beyond 32 bits reads as the largest page and is reported.
    ranges.clear();
    EXPECT_FALSE(ParsePageRanges("99999999999999999999-5", ranges));
    EXPECT_EQ(ranges, (Ranges{{kSPOpenEnd, 5}}));
    ranges.clear();
    EXPECT_TRUE(ParsePageRanges("2147483647", ranges));
    EXPECT_EQ(ranges, (Ranges{{kSPOpenEnd, kSPOpenEnd}}));

    // A pasted text of many ranges stops at the bound.
    std::string many;
    for (size_t i = 0; i < Zqpf::kSPMaxPageRanges + 10; ++i) many += "1,";
    ranges.clear();
    EXPECT_FALSE(ParsePageRanges(many, ranges));
    EXPECT_EQ(ranges.size(), Zqpf::kSPMaxPageRanges);
    std::string dashes(3 * Zqpf::kSPMaxPageRanges, '-');
    ranges.clear();
    EXPECT_FALSE(ParsePageRanges(dashes, ranges));
    EXPECT_EQ(ranges.size(), Zqpf::kSPMaxPageRanges);
}

}  // namespace
