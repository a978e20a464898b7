/*
 * Runs the form-registration command against a test machine and compares the resulting spool files
 * whole. The command reads a form file, cuts off its head and closing part, and sends the body
 * between a header and a trailer as a print job, unless the file is malformed or accounting
 * refuses. With the document monitor in use, a record is handed over and the monitor is run. Fakes
 * replace the settings, the job-language texts, the monitor and the prompts. Smaller tests cover
 * how names are taken from paths and the completion message.
 */
#include "framework/jobcontrol/form_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/description/resource_handler.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/jobcontrol/doc_mon_job_record.h"
#include "framework/jobcontrol/jcl_maker.h"
#include "jobcontrol_test_support.h"
#include "platform/msgbox.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// The exit sequence is 9 bytes long: the escape character and eight printable ones. The
// hexadecimal escape stops at the percent sign, which is not a hexadecimal digit.
const std::string kUel = "\x1B%-12345X";

class FormManager : public FakeManager {
  public:
    HANDLE printer = nullptr;
    std::u16string filter = u"*.xyz";
    HANDLE GetPrinterHandle() override { return printer; }
    // Answers the browse filter itself and leaves other features to the base class. The pattern's
    // ending is the one the test's form files carry.
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        if (feature != "FormBrowseFilter")
            return FakeManager::GetFeatureDisplayNameStr(feature, name);
        name = filter;
        return true;
    }
};

// A maker with fixed texts, so that the spool file can be compared whole.
class FixedMaker : public CJclMakerBase {
  public:
    bool Make(std::string& output) override {
        output = "HDR\n";
        return true;
    }
    bool MakeTrailer(std::string& output) override {
        output = "TRL\n";
        return true;
    }
};

class FakeDocMon : public IDocMonClient {
  public:
    int initialized = 0, uninitialized = 0, handedOver = 0;
    std::vector<ULONG_PTR> executed;
    // The comma operator counts the call and then yields the connection 5. The methods below use
    // the same form, so that each call leaves a trace and still succeeds.
    ULONG_PTR Initialize(DWORD) override { return ++initialized, 5; }
    BOOL CreateJobId(ULONG_PTR, char* buffer, size_t) override {
        return std::strcpy(buffer, "J"), TRUE;
    }
    BOOL CreateClientId(ULONG_PTR, char* buffer, size_t) override {
        return std::strcpy(buffer, "C"), TRUE;
    }
    BOOL SetData(ULONG_PTR, const BYTE*) override { return ++handedOver, TRUE; }
    void Exec(ULONG_PTR handle) override { executed.push_back(handle); }
    BOOL Uninitialize(ULONG_PTR) override { return ++uninitialized, TRUE; }
};

// The command with the outside pieces (accounting tool, user-details prompt)
// answered by the test.
class TestCommand : public CUICmd_RegisterForm {
  public:
    using CUICmd_RegisterForm::CUICmd_RegisterForm;
    // With these defaults neither the tool nor the dialog can stop a job; a test changes the
    // fields it is about before calling Execute.
    bool toolInstalled = false;
    bool toolAnswer = true;
    bool detailsNeeded = false;
    int dialogAnswer = 1;
    int dialogShown = 0;
    bool realMaker = false;

  protected:
    bool IsToolInstalled() override { return toolInstalled; }
    bool AcquireAccountInfo(ILayoutHandler*, WCHAR* userId, WCHAR* password,
                            WCHAR* accountId) override {
        // The fields are filled even when the tool's answer is set to false, so the command has to
        // go by the return value and not by whether details are present.
        SetAccountField(userId, 33, u"tooluser");
        SetAccountField(password, 17, u"pw");
        SetAccountField(accountId, 33, u"acct7");
        return toolAnswer;
    }
    bool IsEnterUserDetailsNeeded(IDeviceModelMgr*, const std::string& jobType) override {
        // Checked inside the callback, so that any test reaching this point also verifies the job
        // type the command passes.
        EXPECT_EQ(jobType, "Form");
        return detailsNeeded;
    }
    int ShowEnterUserDetailsDialog(IDataMgr*, ILayoutHandler*) override {
        ++dialogShown;
        return dialogAnswer;
    }
    std::unique_ptr<CJclMakerBase> CreateMaker(IDeviceModelMgr* manager,
                                               CJobInfoBlock* block) override {
        // The fixed texts are the default because they make whole-file comparison possible;
        // realMaker brings back the command's own choice.
        if (realMaker) return CUICmd_RegisterForm::CreateMaker(manager, block);
        return std::make_unique<FixedMaker>();
    }
};

