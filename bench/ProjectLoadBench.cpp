// Opening a project as every command opens one: a composition of layers that each name the next as
// their parent (a chain of parents as deep as the composition), beside a composition of as many
// layers without parents. Figures: layers per second (items); the chain opens within a small
// factor of the layers without parents, at every size.
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using nlohmann::json;

json Composition(int64_t layers, bool chain)
{
    json list = json::array();
    for (int64_t i = 0; i < layers; ++i) {
        json layer = {{"name", fmt::format("Layer {}", i)}, {"type", "null"}};
        if (chain && i + 1 < layers)
            layer["parent"] = fmt::format("Layer {}", i + 1);
        list.push_back(std::move(layer));
    }
    return {{"compositions", {{{"name", "Main"}, {"width", 64}, {"height", 64}, {"layers", std::move(list)}}}}};
}

// The effect the commands load; the project has no instance of it.
const brimlow::host::EffectModule& Effect()
{
    static const brimlow::host::EffectModule module(std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Brimlow.so");
    return module;
}

// Arguments: the number of layers, and 1 for a chain of parents (0: no parents). Each open goes
// into a new host, made and let go outside the time measured, after one open left untimed.
void OpenProject(benchmark::State& state)
{
    const int64_t layers = state.range(0);
    const bool chain = state.range(1) != 0;
    const json project = Composition(layers, chain);
    const auto open = [&](benchmark::State* timed) {
        auto host = std::make_unique<brimlow::host::Host>();
        auto runner = std::make_unique<brimlow::host::EffectRunner>(*host, Effect());
        if (timed != nullptr)
            timed->ResumeTiming();
        brimlow::host::LoadProject(project, "bench.json", *host, *runner);
        if (timed != nullptr)
            timed->PauseTiming();
    };
    open(nullptr); // the first open of a size grows the process's heap, which takes far longer
    for (auto _ : state) {
        state.PauseTiming();
        open(&state);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * layers);
    state.SetLabel(chain ? "a chain of parents" : "no parents");
}
BENCHMARK(OpenProject)
    ->ArgsProduct({{4000, 16000, 64000}, {0, 1}})
    ->ArgNames({"layers", "chain"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
