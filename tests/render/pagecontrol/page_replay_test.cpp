// Jobs whose sides go through the page store: reverse order, collated and
// uncollated copies, booklets and posters, read back side by side from the
// decoded stream; a damaged store fails its job without a crash.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "job_fixture.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pagecontrol/page_replay.h"
#include "render/pclxl/font_download.h"
#include "render/pclxl/text_output.h"

namespace {

class PageReplayTest : public JobControlTest {
  protected:
    // Pages tagged 0, 1, 2, ... in drawing order.
    void Print(int pages) {
        ASSERT_EQ(StartDoc(), 0);
        for (int i = 0; i < pages; ++i) ASSERT_EQ(Page(true, i), 0);
        ASSERT_EQ(EndDoc(), 0);
    }

    // The tags of the pages on each side, in stream order; an empty side is
    // a blank one.  Every side must be closed before the next begins.
    static std::vector<std::vector<int>> Sides(const kelpxl::Stream& stream) {
        std::vector<std::vector<int>> sides;
        bool open = false;
        for (const auto& op : stream.operators) {
            const std::string name = op.Name();
            if (name == "BeginPage") {
                EXPECT_FALSE(open) << "a side begun inside another";
                sides.emplace_back();
                open = true;
            } else if (name == "EndPage") {
                EXPECT_TRUE(open) << "a side ended that was not begun";
                open = false;
            } else if (name == "Rectangle") {
                EXPECT_TRUE(open) << "drawing outside a side";
                if (!sides.empty())
                    sides.back().push_back(static_cast<int>(op.At(0x42).value.numbers[0]) - 10);
            }
        }
        EXPECT_FALSE(open) << "the last side is not closed";
        return sides;
    }
    // A further spooler job on the printer, with the fixture's items.
    void NextJob() {
        if (!items_.empty()) {
            EndPagePrinter(printer_);
            EndDocPrinter(printer_);
            g_items = items_;
            std::u16string doc = u"doc";
            std::u16string raw = u"RAW";
            DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
            job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
            ASSERT_NE(job_, 0u);
            ASSERT_TRUE(StartPagePrinter(printer_));
        }
        items_ = g_items;
    }
    std::map<WORD, LONG> items_;

