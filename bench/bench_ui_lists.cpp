// Combo boxes and list boxes of 100, 1,000 and 10,000 entries: the time to
// fill one (reported per entry, so a cost that grows with the size shows as
// a rising figure), to move through it with the keyboard, to pick its last
// row with the mouse (scrolled into view) and to draw an owner-drawn list
// scrolled to its end.  Fill iterations make and destroy their control.
// Build Release to read the figures.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_machine.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/window.h"

namespace {

HWND Parent() {
    static HWND parent = [] {
        benchmachine::MakeRoot("lists");
        pfui::SetMode(pfui::Mode::Lenient);
        return CreateWindowExW(0, u"PfWindow", u"Lists", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    }();
    return parent;
}

const std::vector<std::u16string>& Texts(int count) {
    static std::vector<std::u16string> texts;
    while (static_cast<int>(texts.size()) < count) {
        const std::string n = "Entry " + std::to_string(texts.size());
        texts.emplace_back(n.begin(), n.end());
    }
    return texts;
}

HWND Make(const char16_t* cls, DWORD style) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 150, 160, Parent(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(40)), nullptr, nullptr);
}

void Fill(HWND control, UINT add, int count) {
    const std::vector<std::u16string>& texts = Texts(count);
    for (int i = 0; i < count; ++i)
        SendMessageW(control, add, 0,
                     reinterpret_cast<LPARAM>(texts[static_cast<size_t>(i)].c_str()));
}

void PerEntry(benchmark::State& state, int count) {
    // Seconds per entry (printed with its SI prefix: "1.2u" is 1.2 us).
    state.counters["per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ComboFill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Texts(count);
    Parent();
    pfui::Reset();
    for (auto _ : state) {
        HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST);
        Fill(combo, CB_ADDSTRING, count);
        benchmark::DoNotOptimize(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        DestroyWindow(combo);
    }
    PerEntry(state, count);
}

void BM_ListFill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Texts(count);
    Parent();
    pfui::Reset();
    for (auto _ : state) {
        HWND list = Make(u"ListBox", LBS_NOTIFY);
        Fill(list, LB_ADDSTRING, count);
        DestroyWindow(list);
    }
    PerEntry(state, count);
}

// Down through every row of a closed combo (each step notifies the
// parent), then a mouse pick of the first and the last rows.
void BM_ComboScroll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    pfui::Reset();
    HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST);
    Fill(combo, CB_ADDSTRING, count);
    for (auto _ : state) {
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        for (int i = 1; i < count; ++i) SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
        pfui::Select(combo, 0);
        pfui::Select(combo, count - 1);
        pfui::Reset();
    }
    DestroyWindow(combo);
    PerEntry(state, count);
}

// An owner-drawn list scrolled to its end by a click on the last row, then
// drawn: only the rows in view are asked of the parent.
void BM_OwnerDrawnListScroll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    pfui::Reset();
    HWND list = Make(u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY);
    Fill(list, LB_ADDSTRING, count);
    for (auto _ : state) {
        pfui::Select(list, count - 1);
        benchmark::DoNotOptimize(PfDrawOwnerItems(list));
        pfui::Select(list, 0);
        benchmark::DoNotOptimize(PfDrawOwnerItems(list));
        pfui::Reset();
    }
    DestroyWindow(list);
    PerEntry(state, count);
}

BENCHMARK(BM_ComboFill)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFill)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComboScroll)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnerDrawnListScroll)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
