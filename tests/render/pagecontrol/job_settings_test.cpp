// The job's frozen settings and page layout over a table of device items,
// a fake settings manager, fake paper geometry and fake device-description
// records.

#include "render/pagecontrol/job_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../frontend/fake_settings.h"
#include "framework/jobcontrol/job_info_block.h"
#include "item_tables.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"

using namespace Zqpf;

namespace {

// ---- Shared fakes (plain function pointers reach them through globals) ----

std::map<WORD, LONG> g_items;
std::map<WORD, std::u16string> g_texts;
JobPaperGeometry g_paper;
JobPaperGeometry g_output;
int g_colorResult = 0;
bool g_hasOverride = false;
DWORD g_override = 0;
int g_resets = 0;
std::map<WORD, JobPaperRecordInfo> g_paperRecords;
std::map<std::pair<WORD, WORD>, JobMediaRecordInfo> g_mediaRecords;
std::map<std::pair<WORD, WORD>, DWORD> g_feed;
bool g_hasMarking = false;

DWORD FakeQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    return itemtest::AnswerItem(g_items, &g_texts, id, type, length, slot);
}

int g_paperResult = 0;
int Paper(RenderPDEV*, JobPaperGeometry* paper) {
    *paper = g_paper;
    return g_paperResult;
}
int Output(RenderPDEV*, JobPaperGeometry* paper) {
    *paper = g_output;
    return 0;
}
int Color(RenderPDEV*) { return g_colorResult; }
bool Override(RenderPDEV*, DWORD* mode) {
    if (!g_hasOverride) return false;
    *mode = g_override;
    g_hasOverride = false;
    return true;
}
void Reset(RenderPDEV*) { ++g_resets; }
bool Marking(RenderPDEV*, JobMarkingData* data) {
    if (!g_hasMarking) return false;
    data->settings = {1, 2};
    data->data = {3, 4, 5};
    data->outputCount = 2;
    return true;
}

bool PaperRecord(RenderPDEV*, WORD id, JobPaperRecordInfo* info) {
    const auto it = g_paperRecords.find(id);
    if (it == g_paperRecords.end()) return false;
    *info = it->second;
    return true;
}
bool MediaRecord(RenderPDEV*, WORD resource, WORD id, JobMediaRecordInfo* info) {
    const auto it = g_mediaRecords.find({resource, id});
    if (it == g_mediaRecords.end()) return false;
    *info = it->second;
    return true;
}
bool Feed(RenderPDEV*, WORD tray, WORD paper, DWORD* value) {
    const auto it = g_feed.find({tray, paper});
    if (it == g_feed.end()) return false;
    *value = it->second;
    return true;
}

// 1/18432 inch for a length in tenths of a millimetre.
LONG Units(LONG tenths) { return tenths * 18432 / 254; }

class JobSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_items = {{16, 1}, {295, 1}, {296, 0x0202}, {7, 1}, {270, 2}, {12, 1}};
        g_texts.clear();
        g_paper = {9, Units(2100), Units(2970), Units(2000), Units(2870), false};
        g_output = g_paper;
        g_colorResult = 0;
        g_paperResult = 0;
        g_hasOverride = false;
        g_resets = 0;
        g_paperRecords.clear();
        g_mediaRecords.clear();
        g_feed.clear();
        g_hasMarking = false;
        SetQueryDeviceItemFunction(&FakeQuery);
        JobControlServices services;
        services.getPaperGeometry = &Paper;
        services.getOutputPaperGeometry = &Output;
        services.createColorContext = &Color;
        services.takePageColorOverride = &Override;
        services.resetGraphicsStateForPage = &Reset;
        services.getMarkingData = &Marking;
        SetJobControlServices(services);
        JobRecordReaders readers;
        readers.paper = &PaperRecord;
        readers.media = &MediaRecord;
        readers.trayFeedDirection = &Feed;
        SetJobRecordReaders(readers);

        pdev_ = std::make_unique<RenderPDEV>();
        InitRenderPDEV(pdev_.get());
        owner_.manager = &settings_;
        owner_.jobInfo = &jobInfo_;
        pdev_->owner = &owner_;
    }
    void TearDown() override {
        ResetJobControlServices();
        SetQueryDeviceItemFunction(&QueryDeviceItem);
    }

    // A fresh document: both records cleared, then the job start.
    int Init() {
        pdev_->jobSettings = JobSettings{};
        pdev_->pageLayout = PageLayout{};
        pdev_->jobRun = JobRunState{};
        return InitJobState(pdev_.get());
    }
    int Build() {
        pdev_->jobSettings = JobSettings{};
        return BuildJobSettings(&pdev_->jobSettings, pdev_.get(), kPclXlVersionMin);
    }
    int Impose() {
        if (Build() != 0) return -1;
        pdev_->pageLayout = PageLayout{};
        return ComputeImpositionSettings(&pdev_->pageLayout, pdev_.get(), &pdev_->jobSettings);
    }
    JobSettings& S() { return pdev_->jobSettings; }
    PageLayout& L() { return pdev_->pageLayout; }

    rendertest::FakeSettings settings_;
    rendertest::FakeOwner owner_;
    CJobInfoBlock jobInfo_;
    std::unique_ptr<RenderPDEV> pdev_;
};

