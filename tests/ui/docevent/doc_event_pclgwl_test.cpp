/*
 * Runs the Unidrv document state against a scripted render side and compares what is sent, and in
 * which order. UniRender answers the escapes and page calls of one device context, and the drawing
 * overrides of UniState write into the same log, so the log shows where drawing falls between the
 * stamp-mode and page calls. Events enter through DispatchEvent, and ending an extra page sends a
 * nested page event back into the state. The order of events matters: the start event fetches the
 * DEVMODE that the work at the end of the document depends on, and the event after it hands over
 * the data block whose items are checked.
 */
#include "ui/docevent/doc_event_pclgwl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "ui/docevent/doc_event_support.h"

namespace {

using namespace Zqpf;
using detest::Bytes;
using detest::FakeView;
using detest::Get32;

// Shorter data gives -99, which no test expects, so a truncated record fails its comparison and is
// not read past its end.
int32_t Int32Of(const Bytes& b) {
    return b.size() >= 4 ? static_cast<int32_t>(Get32(b.data())) : -99;
}

// The render side of one device context on the Unidrv path: the private
// escapes of the shared state, the named escapes of the page work, and the
// page calls.  Everything it is sent is written to `log` in order.
class UniRender {
  public:
    // The address of a member serves as the handle. It differs between living instances, so a test
    // can run two render sides at once without their receivers getting mixed up.
    UniRender() : dc_(reinterpret_cast<HDC>(&anchor_)) {
        // Both receivers capture this, so an instance must stay where it was built, and the
        // destructor has to take them away before the object is gone.
        PfSetEscapeReceiver(dc_,
                            [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
                                return Answer(code, inSize, in, outSize, out);
                            });
        PfSetPageReceiver(dc_, [this](HDC, bool start) {
            log.push_back(start ? "StartPage" : "EndPage");
            // Called after the entry is written, so whatever the nested event sends stands behind
            // "EndPage" in the log.
            if (!start && onEndPage) onEndPage();
            return 1;
        });
    }
    ~UniRender() {
        PfSetEscapeReceiver(dc_, nullptr);
        PfSetPageReceiver(dc_, nullptr);
    }
    HDC dc() const { return dc_; }

    Bytes devmode = detest::UniDevmode();
    LONG announced = 0;
    // Any value other than 1 is returned as it is, without filling in a record.
    int pageInfoAnswer = 1;
    std::map<int32_t, PageInfoRecord> pages;  // by the int32 "end of document"
    int stampEnterAnswer = 1;
    int stampLeaveAnswer = 1;
    int callStartPageAnswer = 1;
    int setHeaderFooterAnswer = 1;
    // The values 1 and 2 arrive as gateOpen and colorMode. Being non-zero, they show that the
    // state fetched the status and did not just keep a cleared one.
    PescStatus pesc{1, 0, 2, {0, 0}};
    Bytes qsbData;   // none: the size step answers 0
    Bytes jobOwner;  // none: the size step answers 0
    std::vector<std::string> log;
    std::vector<Bytes> blocks;
    std::vector<Bytes> headerFooterRecords;
    std::function<void()> onEndPage;

  private:
    // Command 0 with a 4-byte buffer gives the size, command 1 with a buffer of exactly that size
    // gives the data. For the bytes {1, 2, 3} the first step writes 3 and the second accepts a
    // 3-byte buffer; another command or size gives -1. Empty data answers 0 at once, which the
    // state sees as a refused fetch.
    int FetchInTwoSteps(const Bytes& data, const Bytes& input, int outSize, LPSTR out) {
        if (input.size() < 2 || data.empty()) return 0;
        int16_t command = 0;
        std::memcpy(&command, input.data(), 2);
        if (command == 0 && outSize == 4) {
            const DWORD size = static_cast<DWORD>(data.size());
            std::memcpy(out, &size, 4);
            return 1;
        }
        if (command == 1 && outSize == static_cast<int>(data.size())) {
            std::memcpy(out, data.data(), data.size());
            return 1;
        }
        return -1;
    }

