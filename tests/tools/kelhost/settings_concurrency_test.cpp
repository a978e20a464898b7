// Settings changed by several host processes at once: each change is a
// read-modify-write of the printer's DEVMODE and stores, so two processes
// changing different settings must never lose each other's change, a reader
// must never see a value nobody wrote, and a process killed half way must
// leave the last completed change and a sound database.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/kept_devmode.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

// Each host process costs far more under the sanitizers; the rounds are
// fewer there so that a test stays within seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(KEL_SLOW_BUILD)
constexpr int kRounds = 12;
#else
constexpr int kRounds = 200;
#endif

class SettingsConcurrencyTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        ProcessResult r = Kelhost({"set", kPrinter, "Copies=77"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    // The option a feature has, read by a fresh process; empty when missing.
    static std::string Option(const ProcessResult& r, const std::string& feature) {
        const std::string key = "{\"keyword\": \"" + feature + "\", \"model\": \"plugin\", ";
        const size_t at = r.out.find(key);
        if (at == std::string::npos) return {};
        const size_t open = r.out.find("\"option\": \"", at);
        if (open == std::string::npos) return {};
        const size_t start = open + 11;
        return r.out.substr(start, r.out.find('"', start) - start);
    }
    std::string Current(const std::string& feature) const {
        ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(r.err, "") << Said(r);
        return Option(r, feature);
    }
    void ExpectSoundDatabase() const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((machine_.root() + "/machine.db").c_str(), &db,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

TEST_F(SettingsConcurrencyTest, TwoWritersOfDifferentSettingsLoseNothing) {
    std::vector<std::string> failures;
    std::mutex failed;
    auto writer = [&](const std::string& feature, const char* a, const char* b) {
        for (int i = 0; i < kRounds; ++i) {
            ProcessResult r = Kelhost({"set", kPrinter, feature + "=" + (i % 2 ? b : a)});
            if (r.exitCode != 0) {
                std::lock_guard<std::mutex> lock(failed);
                failures.push_back(Said(r));
            }
        }
    };
    // Each writer ends on its second option, which is not the default.
    std::thread orientation(writer, "Orientation", "Portrait", "Landscape");
    std::thread collate(writer, "Collate", "Off", "On");
    orientation.join();
    collate.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Option(r, "Copies"), "77");
    EXPECT_EQ(Option(r, "Orientation"), kRounds % 2 ? "Portrait" : "Landscape");
    EXPECT_EQ(Option(r, "Collate"), kRounds % 2 ? "Off" : "On");
    ExpectSoundDatabase();
}

TEST_F(SettingsConcurrencyTest, AReaderSeesOnlyValuesSomebodyWrote) {
    // The writer counts Copies up from 100; the reader may see 77 (before
    // the first change) or any value written so far, never going back.
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(Kelhost({"set", kPrinter, "Copies=" + std::to_string(100 + i)}).exitCode, 0);
    });
    int last = 77;
    for (int i = 0; i < kRounds; ++i) {
        ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::string seen = Option(r, "Copies");
        const int value = seen.empty() ? -1 : std::stoi(seen);
        EXPECT_TRUE(value == 77 || (value >= 100 && value < 100 + kRounds)) << seen;
        EXPECT_GE(value, last) << "an older value came back";
        last = value;
    }
    writer.join();
    EXPECT_EQ(Current("Copies"), std::to_string(100 + kRounds - 1));
}

TEST_F(SettingsConcurrencyTest, AWriterKilledHalfWayLosesNoCompletedChange) {
    std::mt19937 random(24);
    std::string completed = "77";
    // Rounds with the kill early, mid-change and late.
    for (int i = 0; i < kRounds; ++i) {
        const std::string value = std::to_string(200 + i);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(KEL_KELHOST_PATH, KEL_KELHOST_PATH, "--root", machine_.root().c_str(), "set",
                    kPrinter.c_str(), ("Copies=" + value).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // A change killed after its write is kept too; nothing else is.
        const std::string now = Current("Copies");
        if (done)
            EXPECT_EQ(now, value);
        else
            EXPECT_TRUE(now == completed || now == value) << now << " after " << completed;
        completed = now;
    }
    ExpectSoundDatabase();
    // No half-written DEVMODE is ever taken for the kept one.
    EXPECT_TRUE(fs::is_regular_file(KeptDevmodePath(machine_.root(), kPrinter)));
}

}  // namespace
