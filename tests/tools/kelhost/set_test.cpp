// kelhost set on the sample model: options changed through the device-model
// manager are saved, and a following kelhost settings (a new process) shows
// them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Drives the kelhost command line from outside and judges it by exit code, output text and what a
// later command reads back. The fixture installs the sample model before each test, and all
// commands of a test work on the same machine root, so what one command saves the next one finds.
// Tests of refused input compare the settings listing afterwards with what held before, because an
// error message alone does not show that nothing was stored.
const std::string kPrinter = "Larkfield LC-450";

// Builds the exact text of one listed setting, down to the spaces and the closing brace, for a
// substring search in the listing. The quote after the option makes the match cover the whole
// value: an expected "1" is not found in "10". The parts go in without JSON escaping, so this
// suits values that have no quotes or backslashes.
std::string Entry(const std::string& keyword, const std::string& model, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"" + model + "\", \"option\": \"" +
           option + "\"}";
}

// GoogleTest constructs a new fixture object for each test, so the install in SetUp runs once per
// test and the order of the tests does not matter.
class SetCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The model is located relative to the kelhost binary: the three parent_path() calls drop
        // the file name and two directories, so a/b/c/kelhost leads to a/samples/models/lc450.
        // Moving the binary to another depth in the build tree breaks this path.
        const std::string model =
            (fs::path(KEL_KELHOST_PATH).parent_path().parent_path().parent_path() / "samples" /
             "models" / "lc450")
                .string();
        ProcessResult r = Kelhost({"install", "--model", model});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a failed install is
        // reported here instead of as a row of misleading failures later.
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // Passes the root of this fixture's machine with every call; without the same root a later
    // command would not see what an earlier one saved.
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }

    TestMachine machine_;
};

// Under either core driver; Orientation is a described feature tied to the
// core driver's, so it lands in the core driver's DEVMODE.
TEST_F(SetCommandTest, ChangesAreSavedToTheirStores) {
    for (bool ps : {false, true}) {
        std::vector<std::string> args = {"set",
                                         kPrinter,
                                         "ConfirmAtPrint=On",
                                         "AccountMode=User",
                                         "CoverPage=Front",
                                         "Orientation=Landscape"};
        // The flag has to go to both the set and the settings command of a pass, so that the
        // values are read back under the same core driver they were set for.
        if (ps) args.push_back("--ps");
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("AccountMode = User"), std::string::npos) << Said(r);

        std::vector<std::string> show = {"settings", kPrinter, "--json"};
        if (ps) show.push_back("--ps");
        r = Kelhost(show);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // Orientation is expected under "plugin" like the others, although its value is kept by
        // the core driver: the listing goes by the feature, not by the store.
        for (const std::string& entry :
             {Entry("ConfirmAtPrint", "plugin", "On"), Entry("AccountMode", "plugin", "User"),
              Entry("CoverPage", "plugin", "Front"), Entry("Orientation", "plugin", "Landscape")}) {
            EXPECT_NE(r.out.find(entry), std::string::npos) << entry << "\n" << Said(r);
        }
    }
}

