// Description loading as a user's process meets it, each figure a ratio of
// pairs run side by side in one run (the medians of CPU times, user plus
// system, and of the pair ratios):
// - a cold load, in a process of its own that opens the printer, loads its
//   description once (parse, compile and cache file written) and ends,
//   beside a process that parses a PPD file of the same shape with the PPD
//   reader and ends (when the build found the library; without it the peer
//   columns are left out);
// - a warm load from that cache file, in the same kind of process, beside a
//   process of the same program that opens the printer as well (a plug-in's
//   process is handed it open), then maps the cache file, reads one byte of
//   every page and ends;
// - the parse alone in this process, beside the PPD reader's parse;
// - the refresh of all feature states of the constraint handler at 1,000 to
//   8,000 features (ten rules per feature), as growth per doubling: with
//   nothing changed since the last refresh, after one changed option, and
//   the full refresh, which evaluates every rule group; and the full
//   refresh's work counted per feature (rules, reads, look-ups,
//   allocations), which stays the same at every size when the work is
//   linear.
// Shapes: features / rules, ten options each, every option with its
// translation text and invocation code as real PPD files have them (its
// display name and command in the description): 200/2,000 and 2,000/10,000.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "constraint_model.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "peer_shape.h"
#include "platform/spooler.h"

#ifdef KEL_HAVE_CUPS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#endif

extern char** environ;

// Every allocation of the process, counted, so that the refresh's work can
// be shown in allocations as well as in time.
namespace {
std::atomic<uint64_t> g_allocations{0};
}
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pairs of one of ours and one reference, taken one after the other.
struct Pairs {
    std::vector<double> ours, reference;
    void Add(double o, double r) {
        ours.push_back(o);
        reference.push_back(r);
    }
    void Report(benchmark::State& state, const char* referenceName) const {
        state.counters["ours_ms"] = Median(ours) * 1e3;
        if (reference.empty() || reference.front() < 0) return;
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size(); ++i)
            if (reference[i] > 0) ratios.push_back(ours[i] / reference[i]);
        state.counters[std::string(referenceName) + "_ms"] = Median(reference) * 1e3;
        state.counters["ratio"] = Median(ratios);
    }
};

template <typename F>
double TimeOf(F&& f) {
    const double start = CpuSeconds();
    f();
    return CpuSeconds() - start;
}

// The CPU time, user and system, of one whole run of a program (its start,
// its dynamic linking and its exit included), in seconds.  A run that fails
// ends the benchmark: it measured nothing.
double RunProcess(const std::vector<std::string>& args, const std::string& machineRoot) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KEL_MACHINE_ROOT=", 17) != 0) env.emplace_back(*e);
    env.push_back("KEL_MACHINE_ROOT=" + machineRoot);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        benchmachine::Die(("starting " + args[0]).c_str());
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        benchmachine::Die(("running " + args[0] + " " + args.back()).c_str());
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const peershape::Shape kShapes[] = {
    {200, 2000, 10, true},
    {2000, 10000, 10, true},
};

// Per shape: a printer whose driver's description is the shape's text, the
// PPD file of the same shape, and the host path of the cache file that a
// load writes in the driver folder.
struct Files {
    std::string root;
    std::vector<std::string> printer;
    std::vector<std::u16string> text;  // platform paths of the description texts
    std::vector<std::string> ppd;      // host paths of the PPD files
    std::vector<std::string> cache;    // host paths of the cache files
    std::vector<size_t> textBytes;