TEST_F(JobSettingsTest, JobStartBuildsBothRecordsAndResetsCounters) {
    pdev_->jobRun.physicalPage = 5;
    pdev_->page.directionCode = 9;
    ASSERT_EQ(InitJobState(pdev_.get()), 0);
    EXPECT_EQ(S().pclXlVersion, kPclXlVersionMin);
    EXPECT_EQ(S().colorMode, 2u);
    EXPECT_EQ(S().sidesPerSheet, 1);
    EXPECT_EQ(S().reselectTrayPerSheet, 1u);
    EXPECT_EQ(S().jobInfoComment, 1u);
    EXPECT_EQ(L().paper.width, 2100);
    EXPECT_EQ(L().paper.height, 2970);
    EXPECT_EQ(L().paper.leftOffset, 50);
    EXPECT_EQ(L().paper.marginRight, 50);
    EXPECT_EQ(L().paper.marginBottom, 50);
    EXPECT_EQ(L().fullBleed, 1u);
    EXPECT_EQ(L().output.marginLeft, 50);
    EXPECT_EQ(L().resolutionX, 600);
    EXPECT_EQ(L().resolutionY, 600);
    EXPECT_EQ(L().zoomPercent, 100);
    EXPECT_EQ(L().scaleX, 10000);
    EXPECT_EQ(L().gridColumns, 1);
    EXPECT_EQ(L().posterColumns, 1);
    EXPECT_EQ(pdev_->jobRun.physicalPage, 0u);
    EXPECT_EQ(pdev_->jobRun.physicalPageNumber, 1u);
    EXPECT_EQ(pdev_->jobRun.logicalPageCountValid, 1u);
    EXPECT_EQ(pdev_->page.directionCode, 1u);  // portrait, one-up
    EXPECT_NE(pdev_->colorPeers.pageColorMode, nullptr);
}

TEST_F(JobSettingsTest, JobStartFailures) {
    // Colour context.
    g_colorResult = -3;
    EXPECT_EQ(Init(), -1);
    g_colorResult = 0;
    // No job information.
    owner_.jobInfo = nullptr;
    EXPECT_EQ(Init(), -1);
    owner_.jobInfo = &jobInfo_;
    // An item outside its list.
    g_items[295] = 3;
    EXPECT_EQ(Init(), -1);
    g_items[295] = 1;
    // No paper geometry.
    g_paperResult = -1;
    EXPECT_EQ(Init(), -1);
    g_paperResult = 0;
    EXPECT_EQ(Init(), 0);
}

TEST_F(JobSettingsTest, ItemsOutsideTheirListsFail) {
    const struct {
        WORD item;
        LONG value;
        int result;
    } cases[] = {
        {295, 3, -1},  {295, 9, 0},       {295, 32, 0},     {295, 0, -1},
        {270, 10, -1}, {270, 9, 0},       {270, -2, -1},    {16, 4, -1},
        {16, 0, -1},   {296, 0x0203, -1}, {296, 0x0404, 0}, {321, 3, -1},
        {321, -2, -1}, {446, 3, -1},      {332, 3, -1},     {332, 2, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        g_items[c.item] = c.value;
        EXPECT_EQ(Build(), c.result) << c.item << "=" << c.value;
    }
    // Out-of-range versions are refused by the builder itself.
    EXPECT_EQ(BuildJobSettings(&S(), pdev_.get(), 0x3000000), -1);
    EXPECT_EQ(BuildJobSettings(&S(), pdev_.get(), 0x1FFFFFF), -1);
}

TEST_F(JobSettingsTest, ColourModeFollowsNearGray) {
    const struct {
        LONG mode, nearGray;
        DWORD expected;
    } cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {3, 1, 0}, {0, 0, 0}, {4, 0, 0}};
    for (const auto& c : cases) {
        g_items[270] = c.mode;
        g_items[1289] = c.nearGray;
        ASSERT_EQ(Build(), 0);
        EXPECT_EQ(S().colorMode, c.expected) << c.mode << "/" << c.nearGray;
    }
}

TEST_F(JobSettingsTest, VersionIsClamped) {
    const struct {
        LONG item;
        DWORD expected;
    } cases[] = {{0x3000000, kPclXlVersionMax},
                 {0x1000000, kPclXlVersionMin},
                 {0x2000100, 0x2000100},
                 {static_cast<LONG>(0xFFFFFFFE), kPclXlVersionMax}};
    for (const auto& c : cases) {
        g_items[8205] = c.item;
        EXPECT_EQ(GetPclXlVersion(pdev_.get()), c.expected);
    }
    EXPECT_EQ(GetPclXlVersion(nullptr), kPclXlVersionMin);
    g_items[8205] = 0x3000000;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(S().pclXlVersion, kPclXlVersionMax);
}

