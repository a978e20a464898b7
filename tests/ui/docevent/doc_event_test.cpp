/*
 * The tests send document events through DispatchDocumentEvent and check the answers, the state
 * kept under the printer handle and the escapes that reach a FakeRender. A factory set up by the
 * fixture supplies the states, whose neighbouring steps are recorded as strings so that their
 * order can be compared. CREATEDCPRE makes a state, STARTDOCPRE fetches the DEVMODE and runs
 * prompts and checks, STARTDOCPOST hands the data block over, and DELETEDC removes the state. A
 * second fixture adds a spooler job, so that the block can also go out as a file or a side job.
 * Most tests depend on this event order, because what one event stores decides what the next one
 * does.
 */
#include "ui/docevent/doc_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doc_event_support.h"
#include "framework/base/locale_helpers.h"
#include "framework/items/handover/job_info_file_name.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/mutex.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"
#include "ui/docevent/doc_event_pclgwl.h"
#include "ui/docevent/doc_event_ps.h"

using namespace Zqpf;
using detest::Bytes;
using detest::FakeRender;
using detest::FakeView;
using detest::Get32;
using detest::TestState;

namespace {

// The shared handling of a state under the Unidrv core driver's kind and
// DEVMODE layout, without the Unidrv page work and hand-over (tested with
// the Unidrv state's own tests).
class SharedUni : public CDocEventPCLGWL {
  public:
    using CDocEventPCLGWL::CDocEventPCLGWL;
    // The qualified calls here and below run the CDocEvent handlers directly, past the overrides
    // of CDocEventPCLGWL. Whoever adds a shared test for another event must add the same kind of
    // forwarder if that event has Unidrv work of its own.
    int OnResetDCPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override {
        return CDocEvent::OnResetDCPost(inSize, in, outSize, out);
    }
    int OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override {
        return CDocEvent::OnStartDocPre(inSize, in, outSize, out);
    }
    int OnStartDocPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override {
        return CDocEvent::OnStartDocPost(inSize, in, outSize, out);
    }
    int OnEndPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override {
        return CDocEvent::OnEndPage(inSize, in, outSize, out);
    }
    int OnEndDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override {
        return CDocEvent::OnEndDocPre(inSize, in, outSize, out);
    }
    int SendDataToRender() override { return CDocEvent::SendDataToRender(); }
};

using UniState = TestState<SharedUni>;
using PsState = TestState<CDocEventPS>;

// Fixture for one printer handle and one device context. Its members outlive the states, because
// TearDown removes the state while the counters that the state's destructor writes to still exist.
class DocEventTest : public ::testing::Test {
  protected:
    // The factory captures this fixture, so it must not stay installed after the test; TearDown
    // takes it out again. Kinds other than PostScript and Unidrv get a null state, although the
    // call still counts in made_.
    void SetUp() override {
        SetDocEventStateFactory([this](HANDLE printer, int kind) -> std::unique_ptr<CDocEvent> {
            ++made_;
            std::unique_ptr<CDocEvent> state;
            if (kind == kDriverKindPS) {
                auto ps = std::make_unique<PsState>(printer);
                ps->destroyed = &destroyed_;
                state = std::move(ps);
            } else if (kind == kDriverKindUni) {
                auto uni = std::make_unique<UniState>(printer);
                uni->destroyed = &destroyed_;
                state = std::move(uni);
            }
            // The hook runs before the state is returned, so a test can prepare the settings view
            // or flags ahead of the first event that uses them.
            if (state && configure_) configure_(*state);
            return state;
        });
    }
    // The state goes first, since its destructor increments destroyed_ in this fixture. Faults are
    // cleared last so that one injected by a test cannot reach the next test.
    void TearDown() override {
        RemoveDocEventState(printer_);
        SetDocEventStateFactory(nullptr);
        PfClearFaults();
    }

    int Event(int code, DWORD inSize = 0, PVOID in = nullptr, DWORD outSize = 0,
              PVOID out = nullptr) {
        return DispatchDocumentEvent(printer_, render_.dc(), code, inSize, in, outSize, out,
                                     nullptr, kind_);
    }
    // Sends CREATEDCPRE. Unless ic is TRUE, a second call for the same handle replaces the state,
    // so pointers taken earlier from Current(), its view or its kept DEVMODE are dangling
    // afterwards and must be fetched again.
    int Create(DEVMODEW* devmode = nullptr, BOOL ic = FALSE) {
        DOCEVENT_CREATEDCPRE record{nullptr, nullptr, devmode, ic};
        return Event(DOCUMENTEVENT_CREATEDCPRE, sizeof(record), &record);
    }
    // The event input is the job id itself, 4 bytes long. The address of the parameter is enough
    // because the dispatch returns before the parameter goes away.
    int StartDocPost(DWORD jobId) { return Event(DOCUMENTEVENT_STARTDOCPOST, 4, &jobId); }

    // The filter answer: the codes written and the count wanted.
    std::vector<DWORD> Filter(int kind, UINT allocated, UINT* needed = nullptr, DWORD outSize = 0) {
        // The record has a 12-byte header, with the room in codes at 0, the count wanted at 4 and
        // the count written at 8, followed by 4-byte codes. The buffer holds 20 codes (92 bytes),
        // so callers must not pass more than 20 as allocated. The 0xCD fill makes stray writes
        // visible.
        std::vector<BYTE> record(12 + 4 * 20, 0xCD);
        std::memcpy(record.data(), &allocated, 4);
        // An outSize of 0 stands for a record whose size matches its claim, for example 12 + 4 * 3
        // = 24 bytes for three codes. A test passes its own size to make the two disagree.
        if (outSize == 0) outSize = 12 + 4 * allocated;
        const int answer = DispatchDocumentEvent(printer_, render_.dc(), DOCUMENTEVENT_QUERYFILTER,
                                                 0, nullptr, outSize, record.data(), nullptr, kind);
        EXPECT_EQ(answer, 1);
        const UINT returned = Get32(record.data() + 8);
        if (needed != nullptr) *needed = Get32(record.data() + 4);
        std::vector<DWORD> codes;
        for (UINT i = 0; i < returned; ++i) codes.push_back(Get32(record.data() + 12 + 4 * i));
        // Nothing is written behind the room the output size gives.
        for (size_t at = outSize; at < record.size(); ++at) EXPECT_EQ(record[at], 0xCD) << at;
        return codes;
    }

