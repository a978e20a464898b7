// kelhost ui on the printing preferences: a setting the preferences keep
// for the user (not in the DEVMODE) is read back by the next process's
// preferences, and the printer's own defaults keep their value; a new
// printer's first sheet starts at the description's defaults.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

ProcessResult Kelhost(const TestMachine& machine, const std::vector<std::string>& args) {
    return RunKelhost(machine.root(), args);
}

// The line of --show that names the control.
std::string ShownLine(const std::string& out, const std::string& control) {
    const size_t at = out.find("[" + control + "]");
    if (at == std::string::npos) return {};
    const size_t start = out.rfind('\n', at) + 1;
    return out.substr(start, out.find('\n', at) - start);
}

TEST(UiPreferences, AUserSettingComesBackInTheNextPreferencesOnly) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "web-page.txt";
    std::ofstream(script) << "sheet-tab 3\n"
                             "select CMB_T004_LaunchWebBrowser \"On\"\n"
                             "expect DLG_D075_EnterURL\n"
                             "type EDT_D075_SpecifyURL \"http://printer.example/\"\n"
                             "ok\n"
                             "ok\n";
    r = Kelhost(machine, {"ui", kPrinter, "document", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NE(r.out.find("settings saved"), std::string::npos) << r.out;

    const ProcessResult again = Kelhost(machine, {"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(again.exitCode, 0) << Said(again);
    EXPECT_NE(ShownLine(again.out, "CMB_T004_LaunchWebBrowser").find("\"On\""), std::string::npos)
        << again.out;

    // The printer's defaults are the printer's, not this user's.
    const ProcessResult defaults =
        Kelhost(machine, {"ui", kPrinter, "document", "--from", "defaults", "--show"});
    ASSERT_EQ(defaults.exitCode, 0) << Said(defaults);
    EXPECT_NE(ShownLine(defaults.out, "CMB_T004_LaunchWebBrowser").find("\"Off\""),
              std::string::npos)
        << defaults.out;
}

// A printer's first sheet starts at the description's defaults, so that
// confirming it unchanged keeps them.
TEST(UiPreferences, TheFirstSheetOfANewPrinterKeepsTheDescriptionsDefaults) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = fs::path(machine.root()) / "ok.txt";
    std::ofstream(script) << "ok\n";
    r = Kelhost(machine, {"ui", kPrinter, "document", "--show", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(ShownLine(r.out, "CHK_T013_Collate").find(" checked"), std::string::npos) << r.out;
    r = Kelhost(machine, {"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const size_t collate = r.out.find(" Collate ");
    ASSERT_NE(collate, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(collate, r.out.find('\n', collate) - collate).find(" Off"),
              std::string::npos)
        << r.out;
}

// The printer's defaults and each user's preferences are two DEVMODEs: a
// change in one does not show in the other, and a user who never kept
// preferences starts from the printer's defaults, in the sheet, in the
// settings and in the job.
TEST(UiPreferences, ThePrintersDefaultsAndEachUsersPreferencesAreKeptApart) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    auto copies = [&machine](const std::vector<std::string>& sheet, const char* value) {
        const fs::path script = fs::path(machine.root()) / "copies.txt";
        std::ofstream(script) << "set SPN_T013_Copies \"" << value << "\"\ntab-away\nok\n";
        std::vector<std::string> args = {"ui", kPrinter, "document", "--script", script.string()};
        args.insert(args.end(), sheet.begin(), sheet.end());
        const ProcessResult run = Kelhost(machine, args);
        EXPECT_EQ(run.exitCode, 0) << Said(run);
        EXPECT_NE(run.out.find("settings saved"), std::string::npos) << run.out;
    };
    auto shown = [&machine](const std::vector<std::string>& sheet) {
        std::vector<std::string> args = {"ui", kPrinter, "document", "--show"};
        args.insert(args.end(), sheet.begin(), sheet.end());
        const ProcessResult run = Kelhost(machine, args);
        EXPECT_EQ(run.exitCode, 0) << Said(run);
        return ShownLine(run.out, "SPN_T013_Copies");
    };
    auto listed = [&machine]() {
        const ProcessResult run = Kelhost(machine, {"settings", kPrinter});
        EXPECT_EQ(run.exitCode, 0) << Said(run);
        const size_t at = run.out.find(" Copies ");
        return at == std::string::npos ? std::string()
                                       : run.out.substr(at, run.out.find('\n', at) - at);
    };
    const std::vector<std::string> preferences = {};
    const std::vector<std::string> defaults = {"--from", "defaults"};

    copies(preferences, "7");
    EXPECT_NE(shown(defaults).find("\"1\""), std::string::npos);
    EXPECT_NE(shown(preferences).find("\"7\""), std::string::npos);
    copies(defaults, "5");
    EXPECT_NE(shown(defaults).find("\"5\""), std::string::npos);
    EXPECT_NE(shown(preferences).find("\"7\""), std::string::npos);
    EXPECT_NE(listed().find(" 7"), std::string::npos) << listed();

    // Another user of the machine, who kept nothing yet.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"second"));
    EXPECT_NE(shown(preferences).find("\"5\""), std::string::npos);
    EXPECT_NE(listed().find(" 5"), std::string::npos) << listed();
    const fs::path page = fs::path(machine.root()) / "page.kds";
    const fs::path out = fs::path(machine.root()) / "job.pxl";
    std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
    r = Kelhost(machine, {"print", kPrinter, page.string(), "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost(machine, {"pxl", "dump", out.string()});
    // Five collated copies of the one page, each copy a sheet of its own.
    size_t pages = 0;
    for (size_t at = r.out.find(" BeginPage "); at != std::string::npos;
         at = r.out.find(" BeginPage ", at + 1))
        ++pages;
    EXPECT_GE(pages, 5u) << r.out.substr(0, 3000);
    // Their own preferences are theirs alone.
    copies(preferences, "2");
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"third"));
    EXPECT_NE(shown(preferences).find("\"5\""), std::string::npos);
}

}  // namespace

// The sheet of an application's document keeps the settings that do not
// travel in the DEVMODE in a document-property file that the DEVMODE names.
// The DEVMODE comes from the application, so the driver reads and writes
// only its own temporary files there: a file elsewhere, or a link of a
// proper name, is neither read nor written, and the sheet makes a file of
// its own.
TEST(UiApplication, OnlyTheDriversOwnDocumentFileIsReadOrWritten) {
    TestMachine machine;
    ProcessResult r = Kelhost(machine, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const fs::path root(machine.root());
    const fs::path script = root / "ok.txt";
    std::ofstream(script) << "ok\n";
    auto hex = [](const std::string& text) {
        std::string out;
        char unit[5];
        for (char c : text) {
            std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned char>(c));
            out += unit;
        }
        return out;
    };
    auto fileText = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The value of `feature` in a listing of `kelhost settings`.
    auto setting = [](const std::string& listing, const std::string& feature) {
        const size_t at = listing.find(" " + feature + " ");
        if (at == std::string::npos) return std::string();
        std::string line = listing.substr(at, listing.find('\n', at) - at);
        return line.substr(line.find_last_of(' ') + 1);
    };
    // The first sheet names a file of its own in the user's temporary folder.
    r = Kelhost(machine,
                {"ui", kPrinter, "document", "--from", "application", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string first =
        setting(Kelhost(machine, {"settings", kPrinter}).out, "DocPropFileName");
    ASSERT_EQ(first.rfind("C:\\Users\\", 0), 0u) << first;
    const std::string user = first.substr(0, first.find_last_of('\\') + 1);
    fs::path temp = root / "c";
    for (size_t at = 3; at < user.size();) {
        const size_t next = user.find('\\', at);
        temp /= user.substr(at, next - at);
        at = next + 1;
    }
    ASSERT_TRUE(fs::is_regular_file(temp / first.substr(user.size()))) << temp;

    const std::string planted = "[NonDev]\r\n" + hex("CoverPage") + "=" + hex("Front") + "\r\n";
    fs::create_directories(root / "c" / "doc");
    std::ofstream(root / "c" / "doc" / "zq1.tmp", std::ios::binary) << planted;
    std::ofstream(temp / "zq1.tmp", std::ios::binary) << planted;
    fs::create_symlink(root / "c" / "doc" / "zq1.tmp", temp / "zq2.tmp");
    for (const std::string& name : {std::string(R"(C:\doc\zq1.tmp)"), user + "zq2.tmp"}) {
        SCOPED_TRACE(name);
        r = Kelhost(machine, {"set", kPrinter, "DocPropFileName=" + name});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost(machine, {"ui", kPrinter, "document", "--from", "application", "--script",
                              script.string()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::string listing = Kelhost(machine, {"settings", kPrinter}).out;
        EXPECT_EQ(setting(listing, "CoverPage"), "None");              // not read
        EXPECT_EQ(fileText(root / "c" / "doc" / "zq1.tmp"), planted);  // not written
        const std::string made = setting(listing, "DocPropFileName");
        EXPECT_EQ(made.rfind(user + "zq", 0), 0u) << made;
        EXPECT_NE(made, user + "zq2.tmp");
    }
    EXPECT_TRUE(fs::is_symlink(temp / "zq2.tmp"));

    // The driver's own file is read and written.
    r = Kelhost(machine, {"set", kPrinter, "DocPropFileName=" + user + "zq1.tmp"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost(machine,
                {"ui", kPrinter, "document", "--from", "application", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string listing = Kelhost(machine, {"settings", kPrinter}).out;
    EXPECT_EQ(setting(listing, "CoverPage"), "Front");
    EXPECT_EQ(setting(listing, "DocPropFileName"), user + "zq1.tmp");
    EXPECT_GT(fileText(temp / "zq1.tmp").size(), planted.size());
}
