// The private escapes that applications send: the gate, layout overrides,
// page colour mode, security-marking data, job-account texts and the
// sequence of direct-image pieces.

#include "render/frontend/escapes/private_escapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "escape_test_support.h"
#include "framework/items/handover/render_escape_records.h"
#include "platform/docevent.h"
#include "render/frontend/escapes/engine_escapes.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"

namespace {

using namespace Zqpf;
using rendertest::Bytes;

// Holds the builders and shortcuts the tests share. A test sends a byte request through Escape,
// then checks both the return code and the record in engine_, while settings_ stands for the job
// options the escapes consult. Tests change both directly, so the order of lines within a test
// matters: each request meets the state left by the ones before it.
class PrivateEscapesTest : public rendertest::EscapeFixture {
  public:
    // Builds the eight-byte request of the gate and layout escapes: a DWORD giving the whole size,
    // then the command word and its argument. The leading 8 counts itself, so a request with
    // another size there is refused.
    static Bytes Request(WORD a, WORD b) {
        Bytes in = Dword(8);
        Bytes w1 = Word(a), w2 = Word(b);
        in.insert(in.end(), w1.begin(), w1.end());
        in.insert(in.end(), w2.begin(), w2.end());
        return in;
    }
    void SetUp() override {
        EscapeFixture::SetUp();
        // A model of the family whose job-account escapes are offered.
        settings_->options["pfsst_FeatureSet"] = "ZQ";
        // The account texts depend on this value as well as on the family above: with "PS" here
        // the gate refuses to describe function 4370.
        settings_->options["PDLKind"] = "PCL";
    }
    // The + 1 takes the terminating zero along, so Text("") is one byte long and differs from an
    // empty input.
    static Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text) + 1); }
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with the
    // gate closed and fail again at its next gated escape.
    void OpenGate() { ASSERT_EQ(Escape(PESC_PRIVATEGATE, Request(1, 0)), 1); }
    // The gate's description of a function code: result, escape number and
    // capability flags.
    struct Described {
        LONG result;
        WORD escape;
        DWORD flags;
    };
    // The answer is an 18-byte block with the escape number at offset 4 and the flags at offset 6.
    // The flags are not on a four-byte boundary, so they are copied out with memcpy. The block
    // starts zeroed, which keeps the copied fields defined when the gate refuses and writes
    // nothing.
    Described Describe(WORD function) {
        Bytes out(18, 0);
        const LONG r = Escape(PESC_PRIVATEGATE, Request(3, function), &out);
        WORD escape = 0;
        DWORD flags = 0;
        std::memcpy(&escape, out.data() + 4, 2);
        std::memcpy(&flags, out.data() + 6, 4);
        return {r, escape, flags};
    }
};

TEST_F(PrivateEscapesTest, GateCommands) {
    Bytes out(4);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(25989, 0), &out), 1);
    EXPECT_EQ(AsDword(out), kPescIdentity);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(25989, 0)), -1) << "no output";
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(7, 0)), kPescUnknownCommand);
    // Only the low byte of the stated size changes, from 8 to 12, while the buffer keeps its eight
    // bytes. This separates a wrong size from an input too short to hold a size, which gives -1.
    Bytes wrongSize = Request(1, 0);
    wrongSize[0] = 12;
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, wrongSize), kPescBadSize);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, {8, 0}), -1) << "too short to hold its size";
    // Ten bytes cannot take the 18-byte description, so the function is refused for size even
    // though 4354 is a code the gate can describe.
    Bytes describe(10, 0);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(3, 4354), &describe), kPescBadSize);

    EXPECT_EQ(Query(PESC_DIRECT_BLT), 0);
    OpenGate();
    EXPECT_EQ(engine_.escapes.pesc.gateOpen, 1u);
    EXPECT_EQ(Query(PESC_DIRECT_BLT), 1);
    // Command 2 closes the gate again, and a query for a gated escape then answers 0, as it did
    // before opening.
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(2, 0)), 1);
    EXPECT_EQ(Query(PESC_LAYOUT), 0);
}

