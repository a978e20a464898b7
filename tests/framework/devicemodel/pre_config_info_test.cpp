// The pre-configuration file: its section, its shortcut and setting lines,
// the tables made from them and the description text that Load writes.

#include "framework/base/description/pre_config_info.h"
#include "framework/devicemodel/pre_config_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/files.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

// Ends in the same file name that Read hands to WriteDriverFile. Change one without the other and
// the tests that give a path would look for a file nobody wrote.
const std::u16string kCfgPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\site.cfg";

class PreConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The driver name decides which section the tests must write: the hyphen, space and slash
        // in "LC-450 Office/Colour" each become an underscore, giving [LC_450_Office_Colour].
        // Listing site.cfg among the driver's files is what lets the read without a path find it.
        machine_.InstallPrinter(u"P", u"LC-450 Office/Colour", {{u"m.dxd"}, {u"site.cfg"}});
        // OpenPrinterW takes a pointer to non-const characters, so the name needs a writable
        // buffer and not a literal.
        std::u16string name = u"P";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    // Writes the driver's .cfg file (CR LF lines) and reads it.
    std::unique_ptr<CPreConfigInfo> Read(const std::string& cfg, bool givePath = true) {
        // Pass plain LF lines only: a text that already held CR LF would end up with CR CR LF.
        std::string crlf;
        for (char c : cfg) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        // An ASSERT macro returns void and would not compile in this function, so a failed write
        // is recorded and the read still goes on.
        EXPECT_TRUE(machine_.WriteDriverFile(u"site.cfg", crlf));
        return std::make_unique<CPreConfigInfo>(printer_, givePath ? &kCfgPath : nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
        if (printer_) ClosePrinter(printer_);
    }
    std::string TempFolderHost() {
        std::u16string buffer(MAX_PATH, u'\0');
        // On success GetTempPathW returns the length without the terminator, so the resize cuts
        // the MAX_PATH buffer down to the path itself.
        buffer.resize(GetTempPathW(MAX_PATH, buffer.data()));
        return PfHostPath(buffer);
    }
    std::vector<std::string> TempFilesWithPrefix(const std::string& prefix) {
        std::vector<std::string> found;
        // rfind with position 0 can match only at the start of the name, which makes it a "starts
        // with" test. Subfolders are not searched.
        for (const auto& e : fs::directory_iterator(TempFolderHost()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                found.push_back(e.path().filename().string());
        return found;
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
};

TEST_F(PreConfigTest, FixtureGivesExactlyTheExpectedDescriptionText) {
    auto info = Read(R"([LC_450_Office_Colour]
Duplex.enforced=duplex_long
ColorMode.display=dimout
Option_MemorySelect.default=512
Option_HardDisk.default=on
)");
    // Display entries come first, then defaults, then enforced ones. Defaults follow key order and
    // not file order: HardDisk precedes InstalledMemory although the file names the memory first.
    // The single enforced Duplex line yields three blocks: a default, a forced constraint that
    // silently changes any other option back to DuplexLongEdge, and a constraint that dims the
    // other options.
    const char* expected =
        "*ForcedConstraintsArray: PreConfig_OutputColor_display_DIMOUT\n"
        "{\n"
        "*Constraint: LIST(OutputColor, DIMOUT, NONE)\n"
        "}\n"
        "*Feature: HardDisk\n"
        "{\n"
        "*DefaultOption: True\n"
        "}\n"
        "*Feature: InstalledMemory\n"
        "{\n"
        "*DefaultOption: 512MB\n"
        "}\n"
        "*Feature: Duplex\n"
        "{\n"
        "*DefaultOption: DuplexLongEdge\n"
        "}\n"
        "*ForcedConstraintsArray: PreConfig_Duplex_enforced_DuplexLongEdge\n"
        "{\n"
        "*Constraint: LIST(Duplex.!DuplexLongEdge, SILENTCHANGE, Duplex.DuplexLongEdge)\n"
        "*Constraint: LIST(AllProp:OPEN, SILENTCHANGE, Duplex.DuplexLongEdge)\n"
        "*Constraint: LIST(Printing:START, SILENTCHANGE, Duplex.DuplexLongEdge)\n"
        "}\n"
        "*ConstraintsArray: PreConfig_Duplex_dimout_DuplexLongEdge\n"
        "{\n"
        "*Constraint: LIST(Duplex.!DuplexLongEdge, DIMOUT, NONE)\n"
        "}\n";
    EXPECT_EQ(info->MakeDescriptionText(), expected);

    std::u16string path;
    ASSERT_TRUE(info->Load(path));
    const std::string host = PfHostPath(path);
    // NothingUsableWritesNoFile counts files by this same prefix, so the two tests must change
    // together.
    EXPECT_EQ(fs::path(host).filename().string().rfind("DXD", 0), 0u) << host;
    // Binary mode keeps line ends untranslated, so the file must match the text byte for byte.
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    // Load leaves its file in the temp folder, so the test removes it.
    fs::remove(host);
}

TEST_F(PreConfigTest, LinesAndTheirTables) {
    struct Case {
        const char* line;
        // All three tables are compared for every case, so an empty one states that the line must
        // add nothing there.
        Table display, defaults, enforced;
    };
    // Keys and named values match in any letter case, and a number can pick a value by position:
    // ColorMode 2 gives Color, while Duplex 3 is out of range and dropped. A shortcut such as
    // SECURE_PRINT fills both the display and the enforced table, and takes "1" or "on" but not
    // "yes". The dot must stand before the equals sign, so "Name=with.dot" gives nothing.
    const Case cases[] = {
        {"MONOCOLOR_PRINT=1", {{"OutputColor", "DIMOUT"}}, {}, {{"OutputColor", "Gray"}}},
        {"monocolor_print=On", {{"OutputColor", "DIMOUT"}}, {}, {{"OutputColor", "Gray"}}},
        {"MONOCOLOR_PRINT=yes", {}, {}, {}},
        {"SECURE_PRINT=on",
         {{"JobType", "DIMOUT"}, {"HardDisk", "DIMOUT"}},
         {},
         {{"JobType", "SecurePrint"}, {"HardDisk", "True"}}},
        {"DUPLEX_PRINT_SHORT=1",
         {{"Duplex", "DIMOUT"}, {"DuplexOption", "DIMOUT"}},
         {},
         {{"Duplex", "DuplexShortEdge"}, {"DuplexOption", "True"}}},
        {"BANNER_PRINT=1", {{"BannerSheet", "DIMOUT"}}, {}, {{"BannerSheet", "StartPage"}}},
        {"ColorMode.enforced=GRAY", {}, {}, {{"OutputColor", "Gray"}}},
        {"colormode.DEFAULT=2", {}, {{"OutputColor", "Color"}}, {}},
        {"Duplex.enforced=duplex_long", {}, {}, {{"Duplex", "DuplexLongEdge"}}},
        {"Duplex.enforced=3", {}, {}, {}},
        {"Option_Finisher.default=FinisherA", {}, {{"Finisher", "AFinisher"}}, {}},
        {"Punch_Hole.default=hole2or3", {}, {{"HolePunchingSettings", "2_3_Holes"}}, {}},
        {"Option_MemorySelect.default=512", {}, {{"InstalledMemory", "512MB"}}, {}},
        // The value lands in description text: only a plain number is taken.
        {"Option_MemorySelect.default=512 {", {}, {}, {}},
        {"Option_MemorySelect.default=1\"x", {}, {}, {}},
        {"Option_MemorySelect.default=", {}, {}, {}},
        {"JobType.display=hide", {{"JobType", "HIDE"}}, {}, {}},
        {"JobType.display=2", {{"JobType", "SHOW"}}, {}, {}},
        {"JobType.display=3", {}, {}, {}},
        {"JobType.shown=1", {}, {}, {}},
        {"Unknown.default=on", {}, {}, {}},
        {"NoDotHere=1", {}, {}, {}},
        {"Name=with.dot", {}, {}, {}},
        {"Option_OCT.default = off ", {}, {{"OffsetCatchTray", "False"}}, {}},
    };
    for (const Case& c : cases) {
        // Each line gets a file and an object of its own, so no case can be hidden by an earlier
        // accepted line.
        auto info = Read(std::string("[LC_450_Office_Colour]\n") + c.line + "\n");
        EXPECT_EQ(info->GetDisplayTable(), c.display) << c.line;
        EXPECT_EQ(info->GetDefaultTable(), c.defaults) << c.line;
        EXPECT_EQ(info->GetEnforcedTable(), c.enforced) << c.line;
    }
}

TEST_F(PreConfigTest, FirstAcceptedLineCountsAndShortcutsComeFirst) {
    // The value 7 is rejected and does not use up the Duplex entry. duplex_short would then be the
    // first accepted line, but DUPLEX_PRINT_LONG is handled earlier despite standing lower, so
    // DuplexLongEdge wins.
    auto info = Read(R"([LC_450_Office_Colour]
Duplex.enforced=7
Duplex.enforced=duplex_short
Duplex.enforced=duplex_long
DUPLEX_PRINT_LONG=1
ColorMode.display=show
)");
    // The shortcut's lines are read before every other line.
    EXPECT_EQ(info->GetEnforcedTable(),
              (Table{{"Duplex", "DuplexLongEdge"}, {"DuplexOption", "True"}}));
    EXPECT_EQ(info->GetDisplayTable(),
              (Table{{"Duplex", "DIMOUT"}, {"DuplexOption", "DIMOUT"}, {"OutputColor", "SHOW"}}));
    std::string option;
    EXPECT_TRUE(info->GetEnforcedValue("Duplex", option));
    EXPECT_EQ(option, "DuplexLongEdge");
    // Duplex is only enforced here, and the lookup does not fall back from one table to another.
    EXPECT_FALSE(info->GetDefaultValue("Duplex", option));
    // Only an explicit SHOW counts: Duplex is DIMOUT and JobType has no display entry, and both
    // answer false.
    EXPECT_TRUE(info->IsShown("OutputColor"));
    EXPECT_FALSE(info->IsShown("Duplex"));
    EXPECT_FALSE(info->IsShown("JobType"));
}

TEST_F(PreConfigTest, SectionOfTheDriverElseDefault) {
    // Only one section is used: the driver's when it yields lines.
    auto own =
        Read("[DEFAULT]\nColorMode.default=gray\n[LC_450_Office_Colour]\nDuplex.default=0\n");
    // The gray default from [DEFAULT] must not be merged in, even though the driver's section says
    // nothing about colour.
    EXPECT_EQ(own->GetDefaultTable(), (Table{{"Duplex", "None"}}));
    auto fallback = Read("[Other_Model]\nDuplex.default=0\n[DEFAULT]\nColorMode.default=gray\n");
    EXPECT_EQ(fallback->GetDefaultTable(), (Table{{"OutputColor", "Gray"}}));
    // Without a path the driver's own ".cfg" file is read.
    auto dependent = Read("[DEFAULT]\nColorMode.default=color\n", false);
    EXPECT_EQ(dependent->GetDefaultTable(), (Table{{"OutputColor", "Color"}}));
}

TEST_F(PreConfigTest, NothingUsableWritesNoFile) {
    // The temp folder is shared and may already hold such files, so the test compares counts and
    // does not expect zero.
    const size_t before = TempFilesWithPrefix("DXD").size();
    // Three ways to end up with nothing: an empty file, a section that is neither the driver's nor
    // [DEFAULT], and the right section with an unknown key.
    for (const char* cfg : {"", "[Log]\nLog=1\n", "[LC_450_Office_Colour]\nBogus.default=1\n"}) {
        auto info = Read(cfg);
        std::u16string path = u"untouched";
        EXPECT_FALSE(info->Load(path)) << cfg;
        // A failed Load must leave the caller's path as it was.
        EXPECT_EQ(path, u"untouched");
        EXPECT_EQ(info->MakeDescriptionText(), "");
    }
    EXPECT_EQ(TempFilesWithPrefix("DXD").size(), before);

    // A path that does not exist leaves the tables empty.
    std::u16string missing = u"C:\\nowhere\\missing.cfg";
    CPreConfigInfo none(nullptr, &missing);
    EXPECT_TRUE(none.GetDefaultTable().empty());
}

// The pre-configured option, the facade's current option and the asked-for
// option must all agree; an unreadable feature answers false.
TEST_F(PreConfigTest, PreConfiguredAndCurrentThroughTheFacade) {
    auto info =
        Read("[LC_450_Office_Colour]\nColorMode.default=gray\nDuplex.enforced=duplex_long\n");
    // The facade is given this object's address, so the manager is declared first and destroyed
    // last.
    csttest::FakeManager manager;
    manager.AddFeature("OutputColor", {"Color", "Gray"}, "Gray");
    manager.AddFeature("Duplex", {"None", "DuplexLongEdge"}, "DuplexLongEdge");
    CDataMgr facade;
    facade.SetDeviceModelMgr(&manager);

    EXPECT_TRUE(IsPreConfigDefaultAndCurrent(*info, "OutputColor", "Gray", &facade));
    EXPECT_FALSE(IsPreConfigDefaultAndCurrent(*info, "OutputColor", "Color", &facade));
    // Gray is current, but it is configured as a default and not as enforced. The Duplex check
    // below is the mirror case.
    EXPECT_FALSE(IsPreConfigEnforcedAndCurrent(*info, "OutputColor", "Gray", &facade));
    EXPECT_TRUE(IsPreConfigEnforcedAndCurrent(*info, "Duplex", "DuplexLongEdge", &facade));
    EXPECT_FALSE(IsPreConfigDefaultAndCurrent(*info, "Duplex", "DuplexLongEdge", &facade));

    // The current option differs from the pre-configured one.
    manager.SetCurrent("OutputColor", "Color");
    // Now each option meets just one condition: Gray is configured but not current, Color is
    // current but not configured.
    EXPECT_FALSE(IsPreConfigDefaultAndCurrent(*info, "OutputColor", "Gray", &facade));
    EXPECT_FALSE(IsPreConfigDefaultAndCurrent(*info, "OutputColor", "Color", &facade));

    // A feature the facade cannot read, and no facade at all.
    auto job = Read("[LC_450_Office_Colour]\nJobType.default=secure_print\n");
    // Proves the table does hold the entry, so the false answer below comes from the manager
    // having no JobType feature.
    ASSERT_EQ(job->GetDefaultTable(), (Table{{"JobType", "SecurePrint"}}));
    EXPECT_FALSE(IsPreConfigDefaultAndCurrent(*job, "JobType", "SecurePrint", &facade));
    EXPECT_FALSE(IsPreConfigEnforcedAndCurrent(*info, "Duplex", "DuplexLongEdge", nullptr));
}

}  // namespace
