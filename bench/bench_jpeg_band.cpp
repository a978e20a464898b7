// JPEG compression of one band image: a photo-like RGB band of a page at
// 600 dots per inch (4960 pixels wide, 128 rows) and its gray counterpart,
// staged through the band temporary file and read back, as the band output
// does for every eligible image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "render/pclxl/jpeg_band.h"

namespace {

constexpr DWORD kWidth = 4960;
constexpr DWORD kRows = 128;

// A machine of its own for the run, removed at exit.
struct BenchMachine {
    BenchMachine() {
        root = benchmachine::MakeRoot("jpeg");
        Zqpf::TempFileInit(&band, 0, nullptr);
    }
    ~BenchMachine() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    Zqpf::SpoolTempFile band;
};

BenchMachine& Machine() {
    static BenchMachine machine;
    return machine;
}

// Smooth gradients with a little texture, as a scanned photograph has.
std::vector<BYTE> Band(int components) {
    std::vector<BYTE> image(static_cast<size_t>(kWidth) * kRows * components);
    for (DWORD y = 0; y < kRows; ++y)
        for (DWORD x = 0; x < kWidth; ++x)
            for (int c = 0; c < components; ++c) {
                const int texture =
                    static_cast<int>(((x * 73 + y * 151 + c * 31) ^ (x * y)) % 17) - 8;
                const int level = static_cast<int>((x * (c + 1) / 24 + y) % 224) + 16 + texture;
                image[(static_cast<size_t>(y) * kWidth + x) * components + c] =
                    static_cast<BYTE>(std::clamp(level, 0, 255));
            }
    return image;
}

void CompressBand(benchmark::State& state, BYTE format, int components) {
    BenchMachine& machine = Machine();
    const std::vector<BYTE> rows = Band(components);
    std::vector<BYTE> buffer(rows.size());
    DWORD streamLength = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(rows.begin(), rows.end(), buffer.begin());
        state.ResumeTiming();
        BYTE colorCode = format;
        BYTE jpegState = 0;
        DWORD length = static_cast<DWORD>(buffer.size());
        if (Zqpf::JpegCompressBand(&machine.band, &colorCode, kWidth, kRows, &jpegState, &length,
                                   buffer.data()) != Zqpf::kJpegBandOk)
            benchmachine::Die("compressing the band");
        streamLength = length;
        benchmark::DoNotOptimize(buffer.data());
    }
    // Here, not at exit: the file's registry record needs the temporary-file
    // layer's process state, which may be gone by then.
    Zqpf::TempFileDelete(&machine.band);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(rows.size()));
    state.counters["stream_bytes"] = streamLength;
}

void BM_JpegBandRgb(benchmark::State& state) { CompressBand(state, Zqpf::kJpegBandFormatRgb, 3); }
void BM_JpegBandGray(benchmark::State& state) { CompressBand(state, 1, 1); }

BENCHMARK(BM_JpegBandRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBandGray)->Unit(benchmark::kMillisecond);

}  // namespace
