// kelhost describe on the sample model, each run a fresh process: the first
// parses the description files and writes the cache, the next ones read the
// cache until a description file or the ".cfg" file changes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";
// Phrases that --verbose puts on standard error. They are how the tests tell a parse from a cache
// read, because standard output must be the same either way.
const char kParsed[] = "description files parsed";
const char kFromCache[] = "description read from the cache file";

class DescribeTest : public SamplePrinterTest {
  protected:
    // Passes --verbose on every run so that kParsed or kFromCache can be looked for in err. A test
    // that expects an empty err has to call Kelhost itself.
    ProcessResult Describe(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"describe", kPrinter, "--verbose"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Kelhost(args);
    }
    // Joins without a separator, so driverFolder() must end in one.
    std::string DriverFile(const std::string& name) { return machine_.driverFolder() + name; }
};

TEST_F(DescribeTest, FreshProcessesReadTheCacheUntilASourceChanges) {
    // Must be the first describe on this machine: a cache already in place would give kFromCache
    // here and fail the test.
    ProcessResult first = Describe();
    ASSERT_EQ(first.exitCode, 0) << Said(first);
    EXPECT_NE(first.err.find(kParsed), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("cache file written to C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
                             "Larkfield LC-450 PCL6.dxdc"),
              std::string::npos)
        << first.err;

    ProcessResult second = Describe();
    ASSERT_EQ(second.exitCode, 0) << Said(second);
    EXPECT_NE(second.err.find(kFromCache), std::string::npos) << second.err;
    EXPECT_EQ(second.out, first.out);

    // The lambdas capture nothing, which lets them convert to plain function pointers; that is why
    // the folder comes in as a parameter.
    struct Change {
        const char* what;
        void (*apply)(const std::string& folder);
    };
    // The rows run in order on one machine and none is undone. None may alter what describe
    // prints, since every run after a change is compared with first.out.
    const Change changes[] = {
        {"touched description file",
         [](const std::string& folder) {
             // Moves the file's own time on by five seconds and leaves its content alone, so the
             // time by itself must make the cache stale. Stepping from the old time avoids
             // depending on the clock or on coarse file times.
             const fs::path p = folder + "lc450.dxdt";
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
         }},
        {"changed .cfg",
         [](const std::string& folder) {
             std::ofstream(folder + "lc450.cfg", std::ios::app) << "; a comment\r\n";
         }},
        {"damaged cache",
         [](const std::string& folder) {
             // Truncation leaves seven bytes in place of the whole cache, so this row covers a
             // file of the wrong size; the next test covers damage that keeps the size.
             std::ofstream(folder + "Larkfield LC-450 PCL6.dxdc", std::ios::trunc) << "garbage";
         }},
    };
    // Two runs per change: the first must parse, and the second must find the cache that the first
    // wrote again. That also gives the next row a good cache to spoil.
    for (const Change& change : changes) {
        change.apply(machine_.driverFolder());
        ProcessResult parsed = Describe();
        ASSERT_EQ(parsed.exitCode, 0) << change.what << "\n" << Said(parsed);
        EXPECT_NE(parsed.err.find(kParsed), std::string::npos) << change.what << "\n" << parsed.err;
        EXPECT_EQ(parsed.out, first.out) << change.what;
        ProcessResult cached = Describe();
        EXPECT_NE(cached.err.find(kFromCache), std::string::npos) << change.what << "\n"
                                                                  << cached.err;
    }
}

