// Description loading at scale, each figure taken as a ratio of pairs run
// side by side in one run (the medians of CPU times and of the pair ratios):
// - parsing the text, and parsing plus compiling it (a cold load), beside a
//   PPD reader's parse of a PPD of the same shape (when the build found the
//   library; without it the peer columns are left out);
// - a warm load of the compiled cache file beside mapping that file and
//   touching every byte, with the full lookup of the file's host path (paid
//   on a process's first load of a path) apart;
// - the refresh of all feature states of the constraint handler at 250 to
//   4,000 features (ten rules per feature), as growth per doubling: with
//   nothing changed since the last refresh, after one changed option, and
//   the first refresh, which evaluates every rule group.
// Shapes: features / rules, ten options each: 200/2,000, 2,000/10,000,
// 2,000/20,000, and a 4 MB description of 4,000 features whose options all
// carry texts of their own (beyond what a cache file can number).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "constraint_model.h"
#include "framework/base/dxd_image.h"
#include "framework/base/dxd_singleton.h"
#include "framework/base/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "peer_shape.h"
#include "platform/files.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

#ifdef KEL_HAVE_CUPS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#endif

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

const peershape::Shape kShapes[] = {
    {200, 2000, 10, false},
    {2000, 10000, 10, false},
    {2000, 20000, 10, false},
    {4000, 4000, 10, true},
};

struct Files {
    std::string root;
    std::vector<std::u16string> text;    // platform paths of the description texts
    std::vector<std::string> ppd;        // host paths of the PPD files
    std::vector<std::u16string> image;   // platform paths of compiled files (empty: none)
    std::vector<std::string> imageHost;  // their host paths
    std::vector<size_t> textBytes;

    Files() {
        root = benchmachine::MakeRoot("peer");
        fs::create_directories(root + "/c/bench");
        for (const peershape::Shape& s : kShapes) {
            const std::string name =
                "shape" + std::to_string(s.features) + "_" + std::to_string(s.rules);
            const std::string description = peershape::Description(s);
            std::ofstream(root + "/c/bench/" + name + ".dxd", std::ios::binary) << description;
            std::ofstream(root + "/c/bench/" + name + ".ppd", std::ios::binary)
                << peershape::Ppd(s);
            text.push_back(u"C:\\bench\\" + Zqpf::Utf8ToWide(name) + u".dxd");
            ppd.push_back(root + "/c/bench/" + name + ".ppd");
            textBytes.push_back(description.size());
            Zqpf::CDxdTree tree(text.back());
            auto built = Zqpf::CDxdImage::Build(tree.GetRootNode());
            if (built) {
                image.push_back(u"C:\\bench\\" + Zqpf::Utf8ToWide(name) + u".dxdc");
                imageHost.push_back(root + "/c/bench/" + name + ".dxdc");
                if (!built->WriteCacheFile({image.back()}, 1)) benchmachine::Die("writing a cache");
            } else {
                image.emplace_back();
                imageHost.emplace_back();
            }
        }
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// The peer's parse of a PPD file; -1 without the library.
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
                   " rules" + (s.wide ? ", own texts" : ""));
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

void BM_ColdLoadBesidePeerParse(benchmark::State& state) {
    Files& files = TheFiles();
    const size_t i = static_cast<size_t>(state.range(0));
    Pairs pairs;
    for (auto _ : state) {
        const double ours = TimeOf([&] {
            Zqpf::CDxdTree tree(files.text[i]);
            auto image = Zqpf::CDxdImage::BuildForMemory(tree.GetRootNode());
            if (!image) benchmachine::Die("compiling");
            benchmark::DoNotOptimize(image.get());
        });
        pairs.Add(ours, PeerParse(files.ppd[i]));
    }
    Label(state, kShapes[i]);
    pairs.Report(state, "peer");
}

// Mapping the file and reading every byte of it.
double MapAndTouch(const std::string& host) {
    return TimeOf([&] {
        const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) benchmachine::Die("opening the cache file");
        const size_t size = static_cast<size_t>(st.st_size);
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (view == MAP_FAILED) benchmachine::Die("mapping the cache file");
        const unsigned char* bytes = static_cast<const unsigned char*>(view);
        std::uint64_t sum = 0;
        size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            sum += word;
        }
        for (; at < size; ++at) sum += bytes[at];
        benchmark::DoNotOptimize(sum);
        ::munmap(view, size);
    });
}

void BM_WarmLoadBesideMapAndTouch(benchmark::State& state) {
    Files& files = TheFiles();
    const size_t i = static_cast<size_t>(state.range(0));
    if (files.image[i].empty()) {
        state.SkipWithError("no cache file for this shape");
        return;
    }
    Pairs pairs;
    // The full lookup of the platform path's host file, timed apart: a
    // process pays it on its first load of a path, later loads reuse the
    // host path found.  The reference is given the host path.
    std::vector<double> lookups;
    for (auto _ : state) {
        const double ours = TimeOf([&] {
            auto image = Zqpf::CDxdImage::LoadFile(files.image[i]);
            if (!image || !image->IsValid()) benchmachine::Die("loading the cache file");
            benchmark::DoNotOptimize(image.get());
        });
        pairs.Add(ours, MapAndTouch(files.imageHost[i]));
        lookups.push_back(TimeOf([&] {
            std::string host = PfConfinedHostPath(files.image[i]);
            benchmark::DoNotOptimize(host.data());
        }));
    }
    Label(state, kShapes[i]);
    state.counters["cache_bytes"] = static_cast<double>(fs::file_size(files.imageHost[i]));
    pairs.Report(state, "map_touch");
    state.counters["first_lookup_ms"] = Median(lookups) * 1e3;
}

BENCHMARK(BM_ParseBesidePeer)->DenseRange(0, 3)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdLoadBesidePeerParse)
    ->DenseRange(0, 3)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmLoadBesideMapAndTouch)
    ->DenseRange(0, 2)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond);

// ---- Refresh of all feature states --------------------------------------------

const int kRefreshSizes[] = {250, 500, 1000, 2000, 4000};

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
    state.counters["dimmed_or_hidden_4000"] = static_cast<double>(dimmed);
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
    for (size_t i = 0; i < sizes; ++i) {
        const std::string n = std::to_string(kRefreshSizes[i]);
        state.counters["ms_" + n] = Median(times[i]) * 1e3;
        if (i > 0) state.counters["x_" + n] = Median(growth[i]);
    }
}

void BM_RefreshAfterOneChange(benchmark::State& state) { RefreshGrowth(state, false); }
BENCHMARK(BM_RefreshAfterOneChange)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_RefreshOfEveryGroup(benchmark::State& state) { RefreshGrowth(state, true); }
BENCHMARK(BM_RefreshOfEveryGroup)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

#ifdef KEL_HAVE_CUPS
#pragma GCC diagnostic pop
#endif
