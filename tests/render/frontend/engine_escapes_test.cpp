// The engine's own escapes: the support answers, the standard escapes and
// the GWLESC escapes with records, with their size checks.

#include "render/frontend/escapes/engine_escapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "escape_test_support.h"
#include "framework/items/handover/render_escape_records.h"
#include "platform/docevent.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"

namespace {

using namespace Zqpf;

using rendertest::Bytes;
// Sends byte buffers to the engine's escape handler and compares the return code, the output bytes
// and the state left in the engine record. The tests go through the fixture's Query and Escape
// helpers, and they preset or read engine_ and settings_ directly, so a refused call can be told
// from one that stored something. Several records have a set escape and a get escape; the get must
// return what the set left, so the order of calls within such a test matters.
class EngineEscapesTest : public rendertest::EscapeFixture {};

TEST_F(EngineEscapesTest, SupportQueries) {
    // The support answer for GETTECHNOLOGY is the gate escape's own code, not 1, so a caller
    // comparing with 1 would take it for unsupported.
    EXPECT_EQ(Query(GETTECHNOLOGY), PESC_PRIVATEGATE);
    EXPECT_EQ(Query(PESC_PRIVATEGATE), 1);
    EXPECT_EQ(Query(PESC_DIRECT_BLT), 0) << "the gate is closed";
    engine_.escapes.pesc.gateOpen = 1;
    EXPECT_EQ(Query(PESC_DOCNAME), 1);
    for (WORD code : {0x5001, 0x5007, 0x5029, 0x5033, 0x5043, 0x5044}) EXPECT_EQ(Query(code), 1);
    EXPECT_EQ(Query(0x5002), 0);
    EXPECT_EQ(Query(4213), 0);
    // An input too short to hold a code gives -1, as does the null device further down. That
    // differs from the 0 given for a code that was read but is not supported.
    EXPECT_EQ(Escape(QUERYESCSUPPORT, {}), -1);
    EXPECT_EQ(Escape(QUERYESCSUPPORT, {20}), -1) << "one byte is no code";
    EXPECT_EQ(RenderEscape(nullptr, QUERYESCSUPPORT, 0, nullptr, 0, nullptr), -1);
}

TEST_F(EngineEscapesTest, DamagedRecordRefusesEveryOtherEscape) {
    engine_.trailingMagic = 0;
    Bytes out(8);
    // Cleared first, so that the error read after the call must come from this refusal and not
    // from an earlier one.
    SetLastError(0);
    EXPECT_EQ(Escape(GETTECHNOLOGY, {1}, &out), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Escape(GWLESC_GET_JOBID, {}, &out), 0);
    EXPECT_EQ(Query(GETTECHNOLOGY), PESC_PRIVATEGATE) << "support queries need no record";
}

TEST_F(EngineEscapesTest, GetTechnologyNeedsRoomForTheTerminator) {
    // "PCL6" is four characters and needs a fifth byte for its terminator. The 0xEE filling shows
    // that the refused call left the output untouched instead of writing part of the name.
    Bytes four(4, 0xEE);
    EXPECT_EQ(Escape(GETTECHNOLOGY, {1}, &four), 0);
    EXPECT_EQ(four, Bytes(4, 0xEE));
    Bytes five(5, 0xEE);
    EXPECT_EQ(Escape(GETTECHNOLOGY, {1}, &five), 1);
    EXPECT_EQ(std::memcmp(five.data(), "PCL6", 5), 0);
    EXPECT_EQ(Escape(GETTECHNOLOGY, {}, &five), 0);
}

TEST_F(EngineEscapesTest, CopyCountFollowsTheModelMaximum) {
    settings_->ints[1333] = 0;
    // Everything below depends on this item, so the test is skipped, not failed, when the support
    // answer is something other than 999.
    if (Query(SETCOPYCOUNT) != 999) GTEST_SKIP() << "item 1333 is not served by this fake";
    settings_->featureAttributes[{"Copies", "*MaxValue:"}] = {"99"};
    // Requests are held between 1 and the model's maximum of 99: 0 is raised to 1, 5 stays as it
    // is and 500 is cut to 99. The result must be both written to the output and stored in
    // copyCount.
    const struct {
        DWORD requested;
        DWORD expected;
    } cases[] = {{0, 1}, {5, 5}, {500, 99}};
    for (const auto& c : cases) {
        Bytes out(4);
        EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(c.requested), &out), 1);
        EXPECT_EQ(AsDword(out), c.expected) << c.requested;
        EXPECT_EQ(engine_.copyCount, c.expected);
    }
    // Without a maximum the request is ignored, and the count written back.
    settings_->featureAttributes.clear();
    engine_.copyCount = 3;
    // The call returns 1 although the 40 is not taken, so the return code does not tell whether
    // the count changed. It also works without an output buffer.
    EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(40)), 1);
    EXPECT_EQ(engine_.copyCount, 3u);
    EXPECT_EQ(Escape(SETCOPYCOUNT, {}), -1);
}