    using Side = std::vector<int>;
    using SideList = std::vector<Side>;
};

TEST_F(PageReplayTest, ReverseOrderAndCopiesComeOutInTheirFinalOrder) {
    struct Case {
        const char* name;
        LONG duplex, reverse, copies, collate;
        int pages;
        SideList sides;
        const char* copiesLine;
    };
    const Case cases[] = {
        {"reverse one-sided", 1, 1, 1, 0, 3, {{2}, {1}, {0}}, "PAGECOPIES=1"},
        // The blank back of the last sheet comes first: each sheet keeps
        // its two pages.
        {"reverse two-sided odd", 2, 1, 1, 0, 3, {{}, {2}, {1}, {0}}, "PAGECOPIES=1"},
        {"reverse two-sided even", 2, 1, 1, 0, 4, {{3}, {2}, {1}, {0}}, "PAGECOPIES=1"},
        {"collated", 1, 0, 2, 1, 3, {{0}, {1}, {2}, {0}, {1}, {2}}, "JOBCOPIES=1"},
        // Each copy starts on a sheet of its own.
        {"collated two-sided odd",
         2,
         0,
         2,
         1,
         3,
         {{0}, {1}, {2}, {}, {0}, {1}, {2}, {}},
         "JOBCOPIES=1"},
        {"collated reverse",
         1,
         1,
         3,
         1,
         3,
         {{2}, {1}, {0}, {2}, {1}, {0}, {2}, {1}, {0}},
         "JOBCOPIES=1"},
        // Without collate the printer makes the copies of each page.
        {"uncollated", 1, 0, 2, 0, 3, {{0}, {1}, {2}}, "PAGECOPIES=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(NextJob());
        g_items[16] = c.duplex;
        g_items[1312] = c.reverse;
        g_items[12] = c.copies;
        g_items[18] = c.collate;
        ASSERT_NO_FATAL_FAILURE(Print(c.pages));
        const kelpxl::Job job = Spooled();
        EXPECT_EQ(Sides(job.stream), c.sides);
        EXPECT_NE(job.trailingText.find(c.copiesLine), std::string::npos) << job.trailingText;
        // Every side gets its page comments again when it is replayed.
        const auto outline = Outline(job.stream);
        EXPECT_EQ(std::count_if(outline.begin(), outline.end(),
                                [](const std::string& s) { return s.rfind("ZQDD=", 0) == 0; }),
                  static_cast<long>(c.sides.size()));
        // The store's file is gone with the job.
        EXPECT_EQ(pdev.page.storeControl, 0u);
        EXPECT_TRUE(pdev.output->storeFile.name.empty());
    }
}

// A store that replays its pages may start after pages went out directly
// (the job's settings changed between pages, as a reset of the device
// context does): what those pages left in the printer is dropped when the
// store begins, so the first stored side downloads its font again, as every
// side played from the store must carry the fonts it uses.
TEST_F(PageReplayTest, AStoreStartedMidJobSendsItsFirstSidesFontAgain) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(file.empty()) << "fonts-dejavu-core is not installed";
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(reinterpret_cast<const BYTE*>(file.data()),
                                 static_cast<DWORD>(file.size()), u"", &font),
              0);
    ASSERT_NO_FATAL_FAILURE(NextJob());
    g_items[12] = 1;  // one copy: no store at first
    // A page whose text uses two glyphs of the font.
    auto textPage = [&](int tag) {
        if ((pdev.page.pageState & kPageStateInitialised) == 0) {
            ASSERT_EQ(FirstPage(), 0);
        }
        ASSERT_EQ(StartLogicalPage(&pdev), 0);
        pdev.page.pageState |= kPageStateDrawingStarted;
        TextAttributes a;
        a.fontName = "DejaVu Sans:OL";
        std::vector<DWORD> glyphs = {36, 37};
        ASSERT_EQ(EnsureFontDownloaded(&pdev, nullptr, nullptr, 2, kFontKindTrueType, a, &font), 0);
        ASSERT_EQ(DownloadCharacters(&pdev, nullptr, nullptr, 2, nullptr, kFontKindTrueType, a,
                                     &font, glyphs.data()),
                  0);
        PxlWriteBox(&pdev, static_cast<SHORT>(10 + tag), 10, 100, 100);
        PxlWriteAttribute(&pdev, 0x42);  // BoundingBox
        PxlWriteByte(&pdev, 0xA0);       // Rectangle
        ASSERT_EQ(EndLogicalPage(&pdev), 0);
    };
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_NO_FATAL_FAILURE(textPage(0));
    EXPECT_EQ(pdev.page.storeControl & kStoreActive, 0u);
    pdev.jobSettings.storeForCopies = 1;
    ASSERT_NO_FATAL_FAILURE(textPage(1));
    EXPECT_NE(pdev.page.storeControl & kStoreActive, 0u);
    ASSERT_EQ(EndDoc(), 0);

    // Each side holds its own font header.
    const kelpxl::Job job = Spooled();
    std::vector<int> headers;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "BeginPage") headers.push_back(0);
        if (op.Name() == "BeginFontHeader" && !headers.empty()) ++headers.back();
    }
    EXPECT_EQ(headers, (std::vector<int>{1, 1}));
}

TEST_F(PageReplayTest, BookletSectionsNestTheirPagesOnSheets) {
    g_items[321] = 2;  // booklet
    g_items[322] = 0;
    g_items[446] = 2;  // sections of
    g_items[323] = 2;  // two sheets
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Page(true, i), 0);
        // The first section (pages 0 to 7) goes out as soon as it is whole.
        if (i == 7) {
            EXPECT_EQ(pdev.page.storeControl, 0u);
        }
    }
    ASSERT_EQ(EndDoc(), 0);
    const auto sides = Sides(Spooled().stream);
    ASSERT_EQ(sides.size(), 6u);
    // Four sides of two pages each for 0..7: the pages of a side face each
    // other across the fold, so they add up to 7.
    std::vector<int> seen;
    for (size_t s = 0; s < 4; ++s) {
        ASSERT_EQ(sides[s].size(), 2u) << s;
        EXPECT_EQ(sides[s][0] + sides[s][1], 7) << s;
        // The higher page begins its side.
        EXPECT_GT(sides[s][0], sides[s][1]) << s;
        seen.insert(seen.end(), sides[s].begin(), sides[s].end());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The second section holds 8 and 9, one a side, the other halves blank.
    SideList rest(sides.begin() + 4, sides.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (SideList{{8}, {9}}));
}

