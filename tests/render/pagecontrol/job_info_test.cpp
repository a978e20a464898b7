// The job-information record and its end-of-job comment lines.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/job_info_comment.h"
#include "render/pagecontrol/job_info_record.h"

using namespace Zqpf;

namespace {

class JobInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitRenderPDEV(&pdev_);
        ASSERT_EQ(InitJobInfoRecord(&pdev_), 0);
        pdev_.jobSettings.pclXlVersion = 0x2010000;
        pdev_.jobSettings.copies = 1;
        pdev_.jobSettings.colorMode = 2;
        pdev_.pageLayout.nupCount = 1;
        pdev_.pageLayout.output.width = 2100;
        pdev_.pageLayout.output.height = 2970;
        pdev_.page.pageBeginKind = 2;
        pdev_.jobRun.logicalPageCountValid = 1;
    }
    JobInfoRecord& R() { return *pdev_.jobInfo; }

    // Every line of the comment, written with pieces of `capacity` bytes.
    std::string WriteAll(DWORD capacity, std::vector<std::string>* pieces = nullptr,
                         WORD* error = nullptr) {
        std::string all;
        std::vector<char> buffer(capacity);
        DWORD more = 1;
        for (int guard = 0; more != 0 && guard < 1000; ++guard) {
            WORD e = 0;
            const DWORD n = WriteJobInfoComment(&R(), buffer.data(), capacity, &more, &e);
            if (error != nullptr) *error = e;
            all.append(buffer.data(), n);
            if (pieces != nullptr) pieces->emplace_back(buffer.data(), n);
            if (n == 0 && more != 0) break;
        }
        return all;
    }
    static bool HasLine(const std::string& all, const std::string& item) {
        return all.find("@PJL COMMENT ZQJOBINFO " + item + "\n") != std::string::npos;
    }

    RenderPDEV pdev_;
};

TEST_F(JobInfoTest, PrintJobWithoutPagesMissesPageItemsAndFlagsTheError) {
    FillJobInfoRecord(&pdev_);
    WORD error = 0;
    const std::string all = WriteAll(kJobInfoPieceSize, nullptr, &error);
    EXPECT_EQ(error & 1, 1);
    for (const char* absent : {"PHYSICALPAGES=", "PAGEINFOBEGIN", "PAGEINFO=", "PAGEINFOEND"})
        EXPECT_EQ(all.find(absent), std::string::npos) << absent;
    EXPECT_EQ(all.rfind("@PJL COMMENT ZQJOBINFO VERSION=1.3.0\n@PJL COMMENT ZQJOBINFO BEGIN\n", 0),
              0u);
    EXPECT_TRUE(HasLine(all, "PDLTYPE=PDL[PCLXL]:VERSION[1.0.0]"));
    EXPECT_EQ(all.substr(all.size() - 27), "@PJL COMMENT ZQJOBINFO END\n");
}