    template <class State = UniState>
    State* Current() {
        // Null when no state is stored for the handle or when it is of another class; a PostScript
        // state, for one, is not found with the default UniState. The pointer belongs to the state
        // map, not to the caller.
        return dynamic_cast<State*>(FindDocEventState(printer_));
    }

    // An arbitrary key for the state map, not an open printer. PrintHostTest puts a real spooler
    // handle in its place.
    HANDLE printer_ = reinterpret_cast<HANDLE>(0x4711);
    int kind_ = kDriverKindUni;
    FakeRender render_;
    // The counters are atomic because the parallel test runs the factory and the destructors on
    // eight threads at once.
    std::atomic<int> made_{0};
    std::atomic<int> destroyed_{0};
    std::function<void(CDocEvent&)> configure_;
};

// ---- Filter and state map -----------------------------------------------------

TEST_F(DocEventTest, TheFilterAsksForEachKindsEventsAndForEscapesOnlyWhileTheClientRuns) {
    using Codes = std::vector<DWORD>;
    // The codes are the DOCUMENTEVENT numbers: Unidrv asks for ENDPAGE (7) and ENDDOCPRE (8),
    // PostScript for STARTPAGE (6) instead. A kind that is neither gets just CREATEDCPRE (1) and
    // DELETEDC (10).
    EXPECT_EQ(Filter(kDriverKindUni, 20), (Codes{1, 4, 5, 7, 8, 10, 13, 14}));
    EXPECT_EQ(Filter(kDriverKindPS, 20), (Codes{1, 4, 5, 6, 10, 13, 14}));
    EXPECT_EQ(Filter(2, 20), (Codes{1, 10}));

    // Holding this mutex plays a running Unidrv client, which adds ESCAPE (11) to the Unidrv list.
    // The PostScript list stays as it was, because that kind looks for a mutex of another name.
    HANDLE uniClient = CreateMutexW(nullptr, TRUE, u"Local\\Mutex for UniDrv DDM IF");
    ASSERT_NE(uniClient, nullptr);
    EXPECT_EQ(Filter(kDriverKindUni, 20), (Codes{1, 4, 5, 7, 8, 10, 11, 13, 14}));
    EXPECT_EQ(Filter(kDriverKindPS, 20), (Codes{1, 4, 5, 6, 10, 13, 14}));
    HANDLE psClient = CreateMutexW(nullptr, TRUE, u"local\\mutex for ddm if");
    EXPECT_EQ(Filter(kDriverKindPS, 20), (Codes{1, 4, 5, 6, 10, 11, 13, 14}));
    CloseHandle(psClient);
    CloseHandle(uniClient);
    // The test itself must not leave the mutex behind.
    EXPECT_EQ(Filter(kDriverKindUni, 20), (Codes{1, 4, 5, 7, 8, 10, 13, 14}));

    // With mutex creation denied the filter must still answer 1 and give the plain list; not being
    // able to look for the client counts as no client.
    PfInjectFault("CreateMutexW", ERROR_ACCESS_DENIED, 10);
    uniClient = nullptr;
    EXPECT_EQ(Filter(kDriverKindUni, 20), (Codes{1, 4, 5, 7, 8, 10, 13, 14}));
}

TEST_F(DocEventTest, TheFilterWritesNoMoreThanTheRecordHasRoomFor) {
    UINT needed = 0;
    // The count wanted stays 8 although three codes are written, so a caller can see how large a
    // record the full list needs.
    EXPECT_EQ(Filter(kDriverKindUni, 3, &needed), (std::vector<DWORD>{1, 4, 5}));
    EXPECT_EQ(needed, 8u);
    // The record claims room for 20 codes, but its output size holds two.
    EXPECT_EQ(Filter(kDriverKindUni, 20, &needed, 12 + 8), (std::vector<DWORD>{1, 4}));
    EXPECT_EQ(needed, 8u);
    // One byte less than the 12-byte header: there is no room even for the counts, so the event is
    // answered 0.
    BYTE small[11] = {};
    EXPECT_EQ(DispatchDocumentEvent(printer_, render_.dc(), DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                                    sizeof(small), small, nullptr, kDriverKindUni),
              0);
}

TEST_F(DocEventTest, KindFourIsAnsweredZeroForEverything) {
    kind_ = kDriverKindIgnored;
    // The first byte makes the record claim room for 20 codes, and 64 bytes are well above the
    // header size. The answer 0 therefore comes from the kind and not from a record that is too
    // small.
    BYTE record[64] = {20};
    EXPECT_EQ(Event(DOCUMENTEVENT_QUERYFILTER, 0, nullptr, sizeof(record), record), 0);
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 0);
    EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_EQ(made_, 0);
    EXPECT_EQ(DocEventStateCount(), 0u);
}

TEST_F(DocEventTest, AnInformationContextGetsNoState) {
    // The creation itself is answered 1, but the factory is not called. The later events find no
    // state under the handle, so they are answered 0 and send no escape.
    EXPECT_EQ(Create(nullptr, TRUE), 1);
    EXPECT_EQ(made_, 0);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 0);
    EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_TRUE(render_.calls.empty());
}

