/*
 * Exercises the emulated machine through its public calls: the folder tree and database under its
 * root, settings kept in the registry, name queries, injected faults, UUIDs and the wait for
 * database locks. The machine tests begin with a TestMachine, whose root they then look into
 * directly on disk or through a second SQLite connection. The chosen root, the pending faults and
 * the wait budget are shared by the whole process, so tests that change the environment or the
 * root put them back. Two tests fork a child to make the call under test; it reports through its
 * exit status, since a gtest failure recorded in the child would not reach the parent.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/rpc.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

TEST(Machine, RootGetsItsLayout) {
    TestMachine machine;
    // The profile folders checked below carry the user's name, so it has to be set before they are
    // looked for.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"carol"));
    EXPECT_EQ(PfGetMachineRoot(), machine.root());
    for (const char* folder :
         {"c/Windows/System32/spool/drivers/x64/3", "c/Windows/System32/spool/PRINTERS",
          "c/Windows/Temp", "c/ProgramData", "c/Users/carol/AppData/Local/Temp",
          "c/Users/carol/Documents", "c/Users/carol/AppData/Roaming"})
        EXPECT_TRUE(std::filesystem::is_directory(machine.root() + "/" + folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(machine.root() + "/machine.db"));
}

TEST(Machine, RootComesFromTheEnvironmentWhenNotChosen) {
    TestMachine machine;
    const std::string envRoot = machine.root() + "/from-env";
    const char* old = std::getenv("KEL_MACHINE_ROOT");
    // Copied because setenv may invalidate the pointer that getenv returned. Afterwards old serves
    // only to tell whether the variable existed at all.
    const std::string saved = old ? old : "";
    ::setenv("KEL_MACHINE_ROOT", envRoot.c_str(), 1);
    // An empty root withdraws the earlier choice, which lets the environment variable decide. The
    // layout has to appear under that root as well.
    PfSetMachineRoot("");
    EXPECT_EQ(PfGetMachineRoot(), envRoot);
    EXPECT_TRUE(std::filesystem::is_directory(envRoot + "/c/Windows/Temp"));
    if (old) {
        ::setenv("KEL_MACHINE_ROOT", saved.c_str(), 1);
    } else {
        ::unsetenv("KEL_MACHINE_ROOT");
    }
    // Puts the choice back so that the process does not stay on the envRoot directory.
    PfSetMachineRoot(machine.root());
}

TEST(Machine, SettingsHaveDefaultsAndAreKeptInTheRegistry) {
    TestMachine machine;
    // A built-in default wins over the caller's fallback: "x" is passed but KELHOST comes back.
    // The fallback is returned for a name without a built-in value, as with Unknown.
    EXPECT_EQ(PfGetMachineSetting(u"ComputerName", u"x"), u"KELHOST");
    EXPECT_EQ(PfGetMachineSetting(u"ACP", u""), u"1252");
    EXPECT_EQ(PfGetMachineSetting(u"IsAdmin", u""), u"1");
    EXPECT_FALSE(PfGetMachineSetting(u"UserName", u"").empty());
    EXPECT_EQ(PfGetMachineSetting(u"Unknown", u"fallback"), u"fallback");

    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"PRINTBOX"));
    // Setting names are matched without regard to case.
    EXPECT_EQ(PfGetMachineSetting(u"computername", u""), u"PRINTBOX");
    WCHAR text[16];
    // The registry call counts bytes, here 32 for 16 characters, whereas the name calls in the
    // next test count characters.
    DWORD size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\KelPlatform\\Machine", u"ComputerName",
                           RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"PRINTBOX");
}

TEST(Machine, NamesAnswerWithThePlatformsSizes) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"dave"));
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"BOX"));
    WCHAR buffer[16];
    DWORD size = 4;  // "dave" needs 5 with its terminator
    // The failing call writes the needed 5 into size, so the same variable serves unchanged for
    // the second try.
    EXPECT_FALSE(GetUserNameW(buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 5u);
    ASSERT_TRUE(GetUserNameW(buffer, &size));
    EXPECT_EQ(size, 5u);  // the terminator counts
    EXPECT_EQ(std::u16string(buffer), u"dave");

    // Failure and success report different lengths here: "BOX" needs 4 characters with its
    // terminator, but success gives 3. The size left by a success is therefore too small to pass
    // in again.
    size = 3;
    EXPECT_FALSE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(size, 3u);  // the terminator does not count
    EXPECT_EQ(std::u16string(buffer), u"BOX");
}

TEST(Machine, FaultsAreTakenInTurnAndCleared) {
    TestMachine machine;
    DWORD error = 0;
    EXPECT_FALSE(PfTakeFault("RegOpenKeyExW", &error));
    // A count of 2 makes two opens fail with the given code and lets the third through. Only that
    // third call yields a handle to close.
    PfInjectFault("RegOpenKeyExW", ERROR_ACCESS_DENIED, 2);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // Both faults are still pending when they are cleared, so either call below would fail if
    // clearing missed a function or a remaining count.
    PfInjectFault("UuidCreate", RPC_S_UUID_LOCAL_ONLY, 5);
    PfInjectFault("GetUserNameW", ERROR_NOT_ENOUGH_MEMORY, 1);
    PfClearFaults();
    UUID uuid;
    EXPECT_EQ(UuidCreate(&uuid), RPC_S_OK);
    WCHAR name[64];
    DWORD size = 64;
    EXPECT_TRUE(GetUserNameW(name, &size));
}

TEST(Uuid, RandomVersionFourWithLowerCaseText) {
    UUID a, b;
    ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
    ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
    EXPECT_FALSE(a == b);
    // The version is the top four bits of Data3 and the variant the top two of Data4[0]: 0x4def >>
    // 12 is 4, and bytes from 0x80 to 0xBF masked with 0xC0 give 0x80.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);

    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&a, &text), RPC_S_OK);
    const std::u16string s(text);
    ASSERT_EQ(s.size(), 36u);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these offsets, and 32 digits plus
        // 4 hyphens make the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(s[i], u'-');
        } else {
            EXPECT_TRUE((s[i] >= u'0' && s[i] <= u'9') || (s[i] >= u'a' && s[i] <= u'f')) << i;
        }
    }
    UUID back;
    ASSERT_EQ(UuidFromStringW(text, &back), RPC_S_OK);
    EXPECT_TRUE(back == a);
    // Freeing also nulls the pointer, so text can take the next string.
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);

    // The first three fields are printed as numbers and Data4 byte by byte, its first two bytes
    // (80 01) forming the fourth group.
    UUID fixed{0x01234567, 0x89ab, 0x4def, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
    ASSERT_EQ(UuidToStringW(&fixed, &text), RPC_S_OK);
    EXPECT_EQ(std::u16string(text), u"01234567-89ab-4def-8001-020304050607");
    RpcStringFreeW(&text);
}

TEST(Uuid, TextIsCheckedWhenRead) {
    UUID uuid;
    std::u16string upper = u"01234567-89AB-4DEF-8001-020304050607";
    EXPECT_EQ(UuidFromStringW(upper.data(), &uuid), RPC_S_OK);
    EXPECT_EQ(uuid.Data2, 0x89ab);
    // In turn: empty, one digit short, one digit too many, braces, a wrong separator, and a letter
    // that is no hex digit.
    for (std::u16string bad :
         {u"", u"01234567-89ab-4def-8001-02030405060", u"01234567-89ab-4def-8001-0203040506070",
          u"{01234567-89ab-4def-8001-020304050607}", u"01234567x89ab-4def-8001-020304050607",
          u"0123456g-89ab-4def-8001-020304050607"})
        EXPECT_EQ(UuidFromStringW(bad.data(), &uuid), RPC_S_INVALID_STRING_UUID)
            << std::string(bad.begin(), bad.end());
}

// A process opening a machine that has its layout only reads it: it takes no
// write lock, so another process's open write does not hold it up.  A read
// of a process of its own, with a wait limit far beyond its time.
TEST(Machine, OpeningAMadeMachineTakesNoWriteLock) {
    TestMachine machine;
    // This makes the layout and the database before the writer takes its lock, so the child has
    // nothing left to create.
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"PRINTBOX"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() + "/machine.db").c_str(), &writer), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first write.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit: returning would run the destructor of its copy of
    // machine and carry on with the remaining tests.
    if (pid == 0) {
        ::setenv("KEL_DB_WAIT_SECONDS", "30", 1);
        const auto start = std::chrono::steady_clock::now();
        const bool read = PfGetMachineSetting(u"ComputerName", u"") == u"PRINTBOX";
        // A read held up by the lock could wait up to 30 seconds, so finishing within 10 shows
        // that it did not wait its limit out.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::_exit(read && seconds < 10 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The wait for other holds on the database is one budget a process: a
// call that waited part of it leaves only the rest to the next, and once
// spent the wait is given up (and said so) for the process; a call that
// meets no hold still goes through.
TEST(Machine, TheWaitForAHoldIsOneBudgetAProcess) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"A"));
    ::setenv("KEL_DB_WAIT_SECONDS", "2", 1);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() + "/machine.db").c_str(), &holder), SQLITE_OK);
    // The lock is taken on the calling thread, so it is held for certain when the caller goes on;
    // the new thread only times the release. Join that thread before using holder again.
    auto holdFor = [holder](int ms) {
        EXPECT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return std::thread([holder, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        });
    };
    // Of the 2 seconds, this hold uses about 1.3 and leaves about 0.7. The second hold, again 1.3,
    // outlasts that rest, so the write of "C" fails.
    std::thread release = holdFor(1300);
    EXPECT_TRUE(PfSetMachineSetting(u"ComputerName", u"B"));  // waited, then went through
    release.join();
    EXPECT_FALSE(PfMachineGaveUpWaiting(nullptr));

    release = holdFor(1300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PfSetMachineSetting(u"ComputerName", u"C"));  // the rest ran out first
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    release.join();
    // The bound lies below the 1.3 seconds of the hold: the call gave up before the lock was
    // released.
    EXPECT_LT(waited, 1.25);
    std::string file;
    EXPECT_TRUE(PfMachineGaveUpWaiting(&file));
    EXPECT_EQ(file, machine.root() + "/machine.db");
    EXPECT_TRUE(PfSetMachineSetting(u"ComputerName", u"D"));
    ::unsetenv("KEL_DB_WAIT_SECONDS");
    sqlite3_close(holder);
}

// A machine missing part of its layout (the user's profile folders here)
// still gets it made at the first call of the next process.
TEST(Machine, AMachineMissingPartOfItsLayoutGetsItAgain) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"dave"));
    const std::string documents = machine.root() + "/c/Users/dave/Documents";
    ASSERT_TRUE(std::filesystem::is_directory(documents));
    // This call removes a directory only when it is empty, which a fresh Documents folder is.
    std::filesystem::remove(documents);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // After the removal only the child calls the platform, so the folder the parent finds at the
    // end was made by the child.
    if (pid == 0) ::_exit(PfGetMachineSetting(u"UserName", u"") == u"dave" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::is_directory(documents));
}

}  // namespace
