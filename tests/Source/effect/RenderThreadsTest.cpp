// The effect as a compositing host renders it: smart render called on several render threads at
// once, each frame drawn as it is drawn alone.
#include "cli/TorusProject.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Host.h"
#include "BrimlowHost/memory/WorldStore.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/render/SmartRender.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <latch>
#include <thread>
#include <vector>

namespace {

namespace host = brimlow::host;
using nlohmann::json;
using Pixels = std::vector<uint8_t>;

// The bytes of every row's pixels, without the row padding; none when the frame failed.
Pixels PixelBytes(const host::RenderedFrame& frame)
{
    EXPECT_TRUE(frame.Succeeded()) << frame.Failure().message;
    if (!frame.Succeeded() || !frame.world)
        return {};
    const PF_EffectWorld& world = *frame.world;
    const size_t rowSize = size_t(world.width) * size_t(host::WorldStore::GetBytesPerPixel(frame.format));
    Pixels bytes;
    for (A_long y = 0; y < world.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(world.data) + size_t(y) * size_t(world.rowbytes);
        bytes.insert(bytes.end(), row, row + rowSize);
    }
    return bytes;
}

host::FrameRequest Frame(double seconds, PF_PixelFormat format, A_long downsample = 1)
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

class RenderThreadsTest : public ::testing::Test {
protected:
    RenderThreadsTest()
    {
        mHost.GetInputModules().LoadImporter(std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Quillary.so");
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        host::LoadProject(MovingTorus(), mFolder.Path() / "moving.json", mHost, mRunner);
        mInstance = mRunner.GetInstances().front().get();
    }

    Pixels Render(const host::FrameRequest& request) { return PixelBytes(host::RenderFrame(mRunner, *mInstance, request)); }

    // Every frame of `frames` drawn on each of `threads` render threads at once, each thread
    // starting at a frame of its own: [thread][frame].
    std::vector<std::vector<Pixels>> RenderOnThreads(int threads, const std::vector<host::FrameRequest>& frames)
    {
        std::vector<std::vector<Pixels>> drawn(size_t(threads), std::vector<Pixels>(frames.size()));
        std::latch start(threads);
        std::vector<std::thread> renderThreads;
        for (int thread = 0; thread < threads; ++thread)
            renderThreads.emplace_back([&, thread] {
                start.arrive_and_wait();
                for (size_t i = 0; i < frames.size(); ++i) {
                    const size_t frame = (size_t(thread) + i) % frames.size();
                    drawn[size_t(thread)][frame] = Render(frames[frame]);
                }
            });
        for (std::thread& thread : renderThreads)
            thread.join();
        return drawn;
    }

    brimlow::test::TempFolder mFolder{"brimlow-render-threads"};
    host::Host mHost;
    host::EffectModule mModule{brimlow::test::EffectLibrary()};
    host::EffectRunner mRunner{mHost, mModule};
    host::EffectInstance* mInstance = nullptr;
};

// Four render threads start on a freshly loaded effect (the model, the pipelines and every thread's
// context made while the others draw), then draw again with all of it made: every frame equals the
// frame drawn alone, byte for byte, in every depth and at a downsampled size.
TEST_F(RenderThreadsTest, FourRenderThreadsDrawEveryFrameAsItIsDrawnAlone)
{
    const std::vector<host::FrameRequest> frames = {
        Frame(0.0, PF_PixelFormat_ARGB32),  Frame(0.5, PF_PixelFormat_ARGB128), Frame(1.0, PF_PixelFormat_ARGB64),
        Frame(1.5, PF_PixelFormat_ARGB32, 2), Frame(2.0, PF_PixelFormat_ARGB32),  Frame(2.5, PF_PixelFormat_ARGB128),
        Frame(3.0, PF_PixelFormat_ARGB64),  Frame(3.5, PF_PixelFormat_ARGB32)};
    constexpr int kThreads = 4;
    const std::vector<std::vector<Pixels>> cold = RenderOnThreads(kThreads, frames);
    std::vector<Pixels> alone;
    for (const host::FrameRequest& frame : frames)
        alone.push_back(Render(frame));
    for (size_t frame = 1; frame < alone.size(); ++frame)
        ASSERT_NE(alone[frame], alone[frame - 1]) << "frame " << frame << " shows no motion";
    const std::vector<std::vector<Pixels>> warm = RenderOnThreads(kThreads, frames);
    for (const auto& [round, drawn] : {std::pair{"cold", &cold}, std::pair{"warm", &warm}})
        for (size_t thread = 0; thread < drawn->size(); ++thread)
            for (size_t frame = 0; frame < frames.size(); ++frame)
                EXPECT_TRUE((*drawn)[thread][frame] == alone[frame])
                    << round << " round, thread " << thread << ", frame " << frame;
}

} // namespace
