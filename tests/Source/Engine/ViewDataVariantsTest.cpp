#include "EffectSwitches.h"

#include "Brimlow/GaussianSplatRenderer.h"

#include <algorithm>
#include <cstring>

namespace brimlow::test {
namespace {

// An instance runs the full view-data kernel when a switch of its own slot's packs turns on an
// effect the lean one leaves out, or when the draw has lights.
TEST(ViewDataVariants, TheFullKernelRunsForEffectsAndLights)
{
    ScenePacks packs;
    EXPECT_FALSE(GaussianSplatRenderer::NeedsFullViewData(packs.Get(), 1, 0));
    EXPECT_TRUE(GaussianSplatRenderer::NeedsFullViewData(packs.Get(), 1, 1)) << "lights";
    const struct {
        const char* name;
        bool noisePack;
        size_t offset;
    } switches[] = {
        {"splat colour", false, 128}, {"splat opacity", false, 164}, {"splat scale", false, 212},
        {"displacement", true, 96},   {"noise", true, 180},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        packs.Reset();
        ScenePacks::Write(s.noisePack ? packs.Noise(2) : packs.Model(2), s.offset, int32_t{1});
        EXPECT_FALSE(GaussianSplatRenderer::NeedsFullViewData(packs.Get(), 1, 0)) << "another slot's switch";
        EXPECT_TRUE(GaussianSplatRenderer::NeedsFullViewData(packs.Get(), 2, 0));
    }
    // The crop and the colour grading are in both kernels.
    packs.Reset();
    switches::CropYPlane(packs, 0.0f);
    switches::Grade(packs, switches::kSaturation, 0.5f);
    EXPECT_FALSE(GaussianSplatRenderer::NeedsFullViewData(packs.Get(), 1, 0));
}

class ViewDataVariantsTest : public SplatSceneTest {};

// Degree-3 splats drawn by the lean kernel (nothing switched on) and by the full one (every effect
// it adds switched on where it changes nothing: shapes that hold no splat, no displacement about
// the origin, an ambient light of unit colour): the same picture, bit for bit.
TEST_F(ViewDataVariantsTest, LeanAndFullKernelsDrawTheSamePicture)
{
    const auto asset = MakeAsset(fixtures::RandomSplats(400, 3, 5, 2.0f), 3, Quality(2));
    qe::DrawInfo info = MakeDrawInfo(96, 96, 70.0f, MakeView({0.3f, -0.2f, -5.0f}, {0, 0, 1}));
    const Image lean = Draw(info, {OneInstance(*asset)});

    const glm::vec3 nowhere(1e6f);
    switches::SplatColor(mPacks, 0, {1, 0, 0}, nowhere, 0.0f);
    switches::SplatOpacity(mPacks, 0.5f, nowhere, 0.0f);
    switches::SplatScale(mPacks, 2.0f, nowhere, 0.0f);
    switches::Displace(mPacks, {0, 0, 0}, {0, 0, 0}, 0.0f); // its centre is the pivot of its scaling
    switches::Noise(mPacks, {1, 1, 1}, 1.0f, nowhere, 0.0f);
    std::vector<qe::LightInfo> lights(1);
    lights[0].mType = qe::LightType::Ambient;
    lights[0].mColor = glm::vec4(1.0f);
    lights[0].mIntensity = 1.0f;
    info.mLights = lights;
    ASSERT_TRUE(GaussianSplatRenderer::NeedsFullViewData(mPacks.Get(), 1, lights.size()));
    const Image full = Draw(info, {OneInstance(*asset)});
    lean.Save("ViewDataLean");
    full.Save("ViewDataFull");

    EXPECT_GT(std::count_if(lean.mTexels.begin(), lean.mTexels.end(), [](float t) { return t > 0.0f; }), 1000)
        << "an empty picture";
    ASSERT_EQ(lean.mTexels.size(), full.mTexels.size());
    EXPECT_EQ(std::memcmp(lean.mTexels.data(), full.mTexels.data(), lean.mTexels.size() * sizeof(float)), 0);
}

} // namespace
} // namespace brimlow::test
