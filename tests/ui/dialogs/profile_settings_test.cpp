// The colour-profile page on the sample's paper tab: the browse asks again
// after a bad file until a valid one is chosen or the dialog is cancelled,
// activation drops a bad stored file with one message, and the messages
// name the file without its folder.

#include "ui/dialogs/profile_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// Cuts each UTF-16 unit down to one char, so the result is right only for ASCII text. It serves
// only the text printed when an expectation fails.
std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// CREATE_ALWAYS replaces a file of the same name. A failed ASSERT here leaves this helper alone;
// the caller runs on with the failure recorded.
void Put(const std::u16string& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(f);
}

// A 132-byte profile header: a monitor RGB profile over XYZ.
std::string ProfileHeader(const char* signature = "acsp") {
    // Bytes not set below stay zero. Each memcpy takes four characters without the terminator, and
    // the signature at offset 36 is the one difference between good.icm and wrong.icm.
    std::string header(132, '\0');
    std::memcpy(&header[12], "mntr", 4);
    std::memcpy(&header[16], "RGB ", 4);
    std::memcpy(&header[20], "XYZ ", 4);
    std::memcpy(&header[36], signature, 4);
    return header;
}

// Gives each test one valid and two bad profile files, and drives the profile page, a modal sheet
// opened from a button on the outer sheet's tab 1. Tests queue their file dialog answers before
// the click that uses them, and read options while the outer sheet is still open.
class ProfilePage : public SheetFixture {
  protected:
    void SetUp() override {
        SheetFixture::SetUp();
        PfForgetFileDialogAnswers();
        // The returned requests are dropped on purpose: a test that counts dialogs must see its
        // own alone.
        PfTakeFileDialogRequests();
        // CreateDirectoryW fails when the folder already exists, so every test has to start
        // without it.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
        Put(u"C:\\Profiles\\good.icm", ProfileHeader());
        Put(u"C:\\Profiles\\wrong.icm", ProfileHeader("xxxx"));
        // Three bytes end long before offset 36, so this file fails for its length and wrong.icm
        // for its signature.
        Put(u"C:\\Profiles\\short.icm", "abc");
    }
    void TearDown() override {
        // An answer that a failed test left unused must not reach the next test's dialog.
        PfForgetFileDialogAnswers();
        SheetFixture::TearDown();
    }
    // Opens the profile sheet from the paper tab, runs `inside` on it and
    // closes it with OK; `before` runs on the tab first.
    void Run(std::function<void()> before, std::function<void(HWND)> inside,
             std::function<void()> after = {}) {
        // The step is only queued here and runs inside RunSheet, so it holds copies of the three
        // functions. Run returns after the sheet has closed, which lets callers capture their own
        // locals by reference.
        pfui::Queue("profiles", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            if (before) before();
            pfui::ExpectModal("sheet", [inside] {
                HWND sheet = pfui::Modal();
                inside(sheet);
                pfui::SheetOk(sheet);
            });
            // The handler for the modal sheet has to be in place before this click, which opens
            // the sheet and returns once it is closed. So `after` runs with the profile page gone
            // and the outer sheet still open.
            pfui::Click(Control("BTN_T003_ProFileSettings"));
            if (after) after();
            pfui::SheetCancel();
        });
        RunSheet();
    }
    std::u16string Path(const std::string& feature) {
        std::u16string value;
        Object()->GetDataMgr().GetOptionW(feature, value);
        return value;
    }
};

TEST_F(ProfilePage, BrowseAsksAgainUntilTheFileIsAValidProfile) {
    std::u16string monitor;
    std::string profile;
    Run({}, [&](HWND sheet) {
        // One click uses up all three answers in this order: two bad files, each with a message,
        // then the good one. That makes the three requests and two message boxes counted below.
        PfAnswerFileDialog(u"C:\\Profiles\\short.icm");
        PfAnswerFileDialog(u"C:\\Profiles\\wrong.icm");
        PfAnswerFileDialog(u"C:\\Profiles\\good.icm");
        pfui::Click(pfui::Find(sheet, "BTN_C002_Pro_BrowseMonitor"));
        // Read before OK is pressed, which shows that the browse itself stores the path and the
        // choice.
        monitor = Path("MonitorICCSetting");
        profile = Option("ProfileMonitor");
        // The combo box lists the file's name last, selected.
        HWND combo = pfui::Find(sheet, "CMB_C002_PRO_MONITOR");
        const std::vector<std::u16string> items = pfui::Items(combo);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back(), u"good.icm");
        EXPECT_EQ(items, (std::vector<std::u16string>{u"None", u"sRGB", u"good.icm"}));
        EXPECT_EQ(pfui::Selected(combo), static_cast<int>(items.size()) - 1);
    });
    EXPECT_EQ(monitor, u"C:\\Profiles\\good.icm");
    EXPECT_EQ(profile, "FileName");
    const std::vector<PfFileDialogRequest> dialogs = PfTakeFileDialogRequests();
    ASSERT_EQ(dialogs.size(), 3u);
    // All three bits, 0x1000, 0x0800 and 0x0004, must be set; other flags are ignored.
    EXPECT_EQ(dialogs[0].flags & 0x1804u, 0x1804u);
    ASSERT_EQ(dialogs[0].filters.size(), 2u);
    EXPECT_EQ(dialogs[0].filters[0].first, u"ICC profiles (*.icm;*.icc)");
    EXPECT_EQ(dialogs[0].filters[0].second, u"*.icm;*.icc");
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Both bad files share the message of "any other failure", naming the
    // file without its folder.
    EXPECT_NE(boxes[0].text.find(u"short.icm"), std::u16string::npos) << Utf8(boxes[0].text);
    EXPECT_EQ(boxes[0].text.find(u"C:\\Profiles"), std::u16string::npos) << Utf8(boxes[0].text);
    EXPECT_NE(boxes[1].text.find(u"wrong.icm"), std::u16string::npos);
}

