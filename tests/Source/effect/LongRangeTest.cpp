// The effect over a long range of frames in one process, as a render of many frames draws them:
// what a frame takes it gives back, and each frame is drawn as it is drawn alone.
#include "LoadedEffect.h"

#include "support/LiveHeap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace host = brimlow::host;
using brimlow::test::DrawInAProcessOfItsOwn;
using brimlow::test::Frame;
using brimlow::test::LiveHeapBytes;
using brimlow::test::LoadedEffect;
using brimlow::test::Validation;

constexpr std::string_view kGrowth = "growth: ";

// Every frame of the moving torus (its four seconds at 25 frames a second, 128 x 72) drawn in one
// process, the program's way (without the validation layer, whose own records grow with every
// submission, even under BRIMLOW_GPU_VALIDATION=1): once the first frames have made what the
// effect and the drivers keep, the live heap stays where it was, to less than 2.5 KiB a frame (a
// frame's leak was 1.4 MiB, the GPU driver's shader variants; Metal's autoreleased command
// buffers and encoders of a frame, 20 KiB). The last, a middle and the first frame, drawn by an
// effect loaded for them alone, are the same frames.
TEST(LongRangeTest, EveryFrameOfACompositionLeavesTheHeapAsTheFirstFramesDid)
{
    constexpr size_t kFrames = 100;
    constexpr size_t kSettled = 10; // frames drawn before the heap is first measured
    constexpr int64_t kLargestGrowth = (kFrames - kSettled) * 2560;
    std::vector<host::FrameRequest> frames;
    for (size_t frame = 0; frame < kFrames; ++frame)
        frames.push_back(Frame(double(frame) / 25.0, PF_PixelFormat_ARGB32, 1));

    const std::vector<std::string> inOneRun = DrawInAProcessOfItsOwn(
        [&](LoadedEffect& effect) {
            std::vector<std::string> drawn;
            size_t settled = 0;
            for (const host::FrameRequest& frame : frames) {
                drawn.push_back(effect.Draw(frame));
                if (drawn.size() == kSettled)
                    settled = LiveHeapBytes();
            }
            drawn.push_back(std::string(kGrowth) + std::to_string(int64_t(LiveHeapBytes()) - int64_t(settled)));
            return drawn;
        },
        Validation::Off);
    const std::vector<size_t> chosen = {kFrames - 1, kFrames / 2, 0};
    const std::vector<std::string> alone = DrawInAProcessOfItsOwn([&](LoadedEffect& effect) {
        std::vector<std::string> drawn;
        for (const size_t frame : chosen)
            drawn.push_back(effect.Draw(frames[frame]));
        return drawn;
    });

    ASSERT_EQ(inOneRun.size(), kFrames + 1);
    ASSERT_THAT(inOneRun.back(), ::testing::StartsWith(kGrowth));
    EXPECT_LT(std::stoll(inOneRun.back().substr(kGrowth.size())), kLargestGrowth)
        << "bytes the live heap grew by over frames " << kSettled << " to " << kFrames;
    ASSERT_EQ(alone.size(), chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_THAT(alone[i], ::testing::Not(::testing::StartsWith("failed: "))) << "frame " << chosen[i];
        EXPECT_EQ(inOneRun[chosen[i]], alone[i]) << "frame " << chosen[i];
    }
    EXPECT_NE(inOneRun[0], inOneRun[kFrames - 1]) << "the frames show no motion";
}

} // namespace
