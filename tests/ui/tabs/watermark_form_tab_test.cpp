// The sample's watermark/form tab played through the real sheet: its list
// picks the watermark (a predefined one cannot be deleted), New opens the
// editor, and the register button sends a chosen form file to the printer
// as a form job (its dialog's OK button says so) and takes its name over as
// the form overlay only when the user says OK to the completion message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/commdlg.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"
#include "ui/watermark/watermark_list.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;
namespace fs = std::filesystem;

constexpr int kWatermarkFormTab = 6;

class WatermarkFormTab : public SheetFixture {
  protected:
    void SetUp() override {
        CWaterMarkList::ResetInstanceForTests();
        SheetFixture::SetUp();
        PfResetMessageBoxes();
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
    }
    void TearDown() override {
        SheetFixture::TearDown();
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
        PfForgetFileDialogAnswers();
    }
    static void ShowTab() { ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), kWatermarkFormTab)); }
    std::u16string Wide(const std::string& feature) {
        std::u16string value;
        Object()->GetDataMgr().GetOptionW(feature, value);
        return value;
    }
    // A form file in the model's forms folder, where the dialog starts.
    void WriteForm(const std::string& name) {
        const fs::path folder =
            fs::path(machine_.root()) / "c/Users/Public/Documents/Larkfield/Forms";
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary)
            << "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nFORM-BODY\x1b%-12345X@PJL EOJ\r\n";
    }
    // The spooled jobs that carry the form's body, each as sent.
    std::vector<std::string> FormJobs() const {
        std::vector<std::string> jobs;
        const fs::path folder = fs::path(machine_.root()) / "c/Windows/System32/spool/PRINTERS";
        if (!fs::exists(folder)) return jobs;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find("FORM-BODY") != std::string::npos) jobs.push_back(bytes.str());
        }
        return jobs;
    }
};

TEST_F(WatermarkFormTab, TheListPicksTheWatermarkAndGuardsThePredefinedOnes) {
    std::vector<std::u16string> items;
    bool deleteForDraft = true;
    bool deleteForNone = false;
    pfui::Queue("pick", [&] {
        ShowTab();
        const HWND list = Control("LST_T014_Watermark");
        items = pfui::Items(list);
        ASSERT_TRUE(pfui::Select(list, u"Draft"));
        EXPECT_EQ(Wide("wmName"), u"Draft");
        EXPECT_EQ(Wide("wmText"), u"DRAFT");
        deleteForDraft = pfui::Enabled(Control("BTN_T014_DeleteWatermark"));
        EXPECT_TRUE(pfui::Enabled(Control("BTN_T014_EditWatermark")));
        ASSERT_TRUE(pfui::Select(list, u"No Watermark"));
        EXPECT_EQ(Wide("wmName"), u"");
        deleteForNone = pfui::Enabled(Control("BTN_T014_DeleteWatermark"));
        ASSERT_TRUE(pfui::Select(list, u"Confidential"));
        pfui::Click(Control("BTN_T014_NewWatermark"));
    });
    pfui::Queue("the editor opens for a new watermark", [&] {
        ASSERT_NE(pfui::TryFind(pfui::Modal(), "EDT_D026_wmName"), nullptr);
        EXPECT_EQ(Option("IsNewWatermark"), "True");
        pfui::Click(pfui::Find(pfui::Modal(), "2"));
    });
    pfui::Queue("ok", [&] {
        EXPECT_EQ(Wide("wmName"), u"Confidential");
        pfui::SheetOk();
    });
    RunSheet();
    EXPECT_EQ(items, (std::vector<std::u16string>{u"No Watermark", u"Confidential", u"Draft"}));
    EXPECT_FALSE(deleteForDraft);
    EXPECT_TRUE(deleteForNone);
}

TEST_F(WatermarkFormTab, ARegisteredFormBecomesTheOverlayOnlyWhenTheUserSaysOk) {
    WriteForm("Plan.B.kdf");
    std::vector<PfFileDialogRequest> dialogs;
    pfui::Queue("register, then decline", [&] {
        ShowTab();
        PfAnswerFileDialog(u"Plan.B.kdf");
        pfui::AnswerMessageBox(IDCANCEL);
        pfui::Click(Control("BTN_T014_RegisterForm"));
    });
    pfui::Queue("register, then accept", [&] {
        EXPECT_EQ(Wide("FormOverlayName"), u"");
        EXPECT_EQ(FormJobs().size(), 1u);
        PfAnswerFileDialog(u"Plan.B.kdf");
        pfui::AnswerMessageBox(IDOK);
        pfui::Click(Control("BTN_T014_RegisterForm"));
    });
    pfui::Queue("cancel the dialog", [&] {
        EXPECT_EQ(Wide("FormOverlayName"), u"Plan.B");
        EXPECT_EQ(pfui::Text(Control("EDT_T014_FormOverlayName")), u"Plan.B");
        PfCancelNextFileDialog();
        pfui::Click(Control("BTN_T014_RegisterForm"));
    });
    pfui::Queue("ok", [&] {
        dialogs = PfTakeFileDialogRequests();
        pfui::SheetOk();
    });
    RunSheet();

    const std::vector<std::string> jobs = FormJobs();
    ASSERT_EQ(jobs.size(), 2u);
    for (const std::string& job : jobs) {
        // The form's own framing is not sent: the body follows the job's
        // own header and is closed by the job's own trailer.
        EXPECT_EQ(job.find("@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nFORM-BODY"),
                  std::string::npos);
        const size_t body = job.find("FORM-BODY");
        EXPECT_NE(job.find("\x1b%-12345X", body), std::string::npos);
    }
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].folder, u"C:\\Users\\Public\\Documents\\Larkfield\\Forms");
    ASSERT_EQ(dialogs[0].filters.size(), 1u);
    EXPECT_EQ(dialogs[0].filters[0].second, u"*.kdf");
    EXPECT_EQ(dialogs[0].okLabel, u"&Register");
    EXPECT_TRUE(dialogs[2].chosen.empty());
    std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, u"Form Overlay");
    EXPECT_NE(boxes[1].text.find(u"\"Plan.B.kdf\" was registered."), std::u16string::npos);
}

}  // namespace