TEST_F(JobSettingsTest, StoreForCopies) {
    const struct {
        std::map<WORD, LONG> items;
        bool marking;
        DWORD collate, reverse, secure, store;
    } cases[] = {
        {{}, false, 0, 0, 0, 0},
        {{{12, 2}, {18, 1}}, false, 1, 0, 0, 1},
        {{{12, 1}, {18, 1}}, false, 0, 0, 0, 0},  // one copy: nothing to collate
        {{{12, 2}, {18, 1}, {8206, 1}}, false, 0, 0, 0, 0},
        {{{1312, 1}}, false, 0, 1, 0, 1},
        {{{1339, 1}}, false, 0, 0, 0, 0},  // marking without data
        {{}, true, 0, 0, 1, 1},            // data forces the marking on
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [id, value] : c.items) g_items[id] = value;
        g_hasMarking = c.marking;
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(S().collate, c.collate);
        EXPECT_EQ(S().reverseOrder, c.reverse);
        EXPECT_EQ(S().secureMarking, c.secure);
        EXPECT_EQ(S().storeForCopies, c.store);
        EXPECT_EQ(S().deferJobStart, c.secure);
    }
    EXPECT_EQ(pdev_->jobRun.markingData.size(), 3u);
    EXPECT_EQ(S().markingOutputCount, 2u);
    EXPECT_FALSE(pdev_->jobRun.forceSecureMarking);

    // The next job on the same record, started without clearing it, carries
    // neither the marking data nor the choices of the last one.
    g_hasMarking = false;
    g_items[1312] = 1;
    ASSERT_EQ(InitJobState(pdev_.get()), 0);
    g_items.erase(1312);
    ASSERT_EQ(InitJobState(pdev_.get()), 0);
    EXPECT_TRUE(pdev_->jobRun.markingData.empty());
    EXPECT_EQ(S().secureMarking, 0u);
    EXPECT_EQ(S().reverseOrder, 0u);
    EXPECT_EQ(S().storeForCopies, 0u);
}

TEST_F(JobSettingsTest, NupGrids) {
    const struct {
        LONG nup;
        WORD columns, rows;
        DWORD turned;
    } cases[] = {{1, 1, 1, 0}, {2, 1, 2, 1},  {4, 2, 2, 0}, {8, 2, 4, 1},
                 {9, 3, 3, 0}, {16, 4, 4, 0}, {32, 4, 8, 1}};
    for (const auto& c : cases) {
        for (LONG orientation : {1, 2}) {
            g_items[295] = c.nup;
            g_items[7] = orientation;
            ASSERT_EQ(Impose(), 0) << c.nup;
            EXPECT_EQ(L().gridColumns, c.columns) << c.nup;
            EXPECT_EQ(L().gridRows, c.rows) << c.nup;
            EXPECT_EQ(L().cellsTurned, c.turned) << c.nup;
            EXPECT_EQ(L().sheetLandscape, static_cast<DWORD>(orientation - 1) ^ c.turned);
        }
    }
    // N-up switches off following paper and per-sheet tray selection.
    g_items[295] = 4;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().reselectTrayPerSheet, 0u);
    EXPECT_EQ(S().outputPaperFollowsPaper, 0u);
    // Item 294 decides the document orientation before item 7.
    g_items[294] = 2;
    g_items[7] = 1;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().documentLandscape, 1u);
    g_items[294] = 3;
    EXPECT_EQ(Impose(), -1);
}

TEST_F(JobSettingsTest, ZoomLimitsAndNupReset) {
    g_items[1281] = 1;
    g_items[1283] = 1;
    const struct {
        LONG zoom;
        int result;
    } cases[] = {{24, -1}, {25, 0}, {100, 0}, {400, 0}, {401, -1}, {0, -1}};
    for (const auto& c : cases) {
        g_items[263] = c.zoom;
        EXPECT_EQ(Impose(), c.result) << c.zoom;
    }
    g_items[263] = 50;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().zoomPercent, 50);
    EXPECT_EQ(L().fit, 0u);  // zoom clears fit
    g_items[295] = 4;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().zoomOn, 0u);
    EXPECT_EQ(L().zoomPercent, 100);
    EXPECT_EQ(L().scaleX, 10000);
    g_items[1281] = 0;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().fit, 1u);
}

TEST_F(JobSettingsTest, PosterOverridesNupAndSides) {
    g_items[321] = 1;
    g_items[296] = 0x0303;
    g_items[295] = 4;
    g_items[264] = 3;
    g_items[16] = 2;
    g_items[267] = 1;
    g_items[382] = 2;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(S().poster, 1u);
    EXPECT_EQ(L().nupCount, 1);
    EXPECT_EQ(L().nupOrder, 0u);
    EXPECT_EQ(L().gridColumns, 1);
    EXPECT_EQ(L().posterColumns, 3);
    EXPECT_EQ(L().posterRows, 3);
    EXPECT_EQ(L().alignment, 0u);
    EXPECT_EQ(L().duplexKind, 0u);
    EXPECT_EQ(L().bindingEdge, 0u);
    // A damaged poster grid in the settings record fails the imposition.
    S().posterColumns = 5;
    EXPECT_EQ(ComputeImpositionSettings(&L(), pdev_.get(), &S()), -1);
    S().posterColumns = 0;
    EXPECT_EQ(ComputeImpositionSettings(&L(), pdev_.get(), &S()), -1);
}