    template <size_t N>
    explicit Files(const peershape::Shape (&shapes)[N], const char* tag = "peer") {
        root = benchmachine::MakeRoot(tag);
        const std::string folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        for (const char* f : {"render.dll", "ui.dll"}) std::ofstream(folder + f);
        for (const peershape::Shape& s : shapes) {
            const std::string name =
                "shape" + std::to_string(s.features) + "_" + std::to_string(s.rules);
            const std::string description = peershape::Description(s);
            std::ofstream(folder + name + ".dxd", std::ios::binary) << description;
            std::ofstream(folder + name + ".gpd", std::ios::binary)
                << "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"" << name << ".gpd\"\r\n";
            std::ofstream(folder + name + ".ppd", std::ios::binary) << peershape::Ppd(s);
            const std::u16string wide = Zqpf::Utf8ToWide(name);
            benchmachine::InstallPrinter(wide, wide + u" Driver", wide + u".gpd",
                                         {wide + u".dxd", wide + u".dxdc"});
            printer.push_back(name);
            text.push_back(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + wide + u".dxd");
            ppd.push_back(folder + name + ".ppd");
            cache.push_back(folder + name + ".dxdc");
            textBytes.push_back(description.size());
        }
    }
    // KEL_BENCH_KEEP_ROOT=1 keeps the machine for a look at its processes.
    ~Files() {
        if (const char* keep = std::getenv("KEL_BENCH_KEEP_ROOT"); keep && *keep == '1') {
            std::fprintf(stderr, "machine root kept: %s\n", root.c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Files& TheFiles() {
    static Files files(kShapes);
    return files;
}

// One whole process of ours loading the printer's description.
double LoadProcess(size_t shape) {
    Files& files = TheFiles();
    return RunProcess({KEL_LOAD_ONCE_PATH, files.printer[shape]}, files.root);
}

// The PPD reader's parse, in a process of its own; -1 without the reader.
double PeerProcess(size_t shape) {
#ifdef KEL_PPD_ONCE_PATH
    Files& files = TheFiles();
    return RunProcess({KEL_PPD_ONCE_PATH, files.ppd[shape]}, files.root);
#else
    (void)shape;
    return -1;
#endif
}

// The PPD reader's parse in this process; -1 without the reader.
double PeerParse(const std::string& path) {
#ifdef KEL_HAVE_CUPS
    return TimeOf([&] {
        ppd_file_t* ppd = ppdOpenFile(path.c_str());
        if (!ppd) benchmachine::Die("the PPD reader's parse");
        benchmark::DoNotOptimize(ppd);
        ppdClose(ppd);
    });
#else
    (void)path;
    return -1;
#endif
}

void Label(benchmark::State& state, const peershape::Shape& s) {
    state.SetLabel(std::to_string(s.features) + " features / " + std::to_string(s.rules) +
                   " rules");
    state.counters["text_bytes"] = static_cast<double>(TheFiles().textBytes[state.range(0)]);
}

void BM_ParseBesidePeer(benchmark::State& state) {
    Files& files = TheFiles();
    const size_t i = static_cast<size_t>(state.range(0));
    Pairs pairs;
    for (auto _ : state) {
        const double ours = TimeOf([&] {
            Zqpf::CDxdTree tree(files.text[i]);
            benchmark::DoNotOptimize(tree.GetRootNode());
        });
        pairs.Add(ours, PeerParse(files.ppd[i]));
    }
    Label(state, kShapes[i]);
    pairs.Report(state, "peer");
}

// A process that finds no cache file: parse, compile and the cache file
// written, beside the PPD reader's parse in a process.
void BM_ColdLoadProcessBesidePeerProcess(benchmark::State& state) {
    Files& files = TheFiles();
    const size_t i = static_cast<size_t>(state.range(0));
    Pairs pairs;
    for (auto _ : state) {
        fs::remove(files.cache[i]);
        const double ours = LoadProcess(i);
        if (!fs::exists(files.cache[i])) benchmachine::Die("writing the cache file");
        pairs.Add(ours, PeerProcess(i));
    }
    Label(state, kShapes[i]);
    pairs.Report(state, "peer");
}

// A process that loads from the cache file, beside a process that maps that
// file and touches every page of it.
void BM_WarmLoadProcessBesideMapAndTouch(benchmark::State& state) {
    Files& files = TheFiles();
    const size_t i = static_cast<size_t>(state.range(0));
    if (!fs::exists(files.cache[i])) LoadProcess(i);
    const auto written = fs::last_write_time(files.cache[i]);
    Pairs pairs;
    for (auto _ : state) {
        const double ours = LoadProcess(i);
        pairs.Add(ours,
                  RunProcess({KEL_LOAD_ONCE_PATH, "--map-touch", files.printer[i], files.cache[i]},
                             files.root));
    }
    // A load that parsed again would have written the file anew.
    if (fs::last_write_time(files.cache[i]) != written) benchmachine::Die("loading from the cache");
    Label(state, kShapes[i]);
    state.counters["cache_bytes"] = static_cast<double>(fs::file_size(files.cache[i]));
    pairs.Report(state, "map_touch");
}

BENCHMARK(BM_ColdLoadProcessBesidePeerProcess)
    ->DenseRange(0, 1)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmLoadProcessBesideMapAndTouch)
    ->DenseRange(0, 1)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBesidePeer)->DenseRange(0, 1)->Iterations(9)->Unit(benchmark::kMillisecond);

// ---- Refresh of all feature states --------------------------------------------

const int kRefreshSizes[] = {1000, 2000, 4000, 8000};

// Ten rules per feature, in groups of four.
benchcst::ModelShape RefreshShape(int features) { return {features, 10, features * 10 / 4, 4}; }

// One printer per size, each with its own driver, description and
// constraint handler.
struct RefreshPrinter : benchcst::ModelPrinter {
    RefreshPrinter(const std::string& root, int features) {
        const std::string tag = "cst" + std::to_string(features);
        Start(root, tag, Zqpf::Utf8ToWide(tag), benchcst::GenerateModel(RefreshShape(features)));
    }
};

struct RefreshMachine {
    RefreshMachine() {
        root = benchmachine::MakeRoot("refresh");
        for (int features : kRefreshSizes)
            printers.push_back(std::make_unique<RefreshPrinter>(root, features));
    }
    ~RefreshMachine() {
        printers.clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
    std::vector<std::unique_ptr<RefreshPrinter>> printers;
};

RefreshMachine& TheRefreshMachine() {
    static RefreshMachine machine;
    return machine;
}

// One line per size: the median and the fastest time, and how much each
// grew from the size before (the fastest of a busy machine's runs shows
// best what the work itself costs).
void PrintGrowth(const char* what, const std::vector<std::vector<double>>& times) {
    std::printf("%s:", what);
    double medianBefore = 0, fastestBefore = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i].empty()) continue;
        const double median = Median(times[i]) * 1e3;
        const double fastest = *std::min_element(times[i].begin(), times[i].end()) * 1e3;
        std::printf(" %d features %.2f ms (fastest %.2f)", kRefreshSizes[i], median, fastest);
        if (i > 0 && medianBefore > 0 && fastestBefore > 0)
            std::printf(" x%.2f (fastest x%.2f)", median / medianBefore, fastest / fastestBefore);
        std::printf(i + 1 < times.size() ? ";" : "\n");
        medianBefore = median;
        fastestBefore = fastest;
    }
    std::fflush(stdout);
}

