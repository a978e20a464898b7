// Text end to end: `kelhost print` of a plain-text document of 100 pages
// (about 3,000 characters a page) on the sample printer, through the
// engine's fonts, the render plug-in's text output and its TrueType
// download.  Counters: pages a second, bytes a page, the bytes of font data
// downloaded (headers and characters), and the font bytes of the same text
// printed twice in one job less those of one copy: the second copy must
// download nothing (0).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pclxl/pclxl_fonts.h"
#include "pclxl/pclxl_job.h"

namespace {

const char kPrinter[] = "Larkfield LC-450";

struct Run {
    int exitCode = -1;
    std::string out;
    long peakKiB = 0;
};

// Runs the host program with its output in a file; the peak resident size
// comes from the child's own resource usage.
Run RunKelhost(const std::string& root, const std::vector<std::string>& args) {
    Run run;
    const std::string outFile = root + "/bench.out";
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

struct Machine {
    std::string root;
    Machine() {
        std::string pattern = "/tmp/kel-bench-text-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        const Run installed =
            RunKelhost(root, {"install", "--model", std::string(KEL_BUILT_MODELS_DIR) + "/lc450"});
        if (installed.exitCode != 0) {
            std::fprintf(stderr, "benchmark: installing the sample printer failed\n");
            std::abort();
        }
    }
    ~Machine() {
        const std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", root.c_str());
    }
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

// Pages of 40 lines of 75 characters, each page ended by a form feed.
std::string Text(int pages) {
    static const char* kWords[] = {"printer", "driver", "glyph",     "outline", "page", "font",
                                   "the",     "of",     "Quick",     "Brown",   "fox",  "jumps",
                                   "over",    "lazy",   "dog,",      "0123",    "4567", "89.",
                                   "Text;",   "(ink)",  "\"quote\"", "mixed",   "CASE", "end."};
    std::string s;
    unsigned seed = 7;
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < 40; ++l) {
            std::string line;
            while (line.size() < 75) {
                seed = seed * 1103515245u + 12345u;
                line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
                line += ' ';
            }
            line.resize(75);
            s += line + "\n";
        }
        s += "\f";
    }
    return s;
}

// The job's font data: header and character bytes.
double FontBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    kelpxl::Job job;
    kelpxl::FontTraffic fonts;
    std::string error;
    if (!kelpxl::DecodeJob(bytes.str(), &job, &error) ||
        !kelpxl::DecodeFonts(job.stream, &fonts, &error))
        return -1;
    return static_cast<double>(fonts.headerBytes + fonts.charBytes);
}

void BM_PrintText(benchmark::State& state) {
    Machine& machine = TheMachine();
    const int pages = static_cast<int>(state.range(0));
    const std::string file = machine.root + "/text" + std::to_string(pages) + ".txt";
    {
        std::ofstream out(file);
        out << Text(pages);
    }
    const std::string once = machine.root + "/once.pxl", twice = machine.root + "/twice.pxl";
    double bytes = 0, seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Run run = RunKelhost(machine.root, {"print", kPrinter, file, "-o", once, "--json"});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.exitCode != 0) {
            state.SkipWithError("kelhost print failed");
            return;
        }
        const size_t at = run.out.find("\"bytes\": ");
        if (at != std::string::npos) bytes = std::stod(run.out.substr(at + 9));
    }
    const Run both = RunKelhost(machine.root, {"print", kPrinter, file, file, "-o", twice});
    if (both.exitCode != 0) {
        state.SkipWithError("kelhost print of two copies failed");
        return;
    }
    const double fontOnce = FontBytes(once), fontTwice = FontBytes(twice);
    const double runs = static_cast<double>(state.iterations());
    state.counters["pages_per_s"] = seconds > 0 ? pages * runs / seconds : 0;
    state.counters["bytes_per_page"] = bytes / pages;
    state.counters["font_bytes"] = fontOnce;
    state.counters["second_copy_font_bytes"] = fontTwice - fontOnce;
}

BENCHMARK(BM_PrintText)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
