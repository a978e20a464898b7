// Images and many small shapes through the whole print road: `kelhost
// print` of a 600 dpi A4 photograph given as a JPEG document (decoded,
// drawn through the printer's device context, the graphics engine and the
// render plug-in into a spooler job), and of a page of 10,000 small filled
// shapes.  Counters: seconds a page, bytes a page and, for the photograph,
// the page's bytes against the same pixels compressed by cjpeg at the JPEG
// quality of the job's bands (by the JPEG library in this process when
// cjpeg is not installed).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The platform's TRUE and FALSE come first: the JPEG library's
// configuration header defines them only where they are not defined yet.
#include "platform/types.h"

#include <jpeglib.h>

#include "bench_support.h"
#include "kelhost_run.h"

namespace {

const char kPrinter[] = "Larkfield LC-450";
constexpr int kWidth = 4960;  // A4 at 600 dpi
constexpr int kHeight = 7016;
constexpr int kBandQuality = 83;  // the quality of the job's JPEG bands

int RunKelhost(const std::string& root, const std::vector<std::string>& args, std::string* out) {
    const benchhost::Run run = benchhost::RunKelhost(root, args);
    if (out != nullptr) *out = run.out;
    return run.exitCode;
}

// Compresses RGB rows with the JPEG library, into `path` unless it is
// empty; the stream's size.
size_t WriteJpeg(const std::vector<unsigned char>& rgb, int quality, const std::string& path) {
    const std::vector<unsigned char> stream =
        benchsupport::CompressJpeg(rgb.data(), kWidth, kHeight, JCS_RGB, quality);
    if (!path.empty()) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()),
                  static_cast<std::streamsize>(stream.size()));
    }
    return stream.size();
}

// The pixels the driver is given: the JPEG document decoded again.
std::vector<unsigned char> Decode(const std::string& path) {
    std::vector<unsigned char> rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return rgb;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb.resize(static_cast<size_t>(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            rgb.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return rgb;
}

struct Machine : benchhost::SampleRoot {
    std::string photo;
    double referenceBytes = 0;
    bool referenceByCjpeg = false;
    Machine() : SampleRoot("image") {
        photo = root + "/photo.jpg";
        WriteJpeg(benchsupport::Photograph(kWidth, kHeight, false), 95, photo);
        // The reference: the decoded pixels at the bands' quality.
        const std::vector<unsigned char> pixels = Decode(photo);
        const std::string ppm = root + "/photo.ppm", ref = root + "/reference.jpg";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
            out.write(reinterpret_cast<const char*>(pixels.data()),
                      static_cast<std::streamsize>(pixels.size()));
        }
        const std::string command = "cjpeg -quality " + std::to_string(kBandQuality) + " '" + ppm +
                                    "' > '" + ref + "' 2>/dev/null";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(ref, std::ios::binary | std::ios::ate);
            referenceBytes = static_cast<double>(in.tellg());
            referenceByCjpeg = referenceBytes > 0;
        }
        if (!referenceByCjpeg)
            referenceBytes = static_cast<double>(WriteJpeg(pixels, kBandQuality, ""));
    }
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

double BytesOf(const std::string& json) {
    const size_t at = json.find("\"bytes\": ");
    return at == std::string::npos ? 0 : std::stod(json.substr(at + 9));
}

void PrintPage(benchmark::State& state, const std::string& file, double* bytes) {
    Machine& machine = TheMachine();
    double seconds = 0;
    for (auto _ : state) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        const int exit = RunKelhost(machine.root, {"print", kPrinter, file, "--json"}, &out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (exit != 0) {
            state.SkipWithError("kelhost print failed");
            return;
        }
        *bytes = BytesOf(out);
    }
    state.counters["s_per_page"] = seconds / static_cast<double>(state.iterations());
    state.counters["bytes_per_page"] = *bytes;
}

void BM_PhotographPage(benchmark::State& state) {
    Machine& machine = TheMachine();
    double bytes = 0;
    PrintPage(state, machine.photo, &bytes);
    state.counters["reference_bytes"] = machine.referenceBytes;
    state.counters["ratio_to_reference"] =
        machine.referenceBytes > 0 ? bytes / machine.referenceBytes : 0;
    state.counters["reference_is_cjpeg"] = machine.referenceByCjpeg ? 1 : 0;
}

void BM_TenThousandShapes(benchmark::State& state) {
    Machine& machine = TheMachine();
    const std::string file = machine.root + "/shapes.kds";
    {
        std::ofstream out(file);
        out << "document Shapes\npage\npen 0 #000000 null\n";
        for (int i = 0; i < 10000; ++i) {
            const int x = 200 + (i % 100) * 45, y = 200 + (i / 100) * 65;
            out << "brush solid #"
                << (i % 3 == 0   ? "C00000"
                    : i % 3 == 1 ? "00A000"
                                 : "202020")
                << "\n"
                << (i % 2 == 0 ? "rectangle " : "ellipse ") << x << " " << y << " " << x + 30 << " "
                << y + 40 << "\n";
        }
    }
    double bytes = 0;
    PrintPage(state, file, &bytes);
}

BENCHMARK(BM_PhotographPage)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandShapes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
