// The classic file dialog's hook: it runs over the dialog's windows before
// the answer is taken, explorer style as a child of the frame that holds
// the OK button, and the OK text it leaves is recorded; the windows are gone
// when the dialog returns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"

namespace {

// What the hook saw during the dialogs of one test; nothing clears it between two runs. newLabel
// goes the other way: the test fills it in, and empty means the button is left alone.
struct Seen {
    std::vector<UINT> messages;
    HWND dialog = nullptr;
    HWND frame = nullptr;
    LPARAM data = 0;
    std::u16string okText;
    std::u16string newLabel;
};
// Hook is a plain function, so it reaches the fixture's record through this pointer. It is set
// from SetUp to TearDown, and Hook does not check it for null.
Seen* tSeen = nullptr;

UINT_PTR Hook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    tSeen->messages.push_back(message);
    tSeen->dialog = dialog;
    if (message == WM_INITDIALOG) {
        // What lParam points at depends on the message, so this cast holds only under
        // WM_INITDIALOG.
        tSeen->data = reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData;
    } else if (message == WM_NOTIFY) {
        const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
        // Other notifications end here, but they are already in messages, so a test that compares
        // the whole list still notices them.
        if (notify->hdr.code != CDN_INITDONE) return 0;
        tSeen->frame = GetParent(dialog);
        WCHAR text[64] = {};
        GetDlgItemTextW(tSeen->frame, IDOK, text, 64);
        tSeen->okText = text;
        // The old text was read first, so okText keeps the dialog's own label even when it is
        // replaced here.
        if (!tSeen->newLabel.empty()) SetDlgItemTextW(tSeen->frame, IDOK, tSeen->newLabel.c_str());
    }
    return 0;
}

class ClassicHook : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
        tSeen = &seen;
    }
    void TearDown() override {
        tSeen = nullptr;
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    // Queues an answer or a cancel before opening, since the dialog call takes its outcome from
    // that queue. Taking the requests also empties the record, so a test can call this twice and
    // find one request each time.
    PfFileDialogRequest Run(bool save, DWORD flags, bool answer = true) {
        WCHAR file[260] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = u"C:\\";
        ofn.Flags = flags;
        ofn.lpfnHook = reinterpret_cast<void*>(&Hook);
        ofn.lCustData = 1234;
        if (answer)
            PfAnswerFileDialog(u"C:\\a.kdf");
        else
            PfCancelNextFileDialog();
        const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(ok != FALSE, answer);
        std::vector<PfFileDialogRequest> requests = PfTakeFileDialogRequests();
        EXPECT_EQ(requests.size(), 1u);
        // EXPECT_EQ does not stop the function, and front() on an empty vector is undefined, hence
        // the default request.
        return requests.empty() ? PfFileDialogRequest{} : requests.front();
    }
    TestMachine machine_;
    Seen seen;
};

TEST_F(ClassicHook, TheExplorerHookRelabelsTheFramesOkButton) {
    seen.newLabel = u"&Register";
    const PfFileDialogRequest request = Run(false, OFN_EXPLORER | OFN_ENABLEHOOK);
    EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_INITDIALOG, WM_NOTIFY}));
    EXPECT_EQ(seen.data, 1234);
    EXPECT_NE(seen.frame, nullptr);
    EXPECT_NE(seen.frame, seen.dialog);
    EXPECT_EQ(seen.okText, u"Open");
    EXPECT_EQ(request.okLabel, u"&Register");
    // The windows do not outlive the dialog.
    EXPECT_FALSE(IsWindow(seen.frame));
    EXPECT_FALSE(IsWindow(seen.dialog));
}

TEST_F(ClassicHook, AnUntouchedButtonKeepsTheDialogsOwnLabel) {
    const PfFileDialogRequest request = Run(true, OFN_EXPLORER | OFN_ENABLEHOOK, false);
    EXPECT_EQ(seen.okText, u"Save");
    // okLabel reports a changed label; with newLabel empty the default "Save" is not copied into
    // it.
    EXPECT_EQ(request.okLabel, u"");
    EXPECT_EQ(request.chosen, u"");
}

TEST_F(ClassicHook, TheHookRunsOnlyWhenEnabledAndOldStyleGetsNoNotification) {
    Run(false, OFN_EXPLORER);
    EXPECT_TRUE(seen.messages.empty());
    // The first run left messages empty, so the list below comes from this run alone.
    Run(false, OFN_ENABLEHOOK);
    EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_INITDIALOG}));
}

}  // namespace