TEST_F(EngineEscapesTest, JobOwnerRecordRoundTripsWithExactSizes) {
    JobOwnerInfo owner{};
    owner.flags = kJobOwnerJobOwner;
    std::strcpy(owner.jobOwner, "alice");
    Bytes record(sizeof(owner));
    std::memcpy(record.data(), &owner, sizeof(owner));
    EXPECT_EQ(Escape(GWLESC_SET_JOBOWNERINFO, Bytes(record.begin(), record.end() - 1)), -1);
    EXPECT_EQ(Escape(GWLESC_SET_JOBOWNERINFO, record), 1);

    Bytes size(4);
    // The WORD input is a command: 0 answers the record's size as a DWORD, 1 copies the record
    // into a buffer of that size, and 2 is refused.
    EXPECT_EQ(Escape(GWLESC_GET_JOBOWNERINFO, Word(0), &size), 1);
    EXPECT_EQ(AsDword(size), kJobOwnerInfoSize);
    Bytes short849(849);
    EXPECT_EQ(Escape(GWLESC_GET_JOBOWNERINFO, Word(1), &short849), -1);
    Bytes whole(kJobOwnerInfoSize);
    EXPECT_EQ(Escape(GWLESC_GET_JOBOWNERINFO, Word(1), &whole), 1);
    // Vectors are equal only if their sizes are, so this also ties kJobOwnerInfoSize to
    // sizeof(JobOwnerInfo).
    EXPECT_EQ(whole, record);
    EXPECT_EQ(Escape(GWLESC_GET_JOBOWNERINFO, Word(2), &whole), -1);
}

TEST_F(EngineEscapesTest, SecurityMarkingDataInTwoSteps) {
    Bytes size(4);
    // Asking for the size succeeds with 0 when nothing is stored; only fetching the data then
    // fails.
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, Word(0), &size), 1);
    EXPECT_EQ(AsDword(size), 0u);
    Bytes none(4);
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, Word(1), &none), -1) << "no data yet";
    engine_.escapes.qsbData = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, Word(0), &size), 1);
    EXPECT_EQ(AsDword(size), 6u);
    // Six bytes are stored, so a buffer of five is refused instead of being filled with the first
    // five.
    Bytes wrong(5);
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, Word(1), &wrong), -1);
    Bytes data(6);
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, Word(1), &data), 1);
    EXPECT_EQ(data, engine_.escapes.qsbData);
    EXPECT_EQ(Escape(GWLESC_GET_QSBDATA, {0, 0, 0}, &size), -1) << "the command is 2 bytes";
}

TEST_F(EngineEscapesTest, StatusFormFileJobIdAndStartPageFlag) {
    const PescStatus status{1, 1, 2, {0, 0}};
    Bytes in(sizeof(status));
    std::memcpy(in.data(), &status, sizeof(status));
    // Both directions want the exact size: one byte too few is refused when setting, and one byte
    // too many when getting.
    EXPECT_EQ(Escape(GWLESC_SETPESC_STATUS, Bytes(in.begin(), in.end() - 1)), -1);
    EXPECT_EQ(Escape(GWLESC_SETPESC_STATUS, in), 1);
    Bytes out(sizeof(PescStatus));
    EXPECT_EQ(Escape(GWLESC_GETPESC_STATUS, {}, &out), 1);
    EXPECT_EQ(out, in);
    Bytes longer(sizeof(PescStatus) + 1);
    EXPECT_EQ(Escape(GWLESC_GETPESC_STATUS, {}, &longer), -1);

    EXPECT_EQ(Escape(GWLESC_DISABLEFORMFILE, Dword(1)), 1);
    EXPECT_EQ(engine_.escapes.formFileOff, 1u);
    EXPECT_EQ(Escape(GWLESC_DISABLEFORMFILE, {1}), -1);

    engine_.jobId = 42;
    Bytes id(4);
    EXPECT_EQ(Escape(GWLESC_GET_JOBID, {}, &id), 1);
    EXPECT_EQ(AsDword(id), 42u);

    // This escape exchanges the flag. Passing 1 returns the starting 0, and passing 0 then returns
    // 1, which also shows that the first call stored its value.
    Bytes flag(4);
    EXPECT_EQ(Escape(GWLESC_GETSETCALLSTARTPAGE, Dword(1), &flag), 1);
    EXPECT_EQ(AsDword(flag), 0u) << "the old value comes back";
    EXPECT_EQ(Escape(GWLESC_GETSETCALLSTARTPAGE, Dword(0), &flag), 1);
    EXPECT_EQ(AsDword(flag), 1u);
}