TEST_F(DocEventTest, OneStateAndOneModuleReferencePerHandleUntilDeleteDC) {
    const int referencesBefore = DocEventModuleReferences();
    EXPECT_EQ(Create(), 1);
    EXPECT_EQ(Create(), 1);
    // The second CREATEDCPRE for the handle builds a new state and destroys the old one. The
    // module reference count is still one above its start, because the reference belongs to the
    // handle's entry and is not taken once per creation.
    EXPECT_EQ(made_, 2);
    EXPECT_EQ(destroyed_, 1);
    EXPECT_EQ(DocEventStateCount(), 1u);
    EXPECT_EQ(DocEventModuleReferences(), referencesBefore + 1);
    // Unknown codes and other handles are not handled.
    EXPECT_EQ(Event(0), 0);
    EXPECT_EQ(Event(15), 0);
    EXPECT_EQ(
        DispatchDocumentEvent(reinterpret_cast<HANDLE>(0x99), render_.dc(),
                              DOCUMENTEVENT_STARTDOCPRE, 0, nullptr, 0, nullptr, nullptr, kind_),
        0);
    // The handler of DELETEDC answers 0; the event is still answered 1.
    EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 1);
    EXPECT_EQ(destroyed_, 2);
    EXPECT_EQ(DocEventStateCount(), 0u);
    EXPECT_EQ(DocEventModuleReferences(), referencesBefore);
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), 0);
}

TEST_F(DocEventTest, AFailedCreationStoresNothing) {
    // The exception has to end inside the dispatcher, which answers 0. The map must not keep an
    // empty entry for the handle either, or later events would find one.
    SetDocEventStateFactory(
        [](HANDLE, int) -> std::unique_ptr<CDocEvent> { throw std::bad_alloc(); });
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(DocEventStateCount(), 0u);
}

// ---- DEVMODE kept and private block ---------------------------------------------

TEST_F(DocEventTest, CreateDCKeepsADevmodeOnlyWithDriverBytesAndSoundSizes) {
    // Without driver bytes there is no private block to preserve, so nothing is kept and the
    // accessor gives null.
    Bytes plain = detest::MakeDevmode(0, 0, 0, 0);
    Create(reinterpret_cast<DEVMODEW*>(plain.data()));
    EXPECT_EQ(Current()->GetKeptDevmode(), nullptr);

    Bytes uni = detest::UniDevmode();
    Create(reinterpret_cast<DEVMODEW*>(uni.data()));
    ASSERT_NE(Current()->GetKeptDevmode(), nullptr);
    EXPECT_EQ(Current()->GetKeptDevmodeSize(), uni.size());
    EXPECT_EQ(std::memcmp(Current()->GetKeptDevmode(), uni.data(), uni.size()), 0);

    // Sizes that overflow 16 bits would give a copy shorter than they say.
    Bytes huge = detest::MakeDevmode(8, 0, 0, 0);
    // 220 + 0xFFF0 is 65740, which would wrap to 204 in a 16-bit sum. The buffer really holds 228
    // bytes, so such a DEVMODE has to be turned down before anything is copied.
    detest::Put16(huge, offsetof(DEVMODEW, dmDriverExtra), 0xFFF0);
    Create(reinterpret_cast<DEVMODEW*>(huge.data()));
    EXPECT_EQ(Current()->GetKeptDevmode(), nullptr);
}

TEST_F(DocEventTest, ThePrivateBlockIsFoundOnlyWhenItLiesWholeInTheDriverPart) {
    struct Case {
        const char* what;
        int kind;
        Bytes devmode;
        bool found;
        size_t offset;
    };
    Bytes noSignature = detest::UniDevmode();
    // The private block starts behind the public part (220) and the core part (40), and its
    // signature sits 4 bytes into the block, so this clears bytes 264 to 267.
    detest::Put32(noSignature, 220 + 40 + 4, 0);
    // With 200 driver bytes and a core part of 40, 160 bytes remain: a block of 160 just fits, 161
    // is one too many, and a claimed size of 8 is refused as too short. A core size of 190 leaves
    // 10 bytes, in which MakeDevmode writes no block.
    const Case cases[] = {
        {"Unidrv", kDriverKindUni, detest::UniDevmode(), true, 220 + 40},
        {"PostScript", kDriverKindPS, detest::PsDevmode(), true, 220 + 120},
        {"no signature", kDriverKindUni, noSignature, false, 0},
        {"core size past the driver part", kDriverKindUni, detest::MakeDevmode(200, 8, 190, 0),
         false, 0},
        {"block longer than the driver part", kDriverKindUni, detest::MakeDevmode(200, 8, 40, 161),
         false, 0},
        {"block shorter than its header", kDriverKindUni, detest::MakeDevmode(200, 8, 40, 8), false,
         0},
        // Up to 116 driver bytes the PostScript core part has no size word.
        {"PostScript 116 driver bytes", kDriverKindPS, detest::MakeDevmode(116, 114, 60, 40), false,
         0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDocEvent> state;
        if (c.kind == kDriverKindPS)
            state = std::make_unique<PsState>(printer_);
        else
            state = std::make_unique<UniState>(printer_);
        // KeepDevmode returns the number of bytes it kept. The whole DEVMODE is kept in each of
        // these cases, so a missing private block does not make the copy fail.
        ASSERT_EQ(state->KeepDevmode(reinterpret_cast<const DEVMODEW*>(c.devmode.data()), false,
                                     static_cast<DWORD>(c.devmode.size())),
                  c.devmode.size())
            << c.what;
        const BYTE* kept = reinterpret_cast<const BYTE*>(state->GetKeptDevmode());
        // The block pointer must lie inside the state's own copy, not in the caller's buffer,
        // which may be gone by the next event.
        if (c.found)
            EXPECT_EQ(state->GetPrivateBlock(), kept + c.offset) << c.what;
        else
            EXPECT_EQ(state->GetPrivateBlock(), nullptr) << c.what;
    }
    PsState ps(printer_);
    const Bytes extra116 = detest::MakeDevmode(116, 114, 60, 40);
    // The size word at 114 would end exactly at byte 116, and MakeDevmode does write 60 there. The
    // PostScript state nevertheless answers 0, so the word is read only from a longer driver part.
    EXPECT_EQ(ps.GetCorePrivateSize(reinterpret_cast<const DEVMODEW*>(extra116.data())), 0);
}

TEST_F(DocEventTest, AMergeKeepsThePrivateDataOfTheEarlierCopyOnlyWhenTheSizesMatch) {
    UniState state(printer_);
    const Bytes first = detest::UniDevmode(0x11);
    const Bytes second = detest::UniDevmode(0x22);
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(first.data()), false);
    ASSERT_NE(state.GetPrivateBlock(), nullptr);
    // Passing true asks for a merge. Both copies are 420 bytes long, so the private data of the
    // first (0x11) survives while the rest may come from the second.
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(second.data()), true);
    ASSERT_NE(state.GetPrivateBlock(), nullptr);
    EXPECT_EQ(state.GetPrivateBlock()[8], 0x11);

    // 220 driver bytes instead of 200 make the sizes differ. Old private data could then not be
    // laid over the new copy byte for byte, so the new block (0x33) stands.
    Bytes longer = detest::MakeDevmode(220, 8, 40, 160, 0x33);
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(longer.data()), true);
    ASSERT_NE(state.GetPrivateBlock(), nullptr);
    EXPECT_EQ(state.GetPrivateBlock()[8], 0x33);
}

