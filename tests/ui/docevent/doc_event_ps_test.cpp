/*
 * Runs the PostScript document event state against a fake render side and checks what it sends
 * there. A test dispatches events with the fake's device context; the fake records the escape
 * calls, and the tests parse the injection calls back into chunks to compare point, page and text.
 * The state under test gets its settings view, page generator and description from here, so that
 * the expected text is fixed. The fixture keeps a borrowed pointer to the view, through which a
 * test changes settings before the page that is to use them.
 */
#include "ui/docevent/doc_event_ps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ui/docevent/doc_event_support.h"
#include "ui/docevent/ps_watermark_support.h"

namespace {

using namespace Zqpf;
using detest::Bytes;
using detest::FakeRender;
using detest::Get32;

// An arbitrary non-null value: no printer is opened for it, so a test that needs the spooler's
// answers cannot be built on this handle.
HANDLE Printer() { return reinterpret_cast<HANDLE>(0x5150); }

// A chunk as the PostScript render side reads it.
struct Chunk {
    DWORD continuation;
    DWORD version;
    WORD point;
    WORD page;
    std::string text;  // up to the first zero byte
    size_t size;
    bool endsInZero;
};

// Takes the header apart by offset: two 32-bit values at 0 and 4, then two 16-bit values at 8 and
// 10, with the text behind kPsInjectionHeaderSize. An input shorter than the header yields a chunk
// with just its size set, so the size check in a test fails instead of the read running past the
// end.
Chunk ReadChunk(const Bytes& input) {
    Chunk c{};
    c.size = input.size();
    if (input.size() < kPsInjectionHeaderSize) return c;
    c.continuation = Get32(input.data());
    c.version = Get32(input.data() + 4);
    std::memcpy(&c.point, input.data() + 8, 2);
    std::memcpy(&c.page, input.data() + 10, 2);
    const char* data = reinterpret_cast<const char*>(input.data() + kPsInjectionHeaderSize);
    // strnlen bounds the search by the data area, so an area without a zero byte is taken in full.
    // A text that itself held a zero byte would come back shortened here.
    c.text.assign(data, strnlen(data, input.size() - kPsInjectionHeaderSize));
    c.endsInZero = input.back() == 0;
    return c;
}

std::vector<Chunk> Chunks(const FakeRender& render) {
    std::vector<Chunk> chunks;
    // The recorder also holds the mode queries that fetch the DEVMODE, so the injection calls are
    // picked out by their code. Their order is kept, and the tests rely on it.
    for (const detest::EscapeCall& call : render.calls)
        if (call.code == kEscapePsInjection) chunks.push_back(ReadChunk(call.input));
    return chunks;
}

// The generator of one page: its drawing, and how many were made and are
// alive.
struct GeneratorLog {
    // This marker turns up unchanged inside kProcedure, which shows where the generator's output
    // is placed.
    std::string drawing = "<drawing>";
    int made = 0;
    // Raised by the constructor and lowered by the destructor of LoggedGenerator; zero after a
    // page means the state has freed what it was given.
    int alive = 0;
    std::vector<RECT> areas;
};

// Keeps a reference to the log and still writes to it when it is destroyed, so the log has to
// outlive each generator made with it.
class LoggedGenerator : public IWMJobGenerator {
  public:
    explicit LoggedGenerator(GeneratorLog& log) : log_(log) {
        ++log_.made;
        ++log_.alive;
    }
    ~LoggedGenerator() override { --log_.alive; }
    std::string GenerateDrawing(IDeviceModelMgr*, const SIZE&, const RECT& area, HANDLE,
                                DEVMODEW*) override {
        // The area is copied for later checks, while the returned drawing stays the same whatever
        // the area is. The expected texts therefore do not depend on real drawing code.
        log_.areas.push_back(area);
        return log_.drawing;
    }

  private:
    GeneratorLog& log_;
};

// Replaces the steps that would reach outside the test: making the real generator, loading a
// description, looking at the process and removing files.
class PsState : public CDocEventPS {
  public:
    // The base is constructed before the members of this class, which is why MakeView is static:
    // it must not touch anything in the object.
    explicit PsState(pswmtest::PsManager** view) : CDocEventPS(Printer(), MakeView(view)) {}
    // Destroyed before the base class part. A generator that the base still held at that point
    // would count itself down in a log that is already gone.
    GeneratorLog generators;

