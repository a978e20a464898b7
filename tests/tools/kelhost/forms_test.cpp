// kelhost forms on the sample model: per-user and shared custom forms added,
// listed and deleted, each command a process of its own, and the arguments
// it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Drives the forms command from outside and judges it by exit code, printed text and the forms
// list read back by a later process. The fixture installs a copy of the sample model, its form
// limits rewritten, on the test's own machine, and every command then meets that machine again
// through its root folder. Refusals come in two kinds: exit code 2 for arguments that can't be
// accepted, 1 for a request the machine's state or the user's rights turn down. The stress fixture
// raises the limits and adds a way to start commands without waiting, so that they can overlap or
// be killed midway.
const std::string kPrinter = "Larkfield LC-450";

// The sample model with form limits in its description (added when the
// description has none of its own).
std::string ModelWithFormLimits(const fs::path& folder, const std::string& limit = "3") {
    fs::create_directories(folder);
    fs::copy(BuiltSampleModel(), folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Read and written back in binary, so that the line endings of the description pass through
    // unchanged.
    const fs::path dxd = folder / "lc450.dxd";
    std::stringstream text;
    text << std::ifstream(dxd, std::ios::binary).rdbuf();
    std::string description = text.str();
    const std::string anchor = "*RegSubKey:";
    // The list is built from the parameter before the loop variable of the same name exists, so
    // each entry is a whole line, such as *MaxLocalForm: "3".
    for (const std::string& limit :
         {"*MaxLocalForm: \"" + limit + "\"", "*MaxCommonForm: \"" + limit + "\""}) {
        // The keyword is cut at the first blank and so keeps its colon: *MaxLocalForm: "3" gives
        // *MaxLocalForm: to search for.
        const std::string keyword = limit.substr(0, limit.find(' '));
        // The sample's own limit gives way to the small one the tests fill.
        if (const size_t at = description.find(keyword); at != std::string::npos) {
            // Only the text up to the newline goes, so the line after it stays a line of its own.
            description.erase(at, description.find('\n', at) - at);
            description.insert(at, limit);
            continue;
        }
        // A new limit goes in front of the first *RegSubKey: line. The description must have one,
        // since insert() throws out_of_range when find() returned npos.
        description.insert(description.find(anchor), limit + "\r\n");
    }
    std::ofstream(dxd, std::ios::binary | std::ios::trunc) << description;
    return folder.string();
}

class FormsCommandTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests may take the printer as
    // installed. The default limit of three applies to per-user and shared forms alike.
    void SetUp() override {
        ProcessResult r = Kelhost(
            {"install", "--model", ModelWithFormLimits(fs::path(machine_.root()) / "model")});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // Returns the output even after a failed command: a function with a result can't use the
    // ASSERT macros, so the failure is recorded and the caller goes on.
    std::string ListJson(bool sharedOnly = false) {
        std::vector<std::string> args = {"forms", kPrinter, "list", "--json"};
        if (sharedOnly) args.push_back("--shared");
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }

    TestMachine machine_;
};

// The steps build on each other: refused adds must leave nothing, because Card, Half and Third
// have to be exactly the three forms that fill the limit.
TEST_F(FormsCommandTest, PerUserFormRoundTrip) {
    ProcessResult r = Kelhost({"forms", kPrinter, "list"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out, "no custom forms\n");

    // A business card is smaller than any paper the model's lists offer:
    // refused, naming the limits, rather than added and never printable.
    r = Kelhost({"forms", kPrinter, "add", "Card", "55", "91"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("a form of 55 x 91 mm is outside the sizes the model's paper lists take "
                         "(width 90 to 297 mm, length 148 to 420 mm"),
              std::string::npos)
        << Said(r);
    // 95 mm is a width the model takes, so the length alone, 1 mm over 420, must cause this
    // refusal.
    EXPECT_EQ(Kelhost({"forms", kPrinter, "add", "Card", "95", "421"}).exitCode, 2);
    r = Kelhost({"forms", kPrinter, "list"});
    EXPECT_EQ(r.out, "no custom forms\n") << Said(r);

    // At the limits a form is taken, and the paper size offers it.
    r = Kelhost({"forms", kPrinter, "add", "Card", "90", "148"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("added per-user form \"Card\" (90 x 148 mm) as ZQL_1"), std::string::npos)
        << Said(r);
    // ZQL_1 is the keyword the add has just reported; setting it shows that the new form has
    // become a choice of PaperSize.
    r = Kelhost({"set", kPrinter, "PaperSize=ZQL_1"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"forms", kPrinter, "add", "Half", "148.5", "210.25"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    // A later process reads both back.
    const std::string json = ListJson();
    // Stored sizes are in thousandths of a millimetre, so 90 x 148 mm reads back as 90000 x
    // 148000. The imageable area is the whole sheet.
    EXPECT_NE(json.find("{\"store\": \"user\", \"keyword\": \"ZQL_1\", \"name\": \"Card\", "
                        "\"number\": 256, \"width\": 90000, \"length\": 148000, \"width_mm\": 90, "
                        "\"length_mm\": 148, \"imageable\": {\"left\": 0, \"top\": 0, "
                        "\"right\": 90000, \"bottom\": 148000}"),
              std::string::npos)
        << json;
    // Fractions survive the store: 148.5 mm is kept as 148500 and 210.25 mm as 210250, while the
    // display text shows whole millimetres.
    EXPECT_NE(json.find("\"width\": 148500, \"length\": 210250, \"width_mm\": 148.5, "
                        "\"length_mm\": 210.25"),
              std::string::npos)
        << json;
    // The display text comes from the model's string library.
    EXPECT_NE(json.find("\"display\": \"Half (148 x 210 mm)\""), std::string::npos) << json;
    // With --shared the per-user forms stay out of the list, even though two exist by now.
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
    r = Kelhost({"forms", kPrinter, "list"});
    EXPECT_NE(r.out.find("user    ZQL_"), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("Half"), std::string::npos) << Said(r);

    // The third form fills the model's limit of three.
    ASSERT_EQ(Kelhost({"forms", kPrinter, "add", "Third", "100", "150"}).exitCode, 0);
    r = Kelhost({"forms", kPrinter, "add", "Fourth", "100", "150"});
    // Code 1, not 2: the arguments are as good as those of Third, only the room is gone.
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("takes 3 per-user custom forms"), std::string::npos) << Said(r);

    r = Kelhost({"forms", kPrinter, "delete", "Card"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListJson().find("\"Card\""), std::string::npos);
    // Deleting the same name again shows that the first delete was kept, and that a missing form
    // is an error rather than silently accepted.
    r = Kelhost({"forms", kPrinter, "delete", "Card"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("no per-user custom form is named \"Card\""), std::string::npos)
        << Said(r);
}

TEST_F(FormsCommandTest, SharedFormRoundTripLeavesNoTestForm) {
    ProcessResult r = Kelhost({"forms", kPrinter, "add", "Shared Card", "100", "150", "--shared"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string json = ListJson(true);
    EXPECT_NE(json.find("\"store\": \"shared\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"Shared Card\""), std::string::npos) << json;
    // FormForTryDBAccess is the name of the access check's test form, which must be gone once the
    // add has ended.
    EXPECT_EQ(json.find("FormForTryDBAccess"), std::string::npos) << json;
    // Built-in forms are not custom forms and cannot be deleted.
    EXPECT_EQ(json.find("\"A4\""), std::string::npos) << json;
    r = Kelhost({"forms", kPrinter, "delete", "A4", "--shared"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);

    // Names of the database compare without case.
    r = Kelhost({"forms", kPrinter, "add", "shared card", "100", "150"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("already the name of a form"), std::string::npos) << Said(r);

    r = Kelhost({"forms", kPrinter, "delete", "Shared Card", "--shared"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
}

TEST_F(FormsCommandTest, AddedFormsAreChosenAsPaperSizes) {
    struct Case {
        const char* name;
        bool shared;
        const char* settingsPaper;  // the chosen paper as `kelhost settings --json` shows it
    };
    const Case cases[] = {
        {"Shared Card", true,
         "\"paper\": {\"formName\": \"Shared Card\", \"width\": 100000, \"length\": 150000"},
        {"Own Card", false,
         "\"paper\": {\"formName\": \"Own Card\", \"width\": 120000, \"length\": 180000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> add = {"forms", kPrinter, "add", c.name};
        // These sizes must agree with settingsPaper in the table: 100 x 150 mm is expected back as
        // 100000 x 150000, 120 x 180 mm as 120000 x 180000.
        add.push_back(c.shared ? "100" : "120");
        add.push_back(c.shared ? "150" : "180");
        if (c.shared) add.push_back("--shared");
        ProcessResult r = Kelhost(add);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const size_t as = r.out.find(" as ");
        ASSERT_NE(as, std::string::npos) << Said(r);
        // Takes what stands between " as " and the end of the line: from "... (90 x 148 mm) as
        // ZQL_1" it gets ZQL_1. The first " as " counts, so a form name in the table must not
        // contain one.
        const std::string keyword = r.out.substr(as + 4, r.out.find('\n', as) - as - 4);

        r = Kelhost({"set", kPrinter, "PaperSize=" + keyword});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << Said(r);
        EXPECT_EQ(r.out, "PaperSize = " + keyword + "\n") << Said(r);
        r = Kelhost({"settings", kPrinter, "--json"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // The option and the paper are matched as one run of text, so the paper found belongs to
        // this keyword and not to another entry.
        EXPECT_NE(r.out.find("\"option\": \"" + keyword + "\", " + c.settingsPaper),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(FormsCommandTest, AUserWhoMayNotAdministerKeepsOnlyPerUserForms) {
    // Such a user opens the printer for use only: the shared forms database
    // stays closed to them, their own forms do not.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
    ProcessResult r = Kelhost({"forms", kPrinter, "add", "Shared Card", "100", "150", "--shared"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_FALSE(r.err.empty()) << Said(r);
    r = Kelhost({"forms", kPrinter, "add", "Own Card", "100", "150"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(ListJson().find("\"Own Card\""), std::string::npos);
    // The right is given back before listing, so that the empty list proves the refused add stored
    // nothing and doesn't merely reflect a closed database.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"1"));
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
}

TEST_F(FormsCommandTest, BadArgumentsAreNamed) {
    // args is what follows the printer's name on the command line; said is a part of the error
    // text that must name the culprit.
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Most cases use 55 x 91 mm, which is below the model's limits. The expected text still speaks
    // of the faulty argument, so that fault must be reported even when the size would be refused
    // as well.
    const Case cases[] = {
        {{"add", "Card", "abc", "91"}, "WIDTH \"abc\""},
        {{"add", "Card", "-5", "91"}, "WIDTH \"-5\""},
        {{"add", "Card", "0", "91"}, "WIDTH \"0\""},
        {{"add", "Card", "55.", "91"}, "WIDTH \"55.\""},
        {{"add", "Card", "1.2345", "91"}, "WIDTH \"1.2345\""},
        {{"add", "Card", "3276.8", "91"}, "WIDTH \"3276.8\""},
        {{"add", "Card", "55", "99999999999999999999"}, "LENGTH \"99999999999999999999\""},
        {{"add", "Card", "55", "91mm"}, "LENGTH \"91mm\""},
        {{"add", "", "55", "91"}, "NAME \"\" is empty"},
        {{"add", std::string(32, 'x'), "55", "91"}, "longer than 31"},
        {{"add", "\\Hidden", "55", "91"}, "begins with a backslash"},
        {{"add", "Tab\tName", "55", "91"}, "control character"},
        {{"add", "A4", "55", "91"}, "NAME \"A4\" is already the name of a form"},
        {{"add", "Card", "55"}, "takes NAME WIDTH LENGTH"},
        {{"delete"}, "takes NAME"},
        {{"rename", "Card"}, "unknown action \"rename\""},
        {{"list", "--bogus"}, "unknown option --bogus"},
        {{"add", "Card", "55", "91", "--json"}, "--json"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"forms", kPrinter};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    // None of the refused adds may have stored a form.
    EXPECT_EQ(ListJson(), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");

    // An unknown printer is well-formed input that matches nothing on the machine, hence code 1
    // and not 2.
    ProcessResult r = Kelhost({"forms", "No Such Printer", "list"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("No Such Printer"), std::string::npos) << Said(r);
    r = Kelhost({"forms", "--help"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("usage: kelhost forms PRINTER list"), std::string::npos) << Said(r);
}

// ---- Processes killed in the middle of shared form changes -------------------

class SharedFormsUnderStressTest : public FormsCommandTest {
  protected:
    // Replaces the base SetUp rather than extending it. The limit of 200 leaves room for the 21
    // shared adds of the kill test and the 16 of the concurrent one, which a limit of three would
    // refuse.
    void SetUp() override {
        ProcessResult r =
            Kelhost({"install", "--model",
                     ModelWithFormLimits(fs::path(machine_.root()) / "model", "200")});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // Starts kelhost on the machine with its output thrown away.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = {KEL_KELHOST_PATH, "--root", machine_.root()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so it is filled only once that vector is complete;
        // a later insertion could move them.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // posix_spawn returns its error number instead of setting errno, and takes argv[0] as a
        // path without searching PATH.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
};

// Thirty processes killed at random points of shared adds and deletes leave
// a database where a shared add and delete still work and no test form of
// the access check is left behind.
TEST_F(SharedFormsUnderStressTest, KilledProcessesLeaveAWorkingDatabase) {
    // A fixed seed repeats the same sequence of delays, though where each process stands when it
    // is killed still varies from run to run.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> delay(0, 400);
    for (int wave = 0; wave < 5; ++wave) {
        std::vector<pid_t> children;
        // Of each three processes two add and the third deletes what the second adds: in the first
        // wave, 2 deletes "Stress 1" and 5 deletes "Stress 4". All six start before any is killed,
        // so a delete can overtake its add.
        for (int i = 0; i < 6; ++i) {
            const std::string name = "Stress " + std::to_string(wave * 6 + i);
            const pid_t pid = Start(
                i % 3 == 2 ? std::vector<std::string>{"forms", kPrinter, "delete",
                                                      "Stress " + std::to_string(wave * 6 + i - 1),
                                                      "--shared"}
                           : std::vector<std::string>{"forms", kPrinter, "add", name, "100", "150",
                                                      "--shared"});
            // Must stop the test on -1: passed to kill() below, that value would signal every
            // process the user may signal.
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        // The pauses add up, so the first process lives at most about 400 ms and the sixth up to
        // 2.4 seconds. One that has already ended keeps its id until waitpid() below, so the
        // signal can't hit a stranger.
        for (pid_t pid : children) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            ::kill(pid, SIGKILL);
        }
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    ProcessResult r =
        Kelhost({"forms", kPrinter, "add", "After The Storm", "100", "150", "--shared"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string json = ListJson(true);
    EXPECT_NE(json.find("\"name\": \"After The Storm\""), std::string::npos) << json;
    r = Kelhost({"forms", kPrinter, "delete", "After The Storm", "--shared"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);

    // Every form of the database, not just the custom ones: no test form.
    HANDLE printer = nullptr;
    // OpenPrinterW takes a pointer to non-const text, hence a copy of its own; widening character
    // by character is enough for an ASCII name.
    std::u16string name(kPrinter.begin(), kPrinter.end());
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DWORD needed = 0, count = 0;
    // Called without a buffer just to learn the size in bytes. This call is expected to fail, so
    // its result is not checked.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    // The size covers the names behind the structures too, so it is no multiple of the structure
    // size. One extra element rounds up: 100 bytes at 40 each give 3 elements, 120 bytes. Only the
    // first count elements are forms.
    std::vector<FORM_INFO_1W> forms(needed / sizeof(FORM_INFO_1W) + 1);
    ASSERT_TRUE(EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(forms.data()),
                           static_cast<DWORD>(forms.size() * sizeof(FORM_INFO_1W)), &needed,
                           &count));
    // rfind() with position 0 looks at the start of the name alone and returns 0 only when the
    // name begins with the text.
    for (DWORD i = 0; i < count; ++i)
        EXPECT_NE(std::u16string(forms[i].pName).rfind(u"FormForTryDBAccess", 0), 0u);
    ClosePrinter(printer);
}

// Two shared adds at once are never refused for the user's rights.
TEST_F(SharedFormsUnderStressTest, ConcurrentAddsAreNeverRefused) {
    // Whether two adds really collide depends on timing, so several rounds are run. The two names
    // of a round differ, and no round reuses one, so a clash of names can't be the cause of a
    // refusal.
    for (int round = 0; round < 8; ++round) {
        ProcessResult first, second;
        const std::string a = "Pair " + std::to_string(round) + "a";
        const std::string b = "Pair " + std::to_string(round) + "b";
        std::thread other([&] {
            second = Kelhost({"forms", kPrinter, "add", b, "100", "150", "--shared"});
        });
        first = Kelhost({"forms", kPrinter, "add", a, "100", "150", "--shared"});
        // The other thread writes second, so it may be read only after the join.
        other.join();
        EXPECT_EQ(first.exitCode, 0) << Said(first);
        EXPECT_EQ(second.exitCode, 0) << Said(second);
    }
}

}  // namespace
