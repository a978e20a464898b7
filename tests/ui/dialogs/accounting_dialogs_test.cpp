// The print-time user-details dialog over the sample's settings: which boxes
// the site's switches mask, when OK is enabled, how the account is decided
// at opening (and reset to the defaults where the previous details are not
// to be shown), and Cancel with its own message and the settings restored.
// The dialog is opened as the document events open it, from inside a sheet
// of the sample printer.

#include "ui/dialogs/accounting_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

class UserDetailsDialog : public SheetFixture {
  protected:
    // Sets the settings, opens the dialog and runs `inside` in it; the
    // dialog's answer is kept in `answer_`, and the option of `feature`
    // once it closed in `after_`.
    void Run(const std::vector<std::pair<std::string, std::string>>& settings,
             std::function<void(HWND)> inside, const std::string& feature = "AccountMode") {
        pfui::Queue("user details", [=, this] {
            IDataMgr& data = Object()->GetDataMgr();
            for (const auto& [feature, option] : settings)
                ASSERT_EQ(data.SetOptionString(feature, option), S_OK) << feature;
            pfui::ExpectModal("DLG_D030_EnterUserDetails", [inside] { inside(pfui::Modal()); });
            answer_ = ShowEnterUserDetailsDialog(&data, pfui::CurrentSheet());
            after_ = Option(feature);
            pfui::SheetCancel();
        });
        RunSheet();
    }
    static bool Masked(HWND box) { return (GetWindowLongPtrW(box, GWL_STYLE) & ES_PASSWORD) != 0; }
    static void TypeInto(HWND box, const std::u16string& text) {
        pfui::Focus(box);
        SendMessageW(box, EM_SETSEL, 0, -1);
        if (text.empty())
            pfui::Key(VK_BACK);
        else
            pfui::Type(box, text);
    }

    int answer_ = 0;
    std::string after_;
};

TEST_F(UserDetailsDialog, TheSwitchesOfTheAccountModeMaskTheirBoxes) {
    struct Case {
        const char* mode;
        const char* ownerSwitch;
        const char* accountSwitch;
        bool ownerMasked, accountMasked;
    };
    // The job-owner switch masks the billing ID too; a switch of the other
    // mode has no effect.
    const Case cases[] = {
        {"User", "HideJobOwnerName_User", "HideAccountID_Admin", true, false},
        {"User", "HideJobOwnerName_Admin", "HideAccountID_User", false, true},
        {"Administrator", "HideJobOwnerName_Admin", "HideAccountID_Admin", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.ownerSwitch + " " + c.accountSwitch);
        Run({{"AccountMode", c.mode}, {c.ownerSwitch, "True"}, {c.accountSwitch, "True"}},
            [&](HWND dialog) {
                EXPECT_EQ(Masked(pfui::Find(dialog, "EDT_D030_JobOwnerName_Popup")), c.ownerMasked);
                EXPECT_EQ(Masked(pfui::Find(dialog, "EDT_D030_BillingID_Popup")), c.ownerMasked);
                EXPECT_EQ(Masked(pfui::Find(dialog, "EDT_D030_AccountID_Popup")), c.accountMasked);
                pfui::Click(pfui::Find(dialog, "BTN_D030_OK"));
            });
        EXPECT_EQ(answer_, IDOK);
    }
}

