// kelhost ui on the sample model: the sheet's text tree, scripts of the
// automation's actions, what OK saves for the next process, and the
// messages of bad layouts, templates and scripts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class UiCommandTest : public SamplePrinterTest {
  protected:
    std::string Script(const std::string& text) {
        const fs::path file = fs::path(machine_.root()) / ("script" + std::to_string(++scripts_));
        std::ofstream(file) << text;
        return file.string();
    }
    std::string Setting(const std::string& feature) {
        ProcessResult r = Kelhost({"settings", kPrinter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string model, keyword, option;
            words >> model >> keyword >> option;
            if (keyword == feature) return option;
        }
        return "(missing)";
    }
    // Replaces `from` by `to` in a file of the installed driver.
    void EditDriverFile(const std::string& file, const std::string& from, const std::string& to) {
        const fs::path path = fs::path(machine_.driverFolder()) / file;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    int scripts_ = 0;
};

TEST_F(UiCommandTest, ShowListsTheTabsWithTheirControls) {
    ProcessResult r = Kelhost({"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* text :
         {"page 1 \"General\"", "page 2 \"Paper\"", "page 3 \"Finishing\"", "page 4 \"Job\"",
          "[CHK_T013_Collate]", "[BTN_T013_Defaults]", "[BTN_T004_SecurePrint]", "nothing saved"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // Opened by an application and as the printing defaults, the sheet is
    // the same.
    for (const char* from : {"application", "defaults"}) {
        ProcessResult other = Kelhost({"ui", kPrinter, "document", "--show", "--from", from});
        ASSERT_EQ(other.exitCode, 0) << Said(other);
        EXPECT_NE(other.out.find("[CHK_T013_Collate]"), std::string::npos) << other.out;
    }
    ProcessResult device = Kelhost({"ui", kPrinter, "device", "--show"});
    ASSERT_EQ(device.exitCode, 0) << Said(device);
    EXPECT_NE(device.out.find("page 1 \"Device Options\""), std::string::npos) << device.out;
}

TEST_F(UiCommandTest, OkSavesTheChangeAndCancelSavesNothing) {
    // A fresh printer collates, as its description (and the site) says.
    ASSERT_EQ(Setting("Collate"), "On");
    ProcessResult cancelled = Kelhost(
        {"ui", kPrinter, "document", "--script", Script("uncheck CHK_T013_Collate\ncancel\n")});
    ASSERT_EQ(cancelled.exitCode, 0) << Said(cancelled);
    EXPECT_NE(cancelled.out.find("nothing saved"), std::string::npos) << cancelled.out;
    EXPECT_EQ(Setting("Collate"), "On");

    ProcessResult ok = Kelhost({"ui", kPrinter, "document", "--script",
                                Script("# untick and keep\nuncheck CHK_T013_Collate\n\nok\n")});
    ASSERT_EQ(ok.exitCode, 0) << Said(ok);
    EXPECT_NE(ok.out.find("settings saved"), std::string::npos) << ok.out;
    EXPECT_EQ(Setting("Collate"), "Off");
}

TEST_F(UiCommandTest, BadScriptsNameTheLine) {
    ProcessResult verb = Kelhost(
        {"ui", kPrinter, "document", "--script", Script("check CHK_T013_Collate\nclik 1\n")});
    EXPECT_EQ(verb.exitCode, 2) << Said(verb);
    EXPECT_NE(verb.err.find(":2:"), std::string::npos) << verb.err;

    ProcessResult control =
        Kelhost({"ui", kPrinter, "document", "--script", Script("check CHK_T013_NoSuchBox\nok\n")});
    EXPECT_EQ(control.exitCode, 1) << Said(control);
    EXPECT_NE(control.err.find("CHK_T013_NoSuchBox"), std::string::npos) << control.err;

    // A row that a combo box does not have is refused by name (the duplex
    // box is disabled while no duplex unit is installed).
    ProcessResult row = Kelhost(
        {"ui", kPrinter, "document", "--script", Script("select CMB_T013_Resolution 5\ncancel\n")});
    EXPECT_EQ(row.exitCode, 1) << Said(row);
    EXPECT_NE(row.err.find("CMB_T013_Resolution"), std::string::npos) << row.err;
    EXPECT_NE(row.err.find("no row 5"), std::string::npos) << row.err;

    // A failed line that sets a text names the line, never the text.
    ProcessResult secret = Kelhost({"ui", kPrinter, "document", "--script",
                                    Script("set EDT_T004_NoSuchBox \"s3cret-77\"\ncancel\n")});
    EXPECT_EQ(secret.exitCode, 1) << Said(secret);
    EXPECT_NE(secret.err.find("EDT_T004_NoSuchBox"), std::string::npos) << secret.err;
    EXPECT_EQ((secret.out + secret.err).find("s3cret-77"), std::string::npos) << Said(secret);

    ProcessResult file = Kelhost({"ui", kPrinter, "document", "--script", "/nonexistent/x"});
    EXPECT_EQ(file.exitCode, 2) << Said(file);
}

TEST_F(UiCommandTest, LayoutNamingAMissingItemOrTemplateFails) {
    EditDriverFile("lc450.dxd", "*Resource: RESDLL.LayoutRes.1102",
                   "*Resource: RESDLL.LayoutRes.9102");
    ProcessResult item = Kelhost({"ui", kPrinter, "document", "--show"});
    EXPECT_EQ(item.exitCode, 1) << Said(item);
    EXPECT_NE(item.err.find("CHK_T013_Collate"), std::string::npos) << item.err;
    EXPECT_NE(item.err.find("9102"), std::string::npos) << item.err;

    EditDriverFile("lc450.dxd", "*Resource: RESDLL.LayoutRes.1016",
                   "*Resource: RESDLL.LayoutRes.1916");
    ProcessResult tab = Kelhost({"ui", kPrinter, "document"});
    EXPECT_EQ(tab.exitCode, 1) << Said(tab);
    EXPECT_NE(tab.err.find("TAB_T016_TrayOutput"), std::string::npos) << tab.err;
    EXPECT_NE(tab.err.find("1916"), std::string::npos) << tab.err;
}

TEST_F(UiCommandTest, BrokenTemplateRecordFails) {
    // The first template's item count made larger than its record holds.
    const fs::path path = fs::path(machine_.driverFolder()) / "lc450lay.dll";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t magic = bytes.find("ZDLG");
    ASSERT_NE(magic, std::string::npos);
    bytes[magic + 6] = '\x7f';
    bytes[magic + 7] = '\x00';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ProcessResult r = Kelhost({"ui", kPrinter, "document"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("cannot be made"), std::string::npos) << r.err;
}

// Secrets typed into password boxes (the secure job's passcode and the
// mailbox password) appear nowhere: not in the output, the --show tree, the
// echo of the script, the debug log, or any file of the machine after OK
// has saved the settings -- but for the script itself (the host's kept
// DEVMODE leaves the passcode out; the user's own store keeps it sealed).
TEST_F(UiCommandTest, TypedPasswordsAppearInNoOutputLogOrFile) {
    EditDriverFile("lc450.cfg", "Log=0", "Log=0xFFFF");
    const std::string script = Script(
        "sheet-tab 3\n"
        "click BTN_T004_SecurePrint\n"
        "type EDT_D002_SecurePrintPasscode \"Zq7315\"\n"
        "tab\n"
        "ok\n"
        "click BTN_T004_SaveToMailbox\n"
        "type EDT_D005_MailboxPassword \"Mb8426\"\n"
        "paste EDT_D005_MailboxPassword \"Pz\"\n"
        "tab\n"
        "ok\n"
        "ok\n");
    ProcessResult r = Kelhost({"ui", kPrinter, "document", "--show", "--script", script});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[EDT_T004_JobDetail]"), std::string::npos) << r.out;
    for (const char* secret : {"Zq7315", "Mb8426", "Pz"}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << "\n" << r.err;
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        if (!entry.is_regular_file()) continue;
        if (entry.path().filename().string().rfind("script", 0) == 0) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        for (const std::string secret : {"Zq7315", "Mb8426"}) {
            std::u16string wide(secret.begin(), secret.end());
            const std::string wideBytes(reinterpret_cast<const char*>(wide.data()),
                                        wide.size() * sizeof(char16_t));
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(wideBytes), std::string::npos) << entry.path();
        }
    }
    EXPECT_GT(files, 0u);
}

// The sheet comes from the plug-in's shared object, loaded as the core
// driver loads it: a copy of the module elsewhere serves as well, and
// without the module the command says which file it could not load.
TEST_F(UiCommandTest, PlugInIsLoadedFromItsSharedObject) {
    const fs::path copy = fs::path(machine_.root()) / "plugins" / "libkelui-copy.so";
    fs::create_directories(copy.parent_path());
    fs::copy_file(KEL_UI_LIBRARY_PATH, copy);
    struct PluginPath {
        explicit PluginPath(const std::string& path) { setenv("KEL_UI_PLUGIN", path.c_str(), 1); }
        ~PluginPath() { unsetenv("KEL_UI_PLUGIN"); }
    };
    {
        PluginPath path(copy.string());
        ProcessResult r = Kelhost({"ui", kPrinter, "document", "--show"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("[CHK_T013_Collate]"), std::string::npos) << r.out;
    }
    fs::remove(copy);
    {
        PluginPath path(copy.string());
        ProcessResult r = Kelhost({"ui", kPrinter, "document", "--show"});
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("cannot load the user-interface plug-in " + copy.string()),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("page 1"), std::string::npos) << r.out;
    }
    // A shared object that is no plug-in of this kind is refused by name.
    {
        PluginPath path(KEL_UI_NOT_A_PLUGIN_PATH);
        ProcessResult r = Kelhost({"ui", kPrinter, "device"});
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("exports no DllGetClassObject"), std::string::npos) << r.err;
    }
}

}  // namespace
