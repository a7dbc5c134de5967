#include "SplatScene.h"

#include "Brimlow/GaussianSplatRenderer.h"
#include "Render.h"

#include <cmath>

namespace brimlow::test {
namespace {

class ExportDataTest : public SplatSceneTest {};

ModelInfo::Instance ExportInstance(int32_t slot, glm::vec3 offset)
{
    ModelInfo::Instance instance;
    instance.mModelNumber = slot;
    instance.mExportTransform = glm::mat4(1.0f);
    instance.mExportTransform[3] = glm::vec4(offset, 1.0f);
    instance.mExportRotation = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    instance.mExportScale = 1.0f;
    instance.mSHRotation1 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return instance;
}

// With identity transforms the records carry the file's own values: positions, DC terms, rest
// coefficients, opacity logits, log scales and rotations (w first); a second instance follows
// the first, moved by its export transform.
TEST_F(ExportDataTest, RecordsCarryTheFilesValuesInstanceByInstance)
{
    std::vector<fixtures::Splat> splats = fixtures::RandomSplats(300, 1, 11, 4.0f);
    const auto asset = MakeAsset(splats, 1, Quality(0));
    ModelInfo model;
    model.mAsset = asset.get();
    model.mInstances = {ExportInstance(1, {0, 0, 0}), ExportInstance(2, {10, 0, 0})};
    const std::vector<ExportSplatData> records =
        GetCachedGaussianSplatRenderer(GetDevice()).ExportData(mPacks.Get(), {}, {model});
    ASSERT_EQ(records.size(), 600u);

    // The asset holds the splats in its own (Morton) order: match records by position.
    for (size_t i = 0; i < 300; ++i) {
        const ExportSplatData& first = records[i];
        const ExportSplatData& second = records[300 + i];
        EXPECT_EQ(first.skip, 0u);
        EXPECT_NEAR(second.pos[0] - first.pos[0], 10.0f, 1e-3f);
        const fixtures::Splat* source = nullptr;
        for (const fixtures::Splat& s : splats) {
            if (glm::length(s.mPosition - glm::vec3(first.pos[0], first.pos[1], first.pos[2])) < 1e-3f)
                source = &s;
        }
        ASSERT_NE(source, nullptr) << "record " << i;
        // Colours, opacities and scales pass through half-precision chunk ranges.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(first.dc0[c], source->mDc[c], 1e-2f);
            EXPECT_NEAR(first.scale[c], source->mLogScale[c], 2e-2f);
        }
        for (int m = 0; m < 3; ++m) {
            EXPECT_NEAR(first.shR[m], source->mRest[m], 1e-4f);
            EXPECT_NEAR(first.shG[m], source->mRest[3 + m], 1e-4f);
            EXPECT_NEAR(first.shB[m], source->mRest[6 + m], 1e-4f);
        }
        auto sigmoid = [](float x) { return 1.0f / (1.0f + std::exp(-x)); };
        // Opacity is stored flattened near 0.5, where half-precision ranges leave about 0.01.
        EXPECT_NEAR(sigmoid(first.opacity), sigmoid(source->mOpacity), 1.5e-2f);
        // The same rotation up to the quaternion's sign (both w first).
        const glm::vec4 exported(first.rot[0], first.rot[1], first.rot[2], first.rot[3]);
        EXPECT_NEAR(std::abs(glm::dot(exported, glm::normalize(source->mRotation))), 1.0f, 2e-3f);
    }
}

// An export without models is empty; a hidden model's records are marked skipped.
TEST_F(ExportDataTest, EmptyAndHiddenModels)
{
    GaussianSplatRenderer& renderer = GetCachedGaussianSplatRenderer(GetDevice());
    EXPECT_TRUE(renderer.ExportData(mPacks.Get(), {}, {}).empty());
    const auto asset = MakeAsset(fixtures::RandomSplats(10, 0, 3), 0, Quality(2));
    ModelInfo model;
    model.mAsset = asset.get();
    model.mInstances = {ExportInstance(1, {0, 0, 0})};
    ScenePacks::Write(mPacks.Model(1), 64, int32_t{0});
    for (const ExportSplatData& record : renderer.ExportData(mPacks.Get(), {}, {model}))
        EXPECT_NE(record.skip, 0u);
}

} // namespace
} // namespace brimlow::test
