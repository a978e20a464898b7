// The common file dialogs: answers checked as a user's typing is checked,
// refused answers recorded and the next one taken, the classic buffers'
// limits, the overwrite question, the item dialogs' result, and the
// process's current folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"

namespace {

// Gives each test a C:\Docs folder holding form.kdf. Answers and requests outlive a single dialog,
// so SetUp clears both before a test counts on them.
class FileDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Docs", nullptr));
        // The file stays empty; the tests need it to exist, both for opening and for the overwrite
        // question.
        HANDLE f = CreateFileW(u"C:\\Docs\\form.kdf", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    void TearDown() override {
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    // A classic open dialog over C:\Docs; the chosen path or "" and the
    // extended error.
    std::u16string Open(DWORD flags, DWORD* error = nullptr, DWORD size = 260) {
        std::u16string file(size, u'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = u"C:\\Docs";
        // Filters are pairs of name and pattern, each ended by a null, with an extra null closing
        // the list. This is one pair, so a request reports one filter.
        ofn.lpstrFilter = u"Forms\0*.kdf\0\0";
        ofn.Flags = flags;
        const BOOL ok = GetOpenFileNameW(&ofn);
        if (error != nullptr) *error = CommDlgExtendedError();
        // file is always size characters long, so it is rebuilt from c_str() to stop at the first
        // null; otherwise the padding would make comparisons fail.
        return ok ? std::u16string(file.c_str()) : std::u16string();
    }
    TestMachine machine_;
};

TEST_F(FileDialogs, AnswersThePlatformWouldRefuseAreRefusedAndTheNextTaken) {
    const std::u16string longName(10000, u'a');
    struct Case {
        std::u16string answer;
        const char* reason;
    } refused[] = {
        {u"sub\\form.kdf", "a name with a folder part but no drive"},
        {u"..\\form.kdf", "a name with a folder part but no drive"},
        {u"/etc/passwd", "a name with a folder part but no drive"},
        {u"\\\\server\\share\\form.kdf", "a name with a folder part but no drive"},
        {u"C:\\..\\..\\form.kdf", "a path that climbs above its drive"},
        {u"C:\\Docs\\" + longName, "a name longer than 255 characters"},
        {longName, "a name longer than 255 characters"},
        {u"C:\\Docs\\fo|rm.kdf", "a character no file name may hold"},
        {u"C:\\Docs\\missing.kdf", "the file does not exist"},
        {u"C:\\Nowhere\\form.kdf", "the folder does not exist"},
        {u"C:\\Docs", "a folder, not a file"},
    };
    // The answers wait in a queue, and one dialog works through it until an answer is accepted.
    // The order here is therefore the order of the refusals compared below.
    for (const Case& c : refused) PfAnswerFileDialog(c.answer);
    PfAnswerFileDialog(u"form.kdf");  // a bare name lands in the dialog's folder
    // The two flags matter for the cases with a missing file and a missing folder, which depend on
    // existence.
    EXPECT_EQ(Open(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST), u"C:\\Docs\\form.kdf");
    auto requests = PfTakeFileDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Stops the test if the counts differ, because the loop indexes both lists together.
    ASSERT_EQ(requests[0].refused.size(), std::size(refused));
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(requests[0].refused[i].second, refused[i].reason) << i;
    }
    EXPECT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].folder, u"C:\\Docs");

    // No acceptable answer left: cancelled, with no error.
    PfAnswerFileDialog(u"sub\\x");
    // Starts at a value other than zero, so the check below shows that it was really written.
    DWORD error = 7;
    EXPECT_EQ(Open(0, &error), u"");
    EXPECT_EQ(error, 0u);
    // A cancel ends one dialog without using up the answer queued after it, so the first Open
    // returns nothing and the second gets form.kdf.
    PfCancelNextFileDialog();
    PfAnswerFileDialog(u"form.kdf");  // for the next dialog
    EXPECT_EQ(Open(0, &error), u"");
    EXPECT_EQ(Open(0, &error), u"C:\\Docs\\form.kdf");
}

TEST_F(FileDialogs, ClassicBuffersAndRecords) {
    // A path that does not fit: the size needed in the buffer's first character.
    PfAnswerFileDialog(u"C:\\Docs\\form.kdf");
    std::u16string file(8, u'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // C:\Docs\form.kdf is 16 characters, and the terminator makes 17. The buffer holds 8, so the
    // path itself is not delivered.
    EXPECT_EQ(file[0], 17);
    // A structure size the dialog does not accept is reported as its own error, distinct from the
    // small buffer above.
    ofn.lStructSize = 76;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);

    // Title, offsets and the default extension.
    WCHAR name[260] = {};
    WCHAR title[260] = {};
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.lpstrFile = name;
    save.nMaxFile = 260;
    save.lpstrFileTitle = title;
    save.nMaxFileTitle = 260;
    save.lpstrInitialDir = u"C:\\Docs";
    save.lpstrDefExt = u"csv";
    PfAnswerFileDialog(u"export");
    ASSERT_TRUE(GetSaveFileNameW(&save));
    EXPECT_EQ(std::u16string(name), u"C:\\Docs\\export.csv");
    EXPECT_EQ(std::u16string(title), u"export.csv");
    // Both offsets count characters from the start of the path. "C:\Docs\" is 8 long, so the name
    // starts at 8; "export." adds 7, so the extension starts at 15, after the dot.
    EXPECT_EQ(save.nFileOffset, 8);
    EXPECT_EQ(save.nFileExtension, 15);
}