TEST_F(JobInfoTest, PagesWithAnEmptyBackSide) {
    ASSERT_EQ(AddJobInfoPage(&pdev_, 0), 0);
    pdev_.page.pageBeginKind = 0;  // an engine-made blank side
    ASSERT_EQ(AddJobInfoPage(&pdev_, 0), 0);
    pdev_.page.pageBeginKind = 2;
    pdev_.jobSettings.colorCollectionOn = 1;
    pdev_.page.colorCollection.count = 2;
    pdev_.jobRun.currentTray = 266;
    ASSERT_EQ(AddJobInfoPage(&pdev_, 0), 0);
    FillJobInfoRecord(&pdev_);
    WORD error = 0;
    const std::string all = WriteAll(kJobInfoPieceSize, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(HasLine(all, "PHYSICALPAGES=2"));
    const size_t begin = all.find("PAGEINFOBEGIN");
    const size_t end = all.find("PAGEINFOEND");
    ASSERT_LT(begin, end);
    const std::string lines = all.substr(begin, end - begin);
    EXPECT_NE(lines.find("PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[32768]:"
                         "DUPLEX[SIMPLEX]\n"),
              std::string::npos);
    EXPECT_NE(lines.find("PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY"), std::string::npos);
    EXPECT_NE(lines.find("PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[2]:INTRAY[202]:"
                         "DUPLEX[SIMPLEX]\n"),
              std::string::npos);
}

TEST_F(JobInfoTest, SmallPiecesNeverCutALineAndResume) {
    for (int i = 0; i < 5; ++i) AddJobInfoPage(&pdev_, i % 2);
    FillJobInfoRecord(&pdev_);
    const std::string whole = WriteAll(100000);
    R().nextItem = 0;
    std::vector<std::string> pieces;
    const std::string pieced = WriteAll(120, &pieces);
    EXPECT_EQ(pieced, whole);
    EXPECT_GT(pieces.size(), 5u);
    for (const std::string& piece : pieces) {
        ASSERT_FALSE(piece.empty());
        EXPECT_EQ(piece.rfind("@PJL COMMENT ZQJOBINFO ", 0), 0u);
        EXPECT_EQ(piece.back(), '\n');
    }
    // A buffer too small for any line makes no progress and says so.
    char tiny[10];
    DWORD more = 0;
    EXPECT_EQ(WriteJobInfoComment(&R(), tiny, sizeof tiny, &more, nullptr), 0u);
    EXPECT_EQ(more, 1u);
}

TEST_F(JobInfoTest, ValuesThatFailTheirRuleWriteNoLine) {
    AddJobInfoPage(&pdev_, 0);
    FillJobInfoRecord(&pdev_);
    R().jobCopies = 0;
    R().duplexType = 3;
    R().colorMode = 9;
    const std::string all = WriteAll(kJobInfoPieceSize);
    EXPECT_EQ(all.find("JOBCOPIES="), std::string::npos);
    EXPECT_EQ(all.find("DUPLEXTYPE="), std::string::npos);
    EXPECT_EQ(all.find("COLORMODE="), std::string::npos);
    EXPECT_TRUE(HasLine(all, "PAGECOPIES=1"));
}

TEST_F(JobInfoTest, PageEntries) {
    struct Case {
        WORD width, height;
        int custom;
        const char* size;
    } cases[] = {{2100, 2970, 0, "210.0X297.0"},
                 {2970, 2100, 0, "210.0X297.0"},
                 {1000, 1500, 1, "*100.0X150.0"},
                 {2159, 2794, 0, "215.9X279.4"}};
    for (const Case& c : cases) {
        pdev_.pageLayout.output.width = c.width;
        pdev_.pageLayout.output.height = c.height;
        ASSERT_EQ(AddJobInfoPage(&pdev_, c.custom), 0);
        EXPECT_STREQ(R().pages->Current()->size, c.size);
    }
    EXPECT_EQ(JobInfoTrayNumber(266), 202u);
    EXPECT_EQ(JobInfoTrayNumber(5), kJobInfoTrayUnknown);
    EXPECT_EQ(JobInfoTrayNumber(7), 0u);

    // 101 pages: the list grows past its first room and keeps every entry.
    for (int i = 0; i < 97; ++i) ASSERT_EQ(AddJobInfoPage(&pdev_, 0), 0);
    EXPECT_EQ(R().pages->Count(), 101u);
    EXPECT_GE(R().pages->Capacity(), 101u);
    EXPECT_STREQ(R().pages->At(3)->size, "*100.0X150.0");

    // A form-creation job keeps one entry.
    RenderPDEV form;
    InitRenderPDEV(&form);
    InitJobInfoRecord(&form);
    form.jobSettings.overlayRegistration = 1;
    for (int i = 0; i < 3; ++i) AddJobInfoPage(&form, 0);
    EXPECT_EQ(form.jobInfo->pages->Count(), 1u);

    // Without a record the page operations fail.
    RenderPDEV none;
    EXPECT_EQ(AddJobInfoPage(&none, 0), -1);
    EXPECT_EQ(AddHeaderPageJobInfo(&none, nullptr, 0), -1);
}

TEST_F(JobInfoTest, HeaderPageBlockCountsASheet) {
    BYTE block[16] = {};
    block[13] = 2;
    ASSERT_EQ(AddHeaderPageJobInfo(&pdev_, block, sizeof block), 0);
    EXPECT_STREQ(R().pages->Current()->size, "210.0X297.0");
    EXPECT_EQ(R().pages->Current()->mode, kJobInfoModeMonochrome);
    block[13] = 0;
    AddHeaderPageJobInfo(&pdev_, block, sizeof block);
    EXPECT_STREQ(R().pages->Current()->size, "215.9X279.4");
    // A block too short to hold its paper code names no size.
    AddHeaderPageJobInfo(&pdev_, block, 13);
    EXPECT_STREQ(R().pages->Current()->size, "");
    pdev_.jobRun.sheetNumber = 1;
    FillJobInfoRecord(&pdev_);
    EXPECT_EQ(R().estimatedSheets, 4u);
}

TEST_F(JobInfoTest, JobLevelFacts) {
    JobSettings& J = pdev_.jobSettings;
    J.poster = 1;
    J.posterColumns = 3;
    J.posterRows = 3;
    J.colorMode = 0;
    J.twoColorPrint = 1;
    J.extensionOn = 1;
    J.stapleInMenu = 1;
    J.extStapleCode = 0x909;
    pdev_.pageLayout.nupCount = 4;
    pdev_.pageLayout.nupOrder = 4;
    pdev_.pageLayout.bindingEdge = 3;
    AddJobInfoPage(&pdev_, 0);
    FillJobInfoRecord(&pdev_);
    const std::string all = WriteAll(kJobInfoPieceSize);
    for (const char* line :
         {"POSTER=9", "NUPEX=DOWNTHENRIGHT", "COLORMODE=BICOLOR", "STAPLE=ON", "STAPLEEX=TOPQUAD",
          "BINDMARGIN=TOP", "CUD=OFF", "ORIENTATION=PORTRAIT", "BOOKLETTYPE=TYPE[NOBOOKLET]",
          "PAGEORDER=1TON", "PUNCH=OFF"})
        EXPECT_TRUE(HasLine(all, line)) << line;
    // Never filled: no line.
    EXPECT_EQ(all.find("OUTTRAY="), std::string::npos);
    EXPECT_EQ(all.find("FOLD="), std::string::npos);
}

TEST_F(JobInfoTest, UniversalExitAndNarrowText) {
    char buffer[10];
    ASSERT_EQ(WriteUel(buffer), 9);
    EXPECT_EQ(std::memcmp(buffer, "\x1B\x25\x2D\x31\x32\x33\x34\x35\x58", 9), 0);
    EXPECT_EQ(buffer[9], '\0');
    char text[8];
    EXPECT_EQ(AppendNarrowText(u"abc", text, sizeof text), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(AppendNarrowText(u"abcdefghij", text, sizeof text), -310);
    EXPECT_EQ(AppendNarrowText(nullptr, text, sizeof text), -320);
}

}  // namespace
