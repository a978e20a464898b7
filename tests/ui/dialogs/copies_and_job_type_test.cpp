// The copies box under a sample job: one copy is refused with the conflict
// message and the stored copies come back; other jobs take one copy.  The
// job-type list refuses a sample job while one copy is set.

#include "ui/dialogs/copies_and_job_type.h"

#include <gtest/gtest.h>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

TEST_F(SheetFixture, ASampleJobRefusesOneCopy) {
    pfui::Queue("copies", [&] {
        IDataMgr& data = Object()->GetDataMgr();
        HWND copies = Control("SPN_T013_Copies");
        ASSERT_NE(copies, nullptr);
        auto retype = [&](const std::u16string& text) {
            pfui::Focus(copies);
            SendMessageW(copies, EM_SETSEL, 0, -1);
            pfui::Type(copies, text);
            pfui::Tab();
        };
        retype(u"3");
        EXPECT_EQ(Option("Copies"), "3");
        ASSERT_EQ(data.SetOptionString("JobType", "SamplePrint"), S_OK);
        retype(u"1");
        EXPECT_EQ(Option("Copies"), "3");
        EXPECT_EQ(pfui::Text(copies), u"3");
        retype(u"2");
        EXPECT_EQ(Option("Copies"), "2");
        ASSERT_EQ(data.SetOptionString("JobType", "NormalPrint"), S_OK);
        retype(u"1");
        EXPECT_EQ(Option("Copies"), "1");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Setting Not Available");
}

TEST_F(SheetFixture, TheJobTypeListRefusesASampleJobOfOneCopy) {
    std::u16string shown;
    pfui::Queue("job type", [&] {
        IDataMgr& data = Object()->GetDataMgr();
        // A sample job is kept on the printer's hard disk: without it the
        // list refuses the job type whatever the copies.
        ASSERT_EQ(data.SetOptionString("HardDisk", "True"), S_OK);
        HWND job = Control("CMB_T013_JobType");
        ASSERT_NE(job, nullptr);
        const std::u16string normal = pfui::Text(job);
        ASSERT_EQ(Option("Copies"), "1");
        EXPECT_TRUE(DidNotTake(FailuresOf([&] { pfui::Select(job, u"Sample Print"); })));
        EXPECT_EQ(Option("JobType"), "NormalPrint");
        shown = pfui::Text(job);
        EXPECT_EQ(shown, normal);
        // Two copies: the sample job is taken.
        ASSERT_EQ(data.SetOptionString("Copies", "2"), S_OK);
        pfui::Select(job, u"Sample Print");
        EXPECT_EQ(Option("JobType"), "SamplePrint");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Job Type");
}

}  // namespace
