// The preview pictures redrawn: the page-layout preview (a bitmap of the
// sample's layout library made transparent by its magenta pixels, laid on
// the captured background and stretched to the screen), the
// image-settings preview (the same, after its 256-colour table is
// recoloured by the settings) and the finishing preview composed from its
// layers.  1,000 redraws each; the time column is in milliseconds per
// redraw.  Build Release to read it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_machine.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/raster.h"
#include "platform/window.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/featurecontrols/previews/finishing_preview.h"
#include "ui/featurecontrols/previews/image_settings_preview.h"

namespace {

using namespace Zqpf;

HMODULE Pictures() {
    static HMODULE module = [] {
        const std::string root = benchmachine::MakeRoot("pictures");
        const std::string folder = benchmachine::DriverFolder(root);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(KEL_BUILT_MODELS_DIR) + "/lc450/lc450lay.dll",
                                   folder + "lc450lay.dll");
        HMODULE loaded =
            LoadLibraryExW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\lc450lay.dll", nullptr,
                           LOAD_LIBRARY_AS_DATAFILE);
        if (loaded == nullptr) benchmachine::Die("loading the layout library");
        return loaded;
    }();
    return module;
}

// A picture control over one bitmap of the library, in its own window.
template <typename Base>
class Preview : public Base {
  public:
    explicit Preview(LONG id) : Base(nullptr, nullptr, nullptr, "BMP_Bench"), id_(id) {
        this->m_window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60,
                                         nullptr, nullptr, nullptr, nullptr);
    }
    ~Preview() override { DestroyWindow(this->m_window); }
    LONG GetBitmapID() override { return id_; }
    HMODULE FindBitmapModule(LONG) override { return Pictures(); }

  private:
    LONG id_;
};

template <typename Base>
void Redraw(benchmark::State& state, LONG id) {
    Pictures();
    Preview<Base> preview(id);
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateCompatibleBitmap(GetDC(nullptr), 64, 64);
    SelectObject(target, surface);
    for (auto _ : state) {
        preview.ClearLayers();
        preview.GetLayersForTest().push_back(
            std::make_unique<BitmapLayer>(BitmapLayer{id, 0, 0, 1}));
        preview.DrawLayers(target, preview.GetLayers());
        benchmark::DoNotOptimize(GetPixel(target, 10, 10));
    }
    if (preview.GetDrawnWidth() == 0) state.SkipWithError("the picture was not drawn");
    DeleteDC(target);
    DeleteObject(surface);
}

void BM_NupPreviewRedraw(benchmark::State& state) { Redraw<CBitmapCtrl>(state, 40548); }
void BM_ImageSettingsPreviewRedraw(benchmark::State& state) {
    Redraw<CBitmapCtrl_ImageSettingsPreview>(state, 28400);
}

BENCHMARK(BM_NupPreviewRedraw)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageSettingsPreviewRedraw)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The finishing preview of a two-sided colour page stapled at a corner:
// its layers laid on magenta, then shown through the mask.
class FinishingPreview : public CFinishingBitmap {
  public:
    FinishingPreview() : CFinishingBitmap(nullptr, nullptr, nullptr, "BMP_Bench") {
        m_window =
            CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, kFinishingPictureWidth,
                            kFinishingPictureHeight, nullptr, nullptr, nullptr, nullptr);
    }
    ~FinishingPreview() override { DestroyWindow(m_window); }
    HMODULE FindBitmapModule(LONG) override { return Pictures(); }
    bool BuildLayers() override {
        FinishingState s;
        s.orientation = s.sheetOrientation = 1;
        s.pagesPerSheet = 1;
        s.duplex = 2;
        s.stapleCode = 2;
        s.collate = 1;
        s.bannerSheet = 2;
        s.posterMode = 0x0404;
        std::vector<BitmapLayer> layers;
        const bool built = BuildFinishingLayers(s, "PCL", layers);
        for (const BitmapLayer& layer : layers)
            m_layers.push_back(std::make_unique<BitmapLayer>(layer));
        return built;
    }
};

void BM_FinishingPreviewRedraw(benchmark::State& state) {
    Pictures();
    FinishingPreview preview;
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP surface =
        CreateCompatibleBitmap(GetDC(nullptr), kFinishingPictureWidth, kFinishingPictureHeight);
    SelectObject(target, surface);
    for (auto _ : state) {
        preview.ClearLayers();
        preview.CollectLayers();
        preview.DrawLayers(target, preview.GetLayers());
        benchmark::DoNotOptimize(GetPixel(target, 100, 20));
    }
    if (GetPixel(target, 95, 15) != RGB(64, 64, 64)) state.SkipWithError("the sheet was not drawn");
    DeleteDC(target);
    DeleteObject(surface);
}

BENCHMARK(BM_FinishingPreviewRedraw)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