// Every iteration refreshes each size once, smallest first; the counters
// give the median time of each size and the median growth of each doubling.
void BM_RefreshGrowthPerDoubling(benchmark::State& state) {
    RefreshMachine& machine = TheRefreshMachine();
    const size_t sizes = machine.printers.size();
    std::vector<std::vector<double>> times(sizes);
    std::vector<std::vector<double>> growth(sizes);
    for (auto _ : state) {
        std::vector<double> now(sizes);
        for (size_t i = 0; i < sizes; ++i) {
            Zqpf::ICstHandler* handler = machine.printers[i]->manager.GetCstHandler();
            now[i] = TimeOf([&] { handler->RefreshFeatureStates(); });
            times[i].push_back(now[i]);
            if (i > 0 && now[i - 1] > 0) growth[i].push_back(now[i] / now[i - 1]);
        }
    }
    for (size_t i = 0; i < sizes; ++i) {
        const std::string n = std::to_string(kRefreshSizes[i]);
        state.counters["ms_" + n] = Median(times[i]) * 1e3;
        if (i > 0) state.counters["x_" + n] = Median(growth[i]);
    }
    LONG dimmed = 0;
    Zqpf::ICstHandler* largest = machine.printers.back()->manager.GetCstHandler();
    char feature[16];
    for (int f = 0; f < kRefreshSizes[sizes - 1]; ++f) {
        std::snprintf(feature, sizeof feature, "F%04d", f);
        if (largest->GetFeatureState(feature) >= Zqpf::kCstActionDimout) ++dimmed;
    }
    state.counters["dimmed_or_hidden_" + std::to_string(kRefreshSizes[sizes - 1])] =
        static_cast<double>(dimmed);
}
BENCHMARK(BM_RefreshGrowthPerDoubling)->Iterations(15)->Unit(benchmark::kMillisecond);

