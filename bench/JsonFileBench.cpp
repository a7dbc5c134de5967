// Reading a large project file as the host reads every JSON file (projects, dumps, registration
// data): a composition whose effect keys many parameters at every frame, with a custom value in
// its flat form (a long hex text). Figures: file megabytes per second (bytes).
#include "BrimlowHost/files/ReadFile.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The file, written once and removed when the benchmarks end.
class ProjectFile {
public:
    explicit ProjectFile(int frames)
        : mPath(fs::temp_directory_path() / ("brimlow-json-bench-" + std::to_string(::getpid()) + ".json"))
    {
        nlohmann::json parameters = nlohmann::json::object();
        for (int parameter = 0; parameter < 40; ++parameter) {
            nlohmann::json keys = nlohmann::json::array();
            for (int frame = 0; frame < frames; ++frame)
                keys.push_back({{"time", frame / 30.0}, {"value", {frame * 0.25, parameter * 1.5, -frame * 0.125}}});
            parameters["Parameter " + std::to_string(parameter)] = {{"keyframes", keys}};
        }
        std::string flat;
        for (int byte = 0; byte < (4 << 20); ++byte)
            flat += "0123456789abcdef"[byte % 16];
        parameters["1 Color Ramp"] = {{"flat", flat}};
        const nlohmann::json project = {
            {"footage", nlohmann::json::array()},
            {"compositions",
             {{{"name", "Main"}, {"width", 1920}, {"height", 1080}, {"frameRate", 30}, {"duration", frames / 30.0},
               {"layers", {{{"name", "Brimlow"}, {"type", "solid"}, {"effect", {{"parameters", parameters}}}}}}}}}};
        std::ofstream(mPath) << project.dump(2);
        mBytes = fs::file_size(mPath);
    }
    ~ProjectFile() { fs::remove(mPath); }

    const fs::path& Path() const { return mPath; }
    uint64_t Bytes() const { return mBytes; }

private:
    fs::path mPath;
    uint64_t mBytes = 0;
};

void ReadProject(benchmark::State& state)
{
    static const ProjectFile file(20000); // about 100 MB
    for (auto _ : state)
        benchmark::DoNotOptimize(brimlow::host::ReadJsonFile(file.Path()));
    state.SetBytesProcessed(int64_t(state.iterations() * file.Bytes()));
}
BENCHMARK(ReadProject)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
