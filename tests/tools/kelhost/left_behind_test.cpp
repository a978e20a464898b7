// Files a print leaves in the user's temporary folder when it is killed are
// removed by a later print; a file that a print still running holds open is
// never removed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/noise_picture.h"
#include "support/sample_printer_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class LeftBehindTest : public SamplePrinterTest {
  protected:
    // The host folder of the machine user's temporary folder, as the driver
    // finds it.
    std::string TempFolder() const {
        WCHAR folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        return PfHostPath(std::u16string(folder, length));
    }
    std::vector<std::string> StoreFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(TempFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ZQP", 0) == 0) names.push_back(name);
        }
        return names;
    }
    // A file named as the driver names its own, last written `age` ago.
    std::string MakeFile(const std::string& name, std::chrono::seconds age) const {
        const std::string path = TempFolder() + "/" + name;
        std::ofstream(path) << "left behind";
        const time_t when = ::time(nullptr) - age.count();
        const utimbuf times{when, when};
        ::utime(path.c_str(), &times);
        return path;
    }
};

TEST_F(LeftBehindTest, AKilledPrintsFilesGoWithTheNextPrintAndHeldOnesStay) {
    ProcessResult r = Kelhost({"set", kPrinter, "Copies=20"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // A picture big enough that its job keeps a page store for a while.
    const std::string picture = WriteNoisePicture(machine_.root() + "/big.bmp", 1200, 1600);

    // A print killed while its page store is in use.
    const std::vector<std::string> args{KEL_KELHOST_PATH, "--root", machine_.root(), "print",
                                        kPrinter,         picture,  picture,         picture};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 600 && StoreFiles().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Killed once the store is listed for the clean-up, as it is at once
    // after it is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::vector<std::string> killed = StoreFiles();
    ASSERT_FALSE(killed.empty()) << "the print made no page store before it was killed";

    // Unlisted files of ours: one long unwritten, one written just now (a
    // print may be making it), and one long unwritten but held open.
    const std::string stale = MakeFile("ZQPFFF1.tmp", std::chrono::seconds(600));
    const std::string fresh = MakeFile("ZQPFFF2.tmp", std::chrono::seconds(0));
    const std::string heldPath = MakeFile("ZQPFFF3.tmp", std::chrono::seconds(600));
    const std::u16string heldName = PfPlatformPath(heldPath);
    // Held as a print running in another process holds its store: the
    // killed print's file too, for the first print after.
    const std::u16string killedName = PfPlatformPath(TempFolder() + "/" + killed.front());
    HANDLE held = CreateFileW(heldName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE killedHeld = CreateFileW(killedName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_NE(killedHeld, INVALID_HANDLE_VALUE);

    const std::string letter = std::string(KEL_SOURCE_DIR) + "/samples/documents/letter.txt";
    r = Kelhost({"print", kPrinter, letter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(heldPath));
    EXPECT_TRUE(fs::exists(TempFolder() + "/" + killed.front()));

    // Once no handle holds it, the killed print's file goes with the next.
    CloseHandle(killedHeld);
    r = Kelhost({"print", kPrinter, letter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const std::string& name : killed)
        EXPECT_FALSE(fs::exists(TempFolder() + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(heldPath));
    CloseHandle(held);
}

}  // namespace