    int Answer(int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
        // A copy of its own, so that the blocks and records kept for the tests outlive the
        // caller's buffer.
        const Bytes input(in, in + inSize);
        switch (code) {
            case kEscapeAnnounce:
                return 1;
            case kEscapeDataBlock:
                log.push_back("block");
                blocks.push_back(input);
                return 1;
            case kEscapeModeQuery: {
                const DWORD command = inSize >= 4 ? Get32(input.data()) : 0;
                if (command == kModeQueryDevmodeUni) {
                    // The full size is returned whether or not the buffer was large enough, so a
                    // caller can ask for the size first and fetch the DEVMODE afterwards.
                    if (outSize >= static_cast<int>(devmode.size()))
                        std::memcpy(out, devmode.data(), devmode.size());
                    return static_cast<int>(devmode.size());
                }
                if ((command == kModeQueryAnnounced || command == kModeQueryStarted) &&
                    outSize >= 8) {
                    // Both queries get 8 zeroed bytes, and just the announced one has its first
                    // four filled. The started query therefore reports zero throughout.
                    std::memset(out, 0, 8);
                    if (command == kModeQueryAnnounced) std::memcpy(out, &announced, 4);
                    return 8;
                }
                return 0;
            }
            case GWLESC_GETPAGEINFO: {
                // The input names the moment: 0 for the end of a page, 1 for the end of the
                // document. It is also the key under which a test stores its record.
                const int32_t when = Int32Of(input);
                log.push_back("pageinfo " + std::to_string(when));
                if (pageInfoAnswer != 1 || outSize != 44) return pageInfoAnswer;
                PageInfoRecord record{};
                // A moment without a stored record gives an all-zero one, which asks for no marks.
                // Looking with count first keeps the map from gaining an entry.
                if (pages.count(when) != 0) record = pages[when];
                std::memcpy(out, &record, sizeof(record));
                return 1;
            }
            case GWLESC_GETSETSTAMPMODE: {
                const int32_t mode = Int32Of(input);
                log.push_back("stamp " + std::to_string(mode));
                // Mode 1 enters stamp mode and anything else leaves it. The two answers are
                // separate so that a test can let one succeed and the other fail.
                return mode == 1 ? stampEnterAnswer : stampLeaveAnswer;
            }
            case GWLESC_GETSETCALLSTARTPAGE:
                log.push_back("callstartpage " + std::to_string(Int32Of(input)));
                return callStartPageAnswer;
            case GWLESC_SETHEADERFOOTER:
                log.push_back("setheaderfooter");
                headerFooterRecords.push_back(input);
                return setHeaderFooterAnswer;
            case GWLESC_GETPESC_STATUS:
                if (outSize != static_cast<int>(sizeof(PescStatus))) return -1;
                std::memcpy(out, &pesc, sizeof(pesc));
                return 1;
            case GWLESC_GET_QSBDATA:
                return FetchInTwoSteps(qsbData, input, outSize, out);
            case GWLESC_GET_JOBOWNERINFO:
                return FetchInTwoSteps(jobOwner, input, outSize, out);
            default:
                // Codes this render side does not know are answered with a failure, not with a
                // silent success.
                return -1;
        }
    }

    int anchor_ = 0;
    HDC dc_;
};

// The security-marking library as a test sets it.
struct QsbLog {
    bool enabled = false;
    bool outputsKnown = true;
    int32_t outputs = 3;
    int outputQuestions = 0;
    Bytes settingsAsked;
};

class FakeQsb : public CQsbHandler {
  public:
    FakeQsb(HANDLE printer, IDeviceModelMgr* view, QsbLog& log)
        : CQsbHandler(printer, view), log_(log) {}
    bool IsEnabled() override { return log_.enabled; }
    bool GetNumOfOutputs(const std::vector<BYTE>& settings, const std::vector<BYTE>&,
                         int32_t* count) override {
        // Counted before the answer is chosen, so a question that ends in "unknown" is counted as
        // well.
        ++log_.outputQuestions;
        log_.settingsAsked = settings;
        // The caller's count is left untouched here, so the return value alone says whether there
        // is a number.
        if (!log_.outputsKnown) return false;
        *count = log_.outputs;
        return true;
    }

  private:
    QsbLog& log_;
};

class UniState : public detest::TestState<CDocEventPCLGWL> {
  public:
    UniState() : TestState(reinterpret_cast<HANDLE>(0x4712)) {}
    // Has to be set before any event that may draw, because the drawing overrides write to its
    // log.
    UniRender* render = nullptr;
    QsbLog qsb;
    bool watermarkDrawn = true;
    int headerFooterAnswer = 1;