// A cover printed on one side takes the place of the first sheet's outer
// side: the first section is whole two pages sooner, at 4n - 2, and goes
// out then; the next section takes its full 4n pages.
TEST_F(PageReplayTest, ASectionWithAOneSidedCoverIsWholeTwoPagesSooner) {
    g_items[321] = 2;  // booklet
    g_items[322] = 0;
    g_items[446] = 2;  // sections of
    g_items[323] = 2;  // two sheets
    ASSERT_EQ(StartDoc(), 0);
    std::vector<int> flushedAfter;
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(Page(true, i), 0);
        // As the first side's tray makes it (an interposer that cannot
        // print two-sided), once the job's settings are read.
        pdev.jobSettings.oneSidedCover = 1;
        if (pdev.page.storeControl == 0) flushedAfter.push_back(i + 1);
    }
    EXPECT_EQ(flushedAfter, (std::vector<int>{6, 14}));
    ASSERT_EQ(EndDoc(), 0);
}

// A booklet divided by pages, or one of sections of no sheets, is one
// booklet of every page, as one without division is, and the job does not
// fail; divided by pages into sections of one sheet, eight pages are two
// booklets of four.
TEST_F(PageReplayTest, BookletDivisionsByPagesAndOfNoSheets) {
    const struct {
        LONG kind, byPages, sheets;
        std::vector<int> sums;  // of the two pages on each side, in order
    } cases[] = {
        {0, 0, 0, {7, 7, 7, 7}},
        {1, 0, 0, {7, 7, 7, 7}},
        {2, 0, 0, {7, 7, 7, 7}},
        {1, 1, 0, {3, 3, 11, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.byPages << " " << c.sheets);
        ASSERT_NO_FATAL_FAILURE(NextJob());
        g_items[321] = 2;
        g_items[322] = 0;
        g_items[446] = c.kind;
        g_items[4364] = c.byPages;
        g_items[323] = c.sheets;
        ASSERT_NO_FATAL_FAILURE(Print(8));
        std::vector<int> sums;
        for (const Side& side : Sides(Spooled().stream)) {
            ASSERT_EQ(side.size(), 2u);
            sums.push_back(side[0] + side[1]);
        }
        EXPECT_EQ(sums, c.sums);
    }
}

TEST_F(PageReplayTest, CollatedBookletKeepsItsSectionsForEachCopy) {
    g_items[321] = 2;
    g_items[322] = 0;
    g_items[446] = 2;
    g_items[323] = 2;
    g_items[12] = 2;
    g_items[18] = 1;
    ASSERT_EQ(StartDoc(), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Page(true, i), 0);
    // Stored for the copies: nothing goes out before the document end.
    EXPECT_EQ(pdev.output->pageCount, 10);
    ASSERT_EQ(EndDoc(), 0);
    const auto sides = Sides(Spooled().stream);
    ASSERT_EQ(sides.size(), 12u);
    EXPECT_EQ(SideList(sides.begin(), sides.begin() + 6), SideList(sides.begin() + 6, sides.end()));
    for (size_t s = 0; s < 4; ++s) {
        ASSERT_EQ(sides[s].size(), 2u) << s;
        EXPECT_EQ(sides[s][0] + sides[s][1], 7) << s;
    }
    SideList rest(sides.begin() + 4, sides.begin() + 6);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (SideList{{8}, {9}}));
}

TEST_F(PageReplayTest, PosterPageIsPrintedOncePerTileShiftedByATile) {
    g_items[321] = 1;  // poster
    g_items[296] = 0x0202;
    ASSERT_NO_FATAL_FAILURE(Print(1));
    const kelpxl::Job job = Spooled();
    EXPECT_EQ(Sides(job.stream), (SideList{{0}, {0}, {0}, {0}}));
    // Each tile's page origin: the same page moved by whole tiles.
    std::vector<std::pair<double, double>> origins;
    for (const auto& op : job.stream.operators)
        if (op.Name() == "SetPageOrigin") {
            const auto& v = op.At(0x2A).value.numbers;
            origins.emplace_back(v[0], v[1]);
        }
    ASSERT_GE(origins.size(), 4u);
    std::sort(origins.begin(), origins.end());
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
    ASSERT_EQ(origins.size(), 4u);
    const double tileX = 2000 * 600.0 / 254.0;
    const double tileY = 2870 * 600.0 / 254.0;
    EXPECT_NEAR(origins[2].first - origins[0].first, tileX, 2.0);
    EXPECT_NEAR(origins[1].second - origins[0].second, tileY, 2.0);
}

