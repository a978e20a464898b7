// The host program's install, printers and printer-data subcommands, run as
// real processes against a fresh machine root each.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// The built model: its string libraries are compiled from their sources.
const std::string kModel = BuiltSampleModel();
// Has to equal the Name in the built model's [Printer] section: Install() passes no --name, so the
// printer gets that name, and the printer-data commands below look it up by this one.
const std::string kPrinter = "Larkfield LC-450";

// The machine's automatic-logon user; empty when there is none.
std::u16string DefaultUserName() {
    // Zero-filled, with room for 256 characters and the terminator. A longer stored name makes the
    // call fail, which then reads as no name at all.
    WCHAR name[257] = {};
    // RegGetValueW counts in bytes, not characters, so this is sizeof(name) and not 257.
    DWORD size = sizeof(name);
    // Asks the registry from the test process itself, so the check does not depend on what kelhost
    // prints. A missing value and one that is not REG_SZ both end in the empty string.
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                     u"DefaultUserName", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return {};
    return name;
}

// Shows what the program said when an expectation fails.
class KelhostTest : public ::testing::Test {
  protected:
    // Runs one command to its end on this test's machine. The exit code is left to the caller,
    // since many tests expect a failure. Whatever a command must pass on to the next has to be
    // stored under the shared root.
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function, so
    // the calling test still runs its next steps and reports further failures of its own.
    void Install() {
        ProcessResult r = Kelhost({"install", "--model", kModel});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // A model folder of the test's own, with the given manifest and files.
    std::string WriteModel(const std::string& manifest, const std::vector<std::string>& files) {
        // One fixed folder per machine: a second call in the same test rewrites model.ini but
        // keeps the files that an earlier call made.
        fs::path dir = fs::path(machine_.root()) / "model-fixture";
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of the statement, so the manifest is on
        // disk before a kelhost process looks for it.
        std::ofstream(dir / "model.ini") << manifest;
        // A file named in the manifest but left out of `files` is not created, which is how a test
        // gets a model with a missing file.
        for (const std::string& f : files) std::ofstream(dir / f) << "x";
        return dir.string();
    }

    // GoogleTest builds a new fixture object for each test, so installs and settings made in one
    // test are not seen by another.
    TestMachine machine_;
};

TEST_F(KelhostTest, InstallRegistersDriverAndPrinterAndCopiesOnlyTheModelsOwnFiles) {
    ProcessResult r = Kelhost({"install", "--model", kModel});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The machine's user becomes its logon user, which the driver reads.
    EXPECT_EQ(DefaultUserName(), PfGetMachineSetting(u"UserName", u""));

    const fs::path folder = machine_.driverFolder();
    // lc450.gpd is the one to keep here: it is not among the dependentFiles compared below, so
    // only this loop notices when it is not copied.
    for (const char* f : {"lc450.dxd", "lc450.cfg", "lc450.gpd"})
        EXPECT_TRUE(fs::is_regular_file(folder / f)) << f;
    // Core-driver files are registered by name only: they are not on this
    // machine, and the model folder does not hold them either.
    for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "UNIRES.DLL", "UNIDRV.HLP"})
        EXPECT_FALSE(fs::exists(folder / f)) << f;

    r = Kelhost({"printers", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Escaped twice: four backslashes in the source are two in the string, and two in JSON stand
    // for one in the path, so the output's C:\\Windows means C:\Windows.
    const std::string dir = "C:\\\\Windows\\\\System32\\\\spool\\\\drivers\\\\x64\\\\3\\\\";
    // Compares the whole output, so the order of the files and the closing newline count too.
    // UNIRES.DLL stands in the list although the loop above found no such file in the folder.
    EXPECT_EQ(r.out,
              "{\"printers\":[{\"name\":\"Larkfield LC-450\",\"driver\":\"Larkfield LC-450 PCL6\","
              "\"port\":\"KELPORT:\",\"dependentFiles\":[\"" +
                  dir + "lc450.dxd\",\"" + dir + "lc450.ppd\",\"" + dir + "lc450media.dxdi\",\"" +
                  dir + "lc450kinds.dxdi\",\"" + dir + "lc450.dxdt\",\"" + dir + "lc450.dxds\",\"" +
                  dir + "lc450.cfg\",\"" + dir + "lc450str.dll\",\"" + dir + "lc450ui.dll\",\"" +
                  dir + "lc450lay.dll\",\"" + dir + "lc450.ddd\",\"" + dir + "lc450.cdd\",\"" +
                  dir + "lc450adc.dxdi\",\"" + dir + "lc450adc.dll\",\"" + dir +
                  "UNIRES.DLL\"]}]}\n")
        << Said(r);

    r = Kelhost({"printers"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("Larkfield LC-450  Larkfield LC-450 PCL6  KELPORT:"), std::string::npos)
        << Said(r);
}

TEST_F(KelhostTest, SecondPrinterReusesTheDriverAndANameIsInstalledOnce) {
    Install();
    // A logon user that is set already stays.
    HKEY key = nullptr;
    // Opens the key if it exists and creates it if not, so this step does not rely on the install
    // having made it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char16_t kiosk[] = u"kiosk";
    // A REG_SZ size is in bytes and includes the terminator: sizeof(kiosk) is 6 characters of 2
    // bytes, 12 in all.
    ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(kiosk), sizeof(kiosk)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ProcessResult r = Kelhost({"install", "--model", kModel, "--name", "Second"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The second install ran with the value already set. Had it written the machine's user again,
    // as the first install does, "kiosk" would be gone.
    EXPECT_EQ(DefaultUserName(), u"kiosk");
    r = Kelhost({"printers", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("{\"name\":\"Second\",\"driver\":\"Larkfield LC-450 PCL6\""),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("{\"name\":\"Larkfield LC-450\""), std::string::npos) << Said(r);

    // The same name again (in another case: names compare without case).
    r = Kelhost({"install", "--model", kModel, "--name", "SECOND"});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    // The message repeats the name as it was typed, SECOND, not as the existing printer spells it.
    EXPECT_NE(r.err.find("--name SECOND: printer already exists"), std::string::npos) << Said(r);

    // The same install again, as a user repeats a command: no --name was
    // typed, so the refusal says where the name came from and how to give
    // another, and no third printer appears.
    r = Kelhost({"install", "--model", kModel});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("printer \"Larkfield LC-450\" (model.ini's [Printer] Name) already "
                         "exists; --name gives another"),
              std::string::npos)
        << Said(r);
    // The refusal must not blame an option that the user never gave.
    EXPECT_EQ(r.err.find("--name Larkfield"), std::string::npos) << Said(r);
    r = Kelhost({"printers", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    size_t printers = 0;
    // Each printer's object opens with this text, so counting it counts printers. Going on from at
    // + 1 steps past the match just found; otherwise the loop would find the same one forever.
    for (size_t at = r.out.find("{\"name\":"); at != std::string::npos;
         at = r.out.find("{\"name\":", at + 1))
        ++printers;
    EXPECT_EQ(printers, 2u) << Said(r);
}

TEST_F(KelhostTest, PrintersOnAnEmptyMachine) {
    ProcessResult r = Kelhost({"printers", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // A machine without printers is a success with an empty array, not an error.
    EXPECT_EQ(r.out, "{\"printers\":[]}\n");
}

// Each write and each read is a process of its own, so a value is only seen
// when the first process really stored it in the machine.
TEST_F(KelhostTest, ValueWrittenByOneProcessIsReadByTheNext) {
    Install();
    // Each row goes in as command-line text and comes back in two forms: 0x1F is shown as "31
    // (0x1f)" by get and as 31 in JSON. Hex digits come back in lower case, and "a|b c" splits at
    // the bar into two strings. The empty values differ: an empty binary prints a bare newline, an
    // empty multi prints nothing.
    struct Case {
        const char* type;
        const char* value;
        const char* shown;      // by get
        const char* jsonValue;  // by list --json
    } cases[] = {
        {"string", "hello", "hello\n", "\"hello\""},
        {"string", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f\n", "\"gr\xc3\xbc\xc3\x9f\""},
        {"dword", "0x1F", "31 (0x1f)\n", "31"},
        {"dword", "4294967295", "4294967295 (0xffffffff)\n", "4294967295"},
        {"binary", "0a0B", "0a0b\n", "\"0a0b\""},
        {"binary", "", "\n", "\"\""},
        {"multi", "a|b c", "a\nb c\n", "[\"a\",\"b c\"]"},
        {"multi", "", "", "[]"},
    };
    // All rows write the same value name, so each one also shows that a set replaces the earlier
    // value together with its type.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        ProcessResult r = Kelhost({"printer-data", kPrinter, "set", "Demo", c.type, c.value});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // Asks for "demo" although "Demo" was written: value names are found without regard to
        // case, while the list below still shows the stored spelling.
        r = Kelhost({"printer-data", kPrinter, "get", "demo"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(r.out, c.shown);
        r = Kelhost({"printer-data", kPrinter, "list", "--json"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // Searches for the one entry, as the list output also holds the key and its subkeys.
        EXPECT_NE(r.out.find("{\"name\":\"Demo\",\"type\":\"" + std::string(c.type) +
                             "\",\"value\":" + c.jsonValue + "}"),
                  std::string::npos)
            << Said(r);
    }
}

TEST_F(KelhostTest, SubKeysAndDelete) {
    Install();
    // No step creates the key first; setting a value under --key is enough to make it.
    ProcessResult r =
        Kelhost({"printer-data", kPrinter, "set", "Level", "dword", "3", "--key", "Larkfield"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    r = Kelhost({"printer-data", kPrinter, "list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Without --key the list covers the printer's top key, where the new key shows up as a subkey.
    EXPECT_NE(r.out.find("\"subkeys\":[\"Larkfield\"]"), std::string::npos) << Said(r);
    r = Kelhost({"printer-data", kPrinter, "list", "--key", "Larkfield", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The key is reported with its parent, PrinterDriverData, and its backslash is doubled by
    // JSON.
    EXPECT_EQ(r.out,
              "{\"key\":\"PrinterDriverData\\\\Larkfield\",\"values\":[{\"name\":\"Level\","
              "\"type\":\"dword\",\"value\":3}],\"subkeys\":[]}\n");
    r = Kelhost({"printer-data", kPrinter, "list", "--key", "Larkfield"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("Level  dword   3 (0x3)"), std::string::npos) << Said(r);

    r = Kelhost({"printer-data", kPrinter, "delete", "Level", "--key", "Larkfield"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The same --key must be given again, as a get without it would look in the top key and fail
    // whether or not the delete had worked.
    r = Kelhost({"printer-data", kPrinter, "get", "Level", "--key", "Larkfield"});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("Level: no such value"), std::string::npos) << Said(r);
}

TEST_F(KelhostTest, BadInputIsRefusedNamingTheArgument) {
    // The printer-data rows need a printer that exists, or they would all stop at "unknown
    // printer" before their own argument was looked at.
    Install();
    const std::string noManifest = (fs::path(machine_.root()) / "empty-model").string();
    fs::create_directories(noManifest);
    const std::string manifest =
        "[Driver]\nName=Fixture\nDriverPath=UNIDRV.DLL\nDataFile=f.gpd\nConfigFile=UNIDRVUI.DLL\n"
        "DependentFiles=f.dxd;missing.cfg\nCoreFiles=UNIDRV.DLL;UNIDRVUI.DLL\n"
        "[Printer]\nName=Fixture\nPort=KELPORT:\n";
    // missing.cfg is in the manifest but not in this list, so it is the only listed dependent file
    // that the folder lacks.
    const std::string missingFile = WriteModel(manifest, {"f.gpd", "f.dxd"});

    // Some values sit just past a limit: 4294967296 is one more than a dword holds, "0x" has no
    // digits after its prefix, "abc" is an odd number of hex digits, and "a||b" has an empty
    // string in the middle, which in a REG_MULTI_SZ would mark the end of the list.
    struct Case {
        std::vector<std::string> args;
        const char* inStderr;
    } cases[] = {
        {{"install", "--model", "/nonexistent/model"},
         "--model /nonexistent/model: no such folder"},
        {{"install", "--model", noManifest}, "no model.ini"},
        {{"install", "--model", missingFile}, "file missing.cfg listed in model.ini is missing"},
        {{"install"}, "--model DIR is required"},
        {{"install", "--model", kModel, "--name", "a,b"}, "--name a,b: not a valid printer name"},
        {{"printer-data", "Nope", "get", "Demo"}, "PRINTER Nope: unknown printer"},
        {{"printer-data", kPrinter, "set", "Demo", "float", "1"}, "TYPE float"},
        {{"printer-data", kPrinter, "set", "Demo", "dword", "12x"}, "VALUE 12x"},
        {{"printer-data", kPrinter, "set", "Demo", "dword", "-1"}, "VALUE -1"},
        {{"printer-data", kPrinter, "set", "Demo", "dword", "0x"}, "VALUE 0x"},
        {{"printer-data", kPrinter, "set", "Demo", "dword", "4294967296"}, "VALUE 4294967296"},
        {{"printer-data", kPrinter, "set", "Demo", "binary", "abc"}, "VALUE abc"},
        {{"printer-data", kPrinter, "set", "Demo", "binary", "zz"}, "VALUE zz"},
        {{"printer-data", kPrinter, "set", "Demo", "multi", "a||b"}, "VALUE a||b"},
        {{"printer-data", kPrinter, "set", "Demo", "string"}, "VALUE is required"},
        {{"printer-data", kPrinter, "get", "Absent"}, "Absent: no such value"},
        {{"printer-data", kPrinter, "list", "--key", "Absent"}, "--key Absent: no such key"},
        {{"printer-data", kPrinter, "rename", "Demo"}, "unknown command rename"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ProcessResult r = Kelhost(c.args);
        EXPECT_NE(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << Said(r);
        // Errors go to stderr alone, so a script reading the output never takes a message for
        // data.
        EXPECT_EQ(r.out, "");
    }
    // Nothing of the refused writes reached the printer.
    ProcessResult r = Kelhost({"printer-data", kPrinter, "list", "--json"});
    // The empty subkeys matter as well: listing --key Absent must not have created that key.
    EXPECT_EQ(r.out, "{\"key\":\"PrinterDriverData\",\"values\":[],\"subkeys\":[]}\n") << Said(r);

    // A name the spooler will not take is refused before the model's files
    // are copied over those of the driver the installed printer uses.
    const fs::path changed = fs::path(machine_.root()) / "changed-model";
    fs::copy(kModel, changed, fs::copy_options::recursive);
    // Makes the copy's lc450.cfg differ from the installed one. With equal bytes the comparison at
    // the end would pass even if the file had been copied over.
    std::ofstream(changed / "lc450.cfg", std::ios::app) << "; another release\n";
    const fs::path installed =
        fs::path(machine_.root()) / "c/Windows/System32/spool/drivers/x64/3/lc450.cfg";
    // Gives the whole file as a string, and an empty string if the file cannot be opened.
    auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(installed);
    // Guards the last check: a wrong path would read as empty both times and compare equal.
    ASSERT_FALSE(before.empty());
    r = Kelhost({"install", "--model", changed.string(), "--name", "Bad,Name"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("--name Bad,Name: not a valid printer name"), std::string::npos)
        << Said(r);
    EXPECT_EQ(bytes(installed), before);
}

// Reading needs no more than the right to use the printer; changing needs
// the administrator's right, which this machine's user may not have.
TEST_F(KelhostTest, ChangesNeedAnAdministratorAndReadsDoNot) {
    Install();
    ProcessResult r = Kelhost({"printer-data", kPrinter, "set", "Demo", "string", "before"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Taken away only now, because the install and the first set need the right. The setting
    // belongs to the machine, so the processes started from here on see it.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));

    r = Kelhost({"printer-data", kPrinter, "set", "Demo", "string", "after"});
    // Code 1, where the refused names and manifests in the other tests give 2.
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("PRINTER Larkfield LC-450: cannot open: access denied"), std::string::npos)
        << Said(r);
    r = Kelhost({"printer-data", kPrinter, "delete", "Demo"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    r = Kelhost({"printer-data", kPrinter, "get", "Demo"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    // Still the first value, so neither the refused set nor the refused delete had changed
    // anything.
    EXPECT_EQ(r.out, "before\n");
}

// A manifest names files of its own folder only: a name with a folder part
// would let a model read files elsewhere on the host, or write outside the
// driver folder.
TEST_F(KelhostTest, ManifestFileNamesMayNotLeaveTheirFolders) {
    // One name for each way out: up to the parent, down into a subfolder, and a full path with a
    // drive.
    for (const char* name : {"../outside.dxd", "sub/inner.dxd", "C:\\Windows\\win.ini"}) {
        SCOPED_TRACE(name);
        const std::string model = WriteModel(
            "[Driver]\nName=Fixture\nDriverPath=UNIDRV.DLL\nDataFile=f.gpd\n"
            "ConfigFile=UNIDRVUI.DLL\nDependentFiles=" +
                std::string(name) +
                "\nCoreFiles=UNIDRV.DLL;UNIDRVUI.DLL\n[Printer]\nName=F\nPort=P:\n",
            {"f.gpd"});
        ProcessResult r = Kelhost({"install", "--model", model});
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        // The text matters here: none of these files is put in the model folder, so a failure
        // alone could also mean that the file was just not found.
        EXPECT_NE(r.err.find("not a plain file name"), std::string::npos) << Said(r);
    }
}

TEST_F(KelhostTest, EverySubcommandHasHelpAndTheHostItsVersion) {
    // Every subcommand the overall help lists answers --help with its own
    // usage.
    const ProcessResult help = Kelhost({"--help"});
    ASSERT_EQ(help.exitCode, 0) << Said(help);
    // The heading has to be in the help text: without it find gives npos, and substr throws.
    std::istringstream lines(help.out.substr(help.out.find("subcommands:")));
    std::string line;
    std::getline(lines, line);
    size_t listed = 0;
    // Entries are indented by two spaces, and the first line that is not ends the list. A
    // description wrapped onto an indented line of its own would be taken for a command.
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        // The word from column 2 up to the next space: for "  print  ..." the space is at 7, so 7
        // - 2 takes the 5 letters of "print".
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        SCOPED_TRACE(command);
        ProcessResult r = Kelhost({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        // rfind with position 0 can match only at the start, so this tests that the output begins
        // with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("usage: kelhost ") + command, 0), 0u) << Said(r);
        ++listed;
    }
    // Keeps the loop from passing with few or no commands read, for instance after a change of
    // indentation. It is a lower bound, so a new subcommand does not break it.
    EXPECT_GE(listed, 15u) << help.out;
    EXPECT_NE(help.out.find("print drawing scripts, text documents and images"), std::string::npos)
        << help.out;

    const ProcessResult version = Kelhost({"--version"});
    EXPECT_EQ(version.exitCode, 0) << Said(version);
    EXPECT_EQ(version.out.rfind("kelhost ", 0), 0u) << Said(version);
    // Asks for some digit only, so a new version number needs no change here.
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos) << Said(version);
}

}  // namespace
