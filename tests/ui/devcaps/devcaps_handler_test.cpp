// The capability handler: the platform method's road (stored answers first,
// then the bound model), the refreshes, and the device variant.

#include "ui/devcaps/devcaps_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "devcaps_test_support.h"
#include "platform/devcaps_query.h"
#include "platform/devmode.h"
#include "platform/sync.h"
#include "ui/devcaps/devcaps_answers.h"

namespace {

using namespace Zqpf;
using dctest::FakeOption;
using dctest::Paper;

// Sends capability queries through AnswerDeviceCapabilities and counts how often the binding
// callback runs: a count that stays the same shows that stored entries gave the answer. The
// fixture fills the model with two papers, two resolutions, duplex on and no finisher, with all
// change flags off. Tests then steer the road by making or leaving out the user key, by running
// UpdateCache for the printer-wide entries, and by adding forms that outdate stored papers. Some
// tests skip the callback and work on the handler or an answer object directly.
class DevCapsHandlerTest : public dctest::PrinterFixture {
  protected:
    DevCapsHandlerTest() {
        // Sizes are in thousandths of a millimetre, so A4 is 210 by 297 mm. The strings "9" and
        // "1" come back as the DC_PAPERS numbers, in the order the options are listed here.
        model_.features["PaperSize"] = {Paper("A4", "9", 210000, 297000, u"A4", u"A4"),
                                        Paper("Letter", "1", 215900, 279400, u"Letter", u"Letter")};
        FakeOption dpi300, dpi600;
        dpi300.keyword = "DPI300";
        dpi600.keyword = "DPI600";
        model_.features["Resolution"] = {dpi300, dpi600};
        // Answered as 1 by DC_DUPLEX. Below it, "None" for the finisher makes DC_STAPLE answer 0.
        model_.values["DuplexOption"] = "True";
        model_.values["Finisher"] = "None";
        for (const char* flag : kDevCapsChangeFlags) model_.values[flag] = "Off";
    }

    // One query through the platform method's road; counts the bindings.
    HRESULT Query(CDevCaps_Handler& handler, WORD index, void* output, DWORD size, DWORD* result) {
        // The callback stands for binding the model. It runs when no stored entry can answer, so
        // binds_ goes up once for each query that had to be computed.
        return AnswerDeviceCapabilities(handler, index, output, size, 0, result, [this] {
            ++binds_;
            return true;
        });
    }