TEST_F(JobSettingsTest, DuplexBindingAndHalfTurn) {
    const struct {
        LONG sides;
        DWORD duplex;
    } sides[] = {{1, 0}, {2, 2}, {3, 1}};
    for (const auto& c : sides) {
        g_items[16] = c.sides;
        ASSERT_EQ(Impose(), 0);
        EXPECT_EQ(L().duplexKind, c.duplex);
    }
    g_items[16] = 2;
    const struct {
        LONG item;
        DWORD edge;
    } edges[] = {{0, 0}, {1, 1}, {3, 1}, {2, 2}, {7, 2}, {4, 4}, {8, 4}, {5, 3}, {6, 3}};
    g_items[268] = 120;
    for (const auto& c : edges) {
        g_items[267] = c.item;
        ASSERT_EQ(Impose(), 0);
        EXPECT_EQ(L().bindingEdge, c.edge) << c.item;
        EXPECT_EQ(L().frontBindingMargin, c.edge ? 120 : 0);
    }
    g_items[267] = 9;
    EXPECT_EQ(Impose(), -1);
    g_items[267] = 0;
    g_items[437] = 3;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().halfTurnKind, 3);
    g_items[437] = 4;
    EXPECT_EQ(Impose(), -1);
    g_items[437] = 0;
    g_items[264] = 7;
    EXPECT_EQ(Impose(), -1);
}

TEST_F(JobSettingsTest, BookletCreepAndDirection) {
    g_items[321] = 2;
    g_items[322] = 1;
    g_items[480] = 1;
    g_items[4371] = 90;
    settings_.featureAttributes[{"ThickPaperCreepSize", "*MinValue:"}] = {"0"};
    settings_.featureAttributes[{"ThickPaperCreepSize", "*MaxValue:"}] = {"50"};
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(S().booklet, 1u);
    EXPECT_EQ(S().reselectTrayPerSheet, 0u);
    EXPECT_EQ(L().bookletKind, 2u);
    EXPECT_EQ(L().creepSize, 50);  // clamped into the feature's range
    EXPECT_EQ(L().duplexKind, 0u);

    DWORD code = 99;
    L().orientation = 0;
    ComputeDirectionCode(&S(), &L(), &code, 1);
    EXPECT_EQ(code, 4u);
    code = 99;
    ComputeDirectionCode(&S(), &L(), &code, 0);
    EXPECT_EQ(code, 99u);  // booklets only decide at the job start

    g_items[322] = 2;
    EXPECT_EQ(Impose(), -1);
    g_items[322] = 0;
    g_items[1292] = 1;
    g_items[482] = 70;
    settings_.featureAttributes[{"CreepMarginSize", "*MinValue:"}] = {"0"};
    settings_.featureAttributes[{"CreepMarginSize", "*MaxValue:"}] = {"60"};
    EXPECT_EQ(Impose(), -1);
    g_items[482] = 60;
    ASSERT_EQ(Impose(), 0);
    EXPECT_EQ(L().creepMargin, 60);
}

TEST_F(JobSettingsTest, DirectionCodes) {
    const struct {
        DWORD booklet, bookletKind, imposition, sheetLandscape, orientation;
        WORD nup;
        int first;
        DWORD expected;
    } cases[] = {
        {1, 1, 0, 0, 1, 1, 1, 2}, {1, 1, 0, 0, 0, 1, 1, 3}, {1, 2, 0, 0, 1, 1, 1, 1},
        {1, 2, 1, 0, 1, 2, 1, 4},  // imposed booklet: the sheet decides
        {1, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 0, 3}, {0, 0, 0, 0, 0, 1, 0, 1},
        {0, 0, 0, 1, 0, 4, 1, 3}, {0, 0, 0, 0, 1, 4, 1, 1}, {0, 0, 0, 1, 0, 4, 0, 77},
    };
    for (const auto& c : cases) {
        JobSettings s;
        PageLayout l;
        s.booklet = c.booklet;
        l.bookletKind = c.bookletKind;
        l.impositionNeeded = c.imposition;
        l.sheetLandscape = c.sheetLandscape;
        l.orientation = c.orientation;
        l.nupCount = c.nup;
        DWORD code = 77;
        ComputeDirectionCode(&s, &l, &code, c.first);
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(JobSettingsTest, PaperMarginsAndOrientation) {
    // Without margins a standard paper prints to its edges; a user size keeps
    // its printable area.
    g_items[383] = 1;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.leftOffset, 0);
    EXPECT_EQ(L().paper.printableWidth, 2100);
    EXPECT_EQ(L().paper.marginRight, 0);
    EXPECT_EQ(L().output.marginLeft, 0);
    g_paper.paperId = 256;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.leftOffset, 50);
    g_items[383] = 0;

    // The user's margins replace the paper's unless they leave no page.
    g_items[387] = 1;
    pdev_->userMargins = {9, 0, 100, 200, 30, 40};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginLeft, 100);
    EXPECT_EQ(L().paper.marginBottom, 40);
    EXPECT_EQ(L().userMarginFlags[0], 1u);
    pdev_->userMargins = {9, 0, 1000, 1100, 30, 40};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginLeft, 50);
    EXPECT_EQ(L().paper.marginRight, 50);
    g_items[387] = 0;

    // A landscape form exchanges the sizes.
    g_paper.landscape = true;
    g_items[7] = 2;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.width, 2970);
    EXPECT_EQ(L().paper.printableHeight, 2000);
    EXPECT_EQ(L().orientation, 1u);
    EXPECT_EQ(pdev_->page.directionCode, 3u);
    // The margins stay on the paper's edges: left and right of 2500 in all
    // leave no page across the paper's 2100, though the landscape page is
    // 2970 wide.
    g_items[387] = 1;
    pdev_->userMargins = {9, 0, 1200, 1300, 30, 40};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginLeft, 50);
    pdev_->userMargins = {9, 0, 100, 200, 1300, 1400};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginLeft, 100);
    EXPECT_EQ(L().paper.marginTop, 1300);
    g_items[387] = 0;
    g_items[7] = 3;
    EXPECT_EQ(Init(), -1);
}