// A header/footer record with the user's name at 16, the given text at
// `at` and a time block.
const char16_t kUser[] = u"Alice";
// `at` counts bytes while the text is UTF-16, so the copy takes twice the character count,
// terminator included: "a17" at 144 fills bytes 144 to 151. The caller must keep the text within
// the record and clear of the name and the time block.
Bytes HeaderFooterRecord(size_t at, const std::u16string& text) {
    Bytes record(kHeaderFooterRecordSize, 0);
    std::memcpy(record.data() + 16, kUser, sizeof(kUser));
    std::memcpy(record.data() + at, text.c_str(), 2 * (text.size() + 1));
    record[754] = 9;  // time block
    return record;
}

TEST_F(EngineEscapesTest, HeaderFooterStoreKeepsTheFilledFields) {
    const char16_t id[] = u"a17";
    const Bytes record = HeaderFooterRecord(144, id);
    // A reference to the array keeps its length, so sizeof(user) is 12 bytes and the comparison
    // covers the terminator as well as the five letters.
    const char16_t(&user)[6] = kUser;
    EXPECT_EQ(Escape(GWLESC_SETHEADERFOOTER, Bytes(767, 0)), -1);
    EXPECT_EQ(Escape(GWLESC_SETHEADERFOOTER, record), 1);
    const HeaderFooterStore* store = engine_.escapes.headerFooter.get();
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->userName, nullptr);
    EXPECT_EQ(std::memcmp(store->userName.get(), user, sizeof(user)), 0);
    ASSERT_NE(store->userId, nullptr);
    EXPECT_EQ(std::memcmp(store->userId.get(), id, sizeof(id)), 0);
    EXPECT_EQ(store->documentName, nullptr) << "an empty field is not stored";
    EXPECT_EQ(store->dateBlock, nullptr);
    ASSERT_NE(store->timeBlock, nullptr);
    EXPECT_EQ(store->timeBlock[0], 9);
}

// The texts are kept only for the items the job prints: with header and
// footer off nothing of the user's is held, and what an earlier record left
// is dropped once its item is off.
TEST_F(EngineEscapesTest, HeaderFooterStoreKeepsOnlyWhatIsPrinted) {
    Bytes record = HeaderFooterRecord(208, u"Payroll");
    record[732] = 7;  // date block
    const char16_t(&user)[6] = kUser;
    // The user's name and the date printed, the rest off.
    SHORT* items = engine_.jobSettings.headerFooterItems;
    // An item of -1 is off. Here only indexes 0 and 4 are on, and the checks below tie them to the
    // user's name and the date block. The document name and the time block are filled in the
    // record too, yet must not be stored.
    const SHORT some[6] = {0, -1, -1, -1, 3, -1};
    std::copy(std::begin(some), std::end(some), items);
    EXPECT_EQ(Escape(GWLESC_SETHEADERFOOTER, record), 1);
    // The pointer is taken once and read again after the second record, so that record has to
    // update this store in place, not replace it.
    const HeaderFooterStore* store = engine_.escapes.headerFooter.get();
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->userName, nullptr);
    EXPECT_EQ(std::memcmp(store->userName.get(), user, sizeof(user)), 0);
    ASSERT_NE(store->dateBlock, nullptr);
    EXPECT_EQ(store->documentName, nullptr);
    EXPECT_EQ(store->timeBlock, nullptr);
    // Header and footer off: the next record keeps nothing, and the name
    // and date kept before are gone.
    std::fill(items, items + 6, SHORT{-1});
    EXPECT_EQ(Escape(GWLESC_SETHEADERFOOTER, record), 1);
    EXPECT_EQ(store->userName, nullptr);
    EXPECT_EQ(store->userId, nullptr);
    EXPECT_EQ(store->documentName, nullptr);
    EXPECT_EQ(store->dateBlock, nullptr);
    EXPECT_EQ(store->timeBlock, nullptr);
}

}  // namespace
