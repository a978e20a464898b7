// What the benchmarks that time the host program share: running kelhost in a
// process of its own (its output kept, its peak resident size read from the
// child's resource usage) and a machine root with the sample printer
// installed.  The including target defines KEL_KELHOST_PATH and
// KEL_BUILT_MODELS_DIR.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchhost {

struct Run {
    int exitCode = -1;
    std::string out;
    long peakKiB = 0;
};

inline Run RunKelhost(const std::string& root, const std::vector<std::string>& args) {
    Run run;
    const std::string outFile = root + "/bench.out";
    // The child's freopen would write out what the parent still buffers.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> all = {KEL_KELHOST_PATH, "--root", root};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!freopen(outFile.c_str(), "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(outFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

// A fresh machine root under /tmp with the sample printer installed; removed
// with the object.
struct SampleRoot {
    std::string root;
    explicit SampleRoot(const std::string& tag) {
        std::string pattern = "/tmp/kel-bench-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        const Run installed =
            RunKelhost(root, {"install", "--model", std::string(KEL_BUILT_MODELS_DIR) + "/lc450"});
        if (installed.exitCode != 0) {
            std::fprintf(stderr, "benchmark: installing the sample printer failed\n");
            std::abort();
        }
    }
    ~SampleRoot() {
        const std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", root.c_str());
    }
    SampleRoot(const SampleRoot&) = delete;
    SampleRoot& operator=(const SampleRoot&) = delete;
};

}  // namespace benchhost