  protected:
    std::unique_ptr<CQsbHandler> CreateQsbHandler() override {
        return std::make_unique<FakeQsb>(GetPrinter(), GetSettingsView(), qsb);
    }
    bool DrawWatermarkOnPage(const PageInfoRecord&) override {
        render->log.push_back("watermark");
        return watermarkDrawn;
    }
    int DrawHeaderFooterOnPage(PageInfoRecord&, int32_t end) override {
        render->log.push_back("headerfooter " + std::to_string(end));
        return headerFooterAnswer;
    }
    // A recognisable record, as the filling from the machine would give.
    void FillHeaderFooter() override {
        HeaderFooterContext* context = GetHeaderFooterContext();
        // This is the first 32-bit value of the record, so a 1 at the start of the item handed
        // over proves that filling came before adding.
        context->record.enabled = 1;
        context->record.userName[0] = u'u';
    }
};

class UniDocEvents : public ::testing::Test {
  protected:
    UniDocEvents() {
        state.render = &render;
        // An extra page's EndPage comes back as a page event of the state.
        render.onEndPage = [this] { Event(DOCUMENTEVENT_ENDPAGE); };
        PfResetMessageBoxes();
    }
    ~UniDocEvents() override { PfResetMessageBoxes(); }

    int Event(int code, DWORD inSize = 0, PVOID in = nullptr) {
        return state.DispatchEvent(code, render.dc(), inSize, in, 0, nullptr, nullptr);
    }
    int StartDoc(const char16_t* name = u"Report") {
        DOCINFOW info{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
        // The event carries the address of a pointer to the DOCINFOW, not the structure itself,
        // which is why the size passed is that of a pointer.
        const DOCINFOW* address = &info;
        const int pre = Event(DOCUMENTEVENT_STARTDOCPRE, sizeof(address), &address);
        // A refused start is returned at once and the second event is not sent, so the caller sees
        // which answer ended the document.
        if (pre != DOCUMENTEVENT_SUCCESS) return pre;
        DWORD job = 7;
        return Event(DOCUMENTEVENT_STARTDOCPOST, sizeof(job), &job);
    }
    void SelectWatermark() { state.View().wide["wmName"] = u"Draft"; }
    // Data blocks belong to the hand-over and not to the page work, so leaving them out lets a
    // test compare page steps alone.
    std::vector<std::string> PageWork() {
        std::vector<std::string> work;
        for (const std::string& entry : render.log)
            if (entry != "block") work.push_back(entry);
        return work;
    }
    std::map<LONG, Bytes> LastBlockItems() {
        // A fatal assertion cannot be used in a function that returns a value. The check here does
        // not stop the run, so the empty case is caught again before back() is called.
        EXPECT_FALSE(render.blocks.empty());
        return render.blocks.empty() ? std::map<LONG, Bytes>{}
                                     : detest::ReadItems(render.blocks.back());
    }

    // Declared before the state, so the render side outlives it and its receivers are still
    // registered while the state is destroyed.
    UniRender render;
    UniState state;
};

using Log = std::vector<std::string>;

TEST_F(UniDocEvents, ARefusedPageInfoDrawsNothing) {
    SelectWatermark();
    state.View().options["HFUserNameToPrint"] = "On";
    render.pageInfoAnswer = 0;
    // The record asks for every kind of mark, yet the refusal means it is not delivered. The log
    // has to end with the question.
    render.pages[0] = PageInfoRecord{1, 1, 1, {}, {}};
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(PageWork(), (Log{"pageinfo 0"}));
}

TEST_F(UniDocEvents, PageWatermarkIsDrawnInStampMode) {
    SelectWatermark();
    // The second flag asks for a watermark on the page being ended. In the tests below, the first
    // asks for one at the end of the document and the third for the header and footer.
    render.pages[0] = PageInfoRecord{0, 1, 0, {}, {}};
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(PageWork(), (Log{"pageinfo 0", "stamp 1", "watermark", "stamp 0"}));

    // Without a selected watermark the flags draw nothing.
    render.log.clear();
    state.View().wide["wmName"] = u"";
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(PageWork(), (Log{"pageinfo 0"}));
}

TEST_F(UniDocEvents, EndOfDocumentDrawsOnOneExtraPageAndClosesIt) {
    Event(DOCUMENTEVENT_STARTDOCPRE);  // the DEVMODE is fetched
    SelectWatermark();
    // Watermark and header/footer are both due, and one extra page has to carry both: the log
    // shows a single StartPage.
    render.pages[1] = PageInfoRecord{1, 0, 1, {}, {}};
    render.log.clear();
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDDOCPRE), DOCUMENTEVENT_SUCCESS);
    // The extra page's EndPage brings a page event of its own while the
    // render side still knows the page as opened by the plug-in: the marks
    // are on that page already, so it draws nothing again (asked, the render
    // side would find the sheet's marks due a second time).
    EXPECT_EQ(PageWork(), (Log{"pageinfo 1", "StartPage", "callstartpage 1", "stamp 1", "watermark",
                               "stamp 0", "headerfooter 1", "EndPage", "callstartpage 0"}));
}

