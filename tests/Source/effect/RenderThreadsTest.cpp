// The effect as a compositing host renders it: smart render called on several render threads at
// once, each frame drawn as it is drawn alone.
#include "cli/TorusProject.h"
#include "support/Flavour.h"

#include "BrimlowHost/Host.h"
#include "BrimlowHost/memory/WorldStore.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/render/SmartRender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace host = brimlow::host;
using nlohmann::json;

// A frame as one line of text: a digest of the bytes of every row's pixels (without the row
// padding), or the failure of the call that drew it. Equal lines: equal frames.
std::string Describe(const host::RenderedFrame& frame)
{
    if (!frame.Succeeded() || !frame.world)
        return "failed: " + frame.Failure().message;
    const PF_EffectWorld& world = *frame.world;
    const size_t rowSize = size_t(world.width) * size_t(host::WorldStore::GetBytesPerPixel(frame.format));
    std::string bytes;
    for (A_long y = 0; y < world.height; ++y)
        bytes.append(static_cast<const char*>(world.data) + size_t(y) * size_t(world.rowbytes), rowSize);
    return std::to_string(std::hash<std::string_view>{}(bytes));
}

host::FrameRequest Frame(double seconds, PF_PixelFormat format, A_long downsample)
{
    host::FrameRequest request;
    request.seconds = seconds;
    request.format = format;
    request.downsampleX = request.downsampleY = {1, static_cast<A_u_long>(downsample)};
    return request;
}

// The small torus project with the model moving and turning and a light moving past it, all on
// keyframes, so that every frame differs.
json MovingTorus()
{
    const auto keyframes = [](const json& first, const json& last) {
        return json{{"keyframes", {{{"time", 0}, {"value", first}}, {{"time", 4}, {"value", last}}}}};
    };
    const json light = {{"name", "Light"}, {"type", "light"}, {"lightType", "point"},
                        {"transform", {{"Position", keyframes({16, 36, -30}, {112, 36, -30})}, {"Falloff Distance", 80}}}};
    return brimlow::test::TorusProject({{"1 Transform Position", keyframes({40, 30, 0}, {88, 42, 0})},
                                        {"1 Transform Y Rotation", keyframes(0, 180)}},
                                       json::array({light}));
}

// The effect freshly loaded by a host, with the moving torus project open.
class LoadedEffect {
public:
    LoadedEffect()
    {
        mHost.GetInputModules().LoadImporter(std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Quillary.so");
        const auto require = [](const host::CallResult& result, const std::string& call) {
            if (result.error != PF_Err_NONE)
                throw std::runtime_error(call + " failed: " + result.message);
        };
        require(mRunner.GlobalSetup(), "global setup");
        require(mRunner.ParamsSetup(), "parameter setup");
        host::LoadProject(MovingTorus(), "moving.json", mHost, mRunner);
        mInstance = mRunner.GetInstances().front().get();
    }

    std::string Draw(const host::FrameRequest& request)
    {
        return Describe(host::RenderFrame(mRunner, *mInstance, request));
    }

    // Every frame of `frames` drawn on each of `threads` render threads at once, each thread
    // starting at a frame of its own: thread by thread, each thread's frames in the order of `frames`.
    std::vector<std::string> DrawOnThreads(int threads, const std::vector<host::FrameRequest>& frames)
    {
        std::vector<std::string> drawn(size_t(threads) * frames.size());
        std::latch start(threads);
        std::vector<std::thread> renderThreads;
        for (int thread = 0; thread < threads; ++thread)
            renderThreads.emplace_back([&, thread] {
                start.arrive_and_wait();
                for (size_t i = 0; i < frames.size(); ++i) {
                    const size_t frame = (size_t(thread) + i) % frames.size();
                    drawn[size_t(thread) * frames.size() + frame] = Draw(frames[frame]);
                }
            });
        for (std::thread& thread : renderThreads)
            thread.join();
        return drawn;
    }

private:
    host::Host mHost;
    host::EffectModule mModule{brimlow::test::EffectLibrary()};
    host::EffectRunner mRunner{mHost, mModule};
    host::EffectInstance* mInstance = nullptr;
};

// The lines `draw` makes of a freshly loaded effect in a process of its own, under the validation
// layer: a death test re-runs this test alone up to here, draws, sets the effect down, writes the
// lines on standard error, each after "drawn: ", and exits. The stand-ins write their errors and
// the validation layer's messages there too: anything else the process wrote is a failure.
std::vector<std::string> DrawInAProcessOfItsOwn(const std::function<std::vector<std::string>(LoadedEffect&)>& draw)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::string_view kDrawn = "drawn: ";
    std::string written;
    EXPECT_EXIT(
        {
            setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
            std::vector<std::string> lines;
            {
                LoadedEffect effect;
                lines = draw(effect);
            } // global setdown: its reports are the process's too
            for (const std::string& line : lines)
                std::fprintf(stderr, "%s%s\n", kDrawn.data(), line.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly([&](const std::string& text) {
            written = text; // read below
            return true;
        }));
    std::vector<std::string> drawn;
    std::vector<std::string> reports;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kDrawn))
            drawn.push_back(line.substr(kDrawn.size()));
        else
            reports.push_back(line);
    }
    EXPECT_THAT(reports, ::testing::IsEmpty()) << "what the process wrote on standard error besides its frames";
    return drawn;
}

