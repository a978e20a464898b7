// Description parsing and compiling: a generated description of realistic
// size (about 1 MB of text, a thousand features with eight options each) is
// parsed and compiled, and its compiled image loaded back, as a process does
// without and with a valid cache file.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_machine.h"
#include "dxd_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "platform/machine.h"

namespace {

// A machine of its own for the run, removed at exit.
struct BenchMachine {
    // Writes the text, then compiles it once into kImage, so that the two benchmarks that start
    // from the image have their input whichever benchmarks are selected.
    BenchMachine() {
        root = benchmachine::MakeRoot("dxd");
        // The host folder behind C:\bench, the path through which the description code opens the
        // same files.
        std::filesystem::create_directories(root + "/c/bench");
        text = dxdbench::GenerateDescription(dxdbench::kFeatures, dxdbench::kOptions);
        // The temporary stream closes at the end of the statement, so the text is complete on disk
        // before the tree reads it.
        std::ofstream(root + "/c/bench/model.dxd", std::ios::binary) << text;
        Zqpf::CDxdTree tree(kText);
        auto image = Zqpf::CDxdImage::Build(tree.GetRootNode());
        if (!image || !image->WriteFile(kImage)) std::abort();
        imageSize = image->GetBytes().size();
    }
    ~BenchMachine() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The paths can be named without an instance, but the files exist only once Machine() has run,
    // so each benchmark calls it first.
    static constexpr const char16_t* kText = u"C:\\bench\\model.dxd";
    static constexpr const char16_t* kImage = u"C:\\bench\\model.dxdb";
    std::string root;
    std::string text;
    size_t imageSize = 0;
};

BenchMachine& Machine() {
    static BenchMachine machine;
    return machine;
}

// Each iteration builds the tree anew from the path, so reading the file and destroying the tree
// are part of the time.
void BM_ParseText(benchmark::State& state) {
    BenchMachine& m = Machine();
    for (auto _ : state) {
        Zqpf::CDxdTree tree(BenchMachine::kText);
        benchmark::DoNotOptimize(tree.GetRootNode());
    }
    // Throughput counts source text: 10 iterations over 1,000,000 bytes report 10,000,000 bytes
    // processed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.text.size()));
}

// Does the work of BM_ParseText plus Build, so the difference between the two times is roughly the
// cost of compiling. The image stays in memory; writing it is not timed.
void BM_ParseAndCompile(benchmark::State& state) {
    BenchMachine& m = Machine();
    for (auto _ : state) {
        Zqpf::CDxdTree tree(BenchMachine::kText);
        auto image = Zqpf::CDxdImage::Build(tree.GetRootNode());
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.text.size()));
    state.counters["text_bytes"] = static_cast<double>(m.text.size());
    state.counters["image_bytes"] = static_cast<double>(m.imageSize);
}

void BM_LoadImage(benchmark::State& state) {
    BenchMachine& m = Machine();
    for (auto _ : state) {
        auto image = Zqpf::CDxdImage::LoadFile(BenchMachine::kImage);
        // A null image is caught before IsValid is called on it.
        if (!image || !image->IsValid()) state.SkipWithError("the image does not load");
        benchmark::DoNotOptimize(image.get());
    }
    // The rate is over image bytes, not text bytes, so compare this benchmark with the parsing
    // ones by time and not by throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.imageSize));
}

// Uses the same constructor as BM_ParseText but gives it the compiled file, so the result is again
// a node tree, where BM_LoadImage stops at the image.
void BM_MergeImageIntoTree(benchmark::State& state) {
    BenchMachine& m = Machine();
    for (auto _ : state) {
        Zqpf::CDxdTree tree(BenchMachine::kImage);
        benchmark::DoNotOptimize(tree.GetRootNode());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.imageSize));
}

BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeImageIntoTree)->Unit(benchmark::kMillisecond);

}  // namespace
