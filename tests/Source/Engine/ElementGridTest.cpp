#include "GpuTest.h"

#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/SplatPrograms.h"
#include "Brimlow/SplatRecords.h"
#include "RenderHelper/Buffer.h"
#include "RenderHelper/DispatchElements.h"
#include "SplatKernels.h"

#include <glm/mat4x4.hpp>

#include <cstring>
#include <functional>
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

// The kernels of one thread per element over a grid of rows (65,537 groups of 256, past what one
// dimension of a dispatch takes), as the renderer binds them: each reaches every element once. An
// output first holds the indices of its words, so that a record a kernel leaves shows. The view-
// data and export kernels are told of fewer elements, so that their records fit one buffer, but
// of enough to reach into the grid's second row.
class LargeDispatchTest : public GpuTest {
protected:
    static constexpr int64_t kCount = 65536LL * 256 + 1;
    static constexpr int64_t kIntoSecondRow = int64_t{ELEMENT_ROW_GROUPS} * ELEMENT_GROUP_THREADS + 1;
    static constexpr uint32_t kIndex = 0xFFFFFFFF; // expects the element's own index

    // A kernel, the elements it is told of, its record and the word of a record it writes.
    struct Kernel {
        const char* name;
        int64_t count;
        int64_t recordWords;
        int64_t word;
        uint32_t value; // kIndex: the element's index
        std::function<void(ComputeCommandEncoder&, qe::render::Buffer& output)> record; // none: the index setup alone
    };

    // Records the index setup of `count` indices into the buffer.
    static void RecordIndexSetup(ComputeCommandEncoder& encoder, ComputeProgram& program, qe::render::Buffer& indices,
                                 int64_t count)
    {
        encoder.SetRootSignature(program.GetRootSignature());
        program.DoSetRootUnorderedAccessBufferView(encoder, 9, indices, 0);
        program.DoSetRoot32BitConstant(encoder, 10, static_cast<uint32_t>(count));
        encoder.SetPipelineState(program.GetPipelineState());
        DispatchElements(encoder, count);
    }

    // Expects the kernel's value at its word of every record, read in place (the counts are too
    // large for copies on the CPU side).
    static void ExpectRecords(qe::render::Buffer& buffer, const Kernel& kernel)
    {
        qe::UniquePtr<qe::render::Buffer> readback = CopyToReadback(buffer);
        const auto* words = static_cast<const uint32_t*>(readback->Map(0, 0));
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < static_cast<size_t>(kernel.count); ++i) {
            const uint32_t expected = kernel.value == kIndex ? static_cast<uint32_t>(i) : kernel.value;
            if (words[i * static_cast<size_t>(kernel.recordWords) + static_cast<size_t>(kernel.word)] != expected &&
                wrong++ == 0)
                first = i;
        }
        readback->Unmap();
        EXPECT_EQ(wrong, 0u) << "the first wrong at " << first;
    }
};

