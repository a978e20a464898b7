// The account prompts of the document events besides the user-details
// dialog: the accounting tool at the start of the document, the account
// service's web page (recorded by the shell stand-in, never opened, and only
// for a web address) and the name checks.

#include "ui/docevent/doc_event_account.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_event_support.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "support/test_machine.h"
#include "ui/docevent/accounting_tool_standin.h"
#include "ui/docevent/doc_event_pclgwl.h"

using namespace Zqpf;
using detest::FakeRender;
using detest::TestState;

namespace {

using UniState = TestState<CDocEventPCLGWL>;

class DocEventAccountTest : public ::testing::Test {
  protected:
    DocEventAccountTest() : state_(reinterpret_cast<HANDLE>(0x5150)) {
        state_.realChecks = true;
        // The tool script is reached through a free function and so outlasts a fixture. Starting
        // from a default one keeps an earlier test's answers and query count out of this test.
        toolstandin::Script() = toolstandin::ToolScript{};
        PfResetShellRequests();
    }
    ~DocEventAccountTest() override {
        toolstandin::UninstallTool();
        PfResetShellRequests();
        // This is read while state_ still exists, because members are destroyed only after the
        // destructor body. The count therefore has to be back at zero without help from the
        // state's own destruction.
        EXPECT_EQ(toolstandin::Living(), 0);
    }
    int StartDocPre() {
        return state_.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render_.dc(), 0, nullptr, 0, nullptr,
                                    nullptr);
    }
    void WebSettings(const std::u16string& url) {
        state_.View().options["AccountingSystem"] = "Standard";
        state_.View().options["AccountIDSelection"] = "UserID_AccountID";
        state_.View().wide["SpecifyURL"] = url;
    }

    // Members are built in this order and destroyed in reverse, so the machine is there before the
    // state is built and still there while the state is torn down.
    TestMachine machine_;
    FakeRender render_;
    UniState state_;
};

TEST_F(DocEventAccountTest, TheToolGivesTheAccountAndItsCancelCancelsTheJob) {
    state_.View().options["AccountingSystem"] = "UseTool";
    // Without the tool nothing is asked and the job goes on.
    EXPECT_EQ(StartDocPre(), DOCUMENTEVENT_SUCCESS);
    EXPECT_FALSE(state_.GetAccountToolAnswer());

    // The same state is used before and after the tool is installed, so the second event has to
    // find the tool although the first one did not.
    toolstandin::InstallTool(machine_.root());
    toolstandin::Script().answer =
        toolstandin::MultiSz({"UserID=dana", "Password=pw1234", "AccountID=a9"});
    EXPECT_EQ(StartDocPre(), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(state_.GetAccountToolAnswer());
    EXPECT_EQ(AccountFieldText(state_.GetToolAccount().userId, kToolUserIdChars), u"dana");
    EXPECT_EQ(AccountFieldText(state_.GetToolAccount().accountId, kToolAccountIdChars), u"a9");
    // Kept scrambled, never as typed.
    const std::u16string password =
        AccountFieldText(state_.GetToolAccount().password, kToolPasswordChars);
    // An empty password would also differ from the typed one and pass the next check, so emptiness
    // is ruled out first.
    EXPECT_FALSE(password.empty());
    EXPECT_NE(password, u"pw1234");

    toolstandin::Script().queryAnswer = kAccountingToolCancelled;
    // The last error is cleared so that the code read below must have been set by this event and
    // not by an earlier call.
    SetLastError(0);
    EXPECT_EQ(StartDocPre(), DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(state_.GetAccountToolAnswer());
    // One answered and one cancelled query make 2. The first event, sent before the tool was
    // installed, must not have added to the count.
    EXPECT_EQ(toolstandin::Script().queries, 2);
}

TEST_F(DocEventAccountTest, OnlyAWebAddressIsAccepted) {
    struct Case {
        const char16_t* address;
        bool accepted;
    };
    const Case cases[] = {
        {u"https://acct.example/login?zqid=a", true},
        {u"HTTP://acct.example/", true},
        {u"http://", false},
        {u"https:///path", false},
        {u"file:///C:/Windows/System32/calc.exe", false},
        {u"C:\\Windows\\System32\\calc.exe", false},
        {u"javascript:alert(1)", false},
        {u"https://acct.example/a b", false},
        {u"https://acct.example/\r\nX", false},
        {u"https://acct.example\\..\\x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAccountWebAddressAcceptable(c.address), c.accepted)
            << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
    }
    // The prefix has 10 characters, so this address is 10 over the limit and is refused for its
    // length alone.
    EXPECT_FALSE(IsAccountWebAddressAcceptable(u"https://a/" +
                                               std::u16string(kMaxAccountWebAddressChars, u'x')));
}

TEST_F(DocEventAccountTest, TheWebPageNamesTheUserEncodedAndIsOnlyRecorded) {
    WebSettings(u"https://acct.example/p");
    CJobInfoBlock& info = state_.GetJobInfo();
    // A blank and a non-ASCII letter: "+" and the "%"-escaped UTF-8 bytes.
    ASSERT_TRUE(info.SetString(kJobItemUserName, "J\xC3\xB6rg M"));
    // The qualified name switches off virtual dispatch, so CDocEvent's own version runs whatever a
    // derived class overrides.
    state_.CDocEvent::LaunchWebPage();
    std::vector<PfShellRequest> requests = PfTakeShellRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, u"https://acct.example/p?zqid=J%C3%B6rg+M");
    EXPECT_EQ(requests[0].verb, u"open");
    EXPECT_FALSE(requests[0].refused);

    // No page for an unknown user, for accounting "None", or for an address
    // that is not a web address.
    ASSERT_TRUE(info.SetString(kJobItemUserName, "UnknownUser"));
    state_.CDocEvent::LaunchWebPage();
    // A usable name again, so that just the address can stop the next launch. The valid address is
    // restored further down for the same reason, leaving the "None" setting as the sole obstacle.
    ASSERT_TRUE(info.SetString(kJobItemUserName, "ann"));
    WebSettings(u"C:\\Windows\\System32\\calc.exe");
    state_.CDocEvent::LaunchWebPage();
    WebSettings(u"https://acct.example/p");
    state_.View().options["AccountingSystem"] = "None";
    state_.CDocEvent::LaunchWebPage();
    // The requests are taken once after all three launches, so one empty list proves that none of
    // them recorded a page.
    EXPECT_TRUE(PfTakeShellRequests().empty());
}

TEST_F(DocEventAccountTest, ANameSettingMustReadToPass) {
    state_.View().wide["MAVOName"] = u"ok";
    EXPECT_TRUE(state_.CDocEvent::CheckNameSetting("MAVOName"));
    // This setting was not given to the view, so it cannot be read, and a failed read has to count
    // as a failed check, not as an empty name.
    EXPECT_FALSE(state_.CDocEvent::CheckNameSetting("QUELName"));
}

}  // namespace
