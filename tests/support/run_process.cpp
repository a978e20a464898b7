/*
 * Runs a program to its end and returns its exit code and everything it wrote, for tests that
 * drive the host program from outside. Input is laid down in full before the start, then both
 * output pipes are drained together, and only then is the child reaped. Failures to start come
 * back in the same result type, with exit code -1 and the reason in err, so callers check a single
 * value.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Closes the descriptors it holds on every way out of RunProcess.
struct Fd {
    // -1 means nothing is held. Copying is barred because two owners would close the same number
    // twice, and the second close could hit a descriptor opened since.
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    // May be called early and again by the destructor; the reset to -1 makes the second call do
    // nothing.
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Takes the error as a number because posix_spawnp returns its error instead of setting errno.
ProcessResult StartFailure(const std::string& what, int error) {
    ProcessResult r;
    r.exitCode = -1;
    r.err = what + ": " + std::strerror(error);
    return r;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText) {
    if (argv.empty()) return StartFailure("RunProcess: no program", EINVAL);

    // Standard input comes from an anonymous file that already holds the
    // whole text: the child reads it at its own pace and nothing here can be
    // blocked or signalled by a child that stops reading early.
    Fd in;
    in.fd = memfd_create("run_process_stdin", MFD_CLOEXEC);
    if (in.fd < 0) return StartFailure("memfd_create", errno);
    // A write may take only part of the text, so it goes on from done. Empty text skips the loop
    // and the child meets end of file at once.
    for (size_t done = 0; done < stdinText.size();) {
        ssize_t n = ::write(in.fd, stdinText.data() + done, stdinText.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return StartFailure("write stdin", errno);
        }
        done += static_cast<size_t>(n);
    }
    // The child shares this file offset; without the rewind it would start at the end and read
    // nothing.
    if (::lseek(in.fd, 0, SEEK_SET) < 0) return StartFailure("lseek stdin", errno);

    // Close-on-exec on every end: the dup2 below gives the child its own
    // copies, and no other child started meanwhile keeps a write end open.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return StartFailure("pipe", errno);
    Fd outRead, outWrite;
    outRead.fd = outPipe[0];
    outWrite.fd = outPipe[1];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return StartFailure("pipe", errno);
    Fd errRead, errWrite;
    errRead.fd = errPipe[0];
    errWrite.fd = errPipe[1];

    SpawnActions sa;
    posix_spawn_file_actions_adddup2(&sa.actions, in.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&sa.actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&sa.actions, errWrite.fd, STDERR_FILENO);

    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, cargv[0], &sa.actions, nullptr, cargv.data(), environ);
    if (rc != 0) return StartFailure("cannot run " + argv[0], rc);
    in.Close();
    // The parent must drop its write ends, or the pipes never report end of file and the loop
    // below never finishes.
    outWrite.Close();
    errWrite.Close();

    ProcessResult result;
    // Both pipes are watched at once: reading one to its end first could hang, with the child
    // blocked on the other one when full.
    struct pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of the stream (or a broken pipe): stop watching it.
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    // Waits only after draining, since a child blocked on a full pipe would never exit.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exitCode = -1;
            result.err += "waitpid: " + std::string(std::strerror(errno));
            return result;
        }
    }
    // Death by signal is reported as shells do: signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    else
        result.exitCode = -1;
    return result;
}

ProcessResult RunKelhost(const std::string& root, const std::vector<std::string>& args) {
    std::vector<std::string> argv{KEL_KELHOST_PATH, "--root", root};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

std::string Said(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

std::string BuiltSampleModel(const std::string& model) {
    return std::string(KEL_BUILT_MODELS_DIR) + "/" + model;
}
