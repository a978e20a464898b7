// The main job end to end: `kelhost print` of a drawing document of many
// pages on the sample printer (drawing script, device context, graphics
// engine, rendering core driver, render plug-in, spooler job), in a process
// of its own so that its peak memory can be read.  Counters: pages a second,
// bytes a page, and the process's peak resident memory, which must not grow
// with the page count (compare the 50- and 200-page runs).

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

#include "kelhost_run.h"

namespace {

const char kPrinter[] = "Larkfield LC-450";

using benchhost::Run;
using benchhost::RunKelhost;

// A page of lines, shapes, a clipped path and a hatched fill.
std::string Document(int pages) {
    std::ostringstream s;
    s << "document Benchmark\n";
    for (int p = 0; p < pages; ++p) {
        s << "page\npen " << (2 + p % 5) << " #000000\n";
        for (int i = 0; i < 20; ++i) {
            const int y = 300 + 200 * i;
            s << "line 300 " << y << " 4500 " << y + (p % 7) * 10 << "\n";
        }
        s << "brush solid #C0C0C0\n";
        for (int i = 0; i < 10; ++i) {
            const int x = 300 + 400 * i;
            s << "rectangle " << x << " 4600 " << x + 300 << " 5200\n";
            s << "ellipse " << x << " 5400 " << x + 300 << " 5800\n";
        }
        s << "save\ncliprect 500 6000 4000 6800\nbrush hatch cross #0000C0\n"
             "polygon 300 6000 4500 6400 300 6800\nrestore\n";
    }
    return s.str();
}

struct Machine : benchhost::SampleRoot {
    Machine() : SampleRoot("print") {}
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

void BM_PrintDocument(benchmark::State& state) {
    Machine& machine = TheMachine();
    const int pages = static_cast<int>(state.range(0));
    const std::string file = machine.root + "/doc" + std::to_string(pages) + ".kds";
    {
        std::ofstream out(file);
        out << Document(pages);
    }
    long peak = 0;
    double bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Run run = RunKelhost(machine.root, {"print", kPrinter, file, "--json"});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.exitCode != 0) {
            state.SkipWithError("kelhost print failed");
            return;
        }
        const size_t at = run.out.find("\"bytes\": ");
        if (at != std::string::npos) bytes = std::stod(run.out.substr(at + 9));
        peak = std::max(peak, run.peakKiB);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["pages_per_s"] = seconds > 0 ? pages * runs / seconds : 0;
    state.counters["bytes_per_page"] = bytes / pages;
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}

BENCHMARK(BM_PrintDocument)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