// ---- Start of the document --------------------------------------------------------

TEST_F(DocEventTest, StartDocPreAnnouncesFetchesBindsAndThenPromptsAndChecks) {
    // The application's DEVMODE and the render side's carry different marker bytes, 0x11 and 0x44,
    // so that byte 8 of the private block later tells which copy is in use.
    Bytes app = detest::UniDevmode(0x11);
    Create(reinterpret_cast<DEVMODEW*>(app.data()));
    render_.devmode = detest::UniDevmode(0x44);
    UniState* state = Current();
    ASSERT_NE(state, nullptr);
    state->checks = DOCUMENTEVENT_FAILURE;
    // Drops whatever the creation may have sent, so that the indexes below count from the first
    // escape of STARTDOCPRE.
    render_.calls.clear();

    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), -1);

    // One announcement, then the DEVMODE query twice: first with no output room to learn the size,
    // then with a buffer of exactly that size. The inputs are two little-endian 32-bit words with
    // the command in the first.
    ASSERT_EQ(render_.calls.size(), 3u);
    EXPECT_EQ(render_.calls[0].code, kEscapeAnnounce);
    EXPECT_EQ(render_.calls[0].input, (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(render_.calls[1].code, kEscapeModeQuery);
    EXPECT_EQ(render_.calls[1].input, (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(render_.calls[1].outputSize, 0);
    EXPECT_EQ(render_.calls[2].outputSize, static_cast<int>(render_.devmode.size()));
    // The effective job type has to be settled before the prompts, and the prompts before the
    // checks. The failure answered by the checks, the last step, becomes the answer of the event.
    EXPECT_EQ(state->steps, (std::vector<std::string>{"stale", "jobtype", "prompts", "checks"}));
    EXPECT_EQ(state->GetHandOverMode(), kHandOverAnnounced);
    EXPECT_TRUE(state->IsDevmodeFetched());
    ASSERT_NE(state->GetPrivateBlock(), nullptr);
    EXPECT_EQ(state->GetPrivateBlock()[8], 0x44);
    FakeView& view = state->View();
    // The view gets pointers into the kept copy, not a copy of its own. Code that replaces the
    // kept DEVMODE must therefore bind the view again, or the view reads freed memory.
    EXPECT_EQ(view.privateBlock, state->GetPrivateBlock());
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(view.publicSource), state->GetKeptDevmode());
    EXPECT_EQ(view.initializeCalls, 1);
    EXPECT_EQ(view.loadCalls, 1);
    EXPECT_EQ(state->GetJobInfo().GetDeviceModelMgr(), &view);

    // A cancelled prompt answers its own answer; the checks do not run.
    state->steps.clear();
    // The checks are still set to fail, so the answer -1 alone would not show which step gave it.
    // The recorded steps do, as "checks" is absent.
    state->prompts = DOCUMENTEVENT_FAILURE;
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), -1);
    EXPECT_EQ(state->steps, (std::vector<std::string>{"stale", "jobtype", "prompts"}));
}

TEST_F(DocEventTest, ABadDevmodeAnswerOfTheRenderSideLeavesTheKeptOneAlone) {
    Bytes app = detest::UniDevmode(0x11);
    struct Case {
        const char* what;
        Bytes devmode;
        int announced;
    };
    Bytes claimsMore = detest::UniDevmode(0x55);
    // The header now claims 220 + 400 = 620 bytes while the render side answers 420, so trusting
    // the header would read 200 bytes past the answer.
    detest::Put16(claimsMore, offsetof(DEVMODEW, dmDriverExtra), 400);
    // The last number is the size the render side announces, with -1 meaning the real one. 219 is
    // one byte less than the public part, the empty DEVMODE makes the query itself fail, and
    // 0x7FFFFFF0 must not lead to an allocation of that size.
    const Case cases[] = {
        {"too short", detest::MakeDevmode(0, 0, 0, 0), 219},
        {"nothing", {}, -1},
        {"sizes beyond the answer", claimsMore, -1},
        {"absurd size", detest::UniDevmode(0x55), 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        Create(reinterpret_cast<DEVMODEW*>(app.data()));
        render_.devmode = c.devmode;
        render_.devmodeSizeAnswer = c.announced;
        // The address is compared as well as the bytes: a bad answer must be rejected before the
        // kept copy is touched, since the view may point into it. The event still answers 1, so
        // the document goes on with the application's settings.
        const BYTE* before = reinterpret_cast<const BYTE*>(Current()->GetKeptDevmode());
        EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 1) << c.what;
        EXPECT_EQ(reinterpret_cast<const BYTE*>(Current()->GetKeptDevmode()), before) << c.what;
        EXPECT_EQ(std::memcmp(Current()->GetKeptDevmode(), app.data(), app.size()), 0) << c.what;
    }
}