TEST_F(JobSettingsTest, DegenerateAndHugeSizes) {
    // Empty paper and a printable area larger than the paper: no negative
    // margins, no wrap.
    g_paper = {9, 0, 0, 0, 0, false};
    g_output = g_paper;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginRight, 0);
    EXPECT_EQ(L().paper.marginBottom, 0);
    g_items[387] = 1;
    pdev_->userMargins = {9, 0, 1, 1, 1, 1};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.marginLeft, 0);
    g_items[387] = 0;

    g_paper = {9, Units(2100), Units(2970), Units(3000), Units(4000), false};
    g_output = g_paper;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.leftOffset, 0);
    EXPECT_EQ(L().paper.printableWidth, 2100);
    EXPECT_EQ(L().paper.marginRight, 0);
    EXPECT_EQ(L().paper.marginBottom, 0);

    // The largest sizes that fit the 16-bit fields convert exactly.
    g_paper = {256, 18432 * 258, 18432 * 250, 18432 * 258, 18432 * 250, false};
    g_output = g_paper;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.width, 65532);
    EXPECT_EQ(L().paper.height, 63500);
    // Beyond them (and beyond 32 bits once multiplied by 254): refused,
    // never wrapped to a small plausible size.
    g_paper.width = 18432 * 259;
    EXPECT_EQ(Init(), -1);
    g_paper.width = 0x7FFFFFFF;
    EXPECT_EQ(Init(), -1);
    g_paper.width = -5;
    EXPECT_EQ(Init(), -1);
}

TEST_F(JobSettingsTest, ResolutionFitsItsField) {
    const struct {
        LONG item;
        int result;
        WORD resolution;
    } cases[] = {{0, 0, 600}, {-1, 0, 600}, {1200, 0, 1200}, {9600, 0, 9600}, {70000, -1, 0}};
    for (const auto& c : cases) {
        g_items[20] = c.item;
        EXPECT_EQ(Init(), c.result) << c.item;
        if (c.result == 0) {
            EXPECT_EQ(L().resolutionX, c.resolution);
            EXPECT_EQ(L().resolutionY, c.resolution);
        }
    }
}

TEST_F(JobSettingsTest, UnreadableSettingsLeaveFieldsZero) {
    // Nothing answers: no manager, no keyword, no setting.  The job still
    // starts with the items' own values.
    owner_.manager = nullptr;
    g_items[1296] = 1;
    g_items[351] = 7;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(S().newSectionCommand, 0u);
    EXPECT_EQ(S().twoColorPrint, 0u);
    EXPECT_EQ(S().stapleInMenu, 0u);
    EXPECT_EQ(S().extensionOn, 0u);
    EXPECT_EQ(S().jobType, 0u);
    EXPECT_EQ(S().headerFooterItems[0], 7);
    EXPECT_EQ(S().headerFooterItems[1], -1);
    EXPECT_EQ(S().bookletHeaderFooter, 1u);

    // Every item unreadable: the lists that have no 0 fail the job.
    g_items.clear();
    EXPECT_EQ(Init(), -1);
}

TEST_F(JobSettingsTest, SettingsAndKeywords) {
    settings_.globals["*CapSupport_PCL_NEWSECTION_COMMAND:"] = "True";
    settings_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "True";
    settings_.options["DualColorPrint"] = "On";
    settings_.options["OutputColor"] = "DualColorBlue";
    settings_.options["DualColorMode"] = "Saturation";
    settings_.options["TransparentProcessMethod"] = "Type2";
    settings_.options["StapleInMenu"] = "Off";
    settings_.options["PunchHoleInMenu"] = "Punch2";
    settings_.options["UniversalEmphasisPrint"] = "UnderlineRedText";
    g_items[404] = 1;
    g_items[1340] = 0;
    g_items[407] = 6;
    g_items[406] = 1;
    g_items[1834] = 3;
    g_items[1853] = 12;
    g_texts[297] = u"stamp";
    g_texts[1857] = u"x";
    g_items[1288] = 0;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().newSectionCommand, 1u);
    EXPECT_EQ(S().twoColorPrint, 1u);
    EXPECT_EQ(S().twoColorColor, 2u);
    EXPECT_EQ(S().twoColorSaturation, 1u);
    EXPECT_EQ(S().twoColorComment, 1u);
    EXPECT_EQ(S().transparencyMethod, 3);
    EXPECT_EQ(S().stapleInMenu, 0u);
    EXPECT_EQ(S().punchInMenu, 1u);
    EXPECT_EQ(S().redTextEmphasis, 3u);
    EXPECT_EQ(S().interposerMode, 2u);
    EXPECT_EQ(S().interposerTray, 6);
    EXPECT_EQ(S().insertsFromInterposer, 1u);
    EXPECT_EQ(S().insertSheets[0], 3);
    EXPECT_EQ(S().insertSheets[19], 12);
    EXPECT_EQ(S().stampA, 0u);
    EXPECT_EQ(S().stampB, 1u);

    // "True" compares whole: "TrueX" is not true.
    settings_.globals["*CapSupport_PCL_NEWSECTION_COMMAND:"] = "TrueX";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().newSectionCommand, 0u);
}

