// One 600 dpi A4 photograph (24 bits a pixel) through the image output of
// the render engine, in this process: rows taken out of the surface,
// colour-classified, and sent as JPEG bands (the raster compression setting
// 2) or as delta-row bands (the sample printer's setting).  Counters:
// seconds an image, bytes an image, and the ratio to the same pixels
// compressed by the JPEG library at the bands' quality.  The whole print
// road of the same page is bench_image_print.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_machine.h"
#include "bench_support.h"
#include "platform/files.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pclxl/jpeg_band.h"
#include "render/pclxl/raster_image.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;

struct Photo {
    std::vector<BYTE> bgr;
    SURFOBJ so{};
    size_t reference = 0;
    Photo() {
        bgr = benchsupport::Photograph(kWidth, kHeight, true);
        so.sizlBitmap = SIZEL{kWidth, kHeight};
        so.iBitmapFormat = BMF_24BPP;
        so.iType = STYPE_BITMAP;
        so.pvBits = so.pvScan0 = bgr.data();
        so.lDelta = kWidth * 3;
        // The reference: the same pixels through the JPEG library at the
        // bands' quality.
        reference = benchsupport::CompressJpeg(bgr.data(), kWidth, kHeight, JCS_EXT_BGR,
                                               Zqpf::kJpegBandQuality)
                        .size();
    }
};

Photo& ThePhoto() {
    static Photo photo;
    return photo;
}

void SendPhoto(benchmark::State& state, WORD bandKind) {
    static const std::string root = benchmachine::MakeRoot("image-bands");
    Photo& photo = ThePhoto();
    double seconds = 0, bytes = 0;
    for (auto _ : state) {
        Zqpf::RenderPDEV pdev;
        Zqpf::InitRenderPDEV(&pdev);
        pdev.output = std::make_unique<Zqpf::OutputStream>();
        Zqpf::OutputStreamInit(pdev.output.get(), nullptr);
        if (Zqpf::OutputOpenFile(pdev.output.get(), u"C:\\photo.pxl") != 0 ||
            Zqpf::CreateBandTempFile(&pdev) != 0) {
            state.SkipWithError("no output");
            return;
        }
        pdev.imageOutput->bandKind = bandKind;
        Zqpf::ImageBlit blit;
        blit.source = &photo.so;
        blit.width = kWidth;
        blit.height = kHeight;
        blit.destination = RECTL{0, 0, kWidth, kHeight};
        blit.sourceCopy = true;
        const auto start = std::chrono::steady_clock::now();
        const int sent = Zqpf::SendImage(&pdev, blit);
        Zqpf::OutputFlush(pdev.output.get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sent != 1) {
            state.SkipWithError("the image was not sent");
            return;
        }
        Zqpf::OutputClose(pdev.output.get());
        bytes = static_cast<double>(std::filesystem::file_size(PfHostPath(u"C:\\photo.pxl")));
    }
    state.counters["s_per_image"] = seconds / static_cast<double>(state.iterations());
    state.counters["bytes_per_image"] = bytes;
    state.counters["ratio_to_libjpeg"] = bytes / static_cast<double>(photo.reference);
}

void BM_PhotographAsJpegBands(benchmark::State& state) { SendPhoto(state, Zqpf::kBandKindJpeg); }
void BM_PhotographAsDeltaRowBands(benchmark::State& state) {
    SendPhoto(state, Zqpf::kBandKindRaster);
}

BENCHMARK(BM_PhotographAsJpegBands)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotographAsDeltaRowBands)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
