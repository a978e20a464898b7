// The job dialogs of the sample's job tab: the mailbox number and password,
// the e-mail address with its OK button, the separator page list, and the
// job-type check that opens its dialog with the faulty field focused.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "support/layoutless_data.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/job_type_check.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

class JobDialogs : public SheetFixture {
  protected:
    // Opens the job tab's dialog with `button` and runs `inside` in it.
    void InDialog(const std::string& button, const std::string& dialog,
                  std::function<void(HWND)> inside) {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal(dialog, [inside] { inside(pfui::Modal()); });
        pfui::Click(Control(button));
    }
    static void Retype(HWND box, const std::u16string& text) {
        pfui::Focus(box);
        SendMessageW(box, EM_SETSEL, 0, -1);
        if (text.empty()) {
            pfui::Key(VK_BACK);
        } else {
            pfui::Type(box, text);
        }
    }
};

TEST_F(JobDialogs, MailboxNumberShowsNoneForZeroAndTakesDigitsOnly) {
    pfui::Queue("mailbox", [&] {
        InDialog("BTN_T004_SaveToMailbox", "DLG_D005_SaveToMailbox", [&](HWND dialog) {
            HWND number = pfui::Find(dialog, "EDT_D005_MailboxNumber");
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(pfui::Text(number), u"");  // 0 shows as an empty box
            Retype(number, u"42");
            pfui::Tab();
            EXPECT_EQ(Option("MailboxNumber"), "42");
            // A sign or a letter: the range message, the stored value back.
            for (const std::u16string& bad : {std::u16string(u"-4"), std::u16string(u"4x")}) {
                Retype(number, bad);
                pfui::Tab();
                EXPECT_EQ(Option("MailboxNumber"), "42");
                EXPECT_EQ(pfui::Text(number), u"42");
                EXPECT_EQ(GetFocus(), number);
            }
            // Leaving it empty stores 0, shown as empty again.
            Retype(number, u"");
            pfui::Tab();
            EXPECT_EQ(Option("MailboxNumber"), "0");
            EXPECT_EQ(pfui::Text(number), u"");
            pfui::Click(pfui::Find(dialog, "1"));
        });
        EXPECT_EQ(Option("MailboxNumber"), "0");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(JobDialogs, MailboxPasswordIsMaskedAndKeptWithinItsRules) {
    std::vector<std::string> lines;
    pfui::Queue("mailbox password", [&] {
        const pfui::Mark mark = pfui::TraceMark();
        InDialog("BTN_T004_SaveToMailbox", "DLG_D005_SaveToMailbox", [&](HWND dialog) {
            HWND password = pfui::Find(dialog, "EDT_D005_MailboxPassword");
            ASSERT_NE(password, nullptr);
            pfui::Focus(password);
            pfui::Type(password, u"Kp4wXy");
            pfui::Tab();
            EXPECT_EQ(Option("MailboxPassword"), "Kp4wXy");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        lines = pfui::TraceSince(mark);
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.find("Kp4wXy"), std::string::npos) << line;
}

TEST_F(JobDialogs, EMailOkFollowsTheTypedAddress) {
    pfui::Queue("e-mail", [&] {
        InDialog("BTN_T004_EMailJobConfirmation", "DLG_D027_EMailJobConfirmation",
                 [&](HWND dialog) {
                     HWND address = pfui::Find(dialog, "EDT_D027_EMailAddress");
                     HWND ok = pfui::Find(dialog, "BTN_D027_OK");
                     ASSERT_NE(address, nullptr);
                     ASSERT_NE(ok, nullptr);
                     EXPECT_FALSE(pfui::Enabled(ok));  // no address stored
                     pfui::Focus(address);
                     pfui::Type(address, u"a");
                     EXPECT_TRUE(pfui::Enabled(ok));
                     pfui::Key(VK_BACK);
                     EXPECT_FALSE(pfui::Enabled(ok));
                     pfui::Type(address, u"me@example.org");
                     EXPECT_TRUE(pfui::Enabled(ok));
                     pfui::Click(ok);
                 });
        EXPECT_EQ(Option("EMailAddress"), "me@example.org");
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(JobDialogs, SeparatorPagesAreStoredAscendingAndShownAgain) {
    auto locations = [&] {
        std::string all;
        for (int i = 1; i <= 20; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "SeparatorLocation%02d", i);
            all += Option(name) + " ";
        }
        return all;
    };
    std::string flagInside;
    pfui::Queue("separators", [&] {
        InDialog("BTN_T004_SeparatorsCovers", "DLG_D008_SeparatorsCovers", [&](HWND dialog) {
            flagInside = Option("IsOpenSeparatorsCoversDialog");
            HWND pages = pfui::Find(dialog, "EDT_D008_SeparatorLocations");
            ASSERT_NE(pages, nullptr);
            Retype(pages, u"10,3,,7,");
            pfui::Tab();
            EXPECT_EQ(locations(), "3 7 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
            // Out of range: message 68, the stored list back, the focus kept.
            Retype(pages, u"1");
            pfui::Tab();
            EXPECT_EQ(pfui::Text(pages), u"3,7,10");
            EXPECT_EQ(GetFocus(), pages);
            pfui::Click(pfui::Find(dialog, "1"));
        });
        EXPECT_EQ(Option("IsOpenSeparatorsCoversDialog"), "False");
        InDialog("BTN_T004_SeparatorsCovers", "DLG_D008_SeparatorsCovers", [&](HWND dialog) {
            HWND pages = pfui::Find(dialog, "EDT_D008_SeparatorLocations");
            EXPECT_EQ(pfui::Text(pages), u"3,7,10");
            // With separators on, OK needs a page: message 68, still open.
            pfui::Check(pfui::Find(dialog, "CHK_D008_InsertSeparators"), true);
            Retype(pages, u"");
            pfui::Click(pfui::Find(dialog, "1"));
            EXPECT_EQ(pfui::Modal(), dialog);
            EXPECT_EQ(GetFocus(), pages);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(flagInside, "True");
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
}

TEST_F(JobDialogs, JobTypeCheckOpensTheDialogWithTheFieldFocused) {
    std::string focused;
    bool passed = true;
    pfui::Queue("check the job type", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        ASSERT_EQ(data->SetOptionString("JobType", "SecurePrint"), S_OK);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        pfui::ExpectModal("DLG_D002_SecurePrint", [&] {
            HWND dialog = pfui::Modal();
            focused = pfui::Name(GetFocus());
            pfui::Click(pfui::Find(dialog, "2"));
        });
        passed = CheckJobTypeInput(data, &info, pfui::CurrentSheet());
        // A user ID lets the secure job pass (the sample's default asks no
        // minimum).
        ASSERT_EQ(data->SetOptionString("SecurePrintUserID", "u1"), S_OK);
        EXPECT_TRUE(CheckJobTypeInput(data, &info, pfui::CurrentSheet()));
        ASSERT_EQ(data->SetOptionString("JobType", "NormalPrint"), S_OK);
        EXPECT_TRUE(CheckJobTypeInput(data, &info, pfui::CurrentSheet()));
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_FALSE(passed);
    EXPECT_NE(focused.find("EDT_D002_SecurePrintUserID"), std::string::npos) << focused;
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

TEST_F(JobDialogs, MinimumPasscodeDigitsHoldAtBothEnds) {
    // The sample's minima: none by default, 4 or 8 digits as the printer
    // reports.  A passcode one digit short is refused with its dialog open
    // on the passcode; one of exactly the minimum passes.
    struct Case {
        const char* minimum;
        int digits;
        const char* passcode;
        bool passes;
    };
    const Case cases[] = {
        {"0", 0, "", true},         {"4", 4, "123", false},     {"4", 4, "1234", true},
        {"8", 8, "1234567", false}, {"8", 8, "12345678", true},
    };
    std::vector<std::string> focused;
    pfui::Queue("check the passcode", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        EXPECT_EQ(GetMinDigitPasscode(nullptr), 0);
        EXPECT_EQ(GetMinDigitPasscode(data), 0);
        ASSERT_EQ(data->SetOptionString("JobType", "SecurePrint"), S_OK);
        ASSERT_EQ(data->SetOptionString("SecurePrintUserID", "u1"), S_OK);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE("minimum " + std::string(c.minimum) + ", a passcode of " +
                         std::to_string(std::string(c.passcode).size()));
            ASSERT_EQ(data->SetOptionString("MinDigitPasscode", c.minimum), S_OK);
            EXPECT_EQ(GetMinDigitPasscode(data), c.digits);
            ASSERT_EQ(data->SetOptionString("SecurePrintPasscode", c.passcode), S_OK);
            if (!c.passes) {
                pfui::ExpectModal("DLG_D002_SecurePrint", [&] {
                    focused.push_back(pfui::Name(GetFocus()));
                    // Esc leaves the dialog; a click on Cancel would move the
                    // focus first, and the refusal it shows takes the click.
                    pfui::Key(VK_ESCAPE);
                });
            }
            EXPECT_EQ(CheckJobTypeInput(data, &info, pfui::CurrentSheet()), c.passes);
        }
        pfui::SheetCancel();
    });
    RunSheet();
    // Each refusal names its minimum (the passcode box says it again when
    // its dialog is left with Cancel).
    std::vector<std::u16string> texts;
    for (const PfMessageBox& box : PfTakeShownMessageBoxes()) texts.push_back(box.text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts.front().find(u"at least 4 digits"), std::u16string::npos);
    EXPECT_NE(texts.back().find(u"at least 8 digits"), std::u16string::npos);
    ASSERT_EQ(focused.size(), 2u);
    for (const std::string& name : focused)
        EXPECT_NE(name.find("EDT_D002_SecurePrintPasscode"), std::string::npos) << name;
}

// Messages over numbered texts without a layout or string library.
class MessageData : public WithoutLayout<CDataMgr> {
  public:
    bool GetLayoutText(const std::string&, std::u16string& text) override {
        text = u"String";
        return true;
    }
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        text = u"S" + Utf8ToWide(std::to_string(id));
        return true;
    }
    // No layout: the dialog named is no dialog, and none opens.
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    LONG GetLayoutLevel(const std::string&) override { return 0; }
};

TEST(JobTypeCheck, AMailboxNumberThatCannotBeReadIsReportedLikeNone) {
    // Without a word the page would stay shut with nothing to fix.
    struct Case {
        const char* name;
        const char* number;  // null: not readable
        bool passes;
    };
    const Case cases[] = {{"unreadable", nullptr, false}, {"zero", "0", false}, {"set", "7", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PfResetMessageBoxes();
        csttest::FakeManager manager;
        manager.AddFeature("JobType", {"NormalPrint", "SaveToMailBox"}, "SaveToMailBox");
        if (c.number != nullptr) manager.AddFeature("MailboxNumber", {c.number}, c.number);
        MessageData data;
        data.SetDeviceModelMgr(&manager);
        PfQueueMessageBoxAnswer(IDOK);
        EXPECT_EQ(CheckJobTypeInput(&data, nullptr, nullptr), c.passes);
        EXPECT_EQ(PfTakeShownMessageBoxes().size(), c.passes ? 0u : 1u);
    }
    PfResetMessageBoxes();
}

// A secure job's passcode needs the printer's minimum digits, no more: one
// digit short is refused with a message; the minimum is read from 1 to 12.
TEST(JobTypeCheck, APasscodeOfTheMinimumDigitsPasses) {
    struct Case {
        const char* jobType;
        const char* minimum;
        int digits;  // what the check reads of it
        const char* passcode;
        bool passes;
    };
    const Case cases[] = {
        {"SecurePrint", "4", 4, "123", false},
        {"SecurePrint", "4", 4, "1234", true},
        {"SecurePrint", "4", 4, "12345", true},
        {"SecurePrint", "12", 12, "12345678901", false},
        {"SecurePrint", "12", 12, "123456789012", true},
        {"SecurePrint", "1", 1, "", false},
        {"SecurePrint", "13", 0, "", true},  // no minimum the check knows
        {"SamplePrint", "4", 4, "", true},   // a sample job has no passcode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.jobType) + ", " + c.minimum + " digits, passcode of " +
                     std::to_string(std::strlen(c.passcode)));
        PfResetMessageBoxes();
        csttest::FakeManager manager;
        manager.AddFeature("JobType", {"NormalPrint", c.jobType}, c.jobType);
        manager.AddFeature("SecurePrintUserID", {"u1"}, "u1");
        manager.AddFeature("SecurePrintPasscode", {c.passcode}, c.passcode);
        manager.AddFeature("MinDigitPasscode", {c.minimum}, c.minimum);
        MessageData data;
        data.SetDeviceModelMgr(&manager);
        EXPECT_EQ(GetMinDigitPasscode(&data), c.digits);
        PfQueueMessageBoxAnswer(IDOK);
        EXPECT_EQ(CheckJobTypeInput(&data, nullptr, nullptr), c.passes);
        EXPECT_EQ(PfTakeShownMessageBoxes().size(), c.passes ? 0u : 1u);
    }
    // A printer without job types, or no settings at all: nothing to check.
    EXPECT_TRUE(CheckJobTypeInput(nullptr, nullptr, nullptr));
    csttest::FakeManager plain;
    MessageData data;
    data.SetDeviceModelMgr(&plain);
    EXPECT_TRUE(CheckJobTypeInput(&data, nullptr, nullptr));
    PfResetMessageBoxes();
}

}  // namespace