TEST_F(UniDocEvents, EndOfDocumentBeforeAnyDevmodeDoesNothing) {
    // Marks are waiting, but no start event has fetched a DEVMODE, so the render side must not
    // even be asked for the page information.
    render.pages[1] = PageInfoRecord{1, 0, 1, {}, {}};
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDDOCPRE), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(PageWork().empty());
}

TEST_F(UniDocEvents, HeaderFooterAloneOpensTheExtraPageAtTheEnd) {
    Event(DOCUMENTEVENT_STARTDOCPRE);
    render.pages[1] = PageInfoRecord{0, 0, 1, {}, {}};
    // The nested page event is switched off, so the log holds nothing but the steps of this one
    // event.
    render.onEndPage = nullptr;
    render.log.clear();
    state.headerFooterAnswer = 0;  // a drawing failure is passed on
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDDOCPRE), 0);
    // The page is closed and the call flag taken back although the drawing failed, so a failure
    // leaves no page open.
    EXPECT_EQ(PageWork(), (Log{"pageinfo 1", "StartPage", "callstartpage 1", "headerfooter 1",
                               "EndPage", "callstartpage 0"}));
    ASSERT_NE(state.GetHeaderFooterContext(), nullptr);
    // The context points at the state's own kept copy. A pointer to the render side's buffer or to
    // a second copy would not compare equal.
    EXPECT_EQ(state.GetHeaderFooterContext()->devmode,
              reinterpret_cast<const DEVMODEW*>(state.GetKeptDevmode()));
}

TEST_F(UniDocEvents, StampModeFailures) {
    struct Case {
        const char* name;
        int enter;
        bool drawn;
        int leave;
        Log work;
    };
    // Leaving is sent in all four cases, even where entering was refused or failed, so the render
    // side is not left in stamp mode. A refused leave counts as a failure although the watermark
    // has been drawn.
    const Case cases[] = {
        {"enter refused", 0, true, 1, {"pageinfo 0", "stamp 1", "stamp 0"}},
        {"enter failed", -1, true, 1, {"pageinfo 0", "stamp 1", "stamp 0"}},
        {"drawing failed", 1, false, 1, {"pageinfo 0", "stamp 1", "watermark", "stamp 0"}},
        {"leave refused", 1, true, 0, {"pageinfo 0", "stamp 1", "watermark", "stamp 0"}},
    };
    SelectWatermark();
    render.pages[0] = PageInfoRecord{0, 1, 0, {}, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render.log.clear();
        render.stampEnterAnswer = c.enter;
        render.stampLeaveAnswer = c.leave;
        state.watermarkDrawn = c.drawn;
        EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_FAILURE);
        EXPECT_EQ(PageWork(), c.work);
    }
}

TEST_F(UniDocEvents, AFailedWatermarkIsNotHiddenByTheHeaderFooter) {
    SelectWatermark();
    render.pages[0] = PageInfoRecord{0, 1, 1, {}, {}};
    // The header and footer are still drawn after this and report success, but their result must
    // not replace the earlier failure.
    state.watermarkDrawn = false;
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(PageWork(), (Log{"pageinfo 0", "stamp 1", "watermark", "stamp 0", "headerfooter 0"}));
}

