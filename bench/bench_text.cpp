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

#include "kelhost_run.h"

namespace {

const char kPrinter[] = "Larkfield LC-450";

using benchhost::Run;
using benchhost::RunKelhost;

struct Machine : benchhost::SampleRoot {
    Machine() : SampleRoot("text") {}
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
