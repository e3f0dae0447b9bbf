// Nanoseconds per conversion, averaged over every selection that the lists offer.
#include "ColourCode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<Selection> AllSelections() {
    std::vector<Selection> all;
    for (int32_t a = 0; a < 9; ++a)
        for (int32_t b = 0; b < 10; ++b)
            for (int32_t c = 0; c < 12; ++c)
                for (int32_t d = 0; d < 7; ++d) all.push_back({a, b, c, d});
    return all;
}

template <typename Out, bool (*Convert)(Selection, Rounding, Out&)>
void BM_Convert(benchmark::State& state) {
    const std::vector<Selection> all = AllSelections();
    const Rounding rounding = state.range(0) ? Rounding::Preferred : Rounding::Actual;
    Out out{};
    for (auto _ : state) {
        for (const Selection& s : all) {
            benchmark::DoNotOptimize(Convert(s, rounding, out));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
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
