#include "SplatScene.h"

#include "SplatKernels.h"

#include "Brimlow/GaussianSplatRenderer.h"
#include "Brimlow/SHRotation.h"
#include "Brimlow/SplatPrograms.h"
#include "Brimlow/SplatRecords.h"
#include "Render.h"
#include "RenderHelper/Buffer.h"
#include "RenderHelper/DispatchElements.h"
#include "Source/Brimlow/SHBasis.h"

#include "PluginBase/Render/EmbeddedShaderTable.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace brimlow::test {

// The export kernel with its reads of SH ranges noted (Shaders/ExportNotingSHReads.hlsl).
const qe::render::EmbeddedShaderTable& GetEngineTestShaderTable();

namespace {

class ExportDataTest : public SplatSceneTest {
protected:
    static constexpr uint32_t kNotRead = 0xFFFFFFFF;
    // The reads of one splat's SH ranges: how many, and the bytes of the chunk rows read by the
    // first three (kNotRead where there was none).
    using Reads = std::array<uint32_t, 4>;
    static constexpr Reads kNoReads = {0, kNotRead, kNotRead, kNotRead};

    static void SetUpTestSuite()
    {
        SplatSceneTest::SetUpTestSuite();
        qe::render::RegisterShaderTable(*sRender, GetEngineTestShaderTable());
    }