// The render side's announced-but-not-started answer decides where the job
// is rendered; the block carries the job information and device options.
TEST_F(DocEventTest, StartDocPostHandsTheBlockOverWithJobInformationAndDeviceOptions) {
    // Two kinds of features qualify: EXTERNAL_PRINTERDATA ones (Stapling), and OEMDM ones that
    // also have the DEVICE_OPTIONS property (Tray). Internal lacks the property, Folding has
    // another one, and Plain has no attributes. NoOption would qualify but has no current option
    // to send.
    configure_ = [](CDocEvent& state) {
        FakeView& view = static_cast<FakeView&>(*state.GetSettingsView());
        view.featureNames = {"Stapling", "Internal", "Tray", "Folding", "Plain", "NoOption"};
        view.featureAttributes["Stapling"] = {{"*OEMDataType:", "EXTERNAL_PRINTERDATA"}};
        view.featureAttributes["Internal"] = {{"*OEMDataType:", "OEMDM"}};
        view.featureAttributes["Tray"] = {{"*OEMDataType:", "OEMDM"},
                                          {"*FeatureProperty:", "DEVICE_OPTIONS"}};
        view.featureAttributes["Folding"] = {{"*OEMDataType:", "OEMDM"},
                                             {"*FeatureProperty:", "JOB_OPTIONS"}};
        view.featureAttributes["NoOption"] = {{"*OEMDataType:", "EXTERNAL_PRINTERDATA"}};
        view.options = {{"Stapling", "Installed"}, {"Internal", "On"}, {"Tray", "LCT"},
                        {"Folding", "On"},         {"Plain", "x"},     {"LaunchWebBrowser", "On"}};
    };
    Create();
    UniState* state = Current();
    // TestState replaces CompleteJobInfo by a recorder, so the test itself puts the job id into
    // the job information.
    state->GetJobInfo().SetInt32(kJobItemJobId, 77);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 1);
    render_.announced = 0;
    state->steps.clear();
    EXPECT_EQ(StartDocPost(77), 1);

    EXPECT_EQ(state->GetHandOverMode(), kHandOverDirect);
    EXPECT_EQ(state->GetJobId(), 77u);
    EXPECT_TRUE(state->IsDocumentStarted());
    EXPECT_EQ(state->steps, (std::vector<std::string>{"form", "complete", "docmon", "web"}));
    ASSERT_EQ(render_.blocks.size(), 1u);
    const auto items = detest::ReadItems(render_.blocks[0]);
    ASSERT_EQ(items.size(), 2u);
    static const char pairs[] =
        "Stapling\0Installed\0Tray\0LCT\0";  // the literal adds the last zero
    // The list is name, zero, option, zero for each pair, and one more zero ends it. For the two
    // pairs that makes 9 + 10 + 5 + 4 + 1 = 29 bytes, in the order of the feature list.
    EXPECT_EQ(items.at(kItemDeviceOptions), Bytes(pairs, pairs + sizeof(pairs)));
    // Serializing the state's job information after the event must give the bytes that were sent,
    // which holds as long as nothing changes it after the hand-over.
    Bytes jobInfo(state->GetJobInfo().SerializedSize());
    state->GetJobInfo().Serialize(jobInfo.data(), static_cast<DWORD>(jobInfo.size()));
    EXPECT_EQ(items.at(kItemJobInfo), jobInfo);

    // Announced and not started: rendered elsewhere later.
    render_.announced = 2;
    EXPECT_EQ(StartDocPost(78), 1);
    EXPECT_EQ(state->GetHandOverMode(), kHandOverElsewhere);
}

TEST_F(DocEventTest, WithoutQualifyingFeaturesOrCoverSheetThoseItemsAreAbsent) {
    Create();
    UniState* state = Current();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    StartDocPost(5);
    ASSERT_EQ(render_.blocks.size(), 1u);
    auto items = detest::ReadItems(render_.blocks.back());
    EXPECT_EQ(items.count(kItemDeviceOptions), 0u);
    EXPECT_EQ(items.count(kItemFaxCoverSheet), 0u);
    EXPECT_EQ(items.count(kItemJobInfo), 1u);

    // A fax job whose user asked for no cover sheet: none; with one asked
    // for, the generator's whole block.
    FaxAddressHolder& fax = state->GetFaxAddress();
    // make_unique clears the 72 bytes, so coverSheet reads 0, meaning no sheet is wanted. An array
    // of 64-bit words is used so that the storage is aligned for the block.
    fax.storage = std::make_unique<std::uint64_t[]>(9);
    fax.size = sizeof(FaxAddressBlock);
    // The generator is ready to deliver before the first check, so the item missing from job 6 is
    // due to the flag in the fax address alone.
    state->coverSheet = Bytes(40, 0xC5);
    StartDocPost(6);
    EXPECT_EQ(detest::ReadItems(render_.blocks.back()).count(kItemFaxCoverSheet), 0u);
    reinterpret_cast<FaxAddressBlock*>(fax.storage.get())->coverSheet = 1;
    StartDocPost(7);
    EXPECT_EQ(detest::ReadItems(render_.blocks.back()).at(kItemFaxCoverSheet), state->coverSheet);
}

TEST_F(DocEventTest, StartDocPostFailsOnARefusedFormOrAFailedNameCheck) {
    Create();
    UniState* state = Current();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    state->formRegistration = false;
    // The form check comes before the hand-over: a refusal sends no block and leaves the document
    // marked as not started.
    EXPECT_EQ(StartDocPost(9), -1);
    EXPECT_TRUE(render_.blocks.empty());
    EXPECT_FALSE(state->IsDocumentStarted());

    state->formRegistration = true;
    // This option turns on the name checks at the end of STARTDOCPOST. They come after the
    // hand-over, so the block is already out when the event fails. The first failing name also
    // ends the checks, and QUELName is not asked.
    state->View().options["pfsst_ZO4520"] = "On";
    state->nameCheck = false;
    state->steps.clear();
    EXPECT_EQ(StartDocPost(9), -1);
    EXPECT_EQ(render_.blocks.size(), 1u);
    EXPECT_EQ(state->steps.back(), "name:MAVOName");
}

