// Reading and converting generated splat models of 100,000 and 1,000,000 splats with SH degree 3,
// plain and compressed, beside a plain read of the same files, on the program's pool of threads.
// The load of the 1,000,000-splat plain model also on the calling thread alone and through the
// effect as the host loads it (its model check, on the host's iterate suite). Figures: splats
// per second (items) and file megabytes per second (bytes).
#include "BenchRandom.h"
#include "PoolExecutor.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/PLYFileReader.h"

#include <benchmark/benchmark.h>

#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/render/EffectRunner.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Model {
    fs::path mPath;
    uint64_t mBytes = 0;
    uint64_t mCount = 0;
};

using bench::Random;

// Files live in a folder of this process, removed when the benchmarks end.
class Folder {
public:
    Folder() : mPath(fs::temp_directory_path() / ("brimlow-bench-" + std::to_string(::getpid()))) { fs::create_directories(mPath); }
    ~Folder() { fs::remove_all(mPath); }
    const fs::path& Path() const { return mPath; }

private:
    fs::path mPath;
};

const fs::path& BenchFolder()
{
    static const Folder folder;
    return folder.Path();
}

Model Write(const std::string& name, const std::string& header, const std::vector<float>& body, uint64_t count)
{
    Model model{BenchFolder() / name, header.size() + body.size() * 4, count};
    std::ofstream out(model.mPath, std::ios::binary);
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size() * 4));
    return model;
}

// The scene export's shape: 62 floats a splat (248 bytes).
Model MakePlain(uint64_t count)
{
    const std::string header = bench::PlainHeader(count);
    Random random;
    std::vector<float> body(count * 62);
    for (uint64_t i = 0; i < count; ++i) {
        float* row = &body[i * 62];
        for (int a = 0; a < 3; ++a)
            row[a] = random.Next(-10.f, 10.f);
        row[3] = row[4] = row[5] = 0.f;
        for (int k = 6; k < 54; ++k)
            row[k] = random.Next(-0.5f, 0.5f);
        row[54] = random.Next(-5.f, 5.f);
        for (int k = 55; k < 58; ++k)
            row[k] = random.Next(-7.f, -2.f);
        for (int k = 58; k < 62; ++k)
            row[k] = random.Next(-1.f, 1.f);
    }
    return Write("plain-" + std::to_string(count) + ".ply", header, body, count);
}

Model MakeCompressed(uint64_t count)
{
    const uint64_t chunks = (count + 255) / 256;
    std::string header = "ply\nformat binary_little_endian 1.0\nelement chunk " + std::to_string(chunks) + "\n";
    for (const char* name : {"min_x", "min_y", "min_z", "max_x", "max_y", "max_z", "min_scale_x", "min_scale_y",
                             "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"})
        header += std::string("property float ") + name + "\n";
    header += "element vertex " + std::to_string(count) + "\n";
    for (const char* name : {"packed_position", "packed_rotation", "packed_scale", "packed_color"})
        header += std::string("property uint ") + name + "\n";
    header += "end_header\n";
    Random random;
    std::vector<float> body(chunks * 12 + count * 4);
    for (uint64_t i = 0; i < chunks * 12; ++i)
        body[i] = random.Next(-10.f, 10.f);
    for (uint64_t i = chunks * 12; i < body.size(); ++i) {
        const uint32_t word = random.Word();
        std::memcpy(&body[i], &word, 4);
    }
    return Write("compressed-" + std::to_string(count) + ".ply", header, body, count);
}

const Model& Get(bool compressed, uint64_t count)
{
    static std::map<std::pair<bool, uint64_t>, Model> models;
    auto found = models.find({compressed, count});
    if (found == models.end())
        found = models.emplace(std::pair{compressed, count}, compressed ? MakeCompressed(count) : MakePlain(count)).first;
    return found->second;
}

// The program's threads, made once for every benchmark.
const splat::Executor& Threads()
{
    static brimlow::host::ThreadPool pool;
    static const brimlow::cli::PoolExecutor executor(pool);
    return executor;
}

GaussianSplatAssetCreator::Settings Quality(int level)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = level;
    settings.mMaxSHDegree = 3;
    settings.ApplyQualityLevel();
    return settings;
}

void Report(benchmark::State& state, const Model& model)
{
    state.SetItemsProcessed(int64_t(state.iterations() * model.mCount));
    state.SetBytesProcessed(int64_t(state.iterations() * model.mBytes));
}

// state.range(0): splats; range(1): 1 for a compressed file; range(2): quality level.
void Read(benchmark::State& state)
{
    const Model& model = Get(state.range(1) != 0, uint64_t(state.range(0)));
    for (auto _ : state) {
        const PLYFileReader::PLYData data = PLYFileReader::ReadFile(model.mPath, 3, true, Threads());
        benchmark::DoNotOptimize(data.mVertexData.data());
    }
    Report(state, model);
}

void Convert(benchmark::State& state)
{
    const Model& model = Get(state.range(1) != 0, uint64_t(state.range(0)));
    const PLYFileReader::PLYData data = PLYFileReader::ReadFile(model.mPath, 3, true);
    const GaussianSplatAssetCreator::Settings settings = Quality(int(state.range(2)));
    for (auto _ : state) {
        state.PauseTiming();
        PLYFileReader::PLYData copy = data;
        state.ResumeTiming();
        const auto asset = GaussianSplatAssetCreator::CreateAsset(std::move(copy), settings, true, Threads());
        benchmark::DoNotOptimize(asset->mPosData.data());
    }
    Report(state, model);
}

