// The render side of the hand-over from the user-interface plug-in: the
// private-escape filter, the data block it parses into the document
// information, the job-information file, and one road from the sender's
// block through the platform's ExtEscape to the receiver.

#include "render/frontend/escapes/escape_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_settings.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/zqfile.h"
#include "framework/items/handover/job_info_file_name.h"
#include "framework/items/handover/render_data_block.h"
#include "framework/items/handover/render_escape_records.h"
#include "framework/persistence/private_devmode.h"
#include "platform/devmode.h"
#include "platform/docevent.h"
#include "platform/files.h"
#include "platform/spooler.h"
#include "render/frontend/doc_info.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using Bytes = std::vector<BYTE>;

// Feeds the receiving side with blocks built by CRenderSendData and with damaged ones put together
// DWORD by DWORD, lowest byte first. A block enters through the filter, ParseDataBlock walks its
// entries, and an entry may end in the document information, in the device settings or as an
// escape sent on to the engine. EngineLog takes the engine's place, recording what arrives and
// giving a preset answer, except in the last test, which uses the engine's own escapes. One DEVOBJ
// links all these objects, so what one call stores is seen by the next call of the same test.
void Put32(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// What the engine's escapes were sent, in order, and what they answer.
struct EngineLog {
    // The input is kept as a copy, since the sender's buffer need not outlive the call while the
    // log is read afterwards.
    struct Call {
        ULONG escape;
        Bytes input;
    };
    static std::vector<Call> calls;
    static LONG answer;
    // Returns the preset answer whatever the escape is, and writes nothing to the output. A null
    // input is logged as empty without looking at inputSize, so no bytes are read through it.
    static LONG Handle(PDEVOBJ, ULONG escape, ULONG inputSize, const void* input, ULONG, void*) {
        const BYTE* p = static_cast<const BYTE*>(input);
        calls.push_back({escape, p == nullptr ? Bytes{} : Bytes(p, p + inputSize)});
        return answer;
    }
};
std::vector<EngineLog::Call> EngineLog::calls;
// The log and the answer are static and outlive a test, which is why SetUp resets both. A test
// that changes the answer part-way must set it back itself before it expects success again.
LONG EngineLog::answer = 1;

// Copies the block out, so the result can be used after the sender has changed or gone. If
// GetBlock returns 0 the result is empty, and a test would then send an empty escape.
Bytes BlockOf(CRenderSendData& sender) {
    DWORD size = 0;
    const BYTE* block = nullptr;
    if (sender.GetBlock(&size, &block) == 0) return {};
    return Bytes(block, block + size);
}

// A serialised job-information block with a document name.
Bytes SerialisedJobInfo(const char* documentName) {
    // The string has to be set before the size is asked for, because the buffer is allocated from
    // that size and Serialize then writes the name into it.
    CJobInfoBlock info;
    info.SetString(kJobItemDocumentName, documentName);
    Bytes bytes(info.SerializedSize());
    info.Serialize(bytes.data(), static_cast<DWORD>(bytes.size()));
    return bytes;
}

// One device context with its plug-in PDEV, engine record, document
// information and a DEVMODE whose extra bytes hold a core-driver part
// (16 bytes, its size word at 8) and the plug-in's block (40 bytes).
class EscapeFilterTest : public ::testing::Test {
  public:
    static constexpr DWORD kCoreSize = 16;
    static constexpr DWORD kBlockSize = 40;

    void SetUp() override {
        // The log is emptied and the answer set to 1 before the handler is installed, so each test
        // starts with an engine that accepts everything and has been sent nothing.
        EngineLog::calls.clear();
        EngineLog::answer = 1;
        SetRenderEscapeHandler(&EngineLog::Handle);
        InitRenderPDEV(&engine_);
        auto settings = std::make_unique<rendertest::FakeSettings>();
        // The raw pointer is taken before the move, after which the plug-in owns the settings. It
        // lets the tests look at the options and stays valid only while plugin_ holds that object.
        settings_ = settings.get();
        plugin_.SetDeviceModelMgr(std::move(settings));
        plugin_.engineRecord = &engine_;
        plugin_.SetDocumentInfo(std::make_unique<DocumentInfoUni>(7));
        devmode_.assign(sizeof(DEVMODEW) + kCoreSize + kBlockSize, 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode_.data());
        dm->dmSize = sizeof(DEVMODEW);
        dm->dmDriverExtra = kCoreSize + kBlockSize;
        BYTE* extra = devmode_.data() + sizeof(DEVMODEW);
        // The size word is two bytes wide, so the constant goes through a WORD before it is
        // copied; the block's size below is four bytes and goes through a DWORD.
        const WORD core = kCoreSize;
        std::memcpy(extra + 8, &core, 2);
        BYTE* block = extra + kCoreSize;
        const DWORD blockSize = kBlockSize;
        std::memcpy(block, &blockSize, 4);
        // A mark in the very last byte, so that a copy ending one byte early differs from
        // devmode_.
        block[kBlockSize - 1] = 0xAB;
        devobj_.pdevOEM = &plugin_;
        // This pointer and pOEMDM lead into devmode_. Tests may change its bytes but must not
        // resize it, since that could move the buffer and leave both dangling.
        devobj_.pPublicDM = dm;
        devobj_.pOEMDM = block;
    }
    // The handler is not part of the fixture, so without this EngineLog would stay installed for
    // whatever test runs next.
    void TearDown() override { SetRenderEscapeHandler(nullptr); }

    // Calls the filter directly, past ExtEscape and HandleDrvEscape, so the answer is the filter's
    // own and not the engine's. Empty vectors are passed as a null pointer with size 0. Each call
    // makes a new filter object, so anything remembered between calls must be kept outside it, as
    // in the objects behind devobj_.
    LONG Escape(ULONG code, const Bytes& in, Bytes* out = nullptr) {
        CEscapeBase filter;
        return filter.Filter(&devobj_, code, static_cast<ULONG>(in.size()),
                             in.empty() ? nullptr : in.data(),
                             out == nullptr ? 0 : static_cast<ULONG>(out->size()),
                             out == nullptr || out->empty() ? nullptr : out->data());
    }
    // Builds the 8-byte input the query requires: the mode, then a zero DWORD. The result is a
    // byte count on success and -1 on refusal. For the DEVMODE and option queries the count is the
    // size needed, even when the output was too small to be filled.
    LONG ModeQuery(DWORD mode, Bytes* out) {
        Bytes in;
        Put32(in, mode);
        Put32(in, 0);
        return Escape(kEscapeModeQuery, in, out);
    }
    DocumentInfoBase* Info() { return GetDocumentInfoOf(&devobj_); }

    TestMachine machine_;
    rendertest::FakeSettings* settings_ = nullptr;
    COemPDEVUni plugin_;
    RenderPDEV engine_;
    Bytes devmode_;
    DEVOBJ devobj_{};
};

TEST_F(EscapeFilterTest, QuerySupportAnswersOnlyTheHandOverEscapes) {
    const struct {
        DWORD code;
        LONG answer;
    } cases[] = {{static_cast<DWORD>(kEscapeJobInfoRecord), 1},
                 {kEscapeDataBlock, 1},
                 {kEscapeModeQuery, 1},
                 {kEscapeAnnounce, 1},
                 {kEscapeJobInfoFileName, 1},
                 // The engine answers for these.
                 {kEscapePsInjection, 0},
                 {0x5001, 0},
                 {0, 0}};
    for (const auto& c : cases) {
        Bytes in;
        Put32(in, c.code);
        // An answer of 0 means the filter leaves the code to others. It does not ask the engine
        // itself, which the empty log at the end of the test confirms.
        EXPECT_EQ(Escape(QUERYESCSUPPORT, in), c.answer) << std::hex << c.code;
    }
    EXPECT_EQ(Escape(QUERYESCSUPPORT, {}), 0);
    EXPECT_EQ(Escape(QUERYESCSUPPORT, {0x6A, 0x4B}), 0) << "a short code is not read";
    // Not the filter's: the engine gets them.
    EXPECT_EQ(Escape(kEscapePsInjection, {1, 2, 3, 4}), 0);
    EXPECT_EQ(Escape(0x5001, {}), 0);
    CEscapeBase filter;
    // Without a DEVOBJ even an escape that belongs to the filter is answered with 0, as if it were
    // not the filter's.
    EXPECT_EQ(filter.Filter(nullptr, kEscapeDataBlock, 0, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(EngineLog::calls.empty());
}

TEST_F(EscapeFilterTest, EmptyBlockAnswersItsSizeAndChangesNothing) {
    Bytes block;
    // The smallest whole block: marker, header length 12, version 0x10000, entry count 0 and a
    // zero, then the end marker with its own zero. That is seven DWORDs or 28 bytes, the number
    // ParseDataBlock returns; the filter turns it into 1.
    for (DWORD v : {0xFFFFFFFEu, 12u, 0x10000u, 0u, 0u, 0xFFFFFFFFu, 0u}) Put32(block, v);
    EXPECT_EQ(
        Info()->ParseDataBlock(nullptr, static_cast<DWORD>(block.size()), block.data(), &devobj_),
        static_cast<LONG>(block.size()));
    EXPECT_EQ(Escape(kEscapeDataBlock, block), 1);
    EXPECT_FALSE(Info()->IsJobInfoLoaded());
    EXPECT_FALSE(Info()->HasPendingEscape());
    EXPECT_TRUE(EngineLog::calls.empty());
}

TEST_F(EscapeFilterTest, BlockEntriesAreStoredAndApplied) {
    CRenderSendData sender;
    const Bytes jobInfo = SerialisedJobInfo("Quarterly report");
    sender.AddItem(kItemJobInfo, static_cast<DWORD>(jobInfo.size()), jobInfo.data());
    // Names and values alternate, each with its terminator. sizeof also counts the literal's own
    // terminator, so the list closes with an empty string after "Left".
    const char options[] = "Duplex\0Vertical\0Staple\0Left\0";
    sender.AddItem(kItemDeviceOptions, sizeof(options), options);
    sender.AddItem(kItemFaxCoverSheet, 3, "fax");
    sender.AddItem(kItemQsbSettings, 5, "qsbst");
    sender.AddItem(kItemQsbRenderData, 6, "qsbdat");
    const DWORD marking[2] = {11, 22};
    sender.AddItem(kItemQsbHandOver, sizeof(marking), marking);
    sender.AddItem(0x7777, 2, "??");  // unknown ids are skipped
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(sender)), 1);

    DocumentInfoBase* info = Info();
    EXPECT_TRUE(info->IsJobInfoLoaded());
    EXPECT_EQ(info->jobInfo.GetString(kJobItemDocumentName), "Quarterly report");
    EXPECT_EQ(settings_->options["Duplex"], "Vertical");
    EXPECT_EQ(settings_->options["Staple"], "Left");
    EXPECT_EQ(info->jobInfo.GetSideBuffer(kSideFaxCoverSheet).count, 3u);
    EXPECT_EQ(info->jobInfo.GetSideBuffer(kSideQsbSettings).count, 5u);
    EXPECT_EQ(info->jobInfo.GetSideBuffer(kSideQsbData).count, 6u);
    EXPECT_EQ(info->markingValues[0], 11u);
    EXPECT_EQ(info->markingValues[1], 22u);

    // The kept device options come back through the mode query.
    Bytes out(sizeof(options));
    EXPECT_EQ(ModeQuery(kModeQueryOptionPairs, &out), static_cast<LONG>(sizeof(options)));
    EXPECT_EQ(std::memcmp(out.data(), options, sizeof(options)), 0);
    // Four bytes cannot hold the pairs, so nothing is written, but the needed size is still
    // returned. A caller can therefore ask with a short buffer first and come back with one that
    // fits.
    Bytes small(4);
    EXPECT_EQ(ModeQuery(kModeQueryOptionPairs, &small), static_cast<LONG>(sizeof(options)));
    EXPECT_EQ(small, Bytes(4, 0));
}

TEST_F(EscapeFilterTest, JobOwnerGoesAtOnceAndStatusAfterEveryBlock) {
    CRenderSendData sender;
    const PescStatus status{1, 0, 2, {0, 0}};
    // The status is put in first and yet reaches the engine last. The owner record is sent while
    // the entries are walked, whereas the status is stored and sent once the walk is over, so the
    // log holds the owner at 0 and the status at 1.
    sender.AddItem(kItemPescStatus, sizeof(status), &status);
    JobOwnerInfo owner{};
    std::strcpy(owner.jobOwner, "alice");
    sender.AddItem(kItemJobOwnerInfo, sizeof(owner), &owner);
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(sender)), 1);
    ASSERT_EQ(EngineLog::calls.size(), 2u);
    EXPECT_EQ(EngineLog::calls[0].escape, static_cast<ULONG>(GWLESC_SET_JOBOWNERINFO));
    EXPECT_EQ(EngineLog::calls[0].input.size(), sizeof(owner));
    EXPECT_EQ(EngineLog::calls[1].escape, static_cast<ULONG>(GWLESC_SETPESC_STATUS));
    EXPECT_EQ(EngineLog::calls[1].input.size(), sizeof(status));

    // The stored status goes again with a later block of the document.
    CRenderSendData later;
    later.AddItem(kItemFaxCoverSheet, 1, "x");
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(later)), 1);
    ASSERT_EQ(EngineLog::calls.size(), 3u);
    EXPECT_EQ(EngineLog::calls[2].escape, static_cast<ULONG>(GWLESC_SETPESC_STATUS));

    // The engine refusing the status fails the block.
    EngineLog::answer = -1;
    // This block carries only a fax entry, which does not involve the engine. The -1 comes from
    // the status the document still holds and sends after the block.
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(later)), -1);
}