TEST_F(ProfilePage, CancellingTheBrowseStoresNothing) {
    // Starts as a value the page would not store, so the empty string expected at the end proves
    // that the read took place.
    std::u16string monitor = u"unset";
    Run({}, [&](HWND sheet) {
        PfAnswerFileDialog(u"C:\\Profiles\\short.icm");
        // The bad file gives the one message and a second dialog; cancelling that one ends the
        // loop without another message.
        PfCancelNextFileDialog();
        pfui::Click(pfui::Find(sheet, "BTN_C002_InputImage"));
        monitor = Path("InputImageICCSetting");
        EXPECT_EQ(Option("ProfileInputImage"), "Monitor");
    });
    EXPECT_EQ(monitor, u"");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

TEST_F(ProfilePage, ActivationDropsABadStoredFileOnlyForProfileFiles) {
    struct Case {
        const char* settings;
        std::u16string path;
        size_t messages;
        bool dropped;
    };
    const Case cases[] = {
        // Not "ICCFile": nothing is checked, even a missing file.
        {"Standard", u"C:\\Profiles\\missing.icm", 0, false},
        {"ICCFile", u"C:\\Profiles\\missing.icm", 1, true},
        // No backslash: emptied without a message.
        {"ICCFile", u"missing.icm", 0, true},
        {"ICCFile", u"C:\\Profiles\\good.icm", 0, false},
    };
    std::vector<std::u16string> paths;
    std::vector<std::string> profiles;
    std::vector<size_t> messages;
    std::vector<std::u16string> texts;
    // Run opens the page once, while this test opens it once per case within a single outer sheet,
    // so the steps are written out here.
    pfui::Queue("activations", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        IDataMgr& data = Object()->GetDataMgr();
        for (const Case& c : cases) {
            data.SetOptionString("ProFileSettings", c.settings);
            data.SetOptionW("MonitorICCSetting", c.path);
            // Set again in each round, because a dropped file turns it to "None" and the next case
            // needs "FileName" to show a change.
            data.SetOptionString("ProfileMonitor", "FileName");
            // The values are taken before OK, so they show what opening the page did, not what
            // closing it did.
            pfui::ExpectModal("sheet", [&] {
                paths.push_back(Path("MonitorICCSetting"));
                profiles.push_back(Option("ProfileMonitor"));
                pfui::SheetOk(pfui::Modal());
            });
            pfui::Click(Control("BTN_T003_ProFileSettings"));
            // Taking the boxes in every round keeps each count to its own case.
            const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
            messages.push_back(boxes.size());
            texts.push_back(boxes.empty() ? u"" : boxes[0].text);
        }
        pfui::SheetCancel();
    });
    RunSheet();
    // A round whose page never opened adds no path; stopping here keeps the loop from reading past
    // the end.
    ASSERT_EQ(paths.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(paths[i], c.dropped ? u"" : c.path) << Utf8(c.path);
        EXPECT_EQ(profiles[i], c.dropped ? "None" : "FileName") << Utf8(c.path);
        EXPECT_EQ(messages[i], c.messages) << Utf8(c.path);
    }
    // Cannot be opened: the message names the file in quotes.
    EXPECT_NE(texts[1].find(u"\"missing.icm\""), std::u16string::npos) << Utf8(texts[1]);
}

TEST_F(ProfilePage, ChoosingABadStoredFileEmptiesItAndFallsToTheDefault) {
    std::u16string path = u"unset";
    std::string profile;
    Run(
        [&] {
            IDataMgr& data = Object()->GetDataMgr();
            data.SetOptionString("ProfileMonitor", "sRGB");
            data.SetOptionW("MonitorICCSetting", u"C:\\Profiles\\wrong.icm");
        },
        [&](HWND sheet) {
            HWND combo = pfui::Find(sheet, "CMB_C002_PRO_MONITOR");
            EXPECT_EQ(pfui::Items(combo).back(), u"wrong.icm");
            // Index 1 is "sRGB" in the list "None", "sRGB", file name. The bad file is listed but
            // not chosen, and its path has survived the opening.
            EXPECT_EQ(pfui::Selected(combo), 1);
            // The file does not read: the choice did not take.
            EXPECT_TRUE(DidNotTake(FailuresOf([&] { pfui::Select(combo, 2); })));
            path = Path("MonitorICCSetting");
            profile = Option("ProfileMonitor");
        });
    EXPECT_EQ(path, u"");
    // The choice ends at "None", not back at the "sRGB" that was selected before.
    EXPECT_EQ(profile, "None");
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    // One box in total: choosing the file gave the message, and opening the page gave none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"wrong.icm"), std::u16string::npos) << Utf8(boxes[0].text);
}

}  // namespace