// Four render threads start on a freshly loaded effect (the model, the pipelines and every thread's
// context made while the others draw), then draw again with all of it made: every frame equals the
// frame drawn alone by an effect loaded in another process, in every depth and at a downsampled
// size, and no stand-in reports an error.
TEST(RenderThreadsTest, FourRenderThreadsDrawEveryFrameAsItIsDrawnAlone)
{
    // Each kind of frame (depth and size) at two times. At any moment the four threads draw four
    // frames in a row of this list: four kinds at four times.
    const std::vector<host::FrameRequest> frames = {
        Frame(0.0, PF_PixelFormat_ARGB32, 1), Frame(0.5, PF_PixelFormat_ARGB64, 1),
        Frame(1.0, PF_PixelFormat_ARGB128, 1), Frame(1.5, PF_PixelFormat_ARGB32, 2),
        Frame(2.0, PF_PixelFormat_ARGB32, 1), Frame(2.5, PF_PixelFormat_ARGB64, 1),
        Frame(3.0, PF_PixelFormat_ARGB128, 1), Frame(3.5, PF_PixelFormat_ARGB32, 2)};
    constexpr size_t kKinds = 4;
    constexpr int kThreads = 4;
    const std::vector<std::string> alone = DrawInAProcessOfItsOwn([&](LoadedEffect& effect) {
        std::vector<std::string> drawn;
        for (const host::FrameRequest& frame : frames)
            drawn.push_back(effect.Draw(frame));
        return drawn;
    });
    const std::vector<std::string> threaded = DrawInAProcessOfItsOwn([&](LoadedEffect& effect) {
        std::vector<std::string> drawn = effect.DrawOnThreads(kThreads, frames); // cold
        const std::vector<std::string> warm = effect.DrawOnThreads(kThreads, frames);
        drawn.insert(drawn.end(), warm.begin(), warm.end());
        return drawn;
    });

    ASSERT_EQ(alone.size(), frames.size());
    for (size_t frame = 0; frame < frames.size(); ++frame)
        EXPECT_THAT(alone[frame], ::testing::Not(::testing::StartsWith("failed: "))) << "frame " << frame;
    for (size_t frame = kKinds; frame < frames.size(); ++frame)
        EXPECT_NE(alone[frame], alone[frame - kKinds]) << "frame " << frame << " shows no motion";
    ASSERT_EQ(threaded.size(), 2 * kThreads * frames.size());
    for (size_t i = 0; i < threaded.size(); ++i) {
        const size_t frame = i % frames.size();
        const size_t thread = i / frames.size() % kThreads;
        EXPECT_EQ(threaded[i], alone[frame])
            << (i < kThreads * frames.size() ? "cold" : "warm") << " round, thread " << thread << ", frame " << frame;
    }
}

} // namespace