TEST_F(DocEventTest, TheOwnSideJobPassesWithoutPromptsChecksOrHandOver) {
    configure_ = [](CDocEvent& state) {
        FakeView& view = static_cast<FakeView&>(*state.GetSettingsView());
        // The job type value 1 marks a job that the driver started itself. Prompting or handing
        // over again for it would repeat the work of the job it belongs to; the stale-file cleanup
        // and the name checks still run.
        view.ints["DocEventCreateJobType"] = 1;
        view.options["pfsst_ZO4520"] = "On";
    };
    Create();
    UniState* state = Current();
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 1);
    EXPECT_EQ(StartDocPost(3), 1);
    EXPECT_EQ(state->steps, (std::vector<std::string>{"stale", "name:MAVOName", "name:QUELName"}));
    EXPECT_TRUE(render_.blocks.empty());
    EXPECT_TRUE(state->IsDocumentStarted());
}

TEST_F(DocEventTest, AShortStartDocPostInputKeepsNoJobId) {
    Create();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    // Three bytes cannot hold a DWORD. The id stays 0 instead of being read past the input, and
    // the document starts all the same.
    BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPOST, 3, three), 1);
    EXPECT_EQ(Current()->GetJobId(), 0u);
}

// ---- ResetDC and page boundaries -------------------------------------------------

TEST_F(DocEventTest, AResetDCBeforeTheDocumentAsksWhetherTheRenderSideStarted) {
    render_.devmode = detest::UniDevmode(0x66);
    Create();
    // A render side that has already started means the job is rendered elsewhere, so the mode is
    // set now and the DEVMODE it answers counts as fetched.
    render_.started = 1;
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.Count(kEscapeModeQuery, kModeQueryStarted), 1u);
    EXPECT_EQ(Current()->GetHandOverMode(), kHandOverElsewhere);
    EXPECT_TRUE(Current()->IsDevmodeFetched());
    EXPECT_EQ(Current()->GetPrivateBlock()[8], 0x66);

    Create();
    render_.started = 0;
    render_.calls.clear();
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.Count(kEscapeModeQuery, kModeQueryStarted), 1u);
    // The DEVMODE is still queried, once for the size and once for the data, but with the render
    // side not started it is not marked as fetched and the hand-over mode stays 0.
    EXPECT_EQ(render_.Count(kEscapeModeQuery, kModeQueryDevmodeUni), 2u);
    EXPECT_EQ(Current()->GetHandOverMode(), 0);
    EXPECT_FALSE(Current()->IsDevmodeFetched());
}

TEST_F(DocEventTest, AResetDCInsideTheDocumentIsCaughtUpAtTheNextPageBoundaryOfTheKind) {
    struct Case {
        int kind;
        int boundary;
        DWORD query;
    };
    // The kinds catch up at different events because their filters ask for different ones: Unidrv
    // receives ENDPAGE but not STARTPAGE, PostScript the reverse.
    for (const Case c : {Case{kDriverKindUni, DOCUMENTEVENT_ENDPAGE, kModeQueryDevmodeUni},
                         Case{kDriverKindPS, DOCUMENTEVENT_STARTPAGE, kModeQueryDevmodePS}}) {
        kind_ = c.kind;
        render_.devmode =
            c.kind == kDriverKindPS ? detest::PsDevmode(0x10) : detest::UniDevmode(0x10);
        Create();
        Event(DOCUMENTEVENT_STARTDOCPRE);
        StartDocPost(1);
        // The last byte lies in the private block (bytes 260 to 419 of the 420 for Unidrv). It
        // changes after the document has started, so 0x77 in the kept copy can only come from a
        // new query.
        render_.devmode[render_.devmode.size() - 1] = 0x77;
        render_.calls.clear();
        // Inside a document the event only notes that a reset is pending; no escape goes out until
        // the page boundary.
        EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
        EXPECT_TRUE(render_.calls.empty()) << c.kind;
        EXPECT_TRUE(FindDocEventState(printer_)->IsResetPending());
        EXPECT_EQ(Event(c.boundary), 1);
        EXPECT_EQ(render_.Count(kEscapeModeQuery, c.query), 2u) << c.kind;
        EXPECT_FALSE(FindDocEventState(printer_)->IsResetPending());
        const DEVMODEW* kept = FindDocEventState(printer_)->GetKeptDevmode();
        EXPECT_EQ(reinterpret_cast<const BYTE*>(kept)[render_.devmode.size() - 1], 0x77);
        render_.calls.clear();
        Event(c.boundary);
        // No second refresh (the page work of the kind may still ask for
        // other things).
        EXPECT_EQ(render_.Count(kEscapeModeQuery, c.query), 0u) << c.kind;
    }
}

TEST_F(DocEventTest, AResetDCInADocumentRenderedElsewhereHandsTheBlockOverAgain) {
    Create();
    UniState* state = Current();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    // A first word of 2 in the announcement answer means the job is rendered elsewhere, which is
    // the condition for sending the block again on a reset.
    render_.announced = 2;
    StartDocPost(1);
    ASSERT_EQ(render_.blocks.size(), 1u);
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.blocks.size(), 2u);
    EXPECT_EQ(render_.blocks[0], render_.blocks[1]);

    // An unreadable job type fails the event and sends nothing.
    state->View().ints.clear();
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), -1);
    EXPECT_EQ(render_.blocks.size(), 2u);
    // Inside the 32-bit print host the repeat is left to the file road.
    state->View().ints["DocEventCreateJobType"] = 0;
    state->splwow = true;
    Create();
    // The creation above has replaced the state, so the flag is set on the new one, and the
    // earlier pointer must not be used from here on.
    Current()->splwow = true;
    Event(DOCUMENTEVENT_STARTDOCPRE);
    StartDocPost(2);
    // Taken after STARTDOCPOST so that whatever the start sent is left out and the comparison
    // covers the reset alone.
    const size_t sent = render_.blocks.size();
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.blocks.size(), sent);
}