  protected:
    std::unique_ptr<IWMJobGenerator> CreatePageGenerator() override {
        return std::make_unique<LoggedGenerator>(generators);
    }
    CDeviceDescription_PlugIn* FetchDescription() override { return nullptr; }
    bool TestSplwow64Process() override { return false; }
    void RemoveStaleDocPropFiles() override {}

  private:
    static std::unique_ptr<IDeviceModelMgr> MakeView(pswmtest::PsManager** out) {
        auto view = std::make_unique<pswmtest::PsManager>();
        // The settings are filled in before the view is handed over. The raw pointer taken next
        // stays borrowed: it is good for as long as the state keeps its view, and the test must
        // not delete it.
        pswmtest::AddPsWatermarkSettings(*view);
        *out = view.get();
        return view;
    }
};

// The render side's DEVMODE in the PostScript layout: A4 portrait at 600
// dots per inch.
Bytes RenderDevmode(SHORT quality = 600) {
    Bytes dm = detest::PsDevmode();
    DEVMODEW* d = reinterpret_cast<DEVMODEW*>(dm.data());
    d->dmOrientation = 1;
    // Paper sizes in a DEVMODE are in tenths of a millimetre, so 2970 by 2100 is 297 by 210 mm.
    d->dmPaperLength = 2970;
    d->dmPaperWidth = 2100;
    d->dmPrintQuality = quality;
    return dm;
}

class PsDocEvents : public ::testing::Test {
  protected:
    PsDocEvents() : state(&view) { render.devmode = RenderDevmode(); }

    // Passes the device context and nothing else: no input record, no output buffer and no core
    // driver helper. Events that need a record have to be dispatched directly.
    int Event(int event) {
        return state.DispatchEvent(event, render.dc(), 0, nullptr, 0, nullptr, nullptr);
    }

    FakeRender render;
    // Must stay declared before the state. Members are initialised in this order, so with the two
    // swapped the nullptr here would overwrite the pointer that MakeView has just stored.
    pswmtest::PsManager* view = nullptr;
    PsState state;
};

// The foreground block of the fixture's text watermark: the whole sheet's
// coordinates, then the call of the procedure defined with the first page.
const char kForeground[] =
    "gsave\r\n"
    "initclip\r\n"
    "initmatrix\r\n"
    "0 842 translate\r\n"
    "0.12 -0.12 scale\r\n"
    "94 94 4772 6827 rectclip\r\n"
    "DrawWatermark\r\n"
    "grestore\r\n";
// The procedure is put into globaldict under global allocation, since a PostScript restore at the
// end of a page would discard a definition made in local memory. currentglobal leaves the old mode
// on the stack, and the closing setglobal takes it back from there.
const char kProcedure[] =
    "\r\n"
    "currentglobal true setglobal globaldict /DrawWatermark {\r\n"
    "gsave\r\n"
    "<drawing>"
    "grestore} put setglobal\r\n";

TEST_F(PsDocEvents, FirstPageSendsThreeTextsAndLaterPagesTwo) {
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);

