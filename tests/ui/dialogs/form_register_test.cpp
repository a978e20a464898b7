// The form registration from the sample's sheet: with "UseTool" accounting
// and the accounting tool installed (a stand-in library registered as an
// in-process server), the form job carries the tool's account with the
// password encoded once, and the thread's component library is left as the
// caller had it; without the tool the job goes without it; cancelled in
// the tool, no job is sent.

#include "ui/dialogs/forms/form_register.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/com.h"
#include "platform/library.h"
#include "ui/docevent/accounting_client.h"
#include "ui/docevent/accounting_tool_standin.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using namespace toolstandin;
using sheettest::SheetFixture;

class FormRegistrationSheet : public SheetFixture {
  protected:
    void SetUp() override {
        Script() = ToolScript{};
        SheetFixture::SetUp();
    }
    void TearDown() override {
        UninstallTool();
        SheetFixture::TearDown();
        EXPECT_EQ(Living(), 0) << "the tool or its factory was not released";
    }
    void InstallTool() { toolstandin::InstallTool(machine_.root()); }
    std::u16string WriteForm() {
        const auto path = std::filesystem::path(machine_.root()) / "c/Windows/Temp/logo.kdf";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            << "@PJL JOB\n@PJL ENTER LANGUAGE=PCLXL\nFORM-BODY\x1b%-12345X@PJL EOJ\n";
        return u"C:\\Windows\\Temp\\logo.kdf";
    }
    size_t SpoolCount() const {
        const auto folder =
            std::filesystem::path(machine_.root()) / "c/Windows/System32/spool/PRINTERS";
        if (!std::filesystem::exists(folder)) return 0;
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find("FORM-BODY") != std::string::npos) ++count;
        }
        return count;
    }

    struct Outcome {
        bool sent = false;
        bool fromTool = false;
        AccountRecord record{};
        HRESULT probe = E_FAIL;
    };
    // Registers the form from inside the sheet, as its button does, on a
    // thread of its own whose component library only this caller
    // initialised around the registration.
    Outcome Register(const char* system) {
        Outcome outcome;
        const std::u16string form = WriteForm();
        pfui::Queue("register", [&, this] {
            IDataMgr* data = &Object()->GetDataMgr();
            ASSERT_EQ(data->SetOptionString("AccountingSystem", system), S_OK);
            HWND owner = pfui::CurrentSheet();
            std::thread caller([&] {
                EXPECT_EQ(CoInitialize(nullptr), S_OK);
                CUICmd_RegisterForm_Sheet command(data, data->GetLayoutHandler(), form, owner);
                outcome.sent = command.Execute();
                outcome.fromTool = command.IsAccountFromTool();
                command.JobInfo().GetAccountRecord(outcome.record);
                // Still initialised by the caller: not taken down twice.
                outcome.probe = CoInitialize(nullptr);
                CoUninitialize();
                CoUninitialize();
            });
            caller.join();
            pfui::SheetCancel();
        });
        RunSheet();
        return outcome;
    }
};

TEST_F(FormRegistrationSheet, TheToolsAccountGoesWithTheFormJobItsPasswordEncodedOnce) {
    InstallTool();
    Script().answer = MultiSz({"UserID=tooluser", "Password=pw1234", "AccountID=acct7"});
    const Outcome outcome = Register("UseTool");
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(Script().queries, 1);
    EXPECT_TRUE(outcome.fromTool);
    EXPECT_EQ(AccountFieldText(outcome.record.jobOwnerName, 33), u"tooluser");
    EXPECT_EQ(AccountFieldText(outcome.record.accountId, 33), u"acct7");
    EXPECT_EQ(AccountFieldText(outcome.record.jobOwnerPassword, 17),
              Utf8ToWide(EncodeSecuredValue("pw1234")));
    EXPECT_EQ(outcome.probe, S_FALSE);
    EXPECT_EQ(SpoolCount(), 1u);
}

TEST_F(FormRegistrationSheet, CancelledInTheToolNothingIsSent) {
    InstallTool();
    Script().queryAnswer = kAccountingToolCancelled;
    const Outcome outcome = Register("UseTool");
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.probe, S_FALSE);
    EXPECT_EQ(SpoolCount(), 0u);
}

TEST_F(FormRegistrationSheet, WithoutTheToolTheFormGoesWithoutItsAccount) {
    const Outcome outcome = Register("UseTool");
    EXPECT_TRUE(outcome.sent);
    EXPECT_FALSE(outcome.fromTool);
    EXPECT_EQ(outcome.probe, S_FALSE);
    EXPECT_EQ(SpoolCount(), 1u);
}

}  // namespace