// A store whose index or file no longer holds what was recorded.
TEST_F(PageReplayTest, DamagedStoreFailsTheJobWithoutCrash) {
    enum Damage { kShortFile, kEndBeyondFile, kStartAfterEnd, kMarkRunTooLong, kMarkKind };
    for (const Damage damage :
         {kShortFile, kEndBeyondFile, kStartAfterEnd, kMarkRunTooLong, kMarkKind}) {
        SCOPED_TRACE(static_cast<int>(damage));
        ASSERT_NO_FATAL_FAILURE(NextJob());
        g_items[1312] = 1;
        ASSERT_EQ(StartDoc(), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Page(true, i), 0);
        OutputStream* s = pdev.output.get();
        ASSERT_EQ(s->pageCount, 3);
        auto* entries = reinterpret_cast<ChunkEntry*>(s->chunkEntries.storage.data());
        const std::u16string storeName = s->storeFile.name;
        switch (damage) {
            case kShortFile:
                TempFileFlush(&s->storeFile);
                std::filesystem::resize_file(PfHostPath(storeName), entries[1].start + 3);
                break;
            case kEndBeyondFile:
                entries[2].end += 100000;
                break;
            case kStartAfterEnd:
                entries[0].start = entries[0].end + 1;
                break;
            case kMarkRunTooLong: {
                const BYTE run[4] = {0xFF, 0xFF, 0xFF, 0x7F};
                ASSERT_GE(entries[1].firstMark, 0);
                TempFileWriteAt(&s->storeFile, static_cast<DWORD>(entries[1].firstMark) + 4, run,
                                4);
                break;
            }
            case kMarkKind: {
                const BYTE kind[2] = {0x77, 0x00};
                TempFileWriteAt(&s->storeFile, static_cast<DWORD>(entries[0].firstMark), kind, 2);
                break;
            }
        }
        EXPECT_NE(EndDoc(), 0);
        EXPECT_EQ(pdev.page.storeControl, 0u);
        EXPECT_FALSE(FileExists(storeName));
    }
}

TEST_F(PageReplayTest, AbortedStoredJobLeavesNoStoreFile) {
    g_items[1312] = 1;
    ASSERT_EQ(StartDoc(), 0);
    ASSERT_EQ(Page(true, 0), 0);
    ASSERT_EQ(StartLogicalPage(&pdev), 0);  // a page is being stored
    const std::u16string storeName = pdev.output->storeFile.name;
    ASSERT_FALSE(storeName.empty());
    Abort();
    EXPECT_EQ(pdev.page.storeControl, 0u);
    EXPECT_FALSE(FileExists(storeName));
}

TEST_F(PageReplayTest, StoreWordRefusesStepsOutOfOrder) {
    ASSERT_EQ(StartDoc(), 0);
    EXPECT_EQ(StartPageStore(&pdev, 0, 4), -1);  // the job is not set up
    pdev.page.pageState |= kPageStateInitialised;
    EXPECT_EQ(BeginStoredPage(&pdev, 0, 0, kStoreModeCopies), -1);  // no store
    ASSERT_EQ(StartPageStore(&pdev, 0, 4), 0);
    EXPECT_EQ(StartPageStore(&pdev, 0, 4), -1);
    EXPECT_EQ(BeginStoredPage(&pdev, 0, 0, 0), -1);                 // no mode bits
    EXPECT_EQ(BeginStoredPage(&pdev, 0, 0, 0x0040), -1);            // not a mode bit
    EXPECT_EQ(BeginStoredPage(&pdev, 1, 0, kStoreModeCopies), -1);  // out of sequence
    EXPECT_EQ(pdev.page.storeControl, 0x8000u);
    ASSERT_EQ(BeginStoredPage(&pdev, 0, 0, kStoreModeCopies), 0);
    EXPECT_EQ(pdev.page.storeControl, 0x8007u);
    EXPECT_EQ(DiscardPageStore(&pdev), -1);  // a page is being stored
    EXPECT_EQ(EndStoredPage(&pdev, 0), 0);
    EXPECT_EQ(pdev.page.storeControl, 0x8000u);
    EXPECT_EQ(EndStoredPage(&pdev, 1), 0);  // nothing being stored
    PaperHead head;
    head.width = 1234;
    ASSERT_EQ(SetStoredPageHead(&pdev, head, 1, 0), 0);
    PaperHead back;
    DWORD orientation = 0;
    ASSERT_EQ(GetStoredPageHead(&pdev, &back, &orientation, 0), 0);
    EXPECT_EQ(back.width, 1234);
    EXPECT_EQ(orientation, 1u);
    EXPECT_EQ(GetStoredPageHead(&pdev, &back, &orientation, 1), -1);
    const std::u16string storeName = pdev.output->storeFile.name;
    EXPECT_EQ(DiscardPageStore(&pdev), 0);
    EXPECT_EQ(pdev.page.storeControl, 0u);
    EXPECT_FALSE(FileExists(storeName));
    Abort();
}

}  // namespace