// Damage inside the cache file that leaves its sizes as they were: the
// process that meets it reads the description files instead, and serves
// the whole description; the next one writes the cache again.
TEST_F(DescribeTest, ACacheDamagedInsideIsNeverServedInPart) {
    const ProcessResult first = Describe();
    ASSERT_EQ(first.exitCode, 0) << Said(first);
    // Taken while the cache is whole, as the yardstick for the settings case below.
    const ProcessResult settings = Kelhost({"settings", kPrinter});
    ASSERT_EQ(settings.exitCode, 0) << Said(settings);
    const std::string cache = DriverFile("Larkfield LC-450 PCL6.dxdc");
    std::string good;
    {
        std::ifstream in(cache, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the damage inside the file: with 1001 bytes, 0.9 gives offset 900, and the eight bytes
    // end at 907.
    ASSERT_GT(good.size(), 1000u);
    // Places through the file (records, the text index and the text pool),
    // each met first by another command.
    struct Case {
        // Fraction of the file's size at which the damage starts.
        double at;
        const char* command;
    } const cases[] = {{0.3, "describe"}, {0.6, "settings"}, {0.9, "set"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Starts from the good bytes each time, so damage does not add up from case to case.
        std::string damaged = good;
        const size_t middle = static_cast<size_t>(static_cast<double>(good.size()) * c.at);
        // XOR with a non-zero value changes a byte whatever it held (0x00 becomes 0x5A, 0x5A
        // becomes 0x00). Writing a fixed value could happen to leave a byte as it was.
        for (size_t i = middle; i < middle + 8; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next process starts.
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << damaged;
        const std::string command = c.command;
        if (command == "describe") {
            const ProcessResult r = Describe();
            ASSERT_EQ(r.exitCode, 0) << Said(r);
            EXPECT_NE(r.err.find(kParsed), std::string::npos) << r.err;
            EXPECT_EQ(r.out, first.out);
        } else if (command == "settings") {
            const ProcessResult r = Kelhost({"settings", kPrinter});
            EXPECT_EQ(r.exitCode, 0) << Said(r);
            EXPECT_EQ(r.out, settings.out);
        } else {
            const ProcessResult r = Kelhost({"set", kPrinter, "TonerSave=On"});
            EXPECT_EQ(r.exitCode, 0) << Said(r);
            // Exit code 0 alone would not show that the change was kept, so the setting is read
            // back.
            EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "TonerSave"), "On");
        }
    }
    // The damage made for the set case must be repaired by now: this run has to report the cache,
    // not a parse.
    const ProcessResult cached = Describe();
    EXPECT_NE(cached.err.find(kFromCache), std::string::npos) << cached.err;
    EXPECT_EQ(cached.out, first.out);
}

TEST_F(DescribeTest, ListsFeaturesWithDisplayNamesAndDefaults) {
    ProcessResult r = Kelhost({"describe", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // The star marks the default option, and a leading newline in a fragment ties the feature's
    // heading to the start of a line.
    for (const char* expected : {
             "Printer: Larkfield LC-450\n",
             "\nPaper Size (PaperSize), default A4\n  * A4           A4\n    A5           A5\n",
             "    SpecifySize  Custom Size\n",
             // The default comes from the site's pre-configuration.
             "\n2-Sided Printing (Duplex), default DuplexLongEdge\n"
             "    None             1-Sided\n"
             "  * DuplexLongEdge   2-Sided (Long Edge)\n",
             // Strings that only the second library of the list holds.
             "\nDuplex Unit (DuplexOption), default True\n  * True   Installed\n",
             "\nCopies (Copies), default 1\n",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n---\n" << r.out;
    // The feature that names the libraries is no setting.
    EXPECT_EQ(r.out.find("RESDLL"), std::string::npos) << r.out;
}

TEST_F(DescribeTest, JsonDocument) {
    ProcessResult r = Kelhost({"describe", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // rfind with position 0 can only match at the very start, so this is a starts-with test; a
    // miss gives npos, not 0.
    EXPECT_EQ(r.out.rfind("{\"printer\": \"Larkfield LC-450\", \"features\": [{\"keyword\": "
                          "\"PaperSize\", \"name\": \"Paper Size\", \"default\": \"A4\", "
                          "\"options\": [{\"keyword\": \"A4\", \"name\": \"A4\"}, ",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("{\"keyword\": \"Duplex\", \"name\": \"2-Sided Printing\", \"default\": "
                         "\"DuplexLongEdge\", \"options\": [{\"keyword\": \"None\", \"name\": "
                         "\"1-Sided\"}, "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "]}]}\n") << r.out;
}

TEST_F(DescribeTest, KeywordPrintsRawValues) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Values come out as the description spells them: the hexadecimal number is not converted and
    // PAIR(600,600) is not taken apart.
    const Case cases[] = {
        {{"--keyword", "*ModelID:"}, "0x4C50\n"},
        {{"--keyword", "*RegSubKey:"}, "Larkfield\\LC-450\\Print Driver Data\n"},
        {{"--keyword", "*MasterUnits:", "--json"},
         "{\"printer\": \"Larkfield LC-450\", \"keyword\": \"*MasterUnits:\", \"values\": "
         "[\"PAIR(600,600)\"]}\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"describe", kPrinter};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        // args[1] is the keyword looked up, so each row must begin with --keyword for a failure to
        // be labelled rightly.
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    // A feature's name without star or colon prints its whole block. The name stays a raw
    // reference here, where the ordinary listing shows 1-Sided.
    ProcessResult feature = Kelhost({"describe", kPrinter, "--keyword", "Duplex"});
    ASSERT_EQ(feature.exitCode, 0) << Said(feature);
    EXPECT_NE(feature.out.find("*DefaultOption: DuplexLongEdge\n*Option: None\n"
                               "  *rcNameID: RESDLL.StringRes.1301\n"),
              std::string::npos)
        << feature.out;
}

TEST_F(DescribeTest, BadInputIsNamed) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string named;
    };
    // Exit code 2 stands for a malformed command line, 1 for a well-formed one whose printer or
    // keyword is not found.
    const Case cases[] = {
        {{"describe"}, 2, "no printer"},
        {{"describe", "No Such Printer"}, 1, "\"No Such Printer\""},
        {{"describe", kPrinter, "--bogus"}, 2, "--bogus"},
        {{"describe", kPrinter, "--keyword"}, 2, "--keyword"},
        {{"describe", kPrinter, "extra"}, 2, "extra"},
        {{"describe", kPrinter, "--keyword", "*NoSuch:"}, 1, "*NoSuch:"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << Said(r);
        EXPECT_TRUE(r.out.empty()) << Said(r);
    }
    ProcessResult help = Kelhost({"describe", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: kelhost describe PRINTER"), std::string::npos);
}

TEST_F(DescribeTest, ADescriptionThatCannotBeParsedIsAnError) {
    // One closing brace without a partner is enough to make the whole description fail.
    std::ofstream(DriverFile("lc450.dxds"), std::ios::app) << "}\r\n";
    ProcessResult r = Kelhost({"describe", kPrinter});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("too many close braces"), std::string::npos) << Said(r);
}

// The description road loads only the libraries it uses: the font engine's,
// the XML model's and the sealing library (and what they load in turn) are
// opened at their first call, which a description load never makes.
TEST_F(DescribeTest, ADescriptionLoadOpensNoFontXmlOrSealingLibrary) {
    ::setenv("LD_DEBUG", "libs", 1);
    // With LD_DEBUG=libs the glibc loader traces its library searches on the child's standard
    // error. The variable is removed before the first assertion, so an early return cannot leave
    // it set for later processes.
    const ProcessResult r = Describe();
    ::unsetenv("LD_DEBUG");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Proves that the trace was really captured; without it the absence checks below would pass on
    // an empty trace.
    EXPECT_NE(r.err.find("libsqlite3"), std::string::npos) << r.err.substr(0, 2000);
    for (const char* library : {"libfreetype", "libxml2", "libicu", "libsodium"})
        EXPECT_EQ(r.err.find(library), std::string::npos) << library;
}

// A process that wrote (the install of the fixture) copies the database's
// log back into the database file as it ends and leaves the log empty: the
// next process has no log to read back before its first read, and the file
// alone holds what was written.
TEST_F(DescribeTest, AWritingProcessLeavesTheDatabaseWholeAndItsLogEmpty) {
    const std::string db = machine_.root() + "/machine.db";
    std::error_code ec;
    // file_size returns the largest value when the file is missing, so the log must exist and be
    // empty; a deleted log fails too.
    EXPECT_EQ(fs::file_size(db + "-wal", ec), 0u);
    const std::string copy = machine_.root() + "/copy.db";
    // The copy has no log beside it under its new name, so the count below can come only from the
    // database file itself.
    fs::copy_file(db, copy);
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &opened), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(opened, "SELECT count(*) FROM printers", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized one.
    sqlite3_finalize(stmt);
    sqlite3_close(opened);
}

}  // namespace
