// The settings object over a generated description of realistic size: its
// construction when the layouts must be built from the description (a new
// or updated driver) and when they come from their printer-data caches (every
// later construction), and one write and one read of every feature.  The
// description is loaded through the process-wide description cache, as the
// plug-ins load it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/private_devmode.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 900;
constexpr int kOptions = 8;

// The storage-kind words of the description, one kind after the other.
const char* const kKindLines[9][2] = {
    {"OEMDM_MUST", nullptr},
    {"PRINTERDATA", nullptr},
    {"EXTERNAL", "*Featuretype: DOC_PROPERTY"},
    {"EXTERNAL", "*Featuretype: PRINTER_PROPERTY"},
    {"EXTERNAL", "*Featuretype: POPUP"},
    {"OEMDM", nullptr},
    {"TEMPORARY", nullptr},
    {"EXTERNAL_PRINTERDATA", "*FeatureProperty: DEVICE_OPTIONS"},
    {"EXTERNAL_PRINTERDATA", "*FeatureProperty: DEVICE_COMMUNICATION"},
};

// Feature f: storage kind f % 9, value type by f % 6 (PickOne options, a
// number, a text, a flag, a byte array).
struct Value {
    const char* dataType;
    bool pickOne;
    const char* text;
};
const Value kValues[6] = {
    {"BYTE", true, "O5"},      {"WORD", false, "1234"},  {"STR(32)", false, "Some text value"},
    {"DWORD", false, "70000"}, {"BOOL", false, "False"}, {"BYTE(8)", false, "0102030405060708"},
};

std::string FeatureName(int f) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d", f);
    return name;
}

std::string GenerateDescription() {
    std::string out = "*% Generated settings model\r\n*RegSubKey: \"Vendor\\Settings\"\r\n";
    char line[128];
    for (int f = 0; f < kFeatures; ++f) {
        const Value& v = kValues[f % 6];
        out += "*Feature: " + FeatureName(f) + "\r\n{\r\n";
        out += std::string("*OEMDataType: ") + kKindLines[f % 9][0] + "\r\n";
        if (kKindLines[f % 9][1]) out += std::string(kKindLines[f % 9][1]) + "\r\n";
        out += std::string("*DataType: ") + v.dataType + "\r\n";
        if (v.pickOne) out += "*InputType: PickOne\r\n";
        std::snprintf(line, sizeof line, "*DMOrder: %d\r\n", kFeatures - f);
        out += line;
        out += "*DefaultOption: O1\r\n";
        for (int o = 1; o <= kOptions; ++o) {
            std::snprintf(line, sizeof line, "*Option: O%d\r\n{\r\n*Name: \"Option %d\"\r\n}\r\n",
                          o, o);
            out += line;
        }
        out += "}\r\n";
    }
    return out;
}

// A machine of its own with one printer of the generated driver; removed at
// exit.
struct BenchPrinter {
    BenchPrinter() {
        root = benchmachine::MakeRoot("settings");
        const std::string folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        std::ofstream(folder + "model.dxd", std::ios::binary) << GenerateDescription();
        for (const char* f : {"render.dll", "model.gpd", "ui.dll"}) std::ofstream(folder + f);
        benchmachine::InstallPrinter(u"Settings", u"Settings Driver", u"model.gpd", {u"model.dxd"});
        std::u16string printerName = u"Settings";
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        if (!OpenPrinterW(printerName.data(), &printer, &defaults)) std::abort();
        description = process.GetDescription(printer);
        if (description == nullptr) std::abort();
    }
    ~BenchPrinter() {
        ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
    HANDLE printer = nullptr;
    Zqpf::CDXDSingleton process;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
};

BenchPrinter& Printer() {
    static BenchPrinter printer;
    return printer;
}

// A DEVMODE whose private block holds the kind-0 layout.
std::vector<BYTE> MakeDevmode(DWORD dataSize) {
    const DWORD blockSize = (Zqpf::kPrivateDevmodeHeaderSize + dataSize + 3) & ~3u;
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + blockSize, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = static_cast<WORD>(blockSize);
    BYTE* block = bytes.data() + sizeof(DEVMODEW);
    std::memcpy(block, &blockSize, 4);
    std::memcpy(block + 4, &Zqpf::kPrivateDevmodeSignature, 4);
    return bytes;
}

void BM_BuildSettingsFromDescription(benchmark::State& state) {
    BenchPrinter& p = Printer();
    for (auto _ : state) {
        state.PauseTiming();
        // A stale identifier: every layout is built again and cached.
        Zqpf::DeletePrinterDataValue(p.printer, u"", u"FeatureDataCache_ID");
        p.description->SetSourceHash(p.description->GetSourceHash() + 1);
        state.ResumeTiming();
        Zqpf::CPrinterDriverSettings settings(p.description, p.printer, nullptr);
        benchmark::DoNotOptimize(settings.GetStore(0)->GetDataSize());
    }
    state.counters["features"] = kFeatures;
}
BENCHMARK(BM_BuildSettingsFromDescription)->Unit(benchmark::kMillisecond);

void BM_BuildSettingsFromCache(benchmark::State& state) {
    BenchPrinter& p = Printer();
    { Zqpf::CPrinterDriverSettings warmUp(p.description, p.printer, nullptr); }
    for (auto _ : state) {
        Zqpf::CPrinterDriverSettings settings(p.description, p.printer, nullptr);
        benchmark::DoNotOptimize(settings.GetStore(0)->GetDataSize());
    }
}
BENCHMARK(BM_BuildSettingsFromCache)->Unit(benchmark::kMillisecond);

// One write and one read of every feature, kind 0 through a DEVMODE.
void BM_WriteAndReadEveryFeature(benchmark::State& state) {
    BenchPrinter& p = Printer();
    Zqpf::CPrinterDriverSettings settings(p.description, p.printer, nullptr);
    std::vector<BYTE> devmode = MakeDevmode(settings.GetStore(0)->GetDataSize());
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const DWORD size = static_cast<DWORD>(devmode.size());
    std::vector<std::string> names;
    for (int f = 0; f < kFeatures; ++f) names.push_back(FeatureName(f));
    for (auto _ : state) {
        for (int f = 0; f < kFeatures; ++f) {
            if (settings.SetOption(dm, size, names[f].c_str(), kValues[f % 6].text) != S_OK)
                state.SkipWithError("a value was refused");
            const char* text = nullptr;
            if (settings.GetOption(dm, size, names[f].c_str(), &text) != S_OK)
                state.SkipWithError("a value could not be read");
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}
BENCHMARK(BM_WriteAndReadEveryFeature)->Unit(benchmark::kMicrosecond);

}  // namespace
