// The device-model manager: the start-up of a printer context (Initialize
// and the load of the settings) for the sample model and for the generated
// benchmark description (1000 features tied to a generated GPD of 200), and one
// option read, with the heap allocations it makes once warm.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "bench_machine.h"
#include "dxd_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {
// Only the number matters and no other data is published through it, so relaxed increments are
// enough. It never goes down; ReadOption works with the difference between two readings.
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every heap allocation of the program, so that the option read can
// show that it makes none.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array allocation adds one and
// not two.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// The replaced operator new takes its memory from malloc, so every form of delete here has to hand
// it to free. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// Writes a GPD whose features and options are numbered from 1: feature 7 becomes Feature0007 with
// the display name F7. Each feature defaults to O1, so options must be at least 1.
std::string GenerateGpd(int features, int options) {
    std::string out =
        "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"model.gpd\"\r\n*ModelName: \"Bench\"\r\n"
        "*MasterUnits: PAIR(600, 600)\r\n*PrinterType: PAGE\r\n";
    char line[128];
    for (int f = 1; f <= features; ++f) {
        std::snprintf(line, sizeof line, "*Feature: Feature%04d\r\n{\r\n*Name: \"F%d\"\r\n", f, f);
        out += line;
        out += "*DefaultOption: O1\r\n";
        for (int o = 1; o <= options; ++o) {
            std::snprintf(line, sizeof line, "*Option: O%d { *Name: \"O%d\" }\r\n", o, o);
            out += line;
        }
        out += "}\r\n";
    }
    return out;
}

// Lets a unique_ptr give back a COM reference through Release; a plain delete would bypass the
// object's reference count.
struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

// One printer context's inputs: the printer, its description and the
// Unidrv stand-in's helper.
struct Context {
    HANDLE printer = nullptr;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    std::unique_ptr<IUnknown, ReleaseUnknown> helper;
    // Holds no reference of its own: OpenContext releases the one QueryInterface added, so the
    // pointer is good only as long as helper keeps the object alive.
    IPrintCoreHelperUni* uni = nullptr;
    // Configure hands out a raw pointer into this buffer, so it is filled once, before a manager
    // is set up, and not resized afterwards.
    std::vector<BYTE> devmode;
};

// Fills the context step by step and returns false at the first failure, leaving in place what was
// already obtained. The printer handle may therefore be open after a false return; Machine's
// destructor closes it.
bool OpenContext(const std::u16string& name, Zqpf::CDXDSingleton& process, Context& c) {
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    // OpenPrinterW takes a non-const name, hence the local copy.
    std::u16string printerName = name;
    if (!OpenPrinterW(printerName.data(), &c.printer, &defaults)) return false;
    c.description = process.GetDescription(c.printer);
    Zqpf::CDriverInfo3 info(c.printer);
    // The record lies in info's buffer, so info has to stay in scope until pDataFile has been used
    // below.
    const DRIVER_INFO_3W* record = info.GetBuffer();
    if (c.description == nullptr || record == nullptr || record->pDataFile == nullptr) {
        std::fprintf(stderr, "bench_device_model_mgr: no description or data file\n");
        return false;
    }
    IUnknown* raw = nullptr;
    std::string diagnostic;
    if (FAILED(
            PfCreateCoreHelper(PfCoreDriverKind::Unidrv, record->pDataFile, &raw, &diagnostic))) {
        std::fprintf(stderr, "bench_device_model_mgr: %s\n", diagnostic.c_str());
        return false;
    }
    // Takes over the creation reference at once, so that the failure returns below do not leak it.
    c.helper.reset(raw);
    if (FAILED(raw->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&c.uni)))) {
        return false;
    }
    c.uni->Release();
    return SUCCEEDED(PfCoreDriverDefaultDevmode(raw, c.devmode, nullptr));
}

// The stand-in's DEVMODE holds about 220 option slots, so only the first
// 200 described features find their GPD counterpart; the others are tied to
// features this printer lacks and are dropped at start-up.
constexpr int kGpdFeatures = 200;

using benchmachine::Die;

