// A command whose machine database another process holds: it says what it
// waits for once a second has passed, and gives up with a message in
// bounded time instead of waiting without a word.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

TEST(MachineWait, AHeldDatabaseIsNamedAndTheWaitEnds) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    // Another process's write transaction, held for the length of the test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() + "/machine.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    setenv("KEL_DB_WAIT_SECONDS", "1.5", 1);
    r = RunKelhost(machine.root(), {"set", kPrinter, "Duplex=None"});
    unsetenv("KEL_DB_WAIT_SECONDS");
    EXPECT_NE(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("waiting for the machine's database "), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("machine.db: another process holds it"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("gave up waiting for the machine's database"), std::string::npos)
        << Said(r);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Released, the same command goes through.
    r = RunKelhost(machine.root(), {"set", kPrinter, "Duplex=None"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.err.find("waiting"), std::string::npos) << Said(r);
}

// Another process's connection that shuts every reader and writer out
// (exclusive locking after a write) until it is closed.
// Null when it cannot be had within `wait`.
sqlite3* HoldExclusively(const std::string& root, int waitMs = 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open((root + "/machine.db").c_str(), &db) != SQLITE_OK) return db;
    sqlite3_busy_timeout(db, waitMs);
    for (const char* sql : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN IMMEDIATE",
                            "UPDATE reg_keys SET mtime=mtime WHERE id=1", "COMMIT"}) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
    }
    return db;
}

// The sample printer installed on a machine below `machine`'s root, which
// this process never opens (an exclusive hold needs the database open
// nowhere else), and that machine's database held exclusively.
std::string InstallAndHold(const TestMachine& machine, sqlite3** db) {
    const std::string root = machine.root() + "/held";
    const ProcessResult r = RunKelhost(root, {"install", "--model", BuiltSampleModel()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    *db = HoldExclusively(root);
    EXPECT_NE(*db, nullptr) << "the database could not be held";
    return root;
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The wait is one budget a command: a command of many calls behind a hold
// that does not end waits the limit once, says once that it gave up (naming
// the database file and the time), fails, and has changed nothing; a read
// fails the same way rather than answer from what it could not read.
TEST(MachineWait, ACommandWaitsOneLimitInAllAndFailsHavingChangedNothing) {
    TestMachine machine;
    sqlite3* db = nullptr;
    const std::string root = InstallAndHold(machine, &db);
    ProcessResult r;
    setenv("KEL_DB_WAIT_SECONDS", "2", 1);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"set", kPrinter, "Copies=7"},
          std::vector<std::string>{"settings", kPrinter}, std::vector<std::string>{"jobs"}}) {
        SCOPED_TRACE(command.front());
        const auto start = std::chrono::steady_clock::now();
        r = RunKelhost(root, command);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(r.exitCode, 0) << Said(r);
        EXPECT_LT(seconds, 5.9) << Said(r);  // one limit of 2 s, not one a call
        EXPECT_EQ(Count(r.err, "gave up waiting for the machine's database " + root +
                                   "/machine.db after 2.0 s: another process still holds it"),
                  1u)
            << Said(r);
        EXPECT_EQ(r.err.find("(1012)"), std::string::npos) << Said(r);
        EXPECT_EQ(r.err.find("(1013)"), std::string::npos) << Said(r);
    }
    unsetenv("KEL_DB_WAIT_SECONDS");
    sqlite3_close(db);
    r = RunKelhost(root, {"settings", kPrinter});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" Copies +1\n"))) << Said(r);
}

// True once a process of the host program has the database below `root`
// open: held exclusively, that process is then waiting for it.  A release
// timed from the start of the command instead comes before the command has
// reached the database at all when a busy machine starts it slowly.
bool AHostProcessHasTheDatabaseOpen(const std::string& root) {
    const std::string database = root + "/machine.db";
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream cmdline(proc.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmdline)),
                         std::istreambuf_iterator<char>());
        if (args.find(root) == std::string::npos || args.find("kelhost") == std::string::npos)
            continue;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (std::filesystem::read_symlink(fd.path(), linkEc).string() == database) return true;
        }
    }
    return false;
}

// A hold that ends within the limit: the command waits, goes on and
// succeeds, and says no "gave up".
TEST(MachineWait, AHoldThatEndsInTimeIsWaitedForAndTheCommandSucceeds) {
    TestMachine machine;
    sqlite3* db = nullptr;
    const std::string root = InstallAndHold(machine, &db);
    std::thread release([db, root] {
        // Released 1.5 s after the command has come to the database, past
        // the second after which a wait is said.
        for (int i = 0; i < 2000 && !AHostProcessHasTheDatabaseOpen(root); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sqlite3_close(db);
    });
    setenv("KEL_DB_WAIT_SECONDS", "20", 1);
    ProcessResult r = RunKelhost(root, {"set", kPrinter, "Copies=7"});
    unsetenv("KEL_DB_WAIT_SECONDS");
    release.join();
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("waiting for the machine's database "), std::string::npos) << Said(r);
    EXPECT_EQ(r.err.find("gave up"), std::string::npos) << Said(r);
    r = RunKelhost(root, {"settings", kPrinter});
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" Copies +7\n"))) << Said(r);
}

// A wait limit that is no number in range is said once, and the default
// holds; the command itself goes on.
TEST(MachineWait, AnUnreadableWaitLimitIsSaidOnceAndTheDefaultHolds) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* bad : {"abc", "0", "601", "5s"}) {
        setenv("KEL_DB_WAIT_SECONDS", bad, 1);
        r = RunKelhost(machine.root(), {"settings", kPrinter});
        unsetenv("KEL_DB_WAIT_SECONDS");
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const std::string said = "$KEL_DB_WAIT_SECONDS=\"" + std::string(bad) +
                                 "\" is not a number of seconds from 0.1 to 600; waiting at "
                                 "most 10 s for the machine's database (the default)";
        const size_t at = r.err.find(said);
        EXPECT_NE(at, std::string::npos) << Said(r);
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said twice\n" << Said(r);
        }
    }
    setenv("KEL_DB_WAIT_SECONDS", "2.5", 1);
    r = RunKelhost(machine.root(), {"settings", kPrinter});
    unsetenv("KEL_DB_WAIT_SECONDS");
    EXPECT_EQ(r.err.find("KEL_DB_WAIT_SECONDS"), std::string::npos) << Said(r);
}

}  // namespace
