#include "GpuTest.h"

#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/SplatPrograms.h"
#include "Brimlow/SplatRecords.h"
#include "RenderHelper/Buffer.h"
#include "RenderHelper/DispatchElements.h"

#include <glm/mat4x4.hpp>

#include <cstring>
#include <vector>

namespace brimlow::test {
namespace {

using namespace qe::render;

// The groups of a count: one row while they fit one dimension (65,535 groups of 256), then rows
// of 4,096 groups.
TEST(ElementGrid, RowsBeginWhereOneDimensionEnds)
{
    struct Case {
        int64_t count;
        int32_t groupsX, rows;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {256, 1, 1},
        {257, 2, 1},
        {65535LL * 256, 65535, 1},
        {65535LL * 256 + 1, 4096, 16},
        {65536LL * 256 + 1, 4096, 17},
        {2147483647LL, 4096, 2048},
    };
    for (const Case& c : cases) {
        const ElementGrid grid = GetElementGrid(c.count);
        EXPECT_EQ(grid.mGroupsX, c.groupsX) << c.count;
        EXPECT_EQ(grid.mRows, c.rows) << c.count;
    }
}

// A count that needs 65,537 groups, past what one dimension of a dispatch takes: every element is
// reached exactly once, by the kernels as the renderer binds them.
class LargeDispatchTest : public GpuTest {
protected:
    static constexpr int64_t kCount = 65536LL * 256 + 1;

    static qe::UniquePtr<qe::render::Buffer> MakeOutput()
    {
        return GetDevice().CreateBuffer("Elements", static_cast<int32_t>(kCount * 4), ResourceHeapType::Default,
                                        BufferState::UnorderedAccess, BufferFlags::AllowUnorderedAccess);
    }

    // Records the index setup of kCount indices into the buffer.
    static void RecordIndexSetup(ComputeCommandEncoder& encoder, ComputeProgram& program, qe::render::Buffer& indices)
    {
        encoder.SetRootSignature(program.GetRootSignature());
        program.DoSetRootUnorderedAccessBufferView(encoder, 9, indices, 0);
        program.DoSetRoot32BitConstant(encoder, 10, static_cast<uint32_t>(kCount));
        encoder.SetPipelineState(program.GetPipelineState());
        DispatchElements(encoder, kCount);
    }

