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
#include "constraint_model.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 200;
constexpr int kOptions = 8;
constexpr int kGroups = 500;  // four rules each

// Two group shapes alternate; the CHANGE rule of the first has a condition
// in every other group, a ":" trigger in the rest.
constexpr benchcst::ModelShape kShape{kFeatures, kOptions, kGroups, 3, true};

std::string Name(int feature) { return benchcst::FeatureName(kShape, feature); }

struct Machine : benchcst::ModelPrinter {
    Machine() {
        root = benchmachine::MakeRoot("constraint");
        Start(root, "cst", u"Cst", benchcst::GenerateModel(kShape));
    }
    ~Machine() {
        Close();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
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