class FormRegistration : public ::testing::Test {
  protected:
    void SetUp() override {
        printerName_ = machine_.InstallPrinter();
        // The printer name is passed through data() because the call takes a writable string. The
        // handle goes straight into the manager, from which the command gets it, so this must come
        // before any command runs.
        ASSERT_TRUE(OpenPrinterW(printerName_.data(), &manager_.printer, nullptr));
        data_.SetDeviceModelMgr(&manager_);
    }
    void TearDown() override { ClosePrinter(manager_.printer); }

    // Writes a form file into the machine's temporary folder; its path.
    std::u16string WriteForm(const std::string& name, const std::string& bytes) {
        // Drive C: of the test machine is the folder "c" below its root, hence the two spellings
        // of one place. Binary mode keeps CR LF and zero bytes as given, and the temporary stream
        // is closed at the end of the statement, before a command opens the file.
        std::ofstream(machine_.root() + "/c/Windows/Temp/" + name, std::ios::binary) << bytes;
        return u"C:\\Windows\\Temp\\" + Utf8ToWide(name);
    }
    // The bytes of every spool file left in the spooler (jobs that were
    // aborted leave none).
    std::vector<std::string> SpoolFiles() const {
        std::vector<std::string> files;
        const std::string folder = machine_.root() + "/c/Windows/System32/spool/PRINTERS";
        if (!std::filesystem::exists(folder)) return files;
        // Directory order is not defined, so callers search the result or expect a single file
        // rather than rely on positions.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files.push_back(bytes.str());
        }
        return files;
    }

    // Declared first, so it is built before the other members and destroyed after them; TearDown
    // closes the printer while the machine still exists.
    TestMachine machine_;
    std::u16string printerName_;
    FormManager manager_;
    CDataMgr data_;
};

}  // namespace

TEST(FormFileName, ExtensionIsCutOnlyWhenItEndsTheName) {
    // The ending is removed when it is exactly the last four characters: ".xyz" goes, while ".ab"
    // stays although the name ends with it. An empty extension removes nothing, and dots further
    // inside the name are kept.
    struct Case {
        std::u16string path, extension, name;
    } cases[] = {
        {u"C:\\forms\\Plan.B.xyz", u".xyz", u"Plan.B"},
        {u"C:\\forms\\Plan.B.ab", u".ab", u"Plan.B.ab"},  // not four characters from the end
        {u"C:\\forms\\Plan.xyz.txt", u".xyz", u"Plan.xyz.txt"},
        {u"Plan.xyz", u".xyz", u"Plan"},
        {u"C:\\forms\\Plan.xyz", u"", u"Plan.xyz"},
    };
    for (const Case& c : cases) {
        CZqFormFile file;
        // The result of opening is not looked at, since the form name comes from the path.
        file.Open(c.path, CZqFile::kRead, c.extension);
        EXPECT_EQ(file.GetFormName(), c.name) << WideToUtf8(c.path);
    }
}

