// The machine on a disk with no room left, as a user meets it through
// several kelhost processes: reads go on, a change or a print says the disk
// is full and where, a print that runs out of room ends, and nothing kept
// before is lost.
//
// The disk is a small memory file system mounted in a mount namespace of
// the test's process alone (the kelhost processes it starts inherit it; the
// host sees nothing).  Mounting needs the right to; without it the tests
// skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/noise_picture.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class FullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        disk_ = machine_.root() + "/disk";
        fs::create_directories(disk_);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m") != 0)
            GTEST_SKIP() << "no small disk can be mounted here: " << std::strerror(errno);
        mounted_ = true;
        root_ = disk_ + "/root";
        const ProcessResult r = Kelhost({"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    }

    ProcessResult Kelhost(const std::vector<std::string>& args) const {
        return RunKelhost(root_, args);
    }

    // Fills the disk until `leave` bytes are free.
    void Fill(std::size_t leave) {
        const std::string filler = disk_ + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // To the last byte: what a big write leaves, smaller ones take.
        static const std::vector<char> chunk(1 << 16, 'x');
        for (std::size_t size = chunk.size(); size > 0; size /= 16)
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::close(fd);
        if (leave > 0) {
            const auto size = fs::file_size(filler);
            fs::resize_file(filler, size > leave ? size - leave : 0);
        }
        struct statvfs st {};
        ASSERT_EQ(::statvfs(disk_.c_str(), &st), 0);
        ASSERT_LE(st.f_bavail * st.f_frsize, leave + 4096);
    }
    void Free() { fs::remove(disk_ + "/filler"); }

    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> names;
        for (const auto& user : fs::directory_iterator(root_ + "/c/Users")) {
            const fs::path temp = user.path() / "AppData/Local/Temp";
            if (!fs::is_directory(temp)) continue;
            for (const auto& entry : fs::directory_iterator(temp))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TestMachine machine_;
    std::string disk_;
    std::string root_;
    bool mounted_ = false;
};

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Whether the database's journal index is still there or must be made anew
// (a machine opened first on the full disk): either way the reads answer.
TEST_F(FullDiskTest, ReadsWorkChangesSayTheDiskIsFullAndNothingKeptIsLost) {
    const std::string letter = std::string(KEL_SOURCE_DIR) + "/samples/documents/letter.txt";
    for (const bool indexGone : {false, true}) {
        SCOPED_TRACE(indexGone ? "journal index made anew" : "journal index kept");
        ProcessResult r = Kelhost({"set", kPrinter, indexGone ? "Copies=4" : "Copies=3"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"print", kPrinter, letter});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::regex copies(std::string(" Copies +") + (indexGone ? "4" : "3") + "\n");

        if (indexGone) {
            // A write left in the journal, as by a process killed after it
            // committed: the journal must be read through its index.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((root_ + "/machine.db").c_str(), &db), SQLITE_OK);
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            EXPECT_EQ(sqlite3_exec(db, "UPDATE reg_keys SET mtime=mtime+1 WHERE id=1", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
            ASSERT_GT(fs::file_size(root_ + "/machine.db-wal"), 0u);
        }
        if (indexGone) fs::remove(root_ + "/machine.db-shm");
        Fill(0);
        r = Kelhost({"settings", kPrinter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_TRUE(std::regex_search(r.out, copies)) << Said(r);
        r = Kelhost({"jobs", kPrinter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("letter.txt"), std::string::npos) << Said(r);

        const std::string full = "the disk is full: no room to write " + root_ + "/";
        for (const std::vector<std::string>& change :
             {std::vector<std::string>{"set", kPrinter, "Copies=2"},
              std::vector<std::string>{"print", kPrinter, letter}}) {
            r = Kelhost(change);
            EXPECT_NE(r.exitCode, 0) << Said(r);
            EXPECT_NE(r.err.find(full), std::string::npos) << Said(r);
            EXPECT_EQ(r.err.find("(1012)"), std::string::npos) << Said(r);
            EXPECT_EQ(r.err.find("(1013)"), std::string::npos) << Said(r);
        }

        Free();
        r = Kelhost({"settings", kPrinter});
        EXPECT_TRUE(std::regex_search(r.out, copies)) << Said(r);
        r = Kelhost({"print", kPrinter, letter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"jobs", kPrinter});
        EXPECT_EQ(Count(r.out, "letter.txt"), indexGone ? 4u : 2u) << Said(r);
    }
}

// The driver's "Unable to write to print file" box: answered by its default
// it stops the job; answered OK each time it is asked a few times only.
// Either way the print ends, naming the full disk, and leaves no job and no
// file of its own behind.
TEST_F(FullDiskTest, APrintThatRunsOutOfRoomEndsNamingTheFullDisk) {
    const std::string picture = WriteNoisePicture(machine_.root() + "/noise.bmp", 600, 800);
    // A printer used before: the driver's caches are made.
    const std::string letter = std::string(KEL_SOURCE_DIR) + "/samples/documents/letter.txt";
    ASSERT_EQ(Kelhost({"print", kPrinter, letter}).exitCode, 0);
    for (const char* answer : {"", "ok"}) {
        SCOPED_TRACE(*answer ? "--answer ok" : "the box's default");
        Fill(128 * 1024);
        // Copies keep their pages in the driver's temporary file (a page
        // printed once waits for its colour in memory), whose write meets
        // the full disk.
        std::vector<std::string> args{"print", kPrinter, picture, "--copies", "2"};
        if (*answer) args.insert(args.begin(), {"--answer", answer});
        ProcessResult r = RunKelhost(root_, args);
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("the disk is full: no room to write " + root_ + "/c/"),
                  std::string::npos)
            << Said(r);
        const std::size_t boxes = Count(r.out, "Unable to write to print file");
        EXPECT_GE(boxes, 1u) << Said(r);
        EXPECT_LE(boxes, *answer ? 8u : 2u) << Said(r);
        EXPECT_TRUE(LeftInTemp().empty()) << LeftInTemp().front();
        Free();
        r = Kelhost({"jobs", kPrinter});
        EXPECT_EQ(r.out.find("noise.bmp"), std::string::npos) << Said(r);
    }
    const ProcessResult r = Kelhost({"print", kPrinter, picture});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

}  // namespace
