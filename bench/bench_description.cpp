// Loading a printer's description through the process-wide cache: a cold
// load (parse, compile, write the cache file), a warm load (from the cache
// file, as every later process does) next to a plain read of the cache
// file, and the cost of the lookups callers make most.  The description is
// the generated one of the parser's benchmark, installed as a printer's
// driver.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_machine.h"
#include "dxd_description.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_singleton.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

namespace fs = std::filesystem;

// A machine of its own with one printer whose driver's description is the
// generated one; removed at exit.
struct BenchPrinter {
    BenchPrinter() {
        root = benchmachine::MakeRoot("description");
        folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        std::ofstream(folder + "model.dxd", std::ios::binary)
            << dxdbench::GenerateDescription(dxdbench::kFeatures, dxdbench::kOptions);
        std::ofstream(folder + "model.cfg", std::ios::binary)
            << "[Bench_Driver]\r\nDuplex.default=duplex_long\r\n";
        for (const char* f : {"render.dll", "model.gpd", "ui.dll"}) std::ofstream(folder + f);
        benchmachine::InstallPrinter(u"Bench", u"Bench Driver", u"model.gpd",
                                     {u"model.dxd", u"model.cfg"});
        std::u16string printerName = u"Bench";
        if (!OpenPrinterW(printerName.data(), &printer, nullptr)) std::abort();
        cacheFile = folder + "Bench Driver.dxdc";
    }
    ~BenchPrinter() {
        ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void RemoveCache() {
        std::error_code ec;
        fs::remove(cacheFile, ec);
    }

    std::string root, folder, cacheFile;
    HANDLE printer = nullptr;
};

BenchPrinter& Printer() {
    static BenchPrinter printer;
    return printer;
}

void BM_ColdLoad(benchmark::State& state) {
    BenchPrinter& p = Printer();
    for (auto _ : state) {
        state.PauseTiming();
        p.RemoveCache();
        state.ResumeTiming();
        Zqpf::CDXDSingleton process;
        benchmark::DoNotOptimize(process.GetDescription(p.printer));
    }
}
BENCHMARK(BM_ColdLoad)->Unit(benchmark::kMillisecond);

void BM_WarmLoad(benchmark::State& state) {
    BenchPrinter& p = Printer();
    p.RemoveCache();
    Zqpf::CDXDSingleton{}.GetDescription(p.printer);
    for (auto _ : state) {
        Zqpf::CDXDSingleton process;
        benchmark::DoNotOptimize(process.GetDescription(p.printer));
        if (process.GetParseCount() != 0) state.SkipWithError("the cache was not used");
    }
    state.counters["cache_bytes"] = static_cast<double>(fs::file_size(p.cacheFile));
}
BENCHMARK(BM_WarmLoad)->Unit(benchmark::kMillisecond);

// What a warm load cannot do without: reading and checking the cache file.
void BM_ReadCacheFile(benchmark::State& state) {
    BenchPrinter& p = Printer();
    Zqpf::CDXDSingleton{}.GetDescription(p.printer);
    const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Bench Driver.dxdc";
    for (auto _ : state) benchmark::DoNotOptimize(Zqpf::CDxdImage::LoadFile(path));
}
BENCHMARK(BM_ReadCacheFile)->Unit(benchmark::kMillisecond);

// A description already held: what every later request of the process costs.
void BM_RequestHeldDescription(benchmark::State& state) {
    BenchPrinter& p = Printer();
    Zqpf::CDXDSingleton process;
    process.GetDescription(p.printer);
    for (auto _ : state) benchmark::DoNotOptimize(process.GetDescription(p.printer));
}
BENCHMARK(BM_RequestHeldDescription)->Unit(benchmark::kMicrosecond);

struct Loaded {
    Loaded() { description = process.GetDescription(Printer().printer); }
    Zqpf::CDXDSingleton process;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
};

Loaded& Held() {
    static Loaded loaded;
    return loaded;
}

void BM_FeatureLookup(benchmark::State& state) {
    Zqpf::CDeviceDescription_PlugIn* d = Held().description;
    Zqpf::DxdEntryRef ref;
    d->FindEntry(nullptr, &ref, "*Feature:", "F0001");  // builds the index
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->FindEntry(nullptr, &ref, "*Feature:", "F0777"));
    }
}
BENCHMARK(BM_FeatureLookup);

void BM_OptionLookup(benchmark::State& state) {
    Zqpf::CDeviceDescription_PlugIn* d = Held().description;
    Zqpf::DxdEntryRef feature, option;
    d->FindEntry(nullptr, &feature, "*Feature:", "F0777");
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->FindEntry(&feature, &option, "*Option:", "O7"));
    }
}
BENCHMARK(BM_OptionLookup);

void BM_NthValueLookup(benchmark::State& state) {
    Zqpf::CDeviceDescription_PlugIn* d = Held().description;
    Zqpf::DxdEntryRef feature;
    d->FindEntry(nullptr, &feature, "*Feature:", "F0777");
    const char* text = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->GetNthValue(&feature, &text, nullptr, "*DefaultOption:", 0));
    }
}
BENCHMARK(BM_NthValueLookup);

void BM_CachedValueArray(benchmark::State& state) {
    Zqpf::CDeviceDescription_PlugIn* d = Held().description;
    Zqpf::DxdEntryRef feature;
    d->FindEntry(nullptr, &feature, "*Feature:", "F0777");
    const char* const* array = nullptr;
    DWORD count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            d->GetValueArrayCached(&feature, &array, &count, "*Option:", false));
    }
}
BENCHMARK(BM_CachedValueArray);

}  // namespace