TEST_F(FormRegistration, SendsHeaderBodyAndTrailerOrAbortsTheJob) {
    // At 1024 characters this is the longest head line accepted, not counting its line end; one
    // more character makes the file fail.
    const std::string longLine(1024, 'h');
    // The body starts after the marker line and ends at the last exit sequence. What follows is
    // replaced by the trailer, so "B", exit and "@PJL EOJ" become "HDR", "B" and "TRL"; an earlier
    // exit stays in the body. A tail with the job-information end mark is kept and gets no
    // trailer. In the distance case the last exit starts 9 + 1020 = 1029 bytes before the end, too
    // far to be found.
    struct Case {
        const char* what;
        std::string file;
        std::string spooled;  // empty: nothing is left in the spooler
    } cases[] = {
        {"language marker",
         "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\nBODY\x1B&l0H" + kUel + "@PJL EOJ\r\n" + kUel,
         "HDR\nBODY\x1B&l0H" + kUel + "@PJL EOJ\r\nTRL\n"},
        {"pl marker", "junk\n@PL> X\nB" + kUel + "@PJL EOJ\n", "HDR\nBTRL\n"},
        {"tail with job-information end",
         "@PL>\nBODY" + kUel + "@PJL\n@PJL COMMENT ZQJOBINFO END\n",
         "HDR\nBODY" + kUel + "@PJL\n@PJL COMMENT ZQJOBINFO END\n"},
        {"head line of 1024 bytes and CR LF", longLine + "\r\n@PL>\nB" + kUel, "HDR\nBTRL\n"},
        {"head line of 1025 bytes", longLine + "h\n@PL>\nB" + kUel, ""},
        {"1025 bytes ending in CR without LF", longLine + "\rx\n@PL>\nB" + kUel, ""},
        {"no marker line", "@PJL JOB\nBODY" + kUel, ""},
        {"final exit too far from the end", "@PL>\nB" + kUel + std::string(1020, 'x'), ""},
        {"zero byte after the final exit", "@PL>\nB" + kUel + std::string("\0", 1), ""},
        {"no final exit", "@PL>\nBODY\n", ""},
        {"empty body", "@PL>\n" + kUel, ""},
        {"final exit inside the head", kUel + "\n@PL>\nBODY", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spool files of earlier cases remain, so a case is judged by the change in number: one
        // more when sent, none when aborted. A job left half written would show up here.
        const size_t before = SpoolFiles().size();
        TestCommand command(&data_, nullptr, WriteForm("f" + std::to_string(n++) + ".xyz", c.file));
        EXPECT_EQ(command.Execute(), !c.spooled.empty());
        const std::vector<std::string> files = SpoolFiles();
        if (c.spooled.empty()) {
            EXPECT_EQ(files.size(), before);
        } else {
            ASSERT_EQ(files.size(), before + 1);
            EXPECT_NE(std::find(files.begin(), files.end(), c.spooled), files.end());
        }
    }

    // A file that cannot be opened makes Execute fail as well.
    TestCommand missing(&data_, nullptr, u"C:\\Windows\\Temp\\none.xyz");
    EXPECT_FALSE(missing.Execute());
}

TEST_F(FormRegistration, JobCarriesTheFormNameAndJobType) {
    TestCommand command(&data_, nullptr, WriteForm("Plan.B.xyz", "@PL>\nB" + kUel));
    ASSERT_TRUE(command.Execute());
    const CJobInfoBlock& block = command.JobInfo();
    EXPECT_EQ(block.GetString(kJobItemDocumentName), "Plan.B");
    EXPECT_EQ(block.GetString(kJobItemDestination), "Plan.B");
    EXPECT_EQ(block.GetString(kJobItemJobType), "Form");
    EXPECT_EQ(block.GetString(kJobItemPrinterName), WideToUtf8(printerName_));
    EXPECT_EQ(block.GetString(kJobItemPortName), "FILE:");
    EXPECT_EQ(block.GetInt(kJobItemPagesPerSheet), 1u);

    JOB_INFO_1W* job = nullptr;
    BYTE buffer[4096];
    DWORD needed = 0;
    // The job is the first on this test's new machine, hence number 1. The text pointers in the
    // result point into the buffer, which therefore has to live as long as job is read.
    ASSERT_TRUE(GetJobW(manager_.printer, 1, 1, buffer, sizeof(buffer), &needed));
    job = reinterpret_cast<JOB_INFO_1W*>(buffer);
    EXPECT_EQ(std::u16string(job->pDocument), u"Plan.B");
}

TEST_F(FormRegistration, NameLineBreaksNeverReachTheJob) {
    TestCommand command(&data_, nullptr, WriteForm("a\nb.xyz", "@PL>\nB" + kUel));
    ASSERT_TRUE(command.Execute());
    // A line break in the name becomes a space, since the name goes into line-based job texts
    // where a break would begin a new line.
    EXPECT_EQ(command.JobInfo().GetString(kJobItemDocumentName), "a b");
}

TEST_F(FormRegistration, AccountingDecidesWhetherTheJobStarts) {
    // With UseTool the tool's answer decides, but only if it is installed; otherwise the job goes
    // out. With Standard the dialog decides, and just when details are needed: answer 1 sends, 2
    // stops. An unreadable or other system starts the job whatever the remaining fields say.
    struct Case {
        const char* system;  // null: not readable
        bool toolInstalled, toolAnswer, detailsNeeded;
        int dialogAnswer;
        bool sent;
    } cases[] = {
        {nullptr, true, false, true, 2, true},      {"UseTool", true, true, false, 1, true},
        {"UseTool", true, false, false, 1, false},  {"UseTool", false, false, false, 1, true},
        {"Standard", false, false, true, 2, false}, {"Standard", false, false, true, 1, true},
        {"Standard", false, false, false, 2, true}, {"Other", true, false, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system ? c.system : "(none)") + std::to_string(c.toolInstalled) +
                     std::to_string(c.detailsNeeded) + std::to_string(c.dialogAnswer));
        // Settings stay in a manager once made, so each case takes a fresh one; otherwise the
        // first row's unreadable system could not be told from a leftover. The open printer is
        // shared.
        FormManager manager;
        manager.printer = manager_.printer;
        if (c.system != nullptr) manager.SetCurrent("AccountingSystem", c.system);
        CDataMgr data;
        data.SetDeviceModelMgr(&manager);
        const size_t before = SpoolFiles().size();
        TestCommand command(&data, nullptr, WriteForm("acc.xyz", "@PL>\nB" + kUel));
        command.toolInstalled = c.toolInstalled;
        command.toolAnswer = c.toolAnswer;
        command.detailsNeeded = c.detailsNeeded;
        command.dialogAnswer = c.dialogAnswer;
        EXPECT_EQ(command.Execute(), c.sent);
        EXPECT_EQ(SpoolFiles().size(), before + (c.sent ? 1 : 0));
    }
}

