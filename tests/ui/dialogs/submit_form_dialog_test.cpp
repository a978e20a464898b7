// The form file dialog names its OK button after what it does: the item
// dialog gets the label of the string library, the classic dialog gets it
// through its hook, no label keeps the dialog's own, and a label the item
// dialog refuses fails the dialog and releases it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/com.h"
#include "platform/commdlg.h"
#include "support/test_machine.h"
#include "ui/dialogs/forms/form_register.h"

namespace {

using namespace Zqpf;

// Stands in for the settings data with one string to hand out, so a test picks the OK label by
// setting a field before it shows the dialog.
class LabelData : public CDataMgr {
  public:
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        // An empty label is reported as a failed lookup, the same as an unknown id, and leaves the
        // caller's text untouched.
        if (id != 23083 || label.empty()) return false;
        text = label;
        return true;
    }
    std::u16string label;
};

// An item dialog that takes everything but the OK label.
class RefusingDialog final : public IFileOpenDialog {
  public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts and never deletes, so the object can live on the test's stack and its count can
    // still be read after the last release.
    ULONG Release() override { return --refs; }
    HRESULT Show(HWND) override { return S_OK; }
    HRESULT SetFileTypes(UINT, const COMDLG_FILTERSPEC*) override { return S_OK; }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS) override { return S_OK; }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        *options = 0;
        return S_OK;
    }
    HRESULT SetFolder(IShellItem*) override { return S_OK; }
    HRESULT SetFileName(LPCWSTR) override { return S_OK; }
    HRESULT SetTitle(LPCWSTR) override { return S_OK; }
    HRESULT GetResult(IShellItem**) override { return E_UNEXPECTED; }
    HRESULT SetDefaultExtension(LPCWSTR) override { return S_OK; }
    HRESULT SetOkButtonLabel(LPCWSTR) override { return E_FAIL; }
    // Starts at one for the reference a creator would hold; a balanced failure path brings it to
    // zero.
    ULONG refs = 1;
};

class SubmitFormDialog : public ::testing::Test {
  protected:
    // S_OK rather than S_FALSE means COM was not yet initialized on this thread. Queued answers
    // and recorded requests outlive a single dialog, so both are emptied before the test starts.
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
    }
    void TearDown() override {
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    // Shows the dialog over the machine's C:\ and answers the request.
    PfFileDialogRequest ShowItemDialog() {
        CCommOpenFileDlg_SubmitForm dialog(nullptr, &data);
        dialog.SetInitialFolder(u"C:\\");
        dialog.SetFlags(0);
        // The answer has to be queued before the dialog is shown, because the call returns only
        // once the dialog is done. Of this path, the name handed back is just "form.kdf".
        PfAnswerFileDialog(u"C:\\form.kdf");
        std::u16string folder, name;
        EXPECT_TRUE(dialog.ShowItemDialog(folder, name));
        EXPECT_EQ(name, u"form.kdf");
        // Taking the requests also empties the record, so a second call in the same test again
        // finds exactly one.
        std::vector<PfFileDialogRequest> requests = PfTakeFileDialogRequests();
        EXPECT_EQ(requests.size(), 1u);
        // An ASSERT cannot be used in a function that returns a value, so an empty list must be
        // handled here before front().
        return requests.empty() ? PfFileDialogRequest{} : requests.front();
    }

    TestMachine machine;
    LabelData data;
};

TEST_F(SubmitFormDialog, TheOkButtonCarriesTheLabelOfTheStringLibrary) {
    data.label = u"&Register";
    const PfFileDialogRequest labelled = ShowItemDialog();
    EXPECT_TRUE(labelled.item);
    EXPECT_EQ(labelled.okLabel, u"&Register");

    data.label.clear();
    EXPECT_EQ(ShowItemDialog().okLabel, u"");
}

TEST_F(SubmitFormDialog, TheClassicDialogIsRelabelledByItsHook) {
    for (const std::u16string label : {u"&Register", u""}) {
        data.label = label;
        CCommOpenFileDlg_SubmitForm dialog(nullptr, &data);
        dialog.SetInitialFolder(u"C:\\");
        dialog.SetFlags(0);
        PfAnswerFileDialog(u"C:\\form.kdf");
        std::u16string folder, name;
        EXPECT_TRUE(dialog.ShowClassicDialog(folder, name));
        EXPECT_EQ(name, u"form.kdf");
        std::vector<PfFileDialogRequest> requests = PfTakeFileDialogRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0].item);
        // SetFlags passed 0, so the dialog itself must add both bits; the mask lets it add others
        // too.
        EXPECT_EQ(requests[0].flags & (OFN_EXPLORER | OFN_ENABLEHOOK),
                  OFN_EXPLORER | OFN_ENABLEHOOK);
        EXPECT_EQ(requests[0].okLabel, label);
    }
}

TEST_F(SubmitFormDialog, ALabelTheDialogRefusesFailsTheDialog) {
    data.label = u"&Register";
    CCommOpenFileDlg_SubmitForm dialog(nullptr, &data);
    dialog.SetInitialFolder(u"C:\\");
    RefusingDialog refusing;
    EXPECT_FALSE(dialog.PrepareItemDialog(&refusing));
    // The count went from 1 to 0: on failure PrepareItemDialog gives up the caller's reference, so
    // the caller must not release the dialog again.
    EXPECT_EQ(refusing.refs, 0u);

    // The platform's dialog refuses only a missing text.
    IFileOpenDialog* item = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFileOpenDialog, reinterpret_cast<void**>(&item)),
              S_OK);
    EXPECT_EQ(item->SetOkButtonLabel(nullptr), E_INVALIDARG);
    EXPECT_EQ(item->SetOkButtonLabel(u""), S_OK);
    // Must come before TearDown uninitializes COM.
    item->Release();
}

}  // namespace