TEST_F(PrivateEscapesTest, LayoutOverrides) {
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 4)), 0) << "gate closed";
    OpenGate();
    // A reference into the engine record, so each check below sees what the latest request stored.
    const PrivateEscapeState& state = engine_.escapes.pesc;
    // One request sets several fields: a count of 4 also fixes order 3, orientation 1 and poster
    // size 0. A count of 3 is refused, and 0 withdraws the whole group by putting kNoOverride in
    // all five fields.
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 4)), 1);
    EXPECT_EQ(state.nupCount, 4);
    EXPECT_EQ(state.nupOrder, 3);
    EXPECT_EQ(state.nupOrientation, 1);
    EXPECT_EQ(state.posterSize, 0);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 3)), kPescBadValue);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 0)), 1);
    for (WORD v : {state.nupCount, state.nupOrder, state.nupOrientation, state.posterBookletMode,
                   state.posterSize})
        EXPECT_EQ(v, kNoOverride);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4866, 4881)), 1);
    EXPECT_EQ(state.sides, 1);
    // Numbered item 6 decides whether two-sided values are accepted. At 0, value 4882 is refused
    // as not possible now; at 0x1000, 4883 is stored as sides 3. One-sided 4881 was accepted
    // before the item was set here.
    settings_->ints[6] = 0;
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4866, 4882)), kPescNotNow) << "no duplex unit";
    settings_->ints[6] = 0x1000;
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4866, 4883)), 1);
    EXPECT_EQ(state.sides, 3);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4866, 4881)), 1);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4866, 4999)), kPescBadValue);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4865, 0)), kPescBadSize) << "no output";
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4000, 0)), kPescNotDescribed);
    // The size says 8 but only four bytes are present, so the stated size is checked against the
    // real length of the input.
    EXPECT_EQ(Escape(PESC_LAYOUT, Bytes{8, 0, 0, 0}), kPescBadSize);

    // A feature that may not change keeps its override out.
    settings_->featureAttributes[{"MultipleUp", "*CustomizeFlag:"}] = {"NotChange"};
    EXPECT_EQ(IsLayoutItemChangeable(&engine_, 295), 0);
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 2)), kPescBadValue);
    settings_->featureAttributes.clear();

    // The same request was refused while the feature was marked NotChange, so its success shows
    // that the attribute alone blocked it. The count reaches numbered item 295 only when
    // ApplyLayoutOverrides runs; until then it is held in the escape state.
    EXPECT_EQ(Escape(PESC_LAYOUT, Request(4868, 2)), 1);
    EXPECT_EQ(ApplyLayoutOverrides(&engine_, nullptr, &engine_.escapes.pesc), 0);
    EXPECT_EQ(state.overridesApplied, 1u);
    EXPECT_EQ(settings_->ints[295], 2);
    EXPECT_EQ(settings_->ints[16], 1);
    EXPECT_EQ(ApplyLayoutOverrides(&engine_, nullptr, nullptr), -1);
}

TEST_F(PrivateEscapesTest, TheGateDescribesWhatTheJobAllows) {
    // Not const, because the test writes the version and colour fields itself. The gate is never
    // opened before the descriptions are asked for: describing works with it closed.
    PrivateEscapeState& state = engine_.escapes.pesc;
    struct Case {
        DWORD version;
        DWORD colorDevice;
        WORD function;
        LONG result;
        WORD escape;
        DWORD flags;
    };
    // In the rows that succeed, the escape number is the function code less 144, for example 4354
    // - 144 = 4210. In the refused rows the last two columns are fillers that the loop does not
    // compare.
    const Case cases[] = {
        {0x2000000, 1, 4354, 1, 4210, 0},     // the older version's direct image
        {0x2010000, 1, 4354, 1, 4210, 0x10},  // the newer one's
        {0x2000000, 1, 4355, kPescNotDescribed, 0, 0},
        {0x2010000, 1, 4355, 1, 4211, 0x1F},
        {0x2010000, 0, 4355, kPescNotDescribed, 0, 0},  // not a colour device
        {0x2000000, 0, 4356, 1, 4212, 0x313},           // item 4103 off
        {0x2000000, 0, 4353, 1, 4209, 0x7F8F},
        {0x2000000, 0, 4370, 1, 4226, 1},
        {0x2000000, 0, 4999, kPescNotDescribed, 0, 0},
        {0x2020000, 1, 4354, kPescNotDescribed, 0, 0},  // a gate version out of range
    };
    for (const Case& c : cases) {
        state.gateVersion = c.version;
        state.colorDevice = c.colorDevice;
        const Described d = Describe(c.function);
        EXPECT_EQ(d.result, c.result) << c.function << " at " << std::hex << c.version;
        if (c.result != 1) continue;
        EXPECT_EQ(d.escape, c.escape) << c.function;
        EXPECT_EQ(d.flags, c.flags) << c.function;
    }
    // The last row left a version at which even 4354 is refused, so a version in range is put back
    // before the checks below.
    state.gateVersion = 0x2000000;
    state.item4103Flag = 1;
    // Turning item 4103 on adds the bits 0x0C to the flags: 0x313 becomes 0x31F.
    EXPECT_EQ(Describe(4356).flags, 0x31Fu);
    // An output whose first word says 18 must still hold the 18 bytes.
    Bytes small = Dword(18);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(3, 4354), &small), kPescBadSize);
    Bytes big = Dword(18);
    // A buffer larger than needed is accepted: its first word still says 18 while it holds 40
    // bytes.
    big.resize(40);
    EXPECT_EQ(Escape(PESC_PRIVATEGATE, Request(3, 4354), &big), 1);

    // Numbered item 1333 takes the direct image away; the account texts
    // need the family and a language other than PostScript.
    settings_->ints[1333] = 1;
    EXPECT_EQ(Describe(4354).result, kPescNotDescribed);
    settings_->ints.erase(1333);
    settings_->options["PDLKind"] = "PS";
    EXPECT_EQ(Describe(4370).result, kPescNotDescribed);
    // The language is restored before the family changes, so the next refusal can come only from
    // the family.
    settings_->options["PDLKind"] = "PCL";
    settings_->options["pfsst_FeatureSet"] = "ZN";
    EXPECT_EQ(Describe(4370).result, kPescNotDescribed);
    OpenGate();
    EXPECT_EQ(Escape(PESC_JOBOWNER, Text("bob")), 0) << "refused for this model";
}

