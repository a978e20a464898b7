// The poster check's arithmetic and the tiling it reads: fits exactly,
// does not fit, fits on fewer sheets, and the turned one-by-two tiling.

#include "ui/dialogs/booklet/poster_check.h"

#include <gtest/gtest.h>

namespace {

using namespace Zqpf;

TEST(PosterCheck, FitOfTheZoomedDocumentOnTheTiles) {
    struct Case {
        unsigned columns, rows;
        long long w1, l1, w2, l2;
        unsigned long long zoom;
        PosterFit expected;
    };
    const long long w = 2000, l = 2900;
    const Case cases[] = {
        {2, 2, w, l, w, l, 200, kPosterNothingToReport},  // exactly the four sheets
        {2, 2, w, l, w, l, 201, kPosterDoesNotFit},
        {2, 2, w, l, w, l, 100, kPosterFitsOnFewer},  // one sheet would do
        {2, 2, w, l, w, l, 150, kPosterNothingToReport},
        {3, 1, w, l, w, l, 150, kPosterDoesNotFit},  // too long for one row
        // Smaller output sheets need more zoom room.
        {2, 2, w, l, w / 2, l / 2, 100, kPosterNothingToReport},
        {2, 2, w, l, w / 2, l / 2, 101, kPosterDoesNotFit},
        // One column, two rows: the output sheets are turned; fitting on one
        // sheet wins even where the width does not fit.
        {1, 2, w, l, w, l, 50, kPosterFitsOnFewer},
        {1, 2, 8000, l, w, l, 50, kPosterFitsOnFewer},
        {1, 2, w, l, w, l, 137, kPosterNothingToReport},
        {1, 2, w, l, w, l, 146, kPosterDoesNotFit},
        // Large sheets in micrometres on many tiles stay exact.
        {255, 255, 1200000, 1700000, 1200000, 1700000, 25500, kPosterNothingToReport},
        {255, 255, 1200000, 1700000, 1200000, 1700000, 25501, kPosterDoesNotFit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvaluatePosterFit(c.columns, c.rows, c.w1, c.l1, c.w2, c.l2, c.zoom), c.expected)
            << c.columns << "x" << c.rows << " zoom " << c.zoom << " output " << c.w2;
    }
}

TEST(PosterCheck, TilingIsReadFromItsPackedNumber) {
    unsigned columns = 9, rows = 9;
    EXPECT_TRUE(DecodePosterTiling("0x0203", &columns, &rows));
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(rows, 3u);
    EXPECT_TRUE(DecodePosterTiling("258", &columns, &rows));
    EXPECT_EQ(columns, 1u);
    EXPECT_EQ(rows, 2u);
    EXPECT_TRUE(DecodePosterTiling("0X10F", &columns, &rows));
    EXPECT_EQ(columns, 1u);
    EXPECT_EQ(rows, 15u);
    for (const char* bad : {"", "0x", "2x2", "0x1G", "-1", "99999999999"})
        EXPECT_FALSE(DecodePosterTiling(bad, &columns, &rows)) << bad;
}

TEST(PosterCheck, OnlyThePageDescriptionDriverIsChecked) {
    // Without a page-description driver there is nothing to read and
    // nothing to report.
    CCstPosterChecker checker(nullptr, nullptr);
    EXPECT_TRUE(checker.Init("SpecifyZoomValue", "400"));
    EXPECT_EQ(checker.Evaluate(), kPosterNothingToReport);
    checker.Check("SpecifyZoomValue", "400");
}

}  // namespace