// Exit code 2 stands for a command line or value that cannot be accepted, 1 for a well-formed
// request whose printer cannot be opened. Messages are matched as substrings of stderr, so a case
// may give only the telling part.
TEST_F(SetCommandTest, BadInput) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"set"}, 2, "no printer given"},
        {{"set", kPrinter}, 2, "no FEATURE=OPTION given"},
        {{"set", kPrinter, "AccountMode"}, 2, "expected FEATURE=OPTION, got AccountMode"},
        {{"set", kPrinter, "=User"}, 2, "expected FEATURE=OPTION"},
        {{"set", kPrinter, "AccountMode=User", "--bogus"}, 2, "unknown option --bogus"},
        {{"set", kPrinter, "NoSuchFeature=On"}, 2, "has no feature NoSuchFeature"},
        {{"set", kPrinter, "AccountMode=Nobody"}, 2, "feature AccountMode has no option Nobody"},
        // The message lists what the feature takes.
        {{"set", kPrinter, "MediaType=Thick"}, 2, "has no option Thick; its options are Plain"},
        // One feature twice: which option was meant is not the host's guess.
        {{"set", kPrinter, "Copies=2", "Copies=3"},
         2,
         "feature Copies is named twice on the command line; give each feature once; nothing "
         "was changed"},
        // An empty option is asked for: a feature whose limits do not take
        // it refuses it, naming them.
        {{"set", kPrinter, "wmText="},
         2,
         "feature wmText: a text of 0 characters is shorter than its \"*MinLength: 1\""},
        {{"set", kPrinter, "Copies="}, 2, "feature Copies takes a whole number"},
        {{"set", kPrinter, "AccountMode="}, 2, "has no option \"\" (an empty text)"},
        {{"set", "No Such Printer", "AccountMode=User"}, 1, "cannot open printer"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
    }
    // A failed change keeps the stores as they were.
    ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
    // No case resets the settings, so these two lookups after the loop cover all of them. Had the
    // `--bogus` case saved its valid change first, AccountMode would read User here; had the
    // repeated feature been half applied, Copies would read 2 or 3.
    EXPECT_NE(r.out.find(Entry("AccountMode", "plugin", "Administrator")), std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find(Entry("Copies", "plugin", "1")), std::string::npos) << Said(r);
}

// A text whose limits allow the empty text is cleared by FEATURE=, and the
// next process reads it empty.
TEST_F(SetCommandTest, AnEmptyOptionClearsATextThatMayBeEmpty) {
    // A non-empty text is stored first, so that the empty reading at the end shows a clearing and
    // not a value that was never set.
    ProcessResult r = Kelhost({"set", kPrinter, "DocumentOwner=bob"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "DocumentOwner"), "bob");
    r = Kelhost({"set", kPrinter, "DocumentOwner="});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("DocumentOwner = \"\" (cleared)"), std::string::npos) << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "DocumentOwner"), "");
}

// A colour profile file is kept only when the render side's profile reader
// takes it; an empty name clears it.
TEST_F(SetCommandTest, AProfileFileIsKeptOnlyWhenTheRenderSideReadsIt) {
    // The folder c under the machine root is what kelhost sees as drive C:, so files placed here
    // are named as C:\Users\Public\... on the command line.
    const fs::path folder = fs::path(machine_.root()) / "c" / "Users" / "Public";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / "linear.icm",
                  folder / "linear.icm");
    // This file exists and can be read but holds 200 letters x, so its refusal must come from its
    // content, not its name. The temporary stream closes at the end of the statement, which puts
    // the bytes on disk before kelhost runs.
    std::ofstream(folder / "notes.icm") << std::string(200, 'x');
    ProcessResult r = Kelhost({"set", kPrinter, "MonitorICCSetting=C:\\Users\\Public\\linear.icm"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // One path per way to fail: no such file, a file that is not a profile, and a directory.
    const struct {
        std::string path;
        std::string said;
    } bad[] = {
        {"C:\\Users\\Public\\missing.icm", "does not exist"},
        {"C:\\Users\\Public\\notes.icm", "is no ICC profile"},
        {"C:\\Users\\Public", "does not exist or cannot be opened"},
    };
    for (const auto& c : bad) {
        for (const char* command : {"set", "check"}) {
            r = Kelhost({command, kPrinter, "MonitorICCSetting=" + c.path});
            EXPECT_EQ(r.exitCode, 2) << command << " " << c.path << "\n" << Said(r);
            EXPECT_NE(r.err.find("feature MonitorICCSetting: the colour profile \"" + c.path +
                                 "\" " + c.said),
                      std::string::npos)
                << Said(r);
        }
    }
    // The good profile set before the loop must still be there, so a refused path neither replaces
    // nor clears the earlier one.
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "MonitorICCSetting"),
              "C:\\Users\\Public\\linear.icm");
    r = Kelhost({"set", kPrinter, "MonitorICCSetting="});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "MonitorICCSetting"), "");
}