TEST_F(UniDocEvents, ARefusedExtraPageIsClosedAndNothingDrawn) {
    Event(DOCUMENTEVENT_STARTDOCPRE);
    SelectWatermark();
    render.pages[1] = PageInfoRecord{1, 0, 1, {}, {}};
    // StartPage has already gone out when the render side refuses, so the page must still be
    // ended. The event succeeds all the same, with nothing drawn.
    render.callStartPageAnswer = 0;
    render.onEndPage = nullptr;
    render.log.clear();
    EXPECT_EQ(Event(DOCUMENTEVENT_ENDDOCPRE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(PageWork(),
              (Log{"pageinfo 1", "StartPage", "callstartpage 1", "EndPage", "callstartpage 0"}));
}

TEST_F(UniDocEvents, WithoutADeviceContextThePageWorkFails) {
    // Called directly on a state that has seen no event, so it has not been given a device context
    // yet.
    EXPECT_EQ(state.OnPageBoundary(0), DOCUMENTEVENT_FAILURE);
}

TEST_F(UniDocEvents, StartDocKeepsTheNameAndTheRenderSidesStatus) {
    std::u16string longName(300, u'n');
    // Index 259 is the last of the 260 characters that are kept. With the name cut there, the
    // marker must be the final character; a cut one place earlier or later would show.
    longName[259] = u'e';
    EXPECT_EQ(StartDoc(longName.c_str()), DOCUMENTEVENT_SUCCESS);
    ASSERT_NE(state.GetHeaderFooterContext(), nullptr);
    EXPECT_EQ(state.GetHeaderFooterContext()->documentName.size(), 260u);
    EXPECT_EQ(state.GetHeaderFooterContext()->documentName.back(), u'e');
    EXPECT_EQ(state.GetPescStatus().gateOpen, 1);
    EXPECT_EQ(state.GetPescStatus().colorMode, 2);

    // A DOCINFO without a name, and no DOCINFO at all, give an empty name.
    EXPECT_EQ(StartDoc(nullptr), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(state.GetHeaderFooterContext()->documentName.empty());
    // The start before this one already left the name empty, so an old value is planted to prove
    // that an event without a DOCINFO clears it.
    state.GetHeaderFooterContext()->documentName = u"old";
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTDOCPRE), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(state.GetHeaderFooterContext()->documentName.empty());
}

TEST_F(UniDocEvents, TheBlockCarriesHeaderFooterStatusAndJobOwner) {
    render.jobOwner = Bytes(kJobOwnerInfoSize, 0x4A);
    ASSERT_EQ(StartDoc(), DOCUMENTEVENT_SUCCESS);
    std::map<LONG, Bytes> items = LastBlockItems();
    ASSERT_EQ(items.count(kItemHeaderFooter), 1u);
    ASSERT_EQ(items[kItemHeaderFooter].size(), kHeaderFooterRecordSize);
    EXPECT_EQ(Int32Of(items[kItemHeaderFooter]), 1);  // filled before it was added
    EXPECT_EQ(items[kItemPescStatus].size(), sizeof(PescStatus));
    // The value is the gateOpen of 1 that the render side reports, so the item carries the fetched
    // status.
    EXPECT_EQ(Int32Of(items[kItemPescStatus]), 1);
    EXPECT_EQ(items[kItemJobOwnerInfo], render.jobOwner);
    EXPECT_EQ(items.count(kItemQsbSettings), 0u);

    // A second document carries its own job-owner data, not both.
    render.jobOwner = Bytes(kJobOwnerInfoSize, 0x4B);
    ASSERT_EQ(StartDoc(), DOCUMENTEVENT_SUCCESS);
    items = LastBlockItems();
    EXPECT_EQ(items[kItemJobOwnerInfo], render.jobOwner);
    // A refused fetch keeps what the state had.
    render.jobOwner.clear();
    ASSERT_EQ(StartDoc(), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(LastBlockItems()[kItemJobOwnerInfo], Bytes(kJobOwnerInfoSize, 0x4B));

    // Without job-owner data there is no such item.
    UniRender other;
    // The first state keeps its job-owner data from now on, so the missing item can be shown only
    // with a new one.
    UniState fresh;
    fresh.render = &other;
    DWORD job = 1;
    fresh.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, other.dc(), 4, &job, 0, nullptr, nullptr);
    ASSERT_EQ(other.blocks.size(), 1u);
    EXPECT_EQ(detest::ReadItems(other.blocks[0]).count(kItemJobOwnerInfo), 0u);
}

TEST_F(UniDocEvents, SecurityMarkingItems) {
    struct Case {
        const char* name;
        Bytes renderData;
        const char* sealwise;
        bool enabled;
        int questions;
        bool items;
    };
    const Case cases[] = {
        // Enabled, but with nothing to mark with: asked, nothing added.
        {"no settings", {}, "On", true, 1, false},
        {"render data as settings", {1, 2, 3}, "Off", true, 1, true},
        {"library not enabled", {1, 2, 3}, "On", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniRender r;
        UniState s;
        s.render = &r;
        r.qsbData = c.renderData;
        s.View().options[kQsbMarkingFeature] = c.sealwise;
        s.qsb.enabled = c.enabled;
        DWORD job = 1;
        EXPECT_EQ(s.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, r.dc(), 4, &job, 0, nullptr, nullptr),
                  DOCUMENTEVENT_SUCCESS);
        EXPECT_EQ(s.qsb.outputQuestions, c.questions);
        // The data is fetched from the render side even if the library is not enabled; it is just
        // not asked about or added to the block then.
        EXPECT_EQ(s.GetQsbData(), c.renderData);
        ASSERT_EQ(r.blocks.size(), 1u);
        std::map<LONG, Bytes> items = detest::ReadItems(r.blocks[0]);
        EXPECT_EQ(items.count(kItemQsbSettings), c.items ? 1u : 0u);
        if (c.items) {
            EXPECT_EQ(items[kItemQsbSettings], c.renderData);
            EXPECT_EQ(items[kItemQsbRenderData], c.renderData);
            // Two 32-bit values with the low byte first: a 1, then the 3 outputs that QsbLog gives
            // by default.
            EXPECT_EQ(items[kItemQsbHandOver], (Bytes{1, 0, 0, 0, 3, 0, 0, 0}));
        }
    }
}

TEST_F(UniDocEvents, UnknownNumberOfMarkedOutputsFailsTheDocumentAfterTheHandOver) {
    // Two bytes are enough to give the marking some settings, so the failure comes from the
    // unknown number of outputs and not from missing data.
    render.qsbData = {9, 9};
    state.qsb.enabled = true;
    state.qsb.outputsKnown = false;
    SetLastError(0);
    EXPECT_EQ(StartDoc(), DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    // The block has been sent although the document fails. It holds the status item but none of
    // the marking items tested here.
    std::map<LONG, Bytes> items = LastBlockItems();
    EXPECT_EQ(items.count(kItemQsbSettings), 0u);
    EXPECT_EQ(items.count(kItemQsbHandOver), 0u);
    EXPECT_EQ(items.count(kItemPescStatus), 1u);
}

TEST_F(UniDocEvents, ThePrintHostRefusesPageWorkItCannotDeliver) {
    struct Case {
        const char* name;
        bool splwow;
        LONG announced;  // 2: rendered elsewhere
        std::map<std::string, std::string> options;
        bool watermark;
        bool qsbEnabled;
        int answer;
        // Null means that the setting is not looked at after the event.
        const char* sealwiseAfter;
    };
    // In the print host, a watermark, a header item or working marking each refuses the job.
    // Marking that is unavailable is switched "Off" in the settings instead, and the job goes on.
    // An ordinary process and a job rendered elsewhere pass even with a watermark selected.
    const Case cases[] = {
        {"watermark", true, 0, {}, true, false, -1, nullptr},
        {"header item", true, 0, {{"HFDateToPrint", "On"}}, false, false, -1, nullptr},
        {"marking enabled",
         true,
         0,
         {{"PDLKind", "GWL"}, {"Sealwise", "On"}},
         false,
         true,
         -1,
         "On"},
        {"marking unavailable",
         true,
         0,
         {{"PDLKind", "GWL"}, {"Sealwise", "On"}},
         false,
         false,
         1,
         "Off"},
        {"ordinary process", false, 0, {}, true, false, 1, nullptr},
        {"rendered elsewhere", true, 2, {}, true, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are recorded outside the state, so a new state alone would not keep the previous
        // case's box out of this count.
        PfResetMessageBoxes();
        UniRender r;
        UniState s;
        s.render = &r;
        r.announced = c.announced;
        s.splwow = c.splwow;
        for (const auto& [feature, option] : c.options) s.View().options[feature] = option;
        if (c.watermark) s.View().wide["wmName"] = u"Draft";
        s.qsb.enabled = c.qsbEnabled;
        DWORD job = 1;
        EXPECT_EQ(s.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, r.dc(), 4, &job, 0, nullptr, nullptr),
                  c.answer);
        const std::vector<PfMessageBox> shown = PfTakeShownMessageBoxes();
        // A refusal shows exactly one box and a success none. The assertion is fatal so that the
        // caption is not compared after a wrong count.
        ASSERT_EQ(shown.size(), c.answer == -1 ? 1u : 0u);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].caption, u"#4148");
        }
        if (c.sealwiseAfter != nullptr) {
            EXPECT_EQ(s.View().options["Sealwise"], c.sealwiseAfter);
        }
        // The hand-over happened before the refusal (or, rendered
        // elsewhere, by another road).
        if (c.announced == 0) {
            EXPECT_EQ(r.blocks.size(), 1u);
        }
    }
}

