#include "SplatScene.h"

#include "Brimlow/SplatPasses.h"

namespace brimlow::test {
namespace {

// The debug range of drawn instances; a count of 0 (the release packs) or -1 draws every one.
TEST(SplatDrawRange, ClampsTheDebugRange)
{
    struct Case {
        int32_t start, count, instances, first, drawn;
    };
    const Case cases[] = {{0, -1, 1000, 0, 1000}, {100, 50, 1000, 100, 50}, {2000, -1, 1000, 999, 1},
                          {0, 5000, 1000, 0, 1000}, {0, 0, 1000, 0, 1000}, {10, 0, 1000, 10, 990}};
    for (const Case& c : cases) {
        ScenePacks packs;
        ScenePacks::Write(packs.Common(), 24, c.start);
        ScenePacks::Write(packs.Common(), 28, c.count);
        qe::DrawInfo info;
        info.mPackedParameters = &packs.Get();
        const TextureConstants constants = MakeTextureConstants(info, c.instances);
        EXPECT_EQ(constants.mStartIndex, c.first) << c.start << ", " << c.count;
        EXPECT_EQ(constants.mCount, c.drawn) << c.start << ", " << c.count;
    }
}

class SplatDrawTest : public SplatSceneTest {};

// A model without splats beside one with splats: nothing is dispatched for it and the other model
// draws as alone; a frame of only empty models draws a transparent target.
TEST_F(SplatDrawTest, ModelsWithoutSplatsAreSkipped)
{
    fixtures::Splat splat;
    splat.mPosition = {0, 0, 100};
    splat.mOpacity = 4.0f;
    splat.mLogScale = glm::vec3(std::log(5.0f));
    const auto asset = MakeAsset({splat}, 0, Quality(2));
    GaussianSplatAsset::Asset empty;
    const qe::DrawInfo info = MakeDrawInfo(32, 32, 100.0f, glm::mat4(1.0f));
    const Image alone = Draw(info, {OneInstance(*asset)});
    const Image beside = Draw(info, {OneInstance(empty), OneInstance(*asset, 2)});
    EXPECT_EQ(alone.mTexels, beside.mTexels);
    const Image nothing = Draw(info, {OneInstance(empty)});
    for (float value : nothing.mTexels)
        ASSERT_EQ(value, 0.0f);
}

} // namespace
} // namespace brimlow::test