// As above, one option changed before each refresh (a different feature
// each time, between two options that some rules select); or every group
// evaluated, as in the first refresh of a handler.
void RefreshGrowth(benchmark::State& state, bool everyGroup) {
    RefreshMachine& machine = TheRefreshMachine();
    const size_t sizes = machine.printers.size();
    std::vector<std::vector<double>> times(sizes);
    std::vector<std::vector<double>> growth(sizes);
    int round = 0;
    for (auto _ : state) {
        std::vector<double> now(sizes);
        for (size_t i = 0; i < sizes; ++i) {
            Zqpf::CDeviceModelMgr& manager = machine.printers[i]->manager;
            auto* handler = dynamic_cast<Zqpf::CCstHandler*>(manager.GetCstHandler());
            if (handler == nullptr) benchmachine::Die("the constraint handler");
            if (everyGroup) {
                handler->ForgetFeatureStates();
            } else {
                char feature[16];
                std::snprintf(feature, sizeof feature, "F%04d", (round * 37) % kRefreshSizes[i]);
                std::string option;
                manager.GetOptionString(feature, option);
                manager.SetOptionString(feature, option == "O1" ? "O2" : "O1");
            }
            now[i] = TimeOf([&] { handler->RefreshFeatureStates(); });
            times[i].push_back(now[i]);
            if (i > 0 && now[i - 1] > 0) growth[i].push_back(now[i] / now[i - 1]);
        }
        ++round;
    }
    PrintGrowth(everyGroup ? "full refresh" : "refresh after one change", times);
    for (size_t i = 0; i < sizes; ++i) {
        const std::string n = std::to_string(kRefreshSizes[i]);
        state.counters["ms_" + n] = Median(times[i]) * 1e3;
        if (i > 0) state.counters["x_" + n] = Median(growth[i]);
    }
}

// The work of one full refresh at each size, per feature: groups
// evaluated, rules examined, conditions tested, reads through the engine
// view and of them those the device model answered, look-ups by feature
// text, allocations.  Linear work keeps every figure the same at every size.
void BM_RefreshWorkPerFeature(benchmark::State& state) {
    RefreshMachine& machine = TheRefreshMachine();
    std::vector<Zqpf::CCstWork> work(machine.printers.size());
    std::vector<uint64_t> allocations(machine.printers.size());
    for (auto _ : state) {
        for (size_t i = 0; i < machine.printers.size(); ++i) {
            auto* handler =
                dynamic_cast<Zqpf::CCstHandler*>(machine.printers[i]->manager.GetCstHandler());
            if (handler == nullptr) benchmachine::Die("the constraint handler");
            handler->ForgetFeatureStates();
            const uint64_t before = g_allocations.load();
            handler->RefreshFeatureStates();
            allocations[i] = g_allocations.load() - before;
            work[i] = handler->GetRefreshWork();
        }
    }
    for (size_t i = 0; i < machine.printers.size(); ++i) {
        const double f = kRefreshSizes[i];
        const std::string n = "_" + std::to_string(kRefreshSizes[i]);
        state.counters["rules" + n] = static_cast<double>(work[i].rules) / f;
        state.counters["reads" + n] = static_cast<double>(work[i].reads) / f;
        state.counters["model" + n] = static_cast<double>(work[i].managerReads) / f;
        state.counters["lookups" + n] = static_cast<double>(work[i].lookups) / f;
        state.counters["allocs" + n] = static_cast<double>(allocations[i]) / f;
    }
}
BENCHMARK(BM_RefreshWorkPerFeature)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneChange(benchmark::State& state) { RefreshGrowth(state, false); }
BENCHMARK(BM_RefreshAfterOneChange)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_RefreshOfEveryGroup(benchmark::State& state) { RefreshGrowth(state, true); }
BENCHMARK(BM_RefreshOfEveryGroup)->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- Peak memory of a description no cache file can hold -------------------------

// 4,000 features of ten options, each option with a name and a command of its
// own: more distinct texts than a cache file can number, so every process
// parses the text files and serves the description from memory.
const peershape::Shape kBeyondCacheShape[] = {{4000, 20000, 10, true}};

// What one whole process cost, as kel_peak_run reports it.
struct ProcessCost {
    double peakMiB = 0;
    double cpuSeconds = 0;
};