// Installs and opens both printers once for all benchmarks of the program. The sample printer is
// optional and reported through sampleReady, while the generated one is required.
struct Machine {
    Machine() {
        root = benchmachine::MakeRoot("manager");

        // The sample model, installed by the host program beside this one.
        const fs::path self = fs::read_symlink("/proc/self/exe");
        // Two steps up from the executable: build/bench/program gives build, under which the host
        // program and the sample model are looked up.
        const fs::path build = self.parent_path().parent_path();
        const std::string command = (build / "tools" / "kelhost" / "kelhost").string() +
                                    " --root " + root + " install --model " +
                                    (build / "samples" / "models" / "lc450").string() +
                                    " > /dev/null";
        // The context is opened only if the install command exits with 0. A failure is just
        // recorded, so the generated model can still be measured.
        sampleReady =
            std::system(command.c_str()) == 0 && OpenContext(u"Larkfield LC-450", process, sample);

        const std::string folder = benchmachine::DriverFolder(root);
        // The folder has to exist first, because ofstream creates files but no directories. Each
        // temporary stream below closes at the end of its statement, so the files are complete
        // before InstallPrinter runs.
        fs::create_directories(folder);
        std::ofstream(folder + "bench.dxd", std::ios::binary)
            << dxdbench::GenerateDescription(dxdbench::kFeatures, dxdbench::kOptions);
        std::ofstream(folder + "bench.gpd", std::ios::binary)
            << GenerateGpd(kGpdFeatures, dxdbench::kOptions);
        for (const char* f : {"render.dll", "ui.dll"}) std::ofstream(folder + f);
        benchmachine::InstallPrinter(u"Bench", u"Bench Driver", u"bench.gpd", {u"bench.dxd"});
        if (!OpenContext(u"Bench", process, generated)) Die("opening the generated printer");
    }
    ~Machine() {
        // Either handle may be null if its OpenContext failed early or never ran. The handles are
        // closed before the files under root are removed, and the error_code overload keeps a
        // failed removal from throwing out of the destructor.
        if (sample.printer) ClosePrinter(sample.printer);
        if (generated.printer) ClosePrinter(generated.printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
    // Declared before the contexts, so it is destroyed after them; their description pointers come
    // from it.
    Zqpf::CDXDSingleton process;
    bool sampleReady = false;
    Context sample;
    Context generated;
};

// Built on the first call. The benchmarks call it before their timed loops, so installing the
// printers is not measured.
Machine& TheMachine() {
    static Machine machine;
    return machine;
}

// Both callers run this before Initialize. The manager receives pointers into the context, which
// therefore has to outlive it.
void Configure(Zqpf::CDeviceModelMgr& manager, Context& c) {
    manager.SetPrinterHandle(c.printer);
    manager.SetDescription(c.description);
    manager.SetCoreHelperUni(c.uni);
    manager.SetPublicModelSource(reinterpret_cast<DEVMODEW*>(c.devmode.data()));
}

// Each iteration builds a new manager, so none profits from an earlier start-up. The name listing
// and the manager's destruction are timed too, but the description and the helper are reused from
// the context.
void StartUp(benchmark::State& state, Context& c) {
    size_t features = 0;
    for (auto _ : state) {
        Zqpf::CDeviceModelMgr manager;
        Configure(manager, c);
        if (manager.Initialize(1) != S_OK) {
            // SkipWithError does not leave the loop by itself, so the break is needed to keep the
            // failed manager from being used.
            state.SkipWithError("Initialize failed");
            break;
        }
        manager.LoadSettings(c.printer, 4, true, false);
        std::vector<std::string> names;
        manager.GetFeatureNameList(names);
        features = names.size();
    }
    state.counters["features"] = static_cast<double>(features);
}

void BM_StartUpSampleModel(benchmark::State& state) {
    Machine& m = TheMachine();
    // Without this check a context that is empty or only half filled would reach the manager.
    if (!m.sampleReady) {
        state.SkipWithError("the sample model is not built or installs with errors");
        return;
    }
    StartUp(state, m.sample);
}
BENCHMARK(BM_StartUpSampleModel)->Unit(benchmark::kMillisecond);

void BM_StartUpGeneratedModel(benchmark::State& state) { StartUp(state, TheMachine().generated); }
BENCHMARK(BM_StartUpGeneratedModel)->Unit(benchmark::kMillisecond);

// One read of a tied feature of the generated model (through the GPD model
// and the option map) and of a stored one of the sample model.
void ReadOption(benchmark::State& state, Context& c, const char* feature) {
    Zqpf::CDeviceModelMgr manager;
    Configure(manager, c);
    if (manager.Initialize(1) != S_OK) {
        state.SkipWithError("Initialize failed");
        return;
    }
    manager.LoadSettings(c.printer, 4, true, false);
    std::string option;
    // This read outside the loop proves that the feature can be read, and lets first-use work and
    // the growth of the option string happen before the counter is sampled.
    if (manager.GetOptionString(feature, option) != S_OK) {
        state.SkipWithError("the feature cannot be read");
        return;
    }
    const long before = g_allocations.load();
    long reads = 0;
    for (auto _ : state) {
        manager.GetOptionString(feature, option);
        benchmark::DoNotOptimize(option.data());
        ++reads;
    }
    // The mean over all reads: 500 allocations in 1,000 reads give 0.5. The counter covers the
    // whole program, so anything else allocating during the loop is included. The test avoids a
    // division by zero.
    state.counters["allocs_per_read"] =
        reads ? static_cast<double>(g_allocations.load() - before) / reads : 0;
}

void BM_GetOptionStringSample(benchmark::State& state) {
    Machine& m = TheMachine();
    if (!m.sampleReady) {
        state.SkipWithError("the sample model is not built or installs with errors");
        return;
    }
    ReadOption(state, m.sample, "AccountMode");
}
BENCHMARK(BM_GetOptionStringSample);

void BM_GetOptionStringGenerated(benchmark::State& state) {
    // 100 lies within kGpdFeatures, so this feature keeps its GPD counterpart; one numbered above
    // 200 would have been dropped at start-up.
    ReadOption(state, TheMachine().generated, "F0100");
}
BENCHMARK(BM_GetOptionStringGenerated);

}  // namespace
