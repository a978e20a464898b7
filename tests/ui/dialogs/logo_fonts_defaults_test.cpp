// The paper tab's dialogs on the sample: the about box grows to its logo
// and moves its texts and buttons with it, the colour-profile page's
// Defaults forget the chosen profile files, and the font set-up box keeps
// sizes in half points with the user's decimal separator.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

RECT ClientRectOf(HWND dialog, HWND item) {
    RECT rect{};
    GetWindowRect(item, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class PaperDialogs : public SheetFixture {
  protected:
    // Opens a dialog of the paper tab with `button`, runs `inside` on it and
    // closes it with `closer`.
    void InDialog(const std::string& button, const std::string& dialogName,
                  std::function<void(HWND)> inside, const char* closer = "1",
                  std::function<void()> before = {}) {
        pfui::Queue("paper tab", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            if (before) before();
            pfui::ExpectModal(dialogName, [inside, closer] {
                HWND dialog = pfui::Modal();
                inside(dialog);
                pfui::Click(pfui::Find(dialog, closer));
            });
            pfui::Click(Control(button));
            pfui::SheetCancel();
        });
        RunSheet();
    }
    std::u16string Wide(const std::string& feature) {
        std::u16string value;
        Object()->GetDataMgr().GetOptionW(feature, value);
        return value;
    }
};

TEST_F(PaperDialogs, AboutBoxGrowsToItsLogo) {
    bool hasImage = false;
    RECT client{}, ok{}, web{}, comment{}, legal{};
    RECT fixed{183, 99, 240, 4};  // OK's corner, the template's width, the strip
    RECT logo{0, 0, 250, 24};     // the logo's right and bottom
    RECT texts{7, 46, 7, 58};     // the comment's and the legal text's tops
    RECT shifts{0, 20, 0, 30};    // the texts' own moves
    InDialog("BTN_T003_About", "DLG_D029_About", [&](HWND dialog) {
        HWND picture = pfui::Find(dialog, "BMP_D029_CORPORATELOGO");
        ASSERT_NE(picture, nullptr);
        hasImage = SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
        GetClientRect(dialog, &client);
        ok = ClientRectOf(dialog, GetDlgItem(dialog, IDOK));
        web = ClientRectOf(dialog, GetDlgItem(dialog, 3803));
        comment = ClientRectOf(dialog, GetDlgItem(dialog, 3807));
        legal = ClientRectOf(dialog, GetDlgItem(dialog, 3805));
        for (RECT* rect : {&fixed, &logo, &texts, &shifts}) MapDialogRect(dialog, rect);
        // Painting the logo runs through its own drawing.
        RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    EXPECT_TRUE(hasImage);
    // The logo is 10 units wider than the template and ends 20 units below
    // the strip: the dialog grows by as much and both buttons move with it.
    const int dx = logo.right - fixed.right;
    const int dy = logo.bottom - fixed.bottom;
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    // The dialog ends where the logo ends.
    EXPECT_EQ(client.right, logo.right);
    EXPECT_GT(ok.left, fixed.left);
    EXPECT_EQ(ok.top, fixed.top + dy);
    EXPECT_EQ(web.top, ok.top);
    // The comment moves down by 20 units and the legal text by 30.
    EXPECT_EQ(comment.top, texts.top + shifts.top);
    EXPECT_EQ(legal.top, texts.bottom + shifts.bottom);
}

TEST_F(PaperDialogs, ProfileDefaultsForgetTheChosenFiles) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
    std::string header(132, '\0');
    std::memcpy(&header[12], "mntr", 4);
    std::memcpy(&header[16], "RGB ", 4);
    std::memcpy(&header[20], "XYZ ", 4);
    std::memcpy(&header[36], "acsp", 4);
    HANDLE f = CreateFileW(u"C:\\Profiles\\good.icm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    CloseHandle(f);
    PfForgetFileDialogAnswers();
    std::u16string chosen, monitorAfter, inputAfter;
    std::string profileAfter, settingsAfter;
    pfui::Queue("profiles", [&, this] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("sheet", [&, this] {
            HWND sheet = pfui::Modal();
            pfui::Click(pfui::Find(sheet, "RBN_C002_ProFileICCFile"));
            PfAnswerFileDialog(u"C:\\Profiles\\good.icm");
            pfui::Click(pfui::Find(sheet, "BTN_C002_Pro_BrowseMonitor"));
            PfAnswerFileDialog(u"C:\\Profiles\\good.icm");
            pfui::Click(pfui::Find(sheet, "BTN_C002_InputImage"));
            chosen = Wide("MonitorICCSetting");
            pfui::Click(pfui::Find(sheet, "BTN_C002_Defaults"));
            monitorAfter = Wide("MonitorICCSetting");
            inputAfter = Wide("InputImageICCSetting");
            profileAfter = Option("ProfileMonitor");
            settingsAfter = Option("ProFileSettings");
            pfui::SheetOk(sheet);
        });
        pfui::Click(Control("BTN_T003_ProFileSettings"));
        pfui::SheetCancel();
    });
    RunSheet();
    PfForgetFileDialogAnswers();
    EXPECT_EQ(chosen, u"C:\\Profiles\\good.icm");
    EXPECT_EQ(monitorAfter, u"");
    EXPECT_EQ(inputAfter, u"");
    EXPECT_EQ(profileAfter, "None");
    EXPECT_EQ(settingsAfter, "Standard");
}

TEST_F(PaperDialogs, FontSizeKeepsHalfPointsWithTheUsersSeparator) {
    std::vector<std::u16string> shown;
    std::vector<std::string> stored;
    std::vector<size_t> messages;
    bool stillOpen = true;
    // Leaving the box normalises a valid size; pressing OK refuses an invalid one
    // with the range message and puts the previous text back.
    auto run = [&](const std::vector<std::u16string>& good, const std::vector<std::u16string>& bad,
                   std::function<void()> before) {
        shown.clear();
        stored.clear();
        messages.clear();
        InDialog(
            "BTN_T003_FontSetup", "DLG_D054_FontSetup",
            [&](HWND dialog) {
                HWND combo = pfui::Find(dialog, "CMB_D054_FontSetupNotAppFontSize");
                ASSERT_NE(combo, nullptr);
                COMBOBOXINFO info{};
                info.cbSize = sizeof(info);
                ASSERT_TRUE(GetComboBoxInfo(combo, &info));
                HWND edit = info.hwndItem;
                PfTakeShownMessageBoxes();
                for (const std::u16string& text : good) {
                    pfui::Focus(edit);
                    pfui::SetText(edit, text);
                    // Leaving the box for the OK button, without pressing it.
                    pfui::Focus(pfui::Find(dialog, "1"));
                    messages.push_back(PfTakeShownMessageBoxes().size());
                    shown.push_back(pfui::Text(edit));
                    stored.push_back(Option("FontSetupNotAppFontSize"));
                }
                for (const std::u16string& text : bad) {
                    pfui::Focus(edit);
                    pfui::SetText(edit, text);
                    pfui::AnswerMessageBox(IDOK);
                    pfui::Click(pfui::Find(dialog, "1"));
                    messages.push_back(PfTakeShownMessageBoxes().size());
                    shown.push_back(pfui::Text(edit));
                    stored.push_back(Option("FontSetupNotAppFontSize"));
                }
                stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
                PfResetMessageBoxes();
            },
            "2", before);
    };
    run({u"10.7", u"10.3", u"10.5"}, {u"3", u"72.5", u"1a"}, {});
    EXPECT_EQ(shown,
              (std::vector<std::u16string>{u"10.5", u"10", u"10.5", u"10.5", u"10.5", u"10.5"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"10.5", "10", "10.5", "10.5", "10.5", "10.5"}));
    EXPECT_EQ(messages, (std::vector<size_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(stillOpen);
}

TEST_F(PaperDialogs, FontSizeWithADecimalComma) {
    std::u16string shown;
    size_t messages = 0;
    InDialog(
        "BTN_T003_FontSetup", "DLG_D054_FontSetup",
        [&](HWND dialog) {
            HWND combo = pfui::Find(dialog, "CMB_D054_FontSetupNotAppFontSize");
            ASSERT_NE(combo, nullptr);
            COMBOBOXINFO info{};
            info.cbSize = sizeof(info);
            ASSERT_TRUE(GetComboBoxInfo(combo, &info));
            PfTakeShownMessageBoxes();
            pfui::Focus(info.hwndItem);
            pfui::SetText(info.hwndItem, u"10,7");
            pfui::Focus(pfui::Find(dialog, "1"));
            messages = PfTakeShownMessageBoxes().size();
            shown = pfui::Text(info.hwndItem);
        },
        "2", [this] { Object()->GetDataMgr().SetOptionW("DecimalComma", u","); });
    EXPECT_EQ(Utf8(shown), "10,5");
    EXPECT_EQ(messages, 0u);
}

}  // namespace