TEST_F(DocEventTest, AResetDCDisablesTheFormFileOfASharedFormJob) {
    Create();
    UniState* state = Current();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    StartDocPost(1);
    // Not a form job on a shared connection: nothing sent.
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.Count(0x502B), 0u);
    state->sharedFormJob = true;
    // The escape carries a single 32-bit 1. Its answer decides the event: a 0 from the render
    // side, set further down, turns the answer into -1.
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    ASSERT_EQ(render_.Count(0x502B), 1u);
    EXPECT_EQ(render_.calls.back().input, (Bytes{1, 0, 0, 0}));
    render_.disableFormFileAnswer = 0;
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), -1);
    // A PCL job has no form file to disable.
    state->View().options["PDLKind"] = "PCL";
    // The shared form job flag is still set and the render side would still refuse. The answer 1
    // and the unchanged count of 2 show that the escape is not sent for PCL at all.
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), 1);
    EXPECT_EQ(render_.Count(0x502B), 2u);
}

// ---- Escape of the settings-exchange client ----------------------------------

TEST_F(DocEventTest, AnEscapeRecordThatIsNotSoundIsNotHandled) {
    Create();
    BYTE data[16] = {};
    // Three ways for a record to be unusable: a negative size, a size without data, and an event
    // input too short to hold the record. Each must be caught before the data pointer is followed.
    DOCEVENT_ESCAPE negative{4608, -1, data};
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, sizeof(negative), &negative), 0);
    DOCEVENT_ESCAPE missing{4608, 16, nullptr};
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, sizeof(missing), &missing), 0);
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, 4, &negative), 0);
    // Another escape opens no session.
    DOCEVENT_ESCAPE other{4609, 16, data};
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, sizeof(other), &other), 0);
    EXPECT_EQ(Current()->GetEscapeSession(), nullptr);
}

TEST_F(DocEventTest, TheFirstSettingsExchangeEscapeOpensTheSessionThatLaterOnesUse) {
    Create();
    BYTE data[16] = {};
    DOCEVENT_ESCAPE open{4608, 16, data};
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, sizeof(open), &open), 1);
    CDdmEscapeSession* session = Current()->GetEscapeSession();
    ASSERT_NE(session, nullptr);
    // A record too short for its header is refused by the session, which stays.
    DOCEVENT_ESCAPE shortRecord{4608, 4, data};
    EXPECT_EQ(Event(DOCUMENTEVENT_ESCAPE, sizeof(shortRecord), &shortRecord), 0);
    EXPECT_EQ(Current()->GetEscapeSession(), session);
    EXPECT_EQ(Current()->sessionsMade, 1);
}

// Every escape of the hand-over fails: the document still starts, the
// render side is taken as started behind the DC, and what was kept stays.
TEST_F(DocEventTest, FailedEscapesLeaveTheDocumentGoingWithWhatIsKept) {
    Bytes app = detest::UniDevmode(0x11);
    Create(reinterpret_cast<DEVMODEW*>(app.data()));
    render_.devmode = detest::UniDevmode(0x22);
    render_.announced = 2;
    // The fault is set after the creation and stops the escapes before they reach the receiver,
    // hence the empty call list. The announced value 2 cannot be read either, so the mode falls
    // back to direct.
    PfInjectFault("ExtEscape", ERROR_NOT_SUPPORTED, 100);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), 1);
    EXPECT_EQ(StartDocPost(4), 1);
    EXPECT_TRUE(render_.calls.empty());
    EXPECT_EQ(Current()->GetHandOverMode(), kHandOverDirect);
    EXPECT_EQ(std::memcmp(Current()->GetKeptDevmode(), app.data(), app.size()), 0);
    EXPECT_TRUE(Current()->IsDocumentStarted());
}

TEST_F(DocEventTest, StatesOfManyDeviceContextsComeAndGoInParallel) {
    const int referencesBefore = DocEventModuleReferences();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread works on a handle of its own, so the threads meet only in the shared map,
        // the module reference count and the factory. The index is captured by value because the
        // loop variable changes while the threads run.
        threads.emplace_back([t] {
            for (int round = 0; round < 50; ++round) {
                const HANDLE printer =
                    reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10000 + t));
                DOCEVENT_CREATEDCPRE record{nullptr, nullptr, nullptr, FALSE};
                DispatchDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof(record),
                                      &record, 0, nullptr, nullptr, kDriverKindUni);
                DispatchDocumentEvent(printer, nullptr, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0,
                                      nullptr, nullptr, kDriverKindUni);
                DispatchDocumentEvent(printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0,
                                      nullptr, nullptr, kDriverKindUni);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(DocEventStateCount(), 0u);
    EXPECT_EQ(DocEventModuleReferences(), referencesBefore);
    // 8 threads with 50 rounds make 400 states. Equal counts after the joins show that no state
    // was lost or left behind by a race between creation and removal.
    EXPECT_EQ(destroyed_, made_);
}

// ---- Device options back from the render side ---------------------------------

TEST_F(DocEventTest, DeviceOptionsComeBackOncePerDocumentAndWithinBounds) {
    Create();
    UniState* state = Current();
    Event(DOCUMENTEVENT_STARTDOCPRE);
    // The length is given explicitly because the text contains zeros; without it the string would
    // end after "Tray".
    const std::string pairs("Tray\0LCT\0Stapling\0Installed\0\0", 29);
    render_.pairs = Bytes(pairs.begin(), pairs.end());
    state->FetchRenderDeviceOptions();
    EXPECT_EQ(state->View().sets, (std::vector<std::pair<std::string, std::string>>{
                                      {"Tray", "LCT"}, {"Stapling", "Installed"}}));
    EXPECT_TRUE(state->AreDeviceOptionsFetched());
    state->FetchRenderDeviceOptions();
    // Two queries, for size and data, belong to the first fetch. The second fetch sent none,
    // because the state remembers that the options have been read.
    EXPECT_EQ(render_.Count(kEscapeModeQuery, kModeQueryOptionPairs), 2u);

    // A new document asks again; an absurd size is not allocated.
    Event(DOCUMENTEVENT_STARTDOCPRE);
    state->View().sets.clear();
    // The announced size is close to 2 GB. The fetch must give up without setting an option, and
    // it leaves the fetched mark off.
    render_.pairsSizeAnswer = 0x7FFFFFFF;
    state->FetchRenderDeviceOptions();
    EXPECT_TRUE(state->View().sets.empty());
    EXPECT_FALSE(state->AreDeviceOptionsFetched());
}

