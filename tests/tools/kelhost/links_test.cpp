// The host's road with symbolic links in place of the machine's folders: a
// job is never spooled outside the machine root, and what stood in the way
// is named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

class HostLinksTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        outside_ = machine_.root() + "-outside";
        fs::create_directories(outside_);
        document_ = machine_.root() + "/page.kds";
        std::ofstream(document_) << "line 0 0 100 100\n";
    }
    void TearDown() override { fs::remove_all(outside_); }

    fs::path outside_;
    std::string document_;
};

TEST_F(HostLinksTest, PrintSpoolsNoJobThroughALink) {
    const fs::path spool = fs::path(machine_.root()) / "c/Windows/System32/spool/PRINTERS";
    // The spool folder moved out, a link to it in its place.
    fs::rename(spool, outside_ / "PRINTERS");
    fs::create_directory_symlink(outside_ / "PRINTERS", spool);
    ProcessResult r = RunKelhost(machine_.root(), {"print", kPrinter, document_});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("cannot make the job's spool file"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("a symbolic link stands in the path"), std::string::npos) << Said(r);
    EXPECT_TRUE(fs::is_empty(outside_ / "PRINTERS"));
    fs::remove(spool);
    fs::rename(outside_ / "PRINTERS", spool);

    // A link where the next spool file goes: named, not taken for the
    // machine's database, and the file it names untouched.
    std::ofstream(outside_ / "victim") << "original";
    fs::create_symlink(outside_ / "victim", spool / "00001.SPL");
    r = RunKelhost(machine_.root(), {"print", kPrinter, document_});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("a symbolic link stands in the path (1921)"), std::string::npos)
        << Said(r);
    EXPECT_EQ(r.err.find("database"), std::string::npos) << Said(r);
    std::ifstream in(outside_ / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "original");
    r = RunKelhost(machine_.root(), {"jobs", kPrinter, "--json"});
    EXPECT_EQ(r.out.find("\"id\""), std::string::npos) << Said(r);

    // With the link gone the same print goes through.
    fs::remove(spool / "00001.SPL");
    r = RunKelhost(machine_.root(), {"print", kPrinter, document_});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

// The host's own folders in the machine root: a link in place of the
// devmodes or the locks folder has nothing written outside, and says why.
TEST_F(HostLinksTest, SetWritesNothingThroughALinkInPlaceOfTheHostsFolders) {
    ASSERT_EQ(RunKelhost(machine_.root(), {"set", kPrinter, "Copies=2"}).exitCode, 0);
    const fs::path locks = fs::path(machine_.root()) / "kelhost" / "locks";
    ASSERT_TRUE(fs::is_directory(locks));
    fs::remove_all(locks);
    fs::create_directories(outside_ / "locks");
    fs::create_directory_symlink(outside_ / "locks", locks);
    ProcessResult r = RunKelhost(machine_.root(), {"set", kPrinter, "Copies=3"});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("a symbolic link stands in its path"), std::string::npos) << Said(r);
    EXPECT_TRUE(fs::is_empty(outside_ / "locks"));
    fs::remove(locks);

    // The kept DEVMODE's folder in the user's profile.
    fs::path devmodes;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(machine_.root()) / "c"))
        if (entry.is_directory() && entry.path().filename() == "devmodes") devmodes = entry.path();
    ASSERT_FALSE(devmodes.empty());
    fs::rename(devmodes, outside_ / "devmodes");
    fs::create_directory_symlink(outside_ / "devmodes", devmodes);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(outside_ / "devmodes"))
        before.push_back(entry.path().filename().string() + "=" +
                         std::to_string(fs::file_size(entry.path())));
    r = RunKelhost(machine_.root(), {"set", kPrinter, "Copies=4"});
    EXPECT_NE(r.exitCode, 0) << Said(r);
    // Not read from outside either.
    EXPECT_NE(r.err.find("a symbolic link in its path leads out of the machine root"),
              std::string::npos)
        << Said(r);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(outside_ / "devmodes"))
        after.push_back(entry.path().filename().string() + "=" +
                        std::to_string(fs::file_size(entry.path())));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// The machine's database itself: a link in its place is not followed, for
// reads or writes.
TEST_F(HostLinksTest, ALinkInPlaceOfTheMachinesDatabaseIsNotFollowed) {
    const fs::path db = fs::path(machine_.root()) / "machine.db";
    for (const char* journal : {"-wal", "-shm"}) fs::remove(db.string() + journal);
    fs::rename(db, outside_ / "machine.db");
    fs::create_symlink(outside_ / "machine.db", db);
    const auto before = fs::last_write_time(outside_ / "machine.db");
    const auto size = fs::file_size(outside_ / "machine.db");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"printers"}, {"set", kPrinter, "Copies=2"}}) {
        ProcessResult r = RunKelhost(machine_.root(), args);
        EXPECT_NE(r.exitCode, 0) << Said(r);
    }
    EXPECT_EQ(fs::last_write_time(outside_ / "machine.db"), before);
    EXPECT_EQ(fs::file_size(outside_ / "machine.db"), size);
    EXPECT_FALSE(fs::exists(outside_ / "machine.db-wal"));
}

}  // namespace