TEST_F(EscapeFilterTest, FailedEntryFailsTheBlockButTheWalkGoesOn) {
    EngineLog::answer = -1;
    CRenderSendData sender;
    JobOwnerInfo owner{};
    sender.AddItem(kItemJobOwnerInfo, sizeof(owner), &owner);
    sender.AddItem(kItemFaxCoverSheet, 4, "next");
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(sender)), -1);
    // The fax entry follows the refused owner record. Its four bytes being stored shows that the
    // -1 is remembered until the end and does not stop the walk or undo later entries.
    EXPECT_EQ(Info()->jobInfo.GetSideBuffer(kSideFaxCoverSheet).count, 4u);

    // A broken job-information block, a short marking entry and a
    // header/footer the engine refuses each fail.
    EngineLog::answer = 0;
    const struct {
        LONG id;
        DWORD length;
        const char* data;
    } bad[] = {{kItemJobInfo, 8, "notablok"},
               {kItemQsbHandOver, 4, "four"},
               {kItemHeaderFooter, 4, "hdft"}};
    for (const auto& b : bad) {
        // Each entry gets a block of its own; in a shared block one failure would be enough for -1
        // and would hide the others.
        CRenderSendData one;
        one.AddItem(b.id, b.length, b.data);
        EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(one)), -1) << std::hex << b.id;
    }
    // The damaged job information was refused above, and a failed load must not leave the document
    // marked as loaded.
    EXPECT_FALSE(Info()->IsJobInfoLoaded());
    EngineLog::answer = 1;
    CRenderSendData headerFooter;
    const Bytes record(kHeaderFooterRecordSize, 0);
    headerFooter.AddItem(kItemHeaderFooter, kHeaderFooterRecordSize, record.data());
    EXPECT_EQ(Escape(kEscapeDataBlock, BlockOf(headerFooter)), 1);
    EXPECT_EQ(EngineLog::calls.back().escape, static_cast<ULONG>(GWLESC_SETHEADERFOOTER));
    EXPECT_FALSE(Info()->HasPendingEscape());
}