TEST_F(PrivateEscapesTest, PageColorModeNeedsAColourDevice) {
    OpenGate();
    engine_.escapes.pesc.gateVersion = 0x2010000;
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4609)), 0) << "not a colour device";
    // The gate and its version stay as they were, so the colour flag alone turns the refusal into
    // a success.
    engine_.escapes.pesc.colorDevice = 1;
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4610)), 1);
    settings_->featureAttributes[{"OutputColor", "*CustomizeFlag:"}] = {"NotChange"};
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4609)), 0) << "the colour may not change";
}

TEST_F(PrivateEscapesTest, PageColorMode) {
    OpenGate();
    engine_.escapes.pesc.gateVersion = 0x2010000;
    engine_.escapes.pesc.colorDevice = 1;
    const PrivateEscapeState& state = engine_.escapes.pesc;
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4611)), kPescNotNow) << "switch off";
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4600)), kPescNotDescribed);
    // Value 4609 turns the page colour switch on. Without it 4611 was refused as not possible now;
    // with it 4612 is accepted and stored as mode 2.
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4609)), 1);
    EXPECT_EQ(state.pageColorSwitch, 1u);
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4612)), 1);
    EXPECT_EQ(state.pageColorMode, 2);
    // Once the document is open, 4610 is refused, though the switch is on and the device is a
    // colour one.
    engine_.flags |= kPdevDocumentOpen;
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, Word(4610)), kPescNotNow);
    EXPECT_EQ(Escape(PESC_SET_PAGE_COLORMODE, {}), -1);
    engine_.jobSettings.twoColorPrint = 1;
    engine_.jobSettings.twoColorColor = 2;  // blue
    EXPECT_EQ(MapColorModeKindToPageColorMode(&engine_), 6);
}

TEST_F(PrivateEscapesTest, AccountTextsAreBoundedAndPasswordsScrambled) {
    EXPECT_EQ(Escape(PESC_BILLINGID, Text("123456789012345678901234567890")), 0) << "gate closed";
    OpenGate();
    const JobOwnerInfo& owner = engine_.escapes.jobOwnerInfo;
    // The device type sets the limit: the 30-character text is cut to 8 characters for "Printer"
    // and to 24 for "MFP". Overlong text is shortened and still answers 1.
    settings_->options["pfsst_DeviceType"] = "Printer";
    EXPECT_EQ(Escape(PESC_BILLINGID, Text("123456789012345678901234567890")), 1);
    EXPECT_STREQ(owner.billingId, "12345678");
    settings_->options["pfsst_DeviceType"] = "MFP";
    EXPECT_EQ(Escape(PESC_BILLINGID, Text("123456789012345678901234567890")), 1);
    EXPECT_STREQ(owner.billingId, "123456789012345678901234");
    EXPECT_EQ(owner.flags & kJobOwnerBillingId, kJobOwnerBillingId);

    EXPECT_EQ(Escape(PESC_JOBOWNER, Text("")), -1);
    EXPECT_EQ(Escape(PESC_JOBOWNER, {}), -1);
    // An unterminated text is read only within its input.
    EXPECT_EQ(Escape(PESC_JOBOWNER, Bytes{'b', 'o', 'b'}), 1);
    EXPECT_STREQ(owner.jobOwner, "bob");

    EXPECT_EQ(Escape(PESC_JOBOWNERPASSWORD, Text("secret-pass")), 1);
    // The stored length is that of the scrambled form, not of the 11 characters typed.
    EXPECT_EQ(std::strlen(owner.jobOwnerPassword), kScrambledPasswordBytes - 1);
    EXPECT_EQ(std::strstr(owner.jobOwnerPassword, "secret"), nullptr) << "never kept in clear";
    EXPECT_EQ(owner.flags & kJobOwnerPassword, kJobOwnerPassword);

    char field[8];
    EXPECT_EQ(StoreEscapeText(0, "x", sizeof(field), field), 0);
    EXPECT_EQ(StoreEscapeText(2, nullptr, sizeof(field), field), 0);
}

