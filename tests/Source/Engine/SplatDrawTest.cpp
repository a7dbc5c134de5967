#include "SplatScene.h"

#include "Brimlow/SplatPasses.h"

#include <algorithm>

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

// Splats of the fixture moved along x.
std::vector<fixtures::Splat> Moved(std::vector<fixtures::Splat> splats, float x)
{
    for (fixtures::Splat& splat : splats)
        splat.mPosition.x += x;
    return splats;
}

// Premultiplied colour and alpha, texel by texel.
std::vector<float> Premultiplied(const Image& image)
{
    std::vector<float> texels = image.mTexels;
    for (size_t i = 0; i < texels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            texels[i + c] *= texels[i + 3];
    return texels;
}

// Two models of different sizes in one frame, apart on the screen: the second reads its chunks,
// positions, other data and SH after the first's in the shared buffers, and its colours from the
// rows below the first's in the shared colour texture; the frame is the sum of the two drawn
// alone. Drawn alone again after the pair, a model finds its colour texture remade smaller.
TEST_F(SplatDrawTest, TwoModelsDrawFromTheirOwnPartsOfTheSharedData)
{
    const auto left = MakeAsset(Moved(fixtures::RandomSplats(300, 1, 11), -2.5f), 1, Quality(2));
    const auto right = MakeAsset(Moved(fixtures::RandomSplats(200, 1, 12), 2.5f), 1, Quality(2));
    ASSERT_FALSE(left->mChunkData.empty());
    ASSERT_FALSE(right->mSHData.empty());
    ASSERT_EQ(left->mColorFormat, right->mColorFormat);
    const qe::DrawInfo info = MakeDrawInfo(96, 48, 40.0f, MakeView({0, 0, -8}, {0, 0, 1}));
    const Image rightAlone = Draw(info, {OneInstance(*right, 2)});
    const Image both = Draw(info, {OneInstance(*left), OneInstance(*right, 2)});
    const Image rightAgain = Draw(info, {OneInstance(*right, 2)});
    const Image leftAlone = Draw(info, {OneInstance(*left)});
    both.Save("TwoModels");

    const std::vector<float> sum = Premultiplied(both);
    const std::vector<float> l = Premultiplied(leftAlone), r = Premultiplied(rightAlone);
    float leftAlpha = 0, rightAlpha = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        ASSERT_NEAR(sum[i], l[i] + r[i], 1e-5f) << "texel " << i / 4 << " channel " << i % 4;
        if (i % 4 == 3) {
            leftAlpha += l[i];
            rightAlpha += r[i];
        }
        ASSERT_TRUE(l[i] == 0.0f || r[i] == 0.0f) << "the models overlap at texel " << i / 4;
    }
    EXPECT_GT(leftAlpha, 10.0f);
    EXPECT_GT(rightAlpha, 10.0f);
    EXPECT_EQ(rightAgain.mTexels, rightAlone.mTexels);
}

// The depth output's intermediate target ("ZDepthRT") follows the size of the target: after a
// frame of another size, a frame draws what a new renderer draws.
TEST_F(SplatDrawTest, DepthTargetFollowsTheFrameSize)
{
    ScenePacks::Write(mPacks.Common(), 12, int32_t{1}); // depth output, from 1 to 10 units
    ScenePacks::Write(mPacks.Common(), 16, 1.0f);
    ScenePacks::Write(mPacks.Common(), 20, 10.0f);
    const auto asset = MakeAsset(fixtures::RandomSplats(200, 0, 13), 0, Quality(0));
    const glm::mat4 view = MakeView({0, 0, -5}, {0, 0, 1});
    const qe::DrawInfo wide = MakeDrawInfo(48, 24, 30.0f, view);
    Draw(MakeDrawInfo(32, 40, 30.0f, view), {OneInstance(*asset)});
    const Image resized = Draw(wide, {OneInstance(*asset)});
    GetDevice().GetCurrentThreadContext().mDeviceCache.reset(); // the next draw makes a new renderer
    const Image fresh = Draw(wide, {OneInstance(*asset)});
    fresh.Save("DepthOutput");
    EXPECT_EQ(resized.mTexels, fresh.mTexels);
    const auto [low, high] = std::minmax_element(fresh.mTexels.begin(), fresh.mTexels.end());
    EXPECT_LT(*low + 0.1f, *high) << "the splats' depth shows in front of the far value";
}

} // namespace
} // namespace brimlow::test