    // The export kernel's reads of each splat's SH ranges, exporting one instance of the asset at rest.
    static std::vector<Reads> SHRangeReads(const GaussianSplatAsset::Asset& asset);
};

std::vector<ExportDataTest::Reads> ExportDataTest::SHRangeReads(const GaussianSplatAsset::Asset& asset)
{
    using namespace qe::render;
    Device& device = GetDevice();
    ComputeProgram program = MakeExportProgram(device, "CSExportDataNotingSHReads");
    program.DoAddUnorderedAccessBufferView(21);
    const SplatKernelInputs inputs(device);
    const SplatStreams streams = MakeAssetStreams(device, asset);
    const auto count = static_cast<int32_t>(asset.mCount);
    const auto constantData = MakeExportConstants(device, count, asset.mSHDegree);
    const auto records = device.CreateBuffer("Records", count * static_cast<int32_t>(sizeof(ExportSplatData)),
                                             ResourceHeapType::Default, BufferState::UnorderedAccess,
                                             BufferFlags::AllowUnorderedAccess);
    const std::vector<Reads> none(asset.mCount, kNoReads);
    const auto noneData = MakeUpload("NotRead", none.data(), none.size() * sizeof(Reads));
    const auto reads = device.CreateBuffer("SHRangeReads", count * int32_t(sizeof(Reads)), ResourceHeapType::Default,
                                           BufferState::CopyDest, BufferFlags::AllowUnorderedAccess);

    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("SHRangeReads");
    list->SetDescriptorHeaps(inputs.GetResourceHeap(), inputs.GetSamplerHeap());
    {
        qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
        copy->CopyBuffer(*reads, *noneData);
        copy->EndEncoding();
    }
    {
        qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
        encoder->BufferTransitionBarrier(*reads, BufferState::UnorderedAccess);
        encoder->SetRootSignature(program.GetRootSignature());
        inputs.Bind(*encoder, program, streams);
        program.DoSetRootUnorderedAccessBufferView(*encoder, 19, *records, 0);
        program.DoSetRootConstantBufferView(*encoder, 20, *constantData, 0);
        program.DoSetRootUnorderedAccessBufferView(*encoder, 21, *reads, 0);
        encoder->SetPipelineState(program.GetPipelineState());
        DispatchElements(*encoder, count);
        encoder->EndEncoding();
    }
    GetQueue().ExecuteAndWait(*list);
    const std::vector<unsigned char> bytes = ReadBuffer(*reads, none.size() * sizeof(Reads));
    std::vector<Reads> noted(none.size());
    std::memcpy(noted.data(), bytes.data(), bytes.size());
    return noted;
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
    const std::vector<ExportSplatData> records = renderer.ExportData(mPacks.Get(), {}, {model});
    ASSERT_EQ(records.size(), 10u);
    for (const ExportSplatData& record : records)
        EXPECT_NE(record.skip, 0u);
}

// A compressed model exports what its file means (the CPU's decoding of its rows), also behind a
// plain model, its 48-byte chunk rows then ending the chunk buffer; the plain model's records
// stay its own. The kernel reads the SH ranges of the plain model's splats alone: the compressed
// model's rows hold none, and reading them at the plain rows' stride would pass their end.
TEST_F(ExportDataTest, CompressedModelsExportWhatTheirFilesMean)
{
    const std::vector<fixtures::Splat> plainSplats = fixtures::RandomSplats(40, 1, 3, 4.0f);
    const fixtures::CompressedRows rows = fixtures::Compress(fixtures::RandomSplats(200, 0, 8, 4.0f));
    const auto plain = MakeAsset(plainSplats, 1, Quality(0));
    const auto compressed = MakeAssetFromFile(fixtures::CompressedFile(rows), 0);
    std::vector<ModelInfo> models(2);
    models[0].mAsset = plain.get();
    models[0].mInstances = {ExportInstance(1)};
    models[1].mAsset = compressed.get();
    models[1].mInstances = {ExportInstance(2)};
    const std::vector<ExportSplatData> records =
        GetCachedGaussianSplatRenderer(GetDevice()).ExportData(mPacks.Get(), {}, models);
    ASSERT_EQ(records.size(), 240u);

    auto nearest = [](const std::vector<fixtures::Splat>& splats, const ExportSplatData& record) {
        const glm::vec3 position(record.pos[0], record.pos[1], record.pos[2]);
        return *std::ranges::min_element(splats, {}, [&](const fixtures::Splat& s) { return glm::length(s.mPosition - position); });
    };
    auto sigmoid = [](float x) { return 1.0f / (1.0f + std::exp(-x)); };
    for (size_t i = 0; i < 40; ++i) {
        const fixtures::Splat source = nearest(plainSplats, records[i]);
        EXPECT_LT(glm::length(source.mPosition - glm::vec3(records[i].pos[0], records[i].pos[1], records[i].pos[2])), 1e-3f);
        EXPECT_NEAR(records[i].shR[0], source.mRest[0], 1e-4f) << "record " << i;
    }
    const std::vector<fixtures::Splat> decoded = fixtures::Decompress(rows);
    for (size_t i = 40; i < 240; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const ExportSplatData& record = records[i];
        const fixtures::Splat expected = nearest(decoded, record);
        EXPECT_EQ(record.skip, 0u);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(record.pos[a], expected.mPosition[a], 1e-5f);
            EXPECT_NEAR(record.dc0[a], expected.mDc[a], 1e-4f);
            EXPECT_NEAR(record.scale[a], expected.mLogScale[a], 1e-4f);
        }
        EXPECT_NEAR(sigmoid(record.opacity), sigmoid(expected.mOpacity), 1e-6f);
        const glm::vec4 rotation(record.rot[0], record.rot[1], record.rot[2], record.rot[3]);
        EXPECT_NEAR(std::abs(glm::dot(rotation, glm::normalize(expected.mRotation))), 1.0f, 1e-5f);
        for (int m = 0; m < 15; ++m)
            EXPECT_EQ(record.shR[m] + record.shG[m] + record.shB[m], 0.0f) << "coefficient " << m + 1;
    }

    EXPECT_EQ(SHRangeReads(*plain), std::vector<Reads>(40, Reads{3, 52, 56, 60})) << "the ranges of the first chunk row";
    EXPECT_EQ(SHRangeReads(*compressed), std::vector<Reads>(200, kNoReads));
}

// An instance turned by `align` then `transform`, with the export data the models code gives it:
// the export rotation is the whole turn, the band rotations are those of its inverse.
ModelInfo::Instance TurnedInstance(const glm::quat& align, const glm::quat& transform)
{
    ModelInfo::Instance instance = ExportInstance(1);
    instance.mAlignTransform = glm::mat4_cast(align);
    instance.mModelTransform = glm::mat4_cast(transform);
    const glm::quat turn = transform * align;
    instance.mExportRotation = {turn.x, turn.y, turn.z, turn.w};
    const sh::Rotation bands(3, glm::inverse(turn));
    instance.mSHRotation1 = bands.band_rotation(1).mData;
    instance.mSHRotation2 = bands.band_rotation(2).mData;
    instance.mSHRotation3 = bands.band_rotation(3).mData;
    return instance;
}