TEST_F(PrivateEscapesTest, SecurityMarkingData) {
    // The leading DWORD counts only the data after it, unlike the gate's size word, which includes
    // itself: 6 here goes with six more bytes.
    Bytes in = Dword(6);
    for (BYTE b : {1, 2, 3, 4, 5, 6}) in.push_back(b);
    EXPECT_EQ(Escape(PESC_QSB_INTERACTION, in), 1) << "the gate is not asked";
    EXPECT_EQ(engine_.escapes.qsbData, Bytes({1, 2, 3, 4, 5, 6}));
    Bytes two = Dword(2);
    two.push_back(9);
    two.push_back(9);
    // A count of 2 is refused even though both bytes are present, and the refusal also empties the
    // data stored by the earlier request.
    EXPECT_EQ(Escape(PESC_QSB_INTERACTION, two), -1);
    EXPECT_TRUE(engine_.escapes.qsbData.empty());
    EXPECT_EQ(Escape(PESC_QSB_INTERACTION, Dword(100)), kPescBadSize) << "bytes missing";
    EXPECT_EQ(Escape(PESC_QSB_INTERACTION, Dword(0xFFFD)), kPescBadSize);
    EXPECT_EQ(Escape(PESC_QSB_INTERACTION, {1, 0}), -1);
}

TEST_F(PrivateEscapesTest, DirectTransferPiecesFollowTheirSequence) {
    // Fills only the header fields used for tracking: total at offset 8, piece offset at 12,
    // length at 16 and transfer id at 20. An id of 0 asks for a new transfer.
    auto piece = [](DWORD total, DWORD offset, DWORD length, WORD id) {
        Bytes h(24, 0);
        std::memcpy(h.data() + 8, &total, 4);
        std::memcpy(h.data() + 12, &offset, 4);
        std::memcpy(h.data() + 16, &length, 4);
        std::memcpy(h.data() + 20, &id, 2);
        return h;
    };
    const WORD id = TrackDirectBltTransfer(&engine_, piece(30, 0, 10, 0).data());
    ASSERT_NE(id, 0);
    EXPECT_EQ(TrackDirectBltTransfer(&engine_, piece(30, 5, 10, id).data()), 0) << "gap";
    // The refused piece at offset 5 did not end the transfer: the next expected offset is still 0
    // + 10 = 10. The piece after it brings 20 + 10 = 30, the total, so it still answers the id
    // while the sequence is freed.
    EXPECT_EQ(TrackDirectBltTransfer(&engine_, piece(30, 10, 10, id).data()), id);
    EXPECT_EQ(TrackDirectBltTransfer(&engine_, piece(30, 20, 10, id).data()), id);
    EXPECT_EQ(engine_.escapes.pesc.currentTransferId, 0) << "the sequence is freed";
    EXPECT_EQ(TrackDirectBltTransfer(&engine_, piece(30, 0, 10, id).data()), 0);
    // A piece of another transfer cancels the running one.
    const WORD next = TrackDirectBltTransfer(&engine_, piece(8, 0, 4, 0).data());
    ASSERT_NE(next, 0);
    // Offset 4 and length 4 would complete the total of 8, so only the differing id causes the
    // refusal.
    EXPECT_EQ(TrackDirectBltTransfer(&engine_, piece(8, 4, 4, next + 1).data()), 0);
    EXPECT_EQ(engine_.escapes.pesc.currentTransferId, 0);
}

TEST_F(PrivateEscapesTest, ResetClosesTheGateAndClearsOverrides) {
    OpenGate();
    ASSERT_EQ(Escape(PESC_LAYOUT, Request(4868, 4)), 1);
    // A value other than zero, so that the last check can tell a kept counter from a cleared one.
    engine_.escapes.pesc.transferCounter = 7;
    ResetPrivateEscapeState(&engine_);
    const PrivateEscapeState& state = engine_.escapes.pesc;
    EXPECT_EQ(state.gateOpen, 0u);
    EXPECT_EQ(state.nupCount, kNoOverride);
    EXPECT_EQ(state.pageColorMode, -1);
    EXPECT_EQ(state.transferCounter, 7) << "transfer ids keep counting";
}

}  // namespace