TEST_F(JobSettingsTest, BookletFinishingCombined) {
    g_items[321] = 2;
    g_items[446] = 1;
    g_items[1328] = 1;
    g_items[465] = 1;
    settings_.globals["*CapSupport_KJOL_BKTP:"] = "True";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().bookletFinishingCombined, 1u);  // keyword absent: item 1328
    EXPECT_EQ(S().deferJobStart, 1);
    settings_.globals["*CapSupport_COMBO_BKLT_FINISHING:"] = "True";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().bookletFinishingCombined, 0u);  // item 465 must be 2
    g_items[465] = 2;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().bookletFinishingCombined, 1u);
    settings_.globals["*CapSupport_KJOL_BKTP:"] = "False";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().bookletFinishingCombined, 0u);
}

TEST_F(JobSettingsTest, ExtensionCodes) {
    settings_.options["pfsst_PJLJobInfoCommentExtention"] = "On";
    settings_.options["Orientation"] = "Portrait";
    g_items[326] = 0x0306;
    g_items[344] = 0x0606;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().extensionOn, 1u);
    EXPECT_EQ(S().extStapleCode, 0x0103);
    EXPECT_EQ(S().extPunchCode, 0x0101);
    EXPECT_EQ(S().extFitKind, 1u);
    settings_.options["MultipleUp"] = "2Up";
    settings_.options["MixPageSize_RM"] = "A3";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().extStapleCode, 0x0203);
    EXPECT_EQ(S().extPunchCode, 0x0303);

    g_items[326] = 0x0606;
    settings_.options["StapleInMenu"] = "Staple4";
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().extStapleCode, 0x0B0B);
    settings_.options["pfsst_MixSizeSettingPattern"] = "Second";
    settings_.options["FitToOrientation"] = "On";
    settings_.options["BindPosition"] = "Pattern1";
    settings_.options["StapleInMenu"] = "Staple1";
    g_items[1330] = 1;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(S().extStapleCode, 0x0103);
    EXPECT_EQ(S().extFitKind, 3u);
}

TEST_F(JobSettingsTest, InterposerTrayBySide) {
    g_items[332] = 1;
    g_items[333] = 5;
    g_items[13] = 2;
    g_items[16] = 2;
    ASSERT_EQ(Build(), 0);
    ASSERT_EQ(S().sidesPerSheet, 2);
    WORD tray = 0;
    // Item 13 not automatic switches the printed cover off.
    ASSERT_EQ(SelectInputTray(pdev_.get(), &tray), 0);
    EXPECT_EQ(tray, 2);
    EXPECT_EQ(S().interposerMode, 0u);

    g_items[13] = kTrayAutomatic;
    g_items[265] = 3;
    const struct {
        DWORD side;
        WORD tray;
        DWORD mode;
    } sides[] = {{0, 5, 1}, {1, 5, 1}, {2, 3, 0}};
    ASSERT_EQ(Build(), 0);
    for (const auto& c : sides) {
        pdev_->jobRun.physicalPage = c.side;
        ASSERT_EQ(SelectInputTray(pdev_.get(), &tray), 0);
        EXPECT_EQ(tray, c.tray) << c.side;
        EXPECT_EQ(S().interposerMode, c.mode) << c.side;
    }
    EXPECT_EQ(S().firstTray, 3);

    // An interposer tray without two-sided printing: its cover is one-sided
    // and the second side comes from the normal tray.
    g_mediaRecords[{32770, 5}] = {5, 0, 0, true};
    ASSERT_EQ(Build(), 0);
    pdev_->pageLayout.outputFullBleed = 1;
    pdev_->jobRun.physicalPage = 0;
    ASSERT_EQ(SelectInputTray(pdev_.get(), &tray), 0);
    EXPECT_EQ(S().oneSidedCover, 1u);
    pdev_->jobRun.physicalPage = 1;
    ASSERT_EQ(SelectInputTray(pdev_.get(), &tray), 0);
    EXPECT_EQ(tray, 3);
    EXPECT_EQ(S().interposerMode, 0u);

    // Item 457 = 2 takes item 265 first; 258 sends it back to item 13.
    g_items[457] = 2;
    g_items[265] = 258;
    g_items[13] = 4;
    ASSERT_EQ(SelectInputTray(pdev_.get(), &tray), 0);
    EXPECT_EQ(tray, 4);
}