TEST_F(UserDetailsDialog, OkWaitsForTheJobOwnerNameOnlyWhereTheAccountNeedsIt) {
    // An accounting ID that asks for the job owner's name: OK follows it.
    Run(
        {{"AccountMode", "User"},
         {"AccountIDSelection", "UserID_AccountID"},
         {"SelectAccountingID", "JobOwnerName"}},
        [&](HWND dialog) {
            EXPECT_EQ(Option("AccountSpecify"), "JobOwner");
            HWND ok = pfui::Find(dialog, "BTN_D030_OK");
            HWND name = pfui::Find(dialog, "EDT_D030_JobOwnerName_Popup");
            EXPECT_FALSE(pfui::Enabled(ok));
            TypeInto(name, u"dora");
            EXPECT_TRUE(pfui::Enabled(ok));
            TypeInto(name, u"");
            EXPECT_FALSE(pfui::Enabled(ok));
            TypeInto(name, u"dora");
            pfui::Click(ok);
        },
        "JobOwnerName_Popup");
    EXPECT_EQ(answer_, IDOK);
    EXPECT_EQ(after_, "dora");
    // With the account ID as accounting ID the name may stay empty.
    Run({{"AccountMode", "User"}, {"SelectAccountingID", "AccountID"}}, [&](HWND dialog) {
        EXPECT_TRUE(pfui::Enabled(pfui::Find(dialog, "BTN_D030_OK")));
        pfui::Click(pfui::Find(dialog, "BTN_D030_OK"));
    });
    EXPECT_EQ(answer_, IDOK);
}

TEST_F(UserDetailsDialog, AllIdentificationsWithoutAccountingIdAskForTheBillingId) {
    Run(
        {{"AccountMode", "User"},
         {"AccountIDSelection", "UseAll"},
         {"SelectAccountingID", "None"},
         {"AccountSpecify", "JobOwner"}},
        [&](HWND dialog) {
            EXPECT_EQ(Option("AccountSpecify"), "BillingID");
            HWND ok = pfui::Find(dialog, "BTN_D030_OK");
            HWND billing = pfui::Find(dialog, "EDT_D030_BillingID_Popup");
            HWND password = pfui::Find(dialog, "EDT_D030_BillingIDPassword_Popup");
            EXPECT_FALSE(pfui::Enabled(ok));
            EXPECT_FALSE(pfui::Enabled(password));
            TypeInto(billing, u"B7");
            EXPECT_TRUE(pfui::Enabled(ok));
            EXPECT_TRUE(pfui::Enabled(password));
            pfui::Click(ok);
        },
        "BillingID_Popup");
    EXPECT_EQ(answer_, IDOK);
    EXPECT_EQ(after_, "B7");
}

TEST_F(UserDetailsDialog, WithoutThePreviousDetailsTheDialogStartsFromTheDefaults) {
    for (const char* previous : {"True", "False"}) {
        SCOPED_TRACE(previous);
        Run({{"AccountMode", "Administrator"},
             {"JobOwnerName_Popup", "earlier"},
             {"DisplayPreviousAccountSettings_User", "False"},
             {"DisplayPreviousAccountSettings_Admin", previous}},
            [&](HWND dialog) {
                const bool reset = std::string(previous) == "False";
                EXPECT_EQ(pfui::Text(pfui::Find(dialog, "EDT_D030_JobOwnerName_Popup")),
                          reset ? u"" : u"earlier");
                pfui::Click(pfui::Find(dialog, "BTN_D030_OK"));
            });
        EXPECT_EQ(answer_, IDOK);
    }
}

TEST_F(UserDetailsDialog, CancelRestoresTheSettingsAndSaysTheDetailsAreMissing) {
    PfResetMessageBoxes();
    PfQueueMessageBoxAnswer(IDOK);
    Run(
        {{"AccountMode", "User"}, {"JobOwnerName_Popup", "kept"}},
        [&](HWND dialog) {
            TypeInto(pfui::Find(dialog, "EDT_D030_JobOwnerName_Popup"), u"typed");
            pfui::Tab();
            EXPECT_EQ(Option("JobOwnerName_Popup"), "typed");
            pfui::Click(pfui::Find(dialog, "2"));
        },
        "JobOwnerName_Popup");
    EXPECT_EQ(answer_, IDCANCEL);
    EXPECT_EQ(after_, "kept");
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"User Details Missing");
}

}  // namespace

namespace {

TEST(AccountingLoginName, TheLoginNameIsCutToTheByteLimit) {
    EXPECT_EQ(Zqpf::CutLoginName(u"frederica", 4), u"fred");
    EXPECT_EQ(Zqpf::CutLoginName(u"fred", 4), u"fred");
    // No maximum: the whole name.
    EXPECT_EQ(Zqpf::CutLoginName(u"frederica", 0), u"frederica");
}

}  // namespace