    int binds_ = 0;
};

TEST_F(DevCapsHandlerTest, CountQueryThenBufferQueryThenStoredAnswer) {
    const std::u16string userKey = MakeUserKey();
    CDevCaps_Handler handler(&model_, false, printer_, true);
    DWORD count = 0;
    EXPECT_EQ(Query(handler, DC_ENUMRESOLUTIONS, nullptr, 0, &count),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(binds_, 1);
    EXPECT_TRUE(UserValueExists(userKey, u"DC_ENUMRESOLUTIONS", u"Result"));
    // A count query knows the number of elements but not the list, so its entry carries no time
    // stamp and the next query binds again.
    EXPECT_FALSE(UserValueExists(userKey, u"DC_ENUMRESOLUTIONS", u"UpdateTime"));

    // Two pairs of LONG take 16 bytes, exactly this buffer, so this answer can be stored with its
    // data and a stamp.
    LONG pairs[4] = {};
    EXPECT_EQ(Query(handler, DC_ENUMRESOLUTIONS, pairs, sizeof pairs, &count),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_EQ(binds_, 2);
    EXPECT_TRUE(UserValueExists(userKey, u"DC_ENUMRESOLUTIONS", u"Data"));
    EXPECT_TRUE(UserValueExists(userKey, u"DC_ENUMRESOLUTIONS", u"UpdateTime"));

    // A new handler (a new list) answers from the short entry, unbound.
    CDevCaps_Handler next(&model_, false, printer_, true);
    LONG again[4] = {};
    EXPECT_EQ(Query(next, DC_ENUMRESOLUTIONS, again, sizeof again, &count),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    // Still 2: the stamped short entry is used while it is fresh, even by a handler that never
    // computed the list. This relies on the two queries running within ten seconds of each other.
    EXPECT_EQ(binds_, 2);
    EXPECT_EQ(again[2], 600);
    EXPECT_EQ(again[3], 600);
}

TEST_F(DevCapsHandlerTest, DuplexWritesTheUsersLongCopyThatNeedsAPrinterStamp) {
    const std::u16string userKey = MakeUserKey();
    CDevCaps_Handler handler(&model_, false, printer_, true);
    DWORD value = 0;
    EXPECT_EQ(Query(handler, DC_DUPLEX, nullptr, 0, &value), S_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(UserValueExists(userKey, u"DC_DUPLEX_LONGTIME", u"Result"));
    // No printer-wide entry exists yet, so there is no stamp to copy and the long copy stays
    // unstamped. The second query below therefore cannot trust it and binds again.
    EXPECT_FALSE(UserValueExists(userKey, u"DC_DUPLEX_LONGTIME", u"UpdateTime"));
    EXPECT_FALSE(UserValueExists(userKey, u"DC_DUPLEX", u"Result"));
    EXPECT_EQ(Query(handler, DC_DUPLEX, nullptr, 0, &value), S_OK);
    EXPECT_EQ(binds_, 2);

    // Once the printer-wide entry exists, the next mode-1 answer stamps the
    // copy and the one after is answered unbound.
    handler.UpdateCache(kDevCapsRefreshAll, 8, kDevCapsPrinterWide, false);
    // Still bound, because the user's copy has no stamp yet. The check on the way notes the new
    // printer stamp, which is then written with the recomputed copy and lets the following query
    // pass unbound.
    EXPECT_EQ(Query(handler, DC_DUPLEX, nullptr, 0, &value), S_OK);
    EXPECT_EQ(binds_, 3);
    EXPECT_EQ(Query(handler, DC_DUPLEX, nullptr, 0, &value), S_OK);
    EXPECT_EQ(binds_, 3);
}

TEST_F(DevCapsHandlerTest, UnknownIndicesAndFailedAnswersAreLeftToTheCoreDriver) {
    CDevCaps_Handler uni(&model_, false, printer_, true);
    CDevCaps_Handler ps(&model_, true, printer_, true);
    DWORD result = 0;
    // DC_FIELDS is admitted for neither core driver, while DC_COLORDEVICE is refused for the
    // PostScript handler alone.
    EXPECT_EQ(Query(uni, DC_FIELDS, nullptr, 0, &result), E_NOTIMPL);
    EXPECT_EQ(Query(ps, DC_COLORDEVICE, nullptr, 0, &result), E_NOTIMPL);
    // Nothing is stored for DC_DUPLEX here, so the road reaches the callback. A failed binding is
    // reported as E_NOTIMPL, the same as an index the handler does not know.
    EXPECT_EQ(
        AnswerDeviceCapabilities(uni, DC_DUPLEX, nullptr, 0, 0, &result, [] { return false; }),
        E_NOTIMPL);
    // Without the feature the model's option list fails, and a failed answer must also end as
    // E_NOTIMPL. The queries after it need no resolution and still succeed.
    model_.features.erase("Resolution");
    EXPECT_EQ(Query(uni, DC_ENUMRESOLUTIONS, nullptr, 0, &result), E_NOTIMPL);
    EXPECT_EQ(Query(uni, DC_TRUETYPE, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(Query(uni, DC_NUP, nullptr, 0, &result), S_DEVCAP_OUTPUT_FULL_REPLACEMENT);

    // The admitted indices of each core driver.
    for (WORD index = 0; index < 40; ++index) {
        // Six indices belong to both drivers and the nine below to Unidrv alone. They are spelled
        // as plain numbers, so the check does not lean on the DC_ names; 32, for instance, is the
        // DC_COLORDEVICE refused for PostScript above.
        const bool common =
            index == 2 || index == 3 || index == 7 || index == 16 || index == 22 || index == 30;
        const bool uniOnly = index == 4 || index == 5 || index == 6 || index == 12 || index == 13 ||
                             index == 15 || index == 17 || index == 32 || index == 33;
        EXPECT_EQ(IsPluginDevCapsIndex(index, true), common) << index;
        EXPECT_EQ(IsPluginDevCapsIndex(index, false), common || uniOnly) << index;
    }
}

TEST_F(DevCapsHandlerTest, OneObjectAnswersAllIndicesOfItsRow) {
    CDevCaps_Handler handler(&model_, false, printer_, true);
    CDevCaps* papers = handler.GetDevCap(DC_PAPERS);
    ASSERT_NE(papers, nullptr);
    // Compares addresses, not answers: the three paper indices must share one object and not three
    // equal ones.
    EXPECT_EQ(handler.GetDevCap(DC_PAPERNAMES), papers);
    EXPECT_EQ(handler.GetDevCap(DC_PAPERSIZE), papers);
    EXPECT_NE(dynamic_cast<CDevCap_PaperCaps_Uni*>(papers), nullptr);
    CDevCaps_Handler ps(&model_, true, printer_, true);
    // The second constructor argument picks the PostScript classes, and the dynamic casts check
    // the concrete type behind the common base.
    EXPECT_NE(dynamic_cast<CDevCap_PaperCaps_PS*>(ps.GetDevCap(DC_PAPERS)), nullptr);
    EXPECT_NE(dynamic_cast<CDevCap_CollateCaps_PS*>(ps.GetDevCap(DC_COLLATE)), nullptr);
}

TEST_F(DevCapsHandlerTest, PapersOfAPrinterThatIsNotLocalAreShortEntriesOnly) {
    const std::u16string userKey = MakeUserKey();
    dctest::ClockedCache cache(printer_, true);
    cache.local = false;
    // The handler's constructor takes no store, so the answer object is built by hand to work with
    // the cache that claims a remote printer.
    CDevCap_PaperCaps_Uni papers(&model_, &cache, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    // Nothing has been stored yet, and this mode must not fall back to computing.
    EXPECT_FALSE(papers.Answer(DC_PAPERS, kDevCapsStoredOnly, nullptr, 0, 0, &count));
    WORD numbers[2] = {};
    ASSERT_TRUE(papers.Answer(DC_PAPERS, kDevCapsCompute, numbers, sizeof numbers, 0, &count));
    EXPECT_EQ(numbers[0], 9);
    EXPECT_TRUE(UserValueExists(userKey, u"DC_PAPERS", u"Data"));
    // The user key exists, so a missing key cannot be the reason that no long copy was written.
    EXPECT_FALSE(UserValueExists(userKey, u"DC_PAPERS_LONGTIME", u"Result"));
}

TEST_F(DevCapsHandlerTest, PrinterWideEntriesServeUsersWithoutAKeyWhileFormsAreUnchanged) {
    AddForm(u"Label 1", 50000, 30000);
    {
        // The refresher lives in its own scope, so it is gone before the queries start and the
        // answers have to come from the stored entries. MakeUserKey is not called in this test, so
        // no per-user entry can serve them.
        CDevCaps_Handler refresher(&model_, false, printer_, true);
        refresher.UpdateCache(kDevCapsRefreshAll, 8, kDevCapsPrinterWide, false);
    }
    CDevCaps_Handler handler(&model_, false, printer_, true);
    WORD numbers[2] = {};
    DWORD count = 0;
    EXPECT_EQ(Query(handler, DC_PAPERS, numbers, sizeof numbers, &count),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(numbers[1], 1);
    DWORD value = 0;
    EXPECT_EQ(Query(handler, DC_MAXEXTENT, nullptr, 0, &value), S_OK);
    // The largest length goes in the high word and the largest width in the low word, in tenths of
    // a millimetre. They come from different papers: 297000 of A4 gives 2970 and 215900 of Letter
    // gives 2159.
    EXPECT_EQ(value, (2970u << 16) | 2159u);
    EXPECT_EQ(Query(handler, DC_STAPLE, nullptr, 0, &value), S_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(binds_, 0);

    // Makes sure the second form gets a later forms time than the stored one.
    Sleep(2);
    AddForm(u"Label 2", 50000, 30000);
    CDevCaps_Handler after(&model_, false, printer_, true);
    EXPECT_EQ(Query(after, DC_PAPERS, numbers, sizeof numbers, &count),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    // The stored papers are now older than the forms, so this query had to bind.
    EXPECT_EQ(binds_, 1);
}

TEST_F(DevCapsHandlerTest, SheetRefreshTouchesOnlyChangedEntriesAndClearsTheFlags) {
    AddForm(u"Label 1", 50000, 30000);
    CDevCaps_Handler first(&model_, false, printer_, true);
    first.UpdateCache(kDevCapsRefreshSheet, 6, kDevCapsPrinterWide, true);
    // The papers count as changed while no printer-wide forms time is stored.
    EXPECT_TRUE(PrinterValueExists(u"DC_PAPERS_LONGTIME", u"Data"));
    // The change flags are still off, so the first sheet refresh must leave duplex and the extents
    // unwritten.
    EXPECT_FALSE(PrinterValueExists(u"DC_DUPLEX_LONGTIME", u"Result"));
    EXPECT_FALSE(PrinterValueExists(u"DC_MAXEXTENT_LONGTIME", u"Result"));

    model_.values["CapsOtherChanged"] = "On";
    model_.values["CapsExtentChanged"] = "On";
    CDevCaps_Handler second(&model_, false, printer_, true);
    // The "other" flag brings in duplex and staple and the extent flag both extents. The refresh
    // then turns the flags off, so that the same change is not written again.
    second.UpdateCache(kDevCapsRefreshSheet, 6, kDevCapsPrinterWide, true);
    EXPECT_TRUE(PrinterValueExists(u"DC_DUPLEX_LONGTIME", u"Result"));
    EXPECT_TRUE(PrinterValueExists(u"DC_STAPLE_LONGTIME", u"UpdateTime"));
    EXPECT_TRUE(PrinterValueExists(u"DC_MAXEXTENT_LONGTIME", u"Result"));
    EXPECT_TRUE(PrinterValueExists(u"DC_MINEXTENT_LONGTIME", u"Result"));
    for (const char* flag : kDevCapsChangeFlags) EXPECT_EQ(model_.values[flag], "Off") << flag;
    // Collation of Unidrv is never stored.
    EXPECT_FALSE(PrinterValueExists(u"DC_COLLATE_LONGTIME", u"Result"));
}

TEST_F(DevCapsHandlerTest, DeviceHandlerFallsBackToTheCallersModel) {
    // The spooler here keeps no default DEVMODE.
    CDevCaps_HandlerForDevice fromSpooler(&model_, false, printer_);
    EXPECT_FALSE(fromSpooler.HasPrivateManager());
    // Without a private manager the handler works on the very model it was given, not on a copy.
    EXPECT_EQ(fromSpooler.GetDeviceModelMgr(), &model_);

    // A DEVMODE whose sizes run past its bytes is not used.
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    // Claims 400 private bytes after the public part, while the length passed below covers the
    // public part alone.
    devmode.dmDriverExtra = 400;
    CDevCaps_HandlerForDevice damaged(&model_, false, printer_,
                                      reinterpret_cast<const BYTE*>(&devmode), sizeof devmode);
    EXPECT_FALSE(damaged.HasPrivateManager());
    EXPECT_EQ(damaged.GetDeviceModelMgr(), &model_);
    // 20 bytes end inside the device name, which takes the first 64, so not even dmSize can be
    // read.
    CDevCaps_HandlerForDevice tiny(&model_, false, printer_,
                                   reinterpret_cast<const BYTE*>(&devmode), 20);
    EXPECT_FALSE(tiny.HasPrivateManager());
    DWORD value = 0;
    // The fallback has to be usable, not just present: the duplex value of the caller's model
    // comes back as 1.
    EXPECT_TRUE(tiny.Answer(kDevCapsCompute, DC_DUPLEX, nullptr, 0, 0, &value));
    EXPECT_EQ(value, 1u);
}

}  // namespace
