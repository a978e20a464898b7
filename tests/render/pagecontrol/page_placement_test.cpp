/*
 * Checks the PCL XL operators written for session start, page begin, page placement, page end and
 * overlay forms by decoding the produced stream. A page is either written directly or recorded in
 * the page store, where page begins, placements and page ends become marks that a replay turns
 * into operators again. The device record carries the shared state: page state bits gate the
 * writing, store flags choose between marks and bytes, and the placement cache suppresses repeats.
 * The form tests replace the device item query with one of their own, which supplies the folder
 * and the form names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/encoder_fixture.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"
#include "render/pclxl/placement_cache.h"
#include "resfile.h"

using namespace Zqpf;
using pclxl_test::Stream;

namespace {

class PagePlacementTest : public EncoderTest {
  protected:
    void SetUp() override {
        EncoderTest::SetUp();
        // The writers look at these bits. A later test takes two of them away to show what is
        // refused before the job is initialised.
        pdev.page.pageState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
        ASSERT_EQ(InitJobInfoRecord(&pdev), 0);
        // An empty cache makes the first placement of a test go out in full.
        ResetPlacementCache(&pdev);
    }
    void TearDown() override { TempFileDelete(&pdev.output->storeFile); }

    // Records a page into the store with page begins, page ends and
    // placements as marks, the way the sheet state machine stores a side.
    void StorePage(WORD page, const PageTransform& placement) {
        OutputStream* s = pdev.output.get();
        if (page == 0) {
            ASSERT_EQ(PageStoreCreate(s, 0, kPageRecordSize, 4), 0);
        }
        ASSERT_EQ(PageStoreBeginPage(s, page), 0);
        // The three mark flags turn page begin, placement and page end into marks. The rectangle
        // has no such flag and is stored as plain stream bytes.
        pdev.page.storeControl = kStoreActive | kStoreCurrentPage | kStorePageBeginMarks |
                                 kStoreEndPageMarks | kStorePlacementMarks;
        ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 2, 9, 0, 0), 0);
        ASSERT_EQ(WriteLogicalPagePlacement(&pdev, placement), 0);
        ASSERT_EQ(PxlRectangle(&pdev, POINTL{1, 2}, POINTL{30, 40}), 0);
        ASSERT_EQ(WriteEndPage(&pdev), 0);
        ASSERT_EQ(PageStoreEndPage(s), 0);
        // Recording ends here, but the store stays active so that its pages can be replayed.
        pdev.page.storeControl = kStoreActive;
        // The fixture's sink is the file.
        s->mode = kOutputFile;
    }

    // Collects the text of attribute 0x81 from the Comment operators, in stream order.
    static std::vector<std::string> Comments(const Stream& s) {
        std::vector<std::string> texts;
        for (const auto& op : s.operators)
            if (op.Name() == "Comment") texts.push_back(op.At(0x81).value.Text());
        return texts;
    }
};

TEST_F(PagePlacementTest, SessionOpensWithUnitsAndDataSourceThenThePendingBlock) {
    const BYTE pending[] = {0x44};  // an EndPage byte stands for the header's block
    pdev.pendingSessionBytes.assign(pending, pending + 1);
    // The pending bytes go out after the two session operators and are emptied, so they cannot be
    // sent twice.
    ASSERT_EQ(WriteBeginSession(&pdev), 0);
    EXPECT_TRUE(pdev.pendingSessionBytes.empty());
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(), (std::vector<std::string>{"BeginSession", "OpenDataSource", "EndPage"}));
    const auto& units = s.operators[0].At(0x89).value;
    EXPECT_EQ(units.tag, 0xD1);
    ASSERT_EQ(units.numbers.size(), 2u);
    EXPECT_GT(units.numbers[0], 0);
    EXPECT_EQ(s.operators[0].At(0x86).value.numbers, (std::vector<double>{0}));
    ASSERT_NE(s.operators[0].Find(0x8F), nullptr);
    EXPECT_EQ(s.operators[1].At(0x88).value.numbers, (std::vector<double>{0}));
    EXPECT_EQ(s.operators[1].At(0x82).value.numbers, (std::vector<double>{1}));
}

// The colour value 0x22 gives "ZQPC=03", 0x01 gives "ZQPC=01", and 0x03 gives no such comment. The
// direction comment is present in all three rows; direction code 5 comes out as 00.
TEST_F(PagePlacementTest, PageBeginCommentsFollowColourAndDirection) {
    struct Case {
        BYTE colour;
        DWORD direction;
        std::vector<std::string> comments;
    } cases[] = {
        {0x22, 3, {"ZQPC=03", "ZQDD=03"}},
        {0x01, 1, {"ZQPC=01", "ZQDD=01"}},
        {0x03, 5, {"ZQDD=00"}},
    };
    for (const auto& c : cases) {
        SetUp();
        pdev.page.directionCode = c.direction;
        ASSERT_EQ(EmitPageBegin(&pdev, c.colour, 1, 9, 0, 0), 0);
        const Stream s = Decoded();
        EXPECT_EQ(Comments(s), c.comments) << int{c.colour};
        EXPECT_EQ(s.Names().back(), "BeginPage");
        // The size code 9 and the source 1 from the call above come back as attributes 0x25 and
        // 0x26.
        EXPECT_EQ(s.operators.back().At(0x25).value.numbers, (std::vector<double>{9}));
        EXPECT_EQ(s.operators.back().At(0x26).value.numbers, (std::vector<double>{1}));
    }
    // One page entry per page begin.
    EXPECT_EQ(pdev.jobInfo->pages->Count(), 3u);
}

TEST_F(PagePlacementTest, CustomSizeGoesOutInMillimetresAndColourSetIsAnnounced) {
    pdev.page.colorSetWord = 1;
    pdev.page.colorSetKind = 2;
    pdev.page.colorSetFlag = 1;
    ASSERT_EQ(EmitPageBegin(&pdev, 1, 1, kMediaSizeCustom, 100.0f, 150.0f), 0);
    const Stream s = Decoded();
    // The colour and direction comments take positions 0 and 1, which puts BeginPage at 2.
    const auto& begin = s.operators[2];
    ASSERT_EQ(begin.Name(), "BeginPage");
    EXPECT_EQ(begin.At(0x2F).value.numbers, (std::vector<double>{100, 150}));
    EXPECT_EQ(begin.At(0x30).value.numbers, (std::vector<double>{1}));
    // A custom page carries its measures in 0x2F, with 0x30 for their unit, and must not name a
    // size code as well.
    EXPECT_EQ(begin.Find(0x25), nullptr);
    EXPECT_EQ(Comments(s).back(), std::string("EJ\x02\x44"));
}

TEST_F(PagePlacementTest, RefusedBeforeTheJobStartedAndSilentForFormCreation) {
    // Without the initialised bit, page begin and page end fail, while a placement is skipped
    // quietly with 0.
    pdev.page.pageState = kPageStateStarted;
    EXPECT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), -1);
    EXPECT_EQ(WriteEndPage(&pdev), -1);
    EXPECT_EQ(WritePhysicalPageBegin(nullptr, 1, 1, 9, 0, 0), -1);
    PageTransform t;
    EXPECT_EQ(WriteLogicalPagePlacement(&pdev, t), 0);  // nothing yet
    EXPECT_EQ(Bytes(), "");
    pdev.page.pageState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
    // With form registration on, the page begin succeeds without sending a byte.
    pdev.jobSettings.overlayRegistration = 1;
    ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), 0);
    EXPECT_EQ(Bytes(), "");
}

TEST_F(PagePlacementTest, SamePlacementIsSentOnceUntilTheCacheIsReset) {
    PageTransform t;
    t.tx = 100;
    ASSERT_EQ(WriteLogicalPagePlacement(&pdev, t), 0);
    // An equal placement matches the cached one and adds nothing, so the count stays at five
    // operators. After the reset the same five go out again, which makes ten.
    ASSERT_EQ(WriteLogicalPagePlacement(&pdev, t), 0);
    const size_t once = Decoded().operators.size();
    EXPECT_EQ(once, 5u);  // rotation, default CTM, origin, scale, rotation
    ResetPlacementCache(&pdev);
    ASSERT_EQ(WriteLogicalPagePlacement(&pdev, t), 0);
    EXPECT_EQ(Decoded().operators.size(), 2 * once);
    ASSERT_EQ(WriteEndPage(&pdev), 0);
    EXPECT_EQ(Decoded().Names().back(), "EndPage");
}

TEST_F(PagePlacementTest, StoredPageReplaysWithItsPageBeginPlacementAndEnd) {
    PageTransform placement;
    placement.tx = 50;
    StorePage(0, placement);
    // While recording, only the graphics-state bracket reached the stream
    // of the page: the rest are marks.
    EXPECT_EQ(Decoded().Names(), (std::vector<std::string>{}));

    ASSERT_EQ(ReplayStoredPage(&pdev, 0, kReplayPageBegins | kReplayEndPages | kReplayPlacements,
                               nullptr, kNoStoredPage, 0, kNoTrayOverride),
              0);
    // A replay does not use up the stored page: the second one yields the same operators.
    ASSERT_EQ(ReplayStoredPage(&pdev, 0, kReplayPageBegins | kReplayEndPages | kReplayPlacements,
                               nullptr, kNoStoredPage, 0, kNoTrayOverride),
              0);
    const Stream s = Decoded();
    // The stored bytes supply PushGS, Rectangle and PopGS. The page begin mark becomes the two
    // comments and BeginPage, the placement mark the five operators from SetPageRotation on, and
    // the end mark EndPage.
    std::vector<std::string> one = {"Comment",       "Comment",         "BeginPage",
                                    "PushGS",        "SetPageRotation", "SetPageDefaultCTM",
                                    "SetPageOrigin", "SetPageScale",    "SetPageRotation",
                                    "Rectangle",     "PopGS",           "EndPage"};
    std::vector<std::string> both = one;
    both.insert(both.end(), one.begin(), one.end());
    // The placement goes out on both replays: the cache does not compare
    // while a stored page is replayed.
    EXPECT_EQ(s.Names(), both);
    // Comparing is switched on again after a replay, so directly written placements are still sent
    // once.
    EXPECT_EQ(pdev.placement.compare, 1u);
    // Recording added no entry to the job record; each of the two replays added one.
    EXPECT_EQ(pdev.jobInfo->pages->Count(), 2u);

    // Without the end-of-page flag the page is left open for a companion.
    ASSERT_EQ(
        ReplayStoredPage(&pdev, 0, kReplayPlacements, nullptr, kNoStoredPage, 0, kNoTrayOverride),
        0);
    EXPECT_EQ(Decoded().Names().back(), "PopGS");
    // Passing page 0 in place of kNoStoredPage, with a null pointer before it, is refused.
    EXPECT_EQ(ReplayStoredPage(&pdev, 0, 1, nullptr, 0, 0, kNoTrayOverride), -1);
}

TEST_F(PagePlacementTest, RenderStoredPagesEndsReplaysAndDiscards) {
    OutputStream* s = pdev.output.get();
    ASSERT_EQ(PageStoreCreate(s, 0, kPageRecordSize, 1), 0);
    ASSERT_EQ(PageStoreBeginPage(s, 0), 0);
    // Just page begins become marks here. The page is also left open, because ending it is part of
    // what RenderStoredPages does.
    pdev.page.storeControl = kStoreActive | kStoreCurrentPage | kStorePageBeginMarks;
    ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 2, 9, 0, 0), 0);
    ASSERT_EQ(PxlRectangle(&pdev, POINTL{1, 2}, POINTL{30, 40}), 0);
    // Colour was found while the page was held: its page begin says so.
    pdev.jobRun.pageColorMode = 2;
    ASSERT_EQ(RenderStoredPages(&pdev), 0);
    s->mode = kOutputFile;
    // Cleared store flags mean later output goes straight to the stream again.
    EXPECT_EQ(pdev.page.storeControl, 0u);
    const Stream decoded = Decoded();
    ASSERT_FALSE(decoded.operators.empty());
    EXPECT_EQ(decoded.operators[0].At(0x81).value.Text(), "ZQPC=03");
    EXPECT_EQ(Decoded().Names(),
              (std::vector<std::string>{"Comment", "Comment", "BeginPage", "PushGS", "Rectangle"}));
}

TEST_F(PagePlacementTest, MarksOfTheWrongLengthOrAnUnknownKindEndTheReplay) {
    struct Case {
        WORD kind;
        // The first three kinds are known but have a length that does not fit them; kind 9 is
        // unknown, whatever its length.
        WORD length;
    } cases[] = {{kMarkPlacement, 10}, {kMarkPageBegin, 4}, {kMarkEndPage, 2}, {9, 0}};
    OutputStream* s = pdev.output.get();
    ASSERT_EQ(PageStoreCreate(s, 0, kPageRecordSize, 4), 0);
    pdev.page.storeControl = kStoreActive;
    const BYTE data[16] = {};
    WORD page = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(PageStoreBeginPage(s, page), 0);
        ASSERT_EQ(PxlRectangle(&pdev, POINTL{1, 2}, POINTL{30, 40}), 0);
        // The store accepts any kind and length given here. The check happens at replay, which is
        // why this call succeeds and the replay below fails.
        ASSERT_EQ(PageStoreMark(s, c.kind, c.length, data), 0);
        ASSERT_EQ(PageStoreEndPage(s), 0);
        s->mode = kOutputFile;
        EXPECT_EQ(ReplayStoredPage(&pdev, page, 0x1F, nullptr, kNoStoredPage, 0, kNoTrayOverride),
                  -1)
            << c.kind;
        // Each bad mark gets a page of its own, so one failure cannot hide the next.
        ++page;
    }
    // A page the store does not hold.
    EXPECT_EQ(ReplayStoredPage(&pdev, 7, 0x1F, nullptr, kNoStoredPage, 0, kNoTrayOverride), -1);
    // Every byte that did go out still decodes.
    Decoded();
}

TEST_F(PagePlacementTest, FormFilePathsGetTheirExtensionWithinTheLimit) {
    pfres::ResourceContent content;
    // String 26103 is the extension without its dot; the path builder puts the dot in.
    content.strings.push_back(pfres::StringItem{26103, 0, u"frm"});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(PfHostPath(u"C:\\strings.dll"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Loaded as data, because the file is written from resources alone and has no code to run.
    HMODULE strings = LoadLibraryExW(u"C:\\strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    pdev.output->resourceLibrary = strings;

    std::u16string path;
    ASSERT_TRUE(BuildFormFilePath(u"C:\\forms\\a", &pdev, &path));
    EXPECT_EQ(path, u"C:\\forms\\a.frm");
    ASSERT_TRUE(BuildFormFilePath(u"\\\\host\\share\\b", &pdev, &path));
    EXPECT_EQ(path, u"\\\\host\\share\\b.frm");
    // A bare name needs the form folder, which this record cannot name.
    EXPECT_FALSE(BuildFormFilePath(u"a", &pdev, &path));
    // 257 characters and ".frm" pass 260; 256 and ".frm" just fit.
    const std::u16string longName = u"C:\\" + std::u16string(254, u'x');
    EXPECT_FALSE(BuildFormFilePath(longName.c_str(), &pdev, &path));
    EXPECT_TRUE(BuildFormFilePath(longName.substr(0, 256).c_str(), &pdev, &path));
    EXPECT_EQ(path.size(), 260u);
    EXPECT_FALSE(BuildFormFilePath(nullptr, &pdev, &path));
    // The pointer is cleared before the module is freed, so the record does not keep a dead handle
    // during teardown.
    pdev.output->resourceLibrary = nullptr;
    FreeLibrary(strings);
}

// ---- Overlay forms: items from a query of the test's own ----------------

const char16_t* g_formFolder = u"C:\\forms";
// Tests change these names to try bad ones and must put them back, since globals outlive a single
// test.
const char16_t* g_overlayName = u"logo";
const char16_t* g_formToCreate = u"new";

// Answers three item ids with text and reports the others as not available, so a form test depends
// on no real device data.
DWORD FormQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    const char16_t* text = nullptr;
    switch (id) {
        case 1829:
            text = g_formFolder;
            break;
        case 340:
            text = g_overlayName;
            break;
        case 338:
            text = g_formToCreate;
            break;
        default:
            return kDeviceItemNotAvailable;
    }
    *type = 6;
    *length = 0;
    // The slot receives the pointer, not the characters. The text must therefore outlive the
    // query, which the literals behind the globals do.
    std::memcpy(slot, &text, sizeof text);
    return kDeviceItemOk;
}

class OverlayFormTest : public PagePlacementTest {
  protected:
    void SetUp() override {
        PagePlacementTest::SetUp();
        // The query function is global to the process, so TearDown has to restore the real one or
        // later tests would read these form names.
        SetQueryDeviceItemFunction(&FormQuery);
        pfres::ResourceContent content;
        content.strings.push_back(pfres::StringItem{26103, 0, u"frm"});
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
        std::ofstream(PfHostPath(u"C:\\strings.dll"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        strings_ = LoadLibraryExW(u"C:\\strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(strings_, nullptr);
        pdev.output->resourceLibrary = strings_;
        // CreateDirectoryW fails for a folder that exists, so this also asserts that the test
        // starts without old forms.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\forms", nullptr));
        // Switches the overlay on for page begins; without a form file in place a test has to
        // write one first.
        pdev.jobSettings.overlayStream = 1;
    }
    void TearDown() override {
        SetQueryDeviceItemFunction(&QueryDeviceItem);
        pdev.output->resourceLibrary = nullptr;
        FreeLibrary(strings_);
        PagePlacementTest::TearDown();
    }
    // The file name is the overlay name "logo" plus the extension from the string library, the
    // path the page begin looks for.
    static void WriteForm(const std::string& bytes) {
        std::ofstream(PfHostPath(u"C:\\forms\\logo.frm"), std::ios::binary) << bytes;
    }
    HMODULE strings_ = nullptr;
};

TEST_F(OverlayFormTest, TheFormIsDefinedOnceAndExecutedOnEveryPage) {
    WriteForm("FORMDATA");
    ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), 0);
    ASSERT_EQ(WriteEndPage(&pdev), 0);
    // Moves on to the second page, for which the form is executed but not defined again.
    pdev.jobRun.physicalPage = 1;
    ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), 0);
    const Stream s = Decoded();
    // The definition, BeginStream to EndStream, stands before the first page. Each page then runs
    // it inside its own PushGS and PopGS, so the form's graphics state does not leak into the
    // page.
    EXPECT_EQ(s.Names(), (std::vector<std::string>{
                             "BeginStream", "ReadStream", "EndStream", "Comment", "Comment",
                             "BeginPage", "PushGS", "ExecStream", "PopGS", "EndPage", "Comment",
                             "Comment", "BeginPage", "PushGS", "ExecStream", "PopGS"}));
    // The declared length equals the file's size: "FORMDATA" has 8 bytes.
    EXPECT_EQ(s.operators[1].At(0x8C).value.numbers, (std::vector<double>{8}));
    ASSERT_TRUE(s.operators[1].data.has_value());
    EXPECT_EQ(*s.operators[1].data, "FORMDATA");
    EXPECT_EQ(s.operators[0].At(0x8B).value.Text(), "MACRO");
}

TEST_F(OverlayFormTest, AnEmptyFormSendsNothingAndIsDeleted) {
    WriteForm("");
    ASSERT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), 0);
    // An empty form leaves an ordinary page begin, with neither a definition nor an ExecStream.
    EXPECT_EQ(Decoded().Names(), (std::vector<std::string>{"Comment", "Comment", "BeginPage"}));
    EXPECT_EQ(GetFileAttributesW(u"C:\\forms\\logo.frm"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OverlayFormTest, AFormNameThatLeavesTheFolderIsRefused) {
    WriteForm("FORMDATA");
    // The names try a parent folder, a subfolder, the bare parent and a drive prefix. All are
    // refused although a valid logo.frm exists.
    for (const char16_t* name : {u"..\\logo", u"sub/logo", u"..", u"D:logo"}) {
        g_overlayName = name;
        EXPECT_EQ(WritePhysicalPageBegin(&pdev, 1, 1, 9, 0, 0), -1);
    }
    // EXPECT_EQ in the loop does not leave the test, so the name is restored even after a failure.
    g_overlayName = u"logo";
    // The refusal comes before any output, so no half-written page is left in the stream.
    EXPECT_EQ(Bytes(), "");
}

TEST_F(OverlayFormTest, FormCreationSendsTheOutputIntoTheFormFile) {
    // Starts from printer mode, so that the change to file mode below is visible.
    pdev.output->mode = kOutputPrinter;
    ASSERT_EQ(OpenFormCreationOutput(&pdev), 0);
    EXPECT_EQ(pdev.output->mode, kOutputFile);
    // From here on a failed write reports the overlay message instead of the default text.
    EXPECT_EQ(pdev.output->messageTextId, kWriteErrorOverlayTextId);
    ASSERT_EQ(PxlWriteByte(&pdev, 0x44), 0);
    // A single byte stays in the buffer until flushed.
    ASSERT_EQ(OutputFlush(pdev.output.get()), 0);
    EXPECT_NE(GetFileAttributesW(u"C:\\forms\\new.frm"), INVALID_FILE_ATTRIBUTES);
    // The name of a form to be created is checked like that of one to be read, so output cannot be
    // sent outside the form folder.
    g_formToCreate = u"..\\..\\evil";
    EXPECT_EQ(OpenFormCreationOutput(&pdev), -1);
    g_formToCreate = u"new";
}

}  // namespace