TEST_F(FormRegistration, ToolAccountDetailsGoIntoTheAccountRecord) {
    manager_.SetCurrent("AccountingSystem", "UseTool");
    TestCommand command(&data_, nullptr, WriteForm("acc.xyz", "@PL>\nB" + kUel));
    command.toolInstalled = true;
    ASSERT_TRUE(command.Execute());
    EXPECT_TRUE(command.IsAccountFromTool());
    AccountRecord record{};
    // The tool's user name is stored as the job owner and its account beside it. The billing
    // fields have no source here and must stay empty.
    ASSERT_TRUE(command.JobInfo().GetAccountRecord(record));
    EXPECT_EQ(AccountFieldText(record.jobOwnerName, 33), u"tooluser");
    EXPECT_EQ(AccountFieldText(record.accountId, 33), u"acct7");
    // Kept in the record's stored form, never as typed.
    EXPECT_EQ(AccountFieldText(record.jobOwnerPassword, 17), Utf8ToWide(EncodeSecuredValue("pw")));
    EXPECT_NE(AccountFieldText(record.jobOwnerPassword, 17), u"pw");
    EXPECT_EQ(AccountFieldText(record.billingId, 33), u"");
    EXPECT_EQ(AccountFieldText(record.billingPassword, 17), u"");
}

