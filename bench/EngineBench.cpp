// Nanoseconds per conversion, averaged over every selection that the lists offer.
#include "ColourCode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Every combination of indexes, 9 x 10 x 12 x 7 = 7560 of them, made once outside the timed loop.
std::vector<Selection> AllSelections() {
    std::vector<Selection> all;
    // The value lists have the same lengths, so one set serves both directions.
    static_assert(
        engine::kBand1Count == engine::kTensCount && engine::kBand2Count == engine::kOnesCount &&
        engine::kBand3Count == engine::kExpCount && engine::kBand4Count == engine::kInputTolCount);
    for (int32_t a = 0; a < engine::kBand1Count; ++a)
        for (int32_t b = 0; b < engine::kBand2Count; ++b)
            for (int32_t c = 0; c < engine::kBand3Count; ++c)
                for (int32_t d = 0; d < engine::kBand4Count; ++d) all.push_back({a, b, c, d});
    return all;
}

// Convert is a template argument, so the call under test is direct and not through a pointer at
// run time.
template <typename Out, bool (*Convert)(Selection, Rounding, Out&)>
void BM_Convert(benchmark::State& state) {
    const std::vector<Selection> all = AllSelections();
    const Rounding rounding = state.range(0) ? Rounding::Preferred : Rounding::Actual;
    Out out{};
    for (auto _ : state) {
        for (const Selection& s : all) {
            // Nothing reads the results, so these two lines keep the call and its writes to out
            // from being optimised away.
            benchmark::DoNotOptimize(Convert(s, rounding, out));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
    // kIsRate divides the count by the time and kInvert turns that over: 7560 conversions in 756
    // us give 100 ns each.
    state.counters["ns_per_conversion"] =
        benchmark::Counter(static_cast<double>(state.iterations() * all.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Convert<ResistanceTexts, ColourCodeToResistance>)
    ->Name("ColourCodeToResistance")
    ->ArgName("preferred")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_Convert<BandNames, ResistanceToColourCode>)
    ->Name("ResistanceToColourCode")
    ->ArgName("preferred")
    ->Arg(0)
    ->Arg(1);

}  // namespace
