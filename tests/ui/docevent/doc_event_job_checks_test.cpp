/*
 * Checks how the settings of a print job decide whether it may start, under which job type, and
 * with which message box. A test fills the fake settings view, queues the user's answer where a
 * box will ask for one, and sends a document event through the state. It then compares the return
 * code, the captions shown and the items of the job information block. Message boxes are recorded
 * outside the state, so the fixture clears them around a test, and reading the captions also uses
 * them up. The fax tests add a test machine, because a one-time fax file is read from disk and
 * then deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "doc_event_support.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "support/test_machine.h"
#include "ui/docevent/doc_event_pclgwl.h"

using namespace Zqpf;
using detest::FakeRender;
using detest::FakeView;
using detest::TestState;

namespace {

using UniState = TestState<CDocEventPCLGWL>;

class JobChecksTest : public ::testing::Test {
  protected:
    JobChecksTest() : state_(reinterpret_cast<HANDLE>(0x5150)) {
        state_.realChecks = true;
        PfResetMessageBoxes();
    }
    ~JobChecksTest() override {
        PfResetMessageBoxes();
        // The answerer is set through a free function and would outlast the fixture, so none is
        // left behind for the next test.
        PfSetMessageBoxAnswerer(nullptr);
    }

    FakeView& View() { return state_.View(); }
    int Event(int code, DWORD inSize = 0, PVOID in = nullptr) {
        return state_.DispatchEvent(code, render_.dc(), inSize, in, 0, nullptr, nullptr);
    }
    int StartDocPre() { return Event(DOCUMENTEVENT_STARTDOCPRE); }
    int StartDocPost() {
        // The event receives the job number by address, with 4 as the size of a DWORD. The local
        // variable has to live just as long as the dispatch.
        DWORD job = 12;
        return Event(DOCUMENTEVENT_STARTDOCPOST, 4, &job);
    }
    std::string JobType() { return state_.GetJobInfo().GetString(kJobItemJobType); }
    // The captions of the boxes shown since the last call.
    static std::vector<std::u16string> Shown() {
        std::vector<std::u16string> captions;
        for (const PfMessageBox& box : PfTakeShownMessageBoxes()) captions.push_back(box.caption);
        return captions;
    }
    using Captions = std::vector<std::u16string>;

    // Declared before the state, so the device context it supplies is still there while the state
    // is destroyed.
    FakeRender render_;
    UniState state_;
};

// A job kept in a mailbox names the box in its destination item: the box
// feature's display name as a label shows it, without its access-key mark
// (either form), then the number.
TEST_F(JobChecksTest, AMailboxJobsDestinationNamesTheBoxWithoutItsAccessKeyMark) {
    View().wide["MailboxNumber"] = u"42";
    // The first name has the mark inside the word and a blank at the end, the second has it in an
    // added pair of brackets. Both must come out as text that begins with "Mailbox".
    for (const std::u16string& name :
         {std::u16string(u"Mail&box "), std::u16string(u"Mailbox (&M)")}) {
        View().displayNames["MailboxNumber"] = name;
        ASSERT_TRUE(state_.GetJobInfo().SetString(kJobItemJobType, "SaveToMailBox"));
        ASSERT_TRUE(state_.SetOutputDestinationText());
        const std::string destination = state_.GetJobInfo().GetString(kJobItemDestination);
        EXPECT_EQ(destination.find('&'), std::string::npos) << destination;
        // With position 0, rfind can match only at the very start, so this is a prefix test. For
        // "Mail&box " it shows that the mark was removed without splitting the word.
        EXPECT_EQ(destination.rfind("Mailbox", 0), 0u) << destination;
        EXPECT_EQ(destination.substr(destination.size() - 2), "42") << destination;
    }
}

TEST_F(JobChecksTest, TheJobTypeFallsBackToNormalPrintOnlyWhereTheDeviceLacksItsOption) {
    struct Case {
        const char* jobType;  // null: unreadable
        std::vector<std::pair<std::string, std::string>> device;
        bool enforced;
        bool notChangeable;
        const char* expected;
        bool fixed;
    };
    // A RAM disk is enough for SecurePrint but not for SaveToMailBox, which needs the hard disk. A
    // fax option counts when it reads "True", so "Yes" leads to NormalPrint. An enforced or
    // unchangeable type stays as it is and is marked fixed even if the device has nothing to
    // support it. A type without a device requirement, such as "Brochure", passes through
    // unchanged.
    const Case cases[] = {
        {"SecurePrint",
         {{"HardDisk", "False"}, {"RamDisk", "True"}},
         false,
         false,
         "SecurePrint",
         false},
        {"SecurePrint",
         {{"HardDisk", "False"}, {"RamDisk", "False"}},
         false,
         false,
         "NormalPrint",
         false},
        {"DelayedPrint", {}, false, false, "NormalPrint", false},
        {"SaveToMailBox", {{"RamDisk", "True"}}, false, false, "NormalPrint", false},
        {"SaveToMailBox", {{"HardDisk", "True"}}, false, false, "SaveToMailBox", false},
        {"Fax", {{"FaxKit2", "True"}}, false, false, "Fax", false},
        {"Fax", {{"FaxModule", "Yes"}}, false, false, "NormalPrint", false},
        {"SecurePrint", {}, true, false, "SecurePrint", true},
        {"SamplePrint", {}, false, true, "SamplePrint", true},
        {nullptr, {}, false, false, "NormalPrint", false},
        {"Brochure", {}, false, false, "Brochure", false},
    };
    for (const Case& c : cases) {
        // Device options of the case before would otherwise still be in the view and could satisfy
        // a requirement this case means to leave open.
        View().options.clear();
        if (c.jobType != nullptr) View().options["JobType"] = c.jobType;
        for (const auto& [feature, value] : c.device) View().options[feature] = value;
        state_.enforced = c.enforced;
        // Filled in whether or not the type is enforced. The second case shows that it has no
        // effect without the flag: SecurePrint is named here and NormalPrint still results.
        state_.enforcedJobType = c.jobType != nullptr ? c.jobType : "";
        state_.notChangeable = c.notChangeable;
        EXPECT_TRUE(state_.SetEffectiveJobType());
        EXPECT_EQ(JobType(), c.expected) << (c.jobType ? c.jobType : "(none)");
        EXPECT_EQ(state_.IsJobTypeFixed(), c.fixed) << (c.jobType ? c.jobType : "(none)");
    }
}

TEST_F(JobChecksTest, ATooShortPasscodeAsksOrCancelsAsTheJobTypeAllows) {
    View().options = {{"JobType", "SecurePrint"},
                      {"HardDisk", "True"},
                      {"SecurePrintUserID", "u7"},
                      {"SecurePrintPasscode", "12"},
                      {"MinDigitPasscode", "4"}};
    // The answer has to be queued before the event, because the box is shown and answered inside
    // the dispatch. The passcode "12" has 2 digits where 4 are required, so the box does appear.
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(StartDocPre(), 1);
    EXPECT_EQ(Shown(), (Captions{u"#4032"}));
    EXPECT_EQ(JobType(), "NormalPrint");

    // The fallback to NormalPrint changed the job information and not the setting, which still
    // says SecurePrint. That is why the same question comes up again at the second start.
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_EQ(Shown(), (Captions{u"#4032"}));

    // Enforced by the pre-configuration even without storage: no choice.
    View().options["HardDisk"] = "False";
    state_.enforced = true;
    state_.enforcedJobType = "SecurePrint";
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_EQ(Shown(), (Captions{u"#4034"}));

    // Without storage and not enforced the job prints normally, unasked.
    state_.enforced = false;
    EXPECT_EQ(StartDocPre(), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(JobType(), "NormalPrint");

    // A long enough passcode passes; its text reaches no box.
    View().options["HardDisk"] = "True";
    // Five digits against a minimum of 4, with storage present again, so the job keeps its secure
    // type.
    View().options["SecurePrintPasscode"] = "98765";
    EXPECT_EQ(StartDocPre(), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(JobType(), "SecurePrint");
}

TEST_F(JobChecksTest, SecureAndSamplePrintNeedAUserId) {
    View().options = {{"JobType", "SamplePrint"}, {"HardDisk", "True"}, {"SecurePrintUserID", ""}};
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_EQ(Shown(), (Captions{u"#4150"}));
    // An empty ID is reported to the user. An ID setting that cannot be read cancels the job too,
    // but without a box.
    View().options.erase("SecurePrintUserID");
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(JobChecksTest, TheFaxHelpersAnswerSplitsIntoItsLinesWithTheDocumentMonitor) {
    CJobInfoBlock& info = state_.GetJobInfo();
    // With the monitor, the first two lines get items of their own and whatever remains goes to
    // the JCL text with its line breaks kept.
    state_.StoreFaxAnswer("first\nsecond\nthird\nfourth", true, info);
    EXPECT_EQ(info.GetString(kJobItemFaxLine1), "first");
    EXPECT_EQ(info.GetString(kJobItemFaxLine2), "second");
    EXPECT_EQ(info.GetString(kJobItemFaxJclText), "third\nfourth");
    // The same block is used again on purpose: a one-line answer must empty the second line and
    // the JCL text that the four-line answer left there.
    state_.StoreFaxAnswer("one line", true, info);
    EXPECT_EQ(info.GetString(kJobItemFaxLine1), "one line");
    EXPECT_EQ(info.GetString(kJobItemFaxLine2), "");
    EXPECT_EQ(info.GetString(kJobItemFaxJclText), "");
    // Without the monitor nothing is split, and the whole answer, line break included, becomes the
    // JCL text.
    state_.StoreFaxAnswer("a\nb", false, info);
    EXPECT_EQ(info.GetString(kJobItemFaxJclText), "a\nb");
}

class FaxFileTest : public JobChecksTest {
  protected:
    // Writes a file of the given size into the temporary folder and points the settings at it. The
    // options are replaced as a whole, so a test that wants others must set them after this call.
    // The name is appended directly, which relies on the folder coming with its trailing
    // separator.
    std::u16string WriteFaxFile(size_t size) {
        std::u16string folder;
        EXPECT_TRUE(GetTempFolderFromEnvironment(folder));
        const std::u16string path = folder + u"onetime.txt";
        // CREATE_ALWAYS truncates a file left by an earlier round. Otherwise the empty file that
        // follows the 25712-byte one would keep the old content.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        const std::string text(size, '5');
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(file);
        View().wide["FileNameOneTime"] = path;
        View().options = {{"JobType", "Fax"}, {"FaxModule", "True"}};
        return path;
    }
    // A directory has attributes as well, so this is true for folders and not just for files.
    static bool Exists(const std::u16string& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // As a member of the derived fixture the machine is built after the base's state and destroyed
    // before it, so the base constructor and destructor run without it.
    TestMachine machine_;
};

TEST_F(FaxFileTest, AOneTimeFaxFileIsTakenUpTo25711Bytes) {
    // The limit is inclusive. Taking the file means that its text reaches the job information, the
    // file is deleted and the user is not asked.
    const std::u16string path = WriteFaxFile(25711);
    EXPECT_EQ(StartDocPre(), 1);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(state_.GetJobInfo().GetString(kJobItemFaxJclText), std::string(25711, '5'));
    EXPECT_EQ(std::count(state_.steps.begin(), state_.steps.end(), "faxprompt"), 0);
}

TEST_F(FaxFileTest, ALargerOrEmptyFileIsLeftAndTheUserIsAsked) {
    // 25712 is one byte over the limit, and an empty file has no text to send. Both have to
    // survive, since the prompt supplies the fax data instead.
    for (size_t size : {size_t{25712}, size_t{0}}) {
        const std::u16string path = WriteFaxFile(size);
        // The steps build up in the state over both rounds, so they are cleared to make the
        // expected count of 1 belong to this round.
        state_.steps.clear();
        state_.faxPromptAnswer = 1;
        EXPECT_EQ(StartDocPre(), 1) << size;
        EXPECT_TRUE(Exists(path)) << size;
        EXPECT_EQ(std::count(state_.steps.begin(), state_.steps.end(), "faxprompt"), 1) << size;
    }
}

TEST_F(FaxFileTest, AFileOutsideTheTemporaryFolderIsNeitherReadNorDeleted) {
    std::u16string folder;
    ASSERT_TRUE(GetTempFolderFromEnvironment(folder));
    ASSERT_TRUE(CreateDirectoryW((folder + u"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Keep", nullptr));
    // The last three begin with the text of the temporary folder itself, so comparing that prefix
    // alone would let them through. The second needs a check that the file lies directly in the
    // folder, the others need the parent steps resolved.
    const std::u16string elsewhere[] = {
        u"C:\\Keep\\onetime.txt",              // another folder
        folder + u"sub\\onetime.txt",          // below the folder
        folder + u"..\\onetime.txt",           // a parent step out of it
        folder + u"sub\\..\\..\\onetime.txt",  // a way round back out
    };
    for (const std::u16string& target : elsewhere) {
        const std::u16string placed = WriteFaxFile(10);
        // The same bytes, where the setting now points.
        ASSERT_TRUE(CopyFileW(placed.c_str(), target.c_str(), FALSE)) << WideToUtf8(target);
        DeleteFileW(placed.c_str());
        // WriteFaxFile pointed the setting at the temporary folder, so it is changed afterwards.
        // With the original already deleted, the target is the one copy that could be read.
        View().wide["FileNameOneTime"] = target;
        state_.steps.clear();
        state_.faxPromptAnswer = 1;
        EXPECT_EQ(StartDocPre(), 1) << WideToUtf8(target);
        EXPECT_TRUE(Exists(target)) << WideToUtf8(target);
        EXPECT_EQ(state_.GetJobInfo().GetString(kJobItemFaxJclText), "") << WideToUtf8(target);
        EXPECT_EQ(std::count(state_.steps.begin(), state_.steps.end(), "faxprompt"), 1)
            << WideToUtf8(target);
        DeleteFileW(target.c_str());
    }
    // A folder of that name in the right place is no file either.
    View().wide["FileNameOneTime"] = folder + u"sub";
    state_.faxPromptAnswer = 1;
    EXPECT_EQ(StartDocPre(), 1);
    EXPECT_NE(GetFileAttributesW((folder + u"sub").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FaxFileTest, OnlyACancelledFaxPromptReportsACancelledJob) {
    // No one-time file is named here, so the job goes on to the prompt, whose answer decides the
    // result. Answer 2 is the cancel, answer 0 a failure.
    View().options = {{"JobType", "Fax"}, {"FaxModule", "True"}};
    state_.faxPromptAnswer = 2;
    SetLastError(0);
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    state_.faxPromptAnswer = 0;
    // Without this reset the cancel code from the first attempt would still be there and the last
    // check would fail. Both attempts return -1, so the last error is what tells them apart.
    SetLastError(0);
    EXPECT_EQ(StartDocPre(), -1);
    EXPECT_NE(GetLastError(), ERROR_PRINT_CANCELLED);
}

TEST_F(JobChecksTest, TheJobChecksRefuseWithTheirMessage) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        std::map<std::string, std::u16string> wide;
        bool fixed;
        int expected;
        Captions shown;
    };
    const std::map<std::string, std::string> mailbox{{"JobType", "SaveToMailBox"},
                                                     {"HardDisk", "True"}};
    // Entries of the second map win over those of the first. Both are taken by value, so the
    // shared base maps stay unchanged for the other cases.
    auto with = [](std::map<std::string, std::string> base,
                   std::map<std::string, std::string> more) {
        for (auto& [k, v] : more) base[k] = v;
        return base;
    };
    const std::map<std::string, std::string> accountOff{{"JobType", "NormalPrint"},
                                                        {"AccountPopup_User", "Off"}};
    // "0" is refused as a box number and "00" is not, so the text is compared and not its numeric
    // value. A form name is demanded just where the type is fixed. With the account pop-up on, the
    // missing owner is no obstacle. The billing password is measured under the BillingID selection
    // alone: "abc" has 3 characters against a minimum of 4 and fails, "abcd" passes.
    const Case cases[] = {
        {"mailbox 0", mailbox, {{"MailboxNumber", u"0"}}, false, -1, {u"#4152"}},
        {"mailbox 00", mailbox, {{"MailboxNumber", u"00"}}, false, 1, {}},
        {"manual retrieval without a name",
         with(mailbox, {{"RetrieveDocType", "Manual"}}),
         {{"RetrieveDocName", u""}},
         false,
         -1,
         {u"#4154"}},
        {"fixed form without a name", {{"JobType", "Form"}}, {}, true, -1, {u"#4156"}},
        {"free form without a name", {{"JobType", "Form"}}, {}, false, 1, {}},
        {"account pop-up on", with(accountOff, {{"AccountPopup_User", "On"}}), {}, false, 1, {}},
        {"no owner and no account", accountOff, {}, false, -1, {u"#4036"}},
        {"no owner, billing selection",
         with(accountOff, {{"AccountIDSelection", "BillingID"}}),
         {},
         false,
         1,
         {}},
        {"short billing password",
         with(accountOff, {{"AccountIDSelection", "BillingID"}, {"MinDigitPasscode", "4"}}),
         {{"BillingID_User", u"B1"}, {"BillingIDPassword_User", u"abc"}},
         false,
         -1,
         {u"#4026"}},
        {"short billing password, user and account selection",
         with(accountOff, {{"AccountIDSelection", "UserID_AccountID"},
                           {"MinDigitPasscode", "4"},
                           {"SelectAccountingID", "None"}}),
         {{"BillingID_User", u"B1"}, {"BillingIDPassword_User", u"abc"}},
         false,
         1,
         {}},
        {"long enough billing password",
         with(accountOff, {{"AccountIDSelection", "BillingID"}, {"MinDigitPasscode", "4"}}),
         {{"BillingID_User", u"B1"}, {"BillingIDPassword_User", u"abcd"}},
         false,
         1,
         {}},
    };
    for (const Case& c : cases) {
        View().options = c.options;
        View().wide = c.wide;
        state_.enforced = c.fixed;
        // at() throws for a missing key, so a new case must name its job type in the options.
        state_.enforcedJobType = c.options.at("JobType");
        // Settles the job type for this case before the checks run. Without the call the job
        // information would still hold the type of the case before.
        state_.SetEffectiveJobType();
        EXPECT_EQ(state_.CheckJobSettings(), c.expected) << c.what;
        EXPECT_EQ(Shown(), c.shown) << c.what;
    }
}

TEST_F(JobChecksTest, AFormJobThroughASharedNetworkPrinterAsksBeforeTheFormFileIsDropped) {
    View().options = {{"JobType", "Form"}, {"PDLKind", "PCLXL"}};
    state_.attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    render_.announced = 2;  // rendered elsewhere: hand-over mode 3
    ASSERT_EQ(StartDocPre(), 1);

    // After OK the job goes on and escape 0x502B is sent once. After the cancel below the count is
    // still 1, which shows that the question comes before the escape.
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(StartDocPost(), 1);
    EXPECT_EQ(Shown(), (Captions{u"#4113"}));
    EXPECT_EQ(render_.Count(0x502B), 1u);

    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(StartDocPost(), -1);
    EXPECT_EQ(render_.Count(0x502B), 1u);

    // The render side now refuses, so the job fails although the user agreed.
    render_.disableFormFileAnswer = 0;
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(StartDocPost(), -1);
    // The captions are taken and dropped, so that the box of the refused attempt does not turn up
    // in the next comparison.
    Shown();

    // With this language there is nothing to agree to: the job is refused with a different box,
    // and no answer is queued for it.
    View().options["PDLKind"] = "PCL";
    EXPECT_EQ(StartDocPost(), -1);
    EXPECT_EQ(Shown(), (Captions{u"#4119"}));

    // A local printer, or the render side behind the DC, needs no question.
    state_.attributes = PRINTER_ATTRIBUTE_SHARED;
    EXPECT_EQ(StartDocPost(), 1);
    state_.attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    render_.announced = 0;
    EXPECT_EQ(StartDocPost(), 1);
    EXPECT_TRUE(Shown().empty());
}

}  // namespace
