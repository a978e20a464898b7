// A machine root that cannot be written: every command that only reads
// works, every command that would change the machine says the root is
// read-only, and nothing in the root changes.  The root is made read-only
// by its modes; as the administrator ignores modes, the commands then run as
// an unprivileged account (which the machine names as its user, owning its
// profile).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Installs the sample printer in a fresh machine root, takes the write permission away and then
// runs two lists of commands there, one that must succeed and one that must be refused. SetUp()
// prepares the root in a fixed order: install, change a setting, hand over the profile, drop the
// modes, take a snapshot. Kelhost() runs each tested command, switching accounts in a forked child
// when the test itself runs as administrator. The snapshot is compared once at the end, so it
// covers both lists.
const std::string kPrinter = "Larkfield LC-450";
// Serves as both the user id and the group id of the unprivileged account.
constexpr uid_t kNobody = 65534;

// Binary mode keeps every byte as stored; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReadOnlyRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        asNobody_ = ::geteuid() == 0;
        if (asNobody_) {
            // The commands' account is the machine's user, with its profile.
            ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"nobody"));
        }
        // Install and set use RunKelhost directly, under the test's own account, while the root is
        // still writable. Copies=3 is the value the test later looks for in the settings.
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = RunKelhost(machine_.root(), {"set", kPrinter, "Copies=3"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        std::error_code ec;
        if (asNobody_) {
            // The walk yields what lies below the folder but not the folder itself, hence the
            // separate chown after it. lchown changes a link rather than its target.
            for (const auto& entry : fs::recursive_directory_iterator(fs::path(machine_.root()) /
                                                                      "c" / "Users" / "nobody"))
                ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown((fs::path(machine_.root()) / "c" / "Users" / "nobody").c_str(),
                              kNobody, kNobody),
                      0);
        }
        SetModes(false);
        before_ = Snapshot();
    }
    // Gives the owner write permission back; without it on the folders, an ordinary account could
    // not delete the files in them.
    void TearDown() override { SetModes(true); }

    // Every file and folder of the root readable (and, for the owner when
    // `writable`, writable again), or nobody may write.
    void SetModes(bool writable) const {
        // The modes are replaced, not added to: files become 0444 and folders 0555, or 0644 and
        // 0755 when writable. Links are not followed, and an entry that refuses the change is
        // passed over because the error goes into ec.
        auto set = [writable](const fs::path& p) {
            std::error_code ec;
            const bool folder = fs::is_directory(fs::symlink_status(p, ec));
            fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
            if (folder)
                read |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
            fs::permissions(p, writable ? read | fs::perms::owner_write : read,
                            fs::perm_options::replace | fs::perm_options::nofollow, ec);
        };
        set(machine_.root());
        // Read and search permission stay set in both directions, so the walk can enter folders
        // whose modes were already changed.
        for (const auto& entry : fs::recursive_directory_iterator(machine_.root()))
            set(entry.path());
    }
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        // Anything but a regular file is recorded as "/", so an added or removed folder shows up
        // as well as changed contents. Modes, owners and times are not compared.
        for (const auto& entry : fs::recursive_directory_iterator(machine_.root()))
            files[entry.path().string()] = entry.is_regular_file() ? Slurp(entry.path()) : "/";
        return files;
    }
    // Runs the host program as the machine's account.
    ProcessResult Kelhost(const std::vector<std::string>& args) const {
        if (!asNobody_) return RunKelhost(machine_.root(), args);
        // The output files lie outside the machine root, which must stay unchanged; the process id
        // keeps test processes running side by side apart.
        const fs::path out =
            fs::temp_directory_path() / ("kel-ro-out-" + std::to_string(::getpid()));
        const fs::path err =
            fs::temp_directory_path() / ("kel-ro-err-" + std::to_string(::getpid()));
        std::vector<std::string> argv{KEL_KELHOST_PATH, "--root", machine_.root()};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t child = ::fork();
        if (child == 0) {
            // Opened before the account changes; the descriptors stay usable afterwards, even
            // though the files belong to the administrator.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // The user id goes last: once it is given up, the process may no longer change its
            // groups. A failure ends the child with 126, so the command never runs as
            // administrator.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
            std::vector<char*> raw;
            // execv takes a null-terminated array of mutable pointers; these point into argv's
            // strings, which must stay alive until the call.
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ProcessResult r;
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal is reported the shell's way, so signal 9 gives 137.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = Slurp(out);
        r.err = Slurp(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    TestMachine machine_;
    bool asNobody_ = false;
    std::map<std::string, std::string> before_;
};

TEST_F(ReadOnlyRootTest, ReadsWorkAndChangesSayTheRootIsReadOnly) {
    const std::string driverFolder = machine_.root() + "/c/Windows/System32/spool/drivers/x64/3/";
    const std::vector<std::vector<std::string>> reads = {
        {"printers"},
        {"describe", kPrinter},
        {"settings", kPrinter},
        {"settings", kPrinter, "--ps"},
        {"check", kPrinter, "Copies=2"},
        {"printer-data", kPrinter, "list"},
        {"forms", kPrinter, "list"},
        {"log", kPrinter},
        {"dxd", "dump", driverFolder + "lc450.dxd"},
    };
    for (const auto& args : reads) {
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << Said(r);
        // Standard error must be empty, so a read that works but complains about the root fails
        // too.
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_FALSE(r.out.empty()) << args[0];
    }
    // The settings are the stored ones, not defaults.
    ProcessResult settings = Kelhost({"settings", kPrinter, "--json"});
    // The 3 comes from SetUp(); the check of Copies=2 in the loop above must not have altered it.
    EXPECT_NE(
        settings.out.find("{\"keyword\": \"Copies\", \"model\": \"plugin\", \"option\": \"3\"}"),
        std::string::npos)
        << settings.out;

    const std::vector<std::vector<std::string>> writes = {
        {"set", kPrinter, "Copies=4"},
        {"set-raw", kPrinter, "SnmpCommunity", "other"},
        {"printer-data", kPrinter, "set", "Probe", "REG_DWORD", "1"},
        {"printer-data", kPrinter, "delete", "OEMJobAccountMode"},
        {"forms", kPrinter, "add", "Probe", "100", "100"},
        {"log", kPrinter, "on"},
        {"install", "--model", BuiltSampleModel(), "--name", "Second"},
    };
    for (const auto& args : writes) {
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << Said(r);
        // The message has to name the root's full path, so a general failure with exit code 1 is
        // not enough.
        EXPECT_NE(r.err.find("the machine root " + machine_.root() + " is read-only"),
                  std::string::npos)
            << args[0] << Said(r);
    }
    EXPECT_EQ(Snapshot(), before_) << "the read-only root changed";
}

}  // namespace