// Splats at z = 1: distances of the smallest position format (6-5-5 bits, all zero) in chunks
// whose ranges put them there; view data and export of compressed splats there. The view data
// finds the model hidden, the export keeps its position.
TEST_F(LargeDispatchTest, EveryKernelReachesEveryElement)
{
    Device& device = GetDevice();
    const SplatKernelInputs inputs(device);
    ComputeProgram indexProgram = MakeIndexProgram(device);
    ComputeProgram distanceProgram = MakeDistanceProgram(device);
    ComputeProgram viewDataProgram = MakeViewDataProgram(device);
    ComputeProgram exportProgram = MakeExportProgram(device);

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
    AddPadding<CalcDistancesConstantsWithoutPadding> distanceConstants{};
    distanceConstants.mMatrixAlign = glm::mat4(1.0f);
    distanceConstants.mMatrixVP = glm::mat4(1.0f);
    distanceConstants.mSplatCount = static_cast<int32_t>(kCount);
    qe::UniquePtr<qe::render::Buffer> distanceData = MakeUpload("DistanceConstants", &distanceConstants, sizeof(distanceConstants));

    const SplatStreams compressed = MakeCompressedSplatsAt(device, kIntoSecondRow, glm::vec3(0.0f, 0.0f, 1.0f));
    const auto viewData = MakeViewDataConstants(device, static_cast<int32_t>(kIntoSecondRow));
    const auto exportData = MakeExportConstants(device, static_cast<int32_t>(kIntoSecondRow), 0);

    const auto dispatchGrid = [](ComputeCommandEncoder& encoder, ComputeProgram& program) {
        encoder.SetPipelineState(program.GetPipelineState());
        DispatchElements(encoder, kCount); // the whole grid, whatever the count the kernel is told of
    };
    const Kernel kernels[] = {
        {"index setup", kCount, 1, 0, kIndex, {}},
        // The key of a positive float is its bits with the sign bit set (ascending with the value).
        {"distances", kCount, 1, 0, 0x3F800000u | 0x80000000u,
         [&](ComputeCommandEncoder& encoder, qe::render::Buffer& keys) {
             encoder.SetRootSignature(distanceProgram.GetRootSignature());
             distanceProgram.DoSetRootShaderResourceBufferView(encoder, 1, *chunkData, 0);
             distanceProgram.DoSetRootShaderResourceBufferView(encoder, 2, *positions, 0);
             const uint32_t splatConstants[2] = {static_cast<uint32_t>(GaussianSplatAsset::VectorFormat::Unorm6_5_5), 0};
             distanceProgram.DoSetRoot32BitConstants(encoder, 6, 2, splatConstants);
             distanceProgram.DoSetRootUnorderedAccessBufferView(encoder, 8, keys, 0);
             inputs.BindNoiseAndRamps(encoder, distanceProgram);
             distanceProgram.DoSetRootConstantBufferView(encoder, 16, *distanceData, 0);
             dispatchGrid(encoder, distanceProgram);
         }},
        // A hidden splat's centre is outside the view: x = 2.
        {"view data", kIntoSecondRow, sizeof(SplatViewData) / 4, 0, 0x40000000u,
         [&](ComputeCommandEncoder& encoder, qe::render::Buffer& records) {
             encoder.SetRootSignature(viewDataProgram.GetRootSignature());
             inputs.Bind(encoder, viewDataProgram, compressed);
             viewDataProgram.DoSetRootConstantBufferView(encoder, 7, *viewData, 0);
             viewDataProgram.DoSetRootUnorderedAccessBufferView(encoder, 17, records, 0);
             dispatchGrid(encoder, viewDataProgram);
         }},
        // The position's z, at byte 12.
        {"export", kIntoSecondRow, sizeof(ExportSplatData) / 4, 3, 0x3F800000u,
         [&](ComputeCommandEncoder& encoder, qe::render::Buffer& records) {
             encoder.SetRootSignature(exportProgram.GetRootSignature());
             inputs.Bind(encoder, exportProgram, compressed);
             exportProgram.DoSetRootUnorderedAccessBufferView(encoder, 19, records, 0);
             exportProgram.DoSetRootConstantBufferView(encoder, 20, *exportData, 0);
             dispatchGrid(encoder, exportProgram);
         }},
    };
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        const int64_t words = kernel.count * kernel.recordWords;
        qe::UniquePtr<qe::render::Buffer> output = device.CreateBuffer(
            "Elements", static_cast<int32_t>(words * 4), ResourceHeapType::Default, BufferState::UnorderedAccess,
            BufferFlags::AllowUnorderedAccess);
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("LargeDispatch");
        list->SetDescriptorHeaps(inputs.GetResourceHeap(), inputs.GetSamplerHeap());
        {
            qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
            RecordIndexSetup(*encoder, indexProgram, *output, words);
            if (kernel.record) {
                encoder->BufferUnorderedAccessBarrier(*output);
                kernel.record(*encoder, *output);
            }
            encoder->EndEncoding();
        }
        GetQueue().ExecuteAndWait(*list);
        ExpectRecords(*output, kernel);
    }
}

} // namespace
} // namespace brimlow::test