TEST_F(EscapeFilterTest, MalformedBlocksAreRefusedWithoutReadingPastThem) {
    // Writes five DWORDs, the last one zero, and leaves out the end marker. The parameters let a
    // case spoil one header field while the others stay right, so the refusal can be put down to
    // that field.
    auto header = [](DWORD marker, DWORD headerLength, DWORD version, DWORD count) {
        Bytes b;
        for (DWORD v : {marker, headerLength, version, count, 0u}) Put32(b, v);
        return b;
    };
    // Takes its argument by value and returns the copy, so the block passed in keeps its form
    // without the end marker.
    auto withEnd = [](Bytes b) {
        Put32(b, 0xFFFFFFFF);
        Put32(b, 0);
        return b;
    };
    // The entry claims 1000 bytes, but only one DWORD follows its length and then the block ends.
    Bytes runsPast = header(0xFFFFFFFE, 12, 0x10000, 1);
    Put32(runsPast, kItemFaxCoverSheet);
    Put32(runsPast, 1000);  // more than the block holds
    Put32(runsPast, 0);
    Bytes hugeLength = header(0xFFFFFFFE, 12, 0x10000, 1);
    Put32(hugeLength, kItemFaxCoverSheet);
    // The entry's data starts at offset 28, and 28 + 0xFFFFFFFD wraps to 25 in 32 bits. That lies
    // inside the 36-byte block, so a bounds check made on such a sum would let the entry through.
    Put32(hugeLength, 0xFFFFFFFD);
    hugeLength = withEnd(hugeLength);
    const Bytes cases[] = {
        Bytes(15, 0),
        withEnd(header(0xFFFFFFFD, 12, 0x10000, 0)),  // marker
        withEnd(header(0xFFFFFFFE, 11, 0x10000, 0)),  // header length
        withEnd(header(0xFFFFFFFE, 0x7FFFFFF0, 0x10000, 0)),
        withEnd(header(0xFFFFFFFE, 12, 0xFFFF, 0)),            // version
        withEnd(header(0xFFFFFFFE, 12, 0x10000, 0xFFFFFFFF)),  // count
        header(0xFFFFFFFE, 12, 0x10000, 0),                    // no end marker
        runsPast,
        hugeLength,
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Exactly sized buffers, so that the sanitizer sees any overread.
        auto exact = std::make_unique<BYTE[]>(cases[i].size());
        std::memcpy(exact.get(), cases[i].data(), cases[i].size());
        EXPECT_EQ(Info()->ParseDataBlock(nullptr, static_cast<DWORD>(cases[i].size()), exact.get(),
                                         &devobj_),
                  -1)
            << "case " << i;
    }
    EXPECT_EQ(Info()->ParseDataBlock(nullptr, 100, nullptr, &devobj_), -1);
    // Two of the cases name a fax entry. The count of 0 shows that neither had any bytes stored
    // before its block was refused.
    EXPECT_EQ(Info()->jobInfo.GetSideBuffer(kSideFaxCoverSheet).count, 0u);
}