// The exported splat is the file's splat turned with the model. Its colour, as a function of
// the viewing direction d, is the file's colour at R^-1 d (R the whole turn): checked by
// evaluating both sets of coefficients, for degrees 1 to 3, quarter turns about each axis (by the
// align rotation or the model's) and a general turn. Position and rotation turn by R as well.
TEST_F(ExportDataTest, SplatsTurnWithTheModelColourIncluded)
{
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    const struct {
        const char* name;
        glm::quat align, transform;
    } turns[] = {
        {"QuarterAboutX", none, glm::angleAxis(quarter, glm::vec3(1, 0, 0))},
        {"QuarterAboutY", glm::angleAxis(quarter, glm::vec3(0, 1, 0)), none},
        {"QuarterAboutZ", none, glm::angleAxis(-quarter, glm::vec3(0, 0, 1))},
        {"General", glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))),
         glm::angleAxis(-1.1f, glm::normalize(glm::vec3(-2.0f, 0.5f, 1.0f)))},
    };
    std::mt19937 random(5);
    std::normal_distribution<float> normal;
    GaussianSplatRenderer& renderer = GetCachedGaussianSplatRenderer(GetDevice());
    for (int degree = 1; degree <= 3; ++degree) {
        const int rest = (degree + 1) * (degree + 1) - 1;
        fixtures::Splat splat;
        splat.mPosition = {0.3f, -0.2f, 0.5f};
        splat.mOpacity = 1.0f;
        splat.mLogScale = {-1.0f, -2.0f, -3.0f};
        splat.mRotation = glm::normalize(glm::vec4(0.9f, 0.1f, -0.3f, 0.2f));
        for (int i = 0; i < 3 * rest; ++i)
            splat.mRest.push_back(0.2f * normal(random));
        const auto asset = MakeAsset({splat}, degree, Quality(0));
        // The splat's rotation as the asset stores it (10 bits a component), unturned.
        ModelInfo unturned;
        unturned.mAsset = asset.get();
        unturned.mInstances = {TurnedInstance(none, none)};
        const ExportSplatData stored = renderer.ExportData(mPacks.Get(), {}, {unturned}).at(0);
        const glm::mat3 storedRotation = glm::mat3_cast(glm::quat(stored.rot[0], stored.rot[1], stored.rot[2], stored.rot[3]));
        for (const auto& turn : turns) {
            SCOPED_TRACE(std::string(turn.name) + " degree " + std::to_string(degree));
            ModelInfo model;
            model.mAsset = asset.get();
            model.mInstances = {TurnedInstance(turn.align, turn.transform)};
            const std::vector<ExportSplatData> records = renderer.ExportData(mPacks.Get(), {}, {model});
            ASSERT_EQ(records.size(), 1u);
            const ExportSplatData& record = records[0];
            const glm::mat3 r = glm::mat3_cast(turn.transform * turn.align);

            const glm::vec3 position(record.pos[0], record.pos[1], record.pos[2]);
            EXPECT_LT(glm::length(position - r * splat.mPosition), 1e-4f);
            const glm::mat3 exported = glm::mat3_cast(glm::quat(record.rot[0], record.rot[1], record.rot[2], record.rot[3]));
            const glm::mat3 expected = r * storedRotation;
            for (int c = 0; c < 3; ++c)
                EXPECT_LT(glm::length(exported[c] - expected[c]), 1e-5f) << "column " << c;

            const float* channels[3] = {record.shR, record.shG, record.shB};
            for (int sample = 0; sample < 12; ++sample) {
                const glm::vec3 d = glm::normalize(glm::vec3(normal(random), normal(random), normal(random)));
                for (int c = 0; c < 3; ++c) {
                    std::vector<float> after(1, 0.0f), before(1, 0.0f);
                    for (int m = 0; m < rest; ++m) {
                        after.push_back(channels[c][m]);
                        before.push_back(splat.mRest[static_cast<size_t>(c * rest + m)]);
                    }
                    EXPECT_NEAR(fixtures::EvaluateSH(after, d), fixtures::EvaluateSH(before, glm::transpose(r) * d), 1e-4f)
                        << "channel " << c << " direction " << d.x << ", " << d.y << ", " << d.z;
                }
            }
        }
    }
}

} // namespace
} // namespace brimlow::test
