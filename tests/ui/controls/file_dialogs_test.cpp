// The pages' file pickers over the platform's file dialogs: the initial
// folder is made (or replaced) first, a relative folder is normalised
// before it reaches the shell, both dialog kinds give the same results, and
// only the open item dialog moves the current folder.

#include <gtest/gtest.h>

#include <string>

#include "framework/base/system/system_info.h"
#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/files.h"
#include "support/test_machine.h"
#include "ui/controls/file_dialogs.h"

namespace {

using Zqpf::CCommOpenFileDlg;
using Zqpf::CCommSaveFileDlg;

// Exercises the open and save pickers against prepared dialog answers instead of a user. A test
// sets the folder and texts, queues an answer or a cancel, and shows the dialog by the item or the
// classic path. It then takes the recorded request to see what reached the platform, and compares
// the returned folder and name. Taking requests empties the record, so each count covers only the
// dialogs since the last take. The current folder outlives a single dialog, so tests that depend
// on it set it first.
std::u16string Current() {
    WCHAR buffer[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

// Makes an empty file, or empties an existing one. The handle is closed at once because it was
// opened without sharing and would block later opens.
void Touch(const std::u16string& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
}

class FilePickers : public ::testing::Test {
  protected:
    void SetUp() override {
        // S_OK rather than S_FALSE means COM was not yet initialised on this thread, so the one
        // CoUninitialize in TearDown balances it.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
        // CreateDirectoryW fails on an existing folder, so each test has to start without
        // C:\Forms.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Forms", nullptr));
        Touch(u"C:\\Forms\\a.kdf");
    }
    void TearDown() override {
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so both run while it
    // exists.
    TestMachine machine_;
};

TEST_F(FilePickers, AMissingTwoLevelFolderIsMadeAndTheDialogStartsThere) {
    for (bool item : {true, false}) {
        // Each round needs its own missing folder, since the first round leaves the one it made
        // behind.
        const std::u16string folder = item ? u"C:\\Forms\\New\\Deep" : u"C:\\Forms\\Old\\Deep";
        CCommOpenFileDlg dialog(nullptr, nullptr);
        dialog.m_createFolders = true;
        dialog.SetInitialFolder(folder);
        dialog.SetTitle(u"Register Form");
        dialog.AddFilter(u"Form files", u"*.kdf");
        dialog.SetFlags(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
        PfAnswerFileDialog(u"new.kdf");
        std::u16string chosenFolder, chosenName;
        ASSERT_TRUE(item ? dialog.ShowItemDialog(chosenFolder, chosenName)
                         : dialog.ShowClassicDialog(chosenFolder, chosenName));
        EXPECT_TRUE(PathIsDirectoryW(folder.c_str()));
        // The result carries a trailing backslash, while the folder handed to the dialog below has
        // none.
        EXPECT_EQ(chosenFolder, folder + u"\\");
        EXPECT_EQ(chosenName, u"new.kdf");
        auto requests = PfTakeFileDialogRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].item, item);
        EXPECT_EQ(requests[0].folder, folder);
        EXPECT_EQ(requests[0].title, u"Register Form");
        ASSERT_EQ(requests[0].filters.size(), 1u);
        EXPECT_EQ(requests[0].filters[0].second, u"*.kdf");
    }
}

TEST_F(FilePickers, AFolderThatCannotBeMadeOrIsNotWantedIsReplaced) {
    Touch(u"C:\\Forms\\blocker");  // a file where a folder level should be
    std::u16string folder = u"C:\\Forms\\blocker\\Deep";
    CCommOpenFileDlg creating(nullptr, nullptr);
    creating.m_createFolders = true;
    // False means the folder was replaced through the argument. With creation on, a failed attempt
    // falls back to the personal folder; with it off, as below, a missing folder gives way to the
    // current one.
    EXPECT_FALSE(creating.EnsureFolder(folder));
    EXPECT_EQ(folder, Zqpf::GetPersonalFolderPath());

    folder = u"C:\\Forms\\Missing";
    CCommOpenFileDlg plain(nullptr, nullptr);
    EXPECT_FALSE(plain.EnsureFolder(folder));
    EXPECT_EQ(folder, Current());
    EXPECT_FALSE(PathIsDirectoryW(u"C:\\Forms\\Missing"));

    folder = u"C:\\Forms";
    EXPECT_TRUE(plain.EnsureFolder(folder));
    CCommSaveFileDlg save(nullptr, nullptr);
    folder = u"C:\\Forms\\Export\\Here";
    // The save picker makes both missing levels without m_createFolders being set here.
    EXPECT_TRUE(save.EnsureFolder(folder));
    EXPECT_TRUE(PathIsDirectoryW(folder.c_str()));
}

TEST_F(FilePickers, ARelativeFolderWithDoubledSeparatorsIsNormalised) {
    // The relative folder is resolved against this one, so "Forms//\" must become C:\Forms, with
    // slashes turned and the trailing separators dropped.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
    CCommOpenFileDlg dialog(nullptr, nullptr);
    dialog.SetInitialFolder(u"Forms//\\");
    PfAnswerFileDialog(u"a.kdf");
    std::u16string folder, name;
    ASSERT_TRUE(dialog.ShowItemDialog(folder, name));
    auto requests = PfTakeFileDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, u"C:\\Forms");
    // The open item dialog moves the current folder to the chosen one.
    EXPECT_EQ(Current(), u"C:\\Forms");

    // A relative folder that leads nowhere starts in the current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
    CCommOpenFileDlg lost(nullptr, nullptr);
    lost.SetInitialFolder(u"No\\\\Such");
    PfCancelNextFileDialog();
    // A cancelled dialog still leaves a request, which is how the starting folder can be checked.
    EXPECT_FALSE(lost.ShowItemDialog(folder, name));
    requests = PfTakeFileDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, u"C:\\");
}

TEST_F(FilePickers, SavingProposesANameAndNeverMovesTheCurrentFolder) {
    for (bool item : {true, false}) {
        ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
        CCommSaveFileDlg dialog(nullptr, nullptr);
        dialog.SetInitialFolder(u"C:\\Forms\\Out");
        dialog.SetFileName(u"favorites");
        dialog.SetDefaultExtension(u"csv");
        dialog.AddFilter(u"Favorites", u"*.csv");
        PfAnswerFileDialog(u"mine");
        std::u16string folder, name;
        ASSERT_TRUE(item ? dialog.ShowItemDialog(folder, name)
                         : dialog.ShowClassicDialog(folder, name));
        EXPECT_EQ(folder, u"C:\\Forms\\Out\\");
        // "mine" was answered without an extension, so the default one is added.
        EXPECT_EQ(name, u"mine.csv");
        EXPECT_EQ(Current(), u"C:\\");
        auto requests = PfTakeFileDialogRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].fileName, u"favorites");
        EXPECT_TRUE(requests[0].save);
        // Cancelling answers false and leaves the outs as they were.
        PfCancelNextFileDialog();
        std::u16string keptFolder = u"kept", keptName = u"kept";
        EXPECT_FALSE(item ? dialog.ShowItemDialog(keptFolder, keptName)
                          : dialog.ShowClassicDialog(keptFolder, keptName));
        EXPECT_EQ(keptFolder, u"kept");
        EXPECT_EQ(keptName, u"kept");
        // Drops the cancelled dialog's request; otherwise the next round would count two.
        PfTakeFileDialogRequests();
    }
}

TEST_F(FilePickers, TextsBeyondTheClassicBuffersAreRefusedNotCut) {
    CCommOpenFileDlg dialog(nullptr, nullptr);
    dialog.SetTitle(std::u16string(300, u't'));
    PfAnswerFileDialog(u"a.kdf");
    std::u16string folder, name;
    EXPECT_FALSE(dialog.ShowClassicDialog(folder, name));
    EXPECT_TRUE(PfTakeFileDialogRequests().empty());  // never shown
    CCommOpenFileDlg filters(nullptr, nullptr);
    // Each filter is short, but thirty of them add up to 30 x (10 + 5) = 450 characters before any
    // separators.
    for (int i = 0; i < 30; ++i) filters.AddFilter(u"Form files", u"*.kdf");
    EXPECT_FALSE(filters.ShowClassicDialog(folder, name));
    // The prepared a.kdf answer was not used up, because the refused dialog never opened.
    PfForgetFileDialogAnswers();
}

}  // namespace
