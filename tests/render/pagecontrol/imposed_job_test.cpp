// N-up jobs through the sheet state machine into a spooler job, read back
// with the PCL XL job decoder: the sides each job makes and the placement
// of every logical page on them, as the printer sees it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "job_fixture.h"

namespace {

// One logical page's placement as the page operators give it.
struct Placement {
    double x = 0;
    double y = 0;
    double scaleX = 0;
    double scaleY = 0;
    int angle = 0;
};

// The placements of each sheet side, in order.
std::vector<std::vector<Placement>> Sides(const kelpxl::Stream& stream) {
    std::vector<std::vector<Placement>> sides;
    bool placing = false;
    for (const auto& op : stream.operators) {
        const std::string name = op.Name();
        if (name == "BeginPage") {
            sides.emplace_back();
            placing = false;
        } else if (name == "SetPageDefaultCTM" && !sides.empty()) {
            sides.back().emplace_back();
            placing = true;
        } else if (placing && name == "SetPageOrigin") {
            const auto& v = op.At(0x2A).value.numbers;
            sides.back().back().x += v[0];
            sides.back().back().y += v[1];
        } else if (placing && name == "SetPageScale") {
            const auto& v = op.At(0x2B).value.numbers;
            sides.back().back().scaleX = v[0];
            sides.back().back().scaleY = v[1];
        } else if (placing && name == "SetPageRotation") {
            sides.back().back().angle = static_cast<int>(op.At(0x29).value.numbers[0]);
            placing = false;
        }
    }
    return sides;
}

// The job fixture with the N-up layout's own device item.
class ImposedJobTest : public JobControlTest {
  protected:
    void SetUp() override {
        JobControlTest::SetUp();
        g_items[13] = 1;
    }