TEST_F(JobSettingsTest, DuplexAllowedByTrayAndPaperType) {
    PaperHead paper;
    EXPECT_FALSE(IsDuplexAllowed(pdev_.get(), &paper, 0, kTraySpecial));
    EXPECT_TRUE(IsDuplexAllowed(pdev_.get(), &paper, 1, kTraySpecial));
    EXPECT_TRUE(IsDuplexAllowed(pdev_.get(), &paper, 0, 2));  // no record: allowed
    g_mediaRecords[{32770, 2}] = {5, 0, 0, true};
    EXPECT_FALSE(IsDuplexAllowed(pdev_.get(), &paper, 1, 2));
    g_mediaRecords[{32770, 2}] = {5, 0, 0, false};  // description without the byte
    EXPECT_TRUE(IsDuplexAllowed(pdev_.get(), &paper, 1, 2));
    EXPECT_FALSE(IsDuplexAllowed(pdev_.get(), &paper, 0, kTrayBypass));
    EXPECT_TRUE(IsDuplexAllowed(pdev_.get(), &paper, 1, kTrayBypass));
    // A bypass paper type that the description does not let through.
    g_items[388] = 3;
    settings_.options["BypassPaperType"] = "Thick";
    EXPECT_FALSE(IsDuplexAllowed(pdev_.get(), &paper, 1, kTrayBypass));
    g_items.erase(388);
    g_items[266] = 8;
    g_mediaRecords[{32771, 8}] = {6, 0, 0, true};
    EXPECT_FALSE(IsDuplexAllowed(pdev_.get(), &paper, 1, 1));
    g_mediaRecords[{32771, 8}] = {6, 0, 1, true};
    EXPECT_TRUE(IsDuplexAllowed(pdev_.get(), &paper, 1, 1));
    EXPECT_FALSE(IsDuplexAllowed(nullptr, &paper, 1, 1));
}

TEST_F(JobSettingsTest, FeedRotation) {
    const struct {
        WORD staple, punch, paper;
        DWORD orientation;
        WORD nup;
        int rotate;
    } cases[] = {
        {0x0606, 0, 9, 0, 1, 1},  // A4 wants direction 2; portrait is 1
        {0x0606, 0, 9, 1, 1, 0},       {0x0606, 0, 8, 0, 1, 0},  // A3 wants direction 1
        {0x0606, 0x0303, 77, 0, 1, 1},  // unknown paper falls to the punch edge
        {0x0101, 0, 9, 0, 2, 1},        // 2-up: direction + landscape must be 2
        {0x0101, 0, 9, 1, 2, 0},
    };
    for (const auto& c : cases) {
        S() = JobSettings{};
        L() = PageLayout{};
        S().stapleEdge = c.staple;
        S().punchEdge = c.punch;
        L().paper.id = c.paper;
        L().output.id = kPaperCodeSameAsPaper;
        L().orientation = c.orientation;
        L().nupCount = c.nup;
        EXPECT_EQ(CheckFeedRotation(pdev_.get()), c.rotate) << c.staple << "/" << c.paper;
    }
    // No finishing: the tray's feed direction; none listed means no turn.
    S() = JobSettings{};
    L() = PageLayout{};
    L().output.id = 9;
    L().nupCount = 1;
    L().tray = 2;
    EXPECT_EQ(CheckFeedRotation(pdev_.get()), 0);
    g_feed[{2, 9}] = 3;
    EXPECT_EQ(CheckFeedRotation(pdev_.get()), 1);
    L().tray = kTrayBypass;
    g_feed[{kTrayBypass, 9}] = 3;
    EXPECT_EQ(CheckFeedRotation(pdev_.get()), 0);
    g_items[438] = 1;
    EXPECT_EQ(CheckFeedRotation(pdev_.get()), 1);
    EXPECT_EQ(pdev_->jobRun.feedRotation, 1u);
}

TEST_F(JobSettingsTest, SheetColourMode) {
    ASSERT_EQ(Init(), 0);
    const struct {
        bool has;
        DWORD mode;
        int result;
        DWORD page, decided;
    } cases[] = {{false, 0, 0, 2, 2},
                 {true, 5, 0, 0, 0},
                 {true, 1, 0, 1, 2},
                 {true, 3, 0, 3, 2},
                 {true, 10, -1, 3, 2}};
    for (const auto& c : cases) {
        g_hasOverride = c.has;
        g_override = c.mode;
        EXPECT_EQ(BeginSheetColorMode(pdev_.get()), c.result);
        EXPECT_EQ(pdev_->jobRun.pageColorMode, c.page) << c.mode;
        EXPECT_EQ(pdev_->jobRun.colorDecided, c.decided) << c.mode;
    }
    EXPECT_EQ(g_resets, 5);
}

TEST_F(JobSettingsTest, SheetChanges) {
    g_items[262] = kPaperCodeSameAsPaper;
    g_items[13] = 2;
    g_output = {267, Units(2970), Units(4200), Units(2870), Units(4100), false};
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(S().outputPaperFollowsPaper, 1u);
    DWORD changed = 9, special = 9, duplex = 9;
    ASSERT_EQ(DetectSheetChanges(pdev_.get(), &changed, &special, &duplex), 0);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(duplex, 0u);
    EXPECT_EQ(L().output.width, 2100);  // the paper head was copied over
    EXPECT_EQ(L().output.id, 9);

    g_items[13] = 3;
    ASSERT_EQ(DetectSheetChanges(pdev_.get(), &changed, &special, &duplex), 0);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(L().tray, 3);

    // A paper without media of its own keeps its output paper.
    g_paperRecords[9] = {0xFF};
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(DetectSheetChanges(pdev_.get(), &changed, &special, &duplex), 0);
    EXPECT_EQ(L().output.width, 2970);
}