    const std::vector<Chunk> chunks = Chunks(render);
    struct Want {
        WORD point;
        WORD page;
        std::string text;
    };
    // Point 17 is the end of the document set-up, 102 the end of a page's set-up and 105 the place
    // before showpage. With a foreground watermark the text at 102 is empty, but it is still sent.
    // The procedure goes out with page 0 alone, which makes 3 + 2 + 2 = 7 chunks.
    const std::vector<Want> want = {
        {102, 0, ""},          {17, 0, kProcedure}, {105, 0, kForeground}, {102, 1, ""},
        {105, 1, kForeground}, {102, 2, ""},        {105, 2, kForeground},
    };
    // An assertion that stops the test, because the loop reads both lists with the same index.
    ASSERT_EQ(chunks.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        // The size does not follow the text: an empty text fills a whole chunk just as a long one
        // does.
        EXPECT_EQ(chunks[i].size, kPsInjectionChunkSize);
        EXPECT_EQ(chunks[i].continuation, 0u);
        EXPECT_EQ(chunks[i].version, 0x10000u);
        EXPECT_EQ(chunks[i].point, want[i].point);
        EXPECT_EQ(chunks[i].page, want[i].page);
        EXPECT_EQ(chunks[i].text, want[i].text);
    }
    // The chunks number the pages from 0, so after pages 0, 1 and 2 the counter stands at 3.
    EXPECT_EQ(state.GetPageCounter(), 3);
    // One generator per page, none left over, each given the description's
    // printable area of the kept DEVMODE's paper.
    EXPECT_EQ(state.generators.made, 3);
    EXPECT_EQ(state.generators.alive, 0);
    ASSERT_FALSE(state.generators.areas.empty());
    EXPECT_EQ(state.generators.areas[0].left, 4000);
    // The area is in thousandths of a millimetre. At 600 dots per inch 4000 gives 94.49 and 293000
    // gives 6921.26, which matches the clip in kForeground: it starts at 94 and ends at 94 + 6827
    // = 6921.
    EXPECT_EQ(state.generators.areas[0].bottom, 293000);
    // The render side's DEVMODE was fetched once (its size, then its bytes).
    EXPECT_EQ(render.Count(kEscapeModeQuery, kModeQueryDevmodePS), 2u);
    // The view was given the DEVMODE at its full length, driver part included, and not just the
    // public structure.
    EXPECT_EQ(view->lastDevmodeSize, RenderDevmode().size());
}

TEST_F(PsDocEvents, ASecondDocumentOnTheDeviceContextDefinesTheProcedureAgain) {
    // The procedure lives in a document's own set-up: a second document
    // that only called it would call a routine its job never defined.
    for (int document = 0; document < 2; ++document) {
        // This event starts the page count again. Without it the second round would carry on with
        // pages 2 and 3 and send no text at point 17.
        Event(DOCUMENTEVENT_STARTDOCPRE);
        EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
        EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
    }
    std::vector<std::pair<WORD, WORD>> sent;  // point, page
    for (const Chunk& chunk : Chunks(render)) sent.emplace_back(chunk.point, chunk.page);
    const std::vector<std::pair<WORD, WORD>> document = {
        {102, 0}, {17, 0}, {105, 0}, {102, 1}, {105, 1}};
    std::vector<std::pair<WORD, WORD>> want = document;
    want.insert(want.end(), document.begin(), document.end());
    EXPECT_EQ(sent, want);
    // Two and not four, since the count belongs to the document and not to the device context.
    EXPECT_EQ(state.GetPageCounter(), 2);
}

// The two page points swap roles: the call of the procedure moves to the page set-up and the empty
// text to showpage. The count stays at three because a first page also sends the procedure.
TEST_F(PsDocEvents, BackgroundTextGoesToThePageSetUp) {
    view->SetCurrent("WatermarkOptions", "Background");
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
    const std::vector<Chunk> chunks = Chunks(render);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].point, PSINJECT_ENDPAGESETUP);
    EXPECT_NE(chunks[0].text.find("DrawWatermark"), std::string::npos);
    EXPECT_EQ(chunks[2].point, PSINJECT_SHOWPAGE);
    EXPECT_EQ(chunks[2].text, "");
}

