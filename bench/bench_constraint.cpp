// The constraint handler over a generated description of 200 stored
// features and 2,000 rules in 500 groups, read through the real
// device-model manager: one check and solve of a change that fires rules
// and solutions, one check of a change no rule names, and one refresh of all
// feature states.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_machine.h"
#include "framework/base/dxd_singleton.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 200;
constexpr int kOptions = 8;
constexpr int kGroups = 500;  // four rules each

std::string Name(int feature) {
    char text[16];
    std::snprintf(text, sizeof text, "F%03d", feature % kFeatures);
    return text;
}

// Two group shapes alternate.  A: a CHANGE rule with a solution (a
// condition in every other group, a ":" trigger in the rest), a list
// condition that holds for the defaults, an operand-less DIMOUT rule and a
// ":" NOTALLOW trigger.  B: a ":" NOTALLOW trigger, a single-option
// condition, a NORMAL condition and an operand-less HIDE rule.  Every
// feature starts at O1, so some of the states hold.
std::string GenerateDescription() {
    std::string out = "*% Generated constraint model\r\n*DXDSpecVersion: 1.2\r\n";
    for (int f = 0; f < kFeatures; ++f) {
        out += "*Feature: " + Name(f) +
               "\r\n{\r\n*OEMDataType: PRINTERDATA\r\n*InputType: PickOne\r\n*DataType: BYTE\r\n"
               "*DefaultOption: O1\r\n";
        for (int o = 1; o <= kOptions; ++o) out += "*Option: O" + std::to_string(o) + "\r\n";
        out += "}\r\n";
    }
    for (int g = 0; g < kGroups; ++g) {
        const std::string a = Name(g), b = Name(g * 7 + 3), c = Name(g * 13 + 5),
                          d = Name(g * 17 + 11), e = Name(g * 19 + 1);
        out += "*ConstraintsArray: G" + std::to_string(g) + "\r\n{\r\n";
        if (g % 2 == 0) {
            out += "*Constraint: (" + a + (g % 4 == 0 ? ".O2" : ":O2") + ",CHANGE," + b +
                   ".O3,WARNING_1)\r\n";
            out += "*Constraint: (" + c + ".LIST(O1,O2,O3))\r\n";
            out += "*Constraint: (" + d + ",DIMOUT,NONE)\r\n";
            out += "*Constraint: (" + e + ":O5,NOTALLOW,NONE,WARNING_2)\r\n";
        } else {
            out += "*Constraint: (" + a + ":O6,NOTALLOW,NONE,WARNING_3)\r\n";
            out += "*Constraint: (" + c + ".O1)\r\n";
            out += "*Constraint: (" + d + ".LIST(O1,O3),NORMAL,NONE)\r\n";
            out += "*Constraint: (" + e + ",HIDE,NONE)\r\n";
        }
        out += "}\r\n";
    }
    return out;
}

struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

struct Machine {
    Machine() {
        root = benchmachine::MakeRoot("constraint");
        const std::string folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        std::ofstream(folder + "cst.dxd", std::ios::binary) << GenerateDescription();
        std::ofstream(folder + "cst.gpd", std::ios::binary)
            << "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"cst.gpd\"\r\n*ModelName: \"Cst\"\r\n"
               "*MasterUnits: PAIR(600, 600)\r\n*PrinterType: PAGE\r\n";
        for (const char* f : {"render.dll", "ui.dll"}) std::ofstream(folder + f);
        benchmachine::InstallPrinter(u"Cst", u"Cst Driver", u"cst.gpd", {u"cst.dxd"});

        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        std::u16string name = u"Cst";
        if (!OpenPrinterW(name.data(), &printer, &defaults))
            benchmachine::Die("opening the printer");
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(printer);
        if (description == nullptr) benchmachine::Die("loading the description");
        const std::u16string gpd = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\cst.gpd";
        IUnknown* raw = nullptr;
        if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &raw))) {
            benchmachine::Die("making the core helper");
        }
        helper.reset(raw);
        if (FAILED(raw->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)))) {
            benchmachine::Die("asking for the Unidrv helper");
        }
        uni->Release();
        devmode.dmSize = sizeof(DEVMODEW);
        manager.SetCoreHelperUni(uni);
        manager.SetPublicModelSource(&devmode);
        manager.SetDescription(description);
        manager.SetPrinterHandle(printer);
        if (manager.Initialize(1) != S_OK) benchmachine::Die("Initialize");
        manager.LoadSettings(printer, 4, true, false);
        if (!manager.EnsureCstHandler()) benchmachine::Die("making the constraint handler");
    }
    ~Machine() {
        if (printer) ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
    HANDLE printer = nullptr;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    std::unique_ptr<IUnknown, ReleaseUnknown> helper;
    IPrintCoreHelperUni* uni = nullptr;
    DEVMODEW devmode{};
    Zqpf::CDeviceModelMgr manager;
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

void Solve(benchmark::State& state, const char* feature, const char* option) {
    Zqpf::ICstHandler* handler = TheMachine().manager.GetCstHandler();
    size_t entries = 0;
    bool solved = false;
    for (auto _ : state) {
        Zqpf::CFinalSolutionsInfo record;
        solved = Zqpf::CheckAndSolveConstraints(handler, nullptr, 0, feature, option, &record);
        entries = record.GetList().size();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["solved"] = solved ? 1 : 0;
}

// F000 to O2 fires CHANGE rules whose solutions fire further rules.
void BM_CheckAndSolveWithSolutions(benchmark::State& state) { Solve(state, "F000", "O2"); }
BENCHMARK(BM_CheckAndSolveWithSolutions)->Unit(benchmark::kMicrosecond);

// O8 is named by no rule: the cost of one full scan of the groups.
void BM_CheckAndSolveUnconstrained(benchmark::State& state) { Solve(state, "F000", "O8"); }
BENCHMARK(BM_CheckAndSolveUnconstrained)->Unit(benchmark::kMicrosecond);

void BM_RefreshFeatureStates(benchmark::State& state) {
    Zqpf::ICstHandler* handler = TheMachine().manager.GetCstHandler();
    for (auto _ : state) handler->RefreshFeatureStates();
    LONG dimmed = 0;
    for (int f = 0; f < kFeatures; ++f) {
        if (handler->GetFeatureState(Name(f)) >= Zqpf::kCstActionDimout) ++dimmed;
    }
    state.counters["dimmed_or_hidden"] = static_cast<double>(dimmed);
}
BENCHMARK(BM_RefreshFeatureStates)->Unit(benchmark::kMicrosecond);

}  // namespace