TEST_F(JobSettingsTest, OutputPaperFullBleed) {
    const struct {
        bool hasEdge;
        BYTE edge;
        DWORD expected;
    } cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 1, 1}, {true, 3, 1}};
    for (const auto& c : cases) {
        g_paperRecords[9] = {1, c.edge, c.hasEdge};
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(L().outputFullBleed, c.expected) << int(c.edge);
    }
    // Rule 2: inside the record's size range.
    g_paperRecords[9] = {1, 2, true, 1000, 1000, 3000, 3000};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().outputFullBleed, 1u);
    g_paperRecords[9] = {1, 2, true, 1000, 1000, 2000, 2000};
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().outputFullBleed, 0u);
}

TEST_F(JobSettingsTest, MediaCodes) {
    PaperHead paper;
    paper.id = 9;
    paper.width = 2100;
    paper.height = 2970;
    BYTE code = 0;
    JobCustomSize custom;
    EXPECT_EQ(GetMediaForPage(pdev_.get(), &paper, &code, &custom), -1);  // no record
    g_paperRecords[9] = {2, 0, true, 2100, 2970, 2100, 2970};
    ASSERT_EQ(GetMediaForPage(pdev_.get(), &paper, &code, &custom), 0);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(custom.present, 0u);
    paper.id = 256;
    g_paperRecords[256] = {'Q', 0, true, 1000, 1000, 3000, 4000};
    ASSERT_EQ(GetMediaForPage(pdev_.get(), &paper, &code, &custom), 0);
    EXPECT_EQ(code, 2);  // a custom A4 is sent as A4
    EXPECT_EQ(custom.present, 0u);
    paper.width = 1005;
    ASSERT_EQ(GetMediaForPage(pdev_.get(), &paper, &code, &custom), 0);
    EXPECT_EQ(code, 'Q');
    EXPECT_EQ(custom.present, 1u);
    EXPECT_EQ(custom.width, 100);
    EXPECT_EQ(custom.height, 297);
    g_paperRecords[256].media = 5;
    EXPECT_EQ(GetMediaForPage(pdev_.get(), &paper, &code, &custom), -1);
}

TEST_F(JobSettingsTest, DefaultsReadTheRecordsPaper) {
    // Without geometry services the layout comes from the record's papers,
    // and the paper's own device record answers for the media byte.
    ResetJobControlServices();
    JobControlServices services;
    services.createColorContext = &Color;
    SetJobControlServices(services);
    auto record = std::make_unique<DevicePaperRecord>();
    record->type = 10;
    record->id = 9;
    record->media = 0xFF;
    pdev_->paper.paperRecord = std::move(record);
    pdev_->paper.width = Units(2970);
    pdev_->paper.height = Units(2100);
    pdev_->paper.left = Units(100);
    pdev_->paper.top = Units(50);
    pdev_->paper.right = Units(2870);
    pdev_->paper.bottom = Units(2050);
    pdev_->paper.rotated = 1;
    pdev_->outputPaper.width = Units(2100);
    pdev_->outputPaper.height = Units(2970);
    pdev_->outputPaper.right = Units(2100);
    pdev_->outputPaper.bottom = Units(2970);
    g_items[7] = 2;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(L().paper.id, 9);
    EXPECT_EQ(L().paper.width, 2100);  // the landscape form is exchanged
    EXPECT_EQ(L().paper.height, 2970);
    EXPECT_EQ(L().paper.printableWidth, 2000);
    EXPECT_EQ(L().paper.printableHeight, 2770);
    EXPECT_EQ(L().output.width, 2100);
    EXPECT_EQ(pdev_->jobRun.outputPaperDiffers, 1u);
    EXPECT_EQ(pdev_->page.directionCode, 3u);

    // An imageable rectangle turned inside out is refused.
    pdev_->paper.right = 0;
    EXPECT_EQ(Init(), -1);
}

TEST_F(JobSettingsTest, TrayMediaSourceAndCapability) {
    BYTE source = 0;
    EXPECT_EQ(GetTrayMediaSource(pdev_.get(), 3, &source), -1);
    EXPECT_EQ(pdev_->jobRun.currentTray, 3);
    g_mediaRecords[{32770, 3}] = {5, 0x21, 1, true};
    ASSERT_EQ(GetTrayMediaSource(pdev_.get(), 3, &source), 0);
    EXPECT_EQ(source, 0x21);
    g_mediaRecords[{32770, 4}] = {6, 0x22, 1, true};
    EXPECT_EQ(GetTrayMediaSource(pdev_.get(), 4, &source), -1);

    DWORD answer = 0;
    ASSERT_EQ(CheckCapability(nullptr, 16, &answer), 0);
    EXPECT_EQ(answer, 1u);
    ASSERT_EQ(CheckCapability(pdev_.get(), kCapNever, &answer), 0);
    EXPECT_EQ(answer, 0u);
}

}  // namespace
