// A command whose machine database another process holds: it says what it
// waits for once a second has passed, and gives up with a message in
// bounded time instead of waiting without a word.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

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