TEST_F(FileDialogs, OverwriteIsAskedAndANoTakesTheNextAnswer) {
    WCHAR name[260] = {};
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.lpstrFile = name;
    save.nMaxFile = 260;
    save.lpstrInitialDir = u"C:\\Docs";
    save.Flags = OFN_OVERWRITEPROMPT;
    PfAnswerFileDialog(u"form.kdf");
    // The same name is queued twice: No to the first question refuses it, and Yes to the second
    // accepts it. With one copy the dialog would run out of answers after the No.
    PfAnswerFileDialog(u"form.kdf");
    PfQueueMessageBoxAnswer(IDNO);
    PfQueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(GetSaveFileNameW(&save));
    EXPECT_EQ(std::u16string(name), u"C:\\Docs\\form.kdf");
    auto requests = PfTakeFileDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].refused.size(), 1u);
    EXPECT_EQ(requests[0].refused[0].second, "the user would not replace the file");
}

TEST_F(FileDialogs, ItemDialogsAnswerTheirResultThroughShellItems) {
    // The function is looked up by name at run time, so the cast must match its real signature;
    // the compiler cannot check it.
    auto make = reinterpret_cast<HRESULT (*)(LPCWSTR, IBindCtx*, REFIID, void**)>(
        GetProcAddress(LoadLibraryW(u"Shell32.dll"), "SHCreateItemFromParsingName"));
    ASSERT_NE(make, nullptr);
    IShellItem* folder = nullptr;
    ASSERT_EQ(make(u"C:\\Docs", nullptr, IID_IShellItem, reinterpret_cast<void**>(&folder)), S_OK);
    IShellItem* missing = nullptr;
    EXPECT_EQ(make(u"C:\\Nowhere", nullptr, IID_IShellItem, reinterpret_cast<void**>(&missing)),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(make(u"\\\\server\\x", nullptr, IID_IShellItem, reinterpret_cast<void**>(&missing)),
              E_INVALIDARG);

    IFileOpenDialog* dialog = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)),
              S_OK);
    ASSERT_EQ(dialog->SetFolder(folder), S_OK);
    // The test gives up its reference as soon as the folder is set. The bare name answered later
    // still lands in C:\Docs, so the dialog must have kept what it needs.
    folder->Release();
    IShellItem* result = nullptr;
    // There is no result before a successful Show, and the call says so instead of handing out an
    // empty item.
    EXPECT_EQ(dialog->GetResult(&result), E_UNEXPECTED);
    EXPECT_EQ(dialog->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));  // no answer
    PfAnswerFileDialog(u"form.kdf");
    ASSERT_EQ(dialog->Show(nullptr), S_OK);
    ASSERT_EQ(dialog->GetResult(&result), S_OK);
    LPWSTR path = nullptr;
    ASSERT_EQ(result->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
    EXPECT_EQ(std::u16string(path), u"C:\\Docs\\form.kdf");
    // The display name was allocated for the caller, who frees it with the task allocator.
    CoTaskMemFree(path);
    result->Release();
    dialog->Release();
}

TEST_F(FileDialogs, TheCurrentFolderIsTheProcesssOwn) {
    WCHAR buffer[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
    // The trailing backslash is dropped when the folder is read back, except for a drive root,
    // which keeps it as shown below.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Docs\\"));
    GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Docs");
    ASSERT_TRUE(SetCurrentDirectoryW(u".."));
    GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer), u"C:\\");
    EXPECT_FALSE(SetCurrentDirectoryW(u"..\\.."));
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Docs\\form.kdf"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    WCHAR combined[MAX_PATH] = {};
    // ".." removes "a" and "." vanishes, leaving C:\Docs\b\c.txt. None of these folders below
    // C:\Docs exist, so the work is done on the text alone.
    ASSERT_NE(PathCombineW(combined, u"C:\\Docs\\a", u"..\\b\\.\\c.txt"), nullptr);
    EXPECT_EQ(std::u16string(combined), u"C:\\Docs\\b\\c.txt");
    EXPECT_TRUE(PathIsDirectoryW(u"C:\\Docs"));
    EXPECT_FALSE(PathIsDirectoryW(u"C:\\Docs\\form.kdf"));
    EXPECT_TRUE(PathFileExistsW(u"C:\\Docs\\form.kdf"));
}

}  // namespace