// ---- The 32-bit print host: file or side job ----------------------------------

class PrintHostTest : public DocEventTest {
  protected:
    // The base set-up comes first because it installs the factory. configure_ is set only at the
    // end, and no state exists before the first Create.
    void SetUp() override {
        DocEventTest::SetUp();
        const std::u16string name = machine_.InstallPrinter();
        ASSERT_FALSE(name.empty());
        // OpenPrinterW takes a non-const string, hence the writable copy. Administer access is
        // requested because one test writes printer data through this handle.
        std::u16string writable = name;
        PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
        ASSERT_TRUE(OpenPrinterW(writable.data(), &spooler_, &admin));
        // The events must use the spooler's handle as their key, since the state queries the
        // printer and the job through it.
        printer_ = spooler_;
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
        jobId_ = StartDocPrinterW(spooler_, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(jobId_, 0u);
        // The downcast holds because kind_ stays Unidrv in these tests; with the PostScript kind
        // the state would be a PsState and the cast invalid.
        configure_ = [](CDocEvent& state) { static_cast<UniState&>(state).splwow = true; };
    }
    // The base removes the state before the handle is closed, so a state never outlives the
    // printer handle it works with.
    void TearDown() override {
        DocEventTest::TearDown();
        if (spooler_ != nullptr) ClosePrinter(spooler_);
    }

    // The job-information file's path for the job.
    std::u16string JobFilePath() {
        DWORD needed = 0;
        // The first call passes no buffer and serves only to learn the size. The strings of
        // JOB_INFO_1W lie in the same buffer as the structure, so the buffer has to live while the
        // name is built.
        GetJobW(spooler_, jobId_, 1, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetJobW(spooler_, jobId_, 1, buffer.data(), needed, &needed));
        CJobInfoFileName name;
        name.SetJob(*reinterpret_cast<const JOB_INFO_1W*>(buffer.data()));
        std::u16string file, folder;
        name.GetFileName(file);
        EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
        return folder + file;
    }
    static Bytes ReadAll(const std::u16string& path) {
        // Opened without sharing, so the read also fails while another handle to the file is open.
        // The result is empty for a missing file and for an empty one; tests that need the
        // difference ask for the file attributes.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        Bytes bytes(GetFileSize(file, nullptr));
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        return bytes;
    }
    // STARTDOCPRE and STARTDOCPOST of a job the render side will render later.
    UniState* StartElsewhere() {
        Create();
        Event(DOCUMENTEVENT_STARTDOCPRE);
        // Set after STARTDOCPRE because STARTDOCPOST is the event that asks for it. The value 2
        // makes the job one that is rendered elsewhere.
        render_.announced = 2;
        StartDocPost(jobId_);
        return Current();
    }

    TestMachine machine_;
    HANDLE spooler_ = nullptr;
    DWORD jobId_ = 0;
};

TEST_F(PrintHostTest, ALocalPrinterGetsTheBlockAsTheJobInformationFile) {
    UniState* state = StartElsewhere();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(render_.blocks.empty());
    EXPECT_TRUE(state->sideJobs.empty());
    // The file holds the same block format that the escape would carry, so ReadItems can parse it.
    const Bytes file = ReadAll(JobFilePath());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(detest::ReadItems(file).count(kItemJobInfo), 1u);
}

TEST_F(PrintHostTest, AnUnreadablePrinterWithEmfDespoolingUsesTheSideJob) {
    DWORD one = 1;
    ASSERT_EQ(SetPrinterDataExW(spooler_, u"PrinterDriverData", u"EMFDespoolingSetting", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&one), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Set only after the printer data has been written. With the printer unreadable, the
    // despooling value is what is left to decide the road, and it selects the side job.
    PfInjectFault("GetPrinterW", ERROR_ACCESS_DENIED);
    UniState* state = StartElsewhere();
    ASSERT_EQ(state->sideJobs.size(), 1u);
    EXPECT_EQ(detest::ReadItems(state->sideJobs[0]).count(kItemJobInfo), 1u);
    EXPECT_TRUE(ReadAll(JobFilePath()).empty());
    EXPECT_TRUE(render_.blocks.empty());
}

TEST_F(PrintHostTest, AFailedFileWriteLeavesNoFileAndFallsBackToTheSideJob) {
    // The file is created before the write fails, so the state has to delete it again. A partial
    // file left under the job's name could be taken for the real job information.
    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    UniState* state = StartElsewhere();
    EXPECT_EQ(state->sideJobs.size(), 1u);
    EXPECT_EQ(GetFileAttributesW(JobFilePath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PrintHostTest, OutsideThePrintHostTheBlockGoesByEscape) {
    // Without the hook splwow stays false, so the same job, although rendered elsewhere, needs
    // neither file nor side job.
    configure_ = nullptr;
    StartElsewhere();
    EXPECT_EQ(render_.blocks.size(), 1u);
    EXPECT_EQ(GetFileAttributesW(JobFilePath().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// The lookup adds a leading asterisk and a trailing colon to the keyword. The comparison is
// case-sensitive, so "true" does not count, and both a missing keyword and a null view give false.
TEST(DescriptionKeyword, OnlyExactlyTrueCounts) {
    detest::FakeView view;
    view.globals["*CapSupport_DOCMON:"] = "True";
    view.globals["*CapSupport_ENABLE_FAX_COVER_SHEET:"] = "true";
    EXPECT_TRUE(IsDescriptionKeywordTrue(&view, "CapSupport_DOCMON"));
    EXPECT_FALSE(IsDescriptionKeywordTrue(&view, "CapSupport_ENABLE_FAX_COVER_SHEET"));
    EXPECT_FALSE(IsDescriptionKeywordTrue(&view, "CapSupport_QSB"));
    EXPECT_FALSE(IsDescriptionKeywordTrue(nullptr, "CapSupport_DOCMON"));
}

}  // namespace
