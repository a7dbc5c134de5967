// The effect's parallel work runs on the host's threads, through the host's iterate suite: the
// effect starts no thread of its own and leaves none when it is unloaded.
#include "EffectInHost.h"
#include "support/Flavour.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using brimlow::test::EffectInHost;
namespace host = brimlow::host;

size_t ProcessThreads()
{
    size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

class HostThreadsTest : public EffectInHost {
protected:
    HostThreadsTest()
    {
        mHost.GetSettings().threads = 4;
        mHost.GetThreadPool(); // the host's own threads, made before the counts
    }
};

// The model check converts the file it is given; "Info" at another "Max Spherical Harmonics"
// converts it again through the model cache (another item); both on the host's threads.
TEST_F(HostThreadsTest, ALoadRunsOnTheHostsThreadsAndStartsNone)
{
    const size_t before = ProcessThreads();
    host::Layer& layer = ImportLayer(WriteModel("line.ply", 40000));
    host::CallResult result = ChooseModel(1, &layer);
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    EXPECT_EQ(ChosenLayer(1), layer.GetId());
    const size_t checkRuns = mHost.GetThreadPool().GetUsage().mRuns;
    EXPECT_GT(checkRuns, 0u);

    Value("Max Spherical Harmonics").u.sd.value = 2;
    result = Press("Info");
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    const host::ThreadPool::Usage usage = mHost.GetThreadPool().GetUsage();
    EXPECT_GT(usage.mRuns, checkRuns);
    EXPECT_FALSE(usage.mThreads.empty()) << "the pool recorded the threads its runs used";
    EXPECT_LE(usage.mThreads.size(), 4u);
    std::vector<std::thread::id> hostThreads = mHost.GetThreadPool().GetWorkerIds();
    hostThreads.push_back(std::this_thread::get_id());
    for (const std::thread::id& thread : usage.mThreads)
        EXPECT_NE(std::find(hostThreads.begin(), hostThreads.end(), thread), hostThreads.end());
    EXPECT_EQ(ProcessThreads(), before);
}

// Loaded, set up, made to convert a model, set down and unloaded: the process has the threads it
// had before the effect was loaded.
TEST(EffectUnload, LeavesNoThreadOfTheEffect)
{
    const brimlow::test::TempFolder folder{"brimlow-unload"};
    setenv("BRIMLOW_STANDIN_ROOT", (folder.Path() / "standins").c_str(), 1);
    host::Host host;
    host.GetSettings().threads = 4;
    host.GetThreadPool();
    host.GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
    const auto model = folder.Write("m.ply", brimlow::test::LineModel(40000));
    const size_t before = ProcessThreads();
    {
        const host::EffectModule module(brimlow::test::EffectLibrary());
        host::EffectRunner runner(host, module);
        ASSERT_EQ(runner.GlobalSetup().error, PF_Err_NONE);
        ASSERT_EQ(runner.ParamsSetup().error, PF_Err_NONE);
        host::Project& project = host.GetProject();
        host::Comp& comp = project.AddComp("Main", 64, 64);
        host::EffectInstance& instance = runner.AddInstance(project.AddSolidLayer(comp, "Splats"));
        host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(host, model));
        host::Layer& layer = project.AddLayer(comp, project.AddFootageToProject(footage, &project.GetRootFolder()));
        const auto& parameters = runner.GetParameters();
        const auto slot = std::find_if(parameters.begin(), parameters.end(),
                                       [](const auto& parameter) { return std::string(parameter.def.name) == "1 Model"; });
        ASSERT_NE(slot, parameters.end());
        const auto index = static_cast<PF_ParamIndex>(slot - parameters.begin());
        instance.layerIds.at(static_cast<size_t>(index)) = layer.GetId();
        const size_t runs = host.GetThreadPool().GetUsage().mRuns;
        EXPECT_EQ(runner.UserChangedParam(instance, index).error, PF_Err_NONE);
        EXPECT_GT(host.GetThreadPool().GetUsage().mRuns, runs);
        EXPECT_EQ(runner.GlobalSetdown().error, PF_Err_NONE);
    }
    EXPECT_EQ(ProcessThreads(), before);
}

} // namespace