// Runs `args` through kel_peak_run, so that the peak is the program's own
// and not this process's (which holds the generated files in memory).  A run
// that fails ends the program: it measured nothing.
ProcessCost RunForPeak(const std::vector<std::string>& args, const std::string& machineRoot) {
    const std::string report = machineRoot + "/peak_run.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KEL_MACHINE_ROOT=", 17) != 0) env.emplace_back(*e);
    env.push_back("KEL_MACHINE_ROOT=" + machineRoot);
    std::vector<std::string> all{KEL_PEAK_RUN_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) benchmachine::Die(("starting " + args[0]).c_str());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        benchmachine::Die(("running " + args[0] + " " + args.back()).c_str());
    ProcessCost cost;
    long kib = 0;
    double cpu = 0;
    std::FILE* in = std::fopen(report.c_str(), "r");
    const bool read = in && std::fscanf(in, "peak_kib %ld cpu_s %lf", &kib, &cpu) == 2;
    if (in) std::fclose(in);
    if (!read || kib <= 0) benchmachine::Die("reading the peak of a process");
    cost.peakMiB = static_cast<double>(kib) / 1024.0;
    cost.cpuSeconds = cpu;
    return cost;
}

// Builds the description beyond the cache's limits and the PPD file of the
// same shape, then measures `pairs` pairs of whole processes, one of ours
// loading the description and one parsing the PPD file, taken one after the
// other, and prints the medians of the peaks, of the CPU times and of the
// pair ratios.
int MemoryOnly(int pairs) {
    Files files(kBeyondCacheShape, "peer-memory");
    std::vector<double> ours, peer, ratios, oursCpu, peerCpu, cpuRatios;
    for (int i = 0; i < pairs; ++i) {
        const ProcessCost a = RunForPeak({KEL_LOAD_ONCE_PATH, files.printer[0]}, files.root);
        // A load that found room for a cache would measure another road.
        if (fs::exists(files.cache[0])) benchmachine::Die("loading without a cache file");
        oursCpu.push_back(a.cpuSeconds * 1e3);
        ours.push_back(a.peakMiB);
#ifdef KEL_PPD_ONCE_PATH
        const ProcessCost b = RunForPeak({KEL_PPD_ONCE_PATH, files.ppd[0]}, files.root);
        peer.push_back(b.peakMiB);
        peerCpu.push_back(b.cpuSeconds * 1e3);
        ratios.push_back(a.peakMiB / b.peakMiB);
        if (b.cpuSeconds > 0) cpuRatios.push_back(a.cpuSeconds / b.cpuSeconds);
#endif
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    const peershape::Shape& s = kBeyondCacheShape[0];
    std::printf(
        "description beyond the cache: %d features / %d rules, %.1f MiB of text, %d pairs, "
        "load %.1f\n",
        s.features, s.rules, static_cast<double>(files.textBytes[0]) / (1024.0 * 1024.0), pairs,
        load[0]);
    if (peer.empty()) {
        std::printf("description memory: ours %.1f MiB, peer - (no PPD reader built)\n",
                    Median(ours));
        std::printf("description load time: ours %.1f ms, peer -\n", Median(oursCpu));
    } else {
        std::printf("description memory: ours %.1f MiB, peer %.1f MiB, ratio %.2f\n", Median(ours),
                    Median(peer), Median(ratios));
        std::printf("description load time: ours %.1f ms, peer %.1f ms, ratio %.2f\n",
                    Median(oursCpu), Median(peerCpu), Median(cpuRatios));
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

// --memory-only [--pairs N]: the peak memory of a description beyond the
// cache's limits beside the PPD reader's, and nothing else; any other
// command line runs the benchmarks.
int main(int argc, char** argv) {
    bool memoryOnly = false;
    int pairs = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--memory-only") {
            memoryOnly = true;
        } else if (memoryOnly && a == "--pairs" && i + 1 < argc) {
            pairs = std::atoi(argv[++i]);
            if (pairs < 1 || pairs > 1000) {
                std::fprintf(stderr, "bench_peer_load: --pairs takes 1 to 1000\n");
                return 2;
            }
        } else if (memoryOnly) {
            std::fprintf(stderr, "bench_peer_load: --memory-only [--pairs N]\n");
            return 2;
        }
    }
    if (memoryOnly) return MemoryOnly(pairs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#ifdef KEL_HAVE_CUPS
#pragma GCC diagnostic pop
#endif
