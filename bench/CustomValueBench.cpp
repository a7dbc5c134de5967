// A ramp's text form at the sizes an editor makes: each event of the Ramp editor reads the whole
// text of the ramp it edits and writes it again, and the host prints it. Figures: keys a second
// (items), text bytes a second (bytes). "library" reads the same text as the JSON library reads
// it (a blank in front keeps it from the reading of the written form), for comparison.
#include "PluginBase/Ramp.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// A ramp of `count` keys spread over [0, 1], as dropped keys lie.
qe::Ramp RampOf(int64_t count)
{
    qe::Ramp ramp;
    auto& keys = ramp.GetKeys();
    keys.clear();
    for (int64_t key = 0; key < count; ++key)
        keys.emplace(static_cast<float>(key) / static_cast<float>(count),
                     0.8125f - static_cast<float>(key % 7) * 0.01f);
    return ramp;
}

void Write(benchmark::State& state)
{
    const qe::Ramp ramp = RampOf(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = ramp.ToString();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void Read(benchmark::State& state, bool library)
{
    std::string text(library ? 1 : 0, ' ');
    text += RampOf(state.range(0)).ToString();
    qe::Ramp ramp;
    for (auto _ : state) {
        ramp.FromString(text);
        benchmark::DoNotOptimize(ramp);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

BENCHMARK(Write)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, written, false)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, library, true)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