    // A document of `pages` pages, each drawing one rectangle.
    // `beforePage(i)` runs before page i is drawn.
    template <typename F>
    void Print(int pages, F beforePage) {
        pdev.jobSettings = JobSettings{};
        pdev.pageLayout = PageLayout{};
        pdev.page.pageState = kPageStateStarted;
        ASSERT_EQ(InitJobInfoRecord(&pdev), 0);
        ASSERT_EQ(OpenDocumentOutput(&pdev, printer_), 0);
        for (int i = 0; i < pages; ++i) {
            beforePage(i);
            if ((pdev.page.pageState & kPageStateInitialised) == 0) {
                pdev.page.pageState |= kPageStateInitialised;
                ASSERT_EQ(InitJobState(&pdev), 0);
                ASSERT_EQ(ResetGraphicsStateForPage(&pdev, 1), 0);
                ASSERT_EQ(StartJobPages(&pdev), 0);
            }
            ASSERT_EQ(StartLogicalPage(&pdev), 0);
            pdev.page.pageState |= kPageStateDrawingStarted;
            PxlWriteBox(&pdev, 10, 10, 100, 100);
            PxlWriteAttribute(&pdev, 0x42);
            PxlWriteByte(&pdev, 0xA0);
            ASSERT_EQ(EndLogicalPage(&pdev), 0);
        }
        int r = EndDocumentPages(&pdev);
        r |= EndJobPages(&pdev);
        r |= OutputClose(pdev.output.get());
        r |= ReleaseJobResources(&pdev);
        ASSERT_EQ(r, 0);
    }
    void Print(int pages) {
        Print(pages, [](int) {});
    }
};

constexpr double kPx = 600.0 / 254.0;
const double kOffset = std::trunc(50 * kPx);
const double kHalfW = 1000 * kPx;
const double kHalfH = 1435 * kPx;

TEST_F(ImposedJobTest, FourUpSixPagesMakeTwoSidesInReadingOrder) {
    g_items[295] = 4;
    g_items[264] = 3;
    ASSERT_NO_FATAL_FAILURE(Print(6));
    const auto sides = Sides(Spooled().stream);
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(sides[0].size(), 4u);
    ASSERT_EQ(sides[1].size(), 2u);
    const double x[4] = {kOffset, kOffset + kHalfW, kOffset, kOffset + kHalfW};
    const double y[4] = {kOffset, kOffset, kOffset + kHalfH, kOffset + kHalfH};
    for (size_t s = 0; s < 2; ++s) {
        for (size_t i = 0; i < sides[s].size(); ++i) {
            const Placement& p = sides[s][i];
            EXPECT_NEAR(p.x, x[i], 1.0) << s << " " << i;
            EXPECT_NEAR(p.y, y[i], 1.0) << s << " " << i;
            EXPECT_NEAR(p.scaleX, 0.5, 1e-6);
            EXPECT_NEAR(p.scaleY, 0.5, 1e-6);
            EXPECT_EQ(p.angle, 0);
        }
    }
}

TEST_F(ImposedJobTest, TwoUpTurnsEachPageIntoItsHalf) {
    g_items[295] = 2;
    ASSERT_NO_FATAL_FAILURE(Print(2));
    const kelpxl::Job job = Spooled();
    const auto sides = Sides(job.stream);
    ASSERT_EQ(sides.size(), 1u);
    ASSERT_EQ(sides[0].size(), 2u);
    const double f = std::fmin(2000.0 / 2870.0, 1435.0 / 2000.0);
    for (const Placement& p : sides[0]) {
        EXPECT_TRUE(p.angle == 90 || p.angle == 270) << p.angle;
        EXPECT_NEAR(p.scaleX, f, 1e-5);
        EXPECT_NEAR(p.scaleY, f, 1e-5);
    }
    // One page in each half of the sheet.
    const double middle = kOffset + kHalfH;
    const bool firstUpper = sides[0][0].y <= middle + 1.0;
    const bool secondLower = sides[0][1].y >= middle - 1.0;
    EXPECT_TRUE(firstUpper && secondLower) << sides[0][0].y << " " << sides[0][1].y;
}

TEST_F(ImposedJobTest, TwoSidedFourUpKeepsThePlacementsOnTheBack) {
    g_items[16] = 2;
    g_items[295] = 4;
    g_items[264] = 3;
    ASSERT_NO_FATAL_FAILURE(Print(8));
    const auto sides = Sides(Spooled().stream);
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(sides[1].size(), 4u);
    // Without alignment or binding margins the back's cells are the front's.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sides[1][i].x, sides[0][i].x, 0.5);
        EXPECT_NEAR(sides[1][i].y, sides[0][i].y, 0.5);
    }
}

// The media source each side's page begin asks for.
std::vector<double> Sources(const kelpxl::Stream& stream) {
    std::vector<double> sources;
    for (const auto& op : stream.operators)
        if (op.Name() == "BeginPage") sources.push_back(op.At(0x26).value.numbers[0]);
    return sources;
}

TEST_F(ImposedJobTest, TrayChangeOnABackSideStartsANewFrontPlacedAsTheFirst) {
    g_items[16] = 2;
    // The second page comes from tray 3 and is due on the back: the back is
    // passed over and the page starts a new front side, placed as the first.
    ASSERT_NO_FATAL_FAILURE(Print(2, [](int i) {
        if (i == 1) g_items[13] = 3;
    }));
    const kelpxl::Job job = Spooled();
    const auto sides = Sides(job.stream);
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(sides[1].size(), 1u);
    EXPECT_EQ(Sources(job.stream), (std::vector<double>{1, 3}));
    EXPECT_NEAR(sides[1][0].x, kOffset, 0.5);
    EXPECT_NEAR(sides[1][0].y, kOffset, 0.5);
    EXPECT_NEAR(sides[1][0].scaleX, 1.0, 1e-6);
    EXPECT_EQ(pdev.jobRun.sheetNumber, 2u);
}

TEST_F(ImposedJobTest, NupSheetsKeepTheFirstTray) {
    g_items[16] = 2;
    g_items[295] = 4;
    ASSERT_NO_FATAL_FAILURE(Print(6, [](int i) {
        if (i == 4) g_items[13] = 3;
    }));
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(Sources(job.stream), (std::vector<double>{1, 1}));
    const auto sides = Sides(job.stream);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[1].size(), 2u);
}

}  // namespace