TEST_F(EscapeFilterTest, AnnouncementAndStateQueries) {
    Bytes out(8, 0xEE);
    EXPECT_EQ(Escape(kEscapeAnnounce, {1, 0, 0, 0}), -1) << "4 bytes are too few";
    EXPECT_EQ(Escape(kEscapeAnnounce, {2, 0, 0, 0, 0, 0, 0, 0}), -1);
    // The two refused announcements, one too short and one whose first DWORD is 2, must leave the
    // state as it was.
    EXPECT_EQ(plugin_.handOverState, kHandOverNone);
    // Before any announcement the query succeeds and overwrites all eight 0xEE bytes with zeros,
    // so "not announced" is an ordinary answer and not an error.
    EXPECT_EQ(ModeQuery(kModeQueryAnnounced, &out), 8);
    EXPECT_EQ(out, Bytes(8, 0));
    EXPECT_EQ(Escape(kEscapeAnnounce, {1, 0, 0, 0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(plugin_.handOverState, kHandOverAnnounced);
    EXPECT_EQ(ModeQuery(kModeQueryAnnounced, &out), 8);
    // After an announcement this query answers 2, not 1, while the query for a started hand-over
    // still answers 0. Code reading the answers must not treat both as plain yes-or-no flags.
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(ModeQuery(kModeQueryStarted, &out), 8);
    EXPECT_EQ(out[0], 0);
    // The states are set by hand because no job is started here. Both of them count as started,
    // whether or not an announcement came before.
    for (DWORD state : {kHandOverStartedAfterAnnounce, kHandOverStartedWithout}) {
        plugin_.handOverState = state;
        EXPECT_EQ(ModeQuery(kModeQueryStarted, &out), 8);
        EXPECT_EQ(out[0], 1);
    }
    // These state queries refuse a short or missing output with -1, unlike the DEVMODE and option
    // queries, which return the size they need.
    Bytes small(4);
    EXPECT_EQ(ModeQuery(kModeQueryAnnounced, &small), -1);
    EXPECT_EQ(ModeQuery(kModeQueryAnnounced, nullptr), -1);
    EXPECT_EQ(ModeQuery(99, &out), -1);
    EXPECT_EQ(Escape(kEscapeModeQuery, {2, 0, 0, 0}, &out), -1) << "the input must be 8 bytes";
    plugin_.SetDocumentInfo(nullptr);
    EXPECT_EQ(ModeQuery(kModeQueryOptionPairs, &out), -1);
    // The three bytes are no block at all and would be refused if they were parsed, so the 1 shows
    // that they are passed over.
    EXPECT_EQ(Escape(kEscapeDataBlock, {1, 2, 3}), 1) << "without document information";
}

TEST_F(EscapeFilterTest, DevmodeQueriesCopyOnlyIntoALargeEnoughOutput) {
    // The answer covers the public part and all 56 extra bytes: 16 for the core part and 40 for
    // the plug-in's block.
    const LONG total = static_cast<LONG>(sizeof(DEVMODEW) + kCoreSize + kBlockSize);
    Bytes out(static_cast<size_t>(total), 0);
    EXPECT_EQ(ModeQuery(kModeQueryDevmodeUni, &out), total);
    EXPECT_EQ(out, devmode_);
    // One byte too few is enough to stop the copy altogether; the buffer stays zero and the full
    // size is still returned.
    Bytes tooSmall(static_cast<size_t>(total) - 1, 0);
    EXPECT_EQ(ModeQuery(kModeQueryDevmodeUni, &tooSmall), total);
    EXPECT_EQ(tooSmall, Bytes(tooSmall.size(), 0));
    // The PostScript layout's size word lies beyond these extra bytes: no core part.
    EXPECT_EQ(ModeQuery(kModeQueryDevmodePS, &out), total - static_cast<LONG>(kCoreSize));

    // Sizes that point outside the DEVMODE are refused.
    BYTE* extra = devmode_.data() + sizeof(DEVMODEW);
    const WORD hugeCore = 0xFFFF;
    std::memcpy(extra + 8, &hugeCore, 2);
    EXPECT_EQ(ModeQuery(kModeQueryDevmodeUni, &out), -1);
    const WORD core = kCoreSize;
    // The core size is put back before the block's size is spoiled, so the next refusal is due to
    // the block's size of 0x10000 alone, far more than the 56 extra bytes.
    std::memcpy(extra + 8, &core, 2);
    const DWORD hugeBlock = 0x10000;
    std::memcpy(extra + kCoreSize, &hugeBlock, 4);
    EXPECT_EQ(ModeQuery(kModeQueryDevmodeUni, &out), -1);
    devobj_.pOEMDM = nullptr;
    EXPECT_EQ(ModeQuery(kModeQueryDevmodeUni, &out), -1);
}

TEST_F(EscapeFilterTest, JobInfoEscapeLoadsWithoutMarkingTheBlockLoaded) {
    Bytes in;
    // The record is a marker DWORD with the serialised job information right behind it.
    Put32(in, kEscapeJobInfoMarker);
    const Bytes jobInfo = SerialisedJobInfo("Letter");
    in.insert(in.end(), jobInfo.begin(), jobInfo.end());
    EXPECT_EQ(Escape(kEscapeJobInfoRecord, in), 1);
    EXPECT_EQ(Info()->jobInfo.GetString(kJobItemDocumentName), "Letter");
    // The same information inside a data block does set this flag, so the flag tells which way the
    // data came and not whether any is there.
    EXPECT_FALSE(Info()->IsJobInfoLoaded());
    // Neither a two-byte input nor one cut off after the marker and six more bytes is reported as
    // an error. Both answer 1, and the name loaded before must survive them.
    EXPECT_EQ(Escape(kEscapeJobInfoRecord, {1, 2}), 1);
    EXPECT_EQ(Escape(kEscapeJobInfoRecord, Bytes(in.begin(), in.begin() + 10)), 1);
    EXPECT_EQ(Info()->jobInfo.GetString(kJobItemDocumentName), "Letter");
}

TEST_F(EscapeFilterTest, DataCarrierWritesTheBlockIntoTheNamedFile) {
    std::u16string folder;
    ASSERT_TRUE(GetTempFolderFromEnvironment(folder));
    // The buffer is zero-filled with room for one more character than the name, so copying only
    // the name leaves its UTF-16 terminator in place. For "carrier.dat" that makes 24 bytes.
    auto nameBytes = [](const std::u16string& name) {
        Bytes b((name.size() + 1) * 2, 0);
        std::memcpy(b.data(), name.data(), name.size() * 2);
        return b;
    };
    // Not a data carrier: the name is ignored.
    EXPECT_EQ(Escape(kEscapeJobInfoFileName, nameBytes(u"carrier.dat")), 1);
    EXPECT_EQ(engine_.jobInfoFile, nullptr);

    plugin_.dataCarrier = 1;
    // A name that leaves the temporary folder is not created.
    for (const char16_t* escape : {u"..\\outside.dat", u"C:\\outside.dat", u"sub/x.dat", u".."}) {
        // The escape answers 1 even when the name is turned down, so only jobInfoFile shows
        // whether a file was opened.
        EXPECT_EQ(Escape(kEscapeJobInfoFileName, nameBytes(escape)), 1);
        EXPECT_EQ(engine_.jobInfoFile, nullptr);
    }
    EXPECT_EQ(Escape(kEscapeJobInfoFileName, nameBytes(u"carrier.dat")), 1);
    ASSERT_NE(engine_.jobInfoFile, nullptr);

    CRenderSendData sender;
    sender.AddItem(kItemFaxCoverSheet, 3, "abc");
    const Bytes block = BlockOf(sender);
    EXPECT_EQ(Escape(kEscapeDataBlock, block), 1);
    // The open file serves a single block: once that is written the engine record no longer holds
    // it, and the test can open it for reading.
    EXPECT_EQ(engine_.jobInfoFile, nullptr);
    // The block went to the file, not into this document.
    EXPECT_EQ(Info()->jobInfo.GetSideBuffer(kSideFaxCoverSheet).count, 0u);
    CZqFile file;
    // Nothing is inserted between folder and name, so the folder string must already end in a
    // separator.
    ASSERT_TRUE(file.Open(folder + u"carrier.dat", CZqFile::kRead));
    Bytes written(file.GetSize());
    // The buffer has the file's size and the read must return the block's size, so the comparison
    // after it covers the whole file and would show extra bytes too.
    ASSERT_EQ(file.Read(written.data(), static_cast<DWORD>(written.size())), block.size());
    EXPECT_EQ(written, block);
}

TEST_F(EscapeFilterTest, JobInfoFileIsReadAndDeleted) {
    const std::u16string printerName = machine_.InstallPrinter();
    ASSERT_FALSE(printerName.empty());
    HANDLE printer = nullptr;
    // OpenPrinterW and DOC_INFO_1W take pointers to writable strings, hence the local copies of
    // both names.
    std::u16string mutableName = printerName;
    ASSERT_TRUE(OpenPrinterW(mutableName.data(), &printer, nullptr));
    std::u16string docName = u"Doc";
    DOC_INFO_1W doc{docName.data(), nullptr, nullptr};
    const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(jobId, 0u);
    plugin_.printer = printer;

    CEscapeStreamData stream;
    std::u16string path;
    // The path comes from the printer and the job id, so a job must have been started first. The
    // test writes its block to this path for Apply to find.
    ASSERT_TRUE(stream.GetFileName(printer, jobId, path));
    // No file: nothing to apply, printing goes on.
    EXPECT_TRUE(stream.Apply(&devobj_, jobId, &devobj_));
    EXPECT_FALSE(Info()->IsJobInfoLoaded());

    CRenderSendData sender;
    const Bytes jobInfo = SerialisedJobInfo("From the file");
    sender.AddItem(kItemJobInfo, static_cast<DWORD>(jobInfo.size()), jobInfo.data());
    const Bytes block = BlockOf(sender);
    {
        // The inner scope ends the file object's life before Apply has to open, read and delete
        // the same path.
        CZqFile file;
        ASSERT_TRUE(file.Open(path, CZqFile::kWrite));
        ASSERT_EQ(file.Write(block.data(), static_cast<DWORD>(block.size())), block.size());
    }
    EXPECT_TRUE(stream.Apply(&devobj_, jobId, &devobj_));
    EXPECT_TRUE(Info()->IsJobInfoLoaded());
    EXPECT_EQ(Info()->jobInfo.GetString(kJobItemDocumentName), "From the file");
    WIN32_FIND_DATAW found{};
    EXPECT_FALSE(FindFileData(path, found)) << "the file is deleted once read";

    // A file with a broken block is still applied (and deleted).
    {
        CZqFile file;
        ASSERT_TRUE(file.Open(path, CZqFile::kWrite));
        ASSERT_EQ(file.Write("garbage", 7), 7u);
    }
    // The result is the number of bytes read, 7 for "garbage", and not a judgement on the block. A
    // caller cannot learn from it whether the content was usable.
    EXPECT_EQ(stream.ReadAndDelete(nullptr, Info(), path, &devobj_), 7);
    EXPECT_FALSE(FindFileData(path, found));
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

TEST(DocumentInfoFields, JobOwnerRecordFillsTheOwnerItemsWithinTheirFields) {
    CJobInfoBlock info;
    JobOwnerInfo owner{};
    owner.flags = kJobOwnerJobOwner | kJobOwnerPassword;
    std::strcpy(owner.jobOwner, "alice");
    std::strcpy(owner.jobOwnerPassword, "scrambled");
    std::strcpy(owner.billingId, "B-17");
    std::strcpy(owner.accountId, "acct");
    std::strcpy(owner.loginName, "alice.l");
    // An unterminated field ends at the field's end.
    std::memset(owner.documentName, 'd', sizeof(owner.documentName));
    EXPECT_TRUE(SetJobInfoDocumentFields(&info, &owner));
    // The flags are taken over unchanged: the two bits set above together make 3.
    EXPECT_EQ(info.GetInt(kJobItemOwnerInfoFlags), 3u);
    EXPECT_EQ(info.GetString(kJobItemOwnerInfoFirst), "alice");
    EXPECT_EQ(info.GetString(kJobItemOwnerInfoFirst + 1), "scrambled");
    // The owner's texts sit at fixed distances from kJobItemOwnerInfoFirst. The checks go from + 2
    // to + 4, so the item at + 3 is not covered here.
    EXPECT_EQ(info.GetString(kJobItemOwnerInfoFirst + 2), "B-17");
    EXPECT_EQ(info.GetString(kJobItemOwnerInfoFirst + 4), "acct");
    EXPECT_EQ(info.GetString(kJobItemOwnerInfoFirst + 5), "alice.l");
    // Only an upper limit is checked, which leaves open whether the last byte is given up for a
    // terminator. A copy that ran on past the unterminated field could come out longer than this.
    EXPECT_LE(info.GetString(kJobItemOwnerInfoLast).size(), sizeof(owner.documentName));
    EXPECT_FALSE(SetJobInfoDocumentFields(&info, nullptr));
    EXPECT_FALSE(SetJobInfoDocumentFields(nullptr, &owner));
}

TEST(ByteBlocks, AssignFollowsItsRules) {
    ByteBlock block;
    EXPECT_TRUE(AssignByteBuffer(block, 0, nullptr));
    EXPECT_EQ(block.size, 0u);
    // A null source is accepted only together with a length of 0; three bytes from nowhere are
    // refused.
    EXPECT_FALSE(AssignByteBuffer(block, 3, nullptr));
    const BYTE a[] = {1, 2, 3};
    EXPECT_TRUE(AssignByteBuffer(block, 3, a));
    // The address is noted so that the next assignment can be seen to overwrite the same buffer.
    // Anyone holding this pointer will therefore see the new bytes after an assignment of equal
    // size.
    const BYTE* kept = block.bytes.get();
    const BYTE b[] = {4, 5, 6};
    EXPECT_TRUE(AssignByteBuffer(block, 3, b));
    EXPECT_EQ(block.bytes.get(), kept) << "same size: the buffer is reused";
    EXPECT_EQ(block.bytes[2], 6);
    EXPECT_TRUE(AssignByteBuffer(block, 0, b));
    EXPECT_EQ(block.size, 3u) << "n = 0 leaves the block";
}

// The sender's block travels through the platform's escape road to the
// receiver of the device context, as during a job.
TEST_F(EscapeFilterTest, SenderBlockReachesTheReceiverThroughExtEscape) {
    int anchor = 0;
    // The handle is only a key for finding the receiver. The address of a local gives a value
    // nothing else uses meanwhile, but no device context stands behind it, so it must not reach a
    // drawing call.
    HDC dc = reinterpret_cast<HDC>(&anchor);
    PfSetEscapeReceiver(dc, [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
        return static_cast<int>(HandleDrvEscape(&devobj_, static_cast<ULONG>(code),
                                                static_cast<ULONG>(inSize), in,
                                                static_cast<ULONG>(outSize), out));
    });
    DWORD code = kEscapeDataBlock;
    // The query passes through HandleDrvEscape, and the filter's 1 is what comes back to the
    // application.
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1);
    DWORD announce[2] = {1, 0};
    EXPECT_EQ(ExtEscape(dc, kEscapeAnnounce, 8, reinterpret_cast<LPCSTR>(announce), 0, nullptr), 1);

    CRenderSendData sender;
    const Bytes jobInfo = SerialisedJobInfo("Through the escape");
    sender.AddItem(kItemJobInfo, static_cast<DWORD>(jobInfo.size()), jobInfo.data());
    const char options[] = "Duplex\0Horizontal\0";
    sender.AddItem(kItemDeviceOptions, sizeof(options), options);
    DWORD size = 0;
    const BYTE* block = nullptr;
    ASSERT_GT(sender.GetBlock(&size, &block), 0u);
    // The sender's own pointer is handed over without a copy, so the sender must stay alive and
    // unchanged until this call returns.
    EXPECT_EQ(ExtEscape(dc, kEscapeDataBlock, static_cast<int>(size),
                        reinterpret_cast<LPCSTR>(block), 0, nullptr),
              1);
    EXPECT_EQ(Info()->jobInfo.GetString(kJobItemDocumentName), "Through the escape");
    EXPECT_EQ(settings_->options["Duplex"], "Horizontal");

    // Escapes the filter leaves alone reach the engine.
    EngineLog::calls.clear();
    EXPECT_EQ(ExtEscape(dc, GWLESC_GETPESC_STATUS, 0, nullptr, 0, nullptr), 1);
    ASSERT_EQ(EngineLog::calls.size(), 1u);
    EXPECT_EQ(EngineLog::calls[0].escape, static_cast<ULONG>(GWLESC_GETPESC_STATUS));
    // The receiver captures the fixture, and its key is the address of a local, so it has to be
    // removed before either of them goes away.
    PfSetEscapeReceiver(dc, nullptr);
}

}  // namespace

namespace {

// With the engine's own escapes behind the filter: the records a block
// carries are kept by the engine and fetched back the way the
// user-interface plug-in fetches them.
TEST_F(EscapeFilterTest, BlockRecordsReachTheEngineAndComeBack) {
    // Takes out the EngineLog handler that SetUp installed. From here the escapes act on engine_
    // itself, and what they store can be fetched again.
    SetRenderEscapeHandler(nullptr);
    int anchor = 0;
    HDC dc = reinterpret_cast<HDC>(&anchor);
    PfSetEscapeReceiver(dc, [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
        return static_cast<int>(HandleDrvEscape(&devobj_, static_cast<ULONG>(code),
                                                static_cast<ULONG>(inSize), in,
                                                static_cast<ULONG>(outSize), out));
    });
    CRenderSendData sender;
    const PescStatus status{1, 1, 2, {0, 0}};
    sender.AddItem(kItemPescStatus, sizeof(status), &status);
    JobOwnerInfo owner{};
    owner.flags = kJobOwnerJobOwner;
    std::strcpy(owner.jobOwner, "alice");
    sender.AddItem(kItemJobOwnerInfo, sizeof(owner), &owner);
    DWORD size = 0;
    const BYTE* block = nullptr;
    ASSERT_GT(sender.GetBlock(&size, &block), 0u);
    // One call carries both records. The filter takes the block apart and sends the owner and the
    // status on as separate escapes, each of which the engine checks for size and stores.
    EXPECT_EQ(ExtEscape(dc, kEscapeDataBlock, static_cast<int>(size),
                        reinterpret_cast<LPCSTR>(block), 0, nullptr),
              1);

    // Starts zeroed, so the 1 and the 2 checked below can only have come from the engine's answer.
    PescStatus back{};
    EXPECT_EQ(ExtEscape(dc, GWLESC_GETPESC_STATUS, 0, nullptr, sizeof(back),
                        reinterpret_cast<LPSTR>(&back)),
              1);
    EXPECT_EQ(back.gateOpen, 1);
    EXPECT_EQ(back.colorMode, 2);
    // The owner record is fetched in two steps: command 0 asks for its size, then command 1 for
    // the bytes.
    int16_t command = 0;
    DWORD announced = 0;
    EXPECT_EQ(ExtEscape(dc, GWLESC_GET_JOBOWNERINFO, 2, reinterpret_cast<LPCSTR>(&command), 4,
                        reinterpret_cast<LPSTR>(&announced)),
              1);
    // Checked with ASSERT because the fetch below passes sizeof(fetched), and the engine refuses
    // an output that is shorter than the record.
    ASSERT_EQ(announced, kJobOwnerInfoSize);
    command = 1;
    JobOwnerInfo fetched{};
    EXPECT_EQ(ExtEscape(dc, GWLESC_GET_JOBOWNERINFO, 2, reinterpret_cast<LPCSTR>(&command),
                        sizeof(fetched), reinterpret_cast<LPSTR>(&fetched)),
              1);
    EXPECT_STREQ(fetched.jobOwner, "alice");
    PfSetEscapeReceiver(dc, nullptr);
}

}  // namespace
