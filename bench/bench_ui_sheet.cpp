// The document sheet of the sample model opened and closed: the plug-in
// object made, the sheet played through the common property-sheet host with
// its first page shown, then cancelled.  The time is per open (ms); the
// counters are the windows, control objects and heap bytes left behind after
// 100 opens (all must stay flat).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/printcore.h"
#include "platform/spooler.h"
#include "ui/controls/ctrl_base.h"
#include "ui/entry/ui_plugin.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kPrinter = u"Larkfield LC-450";

void InstallSample() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const std::string root = benchmachine::MakeRoot("ui");
    const fs::path model = fs::path(KEL_BUILT_MODELS_DIR) / "lc450";
    const fs::path folder = benchmachine::DriverFolder(root);
    fs::create_directories(folder);
    const std::vector<std::u16string> files = {
        u"lc450.dxd",   u"lc450.ppd",    u"lc450media.dxdi", u"lc450kinds.dxdi",
        u"lc450.dxdt",  u"lc450.dxds",   u"lc450.cfg",       u"lc450str.dll",
        u"lc450ui.dll", u"lc450lay.dll", u"lc450.ddd",       u"lc450.cdd"};
    for (const std::u16string& file : files) {
        const std::string name(file.begin(), file.end());
        fs::copy_file(model / name, folder / name, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(model / "lc450.gpd", folder / "lc450.gpd", fs::copy_options::overwrite_existing);
    benchmachine::InstallPrinter(kPrinter, u"Larkfield LC-450 PCL6", u"lc450.gpd", files);
}

int CountTopLevelWindows() {
    int count = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, nullptr, nullptr))
        ++count;
    return count;
}

// One open and close of the document sheet.
void OpenAndClose(HANDLE printer, IUnknown* helper) {
    void* object = nullptr;
    Zqpf::UiGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object);
    auto* factory = static_cast<IClassFactory*>(object);
    void* instance = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUI, &instance);
    factory->Release();
    auto* plugin = static_cast<IPrintOemUI2*>(instance);
    plugin->PublishDriverInterface(helper);
    plugin->PublishDriverInterface(helper);
    PfCoreDriverSetPlugInDevMode(helper, printer, [plugin](DWORD mode, POEMDMPARAM param) {
        return plugin->DevMode(mode, param);
    });
    std::vector<BYTE> devmode;
    PfCoreDriverDefaultDevmode(helper, devmode);
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    std::u16string name = kPrinter;
    OEMUIPSPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    param.pPrinterName = name.data();
    param.pPublicDM = dm;
    param.pOEMDM = devmode.data() + dm->dmSize + PF_CORE_PRIVATE_SIZE;
    param.dwFlags = DM_USER_DEFAULT;
    HWND owner =
        pfui::BuildOwnerChain({{u"Printers", nullptr}, {u"Printing Preferences", nullptr}});
    pfui::Queue("cancel", [] { pfui::SheetCancel(); });
    {
        PfComPropSheetHost host(owner);
        host.Run(
            [plugin](PPROPSHEETUI_INFO info, LPARAM lParam) -> LONG {
                const LONG result = static_cast<LONG>(plugin->DocumentPropertySheets(info, lParam));
                return info->Reason == PROPSHEETUI_REASON_INIT ? 1 : result;
            },
            reinterpret_cast<LPARAM>(&param));
    }
    pfui::DestroyOwnerChain(owner);
    PfCoreDriverSetPlugInDevMode(helper, printer, {});
    plugin->Release();
}

void BM_OpenDocumentSheet(benchmark::State& state) {
    InstallSample();
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) benchmachine::Die("opening the printer");
    IUnknown* helper = nullptr;
    const std::u16string gpd = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\lc450.gpd";
    if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &helper)))
        benchmachine::Die("playing the core driver");
    pfui::SetMode(pfui::Mode::Lenient);
    // The first open fills the process-wide caches; growth is counted after.
    OpenAndClose(printer, helper);
    pfui::Reset();
    const int windows = CountTopLevelWindows();
    const size_t heap = mallinfo2().uordblks;
    for (auto _ : state) {
        OpenAndClose(printer, helper);
        // The driver's trace is a ring of its own; it is emptied so that
        // what stays is what the sheets leave.
        pfui::Reset();
    }
    state.counters["windows_left"] = CountTopLevelWindows() - windows;
    state.counters["controls_left"] = static_cast<double>(Zqpf::CCtrlBase::GetInstanceCount());
    state.counters["heap_growth_bytes"] =
        static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heap);
    helper->Release();
    ClosePrinter(printer);
}
BENCHMARK(BM_OpenDocumentSheet)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