void ReadAndConvertOn(benchmark::State& state, const splat::Executor& executor)
{
    const Model& model = Get(state.range(1) != 0, uint64_t(state.range(0)));
    const GaussianSplatAssetCreator::Settings settings = Quality(int(state.range(2)));
    for (auto _ : state) {
        const auto asset = GaussianSplatAssetCreator::CreateAsset(model.mPath, settings, true, executor);
        benchmark::DoNotOptimize(asset->mPosData.data());
    }
    Report(state, model);
}

void ReadAndConvert(benchmark::State& state) { ReadAndConvertOn(state, Threads()); }
void ReadAndConvertOneThread(benchmark::State& state) { ReadAndConvertOn(state, splat::CallingThread()); }

// The effect loaded by a headless host, one instance with the model chosen in its first slot: the
// model check converts the file on the host's threads as a trial and keeps nothing in the host's
// compute cache, so every check converts anew.
class EffectHost {
public:
    EffectHost()
    {
        setenv("BRIMLOW_STANDIN_ROOT", (BenchFolder() / "standins").c_str(), 1);
        mHost.GetInputModules().LoadImporter(std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Quillary.so");
        Check(mRunner.GlobalSetup(), "global setup");
        Check(mRunner.ParamsSetup(), "parameter setup");
        brimlow::host::Project& project = mHost.GetProject();
        mComp = &project.AddComp("Main", 64, 64);
        mInstance = &mRunner.AddInstance(project.AddSolidLayer(*mComp, "Splats"));
        const auto& parameters = mRunner.GetParameters();
        for (size_t index = 0; index < parameters.size(); ++index)
            if (std::string(parameters[index].def.name) == "1 Model")
                mModelIndex = static_cast<PF_ParamIndex>(index);
    }

    // Chooses the model in slot 1 and lets the effect check it.
    void Load(const fs::path& model)
    {
        brimlow::host::Project& project = mHost.GetProject();
        if (mLayers.count(model) == 0) {
            brimlow::host::Footage& footage = project.NewFootage(brimlow::host::ImportedFootage::Import(mHost, model));
            mLayers[model] = &project.AddLayer(*mComp, project.AddFootageToProject(footage, &project.GetRootFolder()));
        }
        mInstance->layerIds.at(size_t(mModelIndex)) = mLayers[model]->GetId();
        Check(mRunner.UserChangedParam(*mInstance, mModelIndex), "model check");
        if (mInstance->layerIds.at(size_t(mModelIndex)) != mLayers[model]->GetId())
            throw std::runtime_error("the effect refused the model");
    }

private:
    static void Check(const brimlow::host::CallResult& result, const char* what)
    {
        if (result.error != PF_Err_NONE)
            throw std::runtime_error(std::string(what) + " failed: " + result.message);
    }

    brimlow::host::Host mHost;
    brimlow::host::EffectModule mModule{std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Brimlow.so"};
    brimlow::host::EffectRunner mRunner{mHost, mModule};
    brimlow::host::Comp* mComp = nullptr;
    brimlow::host::EffectInstance* mInstance = nullptr;
    PF_ParamIndex mModelIndex = 0;
    std::map<fs::path, brimlow::host::Layer*> mLayers;
};

// Made by the first benchmark that loads through the effect, set down and unloaded before the
// program ends, as a host does (never from the exit handlers, after objects of the effect's
// library made later are gone).
std::unique_ptr<EffectHost> gEffect;

void LoadThroughTheEffect(benchmark::State& state)
{
    if (!gEffect)
        gEffect = std::make_unique<EffectHost>();
    const Model& model = Get(state.range(1) != 0, uint64_t(state.range(0)));
    for (auto _ : state)
        gEffect->Load(model.mPath);
    Report(state, model);
}

// The floor for a load: the file's bytes from the page cache into one reused 1 MiB buffer, as
// a plain copy of the file does; ReadAndConvert of the same model is the load to compare.
void PlainRead(benchmark::State& state)
{
    const Model& model = Get(state.range(1) != 0, uint64_t(state.range(0)));
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::ifstream in(model.mPath, std::ios::binary);
        in.rdbuf()->pubsetbuf(nullptr, 0);
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    Report(state, model);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"splats", "compressed", "quality"});
    for (int64_t count : {100000, 1000000}) {
        b->Args({count, 0, 2});
        b->Args({count, 1, 2});
    }
    b->Args({1000000, 0, 0});
    b->Args({1000000, 0, 1});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Reads do not depend on the quality: only the files.
void Files(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"splats", "compressed", "quality"});
    for (int64_t count : {100000, 1000000})
        for (int64_t compressed : {0, 1})
            b->Args({count, compressed, 2});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(PlainRead)->Apply(Files);
BENCHMARK(Read)->Apply(Files);
BENCHMARK(Convert)->Apply(Sizes);
BENCHMARK(ReadAndConvert)->Apply(Sizes);

// The load of the 1,000,000-splat plain model at the drawing quality three ways, side by side.
void Load(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"splats", "compressed", "quality"})->Args({1000000, 0, 2});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(ReadAndConvert)->Apply(Load)->Name("Load/ProgramThreads");
BENCHMARK(ReadAndConvertOneThread)->Apply(Load)->Name("Load/OneThread");
BENCHMARK(LoadThroughTheEffect)->Apply(Load)->Name("Load/ThroughTheEffect");

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gEffect.reset();
    benchmark::Shutdown();
    return 0;
}
