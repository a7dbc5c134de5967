// The effect as a compositing host renders it: smart render called on several render threads at
// once, each frame drawn as it is drawn alone.
#include "LoadedEffect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = brimlow::host;
using brimlow::test::DrawInAProcessOfItsOwn;
using brimlow::test::Frame;
using brimlow::test::LoadedEffect;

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