    // Expects expected(i) at every element i of the buffer, read in place (the counts are too
    // large for copies on the CPU side).
    template <typename Expected>
    static void ExpectWords(qe::render::Buffer& buffer, const char* what, Expected expected)
    {
        qe::UniquePtr<qe::render::Buffer> readback = CopyToReadback(buffer);
        const auto* words = static_cast<const uint32_t*>(readback->Map(0, 0));
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < static_cast<size_t>(kCount); ++i) {
            if (words[i] != expected(i) && wrong++ == 0)
                first = i;
        }
        readback->Unmap();
        EXPECT_EQ(wrong, 0u) << what << ", the first wrong at " << first;
    }
};

TEST_F(LargeDispatchTest, IndexSetupWritesEveryIndex)
{
    ComputeProgram program = MakeIndexProgram(GetDevice());
    qe::UniquePtr<qe::render::Buffer> indices = MakeOutput();
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("LargeIndexSetup");
    {
        qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
        RecordIndexSetup(*encoder, program, *indices);
        encoder->EndEncoding();
    }
    GetQueue().ExecuteAndWait(*list);
    ExpectWords(*indices, "indices", [](size_t i) { return static_cast<uint32_t>(i); });
}

// Splats of the smallest position format (6-5-5 bits, all zero) in chunks whose ranges put them
// at z = 1: every key is that of z = 1, written over the indices the buffer held before.
TEST_F(LargeDispatchTest, DistancesReachEverySplat)
{
    Device& device = GetDevice();
    ComputeProgram indexProgram = MakeIndexProgram(device);
    ComputeProgram program = MakeDistanceProgram(device);

    const int64_t chunks = (kCount + 255) / 256;
    std::vector<float> chunkFloats(static_cast<size_t>(chunks) * 16, 0.0f);
    for (int64_t c = 0; c < chunks; ++c) {
        chunkFloats[static_cast<size_t>(c) * 16 + 8] = 1.0f; // z minimum, at byte 32
        chunkFloats[static_cast<size_t>(c) * 16 + 9] = 1.0f; // z maximum
    }
    qe::UniquePtr<qe::render::Buffer> chunkData = MakeUpload("Chunks", chunkFloats.data(), chunkFloats.size() * 4);
    qe::UniquePtr<qe::render::Buffer> positions = device.CreateBuffer(
        "Positions", static_cast<int32_t>(kCount * 2), ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    std::memset(positions->Map(0, 0), 0, static_cast<size_t>(kCount) * 2);
    positions->Unmap();
    const std::vector<uint8_t> noBytes(256, 0);
    qe::UniquePtr<qe::render::Buffer> noise = MakeUpload("Noise", noBytes.data(), noBytes.size());
    AddPadding<CalcDistancesConstantsWithoutPadding> constants{};
    constants.mMatrixAlign = glm::mat4(1.0f);
    constants.mMatrixVP = glm::mat4(1.0f);
    constants.mSplatCount = static_cast<int32_t>(kCount);
    qe::UniquePtr<qe::render::Buffer> constantData = MakeUpload("Constants", &constants, sizeof(constants));

    Device::Context& context = device.GetCurrentThreadContext();
    qe::UniquePtr<DescriptorRange> textures = context.mResourceHeap->GetDescriptorRange(2);
    qe::UniquePtr<DescriptorRange> samplers = context.mSamplerHeap->GetDescriptorRange(1);
    TextureDescription ramp;
    ramp.mFormat = Format::R32_FLOAT;
    ramp.mWidth = 1024;
    ramp.mHeight = 7;
    TextureDescription gradient = ramp;
    gradient.mFormat = Format::R32G32B32A32_FLOAT;
    gradient.mHeight = 1;
    qe::UniquePtr<Texture> ramps = device.CreateTexture("Ramps", ramp, ResourceHeapType::Default, TextureState::ShaderResource);
    qe::UniquePtr<Texture> gradients =
        device.CreateTexture("Gradients", gradient, ResourceHeapType::Default, TextureState::ShaderResource);
    device.CreateTextureView(*textures, 0, *ramps);
    device.CreateTextureView(*textures, 1, *gradients);
    qe::UniquePtr<Sampler> sampler = device.CreateSampler("Linear", SamplerDescription{});
    device.CreateSamplerView(*samplers, 0, *sampler);

    qe::UniquePtr<qe::render::Buffer> keys = MakeOutput();
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("LargeDistances");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    {
        qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
        RecordIndexSetup(*encoder, indexProgram, *keys);
        encoder->BufferUnorderedAccessBarrier(*keys);
        encoder->SetRootSignature(program.GetRootSignature());
        program.DoSetRootShaderResourceBufferView(*encoder, 1, *chunkData, 0);
        program.DoSetRootShaderResourceBufferView(*encoder, 2, *positions, 0);
        const uint32_t splatConstants[2] = {static_cast<uint32_t>(GaussianSplatAsset::VectorFormat::Unorm6_5_5), 0};
        program.DoSetRoot32BitConstants(*encoder, 6, 2, splatConstants);
        program.DoSetRootUnorderedAccessBufferView(*encoder, 8, *keys, 0);
        program.DoSetRootConstantBufferView(*encoder, 11, *noise, 0);
        program.DoSetRootDescriptorTable(*encoder, 12, *textures, 0);
        program.DoSetRootDescriptorTable(*encoder, 14, *samplers, 0);
        program.DoSetRootConstantBufferView(*encoder, 16, *constantData, 0);
        encoder->SetPipelineState(program.GetPipelineState());
        DispatchElements(*encoder, kCount);
        encoder->EndEncoding();
    }
    GetQueue().ExecuteAndWait(*list);
    // The key of a positive float is its bits with the sign bit set (ascending with the value).
    ExpectWords(*keys, "keys", [](size_t) { return 0x3F800000u | 0x80000000u; });
}

} // namespace
} // namespace brimlow::test