TEST_F(PsDocEvents, PagesWithoutTextsStillCount) {
    struct Case {
        const char* name;
        void (*spoil)(pswmtest::PsManager&);
    };
    // Each entry takes away one thing that the drawing needs: the watermark's name, the paper, the
    // paper's printable area, or one of the area's four words.
    const Case cases[] = {
        {"no watermark", [](pswmtest::PsManager& m) { m.SetCurrent("wmName", ""); }},
        {"no paper in the DEVMODE",
         [](pswmtest::PsManager& m) { m.devmodeOptions.erase("PaperSize"); }},
        {"paper without printable area",
         [](pswmtest::PsManager& m) { m.devmodeOptions["PaperSize"] = "Letter"; }},
        {"area of three words",
         [](pswmtest::PsManager& m) {
             m.SetOptionAttribute("PaperSize", "A4", "ImageableArea", {"1", "2", "3"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's members of the same kind, so that each case starts with an empty
        // call log, page 0 and an unspoiled view.
        FakeRender render;
        render.devmode = RenderDevmode();
        pswmtest::PsManager* m = nullptr;
        PsState state(&m);
        c.spoil(*m);
        for (int page = 0; page < 2; ++page)
            EXPECT_EQ(state.DispatchEvent(DOCUMENTEVENT_STARTPAGE, render.dc(), 0, nullptr, 0,
                                          nullptr, nullptr),
                      DOCUMENTEVENT_SUCCESS);
        // The event succeeds and the page counts although nothing is sent. A watermark that cannot
        // be drawn must not stop the print job.
        EXPECT_EQ(render.Count(kEscapePsInjection), 0u);
        EXPECT_EQ(state.GetPageCounter(), 2);
        EXPECT_EQ(state.generators.made, 0);
        // The buffer is made when there is something to send, so pages without texts do not
        // allocate it.
        EXPECT_FALSE(state.HasInjectionBuffer());
    }
}

TEST_F(PsDocEvents, TextsAreCutIntoWholeChunks) {
    // SendInjection takes no device context argument. The state has to learn it from an event
    // first, or there would be nowhere to send the texts.
    Event(DOCUMENTEVENT_CREATEDCPOST);  // the device context
    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // text bytes of each chunk
    };
    // A chunk carries at most 65535 text bytes, so 65536 bytes need a second chunk for the last
    // one. An exact multiple such as 131070 ends without an extra empty chunk, while an empty text
    // still makes one.
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {65535, {65535}},
        {65536, {65535, 1}},
        {2 * 65535, {65535, 65535}},
        {2 * 65535 + 7, {65535, 65535, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        render.calls.clear();
        std::string text(c.length, 'x');
        // The letters repeat every 26 bytes, and 65535 leaves a remainder of 15. The second chunk
        // therefore starts with p and not with a, so a piece sent twice or out of order shows up
        // in the joined text.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        state.SendInjection(PSINJECT_SHOWPAGE, text, 0x1234);
        const std::vector<Chunk> chunks = Chunks(render);
        ASSERT_EQ(chunks.size(), c.pieces.size());
        std::string joined;
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].size, kPsInjectionChunkSize);
            // Holds for a full piece too: 65535 text bytes still leave room for the closing zero.
            EXPECT_TRUE(chunks[i].endsInZero);
            // The first chunk of a text has 0 here and each following one has 1, while point and
            // page repeat in all of them.
            EXPECT_EQ(chunks[i].continuation, i == 0 ? 0u : 1u);
            EXPECT_EQ(chunks[i].point, PSINJECT_SHOWPAGE);
            EXPECT_EQ(chunks[i].page, 0x1234);
            EXPECT_EQ(chunks[i].text.size(), c.pieces[i]);
            joined += chunks[i].text;
        }
        EXPECT_EQ(joined, text);
    }
    // An empty text's data area is wholly zero, whatever an earlier chunk
    // left in the reused buffer.
    render.calls.clear();
    state.SendInjection(PSINJECT_ENDSETUP, "", 0);
    ASSERT_EQ(render.calls.size(), 1u);
    const Bytes& input = render.calls[0].input;
    EXPECT_TRUE(std::all_of(input.begin() + kPsInjectionHeaderSize, input.end(),
                            [](BYTE b) { return b == 0; }));
}

TEST_F(PsDocEvents, ImageableAreaIsReorderedFromTheDescription) {
    Event(DOCUMENTEVENT_STARTPAGE);  // keeps the render side's DEVMODE
    LONG area[4] = {};
    // The description gives bottom, top, right, left, while the result is left, top, right,
    // bottom. So the first and last words change places: 264400 ends up in area[3] and 12000 in
    // area[0].
    view->SetOptionAttribute("PaperSize", "A4", "ImageableArea",
                             {"264400", "15000", "203900", "12000"});
    ASSERT_TRUE(state.GetImageableArea(area));
    EXPECT_EQ(area[0], 12000);
    EXPECT_EQ(area[1], 15000);
    EXPECT_EQ(area[2], 203900);
    EXPECT_EQ(area[3], 264400);

    // Words read as far as they are decimal; a run of digits too long for
    // 32 bits is held at the limit rather than wrapped.
    view->SetOptionAttribute("PaperSize", "A4", "ImageableArea",
                             {"99999999999999", "-15.5", "+7mm", "x1"});
    // The same reordering applies: the overlong first word arrives in area[3] as 2147483647, and
    // x1, which does not start with a digit, arrives in area[0] as 0.
    ASSERT_TRUE(state.GetImageableArea(area));
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[1], -15);
    EXPECT_EQ(area[2], 7);
    EXPECT_EQ(area[3], 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
    // cannot be written as one negated literal.
    EXPECT_EQ(ParseDecimalWord("-99999999999999"), -2147483647 - 1);
}

TEST_F(PsDocEvents, ResetInsideTheDocumentIsCaughtUpAtTheNextPage) {
    Event(DOCUMENTEVENT_STARTPAGE);
    ASSERT_NE(state.GetKeptDevmode(), nullptr);
    EXPECT_EQ(state.GetKeptDevmode()->dmPrintQuality, 600);
    render.devmode = RenderDevmode(300);
    Event(DOCUMENTEVENT_RESETDCPOST);
    // The reset event just marks the state. The DEVMODE with 300 dots per inch is fetched by the
    // next STARTPAGE, which also clears the mark.
    EXPECT_TRUE(state.IsResetPending());
    EXPECT_EQ(Event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
    EXPECT_FALSE(state.IsResetPending());
    EXPECT_EQ(state.GetKeptDevmode()->dmPrintQuality, 300);
    // Two fetches, each asking for the size and then for the bytes.
    EXPECT_EQ(render.Count(kEscapeModeQuery, kModeQueryDevmodePS), 4u);
}

// DEVMODEs in the PostScript layout: the core part's size 114 bytes behind
// the public part, read only when the driver part reaches beyond 116.
TEST(PsDevmodeLayout, CorePartAndPrivateBlock) {
    pswmtest::PsManager* view = nullptr;
    PsState state(&view);
    struct Case {
        const char* name;
        Bytes devmode;
        WORD coreSize;
        bool block;
    };
    Bytes unsigned116 = detest::MakeDevmode(116, 114, 0, 64);
    // 116 bytes: no size word, so the block is right behind the public part
    // even where bytes 114 and 115 hold something.
    unsigned116[sizeof(DEVMODEW) + 114] = 0x50;
    // One byte more than 116 is enough for the word at 114 to count. It now reads 0x50, so the
    // block is looked for at offset 80 of the driver part, where none is found.
    Bytes unsigned117 = detest::MakeDevmode(117, 114, 0, 64);
    unsigned117[sizeof(DEVMODEW) + 114] = 0x50;
    Bytes unsigned117Block = detest::MakeDevmode(200, 114, 120, 80);
    Bytes noSignature = detest::PsDevmode();
    // Overwrites the four bytes at offset 4 of the block behind the 120-byte core part. The core
    // size still reads as 120, but without its signature the block is not accepted.
    detest::Put32(noSignature, sizeof(DEVMODEW) + 120 + 4, 0x12345678);
    // A core part of 290 bytes in a driver part of 300 leaves ten bytes, in which no block is
    // recognised.
    Bytes outside = detest::MakeDevmode(300, 114, 290, 0);
    const Case cases[] = {
        {"116", unsigned116, 0, true},
        {"117 reads the word", unsigned117, 0x50, false},
        {"block behind a core part", unsigned117Block, 120, true},
        {"no signature", noSignature, 120, false},
        {"core part reaching the end", outside, 290, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DEVMODEW* dm = reinterpret_cast<const DEVMODEW*>(c.devmode.data());
        EXPECT_EQ(state.GetCorePrivateSize(dm), c.coreSize);
        state.KeepDevmode(dm, false);
        if (c.block) {
            ASSERT_NE(state.GetPrivateBlock(), nullptr);
            // The distance is measured in the kept DEVMODE and not in the case's own bytes, so the
            // block pointer must point into the state's copy.
            EXPECT_EQ(
                state.GetPrivateBlock() - reinterpret_cast<const BYTE*>(state.GetKeptDevmode()),
                static_cast<ptrdiff_t>(sizeof(DEVMODEW) + c.coreSize));
        } else {
            EXPECT_EQ(state.GetPrivateBlock(), nullptr);
        }
    }
    EXPECT_EQ(state.GetDevmodeQueryCode(), 4u);
}

}  // namespace
