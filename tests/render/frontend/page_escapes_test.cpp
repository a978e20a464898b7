// The page-bound escapes: page information with N-up and stamps, the stamp
// and header modes, the header/footer record and the page number.

#include "render/frontend/escapes/page_escapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "escape_test_support.h"
#include "framework/items/handover/render_escape_records.h"

namespace {

using namespace Zqpf;
using rendertest::Bytes;

// Fixture for the page escapes. The tests write the page state, job settings and job counters
// straight into engine_ and then call the escapes, so each answer depends on the fields set just
// before it.
class PageEscapesTest : public rendertest::EscapeFixture {
  protected:
    // Replaces the whole pageState. The drawing bit is included because the sheet stamp is not
    // reported without it.
    void OpenSide() {
        engine_.page.pageState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen |
                                 kPageStateDrawingStarted;
    }
    // Sends the count and copies the answer out of the byte buffer. The buffer has exactly the
    // record's size, and the call must succeed, so refusals are tested by calling Escape directly.
    PageInfoRecord Info(DWORD ahead) {
        Bytes out(sizeof(PageInfoRecord));
        EXPECT_EQ(Escape(GWLESC_GETPAGEINFO, Dword(ahead), &out), 1);
        PageInfoRecord r{};
        std::memcpy(&r, out.data(), sizeof r);
        return r;
    }
};

TEST_F(PageEscapesTest, ThePerSheetStampIsDueAtEachNewSheetOfAnNUpJob) {
    Bytes small(40);
    EXPECT_EQ(Escape(GWLESC_GETPAGEINFO, {}, &small), -1);
    // No side open: all zero.
    const PageInfoRecord closed = Info(0);
    EXPECT_EQ(closed.sheetStamp + closed.pageStamp + closed.headerFooter, 0);

    OpenSide();
    engine_.jobSettings.nupCount = 4;
    engine_.jobSettings.stampA = 1;
    engine_.jobSettings.bookletHeaderFooter = 1;
    std::vector<DWORD> due;
    // With four pages to a sheet, counts 0 to 8 cover two full sheets and the start of a third.
    // The stamp is due at 3 and 7, when one more page fills the sheet.
    for (DWORD ended = 0; ended < 9; ++ended) {
        engine_.jobRun.logicalPageCount = ended;
        engine_.jobRun.physicalPage = ended / 4;
        const PageInfoRecord r = Info(0);
        if (r.sheetStamp == 1) {
            due.push_back(ended);
            EXPECT_EQ(r.headerFooter, 1);
        }
        EXPECT_EQ(r.pageStamp, 0);  // no per-page stamp configured
    }
    EXPECT_EQ(due, (std::vector<DWORD>{3, 7}));

    // Count 7 now drops out because its physicalPage is 7 / 4 = 1, while count 3 still has
    // physicalPage 0.
    engine_.jobSettings.stampFlag1286 = 1;  // first page only
    due.clear();
    for (DWORD ended = 0; ended < 9; ++ended) {
        engine_.jobRun.logicalPageCount = ended;
        engine_.jobRun.physicalPage = ended / 4;
        if (Info(0).sheetStamp == 1) due.push_back(ended);
    }
    EXPECT_EQ(due, (std::vector<DWORD>{3}));

    // Nothing drawn on the side yet: no sheet stamp.
    engine_.jobSettings.stampFlag1286 = 0;
    // Clears one bit and leaves the side open; the count goes back to 3, which was due above.
    engine_.page.pageState &= ~kPageStateDrawingStarted;
    engine_.jobRun.logicalPageCount = 3;
    EXPECT_EQ(Info(0).sheetStamp, 0);
    // An N-up count of 0 fails the call even with a buffer of the right size.
    engine_.jobSettings.nupCount = 0;
    Bytes out(sizeof(PageInfoRecord));
    EXPECT_EQ(Escape(GWLESC_GETPAGEINFO, Dword(0), &out), -1);
}

TEST_F(PageEscapesTest, StampAndHeaderModesSwitchTogetherWhileASideIsOpen) {
    Bytes state(4);
    // No side open: the switch is refused.
    EXPECT_EQ(Escape(GWLESC_GETSETSTAMPMODE, Dword(1)), -1);
    OpenSide();
    // Nothing configured: stamp mode goes on but the call fails.
    EXPECT_EQ(Escape(GWLESC_GETSETSTAMPMODE, Dword(1)), -1);
    // Switching off succeeds with no stamp configured, and undoes the mode the failed call left
    // on.
    EXPECT_EQ(Escape(GWLESC_GETSETSTAMPMODE, Dword(0)), 1);
    engine_.jobSettings.stampB = 1;
    engine_.jobSettings.stampFlag1287 = 5;
    engine_.jobSettings.nupCount = 1;
    EXPECT_EQ(Escape(GWLESC_GETSETSTAMPMODE, Dword(1)), 1);
    // Empty input with an output buffer reads the mode; a DWORD as input sets it.
    EXPECT_EQ(Escape(GWLESC_GETSETSTAMPMODE, {}, &state), 1);
    EXPECT_EQ(AsDword(state), 1u);
    EXPECT_EQ(GetStampModeTarget(&engine_), 5u);
    // Header mode ends the stamp and is itself a stamp-layer drawing.
    EXPECT_EQ(Escape(GWLESC_GETSETHEADERMODE, Dword(1)), 1);
    EXPECT_EQ(engine_.escapes.stampMode, 0u);
    // Still active although stampMode is 0, so that field alone does not tell whether stamp-layer
    // drawing is on.
    EXPECT_EQ(IsStampModeActive(&engine_), 1);
    EXPECT_EQ(GetStampModeTarget(&engine_), 0u);
    EXPECT_EQ(Escape(GWLESC_GETSETHEADERMODE, {}, &state), 1);
    EXPECT_EQ(AsDword(state), 1u);
    EXPECT_EQ(Escape(GWLESC_GETSETHEADERMODE, Dword(0)), 1);
    EXPECT_EQ(IsStampModeActive(&engine_), 0);
}

TEST_F(PageEscapesTest, TheHeaderFooterRecordCarriesThePageNumber) {
    // The two counters differ so that the checks on byte 730 show which one was used: 2 before a
    // record is set, 3 afterwards.
    engine_.jobRun.physicalPage = 2;
    engine_.jobRun.physicalPageNumber = 3;
    Bytes out(kHeaderFooterRecordSize, 0xEE);
    // Nothing set yet: -1, with the page count in the page-number field.
    EXPECT_EQ(Escape(GWLESC_GETHEADERFOOTER, {}, &out), -1);
    EXPECT_EQ(out[730], 2);
    Bytes record(kHeaderFooterRecordSize, 0);
    const char16_t name[] = u"ann";
    std::memcpy(record.data() + 16, name, sizeof name);
    ASSERT_EQ(Escape(GWLESC_SETHEADERFOOTER, record), 1);
    engine_.jobSettings.bookletHeaderFooter = 1;
    const SHORT items[6] = {351, -1, -1, 354, -1, -1};
    std::memcpy(engine_.jobSettings.headerFooterItems, items, sizeof items);
    ASSERT_EQ(Escape(GWLESC_GETHEADERFOOTER, {}, &out), 1);
    // The record was stored with zeros here and at offset 4, so the 1 and the 351 below are filled
    // in from the job settings when it is read.
    EXPECT_EQ(AsDword(out), 1u);
    EXPECT_EQ(std::memcmp(out.data() + 16, name, sizeof name), 0);
    EXPECT_EQ(out[730], 3);
    SHORT firstItem = 0;
    std::memcpy(&firstItem, out.data() + 4, 2);
    EXPECT_EQ(firstItem, 351);
    Bytes wrong(767);
    EXPECT_EQ(Escape(GWLESC_GETHEADERFOOTER, {}, &wrong), -1);

    // The page number needs a full four-byte buffer; two bytes are refused.
    Bytes number(4), two(2);
    EXPECT_EQ(Escape(GWLESC_GETHEADERFOOTERPAGENUM, {}, &number), 1);
    EXPECT_EQ(AsDword(number), 3u);
    EXPECT_EQ(Escape(GWLESC_GETHEADERFOOTERPAGENUM, {}, &two), -1);
}

}  // namespace
