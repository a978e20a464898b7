// The secure-print dialog: the passcode's minimum number of digits (message
// 55, the last good passcode back), the passcode that follows the user ID,
// and OK without a user ID where the driver does not need one.

#include "ui/dialogs/secure_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }
using sheettest::SheetFixture;

class SecurePrintDialog : public SheetFixture {
  protected:
    // Sets the features, opens the job tab's secure-print dialog and runs
    // `inside` in it; the sheet is cancelled afterwards.
    void Run(const std::vector<std::pair<std::string, std::string>>& settings,
             std::function<void(HWND)> inside, std::function<void()> after = {}) {
        pfui::Queue("secure print", [=, this] {
            IDataMgr& data = Object()->GetDataMgr();
            for (const auto& [feature, option] : settings)
                ASSERT_EQ(data.SetOptionString(feature, option), S_OK) << feature;
            pfui::SheetTab(pfui::CurrentSheet(), 3);
            pfui::ExpectModal("DLG_D002_SecurePrint", [inside] { inside(pfui::Modal()); });
            pfui::Click(Control("BTN_T004_SecurePrint"));
            if (after) after();
            pfui::SheetCancel();
        });
        RunSheet();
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

// A dialog left open fails the run (strict modal loops), and a Cancel
// would give the backed-up settings back: a kept setting after the dialog
// shows that OK closed it.
TEST_F(SecurePrintDialog, APasscodeBelowTheMinimumDigitsIsRefusedWithTheLastOneBack) {
    std::string afterOk;
    Run(
        {{"MinDigitPasscode", "4"}},
        [&](HWND dialog) {
            HWND user = pfui::Find(dialog, "EDT_D002_SecurePrintUserID");
            HWND passcode = pfui::Find(dialog, "EDT_D002_SecurePrintPasscode");
            ASSERT_NE(user, nullptr);
            ASSERT_NE(passcode, nullptr);
            Retype(user, u"u1");
            Retype(passcode, u"1234");
            pfui::Tab();
            EXPECT_EQ(Option("SecurePrintPasscode"), "1234");
            // Three digits: message 55 when the box is left, the passcode
            // focused with the four digits back and still the setting.
            Retype(passcode, u"123");
            pfui::Tab();
            EXPECT_EQ(GetFocus(), passcode);
            EXPECT_EQ(pfui::Text(passcode), u"1234");
            EXPECT_EQ(Option("SecurePrintPasscode"), "1234");
            // None at all may be left, but OK refuses it: message 55 again.
            Retype(passcode, u"");
            pfui::Tab();
            pfui::Click(pfui::Find(dialog, "1"));
            EXPECT_EQ(GetFocus(), passcode);
            Retype(passcode, u"56789");
            pfui::Click(pfui::Find(dialog, "1"));
        },
        [&] { afterOk = Option("SecurePrintPasscode"); });
    EXPECT_EQ(afterOk, "56789");
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const PfMessageBox& box : boxes) {
        EXPECT_EQ(box.caption, u"Too Few Digits");
        EXPECT_NE(box.text.find(u"at least 4 digits"), std::u16string::npos) << Utf8(box.text);
        // The message names the rule, never what was typed.
        EXPECT_EQ(box.text.find(u"123"), std::u16string::npos);
    }
}

TEST_F(SecurePrintDialog, WithoutAMinimumAnyPasscodeWithinItsLengthPasses) {
    std::string afterOk;
    Run(
        {{"MinDigitPasscode", "0"}, {"SecurePrintUserID", "u1"}},
        [&](HWND dialog) {
            Retype(pfui::Find(dialog, "EDT_D002_SecurePrintPasscode"), u"7");
            pfui::Click(pfui::Find(dialog, "1"));
        },
        [&] { afterOk = Option("SecurePrintPasscode"); });
    EXPECT_EQ(afterOk, "7");
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(SecurePrintDialog, EmptyingTheUserIdEmptiesAndDisablesThePasscode) {
    Run({{"SecurePrintUserID", "u1"}, {"SecurePrintPasscode", "9876"}}, [&](HWND dialog) {
        HWND user = pfui::Find(dialog, "EDT_D002_SecurePrintUserID");
        HWND passcode = pfui::Find(dialog, "EDT_D002_SecurePrintPasscode");
        HWND title = GetDlgItem(dialog, 2251);
        ASSERT_NE(passcode, nullptr);
        EXPECT_TRUE(pfui::Enabled(passcode));
        Retype(user, u"");
        EXPECT_EQ(Option("SecurePrintPasscode"), "");
        EXPECT_EQ(pfui::Text(passcode), u"");
        EXPECT_FALSE(pfui::Enabled(passcode));
        EXPECT_FALSE(pfui::Enabled(title));
        pfui::Type(user, u"u2");
        EXPECT_TRUE(pfui::Enabled(passcode));
        EXPECT_TRUE(pfui::Enabled(title));
        pfui::Click(pfui::Find(dialog, "2"));
    });
    // Cancel: the backed-up settings come back.
    EXPECT_EQ(Option("SecurePrintUserID"), "u1");
}

TEST_F(SecurePrintDialog, OkWithoutAUserIdClosesForThePostScriptDriver) {
    std::string afterOk;
    Run(
        {{"PDLKind", "PS"}, {"SecurePrintUserID", ""}},
        [&](HWND dialog) {
            pfui::Check(pfui::Find(dialog, "CHK_D002_ConfirmAtPrint"), true);
            pfui::Click(pfui::Find(dialog, "1"));
        },
        [&] { afterOk = Option("ConfirmAtPrint"); });
    EXPECT_EQ(afterOk, "On");
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(SheetFixture, SamplePrintCutsTheUserIdAtItsByteLimitAndKeepsItOnOk) {
    std::string afterOk;
    pfui::Queue("sample print", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal("DLG_D003_SamplePrint", [&] {
            HWND dialog = pfui::Modal();
            HWND user = pfui::Find(dialog, "EDT_D003_SecurePrintUserID");
            ASSERT_NE(user, nullptr);
            pfui::Focus(user);
            pfui::Type(user, u"s123456789");
            EXPECT_EQ(pfui::Text(user), u"s1234567");
            // A blank-only ID is refused with the box's message.
            SendMessageW(user, EM_SETSEL, 0, -1);
            pfui::Type(user, u"  ");
            pfui::Click(pfui::Find(dialog, "1"));
            EXPECT_EQ(GetFocus(), user);
            SendMessageW(user, EM_SETSEL, 0, -1);
            pfui::Type(user, u"s7");
            pfui::Click(pfui::Find(dialog, "1"));
        });
        pfui::Click(Control("BTN_T004_SamplePrint"));
        afterOk = Option("SecurePrintUserID");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(afterOk, "s7");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

}  // namespace