TEST_F(UniDocEvents, AResetInsideTheDocumentSendsTheHeaderFooterRecord) {
    // Before the document: nothing to send.
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(render.headerFooterRecords.empty());

    ASSERT_EQ(StartDoc(), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), DOCUMENTEVENT_SUCCESS);
    // One reset brings one record, sent by an escape of its own and not as part of a data block.
    // The reset before the document left nothing behind.
    ASSERT_EQ(render.headerFooterRecords.size(), 1u);
    EXPECT_EQ(render.headerFooterRecords[0].size(), kHeaderFooterRecordSize);
    EXPECT_EQ(Int32Of(render.headerFooterRecords[0]), 1);

    // The render side's refusal of the record becomes the result of the event, so a reset that
    // loses the header and footer does not pass as a success.
    render.setHeaderFooterAnswer = 0;
    EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST), DOCUMENTEVENT_FAILURE);
}

TEST(UniDevmodeLayout, CorePartSizeWord) {
    UniState state;
    Bytes ten = detest::MakeDevmode(10, 8, 0, 0);
    // The word is written by hand where the older layout does not hold a size. The answer 0 below
    // is then a decision by the layout and not just the reading of an empty field.
    detest::Put16(ten, sizeof(DEVMODEW) + 8, 0x33);
    Bytes eleven = detest::MakeDevmode(11, 8, 0x33, 0);
    EXPECT_EQ(state.GetCorePrivateSize(reinterpret_cast<const DEVMODEW*>(ten.data())), 0);
    EXPECT_EQ(state.GetCorePrivateSize(reinterpret_cast<const DEVMODEW*>(eleven.data())), 0x33);

    // The block behind the core part; none without its signature or when
    // the core part's size leaves no room for it.
    Bytes good = detest::UniDevmode();
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(good.data()), false);
    ASSERT_NE(state.GetPrivateBlock(), nullptr);
    // The core part of this DEVMODE takes 40 bytes, so the block begins 40 bytes behind the public
    // structure. The distance is measured in the state's kept copy, not in the test's buffer.
    EXPECT_EQ(state.GetPrivateBlock() - reinterpret_cast<const BYTE*>(state.GetKeptDevmode()),
              static_cast<ptrdiff_t>(sizeof(DEVMODEW) + 40));
    Bytes unsigned_ = detest::UniDevmode();
    detest::Put32(unsigned_, sizeof(DEVMODEW) + 40 + 4, 0);
    // Keeping this DEVMODE replaces the good one, so the block found a moment ago must no longer
    // be reported.
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(unsigned_.data()), false);
    EXPECT_EQ(state.GetPrivateBlock(), nullptr);
    // 0xFFF0 claims a core part of 65520 bytes, far more than this DEVMODE holds, so the block's
    // position would lie beyond its end.
    Bytes outside = detest::MakeDevmode(200, 8, 0xFFF0, 0);
    state.KeepDevmode(reinterpret_cast<const DEVMODEW*>(outside.data()), false);
    EXPECT_EQ(state.GetPrivateBlock(), nullptr);
    EXPECT_EQ(state.GetDevmodeQueryCode(), 3u);
}

}  // namespace