TEST_F(FormRegistration, DocumentMonitorRecordIsHandedOverAndRunAfterTheJob) {
    // The monitor is used when the capability reads True and the setting reads On. A value that
    // cannot be read counts as a no, for either of them.
    struct Case {
        const char* capability;
        const char* use;
        bool used;
    } cases[] = {
        {"True", "On", true},   {"True", "Off", false},   {"False", "On", false},
        {nullptr, "On", false}, {"True", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.capability ? c.capability : "-") + (c.use ? c.use : "-"));
        FormManager manager;
        manager.printer = manager_.printer;
        if (c.capability != nullptr) manager.SetGlobal("*CapSupport_DOCMON:", c.capability);
        if (c.use != nullptr) manager.SetCurrent("UseDocumentMonitor", c.use);
        CDataMgr data;
        data.SetDeviceModelMgr(&manager);
        FakeDocMon docMon;
        TestCommand command(&data, nullptr, WriteForm("dm.xyz", "@PL>\nB" + kUel));
        // The command is given the address of the client, which is declared before it and so
        // outlives it.
        command.SetDocMonClient(&docMon);
        ASSERT_TRUE(command.Execute());
        if (c.used) {
            EXPECT_EQ(docMon.initialized, 2);  // the usability test, then the record
            EXPECT_EQ(docMon.handedOver, 1);
            EXPECT_EQ(docMon.executed, std::vector<ULONG_PTR>{5});
            EXPECT_EQ(command.JobInfo().GetString(kJobItemDocMonJobId), "C.J");
        } else {
            EXPECT_EQ(docMon.handedOver, 0);
            EXPECT_TRUE(docMon.executed.empty());
        }
        // Holds for the unused cases too: whatever connection the command opens, including the one
        // that merely tests usability, it must also close.
        EXPECT_EQ(docMon.initialized, docMon.uninitialized);
    }
}

TEST_F(FormRegistration, RealHeaderAndTrailerFrameTheBody) {
    manager_.SetCurrent("PDLKind", "PCL");
    TestCommand command(&data_, nullptr, WriteForm("real.xyz", "@PL>\nBODY" + kUel + "@PJL EOJ\n"));
    command.realMaker = true;
    ASSERT_TRUE(command.Execute());
    std::string trailer;
    // The expected trailer is made from the command's own job information after the run, so that
    // both texts rest on the same values.
    ASSERT_TRUE(CJclMaker(&manager_, &command.JobInfo()).MakeTrailer(trailer));
    ASSERT_FALSE(trailer.empty());
    const std::vector<std::string> files = SpoolFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string& spooled = files.front();
    EXPECT_EQ(spooled.rfind(kUel, 0), 0u);  // the header comes first
    const size_t body = spooled.find("BODY");
    ASSERT_NE(body, std::string::npos);
    // Searches backwards from the body, so a language line in the trailer would not satisfy the
    // check: the header has to name the language before the data begins.
    EXPECT_NE(spooled.rfind("ENTER LANGUAGE", body), std::string::npos);
    // Comparing everything from the body on shows that the form file's own "@PJL EOJ" is gone and
    // that nothing follows the trailer.
    EXPECT_EQ(spooled.substr(body), "BODY" + trailer);
}

namespace {

class CompletionStrings : public IResourceHandler {
  public:
    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    // Supplies the caption and the message pattern; other identifiers fail. The %1 in the pattern
    // is the place where the message puts the file name.
    bool LoadString(const std::u16string&, UINT id, std::u16string& text) override {
        if (id == 23084)
            text = u"Form registration";
        else if (id == 23085)
            text = u"%1 was registered.";
        else
            return false;
        return true;
    }
};

}  // namespace

TEST(FormCompletion, MessageNamesTheFileAndAnswersTheButton) {
    TestMachine machine;
    FakeManager manager;
    CompletionStrings strings;
    CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetResourceHandler(&strings);
    PfResetMessageBoxes();
    CCstMessage_Completed message(&data, u"String", nullptr);
    // The answer is queued before Show, which then returns it as if the button had been pressed.
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(message.Show(u"Plan.B.xyz"), IDCANCEL);
    std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Form registration");
    EXPECT_EQ(boxes[0].text, u"Plan.B.xyz was registered.");
    EXPECT_EQ(boxes[0].type, 0x41u);
    PfResetMessageBoxes();
}

TEST(FormCompletion, OverlayNameIsTheFileNameUpToItsLastDot) {
    // Whatever follows the last dot is dropped, whatever its length: "Plan.B.ab" becomes "Plan.B",
    // whereas the form file's name keeps a two-letter ending. A name without a dot is returned
    // whole.
    EXPECT_EQ(FormOverlayNameOf(u"Plan.B.xyz"), u"Plan.B");
    EXPECT_EQ(FormOverlayNameOf(u"Plan.B.ab"), u"Plan.B");
    EXPECT_EQ(FormOverlayNameOf(u"Plan"), u"Plan");
}