// Values the feature cannot hold are refused by set and check alike, with
// the limit named, and nothing is stored: no number clamped or read as 0,
// no text cut.
TEST_F(SetCommandTest, ValuesOutsideTheFeaturesLimitsAreRefused) {
    // Several cases sit one step outside a limit, such as 0 and 1000 for a range of 1 to 999, or
    // 33 characters where 32 are allowed. 99999999999 does not fit in 32 bits and is expected to
    // be turned down as a number, not as above the maximum; a lone "+" has no digits at all.
    struct Case {
        std::string change;
        std::string message;
    } cases[] = {
        {"Copies=0", "feature Copies: \"0\" is below its \"*MinValue: 1\""},
        {"Copies=-1", "feature Copies: \"-1\" is below its \"*MinValue: 1\""},
        {"Copies=1000", "feature Copies: \"1000\" is above its \"*MaxValue: 999\""},
        {"Copies=abc",
         "feature Copies takes a whole number (\"*InputType: Integer\"), not \"abc\""},
        {"Copies=2.5",
         "feature Copies takes a whole number (\"*InputType: Integer\"), not \"2.5\""},
        {"Copies=99999999999", "feature Copies takes a whole number"},
        {"Copies=+", "feature Copies takes a whole number"},
        {"SpecifyZoomValue=1", "\"1\" is below its \"*MinValue: 25\""},
        {"SpecifyZoomValue=-5", "\"-5\" is below its \"*MinValue: 25\""},
        {"SpecifyZoomValue=100000", "\"100000\" is above its \"*MaxValue: 400\""},
        {"JobOwnerName_Admin=" + std::string(33, 'x'),
         "feature JobOwnerName_Admin: a text of 33 characters is longer than its \"*MaxLength: "
         "32\""},
        {"DocumentOwner=" + std::string(32, 'x'),
         "feature DocumentOwner: a text of 32 characters is longer than its \"*MaxLength: "
         "31\""},
        {"SecurePrintPasscode=123456789",
         "feature SecurePrintPasscode: a text of 9 characters is longer than its \"*MaxLength: "
         "8\""},
    };
    ProcessResult before = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(before.exitCode, 0) << Said(before);
    for (const Case& c : cases) {
        for (const char* command : {"set", "check"}) {
            ProcessResult r = Kelhost({command, kPrinter, c.change});
            EXPECT_NE(r.exitCode, 0) << command << " " << c.change << "\n" << Said(r);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << command << "\n" << Said(r);
            EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << Said(r);
            // Accepted changes are printed as "Feature = option", so the absence of " = " in
            // stdout shows that no change was reported.
            EXPECT_EQ(r.out.find(" = "), std::string::npos) << Said(r);
            // A secret is never quoted, not even in a refusal.
            EXPECT_EQ(r.err.find("123456789"), std::string::npos) << Said(r);
        }
    }
    // The whole listing is compared, not just the features named in the cases, so a side effect on
    // some other setting would fail here too.
    ProcessResult after = Kelhost({"settings", kPrinter, "--json"});
    EXPECT_EQ(after.out, before.out);

    // The limits themselves and texts within them are taken.
    ProcessResult r = Kelhost({"set", kPrinter, "Copies=999", "SpecifyZoomValue=25",
                               "DocumentOwner=" + std::string(31, 'x')});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"settings", kPrinter, "--json"});
    for (const std::string& entry :
         {Entry("Copies", "plugin", "999"), Entry("SpecifyZoomValue", "plugin", "25"),
          Entry("DocumentOwner", "plugin", std::string(31, 'x'))}) {
        EXPECT_NE(r.out.find(entry), std::string::npos) << entry << "\n" << Said(r);
    }
}

// Asking for help succeeds without a printer or a change, which `set` otherwise demands with exit
// code 2.
TEST_F(SetCommandTest, HelpSaysChangesGoThroughTheConstraintRules) {
    ProcessResult r = Kelhost({"set", "--help"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("constraint rules check each change"), std::string::npos) << Said(r);
}

}  // namespace
